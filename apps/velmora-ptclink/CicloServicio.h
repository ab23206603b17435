#pragma once
// The Portic exchange as the service host runs it: each company's turn goes to the Portic
// cycle with the company's settings and the day counts read for this cycle.
#include <memory>

#include "ptclink/ciclo/CicloPortic.h"
#include "servicehost/CicloPortic.h"
#include "servicehost/RegistroTurno.h"

class TCicloPorticServicio : public servicehost::ICicloPortic {
public:
    TCicloPorticServicio();
    ~TCicloPorticServicio() override;
    void turno(servicehost::TurnoEmpresa& t) override;

    // The cycle's view of a company's settings; the endpoint from the general settings
    // "WSURLProduccion" / "WSURLPruebas" when given, the extra certificates
    // from "WSFicheroCA".
    static ptclink::EmpresaPortic Empresa(const servicehost::TConfigEmpresa& e, const servicehost::TConfig& config);

private:
    std::unique_ptr<servicehost::RegistroTurno> registro_;
    std::unique_ptr<ptclink::CicloPortic> ciclo_;
};
