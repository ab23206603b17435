#include "apps/velmora-ptclink/CicloServicio.h"

// Sends the cycle's lines to the log of the turn in progress.
class TCicloPorticServicio::Registro : public ptclink::IRegistroPortic {
public:
    servicehost::RegistroServicio* destino = nullptr;
    void Traza(const QString& texto) override { if (destino) destino->LogTraza(texto); }
    void Informacion(const QString& texto) override { if (destino) destino->LogInformacion(texto); }
    void Advertencia(const QString& texto) override { if (destino) destino->LogAdvertencia(texto); }
    void Error(const QString& texto) override { if (destino) destino->LogError(texto); }
};

TCicloPorticServicio::TCicloPorticServicio()
    : registro_(std::make_unique<Registro>()), ciclo_(std::make_unique<ptclink::CicloPortic>(*registro_))
{
}

TCicloPorticServicio::~TCicloPorticServicio() = default;

ptclink::EmpresaPortic TCicloPorticServicio::Empresa(const servicehost::TConfigEmpresa& e, const servicehost::TConfig& config)
{
    ptclink::EmpresaPortic p;
    p.wsUserLogin = e.WSUserLogin;
    p.wsPassword = e.WSPassword;
    p.wsOrganizationCode = e.WSOrganizationCode;
    p.wsTest = e.WSTest;
    p.wsInvertirAE = e.WSInvertirAE;
    p.bdCodigoEmpresa = e.BDCodigoEmpresa;
    p.url = config.LeeConfigString(e.WSTest ? QStringLiteral("WSURLPruebas") : QStringLiteral("WSURLProduccion"));
    return p;
}

void TCicloPorticServicio::turno(servicehost::TurnoEmpresa& t)
{
    const ptclink::EmpresaPortic empresa = Empresa(t.empresa, t.config);
    // The host drops a company's ticket after a failed turn; the cycle authenticates again then.
    if (t.ticket.isEmpty()) ciclo_->OlvidaTicket(empresa);
    ptclink::DiasCola dias;
    dias.caducidad = t.config.LeeConfigInteger(QStringLiteral("Caducidad"));
    dias.eliminacion = t.config.LeeConfigInteger(QStringLiteral("Eliminacion"));
    registro_->destino = &t.registro;
    ciclo_->Turno(t.conexion, empresa, dias);
    registro_->destino = nullptr;
    t.ticket = ciclo_->Ticket(empresa);
}
