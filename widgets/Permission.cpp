/*
 * Holds one session for the whole program, with the main data module's as fallback, and checks
 * permissions against it.
 */
#include "widgets/Permission.h"

#include <QPointer>

#include "core/ContextoSesion.h"
#include "core/DModPrincipal.h"

namespace widgets {

namespace {
QPointer<TContextoSesion>& installed()
{
    // QPointer becomes null when the session is destroyed, so windowSession() then uses the
    // fallback.
    static QPointer<TContextoSesion> s;
    return s;
}
}

void setPermissionSession(TContextoSesion* session) { installed() = session; }

TContextoSesion* windowSession()
{
    if (TContextoSesion* s = installed()) return s;
    return DMPrincipal() ? &DMPrincipal()->Contexto() : nullptr;
}

bool allowed(const QString& permission)
{
    if (permission.isEmpty()) return true;
    TContextoSesion* s = windowSession();
    return !s || s->Puede(permission);
}

} // namespace widgets
