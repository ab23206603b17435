#pragma once
// The Valencia connection service on the service host: at start and then every interval one
// exchange cycle over the configured companies (servicehost::CicloEmpresas), each company's
// turn handed to the Valencia exchange; the process's memory is traced around the cycle.
#include <memory>

#include "servicehost/CicloEmpresas.h"

class TVelmoraVlcLinkService : public servicehost::CicloEmpresas {
public:
    static servicehost::IdentidadServicio Identidad();

    TVelmoraVlcLinkService(servicehost::AnfitrionServicio& anfitrion, std::unique_ptr<servicehost::ICicloPortic> trabajo);

protected:
    void alEmpezar() override;
    void alTerminar() override;

private:
    qint64 memoriaInicial_ = 0;
};
