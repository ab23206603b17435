#include "core/DModPrincipal.h"

#include "base/Excepciones.h"
#include "core/Mensajes.h"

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
    try {
        Configuracion = LeeConfiguracionBD();
        IBCTransportes.open(Configuracion.Parametros());
        return true;
    } catch (const std::exception& e) {
        MensajeError(QStringLiteral("Ha ocurrido un error conectando con el servidor BD (IBO):\r\n") + TextoExcepcion(e), true);
        return false;
    }
}
