#pragma once
// Corrective invoices and deletion of issued invoices. A corrective invoice cancels its
// original line by line (quantities and insurance with their sign changed; prices, rates, tax
// types, units and discounts as they were) and marks the original as corrected; both are
// written in one transaction, so a failure leaves neither.
#include <QString>

class TContextoSesion;

namespace sales {

// The key of an issued invoice of the current company.
struct TClaveFactura {
    int Ano = 0;
    QString Serie;
    int Numero = 0;
    bool operator==(const TClaveFactura&) const = default;
};

// Creates and stores the corrective invoice of `original` and marks the original; tells the user
// the result. Returns the corrective invoice's key (Numero 0 when nothing was stored).
TClaveFactura FacturaRectificativa(TContextoSesion& sesion, const TClaveFactura& original);

// Deletes the invoice with its lines and due items; a refusal or a failure is told and leaves
// everything as it was. True when deleted.
bool EliminarFactura(TContextoSesion& sesion, const TClaveFactura& factura);

} // namespace sales
