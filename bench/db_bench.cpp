// Bulk insert and read of 100,000 rows through the db layer, next to isql-fb doing the same
// on the same table. Prints the times and the ratios.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

#include "db/Connection.h"
#include "db/Engine.h"
#include "db/Query.h"
#include "db/ScriptRunner.h"
#include "db/Transaction.h"

#include "bench/BenchArgs.h"

namespace {

// Creates two databases with the same table, fills one through the db layer and the other from a
// generated script, then reads both in full. The two sides must generate equal rows, so a change
// to the values bound in one loop has to be repeated in the text written by the other. Each side
// is timed from opening its database to closing it, and for the external tool that includes
// starting the process. Creating the databases and writing the scripts stay outside the timings.
const char* const kUsage =
    "usage: velmora-db-bench [ROWS]\n"
    "\n"
    "Inserts ROWS generated rows (default 100000, at most 10000000) into a new\n"
    "embedded database through the db layer in one transaction and reads them\n"
    "back, next to isql-fb doing the same on the same table, and prints the\n"
    "times and their ratios. The rows are generated: the point is the comparison\n"
    "with isql-fb on identical data.\n"
    "\n"
    "  -h, --help    this text\n";

// IMPORTE keeps four decimals, the same scale as the raw amounts that both fill loops compute.
const char* kTable =
    "CREATE TABLE BENCH (ID INTEGER NOT NULL PRIMARY KEY, NOMBRE VARCHAR(60), IMPORTE NUMERIC(18,4), "
    "FECHA DATE, NOTA VARCHAR(120));";

// Returns the wall time in milliseconds from launch to exit. A non-zero exit code is reported on
// stderr, but the time is returned all the same.
double runIsql(const QString& db, const QString& script, bool discardOutput)
{
    QProcess p;
    // Sends the output to the null device, so the rows of a large SELECT are neither shown nor
    // collected in this process.
    if (discardOutput) p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-i"), script, db});
    // -1 waits without limit; the default of 30 seconds could cut a large run short.
    p.waitForFinished(-1);
    const double ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
    if (p.exitCode() != 0) fprintf(stderr, "isql-fb: %s\n", p.readAllStandardError().constData());
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    int rows = 100000;
    if (const int exit = bench::readCommandLine(argc, argv, kUsage, {rows, 1, 10000000, "rows"}); exit >= 0)
        return exit;
    db::prepareEmbeddedEngine();
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;

    // The connection is local, so it is gone before the timed parts open the file again.
    auto makeDb = [&](const QString& name) {
        db::ConnectionParams p;
        p.path = dir.filePath(name);
        db::Connection::createDatabase(p);
        db::Connection c;
        c.open(p);
        db::ScriptRunner::run(c, QString::fromLatin1(kTable));
        return p;
    };
    const db::ConnectionParams ours = makeDb(QStringLiteral("ours.fdb"));
    const db::ConnectionParams theirs = makeDb(QStringLiteral("isql.fdb"));

    // Insert through the layer: one prepared statement, one transaction.
    QElapsedTimer t;
    t.start();
    {
        // Connection, transaction and query live in this block, so their closing falls before the
        // time is read.
        db::Connection c;
        c.open(ours);
        db::Transaction tr(c);
        db::Query q(tr, QStringLiteral("INSERT INTO BENCH (ID, NOMBRE, IMPORTE, FECHA, NOTA) VALUES (:ID, :NOMBRE, :IMPORTE, :FECHA, :NOTA)"));
        const QDate base(2024, 1, 1);
        // The cast to qint64 comes before the multiplication because a 32-bit product would
        // overflow from row 173,956 on. Dates repeat every 365 rows: row 1 gets 2 January, row 364
        // 30 December and row 365 1 January again.
        for (int i = 1; i <= rows; ++i) {
            q.bind("ID", i).bind("NOMBRE", QStringLiteral("Cliente %1").arg(i))
                .bind("IMPORTE", Currency::fromRaw(qint64(i) * 12345)).bind("FECHA", base.addDays(i % 365))
                .bind("NOTA", QStringLiteral("Transporte de contenedor número %1").arg(i));
            q.execute();
        }
        tr.commit();
    }
    const double insertOurs = static_cast<double>(t.nsecsElapsed()) / 1e6;

    // The same rows through isql-fb.
    const QString script = dir.filePath(QStringLiteral("insert.sql"));
    {
        QFile f(script);
        f.open(QIODevice::WriteOnly);
        QByteArray buf;
        const QDate base(2024, 1, 1);
        for (int i = 1; i <= rows; ++i) {
            const qint64 raw = qint64(i) * 12345;
            // The amount is written as whole part and four padded decimals: row 13 has raw 160485
            // and becomes 16.0485, where unpadded it would read 16.485. The first arg() fills
            // every %1, so the number goes into ID, name and note at once.
            buf += QStringLiteral("INSERT INTO BENCH (ID, NOMBRE, IMPORTE, FECHA, NOTA) VALUES (%1, 'Cliente %1', %2.%3, '%4', 'Transporte de contenedor número %1');\n")
                       .arg(i).arg(raw / 10000).arg(raw % 10000, 4, 10, QLatin1Char('0'))
                       .arg(base.addDays(i % 365).toString(Qt::ISODate)).toUtf8();
            // Writes out whenever the text passes 1 MiB, so memory use does not grow with the row
            // count.
            if (buf.size() > (1 << 20)) { f.write(buf); buf.clear(); }
        }
        // One commit at the end puts all rows in a single transaction, as on the db layer's side.
        // The file is closed with the block, before isql-fb reads it.
        buf += "COMMIT;\n";
        f.write(buf);
    }
    const double insertIsql = runIsql(theirs.path, script, true);

    // Read every row back.
    t.restart();
    qint64 checksum = 0;
    {
        db::Connection c;
        c.open(ours);
        db::Transaction tr(c, db::TransactionOptions{db::Isolation::Snapshot, true});
        db::Query q(tr, QStringLiteral("SELECT ID, NOMBRE, IMPORTE, FECHA, NOTA FROM BENCH"));
        q.execute();
        while (q.next()) {
            // Touches all five columns, so each value is fetched and converted. Row 1 adds 1 +
            // 12345 + 9 + 2 + 33 = 12390. The sum is printed but not compared with anything.
            checksum += q.field(0).asInt64() + q.field(2).asCurrency().raw() + q.field(1).asString().size()
                + q.field(3).asDate().day() + q.field(4).asString().size();
        }
    }
    const double readOurs = static_cast<double>(t.nsecsElapsed()) / 1e6;
    const QString select = dir.filePath(QStringLiteral("select.sql"));
    {
        QFile f(select);
        f.open(QIODevice::WriteOnly);
        f.write("SELECT ID, NOMBRE, IMPORTE, FECHA, NOTA FROM BENCH;\n");
    }
    const double readIsql = runIsql(theirs.path, select, true);

    printf("rows: %d (checksum %lld)\n", rows, static_cast<long long>(checksum));
    // A ratio below 1 means the db layer was faster: 900 ms against 1200 ms gives 0.75. The goals
    // are only printed; missing one does not change the exit code.
    printf("insert, one transaction: db layer %.0f ms, isql-fb %.0f ms, ratio %.2f (goal <= 1.5)\n",
           insertOurs, insertIsql, insertOurs / insertIsql);
    printf("read all rows:           db layer %.0f ms, isql-fb %.0f ms, ratio %.2f (goal < 1)\n",
           readOurs, readIsql, readOurs / readIsql);
    return 0;
}
