#pragma once
// Fixed-point money: a signed 64-bit count of ten-thousandths (four decimals),
// the same range and precision as Firebird NUMERIC(18,4). Never goes through double.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class Currency {
public:
    static constexpr int64_t kScale = 10000;

    constexpr Currency() = default;
    static constexpr Currency fromRaw(int64_t tenThousandths) { Currency c; c.raw_ = tenThousandths; return c; }
    static constexpr Currency fromInt(int64_t units) { return fromRaw(units * kScale); }
    // Nearest value, half away from zero; only for values that come as doubles from outside.
    static Currency fromDouble(double v);
    // Parses "-1234.5", "1234,5" is refused: this is the file/SQL form with "." decimals.
    static std::optional<Currency> parse(std::string_view text);

    constexpr int64_t raw() const { return raw_; }
    double toDouble() const { return static_cast<double>(raw_) / kScale; }
    // "." form with exactly `decimals` places (0..4), rounded half away from zero.
    std::string toString(int decimals = 4) const;

    // Rounded half away from zero to `decimals` places (0..4).
    Currency rounded(int decimals) const;

    constexpr Currency operator-() const { return fromRaw(-raw_); }
    constexpr Currency operator+(Currency o) const { return fromRaw(raw_ + o.raw_); }
    constexpr Currency operator-(Currency o) const { return fromRaw(raw_ - o.raw_); }
    Currency& operator+=(Currency o) { raw_ += o.raw_; return *this; }
    Currency& operator-=(Currency o) { raw_ -= o.raw_; return *this; }
    // Products and quotients use 128-bit intermediates, result rounded half away from zero to 4 places.
    Currency operator*(Currency o) const;
    Currency operator/(Currency o) const;
    Currency operator*(int64_t n) const { return fromRaw(raw_ * n); }

    constexpr auto operator<=>(const Currency&) const = default;
    constexpr bool isZero() const { return raw_ == 0; }

private:
    int64_t raw_ = 0;
};
