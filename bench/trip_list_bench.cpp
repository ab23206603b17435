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

QStringList columnas(db::Transaction& t, const QString& tabla)
{
    QStringList c;
    db::Query q(t, QStringLiteral("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = :T "
                                  "ORDER BY RDB$FIELD_POSITION"));
    q.bind(QStringLiteral("T"), tabla).execute();
    while (q.next()) c << q.field(0).asString();
    return c;
}

// Copies the company's trips and lines of the demo years into earlier years until it has n trips.
void copiaViajes(db::Connection& c, int n)
{
    db::Transaction t(c);
    const QStringList cv = columnas(t, QStringLiteral("VIAJES")), cl = columnas(t, QStringLiteral("VIAJESLINEAS"));
    // Integers of this tool only go into the statements.
    const auto copia = [&](const QString& tabla, const QStringList& cols, const QString& anoCampo, const QString& codigoCampo, int d,
                           int minimo, int maxCod) {
        QStringList origen = cols;
        origen.replaceInStrings(QRegularExpression(QStringLiteral("^") + anoCampo + QStringLiteral("$")),
                                anoCampo + QStringLiteral(" - ") + QString::number(d));
        return QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %1 WHERE EMPRESA = 1 AND %4 >= %6 AND %5 <= %7")
            .arg(tabla, cols.join(QLatin1Char(',')), origen.join(QLatin1Char(',')), anoCampo, codigoCampo, QString::number(minimo),
                 QString::number(maxCod));
    };
    int minimo = 0, existentes = 0;
    {
        db::Query q(t, QStringLiteral("SELECT MIN(ANO), COUNT(*) FROM VIAJES WHERE EMPRESA = 1"));
        q.execute();
        q.next();
        minimo = int(q.field(0).asInt());
        existentes = int(q.field(1).asInt());
    }
    const int porCopia = existentes;
    for (int d = 100; existentes < n; d += 100) {
        const int faltan = n - existentes;
        int maxCod = 1 << 30;
        if (faltan < porCopia) {
            // The last copy: only enough trips, by number.
            db::Query q(t, QStringLiteral("SELECT CODIGO FROM VIAJES WHERE EMPRESA = 1 AND ANO >= :M ORDER BY CODIGO ROWS 1 TO :F"));
            q.bind(QStringLiteral("M"), minimo).bind(QStringLiteral("F"), faltan).execute();
            while (q.next()) maxCod = int(q.field(0).asInt());
        }
        db::Query v(t, copia(QStringLiteral("VIAJES"), cv, QStringLiteral("ANO"), QStringLiteral("CODIGO"), d, minimo, maxCod));
        v.execute();
        db::Query l(t, copia(QStringLiteral("VIAJESLINEAS"), cl, QStringLiteral("ANO"), QStringLiteral("CODVIAJE"), d, minimo, maxCod));
        l.execute();
        db::Query q(t, QStringLiteral("SELECT COUNT(*) FROM VIAJES WHERE EMPRESA = 1"));
        q.execute();
        q.next();
        existentes = int(q.field(0).asInt());
    }
    t.commit();
}

} // namespace

int main(int argc, char** argv)
{
    bench::ListCommandLine args;
    if (const int exit = bench::readListCommandLine(argc, argv, kUsage, "trips", args); exit >= 0) return exit;
    QApplication app(argc, argv);
    bench::ListCompany company(args, copiaViajes, [](TAjustesEmpresa& e) { e.EmpresaGridSimpleEmpresasCD = false; });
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
