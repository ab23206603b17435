#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/Arranque.h"
#include "core/Configuracion.h"
#include "core/tests/ScriptedDialogs.h"
#include "db/Connection.h"
#include "platform/SecretStore.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "platform/ServiceControl.h"
#include "testsupport/TestDatabase.h"

namespace {

void writeIni(const QString& dir, const QString& text)
{
    QFile f(QDir(dir).filePath(QStringLiteral("Velmora.ini")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
}

class ArranqueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("VELMORA_ETC", etc.path().toLocal8Bit());
        qputenv("VELMORA_HOME", home.path().toLocal8Bit());
    }
    void TearDown() override
    {
        CierraConfiguracion();
        qunsetenv("VELMORA_ETC");
        qunsetenv("VELMORA_HOME");
    }
    QTemporaryDir etc, home, programDir;
    ScriptedDialogs dialogs;
    SinActualizaciones sinActualizaciones;
};

class FakeActualizador : public IActualizador {
public:
    bool reinicia = false;
    QString errorUpdate, errorBD;
    bool bdOk = true;
    int bdCalls = 0;
    bool ignoraUnico = false;
    bool CompruebaYAplica(QString* error) override { *error = errorUpdate; return reinicia; }
    bool ActualizaBD(bool ignora, QString* error) override { ++bdCalls; ignoraUnico = ignora; *error = errorBD; return bdOk; }
};

} // namespace

TEST(ParametrosArranque, ActualizadoOnlyAsFirstParameterAnyCase)
{
    struct Case { QStringList args; bool actualizado; bool ignora; };
    const Case cases[] = {
        {{QStringLiteral("-actualizado")}, true, false},
        {{QStringLiteral("-ACTUALIZADO"), QStringLiteral("-IgnoraBDUnicoCliente")}, true, true},
        {{QStringLiteral("x"), QStringLiteral("-actualizado")}, false, false},
        {{QStringLiteral("-ignorabdunicocliente"), QStringLiteral("-actualizado")}, false, true},
        {{}, false, false},
    };
    for (const auto& c : cases) {
        const auto p = TParametrosArranque::Lee(c.args);
        EXPECT_EQ(p.Actualizado, c.actualizado) << c.args.join(' ').toStdString();
        EXPECT_EQ(p.IgnoraBDUnicoCliente, c.ignora) << c.args.join(' ').toStdString();
    }
}

// Runs in a child process started by SecondCopyStops: a fresh program start.
TEST(ArranqueHijo, CompruebaArrancaUno)
{
    if (qEnvironmentVariableIsEmpty("VELMORA_TEST_HIJO"))
        GTEST_SKIP() << "only as the child of SecondCopyStops";
    ScriptedDialogs dialogs;
    InicializaConfiguracion(qEnvironmentVariable("VELMORA_TEST_HIJO"));
    SinActualizaciones s;
    TArranque a(qEnvironmentVariable("VELMORA_TEST_PROGRAMA"), {}, s);
    const bool ok = a.CompruebaArrancaUno();
    printf("RESULT:%d:%s\n", ok ? 1 : 0, dialogs.texts().join('|').toUtf8().constData());
    CierraConfiguracion();
}

TEST_F(ArranqueTest, SecondCopyStopsUnlessSeveralAllowed)
{
    const QString programa = QStringLiteral("velmora-prueba-%1").arg(QCoreApplication::applicationPid());
    auto runChild = [&]() {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VELMORA_TEST_HIJO"), programDir.path());
        env.insert(QStringLiteral("VELMORA_TEST_PROGRAMA"), programa);
        p.setProcessEnvironment(env);
        p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=ArranqueHijo.*")});
        p.waitForFinished(30000);
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        const int i = out.indexOf(QStringLiteral("RESULT:"));
        return i < 0 ? QString() : out.mid(i + 7).section(QLatin1Char('\n'), 0, 0);
    };
    for (const char* ini : {"", "[Opciones]\nMultiplesInstancias=0\n"}) {
        writeIni(programDir.path(), QString::fromUtf8(ini));
        InicializaConfiguracion(programDir.path());
        TArranque a(programa, {}, sinActualizaciones);
        ASSERT_TRUE(a.CompruebaArrancaUno());
        EXPECT_EQ(runChild(), QStringLiteral("0:La aplicación ya está ejecutándose.")) << ini;
        CierraConfiguracion();
    }
    writeIni(programDir.path(), QStringLiteral("[Opciones]\nMultiplesInstancias=1\n"));
    EXPECT_EQ(runChild(), QStringLiteral("1:"));
}

TEST_F(ArranqueTest, UnreachableDatabaseGivesTheExactText)
{
    writeIni(programDir.path(), QStringLiteral("[Ficheros]\nPath=%1/\nBDFilename=NOEXISTE.FDB\n").arg(home.path()));
    InicializaConfiguracion(programDir.path());
    QStringList tareas;
    TArranque a(QStringLiteral("velmora"), {}, sinActualizaciones, [&](const QString& t) { tareas.append(t); });
    EXPECT_FALSE(a.CompruebaDatos());
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_TRUE(dialogs.shown[0].text.startsWith(
        QStringLiteral("Ha habido un problema accediendo al servidor.\r\nCompruebe las conexión a la red y reintente.\r\n\r\n")));
    EXPECT_GT(dialogs.shown[0].text.size(), 95) << "the reason follows";
    EXPECT_EQ(dialogs.shown[0].icon(), mbIconError);
    EXPECT_EQ(tareas, (QStringList{QStringLiteral("Comprobando conexión al servidor"), QString()}));
}

TEST_F(ArranqueTest, ReachableDatabase)
{
    testsupport::TestDatabase database(testsupport::TestDatabase::Empty);
    const db::ConnectionParams& p = database.params();
    writeIni(programDir.path(), QStringLiteral("[Ficheros]\nServer=%1\nPath=%2/\nBDFilename=%3\nUsername=%4\nPassword=%5\n")
                                    .arg(p.server, database.dir(), QFileInfo(database.path()).fileName(), p.user,
                                         p.password.isEmpty() ? QString() : platform::SecretStore::forMachine().protect(p.password)));
    InicializaConfiguracion(programDir.path());
    TArranque a(QStringLiteral("velmora"), {}, sinActualizaciones);
    EXPECT_TRUE(a.CompruebaDatos());
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST_F(ArranqueTest, AfterUpdateUpgradesRestartsServicesAndEnds)
{
    writeIni(programDir.path(), QStringLiteral("[Ficheros]\nServer=servidor\n"));
    InicializaConfiguracion(programDir.path());
    FakeActualizador act;
    QStringList calls;
    TArranque a(QStringLiteral("velmora"), TParametrosArranque::Lee({QStringLiteral("-actualizado"), QStringLiteral("-ignorabdunicocliente")}), act);
    a.EstableceFabricaServicios([&](const QString& host) {
        auto sc = std::make_unique<platform::ServiceControl>(host);
        sc->setRunner([&](const QString& prog, const QStringList& args) {
            calls.append(prog + QLatin1Char(' ') + args.join(QLatin1Char(' ')));
            platform::CommandResult r;
            r.started = true;
            r.exitCode = args.contains(QStringLiteral("is-active")) ? 3 : 0;
            return r;
        });
        return sc;
    });
    EXPECT_FALSE(a.CompruebaActualizacion());
    EXPECT_TRUE(act.ignoraUnico);
    const QStringList starts = calls.filter(QStringLiteral(" start "));
    EXPECT_EQ(starts, (QStringList{QStringLiteral("systemctl -H servidor start VelmoraVlcLinkService.service"),
                                   QStringLiteral("systemctl -H servidor start VelmoraPtcLinkService.service")}));
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("Proceso de actualización terminado.\r\nPuede volver a iniciar la aplicación.")});

    // A failed upgrade shows its reason and restarts nothing.
    calls.clear();
    dialogs.shown.clear();
    act.bdOk = false;
    act.errorBD = QStringLiteral("tabla bloqueada");
    EXPECT_FALSE(a.CompruebaActualizacion());
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("Ha ocurrido un error actualizando la base de datos:\r\ntabla bloqueada")});
}

TEST_F(ArranqueTest, NormalStartUpdateCheck)
{
    InicializaConfiguracion(programDir.path());
    FakeActualizador act;
    TArranque a(QStringLiteral("velmora"), {}, act);
    EXPECT_TRUE(a.CompruebaActualizacion());
    act.reinicia = true;
    EXPECT_FALSE(a.CompruebaActualizacion());
    act.reinicia = false;
    act.errorUpdate = QStringLiteral("sin red");
    EXPECT_FALSE(a.CompruebaActualizacion());
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("Ha ocurrido un error aplicando la actualización:\r\nsin red")});
    EXPECT_EQ(act.bdCalls, 0);
}

TEST_F(ArranqueTest, LocalDatabaseCreatedOnlyAtTheDefaultPlace)
{
    InicializaConfiguracion(programDir.path());
    const QString script = testsupport::TestDatabase::masterScript(testsupport::TestDatabase::Transportes);
    ASSERT_TRUE(PreparaBDLocal(script));
    const QString created = RutaBDPorDefecto() + QStringLiteral("TRANSPORTES.FDB");
    EXPECT_TRUE(QFile::exists(created));
    EXPECT_FALSE(PreparaBDLocal(script)) << "an existing database is left alone";
    {
        db::Connection c;
        db::ConnectionParams p;
        p.path = created;
        c.open(p);
        // Built fast, but handed over with synchronous writes on.
        db::Transaction t(c);
        db::Query q(t, QStringLiteral("SELECT MON$FORCED_WRITES FROM MON$DATABASE"));
        q.execute();
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.field(0).asInt(), 1);
    }
    CierraConfiguracion();
    writeIni(programDir.path(), QStringLiteral("[Ficheros]\nPath=%1/otra/\n").arg(home.path()));
    InicializaConfiguracion(programDir.path());
    EXPECT_FALSE(PreparaBDLocal(script));
    EXPECT_FALSE(QFile::exists(home.path() + QStringLiteral("/otra/TRANSPORTES.FDB")));
}
