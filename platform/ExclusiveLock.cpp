/*
 * Takes a blocking flock on a descriptor that the constructor opens and the destructor closes,
 * keeping the errno of whichever step failed.
 */
#include "platform/ExclusiveLock.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

ExclusiveLock::ExclusiveLock(const QString& path, Target target)
{
    const QByteArray name = QFile::encodeName(path);
    fd_ = target == Target::Folder ? ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                                   : ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) {
        error_ = errno;
        return;
    }
    int r;
    // A signal can interrupt the wait, and only then is the lock tried again.
    do { r = ::flock(fd_, LOCK_EX); } while (r < 0 && errno == EINTR);
    if (r < 0) error_ = errno;
}

ExclusiveLock::~ExclusiveLock()
{
    if (fd_ >= 0) ::close(fd_);
}

} // namespace platform
