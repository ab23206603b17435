/*
 * Checks the money type through its text forms, rounding, arithmetic and overflow reports. Most
 * tests run tables of literal amounts and compare printed text, so a failure shows the decimal
 * value and not the raw integer. The tables concentrate on ties, signs and the ends of the 64-bit
 * range, where amounts carry four decimals.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "base/Currency.h"

namespace {

// Reads a literal amount for the other tests. A mistyped literal throws and fails the test instead
// of dereferencing an empty optional.
Currency C(const char* dotForm)
{
    auto v = Currency::parse(dotForm);
    if (!v) throw std::invalid_argument(dotForm);
    return *v;
}

} // namespace

TEST(Currency, ParsesAndPrintsTheDotForm)
{
    struct Case { const char* in; const char* out; };
    // Extra decimals round half away from zero: 1.00005 is a tie and gives 1.0001, while
    // 1.000049999 falls just below it and gives 1.0000. The first and fourth rows are the two ends
    // of the range.
    const Case cases[] = {
        {"922337203685477.5807", "922337203685477.5807"},
        {"-0.0001", "-0.0001"},
        {"12.5", "12.5000"},
        {"-922337203685477.5808", "-922337203685477.5808"},
        {"1.00005", "1.0001"},
        {"-1.00005", "-1.0001"},
        {"1.000049999", "1.0000"},
        {" +7 ", "7.0000"},
        {".5", "0.5000"},
        {"3.", "3.0000"},
    };
    for (const auto& c : cases) {
        auto v = Currency::parse(c.in);
        // ASSERT leaves the test here, since the next line reads through the optional.
        ASSERT_TRUE(v.has_value()) << c.in;
        EXPECT_EQ(v->toString(), c.out) << c.in;
    }
    // 922337203685478 is just above the largest amount, 922337203685477.5807. The comma, the inner
    // blank and the exponent are refused too, though blanks at the ends were accepted above.
    for (const char* bad : {"1,5", "", "abc", "922337203685478", "-", ".", "1.2.3", "1 000", "--1", "1e3"})
        EXPECT_FALSE(Currency::parse(bad)) << bad;
}

TEST(Currency, PrintsAnyNumberOfDecimals)
{
    struct Case { const char* in; int decimals; const char* out; };
    // A negative count acts as 0, and counts above four pad with zeros. -0.004 rounds to zero and
    // must lose its sign, while -0.005 is a tie and becomes -0.01.
    const Case cases[] = {
        {"1234.5", 2, "1234.50"},
        {"1234.5", 0, "1235"},
        {"1234.5", -3, "1235"},
        {"1.2345", 8, "1.23450000"},
        {"-0.004", 2, "0.00"},
        {"-0.005", 2, "-0.01"},
        {"-922337203685477.5808", 4, "-922337203685477.5808"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(C(c.in).toString(c.decimals), c.out) << c.in << " " << c.decimals;
}

TEST(Currency, PrintsAndParsesTheSpanishForm)
{
    struct Case { const char* in; int decimals; const char* out; };
    // Rounding comes before grouping: 999.999 carries to 1000.00 and so needs a thousands point.
    const Case cases[] = {
        {"1234.5", 2, "1.234,50"},
        {"-1234567.891", 2, "-1.234.567,89"},
        {"999.999", 2, "1.000,00"},
        {"0.5", 0, "1"},
        {"12", 4, "12,0000"},
        {"123456", 0, "123.456"},
        {"-0.001", 2, "0,00"},
        {"922337203685477.5807", 4, "922.337.203.685.477,5807"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(C(c.in).toDisplayString(c.decimals), c.out) << c.in;
    EXPECT_EQ(C("1234.5").toDisplayString(2, false), "1234,50");

    struct ParseCase { const char* in; const char* dotForm; };
    // Thousands points are optional on input, and a fifth decimal still rounds: 0,00005 gives
    // 0.0001.
    const ParseCase parsed[] = {
        {"1.234,50", "1234.5000"}, {"1234,5", "1234.5000"}, {"-0,5", "-0.5000"},
        {"1.234.567", "1234567.0000"}, {"12", "12.0000"}, {",25", "0.2500"}, {"0,00005", "0.0001"},
    };
    for (const auto& c : parsed) {
        auto v = Currency::parseDisplay(c.in);
        ASSERT_TRUE(v.has_value()) << c.in;
        EXPECT_EQ(v->toString(), c.dotForm) << c.in;
    }
    // A point must separate full groups of three digits, so "1.5" is refused rather than read as
    // one and a half or as 15.
    for (const char* bad : {"1.5", "1.2345", ".123", "1..234", "1.234,5,0", "1,2.3", "12a", "", "1.234.56"})
        EXPECT_FALSE(Currency::parseDisplay(bad)) << bad;
}

TEST(Currency, RoundsHalfAwayFromZeroOrToEven)
{
    using R = Currency::Rounding;
    struct Case { const char* in; int decimals; R mode; const char* out; };
    // The modes differ at exact ties alone: 1.005 goes to 1.01 or 1.00, but 1.0051 is past the tie
    // and gives 1.01 even with HalfEven. With four or more places the value stays as it is.
    const Case cases[] = {
        {"1.005", 2, R::HalfAwayFromZero, "1.0100"},
        {"-1.005", 2, R::HalfAwayFromZero, "-1.0100"},
        {"2.5", 0, R::HalfAwayFromZero, "3.0000"},
        {"-2.5", 0, R::HalfAwayFromZero, "-3.0000"},
        {"2.4999", 0, R::HalfAwayFromZero, "2.0000"},
        {"2.1235", 3, R::HalfAwayFromZero, "2.1240"},
        {"1.2345", 4, R::HalfAwayFromZero, "1.2345"},
        {"1.2345", 9, R::HalfAwayFromZero, "1.2345"},
        {"2.5", 0, R::HalfEven, "2.0000"},
        {"3.5", 0, R::HalfEven, "4.0000"},
        {"-2.5", 0, R::HalfEven, "-2.0000"},
        {"1.005", 2, R::HalfEven, "1.0000"},
        {"1.015", 2, R::HalfEven, "1.0200"},
        {"1.0051", 2, R::HalfEven, "1.0100"},
        {"922337203685477.4999", 0, R::HalfAwayFromZero, "922337203685477.0000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(C(c.in).rounded(c.decimals, c.mode).toString(), c.out) << c.in << " " << c.decimals;
    // Rounding up would give 922337203685478, which no longer fits, so it must throw instead of
    // wrapping round.
    EXPECT_THROW(C("922337203685477.5").rounded(0), std::overflow_error);
}

TEST(Currency, ProductsAndQuotientsKeepFourDecimalsTiesToEven)
{
    EXPECT_EQ((C("0.3333") * C("3")).toString(), "0.9999");
    // Ties at the fifth decimal: 0.00025 -> 0.0002, 0.00015 -> 0.0002
    EXPECT_EQ((C("0.0005") * C("0.5")).toString(), "0.0002");
    EXPECT_EQ((C("0.0003") * C("0.5")).toString(), "0.0002");
    // The sign does not affect the choice of the even neighbour: -0.00015 goes to -0.0002.
    EXPECT_EQ((C("-0.0003") * C("0.5")).toString(), "-0.0002");
    // An exchange rate: 100 / 1.1 = 90.909090.. -> 90.9091
    EXPECT_EQ((C("100") / C("1.1")).toString(), "90.9091");
    EXPECT_EQ((C("1") / C("3")).toString(), "0.3333");
    // Two quotient ties: 0.00005 falls to the even 0.0000, and 0.00015 in the next line rises to
    // the even 0.0002.
    EXPECT_EQ((C("0.0001") / C("2")).toString(), "0.0000");
    EXPECT_EQ((C("0.0003") / C("2")).toString(), "0.0002");
    // A product whose raw integers overflow 64 bits still comes out right.
    EXPECT_EQ((C("900000000000") * C("0.0001")).toString(), "90000000.0000");
    // The raw factors 9000000005000 and 10000000 multiply to about 9.0e19, above the 64-bit limit
    // of about 9.2e18, yet the scaled result fits.
    EXPECT_EQ((C("900000000.5") * C("1000")).toString(), "900000000500.0000");
    // Here the result itself, 9e16, is beyond the largest amount of about 9.2e14.
    EXPECT_THROW(C("900000000000") * C("100000"), std::overflow_error);
    EXPECT_THROW(C("1") / Currency(), std::domain_error);
    EXPECT_EQ((C("12.5") * int64_t{3}).toString(), "37.5000");
}

TEST(Currency, MulDivRoundsOnce)
{
    using R = Currency::Rounding;
    // base × rate / 100 with one rounding: 10.05 × 21 / 100 = 2.1105
    EXPECT_EQ(Currency::mulDiv(C("10.05"), C("21"), C("100")).toString(), "2.1105");
    // 0.01 × 0.5 / 100 = 0.00005: tie to even gives 0, away from zero 0.0001
    EXPECT_EQ(Currency::mulDiv(C("0.01"), C("0.5"), C("100")).toString(), "0.0000");
    EXPECT_EQ(Currency::mulDiv(C("0.01"), C("0.5"), C("100"), R::HalfAwayFromZero).toString(), "0.0001");
    // The intermediate product is far beyond 64 bits, but dividing by 100 brings it back into
    // range with its decimals exact.
    EXPECT_EQ(Currency::mulDiv(C("922337203685477"), C("21"), C("100")).toString(), "193690812773950.1700");
    EXPECT_THROW(Currency::mulDiv(C("1"), C("1"), Currency()), std::domain_error);
}

TEST(Currency, AdditionOverflowIsReported)
{
    const Currency max = Currency::fromRaw(INT64_MAX);
    EXPECT_THROW(max + Currency::fromRaw(1), std::overflow_error);
    // The lowest raw value has no positive counterpart in 64 bits, so negating it must throw.
    EXPECT_THROW(-Currency::fromRaw(INT64_MIN), std::overflow_error);
    // Scaling by 10000 would give about ten times INT64_MAX.
    EXPECT_THROW(Currency::fromInt(INT64_MAX / 1000), std::overflow_error);
    EXPECT_EQ((Currency::fromInt(2) - Currency::fromRaw(5000)).toString(1), "1.5");
}
