/*
 * Runs report templates and checks what comes out: the drawn items of each page, the text
 * extracted from the PDF, or the codes an external decoder finds in the painted page. Data comes
 * from a test database or from record sets built in memory, and is handed to the engine before
 * run(). The template tests feed broken, mangled or old-style input and expect a ReportError with
 * a message, or an empty path. Tests that need pdftotext or zbarimg skip themselves when it is
 * absent. Each test builds its own data, and the one environment variable set here is removed
 * again.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "ReportTestData.h"
#include "base/Currency.h"
#include "db/Query.h"
#include "db/RecordSet.h"
#include "db/Transaction.h"
#include "db/Value.h"
#include "output/ReportEngine.h"
#include "output/ReportTemplate.h"
#include "testsupport/TestDatabase.h"

using namespace report;

namespace {

QString templatePath(const char* name) { return QStringLiteral(VELMORA_SOURCE_DIR "/templates/") + QLatin1String(name); }

// Reads an amount as the report prints it, such as 1.234,56. The result is dereferenced without a
// test, so callers pass only text already matched as digits and dots, a comma and two digits.
Currency parseMoney(const QString& s) { return *Currency::parseDisplay(s.trimmed().toStdString()); }

std::shared_ptr<const ReportTemplate> parse(const char* xml) { return ReportTemplate::parse(QByteArray(xml)); }

// A memory record set with the given columns and rows.
std::unique_ptr<db::RecordSet> memorySet(const QStringList& fields, const QList<QVariantList>& rows)
{
    // Column types are guessed from the first row, so rows must not be empty and its first row
    // needs a value for every field.
    auto rs = std::make_unique<db::RecordSet>();
    for (int i = 0; i < fields.size(); ++i) {
        db::FieldDef d;
        d.name = fields[i];
        const QVariant& sample = rows.front()[i];
        // Currency is compared through its meta type because, unlike int, it has no built-in type
        // number to test against. Whatever is neither Currency nor int becomes a String column.
        d.type = sample.metaType() == QMetaType::fromType<Currency>() ? db::FieldType::Currency
               : sample.metaType().id() == QMetaType::Int               ? db::FieldType::Integer
                                                                        : db::FieldType::String;
        rs->addField(d);
    }
    rs->openEmpty();
    rs->appendRows(rows, db::RecordSet::RowStatus::Unchanged);
    rs->first();
    return rs;
}

// Lists the texts of a page, counted from 0. Items still carry kPagesMarker where the number of
// pages goes; it is replaced in a copy with the page's own pageCount, so doc stays unchanged.
QStringList texts(const ReportDocument& doc, int page)
{
    QStringList out;
    for (const DrawItem& it : doc.pages[page].items)
        if (it.kind == DrawItem::Text) out << QString(it.text).replace(kPagesMarker, QString::number(doc.pages[page].pageCount));
    return out;
}

} // namespace

// 2,000 invoices over 17 customers: pages break before the footer, every row appears once,
// group and grand totals and the per-page sums equal what the database adds up.
TEST(ReportEngine, LongListingBreaksPagesWithExactTotals)
{
    if (!reporttest::popplerAvailable()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    testsupport::TestDatabase db(testsupport::TestDatabase::Transportes);
    reporttest::insertCompany(db.connection(), 1);
    reporttest::insertInvoices(db.connection(), 1, 2024, 2000, 17);

    ReportEngine engine(ReportTemplate::load(templatePath("listado.vlr")));
    engine.setConnection(&db.connection());
    engine.setParameter(QStringLiteral("ANO"), 2024);
    // The dash and the ñ have to survive into the PDF, where this text is looked for at the end.
    engine.setParameter(QStringLiteral("PTextoDescripcionListado"), QStringLiteral("Facturas emitidas en 2024 – año completo"));
    ReportDocument doc = engine.run();
    // Makes sure that there are plenty of page breaks to check.
    ASSERT_GT(doc.pageCount(), 30);

    // No item crosses the bottom margin (10 mm) of its page.
    const double bottom = doc.pages[0].size.height() - 10 * 72.0 / 25.4 + 0.01;
    // Page sizes are in points: 10 mm are 10 * 72 / 25.4 = 28.35 points, and the added 0.01
    // absorbs rounding.
    for (const Page& p : doc.pages)
        for (const DrawItem& it : p.items) ASSERT_LE(it.rect.bottom(), bottom);

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("listado.pdf"));
    doc.writePdf(pdf);
    EXPECT_EQ(reporttest::pdfPages(pdf), doc.pageCount());
    const QString text = reporttest::pdfText(pdf);
    ASSERT_FALSE(text.isEmpty());
    // pdftotext closes each page with a form feed, so splitting there and dropping the empty rest
    // gives one text per page. The size check below makes the index p usable as a page number.
    const QStringList pages = text.split(u'\f', Qt::SkipEmptyParts);
    ASSERT_EQ(pages.size(), doc.pageCount());

    QMap<int, Currency> groupTotals, groupBases;
    QMap<int, int> groupCounts;
    // A row is a five-digit invoice number, a date, any text and three amounts. Capture 1 is the
    // number and capture 4 the last amount, which the page footer adds up. The anchors keep the
    // total lines from passing as rows.
    static const QRegularExpression rowRe(QStringLiteral("^\\s*T/(\\d{5})\\s+\\d\\d/\\d\\d/2024\\s+.*?\\s([\\d.]+,\\d\\d)\\s+([\\d.]+,\\d\\d)\\s+([\\d.]+,\\d\\d)\\s*$"));
    // Captures are the customer code, the number of invoices and three amounts, of which the first
    // (3) and the last (5) are compared with the database. The optional s allows for a customer
    // with a single invoice.
    static const QRegularExpression groupRe(QStringLiteral("Total cliente (\\d+) \\((\\d+) facturas?\\)\\s+([\\d.]+,\\d\\d)\\s+([\\d.]+,\\d\\d)\\s+([\\d.]+,\\d\\d)"));
    static const QRegularExpression pageSumRe(QStringLiteral("Suma de la página: ([\\d.]+,\\d\\d)\\s+Página (\\d+) de (\\d+)"));
    static const QRegularExpression grandRe(QStringLiteral("Total general \\((\\d+) facturas\\)\\s+([\\d.]+,\\d\\d)\\s+([\\d.]+,\\d\\d)\\s+([\\d.]+,\\d\\d)"));
    QSet<int> seen;
    for (int p = 0; p < pages.size(); ++p) {
        // Starts from zero on each page, because the footer sums only its own page; a group that
        // runs over a page break adds to both pages.
        Currency pageSum;
        bool footer = false;
        for (const QString& line : pages[p].split(u'\n')) {
            auto r = rowRe.match(line);
            if (r.hasMatch()) {
                // Catches a row printed twice, for example on both sides of a page break. A lost
                // row shows later, when seen must hold 2,000 numbers.
                EXPECT_FALSE(seen.contains(r.captured(1).toInt())) << line.toStdString();
                seen.insert(r.captured(1).toInt());
                pageSum += parseMoney(r.captured(4));
            }
            auto g = groupRe.match(line);
            if (g.hasMatch()) {
                groupCounts[g.captured(1).toInt()] = g.captured(2).toInt();
                groupBases[g.captured(1).toInt()] = parseMoney(g.captured(3));
                groupTotals[g.captured(1).toInt()] = parseMoney(g.captured(5));
            }
            auto s = pageSumRe.match(line);
            if (s.hasMatch()) {
                footer = true;
                // The footer follows the rows in the extracted text, so pageSum is complete when
                // its line is reached.
                EXPECT_EQ(parseMoney(s.captured(1)), pageSum) << "page " << p + 1;
                EXPECT_EQ(s.captured(2).toInt(), p + 1);
                EXPECT_EQ(s.captured(3).toInt(), doc.pageCount());
            }
        }
        // Without this, a page lacking its footer would pass, as none of the footer checks would
        // have run for it.
        EXPECT_TRUE(footer) << "page " << p + 1 << " has no footer";
    }
    EXPECT_EQ(seen.size(), 2000);

    db::Transaction t(db.connection());
    // The database adds up the same invoices by itself, which gives figures independent of the
    // engine's own sums.
    db::Query q(t, QStringLiteral("SELECT CLICODIGO, COUNT(*) AS N, SUM(BASEIMPONIBLE) AS B, SUM(TOTAL) AS T FROM FACTURAS "
                                  "WHERE EMPRESA = 1 AND ANO = 2024 GROUP BY CLICODIGO"));
    q.execute();
    int groups = 0;
    while (q.next()) {
        const int c = q.field(QStringLiteral("CLICODIGO")).asInt();
        // value() returns 0 for a customer the report left out, and each group in the query counts
        // at least one invoice, so a missing group fails here.
        EXPECT_EQ(groupCounts.value(c), q.field(QStringLiteral("N")).asInt()) << c;
        EXPECT_EQ(groupBases.value(c), q.field(QStringLiteral("B")).asCurrency()) << c;
        EXPECT_EQ(groupTotals.value(c), q.field(QStringLiteral("T")).asCurrency()) << c;
        ++groups;
    }
    // The first count shows that the data really has 17 customers, the second that the report
    // printed no group beyond them.
    EXPECT_EQ(groups, 17);
    EXPECT_EQ(groupTotals.size(), 17);
    db::Query s(t, QStringLiteral("SELECT COUNT(*) AS N, SUM(BASEIMPONIBLE) AS B, SUM(IVATOTAL) AS I, SUM(TOTAL) AS T FROM FACTURAS "
                                  "WHERE EMPRESA = 1 AND ANO = 2024"));
    s.execute();
    ASSERT_TRUE(s.next());
    // Only the last page is searched, so the grand total must stand there.
    auto g = grandRe.match(pages.last());
    ASSERT_TRUE(g.hasMatch()) << pages.last().toStdString();
    EXPECT_EQ(g.captured(1).toInt(), 2000);
    EXPECT_EQ(parseMoney(g.captured(2)), s.field(QStringLiteral("B")).asCurrency());
    EXPECT_EQ(parseMoney(g.captured(3)), s.field(QStringLiteral("I")).asCurrency());
    EXPECT_EQ(parseMoney(g.captured(4)), s.field(QStringLiteral("T")).asCurrency());
    EXPECT_TRUE(text.contains(QStringLiteral("Facturas emitidas en 2024 – año completo")));
    EXPECT_TRUE(text.contains(QStringLiteral("Transportes Peñíscola, S.L.")));
}

// Record sets given by the caller, a detail linked by field values, running totals, copies,
// a band that stretches with its text, and hidden elements.
TEST(ReportEngine, GivenRecordSetsDetailsCopiesAndStretch)
{
    auto pedidos = memorySet({QStringLiteral("ID"), QStringLiteral("NOMBRE")},
                             {{1, QStringLiteral("Primero")}, {2, QStringLiteral("Segundo")}, {3, QStringLiteral("Sin líneas")}});
    // The two lines of order 1 lie around the one of order 2, so the link has to pick rows by
    // value and not by position. The long note is 400 characters in tens, each replaced by a
    // seven-letter word and three spaces: 40 words, too many for one line of a 60 mm box. Order 3
    // has no lines at all.
    auto lineas = memorySet({QStringLiteral("PEDIDO"), QStringLiteral("IMPORTE"), QStringLiteral("NOTA")},
                            {{1, QVariant::fromValue(*Currency::parse("10.10")), QStringLiteral("corta")},
                             {2, QVariant::fromValue(*Currency::parse("5")), QString(400, u'x').replace(QStringLiteral("xxxxxxxxxx"), QStringLiteral("palabra   "))},
                             {1, QVariant::fromValue(*Currency::parse("0.90")), QStringLiteral("otra")}});
    // Moves the cursor off the first row. The engine must still print from the first order and put
    // the cursor back, which the last check confirms.
    pedidos->moveTo(2);
    auto t = parse(R"(<report copies="2">
      <page size="A5" margins="10,10,10,10"/>
      <band type="masterData" name="p" dataset="Pedidos" height="6"><text x="0" y="0" w="100" h="5">Pedido [Pedidos.ID] [Pedidos.NOMBRE] copia [COPY]</text></band>
      <band type="detailData" master="p" dataset="Lineas" link="ID=PEDIDO" height="5">
        <text x="0" y="0" w="40" h="5">[LINE]: [Lineas.IMPORTE#money] acumulado [SUM(Lineas.IMPORTE)#money]</text>
        <text x="50" y="0" w="60" h="5" stretch="true">[Lineas.NOTA]</text>
      </band>
      <band type="detailFooter" master="p" height="5"><text x="0" y="0" w="100" h="5" visible="COUNT() > 0">Suma pedido [SUM(Lineas.IMPORTE)#money]</text></band>
    </report>)");
    ReportEngine e(t);
    e.setDataset(QStringLiteral("Pedidos"), pedidos.get());
    // The template writes this name with a capital, so dataset names have to match regardless of
    // case.
    e.setDataset(QStringLiteral("lineas"), lineas.get());
    ReportDocument doc = e.run();
    ASSERT_EQ(doc.pageCount(), 2); // one page per copy
    const QStringList first = texts(doc, 0);
    EXPECT_TRUE(first.contains(QStringLiteral("Pedido 1 Primero copia 1")));
    EXPECT_TRUE(first.contains(QStringLiteral("1: 10,10 acumulado 10,10")));
    // The second line of order 1: 10,10 + 0,90 = 11,00. The running sum starts again with each
    // order, which is why order 2 ends with 5,00 and not 16,00.
    EXPECT_TRUE(first.contains(QStringLiteral("2: 0,90 acumulado 11,00")));
    EXPECT_TRUE(first.contains(QStringLiteral("Suma pedido 11,00")));
    EXPECT_TRUE(first.contains(QStringLiteral("Suma pedido 5,00")));
    // Order 3 has no lines, so COUNT() > 0 is false and its footer text must not be drawn.
    EXPECT_FALSE(first.contains(QStringLiteral("Suma pedido 0,00")));
    EXPECT_TRUE(texts(doc, 1).contains(QStringLiteral("Pedido 3 Sin líneas copia 2")));
    // The long note stretched its band: the next band starts below the note's full height.
    double noteBottom = 0, nextTop = 0;
    for (const DrawItem& it : doc.pages[0].items) {
        if (it.text.startsWith(QStringLiteral("palabra"))) noteBottom = it.rect.bottom();
        if (it.text == QStringLiteral("Suma pedido 5,00")) nextTop = it.rect.top();
    }
    // Both positions start at 0, so this check also fails when the note was not drawn, and the
    // next one when the footer was not found.
    EXPECT_GT(noteBottom, 40.0);
    EXPECT_GE(nextTop + 0.01, noteBottom);
    EXPECT_EQ(pedidos->currentRow(), 2); // the caller's position is kept
}

// Puts three pictures in one band: a database field, a file and a file that does not exist. The
// template is saved to disk and loaded by path because sello.png is a bare name, looked up in the
// template's own folder.
TEST(ReportEngine, ImagesFromTheDatabaseAndFromFiles)
{
    testsupport::TestDatabase db(testsupport::TestDatabase::Transportes);
    reporttest::insertCompany(db.connection(), 3, reporttest::pngLogo());
    QTemporaryDir dir;
    QImage(30, 20, QImage::Format_RGB32).save(dir.filePath(QStringLiteral("sello.png")));
    QByteArray xml = R"(<report><dataset name="Empresa">SELECT IMAGEN FROM EMPRESAS WHERE CODIGO = :EMPRESA</dataset>
      <band type="title" height="30"><image x="0" y="0" w="40" h="20" source="Empresa.IMAGEN"/>
      <image x="50" y="0" w="20" h="20" file="sello.png"/><image x="80" y="0" w="20" h="20" file="no-existe.png"/></band></report>)";
    QFile f(dir.filePath(QStringLiteral("t.vlr")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(xml);
    f.close();
    ReportEngine e(ReportTemplate::load(f.fileName()));
    e.setConnection(&db.connection());
    e.setParameter(QStringLiteral("EMPRESA"), 3);
    ReportDocument doc = e.run();
    QList<QImage> images;
    for (const DrawItem& it : doc.pages[0].items)
        if (it.kind == DrawItem::Image) images << it.image;
    ASSERT_EQ(images.size(), 3);
    // The pixel sizes tell the sources apart: 120 by 60 is the logo from the database, 30 by 20
    // the file. They also show that the item keeps the picture's own pixels, whatever the size of
    // its place in millimetres.
    EXPECT_EQ(images[0].size(), QSize(120, 60));
    EXPECT_EQ(images[1].size(), QSize(30, 20));
    EXPECT_TRUE(images[2].isNull()); // a missing picture leaves its place empty
}

// Pairs each broken template with a fragment its message must contain, which leaves the rest of
// the wording free. In the margins case A5 is 148 mm wide, so 100 mm on either side leave no room.
TEST(ReportTemplate, RefusesBrokenTemplatesWithSpanishMessages)
{
    struct Case {
        const char* xml;
        const char* expected;
    } cases[] = {
        {"<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"b\">]><report/>", "DTD"},
        {"<report><band type=\"masterData\" height=\"5\"/></report>", "conjunto de datos"},
        {"<report><band type=\"nada\" height=\"5\"/></report>", "banda desconocida"},
        {"<report><band type=\"title\" height=\"5\"><text x=\"a\"/></band></report>", "no es un número"},
        {"<report><band type=\"title\" height=\"5\"><text>[1 +]</text></band></report>", "Expresión no válida"},
        {"<report><band type=\"title\" height=\"5\"><text>[abierta</text></band></report>", "falta «]»"},
        {"<report><page margins=\"100,100,100,100\" size=\"A5\"/></report>", "márgenes"},
        {"<report", "XML mal formado"},
        {"<informe/>", "<report>"},
    };
    for (const Case& c : cases) {
        try {
            ReportTemplate::parse(QByteArray(c.xml));
            // Reached only when parse() accepted the template. It records the failure and lets the
            // loop go on with the other cases.
            ADD_FAILURE() << c.xml;
        } catch (const ReportError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.expected))) << e.message().toStdString();
        }
    }
    // A template asking for a dataset nobody gave, or a parameter nobody set, says so.
    ReportEngine e(parse("<report><band type=\"masterData\" dataset=\"Nada\" height=\"5\"/></report>"));
    // The parse succeeds because datasets are given to the engine afterwards; their absence can
    // only be noticed when the report runs.
    try {
        e.run();
        ADD_FAILURE();
    } catch (const ReportError& err) {
        EXPECT_TRUE(err.message().contains(QStringLiteral("Nada")));
    }
}

// A path with an old extension resolves to the .vlr file of the same base name, either beside it
// or in the folder named by VELMORA_TEMPLATES. When there is none, or the path is empty, the
// result is an empty string.
TEST(ReportTemplate, OldEnginePathsResolveToOurTemplates)
{
    QTemporaryDir dir;
    // Opening for writing creates an empty file, and the temporary QFile closes it at the end of
    // the statement. Its content does not matter, as only the path is resolved.
    QFile(dir.filePath(QStringLiteral("albaran.vlr"))).open(QIODevice::WriteOnly);
    EXPECT_EQ(resolveTemplatePath(dir.filePath(QStringLiteral("albaran.fr3"))), dir.filePath(QStringLiteral("albaran.vlr")));
    EXPECT_EQ(resolveTemplatePath(dir.filePath(QStringLiteral("ALBARAN.rav"))), QString()); // names keep their case
    qputenv("VELMORA_TEMPLATES", QByteArray(VELMORA_SOURCE_DIR "/templates"));
    // The folder of the Windows path does not exist here, so only the file name counts, and the
    // backslashes must be taken as separators on any platform.
    EXPECT_EQ(resolveTemplatePath(QStringLiteral("C:\\Informes\\Quenvar\\factura.fr3")),
              QStringLiteral(VELMORA_SOURCE_DIR "/templates/factura.vlr"));
    EXPECT_EQ(resolveTemplatePath(QStringLiteral("C:\\Informes\\desconocido.rav")), QString());
    EXPECT_EQ(resolveTemplatePath(QString()), QString());
    // The variable belongs to the whole process and would otherwise reach the tests that run
    // later.
    qunsetenv("VELMORA_TEMPLATES");
}

// Mangled templates are refused with a message or read; never a crash.
TEST(ReportTemplate, MangledTemplatesNeverCrash)
{
    QFile f(templatePath("factura.vlr"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray original = f.readAll();
    // A fixed seed and a generator of its own give the same 400 mangled templates on every run, so
    // a failure can be repeated.
    quint32 seed = 12345;
    // Linear congruential generator on 32 bits, where overflow simply wraps. The low 8 bits are
    // dropped because in such generators they repeat after short periods, which would show in
    // remainders as small as next() % 3.
    auto next = [&seed] { seed = seed * 1664525u + 1013904223u; return seed >> 8; };
    // Mostly characters that mean something in XML or in expressions, so the edits hit the syntax
    // more often than random bytes would.
    const char alphabet[] = "<>[]()\"'=#&;/.,:-+*0123456789aZ \n";
    int refused = 0;
    for (int i = 0; i < 400; ++i) {
        QByteArray bytes = original;
        // One to six edits, each of which replaces a character, removes 0 to 19 or inserts one.
        // The position is drawn from the current size, since earlier edits may have changed it.
        const int edits = 1 + int(next() % 6);
        for (int k = 0; k < edits; ++k) {
            const int at = int(next() % quint32(bytes.size()));
            switch (next() % 3) {
            // sizeof counts the closing null of the literal, hence the - 1.
            case 0: bytes[at] = alphabet[next() % (sizeof(alphabet) - 1)]; break;
            case 1: bytes.remove(at, int(next() % 20)); break;
            default: bytes.insert(at, alphabet[next() % (sizeof(alphabet) - 1)]); break;
            }
        }
        // A template that still parses is fine too. An exception other than ReportError is not
        // caught and fails the test.
        try {
            ReportTemplate::parse(bytes);
        } catch (const ReportError& e) {
            EXPECT_FALSE(e.message().isEmpty());
            ++refused;
        }
    }
    // If no template had been refused, the edits would have tested nothing.
    EXPECT_GT(refused, 0);
    // The expression is well formed, but nested 5,000 deep: it must end in a ReportError and not
    // exhaust the stack.
    EXPECT_THROW(Expression::compile(QString(5000, u'(') + u'1' + QString(5000, u')')), ReportError);
}

// Memo fields hold HTML: it is laid out as rich text, grows its band, and never loads files.
TEST(ReportEngine, RichTextMemosStretchAndLoadNothing)
{
    if (!reporttest::popplerAvailable()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    QTemporaryDir dir;
    QImage big(400, 400, QImage::Format_RGB32);
    big.fill(Qt::red);
    // The picture really exists and the HTML names its full path, so if it is not drawn, that is
    // because it was not loaded and not because the file was missing.
    const QString picture = dir.filePath(QStringLiteral("foto.png"));
    big.save(picture);
    QString html = QStringLiteral("<p><b>Atención</b>: descarga con <i>grúa</i>.</p><img src=\"file://%1\">").arg(picture);
    for (int i = 0; i < 10; ++i) html += QStringLiteral("<p>Línea %1 de observaciones</p>").arg(i + 1);
    auto notas = memorySet({QStringLiteral("TEXTO")}, {{html}});
    auto t = parse(R"(<report><page size="A4" margins="10,10,10,10"/>
      <band type="masterData" dataset="Notas" height="10"><richtext x="0" y="0" w="150" h="10" stretch="true">[Notas.TEXTO]</richtext></band>
      <band type="summary" height="6"><text x="0" y="0" w="100" h="5">Fin de las notas</text></band></report>)");
    ReportEngine e(t);
    e.setDataset(QStringLiteral("Notas"), notas.get());
    ReportDocument doc = e.run();
    ASSERT_EQ(doc.pageCount(), 1);
    double memoBottom = 0, endTop = 0;
    for (const DrawItem& it : doc.pages[0].items) {
        if (it.kind == DrawItem::RichText) memoBottom = it.rect.bottom();
        if (it.text == QStringLiteral("Fin de las notas")) endTop = it.rect.top();
    }
    // Eleven paragraphs; a loaded 400-pixel picture would make it far taller.
    EXPECT_GT(memoBottom, 11 * 9.0);
    // 11 * 9 = 99 points is the least the paragraphs need, against the 28 points of the band's own
    // 10 mm. The upper limit stays under 400, the height of the picture at one point per pixel.
    // Both are measured from the top of the page, margin included.
    EXPECT_LT(memoBottom, 380.0);
    EXPECT_GE(endTop + 0.01, memoBottom);
    const QString pdf = dir.filePath(QStringLiteral("notas.pdf"));
    doc.writePdf(pdf);
    const QString text = reporttest::pdfText(pdf);
    // The sentence is stored with bold and italic tags inside it; it must come out as one
    // continuous line without them.
    EXPECT_TRUE(text.contains(QStringLiteral("Atención: descarga con grúa.")));
    EXPECT_TRUE(text.contains(QStringLiteral("Línea 10 de observaciones")));
}

// The codes printed are read back by a real decoder (zbarimg), as the scanner reads them.
TEST(ReportEngine, PrintedCodesDecode)
{
    if (QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty()) GTEST_SKIP() << "zbarimg (zbar-tools) is not installed";
    auto t = parse(R"(<report><page size="A5" margins="10,10,10,10"/>
      <band type="title" height="90">
        <qrcode x="0" y="0" w="40" h="40">QMV-TTEv01-[PAD(1, 3)]-2024-[PAD(42, 5)]</qrcode>
        <barcode x="0" y="50" w="90" h="20">PEÑA-2024/000123</barcode>
      </band></report>)");
    // The parse stands outside the try, so the refusal is expected from run(). The Ñ is what Code
    // 128 cannot take here; the same template with a plain N must work below.
    try {
        ReportEngine(t).run();
        ADD_FAILURE() << "non-ASCII text accepted in a Code 128";
    } catch (const ReportError&) {
    }
    auto ok = parse(R"(<report><page size="A5" margins="10,10,10,10"/>
      <band type="title" height="90">
        <qrcode x="0" y="0" w="40" h="40">QMV-TTEv01-[PAD(1, 3)]-2024-[PAD(42, 5)]</qrcode>
        <barcode x="0" y="50" w="90" h="20">PENA-2024/000123</barcode>
      </band></report>)");
    ReportDocument doc = ReportEngine(ok).run();
    // The page size is in points, so 3 pixels per point give 216 per inch and an A5 page of about
    // 1260 by 1785 pixels. paintPage() gets the same factor; with another one the page would not
    // fit the image.
    QImage img(QSize(doc.pages[0].size.toSize() * 3), QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        // The inner block ends the painter before the image is saved, as an image should not be
        // read while a painter is active on it.
        QPainter p(&img);
        doc.paintPage(p, 0, 3.0);
    }
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("codigos.png"));
    ASSERT_TRUE(img.save(png));
    QProcess z;
    z.start(QStringLiteral("zbarimg"), {QStringLiteral("-q"), png});
    ASSERT_TRUE(z.waitForFinished(30000));
    const QString out = QString::fromUtf8(z.readAllStandardOutput());
    // zbarimg puts the kind of code before its text. PAD(1, 3) gives 001 and PAD(42, 5) gives
    // 00042, so this checks the expressions inside the code as well as the drawing.
    EXPECT_TRUE(out.contains(QStringLiteral("QR-Code:QMV-TTEv01-001-2024-00042"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("CODE-128:PENA-2024/000123"))) << out.toStdString();
}
