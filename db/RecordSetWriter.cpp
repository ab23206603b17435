// Writing record-set rows back: generated or own statements, applying cached changes.
#include <algorithm>
#include <optional>

#include "db/Connection.h"
#include "db/Error.h"
#include "db/RowConflict.h"
#include "db/Query.h"
#include "db/SameValue.h"
#include "db/RecordSetPrivate.h"
#include "db/Transaction.h"

namespace db {

namespace detail {

namespace {

// A column read through an expression (a memo cut for a list) holds another value than the
// table's: it is neither compared nor read again.
bool readAsStored(const Field& f, const FieldDef& d)
{
    // A different type, or a stored text longer than the set's field allows, means the set holds
    // only a converted or cut copy. With size 40, a stored text of 60 characters is passed over
    // and one of 40 is compared; size 0 sets no limit.
    return f.type() == d.type && !(d.type == FieldType::String && d.size > 0 && f.length() > d.size);
}

} // namespace

void StatementWriter::setTable(const QString& table, const QStringList& keyFields, const QStringList& writableFields)
{
    // Names go into the SQL text itself, where a parameter cannot stand, so all are checked before
    // any member changes: a refused call leaves the former table and key in place.
    if (!isPlainIdentifier(table))
        throw Error(QStringLiteral("Nombre de tabla no válido: %1").arg(table));
    for (const QString& f : keyFields + writableFields)
        if (!isPlainIdentifier(f))
            throw Error(QStringLiteral("Nombre de campo no válido: %1").arg(f));
    // Upper case lets these names match the catalogue's in storedColumns and the exact contains()
    // tests on key and writable fields.
    table_ = table.toUpper();
    keyFields_.clear();
    for (const QString& k : keyFields) keyFields_.append(k.toUpper());
    writableFields_.clear();
    for (const QString& w : writableFields) writableFields_.append(w.toUpper());
}

void StatementWriter::setStatement(RowChange change, const QString& sql)
{
    switch (change) {
    case RowChange::Insert: insertSql_ = sql; break;
    case RowChange::Update: updateSql_ = sql; break;
    case RowChange::Delete: deleteSql_ = sql; break;
    }
}

QString StatementWriter::statement(RowChange change, const FieldRules& fields) const
{
    const QString& own = change == RowChange::Insert ? insertSql_ : change == RowChange::Update ? updateSql_ : deleteSql_;
    // Setting an empty statement therefore brings the generated one back.
    return own.isEmpty() ? generated(change, fields) : own;
}

QString StatementWriter::statement(RowChange change, const FieldRules& fields, const Row& row) const
{
    // This text depends on which values of the row differ, so rows cannot share it. An own UPDATE
    // makes updatesChangedOnly() false and is used as given.
    if (change == RowChange::Update && updatesChangedOnly()) return generated(change, fields, &row);
    return statement(change, fields);
}

QStringList StatementWriter::tableColumns(const FieldRules& fields) const
{
    if (!writableFields_.isEmpty()) return writableFields_;
    QStringList columns;
    for (const FieldDef& d : fields.defs())
        if (!d.calculated && !d.readOnly && isPlainIdentifier(d.name)) columns.append(d.name);
    // Only columns read from the table itself are written; in-memory fields stay out.
    for (const FieldDef& e : fields.added()) columns.removeAll(e.name);
    return columns;
}

QString StatementWriter::generated(RowChange change, const FieldRules& fields, const Row* changedOf) const
{
    if (table_.isEmpty())
        throw Error(QStringLiteral("No se ha indicado la tabla a actualizar."));
    QStringList columns = tableColumns(fields);
    if (changedOf) {
        QStringList changed;
        for (const QString& f : columns) {
            const int i = fields.indexOf(f);
            // A column the set does not hold has no value to compare and is left out. Past the
            // end, value(i) gives an invalid QVariant instead of reading out of bounds.
            if (i >= 0 && !sameValue(changedOf->values.value(i), changedOf->original.value(i))) changed.append(f);
        }
        // Empty text tells write() that the row has nothing to save; an UPDATE with an empty SET
        // list would not be valid SQL.
        if (changed.isEmpty()) return QString();
        columns = changed;
    }
    if (change == RowChange::Insert) {
        QStringList params;
        for (const QString& f : columns) params.append(QLatin1Char(':') + f);
        return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table_, columns.join(QStringLiteral(", ")), params.join(QStringLiteral(", ")));
    }
    // Inserts have already returned, as they need no key. Without one, an UPDATE or DELETE would
    // have no condition to pick its row.
    if (keyFields_.isEmpty())
        throw Error(QStringLiteral("No se ha indicado la clave de la tabla %1.").arg(table_));
    QStringList where;
    // The key is matched as it was read, so a row whose key was edited is still found: changing ID
    // from 5 to 7 gives SET ID = :ID WHERE ID = :OLD_ID, bound to 7 and 5.
    for (const QString& k : keyFields_) where.append(QStringLiteral("%1 = :OLD_%1").arg(k));
    if (change == RowChange::Update) {
        QStringList sets;
        for (const QString& f : columns) sets.append(QStringLiteral("%1 = :%1").arg(f));
        return QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(table_, sets.join(QStringLiteral(", ")), where.join(QStringLiteral(" AND ")));
    }
    return QStringLiteral("DELETE FROM %1 WHERE %2").arg(table_, where.join(QStringLiteral(" AND ")));
}

void StatementWriter::write(Transaction& t, const Row& row, RowChange change, const FieldRules& fields,
                            const QVariantMap& params) const
{
    const QString sql = statement(change, fields, row);
    if (sql.isEmpty()) return;
    // The check must come first and in the same transaction: its lock keeps other transactions
    // from changing the row between the comparison and the UPDATE.
    if (change == RowChange::Update && updatesChangedOnly()) checkUnchanged(t, row, fields, params);
    PreparedWrite(t, sql, change, fields, params).run(row);
}

// Locks the row and compares what it holds now with what the set read: a row another user
// changed since, in any column of the table the set read (in cell mode: any column this user
// changed), is refused, so that writing only the changed columns never lays this user's change
// over a row this user has not seen.
void StatementWriter::checkUnchanged(Transaction& t, const Row& row, const FieldRules& fields, const QVariantMap& params) const
{
    if (row.original.size() != row.values.size()) return; // never read from the table
    QStringList columns;
    for (const QString& f : cellsOnly_ ? tableColumns(fields) : recordColumns(t, fields)) {
        const int i = fields.indexOf(f);
        // Key columns are already matched by the WHERE, and a column outside the set has no read
        // value to compare.
        if (i < 0 || keyFields_.contains(f)) continue;
        const bool changed = !sameValue(row.values.value(i), row.original.value(i));
        // If this user changed only PRICE and another user changed NAME, cell mode skips NAME and
        // lets the save through; record mode compares NAME and refuses, unless NAME is a rule
        // column.
        if ((cellsOnly_ || ruleColumns_.contains(f)) && !changed) continue;
        columns.append(f);
    }
    // With nothing to compare, no lock is taken; a row that has gone is then noticed by the row
    // count in PreparedWrite::run.
    if (columns.isEmpty()) return;
    QStringList where;
    for (const QString& k : keyFields_) where.append(QStringLiteral("%1 = :OLD_%1").arg(k));
    Query q(t, QStringLiteral("SELECT %1 FROM %2 WHERE %3 WITH LOCK")
                   .arg(columns.join(QStringLiteral(", ")), table_, where.join(QStringLiteral(" AND "))));
    for (const QString& k : keyFields_) {
        const int i = fields.indexOf(k);
        // A key column the set does not read takes its value from the set's parameter of the same
        // name.
        q.bindVariant(QStringLiteral("OLD_") + k, i >= 0 ? row.original.value(i) : params.value(k));
    }
    q.execute();
    if (!q.next()) throw Error(kChangedByOtherUser);
    for (int c = 0; c < columns.size(); ++c) {
        const int i = fields.indexOf(columns[c]);
        const Field f = q.field(c);
        if (!readAsStored(f, fields.def(i))) continue;
        // A column that already holds this user's value loses nothing.
        const QVariant now = f.asVariant();
        // For a value read as 10 and changed here to 12, a stored 10 or 12 passes and a stored 11
        // is refused.
        if (!sameValue(now, row.original.value(i)) && !sameValue(now, row.values.value(i))) throw Error(kChangedByOtherUser);
    }
}

QStringList StatementWriter::recordColumns(Transaction& t, const FieldRules& fields) const
{
    QStringList columns;
    for (const QString& f : storedColumns(t)) {
        // Given the columns the set writes, the others it reads are the program's to keep.
        if (!writableFields_.isEmpty() && !writableFields_.contains(f)) continue;
        const int i = fields.indexOf(f);
        if (i < 0 || fields.def(i).calculated) continue;
        // An in-memory field may bear the name of a real column, but its value did not come from
        // the table.
        if (std::any_of(fields.added().begin(), fields.added().end(), [&](const FieldDef& e) { return e.name == f; })) continue;
        columns.append(f);
    }
    return columns;
}

bool StatementWriter::reread(Transaction& t, Row& row, const FieldRules& fields) const
{
    QStringList columns;
    for (const QString& f : recordColumns(t, fields))
        if (!keyFields_.contains(f)) columns.append(f);
    // Having nothing to read again counts as success, because false is kept for a row that is
    // gone.
    if (columns.isEmpty() || keyFields_.isEmpty()) return true;
    QStringList where;
    // The current key is used here, not the one read: after a save that changed ID from 5 to 7,
    // the row is found only under 7.
    for (const QString& k : keyFields_) where.append(QStringLiteral("%1 = :K_%1").arg(k));
    Query q(t, QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(columns.join(QStringLiteral(", ")), table_, where.join(QStringLiteral(" AND "))));
    for (const QString& k : keyFields_) {
        const int i = fields.indexOf(k);
        if (i < 0) return true;
        q.bindVariant(QStringLiteral("K_") + k, row.values.value(i));
    }
    q.execute();
    if (!q.next()) return false;
    for (int c = 0; c < columns.size(); ++c) {
        const int i = fields.indexOf(columns[c]);
        const Field f = q.field(c);
        if (!readAsStored(f, fields.def(i)) || i >= row.values.size()) continue;
        row.values[i] = f.asVariant();
        // Both copies take the same value, so the next comparison sees no change in this column.
        // The row's status is left as it was.
        if (i < row.original.size()) row.original[i] = row.values[i];
    }
    return true;
}

const QStringList& StatementWriter::storedColumns(Transaction& t) const
{
    // An empty result is not remembered: the next call asks the catalogue again.
    if (!stored_.isEmpty()) return stored_;
    // Catalogue names are padded with blanks, so without TRIM they would not equal the field names
    // they are looked up by.
    Query q(t, QStringLiteral("SELECT TRIM(R.RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS R "
                              "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = R.RDB$FIELD_SOURCE "
                              "WHERE R.RDB$RELATION_NAME = :T AND F.RDB$COMPUTED_BLR IS NULL"));
    q.bind(QStringLiteral("T"), table_);
    q.execute();
    while (q.next()) stored_.append(q.field(0).asString());
    return stored_;
}

PreparedWrite::PreparedWrite(Transaction& t, const QString& sql, RowChange change, const FieldRules& fields,
                             const QVariantMap& params)
    : query_(t, sql), change_(change),
      procedure_(sql.trimmed().startsWith(QLatin1String("EXECUTE PROCEDURE"), Qt::CaseInsensitive))
{
    // Names are resolved to field positions once, so run() only picks values by index. The field
    // order must stay the same while this object is in use.
    for (const QString& p : query_.parameterNames()) {
        Binding b;
        b.name = p;
        // The prefix counts only when the rest names a field: OLD_ID gives the read value of ID,
        // while OLD_X without a field X is looked up below under its whole name.
        if (p.startsWith(QLatin1String("OLD_")) && fields.indexOf(p.mid(4)) >= 0) {
            b.field = fields.indexOf(p.mid(4));
            b.old = true;
        } else if (const int i = fields.indexOf(p); i >= 0) {
            b.field = i;
        } else if (params.contains(p)) {
            // The value is copied now, so a later change to the set's parameters does not reach a
            // statement already prepared.
            b.fixed = params.value(p);
        } else {
            throw Error(QStringLiteral("El parámetro %1 no corresponde a ningún campo.").arg(p));
        }
        bindings_.push_back(std::move(b));
    }
}

void PreparedWrite::run(const Row& row)
{
    // Each parameter is bound again for each row, so no value of the previous row stays in the
    // shared statement.
    for (const Binding& b : bindings_)
        query_.bindVariant(b.name, b.field < 0 ? b.fixed : b.old ? row.original.value(b.field) : row.values.value(b.field));
    query_.execute();
    if (change_ != RowChange::Insert && !procedure_ && query_.rowsAffected() == 0)
        throw Error(kChangedByOtherUser);
}

} // namespace detail

namespace {

const char* const kRecordCheckProperty = "db.recordCheck";

// The record check asked through checkWholeRecord, handed to the set's writer before it writes.
void takeRecordCheck(const RecordSet& set, detail::StatementWriter& writer)
{
    // A set never passed to checkWholeRecord has no such property and its writer keeps its mode.
    // An empty list of rule columns is still a valid value and turns the check on.
    const QVariant p = set.property(kRecordCheckProperty);
    if (p.isValid()) writer.setRecordCheck(p.toStringList());
}

} // namespace

void checkWholeRecord(RecordSet& set, const QStringList& ruleColumns)
{
    // This only stores the request. It is taken up again before rows are written, so it prevails
    // over a setUpdateChangedOnly call made in between.
    set.setProperty(kRecordCheckProperty, QVariant(ruleColumns));
}

void RecordSet::Impl::write(Transaction& t, const detail::Row& row, detail::RowChange change)
{
    takeRecordCheck(q, writer);
    writer.write(t, row, change, fields, params);
}

// ---- RecordSet: statements ----

void RecordSet::setUpdateTable(const QString& table, const QStringList& keyFields, const QStringList& writableFields)
{
    d_->writer.setTable(table, keyFields, writableFields);
}

void RecordSet::setInsertSql(const QString& sql)
{
    d_->writer.setStatement(detail::RowChange::Insert, sql);
}

void RecordSet::setUpdateSql(const QString& sql)
{
    d_->writer.setStatement(detail::RowChange::Update, sql);
}

void RecordSet::setDeleteSql(const QString& sql)
{
    d_->writer.setStatement(detail::RowChange::Delete, sql);
}

void RecordSet::setUpdateChangedOnly(bool on)
{
    d_->writer.setUpdateChangedOnly(on);
}

const QStringList& RecordSet::keyFields() const
{
    return d_->writer.keyFields();
}

// ---- applying cached changes ----

// Each kind of change is prepared once, on its first row, and run for every row of that kind.
void RecordSet::applyDeletes(Transaction& t)
{
    // Prepared at the first deleted row, so a set without deletes needs neither a key nor a DELETE
    // statement.
    std::optional<detail::PreparedWrite> del;
    for (const detail::Row& r : d_->rows.deleted) {
        if (!del) del.emplace(t, d_->writer.statement(detail::RowChange::Delete, d_->fields), detail::RowChange::Delete, d_->fields, d_->params);
        del->run(r);
    }
}

void RecordSet::applyChanges(Transaction& t)
{
    d_->postIfEditing();
    takeRecordCheck(*this, d_->writer);
    if (d_->writer.checksRecord()) d_->writtenThrough = &t.connection();
    // Updates run before inserts, so a new row can take a unique value that a modified row gives
    // up: one row changes its code from A to B, then the new row is inserted with A.
    for (const auto change : {detail::RowChange::Update, detail::RowChange::Insert}) {
        const RowStatus wanted = change == detail::RowChange::Update ? RowStatus::Modified : RowStatus::Inserted;
        std::optional<detail::PreparedWrite> statement;
        for (const detail::Row& r : d_->rows.rows) {
            if (r.status != wanted) continue;
            // The SQL may differ from row to row here, so each row goes through write(), which
            // also locks and compares it first.
            if (change == detail::RowChange::Update && d_->writer.updatesChangedOnly()) {
                d_->writer.write(t, r, change, d_->fields, d_->params);
                continue;
            }
            if (!statement) statement.emplace(t, d_->writer.statement(change, d_->fields), change, d_->fields, d_->params);
            statement->run(r);
        }
    }
}

void RecordSet::applyUpdates(Transaction& t)
{
    // Deletes go first, so that a new row can reuse the key of a removed one. Nothing is committed
    // here and the rows stay pending: both are left to the caller.
    d_->postIfEditing();
    applyDeletes(t);
    applyChanges(t);
}

void RecordSet::applyAll(Connection& connection, const QList<RecordSet*>& sets)
{
    // All sets are posted before anything is written, so an error while posting one of them leaves
    // the database untouched.
    for (RecordSet* s : sets) s->d_->postIfEditing();
    Transaction t(connection);
    try {
        // Details before masters for deletes; masters before details for the rest.
        for (auto it = sets.rbegin(); it != sets.rend(); ++it) (*it)->applyDeletes(t);
        // For sets given as orders, lines: deletes run on lines then orders, and the updates and
        // inserts on orders then lines, so a line never refers to an order not yet written.
        for (RecordSet* s : sets) s->applyChanges(t);
        t.commit();
    } catch (...) {
        // A failing rollback is swallowed so that the caller gets the error that stopped the save.
        try { t.rollback(); } catch (...) {}
        throw;
    }
    // Reached only after the commit: when anything fails before, no set has its changes marked as
    // saved and they can be applied again.
    for (RecordSet* s : sets) s->commitUpdates();
}

} // namespace db
