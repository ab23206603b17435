/*
 * Runs an action inside one try block and turns whatever it throws into a false result, so the
 * caller needs no handler for the action's errors. Messages to the user and log entries go through
 * report(), which labels the entry with a name found for the source object.
 */
#include "widgets/GuardedAction.h"

#include <QWidget>
#include <exception>

#include "base/Excepciones.h"
#include "core/Mensajes.h"
#include "core/Registro.h"
#include "db/RecordSet.h"

namespace widgets {

namespace {

// The window the object belongs to, for the log.
QString sourceName(const QObject* source)
{
    // The window's name is preferred, then the object's own, then its class name; a null source
    // gives the fixed text.
    if (const auto* w = qobject_cast<const QWidget*>(source); w && w->window()) {
        const QString n = w->window()->objectName();
        if (!n.isEmpty()) return n;
    }
    if (source && !source->objectName().isEmpty()) return source->objectName();
    return source ? QString::fromLatin1(source->metaObject()->className()) : QStringLiteral("aplicación");
}

void report(const QObject* source, const QString& text, bool warning)
{
    RegistraMensaje(warning ? NivelRegistro::Aviso : NivelRegistro::Error, sourceName(source) + QStringLiteral(": ") + text);
    if (warning) MensajeAviso(text, true);
    else MensajeError(text, true);
}

} // namespace

bool runGuarded(const QObject* source, const std::function<void()>& action)
{
    // The handlers go from the specific types to std::exception, because C++ takes the first that
    // matches.
    try {
        action();
        return true;
    } catch (const EAbort&) {
        return false;
    } catch (const db::Refused& e) {
        // A refusal without text ends the action silently, with no message and no log entry.
        if (!e.message().isEmpty()) report(source, e.message(), true);
        return false;
    } catch (const std::exception& e) {
        QString text = TextoExcepcion(e);
        if (text.trimmed().isEmpty()) text = QStringLiteral("Se ha producido un error y la operación no se ha completado.");
        report(source, text, false);
        return false;
    } catch (...) {
        report(source, QStringLiteral("Se ha producido un error inesperado y la operación no se ha completado."), false);
        return false;
    }
}

} // namespace widgets
