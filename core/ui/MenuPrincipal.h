#pragma once
// The main window's menus as data: every item with its caption, the object name of its action
// and what it opens, and the permissions that hide items.
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

struct TReglaPermiso;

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
// Of the program's catalogue; and of catalogue rules as the security module loaded them.
const QList<TPermisoMenu>& PermisosMenuPrincipal();
QList<TPermisoMenu> PermisosMenu(const QList<TReglaPermiso>& reglas);

// The permissions that keep a window of kind `tipo` closed wherever it is opened from: those of
// the main window's catalogue rules that hide the menu item opening it, or its whole menu; for an
// edit window of the list `lista`, also the list's own and those of the list's rules that
// withhold its "actModificar" (the action that opens its records). `reglas` gives a form's rules.
QStringList PermisosVentana(const QString& tipo, const QString& lista,
                            const std::function<QList<TReglaPermiso>(const QString& formulario)>& reglas);
// A form's rules: those the security module loaded from the catalogue (the program's and any the
// office keeps besides), with the program's own where the database lacks them.
class TdmSeguridad;
QList<TReglaPermiso> ReglasFormulario(const TdmSeguridad& seguridad, const QString& formulario);
// The program's window policy (widgets::setWindowAccess) from those rules.
void InstalaAccesoVentanas();
