#include "platform/SecretStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <stdexcept>

namespace platform {

namespace {
const QLatin1String kPrefix("enc:v1:");
constexpr int kKeyLen = 32, kIvLen = 12, kTagLen = 16;

[[noreturn]] void fail(const char* what)
{
    throw std::runtime_error(what);
}
}

SecretStore::SecretStore(QString keyFile) : keyFile_(std::move(keyFile)) {}

SecretStore SecretStore::forMachine()
{
    const QString env = qEnvironmentVariable("VELMORA_KEY_FILE");
    if (!env.isEmpty()) return SecretStore(env);
    QString etc = qEnvironmentVariable("VELMORA_ETC");
    if (etc.isEmpty()) etc = QStringLiteral("/etc/velmora");
    return SecretStore(etc + QStringLiteral("/secret.key"));
}

SecretStore SecretStore::forUser()
{
    const QString env = qEnvironmentVariable("VELMORA_KEY_FILE");
    if (!env.isEmpty()) return SecretStore(env);
    QString cfg = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (cfg.isEmpty()) cfg = QDir::homePath() + QStringLiteral("/.config");
    return SecretStore(cfg + QStringLiteral("/velmora/secret.key"));
}

bool SecretStore::isProtected(const QString& stored)
{
    return stored.startsWith(kPrefix);
}

QByteArray SecretStore::key(bool create) const
{
    QFile f(keyFile_);
    if (f.open(QIODevice::ReadOnly)) {
        const QByteArray k = f.readAll();
        if (k.size() != kKeyLen) fail("El fichero de clave de cifrado no es válido.");
        return k;
    }
    if (!create) fail("No se encuentra el fichero de clave de cifrado.");
    QByteArray k(kKeyLen, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(k.data()), kKeyLen) != 1) fail("No se pudo generar la clave de cifrado.");
    QDir().mkpath(QFileInfo(keyFile_).absolutePath());
    QSaveFile out(keyFile_);
    if (!out.open(QIODevice::WriteOnly)) fail("No se puede crear el fichero de clave de cifrado.");
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    out.write(k);
    if (!out.commit()) fail("No se puede crear el fichero de clave de cifrado.");
    return k;
}

QString SecretStore::protect(const QString& clear) const
{
    const QByteArray k = key(true);
    const QByteArray plain = clear.toUtf8();
    QByteArray iv(kIvLen, '\0');
    RAND_bytes(reinterpret_cast<unsigned char*>(iv.data()), kIvLen);
    QByteArray ct(plain.size() + 16, '\0');
    QByteArray tag(kTagLen, '\0');
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int len = 0, total = 0;
    bool ok = ctx && EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
        && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, kIvLen, nullptr) == 1
        && EVP_EncryptInit_ex(ctx, nullptr, nullptr, reinterpret_cast<const unsigned char*>(k.constData()),
                              reinterpret_cast<const unsigned char*>(iv.constData())) == 1
        && EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(ct.data()), &len,
                             reinterpret_cast<const unsigned char*>(plain.constData()), static_cast<int>(plain.size())) == 1;
    total = len;
    ok = ok && EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(ct.data()) + total, &len) == 1;
    total += len;
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, kTagLen, tag.data()) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) fail("No se pudo cifrar el dato.");
    ct.truncate(total);
    return kPrefix + QString::fromLatin1((iv + ct + tag).toBase64());
}

QString SecretStore::reveal(const QString& stored) const
{
    if (!isProtected(stored))
        return stored;
    const QByteArray blob = QByteArray::fromBase64(stored.mid(kPrefix.size()).toLatin1());
    if (blob.size() < kIvLen + kTagLen) fail("El dato cifrado no es válido.");
    const QByteArray k = key(false);
    const QByteArray iv = blob.left(kIvLen);
    const QByteArray tag = blob.right(kTagLen);
    const QByteArray ct = blob.mid(kIvLen, blob.size() - kIvLen - kTagLen);
    QByteArray plain(ct.size() + 16, '\0');
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int len = 0, total = 0;
    bool ok = ctx && EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
        && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, kIvLen, nullptr) == 1
        && EVP_DecryptInit_ex(ctx, nullptr, nullptr, reinterpret_cast<const unsigned char*>(k.constData()),
                              reinterpret_cast<const unsigned char*>(iv.constData())) == 1
        && EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(plain.data()), &len,
                             reinterpret_cast<const unsigned char*>(ct.constData()), static_cast<int>(ct.size())) == 1;
    total = len;
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, kTagLen, const_cast<char*>(tag.constData())) == 1
        && EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(plain.data()) + total, &len) == 1;
    total += len;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) fail("No se pudo descifrar el dato: la clave no corresponde o el dato está dañado.");
    plain.truncate(total);
    return QString::fromUtf8(plain);
}

} // namespace platform
