#pragma once
// Reading the columns an entry builder takes from a stored row: a column the row lacks, a null
// or a blank text reads as empty (no text, 0, no amount, no date); texts handed to the library.
#include <QDate>
#include <QString>

#include "accounting/HechoContable.h"
#include "base/Currency.h"
#include "db/RecordSet.h"

namespace campos_hecho {

inline bool Vacio(const db::RecordSet& r, const char* campo)
{
    const QString c = QString::fromLatin1(campo);
    return r.fieldIndex(c) < 0 || r.isNull(c) || r.asString(c).trimmed().isEmpty();
}
inline QString Texto(const db::RecordSet& r, const char* campo)
{
    return Vacio(r, campo) ? QString() : r.asString(QString::fromLatin1(campo)).trimmed();
}
inline int Entero(const db::RecordSet& r, const char* campo)
{
    return Vacio(r, campo) ? 0 : static_cast<int>(r.asInt(QString::fromLatin1(campo)));
}
inline Currency Importe(const db::RecordSet& r, const char* campo)
{
    return Vacio(r, campo) ? Currency() : r.asCurrency(QString::fromLatin1(campo));
}
inline QDate Fecha(const db::RecordSet& r, const char* campo)
{
    return Vacio(r, campo) ? QDate() : r.asDate(QString::fromLatin1(campo));
}

// A text handed to the library: null for an empty one.
inline VelTextoRef Ref(const QString& s) { return s.isEmpty() ? nullptr : reinterpret_cast<VelTextoRef>(s.utf16()); }

} // namespace campos_hecho
