#pragma once
// Printed quotations and delivery notes: each selected document through the company's template
// (preview, printer or PDF file), and the delivery-note receipt of the serial receipt printer.
#include <QByteArray>
#include <QList>
#include <QString>

#include "sales/DModDocumentoVenta.h"

namespace db {
class Connection;
}
struct TAjustesEmpresa;

// Template kinds of the documents and of their listings.
int TipoInformeDocumentoVenta(TTipoDocumentoVenta tipo);
int TipoInformeListadoDocumentoVenta(TTipoDocumentoVenta tipo);

// Prints every document with template `modelo`: `formato` "imprimir" previews one document and
// sends several to the printer; "PDF" writes "Albarán A-2024-0007.pdf" into `ruta` (else the
// temporary folder). A document without printable lines or template is told and skipped.
// Returns how many were printed.
int ImprimeDocumentosVenta(TTipoDocumentoVenta tipo, db::Connection& conexion, const TAjustesEmpresa& ajustes,
                           const QList<TIdDocumentoVenta>& documentos, int modelo, const QString& formato, const QString& ruta);

// The delivery note's receipt: 42 columns in Windows-1252, CR LF line ends.
QByteArray ComponeResguardoAlbaran(db::Connection& conexion, const TAjustesEmpresa& ajustes, const TIdDocumentoVenta& albaran);
// Composes and writes the receipt to the device; errors name the device.
void ImprimeResguardo(db::Connection& conexion, const TAjustesEmpresa& ajustes, const TIdDocumentoVenta& albaran,
                      const QString& dispositivo);
