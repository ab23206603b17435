/*
 * Opens, creates and drops Firebird databases through the engine's interface API. Each attach or
 * create builds its parameter block with makeDpb, and engine failures are raised by checking the
 * status after the call. An open Connection keeps a set of its live transactions, which close()
 * and dropDatabase() end before they give up the attachment. The static functions use a
 * short-lived attachment of their own and touch no Connection object.
 */
#include "db/Connection.h"

#include <QDir>
#include <set>

#include "db/Fb.h"
#include "db/Transaction.h"

namespace db {

using namespace Firebird;

struct Connection::Tracker {
    std::set<Transaction*> transactions;
};

QString ConnectionParams::connectionString() const
{
    return server.isEmpty() ? path : server + QLatin1Char(':') + path;
}

namespace {

// The caller owns the returned block and must dispose of it. A negative forcedWrites leaves the
// database's setting alone, and pageSize is read only when create is true.
IXpbBuilder* makeDpb(fb::Status& st, const ConnectionParams& p, bool create, int pageSize, int forcedWrites = -1)
{
    IXpbBuilder* dpb = fb::util()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
    st.check();
    const QByteArray user = p.user.toUtf8();
    const QByteArray pass = p.password.toUtf8();
    dpb->insertString(&st, isc_dpb_user_name, user.constData());
    if (!pass.isEmpty())
        dpb->insertString(&st, isc_dpb_password, pass.constData());
    if (!p.role.isEmpty())
        dpb->insertString(&st, isc_dpb_sql_role_name, p.role.toUtf8().constData());
    // The attachment character set has to match the UTF-8 bytes that executeImmediate sends.
    dpb->insertString(&st, isc_dpb_lc_ctype, "UTF8");
    dpb->insertInt(&st, isc_dpb_sql_dialect, p.dialect);
    if (forcedWrites >= 0)
        dpb->insertInt(&st, isc_dpb_force_write, forcedWrites);
    if (create) {
        dpb->insertInt(&st, isc_dpb_page_size, pageSize);
        dpb->insertString(&st, isc_dpb_set_db_charset, "UTF8");
        dpb->insertInt(&st, isc_dpb_set_db_sql_dialect, p.dialect);
    }
    st.check();
    return dpb;
}

} // namespace

Connection::Connection() : tracker_(std::make_unique<Tracker>()) {}

Connection::~Connection()
{
    // An exception leaving a destructor would end the program, so a failure here is swallowed.
    try { close(); } catch (...) {}
}

void Connection::open(const ConnectionParams& params)
{
    // The old attachment goes first, so a failed open leaves the object closed, not attached to
    // the earlier database.
    close();
    fb::Status st;
    IXpbBuilder* dpb = makeDpb(st, params, false, 0);
    const QByteArray cs = params.connectionString().toUtf8();
    IAttachment* att = fb::provider()->attachDatabase(&st, cs.constData(), dpb->getBufferLength(&st), dpb->getBuffer(&st));
    // Disposed before the check, because check() may throw and the block would leak.
    dpb->dispose();
    st.check();
    // Stored only after the check, so att_ and params_ never describe an attachment that failed.
    att_ = att;
    params_ = params;
}

void Connection::createDatabase(const ConnectionParams& params, int pageSize, bool forcedWrites)
{
    fb::Status st;
    IXpbBuilder* dpb = makeDpb(st, params, true, pageSize, forcedWrites ? 1 : 0);
    const QByteArray cs = params.connectionString().toUtf8();
    IAttachment* att = fb::provider()->createDatabase(&st, cs.constData(), dpb->getBufferLength(&st), dpb->getBuffer(&st));
    dpb->dispose();
    st.check();
    // A successful detach also frees the interface; after a failed one the reference is still ours
    // and must be released.
    att->detach(&st);
    if (st.failed())
        att->release();
    // The database already exists by now, so a failed detach is not reported.
    st.clear();
}

void Connection::setForcedWrites(const ConnectionParams& params, bool on)
{
    fb::Status st;
    // Attaching with the force_write parameter is what changes the setting, so the attachment is
    // dropped again at once.
    IXpbBuilder* dpb = makeDpb(st, params, false, 0, on ? 1 : 0);
    const QByteArray cs = params.connectionString().toUtf8();
    IAttachment* att = fb::provider()->attachDatabase(&st, cs.constData(), dpb->getBufferLength(&st), dpb->getBuffer(&st));
    dpb->dispose();
    st.check();
    att->detach(&st);
    if (st.failed())
        att->release();
}

bool Connection::isOpen() const
{
    return att_ != nullptr;
}

void Connection::endTransactions()
{
    // Active transactions are rolled back first; their queries release their cursors.
    const auto open = tracker_->transactions;
    // Walks a copy, since a transaction that calls detachTransaction while closing would otherwise
    // invalidate the iterator.
    for (Transaction* t : open)
        t->connectionClosing();
}

void Connection::close()
{
    if (!att_)
        return;
    endTransactions();
    fb::Status st;
    att_->detach(&st);
    // A failed detach is not raised: the object ends up closed either way, even when the server is
    // gone.
    if (st.failed())
        att_->release();
    att_ = nullptr;
}

void Connection::dropDatabase()
{
    if (!att_)
        return;
    endTransactions();
    fb::Status st;
    att_->dropDatabase(&st);
    // Unlike close(), a failure is raised and att_ is kept, so isOpen() stays true.
    st.check();
    att_ = nullptr;
}

void Connection::executeImmediate(const QString& sql)
{
    Transaction t(*this);
    fb::Status st;
    const QByteArray text = sql.toUtf8();
    att_->execute(&st, t.handle(), static_cast<unsigned>(text.size()), text.constData(),
                  static_cast<unsigned>(params_.dialect), nullptr, nullptr, nullptr, nullptr);
    st.check();
    // Reached only when the statement succeeded, as check() throws otherwise.
    t.commit();
}

void Connection::attachTransaction(Transaction* t) { tracker_->transactions.insert(t); }
void Connection::detachTransaction(Transaction* t) { tracker_->transactions.erase(t); }

} // namespace db
