#pragma once
// Steps the logistics modules that hold their documents as record sets share (their headers
// name it; nothing outside logistics/ uses it).
#include <QString>
#include <QVariant>
#include <algorithm>
#include <functional>
#include <initializer_list>
#include <vector>

#include "base/Currency.h"
#include "core/Mensajes.h"
#include "db/Connection.h"
#include "db/Query.h"
#include "db/RecordSet.h"
#include "db/RenumberingInsert.h"
#include "db/RowConflict.h"
#include "db/SameValue.h"
#include "db/Transaction.h"

namespace logistics::registros {

// The key of a document: company, year and code.
inline const QString kEmpresa = QStringLiteral("EMPRESA");
inline const QString kAno = QStringLiteral("ANO");
inline const QString kCodigo = QStringLiteral("CODIGO");

inline bool nulo(const QVariant& v) { return !v.isValid() || v.isNull(); }

// Whether the set is on a row (not while it is being read, nor when it holds none).
inline bool enFila(const db::RecordSet& r) { return r.isOpen() && r.currentRow() >= 0 && r.currentRow() < r.rowCount(); }

// A field of the set's row; empty, or 0, when there is none or it is null.
inline QString texto(const db::RecordSet& r, const QString& campo) { return enFila(r) ? r.asString(campo) : QString(); }
inline int entero(const db::RecordSet& r, const QString& campo) { return enFila(r) && !r.isNull(campo) ? int(r.asInt(campo)) : 0; }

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

// Deletes a document in one transaction: `tabla`'s row (EMPRESA, ANO, CODIGO) locked, then each
// of `borrados` run bound to the same key. One with an invoice (FACTURANUMERO) is refused with the
// warning `facturado`. False when nothing was deleted.
inline bool eliminaDocumento(db::Connection& c, const QString& tabla, int empresa, const QVariant& ano, int codigo,
                             const QString& facturado, std::initializer_list<const char*> borrados)
{
    db::Transaction t(c, db::Isolation::ReadCommitted);
    const auto clave = [&](db::Query& q) { q.bind(kEmpresa, empresa).bindVariant(kAno, ano).bind(kCodigo, codigo); };
    db::Query f(t, QStringLiteral("SELECT FACTURANUMERO FROM %1 WHERE EMPRESA = :EMPRESA AND ANO = :ANO AND CODIGO = :CODIGO WITH LOCK")
                       .arg(tabla));
    clave(f);
    f.execute();
    if (!f.next()) return false;
    if (!f.field(0).isNull() && f.field(0).asInt() > 0) {
        MensajeAviso(facturado);
        return false;
    }
    f.close();
    for (const char* sql : borrados) {
        db::Query q(t, QString::fromLatin1(sql));
        clave(q);
        q.execute();
    }
    t.commit();
    return true;
}

// The record sets of one document, its head first, then its lines.
class Documento {
public:
    Documento(std::initializer_list<db::RecordSet*> sets) : sets_(sets) {}
    db::RecordSet& cabecera() const { return *sets_.front(); }

    // Every set read again for the document of that key (EMPRESA, ANO, CODIGO parameters).
    void abre(db::Connection& c, int empresa, const QVariant& ano, int codigo) const
    {
        for (db::RecordSet* r : sets_) {
            r->close();
            r->setParam(QStringLiteral("EMPRESA"), empresa);
            r->setParam(QStringLiteral("ANO"), ano);
            r->setParam(QStringLiteral("CODIGO"), codigo);
            r->open(c);
        }
    }
    // Drops every change not saved.
    void cancela() const
    {
        for (db::RecordSet* r : sets_)
            if (r->isOpen()) r->cancelUpdates();
    }
    // Whether a line holds a change, or the head one in a column that `deRegla` does not name
    // (what the program works out follows the rest).
    bool hayCambios(const QVariantMap& inicial, const std::function<bool(const QString&)>& deRegla) const
    {
        for (size_t i = 1; i < sets_.size(); ++i)
            if (sets_[i]->hasPendingChanges()) return true;
        if (!enFila(cabecera())) return false;
        for (const QString& c : cabecera().changedFields(inicial))
            if (!deRegla(c)) return true;
        return false;
    }
    // Writes every set's changes in the transaction, the head first.
    void aplica(db::Transaction& t) const
    {
        for (db::RecordSet* r : sets_) r->applyUpdates(t);
    }
    void confirma() const
    {
        for (db::RecordSet* r : sets_) r->commitUpdates();
    }

private:
    std::vector<db::RecordSet*> sets_;
};

// How a document takes a new number when another user took its own.
struct Renumeracion {
    std::function<bool()> puede;           // whether it may be renumbered (a new one)
    std::function<int()> siguiente;        // the next free code of its year
    std::function<void()> rechazada;       // a renumbered save refused again (told to the user)
};

// Posts every set and writes the document through `escribe` in one transaction, committed. A
// document whose number another user took is given the next free one and saved again (twice
// at most). True once saved (`renumerada` tells whether it took another number); false, its
// number put back, when renumbering gave up. Other errors are thrown after the rollback, the
// entry kept.
inline bool guardaDocumento(db::Connection& c, const Documento& d, const std::function<void(db::Transaction&)>& escribe,
                            const Renumeracion& r, bool* renumerada = nullptr)
{
    const QString codigo = QStringLiteral("CODIGO");
    db::RecordSet& cabecera = d.cabecera();
    cabecera.post();
    const QVariant antes = cabecera.value(codigo);
    const auto ponCodigo = [&](const QVariant& v) {
        cabecera.setValue(codigo, v);
        cabecera.post();
    };
    bool renumerado = false;
    db::RenumberingInsert guardado;
    guardado.attempts = 3;   // the first save and two renumberings
    guardado.insert = [&] {
        db::Transaction t(c, db::Isolation::ReadCommitted);
        escribe(t);
        t.commit();
    };
    guardado.renumber = [&] {
        if (!r.puede()) return false;
        ponCodigo(r.siguiente());
        renumerado = true;
        return true;
    };
    guardado.refusedRenumbered = [&](const db::Error&) {
        if (r.rechazada) r.rechazada();
    };
    try {
        guardado.run();
    } catch (const db::Error& e) {
        if (db::isDuplicateKey(e) && r.puede()) {
            ponCodigo(antes);
            return false;
        }
        throw;
    }
    d.confirma();
    if (renumerada) *renumerada = renumerado;
    return true;
}

} // namespace logistics::registros
