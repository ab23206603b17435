#pragma once
// File-backed stand-in for the machine and user registry hives. Keys are paths
// ("\Software\Quenvar\Transportes\2.0\Ficheros", either separator), compared without regard to
// case; values are typed (text, integer, boolean, binary). Each hive is one file, written
// whole (temporary file, then rename) keeping its mode (a new one owner-only, or 0664 in a folder
// with the set-group-ID bit, the package's shared /etc/velmora); the file it replaces is kept
// as <file>.bak. Each change is made on the file as it is at that moment, so two holders of one
// hive never undo each other's values. A file that exists but cannot be read (empty, not JSON)
// reads as empty, says why in error(), and is never written over.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>

namespace platform {

class Registry {
public:
    enum class Root { LocalMachine, CurrentUser };

    explicit Registry(Root root);
    // A hive stored in an explicit file (tests, tools).
    explicit Registry(const QString& hiveFile);
    ~Registry();
    Registry(Registry&&) noexcept;
    Registry& operator=(Registry&&) noexcept;

    // Machine hive: registry.json in the machine settings folder of this kind of program
    // (platform/CarpetaMaquina.h: $VELMORA_ETC, else /etc/velmora or /etc/velmora/servicios);
    // user hive: $XDG_CONFIG_HOME/velmora/registry.json.
    static QString hiveFile(Root root);

    QString file() const;
    // Why the existing file could not be read ("... en la línea 3, columna 1."), naming the file;
    // empty when it was read or does not exist. Writing then throws.
    QString error() const;
    bool keyExists(const QString& key) const;
    // Subkey names directly under key, in text order.
    QStringList subKeys(const QString& key) const;
    QStringList valueNames(const QString& key) const;
    bool valueExists(const QString& key, const QString& name) const;

    std::optional<QVariant> value(const QString& key, const QString& name) const;
    QString readString(const QString& key, const QString& name, const QString& def = QString()) const;
    int readInteger(const QString& key, const QString& name, int def = 0) const;
    bool readBool(const QString& key, const QString& name, bool def = false) const;
    QByteArray readBinary(const QString& key, const QString& name) const;

    // Writing creates the key; each call saves the hive.
    void createKey(const QString& key);
    void writeString(const QString& key, const QString& name, const QString& v);
    // A value that replaces a secret (its enciphered form): the backup's copy of the value is
    // replaced too, so a password once written in clear stays in no file.
    void writeSecret(const QString& key, const QString& name, const QString& stored);
    void writeInteger(const QString& key, const QString& name, int v);
    void writeBool(const QString& key, const QString& name, bool v);
    void writeBinary(const QString& key, const QString& name, const QByteArray& v);
    bool deleteValue(const QString& key, const QString& name);
    bool deleteKey(const QString& key); // with its subkeys

    // Re-reads the file (another process may have written it).
    void reload();

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

// A key opened on a hive: the reader interface shared with INI stores.
class RegistryKey {
public:
    RegistryKey(const Registry& registry, QString key) : reg_(&registry), key_(std::move(key)) {}
    bool exists() const { return reg_->keyExists(key_); }
    QString readString(const QString& name, const QString& def = QString()) const { return reg_->readString(key_, name, def); }
    int readInteger(const QString& name, int def = 0) const { return reg_->readInteger(key_, name, def); }
    bool readBool(const QString& name, bool def = false) const { return reg_->readBool(key_, name, def); }
    QString path() const { return key_; }

private:
    const Registry* reg_;
    QString key_;
};

} // namespace platform
