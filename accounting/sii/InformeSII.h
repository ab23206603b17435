#pragma once
// Reporting of one stored invoice to the SII: the report filled from the invoice, its
// counterparty and the company settings, sent, and its state stored in the invoice.
#include <QString>
#include <functional>
#include <optional>

#include "accounting/sii/AEATSII.h"

class TContextoSesion;

namespace accounting {

// Where the exchange goes; empty members take the user's certificate store, the configured
// hosts and the SII folder of the shared documents folder.
struct TOpcionesSII {
    std::optional<sii::TAlmacenCertificados> almacen;
    std::optional<sii::TSIIServidores> servidores;
    QString debugRuta;
    // Asked right before an issued invoice whose Spanish customer's tax number fails its check
    // character is sent (the question's text); false leaves it unsent. Unset: sent as it is.
    std::function<bool(const QString& pregunta)> confirmaNifIncorrecto;
};

// Reports the issued invoice and writes SIIESTADOREGISTRO, SIIMENSAJE, SIIENVIO and SIICSV in
// one transaction. Nothing when the invoice is not to be reported (SIIINFORMAR 0) or the clerk
// keeps back an invoice whose customer's tax number is wrong (confirmaNifIncorrecto). Throws
// EVelmora "Ha ocurrido un error informando la factura: " and the reason (nothing written).
std::optional<sii::TResultadoSII> InformaSIIFactura(TContextoSesion& sesion, int empresa, const QString& serie, int ano,
                                                    int numero, const TOpcionesSII& opciones = {});

// The same for a received invoice of FACTURASAJENAS.
std::optional<sii::TResultadoSII> InformaSIIFacturaRecibida(TContextoSesion& sesion, int empresa, int ano,
                                                            const QString& serie, int numero,
                                                            const TOpcionesSII& opciones = {});

// Whether a report goes out as a modification ("A1"): the register was accepted, or the service
// answered that it already exists (#3000).
bool ModificacionSII(const QVariant& estado, const QString& mensaje);

}
