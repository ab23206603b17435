/*
 * Picks the report model for a print request, copies its template, company and copies into the
 * caller's printer object, and prints.
 */
#include "output/ImpresionModelo.h"

#include <QFileInfo>

std::optional<ModeloInforme> ModeloDelPedido(db::Connection& connection, int empresa, const PedidoImpresion& pedido)
{
    const QList<ModeloInforme> modelos = ModelosInforme(connection, empresa, {pedido.codigoTipo});
    if (pedido.modelo > 0) {
        for (const ModeloInforme& m : modelos)
            if (m.Codigo == pedido.modelo) return m;
        // A model asked for by number but absent from the list gives none; the kind's default does
        // not replace it.
        return std::nullopt;
    }
    for (const ModeloInforme& m : modelos)
        if (m.PorDefecto && !m.Desactivado) return m;
    return ModeloImpresion(connection, empresa, pedido.codigoTipo);
}

bool ImprimeConModelo(TVelMultiprint& impresora, db::Connection& connection, int empresa, const PedidoImpresion& pedido)
{
    const std::optional<ModeloInforme> modelo = ModeloDelPedido(connection, empresa, pedido);
    if (!modelo || modelo->Ruta.trimmed().isEmpty()) return false;
    impresora.Empresa = empresa;
    // The request's count wins: 3 prints 3, while 0 takes the model's, and a model with 0 prints
    // 1.
    impresora.Copies = pedido.copias > 0 ? pedido.copias : qMax(1, modelo->Copias);
    impresora.OutputPrinter = pedido.destino;
    if (pedido.destino == outPDF && !pedido.fichero.isEmpty()) {
        const QFileInfo f(pedido.fichero);
        impresora.ExportFilepath = f.absolutePath();
        impresora.SetExportFilename(f.fileName());
    }
    impresora.SetReportFile(modelo->Ruta);
    impresora.Print();
    return true;
}
