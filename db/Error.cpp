/*
 * Turns a failure's text and status codes into the message shown to the user. The constructor
 * classifies the codes once and, for connection trouble, swaps in its own wording and keeps the
 * original as detail.
 */
#include "db/Error.h"

#include <algorithm>

namespace db {

Error::Error(QString message, std::vector<int> codes)
    : message_(std::move(message)), codes_(std::move(codes))
{
    if (isConnectionRefused() || isConnectionLost()) {
        detail_ = message_;
        message_ = isConnectionRefused()
            ? QStringLiteral("No se puede conectar con el servidor de la base de datos. "
                             "Compruebe que el servidor está en marcha y la conexión a la red.")
            : QStringLiteral("Se ha perdido la conexión con el servidor de la base de datos. "
                             "Los cambios que no se habían guardado se han descartado; "
                             "compruebe la conexión a la red y vuelva a intentarlo.");
    }
    // Kept as a member because what() returns a pointer into it.
    what_ = (detail_.isEmpty() ? message_ : message_ + QLatin1Char('\n') + detail_).toStdString();
}

bool Error::isConnectionRefused() const
{
    return hasCode(codes::kNetConnect) || hasCode(codes::kNetLookup);
}

bool Error::isConnectionLost() const
{
    // Refusal wins: a failed connect can carry the general network code as well, and would
    // otherwise count as lost.
    if (isConnectionRefused())
        return false;
    for (int c : {codes::kNetworkError, codes::kNetRead, codes::kNetWrite, codes::kConnLost,
                  codes::kLostDbConnection, codes::kShutdown, codes::kAttShutdown})
        if (hasCode(c))
            return true;
    return false;
}

bool Error::hasCode(int code) const
{
    // Searches the whole list, since the telling code need not be first.
    return std::find(codes_.begin(), codes_.end(), code) != codes_.end();
}

} // namespace db
