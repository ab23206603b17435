#pragma once
// Printing of logistics goods-in and goods-out notes through the report models of their kind,
// one note after the other (with progress) or all in one document.
#include <QList>
#include <QString>

#include "logistics/Albaranes.h"
#include "output/VelMultiprint.h"

namespace logistics {

struct TIdAlbaranLogistica {
    int Empresa = 0;
    int Ano = 0;
    QString Serie;
    int Codigo = 0;
    int Cliente = 0;
};

// Report kinds of note formats and listings.
int TipoInformeFormato(TipoAlbaran tipo);   // 49 goods-in, 51 goods-out
int TipoInformeListado(TipoAlbaran tipo);   // 50 goods-in, 52 goods-out

struct TPedidoAlbaranes {
    QList<TIdAlbaranLogistica> albaranes;
    int modelo = 0;                          // below 1: the kind's default format
    bool combinar = false;                   // all in one document
    TVelOutputPrinter salida = outPrinterPreview;
    QString nombreExportacion;               // empty: the default name
    QString carpetaExportacion;              // empty: the temporary folder
    int copias = 0;                          // 0 or less: the format's
};

// Prints the notes. Separate notes show "Imprimiendo i de n" through the progress of the
// dialogs; a note that cannot be printed is told and the next one printed. The number of
// batches printed.
int ImprimeAlbaranes(TipoAlbaran tipo, db::Connection& conexion, const TAjustesEmpresa& ajustes,
                     const TPedidoAlbaranes& pedido);

// Name of the PDF of one note: its printable code, " - " and the customer's company name;
// of a batch of several: the prefix and today's date.
QString NombreExportacionAlbaran(TipoAlbaran tipo, const QString& codigoCompleto, const QString& razonSocial);

} // namespace logistics
