#pragma once
// The one guard of every action a window starts: an error that leaves the action is shown to the
// user in Spanish and written to the log, and the window stays open with what it holds.
#include <QObject>
#include <functional>
#include <utility>

namespace widgets {

// Runs `action`; false when it ended in an error, already shown (a silent abort shows nothing)
// and logged under the object name of `source`.
bool runGuarded(const QObject* source, const std::function<void()>& action);

// Connects a signal of `sender` to `action` run under the guard, for as long as `window` lives.
template <class Sender, class Signal, class Action>
QMetaObject::Connection connectGuarded(Sender* sender, Signal signal, QObject* window, Action action)
{
    return QObject::connect(sender, signal, window,
                            [window, action = std::move(action)] { runGuarded(window, action); });
}

} // namespace widgets
