/*
 * Holds the installed functions in function-local statics, built on first use, so a window may
 * install one during start-up in any order; getters hand out copies, empty until something is
 * installed.
 */
#include "masterdata/ui/EnlacesFichas.h"
#include "core/Enganches.h"

namespace masterdata {

namespace {

AbreVehiculoFn& abreVehiculoInstalado()
{
    static AbreVehiculoFn abre;
    return abre;
}

EliminaVehiculoFn& eliminaVehiculoInstalado()
{
    static EliminaVehiculoFn elimina;
    return elimina;
}

} // namespace

void setEliminaVehiculo(EliminaVehiculoFn elimina)
{
    // `Marca` gets its flag before the move, which leaves `elimina` unspecified.
    enganches::Marca(QStringLiteral("masterdata::setEliminaVehiculo"), bool(elimina));
    eliminaVehiculoInstalado() = std::move(elimina);
}

EliminaVehiculoFn eliminaVehiculo() { return eliminaVehiculoInstalado(); }

void setAbreVehiculo(AbreVehiculoFn abre)
{
    enganches::Marca(QStringLiteral("masterdata::setAbreVehiculo"), bool(abre));
    abreVehiculoInstalado() = std::move(abre);
}

AbreVehiculoFn abreVehiculo() { return abreVehiculoInstalado(); }

} // namespace masterdata
