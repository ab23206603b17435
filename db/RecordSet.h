#pragma once
// An in-memory set of records read from a SELECT, with field rules (validate, change, display
// text, defaults, calculated fields), browse/edit/insert states, and writing back either at once
// or cached until applied in one transaction. Data modules are written as short rules on it.
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "db/Query.h"

namespace db {

class Transaction;
class Connection;
class RecordSet;
namespace detail { struct Row; class FieldRules; }

// The rows of one round of a read as a read fill sees them (rows first to last of the fill's
// call): their values, and the transaction they were read through.
class ReadRound {
public:
    Transaction* readTransaction() const { return transaction_; }
    int fieldIndex(const QString& name) const;
    QVariant valueAt(int row, int field) const;
    // `value` becomes the field's value as read (no rule runs, nothing is signalled).
    void setReadValue(int row, int field, const QVariant& value);

private:
    friend class RecordSet;
    ReadRound(Transaction* t, const detail::FieldRules& fields, std::vector<detail::Row>& rows, int offset)
        : transaction_(t), fields_(fields), rows_(rows), offset_(offset) {}
    detail::Row& row(int i) const;
    Transaction* transaction_;
    const detail::FieldRules& fields_;
    std::vector<detail::Row>& rows_;
    int offset_;  // the round's row `offset_` is rows_[0]
};

// Thrown by a validation hook to refuse a value; an empty message refuses silently.
class Refused : public std::runtime_error {
public:
    explicit Refused(const QString& message = QString()) : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

struct FieldDef {
    QString name;
    FieldType type = FieldType::String;
    int size = 0;           // characters of text fields
    int scale = 0;          // decimals of exact numerics
    bool required = false;  // refused empty on post, naming the label
    QString label;          // display label; the name when empty
    bool readOnly = false;
    bool calculated = false;
    QString displayLabel() const { return label.isEmpty() ? name : label; }
};

class RecordSet : public QObject {
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Edit, Insert };
    enum class RowStatus { Unchanged, Modified, Inserted };

    using ValidateHook = std::function<void(RecordSet&, const QVariant& newValue)>;
    using ChangeHook = std::function<void(RecordSet&)>;
    using GetTextHook = std::function<QString(const RecordSet&, const QVariant& value)>;
    using SetTextHook = std::function<QVariant(RecordSet&, const QString& text)>;
    using RecordHook = std::function<void(RecordSet&)>;
    using CalcFn = std::function<QVariant(const RecordSet&)>;
    using ReadFill = std::function<void(ReadRound&, int first, int last)>;
    // A whole read side by side: a statement over the set's columns narrowed to a piece of its
    // rows by its own parameters, and their values for each piece. The pieces come in the set's
    // order and together hold every row not read yet.
    struct ReadPieces {
        QString sql;
        QList<QVariantMap> pieces;
        // The calculated fields may be worked out in the threads that read the pieces.
        bool calculateInPieces = true;
    };
    using PieceSource = std::function<ReadPieces(const RecordSet&)>;

    explicit RecordSet(QObject* parent = nullptr);
    ~RecordSet() override;

    // ---- definition ----
    void setSelectSql(const QString& sql);
    const QString& selectSql() const;
    // :HOY and :AHORA, unless set here, are the program's date and moment at each read (open,
    // refresh, refreshRow), so a list left open across midnight reads the new day.
    void setParam(const QString& name, const QVariant& value);
    QVariant param(const QString& name) const;
    // Generated INSERT/UPDATE/DELETE on this table and key (fields matched by name).
    void setUpdateTable(const QString& table, const QStringList& keyFields, const QStringList& writableFields = {});
    // Own statements: :FIELD for current values, :OLD_FIELD for the values as read.
    void setInsertSql(const QString& sql);
    void setUpdateSql(const QString& sql);
    void setDeleteSql(const QString& sql);
    // The generated UPDATE sets only the columns whose value differs from the one read; a row
    // with none changed writes nothing.
    void setUpdateChangedOnly(bool on);
    const QStringList& keyFields() const;
    // Cached: post/delete only change memory until applyUpdates. Otherwise they write at once
    // through the write transaction.
    void setCachedUpdates(bool on);
    bool cachedUpdates() const;
    void setWriteTransaction(Transaction* t);
    // Rows fetched per round when reading on demand (0: all at open).
    void setFetchBatch(int rows);
    // Rows read at open and refresh when reading on demand, before the usual batches (0: one
    // batch): a first screen's worth.
    void setFirstFetch(int rows);

    // Fields added before open: calculated or in-memory fields; a SELECT column of the same
    // name takes the definition's label/required flags.
    void addField(const FieldDef& def);
    void addCalculatedField(FieldDef def, const QStringList& inputs, CalcFn fn);
    // Drops every added field, calculated field and label/required override; the set closes.
    // Hooks registered by name stay and apply again to fields of the same names.
    void clearFields();
    void setLabel(const QString& field, const QString& label);
    void setRequired(const QString& field, bool required);

    // ---- hooks ----
    void onValidate(const QString& field, ValidateHook h);
    void onChange(const QString& field, ChangeHook h);
    void onGetText(const QString& field, GetTextHook h);
    // Whether the field's text comes from an onGetText hook.
    bool hasTextHook(int field) const;
    void onSetText(const QString& field, SetTextHook h);
    void onNewRecord(RecordHook h);
    void onBeforePost(RecordHook h);
    void onAfterPost(RecordHook h);
    void onBeforeDelete(RecordHook h);
    void onAfterScroll(RecordHook h);
    // Runs once for each round of rows read (open, refresh, fetchMore, refreshRow, each piece of a
    // read side by side), with the first and last row of the round, before their calculated
    // fields are worked out: it sets values read for many rows at once (setReadValue), such as
    // what a per-row subquery would read.
    void onRowsRead(ReadFill fill);
    // Reading every row not read yet (fetchAll, fetchMore(0)) in pieces side by side: `source`
    // gives the pieces for the rows not read yet (none: the set reads on through its cursor).
    // Each piece is read on an attachment of its own by one of up to `threads` threads (0: as
    // many as the machine has, at most 16), with the read fills and, when the pieces say so, the
    // calculated fields, which must then be safe side by side. When a piece fails the set reads
    // on through its own cursor.
    void setReadPieces(PieceSource source, int threads = 0);
    // Hooks are skipped while true (bulk loads); restored by the guard.
    bool hooksDisabled() const;
    struct HooksOff {
        explicit HooksOff(RecordSet& r);
        ~HooksOff();
        RecordSet& r_;
    };

    // Suspends the before/after-post hooks (the new-record hook still runs); restored by the guard.
    struct PostHooksOff {
        explicit PostHooksOff(RecordSet& r);
        ~PostHooksOff();
        RecordSet& r_;
    };

    // ---- opening ----
    // Reads through the caller's transaction, which must outlive the open set.
    void open(Transaction& readTransaction);
    // Reads through a read-only transaction of its own, kept for fetching and refreshing.
    void open(Connection& connection);
    // An empty set with only the added fields (memory tables).
    void openEmpty();
    void close();
    void refresh();      // re-reads all rows, keeping the current row by key
    void refreshRow();   // re-reads the current row by key
    bool isOpen() const;
    // The connection the set reads through (null when closed), and each parameter of its
    // statement with the value a read gives it: what a query over the same rows needs.
    Connection* readConnection() const;
    // The transaction the set reads through (null when closed).
    Transaction* readTransaction() const;
    QVariantMap readParameters() const;
    bool canFetchMore() const;
    int fetchMore(int rows = 0);
    void fetchAll();

    // ---- master-detail ----
    // The detail re-opens with parameters taken from the master's current row (master field ->
    // detail parameter) whenever the master moves; new detail rows get the same values in the
    // fields of the same names.
    void setMaster(RecordSet* master, const QList<QPair<QString, QString>>& links);
    void setMasterLinkActive(bool active);
    bool masterLinkActive() const;
    RecordSet* master() const;

    // ---- fields and rows ----
    int fieldCount() const;
    int fieldIndex(const QString& name) const;
    const FieldDef& fieldDef(int i) const;
    const FieldDef& fieldDef(const QString& name) const;
    QStringList fieldNames() const;

    int rowCount() const;
    int currentRow() const;
    bool isEmpty() const;
    bool eof() const;
    bool bof() const;
    void first();
    void last();
    void next();
    void prior();
    bool moveTo(int row);
    // Finds a row by field values (fetching as needed) and makes it current.
    bool locate(const QVariantMap& values);
    // The same among the rows read and, reading on, the first `rows` rows: never reads past them.
    bool locateWithin(const QVariantMap& values, int rows);

    State state() const;
    void edit();
    void append();  // new row at the end
    void insert();  // new row before the current one
    void post();
    void cancel();
    void remove();  // deletes the current row

    QVariant value(const QString& field) const;
    QVariant value(int field) const;
    QVariant valueAt(int row, int field) const;
    QVariant oldValue(const QString& field) const; // as read from the database
    bool isNull(const QString& field) const { return !value(field).isValid() || value(field).isNull(); }
    QString asString(const QString& field) const;
    qint64 asInt(const QString& field) const;
    Currency asCurrency(const QString& field) const;
    QDate asDate(const QString& field) const;
    // Sets a value through the rules: validate (may refuse), store, change, recalculate.
    // Starts editing when browsing. The value the field already holds changes nothing: no
    // edit starts and no rule runs. A text for a number is the "." form, or the es_ES form when
    // it holds a decimal comma ("2,5").
    void setValue(const QString& field, const QVariant& value);
    void setValue(int field, const QVariant& value);
    // Runs the field's rules again on the value it holds (validate, change, recalculate), as a
    // clerk's "take the customer's data again" asks; starts editing when browsing.
    void applyRules(const QString& field);
    // Copies into a read-only (not calculated) field as well, through the same rules.
    void setValueIgnoringReadOnly(const QString& field, const QVariant& value);
    void clear(const QString& field) { setValue(field, QVariant()); }
    // Display text and text entry through the text hooks.
    QString text(const QString& field) const;
    QString textAt(int row, int field) const;
    void setText(const QString& field, const QString& text);

    // Appends rows without hooks (bulk loads); values in field order.
    void appendRows(const QList<QVariantList>& rows, RowStatus status = RowStatus::Inserted);

    // ---- cached changes ----
    bool hasPendingChanges() const;
    int pendingCount() const;
    RowStatus rowStatus(int row) const;
    // Writes the cached changes in the transaction: deletes, then updates, then inserts. Throws
    // db::Error; the cache stays as it was until commitUpdates().
    void applyUpdates(Transaction& t);
    void applyDeletes(Transaction& t);
    void applyChanges(Transaction& t); // updates and inserts
    void commitUpdates();  // after a successful commit: the cache becomes the read state
    void cancelUpdates();  // drops every cached change
    // Applies several sets in one transaction (masters before details for inserts, details
    // before masters for deletes), commits and clears their caches; on failure rolls back and
    // leaves caches and database as they were.
    static void applyAll(Connection& connection, const QList<RecordSet*>& sets);

    // ---- snapshots ----
    QVariantMap snapshot() const;
    QStringList changedFields(const QVariantMap& snapshot) const;

signals:
    // A read of the rows begins (open or refresh), before any row is read.
    void aboutToRead();
    void opened();
    void closed();
    void currentChanged(int row);
    void stateChanged(db::RecordSet::State state);
    void fieldChanged(int row, int field);
    void rowsAppended(int first, int last);
    void rowInserted(int row);
    void rowRemoved(int row);
    void rowRefreshed(int row);
    void reset();

private:
    // Field rules, rows and states, and the statement writer (RecordSetFields/Rows/Writer).
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace db
