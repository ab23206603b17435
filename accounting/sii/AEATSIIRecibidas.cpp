/*
 * Builds the XML register of a received invoice beneath the wrapper element that Peticion creates.
 * Keys, both required dates and the presence of a bracket are checked before anything is appended;
 * period and country are checked while writing. The brackets then go into one list, either
 * ordinary or reverse charge, followed by the issuer as counterparty, the accounting date and the
 * deductible amount.
 */
#include "accounting/sii/AEATSIIRecibidas.h"

#include "xml/XmlElement.h"

namespace sii {

void TSIIFacturaRecibida::EscribeRegistro(XmlElement raiz) const
{
    // Clave returns the service's spelling of the key, which the comparison with "09" below relies
    // on for the regime.
    const QString tipo = Clave(sii::ClaveTipoFactura(ClaveTipoFactura), QStringLiteral("el tipo de factura"), ClaveTipoFactura);
    const QString regimen = Clave(sii::ClaveRegimenEspecial(ClaveRegimenEspecial),
                                  QStringLiteral("la clave de régimen especial"), ClaveRegimenEspecial);
    if (!FechaExpedicion.isValid())
        throw TSIIRegistroInvalido{QStringLiteral("La factura no se puede informar al SII: no tiene fecha de expedición.")};
    if (!FechaRegistroContable.isValid())
        throw TSIIRegistroInvalido{QStringLiteral("La factura no se puede informar al SII: no tiene fecha de registro contable.")};
    if (IVAs.empty())
        throw TSIIRegistroInvalido{QStringLiteral("La factura no se puede informar al SII: no tiene ningún tramo de IVA.")};

    XmlElement reg = raiz.appendChild(QStringLiteral("siiLR:RegistroLRFacturasRecibidas"));
    EscribePeriodo(reg);
    XmlElement id = reg.appendChild(QStringLiteral("siiLR:IDFactura"));
    // The issuer is identified twice, here as part of the invoice's identity and again in
    // Contraparte, both times from the same country and number.
    EscribeIdentificacion(id.appendChild(QStringLiteral("sii:IDEmisorFactura")), EmisorPais, EmisorNIF);
    id.appendTextChild(QStringLiteral("sii:NumSerieFacturaEmisor"), NumSerieFactura);
    id.appendTextChild(QStringLiteral("sii:FechaExpedicionFacturaEmisor"), FechaSII(FechaExpedicion));

    XmlElement f = reg.appendChild(QStringLiteral("siiLR:FacturaRecibida"));
    EscribeDatosFactura(f, tipo, FechaOperacion, regimen, Total, Descripcion);

    XmlElement desglose = f.appendChild(QStringLiteral("sii:DesgloseFactura"));
    // Regime 09 (intra-Community acquisitions) stays in the ordinary list even when ISP is set:
    // ISP with regime 01 gives InversionSujetoPasivo, ISP with 09 gives DesgloseIVA.
    const bool inversion = ISP && regimen != QLatin1String("09");
    XmlElement lista = desglose.appendChild(inversion ? QStringLiteral("sii:InversionSujetoPasivo")
                                                      : QStringLiteral("sii:DesgloseIVA"));
    // The details have the same form in both lists. No bracket is split off by its rate, so one at
    // 0 % is written like the others, and the surcharge pair appears only when its rate is not 0.
    for (const auto& iva : IVAs) {
        XmlElement d = lista.appendChild(QStringLiteral("sii:DetalleIVA"));
        EscribeImporte(d, "sii:TipoImpositivo", iva.Tipo);
        EscribeImporte(d, "sii:BaseImponible", iva.Base);
        EscribeImporte(d, "sii:CuotaSoportada", iva.Cuota);
        if (iva.TipoRecargo != Currency()) {
            EscribeImporte(d, "sii:TipoRecargoEquivalencia", iva.TipoRecargo);
            EscribeImporte(d, "sii:CuotaRecargoEquivalencia", iva.CuotaRecargo);
        }
    }

    // Written whatever the invoice type, unlike in the issued register, which omits it for F2 and
    // R5.
    XmlElement c = f.appendChild(QStringLiteral("sii:Contraparte"));
    c.appendTextChild(QStringLiteral("sii:NombreRazon"), EmisorNombreRazon);
    EscribeIdentificacion(c, EmisorPais, EmisorNIF);
    f.appendTextChild(QStringLiteral("sii:FechaRegContable"), FechaSII(FechaRegistroContable));
    EscribeImporte(f, "sii:CuotaDeducible", CuotaDeducible);
}

}
