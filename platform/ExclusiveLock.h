#pragma once
// An exclusive advisory lock (flock) on a file or folder, waited for and held while the object
// lives; the kernel releases it when the process dies.
#include <QString>

namespace platform {

class ExclusiveLock {
public:
    enum class Target { File, Folder };

    // Opens `path` (a file is created, mode 0600, when missing; links are not followed) and waits
    // for the lock. Check locked(); on failure error() is the errno of the step that failed.
    ExclusiveLock(const QString& path, Target target);
    ~ExclusiveLock();
    ExclusiveLock(const ExclusiveLock&) = delete;
    ExclusiveLock& operator=(const ExclusiveLock&) = delete;

    bool locked() const { return error_ == 0; }
    // Whether the failure was in opening the path (else in taking the lock).
    bool failedToOpen() const { return !locked() && fd_ < 0; }
    int error() const { return error_; }

private:
    int fd_ = -1;
    int error_ = 0;
};

} // namespace platform
