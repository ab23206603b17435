#pragma once
// A settings file the administrator writes (as root, with sudo) into a folder that belongs to a
// service's user (/etc/velmora of the package belongs to "velmora") takes that user and group as
// its owner, so the service still reads it: the files stay owner-only (0600).
#include <QFile>
#include <QString>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

inline void DaDuenoDeLaCarpeta(int fd, const QString& carpeta)
{
    if (fd < 0 || ::geteuid() != 0) return;
    struct stat st = {};
    if (::stat(QFile::encodeName(carpeta).constData(), &st) != 0 || st.st_uid == 0) return;
    if (::fchown(fd, st.st_uid, st.st_gid) != 0) return; // left root's: the folder's owner cannot read it
}

} // namespace platform
