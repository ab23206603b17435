#pragma once
// Settings of a connection service in the machine hive: key
// \SYSTEM\CurrentControlSet\Services\<service>\Parameters, general values there and one subkey
// per company. Passwords are stored enciphered with the machine's secret store, bound to their
// key and value name; a value found in clear still reads and is stored again enciphered.
// Every write re-reads the hive under a lock first, so stores of several processes (services,
// settings editors) never write back each other's stale copies.
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

#include "db/Connection.h"
#include "platform/Registry.h"
#include "platform/SecretStore.h"

namespace servicehost {

// Default of `PlazoRevision`: seconds a company's turn may spend with its peer (CicloEmpresas).
inline constexpr int kPlazoRevisionDefecto = 300;

// One configured company of a service.
struct TConfigEmpresa {
    QString WSOrganizationCode;
    QString WSUserLogin;
    QString WSPassword;
    bool WSTest = false;
    QString BDServidor;
    QString BDRuta;
    QString BDFichero;
    QString BDUsuario;
    QString BDContrasena;
    int BDCodigoEmpresa = 0;
    bool WSInvertirAE = false;

    // Database of the company: server (empty: local file), folder with its trailing separator
    // added when missing, then the file name.
    db::ConnectionParams parametrosBD() const;
};

using TListaConfigEmpresa = std::vector<std::unique_ptr<TConfigEmpresa>>;

// A value as stored in the hive (text, integer, boolean or binary).
struct TValorConfig {
    QString nombre;
    QVariant valor;
};

class TConfig {
public:
    // Opens (creating when missing) the service's key, or one of its subkeys. The hive is the
    // machine hive and the secrets the machine's unless given.
    explicit TConfig(QString nombreServicio, QString subclave = QString(), QString ficheroHive = QString(),
                     std::unique_ptr<platform::SecretStore> secretos = nullptr);
    ~TConfig();
    TConfig(const TConfig&) = delete;
    TConfig& operator=(const TConfig&) = delete;

    static QString claveServicio(const QString& nombreServicio);
    // The names the company password values are bound to when enciphered.
    static bool esSecreto(const QString& parametro);

    // Empty when the key was opened; else why it could not be opened or created (reads then
    // give their defaults and writes fail).
    const QString& problema() const { return problema_; }
    // The hive file exists but could not be read (no permission, empty, not JSON): not the
    // missing settings a first start has, but settings that cannot be trusted.
    bool hiveIlegible() const { return ilegible_; }
    QString RegistryKey() const { return clave_; }
    const QString& NombreServicio() const { return servicio_; }
    QString ficheroHive() const;

    QString LeeConfigString(const QString& parametro, const QString& porDefecto = QString()) const;
    int LeeConfigInteger(const QString& parametro, int porDefecto = 0) const;
    bool LeeConfigBoolean(const QString& parametro, bool porDefecto = false) const;
    // A password value deciphered (default when missing). A value in clear is stored again
    // enciphered where the hive can be written. Throws std::runtime_error (Spanish) when an
    // enciphered value cannot be deciphered.
    QString LeeConfigSecreto(const QString& parametro, const QString& porDefecto = QString()) const;

    // Writes replace any earlier value; they throw std::runtime_error (Spanish) on failure.
    void EscribeConfigString(const QString& parametro, const QString& valor);
    void EscribeConfigInteger(const QString& parametro, int valor);
    void EscribeConfigBoolean(const QString& parametro, bool valor);
    // Stores the value enciphered.
    void EscribeConfigSecreto(const QString& parametro, const QString& valor);

    // Names of the subkeys, in the hive's enumeration order (text order: "1", "10", "2").
    void ListaSubclaves(QStringList& subclaves) const;
    void EliminaSubclaves();
    // Replaces the list's content by one record per subkey (all defaults for an empty one).
    // A password that cannot be deciphered is left empty and named in avisos().
    void LeeConfigEmpresa(TListaConfigEmpresa& lista) const;
    // Problems met while reading (passwords that could not be deciphered or stored again).
    const QStringList& avisos() const { return avisos_; }

    // Re-reads the hive (values another process wrote); a hive that cannot be read then keeps
    // the values read before.
    void Recarga();

    // A subkey of this key on the same hive and secrets (created when missing).
    std::unique_ptr<TConfig> AbreSubclave(const QString& subclave) const;
    // The key's values as stored (passwords as enciphered), for copying them untouched.
    std::vector<TValorConfig> LeeValores() const;
    // A password enciphered for a subkey of this key, as EscribeConfigSecreto there stores it.
    QString CifraSecretoSubclave(const QString& subclave, const QString& parametro, const QString& valor) const;
    // Writes the key's values and replaces all its subkeys by `subclaves` ("1", "2", ...), under
    // one lock of the hive. Throws std::runtime_error (Spanish) on failure.
    void ReemplazaConfig(const std::vector<TValorConfig>& valores, const std::vector<std::vector<TValorConfig>>& subclaves);

private:
    template <typename F> void escribe(F&& escritura);
    QString nombreSecreto(const QString& parametro) const;

    QString servicio_;
    QString clave_;
    QString problema_;
    bool ilegible_ = false;
    std::unique_ptr<platform::Registry> hive_;
    std::unique_ptr<platform::SecretStore> secretos_;
    mutable QStringList avisos_;
};

} // namespace servicehost
