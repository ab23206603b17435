#pragma once
// At most one window of each kind: a registry of open windows by kind (case-insensitive).
#include <QPointer>
#include <QString>
#include <QWidget>

class QMdiSubWindow;
#include <functional>

#include "widgets/WindowPolicy.h"

namespace widgets {

// The open window of that kind, or null.
QWidget* openWindow(const QString& kind);
// Registers a window under its kind (also its object name); it leaves the registry when destroyed.
void registerWindow(const QString& kind, QWidget* window);
// How a new window is shown: the main window puts it in its work area; plain show() by default.
void setWindowShower(std::function<void(QWidget*)> show);
void showWindow(QWidget* window);
void bringToFront(QWidget* window);

// The window that opened `frame` in its work area (the area's current window then): when `frame`
// closes or hides while it is the current one, the opener (or, gone, the opener's own opener)
// becomes the active window again. A frame brought to the front later from another window takes
// that one as its opener.
void setOpener(QMdiSubWindow* frame, QMdiSubWindow* opener);
QMdiSubWindow* openerOf(QMdiSubWindow* frame);

// How a subsystem opens (or brings to the front) its window of a kind, installed once by the
// program; the main window's menus use them. The opener shows the window itself.
using Opener = std::function<QWidget*()>;
void registerOpener(const QString& kind, Opener open);
// The installed opener of a kind, or an empty function.
Opener opener(const QString& kind);

// Brings the open window of that kind to the front, or creates one with `create`, registers
// and shows it. `created` tells which happened. A kind the user may not open (mayOpenWindow)
// gives null.
template <class T, class Create>
T* openOnce(const QString& kind, Create create, bool* created = nullptr)
{
    if (auto* w = qobject_cast<T*>(openWindow(kind))) {
        bringToFront(w);
        if (created) *created = false;
        return w;
    }
    if (created) *created = false;
    if (!mayOpenWindow(kind)) return nullptr;
    T* w = create();
    registerWindow(kind, w);
    if (created) *created = true;
    showWindow(w);
    return w;
}

} // namespace widgets
