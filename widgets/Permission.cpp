#include "widgets/Permission.h"

#include <QPointer>

#include "core/ContextoSesion.h"
#include "core/DModPrincipal.h"

namespace widgets {

namespace {
QPointer<TContextoSesion>& installed()
{
    static QPointer<TContextoSesion> s;
    return s;
}
}

void setPermissionSession(TContextoSesion* session) { installed() = session; }

bool allowed(const QString& permission)
{
    if (permission.isEmpty()) return true;
    if (TContextoSesion* s = installed()) return s->Puede(permission);
    if (DMPrincipal()) return DMPrincipal()->Contexto().Puede(permission);
    return true;
}

} // namespace widgets
