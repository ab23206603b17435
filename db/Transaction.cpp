/*
 * Wraps one Firebird transaction handle that opens on demand: handle() calls start(), and a commit
 * or rollback clears the handle so the same object can begin again. Registered queries sit in a
 * set that is walked to end their cursors before a full commit or rollback, and to cut them loose
 * on destruction. End hooks run once an outcome is known. When the connection closes first,
 * connectionClosing() clears conn_, and a later start() throws.
 */
#include "db/Transaction.h"

#include <set>
#include <vector>

#include "db/Connection.h"
#include "db/Fb.h"
#include "db/Query.h"

namespace db {

using namespace Firebird;

struct Transaction::Tracker {
    std::set<Query*> queries;
};

Transaction::Transaction(Connection& connection, TransactionOptions options)
    : conn_(&connection), options_(options), tracker_(std::make_unique<Tracker>())
{
    conn_->attachTransaction(this);
}

Transaction::Transaction(Connection& connection, Isolation isolation)
    : Transaction(connection, TransactionOptions{isolation})
{
}

Transaction::~Transaction()
{
    // rollback() can throw, and an exception leaving a destructor would terminate the program.
    try {
        if (tra_)
            rollback();
    } catch (...) {
    }
    // Reaches hooks registered while nothing was active, which rollback() skips; after a rollback
    // the list is already empty.
    runEndHooks(false);
    // Walks a copy, so a query that detaches itself meanwhile cannot invalidate the iterator.
    for (Query* q : std::set<Query*>(tracker_->queries))
        q->transactionGone();
    if (conn_)
        conn_->detachTransaction(this);
}

void Transaction::start()
{
    if (tra_)
        return;
    if (!conn_ || !conn_->handle())
        throw Error(QStringLiteral("No hay conexión abierta con la base de datos."));
    std::vector<unsigned char> tpb{isc_tpb_version3};
    tpb.push_back(options_.readOnly ? isc_tpb_read : isc_tpb_write);
    if (options_.isolation == Isolation::Snapshot) {
        tpb.push_back(isc_tpb_concurrency);
    } else {
        tpb.push_back(isc_tpb_read_committed);
        tpb.push_back(options_.isolation == Isolation::ReadCommittedLatest ? isc_tpb_no_rec_version : isc_tpb_rec_version);
    }
    if (options_.wait) {
        tpb.push_back(isc_tpb_wait);
        if (options_.lockTimeoutSeconds >= 0) {
            tpb.push_back(isc_tpb_lock_timeout);
            tpb.push_back(4);
            // The timeout goes in as a length byte 4 and four bytes, lowest first: 300 seconds
            // gives 44, 1, 0, 0.
            const unsigned v = static_cast<unsigned>(options_.lockTimeoutSeconds);
            for (int i = 0; i < 4; ++i)
                tpb.push_back(static_cast<unsigned char>((v >> (8 * i)) & 0xff));
        }
    } else {
        tpb.push_back(isc_tpb_nowait);
    }
    fb::Status st;
    tra_ = conn_->handle()->startTransaction(&st, static_cast<unsigned>(tpb.size()), tpb.data());
    if (st.failed()) {
        tra_ = nullptr;
        st.check();
    }
}

ITransaction* Transaction::handle()
{
    start();
    return tra_;
}

void Transaction::closeCursors()
{
    for (Query* q : std::set<Query*>(tracker_->queries))
        q->transactionEnding();
}

void Transaction::commit()
{
    if (!tra_)
        return;
    closeCursors();
    fb::Status st;
    tra_->commit(&st);
    // Throwing here leaves the hooks queued, so the rollback that follows reports false to them.
    st.check(); // on failure the transaction stays active; the caller rolls back
    tra_ = nullptr;
    runEndHooks(true);
}

void Transaction::commitRetaining()
{
    if (!tra_)
        return;
    // Cursors are not closed here, since the handle stays in use.
    fb::Status st;
    tra_->commitRetaining(&st);
    st.check();
    runEndHooks(true);
}

void Transaction::rollback()
{
    if (!tra_)
        return;
    closeCursors();
    fb::Status st;
    tra_->rollback(&st);
    if (st.failed()) {
        // The handle is gone either way (e.g. the connection was lost).
        tra_->release();
        // Cleared before check() throws, so the destructor does not roll back again.
        tra_ = nullptr;
        runEndHooks(false);
        st.check();
    }
    tra_ = nullptr;
    runEndHooks(false);
}

void Transaction::rollbackRetaining()
{
    if (!tra_)
        return;
    fb::Status st;
    tra_->rollbackRetaining(&st);
    st.check();
    runEndHooks(false);
}

void Transaction::onEnd(std::function<void(bool committed)> hook)
{
    endHooks_.push_back(std::move(hook));
}

void Transaction::runEndHooks(bool committed)
{
    std::vector<std::function<void(bool)>> hooks;
    // Emptying the member first means each hook runs once, and one added by a running hook waits
    // for the next end.
    hooks.swap(endHooks_);
    for (auto& h : hooks) {
        try {
            h(committed);
        } catch (...) {
        }
    }
}

void Transaction::attachQuery(Query* q) { tracker_->queries.insert(q); }
void Transaction::detachQuery(Query* q) { tracker_->queries.erase(q); }

void Transaction::connectionClosing()
{
    try {
        rollback();
    } catch (...) {
    }
    conn_->detachTransaction(this);
    // Keeps the destructor from detaching a second time.
    conn_ = nullptr;
}

} // namespace db
