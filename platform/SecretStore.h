#pragma once
// Secrets the program must send on (database, mail, web-service passwords) are stored
// enciphered with AES-256-GCM under a key file readable only by its owner. Each value is bound
// to the name of its setting (associated data), so a value copied to another setting does not
// decipher. Values written in the clear or in the earlier unbound form still read.
#include <QString>

namespace platform {

class SecretStore {
public:
    explicit SecretStore(QString keyFile);
    // Key beside the machine settings (secret.key in platform::CarpetaMaquina()) or the user's
    // ($XDG_CONFIG_HOME/velmora/secret.key). VELMORA_KEY_FILE overrides both.
    static SecretStore forMachine();
    static SecretStore forUser();

    // Enciphered in any form (current or earlier).
    static bool isProtected(const QString& stored);
    // True when the stored value is not in the current form (clear or earlier unbound form)
    // and should be stored again with protect().
    static bool isOutdated(const QString& stored);

    // Enciphers, bound to the setting's name (compared without regard to case). Creates the
    // key file (0600) on first use.
    QString protect(const QString& clear, const QString& name) const;
    // Deciphers a protected value of that setting; a clear value comes back unchanged. Throws
    // std::runtime_error when a protected value cannot be deciphered (wrong key, tampering,
    // value of another setting) or the key file is not private to its owner.
    QString reveal(const QString& stored, const QString& name) const;

    const QString& keyFile() const { return keyFile_; }

private:
    QByteArray key(bool create) const;
    QString keyFile_;
};

} // namespace platform
