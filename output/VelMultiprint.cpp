#include "output/VelMultiprint.h"
#include <QFile>

#include "core/Enganches.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "core/Mensajes.h"
#include "output/MailDestination.h"
#include "output/MailError.h"
#include "output/PdfDestination.h"
#include "output/PreviewDestination.h"
#include "output/PrinterDestination.h"
#include "output/ReportEngine.h"
#include "output/ReportTemplate.h"

namespace {

// The document of the multi-report job being assembled by an OnPrint handler, if any.
report::ReportDocument* g_job = nullptr;

bool knownEngine(const QString& e)
{
    return e == QLatin1String(".VLR") || e == QLatin1String(".FR3") || e == QLatin1String(".RAV");
}

} // namespace

TVelMultiprint::TVelMultiprint(QObject* parent) : QObject(parent) {}
TVelMultiprint::~TVelMultiprint() = default;

void TVelMultiprint::SetDataset(const QString& name, db::RecordSet* recordSet) { datasets_.insert(name, recordSet); }
void TVelMultiprint::SetConnection(db::Connection* connection) { connection_ = connection; }
void TVelMultiprint::SetMailer(IPrintoutMailer* mailer) { mailer_ = mailer; }

void TVelMultiprint::SetReportParam(const QString& pName, const QVariant& pValue) { variables_.append({pName, pValue}); }

void TVelMultiprint::ClearReportParams()
{
    // Each template is laid out when it is added, so the engine keeps no parameters of its own.
}

// A private folder of this process, removed at exit: the files take the document's own name, so
// two programs (users of one terminal server) sending the same document must not share them.
QString TVelMultiprint::temporaryFolder()
{
    static QTemporaryDir carpeta(QDir::tempPath() + QStringLiteral("/velmora-salida-XXXXXX"));
    if (!carpeta.isValid())
        throw report::ReportError(QStringLiteral("Ha habido un problema recuperando el directorio temporal."));
    return carpeta.path();
}

void TVelMultiprint::SetExportFilename(const QString& name)
{
    // Only a file name: a folder in it would place the file elsewhere.
    exportFilename_ = QFileInfo(QString(name).replace(u'\\', u'/')).fileName();
    tempFullPath_ = exportFilename_.isEmpty() ? QString() : temporaryFolder() + u'/' + exportFilename_;
}

QString TVelMultiprint::exportName() const
{
    if (!exportFilename_.isEmpty()) return exportFilename_;
    QString title = Title;
    title.replace(u'/', u'_').replace(u'\\', u'_');
    return (title.isEmpty() ? QStringLiteral("Velmora") : title) + QStringLiteral(".pdf");
}

void TVelMultiprint::SetReportFile(const QString& path)
{
    reportFile_ = path;
    const QString suffix = QFileInfo(QString(path).replace(u'\\', u'/')).suffix();
    reportEngine_ = suffix.isEmpty() ? QString() : u'.' + suffix.toUpper();
    ++reportCount_;
    // A ".rav" template without a multi-report job is printed alone: the last one added wins.
    if (reportEngine_ == QLatin1String(".RAV") && !MultipleReport) {
        batch_.pages.clear();
        pendingError_.clear();
    }
    if (!knownEngine(reportEngine_)) return;
    try {
        const QString resolved = report::resolveTemplatePath(path);
        if (resolved.isEmpty())
            throw report::ReportError(QStringLiteral("No se encuentra el informe %1.").arg(QDir::toNativeSeparators(path)));
        report::ReportEngine engine(report::ReportTemplate::load(resolved));
        for (auto it = datasets_.cbegin(); it != datasets_.cend(); ++it) engine.setDataset(it.key(), it.value());
        // The template's own statements read the printer's company unless the caller names another.
        engine.setParameter(QStringLiteral("EMPRESA"), Empresa);
        for (const auto& v : variables_) engine.setParameter(v.first, v.second);
        engine.setConnection(connection_);
        if (OnProgreso) {
            const int before = int(batch_.pages.size());
            engine.setPageStarted([this, before](int page) { OnProgreso(QStringLiteral("Generando página %1").arg(before + page)); });
        }
        if (OnBeforePrint) OnBeforePrint(*this);
        batch_.append(engine.run());
        if (batch_.title.isEmpty()) batch_.title = Title;
        if (OnAfterPrint) OnAfterPrint(*this);
    } catch (const report::ReportError& e) {
        // Told at Print: a batch with a broken template is never output in part.
        if (pendingError_.isEmpty()) pendingError_ = e.message();
    }
}

void TVelMultiprint::Print()
{
    struct Reset {
        TVelMultiprint* p;
        ~Reset()
        {
            p->reportCount_ = 0;
            p->variables_.clear();
            p->batch_ = report::ReportDocument();
            p->pendingError_.clear();
            p->current_.pagePainted = nullptr;
        }
    } reset{this};

    if (g_job) {
        // Called from an OnPrint handler: this batch joins the running job.
        if (!pendingError_.isEmpty()) throw report::ReportError(pendingError_);
        g_job->append(batch_);
        return;
    }
    report::ReportDocument document;
    if (MultipleReport && OnPrint) {
        report::ReportDocument job;
        job.title = Title;
        g_job = &job;
        struct JobEnd {
            ~JobEnd() { g_job = nullptr; }
        } jobEnd;
        auto keep = OutputPrinter;
        // The template written to start the job only starts it; the handler's reports fill it.
        if (!pendingError_.isEmpty()) throw report::ReportError(pendingError_);
        batch_ = report::ReportDocument();
        reportCount_ = 0;
        OnPrint(*this);
        OutputPrinter = keep;
        document = std::move(job);
    } else {
        if (!pendingError_.isEmpty()) throw report::ReportError(pendingError_);
        if (!knownEngine(reportEngine_)) return;
        document = batch_;
    }
    document.title = Title;
    current_ = document;
    if (OnProgreso) current_.pagePainted = [this](int page) { OnProgreso(QStringLiteral("Imprimiendo página %1").arg(page)); };

    output();
}

void TVelMultiprint::output()
{
    switch (OutputPrinter) {
    case outPrinterPreview:
        PreviewDestination().output(current_, *this);
        break;
    case outDirectPrinter:
        PrinterDestination(Copies, Title).output(current_);
        break;
    case outPDF:
        PdfDestination(ExportFilepath, exportName(), Title).output(current_);
        break;
    case outEmail:
        sendEmail();
        break;
    }
}

namespace {
TVelMultiprint::TEditorCorreo& editorCorreo()
{
    static TVelMultiprint::TEditorCorreo e;
    return e;
}
} // namespace

void TVelMultiprint::InstalaEditorCorreo(TEditorCorreo editor)
{
    enganches::Marca(QStringLiteral("TVelMultiprint::InstalaEditorCorreo"), bool(editor));
    editorCorreo() = std::move(editor);
}

void TVelMultiprint::sendEmail()
{
    avisoEnvio_.clear();
    enviado_ = false;
    tempFullPath_ = temporaryFolder() + u'/' + exportName();
    if (EmailSystem == emsSMTP && editorCorreo()) {
        // The clerk sees the message before it goes, and may correct or add a recipient.
        current_.writePdf(tempFullPath_, Title);
        struct Borra {
            QString f;
            ~Borra() { QFile::remove(f); }
        } borra{tempFullPath_};
        if (const std::optional<bool> enviado = editorCorreo()(*this, tempFullPath_)) {
            enviado_ = *enviado;
            if (enviado_ && OnAfterSend) OnAfterSend(*this);
            return;
        }
    }
    mail::PrintoutMail message;
    message.from = EmailFrom;
    message.name = EmailName;
    message.to = EmailTo;
    message.subject = EmailSubject;
    message.body = EmailBody;
    message.attachments = Attachments;
    message.attachmentNames = AttachmentsFileNames;
    MailDestination destination(mailer_ ? *mailer_ : DefaultPrintoutMailer(), EmailSystem, EmailConfig);
    const mail::DispatchResult result = destination.output(current_, tempFullPath_, Title, message);
    // The desktop's client takes the message to send it itself.
    enviado_ = result.sent || EmailSystem != emsSMTP;
    if (!result.copyWarning.isEmpty()) {
        avisoEnvio_ = result.copyWarning;
        MensajeAviso(result.copyWarning);
    }
    if (EmailSystem == emsSMTP && result.sent && OnAfterSend) OnAfterSend(*this);
}

QString TVelMultiprint::GetPreviewExportFile()
{
    tempFullPath_ = temporaryFolder() + u'/' + exportName();
    current_.writePdf(tempFullPath_, Title);
    return tempFullPath_;
}

void TVelMultiprint::FormPreviewSendEmail()
{
    if (OnFormPreviewEmailClick) OnFormPreviewEmailClick(*this);
}

void TVelMultiprint::FormPreviewExportPDF(const QString& path) { current_.writePdf(path, Title); }
