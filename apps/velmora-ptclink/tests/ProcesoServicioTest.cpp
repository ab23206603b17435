#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>
#include <csignal>

#include "apps/velmora-ptclink/tests/ServicioPortic.h"

namespace {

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
        if (p.waitForFinished(50)) return cond(maquina.textoLog());
    }
    return false;
}

} // namespace

TEST(ProcesoServicio, DebugRunCyclesSurvivesItsDatabaseGoingAwayAndStopsOnSigterm)
{
    pruebas::MaquinaPrueba maquina;
    testsupport::TestDatabase bd;
    bd.connection().close();
    maquina.general(1, 2);
    maquina.empresa(1, QStringLiteral("ESA1"), bd.params());

    QProcess p;
    p.setProcessEnvironment(entorno(maquina));
    p.start(QStringLiteral(VELMORA_PTCLINK), {QStringLiteral("-DeBuG")});
    ASSERT_TRUE(p.waitForStarted());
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
    const bool aplazada = esperaLog(p, maquina, [](const QString& l) { return l.contains(QStringLiteral("Conexión a la base de datos aplazada")); });
    ASSERT_TRUE(QFile::rename(fichero + QStringLiteral(".fuera"), fichero));
    ASSERT_TRUE(aplazada) << maquina.textoLog().toStdString();
    log = maquina.textoLog();
    EXPECT_TRUE(log.contains(QStringLiteral("ERROR: Empresa ESA1: Ha ocurrido un error conectando con la base de datos: \n")));
    EXPECT_TRUE(log.contains(QStringLiteral("ERROR: Empresa ESA1: Finaliza la revisión de mensaje por no poder conectar a la base de datos.")));
    ASSERT_TRUE(esperaLog(p, maquina, [](const QString& l) { return l.contains(QStringLiteral("Conexión con la base de datos recuperada")); }))
        << maquina.textoLog().toStdString();
    const int recuperada = maquina.textoLog().indexOf(QStringLiteral("recuperada"));
    ASSERT_TRUE(esperaLog(p, maquina, [&](const QString& l) { return l.indexOf(QStringLiteral("Ha ocurrido un error autenticando"), recuperada) > 0; }));

    p.terminate();
    ASSERT_TRUE(p.waitForFinished(20000));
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
    if (!bd.params().password.isEmpty())
        EXPECT_FALSE(err.contains(bd.params().password) || maquina.textoLog().contains(bd.params().password));
}

TEST(ProcesoServicio, OnlyDebugAsFirstParameterRunsOutsideTheServiceManager)
{
    pruebas::MaquinaPrueba maquina;
    maquina.general(0);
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
    ayuda.start(QStringLiteral(VELMORA_PTCLINK), {QStringLiteral("--help")});
    ASSERT_TRUE(ayuda.waitForFinished(10000));
    EXPECT_EQ(ayuda.exitCode(), 0);
    EXPECT_TRUE(QString::fromUtf8(ayuda.readAllStandardOutput()).contains(QStringLiteral("VelmoraPtcLinkService")));
    EXPECT_FALSE(QFile::exists(maquina.log()));
}

TEST(ProcesoServicio, WithoutFrequencyNoCycleRunsAndCtrlCStopsIt)
{
    pruebas::MaquinaPrueba maquina;
    maquina.general(0);
    QProcess p;
    p.setProcessEnvironment(entorno(maquina));
    p.start(QStringLiteral(VELMORA_PTCLINK), {QStringLiteral("-debug")});
    ASSERT_TRUE(p.waitForStarted());
    ASSERT_TRUE(esperaLog(p, maquina, [](const QString& l) { return l.contains(QStringLiteral("Timer de procesado de mensajes no iniciado por configuración.")); }));
    p.waitForFinished(1500);
    ::kill(static_cast<pid_t>(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitCode(), 0);
    const QString log = maquina.textoLog();
    EXPECT_FALSE(log.contains(QStringLiteral("Nueva revisión de mensajes.")));
    EXPECT_TRUE(log.trimmed().endsWith(QStringLiteral("INFO: Servicio detenido."))) << log.toStdString();
}
