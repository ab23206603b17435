#pragma once
// Cutting the rows of a list not read yet into pieces for a read side by side
// (RecordSet::setReadPieces), when the list's order is its key: fixed values, then a number.
#include <QList>
#include <QString>
#include <QVariantMap>

namespace db {

// The rows of one value of the key's leading columns (`fixed`, as parameters of the piece's
// statement), whose last key column runs from `low` to `high`.
struct KeyRun {
    QVariantMap fixed;
    qint64 low = 0, high = 0;
};

// Pieces of about equal runs of numbers, in the list's order (`descending`: high numbers first),
// about `pieces` of them: each its run's fixed values with `from` and `to` bound to its numbers.
// None when the runs hold fewer than `minimum` numbers in all (not worth the attachments).
QList<QVariantMap> piecesOfRuns(const QList<KeyRun>& runs, bool descending, int pieces, const QString& from, const QString& to,
                                qint64 minimum);

// `sql` with `condition` put before its closing ORDER BY (at the end without one).
QString withPieceCondition(const QString& sql, const QString& condition);

} // namespace db
