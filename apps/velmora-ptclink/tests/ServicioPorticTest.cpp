#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

#include "apps/velmora-ptclink/CicloServicio.h"
#include "apps/velmora-ptclink/PorticMain.h"
#include "apps/velmora-ptclink/tests/ServicioPortic.h"
#include "ptclink/ciclo/tests/ServidorPortic.h"
#include "servicehost/tests/Caidas.h"
#include "db/Query.h"
#include "db/Transaction.h"

using namespace servicehost;
using namespace std::chrono_literals;

namespace {

// A turn that records what it was given and keeps a ticket per company.
class TurnoPrueba : public ICicloPortic {
public:
    std::mutex m;
    QStringList turnos;                 // "org:ticket al entrar"
    std::atomic<int> dentro{0}, solapes{0};
    std::chrono::milliseconds espera{0};
    QString falla;                      // organization whose turn raises

    void turno(TurnoEmpresa& t) override
    {
        if (++dentro > 1) ++solapes;
        {
            db::Transaction tr(t.conexion);
            db::Query q(tr, QStringLiteral("SELECT COUNT(*) FROM EMPRESAS"));
            q.execute();
            q.next();
        }
        {
            std::lock_guard l(m);
            turnos.append(t.empresa.WSOrganizationCode + QLatin1Char(':') + t.ticket);
        }
        if (t.ticket.isEmpty())
            t.ticket = QStringLiteral("ticket-") + t.empresa.WSOrganizationCode;
        std::this_thread::sleep_for(espera);
        --dentro;
        if (t.empresa.WSOrganizationCode == falla)
            throw std::runtime_error("respuesta ilegible");
    }
    QStringList copia()
    {
        std::lock_guard l(m);
        return turnos;
    }
};

// Hands the turns to a recorder the test keeps after the service is gone.
class Reenvio : public ICicloPortic {
public:
    explicit Reenvio(std::shared_ptr<TurnoPrueba> p) : p_(std::move(p)) {}
    void turno(TurnoEmpresa& t) override { p_->turno(t); }

private:
    std::shared_ptr<TurnoPrueba> p_;
};

bool esperaA(const std::function<bool()>& cond, int ms = 15000)
{
    for (int i = 0; i < ms / 20; ++i) {
        if (cond()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return cond();
}

} // namespace

class ServicioPortic : public ::testing::Test {
protected:
    void SetUp() override { qputenv("VELMORA_KEY_FILE", maquina.llave().toUtf8()); }
    void TearDown() override { qunsetenv("VELMORA_KEY_FILE"); }
    pruebas::MaquinaPrueba maquina;
};

TEST_F(ServicioPortic, EachCompanyKeepsItsOwnTicketAndAFailedTurnLosesOnlyItsOwn)
{
    testsupport::TestDatabase bd1, bd2;
    maquina.general(1);
    maquina.empresa(1, QStringLiteral("ESA1"), bd1.params());
    maquina.empresa(2, QStringLiteral("ESB2"), bd2.params());
    auto trabajo = std::make_shared<TurnoPrueba>();
    trabajo->falla = QStringLiteral("ESB2");
    AnfitrionServicio anfitrion(TVelmoraPtcLinkService::Identidad());
    anfitrion.arranca([&](AnfitrionServicio& a) { return std::make_unique<TVelmoraPtcLinkService>(a, std::make_unique<Reenvio>(trabajo)); },
                      maquina.hive());
    ASSERT_TRUE(esperaA([&] { return trabajo->copia().size() >= 4; }));
    anfitrion.detiene();
    const QStringList t = trabajo->copia();
    // The first company's ticket is kept; the second's is lost with its failed turn.
    EXPECT_EQ(t.mid(0, 4), QStringList({"ESA1:", "ESB2:", "ESA1:ticket-ESA1", "ESB2:"}));
    const QString log = maquina.textoLog();
    EXPECT_TRUE(log.contains(QStringLiteral("WARNING: Empresa ESB2: Ha ocurrido un error: respuesta ilegible"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral(": Iniciado el timer de procesado de mensajes 1000 ms.")));
    EXPECT_TRUE(log.trimmed().endsWith(QStringLiteral("INFO: Servicio detenido."))) << log.toStdString();
}

TEST_F(ServicioPortic, SlowTurnsNeverOverlapAndStopWaitsForTheCycleInProgress)
{
    testsupport::TestDatabase bd;
    maquina.general(1);
    maquina.empresa(1, QStringLiteral("ESA1"), bd.params());
    auto trabajo = std::make_shared<TurnoPrueba>();
    trabajo->espera = 1500ms;
    AnfitrionServicio anfitrion(TVelmoraPtcLinkService::Identidad());
    anfitrion.arranca([&](AnfitrionServicio& a) { return std::make_unique<TVelmoraPtcLinkService>(a, std::make_unique<Reenvio>(trabajo)); },
                      maquina.hive());
    ASSERT_TRUE(esperaA([&] { return trabajo->copia().size() >= 3; }));
    anfitrion.detiene();
    EXPECT_EQ(trabajo->solapes.load(), 0);
    EXPECT_EQ(trabajo->dentro.load(), 0);
    const QString log = maquina.textoLog();
    // Every cycle closes before the next opens, and the stop comes after the last one closed.
    const QStringList l = log.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    int abiertos = 0;
    for (const QString& linea : l) {
        if (linea.endsWith(QStringLiteral(": Nueva revisión de mensajes."))) EXPECT_EQ(++abiertos, 1);
        if (linea.endsWith(QStringLiteral(": Finaliza la revisión de mensajes."))) EXPECT_EQ(--abiertos, 0);
    }
    EXPECT_EQ(abiertos, 0);
    EXPECT_TRUE(l.last().endsWith(QStringLiteral("INFO: Servicio detenido.")));
}

TEST_F(ServicioPortic, NoFrequencyMeansNoCycleAndNoCompaniesMeansEmptyCycles)
{
    maquina.general(0);
    AnfitrionServicio anfitrion(TVelmoraPtcLinkService::Identidad());
    const auto crea = [](AnfitrionServicio& a) { return std::make_unique<TVelmoraPtcLinkService>(a, std::make_unique<CicloPorticVacio>()); };
    anfitrion.arranca(crea, maquina.hive());
    std::this_thread::sleep_for(300ms);
    anfitrion.detiene();
    QString log = maquina.textoLog();
    EXPECT_TRUE(log.contains(QStringLiteral(": Timer de procesado de mensajes no iniciado por configuración.")));
    EXPECT_FALSE(log.contains(QStringLiteral("Nueva revisión")));

    maquina.general(1);
    anfitrion.arranca(crea, maquina.hive());
    ASSERT_TRUE(esperaA([&] { return maquina.textoLog().contains(QStringLiteral("Finaliza la revisión de mensajes.")); }));
    anfitrion.detiene();
    log = maquina.textoLog();
    const int desde = log.indexOf(QStringLiteral("Nueva revisión de mensajes."));
    const QString ciclo = log.mid(desde, log.indexOf(QStringLiteral("Finaliza la revisión de mensajes.")) - desde);
    EXPECT_EQ(ciclo.count(QLatin1Char('\n')), 1) << ciclo.toStdString();
}

// A hive that exists but cannot be read stops the start: the reason reaches the system log
// (and standard error), no cycle runs, no company is served with the defaults.
TEST_F(ServicioPortic, AnUnreadableHiveStopsTheStartAndSaysSoInTheSystemLog)
{
    maquina.general(1);
    QFile hive(maquina.hive());
    ASSERT_TRUE(hive.open(QIODevice::WriteOnly | QIODevice::Truncate));
    hive.write("no es JSON");
    hive.close();
    AnfitrionServicio anfitrion(TVelmoraPtcLinkService::Identidad());
    QStringList eventos;
    anfitrion.registro().setCopiaEventos([&](Nivel, const QString& t) { eventos << t; });
    const auto crea = [](AnfitrionServicio& a) { return std::make_unique<TVelmoraPtcLinkService>(a, std::make_unique<CicloPorticVacio>()); };
    EXPECT_EQ(anfitrion.arrancaServicio(crea, maquina.hive()), 1);
    ASSERT_EQ(eventos.size(), 1) << eventos.join('\n').toStdString();
    EXPECT_TRUE(eventos[0].startsWith(QStringLiteral("Service failed on start: No se puede leer la configuración del servicio: "
                                                      "El fichero %1 no se puede leer:").arg(maquina.hive())))
        << eventos[0].toStdString();
    EXPECT_FALSE(eventos[0].contains(QStringLiteral("No se ha encontrado configuración")));
    // The hive is left as it was.
    ASSERT_TRUE(hive.open(QIODevice::ReadOnly));
    EXPECT_EQ(hive.readAll(), QByteArray("no es JSON"));
}

// Two hosts of one service on one hive, in one process or two: the second is refused.
TEST_F(ServicioPortic, ASecondHostOnTheSameHiveIsRefused)
{
    maquina.general(0);
    const auto crea = [](AnfitrionServicio& a) { return std::make_unique<TVelmoraPtcLinkService>(a, std::make_unique<CicloPorticVacio>()); };
    AnfitrionServicio uno(TVelmoraPtcLinkService::Identidad()), dos(TVelmoraPtcLinkService::Identidad());
    uno.arranca(crea, maquina.hive());
    try {
        dos.arranca(crea, maquina.hive());
        ADD_FAILURE() << "the second host started";
    } catch (const std::exception& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QStringLiteral("Ya hay otra copia de velmora-ptclink (proceso %1)")
                                                                .arg(QCoreApplication::applicationPid())))
            << e.what();
    }
    // Another service on the same hive is no copy of this one.
    IdentidadServicio valencia = TVelmoraPtcLinkService::Identidad();
    valencia.nombre = QStringLiteral("VelmoraVlcLinkService");
    AnfitrionServicio otro(valencia);
    EXPECT_NO_THROW(otro.arranca(crea, maquina.hive()));
    otro.detiene();
    uno.detiene();
    EXPECT_NO_THROW(dos.arranca(crea, maquina.hive()));
    dos.detiene();
}

namespace {

QString b64(const QString& xml)
{
    return QStringLiteral("00|") + QString::fromLatin1(xml.toUtf8().toBase64());
}

QString aperak(int n)
{
    return QStringLiteral("<APERAK><doc_header><function>27</function><sender>PORTIC</sender><receiver>ESB12345678</receiver>"
                          "</doc_header><message><cabecera><numeroMensaje>M-%1</numeroMensaje></cabecera></message></APERAK>")
        .arg(n);
}

// The company of a fresh database and its Portic settings on a local peer: every cycle a second.
struct PorticLocal {
    testsupport::TestDatabase bd;
    pruebas::MaquinaPrueba maquina;
    ServidorPortic peer;

    QString arranca(const QJsonObject& config, int plazoRevision = -1)
    {
        const QString fallo = peer.arranca(config);
        if (!fallo.isEmpty()) return fallo;
        testsupport::exec(bd.connection(), QStringLiteral("INSERT INTO EMPRESAS (CODIGO) VALUES (1)"));
        maquina.general(1);
        auto c = maquina.abre();
        c->EscribeConfigString(QStringLiteral("WSURLProduccion"), peer.url());
        if (plazoRevision >= 0) c->EscribeConfigInteger(QStringLiteral("PlazoRevision"), plazoRevision);
        maquina.empresa(1, QStringLiteral("ESB12345678"), bd.params());
        return {};
    }
    QVariant valor(const QString& sql) { return testsupport::scalar(bd.connection(), sql); }
    int ciclos() const { return maquina.textoLog().count(QStringLiteral(": Finaliza la revisión de mensajes.")); }
};

std::unique_ptr<TVelmoraPtcLinkService> servicioPortic(AnfitrionServicio& a)
{
    return std::make_unique<TVelmoraPtcLinkService>(a, std::make_unique<TCicloPorticServicio>());
}

} // namespace

// The service as the program assembles it, its peer down for ten cycles (answering 503 to every
// getMessage, or not answering at all), then up again: every pending message is stored once,
// none is set aside, and the reception date moves on only once all are in.
TEST_F(ServicioPortic, CaidaDeGetMessageDuranteDiezCiclosNoPierdeNingunMensaje)
{
    for (const CaidaDelPeer& k : CaidasDelPeer()) {
        SCOPED_TRACE(k.nombre);
        PorticLocal local;
        qputenv("VELMORA_KEY_FILE", local.maquina.llave().toUtf8());
        QString lista = QStringLiteral("00|");
        QJsonObject caidos, sanos;
        for (int i = 1; i <= 8; ++i) {
            lista += QStringLiteral("%1.m%1.xml,").arg(i);
            caidos[QString::number(i)] = QJsonArray{k.paso};
            sanos[QString::number(i)] = QJsonArray{QJsonObject{{"reply", b64(aperak(i))}}};
        }
        QJsonObject config{{"authenticate", QJsonArray{"00|T"}}, {"pending", QJsonArray{lista + QStringLiteral("20231102140400")}},
                           {"messages", caidos}};
        const QString fallo = local.arranca(config, k.plazoRevision);
        if (!fallo.isEmpty()) GTEST_SKIP() << fallo.toStdString();
        AnfitrionServicio anfitrion(TVelmoraPtcLinkService::Identidad());
        anfitrion.arranca(servicioPortic, local.maquina.hive());
        ASSERT_TRUE(esperaA([&] { return local.ciclos() >= 10; }, 180000)) << local.maquina.textoLog().toStdString();
        EXPECT_EQ(local.valor(QStringLiteral("SELECT COUNT(*) FROM PORTICRECIBIDO")).toInt(), 0);
        EXPECT_TRUE(local.valor(QStringLiteral("SELECT PORTICFECHARECEPCION FROM EMPRESAS WHERE CODIGO = 1")).isNull());
        const int llamadasCaido = local.peer.llamadas(QStringLiteral("getMessage"));
        const int ciclosCaido = local.ciclos();
        config["messages"] = sanos;
        local.peer.configura(config);
        EXPECT_TRUE(esperaA([&] {
            return local.valor(QStringLiteral("SELECT COUNT(*) FROM PORTICRECIBIDO")).toInt() == 8
                && !local.valor(QStringLiteral("SELECT PORTICFECHARECEPCION FROM EMPRESAS WHERE CODIGO = 1")).isNull();
        }, 60000)) << local.maquina.textoLog().toStdString();
        anfitrion.detiene();
        qunsetenv("VELMORA_KEY_FILE");
        EXPECT_EQ(local.valor(QStringLiteral("SELECT COUNT(*) FROM PORTICRECIBIDO")).toInt(), 8);
        EXPECT_EQ(local.valor(QStringLiteral("SELECT COUNT(DISTINCT MENSAJEID) FROM PORTICRECIBIDO")).toInt(), 8);
        EXPECT_EQ(local.valor(QStringLiteral("SELECT COUNT(*) FROM MENSAJESPUERTO WHERE GUARDADO IS NULL OR DESCARTADO <> 0")).toInt(), 0);
        EXPECT_EQ(local.valor(QStringLiteral("SELECT PORTICFECHARECEPCION FROM EMPRESAS WHERE CODIGO = 1")).toDateTime(),
                  QDateTime(QDate(2023, 11, 2), QTime(14, 4)));
        // While the peer was down each cycle asked for one message (a cycle may have been under
        // way), not for all eight.
        EXPECT_LE(llamadasCaido, ciclosCaido + 1);
        const QString log = local.maquina.textoLog();
        EXPECT_FALSE(log.contains(QStringLiteral(" se aparta tras "))) << log.toStdString();
    }
}

// A turn ends by its deadline (`PlazoRevision`) however its peer answers: with five messages
// that never come it stops at the deadline instead of each call's own minute; with five slow
// ones it stores those it could and starts no other after the deadline, the rest coming in the
// next cycles.
TEST_F(ServicioPortic, CaidaLentaConCincoMensajesTerminaCadaRevisionDentroDeSuPlazo)
{
    const struct {
        const char* nombre;
        double espera;   // seconds each getMessage takes
    } casos[] = {{"no contestan", 120}, {"lentos", 1.2}};
    for (const auto& k : casos) {
        SCOPED_TRACE(k.nombre);
        PorticLocal local;
        qputenv("VELMORA_KEY_FILE", local.maquina.llave().toUtf8());
        QString lista = QStringLiteral("00|");
        QJsonObject mensajes;
        for (int i = 1; i <= 5; ++i) {
            lista += QStringLiteral("%1.m.xml,").arg(i);
            mensajes[QString::number(i)] = QJsonArray{QJsonObject{{"reply", b64(aperak(i))}, {"delay", k.espera}}};
        }
        const QString fallo = local.arranca(
            QJsonObject{{"authenticate", QJsonArray{"00|T"}}, {"pending", QJsonArray{lista + QStringLiteral("20231102140400")}},
                        {"messages", mensajes}},
            3);
        if (!fallo.isEmpty()) GTEST_SKIP() << fallo.toStdString();
        AnfitrionServicio anfitrion(TVelmoraPtcLinkService::Identidad());
        QElapsedTimer reloj;
        reloj.start();
        anfitrion.arranca(servicioPortic, local.maquina.hive());
        ASSERT_TRUE(esperaA([&] { return local.ciclos() >= 1; }, 60000)) << local.maquina.textoLog().toStdString();
        // One interval, the deadline, the database: far from five calls of a minute each.
        EXPECT_LT(reloj.elapsed(), 30000);
        const QString log = local.maquina.textoLog();
        EXPECT_TRUE(log.contains(QStringLiteral("se ha agotado el plazo de 3 s de la revisión de la empresa"))) << log.toStdString();
        if (k.espera > 60) {
            anfitrion.detiene();
            EXPECT_EQ(local.peer.llamadas(QStringLiteral("getMessage")), 1);
        } else {
            EXPECT_TRUE(esperaA([&] { return local.valor(QStringLiteral("SELECT COUNT(*) FROM PORTICRECIBIDO")).toInt() == 5; }, 60000));
            anfitrion.detiene();
            EXPECT_EQ(local.valor(QStringLiteral("SELECT COUNT(DISTINCT MENSAJEID) FROM PORTICRECIBIDO")).toInt(), 5);
            // The call the deadline cut is asked for again in the next cycle; a stored one never.
            for (int i = 1; i <= 5; ++i)
                EXPECT_LE(local.peer.llamadas(QStringLiteral("getMessage"), QString::number(i)), 2) << i;
        }
        qunsetenv("VELMORA_KEY_FILE");
    }
}
