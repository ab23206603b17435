#pragma once
// The settings of the configuration store an administrator changes from the program settings
// window: the password of the backups (Opciones/ClaveCopias, enciphered) and the update server
// (Actualizacion/Servidor and Actualizacion/Canal).
#include <QString>

struct TOpcionesPrograma {
    QString ServidorActualizacion; // address; empty: no automatic update
    bool CanalBeta = false;
    bool ClaveCopiasConfigurada = false;
};

TOpcionesPrograma LeeOpcionesPrograma();

// The reason a new backup password is refused, empty when it may be stored.
QString ValidaClaveCopias(const QString& nueva, const QString& confirmacion);

// Stores the update settings and, when `nuevaClave` is not empty, the backup password
// (confirmed). Throws EVelmora with the reason; nothing is stored when the password is refused.
void GuardaOpcionesPrograma(const TOpcionesPrograma& opciones, const QString& nuevaClave, const QString& confirmacion);
