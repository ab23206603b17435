#pragma once
// "&Imprimir" ("Formato por defecto", "Otros formatos"), "Email" and "Remesar" of the
// received-invoice list, over its selected invoices.
#include <functional>

#include "output/VelMultiprint.h"
#include "treasury/CopiaFacturaAjena.h"

class TContextoSesion;

namespace treasury {

struct TAccionesFacturasAjenas;
class TFrmRemRemesa;
class TfrmFacturasAjenasPrincipal;

// Keys of the list's selected invoices, in selection order, of the session's company.
TIdFacturasRecibidas FacturasAjenasSeleccionadas(TContextoSesion& sesion, const TfrmFacturasAjenasPrincipal& lista);

// The selection through the received-invoice printer, one invoice at a time, with `modelo` (below
// 1: the company's default model); the preview's e-mail button sends from the general account.
// Returns the invoices printed.
int ImprimeFacturasAjenas(TContextoSesion& sesion, const TfrmFacturasAjenasPrincipal& lista, int modelo, TVelOutputPrinter salida);
// "Formato por defecto": one invoice previewed, several straight to the printer.
int ImprimeFacturasAjenasPorDefecto(TContextoSesion& sesion, const TfrmFacturasAjenasPrincipal& lista);
// "Otros formatos": the model picker over the received-invoice models, then a preview; nothing
// when the user picks none.
int ImprimeFacturasAjenasOtroFormato(TContextoSesion& sesion, const TfrmFacturasAjenasPrincipal& lista);
// "Email": each invoice with the default model to its carrier's invoicing contact.
int EnviaFacturasAjenas(TContextoSesion& sesion, const TfrmFacturasAjenasPrincipal& lista);
// "Remesar": one remittance with a payment per counterparty and bank for the selection's open due
// items, shown at the end; the list is read again on the invoice it stands on once it is saved.
TFrmRemRemesa* RemesaFacturasAjenas(TContextoSesion& sesion, TfrmFacturasAjenasPrincipal& lista);

// Fills the list's hooks `imprimir`, `otrosFormatos`, `email` and `remesar` with the routines
// above under the session `sesion` gives (none: they do nothing).
void AnadeAccionesSalidaFacturasAjenas(TAccionesFacturasAjenas& acciones, std::function<TContextoSesion*()> sesion);

} // namespace treasury
