/*
 * Checks amounts written out in Spanish capitals, as whole units followed by CON and the cents.
 * One table covers the irregular words and the rounding; the other covers the amounts that give an
 * error text instead of words.
 */
#include <gtest/gtest.h>

#include "base/UtilidadesImporteEnLetras.h"

TEST(ImporteEnLetras, SpanishWords)
{
    struct Case { const char* importe; const char* letras; };
    // CIEN stands for exactly one hundred and CIENTO for the rest. A single thousand is MIL with
    // no UN before it. UNO shortens to UN in the millions, as in VEINTIUN MILLONES, but not in the
    // thousands below them, which read VEINTIUNO MIL. Cents of zero leave out the CON part.
    const Case cases[] = {
        {"0", "CERO"},
        {"1", "UNO"},
        {"15", "QUINCE"},
        {"16", "DIECISEIS"},
        {"20", "VEINTE"},
        {"21", "VEINTIUNO"},
        {"22", "VEINTIDOS"},
        {"30", "TREINTA"},
        {"31", "TREINTA Y UNO"},
        {"99", "NOVENTA Y NUEVE"},
        {"100", "CIEN"},
        {"101", "CIENTO UNO"},
        {"110", "CIENTO DIEZ"},
        {"500", "QUINIENTOS"},
        {"1000", "MIL"},
        {"1001", "MIL UNO"},
        {"2000", "DOS MIL"},
        {"21000", "VEINTIUNO MIL"},
        {"100000", "CIEN MIL"},
        {"101000", "CIENTO UNO MIL"},
        {"1000000", "UN MILLON"},
        {"1001000", "UN MILLON MIL"},
        {"2000000", "DOS MILLONES"},
        {"21000000", "VEINTIUN MILLONES"},
        {"31000000", "TREINTA Y UN MILLONES"},
        {"1000000000", "MIL MILLONES"},
        {"1000000001", "MIL MILLONES UNO"},
        {"21000000000", "VEINTIUN MIL MILLONES"},
        {"1234.56", "MIL DOSCIENTOS TREINTA Y CUATRO CON CINCUENTA Y SEIS"},
        {"0.50", "CERO CON CINCUENTA"},
        {"0.01", "CERO CON UNO"},
        {"0.21", "CERO CON VEINTIUNO"},
        {"12.10", "DOCE CON DIEZ"},
        // Cents come from the ten-thousandths, rounded half away from zero with the carry.
        {"1.995", "DOS"},
        {"0.995", "UNO"},
        {"1.994", "UNO CON NOVENTA Y NUEVE"},
        {"0.005", "CERO CON UNO"},
        {"0.0049", "CERO"},
        {"999999.995", "UN MILLON"},
        {"999999999999.99",
         "NOVECIENTOS NOVENTA Y NUEVE MIL NOVECIENTOS NOVENTA Y NUEVE MILLONES NOVECIENTOS NOVENTA Y NUEVE MIL "
         "NOVECIENTOS NOVENTA Y NUEVE CON NOVENTA Y NUEVE"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ImporteEnLetras(*Currency::parse(c.importe)), QString::fromLatin1(c.letras)) << c.importe;
}

TEST(ImporteEnLetras, OutOfRange)
{
    // The limits are tested on the amount before rounding. -0.0001 would round to zero and
    // 999999999999.9901 to the largest accepted amount, yet both are refused.
    for (const char* c : {"-1", "-0.0001", "1000000000000", "999999999999.9901", "922337203685477.5807"})
        EXPECT_EQ(ImporteEnLetras(*Currency::parse(c)), QStringLiteral("ERROR EN ARGUMENTOS")) << c;
}
