#pragma once
// The main window's menus as data: every item with its caption, the object name of its action
// and what it opens, and the permissions that hide items.
#include <QList>
#include <QString>
#include <QStringList>

enum class TTipoItemMenu {
    Separador,
    Hijo,      // an MDI child, known by its component name
    Modal,     // a dialog (its class name without the leading T names it)
    Propio,    // handled by the main window itself (security, profile, company, tool bar)
};

struct TItemMenu {
    QString Menu;        // top-level caption
    QString Submenu;     // caption of the submenu holding the item, or empty
    QString Texto;       // caption (empty for a separator)
    QString Accion;      // object name of the action
    QString Componente;  // the window it opens
    TTipoItemMenu Tipo = TTipoItemMenu::Hijo;
};

// The menus in order, from "Empresa" to "Herramientas" ("Salir" stands alone on the bar).
const QList<TItemMenu>& ItemsMenuPrincipal();
// Object names of the top-level menus, by caption.
QString NombreMenu(const QString& menu);

// A permission and the items (action object names) or whole menus (menu object names) hidden
// without it.
struct TPermisoMenu {
    QString Permiso;
    QStringList Acciones;
    QStringList Menus;
};
const QList<TPermisoMenu>& PermisosMenuPrincipal();
