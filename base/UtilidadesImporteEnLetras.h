#pragma once
// An amount written out in Spanish words, upper case without accents, for cheques,
// receipts and invoice totals: 1234,56 -> "MIL DOSCIENTOS TREINTA Y CUATRO CON CINCUENTA Y SEIS".
#include <QString>

#include "base/Currency.h"

// "ERROR EN ARGUMENTOS" for a negative amount or one above 999.999.999.999,99. The cents are
// the amount rounded half away from zero to two decimals, so 1,995 reads "DOS".
QString ImporteEnLetras(Currency importe);
