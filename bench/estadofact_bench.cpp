// Times reading the invoice status list (every due date of issued and received invoices with
// the counterparty's country, payment term, contacts and the trips' users) on a large company.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <string>

#include "bench/BenchArgs.h"
#include "bench/BenchDatabase.h"
#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "db/Connection.h"
#include "db/Engine.h"
#include "tools/DemoGenerator.h"
#include "treasury/EstadoFact.h"

namespace {

const char* const kUsage =
    "usage: velmora-estadofact-bench [SCALE] [--input FILE]\n"
    "\n"
    "Builds an embedded transport database with the demo company at SCALE times the demo\n"
    "data (default 10, at most 200) and times reading the invoice status list: every due\n"
    "date of every year of both kinds, then only the pending ones.\n"
    "\n"
    "  --input FILE   an existing transport database to open instead (its company 1);\n"
    "                 SCALE is then ignored\n"
    "  -h, --help     this text\n";

double segundos(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e9; }

} // namespace

int main(int argc, char** argv)
{
    int escala = 10;
    std::string input;
    // A negative result means the arguments were read and the run goes on; otherwise it is the
    // exit code.
    if (const int exit = bench::readCommandLine(argc, argv, kUsage, {escala, 1, 200, "scale"}, {"--input", &input}); exit >= 0)
        return exit;
    // Checked before the engine starts, so a wrong path ends with the usage text. An empty input
    // means the demo database is wanted.
    if (!input.empty() && !QFileInfo(QString::fromLocal8Bit(input.c_str())).isReadable())
        return bench::usage(kUsage, "cannot read " + input);
    db::prepareEmbeddedEngine();
    QCoreApplication app(argc, argv);
    // Declared before the connection, so it is destroyed after it and the folder is removed once
    // the database is no longer in use.
    QTemporaryDir dir;
    const db::ConnectionParams p = bench::listDatabase(
        input, dir.filePath(QStringLiteral("TRANSPORTES.FDB")),
        [escala](const QString& path) { tools::DemoGenerator::ensure(path, QStringLiteral(VELMORA_TRANSPORTES_SQL), escala); },
        [](db::Connection&) {});
    db::Connection c;
    c.open(p);
    // The same connection serves for both arguments, so it must outlive the session.
    TContextoSesion sesion(c, c);
    sesion.EstableceEmpresa(LeeAjustesEmpresa(c, 1));

    treasury::TDMEstadoFact dm(sesion);
    treasury::TFiltroEstadoFact f;
    f.ano = QStringLiteral("Todos");
    f.contraTipo = QStringLiteral("Todos");
    f.soloPendientes = false;
    QElapsedTimer t;
    t.start();
    // The full list is read first, so the pending pass can find data already cached; the two times
    // are not both cold reads.
    dm.RefrescaGrid(f);
    const double todos = segundos(t);
    // Taken outside the timed part and before the second refresh, which reuses the same object.
    const int filas = dm.EstadoFact().rowCount();

    f.soloPendientes = true;
    // Restarting leaves the row count and the filter change out of the second time.
    t.restart();
    dm.RefrescaGrid(f);
    const double pendientes = segundos(t);
    const int filasPendientes = dm.EstadoFact().rowCount();

    std::printf("every due date:   %8.3f s (%d rows)\n", todos, filas);
    std::printf("pending only:     %8.3f s (%d rows)\n", pendientes, filasPendientes);
    return 0;
}
