/*
 * Adapts the Portic cycle to the service host: each turn translates the company's settings, runs
 * the exchange with the log directed to that turn, and carries the session ticket back to the
 * host.
 */
#include "apps/velmora-ptclink/CicloServicio.h"

// The cycle is built on *registro_, so that member has to be declared, and thus constructed,
// before ciclo_.
TCicloPorticServicio::TCicloPorticServicio()
    : registro_(std::make_unique<servicehost::RegistroTurno>()), ciclo_(std::make_unique<ptclink::CicloPortic>(*registro_))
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
    p.ficheroCA = config.LeeConfigString(QStringLiteral("WSFicheroCA"));
    return p;
}

void TCicloPorticServicio::turno(servicehost::TurnoEmpresa& t)
{
    const ptclink::EmpresaPortic empresa = Empresa(t.empresa, t.config);
    // The host drops a company's ticket after a failed turn; the cycle authenticates again then.
    if (t.ticket.isEmpty()) ciclo_->OlvidaTicket(empresa);
    {
        const servicehost::RegistroTurno::Durante durante(*registro_, t.registro);
        ciclo_->Turno(t.conexion, empresa, t.dias());
    }
    // Handed back so that the host can keep it for this company's next turn.
    t.ticket = ciclo_->Ticket(empresa);
}
