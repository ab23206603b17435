#pragma once
// Rows of a record set and their states: the rows read or added, the current row, browse /
// edit / insert, the cache of changes and the cursor rows are fetched from on demand. Private
// to db/.
#include <QVariant>
#include <QVector>
#include <memory>
#include <vector>

#include "db/Query.h"
#include "db/RecordSet.h"
#include "db/Transaction.h"

namespace db::detail {

struct Row {
    QVector<QVariant> values;
    QVector<QVariant> original; // as read (or as last written)
    RecordSet::RowStatus status = RecordSet::RowStatus::Unchanged;
};

// Each column of the query's current row into the field it fills (columns: FieldRules::columns()).
void readRow(const Query& q, int fieldCount, const std::vector<int>& columns, Row& row);

class RowStore {
public:
    int count() const { return static_cast<int>(rows.size()); }
    Row& at(int i) { return rows[static_cast<size_t>(i)]; }
    const Row& at(int i) const { return rows[static_cast<size_t>(i)]; }
    bool hasCurrent() const { return current >= 0 && current < count(); }
    bool editing() const { return state == RecordSet::State::Edit || state == RecordSet::State::Insert; }

    bool canFetchMore() const { return cursor && !cursorDone; }
    // Rows per round when fetching on demand; 0 reads the rest.
    int batch() const { return fetchBatch > 0 ? fetchBatch : 0; }
    // Drops the cursor (before the transaction it reads through).
    void endCursor();
    void clearRows();

    // ---- cache of changes ----
    int pendingCount() const;
    // After a successful write: the values become the read state, deletes are forgotten.
    void commitChanges();

    std::vector<Row> rows;
    std::vector<Row> deleted; // rows read and removed while caching
    int current = -1;
    bool eof = true, bof = true;
    RecordSet::State state = RecordSet::State::Inactive;
    Row backup;          // the current row as it was when editing began
    int insertedAt = -1; // row being inserted

    Transaction* readTransaction = nullptr;
    std::unique_ptr<Transaction> ownTransaction; // when opened on a connection
    std::unique_ptr<Query> cursor;
    bool cursorDone = true;
    int fetchBatch = 0;
    int firstFetch = 0;  // rows read at open when reading on demand (0: one batch)
};

} // namespace db::detail
