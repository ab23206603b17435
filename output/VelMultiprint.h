#pragma once
// The report printer every listing and printing window uses: named parameters and record sets,
// a batch of templates laid out into one document, handed to one of four destinations
// (PreviewDestination, PrinterDestination, PdfDestination, MailDestination).
#include <QHash>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>

#include "output/MailDispatcher.h"
#include "output/ReportDocument.h"
#include "output/ReportOutput.h"
#include "output/VelMultiprintClasses.h"

namespace db {
class Connection;
class RecordSet;
}

enum TVelOutputPrinter { outPrinterPreview = 0, outDirectPrinter = 1, outEmail = 2, outPDF = 3 };

class TVelMultiprint : public QObject {
    Q_OBJECT
public:
    explicit TVelMultiprint(QObject* parent = nullptr);
    ~TVelMultiprint() override;

    int Copies = 1;
    int CliCodigo = 0;
    QString ContactSearchDefault = QStringLiteral("clientes");
    TVelEmailSystem EmailSystem = emsSMTP;
    QString EmailBody;
    TEmailConfig EmailConfig;
    QString EmailSubject;
    QString EmailFrom;
    QString EmailName;
    QString EmailTo;
    int Empresa = 1;
    QString Title = QStringLiteral("Velmora");
    QString ExportFilepath;
    bool MultipleReport = false;
    TVelOutputPrinter OutputPrinter = outPrinterPreview;
    int TransCodigo = 0;
    int ZoomFactor = 0;
    QStringList Attachments;
    QStringList AttachmentsFileNames;
    QString TablaOrigen, TablaPk1, TablaPk2, TablaPk3, TablaPk4;

    std::function<void(TVelMultiprint&)> OnBeforePrint, OnAfterPrint, OnPrint, OnAfterSend, OnFormPreviewEmailClick;
    // Progress of long printouts: "Generando página N" while laying out, "Imprimiendo página N"
    // while writing the PDF.
    std::function<void(const QString&)> OnProgreso;

    // Record sets the templates read by name (not owned), and where their own statements run.
    void SetDataset(const QString& name, db::RecordSet* recordSet);
    void SetConnection(db::Connection* connection);

    void SetReportParam(const QString& pName, const QVariant& pValue);
    // Clears the parameters given to the engine of the last template; the batch's own list is
    // emptied by Print.
    void ClearReportParams();

    // Adds a template to the batch: its pages follow those of the templates added before.
    // A stored ".fr3"/".rav" path is looked up under our extension (see report::resolveTemplatePath).
    void SetReportFile(const QString& path);
    const QString& ReportFile() const { return reportFile_; }
    const QString& ReportEngine() const { return reportEngine_; }
    int ReportCount() const { return reportCount_; }

    void SetExportFilename(const QString& name);
    const QString& ExportFilename() const { return exportFilename_; }
    const QString& TempFullPath() const { return tempFullPath_; }

    // Outputs the batch. Throws report::ReportError or mail::MailError; the batch and its
    // parameters are reset whatever happens.
    void Print();

    // While a preview is open: the previewed pages as a PDF in the temporary folder.
    QString GetPreviewExportFile();
    void FormPreviewSendEmail();
    // The preview's save as PDF.
    void FormPreviewExportPDF(const QString& path);

    // The mail layer used by the e-mail destination (default: the program's dispatcher).
    void SetMailer(IPrintoutMailer* mailer);
    // The program's e-mail window for the e-mail destination on the SMTP channel: shown with the
    // printout (the PDF at `pdf`) and the further attachments, the recipients, subject and body
    // filled and editable; true when the user sent it. Without one (or when it answers nothing,
    // having no session to show it in) the message goes at once.
    using TEditorCorreo = std::function<std::optional<bool>(TVelMultiprint& printer, const QString& pdf)>;
    static void InstalaEditorCorreo(TEditorCorreo editor);
    // Whether the last e-mail of this printer left (sent, or handed to the desktop's client).
    bool Enviado() const { return enviado_; }
    // A warning of the last e-mail (the sent-folder copy failed after sending).
    const QString& AvisoEnvio() const { return avisoEnvio_; }
    // The pages being output or previewed.
    const report::ReportDocument& Document() const { return current_; }

private:
    static QString temporaryFolder();
    QString exportName() const;
    void output(); // hands current_ to the destination
    void sendEmail();

    QList<QPair<QString, QVariant>> variables_;
    QHash<QString, db::RecordSet*> datasets_;
    db::Connection* connection_ = nullptr;
    QString reportFile_;
    QString reportEngine_;
    int reportCount_ = 0;
    QString exportFilename_;
    QString tempFullPath_;
    report::ReportDocument batch_;
    report::ReportDocument current_;
    QString pendingError_;
    IPrintoutMailer* mailer_ = nullptr;
    QString avisoEnvio_;
    bool enviado_ = false;
};
