#pragma once
// The building blocks of the XML data-packet text: entity escaping without closing semicolons,
// Base64 blocks in lines of 76, the field type names, and values as text in a given
// formatting (ours: "." decimals, "yyyy-mm-dd" dates, "hh:nn:ss" times, whatever the locale).
#include <QByteArray>
#include <QByteArrayView>
#include <QVariant>
#include <optional>

#include "db/Query.h"

namespace datapacket {

// "&amp", "&quot", "&apos", "&lt", "&gt", each followed by ";" when `semicolons`.
QByteArray escape(QByteArrayView text, bool semicolons);
// Reverses escape; entity names in any case. With `ignoreSemicolons` a ";" after an entity
// is an ordinary character, otherwise it is required. Throws DataPacketError on a bad entity.
QByteArray unescape(QByteArrayView text, bool ignoreSemicolons);

// Standard Base64 with "=" padding, CR LF between lines of 76 characters.
QByteArray toBase64Lines(QByteArrayView bytes);
// Skips every character outside the alphabet (line breaks included).
QByteArray fromBase64Lenient(QByteArrayView text);

// Field types of the packet by name. An unlisted name reads as a text field.
bool isTypeName(QByteArrayView name);
db::FieldType typeFromName(QByteArrayView name);
// Name written for a field type of ours.
QByteArray nameOfType(db::FieldType type);
// Kinds of field: "data", "calculated", "lookup", "internalcalc", "aggregate".
QByteArray normalizedKind(QByteArrayView kind);

// Formatting of numbers and dates of a packet (the settings a 2.2 packet may carry).
struct ValueFormat {
    char decimalSeparator = '.';
    char thousandSeparator = ',';
    char dateSeparator = '-';
    char timeSeparator = ':';
    char listSeparator = ';';
    QByteArray shortDateFormat = "yyyy-mm-dd";
    QByteArray shortTimeFormat = "hh:nn:ss:zzz";
    QByteArray timeAM = "AM";
    QByteArray timePM = "PM";
    int twoDigitYearWindow = 50;
    int currencyDecimals = 2;
    int currencyFormat = 0;
    int negCurrFormat = 1;
    QByteArray currencyString = "$";
};

// The text of a value as our writer puts it: numbers with ".", dates "yyyy-mm-dd", times
// "hh:nn:ss" (".zzz" when there are milliseconds), time stamps both with a blank between,
// Booleans "True"/"False". Texts and bytes are not handled here.
QByteArray formatValue(const QVariant& value, db::FieldType type);
// Reads a value of a non-text field written with the given formatting: a null QVariant for
// an empty text, no value when the text is not one of that type.
std::optional<QVariant> parseValue(QByteArrayView text, db::FieldType type, const ValueFormat& format);

} // namespace datapacket
