#pragma once
// The one guard of every action a window starts: an error that leaves the action is shown to the
// user in Spanish and written to the log, and the window stays open with what it holds.
#include <QObject>
#include <functional>
#include <utility>

namespace widgets {

// Runs `accion`; false when it ended in an error, already shown (a silent abort shows nothing)
// and logged under the object name of `origen`.
bool ejecutaProtegida(const QObject* origen, const std::function<void()>& accion);

// Connects a signal of `emisor` to `accion` run under the guard, for as long as `ventana` lives.
template <class Emisor, class Senal, class Accion>
QMetaObject::Connection conectaAccion(Emisor* emisor, Senal senal, QObject* ventana, Accion accion)
{
    return QObject::connect(emisor, senal, ventana,
                            [ventana, accion = std::move(accion)] { ejecutaProtegida(ventana, accion); });
}

} // namespace widgets
