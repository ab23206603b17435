/*
 * Gives each session one shared TAvisosMaestros, found among its direct children or created on
 * first use.
 */
#include "masterdata/AvisosMaestros.h"

#include "core/ContextoSesion.h"

namespace masterdata {

TAvisosMaestros& TAvisosMaestros::De(TContextoSesion& sesion)
{
    if (auto* a = sesion.findChild<TAvisosMaestros*>(QString(), Qt::FindDirectChildrenOnly)) return *a;
    return *new TAvisosMaestros(&sesion);
}

} // namespace masterdata
