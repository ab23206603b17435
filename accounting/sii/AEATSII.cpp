/*
 * Sends invoice records to the Spanish tax agency's SII service and reads its answer. Envia drives
 * a submission: it picks the client certificate from the store folder, finds the service address,
 * posts the SOAP envelope through libcurl and hands the body to LeeRespuesta. Certificates are
 * PKCS#12 files whose display names are read with OpenSSL, and their passwords pass through the
 * callbacks of TAlmacenCertificados. The smaller functions turn dates, amounts and code texts into
 * the forms the request uses, and SobreSOAP wraps it.
 */
#include "accounting/sii/AEATSII.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>
#include <curl/curl.h>
#include <mutex>
#include <openssl/err.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <sys/stat.h>

#include "base/Excepciones.h"
#include "core/Configuracion.h"
#include "platform/Registry.h"
#include "platform/SecretStore.h"
#include "platform/SpecialFolders.h"
#include "xml/XmlDocument.h"
#include "xml/XmlElement.h"
#include "xml/XmlError.h"

namespace sii {

// Gives day, month and year with leading zeros: 5 March 2024 becomes 05-03-2024. An invalid date
// would come out as zeros, so test isValid first, as EscribeDatosFactura does.
QString FechaSII(const QDate& fecha)
{
    return QStringLiteral("%1-%2-%3")
        .arg(fecha.day(), 2, 10, QLatin1Char('0'))
        .arg(fecha.month(), 2, 10, QLatin1Char('0'))
        .arg(fecha.year(), 4, 10, QLatin1Char('0'));
}

QString ImporteSII(Currency importe)
{
    return QString::fromStdString(importe.toString(2));
}

// Knows upper-case codes only, the form ClavePais returns, so "es" is not found. Spain counts as a
// member, and Greece is GR, not the EL of its VAT numbers.
bool EsPaisUE(const QString& pais)
{
    static const QStringList ue = {
        "AT", "BE", "BG", "CY", "CZ", "DE", "DK", "EE", "ES", "FI", "FR", "GR", "HR", "HU",
        "IE", "IT", "LT", "LU", "LV", "MT", "NL", "PL", "PT", "RO", "SE", "SI", "SK"};
    return ue.contains(pais, Qt::CaseSensitive);
}

namespace {

// Returns the spelling of the list, not that of the caller: "f1" gives F1. The whole text must
// match untrimmed, so a stray space gives nullopt.
std::optional<QString> busca(const QStringList& valores, const QString& texto)
{
    for (const QString& v : valores)
        if (v.compare(texto, Qt::CaseInsensitive) == 0)
            return v;
    return std::nullopt;
}

}

std::optional<QString> ClaveTipoFactura(const QString& texto)
{
    return busca({"F1", "F2", "R1", "R2", "R3", "R4", "R5", "F3", "F4", "F5", "F6", "LC"}, texto);
}

std::optional<QString> ClaveRegimenEspecial(const QString& texto)
{
    // Builds 01 to 16 with two digits, so "1" is refused while "01" is accepted.
    QStringList v;
    for (int i = 1; i <= 16; ++i)
        v << QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
    return busca(v, texto);
}

std::optional<QString> ClavePeriodo(const QString& texto)
{
    QStringList v;
    for (int i = 1; i <= 12; ++i)
        v << QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
    v << "0A" << "1T" << "2T" << "3T" << "4T";
    return busca(v, texto);
}

std::optional<QString> ClaveCausaExencion(const QString& texto)
{
    return busca({"E1", "E2", "E3", "E4", "E5", "E6"}, texto);
}

std::optional<QString> ClavePais(const QString& texto)
{
    // Splitting gives whole codes, once per run, so a match cannot span two neighbours.
    static const QStringList paises = QStringLiteral(
        "AF AL DE AD AO AI AQ AG SA DZ AR AM AW AU AT AZ BS BH BD BB BE BZ BJ BM BY BO BA BW BV BR BN BG "
        "BF BI BT CV KY KH CM CA CF CC CO KM CG CD CK KP KR CI CR HR CU TD CZ CL CN CY CW DK DM DO EC EG "
        "AE ER SK SI ES US EE ET FO PH FI FJ FR GA GM GE GS GH GI GD GR GL GU GT GG GN GQ GW GY HT HM HN "
        "HK HU IN ID IR IQ IE IM IS IL IT JM JP JE JO KZ KE KG KI KW LA LS LV LB LR LY LI LT LU XG MO MK "
        "MG MY MW MV ML MT FK MP MA MH MU MR YT UM MX FM MD MC MN ME MS MZ MM NA NR CX NP NI NE NG NU NF "
        "NO NC NZ IO OM NL BQ PK PW PA PG PY PE PN PF PL PT PR QA GB RW RO RU SB SV WS AS KN SM SX PM VC "
        "SH LC ST SN RS SC SL SG SY SO LK SZ ZA SD SS SE CH SR TH TW TZ TJ PS TF TL TG TK TO TT TN TC TM "
        "TR TV UA UG UY UZ VU VA VE VN VG VI WF YE DJ ZM ZW QU XB XU XN").split(QLatin1Char(' '));
    return busca(paises, texto);
}

// ---- certificates

namespace {
const QString kClaveCertificados = QStringLiteral("\\Software\\Quenvar\\Transportes\\2.0\\SII\\Certificados");
}

// Ties the store to the current user: files under the user's data folder, passwords in the
// registry under the bare file name. As that name is the key, a certificate file renamed by hand
// loses its stored password.
TAlmacenCertificados TAlmacenCertificados::DelUsuario()
{
    TAlmacenCertificados a;
    a.carpeta = platform::SpecialFolders::dataHome() + QStringLiteral("/Certificados");
    a.clave = [](const QString& fichero) {
        const platform::Registry reg(platform::Registry::Root::CurrentUser);
        const QString guardada = reg.readString(kClaveCertificados, fichero);
        if (guardada.isEmpty())
            return QString();
        return platform::SecretStore::forUser().reveal(guardada, fichero);
    };
    a.guardaClave = [](const QString& fichero, const QString& clave) {
        platform::Registry reg(platform::Registry::Root::CurrentUser);
        // An empty password means no value at all; ImportaCertificado relies on this to forget the
        // certificates it removes.
        if (clave.isEmpty()) reg.deleteValue(kClaveCertificados, fichero);
        else reg.writeSecret(kClaveCertificados, fichero, platform::SecretStore::forUser().protect(clave, fichero));
    };
    return a;
}

namespace {

struct CertificadoLeido {
    QString nombre;
    QString clave;
};

QString textoNombre(X509_NAME* nombre, int nid)
{
    const int i = X509_NAME_get_index_by_NID(nombre, nid, -1);
    if (i < 0)
        return QString();
    ASN1_STRING* s = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(nombre, i));
    unsigned char* utf8 = nullptr;
    // OpenSSL allocates this UTF-8 copy, whatever string type the certificate uses, and it must be
    // released with OPENSSL_free once the QString is made.
    const int n = ASN1_STRING_to_UTF8(&utf8, s);
    if (n < 0)
        return QString();
    QString t = QString::fromUtf8(reinterpret_cast<const char*>(utf8), n);
    OPENSSL_free(utf8);
    return t;
}

// A PKCS#12 file read whole (at most 1 MB); null when it is not one.
PKCS12* abrePkcs12(const QString& fichero)
{
    QFile f(fichero);
    if (!f.open(QIODevice::ReadOnly) || f.size() > 1024 * 1024)
        return nullptr;
    const QByteArray datos = f.readAll();
    // d2i_PKCS12 advances the pointer it is given, hence the separate variable. The object it
    // returns does not refer to datos, and the caller must release it with PKCS12_free.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(datos.constData());
    PKCS12* p12 = d2i_PKCS12(nullptr, &p, long(datos.size()));
    // A failed parse leaves entries in this thread's OpenSSL error queue; once cleared, they
    // cannot be taken for errors of a later call.
    if (!p12)
        ERR_clear_error();
    return p12;
}

// The display name of the certificate when the file opens with the password and holds its key.
std::optional<QString> nombreConClave(PKCS12* p12, const QString& clave)
{
    EVP_PKEY* llave = nullptr;
    X509* cert = nullptr;
    const QByteArray c = clave.toUtf8();
    std::optional<QString> nombre;
    if (PKCS12_parse(p12, c.constData(), &llave, &cert, nullptr) == 1 && cert && llave) {
        X509_NAME* sujeto = X509_get_subject_name(cert);
        // From here the file counts as opened: an empty text means a certificate without a name,
        // while nullopt means a wrong password or no private key. ImportaCertificado reports the
        // two cases differently.
        nombre = QString();
        // The first non-empty field wins, so a subject with no common name but with an
        // organizational unit is shown by that unit.
        for (int nid : {NID_commonName, NID_organizationalUnitName, NID_organizationName, NID_pkcs9_emailAddress}) {
            *nombre = textoNombre(sujeto, nid);
            if (!nombre->isEmpty())
                break;
        }
    }
    EVP_PKEY_free(llave);
    X509_free(cert);
    ERR_clear_error();
    return nombre;
}

// Display name of the certificate in a PKCS#12 file; nothing when the file cannot be opened.
std::optional<CertificadoLeido> leeCertificado(const QString& fichero, const TAlmacenCertificados& almacen)
{
    PKCS12* p12 = abrePkcs12(fichero);
    if (!p12)
        return std::nullopt;
    // The stored password is tried first and the empty one last, so a file without a password
    // opens even when nothing, or something that no longer fits, is stored.
    QStringList claves = {QString()};
    if (almacen.clave) {
        const QString guardada = almacen.clave(QFileInfo(fichero).fileName());
        if (!guardada.isEmpty())
            claves.prepend(guardada);
    }
    std::optional<CertificadoLeido> leido;
    for (const QString& clave : claves)
        if (const std::optional<QString> nombre = nombreConClave(p12, clave)) {
            leido = CertificadoLeido{*nombre, clave};
            break;
        }
    PKCS12_free(p12);
    return leido;
}

// Paths are built with dir.filePath, just as destino is in ImportaCertificado, which compares the
// two as plain text.
QStringList ficherosAlmacen(const TAlmacenCertificados& almacen)
{
    QDir dir(almacen.carpeta);
    QStringList ficheros;
    for (const QString& n : dir.entryList({"*.p12", "*.pfx", "*.P12", "*.PFX"}, QDir::Files, QDir::Name))
        ficheros << dir.filePath(n);
    return ficheros;
}

}

// Files that do not open are left out without an error. Two files with the same display name give
// two equal entries, a name that EligeCertificado then refuses.
int ListaCertificados(QStringList& lista, const TAlmacenCertificados& almacen)
{
    lista.clear();
    for (const QString& f : ficherosAlmacen(almacen))
        if (auto c = leeCertificado(f, almacen))
            lista << c->nombre;
    return int(lista.size());
}

// The file and its password are checked before the store is touched. After that the order matters:
// copy, store the password, then remove the certificates being renewed, so a failed copy leaves
// the old one usable. A file already in the store folder is not copied; its password is stored and
// older namesakes go.
QString ImportaCertificado(const QString& fichero, const QString& clave, const TAlmacenCertificados& almacen)
{
    const QString origen = QFileInfo(fichero).absoluteFilePath();
    if (!QFileInfo(origen).isFile())
        throw EVelmora(QStringLiteral("No se encuentra el fichero del certificado %1.").arg(QDir::toNativeSeparators(fichero)));
    PKCS12* p12 = abrePkcs12(origen);
    if (!p12)
        throw EVelmora(QStringLiteral("El fichero %1 no es un certificado PKCS#12 (.p12 o .pfx).").arg(QDir::toNativeSeparators(fichero)));
    const std::optional<QString> nombre = nombreConClave(p12, clave);
    PKCS12_free(p12);
    if (!nombre)
        throw EVelmora(QStringLiteral("No se puede abrir el certificado %1: la contraseña no es correcta o el fichero no "
                                      "contiene la clave privada.").arg(QDir::toNativeSeparators(fichero)));
    if (nombre->isEmpty())
        throw EVelmora(QStringLiteral("El certificado %1 no tiene nombre del titular.").arg(QDir::toNativeSeparators(fichero)));

    QDir dir(almacen.carpeta);
    if (!QDir().mkpath(almacen.carpeta) || !QFile::setPermissions(almacen.carpeta, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                                                      | QFileDevice::ExeOwner))
        throw EVelmora(QStringLiteral("No se puede crear la carpeta de certificados %1.").arg(QDir::toNativeSeparators(almacen.carpeta)));
    // The certificates it renews (same display name), to be removed once it is in place.
    QStringList anteriores;
    // The file being imported may itself lie in the store, so it is skipped; otherwise it would be
    // listed as its own predecessor and deleted below.
    for (const QString& f : ficherosAlmacen(almacen))
        if (QFileInfo(f).absoluteFilePath() != origen)
            if (const auto c = leeCertificado(f, almacen); c && c->nombre.compare(*nombre, Qt::CaseInsensitive) == 0)
                anteriores << f;
    QString destino = dir.filePath(QFileInfo(origen).fileName());
    if (QFileInfo(origen).absolutePath() != QFileInfo(destino).absolutePath()) {
        const QString base = QFileInfo(origen).completeBaseName(), ext = QFileInfo(origen).suffix();
        // A taken name is reused only when it belongs to a certificate being renewed, which is
        // then overwritten. Otherwise cert.p12 becomes cert (2).p12, then cert (3).p12, until a
        // name can be used.
        for (int n = 2; QFileInfo::exists(destino) && !anteriores.contains(destino); ++n)
            destino = dir.filePath(QStringLiteral("%1 (%2).%3").arg(base).arg(n).arg(ext));
        QFile in(origen);
        // QSaveFile writes to a temporary file and puts it in place at commit, so a failed copy
        // leaves an existing destino as it was. Permissions are narrowed before the key is
        // written.
        QSaveFile out(destino);
        if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly)
            || !out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) || out.write(in.readAll()) < 0 || !out.commit())
            throw EVelmora(QStringLiteral("No se puede copiar el certificado a %1.").arg(QDir::toNativeSeparators(destino)));
    }
    const QString nombreFichero = QFileInfo(destino).fileName();
    if (almacen.guardaClave)
        almacen.guardaClave(nombreFichero, clave);
    for (const QString& f : anteriores) {
        // When the new file took the name of an old one, this path now holds the new certificate
        // and its password, and neither may be removed.
        if (f == destino) continue;
        QFile::remove(f);
        if (almacen.guardaClave)
            almacen.guardaClave(QFileInfo(f).fileName(), QString());
    }
    return *nombre;
}

// Returns the single match or throws. Two files with one name are an error because nothing here
// tells which is current; the message lists them for the user to choose.
TCertificadoCliente EligeCertificado(const QString& nombre, const TAlmacenCertificados& almacen)
{
    if (nombre.trimmed().isEmpty())
        throw EVelmora(kFaltaCertificado);
    std::vector<TCertificadoCliente> encontrados;
    for (const QString& f : ficherosAlmacen(almacen)) {
        auto c = leeCertificado(f, almacen);
        if (c && c->nombre.compare(nombre, Qt::CaseInsensitive) == 0)
            encontrados.push_back({c->nombre, f, c->clave});
    }
    if (encontrados.empty())
        throw EVelmora(QStringLiteral("No se encuentra el certificado de cliente \"%1\" en %2.")
                           .arg(nombre, QDir::toNativeSeparators(almacen.carpeta)));
    if (encontrados.size() > 1) {
        QStringList ficheros;
        for (const auto& e : encontrados)
            ficheros << QFileInfo(e.fichero).fileName();
        throw EVelmora(QStringLiteral("Hay varios certificados de cliente con el nombre \"%1\" (%2). "
                                      "Deje sólo uno en %3.")
                           .arg(nombre, ficheros.join(QStringLiteral(", ")),
                                QDir::toNativeSeparators(almacen.carpeta)));
    }
    return encontrados.front();
}

// ---- service

TSIIServidores TSIIServidores::DeConfiguracion()
{
    TSIIServidores s;
    // With no configuration open the member defaults stand.
    if (!ConfiguracionAbierta())
        return s;
    // An empty value is the default: the settings window stores the box as it is left.
    const auto lee = [](const char* clave, QString& valor) {
        const QString v = LeeConfiguracion(QStringLiteral("SII"), QString::fromLatin1(clave)).trimmed();
        if (!v.isEmpty()) valor = v;
    };
    lee("ServidorWSDL", s.wsdl);
    lee("ServidorPruebas", s.pruebas);
    lee("CertificadosCA", s.caFichero);
    return s;
}

QString RutaWSDL(TLibroSII libro)
{
    // Appended to Servidores.wsdl, which should end without a slash since the path brings its own.
    // Both books share the folder and differ only in the file name.
    return QStringLiteral("/static_files/AEAT/Contenidos_Comunes/La_Agencia_Tributaria/Modelos_y_formularios/"
                          "Suministro_inmediato_informacion/FicherosSuministros/V_1_1/")
        + (libro == TLibroSII::Emitidas ? QStringLiteral("SuministroFactEmitidas.wsdl")
                                        : QStringLiteral("SuministroFactRecibidas.wsdl"));
}

// Endpoint uses this fixed path for the test service only; in production it reads the address from
// the WSDL.
QString RutaServicio(TLibroSII libro)
{
    return libro == TLibroSII::Emitidas ? QStringLiteral("/wlpl/SSII-FACT/ws/fe/SiiFactFEV1SOAP")
                                        : QStringLiteral("/wlpl/SSII-FACT/ws/fr/SiiFactFRV1SOAP");
}

// Must equal the name attribute of the port in the WSDL, letter for letter, since Endpoint finds
// the address by it.
QString PuertoProduccion(TLibroSII libro)
{
    return libro == TLibroSII::Emitidas ? QStringLiteral("SuministroFactEmitidas")
                                        : QStringLiteral("SuministroFactRecibidas");
}

namespace {

struct Respuesta {
    long estadoHttp = 0;
    QByteArray tipo;
    QByteArray cuerpo;
};

// libcurl calls this for each block received. Returning a count other than the block's size makes
// it stop with an error, which transfiere turns into an exception. The 16 MB limit applies to the
// sum: with 16777000 bytes held, a block of 216 is kept and one of 217 refused.
size_t recibe(char* datos, size_t tam, size_t n, void* destino)
{
    auto* r = static_cast<QByteArray*>(destino);
    if (r->size() + qsizetype(tam * n) > 16 * 1024 * 1024)
        return 0;  // an answer this large is not the service's
    r->append(datos, qsizetype(tam * n));
    return tam * n;
}

// Tests the prefix only. transfiere applies it to each address it is given, and Endpoint also to
// the one read from the WSDL before returning it.
void compruebaUrl(const QString& url)
{
    if (!url.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive))
        throw EVelmora(QStringLiteral("La dirección del servicio SII \"%1\" no es una dirección HTTPS.").arg(url));
}

// GET (no body) or POST of a SOAP envelope.
Respuesta transfiere(const QString& url, const QByteArray* cuerpo, const TCertificadoCliente* cert,
                     const TSIIServidores& servidores)
{
    // libcurl's global set-up must precede the first handle; call_once keeps it to one run even
    // when two threads arrive together.
    static std::once_flag una;
    std::call_once(una, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    compruebaUrl(url);
    CURL* c = curl_easy_init();
    if (!c)
        throw EVelmora(QStringLiteral("No se ha podido preparar la conexión con el servicio SII."));
    std::unique_ptr<CURL, void (*)(CURL*)> guarda(c, curl_easy_cleanup);
    char error[CURL_ERROR_SIZE] = {};
    Respuesta r;
    const QByteArray u = url.toUtf8();
    const QByteArray ca = QFile::encodeName(servidores.caFichero);
    QByteArray certFichero, certClave;
    curl_easy_setopt(c, CURLOPT_URL, u.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(servidores.esperaMs));
    // The whole transfer gets twice the connection limit: an esperaMs of 20000 means 20 s to
    // connect and 40 s in all.
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(servidores.esperaMs) * 2);
    if (!ca.isEmpty())
        curl_easy_setopt(c, CURLOPT_CAINFO, ca.constData());
    if (cert) {
        certFichero = QFile::encodeName(cert->fichero);
        certClave = cert->clave.toUtf8();
        curl_easy_setopt(c, CURLOPT_SSLCERTTYPE, "P12");
        curl_easy_setopt(c, CURLOPT_SSLCERT, certFichero.constData());
        curl_easy_setopt(c, CURLOPT_KEYPASSWD, certClave.constData());
    }
    curl_slist* cabeceras = nullptr;
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> guardaCab(nullptr, curl_slist_free_all);
    if (cuerpo) {
        cabeceras = curl_slist_append(cabeceras, "Content-Type: text/xml; charset=utf-8");
        cabeceras = curl_slist_append(cabeceras, "SOAPAction: \"\"");
        // A header without a value is removed, so libcurl does not wait for a 100 Continue before
        // sending a large body.
        cabeceras = curl_slist_append(cabeceras, "Expect:");
        // libcurl keeps only a pointer to the list, so it must live until the transfer is over.
        guardaCab.reset(cabeceras);
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, cabeceras);
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        // libcurl does not copy the body: it belongs to the caller and must stay unchanged until
        // curl_easy_perform returns.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, cuerpo->constData());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(cuerpo->size()));
    }
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &recibe);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &r.cuerpo);
    const CURLcode res = curl_easy_perform(c);
    // Overwritten before the result is looked at, so that the error path does it too.
    certClave.fill('\0');
    if (res != CURLE_OK) {
        const QString detalle = error[0] ? QString::fromUtf8(error).trimmed() : QString::fromUtf8(curl_easy_strerror(res));
        throw EVelmora(QStringLiteral("Error de comunicación con el servicio SII (%1): %2").arg(url, detalle));
    }
    // An HTTP error status is no failure here: it is returned for the caller to judge, since a 500
    // can carry a SOAP fault.
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.estadoHttp);
    char* tipo = nullptr;
    curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &tipo);
    if (tipo)
        r.tipo = QByteArray(tipo).trimmed();
    return r;
}

// chmod runs on an existing folder too; mkpath alone would leave the mode to the umask.
bool creaCarpetaPrivada(const QString& ruta)
{
    QDir dir(ruta);
    if (!dir.exists() && !QDir().mkpath(ruta))
        return false;
    return ::chmod(QFile::encodeName(ruta).constData(), 0700) == 0;
}

}

// Does nothing unless Debug is on. When it is, a failure throws, so Envia sends nothing if the
// request cannot be recorded. Envia's file names are fixed, so each submission replaces the traces
// of the previous one.
void TdmAEATSII::EscribeDepuracion(const QString& fichero, const QByteArray& datos) const
{
    if (!Debug)
        return;
    if (!creaCarpetaPrivada(DebugRuta))
        throw EVelmora(QStringLiteral("No se puede crear la carpeta %1.").arg(QDir::toNativeSeparators(DebugRuta)));
    QSaveFile f(QDir(DebugRuta).filePath(fichero));
    if (!f.open(QIODevice::WriteOnly))
        throw EVelmora(QStringLiteral("No se puede escribir el fichero %1: %2")
                           .arg(QDir::toNativeSeparators(f.fileName()), f.errorString()));
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // A failed write is not tested here: QSaveFile remembers it and commit then returns false.
    f.write(datos);
    if (!f.commit())
        throw EVelmora(QStringLiteral("No se puede escribir el fichero %1: %2")
                           .arg(QDir::toNativeSeparators(f.fileName()), f.errorString()));
}

// The test address is put together locally. For production the WSDL is downloaded on each call,
// without a client certificate, and the address comes from the siiService port of the book; libro
// thus selects both the file and the port.
QString TdmAEATSII::Endpoint(TLibroSII libro, bool pruebas) const
{
    if (pruebas)
        return Servidores.pruebas + RutaServicio(libro);
    const QString url = Servidores.wsdl + RutaWSDL(libro);
    const Respuesta r = transfiere(url, nullptr, nullptr, Servidores);
    if (r.estadoHttp != 200)
        throw EVelmora(QStringLiteral("No se ha podido leer la descripción del servicio SII (%1): código HTTP %2.")
                           .arg(url)
                           .arg(r.estadoHttp));
    try {
        const XmlDocument doc = XmlDocument::fromBytes(r.cuerpo);
        for (XmlElement s = doc.root().firstChildElement(); s; s = s.nextSiblingElement()) {
            if (!s.hasLocalName("service") || s.attribute("name") != QLatin1String("siiService"))
                continue;
            for (XmlElement p = s.firstChildElement(); p; p = p.nextSiblingElement()) {
                if (!p.hasLocalName("port") || p.attribute("name") != PuertoProduccion(libro))
                    continue;
                const XmlElement a = p.child("address");
                // A port without an address gives an empty text, which compruebaUrl refuses.
                const QString destino = a ? a.attribute("location").trimmed() : QString();
                compruebaUrl(destino);
                return destino;
            }
        }
    } catch (const XmlError& e) {
        throw EVelmora(QStringLiteral("La descripción del servicio SII (%1) no se puede leer: %2").arg(url, e.mensaje()));
    }
    throw EVelmora(QStringLiteral("La descripción del servicio SII (%1) no tiene el puerto %2.").arg(url, PuertoProduccion(libro)));
}

// The certificate is chosen first, so a missing or ambiguous one stops the submission before any
// connection. The answer is recorded before it is judged, so with Debug on a refused one can still
// be examined.
TResultadoSII TdmAEATSII::Envia(TLibroSII libro, bool pruebas, const QByteArray& sobre) const
{
    const TCertificadoCliente cert = EligeCertificado(NombreCertificado, Almacen);
    const QString url = Endpoint(libro, pruebas);
    EscribeDepuracion(QStringLiteral("SIIPeticion.xml"), sobre);
    const Respuesta r = transfiere(url, &sobre, &cert, Servidores);
    EscribeDepuracion(QStringLiteral("SIIRespuesta.xml"), r.cuerpo);
    if (r.tipo == "text/html")
        throw EVelmora(kTextoHTML);
    // SOAP 1.1 sends its faults with status 500, so that body is read too and LeeRespuesta turns
    // the fault into a message.
    if (r.estadoHttp != 200 && r.estadoHttp != 500)
        throw EVelmora(QStringLiteral("El servicio SII ha respondido con el código HTTP %1.").arg(r.estadoHttp));
    return LeeRespuesta(r.cuerpo);
}

namespace {
TResultadoSII leeRespuestaSii(const QByteArray& respuesta);
}

TResultadoSII TdmAEATSII::LeeRespuesta(const QByteArray& respuesta)
{
    // An element where a text was expected is an answer that cannot be read, not a crash.
    try {
        return leeRespuestaSii(respuesta);
    } catch (const XmlError& e) {
        throw EVelmora(QStringLiteral("La respuesta del servicio SII no se puede leer: %1").arg(e.mensaje()));
    }
}

namespace {
// Goes down from Envelope to Body and its first child, which must be a Fault, thrown with its
// text, or the answer for one of the books. Each RespuestaLinea overwrites res, so the last one
// stands; with none, res is returned as constructed.
TResultadoSII leeRespuestaSii(const QByteArray& respuesta)
{
    TResultadoSII res;
    XmlDocument doc;
    try {
        doc = XmlDocument::fromBytes(respuesta);
    } catch (const XmlError& e) {
        throw EVelmora(QStringLiteral("La respuesta del servicio SII no se puede leer: %1").arg(e.mensaje()));
    }
    const XmlElement raiz = doc.root();
    const XmlElement cuerpo = raiz && raiz.hasLocalName("Envelope") ? raiz.child("Body") : XmlElement();
    if (!cuerpo)
        throw EVelmora(QStringLiteral("La respuesta del servicio SII no es un mensaje SOAP."));
    const XmlElement contenido = cuerpo.firstChildElement();
    if (contenido && contenido.hasLocalName("Fault")) {
        const XmlElement texto = contenido.child("faultstring");
        QString t = texto ? texto.text().trimmed() : QString();
        // SOAP 1.1 puts the text in faultstring, SOAP 1.2 in Text inside Reason.
        if (t.isEmpty()) {
            const XmlElement reason = contenido.child("Reason");
            const XmlElement txt = reason ? reason.child("Text") : XmlElement();
            t = txt ? txt.text().trimmed() : QStringLiteral("error sin descripción");
        }
        throw EVelmora(QStringLiteral("El servicio SII ha devuelto un error: %1").arg(t));
    }
    if (!contenido || !(contenido.hasLocalName("RespuestaLRFacturasEmitidas") || contenido.hasLocalName("RespuestaLRFacturasRecibidas")))
        throw EVelmora(QStringLiteral("La respuesta del servicio SII no es la esperada."));
    const XmlElement csv = contenido.child("CSV");
    for (XmlElement l = contenido.firstChildElement(); l; l = l.nextSiblingElement()) {
        if (!l.hasLocalName("RespuestaLinea"))
            continue;
        const XmlElement e = l.child("EstadoRegistro");
        const QString estado = e ? e.text().trimmed() : QString();
        if (estado == QLatin1String("Correcto"))
            res.estado = 0;
        else if (estado == QLatin1String("AceptadoConErrores"))
            res.estado = 1;
        else if (estado == QLatin1String("Incorrecto"))
            res.estado = 2;
        else
            throw EVelmora(QStringLiteral("El estado del registro \"%1\" de la respuesta del servicio SII no es válido.").arg(estado));
        // A record accepted with errors brings a message too. Code 1234 with the description NIF
        // gives "#1234: NIF"; a missing element leaves its part blank.
        if (res.estado != 0) {
            const XmlElement codigo = l.child("CodigoErrorRegistro");
            const XmlElement desc = l.child("DescripcionErrorRegistro");
            res.mensaje = QStringLiteral("#") + (codigo ? codigo.text().trimmed() : QString()) + QStringLiteral(": ")
                + (desc ? desc.text().trimmed() : QString());
        } else {
            res.mensaje.clear();
        }
        // The CSV belongs to the whole answer, not to the line, but is kept only when there is a
        // line.
        res.csv = csv ? csv.text().trimmed() : QString();
    }
    return res;
}
} // namespace

// peticion must be UTF-8, as the declaration written here states. Its own declaration is cut off
// because XML allows one only at the very start of a document; inside Body it would make the
// envelope ill-formed.
QByteArray SobreSOAP(const QByteArray& peticion)
{
    QByteArray cuerpo = peticion;
    if (cuerpo.startsWith("<?xml")) {
        const qsizetype fin = cuerpo.indexOf("?>");
        cuerpo = cuerpo.mid(fin + 2).trimmed();
    }
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                             "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                             "<soapenv:Header/><soapenv:Body>")
        + cuerpo + QByteArrayLiteral("</soapenv:Body></soapenv:Envelope>\r\n");
}

void EscribeImporte(XmlElement padre, const char* nombre, Currency importe)
{
    padre.appendTextChild(QString::fromLatin1(nombre), ImporteSII(importe));
}

// Elements go out in the order of these calls, and the SII schema fixes that order, so a new one
// belongs at its place in the sequence, not simply at the end.
void EscribeDatosFactura(XmlElement f, const QString& tipo, const QDate& fechaOperacion, const QString& regimen,
                         Currency total, const QString& descripcion)
{
    f.appendTextChild(QStringLiteral("sii:TipoFactura"), tipo);
    // R1 to R5 take this element and F1 does not. The test is for a capital R, the spelling
    // ClaveTipoFactura returns.
    if (tipo.startsWith(QLatin1Char('R')))
        f.appendTextChild(QStringLiteral("sii:TipoRectificativa"), QStringLiteral("I"));
    if (fechaOperacion.isValid())
        f.appendTextChild(QStringLiteral("sii:FechaOperacion"), FechaSII(fechaOperacion));
    f.appendTextChild(QStringLiteral("sii:ClaveRegimenEspecialOTrascendencia"), regimen);
    EscribeImporte(f, "sii:ImporteTotal", total);
    f.appendTextChild(QStringLiteral("sii:DescripcionOperacion"), descripcion);
}

}
