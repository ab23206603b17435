/*
 * Exercises the company chooser against a test database holding two companies, first as a dialog
 * on its own and then opened from the main window's menu. The fixture connects a TDMPrincipal to
 * that database and builds a TEmpresaActual on its session context, so a choice made in the dialog
 * is read back through dm.Contexto(). Message boxes go to ScriptedDialogs, whose record is
 * compared with the expected texts. Tests that need a loaded company set EmpresaCodigo and then
 * call BuscarDatosEmpresa; setting the code alone loads nothing.
 */
#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "core/DModPrincipal.h"
#include "core/EmpresaActual.h"
#include "core/Mensajes.h"
#include "core/Seguridad.h"
#include "core/tests/ConfiguracionPrueba.h"
#include "core/tests/ScriptedDialogs.h"
#include "core/ui/PerfilUsuario.h"
#include "core/ui/Principal.h"
#include "core/ui/SeleccionEmpresa.h"
#include "testsupport/TestDatabase.h"

using testsupport::TestDatabase;

namespace {

class SeleccionEmpresaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The variable is redirected before anything connects or opens a window, so settings go to
        // a temporary folder. An unset variable is saved as an empty array and put back as an
        // empty value, which the XDG rules treat like an unset one.
        configAnterior = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        db::Connection& c = database.connection();
        testsupport::exec(c, QStringLiteral("INSERT INTO EMPRESAS (CODIGO, ABREVIATURA, CIF, RAZONSOCIAL, EMAILSMTPSERVIDOR) "
                                            "VALUES (1, 'Uno', 'B11111111', 'Transportes Uno, S.L.', 'smtp.uno.es')"));
        testsupport::exec(c, QStringLiteral("INSERT INTO EMPRESAS (CODIGO, ABREVIATURA, CIF, RAZONSOCIAL, EMAILSMTPSERVIDOR) "
                                            "VALUES (2, 'Dos', 'B22222222', 'Transportes Dos, S.L.', 'smtp.dos.es')"));
        TConfiguracionBD cfg = ConfiguracionPrueba(database.params());
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs with a null
        // empresa. The recorded dialog texts give the reason for the failed connection.
        ASSERT_TRUE(dm.Conecta(cfg)) << dialogs.texts().join('|').toStdString();
        empresa = std::make_unique<TEmpresaActual>(dm.Contexto());
        // The null arguments are the security and profile modules. The profile test calls this
        // again with a real profile.
        empresa->EstableceModulos(&dm, nullptr, nullptr);
    }
    void TearDown() override { qputenv("XDG_CONFIG_HOME", configAnterior); }

    // Finds the row whose column 0 reads as the given code, or -1 when the company is not listed,
    // so that tests can select by code and not by position.
    int fila(const TfrmSeleccionEmpresa& w, int codigo)
    {
        for (int r = 0; r < w.Rejilla->rowCount(); ++r)
            if (w.Rejilla->item(r, 0)->text().toInt() == codigo) return r;
        return -1;
    }

    QByteArray configAnterior;
    QTemporaryDir config;
    // Members are destroyed in reverse order: empresa goes before the dm whose context it was
    // built on, and dm goes before the database.
    TestDatabase database{TestDatabase::Transportes};
    ScriptedDialogs dialogs;
    TDMPrincipal dm;
    std::unique_ptr<TEmpresaActual> empresa;
};

TEST_F(SeleccionEmpresaTest, TheChooserListsTheCompaniesAndLoadsTheChosenOne)
{
    // The code alone is enough for the chooser to start on that company's row:
    // CodigoSeleccionado() gives 2 below, although no company has been loaded.
    empresa->EmpresaCodigo = 2;
    TfrmSeleccionEmpresa w(*empresa);
    w.show();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Selección de empresa"));
    EXPECT_EQ(w.btnSeleccionar->text(), QStringLiteral("&Seleccionar"));
    EXPECT_TRUE(w.btnSeleccionar->isDefault());
    EXPECT_EQ(w.btnCancelar->text(), QStringLiteral("&Cancelar"));
    ASSERT_EQ(w.Rejilla->rowCount(), 2);
    EXPECT_EQ(w.Rejilla->item(0, 1)->text(), QStringLiteral("Uno"));
    EXPECT_EQ(w.Rejilla->item(1, 2)->text(), QStringLiteral("B22222222"));
    EXPECT_EQ(w.Rejilla->item(1, 3)->text(), QStringLiteral("Transportes Dos, S.L."));
    EXPECT_EQ(w.CodigoSeleccionado(), 2) << "the company to load is the focused row";

    // The selection moves away from the initial company 2, so ending on company 1 proves that the
    // click on the button took the newly focused row.
    w.Rejilla->selectRow(fila(w, 1));
    QTest::mouseClick(w.btnSeleccionar, Qt::LeftButton);
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_FALSE(w.Error());
    EXPECT_EQ(dm.Contexto().EmpresaCodigo(), 1);
    // The mail server comes from the company's own record, so this shows that the data was loaded
    // and not just the code changed.
    EXPECT_EQ(dm.Contexto().Empresa().EmailConfigGeneral.EmailSMTPServidor, QStringLiteral("smtp.uno.es"));
    EXPECT_TRUE(dm.Consulta(TConsulta::Empresa).isOpen()) << "the company lookup follows the new company";
}

TEST_F(SeleccionEmpresaTest, ClosingWithoutACompanyIsAnErrorOnlyWhenNoneIsLoaded)
{
    {
        // SetUp loads no company, so cancelling here leaves the program with none. The inner scope
        // destroys this window before the second one is built.
        TfrmSeleccionEmpresa w(*empresa);
        w.show();
        QTest::mouseClick(w.btnCancelar, Qt::LeftButton);
        EXPECT_TRUE(w.Error()) << "at start-up the program ends";
    }
    empresa->EmpresaCodigo = 2;
    ASSERT_TRUE(empresa->BuscarDatosEmpresa());
    TfrmSeleccionEmpresa w(*empresa);
    w.show();
    QTest::mouseClick(w.btnCancelar, Qt::LeftButton);
    EXPECT_FALSE(w.Error()) << "from the menu the old company stays";
    EXPECT_EQ(dm.Contexto().EmpresaCodigo(), 2);
}

TEST_F(SeleccionEmpresaTest, AnUnreadableListLeavesOnlyCancel)
{
    empresa->EmpresaCodigo = 1;
    ASSERT_TRUE(empresa->BuscarDatosEmpresa());
    // Shows any notice left by the load and empties the record, so that the pending message
    // checked at the end belongs to the failed listing.
    MuestraMensajePendiente();
    dialogs.shown.clear();
    // Without a connection the list cannot be read. The chooser reads it in its constructor, so
    // Error() is already true without showing the window.
    dm.Desconecta();
    TfrmSeleccionEmpresa w(*empresa);
    EXPECT_TRUE(w.Error());
    // The failed listing also resets the code, from 1 to -1.
    EXPECT_EQ(empresa->EmpresaCodigo, -1);
    EXPECT_FALSE(w.btnSeleccionar->isEnabled());
    EXPECT_TRUE(w.btnCancelar->isEnabled());
    EXPECT_FALSE(w.actNueva->isEnabled());
    EXPECT_FALSE(w.actModificar->isEnabled());
    EXPECT_TRUE(MensajePendienteActual().texto.startsWith(TEmpresaActual::kErrorEmpresas));
}

TEST_F(SeleccionEmpresaTest, ACompanyThatCannotBeLoadedEndsWithTheMessage)
{
    TfrmSeleccionEmpresa w(*empresa);
    w.show();
    // The grid was filled when the window was built, so it still offers company 2 after the row is
    // deleted through the other connection. The failure therefore appears on loading, not on
    // listing.
    testsupport::exec(database.connection(), QStringLiteral("DELETE FROM EMPRESAS WHERE CODIGO = 2"));
    w.Rejilla->selectRow(fila(w, 2));
    w.Seleccionar();
    EXPECT_TRUE(w.Error());
    EXPECT_EQ(dialogs.texts(), QStringList{TEmpresaActual::kErrorEmpresa});
}

TEST_F(SeleccionEmpresaTest, TheMenuChooserIsModalAndRefusedWhileAWindowIsOpen)
{
    // The main window's caption includes the company name, so a company has to be loaded before
    // the window is created.
    empresa->EmpresaCodigo = 1;
    ASSERT_TRUE(empresa->BuscarDatosEmpresa());
    MuestraMensajePendiente();
    dialogs.shown.clear();
    TfrmPrincipal p;
    p.show();
    EXPECT_EQ(p.windowTitle(), QStringLiteral("Velmora - Transportes Uno, S.L."));
    EXPECT_EQ(p.actSeleccionarEmpresa->text(), QStringLiteral("&Seleccionar"));
    EXPECT_EQ(p.menuBar()->actions().value(0)->text(), QStringLiteral("&Empresa"));

    // A child window open: refused with a deferred warning.
    auto* hijo = new QWidget;
    hijo->setObjectName(QStringLiteral("frmPrueba"));
    p.MuestraChild(hijo);
    p.actSeleccionarEmpresa->trigger();
    // The warning is deferred until the action's handler has returned, so events must run before
    // it appears in the record.
    QCoreApplication::processEvents();
    EXPECT_EQ(p.findChild<TfrmSeleccionEmpresa*>(), nullptr);
    EXPECT_EQ(dialogs.texts(), QStringList{TEmpresaActual::kCerrarVentanas});
    // An open child makes the menu action refuse, so the children are closed and events processed
    // before trying again.
    for (QMdiSubWindow* s : p.AreaTrabajo->subWindowList()) s->close();
    QCoreApplication::processEvents();

    // No child: the chooser opens modally; choosing company 2 changes the caption.
    bool visto = false;
    // The timer is set before the trigger because trigger() does not return until the modal
    // chooser closes; the callback runs inside the chooser's own event loop. A failed ASSERT
    // leaves just the lambda, so visto tells the test whether the dialog was found.
    QTimer::singleShot(0, [&] {
        auto* w = qobject_cast<TfrmSeleccionEmpresa*>(QApplication::activeModalWidget());
        ASSERT_NE(w, nullptr);
        visto = true;
        w->Rejilla->selectRow(fila(*w, 2));
        w->Seleccionar();
    });
    p.actSeleccionarEmpresa->trigger();
    EXPECT_TRUE(visto);
    EXPECT_EQ(dm.Contexto().EmpresaCodigo(), 2);
    EXPECT_EQ(p.windowTitle(), QStringLiteral("Velmora - Transportes Dos, S.L."));
    p.close();
}

// The profile window, closed either way, reloads the e-mail accounts of the company.
TEST_F(SeleccionEmpresaTest, ClosingTheProfileWindowReloadsTheEmailAccounts)
{
    testsupport::exec(database.connection(), QStringLiteral("INSERT INTO SEGURIDADUSERS (USERID, LOGINNAME, FULLNAME, ENABLED) VALUES (3, 'eva', 'Eva', 1)"));
    TContextoSesion& s = dm.Contexto();
    s.ModoSeguridad = TModoSeguridad::msInterno;
    s.Usuario = 3;
    TdmSeguridadUserConfig perfil(s);
    // The modules are set again before the company is loaded, this time with the profile, so that
    // the later reload can take its e-mail settings into account.
    empresa->EstableceModulos(&dm, nullptr, &perfil);
    empresa->EmpresaCodigo = 1;
    ASSERT_TRUE(empresa->BuscarDatosEmpresa());
    ASSERT_TRUE(perfil.Abre());
    EXPECT_EQ(s.Empresa().EmailConfigGeneral.EmailSMTPServidor, QStringLiteral("smtp.uno.es"));

    TfrmSeguridadUserConfig w(perfil);
    w.show();
    // With this field at 0 the profile's own mail server replaces the company's: smtp.uno.es
    // before, smtp.eva.es once the window is accepted.
    perfil.EstableceValor(QStringLiteral("EMAILUSEEMPRESACONFIG"), 0);
    perfil.EstableceValor(QStringLiteral("EMAILSMTPSERVIDOR"), QStringLiteral("smtp.eva.es"));
    w.accept();
    EXPECT_EQ(s.Empresa().EmailConfigGeneral.EmailSMTPServidor, QStringLiteral("smtp.eva.es"));
}

} // namespace

// Choosing a company from the menu opens the agenda when that company's profile asks for it,
// and only then.
TEST_F(SeleccionEmpresaTest, ChoosingACompanyOpensTheAgendaWhenItsProfileAsks)
{
    // Gives company 1 the value 0 and company 2 the value 1, so just the second asks for the
    // agenda.
    testsupport::exec(database.connection(), QStringLiteral("UPDATE EMPRESAS SET VERAGENDA = CODIGO - 1"));
    empresa->EmpresaCodigo = 1;
    ASSERT_TRUE(empresa->BuscarDatosEmpresa());
    TfrmPrincipal p;
    p.show();
    const auto hijos = [&p] {
        QStringList out;
        for (QMdiSubWindow* s : p.AreaTrabajo->subWindowList())
            if (s->widget()) out << s->widget()->objectName();
        return out;
    };
    ASSERT_TRUE(hijos().isEmpty()) << "company 1 does not ask for the agenda";
    // Company 1 is chosen first, although already loaded, and must open nothing; company 2 must
    // then open the agenda.
    for (const int codigo : {1, 2}) {
        SCOPED_TRACE(codigo);
        // Children left by the previous pass would make the menu refuse the chooser, and they
        // would also appear in hijos().
        for (QMdiSubWindow* s : p.AreaTrabajo->subWindowList()) s->close();
        QCoreApplication::processEvents();
        QTimer::singleShot(0, [&] {
            auto* w = qobject_cast<TfrmSeleccionEmpresa*>(QApplication::activeModalWidget());
            ASSERT_NE(w, nullptr);
            w->Rejilla->selectRow(fila(*w, codigo));
            w->Seleccionar();
        });
        p.actSeleccionarEmpresa->trigger();
        ASSERT_EQ(dm.Contexto().EmpresaCodigo(), codigo);
        EXPECT_EQ(hijos(), codigo == 2 ? QStringList{QStringLiteral("frmAgendaPrincipal")} : QStringList{});
    }
    p.close();
}
