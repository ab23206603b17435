// Company turns of the Valencia service against local web services and a real database: the
// real release and acceptance orders downloaded, stored once, classified and linked to their
// trip; a replacement unified document linked by document and item; queued inland transport
// details uploaded and marked sent; a dropped connection and error answers survived; sessions
// closed also after a failure; credentials and tickets never logged.
#include "trips/tests/PruebaViajes.h"

#include <QFile>
#include <QJsonArray>
#include <QTimeZone>

#include "db/Query.h"
#include "db/Transaction.h"
#include "portmessages/ValenciaportITD.h"
#include "servicehost/tests/RegistroLineas.h"
#include "testsupport/ZonaHoraria.h"
#include "trips/DModValenciaport.h"
#include "vlclink/ciclo/CicloValencia.h"
#include "vlclink/ciclo/tests/ServidorValencia.h"
#include "base/Reloj.h"

using namespace vlclink;

namespace {

using Registro = RegistroLineas;

const QString kFixtures = QStringLiteral(VELMORA_SHARED_DIR "/fixtures/valencia/");

QString fixture(const char* nombre)
{
    QFile f(kFixtures + QString::fromLatin1(nombre));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// A replacement unified document of one container (item 2) for the company JSRO.
QString dutReemplazo(const char* documento)
{
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?><UnifiedInlandTransportDocument><MessageHeader>"
               "<SenderIdentification>VALENCIAPORT</SenderIdentification><RecipientIdentification>JSRO</RecipientIdentification>"
               "<Number>VP9</Number><DateAndTime>2026-05-05T08:00:00</DateAndTime><Type>DUT</Type><Function>REPLACE</Function>"
               "</MessageHeader><DocumentDetails><OperationType>IMPORT</OperationType><References><PCSDocumentNumber>%1"
               "</PCSDocumentNumber><BookingNumber>BK-DUT</BookingNumber></References>"
               "<Parties><Type>CONTRACTING_PARTY</Type><PCSCode>CPTY</PCSCode><Name>Contratante SA</Name>"
               "<NationalIdentityNumber>B11111111</NationalIdentityNumber><City>Valencia</City><PostalCode>46024</PostalCode></Parties>"
               "<Parties><Type>CONTAINER_PROVIDER</Type><PCSCode>PROV</PCSCode><Name>Naviera</Name></Parties></DocumentDetails>"
               "<Containers><ContainerDetails><PlateNumber>MSCU1234565</PlateNumber><ItemNumber>2</ItemNumber>"
               "<LoadingUnloadingDetails><LocationName>Almacén</LocationName><City>Ribarroja</City><PostalCode>46190</PostalCode>"
               "</LoadingUnloadingDetails></ContainerDetails></Containers></UnifiedInlandTransportDocument>")
        .arg(QString::fromLatin1(documento));
}

QJsonObject tabla(const char* nombre, const QList<QJsonObject>& filas)
{
    QJsonArray a;
    for (const QJsonObject& f : filas) a.append(f);
    return QJsonObject{{"tables", QJsonObject{{QString::fromLatin1(nombre), a}}}};
}

QJsonObject sesionAbierta(const char* ticket)
{
    return tabla("UserSession", {QJsonObject{{"TicketGUID", ticket}, {"UserName", "Ana"}}});
}

QJsonObject mensajes(const QStringList& guids)
{
    QList<QJsonObject> filas;
    for (const QString& g : guids) filas.append(QJsonObject{{"MessageGUID", g}, {"MessageType", "X"}});
    return tabla("Messages", filas);
}

class CicloValenciaTest : public PruebaViajes {
protected:
    void SetUp() override
    {
        PruebaViajes::SetUp();
        exec("UPDATE EMPRESAS SET VPPCSCODE = 'JSRO' WHERE CODIGO = 1");
        ajusta([](TAjustesEmpresa& e) {
            e.EmpresaVpPCSCode = QStringLiteral("JSRO");
            e.EmpresaViajeFechaCDMaxDias = 0;
            e.EmpresaViajeClienteObligatorio = false;
        });
        empresa.wsUserLogin = QStringLiteral("usuario-ana");
        empresa.wsPassword = QStringLiteral("clave-secreta");
        empresa.wsOrganizationCode = QStringLiteral("JSRO");
    }
    int viaje()
    {
        TDMViajes dm(sesion);
        dm.NuevoViaje();
        dm.GuardarViaje();
        return int(dm.Viajes().asInt(QStringLiteral("CODIGO")));
    }
    int filas(const QString& condicion)
    {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM VALENCIAPORTRECIBIDO WHERE ") + condicion).toInt();
    }
    // Queues inland transport details of a trip as the trip window does.
    int encola(const char* emisor, int codigo)
    {
        TdmValenciaport cola(sesion);
        TValenciaportITD m;
        m.setHeader_SenderIdentification(QString::fromLatin1(emisor));
        m.setHeader_RecipientIdentification(QStringLiteral("VALENCIAPORT"));
        m.setHeader_Number(QString::fromLatin1(emisor) + QStringLiteral("0000000001"));
        m.setHeader_DateAndTime(QDateTime(QDate(2026, 5, 10), QTime(8, 30)));
        m.setPCSDocumentNumber(QStringLiteral("WHMA26050400062585"));
        return cola.EnviarMensaje(m, 1, reloj::hoy().year(), codigo);
    }

    EmpresaValencia empresa;
    Registro log;
};

} // namespace

TEST_F(CicloValenciaTest, RealMessagesAreDownloadedStoredOnceAndLinkedAndTheOutboxIsSent)
{
    if (fixture("ReleaseOrder.xml").isEmpty() || fixture("AcceptanceOrder.xml").isEmpty())
        GTEST_SKIP() << "No están los mensajes reales de Valencia en " << kFixtures.toStdString();
    const int ano = reloj::hoy().year();
    const int orden = viaje();
    const int contenedor = viaje();
    exec(QStringLiteral("UPDATE VIAJES SET PCSDOCNUM = 'DUT-77', CONTENEDORITEMNUMBER = 2 WHERE EMPRESA = 1 AND CODIGO = %1").arg(contenedor));
    // The original release order, linked by the user to the first trip.
    exec(QStringLiteral("INSERT INTO VALENCIAPORTRECIBIDO (ESTADO, TIPO, HEADERRECIPIENT, HEADERFUNCTION, PCSDOCUMENTNUMBER, "
                        "VIAJEEMPRESA, VIAJEANO, VIAJECODIGO, RECEPCION) VALUES (2, 'ReleaseOrder', 'JSRO', 'ORIGINAL', "
                        "'WHMA26050400062585', 1, %1, %2, CURRENT_TIMESTAMP)").arg(ano).arg(orden));
    const int propio = encola("JSRO", orden);
    const int ajeno = encola("OTRA", orden);

    ServidorValencia s;
    const QString fallo = s.arranca(QJsonObject{
        {"Login", QJsonArray{sesionAbierta("TICKET-SECRETO-1"), sesionAbierta("TICKET-SECRETO-2")}},
        {"ListMessages", QJsonArray{mensajes({"G1", "G2", "G4", "G5", "G3"})}},
        {"CloseSession", QJsonArray{QJsonObject{{"value", "true"}}}},
        {"Upload", QJsonArray{QJsonObject{{"value", "true"}}}},
        {"messages", QJsonObject{{"G1", QJsonArray{QJsonObject{{"file", kFixtures + "ReleaseOrder.xml"}, {"bom", true}}}},
                                 {"G2", QJsonArray{QJsonObject{{"file", kFixtures + "AcceptanceOrder.xml"}}}},
                                 {"G3", QJsonArray{QJsonObject{{"drop", true}}, QJsonObject{{"text", dutReemplazo("DUT-77")}}}},
                                 {"G4", QJsonArray{QJsonObject{{"fault", "Mensaje no disponible"}}}},
                                 {"G5", QJsonArray{QJsonObject{{"text", "<Otro><MessageHeader/></Otro>"}}}}}}});
    if (!fallo.isEmpty()) GTEST_SKIP() << fallo.toStdString();
    empresa.base = s.base();
    CicloValencia ciclo(log);
    QString ticket;
    db::Connection& c = database.connection();
    const QString p = QStringLiteral("Empresa JSRO: ");

    ciclo.Turno(c, empresa, ticket, {});
    EXPECT_TRUE(ticket.isEmpty());
    // Stored whole: the byte-order mark of the first went, the first character of the second stayed.
    EXPECT_EQ(filas("ESTADO IS NOT NULL"), 4);
    EXPECT_EQ(filas("TIPO = 'ReleaseOrder' AND ID > 1 AND XML STARTING WITH '<?xml version'"), 1);
    EXPECT_EQ(filas("TIPO = 'AcceptanceOrder' AND XML STARTING WITH '<?xml version'"), 1);
    // Classified and linked through the original release order in the same turn.
    EXPECT_EQ(filas(QStringLiteral("TIPO = 'ReleaseOrder' AND ID > 1 AND ESTADO = 2 AND HEADERFUNCTION = 'CHANGE_ITD' "
                                   "AND HEADERRECIPIENT = 'JSRO' AND PCSDOCUMENTNUMBER = 'WHMA26050400062585' "
                                   "AND BOOKINGNUMBER = '107858-TE682306' AND OELOCATORCODE = 'R4ZTKT' "
                                   "AND VIAJEEMPRESA = 1 AND VIAJEANO = %1 AND VIAJECODIGO = %2").arg(ano).arg(orden)),
              1);
    EXPECT_EQ(filas(QStringLiteral("TIPO = 'AcceptanceOrder' AND ESTADO = 2 AND PCSDOCUMENTNUMBER = 'WHMA26050400062584' "
                                   "AND OALOCATORCODE = 'R4ZT66' AND VIAJECODIGO = %1").arg(orden)),
              1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT BOOKING FROM VIAJES WHERE EMPRESA = 1 AND CODIGO = %1").arg(orden)).toString(),
              "107858-TE682306");
    const int oe = scalar("SELECT ID FROM VALENCIAPORTRECIBIDO WHERE TIPO = 'ReleaseOrder' AND ID > 1").toInt();
    EXPECT_TRUE(log.tiene(QStringLiteral("I %1Asignada la OE %2 (WHMA26050400062585)  al viaje 1/%3/%4.").arg(p).arg(oe).arg(ano).arg(orden)))
        << log.todo().toStdString();
    // A message of an unknown kind stays received, with a warning.
    const int otro = scalar("SELECT ID FROM VALENCIAPORTRECIBIDO WHERE ESTADO = 0").toInt();
    EXPECT_TRUE(log.tiene(QStringLiteral("W %1El mensaje %2 no ha podido ser procesado: Tipo de mensaje desconocido.").arg(p).arg(otro)));
    // The error answer costs only its own message; the dropped connection, the last one listed,
    // ends the downloads (a failed exchange would fail for the others too).
    EXPECT_TRUE(log.empieza(QStringLiteral("W %1Error descargando el mensaje G3: Error de comunicación con el servicio web").arg(p)));
    EXPECT_TRUE(log.tiene(QStringLiteral("W %1Error descargando el mensaje G4: El servicio web ha devuelto un error (soap:Server): "
                                         "Mensaje no disponible").arg(p)));
    // The company's queued details went out with the session's ticket; the other company's wait.
    EXPECT_EQ(scalar(QStringLiteral("SELECT ESTADO FROM VALENCIAPORTENVIADO WHERE ID = %1 AND ENVIO IS NOT NULL").arg(propio)).toInt(), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT ESTADO FROM VALENCIAPORTENVIADO WHERE ID = %1 AND ENVIO IS NULL").arg(ajeno)).toInt(), 0);
    QJsonObject subida;
    for (const QJsonObject& q : s.peticiones())
        if (q.value("op").toString() == "Upload") subida = q;
    EXPECT_EQ(subida.value("uploaded").toString(),
              scalar(QStringLiteral("SELECT XML FROM VALENCIAPORTENVIADO WHERE ID = %1").arg(propio)).toString());
    EXPECT_TRUE(subida.value("uploaded").toString().contains("<InlandTransportDetails"));
    EXPECT_EQ(ServidorValencia::parametro(subida, "SessionTicket"), "TICKET-SECRETO-1");
    EXPECT_EQ(s.llamadas("CloseSession"), 1);
    EXPECT_EQ(ServidorValencia::parametro(s.peticiones().last(), "SessionTicket"), "TICKET-SECRETO-1");
    EXPECT_TRUE(log.tiene("T " + p + "Datos recibidos de CloseSession: \rTrue\r"));

    // 2: the stored messages are not stored again; the dropped one now arrives and is linked by
    // its document and item.
    log.lineas.clear();
    ciclo.Turno(c, empresa, ticket, {});
    EXPECT_EQ(s.llamadas("Login"), 2);
    EXPECT_EQ(filas("ESTADO IS NOT NULL"), 5);
    EXPECT_EQ(filas(QStringLiteral("TIPO = 'UnifiedInlandTransportDocument' AND ESTADO = 2 AND HEADERFUNCTION = 'REPLACE' "
                                   "AND CONTAINER1ITEMNUMBER = 2 AND VIAJECODIGO = %1").arg(contenedor)),
              1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT BOOKING FROM VIAJES WHERE EMPRESA = 1 AND CODIGO = %1").arg(contenedor)).toString(), "BK-DUT");
    EXPECT_EQ(s.llamadas("Upload"), 1);

    // Credentials and tickets never reach the log; the login answer is shown without its ticket.
    ciclo.Turno(c, empresa, ticket, {});
    for (const QString& l : log.lineas) {
        EXPECT_FALSE(l.contains("TICKET-SECRETO")) << l.toStdString();
        EXPECT_FALSE(l.contains("clave-secreta")) << l.toStdString();
    }
    EXPECT_TRUE(log.tiene("T " + p + "Datos recibidos de Login: \r\rUserSession (1 registros):\rDiffGramID=UserSession1\r"
                          "DiffGramStatus=0\rTicketGUID=\rUserName=Ana\r\r"))
        << log.todo().toStdString();
}

// A message the list still names after its row was purged is known by its GUID and never
// stored again: a superseded release order does not come back to roll its trip back.
TEST_F(CicloValenciaTest, APurgedMessageTheListStillNamesIsNotStoredAgain)
{
    const QString orden1 = fixture("ReleaseOrder.xml");
    if (orden1.isEmpty()) GTEST_SKIP() << "No están los mensajes reales de Valencia en " << kFixtures.toStdString();
    QString orden2 = orden1;
    orden2.replace(QStringLiteral("<LocatorCode>R4ZTKT</LocatorCode>"), QStringLiteral("<LocatorCode>R4ZTKX</LocatorCode>"));
    orden2.replace(QStringLiteral("<Number>VPRT6136855667</Number>"), QStringLiteral("<Number>VPRT6136855668</Number>"));
    ASSERT_NE(orden1, orden2);
    const int ano = reloj::hoy().year();
    const int codigo = viaje();
    exec(QStringLiteral("INSERT INTO VALENCIAPORTRECIBIDO (ESTADO, TIPO, HEADERRECIPIENT, HEADERFUNCTION, PCSDOCUMENTNUMBER, "
                        "VIAJEEMPRESA, VIAJEANO, VIAJECODIGO, RECEPCION) VALUES (2, 'ReleaseOrder', 'JSRO', 'ORIGINAL', "
                        "'WHMA26050400062585', 1, %1, %2, CURRENT_TIMESTAMP)").arg(ano).arg(codigo));
    ServidorValencia s;
    const QString fallo = s.arranca(QJsonObject{
        {"Login", QJsonArray{sesionAbierta("T")}},
        {"ListMessages", QJsonArray{mensajes({"G1"}), mensajes({"G1", "G2"})}},
        {"CloseSession", QJsonArray{QJsonObject{{"value", "true"}}}},
        {"messages", QJsonObject{{"G1", QJsonArray{QJsonObject{{"text", orden1}}}}, {"G2", QJsonArray{QJsonObject{{"text", orden2}}}}}}});
    if (!fallo.isEmpty()) GTEST_SKIP() << fallo.toStdString();
    empresa.base = s.base();
    CicloValencia ciclo(log);
    QString ticket;
    db::Connection& c = database.connection();
    const QString localizador = QStringLiteral("SELECT OELOCATORCODE FROM VIAJES WHERE EMPRESA = 1 AND CODIGO = %1").arg(codigo);

    ciclo.Turno(c, empresa, ticket, {});
    EXPECT_EQ(scalar(localizador).toString(), "R4ZTKT");
    ciclo.Turno(c, empresa, ticket, {});
    EXPECT_EQ(scalar(localizador).toString(), "R4ZTKX");
    EXPECT_EQ(filas("MENSAJEID IN ('G1', 'G2') AND ESTADO = 2"), 2);

    // The downloaded rows are older than the purge's days and go; the list still names them.
    exec(QStringLiteral("UPDATE VALENCIAPORTRECIBIDO SET RECEPCION = :F WHERE MENSAJEID IS NOT NULL"),
         {{"F", reloj::ahora().addDays(-40)}});
    ciclo.Turno(c, empresa, ticket, {0, 30});
    EXPECT_EQ(filas("MENSAJEID IS NOT NULL"), 0);
    for (int vuelta = 0; vuelta < 2; ++vuelta) ciclo.Turno(c, empresa, ticket, {});
    EXPECT_EQ(filas("MENSAJEID IS NOT NULL"), 0);
    EXPECT_EQ(s.llamadas("Download"), 2);
    EXPECT_EQ(scalar(localizador).toString(), "R4ZTKX");
    EXPECT_TRUE(log.tiene("T Empresa JSRO: El mensaje G1 ya estaba guardado; no se descarga de nuevo."));
}

// Rows stored before messages were kept by their GUID (by text only) take the GUID when the
// list names them again, without a second row.
TEST_F(CicloValenciaTest, RowsStoredBeforeTheKeysTakeTheirGuid)
{
    const QString texto = dutReemplazo("DUT-ANTIGUO");
    ASSERT_TRUE(CicloValencia::GuardaMensajeRecibido(database.connection(), texto));
    EXPECT_FALSE(CicloValencia::GuardaMensajeRecibido(database.connection(), QStringLiteral("G9"), texto));
    EXPECT_EQ(filas("1 = 1"), 1);
    EXPECT_EQ(filas("MENSAJEID = 'G9'"), 1);
    EXPECT_FALSE(CicloValencia::GuardaMensajeRecibido(database.connection(), QStringLiteral("G9"), texto));
    EXPECT_TRUE(CicloValencia::GuardaMensajeRecibido(database.connection(), QStringLiteral("G10"), texto)) << "another message, same text";
    EXPECT_EQ(filas("1 = 1"), 2);
}

TEST_F(CicloValenciaTest, AFailedTurnLogsTheMaskedExchangeClosesItsSessionAndSkipsTheQueue)
{
    ServidorValencia s;
    const QString fallo = s.arranca(QJsonObject{
        {"Login", QJsonArray{sesionAbierta("TICKET-SECRETO-1"), QJsonObject{{"nodataset", true}}, QJsonObject{{"drop", true}}}},
        {"ListMessages", QJsonArray{QJsonObject{{"fault", "Sesión caducada"}}}},
        {"CloseSession", QJsonArray{QJsonObject{{"value", "true"}}}}});
    if (!fallo.isEmpty()) GTEST_SKIP() << fallo.toStdString();
    empresa.base = s.base();
    CicloValencia ciclo(log);
    QString ticket;
    const QString p = QStringLiteral("Empresa JSRO: ");

    // An error answer to the list: error, warning, the masked exchange, and the session closed.
    ciclo.Turno(database.connection(), empresa, ticket, {});
    EXPECT_TRUE(ticket.isEmpty());
    EXPECT_TRUE(log.tiene("E Ha ocurrido un error invocando al webservice:\r\nEl servicio web ha devuelto un error (soap:Server): "
                          "Sesión caducada"));
    EXPECT_TRUE(log.tiene("W " + p + "Ha ocurrido un error: El servicio web ha devuelto un error (soap:Server): Sesión caducada"));
    EXPECT_TRUE(log.empieza("T Última petición realizada:\r\n<?xml"));
    EXPECT_TRUE(log.todo().contains("<SessionTicket>***</SessionTicket>"));
    EXPECT_TRUE(log.empieza("T Última respuesta recibida:\r\n<?xml"));
    EXPECT_FALSE(log.empieza("T " + p + "Comienza la eliminación"));
    EXPECT_EQ(s.llamadas("CloseSession"), 1);

    // A login answer without a DataSet, then a dropped login: no list, nothing to close.
    log.lineas.clear();
    ciclo.Turno(database.connection(), empresa, ticket, {});
    EXPECT_TRUE(log.tiene("W " + p + "Ha ocurrido un error: No se han devuelto datos correctos al hacer login."));
    log.lineas.clear();
    ciclo.Turno(database.connection(), empresa, ticket, {});
    EXPECT_TRUE(log.empieza("E Ha ocurrido un error invocando al webservice:\r\nError de comunicación con el servicio web"));
    EXPECT_TRUE(log.tiene("T Última petición realizada:\r\n" + QString::fromUtf8(ClienteValencia::Sobre(kNsLogin, "Login",
        {{"UserLogin", "***"}, {"Password", "***"}, {"OrganizationCode", "JSRO"}}))));
    EXPECT_EQ(s.llamadas("ListMessages"), 1);
    EXPECT_EQ(s.llamadas("CloseSession"), 1);
    for (const QString& l : log.lineas) {
        EXPECT_FALSE(l.contains("clave-secreta")) << l.toStdString();
        EXPECT_FALSE(l.contains("usuario-ana")) << l.toStdString();
    }
}

TEST_F(CicloValenciaTest, PurgeAndExpiryTouchOnlyTheCompanysRows)
{
    const QDateTime viejo = reloj::ahora().addDays(-10);
    const QDateTime reciente = reloj::ahora().addDays(-1);
    struct Fila {
        int estado;
        const char* receptor;
        QDateTime recepcion;
    };
    // OTRA is another company of the database; NADIE no company's code; a row without
    // recipient could not be classified.
    exec("UPDATE OR INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL, VPPCSCODE) VALUES (2, 'Otra', 'OTRA') MATCHING (CODIGO)");
    const Fila recibidas[] = {{1, "JSRO", viejo}, {2, "JSRO", viejo}, {0, "JSRO", reciente}, {1, "OTRA", viejo},
                              {0, nullptr, viejo},  {1, "NADIE", viejo}, {0, nullptr, reciente}};
    for (const Fila& f : recibidas)
        exec(QStringLiteral("INSERT INTO VALENCIAPORTRECIBIDO (ESTADO, HEADERRECIPIENT, RECEPCION) VALUES (:E, :R, :F)"),
             {{"E", f.estado}, {"R", f.receptor ? QVariant(QString::fromLatin1(f.receptor)) : QVariant()}, {"F", f.recepcion}});
    exec(QStringLiteral("INSERT INTO VALENCIAPORTENVIADO (ESTADO, HEADERSENDER, ENVIO) VALUES (1, 'JSRO', :F)"), {{"F", viejo}});
    exec(QStringLiteral("INSERT INTO VALENCIAPORTENVIADO (ESTADO, HEADERSENDER) VALUES (0, 'JSRO')"));
    CicloValencia ciclo(log);
    db::Connection& c = database.connection();
    const QString p = QStringLiteral("Empresa JSRO: ");

    ciclo.EliminaMensajesAntiguos(c, QStringLiteral("JSRO"), 0);
    ciclo.CaducaMensajes(c, QStringLiteral("JSRO"), 0);
    EXPECT_TRUE(log.tiene("T " + p + "La eliminación de mensajes antiguos no se va a efectuar por estar configurada a 0 días."));
    EXPECT_TRUE(log.tiene("T " + p + "La revisión de caducidad de mensajes antiguos no se va a efectuar por estar configurada a 0 días."));
    EXPECT_EQ(filas("ESTADO = 3"), 0);

    // The company's old rows expire, and so do those no company can take; another company's
    // wait for its turn.
    ciclo.CaducaMensajes(c, QStringLiteral("JSRO"), 5);
    EXPECT_EQ(filas("ESTADO = 3"), 3);
    EXPECT_EQ(filas("ESTADO = 3 AND HEADERRECIPIENT = 'JSRO'"), 1);
    EXPECT_EQ(filas("ESTADO = 3 AND HEADERRECIPIENT IS NULL"), 1);
    EXPECT_EQ(filas("ESTADO = 3 AND HEADERRECIPIENT = 'NADIE'"), 1);
    EXPECT_EQ(filas("ESTADO = 1 AND HEADERRECIPIENT = 'OTRA'"), 1);
    EXPECT_EQ(filas("ESTADO = 0 AND HEADERRECIPIENT IS NULL"), 1) << "the recent unclassified row";
    EXPECT_TRUE(log.empieza("I " + p + "El mensaje "));

    ciclo.EliminaMensajesAntiguos(c, QStringLiteral("JSRO"), 5);
    // Committed: another connection sees the rows gone.
    db::Connection otra;
    otra.open(database.params());
    EXPECT_EQ(testsupport::scalar(otra, "SELECT COUNT(*) FROM VALENCIAPORTRECIBIDO WHERE HEADERRECIPIENT = 'JSRO'").toInt(), 1);
    EXPECT_EQ(testsupport::scalar(otra, "SELECT COUNT(*) FROM VALENCIAPORTRECIBIDO WHERE HEADERRECIPIENT = 'OTRA'").toInt(), 1);
    EXPECT_EQ(testsupport::scalar(otra, "SELECT COUNT(*) FROM VALENCIAPORTRECIBIDO WHERE HEADERRECIPIENT = 'NADIE'").toInt(), 0);
    EXPECT_EQ(testsupport::scalar(otra, "SELECT COUNT(*) FROM VALENCIAPORTRECIBIDO WHERE HEADERRECIPIENT IS NULL").toInt(), 1);
    EXPECT_EQ(testsupport::scalar(otra, "SELECT COUNT(*) FROM VALENCIAPORTENVIADO").toInt(), 1);
}

namespace {

QString acuse(const char* receptor, const char* documento, const char* funcion = "ACCEPTED")
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Acknowledgment><MessageHeader>"
                          "<SenderIdentification>VALENCIAPORT</SenderIdentification><RecipientIdentification>%1"
                          "</RecipientIdentification><Number>VPA1</Number><DateAndTime>2026-05-05T09:00:00</DateAndTime>"
                          "<Function>%3</Function></MessageHeader><ReferencesToMessage><MessageType>InlandTransportDetails"
                          "</MessageType><PCSDocumentNumber>%2</PCSDocumentNumber><Containers><ItemNumber>1</ItemNumber>"
                          "</Containers></ReferencesToMessage></Acknowledgment>")
        .arg(QString::fromLatin1(receptor), QString::fromLatin1(documento), QString::fromLatin1(funcion));
}

} // namespace

TEST_F(CicloValenciaTest, AcknowledgementsLinkByDocumentAndItemOnlyToOneTripOfTheirCompany)
{
    const int ano = reloj::hoy().year();
    const int uno = viaje();
    const int dos = viaje();
    const int tres = viaje();
    exec(QStringLiteral("UPDATE VIAJES SET PCSDOCNUM = 'ACK-1', CONTENEDORITEMNUMBER = 1 WHERE EMPRESA = 1 AND CODIGO = %1").arg(uno));
    exec(QStringLiteral("UPDATE VIAJES SET PCSDOCNUM = 'ACK-2', CONTENEDORITEMNUMBER = 1 WHERE EMPRESA = 1 AND CODIGO IN (%1, %2)")
             .arg(dos).arg(tres));
    const QStringList xmls = {acuse("JSRO", "ACK-1"), acuse("JSRO", "ACK-2"), acuse("JSRO", "ACK-9"), acuse("OTRA", "ACK-1"),
                              dutReemplazo("DUT-SIN-VIAJE")};
    for (const QString& x : xmls) ASSERT_TRUE(CicloValencia::GuardaMensajeRecibido(database.connection(), x));
    EXPECT_FALSE(CicloValencia::GuardaMensajeRecibido(database.connection(), xmls.first()));
    CicloValencia ciclo(log);
    db::Connection& c = database.connection();
    const QString p = QStringLiteral("Empresa JSRO: ");
    ciclo.ProcesaMensajesRecibidos(c, QStringLiteral("JSRO"));
    ciclo.EnlazaACK(c, QStringLiteral("JSRO"));
    ciclo.EnlazaDUTNoOriginales(c, QStringLiteral("JSRO"));

    const auto id = [&](const char* doc, const char* receptor) {
        return scalar(QStringLiteral("SELECT ID FROM VALENCIAPORTRECIBIDO WHERE PCSDOCUMENTNUMBER = '%1' AND HEADERRECIPIENT = '%2'")
                          .arg(QString::fromLatin1(doc), QString::fromLatin1(receptor)))
            .toInt();
    };
    EXPECT_EQ(filas(QStringLiteral("ID = %1 AND ESTADO = 2 AND TIPO = 'Acknowledgment' AND HEADERFUNCTION = 'ACCEPTED' "
                                   "AND CONTAINER1ITEMNUMBER = 1 AND VIAJECODIGO = %2").arg(id("ACK-1", "JSRO")).arg(uno)),
              1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT VALENCIAPORTACKESTADO FROM VIAJES WHERE EMPRESA = 1 AND CODIGO = %1").arg(uno)).toString(),
              "ACCEPTED");
    EXPECT_TRUE(log.tiene(QStringLiteral("I %1Asignado el ACK %2 (ACK-1 #1) al viaje 1/%3/%4.").arg(p).arg(id("ACK-1", "JSRO")).arg(ano).arg(uno)));
    EXPECT_EQ(filas(QStringLiteral("ID = %1 AND ESTADO = 1 AND VIAJECODIGO IS NULL").arg(id("ACK-2", "JSRO"))), 1);
    EXPECT_TRUE(log.tiene(QStringLiteral("W %1El mensaje ACK %2 no ha podido ser enlazado: Se ha encontrado más de un viaje con Nº Doc. "
                                         "PCS ACK-2 e ItemNumber 1.").arg(p).arg(id("ACK-2", "JSRO"))));
    EXPECT_TRUE(log.tiene(QStringLiteral("W %1El mensaje ACK %2 no ha podido ser enlazado: No se ha encontrado un viaje con Nº Doc. "
                                         "PCS ACK-9 e ItemNumber 1.").arg(p).arg(id("ACK-9", "JSRO"))));
    // Another company's acknowledgement is classified but waits for its own company's turn.
    EXPECT_EQ(filas(QStringLiteral("ID = %1 AND ESTADO = 1").arg(id("ACK-1", "OTRA"))), 1);
    // A replacement without its trip is only traced.
    EXPECT_TRUE(log.tiene(QStringLiteral("T %1El mensaje DUT %2 no ha podido ser enlazado: No se ha encontrado un viaje con Nº Doc. "
                                         "PCS DUT-SIN-VIAJE e ItemNumber 2.").arg(p).arg(id("DUT-SIN-VIAJE", "JSRO"))));
}

TEST_F(CicloValenciaTest, AQueuedMessageThatCannotBeSentStaysQueuedForTheNextCycle)
{
    const int codigo = viaje();
    const int id = encola("JSRO", codigo);
    ServidorValencia s;
    const QString fallo = s.arranca(QJsonObject{
        {"Upload", QJsonArray{QJsonObject{{"fault", "Sesión no válida"}}, QJsonObject{{"drop", true}}, QJsonObject{{"value", "true"}}}}});
    if (!fallo.isEmpty()) GTEST_SKIP() << fallo.toStdString();
    ClienteValencia cliente({s.base(), {}});
    CicloValencia ciclo(log);
    db::Connection& c = database.connection();
    const QString p = QStringLiteral("Empresa JSRO: ");
    const QString w = QStringLiteral(" FROM VALENCIAPORTENVIADO WHERE ID = %1").arg(id);

    ciclo.EnviaMensajes(c, QStringLiteral("JSRO"), cliente, QStringLiteral("T-1"));
    EXPECT_TRUE(log.tiene(QStringLiteral("W %1El mensaje %2 no ha podido ser enviado: El servicio web ha devuelto un error "
                                         "(soap:Server): Sesión no válida").arg(p).arg(id)));
    // The fault is the peer's answer: the attempt is forgotten and the row goes again.
    EXPECT_TRUE(scalar(QStringLiteral("SELECT INTENTOENVIO") + w).isNull());
    ciclo.EnviaMensajes(c, QStringLiteral("JSRO"), cliente, QStringLiteral("T-1"));
    EXPECT_TRUE(log.empieza(QStringLiteral("W %1El mensaje %2 no ha podido ser enviado: Error de comunicación").arg(p).arg(id)));
    EXPECT_EQ(scalar(QStringLiteral("SELECT ESTADO") + w).toInt(), 0);
    EXPECT_TRUE(scalar(QStringLiteral("SELECT ENVIO") + w).isNull());
    // The connection dropped after the request went out: the peer may hold it, so the row is
    // not uploaded again until the peer is seen not to hold it and the upload could no longer
    // be on its way.
    EXPECT_FALSE(scalar(QStringLiteral("SELECT INTENTOENVIO") + w).isNull());
    ciclo.EnviaMensajes(c, QStringLiteral("JSRO"), cliente, QStringLiteral("T-1"));
    EXPECT_EQ(s.llamadas("Upload"), 2);
    EXPECT_EQ(scalar(QStringLiteral("SELECT ESTADO") + w).toInt(), 0);
    EXPECT_TRUE(log.empieza(QStringLiteral("T %1El envío del mensaje %2 empezado a las ").arg(p).arg(id)));
    // Begun well before the wait (hours, so that no hour the clocks repeat makes its time ambiguous).
    testsupport::exec(c, QStringLiteral("UPDATE VALENCIAPORTENVIADO SET INTENTOENVIO = :H WHERE ID = %1").arg(id),
                      {{"H", reloj::ahora().addMSecs(-kEsperaConciliacionMs).addSecs(-3 * 3600)}});
    ciclo.EnviaMensajes(c, QStringLiteral("JSRO"), cliente, QStringLiteral("T-1"));
    EXPECT_TRUE(log.tiene(QStringLiteral("T %1El mensaje %2 no llegó a Valenciaport; se envía de nuevo.").arg(p).arg(id)));
    EXPECT_EQ(scalar(QStringLiteral("SELECT ESTADO") + w).toInt(), 1);
    EXPECT_FALSE(scalar(QStringLiteral("SELECT ENVIO") + w).isNull());
    EXPECT_TRUE(scalar(QStringLiteral("SELECT INTENTOENVIO") + w).isNull());
    ciclo.EnviaMensajes(c, QStringLiteral("JSRO"), cliente, QStringLiteral("T-1"));
    EXPECT_EQ(s.llamadas("Upload"), 3);
}

// An upload the peer took but whose acceptance the service never saw (it died, or the answer
// never came): the next cycle finds it among the messages the peer holds from the company and
// marks it sent without a second upload.
TEST_F(CicloValenciaTest, AnUploadThePeerTookIsNotUploadedAgain)
{
    const int codigo = viaje();
    const int tomado = encola("JSRO", codigo);
    const int otro = encola("JSRO", codigo);
    ServidorValencia s;
    const QString fallo = s.arranca(QJsonObject{{"Upload", QJsonArray{QJsonObject{{"value", "true"}}}}});
    if (!fallo.isEmpty()) GTEST_SKIP() << fallo.toStdString();
    ClienteValencia cliente({s.base(), {}});
    db::Connection& c = database.connection();
    // The peer took the first row's upload; the service left its attempt behind.
    const QString xml = scalar(QStringLiteral("SELECT XML FROM VALENCIAPORTENVIADO WHERE ID = %1").arg(tomado)).toString();
    ASSERT_TRUE(cliente.Upload(xml, QStringLiteral("T-1")));
    const QDateTime cuando = reloj::ahora().addSecs(-5);
    testsupport::exec(c, QStringLiteral("UPDATE VALENCIAPORTENVIADO SET INTENTOENVIO = :H WHERE ID = %1").arg(tomado), {{"H", cuando}});
    CicloValencia ciclo(log);
    ciclo.EnviaMensajes(c, QStringLiteral("JSRO"), cliente, QStringLiteral("T-1"));
    EXPECT_EQ(s.llamadas("Upload"), 2) << "only the other row";
    EXPECT_EQ(scalar(QStringLiteral("SELECT ESTADO || '/' || COALESCE(INTENTOENVIO, 'nulo') FROM VALENCIAPORTENVIADO WHERE ID = %1")
                         .arg(tomado)).toString(),
              QStringLiteral("1/nulo"));
    // The same wall-clock time (stored without its zone, it may read as the other occurrence of
    // an hour the clocks repeat).
    EXPECT_EQ(scalar(QStringLiteral("SELECT ENVIO FROM VALENCIAPORTENVIADO WHERE ID = %1").arg(tomado)).toDateTime().toString(Qt::ISODateWithMs),
              cuando.toString(Qt::ISODateWithMs));
    EXPECT_EQ(scalar(QStringLiteral("SELECT ESTADO FROM VALENCIAPORTENVIADO WHERE ID = %1").arg(otro)).toInt(), 1);
    EXPECT_TRUE(log.tiene(QStringLiteral("I Empresa JSRO: El mensaje %1 ya había llegado a Valenciaport (UP1); se marca como "
                                         "enviado sin volver a enviarlo.").arg(tomado)))
        << log.todo().toStdString();
    int salientes = 0;
    for (const QJsonObject& q : s.peticiones())
        salientes += q.value("op").toString() == "ListMessages" && ServidorValencia::parametro(q, "In") == "Out";
    EXPECT_EQ(salientes, 1);
}

// A message on which the exchange always fails (the connection is cut at it) ends the turn's
// downloads but holds none of the others back: the next turn downloads it after them, and once
// the peer gives it, it is stored once like the rest.
TEST_F(CicloValenciaTest, CaidaEnUnSoloMensajeNoRetieneALosQueVienenDetras)
{
    QJsonObject porGuid;
    for (const char* g : {"G1", "G2", "G3", "G4"})
        porGuid[QString::fromLatin1(g)] = QJsonArray{QJsonObject{{"text", QStringLiteral("<Otro>%1</Otro>").arg(QLatin1String(g))}}};
    porGuid["G2"] = QJsonArray{QJsonObject{{"drop", true}}, QJsonObject{{"drop", true}}, QJsonObject{{"text", "<Otro>G2</Otro>"}}};
    ServidorValencia s;
    const QString fallo = s.arranca(QJsonObject{{"Login", QJsonArray{sesionAbierta("T")}},
                                                {"ListMessages", QJsonArray{mensajes({"G1", "G2", "G3", "G4"})}},
                                                {"CloseSession", QJsonArray{QJsonObject{{"value", "true"}}}},
                                                {"messages", porGuid}});
    if (!fallo.isEmpty()) GTEST_SKIP() << fallo.toStdString();
    empresa.base = s.base();
    CicloValencia ciclo(log);
    db::Connection& c = database.connection();
    const auto guardados = [&] {
        return scalar(QStringLiteral("SELECT LIST(MENSAJEID, ',') FROM (SELECT MENSAJEID FROM VALENCIAPORTRECIBIDO "
                                     "WHERE MENSAJEID IS NOT NULL ORDER BY MENSAJEID)")).toString();
    };
    for (const char* esperado : {"G1", "G1,G3,G4", "G1,G2,G3,G4"}) {
        QString ticket;
        ciclo.Turno(c, empresa, ticket, {});
        EXPECT_EQ(guardados(), QString::fromLatin1(esperado));
    }
    int descargas = 0;
    for (const QJsonObject& q : s.peticiones()) descargas += q.value("op").toString() == "Download";
    EXPECT_EQ(descargas, 2 + 3 + 1);   // G1 and G2; G3, G4 and G2; G2
}

// An upload begun in the hour the clocks repeat (Europe/Madrid, last Sunday of October, its
// second time round): stored without its zone, it reads back as an hour older; it is still
// taken for one that may be on its way, so it is not uploaded a second time seconds later.
TEST_F(CicloValenciaTest, AnUploadBegunInTheHourTheClocksRepeatIsNotUploadedAgainAtOnce)
{
    const testsupport::ZonaHoraria madrid("Europe/Madrid");
    const reloj::Fijo reloj(QDateTime(QDate(2027, 10, 31), QTime(1, 10), QTimeZone::utc()).toLocalTime());
    const int id = encola("JSRO", viaje());
    ServidorValencia s;
    const QString fallo = s.arranca(QJsonObject{{"Upload", QJsonArray{QJsonObject{{"drop", true}}, QJsonObject{{"value", "true"}}}}});
    if (!fallo.isEmpty()) GTEST_SKIP() << fallo.toStdString();
    ClienteValencia cliente({s.base(), {}});
    CicloValencia ciclo(log);
    db::Connection& c = database.connection();
    ciclo.EnviaMensajes(c, QStringLiteral("JSRO"), cliente, QStringLiteral("T-1"));
    ASSERT_FALSE(scalar(QStringLiteral("SELECT INTENTOENVIO FROM VALENCIAPORTENVIADO WHERE ID = %1").arg(id)).isNull());
    ciclo.EnviaMensajes(c, QStringLiteral("JSRO"), cliente, QStringLiteral("T-1"));
    EXPECT_EQ(s.llamadas("Upload"), 1);
    EXPECT_TRUE(log.empieza(QStringLiteral("T Empresa JSRO: El envío del mensaje %1 empezado a las ").arg(id))) << log.todo().toStdString();
}
