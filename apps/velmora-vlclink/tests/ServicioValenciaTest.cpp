// The Valencia service on the host, end to end: settings in a machine hive of the test, a
// company on a real database and the local web services; the first cycle runs at start, the
// log file never shows credentials or tickets, and a log file that cannot be written is
// reported while the service goes on.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <mutex>
#include <thread>

#include "apps/velmora-vlclink/CicloServicio.h"
#include "apps/velmora-vlclink/ValenciaportMain.h"
#include "servicehost/UtilConfigServicio.h"
#include "servicehost/tests/Caidas.h"
#include "servicehost/tests/MaquinaServicio.h"
#include "testsupport/TestDatabase.h"
#include "vlclink/ciclo/tests/ServidorValencia.h"

using namespace servicehost;
using namespace std::chrono_literals;

namespace {

struct Maquina : pruebas::MaquinaServicio {
    Maquina() : MaquinaServicio(QStringLiteral("VelmoraVlcLinkService"), QStringLiteral("vlclink.log")) {}

    // Writes the settings shared by all companies. The interval and the log path are parameters
    // because the tests need a single cycle or many, and a log that can or cannot be written.
    void general(int frecuencia, const QString& base, const QString& fichero) const
    {
        auto c = abre();
        c->EscribeConfigInteger(QStringLiteral("Frecuencia"), frecuencia);
        c->EscribeConfigInteger(QStringLiteral("NivelRegistro"), 1);
        c->EscribeConfigInteger(QStringLiteral("NivelEventos"), 4);
        c->EscribeConfigString(QStringLiteral("LogFichero"), fichero);
        c->EscribeConfigString(QStringLiteral("WSURLProduccion"), base);
    }
    // The number names the company's hive, so company 1 is read from "1". Every company gets the
    // same user and password, which lets a test search the log for one fixed text.
    void empresa(int numero, const QString& org, const db::ConnectionParams& bd) const
    {
        auto c = abre(QString::number(numero));
        c->EscribeConfigString(QStringLiteral("WSOrganizationCode"), org);
        c->EscribeConfigString(QStringLiteral("WSUserLogin"), QStringLiteral("usuario-ana"));
        c->EscribeConfigSecreto(QStringLiteral("WSPassword"), QStringLiteral("clave-secreta"));
        baseDatos(*c, bd);
        c->EscribeConfigInteger(QStringLiteral("BDCodigoEmpresa"), 1);
    }
};

// Checks the condition every 20 ms, ms / 20 times, and once more at the end: the default 20000
// gives 1000 pauses. The time spent inside the condition is not counted, so a slow one stretches
// the limit; with ms below 20 there is a single check.
bool esperaA(const std::function<bool()>& cond, int ms = 20000)
{
    for (int i = 0; i < ms / 20; ++i) {
        if (cond()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return cond();
}

// The least a cycle without messages needs: a session, an empty list and the close. Tests with
// messages build on it through conMensajes.
QJsonObject servicios()
{
    return QJsonObject{
        {"Login", QJsonArray{QJsonObject{{"tables", QJsonObject{{"UserSession", QJsonArray{QJsonObject{{"TicketGUID", "TICKET-SECRETO"}}}}}}}}},
        {"ListMessages", QJsonArray{QJsonObject{{"tables", QJsonObject{{"Messages", QJsonArray{}}}}}}},
        {"CloseSession", QJsonArray{QJsonObject{{"value", "true"}}}}};
}

// Puts the service together as main() does, so these tests run the same assembly inside the test
// process.
auto crea()
{
    return [](AnfitrionServicio& a) { return std::make_unique<TVelmoraVlcLinkService>(a, std::make_unique<TCicloValenciaServicio>()); };
}

} // namespace

class ServicioValencia : public ::testing::Test {
protected:
    // The fixture's machine is already built when SetUp runs, so its key file can be named here,
    // before any test writes a company's secret. TearDown takes the variable out again, as it
    // would otherwise stay for later tests in the process.
    void SetUp() override { qputenv("VELMORA_KEY_FILE", maquina.llave().toUtf8()); }
    void TearDown() override { qunsetenv("VELMORA_KEY_FILE"); }
    Maquina maquina;
};

TEST_F(ServicioValencia, FirstCycleRunsAtStartAndTheLogShowsNoSecret)
{
    ServidorValencia s;
    const QString fallo = s.arranca(servicios());
    if (!fallo.isEmpty()) GTEST_SKIP() << fallo.toStdString();
    testsupport::TestDatabase bd;
    maquina.general(3600, s.base(), maquina.log());
    maquina.empresa(1, QStringLiteral("JSRO"), bd.params());
    AnfitrionServicio anfitrion(TVelmoraVlcLinkService::Identidad());
    anfitrion.arranca(crea(), maquina.hive());
    // An hour's interval: only the cycle at start can have run.
    ASSERT_TRUE(esperaA([&] { return maquina.textoLog().contains(QStringLiteral(": Finaliza la revisión de mensajes.")); }))
        << maquina.textoLog().toStdString();
    // Stopping comes before the log is read, so the text is complete and its last line can be
    // checked.
    anfitrion.detiene();
    const QString log = maquina.textoLog();
    EXPECT_EQ(s.llamadas("Login"), 1);
    EXPECT_EQ(s.llamadas("CloseSession"), 1);
    // The peer received the real password, which shows that the stored secret was read back and
    // gives weight to its absence from the log below.
    EXPECT_EQ(ServidorValencia::parametro(s.peticiones().first(), "Password"), "clave-secreta");
    EXPECT_TRUE(log.contains(QStringLiteral(": Empresa JSRO: Conectado a la base de datos."))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral(": Empresa JSRO: LOGIN: Memoria inicial: ")));
    // The session table is traced with its field name but with the value left blank: the line ends
    // right after the equals sign.
    EXPECT_TRUE(log.contains(QStringLiteral("TicketGUID=\n")));
    EXPECT_TRUE(log.contains(QStringLiteral("Messages (0 registros):")));
    EXPECT_TRUE(log.contains(QStringLiteral(": Empresa JSRO: El envío de mensajes ha terminado.")));
    EXPECT_FALSE(log.contains(QStringLiteral("TICKET-SECRETO")));
    EXPECT_FALSE(log.contains(QStringLiteral("clave-secreta")));
    // Every string contains the empty one, so with a database that has no password the check would
    // fail without this condition.
    if (!bd.params().password.isEmpty()) EXPECT_FALSE(log.contains(bd.params().password));
    EXPECT_TRUE(log.trimmed().endsWith(QStringLiteral("INFO: Servicio detenido.")));
}

TEST_F(ServicioValencia, AnUnwritableLogFileIsReportedAndTheServiceGoesOn)
{
    ServidorValencia s;
    const QString fallo = s.arranca(servicios());
    if (!fallo.isEmpty()) GTEST_SKIP() << fallo.toStdString();
    testsupport::TestDatabase bd;
    // The folder "no-existe" is not created by the test, so opening the log inside it fails.
    maquina.general(3600, s.base(), maquina.etc.filePath(QStringLiteral("no-existe/vlclink.log")));
    maquina.empresa(1, QStringLiteral("JSRO"), bd.params());
    AnfitrionServicio anfitrion(TVelmoraVlcLinkService::Identidad());
    std::mutex m;
    QStringList eventos;
    // Set before arranca so that reports made during the start are caught too. The service may
    // report from a thread other than the test's, hence the mutex.
    anfitrion.registro().setCopiaEventos([&](Nivel, const QString& t) {
        std::lock_guard l(m);
        eventos << t;
    });
    anfitrion.arranca(crea(), maquina.hive());
    // There is no log file to watch here, so the close of the session at the peer marks the end of
    // the company's turn.
    ASSERT_TRUE(esperaA([&] { return s.llamadas("CloseSession") == 1; }));
    anfitrion.detiene();
    std::lock_guard l(m);
    // One report for the whole run, although many lines could not be written: the failure is not
    // repeated for each of them.
    EXPECT_EQ(eventos.filter(QStringLiteral("No se puede escribir el fichero de registro")).size(), 1) << eventos.join('\n').toStdString();
    EXPECT_EQ(s.llamadas("ListMessages"), 1);
}

namespace {

// Offers the keys of porGuid as the rows of ListMessages and its values as the peer's answers to
// the download of each. With G1 and G2 as keys the list has two rows, MessageGUID G1 and G2; an
// empty object gives an empty list.
QJsonObject conMensajes(const QJsonObject& porGuid)
{
    QJsonObject c = servicios();
    QJsonArray filas;
    for (auto it = porGuid.begin(); it != porGuid.end(); ++it) filas.append(QJsonObject{{"MessageGUID", it.key()}});
    c["ListMessages"] = QJsonArray{QJsonObject{{"tables", QJsonObject{{"Messages", filas}}}}};
    c["messages"] = porGuid;
    return c;
}

// Counts finished cycles by their closing line, so a cycle still under way is not included.
int ciclos(const Maquina& m)
{
    return m.textoLog().count(QStringLiteral(": Finaliza la revisión de mensajes."));
}

} // namespace

// The Valencia service as the program assembles it, its transport service down for ten cycles
// (503 to every Download, or no answer at all), then up again: every message is stored once,
// and while it was down each cycle gave up at its first download instead of trying each.
TEST_F(ServicioValencia, CaidaDeDownloadDuranteDiezCiclosNoPierdeNingunMensaje)
{
    for (const CaidaDelPeer& k : CaidasDelPeer()) {
        SCOPED_TRACE(k.nombre);
        // Each kind of failure gets its own machine, so its log starts empty and ciclos() counts
        // from zero.
        Maquina local;
        // Replaces the key file set by SetUp, which belongs to the fixture's machine and not to
        // this one.
        qputenv("VELMORA_KEY_FILE", local.llave().toUtf8());
        QJsonObject caidos, sanos;
        // The same eight identifiers, G1 to G8, go into both sets: first with the failing answer,
        // later with a document, so the recovery is about the very messages that could not be
        // fetched.
        for (int i = 1; i <= 8; ++i) {
            const QString guid = QStringLiteral("G%1").arg(i);
            caidos[guid] = QJsonArray{k.paso};
            sanos[guid] = QJsonArray{QJsonObject{{"text", QStringLiteral("<Acknowledgment><N>%1</N></Acknowledgment>").arg(i)}}};
        }
        ServidorValencia s;
        const QString fallo = s.arranca(conMensajes(caidos));
        if (!fallo.isEmpty()) GTEST_SKIP() << fallo.toStdString();
        testsupport::TestDatabase bd;
        local.general(1, s.base(), local.log());
        // A negative value means that this kind of failure needs no deadline of its own, and the
        // setting is left unwritten.
        if (k.plazoRevision >= 0) local.abre()->EscribeConfigInteger(QStringLiteral("PlazoRevision"), k.plazoRevision);
        local.empresa(1, QStringLiteral("JSRO"), bd.params());
        AnfitrionServicio anfitrion(TVelmoraVlcLinkService::Identidad());
        anfitrion.arranca(crea(), local.hive());
        ASSERT_TRUE(esperaA([&] { return ciclos(local) >= 10; }, 180000)) << local.textoLog().toStdString();
        EXPECT_EQ(testsupport::scalar(bd.connection(), QStringLiteral("SELECT COUNT(*) FROM VALENCIAPORTRECIBIDO")).toInt(), 0);
        // The downloads are read before the cycles: a cycle that ends between the two readings can
        // only raise the limit compared below. In the other order new downloads could slip in and
        // break it.
        const int descargasCaido = s.llamadas("Download");
        const int ciclosCaido = ciclos(local);
        // Changes the peer's answers while the service keeps running, so the recovery has to come
        // from its own next cycles, without a restart.
        s.configura(conMensajes(sanos));
        EXPECT_TRUE(esperaA([&] {
            return testsupport::scalar(bd.connection(), QStringLiteral("SELECT COUNT(*) FROM VALENCIAPORTRECIBIDO")).toInt() == 8;
        }, 60000)) << local.textoLog().toStdString();
        anfitrion.detiene();
        qunsetenv("VELMORA_KEY_FILE");
        // Eight rows with eight different MENSAJEID values: nothing lost and nothing stored twice
        // over the repeated cycles.
        EXPECT_EQ(testsupport::scalar(bd.connection(), QStringLiteral("SELECT COUNT(DISTINCT MENSAJEID) FROM VALENCIAPORTRECIBIDO")).toInt(), 8);
        // While it was down each cycle tried one download (a cycle may have been under way).
        EXPECT_LE(descargasCaido, ciclosCaido + 1);
        // Ten finished cycles allow at most 11 downloads; trying all eight messages each time
        // would have made about 80.
        EXPECT_TRUE(local.textoLog().contains(QStringLiteral("La descarga se interrumpe: "))) << local.textoLog().toStdString();
    }
}

// A Valencia turn ends by its deadline: five downloads that never come cost the deadline once,
// not two minutes each, and no call starts after it (the session is left to expire at the peer).
TEST_F(ServicioValencia, CaidaConCincoMensajesQueNoLleganTerminaDentroDelPlazo)
{
    QJsonObject mensajes;
    // Each answer is held back for 300 s, a hundred times the 3 s deadline set below, so no
    // download can finish in time.
    for (int i = 1; i <= 5; ++i) mensajes[QStringLiteral("G%1").arg(i)] = QJsonArray{QJsonObject{{"delay", 300}, {"text", "<x/>"}}};
    ServidorValencia s;
    const QString fallo = s.arranca(conMensajes(mensajes));
    if (!fallo.isEmpty()) GTEST_SKIP() << fallo.toStdString();
    testsupport::TestDatabase bd;
    maquina.general(3600, s.base(), maquina.log());
    maquina.abre()->EscribeConfigInteger(QStringLiteral("PlazoRevision"), 3);
    maquina.empresa(1, QStringLiteral("JSRO"), bd.params());
    AnfitrionServicio anfitrion(TVelmoraVlcLinkService::Identidad());
    QElapsedTimer reloj;
    reloj.start();
    anfitrion.arranca(crea(), maquina.hive());
    ASSERT_TRUE(esperaA([&] { return ciclos(maquina) >= 1; }, 60000)) << maquina.textoLog().toStdString();
    // The clock also covers the start of the service, so the limit is well above the 3 s deadline,
    // yet far below even one download waited out for two minutes.
    EXPECT_LT(reloj.elapsed(), 30000);
    anfitrion.detiene();
    const QString log = maquina.textoLog();
    EXPECT_TRUE(log.contains(QStringLiteral("se ha agotado el plazo de 3 s de la revisión de la empresa"))) << log.toStdString();
    // The first download uses up the whole deadline, so the other four messages are not asked for.
    EXPECT_EQ(s.llamadas("Download"), 1);
    EXPECT_EQ(s.llamadas("CloseSession"), 0);
}
