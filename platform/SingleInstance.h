#pragma once
// One running copy per user and data folder: an advisory lock on a file named after the
// program's file name in the data folder, whatever the session's runtime folder is. The kernel
// releases it when the process dies.
#include <QString>

namespace platform {

class SingleInstance {
public:
    // Takes the marker for `programFileName` (e.g. "velmora"); false when another process
    // holds it. The marker stays held until the process ends.
    static bool acquire(const QString& programFileName);
    static QString lockPath(const QString& programFileName);
    // Locks the marker file itself; returns the open descriptor, or -1 when another process holds it.
    static int tryLockFile(const QString& path);
};

} // namespace platform
