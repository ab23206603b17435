/*
 * Turns the accumulated tax bases into document totals in two stages. Each used bracket is rounded
 * to DecimalesTramos, then the rounded brackets are added up and the sums rounded to
 * DecimalesTotales. The withholding and the final total start from those rounded sums, not from
 * the raw bases.
 */
#include "base/UtilidadesImporteImpuestosTotales.h"

#include "base/UtilidadesRedondeo.h"

namespace {

const Currency kCien = Currency::fromInt(100);

// x × porcentaje / 100, one product kept with four decimals.
Currency porcentaje(Currency x, Currency pct)
{
    return Currency::mulDiv(x, pct, kCien, Currency::Rounding::HalfEven);
}

} // namespace

Currency TotalesImpuestos::TotalImpuesto(int32_t tipoImpuesto, int decimales) const
{
    Currency suma;
    for (const TramoTotales& t : Tramos)
        if (t.Usado && t.TipoImpuesto == tipoImpuesto) suma += t.IVA;
    // The bracket amounts are already rounded, so this second rounding changes something when
    // decimales is below DecimalesTramos.
    return RedondeaImporte(decimales, suma);
}

TotalesImpuestos CalculaTotalesImpuestos(const TImporteImpuestos& impuestos, const DatosTotalesImpuestos& datos)
{
    const int d = datos.DecimalesTramos;
    const int t = datos.DecimalesTotales;
    TotalesImpuestos r;
    Currency subtotal, descuento, base, iva, re;
    for (int n = TImporteImpuestos::kHuecos; n >= 1; --n) {
        const TImporteImpuesto& h = impuestos[n];
        TramoTotales& tramo = r.Tramos[n - 1];
        if (h.libre()) continue;
        tramo.Usado = true;
        tramo.TipoImpuesto = h.TipoImpuesto;
        tramo.TipoIVA = h.TipoIVA;
        tramo.Subtotal = RedondeaImporte(d, h.Base);
        tramo.DescuentoImporte = RedondeaImporte(d, porcentaje(h.Base, datos.Descuento));
        // Taken from the unrounded slot base, not as Subtotal minus DescuentoImporte: at two
        // decimals, 0.10 with a 5 % discount gives 0.10, 0.01 and a base of 0.10.
        tramo.Base = RedondeaImporte(d, porcentaje(h.Base, kCien - datos.Descuento));
        // A zero-rated bracket carries no surcharge; elsewhere it falls on the rounded base, as
        // the VAT does.
        tramo.RE = h.TipoIVA.isZero() ? Currency() : RedondeaImporte(d, porcentaje(tramo.Base, datos.RE));
        tramo.IVA = RedondeaImporte(d, porcentaje(tramo.Base, h.TipoIVA));
        subtotal += tramo.Subtotal;
        descuento += tramo.DescuentoImporte;
        base += tramo.Base;
        iva += tramo.IVA;
        re += tramo.RE;
    }
    r.Subtotal = RedondeaImporte(t, subtotal);
    r.DescuentoImporte = RedondeaImporte(t, descuento);
    r.BaseImponible = RedondeaImporte(t, base);
    r.IVATotal = RedondeaImporte(t, iva);
    r.RETotal = RedondeaImporte(t, re);
    const Currency baseRetencion =
        datos.RetencionSobreImpuestos ? r.BaseImponible + r.IVATotal + r.RETotal : r.BaseImponible;
    r.RetencionTotal = RedondeaImporte(t, porcentaje(baseRetencion, datos.Retencion));
    r.TotalSuplido = RedondeaImporte(t, datos.Suplidos);
    // Suplidos enters with its full decimals and is rounded with the whole sum, not through
    // TotalSuplido.
    r.Total = RedondeaImporte(t, r.BaseImponible + r.IVATotal + r.RETotal - r.RetencionTotal + datos.Suplidos);
    return r;
}
