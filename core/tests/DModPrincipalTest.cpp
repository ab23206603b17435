/*
 * Runs TDMPrincipal against a test database and checks its lookups, due dates, risk figures,
 * warnings and change events. The base fixture seeds two companies and two payment terms; a test
 * adds its own rows through the database's connection, then connects the data module and opens a
 * company, which loads the settings and lookups. Rows or settings changed later are seen only
 * after a refresh or a reopening. Message boxes go to ScriptedDialogs, which records them and
 * supplies the scripted ticks. Two derived fixtures add an ini file with a running event loop, and
 * a user who needs someone else's authorisation.
 */
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/Configuracion.h"
#include "core/ContextoSesion.h"
#include "core/DModPrincipal.h"
#include "core/Mensajes.h"
#include "core/tests/ConfiguracionPrueba.h"
#include "core/tests/ScriptedDialogs.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "testsupport/TestDatabase.h"
#include "base/Reloj.h"

using testsupport::TestDatabase;

namespace {


// Used for dates written into SQL literals, such as '2026-01-15'.
QString iso(const QDate& d) { return d.toString(Qt::ISODate); }
// Matches the date form in the warning texts, so expected messages can be built from the same
// QDate as the row.
QString corta(const QDate& d) { return d.toString(QStringLiteral("dd/MM/yyyy")); }

// Permissions and a login dialog for the tests: the "login" makes `usuarioLogin` current.
class SeguridadPrueba : public TSeguridadSesion {
public:
    // Permission names by user code. A user without an entry gets an empty list from value(), and
    // so holds no permission.
    QMap<int, QStringList> permisos;
    // A negative code plays a cancelled login.
    int usuarioLogin = -1;
    // Makes the permission check itself fail, to test that the session is put back when an
    // exception passes through.
    bool fallaComprobacion = false;
    // Counts the notices that the original user is back, so a test can tell a login attempt from
    // no attempt.
    int restablecidos = 0;
    bool Puede(const TContextoSesion& s, const QString& permiso) const override
    {
        // Thrown before the permissions are looked at, so it hits even a user who holds the
        // permission.
        if (fallaComprobacion) throw std::runtime_error("fallo de la seguridad");
        return permisos.value(s.Usuario).contains(permiso);
    }
    bool Autentica(TContextoSesion& s) override
    {
        // Leaves the session untouched, as a cancelled dialog would.
        if (usuarioLogin < 0) return false;
        s.Usuario = usuarioLogin;
        // Differs from the name the authorisation tests start with, so a name that was not
        // restored shows up.
        s.UsuarioNombre = QStringLiteral("autoriza");
        return true;
    }
    void UsuarioRestablecido(TContextoSesion&) override { ++restablecidos; }
};

// Holds the database, the recorded dialogs and the data module, with helpers that insert rows. The
// helpers write through the database's own connection, not through the module's, so the module
// meets the data as committed rows.
class DModPrincipalTest : public ::testing::Test {
protected:
    // Only seeds; it does not connect, because several tests must insert rows before the lookups
    // are loaded.
    void SetUp() override
    {
        db::Connection& c = database.connection();
        testsupport::exec(c, QStringLiteral("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL, DIRECCION, CP, POBLACION, PROVINCIA, "
                                  "TRANSPORTISTAPROPIO, LOGBDPATH, LOGMODE) VALUES (1, 'Transportes Uno', 'C/ Mayor 5', "
                                  "'46900', 'Torrent', 'Valencia', 1, '/var/log/velmora.fdb', 2)"));
        // Company 2 takes its customers from company 1, while company 1 leaves CLIENTESEMPRESA
        // null. The pair covers both ways of finding the customer company.
        testsupport::exec(c, QStringLiteral("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL, CLIENTESEMPRESA) VALUES (2, 'Filial', 1)"));
        // The due date tests rely on these two terms: code 30 adds 30 days, and code 1 has null
        // days and adds none.
        testsupport::exec(c, QStringLiteral("INSERT INTO FORMAPAGO (EMPRESA, CODIGO, NOMBRE, DIASVENCIMIENTO) VALUES (1, 30, '30 días', 30)"));
        testsupport::exec(c, QStringLiteral("INSERT INTO FORMAPAGO (EMPRESA, CODIGO, NOMBRE, DIASVENCIMIENTO) VALUES (1, 1, 'Contado', NULL)"));
    }

    // A failed connection prints the dialog texts gathered so far, since the reason is reported
    // there and not in the return value.
    void conecta()
    {
        TConfiguracionBD cfg = ConfiguracionPrueba(database.params());
        ASSERT_TRUE(dm.Conecta(cfg)) << dialogs.texts().join('|').toStdString();
    }

    void abre(int empresa = 1)
    {
        conecta();
        dm.AbreEmpresa(empresa);
    }

    // Takes the text after SET as raw SQL, for example "VIAJEAVISOCERTIFICADOS = 1", and applies
    // it to company 1. The company is opened again because its settings are read at that point.
    // The module must already be connected.
    void ajusta(const QString& asignaciones)
    {
        testsupport::exec(database.connection(), QStringLiteral("UPDATE EMPRESAS SET %1 WHERE CODIGO = 1").arg(asignaciones));
        dm.AbreEmpresa(1);
    }

    // Extra columns and values are two comma-separated lists in the same order. Each arg() call
    // fills the lowest marker left, so codigo fills both %3 places, and valores goes in last. Code
    // 3 gives the name 'Cliente 3'.
    void cliente(int codigo, const QString& columnas = {}, const QString& valores = {}, int empresa = 1)
    {
        testsupport::exec(database.connection(),
                QStringLiteral("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE%1) VALUES (%2, %3, 'Cliente %3'%4)")
                    .arg(columnas.isEmpty() ? QString() : QStringLiteral(", ") + columnas)
                    .arg(empresa)
                    .arg(codigo)
                    .arg(valores.isEmpty() ? QString() : QStringLiteral(", ") + valores));
    }

    // The due date is the input and the invoice date is set 30 days before it, as the risk tests
    // care about what is overdue. Company, year and series are fixed, so numero alone tells the
    // invoices apart. The total is text to keep decimals such as 250.25 exact. "F" means still
    // unpaid.
    void factura(int numero, int cliente, const QString& total, const QDate& vence, const char* pagado = "F")
    {
        testsupport::exec(database.connection(),
                QStringLiteral("INSERT INTO FACTURAS (EMPRESA, ANO, SERIE, NUMERO, FECHA, CLICODIGO, TOTAL, PAGADO, FECHAVENCIMIENTO) "
                               "VALUES (1, 2026, 'A', :N, :FECHA, :C, :TOTAL, :PAGADO, :VENCE)"),
                {{"N", numero}, {"FECHA", vence.addDays(-30)}, {"C", cliente}, {"TOTAL", total}, {"PAGADO", pagado}, {"VENCE", vence}});
    }

    // Declared first so that it is destroyed last: the data module, declared at the end, goes away
    // while the database and the dialogs still exist.
    TestDatabase database{TestDatabase::Transportes};
    ScriptedDialogs dialogs;
    TDMPrincipal dm;
};

// ---- session and lookups ----

TEST_F(DModPrincipalTest, CompanySettingsAndEveryLookupOpenForTheCurrentCompany)
{
    // Company 1 has every value checked below set in the seed except CLIENTESEMPRESA and the tax
    // number option, which test the defaults.
    abre(1);
    const TAjustesEmpresa& e = dm.Contexto().Empresa();
    EXPECT_EQ(e.EmpresaCodigo, 1);
    EXPECT_EQ(e.EmpresaClientesEmpresa, 1) << "CLIENTESEMPRESA null means the company itself";
    EXPECT_EQ(e.EmpresaTransportistaPropietario, 1);
    EXPECT_EQ(e.EmpresaLogMode, 2);
    EXPECT_FALSE(e.EmpresaFacturaCalculoRiesgoNIF);
    // Walks the enumeration by number, which relies on its values running without gaps from 0 to
    // kNumConsultas - 1.
    for (int i = 0; i < kNumConsultas; ++i) {
        const auto c = static_cast<TConsulta>(i);
        if (c == TConsulta::ArticulosProvAcre) continue; // opened only for a supplier mode
        EXPECT_TRUE(dm.Consulta(c).isOpen()) << dm.Consulta(c).objectName().toStdString();
    }
    db::RecordSet& empresa = dm.Consulta(TConsulta::Empresa);
    ASSERT_EQ(empresa.rowCount(), 1);
    // The address fields are put together from the columns: postcode, town and province become
    // "46900 Torrent (Valencia)". The seed gives no country, yet the postal country reads ESPAÑA.
    EXPECT_EQ(empresa.asString(QStringLiteral("DIRECCIONCOMPLETA")), QStringLiteral("C/ Mayor 5"));
    EXPECT_EQ(empresa.asString(QStringLiteral("DIRECCIONPOSTAL")), QStringLiteral("C/ Mayor 5"));
    EXPECT_EQ(empresa.asString(QStringLiteral("LOCALIDADPOSTAL")), QStringLiteral("46900 Torrent (Valencia)"));
    EXPECT_EQ(empresa.asString(QStringLiteral("PAISPOSTAL")), QStringLiteral("ESPAÑA"));
    EXPECT_EQ(dm.Consulta(TConsulta::EmpresasTodas).rowCount(), 2);

    // Opening a second company without closing the first must replace the settings and the
    // lookups. The customer company is now 1, taken from the row and not from the company's own
    // code.
    dm.AbreEmpresa(2);
    EXPECT_EQ(dm.Contexto().EmpresaClientesEmpresa(), 1);
    EXPECT_EQ(dm.Consulta(TConsulta::Empresa).asInt(QStringLiteral("CODIGO")), 2);
}

TEST_F(DModPrincipalTest, TheFirstCompanyIsTheLowestCode)
{
    conecta();
    EXPECT_EQ(dm.PrimeraEmpresa(), 1);
    // The rows vanish behind the module's back, so the second call passes only if it asks the
    // database again.
    testsupport::exec(database.connection(), QStringLiteral("DELETE FROM EMPRESAS"));
    EXPECT_EQ(dm.PrimeraEmpresa(), 0) << "a database without companies opens none";
}

TEST_F(DModPrincipalTest, RefreshAfterACommitReopensOnlyTheLookupsOfThatTable)
{
    abre(1);
    QList<TConsulta> reabiertas;
    // Records each lookup as it is reopened, which lets the test check what was left alone as well
    // as what was refreshed.
    QObject::connect(&dm, &TDMPrincipal::ConsultaRefrescada, [&](TConsulta c) { reabiertas.append(c); });
    testsupport::exec(database.connection(), QStringLiteral("INSERT INTO FORMAPAGO (EMPRESA, CODIGO, NOMBRE, DIASVENCIMIENTO) VALUES (1, 60, '60 días', 60)"));
    // The lower-case name must match the table FORMAPAGO. The list comparison is exact, so one
    // extra lookup reopened would fail here.
    dm.RefrescaTabla(QStringLiteral("formapago"));
    EXPECT_EQ(reabiertas, QList<TConsulta>{TConsulta::FormasDePago});
    EXPECT_GE(dm.FilaConsulta(TConsulta::FormasDePago, 60), 0);

    // One table can feed several lookups: suppliers, creditors and the combined counterparts view
    // all read PROVEEDORES. The customers lookup does not, and must not be reloaded.
    reabiertas.clear();
    dm.RefrescaTabla(QStringLiteral("PROVEEDORES"));
    EXPECT_TRUE(reabiertas.contains(TConsulta::Proveedores));
    EXPECT_TRUE(reabiertas.contains(TConsulta::Acreedores));
    EXPECT_TRUE(reabiertas.contains(TConsulta::CliAcreProvTrans));
    EXPECT_FALSE(reabiertas.contains(TConsulta::Clientes));
}

TEST_F(DModPrincipalTest, CustomersLookupFollowsTheCustomerCompanyAndTheUserVisibility)
{
    // User 5 owns customer 1 and shares customer 2, and user 6 owns customer 3. These three rows
    // give each user in the table below a different view.
    cliente(1, QStringLiteral("USUARIO"), QStringLiteral("5"));
    cliente(2, QStringLiteral("USUARIOCOMPARTIDO"), QStringLiteral("5"));
    cliente(3, QStringLiteral("USUARIO"), QStringLiteral("6"));
    cliente(9, {}, {}, 2); // a customer of the second company's own file, unused by it
    abre(2);
    auto codigos = [&] {
        QList<int> r;
        db::RecordSet& c = dm.Consulta(TConsulta::Clientes);
        for (int i = 0; i < c.rowCount(); ++i) r.append(c.valueAt(i, c.fieldIndex(QStringLiteral("CODIGO"))).toInt());
        // Sorted so that the comparison does not depend on the order the lookup uses.
        std::sort(r.begin(), r.end());
        return r;
    };
    // No restriction applies yet, so the three customers of company 1 appear, and number 9 of
    // company 2 does not.
    EXPECT_EQ(codigos(), (QList<int>{1, 2, 3}));

    // The company setting names the permission that lifts the restriction; the name must equal the
    // one given to user 7 below.
    testsupport::exec(database.connection(), QStringLiteral("UPDATE EMPRESAS SET CLIPERMISOVERTODOS = 'VerClientes' WHERE CODIGO = 2"));
    auto seguridad = std::make_unique<SeguridadPrueba>();
    seguridad->permisos[7] = {QStringLiteral("VerClientes")};
    // The context takes ownership of the object, so its permissions are filled in before the move.
    dm.Contexto().EstableceSeguridad(std::move(seguridad));
    struct Caso {
        TModoSeguridadViajes modo;
        int usuario;
        QList<int> esperado;
    };
    // Only mvUsuario filters by user. User 5 sees 1 and 2 there, but all three customers under
    // mvDelegacion and mvAbierto, and user 7 sees all three through the permission alone.
    const Caso casos[] = {
        {TModoSeguridadViajes::mvUsuario, 5, {1, 2}},        // own and shared customers
        {TModoSeguridadViajes::mvUsuario, 6, {3}},
        {TModoSeguridadViajes::mvUsuario, 7, {1, 2, 3}},     // holds the see-all permission
        {TModoSeguridadViajes::mvDelegacion, 5, {1, 2, 3}},
        {TModoSeguridadViajes::mvAbierto, 5, {1, 2, 3}},
    };
    for (const Caso& c : casos) {
        // Mode and user are set before the company is opened, because the customer filter is fixed
        // when the lookup is loaded.
        dm.Contexto().ModoViajes = c.modo;
        dm.Contexto().Usuario = c.usuario;
        dm.AbreEmpresa(2);
        EXPECT_EQ(codigos(), c.esperado) << "user " << c.usuario << " mode " << int(c.modo);
    }
}

TEST_F(DModPrincipalTest, LookupContentsFollowTheCompanySettings)
{
    db::Connection& c = database.connection();
    // Suppliers and creditors share one table and differ by ESACREEDOR. The third row belongs to
    // company 2 and must not show up in any list of company 1.
    testsupport::exec(c, QStringLiteral("INSERT INTO PROVEEDORES (EMPRESA, CODIGO, NOMBRE, ESACREEDOR) VALUES (1, 1, 'Proveedor', 0)"));
    testsupport::exec(c, QStringLiteral("INSERT INTO PROVEEDORES (EMPRESA, CODIGO, NOMBRE, ESACREEDOR) VALUES (1, 2, 'Acreedor', 1)"));
    testsupport::exec(c, QStringLiteral("INSERT INTO PROVEEDORES (EMPRESA, CODIGO, NOMBRE, ESACREEDOR) VALUES (2, 3, 'De otra', 0)"));
    // Carrier 1 is the company's own, through TRANSPORTISTAPROPIO = 1 in the seed. Its main
    // contact is number 2, so the address expected later is that of the second contact and not the
    // first one found.
    testsupport::exec(c, QStringLiteral("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE, CONTACTOPRINCIPAL) VALUES (1, 1, 'Propio', 2)"));
    testsupport::exec(c, QStringLiteral("INSERT INTO TRANSPORTISTASCONTACTOS (EMPRESA, TRANSPORTISTA, CODIGO, EMAIL) VALUES (1, 1, 1, 'otro@x.es')"));
    testsupport::exec(c, QStringLiteral("INSERT INTO TRANSPORTISTASCONTACTOS (EMPRESA, TRANSPORTISTA, CODIGO, EMAIL) VALUES (1, 1, 2, 'jefe@x.es')"));
    testsupport::exec(c, QStringLiteral("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE, COLABORADOR) VALUES (1, 2, 'Colaborador', 1)"));
    testsupport::exec(c, QStringLiteral("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE) VALUES (1, 3, 'Ajeno')"));
    // Vehicle n belongs to carrier n, so M1 is the company's own, M2 a collaborator's and M3 an
    // outsider's.
    for (int v = 1; v <= 3; ++v)
        testsupport::exec(c, QStringLiteral("INSERT INTO VEHICULOS (EMPRESA, CODIGO, CODTRANSPORTISTA, MATRICULA) VALUES (1, %1, %1, 'M%1')").arg(v));
    testsupport::exec(c, QStringLiteral("INSERT INTO CONDUCTORES (EMPRESA, CODIGO, NOMBRE, APELLIDO1, APELLIDO2) VALUES (1, 1, 'Ana', 'Gil', 'Pons')"));
    abre(1);
    // Collects one column in the lookup's own row order, so the comparisons below check the order
    // as well as the content.
    const auto columna = [&](TConsulta q, const char* campo) {
        QStringList r;
        db::RecordSet& s = dm.Consulta(q);
        for (int i = 0; i < s.rowCount(); ++i) r.append(s.valueAt(i, s.fieldIndex(QString::fromLatin1(campo))).toString());
        return r;
    };
    EXPECT_EQ(columna(TConsulta::Proveedores, "NOMBRE"), QStringList{QStringLiteral("Proveedor")});
    EXPECT_EQ(columna(TConsulta::Acreedores, "NOMBRE"), QStringList{QStringLiteral("Acreedor")});
    // The own vehicles include those of collaborators, which is why M2 is listed and M3 is not.
    EXPECT_EQ(columna(TConsulta::VehiculosPropios, "MATRICULA"), (QStringList{QStringLiteral("M1"), QStringLiteral("M2")}));
    EXPECT_EQ(columna(TConsulta::Conductores, "NOMCOMPLETO"), QStringList{QStringLiteral("Ana Gil Pons")});
    const int propio = dm.FilaConsulta(TConsulta::Transportistas, 1);
    ASSERT_GE(propio, 0);
    db::RecordSet& t = dm.Consulta(TConsulta::Transportistas);
    EXPECT_EQ(t.valueAt(propio, t.fieldIndex(QStringLiteral("CTPPALEMAIL"))).toString(), QStringLiteral("jefe@x.es"));
    EXPECT_FALSE(dm.Consulta(TConsulta::ArticulosProvAcre).isOpen()) << "no article supplier mode";

    struct Caso {
        int modo;
        QStringList esperado;
    };
    // Mode 1 gives suppliers, 2 creditors, 3 both and 0 none. In mode 3 "Acreedor", code 2, comes
    // before "Proveedor", code 1, so the rows are not in code order.
    const Caso casos[] = {
        {1, {QStringLiteral("Proveedor")}},
        {2, {QStringLiteral("Acreedor")}},
        {3, {QStringLiteral("Acreedor"), QStringLiteral("Proveedor")}},
        {0, {}},
    };
    for (const Caso& k : casos) {
        testsupport::exec(c, QStringLiteral("UPDATE EMPRESAS SET ARTICULOSPROVACRE = %1 WHERE CODIGO = 1").arg(k.modo));
        dm.AbreEmpresa(1);
        // Refreshing suppliers and creditors right after opening must leave the article lookup
        // with the same rows for the mode.
        dm.RefrescaProveedores();
        dm.RefrescaAcreedores();
        // Mode 0 is also refreshed directly, and must end without the rows that mode 3 left in the
        // pass before.
        if (k.modo == 0) dm.Refresca(TConsulta::ArticulosProvAcre);
        EXPECT_EQ(columna(TConsulta::ArticulosProvAcre, "NOMBRE"), k.esperado) << "mode " << k.modo;
    }
}

TEST_F(DModPrincipalTest, ClosedCustomerAndCarrierLookupsStayClosedOnRefresh)
{
    conecta();
    // Sets the company settings without AbreEmpresa, which would open the lookups. They are still
    // closed here, and that is the state this test needs.
    dm.Contexto().EstableceEmpresa(LeeAjustesEmpresa(dm.IBCTransportes, 1));
    // With false, a closed lookup stays closed; only true, used further down, opens it.
    dm.RefrescaClientes(false);
    dm.RefrescaTransportistas(false);
    EXPECT_FALSE(dm.Consulta(TConsulta::Clientes).isOpen());
    EXPECT_FALSE(dm.Consulta(TConsulta::Transportistas).isOpen());
    EXPECT_FALSE(dm.Consulta(TConsulta::CliAcreProvTrans).isOpen());
    // The full refresh keeps customers closed too, but it does open the combined view, because
    // refreshing suppliers reloads it whatever the flag says.
    dm.RefrescaTodo(false);
    EXPECT_FALSE(dm.Consulta(TConsulta::Clientes).isOpen());
    EXPECT_TRUE(dm.Consulta(TConsulta::CliAcreProvTrans).isOpen()) << "suppliers reopen the counterparts view";
    dm.RefrescaClientes(true);
    EXPECT_TRUE(dm.Consulta(TConsulta::Clientes).isOpen());
    // An unknown company code is an error and does not yield default settings.
    EXPECT_THROW(LeeAjustesEmpresa(dm.IBCTransportes, 42), std::exception);
}

TEST_F(DModPrincipalTest, BothConnectionFailuresAreShown)
{
    TConfiguracionBD cfg;
    // Server, user and password are the working ones, so the missing directory is what makes the
    // connection fail.
    cfg.Server = database.params().server;
    cfg.Username = database.params().user;
    cfg.Path = database.dir() + QStringLiteral("/no-existe/");
    cfg.BDFilename = QStringLiteral("NADA.FDB");
    cfg.EstablecePassword(database.params().password);
    EXPECT_FALSE(dm.Conecta(cfg));
    const QStringList textos = dialogs.texts();
    // Both connections are tried even though the first fails, and each reports its own error. The
    // order is fixed: IBO first, then FIB.
    ASSERT_EQ(textos.size(), 2) << textos.join('|').toStdString();
    EXPECT_TRUE(textos[0].startsWith(QStringLiteral("Ha ocurrido un error conectando con el servidor BD (IBO):\r\n")));
    EXPECT_TRUE(textos[1].startsWith(QStringLiteral("Ha ocurrido un error conectando con el servidor BD (FIB):\r\n")));
    EXPECT_FALSE(dm.EventosRegistrados());
}

TEST_F(DModPrincipalTest, OdometerIsStoredOnlyWithAVehicleAndKilometres)
{
    testsupport::exec(database.connection(), QStringLiteral("INSERT INTO VEHICULOS (EMPRESA, CODIGO, MATRICULA, KILOMETROS) VALUES (1, 4, '1234BCD', 1000)"));
    abre(1);
    EXPECT_EQ(dm.VehiculoKm(4), 1000);
    // Zero kilometres means nothing to store, so the 1000 already there must survive.
    dm.FijaVehiculoKm(4, 0);
    EXPECT_EQ(dm.VehiculoKm(4), 1000);
    // An unknown vehicle must pass without an exception and without touching vehicle 4.
    dm.FijaVehiculoKm(5, 2000); // no such vehicle
    dm.FijaVehiculoKm(4, 1500);
    // Committed: another attachment sees it.
    db::Transaction t(database.connection());
    db::Query q(t, QStringLiteral("SELECT KILOMETROS FROM VEHICULOS WHERE EMPRESA = 1 AND CODIGO = 4"));
    q.execute();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.field(0).asInt(), 1500);
}

TEST_F(DModPrincipalTest, ContextVariablesTravelAsBoundValues)
{
    abre(1);
    // Writes the session variables on the module's connection, so they must be read back through
    // that same connection.
    dm.SetDBContext();
    {
        db::Transaction t(dm.IBCTransportes);
        db::Query q(t, QStringLiteral("SELECT RDB$GET_CONTEXT('USER_SESSION', 'NOMBREUSUARIO'), RDB$GET_CONTEXT('USER_SESSION', 'LOGBD'), "
                                      "RDB$GET_CONTEXT('USER_SESSION', 'LOGMODE') FROM RDB$DATABASE"));
        q.execute();
        ASSERT_TRUE(q.next());
        // Nobody has logged in, so the variable carries -1. The other two come from the settings
        // of company 1.
        EXPECT_EQ(q.field(0).asString(), QStringLiteral("-1"));
        EXPECT_EQ(q.field(1).asString(), QStringLiteral("/var/log/velmora.fdb"));
        EXPECT_EQ(q.field(2).asString(), QStringLiteral("2"));
    }
    db::Transaction t(dm.IBCTransportes);
    // This text would end a quoted literal and start a new statement if it were pasted into the
    // SQL. Bound as a value, it comes back unchanged and both companies are still counted.
    const QString raro = QStringLiteral("1'); DELETE FROM EMPRESAS; --");
    // Variables in USER_TRANSACTION live as long as their transaction, so setting and reading
    // share t.
    dm.SetContextUserTransaction(t, QStringLiteral("AppLogTriggerEnabled"), raro);
    // A null value must read back as NULL, not as an empty text.
    dm.SetContextUserTransaction(t, QStringLiteral("Vacia"), QVariant());
    db::Query q(t, QStringLiteral("SELECT RDB$GET_CONTEXT('USER_TRANSACTION', 'AppLogTriggerEnabled'), "
                                  "RDB$GET_CONTEXT('USER_TRANSACTION', 'Vacia'), (SELECT COUNT(*) FROM EMPRESAS) FROM RDB$DATABASE"));
    q.execute();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.field(0).asString(), raro);
    EXPECT_TRUE(q.field(1).isNull());
    EXPECT_EQ(q.field(2).asInt(), 2);
}

// ---- events ----

class EventosTest : public DModPrincipalTest {
protected:
    // Points the configuration at temporary directories, writes the given ini text and loads it.
    // The variables and the file must be in place before InicializaConfiguracion, and the call
    // must come before the module connects. Opening for writing empties the file, so it can be
    // called again with another text.
    void configura(const QByteArray& ini)
    {
        qputenv("VELMORA_ETC", etc.path().toLocal8Bit());
        qputenv("VELMORA_HOME", home.path().toLocal8Bit());
        QFile f(QDir(programa.path()).filePath(QStringLiteral("Velmora.ini")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ini);
        f.close();
        InicializaConfiguracion(programa.path());
    }
    // Undoes configura, so the environment does not leak into later tests. It may run after a test
    // has already closed the configuration itself, so a second close has to be accepted.
    void TearDown() override
    {
        CierraConfiguracion();
        qunsetenv("VELMORA_ETC");
        qunsetenv("VELMORA_HOME");
    }
    // Waits with the event loop running. A plain sleep would hold back the queued signals and
    // timers that these tests wait for.
    static void espera(int ms)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // Each is a fresh directory, deleted with the fixture; only programa receives a file.
    QTemporaryDir etc, home, programa;
};

TEST_F(EventosTest, AnotherConnectionsBurstOfCustomerChangesRefreshesTheLookupOnce)
{
    // Has to come before abre(), because connecting decides from this option whether events are
    // registered. It also sets the security modes checked below.
    configura("[Opciones]\nEventosFirebird=1\n[Seguridad]\nModo=Interno\nViajes=Usuario\n");
    cliente(1);
    abre(1);
    ASSERT_TRUE(dm.EventosRegistrados());
    EXPECT_EQ(dm.Contexto().ModoSeguridad, TModoSeguridad::msInterno);
    EXPECT_EQ(dm.Contexto().ModoViajes, TModoSeguridadViajes::mvUsuario);
    int clientes = 0, transportistas = 0, estado = 0;
    QObject::connect(&dm, &TDMPrincipal::CambioClientes, [&] { ++clientes; });
    QObject::connect(&dm, &TDMPrincipal::CambioTransportistas, [&] { ++transportistas; });
    QObject::connect(&dm, &TDMPrincipal::CambioEstadoFacturacion, [&] { ++estado; });
    espera(300); // the first delivery only fills the counters

    // The changes come from a separate connection, as they would from another user's program.
    db::Connection otra;
    otra.open(database.params());
    // Separate commits, each delivered on its own.
    for (int i = 0; i < 4; ++i) {
        testsupport::exec(otra, QStringLiteral("UPDATE CLIENTES SET NOMBRE = :N WHERE EMPRESA = 1 AND CODIGO = 1"),
                {{"N", QStringLiteral("Renombrado %1").arg(i)}});
        // Lets each commit be delivered before the next, so the module meets four separate notices
        // and has to merge them itself.
        espera(10);
    }
    // Waits up to five seconds for the first signal, which allows for a slow machine.
    QElapsedTimer t;
    t.start();
    while (clientes == 0 && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Keeps listening after the first signal; without this pause a second refresh would arrive
    // unseen and the count of one would prove nothing.
    espera(400);
    EXPECT_EQ(clientes, 1);
    EXPECT_EQ(transportistas, 0);
    // A customer change also signals the invoicing state, merged into one notice as well.
    EXPECT_EQ(estado, 1);
    db::RecordSet& c = dm.Consulta(TConsulta::Clientes);
    // The row must exist before it is read. Its name is from the fourth update, i = 3, so the
    // single refresh ran after the whole burst and not after its first commit.
    ASSERT_GE(dm.FilaConsulta(TConsulta::Clientes, 1), 0);
    EXPECT_EQ(c.valueAt(dm.FilaConsulta(TConsulta::Clientes, 1), c.fieldIndex(QStringLiteral("NOMBRE"))).toString(),
              QStringLiteral("Renombrado 3"));
}

TEST_F(EventosTest, EventsStayOffUnlessTheOptionIsOne)
{
    // Covers a zero, a missing entry and a word. None of them is "1", so none turns the events on.
    for (const QByteArray& ini : {QByteArray("[Opciones]\nEventosFirebird=0\n"), QByteArray("[Opciones]\n"),
                                 QByteArray("[Opciones]\nEventosFirebird=si\n")}) {
        configura(ini);
        // The same module connects again on each pass, so every pass must take up the new
        // configuration.
        conecta();
        EXPECT_FALSE(dm.EventosRegistrados()) << ini.toStdString();
        CierraConfiguracion();
    }
}

// ---- due dates ----

TEST_F(DModPrincipalTest, DueDates)
{
    // The payment terms belong to the company, so one must be open before a due date can be worked
    // out.
    abre(1);
    using O = std::optional<int>;
    // An empty optional means that the payment day, or the maximum day, is not set.
    const O no;
    // Holds a term, up to three payment days, the last day of the month allowed for a due date,
    // the starting date and the expected result.
    struct Caso {
        const char* que;
        int forma;
        O d1, d2, d3, maximo;
        QDate fecha, esperado;
    };
    // The term is added first, then the maximum day is applied, then the next payment day is
    // sought. In the first case 15 Jan plus 30 days is 14 Feb, and the next payment day is 25 Feb.
    // A maximum of 20 moves 22 Mar to 1 Apr, and with days 5 and 15 on to 5 Apr. 27 Nov plus 30
    // days is 27 Dec, past day 25, hence 10 Jan. Day 31 shrinks to the month's last day.
    const Caso casos[] = {
        {"30 days from 15 Jan, days 10 and 25", 30, 10, 25, no, no, {2026, 1, 15}, {2026, 2, 25}},
        {"day 31 in February", 1, 31, no, no, no, {2026, 2, 10}, {2026, 2, 28}},
        {"day 31 in a leap February", 1, 31, no, no, no, {2028, 2, 10}, {2028, 2, 29}},
        {"day 31 in April", 1, 31, no, no, no, {2026, 4, 15}, {2026, 4, 30}},
        {"maximum 20, due 22 Mar", 1, no, no, no, 20, {2026, 3, 22}, {2026, 4, 1}},
        {"maximum 20, then the payment days", 1, 5, 15, no, 20, {2026, 3, 22}, {2026, 4, 5}},
        {"after every day: day 1 of next month", 30, 10, 25, no, no, {2026, 11, 27}, {2027, 1, 10}},
        {"empty second day never matches", 1, 10, no, 25, no, {2026, 5, 20}, {2026, 5, 25}},
        {"on the day itself", 1, 10, 25, no, no, {2026, 5, 25}, {2026, 5, 25}},
        {"unknown term: no days added", 99, no, no, no, no, {2026, 5, 20}, {2026, 5, 20}},
        {"day 0 counts as none", 30, 0, no, no, 0, {2026, 1, 15}, {2026, 2, 14}},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(dm.CalculaVencimiento(c.forma, c.d1, c.d2, c.d3, c.maximo, c.fecha), c.esperado) << c.que;
}

TEST_F(DModPrincipalTest, IssuedAndReceivedDueDatesTakeTheCounterpartsPaymentDays)
{
    // Customer 1 pays on days 10 and 25 and counts the term from the sending of the documents;
    // customer 2 pays on day 5 and counts from the invoice.
    cliente(1, QStringLiteral("DIAPAGO1, DIAPAGO2, VTOSENVIODOC"), QStringLiteral("10, 25, 1"));
    cliente(2, QStringLiteral("DIAPAGO1"), QStringLiteral("5"));
    testsupport::exec(database.connection(), QStringLiteral("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE, DIAPAGO1) VALUES (1, 3, 'T', 15)"));
    testsupport::exec(database.connection(), QStringLiteral("INSERT INTO PROVEEDORES (EMPRESA, CODIGO, NOMBRE, ESACREEDOR, DIAPAGO1) VALUES (1, 4, 'A', 1, 28)"));
    abre(1);
    const QDate enero(2026, 1, 15), documentos(2026, 1, 28);
    // No document date is given, so the term runs from the invoice: 14 Feb, then day 25.
    EXPECT_EQ(dm.CalculaVencimientoEmitida(1, 30, enero), QDate(2026, 2, 25));
    // 28 Jan plus 30 days is 27 Feb, which is past day 25, so the date moves to 10 Mar.
    EXPECT_EQ(dm.CalculaVencimientoEmitida(1, 30, enero, documentos), QDate(2026, 3, 10)) << "counted from the documents";
    EXPECT_EQ(dm.CalculaVencimientoEmitida(2, 30, enero, documentos), QDate(2026, 3, 5)) << "customer without VtosEnvioDoc";
    // An invalid document date counts as none, and the invoice date is used as before.
    EXPECT_EQ(dm.CalculaVencimientoEmitida(1, 30, enero, QDate()), QDate(2026, 2, 25));
    EXPECT_EQ(dm.CalculaVencimientoEmitida(77, 30, enero), QDate(2026, 2, 14)) << "unknown customer: the term alone";

    // The type text decides which table supplies the payment days. 14 Feb moves to day 15 for the
    // carrier and to day 28 for the creditor.
    EXPECT_EQ(dm.CalculaVencimientoRecibida(QStringLiteral("Transportista"), 3, 30, enero), QDate(2026, 2, 15));
    EXPECT_EQ(dm.CalculaVencimientoRecibida(QStringLiteral("Acreedor"), 4, 30, enero), QDate(2026, 2, 28));
    // An unknown type gives the starting date back, without even the 30 days of the term.
    EXPECT_EQ(dm.CalculaVencimientoRecibida(QStringLiteral("Otro"), 4, 30, enero), enero);
    // The maximum day for received invoices is a company setting, unlike the direct calls above,
    // where it was a parameter.
    ajusta(QStringLiteral("FACRECVENCIMIENTODIAMAXIMO = 20"));
    EXPECT_EQ(dm.CalculaVencimientoRecibida(QStringLiteral("Acreedor"), 4, 30, QDate(2026, 1, 25)), QDate(2026, 3, 28))
        << "24 Feb is past the maximum: 1 Mar, then day 28";

    EXPECT_FALSE(TDMPrincipal::CalculaFechaLimitePago(30, QDate()).isValid());
    // 30 December 1899 is treated like a missing date, so it must not produce a limit.
    EXPECT_FALSE(TDMPrincipal::CalculaFechaLimitePago(30, QDate(1899, 12, 30)).isValid());
    // The limit falls 60 days after 15 Jan, although the argument is 30. The method is static and
    // needs no open company.
    EXPECT_EQ(TDMPrincipal::CalculaFechaLimitePago(30, QDate(2026, 1, 15)), QDate(2026, 3, 16));
}

// ---- risk ----

TEST_F(DModPrincipalTest, RiskByModeWithInvoicesTripsAndReceivedInvoices)
{
    // The rows are dated relative to the program's own clock, so what is overdue stays overdue on
    // whatever day the test runs.
    const QDate hoy = reloj::hoy();
    db::Connection& c = database.connection();
    // Customers 1 and 2 and supplier 8 share one tax number, which links them when the risk is
    // worked out by NIF.
    cliente(1, QStringLiteral("NIF, AVISORIESGO, RIESGOCONCEDIDO"), QStringLiteral("'B12345678', 1, 5000"));
    cliente(2, QStringLiteral("NIF"), QStringLiteral("'B12345678'"));
    testsupport::exec(c, QStringLiteral("INSERT INTO PROVEEDORES (EMPRESA, CODIGO, NOMBRE, ESACREEDOR, NIF) VALUES (1, 8, 'Mismo NIF', 0, 'B12345678')"));
    factura(1, 1, QStringLiteral("1000"), hoy.addDays(1));        // due tomorrow
    factura(2, 1, QStringLiteral("200"), hoy.addDays(-1));        // overdue
    factura(3, 1, QStringLiteral("999"), hoy.addDays(-5), "T");   // paid
    factura(4, 2, QStringLiteral("40"), hoy.addDays(-1));         // same tax number, other code
    // Trips in state 9 are cancelled, which must keep trip 4 and its 6000 out of the risk.
    testsupport::exec(c, QStringLiteral("INSERT INTO TRANSPESTADO (CODIGO, NOMBRE, CANCELADO) VALUES (9, 'Anulado', 1)"));
    // Adds a trip of customer 1. The state is null unless one is given.
    const auto viaje = [&](int codigo, const QString& total, const QDate& carga, QVariant estado = {}) {
        testsupport::exec(c, QStringLiteral("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, CODCLIENTE, TOTAL, FECHAESTIMADACARGA, ESTADO) "
                                  "VALUES (1, 2026, :C, 1, :T, :F, :E)"),
                {{"C", codigo}, {"T", total}, {"F", carga}, {"E", estado}});
    };
    // Adds a trip line. A null facturada leaves the three invoice columns null, meaning not
    // invoiced; a number links the line to that invoice of 2026, series A.
    const auto linea = [&](int viaje, int numero, QVariant facturada) {
        testsupport::exec(c, QStringLiteral("INSERT INTO VIAJESLINEAS (EMPRESA, ANO, CODVIAJE, NUMEROLINEA, FACTURAANO, FACTURASERIE, FACTURANUMERO) "
                                  "VALUES (1, 2026, :V, :N, :A, :S, :F)"),
                {{"V", viaje}, {"N", numero}, {"A", facturada.isNull() ? QVariant() : QVariant(2026)},
                 {"S", facturada.isNull() ? QVariant() : QVariant(QStringLiteral("A"))}, {"F", facturada}});
    };
    viaje(1, QStringLiteral("300"), hoy.addDays(-2));   // done, not invoiced
    linea(1, 1, {});
    viaje(2, QStringLiteral("70"), hoy.addDays(3));     // still to load
    viaje(3, QStringLiteral("5000"), hoy.addDays(-2));  // one line invoiced: out
    linea(3, 1, {});
    linea(3, 2, 1);
    viaje(4, QStringLiteral("6000"), hoy.addDays(-2), 9); // cancelled
    // An unpaid received invoice of 500. It can only lower the risk through the shared tax number.
    testsupport::exec(c, QStringLiteral("INSERT INTO FACTURASAJENAS (EMPRESA, ANO, SERIE, NUMERO, TIPOPROVEEDOR, ACREPROVCODIGO, TOTAL, PAGADO, "
                              "FECHA, FECHAVENCIMIENTO) VALUES (1, 2026, 'R', 1, 'Proveedor', 8, 500, 'F', :F, :F)"),
               {{"F", hoy.addDays(10)}});
    abre(1);

    struct Caso {
        int modo;
        bool porNif;
        const char* vivo;
    };
    // Mode 1 counts overdue invoices, 200, and mode 2 also those not yet due, 1200. Mode 3 adds
    // trips already loaded to the overdue ones, and mode 4 adds the 370 of pending trips to the
    // 1200. Mode 5 further subtracts received invoices, but only by NIF. By NIF customer 2 brings
    // in 40 more, so 200 becomes 240. Modes 0 and 6 give nothing.
    const Caso casos[] = {
        {0, false, "0"},
        {1, false, "200"},                 // the invoice due tomorrow is not at risk yet
        {2, false, "1200"},
        {3, false, "500"},                 // 300 trip loaded + 200
        {4, false, "1570"},                // 370 trips + 1200
        {5, false, "1570"},                // no tax number: nothing received is subtracted
        {1, true, "240"},
        {5, true, "1110"},                 // 370 + 1240 - 500
        {6, false, "0"},
    };
    // Qt's warnings while the risk is worked out (a statement text built wrongly among them).
    static QStringList avisos;
    // The list is static because a message handler is a plain function pointer, and its lambda
    // cannot capture a local. A static outlives the test, so it is emptied for a repeated run.
    avisos.clear();
    // Keeps the earlier handler to put it back after the loop. The checks in between are EXPECT,
    // not ASSERT, so a failed one does not leave the test before that.
    const QtMessageHandler anterior = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) { avisos << m; });
    for (const Caso& k : casos) {
        ajusta(QStringLiteral("FACTURACALCULORIESGO = %1, FACTURACALCULORIESGONIF = %2").arg(k.modo).arg(k.porNif ? 1 : 0));
        Currency concedido, vivo;
        // Starts with a valid date, so the invalid one expected below proves that the call cleared
        // it.
        QDate caducidad = hoy;
        EXPECT_FALSE(dm.RiesgoCliente(1, concedido, vivo, caducidad));
        // Qt warns when arg() finds no marker to replace, which would mean a statement was put
        // together wrongly even if the figure came out right.
        EXPECT_TRUE(avisos.filter(QStringLiteral("QString::arg")).isEmpty()) << "mode " << k.modo << ": " << avisos.join(QStringLiteral(" | ")).toStdString();
        EXPECT_EQ(vivo, *Currency::parse(k.vivo)) << "mode " << k.modo << " by NIF " << k.porNif;
        EXPECT_EQ(concedido, Currency::fromInt(5000));
        EXPECT_FALSE(caducidad.isValid());
    }
    qInstallMessageHandler(anterior);
    // Follows the customer's AVISORIESGO, which is set for customer 1 and not for customer 2.
    EXPECT_TRUE(dm.RiesgoInformar(1));
    EXPECT_FALSE(dm.RiesgoInformar(2));
}

TEST_F(DModPrincipalTest, RiskWarningTexts)
{
    const QDate hoy = reloj::hoy();
    // Customer 1 has a warning but no risk granted, customer 2 has a risk that expires today, and
    // customer 3 has risk to spare.
    cliente(1, QStringLiteral("AVISORIESGO"), QStringLiteral("1"));
    cliente(2, QStringLiteral("AVISORIESGO, RIESGOCONCEDIDO, FECHACADUCIDADRIESGO, AVISOTRANSTEXTO, AVISOTRANSNIVEL"),
            QStringLiteral("1, 1234.5, '%1', 'Pagar por adelantado', 2").arg(iso(hoy)));
    cliente(3, QStringLiteral("AVISORIESGO, RIESGOCONCEDIDO"), QStringLiteral("1, 1500"));
    factura(1, 3, QStringLiteral("250.25"), hoy);
    abre(1);
    // Mode 2 counts unpaid invoices whether or not they are due, so the one due today is included.
    // The second setting turns on the line with the risk still available.
    ajusta(QStringLiteral("FACTURACALCULORIESGO = 2, VIAJEMOSTRARRIESGOCLIENTE = 1"));
    struct Caso {
        int cliente;
        bool transporte;
        int tipo;
        QString texto, detalles;
    };
    // With 0 granted and 0 used the limit already counts as exceeded, so the comparison includes
    // equality. A risk expiring today counts as expired, and that customer's level 2 becomes the
    // box type. Customer 3 has 1500 - 250.25 = 1249.75 left.
    const Caso casos[] = {
        {1, true, 1, QStringLiteral("El cliente ha excedido el riesgo concedido de 0,00 con un vivo de 0,00."), {}},
        {2, true, 2,
         QStringLiteral("El riesgo del cliente tiene caducidad %1.").arg(corta(hoy)),
         QStringLiteral("Pagar por adelantado")},
        {3, true, 0, QStringLiteral("El cliente tiene disponibles 1.249,75 del riesgo concedido de 1.500,00."), {}},
        {1, false, 1, QStringLiteral("El cliente ha excedido el riesgo concedido de 0,00 con un vivo de 0,00."), {}},
    };
    for (const Caso& c : casos) {
        dialogs.checkBoxes.clear();
        // Starts as true so that the check below shows the call resets it.
        bool autorizado = true;
        const bool bloqueado = c.transporte ? dm.AvisoClienteTransporte(c.cliente, autorizado)
                                            : dm.AvisoClienteFactura(c.cliente, autorizado, true);
        EXPECT_FALSE(bloqueado);
        EXPECT_FALSE(autorizado);
        ASSERT_EQ(dialogs.checkBoxes.size(), 1) << c.cliente;
        EXPECT_EQ(dialogs.checkBoxes[0].kind, c.tipo) << c.cliente;
        EXPECT_EQ(dialogs.checkBoxes[0].text.trimmed(), c.texto);
        EXPECT_EQ(dialogs.checkBoxes[0].details, c.detalles);
        // Without a caption there is no tick for authorising: these are notices and do not block.
        EXPECT_TRUE(dialogs.checkBoxes[0].caption.isEmpty());
    }
    // Invoicing without the risk check, and never the available line.
    dialogs.checkBoxes.clear();
    bool autorizado = false;
    // The last argument turns the risk check off, so customer 1, who was warned above, gets no
    // box. Customer 3 has only the available line, which belongs to trips.
    EXPECT_FALSE(dm.AvisoClienteFactura(1, autorizado, false));
    EXPECT_FALSE(dm.AvisoClienteFactura(3, autorizado, true));
    EXPECT_TRUE(dialogs.checkBoxes.isEmpty());
}

TEST_F(DModPrincipalTest, DefaultBlockTexts)
{
    cliente(1, QStringLiteral("AVISOTRANSBLOQUEAR, AVISOFACBLOQUEAR"), QStringLiteral("1, 1"));
    // The spaces around the text are there to be trimmed.
    cliente(2, QStringLiteral("AVISOTRANSBLOQUEAR, AVISOTRANSTEXTO"), QStringLiteral("1, '  No servir  '"));
    testsupport::exec(database.connection(), QStringLiteral("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE, AVISOTRANSBLOQUEAR, AVISOFACBLOQUEAR, "
                                                  "AVISOFACNIVEL) VALUES (1, 1, 'T', 1, 1, 2)"));
    abre(1);
    bool autorizado = true;
    EXPECT_TRUE(dm.AvisoClienteTransporte(1, autorizado));
    EXPECT_TRUE(dm.AvisoClienteFactura(1, autorizado, true));
    EXPECT_TRUE(dm.AvisoClienteTransporte(2, autorizado));
    // Returns false and shows nothing, which is why three boxes are counted and not four.
    EXPECT_FALSE(dm.AvisoClienteTransporte(3, autorizado)) << "an unknown customer";
    ASSERT_EQ(dialogs.checkBoxes.size(), 3);
    EXPECT_EQ(dialogs.checkBoxes[0].text.trimmed(), QStringLiteral("El cliente tiene la asignación de transportes bloqueada."));
    EXPECT_EQ(dialogs.checkBoxes[1].text.trimmed(), QStringLiteral("El cliente tiene la facturación bloqueada"));
    EXPECT_EQ(dialogs.checkBoxes[2].text.trimmed(), QStringLiteral("Aviso:")) << "only the customer's own text";
    EXPECT_EQ(dialogs.checkBoxes[2].details, QStringLiteral("No servir"));

    // Carrier notices are deferred: the caller is not held.
    EXPECT_TRUE(dm.AvisoTransportistaTransporte(1));
    EXPECT_TRUE(dialogs.shown.isEmpty());
    // The notice is left as the pending message and no box is shown. The transport level is not
    // set, which gives the information icon; the invoicing level 2 gives the error icon below.
    EXPECT_EQ(MensajePendienteActual().texto, QStringLiteral("El transportista tiene la asignación de transportes bloqueada"));
    EXPECT_EQ(MensajePendienteActual().icono, mbIconInformation);
    EXPECT_TRUE(dm.AvisoTransportistaFactura(1));
    EXPECT_EQ(MensajePendienteActual().texto, QStringLiteral("El transportista tiene la facturación bloqueada"));
    EXPECT_EQ(MensajePendienteActual().icono, mbIconError);
    // Carrier 2 does not exist, so nothing blocks.
    EXPECT_FALSE(dm.AvisoTransportistaTransporte(2));
    EXPECT_FALSE(dm.AvisoTransportistaFactura(2));
}

TEST_F(DModPrincipalTest, ACertificateExpiringTodayCountsAsExpiredTomorrowDoesNot)
{
    const QDate hoy = reloj::hoy(), manana = hoy.addDays(1);
    // Only the first of the two certificates expires today, so a single line is expected and the
    // one valid until tomorrow stays out.
    cliente(1, QStringLiteral("AVISOCERTIFICADO, AVISOCERTIFICADOBLOQUEAR, FECHACADUCIDADCERTIFICADO, FECHACADUCIDADCERTIFICADOSS"),
            QStringLiteral("1, 1, '%1', '%2'").arg(iso(hoy), iso(manana)));
    cliente(2, QStringLiteral("AVISOCERTIFICADO, AVISOCERTIFICADOBLOQUEAR, FECHACADUCIDADCERTIFICADO"),
            QStringLiteral("1, 1, '%1'").arg(iso(manana)));
    // Insurance, transport card and certificate expire today and the approval tomorrow. Only the
    // insurance is marked as blocking.
    testsupport::exec(database.connection(),
            QStringLiteral("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE, AVISOCERTIFICADO, CADUCIDADCERTIFICADO, AVISOSEGURO, "
                           "VENCIMIENTOSEGURO, AVISOSEGUROBLOQUEAR, AVISOHOMOLOGACION, FECHAHOMOLOGACION, AVISOTARJETATRANSPORTE, "
                           "CADUCIDADTARJETATRANSPORTE, AVISOTRANSTEXTO) VALUES (1, 1, 'T', 1, :HOY, 1, :HOY, 1, 1, :MANANA, 1, :HOY, 'Llamar antes')"),
            {{"HOY", hoy}, {"MANANA", manana}});
    abre(1);
    bool autorizado = false;
    // Without the company setting certificates are not looked at.
    EXPECT_FALSE(dm.AvisoClienteTransporte(1, autorizado));
    EXPECT_TRUE(dialogs.checkBoxes.isEmpty());

    // The same customer as above now blocks, so the difference lies in the company setting alone.
    ajusta(QStringLiteral("VIAJEAVISOCERTIFICADOS = 1"));
    EXPECT_TRUE(dm.AvisoClienteTransporte(1, autorizado));
    ASSERT_EQ(dialogs.checkBoxes.size(), 1);
    EXPECT_EQ(dialogs.checkBoxes[0].text.trimmed(), QStringLiteral("El certificado del cliente tiene caducidad %1.").arg(corta(hoy)));
    EXPECT_EQ(dialogs.checkBoxes[0].kind, 1);
    EXPECT_FALSE(dm.AvisoClienteTransporte(2, autorizado));
    // Still one box: a certificate valid until tomorrow raises none, even with blocking switched
    // on.
    EXPECT_EQ(dialogs.checkBoxes.size(), 1);

    EXPECT_TRUE(dm.AvisoTransportistaTransporte(1)) << "the insurance blocks";
    // The notices come in a fixed order, insurance, card, certificate, with a blank line between
    // them and the carrier's own text last. The approval is missing because it is still valid
    // today.
    EXPECT_EQ(MensajePendienteActual().texto,
              QStringLiteral("El seguro del transportista tiene vencimiento %1.\r\n\r\n"
                             "La tarjeta de transporte del transportista tiene caducidad %1.\r\n\r\n"
                             "El certificado del transportista tiene caducidad %1.\r\n\r\nLlamar antes").arg(corta(hoy)));
    // No level is set for this carrier. A plain block without a level gave the information icon in
    // DefaultBlockTexts, while expired papers raise it to a warning.
    EXPECT_EQ(MensajePendienteActual().icono, mbIconWarning);
}

// Prepares a customer whose exceeded risk blocks, with user 3 at work and a permission that can
// lift the block. The security object is added by each test through seguridad().
class AutorizacionTest : public DModPrincipalTest {
protected:
    void SetUp() override
    {
        DModPrincipalTest::SetUp();
        // Nothing is granted and nothing used, which already counts as exceeded, so no invoices
        // are needed to cause the block.
        cliente(1, QStringLiteral("AVISORIESGO, AVISORIESGOBLOQUEAR"), QStringLiteral("1, 1"));
        abre(1);
        // Names the permission that lifts the risk block; user 7 receives the same name in
        // seguridad().
        ajusta(QStringLiteral("VIAJEPERMISOAUTORIZARRIESGO = 'AutorizarRiesgo'"));
        // User 3 holds no permission, so an authorisation can only come from another login.
        dm.Contexto().Usuario = 3;
        dm.Contexto().UsuarioNombre = QStringLiteral("oficina");
    }
    // Installs a new security object and hands back a reference, so a test can change it between
    // calls. The context owns the object, and the reference lasts only until another one is
    // installed.
    SeguridadPrueba& seguridad()
    {
        auto s = std::make_unique<SeguridadPrueba>();
        // Taken before the move, after which s is empty; the object itself stays where it is.
        SeguridadPrueba& r = *s;
        r.permisos[7] = {QStringLiteral("AutorizarRiesgo")};
        dm.Contexto().EstableceSeguridad(std::move(s));
        return r;
    }
};

TEST_F(AutorizacionTest, OpenSecurityShowsNoCheckBoxAndStaysBlocked)
{
    // The tick and a login with the permission are both on offer, so only the open security mode
    // can keep the block in place.
    seguridad().usuarioLogin = 7;
    dialogs.checkNext(true);
    bool autorizado = true;
    EXPECT_TRUE(dm.AvisoClienteTransporte(1, autorizado));
    EXPECT_FALSE(autorizado);
    ASSERT_EQ(dialogs.checkBoxes.size(), 1);
    // An empty caption means the box offers no authorisation, so the scripted tick has no effect.
    EXPECT_EQ(dialogs.checkBoxes[0].caption, QString());
    EXPECT_EQ(dm.Contexto().Usuario, 3);
}

TEST_F(AutorizacionTest, AnotherUsersLoginAuthorisesAndTheOriginalUserComesBack)
{
    // The one difference from the test above: with internal security the box offers the tick.
    dm.Contexto().ModoSeguridad = TModoSeguridad::msInterno;
    SeguridadPrueba& s = seguridad();
    struct Caso {
        const char* que;
        bool marca;
        int login;
        bool bloqueado, autorizado;
        int restablecidos;
    };
    // The block is lifted only when the box is ticked, the login succeeds and the new user holds
    // the permission. Unless the tick is missing, the original user is announced as restored
    // exactly once, even after a cancelled login.
    const Caso casos[] = {
        {"not ticked", false, 7, true, false, 0},
        {"cancelled login", true, -1, true, false, 1},
        {"user without the permission", true, 4, true, false, 1},
        {"user with the permission", true, 7, false, true, 1},
    };
    for (const Caso& c : casos) {
        dialogs.checkBoxes.clear();
        s.restablecidos = 0;
        s.usuarioLogin = c.login;
        dialogs.checkNext(c.marca);
        // Starts with the opposite of the expected result, so a call that left it alone would
        // fail.
        bool autorizado = !c.autorizado;
        EXPECT_EQ(dm.AvisoClienteFactura(1, autorizado, true), c.bloqueado) << c.que;
        EXPECT_EQ(autorizado, c.autorizado) << c.que;
        ASSERT_EQ(dialogs.checkBoxes.size(), 1);
        EXPECT_EQ(dialogs.checkBoxes[0].caption, QStringLiteral("Autorizar"));
        // The login replaces the session's user, so both code and name must be back, also after a
        // granted authorisation.
        EXPECT_EQ(dm.Contexto().Usuario, 3) << c.que;
        EXPECT_EQ(dm.Contexto().UsuarioNombre, QStringLiteral("oficina"));
        EXPECT_EQ(s.restablecidos, c.restablecidos) << c.que;
    }
    // A failing permission check still puts the user back.
    s.usuarioLogin = 7;
    s.restablecidos = 0;
    // The login succeeds and the check that follows throws, with the authorising user already in
    // the session. The exception must reach the caller, but only after user 3 is back.
    s.fallaComprobacion = true;
    dialogs.checkNext(true);
    bool autorizado = false;
    EXPECT_THROW(dm.AvisoClienteTransporte(1, autorizado), std::runtime_error);
    EXPECT_EQ(dm.Contexto().Usuario, 3);
    EXPECT_EQ(s.restablecidos, 1);
}

// Needs no fixture, since the function is static and works without a database.
TEST(MensajeSegunTipo, LevelChoosesTheBox)
{
    ScriptedDialogs dialogs;
    struct Caso {
        int nivel;
        quint16 icono;
    };
    // Level 0 is information, 1 a warning and 2 an error, the same scale as the customer and
    // carrier notice levels.
    for (const Caso& c : {Caso{0, mbIconInformation}, Caso{1, mbIconWarning}, Caso{2, mbIconError}}) {
        dialogs.shown.clear();
        TDMPrincipal::MensajeSegunTipo(c.nivel, QStringLiteral("texto %1").arg(c.nivel), true);
        ASSERT_EQ(dialogs.shown.size(), 1);
        EXPECT_EQ(dialogs.shown[0].icon(), c.icono);
    }
    dialogs.shown.clear();
    // A level outside 0 to 2 shows no box at all, and does not fall back to a default icon.
    TDMPrincipal::MensajeSegunTipo(3, QStringLiteral("nada"), true);
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

} // namespace
