/*
 * Cuts runs of key numbers into ranges, each a ready set of parameters, and places the condition
 * that uses them in a statement.
 */
#include "db/ReadPieces.h"

#include <algorithm>

namespace db {

QList<QVariantMap> piecesOfRuns(const QList<KeyRun>& runs, bool descending, int pieces, const QString& from, const QString& to,
                                qint64 minimum)
{
    qint64 span = 0;
    for (const KeyRun& r : runs)
        if (r.high >= r.low) span += r.high - r.low + 1;
    if (span < std::max<qint64>(minimum, 2) || pieces < 2) return {};
    // Rounded up: a span of 10 in 3 pieces gives width 4. Runs are cut separately, so several
    // short ones can give more than `pieces`.
    const qint64 width = std::max<qint64>(1, (span + pieces - 1) / pieces);
    QList<QVariantMap> out;
    for (const KeyRun& r : runs) {
        if (r.high < r.low) continue;
        for (qint64 done = 0; done <= r.high - r.low; done += width) {
            // With low 1, high 10 and width 4, descending gives 7-10, 3-6, 1-2 and ascending 1-4,
            // 5-8, 9-10.
            const qint64 a = descending ? std::max(r.low, r.high - done - width + 1) : r.low + done;
            const qint64 b = descending ? r.high - done : std::min(r.high, r.low + done + width - 1);
            QVariantMap piece = r.fixed;
            piece.insert(from, a);
            piece.insert(to, b);
            out << piece;
        }
    }
    return out;
}

QString withPieceCondition(const QString& sql, const QString& condition)
{
    const qsizetype order = sql.lastIndexOf(QLatin1String("ORDER BY"), -1, Qt::CaseInsensitive);
    if (order < 0) return sql + QLatin1Char(' ') + condition;
    return sql.left(order) + condition + QLatin1Char(' ') + sql.mid(order);
}

} // namespace db
