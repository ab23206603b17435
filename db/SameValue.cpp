/*
 * Decides whether two variants hold the same field value, trying its rules in a fixed order: null,
 * list, Currency, date against timestamp, then plain QVariant equality. Once either side is a
 * Currency, both go through exactAmount, which picks a converter by type, and a side that gives no
 * exact amount makes the pair unequal. Lists recurse, so the same rules hold for their elements.
 */
#include "db/SameValue.h"

#include <QDateTime>
#include <cmath>
#include <optional>
#include <stdexcept>

#include "db/Value.h"

namespace db {

namespace {

bool isNullValue(const QVariant& v)
{
    return !v.isValid() || v.isNull();
}

std::optional<Currency> fromWhole(qint64 n)
{
    // The limits come from a division, so the test itself cannot overflow, and the product below
    // is formed only when it fits in 64 bits.
    if (n > INT64_MAX / Currency::kScale || n < INT64_MIN / Currency::kScale) return std::nullopt;
    return Currency::fromRaw(n * Currency::kScale);
}

// The amount a double stands for when it is the double nearest to that amount.
std::optional<Currency> fromBinary(double d, bool single)
{
    if (!std::isfinite(d)) return std::nullopt;
    try {
        const Currency c = Currency::fromDouble(d);
        const double back = c.toDouble();
        // Going to Currency and back must give the same double: 0.1 + 0.2 is rounded to 0.3, which
        // is not the double it came from, so it is refused. A float is compared at float width,
        // since 0.1f widened to double is not the double 0.1.
        if (single ? static_cast<float>(back) != static_cast<float>(d) : back != d) return std::nullopt;
        return c;
    } catch (const std::overflow_error&) {
        return std::nullopt;
    }
}

// "." decimal text; digits past the fourth decimal must be zeros (parse would round them).
std::optional<Currency> fromDecimalText(const QString& text)
{
    const QString t = text.trimmed();
    const int point = t.indexOf(QLatin1Char('.'));
    // For "1.50004" the point is at 1, so the loop starts at 6 and meets the 4; "1.50000" has a
    // zero there and goes on to parse.
    if (point >= 0)
        for (int i = point + 1 + Currency::kDecimals; i < t.size(); ++i)
            if (t[i] != QLatin1Char('0')) return std::nullopt;
    return Currency::parse(t.toStdString());
}

bool sameDay(const QDate& d, const QDateTime& dt)
{
    return dt.isValid() && dt.date() == d && dt.time() == QTime(0, 0);
}

// The exact amount a value stands for; nullopt when it is no amount or does not fit.
std::optional<Currency> exactAmount(const QVariant& v)
{
    if (isNullValue(v)) return std::nullopt;
    if (v.metaType() == QMetaType::fromType<Currency>()) return v.value<Currency>();
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::Short: case QMetaType::Long: case QMetaType::LongLong:
    case QMetaType::SChar: case QMetaType::Char:
        return fromWhole(v.toLongLong());
    case QMetaType::UInt: case QMetaType::UShort: case QMetaType::ULong: case QMetaType::ULongLong:
    case QMetaType::UChar: {
        const quint64 n = v.toULongLong();
        // A larger unsigned value would turn negative in the cast.
        if (n > static_cast<quint64>(INT64_MAX)) return std::nullopt;
        return fromWhole(static_cast<qint64>(n));
    }
    case QMetaType::Double: return fromBinary(v.toDouble(), false);
    case QMetaType::Float: return fromBinary(v.toFloat(), true);
    case QMetaType::QString: return fromDecimalText(v.toString());
    default: return std::nullopt;
    }
}

} // namespace

bool sameValue(const QVariant& a, const QVariant& b)
{
    const bool an = isNullValue(a), bn = isNullValue(b);
    if (an || bn) return an == bn;
    if (a.typeId() == QMetaType::QVariantList && b.typeId() == QMetaType::QVariantList) {
        const QVariantList la = a.toList(), lb = b.toList();
        if (la.size() != lb.size()) return false;
        for (qsizetype i = 0; i < la.size(); ++i)
            if (!sameValue(la[i], lb[i])) return false;
        return true;
    }
    const QMetaType cur = QMetaType::fromType<Currency>();
    if (a.metaType() == cur || b.metaType() == cur) {
        const auto ca = exactAmount(a);
        const auto cb = exactAmount(b);
        return ca && cb && *ca == *cb;
    }
    if (a.typeId() == QMetaType::QDate && b.typeId() == QMetaType::QDateTime) return sameDay(a.toDate(), b.toDateTime());
    if (a.typeId() == QMetaType::QDateTime && b.typeId() == QMetaType::QDate) return sameDay(b.toDate(), a.toDateTime());
    return a == b;
}

} // namespace db
