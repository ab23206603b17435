// Backup and restore through the engine's services, on a real database (embedded or the run's server).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "db/Error.h"
#include "db/Services.h"
#include "testsupport/TestDatabase.h"

using testsupport::exec;
using testsupport::scalar;
using testsupport::TestDatabase;

namespace {

// Creates PRUEBA as well as filling it, so it can run only once per database. The names carry an ñ
// to show that text outside ASCII survives the round trip, and row 7, for example, gets the amount
// 8.75.
void fill(db::Connection& c, int rows)
{
    exec(c, QStringLiteral("CREATE TABLE PRUEBA (ID INTEGER NOT NULL PRIMARY KEY, NOMBRE VARCHAR(40), IMPORTE NUMERIC(18,4))"));
    for (int i = 1; i <= rows; ++i)
        exec(c, QStringLiteral("INSERT INTO PRUEBA VALUES (:I, :N, :M)"),
             {{QStringLiteral("I"), i}, {QStringLiteral("N"), QStringLiteral("Fila ñ %1").arg(i)}, {QStringLiteral("M"), i * 1.25}});
}

} // namespace

TEST(Services, BackupRestoresTheDatabaseAsItWas)
{
    TestDatabase d(TestDatabase::Empty);
    fill(d.connection(), 50);
    const QString fbk = d.dir() + QStringLiteral("/Backup.fbk");
    QStringList lines;
    // The sink returns true to let the backup go on; returning false stops it, as
    // AStoppedBackupLeavesItsFileClosed shows.
    ASSERT_TRUE(db::Services::backup(d.params(), fbk, [&](const QString& l) { if (!l.isEmpty()) lines << l; return true; }));
    EXPECT_TRUE(QFile::exists(fbk));
    EXPECT_FALSE(lines.isEmpty());  // verbose output reached the sink

    // Changes the data after the backup, so that finding 50 rows later can only come from the
    // restored file and not from the database left as it was.
    exec(d.connection(), QStringLiteral("DELETE FROM PRUEBA WHERE ID > 10"));
    // The test's own connection counts as an attachment and would make the restore fail, so it is
    // closed first and opened again afterwards.
    d.connection().close();
    ASSERT_TRUE(db::Services::restore(d.params(), fbk));
    d.connection().open(d.params());
    EXPECT_EQ(scalar(d.connection(), QStringLiteral("SELECT COUNT(*) FROM PRUEBA")).toInt(), 50);
    EXPECT_EQ(scalar(d.connection(), QStringLiteral("SELECT NOMBRE FROM PRUEBA WHERE ID = 7")).toString(), QStringLiteral("Fila ñ 7"));
}

TEST(Services, RestoreIsRefusedWhileAnotherConnectionIsAttached)
{
    TestDatabase d(TestDatabase::Empty);
    fill(d.connection(), 5);
    const QString fbk = d.dir() + QStringLiteral("/Backup.fbk");
    ASSERT_TRUE(db::Services::backup(d.params(), fbk));
    exec(d.connection(), QStringLiteral("DELETE FROM PRUEBA"));

    // d.connection() stays attached: every way in is refused and the data stays.
    EXPECT_EQ(db::Services::otherAttachments(d.params()), 1);
    // Both calls must throw, not wait for the open connection to leave or cut it off.
    EXPECT_THROW(db::Services::shutdownExclusive(d.params()), db::Error);
    EXPECT_THROW(db::Services::restore(d.params(), fbk), db::Error);
    // The rows were deleted after the backup, so a count of 0 shows that the refused restore
    // brought nothing back. The query also shows that the attached connection still works.
    EXPECT_EQ(scalar(d.connection(), QStringLiteral("SELECT COUNT(*) FROM PRUEBA")).toInt(), 0);

    d.connection().close();
    EXPECT_EQ(db::Services::otherAttachments(d.params()), 0);
    // With nobody attached the shutdown goes through, and the restore must work on a database
    // already shut down. The open that follows needs no bringOnline call in between.
    db::Services::shutdownExclusive(d.params());
    ASSERT_TRUE(db::Services::restore(d.params(), fbk));
    d.connection().open(d.params());
    EXPECT_EQ(scalar(d.connection(), QStringLiteral("SELECT COUNT(*) FROM PRUEBA")).toInt(), 5);
}

TEST(Services, ShutdownCanBeUndone)
{
    TestDatabase d(TestDatabase::Empty);
    d.connection().close();
    db::Services::shutdownExclusive(d.params());
    // Undoes the shutdown without a restore; the ordinary open and query after it prove that the
    // database takes connections again.
    db::Services::bringOnline(d.params());
    d.connection().open(d.params());
    EXPECT_EQ(scalar(d.connection(), QStringLiteral("SELECT 1 FROM RDB$DATABASE")).toInt(), 1);
}

TEST(Services, AStoppedBackupLeavesItsFileClosed)
{
    TestDatabase d(TestDatabase::Empty);
    fill(d.connection(), 20);
    const QString fbk = d.dir() + QStringLiteral("/Backup.fbk");
    int seen = 0;
    // The sink answers true to the first two lines and false to the third, so backup must return
    // false, which means stopped and not failed: a failure throws.
    EXPECT_FALSE(db::Services::backup(d.params(), fbk, [&](const QString&) { return ++seen < 3; }));
    EXPECT_EQ(seen, 3);  // nothing more reaches the sink once it said stop
    // The engine has finished with the file: it can be removed at once.
    EXPECT_TRUE(!QFile::exists(fbk) || QFile::remove(fbk));
}

TEST(Services, EngineFailuresAreReported)
{
    TestDatabase d(TestDatabase::Empty);
    // The first call cannot create its file because the folder does not exist, and the second has
    // no file to read. Both must surface as db::Error, not as a false result.
    EXPECT_THROW(db::Services::backup(d.params(), d.dir() + QStringLiteral("/no/existe/Backup.fbk")), db::Error);
    EXPECT_THROW(db::Services::restore(d.params(), d.dir() + QStringLiteral("/falta.fbk")), db::Error);
}
