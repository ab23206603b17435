// Edit windows of the program closed by their own "Aceptar" or "Cancelar" leave neither their
// work-area frame nor their task-bar button behind.
#include <QApplication>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "apps/velmora/tests/ProgramaDemo.h"
#include "core/ui/Principal.h"
#include "widgets/EditWindow.h"
#include "widgets/ListWindow.h"
#include "widgets/GridView.h"
#include "widgets/TaskBar.h"

namespace {

// Drives the main window through its menu actions. For each case a helper opens a list, puts the
// cursor on its first row and triggers its edit action; the test then clicks a button and compares
// the work area's frames and the task bar's buttons with what stood there before. The other test
// closes and reopens one list to check its geometry and maximised state. Both settle the event
// queue after opening or closing a window, because a frame held by QPointer reads as null only
// once its deferred deletion has run.
class VentanasCierre : public ProgramaDemo {};

void asienta()
{
    // processEvents() leaves deleteLater() requests pending, so they are sent explicitly.
    // Repeating the pair lets events posted by one round's deletions run in the next.
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Opens the list of `accion`, then the edit window of its first row in the work area.
widgets::EditWindow* abreEdicion(TfrmPrincipal& p, const char* accion, const char* lista)
{
    QAction* a = p.Accion(QString::fromLatin1(accion));
    if (!a) return nullptr;
    a->trigger();
    asienta();
    auto* l = qobject_cast<widgets::ListWindow*>(p.DevuelveChild(QString::fromLatin1(lista)));
    if (!l || l->grid()->model()->rowCount() == 0) return nullptr;
    // With columns 0 and 1 hidden this stops at 2; if all are hidden, the bound leaves it on the
    // last column.
    int columna = 0;
    while (columna + 1 < l->grid()->model()->columnCount() && l->grid()->isColumnHidden(columna)) ++columna;
    l->grid()->setCurrentIndex(l->grid()->model()->index(0, columna));
    l->updateActions();
    l->modificar->trigger();
    asienta();
    // Returns the first edit window found, so one left over from an earlier case would be mistaken
    // for the new one.
    for (QMdiSubWindow* s : p.AreaTrabajo->subWindowList())
        if (auto* e = qobject_cast<widgets::EditWindow*>(s->widget())) return e;
    return nullptr;
}

QStringList frames(TfrmPrincipal& p)
{
    QStringList r;
    for (QMdiSubWindow* s : p.AreaTrabajo->subWindowList())
        r << (s->widget() ? s->widget()->objectName() : QStringLiteral("(empty frame)"));
    return r;
}

} // namespace

TEST_F(VentanasCierre, AcceptedOrCancelledEditWindowsLeaveNoFrameNorTaskBarButton)
{
    struct Caso {
        const char* accion;
        const char* lista;
        bool acepta;
    };
    const Caso casos[] = {
        {"MnuClientes", "frmClientePrincipal", true},
        {"MnuClientes", "frmClientePrincipal", false},
        {"MnuViajes", "frmViajesPrincipal", true},
        {"MnuViajes", "frmViajesPrincipal", false},
    };
    TfrmPrincipal p(seguridad.get(), perfil.get());
    p.show();
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.accion) + (c.acepta ? " Aceptar" : " Cancelar"));
        // The click may destroy the window, so it is held by a QPointer that the later checks can
        // test for null.
        QPointer<widgets::EditWindow> e = abreEdicion(p, c.accion, c.lista);
        ASSERT_TRUE(e) << "no edit window opened in the work area: " << frames(p).join(u' ').toStdString();
        QPointer<QMdiSubWindow> marco = qobject_cast<QMdiSubWindow*>(e->parentWidget());
        ASSERT_TRUE(marco);
        ASSERT_NE(p.BarraTareas->ButtonOf(marco), nullptr);
        // Counted with the edit window open: with just the list beside it, 2 must become 1.
        const int antes = p.AreaTrabajo->subWindowList().size();
        (c.acepta ? e->aceptar : e->cancelar)->click();
        asienta();
        EXPECT_TRUE(!e || !e->isVisible()) << dialogs.texts().join(u'|').toStdString();
        EXPECT_TRUE(marco.isNull()) << "frames left: " << frames(p).join(u' ').toStdString();
        EXPECT_EQ(p.AreaTrabajo->subWindowList().size(), antes - 1) << frames(p).join(u' ').toStdString();
        EXPECT_EQ(p.BarraTareas->ButtonCount(), p.AreaTrabajo->subWindowList().size());
        // Clears the list as well, so the next case starts from an empty work area.
        // subWindowList() returns a copy, which closing does not disturb.
        for (QMdiSubWindow* s : p.AreaTrabajo->subWindowList()) s->close();
        asienta();
    }
}

// A list opened for the first time fills the work area; closed maximised it comes back maximised,
// and restored it takes the place it had before.
TEST_F(VentanasCierre, ListsOpenFullSizeAndRememberBeingMaximised)
{
    TfrmPrincipal p(seguridad.get(), perfil.get());
    p.resize(1280, 800);
    p.show();
    // The work area gets its final size only once the window is laid out and shown, and the frame
    // is compared with that size.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&p));
    auto marcoDe = [&p](const char* lista) {
        QWidget* w = p.DevuelveChild(QString::fromLatin1(lista));
        return w ? qobject_cast<QMdiSubWindow*>(w->parentWidget()) : nullptr;
    };
    p.Accion(QStringLiteral("MnuViajes"))->trigger();
    asienta();
    QPointer<QMdiSubWindow> marco = marcoDe("frmViajesPrincipal");
    ASSERT_TRUE(marco);
    const QRect area = p.AreaTrabajo->viewport()->rect();
    EXPECT_EQ(marco->geometry(), area);
    EXPECT_GT(marco->height(), 400);

    // Set before maximising, so that this is the normal geometry that the reopened frame must
    // restore.
    marco->setGeometry(QRect(20, 30, 1100, 600));
    marco->showMaximized();
    asienta();
    marco->close();
    asienta();
    // The old frame must be gone, so that the next trigger builds a new one and its state can only
    // come from what was remembered.
    ASSERT_FALSE(marco);

    p.Accion(QStringLiteral("MnuViajes"))->trigger();
    asienta();
    marco = marcoDe("frmViajesPrincipal");
    ASSERT_TRUE(marco);
    EXPECT_TRUE(marco->isMaximized());
    marco->showNormal();
    asienta();
    EXPECT_EQ(marco->geometry(), QRect(20, 30, 1100, 600));
    marco->close();
    asienta();
}

// A record window saved or cancelled gives the front back to the window it was opened from,
// whatever list was opened before that one.
TEST_F(VentanasCierre, ElAbridorVuelveAlFrenteAlCerrarLaFicha)
{
    struct Caso {
        const char* antesAccion;  // a list opened first, left behind
        const char* antesLista;
        const char* accion;       // the list the record is opened from
        const char* lista;
        bool acepta;
    };
    const Caso casos[] = {
        {"MnuClientes", "frmClientePrincipal", "MnuViajes", "frmViajesPrincipal", true},
        {"MnuViajes", "frmViajesPrincipal", "MnuFacturas", "frmFacturasPrincipal", true},
        {"MnuViajes", "frmViajesPrincipal", "MnuFacturas", "frmFacturasPrincipal", false},
        {"MnuFacturas", "frmFacturasPrincipal", "MnuFacturasAjenas", "frmFacturasAjenasPrincipal", true},
        {"MnuFacturas", "frmFacturasPrincipal", "MnuClientes", "frmClientePrincipal", false},
    };
    TfrmPrincipal p(seguridad.get(), perfil.get());
    p.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&p));
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.accion) + (c.acepta ? " Aceptar" : " Cancelar"));
        p.Accion(QString::fromLatin1(c.antesAccion))->trigger();
        asienta();
        // The record's list opened last and so in front, the other one opened before it.
        QPointer<widgets::EditWindow> e = abreEdicion(p, c.accion, c.lista);
        ASSERT_TRUE(e) << frames(p).join(u' ').toStdString();
        QWidget* lista = p.DevuelveChild(QString::fromLatin1(c.lista));
        ASSERT_TRUE(lista);
        ASSERT_EQ(p.AreaTrabajo->activeSubWindow(), e->parentWidget());
        // The other list brought to the front and back, as a clerk looking at it would.
        p.BuscarChildren(QString::fromLatin1(c.antesLista));
        asienta();
        p.BuscarChildren(QString::fromLatin1(c.lista));
        asienta();
        // The record picked again as its task-bar button does.
        p.AreaTrabajo->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(e->parentWidget()));
        asienta();
        ASSERT_EQ(p.AreaTrabajo->activeSubWindow(), e->parentWidget());
        (c.acepta ? e->aceptar : e->cancelar)->click();
        asienta();
        ASSERT_TRUE(!e || !e->isVisible()) << dialogs.texts().join(u'|').toStdString();
        QMdiSubWindow* activa = p.AreaTrabajo->activeSubWindow();
        EXPECT_EQ(activa, lista->parentWidget())
            << "in front: " << (activa && activa->widget() ? activa->widget()->objectName().toStdString() : "nothing");
        for (QMdiSubWindow* s : p.AreaTrabajo->subWindowList()) s->close();
        asienta();
    }
}
