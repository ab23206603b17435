#include "core/DModPrincipal.h"

#include "base/Excepciones.h"
#include "core/Mensajes.h"
#include "core/Registro.h"

namespace {
TDMPrincipal* instance = nullptr;
}

TDMPrincipal* DMPrincipal() { return instance; }

TDMPrincipal::TDMPrincipal(QObject* parent) : QObject(parent)
{
    instance = this;
}

TDMPrincipal::~TDMPrincipal()
{
    if (instance == this) instance = nullptr;
}

bool TDMPrincipal::Conecta()
{
    TConfiguracionBD cfg;
    try {
        cfg = LeeConfiguracionBD();
    } catch (const std::exception& e) {
        MuestraErrorConexion(TextoExcepcion(e));
        return false;
    }
    return Conecta(std::move(cfg));
}

bool TDMPrincipal::Conecta(TConfiguracionBD cfg)
{
    try {
        IBCTransportes.open(cfg.Parametros());
        cfg.OlvidaPassword();
        Configuracion = std::move(cfg);
        return true;
    } catch (const std::exception& e) {
        cfg.OlvidaPassword();
        Configuracion = std::move(cfg);
        MuestraErrorConexion(TextoExcepcion(e));
        return false;
    }
}

void TDMPrincipal::MuestraErrorConexion(const QString& causa)
{
    const QString texto = QStringLiteral("Ha ocurrido un error conectando con el servidor BD (IBO):\r\n") + causa;
    RegistraMensaje(NivelRegistro::Error, texto);
    MensajeError(texto, true);
}
