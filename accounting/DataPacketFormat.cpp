/*
 * Turns values, names and blocks of bytes into the text of an XML data packet and back. Writing
 * uses one fixed form, so formatValue takes no settings, while parseValue follows the ValueFormat
 * it is handed and picks a reader by field type. Text goes through escape and unescape, bytes
 * through the two Base64 functions, and field types through one name table. Nothing is kept
 * between calls. A value that cannot be read comes back as an empty optional, whereas a bad entity
 * throws DataPacketError.
 */
#include "accounting/DataPacketFormat.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <array>

#include "accounting/DataPacketError.h"
#include "db/Value.h"
#include "base/Reloj.h"

namespace datapacket {

namespace {

// The name is held without its "&" and must be in lower case, because startsWithNoCase folds only
// the packet's side of the comparison.
struct Entity {
    const char* name;
    char ch;
};
constexpr std::array<Entity, 5> kEntities{{{"amp", '&'}, {"quot", '"'}, {"apos", '\''}, {"lt", '<'}, {"gt", '>'}}};

// Folds ASCII letters only, 'A' (65) to 'a' (97); bytes above 127 pass unchanged, so the result
// does not depend on the locale.
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

// `word` must be in lower case. Running out of text counts as a mismatch, so "&am" at the end of a
// packet does not pass for "amp".
bool startsWithNoCase(QByteArrayView text, qsizetype at, const char* word)
{
    for (qsizetype i = 0; word[i]; ++i)
        if (at + i >= text.size() || lower(text[at + i]) != word[i]) return false;
    return true;
}

// Several names share one type, so a name may change on a round trip: "word" reads as Integer,
// which nameOfType writes as "integer".
struct TypeEntry {
    const char* name;
    db::FieldType type;
};
using FT = db::FieldType;
// The framework's type names in the order the format lists them.
constexpr std::array<TypeEntry, 37> kTypes{{
    {"string", FT::String},       {"smallint", FT::Integer},    {"integer", FT::Integer},   {"word", FT::Integer},
    {"boolean", FT::Boolean},     {"float", FT::Double},        {"currency", FT::Currency}, {"bcd", FT::Currency},
    {"date", FT::Date},           {"time", FT::Time},           {"datetime", FT::Timestamp}, {"bytes", FT::BinaryBlob},
    {"varbytes", FT::BinaryBlob}, {"autoinc", FT::Integer},     {"blob", FT::BinaryBlob},   {"memo", FT::TextBlob},
    {"graphic", FT::BinaryBlob},  {"fmtmemo", FT::TextBlob},    {"paradoxole", FT::BinaryBlob}, {"dbaseole", FT::BinaryBlob},
    {"typedbinary", FT::BinaryBlob}, {"cursor", FT::String},    {"fixedchar", FT::String},  {"widestring", FT::String},
    {"largeint", FT::Integer},    {"adt", FT::String},          {"array", FT::String},      {"reference", FT::String},
    {"dataset", FT::String},      {"orablob", FT::BinaryBlob},  {"oraclob", FT::TextBlob},  {"variant", FT::String},
    {"interface", FT::String},    {"idispatch", FT::String},    {"guid", FT::String},       {"timestamp", FT::Timestamp},
    {"fmtbcd", FT::Currency},
}};

// Accepts plain digits only: a sign, a blank or an empty text gives no value, so callers trim
// first.
std::optional<int> number(QByteArrayView t)
{
    // Nine digits reach at most 999999999, which fits an int, so the loop below needs no overflow
    // check.
    if (t.isEmpty() || t.size() > 9) return std::nullopt;
    int v = 0;
    for (char c : t) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

QByteArray trimmed(QByteArrayView t)
{
    // The cast matters where char is signed: without it Latin-1 letters above 127 would be
    // negative, count as blanks and be cut off.
    qsizetype b = 0, e = t.size();
    while (b < e && static_cast<unsigned char>(t[b]) <= 32) ++b;
    while (e > b && static_cast<unsigned char>(t[e - 1]) <= 32) --e;
    return t.sliced(b, e - b).toByteArray();
}

// Empty pieces are kept, so "2024--05" still has three parts and is then refused by number() for
// its empty month.
QList<QByteArray> split(const QByteArray& t, char sep)
{
    return t.split(sep);
}

// Day, month and year in the order of the short date pattern.
std::optional<QDate> parseDate(const QByteArray& text, const ValueFormat& f)
{
    const QList<QByteArray> parts = split(text, f.dateSeparator);
    if (parts.size() != 3) return std::nullopt;
    const QByteArray pattern = f.shortDateFormat.toLower();
    struct Pos { char c; qsizetype at; };
    // Only the first position of each letter counts. "dd/mm/yyyy" gives d at 0, m at 3 and y at 6,
    // so the parts are taken as day, month, year; the separator comes from dateSeparator, not from
    // the pattern.
    std::array<Pos, 3> order{{{'y', pattern.indexOf('y')}, {'m', pattern.indexOf('m')}, {'d', pattern.indexOf('d')}}};
    for (const Pos& p : order)
        if (p.at < 0) return std::nullopt;
    std::sort(order.begin(), order.end(), [](const Pos& a, const Pos& b) { return a.at < b.at; });
    int y = -1, m = -1, d = -1;
    int yearDigits = 0;
    for (int i = 0; i < 3; ++i) {
        const QByteArray part = trimmed(parts[i]);
        const auto v = number(part);
        if (!v) return std::nullopt;
        // The digits are counted as written, so "24" goes through the two-digit rule below while
        // "0024" stays the year 24.
        if (order[size_t(i)].c == 'y') { y = *v; yearDigits = int(part.size()); }
        else if (order[size_t(i)].c == 'm') m = *v;
        else d = *v;
    }
    if (yearDigits <= 2) {
        // Two-digit years fall in the window of years ending this many years ago.
        const int current = reloj::hoy().year();
        int century = current - current % 100;
        if (f.twoDigitYearWindow > 0) {
            // With a window of 50 in 2030 the threshold is 1980 and the century 1900: "85" becomes
            // 1985, while "79" gives 1979, falls below the threshold and moves to 2079. Without a
            // window the current century is used.
            const int threshold = current - f.twoDigitYearWindow;
            century = threshold - threshold % 100;
            y += century;
            if (y < threshold) y += 100;
        } else {
            y += century;
        }
    }
    // QDate checks the calendar, so 30 February is refused here although each part is a good
    // number.
    const QDate date(y, m, d);
    if (!date.isValid()) return std::nullopt;
    return date;
}

// Reads one to three parts, hour first, with an optional AM or PM mark and optional milliseconds;
// minutes and seconds left out count as zero, so "14" is 14:00:00.
std::optional<QTime> parseTime(QByteArray text, const ValueFormat& f)
{
    text = trimmed(text);
    int addHours = -1; // -1: 24-hour clock
    auto endsWithNoCase = [&](const QByteArray& suffix) {
        return !suffix.isEmpty() && text.size() >= suffix.size()
            && text.right(suffix.size()).toUpper() == suffix.toUpper();
    };
    // The packet's own marks are tried before the plain "AM" and "PM", and the first match ends
    // the search so that only one mark is removed. An empty mark is skipped, as it would match
    // every text.
    for (const auto& [suffix, add] : {std::pair{trimmed(f.timeAM), 0}, std::pair{trimmed(f.timePM), 12},
                                      std::pair{QByteArray("AM"), 0}, std::pair{QByteArray("PM"), 12}}) {
        if (endsWithNoCase(suffix)) {
            text = trimmed(text.left(text.size() - suffix.size()));
            addHours = add;
            break;
        }
    }
    QList<QByteArray> parts = split(text, f.timeSeparator);
    int ms = 0;
    // Milliseconds come in two forms: a fraction after a dot in the last part, or a fourth part
    // after the time separator.
    if (parts.size() >= 1 && parts.size() <= 3 && parts.back().contains('.')) {
        const QByteArray last = parts.back();
        const qsizetype dot = last.indexOf('.');
        QByteArray frac = last.mid(dot + 1);
        if (frac.isEmpty() || frac.size() > 3) return std::nullopt;
        // A fraction is padded on the right, since ".5" is half a second and must give 500 ms. The
        // fourth part below is a plain count instead, so "10:20:30:5" gives 5 ms.
        frac = frac.leftJustified(3, '0');
        const auto v = number(frac);
        if (!v) return std::nullopt;
        ms = *v;
        parts.back() = last.left(dot);
    } else if (parts.size() == 4) {
        const auto v = number(trimmed(parts[3]));
        if (!v || parts[3].size() > 3) return std::nullopt;
        ms = *v;
        parts.removeLast();
    }
    if (parts.isEmpty() || parts.size() > 3) return std::nullopt;
    int hms[3] = {0, 0, 0};
    for (int i = 0; i < parts.size(); ++i) {
        const auto v = number(trimmed(parts[i]));
        if (!v) return std::nullopt;
        hms[i] = *v;
    }
    if (addHours >= 0) {
        if (hms[0] < 1 || hms[0] > 12) return std::nullopt;
        // The remainder turns hour 12 into 0 before the half day is added: 12 AM is 0, 12 PM is 12
        // and 1 PM is 13.
        hms[0] = hms[0] % 12 + addHours;
    }
    const QTime t(hms[0], hms[1], hms[2], ms);
    if (!t.isValid()) return std::nullopt;
    return t;
}

// Brings a number to "." decimals for the parsers. Thousand separators are not removed.
QByteArray decimalText(QByteArrayView text, const ValueFormat& f, bool* ok)
{
    QByteArray t = trimmed(text);
    if (f.decimalSeparator != '.') {
        // With another decimal separator a "." can only be a grouping mark, so "1.234" is refused
        // instead of being read as a little over one.
        if (t.contains('.')) { *ok = false; return {}; }
        t.replace(f.decimalSeparator, '.');
    }
    *ok = true;
    return t;
}

QByteArray timeText(const QTime& t)
{
    return t.toString(t.msec() ? QStringLiteral("HH:mm:ss.zzz") : QStringLiteral("HH:mm:ss")).toLatin1();
}

} // namespace

QByteArray escape(QByteArrayView text, bool semicolons)
{
    QByteArray out;
    out.reserve(text.size() + 16);
    // One pass over the input, so the "&" of an entity just written is not escaped again.
    for (char c : text) {
        const char* entity = nullptr;
        switch (c) {
        case '&': entity = "&amp"; break;
        case '"': entity = "&quot"; break;
        case '\'': entity = "&apos"; break;
        case '<': entity = "&lt"; break;
        case '>': entity = "&gt"; break;
        default: out += c; continue;
        }
        out += entity;
        if (semicolons) out += ';';
    }
    return out;
}

// Works in a single pass, so decoded characters are not looked at again: "&amp;lt;" gives "&lt;"
// and not "<". Numeric references such as "&#10;" are not in the table and throw.
QByteArray unescape(QByteArrayView text, bool ignoreSemicolons)
{
    if (!text.contains('&')) return text.toByteArray();
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        const Entity* found = nullptr;
        for (const Entity& e : kEntities)
            if (startsWithNoCase(text, i + 1, e.name)) { found = &e; break; }
        if (!found) throw DataPacketError(QStringLiteral("Invalid Escaped AnsiString"));
        // This leaves `i` on the last letter of the name, and the loop's own step moves past it.
        // For "&lt" at 0, `i` becomes 2 and reading goes on at 3.
        i += qsizetype(std::char_traits<char>::length(found->name));
        if (!ignoreSemicolons) {
            if (i + 1 >= text.size() || text[i + 1] != ';') throw DataPacketError(QStringLiteral("Invalid Escaped AnsiString"));
            ++i;
        }
        out += found->ch;
    }
    return out;
}

// The line break goes before each line but the first, so the text does not end in one. 58 bytes
// make 80 characters: a line of 76, CR LF, and a line of 4.
QByteArray toBase64Lines(QByteArrayView bytes)
{
    const QByteArray plain = bytes.toByteArray().toBase64();
    QByteArray out;
    out.reserve(plain.size() + plain.size() / 76 * 2 + 2);
    for (qsizetype i = 0; i < plain.size(); i += 76) {
        if (i > 0) out += "\r\n";
        out += QByteArrayView(plain).sliced(i, std::min<qsizetype>(76, plain.size() - i));
    }
    return out;
}

QByteArray fromBase64Lenient(QByteArrayView text)
{
    QByteArray clean;
    clean.reserve(text.size());
    for (char c : text)
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' || c == '=')
            clean += c;
    return QByteArray::fromBase64(clean);
}

// Exact and case-sensitive. It lets a caller tell an unknown name from a real text field, since
// typeFromName answers String for both.
bool isTypeName(QByteArrayView name)
{
    for (const TypeEntry& t : kTypes)
        if (name == t.name) return true;
    return false;
}

db::FieldType typeFromName(QByteArrayView name)
{
    for (const TypeEntry& t : kTypes)
        if (name == t.name) return t.type;
    return FT::String;
}

QByteArray nameOfType(db::FieldType type)
{
    switch (type) {
    case FT::Integer: return "integer";
    case FT::Currency: return "bcd";
    case FT::Numeric: return "fmtbcd";
    case FT::Double: return "float";
    case FT::Date: return "date";
    case FT::Time: return "time";
    case FT::Timestamp: return "datetime";
    case FT::TextBlob: return "memo";
    case FT::BinaryBlob: return "blob";
    case FT::Boolean: return "boolean";
    default: return "string";
    }
}

// An unknown or empty kind counts as "data", so the result is one of the five listed words.
QByteArray normalizedKind(QByteArrayView kind)
{
    for (const char* k : {"data", "calculated", "lookup", "internalcalc", "aggregate"})
        if (kind == k) return k;
    return "data";
}

QByteArray formatValue(const QVariant& value, db::FieldType type)
{
    // Null is written as an empty text, which parseValue turns back into a null QVariant.
    if (!value.isValid() || value.isNull()) return {};
    switch (type) {
    case FT::Integer: return QByteArray::number(value.toLongLong());
    case FT::Currency: {
        const Currency c = value.metaType() == QMetaType::fromType<Currency>() ? value.value<Currency>()
                                                                                : Currency::fromDouble(value.toDouble());
        // Four decimals are asked for and the idle zeros dropped: "12.5000" becomes "12.5". For
        // "100.0000" the loop stops at the point, which goes next, so the zeros of 100 survive.
        QByteArray s = QByteArray::fromStdString(c.toString(4));
        while (s.endsWith('0')) s.chop(1);
        if (s.endsWith('.')) s.chop(1);
        return s;
    }
    case FT::Numeric:
    case FT::Double: {
        const double d = value.metaType() == QMetaType::fromType<Currency>() ? value.value<Currency>().toDouble()
                                                                             : value.toDouble();
        // The shortest text that reads back as the same double, so 0.1 is written "0.1" and no
        // digits are lost.
        return QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case FT::Date: return value.toDate().toString(QStringLiteral("yyyy-MM-dd")).toLatin1();
    case FT::Time: return timeText(value.toTime());
    case FT::Timestamp: {
        const QDateTime dt = value.toDateTime();
        return dt.date().toString(QStringLiteral("yyyy-MM-dd")).toLatin1() + ' ' + timeText(dt.time());
    }
    case FT::Boolean: return value.toBool() ? "True" : "False";
    default: return value.toString().toLatin1();
    }
}

// Two kinds of nothing must be kept apart: an empty optional means the text is wrong for the type,
// while an optional holding a null QVariant means the field was empty.
std::optional<QVariant> parseValue(QByteArrayView text, db::FieldType type, const ValueFormat& f)
{
    const QByteArray t = trimmed(text);
    if (t.isEmpty()) return QVariant();
    switch (type) {
    case FT::Integer: {
        bool ok = false;
        const qlonglong v = t.toLongLong(&ok, 10);
        if (!ok) return std::nullopt;
        return QVariant(qint64(v));
    }
    case FT::Currency: {
        bool ok = false;
        const QByteArray d = decimalText(t, f, &ok);
        if (!ok) return std::nullopt;
        const auto c = Currency::parse(std::string_view(d.constData(), size_t(d.size())));
        if (!c) return std::nullopt;
        return QVariant::fromValue(*c);
    }
    case FT::Numeric:
    case FT::Double: {
        bool ok = false;
        const QByteArray d = decimalText(t, f, &ok);
        if (!ok) return std::nullopt;
        const double v = d.toDouble(&ok);
        if (!ok) return std::nullopt;
        return QVariant(v);
    }
    case FT::Date: {
        // A date field given a time stamp keeps its date.
        const qsizetype blank = t.indexOf(' ');
        const auto d = parseDate(blank < 0 ? t : t.left(blank), f);
        if (!d) return std::nullopt;
        return QVariant(*d);
    }
    case FT::Time: {
        const auto tm = parseTime(t, f);
        if (!tm) return std::nullopt;
        return QVariant(*tm);
    }
    case FT::Timestamp: {
        // The blank is looked for first, then the "T" of the ISO form; both "2024-03-05 10:20" and
        // "2024-03-05T10:20" cut at 10. A date alone stands for midnight.
        qsizetype cut = t.indexOf(' ');
        if (cut < 0) cut = t.indexOf('T');
        const auto d = parseDate(cut < 0 ? t : t.left(cut), f);
        if (!d) return std::nullopt;
        QTime tm(0, 0);
        if (cut >= 0) {
            const auto parsed = parseTime(t.mid(cut + 1), f);
            if (!parsed) return std::nullopt;
            tm = *parsed;
        }
        return QVariant(QDateTime(*d, tm));
    }
    case FT::Boolean: {
        const QByteArray l = t.toLower();
        if (l == "true" || l == "1") return QVariant(true);
        if (l == "false" || l == "0") return QVariant(false);
        return std::nullopt;
    }
    default: return QVariant(QString::fromLatin1(t));
    }
}

} // namespace datapacket
