#pragma once
// Literal texts of values as SQL writes them. Statements always bind their values; these
// serve display, logs and tests.
#include <QDate>
#include <QList>
#include <QString>

#include "base/Currency.h"

// Month/day/year without leading zeros: 31 January 2024 gives "1/31/2024".
QString FechaSQL(QDate fecha);
// The shortest "." text of the amount: "-0.5", "1000", "1234.5".
QString ImporteSQL(Currency importe);
// Every single quote doubled.
QString DuplicaComillas(const QString& texto);
// The integers joined by ", " (empty for an empty list).
QString EnterosATexto(const QList<int>& enteros);
