/*
 * Exercises the database builder and the engine's folders against real files in temporary
 * directories. The builder is tested with two competing processes, with a fill that fails and with
 * a stale work file, each time checking the finished database and that no work files remain. For
 * the race the test program starts itself twice, passing the target path through the environment
 * and reading the outcome from standard output. The folder tests tamper with links, permissions
 * and ownership and expect either a repair or a refusal.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "db/Connection.h"
#include "db/DatabaseBuilder.h"
#include "db/Engine.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/ScriptRunner.h"
#include "db/Transaction.h"

namespace {

// Hands the target path to the child processes; when it is not set, the child test skips itself.
const char* const kChildTarget = "VELMORA_BUILDER_CHILD_TARGET";

void fillSlowly(db::Connection& c)
{
    db::ScriptRunner::run(c, QStringLiteral("CREATE TABLE HECHO (ID INTEGER NOT NULL PRIMARY KEY);\n"
                                            "INSERT INTO HECHO VALUES (1);\nCOMMIT;\n"));
    // Long enough for the other builder to arrive while this one holds the lock.
    QThread::msleep(400);
}

// Also checks that the finished database no longer carries the mark of an unfinished build.
int rowsOfHecho(const QString& path)
{
    db::ConnectionParams p;
    p.path = path;
    db::Connection c;
    c.open(p);
    EXPECT_FALSE(db::isUnfinishedBuild(c));
    db::Transaction t(c);
    db::Query q(t, QStringLiteral("SELECT COUNT(*) FROM HECHO"));
    q.execute();
    q.next();
    return q.field(0).asInt();
}

// Hidden files are asked for explicitly, since a plain listing would omit work files whose names
// begin with a dot.
QStringList leftovers(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("*.nueva")}, QDir::Files | QDir::Hidden);
}

} // namespace

// Run as a child process by the test below: builds the database named in the environment.
TEST(DatabaseBuilderChild, Build)
{
    const QString target = qEnvironmentVariable(kChildTarget);
    if (target.isEmpty()) GTEST_SKIP() << "only run as a child of DatabaseBuilder.TwoProcessesBuildOneDatabase";
    db::ConnectionParams p;
    p.path = target;
    const bool built = db::buildDatabase(p, fillSlowly);
    // The parent learns from this word who built the database; failures reach it through the exit
    // code.
    std::printf("%s\n", built ? "BUILT" : "FOUND");
}

TEST(DatabaseBuilder, TwoProcessesBuildOneDatabase)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("TRANSPORTES.FDB"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildTarget), target);
    QProcess a, b;
    // Both children are started before either is waited for, so that their builds can overlap.
    for (QProcess* p : {&a, &b}) {
        p->setProcessEnvironment(env);
        p->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=DatabaseBuilderChild.Build")});
    }
    QStringList outcomes;
    for (QProcess* p : {&a, &b}) {
        // Up to two minutes for each child.
        ASSERT_TRUE(p->waitForFinished(120000));
        ASSERT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
        const QString out = QString::fromUtf8(p->readAllStandardOutput());
        outcomes << (out.contains(QLatin1String("BUILT")) ? QStringLiteral("BUILT") : QStringLiteral("FOUND"));
    }
    // Either process may win, so the outcomes are sorted before they are compared: exactly one
    // must have built and the other found the database.
    outcomes.sort();
    EXPECT_EQ(outcomes, (QStringList{QStringLiteral("BUILT"), QStringLiteral("FOUND")}));
    EXPECT_EQ(rowsOfHecho(target), 1);
    EXPECT_TRUE(leftovers(dir.path()).isEmpty()) << leftovers(dir.path()).join(u' ').toStdString();
}

TEST(DatabaseBuilder, FailedFillLeavesNothingAndTheNextBuildSucceeds)
{
    QTemporaryDir dir;
    db::ConnectionParams p;
    p.path = dir.filePath(QStringLiteral("TRANSPORTES.FDB"));
    // The table is already committed when the third statement fails, so undoing a transaction
    // would not be enough: the file itself has to go.
    EXPECT_THROW(db::buildDatabase(p, [](db::Connection& c) {
        db::ScriptRunner::run(c, QStringLiteral("CREATE TABLE HECHO (ID INTEGER);\nCOMMIT;\nESTO NO ES SQL;\n"));
    }), db::Error);
    EXPECT_FALSE(QFileInfo::exists(p.path));
    EXPECT_TRUE(leftovers(dir.path()).isEmpty());

    // A leftover of a builder that died is cleared by the next one.
    QFile stale(p.path + QStringLiteral(".99999-deadbeef.nueva"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    // The earlier failure and the stale file must not stand in the way: the result is true, which
    // means this call built the database.
    EXPECT_TRUE(db::buildDatabase(p, [](db::Connection& c) {
        db::ScriptRunner::run(c, QStringLiteral("CREATE TABLE HECHO (ID INTEGER);\nCOMMIT;\nINSERT INTO HECHO VALUES (7);\nCOMMIT;\n"));
    }));
    EXPECT_EQ(rowsOfHecho(p.path), 1);
    EXPECT_TRUE(leftovers(dir.path()).isEmpty());
    // With the database in place the result is false, and the fill must not even be called.
    EXPECT_FALSE(db::buildDatabase(p, [](db::Connection&) { ADD_FAILURE() << "an existing database is never rebuilt"; }));
}

TEST(DatabaseBuilder, ADatabaseMovedIntoPlaceHalfWayIsRecognised)
{
    QTemporaryDir dir;
    db::ConnectionParams p;
    p.path = dir.filePath(QStringLiteral("A.FDB"));
    db::Connection::createDatabase(p);
    db::Connection c;
    c.open(p);
    EXPECT_FALSE(db::isUnfinishedBuild(c)) << "a database made elsewhere carries no mark";
    // The mark is the comment of the database itself, so this statement alone turns the answer
    // from false to true.
    db::ScriptRunner::run(c, QStringLiteral("COMMENT ON DATABASE IS 'Velmora: base de datos en construcción';\nCOMMIT;\n"));
    EXPECT_TRUE(db::isUnfinishedBuild(c));
}

// Works on one base folder throughout, so each step starts from what the previous one left, and
// permissions are put back before the next refusal is tested.
TEST(EngineFolders, RebuildsLinksAndRefusesFoldersOthersCanWrite)
{
    QTemporaryDir dir;
    // A made-up system folder with just a plugins directory; "ajeno" is the foreign folder that
    // the planted links point to.
    const QString system = dir.filePath(QStringLiteral("sistema"));
    ASSERT_TRUE(QDir().mkpath(system + QStringLiteral("/plugins")));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("ajeno"))));
    const QString base = dir.filePath(QStringLiteral("base"));

    db::EngineFolders f = db::makeEngineFolders(base, system);
    EXPECT_EQ(QFileInfo(f.root + QStringLiteral("/plugins")).symLinkTarget(), system + QStringLiteral("/plugins"));
    EXPECT_TRUE(QFileInfo(f.root + QStringLiteral("/firebird.conf")).isFile());
    EXPECT_TRUE(QFileInfo(f.lock).isDir());

    // A link planted in the root is replaced by the system's.
    QFile::remove(f.root + QStringLiteral("/plugins"));
    // The correct link had to be removed first, since creating a link fails when the name is
    // taken.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("ajeno")), f.root + QStringLiteral("/plugins")));
    f = db::makeEngineFolders(base, system);
    EXPECT_EQ(QFileInfo(f.root + QStringLiteral("/plugins")).symLinkTarget(), system + QStringLiteral("/plugins"));

    // A folder others can write is refused, and so is a link in place of the root.
    ASSERT_EQ(::chmod(QFile::encodeName(base).constData(), 0777), 0);
    EXPECT_THROW(db::makeEngineFolders(base, system), db::Error);
    // Back to owner-only access, so the refusal below can no longer come from the permissions.
    ASSERT_EQ(::chmod(QFile::encodeName(base).constData(), 0700), 0);
    // The real root has to disappear before a link can take its name.
    QDir(f.root).removeRecursively();
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("ajeno")), f.root));
    EXPECT_THROW(db::makeEngineFolders(base, system), db::Error);
}

TEST(EngineFolders, RefusesAFolderOwnedByAnotherUser)
{
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another user";
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("base"));
    ASSERT_TRUE(QDir().mkpath(base));
    // Permissions are set to owner-only, leaving the owner as the reason for the refusal.
    ASSERT_EQ(::chmod(QFile::encodeName(base).constData(), 0700), 0);
    // Changing the owner takes root rights, hence the skip above for other users.
    ASSERT_EQ(::chown(QFile::encodeName(base).constData(), 65534, 65534), 0);
    // Caught by hand instead of with EXPECT_THROW, because the message must show that ownership
    // was the cause and not some other failure.
    try {
        db::makeEngineFolders(base, dir.path());
        ADD_FAILURE() << "a folder of another user was accepted";
    } catch (const db::Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("pertenece a otro usuario"))) << e.message().toStdString();
    }
}
