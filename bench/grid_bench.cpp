// Time to the first screen of a list grid over a large list: the grid with a restored user
// layout shows its first rows while the rest are still unread.
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QWidget>
#include <cstdio>
#include <string>

#include "db/Connection.h"
#include "db/Engine.h"
#include "db/RecordSet.h"
#include "db/ScriptRunner.h"
#include "widgets/GridView.h"

#include "bench/BenchArgs.h"

namespace {

const char* const kUsage =
    "usage: velmora-grid-bench [--database FILE] [ROWS]\n"
    "\n"
    "Times the first screen of the list grid (a restored user layout, fetching on\n"
    "demand) and prints the rows read at that moment next to the total, then the\n"
    "time to read every row, sum a money column and export the grid to .xlsx.\n"
    "\n"
    "Without --database a new embedded database is filled with ROWS generated trip\n"
    "rows (default 100000, at most 5000000). With --database FILE an existing\n"
    "Velmora database (for example the demo data at scale 100) is read: its VIAJES\n"
    "table, ROWS ignored.\n"
    "\n"
    "  --database FILE   an existing database to list\n"
    "  -h, --help        this text\n";

} // namespace

// Measures four steps in a fixed order on an open connection: first screen, remaining rows, column
// sum, export. Each relies on the state the previous one left. Errors travel as exceptions to
// main, which prints them.
int run(db::Connection& c, const QString& select, QTemporaryDir& dir)
{
    // A layout as a user would have saved it: columns moved, one hidden, widths set.
    QByteArray stored;
    {
        // The probe only supplies field names, so it fetches one row at a time, and its scope ends
        // before the clock starts.
        db::RecordSet probe;
        probe.setSelectSql(select);
        probe.setFetchBatch(1);
        probe.open(c);
        widgets::GridLayout l;
        // Reverses the column order and hides the second field. With the 13 fields of the
        // generated table, EMPRESA goes to position 12, OBSERVACIONES to 0, and ANO is hidden.
        for (int i = 0; i < probe.fieldCount(); ++i)
            l.columns.append({probe.fieldDef(i).name, probe.fieldCount() - 1 - i, 90, i != 1});
        stored = l.toBytes();
    }

    QElapsedTimer t;
    // Started before the window exists, so the first screen includes creating the widgets, opening
    // the query and applying the layout.
    t.start();
    QWidget window;
    window.setObjectName(QStringLiteral("frmViajesPrincipal"));
    window.resize(1280, 800);
    db::RecordSet r;
    r.setSelectSql(select);
    r.setFetchBatch(256);
    r.open(c);
    // The window is the parent and deletes the grid, so there is no delete here.
    auto* grid = new widgets::GridView(&window);
    grid->setObjectName(QStringLiteral("cxvwViajes"));
    grid->setRecords(&r);
    grid->applyLayoutBytes(stored);
    grid->resize(1280, 800);
    window.show();
    // Showing the window only queues work; this handles the pending events, so layout and painting
    // fall inside the measured time.
    QCoreApplication::processEvents();
    const double firstScreenMs = t.nsecsElapsed() / 1e6;
    // Must be read before fetchAll, after which it would equal the total.
    const int readAtFirstScreen = r.rowCount();

    t.restart();
    // Times only the rows the first screen left unread, plus the grid's reaction to them.
    r.fetchAll();
    QCoreApplication::processEvents();
    const double allMs = t.nsecsElapsed() / 1e6;
    const int total = r.rowCount();

    t.restart();
    // Runs after fetchAll, so the time is that of adding up and not of reading from the database.
    const Currency sum = grid->columnSum(QStringLiteral("IMPORTE"));
    const double sumMs = t.nsecsElapsed() / 1e6;

    t.restart();
    // Written to the temporary folder, which goes away with the directory object in main.
    grid->exportXlsx(dir.filePath(QStringLiteral("Rejilla.xlsx")));
    const double exportMs = t.nsecsElapsed() / 1e6;

    std::printf("grid first screen:        %8.1f ms, %d of %d rows read at that moment\n", firstScreenMs, readAtFirstScreen, total);
    std::printf("grid, every row read:     %8.0f ms\n", allMs);
    std::printf("sum of IMPORTE:           %8.1f ms (%s)\n", sumMs, sum.toString(2).c_str());
    std::printf("export to .xlsx:          %8.0f ms\n", exportMs);
    return 0;
}

int main(int argc, char** argv)
{
    int rows = 100000;
    std::string database;
    if (const int exit = bench::readCommandLine(argc, argv, kUsage, {rows, 1, 5000000, "rows"}, {"--database", &database}); exit >= 0)
        return exit;
    db::prepareEmbeddedEngine();
    // Has to precede QApplication, which chooses its platform plugin on construction.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    db::ConnectionParams p;
    QString select;
    if (database.empty()) {
        p.path = dir.filePath(QStringLiteral("grid.fdb"));
        db::Connection::createDatabase(p);
        // A connection of its own for filling the table, closed before the measured one opens the
        // same file.
        db::Connection c;
        c.open(p);
        // The terminator changes to ^ because the block contains semicolons of its own. The loop
        // runs inside the engine, sparing a round trip per row. Row 100, for example, gets
        // 2024-04-10, customer 101, 75.00 km and an IMPORTE of 105.01.
        db::ScriptRunner::run(c, QStringLiteral(
            "CREATE TABLE VIAJES (EMPRESA INTEGER NOT NULL, ANO INTEGER NOT NULL, CODIGO INTEGER NOT NULL, FECHA DATE, "
            "CLICODIGO INTEGER, CLIRAZONSOCIAL VARCHAR(100), ORIGEN VARCHAR(60), DESTINO VARCHAR(60), MATRICULA VARCHAR(12), "
            "KILOMETROS NUMERIC(18,2), IMPORTE NUMERIC(18,2), COSTE NUMERIC(18,2), OBSERVACIONES VARCHAR(200), "
            "PRIMARY KEY (EMPRESA, ANO, CODIGO));\n"
            "SET TERM ^ ;\nEXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %1) DO BEGIN "
            "INSERT INTO VIAJES VALUES (1, 2024, :I, DATEADD(MOD(:I, 365) DAY TO DATE '2024-01-01'), MOD(:I, 500) + 1, "
            "'Cliente de prueba ' || MOD(:I, 500), 'Valencia', 'Barcelona ' || MOD(:I, 40), 'M-' || LPAD(MOD(:I, 900), 4, '0'), "
            ":I * 0.75, :I * 1.05 + 0.01, :I * 0.8, 'Viaje ' || :I); I = I + 1; END END^\nSET TERM ; ^\n").arg(rows));
        c.close();
        // The order is that of the primary key, so the engine can follow its index and deliver the
        // first rows without sorting the whole table.
        select = QStringLiteral("SELECT * FROM VIAJES ORDER BY EMPRESA, ANO, CODIGO");
    } else {
        p.path = QString::fromStdString(database);
        select = QStringLiteral("SELECT * FROM VIAJES ORDER BY EMPRESA, ANO, CODIGO");
    }
    db::Connection c;
    // A failure to open or to measure is reported with the database path and ends with exit code
    // 1.
    try {
        c.open(p);
        return run(c, select, dir);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(p.path), e.what());
        return 1;
    }
}


