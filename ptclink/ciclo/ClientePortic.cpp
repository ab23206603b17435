/*
 * Turns each service operation into one HTTP exchange: it builds the request envelope as text,
 * posts it and reduces the answering envelope to the single string it returns. The public
 * operations share one call path, which also separates failures of the exchange from faults the
 * peer reports. The caller splits the returned string into status and payload and hands a good
 * payload to the free functions at the end, which read the pending list or decode a message. The
 * client stores its destination but no ticket, so authentication comes first and its ticket is
 * passed into the later calls.
 */
#include "ptclink/ciclo/ClientePortic.h"

#include "base/Windows1252.h"
#include "portmessages/PorticUtil.h"
#include "servicehost/EnvioSoap.h"
#include "xml/XmlDocument.h"
#include "xml/XmlError.h"

#include <QRegularExpression>
#include <memory>

namespace ptclink {

namespace {

// 64 MiB is 67,108,864 bytes, handed to the transport as the size limit of one answer. Base64
// spends four characters on three bytes, so a message of just under 48 MiB still fits.
constexpr qsizetype kMaxRespuesta = 64 * 1024 * 1024;
// Time-outs of the calls that take the transport's defaults: connection, and the whole call.
constexpr long kConexionDefectoMs = 60000;
constexpr long kPlazoDefectoMs = 60000;
// The pending list: 30 s to connect and 30 s for the whole call.
constexpr long kConexionListaMs = 30000;
constexpr long kPlazoListaMs = 30000;

// Parameter values go into the envelope as element text, so a password holding an ampersand or a
// less-than sign would otherwise make the request malformed.
QString escapa(const QString& s)
{
    return s.toHtmlEscaped();
}

} // namespace

ClientePortic::ClientePortic(DestinoPortic destino)
    : destino_(std::move(destino))
{
}

QByteArray ClientePortic::sobre(const QString& operacion, const QList<QPair<QString, QString>>& parametros)
{
    QString s = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
        "xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\">"
        "<SOAP-ENV:Body SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">");
    s += QStringLiteral("<NS1:%1 xmlns:NS1=\"urn:PortICWS\">").arg(operacion);
    // The two-argument form of arg fills both places in one pass, so a value that itself holds
    // "%1" is sent as typed. Chained calls would replace it with the parameter's name.
    for (const auto& p : parametros)
        s += QStringLiteral("<%1 xsi:type=\"xsd:string\">%2</%1>").arg(p.first, escapa(p.second));
    s += QStringLiteral("</NS1:%1></SOAP-ENV:Body></SOAP-ENV:Envelope>").arg(operacion);
    return s.toUtf8();
}

QString ClientePortic::leeRespuesta(const QByteArray& datos, const QString& operacion)
{
    XmlDocument doc;
    try {
        doc = XmlDocument::fromBytes(datos);
    } catch (const XmlError& e) {
        throw ErrorPortic(QStringLiteral("Respuesta no válida del servicio web: %1").arg(QString::fromUtf8(e.what())));
    }
    const XmlElement sobre = doc.root();
    if (!sobre || sobre.localName() != QLatin1String("Envelope"))
        throw ErrorPortic(QStringLiteral("Respuesta no válida del servicio web: no es un mensaje SOAP."));
    const XmlElement cuerpo = sobre.child("Body");
    if (!cuerpo)
        throw ErrorPortic(QStringLiteral("Respuesta no válida del servicio web: falta el cuerpo del mensaje SOAP."));
    // Looked for before the response element: a fault is also a child of the body and would
    // otherwise be reported as an unexpected response, losing the peer's code and text.
    if (const XmlElement fallo = cuerpo.child("Fault")) {
        const QString codigo = fallo.child("faultcode").text().trimmed();
        const QString texto = fallo.child("faultstring").text().trimmed();
        throw ErrorPortic(servicehost::TextoFalloSoap(codigo, texto));
    }
    const XmlElement respuesta = cuerpo.firstChildElement();
    if (!respuesta || respuesta.localName() != operacion + QLatin1String("Response"))
        throw ErrorPortic(QStringLiteral("Respuesta no válida del servicio web: se esperaba %1Response.").arg(operacion));
    // The returned value is found by position and its element name is not checked. Without one the
    // result is an empty string, whose status is not "00", so the caller sees a failure.
    const XmlElement valor = respuesta.firstChildElement();
    return valor ? valor.text() : QString();
}

RespuestaPortic ClientePortic::llama(const QString& operacion, const QList<QPair<QString, QString>>& parametros,
                                     long conexionMs, long plazoMs) const
{
    servicehost::PeticionSoap peticion;
    peticion.url = destino_.url;
    peticion.ficheroCA = destino_.ficheroCA;
    peticion.cuerpo = sobre(operacion, parametros);
    peticion.cabeceras = {"Content-Type: text/xml; charset=utf-8", "SOAPAction: \"\""};
    peticion.conexionMs = conexionMs;
    peticion.plazoMs = plazoMs;
    peticion.maxRespuesta = kMaxRespuesta;
    const servicehost::RespuestaSoap r = servicehost::EnviaSoap(peticion);
    // The last argument marks a failure of the exchange itself, which the caller must not count
    // against the message being asked for.
    if (!r.error.isEmpty()) throw ErrorPortic(r.error, r.enviada, true);
    try {
        const QString texto = leeRespuesta(r.datos, operacion);
        // Checked after the envelope is read, so that a fault sent with status 500 keeps its own
        // text. The handler below lets this error through unchanged because it is marked as the
        // exchange's.
        if (r.http >= 400) throw ErrorPortic(servicehost::TextoErrorHttp(r.http), false, true);
        return RespuestaPortic{texto};
    } catch (const ErrorPortic& e) {
        // A SOAP fault travels with status 500 and says more than the status; anything else
        // (an HTTP error page, an answer that is no SOAP message) is a failed exchange.
        if (servicehost::EsFalloSoap(e.mensaje()) || e.delIntercambio()) throw;
        // An HTML page sent with 503 fails as XML, and the status text replaces the parser's
        // complaint. With status 200 the complaint itself is kept.
        throw ErrorPortic(r.http >= 400 ? servicehost::TextoErrorHttp(r.http) : e.mensaje(), false, true);
    }
}

RespuestaPortic ClientePortic::authenticate(const QString& codigoUsuario, const QString& password,
                                            const QString& paisNifConfig) const
{
    return llama(QStringLiteral("authenticate"),
                 {{QStringLiteral("codigoUsuario"), codigoUsuario},
                  {QStringLiteral("password"), password},
                  {QStringLiteral("paisNifConfig"), paisNifConfig}},
                 kConexionDefectoMs, kPlazoDefectoMs);
}

RespuestaPortic ClientePortic::getPendingMessages(const QString& securityToken, const QString& company,
                                                  const QDateTime& desde) const
{
    return llama(QStringLiteral("getPendingMessages"),
                 {{QStringLiteral("securityToken"), securityToken},
                  {QStringLiteral("company"), company},
                  {QStringLiteral("from"), PorticUtil::DateTimeToFechaEDI(desde)}},
                 kConexionListaMs, kPlazoListaMs);
}

RespuestaPortic ClientePortic::getMessage(const QString& securityToken, const QString& company, const QString& id) const
{
    return llama(QStringLiteral("getMessage"),
                 {{QStringLiteral("securityToken"), securityToken},
                  {QStringLiteral("company"), company},
                  {QStringLiteral("ID"), id}},
                 kConexionDefectoMs, kPlazoDefectoMs);
}

// Scans the payload once, item by item. The text 1.a.xml,"2,x.b",20231102140400 gives the
// identifiers "1" and "2,x" and the date 20231102140400.
ListaPendientes LeeListaPendientes(const QString& carga)
{
    QStringList items;
    const qsizetype n = carga.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = carga.at(i);
        // Runs of separators are skipped together, so "1.a,,2.b" holds two items and no empty one
        // between them.
        if (c == QLatin1Char(',') || c.unicode() <= 0x20) {
            ++i;
            continue;
        }
        QString item;
        if (c == QLatin1Char('"')) {
            ++i;
            while (i < n) {
                if (carga.at(i) == QLatin1Char('"')) {
                    if (i + 1 < n && carga.at(i + 1) == QLatin1Char('"')) {
                        item += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += carga.at(i++);
            }
            // Whatever follows the closing quote up to a separator belongs to the item.
            while (i < n && carga.at(i) != QLatin1Char(',') && carga.at(i).unicode() > 0x20) item += carga.at(i++);
        } else {
            while (i < n && carga.at(i) != QLatin1Char(',') && carga.at(i).unicode() > 0x20) item += carga.at(i++);
        }
        items << item;
    }
    if (items.isEmpty())
        throw ErrorPortic(QStringLiteral("La lista de mensajes pendientes está vacía: falta la fecha del servidor."));
    ListaPendientes l;
    // Taken off before the loop, so the date is not read as an entry. A payload of just a date is
    // valid and gives no identifiers.
    l.fechaServidor = items.takeLast();
    for (const QString& item : std::as_const(items)) {
        const qsizetype punto = item.indexOf(QLatin1Char('.'));
        // An entry without a full stop is kept with an empty identifier, so the result still has
        // one place per entry.
        l.identificadores << (punto < 0 ? QString() : item.left(punto));
    }
    return l;
}

QString DecodificaBase64(const QString& texto)
{
    QByteArray limpio = texto.toLatin1();
    limpio.removeIf([](char c) { return c == '\r' || c == '\n'; });
    static const QRegularExpression alfabeto(QStringLiteral("^[A-Za-z0-9+/]*={0,2}$"));
    // After the line breaks are gone, valid Base64 comes in groups of four: "QUJD" decodes to
    // "ABC". An empty text passes and gives an empty message.
    if (limpio.size() % 4 != 0 || !alfabeto.match(QString::fromLatin1(limpio)).hasMatch()
        || texto.size() != QString::fromLatin1(texto.toLatin1()).size())
        throw ErrorPortic(QStringLiteral("El mensaje recibido no es un texto Base64 válido."));
    const auto r = QByteArray::fromBase64Encoding(limpio, QByteArray::AbortOnBase64DecodingErrors);
    if (!r) throw ErrorPortic(QStringLiteral("El mensaje recibido no es un texto Base64 válido."));
    const QByteArray& bytes = *r;
    // The declaration, when there is one, names the encoding; XML without one is UTF-8.
    static const QRegularExpression declaracion(QStringLiteral("^\\s*<\\?xml[^>]*encoding\\s*=\\s*[\"']([^\"']+)[\"']"));
    // Reading the first 200 bytes as Latin-1 maps each byte to one character, so the search works
    // before the real encoding is known.
    const auto m = declaracion.match(QString::fromLatin1(bytes.left(200)));
    const QString codificacion = m.hasMatch() ? m.captured(1).toLower() : QString();
    const bool unByte = codificacion == QLatin1String("iso-8859-1") || codificacion == QLatin1String("latin1")
        || codificacion == QLatin1String("windows-1252") || codificacion == QLatin1String("iso-8859-15");
    if (unByte) return windows1252::decode(bytes);
    QByteArray utf8 = bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
    // Invalid bytes show up here as the replacement character. The test below also looks for its
    // own encoding, EF BF BD, because a valid message may contain that character.
    const QString s = QString::fromUtf8(utf8);
    // Bytes that are not UTF-8 are read as the single-byte page rather than dropped.
    if (s.contains(QChar::ReplacementCharacter) && !utf8.contains("\xEF\xBF\xBD")) return windows1252::decode(bytes);
    return s;
}

} // namespace ptclink
