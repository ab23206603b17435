#pragma once
// The accounting-link library as the third parties' data modules use it: the digits of a
// sub-account of the linked company, its sub-accounts, and a sub-account typed short expanded.
#include <QList>
#include <QString>
#include <utility>
#include <functional>

#include "accounting/EnlaceContable.h"

namespace db {
class RecordSet;
}

namespace masterdata {

// The binding itself lives with the accounting facts; the data modules use it from here.
using ::TLedgrid;

// Digits of a sub-account in the accounting company `abreviatura`: the current calendar
// year's, else the previous year's; 0 when the library is not installed or the company or
// both years are unknown there. Throws EVelmora when the library fails.
int NivelDesgloseEnlace(const QString& abreviatura);

// What the accounting link knows of a company: the year asked about (the current calendar
// year, else the previous one), its sub-account digits and, when asked for, its sub-accounts.
// `Cargado` is false when the library is missing (said once in the log, with its path) or the
// company or both years are unknown.
struct DatosEnlace {
    bool Cargado = false;
    int Ejercicio = 0;
    int NivelDesglose = 0;
    QList<std::pair<QString, QString>> Subcuentas;
};
// Throws EVelmora when the library fails.
DatosEnlace LeeDatosEnlace(const QString& abreviatura, bool conSubcuentas);

// A sub-account typed into `campo`: blank clears the column; otherwise the typed separator
// stands for the zeros that make it `longitud()` digits (only removed while the length is 0).
void ExpandeSubcuentaAlTeclear(db::RecordSet& r, const QString& campo, std::function<int()> longitud);

} // namespace masterdata
