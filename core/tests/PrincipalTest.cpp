// The main window on the demo company: menus, children, permissions, preferences, keyboard.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <gtest/gtest.h>

#include "core/Configuracion.h"
#include "core/DModPrincipal.h"
#include "core/EmpresaActual.h"
#include "core/Seguridad.h"
#include "core/tests/ConfiguracionPrueba.h"
#include "core/tests/ScriptedDialogs.h"
#include "core/ui/MenuPrincipal.h"
#include "core/ui/Principal.h"
#include "core/ui/UsuariosLogVentanas.h"
#include "core/ui/VentanaPendiente.h"
#include "platform/Registry.h"
#include "testsupport/TestDatabase.h"
#include "testsupport/DemoEmpresa.h"
#include "tools/DemoGenerator.h"
#include "widgets/TaskBar.h"

using testsupport::TestDatabase;

namespace {

// Drives the main window inside the test process: menu and tool bar actions are looked up by name
// and triggered, and the result is read from the child windows in AreaTrabajo, the task bar, the
// captured dialogs and the stored preferences. Tests that need company data or permissions call
// conecta first and then build the window, handing it the fixture's security and profile modules
// where the test needs them. The others build a bare window with no company, which is a case of
// its own because closing it then stores nothing.
QString sinAcelerador(QString t) { return t.remove(QLatin1Char('&')); }

// Google Test builds a new fixture object for each test, so the settings folder, the database, the
// captured dialogs and the data module below are not shared between tests.
class PrincipalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        configuracionAnterior = qgetenv("XDG_CONFIG_HOME");
        // Points the configuration folder at the test's own temporary directory. Preferences
        // written when a window closes would otherwise carry over to the next test, and the test
        // that expects no stored values could fail because of an earlier one.
        qputenv("XDG_CONFIG_HOME", cfg.path().toLocal8Bit());
    }
    void TearDown() override
    {
        qputenv("XDG_CONFIG_HOME", configuracionAnterior);
        // The keypad test changes the process-wide default locale. TearDown also runs after a
        // failed assertion, so the tests that follow still start with Spanish.
        QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
    }

    // The demo company, connected and loaded, with security in the given mode.
    void conecta(TModoSeguridad modo = TModoSeguridad::msAbierto)
    {
        // The demo rows go in before the data module connects and opens company 1, which has to
        // exist by then.
        testsupport::llenaDemo(database.connection());
        TConfiguracionBD c = ConfiguracionPrueba(database.params());
        // On failure the output carries the texts of the captured dialogs, joined with '|',
        // because an error shown in a box would otherwise be lost to whoever reads the test log.
        ASSERT_TRUE(dm.Conecta(c)) << dialogs.texts().join('|').toStdString();
        // The mode is set in the shared context before the company is opened and before the
        // security module is built from that same context.
        dm.Contexto().ModoSeguridad = modo;
        dm.AbreEmpresa(1);
        seguridad = std::make_unique<TdmSeguridad>(dm.Contexto());
        ASSERT_TRUE(seguridad->Abre());
        seguridad->Instala();
        perfil = std::make_unique<TdmSeguridadUserConfig>(dm.Contexto());
    }

    QStringList hijos(const TfrmPrincipal& p) const
    {
        // Lists the children by the object name of the inner widget, in creation order. Activating
        // a window changes the stacking but not this list, so tests can compare it whole.
        QStringList out;
        for (QMdiSubWindow* w : p.AreaTrabajo->subWindowList(QMdiArea::CreationOrder)) out << w->widget()->objectName();
        return out;
    }

    QString hive() const { return cfg.filePath(QStringLiteral("velmora/registry.json")); }

    QTemporaryDir cfg;
    QByteArray configuracionAnterior;
    TestDatabase database{TestDatabase::Transportes};
    ScriptedDialogs dialogs;
    // Members are destroyed in reverse order: the two modules built from dm's context go first,
    // then dm, then the database. Keep dm declared after the database and before the modules.
    TDMPrincipal dm;
    std::unique_ptr<TdmSeguridad> seguridad;
    std::unique_ptr<TdmSeguridadUserConfig> perfil;
};

} // namespace

TEST_F(PrincipalTest, EveryMenuItemOpensItsWindowOnceAndBringsItForwardTheSecondTime)
{
    conecta();
    TfrmPrincipal p(seguridad.get(), perfil.get());
    p.show();
    // The distinct component names seen so far, in lower case. Its size is the expected number of
    // windows: two items that name the same component add one entry, so the second must reuse the
    // window and leave the count alone.
    QSet<QString> componentes;
    QString anterior;
    for (const TItemMenu& item : ItemsMenuPrincipal()) {
        // Items of the other kinds are left out because they are not expected to leave a child
        // window. Modal items are held to the same checks as Hijo ones.
        if (item.Tipo != TTipoItemMenu::Hijo && item.Tipo != TTipoItemMenu::Modal) continue;
        SCOPED_TRACE(item.Accion.toStdString());
        QAction* a = p.Accion(item.Accion);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(sinAcelerador(a->text()), item.Texto);
        a->trigger();
        componentes.insert(item.Componente.toLower());
        QWidget* w = p.DevuelveChild(item.Componente);
        ASSERT_NE(w, nullptr) << "nothing opened";
        EXPECT_EQ(w->objectName(), item.Componente);
        EXPECT_EQ(p.AreaTrabajo->activeSubWindow()->widget(), w);
        EXPECT_EQ(p.AreaTrabajo->subWindowList().size(), componentes.size());
        // A component without a real window opens a placeholder instead, and its title has to
        // carry the item's caption together with the notice that it is not available.
        if (auto* pendiente = qobject_cast<TfrmPendiente*>(w)) {
            EXPECT_TRUE(pendiente->windowTitle().contains(item.Texto));
            EXPECT_TRUE(pendiente->windowTitle().contains(QStringLiteral("no disponible")));
        }
        // Another window in front, then the same item again: no second window, this one in front.
        if (!anterior.isEmpty() && anterior != item.Accion) {
            // The previous item is triggered first so that another window is normally in front;
            // only then does triggering this item again prove that it is raised. The first pass
            // has no previous item and skips this.
            p.Accion(anterior)->trigger();
            a->trigger();
            EXPECT_EQ(p.AreaTrabajo->subWindowList().size(), componentes.size());
            EXPECT_EQ(p.AreaTrabajo->activeSubWindow()->widget(), w);
        }
        anterior = item.Accion;
    }
    // The real windows that exist open instead of placeholders.
    EXPECT_NE(qobject_cast<TfrmUsuariosLogPrincipal*>(p.DevuelveChild(QStringLiteral("frmUsuariosLogPrincipal"))), nullptr);
    EXPECT_NE(qobject_cast<TFrmUsuariosEspacio*>(p.DevuelveChild(QStringLiteral("FrmUsuariosEspacio"))), nullptr);
    // Both "Almacenes" items share one window; a name in another letter case finds it.
    EXPECT_EQ(hijos(p).count(QStringLiteral("frmAlmacenesPrincipal")), 1);
    // The name is stored as frmAlmacenesPrincipal and searched in capitals. A true result must
    // also bring the window forward, which the next line checks; an unknown name gives false.
    EXPECT_TRUE(p.BuscarChildren(QStringLiteral("FRMALMACENESPRINCIPAL"), true));
    EXPECT_EQ(p.AreaTrabajo->activeSubWindow()->widget()->objectName(), QStringLiteral("frmAlmacenesPrincipal"));
    EXPECT_FALSE(p.BuscarChildren(QStringLiteral("frmNoExiste"), true));
    // One task-bar button per window.
    EXPECT_EQ(p.BarraTareas->ButtonCount(), p.AreaTrabajo->subWindowList().size());
    // Closing the main window closes its children too, so the list must be empty even though the
    // window object itself still exists.
    p.close();
    EXPECT_TRUE(p.AreaTrabajo->subWindowList().isEmpty());
}

TEST_F(PrincipalTest, BuscarChildrenWithANounWarnsAfterTheHandler)
{
    TfrmPrincipal p;
    p.show();
    // Nothing is open yet, so the search fails. It must not queue a warning either, because the
    // final check accepts exactly one text.
    EXPECT_FALSE(p.BuscarChildren(QStringLiteral("frmCliente"), "cliente"));
    p.AbreVentana(QStringLiteral("frmCliente"), QStringLiteral("Ficha de cliente"));
    // A second window is opened so that frmCliente is no longer in front and the search below has
    // something to bring forward.
    p.AbreVentana(QStringLiteral("frmOtra"), QStringLiteral("Otra"));
    EXPECT_TRUE(p.BuscarChildren(QStringLiteral("FrmCliente"), "cliente"));
    EXPECT_EQ(p.AreaTrabajo->activeSubWindow()->widget()->objectName(), QStringLiteral("frmCliente"));
    EXPECT_TRUE(dialogs.shown.isEmpty()) << "the warning waits for the handler to return";
    // The warning is delivered through the event loop. Before this call the captured list is still
    // empty; afterwards it holds the sentence with the noun \"cliente\" inserted.
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("Ya tenía abierta una ficha de cliente, que es la mostrada.")});
    // StringToCase gives the zero-based position of a text in a list, ignoring case: \"importe\"
    // matches the second entry, hence 1. A text that is not in the list gives -1.
    EXPECT_EQ(TfrmPrincipal::StringToCase(QStringLiteral("importe"), {QStringLiteral("FECHA"), QStringLiteral("IMPORTE")}), 1);
    EXPECT_EQ(TfrmPrincipal::StringToCase(QStringLiteral("x"), {QStringLiteral("FECHA")}), -1);
    p.close();
}

TEST_F(PrincipalTest, ChangingCompanyIsRefusedWhileWindowsAreOpen)
{
    TfrmPrincipal p;
    p.show();
    p.Accion(QStringLiteral("MnuClientes"))->trigger();
    // The menu item and the tool bar's company button alike.
    for (const char* accion : {"MnuSeleccionarEmpresa", "TbEmpresa"}) {
        // Cleared on each pass because the comparison is with a list of exactly one text; the
        // warning from the menu item would otherwise still be there when the tool bar button is
        // tried.
        dialogs.shown.clear();
        p.Accion(QString::fromLatin1(accion))->trigger();
        QCoreApplication::processEvents();
        EXPECT_EQ(dialogs.texts(), QStringList{TEmpresaActual::kCerrarVentanas}) << accion;
        // The refusal must leave the open child in place, not just show the message.
        EXPECT_EQ(hijos(p), QStringList{QStringLiteral("frmClientePrincipal")});
    }
    p.close();
}

TEST_F(PrincipalTest, PermissionsHideTheirItemsAndTheToolBarFollows)
{
    conecta(TModoSeguridad::msInterno);
    // A user holding only the sales and purchases menus (the demo's traffic planner without his job's).
    testsupport::exec(database.connection(), QStringLiteral("DELETE FROM SEGURIDADUSERACCESS WHERE USERNAME = 'trafico1'"));
    // The rows are rewritten before the login below. Permissions changed after it only reach the
    // menu through RefrescaPermisos and AplicaPermisosMenu, as the second half of the test does.
    testsupport::exec(database.connection(), QStringLiteral("INSERT INTO SEGURIDADUSERACCESS (EMPRESA, USERNAME, PERMISSION) VALUES (1, 'trafico1', 'MostrarVentasCompras')"));
    ASSERT_EQ(seguridad->Entra(QStringLiteral("trafico1"), tools::demoPassword(QStringLiteral("trafico1"))), TResultadoLogin::Aceptado);
    TfrmPrincipal p(seguridad.get(), perfil.get());
    // Reads the action's own visible flag, not what is on screen, so the window need not be shown
    // in this test.
    const auto visible = [&](const char* n) { return p.Accion(QString::fromLatin1(n))->isVisible(); };
    // A menu is hidden through the action that represents it in the menu bar, so that action is
    // checked rather than the QMenu widget, which is not visible while the menu is closed.
    const auto menu = [&](const char* n) { return p.menuBar()->findChild<QMenu*>(QString::fromLatin1(n))->menuAction()->isVisible(); };
    struct Caso { const char* accion; bool visible; };
    // What a user with only MostrarVentasCompras should see. Tool bar buttons are listed beside
    // menu items so that both are checked: MnuClientes and TbClientes are both false,
    // MnuTransportistas and TbTransportistas both true.
    const Caso casos[] = {
        {"MnuClientes", false}, {"MnuLogisticaAlmacenes", false}, {"MnuAlmacenes", false}, {"MnuDelegaciones", false},
        {"MnuUsuarios", false}, {"MnuCopiaSeguridad", false}, {"MnuFacturasConfiguracion", false},
        {"MnuTransportistas", true}, {"MnuPaises", true}, {"MnuMedioPago", true}, {"MnuRegistroAccesos", true},
        {"MnuCambiarClave", true}, {"MnuPerfilUsuario", true},
        {"TbClientes", false}, {"TbTransportistas", true}, {"TbTransportes", false}, {"TbFacturas", true},
    };
    for (const Caso& c : casos) EXPECT_EQ(visible(c.accion), c.visible) << c.accion;
    EXPECT_FALSE(menu("MnuTransportes"));
    EXPECT_TRUE(menu("MnuVentas"));
    EXPECT_TRUE(menu("MnuCompras"));
    // Granted afterwards and applied again (as the login after a company change does).
    for (const char* permiso : {"MantenimientosAdmin", "MostrarTransporte", "Herramientas"})
        testsupport::exec(database.connection(), QStringLiteral("INSERT INTO SEGURIDADUSERACCESS (EMPRESA, USERNAME, PERMISSION) VALUES (1, 'trafico1', '%1')").arg(QLatin1String(permiso)));
    // The order matters: the security module first rereads the rights from the table, then the
    // window applies them to its items. Applying first would use the rights from the login.
    seguridad->RefrescaPermisos();
    p.AplicaPermisosMenu();
    for (const char* n : {"MnuClientes", "MnuLogisticaAlmacenes", "MnuCopiaSeguridad", "TbClientes", "TbTransportes"})
        EXPECT_TRUE(visible(n)) << n;
    EXPECT_TRUE(menu("MnuTransportes"));
    EXPECT_FALSE(visible("MnuUsuarios")) << "\"Herramientas Usuario\" is still missing";
    // Only set at creation: the company setting keeps the item hidden whatever the permissions.
    EXPECT_FALSE(visible("MnuTipoConceptoFacturacion"));
}

TEST_F(PrincipalTest, PreferencesAndPlacementRoundTrip)
{
    {
        platform::Registry r(platform::Registry::Root::CurrentUser);
        // These values are stored before any window exists, since the constructor is what reads
        // them: the checks on ModoLineas and the colours come before show.
        r.writeString(KeyInicial + QStringLiteral("\\Facturacion"), QStringLiteral("ModoLineas"), QStringLiteral("Rejilla"));
        // Colours are stored as integers with red in the lowest byte. 0x00332211 therefore reads
        // as red 0x11, green 0x22, blue 0x33, and 0x000000FF in the next line is pure red.
        r.writeInteger(KeyInicial + QStringLiteral("\\Facturacion"), QStringLiteral("ColorViajesConObservacionesFondo"), 0x00332211);
        r.writeInteger(KeyInicial + QStringLiteral("\\Facturas ajenas"), QStringLiteral("ColorFondoPagada"), 0x000000FF);
        // Despite its name, this value holds whether the tool bar is shown: the test switches the
        // tool bar off and finds it false after closing.
        r.writeBool(KeyInicial + QStringLiteral("\\Ver"), QStringLiteral("MenuBar"), true);
    }
    // A company has to be open, because closing the window without one stores nothing and the
    // second half would find no saved state.
    conecta();
    const QRect lugar(40, 30, 900, 640);
    {
        TfrmPrincipal p;
        EXPECT_EQ(p.ModoLineas, QStringLiteral("Rejilla"));
        // No value was written for this preference or for cxViajesFacturado, so both checks show
        // the built-in defaults.
        EXPECT_EQ(p.FacRecModoLineas, QStringLiteral("Ventana"));
        EXPECT_EQ(p.Estilos.cxFacturarViajeConObservaciones.Fondo, QColor(0x11, 0x22, 0x33));
        EXPECT_EQ(p.Estilos.cxstyleFacRecPagada.Fondo, QColor(Qt::red));
        EXPECT_EQ(p.Estilos.cxViajesFacturado.Fondo, QColor(184, 230, 172));
        p.show();
        EXPECT_TRUE(p.actBarraHerramientas->isChecked());
        EXPECT_TRUE(p.BarraHerramientas->isVisible());
        p.actBarraHerramientas->trigger();
        EXPECT_FALSE(p.BarraHerramientas->isVisible());
        p.setGeometry(lugar);
        p.Accion(QStringLiteral("MnuBancos"))->trigger();
        // The child is moved to a geometry of its own, which must come back when the same item is
        // opened in the second window.
        p.AreaTrabajo->activeSubWindow()->setGeometry(20, 10, 400, 300);
        EXPECT_TRUE(p.close());
    }
    // The registry is opened again after the first window is gone, so the checks see what was
    // really stored.
    const platform::Registry r(platform::Registry::Root::CurrentUser);
    EXPECT_EQ(r.readInteger(KeyInicial + QStringLiteral("\\Empresas"), QStringLiteral("Codigo")), 1);
    EXPECT_FALSE(r.readBool(KeyInicial + QStringLiteral("\\Ver"), QStringLiteral("MenuBar"), true));
    {
        TfrmPrincipal p;
        p.show();
        EXPECT_FALSE(p.actBarraHerramientas->isChecked());
        EXPECT_FALSE(p.BarraHerramientas->isVisible());
        // Only the size, 900 by 640, is compared; the position of the main window is not checked.
        EXPECT_EQ(p.geometry().size(), lugar.size());
        p.Accion(QStringLiteral("MnuBancos"))->trigger();
        EXPECT_EQ(p.AreaTrabajo->activeSubWindow()->geometry(), QRect(20, 10, 400, 300));
        p.close();
    }
}

TEST_F(PrincipalTest, WithoutACompanyClosingWritesNothing)
{
    {
        TfrmPrincipal p;
        p.show();
        // The tool bar is toggled so that there is a changed preference that closing could have
        // stored.
        p.actBarraHerramientas->trigger();
        p.close();
    }
    const platform::Registry r(platform::Registry::Root::CurrentUser);
    // Existence is checked instead of reading a value, since a read with a default could not tell
    // a missing entry from a stored one.
    EXPECT_FALSE(r.valueExists(KeyInicial + QStringLiteral("\\Empresas"), QStringLiteral("Codigo")));
    EXPECT_FALSE(r.valueExists(KeyInicial + QStringLiteral("\\Ver"), QStringLiteral("MenuBar")));
}

TEST_F(PrincipalTest, ClosingStoresTheUsersLastCompanyAndStopsAtAChildThatRefuses)
{
    conecta(TModoSeguridad::msInterno);
    // Cleared first, so that the 1 found at the end can only come from this test. A value left
    // NULL would convert to 0 and fail the check.
    testsupport::exec(database.connection(), QStringLiteral("UPDATE SEGURIDADUSERCONFIG SET ULTIMAEMPRESA = NULL"));
    ASSERT_EQ(seguridad->Entra(QStringLiteral("trafico2"), tools::demoPassword(QStringLiteral("trafico2"))), TResultadoLogin::Aceptado);
    TfrmPrincipal p(seguridad.get(), perfil.get());
    p.show();
    // A child that will not close keeps the program running.
    class Terca : public QWidget {
    public:
        bool deja = false;
        // The flag decides whether the close is accepted. While it is false the widget stays open,
        // and with it the main window.
        void closeEvent(QCloseEvent* e) override { deja ? e->accept() : e->ignore(); }
    };
    auto* terca = new Terca;
    terca->setObjectName(QStringLiteral("frmTerca"));
    p.MuestraChild(terca);
    p.Accion(QStringLiteral("MnuClientes"))->trigger();
    // Clientes was opened last and is closed first; then frmTerca refuses and the whole close
    // stops. One child is already gone by then, so a refused close does not bring back the windows
    // closed before it.
    EXPECT_FALSE(p.close());
    EXPECT_EQ(hijos(p), QStringList{QStringLiteral("frmTerca")}) << "children close from the last one";
    terca->deja = true;
    EXPECT_TRUE(p.close());
    EXPECT_EQ(testsupport::scalar(database.connection(), QStringLiteral("SELECT ULTIMAEMPRESA FROM SEGURIDADUSERCONFIG WHERE USERID = 3 AND EMPRESA = 1")).toInt(), 1);
}

TEST_F(PrincipalTest, AgendaOpensByItselfOnlyWhenTheProfileAsks)
{
    conecta(TModoSeguridad::msInterno);
    for (const int ver : {0, 1}) {
        SCOPED_TRACE(ver);
        // The flag is written before the login and the company load, so that the profile read by
        // them already carries this pass's value.
        testsupport::exec(database.connection(), QStringLiteral("UPDATE SEGURIDADUSERCONFIG SET VERAGENDA = %1 WHERE USERID = 2").arg(ver));
        ASSERT_EQ(seguridad->Entra(QStringLiteral("trafico1"), tools::demoPassword(QStringLiteral("trafico1"))), TResultadoLogin::Aceptado);
        // The company loaded with the user's profile values.
        TEmpresaActual empresa(dm.Contexto());
        // The modules are handed over before BuscarDatosEmpresa, because the load takes the user's
        // profile values through them.
        empresa.EstableceModulos(&dm, seguridad.get(), perfil.get());
        empresa.EmpresaCodigo = 1;
        ASSERT_TRUE(empresa.BuscarDatosEmpresa()) << empresa.UltimoError().toStdString();
        TfrmPrincipal p(seguridad.get(), perfil.get());
        p.show();
        // With VERAGENDA 0 no child opens; with 1 the agenda is the only one. Nothing was
        // triggered, so the window opened it itself.
        EXPECT_EQ(hijos(p), ver ? QStringList{QStringLiteral("frmAgendaPrincipal")} : QStringList{});
        // Only the first time the window is shown.
        p.AreaTrabajo->closeAllSubWindows();
        // Hiding and showing the window sends a second show event. The agenda was closed just
        // before, so an empty list proves that it is not opened again.
        p.hide();
        p.show();
        EXPECT_TRUE(p.AreaTrabajo->subWindowList().isEmpty());
        p.close();
    }
}

TEST_F(PrincipalTest, KeypadDecimalKeyTypesTheLocalesSeparator)
{
    TfrmPrincipal p;
    auto* e = new QLineEdit;
    e->setObjectName(QStringLiteral("frmImporte"));
    p.MuestraChild(e);
    p.show();
    struct Caso { QLocale locale; QString esperado; };
    const Caso casos[] = {{QLocale(QLocale::Spanish, QLocale::Spain), QStringLiteral("12,5")},
                          {QLocale(QLocale::English, QLocale::UnitedStates), QStringLiteral("12.5")}};
    for (const Caso& c : casos) {
        // The locale changes while the window and the line edit already exist, so the separator
        // must be looked up when the key is pressed, not once at construction.
        QLocale::setDefault(c.locale);
        e->clear();
        e->setFocus();
        QTest::keyClicks(e, QStringLiteral("12"));
        // The key sent is a full stop with the keypad modifier. Between \"12\" and \"5\" it must
        // give \"12,5\" in Spanish and \"12.5\" in American English.
        QTest::keyClick(e, Qt::Key_Period, Qt::KeypadModifier);
        QTest::keyClicks(e, QStringLiteral("5"));
        EXPECT_EQ(e->text(), c.esperado) << c.locale.name().toStdString();
    }
    // The main keyboard's full stop is left alone.
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
    e->clear();
    QTest::keyClick(e, Qt::Key_Period);
    EXPECT_EQ(e->text(), QStringLiteral("."));
    p.close();
}

TEST_F(PrincipalTest, EveryItemHasItsOwnAccessKeyAndBoxesSpeakSpanish)
{
    TfrmPrincipal p;
    // Checks one menu level and calls itself for each submenu, which is why it is a named
    // std::function. Every level has its own set of keys, so the same letter may be used in two
    // different menus.
    std::function<void(const QList<QAction*>&, const QString&)> revisa = [&](const QList<QAction*>& acciones, const QString& donde) {
        QSet<QChar> teclas;
        QStringList sinTecla;
        for (QAction* a : acciones) {
            if (a->isSeparator()) continue;
            if (a->menu()) revisa(a->menu()->actions(), a->text());
            const int i = a->text().indexOf(QLatin1Char('&'));
            if (i < 0) {
                sinTecla << a->text();
                continue;
            }
            // The access key is the character after the ampersand, compared in lower case:
            // \"&Bancos\" and \"Ru&bros\" would clash on b.
            const QChar tecla = a->text().at(i + 1).toLower();
            EXPECT_FALSE(teclas.contains(tecla)) << donde.toStdString() << ": " << a->text().toStdString();
            teclas.insert(tecla);
        }
        // An item goes without a key only when every letter of its caption is another's.
        for (const QString& t : sinTecla)
            for (const QChar c : t)
                EXPECT_TRUE(!c.isLetterOrNumber() || teclas.contains(c.toLower())) << donde.toStdString() << ": " << t.toStdString();
    };
    revisa(p.menuBar()->actions(), QStringLiteral("barra"));
    // The entries of the menu bar itself must each have a key; the exception allowed above for
    // captions with no free letter does not apply to them.
    for (QAction* a : p.menuBar()->actions()) EXPECT_TRUE(a->text().contains(QLatin1Char('&'))) << a->text().toStdString();
    EXPECT_EQ(sinAcelerador(p.menuBar()->actions().last()->text()), QStringLiteral("Salir"));
    EXPECT_EQ(p.menuBar()->actions().last()->menu(), nullptr);

    // Qt's own texts are Spanish: the system menu of a child and the About box's button.
    p.show();
    p.Accion(QStringLiteral("MnuBancos"))->trigger();
    QStringList sistema;
    for (QAction* a : p.AreaTrabajo->activeSubWindow()->systemMenu()->actions()) sistema << sinAcelerador(a->text());
    EXPECT_TRUE(sistema.contains(QStringLiteral("Cerrar"))) << sistema.join('|').toStdString();
    QStringList botones;
    // The timer has to be set before AcercaDe, which is expected to wait in its box. It fires
    // inside that wait, notes the button captions and accepts the box so that the call returns.
    QTimer::singleShot(50, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                for (QAbstractButton* b : box->buttons()) botones << b->text();
                box->accept();
            }
    });
    p.AcercaDe();
    EXPECT_EQ(botones, QStringList{QStringLiteral("Aceptar")});
    p.close();
}

TEST_F(PrincipalTest, TaskBarFollowsTheChildrenAndReordersByCtrlDrag)
{
    TfrmPrincipal p;
    p.show();
    // The drag below uses the real positions of the buttons, so the window must be exposed and
    // laid out first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&p));
    for (const char* n : {"MnuBancos", "MnuNavieras", "MnuRutas"}) p.Accion(QString::fromLatin1(n))->trigger();
    widgets::TdsTaskBar* bar = p.BarraTareas;
    // Reads the order from the buttons themselves, through each one's window, so it shows the
    // result of a drag and not the order in which the children were created.
    const auto textos = [&] {
        QStringList out;
        for (int i = 0; i < bar->ButtonCount(); ++i) out << bar->Buttons(i)->Window()->widget()->objectName();
        return out;
    };
    ASSERT_EQ(textos(), (QStringList{QStringLiteral("frmBancosPrincipal"), QStringLiteral("frmNavierasPrincipal"), QStringLiteral("frmRutaPrincipal")}));
    EXPECT_TRUE(bar->Buttons(2)->isChecked());
    EXPECT_EQ(bar->Buttons(0)->width(), widgets::TdsTaskBar::kButtonWidth);
    // The last button dragged onto the first with Ctrl held.
    widgets::TTaskBarButton* ultimo = bar->Buttons(2);
    QTest::mousePress(ultimo, Qt::LeftButton, Qt::ControlModifier, QPoint(8, 8));
    // The centre of the first button is in the bar's coordinates, while the mouse events go to the
    // dragged button and need positions relative to it.
    const QPoint destino = ultimo->mapFrom(bar, bar->Buttons(0)->geometry().center());
    // Built by hand because QTest::mouseMove takes no modifiers. A move has no button of its own,
    // so that argument is NoButton, while the held buttons say that the left one is still down.
    QMouseEvent mueve(QEvent::MouseMove, destino, ultimo->mapToGlobal(destino), Qt::NoButton, Qt::LeftButton, Qt::ControlModifier);
    QApplication::sendEvent(ultimo, &mueve);
    QTest::mouseRelease(ultimo, Qt::LeftButton, Qt::ControlModifier, destino);
    // The dragged button takes the first place and the others shift right by one, so
    // frmBancosPrincipal is now at index 1, where the next click expects it.
    EXPECT_EQ(textos(), (QStringList{QStringLiteral("frmRutaPrincipal"), QStringLiteral("frmBancosPrincipal"), QStringLiteral("frmNavierasPrincipal")}));
    // A click on a button brings its window forward; closing it takes its button away.
    QTest::mouseClick(bar->Buttons(1), Qt::LeftButton);
    EXPECT_EQ(p.AreaTrabajo->activeSubWindow()->widget()->objectName(), QStringLiteral("frmBancosPrincipal"));
    p.AreaTrabajo->closeActiveSubWindow();
    // Delivers the pending deleteLater calls at once. They normally wait for control to return to
    // the event loop, and the button of the closed window must be gone before the order is read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(textos(), (QStringList{QStringLiteral("frmRutaPrincipal"), QStringLiteral("frmNavierasPrincipal")}));
    p.close();
}

TEST_F(PrincipalTest, ScreenshotOfTheDemoCompany)
{
    conecta();
    {
        platform::Registry r(platform::Registry::Root::CurrentUser);
        r.writeBool(KeyInicial + QStringLiteral("\\Ver"), QStringLiteral("MenuBar"), true);
    }
    TfrmPrincipal p;
    p.resize(1280, 800);
    p.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&p));
    p.Accion(QStringLiteral("MnuCuotas"))->trigger();
    p.Accion(QStringLiteral("MnuRegistroAccesos"))->trigger();
    p.AreaTrabajo->activeSubWindow()->setGeometry(30, 20, 760, 420);
    p.Accion(QStringLiteral("MnuClientes"))->trigger();
    p.AreaTrabajo->activeSubWindow()->setGeometry(420, 260, 460, 220);
    // Gives the windows time to lay out and paint before the picture is taken.
    QTest::qWait(200);
    ASSERT_EQ(p.BarraTareas->ButtonCount(), 3);
    const QImage shot = p.grab().toImage();
    // The picture goes to the source tree only if the variable is set, even to an empty value; an
    // ordinary run writes to the temporary folder and leaves the documentation unchanged.
    const QString out = qEnvironmentVariableIsSet("VELMORA_UPDATE_SCREENSHOTS")
                            ? QStringLiteral(VELMORA_SOURCE_DIR "/docs/screenshots/velmora-principal.png")
                            : QDir::temp().filePath(QStringLiteral("velmora-principal.png"));
    // QImage::save does not create missing folders, so the path is made first.
    QDir().mkpath(QFileInfo(out).absolutePath());
    EXPECT_TRUE(shot.save(out));
    p.close();
}
