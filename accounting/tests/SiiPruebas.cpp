/*
 * Gives the SII tests a counterpart for the client: requests are validated and queried with
 * libxml2, short-lived certificates are issued with the openssl command, and a small TLS server on
 * the loopback address records requests and returns prepared answers. A test first creates the
 * certificates, because the server reads their files in its constructor, then sets an answer with
 * responde() and lets the client send. The recorded request goes through CuerpoSOAP() to
 * ValidaSuministro() or Consulta. The server runs on its own thread; the answer and the last
 * request are shared under one mutex, while the stop flag and request counter are atomic.
 */
#include "accounting/tests/SiiPruebas.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <arpa/inet.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlschemas.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace siitest {

QString carpetaEsquemas()
{
    const QString dir = QStringLiteral(VELMORA_SHARED_DIR "/schemas/sii");
    // The main schema file decides, so a folder without it counts as absent too.
    return QFileInfo::exists(dir + QStringLiteral("/SuministroLR.xsd")) ? dir : QString();
}

namespace {

// libxml2 hands back as ctx the pointer given at registration, here the caller's list. Its
// messages end in a line break, hence the trim.
void recogeError(void* ctx, xmlError* error)
{
    static_cast<QStringList*>(ctx)->append(
        QStringLiteral("line %1: %2").arg(error->line).arg(QString::fromUtf8(error->message).trimmed()));
}
// libxml2 releases differ on whether the error parameter is const; the cast lets one function fit
// either declaration.
const auto recogeErrorCompat = reinterpret_cast<xmlStructuredErrorFunc>(&recogeError);

// Parses the schema once and keeps it for the life of the process, with the mutex covering that
// first use. A failed parse leaves the pointer null, so the next call tries again and collects the
// errors anew.
xmlSchemaPtr esquema(QStringList& errores)
{
    static std::mutex m;
    static xmlSchemaPtr s = nullptr;
    std::lock_guard l(m);
    if (s)
        return s;
    const QByteArray ruta = QFile::encodeName(carpetaEsquemas() + QStringLiteral("/SuministroLR.xsd"));
    xmlSchemaParserCtxtPtr p = xmlSchemaNewParserCtxt(ruta.constData());
    // Has to be set before parsing, or the schema's own errors would not reach the list.
    xmlSchemaSetParserStructuredErrors(p, recogeErrorCompat, &errores);
    s = xmlSchemaParse(p);
    xmlSchemaFreeParserCtxt(p);
    return s;
}

}

QStringList ValidaSuministro(const QByteArray& documento)
{
    QStringList errores;
    xmlSchemaPtr s = esquema(errores);
    if (!s)
        return errores << QStringLiteral("schema not loaded");
    // XML_PARSE_NONET keeps the parser from fetching anything over the network.
    xmlDocPtr doc = xmlReadMemory(documento.constData(), int(documento.size()), "peticion.xml", nullptr, XML_PARSE_NONET);
    if (!doc)
        return {QStringLiteral("not well-formed")};
    xmlSchemaValidCtxtPtr v = xmlSchemaNewValidCtxt(s);
    xmlSchemaSetValidStructuredErrors(v, recogeErrorCompat, &errores);
    // Callers read an empty list as valid, so a failure that produced no message still needs an
    // entry.
    if (xmlSchemaValidateDoc(v, doc) != 0 && errores.isEmpty())
        errores << QStringLiteral("invalid");
    xmlSchemaFreeValidCtxt(v);
    xmlFreeDoc(doc);
    return errores;
}

QByteArray CuerpoSOAP(const QByteArray& sobre)
{
    // Searches for the literal prefix "soapenv"; an envelope with another prefix yields an empty
    // result.
    const qsizetype a = sobre.indexOf("<soapenv:Body>");
    const qsizetype b = sobre.lastIndexOf("</soapenv:Body>");
    if (a < 0 || b < 0)
        return {};
    // 14 is the length of "<soapenv:Body>". With "<soapenv:Body><x/></soapenv:Body>", a is 0 and b
    // is 18, so 4 bytes are taken from position 14: "<x/>".
    return sobre.mid(a + 14, b - a - 14);
}

// A document that does not parse leaves doc_ null; cuenta() then returns -1 and texto() an empty
// string.
Consulta::Consulta(const QByteArray& documento)
    : doc_(xmlReadMemory(documento.constData(), int(documento.size()), "d.xml", nullptr, XML_PARSE_NONET))
{
}

Consulta::~Consulta()
{
    if (doc_)
        xmlFreeDoc(static_cast<xmlDocPtr>(doc_));
}

namespace {

// Evaluates the expression with the prefixes bound here, whatever prefixes the document itself
// uses. The caller must free both the result and the context handed out through `ctx`.
xmlXPathObjectPtr evalua(void* doc, const QString& xpath, xmlXPathContextPtr& ctx)
{
    ctx = xmlXPathNewContext(static_cast<xmlDocPtr>(doc));
    xmlXPathRegisterNs(ctx, BAD_CAST "sii",
                       BAD_CAST "https://www2.agenciatributaria.gob.es/static_files/common/internet/dep/aplicaciones/es/aeat/ssii/fact/ws/SuministroInformacion.xsd");
    xmlXPathRegisterNs(ctx, BAD_CAST "siiLR",
                       BAD_CAST "https://www2.agenciatributaria.gob.es/static_files/common/internet/dep/aplicaciones/es/aeat/ssii/fact/ws/SuministroLR.xsd");
    xmlXPathRegisterNs(ctx, BAD_CAST "soapenv", BAD_CAST "http://schemas.xmlsoap.org/soap/envelope/");
    const QByteArray x = xpath.toUtf8();
    return xmlXPathEvalExpression(BAD_CAST x.constData(), ctx);
}

}

// Tells an unreadable document (-1) from one without matches (0). An expression that cannot be
// evaluated also gives 0.
int Consulta::cuenta(const QString& xpath) const
{
    if (!doc_)
        return -1;
    xmlXPathContextPtr ctx = nullptr;
    xmlXPathObjectPtr r = evalua(doc_, xpath, ctx);
    const int n = r && r->nodesetval ? r->nodesetval->nodeNr : 0;
    xmlXPathFreeObject(r);
    xmlXPathFreeContext(ctx);
    return n;
}

// A missing element and an empty one both give an empty string; cuenta() tells them apart.
QString Consulta::texto(const QString& xpath) const
{
    if (!doc_)
        return {};
    xmlXPathContextPtr ctx = nullptr;
    xmlXPathObjectPtr r = evalua(doc_, xpath, ctx);
    QString t;
    if (r && r->nodesetval && r->nodesetval->nodeNr > 0) {
        xmlChar* c = xmlNodeGetContent(r->nodesetval->nodeTab[0]);
        t = QString::fromUtf8(reinterpret_cast<const char*>(c));
        xmlFree(c);
    }
    xmlXPathFreeObject(r);
    xmlXPathFreeContext(ctx);
    return t;
}

// ---- certificates

bool Certificados::openssl(const QStringList& args)
{
    // Commands run inside the temporary folder, which is why the callers pass bare file names.
    QProcess p;
    p.setWorkingDirectory(dir_.path());
    p.start(QStringLiteral("openssl"), args);
    // Also false when the program cannot be started. The failure text stays in error_, where ok()
    // sees it; a later success does not clear it.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        error_ = QStringLiteral("openssl %1: %2").arg(args.join(' '), QString::fromLocal8Bit(p.readAllStandardError()));
        return false;
    }
    return true;
}

namespace {

QStringList nuevaClave(const QString& fichero)
{
    return {"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", fichero};
}

}

Certificados::Certificados()
{
    // The store is a subfolder of its own, so the loose keys and PEM files are not in the folder
    // the client searches.
    QDir(dir_.path()).mkpath(QStringLiteral("almacen"));
    const bool ok = openssl(nuevaClave("ca.key"))
        && openssl({"req", "-x509", "-new", "-key", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=Velmora CA de pruebas"})
        && openssl(nuevaClave("otra-ca.key"))
        && openssl({"req", "-x509", "-new", "-key", "otra-ca.key", "-out", "otra-ca.pem", "-days", "2", "-subj", "/CN=CA ajena"})
        && openssl(nuevaClave("srv.key"))
        && openssl({"req", "-new", "-key", "srv.key", "-out", "srv.csr", "-subj", "/CN=127.0.0.1", "-addext",
                    "subjectAltName=IP:127.0.0.1,DNS:localhost"})
        && openssl({"x509", "-req", "-in", "srv.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-out",
                    "srv.pem", "-days", "2", "-copy_extensions", "copyall"});
    (void)ok;
}

bool Certificados::cliente(const QString& fichero, const QString& nombre, const QString& clave, bool ajeno)
{
    // "empresa.p12" gives the working files empresa.key, empresa.csr and empresa.pem beside the
    // CA; the PKCS#12 file alone goes into the store.
    const QString base = QFileInfo(fichero).completeBaseName();
    const QString ca = ajeno ? QStringLiteral("otra-ca") : QStringLiteral("ca");
    return openssl(nuevaClave(base + ".key"))
        && openssl({"req", "-new", "-key", base + ".key", "-out", base + ".csr", "-subj", "/O=Velmora/CN=" + nombre})
        && openssl({"x509", "-req", "-in", base + ".csr", "-CA", ca + ".pem", "-CAkey", ca + ".key", "-CAcreateserial",
                    "-out", base + ".pem", "-days", "2"})
        && openssl({"pkcs12", "-export", "-in", base + ".pem", "-inkey", base + ".key", "-out", "almacen/" + fichero,
                    "-passout", "pass:" + clave});
}

// ---- server

ServidorSII::ServidorSII(const QString& cert, const QString& clave, const QString& caClientes)
{
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    ctx_ = ctx;
    SSL_CTX_use_certificate_chain_file(ctx, QFile::encodeName(cert).constData());
    SSL_CTX_use_PrivateKey_file(ctx, QFile::encodeName(clave).constData(), SSL_FILETYPE_PEM);
    if (!caClientes.isEmpty()) {
        // Loads the CA that client certificates are checked against; the next call sends its name
        // to clients as an accepted issuer. Without FAIL_IF_NO_PEER_CERT a client presenting no
        // certificate would still be let in.
        SSL_CTX_load_verify_locations(ctx, QFile::encodeName(caClientes).constData(), nullptr);
        SSL_CTX_set_client_CA_list(ctx, SSL_load_client_CA_file(QFile::encodeName(caClientes).constData()));
        SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
    }

    socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, so the system picks a free one; getsockname() then tells which, and url()
    // is built from it.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(socket_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(socket_, 8);
    socklen_t n = sizeof a;
    ::getsockname(socket_, reinterpret_cast<sockaddr*>(&a), &n);
    puerto_ = ntohs(a.sin_port);
    // Started last, since the thread uses the context and the listening socket at once.
    hilo_ = std::thread([this] { sirve(); });
}

ServidorSII::~ServidorSII()
{
    // The thread must end before its socket and context are released. It looks at the flag between
    // connections, at least every 100 ms while idle.
    parar_ = true;
    hilo_.join();
    ::close(socket_);
    SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
}

void ServidorSII::responde(int estado, const QByteArray& tipo, const QByteArray& cuerpo)
{
    // The three parts change under one lock, so a reply cannot mix two answers. They stay in force
    // until the next call.
    std::lock_guard l(m_);
    estado_ = estado;
    tipo_ = tipo;
    cuerpo_ = cuerpo;
}

void ServidorSII::respondeGet(const QByteArray& cuerpo)
{
    std::lock_guard l(m_);
    get_ = cuerpo;
}

QByteArray ServidorSII::ultimaPeticion() const
{
    std::lock_guard l(m_);
    return peticion_;
}

QString ServidorSII::ultimaRuta() const
{
    std::lock_guard l(m_);
    return ruta_;
}

QString ServidorSII::ultimoCliente() const
{
    std::lock_guard l(m_);
    return cliente_;
}

void ServidorSII::sirve()
{
    while (!parar_) {
        pollfd p{socket_, POLLIN, 0};
        // Waiting in short steps instead of blocking in accept() lets the loop notice parar_.
        if (::poll(&p, 1, 100) <= 0)
            continue;
        const int c = ::accept(socket_, nullptr, nullptr);
        if (c < 0)
            continue;
        // A client that connects and goes silent is dropped after ten seconds, so it cannot hold
        // up the destructor's join() for good.
        timeval espera{10, 0};
        ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &espera, sizeof espera);
        SSL* ssl = SSL_new(static_cast<SSL_CTX*>(ctx_));
        SSL_set_fd(ssl, c);
        // A failed handshake is neither recorded nor counted, which the tests with a missing or
        // foreign certificate rely on.
        if (SSL_accept(ssl) == 1) {
            QString cn;
            if (X509* x = SSL_get1_peer_certificate(ssl)) {
                char buf[256] = {};
                X509_NAME_get_text_by_NID(X509_get_subject_name(x), NID_commonName, buf, sizeof buf);
                cn = QString::fromUtf8(buf);
                X509_free(x);
            }
            QByteArray datos;
            char buf[8192];
            // `fin` is where the headers end, -1 until that is known, and `largo` is the announced
            // body length. With headers ending at 200 and a Content-Length of 50, reading stops at
            // 200 + 4 + 50 = 254 bytes. A GET without that header is complete at the blank line.
            qsizetype fin = -1;
            qsizetype largo = 0;
            for (;;) {
                const int n = SSL_read(ssl, buf, sizeof buf);
                if (n <= 0)
                    break;
                datos.append(buf, n);
                if (fin < 0 && (fin = datos.indexOf("\r\n\r\n")) >= 0) {
                    for (const QByteArray& linea : datos.left(fin).split('\n'))
                        if (linea.toLower().startsWith("content-length:"))
                            largo = linea.mid(15).trimmed().toLongLong();
                }
                if (fin >= 0 && datos.size() >= fin + 4 + largo)
                    break;
            }
            const QByteArray primera = datos.left(datos.indexOf("\r\n"));
            const QList<QByteArray> partes = primera.split(' ');
            QByteArray respuesta;
            {
                std::lock_guard l(m_);
                cliente_ = cn;
                ruta_ = partes.size() > 1 ? QString::fromUtf8(partes[1]) : QString();
                const bool get = primera.startsWith("GET");
                // A GET updates the route and client name but leaves the last posted body as it
                // was.
                if (!get)
                    peticion_ = fin >= 0 ? datos.mid(fin + 4) : QByteArray();
                const QByteArray cuerpo = get ? get_ : cuerpo_;
                const int estado = get ? 200 : estado_;
                const QByteArray tipo = get ? QByteArray("text/xml") : tipo_;
                respuesta = "HTTP/1.1 " + QByteArray::number(estado) + " X\r\nContent-Type: " + tipo
                    + "\r\nContent-Length: " + QByteArray::number(cuerpo.size()) + "\r\nConnection: close\r\n\r\n" + cuerpo;
            }
            // Counted before the reply is written, so a client that has its answer finds the
            // request already recorded.
            ++peticiones_;
            SSL_write(ssl, respuesta.constData(), int(respuesta.size()));
            SSL_shutdown(ssl);
        }
        // A failed handshake leaves entries in this thread's OpenSSL error queue; they are dropped
        // before the next connection.
        ERR_clear_error();
        SSL_free(ssl);
        ::close(c);
    }
}

QByteArray RespuestaSII(bool emitidas, const QString& estado, const QString& codigo, const QString& descripcion,
                        const QString& csv, int lineas)
{
    const QString ns = QStringLiteral("https://www2.agenciatributaria.gob.es/static_files/common/internet/dep/aplicaciones/es/aeat/ssii/fact/ws/RespuestaSuministro.xsd");
    QString x = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><env:Envelope xmlns:env=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                               "<env:Header/><env:Body><siiR:RespuestaLRFacturas%1 xmlns:siiR=\"%2\">")
                    .arg(emitidas ? "Emitidas" : "Recibidas", ns);
    if (!csv.isEmpty())
        x += QStringLiteral("<siiR:CSV>%1</siiR:CSV>").arg(csv);
    // The state of the whole submission is fixed at Correcto even when the record is refused, so
    // the client has to read the record's own state.
    x += QStringLiteral("<siiR:EstadoEnvio>Correcto</siiR:EstadoEnvio>");
    for (int i = 0; i < lineas; ++i) {
        // Values go in unescaped, which lets a test pass markup as the state to produce an answer
        // that cannot be read.
        x += QStringLiteral("<siiR:RespuestaLinea><siiR:EstadoRegistro>%1</siiR:EstadoRegistro>").arg(estado);
        if (!codigo.isEmpty())
            x += QStringLiteral("<siiR:CodigoErrorRegistro>%1</siiR:CodigoErrorRegistro><siiR:DescripcionErrorRegistro>%2</siiR:DescripcionErrorRegistro>")
                     .arg(codigo, descripcion);
        x += QStringLiteral("</siiR:RespuestaLinea>");
    }
    x += QStringLiteral("</siiR:RespuestaLRFacturas%1></env:Body></env:Envelope>").arg(emitidas ? "Emitidas" : "Recibidas");
    return x.toUtf8();
}

}
