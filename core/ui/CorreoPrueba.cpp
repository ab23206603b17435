/*
 * Tries out an e-mail account by sending a message to its own sender address, through the
 * installed window if there is one that can be shown, or else directly with the account's
 * settings.
 */
#include "core/ui/CorreoPrueba.h"

#include "core/Enganches.h"
#include "core/Mensajes.h"
#include "output/CorreoEnvio.h"

namespace {

TVentanaCorreoPrueba& ventana()
{
    static TVentanaCorreoPrueba v;
    return v;
}

} // namespace

void InstalaVentanaCorreoPrueba(TVentanaCorreoPrueba v)
{
    enganches::Marca(QStringLiteral("InstalaVentanaCorreoPrueba"), bool(v));
    ventana() = std::move(v);
}

bool EnviaCorreoPrueba(const TCorreoPrueba& prueba, QWidget* padre)
{
    // To the account itself, not to its login: a relay without login has a sender and a recipient.
    const QString para = RemitenteDe(prueba.cuenta);
    std::optional<bool> enviado;
    if (ventana()) enviado = ventana()(prueba, para, padre);
    // Empty means no window took the message; false means the user declined, which must not lead
    // to a direct send.
    if (!enviado) {
        TCorreoEnvio envio;
        envio.SetCuenta(prueba.cuenta);
        envio.SetToAddress(para);
        envio.SetAsunto(prueba.asunto);
        envio.SetCuerpo(prueba.cuerpo);
        envio.Cerrar = true;
        enviado = envio.Enviar();
        if (!*enviado) MensajeError(envio.Error, true);
    }
    if (*enviado) MensajeInformacion(kCorreoPruebaEnviado, true);
    return *enviado;
}
