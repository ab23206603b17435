#pragma once
// Writing record-set rows back: INSERT/UPDATE/DELETE generated from the table and its key, or
// the set's own statements with :FIELD (current value), :OLD_FIELD (value as read) and the
// set's parameters. Private to db/.
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <vector>

#include "db/RecordSetFields.h"
#include "db/RecordSetRows.h"

namespace db::detail {

enum class RowChange { Insert, Update, Delete };

// A write statement prepared once for a run of rows of one change, with where each parameter
// takes its value from: :OLD_FIELD the value as read, :FIELD the current value, else the set's
// parameter of that name. A parameter that is none of them is refused before anything runs.
class PreparedWrite {
public:
    PreparedWrite(Transaction& t, const QString& sql, RowChange change, const FieldRules& fields,
                  const QVariantMap& params);
    // Binds and runs the statement for the row; an UPDATE or DELETE that touches no row means
    // another user changed or deleted it (a procedure call reports no rows and is not checked).
    void run(const Row& row);

private:
    struct Binding {
        QString name;
        int field = -1; // -1: the fixed value
        bool old = false;
        QVariant fixed;
    };
    Query query_;
    RowChange change_;
    bool procedure_ = false;
    std::vector<Binding> bindings_;
};

class StatementWriter {
public:
    // Table and field names must be plain identifiers; kept upper case.
    void setTable(const QString& table, const QStringList& keyFields, const QStringList& writableFields);
    void setStatement(RowChange change, const QString& sql);
    const QStringList& keyFields() const { return keyFields_; }
    // A generated UPDATE sets only the columns whose value differs from the one read, after
    // locking the row and checking that it still holds what was read: by default every column
    // the set writes (a record edited as a whole); asked for explicitly (cells edited in a
    // list), only the changed ones, so that other users' changes to other cells stay.
    // Off: every column, with the key only.
    void setUpdateChangedOnly(bool on)
    {
        changedOnly_ = on;
        cellsOnly_ = on;
    }
    // A record edited as a whole: changed columns only, and every column of the table the set
    // read must still hold what was read, except the rule columns this user did not change.
    void setRecordCheck(const QStringList& ruleColumns)
    {
        changedOnly_ = true;
        cellsOnly_ = false;
        ruleColumns_.clear();
        for (const QString& c : ruleColumns) ruleColumns_.append(c.toUpper());
    }
    bool updatesChangedOnly() const { return changedOnly_ && updateSql_.isEmpty(); }

    // Whether posting writes rows (a table or an own INSERT/UPDATE) and removing deletes them.
    bool writesRows() const { return !table_.isEmpty() || !insertSql_.isEmpty() || !updateSql_.isEmpty(); }
    bool writesDeletes() const { return !table_.isEmpty() || !deleteSql_.isEmpty(); }

    // The own statement for the change, else the generated one.
    QString statement(RowChange change, const FieldRules& fields) const;
    // The statement for that row: with changed-only updates, the UPDATE of its changed columns
    // (empty when none changed).
    QString statement(RowChange change, const FieldRules& fields, const Row& row) const;
    bool checksRecord() const { return updatesChangedOnly() && !cellsOnly_; }
    // Reads the row's table columns again into its values and as-read values (what triggers and
    // the program's own statements wrote with it), so that they are not taken for another
    // user's change at the next save. False when the row is gone.
    bool reread(Transaction& t, Row& row, const FieldRules& fields) const;
    // Writes one row through a statement prepared for it.
    void write(Transaction& t, const Row& row, RowChange change, const FieldRules& fields,
               const QVariantMap& params) const;

private:
    QString generated(RowChange change, const FieldRules& fields, const Row* changedOf = nullptr) const;
    // The table columns a generated statement writes.
    QStringList tableColumns(const FieldRules& fields) const;
    void checkUnchanged(Transaction& t, const Row& row, const FieldRules& fields, const QVariantMap& params) const;
    // The table columns of the record check that the set read as they are stored.
    QStringList recordColumns(Transaction& t, const FieldRules& fields) const;
    // The stored (not computed) columns of the table, read once.
    const QStringList& storedColumns(Transaction& t) const;

    QString table_;
    QStringList keyFields_;
    QStringList writableFields_;
    QString insertSql_, updateSql_, deleteSql_;
    bool changedOnly_ = false;
    bool cellsOnly_ = true;
    QStringList ruleColumns_;
    mutable QStringList stored_;
};

} // namespace db::detail
