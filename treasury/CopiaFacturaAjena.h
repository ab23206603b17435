#pragma once
// Copies of received invoices: header and lines written under the next numbers of the
// destination's company, year and series, then saved once more through the received-invoice data
// module so that its date and SII rules hold for each copy. A copy is unpaid and carries none of
// its source's links (trips, groupages, goods-in notes, refuellings, cheques), entries, SII
// submission record or message, supplier number or due items.
#include <QDate>
#include <QList>
#include <QString>

class TContextoSesion;

namespace treasury {

struct TIdFacturaRecibida {
    int Empresa = 0, Ano = 0;
    QString Serie;
    int Numero = 0;
    bool operator==(const TIdFacturaRecibida&) const = default;
};
using TIdFacturasRecibidas = QList<TIdFacturaRecibida>;

struct TOpcionesCopiaFacturaAjena {
    int copias = 1;                    // of each invoice, 1 to 99
    int empresa = 0;                   // destination company
    bool copiarFechaOriginal = false;  // each copy takes its source's date
    QDate fecha;                       // the copies' date otherwise
    QString tipoProveedor;             // with a code: the counterpart every copy is charged to
    int acreProvCodigo = 0;            // 0: each copy keeps its source's counterpart
};

// "copia(s) de la factura recibida 2024/A/00007" for one invoice, the text for several otherwise.
QString TextoCopiaFacturasAjenas(const TIdFacturasRecibidas& facturas);

// Copies the invoices of the current company, in order, each `copias` times numbered after the
// highest number of the destination's company, year and series. A failure (refused options, a
// missing invoice, a number taken meanwhile, a save the data module refuses) removes every copy
// already made and throws EVelmora with the reason: nothing is left written.
TIdFacturasRecibidas CopiaFacturasAjenas(TContextoSesion& sesion, const TIdFacturasRecibidas& facturas,
                                         const TOpcionesCopiaFacturaAjena& opciones);

} // namespace treasury
