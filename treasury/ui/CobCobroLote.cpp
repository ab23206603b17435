/*
 * Turns selected invoice due dates into treasury movements and installs the callbacks that other
 * windows use to open, delete or print one. CobroVencimientos fills a single window and shows it,
 * while CobrosAgrupados groups the due dates by counterparty key, fills one hidden window per key
 * and accepts them in one transaction. Both add due dates through the same helper and report
 * failures through the same message routine. A window belongs to a unique_ptr while it is being
 * built and is released once shown or accepted.
 */
#include "treasury/ui/CobCobroLote.h"

#include <QPointer>
#include <memory>

#include "base/Excepciones.h"
#include "core/ContextoSesion.h"
#include "core/DModCatalogo.h"
#include "core/DModPrincipal.h"
#include "core/Mensajes.h"
#include "db/Error.h"
#include "db/RecordSet.h"
#include "db/Transaction.h"
#include "treasury/DModCobro.h"
#include "treasury/ui/AperturaCobro.h"
#include "widgets/WindowRegistry.h"

namespace treasury {

namespace {

TListaFrmCobCobroKey anade(TFrmCobCobro& w, const TVencimientoCobro& v)
{
    return v.recibida ? w.NuevoFacRec(v.ano, v.serie, v.numero, v.codigoVencimiento)
                      : w.NuevoFactura(v.ano, v.serie, v.numero, v.codigoVencimiento);
}

void muestraError(const std::exception& e)
{
    // EAbort is the silent abort: a due date of another counterparty has already shown its
    // warning, so a second message would repeat it.
    if (dynamic_cast<const EAbort*>(&e)) return;   // told already
    if (const auto* d = dynamic_cast<const db::Error*>(&e)) MensajeError(TextoErrorBaseDatos(*d), true);
    else MensajeError(TextoExcepcion(e), true);
}

} // namespace

TFrmCobCobro* CobroVencimientos(TContextoSesion& sesion, const QList<TVencimientoCobro>& vencimientos, TFrmCobCobro::TCobroRefrescar refrescar)
{
    if (TFrmCobCobro* w = VentanaCobroAbierta()) {
        widgets::bringToFront(w);
        return nullptr;
    }
    auto w = std::make_unique<TFrmCobCobro>(sesion);
    w->OnRefrescar = std::move(refrescar);
    try {
        // The movement must be begun before any due date is added to it. The null transaction and
        // remittance 0 leave it on its own until the user accepts.
        w->ComienzaCobroFactura(nullptr, 0);
        for (const TVencimientoCobro& v : vencimientos) anade(*w, v);
    } catch (const std::exception& e) {
        // Nothing was written: the movement and its due items lived in memory only.
        w->DMCobCobro().CancelaCobro();
        muestraError(e);
        return nullptr;
    }
    // Ownership is given up before showing, because from here the window outlives this function.
    TFrmCobCobro* ventana = w.release();
    ventana->TerminaCobroFactura(true);
    return ventana;
}

QList<int> CobrosAgrupados(TContextoSesion& sesion, const QList<TVencimientoCobro>& vencimientos, db::Transaction* transaccion, int remesa)
{
    // Declared before the windows, so it is destroyed after them; they work inside this
    // transaction.
    std::unique_ptr<db::Transaction> propia;
    if (!transaccion) {
        propia = std::make_unique<db::Transaction>(sesion.Conexion());
        transaccion = propia.get();
    }
    // One window computes the keys; one window per key builds its movement.
    TFrmCobCobro claves(sesion);
    std::unique_ptr<TListaFrmCobCobro> lista = TListaFrmCobCobroCreate();
    std::vector<std::unique_ptr<TFrmCobCobro>> ventanas;
    QList<int> codigos;
    try {
        for (const TVencimientoCobro& v : vencimientos) {
            const TListaFrmCobCobroKey clave = v.recibida ? claves.NIFFacRec(v.ano, v.serie, v.numero, v.codigoVencimiento)
                                                          : claves.NIFFactura(v.ano, v.serie, v.numero, v.codigoVencimiento);
            // An unknown key gives a null pointer, which starts a new window. Three due dates with
            // one NIF and banks 1, 2, 1 build two windows, the third joining the first, and return
            // two codes.
            QPointer<TFrmCobCobro> w = lista->value(clave);
            if (!w) {
                ventanas.push_back(std::make_unique<TFrmCobCobro>(sesion));
                w = ventanas.back().get();
                w->ComienzaCobroFactura(transaccion, remesa);
                // The code is read as soon as the movement is begun, so the result follows the
                // order in which keys first appear.
                codigos << w->DMCobCobro().Cobro().value(QStringLiteral("CODIGO")).toInt();
            }
            lista->insert(anade(*w, v), w);
        }
        // Saving starts only after every due date has been placed, so a refused one stops the
        // batch before any movement is accepted.
        for (auto& w : ventanas) {
            if (!w->TerminaCobroFactura(false)) throw EAbort();
            w.release();   // it frees itself once accepted
        }
        if (propia) propia->commit();
    } catch (const std::exception& e) {
        // Accepted windows were released and are null here, so only the unsaved ones are
        // cancelled.
        for (auto& w : ventanas)
            if (w) w->DMCobCobro().CancelaCobro();
        // Only the own transaction is rolled back; one passed in is left for the caller to end.
        if (propia && propia->isActive()) propia->rollback();
        muestraError(e);
        return {};
    }
    return codigos;
}

void InstalaVentanaCobro(std::function<TContextoSesion*()> sesion)
{
    // The default looks the main module up at each call, not at installation, and yields null
    // while there is none; the openers then do nothing.
    if (!sesion)
        sesion = []() -> TContextoSesion* {
            TDMPrincipal* dm = DMPrincipal();
            return dm ? &dm->Contexto() : nullptr;
        };
    TAperturaCobro a;
    a.alFrente = [] {
        TFrmCobCobro* w = VentanaCobroAbierta();
        if (w) widgets::bringToFront(w);
        return w != nullptr;
    };
    a.nuevo = [sesion](QWidget*, TAperturaCobro::Refrescar refrescar) {
        if (TContextoSesion* s = sesion()) AbreNuevoCobro(*s, std::move(refrescar));
    };
    a.modificar = [sesion](QWidget*, int codigo, TAperturaCobro::Refrescar refrescar) {
        if (TContextoSesion* s = sesion()) AbreCobro(*s, codigo, std::move(refrescar));
    };
    a.eliminar = [sesion](QWidget*, const QList<int>& codigos, bool confirmar, TAperturaCobro::Refrescar refrescar) {
        TContextoSesion* s = sesion();
        if (!s) return;
        for (int i = 0; i < codigos.size(); ++i) {
            auto* w = new TFrmCobCobro(*s);
            // Only the last window carries the callback, so deleting three movements does not
            // refresh the caller's list three times.
            if (i == codigos.size() - 1) w->OnRefrescar = refrescar;
            // The question is asked for a single movement only; with two or more codes each is
            // deleted without asking here.
            w->Eliminar(codigos[i], confirmar && codigos.size() == 1);
        }
    };
    a.imprimir = [sesion](QWidget*, int codigo, TAperturaCobro::Refrescar refrescar) {
        TContextoSesion* s = sesion();
        if (!s) return;
        auto* w = new TFrmCobCobro(*s);
        w->OnRefrescar = std::move(refrescar);
        w->Imprimir(codigo);
    };
    InstalaAperturaCobro(std::move(a));
    widgets::registerOpener(NombreVentanaCobro(), [sesion]() -> QWidget* {
        TContextoSesion* s = sesion();
        return s ? AbreNuevoCobro(*s) : nullptr;
    });
}

} // namespace treasury
