// Times opening the issued-invoice list on a large company: every invoice of every year until
// its first screen is painted, next to reading every row with the footer's figures. Most
// invoices are collected, as in an office's database.
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <cstdio>

#include "bench/ListWindowTiming.h"
#include "core/ContextoSesion.h"
#include "db/Connection.h"
#include "db/Query.h"
#include "db/ScriptRunner.h"
#include "db/Transaction.h"
#include "sales/ui/FacturasPrincipal.h"
#include "widgets/GridView.h"

namespace {

const char* const kUsage =
    "usage: velmora-invoice-list-bench [N] [--input FILE]\n"
    "\n"
    "Builds an embedded transport database with the demo company (ten times the demo\n"
    "data) and copies its issued invoices into earlier years until the company has N\n"
    "invoices (default 100000, at most 1000000), gives a collection to every invoice\n"
    "but one in twenty (movements of ten invoices, one in fifty of them cancelled),\n"
    "then times the invoice list window:\n"
    "opening it with its default filters (split into building, showing and painting the\n"
    "window), and showing every invoice of every year, each until its first screen is\n"
    "shown and then until its footer's figures are; then reading the remaining rows,\n"
    "sorting every row by the customer's name, exporting every row to a workbook, and\n"
    "isql-fb fetching the list's statement with the same values (the floor).\n"
    "\n"
    "  --input FILE   an existing transport database to open instead (its company 1);\n"
    "                 N is then ignored\n"
    "  --keep FILE    copy the database timed to FILE at the end (for --input runs)\n"
    "  -h, --help     this text\n";

// Counts inside the caller's transaction, so copiaFacturas sees the rows it has just inserted and
// not yet committed. An aggregate without GROUP BY returns exactly one row, which is why the
// result of next() is not tested.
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
        // The column list comes from the system tables, so the copy follows the table's current
        // definition. Computed columns are left out because Firebird does not accept values for
        // them, and TRIM removes the padding of the fixed-width system names.
        db::Query q(t, QStringLiteral("SELECT TRIM(RF.RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS RF "
                                      "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                                      "WHERE RF.RDB$RELATION_NAME = 'FACTURAS' AND F.RDB$COMPUTED_BLR IS NULL "
                                      "ORDER BY RF.RDB$FIELD_POSITION"));
        q.execute();
        while (q.next()) cols << q.field(0).asString();
    }
    int minimo = 0;
    {
        // Taken before the first copy: this year separates the original invoices from the copies,
        // which go into earlier years.
        db::Query q(t, QStringLiteral("SELECT MIN(ANO) FROM FACTURAS WHERE EMPRESA = 1"));
        q.execute();
        q.next();
        minimo = q.field(0).asInt();
    }
    int existentes = cuenta(t);
    // With no invoice to copy, each pass would insert nothing and the loop below would never end.
    if (existentes == 0) return;
    // Each pass copies the originals once more, another 100 years back, so the keys do not collide
    // as long as the originals span less than a century. With 30000 invoices and n = 100000, the
    // passes reach 60000, 90000 and 100000, the last one cut to 10000 rows by ROWS.
    for (int d = 100; existentes < n; d += 100) {
        QStringList origen = cols;
        // Only the select list gets the shifted year; the insert list keeps the plain names in the
        // same order. The anchors restrict the change to the column named exactly ANO, not others
        // that contain those letters.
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

// Every invoice without a collection gets one but one in twenty: a movement pays ten invoices
// (the whole total, half of it one time in seven), one movement in fifty is cancelled.
void cobraFacturas(db::Connection& c)
{
    // A script, so that the block's own variables are not taken for parameters.
    db::ScriptRunner::run(c, QStringLiteral(
        "SET TERM ^ ;\nEXECUTE BLOCK AS "
        "DECLARE I INTEGER = 0; DECLARE C INTEGER; DECLARE A INTEGER; DECLARE S VARCHAR(2); DECLARE N INTEGER; "
        "DECLARE T NUMERIC(18,2); "
        "BEGIN "
        "  SELECT COALESCE(MAX(CODIGO), 0) FROM COBRO WHERE EMPRESA = 1 INTO :C; "
        "  FOR SELECT F.ANO, F.SERIE, F.NUMERO, F.TOTAL FROM FACTURAS F WHERE F.EMPRESA = 1 AND NOT EXISTS ("
        "      SELECT 1 FROM COBROVENCIMIENTO CV WHERE CV.EMPRESA = 1 AND CV.VTOFACTIPO = 'FAC' AND CV.VTOFACANO = F.ANO "
        "      AND CV.VTOFACSERIE = F.SERIE AND CV.VTOFACNUMERO = F.NUMERO) "
        "      ORDER BY F.ANO, F.SERIE, F.NUMERO INTO :A, :S, :N, :T DO "
        "  BEGIN "
        "    I = I + 1; "
        "    IF (MOD(I, 20) <> 0) THEN "
        "    BEGIN "
        "      IF (MOD(I, 10) = 1) THEN "
        "      BEGIN "
        "        C = C + 1; "
        "        INSERT INTO COBRO (EMPRESA, CODIGO, CONTRATIPO, IMPORTE, VENCIMIENTO, CANCELADO) "
        "          VALUES (1, :C, 'Cliente', 0, DATE '2026-01-15', IIF(MOD(:C, 50) = 0, 1, 0)); "
        "      END "
        "      INSERT INTO COBROVENCIMIENTO (EMPRESA, COBCODIGO, VTOFACTIPO, VTOFACANO, VTOFACSERIE, VTOFACNUMERO, "
        "        VTOCODIGOVENCIMIENTO, IMPORTE) VALUES (1, :C, 'FAC', :A, :S, :N, 1, IIF(MOD(:I, 7) = 0, :T / 2, :T)); "
        "    END "
        "  END "
        "END^\nSET TERM ; ^\n"));
    // One read of every invoice, so that the engine collects the versions the fill left behind
    // (as it would in the hours after an upgrade) before anything is timed.
    db::Transaction t(c, db::TransactionOptions{db::Isolation::ReadCommitted, true});
    db::Query q(t, QStringLiteral("SELECT COUNT(*) FROM FACTURAS"));
    q.execute();
    q.next();
    q.close();
    t.commit();
}

} // namespace

int main(int argc, char** argv)
{
    bench::ListCommandLine args;
    if (const int exit = bench::readListCommandLine(argc, argv, kUsage, "invoices", args); exit >= 0) return exit;
    QApplication app(argc, argv);
    bench::ListCompany company(args, [](db::Connection& c, int n) {
        copiaFacturas(c, n);
        cobraFacturas(c);
    });
    TContextoSesion& sesion = company.session();

    auto pasos = bench::timeYearListInSteps<sales::TfrmFacturasPrincipal>(sesion);
    sales::TfrmFacturasPrincipal& w = *pasos.window;

    const bench::WholeListTimes completo = bench::timeWholeList(w.grid(), QStringLiteral("CLIRAZONSOCIAL"), company.path());
    const int total = w.records()->rowCount();

    int vencimientos = 0, cancelados = 0;
    {
        db::Transaction lee(company.connection(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
        db::Query q(lee, QStringLiteral("SELECT COUNT(*), COUNT(NULLIF(COALESCE(C.CANCELADO, 0), 0)) FROM COBROVENCIMIENTO CV "
                                        "LEFT JOIN COBRO C ON C.EMPRESA = CV.EMPRESA AND C.CODIGO = CV.COBCODIGO "
                                        "WHERE CV.EMPRESA = 1 AND CV.VTOFACTIPO = 'FAC'"));
        q.execute();
        q.next();
        vencimientos = q.field(0).asInt();
        cancelados = q.field(1).asInt();
        q.close();
        lee.commit();
    }
    std::printf("invoices of the company:              %d\n", total);
    std::printf("collected due items of invoices:      %d (%d of cancelled movements)\n", vencimientos, cancelados);
    bench::printYearListSteps("", "every invoice:", pasos);
    bench::printWholeList("", completo);
    pasos.window.reset();
    return company.keep(args.keep) ? 0 : 1;
}
