#pragma once
// Names and small helpers shared by the invoices data module's source files.
#include <functional>
#include <initializer_list>

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "base/Currency.h"
#include "db/RecordSet.h"

struct TAjustesEmpresa;
namespace db {
class Connection;
class Transaction;
} // namespace db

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

inline QDate comoFecha(const QVariant& v)
{
    if (nulo(v)) return {};
    return v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
}

inline QVariant comoVariante(const QDate& d)
{
    return d.isValid() ? QVariant(d) : QVariant();
}

inline QString fechaCorta(const QDate& d)
{
    return d.toString(QStringLiteral("dd/MM/yyyy"));
}

inline bool editando(const db::RecordSet& r)
{
    return r.state() == db::RecordSet::State::Edit || r.state() == db::RecordSet::State::Insert;
}

// The table's stored columns but those the database keeps itself.
QStringList columnasTabla(db::Connection& c, const QString& tabla, const QStringList& excluidas = {});

// The invoice's collected amount, kept by the database from its due items for the list's footer:
// never written by the program, never shown (the list shows the same figure as TOTALPAGADO).
inline const QString kImporteCobrado = QStringLiteral("IMPORTECOBRADO");
// Every column of FACTURAS as `alias`.NAME, joined by commas, but the collected amount: what
// "alias.*" would give a template or a listing.
QString columnasFacturaVisibles(db::Connection& c, const QString& alias);

// The columns of an invoice line's trip (V), trip line (VL) and the trip's customer (C) that the
// line's calculated fields and the templates read, joined by commas.
QString columnasViajeLinea();
// The calculated fields of an invoice line, shown in the invoice window and printed: Albaran,
// Origen, Peso (chargeable weight), PrecioSinIncremento, PrecioIncremento,
// ViajeOrigenDireccionCompleta, ViajeDestinoDireccionCompleta, ViajePrecintos and
// RefClienteLineaCalculada, from the columns of columnasViajeLinea(); the printed lines also get
// Bultos (the trip's packages).
void camposCalculadosLinea(db::RecordSet& lineas, bool impresion);

// Moves every row of a child record set to a new invoice key, with its rules off; the current
// row is kept. A record set that is not open is left alone.
void cambiaClaveFilas(db::RecordSet& r, const QString& cAno, const QString& cSerie, const QString& cNumero, int ano,
                      const QString& serie, int numero);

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

// Cancels any edit of the record sets and drops their cached changes.
void descartaCambios(std::initializer_list<db::RecordSet*> conjuntos);

// Gives every record set the invoice's key as parameters.
void ponClave(const QVariantMap& claves, std::initializer_list<db::RecordSet*> conjuntos);

// Posts the invoice and its children and writes their cached changes: the children's deletes
// first, then the invoice's changes and the children's.
void aplicaCambios(db::Transaction& t, db::RecordSet& factura, db::RecordSet& lineas, db::RecordSet& vencimientos);

// Removes the invoice with its lines and due items, rules off, writes the deletes in the
// transaction it is given and commits.
void eliminaConHijos(db::RecordSet& factura, db::RecordSet& lineas, db::RecordSet& vencimientos,
                     const std::function<db::Transaction&()>& transaccion);

// Removes the current due item unless it is posted, asking first when it has a real date;
// true when it was removed.
bool eliminaVencimiento(db::RecordSet& vencimientos);

// One past the highest code in a record set's column (1 on an empty set).
int siguienteCodigo(const db::RecordSet& r, const QString& campo);

// The latest due dates and the highest bank among an invoice's due items.
struct ResumenVencimientos {
    QDate teorico;
    QDate real;
    int banco = 0;
};
ResumenVencimientos resumenVencimientos(const db::RecordSet& vencimientos);

// The notice shown when the SII period was brought inside the company's limits.
QString avisoPeriodoSIIAjustado(const TAjustesEmpresa& e);

} // namespace facturas
