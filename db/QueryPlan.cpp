/*
 * Gets a statement's plan from the engine by preparing the text, never executing it, and frees the
 * prepared statement before any getPlan failure is thrown.
 */
#include "db/QueryPlan.h"

#include "db/Connection.h"
#include "db/Fb.h"
#include "db/Query.h"
#include "db/Transaction.h"

namespace db {

QString statementPlan(Transaction& transaction, const QString& sql)
{
    const QByteArray text = rewriteNamedParameters(sql, nullptr).toUtf8();
    fb::Status st;
    Firebird::ITransaction* handle = transaction.handle();
    Firebird::IStatement* stmt = transaction.connection().handle()->prepare(
        &st, handle, static_cast<unsigned>(text.size()), text.constData(),
        static_cast<unsigned>(transaction.connection().params().dialect), 0);
    st.check();
    const char* plan = stmt->getPlan(&st, false);
    const QString out = !st.failed() && plan ? QString::fromUtf8(plan).trimmed() : QString();
    // Freeing has its own status so a getPlan error stays in st for the last check; a successful
    // free() already drops the reference, so release() is only for a failed one.
    fb::Status freeing;
    stmt->free(&freeing);
    if (freeing.failed()) stmt->release();
    st.check();
    return out;
}

} // namespace db
