/*
 * Picks the machine settings folder: a non-empty VELMORA_ETC wins, otherwise the program kind
 * decides, kept in an atomic so threads can read it while another sets it.
 */
#include "platform/CarpetaMaquina.h"

#include <atomic>

namespace platform {

namespace {
std::atomic<TipoPrograma> tipo{TipoPrograma::Principal};
}

void EstableceTipoPrograma(TipoPrograma t) { tipo.store(t); }
TipoPrograma TipoDePrograma() { return tipo.load(); }

QString CarpetaMaquina()
{
    const QString etc = qEnvironmentVariable("VELMORA_ETC");
    if (!etc.isEmpty()) return etc;
    return tipo.load() == TipoPrograma::Servicio ? QStringLiteral("/etc/velmora/servicios") : QStringLiteral("/etc/velmora");
}

} // namespace platform
