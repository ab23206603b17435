// Opens 100,000 rows x 30 columns into a record set and into the table model (first screen and
// all rows), next to isql-fb reading the same rows to /dev/null.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "db/Connection.h"
#include "db/Engine.h"
#include "db/RecordSet.h"
#include "db/ScriptRunner.h"
#include "widgets/RecordSetModel.h"

#include "bench/BenchArgs.h"

namespace {

// Compares several ways of reading one wide generated table, then measures writing to it. The
// table is filled first and the connection closed while isql-fb reads it in its own process. After
// reopening, the same SELECT goes into a plain record set and then into a grid model that fetches
// on demand. The inserts come last, so every read sees the same rows.
const char* const kUsage =
    "usage: velmora-recordset-bench [ROWS]\n"
    "\n"
    "Fills a new embedded database with ROWS generated rows of 30 columns\n"
    "(default 100000, at most 10000000) and times opening them into a record\n"
    "set, the first screen of a grid and all rows of the grid model, next to\n"
    "isql-fb reading the same rows to /dev/null; then applies up to 20000 cached\n"
    "inserts in one transaction.\n"
    "\n"
    "  -h, --help    this text\n";

} // namespace

int main(int argc, char** argv)
{
    int rows = 100000;
    if (const int exit = bench::readCommandLine(argc, argv, kUsage, {rows, 1, 10000000, "rows"}); exit >= 0)
        return exit;
    db::prepareEmbeddedEngine();
    // Has to be set before QApplication is constructed, which is when Qt chooses its platform
    // plugin; with offscreen no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    db::ConnectionParams p;
    p.path = dir.filePath(QStringLiteral("rs.fdb"));
    db::Connection::createDatabase(p);
    db::Connection c;
    c.open(p);
    QString ddl = QStringLiteral("CREATE TABLE ANCHA (ID INTEGER NOT NULL PRIMARY KEY");
    QString sets;
    // Columns 1 to 29 rotate through NUMERIC, DATE and VARCHAR (remainders 1, 2 and 0) and make 30
    // with ID. The value expression is added in the same pass, because the INSERT has no column
    // list and matches values by position.
    for (int i = 1; i < 30; ++i) {
        const int kind = i % 3;
        ddl += kind == 0 ? QStringLiteral(", C%1 VARCHAR(40)").arg(i) : kind == 1 ? QStringLiteral(", C%1 NUMERIC(18,4)").arg(i) : QStringLiteral(", C%1 DATE").arg(i);
        sets += kind == 0 ? QStringLiteral(", 'Texto de la columna %1 ' || :I").arg(i) : kind == 1 ? QStringLiteral(", :I * 1.25") : QStringLiteral(", DATEADD(MOD(:I, 365) DAY TO DATE '2024-01-01')");
    }
    ddl += QStringLiteral(");\n");
    // The row count replaces %1 and the value expressions %2, each starting with its own comma
    // after the ID.
    db::ScriptRunner::run(c, ddl + QStringLiteral(
        "SET TERM ^ ;\nEXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %1) DO BEGIN "
        "INSERT INTO ANCHA VALUES (:I%2); I = I + 1; END END^\nSET TERM ; ^\n").arg(rows).arg(sets));
    c.close();

    QElapsedTimer t;
    // isql-fb reading every row to /dev/null.
    const QString script = dir.filePath(QStringLiteral("sel.sql"));
    {
        QFile f(script);
        f.open(QIODevice::WriteOnly);
        f.write("SELECT * FROM ANCHA;\n");
    }
    QProcess isql;
    isql.setStandardOutputFile(QProcess::nullDevice());
    // Starting the process and connecting count towards the isql-fb time.
    t.start();
    isql.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-i"), script, p.path});
    // -1 waits without a time limit, which large row counts need.
    isql.waitForFinished(-1);
    const double isqlMs = t.nsecsElapsed() / 1e6;

    c.open(p);
    // All rows into a record set.
    t.restart();
    {
        // The inner block destroys the record set before the time is taken, so releasing the rows
        // is included.
        db::RecordSet r;
        r.setSelectSql(QStringLiteral("SELECT * FROM ANCHA"));
        r.open(c);
    }
    const double allMs = t.nsecsElapsed() / 1e6;

    // First screen of a grid: fetch on demand.
    t.restart();
    db::RecordSet r;
    r.setSelectSql(QStringLiteral("SELECT * FROM ANCHA"));
    // Reads in batches of 256 rows from the start, so it is set before open.
    r.setFetchBatch(256);
    r.open(c);
    widgets::RecordSetModel model(&r);
    QTableView view;
    view.setModel(&model);
    view.resize(1200, 800);
    view.show();
    // Handles the pending show and paint events, without which the time would stop before the grid
    // is drawn.
    QCoreApplication::processEvents();
    const double firstScreenMs = t.nsecsElapsed() / 1e6;
    // Taken before the loop below fetches the rest, so it tells how many rows the first screen
    // needed.
    const int shown = model.rowCount();
    while (model.canFetchMore({})) model.fetchMore({});
    // The timer was not restarted, so this total includes the first screen.
    const double modelAllMs = t.nsecsElapsed() / 1e6;

    // Cached inserts of the same shape applied in one transaction.
    const int inserts = std::min(rows, 20000);
    db::RecordSet w;
    // The generated IDs start at 1, so this matches no row and the set opens empty with the
    // table's columns.
    w.setSelectSql(QStringLiteral("SELECT * FROM ANCHA WHERE ID < 0"));
    w.setUpdateTable(QStringLiteral("ANCHA"), {QStringLiteral("ID")});
    w.setCachedUpdates(true);
    w.open(c);
    QList<QVariantList> batch;
    for (int n = 1; n <= inserts; ++n) {
        // The IDs continue after the last generated one, 100001 onwards for 100000 rows, so the
        // primary key is not violated.
        QVariantList v{rows + n};
        for (int i = 1; i < 30; ++i) {
            // Must follow the same rotation as the table definition, or values would land in
            // columns of another type.
            const int kind = i % 3;
            // 12500 is 1.25 with four decimals, so the amounts follow the same rule as the
            // generated rows: n = 4 gives 5.
            v.append(kind == 0 ? QVariant(QStringLiteral("Nueva %1").arg(n))
                     : kind == 1 ? QVariant::fromValue(Currency::fromRaw(n * 12500))
                                 : QVariant(QDate(2024, 1, 1).addDays(n % 365)));
        }
        batch.append(v);
    }
    w.appendRows(batch);
    // Restarted after the rows are queued, so only sending and committing them is timed.
    t.restart();
    db::RecordSet::applyAll(c, {&w});
    const double applyMs = t.nsecsElapsed() / 1e6;

    printf("rows: %d x 30 columns\n", rows);
    printf("isql-fb to /dev/null:        %8.0f ms\n", isqlMs);
    // A ratio below 1 means the record set was faster: 400 ms against 500 ms gives 0.80.
    printf("record set, all rows:        %8.0f ms (ratio to isql %.2f, goal <= 1)\n", allMs, allMs / isqlMs);
    printf("grid first screen:           %8.1f ms (%d rows read so far)\n", firstScreenMs, shown);
    printf("grid model, all rows:        %8.0f ms\n", modelAllMs);
    printf("apply %6d cached inserts: %8.0f ms (%.0f rows/s)\n", inserts, applyMs, inserts / (applyMs / 1000));
    return 0;
}
