/*
 * Creates a database under a temporary name and publishes it only once it is filled. The database
 * comment serves as a progress mark: it is set to unfinished before the caller's fill function
 * runs and to complete afterwards, each in a committed transaction. isUnfinishedBuild later reads
 * that comment back from the system table. The folder lock is held from before the existence test
 * until buildDatabase returns.
 */
#include "db/DatabaseBuilder.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "db/Error.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "platform/ExclusiveLock.h"
#include "platform/SystemError.h"

namespace db {

namespace {

// Compared by exact text, so changing it would stop earlier unfinished databases from being
// recognised.
const char* const kUnfinishedMark = "Velmora: base de datos en construcción";
const char* const kCompleteMark = "Velmora: base de datos completa";
const char* const kTempSuffix = ".nueva";

void setMark(Connection& c, const char* mark)
{
    Transaction t(c);
    // The mark is pasted in as a quoted literal, so it must not contain a single quote.
    Query q(t, QStringLiteral("COMMENT ON DATABASE IS '%1'").arg(QString::fromUtf8(mark)));
    q.execute();
    t.commit();
}

// Leftovers of builders that died: only the lock holder builds, so any is stale.
void removeStaleTemporaries(const QFileInfo& target)
{
    QDir dir = target.absoluteDir();
    // The pattern must keep matching the names buildDatabase makes, or leftovers would pile up.
    const QStringList stale = dir.entryList({target.fileName() + QStringLiteral(".*") + QLatin1String(kTempSuffix)},
                                            QDir::Files | QDir::Hidden);
    for (const QString& name : stale)
        dir.remove(name);
}

} // namespace

bool buildDatabase(const ConnectionParams& target, const std::function<void(Connection&)>& fill, int pageSize)
{
    if (!target.server.isEmpty())
        throw Error(QStringLiteral("Solo se crean bases de datos locales."));
    const QFileInfo info(target.path);
    const QString folder = info.absolutePath();
    // The folder has to exist before it can be locked.
    if (!QDir().mkpath(folder))
        throw Error(QStringLiteral("No se puede crear la carpeta %1.").arg(QDir::toNativeSeparators(folder)));
    const platform::ExclusiveLock lock(folder, platform::ExclusiveLock::Target::Folder);
    if (!lock.locked())
        throw Error(QString::fromUtf8(lock.failedToOpen() ? "No se puede abrir la carpeta %1: %2." : "No se puede bloquear la carpeta %1: %2.")
                        .arg(QDir::toNativeSeparators(folder), platform::systemErrorText(lock.error())));
    // Tested only once the lock is held; an earlier answer could be out of date by now.
    if (QFileInfo::exists(target.path))
        return false; // built by another process while this one waited
    removeStaleTemporaries(info);

    ConnectionParams tmp = target;
    // The name extends the target's own, as in datos.fdb.1234-0a1b2c3d.nueva, which keeps it in
    // the same folder: a hard link cannot cross file systems.
    tmp.path = info.absoluteFilePath() + QStringLiteral(".%1-%2")
                                             .arg(::getpid())
                                             .arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'))
               + QLatin1String(kTempSuffix);
    const QByteArray tmpName = QFile::encodeName(tmp.path);
    try {
        // Built without waiting for the disk on each statement, then made safe before first use.
        Connection::createDatabase(tmp, pageSize, false);
        {
            Connection c;
            c.open(tmp);
            // Committed before fill, so a build cut short at any later point still carries the
            // mark.
            setMark(c, kUnfinishedMark);
            fill(c);
            setMark(c, kCompleteMark);
            // Closed before setForcedWrites makes its own attachment to the same file.
            c.close();
        }
        Connection::setForcedWrites(tmp, true);
        // link() fails if the target has appeared meanwhile, and that is reported as an error, not
        // as false.
        if (::link(tmpName.constData(), QFile::encodeName(target.path).constData()) != 0)
            throw Error(QStringLiteral("No se puede crear la base de datos %1: %2.")
                            .arg(QDir::toNativeSeparators(target.path), platform::systemErrorText(errno)));
    } catch (...) {
        ::unlink(tmpName.constData());
        // The link is the last step that can throw, so the target has not been created by this
        // call.
        throw;
    }
    ::unlink(tmpName.constData());
    // Removing the temporary name leaves the data in place, now reachable through the target name.
    return true;
}

bool isUnfinishedBuild(Connection& c)
{
    Transaction t(c, Isolation::ReadCommitted);
    Query q(t, QStringLiteral("SELECT RDB$DESCRIPTION FROM RDB$DATABASE"));
    q.execute();
    // A database with no comment was never marked, so it counts as finished.
    if (!q.next() || q.field(0).isNull()) return false;
    return q.field(0).asString() == QString::fromUtf8(kUnfinishedMark);
}

} // namespace db
