/*
 * Reads and writes settings through one backend, chosen in the constructor and not switched by
 * reload(): either ini_ or registry_ is set, and the methods branch on which. Plain values pass
 * through value() and write(). Secrets also go through SecretStore, under the name made by
 * secretName(), and reveal() stores those in an older form again as it reads them.
 */
#include "platform/Settings.h"

#include <QFileInfo>
#include <stdexcept>

namespace platform {

SettingsStore::SettingsStore(Layout layout, SecretStore secrets) : layout_(std::move(layout)), secrets_(std::move(secrets))
{
    if (QFileInfo::exists(layout_.iniFile)) {
        ini_.emplace(layout_.iniFile);
        if (!ini_->problem().isEmpty())
            throw std::runtime_error(ini_->problem().toStdString());
        if (!ini_->exists())
            throw std::runtime_error(QStringLiteral("No se puede leer %1.").arg(layout_.iniFile).toStdString());
    } else {
        registry_ = std::make_unique<Registry>(layout_.hiveFile);
        if (!registry_->error().isEmpty())
            throw std::runtime_error(registry_->error().toStdString());
    }
}

void SettingsStore::reload()
{
    if (ini_) {
        // Read into a separate object first, so an exception leaves ini_ untouched. If the file
        // has disappeared, the earlier values stay in use.
        IniFile leido(layout_.iniFile);
        if (!leido.problem().isEmpty()) throw std::runtime_error(leido.problem().toStdString());
        if (leido.exists()) ini_ = std::move(leido);
        return;
    }
    // This copy only tests that the hive can be read. The live object is then reloaded in place,
    // so pointers handed out by registry() stay valid.
    Registry leido(layout_.hiveFile);
    if (!leido.error().isEmpty()) throw std::runtime_error(leido.error().toStdString());
    registry_->reload();
}

SettingsStore::~SettingsStore() = default;
SettingsStore::SettingsStore(SettingsStore&&) noexcept = default;
SettingsStore& SettingsStore::operator=(SettingsStore&&) noexcept = default;

QString SettingsStore::file() const
{
    return ini_ ? ini_->path() : registry_->file();
}

QString SettingsStore::registryKey(const QString& section) const
{
    // With root "\Software\X" and section "Correo" this gives "\Software\X\Correo". Without
    // subkeys the section is ignored, so equal key names in two sections share one value.
    return layout_.sectionsAsSubkeys ? layout_.registryKey + QLatin1Char('\\') + section : layout_.registryKey;
}

std::optional<QString> SettingsStore::value(const QString& section, const QString& key) const
{
    if (ini_)
        return ini_->value(section, key);
    const auto v = registry_->value(registryKey(section), key);
    if (!v) return std::nullopt;
    return v->toString();
}

QString SettingsStore::read(const QString& section, const QString& key, const QString& def) const
{
    // The default replaces only an absent value; one stored as empty text comes back empty.
    return value(section, key).value_or(def);
}

QString SettingsStore::secretName(const QString& section, const QString& key)
{
    return section + QLatin1Char('\\') + key;
}

QString SettingsStore::reveal(const QString& section, const QString& key, const QString& stored, QString* warning) const
{
    const QString clear = secrets_.reveal(stored, secretName(section, key));
    // Storing again can create the key file, although reading a clear value needed none. A failure
    // here is only reported, since the clear text is already at hand.
    if (SecretStore::isOutdated(stored)) {
        try {
            storeSecret(section, key, clear);
        } catch (const std::exception& e) {
            if (warning)
                *warning = QStringLiteral("No se ha podido volver a cifrar el valor %1 de %2: %3")
                               .arg(secretName(section, key), file(), QString::fromUtf8(e.what()));
        }
    }
    return clear;
}

QString SettingsStore::secret(const QString& section, const QString& key, const QString& def, QString* warning) const
{
    const auto v = value(section, key);
    if (!v) return def;
    return reveal(section, key, *v, warning);
}

void SettingsStore::storeSecret(const QString& section, const QString& key, const QString& clear) const
{
    const QString stored = secrets_.protect(clear, secretName(section, key));
    if (ini_) {
        ini_->writeValue(section, key, stored);
        return;
    }
    // The hive's backup loses a clear copy too.
    registry_->writeSecret(registryKey(section), key, stored);
}

void SettingsStore::write(const QString& section, const QString& key, const QString& value) const
{
    if (ini_) {
        ini_->writeValue(section, key, value);
        return;
    }
    registry_->createKey(registryKey(section));
    registry_->writeString(registryKey(section), key, value);
}

} // namespace platform
