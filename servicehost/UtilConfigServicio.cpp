/*
 * Reads and writes a service's settings under one key of a hive file, with the passwords
 * enciphered. The constructor works out the key and opens the hive. Reads use the copy in memory,
 * while every change to the hive passes through escribe(), which takes a lock file, reloads the
 * hive and then applies the change. A subkey is handled by another TConfig on the same hive and
 * secret key files, which is how LeeConfigEmpresa() fills its company records. A failure to open
 * or create the key is kept in problema_, and notices about passwords gather in avisos_.
 */
#include "servicehost/UtilConfigServicio.h"

#include <QDir>
#include <QFileInfo>
#include <stdexcept>

#include "platform/ExclusiveLock.h"

namespace servicehost {

db::ConnectionParams TConfigEmpresa::parametrosBD() const
{
    db::ConnectionParams p;
    p.server = BDServidor;
    QString ruta = BDRuta;
    // "/datos" and "E.FDB" give "/datos/E.FDB". A folder already ending in either kind of slash is
    // left as it is, and an empty folder leaves the bare file name, without a leading slash that
    // would point it at the root.
    if (!ruta.isEmpty() && !ruta.endsWith(QLatin1Char('/')) && !ruta.endsWith(QLatin1Char('\\')))
        ruta += QLatin1Char('/');
    p.path = ruta + BDFichero;
    p.user = BDUsuario;
    p.password = BDContrasena;
    return p;
}

QString TConfig::claveServicio(const QString& nombreServicio)
{
    return QStringLiteral("\\SYSTEM\\CurrentControlSet\\Services\\") + nombreServicio + QStringLiteral("\\Parameters");
}

bool TConfig::esSecreto(const QString& parametro)
{
    return parametro.compare(QLatin1String("WSPassword"), Qt::CaseInsensitive) == 0
        || parametro.compare(QLatin1String("BDPassword"), Qt::CaseInsensitive) == 0;
}

TConfig::TConfig(QString nombreServicio, QString subclave, QString ficheroHive, std::unique_ptr<platform::SecretStore> secretos)
    : servicio_(std::move(nombreServicio)), secretos_(std::move(secretos))
{
    clave_ = claveServicio(servicio_);
    if (!subclave.isEmpty())
        clave_ += QLatin1Char('\\') + subclave;
    if (ficheroHive.isEmpty())
        ficheroHive = platform::Registry::hiveFile(platform::Registry::Root::LocalMachine);
    if (!secretos_)
        secretos_ = std::make_unique<platform::SecretStore>(platform::SecretStore::forMachine());
    hive_ = std::make_unique<platform::Registry>(ficheroHive);
    // Returns before the key is looked for, so that an unreadable hive is not taken for one that
    // lacks the key and is not written to here.
    if (!hive_->error().isEmpty()) {
        problema_ = hive_->error();
        ilegible_ = true;
        return;
    }
    if (!hive_->keyExists(clave_)) {
        // A creation failure is recorded instead of thrown, so a process without write permission
        // can still build the object and read defaults.
        try {
            escribe([&] { hive_->createKey(clave_); });
        } catch (const std::exception& e) {
            problema_ = QString::fromUtf8(e.what());
        }
    }
}

TConfig::~TConfig() = default;

QString TConfig::ficheroHive() const { return hive_->file(); }

// For service "S" and subkey "1", WSPassword gives "S\Parameters\1\WSPassword". Enciphering and
// deciphering must use the same name, so a change to this format would make the passwords already
// stored undecipherable.
QString TConfig::nombreSecreto(const QString& parametro) const
{
    // Bound to the key below Services and the value: a value copied elsewhere does not decipher.
    return clave_.mid(QStringLiteral("\\SYSTEM\\CurrentControlSet\\Services\\").size()) + QLatin1Char('\\') + parametro;
}

template <typename F> void TConfig::escribe(F&& escritura)
{
    // The folder of a hive written for the first time (VELMORA_ETC not made yet).
    const QString carpeta = QFileInfo(hive_->file()).absolutePath();
    if (!QDir().mkpath(carpeta))
        throw std::runtime_error(QStringLiteral("No se puede crear la carpeta %1 para guardar la configuración del servicio.")
                                     .arg(carpeta).toStdString());
    // Held until the function returns, so the reload and the change form one step for every
    // process that takes the same lock file.
    platform::ExclusiveLock lock(hive_->file() + QStringLiteral(".lock"), platform::ExclusiveLock::Target::File);
    if (!lock.locked())
        throw std::runtime_error(QStringLiteral("No se puede bloquear %1.lock para guardar la configuración del servicio.")
                                     .arg(hive_->file()).toStdString());
    // Must follow the lock and precede the change: a reload before locking could miss what another
    // process wrote while this one waited.
    hive_->reload();
    escritura();
}

QString TConfig::LeeConfigString(const QString& parametro, const QString& porDefecto) const
{
    return hive_->readString(clave_, parametro, porDefecto);
}

int TConfig::LeeConfigInteger(const QString& parametro, int porDefecto) const
{
    return hive_->readInteger(clave_, parametro, porDefecto);
}

bool TConfig::LeeConfigBoolean(const QString& parametro, bool porDefecto) const
{
    return hive_->readBool(clave_, parametro, porDefecto);
}

QString TConfig::LeeConfigSecreto(const QString& parametro, const QString& porDefecto) const
{
    const auto v = hive_->value(clave_, parametro);
    if (!v)
        return porDefecto;
    const QString guardado = v->toString();
    QString claro;
    try {
        claro = secretos_->reveal(guardado, nombreSecreto(parametro));
    } catch (const std::exception& e) {
        throw std::runtime_error(QStringLiteral("No se puede descifrar el valor %1 de la clave %2: %3")
                                     .arg(parametro, clave_, QString::fromUtf8(e.what())).toStdString());
    }
    // Reading can therefore write to the hive, hence the const_cast. The clear value is already
    // known, so a failed rewrite leaves only a notice and the caller still gets the password. An
    // empty one is not rewritten.
    if (platform::SecretStore::isOutdated(guardado) && !claro.isEmpty()) {
        try {
            const_cast<TConfig*>(this)->EscribeConfigSecreto(parametro, claro);
        } catch (const std::exception& e) {
            avisos_.append(QStringLiteral("No se ha podido volver a cifrar el valor %1 de la clave %2: %3")
                               .arg(parametro, clave_, QString::fromUtf8(e.what())));
        }
    }
    return claro;
}

void TConfig::EscribeConfigString(const QString& parametro, const QString& valor)
{
    escribe([&] { hive_->writeString(clave_, parametro, valor); });
}

void TConfig::EscribeConfigInteger(const QString& parametro, int valor)
{
    escribe([&] { hive_->writeInteger(clave_, parametro, valor); });
}

void TConfig::EscribeConfigBoolean(const QString& parametro, bool valor)
{
    escribe([&] { hive_->writeBool(clave_, parametro, valor); });
}

void TConfig::EscribeConfigSecreto(const QString& parametro, const QString& valor)
{
    const QString cifrado = secretos_->protect(valor, nombreSecreto(parametro));
    escribe([&] { hive_->writeSecret(clave_, parametro, cifrado); });
}

void TConfig::ListaSubclaves(QStringList& subclaves) const
{
    subclaves = hive_->subKeys(clave_);
}

void TConfig::EliminaSubclaves()
{
    // The subkeys are listed inside the callback, after the reload, so those added meanwhile by
    // another process are deleted too. The key's own values stay.
    escribe([&] {
        for (const QString& s : hive_->subKeys(clave_))
            hive_->deleteKey(clave_ + QLatin1Char('\\') + s);
    });
}

void TConfig::LeeConfigEmpresa(TListaConfigEmpresa& lista) const
{
    lista.clear();
    QStringList subclaves;
    ListaSubclaves(subclaves);
    for (const QString& s : subclaves) {
        auto e = std::make_unique<TConfigEmpresa>();
        // Each subkey gets its own secret store, made from the same key file, because TConfig
        // takes sole ownership of the one it is given.
        const TConfig sub(servicio_, s, hive_->file(), std::make_unique<platform::SecretStore>(secretos_->keyFile()));
        // Turns a decipher failure into a notice and an empty password, so one bad company neither
        // hides the others nor drops out of the list.
        const auto secreto = [&](const QString& p) {
            try {
                return sub.LeeConfigSecreto(p);
            } catch (const std::exception& ex) {
                avisos_.append(QString::fromUtf8(ex.what()));
                return QString();
            }
        };
        e->WSOrganizationCode = sub.LeeConfigString(QStringLiteral("WSOrganizationCode"));
        e->WSUserLogin = sub.LeeConfigString(QStringLiteral("WSUserLogin"));
        e->WSPassword = secreto(QStringLiteral("WSPassword"));
        e->WSTest = sub.LeeConfigBoolean(QStringLiteral("WSTest"));
        e->BDServidor = sub.LeeConfigString(QStringLiteral("BDServer"));
        e->BDRuta = sub.LeeConfigString(QStringLiteral("BDPath"));
        e->BDFichero = sub.LeeConfigString(QStringLiteral("BDFilename"));
        e->BDUsuario = sub.LeeConfigString(QStringLiteral("BDUsername"));
        e->BDContrasena = secreto(QStringLiteral("BDPassword"));
        e->BDCodigoEmpresa = sub.LeeConfigInteger(QStringLiteral("BDCodigoEmpresa"));
        e->WSInvertirAE = sub.LeeConfigBoolean(QStringLiteral("WSInvertirAE"));
        // Has to come after the reads above, since LeeConfigSecreto() adds to the notices of `sub`
        // when a password cannot be stored again.
        avisos_.append(sub.avisos());
        lista.push_back(std::move(e));
    }
}

void TConfig::Recarga()
{
    // The new copy replaces the old one only when it loaded without error, which is what keeps the
    // earlier values after a failed read.
    auto nuevo = std::make_unique<platform::Registry>(hive_->file());
    if (nuevo->error().isEmpty())
        hive_ = std::move(nuevo);
}

std::unique_ptr<TConfig> TConfig::AbreSubclave(const QString& subclave) const
{
    // What follows "Parameters" in this key: empty at the top, "\1" in subkey 1. mid(1) drops the
    // leading separator, so opening "2" from there gives "1\2".
    const QString base = clave_.mid(claveServicio(servicio_).size());
    QString sub = base.isEmpty() ? subclave : base.mid(1) + QLatin1Char('\\') + subclave;
    return std::make_unique<TConfig>(servicio_, sub, hive_->file(), std::make_unique<platform::SecretStore>(secretos_->keyFile()));
}

std::vector<TValorConfig> TConfig::LeeValores() const
{
    std::vector<TValorConfig> out;
    for (const QString& n : hive_->valueNames(clave_))
        if (const auto v = hive_->value(clave_, n))
            out.push_back({n, *v});
    return out;
}

QString TConfig::CifraSecretoSubclave(const QString& subclave, const QString& parametro, const QString& valor) const
{
    // Yields the same name that a TConfig opened on the subkey would build. ReemplazaConfig()
    // numbers subkeys by position, so a password has to be enciphered for the number its company
    // will end up with.
    return secretos_->protect(valor, nombreSecreto(subclave + QLatin1Char('\\') + parametro));
}

namespace {

void escribeValor(platform::Registry& hive, const QString& clave, const TValorConfig& v)
{
    // Keeps the stored type when values are copied from LeeValores(); a type without a case of its
    // own is written as text.
    switch (v.valor.typeId()) {
    case QMetaType::Bool: hive.writeBool(clave, v.nombre, v.valor.toBool()); break;
    case QMetaType::Int:
    case QMetaType::LongLong: hive.writeInteger(clave, v.nombre, v.valor.toInt()); break;
    case QMetaType::QByteArray: hive.writeBinary(clave, v.nombre, v.valor.toByteArray()); break;
    default: hive.writeString(clave, v.nombre, v.valor.toString()); break;
    }
}

} // namespace

void TConfig::ReemplazaConfig(const std::vector<TValorConfig>& valores, const std::vector<std::vector<TValorConfig>>& subclaves)
{
    // Refuses when the key was not opened or created, since the caller's values may then come from
    // defaults instead of the stored settings.
    if (!problema_.isEmpty())
        throw std::runtime_error(problema_.toStdString());
    escribe([&] {
        for (const TValorConfig& v : valores)
            escribeValor(*hive_, clave_, v);
        // The old subkeys go before the new ones are made. Going from three companies to two would
        // otherwise leave "3" behind, and values missing from a new record would survive in "1"
        // and "2".
        for (const QString& s : hive_->subKeys(clave_))
            hive_->deleteKey(clave_ + QLatin1Char('\\') + s);
        for (size_t i = 0; i < subclaves.size(); ++i) {
            const QString sub = clave_ + QLatin1Char('\\') + QString::number(i + 1);
            hive_->createKey(sub);
            for (const TValorConfig& v : subclaves[i])
                escribeValor(*hive_, sub, v);
        }
    });
}

} // namespace servicehost
