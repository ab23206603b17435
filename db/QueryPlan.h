#pragma once
// The engine's plan of a statement, as it would run it now.
#include <QString>

namespace db {

class Transaction;

// Prepares the statement (:NAME parameters allowed) without running it and returns its plan
// ("PLAN SORT (T INDEX (...))"); empty when the statement has none. Throws db::Error.
QString statementPlan(Transaction& transaction, const QString& sql);

} // namespace db
