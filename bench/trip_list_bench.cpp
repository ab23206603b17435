// Times opening the trip list on a large company: the window with its default filters, then
// every trip of every year, each until its first screen is painted, next to reading every row.
// A plain window is shown first, timed apart, so that the toolkit's own start does not fall on
// the list (in the program the main window has paid it).
#include <QApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>
#include <cstdio>
#include <memory>

#include "bench/ListWindowTiming.h"
#include "core/ContextoSesion.h"
#include "db/Connection.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "trips/ui/ViajesPrincipal.h"
#include "widgets/GridView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>
#include <QSignalBlocker>

namespace {

const char* const kUsage =
    "usage: velmora-trip-list-bench [N] [--input FILE]\n"
    "\n"
    "Builds an embedded transport database with the demo company (ten times the demo\n"
    "data: 3,000 trips with their lines) and copies its trips and lines into earlier\n"
    "years until the company has N trips (default 100000, at most 1000000), then shows\n"
    "a plain window (timed apart: the toolkit's own start) and times the trip list\n"
    "window: opening it with its default filters, and showing every trip\n"
    "of every year, each until its first screen is shown and then until its footer's\n"
    "figures are; then reading the remaining rows, sorting every row by the customer's\n"
    "name, exporting every row to a workbook, and isql-fb fetching the list's statement\n"
    "with the same values (the floor).\n"
    "\n"
    "  --input FILE   an existing transport database to open instead (its company 1);\n"
    "                 N is then ignored\n"
    "  --keep FILE    copy the database timed to FILE at the end (for --input runs)\n"
    "  -h, --help     this text\n";

} // namespace

int main(int argc, char** argv)
{
    bench::ListCommandLine args;
    if (const int exit = bench::readListCommandLine(argc, argv, kUsage, "trips", args); exit >= 0) return exit;
    QApplication app(argc, argv);
    bench::ListCompany company(args, bench::copyTripsIntoEarlierYears, [](TAjustesEmpresa& e) { e.EmpresaGridSimpleEmpresasCD = false; });
    TContextoSesion& sesion = company.session();
    const double caliente = bench::firstWindowSeconds();

    QElapsedTimer t;
    t.start();
    auto ventana = std::make_unique<trips::TfrmViajesPrincipal>(sesion);
    trips::TfrmViajesPrincipal& w = *ventana;
    const bench::ListTimes defecto = bench::timeWindow(w, w.grid(), t);

    const bench::ListTimes todos = bench::timeRefresh(
        [&w] {
            w.anos->setCurrentIndex(w.anos->findText(QStringLiteral("Todos")));
            QSignalBlocker b(w.filtrarFecha);
            w.filtrarFecha->setChecked(false);
            w.RefrescarRejilla();
        },
        w.grid());

    const bench::WholeListTimes completo = bench::timeWholeList(w.grid(), QStringLiteral("CLIENTENOMBRE"), company.path());
    const int total = w.records()->rowCount();

    std::printf("toolkit's first window (not a list): %8.3f s\n", caliente);
    std::printf("trips of the company:                 %d\n", total);
    bench::printTimes("open with default filters:", defecto);
    bench::printTimes("every trip:", todos);
    bench::printWholeList("", completo);
    ventana.reset();
    return company.keep(args.keep) ? 0 : 1;
}
