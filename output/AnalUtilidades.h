#pragma once
// Shared routines of the analytics windows: percentages, shortened names, the period filter
// and the formats of the figures.
#include <QDate>
#include <QString>

#include "base/Currency.h"

namespace analitica {

// x / y * 100 rounded to 4 decimals; 0 when y is 0.
double PorcentajeSobre(double x, double y);
// (y - x) / x * 100 rounded to 4 decimals; 0 when x is 0.
double PorcentajeVariacion(double x, double y);
// Value returned by PorcentajeVariacionTope when y is 0.
constexpr double kVariacionInfinita = 999999999.0;
// (x - y) / y * 100 rounded to 4 decimals; kVariacionInfinita when y is 0.
double PorcentajeVariacionTope(double x, double y);

struct TextosPorcentajes {
    QString periodo;     // a / b as a percentage
    QString comparado;   // c / d as a percentage
    QString tasa;        // variation of the first share against the second
};
TextosPorcentajes MuestraPorcentajes(double a, double b, double c, double d);
// "+∞ %", "+12,50 %" or "-3,00 %" for a variation.
QString TextoVariacion(double variacion);

// Unchanged under 26 characters, else the first 25 followed by "...".
QString AbreviaTexto(const QString& texto);

// A period of dates, both ends inclusive.
struct Periodo {
    QDate desde;
    QDate hasta;
    bool operator==(const Periodo&) const = default;
};

// Items of the period combo: "01".."12" (months), "1T".."4T" (quarters), "0A" (whole year).
QStringList ItemsPeriodo();
// The period of an item of that combo in a year; invalid dates for an unknown item.
Periodo PeriodoDeItem(int ano, const QString& item);
// The period moved back by a number of calendar months (both ends).
Periodo Retrasa(const Periodo& p, int meses);
// An end before its start becomes the start.
Periodo CorrigeFin(const Periodo& p);
// Calendar months between the first and the last month of a period (0 for one month).
int MesesEntre(const Periodo& p);

// Display formats of the figures (es_ES).
QString FormatoImporte(double v, int decimales = 2);   // "#,##0.00"
QString FormatoPorcentaje(double v);                   // "#,##0.##"
QString FormatoEntero(double v);                       // "#,##0"
QString FormatoValoracion(double v);                   // "#,##0.#"
// Month of a date as "mmm yy" ("abr 24").
QString MesCorto(const QDate& d);
// A difference with "+" in front when positive.
QString ConSigno(const QString& texto, double valor);

} // namespace analitica
