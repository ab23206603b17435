#pragma once
// The Portic connection service on the service host: every interval one exchange cycle over the
// configured companies (servicehost::CicloEmpresas), each company's turn handed to the Portic
// exchange with the company's own session ticket.
#include <memory>

#include "servicehost/CicloEmpresas.h"

class TVelmoraPtcLinkService : public servicehost::CicloEmpresas {
public:
    static servicehost::IdentidadServicio Identidad();

    TVelmoraPtcLinkService(servicehost::AnfitrionServicio& anfitrion, std::unique_ptr<servicehost::ICicloPortic> trabajo);
};
