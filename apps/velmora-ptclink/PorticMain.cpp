/*
 * Supplies the names and description under which the host runs the service, and passes the
 * exchange work on to CicloEmpresas, which takes ownership of it.
 */
#include "apps/velmora-ptclink/PorticMain.h"

using namespace servicehost;

IdentidadServicio TVelmoraPtcLinkService::Identidad()
{
    return {QStringLiteral("VelmoraPtcLinkService"), QStringLiteral("velmora-ptclink"), QStringLiteral("Velmora Portic Service"),
            QStringLiteral("Servicio de comunicación mediante webservices entre Velmora y Portic.")};
}

TVelmoraPtcLinkService::TVelmoraPtcLinkService(AnfitrionServicio& anfitrion, std::unique_ptr<ICicloPortic> trabajo)
    : CicloEmpresas(anfitrion, std::move(trabajo))
{
}
