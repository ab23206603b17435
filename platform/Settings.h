#pragma once
// The one reader of a program's machine settings: an INI file when it exists, else one key of a
// registry hive, with the secret store for the values kept enciphered. Opening never creates a
// file; a file that exists but cannot be read is an error naming it and the line, never an
// empty store, so a broken file does not turn into default settings.
#include <QString>
#include <memory>
#include <optional>

#include "platform/IniFile.h"
#include "platform/Registry.h"
#include "platform/SecretStore.h"

namespace platform {

class SettingsStore {
public:
    struct Layout {
        QString iniFile;               // the store when this file exists
        QString hiveFile;              // else this hive
        QString registryKey;           // root key of the settings in the hive
        bool sectionsAsSubkeys = true; // section = subkey of registryKey; else every value under it
    };

    // Throws std::runtime_error naming the file (and the line) when the INI file or the hive
    // exists but cannot be read.
    SettingsStore(Layout layout, SecretStore secrets);
    ~SettingsStore();
    SettingsStore(SettingsStore&&) noexcept;
    SettingsStore& operator=(SettingsStore&&) noexcept;

    bool usesIni() const { return ini_.has_value(); }
    // Reads the file again: another program (the settings editor) may have changed it since.
    // Throws like the constructor when it can no longer be read; the values read before stay.
    void reload();
    // The file behind the store (INI file or hive).
    QString file() const;
    // The hive in registry mode, else null.
    Registry* registry() const { return registry_.get(); }
    const SecretStore& secrets() const { return secrets_; }
    // Registry key of a section.
    QString registryKey(const QString& section) const;

    std::optional<QString> value(const QString& section, const QString& key) const;
    QString read(const QString& section, const QString& key, const QString& def = QString()) const;

    // The name an enciphered setting is bound to: "Section\Key".
    static QString secretName(const QString& section, const QString& key);
    // Deciphers a protected value of a string setting (default when absent). A value in an
    // outdated form (clear, or enciphered without its name) is stored again in the current form
    // where the store can be written; when that fails the value is still returned and warning
    // says why. Throws when an enciphered value cannot be deciphered.
    QString reveal(const QString& section, const QString& key, const QString& stored, QString* warning = nullptr) const;
    QString secret(const QString& section, const QString& key, const QString& def = QString(),
                   QString* warning = nullptr) const;
    // Stores the setting enciphered (registry: the string value; INI: its line, added when missing).
    void storeSecret(const QString& section, const QString& key, const QString& clear) const;
    // Stores a plain setting the same way.
    void write(const QString& section, const QString& key, const QString& value) const;

private:
    Layout layout_;
    SecretStore secrets_;
    mutable std::optional<IniFile> ini_;
    std::unique_ptr<Registry> registry_;
};

} // namespace platform
