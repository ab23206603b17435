#include "treasury/ui/FacturasRecibidasPrograma.h"

#include "core/DModPrincipal.h"
#include "treasury/DModFacturasAjenas.h"
#include "treasury/PagoFacturaAjena.h"
#include "treasury/ui/AccionesFacturasAjenas.h"
#include "treasury/ui/CopiaFacturaAjena.h"
#include "treasury/ui/EstadoFact.h"
#include "treasury/ui/FacturaAjena.h"
#include "treasury/ui/FacturasAjenasPrincipal.h"
#include "treasury/ui/ListadosFacturasAjenas.h"
#include "treasury/ui/SeleccionOrigenes.h"

namespace treasury {

namespace {

// Points into the main data module, which keeps the ownership. Callers ask again each time instead
// of storing it, so they do not hold a session whose module has gone.
TContextoSesion* sesionPrincipal()
{
    TDMPrincipal* dm = DMPrincipal();
    return dm ? &dm->Contexto() : nullptr;
}

// Turns the list's map into the typed key. Missing entries become 0 or an empty text, and an
// EMPRESA entry is ignored, since the company comes from the session.
TClaveFacturaAjena claveDe(const QVariantMap& clave)
{
    return {clave.value(QStringLiteral("ANO")).toInt(), clave.value(QStringLiteral("SERIE")).toString(),
            clave.value(QStringLiteral("NUMERO")).toInt()};
}

} // namespace

void InstalaVentanasFacturasRecibidas()
{
    InstalaVentanasFacturaAjena();
    InstalaVentanaFacturasAjenas();
    InstalaVentanaListadosFacturasAjenas();
    InstalaSeleccionOrigenesFacturaAjena();
    TfrmFacturaAjena::InstalaAsientoPago([](TDMFacturasAjenas& dm, QWidget* padre) { AsientoPagoFacturaAjena(dm, padre); });
    // "Contabilizar" and the save of a company that keeps accounting in step post the invoice
    // through the accounting library with the safe posting (the intent stands in for a number
    // reserved beforehand, so none is).
    TDMFacturasAjenas::InstalaAsientoFacturaRecibida({{}, AsientoFacturaRecibida});

    TAccionesFacturasAjenas a;
    a.nuevaFactura = []() -> QWidget* {
        TContextoSesion* s = sesionPrincipal();
        return s ? AbreNuevaFacturaAjena(*s) : nullptr;
    };
    a.nuevoGasto = []() -> QWidget* {
        TContextoSesion* s = sesionPrincipal();
        return s ? AbreNuevoGastoSinFactura(*s) : nullptr;
    };
    a.modificar = [](const QVariantMap& clave) -> QWidget* {
        TContextoSesion* s = sesionPrincipal();
        return s ? AbreFacturaAjena(*s, claveDe(clave)) : nullptr;
    };
    a.ventanaAbierta = []() -> QWidget* { return FacturaAjenaAbierta(); };
    // One hidden invoice window deletes each invoice with its own checks and messages.
    a.eliminar = [](const QList<QVariantMap>& claves) {
        TContextoSesion* s = sesionPrincipal();
        if (!s) return;
        TfrmFacturaAjena oculta(*s);
        for (const QVariantMap& c : claves) {
            const TClaveFacturaAjena k = claveDe(c);
            oculta.EliminarFactura(k.Ano, k.Serie, k.Numero);
        }
    };
    a.copiar = [](TfrmFacturasAjenasPrincipal& lista) {
        TContextoSesion* s = sesionPrincipal();
        if (!s) return;
        TfrmFacturaAjenaOpcionesCopia d(*s, &lista);
        for (const QVariantMap& c : lista.FacturasSeleccionadas()) {
            const TClaveFacturaAjena k = claveDe(c);
            d.FacturasRecibidas << TIdFacturaRecibida{s->EmpresaCodigo(), k.Ano, k.Serie, k.Numero};
        }
        if (d.FacturasRecibidas.isEmpty()) return;
        d.CopiarFacturaAjena();
        d.exec();
        lista.RefrescaGrid();
    };
    a.listados = [](TfrmFacturasAjenasPrincipal& lista) {
        if (TContextoSesion* s = sesionPrincipal()) MuestraListadosFacturasAjenas(*s, &lista);
    };
    // Printing, e-mail and remittance of the selection.
    AnadeAccionesSalidaFacturasAjenas(a, sesionPrincipal);
    InstalaAccionesFacturasAjenas(std::move(a));

    // The invoice status window opens either kind.
    // (The program's assembly gives it the windows of both kinds: InstalaAperturaFacturaEstado.)
    InstalaVentanaEstadoFact();
}

} // namespace treasury
