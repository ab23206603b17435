// Rows of a record set: opening and fetching, navigation, browse/edit/insert, the cache of changes.
#include <algorithm>
#include <utility>

#include "db/Connection.h"
#include "db/Error.h"
#include "db/RecordSetPrivate.h"
#include "db/SameValue.h"
#include "db/Transaction.h"

namespace db {

namespace detail {

// Reads a query's rows into memory, whole or in batches, and handles moving through them, editing
// them and caching the changes. openWith reads the definitions, then the first rows, then sets the
// current row; fetchMore adds further rows as navigation asks for them. edit or newRow starts a
// change, post checks it and either writes it or marks the row, and cancel takes it back. Each row
// carries its values, its values as read and a status, which commitUpdates and cancelUpdates use
// to settle the cached changes.
void RowStore::endCursor()
{
    cursor.reset();
    cursorDone = true;
}

void RowStore::clearRows()
{
    rows.clear();
    deleted.clear();
}

// A row being inserted counts from the start, since newRow marks it Inserted; an edited row counts
// only once posted.
int RowStore::pendingCount() const
{
    int n = static_cast<int>(deleted.size());
    for (const Row& r : rows)
        if (r.status != RecordSet::RowStatus::Unchanged) ++n;
    return n;
}

// Writes nothing: it makes the present values the new baseline, so call it only after the save has
// gone through.
void RowStore::commitChanges()
{
    deleted.clear();
    for (Row& r : rows) {
        r.status = RecordSet::RowStatus::Unchanged;
        r.original = r.values;
    }
}

// Fields without a column are not touched: in a new row they stay null, in a row read again they
// keep what they held until a fill or calculation replaces it.
void readRow(const Query& q, int fieldCount, const std::vector<int>& columns, Row& row)
{
    row.values.resize(fieldCount);
    const int n = std::min(q.fieldCount(), static_cast<int>(columns.size()));
    for (int i = 0; i < n; ++i)
        if (const int f = columns[static_cast<size_t>(i)]; f >= 0 && f < fieldCount) row.values[f] = q.field(i).asVariant();
}

} // namespace detail

void RecordSet::Impl::requireRow() const
{
    if (!rows.hasCurrent())
        throw Error(QStringLiteral("No hay registro actual."));
}

// ---- opening ----

void RecordSet::open(Transaction& readTransaction)
{
    close();
    d_->openWith(readTransaction);
}

void RecordSet::open(Connection& connection)
{
    close();
    d_->rows.ownTransaction = std::make_unique<Transaction>(connection, TransactionOptions{Isolation::ReadCommitted, true});
    d_->openWith(*d_->rows.ownTransaction);
}

void RecordSet::Impl::openWith(Transaction& t)
{
    emit q.aboutToRead();
    // Only the address is kept, so a transaction passed in by the caller must outlive the open
    // set.
    rows.readTransaction = &t;
    if (master && masterActive) {
        for (const auto& l : links) {
            // Stays null when the master has no row; the detail still opens, and an SQL "="
            // against a null parameter matches nothing.
            QVariant v;
            if (master->isOpen() && masterHasRow()) v = master->value(l.first);
            q.setParam(l.second, v);
        }
    }
    if (selectSql.isEmpty()) {
        q.openEmpty();
        return;
    }
    rows.cursor = std::make_unique<Query>(t, selectSql);
    for (const QString& p : rows.cursor->parameterNames())
        rows.cursor->bindVariant(p, paramValue(p));
    rows.cursor->execute();
    // Must come before the first fetch, which sizes each row by the field count and places columns
    // through this mapping.
    fields.readDefinitions(rows.cursor.get());
    rows.cursorDone = false;
    rows.state = State::Browse;
    // With firstFetch 50 and fetchBatch 200, 50 rows are read here. A fetchBatch of 0 reads the
    // whole set, whatever firstFetch says.
    if (rows.fetchBatch > 0) q.fetchMore(rows.firstFetch > 0 ? rows.firstFetch : rows.fetchBatch);
    else q.fetchAll();
    emit q.opened();
    emit q.reset();
    // Forced, because after a reopen row 0 may be the same number as before but hold other data.
    setCurrent(rows.rows.empty() ? -1 : 0, true);
}

void RecordSet::openEmpty()
{
    d_->rows.endCursor();
    d_->rows.clearRows();
    d_->fields.readDefinitions(nullptr);
    d_->rows.state = State::Browse;
    emit opened();
    emit reset();
    d_->setCurrent(-1, true);
}

void RecordSet::close()
{
    detail::RowStore& s = d_->rows;
    // Closing twice emits nothing the second time.
    if (s.state == State::Inactive) return;
    // The cursor's query runs on the transaction, so it has to go before ownTransaction is reset.
    s.endCursor();
    s.clearRows();
    s.current = -1;
    s.eof = s.bof = true;
    s.state = State::Inactive;
    s.ownTransaction.reset();
    s.readTransaction = nullptr;
    emit closed();
    emit reset();
}

bool RecordSet::isOpen() const
{
    return d_->rows.state != State::Inactive;
}

bool RecordSet::canFetchMore() const
{
    return d_->rows.canFetchMore();
}

int RecordSet::fetchMore(int count)
{
    detail::RowStore& s = d_->rows;
    if (!s.canFetchMore()) return 0;
    const int first = s.count();
    // Zero or less means all that is left, and only such reads try the pieces. When they decline,
    // the loop below reads the same rows from the cursor.
    if (count <= 0 && d_->readInPieces()) return s.count() - first;
    const int fieldCount = d_->fields.count();
    int got = 0;
    while (count <= 0 || got < count) {
        if (!s.cursor->next()) {
            // The end is noticed only by asking for one row too many: if exactly count rows were
            // left, this call does not see it, and the next one returns 0.
            s.endCursor();
            break;
        }
        detail::Row r;
        detail::readRow(*s.cursor, fieldCount, d_->fields.columns(), r);
        s.rows.push_back(std::move(r));
        ++got;
    }
    if (got > 0) {
        // Comes before the signal, so that listeners find the rows filled and calculated.
        d_->finishRead(first, first + got - 1);
        emit rowsAppended(first, first + got - 1);
    }
    return got;
}

void RecordSet::Impl::finishRead(int first, int last)
{
    finishRead(rows.readTransaction, rows.rows, first, last, 0, true);
}

void RecordSet::Impl::finishRead(Transaction* t, std::vector<detail::Row>& read, int first, int last, int offset, bool calculate)
{
    // The order matters: fills first, so calculations can use what they bring, and the copy to
    // original last, so neither makes the row look modified. With calculate off, the caller must
    // calculate and copy again later.
    if (!readFills.empty()) {
        ReadRound round(t, fields, read, offset);
        for (const ReadFill& fill : readFills) fill(round, first, last);
    }
    for (int i = first; i <= last; ++i) {
        detail::Row& r = read[size_t(i - offset)];
        if (calculate) recalcAll(r);
        r.original = r.values;
    }
}

detail::Row& ReadRound::row(int i) const
{
    // Row numbers are the caller's, less the offset: with offset 100, row 103 is index 3 and row
    // 99 throws.
    const qsizetype at = qsizetype(i) - offset_;
    if (at < 0 || at >= qsizetype(rows_.size())) throw Error(QStringLiteral("Fila fuera de la lectura: %1.").arg(i));
    return rows_[size_t(at)];
}

int ReadRound::fieldIndex(const QString& name) const
{
    return fields_.indexOf(name);
}

QVariant ReadRound::valueAt(int row, int field) const
{
    return this->row(row).values.value(field);
}

void ReadRound::setReadValue(int row, int field, const QVariant& value)
{
    detail::Row& r = this->row(row);
    if (field < 0 || field >= r.values.size()) throw Error(QStringLiteral("Campo fuera de rango: %1.").arg(field));
    // Written as it comes, with no conversion, hook or signal, so the fill must supply the field's
    // own type.
    r.values[field] = value;
}

void RecordSet::fetchAll()
{
    fetchMore(0);
}

QVariantMap RecordSet::Impl::keyOf(const detail::Row& row) const
{
    QVariantMap k;
    const QStringList& keyFields = writer.keyFields();
    // Without key fields set, the first field stands as the key. Key names the set does not have
    // are left out, so the map can be shorter than the key, or empty.
    const QStringList keys = keyFields.isEmpty() && fields.count() > 0 ? QStringList{fields.def(0).name} : keyFields;
    for (const QString& f : keys)
        if (const int i = fields.indexOf(f); i >= 0) k.insert(f, row.values[i]);
    return k;
}

void RecordSet::refresh()
{
    // Cached changes and an edit in progress are dropped with the rows, so save them first. The
    // key is taken before that, while the current row still exists.
    detail::RowStore& s = d_->rows;
    if (!s.readTransaction) return;
    const QVariantMap key = s.hasCurrent() ? d_->keyOf(s.at(s.current)) : QVariantMap();
    const int read = s.count();
    // Only the set's own transaction is restarted; one passed in stays as its owner has it.
    if (s.ownTransaction) {
        // A fresh view of the data.
        s.ownTransaction->commit();
        s.ownTransaction->start();
    }
    d_->reopen();
    // Sought among as many rows as were read: a row gone from a set read on demand must not
    // make it read every row. Not found, the first row stays current.
    if (!key.isEmpty()) locateWithin(key, std::max(read, s.batch()));
}

void RecordSet::Impl::reopen()
{
    // Same read transaction, fields and rules; the rows are read again.
    Transaction* t = rows.readTransaction;
    // Does by hand what close() would do to the rows, because close() would also let go of the
    // transaction needed to read again.
    rows.cursor.reset();
    rows.clearRows();
    rows.state = State::Inactive;
    openWith(*t);
}

void RecordSet::refreshRow()
{
    d_->requireRow();
    detail::RowStore& s = d_->rows;
    if (!s.readTransaction || d_->selectSql.isEmpty()) return;
    detail::Row& row = s.at(s.current);
    const QVariantMap key = d_->keyOf(row);
    QString where;
    int n = 0;
    // A key of ID and LINE gives "R.ID = :KEY__0 AND R.LINE = :KEY__1".
    for (auto it = key.begin(); it != key.end(); ++it, ++n)
        where += (n ? QStringLiteral(" AND ") : QString()) + QStringLiteral("R.%1 = :KEY__%2").arg(it.key()).arg(n);
    Query q(*s.readTransaction, QStringLiteral("SELECT * FROM (%1) R WHERE %2").arg(d_->selectSql, where));
    for (const QString& p : q.parameterNames())
        if (!p.startsWith(QLatin1String("KEY__"))) q.bindVariant(p, d_->paramValue(p));
    // The count restarts and the loop walks the same map in the same order, so each number meets
    // the value its condition was built for.
    n = 0;
    for (auto it = key.begin(); it != key.end(); ++it, ++n)
        q.bindVariant(QStringLiteral("KEY__%1").arg(n), it.value());
    q.execute();
    // The row no longer exists or no longer meets the query, so it leaves the list without being
    // marked as deleted.
    if (!q.next()) {
        const int at = s.current;
        s.rows.erase(s.rows.begin() + at);
        emit rowRemoved(at);
        // Moves to the row that took its place, or to the new last one: removing row 4 of five
        // gives 3, and removing the only row gives -1.
        d_->setCurrent(std::min(at, s.count() - 1), true);
        return;
    }
    detail::readRow(q, d_->fields.count(), d_->fields.columns(), row);
    d_->finishRead(s.current, s.current);
    row.status = RowStatus::Unchanged;
    emit rowRefreshed(s.current);
}

// ---- navigation ----

int RecordSet::rowCount() const
{
    return d_->rows.count();
}

int RecordSet::currentRow() const
{
    return d_->rows.current;
}

bool RecordSet::isEmpty() const
{
    return d_->rows.rows.empty();
}

bool RecordSet::eof() const
{
    return d_->rows.eof;
}

bool RecordSet::bof() const
{
    return d_->rows.bof;
}

void RecordSet::Impl::setCurrent(int row, bool forceSignal)
{
    // A forced signal is for when the number stays the same but another row now stands behind it,
    // as after a removal.
    const bool changed = row != rows.current || forceSignal;
    rows.current = row;
    rows.bof = row <= 0;
    // As in a table walk: the end is reached by moving past the last row, not by standing on it.
    rows.eof = row < 0;
    if (!changed) return;
    emit q.currentChanged(row);
    if (row >= 0) runHooks(afterScroll);
}

void RecordSet::Impl::postIfEditing()
{
    // If post refuses, the exception stops the caller before it moves, leaving the user on the row
    // to correct.
    if (rows.editing()) q.post();
}

void RecordSet::first()
{
    d_->postIfEditing();
    d_->setCurrent(d_->rows.rows.empty() ? -1 : 0);
    d_->rows.bof = true;
}

void RecordSet::last()
{
    d_->postIfEditing();
    fetchAll();
    d_->setCurrent(rowCount() - 1);
    // Has to follow setCurrent, which clears the flag for any real row.
    d_->rows.eof = true;
}

void RecordSet::next()
{
    d_->postIfEditing();
    detail::RowStore& s = d_->rows;
    // Reads on only from the last loaded row. At the true end the current row stays and eof turns
    // on, so a loop of next() until eof visits the last row once.
    if (s.current + 1 >= s.count() && s.canFetchMore()) fetchMore(s.batch());
    if (s.current + 1 < s.count()) d_->setCurrent(s.current + 1);
    else s.eof = true;
}

void RecordSet::prior()
{
    d_->postIfEditing();
    detail::RowStore& s = d_->rows;
    if (s.current > 0) d_->setCurrent(s.current - 1);
    else s.bof = true;
}

bool RecordSet::moveTo(int row)
{
    detail::RowStore& s = d_->rows;
    while (row >= s.count() && s.canFetchMore()) fetchMore(s.batch());
    // A row out of range is turned down before the edit is posted, so a failed move saves nothing.
    if (row < 0 || row >= s.count()) return false;
    // Moving to the row already current leaves its edit open.
    if (row != s.current) d_->postIfEditing();
    d_->setCurrent(row);
    return true;
}

bool RecordSet::locateWithin(const QVariantMap& values, int rows)
{
    QList<QPair<int, QVariant>> wanted;
    // Names become positions once, before the scan; an unknown one throws. An empty map matches
    // the first row.
    for (auto it = values.begin(); it != values.end(); ++it)
        wanted.append({d_->requireField(it.key()), it.value()});
    detail::RowStore& s = d_->rows;
    const bool bounded = rows >= 0; // a negative bound: every row, as locate()
    for (int r = 0;; ++r) {
        if (r >= s.count()) {
            if ((bounded && r >= rows) || !s.canFetchMore()) return false;
            // Never reads past the bound: with a batch of 200 and a bound of 250, the fetch at row
            // 200 asks for 50.
            const int batch = bounded ? std::min(std::max(s.batch(), 1), rows - r) : s.batch();
            if (fetchMore(batch) == 0) return false;
        }
        const detail::Row& row = s.at(r);
        bool match = true;
        for (const auto& w : wanted)
            if (!sameValue(row.values[w.first], w.second)) { match = false; break; }
        // An edit in progress is posted only now, when there is somewhere else to go.
        if (match) return moveTo(r);
    }
}

bool RecordSet::locate(const QVariantMap& values)
{
    return locateWithin(values, -1);
}

// ---- states ----

RecordSet::State RecordSet::state() const
{
    return d_->rows.state;
}

void RecordSet::edit()
{
    detail::RowStore& s = d_->rows;
    if (s.state == State::Inactive) throw Error(QStringLiteral("El conjunto de datos no está abierto."));
    // Keeps the first backup, so cancel() goes back to before the whole edit and not to its latest
    // step.
    if (s.editing()) return;
    d_->requireRow();
    s.backup = s.at(s.current);
    s.state = State::Edit;
    emit stateChanged(s.state);
}

void RecordSet::append()
{
    d_->postIfEditing();
    d_->newRow(rowCount());
}

void RecordSet::insert()
{
    d_->postIfEditing();
    d_->newRow(std::max(d_->rows.current, 0));
}

void RecordSet::Impl::newRow(int at)
{
    if (rows.state == State::Inactive) throw Error(QStringLiteral("El conjunto de datos no está abierto."));
    detail::Row r;
    r.values.resize(fields.count());
    r.status = RowStatus::Inserted;
    if (master) {
        for (const auto& l : links) {
            const int i = fields.indexOf(l.second);
            // Ties the new detail row to its master by writing straight into the values, without
            // hooks or the read-only test.
            if (i >= 0 && masterHasRow()) r.values[i] = master->value(l.first);
        }
    }
    rows.rows.insert(rows.rows.begin() + at, std::move(r));
    // cancel() removes the row by this position.
    rows.insertedAt = at;
    rows.state = State::Insert;
    emit q.rowInserted(at);
    setCurrent(at, true);
    emit q.stateChanged(rows.state);
    // Runs in Insert state, so defaults set through setValue do not start an edit. The full
    // recalculation afterwards also covers the master's values, which no hook announced.
    runHooks(newRecord);
    recalcAll(rows.at(at));
}

void RecordSet::post()
{
    detail::RowStore& s = d_->rows;
    if (!s.editing()) return;
    d_->requireRow();
    // Generated keys and defaults come from beforePost rules, so they run before the check.
    if (d_->postHooksOff == 0) d_->runHooks(d_->beforePost);
    d_->fields.checkRequired(s.at(s.current).values);
    // Taken after the hooks, which may have added rows and so moved this one in memory.
    detail::Row& row = s.at(s.current);
    const bool inserting = s.state == State::Insert;
    const bool writes = d_->writer.writesRows();
    if (!d_->cached && writes) {
        if (!d_->writeTransaction)
            throw Error(QStringLiteral("No hay transacción de escritura para guardar el registro."));
        // If the write throws, state and status are still those of the edit, so the user can
        // correct and post again.
        d_->write(*d_->writeTransaction, row, inserting ? detail::RowChange::Insert : detail::RowChange::Update);
        // With the record check, what the row's triggers wrote becomes its as-read state.
        if (d_->writer.checksRecord() && d_->writer.reread(*d_->writeTransaction, row, d_->fields)) d_->recalcAll(row);
        row.original = row.values;
        row.status = RowStatus::Unchanged;
    } else if (inserting) {
        row.status = RowStatus::Inserted;
    } else if (row.status == RowStatus::Unchanged) {
        // Compares with the values as read: a 5 changed to 7 and back to 5 before posting leaves
        // the row Unchanged. Calculated fields do not count as changes. A row already Modified is
        // not compared again.
        bool differs = false;
        for (int i = 0; i < row.values.size() && !differs; ++i)
            differs = !d_->fields.def(i).calculated && !sameValue(row.values[i], row.original.value(i));
        if (differs) row.status = RowStatus::Modified;
    }
    // With no statement to run and no cache, as in a memory table, posting is itself the save.
    if (!writes && !d_->cached) {
        row.original = row.values;
        row.status = RowStatus::Unchanged;
    }
    s.state = State::Browse;
    emit stateChanged(s.state);
    // Back in Browse by now, so an afterPost hook may begin a new edit.
    if (d_->postHooksOff == 0) d_->runHooks(d_->afterPost);
}

void RecordSet::cancel()
{
    detail::RowStore& s = d_->rows;
    if (s.state == State::Edit) {
        // The backup is the whole row, so its status returns along with its values.
        s.at(s.current) = s.backup;
        s.state = State::Browse;
        emit rowRefreshed(s.current);
        emit stateChanged(s.state);
    } else if (s.state == State::Insert) {
        const int at = s.insertedAt;
        s.rows.erase(s.rows.begin() + at);
        s.state = State::Browse;
        emit rowRemoved(at);
        emit stateChanged(s.state);
        d_->setCurrent(std::min(at, s.count() - 1), true);
    }
}

void RecordSet::remove()
{
    detail::RowStore& s = d_->rows;
    if (s.state == State::Insert) {
        // A row never posted just goes away; the beforeDelete hooks do not run for it.
        cancel();
        return;
    }
    // Undone first, so the hooks and the delete work on the row as it was before the edit.
    if (s.state == State::Edit) cancel();
    d_->requireRow();
    d_->runHooks(d_->beforeDelete);
    detail::Row& row = s.at(s.current);
    const bool writes = d_->writer.writesDeletes();
    // An Inserted row has not reached the database: it needs no delete statement and no place in
    // the cache.
    if (!d_->cached && writes && row.status != RowStatus::Inserted) {
        if (!d_->writeTransaction)
            throw Error(QStringLiteral("No hay transacción de escritura para eliminar el registro."));
        d_->write(*d_->writeTransaction, row, detail::RowChange::Delete);
    } else if (d_->cached && row.status != RowStatus::Inserted) {
        s.deleted.push_back(row);
    }
    const int at = s.current;
    s.rows.erase(s.rows.begin() + at);
    emit rowRemoved(at);
    d_->setCurrent(std::min(at, s.count() - 1), true);
}

void RecordSet::appendRows(const QList<QVariantList>& rows, RowStatus status)
{
    detail::RowStore& s = d_->rows;
    if (s.state == State::Inactive) throw Error(QStringLiteral("El conjunto de datos no está abierto."));
    const int first = s.count();
    const int fieldCount = d_->fields.count();
    for (const QVariantList& values : rows) {
        detail::Row r;
        r.values.resize(fieldCount);
        // Values go by position: a short list leaves the remaining fields null and extra values
        // are ignored. Anything given for a calculated field is discarded and worked out below.
        for (int i = 0; i < values.size() && i < r.values.size(); ++i)
            r.values[i] = d_->fields.def(i).calculated ? QVariant() : d_->fields.normalized(i, values[i]);
        d_->recalcAll(r);
        r.status = status;
        // Rows with another status keep an empty original, so oldValue gives null for them.
        if (status == RowStatus::Unchanged) r.original = r.values;
        s.rows.push_back(std::move(r));
    }
    if (!rows.isEmpty()) emit rowsAppended(first, s.count() - 1);
    if (s.current < 0 && !s.rows.empty()) d_->setCurrent(0);
}

// ---- cache of changes ----

bool RecordSet::hasPendingChanges() const
{
    return d_->rows.pendingCount() > 0;
}

int RecordSet::pendingCount() const
{
    return d_->rows.pendingCount();
}

RecordSet::RowStatus RecordSet::rowStatus(int row) const
{
    return d_->rows.at(row).status;
}

void RecordSet::commitUpdates()
{
    detail::RowStore& s = d_->rows;
    std::vector<int> written;
    // Listed before commitChanges, which wipes the statuses that tell which rows were written.
    for (int i = 0; i < s.count(); ++i)
        if (s.at(i).status != RowStatus::Unchanged) written.push_back(i);
    s.commitChanges();
    // Taken and cleared in one step, so a later commit does not read again through a connection
    // from an earlier save.
    Connection* c = std::exchange(d_->writtenThrough, nullptr);
    if (!c || written.empty() || !c->isOpen()) return;
    // What the save's triggers wrote into the rows becomes their as-read state. The save is
    // committed: a failed read leaves the rows as they were written.
    std::vector<int> refreshed;
    try {
        Transaction t(*c, TransactionOptions{Isolation::ReadCommitted, true});
        for (const int i : written) {
            // Works on a copy, so a read or calculation that throws halfway leaves the stored row
            // whole.
            detail::Row row = s.at(i);
            if (!d_->writer.reread(t, row, d_->fields)) continue;
            d_->recalcAll(row);
            row.original = row.values;
            s.at(i) = std::move(row);
            refreshed.push_back(i);
        }
        t.commit();
    } catch (const Error&) {
    }
    // Sent after the transaction has ended. Rows replaced before a failure are announced too,
    // since they already hold the new values.
    for (const int i : refreshed) emit rowRefreshed(i);
}

void RecordSet::cancelUpdates()
{
    detail::RowStore& s = d_->rows;
    // Comes first: an open insert removes its own row, and an open edit goes back to its backup.
    if (s.editing()) cancel();
    std::vector<detail::Row> kept;
    for (detail::Row& r : s.rows) {
        if (r.status == RowStatus::Inserted) continue;
        if (r.status == RowStatus::Modified) {
            r.values = r.original;
            // The original's calculated values may rest on data that has since changed, so they
            // are worked out again.
            d_->recalcAll(r);
            r.status = RowStatus::Unchanged;
        }
        kept.push_back(std::move(r));
    }
    // Deleted rows come back at the end and not in their old place: with ten rows and row 3
    // deleted, it returns as row 9.
    for (detail::Row& r : s.deleted) kept.push_back(std::move(r));
    s.deleted.clear();
    s.rows = std::move(kept);
    // Positions have shifted throughout, so listeners are told to start over instead of hearing of
    // each row.
    emit reset();
    d_->setCurrent(s.rows.empty() ? -1 : 0, true);
}

} // namespace db
