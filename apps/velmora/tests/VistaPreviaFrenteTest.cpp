// A print preview asked for from a window of the program comes up owned by that window (and so
// above the main window), modal and active; the dialogs it opens stand above it in turn.
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include "apps/velmora/tests/EtiquetasCortadas.h"
#include "apps/velmora/tests/ProgramaDemo.h"
#include "core/ui/Principal.h"
#include "output/ui/VelRavePreview.h"
#include "sales/ui/ListadosFacturas.h"
#include "widgets/ListWindow.h"

namespace {

class VistaPrevia : public ProgramaDemo {};

// Whether the window system keeps `w` above `encima` (the chain of windows it is transient for).
bool sobre(QWidget* w, QWidget* encima)
{
    // A widget has no window handle until its native window exists, so one that was never shown
    // counts as not above.
    if (!w || !encima || !w->windowHandle()) return false;
    // Climbs the whole chain, so an indirect owner counts too: a save dialog over the preview over
    // the main window is above the main window.
    for (QWindow* t = w->windowHandle()->transientParent(); t; t = t->transientParent())
        if (t == encima->windowHandle()) return true;
    return false;
}

} // namespace

TEST_F(VistaPrevia, LaVistaPreviaDeListadosDeFacturasYSuDialogoDeGuardarQuedanAlFrente)
{
    TfrmPrincipal p(seguridad.get(), perfil.get());
    p.resize(1366, 768);
    p.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&p));
    p.Accion(QStringLiteral("MnuFacturas"))->trigger();
    QApplication::processEvents();
    auto* lista = qobject_cast<widgets::ListWindow*>(p.DevuelveChild(QStringLiteral("frmFacturasPrincipal")));
    ASSERT_TRUE(lista);
    auto* listados = lista->findChild<QAction*>(QStringLiteral("actListados"));
    ASSERT_TRUE(listados);

    // Filled in by the timer's lambda, which captures them by reference; they are declared before
    // the timer so that they outlive it.
    bool vista = false, vistaActiva = false, vistaSobrePrincipal = false, vistaModal = false;
    bool guardar = false, guardarSobreVista = false, guardarModal = false;
    QString ventanaPide;
    int pasos = 0;
    QTimer guion;
    guion.setInterval(40);
    // Acts as the user while `trigger()` below is held by the modal dialogs: each tick looks at
    // the active modal widget and takes one step.
    QObject::connect(&guion, &QTimer::timeout, [&] {
        // 400 ticks of 40 ms are about 16 seconds; after that each tick closes one modal window,
        // so nested ones unwind from the top down.
        if (++pasos > 400) {   // never hold the test
            if (QWidget* m = QApplication::activeModalWidget()) m->close();
            return;
        }
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* d = qobject_cast<QFileDialog*>(modal)) {
            guardar = true;
            guardarModal = d->isModal();
            // The preview must be the direct parent, while the main window may be further up the
            // chain.
            guardarSobreVista = qobject_cast<TFormVelRavePreview*>(d->parentWidget()) && sobre(d, &p);
            d->reject();
            return;
        }
        if (auto* v = qobject_cast<TFormVelRavePreview*>(modal)) {
            if (!vista) {
                // Leaves `vista` false, so the next tick tries again; a preview that never becomes
                // active ends at the step limit and fails the first assertion after the run.
                if (!v->isActiveWindow()) return;   // given its turn to come up
                vista = true;
                vistaActiva = QApplication::activeWindow() == v;
                vistaSobrePrincipal = sobre(v, &p);
                vistaModal = v->isModal();
                etiquetas_cortadas::fotografia(*v, QStringLiteral("vista-previa-listados-facturas"));
                ventanaPide = v->parentWidget() ? v->parentWidget()->objectName() : QString();
                // Queued so that this handler returns before the save dialog opens; later ticks
                // then find that dialog and reject it.
                QMetaObject::invokeMethod(v->actionSave, &QAction::trigger, Qt::QueuedConnection);
                return;
            }
            // Until the save dialog has been seen, ticks that find the preview just wait.
            if (guardar) v->close();
            return;
        }
        if (auto* o = qobject_cast<sales::TfrmFacturaOpcionesListado*>(modal)) {
            // With the preview already seen, options still on screen are dismissed so that
            // `trigger()` can return.
            if (vista) {
                o->reject();
                return;
            }
            // Once the combo reads "Fecha", later ticks skip this block and do not queue a second
            // click.
            if (o->cbbTipoListado->currentText() != QLatin1String("Fecha")) {
                o->cbbTipoListado->setCurrentText(QStringLiteral("Fecha"));
                o->dtpFechaDesde->setDate(QDate(2020, 1, 1));
                QMetaObject::invokeMethod(o->btnAceptar, &QPushButton::click, Qt::QueuedConnection);
            }
        }
    });
    guion.start();
    listados->trigger();
    guion.stop();

    ASSERT_TRUE(vista) << "no preview came up: " << dialogs.texts().join(u'|').toStdString();
    EXPECT_TRUE(vistaActiva);
    EXPECT_TRUE(vistaSobrePrincipal) << "asked from " << ventanaPide.toStdString();
    EXPECT_TRUE(vistaModal);
    ASSERT_TRUE(guardar) << "its save dialog never came up";
    EXPECT_TRUE(guardarSobreVista);
    EXPECT_TRUE(guardarModal);
}
