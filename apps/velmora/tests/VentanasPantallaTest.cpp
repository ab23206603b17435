// Every edit window of the main menu, opened from its list on the demo company through the
// program's own assembly with the main window on a 1366x768 screen: its "Aceptar" and "Cancelar"
// are on the screen, inside the visible work area (never below its bottom or past its side).
#include <QApplication>
#include <QDialog>
#include <QHash>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <iostream>
#include <gtest/gtest.h>

#include "apps/velmora/tests/EtiquetasCortadas.h"
#include "apps/velmora/tests/ListasVacias.h"
#include "apps/velmora/tests/ProgramaDemo.h"
#include "apps/velmora/tests/VentanasPrograma.h"
#include "core/ui/OpcionesPrograma.h"
#include "core/ui/Principal.h"
#include "widgets/EditWindow.h"
#include "widgets/ListWindow.h"
#include "widgets/WindowRegistry.h"

using ventanas_programa::ventanasAbiertas;

namespace {

const QRect kPantalla(0, 0, 1366, 768);

// A push button of the window with that caption (the "&" left out), shown with it.
QPushButton* boton(QWidget& w, const char* texto)
{
    if (auto* e = qobject_cast<widgets::EditWindow*>(&w)) {
        QPushButton* b = QString::fromLatin1(texto) == QLatin1String("Aceptar") ? e->aceptar : e->cancelar;
        if (b->isVisibleTo(&w)) return b;
    }
    QPushButton* r = nullptr;
    for (QPushButton* b : w.findChildren<QPushButton*>()) {
        if (b->text().remove(u'&') != QLatin1String(texto) || !b->isVisibleTo(&w)) continue;
        if (b->parentWidget() == &w) return b;
        if (!r) r = b;
    }
    return r;
}

// What keeps a clerk from reaching the window's "Aceptar" and "Cancelar"; empty when both are
// seen whole inside `vista`, a rectangle of `ref` (the work area, or the window itself), clipped
// by every widget between the button and `ref` (a scroll area's view, the work-area frame).
QStringList fuera(QWidget& w, QWidget* ref, const QRect& vista)
{
    QStringList r;
    for (const char* texto : {"Aceptar", "Cancelar"}) {
        QPushButton* b = boton(w, texto);
        if (!b) {
            r << QStringLiteral("no \"%1\"").arg(QString::fromLatin1(texto));
            continue;
        }
        QRect visto(b->mapTo(ref, QPoint(0, 0)), b->size());
        for (QWidget* p = b->parentWidget(); p && p != ref; p = p->parentWidget())
            visto &= QRect(p->mapTo(ref, QPoint(0, 0)), p->size());
        if (visto.size() != b->size() || !vista.contains(visto))
            r << QStringLiteral("\"%1\" seen at (%2,%3 %4x%5) of (%6,%7 %8x%9)")
                     .arg(QString::fromLatin1(texto))
                     .arg(visto.x()).arg(visto.y()).arg(visto.width()).arg(visto.height())
                     .arg(vista.x()).arg(vista.y()).arg(vista.width()).arg(vista.height());
    }
    return r;
}

class VentanasPantalla : public ProgramaDemo {
protected:
    // The demo's empty lists filled, the main window shown on a 1366x768 screen.
    void muestra(TfrmPrincipal& p)
    {
        ventanas_programa::llenaListasVacias(database.connection());
        p.setGeometry(kPantalla);
        p.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&p));
        QApplication::processEvents();
    }
};

// Opens the record window of the first row of every list of the main menu and hands it to
// `mira` while it is up: a modal one from inside its own loop (closed afterwards), one of the
// work area once it opened. The lists that opened none.
QStringList recorreEdiciones(TfrmPrincipal& p, ScriptedDialogs& dialogs, const std::function<void(QWidget&, bool modal)>& mira)
{
    QStringList sinEdicion;
    for (const auto& caso : ventanas_programa::listas) {
        SCOPED_TRACE(caso.accion);
        widgets::ListWindow* lista = ventanas_programa::abreLista(p, caso.accion, caso.componente);
        if (!lista || lista->grid()->model()->rowCount() == 0 || !lista->modificar->isEnabled()) {
            sinEdicion << QString::fromLatin1(caso.componente);
        } else {
            const QSet<QWidget*> antes = ventanasAbiertas(p);
            int vistas = 0;
            QTimer modales;
            modales.setInterval(30);
            QObject::connect(&modales, &QTimer::timeout, [&] {
                auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                if (!d || !boton(*d, "Aceptar")) return;
                mira(*d, true);
                ++vistas;
                d->done(QDialog::Rejected);
            });
            modales.start();
            dialogs.answer(6);   // closing without saving, if asked
            lista->modificar->trigger();
            QApplication::processEvents();
            modales.stop();
            for (QWidget* w : ventanasAbiertas(p)) {
                if (antes.contains(w) || !boton(*w, "Aceptar")) continue;
                QApplication::processEvents();
                mira(*w, false);
                ++vistas;
            }
            if (vistas == 0) sinEdicion << QString::fromLatin1(caso.componente) + QStringLiteral("(nothing opened)");
        }
        for (QMdiSubWindow* s : p.AreaTrabajo->subWindowList()) {
            dialogs.answer(6);
            s->close();
        }
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return sinEdicion;
}

} // namespace

TEST_F(VentanasPantalla, EveryMenuEditWindowShowsAceptarAndCancelarOn1366x768)
{
    TfrmPrincipal p(seguridad.get(), perfil.get());
    muestra(p);
    if (HasFatalFailure()) return;
    // The work area as it is seen on the screen.
    const QRect area(p.AreaTrabajo->viewport()->mapTo(&p, QPoint(0, 0)), p.AreaTrabajo->viewport()->size());
    ASSERT_TRUE(kPantalla.contains(area));
    QStringList fallos, vistas;
    const QStringList sinEdicion = recorreEdiciones(p, dialogs, [&](QWidget& w, bool modal) {
        auto* marco = qobject_cast<QMdiSubWindow*>(w.parentWidget());
        // A modal one put at the screen's top-left corner, the part of it on the screen.
        QWidget* ref = marco && !modal ? p.AreaTrabajo->viewport() : &w;
        for (const QString& f : fuera(w, ref, ref->rect().intersected(kPantalla))) fallos << w.objectName() + QStringLiteral(": ") + f;
        vistas << w.objectName();
    });
    std::cout << "edit windows seen: " << vistas.join(u' ').toStdString() << "\nlists without one: " << sinEdicion.join(u' ').toStdString()
              << std::endl;
    EXPECT_GT(vistas.size(), 30);
    EXPECT_TRUE(fallos.isEmpty()) << fallos.join(u'\n').toStdString();
}

// Every edit window of the main menu maximised on a 1366x768 screen: no caption of any of its
// pages is cut at either edge or narrower than its text.
TEST_F(VentanasPantalla, EveryMenuEditWindowMaximisedOn1366x768CutsNoCaption)
{
    TfrmPrincipal p(seguridad.get(), perfil.get());
    muestra(p);
    if (HasFatalFailure()) return;
    auto asienta = [] {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    };
    QStringList fallos, vistas;
    recorreEdiciones(p, dialogs, [&](QWidget& w, bool modal) {
        // As large as the screen: a modal one at its size, one of the work area maximised.
        auto* marco = modal ? nullptr : qobject_cast<QMdiSubWindow*>(w.parentWidget());
        if (marco) marco->showMaximized();
        else w.setGeometry(kPantalla);
        asienta();
        QWidget* ref = marco ? p.AreaTrabajo->viewport() : &w;
        for (const QString& f : etiquetas_cortadas::cortadasEnCadaPagina(w, ref, ref->rect(), asienta))
            fallos << w.objectName() + QStringLiteral(": ") + f;
        vistas << w.objectName();
    });
    std::cout << "edit windows seen: " << vistas.join(u' ').toStdString() << std::endl;
    EXPECT_GT(vistas.size(), 30);
    EXPECT_TRUE(fallos.isEmpty()) << fallos.join(u'\n').toStdString();
}

// The windows a clerk found texts cut in, at 1600x1000 and at 1366x768 with their frame
// maximised: no caption, grid column or filled box narrower than its text, on every page.
TEST_F(VentanasPantalla, TheWindowsOfADayShowTheirWholeTextsOnBothScreens)
{
    struct Caso {
        const char* accion;
        const char* lista;
        bool edicion;   // the record window of the list's first row too
    };
    const Caso casos[] = {
        {"MnuViajes", "frmViajesPrincipal", true},           {"MnuFacturas", "frmFacturasPrincipal", true},
        {"MnuPresupuestos", "frmPresupuestosPrincipal", true}, {"MnuRemesas", "FrmRemPrincipal", true},
        {"MnuFacturasAjenas", "frmFacturasAjenasPrincipal", true},
    };
    auto asienta = [] {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    };
    for (const QRect pantalla : {QRect(0, 0, 1600, 1000), kPantalla}) {
        SCOPED_TRACE(std::to_string(pantalla.width()) + "x" + std::to_string(pantalla.height()));
        TfrmPrincipal p(seguridad.get(), perfil.get());
        p.setGeometry(pantalla);
        p.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&p));
        QStringList fallos, vistas;
        // The windows as a clerk sees them on the smaller screen.
        const QHash<QString, QString> fotos{{QStringLiteral("frmFacturaAjena"), QStringLiteral("factura-recibida-1366")},
                                            {QStringLiteral("frmViajes"), QStringLiteral("viaje-1366")},
                                            {QStringLiteral("FrmRemRemesa"), QStringLiteral("remesa-1366")},
                                            {QStringLiteral("frmPresupuestosPrincipal"), QStringLiteral("presupuestos-lista-1366")},
                                            {QStringLiteral("frmFacturarViajes"), QStringLiteral("facturacion-viajes-1366")},
                                            {QStringLiteral("frmOpcionesPrograma"), QStringLiteral("opciones-programa-1366")}};
        auto revisa = [&](QWidget& w, QWidget* ref) {
            if (pantalla == kPantalla && fotos.contains(w.objectName())) {
                QWidget& foto = ref == &w ? w : *p.window();
                EXPECT_TRUE(etiquetas_cortadas::fotografia(foto, fotos.value(w.objectName())));
                if (auto* paginas = w.findChild<QTabWidget*>(QStringLiteral("pcFactura"))) {
                    paginas->setCurrentIndex(1);
                    asienta();
                    EXPECT_TRUE(etiquetas_cortadas::fotografia(foto, fotos.value(w.objectName()) + QStringLiteral("-gestion")));
                    paginas->setCurrentIndex(0);
                    asienta();
                }
            }
            for (const QString& f : etiquetas_cortadas::cortadasEnCadaPagina(w, ref, ref->rect(), asienta)) fallos << w.objectName() + QStringLiteral(": ") + f;
            for (const QString& f : etiquetas_cortadas::columnasCortadas(w)) fallos << w.objectName() + QStringLiteral(": ") + f;
            vistas << w.objectName();
        };
        auto revisaMarcos = [&](const QSet<QWidget*>& antes) {
            for (QWidget* w : ventanasAbiertas(p)) {
                if (antes.contains(w)) continue;
                auto* marco = qobject_cast<QMdiSubWindow*>(w->parentWidget());
                if (marco) marco->showMaximized();
                asienta();
                revisa(*w, marco ? p.AreaTrabajo->viewport() : w);
            }
        };
        for (const Caso& c : casos) {
            const QSet<QWidget*> antes = ventanasAbiertas(p);
            widgets::ListWindow* lista = ventanas_programa::abreLista(p, c.accion, c.lista);
            ASSERT_TRUE(lista) << c.accion;
            revisaMarcos(antes);
            if (c.edicion && lista->grid()->model()->rowCount() > 0) {
                const QSet<QWidget*> conLista = ventanasAbiertas(p);
                QTimer mira;
                mira.setInterval(30);
                QObject::connect(&mira, &QTimer::timeout, [&] {
                    auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                    if (!d || !boton(*d, "Aceptar")) return;
                    mira.stop();
                    asienta();
                    revisa(*d, d);
                    d->done(QDialog::Rejected);
                });
                mira.start();
                lista->modificar->trigger();
                asienta();
                mira.stop();
                revisaMarcos(conLista);
            }
            for (QMdiSubWindow* s : p.AreaTrabajo->subWindowList()) {
                dialogs.answer(6);
                s->close();
            }
            asienta();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        // The trip-invoicing run, opened as its menu does.
        if (auto abre = widgets::opener(QStringLiteral("frmFacturarViajes"))) {
            const QSet<QWidget*> antes = ventanasAbiertas(p);
            abre();
            asienta();
            revisaMarcos(antes);
            for (QMdiSubWindow* s : p.AreaTrabajo->subWindowList()) s->close();
            asienta();
        }
        {
            TfrmOpcionesPrograma opciones(&p, &database.connection());
            opciones.show();
            asienta();
            revisa(opciones, &opciones);
        }
        std::cout << "windows seen: " << vistas.join(u' ').toStdString() << std::endl;
        EXPECT_TRUE(fallos.isEmpty()) << fallos.join(u'\n').toStdString();
    }
}
