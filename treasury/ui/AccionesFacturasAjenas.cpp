/*
 * Turns the selection of the received-invoice list into printing, e-mail or a remittance. Each
 * action first reduces the selected rows to invoice keys and ends without effect when there are
 * none; the print and e-mail variants differ only in the model and output they hand to
 * `ImprimeFacturasAjenas`. The list reaches these routines through hooks that ask for the session
 * at the moment of use.
 */
#include "treasury/ui/AccionesFacturasAjenas.h"

#include <QApplication>
#include <QPointer>

#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "output/UtilidadesInformes.h"
#include "output/ui/SalidaInformesQt.h"
#include "treasury/ImpresionFacturasAjenas.h"
#include "treasury/ui/FacturasAjenasPrincipal.h"
#include "treasury/ui/RemRemesa.h"

namespace treasury {

namespace {

// Received-invoice report models.
constexpr int kTipoModeloFacturaRecibida = 20;

} // namespace

// The company comes from the session, not from the row. A field absent from the row would read as
// 0 or an empty string, not as an error.
TIdFacturasRecibidas FacturasAjenasSeleccionadas(TContextoSesion& sesion, const TfrmFacturasAjenasPrincipal& lista)
{
    TIdFacturasRecibidas ids;
    for (const QVariantMap& c : lista.FacturasSeleccionadas())
        ids << TIdFacturaRecibida{sesion.EmpresaCodigo(), c.value(QStringLiteral("ANO")).toInt(), c.value(QStringLiteral("SERIE")).toString(),
                                  c.value(QStringLiteral("NUMERO")).toInt()};
    return ids;
}

int ImprimeFacturasAjenas(TContextoSesion& sesion, const TfrmFacturasAjenasPrincipal& lista, int modelo, TVelOutputPrinter salida)
{
    const TIdFacturasRecibidas ids = FacturasAjenasSeleccionadas(sesion, lista);
    if (ids.isEmpty()) return 0;
    TFacturaAjenaOpcionesImprimir impresora(sesion);
    TContextoSesion* s = &sesion;
    impresora.Impresora().OnFormPreviewEmailClick = [s](TVelMultiprint& p) {
        // The active window is looked up when the button is clicked, not when the handler is set.
        EnviaVistaPorCorreo(p, *s, s->Empresa().EmailConfigGeneral, QApplication::activeWindow());
    };
    // E-mailed files go through the temporary folder; the others start in the user's folder.
    const QString ruta = salida == outEmail ? QString() : sesion.Empresa().RDPRutaInicialGestor;
    return impresora.Imprimir(ids, modelo, false, salida, QString(), ruta);
}

int ImprimeFacturasAjenasPorDefecto(TContextoSesion& sesion, const TfrmFacturasAjenasPrincipal& lista)
{
    // Two selected invoices go to the printer, one to the preview; with none the preview is chosen
    // too, but the callee returns 0 before using it.
    return ImprimeFacturasAjenas(sesion, lista, 0, lista.FacturasSeleccionadas().size() > 1 ? outDirectPrinter : outPrinterPreview);
}

int ImprimeFacturasAjenasOtroFormato(TContextoSesion& sesion, const TfrmFacturasAjenasPrincipal& lista)
{
    // Checked before the picker opens, so the user is not asked for a model with nothing to print.
    if (lista.FacturasSeleccionadas().isEmpty()) return 0;
    ISelectorInformes* selector = SelectorInformes();
    ISelectorInformes::Eleccion eleccion;
    if (!selector || !selector->Lanza(sesion.Conexion(), sesion.EmpresaCodigo(), {kTipoModeloFacturaRecibida}, eleccion)) return 0;
    // Passed on, a model below 1 would print with the company's default instead of cancelling.
    if (eleccion.CodigoModelo < 1) return 0;
    return ImprimeFacturasAjenas(sesion, lista, eleccion.CodigoModelo, outPrinterPreview);
}

int EnviaFacturasAjenas(TContextoSesion& sesion, const TfrmFacturasAjenasPrincipal& lista)
{
    return ImprimeFacturasAjenas(sesion, lista, 0, outEmail);
}

TFrmRemRemesa* RemesaFacturasAjenas(TContextoSesion& sesion, TfrmFacturasAjenasPrincipal& lista)
{
    const TIdFacturasRecibidas ids = FacturasAjenasSeleccionadas(sesion, lista);
    if (ids.isEmpty()) return nullptr;
    // The remittance may be saved after the list is gone; the guarded pointer is then null and the
    // refresh is skipped.
    QPointer<TfrmFacturasAjenasPrincipal> yo(&lista);
    return RemesaFacturasRecibidas(sesion, ids, &lista, [yo](const QVariant& clave) {
        if (yo) yo->RefrescaPosiciona(clave);
    });
}

// Every hook keeps its own copy of the provider and calls it on each use, so a change of session
// is picked up. Members of `a` other than these four are left as they were.
void AnadeAccionesSalidaFacturasAjenas(TAccionesFacturasAjenas& a, std::function<TContextoSesion*()> sesion)
{
    a.imprimir = [sesion](TfrmFacturasAjenasPrincipal& lista) {
        if (TContextoSesion* s = sesion()) ImprimeFacturasAjenasPorDefecto(*s, lista);
    };
    a.otrosFormatos = [sesion](TfrmFacturasAjenasPrincipal& lista) {
        if (TContextoSesion* s = sesion()) ImprimeFacturasAjenasOtroFormato(*s, lista);
    };
    a.email = [sesion](TfrmFacturasAjenasPrincipal& lista) {
        if (TContextoSesion* s = sesion()) EnviaFacturasAjenas(*s, lista);
    };
    a.remesar = [sesion](TfrmFacturasAjenasPrincipal& lista) {
        if (TContextoSesion* s = sesion()) RemesaFacturasAjenas(*s, lista);
    };
}

} // namespace treasury
