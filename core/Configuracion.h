#pragma once
// The machine-wide configuration store: Velmora.ini beside the program when it exists, else the
// machine hive key \Software\Quenvar\Transportes\2.0, opened for reading and never created.
// A file that exists but cannot be read stops the program (it is not read as defaults).
#include <QString>

#include "db/Connection.h"

// Root key of the program's settings and of the user's preferences.
inline const QString KeyInicial = QStringLiteral("\\Software\\Quenvar\\Transportes\\2.0");

struct TConfiguracionBD {
    QString Server;
    QString Path;
    QString BDFilename;
    QString Username;

    // The deciphered password, kept only until the connection is made.
    const QString& Password() const { return password_; }
    void EstablecePassword(QString clara) { password_ = std::move(clara); }
    void OlvidaPassword();

    // The database the settings name, as attached: an embedded file path when Server is empty
    // (stored separators made the platform's), else "Server:Path+BDFilename".
    QString CadenaConexion() const;
    db::ConnectionParams Parametros() const;

private:
    QString password_;
};

// Opens the store for the program in programDir. Throws EVelmora
// "Ha ocurrido un error incializando la configuración:\r\n" + reason.
void InicializaConfiguracion(const QString& programDir);
// Value of Section/Key, or Default when absent. Throws when no store is open.
QString LeeConfiguracion(const QString& seccion, const QString& clave, const QString& defecto = QString());
TConfiguracionBD LeeConfiguracionBD();
// A value of Section/Key kept enciphered, deciphered; empty when absent. Throws when no store is open.
QString LeeSecretoConfiguracion(const QString& seccion, const QString& clave);
// Stores Section/Key (plain, or enciphered as LeeSecretoConfiguracion reads it). Throws EVelmora
// "No se puede guardar el dato de configuración ..." with the reason.
void EscribeConfiguracion(const QString& seccion, const QString& clave, const QString& valor);
void EscribeSecretoConfiguracion(const QString& seccion, const QString& clave, const QString& valor);
// Reads the store's file again, for a value another program may have changed meanwhile. Throws
// EVelmora naming the file when it can no longer be read.
void RecargaConfiguracion();
void CierraConfiguracion();
bool ConfiguracionAbierta();
// "ini:" or "registro:" and the file behind the store (for the about box and tests).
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
