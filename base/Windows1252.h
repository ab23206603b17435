#pragma once
// The Windows "ANSI" code page of Western Europe, used by the 8-bit data packets and the
// receipt printer.
// Every byte maps to one character (the five unassigned bytes to the C1 controls of the
// same value), so decoding never fails; encoding fails for characters outside the page.
#include <QByteArray>
#include <QString>
#include <optional>

namespace windows1252 {

QString decode(const char* data, qsizetype size);
inline QString decode(const QByteArray& bytes) { return decode(bytes.constData(), bytes.size()); }
// Empty optional when a character has no byte in the code page.
std::optional<QByteArray> encode(const QString& text);
// The first character of `text` that the code page cannot carry (0 when all can).
char32_t firstUnencodable(const QString& text);

} // namespace windows1252
