#include "core/Configuracion.h"

#include <QDir>
#include <QFileInfo>
#include <memory>
#include <optional>

#include "base/Excepciones.h"
#include "platform/IniFile.h"
#include "platform/Registry.h"
#include "platform/SecretStore.h"
#include "platform/SpecialFolders.h"

namespace {

struct Store {
    std::optional<platform::IniFile> ini;
    std::unique_ptr<platform::Registry> registry;
};

std::unique_ptr<Store> store;

} // namespace

QString RutaBDPorDefecto()
{
    return platform::SpecialFolders::databaseFolder();
}

QString TConfiguracionBD::CadenaConexion() const
{
    return Server.isEmpty() ? Path + BDFilename : Server + QLatin1Char(':') + Path + BDFilename;
}

db::ConnectionParams TConfiguracionBD::Parametros() const
{
    db::ConnectionParams p;
    p.server = Server;
    p.path = Server.isEmpty() ? platform::SpecialFolders::fromStoredPath(Path + BDFilename) : Path + BDFilename;
    p.user = Username;
    p.password = Password;
    return p;
}

void InicializaConfiguracion(const QString& programDir)
{
    try {
        auto s = std::make_unique<Store>();
        const QString ini = QDir(programDir).filePath(QStringLiteral("Velmora.ini"));
        if (QFileInfo::exists(ini)) {
            s->ini.emplace(ini);
            if (!s->ini->exists())
                throw std::runtime_error(QStringLiteral("No se puede leer %1.").arg(ini).toStdString());
        } else {
            s->registry = std::make_unique<platform::Registry>(platform::Registry::Root::LocalMachine);
        }
        store = std::move(s);
    } catch (const std::exception& e) {
        throw EVelmora(QStringLiteral("Ha ocurrido un error incializando la configuración:\r\n") + TextoExcepcion(e));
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
    return store->ini ? QStringLiteral("ini:") + store->ini->path() : QStringLiteral("registro:") + store->registry->file();
}

QString LeeConfiguracion(const QString& seccion, const QString& clave, const QString& defecto)
{
    if (!store)
        throw EVelmora(QStringLiteral("No se puede recuperar el dato de configuración ") + seccion + QLatin1Char('.') + clave);
    if (store->ini)
        return store->ini->read(seccion, clave, defecto);
    return store->registry->readString(KeyInicial + QLatin1Char('\\') + seccion, clave, defecto);
}

TConfiguracionBD LeeConfiguracionBD()
{
    try {
        TConfiguracionBD c;
        c.Server = LeeConfiguracion(QStringLiteral("Ficheros"), QStringLiteral("Server"), QString());
        c.Path = LeeConfiguracion(QStringLiteral("Ficheros"), QStringLiteral("Path"), RutaBDPorDefecto());
        c.BDFilename = LeeConfiguracion(QStringLiteral("Ficheros"), QStringLiteral("BDFilename"), QStringLiteral("TRANSPORTES.FDB"));
        c.Username = LeeConfiguracion(QStringLiteral("Ficheros"), QStringLiteral("Username"), QStringLiteral("SYSDBA"));
        const QString stored = LeeConfiguracion(QStringLiteral("Ficheros"), QStringLiteral("Password"), QString());
        c.Password = platform::SecretStore::forMachine().reveal(stored);
        return c;
    } catch (const std::exception& e) {
        throw EVelmora(QStringLiteral("Ha ocurrido un error recuperando la configuración de acceso a la BD: \r\n") + TextoExcepcion(e));
    }
}

TModoSeguridad ModoSeguridadDesdeTexto(const QString& valor)
{
    if (valor == QLatin1String("Interno")) return TModoSeguridad::msInterno;
    if (valor == QLatin1String("Windows")) return TModoSeguridad::msWindows;
    return TModoSeguridad::msAbierto;
}

TModoSeguridadViajes ModoSeguridadViajesDesdeTexto(const QString& valor)
{
    if (valor == QLatin1String("Usuario")) return TModoSeguridadViajes::mvUsuario;
    if (valor == QLatin1String("Delegacion")) return TModoSeguridadViajes::mvDelegacion;
    return TModoSeguridadViajes::mvAbierto;
}

TModoSeguridad LeeModoSeguridad()
{
    return ModoSeguridadDesdeTexto(LeeConfiguracion(QStringLiteral("Seguridad"), QStringLiteral("Modo"), QStringLiteral("Abierto")));
}

TModoSeguridadViajes LeeModoSeguridadViajes()
{
    return ModoSeguridadViajesDesdeTexto(LeeConfiguracion(QStringLiteral("Seguridad"), QStringLiteral("Viajes"), QStringLiteral("Abierto")));
}
