#pragma once
// Rounding of money and the small min/max helpers that go with it.
#include <QStringView>
#include <cstdint>

#include "base/Currency.h"

// The value rounded to a whole number, half away from zero (2.5 -> 3, -2.5 -> -3).
int64_t RedondeaEntero(Currency valor);

// The value rounded half away from zero to `decimales` places; unchanged when
// `decimales` is 0 or less (the company settings use a negative count for "no rounding").
Currency RedondeaImporte(int decimales, Currency valor);

// A decimal number in the "." form of arbitrary length ("12.345678"), taken to currency
// and rounded with RedondeaEntero. Throws EVelmora when it is not a number.
int64_t RedondeaBcd(QStringView numero);

// Exchange rate total / foreign total, four decimals, half to even; 0 when the foreign total is 0.
Currency CambioDivisa(Currency total, Currency totalDivisa);
// Foreign total: total / rate rounded once to two decimals, half away from zero; 0 when the
// rate is 0.
Currency TotalDivisa(Currency total, Currency cambio);

// b when b > 0 and a > b, or when a is 0; a otherwise.
double MinimoNoCero(double a, double b);
Currency MinimoNoCero(Currency a, Currency b);

// The larger value, the first one when they are equal.
double Maximo(double a, double b);
Currency Maximo(Currency a, Currency b);
