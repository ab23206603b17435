/*
 * Enciphers and deciphers settings kept as binary registry values. A stored value is an 8-byte
 * salt, a 16-byte starting vector and cipher text as long as the plain text. Descifra reads such a
 * value and Cifra writes one; both leave the byte work to the static transforms, which derive the
 * key with Clave and do the chaining themselves over single-block Aes calls. Text crosses to and
 * from Windows-1252 at the registry side. Standard exceptions leave Descifra and Cifra as
 * EVelCriptografiaExcepcion.
 */
#include "ledgrid/VelCriptografia.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstring>
#include <stdexcept>

#include "accounting/HechoContable.h"

namespace {

constexpr int kSalt = 8;
constexpr int kBloque = 16;

// The salt goes before the phrase; the other order would make stored values unreadable. MD5 yields
// 16 bytes, exactly the key length AES-128 takes.
QByteArray Clave(const QByteArray& salt, const QByteArray& frase)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    const QByteArray datos = salt + frase;
    if (EVP_Digest(datos.constData(), static_cast<size_t>(datos.size()), md, &n, EVP_md5(), nullptr) != 1)
        throw std::runtime_error("MD5 no disponible");
    return QByteArray(reinterpret_cast<const char*>(md), static_cast<int>(n));
}

// One AES-128 block operation (ECB) with the key.
class Aes {
public:
    Aes(const QByteArray& clave, bool cifrar) : ctx_(EVP_CIPHER_CTX_new())
    {
        if (!ctx_ || EVP_CipherInit_ex(ctx_, EVP_aes_128_ecb(), nullptr,
                                       reinterpret_cast<const unsigned char*>(clave.constData()), nullptr,
                                       cifrar ? 1 : 0) != 1)
            throw std::runtime_error("AES no disponible");
        // With padding on, decryption holds back the last full block until a final call, so bloque
        // would get n = 0 and throw.
        EVP_CIPHER_CTX_set_padding(ctx_, 0);
    }
    ~Aes() { EVP_CIPHER_CTX_free(ctx_); }
    void bloque(const unsigned char* in, unsigned char* out)
    {
        int n = 0;
        if (EVP_CipherUpdate(ctx_, out, &n, in, kBloque) != 1 || n != kBloque)
            throw std::runtime_error("fallo del cifrado AES");
    }

private:
    EVP_CIPHER_CTX* ctx_;
};

} // namespace

// Only a pointer to registro is kept, so the registry object must outlive this one.
TVelCriptografia::TVelCriptografia(platform::Registry& registro, QByteArray claveCifrado, QString claveRegistro)
    : registro_(&registro), claveCifrado_(std::move(claveCifrado)), claveRegistro_(std::move(claveRegistro))
{
}

QByteArray TVelCriptografia::DescifraDatos(const QByteArray& datos, const QByteArray& claveCifrado)
{
    // 8 + 16 = 24 bytes is a value with empty text; anything shorter lacks part of the salt or the
    // vector.
    if (datos.size() < kSalt + kBloque)
        throw std::runtime_error("el valor almacenado es demasiado corto");
    QByteArray clave = Clave(datos.left(kSalt), claveCifrado);
    Aes descifra(clave, false);
    // The encrypting direction is needed here too, for the partial block at the end.
    Aes cifra(clave, true);
    // Has to wait until both contexts have taken the key.
    clave.fill('\0');
    unsigned char cadena[kBloque];
    std::memcpy(cadena, datos.constData() + kSalt, kBloque);
    const auto* c = reinterpret_cast<const unsigned char*>(datos.constData()) + kSalt + kBloque;
    const qsizetype n = datos.size() - kSalt - kBloque;
    QByteArray out(n, '\0');
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    qsizetype i = 0;
    for (; i + kBloque <= n; i += kBloque) {
        unsigned char tmp[kBloque];
        descifra.bloque(c + i, tmp);
        for (int k = 0; k < kBloque; ++k) o[i + k] = tmp[k] ^ cadena[k];
        // The cipher block, not the plain one, is carried into the next round.
        std::memcpy(cadena, c + i, kBloque);
    }
    // XOR undoes itself, so this is the same step as in CifraDatos. With n = 20 one block is
    // chained and 4 bytes are left for here; with n below 16 the vector itself is the chaining
    // value.
    if (i < n) {
        unsigned char ks[kBloque];
        cifra.bloque(cadena, ks);
        for (qsizetype k = 0; i + k < n; ++k) o[i + k] = c[i + k] ^ ks[k];
    }
    // The text ends at the first zero byte, so a text that contains one comes back shorter than it
    // went in.
    const qsizetype cero = out.indexOf('\0');
    if (cero >= 0) out.truncate(cero);
    return out;
}

QByteArray TVelCriptografia::CifraDatos(const QByteArray& texto, const QByteArray& claveCifrado)
{
    unsigned char salt[kSalt], iv[kBloque];
    // Salt and vector are drawn anew on each call, so enciphering the same text twice gives
    // different bytes.
    if (RAND_bytes(salt, kSalt) != 1 || RAND_bytes(iv, kBloque) != 1)
        throw std::runtime_error("no hay datos aleatorios disponibles");
    QByteArray clave = Clave(QByteArray(reinterpret_cast<const char*>(salt), kSalt), claveCifrado);
    Aes cifra(clave, true);
    clave.fill('\0');
    QByteArray out(reinterpret_cast<const char*>(salt), kSalt);
    out.append(reinterpret_cast<const char*>(iv), kBloque);
    unsigned char cadena[kBloque];
    std::memcpy(cadena, iv, kBloque);
    const auto* p = reinterpret_cast<const unsigned char*>(texto.constData());
    const qsizetype n = texto.size();
    qsizetype i = 0;
    for (; i + kBloque <= n; i += kBloque) {
        unsigned char tmp[kBloque];
        for (int k = 0; k < kBloque; ++k) tmp[k] = p[i + k] ^ cadena[k];
        // Writes straight into cadena: the result is both the output block and the next chaining
        // value.
        cifra.bloque(tmp, cadena);
        out.append(reinterpret_cast<const char*>(cadena), kBloque);
    }
    if (i < n) {
        unsigned char ks[kBloque];
        cifra.bloque(cadena, ks);
        for (qsizetype k = 0; i + k < n; ++k) out.append(char(p[i + k] ^ ks[k]));
    }
    return out;
}

QString TVelCriptografia::Descifra(const QString& nombre) const
{
    try {
        // Key and value are tested apart so that each has its own message; the catch below adds
        // the common prefix.
        if (!registro_->keyExists(claveRegistro_))
            throw std::runtime_error(("No se puede acceder a HKLM\\" + claveRegistro_).toStdString());
        if (!registro_->valueExists(claveRegistro_, nombre))
            throw std::runtime_error(
                QStringLiteral("Valor %1 no encontrado en %2").arg(nombre, claveRegistro_).toStdString());
        const QByteArray texto = DescifraDatos(registro_->readBinary(claveRegistro_, nombre), claveCifrado_);
        return DesdeWindows1252(texto.constData(), texto.size());
    } catch (const std::exception& e) {
        throw EVelCriptografiaExcepcion(QStringLiteral("Problema durante el descifrado: ") + TextoExcepcion(e));
    }
}

void TVelCriptografia::Cifra(const QString& nombre, const QString& texto) const
{
    try {
        // A standard exception from createKey is reported as missing write permission, without its
        // own text; the outer catch then wraps that message.
        try {
            registro_->createKey(claveRegistro_);
        } catch (const std::exception&) {
            throw std::runtime_error(("No se tiene permiso de escritura en HKLM\\" + claveRegistro_).toStdString());
        }
        registro_->writeBinary(claveRegistro_, nombre, CifraDatos(AWindows1252(texto), claveCifrado_));
    } catch (const std::exception& e) {
        throw EVelCriptografiaExcepcion(QStringLiteral("Problema durante el cifrado: ") + TextoExcepcion(e));
    }
}
