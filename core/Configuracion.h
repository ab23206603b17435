#pragma once
// The machine-wide configuration store: Velmora.ini beside the program when it exists, else the
// machine hive key \Software\Quenvar\Transportes\2.0, opened for reading and never created.
#include <QString>

#include "db/Connection.h"

// Root key of the program's settings and of the user's preferences.
inline const QString KeyInicial = QStringLiteral("\\Software\\Quenvar\\Transportes\\2.0");

struct TConfiguracionBD {
    QString Server;
    QString Path;
    QString BDFilename;
    QString Username;
    QString Password; // deciphered

    // Server + ":" + Path + BDFilename, or Path + BDFilename when Server is empty.
    QString CadenaConexion() const;
    db::ConnectionParams Parametros() const;
};

// Opens the store for the program in programDir. Throws EVelmora
// "Ha ocurrido un error incializando la configuración:\r\n" + reason.
void InicializaConfiguracion(const QString& programDir);
// Value of Section/Key, or Default when absent. Throws when no store is open.
QString LeeConfiguracion(const QString& seccion, const QString& clave, const QString& defecto = QString());
TConfiguracionBD LeeConfiguracionBD();
void CierraConfiguracion();
bool ConfiguracionAbierta();
// "ini" or "registro", and the file behind the store (for the about box and tests).
QString OrigenConfiguracion();

// Security and trip-visibility modes of section Seguridad (exact, case-sensitive texts).
enum class TModoSeguridad { msAbierto, msInterno, msWindows };
enum class TModoSeguridadViajes { mvAbierto, mvUsuario, mvDelegacion };
TModoSeguridad ModoSeguridadDesdeTexto(const QString& valor);
TModoSeguridadViajes ModoSeguridadViajesDesdeTexto(const QString& valor);
TModoSeguridad LeeModoSeguridad();
TModoSeguridadViajes LeeModoSeguridadViajes();

// Default folder of the database file on this platform (with trailing separator).
QString RutaBDPorDefecto();
