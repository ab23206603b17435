#pragma once
// The record-set writer's refusal of a row that changed or went away since it was read (another
// user saved or deleted it meanwhile): the error it throws and how callers tell it.
#include <QString>
#include <QStringList>

#include "db/Error.h"

namespace db {

inline const QString kChangedByOtherUser = QStringLiteral("El registro ha sido modificado o eliminado por otro usuario.");

inline bool isChangedByOtherUser(const Error& e) { return e.codes().empty() && e.message() == kChangedByOtherUser; }

class RecordSet;

// The set's rows are records edited as a whole: its generated UPDATE writes only the changed
// columns, after locking the row and checking that every column of the table the set read
// still holds the value read; a row another user changed since, in any of them, is refused
// with kChangedByOtherUser and nothing is written. Rule columns (entry numbers, states the
// program writes by itself) are checked only when this user changed them too.
void checkWholeRecord(RecordSet& set, const QStringList& ruleColumns = {});

} // namespace db
