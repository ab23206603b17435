#pragma once
// Secrets the program must send on (database, mail, web-service passwords) are stored
// enciphered with AES-256-GCM under a key file readable only by its owner. Values written
// in the clear by older versions still read as they are.
#include <QString>

namespace platform {

class SecretStore {
public:
    explicit SecretStore(QString keyFile);
    // Key beside the machine settings ($VELMORA_ETC/secret.key) or the user's
    // ($XDG_CONFIG_HOME/velmora/secret.key). VELMORA_KEY_FILE overrides both.
    static SecretStore forMachine();
    static SecretStore forUser();

    static bool isProtected(const QString& stored);
    // Enciphers; creates the key file (0600) on first use.
    QString protect(const QString& clear) const;
    // Deciphers a protected value; a clear value comes back unchanged. Throws
    // std::runtime_error when a protected value cannot be deciphered (wrong key, tampering).
    QString reveal(const QString& stored) const;

    const QString& keyFile() const { return keyFile_; }

private:
    QByteArray key(bool create) const;
    QString keyFile_;
};

} // namespace platform
