/*
 * Starts the built velmora-ptclink program as a child process and judges it from outside, by its
 * exit code, standard error and log. MaquinaPrueba supplies the settings folder and the log,
 * entorno points the child at that folder, and esperaLog polls the log so that the tests move on
 * as soon as an expected line appears. A child with INVOCATION_ID set counts as started by the
 * service manager; without it, the program runs only with -debug as its first parameter.
 */
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <gtest/gtest.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <unistd.h>

#include "apps/velmora-ptclink/tests/ServicioPortic.h"
#include "ptclink/ciclo/tests/ServidorPortic.h"

namespace {

// Starts from the system's environment and drops what could leak in from the machine running the
// tests: an INVOCATION_ID inherited from a systemd unit would make the child take itself for a
// managed service.
QProcessEnvironment entorno(const pruebas::MaquinaPrueba& maquina)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELMORA_ETC"), maquina.etc.path());
    env.remove(QStringLiteral("VELMORA_KEY_FILE"));
    env.remove(QStringLiteral("INVOCATION_ID"));
    return env;
}

// Waits, while the service runs, until the log satisfies cond.
bool esperaLog(QProcess& p, const pruebas::MaquinaPrueba& maquina, const std::function<bool(const QString&)>& cond, int ms = 30000)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        if (cond(maquina.textoLog())) return true;
        // Doubles as the 50 ms pause between two looks. If the process has ended, the log is read
        // once more, because its last lines may have been written after the check above.
        if (p.waitForFinished(50)) return cond(maquina.textoLog());
    }
    return false;
}

} // namespace

TEST(ProcesoServicio, DebugRunCyclesSurvivesItsDatabaseGoingAwayAndStopsOnSigterm)
{
    pruebas::MaquinaPrueba maquina;
    testsupport::TestDatabase bd;
    // The test gives up its own connection, since the database file is renamed later while the
    // service is meant to be its user.
    bd.connection().close();
    maquina.general(1, 2);
    maquina.empresa(1, QStringLiteral("ESA1"), bd.params());

    QProcess p;
    p.setProcessEnvironment(entorno(maquina));
    // The odd casing shows that the parameter is matched without regard to case.
    p.start(QStringLiteral(VELMORA_PTCLINK), {QStringLiteral("-DeBuG")});
    ASSERT_TRUE(p.waitForStarted());
    // Two finished cycles show that the timer fires again, which a single one would not.
    ASSERT_TRUE(esperaLog(p, maquina, [](const QString& l) { return l.count(QStringLiteral(": Finaliza la revisión de mensajes.")) >= 2; }))
        << maquina.textoLog().toStdString() << p.readAllStandardError().toStdString();
    QString log = maquina.textoLog();
    EXPECT_TRUE(log.contains(QStringLiteral(": Registro de operaciones iniciado.")));
    EXPECT_TRUE(log.contains(QStringLiteral(": Empresa ESA1: Revisión de mensajes de la empresa ESA1.")));
    EXPECT_TRUE(log.contains(QStringLiteral(": Empresa ESA1: Conectado a la base de datos.")));
    // The Portic exchange runs its turn: the endpoint refuses the connection.
    EXPECT_TRUE(log.contains(QStringLiteral("Ha ocurrido un error autenticando en el servicio web: "))) << log.toStdString();

    // The database goes away: errors, then turns skipped; it comes back and is found again.
    const QString fichero = bd.path();
    ASSERT_TRUE(QFile::rename(fichero, fichero + QStringLiteral(".fuera")));
    // The result is kept instead of asserted at once: a failed ASSERT leaves the test immediately,
    // and the database file would remain under its other name.
    const bool aplazada = esperaLog(p, maquina, [](const QString& l) { return l.contains(QStringLiteral("Conexión a la base de datos aplazada")); });
    ASSERT_TRUE(QFile::rename(fichero + QStringLiteral(".fuera"), fichero));
    ASSERT_TRUE(aplazada) << maquina.textoLog().toStdString();
    log = maquina.textoLog();
    // The expected text includes the line break, so the log line has to end right after the colon.
    EXPECT_TRUE(log.contains(QStringLiteral("ERROR: Empresa ESA1: Ha ocurrido un error conectando con la base de datos: \n")));
    EXPECT_TRUE(log.contains(QStringLiteral("ERROR: Empresa ESA1: Finaliza la revisión de mensaje por no poder conectar a la base de datos.")));
    ASSERT_TRUE(esperaLog(p, maquina, [](const QString& l) { return l.contains(QStringLiteral("Conexión con la base de datos recuperada")); }))
        << maquina.textoLog().toStdString();
    const int recuperada = maquina.textoLog().indexOf(QStringLiteral("recuperada"));
    // The same error was logged before the outage, so the search starts at the recovery line and
    // only an exchange tried after it counts.
    ASSERT_TRUE(esperaLog(p, maquina, [&](const QString& l) { return l.indexOf(QStringLiteral("Ha ocurrido un error autenticando"), recuperada) > 0; }));

    p.terminate();
    ASSERT_TRUE(p.waitForFinished(20000));
    // Tells a SIGTERM the program handled from one that simply killed it.
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    const QStringList lineas = maquina.textoLog().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_TRUE(lineas.last().endsWith(QStringLiteral(": INFO: Servicio detenido."))) << lineas.last().toStdString();
    // Every cycle that started finished before the stop.
    EXPECT_EQ(maquina.textoLog().count(QStringLiteral("Nueva revisión de mensajes.")),
              maquina.textoLog().count(QStringLiteral("Finaliza la revisión de mensajes.")));
    // The foreground run shows the log on standard error, passwords never.
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_TRUE(err.contains(QStringLiteral("Registro de operaciones iniciado."))) << err.toStdString();
    // Every text contains the empty string, so without this condition a database with no password
    // would fail the check.
    if (!bd.params().password.isEmpty())
        EXPECT_FALSE(err.contains(bd.params().password) || maquina.textoLog().contains(bd.params().password));
}

TEST(ProcesoServicio, OnlyDebugAsFirstParameterRunsOutsideTheServiceManager)
{
    pruebas::MaquinaPrueba maquina;
    maquina.general(0);
    // No parameter, the word without its dash, and -debug in second place: each has to end with
    // exit code 2 and the usage line.
    const QList<QStringList> rechazados = {{}, {QStringLiteral("debug")}, {QStringLiteral("-x"), QStringLiteral("-debug")}};
    for (const QStringList& args : rechazados) {
        QProcess p;
        p.setProcessEnvironment(entorno(maquina));
        p.start(QStringLiteral(VELMORA_PTCLINK), args);
        ASSERT_TRUE(p.waitForFinished(10000));
        EXPECT_EQ(p.exitCode(), 2) << args.join(' ').toStdString();
        EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError()).contains(QStringLiteral("Uso: velmora-ptclink [-debug]")));
    }
    QProcess ayuda;
    // Asking for help gets neither the test's environment nor any settings, and still has to
    // answer with the service's name and exit code 0.
    ayuda.start(QStringLiteral(VELMORA_PTCLINK), {QStringLiteral("--help")});
    ASSERT_TRUE(ayuda.waitForFinished(10000));
    EXPECT_EQ(ayuda.exitCode(), 0);
    EXPECT_TRUE(QString::fromUtf8(ayuda.readAllStandardOutput()).contains(QStringLiteral("VelmoraPtcLinkService")));
    // Neither the refused runs nor the help may have created the log.
    EXPECT_FALSE(QFile::exists(maquina.log()));
}

// A frequency of 0 leaves the timer off, but the process has to stay up and stop in an orderly
// way. Ctrl+C is imitated with ::kill, because QProcess itself offers only SIGTERM and SIGKILL.
TEST(ProcesoServicio, WithoutFrequencyNoCycleRunsAndCtrlCStopsIt)
{
    pruebas::MaquinaPrueba maquina;
    maquina.general(0);
    QProcess p;
    p.setProcessEnvironment(entorno(maquina));
    p.start(QStringLiteral(VELMORA_PTCLINK), {QStringLiteral("-debug")});
    ASSERT_TRUE(p.waitForStarted());
    ASSERT_TRUE(esperaLog(p, maquina, [](const QString& l) { return l.contains(QStringLiteral("Timer de procesado de mensajes no iniciado por configuración.")); }));
    // Leaves a second and a half in which a cycle could start by mistake; the process is expected
    // to keep running, so the result is not used.
    p.waitForFinished(1500);
    ::kill(static_cast<pid_t>(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitCode(), 0);
    const QString log = maquina.textoLog();
    EXPECT_FALSE(log.contains(QStringLiteral("Nueva revisión de mensajes.")));
    EXPECT_TRUE(log.trimmed().endsWith(QStringLiteral("INFO: Servicio detenido."))) << log.toStdString();
}

namespace {

// Lets a child start without parameters; with entorno alone, such a start ends with exit code 2.
QProcessEnvironment entornoServicio(const pruebas::MaquinaPrueba& maquina)
{
    QProcessEnvironment env = entorno(maquina);
    env.insert(QStringLiteral("INVOCATION_ID"), QStringLiteral("prueba"));   // as systemd starts it
    return env;
}

} // namespace

// One copy per service and hive: a second one (a "-debug" run beside the service, say)
// refuses to start, naming the first, and leaves the first running.
TEST(ProcesoServicio, ASecondCopyOnTheSameSettingsRefusesToStartSayingWhy)
{
    pruebas::MaquinaPrueba maquina;
    maquina.general(3600);
    QProcess primero;
    primero.setProcessEnvironment(entornoServicio(maquina));
    primero.start(QStringLiteral(VELMORA_PTCLINK), {});
    ASSERT_TRUE(primero.waitForStarted());
    // The first copy must be fully up before the second starts, or it would be open which of the
    // two gets refused.
    ASSERT_TRUE(esperaLog(primero, maquina, [](const QString& l) { return l.contains(QStringLiteral("timer de procesado")); }))
        << maquina.textoLog().toStdString();
    QProcess segundo;
    segundo.setProcessEnvironment(entorno(maquina));
    segundo.start(QStringLiteral(VELMORA_PTCLINK), {QStringLiteral("-debug")});
    ASSERT_TRUE(segundo.waitForFinished(15000));
    EXPECT_EQ(segundo.exitCode(), 1);
    const QString err = QString::fromUtf8(segundo.readAllStandardError());
    EXPECT_TRUE(err.contains(QStringLiteral("Service failed on start: Ya hay otra copia de velmora-ptclink (proceso %1) en marcha con "
                                            "la configuración %2; esta no arranca.")
                                 .arg(primero.processId()).arg(maquina.hive())))
        << err.toStdString();
    EXPECT_EQ(primero.state(), QProcess::Running);
    // Still a single start line, so the refused copy wrote none of its own to the shared log.
    EXPECT_EQ(maquina.textoLog().count(QStringLiteral("Registro de operaciones iniciado.")), 1);
    primero.terminate();
    ASSERT_TRUE(primero.waitForFinished(20000));
    // Once the first is gone, a copy starts.
    QProcess tercero;
    tercero.setProcessEnvironment(entorno(maquina));
    tercero.start(QStringLiteral(VELMORA_PTCLINK), {QStringLiteral("-debug")});
    ASSERT_TRUE(tercero.waitForStarted());
    // The log carries over from run to run and already holds the first copy's line, so the third
    // copy shows itself as the second occurrence.
    ASSERT_TRUE(esperaLog(tercero, maquina, [](const QString& l) { return l.count(QStringLiteral("timer de procesado")) >= 2; }));
    tercero.terminate();
    ASSERT_TRUE(tercero.waitForFinished(20000));
    EXPECT_EQ(tercero.exitCode(), 0);
}

// Settings that exist but cannot be read stop the start, as the service and as a foreground
// run, with the reason on standard error; they are never taken for missing ones.
TEST(ProcesoServicio, AnUnreadableHiveStopsTheStartWithItsReasonOnStandardError)
{
    pruebas::MaquinaPrueba maquina;
    maquina.general(1);
    QFile hive(maquina.hive());
    ASSERT_TRUE(hive.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The file opens and reads normally, but its JSON breaks off after a key and its colon, so it
    // cannot be parsed.
    hive.write("{\"\\\\SYSTEM\\\\CurrentControlSet\": ");   // cut short
    hive.close();
    for (const QStringList& args : {QStringList{}, QStringList{QStringLiteral("-debug")}}) {
        QProcess p;
        p.setProcessEnvironment(entornoServicio(maquina));
        p.start(QStringLiteral(VELMORA_PTCLINK), args);
        ASSERT_TRUE(p.waitForFinished(15000));
        EXPECT_EQ(p.exitCode(), 1) << args.join(' ').toStdString();
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_TRUE(err.contains(QStringLiteral("Service failed on start: No se puede leer la configuración del servicio: El fichero %1 "
                                                "no se puede leer:").arg(maquina.hive())))
            << err.toStdString();
        // The check above would also pass if the failure were reported twice; the count holds it
        // to one.
        EXPECT_EQ(err.count(QStringLiteral("Service failed on start")), 1) << err.toStdString();
    }
    // A hive in a place that cannot be read at all.
    ASSERT_TRUE(QFile::remove(maquina.hive()));
    // A folder under the file's name cannot be read as a file by any user, root included, whereas
    // root would get past removed permissions.
    ASSERT_TRUE(QDir().mkdir(maquina.hive()));
    QProcess p;
    p.setProcessEnvironment(entornoServicio(maquina));
    p.start(QStringLiteral(VELMORA_PTCLINK), {});
    ASSERT_TRUE(p.waitForFinished(15000));
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError()).contains(QStringLiteral("No se puede leer %1").arg(maquina.hive())));
}

// A web service that answers two bytes a second holds no stop: SIGTERM ends the call in
// progress and the service within seconds.
TEST(ProcesoServicio, SigtermEndsACallToASlowPeerAndTheServiceAtOnce)
{
    ServidorPortic s;
    // The reply has 3 + 400 = 403 characters, which at 2 a second take over 200 seconds. That is
    // longer than any wait in this test, so the call cannot finish by itself in time.
    const QString fallo = s.arranca(QJsonObject{
        {"authenticate", QJsonArray{QJsonObject{{"reply", QStringLiteral("00|") + QString(400, QLatin1Char('T'))}, {"rate", 2}}}}});
    if (!fallo.isEmpty()) GTEST_SKIP() << fallo.toStdString();
    pruebas::MaquinaPrueba maquina;
    testsupport::TestDatabase bd;
    bd.connection().close();
    maquina.general(1);
    // Empresa takes the endpoint from this setting for a company whose WSTest is off, which leads
    // the service to the local server.
    maquina.abre()->EscribeConfigString(QStringLiteral("WSURLProduccion"), s.url());
    maquina.empresa(1, QStringLiteral("ESA1"), bd.params());
    QProcess p;
    p.setProcessEnvironment(entorno(maquina));
    p.start(QStringLiteral(VELMORA_PTCLINK), {QStringLiteral("-debug")});
    ASSERT_TRUE(p.waitForStarted());
    QElapsedTimer espera;
    espera.start();
    while (s.llamadas(QStringLiteral("authenticate")) == 0 && espera.elapsed() < 30000) p.waitForFinished(50);
    // Confirms that the call has reached the server, so that the stop below lands in the middle of
    // it.
    ASSERT_EQ(s.llamadas(QStringLiteral("authenticate")), 1) << maquina.textoLog().toStdString();
    p.waitForFinished(1500);   // well inside the slow answer
    QElapsedTimer parada;
    parada.start();
    p.terminate();
    ASSERT_TRUE(p.waitForFinished(20000));
    // The 20 seconds above only keep a hung process from blocking the test; the stop itself has to
    // take less than 10.
    EXPECT_LT(parada.elapsed(), 10000);
    EXPECT_EQ(p.exitCode(), 0);
    const QString log = maquina.textoLog();
    EXPECT_TRUE(log.contains(QStringLiteral("la llamada se ha interrumpido porque el servicio se está deteniendo"))) << log.toStdString();
    EXPECT_TRUE(log.trimmed().endsWith(QStringLiteral("INFO: Servicio detenido."))) << log.toStdString();
}

// A settings folder the service's user may read but not write: the start says so with the
// system's own reason and names the folder, instead of a missing file.
TEST(ProcesoServicio, ASettingsFolderTheServiceCannotWriteIsReportedAsSuch)
{
    pruebas::MaquinaPrueba maquina;
    maquina.general(0);
    const auto lectura = QFile::ReadOwner | QFile::ReadUser | QFile::ReadGroup | QFile::ReadOther;
    const auto paso = QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther;
    ASSERT_TRUE(QFile::setPermissions(maquina.hive(), lectura | QFile::WriteOwner));
    // The folder loses its write bits but keeps the execute bits needed to reach the files inside.
    // The settings therefore stay readable, and only creating the lock file fails.
    ASSERT_TRUE(QFile::setPermissions(maquina.etc.path(), lectura | paso));
    QProcess p;
    p.setProcessEnvironment(entorno(maquina));
    // Run as a user without rights on the folder (root writes anywhere).
    if (::geteuid() == 0)
        p.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                                            QStringLiteral(VELMORA_PTCLINK), QStringLiteral("-debug")});
    else
        p.start(QStringLiteral(VELMORA_PTCLINK), {QStringLiteral("-debug")});
    const bool termina = p.waitForFinished(15000);
    // Given back before the first assertion, so that the folder can be cleaned up even if the test
    // ends there.
    QFile::setPermissions(maquina.etc.path(), lectura | paso | QFile::WriteOwner | QFile::WriteUser);
    ASSERT_TRUE(termina);
    EXPECT_EQ(p.exitCode(), 1);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    // The lock file's name is the settings file's path followed by the service's name. The reason
    // is taken from strerror, so the test follows the system's own wording instead of a fixed
    // text.
    EXPECT_TRUE(err.contains(QStringLiteral("No se puede abrir el fichero de bloqueo %1.VelmoraPtcLinkService.lock: %2 (la carpeta %3 no "
                                            "admite escribir al usuario con el que se ejecuta el servicio)")
                                 .arg(maquina.hive(), QString::fromLocal8Bit(std::strerror(EACCES)), maquina.etc.path())))
        << err.toStdString();
    EXPECT_FALSE(err.contains(QString::fromLocal8Bit(std::strerror(ENOENT)))) << err.toStdString();
}
