/*
 * Holds the open windows and the opener functions, both keyed by lower-cased kind, and the
 * function that shows a new window. It also links MDI frames to the frame that opened them:
 * bringToFront and setOpener record the link, and an event filter on the linked frame follows the
 * chain back when it is hidden, to activate the nearest opener still visible.
 */
#include "widgets/WindowRegistry.h"

#include <QEvent>
#include <QHash>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMetaObject>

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

// Kept on a frame: who opened it, and the return to it when the frame goes while current.
class VueltaAlAbridor : public QObject {
public:
    explicit VueltaAlAbridor(QMdiSubWindow* frame) : QObject(frame), frame_(frame)
    {
        setObjectName(kNombre);
        frame->installEventFilter(this);
    }
    QPointer<QMdiSubWindow> abridor;

    static VueltaAlAbridor* of(QMdiSubWindow* frame)
    {
        // The class has no Q_OBJECT macro, so qobject_cast cannot identify it; the child is found
        // by its name and checked with dynamic_cast.
        return frame ? dynamic_cast<VueltaAlAbridor*>(frame->findChild<QObject*>(kNombre, Qt::FindDirectChildrenOnly)) : nullptr;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched == frame_ && e->type() == QEvent::Hide && frame_->mdiArea()) {
            QMdiArea* area = frame_->mdiArea();
            QMdiSubWindow* actual = area->currentSubWindow();
            if (actual == frame_ || actual == nullptr) {
                // The first opener still shown, looked for once the area has done its own choice.
                QList<QPointer<QMdiSubWindow>> cadena;
                // Collected now, as the frame and its link may be gone when the queued call runs.
                // Two frames can name each other as opener, so the walk stops at 64 entries. If A
                // opened B and B opened C, hiding C collects B, A; with B hidden as well, A is
                // activated.
                for (QMdiSubWindow* a = abridor; a && cadena.size() < 64; a = openerOf(a)) cadena << a;
                QPointer<QMdiArea> areaViva = area;
                QPointer<QMdiSubWindow> cerrada = frame_;
                QMetaObject::invokeMethod(
                    area,
                    [areaViva, cerrada, cadena] {
                        // A frame shown again before this queued call runs keeps its place; one
                        // already destroyed counts as closed.
                        if (!areaViva || (cerrada && cerrada->isVisible())) return;
                        const auto abiertas = areaViva->subWindowList();
                        for (const QPointer<QMdiSubWindow>& a : cadena) {
                            if (!a || !a->isVisible() || !abiertas.contains(a.data())) continue;
                            areaViva->setActiveSubWindow(a);
                            a->raise();
                            return;
                        }
                    },
                    Qt::QueuedConnection);
            }
        }
        return QObject::eventFilter(watched, e);
    }

private:
    static inline const QString kNombre = QStringLiteral("vueltaAlAbridor");
    QMdiSubWindow* frame_;
};
}

QWidget* openWindow(const QString& kind)
{
    const auto it = registry().constFind(kind.toLower());
    return it == registry().constEnd() ? nullptr : it.value().data();
}

void registerWindow(const QString& kind, QWidget* window)
{
    // The window policy finds windows by object name, so registration has to precede the first
    // show, as it does in openOnce.
    window->setObjectName(kind);
    registry().insert(kind.toLower(), window);
    QObject::connect(window, &QObject::destroyed, [key = kind.toLower()] {
        auto it = registry().find(key);
        // A newer window may have been registered under this kind meanwhile; its entry is live and
        // stays, and only one whose pointer has turned null is erased.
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
    if (auto* frame = qobject_cast<QMdiSubWindow*>(window->parentWidget()); frame && frame->mdiArea()) {
        QMdiArea* area = frame->mdiArea();
        // The current frame is read before setActiveSubWindow replaces it; afterwards the opener
        // could no longer be told.
        if (QMdiSubWindow* actual = area->currentSubWindow(); actual && actual != frame) setOpener(frame, actual);
        window->show();
        if (frame->isMinimized()) frame->showNormal();
        else frame->show();
        area->setActiveSubWindow(frame);
        frame->raise();
        return;
    }
    window->show();
    window->raise();
    window->activateWindow();
}

void setOpener(QMdiSubWindow* frame, QMdiSubWindow* opener)
{
    if (!frame || opener == frame) return;
    VueltaAlAbridor* v = VueltaAlAbridor::of(frame);
    // One link object per frame, owned by it and reused by later calls, so the event filter is
    // installed once and the latest opener replaces the earlier one.
    if (!v) v = new VueltaAlAbridor(frame);
    v->abridor = opener;
}

QMdiSubWindow* openerOf(QMdiSubWindow* frame)
{
    VueltaAlAbridor* v = VueltaAlAbridor::of(frame);
    return v ? v->abridor.data() : nullptr;
}

} // namespace widgets
