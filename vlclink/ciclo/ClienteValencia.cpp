#include "vlclink/ciclo/ClienteValencia.h"

#include "vlclink/DataDocBuilder.h"
#include "xml/XmlDocument.h"
#include "xml/XmlError.h"

#include <QRegularExpression>
#include <curl/curl.h>

namespace vlclink {

namespace {

constexpr qsizetype kMaxRespuesta = tDNdataSet::kMaxAnswerBytes;
constexpr long kConexionMs = 30000;
constexpr long kRecepcionS = 120;

struct Recepcion {
    QByteArray datos;
    bool excedida = false;
};

size_t recibe(char* p, size_t tam, size_t n, void* destino)
{
    auto* r = static_cast<Recepcion*>(destino);
    const size_t total = tam * n;
    if (r->datos.size() + qsizetype(total) > kMaxRespuesta) {
        r->excedida = true;
        return 0;
    }
    r->datos.append(p, qsizetype(total));
    return total;
}

struct CurlLibre {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListaLibre {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// The SOAP fault of an answer, as text; empty when it is none.
QString textoFallo(const XmlElement& cuerpo)
{
    const XmlElement fallo = cuerpo.child("Fault");
    if (!fallo) return {};
    // SOAP 1.2: Code/Value and Reason/Text; SOAP 1.1: faultcode and faultstring.
    QString codigo = fallo.child("Code").child("Value").isNull() ? QString() : fallo.child("Code").child("Value").text().trimmed();
    QString texto = fallo.child("Reason").child("Text").isNull() ? QString() : fallo.child("Reason").child("Text").text().trimmed();
    if (codigo.isEmpty() && fallo.child("faultcode")) codigo = fallo.child("faultcode").text().trimmed();
    if (texto.isEmpty() && fallo.child("faultstring")) texto = fallo.child("faultstring").text().trimmed();
    return QStringLiteral("El servicio web ha devuelto un error (%1): %2").arg(codigo, texto);
}

XmlElement cuerpoDe(const XmlDocument& doc)
{
    const XmlElement sobre = doc.root();
    if (!sobre || sobre.localName() != QLatin1String("Envelope"))
        throw ErrorValencia(QStringLiteral("Respuesta no válida del servicio web: no es un mensaje SOAP."));
    const XmlElement cuerpo = sobre.child("Body");
    if (!cuerpo) throw ErrorValencia(QStringLiteral("Respuesta no válida del servicio web: falta el cuerpo del mensaje SOAP."));
    return cuerpo;
}

XmlDocument lee(const QByteArray& datos)
{
    try {
        XmlLimits limites;
        limites.maxBytes = kMaxRespuesta;
        return XmlDocument::fromBytes(datos, limites);
    } catch (const XmlError& e) {
        throw ErrorValencia(QStringLiteral("Respuesta no válida del servicio web: %1").arg(QString::fromUtf8(e.what())));
    }
}

bool booleano(const QString& texto)
{
    const QString t = texto.trimmed();
    return t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || t == QLatin1String("1");
}

} // namespace

ClienteValencia::ClienteValencia(DestinoValencia destino)
    : destino_(std::move(destino))
{
}

ClienteValencia::~ClienteValencia() = default;

QByteArray ClienteValencia::Sobre(const char* ns, const QString& operacion, const QList<QPair<QString, QString>>& parametros)
{
    QString s = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
        "<soap12:Envelope xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
        "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\">"
        "<soap12:Body>");
    s += QStringLiteral("<%1 xmlns=\"%2\">").arg(operacion, QLatin1String(ns));
    for (const auto& p : parametros) s += QStringLiteral("<%1>%2</%1>").arg(p.first, p.second.toHtmlEscaped());
    s += QStringLiteral("</%1></soap12:Body></soap12:Envelope>").arg(operacion);
    return s.toUtf8();
}

QString ClienteValencia::Enmascara(const QString& soap)
{
    static const QRegularExpression secretos(
        QStringLiteral("(<(?:[A-Za-z_][\\w.-]*:)?(?:UserLogin|Password|SessionTicket|TicketGUID)(?:\\s[^>]*)?>)[^<]*(<)"));
    QString r = soap;
    r.replace(secretos, QStringLiteral("\\1***\\2"));
    return r;
}

QString ClienteValencia::TextoDescargado(const QByteArray& bytes)
{
    static const QByteArray bom("\xEF\xBB\xBF");
    return QString::fromUtf8(bytes.startsWith(bom) ? bytes.mid(bom.size()) : bytes);
}

QString ClienteValencia::LeeResultado(const QByteArray& respuesta, const QString& operacion, bool texto)
{
    const XmlDocument doc = lee(respuesta);
    const XmlElement cuerpo = cuerpoDe(doc);
    const QString fallo = textoFallo(cuerpo);
    if (!fallo.isEmpty()) throw ErrorValencia(fallo);
    const XmlElement r = cuerpo.firstChildElement();
    if (!r || r.localName() != operacion + QLatin1String("Response"))
        throw ErrorValencia(QStringLiteral("Respuesta no válida del servicio web: se esperaba %1Response.").arg(operacion));
    const XmlElement valor = r.child(operacion + QStringLiteral("Result"));
    return valor && texto ? valor.text() : QString();
}

QByteArray ClienteValencia::llama(const QString& url, const char* ns, const QString& operacion,
                                  const QList<QPair<QString, QString>>& parametros)
{
    ultimaPeticion_.clear();
    ultimaRespuesta_.clear();
    static const bool iniciada = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!iniciada) throw ErrorValencia(QStringLiteral("No se ha podido iniciar el cliente HTTP."));
    std::unique_ptr<CURL, CurlLibre> c(curl_easy_init());
    if (!c) throw ErrorValencia(QStringLiteral("No se ha podido iniciar el cliente HTTP."));
    const QByteArray cuerpo = Sobre(ns, operacion, parametros);
    ultimaPeticion_ = Enmascara(QString::fromUtf8(cuerpo));
    const QByteArray tipo = "Content-Type: application/soap+xml; charset=utf-8; action=\"" + QByteArray(ns) + '/'
        + operacion.toUtf8() + '"';
    std::unique_ptr<curl_slist, ListaLibre> cabeceras(curl_slist_append(nullptr, tipo.constData()));
    cabeceras.reset(curl_slist_append(cabeceras.release(), "Expect:"));
    const QByteArray direccion = url.toUtf8();
    const QByteArray ca = destino_.ficheroCA.toLocal8Bit();
    char error[CURL_ERROR_SIZE] = {};
    Recepcion r;
    CURL* h = c.get();
    curl_easy_setopt(h, CURLOPT_URL, direccion.constData());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!ca.isEmpty()) curl_easy_setopt(h, CURLOPT_CAINFO, ca.constData());
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, kConexionMs);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, kRecepcionS);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, cabeceras.get());
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, cuerpo.constData());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, long(cuerpo.size()));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &recibe);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &r);
    const CURLcode codigo = curl_easy_perform(h);
    ultimaRespuesta_ = Enmascara(QString::fromUtf8(r.datos));
    if (codigo != CURLE_OK) {
        if (r.excedida) throw ErrorValencia(QStringLiteral("La respuesta del servicio web es demasiado grande."));
        const QString detalle = error[0] ? QString::fromUtf8(error).trimmed() : QString::fromUtf8(curl_easy_strerror(codigo));
        throw ErrorValencia(QStringLiteral("Error de comunicación con el servicio web %1: %2").arg(url, detalle));
    }
    long http = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &http);
    if (http >= 400) {
        // A SOAP fault travels with an error status and says more than the status.
        try {
            const XmlDocument doc = XmlDocument::fromBytes(r.datos);
            const QString fallo = textoFallo(cuerpoDe(doc));
            if (!fallo.isEmpty()) throw ErrorValencia(fallo);
        } catch (const XmlError&) {
        } catch (const ErrorValencia& e) {
            if (e.mensaje().startsWith(QLatin1String("El servicio web ha devuelto un error"))) throw;
        }
        throw ErrorValencia(QStringLiteral("El servicio web ha respondido con el error HTTP %1.").arg(http));
    }
    return r.datos;
}

std::unique_ptr<tDNdataSet> ClienteValencia::Login(const QString& userLogin, const QString& password, const QString& organizationCode)
{
    const QByteArray r = llama(destino_.login(), kNsLogin, QStringLiteral("Login"),
                               {{QStringLiteral("UserLogin"), userLogin},
                                {QStringLiteral("Password"), password},
                                {QStringLiteral("OrganizationCode"), organizationCode}});
    LeeResultado(r, QStringLiteral("Login"), false);
    auto ds = std::make_unique<tDNdataSet>();
    try {
        ds->CreateFromBytes(r);
    } catch (const XmlError& e) {
        throw ErrorValencia(QStringLiteral("Respuesta no válida del servicio web: %1").arg(QString::fromUtf8(e.what())));
    }
    return ds;
}

std::unique_ptr<tDNdataSet> ClienteValencia::ListMessages(MessageStates pending, MessageDirection direccion, const QString& sessionTicket)
{
    static const char* const estados[] = {"NoPending", "Pending", "All"};
    const QByteArray r = llama(destino_.transporte(), kNsTransporte, QStringLiteral("ListMessages"),
                               {{QStringLiteral("Pending"), QLatin1String(estados[int(pending)])},
                                {QStringLiteral("In"), direccion == MessageDirection::In_ ? QStringLiteral("In") : QStringLiteral("Out")},
                                {QStringLiteral("SessionTicket"), sessionTicket}});
    LeeResultado(r, QStringLiteral("ListMessages"), false);
    auto ds = std::make_unique<tDNdataSet>();
    try {
        ds->CreateFromBytes(r);
    } catch (const XmlError& e) {
        throw ErrorValencia(QStringLiteral("Respuesta no válida del servicio web: %1").arg(QString::fromUtf8(e.what())));
    }
    return ds;
}

bool ClienteValencia::CloseSession(const QString& sessionTicket)
{
    const QByteArray r = llama(destino_.login(), kNsLogin, QStringLiteral("CloseSession"),
                               {{QStringLiteral("SessionTicket"), sessionTicket}});
    return booleano(LeeResultado(r, QStringLiteral("CloseSession")));
}

QString ClienteValencia::Download(const QString& messageGUID, const QString& sessionTicket)
{
    const QByteArray r = llama(destino_.transporte(), kNsTransporte, QStringLiteral("Download"),
                               {{QStringLiteral("MessageGUID"), messageGUID}, {QStringLiteral("SessionTicket"), sessionTicket}});
    QByteArray b64 = LeeResultado(r, QStringLiteral("Download")).toLatin1();
    b64.removeIf([](char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n'; });
    const auto bytes = QByteArray::fromBase64Encoding(b64, QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes) throw ErrorValencia(QStringLiteral("El mensaje descargado no es un texto Base64 válido."));
    return TextoDescargado(*bytes);
}

bool ClienteValencia::Upload(const QString& xml, const QString& sessionTicket)
{
    QByteArray bytes = xml.toUtf8();
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    const QByteArray r = llama(destino_.transporte(), kNsTransporte, QStringLiteral("Upload"),
                               {{QStringLiteral("ByteArray"), QString::fromLatin1(bytes.toBase64())},
                                {QStringLiteral("SessionTicket"), sessionTicket}});
    return booleano(LeeResultado(r, QStringLiteral("Upload")));
}

} // namespace vlclink
