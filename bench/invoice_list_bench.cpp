// Times opening the issued-invoice list on a large company: every invoice of every year until
// its first screen is painted, next to reading every row with the footer's figures.
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>
#include <cstdio>

#include "bench/ListWindowTiming.h"
#include "core/ContextoSesion.h"
#include "db/Connection.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "sales/ui/FacturasPrincipal.h"
#include "widgets/GridView.h"

namespace {

const char* const kUsage =
    "usage: velmora-invoice-list-bench [N] [--input FILE]\n"
    "\n"
    "Builds an embedded transport database with the demo company (ten times the demo\n"
    "data) and copies its issued invoices into earlier years until the company has N\n"
    "invoices (default 100000, at most 1000000), then times the invoice list window:\n"
    "opening it with its default filters (split into building, showing and painting the\n"
    "window), and showing every invoice of every year, each until its first screen is\n"
    "shown and then until its footer's figures are; and reading the remaining rows.\n"
    "\n"
    "  --input FILE   an existing transport database to open instead (its company 1);\n"
    "                 N is then ignored\n"
    "  -h, --help     this text\n";

int cuenta(db::Transaction& t)
{
    db::Query q(t, QStringLiteral("SELECT COUNT(*) FROM FACTURAS WHERE EMPRESA = 1"));
    q.execute();
    q.next();
    return q.field(0).asInt();
}

// Copies the company's invoices into earlier years until it has n.
void copiaFacturas(db::Connection& c, int n)
{
    db::Transaction t(c);
    QStringList cols;
    {
        db::Query q(t, QStringLiteral("SELECT TRIM(RF.RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS RF "
                                      "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                                      "WHERE RF.RDB$RELATION_NAME = 'FACTURAS' AND F.RDB$COMPUTED_BLR IS NULL "
                                      "ORDER BY RF.RDB$FIELD_POSITION"));
        q.execute();
        while (q.next()) cols << q.field(0).asString();
    }
    int minimo = 0;
    {
        db::Query q(t, QStringLiteral("SELECT MIN(ANO) FROM FACTURAS WHERE EMPRESA = 1"));
        q.execute();
        q.next();
        minimo = q.field(0).asInt();
    }
    int existentes = cuenta(t);
    if (existentes == 0) return;
    for (int d = 100; existentes < n; d += 100) {
        QStringList origen = cols;
        origen.replaceInStrings(QRegularExpression(QStringLiteral("^ANO$")), QStringLiteral("ANO - ") + QString::number(d));
        // Integers of this tool only go into the statement.
        db::Query q(t, QStringLiteral("INSERT INTO FACTURAS (%1) SELECT %2 FROM FACTURAS WHERE EMPRESA = 1 AND ANO >= %3 "
                                      "ORDER BY ANO, SERIE, NUMERO ROWS %4")
                           .arg(cols.join(QLatin1Char(',')), origen.join(QLatin1Char(',')), QString::number(minimo),
                                QString::number(n - existentes)));
        q.execute();
        existentes = cuenta(t);
    }
    t.commit();
}

} // namespace

int main(int argc, char** argv)
{
    bench::ListCommandLine args;
    if (const int exit = bench::readListCommandLine(argc, argv, kUsage, "invoices", args); exit >= 0) return exit;
    QApplication app(argc, argv);
    bench::ListCompany company(args, copiaFacturas);
    TContextoSesion& sesion = company.session();

    const auto pasos = bench::timeYearListInSteps<sales::TfrmFacturasPrincipal>(sesion);
    sales::TfrmFacturasPrincipal& w = *pasos.window;

    QElapsedTimer t;
    t.start();
    w.records()->fetchAll();
    const double completo = bench::seconds(t);
    const int total = w.records()->rowCount();

    std::printf("invoices of the company:              %d\n", total);
    bench::printYearListSteps("", "every invoice:", pasos);
    std::printf("reading every remaining row:          %8.3f s\n", completo);
    return 0;
}
