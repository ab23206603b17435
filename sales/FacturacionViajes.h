#pragma once
// Invoicing trips through the issued-invoices data module: one invoice per customer group or
// per trip, or the trips appended to the invoice being edited. Every trip line an invoice bills
// carries the invoice's key, written in the invoice's own transaction before its commit.
#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>

#include "base/Currency.h"
#include "trips/IdViaje.h"

class TDMFacturas;
class TContextoSesion;

// How the trips are turned into invoices.
struct TOpcionesFacturacionViajes {
    QString Detalle;            // "simple" or "detallado"; anything else adds no line
    int EnLaMismaFactura = 0;   // 0 one invoice per customer group, 1 one per trip, other nothing
    bool ConceptoUnico = false; // one "Transportes"/"Gastos" line per tax bracket in place of the lines
    QDate FechaFactura;         // invalid: the new invoice's own date
    int FormaPago = 0;          // 0 or less: the customer's payment term
    int Cuenta = 0;             // 0 or less: the company's bank account
    QDate FechaVencimiento;     // invalid: the computed due date
    int DireccionEnvio = 0;     // a customer address code, 0 for none
    QString TipoConcepto;       // LIKE filter over the trip lines' concept type, empty for all
    QVariant Delegacion;        // own branch handed to the series choice
    // Told "Facturando transporte 2026/7" as each trip is taken; may be empty.
    std::function<void(const QString&)> Progreso;
};

// An invoice stored by a run.
struct TFacturaViajes {
    int Ano = 0;
    QString Serie;
    int Numero = 0;
    bool operator==(const TFacturaViajes&) const = default;
};

// Splits the list into runs of consecutive trips of one customer and invoices each run (or
// each trip). Returns the invoices stored; those of earlier runs stay when a later one fails.
QList<TFacturaViajes> FacturaMultiplesViajes(TDMFacturas& dm, const TViajesId& viajes, const TOpcionesFacturacionViajes& o);

// One invoice for the trips. With `enFacturaExistente` the trips' lines are appended to the
// invoice open in `dm` (in edit or insert) and nothing is saved; otherwise a new invoice is built
// and saved with its stamps, or nothing is written at all. Returns the stored invoice (Numero 0
// when none).
TFacturaViajes FacturaMultiplesViajesMismaFactura(TDMFacturas& dm, const TViajesId& viajes, const TOpcionesFacturacionViajes& o,
                                                  bool enFacturaExistente);

// One new invoice per trip whose lines are all still to invoice.
QList<TFacturaViajes> FacturaMultiplesViajesDistintaFactura(TDMFacturas& dm, const TViajesId& viajes,
                                                            const TOpcionesFacturacionViajes& o);

// The text of a special increment: the type's TEXTOALFACTURAR, with "2,5% " before it when the
// type asks for its percentage.
QString ConceptoIncremento(TDMFacturas& dm, int empresa, int tipo, Currency porcentaje);

// A line text from a template: "[VIAJE.FIELD]" takes the trip's field, "[VIAJEDETALLE.FIELD]"
// the trip line's; any other table, or a bracket without a point, gives nothing. A field the
// row lacks is an error naming it. An unclosed bracket is copied as it stands.
QString ConceptoLineaViaje(const QString& plantilla, const QVariantMap& viaje, const QVariantMap& linea);
// The same with the company's template for a mode: 1 detailed, 2 simple, other empty.
QString ConceptoLineaViaje(TDMFacturas& dm, int modo, const QVariantMap& viaje, const QVariantMap& linea);

// Saves an automatic invoice of trips: none without lines (rolled back, with the warning), else
// GuardarFactura with the check of its trip stamps. False when nothing was saved.
bool GuardarFacturaAutomaticaViajes(TDMFacturas& dm);

// Makes every save of `dm` refuse, before its commit, a trip put on the invoice now whose lines
// the invoice bills but that carry another invoice's key. Installed once per module.
void CompruebaViajesAlGuardar(TDMFacturas& dm);

// What a run tells the clerk of the invoices it made: each one's number (the company's invoice
// code) and total, and the question whether to open them. Empty for none.
QString TextoFacturasCreadas(TContextoSesion& sesion, const QList<TFacturaViajes>& facturas);

// The trip list's "Facturar": one invoice per trip that still has lines to invoice, detailed when
// the company's line detail is 2, else simple.
QList<TFacturaViajes> FacturaViajesDeLista(TContextoSesion& sesion, const TViajesId& viajes);
