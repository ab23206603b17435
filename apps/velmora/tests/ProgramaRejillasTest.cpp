// The invoice and trip lists of the demo company, opened through the program's own assembly,
// print their grids to PDF with every shown text whole (each amount equal to its row's value)
// and export the invoice list to a sheet with the screen's formats.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "apps/velmora/tests/ProgramaDemo.h"
#include "base/Currency.h"
#include "core/ui/Principal.h"
#include "output/ReportOutput.h"
#include "output/VelMultiprint.h"
#include "sales/ui/FacturasPrincipal.h"
#include "testsupport/OpenpyxlSheet.h"
#include "widgets/ColumnFormat.h"
#include "widgets/GridOutput.h"
#include "widgets/GridView.h"
#include "widgets/ListWindow.h"
#include "widgets/tests/GridPrintCheck.h"

namespace {

// The preview as the windows library would show it, saving what it shows as a PDF.
class PdfPreview : public IReportOutput {
public:
    explicit PdfPreview(QString path) : path_(std::move(path)) {}
    // Called while the print action is being triggered, so `pages` and the PDF at `path_` are both
    // set by the time imprime reads the count.
    void Preview(const report::ReportDocument& d, TVelMultiprint& p) override
    {
        pages = d.pageCount();
        p.FormPreviewExportPDF(path_);
    }
    // Deliberately prints nothing. An action that came here instead of to Preview would leave
    // `pages` at 0 and write no PDF, and the print test checks both.
    void PrintDocument(const report::ReportDocument&, int, const QString&) override {}
    int pages = 0;

private:
    QString path_;
};

// The two helpers return values, and gtest's ASSERT macros only work in functions returning void.
// So abre reports failure with a null pointer, which the tests assert on, and imprime uses EXPECT
// and carries on.
class ProgramaRejillas : public ProgramaDemo {
protected:
    // The list window the menu action opens, showing rows.
    widgets::ListWindow* abre(TfrmPrincipal& p, const char* accion, const char* componente)
    {
        QAction* a = p.Accion(QString::fromLatin1(accion));
        if (!a) return nullptr;
        a->trigger();
        auto* w = qobject_cast<widgets::ListWindow*>(p.DevuelveChild(QString::fromLatin1(componente)));
        if (!w || !w->grid()) return nullptr;
        if (auto* facturas = qobject_cast<sales::TfrmFacturasPrincipal*>(w); facturas && w->grid()->shownRowCount() == 0) {
            facturas->anos->setCurrentIndex(facturas->anos->findText(QStringLiteral("Todos")));
            emit facturas->anos->activated(facturas->anos->currentIndex());
        }
        QApplication::processEvents();
        return w;
    }

    // Prints the window's grid through its "Imprimir" to `pdf`; the pages of the preview.
    int imprime(widgets::ListWindow& w, const QString& pdf)
    {
        PdfPreview preview(pdf);
        // The program's own output is put back for the next case.
        IReportOutput* anterior = ReportOutput();
        // `preview` lives on this function's stack and is installed as a plain pointer, so nothing
        // between here and the reinstallation of `anterior` may return early.
        InstalaReportOutput(&preview);
        auto* imprimir = w.findChild<QAction*>(QStringLiteral("actImprimirRejilla"));
        EXPECT_NE(imprimir, nullptr);
        EXPECT_TRUE(imprimir && imprimir->isEnabled());
        // The expectations above do not stop the function, so a missing action still gets here.
        // The guard avoids the null call and lets the previous output be restored.
        if (imprimir) imprimir->trigger();
        InstalaReportOutput(anterior);
        return preview.pages;
    }
};

} // namespace

// Each list prints every visible column: each row's shown texts side by side and whole, each
// amount equal to its row's value at the company's decimals.
TEST_F(ProgramaRejillas, LasListasDeFacturasYViajesSeImprimenConCadaColumnaLegible)
{
    TfrmPrincipal p(seguridad.get(), perfil.get());
    p.show();
    const int decimales = dm.Contexto().Empresa().EmpresaDecimalesMostrar;
    // The amounts below are compared at this number of decimals, so a change in the demo company's
    // setting stops the test here rather than showing up as many differing cells.
    ASSERT_EQ(decimales, 2);
    QTemporaryDir dir;
    for (const auto& [accion, componente] : {std::pair{"MnuFacturas", "frmFacturasPrincipal"}, std::pair{"MnuViajes", "frmViajesPrincipal"}}) {
        SCOPED_TRACE(componente);
        widgets::ListWindow* w = abre(p, accion, componente);
        ASSERT_NE(w, nullptr);
        widgets::GridView& g = *w->grid();
        ASSERT_GT(g.shownRowCount(), 0) << "the demo company shows no rows";
        const QString pdf = dir.filePath(QString::fromLatin1(componente) + QStringLiteral(".pdf"));
        const int paginas = imprime(*w, pdf);
        // Checked before the file's existence, and without stopping, so that a problem the program
        // reported is printed before the assertion on a missing PDF ends the test.
        EXPECT_TRUE(dialogs.texts().filter(QStringLiteral("problema")).isEmpty()) << dialogs.texts().join(u'|').toStdString();
        ASSERT_TRUE(QFile::exists(pdf));
        EXPECT_GT(paginas, 0);

        // The plan is worked out again from the same grid and serves as the expected content. The
        // grid must therefore keep its rows, order and columns between printing and this point.
        const widgets::GridPrintPlan plan = widgets::planGridPrint(g);
        // Counts the amounts compared. An empty `mal` proves nothing if no amount was looked at,
        // hence the check that it is above zero.
        int importes = 0;
        const QStringList mal = gridprint::amountsNotMatching(g, plan, decimales, &importes);
        EXPECT_GT(importes, 0) << "the list prints no amount";
        EXPECT_TRUE(mal.isEmpty()) << mal.mid(0, 5).join(u'\n').toStdString();

        const QString texto = testsupport::pdfLayoutText(pdf);
        // GTEST_SKIP leaves the test body at once, so the checks that need no outside tool come
        // before it.
        if (texto.isEmpty()) GTEST_SKIP() << "pdftotext is not installed: the PDF's text cannot be read";
        // Captions are sought word by word, so one broken over two lines in the PDF still matches:
        // "Fecha factura" would be looked for as "Fecha" and as "factura".
        for (const widgets::PrintedColumn& c : plan.columns)
            for (const QString& palabra : c.caption.split(u' ', Qt::SkipEmptyParts))
                EXPECT_TRUE(texto.contains(palabra)) << c.caption.toStdString();
        const QStringList faltan = gridprint::rowsNotPrinted(plan, texto);
        EXPECT_TRUE(faltan.isEmpty()) << faltan.size() << " rows not printed whole:\n" << faltan.mid(0, 5).join(u'\n').toStdString();
        EXPECT_TRUE(texto.contains(QStringLiteral("%1 registros").arg(plan.rows.size())));

        if (qEnvironmentVariableIsSet("VELMORA_UPDATE_SCREENSHOTS") && QString::fromLatin1(componente) == QLatin1String("frmFacturasPrincipal")) {
            const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
            ASSERT_FALSE(pdftoppm.isEmpty());
            const QString out = QStringLiteral(VELMORA_SOURCE_DIR "/docs/screenshots/rejilla-facturas");
            QDir().mkpath(QFileInfo(out).absolutePath());
            // Renders page 1 only, at 70 dpi. With -singlefile pdftoppm adds no page number to the
            // name, and it appends .png itself, which is why `out` has no extension.
            EXPECT_EQ(QProcess::execute(pdftoppm, {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("70"), QStringLiteral("-f"),
                                                   QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-singlefile"), pdf, out}),
                      0);
        }
    }
}

// The invoice list's "Exportar" writes, in the company's start folder, a sheet that a
// spreadsheet program reads as the screen shows it: the captions of the visible columns,
// amounts as numbers with two decimals and their exact value, ticks as booleans, dates as dates,
// other cells as the screen's texts.
TEST_F(ProgramaRejillas, LaListaDeFacturasSeExportaConLosFormatosDeLaPantalla)
{
    TfrmPrincipal p(seguridad.get(), perfil.get());
    p.show();
    widgets::ListWindow* w = abre(p, "MnuFacturas", "frmFacturasPrincipal");
    ASSERT_NE(w, nullptr);
    widgets::GridView& g = *w->grid();
    ASSERT_GT(g.shownRowCount(), 0);
    const QString python = testsupport::openpyxlPython();
    if (python.isEmpty()) GTEST_SKIP() << "python3 with openpyxl is not installed: the sheet cannot be read as a spreadsheet program reads it";

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Facturas.xlsx"));
    // The answer to the file dialog has to be queued before the trigger, because the dialog is
    // asked for while the action runs.
    dialogs.files.push_back(path);
    auto* exportar = w->findChild<QAction*>(QStringLiteral("actExportar"));
    ASSERT_NE(exportar, nullptr);
    exportar->trigger();
    ASSERT_FALSE(dialogs.proposed.isEmpty());
    const QString inicial = dm.Contexto().Empresa().RDPRutaInicialGestor;
    // Compares the folder the program proposed, not the temporary one given as the answer. Passing
    // both through absolutePath evens out differences such as a trailing slash.
    if (!inicial.isEmpty()) EXPECT_EQ(QFileInfo(dialogs.proposed.last()).absolutePath(), QDir(inicial).absolutePath());
    ASSERT_TRUE(QFile::exists(path)) << dialogs.texts().join(u'|').toStdString();

    QString error;
    const testsupport::OpenpyxlRows hoja = testsupport::readWithOpenpyxl(python, path, &error);
    // One row more than the grid, for the captions. It must stop the test on a mismatch, since the
    // loops below index the sheet by shown row: with 3 rows the sheet has 4, and r = 2 reads
    // hoja[3].
    ASSERT_EQ(hoja.size(), g.shownRowCount() + 1) << error.toStdString();

    QList<int> columnas;
    // Walks the header in screen order and keeps model columns. If the screen order is 2, 0, 1 and
    // column 0 is hidden, `columnas` is {2, 1}, so the sheet's second column is checked against
    // model column 1.
    for (int v = 0; v < g.horizontalHeader()->count(); ++v)
        if (const int c = g.horizontalHeader()->logicalIndex(v); !g.isColumnHidden(c)) columnas << c;
    ASSERT_EQ(hoja[0].size(), columnas.size()) << "hidden columns are left out";
    int importes = 0, marcas = 0, fechas = 0;
    QStringList mal;
    for (int k = 0; k < columnas.size(); ++k) {
        const int c = columnas[k];
        const QString titulo = g.model()->headerData(c, Qt::Horizontal).toString();
        EXPECT_EQ(hoja[0][k].value, titulo);
        const widgets::ColumnKind kind = g.recordModel()->columnKind(c);
        for (int r = 0; r < g.shownRowCount(); ++r) {
            const testsupport::OpenpyxlCell& celda = hoja[r + 1][k];
            // The stored value, against which amounts and dates are checked. recordRowAt turns the
            // shown row into its record row, as the two need not coincide.
            const QVariant valor = g.records()->valueAt(g.recordRowAt(r), c);
            const QModelIndex index = g.model()->index(r, c);
            const QVariant marca = g.model()->data(index, Qt::CheckStateRole);
            const auto falla = [&](const QString& que) {
                mal << QStringLiteral("%1 row %2: %3 (%4 %5 %6)").arg(titulo).arg(r + 1).arg(que, celda.kind, celda.value, celda.format);
            };
            // The check state is tried before the column kind, so a cell drawn as a tick is judged
            // as a boolean whatever its column's kind.
            if (marca.isValid()) {
                ++marcas;
                // Python writes its booleans as "True" and "False". A partially checked state
                // counts as not ticked.
                if (celda.kind != QLatin1String("bool") || (celda.value == QLatin1String("True")) != (marca.toInt() == Qt::Checked))
                    falla(QStringLiteral("a tick"));
            } else if (kind == widgets::ColumnKind::Amount) {
                if (!valor.isValid() || valor.isNull()) continue;
                ++importes;
                const Currency esperado = valor.metaType() == QMetaType::fromType<Currency>() ? valor.value<Currency>()
                                                                                              : Currency::fromDouble(valor.toDouble());
                const auto leido = Currency::parse(celda.value.toStdString());
                // `!leido` comes before the dereference, so a value that does not parse is
                // recorded as a failure instead of being read. The raw units must match exactly,
                // with no rounding tolerance.
                if (celda.kind != QLatin1String("number") || celda.format != QLatin1String("#,##0.00") || !leido
                    || std::llabs(leido->raw() - esperado.raw()) > 0)
                    falla(QStringLiteral("amount %1").arg(QString::fromStdString(esperado.toString())));
            } else if (kind == widgets::ColumnKind::Date) {
                if (!valor.isValid() || valor.isNull()) continue;
                ++fechas;
                // Only the day is compared. The sheet's value may carry a time after it, so
                // "2024-03-01 00:00:00" passes for 2024-03-01, while a number format containing
                // "h" fails because it would show hours.
                const QDate d = valor.typeId() == QMetaType::QDateTime ? valor.toDateTime().date() : valor.toDate();
                if (celda.kind != QLatin1String("date") || !celda.value.startsWith(d.toString(Qt::ISODate))
                    || celda.format.contains(QLatin1String("h")))
                    falla(QStringLiteral("date %1").arg(d.toString(Qt::ISODate)));
            } else if (kind == widgets::ColumnKind::Text && !g.records()->hasTextHook(c)) {
                // Trailing blanks are dropped from the screen's text only, so a sheet cell that
                // kept them counts as a difference.
                QString visto = g.model()->data(index, Qt::DisplayRole).toString();
                while (visto.endsWith(u' ')) visto.chop(1);
                // A text made of digits may be read back as a floating number: "15.0" loses its
                // last two characters and is compared as "15".
                const QString leido = celda.kind == QLatin1String("number") && celda.value.endsWith(QLatin1String(".0"))
                                          ? celda.value.chopped(2)
                                          : celda.value;
                if (leido != visto) falla(QStringLiteral("text %1").arg(visto));
            }
        }
    }
    EXPECT_TRUE(mal.isEmpty()) << mal.size() << " cells differ:\n" << mal.mid(0, 8).join(u'\n').toStdString();
    // These three counters show that the demo rows exercised each branch. Null amounts and dates
    // are passed over without being counted.
    EXPECT_GT(importes, 0) << "no amount exported";
    EXPECT_GT(marcas, 0) << "no tick exported";
    EXPECT_GT(fechas, 0) << "no date exported";
}
