#pragma once
// One stored issued invoice turned into a file: a workbook, an EDIFACT INVOIC interchange or a
// PDF through the company's invoice model. Files are written whole or not at all; problems are
// told to the user as notices and the call returns false.
#include <QList>
#include <QString>
#include <functional>

#include "output/VelMultiprint.h"

class TContextoSesion;

namespace sales {

struct TIdFactura {
    int Ano = 0;
    QString Serie;
    int Numero = 0;
    bool operator==(const TIdFactura&) const = default;
};

// "C:/EDI/Factura.xlsx" and 2024/A/123 give "C:/EDI/Factura 2024A123.xlsx"; `extension` (with
// its dot) replaces the file's own when given.
QString FicheroFacturaNumerado(const QString& fichero, int ano, const QString& serie, int numero,
                               const QString& extension = QString());
// "A-2024_00005 - Transportes X.pdf": the printable code and the customer, each without the
// characters a file name cannot hold.
QString NombrePdfFactura(const QString& codigo, const QString& cliente);

// The workbook: sheet "Factura" with the heading, the lines, the tax brackets and the totals.
bool GeneraExcelFactura(TContextoSesion& sesion, const TIdFactura& id, const QString& fichero);
// The INVOIC interchange from the company's sender to its recipient, in Windows-1252 with CR LF.
bool GeneraEDIFACTFactura(TContextoSesion& sesion, const TIdFactura& id, const QString& fichero);
// The invoice's printable lines through the model `EmpresaDisenoFacturaPDF`; errors of the database
// and of the report printer are thrown.
bool GeneraPDFFactura(TContextoSesion& sesion, const TIdFactura& id, const QString& fichero);

// Outputs the invoices through the report printer. `modelo` above 0 is used; else the company's
// model of the output's kind (PDF models for e-mail and PDF, invoice models otherwise) of the
// invoice's series, else its default one. `copias` 0 or less takes the model's. Combined, every
// invoice goes into one document. Each e-mail goes to the customer's invoicing address and marks
// the invoice as sent, with the invoice's documents when the company says so (merged into one
// PDF or each on its own). One by one, a progress window (none for previews) lets the user end
// the batch. An invoice that fails is told and the rest go on. Returns the invoices output.
// `correoVista` is the preview's e-mail button.
int ImprimeFacturas(TContextoSesion& sesion, const QList<TIdFactura>& facturas, int modelo, int copias,
                    const QString& ruta, const QString& nombreFichero, TVelOutputPrinter destino, bool combinar,
                    const std::function<void(TVelMultiprint&)>& correoVista = {});

} // namespace sales
