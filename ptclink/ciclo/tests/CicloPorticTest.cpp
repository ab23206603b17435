// Company turns of the Portic service against a local web service and the demo database:
// downloads with a duplicate, a corrupt payload, an error reply, a dropped connection and an
// unreadable server date; classification, linking to trips, purge and expiry.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <thread>

#include "db/Connection.h"
#include "db/SchemaCompare.h"
#include "db/ScriptRunner.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "porttrips/tests/IftminPrueba.h"
#include "ptclink/ciclo/CicloPortic.h"
#include "ptclink/ciclo/tests/ServidorPortic.h"
#include "servicehost/Parada.h"
#include "servicehost/tests/Caidas.h"
#include "servicehost/tests/RegistroLineas.h"
#include "testsupport/TestDatabase.h"
#include "testsupport/DemoEmpresa.h"
#include "tools/DemoGenerator.h"
#include "base/Reloj.h"

using namespace ptclink;

namespace {

using Registro = RegistroLineas;

// A successful getMessage answer: status "00", one separator and the Base64 payload. The client
// cuts the payload from the fourth character on, so the separator must stay exactly one character
// long.
QString b64(const QString& xml)
{
    return QStringLiteral("00|") + QString::fromLatin1(xml.toUtf8().toBase64());
}

// One scripted step for a message. The service plays a message's steps in order, one per request,
// and the tests with a single step rely on the last one being repeated.
QJsonObject respuesta(const QString& r)
{
    return QJsonObject{{"reply", r}};
}

// The document number decides which trip is linked. It may carry the company's tax number in
// front: "B12345678000123" stands for document 000123 of B12345678, while "UNO" is matched as it
// is. Function 27 and the agent's name are what the tests later look for in the trip and in the
// queue row.
QString aperak(const QString& numeroDocumento)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><APERAK><doc_header><function>27</function><sender>PORTIC</sender>"
                          "<receiver>B12345678</receiver></doc_header><message><cabecera><numeroMensaje>M-1</numeroMensaje>"
                          "<fechaDocumento>20240301</fechaDocumento><referenciasDocumento><numeroDocumento>")
        + numeroDocumento
        + QStringLiteral("</numeroDocumento></referenciasDocumento></cabecera><contacto><nombreYDireccion><nif>B1</nif>"
                         "<nombre>Agencia Marítima</nombre></nombreYDireccion></contacto></message></APERAK>");
}

// An export instruction with its message header; a replacement carries the original's number.
QString instruccion(const QString& funcion, const QString& original = {})
{
    Iftmin m = Iftmin::exportacion(funcion);
    if (!original.isEmpty()) m.referencias.append({"ACW", original});
    // The builder's text has its header opened by this tag, so the type and reference are spliced
    // in right behind it. The reference, "REF-" and the function, is the one the linking step
    // writes in its log line, for example REF-5.
    QString x = m.xml();
    x.replace(QStringLiteral("<IFTMINE03.HEADER>"),
              QStringLiteral("<IFTMINE03.HEADER><anxs_message.header><anxe_message.type>IFTMIN</anxe_message.type>"
                             "<anxe_message.reference.number>REF-")
                  + funcion + QStringLiteral("</anxe_message.reference.number></anxs_message.header>"));
    return x;
}

// Each test runs on its own fixture object. The cycle under test keeps a reference to the log,
// which is safe to rely on because the fixture's members outlive the test body's local objects.
class CicloPorticTest : public ::testing::Test {
protected:
    // The endpoint stays empty here, and an empty one stands for the real service. A test that
    // authenticates or downloads must therefore set it to the local service's address before its
    // first turn.
    void SetUp() override
    {
        testsupport::llenaDemo(database.connection());
        // The cycle runs over the whole queue: the demo's received messages are not part of these cases.
        testsupport::exec(database.connection(), QStringLiteral("DELETE FROM PORTICRECIBIDO"));
        empresa.wsUserLogin = QStringLiteral("usuario");
        empresa.wsPassword = QStringLiteral("secreta");
        empresa.wsOrganizationCode = QStringLiteral("ESB12345678");
        empresa.bdCodigoEmpresa = 1;
    }
    QVariant valor(const QString& sql) { return testsupport::scalar(database.connection(), sql); }
    // The queue, its message keys and the reception date as a new company has them.
    void vaciaCola()
    {
        // The message keys have to go together with the rows: a key outlives its row, and a
        // message whose key is left would be taken for one already stored and not be downloaded
        // again. With the reception date null, the next download starts from the default date.
        for (const char* sql : {"DELETE FROM PORTICRECIBIDO", "DELETE FROM MENSAJESPUERTO", "UPDATE EMPRESAS SET PORTICFECHARECEPCION = NULL"})
            testsupport::exec(database.connection(), QString::fromLatin1(sql));
    }
    // The condition is pasted into the statement as SQL text, so it has to be a complete
    // expression; "1 = 1" counts the whole queue.
    int filas(const QString& condicion)
    {
        return valor(QStringLiteral("SELECT COUNT(*) FROM PORTICRECIBIDO WHERE ") + condicion).toInt();
    }

    testsupport::TestDatabase database;
    EmpresaPortic empresa;
    Registro log;
};

} // namespace

// Four turns of one cycle object against a scripted service. What a turn leaves behind (stored
// messages, the missing ticket, the unmoved reception date) is the starting point of the next, so
// the turns cannot be reordered or split into separate tests without new scripts.
TEST_F(CicloPorticTest, CyclesStoreEachGoodMessageOnceClassifyAndLinkIt)
{
    // Two trips made from original instructions.
    db::Connection& c = database.connection();
    QList<QList<int>> viajes;
    {
        // The block ends the reading transaction before the updates below and the turns start
        // their own work on the same connection.
        db::Transaction t(c);
        db::Query q(t, QStringLiteral("SELECT FIRST 2 EMPRESA, ANO, CODIGO FROM VIAJES ORDER BY ANO, CODIGO"));
        q.execute();
        while (q.next()) viajes.append({q.field(0).asInt(), q.field(1).asInt(), q.field(2).asInt()});
    }
    ASSERT_EQ(viajes.size(), 2);
    const auto clave = [](const QList<int>& v) {
        return QStringLiteral("EMPRESA = %1 AND ANO = %2 AND CODIGO = %3").arg(v[0]).arg(v[1]).arg(v[2]);
    };
    // Message 2 acknowledges "B12345678000123", which must lead to this trip once the tax number
    // is cut off.
    testsupport::exec(c, QStringLiteral("UPDATE VIAJES SET PORTICDOCNUM = '000123' WHERE ") + clave(viajes[0]));
    // Message 3 names DOC-ORIG-1 as its original. The old booking is put in so that its
    // replacement by BOOK-1 can be seen.
    testsupport::exec(c, QStringLiteral("UPDATE VIAJES SET PORTICDOCNUM = 'DOC-ORIG-1', BOOKING = 'VIEJO' WHERE ") + clave(viajes[1]));

    const QString coparn = QStringLiteral("<COPARNE01><COPARNE01.HEADER><anxs_message.header><anxe_message.type>COPARN"
                                          "</anxe_message.type></anxs_message.header></COPARNE01.HEADER></COPARNE01>");
    // Each turn takes the next pending list, and each request for a message takes that message's
    // next step. Turn 1 asks for 1 to 6, turn 2 for 5, 6 and 7, turn 3 for 7 alone and turn 4 for
    // none. That is why 5, 6 and 7 have two steps, a failure followed by a good answer, and the
    // others one.
    QJsonObject config{
        {"authenticate", QJsonArray{"00|TICKET-SECRETO"}},
        {"pending", QJsonArray{"00|1.a.xml,2.b.xml,2.b.xml,3.c.xml,4.d.xml,5.e.xml,6.f.xml,20231102140400",
                               "00|1.a.xml,2.b.xml,3.c.xml,4.d.xml,5.e.xml,6.f.xml,7.g.xml,20231102140400",
                               "00|7.g.xml,FECHAMALA", "00|7.g.xml,20231102140400"}},
        {"messages",
         QJsonObject{{"1", QJsonArray{respuesta(b64(instruccion("9")))}},
                     {"2", QJsonArray{respuesta(b64(aperak("B12345678000123")))}},
                     {"3", QJsonArray{respuesta(b64(instruccion("5", "DOC-ORIG-1")))}},
                     {"4", QJsonArray{respuesta(b64(aperak("B12345678999")))}},
                     {"5", QJsonArray{respuesta("00|@@esto no es Base64@@"), respuesta(b64(coparn))}},
                     {"6", QJsonArray{respuesta("99|Mensaje no disponible"), respuesta(b64("<FOO/>"))}},
                     {"7", QJsonArray{QJsonObject{{"drop", true}}, respuesta(b64(instruccion("9")))}}}}};
    ServidorPortic s;
    const QString fallo = s.arranca(config);
    // When the local service cannot be started the test is skipped rather than failed, since
    // nothing has been learnt about the cycle.
    if (!fallo.isEmpty()) GTEST_SKIP() << fallo.toStdString();
    empresa.url = s.url();
    CicloPortic ciclo(log);
    const QString p = QStringLiteral("Empresa ESB12345678: ");

    // 1: three good messages (one listed twice) stored once; the corrupt and the refused ones
    // are logged and the reception date stays so that they are asked for again.
    ciclo.Turno(c, empresa, {});
    // Six different identifiers were listed; 5 and 6 failed, which leaves the rows of 1, 2, 3 and
    // 4.
    EXPECT_EQ(filas("1 = 1"), 4);
    // The list names this message twice, but the second entry must not cost another request.
    EXPECT_EQ(s.llamadas("getMessage", "2"), 1);
    // The payload of this answer is the ticket, so the line stops after the status. The loop
    // further down checks that the ticket appears in no line of the turn.
    EXPECT_TRUE(log.tiene("T " + p + "Datos recibidos de Authenticate: 00"));
    EXPECT_TRUE(log.tiene("E Ha ocurrido un error recuperando los mensajes: El mensaje 5 no se ha podido decodificar: "
                          "El mensaje recibido no es un texto Base64 válido."));
    EXPECT_TRUE(log.tiene("E Ha ocurrido un error recuperando los mensajes: El servicio web ha devuelto una respuesta "
                          "inesperada descargando el mensaje 6: 99|Mensaje no disponible"));
    EXPECT_TRUE(log.tiene("T " + p + "Recuperando mensajes desde 1/1/19 00:00:00."));
    EXPECT_TRUE(log.tiene("T " + p + "Mensaje XML guardado para su posterior procesado."));
    // Had the date moved on with 5 and 6 still missing, the next request would start after them
    // and they could be lost.
    EXPECT_TRUE(valor("SELECT PORTICFECHARECEPCION FROM EMPRESAS WHERE CODIGO = 1").isNull());
    for (const QString& l : log.lineas) EXPECT_FALSE(l.contains("TICKET-SECRETO")) << l.toStdString();
    // Classified and linked in the same turn.
    EXPECT_EQ(filas("MENSAJEID = '1' AND ESTADO = 1 AND TIPO = 'IFTMINE03' AND HEADERFUNCTION = '9' AND BOOKINGNUMBER = 'BOOK-1'"), 1);
    // State 2 means linked: the row holds the whole key of the first trip, not just its code,
    // besides the agent's name read from the message.
    EXPECT_EQ(filas(QStringLiteral("MENSAJEID = '2' AND ESTADO = 2 AND VIAJEEMPRESA = %1 AND VIAJEANO = %2 AND VIAJECODIGO = %3 "
                                   "AND AGENTNAME = 'Agencia Marítima'")
                        .arg(viajes[0][0]).arg(viajes[0][1]).arg(viajes[0][2])),
              1);
    // The trip takes over the acknowledgement's function code, 27.
    EXPECT_EQ(valor("SELECT PORTICACKESTADO FROM VIAJES WHERE " + clave(viajes[0])).toString(), "27");
    EXPECT_EQ(filas(QStringLiteral("MENSAJEID = '3' AND ESTADO = 2 AND VIAJECODIGO = %1").arg(viajes[1][2])), 1);
    EXPECT_EQ(valor("SELECT BOOKING FROM VIAJES WHERE " + clave(viajes[1])).toString(), "BOOK-1");
    // No trip has document 999, so the row stays classified in state 1 and without a trip, ready
    // for another attempt.
    EXPECT_EQ(filas("MENSAJEID = '4' AND ESTADO = 1 AND VIAJECODIGO IS NULL"), 1);
    // Row keys are given out when the messages are stored, so they are read back to build the
    // exact log lines expected below.
    const int id2 = valor("SELECT ID FROM PORTICRECIBIDO WHERE MENSAJEID = '2'").toInt();
    const int id3 = valor("SELECT ID FROM PORTICRECIBIDO WHERE MENSAJEID = '3'").toInt();
    const int id4 = valor("SELECT ID FROM PORTICRECIBIDO WHERE MENSAJEID = '4'").toInt();
    // The two blanks before "al viaje" belong to the logged text.
    EXPECT_TRUE(log.tiene(QStringLiteral("I %1Asignado el APERAK %2 (000123)  al viaje %3/%4/%5.")
                              .arg(p).arg(id2).arg(viajes[0][0]).arg(viajes[0][1]).arg(viajes[0][2])));
    EXPECT_TRUE(log.tiene(QStringLiteral("I %1Asignado el IFTMIN %2 (REF-5)  al viaje %3/%4/%5.")
                              .arg(p).arg(id3).arg(viajes[1][0]).arg(viajes[1][1]).arg(viajes[1][2])));
    EXPECT_TRUE(log.tiene(QStringLiteral("W %1El mensaje APERAK %2 no ha podido ser enlazado: No se ha encontrado un viaje con "
                                         "nº doc. Portic 999.").arg(p).arg(id4)));

    // 2: the stored ones are not fetched again; the two bad ones now arrive; the dropped
    // connection ends the download and drops the ticket, the queue steps still run.
    log.lineas.clear();
    ciclo.Turno(c, empresa, {});
    EXPECT_EQ(s.llamadas("getMessage", "1"), 1);
    EXPECT_EQ(s.llamadas("getMessage", "5"), 2);
    // The four rows of the first turn plus 5 and 6. Message 7, on which the connection was cut, is
    // not there yet.
    EXPECT_EQ(filas("1 = 1"), 6);
    // Compared by its beginning, because the rest of the line depends on how the transport words
    // the broken connection.
    EXPECT_TRUE(log.empieza("E Ha ocurrido un error recuperando los mensajes: Error de comunicación con el servicio web"));
    EXPECT_TRUE(ciclo.Ticket(empresa).isEmpty());
    EXPECT_EQ(filas("MENSAJEID = '5' AND ESTADO = 1 AND TIPO = 'COPARNE01' AND HEADERTYPE = 'COPARN'"), 1);
    const int id6 = valor("SELECT ID FROM PORTICRECIBIDO WHERE MENSAJEID = '6'").toInt();
    // Its content is well-formed XML, so the download accepts it. The unknown root element is
    // noticed at classification, which leaves the row in state 0 with a warning.
    EXPECT_EQ(filas("MENSAJEID = '6' AND ESTADO = 0"), 1);
    EXPECT_TRUE(log.tiene(QStringLiteral("W %1El mensaje %2 no ha podido ser procesado: Tipo de mensaje desconocido.").arg(p).arg(id6)));
    EXPECT_TRUE(valor("SELECT PORTICFECHARECEPCION FROM EMPRESAS WHERE CODIGO = 1").isNull());

    // 3: an unreadable server date never becomes the reception date.
    log.lineas.clear();
    ciclo.Turno(c, empresa, {});
    // Message 7 is stored although the list's date cannot be read: a bad date keeps the reception
    // date from moving but costs no message.
    EXPECT_EQ(filas("MENSAJEID = '7' AND ESTADO = 1"), 1);
    EXPECT_TRUE(log.empieza("E Ha ocurrido un error recuperando los mensajes: La fecha del servidor \"FECHAMALA\" no es legible"));
    EXPECT_TRUE(valor("SELECT PORTICFECHARECEPCION FROM EMPRESAS WHERE CODIGO = 1").isNull());

    // 4: nothing new; the server date is kept.
    log.lineas.clear();
    ciclo.Turno(c, empresa, {});
    EXPECT_EQ(filas("1 = 1"), 7);
    EXPECT_EQ(s.llamadas("getMessage", "7"), 2);
    // The closing item 20231102140400 read as year, month, day, hour, minute and second: 2
    // November 2023, 14:04:00.
    EXPECT_EQ(valor("SELECT PORTICFECHARECEPCION FROM EMPRESAS WHERE CODIGO = 1").toDateTime(),
              QDateTime(QDate(2023, 11, 2), QTime(14, 4)));
    EXPECT_TRUE(log.tiene("T " + p + "Mensajes recogidos con fecha de servidor 2/11/23 14:04:00."));
    // One authentication per turn. Each of the first three turns met an error in the download and
    // left no ticket for the next; turns without errors reuse it, as the test with two companies
    // shows.
    EXPECT_EQ(s.llamadas("authenticate"), 4);
    EXPECT_EQ(valor("SELECT COUNT(*) FROM (SELECT MENSAJEID FROM PORTICRECIBIDO GROUP BY MENSAJEID HAVING COUNT(*) > 1)").toInt(), 0);
}

// Comparing the whole log, and not just looking for a line, shows that the turn stopped there: a
// queue step that ran would have added its own lines. The refused status is logged first, then the
// full answer as a warning.
TEST_F(CicloPorticTest, FailedAuthenticationSkipsTheTurn)
{
    ServidorPortic s;
    const QString fallo = s.arranca(QJsonObject{{"authenticate", QJsonArray{"10|Usuario no válido"}}});
    if (!fallo.isEmpty()) GTEST_SKIP() << fallo.toStdString();
    empresa.url = s.url();
    CicloPortic ciclo(log);
    ciclo.Turno(database.connection(), empresa, {});
    EXPECT_EQ(log.lineas, (QStringList{"T Empresa ESB12345678: Datos recibidos de Authenticate: 10",
                                       "W El servicio web ha devuelto una respuesta inesperada autenticando: 10|Usuario no válido"}));
    EXPECT_EQ(s.llamadas("getPendingMessages"), 0);
}

TEST_F(CicloPorticTest, PurgeTakesRowsInEveryStateAndExpiryMarksOldOnes)
{
    db::Connection& c = database.connection();
    // Read once, so that the ages of the rows and the date expected in the expiry line come from
    // the same instant.
    const QDateTime ahora = reloj::ahora();
    struct Fila {
        int id, dias, estado;
        bool enlazada;
    };
    // Key, age in days, state and whether a trip is linked. The ages lie on both sides of the
    // limits used below: 40 is past the 30 days of the purge, 15 is past just the 10 days of the
    // expiry, and 1 is past neither.
    const QList<Fila> filasIniciales = {{1, 40, 1, false}, {2, 40, 2, true}, {3, 15, 0, false},
                                        {4, 15, 1, false}, {5, 15, 4, false}, {6, 1, 0, false}};
    for (const Fila& f : filasIniciales)
        testsupport::exec(c, QStringLiteral("INSERT INTO PORTICRECIBIDO (ID, RECEPCION, ESTADO, VIAJEEMPRESA, VIAJEANO, VIAJECODIGO) "
                                            "VALUES (:ID, :R, :E, :VE, :VA, :VC)"),
                          {{"ID", f.id}, {"R", ahora.addDays(-f.dias)}, {"E", f.estado},
                           {"VE", f.enlazada ? QVariant(1) : QVariant()}, {"VA", f.enlazada ? QVariant(2024) : QVariant()},
                           {"VC", f.enlazada ? QVariant(1) : QVariant()}});
    CicloPortic ciclo(log);
    // With 0 days both steps are off, so even the rows of 40 days must survive and keep their
    // number.
    ciclo.EliminaMensajesAntiguos(c, empresa, 0);
    ciclo.CaducaMensajes(c, empresa, 0);
    EXPECT_EQ(filas("1 = 1"), 6);
    EXPECT_TRUE(log.tiene("T Empresa ESB12345678: La revisión de caducidad de mensajes antiguos no se va a efectuar por estar "
                          "configurada a 0 días."));
    // Rows linked to a trip go too: the queue keeps no row longer than the days set.
    ciclo.EliminaMensajesAntiguos(c, empresa, 30);
    // Rows 1 and 2 are gone, the linked one included. The ordered subquery fixes the sequence in
    // which the keys are joined, so the text can be compared.
    EXPECT_EQ(valor("SELECT LIST(ID, ',') FROM (SELECT ID FROM PORTICRECIBIDO ORDER BY ID)").toString(), "3,4,5,6");
    ciclo.CaducaMensajes(c, empresa, 10);
    // Rows 3 and 4, in states 0 and 1, become 3, the expired state. Row 5 is just as old but keeps
    // its state 4, and row 6 is one day old.
    EXPECT_EQ(valor("SELECT LIST(ID || ':' || ESTADO, ',') FROM (SELECT ID, ESTADO FROM PORTICRECIBIDO ORDER BY ID)").toString(),
              "3:3,4:3,5:4,6:0");
    EXPECT_TRUE(log.tiene(QStringLiteral("I Empresa ESB12345678: El mensaje 3, de fecha ") + FechaHoraRegistro(ahora.addDays(-15))
                          + QStringLiteral(", ha sido marcado como caducado.")));
}

// Every case becomes one queue row, all rows are classified by a single call, and each is then
// compared through an SQL expression of its own. A new message kind can be covered by adding a
// case, without touching the loops.
TEST_F(CicloPorticTest, ClassificationFillsTheColumnsOfEachKind)
{
    db::Connection& c = database.connection();
    Iftmin fechas = Iftmin::exportacion();
    // The date under 133 and the time under 200 are joined into one moment: 20240315 and 0830 give
    // 2024-03-15 08:30.
    fechas.fechas = {{"133", "20240315"}, {"200", "0830"}};
    Iftmin soloHora = Iftmin::exportacion();
    // Here 200 carries a date and no 133 is present; the date is then used with the time at
    // midnight.
    soloHora.fechas = {{"200", "20240316"}};
    Iftmin sinContenedor = Iftmin::exportacion();
    // Without dates the estimated loading date stays null. The empty container must still be
    // written as empty text, replacing the "PREVIO" that each row starts with; a null would turn
    // the whole joined expression into null instead of "nula/".
    sinContenedor.fechas = {};
    sinContenedor.contenedor.clear();
    Iftmin traslado = Iftmin::exportacion();
    traslado.raiz = QStringLiteral("IFTMINT03");
    traslado.fechas = {{"201", "202403171015"}};
    traslado.contenedor.clear();
    // The bar is dropped and the outer blanks trimmed: " Almacén| Uno " becomes "Almacén Uno".
    // This kind without a container leaves the column as it was, so "PREVIO" is expected to
    // remain, unlike in the case before.
    traslado.partes = {{"SF", "SF1", " Almacén| Uno ", "", "Barcelona", "", ""}};
    // The qualifier is left open because it decides the result: with 137 the period 202401021530
    // becomes the header's date, with 138 the column stays null.
    const QString cab137 = QStringLiteral("<COPARNE01><COPARNE01.HEADER><anxs_interchange.header><anxe_sender.identification>EMI"
                                          "</anxe_sender.identification></anxs_interchange.header><trcd_date.time.period>"
                                          "<tred_date.time.period.qualifier>%1</tred_date.time.period.qualifier>"
                                          "<tred_date.time.period>202401021530</tred_date.time.period></trcd_date.time.period>"
                                          "</COPARNE01.HEADER></COPARNE01>");
    // The query is any SQL expression over the row, so one case can check several columns at once.
    // An empty warning means its text is not compared.
    struct Caso {
        QString xml;
        int estado;
        QString consulta, esperado, aviso;
    };
    // An acknowledgement dated 2024-03-01 with hyphens is still classified, with the date
    // 1899-12-30 in place of one it cannot read. The last four cases must stay in state 0; the
    // unclosed document has no expected warning because its wording is the parser's.
    const QList<Caso> casos = {
        {fechas.xml(), 1, "FECHAESTIMADACARGA", "2024-03-15T08:30:00.000", {}},
        {soloHora.xml(), 1, "FECHAESTIMADACARGA", "2024-03-16T00:00:00.000", {}},
        {sinContenedor.xml(), 1, "COALESCE(FECHAESTIMADACARGA, 'nula') || CONTAINERPLATENUMBER || '/' || CONTAINERISOTYPE", "nula/", {}},
        {traslado.xml(), 1, "FECHAESTIMADACARGA || ' ' || RELEASENAME || ' ' || CONTAINERPLATENUMBER",
         "2024-03-17 10:15:00.0000 Almacén Uno PREVIO", {}},
        {cab137.arg("137"), 1, "HEADERSENDER || ' ' || HEADERDATEANDTIME", "EMI 2024-01-02 15:30:00.0000", {}},
        {cab137.arg("138"), 1, "COALESCE(HEADERDATEANDTIME, 'nula')", "nula", {}},
        {aperak("X").replace("20240301", "2024-03-01"), 1, "HEADERDATEANDTIME", "1899-12-30T00:00:00.000", {}},
        {QString(), 0, "ESTADO", "0", "El contenido XML está vacío."},
        {"<Acknowledgment/>", 0, "ESTADO", "0", "Mensaje de tipo Acknowledgment, desconocido."},
        {"<FOO/>", 0, "ESTADO", "0", "Tipo de mensaje desconocido."},
        {"<IFTMINE03><sin cerrar>", 0, "ESTADO", "0", {}},
    };
    // Case 0 becomes row 1, so every later query and warning uses the index plus one. An empty
    // text is stored as null, which is how the case of the missing content arises.
    for (int i = 0; i < casos.size(); ++i)
        testsupport::exec(c, QStringLiteral("INSERT INTO PORTICRECIBIDO (ID, RECEPCION, XML, ESTADO, CONTAINERPLATENUMBER) "
                                            "VALUES (:ID, CURRENT_TIMESTAMP, :XML, 0, 'PREVIO')"),
                          {{"ID", i + 1}, {"XML", casos[i].xml.isEmpty() ? QVariant() : QVariant(casos[i].xml)}});
    CicloPortic ciclo(log);
    // One pass over all rows. Row 8 fails, yet the warnings of rows 9 and 10 are expected too, so
    // a row that cannot be classified must not end the step.
    ciclo.ProcesaMensajesRecibidos(c, empresa);
    for (int i = 0; i < casos.size(); ++i) {
        const Caso& k = casos[i];
        EXPECT_EQ(valor(QStringLiteral("SELECT ESTADO FROM PORTICRECIBIDO WHERE ID = %1").arg(i + 1)).toInt(), k.estado) << i;
        const QVariant v = valor(QStringLiteral("SELECT %1 FROM PORTICRECIBIDO WHERE ID = %2").arg(k.consulta).arg(i + 1));
        // A bare date column arrives as a date-time and is formatted here with three decimals.
        // Inside a joined expression the database itself makes the text, with a blank between date
        // and time and four decimals, which explains the two notations among the expected values.
        const QString texto = v.typeId() == QMetaType::QDateTime ? v.toDateTime().toString(Qt::ISODateWithMs) : v.toString();
        EXPECT_EQ(texto, k.esperado) << i;
        if (!k.aviso.isEmpty())
            EXPECT_TRUE(log.tiene(QStringLiteral("W Empresa ESB12345678: El mensaje %1 no ha podido ser procesado: ").arg(i + 1) + k.aviso))
                << i;
    }
    EXPECT_EQ(log.lineas.first(), "T Empresa ESB12345678: Comienza el procesado de mensajes.");
    EXPECT_EQ(log.lineas.last(), "T Empresa ESB12345678: El procesado de mensajes ha terminado.");
}

// Queue rows are inserted already classified and the two linking steps run alone, so each outcome
// depends just on the document numbers and header columns given here. Of the six rows one may be
// linked; the others must come out exactly as they went in.
TEST_F(CicloPorticTest, LinkingNeedsExactlyOneTripAndKeepsFailedRowsPending)
{
    db::Connection& c = database.connection();
    // Removes the demo trips from the search, leaving the four inserted below as the possible
    // matches.
    testsupport::exec(c, "UPDATE VIAJES SET PORTICDOCNUM = NULL");
    testsupport::exec(c, "INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, PORTICDOCNUM, BOOKING) VALUES (1, 2030, 1, 'DOBLE', 'B0')");
    testsupport::exec(c, "INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, PORTICDOCNUM, BOOKING) VALUES (1, 2030, 2, 'DOBLE', 'B0')");
    testsupport::exec(c, "INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, PORTICDOCNUM, BOOKING) VALUES (1, 2030, 3, 'UNO', 'B0')");
    // A trip with an empty document number is the trap for row 3: an instruction without a
    // reference searches for an empty number and must not be linked to it.
    testsupport::exec(c, "INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, PORTICDOCNUM, BOOKING) VALUES (1, 2030, 4, '', 'B0')");
    // Expected outcomes in order: two trips share DOBLE, so row 1 is refused; row 2 finds trip 3;
    // row 3 has no reference; row 4 is an original; row 5 finds its trip but has a function the
    // mapper rejects; row 6 is of a kind neither step links.
    const QList<QStringList> filas = {
        {"APERAK", "", "", aperak("B12345678DOBLE")},
        {"APERAK", "", "", aperak("UNO")},
        {"IFTMINE03", "IFTMIN", "5", instruccion("5")},            // no ACW reference
        {"IFTMINE03", "IFTMIN", "9", instruccion("9", "UNO")},     // originals are never linked
        {"IFTMINE03", "IFTMIN", "4", instruccion("4", "UNO")},     // the mapper refuses the function
        {"COPARNE01", "COPARN", "5", "<COPARNE01/>"},
    };
    for (int i = 0; i < filas.size(); ++i)
        testsupport::exec(c, QStringLiteral("INSERT INTO PORTICRECIBIDO (ID, RECEPCION, XML, ESTADO, TIPO, HEADERTYPE, HEADERFUNCTION) "
                                            "VALUES (:ID, CURRENT_TIMESTAMP, :XML, 1, :T, :HT, :HF)"),
                          {{"ID", i + 1}, {"XML", filas[i][3]}, {"T", filas[i][0]}, {"HT", filas[i][1]}, {"HF", filas[i][2]}});
    CicloPortic ciclo(log);
    ciclo.EnlazaAPERAK(c, empresa);
    ciclo.EnlazaIFTMINNoOriginales(c, empresa);
    // Row key, state and trip code. The dash stands in for a null, which would otherwise make the
    // whole joined text null and drop the row from the list.
    EXPECT_EQ(valor("SELECT LIST(ID || ':' || ESTADO || ':' || COALESCE(VIAJECODIGO, '-'), ',') FROM "
                    "(SELECT ID, ESTADO, VIAJECODIGO FROM PORTICRECIBIDO ORDER BY ID)").toString(),
              "1:1:-,2:2:3,3:1:-,4:1:-,5:1:-,6:1:-");
    const QString p = QStringLiteral("Empresa ESB12345678: ");
    EXPECT_TRUE(log.tiene("W " + p + "El mensaje APERAK 1 no ha podido ser enlazado: Se ha encontrado más de un viaje con nº doc. Portic DOBLE."));
    // A missing reference is written at trace level, while the other refusals are warnings. The
    // number in the message is empty, hence the blank before the full stop.
    EXPECT_TRUE(log.tiene("T " + p + "El mensaje IFTMIN 3 no ha podido ser enlazado: No se ha encontrado un viaje con nº doc. Portic ."));
    EXPECT_TRUE(log.tiene("W " + p + "El mensaje IFTMIN 5 no ha podido ser enlazado: Estado del transporte desconocido."));
    // Row 5 had already found the trip UNO when it was refused, so its booking is the one that
    // would show a half-applied change.
    EXPECT_EQ(valor("SELECT LIST(BOOKING, ',') FROM (SELECT BOOKING FROM VIAJES WHERE ANO = 2030 ORDER BY CODIGO)").toString(), "B0,B0,B0,B0");
    EXPECT_TRUE(log.tiene("T " + p + "El enlazado de mensajes APERAK ha terminado."));
    EXPECT_TRUE(log.tiene("T " + p + "El enlazado de mensajes IFTMIN no originales ha terminado."));
}

// An acknowledgement whose header names the instruction it answers (document type IFTMIN, a
// function other than original) is linked as an APERAK only: the step of the replacing
// instructions leaves it alone.
TEST_F(CicloPorticTest, AnAcknowledgementOfAnInstructionIsNotTakenForOne)
{
    db::Connection& c = database.connection();
    // No trip carries the number NINGUNO, so the row stays in state 1 after the first linking step
    // and is still there when the second one chooses its rows.
    QString xml = aperak(QStringLiteral("B12345678NINGUNO"));
    xml.replace(QStringLiteral("<function>27</function>"), QStringLiteral("<function>27</function><doctype>IFTMIN</doctype>"));
    testsupport::exec(c, QStringLiteral("INSERT INTO PORTICRECIBIDO (ID, RECEPCION, XML, ESTADO) VALUES (1, CURRENT_TIMESTAMP, :XML, 0)"),
                      {{"XML", xml}});
    CicloPortic ciclo(log);
    ciclo.ProcesaMensajesRecibidos(c, empresa);
    // Fatal on failure, because the rest proves nothing unless the row really has this mix: header
    // columns that look like a replacing instruction, and the type of an acknowledgement.
    ASSERT_EQ(valor("SELECT TIPO || '/' || HEADERTYPE || '/' || HEADERFUNCTION || '/' || ESTADO FROM PORTICRECIBIDO").toString(),
              "APERAK/IFTMIN/27/1");
    ciclo.EnlazaAPERAK(c, empresa);
    ciclo.EnlazaIFTMINNoOriginales(c, empresa);
    const QString p = QStringLiteral("Empresa ESB12345678: ");
    EXPECT_TRUE(log.tiene("W " + p + "El mensaje APERAK 1 no ha podido ser enlazado: No se ha encontrado un viaje con nº doc. Portic NINGUNO."))
        << log.todo().toStdString();
    // Both levels are checked, since the instruction step reports a row it cannot link either as a
    // warning or as a trace line.
    EXPECT_FALSE(log.empieza("W " + p + "El mensaje IFTMIN 1 ")) << log.todo().toStdString();
    EXPECT_FALSE(log.empieza("T " + p + "El mensaje IFTMIN 1 ")) << log.todo().toStdString();
    EXPECT_EQ(filas("ESTADO = 1"), 1);
}

TEST_F(CicloPorticTest, EachCompanyAuthenticatesWithItsOwnCredentials)
{
    ServidorPortic s;
    // The list holds nothing but its date, so the turns make no message requests and end without
    // errors, which is what lets the tickets survive to the second round.
    const QString fallo = s.arranca(QJsonObject{{"authenticate", QJsonArray{"00|T1", "00|T2"}}, {"pending", QJsonArray{"00|202401010000"}}});
    if (!fallo.isEmpty()) GTEST_SKIP() << fallo.toStdString();
    empresa.url = s.url();
    // The copy keeps the endpoint and the same company row in the database. It differs in login
    // and organization code, so the tickets must be told apart by those settings and not by the
    // row.
    EmpresaPortic otra = empresa;
    otra.wsUserLogin = QStringLiteral("otro");
    otra.wsOrganizationCode = QStringLiteral("ESA00000000");
    CicloPortic ciclo(log);
    for (int vuelta = 0; vuelta < 2; ++vuelta) {
        ciclo.Turno(database.connection(), empresa, {});
        ciclo.Turno(database.connection(), otra, {});
    }
    // Four turns but two authentications: in the second round each company finds its own ticket
    // still held.
    EXPECT_EQ(s.llamadas("authenticate"), 2);
    EXPECT_EQ(ciclo.Ticket(empresa), "T1");
    EXPECT_EQ(ciclo.Ticket(otra), "T2");
    int conT2 = 0;
    for (const QJsonObject& r : s.peticiones())
        if (r.value("op").toString() == "getPendingMessages") {
            const QJsonArray prm = r.value("params").toArray();
            // Parameters are recorded in the order sent, as pairs of name and value: the first is
            // the ticket, the second the company. The comparison of the company binds before the
            // choice, which then gives the ticket that belongs to it.
            EXPECT_EQ(prm.at(0).toArray().at(1).toString(), prm.at(1).toArray().at(1).toString() == "ESA00000000" ? "T2" : "T1");
            conT2 += prm.at(0).toArray().at(1).toString() == "T2";
        }
    // Guards the loop against passing for lack of requests: the second company must have asked
    // once in each round.
    EXPECT_EQ(conT2, 2);
}

// A message the peer answers with a failure about that very message, each kind in turn, is
// handled as any failed download for two cycles (error, reception date kept), then set aside
// with one error line, its key keeping the company and the last reason: the others are stored
// from the first cycle on and the reception date moves on. A fault that does not name the
// message counts against none: the message is asked for every cycle and the date waits for it.
TEST_F(CicloPorticTest, APoisonMessageIsLeftAsideAndNoLongerHoldsBackTheOthers)
{
    struct Caso {
        const char* nombre;
        QJsonObject respuesta;
        QString error;   // the reason logged for message 2
        bool seAparta;
    };
    // The faults differ in whether their text mentions message 2, and this alone decides between
    // counting and not counting. The reason for unreadable XML stops after the colon because the
    // parser's own words follow, so reasons are compared by their beginning.
    const QList<Caso> casos = {
        {"fallo que lo nombra", QJsonObject{{"fault", "Error interno procesando el mensaje 2"}},
         "El servicio web ha devuelto un error (SOAP-ENV:Server): Error interno procesando el mensaje 2", true},
        {"estado de error", respuesta("99|Mensaje no disponible"),
         "El servicio web ha devuelto una respuesta inesperada descargando el mensaje 2: 99|Mensaje no disponible", true},
        {"no es Base64", respuesta("00|@@esto no es Base64@@"),
         "El mensaje 2 no se ha podido decodificar: El mensaje recibido no es un texto Base64 válido.", true},
        {"no es XML", respuesta(b64("esto no es XML <")), "El mensaje 2 no es un documento XML legible: ", true},
        {"fallo que no lo nombra", QJsonObject{{"fault", "Error interno del servidor"}},
         "El servicio web ha devuelto un error (SOAP-ENV:Server): Error interno del servidor", false},
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.nombre);
        db::Connection& c = database.connection();
        // All cases share one database. Without this, messages 1 and 3 would already be known from
        // the case before and would not be stored again.
        vaciaCola();
        ServidorPortic s;
        const QString fallo = s.arranca(QJsonObject{
            {"authenticate", QJsonArray{"00|T"}},
            {"pending", QJsonArray{"00|1.a.xml,2.b.xml,3.c.xml,20231102140400"}},
            {"messages", QJsonObject{{"1", QJsonArray{respuesta(b64(instruccion("9")))}},
                                     {"2", QJsonArray{k.respuesta}},
                                     {"3", QJsonArray{respuesta(b64(aperak("X")))}}}}});
        if (!fallo.isEmpty()) GTEST_SKIP() << fallo.toStdString();
        empresa.url = s.url();
        log.lineas.clear();
        // A new cycle per case starts without a ticket or a remembered download order.
        CicloPortic ciclo(log);
        const QString p = QStringLiteral("Empresa ESB12345678: ");
        const QString apartado = p + QStringLiteral("El mensaje 2 se aparta tras %1 intentos fallidos seguidos").arg(kIntentosMensaje);

        // Runs one turn fewer than the limit, that is turns 1 and 2 of 3. Message 3 comes after
        // the failing one in the list, so finding it stored in the first turn shows that the
        // download went on past the failure.
        for (int vuelta = 1; vuelta < kIntentosMensaje; ++vuelta) {
            ciclo.Turno(c, empresa, {});
            EXPECT_EQ(filas("MENSAJEID IN ('1', '3')"), 2) << vuelta;
            EXPECT_TRUE(valor("SELECT PORTICFECHARECEPCION FROM EMPRESAS WHERE CODIGO = 1").isNull()) << vuelta;
            EXPECT_TRUE(log.empieza("E Ha ocurrido un error recuperando los mensajes: " + k.error)) << log.todo().toStdString();
        }
        EXPECT_FALSE(log.todo().contains(apartado));
        log.lineas.clear();
        ciclo.Turno(c, empresa, {});
        int veces = 0;
        // Adding the comparison counts the matching lines, so a message reported twice as set
        // aside would give 2 and fail.
        for (const QString& l : log.lineas) veces += l.startsWith("E " + apartado);
        EXPECT_EQ(veces, k.seAparta ? 1 : 0) << log.todo().toStdString();
        // With message 2 set aside nothing is pending before the server's date, so the date is
        // taken over. In the uncounted case the message is still awaited and the date must stay
        // null.
        const QVariant fecha = valor("SELECT PORTICFECHARECEPCION FROM EMPRESAS WHERE CODIGO = 1");
        if (k.seAparta)
            EXPECT_EQ(fecha.toDateTime(), QDateTime(QDate(2023, 11, 2), QTime(14, 4)));
        else
            EXPECT_TRUE(fecha.isNull());
        // The key says for whom and why.
        EXPECT_EQ(valor("SELECT EMPRESA || '/' || DESCARTADO || '/' || FALLOS FROM MENSAJESPUERTO WHERE MENSAJEID = '2'").toString(),
                  k.seAparta ? QStringLiteral("1/1/%1").arg(kIntentosMensaje) : QStringLiteral("1/0/0"));
        // The reason is recorded even when the failure does not count: the key reads company 1,
        // not discarded, 0 failures, and still tells what the peer last answered.
        EXPECT_TRUE(valor("SELECT MOTIVO FROM MENSAJESPUERTO WHERE MENSAJEID = '2'").toString().startsWith(k.error));

        // Listed again: a message set aside is not asked for and not logged as an error again.
        log.lineas.clear();
        ciclo.Turno(c, empresa, {});
        // After four turns a message set aside has been asked for three times, the limit, while
        // the other kind is asked for in every turn, four times.
        EXPECT_EQ(s.llamadas("getMessage", "2"), k.seAparta ? kIntentosMensaje : kIntentosMensaje + 1);
        EXPECT_EQ(s.llamadas("getMessage", "1"), 1);
        if (k.seAparta)
            for (const QString& l : log.lineas) EXPECT_FALSE(l.startsWith("E ")) << l.toStdString();
        EXPECT_EQ(filas("1 = 1"), 2);
    }
}

// The exchange failing (an outage answering 503, a connection cut, a peer that hangs past the
// turn's deadline) ends the download where it is: the message it was at counts nothing against
// it, none after it is asked for in that cycle, the reception date stays. Once the peer answers
// again every message is stored once.
TEST_F(CicloPorticTest, CaidaDelServicioNoCuentaContraNingunMensaje)
{
    QList<CaidaDelPeer> casos = CaidasDelPeer();
    // The shared cases come with a deadline of their own; the negative value here is raised to 0
    // where the deadline is made.
    casos.append({"conexión cortada", QJsonObject{{"drop", true}}, -1});
    for (const CaidaDelPeer& k : casos) {
        SCOPED_TRACE(k.nombre);
        db::Connection& c = database.connection();
        vaciaCola();
        QJsonObject caido, sano;
        // The same four messages in two versions, failing and good, so the service can later
        // recover without any change to the pending list.
        for (int i = 1; i <= 4; ++i) {
            caido[QString::number(i)] = QJsonArray{k.paso};
            sano[QString::number(i)] = QJsonArray{respuesta(b64(aperak(QStringLiteral("N%1").arg(i))))};
        }
        const QJsonObject base{{"authenticate", QJsonArray{"00|T"}}, {"pending", QJsonArray{"00|1.a,2.b,3.c,4.d,20231102140400"}}};
        QJsonObject config = base;
        config["messages"] = caido;
        ServidorPortic s;
        const QString fallo = s.arranca(config);
        if (!fallo.isEmpty()) GTEST_SKIP() << fallo.toStdString();
        empresa.url = s.url();
        CicloPortic ciclo(log);
        // Five turns, two more than would set a message aside if its failures were counted.
        for (int vuelta = 0; vuelta < kIntentosMensaje + 2; ++vuelta) {
            // Declared before the turn and destroyed at the end of each pass, so the deadline
            // covers the whole turn and starts afresh for the next one.
            const servicehost::PlazoTurno plazo(std::chrono::seconds(std::max(0, k.plazoRevision)));
            ciclo.Turno(c, empresa, {});
        }
        // One call a cycle, then the download ends.
        EXPECT_EQ(s.llamadas("getMessage"), kIntentosMensaje + 2);
        // A key without a stored date would be the trace of a failure held against a message.
        // There must be none, whichever message the exchange broke at.
        EXPECT_EQ(valor("SELECT COUNT(*) FROM MENSAJESPUERTO WHERE GUARDADO IS NULL").toInt(), 0);
        EXPECT_TRUE(valor("SELECT PORTICFECHARECEPCION FROM EMPRESAS WHERE CODIGO = 1").isNull());
        config["messages"] = sano;
        // Same service and same cycle object: the order remembered from the failed turns is still
        // in force, and all four messages must arrive in a single turn.
        s.configura(config);
        ciclo.Turno(c, empresa, {});
        EXPECT_EQ(filas("1 = 1"), 4);
        EXPECT_EQ(valor("SELECT COUNT(DISTINCT MENSAJEID) FROM PORTICRECIBIDO").toInt(), 4);
        EXPECT_EQ(valor("SELECT PORTICFECHARECEPCION FROM EMPRESAS WHERE CODIGO = 1").toDateTime(),
                  QDateTime(QDate(2023, 11, 2), QTime(14, 4)));
    }
}

// A message on which the exchange always fails (the peer cuts the connection at it) ends the
// download each time but holds none of the others back: the next cycle asks for it after them.
// It counts against nothing, so the reception date waits for it; once the peer gives it, it is
// stored and the date moves on.
TEST_F(CicloPorticTest, CaidaEnUnSoloMensajeNoRetieneALosQueVienenDetras)
{
    QJsonObject mensajes;
    for (int i = 1; i <= 4; ++i)
        mensajes[QString::number(i)] = QJsonArray{respuesta(b64(aperak(QStringLiteral("N%1").arg(i))))};
    // Two cut connections and then a good answer, which spreads the test over three turns.
    mensajes["2"] = QJsonArray{QJsonObject{{"drop", true}}, QJsonObject{{"drop", true}}, respuesta(b64(aperak("N2")))};
    ServidorPortic s;
    const QString fallo = s.arranca(QJsonObject{{"authenticate", QJsonArray{"00|T"}},
                                                {"pending", QJsonArray{"00|1.a,2.b,3.c,4.d,20231102140400"}},
                                                {"messages", mensajes}});
    if (!fallo.isEmpty()) GTEST_SKIP() << fallo.toStdString();
    empresa.url = s.url();
    db::Connection& c = database.connection();
    CicloPortic ciclo(log);
    // Sorted by identifier and not by arrival, so the text tells which messages are stored but not
    // in what order they came.
    const auto guardados = [&] { return valor("SELECT LIST(MENSAJEID, ',') FROM (SELECT MENSAJEID FROM PORTICRECIBIDO ORDER BY MENSAJEID)").toString(); };
    // Message 1 is stored, the connection is cut at 2, and 3 and 4 are not asked for in this turn.
    ciclo.Turno(c, empresa, {});
    EXPECT_EQ(guardados(), "1");
    // Message 2 now goes last: 3 and 4 are stored before the connection is cut at it again.
    ciclo.Turno(c, empresa, {});
    EXPECT_EQ(guardados(), "1,3,4");
    EXPECT_TRUE(valor("SELECT PORTICFECHARECEPCION FROM EMPRESAS WHERE CODIGO = 1").isNull());
    ciclo.Turno(c, empresa, {});
    EXPECT_EQ(guardados(), "1,2,3,4");
    EXPECT_EQ(valor("SELECT PORTICFECHARECEPCION FROM EMPRESAS WHERE CODIGO = 1").toDateTime(),
              QDateTime(QDate(2023, 11, 2), QTime(14, 4)));
    // Neither cut may leave a key behind for message 2, and by now each key belongs to a stored
    // message.
    EXPECT_EQ(valor("SELECT COUNT(*) FROM MENSAJESPUERTO WHERE GUARDADO IS NULL").toInt(), 0);
    for (const char* id : {"1", "3", "4"}) EXPECT_EQ(s.llamadas("getMessage", QString::fromLatin1(id)), 1) << id;
}

// Two services on one database at the same moment (as two machines with their own settings
// would run): every listed message is stored once, whichever stores it.
TEST_F(CicloPorticTest, TwoServicesAtOnceStoreEachMessageOnce)
{
    QJsonObject mensajes;
    QString lista = QStringLiteral("00|");
    for (int i = 1; i <= 8; ++i) {
        // The delay keeps each answer back a little, so that the two downloads overlap and both
        // may hold the same message before either has stored it.
        mensajes[QString::number(i)] = QJsonArray{QJsonObject{{"reply", b64(aperak(QStringLiteral("N%1").arg(i)))}, {"delay", 0.05}}};
        lista += QStringLiteral("%1.m.xml,").arg(i);
    }
    lista += QStringLiteral("20231102140400");
    ServidorPortic s;
    const QString fallo = s.arranca(QJsonObject{{"authenticate", QJsonArray{"00|T"}}, {"pending", QJsonArray{lista}}, {"messages", mensajes}});
    if (!fallo.isEmpty()) GTEST_SKIP() << fallo.toStdString();
    empresa.url = s.url();
    // The second service needs a connection of its own to the same database: the two must meet as
    // separate transactions, the way two machines would. It also writes to its own log.
    db::Connection otra;
    otra.open(database.params());
    Registro log2;
    CicloPortic uno(log), dos(log2);
    std::thread a([&] { uno.Descarga(database.connection(), empresa); });
    std::thread b([&] {
        dos.Autentica(empresa);
        dos.Descarga(otra, empresa);
    });
    uno.Autentica(empresa);
    a.join();
    b.join();
    EXPECT_EQ(filas("1 = 1"), 8) << log.todo().toStdString() << log2.todo().toStdString();
    EXPECT_EQ(valor("SELECT COUNT(*) FROM (SELECT MENSAJEID FROM PORTICRECIBIDO GROUP BY MENSAJEID HAVING COUNT(*) > 1)").toInt(), 0);
    // One key per message, each marked as stored, whichever of the two services won.
    EXPECT_EQ(valor("SELECT COUNT(*) FROM MENSAJESPUERTO WHERE COLA = 'PORTICRECIBIDO' AND GUARDADO IS NOT NULL").toInt(), 8);
}

// The key of a purged message stays while the peer lists it, so it is not stored again; once
// the peer no longer lists it, the key goes with the next purge.
TEST_F(CicloPorticTest, APurgedMessageListedAgainIsNotStoredAgain)
{
    ServidorPortic s;
    const QString fallo = s.arranca(QJsonObject{{"authenticate", QJsonArray{"00|T"}},
                                                {"pending", QJsonArray{"00|1.a.xml,20231102140400"}},
                                                {"messages", QJsonObject{{"1", QJsonArray{respuesta(b64(aperak("X")))}}}}});
    if (!fallo.isEmpty()) GTEST_SKIP() << fallo.toStdString();
    empresa.url = s.url();
    db::Connection& c = database.connection();
    CicloPortic ciclo(log);
    ciclo.Turno(c, empresa, {});
    ASSERT_EQ(filas("MENSAJEID = '1'"), 1);
    // Ages the stored row to 40 days, past the 30 of the purge below. The key's own date of last
    // sight is left as the turn set it, which is why the key survives this purge.
    testsupport::exec(c, QStringLiteral("UPDATE PORTICRECIBIDO SET RECEPCION = :R"), {{"R", reloj::ahora().addDays(-40)}});
    ciclo.EliminaMensajesAntiguos(c, empresa, 30);
    EXPECT_EQ(filas("1 = 1"), 0);
    ciclo.Turno(c, empresa, {});
    EXPECT_EQ(filas("1 = 1"), 0);
    // The key alone is enough to recognise the message, so it is not even requested: the count is
    // still the one from the first turn.
    EXPECT_EQ(s.llamadas("getMessage", "1"), 1);
    // Not listed for longer than the purge's days: forgotten.
    testsupport::exec(c, QStringLiteral("UPDATE MENSAJESPUERTO SET VISTO = :R"), {{"R", reloj::ahora().addDays(-40)}});
    ciclo.EliminaMensajesAntiguos(c, empresa, 30);
    // Both the row and the key are gone now. If the peer listed the message again from here on, it
    // would count as new.
    EXPECT_EQ(valor("SELECT COUNT(*) FROM MENSAJESPUERTO").toInt(), 0);
}

// A database from before the message keys, whose Portic queue holds the same message twice (as
// two services left it): the schema upgrade adds the keys without touching the rows, and a
// message listed again is recognised by its stored row instead of being stored a third time.
TEST(ActualizacionColas, ADatabaseFromBeforeTheKeysUpgradesWithItsDuplicates)
{
    testsupport::TestDatabase viejo;
    db::Connection& c = viejo.connection();
    // Takes the current schema back to the earlier one. The index is dropped before the column of
    // the message identifier, because a column still used by an index cannot be removed.
    for (const char* sql : {"DROP TABLE MENSAJESPUERTO", "DROP INDEX IDX_VALENCIAPORTRECIBIDO_MSGID",
                            "ALTER TABLE VALENCIAPORTRECIBIDO DROP MENSAJEID", "ALTER TABLE VALENCIAPORTENVIADO DROP INTENTOENVIO",
                            "ALTER TABLE EMPRESAS DROP EDICLIENTE", "ALTER TABLE EMPRESAS DROP EDITRANSPORTISTA"})
        testsupport::exec(c, QString::fromLatin1(sql));
    // Plain inserts, which bypass the storing method and its keys; that is how identifier 8 can be
    // there twice.
    for (const char* id : {"8", "8", "9"})
        testsupport::exec(c, QStringLiteral("INSERT INTO PORTICRECIBIDO (RECEPCION, ESTADO, MENSAJEID, XML) "
                                            "VALUES (CURRENT_TIMESTAMP, 1, :M, '<APERAK/>')"),
                          {{"M", QString::fromLatin1(id)}});
    // A row from before the column for the sending attempt; after the upgrade it must still be
    // there, with that column null.
    testsupport::exec(c, QStringLiteral("INSERT INTO VALENCIAPORTENVIADO (ESTADO, HEADERSENDER) VALUES (0, 'JSRO')"));

    // A second, untouched database serves as the model: the script is the difference from the old
    // schema to this one.
    testsupport::TestDatabase master;
    const db::Schema esquema = db::Schema::read(master.connection());
    const QStringList script = db::schemaDifference(esquema, db::Schema::read(c));
    EXPECT_TRUE(script.join('\n').contains(QStringLiteral("CREATE TABLE MENSAJESPUERTO"))) << script.join('\n').toStdString();
    // A dropped table would take its rows with it, so the script must get by with additions.
    EXPECT_FALSE(script.join('\n').contains(QStringLiteral("DROP TABLE")));
    // Fatal on failure, as the remaining checks use the table and columns that the script creates.
    ASSERT_NO_THROW(db::ScriptRunner::run(c, script.join('\n')));
    // Nothing is left to add, and every row is still there.
    const QStringList despues = db::schemaDifference(esquema, db::Schema::read(c));
    // A comparison without differences still yields comment and SET lines, so those are allowed
    // and anything else is a change left undone.
    for (const QString& l : despues)
        EXPECT_TRUE(l.startsWith(QStringLiteral("/*")) || l.startsWith(QStringLiteral("SET "))) << l.toStdString();
    // All three rows are kept, the repeated identifier included: the upgrade must not depend on
    // the queue being free of duplicates.
    EXPECT_EQ(testsupport::scalar(c, QStringLiteral("SELECT COUNT(*) FROM PORTICRECIBIDO")).toInt(), 3);
    EXPECT_EQ(testsupport::scalar(c, QStringLiteral("SELECT COUNT(*) FROM VALENCIAPORTENVIADO WHERE INTENTOENVIO IS NULL")).toInt(), 1);

    // No key exists for 8 or 9 at this point, so they can be recognised just by their rows.
    // Identifier 10 has neither key nor row and is stored.
    EXPECT_FALSE(CicloPortic::GuardaMensajeRecibido(c, QStringLiteral("8"), QStringLiteral("<APERAK/>")));
    EXPECT_FALSE(CicloPortic::GuardaMensajeRecibido(c, QStringLiteral("9"), QStringLiteral("<APERAK/>")));
    EXPECT_TRUE(CicloPortic::GuardaMensajeRecibido(c, QStringLiteral("10"), QStringLiteral("<APERAK/>")));
    EXPECT_EQ(testsupport::scalar(c, QStringLiteral("SELECT COUNT(*) FROM PORTICRECIBIDO")).toInt(), 4);
    // Keys for 8, 9 and 10: refusing a message because of its old row also leaves a key marked as
    // stored, and the two rows of 8 share one.
    EXPECT_EQ(testsupport::scalar(c, QStringLiteral("SELECT COUNT(*) FROM MENSAJESPUERTO WHERE GUARDADO IS NOT NULL")).toInt(), 3);
}
