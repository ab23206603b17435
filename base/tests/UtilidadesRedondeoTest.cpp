/*
 * Checks the rounding of amounts and decimal texts, the two comparison helpers, and the exchange
 * rate with its foreign total. Most roundings take a half away from zero; the exchange rate is the
 * exception and goes to the even digit. The edge cases sit at the limits of Currency, which holds
 * four decimals in 64 bits.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "base/Excepciones.h"
#include "base/UtilidadesRedondeo.h"

namespace {
Currency C(const char* s) { return *Currency::parse(s); }
} // namespace

TEST(RedondeaEntero, HalfAwayFromZero)
{
    struct Case { const char* valor; int64_t esperado; };
    // The last two rows need integer arithmetic. At this size a double moves in steps of 0.125, so
    // .4999 would turn into .5 and round up to the next unit.
    const Case cases[] = {
        {"2.5", 3}, {"-2.5", -3}, {"2.4999", 2}, {"-2.4999", -2}, {"0", 0}, {"0.5", 1}, {"-0.5", -1},
        {"922337203685477.4999", 922337203685477}, {"-922337203685477.4999", -922337203685477},
    };
    for (const auto& c : cases) EXPECT_EQ(RedondeaEntero(C(c.valor)), c.esperado) << c.valor;
}

TEST(RedondeaImporte, HalfAwayFromZeroAtAnyDecimals)
{
    struct Case { int decimales; const char* valor; const char* esperado; };
    // Rounding takes place at 1 to 3 decimals. With 4 or more there is nothing to cut, and with 0
    // or -1 the amount also comes back unchanged: 1.5 stays 1.5 and does not become 2. The largest
    // amounts round towards zero here, so they stay within range.
    const Case cases[] = {
        {2, "1.005", "1.0100"},
        {2, "-1.005", "-1.0100"},
        {0, "1.5", "1.5000"},
        {-1, "1.5", "1.5000"},
        {3, "2.1235", "2.1240"},
        {1, "0.05", "0.1000"},
        {1, "-0.05", "-0.1000"},
        {2, "1.0049", "1.0000"},
        {4, "1.2345", "1.2345"},
        {8, "1.2345", "1.2345"},
        {2, "922337203685477.5807", "922337203685477.5800"},
        {2, "-922337203685477.5808", "-922337203685477.5800"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RedondeaImporte(c.decimales, C(c.valor)).toString(), c.esperado) << c.decimales << " " << c.valor;
}

TEST(RedondeaBcd, LongDecimalTexts)
{
    EXPECT_EQ(RedondeaBcd(u"12.5"), 13);
    EXPECT_EQ(RedondeaBcd(u"-12.5"), -13);
    EXPECT_EQ(RedondeaBcd(u"7.123456789"), 7);
    // The text must use a point; a comma throws and is not read as the end of the number.
    EXPECT_THROW(RedondeaBcd(u"12,5"), EVelmora);
}

TEST(MinimoNoCero, ZeroMeansNoLimit)
{
    struct Case { double a, b, esperado; };
    // The order of the arguments matters for negative values. A first value of 0 hands over the
    // second as it is, so 0 and -1 give -1. A second value that is not above zero is ignored, so 5
    // and -1 give 5. A negative first value does take part, as -2 and 3 show.
    const Case cases[] = {
        {5, 3, 3}, {3, 5, 3}, {0, 5, 5}, {0, 0, 0}, {5, 0, 5}, {5, -1, 5}, {0, -1, -1}, {-2, 3, -2},
    };
    for (const auto& c : cases) EXPECT_EQ(MinimoNoCero(c.a, c.b), c.esperado) << c.a << " " << c.b;
    EXPECT_EQ(MinimoNoCero(C("5"), C("3")), C("3"));
    EXPECT_EQ(MinimoNoCero(C("0"), C("5")), C("5"));
    EXPECT_EQ(MinimoNoCero(C("5"), C("-1")), C("5"));
}

TEST(Maximo, FirstWhenEqual)
{
    EXPECT_EQ(Maximo(1.0, 2.0), 2.0);
    EXPECT_EQ(Maximo(2.0, 1.0), 2.0);
    EXPECT_EQ(Maximo(-1.0, -2.0), -1.0);
    // Equal values: the first is returned (0.0 and -0.0 compare equal).
    EXPECT_TRUE(std::signbit(Maximo(-0.0, 0.0)));
    EXPECT_EQ(Maximo(C("1.5"), C("1.4999")), C("1.5"));
}

// Rates half to even at four decimals; foreign totals rounded once at two (the quotient rounded
// at four and then at two would give other cents).
TEST(Divisas, RateAndForeignTotal)
{
    struct Case { const char* total; const char* entre; const char* cambio; const char* totalDivisa; };
    const Case cases[] = {
        {"1000", "800", "1.25", "1.25"},
        {"1", "32", "0.0312", "0.03"},              // 0.03125: the rate to even
        {"3", "32", "0.0938", "0.09"},              // 0.09375
        {"1000", "1.3", "769.2308", "769.23"},
        {"-1000", "1.3", "-769.2308", "-769.23"},
        {"0.0049", "0.9802", "0.005", "0"},         // 0.004999: once at two decimals, not 0.0050 -> 0.01
        {"0.015", "1", "0.015", "0.02"},            // half a cent: away from zero
        {"1000", "0", "0", "0"},                    // no foreign total / no rate
    };
    // Each pair goes through both functions, since the foreign total must come from the division
    // itself and not from the rounded rate. A divisor of 0 gives 0 in both and raises no error.
    for (const auto& c : cases) {
        EXPECT_EQ(CambioDivisa(C(c.total), C(c.entre)), C(c.cambio)) << c.total << " / " << c.entre;
        EXPECT_EQ(TotalDivisa(C(c.total), C(c.entre)), C(c.totalDivisa)) << c.total << " / " << c.entre;
    }
}
