#pragma once
// Invoicing delivery notes: the notes still without invoice, and the invoices made from the
// selected ones (one per customer, one per note, or lines added to the invoice being edited).
// Each invoice is written with the stamps of its notes in its own transaction.
#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>

#include "sales/DModDocumentoVenta.h"

class TContextoSesion;
class TDMFacturas;
namespace db {
class RecordSet;
}

struct TFacturaCreada {
    bool creada = false;
    int ano = 0;
    QString serie;
    int numero = 0;
};

// A selected delivery note and its customer.
struct TIdAlbaran {
    QString Serie;
    int Ano = 0;
    int Numero = 0;
    int Cliente = 0;
};

// Told the note being invoiced ("Facturando Albarán A2026/7").
using ProgresoFacturacion = std::function<void(const QString& texto)>;

// The key filter of the selection that lets every key through.
inline constexpr int kClaveCualquiera = -9999999;

// Fills `seleccion` with the company's delivery notes without invoice: of that customer (when
// above 0), that key (unless kClaveCualquiera), dated between the two days when `filtrarFecha`
// (notes without date always pass); ordered by customer, year, series and number.
void AlbaranesSinFactura(db::RecordSet& seleccion, TContextoSesion& sesion, int codigoCliente, const QDate& desde,
                         const QDate& hasta, bool filtrarFecha, int clave);

// Consecutive notes of one customer make a group: `enLaMismaFactura` 0 puts each group on one
// invoice, 1 makes one invoice per note, anything else nothing. An empty `serie` leaves the
// invoice's own (the customer's, else the company's transport series). Returns what was saved.
QList<TFacturaCreada> FacturaMultiplesAlbaranes(TDMFacturas& dm, const QList<TIdAlbaran>& albaranes, const QString& detalle,
                                                int enLaMismaFactura, bool conceptoUnico, const QDate& fechaFactura,
                                                int formaPago, int cuenta, const QDate& fechaVencimiento, int direccionEnvio,
                                                const QString& serie, const ProgresoFacturacion& progreso = {});

// One invoice for all the notes. `detalle` "simple" gives one line per note, VAT rate and kind
// (disbursements apart), anything else every note line. Notes already invoiced are skipped with
// a warning. With `enFacturaExistente` the lines go on the invoice open in `dm` (its header is
// left alone) and its next save stamps the notes; otherwise a new invoice is saved with them
// (none when nothing is left), and printed on the receipt printer with `imprimirTicket`.
TFacturaCreada FacturaMultiplesAlbaranesMismaFactura(TDMFacturas& dm, const QList<TIdAlbaran>& albaranes, const QString& detalle,
                                                     bool conceptoUnico, bool enFacturaExistente, const QDate& fechaFactura,
                                                     int formaPago, int cuenta, const QDate& fechaVencimiento,
                                                     int direccionEnvio, const QString& serie, bool imprimirTicket,
                                                     const ProgresoFacturacion& progreso = {});

// One new invoice per note; invoiced notes are skipped without a word.
QList<TFacturaCreada> FacturaMultiplesAlbaranesDistintaFactura(TDMFacturas& dm, const QList<TIdAlbaran>& albaranes,
                                                               const QString& detalle, const QDate& fechaFactura, int formaPago,
                                                               int cuenta, const QDate& fechaVencimiento, const QString& serie,
                                                               const ProgresoFacturacion& progreso = {});

// Saves the new invoice built in `dm` (refused, rolled back and told when it has no line),
// then prints the receipt with `imprimirTicket`. True when saved.
bool GuardarFacturaAutomaticaAlbaranes(TDMFacturas& dm, bool imprimirTicket);

// Saves an invoice built automatically: a number taken meanwhile renumbers it; an update or lock
// conflict, a refusal (a source document invoiced meanwhile) or another database error rolls it
// back and tells the user. True when saved.
bool GuardaFacturaGenerada(TDMFacturas& dm);

// Header values of an automatic invoice (empty or 0: left as the invoice has them).
struct TCabeceraFactura {
    QString serie;
    QDate fecha, vencimiento;
    int formaPago = 0, cuenta = 0, direccionEnvio = 0;
};
// A new invoice in `dm`, nothing stored yet.
void NuevaFacturaAutomatica(TDMFacturas& dm, const TCabeceraFactura& c);
// Gives the new invoice its customer (without the customer's invoicing notice), then the header
// values, which the customer's own rules would otherwise replace.
void PonClienteFactura(TDMFacturas& dm, const QVariant& cliente, const TCabeceraFactura& c);

// The delivery-note list's invoicing: the selected notes on one new invoice.
TFacturaCreada FacturaAlbaranes(TContextoSesion& sesion, const QList<TIdDocumentoVenta>& albaranes, const QString& detalle,
                                const QString& serie, bool ticket);
