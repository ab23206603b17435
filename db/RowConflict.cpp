// Checking that a row still holds what an edit read from it.
#include "db/RowConflict.h"

#include "db/Query.h"
#include "db/SameValue.h"
#include "db/Transaction.h"

namespace db {

QVariantMap rowAsRead(const Query& q)
{
    QVariantMap row;
    // Upper-case names give checkRowAsRead one spelling to match against the key. If two columns
    // share a name, the later value replaces the earlier.
    for (int i = 0; i < q.fieldCount(); ++i) row.insert(q.field(i).name().toUpper(), q.field(i).asVariant());
    return row;
}

bool checkRowAsRead(Transaction& t, const QString& table, const QVariantMap& key, const QVariantMap& asRead,
                    const QStringList& ruleColumns)
{
    if (!isPlainIdentifier(table)) throw Error(QStringLiteral("Nombre de tabla no válido: %1").arg(table));
    QStringList columns;
    for (auto it = asRead.begin(); it != asRead.end(); ++it) {
        // The key test is case-sensitive, unlike the one for rule columns, so key names should be
        // upper case as in rowAsRead.
        if (key.contains(it.key()) || ruleColumns.contains(it.key(), Qt::CaseInsensitive)) continue;
        if (!isPlainIdentifier(it.key())) throw Error(QStringLiteral("Nombre de campo no válido: %1").arg(it.key()));
        columns.append(it.key());
    }
    QStringList where;
    int n = 0;
    for (auto it = key.begin(); it != key.end(); ++it, ++n) {
        if (!isPlainIdentifier(it.key())) throw Error(QStringLiteral("Nombre de campo no válido: %1").arg(it.key()));
        where.append(QStringLiteral("%1 = :K%2").arg(it.key()).arg(n));
    }
    if (where.isEmpty()) throw Error(QStringLiteral("No se ha indicado la clave de la tabla %1.").arg(table));
    // With nothing to compare, a key column is selected so that the row is still locked and its
    // absence noticed.
    if (columns.isEmpty()) columns.append(key.firstKey());
    Query q(t, QStringLiteral("SELECT %1 FROM %2 WHERE %3 WITH LOCK")
                   .arg(columns.join(QStringLiteral(", ")), table, where.join(QStringLiteral(" AND "))));
    n = 0;
    // The map is walked in the same sorted order as above, so the numbers agree: keys ID and YEAR
    // become K0 and K1 in both loops.
    for (auto it = key.begin(); it != key.end(); ++it, ++n) q.bindVariant(QStringLiteral("K%1").arg(n), it.value());
    q.execute();
    if (!q.next()) return false;
    // The key column added above is compared only if asRead holds it.
    for (int c = 0; c < columns.size(); ++c)
        if (asRead.contains(columns[c]) && !sameValue(q.field(c).asVariant(), asRead.value(columns[c])))
            throw Error(kChangedByOtherUser);
    return true;
}

} // namespace db
