/*
 * Keeps the open windows and the openers in function-local tables keyed by the kind in lower case,
 * beside the function that shows new windows; windows are held by guarded pointers and are not
 * owned.
 */
#include "widgets/WindowRegistry.h"

#include <QHash>

namespace widgets {

namespace {
QHash<QString, QPointer<QWidget>>& registry()
{
    static QHash<QString, QPointer<QWidget>> r;
    return r;
}
QHash<QString, Opener>& openers()
{
    static QHash<QString, Opener> o;
    return o;
}
std::function<void(QWidget*)>& shower()
{
    static std::function<void(QWidget*)> s;
    return s;
}
}

QWidget* openWindow(const QString& kind)
{
    const auto it = registry().constFind(kind.toLower());
    return it == registry().constEnd() ? nullptr : it.value().data();
}

void registerWindow(const QString& kind, QWidget* window)
{
    window->setObjectName(kind);
    registry().insert(kind.toLower(), window);
    QObject::connect(window, &QObject::destroyed, [key = kind.toLower()] {
        auto it = registry().find(key);
        // A new window of the same kind may have taken the key before the old one is destroyed;
        // only an entry whose pointer is already null is removed, so the newer one stays.
        if (it != registry().end() && it.value().isNull()) registry().erase(it);
    });
}

void registerOpener(const QString& kind, Opener open) { openers().insert(kind.toLower(), std::move(open)); }

Opener opener(const QString& kind) { return openers().value(kind.toLower()); }

void setWindowShower(std::function<void(QWidget*)> show) { shower() = std::move(show); }

void showWindow(QWidget* window)
{
    if (shower()) shower()(window);
    else window->show();
}

void bringToFront(QWidget* window)
{
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace widgets
