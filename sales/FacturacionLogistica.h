#pragma once
// Invoicing warehouse logistics: the entries not yet fully invoiced, and the invoices made from
// the selected ones (their entry, storage days and exit) or for a period (the exits of the period
// and the average weight kept in stock). The invoice, its lines, the entries' stamps and their
// storage days invoiced are written in one transaction; an entry another invoice took meanwhile
// refuses the whole invoice.
#include <QDate>
#include <QList>
#include <QString>

#include "base/Currency.h"
#include "sales/FacturacionAlbaranes.h"

class TContextoSesion;
class TDMFacturas;
namespace db {
class RecordSet;
}

// A selected logistics entry and its customer (`Linea` is not read).
struct TIdLogistica {
    int Ano = 0;
    int Codigo = 0;
    int Linea = 0;
    int Cliente = 0;
};

// Fills `seleccion` with the company's entries not yet fully invoiced, with the customer's name
// (NOMBRE), the first package's reference (REFCLIENTE) and the invoices of their entry, exit and
// storage lines (FACTURAENTRADA, FACTURASALIDA, FACTURABULTOS, as invoice codes). Of that
// customer when above 0; with `filtrarFecha`, whose exit date ("Salida") or entry date
// ("Entrada") lies between the two days.
void LogisticaSinFactura(db::RecordSet& seleccion, TContextoSesion& sesion, int codigoCliente, const QDate& desde,
                         const QDate& hasta, bool filtrarFecha, const QString& entradaSalida);

// Consecutive entries of one customer make a group, invoiced only when `enLaMismaFactura` is 0:
// `modoEstancia` 0 from the group's entries, 1 for the period and the group's customer.
QList<TFacturaCreada> FacturaMultiplesLogisticas(TDMFacturas& dm, const QList<TIdLogistica>& logistica, int enLaMismaFactura,
                                                 const QDate& fechaFactura, int formaPago, int cuenta, const QDate& fechaVencimiento,
                                                 const QDate& desde, const QDate& hasta, int modoEstancia);

// One invoice from the entries, in series "L": an entry line while the entry is not invoiced,
// the storage days not yet invoiced (to the exit, or to the invoice's date while in stock) at
// the first package's daily price, and an exit line at the exit price while the exit is not
// invoiced. With `enFacturaExistente` the lines go on the invoice open in `dm` and nothing is
// saved (its storage days are then not counted as invoiced).
TFacturaCreada FacturaMultiplesLogisticasMismaFactura(TDMFacturas& dm, const QList<TIdLogistica>& logistica, bool enFacturaExistente,
                                                      const QDate& fechaFactura, int formaPago, int cuenta,
                                                      const QDate& fechaVencimiento);

// One invoice of the customer for the period: zero, unprinted entry and exit lines of the
// entries that left in it, one line with their entry and exit prices, and one storage line at
// the company's rate times the average daily weight in stock (both bounds counted).
TFacturaCreada FacturaMultiplesLogisticasPeriodoMismaFactura(TDMFacturas& dm, bool enFacturaExistente, const QDate& fechaFactura,
                                                             int formaPago, int cuenta, const QDate& fechaVencimiento,
                                                             const QDate& desde, const QDate& hasta, int cliente);

// Average weight in stock of the customer over the days from `desde` to `hasta`, both counted.
Currency PesoMedioLogistica(TContextoSesion& sesion, int cliente, const QDate& desde, const QDate& hasta);
