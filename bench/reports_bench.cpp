// Renders the shipped listing over 48,000 rows (about 1,000 pages) to PDF and prints pages per
// second for layout, painting and the whole run, next to drawing the very same texts at the
// same places straight onto a QPdfWriter (the limit the engine can approach).
#include <QBuffer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <cstdio>

#include "base/Currency.h"
#include "db/RecordSet.h"
#include "db/Value.h"
#include "output/ReportEngine.h"
#include "output/ReportTemplate.h"

#include "bench/BenchArgs.h"

namespace {

const char* const kUsage =
    "usage: reports_bench [ROWS] [--template FILE]\n"
    "\n"
    "Renders ROWS generated invoice rows (default 48000, about 1,000 pages; at\n"
    "most 10000000) through a listing template to PDF and prints pages per\n"
    "second for layout, painting and the whole run, next to drawing the same\n"
    "texts straight onto a QPdfWriter.\n"
    "\n"
    "  --template FILE  the listing template to render (default the shipped\n"
    "                   templates/listado.vlr); it reads the datasets Listado\n"
    "                   (SERIE, NUMERO, FECHA, CLICODIGO, CLIRAZONSOCIAL, CLINIFCIF,\n"
    "                   BASEIMPONIBLE, IVATOTAL, TOTAL) and Empresa (CODIGO,\n"
    "                   RAZONSOCIAL, CIF) and the parameter ANO\n"
    "  -h, --help       this text\n";

// Builds an in-memory record set: every column has to be declared before openEmpty(), and the rows
// are appended after it. Values are positional, so each row must list them in the order of
// `fields`. The rows go in as Unchanged rather than as new or edited ones.
std::unique_ptr<db::RecordSet> memorySet(const QList<QPair<QString, db::FieldType>>& fields, const QList<QVariantList>& rows)
{
    auto rs = std::make_unique<db::RecordSet>();
    for (const auto& f : fields) {
        db::FieldDef d;
        d.name = f.first;
        d.type = f.second;
        rs->addField(d);
    }
    rs->openEmpty();
    rs->appendRows(rows, db::RecordSet::RowStatus::Unchanged);
    return rs;
}

double ms(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e6; }

} // namespace

int main(int argc, char** argv)
{
    int rows = 48000;
    QString templatePath = QStringLiteral(VELMORA_SOURCE_DIR "/templates/listado.vlr");
    std::string templateArg;
    // A negative result means carry on. Zero or more is the exit code to return, so a run that
    // ends at the command line stops before any Qt application exists.
    if (const int exit = bench::readCommandLine(argc, argv, kUsage, {rows, 1, 10000000, "rows"}, {"--template", &templateArg}); exit >= 0)
        return exit;
    if (!templateArg.empty())
        templatePath = QString::fromLocal8Bit(templateArg.c_str());
    // Qt picks its platform plugin while QGuiApplication is being constructed, so this has to come
    // first. A value already set by the user wins; otherwise the run needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    std::shared_ptr<const report::ReportTemplate> listadoTemplate;
    try {
        // A template that cannot be loaded arrives as an exception. Its message goes to the usage
        // helper, whose result becomes the exit code.
        listadoTemplate = report::ReportTemplate::load(templatePath);
    } catch (const std::exception& e) {
        return bench::usage(kUsage, e.what());
    }

    using FT = db::FieldType;
    QList<QVariantList> data;
    data.reserve(rows);
    for (int i = 0; i < rows; ++i) {
        // Integer division gives each customer 600 consecutive rows: rows 0 to 599 belong to
        // customer 1, row 600 starts customer 2, and 48000 rows make 80 customers.
        const int cliente = 1 + i / 600;
        // The product is taken in 64 bits because i * 7919 passes the int range within the allowed
        // row count. The remainder scatters the amounts without randomness, so each run renders
        // the same rows: i = 1 gives raw 915300, and i = 63 wraps round to raw 136600.
        const Currency base = Currency::fromRaw((1234 + (qint64(i) * 7919) % 498765) * 100);
        // 21 per cent of the base, rounded to two decimals before it is added, so the total column
        // is exactly the sum of the two amounts beside it.
        const Currency iva = Currency::mulDiv(base, Currency::fromInt(21), Currency::fromInt(100)).rounded(2);
        // The values follow the column order of the Listado set below. Days stop at 28, so the
        // date is valid in every month, February included. The tax number is B plus the customer
        // padded to eight digits, B00000007 for customer 7.
        data.append({QStringLiteral("T"), i + 1, QDate(2024, 1 + i % 12, 1 + i % 28), cliente,
                     QStringLiteral("Cliente %1 Logística Ñandú, S.L.").arg(cliente), QStringLiteral("B%1").arg(cliente, 8, 10, QLatin1Char('0')),
                     QVariant::fromValue(base), QVariant::fromValue(iva), QVariant::fromValue(base + iva)});
    }
    auto listado = memorySet({{QStringLiteral("SERIE"), FT::String}, {QStringLiteral("NUMERO"), FT::Integer}, {QStringLiteral("FECHA"), FT::Date},
                              {QStringLiteral("CLICODIGO"), FT::Integer}, {QStringLiteral("CLIRAZONSOCIAL"), FT::String},
                              {QStringLiteral("CLINIFCIF"), FT::String}, {QStringLiteral("BASEIMPONIBLE"), FT::Currency},
                              {QStringLiteral("IVATOTAL"), FT::Currency}, {QStringLiteral("TOTAL"), FT::Currency}},
                             data);
    auto empresa = memorySet({{QStringLiteral("CODIGO"), FT::Integer}, {QStringLiteral("RAZONSOCIAL"), FT::String}, {QStringLiteral("CIF"), FT::String}},
                             {{1, QStringLiteral("Transportes Peñíscola, S.L."), QStringLiteral("B12345678")}});

    report::ReportEngine engine(listadoTemplate);
    // The engine gets plain pointers and the record sets stay owned here. They are declared before
    // the engine, so they outlive it.
    engine.setDataset(QStringLiteral("Listado"), listado.get());
    engine.setDataset(QStringLiteral("Empresa"), empresa.get());
    engine.setParameter(QStringLiteral("ANO"), 2024);

    QElapsedTimer t;
    t.start();
    // Layout and painting are timed apart: run() yields the page document, and pdf() then turns it
    // into bytes. The same document later feeds the direct drawing.
    report::ReportDocument doc = engine.run();
    const double layoutMs = ms(t);
    t.restart();
    const QByteArray pdf = doc.pdf();
    const double paintMs = ms(t);
    const int pages = doc.pageCount();

    // The limit: the same texts at the same places, no evaluation, no layout.
    t.restart();
    QByteArray direct;
    {
        // The inner scope matters: at its end the painter goes first, then the writer, then the
        // buffer, which completes the PDF. Both the elapsed time and the size of `direct` are read
        // after that.
        QBuffer buffer(&direct);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(720);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter p(&writer);
        // At 720 dots per inch the factor is 10, so item rectangles measured in points (1/72 inch)
        // land at their true size on the page.
        const double scale = writer.logicalDpiX() / 72.0;
        p.scale(scale, scale);
        QFont f(QStringLiteral("DejaVu Sans"));
        // The painter's scale enlarges the font too, so its size is divided by the same factor: 8
        // * 72 / 720 = 0.8 points, which the scale of 10 brings back to 8.
        f.setPointSizeF(8 * 72.0 / writer.logicalDpiY());
        p.setFont(f);
        for (int i = 0; i < pages; ++i) {
            // The writer already has its first page open when painting begins; calling newPage()
            // for page 0 would put a blank one in front.
            if (i > 0) writer.newPage();
            // Only text items are drawn, all in the one font set above. Lines, boxes or other
            // kinds of item add nothing to this time.
            for (const report::DrawItem& it : doc.pages[i].items)
                if (it.kind == report::DrawItem::Text) p.drawText(it.rect, it.align | Qt::TextWordWrap, it.text);
        }
    }
    const double directMs = ms(t);

    std::printf("rows %d, pages %d, PDF %.1f MB\n", rows, pages, pdf.size() / 1048576.0);
    // Pages over milliseconds times 1000 gives pages per second: 1000 pages in 500 ms is 2000. The
    // total divides by the sum of both stages and is not an average of the two rates.
    std::printf("engine: layout %.0f ms (%.0f pages/s), painting to PDF %.0f ms (%.0f pages/s), total %.0f pages/s\n", layoutMs,
                pages / layoutMs * 1000, paintMs, pages / paintMs * 1000, pages / (layoutMs + paintMs) * 1000);
    std::printf("direct QPdfWriter drawing of the same texts: %.0f ms (%.0f pages/s, %.1f MB)\n", directMs, pages / directMs * 1000,
                direct.size() / 1048576.0);
    // A ratio of times, so lower is better: 2.00 means the engine took twice as long as the bare
    // drawing.
    std::printf("engine total / direct: %.2f\n", (layoutMs + paintMs) / directMs);
    return 0;
}
