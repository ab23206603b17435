#pragma once
// The report of one issued invoice: one register of the issued-invoices book.
#include <QDate>

#include "accounting/sii/AEATSIIInforme.h"

namespace sii {

class TSIIFacturaEmitida : public TSIIInforme {
public:
    QString Identificacion;     // number and series as printed
    QDate FechaExpedicion;
    QString ClaveTipoFactura;
    QString ClaveRegimenEspecial;
    QString CausaExencion;      // empty: none
    QDate FechaOperacion;       // null: none
    QString Descripcion;
    QString ContraparteNombreRazon;
    QString ContraparteNIF;
    QString ContrapartePais;    // "ES" for Spain

    // Company settings: 1 delivery of goods, else services; 1 articles 7, 14 and others,
    // else localisation rules.
    int TipoDesglose = 2;
    int MotivoNoSujeta = 2;

protected:
    TLibroSII Libro() const override { return TLibroSII::Emitidas; }
    void EscribeRegistro(XmlElement raiz) const override;
};

}
