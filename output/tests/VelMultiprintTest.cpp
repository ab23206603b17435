/*
 * Runs print batches through TVelMultiprint from template to result: PDF file, printer, preview or
 * e-mail. Templates writes small reports to a temporary folder, SetReportFile queues them and
 * Print outputs the queue and empties it. RecordingOutput and RecordingMailer stand in for the
 * real destinations and note what reaches them while Print is running, because some files are gone
 * once it returns. Both are handed over as plain pointers to locals, so they have to outlive their
 * use.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "ReportTestData.h"
#include "output/MailError.h"
#include "output/ReportExpression.h"
#include "output/VelMultiprint.h"
#include "testsupport/TestDatabase.h"

namespace {

// Three small templates that print their name and a parameter.
struct Templates {
    // Deletes the folder and its templates when the object goes out of scope, so a Templates has
    // to outlive the Print calls that use its paths.
    QTemporaryDir dir;
    // The file on disk is a .vlr whatever extension is asked for. make("A", ".fr3", 2) writes
    // A.vlr and returns the path of A.fr3, which does not exist, so a batch prints only if that
    // name is resolved to the .vlr beside it.
    QString make(const QString& name, const QString& ext = QStringLiteral(".vlr"), int pages = 1)
    {
        QString bands;
        for (int i = 1; i <= pages; ++i)
            bands += QStringLiteral("<band type=\"%1\" height=\"5\" new-page=\"true\"><text x=\"0\" y=\"0\" w=\"100\" h=\"5\">%2 página %3 [COALESCE(PValor, '-')]</text></band>")
                         .arg(i > 1 ? QStringLiteral("summary") : QStringLiteral("title"), name)
                         .arg(i);
        // A title, then summaries that each start a new page.
        QString xml = QStringLiteral("<report><parameter name=\"PValor\"/>%1</report>").arg(bands);
        const QString path = dir.filePath(name + (ext == QLatin1String(".vlr") ? ext : QStringLiteral(".vlr")));
        // QFile flushes and closes when make returns, so the template is complete before the
        // caller can queue its path.
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(xml.toUtf8());
        return dir.filePath(name + ext);
    }
};

// Gives one string per page, joining the texts of its items without a separator. A page made by
// Templates has one text, so the tests can compare it exactly.
QStringList pageTexts(const report::ReportDocument& d)
{
    QStringList out;
    for (const report::Page& p : d.pages) {
        QString t;
        for (const report::DrawItem& it : p.items) t += it.text;
        out << t;
    }
    return out;
}

class RecordingOutput : public IReportOutput {
public:
    void Preview(const report::ReportDocument& d, TVelMultiprint& p) override
    {
        // Keeps a copy, so the pages can still be examined after Print has returned.
        previewed = d;
        previewExport = p.GetPreviewExportFile();
        // Looked up during the call, to show that the PDF is already there when the preview opens.
        previewExportExists = QFileInfo::exists(previewExport);
    }
    void PrintDocument(const report::ReportDocument& d, int c, const QString&) override
    {
        printed = d;
        copies = c;
    }
    // An empty printed document means that PrintDocument was not called; the job test relies on
    // that.
    report::ReportDocument previewed, printed;
    QString previewExport;
    bool previewExportExists = false;
    int copies = 0;
};

class RecordingMailer : public IPrintoutMailer {
public:
    mail::DispatchResult Send(TVelEmailSystem s, const TEmailConfig&, const mail::PrintoutMail& m) override
    {
        system = s;
        message = m;
        // The PDF has to be examined here: after an SMTP send Print removes it, and the test could
        // no longer read it.
        pdfExisted = QFileInfo::exists(m.pdfPath);
        pdfText = reporttest::pdfText(m.pdfPath);
        // Thrown after the message has been recorded, so the test still knows the path and can
        // check that a failed send also removes the PDF.
        if (fail) throw mail::MailError(QStringLiteral("Ha ocurrido un error durante el envío:\r\nsin servidor"));
        mail::DispatchResult r;
        r.sent = true;
        return r;
    }
    TVelEmailSystem system = emsSMTP;
    mail::PrintoutMail message;
    bool pdfExisted = false;
    bool fail = false;
    QString pdfText;
};

} // namespace

TEST(VelMultiprint, BatchOfThreeTemplatesIsOnePdfInOrderAndReplacesAnOldFile)
{
    Templates t;
    QTemporaryDir out;
    // Five bytes that are not a PDF stand at the target path, so the page count further down also
    // proves that they were replaced.
    QFile old(out.filePath(QStringLiteral("lote.pdf")));
    old.open(QIODevice::WriteOnly);
    old.write("viejo");
    old.close();
    TVelMultiprint p;
    p.OutputPrinter = outPDF;
    p.ExportFilepath = out.path();
    p.SetExportFilename(QStringLiteral("lote.pdf"));
    QStringList progreso;
    p.OnProgreso = [&](const QString& t) { progreso << t; };
    // Set once before the three templates are queued, and expected on the pages of each of them.
    p.SetReportParam(QStringLiteral("PValor"), QStringLiteral("uno"));
    p.SetReportFile(t.make(QStringLiteral("A"), QStringLiteral(".fr3"), 2));
    p.SetReportFile(t.make(QStringLiteral("B"), QStringLiteral(".fr3")));
    p.SetReportFile(t.make(QStringLiteral("C"), QStringLiteral(".fr3")));
    EXPECT_EQ(p.ReportCount(), 3);
    p.Print();
    EXPECT_EQ(p.ReportCount(), 0);
    EXPECT_EQ(p.ReportEngine(), QStringLiteral(".FR3"));
    const QString pdf = out.filePath(QStringLiteral("lote.pdf"));
    EXPECT_EQ(reporttest::pdfPages(pdf), 4);
    // Pages are separated by form feeds. One after the last page would give an empty fifth part,
    // which SkipEmptyParts drops.
    const QStringList pages = reporttest::pdfText(pdf).split(u'\f', Qt::SkipEmptyParts);
    // ASSERT and not EXPECT, because the lines below index four pages and would read past the end
    // of a shorter list.
    ASSERT_EQ(pages.size(), 4);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("A página 1 uno")));
    EXPECT_TRUE(pages[1].contains(QStringLiteral("A página 2 uno")));
    EXPECT_TRUE(pages[2].contains(QStringLiteral("B página 1 uno")));
    EXPECT_TRUE(pages[3].contains(QStringLiteral("C página 1 uno")));
    EXPECT_FALSE(QFileInfo::exists(QDir::temp().filePath(QStringLiteral("lote.pdf"))));
    // Page numbers run on across templates: A gives 1 and 2, B gives 3 and C gives 4. The whole
    // batch is generated before the first page is output.
    EXPECT_EQ(progreso, (QStringList{QStringLiteral("Generando página 1"), QStringLiteral("Generando página 2"),
                                     QStringLiteral("Generando página 3"), QStringLiteral("Generando página 4"),
                                     QStringLiteral("Imprimiendo página 1"), QStringLiteral("Imprimiendo página 2"),
                                     QStringLiteral("Imprimiendo página 3"), QStringLiteral("Imprimiendo página 4")}));
    p.OnProgreso = nullptr;

    // The parameters of the printed batch no longer apply.
    RecordingOutput o;
    InstalaReportOutput(&o);
    p.OutputPrinter = outDirectPrinter;
    p.Copies = 3;
    p.SetReportFile(t.make(QStringLiteral("D")));
    p.Print();
    // Done before ASSERT_EQ, which leaves the test at once when it fails and would leave the
    // installed pointer aimed at a destroyed local.
    InstalaReportOutput(nullptr);
    ASSERT_EQ(o.printed.pageCount(), 1);
    // With no PValor set, COALESCE in the template falls back to the dash.
    EXPECT_EQ(pageTexts(o.printed)[0], QStringLiteral("D página 1 -"));
    EXPECT_EQ(o.copies, 3);
}

// Two .rav templates queued together yield the pages of the last one, while separate Print calls
// made inside a multi-report job are joined into one document.
TEST(VelMultiprint, RaveTemplatesAlonePrintOnlyTheLastOneAndJobsJoinThem)
{
    Templates t;
    RecordingOutput o;
    InstalaReportOutput(&o);
    TVelMultiprint p;
    p.OutputPrinter = outPrinterPreview;
    p.SetReportFile(t.make(QStringLiteral("R1"), QStringLiteral(".rav")));
    p.SetReportFile(t.make(QStringLiteral("R2"), QStringLiteral(".rav")));
    p.Print();
    EXPECT_EQ(pageTexts(o.previewed), QStringList{QStringLiteral("R2 página 1 -")});
    EXPECT_TRUE(o.previewExportExists);
    // No export name was set, so this is the default one.
    EXPECT_TRUE(o.previewExport.endsWith(QStringLiteral("/Velmora.pdf")));
    // Named after the document, so it lives in a folder of this process only (another program
    // sending the same document would otherwise overwrite or remove it), readable by its owner.
    const QFileInfo carpeta(QFileInfo(o.previewExport).absolutePath());
    EXPECT_NE(carpeta.absoluteFilePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
    EXPECT_TRUE(carpeta.fileName().startsWith(QStringLiteral("velmora-salida-")));
    EXPECT_EQ(carpeta.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), QFile::Permissions());
    QFile::remove(o.previewExport);

    // A multi-report job: the handler prints three templates into one preview.
    p.MultipleReport = true;
    // With MultipleReport set, the outer Print leaves the work to this handler. Its inner Print
    // calls switch to a single report on the direct printer, yet their pages have to end up in the
    // preview of the outer job. R1, queued before the outer Print, does not appear in the result.
    p.OnPrint = [&](TVelMultiprint& m) {
        for (const char* n : {"J1", "J2", "J3"}) {
            m.SetReportParam(QStringLiteral("PValor"), QString::fromLatin1(n).toLower());
            m.SetReportFile(t.make(QString::fromLatin1(n), QStringLiteral(".rav")));
            m.MultipleReport = false;
            m.OutputPrinter = outDirectPrinter;
            m.Print();
        }
    };
    p.SetReportFile(t.make(QStringLiteral("R1"), QStringLiteral(".rav")));
    p.Print();
    InstalaReportOutput(nullptr);
    EXPECT_EQ(pageTexts(o.previewed),
              (QStringList{QStringLiteral("J1 página 1 j1"), QStringLiteral("J2 página 1 j2"), QStringLiteral("J3 página 1 j3")}));
    EXPECT_EQ(o.printed.pageCount(), 0); // nothing went to the printer on its own
}

TEST(VelMultiprint, FailuresAreToldAndTheBatchIsResetAnyway)
{
    Templates t;
    TVelMultiprint p;
    p.OutputPrinter = outPDF;
    p.SetExportFilename(QStringLiteral("fallo.pdf"));
    // A folder that cannot be written: the PDF is not written, and that is said.
    p.ExportFilepath = QStringLiteral("/proc/no-existe");
    p.SetReportFile(t.make(QStringLiteral("A")));
    try {
        p.Print();
        ADD_FAILURE();
    } catch (const report::ReportError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("No se ha podido escribir el archivo /proc/no-existe/fallo.pdf"))) << e.message().toStdString();
    }
    // The queue is emptied although Print threw; otherwise A would be printed again with the next
    // batch.
    EXPECT_EQ(p.ReportCount(), 0);
    EXPECT_FALSE(QFileInfo::exists(QDir::temp().filePath(QStringLiteral("fallo.pdf"))));

    // A missing template is reported at Print, not output as an empty document.
    QTemporaryDir out;
    p.ExportFilepath = out.path();
    // Built without make, so there is no .vlr beside it either. Queuing the name raises nothing;
    // the error comes from Print.
    p.SetReportFile(t.dir.filePath(QStringLiteral("falta.fr3")));
    try {
        p.Print();
        ADD_FAILURE();
    } catch (const report::ReportError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("No se encuentra el informe"))) << e.message().toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(out.filePath(QStringLiteral("fallo.pdf"))));
    // The next batch works.
    p.SetReportFile(t.make(QStringLiteral("B")));
    // Folder and file name survive the failed batch, so the output is fallo.pdf again without
    // setting it anew.
    p.Print();
    EXPECT_TRUE(QFileInfo::exists(out.filePath(QStringLiteral("fallo.pdf"))));
    // An export name with folders stays in the export folder.
    p.SetExportFilename(QStringLiteral("../../fuera.pdf"));
    EXPECT_EQ(p.ExportFilename(), QStringLiteral("fuera.pdf"));
}

TEST(VelMultiprint, EmailHandsThePdfToTheMailLayerAndCleansUp)
{
    if (!reporttest::popplerAvailable()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    Templates t;
    RecordingMailer mailer;
    TVelMultiprint p;
    // The mailer is declared before p and is therefore destroyed after it, so p does not hold a
    // dangling pointer.
    p.SetMailer(&mailer);
    p.OutputPrinter = outEmail;
    p.EmailTo = QStringLiteral("cliente@example.com");
    p.EmailSubject = QStringLiteral("Su factura");
    p.Attachments = {QStringLiteral("/tmp/x.txt")};
    p.AttachmentsFileNames = {QStringLiteral("Albarán.txt")};
    p.SetExportFilename(QStringLiteral("Factura T-2024-00001.pdf"));
    int afterSend = 0;
    p.OnAfterSend = [&](TVelMultiprint&) { ++afterSend; };
    p.SetReportParam(QStringLiteral("PValor"), QStringLiteral("ñ"));
    p.SetReportFile(t.make(QStringLiteral("Factura")));
    p.Print();
    EXPECT_TRUE(mailer.pdfExisted);
    EXPECT_TRUE(mailer.pdfText.contains(QStringLiteral("Factura página 1 ñ")));
    EXPECT_EQ(mailer.message.to, QStringLiteral("cliente@example.com"));
    EXPECT_EQ(mailer.message.attachmentNames, QStringList{QStringLiteral("Albarán.txt")});
    // The file existed during Send, as pdfExisted shows, and is gone once Print has returned.
    EXPECT_FALSE(QFileInfo::exists(mailer.message.pdfPath));
    EXPECT_EQ(afterSend, 1);

    // A failed send: the error reaches the caller, the PDF is gone.
    mailer.fail = true;
    // Queued again because the previous Print emptied the list.
    p.SetReportFile(t.make(QStringLiteral("Factura")));
    EXPECT_THROW(p.Print(), mail::MailError);
    EXPECT_FALSE(QFileInfo::exists(mailer.message.pdfPath));
    // Still 1 from the first send: OnAfterSend is not raised when the mailer throws.
    EXPECT_EQ(afterSend, 1);

    // Outlook: the message is still being written there, the PDF stays.
    mailer.fail = false;
    p.EmailSystem = emsOLEOutlook;
    p.SetReportFile(t.make(QStringLiteral("Factura")));
    p.Print();
    EXPECT_TRUE(QFileInfo::exists(mailer.message.pdfPath));
    QFile::remove(mailer.message.pdfPath);
}

// Uses no SetMailer, so the message goes through the built-in mail layer. EmailTo stays empty, and
// the expected text names the missing recipient and not a connection error, although the server
// settings point to port 1 of the local machine.
TEST(VelMultiprint, EmailWithoutRecipientFailsThroughTheRealDispatcher)
{
    Templates t;
    TVelMultiprint p;
    p.OutputPrinter = outEmail;
    p.EmailConfig.EmailSMTPServidor = QStringLiteral("127.0.0.1");
    p.EmailConfig.EmailSMTPPuerto = 1;
    p.SetExportFilename(QStringLiteral("sin-destinatario.pdf"));
    p.SetReportFile(t.make(QStringLiteral("A")));
    try {
        p.Print();
        ADD_FAILURE();
    } catch (const mail::MailError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Ha ocurrido un error durante el envío:\r\nNo se ha especificado destinatario."));
    }
    EXPECT_FALSE(QFileInfo::exists(QDir::temp().filePath(QStringLiteral("sin-destinatario.pdf"))));
}
