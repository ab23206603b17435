// The master scripts build real databases: every listed table exists, the procedures answer as the
// program expects, and the demo company loads with volumes that follow the scale factor.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include "db/Connection.h"
#include "db/Error.h"
#include "db/Events.h"
#include "db/Query.h"
#include "db/ScriptRunner.h"
#include "db/Transaction.h"
#include "testsupport/TestDatabase.h"
#include "tools/DemoGenerator.h"

using testsupport::TestDatabase;

namespace {

// Reads one name per line, skipping blank lines and those starting with #. Names are put in upper
// case, as the system tables hold them. A file that cannot be opened gives an empty list, so the
// caller has to check the size.
QStringList readList(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QStringList out;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QString t = QString::fromUtf8(line).trimmed();
        if (!t.isEmpty() && !t.startsWith('#')) out << t.toUpper();
    }
    return out;
}

// The names are trimmed because the system tables pad them with blanks; untrimmed, no lookup in
// the set would match.
QSet<QString> tablesOf(db::Connection& c)
{
    db::Transaction tr(c);
    db::Query q(tr, QStringLiteral("SELECT TRIM(RDB$RELATION_NAME) AS N FROM RDB$RELATIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0"));
    q.execute();
    QSet<QString> out;
    while (q.next()) out.insert(q.field("N").asString());
    return out;
}

// A table name cannot be bound as a parameter, so it is joined to the text. COUNT gives one row
// even for an empty table, which is why the result of next() is not looked at.
qint64 count(db::Connection& c, const QString& table)
{
    db::Transaction tr(c);
    db::Query q(tr, QStringLiteral("SELECT COUNT(*) AS N FROM ") + table); // table names come from the test itself
    q.execute();
    q.next();
    return q.field("N").asInt64();
}

// Runs any SELECT, not only one on a procedure, and gives one column as text in row order. Callers
// compare with a list of one item, which fails just as well when no row or several rows come back.
QStringList procedureRows(db::Connection& c, const QString& sql, const QString& column)
{
    db::Transaction tr(c);
    db::Query q(tr, sql);
    q.execute();
    QStringList out;
    while (q.next()) out << q.field(column).asString();
    return out;
}

} // namespace

TEST(Schema, BothMasterScriptsLoadIntoEmptyDatabases)
{
    for (const char* script : {SCHEMA_TRANSPORTES_SQL, SCHEMA_CONTABILIDAD_SQL}) {
        // A new database for each script, so that neither can lean on objects the other one made.
        TestDatabase empty(TestDatabase::Empty);
        ASSERT_NO_THROW(db::ScriptRunner::runFile(empty.connection(), QString::fromUtf8(script))) << script;
    }
}

TEST(Schema, EveryNamedTableExists)
{
    const QStringList wanted = readList(QStringLiteral(SCHEMA_TABLE_LIST));
    // Guards against a list that was not found or was cut short: with nothing wanted, nothing
    // would be missing either.
    ASSERT_GT(wanted.size(), 100);
    TestDatabase db(TestDatabase::Transportes);
    const QSet<QString> have = tablesOf(db.connection());
    // All the missing names are gathered first, so one run reports the whole set.
    QStringList missing;
    for (const QString& t : wanted)
        if (!have.contains(t)) missing << t;
    EXPECT_TRUE(missing.isEmpty()) << "missing tables: " << missing.join(", ").toStdString();
}

TEST(Schema, CataloguesComeWithTheDatabase)
{
    TestDatabase db(TestDatabase::Transportes);
    // Each statement gives its value the name N, and numbers are compared as text, so that counts
    // and names go through the same loop.
    struct Case { const char* sql; const char* want; };
    const Case cases[] = {
        {"SELECT COUNT(*) AS N FROM PAISES", "249"},
        {"SELECT NOMBRE AS N FROM PAISES WHERE CODIGO = 'ES'", "España"},
        {"SELECT COUNT(*) AS N FROM PAISES WHERE CHAR_LENGTH(TRIM(CODIGO)) <> 2 OR TRIM(CODIGO) <> UPPER(TRIM(CODIGO))", "0"},
        {"SELECT COUNT(*) AS N FROM PROVINCIAS WHERE PAIS = 'ES'", "52"},
        {"SELECT PROVINCIA AS N FROM PROVINCIAS WHERE PAIS = 'ES' AND CODIGO = '46'", "Valencia"},
        {"SELECT NOMBRE AS N FROM TIPOSDEINFORMES WHERE CODIGO = 12", "Orden de transporte"},
        {"SELECT COUNT(*) AS N FROM TIPOSDEINFORMES", "49"},
        {"SELECT COUNT(*) AS N FROM TIPOIMPUESTO WHERE ACTIVADO = 1", "4"},
        {"SELECT REMOLQUE AS N FROM TIPOVEHICULO WHERE NOMBRE = 'Portacontenedores'", "1"},
        {"SELECT REMOLQUE AS N FROM TIPOVEHICULO WHERE NOMBRE = 'Tractora'", "0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(procedureRows(db.connection(), QString::fromUtf8(c.sql), "N"), QStringList{QString::fromUtf8(c.want)}) << c.sql;
}

TEST(Schema, CompanyRowFitsEverySettingAndDefaultsNewLineFlag)
{
    TestDatabase db(TestDatabase::Transportes);
    {
        // Written and committed in one transaction and read in another, so the values checked are
        // those that were stored.
        db::Transaction tr(db.connection());
        db::Query q(tr, QStringLiteral("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL, PORTICFECHARECEPCION, PORTICREFRESCOREJILLA, "
                                       "VPPCSCODE, LOGBDPATH, LOGMODE) VALUES (7, :R, :F, 30, 'ABCD', '/tmp/log.fdb', 2)"));
        q.bind("R", QStringLiteral("Transportes Ñandú, S.L.")).bind("F", QDateTime(QDate(2024, 3, 1), QTime(10, 30)));
        q.execute();
        tr.commit();
    }
    db::Transaction tr(db.connection());
    db::Query q(tr, QStringLiteral("SELECT * FROM EMPRESAS WHERE CODIGO = 7"));
    q.execute();
    ASSERT_TRUE(q.next());
    // SELECT * makes the engine return the complete row, which shows that so many columns can be
    // read together as well as declared.
    EXPECT_GT(q.fieldCount(), 300);
    // The accented letters show that the text comes back unchanged through the connection's
    // character set.
    EXPECT_EQ(q.field("RAZONSOCIAL").asString(), QStringLiteral("Transportes Ñandú, S.L."));
    // The INSERT does not name this column; the value comes from the database.
    EXPECT_EQ(q.field("CREARLINEA").asInt(), 0);
    EXPECT_EQ(q.field("PORTICFECHARECEPCION").asDateTime(), QDateTime(QDate(2024, 3, 1), QTime(10, 30)));
}

TEST(Schema, SplitStringTrimsItemsAndSkipsEmptyOnes)
{
    TestDatabase db(TestDatabase::Transportes);
    struct Case { const char* input; QStringList rows; };
    // The last two cases are the limits: an empty text gives no row at all rather than one empty
    // row, and in "1,,2," both the gap and the trailing comma are passed over.
    const Case cases[] = {
        {"5,7,8", {"5", "7", "8"}},
        {" 2 , 3,4 ,16 ", {"2", "3", "4", "16"}},
        {"17", {"17"}},
        {"", {}},
        {"1,,2,", {"1", "2"}},
    };
    for (const Case& c : cases) {
        db::Transaction tr(db.connection());
        db::Query q(tr, QStringLiteral("SELECT RESULT FROM SPLITSTRING(:S)"));
        q.bind("S", QString::fromUtf8(c.input));
        q.execute();
        // No order is asked for in the query, so the items must come out in the order in which
        // they stand in the text.
        QStringList got;
        while (q.next()) got << q.field("RESULT").asString();
        EXPECT_EQ(got, c.rows) << c.input;
    }
}

TEST(Schema, AgendaPermissionStatementReachesOnlyListedTaskTypes)
{
    TestDatabase db(TestDatabase::Transportes);
    db::Transaction tr(db.connection());
    // Creating the company also creates its task types, so the UPDATE below finds rows although
    // the test enters none.
    db::Query(tr, QStringLiteral("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (1, 'Uno')")).execute();
    // SPLITSTRING returns text, and the cast lets it be compared with the numeric code.
    db::Query q(tr, QStringLiteral("UPDATE TAREASTIPOS SET PERMISO = :P WHERE EMPRESA = 1 AND CODIGO IN "
                                   "(SELECT CAST(RESULT AS INTEGER) FROM SPLITSTRING(:L))"));
    q.bind("P", QStringLiteral("AgendaConductores")).bind("L", QStringLiteral("5,7,8,9,11,12,13"));
    q.execute();
    // The list has seven codes and each belongs to one task type of company 1.
    EXPECT_EQ(q.rowsAffected(), 7);
    // Counted over the whole table, to show that no type outside the list received a permission.
    db::Query c(tr, QStringLiteral("SELECT COUNT(*) AS N FROM TAREASTIPOS WHERE PERMISO IS NOT NULL"));
    c.execute();
    c.next();
    EXPECT_EQ(c.field("N").asInt(), 7);
}

TEST(Schema, ANewCompanyComesWithTaskAndContainerTypes)
{
    TestDatabase db(TestDatabase::Transportes);
    db::Transaction tr(db.connection());
    // This has to come before the company itself: what is tested is that creating company 9 finds
    // a type already there and adds none.
    db::Query(tr, QStringLiteral("INSERT INTO TAREASTIPOS (EMPRESA, CODIGO, NOMBRE) VALUES (9, 1, 'Propio')")).execute();
    db::Query(tr, QStringLiteral("INSERT INTO EMPRESAS (CODIGO) VALUES (8)")).execute();
    db::Query(tr, QStringLiteral("INSERT INTO EMPRESAS (CODIGO) VALUES (9)")).execute();
    db::Query q(tr, QStringLiteral("SELECT EMPRESA, COUNT(*) AS N FROM TAREASTIPOS GROUP BY EMPRESA ORDER BY EMPRESA"));
    q.execute();
    QStringList got;
    while (q.next()) got << q.field("EMPRESA").asString() + ":" + q.field("N").asString();
    // Company 8 had nothing and gets the 21 standard types; company 9 stays with the single one
    // entered above.
    EXPECT_EQ(got, (QStringList{"8:21", "9:1"})) << "a company that has task types keeps its own";
    // The doubled quote is how SQL writes one inside a text: the name looked for is 40' High Cube.
    db::Query c(tr, QStringLiteral("SELECT ISO, PESOCARGAUTIL FROM TIPOCONTENEDORES WHERE EMPRESA = 8 AND NOMBRE = '40'' High Cube'"));
    c.execute();
    ASSERT_TRUE(c.next());
    EXPECT_EQ(c.field("ISO").asString(), QStringLiteral("45G1"));
    // Compared as text to check the two decimals along with the amount.
    EXPECT_EQ(c.field("PESOCARGAUTIL").asString(), QStringLiteral("26580.00"));
}

TEST(Schema, FullStreetLineLeavesOutMissingParts)
{
    TestDatabase db(TestDatabase::Transportes);
    struct Case { const char* tipo; const char* dir; const char* num; const char* esc; const char* pta; const char* want; };
    // Each case drops other parts: with all five the text has every separator, without a street
    // type there is no leading blank, and in the last one a "0" for number and door counts as not
    // given, so "C/ Mayor" has neither comma nor label.
    const Case cases[] = {
        {"C/", "Colón", "12", "B", "3", "C/ Colón, 12 esc. B pta. 3"},
        {"Avda.", "del Puerto", "245", "", "", "Avda. del Puerto, 245"},
        {"", "Camino Viejo", "", "", "", "Camino Viejo"},
        {"C/", "Mayor", "0", "", "0", "C/ Mayor"},
    };
    for (const Case& c : cases) {
        db::Transaction tr(db.connection());
        db::Query q(tr, QStringLiteral("SELECT RESULT FROM DIRECCIONCOMPLETA(:T, :D, :N, :E, :P)"));
        q.bind("T", QString::fromUtf8(c.tipo)).bind("D", QString::fromUtf8(c.dir)).bind("N", QString::fromUtf8(c.num))
            .bind("E", QString::fromUtf8(c.esc)).bind("P", QString::fromUtf8(c.pta));
        q.execute();
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.field("RESULT").asString(), QString::fromUtf8(c.want));
    }
}

TEST(Schema, CustomerEmailFollowsRelationBranchAndFallbacks)
{
    TestDatabase db(TestDatabase::Transportes);
    {
        db::Transaction tr(db.connection());
        // Customer 1 has contact 1 as its main one and contact 2 for invoicing. Branch 5 has an
        // address of its own and contact 3 for invoicing. Customer 2 has only its general address.
        db::Query(tr, QStringLiteral("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE, EMAIL, CONTACTOPRINCIPAL, CONTACTOFACTURACION) "
                                     "VALUES (1, 1, 'A', 'info@a.es', 1, 2)")).execute();
        db::Query(tr, QStringLiteral("INSERT INTO CONTACTOS (EMPRESA, CODIGO, NUMCONTACTO, NOMBRE, EMAIL) VALUES (1, 1, 1, 'P', 'p@a.es')")).execute();
        db::Query(tr, QStringLiteral("INSERT INTO CONTACTOS (EMPRESA, CODIGO, NUMCONTACTO, NOMBRE, EMAIL) VALUES (1, 1, 2, 'F', 'f@a.es')")).execute();
        db::Query(tr, QStringLiteral("INSERT INTO CONTACTOS (EMPRESA, CODIGO, NUMCONTACTO, NOMBRE, EMAIL) VALUES (1, 1, 3, 'D', 'd@a.es')")).execute();
        db::Query(tr, QStringLiteral("INSERT INTO CLIENTESDIRECCIONES (EMPRESA, CLIENTE, CODIGO, EMAIL, IDCONTACTOFACTURACION) "
                                     "VALUES (1, 1, 5, 'almacen@a.es', 3)")).execute();
        db::Query(tr, QStringLiteral("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE, EMAIL) VALUES (1, 2, 'B', 'info@b.es')")).execute();
        // Each case below reads in a transaction of its own, so the data must be committed first.
        tr.commit();
    }
    struct Case { int cliente; QVariant delegacion; const char* relacion; const char* want; };
    const Case cases[] = {
        {1, QVariant(), "facturacion", "f@a.es"},
        {1, QVariant(), "trafico", "p@a.es"},
        {1, 5, "facturacion", "d@a.es"},
        {1, 5, "trafico", "almacen@a.es"},
        {2, QVariant(), "facturacion", "info@b.es"},
    };
    for (const Case& c : cases) {
        db::Transaction tr(db.connection());
        db::Query q(tr, QStringLiteral("SELECT RESULT FROM CLIENTEEMAIL(1, :C, :D, :R)"));
        // bindVariant is used for the branch because an empty QVariant stands for no branch and
        // has to arrive as NULL.
        q.bind("C", c.cliente).bindVariant("D", c.delegacion).bind("R", QString::fromUtf8(c.relacion));
        q.execute();
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.field("RESULT").asString(), QString::fromUtf8(c.want)) << c.cliente << " " << c.relacion;
    }
}

TEST(Schema, TripInvoiceTextsFollowTheLines)
{
    TestDatabase db(TestDatabase::Transportes);
    // Reads the four texts by position in a new transaction, so it sees what was last committed.
    // NULL is written as <null>, which keeps it apart from an empty text.
    auto textos = [&] {
        db::Transaction tr(db.connection());
        db::Query q(tr, QStringLiteral("SELECT FACTURAS, FACTURASNORMALES, FACTURASRECTIFICATIVAS, FACTURASRECIBIDAS FROM VIAJES "
                                       "WHERE EMPRESA = 1 AND ANO = 2024 AND CODIGO = 1"));
        q.execute();
        q.next();
        QStringList out;
        for (int i = 0; i < 4; ++i) out << (q.field(i).isNull() ? QStringLiteral("<null>") : q.field(i).asString());
        return out;
    };
    {
        // Invoice TR/3 names T/15 as its related invoice, and that is what sets it apart as a
        // corrective one. T/15 itself has no row here and is taken as a normal invoice.
        db::Transaction tr(db.connection());
        db::Query(tr, QStringLiteral("INSERT INTO FACTURAS (EMPRESA, ANO, SERIE, NUMERO, ANOFACTRELACIONADA, SERIEFACTRELACIONADA, "
                                     "NUMEROFACTRELACIONADA) VALUES (1, 2024, 'TR', 3, 2024, 'T', 15)")).execute();
        db::Query(tr, QStringLiteral("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO) VALUES (1, 2024, 1)")).execute();
        db::Query(tr, QStringLiteral("INSERT INTO VIAJESLINEAS (EMPRESA, ANO, CODVIAJE, NUMEROLINEA, FACTURAANO, FACTURASERIE, "
                                     "FACTURANUMERO) VALUES (1, 2024, 1, 1, 2024, 'T', 15)")).execute();
        // The second line repeats invoice T/15 and carries a received invoice made of zeros, which
        // are values and not NULL.
        db::Query(tr, QStringLiteral("INSERT INTO VIAJESLINEAS (EMPRESA, ANO, CODVIAJE, NUMEROLINEA, FACTURAANO, FACTURASERIE, "
                                     "FACTURANUMERO, FACRECANO, FACRECSERIE, FACRECNUMERO) VALUES (1, 2024, 1, 2, 2024, 'T', 15, 0, '0', 0)")).execute();
        db::Query(tr, QStringLiteral("INSERT INTO VIAJESLINEAS (EMPRESA, ANO, CODVIAJE, NUMEROLINEA, FACTURAANO, FACTURASERIE, "
                                     "FACTURANUMERO) VALUES (1, 2024, 1, 3, 2024, 'TR', 3)")).execute();
        tr.commit();
    }
    EXPECT_EQ(textos(), (QStringList{"2024/T/15, 2024/TR/3", "2024/T/15", "2024/TR/3", "0/0/0"}));
    {
        db::Transaction tr(db.connection());
        db::Query(tr, QStringLiteral("DELETE FROM VIAJESLINEAS WHERE EMPRESA = 1 AND ANO = 2024 AND CODVIAJE = 1")).execute();
        // Needed before the next call of textos(), which would otherwise still read the lines as
        // they were.
        tr.commit();
    }
    EXPECT_EQ(textos(), (QStringList{"<null>", "<null>", "<null>", "<null>"})) << "no text once nothing is invoiced";
}

TEST(Schema, GroupagesOfATripComeFromLinesStopsAndHeader)
{
    TestDatabase db(TestDatabase::Transportes);
    db::Transaction tr(db.connection());
    // Groupage 2024/9 is named by the header and by the stop, 2024/4 by the line only.
    db::Query(tr, QStringLiteral("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, RECOGIDAGRUPAJEANO, RECOGIDAGRUPAJECODIGO) "
                                 "VALUES (1, 2024, 3, 2024, 9)")).execute();
    db::Query(tr, QStringLiteral("INSERT INTO VIAJESLINEAS (EMPRESA, ANO, CODVIAJE, NUMEROLINEA, GRUPAJEANO, GRUPAJECODIGO) "
                                 "VALUES (1, 2024, 3, 1, 2024, 4)")).execute();
    db::Query(tr, QStringLiteral("INSERT INTO VIAJESPARADAS (EMPRESA, VIAJEANO, VIAJECODIGO, NUMEROLINEA, GRUPAJEANO, GRUPAJECODIGO) "
                                 "VALUES (1, 2024, 3, 1, 2024, 9)")).execute();
    db::Query q(tr, QStringLiteral("SELECT GRUPAJE FROM GRUPAJESVIAJE(1, 2024, 3)"));
    q.execute();
    QStringList got;
    while (q.next()) got << q.field("GRUPAJE").asString();
    // Three references but two rows: the groupage named twice is given once.
    EXPECT_EQ(got, (QStringList{"2024/4", "2024/9"}));
    db::Query legs(tr, QStringLiteral("SELECT NUMEROLINEA, ACCIONTRANSPORTE FROM TRAYECTOSVIAJE(1, 2024, 3)"));
    legs.execute();
    ASSERT_TRUE(legs.next());
    EXPECT_EQ(legs.field("NUMEROLINEA").asInt(), 0);
    EXPECT_EQ(legs.field("ACCIONTRANSPORTE").asInt(), 1);
    ASSERT_TRUE(legs.next());
    EXPECT_EQ(legs.field("NUMEROLINEA").asInt(), 1);
    EXPECT_FALSE(legs.next());
}

TEST(Schema, AuditLogWithoutLogDatabaseNeverBlocksAWrite)
{
    TestDatabase db(TestDatabase::Transportes);
    // Settings, changes and commit share one transaction here, so an error held back until the
    // commit would be seen as well.
    db::Transaction tr(db.connection());
    db::Query(tr, QStringLiteral("INSERT INTO LOGTABLAS (CODIGO, TABLA, ACTIVADA) VALUES (11, 'Viajes', 1)")).execute();
    db::Query(tr, QStringLiteral("INSERT INTO LOGTABLAS (CODIGO, TABLA, ACTIVADA) VALUES (12, 'Usuarios', 1)")).execute();
    {
        db::Query q(tr, QStringLiteral("SELECT RDB$SET_CONTEXT('USER_SESSION', 'LOGBD', '/nonexistent/dir/LOG.FDB'), "
                                       "RDB$SET_CONTEXT('USER_SESSION', 'LOGMODE', '2'), "
                                       "RDB$SET_CONTEXT('USER_SESSION', 'NOMBREUSUARIO', '3') FROM RDB$DATABASE"));
        q.execute();
        // Fetching the row is what sets the three values.
        ASSERT_TRUE(q.next());
    }
    EXPECT_NO_THROW(db::Query(tr, QStringLiteral("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO) VALUES (1, 2024, 8)")).execute());
    // The log knows this table as Usuarios, so the entry made above switches on logging for
    // SEGURIDADUSERS.
    EXPECT_NO_THROW(db::Query(tr, QStringLiteral("INSERT INTO SEGURIDADUSERS (LOGINNAME) VALUES ('nuevo')")).execute());
    EXPECT_NO_THROW(tr.commit());
}

TEST(Schema, TripChangesReachTheLogDatabaseAndReadBackPerTrip)
{
    TestDatabase db(TestDatabase::Transportes);
    // A copy, so that changing the path leaves the test database's own parameters as they are.
    db::ConnectionParams logParams = db.params(); // the same engine and login as the test database
    logParams.path = db.dir() + QStringLiteral("/LOG.FDB");
    db::Connection::createDatabase(logParams);
    {
        db::Connection logDb;
        logDb.open(logParams);
        // Tables with the names and columns the triggers write to. SET TERM changes the end mark
        // while the triggers are defined, because their bodies contain semicolons; the triggers
        // number a row only when its writer gave no number.
        db::ScriptRunner::run(logDb, QStringLiteral(R"(
CREATE GENERATOR GEN_LOG_DATA_ID;
CREATE TABLE LOG_DATA (ID BIGINT NOT NULL PRIMARY KEY, IDLOGOPER BIGINT NOT NULL, COLUMN_NAME VARCHAR(31),
  OLD_VALUE VARCHAR(2046), NEW_VALUE VARCHAR(2046), OLD_BLOB BLOB SUB_TYPE 0 SEGMENT SIZE 80,
  NEW_BLOB BLOB SUB_TYPE 0 SEGMENT SIZE 80);
CREATE GENERATOR GEN_LOG_OPERATIONS_ID;
CREATE TABLE LOG_OPERATIONS (IDLOGOPER BIGINT NOT NULL PRIMARY KEY, TABLE_NAME VARCHAR(31) NOT NULL,
  OPERATION CHAR(1) NOT NULL, USER_ID INTEGER, SYSTIME TIMESTAMP DEFAULT CURRENT_TIMESTAMP(0), TRANSACTIONID INTEGER,
  CLIENT_ADDRESS VARCHAR(255), NETWORK_PROTOCOL VARCHAR(255), TR_ISOLATION VARCHAR(255),
  PK1 VARCHAR(50), PK2 VARCHAR(50), PK3 VARCHAR(50), PK4 VARCHAR(50), PK5 VARCHAR(50));
SET TERM ^ ;
CREATE TRIGGER LOG_OPERATIONS_BI FOR LOG_OPERATIONS BEFORE INSERT AS
BEGIN IF (NEW.IDLOGOPER IS NULL) THEN NEW.IDLOGOPER = GEN_ID(GEN_LOG_OPERATIONS_ID, 1); END^
CREATE TRIGGER LOG_DATA_BI FOR LOG_DATA BEFORE INSERT AS
BEGIN IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(GEN_LOG_DATA_ID, 1); END^
SET TERM ; ^
)"));
        // Set-up ends here. From now on the log is written by the main database's triggers, which
        // find it through the path in LOGBD.
        logDb.close();
    }
    db::Transaction tr(db.connection());
    db::Query(tr, QStringLiteral("INSERT INTO LOGTABLAS (CODIGO, TABLA, ACTIVADA) VALUES (11, 'Viajes', 1)")).execute();
    db::Query(tr, QStringLiteral("INSERT INTO LOGTABLAS (CODIGO, TABLA, ACTIVADA) VALUES (12, 'Usuarios', 1)")).execute();
    {
        db::Query q(tr, QStringLiteral("SELECT RDB$SET_CONTEXT('USER_SESSION', 'LOGBD', :B), "
                                       "RDB$SET_CONTEXT('USER_SESSION', 'LOGMODE', '2'), "
                                       "RDB$SET_CONTEXT('USER_SESSION', 'NOMBREUSUARIO', '4') FROM RDB$DATABASE"));
        q.bind("B", logParams.path).execute();
        ASSERT_TRUE(q.next()); // the context is set when the row is fetched
    }
    // Two changes on trip 5, and then another trip, which must not appear when the log is read for
    // trip 5.
    db::Query(tr, QStringLiteral("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, POBCARGA) VALUES (1, 2024, 5, 'Valencia')")).execute();
    db::Query(tr, QStringLiteral("UPDATE VIAJES SET POBCARGA = 'Sagunto' WHERE EMPRESA = 1 AND ANO = 2024 AND CODIGO = 5")).execute();
    db::Query(tr, QStringLiteral("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO) VALUES (1, 2024, 6)")).execute();
    db::Query(tr, QStringLiteral("INSERT INTO SEGURIDADUSERS (USERID, LOGINNAME, PASS) VALUES (40, 'ana', 'hash-1')")).execute();
    // Changes the password together with a harmless column, so that there is something to log
    // besides the password.
    db::Query(tr, QStringLiteral("UPDATE SEGURIDADUSERS SET PASS = 'hash-2', FULLNAME = 'Ana' WHERE USERID = 40")).execute();
    // The log is read in new transactions, so the changes have to be complete before.
    tr.commit();

    db::Transaction rd(db.connection());
    // The procedure runs in the main database and brings back rows of the log database. The trip's
    // key is passed as text, as the log keeps it, and the order by operation number puts the
    // insertion ahead of the update.
    db::Query q(rd, QStringLiteral("SELECT OPERATION, USER_ID, COLUMN_NAME, OLD_VALUE, NEW_VALUE FROM LOG_VIAJES('1', '2024', '5') "
                                   "WHERE COLUMN_NAME = 'POBCARGA' ORDER BY IDLOGOPER"));
    q.execute();
    QStringList got;
    while (q.next())
        got << q.field("OPERATION").asString() + ":" + q.field("USER_ID").asString() + ":" + q.field("OLD_VALUE").asString()
                   + ">" + q.field("NEW_VALUE").asString();
    // An insertion has no old value, so nothing stands before the sign. The 4 is the user set in
    // the session context.
    EXPECT_EQ(got, (QStringList{"I:4:>Valencia", "U:4:Valencia>Sagunto"}));

    // The users' entries are looked up in the log database directly, over a connection of its own.
    db::Connection logDb;
    logDb.open(logParams);
    db::Transaction lt(logDb);
    db::Query u(lt, QStringLiteral("SELECT COUNT(*) AS N FROM LOG_OPERATIONS WHERE TABLE_NAME = 'USUARIOS'"));
    u.execute();
    u.next();
    // One operation for the insertion and one for the update: the user's changes are logged, which
    // gives the next check its meaning.
    EXPECT_EQ(u.field("N").asInt(), 2);
    db::Query p(lt, QStringLiteral("SELECT COUNT(*) AS N FROM LOG_DATA WHERE COLUMN_NAME = 'PASS'"));
    p.execute();
    p.next();
    EXPECT_EQ(p.field("N").asInt(), 0) << "password hashes never reach the log";
}

TEST(Schema, CustomerAndCarrierChangesReachOtherWorkstations)
{
    TestDatabase db(TestDatabase::Transportes);
    // A second connection plays the other workstation, while the changes are made on the first.
    db::Connection listener;
    listener.open(db.params());
    db::Events events(listener, {QStringLiteral("CambioCliente"), QStringLiteral("CambioTransportista")});
    QStringList fired;
    QObject::connect(&events, &db::Events::eventFired, [&](const QString& name, int) { fired.append(name); });
    // Lets Qt deliver its events until enough names have arrived or the time is up. Without it the
    // signal might not reach the lambda above, as no event loop runs in a test.
    auto pump = [&](int ms, int want) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms && fired.size() < want) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    };
    pump(300, 1000); // the first delivery only fills the counters
    // Whatever came in during that first wait is no result of the changes below.
    fired.clear();
    {
        db::Transaction tr(db.connection());
        db::Query(tr, QStringLiteral("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE) VALUES (1, 1, 'A')")).execute();
        tr.rollback();
    }
    // When nothing arrives the half second is waited in full; a name arriving would end the wait
    // early and fail the next check.
    pump(500, 1);
    EXPECT_TRUE(fired.isEmpty()) << "a rolled-back change posts nothing";
    {
        db::Transaction tr(db.connection());
        db::Query(tr, QStringLiteral("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE) VALUES (1, 1, 'T')")).execute();
        tr.commit();
    }
    // Five seconds is only the limit; the wait ends with the first name.
    pump(5000, 1);
    EXPECT_EQ(fired, QStringList{QStringLiteral("CambioTransportista")});
    fired.clear();
    {
        db::Transaction tr(db.connection());
        db::Query(tr, QStringLiteral("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE) VALUES (1, 2, 'B')")).execute();
        // Two changes of customers in one transaction. The engine delivers them together at the
        // commit, so one signal is expected and not two.
        db::Query(tr, QStringLiteral("UPDATE CLIENTES SET NOMBRE = 'C' WHERE CODIGO = 2")).execute();
        tr.commit();
    }
    pump(5000, 1);
    EXPECT_EQ(fired, QStringList{QStringLiteral("CambioCliente")});
}

TEST(Schema, EveryLoginLeavesAnAccessRow)
{
    TestDatabase db(TestDatabase::Transportes);
    db::Transaction tr(db.connection());
    // Creating the user must leave no access row: only one is expected at the end.
    db::Query(tr, QStringLiteral("INSERT INTO SEGURIDADUSERS (USERID, LOGINNAME, ACCESSCOUNT) VALUES (7, 'luis', 0)")).execute();
    // This is what a login writes: date, time and the counter.
    db::Query(tr, QStringLiteral("UPDATE SEGURIDADUSERS SET LASTACCESS = DATE '2024-05-02', LASTACCTIME = TIME '08:15:00', "
                                 "ACCESSCOUNT = 1 WHERE USERID = 7")).execute();
    // An ordinary change of the same user, to show that the row depends on the access columns and
    // not on any update.
    db::Query(tr, QStringLiteral("UPDATE SEGURIDADUSERS SET FULLNAME = 'Luis' WHERE USERID = 7")).execute();
    db::Query q(tr, QStringLiteral("SELECT USER_ID, DATESTRNEW, TIMESTRNEW, SYSTIME FROM LOG_USERACCESS"));
    q.execute();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.field("USER_ID").asInt(), 7);
    EXPECT_EQ(q.field("DATESTRNEW").asString(), QStringLiteral("2024-05-02"));
    // Only the beginning is compared because the text of a time may go on with fractions of a
    // second.
    EXPECT_TRUE(q.field("TIMESTRNEW").asString().startsWith(QStringLiteral("08:15:00")));
    EXPECT_FALSE(q.field("SYSTIME").isNull());
    EXPECT_FALSE(q.next()) << "a change that is not a login leaves no access row";
}

TEST(Schema, TariffLinesGoWithTheirHeader)
{
    TestDatabase db(TestDatabase::Transportes);
    db::Transaction tr(db.connection());
    // Two tariffs of the same carrier. Tariff 4 gets a line by distance and one by zone, tariff 5
    // one by distance with the same line code, so a deletion that looked at the carrier or the
    // line code alone would take too much.
    db::Query(tr, QStringLiteral("INSERT INTO TARIFASTRANSPORTISTA (EMPRESA, IDTARIFA, TRANSPORTISTA) VALUES (1, 4, 2)")).execute();
    db::Query(tr, QStringLiteral("INSERT INTO TARIFASTRANSPORTISTA (EMPRESA, IDTARIFA, TRANSPORTISTA) VALUES (1, 5, 2)")).execute();
    db::Query(tr, QStringLiteral("INSERT INTO TARIFAKMTRANSPORTISTA (EMPRESA, CODTRANSPORTISTA, TARIFA, CODIGO, KMINICIO, KMFINAL, "
                                 "IMPORTE) VALUES (1, 2, 4, 1, 0, 100, 1.12345678)")).execute();
    db::Query(tr, QStringLiteral("INSERT INTO TARIFATRANSZONA (EMPRESA, TRANSPORTISTA, TARIFA, CODIGO, ZONA, COLUMNA) "
                                 "VALUES (1, 2, 4, 1, '46', 2)")).execute();
    db::Query(tr, QStringLiteral("INSERT INTO TARIFAKMTRANSPORTISTA (EMPRESA, CODTRANSPORTISTA, TARIFA, CODIGO, KMINICIO, KMFINAL) "
                                 "VALUES (1, 2, 5, 1, 0, 100)")).execute();
    db::Query p(tr, QStringLiteral("SELECT IMPORTE FROM TARIFAKMTRANSPORTISTA WHERE TARIFA = 4"));
    p.execute();
    ASSERT_TRUE(p.next());
    EXPECT_EQ(p.field("IMPORTE").asString(), QStringLiteral("1.12345678")) << "tariff prices keep eight decimals";
    db::Query(tr, QStringLiteral("DELETE FROM TARIFASTRANSPORTISTA WHERE EMPRESA = 1 AND IDTARIFA = 4")).execute();
    // RDB$DATABASE has exactly one row, which makes it a handy source for two counts at once.
    db::Query c(tr, QStringLiteral("SELECT (SELECT COUNT(*) FROM TARIFAKMTRANSPORTISTA) AS KM, "
                                   "(SELECT COUNT(*) FROM TARIFATRANSZONA) AS ZONA FROM RDB$DATABASE"));
    c.execute();
    ASSERT_TRUE(c.next());
    EXPECT_EQ(c.field("KM").asInt(), 1) << "only the other tariff's line is left";
    EXPECT_EQ(c.field("ZONA").asInt(), 0);
    // Tariff 99 has no header. The kind of error is checked too, since a failure for another
    // reason would prove nothing about the link.
    try {
        db::Query(tr, QStringLiteral("INSERT INTO TARIFAKM (EMPRESA, CODCLIENTE, TARIFA, CODIGO, KMINICIO, KMFINAL) "
                                     "VALUES (1, 1, 99, 1, 0, 10)")).execute();
        FAIL() << "a line without its header was accepted";
    } catch (const db::Error& e) {
        EXPECT_TRUE(e.isForeignKey()) << e.message().toStdString();
    }
}

TEST(Schema, IncidentInvoiceLinksAreWrittenAndRemovedByKind)
{
    TestDatabase db(TestDatabase::Transportes);
    db::Transaction tr(db.connection());
    // The first four values are fixed for the whole test; kind, series and number change from call
    // to call. The kind decides which of two tables holds the link.
    const QString ins = QStringLiteral("EXECUTE PROCEDURE INSERTVIAJESINCIDFAC(1, 2024, 7, 1, :T, 2024, :S, :N)");
    const QString del = QStringLiteral("EXECUTE PROCEDURE DELETEVIAJESINCIDFAC(1, 2024, 7, 1, :T, 2024, :S, :N)");
    // Everything runs in the transaction tr, so links() sees the changes without a commit.
    auto run = [&](const QString& sql, int tipo, const char* serie, int numero) {
        db::Query q(tr, sql);
        q.bind("T", tipo).bind("S", QString::fromUtf8(serie)).bind("N", numero);
        q.execute();
    };
    run(ins, 1, "T", 15);
    run(ins, 1, "T", 15); // the same link twice is kept once
    run(ins, 2, "PROV", 301);
    run(ins, 1, "T", 16);
    // Reads both tables as one list, with the kind in front: series T and number 15 of kind 1
    // become 1:T15. Sorting by the first column makes the order independent of the tables.
    auto links = [&] {
        db::Query q(tr, QStringLiteral("SELECT '1:' || FACSERIE || FACNUMERO AS K FROM VIAJESINCIDENCIASFACTURAS UNION ALL "
                                       "SELECT '2:' || FACRECSERIE || FACRECNUMERO FROM VIAJESINCIDENCIASFACREC ORDER BY 1"));
        q.execute();
        QStringList out;
        while (q.next()) out << q.field("K").asString();
        return out;
    };
    // Four calls, three links: the repeated one is accepted without an error and adds nothing.
    EXPECT_EQ(links(), (QStringList{"1:T15", "1:T16", "2:PROV301"}));
    run(del, 1, "T", 15);
    run(del, 2, "PROV", 301);
    // Each deletion takes only its own link; 1:T16 stays although it shares kind, year and series
    // with the one removed.
    EXPECT_EQ(links(), (QStringList{"1:T16"}));
}

TEST(Schema, LinesAppendedWithoutANumberTakeTheNextOne)
{
    TestDatabase db(TestDatabase::Transportes);
    db::Transaction tr(db.connection());
    // Trip 3 starts at number 4 on purpose: the next line must follow the highest number and not
    // the count of lines, nor fill the gap below.
    db::Query(tr, QStringLiteral("INSERT INTO VIAJESLINEAS (EMPRESA, ANO, CODVIAJE, NUMEROLINEA) VALUES (1, 2024, 3, 4)")).execute();
    db::Query(tr, QStringLiteral("INSERT INTO VIAJESLINEAS (EMPRESA, ANO, CODVIAJE, CONCEPTO) VALUES (1, 2024, 3, 'Contenedor')")).execute();
    db::Query(tr, QStringLiteral("INSERT INTO VIAJESLINEAS (EMPRESA, ANO, CODVIAJE) VALUES (1, 2024, 9)")).execute();
    // The cast writes ORDEN without decimals, so the text compared does not depend on the column's
    // scale.
    db::Query q(tr, QStringLiteral("SELECT CODVIAJE || ':' || NUMEROLINEA || ':' || CAST(ORDEN AS INTEGER) AS K FROM VIAJESLINEAS "
                                   "ORDER BY CODVIAJE, NUMEROLINEA"));
    q.execute();
    QStringList got;
    while (q.next()) got << q.field("K").asString();
    // After 4 comes 5, and trip 9 begins at 1 because lines are numbered per trip. ORDEN takes the
    // line's number in all three cases.
    EXPECT_EQ(got, (QStringList{"3:4:4", "3:5:5", "9:1:1"}));
}

TEST(Schema, RenamedVehicleTypeFollowsToItsVehicles)
{
    TestDatabase db(TestDatabase::Transportes);
    db::Transaction tr(db.connection());
    db::Query(tr, QStringLiteral("INSERT INTO VEHICULOS (EMPRESA, CODIGO, CODTRANSPORTISTA, MATRICULA, TIPO) VALUES (1, 1, 1, 'R1234BCD', 'Lona')")).execute();
    // Vehicles refer to their type by its name, so the new name has to reach them too. Lona is one
    // of the types that come with the database.
    db::Query(tr, QStringLiteral("UPDATE TIPOVEHICULO SET NOMBRE = 'Lona corredera' WHERE NOMBRE = 'Lona'")).execute();
    // The join goes by name: had the vehicle kept the old one, no row would be found.
    db::Query q(tr, QStringLiteral("SELECT V.TIPO, T.REMOLQUE FROM VEHICULOS V JOIN TIPOVEHICULO T ON T.NOMBRE = V.TIPO"));
    q.execute();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.field("TIPO").asString(), QStringLiteral("Lona corredera"));
    EXPECT_EQ(q.field("REMOLQUE").asInt(), 1);
}

TEST(Schema, AuditTriggersCoverEveryColumnOfTheLoggedTables)
{
    // The audit triggers are written from the table definitions; a column added later must be
    // added to its trigger too (regenerate the file).
    TestDatabase db(TestDatabase::Transportes);
    const QStringList tables = {"VIAJES", "VIAJESLINEAS", "VIAJESPARADAS", "VIAJESINCIDENCIAS", "VIAJESGASTOS", "GRUPAJES"};
    for (const QString& t : tables) {
        // The audit trigger of a table is found by its name, the table's followed by _LOG, and its
        // source is read as text.
        const QStringList source = procedureRows(db.connection(),
            QStringLiteral("SELECT RDB$TRIGGER_SOURCE AS N FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = '%1_LOG'").arg(t), "N");
        // The loop below uses source[0], so the test has to stop here if the trigger does not
        // exist.
        ASSERT_EQ(source.size(), 1) << t.toStdString();
        const QStringList columns = procedureRows(db.connection(),
            QStringLiteral("SELECT TRIM(RDB$FIELD_NAME) AS N FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = '%1'").arg(t), "N");
        ASSERT_FALSE(columns.isEmpty());
        // The name is searched with its quotes. Without them CODIGO would be found inside
        // RECOGIDAGRUPAJECODIGO, and a column left out would go unnoticed.
        for (const QString& c : columns)
            EXPECT_TRUE(source[0].contains(QStringLiteral("'%1'").arg(c))) << t.toStdString() << "." << c.toStdString();
    }
}

TEST(Schema, RecentValuesAreRefusedOnceTheyAreThere)
{
    TestDatabase db(TestDatabase::Transportes);
    db::Transaction tr(db.connection());
    struct Case { QVariant usuario; const char* valor; bool accepted; };
    // The order counts, as each case meets the rows accepted before it. The same address is taken
    // once without a user, once for user 3 and once for user 4, and user 3 may still add a
    // different one.
    const Case cases[] = {
        {QVariant(), "ana@cliente.es", true},
        {QVariant(), "ana@cliente.es", false}, // no managed users: still once
        {3, "ana@cliente.es", true},
        {3, "ana@cliente.es", false},
        {4, "ana@cliente.es", true},
        {3, "luis@cliente.es", true},
    };
    // All cases share one transaction: a refused INSERT undoes only itself, and the accepted rows
    // stay for the cases that follow.
    for (const Case& c : cases) {
        db::Query q(tr, QStringLiteral("INSERT INTO MRU (LISTAMRU, VALOR, USUARIO) VALUES ('Emails', :V, :U)"));
        q.bind("V", QString::fromUtf8(c.valor)).bindVariant("U", c.usuario);
        bool ok = true;
        try {
            q.execute();
        } catch (const db::Error& e) {
            // a unique index (not a key) reports its own duplicate code
            EXPECT_TRUE(e.isUniqueViolation() || e.hasCode(335544349)) << e.message().toStdString();
            ok = false;
        }
        EXPECT_EQ(ok, c.accepted) << c.valor << " " << c.usuario.toInt();
    }
}

TEST(Schema, UniqueKeysTheProgramRenumbersOn)
{
    TestDatabase db(TestDatabase::Transportes);
    db::Transaction tr(db.connection());
    db::Query(tr, QStringLiteral("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE) VALUES (1, 1, 'A')")).execute();
    // The error must be recognised as a duplicate and not just as a failure, because taking
    // another number only helps in that case.
    try {
        db::Query(tr, QStringLiteral("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE) VALUES (1, 1, 'B')")).execute();
        FAIL() << "duplicate customer code accepted";
    } catch (const db::Error& e) {
        EXPECT_TRUE(e.isUniqueViolation()) << e.message().toStdString();
    }
}

TEST(Demo, CreatesTheDatabaseOnceAndVolumesFollowTheScale)
{
    if (testsupport::TestServer::current())
        GTEST_SKIP() << "the demo database is an embedded file; nothing here goes through a server";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString script = QString::fromUtf8(SCHEMA_TRANSPORTES_SQL);
    // One set of counts per scale, compared after both databases have been made.
    QHash<QString, qint64> counts[2];
    const int scales[2] = {1, 3};
    const QStringList tables = {"CLIENTES", "TRANSPORTISTAS", "CONDUCTORES", "VEHICULOS", "VIAJES", "CONTACTOS", "FACTURAS", "TAREAS"};
    for (int k = 0; k < 2; ++k) {
        // The folder does not exist yet; only the path is put together here, so the generator has
        // to create the folder as well.
        const QString path = dir.filePath(QStringLiteral("Datos%1/TRANSPORTES.FDB").arg(k));
        // True means that the database was made by this call and false that it was already there,
        // which the second call checks.
        ASSERT_TRUE(tools::DemoGenerator::ensure(path, script, scales[k]));
        // The name with this ending must be gone once the database is ready.
        EXPECT_FALSE(QFileInfo::exists(path + ".creando"));
        EXPECT_FALSE(tools::DemoGenerator::ensure(path, script, scales[k])) << "an existing database is left alone";
        db::Connection c;
        db::ConnectionParams p;
        p.path = path;
        c.open(p);
        // Taken after the second call, so a database filled twice would show in the comparisons.
        for (const QString& t : tables) counts[k][t] = count(c, t);
        EXPECT_EQ(count(c, "EMPRESAS"), 1);
        const QStringList carpeta = procedureRows(c, "SELECT RUTAIMAGENES AS N FROM EMPRESAS", "N");
        ASSERT_EQ(carpeta.size(), 1);
        // The path stored in the company row has to lead to a real folder on this machine.
        EXPECT_TRUE(QFileInfo(carpeta[0]).isDir()) << "the document store folder exists: " << carpeta[0].toStdString();
        EXPECT_EQ(procedureRows(c, "SELECT COUNT(*) AS N FROM INFORMESIMPRESION WHERE EMPRESA = 1 AND PORDEFECTO = 1 "
                                   "AND TIPO IN (1, 12)", "N"), QStringList{"2"});
        EXPECT_GE(count(c, "VIAJESLINEAS"), counts[k]["VIAJES"]);
        // every trip line belongs to a trip and every trip to a known customer and carrier
        EXPECT_EQ(procedureRows(c, "SELECT COUNT(*) AS N FROM VIAJESLINEAS L WHERE NOT EXISTS (SELECT 1 FROM VIAJES V "
                                   "WHERE V.EMPRESA = L.EMPRESA AND V.ANO = L.ANO AND V.CODIGO = L.CODVIAJE)", "N"),
                  QStringList{"0"});
        EXPECT_EQ(procedureRows(c, "SELECT COUNT(*) AS N FROM VIAJES V WHERE NOT EXISTS (SELECT 1 FROM CLIENTES C "
                                   "WHERE C.EMPRESA = V.EMPRESA AND C.CODIGO = V.CODCLIENTE) OR NOT EXISTS (SELECT 1 FROM "
                                   "TRANSPORTISTAS T WHERE T.EMPRESA = V.EMPRESA AND T.CODIGO = V.CODTRANSPORTISTA)", "N"),
                  QStringList{"0"});
        // every invoice adds up to its lines, and every invoiced trip line names an existing invoice
        EXPECT_EQ(procedureRows(c, "SELECT COUNT(*) AS N FROM FACTURAS F WHERE F.BASEIMPONIBLE <> (SELECT SUM(L.IMPORTE) "
                                   "FROM FACTURASLINEAS L WHERE L.EMPRESA = F.EMPRESA AND L.ANO = F.ANO AND L.SERIE = F.SERIE "
                                   "AND L.NUMERO = F.NUMERO) OR F.TOTAL <> F.BASEIMPONIBLE + F.IVATOTAL", "N"),
                  QStringList{"0"});
        // The left side of the check is the line's reference; lines not invoiced yet have NULL
        // there and are left out.
        EXPECT_EQ(procedureRows(c, "SELECT COUNT(*) AS N FROM VIAJESLINEAS L WHERE L.FACTURANUMERO IS NOT NULL AND NOT EXISTS "
                                   "(SELECT 1 FROM FACTURAS F WHERE F.EMPRESA = L.EMPRESA AND F.ANO = L.FACTURAANO AND "
                                   "F.SERIE = L.FACTURASERIE AND F.NUMERO = L.FACTURANUMERO)", "N"),
                  QStringList{"0"});
        // The trip's own invoice text must be filled as soon as one of its lines has an invoice.
        EXPECT_EQ(procedureRows(c, "SELECT COUNT(*) AS N FROM VIAJES V WHERE V.FACTURAS IS NULL AND EXISTS (SELECT 1 FROM "
                                   "VIAJESLINEAS L WHERE L.EMPRESA = V.EMPRESA AND L.ANO = V.ANO AND L.CODVIAJE = V.CODIGO "
                                   "AND L.FACTURANUMERO IS NOT NULL)", "N"),
                  QStringList{"0"});
        // Closed before the next round, and before the temporary folder is removed with the files
        // in it.
        c.close();
    }
    // Minimums for scale 1: the comparison that follows would also hold for empty tables, since
    // three times zero is zero.
    EXPECT_GE(counts[0]["VIAJES"], 200);
    EXPECT_GE(counts[0]["FACTURAS"], 24);
    // Scale 3 must give exactly three times the rows of scale 1, so the volumes may not depend on
    // chance.
    for (const QString& t : tables)
        EXPECT_EQ(counts[1][t], 3 * counts[0][t]) << t.toStdString();
}

TEST(Demo, AMissingSchemaLeavesNoFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("TRANSPORTES.FDB");
    EXPECT_ANY_THROW(tools::DemoGenerator::ensure(path, dir.filePath("no-such.sql"), 1));
    // A file left here would be taken for a finished database by the next call, which leaves an
    // existing one alone.
    EXPECT_FALSE(QFileInfo::exists(path));
}
