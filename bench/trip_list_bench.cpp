// Times opening the trip list on a large company: the window with its default filters, then
// every trip of every year, each until its first screen is painted, next to reading every row.
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <string>

#include "bench/BenchArgs.h"
#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "db/Connection.h"
#include "db/Engine.h"
#include "db/ScriptRunner.h"
#include "tools/DemoGenerator.h"
#include "trips/ui/ViajesPrincipal.h"
#include "widgets/GridView.h"

#include <QCheckBox>
#include <QComboBox>

namespace {

const char* const kUsage =
    "usage: velmora-trip-list-bench [SCALE] [--input FILE]\n"
    "\n"
    "Builds an embedded transport database with the demo company at SCALE times the\n"
    "demo data (default 334: about 100,000 trips; 300 trips per unit), then times the\n"
    "trip list window: opening it with its default filters, and showing every trip of\n"
    "every year, each until its first screen is shown; and reading every row.\n"
    "\n"
    "  --input FILE   an existing transport database to open instead (its company 1);\n"
    "                 SCALE is then ignored\n"
    "  -h, --help     this text\n";

double segundos(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e9; }

} // namespace

int main(int argc, char** argv)
{
    int scale = 334;
    std::string input;
    if (const int exit = bench::readCommandLine(argc, argv, kUsage, {scale, 1, 2000, "scale"}, {"--input", &input}); exit >= 0)
        return exit;
    if (!input.empty() && !QFileInfo(QString::fromLocal8Bit(input.c_str())).isReadable())
        return bench::usage(kUsage, "cannot read " + input);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    db::prepareEmbeddedEngine();
    QApplication app(argc, argv);
    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());  // the user's options: defaults

    db::ConnectionParams p;
    QElapsedTimer t;
    if (input.empty()) {
        p.path = dir.filePath(QStringLiteral("TRANSPORTES.FDB"));
        t.start();
        std::printf("building the demo company at scale %d...\n", scale);
        std::fflush(stdout);
        tools::DemoGenerator::ensure(p.path, QStringLiteral(VELMORA_TRANSPORTES_SQL), scale);
        std::printf("built in %.1f s\n", segundos(t));
    } else {
        p.path = QString::fromLocal8Bit(input.c_str());
    }
    db::Connection c;
    c.open(p);
    TContextoSesion sesion(c, c);
    TAjustesEmpresa empresa = LeeAjustesEmpresa(c, 1);
    empresa.EmpresaGridSimpleEmpresasCD = false;
    sesion.EstableceEmpresa(empresa);

    t.restart();
    trips::TfrmViajesPrincipal w(sesion);
    w.resize(1280, 720);
    w.show();
    if (!QTest::qWaitForWindowExposed(&w)) return 1;
    QApplication::processEvents();
    const double abrir = segundos(t);
    const int filasDefecto = w.records()->rowCount();

    w.anos->setCurrentIndex(w.anos->findText(QStringLiteral("Todos")));
    w.filtrarFecha->setChecked(false);  // refreshes: every trip
    t.restart();
    w.RefrescarRejilla();
    w.grid()->viewport()->repaint();
    QApplication::processEvents();
    const double todos = segundos(t);
    const int leidas = w.records()->rowCount();

    t.restart();
    w.records()->fetchAll();
    const double completo = segundos(t);
    const int total = w.records()->rowCount();

    std::printf("trips of the company:                 %d\n", total);
    std::printf("open with default filters:            %8.3f s (%d rows read)\n", abrir, filasDefecto);
    std::printf("every trip, first screen:             %8.3f s (%d rows read)\n", todos, leidas);
    std::printf("reading the remaining rows:           %8.3f s\n", completo);
    return 0;
}
