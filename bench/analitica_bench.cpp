// Times opening the management dashboard on a large demo company: how long the window's thread
// is held while the window opens, how long until the figures are shown, and the longest pause
// of the window's thread while they are read (a timer ticks every 10 ms meanwhile).
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <string>

#include "bench/BenchArgs.h"
#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "db/Connection.h"
#include "db/Engine.h"
#include "output/ui/AnalVentanas.h"
#include "tools/DemoGenerator.h"
#include "base/Reloj.h"

namespace {

// Builds or opens a company database, wraps it in a session and takes a real dashboard window
// through two loads: one while it is constructed and shown, then an explicit refresh that yields
// the held time and the longest pause. One clock, started just before the window is constructed,
// supplies the window's marks, so the printed times are differences on a single scale. The waits
// run a local event loop, in which the ticks and the completion signal are delivered. A failed
// build, open or final wait ends the run with code 1.
const char* const kUsage =
    "usage: velmora-analitica-bench [SCALE] [--input FILE]\n"
    "\n"
    "Opens the management dashboard (\"Cuadro de mandos\") of company 1 on the offscreen\n"
    "platform, compares the last three months with the three before, and prints the time\n"
    "the window's thread was held while opening, the time until the figures were shown,\n"
    "and the longest pause of the window's thread while they were read.\n"
    "\n"
    "  SCALE         scale of the demo company built for the run (default 100, 1 to 1000)\n"
    "  --input FILE  an existing transport database to open instead (for instance one made\n"
    "                by velmora-demo --ensure --scale 100 --database FILE)\n"
    "  -h, --help    this text\n";

} // namespace

int main(int argc, char** argv)
{
    int scale = 100;
    std::string input;
    const int rc = bench::readCommandLine(argc, argv, kUsage, {scale, 1, 1000, "scale"}, {"--input", &input});
    if (rc >= 0) return rc;
    if (!input.empty() && !QFileInfo(QString::fromLocal8Bit(input.c_str())).isFile())
        return bench::usage(kUsage, "cannot read " + input);

    // Has to precede the QApplication, which picks its platform plugin when it is constructed. A
    // platform already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    db::prepareEmbeddedEngine();
    QApplication app(argc, argv);
    // Declared ahead of the connection, the session and the window, so the folder is removed only
    // after they have been destroyed.
    QTemporaryDir dir;
    db::ConnectionParams p;
    if (!input.empty()) {
        p.path = QFileInfo(QString::fromLocal8Bit(input.c_str())).absoluteFilePath();
    } else {
        p.path = dir.filePath(QStringLiteral("TRANSPORTES.FDB"));
        QElapsedTimer build;
        build.start();
        try {
            tools::DemoGenerator::ensure(p.path, QStringLiteral(VELMORA_TRANSPORTES_SQL), scale);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "cannot build the demo company: %s\n", e.what());
            return 1;
        }
        std::printf("demo company at scale %d built in %.1f s\n", scale, build.elapsed() / 1000.0);
    }
    db::Connection c;
    try {
        c.open(p);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cannot open %s: %s\n", qPrintable(p.path), e.what());
        return 1;
    }
    TContextoSesion sesion(c, c);
    TAjustesEmpresa empresa;
    empresa.EmpresaCodigo = 1;
    empresa.EmpresaClientesEmpresa = 1;
    empresa.EmpresaDecimalesMostrar = 2;
    sesion.EstableceEmpresa(empresa);

    QElapsedTimer reloj;
    qint64 ultimo = 0, pausa = 0;
    QTimer tic;
    tic.setInterval(10);
    // Measures the gap since the previous tick, so the timer's own interval is part of the result:
    // ticks at 10, 20 and 55 ms give a pause of 35, and a thread that is never held still shows
    // about 10.
    QObject::connect(&tic, &QTimer::timeout, [&] {
        const qint64 ahora = reloj.elapsed();
        pausa = std::max(pausa, ahora - ultimo);
        ultimo = ahora;
    });
    reloj.start();
    analitica::TFrmAnalCuadro w(sesion);
    // Waits for the figures of the refresh under way.
    auto espera = [&w] {
        QEventLoop bucle;
        // A signal emitted before this connection is missed, hence the Refrescando() test ahead of
        // the first wait. quit() ends the loop with 0, which makes the wait return true.
        QObject::connect(&w, &analitica::TFrmAnalBase::Refrescado, &bucle, &QEventLoop::quit);
        // Gives up after 600,000 ms with code 1, making the wait return false. The loop is the
        // context object, so the timer dies with it when the figures arrive in time.
        QTimer::singleShot(600000, &bucle, [&bucle] { bucle.exit(1); });
        return bucle.exec() == 0;
    };
    // The local timer does not hide the namespace here: a name before :: is looked up only among
    // namespaces, types and templates.
    const QDate hoy = reloj::hoy();
    // The earlier period stops a day short so that the two do not overlap: on 15 July they are 15
    // April to 15 July and 15 January to 14 April.
    w.EstablecePeriodos({hoy.addMonths(-3), hoy}, {hoy.addMonths(-6), hoy.addMonths(-3).addDays(-1)});
    w.show();
    if (w.Refrescando()) espera();
    const qint64 inicio = reloj.elapsed();
    w.Refresca();
    const qint64 abierta = reloj.elapsed();
    // Counts the first gap from the end of the Refresca() call; left at 0, the first tick would
    // take the whole opening for a pause.
    ultimo = abierta;
    tic.start();
    if (!espera()) {
        std::fprintf(stderr, "the figures did not arrive within 10 minutes\n");
        return 1;
    }
    const qint64 mostrada = reloj.elapsed();
    tic.stop();
    std::printf("window opened (first figures included): %lld ms\n", static_cast<long long>(inicio));
    std::printf("refresh: window's thread held %lld ms, figures shown after %lld ms\n",
                static_cast<long long>(abierta - inicio), static_cast<long long>(mostrada - inicio));
    std::printf("longest pause of the window's thread while reading: %lld ms\n", static_cast<long long>(pausa));
    std::printf("trips in the period: %s\n", qPrintable(w.TextoCabecera(QStringLiteral("Transportes gestionados"), 0)));
    return 0;
}
