#pragma once
// Embedded Firebird engine set-up.
#include <QString>

namespace db {

// Points FIREBIRD at a private engine root (system plugins, intl and messages plus our own
// firebird.conf with ServerMode = Classic), so several processes of this user can open one
// database file, and FIREBIRD_LOCK at a private lock folder. Both live in a folder only this
// user can write: the runtime folder, else the user's cache folder. Must run before the first
// database call; does nothing when FIREBIRD is already set. Throws db::Error (Spanish) when
// the folder is not private (owned by another user or writable by others).
void prepareEmbeddedEngine();

// The folder prepareEmbeddedEngine() chose (or the FIREBIRD already set).
QString engineRoot();

struct EngineFolders {
    QString root;  // FIREBIRD
    QString lock;  // FIREBIRD_LOCK
};

// Builds the engine root and lock folder under `base` afresh from the system engine at
// `systemRoot`: every link is replaced, the configuration rewritten. `base` and the folders
// in it must be real folders owned by this user and writable by nobody else.
EngineFolders makeEngineFolders(const QString& base, const QString& systemRoot);

} // namespace db
