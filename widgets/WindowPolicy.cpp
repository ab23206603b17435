/*
 * Applies the catalogue's rules to the windows it names at three moments: when an application-wide
 * event filter sees one shown, when the security object signals changed permissions, and when
 * applyWindowPolicy is called. All three end in applyTo, which applies the form's rules and then
 * links its actions so that later changes are corrected too. Separately, mayOpenWindow asks an
 * installed callback which permissions a window kind needs.
 */
#include "widgets/WindowPolicy.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

#include "core/Enganches.h"
#include "core/Mensajes.h"
#include "core/Seguridad.h"
#include "widgets/Permission.h"

namespace widgets {

namespace {

constexpr char kKeptAction[] = "velmoraPolicyKept";

// The catalogue is searched in upper case, so a window named frmAlta is looked up as FRMALTA; an
// object without a name never matches.
bool named(const TdmSeguridad& s, const QObject* o)
{
    return !o->objectName().isEmpty() && s.FormulariosCatalogo().contains(o->objectName().toUpper());
}

bool ownPolicy(const QObject* o) { return o->property(kOwnPermissionPolicy).toBool(); }

// An action the rule withholds stays so when its window enables or shows it again: the live
// permission decides at each change.
void keepActions(TdmSeguridad& s, QWidget* form)
{
    for (const TReglaPermiso& r : s.ReglasFormulario(form->objectName())) {
        for (const QString& n : r.Componentes) {
            for (QAction* a : form->findChildren<QAction*>(n.trimmed())) {
                const QString marca = r.Permiso + QLatin1Char('|') + QString::number(int(r.Accion));
                QStringList marcas = a->property(kKeptAction).toStringList();
                // applyTo runs again at each show, so the mark (permission, bar, action number)
                // keeps the same rule from being connected twice; different rules on one action
                // still get a link each.
                if (marcas.contains(marca)) continue;
                marcas << marca;
                a->setProperty(kKeptAction, marcas);
                const QString permiso = r.Permiso;
                const bool oculta = r.Accion == TAccionPermiso::Ocultar;
                // Hiding or disabling here emits changed again; the nested call finds the action
                // already hidden or disabled and does nothing, which ends the recursion.
                QObject::connect(a, &QAction::changed, a, [a, permiso, oculta] {
                    TdmSeguridad* seguridad = DMSeguridad();
                    if (!seguridad || !seguridad->Activa() || seguridad->HasPermission(permiso)) return;
                    if (oculta && a->isVisible()) a->setVisible(false);
                    if (!oculta && a->isEnabled()) a->setEnabled(false);
                });
            }
        }
    }
}

void applyTo(TdmSeguridad& s, QWidget* form)
{
    if (ownPolicy(form)) return;
    s.AplicaPermisos(form);
    keepActions(s, form);
}

class WindowPolicy : public QObject {
public:
    explicit WindowPolicy(QObject* parent) : QObject(parent) {}

    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() != QEvent::Show || !o->isWidgetType()) return false;
        TdmSeguridad* s = DMSeguridad();
        if (!s) return false;
        follow(s);
        if (s->Activa() && named(*s, o)) applyTo(*s, static_cast<QWidget*>(o));
        return false;
    }

private:
    // After each login the open windows get the rules of the new permissions.
    void follow(TdmSeguridad* s)
    {
        // Called at each show, but connects once per security object. The guarded pointer turns
        // null when that object dies, so a successor is followed in its turn.
        if (followed_ == s) return;
        followed_ = s;
        connect(s, &TdmSeguridad::PermisosCambiados, this, [s] {
            if (!s->Activa()) return;
            for (QWidget* w : QApplication::allWidgets())
                if (named(*s, w)) applyTo(*s, w);
        });
    }

    QPointer<TdmSeguridad> followed_;
};

} // namespace

void installWindowPolicy()
{
    static QPointer<WindowPolicy> installed;
    if (installed || !qApp) return;
    installed = new WindowPolicy(qApp);
    qApp->installEventFilter(installed);
}

namespace {
WindowAccess& windowAccess()
{
    static WindowAccess a;
    return a;
}
} // namespace

void setWindowAccess(WindowAccess access)
{
    // Must come before the move below, after which the callback's content is unspecified.
    enganches::Marca(QStringLiteral("widgets::setWindowAccess"), bool(access));
    windowAccess() = std::move(access);
}

bool mayOpenWindow(const QString& kind, const QString& listOf)
{
    if (!windowAccess() || kind.isEmpty()) return true;
    // Every permission in the list is required: the first one missing shows the message and ends
    // the check, so one attempt gives one warning at most.
    for (const QString& p : windowAccess()(kind, listOf)) {
        if (allowed(p)) continue;
        MensajeAviso(kWindowRefused, true);
        return false;
    }
    return true;
}

void applyWindowPolicy(QWidget* window)
{
    TdmSeguridad* s = DMSeguridad();
    if (!window || !s || !s->Activa()) return;
    if (named(*s, window)) applyTo(*s, window);
    for (QWidget* w : window->findChildren<QWidget*>())
        if (named(*s, w)) applyTo(*s, w);
}

} // namespace widgets
