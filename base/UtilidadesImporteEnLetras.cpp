/*
 * Spells an amount in Spanish words by walking a twelve-digit, zero-padded text from left to
 * right. ImporteEnLetras rejects what does not fit, splits the amount into units and cents and
 * hands them to enLetras, which writes the words of each three-digit group and then the group's
 * name. The pieces are separated by trailing blanks, and the caller trims the last one.
 */
#include "base/UtilidadesImporteEnLetras.h"

namespace {

const char* const kUnidades[] = {"", "UNO", "DOS", "TRES", "CUATRO", "CINCO", "SEIS", "SIETE", "OCHO", "NUEVE"};
const char* const kDecenas[] = {"", "DIEZ", "VEINTE", "TREINTA", "CUARENTA", "CINCUENTA", "SESENTA", "SETENTA",
                                "OCHENTA", "NOVENTA"};
const char* const kDiecis[] = {"", "ONCE", "DOCE", "TRECE", "CATORCE", "QUINCE", "DIECISEIS", "DIECISIETE",
                               "DIECIOCHO", "DIECINUEVE"};
const char* const kCentenas[] = {"", "CIENTO", "DOSCIENTOS", "TRESCIENTOS", "CUATROCIENTOS", "QUINIENTOS",
                                 "SEISCIENTOS", "SETECIENTOS", "OCHOCIENTOS", "NOVECIENTOS"};

// Groups of three digits: thousands of millions, millions, thousands, units.
enum Grupo { MilesDeMillones = 0, Millones = 1, Miles = 2, Unidades = 3 };

// Words of a whole number below 10^12, each followed by a blank ("VEINTI" joins the next).
QString enLetras(long long numero)
{
    // The padding fixes each digit's place: i / 3 is its group and i % 3 its rank in it. Zero
    // leaves the loop nothing to do and gives an empty text.
    const QString d = QString::number(numero).rightJustified(12, QLatin1Char('0'));
    auto digito = [&](int i) { return d[i].unicode() - '0'; };
    auto grupo = [&](int g) { return d.mid(g * 3, 3); };
    QString out;
    auto palabra = [&](const char* p) { out += QLatin1String(p) + QLatin1Char(' '); };

    int i = 0;
    while (i < 12 && d[i] == QLatin1Char('0')) ++i;
    for (; i < 12; ++i) {
        const int g = i / 3;
        switch (i % 3) {
        case 0: { // hundreds
            const int c = digito(i);
            if (c == 1) palabra(d.mid(i + 1, 2) == QLatin1String("00") ? "CIEN" : "CIENTO");
            else if (c > 1) palabra(kCentenas[c]);
            break;
        }
        case 1: { // tens, read with the units digit after them
            const int t = digito(i), u = digito(i + 1);
            if (t == 0) break;
            if (u == 0) palabra(kDecenas[t]);
            else if (t == 1) palabra(kDiecis[u]);
            else if (t == 2) out += QLatin1String("VEINTI");
            else { palabra(kDecenas[t]); palabra("Y"); }
            break;
        }
        case 2: { // units, then the name of the group
            const int t = digito(i - 1), u = digito(i);
            const bool soloUno = grupo(g) == QLatin1String("001");
            // Units are skipped after a ten of 1, whose word already included them, and for a
            // group of 001 before MIL, so 1000 reads MIL and not UNO MIL.
            if (u != 0 && t != 1 && !(soloUno && (g == MilesDeMillones || g == Miles))) {
                if (u == 1 && (g == MilesDeMillones || g == Millones)) palabra("UN");
                else palabra(kUnidades[u]);
            }
            if ((g == MilesDeMillones || g == Miles) && grupo(g) != QLatin1String("000")) palabra("MIL");
            // Reached whenever the number is a million or more, so 1000000000 reads MIL MILLONES
            // although its millions group is 000.
            if (g == Millones) palabra(d.left(6) == QLatin1String("000001") ? "MILLON" : "MILLONES");
            break;
        }
        }
    }
    return out;
}

} // namespace

QString ImporteEnLetras(Currency importe)
{
    static const Currency kMaximo = Currency::fromRaw(9999999999999900LL); // 999.999.999.999,99
    // Testing the limit before rounding is enough: it is a whole number of cents, so rounding
    // cannot push a smaller amount past twelve digits.
    if (importe.isNegative() || importe > kMaximo) return QStringLiteral("ERROR EN ARGUMENTOS");
    // Whole cents from the ten-thousandths, so that ,995 carries into the units.
    const long long centimos = importe.rounded(2).raw() / 100;
    const long long entero = centimos / 100;
    const long long c = centimos % 100;
    QString out = enLetras(entero);
    if (out.isEmpty()) out = QStringLiteral("CERO ");
    if (c > 0) out += QStringLiteral("CON ") + enLetras(c);
    return out.trimmed();
}
