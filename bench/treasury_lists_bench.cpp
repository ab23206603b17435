// Times the received-invoice, treasury movement, portfolio, remittance and customer lists on a large company: each
// window with its default filters and with every row of every year, to its first screen and to
// its footer's figures, next to reading every row.
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>
#include <cstdio>

#include "bench/ListWindowTiming.h"
#include "core/ContextoSesion.h"
#include "db/Connection.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "masterdata/ui/VentanasClientes.h"
#include "treasury/ui/CobPrincipal.h"
#include "treasury/ui/FacturasAjenasPrincipal.h"
#include "treasury/ui/RemPrincipal.h"
#include "widgets/GridView.h"

namespace {

// The limits on N quoted here are only text: editing them changes what is printed, not what the
// command line accepts.
const char* const kUsage =
    "usage: velmora-treasury-list-bench [N] [--input FILE]\n"
    "\n"
    "Builds an embedded transport database with the demo company (ten times the demo\n"
    "data) and copies its received invoices (into earlier years), its collections and\n"
    "payments (a third of them then in the portfolio), its remittances and its customers\n"
    "(under new codes) until it has N of each (default 100000, at most 1000000), then\n"
    "times the received-invoice, movement, portfolio, remittance and customer list\n"
    "windows: opening each with its default filters and showing every row of every\n"
    "year, each until its first screen is shown and then until its footer's figures\n"
    "are; and reading the remaining rows. For the received-invoice and movement lists\n"
    "also sorting every row by the issuer's or counterparty's name, exporting every row\n"
    "to a workbook, and isql-fb fetching the list's statement with the same values (the\n"
    "floor).\n"
    "\n"
    "  --input FILE   an existing transport database to open instead (its company 1);\n"
    "                 N is then ignored\n"
    "  --keep FILE    copy the database timed to FILE at the end (for --input runs)\n"
    "  -h, --help     this text\n";

// Times only the rows the grid has not fetched yet, so it belongs after timeWindow, which has
// already brought in the first screen. The callers read rowCount after it, once everything is
// loaded.
double leeTodo(widgets::GridView* g)
{
    QElapsedTimer t;
    t.start();
    g->records()->fetchAll();
    return bench::seconds(t);
}

} // namespace

// The five lists are timed one after another over one session and one database. Each has its own
// block, so its window is destroyed before the next one opens and does not weigh on its figures.
int main(int argc, char** argv)
{
    bench::ListCommandLine args;
    // A result of zero or more is the exit code to end with; a negative one means go on. It runs
    // before QApplication exists, so the usage text needs no display.
    if (const int exit = bench::readListCommandLine(argc, argv, kUsage, "rows", args); exit >= 0) return exit;
    QApplication app(argc, argv);
    bench::ListCompany company(args, [](db::Connection& c, int n) {
        // Copies of received invoices are told apart by year (ANO); the other three tables take
        // new values of CODIGO instead.
        bench::growTable(c, QStringLiteral("FACTURASAJENAS"), QStringLiteral("ANO"), false, n);
        bench::growTable(c, QStringLiteral("COBRO"), QStringLiteral("CODIGO"), true, n);
        {
            // A third of the movements in the portfolio: a portfolio instrument, not negotiated.
            db::Transaction t(c);
            // Runs after COBRO has grown, so the copies are included: codes 3, 6 and 9 change
            // while 1, 2, 4 and 5 stay. Without a MEDIOPAGO row with CARTERA = 1, MIN would give
            // NULL; the EXISTS then leaves every movement untouched.
            db::Query(t, QStringLiteral("UPDATE COBRO SET MEDIOPAGO = (SELECT MIN(CODIGO) FROM MEDIOPAGO WHERE CARTERA = 1), "
                                        "NEGOCIACION = NULL WHERE EMPRESA = 1 AND MOD(CODIGO, 3) = 0 "
                                        "AND EXISTS (SELECT 1 FROM MEDIOPAGO WHERE CARTERA = 1)"))
                .execute();
            t.commit();
            // The old versions collected now, not by the first list that reads the movements.
            db::Transaction l(c);
            // The count itself is not used. With no WHERE it visits the whole table, and it has
            // its own transaction, begun after the update is committed, because versions replaced
            // by an open transaction cannot be collected.
            db::Query todos(l, QStringLiteral("SELECT COUNT(*) FROM COBRO"));
            todos.execute();
            todos.next();
            todos.close();
            l.commit();
        }
        bench::growTable(c, QStringLiteral("CLIENTES"), QStringLiteral("CODIGO"), true, n);
        bench::growTable(c, QStringLiteral("REMESA"), QStringLiteral("CODIGO"), true, n);
    });
    TContextoSesion& sesion = company.session();
    // Shown before the lists so that the toolkit's start-up cost is not charged to the first of
    // them.
    std::printf("toolkit's first window (not a list): %8.3f s\n", bench::firstWindowSeconds());

    {
        // This helper opens the window itself, so no timer is started here as in the blocks below.
        const auto pasos = bench::timeYearListInSteps<treasury::TfrmFacturasAjenasPrincipal>(sesion);
        treasury::TfrmFacturasAjenasPrincipal& w = *pasos.window;
        const bench::WholeListTimes resto = bench::timeWholeList(w.grid(), QStringLiteral("NOMBREPROVEEDOR"), company.path());
        std::printf("received invoices of the company:     %d\n", w.records()->rowCount());
        bench::printYearListSteps("  ", "every invoice:", pasos);
        bench::printWholeList("  ", resto);
    }
    {
        QElapsedTimer t;
        // Started before the constructor, so the opening time includes building the window.
        t.start();
        treasury::TFrmCobPrincipal w(sesion);
        const bench::ListTimes defecto = bench::timeWindow(w, w.grid(), t);
        // The lambda only changes the year and relies on that change to refresh the grid. The text
        // must match an entry exactly: findText gives -1 otherwise, which clears the selection.
        const bench::ListTimes todos =
            bench::timeRefresh([&w] { w.anos->setCurrentIndex(w.anos->findText(QStringLiteral("Todos"))); }, w.grid());
        const bench::WholeListTimes resto = bench::timeWholeList(w.grid(), QStringLiteral("CONTRANOMBRE"), company.path());
        std::printf("collections and payments:             %d\n", w.records()->rowCount());
        bench::printTimes("  open with default filters:", defecto);
        bench::printTimes("  every movement:", todos);
        bench::printWholeList("  ", resto);
    }
    {
        QElapsedTimer t;
        t.start();
        treasury::TFrmCarteraPrincipal w(sesion);
        const bench::ListTimes defecto = bench::timeWindow(w, w.grid(), t);
        // Kept apart from the opening time, which ends before these rows are read.
        const double resto = leeTodo(w.grid());
        std::printf("portfolio on today's date:            %d\n", w.records()->rowCount());
        bench::printTimes("  open (by due date):", defecto);
        std::printf("  reading every remaining row:        %8.3f s\n", resto);
    }
    {
        QElapsedTimer t;
        t.start();
        treasury::TFrmRemPrincipal w(sesion);
        // There is no second step with wider filters, as this list already opens with every
        // remittance.
        const bench::ListTimes defecto = bench::timeWindow(w, w.grid(), t);
        const double resto = leeTodo(w.grid());
        std::printf("remittances of the company:           %d\n", w.records()->rowCount());
        bench::printTimes("  open (every remittance):", defecto);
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
    // Reached after all the list windows are closed; a failed copy makes the exit code 1.
    return company.keep(args.keep) ? 0 : 1;
}
