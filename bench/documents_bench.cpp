// Merges a batch of scanned pages into one PDF with owner protection, as a unified scan is
// stored, and prints pages per second and the size of the result.
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <cstdio>

#include "base/Excepciones.h"
#include "output/VelJPGToPDF.h"

#include "bench/BenchArgs.h"

namespace {

const char* const kUsage =
    "usage: documents_bench [PAGES] [--input FILE]\n"
    "\n"
    "Merges PAGES inputs (default 50, at most 5000) into one PDF protected with an\n"
    "owner password and prints pages per second and the size of the result.\n"
    "\n"
    "  --input FILE  the picture or PDF file used as every input (default a\n"
    "                generated A4 scan of 1654 x 2339 pixels at 200 dpi)\n"
    "  -h, --help    this text\n";

// Draws one page of text and stores it as a JPEG under the given folder, which must outlive the
// merge. Fonts need a QGuiApplication, so main creates it first.
QString generatedScan(const QString& folder)
{
    QImage img(1654, 2339, QImage::Format_RGB32);
    img.fill(QColor(250, 250, 245));
    // 7874 dots per metre is 200 dpi (200 / 0.0254), which makes 1654 x 2339 pixels an A4 page of
    // about 210 x 297 mm.
    img.setDotsPerMeterX(7874);
    img.setDotsPerMeterY(7874);
    QPainter p(&img);
    QFont f = p.font();
    f.setPixelSize(28);
    p.setFont(f);
    // Fifty lines: y runs from 200 to 2160, so the printed numbers go from 5 to 54.
    for (int y = 200; y < 2200; y += 40)
        p.drawText(150, y, QStringLiteral("Línea %1 del albarán de entrega firmado por el destinatario").arg(y / 40));
    p.end();
    const QString path = folder + QStringLiteral("/scan.jpg");
    img.save(path, "JPEG", 85);
    return path;
}

}

int main(int argc, char** argv)
{
    int pages = 50;
    std::string input;
    // A negative result means carry on; zero or more is the exit code to end with.
    if (const int exit = bench::readCommandLine(argc, argv, kUsage, {pages, 1, 5000, "pages"}, {"--input", &input});
        exit >= 0)
        return exit;
    // Set before the application object exists, because its constructor loads the platform plugin;
    // the program then runs without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    const QString file = input.empty() ? generatedScan(dir.path()) : QString::fromLocal8Bit(input.c_str());
    if (!QFile::exists(file)) {
        std::fprintf(stderr, "no such file: %s\n\n%s", input.c_str(), kUsage);
        return 2;
    }
    TVelJPGToPDF merger;
    for (int i = 0; i < pages; ++i)
        merger.AddInput(file);
    merger.FTitle = QStringLiteral("Documentos digitalizados");
    merger.FAuthor = QStringLiteral("Transportes Velmora Demo, S.L.");
    merger.FOwnerPassword = QStringLiteral("clave-de-prueba");
    QElapsedTimer t;
    t.start();
    QByteArray pdf;
    try {
        pdf = merger.Genera();
    } catch (const EVelmora& e) {
        std::fprintf(stderr, "%s\n", e.message().toLocal8Bit().constData());
        return 1;
    }
    // The time covers Genera and not the drawing of the scan or the AddInput calls.
    const double s = double(t.nsecsElapsed()) / 1e9;
    // Inputs and pages are printed apart because a PDF input can hold several pages; the rate
    // counts pages.
    std::printf("%d inputs, %d pages in %.3f s: %.1f pages/s, %.1f MB\n", pages, merger.Paginas(), s,
                merger.Paginas() / s, double(pdf.size()) / (1024.0 * 1024.0));
    return 0;
}
