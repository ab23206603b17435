/*
 * Bridges a service host turn to the Valencia cycle: the settings are rebuilt for each turn, so
 * none carry over from one company to the next, while the registry and the cycle live as long as
 * the object.
 */
#include "apps/velmora-vlclink/CicloServicio.h"

// The cycle keeps to the registry passed here, so registro_ must stay declared before ciclo_:
// members are built in that order and destroyed in reverse.
TCicloValenciaServicio::TCicloValenciaServicio()
    : registro_(std::make_unique<servicehost::RegistroTurno>()), ciclo_(std::make_unique<vlclink::CicloValencia>(*registro_))
{
}

TCicloValenciaServicio::~TCicloValenciaServicio() = default;

vlclink::EmpresaValencia TCicloValenciaServicio::Empresa(const servicehost::TConfigEmpresa& e, const servicehost::TConfig& config)
{
    vlclink::EmpresaValencia v;
    v.wsUserLogin = e.WSUserLogin;
    v.wsPassword = e.WSPassword;
    v.wsOrganizationCode = e.WSOrganizationCode;
    v.wsTest = e.WSTest;
    v.base = config.LeeConfigString(e.WSTest ? QStringLiteral("WSURLPruebas") : QStringLiteral("WSURLProduccion"));
    v.ficheroCA = config.LeeConfigString(QStringLiteral("WSFicheroCA"));
    return v;
}

void TCicloValenciaServicio::turno(servicehost::TurnoEmpresa& t)
{
    const vlclink::EmpresaValencia empresa = Empresa(t.empresa, t.config);
    // Must stay a named local: it ties the registry to this turn's log until the function returns,
    // also when Turno throws.
    const servicehost::RegistroTurno::Durante durante(*registro_, t.registro);
    ciclo_->Turno(t.conexion, empresa, t.ticket, t.dias());
}
