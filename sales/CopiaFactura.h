#pragma once
// Copies of issued invoices: header and lines copied inside the database under new numbers,
// optionally into another company, for another customer, in another series or on another date.
// The copies are unpaid, tied to no source document, without ledger entries, SII state or sending
// date; their totals are worked out again from the lines and each gets its due item.
#include <QDate>
#include <QList>
#include <QString>

#include "sales/SalidasFactura.h"

class TContextoSesion;

namespace sales {

struct TOpcionesCopiaFactura {
    int copias = 1;                   // of each invoice, 1 to 99
    int empresa = 0;                  // destination company
    bool copiarFechaOriginal = false; // each copy takes its source's date
    QDate fecha;                      // the copies' date otherwise
    int cliente = 0;                  // 0: each copy keeps its source's customer
    QString serie;                    // empty: each copy keeps its source's series
};

struct TFacturaCopiada {
    int Empresa = 0, Ano = 0;
    QString Serie;
    int Numero = 0;
    bool operator==(const TFacturaCopiada&) const = default;
};

// "copia(s) de la factura B/2023/00007" for one invoice; the text for several otherwise.
QString TextoCopiaFacturas(const QList<TIdFactura>& facturas);

// Copies the invoices of the current company, in order, each `copias` times with consecutive
// numbers after the highest of the destination's company, year and series. Everything is written
// in one transaction: a failure (refused options, a missing invoice or customer, a number taken
// meanwhile, any database error) rolls every copy back and throws EVelmora with the reason.
QList<TFacturaCopiada> CopiaFacturas(TContextoSesion& sesion, const QList<TIdFactura>& facturas,
                                     const TOpcionesCopiaFactura& opciones);

} // namespace sales
