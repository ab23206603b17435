/*
 * Implements the shared rules of the SEPA files: cleaning text to the permitted characters,
 * checking IBAN, BIC and creditor identifiers, formatting values, choosing collection days and
 * saving the result. Validators answer true or false without throwing, the Check functions append
 * a warning to the caller's list, and file saving and letter conversion throw EVelmora on failure.
 * Text meant for XML goes through SepaXml, which cleans, cuts and then escapes. The one table they
 * share is constant.
 */
#include "treasury/sepa/SEPACommon.h"

#include <QRandomGenerator>
#include <QSaveFile>
#include <QTimeZone>
#include <QUuid>

#include <algorithm>
#include <array>

#include "base/Excepciones.h"
#include "base/UtilidadesDigitosControl.h"
#include "treasury/sepa/SepaLineWriter.h"
#include "base/Reloj.h"

namespace {

// Outcome of every ASCII character: itself, a substitute, or a space.
constexpr std::array<char16_t, 128> makeAsciiTable()
{
    std::array<char16_t, 128> t{};
    for (int c = 0; c < 128; ++c) {
        const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
            || c == ' ' || c == '\'' || c == '(' || c == ')' || c == '+' || c == ','
            || c == '-' || c == '.' || c == '/' || c == ':' || c == '?';
        t[c] = kept ? char16_t(c) : u' ';
    }
    t['$'] = u'.';
    t['%'] = u'.';
    t['*'] = u'.';
    t['&'] = u'+';
    return t;
}
constexpr std::array<char16_t, 128> kAscii = makeAsciiTable();

// Maps one UTF-16 unit to one unit, so the length of a text is kept. German umlauts lose their
// dots and ß becomes a single s; other characters beyond ASCII, accented Spanish letters included,
// become a space.
char16_t cleanUnit(char16_t c)
{
    if (c < 128)
        return kAscii[c];
    switch (c) {
    case u'\u00C4': return u'A';
    case u'\u00D6': return u'O';
    case u'\u00DC': return u'U';
    case u'\u00E4': return u'a';
    case u'\u00F6': return u'o';
    case u'\u00FC': return u'u';
    case u'\u00DF': return u's';
    default: return u' ';
    }
}

bool isUpperOrDigit(QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'); }
bool isUpper(QChar c) { return c >= u'A' && c <= u'Z'; }
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

} // namespace

// Cleans text and then cuts it to maxLength; a negative maxLength means no limit. For example,
// "Müller & Co" with a limit of 8 gives "Muller +".
QString SepaText(const QString& text, int maxLength)
{
    // Fast path: nothing to change.
    const qsizetype n = text.size();
    bool clean = true;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c >= 128 || kAscii[c] != c) {
            clean = false;
            break;
        }
    }
    if (clean)
        return (maxLength >= 0 && n > maxLength) ? text.left(maxLength) : text;

    QString out;
    out.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        // An emoji takes two UTF-16 units; handled singly it would leave two spaces.
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            ++i; // one character outside the basic plane: one space
            out.append(QChar(u' '));
            continue;
        }
        out.append(QChar(cleanUnit(c)));
    }
    if (maxLength >= 0 && out.size() > maxLength)
        out.truncate(maxLength);
    return out;
}

bool SepaTextIsValid(const QString& text, int maxLength)
{
    // Same answer as comparing with SepaText(text, maxLength), without building
    // it: any character that is not kept changes the text, and so does a cut.
    if (maxLength >= 0 && text.size() > maxLength)
        return false;
    const char16_t* p = reinterpret_cast<const char16_t*>(text.constData());
    for (qsizetype i = 0, n = text.size(); i < n; ++i)
        if (p[i] >= 128 || kAscii[p[i]] != p[i])
            return false;
    return true;
}

// Gives upper case without spaces and trims control characters at both ends; those in the middle
// stay and fail the later shape checks. Spaces go first, so a tab behind a leading space is
// trimmed too.
QString NormalizeSepaId(const QString& text)
{
    QString s = text.toUpper();
    s.remove(QChar(u' '));
    qsizetype b = 0, e = s.size();
    while (b < e && s.at(b).unicode() < 32)
        ++b;
    while (e > b && s.at(e - 1).unicode() < 32)
        --e;
    return s.mid(b, e - b);
}

// Digits stay and A to Z become 10 to 35, so ES12 turns into 142812. Anything else, lower case
// included, throws; IsValidCreditorId turns that into false.
QString LettersToDigits(const QString& text)
{
    QString out;
    out.reserve(text.size() * 2);
    for (QChar c : text) {
        if (isDigit(c))
            out.append(c);
        else if (isUpper(c))
            out.append(QString::number(c.unicode() - u'A' + 10));
        else
            throw EVelmora(QStringLiteral("Invalid character!"));
    }
    return out;
}

int Mod97Remainder(const QString& digits)
{
    // The program's one MOD 97 routine; digit by digit it gives the same
    // remainder as reducing 9-digit chunks.
    return Modulo97(digits);
}

namespace {

// Country letters, check digits, then 1 to 30 letters or digits.
bool hasIbanShape(const QString& s)
{
    if (s.size() < 5 || s.size() >= 35)
        return false;
    if (!isUpper(s[0]) || !isUpper(s[1]) || !isDigit(s[2]) || !isDigit(s[3]))
        return false;
    for (qsizetype i = 4; i < s.size(); ++i)
        if (!isUpperOrDigit(s[i]))
            return false;
    return true;
}

// ISO 7064 MOD 97-10 of an IBAN of the right shape: the first four characters
// moved to the end, letters read as 10..35; valid when the remainder is 1.
// Check digits 00 and 01 are never valid (as in ValidaIBAN).
bool ibanCheckDigitsHold(const QString& s)
{
    // Modulo 97 cannot tell 00 from 97 or 01 from 98, so the remainder alone could let these
    // through.
    if (s[2] == u'0' && (s[3] == u'0' || s[3] == u'1'))
        return false;
    int r = 0;
    const qsizetype n = s.size();
    for (qsizetype k = 0; k < n; ++k) {
        // Starting at index 4 and wrapping round reads the text as if the first four characters
        // stood at the end, without building a new string.
        const char16_t c = s[(k + 4) % n].unicode();
        // A letter adds two digits, so the remainder is scaled by 100: with r = 5, the letter A
        // gives (500 + 10) % 97 = 25. Reducing at each step keeps r below 97, far from overflow.
        r = c <= u'9' ? (r * 10 + (c - u'0')) % 97 : (r * 100 + (c - u'A' + 10)) % 97;
    }
    return r == 1;
}

} // namespace

bool IsValidIban(const QString& iban) noexcept
{
    // NormalizeSepaId allocates and could throw, which under noexcept would end the program; a
    // failure counts as invalid.
    try {
        // A stored IBAN is already normalised; only an unshaped one is normalised again.
        if (hasIbanShape(iban))
            return ibanCheckDigitsHold(iban);
        const QString s = NormalizeSepaId(iban);
        return hasIbanShape(s) && ibanCheckDigitsHold(s);
    } catch (...) {
        return false;
    }
}

// Moves the first four characters behind the national identifier and wants remainder 1. For
// example, DE98ZZZ09999999999 is checked as 09999999999DE98, which becomes 09999999999131498 and
// leaves 1.
bool IsValidCreditorId(const QString& creditorId) noexcept
{
    try {
        const QString s = NormalizeSepaId(creditorId);
        // Shape: country letters, check digits, 3-character business code, then the
        // national identifier (1 to 28 characters).
        if (s.size() < 8 || s.size() >= 36)
            return false;
        if (!isUpper(s[0]) || !isUpper(s[1]) || !isDigit(s[2]) || !isDigit(s[3]))
            return false;
        for (int i = 4; i < 7; ++i)
            if (!SepaTextIsValid(QString(s[i]), 1) || s[i] == u' ')
                return false;
        // The business code (places 5-7) takes no part in the check.
        return Mod97Remainder(LettersToDigits(s.mid(7) + s.left(4))) == 1;
    } catch (...) {
        return false;
    }
}

namespace {

// ISO 9362: bank code and country are letters; the location's second
// character is never "O" (test BICs).
bool hasBicShape(const QString& s)
{
    if (s.size() != 8 && s.size() != 11)
        return false;
    for (int i = 0; i < 6; ++i)
        if (!isUpper(s[i]))
            return false;
    if (!isUpperOrDigit(s[6]) || s[6] == u'0' || s[6] == u'1')
        return false;
    if (!isUpperOrDigit(s[7]) || s[7] == u'O')
        return false;
    for (qsizetype i = 8; i < s.size(); ++i)
        if (!isUpperOrDigit(s[i]))
            return false;
    return true;
}

} // namespace

bool IsValidBic(const QString& bic) noexcept
{
    // A text of that shape is its own normal form.
    return hasBicShape(bic) || hasBicShape(NormalizeSepaId(bic));
}

// Looks at the country letters alone; shape and check digits are not examined. The first test
// spares an already normalised IBAN the second.
bool IsSpanishIban(const QString& iban) noexcept
{
    return iban.startsWith(QLatin1String("ES")) || NormalizeSepaId(iban).startsWith(QLatin1String("ES"));
}

// Gives 32 upper-case hexadecimal digits without hyphens. If no UUID can be made, a random number
// of 5 to 10 digits serves instead.
QString NewSepaId()
{
    const QUuid id = QUuid::createUuid();
    if (id.isNull())
        return QString::number(QRandomGenerator::global()->bounded(10000, 2147483647));
    return QString::fromLatin1(id.toByteArray(QUuid::Id128)).toUpper();
}

QString FormatSepaAmount(Currency amount, int digits)
{
    return QString::fromStdString(amount.toString(digits));
}

QString FormatSepaDate(const QDate& date)
{
    // An invalid date gives an empty string, so the caller's element is written without content.
    return date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

QString FormatSepaDateTime(const QDateTime& moment)
{
    // Converted to UTC first, as the trailing Z promises: 10:30 at +02:00 ends as 08:30:00.000Z.
    return moment.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

QString FormatSepaBoolean(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString FormatSepaWarningDate(const QDate& date)
{
    return date.isValid() ? date.toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

bool IsWholeCents(Currency amount)
{
    // The raw value counts ten-thousandths: 12.34 is 123400 and passes, 12.345 is 123450 and does
    // not.
    return amount.raw() % 100 == 0;
}

// Counts business days after the given date, skipping Saturdays and Sundays. CORE in the two
// schemas named below needs 5 for FRST and OOFF and 2 for other sequence types; everything else
// needs 1. For example, from a Friday with 2 days, Monday is the first and Tuesday the result. An
// invalid date means counting from today.
QDate FirstCollectionDay(const QString& localInstrument, const QString& sequenceType,
                         const QString& schema, const QDate& date)
{
    int businessDays = 1;
    if (localInstrument == QLatin1String("CORE")
        && (schema == sepa::kPain008_002_02 || schema == sepa::kPain008_003_02)) {
        businessDays = (sequenceType == QLatin1String("FRST") || sequenceType == QLatin1String("OOFF")) ? 5 : 2;
    }
    QDate day = date.isValid() ? date : reloj::hoy();
    for (int i = 0; i < businessDays; ++i) {
        day = day.addDays(1);
        while (day.dayOfWeek() >= 6)
            day = day.addDays(1);
    }
    return day;
}

void CheckSepaText(QStringList& warnings, const QString& name, const QString& value, int maxLength)
{
    if (!SepaTextIsValid(value, maxLength))
        warnings.append(name + QStringLiteral(" \"%1\" no válido.").arg(value));
}

// Looks for an exact match; an empty value passes only if the list holds an empty entry. The
// warning shows shownAs, not the list, so keep the two in step.
void CheckSepaCode(QStringList& warnings, const QString& name, const QString& value,
                   std::initializer_list<QStringView> allowed, const QString& shownAs)
{
    if (std::find(allowed.begin(), allowed.end(), QStringView(value)) == allowed.end())
        warnings.append(name + QStringLiteral(" \"%1\" no válido (valores válidos: %2).").arg(value, shownAs));
}

QString SepaXmlEscape(const QString& text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const QChar c = text.at(i);
        if (c == u'&' || c == u'<' || c == u'>' || c == u'"')
            break;
        ++i;
    }
    if (i == n)
        return text;
    QString out = text.left(i);
    // A single pass looks at each source character once, so the ampersand of an entity just added
    // is not escaped again.
    for (; i < n; ++i) {
        const QChar c = text.at(i);
        switch (c.unicode()) {
        case u'&': out += QLatin1String("&amp;"); break;
        case u'<': out += QLatin1String("&lt;"); break;
        case u'>': out += QLatin1String("&gt;"); break;
        case u'"': out += QLatin1String("&quot;"); break;
        default: out += c;
        }
    }
    return out;
}

// The cut comes before escaping, so maxLength counts text characters and an entity cannot be
// split.
QString SepaXml(const QString& text, int maxLength)
{
    return SepaXmlEscape(SepaText(text, maxLength));
}

void WriteSepaDocumentStart(SepaLineWriter& stream, const QString& schema, const QString& root)
{
    const QString ns = QStringLiteral("urn:iso:std:iso:20022:tech:xsd:") + SepaXml(schema);
    stream.WriteLine("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    stream.WriteLine(QStringLiteral("<Document xmlns=\"") + ns
                     + QStringLiteral("\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:schemaLocation=\"")
                     + ns + QLatin1Char(' ') + SepaXml(schema) + QStringLiteral(".xsd\">"));
    // Document and root stay open; WriteSepaDocumentEnd must get the same root to close them.
    stream.WriteLine(QLatin1Char('<') + root + QLatin1Char('>'));
}

void WriteSepaDocumentEnd(SepaLineWriter& stream, const QString& root)
{
    stream.WriteLine(QStringLiteral("</") + root + QLatin1Char('>'));
    stream.WriteLine("</Document>");
}

// QSaveFile writes to a temporary file and commit puts it in place of the old one, so after a
// failure an existing file keeps its contents.
void SaveSepaFile(const QByteArray& data, const QString& fileName)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EVelmora(QStringLiteral("No se puede crear el fichero \"%1\": %2").arg(fileName, file.errorString()));
    if (file.write(data) != data.size()) {
        // Read before cancelWriting, so that the message tells why the write failed.
        const QString error = file.errorString();
        file.cancelWriting();
        throw EVelmora(QStringLiteral("No se puede escribir el fichero \"%1\": %2").arg(fileName, error));
    }
    if (!file.commit())
        throw EVelmora(QStringLiteral("No se puede guardar el fichero \"%1\": %2").arg(fileName, file.errorString()));
}
