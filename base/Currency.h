#pragma once
// Fixed-point money: a signed 64-bit count of ten-thousandths (four decimals),
// the same range and precision as Firebird NUMERIC(18,4). Never goes through double.
//
// Two text forms, both independent of the machine's locale:
//  - the "." form of files, XML and SQL: "-1234.5" (toString / parse);
//  - the es_ES display form: "-1.234,50" (toDisplayString / parseDisplay).
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class Currency {
public:
    static constexpr int64_t kScale = 10000;
    static constexpr int kDecimals = 4;

    enum class Rounding {
        HalfAwayFromZero, // 2.5 -> 3, -2.5 -> -3: amounts shown and stored at fewer decimals
        HalfEven,         // 2.5 -> 2, 3.5 -> 4: products, quotients, exchange rates
    };

    constexpr Currency() = default;
    static constexpr Currency fromRaw(int64_t tenThousandths) { Currency c; c.raw_ = tenThousandths; return c; }
    static constexpr Currency fromInt(int64_t units)
    {
        if (units > INT64_MAX / kScale || units < INT64_MIN / kScale) overflow();
        return fromRaw(units * kScale);
    }
    // Nearest value, half away from zero; only for values that come as doubles from outside.
    static Currency fromDouble(double v);
    // The "." form: "-1234.5", "+0.25", ".5"; blanks around are ignored. "1,5" is refused.
    // More than four decimals are rounded half away from zero.
    static std::optional<Currency> parse(std::string_view text);
    // The es_ES form: "1.234,50", "1234,5", "-0,5". Thousands dots are optional but, when
    // present, must group the whole part by three ("1.5" is refused, not read as 15 or 1,5).
    static std::optional<Currency> parseDisplay(std::string_view text);

    constexpr int64_t raw() const { return raw_; }
    double toDouble() const { return static_cast<double>(raw_) / kScale; }

    // "." form with exactly `decimals` places (negative counts as 0), rounded half away
    // from zero; places beyond the fourth are zeros.
    std::string toString(int decimals = 4) const;
    // es_ES form: "," decimals and, when `grouping`, "." every three digits.
    std::string toDisplayString(int decimals = 2, bool grouping = true) const;

    // Rounded to `decimals` places (negative counts as 0, four or more leaves the value as is).
    Currency rounded(int decimals, Rounding mode = Rounding::HalfAwayFromZero) const;

    // a × b / divisor computed exactly on 128 bits, rounded once to four decimals.
    static Currency mulDiv(Currency a, Currency b, Currency divisor, Rounding mode = Rounding::HalfEven);

    constexpr Currency operator-() const { return fromRaw(checkedNeg(raw_)); }
    constexpr Currency operator+(Currency o) const { return fromRaw(checkedAdd(raw_, o.raw_)); }
    constexpr Currency operator-(Currency o) const { return fromRaw(checkedAdd(raw_, checkedNeg(o.raw_))); }
    Currency& operator+=(Currency o) { return *this = *this + o; }
    Currency& operator-=(Currency o) { return *this = *this - o; }
    // Products and quotients use 128-bit intermediates; the result is rounded to four
    // decimals with ties to even, as amounts computed from other amounts always are.
    Currency operator*(Currency o) const;
    Currency operator/(Currency o) const;
    Currency operator*(int64_t n) const;

    constexpr auto operator<=>(const Currency&) const = default;
    constexpr bool isZero() const { return raw_ == 0; }
    constexpr bool isNegative() const { return raw_ < 0; }

private:
    [[noreturn]] static void overflow();
    static constexpr int64_t checkedAdd(int64_t a, int64_t b)
    {
        // Checked before adding: signed overflow must never happen, whatever the compiler.
        if ((b > 0 && a > INT64_MAX - b) || (b < 0 && a < INT64_MIN - b)) overflow();
        return a + b;
    }
    static constexpr int64_t checkedNeg(int64_t a)
    {
        if (a == INT64_MIN) overflow();
        return -a;
    }

    int64_t raw_ = 0;
};
