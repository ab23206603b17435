// What the transport database keeps whole: every key column holds any value of the column it
// refers to (declared foreign keys and the program's own code-to-table pairs), an existing
// database with narrower trip-line keys is widened by the upgrade, and a change the audit log
// cannot record is listed, never lost unseen.
#include <gtest/gtest.h>

#include <QFile>
#include <QHash>
#include <QMap>
#include <QStringList>

#include "db/Connection.h"
#include "db/Query.h"
#include "db/SchemaCompare.h"
#include "db/ScriptRunner.h"
#include "db/Transaction.h"
#include "testsupport/TestDatabase.h"

using testsupport::TestDatabase;

namespace {

// Plain values copied out of the system tables. The zeros matter: looking up a column that is not
// in the catalogue gives a default Columna, and type 0 then counts as not a whole number.
struct Columna {
    int tipo = 0;     // RDB$FIELD_TYPE
    int longitud = 0; // characters of a text column
};

// Snapshot of the tables' structure, free of the transaction that read it. Keys and references
// spell a column the same way, as VIAJESLINEAS.CODVIAJE, so any of them can be looked up in
// columnas.
struct Catalogo {
    QHash<QString, Columna> columnas; // TABLA.COLUMNA
    QMap<QString, QStringList> claves; // TABLA -> primary key columns in order
    QList<QPair<QString, QString>> referencias; // declared foreign keys: hija, madre (TABLA.COLUMNA)
};

// Fills the three parts with one query each, inside one read-only use of a transaction. It works
// on any open connection, so the same check serves a fresh database and an upgraded one.
Catalogo LeeCatalogo(db::Connection& c)
{
    Catalogo cat;
    db::Transaction t(c, db::Isolation::ReadCommitted);
    // Views are left out by RDB$VIEW_BLR and system tables by the flag, which may be NULL and is
    // then taken as 0. The character length is NULL for columns that are not text; it becomes 0,
    // which Estrechas reads as no length to compare.
    db::Query q(t, QStringLiteral(
        "SELECT TRIM(RF.RDB$RELATION_NAME) AS T, TRIM(RF.RDB$FIELD_NAME) AS C, F.RDB$FIELD_TYPE AS TY, "
        "COALESCE(F.RDB$CHARACTER_LENGTH, 0) AS L FROM RDB$RELATION_FIELDS RF "
        "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
        "JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = RF.RDB$RELATION_NAME "
        "WHERE R.RDB$VIEW_BLR IS NULL AND COALESCE(R.RDB$SYSTEM_FLAG, 0) = 0"));
    q.execute();
    while (q.next())
        cat.columnas.insert(q.field("T").asString() + '.' + q.field("C").asString(),
                            Columna{q.field("TY").asInt(), q.field("L").asInt()});
    // The order by segment position is what makes each list follow the key: the loop below only
    // appends rows as they come.
    db::Query k(t, QStringLiteral(
        "SELECT TRIM(RC.RDB$RELATION_NAME) AS T, TRIM(S.RDB$FIELD_NAME) AS C FROM RDB$RELATION_CONSTRAINTS RC "
        "JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = RC.RDB$INDEX_NAME "
        "WHERE RC.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' ORDER BY RC.RDB$RELATION_NAME, S.RDB$FIELD_POSITION"));
    k.execute();
    while (k.next()) cat.claves[k.field("T").asString()] << k.field("C").asString();
    // Columns of both keys are paired by their position in the index. Without that condition a
    // foreign key of three columns would give nine pairs, most of them between unrelated columns,
    // instead of three.
    db::Query f(t, QStringLiteral(
        "SELECT TRIM(H.RDB$RELATION_NAME) || '.' || TRIM(SH.RDB$FIELD_NAME) AS HIJA, "
        "TRIM(M.RDB$RELATION_NAME) || '.' || TRIM(SM.RDB$FIELD_NAME) AS MADRE FROM RDB$REF_CONSTRAINTS R "
        "JOIN RDB$RELATION_CONSTRAINTS H ON H.RDB$CONSTRAINT_NAME = R.RDB$CONSTRAINT_NAME "
        "JOIN RDB$RELATION_CONSTRAINTS M ON M.RDB$CONSTRAINT_NAME = R.RDB$CONST_NAME_UQ "
        "JOIN RDB$INDEX_SEGMENTS SH ON SH.RDB$INDEX_NAME = H.RDB$INDEX_NAME "
        "JOIN RDB$INDEX_SEGMENTS SM ON SM.RDB$INDEX_NAME = M.RDB$INDEX_NAME AND SM.RDB$FIELD_POSITION = SH.RDB$FIELD_POSITION"));
    f.execute();
    while (f.next()) cat.referencias << qMakePair(f.field("HIJA").asString(), f.field("MADRE").asString());
    return cat;
}

// 7 SMALLINT, 8 INTEGER, 16 BIGINT; 0 for what is not a whole number.
int Anchura(int tipo) { return tipo == 7 ? 1 : tipo == 8 ? 2 : tipo == 16 ? 3 : 0; }

// Pairs where the referring column cannot hold every value of the one it refers to: every
// declared foreign key, and every whole-number column named after a table with a one-column code
// (COD<X>, <X>CODIGO, CODIGO<X>, ID<X>, <X>, for table <X>S or <X>ES) with the company and year
// columns that go with it.
QStringList Estrechas(const Catalogo& cat)
{
    QStringList out;
    // Adds one line to the result when hija is narrower than madre. It may be called with names
    // that were only put together from a pattern, so a column that does not exist is passed over
    // in silence.
    auto compara = [&](const QString& hija, const QString& madre) {
        if (!cat.columnas.contains(hija) || !cat.columnas.contains(madre)) return;
        const Columna h = cat.columnas.value(hija), m = cat.columnas.value(madre);
        // Whole numbers are compared by rank: SMALLINT under INTEGER is 1 < 2 and is listed, the
        // reverse is not. Otherwise both sides need a text length, so a number against a text
        // column is never listed.
        const bool enteras = Anchura(h.tipo) && Anchura(m.tipo);
        const bool estrecha = enteras ? Anchura(h.tipo) < Anchura(m.tipo)
                                      : (h.longitud && m.longitud && h.longitud < m.longitud);
        // The same pair can turn up as a declared foreign key and again by its name; it is listed
        // once.
        if (estrecha && !out.contains(hija + " < " + madre)) out << hija + " < " + madre;
    };
    for (const auto& [hija, madre] : cat.referencias) compara(hija, madre);
    for (auto it = cat.claves.cbegin(); it != cat.claves.cend(); ++it) {
        const QString& madre = it.key();
        // A copy, because the full key is needed again further down to know whether EMPRESA and
        // ANO belong to it.
        QStringList resto = it.value();
        resto.removeAll(QStringLiteral("EMPRESA"));
        resto.removeAll(QStringLiteral("ANO"));
        // A key such as EMPRESA, ANO, CODIGO leaves just CODIGO, which one referring column can
        // hold. With two columns left, or a text code, there is no single number to look for by
        // name.
        if (resto.size() != 1 || !Anchura(cat.columnas.value(madre + '.' + resto[0]).tipo)) continue;
        // Both endings are tried because the plural alone does not tell which was added: VIAJES
        // gives VIAJE and VIAJ, CONDUCTORES gives CONDUCTORE and CONDUCTOR. A root that fits no
        // column does no harm. A table without a final S is checked through its declared keys
        // only.
        QStringList raices;
        if (madre.endsWith('S')) raices << madre.chopped(1);
        if (madre.endsWith(QLatin1String("ES"))) raices << madre.chopped(2);
        for (const QString& r : raices) {
            // For the root VIAJE these are CODVIAJE, VIAJECODIGO, CODIGOVIAJE, IDVIAJE and VIAJE.
            // The first is how VIAJESLINEAS names its trip, the second how VIAJESPARADAS does.
            const QStringList nombres{"COD" + r, r + "CODIGO", "CODIGO" + r, "ID" + r, r};
            for (auto c = cat.columnas.cbegin(); c != cat.columnas.cend(); ++c) {
                const QString tabla = c.key().section('.', 0, 0), columna = c.key().section('.', 1);
                // The table's own columns refer to nothing, and a text column with a matching name
                // is a description and not a code to compare.
                if (tabla == madre || !nombres.contains(columna) || !Anchura(c->tipo)) continue;
                compara(c.key(), madre + '.' + resto[0]);
                // The code is only unique together with these columns, so they must be as wide
                // too. They are compared under their own names, and compara drops the pair if the
                // referring table lacks one.
                for (const QString& extra : {QStringLiteral("EMPRESA"), QStringLiteral("ANO")})
                    if (it.value().contains(extra)) compara(tabla + '.' + extra, madre + '.' + extra);
            }
        }
    }
    // QHash has no fixed order; sorting keeps the failure message the same from run to run.
    out.sort();
    return out;
}

void TripWithLine(db::Connection& c, int codigo)
{
    testsupport::exec(c, QStringLiteral("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO) VALUES (1, 2024, :C)"), {{"C", codigo}});
    testsupport::exec(c, QStringLiteral("INSERT INTO VIAJESLINEAS (EMPRESA, ANO, CODVIAJE, NUMEROLINEA) VALUES (1, 2024, :C, 1)"),
                      {{"C", codigo}});
}

} // namespace

TEST(Integrity, EveryKeyColumnHoldsEveryValueOfTheColumnItRefersTo)
{
    TestDatabase db(TestDatabase::Transportes);
    const Catalogo cat = LeeCatalogo(db.connection());
    // An empty catalogue would also give an empty list of narrow columns, so these two checks make
    // sure there was something to compare.
    ASSERT_FALSE(cat.referencias.isEmpty());
    ASSERT_TRUE(cat.claves.contains("VIAJES"));
    EXPECT_EQ(Estrechas(cat), QStringList()) << Estrechas(cat).join('\n').toStdString();
}

TEST(Integrity, TripsNumberedBeyondTheSmallRangeTakeLines)
{
    TestDatabase db(TestDatabase::Transportes);
    // 32767 is the last value a SMALLINT holds and 32768 the first it does not. Three of the four
    // trips lie beyond the limit, hence the count of 3.
    for (const int codigo : {32767, 32768, 40000, 2000000})
        ASSERT_NO_THROW(TripWithLine(db.connection(), codigo)) << codigo;
    EXPECT_EQ(testsupport::scalar(db.connection(), "SELECT COUNT(*) FROM VIAJESLINEAS WHERE CODVIAJE >= 32768").toInt(), 3);
}

// A database made before the trip-line keys were widened: the upgrade's script widens them,
// keeps the lines, and the trip triggers then take a trip numbered 40,000.
TEST(Integrity, TheUpgradeWidensTheTripLineKeysOfAnExistingDatabase)
{
    // There is no stored copy of the older database: it is made from today's master script by
    // narrowing the three key columns in its text.
    QFile f(TestDatabase::masterScript(TestDatabase::Transportes));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QString script = QString::fromUtf8(f.readAll());
    const QString nuevo = QStringLiteral("CREATE TABLE VIAJESLINEAS (\n"
                                         "  EMPRESA                          INTEGER NOT NULL,\n"
                                         "  ANO                              INTEGER NOT NULL,\n"
                                         "  CODVIAJE                         INTEGER NOT NULL,");
    // The text must match to the last blank. If the script's layout changes, the replacement would
    // do nothing and the test would go on with a database that is already wide.
    ASSERT_TRUE(script.contains(nuevo));
    script.replace(nuevo, QString(nuevo).replace("INTEGER", "SMALLINT"));
    TestDatabase vivo(TestDatabase::Empty);
    db::ScriptRunner::run(vivo.connection(), script);
    // This trip fits the narrow key; its line is the one that has to come through the upgrade.
    TripWithLine(vivo.connection(), 7);
    EXPECT_ANY_THROW(TripWithLine(vivo.connection(), 40000)) << "the old database is as narrow as the fault";

    TestDatabase master(TestDatabase::Transportes);
    const db::Schema esquema = db::Schema::read(master.connection());
    // The first argument is the structure wanted and the second the one found; the result is the
    // script that takes the second to the first. Swapped, it would narrow the columns.
    const QStringList cambio = db::schemaDifference(esquema, db::Schema::read(vivo.connection()));
    ASSERT_NO_THROW(db::ScriptRunner::run(vivo.connection(), cambio.join('\n'))) << cambio.join('\n').toStdString();
    // A new number, so that nothing the failed attempt with 40000 may have left can get in the
    // way.
    EXPECT_NO_THROW(TripWithLine(vivo.connection(), 40001));
    // The lines of trips 7 and 40001; the refused trip 40000 left none.
    EXPECT_EQ(testsupport::scalar(vivo.connection(), "SELECT COUNT(*) FROM VIAJESLINEAS").toInt(), 2);
    EXPECT_EQ(Estrechas(LeeCatalogo(vivo.connection())), QStringList());
    // Nothing is left to change: the key is back.
    for (const QString& l : db::schemaDifference(esquema, db::Schema::read(vivo.connection())))
        EXPECT_TRUE(l.startsWith("/*") || l.startsWith("SET ")) << l.toStdString();
    EXPECT_ANY_THROW(testsupport::exec(vivo.connection(),
                                       "INSERT INTO VIAJESLINEAS (EMPRESA, ANO, CODVIAJE, NUMEROLINEA) VALUES (1, 2024, 40001, 1)"))
        << "the primary key still refuses a second line with the same number";
}

// A database made when the pending quantity of goods-in lines was cut to whole units: the
// upgrade gives it back the line's decimals.
TEST(Integrity, TheUpgradeKeepsTheDecimalsOfQuantitiesInStock)
{
    QFile f(TestDatabase::masterScript(TestDatabase::Transportes));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QString script = QString::fromUtf8(f.readAll());
    // The end of the expression that works out the pending quantity. Only its final cast is
    // changed to INTEGER, which cuts the result and leaves the stored quantities alone.
    const QString decimales = QStringLiteral("AND S.CODIGOLINEAENTRADA = LOGISTICAALBENTRADALINEAS.CODIGO), 0) AS NUMERIC(18,4)));");
    ASSERT_TRUE(script.contains(decimales));
    script.replace(decimales, QString(decimales).replace(QStringLiteral("NUMERIC(18,4)"), QStringLiteral("INTEGER")));
    TestDatabase vivo(TestDatabase::Empty);
    db::ScriptRunner::run(vivo.connection(), script);
    // The two quantities round in different directions: 2.5 becomes 3 and 0.4 becomes 0, so both a
    // gain and a loss of stock show up.
    testsupport::exec(vivo.connection(), "INSERT INTO LOGISTICAALBENTRADALINEAS (EMPRESA, CODIGO, CANTIDAD, IMPORTE) VALUES (1, 1, 2.5, 0)");
    testsupport::exec(vivo.connection(), "INSERT INTO LOGISTICAALBENTRADALINEAS (EMPRESA, CODIGO, CANTIDAD, IMPORTE) VALUES (1, 2, 0.4, 0)");
    // LIST joins the rows into one text, taken in the order of the inner query. The cast to text
    // shows the scale as well, so 2.5000 differs from 2.5.
    const char* pendientes = "SELECT LIST(CAST(CANTIDADPENDIENTESALIDA AS VARCHAR(30)), ' ') FROM "
                             "(SELECT CANTIDADPENDIENTESALIDA FROM LOGISTICAALBENTRADALINEAS ORDER BY CODIGO)";
    EXPECT_EQ(testsupport::scalar(vivo.connection(), pendientes).toString(), QStringLiteral("3 0")) << "the old database rounds";

    TestDatabase master(TestDatabase::Transportes);
    const db::Schema esquema = db::Schema::read(master.connection());
    const QStringList cambio = db::schemaDifference(esquema, db::Schema::read(vivo.connection()));
    ASSERT_NO_THROW(db::ScriptRunner::run(vivo.connection(), cambio.join('\n'))) << cambio.join('\n').toStdString();
    // The rows were entered before the upgrade and were not touched since; their decimals return
    // because CANTIDAD had kept them.
    EXPECT_EQ(testsupport::scalar(vivo.connection(), pendientes).toString(), QStringLiteral("2.5000 0.4000"));
    testsupport::exec(vivo.connection(), "INSERT INTO LOGISTICAALBSALIDALINEAS (EMPRESA, CODIGO, CODIGOLINEAENTRADA, CANTIDAD) VALUES (1, 1, 1, 2.5)");
    EXPECT_EQ(testsupport::scalar(vivo.connection(), pendientes).toString(), QStringLiteral("0.0000 0.4000"));
    for (const QString& l : db::schemaDifference(esquema, db::Schema::read(vivo.connection())))
        EXPECT_TRUE(l.startsWith("/*") || l.startsWith("SET ")) << l.toStdString();
}

// The log database is out of reach: the change goes on and is listed with the engine's error;
// a change that rolls back leaves no listing either.
TEST(Integrity, AChangeTheAuditLogCannotRecordIsListed)
{
    TestDatabase db(TestDatabase::Transportes);
    db::Connection& c = db.connection();
    testsupport::exec(c, "INSERT INTO LOGTABLAS (CODIGO, TABLA, ACTIVADA) VALUES (11, 'Viajes', 1)");
    testsupport::exec(c, "INSERT INTO LOGTABLAS (CODIGO, TABLA, ACTIVADA) VALUES (12, 'Facturas', 1)");
    // Puts the log's settings into the session's context, where the triggers read them. The
    // context belongs to the connection and outlives this transaction, so it holds for the later
    // statements on c.
    const auto sesion = [&](const QString& modo) {
        db::Transaction t(c);
        db::Query q(t, "SELECT RDB$SET_CONTEXT('USER_SESSION', 'LOGBD', '/nonexistent/dir/LOG.FDB'), "
                       "RDB$SET_CONTEXT('USER_SESSION', 'LOGMODE', :M), "
                       "RDB$SET_CONTEXT('USER_SESSION', 'NOMBREUSUARIO', '3') FROM RDB$DATABASE");
        q.bind("M", modo);
        q.execute();
        // The functions run when the row is fetched; without this call nothing would be set.
        q.next();
        t.commit();
    };
    sesion("2");
    {
        // The listing belongs to the transaction of the change. Had it been written on its own, a
        // row for trip 5 would remain here although the trip does not exist.
        db::Transaction t(c);
        db::Query(t, "INSERT INTO VIAJES (EMPRESA, ANO, CODIGO) VALUES (1, 2024, 5)").execute();
        t.rollback();
    }
    EXPECT_EQ(testsupport::scalar(c, "SELECT COUNT(*) FROM LOGNOREGISTRADOS").toInt(), 0);
    ASSERT_NO_THROW(testsupport::exec(c, "INSERT INTO VIAJES (EMPRESA, ANO, CODIGO) VALUES (1, 2024, 8)"));
    EXPECT_EQ(testsupport::scalar(c, "SELECT COUNT(*) FROM VIAJES WHERE CODIGO = 8").toInt(), 1);
    {
        db::Transaction t(c, db::Isolation::ReadCommitted);
        db::Query q(t, "SELECT TABLA, OPERACION, PK1, PK2, PK3, USUARIO, CODIGOERROR, ESTADOSQL FROM LOGNOREGISTRADOS");
        q.execute();
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.field("TABLA").asString().trimmed(), "VIAJES");
        EXPECT_EQ(q.field("OPERACION").asString(), "I");
        // The key is kept as text, in the order company, year and trip number.
        EXPECT_EQ(QStringList({q.field("PK1").asString(), q.field("PK2").asString(), q.field("PK3").asString()}),
                  QStringList({"1", "2024", "8"}));
        EXPECT_EQ(q.field("USUARIO").asString(), "3");
        EXPECT_NE(q.field("CODIGOERROR").asInt(), 0);
        EXPECT_FALSE(q.field("ESTADOSQL").asString().trimmed().isEmpty());
        // Exactly one row: trip 8, and no trace of trip 5.
        EXPECT_FALSE(q.next());
    }
    // A mode that is not a number leaves logging unreadable: listed too.
    sesion("dos");
    ASSERT_NO_THROW(testsupport::exec(c, "INSERT INTO VIAJES (EMPRESA, ANO, CODIGO) VALUES (1, 2024, 9)"));
    // Filtered by trip number because the row of trip 8 is still in the table.
    EXPECT_EQ(testsupport::scalar(c, "SELECT COUNT(*) FROM LOGNOREGISTRADOS WHERE PK3 = '9'").toInt(), 1);
    // A table not activated for the log is not listed.
    testsupport::exec(c, "UPDATE LOGTABLAS SET ACTIVADA = 0 WHERE CODIGO = 11");
    // Back to a readable mode, so that it is the table's switch that keeps trip 10 off the list
    // while the log is still out of reach.
    sesion("2");
    ASSERT_NO_THROW(testsupport::exec(c, "INSERT INTO VIAJES (EMPRESA, ANO, CODIGO) VALUES (1, 2024, 10)"));
    EXPECT_EQ(testsupport::scalar(c, "SELECT COUNT(*) FROM LOGNOREGISTRADOS WHERE PK3 = '10'").toInt(), 0);
}
