// The demo company: the same company for the same day, every flow of the program present on any
// day of the year, and the row counts docs/demo.md lists.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QProcess>
#include <QTemporaryDir>

#include "base/CuentaBancaria.h"
#include "base/UtilidadesDigitosControl.h"
#include "db/Connection.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "testsupport/DemoEmpresa.h"
#include "testsupport/TestDatabase.h"
#include "tools/DemoGenerator.h"

namespace {

// Every user table as sorted text rows: equal dumps mean equal contents.
QStringList volcado(db::Connection& c)
{
    // The table names are read to the end in a transaction of their own, which closes before the
    // rows are read. They come ordered by name, so two databases with the same schema list their
    // tables in the same order.
    QStringList tablas;
    {
        db::Transaction t(c);
        // RDB$RELATION_NAME is a blank-padded CHAR, so TRIM gives the bare name that later
        // prefixes the rows. A null system flag counts as a user table, and the test on
        // RDB$VIEW_BLR leaves views out, whose rows would only repeat those of their tables.
        db::Query q(t, QStringLiteral("SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
                                      "AND RDB$VIEW_BLR IS NULL ORDER BY 1"));
        q.execute();
        while (q.next()) tablas << q.field(0).asString();
    }
    QStringList out;
    db::Transaction t(c);
    for (const QString& tabla : tablas) {
        db::Query q(t, QStringLiteral("SELECT * FROM \"%1\"").arg(tabla));
        q.execute();
        QStringList filas;
        while (q.next()) {
            QStringList f;
            // A null is written as a marker of its own, so that a column going from null to an
            // empty string still shows as a difference between two dumps.
            for (int i = 0; i < q.fieldCount(); ++i) f << (q.field(i).isNull() ? QStringLiteral("<null>") : q.field(i).asString());
            filas << tabla + u'|' + f.join(u'|');
        }
        // The SELECT has no ORDER BY, and the server promises no order without one. Sorting the
        // text of each table's rows makes the dump depend on the contents alone, not on how the
        // rows are stored.
        filas.sort();
        out << filas;
    }
    return out;
}

// Opens the database file just for the dump. The connection is local, so the caller gets plain
// text and holds no connection of its own when it goes on to delete the file with borraDemo.
QStringList volcadoDe(const QString& path)
{
    db::ConnectionParams p;
    p.path = path;
    db::Connection c;
    c.open(p);
    return volcado(c);
}

// Runs the shipped generator for a day into path.
void generaDemo(const QString& path, const QString& dia)
{
    QProcess p;
    // The arguments go as a list and not through a shell, so a path with spaces needs no quotes.
    // The day is passed explicitly, which keeps the result independent of the date the test runs
    // on.
    p.start(QStringLiteral(VELMORA_DEMO_BIN),
            {QStringLiteral("--ensure"), QStringLiteral("--database"), path, QStringLiteral("--schema"),
             testsupport::TestDatabase::masterScript(testsupport::TestDatabase::Transportes), QStringLiteral("--hoy"), dia});
    // waitForFinished returns false both when the tool can't be started and when it takes more
    // than two minutes. A fatal assertion only leaves this function, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop their own test too.
    ASSERT_TRUE(p.waitForFinished(120000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

// Runs a query that gives a single number, as the COUNT queries here do, and returns it as 64 bits
// so that it compares directly with the qint64 counts expected.
qint64 cuenta(db::Connection& c, const QString& sql)
{
    return testsupport::scalar(c, sql).toLongLong();
}

// One row per flow a user can try in the demo company: what it counts.
struct Flujo {
    // Also the key FilasPorFlujo looks the flow up by, compared byte for byte, accents included.
    // Names must be unique, and renaming one here means renaming it in that test's table.
    const char* nombre;
    // Must return one number, above zero when the flow is present: CadaFlujoEstaCualquierDia asks
    // for more than zero and FilasPorFlujo for the exact count.
    const char* sql;
};
// Some conditions need care. An instalment is part collected when its collections that aren't
// cancelled add up to between 0.01 and its amount less 0.01: of 100.00, 40.00 collected counts, 0
// or 100.00 doesn't. A remittance in state 2 counts as confirmed only while it has no accounting
// entry, so it isn't counted again among the posted ones. The SII period is the month in two
// digits: an invoice of June needs '06'. A carrier's or driver's tariff counts only if it has
// lines of both kinds.
const Flujo kFlujos[] = {
    {"clientes", "SELECT COUNT(*) FROM CLIENTES WHERE EMPRESA = 1"},
    {"clientes con cuenta bancaria", "SELECT COUNT(*) FROM CLIENTES C WHERE C.EMPRESA = 1 AND EXISTS (SELECT 1 FROM BANCOS B "
                                     "WHERE B.EMPRESA = 1 AND B.CODCLIENTE = C.CODIGO AND B.IBAN IS NOT NULL AND B.BICSWIFT IS NOT NULL)"},
    {"transportistas", "SELECT COUNT(*) FROM TRANSPORTISTAS WHERE EMPRESA = 1"},
    {"conductores", "SELECT COUNT(*) FROM CONDUCTORES WHERE EMPRESA = 1"},
    {"vehiculos", "SELECT COUNT(*) FROM VEHICULOS WHERE EMPRESA = 1"},
    {"proveedores y acreedores", "SELECT COUNT(*) FROM PROVEEDORES WHERE EMPRESA = 1"},
    {"viajes", "SELECT COUNT(*) FROM VIAJES WHERE EMPRESA = 1"},
    {"viajes sin facturar", "SELECT COUNT(*) FROM VIAJES V WHERE V.EMPRESA = 1 AND NOT EXISTS (SELECT 1 FROM VIAJESLINEAS L "
                            "WHERE L.EMPRESA = 1 AND L.ANO = V.ANO AND L.CODVIAJE = V.CODIGO AND L.FACTURANUMERO IS NOT NULL)"},
    {"facturas emitidas cobradas", "SELECT COUNT(*) FROM FACTURAS WHERE EMPRESA = 1 AND PAGADO = 'T'"},
    {"facturas emitidas pendientes", "SELECT COUNT(*) FROM FACTURAS WHERE EMPRESA = 1 AND PAGADO = 'F'"},
    {"vencimientos cobrados en parte",
     "SELECT COUNT(*) FROM FACVENCIMIENTO V WHERE V.EMPRESA = 1 AND (SELECT COALESCE(SUM(CV.IMPORTE), 0) FROM COBROVENCIMIENTO CV "
     "JOIN COBRO C ON C.EMPRESA = CV.EMPRESA AND C.CODIGO = CV.COBCODIGO WHERE CV.EMPRESA = 1 AND CV.VTOFACTIPO = 'FAC' "
     "AND CV.VTOFACANO = V.FACANO AND CV.VTOFACSERIE = V.FACSERIE AND CV.VTOFACNUMERO = V.FACNUMERO "
     "AND CV.VTOCODIGOVENCIMIENTO = V.CODIGOVENCIMIENTO AND COALESCE(C.CANCELADO, 0) = 0) BETWEEN 0.01 AND V.IMPORTE - 0.01"},
    {"transportistas con cuenta bancaria", "SELECT COUNT(DISTINCT TRANSPORTISTA) FROM TRANSPORTISTASBANCOS WHERE EMPRESA = 1 "
                                           "AND IBAN IS NOT NULL AND BICSWIFT IS NOT NULL"},
    {"proveedores con cuenta bancaria", "SELECT COUNT(DISTINCT PROVEEDOR) FROM PROVEEDORESBANCOS WHERE EMPRESA = 1 "
                                        "AND IBAN IS NOT NULL AND BICSWIFT IS NOT NULL"},
    {"facturas recibidas de transportistas", "SELECT COUNT(*) FROM FACTURASAJENAS WHERE EMPRESA = 1 AND TIPOPROVEEDOR = 'Transportista'"},
    {"facturas recibidas de proveedores", "SELECT COUNT(*) FROM FACTURASAJENAS WHERE EMPRESA = 1 AND TIPOPROVEEDOR = 'Proveedor'"},
    {"facturas recibidas de acreedores", "SELECT COUNT(*) FROM FACTURASAJENAS WHERE EMPRESA = 1 AND TIPOPROVEEDOR = 'Acreedor'"},
    {"facturas recibidas contabilizadas", "SELECT COUNT(*) FROM FACTURASAJENAS WHERE EMPRESA = 1 AND ASIENTO IS NOT NULL"},
    {"facturas recibidas sin contabilizar", "SELECT COUNT(*) FROM FACTURASAJENAS WHERE EMPRESA = 1 AND ASIENTO IS NULL"},
    {"cobros y pagos", "SELECT COUNT(*) FROM COBRO WHERE EMPRESA = 1"},
    {"remesas pendientes", "SELECT COUNT(*) FROM REMESA WHERE EMPRESA = 1 AND ESTADO = 0"},
    {"remesas generadas", "SELECT COUNT(*) FROM REMESA WHERE EMPRESA = 1 AND ESTADO = 1"},
    {"remesas confirmadas", "SELECT COUNT(*) FROM REMESA WHERE EMPRESA = 1 AND ESTADO = 2 AND ASIENTO IS NULL"},
    {"remesas contabilizadas", "SELECT COUNT(*) FROM REMESA WHERE EMPRESA = 1 AND ASIENTO IS NOT NULL"},
    {"remesas de adeudos", "SELECT COUNT(*) FROM REMESA WHERE EMPRESA = 1 AND MEDIOPAGO = 4"},
    {"remesas de transferencias", "SELECT COUNT(*) FROM REMESA WHERE EMPRESA = 1 AND MEDIOPAGO = 1"},
    {"grupajes", "SELECT COUNT(*) FROM GRUPAJES WHERE EMPRESA = 1"},
    {"ficheros de logística", "SELECT COUNT(*) FROM LOGISTICA WHERE EMPRESA = 1"},
    {"bultos de logística", "SELECT COUNT(*) FROM LOGISTICABULTOS WHERE EMPRESA = 1"},
    {"albaranes de entrada de logística", "SELECT COUNT(*) FROM LOGISTICAALBENTRADA WHERE EMPRESA = 1"},
    {"albaranes de salida de logística", "SELECT COUNT(*) FROM LOGISTICAALBSALIDA WHERE EMPRESA = 1"},
    {"expedientes de tránsito", "SELECT COUNT(*) FROM TRANSITARIO WHERE EMPRESA = 1"},
    {"declaraciones de aduanas", "SELECT COUNT(*) FROM DUAS WHERE EMPRESA = 1"},
    {"inspecciones", "SELECT COUNT(*) FROM INSPECCIONES WHERE EMPRESA = 1"},
    {"reparaciones", "SELECT COUNT(*) FROM REPARACIONES WHERE EMPRESA = 1"},
    {"repostajes", "SELECT COUNT(*) FROM REPOSTAJE WHERE EMPRESA = 1"},
    {"mercancía recibida de proveedores", "SELECT COUNT(*) FROM ALBENTRADA WHERE EMPRESA = 1"},
    {"mensajes de Valenciaport pendientes", "SELECT COUNT(*) FROM VALENCIAPORTRECIBIDO WHERE ESTADO = 1"},
    {"mensajes de Valenciaport asignados", "SELECT COUNT(*) FROM VALENCIAPORTRECIBIDO WHERE ESTADO = 2"},
    {"mensajes de Portic pendientes", "SELECT COUNT(*) FROM PORTICRECIBIDO WHERE ESTADO = 1"},
    {"mensajes de Portic asignados", "SELECT COUNT(*) FROM PORTICRECIBIDO WHERE ESTADO = 2"},
    {"modelos de informe", "SELECT COUNT(*) FROM INFORMESIMPRESION WHERE EMPRESA = 1"},
    {"presupuestos", "SELECT COUNT(*) FROM PRESUPUESTOS WHERE EMPRESA = 1"},
    {"albaranes de cliente", "SELECT COUNT(*) FROM ALBARANES WHERE EMPRESA = 1"},
    {"clientes en recargo de equivalencia", "SELECT COUNT(*) FROM CLIENTES WHERE EMPRESA = 1 AND TIPORE > 0"},
    {"tarifas de cliente por concepto", "SELECT COUNT(DISTINCT TARIFA) FROM TARIFACONCEPTO WHERE EMPRESA = 1"},
    {"tarifas de cliente por peso", "SELECT COUNT(DISTINCT TARIFA) FROM TARIFAPESO WHERE EMPRESA = 1"},
    {"tarifas de transportista", "SELECT COUNT(*) FROM TARIFASTRANSPORTISTA T WHERE T.EMPRESA = 1 AND EXISTS (SELECT 1 FROM "
                                 "TARIFACONCEPTOTRANSPORTISTA L WHERE L.EMPRESA = 1 AND L.TARIFA = T.IDTARIFA) AND EXISTS (SELECT 1 "
                                 "FROM TARIFATRANSPESO P WHERE P.EMPRESA = 1 AND P.TARIFA = T.IDTARIFA)"},
    {"tarifas de conductor", "SELECT COUNT(*) FROM TARIFASCONDUCTOR T WHERE T.EMPRESA = 1 AND EXISTS (SELECT 1 FROM "
                             "TARIFAKMCONDUCTOR L WHERE L.EMPRESA = 1 AND L.TARIFA = T.IDTARIFA) AND EXISTS (SELECT 1 "
                             "FROM TARIFACONDPESO P WHERE P.EMPRESA = 1 AND P.TARIFA = T.IDTARIFA)"},
    {"cheques", "SELECT COUNT(*) FROM CHEQUES WHERE EMPRESA = 1"},
    {"delegaciones con facturas emitidas", "SELECT COUNT(DISTINCT DELEGACIONPROPIA) FROM FACTURAS WHERE EMPRESA = 1"},
    {"delegaciones con facturas recibidas", "SELECT COUNT(DISTINCT DELEGACION) FROM FACTURASAJENAS WHERE EMPRESA = 1"},
    {"usuarios de una delegación", "SELECT COUNT(*) FROM SEGURIDADUSERCONFIG WHERE EMPRESA = 1 AND DELEGACION IS NOT NULL"},
    {"facturas emitidas con su periodo del SII", "SELECT COUNT(*) FROM FACTURAS WHERE EMPRESA = 1 AND SIIEJERCICIO = ANO "
                                                  "AND SIIPERIODO = LPAD(EXTRACT(MONTH FROM FECHA), 2, '0') AND SIIDESCRIPCIONOPERACION <> ''"},
};

} // namespace

// The transport and accounting databases of the demo gone, with the library's settings.
void borraDemo(const QString& path)
{
    // All three must go before the demo is built again at the same path: the tool leaves an
    // existing company as it is, and refuses to build a new one beside an existing accounting
    // database.
    ASSERT_TRUE(QFile::remove(path));
    const QDir datos = QFileInfo(path).absoluteDir();
    ASSERT_TRUE(QFile::remove(datos.filePath(QStringLiteral("CONTABILIDAD.FDB"))));
    // This is the folder beside the accounting file, not the file itself. removeRecursively also
    // returns true when the folder doesn't exist, so this line fails only if something in it can't
    // be deleted.
    ASSERT_TRUE(QDir(datos.filePath(QStringLiteral("Contabilidad"))).removeRecursively());
}

// Builds the company twice for one day at the same path, deleting it in between, and compares full
// dumps of both databases. Any value taken from the clock, from an unseeded random source or from
// the order of a hash would show up as a differing row.
TEST(DemoEmpresa, ElMismoDiaDaLaMismaEmpresa)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The test makes only the temporary folder. The Datos folder inside it is left for the tool to
    // create.
    const QString path = dir.filePath(QStringLiteral("Datos/TRANSPORTES.FDB"));
    const QString conta = dir.filePath(QStringLiteral("Datos/CONTABILIDAD.FDB"));
    ASSERT_NO_FATAL_FAILURE(generaDemo(path, QStringLiteral("2026-06-30")));
    // Both dumps are held in memory, since the files they come from are deleted before the second
    // run.
    const QStringList primera = volcadoDe(path), primeraConta = volcadoDe(conta);
    ASSERT_NO_FATAL_FAILURE(borraDemo(path));
    ASSERT_NO_FATAL_FAILURE(generaDemo(path, QStringLiteral("2026-06-30")));
    const QStringList segunda = volcadoDe(path), segundaConta = volcadoDe(conta);
    // Two empty databases would also be equal, so a minimum size makes sure there is something to
    // compare.
    ASSERT_GT(primera.size(), 1000);
    // The sizes must match before the loop, which uses the index of the first list on the second
    // one.
    ASSERT_EQ(primera.size(), segunda.size());
    // Comparing row by row stops at the first difference and prints both rows, where comparing the
    // whole lists would print thousands. The table name at the start of each row tells where it
    // belongs.
    for (qsizetype i = 0; i < primera.size(); ++i)
        ASSERT_EQ(primera[i].toStdString(), segunda[i].toStdString()) << "row " << i;
    // Its accounting too, entry by entry.
    ASSERT_GT(primeraConta.size(), 500);
    ASSERT_EQ(primeraConta.size(), segundaConta.size());
    for (qsizetype i = 0; i < primeraConta.size(); ++i)
        ASSERT_EQ(primeraConta[i].toStdString(), segundaConta[i].toStdString()) << "row " << i;

    // Another day gives another company.
    ASSERT_NO_FATAL_FAILURE(borraDemo(path));
    ASSERT_NO_FATAL_FAILURE(generaDemo(path, QStringLiteral("2027-01-01")));
    // Only the transport database is compared here. One differing row is enough, as the two lists
    // are compared whole.
    EXPECT_NE(volcadoDe(path), primera);
}

// The shipped tool posts a part of the company through the accounting library, balanced, and
// leaves the open issued invoices and part of the received ones to post (docs/demo.md).
TEST(DemoEmpresa, LaHerramientaContabilizaParteDeLaEmpresa)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Datos/TRANSPORTES.FDB"));
    ASSERT_NO_FATAL_FAILURE(generaDemo(path, QStringLiteral("2026-06-30")));
    db::ConnectionParams p;
    p.path = path;
    db::Connection c;
    c.open(p);
    // Exact counts for 2026-06-30, so a change in what the generator builds or the tool posts has
    // to be carried over here. The rows fit together: 31 issued invoices posted and 9 not make 40,
    // and 21 received ones posted and 9 not make 30. The last row wants no posting left half done.
    const struct {
        const char* que;
        const char* sql;
        qint64 filas;
    } esperadas[] = {
        {"facturas emitidas contabilizadas (las cobradas)", "SELECT COUNT(*) FROM FACTURAS WHERE EMPRESA = 1 AND ASIENTO IS NOT NULL AND PAGADO = 'T'", 31},
        {"facturas emitidas por contabilizar", "SELECT COUNT(*) FROM FACTURAS WHERE EMPRESA = 1 AND ASIENTO IS NULL", 9},
        {"facturas recibidas contabilizadas", "SELECT COUNT(*) FROM FACTURASAJENAS WHERE EMPRESA = 1 AND ASIENTO IS NOT NULL", 21},
        {"facturas recibidas por contabilizar", "SELECT COUNT(*) FROM FACTURASAJENAS WHERE EMPRESA = 1 AND ASIENTO IS NULL", 9},
        {"movimientos contabilizados", "SELECT COUNT(*) FROM COBRO WHERE EMPRESA = 1 AND ASIENTO IS NOT NULL", 34},
        {"remesas contabilizadas", "SELECT COUNT(*) FROM REMESA WHERE EMPRESA = 1 AND ASIENTO IS NOT NULL", 9},
        {"contabilizaciones a medias", "SELECT COUNT(*) FROM ASIENTOSENCURSO", 0},
    };
    // EXPECT and not ASSERT, so one run reports each count that has changed.
    for (const auto& e : esperadas) EXPECT_EQ(cuenta(c, QString::fromUtf8(e.sql)), e.filas) << e.que;
    db::ConnectionParams pc;
    pc.path = dir.filePath(QStringLiteral("Datos/CONTABILIDAD.FDB"));
    db::Connection conta;
    conta.open(pc);
    EXPECT_EQ(cuenta(conta, QStringLiteral("SELECT COUNT(*) FROM ASIENTOS")), 99);
    // Counts the entries that are unfinished or whose lines don't balance, and wants none. Lines
    // belong to an entry by company, year and code together. A debit of 121.00 against credits of
    // 100.00 and 21.00 leaves 0 and passes; a missing credit line of 21.00 would leave 21.00 and
    // be counted.
    EXPECT_EQ(cuenta(conta, QStringLiteral("SELECT COUNT(*) FROM ASIENTOS A WHERE A.PORACABAR = 1 OR (SELECT COALESCE(SUM(P.IMPORTEDEBE), 0) "
                                           "- COALESCE(SUM(P.IMPORTEHABER), 0) FROM PARTIDAS P WHERE P.CODEMPRESA = A.CODEMPRESA AND "
                                           "P.EJERCICIO = A.EJERCICIO AND P.CODIGOASIENTO = A.CODIGO) <> 0")),
              0);
    // A second run leaves both alone; an accounting database already beside a new demo is refused.
    ASSERT_NO_FATAL_FAILURE(generaDemo(path, QStringLiteral("2026-06-30")));
    // Still 99 and not 198: running the tool again over an existing company posts nothing twice.
    EXPECT_EQ(cuenta(conta, QStringLiteral("SELECT COUNT(*) FROM ASIENTOS")), 99);
    // The transport file is about to be deleted, so its connection is closed first. The accounting
    // file stays in place, as it is what the next run has to stumble on.
    c.close();
    ASSERT_TRUE(QFile::remove(path));
    QProcess otra;
    otra.start(QStringLiteral(VELMORA_DEMO_BIN), {QStringLiteral("--ensure"), QStringLiteral("--database"), path});
    ASSERT_TRUE(otra.waitForFinished(120000));
    // The refusal has three parts: exit code 1, a message on the error output that names the
    // cause, and no transport database left at the path. A half-made file there would be taken for
    // an existing company by the next run with --ensure.
    EXPECT_EQ(otra.exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(otra.readAllStandardError()).contains(QStringLiteral("Ya existe la base de datos contable")));
    EXPECT_FALSE(QFileInfo::exists(path));
}

// Every flow is there whatever the day, the year's first and last days and a leap day among them.
TEST(DemoEmpresa, CadaFlujoEstaCualquierDia)
{
    // The last two dates are the last Sundays of March and October 2027, when clocks change in the
    // European Union and a local day has 23 or 25 hours. Date arithmetic done in hours or seconds
    // can slip by a day there.
    for (const QDate dia : {QDate(2026, 6, 30), QDate(2026, 12, 31), QDate(2027, 1, 1), QDate(2028, 2, 29), QDate(2027, 3, 28),
                            QDate(2027, 10, 31)}) {
        SCOPED_TRACE(dia.toString(Qt::ISODate).toStdString());
        // Each date gets a new database, so no rows of the previous date can make a flow look
        // present.
        testsupport::TestDatabase database;
        // Fills the database in this process, without running the tool. The flows that count
        // posted invoices and remittances must therefore come out of fill itself.
        tools::DemoGenerator(1, {}, dia).fill(database.connection());
        for (const Flujo& f : kFlujos)
            EXPECT_GT(cuenta(database.connection(), QString::fromUtf8(f.sql)), 0) << f.nombre;
        // Everything lies on or before the day the company is built for.
        EXPECT_EQ(cuenta(database.connection(), QStringLiteral("SELECT COUNT(*) FROM FACTURAS WHERE EMPRESA = 1 AND FECHA > '%1 23:59:59'")
                                                    .arg(dia.toString(Qt::ISODate))),
                  0);
    }
}

// The company invoices trips from the first day (a default invoicing mode and detailed lines), and
// its trips carry movement kinds the trip window and the port mappers know, exports and imports
// among them.
TEST(DemoEmpresa, FacturaViajesYMovimientosComoLosGuardaElPrograma)
{
    testsupport::TestDatabase database;
    testsupport::llenaDemo(database.connection());
    db::Connection& c = database.connection();
    // The conditions are part of the count, so 1 means that company 1 exists and has both settings
    // as wanted, and 0 that one of them differs.
    EXPECT_EQ(cuenta(c, QStringLiteral("SELECT COUNT(*) FROM EMPRESAS WHERE CODIGO = 1 AND TIPOFACTURA = 1 AND FACTURADETALLELINEAS = 2")), 1);
    // Trips with no movement kind are allowed; what must not appear is a kind outside this list.
    // The kinds are compared as exact text, case included.
    EXPECT_EQ(cuenta(c, QStringLiteral("SELECT COUNT(*) FROM VIAJES WHERE MOVIMIENTOTIPO IS NOT NULL AND MOVIMIENTOTIPO NOT IN "
                                       "('Export', 'Import', 'Extend', 'Transb', 'Trasla', 'CanExp', 'ExpIVA', 'ImpIVA')")),
              0);
    for (const char* m : {"Export", "Import"})
        EXPECT_GT(cuenta(c, QStringLiteral("SELECT COUNT(*) FROM VIAJES WHERE MOVIMIENTOTIPO = '%1'").arg(QLatin1String(m))), 0) << m;
}

// The company's folders (documents, backups, EDI) are the ones made for it, so a backup starts
// on a folder that exists.
TEST(DemoEmpresa, SusCarpetasExisten)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The folders are made first, and the generator then gets the same root, so the paths it
    // stores in the company's row are those of folders already on disk.
    tools::DemoGenerator::createCompanyFolders(dir.path());
    testsupport::TestDatabase database;
    tools::DemoGenerator(1, dir.path(), QDate(2026, 6, 30)).fill(database.connection());
    db::Transaction t(database.connection());
    for (const char* columna : {"RUTAIMAGENES", "BAKRUTALOCAL", "BAKRUTAUNC", "RUTAEDI"}) {
        SCOPED_TRACE(columna);
        // A column name can't be a query parameter, so it is put into the text. The names come
        // from the fixed list above.
        db::Query q(t, QStringLiteral("SELECT %1 FROM EMPRESAS WHERE CODIGO = 1").arg(QLatin1String(columna)));
        q.execute();
        ASSERT_TRUE(q.next());
        const QString carpeta = q.field(0).asString();
        // The path must lie under the root given to the generator; a fixed path that happened to
        // exist on the machine running the test would pass the next check alone.
        EXPECT_TRUE(carpeta.startsWith(dir.path())) << carpeta.toStdString();
        // isDir is false for a missing path and also for a plain file.
        EXPECT_TRUE(QFileInfo(carpeta).isDir()) << carpeta.toStdString();
    }
}

// Every bank account of the demo holds its IBAN also in the nine groups its window and the bank
// list show.
TEST(DemoEmpresa, LasCuentasGuardanElIbanEnSusGrupos)
{
    testsupport::TestDatabase database;
    tools::DemoGenerator(1, {}, QDate(2026, 6, 30)).fill(database.connection());
    for (const char* tabla : {"CUENTASBANCOSEMPRESA", "BANCOS", "TRANSPORTISTASBANCOS", "PROVEEDORESBANCOS"}) {
        SCOPED_TRACE(tabla);
        const QString t = QString::fromLatin1(tabla);
        // With no IBAN in the table the next check would find no mismatch and pass, so at least
        // one is required.
        EXPECT_GT(cuenta(database.connection(), QStringLiteral("SELECT COUNT(*) FROM %1 WHERE IBAN IS NOT NULL").arg(t)), 0);
        // Joins the nine groups in order and counts the accounts where the result isn't the IBAN
        // itself. In SQL, joining anything to a null gives null, so the groups a shorter IBAN
        // leaves unused are turned into empty strings first. The groups must hold no separators,
        // as one blank would break the equality.
        EXPECT_EQ(cuenta(database.connection(),
                         QStringLiteral("SELECT COUNT(*) FROM %1 WHERE IBAN IS NOT NULL AND IBAN IS DISTINCT FROM "
                                        "COALESCE(IBAN1, '') || COALESCE(IBAN2, '') || COALESCE(IBAN3, '') || COALESCE(IBAN4, '') || "
                                        "COALESCE(IBAN5, '') || COALESCE(IBAN6, '') || COALESCE(IBAN7, '') || COALESCE(IBAN8, '') || "
                                        "COALESCE(IBAN9, '')")
                             .arg(t)),
                  0);
    }
}

// The counts docs/demo.md lists, for the day the tests build the company for.
TEST(DemoEmpresa, FilasPorFlujo)
{
    // The figures can be checked against each other: 31 and 9 issued invoices make the 40 with an
    // SII period; 12, 9 and 9 received ones equal the 21 posted plus the 9 not posted; the
    // remittances by state, 2, 2, 2 and 9, make 15, as do 7 direct debits and 8 transfers. Each
    // name must exist in kFlujos, and a flow added there is checked for its count only once it is
    // listed here.
    const struct {
        const char* flujo;
        qint64 filas;
    } esperadas[] = {
        {"clientes", 40},
        {"clientes con cuenta bancaria", 40},
        {"transportistas", 15},
        {"conductores", 12},
        {"vehiculos", 20},
        {"proveedores y acreedores", 10},
        {"viajes", 300},
        {"viajes sin facturar", 248},
        {"facturas emitidas cobradas", 31},
        {"facturas emitidas pendientes", 9},
        {"vencimientos cobrados en parte", 2},
        {"transportistas con cuenta bancaria", 14},
        {"proveedores con cuenta bancaria", 10},
        {"facturas recibidas de transportistas", 12},
        {"facturas recibidas de proveedores", 9},
        {"facturas recibidas de acreedores", 9},
        {"facturas recibidas contabilizadas", 21},
        {"facturas recibidas sin contabilizar", 9},
        {"cobros y pagos", 61},
        {"remesas pendientes", 2},
        {"remesas generadas", 2},
        {"remesas confirmadas", 2},
        {"remesas contabilizadas", 9},
        {"remesas de adeudos", 7},
        {"remesas de transferencias", 8},
        {"grupajes", 2},
        {"ficheros de logística", 8},
        {"bultos de logística", 33},
        {"albaranes de entrada de logística", 5},
        {"albaranes de salida de logística", 3},
        {"expedientes de tránsito", 2},
        {"declaraciones de aduanas", 2},
        {"inspecciones", 2},
        {"reparaciones", 3},
        {"repostajes", 52},
        {"mercancía recibida de proveedores", 2},
        {"mensajes de Valenciaport pendientes", 3},
        {"mensajes de Valenciaport asignados", 6},
        {"mensajes de Portic pendientes", 5},
        {"mensajes de Portic asignados", 4},
        {"modelos de informe", 50},   // one default model per report kind, two of kind 7
        {"presupuestos", 6},
        {"albaranes de cliente", 6},
        {"clientes en recargo de equivalencia", 1},
        {"tarifas de cliente por concepto", 3},
        {"tarifas de cliente por peso", 2},
        {"tarifas de transportista", 3},
        {"tarifas de conductor", 3},
        {"cheques", 4},
        {"delegaciones con facturas emitidas", 3},
        {"delegaciones con facturas recibidas", 3},
        {"usuarios de una delegación", 3},
        {"facturas emitidas con su periodo del SII", 40},
    };
    testsupport::TestDatabase database;
    testsupport::llenaDemo(database.connection());
    // Differences are gathered and reported together at the end, as name and count found, for
    // example "viajes: 301". After an intended change of the generator, one run gives all the new
    // figures for this table and for docs/demo.md.
    QStringList distintas;
    for (const auto& e : esperadas) {
        // The query is taken from kFlujos by name, so both tests count a flow in the same way.
        // qstrcmp compares the text; comparing the pointers would depend on whether the compiler
        // merges equal literals.
        const Flujo* f = nullptr;
        for (const Flujo& x : kFlujos)
            if (qstrcmp(x.nombre, e.flujo) == 0) f = &x;
        // Stops the test on a name with no match, since the pointer is used on the next line.
        ASSERT_TRUE(f) << e.flujo;
        const qint64 n = cuenta(database.connection(), QString::fromUtf8(f->sql));
        if (n != e.filas) distintas << QStringLiteral("%1: %2").arg(QString::fromUtf8(e.flujo)).arg(n);
    }
    EXPECT_TRUE(distintas.isEmpty()) << distintas.join(u'\n').toStdString();
}

// The demo company can be used for SEPA files and tax reports as it is built: every tax number
// and bank account passes its check digits, and the company's accounts carry their presenter
// reference.
TEST(DemoEmpresa, NumerosFiscalesYCuentasConSusDigitosDeControl)
{
    testsupport::TestDatabase database;
    tools::DemoGenerator(1, {}, testsupport::diaDemo()).fill(database.connection());
    db::Transaction t(database.connection());
    // The queries have no company filter, so each row of these tables must carry a valid number,
    // drivers and exporters included.
    const char* nifs[] = {"SELECT CIF FROM EMPRESAS", "SELECT NIF FROM CLIENTES", "SELECT NIF FROM TRANSPORTISTAS",
                          "SELECT NIF FROM PROVEEDORES", "SELECT NIF FROM CONDUCTORES", "SELECT NIF FROM EXPORTADORES"};
    for (const char* sql : nifs) {
        db::Query q(t, QString::fromLatin1(sql));
        q.execute();
        int n = 0;
        while (q.next()) {
            ++n;
            EXPECT_TRUE(ValidaNifEspanol(q.field(0).asString())) << sql << ": " << q.field(0).asString().toStdString();
        }
        // The loop checks nothing on an empty table, so the number of rows read is checked as
        // well.
        EXPECT_GT(n, 0) << sql;
    }
    const char* cuentas[] = {"CUENTASBANCOSEMPRESA", "BANCOS", "TRANSPORTISTASBANCOS", "PROVEEDORESBANCOS"};
    for (const char* tabla : cuentas) {
        // Reads the Spanish account number in its parts along with the IBAN. They are 4 digits of
        // bank, 4 of branch, 2 of control and 10 of account, and a Spanish IBAN is ES, two check
        // digits and those 20 digits.
        db::Query q(t, QStringLiteral("SELECT CODENTIDAD, CODOFICINA, CODDC, CODNUMCUENTA, IBAN FROM %1").arg(QString::fromLatin1(tabla)));
        q.execute();
        int n = 0;
        while (q.next()) {
            ++n;
            const QString iban = q["IBAN"].asString();
            EXPECT_TRUE(ValidaIBAN(iban)) << tabla << ": " << iban.toStdString();
            // The two control digits are worked out again from bank, branch and account and
            // compared with those stored. They are separate from the IBAN's own check digits, so
            // each account has to pass both checks.
            EXPECT_EQ(q["CODDC"].asString(), DigitosControlCCC(q["CODENTIDAD"].asString(), q["CODOFICINA"].asString(),
                                                               q["CODNUMCUENTA"].asString())) << tabla << ": " << iban.toStdString();
        }
        EXPECT_GT(n, 0) << tabla;
    }
    // A null reference and an empty one both count as missing, and none may be.
    db::Query p(t, QStringLiteral("SELECT COUNT(*) FROM CUENTASBANCOSEMPRESA WHERE COALESCE(REFERENCIAPRESENTADOR, '') = ''"));
    p.execute();
    ASSERT_TRUE(p.next());
    EXPECT_EQ(p.field(0).asInt(), 0);
}

// Every entry line the tool posts on a third party's sub-account (customers 430, carriers and
// suppliers 400, creditors 410) is on a sub-account named after that third party, and an
// invoice's entry is on the sub-account of its own customer or issuer: no two kinds of third
// party share one sub-account.
TEST(DemoEmpresa, CadaApunteDeUnTerceroVaASuSubcuenta)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Datos/TRANSPORTES.FDB"));
    ASSERT_NO_FATAL_FAILURE(generaDemo(path, QStringLiteral("2026-06-30")));
    db::ConnectionParams pt, pc;
    pt.path = path;
    pc.path = dir.filePath(QStringLiteral("Datos/CONTABILIDAD.FDB"));
    db::Connection transportes, conta;
    transportes.open(pt);
    conta.open(pc);
    // Carriers and suppliers share account 400, so a supplier's code is moved up by this number.
    // With 1000, for example, carrier 5 would be on 400000005 and supplier 5 on 400001005.
    const qint64 prefijo = testsupport::scalar(transportes, QStringLiteral("SELECT CONTAPRIMERASUBCTA400PROV FROM EMPRESAS WHERE CODIGO = 1"))
                               .toString().toLongLong();
    // The number must be above the highest carrier code; otherwise a supplier's moved code could
    // fall on a carrier's sub-account.
    ASSERT_GT(prefijo, testsupport::scalar(transportes, QStringLiteral("SELECT MAX(CODIGO) FROM TRANSPORTISTAS WHERE EMPRESA = 1")).toLongLong());
    // The third party each sub-account of 430, 400 and 410 stands for, and its name.
    QHash<QString, QString> tercero, nombre;
    {
        db::Transaction t(transportes, db::TransactionOptions{db::Isolation::ReadCommitted, true});
        // Rebuilds from the master tables which sub-account each third party should have, without
        // asking the accounting database. Creditors live in the suppliers' table but go to 410
        // with their code unmoved. The trade name stands in where there is no legal name.
        db::Query q(t, QStringLiteral(
            "SELECT '430', CODIGO, COALESCE(RAZONSOCIAL, NOMBRE) FROM CLIENTES WHERE EMPRESA = 1 "
            "UNION ALL SELECT '400', CODIGO, COALESCE(RAZONSOCIAL, NOMBRE) FROM TRANSPORTISTAS WHERE EMPRESA = 1 "
            "UNION ALL SELECT IIF(ESACREEDOR = 1, '410', '400'), IIF(ESACREEDOR = 1, CODIGO, CODIGO + %1), COALESCE(RAZONSOCIAL, NOMBRE) "
            "FROM PROVEEDORES WHERE EMPRESA = 1").arg(prefijo));
        q.execute();
        while (q.next()) {
            // Three digits of account and the code padded to six: customer 7 is 430000007.
            const QString sub = q.field(0).asString() + QStringLiteral("%1").arg(q.field(1).asInt(), 6, 10, QLatin1Char('0'));
            // Checked before the insert, because QHash would replace the first third party with
            // the second without a word.
            EXPECT_FALSE(tercero.contains(sub)) << "two third parties on " << sub.toStdString();
            tercero.insert(sub, q.field(2).asString());
        }
    }
    // The customer or issuer of each posted invoice, by the origin key of its entry.
    QHash<QString, QString> deDocumento;
    {
        db::Transaction t(transportes, db::TransactionOptions{db::Isolation::ReadCommitted, true});
        // The key has the form of an entry's origin: kind, series, year and number, such as
        // FC;A;2026;12 for an issued invoice. Received ones start with FA for a creditor and FP
        // for a carrier or supplier. The value is the sub-account expected, with the move applied
        // to suppliers alone, by the same rule as in the query above; the two must change
        // together.
        db::Query q(t, QStringLiteral(
            "SELECT 'FC;' || TRIM(SERIE) || ';' || ANO || ';' || NUMERO, '430' || LPAD(CLICODIGO, 6, '0') FROM FACTURAS "
            "WHERE EMPRESA = 1 AND ASIENTO IS NOT NULL UNION ALL "
            "SELECT IIF(TIPOPROVEEDOR = 'Acreedor', 'FA;', 'FP;') || TRIM(SERIE) || ';' || ANO || ';' || NUMERO, "
            "IIF(TIPOPROVEEDOR = 'Acreedor', '410', '400') || LPAD(ACREPROVCODIGO + IIF(TIPOPROVEEDOR = 'Proveedor', %1, 0), 6, '0') "
            "FROM FACTURASAJENAS WHERE EMPRESA = 1 AND ASIENTO IS NOT NULL").arg(prefijo));
        q.execute();
        while (q.next()) deDocumento.insert(q.field(0).asString(), q.field(1).asString());
    }
    // For this day 31 issued and 21 received invoices are posted, 52 in all, so a much smaller map
    // would mean that keys collide or rows are missing.
    ASSERT_GT(deDocumento.size(), 40);
    int apuntes = 0, deFacturas = 0;
    QSet<QChar> cuentas;
    db::Transaction t(conta, db::TransactionOptions{db::Isolation::ReadCommitted, true});
    // A line's sub-account is the debit one or, where that is null, the credit one. The LEFT JOIN
    // keeps lines whose sub-account has no row in SUBCUENTAS, so that they reach the name check
    // and don't drop out unseen. Lines on 430999999 are left out, and so need no third party
    // behind them.
    db::Query q(t, QStringLiteral(
        "SELECT COALESCE(P.SUBCUENTADEBE, P.SUBCUENTAHABER), S.DESCRIPCION, P.PROCEDEDE FROM PARTIDAS P LEFT JOIN SUBCUENTAS S "
        "ON S.CODEMPRESA = P.CODEMPRESA AND S.EJERCICIO = P.EJERCICIO AND S.CODIGO = COALESCE(P.SUBCUENTADEBE, P.SUBCUENTAHABER) "
        "WHERE SUBSTRING(COALESCE(P.SUBCUENTADEBE, P.SUBCUENTAHABER) FROM 1 FOR 3) IN ('430', '400', '410') "
        "AND COALESCE(P.SUBCUENTADEBE, P.SUBCUENTAHABER) <> '430999999'"));
    q.execute();
    while (q.next()) {
        ++apuntes;
        // Trimmed because the keys of the map carry no trailing blanks, and a padded value would
        // not be found.
        const QString sub = q.field(0).asString().trimmed(), origen = q.field(2).asString();
        // The second digit is enough to tell the three accounts apart: 3 for 430, 0 for 400 and 1
        // for 410.
        cuentas.insert(sub.at(1));
        // Fatal, because for an unknown sub-account the map would give an empty name and the
        // comparison below would only add noise.
        ASSERT_TRUE(tercero.contains(sub)) << sub.toStdString() << " (" << origen.toStdString() << ") is no third party's";
        EXPECT_EQ(q.field(1).asString().toStdString(), tercero.value(sub).toStdString()) << sub.toStdString();
        // The line of an invoice's entry on a third party is its own customer's or issuer's.
        const QString clave = origen.section(u';', 0, 3);
        // Lines whose origin isn't a posted invoice are not in the map, and only the name check
        // above applies to them.
        if (deDocumento.contains(clave)) {
            ++deFacturas;
            EXPECT_EQ(sub.toStdString(), deDocumento.value(clave).toStdString()) << origen.toStdString();
        }
    }
    EXPECT_GT(apuntes, 100);
    // Makes sure the origins really matched. If the form of the keys changed on one side, no line
    // would be found in the map and the invoice check would pass without having compared anything.
    EXPECT_GT(deFacturas, 40);
    // All three accounts must have appeared, so the run has tested each kind of sub-account and
    // not just the customers'.
    EXPECT_EQ(cuentas, (QSet<QChar>{u'0', u'1', u'3'})) << "customers, carriers or suppliers, creditors";
}
