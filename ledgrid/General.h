#pragma once
// Small utilities of the library.
#include <QString>

#include "accounting/RegistrosHechos.h"
#include "base/Currency.h"

// The amount rounded to `decimales` places, halves away from zero; 0 or fewer places round
// to a whole number.
Currency RedondeaDecimales(int decimales, Currency importe);

// A property of a fact as text; empty when the fact has no property of that name.
QString PropiedadComoTexto(const THechoContable* hecho, const QString& propiedad);
