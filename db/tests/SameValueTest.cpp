// One comparison of field values for changed rows, locate, snapshots and record comparisons.
#include <gtest/gtest.h>

#include <QDateTime>
#include <cmath>
#include <limits>

#include "db/RecordSet.h"
#include "db/SameValue.h"

using db::RecordSet;
using db::sameValue;

namespace {

// Wraps an amount as a Currency inside a QVariant. The parse result is dereferenced unchecked, so
// the text must be a valid amount with a dot as decimal sign.
QVariant money(const char* dotForm)
{
    return QVariant::fromValue(*Currency::parse(dotForm));
}

} // namespace

TEST(SameValue, TableOfCases)
{
    const QDate day(2024, 3, 5);
    struct Case { const char* what; QVariant a, b; bool same; };
    // Each row pins one rule. Null equals only null, so empty text and zero differ from it. An
    // amount equals a number or a decimal text only when nothing is lost at four decimals: 1.50004
    // would round to 1.5 and must still differ. The double 0.1 + 0.2 is 0.30000000000000004, not
    // the double written 0.3, so it differs from the amount 0.3. Words, booleans and dates are
    // never read as amounts here, and a date equals a timestamp only at exact midnight.
    const Case cases[] = {
        {"null, null", QVariant(), QVariant(), true},
        {"null, typed null", QVariant(), QVariant(QMetaType::fromType<QString>()), true},
        {"null, empty text", QVariant(), QString(""), false},
        {"null, zero", QVariant(), 0, false},
        {"null, zero amount", QVariant(), money("0"), false},
        {"empty text, null string", QString(""), QString(), true},
        {"text, text", QStringLiteral("Ruiz"), QStringLiteral("Ruiz"), true},
        {"text, other case", QStringLiteral("Ruiz"), QStringLiteral("RUIZ"), false},

        {"amount, same amount", money("1.5"), money("1.5000"), true},
        {"amount, a ten-thousandth more", money("1.5"), money("1.5001"), false},
        {"amount, lowest amount", QVariant::fromValue(Currency::fromRaw(INT64_MIN)), QVariant::fromValue(Currency::fromRaw(INT64_MIN)), true},
        {"amount, double 1.5", money("1.5"), 1.5, true},
        {"amount, double 0.1", money("0.1"), 0.1, true},
        {"amount, float 0.25", money("0.25"), 0.25f, true},
        {"amount, double 0.1 + 0.2", money("0.3"), 0.1 + 0.2, false},
        {"amount, double past the fourth decimal", money("1.5"), 1.50004, false},
        {"amount, negative double", money("-2.75"), -2.75, true},
        {"amount, integer", money("2"), 2, true},
        {"amount, 64-bit integer", money("-7"), qint64(-7), true},
        {"amount, unsigned integer", money("7"), 7u, true},
        {"amount with decimals, integer", money("2.5"), 2, false},
        {"amount, integer out of range", money("922337203685477"), std::numeric_limits<qint64>::max(), false},
        {"amount, unsigned out of range", money("1"), std::numeric_limits<quint64>::max(), false},
        {"amount, huge double", money("1"), 1e300, false},
        {"amount, not a number", money("0"), std::nan(""), false},
        {"amount, decimal text", money("1.5"), QStringLiteral("1.5"), true},
        {"amount, decimal text with zeros", money("1.5"), QStringLiteral(" 1.50000 "), true},
        {"amount, decimal text past the fourth decimal", money("1.5"), QStringLiteral("1.50004"), false},
        {"amount, comma text", money("1.5"), QStringLiteral("1,5"), false},
        {"zero amount, word", money("0"), QStringLiteral("abc"), false},
        {"zero amount, empty text", money("0"), QString(""), false},
        {"zero amount, false", money("0"), false, false},
        {"one, true", money("1"), true, false},
        {"amount, date", money("0"), day, false},

        {"date, timestamp at midnight", day, QDateTime(day, QTime(0, 0)), true},
        {"date, timestamp a second later", day, QDateTime(day, QTime(0, 0, 1)), false},
        {"date, timestamp a millisecond later", day, QDateTime(day, QTime(0, 0, 0, 1)), false},
        {"date, midnight of the next day", day, QDateTime(day.addDays(1), QTime(0, 0)), false},
        {"timestamp, same timestamp", QDateTime(day, QTime(8, 30)), QDateTime(day, QTime(8, 30)), true},

        {"integer, double", qint64(1), 1.0, true},
        {"numeric text, integer", QStringLiteral("7"), 7, true},

        {"lists, same values", QVariantList{1, money("1.5")}, QVariantList{qint64(1), 1.5}, true},
        {"lists, empty", QVariantList{}, QVariantList{}, true},
        {"lists, different lengths", QVariantList{1}, QVariantList{1, 2}, false},
        {"lists, null against empty text", QVariantList{QVariant()}, QVariantList{QString("")}, false},
    };
    // Each pair is compared both ways round, because the result must not depend on which side
    // holds the amount, the date or the null.
    for (const Case& c : cases) {
        EXPECT_EQ(sameValue(c.a, c.b), c.same) << c.what;
        EXPECT_EQ(sameValue(c.b, c.a), c.same) << c.what << " (swapped)";
    }
}

// The record set decides changed rows, located rows and changed fields by the same rule.
TEST(SameValue, RecordSetUsesTheRuleToLocatePostAndCompareSnapshots)
{
    const QDate day(2024, 3, 5);
    // No database is involved: the fields are declared by hand and openEmpty gives a set without
    // rows, which appendRows then fills.
    RecordSet r;
    r.addField({QStringLiteral("IMPORTE"), db::FieldType::Currency, 0, 2});
    r.addField({QStringLiteral("FECHA"), db::FieldType::Date});
    r.addField({QStringLiteral("NOMBRE"), db::FieldType::String, 20});
    r.setCachedUpdates(true);
    r.openEmpty();
    // The values come in mixed types on purpose, the text "0" for one amount and the double 1.5
    // for the other. Row 0 holds the zero amount and row 1 is the one the later searches must
    // find.
    r.appendRows({{QStringLiteral("0"), day.addDays(-1), QStringLiteral("cero")},
                  {1.5, day, QString("")}},
                 RecordSet::RowStatus::Unchanged);

    // Row 0 is the trap here: if "abc" were converted to a number it would become 0 and match that
    // row.
    EXPECT_FALSE(r.locate({{QStringLiteral("IMPORTE"), QStringLiteral("abc")}})) << "a word is no zero amount";
    // Rounded to four decimals, 1.50004 is 1.5000 and would match row 1, so the search must
    // compare before any such rounding.
    EXPECT_FALSE(r.locate({{QStringLiteral("IMPORTE"), 1.50004}}));
    ASSERT_TRUE(r.locate({{QStringLiteral("IMPORTE"), QStringLiteral("1.50")}}));
    EXPECT_EQ(r.currentRow(), 1);
    // Goes back to row 0 first, so that ending on row 1 shows the date search itself moved the
    // cursor.
    r.first();
    ASSERT_TRUE(r.locate({{QStringLiteral("FECHA"), QDateTime(day, QTime(0, 0))}}));
    EXPECT_EQ(r.currentRow(), 1);

    // A snapshot taken with other types of the same values: only the text differs (null is
    // not empty).
    const QVariantMap snap{{QStringLiteral("IMPORTE"), 1.5},
                           {QStringLiteral("FECHA"), QDateTime(day, QTime(0, 0))},
                           {QStringLiteral("NOMBRE"), QVariant()}};
    // IMPORTE and FECHA hold the same values as row 1 in other types, so they are not listed.
    // NOMBRE is empty text in the row and null in the snapshot, which counts as a change.
    EXPECT_EQ(r.changedFields(snap), QStringList{QStringLiteral("NOMBRE")});

    // Setting the same amount is no change; clearing an empty text to null is one.
    r.setValue("IMPORTE", QStringLiteral("1.5"));
    // The edit is posted before the status is read. The text "1.5" equals the stored 1.5, so the
    // row must not be marked for saving.
    r.post();
    EXPECT_EQ(r.rowStatus(1), RecordSet::RowStatus::Unchanged);
    r.setValue("NOMBRE", QVariant());
    r.post();
    EXPECT_EQ(r.rowStatus(1), RecordSet::RowStatus::Modified);
}
