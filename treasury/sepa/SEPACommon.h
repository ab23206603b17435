#pragma once
// Shared rules of the SEPA payment files: text cleaning to the SEPA character
// set, IBAN / BIC / creditor identifier checks, value formats, identifiers,
// first collection day and the document frame.
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <initializer_list>

#include "base/Currency.h"

class SepaLineWriter;

namespace sepa {
inline const QString kPain008_001_02 = QStringLiteral("pain.008.001.02");
inline const QString kPain008_002_02 = QStringLiteral("pain.008.002.02");
inline const QString kPain008_003_02 = QStringLiteral("pain.008.003.02");
inline const QString kPain001_001_03 = QStringLiteral("pain.001.001.03");
inline const QString kPain001_002_03 = QStringLiteral("pain.001.002.03");
inline const QString kPain001_003_03 = QStringLiteral("pain.001.003.03");
inline const QString kNotProvided = QStringLiteral("NOTPROVIDED");
}

// Cleans `text` to the SEPA character set; cuts it to `maxLength` characters
// when maxLength >= 0. Every character has an outcome, so this never fails.
QString SepaText(const QString& text, int maxLength = -1);
// True when SepaText(text, maxLength) == text (an empty text is valid).
bool SepaTextIsValid(const QString& text, int maxLength);

// Upper case, every space removed, leading/trailing control characters removed.
QString NormalizeSepaId(const QString& text);

// "0"-"9" stay, "A"-"Z" become 10..35; anything else throws EVelmora("Invalid character!").
QString LettersToDigits(const QString& text);
// Remainder modulo 97 of a decimal digit string; throws EVelmora on an empty
// string or a non-digit.
int Mod97Remainder(const QString& digits);

bool IsValidIban(const QString& iban) noexcept;
bool IsValidBic(const QString& bic) noexcept;
bool IsValidCreditorId(const QString& creditorId) noexcept;
bool IsSpanishIban(const QString& iban) noexcept;

// 32 upper-case hexadecimal digits of a new GUID.
QString NewSepaId();

// "." decimals, exactly `digits` places, no thousands separator ("1234.50").
QString FormatSepaAmount(Currency amount, int digits = 2);
// "yyyy-MM-dd"; empty for a null date.
QString FormatSepaDate(const QDate& date);
// UTC with milliseconds: 2024-05-02T08:15:30.250Z.
QString FormatSepaDateTime(const QDateTime& moment);
QString FormatSepaBoolean(bool value);
// Dates inside warnings, as the user reads them (dd/MM/yyyy).
QString FormatSepaWarningDate(const QDate& date);
// True when the amount has at most two decimals.
bool IsWholeCents(Currency amount);

// Earliest collection date for the local instrument and sequence type under
// `schema`, counted in business days (Monday to Friday) from `date`, or from
// today when `date` is null.
QDate FirstCollectionDay(const QString& localInstrument, const QString& sequenceType,
                         const QString& schema, const QDate& date);

// What one validation run hands down to every element: the effective schema,
// the day it runs on (read once, not per element) and, for the transactions
// of a direct-debit block, the block's sequence type.
struct SepaValidation {
    const QString& schema;
    QDate today;
    QString sequenceType;
};

// Appends "<name> \"<value>\" no válido." when `value` is not SEPA text of at
// most `maxLength` characters.
void CheckSepaText(QStringList& warnings, const QString& name, const QString& value, int maxLength);

// Appends "<name> \"<value>\" no válido (valores válidos: <shownAs>)." when
// `value` is none of `allowed`.
void CheckSepaCode(QStringList& warnings, const QString& name, const QString& value,
                   std::initializer_list<QStringView> allowed, const QString& shownAs);

// XML text escaping of & < > and " (cleaned texts never hold them; kept as a guard).
QString SepaXmlEscape(const QString& text);
// Cleaned (SepaText) and escaped: every text value goes through here when written.
QString SepaXml(const QString& text, int maxLength = -1);

// Document frame: declaration, Document tag with its attributes in fixed order,
// root start tag; and the matching end.
void WriteSepaDocumentStart(SepaLineWriter& stream, const QString& schema, const QString& root);
void WriteSepaDocumentEnd(SepaLineWriter& stream, const QString& root);
// Stores `data` under `fileName` whole or not at all (temporary file, then
// rename over any existing file). Throws EVelmora with a Spanish message.
void SaveSepaFile(const QByteArray& data, const QString& fileName);
