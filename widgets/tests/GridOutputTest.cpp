// The grid's printout and export as the clerk sees the grid: shown texts, measured columns,
// landscape and parts across, every amount whole; the sheet with typed cells.
#include <QDate>
#include <QFile>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

#include "base/Currency.h"
#include "db/RecordSet.h"
#include "db/ScriptRunner.h"
#include "output/ReportOutput.h"
#include "output/VelMultiprint.h"
#include "testsupport/OpenpyxlSheet.h"
#include "testsupport/TestDatabase.h"
#include "testsupport/XlsxSheet.h"
#include "widgets/GridOutput.h"
#include "widgets/GridView.h"
#include "widgets/tests/GridPrintCheck.h"

using testsupport::TestDatabase;
using namespace widgets;

namespace {

// Invoices with wide texts, amounts up to hundreds of millions, a tick and a customer code shown
// by its name.
class GridOutputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // SET TERM moves the script's terminator to ^ so that the semicolons inside the block do
        // not end the statement early. Odd invoices belong to customer 2 and even ones to customer
        // 1; COBRADA is 'T' for multiples of 3. Invoice 1 has a total of exactly 1090, which must
        // print with its zeros as 1.090,00, and invoice 2 has by far the highest base. The tests
        // name these rows and values, so a change here has to be carried into their expectations.
        db::ScriptRunner::run(database.connection(), QStringLiteral(R"(
CREATE TABLE CLIENTESPRUEBA (CODIGO INTEGER NOT NULL PRIMARY KEY, NOMBRE VARCHAR(60));
INSERT INTO CLIENTESPRUEBA VALUES (1, 'Transportes Hermanos Gómez S.L.');
INSERT INTO CLIENTESPRUEBA VALUES (2, 'Frío Levante');
CREATE TABLE FACTURASPRUEBA (CODIGO INTEGER NOT NULL PRIMARY KEY, ANO INTEGER, SERIE CHAR(1), NUMERO INTEGER,
  FECHA TIMESTAMP, CLIENTE INTEGER, BASEIMPONIBLE NUMERIC(18,2), CUOTAIVA NUMERIC(18,2), TOTAL NUMERIC(18,4),
  COBRADA CHAR(1), SIIESTADO VARCHAR(30), DIRECCION VARCHAR(120), OBSERVACIONES VARCHAR(300), INTERNO VARCHAR(20));
SET TERM ^ ;
EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN
  WHILE (I <= 70) DO BEGIN
    INSERT INTO FACTURASPRUEBA VALUES (:I, 2026, IIF(MOD(:I, 2) = 0, 'T', 'A'), 1000 + :I,
      DATEADD(:I DAY TO TIMESTAMP '2026-01-01 00:00:00'), MOD(:I, 2) + 1,
      IIF(:I = 1, 900.83, IIF(:I = 2, 123456789.12, :I * 1000.5)), :I * 21.01, IIF(:I = 1, 1090, :I * 1210.6051),
      IIF(MOD(:I, 3) = 0, 'T', 'F'), IIF(MOD(:I, 4) = 0, 'Aceptada con errores', 'Correcta'),
      'Polígono Industrial Fuente del Jarro, calle Ciudad de Sevilla ' || :I || ', Paterna (Valencia)',
      'Entrega en muelle ' || :I || '; avisar al jefe de tráfico antes de descargar la mercancía refrigerada', 'oculto');
    I = I + 1;
  END
END^
SET TERM ; ^
)"));
        clientes.setSelectSql(QStringLiteral("SELECT CODIGO, NOMBRE FROM CLIENTESPRUEBA"));
        clientes.open(database.connection());
        facturas.setSelectSql(QStringLiteral("SELECT * FROM FACTURASPRUEBA ORDER BY CODIGO"));
        // Sixteen rows a batch against seventy in the table leave the set partly read when it
        // opens, so output holding all seventy shows that the remaining rows were fetched.
        facturas.setFetchBatch(16);
        facturas.open(database.connection());
        grid = new GridView(&window);
        grid->setObjectName(QStringLiteral("cxvwFacturas"));
        grid->setRecords(&facturas);
        // The record keeps the numeric code; only what the grid shows, prints and exports becomes
        // the customer's name.
        grid->setLookupColumn(QStringLiteral("CLIENTE"), &clientes, QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"));
        // FECHA is a TIMESTAMP, so the Date kind is what keeps the midnight time out of the shown
        // text and the sheet.
        grid->setColumnKind(QStringLiteral("FECHA"), ColumnKind::Date);
        grid->setColumnKind(QStringLiteral("COBRADA"), ColumnKind::TickTF);
        // Even invoices have SERIE 'T', the same letter COBRADA uses for a tick. As Text it must
        // come out as the letter, which row 2 of the formats test checks.
        grid->setColumnKind(QStringLiteral("SERIE"), ColumnKind::Text);
    }

    // Shows just these fields, in the order given and with their captions. Tests rely on that
    // order when they address a column by its position.
    void show(const QStringList& fields)
    {
        QList<QPair<QString, QString>> columns;
        for (const QString& f : fields) columns.append({f, captions.value(f)});
        grid->showColumns(columns);
    }

    const QMap<QString, QString> captions{
        {"ANO", "Año"}, {"SERIE", "Serie"}, {"NUMERO", "Número"}, {"FECHA", "Fecha"}, {"CLIENTE", "Cliente"},
        {"BASEIMPONIBLE", "Base imponible"}, {"CUOTAIVA", "Cuota IVA"}, {"TOTAL", "Total factura"}, {"COBRADA", "Cobrada"},
        {"SIIESTADO", "SII: Estado"}, {"DIRECCION", "Dirección"}, {"OBSERVACIONES", "Observaciones"}, {"INTERNO", "Interno"}};
    // CODIGO and INTERNO are left out and so stay hidden. The PDF test reads cells by their place
    // in this list: 3 is FECHA, 4 CLIENTE, 5 BASEIMPONIBLE and 8 COBRADA.
    const QStringList everything{"ANO", "SERIE", "NUMERO", "FECHA", "CLIENTE", "BASEIMPONIBLE", "CUOTAIVA",
                                 "TOTAL", "COBRADA", "SIIESTADO", "DIRECCION", "OBSERVACIONES"};

    // Members are destroyed in reverse order: the window goes first and deletes its child grid,
    // then the record sets the grid points to, and last the database they read from. Keep this
    // order when adding members.
    TestDatabase database{TestDatabase::Transportes};
    db::RecordSet clientes;
    db::RecordSet facturas;
    QWidget window;
    GridView* grid = nullptr;
};

// The preview as the windows library would show it, saving what it shows as a PDF.
class PdfPreview : public IReportOutput {
public:
    explicit PdfPreview(QString path) : path_(std::move(path)) {}
    // The PDF is written inside the call, while the printer is at hand, so the file is there once
    // the grid's print returns.
    void Preview(const report::ReportDocument& d, TVelMultiprint& p) override
    {
        pages = d.pageCount();
        p.FormPreviewExportPDF(path_);
    }
    // Writes nothing: a grid that printed directly instead of previewing would leave no PDF, and
    // the test's check for the file would fail.
    void PrintDocument(const report::ReportDocument&, int, const QString&) override {}
    int pages = 0;

private:
    QString path_;
};

} // namespace

// Columns take the room their texts need: the page turns when they do not fit upright, and
// parts follow one another across when they do not fit lying either, each starting with the
// first column; every shown column is printed.
TEST_F(GridOutputTest, ColumnsAreMeasuredAndSpreadOverPagesAcross)
{
    struct Case {
        const char* name;
        QStringList fields;
        bool landscape;
        bool severalParts;
    } cases[] = {
        {"the number and amounts", {"ANO", "SERIE", "NUMERO", "FECHA", "TOTAL"}, false, false},
        {"with the address", {"ANO", "SERIE", "NUMERO", "FECHA", "CLIENTE", "TOTAL", "COBRADA", "SIIESTADO", "DIRECCION"}, true, false},
        {"every column", everything, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        show(c.fields);
        const GridPrintPlan plan = planGridPrint(*grid);
        EXPECT_EQ(plan.landscape, c.landscape);
        EXPECT_EQ(plan.parts.size() > 1, c.severalParts) << plan.parts.size();
        // Stops the case here on a mismatch, since the loop below takes the first of the plan's
        // columns.
        ASSERT_EQ(plan.columns.size(), c.fields.size());
        // A set, because the first column is repeated in every part: with all twelve fields shown,
        // ANO comes once per part but counts once, and the size must still be 12.
        QSet<int> printed;
        const double room = plan.landscape ? kLandscapeWidth : kPortraitWidth;
        for (int p = 0; p < plan.parts.size(); ++p) {
            double width = 0;
            for (const PrintedColumn& col : plan.parts[p]) {
                width += col.width;
                printed.insert(col.column);
            }
            EXPECT_LE(width, room) << "part " << p + 1;
            EXPECT_EQ(plan.parts[p].first().column, plan.columns.first().column) << "part " << p + 1;
        }
        EXPECT_EQ(printed.size(), c.fields.size());
        // At two decimals the helper allows half a cent. Invoice 3 has a total of 3631.8153, and
        // 3.631,82 differs from it by 0.0047, so it passes; a cut or wrong figure does not.
        EXPECT_TRUE(gridprint::amountsNotMatching(*grid, plan, 2).isEmpty())
            << gridprint::amountsNotMatching(*grid, plan, 2).join(u'\n').toStdString();
    }
}

// The printed PDF shows each row's shown texts whole and apart, part after part: the customer's
// name, the date without a time, the tick as "Sí"/"No", amounts never cut ("1.090,00",
// "123.456.789,12"), the sums of the amounts.
TEST_F(GridOutputTest, ThePrintedPdfShowsEveryShownTextWhole)
{
    show(everything);
    // Brings invoice 2 and its 123456789.12 to the first row, so the print must follow the grid's
    // order and not the query's.
    grid->sortByColumn(grid->columnOf(QStringLiteral("BASEIMPONIBLE")), Qt::DescendingOrder);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rejilla.pdf"));
    PdfPreview preview(path);
    InstalaReportOutput(&preview);
    TVelMultiprint printer;
    grid->print(printer, QStringLiteral("Facturas emitidas"));
    // The installed output is a pointer to a local object, so it is taken out before that object
    // goes out of scope. Nothing that can return early, such as an ASSERT, belongs between
    // installing and removing it.
    InstalaReportOutput(nullptr);
    ASSERT_TRUE(QFile::exists(path));

    // Worked out again from the grid, whose state has not changed since printing, to give the
    // texts and parts the PDF is compared with.
    const GridPrintPlan plan = planGridPrint(*grid);
    ASSERT_GE(plan.parts.size(), 2);
    EXPECT_GE(preview.pages, 2 * plan.parts.size()) << "seventy rows take two pages per part";
    ASSERT_EQ(plan.rows.size(), 70);
    EXPECT_EQ(plan.columns[4].caption, QStringLiteral("Cliente"));
    // Inside this test the name clientes means this list of texts and hides the fixture's record
    // set.
    QStringList clientes, fechas, cobradas;
    for (const QStringList& r : plan.rows) {
        clientes << r[4];
        fechas << r[3];
        cobradas << r[8];
    }
    EXPECT_TRUE(clientes.contains(QStringLiteral("Transportes Hermanos Gómez S.L.")));
    EXPECT_TRUE(fechas.contains(QStringLiteral("02/01/2026")));
    EXPECT_TRUE(cobradas.contains(QStringLiteral("Sí")));
    EXPECT_TRUE(cobradas.contains(QStringLiteral("No")));
    EXPECT_EQ(plan.rows.first()[5], QStringLiteral("123.456.789,12")) << "highest base first";

    // The plan's own checks have already run by now; without the tool only the reading of the
    // PDF's text is skipped.
    const QString text = testsupport::pdfLayoutText(path);
    if (text.isEmpty()) GTEST_SKIP() << "pdftotext is not installed: the PDF's text cannot be read";
    // For each row and part, the non-empty texts must stand on one line in column order with at
    // least a space between them, so a cut, wrapped or overlapping text is reported as missing.
    const QStringList missing = gridprint::rowsNotPrinted(plan, text);
    EXPECT_TRUE(missing.isEmpty()) << missing.mid(0, 5).join(u'\n').toStdString();
    for (const char* whole : {"1.090,00", "123.456.789,12", "SII: Estado", "70 registros", "(parte 2 de"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(whole))) << whole;
    // The sums, as the rows add up.
    Currency base;
    // Added in Currency, not floating point, so the result is exact: 900.83 + 123456789.12 +
    // 1000.5 × (3 + … + 70 = 2482) gives 125940930.95.
    for (int r = 0; r < facturas.rowCount(); ++r) base += facturas.valueAt(r, facturas.fieldIndex(QStringLiteral("BASEIMPONIBLE"))).value<Currency>();
    EXPECT_TRUE(text.contains(QString::fromStdString(base.toDisplayString(2)))) << base.toDisplayString(2);
}

// The sheet: the shown columns under their captions in layout order (hidden ones left out),
// amounts as numbers with the shown decimals and their exact value, codes as numbers, the
// customer by name, dates as dates without a time, ticks as booleans.
// A sheet of thousands of rows, whose plain cells are worked out side by side, holds every cell
// as the grid shows it, in the order shown (here sorted on a column, not the set's order).
TEST_F(GridOutputTest, ALargeSheetHoldsEveryCellAsTheGridShowsIt)
{
    // Rows 71 to 3000 bring the awkward cells: no date, no customer on multiples of 7, no state on
    // multiples of 5, and an address ending in three spaces. NUMERO falls as the code rises, from
    // 4929 down to 2000, which stays above the first seventy rows' 1001 to 1070.
    db::ScriptRunner::run(database.connection(), QStringLiteral(R"(
SET TERM ^ ;
EXECUTE BLOCK AS DECLARE I INTEGER = 71; BEGIN
  WHILE (I <= 3000) DO BEGIN
    INSERT INTO FACTURASPRUEBA VALUES (:I, 2026, IIF(MOD(:I, 2) = 0, 'T', 'A'), 5000 - :I, NULL, IIF(MOD(:I, 7) = 0, NULL, MOD(:I, 2) + 1),
      :I * 3.5, NULL, :I * 1.0001, IIF(MOD(:I, 3) = 0, 'T', 'F'), IIF(MOD(:I, 5) = 0, NULL, 'Estado ' || :I), 'Calle ' || :I || '   ', NULL, 'x');
    I = I + 1;
  END
END^
SET TERM ; ^
)"));
    // The set was opened before these rows were inserted and has to be read again to hold them.
    facturas.refresh();
    show({"SERIE", "NUMERO", "FECHA", "CLIENTE", "BASEIMPONIBLE", "TOTAL", "COBRADA", "SIIESTADO", "DIRECCION"});
    // Shown row 0 is now invoice 71, and the seventy invoices read first come last, in reverse, so
    // a sheet in the set's order would fail.
    grid->sortByColumn(grid->columnOf(QStringLiteral("NUMERO")), Qt::DescendingOrder);
    const report::SheetTable sheet = gridSheet(*grid);
    ASSERT_EQ(sheet.rows.size(), 3000);
    ASSERT_EQ(grid->shownRowCount(), 3000);
    const QStringList fields{"SERIE", "NUMERO", "FECHA", "CLIENTE", "BASEIMPONIBLE", "TOTAL", "COBRADA", "SIIESTADO", "DIRECCION"};
    for (int i = 0; i < 3000; ++i) {
        // The sheet follows shown positions while the set is addressed by record row; this maps
        // one to the other.
        const int record = grid->recordRowAt(i);
        for (int k = 0; k < fields.size(); ++k) {
            // Two column numbers are in play: c is the field's column in the grid and the set, k
            // its place among the shown columns and so in the sheet.
            const int c = grid->columnOf(fields[k]);
            const QVariant cell = sheet.rows[i].value(k);
            const QVariant value = facturas.valueAt(record, c);
            // Trailing spaces are taken off the expected text because the sheet's cells come
            // without them: 'Calle 71' followed by three spaces is expected as "Calle 71".
            QString shown = grid->model()->data(grid->model()->index(i, c), Qt::DisplayRole).toString();
            while (shown.endsWith(u' ')) shown.chop(1);
            const std::string where = QStringLiteral("row %1 %2").arg(i).arg(fields[k]).toStdString();
            // ASSERT rather than EXPECT, so that one fault ends the test at its first cell instead
            // of reporting up to 27000 of them.
            if (fields[k] == QLatin1String("NUMERO")) ASSERT_EQ(cell.toInt(), value.toInt()) << where;
            else if (fields[k] == QLatin1String("BASEIMPONIBLE") || fields[k] == QLatin1String("TOTAL"))
                ASSERT_EQ(cell.value<Currency>(), value.value<Currency>()) << where;
            else if (fields[k] == QLatin1String("COBRADA")) ASSERT_EQ(cell.toBool(), value.toString() == QLatin1String("T")) << where;
            else if (fields[k] == QLatin1String("FECHA")) ASSERT_EQ(cell.toDate(), value.toDateTime().date()) << where;
            else ASSERT_EQ(cell.isNull() ? QString() : cell.toString(), shown) << where;
        }
    }
    // Sorted on the number, highest first: not the order read.
    EXPECT_EQ(sheet.rows.first().value(1).toInt(), 4929);
    EXPECT_EQ(sheet.rows.first().value(8).toString(), QStringLiteral("Calle 71"));

    // Written while it is filled, the workbook holds the same rows.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Facturas.xlsx"));
    grid->exportXlsx(path);
    const testsupport::Sheet written = testsupport::readSheet(path);
    ASSERT_EQ(written.rows.size(), 3001);
    for (int i = 0; i < 3000; i += 7) {
        const QMap<QString, QString>& row = written.rows[i + 1];
        // Sheet rows count from 1 and the captions take row 1, so data row 0 has its number in B2.
        // The letters follow the shown fields: B is NUMERO, D CLIENTE and I DIRECCION.
        const QString n = QString::number(i + 2);
        ASSERT_EQ(row.value(QStringLiteral("B") + n), sheet.rows[i].value(1).toString()) << i;
        ASSERT_EQ(row.value(QStringLiteral("D") + n), sheet.rows[i].value(3).toString()) << i;
        ASSERT_EQ(row.value(QStringLiteral("I") + n), sheet.rows[i].value(8).toString()) << i;
    }
}

TEST_F(GridOutputTest, TheSheetKeepsTheScreensFormatsAndTexts)
{
    show({"ANO", "SERIE", "NUMERO", "FECHA", "CLIENTE", "TOTAL", "COBRADA", "SIIESTADO"});
    // Three decimals change only the cell's format: 3631.8153 must still be stored whole under
    // #,##0.000, not rounded to 3631.815.
    grid->recordModel()->setAmountDecimals(3);
    const QString python = testsupport::openpyxlPython();
    if (python.isEmpty()) GTEST_SKIP() << "python3 with openpyxl is not installed: the sheet cannot be read as a spreadsheet program reads it";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Facturas.xlsx"));
    grid->exportXlsx(path);
    QString error;
    const testsupport::OpenpyxlRows rows = testsupport::readWithOpenpyxl(python, path, &error);
    // The caption row and seventy invoices.
    ASSERT_EQ(rows.size(), 71) << error.toStdString();
    QStringList header;
    for (const auto& c : rows[0]) header << c.value;
    EXPECT_EQ(header, (QStringList{"Año", "Serie", "Número", "Fecha", "Cliente", "Total factura", "Cobrada", "SII: Estado"}));
    // The column counts from 0 among the shown ones. An empty format means that the cell's format
    // is not checked.
    struct Expected {
        int column;
        const char* kind;
        const char* value;
        const char* format;
    };
    // Row 1 of the sheet is invoice 1, row 3 invoice 3.
    const QList<QPair<int, QList<Expected>>> expected{
        {1, {{0, "number", "2026", ""}, {1, "text", "A", ""}, {2, "number", "1001", ""}, {3, "date", "2026-01-02T00:00:00", "dd/mm/yyyy"},
             {4, "text", "Frío Levante", ""}, {5, "number", "1090", "#,##0.000"}, {6, "bool", "False", ""}, {7, "text", "Correcta", ""}}},
        {3, {{4, "text", "Frío Levante", ""}, {5, "number", "3631.8153", "#,##0.000"}, {6, "bool", "True", ""}}},
        {2, {{1, "text", "T", ""}, {4, "text", "Transportes Hermanos Gómez S.L.", ""}}},
    };
    // The grid is not sorted here and the query orders by CODIGO, so the sheet's row number is
    // also the invoice's code.
    for (const auto& [row, cells] : expected)
        for (const Expected& e : cells) {
            SCOPED_TRACE(QStringLiteral("row %1 column %2").arg(row).arg(e.column).toStdString());
            const testsupport::OpenpyxlCell& c = rows[row][e.column];
            EXPECT_EQ(c.kind, QString::fromLatin1(e.kind));
            // The expected texts hold accents ("Frío", "Gómez") in UTF-8, which fromLatin1 would
            // garble; the kinds and formats are plain ASCII.
            EXPECT_EQ(c.value, QString::fromUtf8(e.value));
            if (*e.format) EXPECT_EQ(c.format, QString::fromLatin1(e.format));
        }
}
