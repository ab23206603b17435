/*
 * Converts between Windows-1252 bytes and UTF-16 text, using one table in both directions.
 * Decoding indexes it by byte, while encoding and the search for an unencodable character share
 * the reverse lookup in byteOf.
 */
#include "base/Windows1252.h"

namespace windows1252 {

namespace {

// 0x80..0x9F; the rest of the page equals ISO-8859-1.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

int byteOf(char16_t c)
{
    // 0x80 to 0x9F must go through the table: U+0081 is found there as itself, but U+0080 is not,
    // because byte 0x80 means U+20AC.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return c;
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == c) return 0x80 + i;
    return -1;
}

} // namespace

QString decode(const char* data, qsizetype size)
{
    QString out(size, Qt::Uninitialized);
    QChar* o = out.data();
    for (qsizetype i = 0; i < size; ++i) {
        // Plain char may be signed; without the cast, bytes from 0x80 up could turn negative and
        // miss the table range.
        const auto b = static_cast<unsigned char>(data[i]);
        o[i] = QChar(b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : char16_t(b));
    }
    return out;
}

std::optional<QByteArray> encode(const QString& text)
{
    QByteArray out(text.size(), Qt::Uninitialized);
    char* o = out.data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int b = byteOf(text.at(i).unicode());
        // One failing character discards the whole result, so callers get no partial text.
        if (b < 0) return std::nullopt;
        o[i] = static_cast<char>(b);
    }
    return out;
}

char32_t firstUnencodable(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (byteOf(text.at(i).unicode()) >= 0) continue;
        // Characters above U+FFFF take two UTF-16 units, so the pair is joined to report the full
        // code point.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size())
            return QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
        return text.at(i).unicode();
    }
    return 0;
}

} // namespace windows1252
