/*
 * Finds the configuration folder and reads the access settings of the accounting database from an
 * ini file or from the registry hive, deciphering values on the way. LeeConfiguracionAcceso asks
 * LeeDatoConfiguracion for each setting, which opens the store anew and turns to the hive when the
 * store does not use the ini. Hive values in the older cipher are stored again under the current
 * one. The folder override is shared state behind a mutex; set it before the first read, since
 * file paths are worked out from it at each call.
 */
#include "ledgrid/GeneralConexion.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <mutex>

#include "base/Excepciones.h"
#include "ledgrid/VelCriptografia.h"
#include "platform/CarpetaMaquina.h"
#include "platform/IniFile.h"
#include "platform/Registry.h"
#include "platform/SecretStore.h"
#include "platform/Settings.h"

Q_DECLARE_LOGGING_CATEGORY(lcLedgrid)

namespace {

std::mutex g_mutex;
// Empty means no override, and the machine's folder is used.
QString g_carpeta;

const QString kIni = QStringLiteral("Abacor.ini");
const QString kContrasena = QStringLiteral("Contraseña");

QString RutaEn(const QString& nombre) { return QDir(CarpetaConfiguracion()).filePath(nombre); }

platform::Registry RegistroMaquina()
{
    return platform::Registry(RutaEn(QStringLiteral("registry.json")));
}

platform::SecretStore Secretos() { return SecretosConfiguracion(); }

} // namespace

platform::SecretStore SecretosConfiguracion()
{
    // A key file named by the environment takes precedence over the secret.key of the
    // configuration folder.
    if (!qEnvironmentVariableIsEmpty("VELMORA_KEY_FILE")) return platform::SecretStore::forMachine();
    return platform::SecretStore(RutaEn(QStringLiteral("secret.key")));
}

namespace {

// The pass phrase older installations enciphered the registry values with: a setting of the
// deployment, kept in an owner-only file of the configuration folder.
QByteArray FraseRegistroAntigua()
{
    QFile f(RutaEn(QStringLiteral("ledgrid-registro.clave")));
    if (!f.open(QIODevice::ReadOnly))
        throw EVelmora(QStringLiteral("No se ha configurado la clave de los valores cifrados del registro (%1).")
                           .arg(f.fileName()));
    // Only the first line counts, up to 4096 bytes. Its line ending is removed because it would
    // otherwise become part of the phrase; spaces are kept.
    QByteArray frase = f.readLine(4096);
    while (frase.endsWith('\n') || frase.endsWith('\r')) frase.chop(1);
    return frase;
}

platform::SettingsStore AbreConfiguracion()
{
    platform::SettingsStore::Layout l;
    l.iniFile = RutaEn(kIni);
    l.hiveFile = RutaEn(QStringLiteral("registry.json"));
    l.registryKey = ClaveRegistroContabilidad();
    l.sectionsAsSubkeys = false;
    try {
        return platform::SettingsStore(l, Secretos());
    } catch (const std::exception& e) {
        throw EVelmora(QStringLiteral("Ha ocurrido un error incializando la configuración:\r\n") + TextoExcepcion(e));
    }
}

void Avisa(const QString& aviso)
{
    if (!aviso.isEmpty())
        qCWarning(lcLedgrid).noquote() << aviso;
}

QString LeeDatoRegistro(const platform::SettingsStore& store, const QString& seccion, const QString& clave)
{
    platform::Registry& reg = *store.registry();
    const QString key = ClaveRegistroContabilidad();
    const auto v = reg.value(key, clave);
    // The stored type tells the two forms apart: a string is in the current cipher, as
    // GuardaDatoConfiguracionRegistro writes it, and any other type goes to the older one.
    if (v && v->typeId() == QMetaType::QString) {
        try {
            QString aviso;
            const QString texto = store.reveal(seccion, clave, v->toString(), &aviso);
            Avisa(aviso);
            return texto;
        } catch (const std::exception& e) {
            throw EVelCriptografiaExcepcion(QStringLiteral("Problema durante el descifrado: ") + TextoExcepcion(e));
        }
    }
    // The phrase file is asked for only when there is a value to decipher; otherwise its absence
    // would hide the fact that the value itself is missing.
    TVelCriptografia cripto(reg, v ? FraseRegistroAntigua() : QByteArray(), key);
    const QString texto = cripto.Descifra(clave);
    // Migrate: store the value again under the current cipher when the hive can be written.
    try {
        store.storeSecret(seccion, clave, texto);
    } catch (const std::exception& e) {
        // The text is already in hand, so a failed write is only logged; the value keeps its older
        // form and the next read tries again.
        qCWarning(lcLedgrid) << "No se ha podido volver a cifrar el valor" << clave << ":" << e.what();
    }
    return texto;
}

} // namespace

db::ConnectionParams ConfiguracionAcceso::parametros() const
{
    db::ConnectionParams p;
    p.server = servidor;
    p.path = fichero;
    p.user = usuario;
    p.password = contrasena;
    return p;
}

QString CarpetaConfiguracion()
{
    {
        // The lock covers just the copy of the override and is released before the machine's
        // folder is asked for.
        std::lock_guard lock(g_mutex);
        if (!g_carpeta.isEmpty()) return g_carpeta;
    }
    return platform::CarpetaMaquina();
}

void EstableceCarpetaConfiguracion(const QString& carpeta)
{
    // An empty text removes the override.
    std::lock_guard lock(g_mutex);
    g_carpeta = carpeta;
}

QString ClaveRegistroContabilidad()
{
    return QStringLiteral("SOFTWARE\\Quenvar\\Contabilidad\\BD");
}

QString LeeDatoConfiguracion(const QString& seccion, const QString& clave, const QString& defecto)
{
    const platform::SettingsStore store = AbreConfiguracion();
    // `defecto` is not passed on here: it applies only to a key missing from the ini.
    if (!store.usesIni())
        return LeeDatoRegistro(store, seccion, clave);
    try {
        const auto v = store.value(seccion, clave);
        if (!v)
            return defecto;
        // Enciphered values are read (and an earlier form stored again); of the clear ones only
        // the password is stored enciphered, the others stay as the administrator wrote them.
        if (!platform::SecretStore::isProtected(*v) && clave != kContrasena)
            return *v;
        QString aviso;
        const QString texto = store.reveal(seccion, clave, *v, &aviso);
        Avisa(aviso);
        return texto;
    } catch (const std::exception& e) {
        throw EVelmora(QStringLiteral("Problema durante el descifrado: ") + TextoExcepcion(e));
    }
}

ConfiguracionAcceso LeeConfiguracionAcceso()
{
    // Any failure in one of the four reads is rethrown as EVelmora with this context, so no
    // half-filled configuration is returned.
    try {
        ConfiguracionAcceso c;
        const QString s = QStringLiteral("Ficheros");
        c.servidor = LeeDatoConfiguracion(s, QStringLiteral("Servidor"), QStringLiteral("localhost"));
        c.fichero = LeeDatoConfiguracion(s, QStringLiteral("Fichero"), QStringLiteral("CONTABILIDAD.FDB"));
        c.usuario = LeeDatoConfiguracion(s, QStringLiteral("Usuario"), QStringLiteral("SYSDBA"));
        // The stock administrator password is a setting of the deployment: Firebird's own
        // ISC_PASSWORD variable, when set.
        c.contrasena = LeeDatoConfiguracion(s, kContrasena, qEnvironmentVariable("ISC_PASSWORD"));
        return c;
    } catch (const std::exception& e) {
        throw EVelmora(QStringLiteral("Ha ocurrido un error recuperando la configuración de acceso a la BD: \r\n") +
                       TextoExcepcion(e));
    }
}

void GuardaDatoConfiguracionRegistro(const QString& clave, const QString& valor)
{
    platform::Registry reg = RegistroMaquina();
    try {
        // The section goes into the secret's name but not into the registry key. It is "Ficheros"
        // because LeeConfiguracionAcceso reads its values under that section.
        reg.writeString(ClaveRegistroContabilidad(), clave,
                        Secretos().protect(valor, platform::SettingsStore::secretName(QStringLiteral("Ficheros"), clave)));
    } catch (const std::exception& e) {
        throw EVelCriptografiaExcepcion(QStringLiteral("Problema durante el cifrado: ") + TextoExcepcion(e));
    }
}
