#pragma once
// An in-memory set of records read from a SELECT, with field rules (validate, change, display
// text, defaults, calculated fields), browse/edit/insert states, and writing back either at once
// or cached until applied in one transaction. Data modules are written as short rules on it.
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "db/Query.h"

namespace db {

class Transaction;
class Connection;
class RecordSet;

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

    explicit RecordSet(QObject* parent = nullptr);
    ~RecordSet() override;

    // ---- definition ----
    void setSelectSql(const QString& sql) { selectSql_ = sql; }
    const QString& selectSql() const { return selectSql_; }
    void setParam(const QString& name, const QVariant& value);
    QVariant param(const QString& name) const;
    // Generated INSERT/UPDATE/DELETE on this table and key (fields matched by name).
    void setUpdateTable(const QString& table, const QStringList& keyFields, const QStringList& writableFields = {});
    // Own statements: :FIELD for current values, :OLD_FIELD for the values as read.
    void setInsertSql(const QString& sql) { insertSql_ = sql; }
    void setUpdateSql(const QString& sql) { updateSql_ = sql; }
    void setDeleteSql(const QString& sql) { deleteSql_ = sql; }
    const QStringList& keyFields() const { return keyFields_; }
    // Cached: post/delete only change memory until applyUpdates. Otherwise they write at once
    // through the write transaction.
    void setCachedUpdates(bool on) { cached_ = on; }
    bool cachedUpdates() const { return cached_; }
    void setWriteTransaction(Transaction* t) { writeTransaction_ = t; }
    // Rows fetched per round when reading on demand (0: all at open).
    void setFetchBatch(int rows) { fetchBatch_ = rows; }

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
    void onSetText(const QString& field, SetTextHook h);
    void onNewRecord(RecordHook h) { newRecord_.push_back(std::move(h)); }
    void onBeforePost(RecordHook h) { beforePost_.push_back(std::move(h)); }
    void onAfterPost(RecordHook h) { afterPost_.push_back(std::move(h)); }
    void onBeforeDelete(RecordHook h) { beforeDelete_.push_back(std::move(h)); }
    void onAfterScroll(RecordHook h) { afterScroll_.push_back(std::move(h)); }
    // Hooks are skipped while true (bulk loads); restored by the guard.
    bool hooksDisabled() const { return hooksDisabled_ > 0; }
    struct HooksOff {
        explicit HooksOff(RecordSet& r) : r_(r) { ++r_.hooksDisabled_; }
        ~HooksOff() { --r_.hooksDisabled_; }
        RecordSet& r_;
    };

    // Suspends the before/after-post hooks (the new-record hook still runs); restored by the guard.
    struct PostHooksOff {
        explicit PostHooksOff(RecordSet& r) : r_(r) { ++r_.postHooksOff_; }
        ~PostHooksOff() { --r_.postHooksOff_; }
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
    bool isOpen() const { return state_ != State::Inactive; }
    bool canFetchMore() const;
    int fetchMore(int rows = 0);
    void fetchAll();

    // ---- master-detail ----
    // The detail re-opens with parameters taken from the master's current row (master field ->
    // detail parameter) whenever the master moves; new detail rows get the same values in the
    // fields of the same names.
    void setMaster(RecordSet* master, const QList<QPair<QString, QString>>& links);
    void setMasterLinkActive(bool active);
    bool masterLinkActive() const { return masterActive_; }
    RecordSet* master() const { return master_; }

    // ---- fields and rows ----
    int fieldCount() const { return static_cast<int>(defs_.size()); }
    int fieldIndex(const QString& name) const;
    const FieldDef& fieldDef(int i) const { return defs_[static_cast<size_t>(i)]; }
    const FieldDef& fieldDef(const QString& name) const;
    QStringList fieldNames() const;

    int rowCount() const { return static_cast<int>(rows_.size()); }
    int currentRow() const { return current_; }
    bool isEmpty() const { return rows_.empty(); }
    bool eof() const { return eof_; }
    bool bof() const { return bof_; }
    void first();
    void last();
    void next();
    void prior();
    bool moveTo(int row);
    // Finds a row by field values (fetching as needed) and makes it current.
    bool locate(const QVariantMap& values);

    State state() const { return state_; }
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
    // Starts editing when browsing.
    void setValue(const QString& field, const QVariant& value);
    void setValue(int field, const QVariant& value);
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
    RowStatus rowStatus(int row) const { return rows_[static_cast<size_t>(row)].status; }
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
    struct Row {
        QVector<QVariant> values;
        QVector<QVariant> original;
        RowStatus status = RowStatus::Unchanged;
    };
    struct Hooks {
        std::vector<ValidateHook> validate;
        std::vector<ChangeHook> change;
        GetTextHook getText;
        SetTextHook setText;
    };
    struct Calc {
        int field;
        QStringList inputs;
        CalcFn fn;
    };

    void readDefinitions(const Query* q);
    void setValueImpl(int field, const QVariant& value, bool ignoreReadOnly);
    void readRow(const Query& q, Row& row) const;
    void recalc(Row& row, int changedField);
    void recalcAll(Row& row);
    void setCurrent(int row, bool forceSignal = false);
    void newRow(int at);
    void checkRequired() const;
    void writeRow(Transaction& t, const Row& row, const QString& sqlKind);
    QString generatedSql(const QString& kind) const;
    void masterMoved();
    void runHooks(const std::vector<RecordHook>& hooks);
    QVariantMap keyOf(const Row& row) const;
    void requireRow() const;
    int requireField(const QString& name) const;
    void reopen();

    QString selectSql_;
    QVariantMap params_;
    QString table_;
    QStringList keyFields_;
    QStringList writableFields_;
    QString insertSql_, updateSql_, deleteSql_;
    bool cached_ = false;
    Transaction* writeTransaction_ = nullptr;
    Transaction* readTransaction_ = nullptr;
    int fetchBatch_ = 0;

    std::vector<FieldDef> defs_;
    QHash<QString, int> index_;
    std::vector<FieldDef> extraDefs_;
    QHash<QString, QString> labels_;
    QHash<QString, bool> required_;
    std::unique_ptr<Transaction> ownTransaction_;
    std::vector<Calc> calcs_;
    QHash<QString, Hooks> hooksByName_; // registered before or after open
    QHash<int, Hooks> hooks_;           // resolved to field positions
    void resolveHooks();
    std::vector<RecordHook> newRecord_, beforePost_, afterPost_, beforeDelete_, afterScroll_;
    int hooksDisabled_ = 0;
    int postHooksOff_ = 0;

    const Row* calcRow_ = nullptr; // row the calculated fields are being computed for
    const Row& rowForRead() const;
    QVariant normalized(int field, const QVariant& v) const;
    void openWith(Transaction& t);

    std::vector<Row> rows_;
    std::vector<Row> deleted_;
    int current_ = -1;
    bool eof_ = true, bof_ = true;
    State state_ = State::Inactive;
    Row backup_;
    int insertedAt_ = -1;

    std::unique_ptr<Query> cursor_;
    bool cursorDone_ = true;

    RecordSet* master_ = nullptr;
    QList<QPair<QString, QString>> links_;
    bool masterActive_ = true;
    QMetaObject::Connection masterConn_;
};

} // namespace db
