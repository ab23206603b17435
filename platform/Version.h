#pragma once
#include <QString>

namespace platform {
// Program version from the build, as "major.minor.release.build".
QString programVersion();
}
