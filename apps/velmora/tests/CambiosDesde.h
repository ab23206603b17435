/*
 * The constructor opens a snapshot, lists the tables and counts their rows; cambios() then opens a
 * second transaction on the same connection and compares the two views. Each table goes through a
 * count, a query for newly written rows and, if there are any, a match by primary key text against
 * the rows of the snapshot. The baseline never moves, so a second call to cambios() reports the
 * earlier changes again along with the new ones.
 */
#pragma once
// Every row of the database written since the tracker was made, column by column: a snapshot
// transaction keeps the rows as they were, and a row's record version tells that a later
// transaction wrote it.
#include <QHash>
#include <QSet>
#include <QStringList>
#include <memory>

#include "db/Connection.h"
#include "db/Query.h"
#include "db/Transaction.h"

class CambiosDesde {
public:
    explicit CambiosDesde(db::Connection& c) : c_(c), foto_(c, db::TransactionOptions{db::Isolation::Snapshot, true})
    {
        // The snapshot's own number is the dividing line: if it is 120, a row written by
        // transaction 121 passes the later test for versions above 120.
        db::Query q(foto_, QStringLiteral("SELECT CURRENT_TRANSACTION FROM RDB$DATABASE"));
        q.execute();
        q.next();
        tx_ = q.field(0).asVariant().toLongLong();
        // Keeps persistent user tables and leaves out system tables, views, and external or
        // temporary ones; COALESCE lets a NULL flag count as 0.
        db::Query t(foto_, QStringLiteral("SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
                                          "AND RDB$VIEW_BLR IS NULL AND COALESCE(RDB$RELATION_TYPE, 0) = 0 ORDER BY 1"));
        t.execute();
        while (t.next()) tablas_ << t.field(0).asString();
        for (const QString& tabla : tablas_) cuentas_.insert(tabla, cuenta(foto_, tabla));
    }

    // "TABLE [key]: COLUMN before -> after", "TABLE [key]: added" and "TABLE: n rows removed",
    // leaving out the columns named in `sellos` (stamps every save sets) and the tables in `fuera`.
    QStringList cambios(const QSet<QString>& sellos = {}, const QSet<QString>& fuera = {})
    {
        QStringList out;
        // Read committed sees only finished work, so the code under test must commit before this
        // call.
        db::Transaction ahora(c_, db::TransactionOptions{db::Isolation::ReadCommitted, true});
        for (const QString& tabla : tablas_) {
            if (fuera.contains(tabla)) continue;
            const qint64 antes = cuentas_.value(tabla), despues = cuenta(ahora, tabla);
            // This is the net difference: 5 rows before and 3 now gives "2 rows removed", without
            // saying which.
            if (despues < antes) out << QStringLiteral("%1: %2 rows removed").arg(tabla).arg(antes - despues);
            db::Query q(ahora, QStringLiteral("SELECT * FROM %1 WHERE RDB$RECORD_VERSION > %2").arg(tabla).arg(tx_));
            q.execute();
            QList<QHash<QString, QString>> escritas;
            while (q.next()) escritas << fila(q);
            // Spares reading the whole snapshot of a table in which nothing was written.
            if (escritas.isEmpty()) continue;
            const QStringList clave = claveDe(tabla);
            QHash<QString, QHash<QString, QString>> previas;
            db::Query v(foto_, QStringLiteral("SELECT * FROM %1").arg(tabla));
            v.execute();
            while (v.next()) {
                const auto f = fila(v);
                previas.insert(valorClave(f, clave), f);
            }
            for (const auto& f : escritas) {
                const QString k = valorClave(f, clave);
                const auto it = previas.constFind(k);
                if (it == previas.constEnd()) { out << QStringLiteral("%1 [%2]: added").arg(tabla, k); continue; }
                // QHash has no fixed order, so the changed columns of one row can come out in any
                // order.
                for (auto c = f.constBegin(); c != f.constEnd(); ++c)
                    if (!sellos.contains(c.key()) && it->value(c.key()) != c.value())
                        out << QStringLiteral("%1 [%2]: %3 %4 -> %5").arg(tabla, k, c.key(), it->value(c.key()), c.value());
            }
        }
        return out;
    }

private:
    static qint64 cuenta(db::Transaction& t, const QString& tabla)
    {
        db::Query q(t, QStringLiteral("SELECT COUNT(*) FROM %1").arg(tabla));
        q.execute();
        q.next();
        return q.field(0).asVariant().toLongLong();
    }
    // NULL becomes a visible marker because Qt compares a null QString equal to an empty one,
    // which would hide a change from NULL to ''.
    static QHash<QString, QString> fila(db::Query& q)
    {
        QHash<QString, QString> f;
        for (int i = 0; i < q.fieldCount(); ++i)
            f.insert(q.field(i).name(), q.field(i).isNull() ? QStringLiteral("<null>") : q.field(i).asString());
        return f;
    }
    // Ordered by position in the index, so a composite key reads in its declared order; empty when
    // the table has no primary key.
    QStringList claveDe(const QString& tabla)
    {
        db::Query q(foto_, QStringLiteral("SELECT TRIM(S.RDB$FIELD_NAME) FROM RDB$RELATION_CONSTRAINTS C JOIN RDB$INDEX_SEGMENTS S "
                                          "ON S.RDB$INDEX_NAME = C.RDB$INDEX_NAME WHERE C.RDB$RELATION_NAME = :T "
                                          "AND C.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' ORDER BY S.RDB$FIELD_POSITION"));
        q.bind(QStringLiteral("T"), tabla);
        q.execute();
        QStringList r;
        while (q.next()) r << q.field(0).asString();
        return r;
    }
    // Gives text such as "ID=7 LINEA=2". Without a primary key, all values in order of column name
    // form the key, so an edited row matches no earlier one and is reported as added.
    static QString valorClave(const QHash<QString, QString>& f, const QStringList& clave)
    {
        QStringList partes;
        if (clave.isEmpty()) {
            QStringList nombres = f.keys();
            nombres.sort();
            for (const QString& n : nombres) partes << f.value(n);
        }
        for (const QString& n : clave) partes << n + QLatin1Char('=') + f.value(n);
        return partes.join(QLatin1Char(' '));
    }

    // Held by reference: the connection must outlive this object.
    db::Connection& c_;
    db::Transaction foto_;
    qint64 tx_ = 0;
    QStringList tablas_;
    QHash<QString, qint64> cuentas_;
};
