/*
 * Returns the version text that the build defines as a macro.
 */
#include "platform/Version.h"

namespace platform {
QString programVersion()
{
    return QStringLiteral(VELMORA_VERSION);
}
}
