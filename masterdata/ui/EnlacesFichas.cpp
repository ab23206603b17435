#include "masterdata/ui/EnlacesFichas.h"

namespace masterdata {

namespace {

AbreVehiculoFn& abreVehiculoInstalado()
{
    static AbreVehiculoFn abre;
    return abre;
}

} // namespace

void setAbreVehiculo(AbreVehiculoFn abre) { abreVehiculoInstalado() = std::move(abre); }

AbreVehiculoFn abreVehiculo() { return abreVehiculoInstalado(); }

} // namespace masterdata
