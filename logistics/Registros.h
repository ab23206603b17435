#pragma once
// Steps the logistics modules that hold their documents as record sets share. Private to logistics/.
#include <QString>
#include <QVariant>
#include <algorithm>

#include "base/Currency.h"
#include "db/Connection.h"
#include "db/Query.h"
#include "db/RecordSet.h"
#include "db/RowConflict.h"
#include "db/SameValue.h"
#include "db/Transaction.h"

namespace logistics::registros {

inline bool nulo(const QVariant& v) { return !v.isValid() || v.isNull(); }

// Whether the set is on a row (not while it is being read, nor when it holds none).
inline bool enFila(const db::RecordSet& r) { return r.isOpen() && r.currentRow() >= 0 && r.currentRow() < r.rowCount(); }

// An amount of a row, 0 when empty.
inline Currency importe(const QVariant& v) { return nulo(v) ? Currency() : v.value<Currency>(); }
inline Currency importe(const db::RecordSet& r, const QString& campo) { return importe(r.value(campo)); }
inline Currency importeEn(const db::RecordSet& r, int fila, const QString& campo) { return importe(r.valueAt(fila, r.fieldIndex(campo))); }
inline int enteroEn(const db::RecordSet& r, int fila, const QString& campo)
{
    const QVariant v = r.valueAt(fila, r.fieldIndex(campo));
    return nulo(v) ? 0 : v.toInt();
}

// Splits an amount into exempt and subject by its rate.
inline void reparte(Currency importe, bool conIva, Currency& exento, Currency& noExento) { (conIva ? noExento : exento) += importe; }

// A rule's value written only where the field holds another one, so that a record whose figures
// already agree is left untouched.
inline void pon(db::RecordSet& r, const QString& campo, const QVariant& valor)
{
    const QVariant actual = r.value(campo);
    if (nulo(actual) ? nulo(valor) : (!nulo(valor) && db::sameValue(actual, valor))) return;
    r.setValue(campo, valor);
}
inline void pon(db::RecordSet& r, const QString& campo, Currency valor) { pon(r, campo, QVariant::fromValue(valor)); }

// A choice left empty stores no value.
inline void vacioEsNulo(db::RecordSet& r, const QString& campo)
{
    r.onChange(campo, [campo](db::RecordSet& s) {
        if (!s.isNull(campo) && s.asString(campo).isEmpty()) s.clear(campo);
    });
}

// Lines that follow their document's key: every line not holding it yet takes it.
inline void sigueClave(db::RecordSet& lineas, const QString& campoAno, const QVariant& ano, const QString& campoCodigo, int codigo)
{
    if (lineas.state() == db::RecordSet::State::Edit || lineas.state() == db::RecordSet::State::Insert) lineas.post();
    for (int i = 0; i < lineas.rowCount(); ++i) {
        if (db::sameValue(lineas.valueAt(i, lineas.fieldIndex(campoAno)), ano) && enteroEn(lineas, i, campoCodigo) == codigo) continue;
        lineas.moveTo(i);
        lineas.setValue(campoAno, ano);
        lineas.setValue(campoCodigo, codigo);
        lineas.post();
    }
}

// The highest value of an integer column of the set's rows (0 when none).
inline int maximo(const db::RecordSet& r, const QString& campo)
{
    int m = 0;
    for (int i = 0; i < r.rowCount(); ++i) m = std::max(m, enteroEn(r, i, campo));
    return m;
}

// The row of `codigo` made current; false when the set has none.
inline bool vaALinea(db::RecordSet& r, int codigo)
{
    for (int i = 0; i < r.rowCount(); ++i)
        if (enteroEn(r, i, QStringLiteral("CODIGO")) == codigo) return r.moveTo(i);
    return false;
}

// The highest CODIGO of `tabla` for a company and year, plus 1.
inline int siguienteCodigo(db::Connection& c, const QString& tabla, int empresa, const QVariant& ano)
{
    db::Transaction t(c, db::Isolation::ReadCommitted);
    db::Query q(t, QStringLiteral("SELECT MAX(CODIGO) AS M FROM %1 WHERE EMPRESA = :EMPRESA AND ANO = :ANO").arg(tabla));
    q.bind(QStringLiteral("EMPRESA"), empresa).bindVariant(QStringLiteral("ANO"), ano);
    q.execute();
    const int m = q.next() && !q["M"].isNull() ? q["M"].asInt() : 0;
    t.commit();
    return m + 1;
}

// A set holding one document's rows, read through a transaction of its own and written in the
// document's save: changed columns only, the rows as read checked first.
inline void preparaRegistro(db::RecordSet& r, const QString& sql, const QString& tabla, const QStringList& clave,
                            const QStringList& columnasRegla = {})
{
    r.setSelectSql(sql);
    r.setUpdateTable(tabla, clave);
    r.setCachedUpdates(true);
    db::checkWholeRecord(r, columnasRegla);
}

} // namespace logistics::registros
