// The record set's own settings, hooks, master-detail link and snapshots. Fields, rows and
// writing live in RecordSetFields.cpp, RecordSetRows.cpp and RecordSetWriter.cpp.
#include "db/RecordSet.h"

#include "db/RecordSetPrivate.h"
#include "db/SameValue.h"
#include "db/Transaction.h"
#include "base/Reloj.h"

namespace db {

RecordSet::RecordSet(QObject* parent) : QObject(parent), d_(std::make_unique<Impl>(*this)) {}

RecordSet::~RecordSet()
{
    // The cursor goes before the transaction it reads through.
    d_->rows.cursor.reset();
    d_->rows.ownTransaction.reset();
}

// ---- settings ----

void RecordSet::setSelectSql(const QString& sql)
{
    d_->selectSql = sql;
}

const QString& RecordSet::selectSql() const
{
    return d_->selectSql;
}

void RecordSet::setParam(const QString& name, const QVariant& value)
{
    // Stored under the upper-case name, so param() finds it in whatever case it is asked for;
    // paramValue() looks a name up exactly as given.
    d_->params.insert(name.toUpper(), value);
}

QVariant RecordSet::Impl::paramValue(const QString& name) const
{
    // A value set with setParam wins, even a null one, because presence in the map decides.
    // Otherwise the two clock names are worked out at each call, and an unknown name gives an
    // invalid QVariant.
    if (const auto it = params.constFind(name); it != params.constEnd()) return it.value();
    if (name == QLatin1String("HOY")) return reloj::hoy();
    if (name == QLatin1String("AHORA")) return reloj::ahora();
    return {};
}

Connection* RecordSet::readConnection() const
{
    return d_->rows.readTransaction ? &d_->rows.readTransaction->connection() : nullptr;
}

Transaction* RecordSet::readTransaction() const
{
    return d_->rows.readTransaction;
}

QVariantMap RecordSet::readParameters() const
{
    QStringList names;
    // Called only for the names; the rewritten text is dropped. A parameter used twice in the
    // statement ends up as one entry of the map.
    rewriteNamedParameters(d_->selectSql, &names);
    QVariantMap values;
    for (const QString& n : names) values.insert(n, d_->paramValue(n));
    return values;
}

QVariant RecordSet::param(const QString& name) const
{
    return d_->params.value(name.toUpper());
}

void RecordSet::setCachedUpdates(bool on)
{
    d_->cached = on;
}

bool RecordSet::cachedUpdates() const
{
    return d_->cached;
}

void RecordSet::setWriteTransaction(Transaction* t)
{
    d_->writeTransaction = t;
}

void RecordSet::setFetchBatch(int rows)
{
    d_->rows.fetchBatch = rows;
}

void RecordSet::setFirstFetch(int rows)
{
    d_->rows.firstFetch = rows;
}

// ---- record hooks ----

void RecordSet::onNewRecord(RecordHook h) { d_->newRecord.push_back(std::move(h)); }
void RecordSet::onBeforePost(RecordHook h) { d_->beforePost.push_back(std::move(h)); }
void RecordSet::onAfterPost(RecordHook h) { d_->afterPost.push_back(std::move(h)); }
void RecordSet::onBeforeDelete(RecordHook h) { d_->beforeDelete.push_back(std::move(h)); }
void RecordSet::onAfterScroll(RecordHook h) { d_->afterScroll.push_back(std::move(h)); }
void RecordSet::onRowsRead(ReadFill fill) { d_->readFills.push_back(std::move(fill)); }

bool RecordSet::hooksDisabled() const
{
    return d_->hooksDisabled > 0;
}

// A counter rather than a flag, so guards can nest: with two alive, hooks come back only when the
// second one is destroyed.
RecordSet::HooksOff::HooksOff(RecordSet& r) : r_(r) { ++r_.d_->hooksDisabled; }
RecordSet::HooksOff::~HooksOff() { --r_.d_->hooksDisabled; }
// Counted apart from hooksDisabled. runHooks() does not look at this counter, so the post hooks
// have to be held back where they are called.
RecordSet::PostHooksOff::PostHooksOff(RecordSet& r) : r_(r) { ++r_.d_->postHooksOff; }
RecordSet::PostHooksOff::~PostHooksOff() { --r_.d_->postHooksOff; }

void RecordSet::Impl::runHooks(const std::vector<RecordHook>& hooks)
{
    // Hooks run in the order they were registered. One that throws stops those after it, and the
    // exception reaches the caller.
    if (hooksDisabled > 0) return;
    for (const auto& h : hooks) h(q);
}

// ---- master-detail ----

void RecordSet::setMaster(RecordSet* master, const QList<QPair<QString, QString>>& links)
{
    // Without this, a set moved to another master would still reopen whenever the former one
    // moved. A null master just leaves the set unlinked.
    if (d_->masterConn) disconnect(d_->masterConn);
    d_->master = master;
    d_->links = links;
    if (master)
        d_->masterConn = connect(master, &RecordSet::currentChanged, this, [this] { d_->masterMoved(); });
}

void RecordSet::setMasterLinkActive(bool active)
{
    d_->masterActive = active;
    // Moves made while the link was off were ignored by masterMoved(), so switching it on catches
    // up with the master's current row.
    if (active) d_->masterMoved();
}

bool RecordSet::masterLinkActive() const
{
    return d_->masterActive;
}

RecordSet* RecordSet::master() const
{
    return d_->master;
}

bool RecordSet::Impl::masterHasRow() const
{
    // Needs a master to be set. The range check covers both a master without rows and a current
    // row of -1.
    const int row = master->currentRow();
    return row >= 0 && row < master->rowCount();
}

void RecordSet::Impl::masterMoved()
{
    // A detail that was never opened, or is closed, stays closed when its master moves; only an
    // open one is read again.
    if (!masterActive || !rows.readTransaction || rows.state == State::Inactive)
        return;
    // Cached changes belong to the master row they were made on: apply or cancel them first.
    if (rows.pendingCount() > 0 || rows.state != State::Browse)
        return;
    reopen();
}

// ---- snapshots ----

QVariantMap RecordSet::snapshot() const
{
    // Keyed by field name, not position, so changedFields() can still compare after the fields
    // have changed order.
    QVariantMap m;
    const detail::Row& row = d_->rowForRead();
    const auto& defs = d_->fields.defs();
    for (size_t i = 0; i < defs.size(); ++i) m.insert(defs[i].name, row.values.value(static_cast<int>(i)));
    return m;
}

QStringList RecordSet::changedFields(const QVariantMap& snap) const
{
    QStringList out;
    const detail::Row& row = d_->rowForRead();
    const auto& defs = d_->fields.defs();
    for (size_t i = 0; i < defs.size(); ++i) {
        const auto it = snap.constFind(defs[i].name);
        // A field the snapshot lacks counts as changed, so an empty snapshot reports every field.
        // Names found only in the snapshot are not reported, since the loop goes over the set's
        // own fields.
        if (it == snap.constEnd() || !sameValue(*it, row.values.value(static_cast<int>(i))))
            out.append(defs[i].name);
    }
    return out;
}

} // namespace db
