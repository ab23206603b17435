/*
 * Does decimal arithmetic, rounding and text conversion on a 64-bit integer scaled by 10000.
 * Products, quotients and rounding to fewer decimals all pass through one multiply-then-divide
 * step with a 128-bit intermediate, so they round once and detect overflow in one place. Both
 * parsers only split and check their text, then share fromParts to build the value. Bad text gives
 * nullopt, while arithmetic that leaves the range throws.
 */
#include "base/Currency.h"

#include "base/CurrencyDetail.h"
#include "base/UInt128.h"

#include <cmath>
#include <stdexcept>

namespace {

[[noreturn]] void overflowError()
{
    throw std::overflow_error("Desbordamiento en operación con importes.");
}

// Turns the nullopt of an out-of-range quotient into the exception. The divisor must not be zero:
// callers pass a positive constant or test it first.
int64_t mulDivOrThrow(int64_t a, int64_t b, int64_t d, Currency::Rounding mode)
{
    const auto r = currency_detail::mulDiv(a, b, d, mode);
    if (!r) overflowError();
    return *r;
}

uint64_t magnitude(int64_t v)
{
    // INT64_MIN's magnitude fits an unsigned 64-bit value.
    return v < 0 ? uint64_t(0) - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
}

constexpr int64_t kPow10[] = {1, 10, 100, 1000, 10000};

std::string_view trimBlanks(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Builds the value from a sign, the whole digits and the decimal digits (only digits).
std::optional<Currency> fromParts(bool neg, std::string_view whole, std::string_view frac)
{
    // Refuses a lone sign or a lone point, while "5." and ".5" pass.
    if (whole.empty() && frac.empty()) return std::nullopt;
    // Magnitude on unsigned 64 bits: at most (INT64_MAX / kScale + 2) × kScale, far below 2^64.
    uint64_t units = 0;
    for (char c : whole) {
        units = units * 10 + static_cast<uint64_t>(c - '0');
        // A coarse limit that stops long digit strings before units can wrap; the exact range test
        // comes after the decimals are added.
        if (units > INT64_MAX / Currency::kScale + 1) return std::nullopt;
    }
    uint64_t fraction = 0;
    int digits = 0;
    bool roundUp = false;
    for (char c : frac) {
        if (digits < Currency::kDecimals) {
            fraction = fraction * 10 + static_cast<uint64_t>(c - '0');
            ++digits;
        } else {
            // The fifth decimal decides: half away from zero on the magnitude.
            roundUp = c >= '5';
            break;
        }
    }
    while (digits < Currency::kDecimals) { fraction *= 10; ++digits; }
    // The rounding unit may carry into the whole part: "0.99995" gives fraction 9999 plus 1, so
    // 10000 raw, which is 1.0000.
    const uint64_t mag = units * Currency::kScale + fraction + (roundUp ? 1 : 0);
    // The negative side reaches one unit further than the positive one, so the limit depends on
    // the sign.
    if (mag > (neg ? magnitude(INT64_MIN) : static_cast<uint64_t>(INT64_MAX))) return std::nullopt;
    return Currency::fromRaw(neg ? static_cast<int64_t>(uint64_t(0) - mag) : static_cast<int64_t>(mag));
}

bool allDigits(std::string_view s)
{
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

} // namespace

namespace currency_detail {

// Works on magnitudes and restores the sign at the end. It must give the same results as
// mulDivInt128, since the platform decides which one mulDiv uses.
std::optional<int64_t> mulDivPortable(int64_t a, int64_t b, int64_t d, Currency::Rounding mode)
{
    const bool negative = (a < 0) ^ (b < 0) ^ (d < 0);
    UInt128 q = UInt128::product(magnitude(a), magnitude(b));
    const uint64_t den = magnitude(d);
    const uint64_t rem = q.divideBy(den);
    // Rounded on the magnitude; den <= 2^63, so twice the remainder fits.
    const uint64_t twice = rem * 2;
    // With 25 / 10 the quotient is 2 and twice the remainder equals 10, a tie: half-even keeps the
    // even 2, half-away gives 3.
    if (twice > den || (rem != 0 && twice == den && (mode == Currency::Rounding::HalfAwayFromZero || (q.lo & 1) != 0)))
        q.increment();
    if (q.hi != 0 || q.lo > (negative ? magnitude(INT64_MIN) : static_cast<uint64_t>(INT64_MAX))) return std::nullopt;
    return negative ? static_cast<int64_t>(uint64_t(0) - q.lo) : static_cast<int64_t>(q.lo);
}

#ifdef __SIZEOF_INT128__
std::optional<int64_t> mulDivInt128(int64_t a, int64_t b, int64_t d, Currency::Rounding mode)
{
    using i128 = __int128;
    i128 num = static_cast<i128>(a) * b;
    i128 den = d;
    // A positive divisor lets the remainder carry the sign of the numerator and keeps the
    // comparisons below simple. The product is at most 2^126 in magnitude, so negating it fits.
    if (den < 0) { num = -num; den = -den; }
    i128 q = num / den; // truncates toward zero
    const i128 r = num % den;
    if (r != 0) {
        const i128 twice = (r < 0 ? -r : r) * 2;
        // The direction comes from the numerator because the quotient may have truncated to zero:
        // -3 / 5 gives 0, then -1.
        const int away = num < 0 ? -1 : 1;
        if (twice > den || (twice == den && (mode == Currency::Rounding::HalfAwayFromZero || q % 2 != 0))) q += away;
    }
    if (q > INT64_MAX || q < INT64_MIN) return std::nullopt;
    return static_cast<int64_t>(q);
}
#endif

std::optional<int64_t> mulDiv(int64_t a, int64_t b, int64_t d, Currency::Rounding mode)
{
#ifdef __SIZEOF_INT128__
    return mulDivInt128(a, b, d, mode);
#else
    return mulDivPortable(a, b, d, mode);
#endif
}

} // namespace currency_detail

// Lets the constexpr functions of the class report overflow. As this is not constexpr, an overflow
// in a constant expression fails to compile instead of throwing.
void Currency::overflow()
{
    overflowError();
}

Currency Currency::fromDouble(double v)
{
    double scaled = std::round(v * kScale);
    // Written as a negated range test so that NaN is refused too. The upper bound is 2^63 itself,
    // hence the strict comparison; casting anything outside the range would be undefined.
    if (!(scaled >= -9.2233720368547758e18 && scaled < 9.2233720368547758e18))
        throw std::overflow_error("Desbordamiento en operación con importes.");
    return fromRaw(static_cast<int64_t>(scaled));
}

std::optional<Currency> Currency::parse(std::string_view s)
{
    s = trimBlanks(s);
    if (s.empty()) return std::nullopt;
    bool neg = false;
    if (s.front() == '-' || s.front() == '+') { neg = s.front() == '-'; s.remove_prefix(1); }
    std::string_view whole = s, frac;
    // Splits at the first point, so a second one stays in the decimals and fails the digit check.
    // "-1234.5" gives "1234" and "5", raw -12345000.
    if (auto p = s.find('.'); p != std::string_view::npos) {
        whole = s.substr(0, p);
        frac = s.substr(p + 1);
    }
    if (!allDigits(whole) || !allDigits(frac)) return std::nullopt;
    return fromParts(neg, whole, frac);
}

std::optional<Currency> Currency::parseDisplay(std::string_view s)
{
    s = trimBlanks(s);
    if (s.empty()) return std::nullopt;
    bool neg = false;
    if (s.front() == '-' || s.front() == '+') { neg = s.front() == '-'; s.remove_prefix(1); }
    std::string_view grouped = s, frac;
    if (auto p = s.find(','); p != std::string_view::npos) {
        grouped = s.substr(0, p);
        frac = s.substr(p + 1);
    }
    if (!allDigits(frac)) return std::nullopt;
    std::string whole;
    if (grouped.find('.') == std::string_view::npos) {
        if (!allDigits(grouped)) return std::nullopt;
        whole = grouped;
    } else {
        // "1.234.567": a first group of one to three digits, then groups of exactly three.
        size_t start = 0;
        bool first = true;
        while (true) {
            const size_t dot = grouped.find('.', start);
            const std::string_view group = grouped.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
            if (!allDigits(group)) return std::nullopt;
            // In "1.5" the last group has one digit and is refused; "1.234,5" yields whole "1234"
            // and decimals "5".
            if (first ? (group.empty() || group.size() > 3) : group.size() != 3) return std::nullopt;
            whole += group;
            first = false;
            if (dot == std::string_view::npos) break;
            start = dot + 1;
        }
    }
    return fromParts(neg, whole, frac);
}

Currency Currency::rounded(int decimals, Rounding mode) const
{
    if (decimals >= kDecimals) return *this;
    if (decimals < 0) decimals = 0;
    // The raw units in one step of the last kept decimal. For 1.2350 at two decimals the step is
    // 100: 12350 / 100 is 123.5, rounded to 124, then scaled back to 12400.
    const int64_t step = kPow10[kDecimals - decimals];
    const int64_t q = mulDivOrThrow(raw_, 1, step, mode);
    // Rounding up near the limits can push the product out of range even though the quotient fits,
    // so this is tested before multiplying.
    if (q > INT64_MAX / step || q < INT64_MIN / step) overflow();
    return fromRaw(q * step);
}

Currency Currency::mulDiv(Currency a, Currency b, Currency divisor, Rounding mode)
{
    if (divisor.raw_ == 0) throw std::domain_error("División por cero.");
    // (A/S)(B/S)/(C/S) × S = A·B/C: the scale cancels out.
    return fromRaw(mulDivOrThrow(a.raw_, b.raw_, divisor.raw_, mode));
}

std::string Currency::toString(int decimals) const
{
    if (decimals < 0) decimals = 0;
    // Rounding comes before the sign is read, so a small negative that rounds to zero prints
    // without a minus. Values near the limits can throw here.
    const int64_t r = rounded(decimals).raw_;
    const bool neg = r < 0;
    // Magnitude as unsigned so INT64_MIN prints.
    const uint64_t mag = neg ? uint64_t(0) - static_cast<uint64_t>(r) : static_cast<uint64_t>(r);
    std::string out = neg ? "-" : "";
    out += std::to_string(mag / kScale);
    if (decimals > 0) {
        std::string frac = std::to_string(mag % kScale);
        // Restores leading zeros: 1.05 has remainder 500, which becomes "0500" and is then cut to
        // "05" for two decimals.
        frac.insert(0, kDecimals - frac.size(), '0');
        if (decimals < kDecimals) frac.resize(decimals);
        else frac.append(decimals - kDecimals, '0');
        out += '.';
        out += frac;
    }
    return out;
}

std::string Currency::toDisplayString(int decimals, bool grouping) const
{
    std::string dotForm = toString(decimals);
    std::string sign;
    // The sign is set aside so that it does not count as a digit; otherwise "-123" would be
    // grouped as "-.123".
    if (!dotForm.empty() && dotForm.front() == '-') {
        sign = "-";
        dotForm.erase(0, 1);
    }
    const size_t point = dotForm.find('.');
    const std::string whole = dotForm.substr(0, point);
    std::string out = sign;
    for (size_t i = 0; i < whole.size(); ++i) {
        // A point goes wherever a multiple of three digits remains: "1234567" gets one before the
        // 2 and one before the 5.
        if (grouping && i > 0 && (whole.size() - i) % 3 == 0) out += '.';
        out += whole[i];
    }
    if (point != std::string::npos) {
        out += ',';
        out += dotForm.substr(point + 1);
    }
    return out;
}

Currency Currency::operator*(Currency o) const
{
    // The product of two raw values carries the scale twice, so one is divided out: 1.5 × 2.25 is
    // 15000 × 22500 / 10000 = 33750, or 3.3750.
    return fromRaw(mulDivOrThrow(raw_, o.raw_, kScale, Rounding::HalfEven));
}

Currency Currency::operator/(Currency o) const
{
    if (o.raw_ == 0) throw std::domain_error("División por cero.");
    // The scale cancels in a quotient of raw values, so it is multiplied in first: 1 / 3 gives
    // 10000 × 10000 / 30000, rounded to 3333.
    return fromRaw(mulDivOrThrow(raw_, kScale, o.raw_, Rounding::HalfEven));
}

Currency Currency::operator*(int64_t n) const
{
    // The plain integer has no scale, so dividing by 1 leaves nothing to round and serves only for
    // the range check.
    return fromRaw(mulDivOrThrow(raw_, n, 1, Rounding::HalfEven));
}
