/*
 * Checks the parts of the grid that work on plain values, with no database or window. A layout and
 * a filter each turn into bytes and back, and bytes that are not their own give no result. A
 * filter judges a row through a callback that returns the value of a field by name, so the tests
 * can feed it values without a record set. Renumbering takes the current numbers and two row
 * indexes and returns pairs of old index and new number, which the caller applies.
 */
#include <gtest/gtest.h>

#include <QDate>

#include "db/Value.h"
#include "widgets/GridLayout.h"
#include "widgets/GridReorder.h"

using namespace widgets;

TEST(GridLayout, LayoutAndFilterSurviveTheirStoredForm)
{
    GridLayout l;
    l.columns = {{QStringLiteral("IMPORTE"), 0, 120, true}, {QStringLiteral("CODIGO"), 1, 40, false}, {QStringLiteral("FECHA"), 2, 0, true}};
    l.sortField = QStringLiteral("FECHA");
    l.sortDescending = true;
    l.incSearchItem = QStringLiteral("IMPORTE");
    EXPECT_EQ(GridLayout::fromBytes(l.toBytes()), l);

    // The values are ones a careless stored form would damage: an amount with four decimals, a
    // null beside it, a leap day, and text with quotes and accents. 9007199254740993 is 2^53 + 1,
    // which a double cannot hold, so it would come back as ...992 if it passed through one.
    GridFilter f;
    f.active = true;
    f.conditions = {{QStringLiteral("IMPORTE"), {QVariant::fromValue(*Currency::parse("12.3456")), QVariant()}, true, {QStringLiteral("12,3456"), {}}},
                    {QStringLiteral("FECHA"), {QDate(2024, 2, 29)}, false, {QStringLiteral("29/02/2024")}},
                    {QStringLiteral("NOMBRE"), {QStringLiteral("Ñandú & \"Cía\""), qint64(9007199254740993LL)}, true, {}}};
    const auto back = GridFilter::fromBytes(f.toBytes());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->conditions.size(), 3);
    EXPECT_EQ(back->conditions[0].values[0].value<Currency>(), *Currency::parse("12.3456"));
    EXPECT_TRUE(back->conditions[0].values[1].isNull());
    EXPECT_EQ(back->conditions[1].values[0].toDate(), QDate(2024, 2, 29));
    EXPECT_FALSE(back->conditions[1].include);
    EXPECT_EQ(back->conditions[2].values[0].toString(), QStringLiteral("Ñandú & \"Cía\""));
    EXPECT_EQ(back->conditions[2].values[1].toLongLong(), 9007199254740993LL);

    // Nothing stored, or something else stored, restores nothing.
    for (const QByteArray& bytes : {QByteArray(), QByteArray("no es json"), f.toBytes()}) EXPECT_FALSE(GridLayout::fromBytes(bytes));
    // Together with the filter's bytes refused by the layout above, this shows that the two stored
    // forms are told apart both ways.
    EXPECT_FALSE(GridFilter::fromBytes(l.toBytes()));
}

// A row has to pass both conditions: its CLIENTE must be one of the listed values and its IMPORTE
// must not be the excluded one. Values are compared across types, so the int 3 matches the stored
// qint64 3, and the double 0.0 is excluded just like a Currency of zero. An empty CLIENTE matches
// no listed value and fails.
TEST(GridLayout, FilterIncludesAnyValueExcludesEveryValue)
{
    GridFilter f;
    f.active = true;
    f.conditions = {{QStringLiteral("CLIENTE"), {qint64(3), qint64(5)}, true, {}},
                    {QStringLiteral("IMPORTE"), {QVariant::fromValue(Currency::fromInt(0))}, false, {}}};
    struct Case {
        QVariant cliente, importe;
        bool passes;
    } cases[] = {
        {3, QVariant::fromValue(*Currency::parse("10.5")), true},
        {qint64(5), 7, true},              // integer against a Currency condition
        {4, QVariant::fromValue(*Currency::parse("10.5")), false},
        {5, QVariant::fromValue(Currency::fromInt(0)), false},
        {5, 0.0, false},
        {QVariant(), 1, false},
        {5, QVariant(), true},             // null is not the excluded zero
    };
    for (const Case& c : cases) {
        const bool passes = f.accepts([&](const QString& field) { return field == QLatin1String("CLIENTE") ? c.cliente : c.importe; });
        EXPECT_EQ(passes, c.passes) << c.cliente.toString().toStdString() << " " << c.importe.toString().toStdString();
    }
    // The conditions stay in place; switched off, the filter accepts even a row whose values are
    // all null.
    f.active = false;
    EXPECT_TRUE(f.accepts([](const QString&) { return QVariant(); }));
}

// A condition over several fields passes when any of them holds a value; its further fields
// survive the stored form.
TEST(GridLayout, ConditionOverFurtherFields)
{
    GridFilter f;
    f.active = true;
    f.conditions = {{QStringLiteral("USUARIONOMBRE"), {QStringLiteral("Ana")}, true, {}, {QStringLiteral("USUARIOCOMPARTIDONOMBRE")}}};
    struct Case {
        QVariant usuario, compartido;
        bool passes;
    } cases[] = {{QStringLiteral("Ana"), QVariant(), true}, {QStringLiteral("Luis"), QStringLiteral("Ana"), true},
                 {QStringLiteral("Luis"), QStringLiteral("Eva"), false}, {QVariant(), QVariant(), false}};
    for (const Case& c : cases)
        EXPECT_EQ(f.accepts([&](const QString& field) { return field == QLatin1String("USUARIONOMBRE") ? c.usuario : c.compartido; }),
                  c.passes);
    // The whole filter is compared, so losing the further fields in the stored form would show.
    const auto back = GridFilter::fromBytes(f.toBytes());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, f);
}

// Target and dragged are indexes from 0 while the numbers start at 1. In the first case index 4,
// which holds 5, takes the 2 of index 1, and indexes 1 to 3 move up to 3, 4 and 5.
TEST(GridReorder, DraggedRowTakesTheTargetsNumberAndTheRowsBetweenShift)
{
    struct Case {
        int rows, target, dragged;
        std::vector<std::pair<int, double>> changed; // old index -> new value; others keep theirs
    } cases[] = {
        // Fifth of ten onto the second: 2..4 become 3..5, 6..10 keep their numbers.
        {10, 1, 4, {{4, 2}, {1, 3}, {2, 4}, {3, 5}}},
        // Second of ten onto the fifth: 3..5 become 2..4.
        {10, 4, 1, {{1, 5}, {2, 2}, {3, 3}, {4, 4}}},
        // Last onto first.
        {3, 0, 2, {{2, 1}, {0, 2}, {1, 3}}},
        // Neighbours.
        {4, 2, 3, {{3, 3}, {2, 4}}},
    };
    for (const Case& c : cases) {
        std::vector<double> orders;
        for (int i = 1; i <= c.rows; ++i) orders.push_back(i);
        std::vector<double> expected = orders;
        for (const auto& [index, value] : c.changed) expected[size_t(index)] = value;
        std::vector<double> got = orders;
        // The pairs are applied to a copy of the old numbers, so a row may be returned with an
        // unchanged number or not at all and the outcome is the same.
        for (const auto& [index, value] : NumeracionReordenada(orders, c.target, c.dragged)) got[size_t(index)] = value;
        EXPECT_EQ(got, expected) << c.rows << " rows, " << c.dragged << " onto " << c.target;
    }
    // Any distance: more than a hundred rows walked, every number kept unique and in order.
    std::vector<double> orders;
    for (int i = 1; i <= 300; ++i) orders.push_back(i);
    // The pairs come back in the new order, so their numbers run from 1 to 300 and the dragged
    // row, index 279, stands third, where the target was.
    const auto moved = NumeracionReordenada(orders, 2, 279);
    ASSERT_EQ(moved.size(), 300u);
    for (size_t i = 0; i < moved.size(); ++i) EXPECT_EQ(moved[i].second, double(i + 1));
    EXPECT_EQ(moved[2].first, 279);
    // A row dropped on itself changes nothing, and index 300 is one past the last of 300 rows;
    // both give an empty result.
    EXPECT_TRUE(NumeracionReordenada(orders, 3, 3).empty());
    EXPECT_TRUE(NumeracionReordenada(orders, 3, 300).empty());
}
