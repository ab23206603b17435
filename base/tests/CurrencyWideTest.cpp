// The 128-bit step of money products and quotients, on the portable path and, where the
// compiler has one, on its 128-bit integer: both must give the same results and overflows.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "base/CurrencyDetail.h"
#include "base/UInt128.h"

using currency_detail::mulDivPortable;
using R = Currency::Rounding;

namespace {

constexpr uint64_t kAllOnes = ~uint64_t(0);

std::string show(const std::optional<int64_t>& v)
{
    return v ? std::to_string(*v) : std::string("overflow");
}

} // namespace

TEST(UInt128, ProductsAndQuotientsOfKnownValues)
{
    struct Case { uint64_t a, b; UInt128 product; };
    const Case cases[] = {
        {0, kAllOnes, {0, 0}},
        {1, kAllOnes, {0, kAllOnes}},
        {kAllOnes, kAllOnes, {kAllOnes - 1, 1}},                         // (2^64 - 1)^2
        {uint64_t(1) << 32, uint64_t(1) << 32, {1, 0}},                  // 2^64
        {uint64_t(1) << 63, 2, {1, 0}},
        {uint64_t(1) << 63, uint64_t(1) << 63, {uint64_t(1) << 62, 0}},  // 2^126
        {0xffffffffu, 0xffffffffu, {0, 0xfffffffe00000001u}},
        {0x123456789abcdef0u, 0x0fedcba987654321u, {0x0121fa00ad77d742u, 0x2236d88fe5618cf0u}},
    };
    for (const Case& c : cases) {
        const UInt128 p = UInt128::product(c.a, c.b);
        EXPECT_EQ(p.hi, c.product.hi) << c.a << " x " << c.b;
        EXPECT_EQ(p.lo, c.product.lo) << c.a << " x " << c.b;
        // Dividing the product by one factor gives the other back with nothing left.
        if (c.a != 0) {
            UInt128 q = p;
            EXPECT_EQ(q.divideBy(c.a), 0u);
            EXPECT_EQ(q, (UInt128{0, c.b}));
        }
    }
    // (2^64 - 1)^2 + 5 over 2^64 - 1: the remainder runs through the 65th bit.
    UInt128 n{kAllOnes - 1, 6};
    EXPECT_EQ(n.divideBy(kAllOnes), 5u);
    EXPECT_EQ(n, (UInt128{0, kAllOnes}));
    UInt128 carry{0, kAllOnes};
    carry.increment();
    EXPECT_EQ(carry, (UInt128{1, 0}));
}

TEST(CurrencyWide, PortableStepOnATableOfEdges)
{
    struct Case { int64_t a, b, d; R mode; std::optional<int64_t> result; };
    const std::optional<int64_t> overflow;
    const Case cases[] = {
        // Ties, both rules, every sign, the divisor's sign included.
        {5, 1, 2, R::HalfEven, 2}, {5, 1, 2, R::HalfAwayFromZero, 3},
        {7, 1, 2, R::HalfEven, 4}, {7, 1, 2, R::HalfAwayFromZero, 4},
        {-5, 1, 2, R::HalfEven, -2}, {-5, 1, 2, R::HalfAwayFromZero, -3},
        {5, 1, -2, R::HalfEven, -2}, {5, 1, -2, R::HalfAwayFromZero, -3},
        {-5, -1, -2, R::HalfAwayFromZero, -3}, {-7, 1, -2, R::HalfEven, 4},
        {1, 1, 3, R::HalfEven, 0}, {2, 1, 3, R::HalfEven, 1}, {-2, 1, 3, R::HalfAwayFromZero, -1},
        {0, INT64_MIN, -1, R::HalfEven, 0},
        // Amounts: 0.01 x 0.5 / 100 (a tie at the fifth decimal), 100 / 1.1.
        {100, 5000, 1000000, R::HalfEven, 0}, {100, 5000, 1000000, R::HalfAwayFromZero, 1},
        {1000000, 10000, 11000, R::HalfEven, 909091},
        // The ends of the range and intermediates of up to 126 bits.
        {INT64_MAX, INT64_MAX, INT64_MAX, R::HalfEven, INT64_MAX},
        {INT64_MIN, INT64_MIN, INT64_MIN, R::HalfEven, INT64_MIN},
        {INT64_MIN, INT64_MAX, INT64_MAX, R::HalfEven, INT64_MIN},
        {INT64_MIN, 1, 1, R::HalfEven, INT64_MIN},
        {INT64_MAX, -1, 1, R::HalfEven, -INT64_MAX},
        {INT64_MIN, 1, 2, R::HalfEven, INT64_MIN / 2},
        {INT64_MAX, 1, 2, R::HalfEven, INT64_MAX / 2 + 1},        // tie, the even neighbour
        {INT64_MAX, 1, 2, R::HalfAwayFromZero, INT64_MAX / 2 + 1},
        {INT64_MAX, 3, 3, R::HalfEven, INT64_MAX},
        {INT64_MAX, 2, 4, R::HalfAwayFromZero, INT64_MAX / 2 + 1},
        {INT64_MIN, INT64_MIN, INT64_MAX, R::HalfEven, overflow},
        // Overflows.
        {INT64_MIN, -1, 1, R::HalfEven, overflow},
        {INT64_MIN, 1, -1, R::HalfEven, overflow},
        {INT64_MAX, 2, 1, R::HalfEven, overflow},
        {INT64_MAX, INT64_MAX, 1, R::HalfEven, overflow},
        {INT64_MAX, 1, -1, R::HalfEven, -INT64_MAX},
        {int64_t(9000000000000000), 1000000000, 10000, R::HalfEven, overflow},
    };
    for (const Case& c : cases)
        EXPECT_EQ(show(mulDivPortable(c.a, c.b, c.d, c.mode)), show(c.result))
            << c.a << " x " << c.b << " / " << c.d << (c.mode == R::HalfEven ? " even" : " away");
}

#ifdef __SIZEOF_INT128__
TEST(CurrencyWide, PortableAndNativePathsAgree)
{
    std::vector<int64_t> edges = {INT64_MIN, INT64_MIN + 1, -(int64_t(1) << 32), -10001, -10000, -5, -2, -1,
                                  0, 1, 2, 3, 5, 9999, 10000, 15000, int64_t(1) << 32,
                                  (int64_t(1) << 32) - 1, INT64_MAX / 10000, INT64_MAX - 1, INT64_MAX};
    // A fixed pseudo-random spread over the whole range and over small amounts.
    uint64_t x = 0x9e3779b97f4a7c15u;
    for (int i = 0; i < 60; ++i) {
        x = x * 6364136223846793005u + 1442695040888963407u;
        edges.push_back(static_cast<int64_t>(i % 2 ? x : x >> (i % 48)));
    }
    for (int64_t a : edges)
        for (int64_t b : edges)
            for (int64_t d : edges) {
                if (d == 0) continue;
                for (R mode : {R::HalfEven, R::HalfAwayFromZero}) {
                    const auto portable = mulDivPortable(a, b, d, mode);
                    const auto native = currency_detail::mulDivInt128(a, b, d, mode);
                    ASSERT_EQ(show(portable), show(native)) << a << " x " << b << " / " << d;
                }
            }
}
#endif
