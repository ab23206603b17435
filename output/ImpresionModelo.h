#pragma once
// Printing with a report model: the kind's model (the one asked for, else the kind's default,
// else the only one or the user's choice) gives the template and the copies, and the report
// printer outputs it to the destination asked for.
#include <QString>
#include <optional>

#include "output/UtilidadesInformes.h"
#include "output/VelMultiprint.h"

namespace db { class Connection; }

struct PedidoImpresion {
    int codigoTipo = 0;                             // TIPO code of the report kind
    int modelo = 0;                                 // the model to use; 0: the kind's
    int copias = 0;                                 // 0: the model's (at least one)
    TVelOutputPrinter destino = outPrinterPreview;
    QString fichero;                                // file of a PDF destination
};

// The model a request prints with: the one asked for, the kind's active default (the first by
// number), or the only one or the user's choice among several. None when there is none or the
// user cancelled.
std::optional<ModeloInforme> ModeloDelPedido(db::Connection& connection, int empresa, const PedidoImpresion& pedido);

// Prints the printer's prepared data (record sets and parameters set beforehand) with that
// model. False, and nothing printed, when there was no model or it names no template. Report
// and mail errors are thrown as by TVelMultiprint::Print.
bool ImprimeConModelo(TVelMultiprint& impresora, db::Connection& connection, int empresa, const PedidoImpresion& pedido);
