// The Portic web-service client against a local service: envelope, replies, faults, HTTP
// errors, TLS trust; the pending-list reader and the payload decoding.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QJsonArray>

#include "ptclink/ciclo/ClientePortic.h"
#include "ptclink/ciclo/tests/ServidorPortic.h"

using namespace ptclink;

namespace {

// Runs f and returns the text of the std::exception it throws, or an empty string when it returns
// normally. A call that wrongly succeeds therefore shows up as a text mismatch. Anything not
// derived from std::exception passes through and fails the test.
QString errorDe(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        // Messages carry accents, so the bytes are read as UTF-8 to match the literals in the
        // expectations.
        return QString::fromUtf8(e.what());
    }
    return {};
}

// Base script for the local service, which the tests adjust before starting it. The message
// identifier selects the outcome: "7" replies normally, "8" gives a SOAP fault, "9" an HTTP 503
// and "10" a dropped connection. Changing a value here breaks the literals expected further down.
QJsonObject configBasica()
{
    return QJsonObject{{"authenticate", QJsonArray{"00|TICKET-1"}},
                       {"pending", QJsonArray{QJsonArray{}}},
                       {"messages", QJsonObject{{"7", QJsonArray{QJsonObject{{"reply", "00|PHg+PC94Pg=="}}}},
                                                {"8", QJsonArray{QJsonObject{{"fault", "Sesión caducada"}}}},
                                                {"9", QJsonArray{QJsonObject{{"http", 503}}}},
                                                {"10", QJsonArray{QJsonObject{{"drop", true}}}}}}};
}

} // namespace

TEST(LeeListaPendientes, ItemsAndServerDate)
{
    struct Caso {
        QString carga;
        QStringList ids;
        QString fecha;
    };
    // The last item is the date and each earlier one is cut at its first dot, so
    // "12345.fichero.xml" gives "12345". An item without a dot, such as "ABC", still yields an
    // entry, an empty one. Spaces, tabs and line breaks separate like commas, except that a comma
    // inside quotes belongs to the item, and blank items are dropped.
    const QList<Caso> casos = {
        {"12345.fichero.xml,20231102140400", {"12345"}, "20231102140400"},
        {"202311021404", {}, "202311021404"},
        {"ABC,1.x,20231102", {"", "1"}, "20231102"},
        {"\"4.a,b\",5.c 20231102", {"4", "5"}, "20231102"},
        {"\"6.\"\"q\"\".xml\"\r\n20231102", {"6"}, "20231102"},
        {" , 7.x ,\t20231102 ", {"7"}, "20231102"},
    };
    for (const Caso& c : casos) {
        const ListaPendientes l = LeeListaPendientes(c.carga);
        EXPECT_EQ(l.identificadores, c.ids) << c.carga.toStdString();
        EXPECT_EQ(l.fechaServidor, c.fecha) << c.carga.toStdString();
    }
    // With nothing but separators there is no item left to be the date, so the reader must throw
    // rather than return an empty list.
    EXPECT_FALSE(errorDe([] { LeeListaPendientes(QStringLiteral(" ,, ")); }).isEmpty());
}

TEST(RespuestaPortic, StatusAndPayload)
{
    EXPECT_TRUE(RespuestaPortic{"00|abc"}.correcta());
    EXPECT_EQ(RespuestaPortic{"00|abc"}.carga(), "abc");
    // A reply without a bar has an empty payload.
    EXPECT_EQ(RespuestaPortic{"01"}.carga(), "");
    EXPECT_FALSE(RespuestaPortic{"0"}.correcta());
}

TEST(DecodificaBase64, DeclaredEncodingAndRefusals)
{
    const QString utf8 = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>Depósito</a>");
    EXPECT_EQ(DecodificaBase64(QString::fromLatin1(utf8.toUtf8().toBase64())), utf8);
    // Line breaks inside the Base64 text are ignored.
    QString partido = QString::fromLatin1(utf8.toUtf8().toBase64());
    // Position 8 falls between two groups of four characters.
    partido.insert(8, QStringLiteral("\r\n"));
    EXPECT_EQ(DecodificaBase64(partido), utf8);
    // The escape \xF3 ends at the "s", which is not a hex digit. That lone byte is invalid as
    // UTF-8, so the expected text only comes out if the declared encoding is honoured.
    const QByteArray latin = QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>Dep\xF3sito</a>");
    EXPECT_EQ(DecodificaBase64(QString::fromLatin1(latin.toBase64())), QString::fromLatin1(latin));
    EXPECT_EQ(DecodificaBase64(QString()), QString());
    // In order: plain prose, one missing padding character, a character outside the alphabet, and
    // data after the padding. The last has 16 characters, a multiple of four, so a length check
    // alone would let it through.
    for (const char* malo : {"Mensaje no disponible", "PHg+PC94Pg=", "PHg+PC9*Pg==", "PHg+PC94Pg==PHg+"})
        EXPECT_EQ(errorDe([&] { DecodificaBase64(QString::fromLatin1(malo)); }),
                  QStringLiteral("El mensaje recibido no es un texto Base64 válido."))
            << malo;
}

TEST(ClientePortic, RpcEncodedEnvelopeAndReplies)
{
    ServidorPortic s;
    const QString fallo = s.arranca(configBasica());
    // A non-empty result from arranca is the reason the service could not start; the test is then
    // skipped, not failed, and nothing after this line runs.
    if (!fallo.isEmpty()) GTEST_SKIP() << fallo.toStdString();
    const ClientePortic c({s.url(), {}});
    // The password holds characters that XML reserves; the parameter check below proves they
    // arrive intact after escaping.
    EXPECT_EQ(c.authenticate("usuario", "clave<&>", "ESB12345678").texto, "00|TICKET-1");
    EXPECT_EQ(c.getMessage("TICKET-1", "ESB12345678", "7").carga(), "PHg+PC94Pg==");
    // Taken before the failing calls further down, so exactly two requests are expected. The size
    // is asserted because p[0] and p[1] are indexed next.
    const QList<QJsonObject> p = s.peticiones();
    ASSERT_EQ(p.size(), 2);
    EXPECT_EQ(p[0].value("ns").toString(), "urn:PortICWS");
    EXPECT_EQ(p[0].value("path").toString(), "/soap/servlet/rpcrouter");
    EXPECT_EQ(p[0].value("soapaction").toString(), "\"\"");
    EXPECT_EQ(p[0].value("content_type").toString(), "text/xml; charset=utf-8");
    EXPECT_EQ(p[0].value("params").toArray(),
              (QJsonArray{QJsonArray{"codigoUsuario", "usuario"}, QJsonArray{"password", "clave<&>"},
                          QJsonArray{"paisNifConfig", "ESB12345678"}}));
    EXPECT_EQ(p[1].value("params").toArray(),
              (QJsonArray{QJsonArray{"securityToken", "TICKET-1"}, QJsonArray{"company", "ESB12345678"}, QJsonArray{"ID", "7"}}));

    EXPECT_EQ(errorDe([&] { c.getMessage("T", "C", "8"); }), "El servicio web ha devuelto un error (SOAP-ENV:Server): Sesión caducada");
    EXPECT_EQ(errorDe([&] { c.getMessage("T", "C", "9"); }), "El servicio web ha respondido con el error HTTP 503.");
    // Only the start is compared, leaving the transport detail after it free to vary.
    EXPECT_TRUE(errorDe([&] { c.getMessage("T", "C", "10"); }).startsWith("Error de comunicación con el servicio web"));
}

TEST(ClientePortic, PendingListSendsTheFromDate)
{
    ServidorPortic s;
    QJsonObject config = configBasica();
    config["pending"] = QJsonArray{"00|1.a.xml,20231102140400"};
    const QString fallo = s.arranca(config);
    if (!fallo.isEmpty()) GTEST_SKIP() << fallo.toStdString();
    const ClientePortic c({s.url(), {}});
    EXPECT_EQ(c.getPendingMessages("T", "ESB1", QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9))).carga(), "1.a.xml,20231102140400");
    // Parameters are recorded as name and value pairs, so this reads the value of the third one.
    // 07:08:09 on 5 March 2024 becomes 202403050708: fields are zero-padded and the seconds are
    // dropped.
    EXPECT_EQ(s.peticiones().at(0).value("params").toArray().at(2).toArray().at(1).toString(), "202403050708");
}

TEST(ClientePortic, SelfSignedCertificateRefusedUnlessTrusted)
{
    ServidorPortic s;
    const QString fallo = s.arranca(configBasica(), true);
    if (!fallo.isEmpty()) GTEST_SKIP() << fallo.toStdString();
    // Each refusal says what was wrong with the certificate: one nobody vouches for, or one of
    // another address.
    QString porNombre = s.url();
    // The same service is reached under a name its certificate does not cover.
    porNombre.replace(QStringLiteral("127.0.0.1"), QStringLiteral("localhost"));
    const struct {
        QString url, ca, motivo;
    } casos[] = {
        {s.url(), {}, "el certificado del servidor está firmado por él mismo y no es de confianza"},
        {porNombre, s.certificado(), "el certificado del servidor no es válido para esta dirección"},
    };
    for (const auto& k : casos) {
        const QString error = errorDe([&] { ClientePortic({k.url, k.ca}).authenticate("u", "p", "ES1"); });
        EXPECT_TRUE(error.startsWith(QStringLiteral("Error de comunicación con el servicio web %1: %2").arg(k.url, k.motivo)))
            << error.toStdString();
    }
    // Neither refused attempt may have delivered its credentials. This has to precede the
    // successful call below, which does reach the service.
    EXPECT_EQ(s.llamadas("authenticate"), 0);
    EXPECT_EQ(ClientePortic({s.url(), s.certificado()}).authenticate("u", "p", "ES1").texto, "00|TICKET-1");
}

// A peer that answers 2 bytes a second: the pending list ends at its 30 s deadline (the whole
// call, not only a silence), with the reason in Spanish and libcurl's own text after it.
TEST(ClientePortic, ASlowPeerEndsTheCallAtItsDeadline)
{
    ServidorPortic s;
    QJsonObject config = configBasica();
    // The reply text alone is 224 characters, about 112 s at this rate, far beyond the deadline,
    // while bytes keep arriving.
    config["pending"] = QJsonArray{QJsonObject{{"reply", QStringLiteral("00|") + QString(200, QLatin1Char('1')) + ".a.xml,20231102140400"},
                                               {"rate", 2}}};
    const QString fallo = s.arranca(config);
    if (!fallo.isEmpty()) GTEST_SKIP() << fallo.toStdString();
    const ClientePortic c({s.url(), {}});
    QElapsedTimer reloj;
    reloj.start();
    const QString error = errorDe([&] { c.getPendingMessages("T", "ESB1", QDateTime(QDate(2024, 3, 5), QTime(7, 8))); });
    const qint64 ms = reloj.elapsed();
    // The lower bound rules out a call that failed early for another reason; the upper one leaves
    // some slack yet stays well short of the time the full reply would need.
    EXPECT_GE(ms, 29000);
    EXPECT_LT(ms, 36000);
    EXPECT_TRUE(error.startsWith(QStringLiteral("Error de comunicación con el servicio web %1: se ha agotado el tiempo de espera "
                                                "de 30 s (curl: ").arg(s.url())))
        << error.toStdString();
}
