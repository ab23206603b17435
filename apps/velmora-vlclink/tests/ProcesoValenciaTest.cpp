// The built velmora-vlclink program in a foreground run: two companies on their own databases,
// each with its own session, the queued message of the second sent with the second's ticket,
// and the stop on SIGTERM.
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "servicehost/UtilConfigServicio.h"
#include "servicehost/tests/MaquinaServicio.h"
#include "testsupport/TestDatabase.h"
#include "vlclink/ciclo/tests/ServidorValencia.h"

namespace {

struct Maquina : pruebas::MaquinaServicio {
    // The first name equals the identifier in TVelmoraVlcLinkService::Identidad(), so the settings
    // written by the test are the ones the program looks up.
    Maquina() : MaquinaServicio(QStringLiteral("VelmoraVlcLinkService"), QStringLiteral("vlclink.log")) {}
};

} // namespace

TEST(ProcesoValencia, DebugRunServesEachCompanyWithItsOwnSessionAndStopsOnSigterm)
{
    ServidorValencia s;
    // The two Login answers are given in order, which is how each company gets a ticket of its
    // own; the operations with a single answer use it for both companies.
    const QString fallo = s.arranca(QJsonObject{
        {"Login", QJsonArray{QJsonObject{{"tables", QJsonObject{{"UserSession", QJsonArray{QJsonObject{{"TicketGUID", "T-PRIMERA"}}}}}}},
                             QJsonObject{{"tables", QJsonObject{{"UserSession", QJsonArray{QJsonObject{{"TicketGUID", "T-SEGUNDA"}}}}}}}}},
        {"ListMessages", QJsonArray{QJsonObject{{"tables", QJsonObject{{"Messages", QJsonArray{}}}}}}},
        {"Upload", QJsonArray{QJsonObject{{"value", "true"}}}},
        {"CloseSession", QJsonArray{QJsonObject{{"value", "true"}}}}});
    // A local server that cannot be started skips the test instead of failing it, as nothing about
    // the service has been tried yet.
    if (!fallo.isEmpty()) GTEST_SKIP() << fallo.toStdString();
    Maquina maquina;
    testsupport::TestDatabase bd1, bd2;
    // Only the second database gets a queued row (ESTADO 0), and its sender is the code given to
    // company 2 below, so exactly one Upload is expected and it must carry the second ticket.
    testsupport::exec(bd2.connection(), QStringLiteral("INSERT INTO VALENCIAPORTENVIADO (ESTADO, HEADERSENDER, XML) "
                                                       "VALUES (0, 'ORG2', '<InlandTransportDetails/>')"));
    {
        auto c = maquina.abre();
        // An interval of an hour keeps a second cycle from adding requests to the exact list
        // compared below.
        c->EscribeConfigInteger(QStringLiteral("Frecuencia"), 3600);
        c->EscribeConfigInteger(QStringLiteral("NivelRegistro"), 1);
        c->EscribeConfigInteger(QStringLiteral("NivelEventos"), 0);
        c->EscribeConfigString(QStringLiteral("LogFichero"), maquina.log());
        c->EscribeConfigString(QStringLiteral("WSURLProduccion"), s.base());
    }
    // The counter ties each database to its company: 1 gives hive "1", ORG1, usuario1 and bd1; 2
    // gives hive "2", ORG2, usuario2 and bd2.
    int n = 0;
    for (testsupport::TestDatabase* bd : {&bd1, &bd2}) {
        ++n;
        auto c = maquina.abre(QString::number(n));
        const db::ConnectionParams& p = bd->params();
        c->EscribeConfigString(QStringLiteral("WSOrganizationCode"), QStringLiteral("ORG%1").arg(n));
        c->EscribeConfigString(QStringLiteral("WSUserLogin"), QStringLiteral("usuario%1").arg(n));
        c->EscribeConfigSecreto(QStringLiteral("WSPassword"), QStringLiteral("clave-secreta-%1").arg(n));
        pruebas::MaquinaServicio::baseDatos(*c, p);
    }

    QProcess proceso;
    // The child starts from the environment of the test run, so what could lead it away from the
    // test's own settings is replaced or taken out before the start.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELMORA_ETC"), maquina.etc.path());
    env.remove(QStringLiteral("VELMORA_KEY_FILE"));
    // systemd sets this variable for the processes of a unit; a test run started from one would
    // otherwise hand it on to the child.
    env.remove(QStringLiteral("INVOCATION_ID"));
    proceso.setProcessEnvironment(env);
    proceso.start(QStringLiteral(VELMORA_VLCLINK), {QStringLiteral("-Debug")});
    ASSERT_TRUE(proceso.waitForStarted());
    QElapsedTimer t;
    t.start();
    // Waits up to 30 s for the end-of-cycle line. waitForFinished(50) is the pause between
    // readings of the log; the request list below needs both companies served by the time the line
    // appears.
    while (t.elapsed() < 30000 && !maquina.textoLog().contains(QStringLiteral(": Finaliza la revisión de mensajes.")))
        proceso.waitForFinished(50);
    ASSERT_TRUE(maquina.textoLog().contains(QStringLiteral(": Finaliza la revisión de mensajes.")))
        << maquina.textoLog().toStdString() << proceso.readAllStandardError().toStdString();
    // On Unix terminate() sends SIGTERM. Exit code 0 then shows that the program handled the
    // signal and shut down in order.
    proceso.terminate();
    ASSERT_TRUE(proceso.waitForFinished(20000));
    EXPECT_EQ(proceso.exitCode(), 0);

    // Each request is folded to "operation:value". A Login has no ticket yet and shows the
    // organization code instead; the rest show the ticket, so a call made with the other company's
    // session would change the list.
    QStringList vista;
    for (const QJsonObject& q : s.peticiones()) {
        const QString op = q.value("op").toString();
        vista << (op == "Login" ? op + ':' + ServidorValencia::parametro(q, "OrganizationCode")
                                : op + ':' + ServidorValencia::parametro(q, "SessionTicket"));
    }
    // The order counts too: the first session is closed before the second company logs in, and the
    // Upload falls between the second company's ListMessages and its CloseSession.
    EXPECT_EQ(vista, QStringList({"Login:ORG1", "ListMessages:T-PRIMERA", "CloseSession:T-PRIMERA", "Login:ORG2",
                                  "ListMessages:T-SEGUNDA", "Upload:T-SEGUNDA", "CloseSession:T-SEGUNDA"}));
    // The row went in with ESTADO 0; 1 is the state of a message that has been sent.
    EXPECT_EQ(testsupport::scalar(bd2.connection(), QStringLiteral("SELECT ESTADO FROM VALENCIAPORTENVIADO")).toInt(), 1);
    const QString log = maquina.textoLog();
    // trimmed() drops the final line break, so this checks that nothing was logged after the stop.
    EXPECT_TRUE(log.trimmed().endsWith(QStringLiteral(": INFO: Servicio detenido.")));
    const QString err = QString::fromUtf8(proceso.readAllStandardError());
    EXPECT_TRUE(err.contains(QStringLiteral("Registro de operaciones iniciado.")));
    // The passwords are clave-secreta-1 and clave-secreta-2, so the common prefix finds either
    // one, in the log file as well as on the error output.
    for (const QString& texto : {log, err}) {
        EXPECT_FALSE(texto.contains(QStringLiteral("clave-secreta")));
        EXPECT_FALSE(texto.contains(QStringLiteral("T-PRIMERA")));
        EXPECT_FALSE(texto.contains(QStringLiteral("T-SEGUNDA")));
    }
}

TEST(ProcesoValencia, HelpNamesTheProgramAndAnUnknownParameterIsRefused)
{
    QProcess p;
    p.start(QStringLiteral(VELMORA_VLCLINK), {QStringLiteral("--help")});
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitCode(), 0);
    const QString uso = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(uso.contains(QStringLiteral("velmora-vlclink (Velmora Valenciaport Service)"))) << uso.toStdString();
    EXPECT_TRUE(uso.contains(QStringLiteral("VelmoraVlcLinkService")));
    // Without the leading dash the word is not taken as the debug switch, which the other tests
    // pass as "-Debug" and "-debug"; the refusal shows as exit code 2.
    p.start(QStringLiteral(VELMORA_VLCLINK), {QStringLiteral("debug")});
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitCode(), 2);
}

// The service is killed (kill -9) after the peer took an upload and before it stored the row
// as sent: started again, it finds the message among those the peer holds from the company and
// marks it sent; the message is uploaded once.
TEST(ProcesoValencia, AServiceKilledAfterThePeerTookAnUploadUploadsItOnce)
{
    ServidorValencia s;
    // One session answer has to do for both runs, the killed one and the restarted one, so here
    // the ticket does not tell them apart.
    const QJsonObject sesion{{"tables", QJsonObject{{"UserSession", QJsonArray{QJsonObject{{"TicketGUID", "T-1"}}}}}}};
    QJsonObject config{{"Login", QJsonArray{sesion}},
                       {"ListMessages", QJsonArray{QJsonObject{{"tables", QJsonObject{{"Messages", QJsonArray{}}}}}}},
                       {"CloseSession", QJsonArray{QJsonObject{{"value", "true"}}}},
                       // The peer takes the upload at once and answers only a minute later.
                       {"Upload", QJsonArray{QJsonObject{{"value", "true"}, {"delay", 60}}}}};
    const QString fallo = s.arranca(config);
    if (!fallo.isEmpty()) GTEST_SKIP() << fallo.toStdString();
    Maquina maquina;
    testsupport::TestDatabase bd;
    // The row's columns and its XML carry the same sender and number, ORG1 and ORG10000000001, so
    // the copy taken by the peer and the queued row name the same message.
    testsupport::exec(bd.connection(), QStringLiteral(
        "INSERT INTO VALENCIAPORTENVIADO (ESTADO, HEADERSENDER, HEADERNUMBER, XML) VALUES (0, 'ORG1', 'ORG10000000001', "
        "'<InlandTransportDetails><MessageHeader><SenderIdentification>ORG1</SenderIdentification><Number>ORG10000000001"
        "</Number></MessageHeader></InlandTransportDetails>')"));
    // The test keeps no connection open while the program works; the checks below open new ones,
    // which see just what the program had committed.
    bd.connection().close();
    {
        auto c = maquina.abre();
        c->EscribeConfigInteger(QStringLiteral("Frecuencia"), 3600);
        c->EscribeConfigInteger(QStringLiteral("NivelRegistro"), 1);
        c->EscribeConfigInteger(QStringLiteral("NivelEventos"), 0);
        c->EscribeConfigString(QStringLiteral("LogFichero"), maquina.log());
        c->EscribeConfigString(QStringLiteral("WSURLProduccion"), s.base());
        auto e = maquina.abre(QStringLiteral("1"));
        e->EscribeConfigString(QStringLiteral("WSOrganizationCode"), QStringLiteral("ORG1"));
        pruebas::MaquinaServicio::baseDatos(*e, bd.params());
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELMORA_ETC"), maquina.etc.path());
    env.remove(QStringLiteral("VELMORA_KEY_FILE"));
    env.remove(QStringLiteral("INVOCATION_ID"));

    QProcess primero;
    primero.setProcessEnvironment(env);
    primero.start(QStringLiteral(VELMORA_VLCLINK), {QStringLiteral("-debug")});
    ASSERT_TRUE(primero.waitForStarted());
    QElapsedTimer t;
    t.start();
    while (s.llamadas(QStringLiteral("Upload")) == 0 && t.elapsed() < 30000) primero.waitForFinished(50);
    // The peer counts the upload on arrival but holds its answer for 60 s. The loop looks about
    // every 50 ms, so the kill falls between the two, when the program cannot yet know the result.
    ASSERT_EQ(s.llamadas(QStringLiteral("Upload")), 1) << maquina.textoLog().toStdString();
    // SIGKILL cannot be handled: no destructor or closing step runs, and what remains is what was
    // already committed.
    primero.kill();
    ASSERT_TRUE(primero.waitForFinished(10000));
    {
        db::Connection c;
        c.open(bd.params());
        // The row is still unsent (0), yet INTENTOENVIO is already filled. The attempt must
        // therefore be committed before the call goes out, or the kill would leave no trace of it.
        EXPECT_EQ(testsupport::scalar(c, QStringLiteral("SELECT ESTADO || '/' || IIF(INTENTOENVIO IS NULL, 'sin intento', 'con intento') "
                                                        "FROM VALENCIAPORTENVIADO")).toString().trimmed(),
                  QStringLiteral("0/con intento"));
    }

    QProcess segundo;
    segundo.setProcessEnvironment(env);
    segundo.start(QStringLiteral(VELMORA_VLCLINK), {QStringLiteral("-debug")});
    ASSERT_TRUE(segundo.waitForStarted());
    t.restart();
    // Both runs write to the same log, but the first was killed in the middle of its cycle and
    // left no closing line, so the first such line belongs to the second run.
    while (t.elapsed() < 30000 && maquina.textoLog().count(QStringLiteral(": Finaliza la revisión de mensajes.")) < 1)
        segundo.waitForFinished(50);
    segundo.terminate();
    ASSERT_TRUE(segundo.waitForFinished(20000));
    const QString log = maquina.textoLog();
    EXPECT_TRUE(log.contains(QStringLiteral("ya había llegado a Valenciaport (UP1); se marca como enviado sin volver a enviarlo.")))
        << log.toStdString();
    // The same server object served both runs and its count was not reset, so 1 is the upload of
    // the killed run and the second run made none.
    EXPECT_EQ(s.llamadas(QStringLiteral("Upload")), 1);
    db::Connection c;
    c.open(bd.params());
    // ENVIO must be filled as well: a message recognised at the peer ends in the same state as one
    // sent in the normal way.
    EXPECT_EQ(testsupport::scalar(c, QStringLiteral("SELECT ESTADO || '/' || IIF(ENVIO IS NULL, 'sin fecha', 'enviado') "
                                                    "FROM VALENCIAPORTENVIADO")).toString().trimmed(),
              QStringLiteral("1/enviado"));
}
