#pragma once
// The Valencia exchange as the service host runs it: each company's turn goes to the Valencia
// cycle with the company's settings, its session ticket and the day counts read for this cycle.
#include <memory>

#include "servicehost/CicloPortic.h"
#include "servicehost/RegistroTurno.h"
#include "vlclink/ciclo/CicloValencia.h"

class TCicloValenciaServicio : public servicehost::ICicloPortic {
public:
    TCicloValenciaServicio();
    ~TCicloValenciaServicio() override;
    void turno(servicehost::TurnoEmpresa& t) override;

    // The cycle's view of a company's settings; the services folder from the general settings
    // "WSURLProduccion" / "WSURLPruebas" when given, the extra certificates
    // from "WSFicheroCA".
    static vlclink::EmpresaValencia Empresa(const servicehost::TConfigEmpresa& e, const servicehost::TConfig& config);

private:
    std::unique_ptr<servicehost::RegistroTurno> registro_;
    std::unique_ptr<vlclink::CicloValencia> ciclo_;
};
