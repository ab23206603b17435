#pragma once
// The permission catalogue's rules applied to every window: a window (or a frame inside one)
// whose object name the catalogue names gets the components of its rules hidden or disabled,
// for a user without the permission, each time it is shown and again for the open ones after
// every login or company change. An action a window enables or shows again later (by row, by
// state) is kept as the rule leaves it.
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace widgets {

// Name of a dynamic property: a window that applies its own rules (the main window's menus)
// sets it to true and the kit leaves it alone.
inline constexpr char kOwnPermissionPolicy[] = "velmoraOwnPermissionPolicy";

// Watches the application's windows; once per program (a second call does nothing).
void installWindowPolicy();
// Applies the rules to the window and to every named frame inside it now.
void applyWindowPolicy(QWidget* window);

// Wherever a window opens (the tool bar, a button or context menu of another window, a search
// result), the rules decide whether it opens: `access` gives the permissions a window kind needs
// (`listOf`: the list whose rules keep this edit window closed too, empty for none). Installed
// once by the program's assembly.
using WindowAccess = std::function<QStringList(const QString& kind, const QString& listOf)>;
void setWindowAccess(WindowAccess access);
inline const QString kWindowRefused =
    QStringLiteral("Su usuario no tiene permiso para abrir esta ventana. Contacte con el administrador.");
// Whether the current user may open a window of that kind; if not, tells kWindowRefused and
// returns false. True without rules or while nobody's permissions apply.
bool mayOpenWindow(const QString& kind, const QString& listOf = QString());

} // namespace widgets
