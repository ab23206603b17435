#pragma once
// Embedded Firebird engine set-up.
#include <QString>

namespace db {

// Points FIREBIRD at a private engine root (system plugins, intl and messages plus our own
// firebird.conf with ServerMode = Classic), so several processes can open one database file.
// Must run before the first database call; does nothing when FIREBIRD is already set.
void prepareEmbeddedEngine();

// The folder prepareEmbeddedEngine() chose (or the FIREBIRD already set).
QString engineRoot();

} // namespace db
