// Reading the rest of a record set in pieces side by side: the rows, their order and every value
// (read, filled and calculated) are those of the same set read on through its cursor; a piece
// that fails leaves the set to read on as before.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "db/KeyLookup.h"
#include "db/Query.h"
#include "db/ReadPieces.h"
#include "db/RecordSet.h"
#include "db/ScriptRunner.h"
#include "db/Transaction.h"
#include "testsupport/TestDatabase.h"

namespace {

// LINEAS is selected as a typed NULL so that the column exists for the read hook to fill. With
// DESDE null the date test passes whatever FECHA holds. With DESDE set, a row whose FECHA is null
// drops out. The ORDER BY follows the primary key, which is what lets runs of NUMERO, year by
// year, continue the list in its own order.
const char* const kLista =
    "SELECT E.EMPRESA, E.ANO, E.NUMERO, E.CLIENTE, E.IMPORTE, CAST(NULL AS INTEGER) AS LINEAS FROM ENVIOS E "
    "WHERE E.EMPRESA = :EMPRESA AND (CAST(:DESDE AS DATE) IS NULL OR E.FECHA >= :DESDE) ORDER BY E.EMPRESA, E.ANO, E.NUMERO";

class ReadPiecesTest : public ::testing::Test {
protected:
    // Each year gets the numbers 1 to 2600 except the 371 multiples of 7, so 2229 rows. CLIENTE
    // runs from 0 to 3 while only 1 and 2 exist in CLIENTES, so the look-up meets misses too.
    // Number 97 has one line and 194 has two. Row 9000 of 2024 lies far past the others and has no
    // date.
    void SetUp() override
    {
        db::ScriptRunner::run(database.connection(), QStringLiteral(
            "CREATE TABLE ENVIOS (EMPRESA INTEGER NOT NULL, ANO INTEGER NOT NULL, NUMERO INTEGER NOT NULL, CLIENTE INTEGER,"
            "  IMPORTE NUMERIC(18,4), FECHA DATE, CONSTRAINT PK_ENVIOS PRIMARY KEY (EMPRESA, ANO, NUMERO));"
            "CREATE TABLE LINEAS (EMPRESA INTEGER NOT NULL, ANO INTEGER NOT NULL, NUMERO INTEGER NOT NULL, LINEA INTEGER NOT NULL,"
            "  CONSTRAINT PK_LINEAS PRIMARY KEY (EMPRESA, ANO, NUMERO, LINEA));"
            "CREATE TABLE CLIENTES (CODIGO INTEGER NOT NULL PRIMARY KEY, NOMBRE VARCHAR(40));"
            "INSERT INTO CLIENTES VALUES (1, 'Naviera Sur');"
            "INSERT INTO CLIENTES VALUES (2, 'Áridos del Turia');"
            "SET TERM ^ ;\n"
            // Three years; numbers with gaps, a far one in 2024, a few with lines; another company.
            "EXECUTE BLOCK AS DECLARE A INTEGER = 2023; DECLARE N INTEGER; BEGIN\n"
            "  WHILE (A <= 2025) DO BEGIN\n"
            "    N = 1;\n"
            "    WHILE (N <= 2600) DO BEGIN\n"
            "      IF (MOD(N, 7) <> 0) THEN INSERT INTO ENVIOS VALUES (1, :A, :N, MOD(:N, 4), :N * 1.25, DATEADD(MOD(:N, 300) DAY TO DATE '2023-01-01'));\n"
            "      IF (MOD(N, 97) = 0) THEN INSERT INTO LINEAS VALUES (1, :A, :N, 1);\n"
            "      IF (MOD(N, 194) = 0) THEN INSERT INTO LINEAS VALUES (1, :A, :N, 2);\n"
            "      N = N + 1;\n"
            "    END\n"
            "    A = A + 1;\n"
            "  END\n"
            "  INSERT INTO ENVIOS VALUES (1, 2024, 9000, 1, 9, NULL);\n"
            "  INSERT INTO ENVIOS VALUES (2, 2024, 1, 1, 1, NULL);\n"
            "END^\n"
            "SET TERM ; ^\n"));
    }

    // The list as a module would define it: a read fill through the round's transaction, a
    // calculated field and a look-up.
    void define(db::RecordSet& r)
    {
        // Everything here is set before the set is opened, and the hooks keep a reference to r, so
        // r must outlive them and stay where it is. The reference set and the sets under test
        // share this definition, so a difference between them comes from the way of reading.
        r.setSelectSql(QString::fromLatin1(kLista));
        r.setParam(QStringLiteral("EMPRESA"), 1);
        r.setFetchBatch(100);
        // The first fetch is smaller than a batch: opening leaves exactly 50 rows, and the
        // remainder is what the pieces are asked for.
        r.setFirstFetch(50);
        r.onRowsRead([this, &r](db::ReadRound& round, int first, int last) {
            // A round read by a piece runs on a transaction other than the set's own. Counting
            // such rounds is how the tests tell whether pieces were really used.
            if (round.readTransaction() != r.readTransaction()) ++elsewhere;
            const int fAno = round.fieldIndex(QStringLiteral("ANO")), fNumero = round.fieldIndex(QStringLiteral("NUMERO")),
                      fLineas = round.fieldIndex(QStringLiteral("LINEAS"));
            // The query must go through the round's transaction and not the set's, since rounds of
            // several pieces can run side by side. It is built once per round and executed again
            // for each row.
            db::Query q(*round.readTransaction(),
                        QStringLiteral("SELECT COUNT(*) FROM LINEAS WHERE EMPRESA = 1 AND ANO = :A AND NUMERO = :N"));
            // Both ends are included: last is the index of the final row of the round.
            for (int i = first; i <= last; ++i) {
                q.bindVariant(QStringLiteral("A"), round.valueAt(i, fAno)).bindVariant(QStringLiteral("N"), round.valueAt(i, fNumero));
                q.execute();
                // COUNT(*) gives one row even when nothing matches, so the result of next() needs
                // no check and a row without lines gets 0.
                q.next();
                // The count is stored as a value read, not as an edit, so the filled rows leave no
                // pending changes.
                round.setReadValue(i, fLineas, q.field(0).asInt());
                q.close();
            }
        });
        // CLAVE includes LINEAS, so it comes out right only if it is calculated after the read
        // hook has filled that column. Number 194 of 2023 must give 2023/194/2.
        r.addCalculatedField({QStringLiteral("CLAVE"), db::FieldType::String, 40}, {}, [](const db::RecordSet& f) {
            return QVariant(QStringLiteral("%1/%2/%3").arg(f.asString(QStringLiteral("ANO")), f.asString(QStringLiteral("NUMERO")),
                                                          f.asString(QStringLiteral("LINEAS"))));
        });
        // The transaction is asked for through a function because none exists yet when the set is
        // being defined; it is looked up when the code is read.
        auto clientes = std::make_shared<db::KeyLookup>(QStringLiteral("SELECT NOMBRE FROM CLIENTES WHERE CODIGO = :CLAVE"),
                                                        [&r]() -> db::Transaction& { return *r.readTransaction(); });
        db::addLookupField(r, {QStringLiteral("CLIENTENOMBRE"), db::FieldType::String, 40}, QStringLiteral("CLIENTE"), clientes,
                           QStringLiteral("NOMBRE"));
    }

    // Pieces over the runs of numbers of each year after the last row read.
    static db::RecordSet::ReadPieces pieces(const db::RecordSet& r, bool calculate, const QString& condition)
    {
        // At least one row must have been read, because the pieces begin just after the last one.
        // With 50 rows read that is number 58 of 2023 (58 less its 8 multiples of 7), so the first
        // run goes from 59 to 2600.
        const int last = r.rowCount() - 1;
        const int ano = r.valueAt(last, r.fieldIndex(QStringLiteral("ANO"))).toInt();
        const qint64 numero = r.valueAt(last, r.fieldIndex(QStringLiteral("NUMERO"))).toLongLong();
        QList<db::KeyRun> runs;
        // The run of 2024 reaches up to 9000 to take in the far row; stopping at 2600 would lose
        // it. The years after the first start again at 1.
        for (int a = ano; a <= 2025; ++a)
            runs << db::KeyRun{{{QStringLiteral("PANO"), a}}, a == ano ? numero + 1 : 1, a == 2024 ? 9000 : 2600};
        db::RecordSet::ReadPieces out;
        // The false asks for ascending pieces, matching the ORDER BY. The names given for the
        // bounds must be the ones the piece condition uses, and PANO comes from the key of each
        // run.
        out.pieces = db::piecesOfRuns(runs, false, 12, QStringLiteral("PDESDE"), QStringLiteral("PHASTA"), 100);
        out.sql = db::withPieceCondition(r.selectSql(), condition);
        out.calculateInPieces = calculate;
        return out;
    }

    // Every value of every row of both sets, in order.
    static void expectSameRows(const db::RecordSet& a, const db::RecordSet& b)
    {
        // An ASSERT leaves only this helper, not the test that called it; the failure is still
        // recorded. Row counts and field names come first so that the loops below index both sets
        // alike.
        ASSERT_EQ(a.rowCount(), b.rowCount());
        ASSERT_EQ(a.fieldNames(), b.fieldNames());
        for (int i = 0; i < a.rowCount(); ++i)
            for (int f = 0; f < a.fieldCount(); ++f) {
                const QVariant x = a.valueAt(i, f), y = b.valueAt(i, f);
                // The types are compared apart from the values because QVariant can find numbers
                // of different types equal, which would hide a column read as another type.
                ASSERT_EQ(x.metaType(), y.metaType()) << i << " " << a.fieldDef(f).name.toStdString();
                ASSERT_EQ(x, y) << i << " " << a.fieldDef(f).name.toStdString();
            }
    }

    testsupport::TestDatabase database{testsupport::TestDatabase::Empty};
    // Atomic because the read hook raises it from rounds that may run at the same time.
    std::atomic<int> elsewhere{0};  // rounds read through another transaction than the set's
};

// The set read through its cursor is the reference; each case then reads the same list with pieces
// offered and must end up with identical rows, whether the pieces are taken or not.
TEST_F(ReadPiecesTest, TheRestReadInPiecesIsTheSameAsReadOnThroughTheCursor)
{
    db::RecordSet seguida;
    define(seguida);
    seguida.open(database.connection());
    seguida.fetchAll();
    // Three years of 2229 rows plus number 9000 make 6688. The row of company 2 is left out by the
    // EMPRESA parameter.
    ASSERT_EQ(seguida.rowCount(), 3 * (2600 - 371) + 1);

    const QString piece = QStringLiteral("AND E.ANO = :PANO AND E.NUMERO BETWEEN :PDESDE AND :PHASTA");
    // The field inPieces says whether the pieces are expected to be taken. A non-empty sql
    // replaces the piece statement altogether, so condition has no effect in that case.
    const struct Caso {
        const char* name;
        bool calculate;
        QString condition;
        bool inPieces;
        QString sql = {};
    } casos[] = {
        {"calculated in the pieces", true, piece, true},
        {"calculated after them", false, piece, true},
        // The engine refuses the piece's statement: the set reads on through its cursor.
        {"a piece that fails", true, QStringLiteral("AND E.NOEXISTE = :PANO"), false},
        // A statement whose columns are not the list's is not taken either.
        {"other columns", true, piece, false,
         QStringLiteral("SELECT E.EMPRESA, E.ANO, E.NUMERO FROM ENVIOS E WHERE E.EMPRESA = :EMPRESA AND E.ANO = :PANO "
                        "AND E.NUMERO BETWEEN :PDESDE AND :PHASTA ORDER BY E.EMPRESA, E.ANO, E.NUMERO")},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.name);
        db::RecordSet r;
        define(r);
        int asked = 0;
        r.setReadPieces([&](const db::RecordSet& set) {
            ++asked;
            db::RecordSet::ReadPieces p = pieces(set, c.calculate, c.condition);
            if (!c.sql.isEmpty()) p.sql = c.sql;
            return p;
        }, 4);
        r.open(database.connection());
        ASSERT_EQ(r.rowCount(), 50);
        QSignalSpy appended(&r, &db::RecordSet::rowsAppended);
        // Set back to zero after opening, so that only the rounds of fetchAll count. Otherwise the
        // rounds of an earlier case would make a refused one look as if it had read in pieces.
        elsewhere = 0;
        r.fetchAll();
        EXPECT_EQ(elsewhere > 0, c.inPieces);
        // The set asks for pieces once only, also when they fail: it goes on through the cursor
        // without trying again.
        EXPECT_EQ(asked, 1);
        EXPECT_FALSE(r.canFetchMore());
        if (c.inPieces) {
            // However many pieces there were, the rows are announced in a single signal carrying
            // the first and last new index, here 50 and the last row.
            ASSERT_EQ(appended.count(), 1);
            EXPECT_EQ(appended.first().at(0).toInt(), 50);
            EXPECT_EQ(appended.first().at(1).toInt(), r.rowCount() - 1);
        }
        expectSameRows(r, seguida);
        // Number 2600 is a multiple of neither 7 nor 97, so it exists and has no lines.
        EXPECT_EQ(r.valueAt(r.rowCount() - 1, r.fieldIndex("CLAVE")).toString(), QStringLiteral("2025/2600/0"));
        // Read as they were: nothing to write back.
        EXPECT_FALSE(r.hasPendingChanges());
    }
}

// With no piece or a single one, the result must match plain reading. A lone piece covers only
// part of what is left, so taking it as the whole rest would lose rows.
TEST_F(ReadPiecesTest, FewerThanTwoPiecesOrNoneReadOnAsBefore)
{
    db::RecordSet seguida;
    define(seguida);
    // October 1 is day 273 counted from January 1, so of each 300 numbers only those with
    // remainders 273 to 299 pass. Number 9000 drops out for its null date.
    seguida.setParam(QStringLiteral("DESDE"), QDate(2023, 10, 1));
    seguida.open(database.connection());
    seguida.fetchAll();
    for (const int n : {0, 1}) {
        db::RecordSet r;
        define(r);
        r.setParam(QStringLiteral("DESDE"), QDate(2023, 10, 1));
        r.setReadPieces([&](const db::RecordSet& set) {
            db::RecordSet::ReadPieces p = pieces(set, true, QStringLiteral("AND E.ANO = :PANO AND E.NUMERO BETWEEN :PDESDE AND :PHASTA"));
            p.pieces = p.pieces.mid(0, n);
            return p;
        });
        r.open(database.connection());
        r.fetchAll();
        expectSameRows(r, seguida);
    }
}

// Checks the cutting by itself, without a database. Each piece is written as key:from-to.
TEST(ReadPieces, RunsAreCutInAboutEqualPiecesInTheListsOrder)
{
    const auto texto = [](const QList<QVariantMap>& pieces) {
        QStringList out;
        for (const QVariantMap& p : pieces)
            out << QStringLiteral("%1:%2-%3").arg(p.value("A").toString(), p.value("D").toString(), p.value("H").toString());
        return out.join(u' ');
    };
    // The second run goes from 5 to 4 and is therefore empty: it gives no piece and adds nothing
    // to the total. The others hold 10 and 5 numbers, so three pieces get 5 each.
    const QList<db::KeyRun> runs{{{{"A", 1}}, 1, 10}, {{{"A", 2}}, 5, 4}, {{{"A", 3}}, 100, 104}};
    // Descending turns round the pieces inside a run, but the runs stay in the order given and
    // each piece keeps its lower bound first.
    const struct {
        bool descending;
        int pieces;
        qint64 minimum;
        const char* expected;
    } casos[] = {
        {false, 3, 0, "1:1-5 1:6-10 3:100-104"},
        {true, 3, 0, "1:6-10 1:1-5 3:100-104"},
        {false, 1, 0, ""},                 // one piece is no read side by side
        {false, 3, 16, ""},                // fifteen numbers: not worth it
        {false, 15, 0, "1:1-1 1:2-2 1:3-3 1:4-4 1:5-5 1:6-6 1:7-7 1:8-8 1:9-9 1:10-10 3:100-100 3:101-101 3:102-102 3:103-103 3:104-104"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(texto(db::piecesOfRuns(runs, c.descending, c.pieces, "D", "H", c.minimum)), QString::fromLatin1(c.expected))
            << c.pieces << " " << c.descending;
    // The condition goes in front of the ORDER BY, or at the end when there is none.
    EXPECT_EQ(db::withPieceCondition("SELECT * FROM T WHERE A = 1 ORDER BY A", "AND B = 2"),
              QStringLiteral("SELECT * FROM T WHERE A = 1 AND B = 2 ORDER BY A"));
    EXPECT_EQ(db::withPieceCondition("SELECT * FROM T WHERE A = 1", "AND B = 2"), QStringLiteral("SELECT * FROM T WHERE A = 1 AND B = 2"));
}

// Eight threads ask 16000 times in all over one shared transaction, so the look-up itself has to
// keep the reads apart.
TEST_F(ReadPiecesTest, ALookUpAskedFromManyThreadsReadsEachCodeOnce)
{
    db::Transaction lectura(database.connection(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
    db::KeyLookup clientes(QStringLiteral("SELECT NOMBRE FROM CLIENTES WHERE CODIGO = :CLAVE"),
                           [&lectura]() -> db::Transaction& { return lectura; });
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                // The codes go from 0 to 4 and only 1 and 2 have a row. Adding t makes the threads
                // start on different codes, so first reads of several codes meet.
                const int codigo = (i + t) % 5;  // 3 and 4 have no row
                const QString nombre = clientes.value(codigo, QStringLiteral("NOMBRE")).toString();
                const QString esperado = codigo == 1 ? QStringLiteral("Naviera Sur") : codigo == 2 ? QStringLiteral("Áridos del Turia") : QString();
                // Mismatches are only counted inside the threads and checked once they have all
                // been joined.
                if (nombre != esperado) ++wrong;
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
    // Five codes, five reads: a code without a row is remembered as well and not looked up again.
    EXPECT_EQ(clientes.readCount(), 5);
}

} // namespace
