// Invoicing of vehicle repairs: one new invoice for several repairs of one owner, its lines and
// the stamps of the repairs written with the invoice.
#include "sales/DModFacturas.h"


#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/SameValue.h"
#include "db/Transaction.h"
#include "sales/DModFacturasComun.h"
#include "sales/FacturasOrigen.h"

using namespace facturas;

namespace {

// The text serves twice: as the warning for a repair skipped before its lines are added, and as
// the message of the refusal in estampaReparaciones. Repair 42 of 2024 reads "La Reparacion
// 2024/00042 ya está completamente facturada".
QString yaFacturada(const TIdReparacion& id)
{
    return QStringLiteral("La Reparacion ") + id.Ano + QLatin1Char('/') + codigoCinco(id.Codigo)
           + QStringLiteral(" ya está completamente facturada");
}

} // namespace

// Adds the lines to the open invoice in the order of LINEA. Without exactly one matching repair it
// adds nothing and raises no error.
void TDMFacturas::AnadeLineasReparacion(const QString& ano, int codigo)
{
    db::Query r(transaccion(), QStringLiteral("SELECT FECHAENTRADA FROM REPARACIONES WHERE EMPRESA = :E AND ANO = :A AND CODIGO = :C"));
    r.bind(QStringLiteral("E"), sesion_->EmpresaCodigo()).bind(QStringLiteral("A"), ano.toInt()).bind(QStringLiteral("C"), codigo);
    const QList<QVariantMap> reparacion = filas(r);
    if (reparacion.size() != 1) return;
    const QVariant fecha = reparacion.front().value(QStringLiteral("FECHAENTRADA"));
    db::Query q(transaccion(), QStringLiteral("SELECT CONCEPTO, CANTIDAD, PRECIO, TIPOIVA FROM REPARACIONESLINEAS "
                                              "WHERE EMPRESA = :E AND ANO = :A AND CODIGO = :C ORDER BY LINEA"));
    q.bind(QStringLiteral("E"), sesion_->EmpresaCodigo()).bind(QStringLiteral("A"), ano.toInt()).bind(QStringLiteral("C"), codigo);
    // The quantity goes last, after the disbursement flag, in the order lineaOrigen takes them. A
    // repair line is not marked as a disbursement, so agrupaPorTramos may fold it into a tax
    // bracket.
    for (const QVariantMap& l : filas(q))
        lineaOrigen(QStringLiteral("REPARACION"), ano, codigo, fecha, l.value(QStringLiteral("CONCEPTO")).toString(),
                    importeDe(l, "PRECIO"), importeDe(l, "TIPOIVA"), false, importeDe(l, "CANTIDAD"));
}

// Each repair of the invoice stamped with it while still uninvoiced (the lines' own trigger does
// the same for detailed lines); one that ends with another invoice (another user invoiced it
// meanwhile) refuses the whole save. Runs inside the save, so a renumbered invoice stamps its
// final number.
void TDMFacturas::estampaReparaciones(db::Transaction& t, const QList<TIdReparacion>& reparaciones)
{
    // The condition on a null FACTURANUMERO keeps the update from overwriting another invoice's
    // stamp. It may change no row at all when the trigger has already stamped the repair, so the
    // updated rows prove nothing and the count below decides.
    db::Query estampa(t, QStringLiteral("UPDATE REPARACIONES SET FACTURASERIE = :S, FACTURAANO = :AT, FACTURANUMERO = :N "
                                        "WHERE EMPRESA = :E AND ANO = :RA AND CODIGO = :RC AND FACTURANUMERO IS NULL"));
    db::Query sellada(t, QStringLiteral("SELECT COUNT(*) FROM REPARACIONES WHERE EMPRESA = :E AND ANO = :RA AND CODIGO = :RC "
                                        "AND FACTURASERIE = :S AND FACTURAANO = :AT AND FACTURANUMERO = :N"));
    for (const TIdReparacion& id : reparaciones) {
        // Both statements take the same six parameters. The update has to come first in the list,
        // because the count reads its result within the same transaction.
        for (db::Query* q : {&estampa, &sellada}) {
            q->bindVariant(QStringLiteral("E"), factura_.value(kEmpresa));
            q->bind(QStringLiteral("S"), factura_.asString(kSerie));
            q->bind(QStringLiteral("AT"), QString::number(factura_.asInt(kAno)));
            q->bind(QStringLiteral("N"), int(factura_.asInt(kNumero)));
            q->bind(QStringLiteral("RA"), id.Ano.toInt()).bind(QStringLiteral("RC"), id.Codigo);
            q->execute();
        }
        // One means the repair carries exactly this series, year and number, whoever wrote them.
        // Zero means another invoice holds it or the repair is no longer there, and both refuse
        // the save.
        const bool nuestra = sellada.next() && sellada.field(0).asInt() == 1;
        sellada.close();
        if (!nuestra) throw db::Refused(yaFacturada(id));
    }
    estampa.close();
}

// The stamps of the repairs are written by the save itself (see the caller).
bool TDMFacturas::GuardarFacturaAutomaticaReparacion()
{
    // An invoice without lines is discarded instead of saved, and false tells the caller that
    // nothing was created.
    if (lineas_.isEmpty()) {
        CancelaFactura();
        MensajeAviso(QStringLiteral("No se ha creado factura porque no hay líneas facturables."));
        return false;
    }
    GuardarFactura(false);
    return true;
}

bool TDMFacturas::FacturaMultiplesReparacionesMismaFactura(const QList<TIdReparacion>& reparaciones, const QString& detalle,
                                                           bool conceptoUnico, const QDate& fechaFactura, int formaPago, int cuenta,
                                                           const QDate& fechaVencimiento)
{
    Q_UNUSED(formaPago);
    Bandera multiples(FacturandoMultiples);
    abreFacturaMultiple(Empresa().EmpresaSerieTransporte, fechaFactura, cuenta, fechaVencimiento);

    // Only the repairs found uninvoiced go in here. The stamping works from this list and not from
    // the parameter, so a repair skipped with a warning does not refuse the save later.
    QList<TIdReparacion> lista;
    try {
        for (const TIdReparacion& r : reparaciones) {
            db::Query q(transaccion(), QStringLiteral("SELECT PROPIETARIO FROM REPARACIONES WHERE EMPRESA = :E AND ANO = :A "
                                                      "AND CODIGO = :C AND FACTURANUMERO IS NULL"));
            q.bind(QStringLiteral("E"), sesion_->EmpresaCodigo()).bind(QStringLiteral("A"), r.Ano.toInt()).bind(QStringLiteral("C"), r.Codigo);
            const QList<QVariantMap> pendiente = filas(q);
            if (pendiente.isEmpty()) {
                MensajeAviso(yaFacturada(r), true);
                continue;
            }
            lista << r;
            const QVariant propietario = pendiente.front().value(QStringLiteral("PROPIETARIO"));
            // Assigned only on a difference, so that further repairs of the same owner do not set
            // the customer again.
            if (!db::sameValue(factura_.value(QStringLiteral("CLICODIGO")), propietario))
                factura_.setValue(QStringLiteral("CLICODIGO"), propietario);
            if (detalle.compare(QLatin1String("detallado"), Qt::CaseInsensitive) == 0) AnadeLineasReparacion(r.Ano, r.Codigo);
        }
    } catch (...) {
        // The half-built invoice is dropped before the same exception goes on to the caller.
        CancelaFactura();
        throw;
    }

    // The stamps go in with every save of this invoice, the renumbered one included.
    struct Restaura {
        // A reference to the hook and a copy of what it held. The destructor puts the earlier
        // function back on a normal return and on an exception alike, so these stamps do not reach
        // the next invoice saved by this module.
        std::function<void(db::Transaction&)>& hook;
        std::function<void(db::Transaction&)> antes;
        ~Restaura() { hook = std::move(antes); }
    } restaura{AntesDeConfirmar, AntesDeConfirmar};
    // The list is captured by value. The earlier hook is kept and run first, so the stamping adds
    // to it; it is tested because calling an empty std::function throws.
    AntesDeConfirmar = [this, lista, antes = restaura.antes](db::Transaction& t) {
        if (antes) antes(t);
        estampaReparaciones(t, lista);
    };
    return guardaFacturaMultiple([&] {
        // Always at least four summary lines here: with a single bracket of 150.00 the invoice
        // gets one line of 150.00 and three of 0. The grouping has to precede the save, which
        // writes the lines as they stand.
        if (conceptoUnico && !lineas_.isEmpty()) agrupaPorTramos(4);
        return GuardarFacturaAutomaticaReparacion();
    });
}
