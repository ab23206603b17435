#include "core/OpcionesPrograma.h"

#include <QUrl>

#include "base/Excepciones.h"
#include "core/Configuracion.h"
#include "core/CopiaSeguridad.h"
#include "core/Registro.h"

using namespace Qt::StringLiterals;

TOpcionesPrograma LeeOpcionesPrograma()
{
    TOpcionesPrograma o;
    o.ServidorActualizacion = LeeConfiguracion(u"Actualizacion"_s, u"Servidor"_s, u"https://actualizaciones.quenvar.es/"_s);
    o.CanalBeta = LeeConfiguracion(u"Actualizacion"_s, u"Canal"_s).compare(u"Beta"_s, Qt::CaseInsensitive) == 0;
    o.ClaveCopiasConfigurada = !LeeClaveCopias().isEmpty();
    return o;
}

QString ValidaClaveCopias(const QString& nueva, const QString& confirmacion)
{
    if (nueva.size() < 8) return u"La contraseña de las copias debe tener al menos 8 caracteres."_s;
    if (nueva != confirmacion) return u"La contraseña de las copias y su confirmación no coinciden."_s;
    return {};
}

void GuardaOpcionesPrograma(const TOpcionesPrograma& opciones, const QString& nuevaClave, const QString& confirmacion)
{
    if (!nuevaClave.isEmpty() || !confirmacion.isEmpty()) {
        const QString motivo = ValidaClaveCopias(nuevaClave, confirmacion);
        if (!motivo.isEmpty()) throw EVelmora(motivo);
    }
    const QString servidor = opciones.ServidorActualizacion.trimmed();
    if (!servidor.isEmpty()) {
        // Updates are signed but still fetched only over HTTPS.
        const QUrl url(servidor, QUrl::StrictMode);
        if (!url.isValid() || url.scheme() != u"https"_s || url.host().isEmpty())
            throw EVelmora(u"La dirección del servidor de actualizaciones debe empezar por https:// y nombrar un servidor."_s);
    }
    EscribeConfiguracion(u"Actualizacion"_s, u"Servidor"_s, servidor);
    EscribeConfiguracion(u"Actualizacion"_s, u"Canal"_s, opciones.CanalBeta ? u"Beta"_s : QString());
    if (!nuevaClave.isEmpty()) {
        EscribeSecretoConfiguracion(u"Opciones"_s, u"ClaveCopias"_s, nuevaClave);
        RegistraMensaje(NivelRegistro::Info, u"Cambiada la contraseña de las copias de seguridad."_s);
    }
}
