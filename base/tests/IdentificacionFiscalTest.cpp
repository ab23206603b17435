/*
 * Checks Spanish tax identifiers and bank account check digits against known values. Whole
 * identifiers go through ValidaNIFCIF, and the functions that compute a control character are also
 * called directly, including with input they cannot handle.
 */
#include <gtest/gtest.h>

#include "base/CuentaBancaria.h"
#include "base/IdentificacionFiscal.h"

TEST(IdentificacionFiscal, NIFNIEYCIF)
{
    // The same digits with different first letters show which control is accepted: G1234567 takes
    // 4 or D, B1234567 takes just the 4, and Q2826000 takes H but not 8. Lower case and inner
    // blanks are tolerated.
    struct Caso {
        const char* texto;
        bool valido;
    } casos[] = {
        {"12345678Z", true},  {"12345678z", true},  {"12345678A", false}, {"00000000T", true},
        {"X1234567L", true},  {"Y1234567X", true},  {"Z1234567R", true},  {"X1234567A", false},
        {"B46123451", true},  {"B46123456", false}, {"B12345674", true},  {"B12345675", false},
        {"A58818501", true},  {"Q2826000H", true},  {"Q28260008", false}, {"P0800000B", true},
        {"G12345674", true},  {"G1234567D", true},  {"B1234567D", false}, {"B 4612345 1", true},
        {"", false},          {"B4612345", false},  {"146123451", false}, {"Ñ46123451", false},
    };
    for (const Caso& c : casos) EXPECT_EQ(ValidaNIFCIF(QString::fromUtf8(c.texto)), c.valido) << c.texto;
    // 12345678 leaves remainder 14 when divided by 23, which selects Z.
    EXPECT_EQ(LetraNIF(12345678), QChar(u'Z'));
    EXPECT_EQ(ControlCIF(QStringLiteral("B4612345")), QChar(u'1'));
    EXPECT_EQ(ControlCIF(QStringLiteral("Q2826000")), QChar(u'H'));
    EXPECT_TRUE(ControlCIF(QStringLiteral("I1234567")).isNull());
}

TEST(IdentificacionFiscal, DigitosDeControlDeUnaCuenta)
{
    EXPECT_EQ(DigitosControlCCC(QStringLiteral("2100"), QStringLiteral("0001"), QStringLiteral("0200123456")), QStringLiteral("08"));
    EXPECT_EQ(DigitosControlCCC(QStringLiteral("0081"), QStringLiteral("0216"), QStringLiteral("0001234567")), QStringLiteral("78"));
    // A three-digit bank code, like the letter inside the account number below, gives an empty
    // text and not an exception.
    EXPECT_EQ(DigitosControlCCC(QStringLiteral("210"), QStringLiteral("0001"), QStringLiteral("0200123456")), QString());
    EXPECT_EQ(DigitosControlCCC(QStringLiteral("2100"), QStringLiteral("0001"), QStringLiteral("02001234X6")), QString());
}
