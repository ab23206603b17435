/*
 * Checks the building blocks of the SEPA files from the bottom up: cleaning text, checking IBANs,
 * BICs and creditor identifiers, formatting amounts and dates, and computing the first collection
 * day. On top of these come the bank and account elements, the line writer, the document frame and
 * saving the file. Most tests walk a table of inputs and expected results; two others compare the
 * functions with a second way of computing the same answer on random input. Apart from the two
 * tests that save files, they work in memory and share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>

#include "base/Excepciones.h"
#include "base/UtilidadesDigitosControl.h"
#include "treasury/sepa/AccountIdentification.h"
#include "treasury/sepa/FinancialInstitution.h"
#include "treasury/sepa/SEPACommon.h"
#include "treasury/sepa/SepaLineWriter.h"
#include "treasury/tests/SepaTestData.h"
#include "base/Reloj.h"

namespace {

// Check digits computed here, independently of the code under test.
QString withCheckDigits(const QString& country, const QString& bban)
{
    // The country and a 00 placeholder go behind the account part, and letters become two digits,
    // A = 10 to Z = 35, so ES00 is written 142800.
    QString digits;
    for (QChar c : bban + country + QStringLiteral("00"))
        digits += c.isDigit() ? QString(c) : QString::number(c.unicode() - u'A' + 10);
    // Keeps only the remainder after each digit, so the value never exceeds 969 and the length of
    // the account does not matter.
    int r = 0;
    for (QChar c : digits)
        r = (r * 10 + (c.unicode() - u'0')) % 97;
    // The remainder is 0 to 96, so the check digits are 98 down to 02, padded to two places. For
    // the account 21000418450200051332 the remainder is 7 and 98 - 7 gives 91.
    return country + QStringLiteral("%1").arg(98 - r, 2, 10, QLatin1Char('0')) + bban;
}

} // namespace

using sepatest::money;

TEST(SepaText, CleansEveryCharacterToTheSepaSet)
{
    struct Case { QString in; QString out; };
    // Accented letters are not treated alike: umlauts lose their dots and ß becomes one s, but ñ,
    // é and ç turn into a space. The ampersand becomes a plus, while %, $ and * become full stops.
    // In the long symbol case the 17 characters after the b give 17 spaces, so one character in is
    // one character out.
    const Case cases[] = {
        {QStringLiteral("Logroño"), QStringLiteral("Logro o")},
        {QStringLiteral("Peña & Hijos"), QStringLiteral("Pe a + Hijos")},
        {QStringLiteral("100% $5 *"), QStringLiteral("100. .5 .")},
        {QStringLiteral("Müller Straße"), QStringLiteral("Muller Strase")},
        {QStringLiteral("ÄÖÜäöüß"), QStringLiteral("AOUaous")},
        {QStringLiteral("José Barça"), QStringLiteral("Jos  Bar a")},
        {QStringLiteral("<a href=\"x\">"), QStringLiteral(" a href  x  ")},
        {QStringLiteral("'()+,-./:? AZaz09"), QStringLiteral("'()+,-./:? AZaz09")},
        {QStringLiteral("a\tb\r\n;_#@!=[]{}|~\\^`"), QStringLiteral("a b") + QString(17, QLatin1Char(' '))},
        {QStringLiteral("5 €"), QStringLiteral("5  ")},
        {QStringLiteral("x😀y"), QStringLiteral("x y")}, // one character outside the BMP: one space
        {QString(), QString()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SepaText(c.in), c.out) << c.in.toStdString();
        // Cleaned text must itself pass the check; the limit of -1 means no maximum length.
        EXPECT_TRUE(SepaText(c.in).size() == 0 || SepaTextIsValid(SepaText(c.in), -1));
    }
}

TEST(SepaText, CutsToTheMaximumAfterCleaning)
{
    // 70 letters A followed by five others, so the cut at 70 removes exactly the five.
    const QString name75 = QString(70, QLatin1Char('A')) + QStringLiteral("BCDEF");
    EXPECT_EQ(SepaText(name75, 70), QString(70, QLatin1Char('A')));
    EXPECT_FALSE(SepaTextIsValid(name75, 70));
    EXPECT_TRUE(SepaTextIsValid(name75, 75));
    EXPECT_TRUE(SepaTextIsValid(name75, -1));
    // Three ñ become three spaces and are then cut to two; nothing is trimmed.
    EXPECT_EQ(SepaText(QStringLiteral("ñññ"), 2), QStringLiteral("  "));
    // A maximum of 0 is a real limit that leaves nothing, unlike -1.
    EXPECT_EQ(SepaText(QStringLiteral("abc"), 0), QString());
    EXPECT_TRUE(SepaTextIsValid(QString(), 0));
    EXPECT_FALSE(SepaTextIsValid(QStringLiteral("Logroño"), 70));
    EXPECT_FALSE(SepaTextIsValid(QStringLiteral("a&b"), 70));
}

TEST(SepaText, ValidityAgreesWithCleaningForAnyText)
{
    // The check never builds the cleaned text; it must still give the same answer.
    QRandomGenerator rng(20241217);
    // One round in three starts from cleaned text, and every second one of those then gets one
    // character replaced by a code below 256. This gives valid texts, texts spoiled by one
    // character and plain random ones. The fixed seed repeats the same sequence on each run.
    for (int round = 0; round < 5000; ++round) {
        QString text = sepatest::randomText(rng);
        if (round % 3 == 0) // mostly clean texts, where a single character decides
            text = SepaText(text);
        if (round % 6 == 0 && !text.isEmpty())
            text[rng.bounded(0, int(text.size()))] = QChar(char16_t(rng.bounded(0, 0x100)));
        // The upper bound is exclusive, so the limit runs from -1, no limit, through 0 to 99.
        const int max = rng.bounded(-1, 100);
        ASSERT_EQ(SepaTextIsValid(text, max), SepaText(text, max) == text) << text.toStdString() << " / " << max;
    }
}

TEST(SepaIds, NormalizeRemovesSpacesAndOuterControlCharacters)
{
    // Letters go to upper case and spaces disappear everywhere, but tabs and line ends are removed
    // only at the two ends. The tab inside ES, tab, 91 stays, so such an identifier later fails
    // its check.
    EXPECT_EQ(NormalizeSepaId(QStringLiteral("\tes91 2100 0418\r\n")), QStringLiteral("ES9121000418"));
    EXPECT_EQ(NormalizeSepaId(QStringLiteral(" caix esbb ")), QStringLiteral("CAIXESBB"));
    EXPECT_EQ(NormalizeSepaId(QStringLiteral("ES\t91")), QStringLiteral("ES\t91"));
    EXPECT_EQ(NormalizeSepaId(QString()), QString());
}

TEST(SepaIds, LettersToDigitsAndMod97)
{
    // E is 14, S is 28 and digits stay as they are, giving 142800; A, Z and 9 give 10, 35 and 9.
    // Lower-case letters are refused, so callers have to normalise first.
    EXPECT_EQ(LettersToDigits(QStringLiteral("ES00")), QStringLiteral("142800"));
    EXPECT_EQ(LettersToDigits(QStringLiteral("AZ9")), QStringLiteral("10359"));
    EXPECT_THROW(LettersToDigits(QStringLiteral("Ab")), EVelmora);
    // Uses a try block instead of EXPECT_THROW because the message text is checked as well.
    try {
        LettersToDigits(QStringLiteral("-"));
        ADD_FAILURE() << "no error";
    } catch (const EVelmora& e) {
        EXPECT_STREQ(e.what(), "Invalid character!");
    }
    EXPECT_EQ(Mod97Remainder(QStringLiteral("1")), 1);
    EXPECT_EQ(Mod97Remainder(QStringLiteral("97")), 0);
    EXPECT_EQ(Mod97Remainder(QStringLiteral("123456789")), 123456789 % 97);
    // GB82 WEST 1234 5698 7654 32 rearranged: remainder 1.
    EXPECT_EQ(Mod97Remainder(QStringLiteral("3214282912345698765432161182")), 1);
    // Twenty nines exceed a 64-bit integer. 10 to the 20th leaves 73 modulo 97, so one less leaves
    // 72.
    EXPECT_EQ(Mod97Remainder(QStringLiteral("99999999999999999999")), 72); // split into 9-digit chunks
    // Empty text is an error rather than remainder 0.
    EXPECT_THROW(Mod97Remainder(QString()), EVelmora);
    EXPECT_THROW(Mod97Remainder(QStringLiteral("12a")), EVelmora);
}

TEST(SepaIds, Iban)
{
    struct Case { QString iban; bool valid; };
    // Two letters, two check digits and 30 characters make 34, the longest length accepted. One
    // more must fail although its check digits are correct, so only the length can be the reason.
    const QString len34 = withCheckDigits(QStringLiteral("ES"), QString(30, QLatin1Char('7')));
    const QString len35 = withCheckDigits(QStringLiteral("ES"), QString(31, QLatin1Char('7')));
    ASSERT_EQ(len34.size(), 34);
    ASSERT_EQ(len35.size(), 35);
    const Case cases[] = {
        {QStringLiteral("es91 2100 0418 4502 0005 1332"), true},
        {QStringLiteral("ES9121000418450200051332"), true},
        {QStringLiteral("ES9121000418450200051333"), false},
        {QStringLiteral("ES9221000418450200051332"), false},
        {QStringLiteral("gb82 west 1234 5698 7654 32"), true},
        {QStringLiteral("DE89370400440532013000"), true},
        {len34, true},
        {len35, false},
        {QStringLiteral("ES91-2100-0418-4502-0005-1332"), false},
        {QStringLiteral("ES91 2100 0418 4502 0005 133ü"), false},
        {QStringLiteral("ES91\t21000418450200051332"), false},
        {QString(), false},
        {QStringLiteral("1"), false}, // remainder 1, but no country and check digits
        {QStringLiteral("0000000000000001"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsValidIban(c.iban), c.valid) << c.iban.toStdString();
    // Check digits 00 and 01 never occur, though they leave the same remainder as 97 and 98.
    int found = 0;
    // Raising n by one adds 10 to the 6th to the number being checked, which is 27 modulo 97. So
    // 97 consecutive values of n hit each remainder once, and the search finds one 97 and one 98
    // well before 2000.
    for (int n = 0; n < 2000 && found < 2; ++n) {
        const QString iban = withCheckDigits(QStringLiteral("ES"), QStringLiteral("%1").arg(n, 20, 10, QLatin1Char('0')));
        const QString check = iban.mid(2, 2);
        if (check != QLatin1String("97") && check != QLatin1String("98"))
            continue;
        ++found;
        EXPECT_TRUE(IsValidIban(iban));
        QString alias = iban;
        // The check digits end the rearranged number, so replacing 97 by 00 or 98 by 01 takes away
        // exactly 97 and leaves the remainder at 1. The arithmetic alone cannot tell them apart;
        // the check has to refuse these digits by value.
        alias.replace(2, 2, check == QLatin1String("97") ? QStringLiteral("00") : QStringLiteral("01"));
        EXPECT_FALSE(IsValidIban(alias)) << alias.toStdString();
    }
    EXPECT_EQ(found, 2);
    // Looks only at the country after normalising, so a lower-case and incomplete IBAN still
    // counts as Spanish.
    EXPECT_TRUE(IsSpanishIban(QStringLiteral(" es91 2100")));
    EXPECT_FALSE(IsSpanishIban(QStringLiteral("DE89370400440532013000")));
    EXPECT_FALSE(IsSpanishIban(QString()));
}

TEST(SepaIds, IbanAgreesWithTheCoreRoutine)
{
    // Stored, raw and broken IBANs: the check equals shape + the program's ValidaIBAN.
    QRandomGenerator rng(97);
    const char16_t pool[] = u"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcz -\t\u00F1";
    for (int round = 0; round < 20000; ++round) {
        QString iban = sepatest::spanishIban(rng.bounded(0, 1 << 30));
        // Zero, one or two edits, so part of the rounds keep the generated IBAN untouched and the
        // comparison also covers accepted values.
        const int edits = rng.bounded(0, 3);
        for (int e = 0; e < edits; ++e) {
            const int at = rng.bounded(0, int(iban.size()));
            // std::size counts the terminating null of the literal; the minus one keeps it out of
            // the draw.
            const QChar c(pool[rng.bounded(0, int(std::size(pool)) - 1)]);
            if (rng.bounded(0, 2))
                iban[at] = c;
            else
                iban.insert(at, c);
        }
        const QString n = NormalizeSepaId(iban);
        // At least five characters and at most 34: two letters, two digits, then one or more
        // letters or digits.
        bool shaped = n.size() >= 5 && n.size() < 35;
        for (qsizetype i = 0; shaped && i < n.size(); ++i) {
            const QChar c = n[i];
            const bool letter = c >= u'A' && c <= u'Z', digit = c >= u'0' && c <= u'9';
            // The position decides: indexes 0 and 1 must be letters, 2 and 3 digits, and the rest
            // may be either. The loop ends at the first character that does not fit.
            shaped = i < 2 ? letter : i < 4 ? digit : (letter || digit);
        }
        // ValidaIBAN gets the normalised text and is called only if the shape fits, because of the
        // short-circuit.
        ASSERT_EQ(IsValidIban(iban), shaped && ValidaIBAN(n)) << iban.toStdString();
    }
}

TEST(SepaIds, Bic)
{
    struct Case { const char* bic; bool valid; };
    // Lengths 8 and 11 are accepted, while 7, 9, 10 and 12 are not. Spaces and lower case pass
    // because the identifier is normalised before the check.
    const Case cases[] = {
        {"CAIXESBBXXX", true}, {"BSCHESMM", true}, {" caix esbb xxx ", true}, {"CCRIES2A", true},
        {"CAIXESBBX", false}, {"CAIXESB", false}, {"CAIXESBBXX", false}, {"CAIXESBBXXXX", false},
        {"1AIXESBB", false},   // bank code is letters
        {"CAIXES1B", false},   // location may not start with 0 or 1
        {"CAIXESBO", false},   // location ending in O is a test BIC
        {"CAIX-SBB", false}, {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsValidBic(QString::fromLatin1(c.bic)), c.valid) << c.bic;
}

TEST(SepaIds, CreditorIdentifier)
{
    struct Case { QString id; bool valid; };
    // The three characters after the check digits can change from 000 to ZZZ without affecting the
    // result, while a changed check digit or a changed last digit is refused. ES97000 with nothing
    // behind it fails, and so does an identifier of 36 characters.
    const Case cases[] = {
        {QStringLiteral("ES97000B12345678"), true},
        {QStringLiteral("es97 000 b1234 5678"), true},
        {QStringLiteral("ES97ZZZB12345678"), true}, // the business code takes no part in the check
        {QStringLiteral("ES98000B12345678"), false},
        {QStringLiteral("ES97000B12345679"), false},
        {QStringLiteral("ES97000B1234567-"), false},
        {QStringLiteral("ES97000B1234567ñ"), false},
        {QStringLiteral("ES97000") + QString(29, QLatin1Char('1')), false}, // 36 characters
        {QStringLiteral("ES97000"), false},
        {QString(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsValidCreditorId(c.id), c.valid) << c.id.toStdString();
}

TEST(SepaIds, NewSepaIdIs32UpperHexDigits)
{
    // No hyphens or braces may appear, which leaves 32 characters and fits the limit of 35 checked
    // at the end.
    const QRegularExpression hex(QStringLiteral("^[0-9A-F]{32}$"));
    const QString a = NewSepaId();
    const QString b = NewSepaId();
    EXPECT_TRUE(hex.match(a).hasMatch()) << a.toStdString();
    EXPECT_TRUE(hex.match(b).hasMatch()) << b.toStdString();
    EXPECT_NE(a, b);
    EXPECT_TRUE(SepaTextIsValid(a, 35));
}

TEST(SepaFormats, Amounts)
{
    EXPECT_EQ(FormatSepaAmount(money("12")), QStringLiteral("12.00"));
    EXPECT_EQ(FormatSepaAmount(money("1234.5")), QStringLiteral("1234.50"));
    EXPECT_EQ(FormatSepaAmount(money("12.34")), QStringLiteral("12.34"));
    EXPECT_EQ(FormatSepaAmount(money("1234567.89")), QStringLiteral("1234567.89"));
    EXPECT_EQ(FormatSepaAmount(money("0")), QStringLiteral("0.00"));
    EXPECT_EQ(FormatSepaAmount(money("-5")), QStringLiteral("-5.00"));
    // The second argument is the number of decimals, so 12.345 is padded to 12.3450. Without it
    // two decimals are written, also for whole amounts.
    EXPECT_EQ(FormatSepaAmount(money("12.345"), 4), QStringLiteral("12.3450"));
    // Anything beyond the second decimal is not whole cents, however small; the sign makes no
    // difference.
    EXPECT_FALSE(IsWholeCents(money("12.345")));
    EXPECT_FALSE(IsWholeCents(money("0.0001")));
    EXPECT_TRUE(IsWholeCents(money("12.34")));
    EXPECT_TRUE(IsWholeCents(money("12")));
    EXPECT_TRUE(IsWholeCents(money("-3.10")));
}

TEST(SepaFormats, DatesAndBooleans)
{
    EXPECT_EQ(FormatSepaDate(QDate(2024, 5, 2)), QStringLiteral("2024-05-02"));
    // An invalid date gives empty text, not an error.
    EXPECT_EQ(FormatSepaDate(QDate()), QString());
    EXPECT_EQ(FormatSepaWarningDate(QDate(2024, 5, 2)), QStringLiteral("02/05/2024"));
    // An offset of 7200 seconds is two hours ahead of UTC, so 10:15:30.250 is written as
    // 08:15:30.250Z.
    const QDateTime madrid(QDate(2024, 5, 2), QTime(10, 15, 30, 250), QTimeZone(7200));
    EXPECT_EQ(FormatSepaDateTime(madrid), QStringLiteral("2024-05-02T08:15:30.250Z"));
    const QDateTime utc(QDate(2024, 12, 31), QTime(23, 59, 59, 5), QTimeZone::utc());
    EXPECT_EQ(FormatSepaDateTime(utc), QStringLiteral("2024-12-31T23:59:59.005Z"));
    // One hour behind UTC, so 23:00 on 31 December becomes midnight of the next day and changes
    // the year as well.
    const QDateTime west(QDate(2024, 12, 31), QTime(23, 0, 0, 0), QTimeZone(-3600));
    EXPECT_EQ(FormatSepaDateTime(west), QStringLiteral("2025-01-01T00:00:00.000Z"));
    EXPECT_EQ(FormatSepaBoolean(true), QStringLiteral("true"));
    EXPECT_EQ(FormatSepaBoolean(false), QStringLiteral("false"));
}

TEST(SepaFormats, FirstCollectionDay)
{
    const QDate thu(2024, 5, 2), fri(2024, 5, 3), sat(2024, 5, 4), mon(2024, 5, 6);
    struct Case { const char* instrument; const char* seq; QString schema; QDate from; QDate expected; };
    // The expected days follow from counting working days. CORE under pain.008.002.02 or 003.02
    // needs five for FRST and OOFF, two for RCUR and FNAL; B2B, COR1 and pain.008.001.02 need one.
    // From Thursday 2 May five working days lead over the weekend to Thursday 9 May, and two lead
    // to Monday 6 May.
    const Case cases[] = {
        {"CORE", "RCUR", sepa::kPain008_001_02, fri, mon},
        {"CORE", "FRST", sepa::kPain008_001_02, fri, mon},
        {"CORE", "RCUR", sepa::kPain008_001_02, sat, mon},
        {"CORE", "FRST", sepa::kPain008_002_02, mon, QDate(2024, 5, 13)},
        {"CORE", "OOFF", sepa::kPain008_003_02, mon, QDate(2024, 5, 13)},
        {"CORE", "FRST", sepa::kPain008_002_02, thu, QDate(2024, 5, 9)},
        {"CORE", "RCUR", sepa::kPain008_002_02, thu, mon},
        {"CORE", "FNAL", sepa::kPain008_003_02, fri, QDate(2024, 5, 7)},
        {"B2B", "FRST", sepa::kPain008_002_02, fri, mon},
        {"COR1", "FRST", sepa::kPain008_003_02, fri, mon},
        {"CORE", "RCUR", QString(), thu, fri},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FirstCollectionDay(QString::fromLatin1(c.instrument), QString::fromLatin1(c.seq), c.schema, c.from),
                  c.expected)
            << c.instrument << " " << c.seq << " " << c.schema.toStdString() << " " << c.from.toString().toStdString();
    // An invalid start date stands for today.
    EXPECT_EQ(FirstCollectionDay(QStringLiteral("CORE"), QStringLiteral("FRST"), sepa::kPain008_002_02, QDate()),
              FirstCollectionDay(QStringLiteral("CORE"), QStringLiteral("FRST"), sepa::kPain008_002_02,
                                 reloj::hoy()));
}

TEST(SepaFinancialInstitution, WarningsByCaseAndSchema)
{
    struct Case { QString bic; QString othr; QString schema; QStringList warnings; };
    const QString onlyIban = QStringLiteral("Sólo IBAN no permitido para este esquema.");
    // Neither identifier and both together are refused, each with its own warning. NOTPROVIDED
    // without a BIC is accepted by the 001 and 003 variants tried here and refused by the two 002
    // ones. An invalid BIC is quoted in its normalised form.
    const Case cases[] = {
        {QString(), QString(), sepa::kPain008_001_02,
         {QStringLiteral("BIC requerido (o se debe indicar OthrID = NOTPROVIDED).")}},
        {QStringLiteral("CAIXESBBXXX"), sepa::kNotProvided, sepa::kPain008_001_02,
         {QStringLiteral("BIC y OthrID no deben ser indicados simultáneamente.")}},
        {QStringLiteral("caixesbbx"), QString(), sepa::kPain001_001_03, {QStringLiteral("BIC \"CAIXESBBX\" no válido.")}},
        {QString(), QStringLiteral("XYZ"), sepa::kPain001_001_03,
         {QStringLiteral("OthrID \"XYZ\" no válido (valores válidos: vacío o NOTPROVIDED).")}},
        {QString(), sepa::kNotProvided, sepa::kPain001_001_03, {}},
        {QString(), sepa::kNotProvided, sepa::kPain008_001_02, {}},
        {QString(), sepa::kNotProvided, sepa::kPain001_003_03, {}},
        {QString(), sepa::kNotProvided, sepa::kPain008_003_02, {}},
        {QString(), sepa::kNotProvided, sepa::kPain001_002_03, {onlyIban}},
        {QString(), sepa::kNotProvided, sepa::kPain008_002_02, {onlyIban}},
        {QStringLiteral("CAIXESBBXXX"), QString(), sepa::kPain008_002_02, {}},
    };
    for (const auto& c : cases) {
        TFinancialInstitution fi;
        fi.setBIC(c.bic);
        fi.setOthrID(c.othr);
        EXPECT_EQ(fi.Validate(c.schema), c.warnings) << c.bic.toStdString() << "/" << c.othr.toStdString();
    }
    // Validate appends to the list it is given and returns it.
    TFinancialInstitution fi;
    // The existing entry must stay. The object has neither BIC nor OthrID, which adds one warning
    // and makes two.
    QStringList list{QStringLiteral("previa")};
    QStringList& same = fi.Validate(sepa::kPain008_001_02, list);
    // Compares addresses: the returned reference must be the caller's list and not a copy.
    EXPECT_EQ(&same, &list);
    EXPECT_EQ(list.size(), 2);
}

TEST(SepaFinancialInstitution, WritesOneLine)
{
    struct Case { QString bic; QString othr; QByteArray line; };
    // Writing does not depend on validity. With both values the BIC wins, with neither an empty
    // BIC element is written, and the other identifier is cleaned like any text, so no raw markup
    // characters reach the file.
    const Case cases[] = {
        {QStringLiteral(" caix esbb xxx"), QString(), "<FinInstnId><BIC>CAIXESBBXXX</BIC></FinInstnId>\r\n"},
        {QString(), sepa::kNotProvided, "<FinInstnId><Othr><Id>NOTPROVIDED</Id></Othr></FinInstnId>\r\n"},
        {QString(), QString(), "<FinInstnId><BIC></BIC></FinInstnId>\r\n"},
        {QStringLiteral("CAIXESBB"), sepa::kNotProvided, "<FinInstnId><BIC>CAIXESBB</BIC></FinInstnId>\r\n"},
        {QString(), QStringLiteral("A&B<"), "<FinInstnId><Othr><Id>A+B </Id></Othr></FinInstnId>\r\n"},
    };
    for (const auto& c : cases) {
        TFinancialInstitution fi;
        fi.setBIC(c.bic);
        fi.setOthrID(c.othr);
        SepaLineWriter w;
        fi.SaveToStream(w, sepa::kPain008_001_02);
        EXPECT_EQ(w.data(), c.line);
    }
}

TEST(SepaAccountIdentification, NormalisesValidatesAndWrites)
{
    TAccountIdentification acct;
    EXPECT_EQ(acct.Validate(sepa::kPain008_001_02), QStringList{QStringLiteral("IBAN requerido.")});
    // The setter normalises, so the getter, the check and the written element all see the IBAN
    // without spaces and in upper case.
    acct.setIBAN(QStringLiteral("es91 2100 0418 4502 0005 1332"));
    EXPECT_EQ(acct.IBAN(), QStringLiteral("ES9121000418450200051332"));
    EXPECT_TRUE(acct.Validate(sepa::kPain008_001_02).isEmpty());
    SepaLineWriter w;
    acct.SaveToStream(w, sepa::kPain008_001_02);
    EXPECT_EQ(w.data(), QByteArray("<Id><IBAN>ES9121000418450200051332</IBAN></Id>\r\n"));
    acct.setIBAN(QStringLiteral("ES9121000418450200051333"));
    EXPECT_EQ(acct.Validate(sepa::kPain001_001_03),
              QStringList{QStringLiteral("IBAN \"ES9121000418450200051333\" no válido.")});
    // LettersToDigits throws on characters such as these. Validate has to turn them into one
    // ordinary warning and not let the exception out.
    acct.setIBAN(QStringLiteral("ES91 ¿2100?"));
    EXPECT_NO_THROW(acct.Validate(sepa::kPain001_001_03));
    EXPECT_EQ(acct.Validate(sepa::kPain001_001_03).size(), 1);
}

TEST(SepaLineWriter, Utf8WithCrLf)
{
    SepaLineWriter w;
    w.WriteLine(QStringLiteral("Ñandú"));
    w.WriteLine("<a>");
    w.WriteLine("<b>", QStringLiteral("x"), "</b>");
    // The expected literal is split after \x91 because a hexadecimal escape takes in as many hex
    // digits as follow, and the a of "and" would be read as one. Ñ and ú take two bytes each in
    // UTF-8.
    EXPECT_EQ(w.data(), QByteArray("\xC3\x91" "and\xC3\xBA\r\n<a>\r\n<b>x</b>\r\n"));
}

TEST(SepaFrame, DocumentTagAttributesInOrder)
{
    SepaLineWriter w;
    WriteSepaDocumentStart(w, sepa::kPain008_001_02, QStringLiteral("CstmrDrctDbtInitn"));
    WriteSepaDocumentEnd(w, QStringLiteral("CstmrDrctDbtInitn"));
    // The schema name appears three times, as the namespace, as the first half of schemaLocation
    // and as the .xsd file name. The comparison is byte for byte, so attribute order and line ends
    // count.
    EXPECT_EQ(w.data(), QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                   "<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:pain.008.001.02\" "
                                   "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                                   "xsi:schemaLocation=\"urn:iso:std:iso:20022:tech:xsd:pain.008.001.02 "
                                   "pain.008.001.02.xsd\">\r\n"
                                   "<CstmrDrctDbtInitn>\r\n"
                                   "</CstmrDrctDbtInitn>\r\n"
                                   "</Document>\r\n"));
}

TEST(SepaFile, WrittenWholeReplacingTheOldOne)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString name = dir.filePath(QStringLiteral("remesa.xml"));
    {
        // The inner block closes the old file before it is replaced. Its 5000 bytes are far longer
        // than the new six, so leftovers from writing over it would show in the comparison.
        QFile old(name);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(5000, 'x'));
    }
    SaveSepaFile(QByteArray("<a/>\r\n"), name);
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("<a/>\r\n"));
    // The listing includes hidden files, so a temporary file left beside the result would be
    // noticed.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("remesa.xml")});
}

TEST(SepaFile, FailureLeavesNothingBehind)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The target name is taken by a folder: nothing may be written or replaced.
    const QString taken = dir.filePath(QStringLiteral("remesa.xml"));
    ASSERT_TRUE(QDir().mkdir(taken));
    // The message is checked for the file name, so the user can tell which file could not be
    // written.
    try {
        SaveSepaFile(QByteArray("<a/>"), taken);
        FAIL() << "no error";
    } catch (const EVelmora& e) {
        EXPECT_NE(QString::fromStdString(e.what()).indexOf(QStringLiteral("remesa.xml")), -1) << e.what();
    }
    EXPECT_TRUE(QFileInfo(taken).isDir());
    // The folder named remesa.xml is not listed, because the filter takes files only; an empty
    // result means no partial or temporary file remains.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());

    // The folders no and existe are not there, so saving has to fail and must not leave a file at
    // that path.
    const QString missing = dir.filePath(QStringLiteral("no/existe/remesa.xml"));
    EXPECT_THROW(SaveSepaFile(QByteArray("<a/>"), missing), EVelmora);
    EXPECT_FALSE(QFileInfo::exists(missing));
}
