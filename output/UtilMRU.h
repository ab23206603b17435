#pragma once
// Recent values of a named list (table MRU), per user when users are managed.
#include <QString>
#include <QStringList>
#include <optional>

namespace db { class Connection; }
class TContextoSesion;

class TMRUList {
public:
    // usuario: the user whose values are read and stored; empty when users are not managed
    // (every value of the list is read, and values are stored without a user).
    TMRUList(db::Connection& conexion, QString listName, std::optional<int> usuario);
    // The user of the session: its user code unless the security is open.
    TMRUList(const TContextoSesion& sesion, QString listName);

    // The list's values in alphabetical order.
    void LoadItems(QStringList& items) const;
    // Stores a value; an empty one is ignored, a refused one (already stored) too.
    void Add(const QString& value);

private:
    db::Connection* conexion_;
    QString FListName;
    std::optional<int> usuario_;
};
