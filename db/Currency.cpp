/*
 * Does the rounding, parsing and printing of amounts held as whole ten-thousandths. Products,
 * quotients and rounding go through divRound in 128 bits and then through checked, which throws
 * when the result no longer fits 64 bits. Parsing reports bad or oversized text as an empty
 * optional instead.
 */
#include "db/Currency.h"

#include <cmath>
#include <stdexcept>

namespace {

// Divides rounding half away from zero.
__int128 divRound(__int128 num, __int128 den)
{
    // With a positive divisor, the sign of num alone gives the direction of rounding.
    if (den < 0) { num = -num; den = -den; }
    __int128 q = num / den;
    __int128 r = num % den;
    if (r < 0) r = -r;
    // The sign comes from num because q may be 0: -5000 / 10000 gives q 0, remainder 5000, result
    // -1.
    if (r * 2 >= den) q += (num < 0 ? -1 : 1);
    return q;
}

int64_t checked(__int128 v)
{
    if (v > INT64_MAX || v < INT64_MIN)
        throw std::overflow_error("Desbordamiento en operación con importes.");
    return static_cast<int64_t>(v);
}

constexpr int64_t kPow10[] = {1, 10, 100, 1000, 10000};

} // namespace

Currency Currency::fromDouble(double v)
{
    double scaled = std::round(v * kScale);
    // Written as a negated range test so that NaN fails too. The upper bound is exclusive because
    // 2^63 does not fit in int64_t.
    if (!(scaled >= -9.2233720368547758e18 && scaled < 9.2233720368547758e18))
        throw std::overflow_error("Desbordamiento en operación con importes.");
    return fromRaw(static_cast<int64_t>(scaled));
}

std::optional<Currency> Currency::parse(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    if (s.empty()) return std::nullopt;
    bool neg = false;
    if (s.front() == '-' || s.front() == '+') { neg = s.front() == '-'; s.remove_prefix(1); }
    __int128 units = 0;
    __int128 frac = 0;
    int fracDigits = 0;
    bool seenDigit = false, seenPoint = false;
    int roundDigit = -1; // fifth decimal decides rounding
    for (char c : s) {
        if (c == '.') {
            if (seenPoint) return std::nullopt;
            seenPoint = true;
        } else if (c >= '0' && c <= '9') {
            seenDigit = true;
            if (!seenPoint) {
                units = units * 10 + (c - '0');
                // Stops early so that a long run of digits cannot overflow the 128 bits; the exact
                // limit is tested at the end.
                if (units > INT64_MAX / kScale + 1) return std::nullopt;
            } else if (fracDigits < 4) {
                frac = frac * 10 + (c - '0');
                ++fracDigits;
            } else if (roundDigit < 0) {
                // Later decimals are still checked to be digits but do not count.
                roundDigit = c - '0';
            }
        } else {
            return std::nullopt;
        }
    }
    if (!seenDigit) return std::nullopt;
    // Pads to four places: "1.5" has frac 5, which becomes 5000, and raw is 15000.
    while (fracDigits < 4) { frac *= 10; ++fracDigits; }
    __int128 raw = units * kScale + frac;
    // Rounds the magnitude before the sign is applied, so "-1.00005" gives -10001.
    if (roundDigit >= 5) raw += 1;
    if (neg) raw = -raw;
    if (raw > INT64_MAX || raw < INT64_MIN) return std::nullopt;
    return fromRaw(static_cast<int64_t>(raw));
}

Currency Currency::rounded(int decimals) const
{
    if (decimals >= 4) return *this;
    if (decimals < 0) decimals = 0;
    // For 2 decimals the step is 100: raw 12350 becomes 124 steps, 12400.
    const int64_t step = kPow10[4 - decimals];
    return fromRaw(checked(divRound(raw_, step) * step));
}

std::string Currency::toString(int decimals) const
{
    if (decimals < 0) decimals = 0;
    if (decimals > 4) decimals = 4;
    const int64_t r = rounded(decimals).raw_;
    // Taken after rounding, so -0.0040 with 2 decimals prints "0.00" without a minus.
    const bool neg = r < 0;
    // Magnitude as unsigned so INT64_MIN prints.
    const uint64_t mag = neg ? uint64_t(0) - static_cast<uint64_t>(r) : static_cast<uint64_t>(r);
    std::string out = neg ? "-" : "";
    out += std::to_string(mag / kScale);
    if (decimals > 0) {
        std::string frac = std::to_string(mag % kScale);
        // Restores leading zeros: a remainder of 100 becomes "0100", and 2 decimals print "01".
        frac.insert(0, 4 - frac.size(), '0');
        out += '.';
        out += frac.substr(0, decimals);
    }
    return out;
}

Currency Currency::operator*(Currency o) const
{
    // The raw product carries the scale twice, so one is divided out: 15000 * 22500 / 10000 =
    // 33750, or 3.3750.
    return fromRaw(checked(divRound(static_cast<__int128>(raw_) * o.raw_, kScale)));
}

Currency Currency::operator/(Currency o) const
{
    if (o.raw_ == 0) throw std::domain_error("División por cero.");
    // Scaling the dividend first keeps four decimals: 2 / 3 is 200000000 / 30000, rounded to 6667.
    return fromRaw(checked(divRound(static_cast<__int128>(raw_) * kScale, o.raw_)));
}
