/*
 * Runs an action inside a chain of catch blocks and turns the way it ended into true or false. A
 * failure gets a text, which is logged with the name of its origin and then shown as a warning or
 * an error. The handlers go from specific to general, because the first one that matches wins.
 */
#include "widgets/AccionProtegida.h"

#include <QWidget>
#include <exception>

#include "base/Excepciones.h"
#include "core/Mensajes.h"
#include "core/Registro.h"
#include "db/RecordSet.h"

namespace widgets {

namespace {

// The window the object belongs to, for the log.
QString nombreOrigen(const QObject* origen)
{
    if (const auto* w = qobject_cast<const QWidget*>(origen); w && w->window()) {
        const QString n = w->window()->objectName();
        if (!n.isEmpty()) return n;
    }
    // Without a named window, the object's own name serves, then its class name; a null origin is
    // allowed and gives a fixed word.
    if (origen && !origen->objectName().isEmpty()) return origen->objectName();
    return origen ? QString::fromLatin1(origen->metaObject()->className()) : QStringLiteral("aplicación");
}

void falla(const QObject* origen, const QString& texto, bool aviso)
{
    RegistraMensaje(aviso ? NivelRegistro::Aviso : NivelRegistro::Error, nombreOrigen(origen) + QStringLiteral(": ") + texto);
    if (aviso) MensajeAviso(texto, true);
    else MensajeError(texto, true);
}

} // namespace

bool ejecutaProtegida(const QObject* origen, const std::function<void()>& accion)
{
    try {
        accion();
        return true;
    } catch (const EAbort&) {
        return false;
    } catch (const db::Refused& e) {
        // A refusal without a message returns false silently, as an abort does.
        if (!e.message().isEmpty()) falla(origen, e.message(), true);
        return false;
    } catch (const std::exception& e) {
        QString texto = TextoExcepcion(e);
        if (texto.trimmed().isEmpty()) texto = QStringLiteral("Se ha producido un error y la operación no se ha completado.");
        falla(origen, texto, false);
        return false;
    } catch (...) {
        // Something thrown outside std::exception carries no text to read, so the sentence is
        // fixed.
        falla(origen, QStringLiteral("Se ha producido un error inesperado y la operación no se ha completado."), false);
        return false;
    }
}

} // namespace widgets
