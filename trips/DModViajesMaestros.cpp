// The trip module's look-ups follow the vehicles and drivers committed in the same session.
#include "trips/DModViajes.h"

#include "base/Reloj.h"
#include "masterdata/AvisosMaestros.h"

namespace {

void releeSiAbierto(std::initializer_list<db::RecordSet*> conjuntos)
{
    for (db::RecordSet* r : conjuntos)
        if (r->isOpen()) {
            // The lists read the program's today again (their :HOY and :AHORA).
            r->refresh();
        }
}

} // namespace

void TDMViajes::configuraAvisosMaestros()
{
    auto& avisos = masterdata::TAvisosMaestros::De(*sesion_);
    connect(&avisos, &masterdata::TAvisosMaestros::VehiculoGuardado, this, &TDMViajes::VehiculosGuardados);
    connect(&avisos, &masterdata::TAvisosMaestros::ConductorGuardado, this, &TDMViajes::ConductoresGuardados);
}

void TDMViajes::VehiculosGuardados()
{
    releeSiAbierto({&vehiculos_, &remolques_, &remolqueCargaGrid_, &linVehiculos_, &linRemolques_});
}

void TDMViajes::ConductoresGuardados()
{
    releeSiAbierto({&conductores_, &linConductores_});
}
