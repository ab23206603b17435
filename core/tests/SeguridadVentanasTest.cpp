// The security windows, the access log and the quota window over a real database.
#include <QComboBox>
#include <QFile>
#include <QSpinBox>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStorageInfo>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "base/UtilidadesFormato.h"
#include "core/ui/ColorTexto.h"
#include "core/DModPrincipal.h"
#include "core/Seguridad.h"
#include "core/SeguridadAdmin.h"
#include "core/tests/ConfiguracionPrueba.h"
#include "core/tests/ScriptedDialogs.h"
#include "core/ui/PerfilUsuario.h"
#include "core/ui/CorreoPrueba.h"
#include "core/ui/Principal.h"
#include "core/ui/SeguridadVentanas.h"
#include "core/ui/UsuariosLogVentanas.h"
#include "db/Query.h"
#include "output/tests/MailTestServers.h"
#include "db/RecordSet.h"
#include "db/Transaction.h"
#include "testsupport/TestDatabase.h"
#include "testsupport/DemoEmpresa.h"
#include "tools/DemoGenerator.h"
#include "widgets/GridView.h"
#include "widgets/Permission.h"
#include "widgets/VelEditComboButton.h"
#include "base/Reloj.h"

using testsupport::TestDatabase;

namespace {



// The texts of a grid's column, as shown.
QStringList columna(const widgets::GridView* g, const QString& campo)
{
    // The values come in the model's row order, so the lists of two columns can be matched by
    // position, as the LOGINNAME and ENABLED check does.
    QStringList out;
    const int c = g->columnOf(campo);
    for (int r = 0; r < g->model()->rowCount(); ++r) out.append(g->model()->index(r, c).data().toString());
    return out;
}

// The box is emptied first because keyClicks inserts at the cursor. Typing sends real key events,
// so validators and edit signals run as they would for a user, which setText would not give.
void escribe(QLineEdit* e, const QString& texto)
{
    e->clear();
    QTest::keyClicks(e, texto);
}

// GoogleTest builds a new fixture for each test, so every TEST_F below starts from the rows of
// SetUp in its own database member and cannot see what another test stored.
class SeguridadVentanasTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The rows go in through the database's own connection, before abre connects the data
        // module, so the security code finds them already there.
        db::Connection& c = database.connection();
        for (int e : {1, 2})
            testsupport::exec(c, QStringLiteral("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (%1, 'Empresa %1')").arg(e));
        // The password is bound as the result of CifraClave, so a login with "secreta" is
        // accepted. The quota is 5 * 1024^3 = 5368709120 bytes and the use 1024^3 = 1073741824,
        // which leaves 4294967296, the figure the quota window is checked against.
        testsupport::exec(c, QStringLiteral("INSERT INTO SEGURIDADUSERS (USERID, LOGINNAME, FULLNAME, PASS, ENABLED, CUOTA, USADO) "
                                  "VALUES (1, 'ana', 'Ana Gil', :P, 1, 5368709120, 1073741824)"),
                 {{"P", CifraClave(QStringLiteral("secreta"))}});
        // This user is disabled and has no password, quota or use. The nulls matter: the quota
        // tests expect an empty available figure and a box that reads "Sin cuota" for user 2.
        testsupport::exec(c, QStringLiteral("INSERT INTO SEGURIDADUSERS (USERID, LOGINNAME, FULLNAME, ENABLED) VALUES (2, 'baja', 'Baja', 0)"));
        testsupport::exec(c, QStringLiteral("INSERT INTO SEGURIDADGROUPS (GROUPID, GROUPNAME) VALUES (1, 'Oficina')"));
        // Ana holds FacturaEliminar through the group Oficina and only in company 1, which is the
        // company abre opens.
        testsupport::exec(c, QStringLiteral("INSERT INTO SEGURIDADGROUPACCESS (GROUPACCESSID, GROUPNAME, PERMISSION) VALUES (1, 'Oficina', 'FacturaEliminar')"));
        testsupport::exec(c, QStringLiteral("INSERT INTO SEGURIDADGROUPMEMBERS (USERNAME, EMPRESA, GROUPNAME) VALUES ('ana', 1, 'Oficina')"));
        // ViajeEliminar is only in the catalogue of permissions, granted to no group, so a test
        // that finds a user holding it knows that the grant was made by the test itself.
        testsupport::exec(c, QStringLiteral("INSERT INTO SEGURIDADPERMISSIONS (PERMISSION, FORMNAME) VALUES ('ViajeEliminar', 'frmViajes')"));
    }

    // Opens the data module on the test database, enters company 1 and builds the security module
    // over the same session context. It logs nobody in: a test that needs a session user calls
    // Entra afterwards. The result refers to the object held by the fixture, so a second call
    // leaves earlier references dangling.
    TdmSeguridad& abre(TModoSeguridad modo)
    {
        TConfiguracionBD cfg = ConfiguracionPrueba(database.params());
        // EXPECT is used because the ASSERT macros return without a value and do not compile in a
        // function that returns a reference. The dialog texts are printed to show why a connection
        // failed.
        EXPECT_TRUE(dm.Conecta(cfg)) << dialogs.texts().join('|').toStdString();
        // The mode is set before the security module is built and opened, so that Abre already
        // works with it.
        dm.Contexto().ModoSeguridad = modo;
        dm.AbreEmpresa(1);
        seguridad = std::make_unique<TdmSeguridad>(dm.Contexto());
        EXPECT_TRUE(seguridad->Abre());
        seguridad->Instala();
        return *seguridad;
    }

    // An empty result means either a null password or no such user, so a test that must tell the
    // two apart also counts the rows.
    QString pass(const QString& login)
    {
        return testsupport::scalar(database.connection(), QStringLiteral("SELECT PASS FROM SEGURIDADUSERS WHERE LOGINNAME = :L"), {{"L", login}}).toString();
    }

    // The order of these members matters. They are destroyed from last to first: the security
    // module goes before the data module whose context it was given, and the database goes last,
    // after everything that is connected to it.
    TestDatabase database{TestDatabase::Transportes};
    ScriptedDialogs dialogs;
    TDMPrincipal dm;
    std::unique_ptr<TdmSeguridad> seguridad;
};

TEST_F(SeguridadVentanasTest, AdministrationAddsAUserWithAHashAndGrantsThroughAGroup)
{
    TdmSeguridad& s = abre(TModoSeguridad::msInterno);
    // Ana is logged in first, so the later login as marta also shows that one user's permissions
    // do not pass to the next.
    ASSERT_EQ(s.Entra(QStringLiteral("ana"), QStringLiteral("secreta")), TResultadoLogin::Aceptado);
    TfrmSeguridadOpciones w(dm.Contexto(), s);
    w.show();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Opciones de seguridad"));
    ASSERT_EQ(w.paginas->count(), 3);
    EXPECT_EQ(w.paginas->tabText(0), QStringLiteral("Usuarios"));
    EXPECT_EQ(w.paginas->tabText(1), QStringLiteral("Grupos"));
    EXPECT_EQ(w.paginas->tabText(2), QStringLiteral("Membresía"));
    EXPECT_EQ(w.clave->echoMode(), QLineEdit::Password);
    EXPECT_EQ(w.gridUsuarios->columnOf(QStringLiteral("PASS")), -1) << "the password column is never listed";

    // A confirmation that differs adds nothing.
    escribe(w.usuario, QStringLiteral("marta"));
    escribe(w.clave, QStringLiteral("Clave-1"));
    escribe(w.confirmacion, QStringLiteral("Clave-2"));
    QTest::mouseClick(w.anadirUsuario, Qt::LeftButton);
    // value(0) gives an empty string when no dialog was shown, so a missing warning fails the
    // comparison and does not read past the end of the list.
    EXPECT_EQ(dialogs.texts().value(0), TfrmSeguridadOpciones::kNoCoinciden);
    EXPECT_TRUE(pass(QStringLiteral("marta")).isEmpty());
    // The empty password above would also fit a row stored without one; the count shows that no
    // row was added.
    EXPECT_EQ(testsupport::scalar(database.connection(), QStringLiteral("SELECT COUNT(*) FROM SEGURIDADUSERS WHERE LOGINNAME = 'marta'")).toInt(), 0);

    // The login is not typed again: the refused attempt has to leave "marta" in its box, and the
    // row read below by that login depends on it.
    escribe(w.nombre, QStringLiteral("Marta Puig"));
    escribe(w.clave, QStringLiteral("Clave-1"));
    escribe(w.confirmacion, QStringLiteral("Clave-1"));
    QTest::mouseClick(w.anadirUsuario, Qt::LeftButton);
    const QString guardada = pass(QStringLiteral("marta"));
    // Three checks together: the stored text has the form of a hash, it does not contain the typed
    // password, and the typed password still verifies against it.
    EXPECT_TRUE(ClaveCifrada(guardada)) << guardada.toStdString();
    EXPECT_FALSE(guardada.contains(QStringLiteral("Clave-1")));
    EXPECT_TRUE(ClaveCorrecta(QStringLiteral("Clave-1"), guardada));
    EXPECT_TRUE(w.clave->text().isEmpty() && w.confirmacion->text().isEmpty());
    // The enabled flag reads True / False.
    const QStringList logins = columna(w.gridUsuarios, QStringLiteral("LOGINNAME"));
    const QStringList habilitados = columna(w.gridUsuarios, QStringLiteral("ENABLED"));
    ASSERT_TRUE(logins.contains(QStringLiteral("marta")));
    EXPECT_EQ(habilitados[logins.indexOf(QStringLiteral("marta"))], QStringLiteral("True"));
    EXPECT_EQ(habilitados[logins.indexOf(QStringLiteral("baja"))], QStringLiteral("False"));

    // The same login again is refused in words.
    escribe(w.usuario, QStringLiteral("MARTA"));
    QTest::mouseClick(w.anadirUsuario, Qt::LeftButton);
    EXPECT_EQ(dialogs.texts().last(), TdmSeguridadAdmin::kLoginRepetido);

    // A group with a permission, and the new user in it.
    w.paginas->setCurrentIndex(1);
    escribe(w.grupo, QStringLiteral("Trafico"));
    escribe(w.descripcion, QStringLiteral("Viajes y rutas"));
    QTest::mouseClick(w.anadirGrupo, Qt::LeftButton);
    // The key is read back from the table because the program assigned it; the grid needs it to
    // focus the new group.
    const QVariant grupo = testsupport::scalar(database.connection(), QStringLiteral("SELECT GROUPID FROM SEGURIDADGROUPS WHERE GROUPNAME = 'Trafico'"));
    ASSERT_TRUE(grupo.isValid());
    // The new group must be the focused row before the permission is granted, since the grant
    // applies to it. The exact list expected below also shows that Oficina's FacturaEliminar does
    // not appear among its permissions.
    ASSERT_TRUE(w.gridGrupos->focusKey(grupo));
    EXPECT_EQ(w.permiso->findText(QStringLiteral("ViajeEliminar")) >= 0, true) << "the catalogue is offered";
    w.permiso->setCurrentText(QStringLiteral("ViajeEliminar"));
    QTest::mouseClick(w.concederPermiso, Qt::LeftButton);
    EXPECT_EQ(columna(w.gridPermisos, QStringLiteral("PERMISSION")), QStringList{QStringLiteral("ViajeEliminar")})
        << dialogs.texts().join(u'|').toStdString();

    w.paginas->setCurrentIndex(2);
    w.miembroUsuario->setCurrentText(QStringLiteral("marta"));
    w.miembroGrupo->setCurrentText(QStringLiteral("Trafico"));
    QTest::mouseClick(w.anadirMiembro, Qt::LeftButton);
    // The window has no company typed into it; the membership must carry company 1, the one that
    // is open in the session.
    EXPECT_EQ(testsupport::scalar(database.connection(),
                    QStringLiteral("SELECT COUNT(*) FROM SEGURIDADGROUPMEMBERS WHERE USERNAME = 'marta' AND GROUPNAME = 'Trafico' AND EMPRESA = 1"))
                  .toInt(),
              1);

    // The same security object changes user here. Marta gets ViajeEliminar from Trafico and must
    // not keep FacturaEliminar, which ana had from Oficina.
    ASSERT_EQ(s.Entra(QStringLiteral("marta"), QStringLiteral("Clave-1")), TResultadoLogin::Aceptado);
    EXPECT_TRUE(s.HasPermission(QStringLiteral("ViajeEliminar")));
    EXPECT_FALSE(s.HasPermission(QStringLiteral("FacturaEliminar")));
    EXPECT_EQ(s.Entra(QStringLiteral("marta"), QStringLiteral("Clave-2")), TResultadoLogin::Incorrecto);

    // Removing the membership takes the permission away at the next login.
    const QVariant clave = QVariantList{QStringLiteral("marta"), 1, QStringLiteral("Trafico")};
    ASSERT_TRUE(w.gridMiembros->focusKey(clave));
    QTest::mouseClick(w.quitarMiembro, Qt::LeftButton);
    // Permissions are read at login, so marta has to enter again before the question about her
    // permission reflects the removed row.
    ASSERT_EQ(s.Entra(QStringLiteral("marta"), QStringLiteral("Clave-1")), TResultadoLogin::Aceptado);
    EXPECT_FALSE(s.HasPermission(QStringLiteral("ViajeEliminar")));
}

TEST_F(SeguridadVentanasTest, ChangePasswordRefusesAWrongOldPasswordAndAMismatch)
{
    TdmSeguridad& s = abre(TModoSeguridad::msInterno);
    ASSERT_EQ(s.Entra(QStringLiteral("ana"), QStringLiteral("secreta")), TResultadoLogin::Aceptado);
    // The stored hash is kept to compare it after each refusal; an identical text means that
    // nothing was written.
    const QString antes = pass(QStringLiteral("ana"));
    TfrmCambiarClave d(s);
    d.show();
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Cambiar contraseña"));
    for (QLineEdit* e : {d.actual, d.nueva, d.confirmacion}) EXPECT_EQ(e->echoMode(), QLineEdit::Password);

    // Each case breaks one condition only. The first has a wrong current password with a matching
    // confirmation, the second the right current password with "nueva1" against "nueva2", so each
    // warning can have only one cause.
    struct Caso {
        const char* actual;
        const char* nueva;
        const char* confirmacion;
        QString aviso;
    } casos[] = {{"mala", "nueva1", "nueva1", QStringLiteral("La contraseña actual no es correcta.")},
                 {"secreta", "nueva1", "nueva2", QStringLiteral("La nueva contraseña y su confirmación no coinciden.")}};
    for (const Caso& c : casos) {
        // The recorded dialogs are cleared for each case, because the comparison below is with the
        // whole list and so also proves that just one warning appeared.
        dialogs.shown.clear();
        escribe(d.actual, QString::fromLatin1(c.actual));
        escribe(d.nueva, QString::fromLatin1(c.nueva));
        escribe(d.confirmacion, QString::fromLatin1(c.confirmacion));
        QTest::mouseClick(d.aceptar, Qt::LeftButton);
        EXPECT_EQ(dialogs.texts(), QStringList{c.aviso}) << c.actual;
        EXPECT_TRUE(d.isVisible()) << "a refusal keeps the dialog open";
        EXPECT_EQ(pass(QStringLiteral("ana")), antes);
    }

    // The dialog that has already refused twice is used again, so a refusal must leave it able to
    // accept a correct entry.
    dialogs.shown.clear();
    escribe(d.actual, QStringLiteral("secreta"));
    escribe(d.nueva, QStringLiteral("nueva1"));
    escribe(d.confirmacion, QStringLiteral("nueva1"));
    QTest::mouseClick(d.aceptar, Qt::LeftButton);
    EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('|').toStdString();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    const QString despues = pass(QStringLiteral("ana"));
    EXPECT_TRUE(ClaveCifrada(despues));
    // The hash is verified with both passwords: the new one has to match and the old one has to
    // stop matching.
    EXPECT_TRUE(ClaveCorrecta(QStringLiteral("nueva1"), despues));
    EXPECT_FALSE(ClaveCorrecta(QStringLiteral("secreta"), despues));
    // An accepted dialog is only hidden and the object lives on, so the passwords must not stay in
    // its boxes.
    EXPECT_TRUE(d.actual->text().isEmpty() && d.nueva->text().isEmpty());
}

TEST_F(SeguridadVentanasTest, AccessLogListsTheRowsOfTheDateRange)
{
    db::Connection& c = database.connection();
    const QDate hoy = reloj::hoy();
    const auto acceso = [&](int id, QVariant usuario, int diasAtras) {
        testsupport::exec(c, QStringLiteral("INSERT INTO LOG_USERACCESS (ID, IDLOGOPER, USER_ID, SYSTIME, CLIENT_ADDRESS) "
                                  "VALUES (:ID, :OP, :U, :T, '10.0.0.%1/3050')").arg(id),
                {{"ID", id}, {"OP", id * 10}, {"U", usuario}, {"T", QDateTime(hoy.addDays(-diasAtras), QTime(9, id))}});
    };
    acceso(1, 1, 31);  // one day before the range
    // Thirty days back is the oldest access the starting range lets in, and today's is the newest.
    // With the row of 31 days ago left out, both ends are shown to be inclusive.
    acceso(2, 1, 30);
    acceso(3, 99, 5);  // a user that no longer exists
    acceso(4, 2, 0);
    // In this mode no login is needed, so the log is opened without a session user.
    abre(TModoSeguridad::msAbierto);
    TfrmUsuariosLogPrincipal w(dm.Contexto());
    w.show();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Registro de accesos"));
    EXPECT_TRUE(w.filtrar->isChecked());
    // The log is only for reading, so the buttons to add, change and delete rows are not offered.
    EXPECT_FALSE(w.nuevo->isVisible() || w.modificar->isVisible() || w.eliminar->isVisible());
    EXPECT_EQ(columna(w.grid(), QStringLiteral("CLIENT_ADDRESS")),
              (QStringList{QStringLiteral("10.0.0.2/3050"), QStringLiteral("10.0.0.3/3050"), QStringLiteral("10.0.0.4/3050")}));
    // The access of user 99 has to stay in the list with an empty name; losing it would mean that
    // the log drops accesses whose user was deleted.
    EXPECT_EQ(columna(w.grid(), QStringLiteral("NOMBRE")), (QStringList{QStringLiteral("Ana Gil"), QString(), QStringLiteral("Baja")}));
    const QHeaderView* h = w.grid()->horizontalHeader();
    EXPECT_EQ(w.grid()->model()->headerData(w.grid()->columnOf(QStringLiteral("SYSTIME")), Qt::Horizontal).toString(),
              QStringLiteral("Fecha y hora"));
    EXPECT_FALSE(h->isSectionHidden(w.grid()->columnOf(QStringLiteral("NOMBRE"))));
    // The user's number stays in the model, where columnOf finds it, but its column is hidden in
    // favour of the name.
    EXPECT_TRUE(h->isSectionHidden(w.grid()->columnOf(QStringLiteral("USER_ID"))));

    // A narrower range, applied when the focus leaves a date box.
    w.desde->setDate(hoy.addDays(-6));
    w.hasta->setDate(hoy.addDays(-1));
    w.hasta->setFocus();
    // The filter is applied by a direct call, so the result does not depend on a focus event
    // reaching the window during the test.
    w.AplicaFiltro();
    EXPECT_EQ(columna(w.grid(), QStringLiteral("CLIENT_ADDRESS")), QStringList{QStringLiteral("10.0.0.3/3050")});

    // Unticked: every access, oldest first.
    w.filtrar->setChecked(false);
    w.AplicaFiltro();
    EXPECT_EQ(columna(w.grid(), QStringLiteral("CLIENT_ADDRESS")),
              (QStringList{QStringLiteral("10.0.0.1/3050"), QStringLiteral("10.0.0.2/3050"), QStringLiteral("10.0.0.3/3050"),
                           QStringLiteral("10.0.0.4/3050")}));
}

TEST_F(SeguridadVentanasTest, QuotaWindowShowsTheRealDiskFiguresAndTheUsersQuota)
{
    QTemporaryDir carpeta;
    ASSERT_TRUE(carpeta.isValid());
    TdmSeguridad& s = abre(TModoSeguridad::msInterno);
    ASSERT_EQ(s.Entra(QStringLiteral("ana"), QStringLiteral("secreta")), TResultadoLogin::Aceptado);
    {
        // The first window lives in its own block, so it is gone before the session user is
        // changed below.
        TFrmUsuariosEspacio w(dm.Contexto(), carpeta.path());
        w.show();
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Cuotas de disco"));
        const QStorageInfo disco(carpeta.path());
        EXPECT_EQ(w.ruta->text(), carpeta.path());
        EXPECT_EQ(w.total->text(), TamanoTexto(disco.bytesTotal()));
        // Only the total is compared with the disk. Free space can change between two readings,
        // but used plus available must add up to the total whatever the moment.
        EXPECT_EQ(w.graficoDisco->Usado() + w.graficoDisco->Disponible(), disco.bytesTotal());
        EXPECT_FALSE(w.panelUsuario->isHidden());
        EXPECT_EQ(w.usuario->text(), QStringLiteral("Ana Gil"));
        EXPECT_EQ(w.cuota->text(), TamanoTexto(5368709120LL));
        // Ana has no profile row with an upload folder in this test, so her use is not measured
        // again and stays at the stored 1073741824 bytes.
        EXPECT_EQ(w.usadoUsuario->text(), TamanoTexto(1073741824LL));
        EXPECT_EQ(w.disponibleUsuario->text(), TamanoTexto(5368709120LL - 1073741824LL));
        EXPECT_EQ(columna(w.grid(), QStringLiteral("NOMBRE")), (QStringList{QStringLiteral("Ana Gil"), QStringLiteral("Baja")}));
        // Ana has 5368709120 - 1073741824 = 4294967296 bytes left. The second user has no quota,
        // so nothing can be left of it and the cell is empty, not zero.
        EXPECT_EQ(columna(w.grid(), QStringLiteral("StrDisponible")), (QStringList{TamanoTexto(4294967296LL), QString()}));
        // The raw byte count stays hidden; the figures shown are the formatted texts of the Str
        // columns.
        EXPECT_TRUE(w.grid()->horizontalHeader()->isSectionHidden(w.grid()->columnOf(QStringLiteral("CUOTA"))));
    }
    // Nobody logged in and a folder that does not exist: the user panel is hidden, the disk
    // figures keep their placeholder, and the list is still shown.
    dm.Contexto().Usuario = -1;
    TFrmUsuariosEspacio w(dm.Contexto(), carpeta.path() + QStringLiteral("/no-existe"));
    w.show();
    EXPECT_TRUE(w.panelUsuario->isHidden());
    EXPECT_EQ(w.total->text(), TFrmUsuariosEspacio::kSinDato);
    EXPECT_EQ(w.grid()->model()->rowCount(), 2);
}

TEST_F(SeguridadVentanasTest, ProfileSavesPerCompanyAndItsTestMailReachesTheServer)
{
    // Ana already has a profile in company 2. It is there to show at the end that saving the
    // profile of company 1 leaves it alone.
    testsupport::exec(database.connection(), QStringLiteral("INSERT INTO SEGURIDADUSERCONFIG (USERID, EMPRESA, TELEFONO, EMAILUSEEMPRESACONFIG) "
                                                  "VALUES (1, 2, '900000002', 1)"));
    TdmSeguridad& s = abre(TModoSeguridad::msInterno);
    ASSERT_EQ(s.Entra(QStringLiteral("ana"), QStringLiteral("secreta")), TResultadoLogin::Aceptado);
    TdmSeguridadUserConfig perfil(dm.Contexto());
    // The profile row belongs to the session's user and company, so this call comes after the
    // login. No row exists yet for user 1 in company 1, and the later queries rely on the one it
    // provides.
    ASSERT_TRUE(perfil.AseguraPerfil());

    mailtest::SmtpSink sink;
    bool falta = false;
    // The server expects the account and password that are typed into the window below; the two
    // places must change together.
    const QString error = sink.start({mailtest::SmtpSink::Mode::Normal, false, false, QStringLiteral("ana@example.com:clave1")}, &falta);
    // falta tells a missing requirement of the mail server, which skips the test, from a failed
    // start, which makes the next assertion fail.
    if (falta) GTEST_SKIP() << error.toStdString();
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();

    TfrmSeguridadUserConfig w(perfil);
    w.show();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Perfil de usuario"));
    // A new profile uses the company's account: the sending fields are hidden.
    EXPECT_TRUE(w.usarEmpresa->isChecked());
    EXPECT_TRUE(w.panelServidor->isHidden() && w.tipoEnvio->isHidden() && w.html->isHidden());
    w.usarEmpresa->setChecked(false);
    EXPECT_FALSE(w.tipoEnvio->isHidden());
    EXPECT_FALSE(w.panelServidor->isHidden()) << "the first sending type is IMAP/SMTP";
    // The sending type is looked up by its stored code, not by the text shown. MAPI hands the
    // message to the system's mail client, so the server fields have no use and are hidden.
    w.tipoEnvio->setCurrentIndex(w.tipoEnvio->findData(QStringLiteral("MAPI")));
    EXPECT_TRUE(w.panelServidor->isHidden());
    w.tipoEnvio->setCurrentIndex(w.tipoEnvio->findData(QStringLiteral("IMAP")));
    EXPECT_FALSE(w.panelServidor->isHidden());

    escribe(w.telefono, QStringLiteral("961000001"));
    EXPECT_EQ(w.sumaSeleccion->checkState(), Qt::PartiallyChecked) << "empty: the company's value";
    // The box has three states: partly checked is stored as null, checked as 1. The test sets this
    // one and leaves the one for GRIDSELECCIONPERMANENTE alone, so both results can be read from
    // the row at the end.
    w.sumaSeleccion->setCheckState(Qt::Checked);
    escribe(w.smtpServidor, QStringLiteral("127.0.0.1"));
    // The port is taken from the running server, so it must be started before the window is filled
    // in.
    escribe(w.smtpPuerto, QString::number(sink.port()));
    escribe(w.smtpUsuario, QStringLiteral("ana@example.com"));
    escribe(w.smtpClave, QStringLiteral("clave1"));
    escribe(w.nombreRemitente, QStringLiteral("Ana Gil"));
    // The test message is sent before the window is accepted, so it has to use the values in the
    // boxes and not those of a saved profile.
    QTest::mouseClick(w.probar, Qt::LeftButton);
    EXPECT_EQ(dialogs.texts(), QStringList{kCorreoPruebaEnviado}) << "the success is told";
    const auto recibidos = sink.received();
    ASSERT_EQ(recibidos.size(), 1);
    EXPECT_EQ(QString::fromUtf8(mailtest::headerValue(recibidos[0].bytes, "Subject")), TfrmSeguridadUserConfig::kAsuntoPrueba);
    EXPECT_TRUE(recibidos[0].bytes.contains("Mensaje de prueba desde Velmora."));
    // The server records that the sender authenticated, so the typed user and password were really
    // used and not just accepted by the window.
    EXPECT_TRUE(recibidos[0].envelope.value(QStringLiteral("authenticated")).toBool());

    QTest::mouseClick(w.aceptar, Qt::LeftButton);
    EXPECT_EQ(w.result(), QDialog::Accepted);
    db::Connection& c = database.connection();
    EXPECT_EQ(testsupport::scalar(c, QStringLiteral("SELECT TELEFONO FROM SEGURIDADUSERCONFIG WHERE USERID = 1 AND EMPRESA = 1")).toString(),
              QStringLiteral("961000001"));
    EXPECT_EQ(testsupport::scalar(c, QStringLiteral("SELECT GRIDSUMASELECCION FROM SEGURIDADUSERCONFIG WHERE USERID = 1 AND EMPRESA = 1")).toInt(), 1);
    // A choice that was not touched has to stay null, so that the company's value still applies.
    EXPECT_TRUE(testsupport::scalar(c, QStringLiteral("SELECT GRIDSELECCIONPERMANENTE FROM SEGURIDADUSERCONFIG WHERE USERID = 1 AND EMPRESA = 1")).isNull());
    EXPECT_EQ(testsupport::scalar(c, QStringLiteral("SELECT TELEFONO FROM SEGURIDADUSERCONFIG WHERE USERID = 1 AND EMPRESA = 2")).toString(),
              QStringLiteral("900000002"));
    EXPECT_EQ(testsupport::scalar(c, QStringLiteral("SELECT EMAILSMTPPUERTO FROM SEGURIDADUSERCONFIG WHERE USERID = 1 AND EMPRESA = 1")).toInt(),
              sink.port());
    const QString clave = testsupport::scalar(c, QStringLiteral("SELECT EMAILSMTPCLAVE FROM SEGURIDADUSERCONFIG WHERE USERID = 1 AND EMPRESA = 1")).toString();
    // The text must not be empty, because an empty one would pass the next check without any
    // password having been stored.
    EXPECT_FALSE(clave.isEmpty());
    EXPECT_FALSE(clave.contains(QStringLiteral("clave1"))) << "the mail password is stored enciphered";
}

TEST_F(SeguridadVentanasTest, ProfileAsksBeforeLosingChanges)
{
    TdmSeguridad& s = abre(TModoSeguridad::msInterno);
    ASSERT_EQ(s.Entra(QStringLiteral("ana"), QStringLiteral("secreta")), TResultadoLogin::Aceptado);
    TdmSeguridadUserConfig perfil(dm.Contexto());
    ASSERT_TRUE(perfil.AseguraPerfil());
    TfrmSeguridadUserConfig w(perfil);
    w.show();
    escribe(w.telefono, QStringLiteral("961000009"));
    // The answer is prepared before the click because the question is asked and answered while the
    // click is being handled.
    dialogs.answer(idNo);
    QTest::mouseClick(w.cancelar, Qt::LeftButton);
    EXPECT_EQ(dialogs.texts(), QStringList{TfrmSeguridadUserConfig::kPreguntaCancelar});
    EXPECT_TRUE(w.isVisible());
    // With "No" the window stayed open with its change, so the same button asks again, and "Yes"
    // now closes it.
    dialogs.answer(idYes);
    QTest::mouseClick(w.cancelar, Qt::LeftButton);
    EXPECT_FALSE(w.isVisible());
    // The row exists since AseguraPerfil, so the null means that the typed phone number was never
    // stored.
    EXPECT_TRUE(testsupport::scalar(database.connection(), QStringLiteral("SELECT TELEFONO FROM SEGURIDADUSERCONFIG WHERE USERID = 1 AND EMPRESA = 1")).isNull());
}

TEST(SeguridadVentanasScreenshot, AdministrationWindowOfTheDemoCompany)
{
    TestDatabase database(TestDatabase::Transportes);
    testsupport::llenaDemo(database.connection());
    // There is no fixture here: the session is put together by hand over a single connection, used
    // for both of its members, and given company 1 before the security module is built.
    TContextoSesion sesion{database.connection(), database.connection()};
    TAjustesEmpresa empresa;
    empresa.EmpresaCodigo = 1;
    sesion.EstableceEmpresa(empresa);
    ScriptedDialogs dialogs;
    TdmSeguridad seguridad(sesion);
    ASSERT_TRUE(seguridad.Abre());
    {
        // The extra rows are added before the window is created, so they appear in its first
        // reading. The group comes before its member, and "consulta" is created disabled to have a
        // user of that kind in the picture.
        TdmSeguridadAdmin admin(sesion, 1);
        admin.AltaUsuario(QStringLiteral("consulta"), QStringLiteral("Consulta (baja)"), QString(), false);
        admin.AltaGrupo(QStringLiteral("Tráfico"), QStringLiteral("Planificación de viajes"));
        admin.AltaMiembro(QStringLiteral("trafico1"), QStringLiteral("Tráfico"));
    }
    TfrmSeguridadOpciones w(sesion, seguridad);
    w.resize(760, 520);
    w.show();
    // The window is grabbed only once it is on screen and has had a moment to finish its layout
    // and painting; an earlier grab could catch it half drawn.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QTest::qWait(200);
    ASSERT_GE(w.gridUsuarios->model()->rowCount(), 3);
    const QImage shot = w.grab().toImage();
    // The picture goes into the source tree only when the environment variable is set. An ordinary
    // run writes to the temporary folder and leaves the documentation unchanged.
    const QString out = qEnvironmentVariableIsSet("VELMORA_UPDATE_SCREENSHOTS")
                            ? QStringLiteral(VELMORA_SOURCE_DIR "/docs/screenshots/opciones-seguridad.png")
                            : QDir::temp().filePath(QStringLiteral("opciones-seguridad.png"));
    // QImage::save does not create missing folders, so the path is made first.
    QDir().mkpath(QFileInfo(out).absolutePath());
    EXPECT_TRUE(shot.save(out));
}

// The security items of the main window's "Herramientas" menu, per security mode.
TEST_F(SeguridadVentanasTest, MainWindowToolsMenuFollowsTheSecurityMode)
{
    struct Caso {
        TModoSeguridad modo;
        bool cambiarClave;
        bool perfil;
        bool usuarios;  // hidden without "Herramientas": nobody is logged in here
    };
    // With internal security, changing the password and the profile are offered even before a
    // login, while the user administration waits for one. In open mode it is the reverse:
    // administration is visible and the other two are not.
    for (const Caso& caso : {Caso{TModoSeguridad::msInterno, true, true, false}, Caso{TModoSeguridad::msAbierto, false, false, true}}) {
        SCOPED_TRACE(static_cast<int>(caso.modo));
        // The data module is shared by both rounds, so the second has to close the connection of
        // the first before abre connects again. The window and profile of the first round are
        // already destroyed when abre replaces the security module.
        if (dm.IBCTransportes.isOpen()) dm.Desconecta();
        TdmSeguridad& s = abre(caso.modo);
        TdmSeguridadUserConfig perfil(dm.Contexto());
        TfrmPrincipal p(&s, &perfil);
        QMenu* herramientas = p.findChild<QMenu*>(QStringLiteral("MnuHerramientas"));
        ASSERT_NE(herramientas, nullptr);
        // The ampersand that marks the shortcut letter is removed, so the texts can be compared
        // without depending on which letter was chosen.
        const auto texto = [](const QAction* a) { return a->text().remove(QLatin1Char('&')); };
        EXPECT_EQ(herramientas->title().remove(QLatin1Char('&')), QStringLiteral("Herramientas"));
        const QList<QAction*> items = herramientas->actions();
        // The size is asserted first because the checks below index up to item 7 directly.
        ASSERT_GE(items.size(), 8);
        EXPECT_EQ(items[0], p.actBarraHerramientas);
        EXPECT_TRUE(items[1]->isSeparator());
        EXPECT_EQ(texto(items[2]), QStringLiteral("Usuarios"));
        EXPECT_EQ(texto(items[3]), QStringLiteral("Cambiar contraseña"));
        EXPECT_EQ(texto(items[4]), QStringLiteral("Registro de accesos"));
        EXPECT_EQ(texto(items[5]), QStringLiteral("Cuotas de almacenamiento"));
        EXPECT_TRUE(items[6]->isSeparator());
        ASSERT_NE(items[7]->menu(), nullptr);
        EXPECT_EQ(texto(items[7]), QStringLiteral("Configuración"));
        // value(0) gives a null pointer for an empty submenu, so the comparison fails and the test
        // does not crash.
        EXPECT_EQ(items[7]->menu()->actions().value(0), p.actPerfilUsuario);
        EXPECT_EQ(texto(p.actPerfilUsuario), QStringLiteral("Perfil de usuario"));
        EXPECT_EQ(p.actUsuarios->isVisible(), caso.usuarios);
        EXPECT_EQ(p.actCambiarClave->isVisible(), caso.cambiarClave);
        EXPECT_EQ(p.actPerfilUsuario->isVisible(), caso.perfil);
    }
}

TEST_F(SeguridadVentanasTest, MainWindowToolsItemsOpenTheirWindows)
{
    TdmSeguridad& s = abre(TModoSeguridad::msInterno);
    TdmSeguridadUserConfig perfil(dm.Contexto());
    TfrmPrincipal p(&s, &perfil);
    p.show();

    // Nobody logged in: the profile does not open, a deferred warning says why.
    p.actPerfilUsuario->trigger();
    EXPECT_EQ(p.findChild<TfrmSeguridadUserConfig*>(), nullptr);
    // The warning is not shown inside the trigger but queued, so the pending events have to run
    // before its text can be checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs.texts(), QStringList{TfrmPrincipal::kSinUsuarioPerfil});

    ASSERT_EQ(s.Entra(QStringLiteral("ana"), QStringLiteral("secreta")), TResultadoLogin::Aceptado);
    p.actCambiarClave->trigger();
    // The trigger returns while the dialog is still open, so it can be found among the main
    // window's children and closed here before the next item is tried.
    auto* clave = p.findChild<TfrmCambiarClave*>();
    ASSERT_NE(clave, nullptr);
    EXPECT_TRUE(clave->isVisible());
    EXPECT_EQ(clave->windowTitle(), QStringLiteral("Cambiar contraseña"));
    clave->reject();

    p.actUsuarios->trigger();
    auto* opciones = p.findChild<TfrmSeguridadOpciones*>();
    ASSERT_NE(opciones, nullptr);
    EXPECT_EQ(opciones->windowTitle(), QStringLiteral("Opciones de seguridad"));
    opciones->reject();

    // The access log is one MDI child, brought to the front when asked for again.
    p.actRegistroAccesos->trigger();
    p.actRegistroAccesos->trigger();
    p.actCuotas->trigger();
    QStringList hijos;
    // Two requests for the access log and one for the quotas must give two children. The exact
    // list of object names fails if the second request opened another log.
    for (QMdiSubWindow* w : p.AreaTrabajo->subWindowList()) hijos << w->widget()->objectName();
    EXPECT_EQ(hijos, (QStringList{QStringLiteral("frmUsuariosLogPrincipal"), QStringLiteral("FrmUsuariosEspacio")}));

    // The profile item opened nothing without a user. Now that ana is logged in, her row is
    // prepared first, and the same action has to open the window.
    ASSERT_TRUE(perfil.AseguraPerfil());
    p.actPerfilUsuario->trigger();
    auto* ventana = p.findChild<TfrmSeguridadUserConfig*>();
    ASSERT_NE(ventana, nullptr);
    EXPECT_EQ(ventana->windowTitle(), QStringLiteral("Perfil de usuario"));
    ventana->accept();
}

TEST(ColorTextoTest, StoredColoursReadAndWriteBothWays)
{
    struct Caso {
        const char* texto;
        QColor color;
        const char* escrito;  // as written back
    };
    // Numbers hold blue, green and red from high to low: $00112233 is blue 11, green 22, red 33,
    // and $0000FFFF is red and green, so it is written back as clYellow. 16777215 is FFFFFF,
    // white. Names are read in any case and written in their usual form. -16777211 is FF000005 in
    // 32 bits, so like $80000005 it has its top byte set and gives no colour.
    const Caso casos[] = {
        {"clRed", QColor(255, 0, 0), "clRed"},
        {"CLNAVY", QColor(0, 0, 128), "clNavy"},
        {"clMoneyGreen", QColor(0xC0, 0xDC, 0xC0), "clMoneyGreen"},
        {"$00112233", QColor(0x33, 0x22, 0x11), "$00112233"},  // BGR order
        {"$0000FFFF", QColor(255, 255, 0), "clYellow"},
        {"16777215", QColor(255, 255, 255), "clWhite"},
        {"$80000005", QColor(), ""},  // system colour
        {"-16777211", QColor(), ""},
        {"clNoExiste", QColor(), ""},
        {"", QColor(), ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.texto);
        const QColor leido = TextoAColor(QString::fromLatin1(c.texto));
        // Validity is compared first and the components only for a valid colour, since an invalid
        // one has none worth comparing. It is written back as an empty text.
        EXPECT_EQ(leido.isValid(), c.color.isValid());
        if (c.color.isValid()) {
            EXPECT_EQ(leido.rgb(), c.color.rgb());
        }
        EXPECT_EQ(ColorATexto(leido), QString::fromLatin1(c.escrito));
    }
}

// Styles and branch edited through the menu item; the closed window's values apply at once.
TEST_F(SeguridadVentanasTest, ProfileFromTheMenuStoresStylesAndBranch)
{
    testsupport::exec(database.connection(), QStringLiteral("INSERT INTO DELEGACIONES (EMPRESA, CODIGO, DELEGACIONESNOMBRE) VALUES (1, 7, 'Valencia')"));
    TdmSeguridad& s = abre(TModoSeguridad::msInterno);
    ASSERT_EQ(s.Entra(QStringLiteral("ana"), QStringLiteral("secreta")), TResultadoLogin::Aceptado);
    TdmSeguridadUserConfig perfil(dm.Contexto());
    ASSERT_TRUE(perfil.AseguraPerfil());
    // The row is changed directly in the table after the profile was prepared, so the window must
    // show these values when the menu item opens it. $00112233 has no name, which tests that such
    // a colour gets its own entry in the list.
    testsupport::exec(database.connection(),
            QStringLiteral("UPDATE SEGURIDADUSERCONFIG SET TRANSFACTURADOCOLOR = '$00112233', TRANSFACTURADOFONDO = 'clYellow', "
                           "TRANSFACTURADOESTILOFUEN = 'B' WHERE USERID = 1 AND EMPRESA = 1"));
    // The session starts without a branch, so the 7 at the end can only come from the edited
    // profile.
    EXPECT_EQ(dm.Contexto().Delegacion, 0);

    TfrmPrincipal p(&s, &perfil);
    p.show();
    p.actPerfilUsuario->trigger();
    auto* w = p.findChild<TfrmSeguridadUserConfig*>();
    ASSERT_NE(w, nullptr);
    // The position in estilos decides the columns: 0 is TRANSESTFECHAVENCIDA, 1 is TRANSFACTURADO
    // and 3 is TRANSPENDIENTEVALORAR, as the queries below show. The reference is good only while
    // the window exists, so it is not used after accepting.
    auto& facturado = w->estilos[1];
    EXPECT_EQ(facturado.color->currentData().toString(), QStringLiteral("$00112233")) << "an unnamed colour is kept";
    EXPECT_EQ(facturado.fondo->currentData().toString(), QStringLiteral("clYellow"));
    EXPECT_EQ(facturado.fuente->currentText(), QStringLiteral("Negrita"));
    EXPECT_EQ(w->estilos[0].color->currentIndex(), 0) << "null is the default";

    // Delete clears a style back to the default; a named colour is stored by its name.
    facturado.fuente->setFocus();
    QTest::keyClick(facturado.fuente, Qt::Key_Delete);
    EXPECT_EQ(facturado.fuente->currentIndex(), 0);
    QTest::keyClick(facturado.fondo, Qt::Key_Delete);
    w->estilos[0].color->setCurrentIndex(w->estilos[0].color->findData(QStringLiteral("clRed")));
    w->estilos[3].fuente->setCurrentIndex(w->estilos[3].fuente->findData(QStringLiteral("S")));

    // The branch is chosen from the shared branches lookup.
    w->delegacion->SetValue(QStringLiteral("7"));
    EXPECT_EQ(w->delegacion->Text(), QStringLiteral("Valencia"));
    QTest::mouseClick(w->aceptar, Qt::LeftButton);
    // The main window takes up the new values after the profile window has closed, so pending
    // events are run before the table and the session are checked.
    QCoreApplication::processEvents();

    const QString fila = QStringLiteral(" FROM SEGURIDADUSERCONFIG WHERE USERID = 1 AND EMPRESA = 1");
    // Within this test the name hides the grid helper of the namespace: it reads one column of
    // ana's profile in company 1 straight from the table.
    auto columna = [&](const char* c) { return testsupport::scalar(database.connection(), QStringLiteral("SELECT ") + QLatin1String(c) + fila); };
    EXPECT_EQ(columna("TRANSESTFECHAVENCIDACOLOR").toString(), QStringLiteral("clRed"));
    EXPECT_EQ(columna("TRANSFACTURADOCOLOR").toString(), QStringLiteral("$00112233"));
    // A style cleared with Delete is stored as null, the same value an untouched one has, and not
    // as an empty text. The colour beside it, not edited, keeps its number exactly.
    EXPECT_TRUE(columna("TRANSFACTURADOFONDO").isNull());
    EXPECT_TRUE(columna("TRANSFACTURADOESTILOFUEN").isNull());
    // The text is trimmed so that the comparison does not depend on any padding from the database
    // column.
    EXPECT_EQ(columna("TRANSPENDIENTEVALORARESTILOFUEN").toString().trimmed(), QStringLiteral("S"));
    EXPECT_EQ(columna("DELEGACION").toInt(), 7);
    // The main window read the profile again: its branch is the session's.
    EXPECT_EQ(perfil.Valor(QStringLiteral("DELEGACION")).toInt(), 7);
    // The new branch has to arrive in three places: the profile's values, the security module and
    // the session context.
    EXPECT_EQ(s.UsuDelegacion(), 7);
    EXPECT_EQ(dm.Contexto().Delegacion, 7);
}

} // namespace

// The administrator sets a user's quota; the quota window measures what the user's upload folder
// holds, stores it and shows what is left, again after "Refrescar".
TEST_F(SeguridadVentanasTest, QuotaSetByTheAdministratorAndUseMeasuredFromTheUploadFolder)
{
    QTemporaryDir subidas;
    // Leaving the lambda destroys the file object, which closes and flushes it, so the full size
    // is on disk before a window measures the folder. A failed assertion only leaves the lambda,
    // not the test.
    const auto fichero = [&](const char* nombre, int bytes) {
        QFile f(QDir(subidas.path()).filePath(QString::fromLatin1(nombre)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(bytes, 'x'));
    };
    fichero("albaran.pdf", 3000);
    // The upload folder is part of the user's profile in the company. It is stored before the
    // session opens and points to the temporary folder, so the expected use is exactly the size of
    // the files written here.
    testsupport::exec(database.connection(), QStringLiteral("INSERT INTO SEGURIDADUSERCONFIG (USERID, EMPRESA, RDPRUTAINICIALGESTOR) "
                                                            "VALUES (1, 1, :R)"),
                      {{"R", subidas.path()}});
    TdmSeguridad& s = abre(TModoSeguridad::msInterno);
    ASSERT_EQ(s.Entra(QStringLiteral("ana"), QStringLiteral("secreta")), TResultadoLogin::Aceptado);
    {
        TfrmSeguridadOpciones w(dm.Contexto(), s);
        w.show();
        ASSERT_TRUE(w.gridUsuarios->focusKey(1));
        // The box follows the focused user: 5368709120 / 1048576 = 5120.
        EXPECT_EQ(w.cuota->value(), 5120) << "the stored quota in megabytes";
        w.cuota->setValue(2);
        QTest::mouseClick(w.establecerCuota, Qt::LeftButton);
        // The box works in megabytes and the table in bytes, so the 2 typed above is stored as 2 *
        // 1024 * 1024 = 2097152.
        EXPECT_EQ(testsupport::scalar(database.connection(), QStringLiteral("SELECT CUOTA FROM SEGURIDADUSERS WHERE USERID = 1")).toLongLong(),
                  2 * 1024 * 1024);
        ASSERT_TRUE(w.gridUsuarios->focusKey(2));
        // A null quota reads as 0, and the box shows 0 in words.
        EXPECT_EQ(w.cuota->value(), 0);
        EXPECT_EQ(w.cuota->text(), QStringLiteral("Sin cuota"));
    }
    const qint64 cuota = 2 * 1024 * 1024;
    TFrmUsuariosEspacio w(dm.Contexto(), subidas.path());
    w.show();
    // Opening the window is enough to measure: the stored 1073741824 is replaced by the 3000 bytes
    // found in the folder.
    EXPECT_EQ(testsupport::scalar(database.connection(), QStringLiteral("SELECT USADO FROM SEGURIDADUSERS WHERE USERID = 1")).toLongLong(), 3000);
    EXPECT_EQ(w.cuota->text(), TamanoTexto(cuota));
    EXPECT_EQ(w.usadoUsuario->text(), TamanoTexto(3000));
    // 2097152 - 3000 = 2094152 bytes are left.
    EXPECT_EQ(w.disponibleUsuario->text(), TamanoTexto(cuota - 3000));
    EXPECT_TRUE(testsupport::scalar(database.connection(), QStringLiteral("SELECT USADO FROM SEGURIDADUSERS WHERE USERID = 2")).isNull())
        << "a user without an upload folder is not measured";
    fichero("factura.pdf", 1000);
    // The new file is counted only when the refresh action runs: 3000 + 1000 = 4000, both in the
    // user's panel and in ana's row, the first of the list.
    w.refrescar->trigger();
    EXPECT_EQ(w.usadoUsuario->text(), TamanoTexto(4000));
    EXPECT_EQ(columna(w.grid(), QStringLiteral("StrUsado")).value(0), TamanoTexto(4000));
}
