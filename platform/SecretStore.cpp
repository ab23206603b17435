/*
 * Enciphers setting values into printable text and deciphers them with OpenSSL's AES-256-GCM,
 * under a 32-byte key kept in its own file. protect() gets the key through key(true), which
 * creates a missing file, and returns a prefix plus the base64 of IV, ciphertext and tag. reveal()
 * takes that text apart and uses key(false), so reading a value never creates a key. The key is
 * read from disk on each call, and failures surface as exceptions thrown by fail().
 */
#include "platform/SecretStore.h"
#include "platform/CarpetaMaquina.h"
#include "platform/DuenoCarpeta.h"
#include "platform/ExclusiveLock.h"
#include "platform/SystemError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {
// Both prefixes are seven characters long, and reveal() relies on it: it cuts either one off with
// kPrefix.size().
const QLatin1String kPrefixV1("enc:v1:"); // no associated data
const QLatin1String kPrefix("enc:v2:");   // bound to the setting's name
constexpr int kKeyLen = 32, kIvLen = 12, kTagLen = 16;

[[noreturn]] void fail(const QString& what)
{
    throw std::runtime_error(what.toStdString());
}

// Closes its descriptor on leaving the scope, also when fail() throws. Copying is off because two
// owners would close the same descriptor twice.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { if (fd_ >= 0) ::close(fd_); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// A folder with the set-group-ID bit (the package's /etc/velmora) is shared with its group: a
// key file there may be read by the group too (0640), never written by it nor touched by others.
bool sharedFolder(const QString& path)
{
    struct stat st = {};
    return ::stat(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &st) == 0 && (st.st_mode & S_ISGID) != 0;
}

// Reads the key; false when the file does not exist. Refuses a file others may read.
bool readKey(const QString& path, QByteArray& key)
{
    const QByteArray p = QFile::encodeName(path);
    // With O_NOFOLLOW the open fails if the last path component is a symbolic link. That error is
    // not ENOENT, so it throws instead of making key() think the file is missing.
    Fd fd(::open(p.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (fd.get() < 0) {
        if (errno == ENOENT) return false;
        fail(QStringLiteral("No se puede leer el fichero de clave de cifrado %1: %2.").arg(path, systemErrorText(errno)));
    }
    struct stat st = {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        fail(QStringLiteral("El fichero de clave de cifrado %1 no es un fichero normal.").arg(path));
    const bool compartida = sharedFolder(path);
    // The mask 027 lets the group read but not write: 0640 & 027 is 0 and passes, 0660 & 027
    // leaves 020 and is refused. Under 077 even 0640 is refused.
    if ((st.st_mode & (compartida ? 027 : 077)) != 0)
        fail(QStringLiteral("El fichero de clave de cifrado %1 tiene permisos para otros usuarios (%2); "
                            "debe ser legible solo por su propietario (chmod 600 %1)%3.")
                 .arg(path, QString::number(st.st_mode & 0777, 8),
                      compartida ? QStringLiteral(" y, en esta carpeta compartida, por su grupo (chmod 640 %1)").arg(path) : QString()));
    // One byte more than a key, so an oversized file shows: a 40-byte file stops the loop at 33
    // and fails the length test below, as a 31-byte one does.
    char buf[kKeyLen + 1];
    qsizetype total = 0;
    for (;;) {
        const ssize_t n = ::read(fd.get(), buf + total, sizeof buf - static_cast<size_t>(total));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail(QStringLiteral("No se puede leer el fichero de clave de cifrado %1: %2.").arg(path, systemErrorText(errno)));
        if (n == 0) break;
        total += n;
        if (total == static_cast<qsizetype>(sizeof buf)) break;
    }
    if (total != kKeyLen)
        fail(QStringLiteral("El fichero de clave de cifrado %1 no es válido.").arg(path));
    key = QByteArray(buf, kKeyLen);
    return true;
}

// Creates the key file without ever replacing one: the new key is written whole to a private
// temporary file and linked to the final name, which fails when another process got there first.
void createKey(const QString& path)
{
    QByteArray k(kKeyLen, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(k.data()), kKeyLen) != 1)
        fail(QStringLiteral("No se pudo generar la clave de cifrado."));
    const QByteArray p = QFile::encodeName(path);
    const QByteArray tmp = p + ".nueva." + QByteArray::number(::getpid());
    ::unlink(tmp.constData());
    {
        Fd fd(::open(tmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (fd.get() < 0)
            fail(QStringLiteral("No se puede crear el fichero de clave de cifrado %1: %2.").arg(path, systemErrorText(errno)));
        DaDuenoDeLaCarpeta(fd.get(), QFileInfo(path).absolutePath());
        // fchmod sets the exact mode, since the umask can narrow the one given to open(). fsync
        // comes before link() so that the key is on disk before it gets its final name and values
        // start to depend on it.
        const bool ok = ::fchmod(fd.get(), sharedFolder(path) ? 0640 : 0600) == 0 && ::write(fd.get(), k.constData(), kKeyLen) == kKeyLen
            && ::fsync(fd.get()) == 0;
        const int err = errno;
        if (!ok) {
            ::unlink(tmp.constData());
            fail(QStringLiteral("No se puede crear el fichero de clave de cifrado %1: %2.").arg(path, systemErrorText(err)));
        }
    }
    const int linked = ::link(tmp.constData(), p.constData());
    // Saved at once because unlink() may change errno. EEXIST is accepted: the other process's key
    // stands, and key() reads that one afterwards.
    const int err = errno;
    ::unlink(tmp.constData());
    if (linked != 0 && err != EEXIST)
        fail(QStringLiteral("No se puede crear el fichero de clave de cifrado %1: %2.").arg(path, systemErrorText(err)));
}

bool gcm(bool encipher, const QByteArray& key, const QByteArray& iv, const QByteArray& aad, const QByteArray& in,
         QByteArray& out, QByteArray& tag)
{
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (!ctx) return false;
    out = QByteArray(in.size() + 16, '\0');
    int len = 0, total = 0;
    const auto* k = reinterpret_cast<const unsigned char*>(key.constData());
    const auto* v = reinterpret_cast<const unsigned char*>(iv.constData());
    // The order matters: cipher first, then the IV length, and only then key and IV, because the
    // length decides how many IV bytes are loaded.
    bool ok = EVP_CipherInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr, encipher ? 1 : 0) == 1
        && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, kIvLen, nullptr) == 1
        && EVP_CipherInit_ex(ctx, nullptr, nullptr, k, v, encipher ? 1 : 0) == 1;
    // A null output buffer marks these bytes as authenticated only, not enciphered. Values in the
    // earlier form have none, so the call is skipped.
    if (ok && !aad.isEmpty())
        ok = EVP_CipherUpdate(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(aad.constData()),
                              static_cast<int>(aad.size())) == 1;
    ok = ok && EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &len,
                                reinterpret_cast<const unsigned char*>(in.constData()), static_cast<int>(in.size())) == 1;
    total = len;
    // The expected tag must be set before the final call, which compares it. When enciphering, the
    // tag can be fetched only after that call.
    if (ok && !encipher)
        ok = EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, kTagLen, tag.data()) == 1;
    ok = ok && EVP_CipherFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + total, &len) == 1;
    total += len;
    if (ok && encipher) {
        tag = QByteArray(kTagLen, '\0');
        ok = EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, kTagLen, tag.data()) == 1;
    }
    EVP_CIPHER_CTX_free(ctx);
    // Deciphered bytes reach out before the tag is checked, so after a failure they are dropped
    // and the caller gets an empty array.
    out.truncate(ok ? total : 0);
    return ok;
}

// Lower case makes "Correo\Clave" and "correo\clave" the same name. If these bytes were formed
// differently, stored enc:v2: values could fail their tag check.
QByteArray associatedData(const QString& name)
{
    return name.toLower().toUtf8();
}
} // namespace

SecretStore::SecretStore(QString keyFile) : keyFile_(std::move(keyFile)) {}

SecretStore SecretStore::forMachine()
{
    const QString env = qEnvironmentVariable("VELMORA_KEY_FILE");
    if (!env.isEmpty()) return SecretStore(env);
    return SecretStore(CarpetaMaquina() + QStringLiteral("/secret.key"));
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
    return stored.startsWith(kPrefix) || stored.startsWith(kPrefixV1);
}

bool SecretStore::isOutdated(const QString& stored)
{
    return !stored.isEmpty() && !stored.startsWith(kPrefix);
}

QByteArray SecretStore::key(bool create) const
{
    QByteArray k;
    if (readKey(keyFile_, k))
        return k;
    if (!create)
        fail(QStringLiteral("No se encuentra el fichero de clave de cifrado %1.").arg(keyFile_));
    // The folder must exist before the lock is taken, because the lock file lies beside the key.
    const QString dir = QFileInfo(keyFile_).absolutePath();
    if (!QDir().mkpath(dir))
        fail(QStringLiteral("No se puede crear la carpeta %1 del fichero de clave de cifrado.").arg(dir));
    // Creators of the same key file take turns; whoever comes second reads the first one's key.
    const ExclusiveLock lock(keyFile_ + QStringLiteral(".lock"), ExclusiveLock::Target::File);
    if (lock.failedToOpen())
        fail(QStringLiteral("No se puede crear el fichero de clave de cifrado %1: %2.").arg(keyFile_, systemErrorText(lock.error())));
    if (!lock.locked())
        fail(QStringLiteral("No se puede bloquear el fichero de clave de cifrado %1: %2.").arg(keyFile_, systemErrorText(lock.error())));
    // Read again under the lock, since another process may have created the key after the first
    // attempt. The read after createKey() returns what is on disk, even when link() found a file
    // already there.
    if (!readKey(keyFile_, k)) {
        createKey(keyFile_);
        if (!readKey(keyFile_, k))
            fail(QStringLiteral("No se encuentra el fichero de clave de cifrado %1.").arg(keyFile_));
    }
    return k; // the lock is released here
}

QString SecretStore::protect(const QString& clear, const QString& name) const
{
    const QByteArray k = key(true);
    // A fresh random IV for each call, because GCM loses its protection when an IV repeats under
    // the same key.
    QByteArray iv(kIvLen, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(iv.data()), kIvLen) != 1)
        fail(QStringLiteral("No se pudo cifrar el dato: no hay datos aleatorios disponibles."));
    QByteArray ct, tag;
    if (!gcm(true, k, iv, associatedData(name), clear.toUtf8(), ct, tag))
        fail(QStringLiteral("No se pudo cifrar el dato."));
    // IV and tag travel with the value: a 5-byte text gives 12 + 5 + 16 = 33 bytes, 44 base64
    // characters, 51 with the prefix.
    return kPrefix + QString::fromLatin1((iv + ct + tag).toBase64());
}

QString SecretStore::reveal(const QString& stored, const QString& name) const
{
    const bool current = stored.startsWith(kPrefix);
    if (!current && !stored.startsWith(kPrefixV1))
        return stored;
    const QByteArray blob = QByteArray::fromBase64(stored.mid(kPrefix.size()).toLatin1());
    // The shortest valid blob is 28 bytes, an empty text. Of 33 bytes, the first 12 are the IV,
    // mid(12, 5) is the ciphertext and the last 16 are the tag.
    if (blob.size() < kIvLen + kTagLen) fail(QStringLiteral("El dato cifrado no es válido."));
    const QByteArray k = key(false);
    QByteArray tag = blob.right(kTagLen);
    QByteArray plain;
    if (!gcm(false, k, blob.left(kIvLen), current ? associatedData(name) : QByteArray(),
             blob.mid(kIvLen, blob.size() - kIvLen - kTagLen), plain, tag))
        fail(QStringLiteral("No se pudo descifrar el dato %1: la clave no corresponde, el dato está dañado "
                            "o pertenece a otro valor.").arg(name));
    return QString::fromUtf8(plain);
}

} // namespace platform
