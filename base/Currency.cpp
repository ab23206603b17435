#include "base/Currency.h"

#include <cmath>
#include <stdexcept>

namespace {

using i128 = __int128;

// num / den rounded to an integer with the given rule for ties.
i128 divRound(i128 num, i128 den, Currency::Rounding mode)
{
    if (den < 0) { num = -num; den = -den; }
    i128 q = num / den; // truncates toward zero
    i128 r = num % den;
    if (r == 0) return q;
    const i128 twice = (r < 0 ? -r : r) * 2;
    const int away = num < 0 ? -1 : 1;
    if (twice > den) return q + away;
    if (twice < den) return q;
    if (mode == Currency::Rounding::HalfAwayFromZero) return q + away;
    return (q % 2 == 0) ? q : q + away;
}

int64_t checked(i128 v)
{
    if (v > INT64_MAX || v < INT64_MIN)
        throw std::overflow_error("Desbordamiento en operación con importes.");
    return static_cast<int64_t>(v);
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
    if (whole.empty() && frac.empty()) return std::nullopt;
    i128 units = 0;
    for (char c : whole) {
        units = units * 10 + (c - '0');
        if (units > INT64_MAX / Currency::kScale + 1) return std::nullopt;
    }
    i128 fraction = 0;
    int digits = 0;
    bool roundUp = false;
    for (char c : frac) {
        if (digits < Currency::kDecimals) {
            fraction = fraction * 10 + (c - '0');
            ++digits;
        } else {
            // The fifth decimal decides: half away from zero on the magnitude.
            roundUp = c >= '5';
            break;
        }
    }
    while (digits < Currency::kDecimals) { fraction *= 10; ++digits; }
    i128 raw = units * Currency::kScale + fraction + (roundUp ? 1 : 0);
    if (neg) raw = -raw;
    if (raw > INT64_MAX || raw < INT64_MIN) return std::nullopt;
    return Currency::fromRaw(static_cast<int64_t>(raw));
}

bool allDigits(std::string_view s)
{
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

} // namespace

void Currency::overflow()
{
    throw std::overflow_error("Desbordamiento en operación con importes.");
}

Currency Currency::fromDouble(double v)
{
    double scaled = std::round(v * kScale);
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
    const int64_t step = kPow10[kDecimals - decimals];
    return fromRaw(checked(divRound(raw_, step, mode) * step));
}

Currency Currency::mulDiv(Currency a, Currency b, Currency divisor, Rounding mode)
{
    if (divisor.raw_ == 0) throw std::domain_error("División por cero.");
    // (A/S)(B/S)/(C/S) × S = A·B/C: the scale cancels out.
    return fromRaw(checked(divRound(static_cast<i128>(a.raw_) * b.raw_, divisor.raw_, mode)));
}

std::string Currency::toString(int decimals) const
{
    if (decimals < 0) decimals = 0;
    const int64_t r = rounded(decimals).raw_;
    const bool neg = r < 0;
    // Magnitude as unsigned so INT64_MIN prints.
    const uint64_t mag = neg ? uint64_t(0) - static_cast<uint64_t>(r) : static_cast<uint64_t>(r);
    std::string out = neg ? "-" : "";
    out += std::to_string(mag / kScale);
    if (decimals > 0) {
        std::string frac = std::to_string(mag % kScale);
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
    if (!dotForm.empty() && dotForm.front() == '-') {
        sign = "-";
        dotForm.erase(0, 1);
    }
    const size_t point = dotForm.find('.');
    const std::string whole = dotForm.substr(0, point);
    std::string out = sign;
    for (size_t i = 0; i < whole.size(); ++i) {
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
    return fromRaw(checked(divRound(static_cast<i128>(raw_) * o.raw_, kScale, Rounding::HalfEven)));
}

Currency Currency::operator/(Currency o) const
{
    if (o.raw_ == 0) throw std::domain_error("División por cero.");
    return fromRaw(checked(divRound(static_cast<i128>(raw_) * kScale, o.raw_, Rounding::HalfEven)));
}

Currency Currency::operator*(int64_t n) const
{
    return fromRaw(checked(static_cast<i128>(raw_) * n));
}
