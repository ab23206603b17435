// velmora-setup started as a process without a display: the unattended run on the demo database
// named by the machine hive, and the usage text for a wrong parameter count.
#include "core/Configuracion.h"
#include "platform/Registry.h"
#include "testsupport/TestDatabase.h"
#include "testsupport/DemoEmpresa.h"
#include "tools/DemoGenerator.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <csignal>

using testsupport::scalar;

namespace {

// Runs the built configurator as a child process and judges it from outside: exit code, output
// streams, log and database contents. The fixture's temporary folders stand in for the machine's
// own; apunta writes the database settings into one, entorno hands the folders to the child
// through its environment, and registro reads the log back from another. The unattended test goes
// through ejecuta, which waits for the end, while the window test drives its own process because
// it must signal it while it runs. Both tests close their own database connection before the
// program starts.
class ProcesoConfigurador : public ::testing::Test {
protected:
    void SetUp() override
    {
        programa = QStringLiteral(VELMORA_SETUP);
        // Skipping in SetUp also keeps the test body from running.
        if (QFile::exists(QFileInfo(programa).absolutePath() + QStringLiteral("/Velmora.ini")))
            GTEST_SKIP() << "a Velmora.ini beside the built program would be read instead of the machine hive";
    }

    struct Salida {
        // Stays -1 when the run never finished and becomes -2 after a crash, so neither can pass
        // for the 0, 1 or 2 the tests expect.
        int codigo = -1;
        QString out, err;
    };

    // Points the machine hive at the database.
    void apunta(const db::ConnectionParams& p)
    {
        platform::Registry reg(etc.filePath(QStringLiteral("registry.json")));
        const QString ficheros = KeyInicial + QStringLiteral("\\Ficheros");
        reg.writeString(ficheros, QStringLiteral("Server"), p.server);
        // The path is split in two: /tmp/x/demo.fdb gives Path "/tmp/x/" and BDFilename
        // "demo.fdb". absolutePath() leaves out the final slash, so it is added here.
        reg.writeString(ficheros, QStringLiteral("Path"), QFileInfo(p.path).absolutePath() + QLatin1Char('/'));
        reg.writeString(ficheros, QStringLiteral("BDFilename"), QFileInfo(p.path).fileName());
        reg.writeString(ficheros, QStringLiteral("Username"), p.user);
        reg.writeString(ficheros, QStringLiteral("Password"), p.password);
    }

    QString registro() const
    {
        QFile f(home.filePath(QStringLiteral("log/velmora-setup.log")));
        // A log not created yet reads as empty text, which lets the window test poll before the
        // program has written anything.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    void entorno(QProcess& p, bool pantalla)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VELMORA_ETC"), etc.path());
        env.insert(QStringLiteral("VELMORA_HOME"), home.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        if (pantalla) {
            // Needs no screen, yet windows and boxes still open and count as visible, which
            // Termina requires to close them.
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        } else {
            // No display at all: a window would fail to start.
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            // The machine running the tests may have a display. With these removed, an unattended
            // run that built a QApplication would abort and come back from ejecuta as -2.
            env.remove(QStringLiteral("DISPLAY"));
            env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        }
        p.setProcessEnvironment(env);
    }

    Salida ejecuta(const QStringList& parametros)
    {
        QProcess p;
        entorno(p, false);
        p.start(programa, parametros);
        Salida s;
        // Also false when the program could not start; either way the result keeps -1 and empty
        // texts.
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished();
            return s;
        }
        // exitCode() means something only after a normal exit.
        s.codigo = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
        s.out = QString::fromLocal8Bit(p.readAllStandardOutput());
        s.err = QString::fromLocal8Bit(p.readAllStandardError());
        return s;
    }

    QString programa;
    QTemporaryDir etc, home, runtime;
};

} // namespace

TEST_F(ProcesoConfigurador, SixParametersRewriteTheDemoDatabaseAndAWrongCountPrintsTheUsage)
{
    testsupport::TestDatabase database(testsupport::TestDatabase::Transportes);
    testsupport::llenaDemo(database.connection());
    // Kept to prove later that a failed run leaves the path alone; COALESCE makes a null compare
    // as empty text.
    const QString rutaImagenes = scalar(database.connection(), QStringLiteral("SELECT COALESCE(RUTAIMAGENES, '') FROM EMPRESAS WHERE CODIGO = 1")).toString();
    const db::ConnectionParams p = database.params();
    database.connection().close();

    // No settings yet: the default local database does not exist.
    const Salida sinBase = ejecuta({QStringLiteral("0"), QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/c"),
                                    QStringLiteral("/d"), QStringLiteral("1")});
    EXPECT_EQ(sinBase.codigo, 1);
    EXPECT_TRUE(sinBase.err.startsWith(QStringLiteral("Ha ocurrido un error configurando Velmora:\nHa habido un problema accediendo al servidor.\n"
                                                      "Compruebe las conexión a la red y reintente.\n\n")))
        << sinBase.err.toStdString();
    // Must come after the run above, which needs an empty hive; the runs below find the demo
    // database through it.
    apunta(p);

    const Salida uso = ejecuta({QStringLiteral("0"), QStringLiteral("/srv/Docs"), QStringLiteral("/srv/Bak")});
    EXPECT_EQ(uso.codigo, 2) << uso.err.toStdString();
    EXPECT_TRUE(uso.out.startsWith(QStringLiteral("Esta aplicación soporta ninguno o 6 parámetros:\n\n- Empresa: 0 para todas")))
        << uso.out.toStdString();
    EXPECT_TRUE(uso.out.contains(QStringLiteral("- InfRutaSustituir: 1 para sustituir las rutas existentes en informes")));

    // The count is right here, so this gets past the usage text and fails on a company that is not
    // a number.
    const Salida mal = ejecuta({QStringLiteral("x"), QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/c"),
                                QStringLiteral("/d"), QStringLiteral("1")});
    EXPECT_EQ(mal.codigo, 1);
    EXPECT_TRUE(mal.err.startsWith(QStringLiteral("Ha ocurrido un error configurando Velmora:\n"))) << mal.err.toStdString();

    database.connection().open(p);
    EXPECT_EQ(scalar(database.connection(), QStringLiteral("SELECT COALESCE(RUTAIMAGENES, '') FROM EMPRESAS WHERE CODIGO = 1")).toString(),
              rutaImagenes);
    database.connection().close();

    const Salida bien = ejecuta({QStringLiteral("0"), QStringLiteral("/srv/Docs"), QStringLiteral("/srv/Bak"),
                                 QStringLiteral("//srv/Bak"), QStringLiteral("/srv/Informes"), QStringLiteral("1")});
    EXPECT_EQ(bien.codigo, 0) << bien.err.toStdString();
    // Success is silent: main prints only texts that are not empty.
    EXPECT_TRUE(bien.out.isEmpty());
    EXPECT_TRUE(bien.err.isEmpty()) << bien.err.toStdString();

    database.connection().open(p);
    // Given without a final slash, stored with one: /srv/Docs becomes /srv/Docs/.
    EXPECT_EQ(scalar(database.connection(), QStringLiteral("SELECT RUTAIMAGENES FROM EMPRESAS WHERE CODIGO = 1")).toString(),
              QStringLiteral("/srv/Docs/"));
    EXPECT_EQ(scalar(database.connection(), QStringLiteral("SELECT BAKRUTAUNC FROM EMPRESAS WHERE CODIGO = 1")).toString(),
              QStringLiteral("//srv/Bak/"));
    // A report whose RUTA is null is not counted, since the comparison is then unknown.
    EXPECT_EQ(scalar(database.connection(), QStringLiteral("SELECT COUNT(*) FROM INFORMESIMPRESION WHERE RUTA NOT STARTING WITH '/srv/Informes/'")).toInt(), 0);
    EXPECT_EQ(scalar(database.connection(), QStringLiteral("SELECT RUTA FROM INFORMESIMPRESION WHERE EMPRESA = 1 AND CODIGO = 1")).toString(),
              QStringLiteral("/srv/Informes/factura.fr3"));
}

// The window, or the box saying the database cannot be reached, open on the screen: a stop
// request (SIGTERM) closes it and ends the program by itself.
TEST_F(ProcesoConfigurador, AStopRequestEndsTheWindowAndTheBoxOverIt)
{
    testsupport::TestDatabase database(testsupport::TestDatabase::Transportes);
    const db::ConnectionParams p = database.params();
    database.connection().close();
    for (const bool conBase : {true, false}) {
        SCOPED_TRACE(conBase ? "ventana abierta" : "aviso de que no se llega a la base de datos");
        // Both passes share these folders. A leftover log would already hold the line the loop
        // below waits for, and a leftover hive would give the second pass a database.
        QFile::remove(home.filePath(QStringLiteral("log/velmora-setup.log")));
        QFile::remove(etc.filePath(QStringLiteral("registry.json")));
        if (conBase) apunta(p);
        QProcess proceso;
        entorno(proceso, true);
        proceso.setProcessChannelMode(QProcess::MergedChannels);
        proceso.start(programa, {});
        ASSERT_TRUE(proceso.waitForStarted());
        QElapsedTimer t;
        t.start();
        // main installs its stop handler before writing this line, so a signal sent after seeing
        // it finds Termina in place. The short waitForFinished is both the pause and what
        // refreshes state(), as no event loop runs here.
        while (!registro().contains(QStringLiteral("Configurador Velmora abierto.")) && proceso.state() == QProcess::Running
               && t.elapsed() < 60000)
            proceso.waitForFinished(50);
        ASSERT_EQ(proceso.state(), QProcess::Running) << registro().toStdString() << proceso.readAll().toStdString();
        // The window or the box is up (it opens right after the line is written).
        proceso.waitForFinished(500);
        ::kill(static_cast<pid_t>(proceso.processId()), SIGTERM);
        const bool termina = proceso.waitForFinished(20000);
        // Killed before the assertion, which leaves the test at once on failure.
        if (!termina) {
            proceso.kill();
            proceso.waitForFinished();
        }
        ASSERT_TRUE(termina) << "SIGTERM no cierra el configurador: " << registro().toStdString() << proceso.readAll().toStdString();
        // Closed by the program itself, not killed by the signal.
        EXPECT_EQ(proceso.exitStatus(), QProcess::NormalExit);
        // A normal exit alone could have another cause; only Termina writes this line.
        EXPECT_TRUE(registro().contains(QStringLiteral("Configurador Velmora termina por una orden de terminar."))) << registro().toStdString();
    }
}
