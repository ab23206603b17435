/*
 * Checks an exact lookup of EU country codes and the expansion of subaccount codes, where a
 * separator stands for the zeros that fill the code to a given length.
 */
#include <gtest/gtest.h>

#include <QLocale>

#include "accounting/UtilidadesContabilidad.h"

TEST(EsPaisUE, MemberStatesExactlyAsWritten)
{
    for (const char* c : {"AT", "BE", "BG", "CY", "CZ", "DE", "DK", "EE", "ES", "FI", "FR", "GR", "HR", "HU",
                          "IE", "IT", "LT", "LU", "LV", "MT", "NL", "PL", "PT", "RO", "SE", "SI", "SK"})
        EXPECT_TRUE(EsPaisUE(QString::fromLatin1(c))) << c;
    // Matching is case-sensitive and untrimmed, and Greece passes as GR, not EL.
    for (const char* c : {"GB", "EL", "es", "Es", "", "ES ", "E", "ESP", "CH", "NO", "US"})
        EXPECT_FALSE(EsPaisUE(QString::fromLatin1(c))) << c;
}

TEST(ExpandeSubcuenta, SeparatorStandsForTheMissingZeros)
{
    struct Case { const char* codigo; int longitud; QChar separador; const char* esperado; };
    // Only the first separator expands: "4,3,1" at 9 keeps the tail "3,1" after 9 - 1 - 3 = 5
    // zeros. A length too short adds no zeros but still drops the separator.
    const Case cases[] = {
        {"43,1", 9, u',', "430000001"},
        {"43,1", 3, u',', "431"},
        {"43,1", 2, u',', "431"},
        {",5", 9, u',', ",5"},
        {"4300001", 9, u',', "4300001"},
        {"4,3,1", 9, u',', "4000003,1"},
        {"43.12", 8, u'.', "43000012"},
        {"43.12", 8, u',', "43.12"},
        {"430,", 8, u',', "43000000"},
        {"", 8, u',', ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExpandeSubcuenta(QString::fromLatin1(c.codigo), c.longitud, c.separador), QString::fromLatin1(c.esperado))
            << c.codigo << " " << c.longitud;
}

TEST(ExpandeSubcuenta, UsesTheProgramsLocaleNotTheMachines)
{
    // The program pins es_ES whatever LANG says, so the comma is the separator.
    ASSERT_EQ(QLocale().decimalPoint(), QStringLiteral(","));
    // Without a separator argument the default locale decides, so es_ES must be set before this
    // test runs.
    EXPECT_EQ(ExpandeSubcuenta(QStringLiteral("43,1"), 9), QStringLiteral("430000001"));
    EXPECT_EQ(ExpandeSubcuenta(QStringLiteral("43.1"), 9), QStringLiteral("43.1"));
}

TEST(ExpandeSubcuenta, KeepsAtMost255CharactersAfterTheSeparator)
{
    const QString cola(300, QLatin1Char('7'));
    const QString r = ExpandeSubcuenta(QStringLiteral("4,") + cola, 5);
    // The requested 5 doesn't limit the result, which has 1 + 255 characters.
    EXPECT_EQ(r, QStringLiteral("4") + QString(255, QLatin1Char('7')));
}
