#pragma once
// The values behind the codes of a list, read once per distinct code: a look-up column of a
// record set costs one read of its row the first time a code turns up, and a hash look-up on
// every other row, instead of a subquery on every row.
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <shared_mutex>

#include "db/RecordSet.h"

namespace db {

class Query;
class Transaction;

class KeyLookup {
public:
    // `sql` reads at most one row by the key parameter :CLAVE; its other parameters are bound
    // from `parameter` at each read. `transaction` gives the (read-only) transaction to read in.
    KeyLookup(QString sql, std::function<Transaction&()> transaction, std::function<QVariant(const QString&)> parameter = {});
    ~KeyLookup();
    KeyLookup(const KeyLookup&) = delete;
    KeyLookup& operator=(const KeyLookup&) = delete;

    // A column of the row of `key` (null when the key is null or has no row). Text keys are
    // compared trimmed, so a padded code finds its row. Safe from several threads at once (a
    // record set's pieces read side by side): rows are read one at a time, through the
    // transaction given.
    QVariant value(const QVariant& key, const QString& column);
    // Forgets every row read: the next value is read again (a renamed code shows its new name).
    void clear();
    // Rows read since the last clear (keys without a row count too).
    int readCount() const { return reads_; }

private:
    struct Fila {
        bool found = false;
        QVariantList values;
    };
    // The column of a row held; the caller holds the lock.
    QVariant column(const Fila& f, const QString& column) const;

    QString sql_;
    std::function<Transaction&()> transaction_;
    std::function<QVariant(const QString&)> parameter_;
    std::unique_ptr<Query> query_;
    QStringList columns_;
    QHash<QString, Fila> rows_;
    int reads_ = 0;
    mutable std::shared_mutex lock_;  // rows_, columns_ and reads_
};

// A field of `set` that shows `column` of the look-up's row for the value of `keyField`; the
// look-up forgets its rows whenever the set is read again (open or refresh).
void addLookupField(RecordSet& set, FieldDef def, const QString& keyField, const std::shared_ptr<KeyLookup>& lookup,
                    const QString& column);

} // namespace db
