/*
 * Checks parsing, printing, rounding and multiplication of the four-decimal currency type.
 */
#include <gtest/gtest.h>

#include "db/Currency.h"

TEST(Currency, ParsesAndPrintsTheDotForm)
{
    struct Case { const char* in; const char* out; };
    const Case cases[] = {
        {"922337203685477.5807", "922337203685477.5807"},
        {"-0.0001", "-0.0001"},
        {"12.5", "12.5000"},
        {"-922337203685477.5808", "-922337203685477.5808"},
        {"1.00005", "1.0001"},
    };
    // Covers both ends of a 64-bit count of ten-thousandths, and a fifth decimal: 1.00005 becomes
    // 1.0001.
    for (const auto& c : cases) {
        auto v = Currency::parse(c.in);
        ASSERT_TRUE(v.has_value()) << c.in;
        EXPECT_EQ(v->toString(), c.out) << c.in;
    }
    // Refused: a decimal comma, empty text, letters, and a value just above the maximum.
    EXPECT_FALSE(Currency::parse("1,5"));
    EXPECT_FALSE(Currency::parse(""));
    EXPECT_FALSE(Currency::parse("abc"));
    EXPECT_FALSE(Currency::parse("922337203685478"));
}

TEST(Currency, RoundsHalfAwayFromZero)
{
    EXPECT_EQ(Currency::parse("1.005")->rounded(2).toString(2), "1.01");
    // The negative half moves away from zero as well, to -1.01 and not -1.00.
    EXPECT_EQ(Currency::parse("-1.005")->rounded(2).toString(2), "-1.01");
    EXPECT_EQ(Currency::parse("2.5")->rounded(0).toString(0), "3");
    EXPECT_EQ((*Currency::parse("0.3333") * *Currency::parse("3")).toString(), "0.9999");
}
