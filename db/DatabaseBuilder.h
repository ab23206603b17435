#pragma once
// Building a database file from nothing (master script, demo data) safely against crashes and
// against other processes building the same file at the same moment.
#include <QString>
#include <functional>

#include "db/Connection.h"

namespace db {

// Builds the embedded database `target.path` unless it exists:
//  - under an exclusive lock on the target's folder, so a second builder waits and then finds
//    the database made (and returns false);
//  - into a temporary file named for this process, created without synchronous writes;
//    `fill` runs on it; forced writes are then switched on and the completion mark written;
//  - moved into place with a link that never replaces an existing file.
// Any failure removes the temporary file and rethrows; nothing is left at `target.path`.
// Temporary files left by a builder that died are removed by the next one.
bool buildDatabase(const ConnectionParams& target, const std::function<void(Connection&)>& fill,
                   int pageSize = 16384);

// True when the database was begun by buildDatabase() and never finished (a file moved into
// place by hand or by an older program half-way through). Such a database must not be used.
bool isUnfinishedBuild(Connection& c);

} // namespace db
