/*
 * Runs the check-digit functions for container numbers, IBANs, Spanish tax numbers and bank
 * accounts against tables of good and bad literals. The lower-level steps (letter values, letters
 * to digits, remainder modulo 97) are tested first, then the validators that give a plain yes or
 * no. The IBANs that CalculaIBAN builds are passed back to ValidaIBAN, so the two must agree. Bad
 * input is reported in different ways, and the tests pin each one: an EVelmora exception, false, a
 * null character or an empty string.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "base/Excepciones.h"
#include "base/CuentaBancaria.h"
#include "base/UtilidadesDigitosControl.h"

namespace {
QString S(const char* s) { return QString::fromUtf8(s); }
} // namespace

TEST(ValorISO6346, LettersSkipMultiplesOfEleven)
{
    struct Case { char c; int valor; };
    // Letters count up from A = 10 but leave out 11, 22 and 33, as ISO 6346 takes remainders
    // modulo 11. That is why B is 12 and not 11, L follows K = 21 with 23, and V follows U = 32
    // with 34.
    const Case cases[] = {{'0', 0}, {'9', 9}, {'A', 10}, {'B', 12}, {'K', 21}, {'L', 23},
                          {'U', 32}, {'V', 34}, {'Z', 38}};
    for (const auto& c : cases) EXPECT_EQ(ValorISO6346(QLatin1Char(c.c)), c.valor) << c.c;
    for (char bad : {'a', 'z', ' ', '-', '/'}) {
        try {
            ValorISO6346(QLatin1Char(bad));
            FAIL() << bad;
        } catch (const EVelmora& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Caracter no reconocido."));
        }
    }
    // Ñ is a capital letter in Unicode, so a general upper-case test would let it through; just A
    // to Z have a value.
    EXPECT_THROW(ValorISO6346(QChar(u'Ñ')), EVelmora);
}

TEST(ValidaMatriculaContenedor, CheckDigit)
{
    struct Case { const char* matricula; bool valida; };
    // Each of the first ten characters is weighted by a power of two, 1 to 512, and the sum modulo
    // 11 is the eleventh. CSQU305438 sums to 6185, and 6185 mod 11 = 3, the final digit.
    // CSQU000007 sums to 4025, remainder 10, which is written as 0. The case with a blank has
    // eleven characters, so a length test alone would not refuse it.
    const Case cases[] = {
        {"CSQU3054383", true},
        {"CSQU3054384", false},
        {"csqu3054383", false},
        {"CSQU305438", false},
        {"CSQU30543830", false},
        {"CSQU000007" "0", true}, // remainder 10 gives check digit 0
        {"MSKU000008" "0", true},
        {"CSQU 305438", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(ValidaMatriculaContenedor(S(c.matricula)), c.valida) << c.matricula;
}

TEST(LetrasADigitos, CapitalsOnly)
{
    // E is 14 and S is 28 here: this is the IBAN numbering, which runs from A = 10 to Z = 35
    // without the gaps of ValorISO6346. Digits and lower-case letters pass through unchanged.
    EXPECT_EQ(LetrasADigitos(S("ES00")), S("142800"));
    EXPECT_EQ(LetrasADigitos(S("AZ9")), S("10359"));
    EXPECT_EQ(LetrasADigitos(S("es")), S("es"));
}

TEST(Modulo97, ExactForAnyLength)
{
    struct Case { const char* digitos; int resto; };
    // Eighteen nines still fit a 64-bit integer, so the compiler can work out that expected
    // remainder. The rows of 40 and 68 digits do not fit, so they fail if the text is converted to
    // a single integer.
    const Case cases[] = {
        {"0", 0}, {"96", 96}, {"97", 0}, {"98", 1}, {"000098", 1},
        {"999999999999999999", 999999999999999999LL % 97},
        {"9999999999999999999999999999999999999999", 90},
        {"11111111111111111111111111111111111111111111111111111111111111111111", 78},
    };
    for (const auto& c : cases) EXPECT_EQ(Modulo97(S(c.digitos)), c.resto) << c.digitos;
    // Several of these would get past a lenient number parser: a sign, a leading blank, a
    // hexadecimal prefix. The empty text must throw too and not count as 0.
    for (const char* bad : {"", "12a", "-5", " 12", "$1F", "1.5"})
        EXPECT_THROW(Modulo97(S(bad)), EVelmora) << bad;
}

TEST(ValidaIBAN, Mod97AndCheckDigits)
{
    struct Case { const char* iban; bool valido; };
    // The first four characters move to the end, letters become numbers, and the result modulo 97
    // must be 1. For ES01 with account 3 this is 3142801 mod 97 = 1, the same as for ES98, because
    // 98 and 1 differ by 97. The remainder therefore cannot tell the two apart, and the check
    // digits need a range test of their own. The pair ES00 and ES97 works the same way.
    const Case cases[] = {
        {"ES9121000418450200051332", true},
        {"ES7921000813610123456789", true},
        {"GB82WEST12345698765432", true},
        {"MT84MALT011000012345MTLCAST001S", true},
        {"LC55HEMM000100010012001200023015", true},
        {"ES9121000418450200051333", false},
        {"ES9221000418450200051332", false},
        {"ES91 2100 0418 4502 0005 1332", false}, // blanks are not removed
        {"es9121000418450200051332", false},
        {"ES0100000000000000000003", false},      // "01" refused even with remainder 1
        {"ES0000000000000000000021", false},      // "00" likewise
        {"ES9800000000000000000003", true},
        {"ES9700000000000000000021", true},
        {"", false},
        {"ES", false},
    };
    for (const auto& c : cases) EXPECT_EQ(ValidaIBAN(S(c.iban)), c.valido) << c.iban;
}

TEST(CalculaIBAN, SpanishAccount)
{
    struct Case { const char* ccc; const char* iban; };
    // The check digits are 98 minus the remainder of the account followed by 142800. Account 3
    // gives 3142800 mod 97 = 0, so 98; account 21 gives 21142800 mod 97 = 1, so 97. These rows
    // hold the top of the range, where 01 or 00 would satisfy the remainder as well.
    const Case cases[] = {
        {"21000418450200051332", "ES9121000418450200051332"},
        {"21000813610123456789", "ES7921000813610123456789"},
        {"00000000000000000003", "ES9800000000000000000003"},
        {"00000000000000000021", "ES9700000000000000000021"},
    };
    for (const auto& c : cases) {
        const QString iban = CalculaIBAN(S(c.ccc));
        EXPECT_EQ(iban, S(c.iban));
        EXPECT_EQ(iban.size(), 24);
        EXPECT_TRUE(ValidaIBAN(iban));
    }
    // Some check digits below 10 must keep their leading zero.
    bool ceroDelante = false;
    // Stops at the first account whose check digits start with 0. Account 10 is the one: 10142800
    // mod 97 = 92, and 98 - 92 = 6, which must be written as 06 for the IBAN to keep its 24
    // characters.
    for (int n = 0; n < 200 && !ceroDelante; ++n) {
        const QString iban = CalculaIBAN(QString::number(n).rightJustified(20, QLatin1Char('0')));
        EXPECT_TRUE(ValidaIBAN(iban)) << iban.toStdString();
        ceroDelante = iban[2] == QLatin1Char('0');
    }
    EXPECT_TRUE(ceroDelante);
    // Nineteen digits here, then twenty characters ending in a letter: the length and the content
    // are both checked before anything is computed.
    EXPECT_THROW(CalculaIBAN(S("2100041845020005133")), EVelmora);
    EXPECT_THROW(CalculaIBAN(S("2100041845020005133X")), EVelmora);
}

TEST(FormateaIBAN, GroupsOfFour)
{
    EXPECT_EQ(FormateaIBAN(S("ES9121000418450200051332")), S("ES91 2100 0418 4502 0005 1332"));
    EXPECT_EQ(FormateaIBAN(S("MT84MALT011000012345MTLCAST001S")), S("MT84 MALT 0110 0001 2345 MTLC AST0 01S"));
    // 34 characters is the longest IBAN the standard allows. It leaves a last group of two, which
    // must not be padded or followed by a blank.
    const QString largo = S("AB12345678901234567890123456789012");
    ASSERT_EQ(largo.size(), 34);
    EXPECT_EQ(FormateaIBAN(largo), S("AB12 3456 7890 1234 5678 9012 3456 7890 12"));
    EXPECT_EQ(FormateaIBAN(S("")), S(""));
    EXPECT_EQ(FormateaIBAN(S("ES91 ")), S("ES91"));
}

TEST(FormateaIBANGrupos, StoredGroupsInOrder)
{
    // Nine groups of four are enough for 34 characters. A Spanish IBAN fills six, and the empty
    // ones at the end must leave no trailing blanks.
    EXPECT_EQ(FormateaIBANGrupos({S("ES91"), S("2100"), S("0418"), S("4502"), S("0005"), S("1332"), S(""), S(""), S("")}),
              S("ES91 2100 0418 4502 0005 1332"));
    // An empty group in the middle leaves two blanks.
    EXPECT_EQ(FormateaIBANGrupos({S("ES91"), S(""), S("0418"), S(""), S(""), S(""), S(""), S(""), S("")}),
              S("ES91  0418"));
}

TEST(ValidaNifEspanol, ControlCharacterOfEachKind)
{
    // For a DNI, 12345678 mod 23 = 14, which picks Z. For a NIE the first letter becomes a leading
    // digit, X = 0, Y = 1, Z = 2: Y1234567 is taken as 11234567, remainder 10, letter X. The rows
    // with a 1 or an Ñ in front have a valid shape from the second character on, so they test the
    // first character alone.
    const struct {
        const char* nif;
        bool valido;
    } cases[] = {
        {"12345678Z", true},   {"12345678A", false},  // DNI: the number modulo 23 gives the letter
        {"X1234567L", true},   {"X1234567M", false},  // NIE
        {"B12345674", true},   {"B12345675", false},  // CIF of a digit
        {"A58818501", true},   {"Q2826000H", true},   {"Q28260008", false}, // Q takes a letter
        {"G1234567D", true},   {"G12345674", true},   // either
        {"b-12345674", true},  {"B 1234567 4", true}, // blanks, hyphens and lower case
        {"B1234567", false},   {"FR12345678901", false}, {"", false}, {"I12345674", false}, {"B12E45674", false},
        {"00000000T", true},   {"Y1234567X", true},   {"Z1234567R", true},   // NIE of each letter
        {"B46123451", true},   {"B46123456", false},  {"P0800000B", true},   {"B1234567D", false},
        {"146123451", false},  {"Ñ46123451", false},
    };
    for (const auto& c : cases) EXPECT_EQ(ValidaNifEspanol(QString::fromUtf8(c.nif)), c.valido) << c.nif;
    EXPECT_EQ(LetraNIF(12345678), QChar(u'Z'));
    // Digits in odd places are doubled and their own digits added: 4, 1, 3, 5 give 8 + 2 + 6 + 1 =
    // 17. The even places add 6 + 2 + 4 = 12. The total 29 needs 1 to reach the next ten.
    EXPECT_EQ(ControlCIF(QStringLiteral("B4612345")), QChar(u'1'));
    // The sum is 22, so the control number is 8. A Q number shows it as a letter, counted from J =
    // 0, which makes it H.
    EXPECT_EQ(ControlCIF(QStringLiteral("Q2826000")), QChar(u'H'));
    EXPECT_TRUE(ControlCIF(QStringLiteral("I1234567")).isNull());
}

TEST(CuentaBancaria, DigitosDeControlDeUnaCuenta)
{
    // The digits are weighted 1, 2, 4, 8, 5, 10, 9, 7, 3, 6 and the control is 11 minus the sum
    // modulo 11. Bank and branch, with two zeros in front, sum to 22, remainder 0, and the
    // resulting 11 is written as 0. The account sums to 135, remainder 3, control 8.
    EXPECT_EQ(DigitosControlCCC(QStringLiteral("2100"), QStringLiteral("0001"), QStringLiteral("0200123456")), QStringLiteral("08"));
    EXPECT_EQ(DigitosControlCCC(QStringLiteral("0081"), QStringLiteral("0216"), QStringLiteral("0001234567")), QStringLiteral("78"));
    // A short part or a letter gives an empty string, not an exception as in CalculaIBAN, so a
    // caller has to test the result.
    EXPECT_EQ(DigitosControlCCC(QStringLiteral("210"), QStringLiteral("0001"), QStringLiteral("0200123456")), QString());
    EXPECT_EQ(DigitosControlCCC(QStringLiteral("2100"), QStringLiteral("0001"), QStringLiteral("02001234X6")), QString());
}
