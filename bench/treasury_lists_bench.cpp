// Times the received-invoice, treasury movement and customer lists on a large company: each
// window with its default filters and with every row of every year, to its first screen and to
// its footer's figures, next to reading every row.
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <string>

#include "bench/BenchArgs.h"
#include "bench/BenchDatabase.h"
#include "bench/ListWindowTiming.h"
#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "db/Connection.h"
#include "db/Engine.h"
#include "masterdata/ui/VentanasClientes.h"
#include "tools/DemoGenerator.h"
#include "treasury/ui/CobPrincipal.h"
#include "treasury/ui/FacturasAjenasPrincipal.h"
#include "widgets/GridView.h"

namespace {

const char* const kUsage =
    "usage: velmora-treasury-list-bench [N] [--input FILE]\n"
    "\n"
    "Builds an embedded transport database with the demo company (ten times the demo\n"
    "data) and copies its received invoices (into earlier years), its collections and\n"
    "payments and its customers (under new codes) until it has N of each (default\n"
    "100000, at most 1000000), then times the received-invoice, movement and customer\n"
    "list windows: opening each with its default filters and showing every row of every\n"
    "year, each until its first screen is shown and then until its footer's figures\n"
    "are; and reading the remaining rows.\n"
    "\n"
    "  --input FILE   an existing transport database to open instead (its company 1);\n"
    "                 N is then ignored\n"
    "  -h, --help     this text\n";

double leeTodo(widgets::GridView* g)
{
    QElapsedTimer t;
    t.start();
    g->records()->fetchAll();
    return bench::seconds(t);
}

} // namespace

int main(int argc, char** argv)
{
    int n = 100000;
    std::string input;
    if (const int exit = bench::readCommandLine(argc, argv, kUsage, {n, 1, 1000000, "rows"}, {"--input", &input}); exit >= 0)
        return exit;
    if (!input.empty() && !QFileInfo(QString::fromLocal8Bit(input.c_str())).isReadable())
        return bench::usage(kUsage, "cannot read " + input);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    db::prepareEmbeddedEngine();
    QApplication app(argc, argv);
    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());  // the user's options: defaults

    const db::ConnectionParams p = bench::listDatabase(
        input, dir.filePath(QStringLiteral("TRANSPORTES.FDB")),
        [](const QString& path) { tools::DemoGenerator::ensure(path, QStringLiteral(VELMORA_TRANSPORTES_SQL), 10); },
        [n](db::Connection& c) {
            bench::growTable(c, QStringLiteral("FACTURASAJENAS"), QStringLiteral("ANO"), false, n);
            bench::growTable(c, QStringLiteral("COBRO"), QStringLiteral("CODIGO"), true, n);
            bench::growTable(c, QStringLiteral("CLIENTES"), QStringLiteral("CODIGO"), true, n);
        });
    db::Connection c;
    c.open(p);
    TContextoSesion sesion(c, c);
    sesion.EstableceEmpresa(LeeAjustesEmpresa(c, 1));

    {
        QElapsedTimer t;
        t.start();
        treasury::TfrmFacturasAjenasPrincipal w(sesion);
        const bench::ListTimes defecto = bench::timeWindow(w, w.grid(), t);
        const bench::ListTimes todos = bench::timeRefresh(
            [&w] {
                w.anos->setCurrentIndex(w.anos->findText(QStringLiteral("Todos")));
                emit w.anos->activated(w.anos->currentIndex());
            },
            w.grid());
        const double resto = leeTodo(w.grid());
        std::printf("received invoices of the company:     %d\n", w.records()->rowCount());
        bench::printTimes("  open with default filters:", defecto);
        bench::printTimes("  every invoice:", todos);
        std::printf("  reading every remaining row:        %8.3f s\n", resto);
    }
    {
        QElapsedTimer t;
        t.start();
        treasury::TFrmCobPrincipal w(sesion);
        const bench::ListTimes defecto = bench::timeWindow(w, w.grid(), t);
        const bench::ListTimes todos =
            bench::timeRefresh([&w] { w.anos->setCurrentIndex(w.anos->findText(QStringLiteral("Todos"))); }, w.grid());
        const double resto = leeTodo(w.grid());
        std::printf("collections and payments:             %d\n", w.records()->rowCount());
        bench::printTimes("  open with default filters:", defecto);
        bench::printTimes("  every movement:", todos);
        std::printf("  reading every remaining row:        %8.3f s\n", resto);
    }
    {
        QElapsedTimer t;
        t.start();
        masterdata::TfrmClientePrincipal w(sesion);
        const bench::ListTimes defecto = bench::timeWindow(w, w.grid(), t);
        const double resto = leeTodo(w.grid());
        std::printf("customers of the company:             %d\n", w.records()->rowCount());
        bench::printTimes("  open (every customer):", defecto);
        std::printf("  reading every remaining row:        %8.3f s\n", resto);
    }
    return 0;
}
