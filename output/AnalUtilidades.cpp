/*
 * Computes percentages and date periods for the analytics windows and turns figures into display
 * text. The functions keep no state: the percentage functions round to four decimals through one
 * helper, and the text functions share one number locale. Zero divisors give a fixed result
 * instead of a division, and a very large constant stands for infinite variation until
 * TextoVariacion turns it into a symbol.
 */
#include "output/AnalUtilidades.h"

#include <QLocale>
#include <QStringList>
#include <cmath>

namespace analitica {

namespace {

double Redondea4(double v)
{
    return std::round(v * 10000.0) / 10000.0;
}

QLocale Es()
{
    return QLocale(QLocale::Spanish, QLocale::Spain);
}

// Figures with "." thousands and "," decimals from the first thousand on ("#,##0.00"); the
// Spanish locale leaves four-digit numbers ungrouped.
QLocale Cifras()
{
    return QLocale(QLocale::German, QLocale::Germany);
}

// "#,##0.##": up to `maximo` decimals, trailing zeros dropped.
QString FormatoOpcional(double v, int maximo)
{
    // Formats with all decimals first, then trims: 1234.5 gives "1.234,50" and then "1.234,5".
    QString s = Cifras().toString(v, 'f', maximo);
    const QChar coma = Cifras().decimalPoint().at(0);
    // Without this test the zeros of a whole number would go too, turning "1.200" into "1.2".
    if (s.contains(coma)) {
        while (s.endsWith(u'0')) s.chop(1);
        if (s.endsWith(coma)) s.chop(1);
    }
    return s;
}

} // namespace

double PorcentajeSobre(double x, double y)
{
    return y == 0 ? 0.0 : Redondea4(x / y * 100.0);
}

double PorcentajeVariacion(double x, double y)
{
    return x == 0 ? 0.0 : Redondea4((y - x) / x * 100.0);
}

// The base is the second argument, the reverse of PorcentajeVariacion: (100, 80) gives 25 here, as
// (80, 100) does there.
double PorcentajeVariacionTope(double x, double y)
{
    return y == 0 ? kVariacionInfinita : Redondea4((x - y) / y * 100.0);
}

QString TextoVariacion(double variacion)
{
    if (variacion >= kVariacionInfinita) return QStringLiteral("+∞ %");
    const QString v = Cifras().toString(variacion, 'f', 2) + QStringLiteral(" %");
    return variacion > 0 ? u'+' + v : v;
}

// The third text compares the two shares relatively, not in points: 50 of 100 against 40 of 100
// gives "+25,00 %". A second share of 0 gives "+∞ %".
TextosPorcentajes MuestraPorcentajes(double a, double b, double c, double d)
{
    const double p1 = PorcentajeSobre(a, b);
    const double p2 = PorcentajeSobre(c, d);
    return {Cifras().toString(p1, 'f', 2) + QStringLiteral(" %"), Cifras().toString(p2, 'f', 2) + QStringLiteral(" %"),
            TextoVariacion(PorcentajeVariacionTope(p1, p2))};
}

QString AbreviaTexto(const QString& texto)
{
    return texto.size() < 26 ? texto : texto.left(25) + QStringLiteral("...");
}

QStringList ItemsPeriodo()
{
    QStringList items;
    for (int m = 1; m <= 12; ++m) items << QStringLiteral("%1").arg(m, 2, 10, QChar(u'0'));
    items << QStringLiteral("1T") << QStringLiteral("2T") << QStringLiteral("3T") << QStringLiteral("4T")
          << QStringLiteral("0A");
    return items;
}

Periodo PeriodoDeItem(int ano, const QString& item)
{
    if (item == QLatin1String("0A")) return {QDate(ano, 1, 1), QDate(ano, 12, 31)};
    if (item.size() == 2 && item.at(1) == u'T') {
        const int t = item.left(1).toInt();
        if (t < 1 || t > 4) return {};
        // Quarters start in months 1, 4, 7 and 10; "2T" of 2024 runs from 1 April to 30 June.
        const QDate inicio(ano, 3 * t - 2, 1);
        return {inicio, inicio.addMonths(3).addDays(-1)};
    }
    bool ok = false;
    const int mes = item.toInt(&ok);
    if (!ok || mes < 1 || mes > 12) return {};
    const QDate inicio(ano, mes, 1);
    // Stepping to the next month and back one day finds the month's length, leap years included.
    return {inicio, inicio.addMonths(1).addDays(-1)};
}

Periodo Retrasa(const Periodo& p, int meses)
{
    // addMonths clamps a day the target month lacks: 31 March 2024 back one month is 29 February.
    return {p.desde.addMonths(-meses), p.hasta.addMonths(-meses)};
}

Periodo CorrigeFin(const Periodo& p)
{
    return p.hasta < p.desde ? Periodo{p.desde, p.desde} : p;
}

int MesesEntre(const Periodo& p)
{
    // Days do not count: November 2023 to February 2024 gives 3.
    return (p.hasta.year() * 12 + p.hasta.month()) - (p.desde.year() * 12 + p.desde.month());
}

QString FormatoImporte(double v, int decimales)
{
    return Cifras().toString(v, 'f', decimales);
}

QString FormatoPorcentaje(double v)
{
    return FormatoOpcional(v, 2);
}

QString FormatoEntero(double v)
{
    return Cifras().toString(v, 'f', 0);
}

QString FormatoValoracion(double v)
{
    return FormatoOpcional(v, 1);
}

QString MesCorto(const QDate& d)
{
    // Cut to three letters because a locale's short month name can be longer, such as "sept".
    QString mes = Es().monthName(d.month(), QLocale::ShortFormat).left(3).toLower();
    return mes + u' ' + QStringLiteral("%1").arg(d.year() % 100, 2, 10, QChar(u'0'));
}

QString ConSigno(const QString& texto, double valor)
{
    // A negative text already carries its own sign, and zero gets none.
    return valor > 0 ? u'+' + texto : texto;
}

} // namespace analitica
