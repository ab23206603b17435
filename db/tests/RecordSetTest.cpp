// A small orders module written with the record-set layer: defaults, a refusing validation,
// calculated amounts, cached lines applied with their order in one transaction.
#include <gtest/gtest.h>

#include "db/Error.h"
#include "db/Query.h"
#include "db/RecordSet.h"
#include "db/ScriptRunner.h"
#include "db/Transaction.h"
#include "base/Reloj.h"
#include "testsupport/TestDatabase.h"

using db::RecordSet;
using testsupport::TestDatabase;

namespace {

// The limits matter to the tests: CLIENTE is NOT NULL for the required-field refusal,
// OBSERVACIONES holds only 10 characters for the length refusal, and the two-part key gives the
// duplicate used in the failed apply.
const char* kSchema = R"(
CREATE TABLE PEDIDOS (
  EMPRESA INTEGER NOT NULL, NUMERO INTEGER NOT NULL, CLIENTE VARCHAR(40) NOT NULL,
  FECHA DATE, OBSERVACIONES VARCHAR(10),
  CONSTRAINT PK_PEDIDOS PRIMARY KEY (EMPRESA, NUMERO));
CREATE TABLE PEDIDOSLINEAS (
  EMPRESA INTEGER NOT NULL, PEDIDO INTEGER NOT NULL, LINEA INTEGER NOT NULL,
  ARTICULO VARCHAR(40), CANTIDAD NUMERIC(18,4), PRECIO NUMERIC(18,4),
  CONSTRAINT PK_PEDIDOSLINEAS PRIMARY KEY (EMPRESA, PEDIDO, LINEA));
)";

// The module: what a data module of the program reads like on this layer.
struct DMPedidos {
    // The master is declared before its detail because lineas keeps a pointer to it: members are
    // destroyed in reverse order, so the detail goes first.
    RecordSet pedidos;
    RecordSet lineas;
    // Filled by the hooks of pedidos only, in the order they run; the hooks of lineas leave no
    // trace.
    QStringList trace;

    // Sets up statements, keys, parameters and the link, but no rules, so a test can work with the
    // bare sets. The link and the hooks hold addresses inside this object, which therefore must
    // not be copied or moved.
    DMPedidos()
    {
        pedidos.setSelectSql(QStringLiteral("SELECT * FROM PEDIDOS WHERE EMPRESA = :EMPRESA ORDER BY NUMERO"));
        // The key columns tell the set which row to update or delete when it writes its own
        // statements.
        pedidos.setUpdateTable(QStringLiteral("PEDIDOS"), {QStringLiteral("EMPRESA"), QStringLiteral("NUMERO")});
        // With cached updates a post stays in memory, and nothing reaches the database until
        // applyAll.
        pedidos.setCachedUpdates(true);
        pedidos.setParam(QStringLiteral("EMPRESA"), 1);
        pedidos.setLabel(QStringLiteral("CLIENTE"), QStringLiteral("Cliente"));

        // No test sets PEDIDO by hand: it comes from the master link below, which also supplies
        // EMPRESA.
        lineas.setSelectSql(QStringLiteral("SELECT * FROM PEDIDOSLINEAS WHERE EMPRESA = :EMPRESA AND PEDIDO = :PEDIDO ORDER BY LINEA"));
        lineas.setUpdateTable(QStringLiteral("PEDIDOSLINEAS"), {QStringLiteral("EMPRESA"), QStringLiteral("PEDIDO"), QStringLiteral("LINEA")});
        lineas.setCachedUpdates(true);
        // Each pair names the master's field first and the detail's second, so NUMERO of the order
        // feeds PEDIDO of the line.
        lineas.setMaster(&pedidos, {{QStringLiteral("EMPRESA"), QStringLiteral("EMPRESA")}, {QStringLiteral("NUMERO"), QStringLiteral("PEDIDO")}});
        // The list after the definition names the fields IMPORTE depends on. Changing either one
        // recalculates it at once, before any post: a quantity of 3 at a price of 7 gives 21.0000.
        lineas.addCalculatedField({QStringLiteral("IMPORTE"), db::FieldType::Currency, 0, 4},
                                  {QStringLiteral("CANTIDAD"), QStringLiteral("PRECIO")},
                                  [](const RecordSet& r) { return QVariant::fromValue(r.asCurrency("CANTIDAD") * r.asCurrency("PRECIO")); });
    }

    // Kept apart from the constructor: tests that do not call this must fill EMPRESA themselves
    // and see no trace.
    void rules()
    {
        pedidos.onNewRecord([this](RecordSet& r) {
            trace << "new";
            r.setValue("EMPRESA", 1);
            r.setValue("FECHA", QDate(2024, 5, 10));
        });
        // Validation runs before the value is stored, so throwing here keeps the old one and the
        // change hook does not run. The trace is written before the check, so a refused value
        // leaves its entry too.
        pedidos.onValidate("CLIENTE", [this](RecordSet&, const QVariant& v) {
            trace << "validate";
            if (v.toString().startsWith(QLatin1Char('#'))) throw db::Refused(QStringLiteral("Cliente no válido."));
        });
        // Writing another field from a change hook is allowed. "Transportes Ruiz" puts "Tra" in
        // OBSERVACIONES, short enough for its 10 characters.
        pedidos.onChange("CLIENTE", [this](RecordSet& r) {
            trace << "change";
            r.setValue("OBSERVACIONES", r.value("CLIENTE").toString().left(3));
        });
        lineas.onNewRecord([this](RecordSet& r) {
            r.setValue("LINEA", r.rowCount());
        });
        // Zero passes and only a negative quantity is refused, with no message to show.
        lineas.onValidate("CANTIDAD", [](RecordSet&, const QVariant& v) {
            if (v.value<Currency>() < Currency()) throw db::Refused(); // silent refusal
        });
    }

    // Adds up the calculated field over the rows loaded now, so it covers only the order the
    // master stands on. A line without quantity or price adds nothing.
    Currency total() const
    {
        Currency t;
        for (int i = 0; i < lineas.rowCount(); ++i)
            t += lineas.valueAt(i, lineas.fieldIndex("IMPORTE")).value<Currency>();
        return t;
    }
};

class RecordSetTest : public ::testing::Test {
protected:
    // Creates the tables only; a test that needs rows calls seed() itself.
    void SetUp() override { db::ScriptRunner::run(database.connection(), QString::fromLatin1(kSchema)); }

    // Reads in a transaction of its own, so it sees what has been committed and not what a record
    // set still holds in its cache. The table name goes straight into the statement, so it must be
    // a plain name from the test's own code.
    int count(const char* table)
    {
        db::Transaction t(database.connection());
        db::Query q(t, QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table)));
        q.execute();
        q.next();
        return q.field(0).asInt();
    }

    // Three orders and three lines. Number 1 exists in both companies, so a read that forgot
    // EMPRESA would show up. Order 1 adds up to 2 x 10 + 3 x 1.5 = 24.5 and order 2 to 7.
    void seed()
    {
        db::ScriptRunner::run(database.connection(), QStringLiteral(
            "INSERT INTO PEDIDOS VALUES (1, 1, 'Alfa', '2024-01-01', NULL);"
            "INSERT INTO PEDIDOS VALUES (1, 2, 'Beta', '2024-01-02', NULL);"
            "INSERT INTO PEDIDOS VALUES (2, 1, 'Otra empresa', '2024-01-02', NULL);"
            "INSERT INTO PEDIDOSLINEAS VALUES (1, 1, 1, 'Palé', 2, 10);"
            "INSERT INTO PEDIDOSLINEAS VALUES (1, 1, 2, 'Caja', 3, 1.5);"
            "INSERT INTO PEDIDOSLINEAS VALUES (1, 2, 1, 'Bidón', 1, 7);"));
    }

    TestDatabase database{TestDatabase::Empty};
};

} // namespace

TEST_F(RecordSetTest, HooksFireInOrderAndARefusalKeepsTheOldValue)
{
    DMPedidos dm;
    dm.rules();
    dm.pedidos.open(database.connection());
    // Appending runs the new-record hook at once, which is why the date is there before anything
    // is typed.
    dm.pedidos.append();
    EXPECT_EQ(dm.trace, QStringList{"new"});
    EXPECT_EQ(dm.pedidos.asDate("FECHA"), QDate(2024, 5, 10));
    dm.pedidos.setValue("CLIENTE", QStringLiteral("Transportes Ruiz"));
    EXPECT_EQ(dm.trace, (QStringList{"new", "validate", "change"}));
    EXPECT_EQ(dm.pedidos.asString("OBSERVACIONES"), QStringLiteral("Tra"));
    try {
        dm.pedidos.setValue("CLIENTE", QStringLiteral("#malo"));
        FAIL();
    } catch (const db::Refused& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Cliente no válido."));
    }
    EXPECT_EQ(dm.pedidos.asString("CLIENTE"), QStringLiteral("Transportes Ruiz"));
    // The refused value ran the validation a second time but not the change hook, so the count
    // stays at 1.
    EXPECT_EQ(dm.trace.count("change"), 1);
    // Too long for VARCHAR(10): refused before the database would truncate it.
    EXPECT_THROW(dm.pedidos.setValue("OBSERVACIONES", QString(11, QLatin1Char('x'))), db::Refused);
}

// The check happens in post(), even with cached updates on, and the message uses the label given
// to CLIENTE instead of its column name.
TEST_F(RecordSetTest, RequiredFieldRefusedBeforeTheDatabaseNamingItsLabel)
{
    DMPedidos dm;
    dm.pedidos.open(database.connection());
    dm.pedidos.append();
    // The rules are not installed here, so the company has to be given by hand.
    dm.pedidos.setValue("EMPRESA", 1);
    dm.pedidos.setValue("NUMERO", 5);
    try {
        dm.pedidos.post();
        FAIL();
    } catch (const db::Refused& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Falta el dato obligatorio: Cliente."));
    }
    // The refused row stays open as an insert, so the missing value can be filled in and the row
    // posted again.
    EXPECT_EQ(dm.pedidos.state(), RecordSet::State::Insert);
}

TEST_F(RecordSetTest, DetailFollowsMasterWithCalculatedAmounts)
{
    seed();
    DMPedidos dm;
    dm.pedidos.open(database.connection());
    dm.lineas.open(database.connection());
    ASSERT_EQ(dm.pedidos.rowCount(), 2) << "other companies' rows are not read";
    EXPECT_EQ(dm.lineas.rowCount(), 2);
    EXPECT_EQ(dm.total().toString(), "24.5000");
    // Moving the master makes the detail read the lines of order 2 by itself.
    dm.pedidos.next();
    EXPECT_EQ(dm.lineas.rowCount(), 1);
    EXPECT_EQ(dm.lineas.asString("ARTICULO"), QStringLiteral("Bidón"));
    EXPECT_EQ(dm.total().toString(), "7.0000");
    dm.lineas.setValue("CANTIDAD", QVariant::fromValue(*Currency::parse("3")));
    // The amount follows the quantity while the row is still being edited.
    EXPECT_EQ(dm.lineas.asCurrency("IMPORTE").toString(), "21.0000");
    // Detached: the detail stays while the master moves.
    dm.lineas.cancel();
    // With the link off the master goes back to order 1, yet the detail keeps showing the line of
    // order 2.
    dm.lineas.setMasterLinkActive(false);
    dm.pedidos.first();
    EXPECT_EQ(dm.lineas.asString("ARTICULO"), QStringLiteral("Bidón"));
    // Switching the link on again reads the lines of the master's current row at once, without
    // waiting for it to move.
    dm.lineas.setMasterLinkActive(true);
    EXPECT_EQ(dm.lineas.rowCount(), 2);
}

TEST_F(RecordSetTest, CachedMasterAndLinesApplyTogether)
{
    seed();
    DMPedidos dm;
    dm.rules();
    dm.pedidos.open(database.connection());
    dm.lineas.open(database.connection());
    dm.pedidos.append();
    dm.pedidos.setValue("NUMERO", 3);
    dm.pedidos.setValue("CLIENTE", QStringLiteral("Gamma"));
    // The master is posted before any line is added, so the detail has a finished row to take its
    // link fields from.
    dm.pedidos.post();
    EXPECT_EQ(dm.lineas.rowCount(), 0);
    dm.lineas.append();
    EXPECT_EQ(dm.lineas.asInt("PEDIDO"), 3) << "link fields come from the master";
    dm.lineas.setValue("ARTICULO", QStringLiteral("Contenedor 40'"));
    dm.lineas.setValue("CANTIDAD", 2);
    // An amount given as text is converted on the way in; without a comma the point is the decimal
    // sign.
    dm.lineas.setValue("PRECIO", QStringLiteral("1000.5"));
    EXPECT_THROW(dm.lineas.setValue("CANTIDAD", -1), db::Refused);
    // Starting a second line keeps the first one although it was never posted: both are counted
    // after the apply.
    dm.lineas.append();
    dm.lineas.setValue("ARTICULO", QStringLiteral("Tasa"));
    dm.lineas.post();
    // 2 x 1000.5 gives 2001, and the "Tasa" line has neither quantity nor price.
    EXPECT_EQ(dm.total().toString(), "2001.0000");
    EXPECT_EQ(count("PEDIDOS"), 3) << "nothing written before apply";
    // Both sets are written in one transaction, so the order and its lines arrive together or not
    // at all.
    RecordSet::applyAll(database.connection(), {&dm.pedidos, &dm.lineas});
    EXPECT_EQ(count("PEDIDOS"), 4);
    EXPECT_EQ(count("PEDIDOSLINEAS"), 5);
    EXPECT_FALSE(dm.pedidos.hasPendingChanges());
    EXPECT_FALSE(dm.lineas.hasPendingChanges());
}

// A change, a removal and three inserts go to the database in one apply. One of them breaks the
// primary key, and none of the others may remain.
TEST_F(RecordSetTest, FailedApplyRollsBackEverythingAndKeepsTheCache)
{
    seed();
    DMPedidos dm;
    dm.pedidos.open(database.connection());
    dm.pedidos.first();
    dm.pedidos.setValue("CLIENTE", QStringLiteral("Alfa modificado"));
    dm.pedidos.post();
    dm.pedidos.last();
    dm.pedidos.remove();
    // Three inserts; the third repeats an existing key.
    for (int numero : {10, 11, 1}) {
        dm.pedidos.append();
        dm.pedidos.setValue("EMPRESA", 1);
        dm.pedidos.setValue("NUMERO", numero);
        dm.pedidos.setValue("CLIENTE", QStringLiteral("Nuevo %1").arg(numero));
        dm.pedidos.post();
    }
    // One modified row, one removed and three added.
    EXPECT_EQ(dm.pedidos.pendingCount(), 5);
    try {
        RecordSet::applyAll(database.connection(), {&dm.pedidos});
        FAIL();
    } catch (const db::Error& e) {
        EXPECT_EQ(e.code(), db::codes::kUniqueKey);
    }
    EXPECT_EQ(dm.pedidos.pendingCount(), 5) << "the cache stays for a second try";
    // The three seeded rows are still there: neither the delete nor the two valid inserts
    // survived.
    EXPECT_EQ(count("PEDIDOS"), 3);
    {
        // The count alone would not show it, so the text is read back: the change of name has been
        // undone in the database too.
        db::Transaction t(database.connection());
        db::Query q(t, QStringLiteral("SELECT CLIENTE FROM PEDIDOS WHERE EMPRESA = 1 AND NUMERO = 1"));
        q.execute();
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.field(0).asString(), QStringLiteral("Alfa"));
    }
    // Mend the clashing row and apply again.
    dm.pedidos.last();
    // The last row is the one that clashed on number 1. It is changed without a post, and applyAll
    // takes the open edit along.
    dm.pedidos.setValue("NUMERO", 12);
    RecordSet::applyAll(database.connection(), {&dm.pedidos});
    // Of the three seeded orders one was removed, and the three new ones are added.
    EXPECT_EQ(count("PEDIDOS"), 2 + 3);
    dm.pedidos.cancelUpdates();
}

// One change of each kind is cached, all posted, and a single call must undo the three together.
TEST_F(RecordSetTest, CancelUpdatesRestoresTheReadState)
{
    seed();
    DMPedidos dm;
    dm.pedidos.open(database.connection());
    dm.pedidos.setValue("CLIENTE", QStringLiteral("Cambiado"));
    dm.pedidos.post();
    dm.pedidos.next();
    dm.pedidos.remove();
    dm.pedidos.append();
    dm.pedidos.setValue("EMPRESA", 1);
    dm.pedidos.setValue("NUMERO", 9);
    dm.pedidos.setValue("CLIENTE", QStringLiteral("X"));
    dm.pedidos.post();
    dm.pedidos.cancelUpdates();
    // Back to the two rows read: the removed order 2 returns and the new order 9 is gone.
    EXPECT_EQ(dm.pedidos.rowCount(), 2);
    EXPECT_FALSE(dm.pedidos.hasPendingChanges());
    EXPECT_TRUE(dm.pedidos.locate({{QStringLiteral("NUMERO"), 1}}));
    EXPECT_EQ(dm.pedidos.asString("CLIENTE"), QStringLiteral("Alfa"));
}

// Without cached updates, post() and remove() write straight away through the transaction the
// caller supplies, and committing it is the caller's task.
TEST_F(RecordSetTest, ImmediateWritesAndRefreshKeepsTheCurrentRow)
{
    seed();
    RecordSet r;
    r.setSelectSql(QStringLiteral("SELECT * FROM PEDIDOS ORDER BY EMPRESA, NUMERO"));
    r.setUpdateTable(QStringLiteral("PEDIDOS"), {QStringLiteral("EMPRESA"), QStringLiteral("NUMERO")});
    db::Transaction w(database.connection());
    r.setWriteTransaction(&w);
    r.open(database.connection());
    ASSERT_TRUE(r.locate({{QStringLiteral("EMPRESA"), 1}, {QStringLiteral("NUMERO"), 2}}));
    r.setValue("CLIENTE", QStringLiteral("Beta SL"));
    r.post();
    w.commit();
    // Another connection changes a row; refresh sees it and stays on (1, 2).
    {
        // A connection of its own makes this a real second user, whose commit the set is not told
        // about.
        db::Connection other;
        other.open(database.params());
        db::Transaction t(other);
        db::Query q(t, QStringLiteral("UPDATE PEDIDOS SET CLIENTE = 'Beta externo' WHERE EMPRESA = 1 AND NUMERO = 2"));
        q.execute();
        t.commit();
    }
    // The set goes on showing what it holds until it is asked to read again.
    EXPECT_EQ(r.asString("CLIENTE"), QStringLiteral("Beta SL"));
    // After reading again the set finds its place by the key fields, so it is still on order 2 of
    // company 1.
    r.refresh();
    EXPECT_EQ(r.asInt("NUMERO"), 2);
    EXPECT_EQ(r.asInt("EMPRESA"), 1);
    EXPECT_EQ(r.asString("CLIENTE"), QStringLiteral("Beta externo"));
    r.setValue("CLIENTE", QStringLiteral("local"));
    r.cancel();
    // Reads only the current row again, by its key, after the local edit has been dropped.
    r.refreshRow();
    EXPECT_EQ(r.asString("CLIENTE"), QStringLiteral("Beta externo"));
    // Delete at once.
    db::Transaction w2(database.connection());
    // The first transaction has already been committed, so the delete is given a new one.
    r.setWriteTransaction(&w2);
    r.remove();
    w2.commit();
    EXPECT_EQ(count("PEDIDOS"), 2);
}

// Text hooks named before the first open apply once the fields are known, as do those named
// after; a statement that drops a field and brings it back keeps its hooks.
TEST_F(RecordSetTest, TextHooksNamedBeforeOrAfterOpeningApply)
{
    seed();
    RecordSet r;
    r.setSelectSql(QStringLiteral("SELECT NUMERO, CLIENTE FROM PEDIDOS WHERE EMPRESA = 1 ORDER BY NUMERO"));
    // The name is in lower case on purpose: hooks find their field whatever the case.
    r.onGetText(QStringLiteral("cliente"), [](const RecordSet&, const QVariant& v) { return QStringLiteral("<%1>").arg(v.toString()); });
    // FECHA is not in this first statement. The hook waits, harmless, until the third statement
    // brings the column.
    r.onGetText(QStringLiteral("FECHA"), [](const RecordSet&, const QVariant& v) { return v.toDate().toString(QStringLiteral("dd/MM/yyyy")); });
    r.onSetText(QStringLiteral("CLIENTE"), [](RecordSet&, const QString& t) { return QVariant(t.trimmed().toUpper()); });
    r.open(database.connection());
    EXPECT_EQ(r.textAt(0, r.fieldIndex("CLIENTE")), QStringLiteral("<Alfa>"));
    EXPECT_EQ(r.textAt(1, r.fieldIndex("CLIENTE")), QStringLiteral("<Beta>"));
    EXPECT_EQ(r.textAt(0, r.fieldIndex("NUMERO")), QStringLiteral("1"));
    // Named after opening, so it takes effect at once on the rows already read.
    r.onGetText(QStringLiteral("NUMERO"), [](const RecordSet&, const QVariant& v) { return QStringLiteral("n.%1").arg(v.toInt()); });
    EXPECT_EQ(r.textAt(1, r.fieldIndex("NUMERO")), QStringLiteral("n.2"));
    r.edit();
    // setText() passes through the hook, which trims and upper-cases, so "  gamma " is stored as
    // GAMMA. The value read back is the bare one, without the angle brackets of the display hook.
    r.setText(QStringLiteral("CLIENTE"), QStringLiteral("  gamma "));
    EXPECT_EQ(r.value("CLIENTE").toString(), QStringLiteral("GAMMA"));
    r.cancel();

    r.close();
    r.setSelectSql(QStringLiteral("SELECT NUMERO FROM PEDIDOS WHERE EMPRESA = 1 ORDER BY NUMERO"));
    r.open(database.connection());
    // A field the statement does not have gives -1, not an error.
    EXPECT_EQ(r.fieldIndex("CLIENTE"), -1);
    // Hooks go by name and not by position: NUMERO has moved from column 1 to column 0 and keeps
    // its own.
    EXPECT_EQ(r.textAt(0, 0), QStringLiteral("n.1"));
    r.close();
    r.setSelectSql(QStringLiteral("SELECT CLIENTE, FECHA, NUMERO FROM PEDIDOS WHERE EMPRESA = 1 ORDER BY NUMERO"));
    r.open(database.connection());
    EXPECT_EQ(r.textAt(1, 0), QStringLiteral("<Beta>"));
    EXPECT_EQ(r.textAt(1, 1), QStringLiteral("02/01/2024"));
    EXPECT_EQ(r.textAt(1, 2), QStringLiteral("n.2"));
}

TEST_F(RecordSetTest, FetchOnDemandAndSnapshots)
{
    seed();
    RecordSet r;
    r.setSelectSql(QStringLiteral("SELECT * FROM PEDIDOS ORDER BY EMPRESA, NUMERO"));
    // One row per fetch, so each step shows when more is read: open() brings one, next() a second,
    // and last() has to read through to the end.
    r.setFetchBatch(1);
    r.open(database.connection());
    EXPECT_EQ(r.rowCount(), 1);
    EXPECT_TRUE(r.canFetchMore());
    r.next();
    EXPECT_EQ(r.rowCount(), 2);
    r.last();
    EXPECT_EQ(r.rowCount(), 3);
    EXPECT_FALSE(r.canFetchMore());
    // A copy of the current row's values, to compare with later.
    const QVariantMap snap = r.snapshot();
    r.setValue("CLIENTE", QStringLiteral("Otra"));
    r.setValue("FECHA", QDate(2025, 1, 1));
    // Only the fields whose value differs from the copy are listed, and the row need not be posted
    // for that.
    EXPECT_EQ(r.changedFields(snap), (QStringList{QStringLiteral("CLIENTE"), QStringLiteral("FECHA")}));
}

// A column named twice: the first one counts, and the columns after it (and the calculated
// fields) keep their own values, read at once, by batches and again on refresh.
TEST_F(RecordSetTest, AColumnNamedTwiceKeepsTheFirstAndTheOthersInPlace)
{
    seed();
    RecordSet r;
    // CLIENTE comes twice, first in capitals and then as stored through P.*. Reading BETA below
    // shows that the first was kept; Beta would mean the second had taken its place.
    r.setSelectSql(QStringLiteral("SELECT UPPER(P.CLIENTE) AS CLIENTE, P.*, 'fin' AS ULTIMA FROM PEDIDOS P "
                                  "WHERE P.EMPRESA = 1 ORDER BY P.NUMERO"));
    r.addCalculatedField({QStringLiteral("DOBLE"), db::FieldType::Integer}, {QStringLiteral("NUMERO")},
                         [](const RecordSet& f) { return QVariant(int(f.asInt(QStringLiteral("NUMERO"))) * 2); });
    r.setFetchBatch(1);
    r.open(database.connection());
    r.fetchAll();
    ASSERT_EQ(r.rowCount(), 2);
    r.moveTo(1);
    EXPECT_EQ(r.asString("CLIENTE"), QStringLiteral("BETA"));
    EXPECT_EQ(r.asInt("NUMERO"), 2);
    EXPECT_EQ(r.value("FECHA").toDate(), QDate(2024, 1, 2));
    EXPECT_EQ(r.asString("ULTIMA"), QStringLiteral("fin"));
    // The calculated field reads NUMERO by name, so 4 proves that the columns after the repeated
    // one did not slip.
    EXPECT_EQ(r.asInt("DOBLE"), 4);
    // Calculated fields come after the ones read, so DOBLE is the last.
    EXPECT_EQ(r.fieldCount(), r.fieldIndex(QStringLiteral("DOBLE")) + 1);
}

// first()/!eof()/next() visits every row, whatever the fetch batch; eof only once past the end.
TEST_F(RecordSetTest, WalkingWithEofVisitsEveryRow)
{
    seed();
    // Three rows against batches of 1, 2 and 100: a fetch at each step, one in the middle, and all
    // of them at once.
    for (int batch : {1, 2, 100}) {
        RecordSet r;
        r.setSelectSql(QStringLiteral("SELECT * FROM PEDIDOS ORDER BY EMPRESA, NUMERO"));
        r.setFetchBatch(batch);
        r.open(database.connection());
        int visited = 0;
        for (r.first(); !r.eof(); r.next()) ++visited;
        EXPECT_EQ(visited, 3) << "batch " << batch;
        // last() also reports the end, even though it stands on a real row, and first() clears it
        // again.
        r.last();
        EXPECT_TRUE(r.eof());
        r.first();
        EXPECT_TRUE(r.bof());
        EXPECT_FALSE(r.eof());
    }
    // With no rows both ends are reported at once, so a loop testing eof() never enters its body.
    RecordSet empty;
    empty.setSelectSql(QStringLiteral("SELECT * FROM PEDIDOS WHERE NUMERO < 0"));
    empty.open(database.connection());
    empty.first();
    EXPECT_TRUE(empty.eof());
    EXPECT_TRUE(empty.bof());
}

TEST_F(RecordSetTest, BulkAppendSkipsHooks)
{
    DMPedidos dm;
    dm.rules();
    dm.pedidos.open(database.connection());
    {
        // The hooks are off only while this object lives. Otherwise the name starting with # would
        // be refused and the new-record hook would write to the trace.
        RecordSet::HooksOff off(dm.pedidos);
        dm.pedidos.append();
        dm.pedidos.setValue("CLIENTE", QStringLiteral("#sin reglas"));
        dm.pedidos.cancel();
    }
    // The values follow the column order of the table: company, number, customer, date, remarks.
    // The hooks are on again by now, yet appendRows() runs none of them. The rows count as pending
    // without a post.
    dm.pedidos.appendRows({{1, 20, QStringLiteral("A"), QDate(2024, 1, 1), QVariant()},
                           {1, 21, QStringLiteral("B"), QDate(2024, 1, 1), QVariant()}});
    EXPECT_TRUE(dm.trace.isEmpty());
    EXPECT_EQ(dm.pedidos.rowCount(), 2);
    EXPECT_EQ(dm.pedidos.pendingCount(), 2);
}

TEST_F(RecordSetTest, ADeleteThroughAProcedureIsNotTakenForAnotherUsersChange)
{
    seed();
    // The terminator is changed for a while because the procedure's body has semicolons of its
    // own.
    db::ScriptRunner::run(database.connection(), QStringLiteral(
        "SET TERM ^ ;"
        "CREATE PROCEDURE BORRAPEDIDO (E INTEGER, N INTEGER) AS BEGIN "
        "DELETE FROM PEDIDOSLINEAS WHERE EMPRESA = :E AND PEDIDO = :N; DELETE FROM PEDIDOS WHERE EMPRESA = :E AND NUMERO = :N; END^"
        "SET TERM ; ^"));
    RecordSet r;
    r.setSelectSql(QStringLiteral("SELECT EMPRESA, NUMERO, CLIENTE FROM PEDIDOS WHERE EMPRESA = 1 ORDER BY NUMERO"));
    // The leading blanks and small letters check that a procedure call is recognised however it is
    // written. Parameters starting with OLD_ take the values as read.
    r.setDeleteSql(QStringLiteral("  execute procedure BORRAPEDIDO(:OLD_EMPRESA, :OLD_NUMERO)"));
    r.setCachedUpdates(true);
    r.open(database.connection());
    r.remove();
    RecordSet::applyAll(database.connection(), {&r});
    // The procedure took the order and its two lines. A call like this gives no count of deleted
    // rows to go by, so that must not be read as a row lost to somebody else.
    EXPECT_EQ(count("PEDIDOS"), 2);
    EXPECT_EQ(count("PEDIDOSLINEAS"), 1);

    // A plain DELETE that finds nothing still reports it.
    RecordSet otro;
    otro.setSelectSql(QStringLiteral("SELECT EMPRESA, NUMERO, CLIENTE FROM PEDIDOS WHERE EMPRESA = 1 ORDER BY NUMERO"));
    // Adding 100 to the number makes the statement run correctly but match no row, and for a plain
    // DELETE that is an error.
    otro.setDeleteSql(QStringLiteral("DELETE FROM PEDIDOS WHERE EMPRESA = :OLD_EMPRESA AND NUMERO = :OLD_NUMERO + 100"));
    otro.setCachedUpdates(true);
    otro.open(database.connection());
    otro.remove();
    EXPECT_THROW(RecordSet::applyAll(database.connection(), {&otro}), db::Error);
}

// The set writes with statements supplied by the caller. A name with OLD_ binds the value as read,
// a field name the current value, and any other name the set's own parameter.
TEST_F(RecordSetTest, OwnStatementsBindCurrentOldAndParameterValues)
{
    seed();
    RecordSet r;
    r.setSelectSql(QStringLiteral("SELECT EMPRESA, NUMERO, CLIENTE FROM PEDIDOS WHERE EMPRESA = :EMPRESA ORDER BY NUMERO"));
    r.setParam(QStringLiteral("EMPRESA"), 1);
    // The key itself changes: the WHERE uses the values as read.
    r.setUpdateSql(QStringLiteral("UPDATE PEDIDOS SET NUMERO = :NUMERO, CLIENTE = :CLIENTE "
                                  "WHERE EMPRESA = :OLD_EMPRESA AND NUMERO = :OLD_NUMERO"));
    // A parameter that is no field takes the set's parameter of that name.
    r.setInsertSql(QStringLiteral("INSERT INTO PEDIDOS (EMPRESA, NUMERO, CLIENTE, OBSERVACIONES) "
                                  "VALUES (:EMPRESA, :NUMERO, :CLIENTE, :ORIGEN)"));
    r.setDeleteSql(QStringLiteral("DELETE FROM PEDIDOS WHERE EMPRESA = :OLD_EMPRESA AND NUMERO = :OLD_NUMERO"));
    // ORIGEN is not a column of the SELECT, so the insert finds it here.
    r.setParam(QStringLiteral("ORIGEN"), QStringLiteral("copia"));
    r.setCachedUpdates(true);
    r.open(database.connection());
    ASSERT_EQ(r.rowCount(), 2);
    r.setValue("NUMERO", 7);
    r.setValue("CLIENTE", QStringLiteral("Alfa renumerado"));
    r.post();
    // Posting to the cache does not move the old value: it stays 1 until the change is applied,
    // which lets the WHERE still find the row now numbered 7.
    EXPECT_EQ(r.oldValue("NUMERO"), QVariant(qint64(1)));
    r.next();
    r.remove();
    r.append();
    r.setValue("EMPRESA", 1);
    r.setValue("NUMERO", 8);
    r.setValue("CLIENTE", QStringLiteral("Nuevo"));
    // The appended row is still open; applying posts it first.
    RecordSet::applyAll(database.connection(), {&r});

    db::Transaction t(database.connection());
    // COALESCE turns a null remark into an empty text, hence the blank at the end of the expected
    // row 7, whose remarks were never written.
    db::Query q(t, QStringLiteral("SELECT NUMERO, CLIENTE, COALESCE(OBSERVACIONES, '') FROM PEDIDOS WHERE EMPRESA = 1 ORDER BY NUMERO"));
    q.execute();
    QStringList rows;
    while (q.next()) rows << QStringLiteral("%1 %2 %3").arg(q.field(0).asInt()).arg(q.field(1).asString(), q.field(2).asString());
    EXPECT_EQ(rows, (QStringList{QStringLiteral("7 Alfa renumerado "), QStringLiteral("8 Nuevo copia")}));
    // The current row is the new one, so its old value is now the number just inserted.
    EXPECT_EQ(r.oldValue("NUMERO"), QVariant(qint64(8))) << "after applying, the written values are the read state";

    // A statement parameter that is neither a field nor a parameter is an error, not a NULL.
    RecordSet bad;
    bad.setSelectSql(QStringLiteral("SELECT EMPRESA, NUMERO, CLIENTE FROM PEDIDOS"));
    bad.setUpdateSql(QStringLiteral("UPDATE PEDIDOS SET CLIENTE = :NOMBRE WHERE EMPRESA = :OLD_EMPRESA AND NUMERO = :OLD_NUMERO"));
    bad.setCachedUpdates(true);
    bad.open(database.connection());
    bad.setValue("CLIENTE", QStringLiteral("x"));
    try {
        RecordSet::applyAll(database.connection(), {&bad});
        FAIL();
    } catch (const db::Error& e) {
        // The message names the parameter that could not be bound, so the faulty statement can be
        // found.
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("NOMBRE"))) << e.what();
    }
    // The change stays cached after this error too.
    EXPECT_EQ(bad.pendingCount(), 1);
}

TEST_F(RecordSetTest, UpdateOfARowChangedElsewhereIsReportedAndKeptInTheCache)
{
    seed();
    DMPedidos dm;
    dm.pedidos.open(database.connection());
    dm.pedidos.setValue("CLIENTE", QStringLiteral("Alfa local"));
    dm.pedidos.post();
    {
        // The row is deleted and committed by a second connection after this set has read and
        // changed it.
        db::Connection other;
        other.open(database.params());
        db::Transaction t(other);
        db::Query q(t, QStringLiteral("DELETE FROM PEDIDOS WHERE EMPRESA = 1 AND NUMERO = 1"));
        q.execute();
        t.commit();
    }
    try {
        // The UPDATE matches no row, and the set reports that instead of passing over it in
        // silence.
        RecordSet::applyAll(database.connection(), {&dm.pedidos});
        FAIL();
    } catch (const db::Error& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("El registro ha sido modificado o eliminado por otro usuario."));
    }
    EXPECT_EQ(dm.pedidos.pendingCount(), 1);
    // The row keeps its modified mark, so the user's change is not lost and can still be cancelled
    // or tried again.
    EXPECT_EQ(dm.pedidos.rowStatus(0), RecordSet::RowStatus::Modified);
}

// A foreign key asks for opposite orders: lines must be deleted before their header and inserted
// after it. The sets are given once, master first, and applyAll has to arrange both.
TEST_F(RecordSetTest, ApplyAllOrdersDeletesAndInsertsAroundForeignKeys)
{
    db::ScriptRunner::run(database.connection(), QStringLiteral(
        "CREATE TABLE CAB (ID INTEGER NOT NULL PRIMARY KEY, NOMBRE VARCHAR(20));"
        "CREATE TABLE DET (ID INTEGER NOT NULL, LINEA INTEGER NOT NULL, TEXTO VARCHAR(20),"
        "  CONSTRAINT PK_DET PRIMARY KEY (ID, LINEA), CONSTRAINT FK_DET FOREIGN KEY (ID) REFERENCES CAB (ID));"
        "INSERT INTO CAB VALUES (1, 'uno');"
        "INSERT INTO DET VALUES (1, 1, 'a');"
        "INSERT INTO DET VALUES (1, 2, 'b');"));
    RecordSet cab, det;
    cab.setSelectSql(QStringLiteral("SELECT * FROM CAB ORDER BY ID"));
    // Small letters on purpose: table and key names are matched without regard to case.
    cab.setUpdateTable(QStringLiteral("cab"), {QStringLiteral("id")});
    cab.setCachedUpdates(true);
    det.setSelectSql(QStringLiteral("SELECT * FROM DET WHERE ID = :ID ORDER BY LINEA"));
    det.setUpdateTable(QStringLiteral("DET"), {QStringLiteral("ID"), QStringLiteral("LINEA")});
    det.setCachedUpdates(true);
    det.setMaster(&cab, {{QStringLiteral("ID"), QStringLiteral("ID")}});
    cab.open(database.connection());
    det.open(database.connection());
    ASSERT_EQ(det.rowCount(), 2);
    // Lines of the old header go, then the header; a new header comes with a line.
    det.remove();
    // Both lines of header 1 are taken out before the header itself.
    det.remove();
    cab.remove();
    cab.append();
    cab.setValue("ID", 2);
    cab.setValue("NOMBRE", QStringLiteral("dos"));
    cab.post();
    // The detail now follows header 2, but the removals made under header 1 stay in its cache and
    // are applied with the rest.
    det.append();
    det.setValue("LINEA", 1);
    det.setValue("TEXTO", QStringLiteral("c"));
    // The link field is filled from the master, so only LINEA and TEXTO are set by hand.
    EXPECT_EQ(det.asInt("ID"), 2);
    // Deleting header 1 ahead of its lines, or inserting line (2, 1) ahead of header 2, would
    // break FK_DET.
    RecordSet::applyAll(database.connection(), {&cab, &det});
    EXPECT_EQ(count("CAB"), 1);
    EXPECT_EQ(count("DET"), 1);
    EXPECT_FALSE(cab.hasPendingChanges() || det.hasPendingChanges());
}

// One prepared statement per kind of change runs for many rows: each row writes its own values,
// a NULL after a value included.
TEST_F(RecordSetTest, RowsAppliedThroughOneStatementKeepTheirOwnValues)
{
    seed();
    DMPedidos dm;
    dm.pedidos.open(database.connection());
    // Setting a value opens the edit, and moving to the next row posts it, so no call to post() is
    // needed.
    dm.pedidos.setValue("OBSERVACIONES", QStringLiteral("primera"));
    dm.pedidos.next();
    // This row changes other fields than the one before it: row 1 must keep its date, and row 2
    // must not receive "primera".
    dm.pedidos.setValue("FECHA", QVariant());
    dm.pedidos.setValue("CLIENTE", QStringLiteral("Beta nueva"));
    dm.pedidos.post();
    for (int numero : {20, 21, 22}) {
        dm.pedidos.append();
        dm.pedidos.setValue("EMPRESA", 1);
        dm.pedidos.setValue("NUMERO", numero);
        dm.pedidos.setValue("CLIENTE", QStringLiteral("C%1").arg(numero));
        // Order 21 gives no remarks between two that do. A value left bound from order 20 would
        // show up as "o20" in its row.
        if (numero != 21) dm.pedidos.setValue("OBSERVACIONES", QStringLiteral("o%1").arg(numero));
        if (numero == 21) dm.pedidos.setValue("FECHA", QVariant());
    }
    RecordSet::applyAll(database.connection(), {&dm.pedidos});

    db::Transaction t(database.connection());
    // Nulls are shown as a dash, so they can be told from empty text in the comparison.
    db::Query q(t, QStringLiteral("SELECT NUMERO, CLIENTE, COALESCE(CAST(FECHA AS VARCHAR(10)), '-'), "
                                  "COALESCE(OBSERVACIONES, '-') FROM PEDIDOS WHERE EMPRESA = 1 ORDER BY NUMERO"));
    q.execute();
    QStringList rows;
    while (q.next())
        rows << QStringLiteral("%1 %2 %3 %4").arg(q.field(0).asString(), q.field(1).asString(), q.field(2).asString(), q.field(3).asString());
    EXPECT_EQ(rows, (QStringList{QStringLiteral("1 Alfa 2024-01-01 primera"), QStringLiteral("2 Beta nueva - -"),
                                 QStringLiteral("20 C20 - o20"), QStringLiteral("21 C21 - -"),
                                 QStringLiteral("22 C22 - o22")}));
}

// :HOY and :AHORA read the program's clock at every read, so a list open across midnight
// moves on to the new day; a value set by the caller wins.
TEST(RecordSetReloj, HoyYAhoraSeLeenDelRelojEnCadaLectura)
{
    TestDatabase database{TestDatabase::Empty};
    RecordSet r;
    // The system table has a single row, which makes it handy for selecting bare expressions. The
    // casts give the two parameters a type, since nothing else in the statement does.
    r.setSelectSql(QStringLiteral("SELECT CAST(:HOY AS DATE) AS DIA, CAST(:AHORA AS TIMESTAMP) AS MOMENTO, 1 AS K FROM RDB$DATABASE"));
    r.setUpdateTable(QStringLiteral("RDB$DATABASE"), {QStringLiteral("K")}); // the key refreshRow reads by
    {
        // The clock is fixed for this block only; a second one, two minutes later and already in
        // the next year, replaces it afterwards.
        reloj::Fijo f(QDateTime(QDate(2026, 12, 31), QTime(23, 59)));
        r.open(database.connection());
        EXPECT_EQ(r.value(QStringLiteral("DIA")).toDate(), QDate(2026, 12, 31));
        EXPECT_EQ(r.value(QStringLiteral("MOMENTO")).toDateTime().date(), QDate(2026, 12, 31));
    }
    reloj::Fijo f(QDateTime(QDate(2027, 1, 1), QTime(0, 1)));
    // No parameter is set in between: the refresh itself asks the clock again.
    r.refresh();
    EXPECT_EQ(r.value(QStringLiteral("DIA")).toDate(), QDate(2027, 1, 1));
    r.refreshRow();
    EXPECT_EQ(r.value(QStringLiteral("MOMENTO")).toDateTime().date(), QDate(2027, 1, 1));
    // From here on the given date is used, although the clock still says 2027.
    r.setParam(QStringLiteral("HOY"), QDate(2020, 2, 29));
    r.refresh();
    EXPECT_EQ(r.value(QStringLiteral("DIA")).toDate(), QDate(2020, 2, 29));
}

// A field written with the value it already holds, in any of the forms a window or a rule
// gives it, runs no rule: no validation, no change hook, no edit started, no signal. A value
// that differs, even by its last decimal or the time of a day, runs them once.
TEST(RecordSetCambios, HooksRunOnlyWhenTheValueReallyChanges)
{
    TestDatabase database{TestDatabase::Empty};
    // Row 1 holds a value in each field and row 2 mostly nulls. TEXTO is empty but not null there,
    // and MOMENTO is midnight in one row and 10:17:23 in the other, so that both differences can
    // be tested.
    db::ScriptRunner::run(database.connection(), QStringLiteral(
        "CREATE TABLE VALORES (K INTEGER NOT NULL PRIMARY KEY, ENTERO INTEGER, PEQUENO SMALLINT, IMPORTE NUMERIC(18,4), "
        "DOS NUMERIC(18,2), REAL_ DOUBLE PRECISION, TEXTO VARCHAR(20), DIA DATE, MOMENTO TIMESTAMP);"
        "INSERT INTO VALORES VALUES (1, 7, 0, 19800.125, 45.12, 2.5, 'Ruiz', '2026-06-30', '2026-06-30 00:00:00');"
        "INSERT INTO VALORES VALUES (2, NULL, NULL, NULL, NULL, NULL, '', NULL, '2026-06-30 10:17:23');"));
    RecordSet r;
    r.setSelectSql(QStringLiteral("SELECT * FROM VALORES ORDER BY K"));
    r.setUpdateTable(QStringLiteral("VALORES"), {QStringLiteral("K")});
    r.setCachedUpdates(true);
    QStringList disparados;
    // Each field but the key gets both hooks. The name is captured by value because the loop
    // variable is gone by the time they run.
    for (const char* f : {"ENTERO", "PEQUENO", "IMPORTE", "DOS", "REAL_", "TEXTO", "DIA", "MOMENTO"}) {
        const QString campo = QString::fromLatin1(f);
        r.onValidate(campo, [&disparados, campo](RecordSet&, const QVariant&) { disparados << campo + QStringLiteral(" validate"); });
        r.onChange(campo, [&disparados, campo](RecordSet&) { disparados << campo + QStringLiteral(" change"); });
    }
    int senales = 0;
    QObject::connect(&r, &RecordSet::fieldChanged, [&senales](int, int) { ++senales; });
    r.open(database.connection());

    // The field cambia says whether writing valor into that row counts as a change.
    struct Caso {
        int fila;
        const char* campo;
        QVariant valor;
        bool cambia;
    };
    // The text must be a valid number, since the result of parse() is used without looking.
    const auto dinero = [](const char* t) { return QVariant::fromValue(*Currency::parse(t)); };
    // Values are compared after conversion to the field's type. "19.800,125" equals 19800.125,
    // while 19800.1251 differs in the fourth decimal. A date equals a time stamp only at midnight.
    // Null and zero differ, and so do null and empty text in a text field, but empty text in a
    // number field is null.
    const Caso casos[] = {
        {0, "ENTERO", 7, false},
        {0, "ENTERO", qint64(7), false},
        {0, "ENTERO", QStringLiteral("7"), false},
        {0, "ENTERO", 8, true},
        {0, "PEQUENO", 0, false},
        {0, "PEQUENO", false, false},
        {0, "IMPORTE", dinero("19800.125"), false},
        {0, "IMPORTE", 19800.125, false},
        {0, "IMPORTE", QStringLiteral("19800.1250"), false},
        {0, "IMPORTE", QStringLiteral("19.800,125"), false},
        {0, "IMPORTE", dinero("19800.1251"), true},
        {0, "DOS", dinero("45.12"), false},
        {0, "DOS", QStringLiteral("45,12"), false},
        {0, "DOS", dinero("45.13"), true},
        {0, "REAL_", 2.5, false},
        {0, "REAL_", QStringLiteral("2,5"), false},
        {0, "REAL_", dinero("2.5"), false},
        {0, "REAL_", 2.5000001, true},
        {0, "TEXTO", QStringLiteral("Ruiz"), false},
        {0, "TEXTO", QStringLiteral("Ruiz "), true},
        {0, "DIA", QDate(2026, 6, 30), false},
        {0, "DIA", QDateTime(QDate(2026, 6, 30), QTime(0, 0)), false},
        {0, "DIA", QDate(2026, 7, 1), true},
        {0, "MOMENTO", QDate(2026, 6, 30), false},
        {0, "MOMENTO", QDateTime(QDate(2026, 6, 30), QTime(0, 0)), false},
        {1, "ENTERO", QVariant(), false},
        {1, "ENTERO", QString(), false},
        {1, "IMPORTE", QVariant(), false},
        {1, "IMPORTE", dinero("0"), true},
        {1, "TEXTO", QString(QLatin1String("")), false},
        {1, "TEXTO", QVariant(), true},
        {1, "DIA", QVariant(), false},
        {1, "MOMENTO", QDateTime(QDate(2026, 6, 30), QTime(10, 17, 23)), false},
        {1, "MOMENTO", QDate(2026, 6, 30), true},
    };
    for (const Caso& c : casos) {
        const QString campo = QString::fromLatin1(c.campo);
        SCOPED_TRACE(QStringLiteral("%1 row %2 <- %3").arg(campo).arg(c.fila).arg(c.valor.toString()).toStdString());
        r.moveTo(c.fila);
        disparados.clear();
        senales = 0;
        r.setValue(campo, c.valor);
        if (c.cambia) {
            // Exactly one run of each hook, the validation first.
            EXPECT_EQ(disparados, (QStringList{campo + QStringLiteral(" validate"), campo + QStringLiteral(" change")}));
            EXPECT_EQ(senales, 1);
            EXPECT_EQ(r.state(), RecordSet::State::Edit);
            // Dropping the edit puts the value read back, so the next case starts from the same
            // row, again in Browse.
            r.cancel();
        } else {
            EXPECT_TRUE(disparados.isEmpty()) << disparados.join(u' ').toStdString();
            EXPECT_EQ(senales, 0);
            EXPECT_EQ(r.state(), RecordSet::State::Browse);
        }
    }
    EXPECT_FALSE(r.hasPendingChanges());

    // A rule asked to run again on the value held runs, as "take the customer's data again" asks.
    r.moveTo(0);
    disparados.clear();
    // applyRules() skips the comparison: both hooks run on the value already held, and the row
    // goes into edit although nothing differs.
    r.applyRules(QStringLiteral("TEXTO"));
    EXPECT_EQ(disparados, (QStringList{QStringLiteral("TEXTO validate"), QStringLiteral("TEXTO change")}));
    EXPECT_EQ(r.state(), RecordSet::State::Edit);
    r.cancel();
}

// A number typed as text is read in the es_ES form when it holds a decimal comma, and in the
// "." form of files otherwise; what is neither is refused naming the field's label.
TEST(RecordSetCambios, NumbersTypedWithADecimalCommaAreRead)
{
    TestDatabase database{TestDatabase::Empty};
    db::ScriptRunner::run(database.connection(), QStringLiteral(
        "CREATE TABLE NUMEROS (K INTEGER NOT NULL PRIMARY KEY, IMPORTE NUMERIC(18,4), REAL_ DOUBLE PRECISION);"
        "INSERT INTO NUMEROS VALUES (1, NULL, NULL);"));
    RecordSet r;
    r.setSelectSql(QStringLiteral("SELECT * FROM NUMEROS"));
    // The label is given before opening and appears in the refusal in place of IMPORTE.
    r.setLabel(QStringLiteral("IMPORTE"), QStringLiteral("Kilos"));
    r.open(database.connection());
    struct Caso {
        const char* texto;
        const char* importe;  // null: refused
        double real;
    };
    // With a comma present, points can only separate thousands: "1.234,5" is 1234.5 but "1.5,2" is
    // refused because its group is not of three digits. Without a comma the point is decimal.
    // Trailing letters and a second comma are refused as well.
    const Caso casos[] = {
        {"19800,1250", "19800.125", 19800.125}, {"2,5", "2.5", 2.5},       {"1.234,5", "1234.5", 1234.5},
        {"1234.5", "1234.5", 1234.5},          {"-0,75", "-0.75", -0.75}, {"1.5,2", nullptr, 0},
        {"2,5x", nullptr, 0},                   {"12,3,4", nullptr, 0},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.texto);
        const QString t = QString::fromLatin1(c.texto);
        if (!c.importe) {
            try {
                r.setText(QStringLiteral("IMPORTE"), t);
                // Records the failure without leaving the test, so the remaining cases still run.
                ADD_FAILURE() << "accepted";
            } catch (const db::Refused& e) {
                // The message repeats the text exactly as it was typed.
                EXPECT_EQ(e.message(), QStringLiteral("Valor no válido para Kilos: ") + t);
            }
            EXPECT_THROW(r.setText(QStringLiteral("REAL_"), t), db::Refused);
            continue;
        }
        // The same text goes into an exact amount and a floating-point field, so both conversions
        // must read it alike. The row is not cancelled between cases; each text simply replaces
        // the one before.
        r.setText(QStringLiteral("IMPORTE"), t);
        EXPECT_EQ(r.asCurrency(QStringLiteral("IMPORTE")), *Currency::parse(c.importe));
        r.setText(QStringLiteral("REAL_"), t);
        EXPECT_EQ(r.value(QStringLiteral("REAL_")).toDouble(), c.real);
    }
}
