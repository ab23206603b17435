/*
 * Renders the invoice, listing and transport order templates from the source tree against a test
 * database and checks the text of the resulting PDFs. Each test fills the database through
 * fillDemo, reads one record or total with SQL, passes its key to render as parameters, and looks
 * for the SQL values in the text that comes back. The PDF text goes through squeeze first, so
 * spacing and line breaks do not matter. QR codes and logos leave no text, so those checks go to
 * the draw items of the ReportDocument instead. Without pdftotext the tests are skipped.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "ReportTestData.h"
#include "base/UtilidadesImporteEnLetras.h"
#include "base/Currency.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "output/ReportEngine.h"
#include "output/ReportTemplate.h"
#include "testsupport/TestDatabase.h"
#ifdef VELMORA_HAVE_DEMO
#include "testsupport/DemoEmpresa.h"
#include "tools/DemoGenerator.h"
#endif

using namespace report;

namespace {

QString templatePath(const char* name) { return QStringLiteral(VELMORA_SOURCE_DIR "/templates/") + QLatin1String(name); }

// Looks the name up in Firebird's system catalogue. Unquoted names are stored there in upper case,
// so the table must be given in upper case. COUNT always yields one row, so a table that is absent
// gives 0 and not an empty result.
bool hasTable(db::Connection& c, const char* table)
{
    db::Transaction t(c);
    db::Query q(t, QStringLiteral("SELECT COUNT(*) AS N FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = :T"));
    q.bind(QStringLiteral("T"), QString::fromLatin1(table));
    q.execute();
    return q.next() && q.field(QStringLiteral("N")).asInt() > 0;
}

// The demo company when the generator is built, else a small company of our own.
bool fillDemo(db::Connection& c)
{
#ifdef VELMORA_HAVE_DEMO
    // The result tells the caller which data it got: true for the demo company, whose contents the
    // tests must look up, false for company 1 with nothing but what the test adds.
    testsupport::llenaDemo(c);
    return true;
#else
    // The logo given here is the one IssuedInvoice expects to find on the first page.
    reporttest::insertCompany(c, 1, reporttest::pngLogo());
    return false;
#endif
}

// Runs a template and returns the text of its PDF, not squeezed. The checks inside are EXPECTs, so
// a wrong page count or a font left out is reported and the caller's own checks still run. The
// document is copied to `out` when the caller also needs pages or draw items.
QString render(db::Connection& c, const char* name, const QVariantMap& params, ReportDocument* out = nullptr)
{
    ReportEngine e(ReportTemplate::load(templatePath(name)));
    e.setConnection(&c);
    for (auto it = params.begin(); it != params.end(); ++it) e.setParameter(it.key(), it.value());
    ReportDocument doc = e.run();
    // One folder serves every call in the process and is removed at exit. Files are named after
    // the template, as in factura.vlr.pdf, so rendering the same template twice uses the same
    // path.
    static QTemporaryDir dir;
    const QString pdf = dir.filePath(QString::fromLatin1(name) + QStringLiteral(".pdf"));
    doc.writePdf(pdf);
    // Kept for a look when asked (VELMORA_KEEP_PDF=<folder>).
    if (qEnvironmentVariableIsSet("VELMORA_KEEP_PDF")) QFile::copy(pdf, qEnvironmentVariable("VELMORA_KEEP_PDF") + u'/' + QFileInfo(pdf).fileName());
    // Compares the pages in the written file with the pages the engine laid out, so a page lost or
    // added while writing shows up here.
    EXPECT_EQ(reporttest::pdfPages(pdf), doc.pageCount());
    EXPECT_TRUE(reporttest::pdfFontsEmbedded(pdf));
    if (out) *out = doc;
    return reporttest::pdfText(pdf);
}

// Turns each run of white space, line breaks included, into one space, so a label and its value
// can be searched as one phrase. Nothing is trimmed: a run at either end still leaves one space.
QString squeeze(QString s) { return s.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" ")); }

} // namespace

TEST(ShippedTemplates, IssuedInvoice)
{
    if (!reporttest::popplerAvailable()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    testsupport::TestDatabase db(testsupport::TestDatabase::Transportes);
    const bool demo = fillDemo(db.connection());
    // Key of the invoice made without demo data. The query below looks for series T in 2024, so
    // the inserted invoice must carry both; only its number comes from the helper.
    int ano = 2024, numero = 0;
    QString serie = QStringLiteral("T");
    if (demo) {
        db::Transaction t(db.connection());
        // The ordering makes the choice repeatable: the lowest year, series and number of company
        // 1.
        db::Query q(t, QStringLiteral("SELECT FIRST 1 ANO, SERIE, NUMERO FROM FACTURAS WHERE EMPRESA = 1 ORDER BY ANO, SERIE, NUMERO"));
        q.execute();
        ASSERT_TRUE(q.next());
        ano = q.field(QStringLiteral("ANO")).asInt();
        serie = q.field(QStringLiteral("SERIE")).asString();
        numero = q.field(QStringLiteral("NUMERO")).asInt();
    } else {
        numero = reporttest::insertInvoiceWithLines(db.connection(), 1, ano, 70);
    }
    // This query stays on its row until the end of the test, because the checks after render still
    // read names and amounts from it. Keep the transaction and the query alive until then.
    db::Transaction t(db.connection());
    db::Query q(t, QStringLiteral("SELECT F.TOTAL, F.BASEIMPONIBLE, F.CLIRAZONSOCIAL, E.RAZONSOCIAL, "
                                  "(SELECT COUNT(*) FROM FACTURASLINEAS L WHERE L.EMPRESA = F.EMPRESA AND L.ANO = F.ANO AND "
                                  "L.SERIE = F.SERIE AND L.NUMERO = F.NUMERO) AS LINEAS "
                                  "FROM FACTURAS F JOIN EMPRESAS E ON E.CODIGO = F.EMPRESA "
                                  "WHERE F.EMPRESA = 1 AND F.ANO = :A AND F.SERIE = :S AND F.NUMERO = :N"));
    q.bind(QStringLiteral("A"), ano);
    q.bind(QStringLiteral("S"), serie);
    q.bind(QStringLiteral("N"), numero);
    q.execute();
    ASSERT_TRUE(q.next());
    const Currency total = q.field(QStringLiteral("TOTAL")).asCurrency();
    const int lineas = q.field(QStringLiteral("LINEAS")).asInt();

    ReportDocument doc;
    const QString text = render(db.connection(), "factura.vlr",
                                {{QStringLiteral("ANO"), ano}, {QStringLiteral("SERIE"), serie}, {QStringLiteral("NUMERO"), numero}}, &doc);
    // The number is padded to five digits in the check below: invoice 7 of series T in 2024 must
    // read "Número: 2024/T/00007".
    const QString flat = squeeze(text);
    EXPECT_TRUE(flat.contains(QStringLiteral("FACTURA")));
    // The program's own code format: year, series, number.
    EXPECT_TRUE(flat.contains(QStringLiteral("Número: %1/%2/%3").arg(ano).arg(serie).arg(numero, 5, 10, QLatin1Char('0')))) << flat.left(600).toStdString();
    // Names from the database are squeezed too, since a double space in a stored name has already
    // become a single one in `flat`.
    EXPECT_TRUE(flat.contains(squeeze(q.field(QStringLiteral("RAZONSOCIAL")).asString()))) << flat.left(400).toStdString();
    EXPECT_TRUE(flat.contains(squeeze(q.field(QStringLiteral("CLIRAZONSOCIAL")).asString())));
    // The label is part of the searched text, so the amount must stand right after it; the same
    // figure elsewhere on the invoice is not enough.
    EXPECT_TRUE(flat.contains(QStringLiteral("TOTAL ") + QString::fromStdString(total.toDisplayString(2)) + QStringLiteral(" €")));
    EXPECT_TRUE(flat.contains(QStringLiteral("Base imponible ") + QString::fromStdString(q.field(QStringLiteral("BASEIMPONIBLE")).asCurrency().toDisplayString(2))));
    // The amount in words can be long enough to wrap; squeezing has turned any line break inside
    // it into a space.
    EXPECT_TRUE(flat.contains(squeeze(QStringLiteral("Son: ") + ImporteEnLetras(total))));
    EXPECT_TRUE(flat.contains(QStringLiteral("Líneas: %1").arg(lineas)));
    const int pages = doc.pageCount();
    // Both places take the same number, so with 3 pages this looks for "Página 3 de 3", the footer
    // of the last page.
    EXPECT_TRUE(flat.contains(QStringLiteral("Página %1 de %1").arg(pages)));
    if (!demo) {
        EXPECT_EQ(pages, 3); // 70 lines do not fit in two pages
        EXPECT_TRUE(flat.contains(QStringLiteral("Transporte contenedor línea 70 Valencia – Zaragoza")));
    }
    bool qr = false, logo = false;
    // Only the first page is searched. An image item counts as a logo only if it holds a picture,
    // since an item can be present with a null image.
    for (const DrawItem& it : doc.pages[0].items) {
        qr = qr || (it.kind == DrawItem::Modules && it.text.startsWith(QStringLiteral("FAC-001-")));
        logo = logo || (it.kind == DrawItem::Image && !it.image.isNull());
    }
    EXPECT_TRUE(qr);
    // Checks both directions: the company inserted by the test has a logo and must show it, while
    // the demo company must show none.
    EXPECT_EQ(logo, !demo);
}

TEST(ShippedTemplates, PlainListing)
{
    if (!reporttest::popplerAvailable()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    testsupport::TestDatabase db(testsupport::TestDatabase::Transportes);
    const bool demo = fillDemo(db.connection());
    if (!demo) reporttest::insertInvoices(db.connection(), 1, 2024, 120, 5);
    db::Transaction t(db.connection());
    // Orders by the second column, the count, so the year with most invoices is taken. The
    // expected count and sum come from the same row as the year passed to the report, so a tie
    // between years does no harm.
    db::Query q(t, QStringLiteral("SELECT FIRST 1 ANO, COUNT(*) AS N, SUM(TOTAL) AS T FROM FACTURAS WHERE EMPRESA = 1 GROUP BY ANO ORDER BY 2 DESC"));
    q.execute();
    ASSERT_TRUE(q.next());
    ReportDocument doc;
    const QString text = render(db.connection(), "listado.vlr",
                                {{QStringLiteral("ANO"), q.field(QStringLiteral("ANO")).asInt()},
                                 {QStringLiteral("PTextoDescripcionListado"), QStringLiteral("Facturas del año")}}, &doc);
    const QString flat = squeeze(text);
    EXPECT_TRUE(flat.contains(QStringLiteral("Facturas del año")));
    // The count printed by the report must equal the one from SQL: 120 invoices would read "Total
    // general (120 facturas)".
    EXPECT_TRUE(flat.contains(QStringLiteral("Total general (%1 facturas)").arg(q.field(QStringLiteral("N")).asInt())));
    EXPECT_TRUE(flat.contains(QString::fromStdString(q.field(QStringLiteral("T")).asCurrency().toDisplayString(2))));
    EXPECT_TRUE(flat.contains(QStringLiteral("Página %1 de %1").arg(doc.pageCount())));
}

TEST(ShippedTemplates, TransportOrder)
{
    if (!reporttest::popplerAvailable()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    testsupport::TestDatabase db(testsupport::TestDatabase::Transportes);
    // The table is checked before the demo data is filled in. The small company used without the
    // generator has no trips, so the test is skipped in that case too.
    if (!hasTable(db.connection(), "VIAJES")) GTEST_SKIP() << "the trips tables are not in the schema yet";
    if (!fillDemo(db.connection())) GTEST_SKIP() << "the demo data generator is not built";
    db::Transaction t(db.connection());
    // EXISTS leaves out trips without lines, for which SUM would give null and there would be no
    // price to compare. The join also drops trips whose carrier is not found.
    db::Query q(t, QStringLiteral("SELECT FIRST 1 V.ANO, V.CODIGO, T.NOMBRE, "
                                  "(SELECT SUM(L.TOTALTRANSPORTISTA) FROM VIAJESLINEAS L WHERE L.EMPRESA = V.EMPRESA "
                                  "AND L.ANO = V.ANO AND L.CODVIAJE = V.CODIGO) AS PRECIO "
                                  "FROM VIAJES V JOIN TRANSPORTISTAS T ON T.EMPRESA = V.EMPRESA AND T.CODIGO = V.CODTRANSPORTISTA "
                                  "WHERE V.EMPRESA = 1 AND EXISTS (SELECT 1 FROM VIAJESLINEAS L WHERE L.EMPRESA = V.EMPRESA "
                                  "AND L.ANO = V.ANO AND L.CODVIAJE = V.CODIGO) ORDER BY V.ANO, V.CODIGO"));
    q.execute();
    ASSERT_TRUE(q.next());
    const int ano = q.field(QStringLiteral("ANO")).asInt(), codigo = q.field(QStringLiteral("CODIGO")).asInt();
    ReportDocument doc;
    const QString flat = squeeze(render(db.connection(), "orden-transporte.vlr",
                                        {{QStringLiteral("ANO"), ano}, {QStringLiteral("CODIGO"), codigo}}, &doc));
    EXPECT_TRUE(flat.contains(QStringLiteral("ORDEN DE TRANSPORTE %1-%2").arg(ano).arg(codigo, 5, 10, QLatin1Char('0'))));
    EXPECT_TRUE(flat.contains(squeeze(q.field(QStringLiteral("NOMBRE")).asString())));
    EXPECT_TRUE(flat.contains(QStringLiteral("Precio acordado ") + QString::fromStdString(q.field(QStringLiteral("PRECIO")).asCurrency().toDisplayString(2))));
    EXPECT_EQ(doc.pageCount(), 1);
    // Trip 7 of 2024 gives QMV-TTEv01-001-2024-00007: 15 fixed characters, 4 for the year, a
    // hyphen and 5 for the code, 25 in all. Padding sets a minimum width and cuts nothing, so a
    // six-digit code would make 26 and fail the last check.
    const QString qrText = QStringLiteral("QMV-TTEv01-001-%1-%2").arg(ano, 4, 10, QLatin1Char('0')).arg(codigo, 5, 10, QLatin1Char('0'));
    bool qr = false;
    for (const DrawItem& it : doc.pages[0].items) qr = qr || (it.kind == DrawItem::Modules && it.text == qrText);
    EXPECT_TRUE(qr) << qrText.toStdString();
    EXPECT_EQ(qrText.size(), 25);
}
