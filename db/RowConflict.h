#pragma once
// The record-set writer's refusal of a row that changed or went away since it was read (another
// user saved or deleted it meanwhile): the error it throws and how callers tell it.
#include <QString>

#include "db/Error.h"

namespace db {

inline const QString kChangedByOtherUser = QStringLiteral("El registro ha sido modificado o eliminado por otro usuario.");

inline bool isChangedByOtherUser(const Error& e) { return e.codes().empty() && e.message() == kChangedByOtherUser; }

} // namespace db
