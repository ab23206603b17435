#pragma once
// The Portic connection service on the service host: every interval one exchange cycle over the
// configured companies, one turn per company in list order. A turn opens the company's
// database (with the host's back-off), hands the turn's work to the Portic exchange with the
// company's own session ticket, and closes the database again.
#include <memory>
#include <vector>

#include "servicehost/AnfitrionServicio.h"
#include "servicehost/CicloPortic.h"
#include "servicehost/ConexionEmpresa.h"

class TVelmoraPtcLinkService : public servicehost::ICicloServicio {
public:
    static servicehost::IdentidadServicio Identidad();

    TVelmoraPtcLinkService(servicehost::AnfitrionServicio& anfitrion, std::unique_ptr<servicehost::ICicloPortic> trabajo);
    ~TVelmoraPtcLinkService() override;

    void ciclo() override;

private:
    servicehost::AnfitrionServicio& anfitrion_;
    std::unique_ptr<servicehost::ICicloPortic> trabajo_;
    servicehost::ConexionEmpresa conexion_;
    std::vector<QString> tickets_; // one per configured company
};
