#pragma once
// Invoicing delivery notes from their list: one invoice for the selected notes, written with
// the notes' stamps in one transaction through the issued-invoices data module.
#include <QList>
#include <QString>

#include "sales/DModDocumentoVenta.h"

class TContextoSesion;

struct TFacturaCreada {
    bool creada = false;
    int ano = 0;
    QString serie;
    int numero = 0;
};

// `detalle` "simple" puts one line per delivery note and VAT rate, anything else every line.
// An empty `serie` takes the invoice's own default. Notes already invoiced are skipped with a
// warning; with nothing left no invoice is made. With `ticket` the receipt is printed after.
TFacturaCreada FacturaAlbaranes(TContextoSesion& sesion, const QList<TIdDocumentoVenta>& albaranes, const QString& detalle,
                                const QString& serie, bool ticket);
