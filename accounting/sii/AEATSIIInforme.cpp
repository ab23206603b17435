/*
 * Turns the settings and brackets of a report into one submission and keeps its outcome. Informar
 * calls Peticion, which writes the header and leaves the book and the register to the derived
 * class through Libro and EscribeRegistro; the bytes are then wrapped by SobreSOAP and sent by
 * TdmAEATSII. Failures after the certificate check become state 2 in resultado_, where the
 * Resultado methods read them.
 */
#include "accounting/sii/AEATSIIInforme.h"

#include "base/Excepciones.h"
#include "xml/XmlDocument.h"
#include "xml/XmlElement.h"

namespace sii {

void TSIIInforme::AddIVA(Currency base, Currency tipo, Currency cuota, Currency tipoRecargo, Currency cuotaRecargo)
{
    IVAs.push_back({base, tipo, cuota, tipoRecargo, cuotaRecargo});
}

// `que` brings its own article and `texto` serves only the message, as in: el periodo "15" no es
// un valor válido. Both go through one arg call, so a percent sign inside `texto` is not taken for
// a placeholder.
QString TSIIInforme::Clave(std::optional<QString> clave, const QString& que, const QString& texto)
{
    if (!clave)
        throw TSIIRegistroInvalido{QStringLiteral("La factura no se puede informar al SII: %1 \"%2\" no es un valor válido.")
                                       .arg(que, texto)};
    return *clave;
}

void TSIIInforme::EscribePeriodo(XmlElement registro) const
{
    XmlElement p = registro.appendChild(QStringLiteral("sii:PeriodoLiquidacion"));
    p.appendTextChild(QStringLiteral("sii:Ejercicio"), QString::number(Ejercicio));
    p.appendTextChild(QStringLiteral("sii:Periodo"), Clave(ClavePeriodo(Periodo), QStringLiteral("el periodo"), Periodo));
}

void TSIIInforme::EscribeIdentificacion(XmlElement padre, const QString& pais, const QString& nif)
{
    if (pais == QLatin1String("ES")) {
        padre.appendTextChild(QStringLiteral("sii:NIF"), nif);
        return;
    }
    XmlElement otro = padre.appendChild(QStringLiteral("sii:IDOtro"));
    otro.appendTextChild(QStringLiteral("sii:CodigoPais"), Clave(ClavePais(pais), QStringLiteral("el país"), pais));
    // 02 stands for an intra-Community VAT number, 04 for an official document of the country of
    // residence: "FR" gives 02, "US" gives 04.
    otro.appendTextChild(QStringLiteral("sii:IDType"), EsPaisUE(pais) ? QStringLiteral("02") : QStringLiteral("04"));
    otro.appendTextChild(QStringLiteral("sii:ID"), nif);
}

QByteArray TSIIInforme::Peticion(bool modificacion) const
{
    const bool emitidas = Libro() == TLibroSII::Emitidas;
    XmlDocument doc = XmlDocument::create(emitidas ? QStringLiteral("siiLR:SuministroLRFacturasEmitidas")
                                                   : QStringLiteral("siiLR:SuministroLRFacturasRecibidas"));
    XmlElement raiz = doc.root();
    // The builders write the prefixes siiLR and sii as part of plain element names; these two
    // declarations on the root bind them for the whole document.
    raiz.setAttribute(QStringLiteral("xmlns:siiLR"), QString::fromLatin1(kNsSuministroLR));
    raiz.setAttribute(QStringLiteral("xmlns:sii"), QString::fromLatin1(kNsSuministroInformacion));
    XmlElement cab = raiz.appendChild(QStringLiteral("sii:Cabecera"));
    cab.appendTextChild(QStringLiteral("sii:IDVersionSii"), QStringLiteral("1.1"));
    XmlElement titular = cab.appendChild(QStringLiteral("sii:Titular"));
    titular.appendTextChild(QStringLiteral("sii:NombreRazon"), TitularNombreRazon);
    titular.appendTextChild(QStringLiteral("sii:NIF"), TitularNIF);
    // A0 registers a new invoice, A1 modifies one the service already holds.
    cab.appendTextChild(QStringLiteral("sii:TipoComunicacion"), modificacion ? QStringLiteral("A1") : QStringLiteral("A0"));
    EscribeRegistro(raiz);
    return doc.toBytes();
}

void TSIIInforme::Informar(bool modificacion)
{
    if (Certificado.isEmpty())
        throw EVelmora(kFaltaCertificado);
    TdmAEATSII dm;
    dm.NombreCertificado = Certificado;
    dm.Debug = Debug;
    dm.DebugRuta = DebugRuta;
    dm.Almacen = Almacen;
    dm.Servidores = Servidores;
    // Clears the outcome of an earlier call on the same object before anything can fail below.
    resultado_ = TResultadoSII{};
    QByteArray peticion;
    try {
        peticion = Peticion(modificacion);
    } catch (const TSIIRegistroInvalido& e) {
        // An invalid register ends here without contacting the service; the caller sees it as a
        // refusal with its own text.
        resultado_.estado = 2;
        resultado_.mensaje = e.mensaje;
        return;
    }
    try {
        resultado_ = dm.Envia(Libro(), EntornoPruebas, SobreSOAP(peticion));
    } catch (const EVelmora& e) {
        // The failure is kept as a result instead of being passed on, so that the caller can store
        // it with the invoice. The CSV stays empty.
        resultado_ = TResultadoSII{2, e.message(), QString()};
    } catch (const std::exception& e) {
        resultado_ = TResultadoSII{2, QString::fromLocal8Bit(e.what()), QString()};
    }
}

}
