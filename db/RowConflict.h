#pragma once
// The record-set writer's refusal of a row that changed or went away since it was read (another
// user saved or deleted it meanwhile): the error it throws and how callers tell it.
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "db/Error.h"

namespace db {

inline const QString kChangedByOtherUser = QStringLiteral("El registro ha sido modificado o eliminado por otro usuario.");

inline bool isChangedByOtherUser(const Error& e) { return e.codes().empty() && e.message() == kChangedByOtherUser; }

class Query;
class RecordSet;
class Transaction;

// The current row of a query over one table's columns, by column name, as a record edited
// outside a record set keeps it from its read.
QVariantMap rowAsRead(const Query& q);

// Locks the row of `table` with that key and refuses, with kChangedByOtherUser, a row where any
// column of `asRead` holds another value now; columns in `ruleColumns` (the program's own
// stamps) are not compared. False when the row is gone, for the caller to tell in its own
// words. Table and column names must be plain identifiers.
bool checkRowAsRead(Transaction& t, const QString& table, const QVariantMap& key, const QVariantMap& asRead,
                    const QStringList& ruleColumns = {});

// The set's rows are records edited as a whole: its generated UPDATE writes only the changed
// columns, after locking the row and checking that every column of the table the set read
// still holds the value read; a row another user changed since, in any of them, is refused
// with kChangedByOtherUser and nothing is written. Rule columns (entry numbers, states the
// program writes by itself) are checked only when this user changed them too.
void checkWholeRecord(RecordSet& set, const QStringList& ruleColumns = {});

} // namespace db
