/*
 * Gives the host the service's names and brackets the cycle with two memory readings, the first
 * kept in a member until the closing hook writes both to the trace.
 */
#include "apps/velmora-vlclink/ValenciaportMain.h"

#include "vlclink/ciclo/CicloValencia.h"

using namespace servicehost;

IdentidadServicio TVelmoraVlcLinkService::Identidad()
{
    IdentidadServicio id{QStringLiteral("VelmoraVlcLinkService"), QStringLiteral("velmora-vlclink"),
                         QStringLiteral("Velmora Valenciaport Service"),
                         QStringLiteral("Servicio de comunicación mediante webservices entre Velmora y Valenciaport.")};
    // Without it the first exchange would wait for the interval; the tests set an hour and count
    // on a cycle at start.
    id.cicloAlArrancar = true;
    return id;
}

TVelmoraVlcLinkService::TVelmoraVlcLinkService(AnfitrionServicio& anfitrion, std::unique_ptr<ICicloPortic> trabajo)
    : CicloEmpresas(anfitrion, std::move(trabajo))
{
}

void TVelmoraVlcLinkService::alEmpezar()
{
    // The baseline has to be read before any company's turn, or the traced difference would leave
    // out part of the cycle.
    memoriaInicial_ = vlclink::MemoriaProceso();
}

void TVelmoraVlcLinkService::alTerminar()
{
    anfitrion_.registro().LogTraza(vlclink::LineaMemoria(memoriaInicial_, vlclink::MemoriaProceso()));
}
