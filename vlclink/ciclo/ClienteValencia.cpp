/*
 * Calls the peer's login and transport services over SOAP. Each operation hands its parameters to
 * llama, which wraps them in an envelope, posts it and returns the raw answer; LeeResultado then
 * rejects faults and unexpected answers before the result is read as a text, a boolean or a
 * DataSet. Failures found on the way are thrown as ErrorValencia. The caller keeps the session
 * ticket and passes it to every operation but Login. The object remembers the last request and
 * answer, masked, and every call overwrites them.
 */
#include "vlclink/ciclo/ClienteValencia.h"

#include "servicehost/EnvioSoap.h"
#include "vlclink/DataDocBuilder.h"
#include "xml/XmlDocument.h"
#include "xml/XmlError.h"

#include <QRegularExpression>

namespace vlclink {

namespace {

// The same limit serves for receiving an answer and for parsing it, and it is the DataSet's own,
// so the three stay in step.
constexpr qsizetype kMaxRespuesta = tDNdataSet::kMaxAnswerBytes;
constexpr long kConexionMs = 30000;
// kEsperaConciliacionMs in CicloValencia.h relies on this: its 180000 ms are these 120000 and a
// margin of 60000. A longer deadline needs a longer wait there, or a row still being uploaded
// could be sent twice.
constexpr long kPlazoMs = 120000;   // the whole call

// The SOAP fault of an answer, as text; empty when it is none.
QString textoFallo(const XmlElement& cuerpo)
{
    const XmlElement fallo = cuerpo.child("Fault");
    if (!fallo) return {};
    // SOAP 1.1: faultcode and faultstring; SOAP 1.2 (some proxies answer so): Code/Value and Reason/Text.
    QString codigo = fallo.child("Code").child("Value").isNull() ? QString() : fallo.child("Code").child("Value").text().trimmed();
    QString texto = fallo.child("Reason").child("Text").isNull() ? QString() : fallo.child("Reason").child("Text").text().trimmed();
    // The SOAP 1.1 names fill in only what the 1.2 form left empty.
    if (codigo.isEmpty() && fallo.child("faultcode")) codigo = fallo.child("faultcode").text().trimmed();
    if (texto.isEmpty() && fallo.child("faultstring")) texto = fallo.child("faultstring").text().trimmed();
    return servicehost::TextoFalloSoap(codigo, texto);
}

XmlElement cuerpoDe(const XmlDocument& doc)
{
    const XmlElement sobre = doc.root();
    // Only the local name is compared, so any prefix, and the envelope of either SOAP version, is
    // accepted.
    if (!sobre || sobre.localName() != QLatin1String("Envelope"))
        throw ErrorValencia(QStringLiteral("Respuesta no válida del servicio web: no es un mensaje SOAP."), false, true);
    const XmlElement cuerpo = sobre.child("Body");
    if (!cuerpo) throw ErrorValencia(QStringLiteral("Respuesta no válida del servicio web: falta el cuerpo del mensaje SOAP."), false, true);
    return cuerpo;
}

XmlDocument lee(const QByteArray& datos)
{
    try {
        XmlLimits limites;
        limites.maxBytes = kMaxRespuesta;
        return XmlDocument::fromBytes(datos, limites);
    } catch (const XmlError& e) {
        throw ErrorValencia(QStringLiteral("Respuesta no válida del servicio web: %1").arg(QString::fromUtf8(e.what())), false, true);
    }
}

// The DataSet an answer carries.
std::unique_ptr<tDNdataSet> dataSetDe(const QByteArray& respuesta)
{
    // The whole answer goes to the DataSet, envelope included, so the callers run LeeResultado
    // first: a fault is then reported as such and not as a DataSet that cannot be read.
    auto ds = std::make_unique<tDNdataSet>();
    try {
        ds->CreateFromBytes(respuesta);
    } catch (const XmlError& e) {
        throw ErrorValencia(QStringLiteral("Respuesta no válida del servicio web: %1").arg(QString::fromUtf8(e.what())));
    }
    return ds;
}

bool booleano(const QString& texto)
{
    const QString t = texto.trimmed();
    // Both XML Schema spellings of true count. Anything else is false, also the empty text of a
    // missing result.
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
        "<soap:Envelope xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
        "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
        "<soap:Body>");
    // The namespace is declared as the default on the operation element, so the parameters inside
    // belong to it without a prefix.
    s += QStringLiteral("<%1 xmlns=\"%2\">").arg(operacion, QLatin1String(ns));
    // The two-argument arg replaces both places in one pass, so a value that itself holds %1, such
    // as the password a%1b, goes out unchanged; two chained calls would damage it. Escaping keeps
    // & and < in a value from breaking the envelope.
    for (const auto& p : parametros) s += QStringLiteral("<%1>%2</%1>").arg(p.first, p.second.toHtmlEscaped());
    s += QStringLiteral("</%1></soap:Body></soap:Envelope>").arg(operacion);
    return s.toUtf8();
}

QByteArray ClienteValencia::SoapAction(const char* ns, const QString& operacion)
{
    return QByteArray(ns) + '/' + operacion.toUtf8();
}

QString ClienteValencia::Enmascara(const QString& soap)
{
    // Matches the opening tag with or without a prefix or attributes, then the value up to the
    // next <. Escaped text holds no bare <, so the whole value is covered. The tag stays and the
    // value becomes three asterisks whatever its length. A new secret parameter must be added to
    // this list.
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
    // An element where a text was expected is an answer that cannot be read, not a crash.
    try {
        return leeResultado(respuesta, operacion, texto);
    } catch (const XmlError& e) {
        throw ErrorValencia(QStringLiteral("Respuesta no válida del servicio web: %1").arg(QString::fromUtf8(e.what())));
    }
}

QString ClienteValencia::leeResultado(const QByteArray& respuesta, const QString& operacion, bool texto)
{
    const XmlDocument doc = lee(respuesta);
    const XmlElement cuerpo = cuerpoDe(doc);
    const QString fallo = textoFallo(cuerpo);
    if (!fallo.isEmpty()) throw ErrorValencia(fallo);
    const XmlElement r = cuerpo.firstChildElement();
    // The answer must be named after the operation called: Upload accepts UploadResponse and
    // nothing else.
    if (!r || r.localName() != operacion + QLatin1String("Response"))
        throw ErrorValencia(QStringLiteral("Respuesta no válida del servicio web: se esperaba %1Response.").arg(operacion), false, true);
    const XmlElement valor = r.child(operacion + QStringLiteral("Result"));
    // A missing result gives an empty text, not an error. With texto false the value is not read
    // at all, since a DataSet result holds elements, which cannot be taken as text.
    return valor && texto ? valor.text() : QString();
}

QByteArray ClienteValencia::llama(const QString& url, const char* ns, const QString& operacion,
                                  const QList<QPair<QString, QString>>& parametros)
{
    // Cleared first, so that a call that fails early does not show the exchange of the one before.
    ultimaPeticion_.clear();
    ultimaRespuesta_.clear();
    servicehost::PeticionSoap peticion;
    peticion.url = url;
    peticion.ficheroCA = destino_.ficheroCA;
    peticion.cuerpo = Sobre(ns, operacion, parametros);
    peticion.cabeceras = {"Content-Type: text/xml; charset=utf-8", "SOAPAction: \"" + SoapAction(ns, operacion) + '"'};
    peticion.conexionMs = kConexionMs;
    peticion.plazoMs = kPlazoMs;
    peticion.maxRespuesta = kMaxRespuesta;
    // Stored before sending, and the answer before it is checked, so that a failed call can still
    // be logged with its exchange.
    ultimaPeticion_ = Enmascara(QString::fromUtf8(peticion.cuerpo));
    const servicehost::RespuestaSoap r = servicehost::EnviaSoap(peticion);
    ultimaRespuesta_ = Enmascara(QString::fromUtf8(r.datos));
    // The sent flag travels with the error, so the caller can tell a request that may have reached
    // the peer from one that never left.
    if (!r.error.isEmpty()) throw ErrorValencia(r.error, r.enviada, true);
    if (r.http >= 400) {
        // A SOAP fault travels with an error status and says more than the status.
        try {
            const XmlDocument doc = XmlDocument::fromBytes(r.datos);
            const QString fallo = textoFallo(cuerpoDe(doc));
            if (!fallo.isEmpty()) throw ErrorValencia(fallo);
        } catch (const XmlError&) {
        } catch (const ErrorValencia& e) {
            // The fault thrown just above is caught here too and goes on to the caller. The errors
            // of cuerpoDe are dropped, so a 502 with an HTML page ends as the plain status error
            // below.
            if (servicehost::EsFalloSoap(e.mensaje())) throw;
        }
        throw ErrorValencia(servicehost::TextoErrorHttp(r.http), false, true);
    }
    return r.datos;
}

std::unique_ptr<tDNdataSet> ClienteValencia::Login(const QString& userLogin, const QString& password, const QString& organizationCode)
{
    const QByteArray r = llama(destino_.login(), kNsLogin, QStringLiteral("Login"),
                               {{QStringLiteral("UserLogin"), userLogin},
                                {QStringLiteral("Password"), password},
                                {QStringLiteral("OrganizationCode"), organizationCode}});
    // Called for its checks alone: it throws on a fault, and the data is read from the same bytes
    // afterwards.
    LeeResultado(r, QStringLiteral("Login"), false);
    return dataSetDe(r);
}

std::unique_ptr<tDNdataSet> ClienteValencia::ListMessages(MessageStates pending, MessageDirection direccion, const QString& sessionTicket)
{
    // Indexed by the enumerator's number, so the order must follow the declaration of
    // MessageStates.
    static const char* const estados[] = {"NoPending", "Pending", "All"};
    const QByteArray r = llama(destino_.transporte(), kNsTransporte, QStringLiteral("ListMessages"),
                               {{QStringLiteral("Pending"), QLatin1String(estados[int(pending)])},
                                {QStringLiteral("In"), direccion == MessageDirection::In_ ? QStringLiteral("In") : QStringLiteral("Out")},
                                {QStringLiteral("SessionTicket"), sessionTicket}});
    LeeResultado(r, QStringLiteral("ListMessages"), false);
    return dataSetDe(r);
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
    // The strict decoding below stops at any character outside the alphabet, line breaks included,
    // so these go first: QUJD and REVG on two lines join into QUJDREVG and decode to ABCDEF. An
    // empty result decodes without error to an empty text.
    b64.removeIf([](char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n'; });
    const auto bytes = QByteArray::fromBase64Encoding(b64, QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes) throw ErrorValencia(QStringLiteral("El mensaje descargado no es un texto Base64 válido."));
    return TextoDescargado(*bytes);
}

bool ClienteValencia::Upload(const QString& xml, const QString& sessionTicket)
{
    QByteArray bytes = xml.toUtf8();
    // A leading byte order mark is dropped before encoding, the counterpart of TextoDescargado.
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    const QByteArray r = llama(destino_.transporte(), kNsTransporte, QStringLiteral("Upload"),
                               {{QStringLiteral("ByteArray"), QString::fromLatin1(bytes.toBase64())},
                                {QStringLiteral("SessionTicket"), sessionTicket}});
    // False means the service answered without accepting the message; a fault or a failed exchange
    // throws instead.
    return booleano(LeeResultado(r, QStringLiteral("Upload")));
}

} // namespace vlclink
