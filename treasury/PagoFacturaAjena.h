#pragma once
// Received invoices handed to accounting and to the tax agency: the payment entry of one invoice
// ("Ato. pago") and the SII report of a batch of invoices.
#include <QList>
#include <QString>
#include <QVariantMap>
#include <functional>

#include "accounting/sii/InformeSII.h"

class QWidget;
class TContextoSesion;
class TDMFacturasAjenas;

namespace treasury {

// The payment entry of the invoice open in the data module: its payment date and bank checked
// (deferred warnings), the payment posted with the intent and repair of every posting, and the
// entry's code put in ASIENTOPAGO inside the module's transaction, so it is stored when the
// invoice is saved (a posting whose invoice is not saved is finished by the next repair). A
// failure shows "Ha ocurrido un error creando el apunte de pago:" with the reason, ASIENTOPAGO
// unchanged. Returns the entry's code, 0 when nothing was posted.
int AsientoPagoFacturaAjena(TDMFacturasAjenas& dm, QWidget* padre = nullptr);

// The posting of a stored received invoice as the received-invoice data module asks for it
// (TDMFacturasAjenas::InstalaAsientoFacturaRecibida): the repair of every posting left half-done,
// then the invoice posted with its intent (rewriting `asiento` when it has one) and the entry's
// code written into it, by the company's entry-date and fiscal-date settings. Returns the code;
// throws EVelmora with the reason (the data module shows it).
int AsientoFacturaRecibida(TContextoSesion& sesion, int empresa, int ano, const QString& serie, int numero, int asiento);

// Reports the invoices (keys ANO, SERIE, NUMERO) to the SII one by one, in order, without refreshing the list after each
// commit; invoices not to be reported are skipped. A failure is shown (deferred) and the batch
// goes on. Returns how many were sent.
int InformarSIIFacturasRecibidas(TContextoSesion& sesion, const QList<QVariantMap>& facturas,
                                 const accounting::TOpcionesSII& opciones = {});

} // namespace treasury
