#pragma once
// The settings of the configuration store an administrator changes from the program settings
// window: the password of the backups (Opciones/ClaveCopias, enciphered), the update server
// (Actualizacion/Servidor and Actualizacion/Canal) and the security mode (Seguridad/Modo).
#include <QString>
#include <optional>

#include "core/Configuracion.h"

namespace db { class Connection; }

struct TOpcionesPrograma {
    QString ServidorActualizacion; // address; empty: no automatic update
    bool CanalBeta = false;
    bool ClaveCopiasConfigurada = false;
    TModoSeguridad ModoSeguridad = TModoSeguridad::msAbierto;
};

TOpcionesPrograma LeeOpcionesPrograma();

// The reason a new backup password is refused, empty when it may be stored.
QString ValidaClaveCopias(const QString& nueva, const QString& confirmacion);
// Stores the backup password (confirmed) enciphered in the configuration store, where the next
// copy reads it. Throws EVelmora with the reason; nothing is stored when it is refused.
void GuardaClaveCopias(const QString& nueva, const QString& confirmacion);

// The reason the update settings or a new backup password (when typed) are refused; empty when
// they may be stored.
QString ValidaOpcionesPrograma(const TOpcionesPrograma& opciones, const QString& nuevaClave, const QString& confirmacion);
// Stores the update settings and, when `nuevaClave` is not empty, the backup password
// (confirmed). Throws EVelmora with the reason; nothing is stored when the password is refused.
void GuardaOpcionesPrograma(const TOpcionesPrograma& opciones, const QString& nuevaClave, const QString& confirmacion);

// The stored text of a security mode ("Abierto", "Interno", "Windows").
QString TextoModoSeguridad(TModoSeguridad modo);

// The database's first administrator: the enabled user of lowest code in group
// "Administradores" of company 1.
struct TPrimerAdministrador {
    int Usuario = 0;
    QString Login;
    bool TieneClave = false;
};
std::optional<TPrimerAdministrador> PrimerAdministrador(db::Connection& conexion);

// Stores the security mode. Internal security is switched on only with the first administrator's
// password, so that somebody can always log in: the one he has (`clave`), or, when he has none
// yet, the new one typed twice, stored (hashed) first. Throws EVelmora with the reason; the mode
// is written only when accepted. `conexion` may be null (or closed) for the other modes.
void GuardaModoSeguridad(TModoSeguridad modo, db::Connection* conexion, const QString& clave, const QString& confirmacion);
