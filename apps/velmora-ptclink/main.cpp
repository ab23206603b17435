/*
 * Starts the host with the service's identity and a factory that joins the service to its Portic
 * exchange.
 */
#include "apps/velmora-ptclink/CicloServicio.h"
#include "apps/velmora-ptclink/PorticMain.h"

int main(int argc, char** argv)
{
    servicehost::AnfitrionServicio anfitrion(TVelmoraPtcLinkService::Identidad());
    return anfitrion.ejecuta(argc, argv, [](servicehost::AnfitrionServicio& a) {
        return std::make_unique<TVelmoraPtcLinkService>(a, std::make_unique<TCicloPorticServicio>());
    });
}
