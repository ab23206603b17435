#pragma once
// Finding issued invoices by one criterion (every condition bound, each optional), the years
// that have invoices, and the days of delay of a due item.
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

class TContextoSesion;
namespace db {
class RecordSet;
}

// Whole days from `desde` to the later of the two dates (`fecha1` when equal, `fecha2` when
// they cannot be compared).
int DiasTranscurridos(const QDate& desde, const QDate& fecha1, const QDate& fecha2);

// Days of delay of a due item: the reference date (the reception when it is later than the due
// date, else the due date) minus the theoretical due date; none without either due date.
std::optional<int> CalculaDemora(const QDate& vtoTeorico, const QDate& vencimiento, const QDate& recepcion);

// Conditions of the search; a null value adds none. Amounts are Currency, dates QDate.
struct TFiltroBusquedaFacturas {
    QVariant ano, cliente, serie, numero, concepto;
    QVariant baseDesde, baseHasta, totalDesde, totalHasta;
    QVariant fechaDesde, fechaHasta, cobroDesde, cobroHasta, vencimientoDesde, vencimientoHasta;
};

// The invoices of the session's company with at least one line that meet every condition, in
// key order, with the customer's name (NOMBRECLIENTE), read into `destino`.
void BuscaFacturas(TContextoSesion& sesion, const TFiltroBusquedaFacturas& f, db::RecordSet& destino);

// The years with invoices of the session's company, ascending, as texts.
QStringList AnosFacturas(TContextoSesion& sesion);
