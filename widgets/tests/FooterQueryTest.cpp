// Footer figures of a list that has not read all its rows: from one aggregate query on the
// database, exact to the cent, with the grid's filter, and shown once they arrive.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include "db/Query.h"
#include "db/RecordSet.h"
#include "db/ScriptRunner.h"
#include "db/Transaction.h"
#include "testsupport/TestDatabase.h"
#include "widgets/FooterQuery.h"
#include "widgets/GridView.h"

using testsupport::TestDatabase;
using namespace widgets;

namespace {

// Gives each test a record set holding 20 of 500 rows and a grid to show it, kept apart so that a
// test can bring its own statement. The row count then tells whether a figure came from a query or
// from reading the list.
class FooterQueryTest : public ::testing::Test {
protected:
    // USUARIO is null for the 100 multiples of 5; the other rows split evenly, 200 even ones with
    // user 1 and 200 odd ones with user 2. IMPORTE is null for the 71 multiples of 7. These nulls
    // separate figures that skip empty values from figures that take them as rows.
    void SetUp() override
    {
        // 500 rows: amounts with cents, a few empty, two users, a binary number with fractions.
        db::ScriptRunner::run(database.connection(), QStringLiteral(R"(
CREATE TABLE PIEPRUEBA (CODIGO INTEGER NOT NULL PRIMARY KEY, ESTADO INTEGER, USUARIO INTEGER,
  IMPORTE NUMERIC(18,2), PESO DOUBLE PRECISION, NOTA VARCHAR(20));
SET TERM ^ ;
EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN
  WHILE (I <= 500) DO BEGIN
    INSERT INTO PIEPRUEBA VALUES (:I, MOD(:I, 4), IIF(MOD(:I, 5) = 0, NULL, MOD(:I, 2) + 1),
      IIF(MOD(:I, 7) = 0, NULL, :I * 1.01 + 0.07), :I * 0.1, IIF(MOD(:I, 3) = 0, 'Tres', 'Otro'));
    I = I + 1;
  END
END^
SET TERM ; ^
)"));
        window.resize(800, 500);
    }

    // DESDE is 0 and so leaves no row out, but the statement cannot run without it: the footer's
    // aggregate has to carry the set's own parameters. The update table and its key are there for
    // the test that writes a row.
    std::unique_ptr<db::RecordSet> open(const QString& sql = QStringLiteral(
                                            "SELECT CODIGO, ESTADO, USUARIO, IMPORTE, PESO, NOTA FROM PIEPRUEBA WHERE CODIGO > :DESDE ORDER BY CODIGO"))
    {
        auto rs = std::make_unique<db::RecordSet>();
        rs->setSelectSql(sql);
        rs->setParam(QStringLiteral("DESDE"), 0);
        rs->setUpdateTable(QStringLiteral("PIEPRUEBA"), {QStringLiteral("CODIGO")});
        rs->setFetchBatch(20);
        rs->open(database.connection());
        return rs;
    }

    // The window is the grid's parent and deletes it, so the tests keep a plain pointer. The
    // record set stays with the caller.
    GridView* grid(db::RecordSet* rs)
    {
        auto* g = new GridView(&window);
        g->setObjectName(QStringLiteral("cxvwPie"));
        g->setRecords(rs);
        g->resize(780, 480);
        return g;
    }

    // A SUM over no rows is null and gives an empty text here, which the caller has to turn into
    // the footer's 0,00.
    QString expected(const QString& sql)
    {
        const QVariant v = testsupport::scalar(database.connection(), sql);
        return v.isValid() ? QString::fromStdString(v.value<Currency>().toDisplayString(2)) : QString();
    }

    TestDatabase database{TestDatabase::Transportes};
    QWidget window;
};

} // namespace

TEST_F(FooterQueryTest, FiguresComeFromTheDatabaseWithoutReadingEveryRow)
{
    auto rs = open();
    GridView* g = grid(rs.get());
    // PESO adds up to 0.1 * 125250 = 12525. The users add up to 200 * 1 + 200 * 2 = 600, divided
    // by the 400 rows that have one; dividing by all 500 would show 1,20, and Firebird's AVG of an
    // INTEGER column would cut the result to 1.
    g->setFooter({{QStringLiteral("IMPORTE"), FooterSummary::Kind::Sum, {}, 2},
                  {QStringLiteral("PESO"), FooterSummary::Kind::Sum, {}, 2},
                  {QStringLiteral("CODIGO"), FooterSummary::Kind::Count, QStringLiteral("Órdenes: "), 0},
                  {QStringLiteral("USUARIO"), FooterSummary::Kind::Average, QStringLiteral("Med: "), 2}});
    EXPECT_TRUE(g->footerPending()) << "asked of the database, not summed from 20 rows";
    EXPECT_EQ(g->footerText(QStringLiteral("IMPORTE")), expected(QStringLiteral("SELECT SUM(IMPORTE) FROM PIEPRUEBA")));
    EXPECT_EQ(g->footerText(QStringLiteral("PESO")), QStringLiteral("12.525,00"));
    EXPECT_EQ(g->footerText(QStringLiteral("CODIGO")), QStringLiteral("Órdenes: 500"));
    // 400 users of 1 and 2 alike: 1,5.
    EXPECT_EQ(g->footerText(QStringLiteral("USUARIO")), QStringLiteral("Med: 1,50"));
    EXPECT_EQ(rs->rowCount(), 20) << "the figures did not read the rows";
    // Summed from every row when the set is read to its end: the same figures.
    rs->fetchAll();
    EXPECT_EQ(g->footerText(QStringLiteral("IMPORTE")), expected(QStringLiteral("SELECT SUM(IMPORTE) FROM PIEPRUEBA")));
    EXPECT_EQ(g->footerText(QStringLiteral("USUARIO")), QStringLiteral("Med: 1,50"));
}

TEST_F(FooterQueryTest, FiguresFollowTheGridFilterAndTheRowsLeftOut)
{
    auto rs = open();
    GridView* g = grid(rs.get());
    FooterSummary propios{QStringLiteral("IMPORTE"), FooterSummary::Kind::Sum, {}, 2};
    // The rule for rows in memory and the one in SQL must leave out the same rows, or the figure
    // would change once the list is read to its end. An empty user reads as 0 here, differs from 1
    // and is left out.
    propios.skipRow = [r = rs.get()](int row) { return r->valueAt(row, r->fieldIndex(QStringLiteral("USUARIO"))).toInt() != 1; };
    // A plain USUARIO <> 1 is unknown for a null user and would not mark that row as left out. IS
    // NOT DISTINCT FROM gives false for it, and NOT turns that into true, as in skipRow.
    propios.skipSql = QStringLiteral("NOT (USUARIO IS NOT DISTINCT FROM :USUARIO)");
    propios.skipParams = {{QStringLiteral("USUARIO"), 1}};
    // The rule belongs to the first figure alone: the count beside it still takes in the rows of
    // every user, so both figures come from the same filtered rows under different conditions.
    g->setFooter({propios, {QStringLiteral("CODIGO"), FooterSummary::Kind::Count, {}, 0}});
    // The counts are 500, 250, 375 and 300, the last from 100 empty users and 200 with user 2.
    // That last filter leaves no row of user 1, so its amount is asked for with 1 = 0 to get a sum
    // over nothing.
    struct Case {
        const char* name;
        QVariantList estados;
        bool include;
        QString importe, codigos;
    } cases[] = {
        {"no filter", {}, true, QStringLiteral("SELECT SUM(IMPORTE) FROM PIEPRUEBA WHERE USUARIO = 1"),
         QStringLiteral("SELECT COUNT(*) FROM PIEPRUEBA")},
        {"states 1 and 3", {1, 3}, true, QStringLiteral("SELECT SUM(IMPORTE) FROM PIEPRUEBA WHERE USUARIO = 1 AND ESTADO IN (1, 3)"),
         QStringLiteral("SELECT COUNT(*) FROM PIEPRUEBA WHERE ESTADO IN (1, 3)")},
        {"all but state 0", {0}, false, QStringLiteral("SELECT SUM(IMPORTE) FROM PIEPRUEBA WHERE USUARIO = 1 AND ESTADO <> 0"),
         QStringLiteral("SELECT COUNT(*) FROM PIEPRUEBA WHERE ESTADO <> 0")},
        {"empty users too", {QVariant(), 2}, true, QStringLiteral("SELECT SUM(IMPORTE) FROM PIEPRUEBA WHERE 1 = 0"),
         QStringLiteral("SELECT COUNT(*) FROM PIEPRUEBA WHERE USUARIO IS NULL OR USUARIO = 2")},
    };
    for (const Case& c : cases) {
        g->clearFilter();
        // The one case that starts with a null filters USUARIO; the others filter ESTADO, which is
        // never null in this table. The null has to become an IS NULL test in SQL, as an IN list
        // never matches it.
        if (!c.estados.isEmpty())
            g->filterColumn(QString::fromLatin1(c.estados.first().isNull() ? "USUARIO" : "ESTADO"), c.estados, c.include);
        // A filter reads every row; the list read again keeps it over the rows read so far.
        rs->refresh();
        // An empty sum shows as 0,00 in the footer, while the query for it gives no value at all.
        EXPECT_EQ(g->footerText(QStringLiteral("IMPORTE")), expected(c.importe).isEmpty() ? QStringLiteral("0,00") : expected(c.importe))
            << c.name;
        EXPECT_EQ(g->footerText(QStringLiteral("CODIGO")),
                  QString::number(testsupport::scalar(database.connection(), c.codigos).toInt()))
            << c.name;
        EXPECT_LT(rs->rowCount(), 500) << c.name;
    }
}

// The figure is read once before the write so that there is an earlier result to discard; without
// that first read the test would pass even if a stale figure were kept.
TEST_F(FooterQueryTest, AWrittenRowIsCountedAgain)
{
    auto rs = open();
    GridView* g = grid(rs.get());
    g->setFooter({{QStringLiteral("IMPORTE"), FooterSummary::Kind::Sum, {}, 2}});
    const QString antes = g->footerText(QStringLiteral("IMPORTE"));
    db::Transaction escritura(database.connection());
    rs->setWriteTransaction(&escritura);
    // The first row is CODIGO 1 with 1.08, so the total goes from 108461.61 to 1108460.54. The new
    // amount is parsed from text, which keeps its cents exact.
    rs->first();
    rs->edit();
    rs->setValue(QStringLiteral("IMPORTE"), QVariant::fromValue(*Currency::parse("1000000.01")));
    rs->post();
    // The commit comes before the figure is read again, since Firebird shows uncommitted changes
    // to no other transaction.
    escritura.commit();
    const QString despues = g->footerText(QStringLiteral("IMPORTE"));
    EXPECT_NE(despues, antes);
    EXPECT_EQ(despues, expected(QStringLiteral("SELECT SUM(IMPORTE) FROM PIEPRUEBA")));
}

TEST_F(FooterQueryTest, FiguresTheDatabaseCannotGiveAreSummedFromTheRows)
{
    auto rs = open();
    GridView* g = grid(rs.get());
    // Rows left out by a rule the database does not know: every row is read.
    FooterSummary soloMemoria{QStringLiteral("IMPORTE"), FooterSummary::Kind::Sum, {}, 2};
    // The rule leaves out no row, so the total equals the plain SUM. What matters is that it comes
    // without skipSql: the grid cannot know what the rule would drop, so nothing is pending and
    // all 500 rows are read.
    soloMemoria.skipRow = [](int) { return false; };
    g->setFooter({soloMemoria});
    EXPECT_FALSE(g->footerPending());
    EXPECT_EQ(g->footerText(QStringLiteral("IMPORTE")), expected(QStringLiteral("SELECT SUM(IMPORTE) FROM PIEPRUEBA")));
    EXPECT_EQ(rs->rowCount(), 500);
}

TEST_F(FooterQueryTest, AFailedQueryFallsBackToTheRows)
{
    // A statement the aggregate cannot wrap (a field of the set that is no column of it).
    auto rs = std::make_unique<db::RecordSet>();
    rs->setSelectSql(QStringLiteral("SELECT CODIGO, IMPORTE FROM PIEPRUEBA ORDER BY CODIGO"));
    // EXTRA exists only in the record set, so an aggregate that names it is refused by the
    // database. IMPORTE has to come out right all the same, and EXTRA, which no row fills, adds up
    // to 0,00.
    rs->addField({QStringLiteral("EXTRA"), db::FieldType::Currency, 0, 2});
    rs->setFetchBatch(20);
    rs->open(database.connection());
    GridView* g = grid(rs.get());
    g->setFooter({{QStringLiteral("IMPORTE"), FooterSummary::Kind::Sum, {}, 2}, {QStringLiteral("EXTRA"), FooterSummary::Kind::Sum, {}, 2}});
    EXPECT_EQ(g->footerText(QStringLiteral("IMPORTE")), expected(QStringLiteral("SELECT SUM(IMPORTE) FROM PIEPRUEBA")));
    EXPECT_EQ(g->footerText(QStringLiteral("EXTRA")), QStringLiteral("0,00"));
}

TEST_F(FooterQueryTest, TheFigureIsShownWhenItArrives)
{
    auto rs = open();
    GridView* g = grid(rs.get());
    // The spy is set up before the figures are asked for, so no signal can be missed. No
    // footerText call comes before the wait: the figure has to arrive through the event loop by
    // itself.
    QSignalSpy listo(g, &GridView::footerReady);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    g->setFooter({{QStringLiteral("IMPORTE"), FooterSummary::Kind::Sum, {}, 2}});
    // wait() notices only signals sent while it runs; the count covers one that was sent earlier.
    ASSERT_TRUE(listo.wait(10000) || listo.count() > 0);
    EXPECT_FALSE(g->footerPending());
    EXPECT_EQ(g->footerText(QStringLiteral("IMPORTE")), expected(QStringLiteral("SELECT SUM(IMPORTE) FROM PIEPRUEBA")));
    EXPECT_EQ(rs->rowCount(), 20);
}

// Each row with the sum of its lines, as a list that reads a subquery a row; its figures split
// into a statement over the rows and one over their lines.
TEST_F(FooterQueryTest, FiguresSplitOverTheRowsAndTheirLinesEqualTheRowsSums)
{
    // Each row gets MOD(I, 3) lines, so none, one or two, and a line is cancelled when I + J is a
    // multiple of 5. Row 3 has no lines and the only line of row 4 is cancelled, so PAGADO is null
    // for both.
    db::ScriptRunner::run(database.connection(), QStringLiteral(R"(
CREATE TABLE PIELINEA (ID INTEGER NOT NULL PRIMARY KEY, CODIGO INTEGER, IMPORTE NUMERIC(18,2), ANULADA INTEGER);
SET TERM ^ ;
EXECUTE BLOCK AS DECLARE I INTEGER = 1; DECLARE J INTEGER; DECLARE N INTEGER = 0; BEGIN
  WHILE (I <= 500) DO BEGIN
    J = 1;
    WHILE (J <= MOD(I, 3)) DO BEGIN
      N = N + 1;
      INSERT INTO PIELINEA VALUES (:N, :I, :I * 0.13 + :J, IIF(MOD(:I + :J, 5) = 0, 1, 0));
      J = J + 1;
    END
    I = I + 1;
  END
END^
SET TERM ; ^
)"));
    auto rs = std::make_unique<db::RecordSet>();
    rs->setSelectSql(QStringLiteral("SELECT P.CODIGO, P.ESTADO, P.USUARIO, P.IMPORTE, P.NOTA, "
                                    "(SELECT SUM(L.IMPORTE) FROM PIELINEA L WHERE L.CODIGO = P.CODIGO AND L.ANULADA = 0) AS PAGADO "
                                    "FROM PIEPRUEBA P WHERE P.CODIGO > :DESDE ORDER BY P.CODIGO"));
    rs->setParam(QStringLiteral("DESDE"), 0);
    rs->setFetchBatch(20);
    // PENDIENTE is worked out in memory from the two fields named here and is no column of the
    // statement, so the database needs its own expression for it, given below as sqlValue.
    rs->addCalculatedField({QStringLiteral("PENDIENTE"), db::FieldType::Currency, 0, 2},
                           {QStringLiteral("IMPORTE"), QStringLiteral("PAGADO")}, [](const db::RecordSet& r) {
                               return QVariant::fromValue(r.value(QStringLiteral("IMPORTE")).value<Currency>()
                                                          - r.value(QStringLiteral("PAGADO")).value<Currency>());
                           });
    rs->open(database.connection());
    GridView* g = grid(rs.get());
    const QStringList fields{QStringLiteral("CODIGO"), QStringLiteral("IMPORTE"), QStringLiteral("PAGADO"), QStringLiteral("PENDIENTE")};
    QList<FooterSummary> figures{{fields[0], FooterSummary::Kind::Count, {}, 0},
                                 {fields[1], FooterSummary::Kind::Sum, {}, 2},
                                 {fields[2], FooterSummary::Kind::Sum, {}, 2},
                                 {fields[3], FooterSummary::Kind::Sum, {}, 2}};
    // Must give what the calculated field gives, where an empty amount counts as zero. Without
    // COALESCE a null on either side would make the whole difference null, and SUM would skip the
    // row.
    figures[3].sqlValue = QStringLiteral("COALESCE(IMPORTE, 0) - COALESCE(PAGADO, 0)");
    // Each source maps a field to what it adds to that field's total. For row 2 the rows give 2.09
    // and the lines take off 1.26 and 2.26, so PENDIENTE is -1.43. Both sources carry ESTADO,
    // USUARIO and NOTA, so a filter on these can be applied to each.
    const auto sources = [](const QString&) {
        FooterSource rows{QStringLiteral("SELECT P.CODIGO, P.ESTADO, P.USUARIO, P.IMPORTE, P.NOTA FROM PIEPRUEBA P WHERE P.CODIGO > :DESDE"),
                          {{QStringLiteral("CODIGO"), QStringLiteral("CODIGO")},
                           {QStringLiteral("IMPORTE"), QStringLiteral("IMPORTE")},
                           {QStringLiteral("PENDIENTE"), QStringLiteral("COALESCE(IMPORTE, 0)")}}};
        // The join repeats a row for each of its lines, so IMPORTE of the row must not be summed
        // here: row 2 would count twice. Rows without lines drop out, which is right for PAGADO,
        // as they add nothing to it.
        FooterSource lines{QStringLiteral("SELECT P.CODIGO, P.ESTADO, P.USUARIO, P.NOTA, L.IMPORTE AS LINEA FROM PIEPRUEBA P "
                                          "JOIN PIELINEA L ON L.CODIGO = P.CODIGO WHERE L.ANULADA = 0 AND P.CODIGO > :DESDE ORDER BY P.CODIGO"),
                           {{QStringLiteral("PAGADO"), QStringLiteral("LINEA")}, {QStringLiteral("PENDIENTE"), QStringLiteral("0 - LINEA")}}};
        return QList<FooterSource>{rows, lines};
    };
    {
        // Both give every figure: two parts; a count that both give cannot be split.
        const std::optional<FooterQuery> q = buildFooterQuery(*rs, figures, {}, {}, sources(QString()));
        ASSERT_TRUE(q);
        EXPECT_EQ(q->parts.size(), 2);
        QList<FooterSource> twice = sources(QString());
        // With CODIGO in both sources the count would add the joined lines to the 500 rows. The
        // query is still built, but without parts.
        twice[1].values.insert(QStringLiteral("CODIGO"), QStringLiteral("CODIGO"));
        EXPECT_TRUE(buildFooterQuery(*rs, figures, {}, {}, twice)->parts.isEmpty());
    }
    g->setFooterSources(sources);
    g->setFooter(figures);
    struct Case {
        const char* name;
        QString field;
        QVariantList values;
        bool include;
    } cases[] = {
        {"no filter", {}, {}, true},
        {"states 1 and 3", QStringLiteral("ESTADO"), {1, 3}, true},
        {"all but one note", QStringLiteral("NOTA"), {QStringLiteral("Tres")}, false},
        {"empty users and 2", QStringLiteral("USUARIO"), {QVariant(), 2}, true},
        // A column the sources lack: the list's own statement gives the figures.
        {"nothing paid", QStringLiteral("PAGADO"), {QVariant()}, true},
    };
    // The figures are read first while the set is incomplete, then again once every row is in
    // memory. The row count is checked in between, because after fetchAll it could no longer show
    // where the first figures came from.
    for (const Case& c : cases) {
        g->clearFilter();
        if (!c.field.isEmpty()) g->filterColumn(c.field, c.values, c.include);
        rs->refresh();
        QStringList fromDatabase;
        for (const QString& f : fields) fromDatabase << g->footerText(f);
        EXPECT_LT(rs->rowCount(), 500) << c.name;
        rs->fetchAll();
        QStringList fromRows;
        for (const QString& f : fields) fromRows << g->footerText(f);
        EXPECT_EQ(fromDatabase, fromRows) << c.name;
        // Two figures of 0,00 would also be equal, so the paid total must be more than nothing.
        // The filter on empty PAGADO is the exception, as its total is zero by definition.
        if (c.field != QStringLiteral("PAGADO")) EXPECT_NE(fromRows[2], QStringLiteral("0,00")) << c.name << ": lines paid";
    }
}

TEST(FooterStatement, OnlyAClosingOrderByIsDropped)
{
    // A total does not depend on the order of its rows, unless the order also picks them: with
    // FIRST 5 or ROWS 10, dropping it would total other rows. The words inside a string, a
    // subquery, a comment or a quoted name are no closing clause and must stay.
    struct Case {
        QString sql, expected;
    } cases[] = {
        {QStringLiteral("SELECT A FROM T ORDER BY A DESC"), QStringLiteral("SELECT A FROM T")},
        {QStringLiteral("SELECT A FROM T WHERE B = 'ORDER BY X' ORDER BY A"), QStringLiteral("SELECT A FROM T WHERE B = 'ORDER BY X'")},
        {QStringLiteral("SELECT A, (SELECT FIRST 1 C FROM U ORDER BY C) FROM T"), QStringLiteral("SELECT A, (SELECT FIRST 1 C FROM U ORDER BY C) FROM T")},
        {QStringLiteral("SELECT A FROM T ORDER BY A ROWS 10"), QStringLiteral("SELECT A FROM T ORDER BY A ROWS 10")},
        {QStringLiteral("SELECT FIRST 5 A FROM T ORDER BY A"), QStringLiteral("SELECT FIRST 5 A FROM T ORDER BY A")},
        {QStringLiteral("SELECT A FROM T -- ORDER BY A\nWHERE 1 = 1"), QStringLiteral("SELECT A FROM T -- ORDER BY A\nWHERE 1 = 1")},
        {QStringLiteral("SELECT \"ORDER\" FROM T ORDER BY 1"), QStringLiteral("SELECT \"ORDER\" FROM T")},
    };
    for (const Case& c : cases) EXPECT_EQ(withoutClosingOrderBy(c.sql), c.expected) << c.sql.toStdString();
}

TEST(FooterStatement, OnlyTheColumnsTheFiguresReadAreKept)
{
    // Columns are matched by the name they have in the result: the alias if there is one,
    // otherwise the part after the dot, so C.NOMBRE counts as NOMBRE.
    const QSet<QString> names{QStringLiteral("IMPORTE"), QStringLiteral("NOMBRE")};
    // Dropping CUENTA spares a subquery for each row, while the join stays, since it can change
    // the number of rows. D.* stays because it may hold IMPORTE. Commas inside strings and
    // brackets do not separate columns. Without CODIGO, DISTINCT would merge two rows of the same
    // amount and lose one from the sum.
    struct Case {
        QString sql, expected;
    } cases[] = {
        {QStringLiteral("SELECT T.CODIGO, T.IMPORTE, (SELECT COUNT(*) FROM U WHERE U.T = T.CODIGO) AS CUENTA, C.NOMBRE FROM T "
                        "LEFT JOIN C ON C.ID = T.C WHERE T.X = 'a, b'"),
         QStringLiteral("SELECT T.IMPORTE, C.NOMBRE FROM T LEFT JOIN C ON C.ID = T.C WHERE T.X = 'a, b'")},
        {QStringLiteral("SELECT D.*, D.BASE1 AS BASE, COALESCE(X, ',') AS NOMBRE FROM D"),
         QStringLiteral("SELECT D.*, COALESCE(X, ',') AS NOMBRE FROM D")},
        {QStringLiteral("SELECT IMPORTE, CODIGO FROM T"), QStringLiteral("SELECT IMPORTE FROM T")},
        // Rows that depend on the columns, or a column without a name: as it is.
        {QStringLiteral("SELECT DISTINCT IMPORTE, CODIGO FROM T"), QStringLiteral("SELECT DISTINCT IMPORTE, CODIGO FROM T")},
        {QStringLiteral("SELECT A, SUM(IMPORTE) AS IMPORTE FROM T GROUP BY A"), QStringLiteral("SELECT A, SUM(IMPORTE) AS IMPORTE FROM T GROUP BY A")},
        {QStringLiteral("SELECT IMPORTE, A + 1 FROM T"), QStringLiteral("SELECT IMPORTE, A + 1 FROM T")},
    };
    for (const Case& c : cases) EXPECT_EQ(withOnlyColumns(c.sql, names), c.expected) << c.sql.toStdString();
}
