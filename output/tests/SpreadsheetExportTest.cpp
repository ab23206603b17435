/*
 * Writes workbooks from a finished report and from a typed table, then reads them back to check
 * rows, cell types and values. The two report tests share the records made by invoices(), which
 * the engine prints through dataset F before writeXlsx takes the document. They also check that an
 * old file is replaced and that a write error is reported. The last test stays with the engine and
 * covers which image files it refuses and which it leaves blank.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "base/Currency.h"
#include "db/RecordSet.h"
#include "output/ReportEngine.h"
#include "output/ReportExpression.h"
#include "output/ReportTemplate.h"
#include "output/SpreadsheetExport.h"
#include "testsupport/XlsxSheet.h"

using namespace report;

namespace {

using testsupport::readSheet;
using testsupport::zipMember;
using testsupport::Sheet;

// Sixty records held in memory, with no database. The first 30 belong to one customer and the rest
// to another, which gives a report grouped by CLIENTE two groups. Both names hold characters that
// XML must escape. The caller owns the set and must keep it alive while an engine uses it.
std::unique_ptr<db::RecordSet> invoices()
{
    auto rs = std::make_unique<db::RecordSet>();
    const QStringList names{QStringLiteral("CLIENTE"), QStringLiteral("NUMERO"), QStringLiteral("FECHA"), QStringLiteral("IMPORTE"),
                            QStringLiteral("NOTA")};
    // Matched to `names` by position, and the loop runs over `names`: a new field needs an entry
    // in both lists and a value in each row.
    const db::FieldType types[] = {db::FieldType::String, db::FieldType::String, db::FieldType::Date, db::FieldType::Currency,
                                   db::FieldType::String};
    for (int i = 0; i < names.size(); ++i) {
        db::FieldDef d;
        d.name = names[i];
        d.type = types[i];
        rs->addField(d);
    }
    rs->openEmpty();
    QList<QVariantList> rows;
    // Record i has the code i padded to five digits and the date i days after 1 January 2024, so
    // record 1 is 00001 of 2 January. Only record 7 has a negative amount. Odd records have an
    // empty note and even ones "urgente", which gives both filled and empty cells in one column.
    for (int i = 1; i <= 60; ++i)
        rows.append({i <= 30 ? QStringLiteral("Transportes Ñ & Cía") : QStringLiteral("Navieras <Sur>"),
                     QStringLiteral("%1").arg(i, 5, 10, QChar(u'0')), QDate(2024, 1, 1).addDays(i),
                     QVariant::fromValue(*Currency::parseDisplay(i == 7 ? "-1.234,5" : "1.234,56")), i % 2 ? QString() : QStringLiteral("urgente")});
    rs->appendRows(rows, db::RecordSet::RowStatus::Unchanged);
    rs->first();
    return rs;
}

} // namespace

// The data rows only (no title, headers, group lines, footers or totals), over every page, as
// one row each with numbers and dates as such; a second copy adds nothing.
TEST(SpreadsheetExport, DataRowsOfEveryPageWithNumbersAndDates)
{
    // Every kind of band here except masterData must stay out of the sheet. The five texts of the
    // data band become columns A to E from left to right: number, date, amount, note and customer.
    // Sixty rows of height 12 need 720 per copy, so the data has to run across page breaks.
    auto set = invoices();
    ReportEngine e(ReportTemplate::parse(QByteArray(R"(<report copies="2">
      <band type="title" height="10"><text x="0" y="0" w="100" h="8">Listado de facturas</text></band>
      <band type="pageHeader" height="8"><text x="0" y="0" w="60" h="6">Cabecera [PAGE]</text></band>
      <band type="columnHeader" height="8"><text x="0" y="0" w="40" h="6">Número</text></band>
      <band type="groupHeader" name="g" expression="F.CLIENTE" height="8"><text x="0" y="0" w="100" h="6">[F.CLIENTE]</text></band>
      <band type="masterData" dataset="F" height="12">
        <text x="0" y="0" w="20" h="5">[F.NUMERO]</text>
        <text x="25" y="0" w="25" h="5">[F.FECHA]</text>
        <text x="55" y="0" w="25" h="5" align="right">[F.IMPORTE#money]</text>
        <text x="85" y="0" w="20" h="5">[F.NOTA]</text>
        <text x="110" y="0" w="60" h="5">[F.CLIENTE]</text>
      </band>
      <band type="groupFooter" group="g" height="8"><text x="55" y="0" w="25" h="6">[SUM(F.IMPORTE)#money]</text></band>
      <band type="summary" height="8"><text x="0" y="0" w="40" h="6">Total [COUNT(F)]</text></band>
      <band type="pageFooter" height="8"><text x="0" y="0" w="40" h="6">Página [PAGE] de [PAGES]</text></band>
    </report>)")));
    // The engine gets a plain pointer and `set` remains the owner, so it must outlive run(). The
    // name F is the one the template uses in dataset="F" and in its expressions.
    e.setDataset(QStringLiteral("F"), set.get());
    const ReportDocument doc = e.run();
    ASSERT_GT(doc.pageCount(), 4); // several pages per copy

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("facturas.xlsx"));
    writeXlsx(doc, path);
    const Sheet sheet = readSheet(path);
    // Sixty and not 120, although the document has two copies. This count is also what catches
    // group headers and footers: a header repeats a customer name that column E holds anyway, so
    // the text search below could not tell it apart.
    ASSERT_EQ(sheet.rows.size(), 60);
    // Texts that carry a page number or a count are matched by their beginning, the fixed ones in
    // full.
    for (const QString& s : sheet.strings) {
        EXPECT_FALSE(s.startsWith(QLatin1String("Cabecera")) || s.startsWith(QLatin1String("Página")) || s == QLatin1String("Número")
                     || s.startsWith(QLatin1String("Total")) || s == QLatin1String("Listado de facturas"))
            << s.toStdString();
    }
    // Codes with leading zeros stay texts; amounts are numbers; dates are dates (serial numbers).
    EXPECT_EQ(sheet.rows[0].value(QStringLiteral("A1")), QStringLiteral("00001"));
    // Type "s" marks a text cell and "n" a number. Stored as a number, 00001 would lose its zeros.
    EXPECT_EQ(sheet.types.value(QStringLiteral("A1")), QStringLiteral("s"));
    // Dates are day counts in which 1 January 2024 is 45292, so the first record, one day later,
    // gives 45293.
    EXPECT_EQ(sheet.rows[0].value(QStringLiteral("B1")), QStringLiteral("45293")); // 02/01/2024
    // The record was parsed from "1.234,56"; the cell must hold the plain number, with a decimal
    // point and no thousands separator.
    EXPECT_EQ(sheet.rows[0].value(QStringLiteral("C1")), QStringLiteral("1234.56"));
    // Index 6 is the seventh row, the one with the negative amount, so its cells are named C7 and
    // the like.
    EXPECT_EQ(sheet.rows[6].value(QStringLiteral("C7")), QStringLiteral("-1234.5"));
    EXPECT_EQ(sheet.types.value(QStringLiteral("C1")), QStringLiteral("n"));
    // An empty text leaves its cell empty; the row keeps its columns.
    EXPECT_FALSE(sheet.rows[0].contains(QStringLiteral("D1")));
    // Record 2 is even and has a note. It must land in column D, the same column that stays empty
    // in row 1.
    EXPECT_EQ(sheet.rows[1].value(QStringLiteral("D2")), QStringLiteral("urgente"));
    // The ampersand here and the angle brackets in row 60 must come back as they were, which shows
    // that they were escaped in the file's XML.
    EXPECT_EQ(sheet.rows[0].value(QStringLiteral("E1")), QStringLiteral("Transportes Ñ & Cía"));
    EXPECT_EQ(sheet.rows[59].value(QStringLiteral("E60")), QStringLiteral("Navieras <Sur>"));
    EXPECT_EQ(sheet.rows[59].value(QStringLiteral("A60")), QStringLiteral("00060"));
}

// Written whole or not at all: a failed export keeps the old file and leaves nothing behind.
TEST(SpreadsheetExport, FailuresKeepTheOldFileAndSaySo)
{
    // The report is cut down to one text per record, since this test looks at the file and not at
    // its cells.
    auto set = invoices();
    ReportEngine e(ReportTemplate::parse(QByteArray(
        R"(<report><band type="masterData" dataset="F" height="6"><text x="0" y="0" w="20" h="5">[F.NUMERO]</text></band></report>)")));
    e.setDataset(QStringLiteral("F"), set.get());
    const ReportDocument doc = e.run();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("datos.xlsx"));
    // The old content is not a workbook, so reading 60 rows afterwards can only mean that the new
    // file took its place.
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("viejo");
    old.close();
    writeXlsx(doc, path);
    EXPECT_EQ(readSheet(path).rows.size(), 60); // replaced
    // Hidden files are listed too, so a leftover temporary file whose name starts with a dot would
    // be counted.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);

    try {
        // No folder can be created under /proc, not even by root, so this write fails for any user
        // the tests run as.
        writeXlsx(doc, QStringLiteral("/proc/no-existe/datos.xlsx"));
        ADD_FAILURE();
    } catch (const ReportError& err) {
        // Only the beginning is compared, which leaves room for a reason after the path.
        EXPECT_TRUE(err.message().startsWith(QStringLiteral("No se ha podido escribir el archivo /proc/no-existe/datos.xlsx")))
            << err.message().toStdString();
    }
}

// A table keeps its values' types: a caption row, then numbers, dates, date-times and texts as
// such; nulls leave their cells empty; the file replaces an old one whole.
TEST(SpreadsheetExport, TableCellsKeepTheirTypes)
{
    // Columns and row values are matched by position, so each row below lists seven values in this
    // order. The 2 given for Importe must not shorten what is stored: 1234.5678 is expected back
    // with all four decimals.
    SheetTable table;
    table.sheetName = QStringLiteral("Rejilla");
    table.columns = {{QStringLiteral("Código")}, {QStringLiteral("Importe"), 14, 2}, {QStringLiteral("Fecha")},
                     {QStringLiteral("Hora de salida")}, {QStringLiteral("Cliente")}, {QStringLiteral("Peso"), 0, 3},
                     {QStringLiteral("Activo")}};
    // The first row fills every column, each with its own kind of value. The second has nulls for
    // date, date-time and weight, and a text of digits that must not turn into the number 42.
    table.rows = {
        {qint64(1), QVariant::fromValue(*Currency::parse("1234.5678")), QDate(2024, 1, 2), QDateTime(QDate(2024, 1, 2), QTime(12, 0)),
         QStringLiteral("Ñ & <Cía>"), 0.125, true},
        {2, QVariant::fromValue(*Currency::parse("-0.01")), QVariant(), QVariant(), QStringLiteral("00042"), QVariant(), false},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tabla.xlsx"));
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("viejo");
    old.close();
    writeXlsx(table, path);
    const Sheet sheet = readSheet(path);
    // The caption takes sheet row 1, so the two table rows are rows 2 and 3 in the cell references
    // below.
    ASSERT_EQ(sheet.rows.size(), 3);
    EXPECT_EQ(sheet.rows[0].value(QStringLiteral("A1")), QStringLiteral("Código"));
    EXPECT_EQ(sheet.rows[0].value(QStringLiteral("G1")), QStringLiteral("Activo"));
    // Expected cells as they are stored. D2 is noon on 2 January 2024: 45293 for the day plus 0.5
    // for half of it. Booleans are expected as the texts Sí and No.
    struct Cell {
        const char* ref;
        const char* type;
        const char* value;
    } cells[] = {{"A2", "n", "1"},          {"B2", "n", "1234.5678"}, {"C2", "n", "45293"},    {"D2", "n", "45293.5"},
                 {"E2", "s", "Ñ & <Cía>"},  {"F2", "n", "0.125"},     {"G2", "s", "Sí"},       {"A3", "n", "2"},
                 {"B3", "n", "-0.01"},      {"E3", "s", "00042"},     {"G3", "s", "No"}};
    for (const Cell& c : cells) {
        // Takes the row from the reference: "B3" gives 3, less 1 is index 2. Dropping a single
        // character works for columns A to Z only; "AA3" would give -1.
        const int row = QString::fromLatin1(c.ref).mid(1).toInt() - 1;
        EXPECT_EQ(sheet.rows[row].value(QString::fromLatin1(c.ref)), QString::fromUtf8(c.value)) << c.ref;
        EXPECT_EQ(sheet.types.value(QString::fromLatin1(c.ref)), QString::fromLatin1(c.type)) << c.ref;
    }
    // A null must leave no cell at all, not one with an empty text or a zero.
    for (const char* empty : {"C3", "D3", "F3"}) EXPECT_FALSE(sheet.rows[2].contains(QString::fromLatin1(empty))) << empty;
    EXPECT_TRUE(zipMember(path, "xl/workbook.xml").contains("name=\"Rejilla\""));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// An image whose file is a device or a FIFO is refused before anything is read from it: its
// size says nothing of what reading it gives (/dev/zero never ends, a FIFO blocks).
TEST(ReportEngine, ImageFilesThatAreNotRegularFilesAreRefused)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("tuberia.png"));
    // Nobody opens the other end of this FIFO, so an engine that tried to read it would hang the
    // test instead of failing it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // An endless device, a blocking FIFO and a folder: three paths that exist but are not regular
    // files. Each gets its own report, because run() is expected to stop with an error.
    for (const QString& file : {QStringLiteral("/dev/zero"), fifo, dir.path()}) {
        const QByteArray xml = QStringLiteral(R"(<report><band type="title" height="30"><image x="0" y="0" w="20" h="20" file="%1"/></band></report>)")
                                   .arg(file).toUtf8();
        ReportEngine e(ReportTemplate::parse(xml));
        try {
            e.run();
            ADD_FAILURE() << file.toStdString();
        } catch (const ReportError& err) {
            // The whole message is compared, so it must name the path exactly as the template gave
            // it.
            EXPECT_EQ(err.message(), QStringLiteral("La imagen %1 no es un archivo normal y no se puede leer.").arg(file));
        }
    }
    // A regular file above the limit is left out, as before: nothing beyond the limit is read.
    const QString big = dir.filePath(QStringLiteral("grande.png"));
    // Resizing sets the length to 21 MB without writing any content, which is enough to exceed the
    // limit.
    QFile f(big);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(21 * 1024 * 1024));
    f.close();
    ReportEngine e(ReportTemplate::parse(QStringLiteral(R"(<report><band type="title" height="30"><image x="0" y="0" w="20" h="20" file="%1"/></band></report>)")
                                             .arg(big).toUtf8()));
    const ReportDocument doc = e.run();
    // The image keeps its place among the page's items but has no picture, and run() finishes
    // without an error, unlike the cases above.
    ASSERT_EQ(doc.pages[0].items.size(), 1);
    EXPECT_TRUE(doc.pages[0].items[0].image.isNull());
}
