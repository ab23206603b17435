#pragma once
// Printed quotations and delivery notes: each selected document through the company's template
// (preview, printer or PDF file), and the delivery-note receipt of the serial receipt printer.
#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>

#include "sales/DModDocumentoVenta.h"

namespace db {
class Connection;
class RecordSet;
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

// The listing's statement: the company's documents between two dates ("FECHAS"), also of one
// customer ("CLIENTE"), ordered by up to two criteria ("Cliente", "Fecha", "Serie/Ano/Numero",
// compared in upper case; any other text orders nothing). Every value is a bound parameter:
// EMPRESA, FECHADESDE, FECHAHASTA and, for "CLIENTE", CLICODIGO.
QString ConsultaListadoDocumentosVenta(TTipoDocumentoVenta tipo, const QString& filtrado, const QString& orden1,
                                       const QString& orden2);
// Opens the listing of that statement into `listado`.
void AbreListadoDocumentosVenta(TTipoDocumentoVenta tipo, db::Connection& conexion, const TAjustesEmpresa& ajustes,
                                const QString& filtrado, const QDate& desde, const QDate& hasta, int cliente,
                                const QString& orden1, const QString& orden2, db::RecordSet& listado);
// "Albaranes entre 01/03/2024 y 31/03/2024" (+ " del Cliente " + name for one customer).
QString DescripcionListadoDocumentosVenta(TTipoDocumentoVenta tipo, const QDate& desde, const QDate& hasta,
                                          const QString& cliente = QString());

// Prints the listing with listing template `modelo` (else the first active one of the kind) to
// the preview, titled by `descripcion`. False when there is no template.
bool ImprimeListadoDocumentosVenta(TTipoDocumentoVenta tipo, db::Connection& conexion, const TAjustesEmpresa& ajustes,
                                   db::RecordSet& listado, int modelo, const QString& descripcion);
