/*
 * Checks how values are turned into text for SQL statements: dates, amounts, quoted strings and
 * lists of integers.
 */
#include <gtest/gtest.h>

#include "base/UtilidadesSQL.h"

TEST(FechaSQL, MonthDayYearWithoutZeros)
{
    // The month comes first and has no leading zero, whatever the locale of the machine.
    EXPECT_EQ(FechaSQL(QDate(2024, 3, 5)), QStringLiteral("3/5/2024"));
    EXPECT_EQ(FechaSQL(QDate(2024, 1, 31)), QStringLiteral("1/31/2024"));
    EXPECT_EQ(FechaSQL(QDate(2024, 12, 10)), QStringLiteral("12/10/2024"));
}

TEST(ImporteSQL, ShortestDotForm)
{
    struct Case { const char* valor; const char* esperado; };
    // The point is the decimal mark and trailing zeros are dropped, so 10.10 becomes 10.1. The
    // long row is the lowest Currency value.
    const Case cases[] = {
        {"-0.5", "-0.5"}, {"1000", "1000"}, {"1234.5", "1234.5"}, {"0", "0"}, {"0.0001", "0.0001"},
        {"-922337203685477.5808", "-922337203685477.5808"}, {"10.10", "10.1"},
    };
    for (const auto& c : cases) EXPECT_EQ(ImporteSQL(*Currency::parse(c.valor)), QString::fromLatin1(c.esperado)) << c.valor;
}

TEST(DuplicaComillas, EveryQuoteDoubled)
{
    EXPECT_EQ(DuplicaComillas(QStringLiteral("O'Brien")), QStringLiteral("O''Brien"));
    // Quotes in a row are doubled one by one, so two become four; the rest is untouched.
    EXPECT_EQ(DuplicaComillas(QStringLiteral("'';--")), QStringLiteral("'''';--"));
    EXPECT_EQ(DuplicaComillas(QString()), QString());
}

TEST(EnterosATexto, JoinedByCommaAndBlank)
{
    EXPECT_EQ(EnterosATexto({7, 30, 31}), QStringLiteral("7, 30, 31"));
    EXPECT_EQ(EnterosATexto({-1}), QStringLiteral("-1"));
    EXPECT_EQ(EnterosATexto({}), QString());
}
