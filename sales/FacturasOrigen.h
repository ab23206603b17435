#pragma once
// Small helpers of the invoicing of source documents (forwarding files, repairs).
#include <QList>
#include <QString>
#include <QVariantMap>

#include "base/Currency.h"
#include "db/Query.h"
#include "sales/FacturaTotales.h"

namespace facturas {

// A document's code as the warnings show it: five digits.
inline QString codigoCinco(int codigo)
{
    return QStringLiteral("%1").arg(codigo, 5, 10, QLatin1Char('0'));
}

// Every row of a query as a map of its columns (upper-case names); the query is closed after.
inline QList<QVariantMap> filas(db::Query& q)
{
    QList<QVariantMap> r;
    q.execute();
    while (q.next()) {
        QVariantMap fila;
        for (int i = 0; i < q.fieldCount(); ++i) fila.insert(q.fieldName(i).toUpper(), q.field(i).asVariant());
        r << fila;
    }
    q.close();
    return r;
}

inline Currency importeDe(const QVariantMap& fila, const char* columna)
{
    return ImporteDe(fila.value(QString::fromLatin1(columna)));
}

} // namespace facturas
