#pragma once
// Where the library takes the accounting-database settings from: Abacor.ini in the
// configuration folder, else enciphered values under the machine registry key.
#include <QString>

#include "db/Connection.h"
#include "platform/SecretStore.h"

namespace platform { class Registry; }

struct ConfiguracionAcceso {
    QString servidor;
    QString fichero;
    QString usuario;
    QString contrasena;

    db::ConnectionParams parametros() const;
};

// Folder of Abacor.ini, the link files, the machine hive and the secret key: the one set by
// the host, else $VELMORA_ETC, else /etc/velmora.
QString CarpetaConfiguracion();
void EstableceCarpetaConfiguracion(const QString& carpeta);

// Key of the enciphered settings: <folder>/secret.key, or VELMORA_KEY_FILE.
platform::SecretStore SecretosConfiguracion();

// Registry key of the settings under the machine hive.
QString ClaveRegistroContabilidad();

// One setting: from Abacor.ini with its default, or from the registry (default ignored; a
// missing value is an error). Values stored enciphered come back in clear.
QString LeeDatoConfiguracion(const QString& seccion, const QString& clave, const QString& defecto);
// Servidor, Fichero, Usuario, Contraseña of section "Ficheros", in this order.
ConfiguracionAcceso LeeConfiguracionAcceso();
// Stores a setting in the registry, enciphered (AES-256-GCM under the owner-only key file).
void GuardaDatoConfiguracionRegistro(const QString& clave, const QString& valor);
