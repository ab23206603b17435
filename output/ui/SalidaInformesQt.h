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
class TContextoSesion;
void EnviaVistaPorCorreo(TVelMultiprint& printer, QWidget* parent);
// The same for callers with an account of their own (set it as the printer's
// OnFormPreviewEmailClick): sent from `cuenta`, addressed to the printer's EmailTo, with its
// EmailSubject (its Title when empty), about its record, customer and carrier.
void EnviaVistaPorCorreo(TVelMultiprint& printer, TContextoSesion& sesion, const TEmailConfig& cuenta, QWidget* parent);

// Installs the Qt preview, printer and model picker (once, at start-up).
void InstalaSalidaInformesQt();
