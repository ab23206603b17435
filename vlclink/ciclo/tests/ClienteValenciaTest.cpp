// The Valencia web-service client against a local SOAP 1.1 service: requests, DataSet answers,
// downloaded texts, faults, HTTP errors and dropped connections, and the masking of the
// credentials in the exchange it keeps.
#include <gtest/gtest.h>

#include <QJsonArray>

#include "vlclink/DataDocBuilder.h"
#include "vlclink/ciclo/ClienteValencia.h"
#include "vlclink/ciclo/tests/ServidorValencia.h"

using namespace vlclink;

// Each case runs one string through Enmascara and compares the whole result, so a change outside
// the masked content would show as well.
TEST(ClienteValencia, MaskingLeavesNoCharacterOfCredentialsOrTickets)
{
    struct Caso {
        const char* entrada;
        const char* salida;
    };
    // The password "p&amp;ss" goes as a whole, entity included, while tags, prefixes and
    // attributes stay. SessionTickets keeps its x because a longer name that starts like
    // SessionTicket must not match. <Password/> has no content to replace, but the empty pair
    // <Password></Password> still receives the asterisks.
    const Caso casos[] = {
        {"<Login xmlns=\"x\"><UserLogin>ana</UserLogin><Password>p&amp;ss</Password><OrganizationCode>JSRO</OrganizationCode></Login>",
         "<Login xmlns=\"x\"><UserLogin>***</UserLogin><Password>***</Password><OrganizationCode>JSRO</OrganizationCode></Login>"},
        {"<a:SessionTicket xmlns:a=\"n\">T-1</a:SessionTicket><SessionTickets>x</SessionTickets>",
         "<a:SessionTicket xmlns:a=\"n\">***</a:SessionTicket><SessionTickets>x</SessionTickets>"},
        {"<UserSession diffgr:id=\"UserSession1\"><TicketGUID>9f3c-77</TicketGUID><Name>Ana</Name></UserSession>",
         "<UserSession diffgr:id=\"UserSession1\"><TicketGUID>***</TicketGUID><Name>Ana</Name></UserSession>"},
        {"<Password/><Password></Password>", "<Password/><Password>***</Password>"},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(ClienteValencia::Enmascara(QString::fromUtf8(c.entrada)), QString::fromUtf8(c.salida)) << c.entrada;
}

// CloseSession answers with plain text, so a <b> element inside its result breaks the expected
// shape. It must surface as an ErrorValencia and not as the text "true".
TEST(ClienteValencia, AnAnswerWithElementsWhereTheResultTextGoesIsRefusedAsInvalid)
{
    const QByteArray respuesta(
        "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
        "<CloseSessionResponse xmlns=\"http://www.valenciaportpcs.net/Services/login\"><CloseSessionResult><b>true</b></CloseSessionResult>"
        "</CloseSessionResponse></soap:Body></soap:Envelope>");
    try {
        // The third argument is left at its default, which reads the result as text. Reaching the
        // next line means that nothing was thrown.
        ClienteValencia::LeeResultado(respuesta, QStringLiteral("CloseSession"));
        ADD_FAILURE() << "read";
    } catch (const ErrorValencia& e) {
        // Just the fixed start of the message is compared, and the detail after the colon stays
        // free to change.
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QStringLiteral("Respuesta no válida del servicio web: "))) << e.what();
    }
    // The same answer as a DataSet is not read as text at all.
    EXPECT_EQ(ClienteValencia::LeeResultado(respuesta, QStringLiteral("CloseSession"), false), QString());
}

// The mark is the three bytes EF BB BF at the start of the download, and text without them must
// come through whole.
TEST(ClienteValencia, DownloadedBytesLoseOnlyARealByteOrderMark)
{
    struct Caso {
        QByteArray bytes;
        QString texto;
    };
    // The bytes C3 B1 are an ñ: they begin with a high byte as the mark does, yet nothing may be
    // cut. A download made of the mark alone gives an empty text, the same as no bytes.
    const Caso casos[] = {
        {QByteArray("\xEF\xBB\xBF<?xml version=\"1.0\"?><A>ñ</A>"), QStringLiteral("<?xml version=\"1.0\"?><A>ñ</A>")},
        {QByteArray("<?xml version=\"1.0\"?><A/>"), QStringLiteral("<?xml version=\"1.0\"?><A/>")},
        {QByteArray("\xC3\xB1"), QStringLiteral("ñ")},
        {QByteArray("\xEF\xBB\xBF"), QString()},
        {QByteArray(), QString()},
    };
    // The hexadecimal dump lets a failure show the bytes of the mark, which would not be visible
    // as text.
    for (const Caso& c : casos) EXPECT_EQ(ClienteValencia::TextoDescargado(c.bytes), c.texto) << c.bytes.toHex().constData();
}

// One session runs from Login to CloseSession against the local service. The client's results are
// checked first, then the requests as the service recorded them.
TEST(ClienteValencia, CallsAreSoap11DocumentsWithTheirSoapActionAndAnswersAreRead)
{
    ServidorValencia s;
    // Answers are listed by operation and used in order, so the first CloseSession gives true and
    // the second false. Downloads are configured apart, under the GUID of the message they belong
    // to.
    const QString fallo = s.arranca(QJsonObject{
        {"Login", QJsonArray{QJsonObject{{"tables", QJsonObject{{"UserSession", QJsonArray{QJsonObject{{"TicketGUID", "T-1"}}}}}}}}},
        {"ListMessages", QJsonArray{QJsonObject{{"tables", QJsonObject{{"Messages", QJsonArray{QJsonObject{{"MessageGUID", "G1"}},
                                                                                                QJsonObject{{"MessageGUID", "G2"}}}}}}}}},
        {"CloseSession", QJsonArray{QJsonObject{{"value", "true"}}, QJsonObject{{"value", "false"}}}},
        {"Upload", QJsonArray{QJsonObject{{"value", "true"}}}},
        {"messages", QJsonObject{{"G1", QJsonArray{QJsonObject{{"text", "\xEF\xBB\xBF<A>ñ</A>"}}}},
                                 {"G2", QJsonArray{QJsonObject{{"text", "<B/>"}}}}}}});
    // A non-empty text says why the service could not start; the test is then skipped and not
    // failed.
    if (!fallo.isEmpty()) GTEST_SKIP() << fallo.toStdString();
    ClienteValencia c({s.base(), {}});

    // The password holds <, & and > on purpose: the envelope has to escape them, and the service
    // must recover the same characters.
    const auto login = c.Login(QStringLiteral("ana"), QStringLiteral("clave <&> secreta"), QStringLiteral("JSRO"));
    ASSERT_EQ(login->TableCount(), 1);
    login->GetDataTable(QStringLiteral("UserSession"))->First();
    EXPECT_EQ(login->GetDataTable(QStringLiteral("UserSession"))->AsString(QStringLiteral("TicketGUID")), "T-1");
    // The kept exchange is the masked copy. Searching for "secreta", a part of the password, also
    // catches masking that leaves a piece of it behind.
    EXPECT_FALSE(c.UltimaPeticion().contains(QLatin1String("secreta")));
    EXPECT_FALSE(c.UltimaPeticion().contains(QLatin1String("ana")));
    EXPECT_FALSE(c.UltimaRespuesta().contains(QLatin1String("T-1")));

    const auto lista = c.ListMessages(MessageStates::All, MessageDirection::In_, QStringLiteral("T-1"));
    EXPECT_EQ(lista->GetDataTable(QStringLiteral("Messages"))->RecordCount(), 2);
    // G1 was configured with the three-byte mark in front of <A>, and Download returns the text
    // without it.
    EXPECT_EQ(c.Download(QStringLiteral("G1"), QStringLiteral("T-1")), QStringLiteral("<A>ñ</A>"));
    EXPECT_EQ(c.Download(QStringLiteral("G2"), QStringLiteral("T-1")), QStringLiteral("<B/>"));
    // The text starts with U+FEFF, so the recorded upload can show whether the client dropped it
    // before encoding.
    EXPECT_TRUE(c.Upload(QStringLiteral("\uFEFF<C>é</C>"), QStringLiteral("T-1")));
    EXPECT_TRUE(c.CloseSession(QStringLiteral("T-1")));
    EXPECT_FALSE(c.CloseSession(QStringLiteral("T-1")));

    const QList<QJsonObject> p = s.peticiones();
    // By index, 0 is Login, 1 ListMessages, 2 and 3 the downloads, 4 the upload, and 5 and 6 the
    // two CloseSession calls. The size must hold before the fixed indexes below are used.
    ASSERT_EQ(p.size(), 7);
    EXPECT_EQ(p[0].value("path").toString(), "/services/login.asmx");
    EXPECT_EQ(p[0].value("envelope").toString(), "{http://schemas.xmlsoap.org/soap/envelope/}Envelope");
    EXPECT_EQ(p[0].value("ns").toString(), QLatin1String(kNsLogin));
    // The service received the real password, so masking touches the copy the client keeps and not
    // what it sends.
    EXPECT_EQ(ServidorValencia::parametro(p[0], "Password"), "clave <&> secreta");
    EXPECT_EQ(p[0].value("content_type").toString(), "text/xml; charset=utf-8");
    EXPECT_EQ(p[0].value("soapaction").toString(), QStringLiteral("\"%1/Login\"").arg(QLatin1String(kNsLogin)));
    // SOAP 1.1 carries the action as a quoted header. For each request it must be the namespace of
    // the body's operation, a slash and the operation's name.
    for (const QJsonObject& q : p)
        EXPECT_EQ(q.value("soapaction").toString(), QStringLiteral("\"%1/%2\"").arg(q.value("ns").toString(), q.value("op").toString()));
    EXPECT_EQ(p[1].value("path").toString(), "/services/transportservice.asmx");
    // The enumeration values All and In_ travel as the names "All" and "In", without the
    // underscore.
    EXPECT_EQ(ServidorValencia::parametro(p[1], "Pending"), "All");
    EXPECT_EQ(ServidorValencia::parametro(p[1], "In"), "In");
    EXPECT_EQ(ServidorValencia::parametro(p[1], "SessionTicket"), "T-1");
    // The uploaded bytes are the text's UTF-8 without the byte-order mark.
    EXPECT_EQ(p[4].value("uploaded").toString(), QStringLiteral("<C>é</C>"));
}

// The four configured Login answers are used up in order, so the calls below cannot be swapped.
TEST(ClienteValencia, FaultsHttpErrorsAndDroppedConnectionsRaiseAndKeepTheExchange)
{
    ServidorValencia s;
    const QString fallo = s.arranca(QJsonObject{
        {"Login", QJsonArray{QJsonObject{{"fault", "Usuario no válido"}}, QJsonObject{{"http", 503}}, QJsonObject{{"drop", true}},
                             QJsonObject{{"nodataset", true}}}}});
    if (!fallo.isEmpty()) GTEST_SKIP() << fallo.toStdString();
    ClienteValencia c({s.base(), {}});
    // Gives the text of the ErrorValencia, or an empty string if Login did not throw, which fails
    // the comparisons below.
    const auto intento = [&]() -> QString {
        try {
            c.Login(QStringLiteral("ana"), QStringLiteral("secreta"), QStringLiteral("JSRO"));
        } catch (const ErrorValencia& e) {
            return e.mensaje();
        }
        return {};
    };
    EXPECT_EQ(intento(), "El servicio web ha devuelto un error (soap:Server): Usuario no válido");
    // The exchange is stored even though the call threw, and the request is still masked.
    EXPECT_TRUE(c.UltimaRespuesta().contains(QStringLiteral("Usuario no válido")));
    EXPECT_TRUE(c.UltimaPeticion().contains(QLatin1String("<Password>***</Password>")));
    EXPECT_EQ(intento(), "El servicio web ha respondido con el error HTTP 503.");
    // The dropped connection has no HTTP status to report. The message is compared up to the
    // address of the service, as what follows describes the transport failure.
    EXPECT_TRUE(intento().startsWith(QStringLiteral("Error de comunicación con el servicio web ") + s.base() + "login.asmx"));
    // An answer without a DataSet: no tables, no error.
    const auto vacio = c.Login(QStringLiteral("ana"), QStringLiteral("secreta"), QStringLiteral("JSRO"));
    EXPECT_EQ(vacio->TableCount(), 0);
}

// The test service answers as a SOAP 1.1-only service does: a SOAP 1.2 request is refused with
// HTTP 415, and a request without the operation's SOAPAction gets a fault.
TEST(ClienteValencia, TheTestServiceRefusesWhatASoap11ServiceRefuses)
{
    ServidorValencia s;
    const QString fallo = s.arranca(QJsonObject{{"CloseSession", QJsonArray{QJsonObject{{"value", "true"}}}}});
    if (!fallo.isEmpty()) GTEST_SKIP() << fallo.toStdString();
    // The request is put together by hand because its headers have to be wrong, while the envelope
    // itself comes from the client's own Sobre.
    servicehost::PeticionSoap p;
    p.url = s.base() + QStringLiteral("login.asmx");
    p.cuerpo = ClienteValencia::Sobre(kNsLogin, QStringLiteral("CloseSession"), {{QStringLiteral("SessionTicket"), QStringLiteral("T")}});
    // SOAP 1.2 moves the action into the media type, so there is no SOAPAction header here.
    p.cabeceras = {"Content-Type: application/soap+xml; charset=utf-8; action=\"" + ClienteValencia::SoapAction(kNsLogin, "CloseSession") + '"'};
    EXPECT_EQ(servicehost::EnviaSoap(p).http, 415);
    // Now the media type is right and the action is wrong, which gets past the 415 and ends in a
    // fault with HTTP 500.
    p.cabeceras = {"Content-Type: text/xml; charset=utf-8", "SOAPAction: \"otra\""};
    const servicehost::RespuestaSoap r = servicehost::EnviaSoap(p);
    EXPECT_EQ(r.http, 500);
    EXPECT_TRUE(QString::fromUtf8(r.datos).contains(QStringLiteral("did not recognize the value of HTTP Header SOAPAction")));
    // The client's own headers are accepted by the same service that refused the two requests
    // above.
    ClienteValencia c({s.base(), {}});
    EXPECT_TRUE(c.CloseSession(QStringLiteral("T")));
    // The two counted calls are the one with the wrong action and the client's own.
    EXPECT_EQ(s.llamadas("CloseSession"), 2);   // the refused media type is not even read
}
