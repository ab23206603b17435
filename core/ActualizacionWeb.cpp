/*
 * Fetches an update from the channel's folder, checks it against a signed descriptor and puts its
 * files in place of the program's. LeeDescriptor downloads the descriptor and its signature, and
 * parses the text only once FirmaValida accepts it. Aplica then takes sizes and hashes from that
 * descriptor, gets the files through DescargaVerificado and replaces them, and ReiniciaPrograma
 * launches the new copy. Aplica does not compare versions, so the caller decides with
 * VersionPosterior beforehand. Failed downloads and checks throw EVelmora, while a failed launch
 * comes back as false.
 */
#include "core/ActualizacionWeb.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <curl/curl.h>
#include <memory>
#include <mutex>
#include <openssl/evp.h>

#include "base/Excepciones.h"
#include "core/Configuracion.h"
#include "base/Reloj.h"

namespace {

// Upper bounds in bytes, 64 KiB and 1 GiB. Downloads are held whole in memory, so these also limit
// what one response can take up.
constexpr qint64 kMaximoDescriptor = 64 * 1024;
constexpr qint64 kMaximoFichero = 1024LL * 1024 * 1024;

EVelmora Fallo(const QString& texto) { return EVelmora(texto); }

// A name of the descriptor: a relative path below the program folder, nothing that climbs out.
bool NombreSeguro(const QString& n)
{
    // One or more segments joined by single slashes. An empty name, a leading slash, "a//b", a
    // backslash or a drive colon fails, and so do "?", "#" and "%", which lets Descarga append the
    // name to the URL without escaping it.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_.+-]+(/[A-Za-z0-9_.+-]+)*$"));
    if (!re.match(n).hasMatch()) return false;
    // The pattern allows dots, so "lib/../x" matches it; the segments have to be compared one by
    // one to turn it down.
    for (const QString& parte : n.split(QLatin1Char('/')))
        if (parte == QLatin1String(".") || parte == QLatin1String("..")) return false;
    return true;
}

// State of one transfer, handed to Recibe through libcurl's user pointer. excedido tells an
// oversized response apart from other write errors.
struct Recepcion {
    QByteArray datos;
    qint64 maximo = 0;
    bool excedido = false;
    std::function<void(qint64)> progreso;
};

// Write callback, called by libcurl once per received block. Returning a count other than the
// block's length makes libcurl abort the transfer.
size_t Recibe(char* p, size_t size, size_t n, void* user)
{
    auto* r = static_cast<Recepcion*>(user);
    const size_t len = size * n;
    // Checked before appending, so datos never grows past maximo. With maximo 1024 and 1000 bytes
    // held, a block of 100 gives 1100 and stops the download; a response of exactly 1024 is
    // accepted.
    if (r->datos.size() + qint64(len) > r->maximo) {
        r->excedido = true;
        return 0;
    }
    r->datos.append(p, qsizetype(len));
    if (r->progreso) r->progreso(r->datos.size());
    return len;
}

} // namespace

TOrigenActualizacion LeeOrigenActualizacion()
{
    TOrigenActualizacion o;
    QString servidor = LeeConfiguracion(QStringLiteral("Actualizacion"), QStringLiteral("Servidor"),
                                        QStringLiteral("https://actualizaciones.quenvar.es/"));
    // File names are appended directly to the folder address, so it must end in a slash. An empty
    // server stays empty and leaves Url empty, which Descarga refuses because it does not start
    // with https.
    if (!servidor.isEmpty() && !servidor.endsWith(QLatin1Char('/'))) servidor += QLatin1Char('/');
    // Any value other than "Beta", in whatever case, selects the normal channel.
    o.Beta = LeeConfiguracion(QStringLiteral("Actualizacion"), QStringLiteral("Canal")).compare(QLatin1String("Beta"), Qt::CaseInsensitive) == 0;
    o.Url = servidor.isEmpty() ? QString()
                               : servidor + (o.Beta ? QStringLiteral("velmora/actualizacion-beta/") : QStringLiteral("velmora/actualizacion/"));
    o.FicheroCA = LeeConfiguracion(QStringLiteral("Actualizacion"), QStringLiteral("CA"));
    o.ClavePublica = LeeConfiguracion(QStringLiteral("Actualizacion"), QStringLiteral("ClavePublica"));
    return o;
}

// Returns the first match, ignoring case, or null. The pointer refers into Scripts, so it holds
// only while this descriptor lives and the list is not changed.
const TFicheroActualizacion* TDescriptorActualizacion::Script(const QString& nombre) const
{
    for (const TFicheroActualizacion& f : Scripts)
        if (f.Nombre.compare(nombre, Qt::CaseInsensitive) == 0) return &f;
    return nullptr;
}

// Parses line by line, keeping the current section in lower case. Blank lines and lines starting
// with ";" are skipped. Entries in unknown sections, or before the first one, are ignored but must
// still have the name=value form.
TDescriptorActualizacion TDescriptorActualizacion::Lee(const QByteArray& texto)
{
    TDescriptorActualizacion d;
    d.Reinicio = true;
    QString seccion;
    static const QRegularExpression fichero(QStringLiteral("^(\\d+)\\s+([0-9A-Fa-f]{64})$"));
    int numero = 0;
    for (QString linea : QString::fromUtf8(texto).split(QLatin1Char('\n'))) {
        ++numero;
        // Trimming also removes the "\r" of files with CRLF line ends.
        linea = linea.trimmed();
        if (linea.isEmpty() || linea.startsWith(QLatin1Char(';'))) continue;
        if (linea.startsWith(QLatin1Char('[')) && linea.endsWith(QLatin1Char(']'))) {
            seccion = linea.mid(1, linea.size() - 2).trimmed().toLower();
            continue;
        }
        const int igual = linea.indexOf(QLatin1Char('='));
        // Zero is refused as well as -1: a line such as "=5" has no name.
        if (igual <= 0) throw Fallo(QStringLiteral("La línea %1 del descriptor de la actualización no es válida.").arg(numero));
        const QString clave = linea.left(igual).trimmed(), valor = linea.mid(igual + 1).trimmed();
        if (seccion == QLatin1String("velmora")) {
            if (clave.compare(QLatin1String("Version"), Qt::CaseInsensitive) == 0) d.Version = valor;
            else if (clave.compare(QLatin1String("Reinicio"), Qt::CaseInsensitive) == 0) d.Reinicio = valor != QLatin1String("0");
        } else if (seccion == QLatin1String("programa") || seccion == QLatin1String("scripts")) {
            // The value must be a decimal size, blanks and exactly 64 hex digits. The name is
            // checked here because Aplica later builds a path on disk from it.
            const auto m = fichero.match(valor);
            if (!m.hasMatch() || !NombreSeguro(clave))
                throw Fallo(QStringLiteral("La línea %1 del descriptor de la actualización no es válida.").arg(numero));
            // The 64 hex digits become 32 raw bytes, the form QCryptographicHash returns, so
            // DescargaVerificado can compare them directly.
            TFicheroActualizacion f{clave, m.captured(1).toLongLong(), QByteArray::fromHex(m.captured(2).toLatin1())};
            (seccion == QLatin1String("programa") ? d.Programa : d.Scripts) << f;
        }
    }
    // One to four numbers separated by dots. A descriptor without a Version line leaves the text
    // empty and fails here too.
    static const QRegularExpression version(QStringLiteral("^\\d+(\\.\\d+){0,3}$"));
    if (!version.match(d.Version).hasMatch())
        throw Fallo(QStringLiteral("El descriptor de la actualización no indica una versión válida."));
    return d;
}

bool VersionPosterior(const QString& a, const QString& b)
{
    const QStringList x = a.split(QLatin1Char('.')), y = b.split(QLatin1Char('.'));
    for (int i = 0; i < std::max(x.size(), y.size()); ++i) {
        const qint64 p = i < x.size() ? x[i].toLongLong() : 0, q = i < y.size() ? y[i].toLongLong() : 0;
        if (p != q) return p > q;
    }
    return false;
}

bool FirmaValida(const QByteArray& datos, const QByteArray& firmaBase64, const QString& clavePublica)
{
    // Strict decoding: a stray character gives a failure instead of being skipped. Blanks and line
    // ends around the text are trimmed first.
    const auto cl = QByteArray::fromBase64Encoding(clavePublica.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const auto fi = QByteArray::fromBase64Encoding(firmaBase64.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    // The lengths must be exact, since OpenSSL is given the fixed sizes 32 and 64 below.
    if (!cl || !fi || cl.decoded.size() != 32 || fi.decoded.size() != 64) return false;
    const QByteArray* clave = &cl.decoded;
    const QByteArray* firma = &fi.decoded;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(clave->constData()), 32),
        &EVP_PKEY_free);
    if (!pkey) return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // The digest argument stays null because Ed25519 does its own hashing; OpenSSL supports it
    // only through the one-shot EVP_DigestVerify, not through update calls.
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
    // Only 1 means a match. 0 is a mismatch and a negative value an error, so testing for non-zero
    // would accept errors.
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(firma->constData()), 64,
                            reinterpret_cast<const unsigned char*>(datos.constData()), size_t(datos.size())) == 1;
}

// Restarting goes through a replaceable function; the default launches a detached process, which
// outlives this one.
TWebUpdate::TWebUpdate(TOrigenActualizacion origen, QString carpetaPrograma, QString ficheroLog)
    : origen_(std::move(origen)), carpeta_(std::move(carpetaPrograma)), log_(std::move(ficheroLog)),
      reinicio_([](const QString& programa, const QStringList& args) { return QProcess::startDetached(programa, args); })
{
}

// An empty path turns logging off, and a log that cannot be opened is ignored, so logging does not
// stop an update.
void TWebUpdate::Log(const QString& texto) const
{
    if (log_.isEmpty()) return;
    QDir().mkpath(QFileInfo(log_).absolutePath());
    QFile f(log_);
    if (f.open(QIODevice::Append | QIODevice::Text))
        f.write((QLocale().toString(reloj::ahora(), QLocale::ShortFormat) + QStringLiteral(" - ") + texto
                 + QStringLiteral("\r\n")).toUtf8());
}

QByteArray TWebUpdate::Descarga(const QString& nombre, qint64 maximo)
{
    // libcurl's global set-up is to run once per process, whichever instance downloads first.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (!origen_.Url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        throw Fallo(QStringLiteral("La dirección del servidor de actualizaciones debe ser https: %1").arg(origen_.Url));
    if (!NombreSeguro(nombre))
        throw Fallo(QStringLiteral("Nombre de fichero de actualización no válido: %1").arg(nombre));
    const QByteArray url = (origen_.Url + nombre).toUtf8();
    Log(QStringLiteral("Descargando %1").arg(QString::fromUtf8(url)));
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) throw Fallo(QStringLiteral("No se ha podido preparar la descarga."));
    char error[CURL_ERROR_SIZE] = {};
    Recepcion r;
    r.maximo = maximo;
    // The total is passed as -1 because it is not known here; hecho is the bytes received so far.
    if (progreso_) r.progreso = [this, nombre](qint64 hecho) { progreso_(nombre, hecho, -1); };
    const QByteArray ca = origen_.FicheroCA.toLocal8Bit();
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    // Limits libcurl itself to https, in addition to the prefix check above.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_USERAGENT, "TWebUpdate");
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    // Keeps libcurl from using signals for its timeouts, which would be a problem in a program
    // with several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, 5000L);
    // Together with the next line, gives up when the transfer stays under 1 byte per second for 5
    // seconds. There is no limit on total time, so a slow but moving download can finish.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 5L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!ca.isEmpty()) curl_easy_setopt(c, CURLOPT_CAINFO, ca.constData());
    // Makes HTTP statuses of 400 and above fail; otherwise the server's error page would be
    // returned as the file.
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Recibe);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &r);
    const CURLcode code = curl_easy_perform(c);
    // Tested before code, because the aborted write also makes curl_easy_perform fail and the
    // message would then be a generic write error.
    if (r.excedido)
        throw Fallo(QStringLiteral("El fichero %1 de la actualización es mayor de lo esperado.").arg(nombre));
    if (code != CURLE_OK) {
        // The buffer starts zeroed, so an empty first byte means libcurl left no detail and its
        // general text for the code is used.
        const QString motivo = error[0] ? QString::fromUtf8(error) : QString::fromUtf8(curl_easy_strerror(code));
        Log(QStringLiteral("Error descargando %1: %2").arg(nombre, motivo));
        throw Fallo(QStringLiteral("No se ha podido descargar %1: %2").arg(nombre, motivo));
    }
    return r.datos;
}

TDescriptorActualizacion TWebUpdate::LeeDescriptor()
{
    if (origen_.ClavePublica.trimmed().isEmpty())
        throw Fallo(QStringLiteral("No hay clave pública para comprobar las actualizaciones."));
    const QByteArray texto = Descarga(origen_.Descriptor(), kMaximoDescriptor);
    // 1024 bytes is ample: the base64 of a 64-byte signature takes 88 characters.
    const QByteArray firma = Descarga(origen_.Descriptor() + QStringLiteral(".sig"), 1024);
    // The signature covers the bytes exactly as downloaded, so it is verified before any decoding
    // or trimming of the text.
    if (!FirmaValida(texto, firma, origen_.ClavePublica)) {
        Log(QStringLiteral("Firma del descriptor no válida."));
        throw Fallo(QStringLiteral("La firma del descriptor de la actualización no es válida; no se aplicará."));
    }
    return TDescriptorActualizacion::Lee(texto);
}

QByteArray TWebUpdate::DescargaVerificado(const TFicheroActualizacion& f)
{
    // Using the declared size as the limit stops a longer file during the download; a shorter one
    // is caught by the size comparison below.
    const QByteArray datos = Descarga(f.Nombre, std::min(f.Tamano, kMaximoFichero));
    if (datos.size() != f.Tamano || QCryptographicHash::hash(datos, QCryptographicHash::Sha256) != f.Sha256) {
        Log(QStringLiteral("El fichero %1 no coincide con el descriptor firmado.").arg(f.Nombre));
        throw Fallo(QStringLiteral("El fichero %1 descargado no coincide con la actualización firmada; no se aplicará.").arg(f.Nombre));
    }
    return datos;
}

bool TWebUpdate::Aplica(const TDescriptorActualizacion& d)
{
    // Everything is downloaded and checked before the first file is replaced.
    QList<QByteArray> datos;
    // datos keeps the order of d.Programa, and the loop below pairs the two by index.
    for (const TFicheroActualizacion& f : d.Programa) datos << DescargaVerificado(f);
    for (int i = 0; i < d.Programa.size(); ++i) {
        const QString destino = QDir(carpeta_).filePath(d.Programa[i].Nombre);
        QDir().mkpath(QFileInfo(destino).absolutePath());
        // Keeps the mode of the file being replaced, such as the execute bit of a program. A file
        // that did not exist gets read and write for the owner and read for the rest.
        const QFileDevice::Permissions permisos = QFileInfo::exists(destino) ? QFile::permissions(destino)
            : QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
        // QSaveFile writes to a temporary file and commit renames it over destino, so a failed
        // write leaves the old content whole. Permissions are set before commit so that the file
        // appears with them already in place.
        QSaveFile s(destino);
        if (!s.open(QIODevice::WriteOnly) || s.write(datos[i]) != datos[i].size() || !s.setPermissions(permisos) || !s.commit())
            throw Fallo(QStringLiteral("No se ha podido sustituir %1: %2").arg(destino, s.errorString()));
        Log(QStringLiteral("Sustituido %1").arg(destino));
    }
    Log(QStringLiteral("Actualización a la versión %1 instalada.").arg(d.Version));
    return d.Reinicio;
}

// The name is resolved against the program folder. This only launches the new copy; ending the
// running one is left to the caller.
bool TWebUpdate::ReiniciaPrograma(const QString& programa)
{
    Log(QStringLiteral("Reiniciando %1 -actualizado").arg(programa));
    return reinicio_(QDir(carpeta_).filePath(programa), {QStringLiteral("-actualizado")});
}
