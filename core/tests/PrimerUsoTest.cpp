// A database made on the first run: its permission catalogue holds every permission the program
// tests, and its first administrator chooses a password at the first login and then holds every
// administration permission. Older databases get the missing names on upgrade.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "core/Arranque.h"
#include "core/CatalogoPermisos.h"
#include "core/Configuracion.h"
#include "core/ContextoSesion.h"
#include "core/Seguridad.h"
#include "core/tests/ScriptedDialogs.h"
#include "core/ui/Login.h"
#include "db/Connection.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "testsupport/TestDatabase.h"

using testsupport::TestDatabase;

namespace {

// The permission names the program's sources test: literal names given to the permission test,
// and names held in a variable of the same file given a literal.
QSet<QString> PermisosDelCodigo()
{
    // Matches calls such as Puede(QStringLiteral("AgendaAdmin")) and captures the name. The raw
    // string needs its own delimiter because the pattern contains a closing parenthesis followed
    // by a quote, which would end a plain one.
    static const QRegularExpression literal(
        QStringLiteral(R"re((?:Puede|HasPermission|allowed)\(\s*QStringLiteral\("([^"]+)"\)\s*\))re"));
    // Captures an identifier instead of a literal, as in Puede(permiso); its value is looked up
    // further down in the same file.
    static const QRegularExpression variable(QStringLiteral(R"re((?:Puede|HasPermission|allowed)\(\s*([A-Za-z_]\w*)\s*\))re"));
    QSet<QString> out;
    QDirIterator it(QStringLiteral(VELMORA_SOURCE_DIR), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString ruta = it.next();
        const QString relativa = QDir(QStringLiteral(VELMORA_SOURCE_DIR)).relativeFilePath(ruta);
        // Paths are taken relative to the source folder, so a checkout that itself lies below a
        // folder called "tests" or "build" is still scanned. Names that occur only in tests must
        // not count as the program's.
        if (relativa.startsWith(QLatin1String("build")) || relativa.contains(QLatin1String("/tests/"))
            || relativa.startsWith(QLatin1Char('.')))
            continue;
        QFile f(ruta);
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QString texto = QString::fromUtf8(f.readAll());
        for (auto m = literal.globalMatch(texto); m.hasNext();) out.insert(m.next().captured(1));
        for (auto m = variable.globalMatch(texto); m.hasNext();) {
            const QString nombre = m.next().captured(1);
            // The captured name holds only word characters, so it can go into the pattern without
            // escaping. Every assignment of a literal to it in the file is collected, so a
            // variable given two names adds both.
            const QRegularExpression valor(QStringLiteral(R"re(\b%1\s*=\s*QStringLiteral\("([^"]+)"\))re").arg(nombre));
            for (auto v = valor.globalMatch(texto); v.hasNext();) out.insert(v.next().captured(1));
        }
    }
    return out;
}

QSet<QString> Catalogo(db::Connection& c)
{
    QSet<QString> out;
    // Declared before the query that uses it, so it outlives the query and ends with the function;
    // a later call starts a new transaction and sees what was committed meanwhile.
    db::Transaction t(c, db::Isolation::ReadCommitted);
    db::Query q(t, QStringLiteral("SELECT PERMISSION FROM SEGURIDADPERMISSIONS"));
    q.execute();
    while (q.next()) out.insert(q.field(0).asString());
    return out;
}

void escribe(QLineEdit* e, const QString& texto)
{
    // With an empty text no key is sent and the box just ends up empty, which is how the empty
    // password case is entered.
    e->clear();
    QTest::keyClicks(e, texto);
}

// The first run on a machine: the local database made at its default place.
class PrimerUso : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping here leaves the test body out, but Google Test still calls TearDown.
        if (testsupport::TestServer::current()) GTEST_SKIP() << "the first-run database is an embedded file";
        // The order matters: the folders first, then the configuration that uses them, then the
        // database made from that configuration, and only then the connection to it.
        qputenv("VELMORA_ETC", etc.path().toLocal8Bit());
        qputenv("VELMORA_HOME", home.path().toLocal8Bit());
        InicializaConfiguracion(programa.path());
        ASSERT_TRUE(PreparaBDLocal(LeeConfiguracionBD(), TestDatabase::masterScript(TestDatabase::Transportes)));
        db::ConnectionParams p;
        // The same file PreparaBDLocal has just made, so opening it also checks that it was put in
        // the default place.
        p.path = RutaBDPorDefecto() + QStringLiteral("TRANSPORTES.FDB");
        conexion.open(p);
        sesion = std::make_unique<TContextoSesion>(conexion, conexion);
        // The company's row is added before the session is told to work with company 1.
        testsupport::exec(conexion, QStringLiteral("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (1, 'Empresa 1')"));
        TAjustesEmpresa empresa;
        empresa.EmpresaCodigo = 1;
        sesion->EstableceEmpresa(empresa);
        sesion->ModoSeguridad = TModoSeguridad::msInterno;
    }
    void TearDown() override
    {
        // Undone in reverse order of building: the security module was given the session, and the
        // session was given the connection.
        seguridad.reset();
        sesion.reset();
        // After a skipped or failed SetUp the connection was never opened, hence the check.
        if (conexion.isOpen()) conexion.close();
        CierraConfiguracion();
        qunsetenv("VELMORA_ETC");
        qunsetenv("VELMORA_HOME");
    }

    QString pass() const
    {
        // scalar takes a connection that is not const, while this method only reads. A null
        // password becomes an empty text through toString, so isEmpty covers both.
        return testsupport::scalar(const_cast<db::Connection&>(conexion),
                                   QStringLiteral("SELECT PASS FROM SEGURIDADUSERS WHERE LOGINNAME = 'admin'")).toString();
    }

    QTemporaryDir etc, home, programa;
    ScriptedDialogs dialogs;
    db::Connection conexion;
    std::unique_ptr<TContextoSesion> sesion;
    std::unique_ptr<TdmSeguridad> seguridad;
};

} // namespace

TEST_F(PrimerUso, TheCatalogueListsEveryPermissionTheProgramTests)
{
    // A few names known to be in the sources are checked first: if the patterns stopped matching,
    // the set would be empty and the comparison with the catalogue would pass without testing
    // anything.
    const QSet<QString> codigo = PermisosDelCodigo();
    // The scan finds the names the windows and modules test themselves.
    for (const char* n : {"AgendaAdmin", "CalidadAdmin", "TransportistasAdmin", "TransportesInfoEconomica2", "GrupajesInfoEconomica"})
        EXPECT_TRUE(codigo.contains(QString::fromLatin1(n))) << n;
    const QSet<QString> catalogo = Catalogo(conexion);
    for (const QString& n : codigo) EXPECT_TRUE(catalogo.contains(n)) << "missing in the catalogue: " << n.toStdString();
    const QStringList programa = NombresCatalogoPermisos();
    // Sets are compared for equality, so a name in the new database that the program's catalogue
    // lacks fails just as a missing one does.
    EXPECT_EQ(catalogo, QSet<QString>(programa.cbegin(), programa.cend()));
    // The company settings' lists and the agenda's sharing list have names to offer.
    EXPECT_GE(testsupport::scalar(conexion, QStringLiteral("SELECT COUNT(*) FROM SEGURIDADPERMISSIONS WHERE ACTIONTYPE = 100")).toInt(), 4);
    // The main window's rules name its items.
    EXPECT_EQ(testsupport::scalar(conexion, QStringLiteral("SELECT FORMNAME FROM SEGURIDADPERMISSIONS WHERE PERMISSION = 'Herramientas Usuario'")).toString(),
              kFormularioPrincipal);
    EXPECT_EQ(testsupport::scalar(conexion, QStringLiteral("SELECT ITEMS FROM SEGURIDADPERMISSIONS WHERE PERMISSION = 'Herramientas Usuario'")).toString(),
              QStringLiteral("MnuUsuarios"));
}

TEST_F(PrimerUso, TheFirstAdministratorChoosesAPasswordAtTheFirstLogin)
{
    EXPECT_EQ(testsupport::scalar(conexion, QStringLiteral("SELECT COUNT(*) FROM SEGURIDADUSERS")).toInt(), 1);
    EXPECT_TRUE(pass().isEmpty());
    seguridad = std::make_unique<TdmSeguridad>(*sesion);
    ASSERT_TRUE(seguridad->Abre());

    TfrmLogin d(*seguridad);
    d.show();
    // The panel is looked up by its object name, so renaming it in the window breaks this test;
    // the check that follows stops the test before a null pointer is used.
    auto* panel = d.findChild<QWidget*>(QStringLiteral("pnlPrimeraClave"));
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->isVisible());
    // Only the user name is typed. The first press must not log in but open the panel for choosing
    // a password, with -1 as the user while nobody is in.
    escribe(d.edtUsuario, kAdministradorInicial);
    QTest::mouseClick(d.btnAceptar, Qt::LeftButton);
    EXPECT_NE(d.result(), QDialog::Accepted) << "not in before choosing a password";
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(d.lblPrimeraClave->text(), TdmSeguridad::kPrimeraClave);
    EXPECT_EQ(seguridad->Usuario(), -1);
    for (QLineEdit* e : {d.edtNueva, d.edtConfirmacion}) EXPECT_EQ(e->echoMode(), QLineEdit::Password);

    struct Caso {
        const char* nueva;
        const char* confirmacion;
        QString aviso;
    } casos[] = {{"", "", TdmSeguridad::kClaveVacia},
                 {"abc", "abc", TdmSeguridad::kClaveCorta},
                 {"Oficina-2027", "Oficina-2028", TdmSeguridad::kClavesDistintas}};
    // Three ways to fail: nothing typed, "abc" confirmed but too short, and two long texts that
    // differ in the last digit. None may store a password or close the login, so the same window
    // serves the next attempt.
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nueva);
        dialogs.shown.clear();
        escribe(d.edtNueva, QString::fromLatin1(c.nueva));
        escribe(d.edtConfirmacion, QString::fromLatin1(c.confirmacion));
        QTest::mouseClick(d.btnAceptar, Qt::LeftButton);
        EXPECT_EQ(dialogs.texts(), QStringList{c.aviso});
        EXPECT_TRUE(pass().isEmpty());
        EXPECT_NE(d.result(), QDialog::Accepted);
    }
    dialogs.shown.clear();
    escribe(d.edtNueva, QStringLiteral("Oficina-2027"));
    escribe(d.edtConfirmacion, QStringLiteral("Oficina-2027"));
    if (qEnvironmentVariableIsSet("VELMORA_UPDATE_SCREENSHOTS")) {
        d.edtConfirmacion->setFocus();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
        EXPECT_TRUE(d.grab().toImage().save(QStringLiteral(VELMORA_SOURCE_DIR "/docs/screenshots/acceso-primera-clave.png")));
    }
    // The same button that opened the panel now stores the password and finishes the login in one
    // press.
    QTest::mouseClick(d.btnAceptar, Qt::LeftButton);
    EXPECT_EQ(d.result(), QDialog::Accepted) << dialogs.texts().join('|').toStdString();
    EXPECT_EQ(seguridad->LoginName(), kAdministradorInicial);
    const QString guardada = pass();
    EXPECT_TRUE(ClaveCifrada(guardada)) << "stored as a salted hash";
    // The hash must not carry any readable part of the password, so a piece of it is searched for
    // and not just the whole.
    EXPECT_FALSE(guardada.contains(QStringLiteral("Oficina")));
    EXPECT_TRUE(d.edtNueva->text().isEmpty() && d.edtConfirmacion->text().isEmpty());

    // Every administration permission, through the administrators' group.
    for (const TPermisoCatalogo& p : CatalogoPermisos())
        EXPECT_EQ(seguridad->HasPermission(p.Permiso), p.Accion != kPermisoCompartirAgenda) << p.Permiso.toStdString();

    // From now on the password is asked like anyone's, and cannot be chosen again from here.
    EXPECT_EQ(seguridad->Entra(kAdministradorInicial, QString()), TResultadoLogin::Incorrecto);
    // The new password is long enough and confirmed, so the refusal can only come from the account
    // already having one. The answer is the ordinary login error.
    EXPECT_EQ(seguridad->EstableceClaveInicial(kAdministradorInicial, QStringLiteral("Otra-clave-1"), QStringLiteral("Otra-clave-1")),
              TdmSeguridad::kLoginIncorrecto);
    // The earlier password still works, so the refused attempt changed nothing.
    EXPECT_EQ(seguridad->Entra(kAdministradorInicial, QStringLiteral("Oficina-2027")), TResultadoLogin::Aceptado);
    // A second preparation (another start, the upgrade) adds no second administrator.
    EXPECT_FALSE(CreaAdministradorInicial(conexion));
    EXPECT_EQ(testsupport::scalar(conexion, QStringLiteral("SELECT COUNT(*) FROM SEGURIDADUSERS")).toInt(), 1);
}

// An older database: the upgrade adds what is missing, rewrites the rules of the names it knows
// and keeps names of its own.
TEST(CatalogoPermisos, TheUpgradeAddsTheMissingNamesAndKeepsTheDatabasesOwn)
{
    TestDatabase database(TestDatabase::Transportes);
    db::Connection& c = database.connection();
    // The catalogue is emptied and given three rows: a known name, a known name with the wrong
    // rules, and one that is not in the program's catalogue.
    testsupport::exec(c, QStringLiteral("DELETE FROM SEGURIDADPERMISSIONS"));
    testsupport::exec(c, QStringLiteral("INSERT INTO SEGURIDADPERMISSIONS (PERMISSION, ACTIONTYPE) VALUES ('AgendaAdmin', 0)"));
    testsupport::exec(c, QStringLiteral("INSERT INTO SEGURIDADPERMISSIONS (PERMISSION, ITEMS, ACTIONTYPE, FORMNAME) "
                                        "VALUES ('Herramientas', 'MnuOtro', 0, 'frmOtro')"));
    testsupport::exec(c, QStringLiteral("INSERT INTO SEGURIDADPERMISSIONS (PERMISSION, ACTIONTYPE) VALUES ('PermisoPropio', 0)"));
    // Only added names are counted. AgendaAdmin and Herramientas are already there, hence the size
    // less 2; PermisoPropio is not in the catalogue and does not alter the sum.
    EXPECT_EQ(ActualizaCatalogoPermisos(c), CatalogoPermisos().size() - 2);
    const QSet<QString> catalogo = Catalogo(c);
    for (const QString& n : NombresCatalogoPermisos()) EXPECT_TRUE(catalogo.contains(n)) << n.toStdString();
    EXPECT_TRUE(catalogo.contains(QStringLiteral("PermisoPropio")));
    // The row was inserted with 'frmOtro' and action 0, so the form and the action checked here
    // show that an existing row is rewritten although it is not counted as added.
    EXPECT_EQ(testsupport::scalar(c, QStringLiteral("SELECT FORMNAME FROM SEGURIDADPERMISSIONS WHERE PERMISSION = 'Herramientas'")).toString(),
              kFormularioPrincipal);
    EXPECT_EQ(testsupport::scalar(c, QStringLiteral("SELECT ACTIONTYPE FROM SEGURIDADPERMISSIONS WHERE PERMISSION = 'Herramientas'")).toInt(),
              kPermisoOculta);
    EXPECT_EQ(ActualizaCatalogoPermisos(c), 0) << "a second run adds nothing";
    // A database with users keeps them: no administrator is added.
    testsupport::exec(c, QStringLiteral("INSERT INTO SEGURIDADUSERS (LOGINNAME) VALUES ('pepe')"));
    // A single user of any name is enough to stop it: 'pepe' is not an administrator, yet no
    // 'admin' row may appear.
    EXPECT_FALSE(CreaAdministradorInicial(c));
    EXPECT_EQ(testsupport::scalar(c, QStringLiteral("SELECT COUNT(*) FROM SEGURIDADUSERS WHERE LOGINNAME = 'admin'")).toInt(), 0);
}
