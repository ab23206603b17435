/*
 * Tests logins, stored passwords, permissions and user profiles against a test database, with the
 * message boxes answered by ScriptedDialogs. Most tests fill the tables in SetUp, call abre() to
 * connect, open a company and install the security module, and then log in with Entra() or
 * AutenticaArranque(). They check three places that have to agree: the module, the session context
 * in dm, and the rows read back with SQL. Two tests need no database: one for the password
 * functions and one for the policy that hides or disables controls.
 */
#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

#include "base/Excepciones.h"
#include "core/DModPrincipal.h"
#include "core/Mensajes.h"
#include "core/ModulosDatos.h"
#include "core/Seguridad.h"
#include "core/SeguridadAdmin.h"
#include "core/tests/ConfiguracionPrueba.h"
#include "core/tests/ScriptedDialogs.h"
#include "core/ui/Login.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "testsupport/TestDatabase.h"
#include "base/Reloj.h"

using testsupport::TestDatabase;

namespace {



// Fixture shared by the database tests. Its helpers write and read the tables directly with SQL,
// so a check does not depend on the module it is checking.
class SeguridadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db::Connection& c = database.connection();
        // Company 1 is the one others inherit from. Company 2 starts with no security rows, and
        // company 3 gets a permission of its own in one test.
        for (int e : {1, 2, 3})
            testsupport::exec(c, QStringLiteral("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (%1, 'Empresa %1')").arg(e));
        usuario(1, QStringLiteral("ana"), CifraClave(QStringLiteral("secreta")));
        usuario(2, QStringLiteral("luis"), QStringLiteral("antigua"));  // clear password of older data
        usuario(3, QStringLiteral("baja"), CifraClave(QStringLiteral("secreta")), 0);
        usuario(4, QStringLiteral("pepe"), CifraClave(QStringLiteral("pepe1")));
        // ana reaches FacturaEliminar only through the group Oficina and holds AgendaAdmin
        // directly, both in company 1. pepe has neither, so he serves as the user without
        // permissions.
        testsupport::exec(c, QStringLiteral("INSERT INTO SEGURIDADGROUPS (GROUPID, GROUPNAME) VALUES (1, 'Oficina')"));
        testsupport::exec(c, QStringLiteral("INSERT INTO SEGURIDADGROUPACCESS (GROUPACCESSID, GROUPNAME, PERMISSION) VALUES (1, 'Oficina', 'FacturaEliminar')"));
        testsupport::exec(c, QStringLiteral("INSERT INTO SEGURIDADGROUPMEMBERS (USERNAME, EMPRESA, GROUPNAME) VALUES ('ana', 1, 'Oficina')"));
        testsupport::exec(c, QStringLiteral("INSERT INTO SEGURIDADUSERACCESS (EMPRESA, USERNAME, PERMISSION) VALUES (1, 'ana', 'AgendaAdmin')"));
    }

    // The password goes in exactly as given, so the caller chooses between a hash, clear text and
    // an empty QVariant for a user without one.
    void usuario(int id, const QString& login, const QVariant& pass, int enabled = 1)
    {
        testsupport::exec(database.connection(),
                QStringLiteral("INSERT INTO SEGURIDADUSERS (USERID, LOGINNAME, FULLNAME, PASS, ENABLED) VALUES (:ID, :L, :F, :P, :E)"),
                {{"ID", id}, {"L", login}, {"F", QStringLiteral("Nombre de ") + login}, {"P", pass}, {"E", enabled}});
    }

    // Connects, opens company 1 and makes the security module the session's, in the given mode.
    TdmSeguridad& abre(TModoSeguridad modo, int empresa = 1)
    {
        // The mode is set before the company opens and before the module is built from the
        // context. Each call replaces the module in seguridad, so a reference returned by an
        // earlier call is dangling afterwards.
        TConfiguracionBD cfg = ConfiguracionPrueba(database.params());
        EXPECT_TRUE(dm.Conecta(cfg)) << dialogs.texts().join('|').toStdString();
        dm.Contexto().ModoSeguridad = modo;
        dm.AbreEmpresa(empresa);
        seguridad = std::make_unique<TdmSeguridad>(dm.Contexto());
        EXPECT_TRUE(seguridad->Abre());
        seguridad->Instala();
        return *seguridad;
    }

    QString pass(const QString& login)
    {
        // Reads the column itself, so tests can tell a hash from clear text; a null comes back as
        // an empty string.
        return testsupport::scalar(database.connection(), QStringLiteral("SELECT PASS FROM SEGURIDADUSERS WHERE LOGINNAME = :L"), {{"L", login}}).toString();
    }

    int filas(const QString& tabla, int empresa)
    {
        // SQL cannot bind a table name as a parameter, so it is put into the text and has to be a
        // literal from the test; the company is bound.
        return testsupport::scalar(database.connection(), QStringLiteral("SELECT COUNT(*) FROM %1 WHERE EMPRESA = :E").arg(tabla), {{"E", empresa}}).toInt();
    }

    // Members are destroyed in reverse order: the module goes before the dm whose context it was
    // built from, and the dialogs and the database outlast both.
    TestDatabase database{TestDatabase::Transportes};
    ScriptedDialogs dialogs;
    TDMPrincipal dm;
    std::unique_ptr<TdmSeguridad> seguridad;
};

// Runs `pasos` on the login dialog once it is up (modal, inside exec()).
void enDialogo(std::function<void(TfrmLogin&)> pasos)
{
    // Nothing runs until an event loop turns, so this is called before the code that opens the
    // dialog. The lambda copies pasos because enDialogo has returned by then; whatever pasos
    // itself captures by reference must still be alive.
    QTimer::singleShot(0, [pasos] {
        auto* d = qobject_cast<TfrmLogin*>(QApplication::activeModalWidget());
        // ASSERT_NE only leaves this lambda, so without a login dialog the steps are skipped and
        // the test goes on with a recorded failure.
        ASSERT_NE(d, nullptr);
        pasos(*d);
    });
}

// Makes one login attempt as a user would. Both fields are cleared first because the dialog stays
// open after a refusal and keyClicks adds to the text already there. The click is delivered before
// mouseClick returns, so the caller can check the result at once.
void teclea(TfrmLogin& d, const QString& nombre, const QString& clave)
{
    d.edtUsuario->clear();
    QTest::keyClicks(d.edtUsuario, nombre);
    d.edtClave->clear();
    QTest::keyClicks(d.edtClave, clave);
    QTest::mouseClick(d.btnAceptar, Qt::LeftButton);
}

} // namespace

TEST(ClavesCifradas, AHashNeverHoldsThePasswordAndOnlyThatPasswordMatchesIt)
{
    // The samples cover plain letters, accents with spaces and a euro sign, punctuation, and a
    // long password of 49 characters for the size check below.
    for (const QString& clave : {QStringLiteral("secreta"), QStringLiteral("ñandú 12 €"), QStringLiteral("Velmora-2026!"),
                                 QString(49, QLatin1Char('z'))}) {
        SCOPED_TRACE(clave.toStdString());
        const QString h = CifraClave(clave);
        EXPECT_TRUE(ClaveCifrada(h));
        EXPECT_NE(h, clave);
        EXPECT_FALSE(h.contains(clave));
        EXPECT_LE(h.size(), 250);  // SEGURIDADUSERS.PASS
        // Two hashes of one password differ, so a stored value cannot be checked by hashing again
        // and comparing texts; ClaveCorrecta has to do it.
        EXPECT_NE(CifraClave(clave), h) << "each hash has its own salt";
        EXPECT_TRUE(ClaveCorrecta(clave, h));
        // One extra character at the end must be enough to refuse, which a comparison of only the
        // first characters would miss.
        EXPECT_FALSE(ClaveCorrecta(clave + QLatin1Char('1'), h));
        EXPECT_FALSE(ClaveCorrecta(QString(), h));
    }
    struct Caso { QString clave, guardada; bool ok; };
    // A stored value that is not a hash is compared as text, with case: "Antigua" does not match
    // "antigua". An empty one matches only an empty password. The last row starts like a hash but
    // has no usable parts, and must give false rather than an error.
    const Caso casos[] = {
        {QStringLiteral("antigua"), QStringLiteral("antigua"), true},   // clear password of older data
        {QStringLiteral("Antigua"), QStringLiteral("antigua"), false},
        {QString(), QString(), true},                                   // no password
        {QStringLiteral("algo"), QString(), false},
        {QStringLiteral("algo"), QStringLiteral("pbkdf2-sha256$roto"), false},
    };
    for (const Caso& c : casos) EXPECT_EQ(ClaveCorrecta(c.clave, c.guardada), c.ok) << c.clave.toStdString() << " / " << c.guardada.toStdString();
}

TEST_F(SeguridadTest, InternalLoginAcceptsOnlyTheRightPasswordOfAnEnabledUser)
{
    TdmSeguridad& s = abre(TModoSeguridad::msInterno);
    struct Caso { const char* nombre; const char* clave; TResultadoLogin esperado; };
    // The accepted login comes last: the loop expects no user after each refusal, and the checks
    // after it read the session this login leaves. The row with the right password of "baja" is
    // the only one that may reveal that the account is disabled.
    const Caso casos[] = {
        {"ana", "mala", TResultadoLogin::Incorrecto},
        {"nadie", "secreta", TResultadoLogin::Incorrecto},
        {"", "", TResultadoLogin::Incorrecto},
        {"baja", "mala", TResultadoLogin::Incorrecto},      // a wrong password says nothing about the account
        {"baja", "secreta", TResultadoLogin::Deshabilitado},
        {"ana", "secreta", TResultadoLogin::Aceptado},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.nombre) + "/" + c.clave);
        EXPECT_EQ(s.Entra(QString::fromUtf8(c.nombre), QString::fromUtf8(c.clave)), c.esperado);
        if (c.esperado != TResultadoLogin::Aceptado) {
            EXPECT_EQ(s.Usuario(), -1);
        }
    }
    EXPECT_EQ(s.Usuario(), 1);
    EXPECT_EQ(s.LoginName(), QStringLiteral("ana"));
    // The module copies the accepted user into the session context, which is where the rest of the
    // program reads it.
    EXPECT_EQ(dm.Contexto().Usuario, 1);
    EXPECT_EQ(dm.Contexto().UsuarioNombre, QStringLiteral("ana"));
    db::Connection& c = database.connection();
    // ana tried twice and got in once, so a count of 1 shows that the refused attempt was not
    // counted. User 3 gave the right password but is disabled, and stays at 0.
    EXPECT_EQ(testsupport::scalar(c, QStringLiteral("SELECT ACCESSCOUNT FROM SEGURIDADUSERS WHERE USERID = 1")).toInt(), 1);
    EXPECT_EQ(testsupport::scalar(c, QStringLiteral("SELECT LASTACCESS FROM SEGURIDADUSERS WHERE USERID = 1")).toDate(), reloj::hoy());
    EXPECT_EQ(testsupport::scalar(c, QStringLiteral("SELECT ACCESSCOUNT FROM SEGURIDADUSERS WHERE USERID = 3")).toInt(), 0);
}

TEST_F(SeguridadTest, LoginDialogGivesOneMessageForAnUnknownUserAndAWrongPassword)
{
    TdmSeguridad& s = abre(TModoSeguridad::msInterno);
    // This is the real login window; other tests put a lambda in its place to log in directly or
    // to fail if a dialog is asked for.
    s.EstableceDialogoLogin(&MuestraLogin);
    QStringList etiquetas;
    QString titulo;
    // These steps run inside the AutenticaArranque call below. Title and labels are copied out so
    // that they can be checked after the dialog has closed.
    enDialogo([&](TfrmLogin& d) {
        titulo = d.windowTitle();
        for (QLabel* l : d.findChildren<QLabel*>()) etiquetas << l->text();
        EXPECT_EQ(d.btnAceptar->text(), QStringLiteral("Aceptar"));
        EXPECT_EQ(d.btnCancelar->text(), QStringLiteral("Cancelar"));
        EXPECT_EQ(d.edtClave->echoMode(), QLineEdit::Password);
        teclea(d, QStringLiteral("nadie"), QStringLiteral("secreta"));
        EXPECT_TRUE(d.isVisible()) << "the dialog stays for another try";
        EXPECT_TRUE(d.edtClave->text().isEmpty());
        // This second refusal must read exactly like the one for the unknown user, so the message
        // does not tell which names exist. The third attempt is accepted and closes the dialog.
        teclea(d, QStringLiteral("ana"), QStringLiteral("mala"));
        teclea(d, QStringLiteral("ana"), QStringLiteral("secreta"));
    });
    EXPECT_TRUE(AutenticaArranque(s, nullptr));
    EXPECT_EQ(titulo, QStringLiteral("Acceso"));
    EXPECT_TRUE(etiquetas.contains(QStringLiteral("Usuario:")));
    EXPECT_TRUE(etiquetas.contains(QStringLiteral("Contraseña:")));
    // Exactly two boxes for three attempts: the accepted login shows none.
    EXPECT_EQ(dialogs.texts(), QStringList({TdmSeguridad::kLoginIncorrecto, TdmSeguridad::kLoginIncorrecto}));
    EXPECT_EQ(dm.Contexto().Usuario, 1);

    // The disabled user is told so; cancelling ends the start-up with no other message.
    dialogs.shown.clear();
    // The refusal leaves the dialog open, so the cancel click is what ends exec() and lets
    // AutenticaArranque return false.
    enDialogo([&](TfrmLogin& d) {
        teclea(d, QStringLiteral("baja"), QStringLiteral("secreta"));
        QTest::mouseClick(d.btnCancelar, Qt::LeftButton);
    });
    EXPECT_FALSE(AutenticaArranque(s, nullptr));
    EXPECT_EQ(dialogs.texts(), QStringList({TdmSeguridad::kUsuarioDeshabilitado}));
}

TEST_F(SeguridadTest, AClearPasswordOfOlderDataIsStoredHashedOnItsFirstLogin)
{
    TdmSeguridad& s = abre(TModoSeguridad::msInterno);
    EXPECT_EQ(s.Entra(QStringLiteral("luis"), QStringLiteral("mala")), TResultadoLogin::Incorrecto);
    EXPECT_EQ(pass(QStringLiteral("luis")), QStringLiteral("antigua")) << "a failed login changes nothing";
    // The right clear password is accepted and replaced by its hash in the same login, since this
    // is the only moment the module knows the password is correct.
    EXPECT_EQ(s.Entra(QStringLiteral("luis"), QStringLiteral("antigua")), TResultadoLogin::Aceptado);
    const QString guardada = pass(QStringLiteral("luis"));
    EXPECT_TRUE(ClaveCifrada(guardada));
    EXPECT_FALSE(guardada.contains(QStringLiteral("antigua")));
    // The same password now has to pass through the hash, which shows that the stored value really
    // belongs to it.
    EXPECT_EQ(s.Entra(QStringLiteral("luis"), QStringLiteral("antigua")), TResultadoLogin::Aceptado);
    // CifraClave gives a different text each time, so an unchanged value proves that the second
    // login did not write the password again.
    EXPECT_EQ(pass(QStringLiteral("luis")), guardada) << "a hash is not stored again";
    EXPECT_EQ(s.Entra(QStringLiteral("luis"), QStringLiteral("Antigua")), TResultadoLogin::Incorrecto);
}

TEST_F(SeguridadTest, SystemUsersLogInByTheSessionLoginNameWithoutADialog)
{
    // The name depends on the account that runs the tests, so the row is created with whatever
    // UsuarioWindows() returns.
    const QString yo = UsuarioWindows();
    struct Caso { const char* nombre; bool existe; QVariant pass; int enabled; bool ok; };
    // Only an enabled row without a password lets the system user in. The other three cases end
    // with the same kSinAcceso message, whatever the reason.
    const Caso casos[] = {
        {"sin contraseña", true, QVariant(), 1, true},
        {"no registrado", false, QVariant(), 1, false},
        {"deshabilitado", true, QVariant(), 0, false},
        {"con contraseña", true, CifraClave(QStringLiteral("x")), 1, false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // Each case starts without user 9, so the row of the case before cannot decide this one.
        testsupport::exec(database.connection(), QStringLiteral("DELETE FROM SEGURIDADUSERS WHERE USERID = 9"));
        if (c.existe) usuario(9, yo, c.pass, c.enabled);
        // The module is opened once, in the first case. Later cases change the row behind it, so
        // AutenticaArranque has to read the user again each time.
        if (!seguridad) abre(TModoSeguridad::msWindows);
        // Drops the user the previous case logged in; otherwise user 9 would still be in the
        // session when a refusal expects -1.
        seguridad->RestableceUsuario(-1, QString());
        seguridad->EstableceDialogoLogin([](TdmSeguridad&, QObject*) {
            ADD_FAILURE() << "no dialog for system users";
            return false;
        });
        dialogs.shown.clear();
        EXPECT_EQ(AutenticaArranque(*seguridad, nullptr), c.ok);
        if (c.ok) {
            EXPECT_TRUE(dialogs.texts().isEmpty());
            EXPECT_EQ(dm.Contexto().Usuario, 9);
            EXPECT_EQ(seguridad->LoginName(), yo);
        } else {
            EXPECT_EQ(dialogs.texts(), QStringList{TdmSeguridad::kSinAcceso});
            EXPECT_EQ(seguridad->Usuario(), -1);
        }
    }
}

TEST_F(SeguridadTest, OpenModeHasNoLoginAndGrantsEveryPermission)
{
    TdmSeguridad& s = abre(TModoSeguridad::msAbierto);
    s.EstableceDialogoLogin([](TdmSeguridad&, QObject*) {
        ADD_FAILURE() << "no dialog in the open mode";
        return false;
    });
    EXPECT_TRUE(AutenticaArranque(s, nullptr));
    EXPECT_TRUE(dialogs.texts().isEmpty());
    EXPECT_EQ(dm.Contexto().Usuario, -1);
    // No user is logged in and still everything is granted. "cualquiera" appears in none of the
    // fixture's rows, so the name cannot have been looked up and found.
    EXPECT_TRUE(dm.Contexto().Puede(QStringLiteral("CalidadAdmin")));
    EXPECT_TRUE(s.HasPermission(QStringLiteral("cualquiera")));
    // Company 2 has no memberships and company 1 has one, the very situation in which msInterno
    // copies them, so a count of 0 comes from the mode.
    dm.AbreEmpresa(2);
    EXPECT_EQ(filas(QStringLiteral("SEGURIDADGROUPMEMBERS"), 2), 0) << "nothing is copied while security is off";
}

TEST_F(SeguridadTest, GroupPermissionsReachTheMembersAndNewCompaniesInheritCompanyOne)
{
    TdmSeguridad& s = abre(TModoSeguridad::msInterno);
    // A reference to the live context, so each Puede() below answers for the user and company of
    // that moment.
    const TContextoSesion& ctx = dm.Contexto();
    EXPECT_FALSE(ctx.Puede(QStringLiteral("AgendaAdmin"))) << "nobody is logged in yet";
    // pepe is the control: without a group or a permission of his own he is refused what ana gets
    // next.
    ASSERT_EQ(s.Entra(QStringLiteral("pepe"), QStringLiteral("pepe1")), TResultadoLogin::Aceptado);
    EXPECT_FALSE(ctx.Puede(QStringLiteral("FacturaEliminar")));
    ASSERT_EQ(s.Entra(QStringLiteral("ana"), QStringLiteral("secreta")), TResultadoLogin::Aceptado);
    struct Caso { const char* permiso; bool tiene; };
    // FacturaEliminar comes through the group and AgendaAdmin from ana's own row. CalidadAdmin
    // exists only for pepe in company 3, and an empty name is never granted.
    const Caso casos[] = {{"FacturaEliminar", true}, {"AgendaAdmin", true}, {"CalidadAdmin", false}, {"", false}};
    const auto comprueba = [&](const char* donde) {
        for (const Caso& c : casos) EXPECT_EQ(ctx.Puede(QString::fromUtf8(c.permiso)), c.tiene) << donde << ": " << c.permiso;
    };
    comprueba("empresa 1");

    // Company 3 already has its own user permissions: only the memberships are copied.
    testsupport::exec(database.connection(), QStringLiteral("INSERT INTO SEGURIDADUSERACCESS (EMPRESA, USERNAME, PERMISSION) VALUES (3, 'pepe', 'CalidadAdmin')"));
    dm.AbreEmpresa(3);
    EXPECT_EQ(s.EmpresaActual(), 3);
    // The two tables are judged separately. The one permission row is pepe's, so ana loses
    // AgendaAdmin here, while the copied membership still gives her FacturaEliminar.
    EXPECT_EQ(filas(QStringLiteral("SEGURIDADUSERACCESS"), 3), 1);
    EXPECT_EQ(filas(QStringLiteral("SEGURIDADGROUPMEMBERS"), 3), 1);
    EXPECT_TRUE(ctx.Puede(QStringLiteral("FacturaEliminar")));
    EXPECT_FALSE(ctx.Puede(QStringLiteral("AgendaAdmin")));

    // Company 2 has nothing: it gets company 1's rows (with new ids), and keeps them afterwards.
    dm.AbreEmpresa(2);
    EXPECT_EQ(filas(QStringLiteral("SEGURIDADUSERACCESS"), 2), 1);
    EXPECT_EQ(filas(QStringLiteral("SEGURIDADGROUPMEMBERS"), 2), 1);
    // The three rows are ana's in company 1, pepe's in company 3 and the copy in company 2. A copy
    // that kept its ID would give only 2.
    EXPECT_EQ(testsupport::scalar(database.connection(), QStringLiteral("SELECT COUNT(DISTINCT ID) FROM SEGURIDADUSERACCESS")).toInt(), 3);
    comprueba("empresa 2");
    // With company 1 emptied, opening company 2 again must leave its rows alone; the copy does not
    // follow its source.
    testsupport::exec(database.connection(), QStringLiteral("DELETE FROM SEGURIDADGROUPMEMBERS WHERE EMPRESA = 1"));
    testsupport::exec(database.connection(), QStringLiteral("DELETE FROM SEGURIDADUSERACCESS WHERE EMPRESA = 1"));
    dm.AbreEmpresa(2);
    comprueba("empresa 2 tras cambiar la 1");
    dm.AbreEmpresa(1);
    // ana is still logged in, so this also shows that opening a company reloads the permissions
    // rather than keeping those of company 2.
    EXPECT_FALSE(ctx.Puede(QStringLiteral("FacturaEliminar")));
    EXPECT_EQ(filas(QStringLiteral("SEGURIDADGROUPMEMBERS"), 1), 0) << "company 1 inherits from nobody";
}

TEST_F(SeguridadTest, ARiskAuthorisationLoginDecidesOnePermissionAndTheUserComesBack)
{
    TdmSeguridad& s = abre(TModoSeguridad::msInterno);
    ASSERT_EQ(s.Entra(QStringLiteral("pepe"), QStringLiteral("pepe1")), TResultadoLogin::Aceptado);
    TContextoSesion& ctx = dm.Contexto();
    // Stands in for the window in which a second person authorises. It logs ana in on the same
    // module, so after Autentica the session answers with her permissions instead of pepe's.
    s.EstableceDialogoLogin([](TdmSeguridad& x, QObject*) {
        return x.Entra(QStringLiteral("ana"), QStringLiteral("secreta")) == TResultadoLogin::Aceptado;
    });
    const int antes = ctx.Usuario;
    const QString nombre = ctx.UsuarioNombre;
    ASSERT_TRUE(ctx.Seguridad().Autentica(ctx));
    EXPECT_TRUE(ctx.Puede(QStringLiteral("FacturaEliminar")));
    // The caller puts the user back in the context first, because UsuarioRestablecido receives
    // only the context and has to find pepe there. That call then brings the module's user and
    // permissions back in line.
    ctx.Usuario = antes;
    ctx.UsuarioNombre = nombre;
    ctx.Seguridad().UsuarioRestablecido(ctx);
    EXPECT_EQ(s.Usuario(), 4);
    EXPECT_FALSE(ctx.Puede(QStringLiteral("FacturaEliminar")));
}

TEST_F(SeguridadTest, ChangingThePasswordChecksTheCurrentOneAndStoresAHash)
{
    TdmSeguridad& s = abre(TModoSeguridad::msInterno);
    ASSERT_EQ(s.Entra(QStringLiteral("ana"), QStringLiteral("secreta")), TResultadoLogin::Aceptado);
    // CambiaClave returns the reason for a refusal, or an empty string when it has changed the
    // password. "nueva" has five characters and would also be too short, so this message shows
    // that the current password is checked first.
    EXPECT_EQ(s.CambiaClave(QStringLiteral("mala"), QStringLiteral("nueva"), QStringLiteral("nueva")),
              QStringLiteral("La contraseña actual no es correcta."));
    // The current password is right and both new ones are long enough; they differ only in the
    // last vowel, so just the confirmation can fail.
    EXPECT_EQ(s.CambiaClave(QStringLiteral("secreta"), QStringLiteral("nueva1"), QStringLiteral("nuevo1")),
              QStringLiteral("La nueva contraseña y su confirmación no coinciden."));
    EXPECT_EQ(s.CambiaClave(QStringLiteral("secreta"), QStringLiteral("nueva1"), QStringLiteral("nueva1")), QString());
    EXPECT_TRUE(ClaveCifrada(pass(QStringLiteral("ana"))));
    // The change takes effect at once: the old password stops working and the new one is accepted
    // by the next login.
    EXPECT_EQ(s.Entra(QStringLiteral("ana"), QStringLiteral("secreta")), TResultadoLogin::Incorrecto);
    EXPECT_EQ(s.Entra(QStringLiteral("ana"), QStringLiteral("nueva1")), TResultadoLogin::Aceptado);
}

// The same rules for every password the program stores, whoever sets it: the user's own change,
// a new user and a new password from the administration. An administrator may leave a new user
// without a password or clear one; such a user is then refused, never claimed by whoever logs
// in first with that name (only the first administrator of a database nobody has entered yet
// chooses a password at the login).
TEST_F(SeguridadTest, EveryPasswordFollowsTheRulesAndAUserWithoutOneIsNotClaimed)
{
    TdmSeguridad& s = abre(TModoSeguridad::msInterno);
    ASSERT_EQ(s.Entra(QStringLiteral("ana"), QStringLiteral("secreta")), TResultadoLogin::Aceptado);
    TdmSeguridadAdmin admin(dm.Contexto(), 1);
    // Follows ana's password through the loop, since each change of her own has to give the
    // current one.
    QString actual = QStringLiteral("secreta");
    int altas = 0;
    // The administration refuses with an exception and the user's own change with a returned text.
    // This turns the first into the second, with an empty string for success, so one table can
    // check both. Exceptions of other types pass through and fail the test.
    const auto motivo = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const EVelmora& e) {
            return e.message();
        }
        return QString();
    };
    // Each entry sets the given password in its own way and returns the refusal, empty when
    // accepted.
    const struct {
        const char* operacion;
        std::function<QString(const QString&)> fija;
    } operaciones[] = {
        {"own change", [&](const QString& c) {
             const QString r = s.CambiaClave(actual, c, c);
             // Only an accepted change moves actual on. If a refused one did, the next row would
             // fail for a wrong current password instead of for the rule under test.
             if (r.isEmpty()) actual = c;
             return r;
         }},
        {"new user", [&](const QString& c) {
             // Each call creates another name, nuevo1 to nuevo4, so a refusal cannot come from a
             // user that already exists.
             return motivo([&] { admin.AltaUsuario(QStringLiteral("nuevo%1").arg(++altas), QString(), c, true); });
         }},
        {"administrator", [&](const QString& c) { return motivo([&] { s.EstableceClave(4, c); }); }},
    };
    // The limit lies between the last two rows: five characters are refused and six accepted. Only
    // the empty password is treated differently, refused to the user and allowed to the
    // administration.
    const struct {
        const char* clave;
        QString propia, administracion;  // the refusal of the user's own change, and of the administration
    } claves[] = {
        {"", TdmSeguridad::kClaveVacia, QString()},  // the administration leaves none
        {"a", TdmSeguridad::kClaveCorta, TdmSeguridad::kClaveCorta},
        {"abcde", TdmSeguridad::kClaveCorta, TdmSeguridad::kClaveCorta},
        {"abcdef", QString(), QString()},
    };
    for (const auto& o : operaciones) {
        for (const auto& c : claves) {
            SCOPED_TRACE(std::string(o.operacion) + " / \"" + c.clave + "\"");
            // operacion is a char pointer, and == on it would compare addresses; QByteArray
            // compares the text.
            const bool propia = QByteArray(o.operacion) == "own change";
            EXPECT_EQ(o.fija(QString::fromLatin1(c.clave)), propia ? c.propia : c.administracion);
        }
    }
    // "abcdef" was the last row for each operation, so it is now the password of both ana and
    // pepe.
    EXPECT_EQ(s.Entra(QStringLiteral("ana"), QStringLiteral("abcdef")), TResultadoLogin::Aceptado);
    EXPECT_TRUE(ClaveCorrecta(QStringLiteral("abcdef"), pass(QStringLiteral("pepe"))));

    // Left without a password, or cleared: refused, and the login window cannot give them one.
    admin.AltaUsuario(QStringLiteral("sinclave"), QStringLiteral("Sin clave"), QString(), true);
    // pepe had a working password until here, so he covers the cleared account and "sinclave" the
    // one created without any.
    s.EstableceClave(4, QString());
    for (const char* login : {"sinclave", "pepe"}) {
        SCOPED_TRACE(login);
        const QString l = QString::fromLatin1(login);
        EXPECT_TRUE(pass(l).isEmpty());
        // ClaveCorrecta accepts an empty password against an empty stored one, so this refusal has
        // to come from Entra itself.
        EXPECT_EQ(s.Entra(l, QString()), TResultadoLogin::Incorrecto);
        // The password is long enough and confirmed, so only the account can be the reason. ana
        // has already logged in, which rules out the exception for a database nobody has entered.
        EXPECT_EQ(s.EstableceClaveInicial(l, QStringLiteral("Mia-123"), QStringLiteral("Mia-123")), TdmSeguridad::kLoginIncorrecto);
        EXPECT_TRUE(pass(l).isEmpty()) << "nobody claims the account";
    }
    // A password the administrator sets lets the user in again.
    s.EstableceClave(4, QStringLiteral("Pepe-2026"));
    EXPECT_EQ(s.Entra(QStringLiteral("pepe"), QStringLiteral("Pepe-2026")), TResultadoLogin::Aceptado);
}

TEST(PoliticaFormulario, HiddenAndDisabledControlsStaySoUntilThePolicyChanges)
{
    QWidget form;
    // Rules find the form and its controls by objectName, so these names have to match the ones in
    // the rules exactly.
    form.setObjectName(QStringLiteral("TfrmFacturas"));
    auto* eliminar = new QPushButton(QStringLiteral("Eliminar"), &form);
    eliminar->setObjectName(QStringLiteral("btnEliminar"));
    // The label sits inside a panel without a name, so the policy has to search below the form's
    // direct children to find it.
    auto* panel = new QWidget(&form);
    auto* margen = new QLabel(QStringLiteral("Margen"), panel);
    margen->setObjectName(QStringLiteral("lblMargen"));
    auto* precio = new QLineEdit(&form);
    precio->setObjectName(QStringLiteral("edtPrecio"));
    auto* libre = new QPushButton(QStringLiteral("Imprimir"), &form);
    libre->setObjectName(QStringLiteral("btnImprimir"));
    const QList<TReglaPermiso> reglas = {
        {QStringLiteral("FacturaEliminar"), QStringLiteral("TfrmFacturas"), {QStringLiteral("btnEliminar")}, TAccionPermiso::Ocultar},
        {QStringLiteral("Margen"), QStringLiteral("TfrmFacturas"), {QStringLiteral("lblMargen")}, TAccionPermiso::Ocultar},
        {QStringLiteral("Precios"), QStringLiteral("TfrmFacturas"), {QStringLiteral("edtPrecio")}, TAccionPermiso::Deshabilitar},
        {QStringLiteral("Otro"), QStringLiteral("TfrmOtro"), {QStringLiteral("btnImprimir")}, TAccionPermiso::Ocultar},
    };
    // politica captures this set by reference, so assigning a new set later changes its answers
    // without building another policy.
    QSet<QString> tiene = {QStringLiteral("Margen")};
    const auto politica = [&](const QString& p) { return tiene.contains(p); };
    AplicaPoliticaFormulario(&form, reglas, politica);
    // isVisible() is false for every child of a window not yet shown, so visibility can only be
    // judged from here on. The hidden button must also stay hidden while its parent is being
    // shown.
    form.show();
    EXPECT_FALSE(eliminar->isVisible());
    EXPECT_TRUE(margen->isVisible());
    EXPECT_FALSE(precio->isEnabled());
    EXPECT_TRUE(libre->isVisible()) << "a rule of another form";

    // The window's own code cannot bring them back.
    eliminar->show();
    // These are plain QWidget calls with no second AplicaPoliticaFormulario, so the restriction
    // has to hold on its own.
    eliminar->setVisible(true);
    precio->setEnabled(true);
    // Showing a window shows its children too, which is one more way a restricted control could
    // come back.
    form.hide();
    form.show();
    EXPECT_FALSE(eliminar->isVisible());
    EXPECT_FALSE(precio->isEnabled());

    // A new company's permissions: what was restricted comes back, the rest follows the new set.
    tiene = {QStringLiteral("FacturaEliminar"), QStringLiteral("Precios")};
    // The permissions are now reversed: the button and the price are granted and return, while
    // Margen is gone and its label, visible until now, is hidden.
    AplicaPoliticaFormulario(&form, reglas, politica);
    EXPECT_TRUE(eliminar->isVisible());
    EXPECT_TRUE(precio->isEnabled());
    EXPECT_FALSE(margen->isVisible());
}

TEST_F(SeguridadTest, TheCatalogueOfTheDatabaseProtectsTheFormsComponents)
{
    // ITEMS may name several components, one per line, and both follow the same permission. As the
    // checks below show, ACTIONTYPE 1 hides a component and 0, in the next row, disables it.
    testsupport::exec(database.connection(),
            QStringLiteral("INSERT INTO SEGURIDADPERMISSIONS (PERMISSION, ITEMS, ACTIONTYPE, FORMNAME) VALUES "
                           "('FacturaEliminar', :I, 1, 'TfrmFacturas')"),
            {{"I", QStringLiteral("btnEliminar\r\nbtnAnular")}});
    testsupport::exec(database.connection(),
            QStringLiteral("INSERT INTO SEGURIDADPERMISSIONS (PERMISSION, ITEMS, ACTIONTYPE, FORMNAME) VALUES "
                           "('Precios', 'edtPrecio', 0, 'TfrmFacturas')"));
    TdmSeguridad& s = abre(TModoSeguridad::msInterno);
    ASSERT_EQ(s.Entra(QStringLiteral("pepe"), QStringLiteral("pepe1")), TResultadoLogin::Aceptado);
    // One rule for each catalogue row: the two buttons share a rule and do not make a third.
    EXPECT_EQ(s.ReglasFormulario(QStringLiteral("TfrmFacturas")).size(), 2);
    QWidget form;
    form.setObjectName(QStringLiteral("TfrmFacturas"));
    QWidget* w[3];
    const char* nombres[3] = {"btnEliminar", "btnAnular", "edtPrecio"};
    // All three are plain buttons, even edtPrecio, because the rules go by name and not by the
    // kind of control.
    for (int i = 0; i < 3; ++i) {
        w[i] = new QPushButton(&form);
        w[i]->setObjectName(QString::fromLatin1(nombres[i]));
    }
    s.AplicaPermisos(&form);
    form.show();
    EXPECT_FALSE(w[0]->isVisible());
    EXPECT_FALSE(w[1]->isVisible());
    EXPECT_TRUE(w[2]->isVisible());
    EXPECT_FALSE(w[2]->isEnabled());

    ASSERT_EQ(s.Entra(QStringLiteral("ana"), QStringLiteral("secreta")), TResultadoLogin::Aceptado);
    // The form is the same one restricted for pepe, so the permissions are applied again after the
    // login. ana holds FacturaEliminar through her group and gets the button back, but has no
    // Precios, so the third control stays disabled.
    s.AplicaPermisos(&form);
    EXPECT_TRUE(w[0]->isVisible());
    EXPECT_FALSE(w[2]->isEnabled());
}

TEST_F(SeguridadTest, ProfileGivesTheBranchAndIsCopiedFromCompanyOneForANewCompany)
{
    // The row fills both fields that a new company's profile copies and fields it must leave
    // empty, so the checks further down can tell the two apart.
    testsupport::exec(database.connection(),
            QStringLiteral("INSERT INTO SEGURIDADUSERCONFIG (USERID, EMPRESA, DELEGACION, EMAIL, EMAILNOMBRE, EMAILFIRMA, VIAJEMODO, "
                           "RDPRUTAINICIALGESTOR, TRANSESTFECHAVENCIDACOLOR, TRANSFACTURADOCOLOR, EMAILUSEEMPRESACONFIG, EMAILTIPOENVIO) "
                           "VALUES (1, 1, 3, 'ana@levante.es', 'Ana', 'Un saludo', 2, '/docs', 'clRed', 'clBlue', 0, 'IMAP')"));
    TdmSeguridad& s = abre(TModoSeguridad::msInterno);
    TdmSeguridadUserConfig perfil(dm.Contexto());
    // The profile object may exist before the login, but it has no user to make a row for and must
    // say so by returning false.
    EXPECT_FALSE(perfil.AseguraPerfil()) << "nobody is logged in";
    ASSERT_EQ(s.Entra(QStringLiteral("ana"), QStringLiteral("secreta")), TResultadoLogin::Aceptado);
    // The login itself brings the branch of company 1 into the module and the context, before the
    // profile has been opened.
    EXPECT_EQ(s.UsuDelegacion(), 3);
    EXPECT_EQ(dm.Contexto().Delegacion, 3);
    ASSERT_TRUE(perfil.AseguraPerfil());
    // The name is not in the inserted profile row; it comes from the user's own record, as
    // usuario() wrote it.
    EXPECT_EQ(perfil.Valor(QStringLiteral("FULLNAME")).toString(), QStringLiteral("Nombre de ana"));

    dm.AbreEmpresa(2);
    // ana has no profile in company 2 yet, so the branch falls back to 0 instead of keeping the 3
    // of company 1.
    EXPECT_EQ(s.UsuDelegacion(), 0);
    ASSERT_TRUE(perfil.AseguraPerfil());
    struct Caso { const char* campo; QVariant esperado; };
    // The mail fields and one colour are copied. Branch, trip mode, folder and the other colour
    // had values in company 1 and must still be null here; an empty QVariant marks them.
    const Caso casos[] = {
        {"EMAIL", QStringLiteral("ana@levante.es")}, {"EMAILNOMBRE", QStringLiteral("Ana")}, {"EMAILFIRMA", QStringLiteral("Un saludo")},
        {"EMAILTIPOENVIO", QStringLiteral("IMAP")}, {"TRANSESTFECHAVENCIDACOLOR", QStringLiteral("clRed")},
        {"DELEGACION", QVariant()}, {"VIAJEMODO", QVariant()}, {"RDPRUTAINICIALGESTOR", QVariant()}, {"TRANSFACTURADOCOLOR", QVariant()},
    };
    for (const Caso& c : casos) {
        const QVariant v = perfil.Valor(QString::fromLatin1(c.campo));
        if (c.esperado.isValid()) EXPECT_EQ(v.toString(), c.esperado.toString()) << c.campo;
        else EXPECT_TRUE(v.isNull()) << c.campo;
    }

    // A user without a row in company 1 gets a new one that uses the company's account.
    ASSERT_EQ(s.Entra(QStringLiteral("pepe"), QStringLiteral("pepe1")), TResultadoLogin::Aceptado);
    ASSERT_TRUE(perfil.AseguraPerfil());
    // ana's row had 0 here, so the 1 is the value of a fresh row and not something copied from
    // her.
    EXPECT_EQ(perfil.Valor(QStringLiteral("EMAILUSEEMPRESACONFIG")).toInt(), 1);
    EXPECT_TRUE(perfil.Valor(QStringLiteral("EMAIL")).isNull());

    // The signal belongs to the mail settings only: the telephone gives none and the two mail
    // fields one each, hence 0 and then 2.
    QSignalSpy correo(&perfil, &TdmSeguridadUserConfig::CambioCorreo);
    perfil.EstableceValor(QStringLiteral("TELEFONO"), QStringLiteral("961234567"));
    EXPECT_EQ(correo.count(), 0);
    perfil.EstableceValor(QStringLiteral("EMAILTIPOENVIO"), QStringLiteral("MAPI"));
    perfil.EstableceValor(QStringLiteral("EMAILUSEEMPRESACONFIG"), 0);
    EXPECT_EQ(correo.count(), 2);
    // USERID tells whose row this is, so the profile refuses to change it and throws instead of
    // ignoring the call.
    EXPECT_THROW(perfil.EstableceValor(QStringLiteral("USERID"), 7), EVelmora);
    perfil.Guarda();
    perfil.EstableceUltimaEmpresa(2);
    // A second object reads the row from the database, so it only finds the new values if Guarda()
    // really wrote them and did not just keep them in perfil.
    TdmSeguridadUserConfig otro(dm.Contexto());
    ASSERT_TRUE(otro.Abre());
    EXPECT_EQ(otro.Valor(QStringLiteral("TELEFONO")).toString(), QStringLiteral("961234567"));
    EXPECT_EQ(otro.Valor(QStringLiteral("EMAILTIPOENVIO")).toString(), QStringLiteral("MAPI"));
    EXPECT_EQ(testsupport::scalar(database.connection(), QStringLiteral("SELECT COUNT(*) FROM SEGURIDADUSERCONFIG WHERE USERID = 4 AND ULTIMAEMPRESA = 2")).toInt(), 1);
    // ana also has a row for company 2. It stays at 0, which shows that the last company is stored
    // for the logged-in user alone.
    EXPECT_EQ(testsupport::scalar(database.connection(), QStringLiteral("SELECT ULTIMAEMPRESA FROM SEGURIDADUSERCONFIG WHERE USERID = 1 AND EMPRESA = 2")).toInt(), 0);
}

TEST_F(SeguridadTest, SecurityTablesThatCannotBeReadEndTheStartUpWithTheirMessage)
{
    // The table is removed before connecting, so the connection itself succeeds and the failure
    // shows only when the module opens its tables.
    testsupport::exec(database.connection(), QStringLiteral("DROP TABLE SEGURIDADGROUPMEMBERS"));
    TConfiguracionBD cfg = ConfiguracionPrueba(database.params());
    ASSERT_TRUE(dm.Conecta(cfg));
    // The steps of abre() are done by hand because that helper expects Abre() to succeed.
    TdmSeguridad s(dm.Contexto());
    EXPECT_FALSE(s.Abre());
    // The user gets this single message, with no further box for the table that failed.
    EXPECT_EQ(dialogs.texts(), QStringList{TdmSeguridad::kErrorTablas});
}
