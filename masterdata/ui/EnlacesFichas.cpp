#include "masterdata/ui/EnlacesFichas.h"
#include "core/Enganches.h"

namespace masterdata {

namespace {

AbreVehiculoFn& abreVehiculoInstalado()
{
    static AbreVehiculoFn abre;
    return abre;
}

} // namespace

void setAbreVehiculo(AbreVehiculoFn abre)
{
    enganches::Marca(QStringLiteral("masterdata::setAbreVehiculo"), bool(abre));
    abreVehiculoInstalado() = std::move(abre);
}

AbreVehiculoFn abreVehiculo() { return abreVehiculoInstalado(); }

} // namespace masterdata
