/*
 * Reads and writes the program's settings through one store that the functions here share.
 * InicializaConfiguracion has to open it first; until then, and after CierraConfiguracion, reading
 * or writing a value throws EVelmora, while reloading does nothing. LeeConfiguracionBD gathers the
 * database settings into a TConfiguracionBD, whose Parametros turns them into what a connection
 * needs. The security modes are kept as text and converted by exact comparison.
 */
#include "core/Configuracion.h"

#include <QDir>
#include <QFileInfo>
#include <memory>
#include <optional>

#include "base/Excepciones.h"
#include "core/Registro.h"
#include "platform/Registry.h"
#include "platform/SecretStore.h"
#include "platform/Settings.h"
#include "platform/SpecialFolders.h"

namespace {

// Null means that the configuration is not open. Nothing here locks it.
std::unique_ptr<platform::SettingsStore> store;

} // namespace

QString RutaBDPorDefecto()
{
    return platform::SpecialFolders::databaseFolder();
}

void TConfiguracionBD::OlvidaPassword()
{
    // clear alone would drop the text without erasing it, so the characters are overwritten first.
    password_.fill(QLatin1Char('\0'));
    password_.clear();
}

QString TConfiguracionBD::CadenaConexion() const
{
    // Works on a copy: QString detaches when written to, so erasing the copy's password leaves the
    // one in this object intact.
    TConfiguracionBD sinClave = *this;
    sinClave.OlvidaPassword();
    return sinClave.Parametros().connectionString();
}

db::ConnectionParams TConfiguracionBD::Parametros() const
{
    db::ConnectionParams p;
    p.server = Server;
    // The parts are joined without adding a separator, so Path has to end in one: "/datos/" with
    // "TRANSPORTES.FDB" gives "/datos/TRANSPORTES.FDB". A path on a server is passed on as stored,
    // since it belongs to that machine's file system.
    p.path = Server.isEmpty() ? platform::SpecialFolders::fromStoredPath(Path + BDFilename) : Path + BDFilename;
    p.user = Username;
    p.password = password_;
    return p;
}

void InicializaConfiguracion(const QString& programDir)
{
    try {
        // The layout names both possible sources, the ini file in the program's folder and the
        // machine's registry hive; OrigenConfiguracion tells which one the store uses.
        platform::SettingsStore::Layout l;
        l.iniFile = QDir(programDir).filePath(QStringLiteral("Velmora.ini"));
        l.hiveFile = platform::Registry::hiveFile(platform::Registry::Root::LocalMachine);
        l.registryKey = KeyInicial;
        store = std::make_unique<platform::SettingsStore>(l, platform::SecretStore::forMachine());
    } catch (const std::exception& e) {
        // When a repeated initialisation fails, the assignment never happens and the earlier store
        // would survive; the reset makes ConfiguracionAbierta false after a failure.
        store.reset();
        throw EVelmora(QStringLiteral("Ha ocurrido un error incializando la configuración:\r\n") + TextoExcepcion(e));
    }
}

void RecargaConfiguracion()
{
    if (!store) return;
    try {
        store->reload();
    } catch (const std::exception& e) {
        throw EVelmora(QStringLiteral("No se pueden leer los datos de configuración:\r\n") + TextoExcepcion(e));
    }
}

void CierraConfiguracion()
{
    store.reset();
}

bool ConfiguracionAbierta()
{
    return store != nullptr;
}

QString OrigenConfiguracion()
{
    if (!store) return QString();
    return (store->usesIni() ? QStringLiteral("ini:") : QStringLiteral("registro:")) + store->file();
}

QString LeeConfiguracion(const QString& seccion, const QString& clave, const QString& defecto)
{
    // defecto does not cover a closed store, which is an error in the order of calls.
    if (!store)
        throw EVelmora(QStringLiteral("No se puede recuperar el dato de configuración ") + seccion + QLatin1Char('.') + clave);
    return store->read(seccion, clave, defecto);
}

QString LeeSecretoConfiguracion(const QString& seccion, const QString& clave)
{
    if (!store)
        throw EVelmora(QStringLiteral("No se puede recuperar el dato de configuración ") + seccion + QLatin1Char('.') + clave);
    QString aviso;
    const QString valor = store->secret(seccion, clave, QString(), &aviso);
    // A warning goes to the log and the value is returned all the same, so the caller cannot tell
    // from the result that there was one.
    if (!aviso.isEmpty())
        RegistraMensaje(NivelRegistro::Aviso, aviso);
    return valor;
}

namespace {

void escribe(const QString& seccion, const QString& clave, const QString& valor, bool secreto)
{
    // Both error messages use this name and leave out valor, which may be a secret.
    const QString nombre = seccion + QLatin1Char('.') + clave;
    if (!store) throw EVelmora(QStringLiteral("No se puede guardar el dato de configuración ") + nombre);
    try {
        if (secreto) store->storeSecret(seccion, clave, valor);
        else store->write(seccion, clave, valor);
    } catch (const std::exception& e) {
        throw EVelmora(QStringLiteral("No se puede guardar el dato de configuración %1:\r\n%2").arg(nombre, TextoExcepcion(e)));
    }
}

} // namespace

void EscribeConfiguracion(const QString& seccion, const QString& clave, const QString& valor)
{
    escribe(seccion, clave, valor, false);
}

void EscribeSecretoConfiguracion(const QString& seccion, const QString& clave, const QString& valor)
{
    escribe(seccion, clave, valor, true);
}

TConfiguracionBD LeeConfiguracionBD()
{
    try {
        const QString s = QStringLiteral("Ficheros");
        TConfiguracionBD c;
        // With no key stored the result is an empty server and TRANSPORTES.FDB in the default
        // folder, the case in which PreparaBDLocal creates the file.
        c.Server = LeeConfiguracion(s, QStringLiteral("Server"), QString());
        c.Path = LeeConfiguracion(s, QStringLiteral("Path"), RutaBDPorDefecto());
        c.BDFilename = LeeConfiguracion(s, QStringLiteral("BDFilename"), QStringLiteral("TRANSPORTES.FDB"));
        c.Username = LeeConfiguracion(s, QStringLiteral("Username"), QStringLiteral("SYSDBA"));
        QString aviso;
        // store needs no test here: the LeeConfiguracion calls above have already thrown if it is
        // null.
        c.EstablecePassword(store->secret(s, QStringLiteral("Password"), QString(), &aviso));
        if (!aviso.isEmpty())
            RegistraMensaje(NivelRegistro::Aviso, aviso);
        return c;
    } catch (const std::exception& e) {
        throw EVelmora(QStringLiteral("Ha ocurrido un error recuperando la configuración de acceso a la BD: \r\n") + TextoExcepcion(e));
    }
}

TModoSeguridad ModoSeguridadDesdeTexto(const QString& valor)
{
    if (valor == QLatin1String("Interno")) return TModoSeguridad::msInterno;
    if (valor == QLatin1String("Windows")) return TModoSeguridad::msWindows;
    // Reached by any other text, including "interno", because the comparison is case-sensitive.
    return TModoSeguridad::msAbierto;
}

TModoSeguridadViajes ModoSeguridadViajesDesdeTexto(const QString& valor)
{
    if (valor == QLatin1String("Usuario")) return TModoSeguridadViajes::mvUsuario;
    if (valor == QLatin1String("Delegacion")) return TModoSeguridadViajes::mvDelegacion;
    // "Delegación" with its accent ends here too, since only the unaccented spelling matches.
    return TModoSeguridadViajes::mvAbierto;
}

TModoSeguridad LeeModoSeguridad()
{
    // The default "Abierto" equals neither text compared and gets its mode from the final return.
    // Nothing is cached here, so each call asks the store again.
    return ModoSeguridadDesdeTexto(LeeConfiguracion(QStringLiteral("Seguridad"), QStringLiteral("Modo"), QStringLiteral("Abierto")));
}

TModoSeguridadViajes LeeModoSeguridadViajes()
{
    return ModoSeguridadViajesDesdeTexto(LeeConfiguracion(QStringLiteral("Seguridad"), QStringLiteral("Viajes"), QStringLiteral("Abierto")));
}
