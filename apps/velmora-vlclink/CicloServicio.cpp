#include "apps/velmora-vlclink/CicloServicio.h"

// Sends the cycle's lines to the log of the turn in progress.
class TCicloValenciaServicio::Registro : public vlclink::IRegistroValencia {
public:
    servicehost::RegistroServicio* destino = nullptr;
    void Traza(const QString& texto) override { if (destino) destino->LogTraza(texto); }
    void Informacion(const QString& texto) override { if (destino) destino->LogInformacion(texto); }
    void Advertencia(const QString& texto) override { if (destino) destino->LogAdvertencia(texto); }
    void Error(const QString& texto) override { if (destino) destino->LogError(texto); }
};

TCicloValenciaServicio::TCicloValenciaServicio()
    : registro_(std::make_unique<Registro>()), ciclo_(std::make_unique<vlclink::CicloValencia>(*registro_))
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
    return v;
}

void TCicloValenciaServicio::turno(servicehost::TurnoEmpresa& t)
{
    const vlclink::EmpresaValencia empresa = Empresa(t.empresa, t.config);
    vlclink::DiasColaValencia dias;
    dias.caducidad = t.config.LeeConfigInteger(QStringLiteral("Caducidad"));
    dias.eliminacion = t.config.LeeConfigInteger(QStringLiteral("Eliminacion"));
    registro_->destino = &t.registro;
    struct Fin {
        Registro& r;
        ~Fin() { r.destino = nullptr; }
    } fin{*registro_};
    ciclo_->Turno(t.conexion, empresa, t.ticket, dias);
}
