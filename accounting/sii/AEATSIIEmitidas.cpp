/*
 * Builds the XML register of an issued invoice beneath the wrapper element that Peticion creates.
 * The type, regime and exemption keys, the issue date and the brackets are checked before the
 * first element is appended; the period and the country key are checked while writing and throw
 * the same TSIIRegistroInvalido. Identification, common invoice data and counterparty come first,
 * then the VAT breakdown. Its shape depends on the counterparty's country: by invoice for "ES", by
 * type of operation for the others. The helpers of the anonymous namespace write the exempt and
 * the rated parts of both shapes.
 */
#include "accounting/sii/AEATSIIEmitidas.h"

#include "xml/XmlElement.h"

namespace sii {

namespace {

// The surcharge pair needs both the caller's consent and a rate other than 0: base 1000.00 at 21
// with surcharge rate 5.20 gives five children when recargo is true and the first three when it is
// false.
void detalleIVA(XmlElement lista, const TSIIDetalleIVA& iva, bool recargo)
{
    XmlElement d = lista.appendChild(QStringLiteral("sii:DetalleIVA"));
    EscribeImporte(d, "sii:TipoImpositivo", iva.Tipo);
    EscribeImporte(d, "sii:BaseImponible", iva.Base);
    EscribeImporte(d, "sii:CuotaRepercutida", iva.Cuota);
    if (recargo && iva.TipoRecargo != Currency()) {
        EscribeImporte(d, "sii:TipoRecargoEquivalencia", iva.TipoRecargo);
        EscribeImporte(d, "sii:CuotaRecargoEquivalencia", iva.CuotaRecargo);
    }
}

// The whole exempt amount goes into a single DetalleExenta, so the caller adds up the bases
// beforehand. Without a cause the element is left out rather than written empty.
void exenta(XmlElement sujeta, Currency base, const QString& causa)
{
    XmlElement d = sujeta.appendChild(QStringLiteral("sii:Exenta")).appendChild(QStringLiteral("sii:DetalleExenta"));
    if (!causa.isEmpty())
        d.appendTextChild(QStringLiteral("sii:CausaExencion"), causa);
    EscribeImporte(d, "sii:BaseImponible", base);
}

// All the brackets share one DesgloseIVA under the fixed type S1. The callers pass at least one
// bracket; an empty list would leave DesgloseIVA without details.
void noExenta(XmlElement sujeta, const std::vector<TSIIDetalleIVA>& ivas, bool recargo)
{
    XmlElement ne = sujeta.appendChild(QStringLiteral("sii:NoExenta"));
    ne.appendTextChild(QStringLiteral("sii:TipoNoExenta"), QStringLiteral("S1"));
    XmlElement lista = ne.appendChild(QStringLiteral("sii:DesgloseIVA"));
    for (const auto& iva : ivas)
        detalleIVA(lista, iva, recargo);
}

}

void TSIIFacturaEmitida::EscribeRegistro(XmlElement raiz) const
{
    // The sii:: prefix is needed because the member of the same name hides the lookup function.
    // The result is in the service's spelling, so the comparisons with "F2" and "R5" below also
    // hold for a stored "f2".
    const QString tipo = Clave(sii::ClaveTipoFactura(ClaveTipoFactura), QStringLiteral("el tipo de factura"), ClaveTipoFactura);
    const QString regimen = Clave(sii::ClaveRegimenEspecial(ClaveRegimenEspecial),
                                  QStringLiteral("la clave de régimen especial"), ClaveRegimenEspecial);
    const QString causa = CausaExencion.isEmpty()
        ? QString()
        : Clave(ClaveCausaExencion(CausaExencion), QStringLiteral("la causa de exención"), CausaExencion);
    if (!FechaExpedicion.isValid())
        throw TSIIRegistroInvalido{QStringLiteral("La factura no se puede informar al SII: no tiene fecha de expedición.")};
    // The breakdown for other countries reads IVAs.front(), which needs at least one bracket.
    if (IVAs.empty())
        throw TSIIRegistroInvalido{QStringLiteral("La factura no se puede informar al SII: no tiene ningún tramo de IVA.")};

    XmlElement reg = raiz.appendChild(QStringLiteral("siiLR:RegistroLRFacturasEmitidas"));
    EscribePeriodo(reg);
    XmlElement id = reg.appendChild(QStringLiteral("siiLR:IDFactura"));
    id.appendChild(QStringLiteral("sii:IDEmisorFactura")).appendTextChild(QStringLiteral("sii:NIF"), TitularNIF);
    id.appendTextChild(QStringLiteral("sii:NumSerieFacturaEmisor"), Identificacion);
    id.appendTextChild(QStringLiteral("sii:FechaExpedicionFacturaEmisor"), FechaSII(FechaExpedicion));

    XmlElement f = reg.appendChild(QStringLiteral("siiLR:FacturaExpedida"));
    EscribeDatosFactura(f, tipo, FechaOperacion, regimen, Total, Descripcion);
    // Simplified invoices (F2) and their corrective ones (R5) carry no counterparty, though its
    // country still selects the breakdown below.
    if (tipo != QLatin1String("F2") && tipo != QLatin1String("R5")) {
        XmlElement c = f.appendChild(QStringLiteral("sii:Contraparte"));
        c.appendTextChild(QStringLiteral("sii:NombreRazon"), ContraparteNombreRazon);
        EscribeIdentificacion(c, ContrapartePais, ContraparteNIF);
    }

    XmlElement desglose = f.appendChild(QStringLiteral("sii:TipoDesglose"));
    const Currency cero;
    if (ContrapartePais == QLatin1String("ES")) {
        // By invoice: rated brackets as VAT details, the brackets at 0 % as the exempt part
        // (added up: the invoice carries one exemption cause).
        std::vector<TSIIDetalleIVA> conTipo;
        Currency baseExenta;
        // A flag rather than a test of the sum: a 0 % bracket with base 0, or bases that cancel
        // out, must still produce the exempt part, or Sujeta could end up empty.
        bool hayExenta = false;
        for (const auto& iva : IVAs) {
            if (iva.Tipo != cero) {
                conTipo.push_back(iva);
            } else {
                baseExenta += iva.Base;
                hayExenta = true;
            }
        }
        // Brackets of 1000.00 at 21, 200.00 at 0 and 50.00 at 0 give one Exenta of 250.00 followed
        // by NoExenta with a single detail.
        XmlElement sujeta = desglose.appendChild(QStringLiteral("sii:DesgloseFactura")).appendChild(QStringLiteral("sii:Sujeta"));
        if (hayExenta)
            exenta(sujeta, baseExenta, causa);
        if (!conTipo.empty())
            noExenta(sujeta, conTipo, true);
        return;
    }

    XmlElement operacion = desglose.appendChild(QStringLiteral("sii:DesgloseTipoOperacion"))
                               .appendChild(TipoDesglose == 1 ? QStringLiteral("sii:Entrega")
                                                              : QStringLiteral("sii:PrestacionServicios"));
    // The rate of the first bracket decides for the whole list, so the order of the AddIVA calls
    // matters here. No surcharge is written in this breakdown.
    if (IVAs.front().Tipo != cero) {
        noExenta(operacion.appendChild(QStringLiteral("sii:Sujeta")), IVAs, false);
        return;
    }
    // First bracket at 0 %: the brackets at 0 % make the exempt or non-subject amount; brackets
    // with a rate that follow are reported as subject and not exempt.
    Currency baseCero;
    std::vector<TSIIDetalleIVA> conTipo;
    for (const auto& iva : IVAs) {
        if (iva.Tipo == cero)
            baseCero += iva.Base;
        else
            conTipo.push_back(iva);
    }
    // A 0 % amount is non-subject only for a member state without an exemption cause. With 500.00
    // at 0, "FR" without a cause gives NoSujeta, "FR" with one gives Exenta, and "US" gives Exenta
    // in both cases.
    const bool noSujeta = EsPaisUE(ContrapartePais) && causa.isEmpty();
    // Sujeta is created only when it will get a child. "FR" without a cause, with 500.00 at 0 and
    // 100.00 at 21, gets both Sujeta with the 100.00 and NoSujeta with the 500.00.
    if (!noSujeta || !conTipo.empty()) {
        XmlElement sujeta = operacion.appendChild(QStringLiteral("sii:Sujeta"));
        if (!noSujeta)
            exenta(sujeta, baseCero, causa);
        if (!conTipo.empty())
            noExenta(sujeta, conTipo, false);
    }
    if (noSujeta) {
        XmlElement ns = operacion.appendChild(QStringLiteral("sii:NoSujeta"));
        EscribeImporte(ns, MotivoNoSujeta == 1 ? "sii:ImportePorArticulos7_14_Otros" : "sii:ImporteTAIReglasLocalizacion",
                       baseCero);
    }
}

}
