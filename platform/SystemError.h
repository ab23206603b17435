#pragma once
// The operating system's text for an errno value, for messages that name the cause.
#include <QString>
#include <cstring>

namespace platform {

inline QString systemErrorText(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

} // namespace platform
