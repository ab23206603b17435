#pragma once
// The state behind db::RecordSet and the steps shared by its parts. Private to db/.
#include <QList>
#include <QPair>
#include <QVariantMap>
#include <vector>

#include "db/RecordSet.h"
#include "db/RecordSetFields.h"
#include "db/RecordSetRows.h"
#include "db/RecordSetWriter.h"

namespace db {

struct RecordSet::Impl {
    explicit Impl(RecordSet& owner) : q(owner) {}

    RecordSet& q;

    QString selectSql;
    QVariantMap params;
    bool cached = false;
    Transaction* writeTransaction = nullptr;

    detail::FieldRules fields;
    detail::RowStore rows;
    detail::StatementWriter writer;
    // Record check: the connection the last cached changes were written through, for reading
    // the written rows again once committed.
    Connection* writtenThrough = nullptr;

    std::vector<RecordHook> newRecord, beforePost, afterPost, beforeDelete, afterScroll;
    std::vector<ReadFill> readFills;
    PieceSource pieceSource;
    int pieceThreads = 0;
    int hooksDisabled = 0;
    int postHooksOff = 0;
    // The row the calculated fields and text hooks of this set are working on, in this thread.
    struct CalcRow {
        const Impl* owner = nullptr;
        const detail::Row* row = nullptr;
    };
    static thread_local CalcRow calcRow;
    // Makes `row` the one this thread's calculations and text hooks read, until it ends.
    struct WorkingOn {
        WorkingOn(const Impl* owner, const detail::Row* row) : saved(calcRow) { calcRow = {owner, row}; }
        ~WorkingOn() { calcRow = saved; }
        CalcRow saved;
    };

    RecordSet* master = nullptr;
    QList<QPair<QString, QString>> links;
    bool masterActive = true;
    QMetaObject::Connection masterConn;

    // A parameter's value for a read: as set, else the clock's for HOY and AHORA.
    QVariant paramValue(const QString& name) const;

    // ---- shared (RecordSet.cpp) ----
    void runHooks(const std::vector<RecordHook>& hooks);
    void masterMoved();
    bool masterHasRow() const;

    // ---- fields (RecordSetFields.cpp) ----
    int requireField(const QString& name) const;
    const detail::Row& rowForRead() const;
    void setValue(int field, const QVariant& value, bool ignoreReadOnly);
    // Validate, store, change hooks, recalculation of a value already converted.
    void store(int field, const QVariant& value);
    void recalc(detail::Row& row, int changedField);
    void recalcAll(detail::Row& row);
    // Rows first to last were just read: the read fills, then their calculated fields.
    void finishRead(int first, int last);
    // The same for rows read into `rows` through `t` (a piece read side by side).
    void finishRead(Transaction* t, std::vector<detail::Row>& rows, int first, int last, int offset, bool calculate);
    // Reads every row not read yet in pieces side by side; false when it did not (no pieces, or
    // one failed), leaving the rows as they were.
    bool readInPieces();

    // ---- rows and states (RecordSetRows.cpp) ----
    void requireRow() const;
    void openWith(Transaction& t);
    void reopen();
    void setCurrent(int row, bool forceSignal = false);
    void postIfEditing();
    void newRow(int at);
    QVariantMap keyOf(const detail::Row& row) const;

    // ---- writing (RecordSetWriter.cpp) ----
    void write(Transaction& t, const detail::Row& row, detail::RowChange change);
};

} // namespace db
