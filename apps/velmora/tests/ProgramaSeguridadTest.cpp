// The demo company under the internal security, as an office administrator starts with it: the
// first administrator logs in, opens "Usuarios", creates a user in a group and grants and revokes
// permissions that the menus and a list window follow.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFormLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QMessageBox>
#include <QTest>
#include <QToolButton>
#include <QTimer>
#include <gtest/gtest.h>

#include "apps/velmora/tests/ProgramaDemo.h"
#include "core/CatalogoPermisos.h"
#include "core/Configuracion.h"
#include "core/ui/Login.h"
#include "core/ui/Principal.h"
#include "core/ui/SeguridadVentanas.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "masterdata/ui/VentanasAgenda.h"
#include "sales/ui/VentanaFactura.h"
#include "tools/DemoGenerator.h"
#include "treasury/ui/FacturaAjena.h"
#include "trips/ui/VentanaViaje.h"
#include "widgets/DateBox.h"
#include "widgets/GridView.h"
#include "widgets/ListWindow.h"
#include "widgets/WindowPolicy.h"
#include "widgets/WindowRegistry.h"

namespace {

// Empties the field and types the text key by key, so the field's validator and the signals for
// user edits take part as they do at the keyboard, which setText would leave out.
void escribe(QLineEdit* e, const QString& texto)
{
    e->clear();
    QTest::keyClicks(e, texto);
}

// The demo company with the configuration store saying "Interno".
class ProgramaSeguridad : public ProgramaDemo {
protected:
    // The settings file must be written and loaded before the base SetUp runs, because that is
    // where the security is opened and installed. Done afterwards, the security would have started
    // without the "Interno" mode the tests rely on.
    void SetUp() override
    {
        QFile ini(programa.filePath(QStringLiteral("Velmora.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Seguridad]\r\nModo=Interno\r\n");
        ini.close();
        InicializaConfiguracion(programa.path());
        ProgramaDemo::SetUp();
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the configuration is closed before the base class puts the
        // environment back.
        CierraConfiguracion();
        ProgramaDemo::TearDown();
    }

    // Logs in through the login window; true when accepted.
    bool login(const QString& usuario, const QString& clave)
    {
        // The dialog is shown, not run with exec, so the click is handled before the next line and
        // no nested event loop has to be ended. The login works on the shared seguridad object, so
        // a main window that is already open follows the new user.
        TfrmLogin d(*seguridad);
        d.show();
        escribe(d.edtUsuario, usuario);
        escribe(d.edtClave, clave);
        QTest::mouseClick(d.btnAceptar, Qt::LeftButton);
        // A dialog that has not been accepted has the result Rejected, so a refused login, which
        // leaves the window open, gives false.
        return d.result() == QDialog::Accepted;
    }

    QTemporaryDir programa;
};

// Returns the first row whose field reads exactly as valor, or -1 when there is none. The number
// is valid only until the grid reloads, so callers look it up again each time.
int fila(const widgets::GridView* g, const QString& campo, const QString& valor)
{
    for (int r = 0; r < g->model()->rowCount(); ++r)
        if (g->cellValue(r, campo).toString() == valor) return r;
    return -1;
}

} // namespace

// A single main window stays open through all the logins, so the test shows that an open window
// follows the current user and not just one built after the login.
TEST_F(ProgramaSeguridad, TheFirstAdministratorGrantsAndRevokesWhatAUserSees)
{
    ASSERT_EQ(seguridad->ModoSeguridad(), TModoSeguridad::msInterno);
    // A wrong password must give exactly one message. It is cleared afterwards because later
    // checks expect that no message has been shown at all.
    EXPECT_FALSE(login(QStringLiteral("admin"), QStringLiteral("mala")));
    EXPECT_EQ(dialogs.texts(), QStringList{TdmSeguridad::kLoginIncorrecto});
    dialogs.shown.clear();
    ASSERT_TRUE(login(kAdministradorInicial, tools::demoPassword(kAdministradorInicial))) << dialogs.texts().join('|').toStdString();

    TfrmPrincipal p(seguridad.get(), perfil.get());
    p.show();
    const auto visible = [&p](const char* n) { return p.Accion(QString::fromLatin1(n))->isVisible(); };
    // A QMenu is itself visible only while it is popped down, so its entry in the menu bar is
    // asked instead.
    const auto menu = [&p](const char* n) { return p.menuBar()->findChild<QMenu*>(QString::fromLatin1(n))->menuAction()->isVisible(); };
    // The administrator reaches every administration item.
    for (const char* n : {"MnuUsuarios", "MnuCopiaSeguridad", "MnuImportarXLS", "MnuClientes", "MnuViajesConfiguracion"})
        EXPECT_TRUE(visible(n)) << n;
    for (const char* n : {"MnuTransportes", "MnuVentas", "MnuCompras"}) EXPECT_TRUE(menu(n)) << n;

    p.Accion(QStringLiteral("MnuUsuarios"))->trigger();
    auto* w = p.findChild<TfrmSeguridadOpciones*>();
    ASSERT_NE(w, nullptr);
    // A user and a group without permissions, the user in the group.
    escribe(w->usuario, QStringLiteral("lucia"));
    w->nombre->setText(QStringLiteral("Lucía Martí"));
    escribe(w->clave, QStringLiteral("Lucia-2026"));
    escribe(w->confirmacion, QStringLiteral("Lucia-2026"));
    // The user and the group are added first, each on its own page, because the membership below
    // is made by choosing both from lists.
    QTest::mouseClick(w->anadirUsuario, Qt::LeftButton);
    w->paginas->setCurrentIndex(1);
    escribe(w->grupo, QStringLiteral("Consulta"));
    QTest::mouseClick(w->anadirGrupo, Qt::LeftButton);
    w->paginas->setCurrentIndex(2);
    w->miembroUsuario->setCurrentText(QStringLiteral("lucia"));
    w->miembroGrupo->setCurrentText(QStringLiteral("Consulta"));
    QTest::mouseClick(w->anadirMiembro, Qt::LeftButton);
    // No message up to here means that the user, the group and the membership were all accepted.
    EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('|').toStdString();

    // Grants or withdraws one permission of the group "Consulta" through the window. The group's
    // row is selected first in both cases, since the buttons act on the selection. A failed ASSERT
    // leaves only this lambda, and the test goes on.
    const auto concede = [&](const char* permiso, bool si) {
        w->paginas->setCurrentIndex(1);
        const int g = fila(w->gridGrupos, QStringLiteral("GROUPNAME"), QStringLiteral("Consulta"));
        ASSERT_GE(g, 0);
        w->gridGrupos->setCurrentIndex(w->gridGrupos->model()->index(g, 0));
        if (si) {
            ASSERT_GE(w->permiso->findText(QString::fromLatin1(permiso)), 0) << "the catalogue offers " << permiso;
            w->permiso->setCurrentText(QString::fromLatin1(permiso));
            QTest::mouseClick(w->concederPermiso, Qt::LeftButton);
        } else {
            // Withdrawing needs the permission to be listed for the group; -1 here means that an
            // earlier grant did not take effect.
            const int r = fila(w->gridPermisos, QStringLiteral("PERMISSION"), QString::fromLatin1(permiso));
            ASSERT_GE(r, 0) << permiso;
            w->gridPermisos->setCurrentIndex(w->gridPermisos->model()->index(r, 0));
            QTest::mouseClick(w->retirarPermiso, Qt::LeftButton);
        }
    };
    // What the new user sees at each login: the "Clientes" item and the carriers list's "Nuevo".
    const auto comprueba = [&](bool concedido) {
        SCOPED_TRACE(concedido);
        // Each round logs in anew, so the permissions just changed are the ones judged. One flag
        // stands for both permissions, so they must be granted or withdrawn together before the
        // call.
        ASSERT_TRUE(login(QStringLiteral("lucia"), QStringLiteral("Lucia-2026")));
        EXPECT_EQ(visible("MnuClientes"), concedido);
        EXPECT_EQ(visible("TbClientes"), concedido);
        EXPECT_TRUE(visible("MnuTransportistas")) << "not under MantenimientosAdmin";
        EXPECT_FALSE(visible("MnuUsuarios"));
        // The carriers item stays visible in both cases, so the list opens either way; what
        // changes is whether its actions are enabled.
        p.Accion(QStringLiteral("MnuTransportistas"))->trigger();
        QWidget* lista = p.DevuelveChild(QStringLiteral("frmTransportistasPrincipal"));
        ASSERT_NE(lista, nullptr);
        for (const char* a : {"actNuevo", "actExportar", "actListado"}) {
            auto* accion = lista->findChild<QAction*>(QString::fromLatin1(a));
            ASSERT_NE(accion, nullptr) << a;
            EXPECT_EQ(accion->isEnabled(), concedido) << a;
        }
        // The list sits in a frame of the work area, and closing the frame closes both. The next
        // round must not meet a list opened for an earlier login.
        lista->parentWidget()->close();
        QCoreApplication::processEvents();
    };

    // Refused, granted and refused again: the last round shows that a withdrawal takes effect and
    // that nothing stays open from the granted one.
    comprueba(false);
    concede("MantenimientosAdmin", true);
    concede("TransportistasAdmin", true);
    comprueba(true);
    concede("MantenimientosAdmin", false);
    concede("TransportistasAdmin", false);
    comprueba(false);
    EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('|').toStdString();
    w->close();
    p.close();
}

// The window policy wherever a window opens: a user without the permission that keeps the
// customers' window closed (the menu's "MantenimientosAdmin"), the carriers' record
// ("TransportistasAdmin", which withholds the list's "Modificar") or the drivers' (a rule the
// office keeps in the catalogue besides the program's, hiding "Conductores") gets the refusal
// from the tool bar, from the buttons of the trip, invoice and received-invoice windows and from
// the list's own "Modificar"; holding the permission, the path opens its window. The demo's
// traffic clerk first as his job leaves him (the carriers his, the customers not), then with
// the carriers withdrawn, then granted all three.
TEST_F(ProgramaSeguridad, EveryPathIntoAWindowPassesTheWindowPolicy)
{
    testsupport::exec(database.connection(), QStringLiteral(
        "INSERT INTO SEGURIDADPERMISSIONS (PERMISSION, ITEMS, ACTIONTYPE, FORMNAME) VALUES ('ConductoresAdmin', 'MnuConductores', 1, 'frmPrincipal')"));
    // The base SetUp opened the security before the new rule was in the table, so it is opened
    // again to take the rule in.
    ASSERT_TRUE(seguridad->Abre());
    ASSERT_TRUE(login(QStringLiteral("trafico1"), tools::demoPassword(QStringLiteral("trafico1")))) << dialogs.texts().join('|').toStdString();
    TfrmPrincipal p(seguridad.get(), perfil.get());
    p.show();
    // Returns the columns of the first row found, or an empty list when there is none; the size
    // checks below catch that before anything is indexed.
    const auto clave = [&](const char* sql) {
        QVariantList r;
        db::Transaction t(database.connection());
        db::Query q(t, QString::fromLatin1(sql));
        q.execute();
        if (q.next())
            for (int i = 0; i < q.fieldCount(); ++i) r << q.field(i).asVariant();
        return r;
    };
    // The trip must have a customer, a carrier and a driver, because three of the paths press the
    // button for each of them on this same trip. The third column is also the key of the row
    // opened in the carriers list.
    const QVariantList viaje = clave("SELECT FIRST 1 ANO, CODIGO, CODTRANSPORTISTA FROM VIAJES WHERE EMPRESA = 1 AND CODCLIENTE IS NOT NULL "
                                     "AND CODTRANSPORTISTA IS NOT NULL AND CODCONDUCTOR IS NOT NULL ORDER BY ANO, CODIGO");
    const QVariantList factura = clave("SELECT FIRST 1 ANO, SERIE, NUMERO FROM FACTURAS WHERE EMPRESA = 1 ORDER BY ANO, SERIE, NUMERO");
    // The supplier has to be a carrier, so that the window's button leads to the carrier's record.
    const QVariantList recibida = clave("SELECT FIRST 1 ANO, SERIE, NUMERO FROM FACTURASAJENAS WHERE EMPRESA = 1 "
                                        "AND TIPOPROVEEDOR = 'Transportista' ORDER BY ANO, NUMERO");
    ASSERT_EQ(viaje.size(), 3);
    ASSERT_EQ(factura.size(), 3);
    ASSERT_EQ(recibida.size(), 3);
    // A record window that opens modally is closed at once, and counted as opened.
    QStringList modales;
    // Must be called just before the click that may open a modal window. The timer fires inside
    // that window's own event loop and closes it; without it the click would not return. When the
    // path is refused, the timer finds no record window and does nothing.
    const auto cierraModales = [&] {
        QTimer::singleShot(0, [&] {
            // Message boxes are passed over, so a warning is not counted as an opened record
            // window.
            if (QWidget* m = QApplication::activeModalWidget(); m && !qobject_cast<QMessageBox*>(m)) {
                modales << m->objectName();
                m->close();
            }
        });
    };
    // Makes the opener for one button of the trip window, given as a pointer to member. The
    // pointer is captured by value because the parameter is gone by the time the opener runs; the
    // rest is captured by reference and outlives the table.
    const auto enViaje = [&](QPushButton* trips::TFrameViajeModo::*boton) {
        return [&, boton] {
            trips::TfrmViajes w(dm.Contexto());
            ASSERT_TRUE(w.Modifica(viaje[0].toInt(), viaje[1].toInt()));
            ASSERT_TRUE(w.Frame() && w.Frame()->*boton) << "the trip window's button";
            cierraModales();
            (w.Frame()->*boton)->click();
            // Leaves the trip through "cancelar", so the same record serves the next path
            // unchanged.
            w.cancelar->click();
        };
    };
    const struct {
        const char* camino;
        const char* ventana;  // the kind the path opens
        const char* permiso;  // the one that keeps it closed
        // Walks the path once. A modal window is noted in modales and closed on the way; any other
        // window is left open for recorre to find.
        std::function<void()> abre;
    } caminos[] = {
        {"tool bar: Clientes", "frmClientePrincipal", "MantenimientosAdmin", [&] { p.Accion(QStringLiteral("TbClientes"))->trigger(); }},
        {"trip window: customer", "frmCliente", "MantenimientosAdmin", enViaje(&trips::TFrameViajeModo::btnFichaCliente)},
        {"invoice window: customer", "frmCliente", "MantenimientosAdmin", [&] {
             sales::TfrmFactura w(dm.Contexto());
             ASSERT_TRUE(w.ModificarFactura(factura[0].toInt(), factura[1].toString(), factura[2].toInt()));
             cierraModales();
             w.fichaCliente->click();
             w.cancelar->click();
         }},
        {"trip window: carrier", "frmTransportista", "TransportistasAdmin", enViaje(&trips::TFrameViajeModo::btnFichaTransportista)},
        {"received invoice window: carrier", "frmTransportista", "TransportistasAdmin", [&] {
             treasury::TfrmFacturaAjena w(dm.Contexto());
             ASSERT_TRUE(w.ModificarFactura(recibida[0].toInt(), recibida[1].toString(), recibida[2].toInt()));
             cierraModales();
             w.fichaEmisor->click();
             w.cancelar->click();
         }},
        {"carriers list: a row opened", "frmTransportista", "TransportistasAdmin", [&] {
             p.Accion(QStringLiteral("MnuTransportistas"))->trigger();
             auto* lista = qobject_cast<widgets::ListWindow*>(p.DevuelveChild(QStringLiteral("frmTransportistasPrincipal")));
             ASSERT_NE(lista, nullptr);
             // Puts the current row on the trip's carrier, which the double click below then
             // opens.
             ASSERT_TRUE(lista->grid()->focusKey(viaje[2]));
             // A double click: "Modificar" where the user holds it, else the record shown read-only.
             emit lista->grid()->doubleClicked(lista->grid()->currentIndex());
         }},
        {"tool bar: Conductores", "frmConductoresPrincipal", "ConductoresAdmin", [&] { p.Accion(QStringLiteral("TbConductores"))->trigger(); }},
        {"trip window: driver", "frmConductor", "ConductoresAdmin", enViaje(&trips::TFrameViajeModo::btnFichaConductor)},
    };
    // Walks all the paths for a user holding the permissions in tiene, which must match what the
    // database gave at the last login. With TransportistasAdmin alone, the three carrier paths
    // must open their window and the customer and driver paths must be refused.
    const auto recorre = [&](const QStringList& tiene) {
        for (const auto& c : caminos) {
            const bool permitido = tiene.contains(QString::fromLatin1(c.permiso));
            SCOPED_TRACE(std::string(c.camino) + (permitido ? " / granted" : " / refused"));
            // Both lists are emptied for each path, so a message or a window from the path before
            // cannot decide this one.
            dialogs.shown.clear();
            modales.clear();
            c.abre();
            QCoreApplication::processEvents();
            // A window may be known to the registry or only to the main window's work area, so
            // both are asked; a modal one is closed by now and is found in modales.
            QWidget* abierta = widgets::openWindow(QString::fromLatin1(c.ventana));
            if (!abierta) abierta = p.DevuelveChild(QString::fromLatin1(c.ventana));
            const bool vista = abierta || !modales.isEmpty();
            // The two checks are opposites: a granted path opens a window without the refusal, and
            // a refused one shows the refusal and opens nothing.
            EXPECT_EQ(vista, permitido) << dialogs.texts().join('|').toStdString();
            EXPECT_EQ(dialogs.texts().contains(widgets::kWindowRefused), !permitido) << dialogs.texts().join('|').toStdString();
            // Closed again (in the work area, through its frame), with the list that opened it.
            for (const char* k : {c.ventana, "frmTransportistasPrincipal"}) {
                QWidget* w = widgets::openWindow(QString::fromLatin1(k));
                if (!w) w = p.DevuelveChild(QString::fromLatin1(k));
                // A window in the work area is closed through its parent, the frame. One whose
                // parent is the main window itself is closed directly, as closing the parent would
                // end the program's window.
                if (w) (w->parentWidget() && w->parentWidget() != &p ? w->parentWidget() : w)->close();
                QCoreApplication::processEvents();
            }
        }
    };
    const QStringList tres{QStringLiteral("MantenimientosAdmin"), QStringLiteral("TransportistasAdmin"), QStringLiteral("ConductoresAdmin")};
    // Takes from the demo's own permissions for the traffic group those that matter here, so a
    // change in the demo data shows up at the check below and not as an odd result in the walk.
    QStringList suyos;
    for (const QString& permiso : tres)
        if (tools::demoPermissions(QStringLiteral("Tráfico")).contains(permiso)) suyos << permiso;
    ASSERT_EQ(suyos, QStringList{QStringLiteral("TransportistasAdmin")}) << "traffic keeps the carriers, not the customers";
    recorre(suyos);
    // The administrator withdraws the carriers: every path is refused.
    testsupport::exec(database.connection(), QStringLiteral("DELETE FROM SEGURIDADUSERACCESS WHERE USERNAME = 'trafico1' "
                                                            "AND PERMISSION = 'TransportistasAdmin'"));
    // The row was deleted by SQL, outside the program, so the user logs in again before the paths
    // are walked.
    ASSERT_TRUE(login(QStringLiteral("trafico1"), tools::demoPassword(QStringLiteral("trafico1"))));
    recorre({});
    // Granted the three permissions, the same paths open their windows.
    for (const QString& permiso : tres)
        testsupport::exec(database.connection(),
                          QStringLiteral("INSERT INTO SEGURIDADUSERACCESS (EMPRESA, USERNAME, PERMISSION) VALUES (1, 'trafico1', '%1')")
                              .arg(permiso));
    ASSERT_TRUE(login(QStringLiteral("trafico1"), tools::demoPassword(QStringLiteral("trafico1"))));
    recorre(tres);
}

// Under security the task window shows whose task it is: the agenda's administrators choose the
// user ("Usuario:") and read who made it ("Creada por:"); every other user marks it private
// ("Tarea privada"): his own, or nobody's (everybody sees it).
TEST_F(ProgramaSeguridad, TheTaskWindowShowsItsUserToAdministratorsAndThePrivateFlagToUsers)
{
    // The tasks table stores user numbers, not login names, so the expected numbers are looked up
    // here.
    const auto id = [this](const char* login) {
        return testsupport::scalar(database.connection(), QStringLiteral("SELECT USERID FROM SEGURIDADUSERS WHERE LOGINNAME = '%1'")
                                                              .arg(QLatin1String(login)))
            .toInt();
    };
    TfrmPrincipal p(seguridad.get(), perfil.get());
    p.show();
    // The task window of a new task, from the agenda list of the menu.
    const auto nuevaTarea = [&p]() -> masterdata::TfrmTarea* {
        p.Accion(QStringLiteral("MnuAgenda"))->trigger();
        auto* l = qobject_cast<masterdata::TfrmAgendaPrincipal*>(p.DevuelveChild(QStringLiteral("frmAgendaPrincipal")));
        // A null result stands for a list or a task window that did not open; the callers assert
        // on it.
        if (!l) return nullptr;
        l->nuevo->trigger();
        QApplication::processEvents();
        return qobject_cast<masterdata::TfrmTarea*>(widgets::openWindow(QStringLiteral("frmTarea")));
    };
    // Collects the texts of the form's labels. Rows without a label, or with something else in its
    // place, are skipped, so a missing text means that the window has no such row.
    const auto etiquetas = [](masterdata::TfrmTarea& t) {
        QStringList r;
        for (int i = 0; i < t.form()->rowCount(); ++i)
            if (QLayoutItem* it = t.form()->itemAt(i, QFormLayout::LabelRole); it && qobject_cast<QLabel*>(it->widget()))
                r << static_cast<QLabel*>(it->widget())->text();
        return r;
    };
    const auto cierraTodo = [&p] {
        for (QMdiSubWindow* w : p.AreaTrabajo->subWindowList()) w->close();
        QApplication::processEvents();
        // Closed windows may be waiting to be deleted, and processEvents does not always carry
        // that out, so the pending deletions are delivered here. Otherwise the next search for the
        // task window could find the old one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };

    // The administrator (he holds "AgendaAdmin").
    ASSERT_TRUE(login(kAdministradorInicial, tools::demoPassword(kAdministradorInicial))) << dialogs.texts().join('|').toStdString();
    masterdata::TfrmTarea* t = nuevaTarea();
    ASSERT_TRUE(t);
    EXPECT_TRUE(etiquetas(*t).contains(QStringLiteral("Usuario:")));
    EXPECT_TRUE(etiquetas(*t).contains(QStringLiteral("Creada por:")));
    // The window builds one set of controls or the other: with the user and maker fields present,
    // the private box must be null, and the other way round for the clerk below.
    ASSERT_TRUE(t->usuario && t->creador);
    EXPECT_EQ(t->privada, nullptr);
    EXPECT_EQ(t->usuario->currentText(), QStringLiteral("Administrador")) << "a new task is its maker's";
    EXPECT_EQ(t->creador->text(), QStringLiteral("Administrador"));
    EXPECT_GE(t->usuario->findText(QStringLiteral("Vicente Blasco")), 0) << "the enabled users";
    {
        // The picture is saved in every run, as a check that the window can be drawn; it goes to
        // the temporary folder unless the screenshots are being renewed.
        const QString out = qEnvironmentVariableIsSet("VELMORA_UPDATE_SCREENSHOTS")
                                ? QStringLiteral(VELMORA_SOURCE_DIR "/docs/screenshots/tarea-administrador.png")
                                : QDir::temp().filePath(QStringLiteral("tarea-administrador.png"));
        EXPECT_TRUE(t->grab().toImage().save(out)) << out.toStdString();
    }
    t->findChild<QDateEdit*>(QStringLiteral("FECHA"))->setDate(QDate(2026, 7, 1));
    t->tipo->setCurrentIndex(t->tipo->findText(QStringLiteral("General")));
    QTest::keyClick(t->usuario, Qt::Key_Delete);
    EXPECT_EQ(t->usuario->currentIndex(), -1) << "Delete empties the user";
    // The name chosen belongs to the login trafico1, so the saved task has one user and another
    // maker, and a mix-up of the two columns would show.
    t->usuario->setCurrentIndex(t->usuario->findText(QStringLiteral("Vicente Blasco")));
    dialogs.shown.clear();
    t->aceptar->click();
    QApplication::processEvents();
    EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('|').toStdString();
    // Reads one column of the task with the highest code, which is the one just saved, since each
    // read follows a single "aceptar".
    const QString ultima = QStringLiteral("SELECT FIRST 1 %1 FROM TAREAS WHERE EMPRESA = 1 ORDER BY CODIGO DESC");
    EXPECT_EQ(testsupport::scalar(database.connection(), ultima.arg(QStringLiteral("USUARIO"))).toInt(), id("trafico1"));
    EXPECT_EQ(testsupport::scalar(database.connection(), ultima.arg(QStringLiteral("USUARIOCREADOR"))).toInt(), id("admin"));
    cierraTodo();

    // The billing clerk (without it; she keeps the agenda among the office's records).
    ASSERT_TRUE(login(QStringLiteral("facturacion"), tools::demoPassword(QStringLiteral("facturacion")))) << dialogs.texts().join('|').toStdString();
    // The first round leaves the box ticked and expects the clerk's own number as the user; the
    // second unticks it and expects no user. The maker is the clerk in both.
    for (const bool privada : {true, false}) {
        SCOPED_TRACE(privada);
        t = nuevaTarea();
        ASSERT_TRUE(t);
        EXPECT_FALSE(etiquetas(*t).contains(QStringLiteral("Usuario:")));
        EXPECT_FALSE(etiquetas(*t).contains(QStringLiteral("Creada por:")));
        EXPECT_EQ(t->usuario, nullptr);
        ASSERT_TRUE(t->privada);
        EXPECT_EQ(t->privada->text(), QStringLiteral("Tarea privada"));
        EXPECT_TRUE(t->privada->isChecked()) << "a new task is its maker's";
        t->findChild<QDateEdit*>(QStringLiteral("FECHA"))->setDate(QDate(2026, 7, 2));
        t->tipo->setCurrentIndex(t->tipo->findText(QStringLiteral("General")));
        // A click is used because, unlike setChecked, it also sends the clicked signal, as a
        // user's click does.
        if (!privada) t->privada->click();
        EXPECT_EQ(t->privada->isChecked(), privada);
        dialogs.shown.clear();
        t->aceptar->click();
        QApplication::processEvents();
        EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('|').toStdString();
        const QVariant usuario = testsupport::scalar(database.connection(), ultima.arg(QStringLiteral("USUARIO")));
        // The empty user is tested as null, because toInt would turn it into 0 and hide the
        // difference from a stored 0.
        if (privada) EXPECT_EQ(usuario.toInt(), id("facturacion"));
        else EXPECT_TRUE(usuario.isNull()) << usuario.toString().toStdString();
        EXPECT_EQ(testsupport::scalar(database.connection(), ultima.arg(QStringLiteral("USUARIOCREADOR"))).toInt(), id("facturacion"));
        cierraTodo();
    }
    p.close();
}
