/*
 * Drives the print windows as a user would: the preview, the print setup, the model editor and the
 * model picker. Small templates or a test database supply the content, and clicks, keys and
 * properties are checked against labels, files and stored rows. Calls that block until a window
 * closes are preceded by a single-shot timer, whose code runs inside that window's event loop.
 * Message boxes and report output go through handlers installed for the whole program, so the
 * tests that install them set them back to null at the end.
 */
#include <gtest/gtest.h>

#include <ctime>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QToolBar>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSpinBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "ReportTestData.h"
#include "core/IDialogs.h"
#include "db/Query.h"
#include "db/RecordSet.h"
#include "db/Transaction.h"
#include "output/DModInformes.h"
#include "output/ReportEngine.h"
#include "output/ReportTemplate.h"
#include "output/ui/ImpresionOpciones.h"
#include "output/ui/Informe.h"
#include "output/ui/VelRavePreview.h"
#include "output/ui/VelRaveSetup.h"
#include "output/ui/SalidaInformesQt.h"
#include <QApplication>
#include "testsupport/TestDatabase.h"
#ifdef VELMORA_HAVE_DEMO
#include "testsupport/DemoEmpresa.h"
#include "tools/DemoGenerator.h"
#endif

namespace {

// The title band makes the first page and each summary band with new-page adds another, so the
// loop starts at 1 and a count below 2 still gives one page. The page text lets tests recognise a
// page after printing.
report::ReportDocument pagesDocument(int count)
{
    QByteArray xml = "<report><band type=\"title\" height=\"10\"><text x=\"0\" y=\"0\" w=\"100\" h=\"8\" size=\"14\">Página [PAGE] de [PAGES]</text></band>";
    for (int i = 1; i < count; ++i) xml += "<band type=\"summary\" height=\"10\" new-page=\"true\"><text x=\"0\" y=\"0\" w=\"100\" h=\"8\">Página [PAGE] de [PAGES]</text></band>";
    xml += "</report>";
    report::ReportEngine e(report::ReportTemplate::parse(xml));
    return e.run();
}

// Answers message boxes from a script and records them.
class ScriptedDialogs : public IDialogs {
public:
    // Taken from the front, one for each message box; once the list is empty the answer is idOK.
    QList<int> answers;
    QStringList shown;
    int messageBox(const QString& text, quint16) override
    {
        shown << text;
        return answers.isEmpty() ? idOK : answers.takeFirst();
    }
    void errorBeep() override {}
    bool messageWithCheckBox(int, const QString& text, const QString&, const QString&) override
    {
        shown << text;
        return false;
    }
};

// Models belong to company 1, and the path is built from the code: code 3 gives /informes/3.vlr,
// which the picker test expects back.
void insertModel(db::Connection& c, int codigo, int tipo, const QString& nombre, int porDefecto, int desactivado = 0)
{
    db::Transaction t(c);
    db::Query q(t, QStringLiteral("INSERT INTO INFORMESIMPRESION (EMPRESA, CODIGO, NOMBRE, RUTA, TIPO, COPIAS, PORDEFECTO, DESACTIVADO) "
                                  "VALUES (1, :C, :N, :R, :T, 1, :P, :D)"));
    q.bind(QStringLiteral("C"), codigo);
    q.bind(QStringLiteral("N"), nombre);
    q.bind(QStringLiteral("R"), QStringLiteral("/informes/%1.vlr").arg(codigo));
    q.bind(QStringLiteral("T"), tipo);
    q.bind(QStringLiteral("P"), porDefecto);
    q.bind(QStringLiteral("D"), desactivado);
    q.execute();
    t.commit();
}

} // namespace

TEST(PreviewWindow, NavigatesZoomsAndAnswersKeys)
{
    TFormVelRavePreview w;
    w.SetDocument(pagesDocument(5));
    w.resize(900, 700);
    // Factor 1 fits the page to the width. It is set before show because the window applies it
    // shortly after appearing.
    w.UsuarioZoomFactor = 1;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QTest::qWait(200); // the zoom preference is applied 100 ms after showing
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Vista previa de impresión"));
    EXPECT_EQ(w.statusBar()->currentMessage(), QStringLiteral("Página 1 de 5"));
    EXPECT_EQ(w.pageCountLabel->text(), QStringLiteral("de 5"));
    // On the first page there is nothing to go back to; the last page below disables the next
    // action in the same way.
    EXPECT_FALSE(w.actionFirst->isEnabled());
    EXPECT_TRUE(w.actionNext->isEnabled());
    // Fitted to the width: the page fills the viewport's width.
    auto* scroll = w.findChild<QScrollArea*>();
    // Compares the page widget with the viewport, leaving a few pixels for rounding and frame.
    EXPECT_NEAR(scroll->widget()->width(), scroll->viewport()->width(), 4);

    // N, E, P and B go to the next, last, previous and first page. The keys are sent to the window
    // itself, not to one of its boxes.
    QTest::keyClick(&w, Qt::Key_N);
    EXPECT_EQ(w.PageNum(), 2);
    QTest::keyClick(&w, Qt::Key_E);
    EXPECT_EQ(w.PageNum(), 5);
    EXPECT_FALSE(w.actionNext->isEnabled());
    EXPECT_TRUE(w.actionPrevious->isEnabled());
    QTest::keyClick(&w, Qt::Key_P);
    EXPECT_EQ(w.statusBar()->currentMessage(), QStringLiteral("Página 4 de 5"));
    QTest::keyClick(&w, Qt::Key_B);
    EXPECT_EQ(w.PageNum(), 1);
    // The starting zoom depends on the window's width, so it is read here and the test checks that
    // plus and minus cancel out.
    const double z = w.Zoom();
    QTest::keyClick(&w, Qt::Key_Plus);
    EXPECT_GT(w.Zoom(), z);
    QTest::keyClick(&w, Qt::Key_Minus);
    EXPECT_NEAR(w.Zoom(), z, 0.01);
    w.actionLast->trigger();
    EXPECT_EQ(w.PageNum(), 5);

    // The zoom box keeps one decimal; Enter applies it.
    w.zoomBox->clear();
    w.zoomBox->setFocus();
    // The 4 would be a second decimal and is refused while typing, which leaves 12.3.
    QTest::keyClicks(w.zoomBox, QStringLiteral("12.34"));
    EXPECT_EQ(w.zoomBox->text(), QStringLiteral("12.3"));
    QTest::keyClick(w.zoomBox, Qt::Key_Return);
    EXPECT_NEAR(w.Zoom(), 12.3, 0.001);
    // The page box refuses "."; Enter shows the typed page.
    w.pageBox->clear();
    QTest::keyClicks(w.pageBox, QStringLiteral("3."));
    EXPECT_EQ(w.pageBox->text(), QStringLiteral("3"));
    QTest::keyClick(w.pageBox, Qt::Key_Return);
    EXPECT_EQ(w.PageNum(), 3);

    int emails = 0;
    // The window does no mailing itself; it hands the click to this callback.
    w.OnEmailClick = [&] { ++emails; };
    w.actionEmail->trigger();
    EXPECT_EQ(emails, 1);
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
}

TEST(PreviewWindow, PrintsAPageRangeAndCopiesWithoutDriverSupportAsPasses)
{
    if (!reporttest::popplerAvailable()) GTEST_SKIP() << "pdfinfo (poppler-utils) is not installed";
    TFormVelRavePreview w;
    w.SetDocument(pagesDocument(5));
    QTemporaryDir dir;
    TFormVelRaveSetup setup;
    setup.PreviewSetup = true;
    // Set before show, since the window fills its range boxes from it: 1, 5 and "1-5".
    setup.PageCount = 5;
    setup.show();
    EXPECT_EQ(setup.desde->text(), QStringLiteral("1"));
    EXPECT_EQ(setup.hasta->text(), QStringLiteral("5"));
    EXPECT_EQ(setup.selection->text(), QStringLiteral("1-5"));
    // The checked radio button decides which box PaginasElegidas reads; the others keep their text
    // without effect.
    setup.radioRango->setChecked(true);
    setup.desde->setText(QStringLiteral("2"));
    setup.hasta->setText(QStringLiteral("3"));
    EXPECT_EQ(setup.PaginasElegidas(), (QList<int>{2, 3}));
    setup.radioSeleccion->setChecked(true);
    // An open range runs to PageCount, so "1,4-" with five pages means 1, 4 and 5.
    setup.selection->setText(QStringLiteral("1,4-"));
    EXPECT_EQ(setup.PaginasElegidas(), (QList<int>{1, 4, 5}));

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat); // PDF output makes no copies itself
    printer.setOutputFileName(dir.filePath(QStringLiteral("rango.pdf")));
    int after = 0;
    // Counts calls to show that the callback runs once for the whole job, not once per copy.
    w.OnAfterPreviewPrint = [&](QPrinter&) { ++after; };
    // Two pages in three passes give six sheets in the order 2, 3, 2, 3, 2, 3. Each keeps its
    // number in the full document, "de 5".
    w.PrintTo(printer, {2, 3}, 3);
    EXPECT_EQ(after, 1);
    EXPECT_EQ(reporttest::pdfPages(dir.filePath(QStringLiteral("rango.pdf"))), 6);
    // pdftotext ends each page with a form feed, and the empty piece after the last one must not
    // count as a page.
    const QStringList pages = reporttest::pdfText(dir.filePath(QStringLiteral("rango.pdf"))).split(u'\f', Qt::SkipEmptyParts);
    ASSERT_EQ(pages.size(), 6);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Página 2 de 5")));
    EXPECT_TRUE(pages[1].contains(QStringLiteral("Página 3 de 5")));
    EXPECT_TRUE(pages[2].contains(QStringLiteral("Página 2 de 5")));

    // SaveAs writes the whole document, whatever range was printed before.
    w.SaveAs(dir.filePath(QStringLiteral("todo.pdf")));
    EXPECT_EQ(reporttest::pdfPages(dir.filePath(QStringLiteral("todo.pdf"))), 5);
}

TEST(SetupWindow, WithoutPrintersOffersOnlyThePreviewAndNamesFiles)
{
    TFormVelRaveSetup setup;
    setup.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&setup));
    EXPECT_EQ(setup.windowTitle(), QStringLiteral("Opciones de impresión"));
    // These checks hold just where the system has no printer; elsewhere they are passed over.
    if (QPrinterInfo::availablePrinters().isEmpty()) {
        EXPECT_EQ(setup.printerLabel->text(), QStringLiteral("No ha sido detectada ninguna impresora"));
        EXPECT_FALSE(setup.radioImpresora->isEnabled());
        EXPECT_FALSE(setup.radioArchivo->isEnabled());
        EXPECT_TRUE(setup.radioVistaPrevia->isChecked());
        EXPECT_FALSE(setup.copies->isEnabled());
        EXPECT_FALSE(setup.configButton->isEnabled());
    }
    // Checked outside the block: the preview is the initial choice with or without printers.
    EXPECT_EQ(setup.DestinoElegido(), TFormVelRaveSetup::VistaPrevia);
    // File destination: OK only with a name; the format's extension when the name has none.
    setup.radioArchivo->setEnabled(true);
    // The button was enabled by hand above because it is disabled when there is no printer.
    setup.radioArchivo->setChecked(true);
    EXPECT_FALSE(setup.okButton->isEnabled());
    // A name made of blanks counts as no name.
    setup.fileName->setText(QStringLiteral("   "));
    EXPECT_FALSE(setup.okButton->isEnabled());
    setup.fileName->setText(QStringLiteral("informe"));
    EXPECT_TRUE(setup.okButton->isEnabled());
    EXPECT_EQ(setup.FicheroSalida(), QStringLiteral("informe.pdf"));
    // An extension already typed is kept, even one that is not the format's.
    setup.fileName->setText(QStringLiteral("informe.dat"));
    EXPECT_EQ(setup.FicheroSalida(), QStringLiteral("informe.dat"));
    setup.copies->setEnabled(true);
    // The letter is refused and the 2 lands after the 1 already there, giving 12.
    QTest::keyClicks(setup.copies, QStringLiteral("a2"));
    EXPECT_EQ(setup.copies->text(), QStringLiteral("12"));
}

TEST(ModelWindow, VisibilityFollowsTheKindAndAceptarSaves)
{
    testsupport::TestDatabase db(testsupport::TestDatabase::Transportes);
    ScriptedDialogs dialogs;
    // The handler is a local object held by pointer, so it has to be uninstalled before it goes
    // out of scope.
    InstalaDialogos(&dialogs);
    TDMInformes dm(db.connection(), 1);
    {
        TfrmInforme w(nullptr, &dm);
        // The kinds come with the database.
        EXPECT_GE(w.tipo->findData(1), 0);
        EXPECT_GE(w.tipo->findData(12), 0);
        // NuevoInforme returns when the window closes, so the steps are queued first and run once
        // its event loop starts.
        QTimer::singleShot(0, [&] {
            // Kind 1 shows the series and hides the grouping; kind 12 does the reverse and also
            // shows the carrier option.
            w.tipo->setCurrentIndex(w.tipo->findData(1));
            EXPECT_FALSE(w.serie->isHidden());
            EXPECT_TRUE(w.agrupado->isHidden());
            w.tipo->setCurrentIndex(w.tipo->findData(12));
            EXPECT_TRUE(w.serie->isHidden());
            EXPECT_FALSE(w.agrupado->isHidden());
            EXPECT_FALSE(w.enviarTransportista->isHidden());
            EXPECT_EQ(w.copias->value(), 1);
            w.nombre->setText(QStringLiteral("Orden con QR"));
            w.ruta->setText(QStringLiteral("C:\\Informes\\orden.fr3"));
            // This is what makes GetDefaultReport(12) find the model later.
            w.porDefecto->setChecked(true);
            // Cancelling with changes asks; "No" keeps the window open.
            dialogs.answers = {idNo};
            w.cancelar->click();
            EXPECT_TRUE(w.isVisible());
            EXPECT_TRUE(dialogs.shown.contains(QStringLiteral("¿Desea salir sin guardar los cambios?")));
            // Saves and closes the window, which ends the wait in NuevoInforme with true.
            w.aceptar->click();
        });
        EXPECT_TRUE(w.NuevoInforme());
    }
    // The table held no models for the company, so the new one got code 1.
    EXPECT_EQ(dm.GetDefaultReport(12), 1);
    db::Transaction t(db.connection());
    // Reads the stored row through a separate transaction, not through the module that wrote it.
    db::Query q(t, QStringLiteral("SELECT NOMBRE, RUTA, COPIAS FROM INFORMESIMPRESION WHERE EMPRESA = 1 AND CODIGO = 1"));
    q.execute();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.field(QStringLiteral("NOMBRE")).asString(), QStringLiteral("Orden con QR"));
    EXPECT_EQ(q.field(QStringLiteral("RUTA")).asString(), QStringLiteral("C:\\Informes\\orden.fr3"));
    InstalaDialogos(nullptr);
}

TEST(ModelPicker, ListsActiveModelsAndPreselects)
{
    testsupport::TestDatabase db(testsupport::TestDatabase::Transportes);
    insertModel(db.connection(), 1, 12, QStringLiteral("Orden B"), 0);
    insertModel(db.connection(), 2, 12, QStringLiteral("Orden A"), 1);
    insertModel(db.connection(), 3, 13, QStringLiteral("Albarán"), 0);
    // Deactivated, so it must be left out of the list although its kind is asked for.
    insertModel(db.connection(), 4, 12, QStringLiteral("Orden vieja"), 0, 1);
    TfrmImpresionOpciones f(db.connection(), 1);
    // Four models match the two kinds but one is deactivated, which leaves three, sorted by name
    // across kinds.
    f.Prepara({12, 13});
    ASSERT_EQ(f.modelo->count(), 3);
    EXPECT_EQ(f.modelo->itemText(0), QStringLiteral("Albarán"));
    // No company default for 12: the first marked as default.
    EXPECT_EQ(f.modelo->currentText(), QStringLiteral("Orden A"));
    // Maps a kind to a model code, and wins over the model marked as default.
    f.Preseleccion.insert(12, 1);
    f.Prepara({12});
    EXPECT_EQ(f.modelo->currentText(), QStringLiteral("Orden B"));
    // A deactivated preselection shows no model.
    f.Preseleccion.insert(12, 4);
    f.Prepara({12});
    EXPECT_EQ(f.modelo->currentIndex(), -1);
    // No model of this kind was inserted, so the list is emptied rather than left with the earlier
    // entries.
    f.Prepara({49});
    EXPECT_EQ(f.modelo->count(), 0);
    // Aceptar returns the choice.
    f.Preseleccion.clear();
    // Lanza waits for the window to close, so the click must be queued before the call.
    QTimer::singleShot(0, [&] { f.aceptar->click(); });
    f.Lanza({13});
    EXPECT_EQ(f.CodigoModelo, 3);
    EXPECT_EQ(f.TipoInforme, 13);
    EXPECT_EQ(f.Ruta, QStringLiteral("/informes/3.vlr"));
    QTimer::singleShot(0, [&] { f.cancelar->click(); });
    f.Lanza({13});
    // Cancelling replaces the code 3 left by the previous choice with -1.
    EXPECT_EQ(f.CodigoModelo, -1);
}

// The preview of the demo invoice, grabbed for the documentation.
TEST(PreviewWindow, DemoInvoiceScreenshot)
{
    testsupport::TestDatabase db(testsupport::TestDatabase::Transportes);
    // The year and number identify the invoice to draw; whichever branch below is built fills them
    // in.
    int ano = 2024, numero = 0;
#ifdef VELMORA_HAVE_DEMO
    testsupport::llenaDemo(db.connection());
    {
        db::Transaction t(db.connection());
        // Takes the series T invoice with the largest total.
        db::Query q(t, QStringLiteral("SELECT FIRST 1 ANO, NUMERO FROM FACTURAS WHERE EMPRESA = 1 AND SERIE = 'T' ORDER BY TOTAL DESC"));
        q.execute();
        ASSERT_TRUE(q.next());
        ano = q.field(QStringLiteral("ANO")).asInt();
        numero = q.field(QStringLiteral("NUMERO")).asInt();
    }
    {
        db::Transaction t(db.connection());
        db::Query q(t, QStringLiteral("UPDATE EMPRESAS SET IMAGEN = :I WHERE CODIGO = 1"));
        // Stores the generated logo so that the template has a picture to draw.
        q.bindVariant(QStringLiteral("I"), QVariant(reporttest::pngLogo()));
        q.execute();
        t.commit();
    }
#else
    reporttest::insertCompany(db.connection(), 1, reporttest::pngLogo());
    numero = reporttest::insertInvoiceWithLines(db.connection(), 1, ano, 12);
#endif
    report::ReportEngine e(report::ReportTemplate::load(QStringLiteral(VELMORA_SOURCE_DIR "/templates/factura.vlr")));
    e.setConnection(&db.connection());
    e.setParameter(QStringLiteral("ANO"), ano);
    // Year, series and number must match the stored invoice. Both branches use series T.
    e.setParameter(QStringLiteral("SERIE"), QStringLiteral("T"));
    e.setParameter(QStringLiteral("NUMERO"), numero);
    TFormVelRavePreview w;
    w.SetDocument(e.run());
    w.resize(1000, 1100);
    w.UsuarioZoomFactor = 1;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // Leaves time for the delayed zoom, so the picture shows the page at its final size.
    QTest::qWait(250);
    const QImage shot = w.grab().toImage();
    EXPECT_EQ(shot.size(), QSize(1000, 1100));
    // Writes to the documentation folder just when the variable is set; a normal run uses the
    // temporary directory and leaves the sources alone.
    const QString out = qEnvironmentVariableIsSet("VELMORA_UPDATE_SCREENSHOTS")
                            ? QStringLiteral(VELMORA_SOURCE_DIR "/docs/screenshots/preview-factura.png")
                            : QDir::temp().filePath(QStringLiteral("preview-factura.png"));
    QDir().mkpath(QFileInfo(out).absolutePath());
    EXPECT_TRUE(shot.save(out));
}

// The printer's preview destination: whole-page zoom from ZoomFactor 2, the e-mail button runs
// the caller's handler, which can take the previewed pages as a PDF.
TEST(PreviewWindow, OpenedByThePrinterWithItsZoomAndEmailButton)
{
    // Connects the printer class to the Qt windows. This holds for the whole program, so the test
    // clears it with the two null calls at its end.
    InstalaSalidaInformesQt();
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("dos.vlr")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<report><band type=\"title\" height=\"10\"><text x=\"0\" y=\"0\" w=\"100\" h=\"8\">Hola [PNombre]</text></band>"
            "<band type=\"summary\" height=\"10\" new-page=\"true\"><text x=\"0\" y=\"0\" w=\"100\" h=\"8\">Adiós</text></band></report>");
    f.close();
    TVelMultiprint p;
    p.ZoomFactor = 2;
    p.OutputPrinter = outPrinterPreview;
    p.SetExportFilename(QStringLiteral("vista.pdf"));
    QString exported;
    bool existed = false;
    // Asks for the file while the preview is still open and notes at that moment whether it
    // exists.
    p.OnFormPreviewEmailClick = [&](TVelMultiprint& m) {
        exported = m.GetPreviewExportFile();
        existed = QFileInfo::exists(exported);
    };
    p.SetReportParam(QStringLiteral("PNombre"), QStringLiteral("Núria"));
    p.SetReportFile(f.fileName());
    bool checked = false;
    // Print blocks while the preview is open and gives no access to the window, so the timer looks
    // for it among the top-level widgets.
    QTimer::singleShot(400, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* preview = qobject_cast<TFormVelRavePreview*>(w);
            if (!preview || !preview->isVisible()) continue;
            // Without this flag the test would pass unnoticed when no preview was found and the
            // checks here were skipped.
            checked = true;
            EXPECT_EQ(preview->windowTitle(), QStringLiteral("Previsualización"));
            EXPECT_EQ(preview->PageCount(), 2);
            auto* scroll = preview->findChild<QScrollArea*>();
            // Whole page: the page fits the viewport both ways and fills one of them. The window
            // sets its zoom shortly after it is shown; a loaded machine may show it late.
            const auto cabe = [scroll] {
                return scroll->widget()->height() <= scroll->viewport()->height() + 2
                    && scroll->widget()->width() <= scroll->viewport()->width() + 2;
            };
            // qWait keeps events running, so the window can still apply its zoom; the loop gives
            // up after ten seconds and lets the checks below report it.
            for (QDeadlineTimer limite(10000); !cabe() && !limite.hasExpired();) QTest::qWait(20);
            EXPECT_LE(scroll->widget()->height(), scroll->viewport()->height() + 2);
            EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width() + 2);
            // The e-mail comes before the close, because the handler takes its pages from the open
            // preview.
            preview->actionEmail->trigger();
            preview->close();
        }
    });
    p.Print();
    EXPECT_TRUE(checked);
    EXPECT_TRUE(existed);
    // The caller gave a bare file name; the folder is picked by the printer.
    EXPECT_TRUE(exported.endsWith(QStringLiteral("/vista.pdf")));
    EXPECT_TRUE(reporttest::pdfText(exported).contains(QStringLiteral("Hola Núria")));
    QFile::remove(exported);
    InstalaReportOutput(nullptr);
    InstalaSelectorInformes(nullptr);
}

namespace {
// Counts the processor time of the calling thread alone, so work in other threads or programs does
// not disturb the measure.
double hiloCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}
} // namespace

// While the preview is open the program sleeps in its event loop: the waiting thread uses a
// small share of the time that passes, and the wait ends when the window is closed.
TEST(PreviewWindow, WaitingForThePreviewDoesNotSpinTheProcessor)
{
    InstalaSalidaInformesQt();
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("una.vlr")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<report><band type=\"title\" height=\"10\"><text x=\"0\" y=\"0\" w=\"100\" h=\"8\">Vista</text></band></report>");
    f.close();
    TVelMultiprint p;
    p.OutputPrinter = outPrinterPreview;
    p.SetReportFile(f.fileName());
    double cpuInicio = 0, cpuFin = 0;
    QElapsedTimer reloj;
    qint64 pared = 0;
    // The first reading waits 300 ms to leave out the cost of opening the window and drawing the
    // page.
    QTimer::singleShot(300, [&] { cpuInicio = hiloCpuMs(); reloj.start(); });
    QTimer::singleShot(1300, [&] {
        cpuFin = hiloCpuMs();
        pared = reloj.elapsed();
        // Closing the preview is what lets Print return; without it the test would hang.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* preview = qobject_cast<TFormVelRavePreview*>(w); preview && preview->isVisible()) preview->close();
    });
    p.Print();
    // A very short interval would make the ratio below meaningless.
    ASSERT_GT(pared, 500);
    // For about 1000 ms between readings the limit is 250 ms of processor time, while a busy wait
    // would use nearly all of it.
    EXPECT_LT(cpuFin - cpuInicio, pared / 4.0) << "CPU " << (cpuFin - cpuInicio) << " ms in " << pared << " ms";
    InstalaReportOutput(nullptr);
    InstalaSelectorInformes(nullptr);
}

// A save that fails with a database error of no known kind rolls the module's transaction back
// before the message is shown; the window closes and the module still saves the next model.
TEST(ModelWindow, AnUnexpectedDatabaseErrorIsRolledBackBeforeItIsShown)
{
    testsupport::TestDatabase db(testsupport::TestDatabase::Transportes);
    {
        db::Transaction t(db.connection());
        // The division by zero happens for COPIAS = 77 and no other value, so one chosen save
        // fails and later ones go through.
        db::Query q(t, QStringLiteral("CREATE TRIGGER INFORMES_FALLA FOR INFORMESIMPRESION BEFORE INSERT AS "
                                      "BEGIN IF (NEW.COPIAS = 77) THEN NEW.COPIAS = 1 / 0; END"));
        q.execute();
        t.commit();
    }
    // Notes whether the module has an open transaction at the moment each message appears, since
    // afterwards the order could no longer be told.
    class Recorder : public ScriptedDialogs {
    public:
        TDMInformes* dm = nullptr;
        QList<bool> inTransaction;
        int messageBox(const QString& text, quint16 flags) override
        {
            inTransaction << dm->InTransaction();
            return ScriptedDialogs::messageBox(text, flags);
        }
    } dialogs;
    InstalaDialogos(&dialogs);
    TDMInformes dm(db.connection(), 1);
    // Set after construction, because the dialogs exist before the module. The pointer must be
    // valid before the first message box.
    dialogs.dm = &dm;
    {
        TfrmInforme w(nullptr, &dm);
        QTimer::singleShot(0, [&] {
            w.nombre->setText(QStringLiteral("Falla al guardar"));
            w.tipo->setCurrentIndex(w.tipo->findData(7));
            // The value that sets off the trigger when the row is inserted.
            w.copias->setValue(77);
            w.aceptar->click();
        });
        // True here does not mean that the model was stored: the save fails, yet the window closes
        // and the call returns true.
        EXPECT_TRUE(w.NuevoInforme());
        EXPECT_FALSE(w.isVisible());
    }
    // ASSERT protects the index below; a second message would also be an error.
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_TRUE(dialogs.shown[0].startsWith(QStringLiteral("Ha ocurrido un error:\r\n"))) << dialogs.shown[0].toStdString();
    // A single false: one message, shown when the rollback was already done.
    EXPECT_EQ(dialogs.inTransaction, QList<bool>{false});
    // Nothing stored; the module saves the next model.
    db::RecordSet& r = dm.Informes();
    // COPIAS is left alone, so the trigger lets this row in.
    r.append();
    r.setValue(QStringLiteral("NOMBRE"), QStringLiteral("Cheque"));
    r.setValue(QStringLiteral("TIPO"), 7);
    dm.GuardarInforme();
    db::Transaction t(db.connection());
    db::Query q(t, QStringLiteral("SELECT NOMBRE FROM INFORMESIMPRESION WHERE EMPRESA = 1 ORDER BY CODIGO"));
    q.execute();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.field(QStringLiteral("NOMBRE")).asString(), QStringLiteral("Cheque"));
    // One row in all, which shows that the failed insert left nothing behind.
    EXPECT_FALSE(q.next());
    InstalaDialogos(nullptr);
}

// The preview's spreadsheet action asks for a file and writes the report's data there.
TEST(PreviewWindow, ExportsTheDataToASpreadsheetFromItsAction)
{
    // The rows live in memory, so this test needs no database.
    auto rs = std::make_unique<db::RecordSet>();
    db::FieldDef d;
    d.name = QStringLiteral("NOMBRE");
    rs->addField(d);
    rs->openEmpty();
    rs->appendRows({{QStringLiteral("Ana")}, {QStringLiteral("Luis")}}, db::RecordSet::RowStatus::Unchanged);
    report::ReportEngine e(report::ReportTemplate::parse(QByteArray(
        R"(<report><band type="title" height="10"><text x="0" y="0" w="60" h="8">Clientes</text></band>
           <band type="masterData" dataset="C" height="8"><text x="0" y="0" w="60" h="6">[C.NOMBRE]</text></band></report>)")));
    // Hands over a plain pointer while rs keeps ownership, so the record set must outlive the run.
    e.setDataset(QStringLiteral("C"), rs.get());
    QTemporaryDir dir;
    TFormVelRavePreview w;
    w.SetDocument(e.run());
    w.InitialDialogFolder = dir.path() + u'/';
    // The name ends in .pdf on purpose: the dialog must propose the same base name with .xlsx.
    w.ExportFilename = QStringLiteral("clientes.pdf");
    EXPECT_EQ(w.actionExportSpreadsheet->text(), QStringLiteral("E&xportar a hoja de cálculo..."));
    EXPECT_TRUE(w.findChild<QToolBar*>()->actions().contains(w.actionExportSpreadsheet));
    w.show();
    QString proposed;
    // The action opens a modal file dialog and waits for it, so the answer is queued first and
    // finds the dialog as the active modal widget.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        proposed = dialog->selectedFiles().value(0);
        // accept is protected in QFileDialog, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    w.actionExportSpreadsheet->trigger();
    EXPECT_EQ(proposed, dir.filePath(QStringLiteral("clientes.xlsx")));
    QFile f(dir.filePath(QStringLiteral("clientes.xlsx")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // An .xlsx file is a ZIP archive, and those start with the letters PK.
    EXPECT_TRUE(f.read(2) == "PK");
    w.close();
}
