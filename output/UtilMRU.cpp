/*
 * Reads and stores the remembered values of one named list in table MRU. Each call opens its own
 * transaction, and the optional user set at construction decides whether reads are narrowed to one
 * user and what is stored as owner.
 */
#include "output/UtilMRU.h"

#include "core/ContextoSesion.h"
#include "db/Query.h"
#include "db/Transaction.h"

#include <QDateTime>
#include "base/Reloj.h"

// Keeps a pointer to the connection, which must outlive this object.
TMRUList::TMRUList(db::Connection& conexion, QString listName, std::optional<int> usuario)
    : conexion_(&conexion), FListName(std::move(listName)), usuario_(usuario)
{
}

TMRUList::TMRUList(const TContextoSesion& sesion, QString listName)
    : TMRUList(sesion.Conexion(), std::move(listName),
               sesion.ModoSeguridad == TModoSeguridad::msAbierto ? std::nullopt : std::optional<int>(sesion.Usuario))
{
}

void TMRUList::LoadItems(QStringList& items) const
{
    // Emptied before the query, so old entries don't survive a failed read.
    items.clear();
    db::Transaction t(*conexion_, db::TransactionOptions{db::Isolation::ReadCommitted, true});
    QString sql = QStringLiteral("SELECT VALOR FROM MRU WHERE LISTAMRU = :LISTA");
    if (usuario_)
        sql += QStringLiteral(" AND USUARIO = :USUARIO");
    db::Query q(t, sql + QStringLiteral(" ORDER BY LISTAMRU, VALOR"));
    q.bind(QStringLiteral("LISTA"), FListName);
    if (usuario_)
        q.bind(QStringLiteral("USUARIO"), *usuario_);
    q.execute();
    while (q.next())
        items.append(q.field(QStringLiteral("VALOR")).asString());
}

void TMRUList::Add(const QString& value)
{
    if (value.isEmpty())
        return;
    try {
        db::Transaction t(*conexion_);
        db::Query q(t, QStringLiteral("INSERT INTO MRU (ID, LISTAMRU, VALOR, INSERCION, USUARIO)"
                                      " VALUES (GEN_ID(GEN_MRU_ID, 1), :LISTA, :VALOR, :INSERCION, :USUARIO)"));
        q.bind(QStringLiteral("LISTA"), FListName).bind(QStringLiteral("VALOR"), value);
        q.bind(QStringLiteral("INSERCION"), reloj::ahora());
        // The INSERT always names USUARIO, so without a user it needs an explicit null; LoadItems
        // drops its condition instead.
        if (usuario_)
            q.bind(QStringLiteral("USUARIO"), *usuario_);
        else
            q.bind(QStringLiteral("USUARIO"), db::Null{});
        // An exception from here or from the commit is swallowed below, so the caller isn't told
        // whether the value was stored.
        q.execute();
        t.commit();
    } catch (...) {
        // A value already stored is refused by the unique index; nothing else to do.
    }
}
