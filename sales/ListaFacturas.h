#pragma once
// The rows of the issued-invoice list: one per invoice of the company, of one year or of all,
// with the collected amounts, the payment term and the customer's country; read a page at a
// time as the grid asks for them.
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "db/FooterSource.h"
#include "db/RecordSet.h"

class TContextoSesion;
namespace db {
class Connection;
}

namespace sales {

// Rows read per round by the list.
constexpr int kFilasPaginaFacturas = 200;
// Rows read at open: a screen or two, so the first screen waits only for their lookups.
constexpr int kFilasPrimeraLecturaFacturas = 50;

// Opens `lista`: `ano` a year, or anything of up to three characters ("Todos") for every year;
// `delegacion` above 0 keeps only that own branch. Every value is bound. Reads at most
// kFilasPrimeraLecturaFacturas rows at open and refresh, then `filasPagina` a round.
void AbreListaFacturas(TContextoSesion& sesion, db::RecordSet& lista, const QString& ano, int delegacion,
                       int filasPagina = kFilasPaginaFacturas);
// The footer's statement over the same invoices as `listaSql` (the list's statement): the
// invoice columns and the collected amount, without the list's lookups; empty when `listaSql`
// is not the list's.
QString SentenciaPieListaFacturas(const QString& listaSql);
// The same figures from one statement over the invoices alone under the list's conditions
// (count, amounts, the collected amount the database keeps on each invoice and the pending
// amount); none when `listaSql` is not the list's. It reads only the invoice columns the
// figures and the grid's filter need.
QList<db::FooterSource> FuentesPieListaFacturas(const QString& listaSql);

// The type the engine gives a sum of COBROVENCIMIENTO.IMPORTE ("NUMERIC(18,s)"), for a column a
// read fill gives.
QString TipoSumaCobros(db::Connection& conexion);

// A statement over a range of invoices of one company, year and series (:EMPRESA, :ANO, :SERIE,
// :DESDE, :HASTA for the numbers), one row per invoice: its year, series and number, then the
// values of `campos`. `sinFilas` holds the values of an invoice without a row (null when missing).
struct LecturaFacturas {
    QString sql;
    QStringList campos;
    QVariantList sinFilas = {};
};
// A read fill (db::RecordSet::onRowsRead) of a list keyed by EMPRESA, ANO, SERIE and NUMERO: each
// statement runs once per run of nearby numbers of rows first to last and sets its columns as read.
void RellenaPorFacturas(db::ReadRound& lista, int first, int last, const QList<LecturaFacturas>& lecturas);

// The invoices of the list `lista` (of `tabla`, keyed and ordered by EMPRESA, ANO, SERIE and
// NUMERO) not read yet, in about `piezas` pieces of its order for reading them side by side
// (db::RecordSet::setReadPieces): the rest of the last row's year and series above its number,
// then each later year and series (only the year chosen, when the list has one), in runs of
// numbers. None when the last row's series is not found.
db::RecordSet::ReadPieces PiezasPorFacturas(const db::RecordSet& lista, const QString& tabla, int piezas);

// How a row looks by its payment state: paid ("T") on a portfolio instrument whose latest
// negotiation date is missing or after `hoy` is in the portfolio; else paid or pending.
enum class EstadoCobroFactura { Pendiente, Pagada, Cartera };
EstadoCobroFactura EstadoCobro(const QString& pagado, const QVariant& medioPagoCartera, const QVariant& maxNegociacion,
                               const QDate& hoy);

// Collected after the payment deadline: both dates filled and the deadline before the collection.
bool CobradaFueraDePlazo(const QVariant& fechaLimiteCobro, const QVariant& fechaCobro);

} // namespace sales
