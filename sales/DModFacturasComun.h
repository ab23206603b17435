#pragma once
// Names and small helpers shared by the invoices data module's source files.
#include <QString>
#include <QVariant>

#include "base/Currency.h"
#include "db/RecordSet.h"

namespace facturas {

inline const QString kEmpresa = QStringLiteral("EMPRESA");
inline const QString kAno = QStringLiteral("ANO");
inline const QString kSerie = QStringLiteral("SERIE");
inline const QString kNumero = QStringLiteral("NUMERO");

inline QVariant dinero(Currency c)
{
    return QVariant::fromValue(c);
}

inline bool nulo(const QVariant& v)
{
    return !v.isValid() || v.isNull();
}

// Sets a flag for the life of a scope, whatever way it ends.
struct Bandera {
    explicit Bandera(bool& b) : b_(b), antes_(b) { b_ = true; }
    ~Bandera() { b_ = antes_; }
    Bandera(const Bandera&) = delete;
    Bandera& operator=(const Bandera&) = delete;
    bool& b_;
    bool antes_;
};

// Keeps a record set's current row across a walk over its rows.
struct MantieneFila {
    explicit MantieneFila(db::RecordSet& r) : r_(r), fila_(r.currentRow()) {}
    ~MantieneFila()
    {
        if (fila_ >= 0 && fila_ < r_.rowCount()) r_.moveTo(fila_);
    }
    db::RecordSet& r_;
    int fila_;
};

} // namespace facturas
