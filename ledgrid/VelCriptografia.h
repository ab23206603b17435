#pragma once
// The cipher older installations used for the connection settings in the machine registry:
// MD5(salt + pass phrase) as an AES-128 key, CBC over whole blocks, the last partial block
// XORed with the encryption of the chaining value. Read to migrate those values; new values
// are written with platform::SecretStore instead.
#include <QByteArray>
#include <QString>

#include "base/Excepciones.h"
#include "platform/Registry.h"

class EVelCriptografiaExcepcion : public EVelmora {
public:
    using EVelmora::EVelmora;
};

class TVelCriptografia {
public:
    TVelCriptografia(platform::Registry& registro, QByteArray claveCifrado, QString claveRegistro);

    // Deciphered text of the binary value of that name under the key.
    QString Descifra(const QString& nombre) const;
    // Enciphers and writes the value (kept for tools and tests that build old settings).
    void Cifra(const QString& nombre, const QString& texto) const;

    // The bare transforms over one stored value (salt, vector, cipher text).
    static QByteArray DescifraDatos(const QByteArray& datos, const QByteArray& claveCifrado);
    static QByteArray CifraDatos(const QByteArray& texto, const QByteArray& claveCifrado);

private:
    platform::Registry* registro_;
    QByteArray claveCifrado_;
    QString claveRegistro_;
};
