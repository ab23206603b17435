/*
 * Starts the host with the service's identity and a factory, through which the host passes itself
 * to the service it runs; the host's result becomes the exit code.
 */
#include "apps/velmora-vlclink/CicloServicio.h"
#include "apps/velmora-vlclink/ValenciaportMain.h"

int main(int argc, char** argv)
{
    servicehost::AnfitrionServicio anfitrion(TVelmoraVlcLinkService::Identidad());
    return anfitrion.ejecuta(argc, argv, [](servicehost::AnfitrionServicio& a) {
        return std::make_unique<TVelmoraVlcLinkService>(a, std::make_unique<TCicloValenciaServicio>());
    });
}
