#pragma once
// The exchange cycle both connection services share: every interval, one turn per configured
// company in list order. A turn opens the company's database (with the host's back-off), hands
// the turn's work over with the company's own session ticket within the turn's deadline, and
// closes the database again.
// An error escaping the work is the warning "Empresa X: Ha ocurrido un error: ..." and clears
// that company's ticket.
#include <memory>
#include <vector>

#include "servicehost/AnfitrionServicio.h"
#include "servicehost/CicloPortic.h"
#include "servicehost/ConexionEmpresa.h"

namespace servicehost {

// Seconds a company's turn may spend with its peer (setting `PlazoRevision`, default
// kPlazoRevisionDefecto, read every cycle; 0: no deadline of its own, only each call's): its
// calls end by then and no further message or upload starts; what is left waits for the next
// cycle.
int PlazoRevision(const TConfig& config);

class CicloEmpresas : public ICicloServicio {
public:
    CicloEmpresas(AnfitrionServicio& anfitrion, std::unique_ptr<ICicloPortic> trabajo);
    ~CicloEmpresas() override;

    void ciclo() override;

protected:
    // Around the companies: after "Nueva revisión de mensajes." and before "Finaliza la
    // revisión de mensajes.".
    virtual void alEmpezar() {}
    virtual void alTerminar() {}

    AnfitrionServicio& anfitrion_;

private:
    std::unique_ptr<ICicloPortic> trabajo_;
    ConexionEmpresa conexion_;
    std::vector<QString> tickets_; // one per configured company
};

} // namespace servicehost
