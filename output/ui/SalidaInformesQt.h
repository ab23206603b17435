#pragma once
// The program's preview and printer for the report printer, and its model picker.
#include "output/VelMultiprint.h"

class SalidaInformesQt : public IReportOutput {
public:
    // Shows the preview and waits until it is closed.
    void Preview(const report::ReportDocument& document, TVelMultiprint& printer) override;
    // Prints on the default printer; "No hay ninguna impresora instalada." when there is none.
    void PrintDocument(const report::ReportDocument& document, int copies, const QString& title) override;
};

// The preview's e-mail button when the caller has no action of its own: the previewed pages as a
// PDF attachment in the e-mail window, on the current company's general account.
class QWidget;
void EnviaVistaPorCorreo(TVelMultiprint& printer, QWidget* parent);

// Installs the Qt preview, printer and model picker (once, at start-up).
void InstalaSalidaInformesQt();
