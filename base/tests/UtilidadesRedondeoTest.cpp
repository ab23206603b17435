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
    const Case cases[] = {
        {"2.5", 3}, {"-2.5", -3}, {"2.4999", 2}, {"-2.4999", -2}, {"0", 0}, {"0.5", 1}, {"-0.5", -1},
        {"922337203685477.4999", 922337203685477}, {"-922337203685477.4999", -922337203685477},
    };
    for (const auto& c : cases) EXPECT_EQ(RedondeaEntero(C(c.valor)), c.esperado) << c.valor;
}

TEST(RedondeaImporte, HalfAwayFromZeroAtAnyDecimals)
{
    struct Case { int decimales; const char* valor; const char* esperado; };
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
    EXPECT_THROW(RedondeaBcd(u"12,5"), EVelmora);
}

TEST(MinimoNoCero, ZeroMeansNoLimit)
{
    struct Case { double a, b, esperado; };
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
