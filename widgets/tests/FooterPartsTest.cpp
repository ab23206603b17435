// Footer figures read in parts side by side: each part binds its own range, the figures are
// added exactly, and a part that cannot run leaves the list's own statement to give them.
#include <gtest/gtest.h>

#include <QWidget>

#include "db/RecordSet.h"
#include "db/ScriptRunner.h"
#include "testsupport/TestDatabase.h"
#include "widgets/FooterParts.h"
#include "widgets/GridView.h"

using testsupport::TestDatabase;
using namespace widgets;

namespace {

// Seeds a table with known totals and shows it in a grid that reads 25 rows at a time, so a right
// figure cannot come from the rows the grid holds. The tests vary only the footer figures and the
// ranges they are read in.
class FooterPartsTest : public ::testing::Test {
protected:
    // MOD(I, 12) spreads the 600 rows evenly, 50 to each year from 2020 to 2031. IMPORTE is null
    // for the 66 multiples of 9 and otherwise carries four decimals, such as 1.0134 in row 1, so a
    // sum of rounded amounts can differ from the rounded sum.
    void SetUp() override
    {
        // 600 rows over 12 years: amounts with cents, a few empty.
        db::ScriptRunner::run(database.connection(), QStringLiteral(R"(
CREATE TABLE PIEPARTES (ANO INTEGER NOT NULL, CODIGO INTEGER NOT NULL, IMPORTE NUMERIC(18,4), PESO NUMERIC(18,2),
  CONSTRAINT PK_PIEPARTES PRIMARY KEY (ANO, CODIGO));
SET TERM ^ ;
EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN
  WHILE (I <= 600) DO BEGIN
    INSERT INTO PIEPARTES VALUES (2020 + MOD(:I, 12), :I, IIF(MOD(:I, 9) = 0, NULL, :I * 1.0101 + 0.0033), :I * 0.25);
    I = I + 1;
  END
END^
SET TERM ; ^
)"));
        window.resize(800, 500);
        records.setSelectSql(QStringLiteral("SELECT ANO, CODIGO, IMPORTE, PESO, (SELECT COUNT(*) FROM RDB$DATABASE) AS UNO "
                                            "FROM PIEPARTES ORDER BY ANO DESC, CODIGO DESC"));
        records.setFetchBatch(25);
        records.open(database.connection());
        g = new GridView(&window);
        g->setObjectName(QStringLiteral("cxvwPartes"));
        g->setRecords(&records);
        // A null bound becomes the lowest or highest INTEGER, so a part with an open end reads
        // every year on that side. The CAST makes a bound that is no number fail the statement,
        // which the last case of the first test relies on.
        g->setFooterStatement([](const QString&) {
            return QStringLiteral("SELECT * FROM PIEPARTES WHERE ANO BETWEEN COALESCE(CAST(:DESDE AS INTEGER), -2147483648) "
                                  "AND COALESCE(CAST(:HASTA AS INTEGER), 2147483647)");
        });
    }

    QString expected(const QString& sql, int decimals = 2)
    {
        const QVariant v = testsupport::scalar(database.connection(), sql);
        return QString::fromStdString(v.value<Currency>().toDisplayString(decimals));
    }

    // BETWEEN takes in both ends, so neighbouring ranges must not share a year: 2023 in two parts
    // would add its 50 rows twice.
    static QVariantMap range(const QVariant& desde, const QVariant& hasta)
    {
        return {{QStringLiteral("DESDE"), desde}, {QStringLiteral("HASTA"), hasta}};
    }

    TestDatabase database{TestDatabase::Transportes};
    QWidget window;
    db::RecordSet records;
    GridView* g = nullptr;
};

} // namespace

TEST_F(FooterPartsTest, PartsSideBySideAddUpToTheWholeExactly)
{
    g->setFooter({{QStringLiteral("IMPORTE"), FooterSummary::Kind::Sum, {}, 2},
                  {QStringLiteral("PESO"), FooterSummary::Kind::Sum, {}, 2},
                  {QStringLiteral("CODIGO"), FooterSummary::Kind::Count, QStringLiteral("Órdenes: "), 0}});
    const QString importe = expected(QStringLiteral("SELECT SUM(IMPORTE) FROM PIEPARTES"));
    const QString peso = expected(QStringLiteral("SELECT SUM(PESO) FROM PIEPARTES"));
    // The years 2020, 2021, 2030 and 2031 hold 50 rows each, hence the count of 200: parts that
    // leave years out are added as they are. The text "dos mil" cannot be cast to INTEGER, so the
    // good range before it must not reach the totals either.
    struct Case {
        const char* name;
        QList<QVariantMap> parts;
        QString importe, peso, count;
    } cases[] = {
        {"open ends around two ranges", {range({}, 2023), range(2024, 2027), range(2028, {})}, importe, peso, QStringLiteral("Órdenes: 600")},
        {"a part without rows", {range({}, 2010), range(2011, 2025), range(2026, {})}, importe, peso, QStringLiteral("Órdenes: 600")},
        {"one part", {range({}, {})}, importe, peso, QStringLiteral("Órdenes: 600")},
        {"only the years the parts name", {range(2020, 2021), range(2030, 2031)},
         expected(QStringLiteral("SELECT SUM(IMPORTE) FROM PIEPARTES WHERE ANO IN (2020, 2021, 2030, 2031)")),
         expected(QStringLiteral("SELECT SUM(PESO) FROM PIEPARTES WHERE ANO IN (2020, 2021, 2030, 2031)")), QStringLiteral("Órdenes: 200")},
        // A part that fails: the list's own statement gives every row's figures.
        {"a part that cannot run", {range({}, 2023), range(QStringLiteral("dos mil"), {})}, importe, peso, QStringLiteral("Órdenes: 600")},
    };
    // New parts discard the figures of the case before, so the footer is pending again each time.
    // The set still holds 25 rows at the end, even after the failed part, so those figures did not
    // come from reading the list.
    for (const Case& c : cases) {
        g->setFooterParts([parts = c.parts](const QVariantMap&) { return parts; });
        EXPECT_TRUE(g->footerPending()) << c.name;
        EXPECT_EQ(g->footerText(QStringLiteral("IMPORTE")), c.importe) << c.name;
        EXPECT_EQ(g->footerText(QStringLiteral("PESO")), c.peso) << c.name;
        EXPECT_EQ(g->footerText(QStringLiteral("CODIGO")), c.count) << c.name;
        EXPECT_EQ(records.rowCount(), 25) << c.name;
    }
}

// The weights add up to 45075 over 600 rows, which is 75.125 and shows as 75,13. The two parts
// average 74.625 over 200 rows and 75.375 over 400, and the mean of those would show 75,00, so
// sums and counts must be joined before dividing.
TEST_F(FooterPartsTest, AnAverageIsTakenOverEveryPartAtOnce)
{
    g->setFooter({{QStringLiteral("PESO"), FooterSummary::Kind::Average, QStringLiteral("Med: "), 2},
                  {QStringLiteral("IMPORTE"), FooterSummary::Kind::Sum, {}, 2}});
    const QString media = g->footerText(QStringLiteral("PESO"));
    EXPECT_EQ(media, QStringLiteral("Med: 75,13"));
    g->setFooterParts([](const QVariantMap&) { return QList<QVariantMap>{range({}, 2023), range(2024, {})}; });
    EXPECT_TRUE(g->footerPending());
    EXPECT_EQ(g->footerText(QStringLiteral("PESO")), media);
    EXPECT_EQ(g->footerText(QStringLiteral("IMPORTE")), expected(QStringLiteral("SELECT SUM(IMPORTE) FROM PIEPARTES")));
    EXPECT_EQ(records.rowCount(), 25);
}
