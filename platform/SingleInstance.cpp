#include "platform/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include "platform/SpecialFolders.h"
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

QString SingleInstance::lockPath(const QString& programFileName)
{
    // In the user's data folder (the one that holds the local database), not the session's
    // runtime folder: a copy started with another runtime folder finds the same marker.
    const QString dir = SpecialFolders::dataHome();
    if (!QDir(dir).exists() && QDir().mkpath(dir))
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QString name = programFileName;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return dir + QLatin1Char('/') + name + QStringLiteral(".instance");
}

bool SingleInstance::acquire(const QString& programFileName)
{
    static QHash<QString, int> held; // fds kept open for the life of the process
    if (held.contains(programFileName))
        return true;
    const int fd = tryLockFile(lockPath(programFileName));
    if (fd == -1)
        return false;
    held.insert(programFileName, fd);
    return true;
}

int SingleInstance::tryLockFile(const QString& path)
{
    const QByteArray p = QFile::encodeName(path);
    const int fd = ::open(p.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return -2; // cannot tell: do not block the user
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace platform
