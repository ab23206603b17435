// The building blocks of the packet text: code page, entities, Base64 lines, value texts, the text
// store's search and the growing stream.
#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QLocale>
#include <clocale>

#include "accounting/DataPacketError.h"
#include "accounting/DataPacketFormat.h"
#include "base/Windows1252.h"
#include "accounting/XMLFile.h"
#include "accounting/XMLStringStream.h"
#include "db/Value.h"
#include "base/Reloj.h"

using db::FieldType;

// The page leaves five byte values unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D), and the round trip
// covers them too, so decode must give each byte a character of its own that encode maps back to
// the same byte.
TEST(Windows1252, EveryByteDecodesAndEncodesBack)
{
    QByteArray all;
    for (int i = 0; i < 256; ++i) all += char(i);
    const QString text = windows1252::decode(all);
    // One character per byte is what lets the checks below index the text by byte value.
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(text.at(0x80), QChar(0x20AC)); // euro sign
    EXPECT_EQ(text.at(0xF1), QChar(u'ñ'));
    EXPECT_EQ(text.at(0x9C), QChar(0x0153)); // œ
    const auto back = windows1252::encode(text);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, all);
}

// encode gives no value at all when a single character has no byte in the page. firstUnencodable
// names the culprit as a code point, 0x141 for Ł, and returns 0 when the whole text fits.
TEST(Windows1252, CharactersOutsideThePageAreRefusedNotReplaced)
{
    EXPECT_FALSE(windows1252::encode(QStringLiteral("Łódź")).has_value());
    EXPECT_EQ(windows1252::firstUnencodable(QStringLiteral("Cía Ł")), char32_t(0x141));
    EXPECT_EQ(windows1252::firstUnencodable(QStringLiteral("Cía € ñ")), char32_t(0));
}

// Escaping works on bytes, so the two UTF-8 bytes of í pass through untouched. The flag given to
// escape asks for semicolons, while the one given to unescape says to ignore them, which is why
// each pair of calls uses opposite values.
TEST(Entities, EscapedWithoutSemicolonsByDefaultAndReadBack)
{
    const QByteArray text = "D'Angelo & \"Cía\" <1> ";
    const QByteArray esc = datapacket::escape(text, false);
    // Without a terminator the entity name runs straight into the text after it, as in "&lt1".
    // Reading it back therefore depends on recognising the name itself, not on finding where it
    // ends.
    EXPECT_EQ(esc, QByteArray("D&aposAngelo &amp &quotCía&quot &lt1&gt "));
    EXPECT_EQ(datapacket::unescape(esc, true), text);
    const QByteArray withSemi = datapacket::escape(text, true);
    EXPECT_EQ(withSemi, QByteArray("D&apos;Angelo &amp; &quot;Cía&quot; &lt;1&gt; "));
    EXPECT_EQ(datapacket::unescape(withSemi, false), text);
}

TEST(Entities, SemicolonRulesAndBadEntities)
{
    // A null out marks input that must raise DataPacketError. An empty string could not serve as
    // the mark, because it would be a legitimate result.
    struct Case {
        const char* in;
        bool ignoreSemicolons;
        const char* out; // nullptr: refused
    };
    // The flag changes the result for the same bytes: "a&amp;b" keeps its semicolon when
    // semicolons are ignored and loses it when they are required. Names match in any letter case,
    // but numeric references, unknown names and cut-off names are refused.
    const Case cases[] = {
        {"a&amp;b", true, "a&;b"},   // the semicolon is an ordinary character
        {"a&amp;b", false, "a&b"},
        {"a&ampb", true, "a&b"},
        {"a&ampb", false, nullptr},  // semicolon required
        {"&AMP&Lt&gT&QUOT&aPoS", true, "&<>\"'"},
        {"x & y", true, nullptr},     // a bare ampersand
        {"&nbsp", true, nullptr},
        {"&#38;", true, nullptr},
        {"&", true, nullptr},
        {"&am", true, nullptr},
    };
    for (const Case& c : cases) {
        if (c.out) {
            EXPECT_EQ(datapacket::unescape(c.in, c.ignoreSemicolons), QByteArray(c.out)) << c.in;
        } else {
            try {
                datapacket::unescape(c.in, c.ignoreSemicolons);
                // Reached when unescape returns instead of throwing, so a silently accepted bad
                // entity fails the test.
                ADD_FAILURE() << "accepted " << c.in;
            } catch (const DataPacketError& e) {
                EXPECT_EQ(e.message(), QStringLiteral("Invalid Escaped AnsiString")) << c.in;
            }
        }
    }
}

// A full line holds 57 bytes, which become 57 / 3 * 4 = 76 characters. The 58th byte goes to a
// second line as 4 characters, padding included.
TEST(Base64Blocks, FiftyEightBytesTakeTwoLines)
{
    const QByteArray bytes(58, 'x');
    const QByteArray b64 = datapacket::toBase64Lines(bytes);
    const QList<QByteArray> lines = b64.split('\n');
    ASSERT_EQ(lines.size(), 2);
    // Splitting at the line feed leaves the carriage return on the first piece, hence 77
    // characters and not 76.
    EXPECT_EQ(lines[0], QByteArray(bytes.left(57).toBase64() + "\r"));
    EXPECT_EQ(lines[0].size(), 77);
    EXPECT_EQ(lines[1].size(), 4);
    EXPECT_EQ(datapacket::fromBase64Lenient(b64), bytes);
    // 57 bytes fill exactly one line, with no break after it.
    EXPECT_EQ(datapacket::toBase64Lines(QByteArray(57, 'y')).size(), 76);
    // Spaces, tabs and line breaks are skipped even inside a group of four, so this reads as
    // "QUJD".
    EXPECT_EQ(datapacket::fromBase64Lenient(" QU\r\nJD\t"), QByteArray("ABC"));
}

// Packet text must not follow the machine's settings. Both the Qt default locale and the C locale
// are switched to ones with a decimal comma, and the output must still carry a point.
TEST(ValueTexts, WrittenInOneFormWhateverTheLocale)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    std::setlocale(LC_ALL, "es_ES.UTF-8"); // may be missing; then C stays
    struct Case {
        QVariant value;
        FieldType type;
        const char* text;
    };
    // Currency counts ten-thousandths, so raw 125000 is 12.5 and raw 1 is 0.0001. Trailing zeros
    // are dropped, and milliseconds appear in a time just when they are not zero.
    const Case cases[] = {
        {QVariant::fromValue(Currency::fromRaw(125000)), FieldType::Currency, "12.5"},
        {QVariant::fromValue(Currency::fromRaw(-10000)), FieldType::Currency, "-1"},
        {QVariant::fromValue(Currency::fromRaw(1)), FieldType::Currency, "0.0001"},
        {QVariant(0.1), FieldType::Double, "0.1"},
        {QVariant(-1234567.25), FieldType::Double, "-1234567.25"},
        {QVariant(qint64(-42)), FieldType::Integer, "-42"},
        {QVariant(QDate(2023, 10, 31)), FieldType::Date, "2023-10-31"},
        {QVariant(QTime(8, 15, 0)), FieldType::Time, "08:15:00"},
        {QVariant(QTime(23, 59, 59, 120)), FieldType::Time, "23:59:59.120"},
        {QVariant(QDateTime(QDate(2023, 10, 31), QTime(8, 15))), FieldType::Timestamp, "2023-10-31 08:15:00"},
        {QVariant(true), FieldType::Boolean, "True"},
        {QVariant(false), FieldType::Boolean, "False"},
    };
    // The default settings describe the form formatValue writes, so each text must parse back to
    // the value it came from.
    const datapacket::ValueFormat ours;
    for (const Case& c : cases) {
        EXPECT_EQ(datapacket::formatValue(c.value, c.type), QByteArray(c.text)) << c.text;
        const auto back = datapacket::parseValue(c.text, c.type, ours);
        ASSERT_TRUE(back.has_value()) << c.text;
        // Currency is a custom type inside the variant, so it is taken out and compared as
        // Currency instead of relying on how QVariant compares such types.
        if (c.type == FieldType::Currency)
            EXPECT_EQ(back->value<Currency>(), c.value.value<Currency>()) << c.text;
        else
            EXPECT_EQ(*back, c.value) << c.text;
    }
    // Both locales belong to the whole process, so they are set again here for the tests that run
    // afterwards in it.
    std::setlocale(LC_ALL, "C");
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
}

// A packet may carry its own separators and date order, and parseValue must follow those instead
// of the defaults.
TEST(ValueTexts, ReadWithAPacketsOwnSettings)
{
    datapacket::ValueFormat f;
    f.decimalSeparator = ',';
    f.dateSeparator = '/';
    f.shortDateFormat = "dd/mm/yyyy";
    f.timeSeparator = '.';
    EXPECT_EQ(datapacket::parseValue("12,5", FieldType::Currency, f)->value<Currency>(), Currency::fromRaw(125000));
    // With a comma as decimal separator a point is an error, not an alternative. Digit grouping is
    // refused as well, so "1.234,5" is not read as 1234.5.
    EXPECT_FALSE(datapacket::parseValue("12.5", FieldType::Currency, f).has_value());
    EXPECT_FALSE(datapacket::parseValue("1.234,5", FieldType::Double, f).has_value());
    EXPECT_EQ(datapacket::parseValue("31/10/2023", FieldType::Date, f)->toDate(), QDate(2023, 10, 31));
    // The date and time parts each use their own separator, and the hour may have a single digit.
    EXPECT_EQ(datapacket::parseValue("31/10/2023 8.15.30", FieldType::Timestamp, f)->toDateTime(),
              QDateTime(QDate(2023, 10, 31), QTime(8, 15, 30)));
    f.shortDateFormat = "m/d/yy";
    // The window decides the century of a two-digit year. Next year lies well inside it, so in
    // 2024 the text "25" must give 2025. The year is taken from the clock to keep the case valid
    // as time passes, and 28 February exists in every year.
    f.twoDigitYearWindow = 50;
    const int thisYear = reloj::hoy().year();
    // The remainder can be a single digit, or 0 at the turn of a century, so the text is padded to
    // two digits below.
    const int yy = (thisYear + 1) % 100;
    EXPECT_EQ(datapacket::parseValue(QByteArray("2/28/") + QByteArray::number(yy).rightJustified(2, '0'), FieldType::Date, f)
                  ->toDate()
                  .year(),
              thisYear + 1);
    f.timeSeparator = ':';
    EXPECT_EQ(datapacket::parseValue("2:05 PM", FieldType::Time, f)->toTime(), QTime(14, 5));
    // On the twelve-hour clock 12 AM is midnight, so the hour becomes 0 instead of staying 12.
    EXPECT_EQ(datapacket::parseValue("12:00 AM", FieldType::Time, f)->toTime(), QTime(0, 0));
    // A fourth part after the ordinary time separator counts as milliseconds, besides the point
    // form that formatValue writes.
    EXPECT_EQ(datapacket::parseValue("10:20:30:400", FieldType::Time, f)->toTime(), QTime(10, 20, 30, 400));
}

TEST(ValueTexts, WrongValuesAreNoValues)
{
    const datapacket::ValueFormat f;
    // The list mixes bad syntax with well-formed texts that name nothing real, such as 30 February
    // and hour 25. "31-10-2023" fails because the default date order puts the year first.
    for (auto [text, type] : {std::pair{"abc", FieldType::Integer}, std::pair{"1,5", FieldType::Currency},
                              std::pair{"2023-02-30", FieldType::Date}, std::pair{"31-10-2023", FieldType::Date},
                              std::pair{"25:00:00", FieldType::Time}, std::pair{"yes", FieldType::Boolean},
                              std::pair{"1e", FieldType::Double}})
        EXPECT_FALSE(datapacket::parseValue(text, type, f).has_value()) << text;
    // A blank text is a valid null, which callers must tell apart from the missing result of an
    // unreadable text.
    EXPECT_TRUE(datapacket::parseValue("  ", FieldType::Integer, f)->isNull());
}

// typeFromName falls back to String without any error, so isTypeName is the way to learn whether a
// name was really listed.
TEST(TypeNames, UnlistedNamesAreTextsAndNamesAreExactLowerCase)
{
    EXPECT_EQ(datapacket::typeFromName("integer"), FieldType::Integer);
    EXPECT_EQ(datapacket::typeFromName("bcd"), FieldType::Currency);
    EXPECT_EQ(datapacket::typeFromName("memo"), FieldType::TextBlob);
    EXPECT_EQ(datapacket::typeFromName("Integer"), FieldType::String);
    EXPECT_EQ(datapacket::typeFromName("unknown"), FieldType::String);
    EXPECT_EQ(datapacket::typeFromName("nonsense"), FieldType::String);
    EXPECT_FALSE(datapacket::isTypeName("unknown"));
}

TEST(TextStore, SkipTableSearchIgnoresCaseAndStaysInRange)
{
    TXMLFile f;
    // The offsets below come from this text: "<ROW>" takes 0 to 4, the field element 5 to 21, and
    // "</row>" 22 to 27, followed by four blank characters.
    f.SetText("<ROW><Field name=\"a\"/></row>  \r\n");
    EXPECT_EQ(f.Find("<row>", 0, f.Size()), 0);
    EXPECT_EQ(f.Find("<field", 0, f.Size()), 5);
    EXPECT_EQ(f.Find("</row>", 0, f.Size()), 22);
    // The end of the range is exclusive. The closing tag needs bytes 22 to 27, so an end of 28
    // would find it and 27 does not.
    EXPECT_EQ(f.Find("</row>", 0, 27), -1); // must lie wholly inside the range
    EXPECT_EQ(f.Find("</row>", 23, f.Size()), -1);
    EXPECT_EQ(f.Find("", 0, f.Size()), -1);
    EXPECT_EQ(f.Find("<row>", 100, 200), -1);
    // FindAtEnd passes over the trailing spaces and line break, so the tag still counts as the end
    // of the text.
    EXPECT_EQ(f.FindAtEnd("</ROW>", 0, f.Size()), 22);
    EXPECT_EQ(f.FindAtEnd("<row>", 0, f.Size()), -1);
    // Case sensitivity applies to text already stored, without setting it again.
    f.SetCaseSensitive(true);
    EXPECT_EQ(f.Find("<row>", 0, f.Size()), -1);
    f.Clear();
    EXPECT_EQ(f.Find("<row>", 0, 10), -1);
}

TEST(TextStore, AgreesWithAPlainSearchOnManyPatterns)
{
    QByteArray text;
    // 7919 leaves 2 when divided by 13, so the letters advance by two and repeat every 13
    // characters: a, c, e, g, i, k, m, b and so on.
    for (int i = 0; i < 2000; ++i) text += char('a' + (i * 7919 % 13));
    TXMLFile f;
    f.SetText(text);
    const QByteArray lower = text.toLower();
    for (int len = 1; len <= 6; ++len)
        for (int start = 0; start < 1900; start += 37) {
            // The pattern is cut 11 characters past the start. That is less than the period of 13,
            // so the first match is at start + 11 and no earlier copy lies in between. Upper case
            // makes the search fold letters as well.
            const QByteArray pattern = text.mid(start + 11, len).toUpper();
            EXPECT_EQ(f.Find(pattern, start, f.Size()), lower.indexOf(pattern.toLower(), start)) << pattern.constData();
        }
}

// The constructor argument counts steps of 1024 bytes. When the buffer is full it grows to the
// size needed plus one step, so 5003 bytes give a capacity of 6027.
TEST(GrowingStream, GrowsByTheStepAndKeepsEveryByte)
{
    TXMLStringStream s(1);
    s.Write("abc");
    EXPECT_EQ(s.Size(), 3);
    EXPECT_EQ(s.Capacity(), 3 + 1024);
    const QByteArray big(5000, 'z');
    s << big;
    EXPECT_EQ(s.Capacity(), 5003 + 1024);
    EXPECT_EQ(s.Take(), QByteArray("abc") + big);
}

TEST(TextStore, MappingRefusalsAndRelease)
{
    TXMLFile f;
    // Returns the message of the refusal, or an empty text when the file was mapped.
    auto errorOf = [&](const QString& name) {
        try {
            f.MapFile(name, 1024);
        } catch (const DataPacketError& e) {
            return e.message();
        }
        return QString();
    };
    EXPECT_EQ(errorOf(QString()), QStringLiteral("No FileName Given..."));
    EXPECT_EQ(errorOf(QStringLiteral("/nonexistent/p.xml")), QStringLiteral("/nonexistent/p.xml\rDoes NOT Exist..."));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.xml"));
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(QByteArray(2000, 'x'));
    // Closing flushes the buffered bytes, so the mapping below sees all 2000 of them.
    out.close();
    EXPECT_TRUE(errorOf(path).contains(QStringLiteral("más de los 1024 admitidos")));
    // The second argument is the largest size accepted in bytes: 2000 exceeds 1024 but fits within
    // 4096. The refusal just before must leave the store able to map the same file.
    f.MapFile(path, 4096);
    EXPECT_EQ(f.Size(), 2000);
    EXPECT_EQ(f.Find("XX", 0, f.Size()), 0);
    // Clear must let go of the mapping as well as the text, since some platforms refuse to delete
    // a file that is still mapped.
    f.Clear();
    EXPECT_EQ(f.Size(), 0);
    EXPECT_TRUE(QFile::remove(path));
}
