#pragma once
// The permission catalogue (SEGURIDADPERMISSIONS) as the program knows it: every permission name
// the program tests, and for those that guard components of a window, the window (FORMNAME), the
// components (ITEMS, object names) and what happens to them without it (ACTIONTYPE). The one
// table both a new database and the upgrade of an older one take their rows from.
#include <QList>
#include <QString>
#include <QStringList>

namespace db {
class Connection;
}

// ACTIONTYPE values.
inline constexpr int kPermisoDeshabilita = 0;
inline constexpr int kPermisoOculta = 1;
// A permission that tasks of the agenda are shared with (it guards no component).
inline constexpr int kPermisoCompartirAgenda = 100;

struct TPermisoCatalogo {
    QString Permiso;
    QString Formulario;      // object name of the window; empty: tested by the code only
    QStringList Componentes; // object names inside the window
    int Accion = kPermisoDeshabilita;
};

// Object name of the main window, whose rules hide menu items and whole menus.
inline const QString kFormularioPrincipal = QStringLiteral("frmPrincipal");

const QList<TPermisoCatalogo>& CatalogoPermisos();
QStringList NombresCatalogoPermisos();

// Brings the database's catalogue up to the program's: missing names are added and the rules of
// the known ones rewritten; names only the database has are left alone. One transaction.
// Returns the names added.
int ActualizaCatalogoPermisos(db::Connection& c);
// Adds the report kinds the program prints that the database lacks (procedure
// TIPOSINFORMES_CATALOGO); false when the database has no such procedure.
bool ActualizaTiposInformes(db::Connection& c);

// Login name, full name and group of the first administrator.
inline const QString kAdministradorInicial = QStringLiteral("admin");
inline const QString kGrupoAdministradores = QStringLiteral("Administradores");

// A database without any user gets the first administrator: login "admin" without a password
// (chosen at the first login), member in company 1 of the group "Administradores", which holds
// every permission of the catalogue but the agenda-sharing ones. Nothing when a user exists.
// One transaction; true when created.
bool CreaAdministradorInicial(db::Connection& c);

// What a newly built database gets: the catalogue and the first administrator.
void PreparaSeguridadBD(db::Connection& c);
