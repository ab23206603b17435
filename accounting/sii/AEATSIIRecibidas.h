#pragma once
// The report of one received invoice: one register of the received-invoices book.
#include <QDate>

#include "accounting/sii/AEATSIIInforme.h"

namespace sii {

class TSIIFacturaRecibida : public TSIIInforme {
public:
    QString NumSerieFactura;        // the issuer's number
    QDate FechaExpedicion;
    QDate FechaRegistroContable;    // required: a register without it is refused before sending
    Currency CuotaDeducible;
    QString ClaveTipoFactura;
    QString ClaveRegimenEspecial;
    QDate FechaOperacion;           // null: none
    QString Descripcion;
    QString EmisorNombreRazon;
    QString EmisorNIF;
    QString EmisorPais;             // "ES" for Spain
    bool ISP = false;               // reverse charge

protected:
    TLibroSII Libro() const override { return TLibroSII::Recibidas; }
    void EscribeRegistro(XmlElement raiz) const override;
};

}
