#include "output/ui/SalidaInformesQt.h"

#include <QDir>
#include <QEventLoop>
#include <QPrinter>
#include <QPrinterInfo>

#include "output/ReportExpression.h"
#include "output/ui/ImpresionOpciones.h"
#include "output/ui/VelRavePreview.h"

void SalidaInformesQt::Preview(const report::ReportDocument& document, TVelMultiprint& printer)
{
    TFormVelRavePreview preview;
    preview.SetDocument(document);
    preview.UsuarioZoomFactor = printer.ZoomFactor;
    preview.InitialDialogFolder = printer.ExportFilepath.isEmpty() ? QString() : QDir(printer.ExportFilepath).absolutePath() + u'/';
    preview.ExportFilename = printer.ExportFilename();
    preview.OnEmailClick = [&printer] { printer.FormPreviewSendEmail(); };
    preview.setWindowTitle(QStringLiteral("Previsualización"));
    preview.setWindowState(Qt::WindowMaximized);
    preview.show();
    // Waits for the window to be hidden, keeping the program responsive.
    QEventLoop loop;
    QObject::connect(&preview, &QObject::destroyed, &loop, &QEventLoop::quit);
    while (preview.isVisible()) loop.processEvents(QEventLoop::WaitForMoreEvents, 250);
}

void SalidaInformesQt::PrintDocument(const report::ReportDocument& document, int copies, const QString& title)
{
    if (QPrinterInfo::availablePrinters().isEmpty()) throw report::ReportError(QStringLiteral("No hay ninguna impresora instalada."));
    QPrinter printer(QPrinterInfo::defaultPrinter(), QPrinter::HighResolution);
    printer.setDocName(title);
    printer.setFullPage(true);
    int passes = 1;
    if (copies > 1 && !printer.supportsMultipleCopies()) passes = copies;
    else printer.setCopyCount(std::max(1, copies));
    document.paint(printer, 1, 0, passes);
}

void InstalaSalidaInformesQt()
{
    static SalidaInformesQt salida;
    static SelectorInformesQt selector;
    InstalaReportOutput(&salida);
    InstalaSelectorInformes(&selector);
}
