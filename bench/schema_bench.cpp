// Cost of what the transport database keeps by itself, on a fresh database made from the master
// script: an invoice billing N trips (line inserts, commit-time summary, header re-post), a
// treasury movement settling N due items, and a remittance of N movements. Prints the times.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

#include "db/Connection.h"
#include "db/Engine.h"
#include "db/Query.h"
#include "db/ScriptRunner.h"
#include "db/Transaction.h"

#include "bench/BenchArgs.h"
#include "bench/BenchDatabase.h"

namespace {

const char* const kUsage =
    "usage: velmora-schema-bench [N] [--schema FILE]\n"
    "\n"
    "Makes a fresh embedded transport database from the master script and times\n"
    "what the database keeps by itself: an invoice billing N trips (line inserts,\n"
    "commit-time summary, header re-post), a treasury movement settling N due\n"
    "items and a remittance of N movements (default 300, at most 1000000).\n"
    "\n"
    "  --schema FILE  the master script to load (default the one the build\n"
    "                 assembled)\n"
    "  -h, --help     this text\n";

// Prepares and runs a statement once, for SQL without parameters. It does not commit; the caller
// decides where the transaction ends, and so which timing the commit falls in.
void exec(db::Transaction& t, const QString& sql)
{
    db::Query q(t, sql);
    q.execute();
}

double msSince(const QElapsedTimer& t)
{
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    int n = 300;
    std::string scriptArg;
    if (const int exit = bench::readCommandLine(argc, argv, kUsage, {n, 1, 1000000, "items"}, {"--schema", &scriptArg}); exit >= 0)
        return exit;
    QString script;
    // Follows the same convention as the command line: a negative result means `script` now names
    // the file to load, anything else is the exit code.
    if (const int exit = bench::masterScript(kUsage, scriptArg, QStringLiteral(VELMORA_TRANSPORTES_SQL), script); exit >= 0)
        return exit;
    db::prepareEmbeddedEngine();
    QCoreApplication app(argc, argv);
    bench::ScratchDatabase base;
    // A reference into `base`, which therefore has to live as long as every transaction and query
    // below.
    db::Connection& c = base.connection;
    QElapsedTimer t;
    t.start();
    db::ScriptRunner::runFile(c, script);
    std::printf("master script loaded: %.0f ms\n", msSince(t));

    {
        // Preparation outside the printed times: the trips that the invoice lines will refer to.
        // Trip codes run from 1 to n, the same numbers the lines use later, and each trip gets one
        // line of its own.
        db::Transaction tr(c);
        db::Query trip(tr, "INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, ORDERCLIENTE, VEHICULOMATRICULA) VALUES (1, 2024, :C, :R, '1234ABC')");
        db::Query line(tr, "INSERT INTO VIAJESLINEAS (EMPRESA, ANO, CODVIAJE, NUMEROLINEA) VALUES (1, 2024, :C, 1)");
        for (int i = 1; i <= n; ++i) {
            // The statement is prepared once and run again with new values, so the loop does not
            // pay for parsing the SQL n times.
            trip.bind("C", i).bind("R", QStringLiteral("PED-%1").arg(i)).execute();
            line.bind("C", i).execute();
        }
        tr.commit();
    }

    // An invoice billing n trips, line by line, then committed.
    {
        db::Transaction tr(c);
        // Restarted once the transaction is open. The first figure therefore covers the invoice
        // header, preparing the line statement and the n line inserts, but not the start of the
        // transaction.
        t.restart();
        exec(tr, "INSERT INTO FACTURAS (EMPRESA, ANO, SERIE, NUMERO) VALUES (1, 2024, 'T', 1)");
        db::Query line(tr, "INSERT INTO FACTURASLINEAS (EMPRESA, ANO, SERIE, NUMERO, CODIGOLINEA, TIPOALBARAN, ALBANO, ALBNUMERO, "
                           "PRECIO, UNIDADES, IMPORTE) VALUES (1, 2024, 'T', 1, :L, 'TRANSPORTE', 2024, :L, 100, 1, 100)");
        for (int i = 1; i <= n; ++i)
            line.bind("L", i).execute();
        const double lines = msSince(t);
        t.restart();
        // Timed by itself, because work the database leaves until commit would otherwise be hidden
        // in the time of the inserts.
        tr.commit();
        const double commit = msSince(t);
        t.restart();
        // The same transaction object is used again after its commit. The condition names the
        // number alone, which is enough while the T invoice is the one invoice made here; series
        // C, which also has a number 1, is inserted in the next block, so the order of the blocks
        // matters.
        exec(tr, "UPDATE FACTURAS SET TOTAL = 100 WHERE NUMERO = 1");
        tr.commit();
        // The third figure is read while the arguments are evaluated, so it spans the update and
        // its commit.
        std::printf("invoice of %d trips: lines %.0f ms, commit with summary %.0f ms, header re-post %.0f ms\n",
                    n, lines, commit, msSince(t));
    }

    // A movement settling n due items of n invoices, and a remittance of n movements.
    {
        db::Transaction tr(c);
        // Preparation again: n invoices of 10, each with one due item for the full amount. They
        // are committed before the clock restarts, so their cost stays out of the settlement
        // figure.
        db::Query inv(tr, "INSERT INTO FACTURAS (EMPRESA, ANO, SERIE, NUMERO, TOTAL) VALUES (1, 2024, 'C', :N, 10)");
        db::Query vto(tr, "INSERT INTO FACVENCIMIENTO (EMPRESA, FACANO, FACSERIE, FACNUMERO, CODIGOVENCIMIENTO, IMPORTE, "
                          "VTOTEORICO) VALUES (1, 2024, 'C', :N, 1, 10, '2024-06-30')");
        for (int i = 1; i <= n; ++i) {
            inv.bind("N", i).execute();
            vto.bind("N", i).execute();
        }
        tr.commit();
        t.restart();
        // The movement goes in first with amount 0, then n items of 10 are attached to it. The
        // clock runs from this insert through the commit.
        exec(tr, "INSERT INTO COBRO (EMPRESA, CODIGO, IMPORTE) VALUES (1, 1, 0)");
        // There is no column list, so the values depend on the number and order of the table's
        // columns in the master script. A change to that table has to be matched here.
        db::Query item(tr, "INSERT INTO COBROVENCIMIENTO VALUES (1, 1, 'FAC', 2024, 'C', :N, 1, 10)");
        for (int i = 1; i <= n; ++i)
            item.bind("N", i).execute();
        tr.commit();
        std::printf("movement settling %d due items: %.0f ms\n", n, msSince(t));

        t.restart();
        exec(tr, "INSERT INTO REMESA (EMPRESA, CODIGO) VALUES (1, 1)");
        db::Query mov(tr, "INSERT INTO COBRO (EMPRESA, CODIGO, IMPORTE, REMESA) VALUES (1, :C, 10, 1)");
        // Codes start at 2 because movement 1 is the settling one above: with n = 300 they run
        // from 2 to 301. Each carries remittance 1, which is inserted just before them.
        for (int i = 2; i <= n + 1; ++i)
            mov.bind("C", i).execute();
        tr.commit();
        std::printf("remittance of %d movements: %.0f ms\n", n, msSince(t));
    }
    return 0;
}
