#pragma once
// Small routines shared with the customer, carrier and creditor data modules: the EU
// country test and the expansion of a sub-account code typed short.
#include <QString>

// True when the code is exactly (case counts) one of the member-state codes, Spain and
// Greece ("GR") included.
bool EsPaisUE(const QString& codigoPais);

// "43,1" at length 9 gives "430000001": the first decimal separator stands for as many
// zeros as make the code `longitud` characters long (none when it is already that long).
// The code comes back unchanged when the separator is absent or first. The separator is
// the one of the program's locale (es_ES: ",") unless one is given.
QString ExpandeSubcuenta(const QString& codigo, int longitud);
QString ExpandeSubcuenta(const QString& codigo, int longitud, QChar separador);
