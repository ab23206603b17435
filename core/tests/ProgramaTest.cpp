// The program itself started as a process on the offscreen platform: start-up errors that stop it.
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <csignal>

#include "core/Configuracion.h"
#include "platform/Registry.h"
#include "testsupport/TestDatabase.h"

namespace {

// Runs the built program as a separate process and judges it from outside, by its log, its exit
// and the files it leaves. Each test first writes the machine settings into a temporary folder,
// then calls startWaitStop, which points the program at the temporary folders through its
// environment, waits for a given text in the log and ends the process with SIGTERM. The log stays
// on disk after the process ends, so tests can go on reading it.
class ProgramaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        programa = QStringLiteral(VELMORA_PROGRAM);
        // A skip in SetUp also skips the test body, so a build without the program reports skipped
        // tests and not failures.
        if (!QFileInfo(programa).isExecutable())
            GTEST_SKIP() << "the program is not built: " << programa.toStdString();
        if (QFile::exists(QFileInfo(programa).absolutePath() + QStringLiteral("/Velmora.ini")))
            GTEST_SKIP() << "a Velmora.ini beside the built program would be read instead of the machine hive";
        QDir().mkpath(etc.path());
    }

    QString log() const
    {
        QFile f(home.filePath(QStringLiteral("log/velmora.log")));
        // A log that does not exist yet reads as empty text. The waiting loop depends on this,
        // since it starts polling before the program has written anything.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // Starts the program, waits until the log holds the text (the box is then open or opening),
    // sends SIGTERM and expects the program to end.
    void startWaitStop(const QString& texto)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VELMORA_ETC"), etc.path());
        env.insert(QStringLiteral("VELMORA_HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), cfg.path());
        // A runtime folder of its own for the private engine root; the single-instance mark
        // lives in the data folder above, so another test's program is not this one's.
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // The rest of the environment is inherited, so a key file set in the developer's session
        // is removed to keep it from affecting the run.
        env.remove(QStringLiteral("VELMORA_KEY_FILE"));
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(programa, {});
        ASSERT_TRUE(p.waitForStarted());
        QElapsedTimer t;
        t.start();
        // Ends when the text appears, when the program exits or after 60 seconds.
        // waitForFinished(50) is both the pause and what lets QProcess notice an exit; without it
        // the state would stay at Running. The checks after the loop tell the three cases apart.
        while (!log().contains(texto) && p.state() == QProcess::Running && t.elapsed() < 60000)
            p.waitForFinished(50);
        ASSERT_TRUE(log().contains(texto)) << log().toStdString() << p.readAll().toStdString();
        ASSERT_EQ(p.state(), QProcess::Running) << "the error box keeps the program waiting";
        ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
        const bool ended = p.waitForFinished(20000);
        // A program that ignored SIGTERM for 20 seconds is killed before the failure is reported,
        // so that no process is left running on the temporary folders.
        if (!ended) {
            p.kill();
            p.waitForFinished();
        }
        EXPECT_TRUE(ended) << "SIGTERM with a start-up box open did not end the program";
    }

    QStringList databases() const
    {
        QStringList out;
        // Searches the data folder and its subfolders, with the extension in both letter cases
        // because file names may be case sensitive. Files ending in .nueva count as well.
        QDirIterator it(home.path(), {QStringLiteral("*.FDB"), QStringLiteral("*.fdb"), QStringLiteral("*.nueva")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) out.append(it.next());
        return out;
    }

    QString programa;
    QTemporaryDir etc, home, cfg, runtime;
};

} // namespace

TEST_F(ProgramaTest, BrokenMachineHiveStopsWithFileAndLineAndCreatesNothing)
{
    const QString hive = etc.filePath(QStringLiteral("registry.json"));
    for (const QByteArray& broken : {QByteArray("{\n  \"Software\": {\"name\": \"Software\", \"values\": {}},\n}\n"), QByteArray()}) {
        QFile f(hive);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(broken);
        f.close();
        startWaitStop(QStringLiteral("Ha ocurrido un error incializando la configuración"));
        const QString l = log();
        EXPECT_TRUE(l.contains(hive)) << l.toStdString();
        EXPECT_TRUE(l.contains(broken.isEmpty() ? QStringLiteral("línea 1") : QStringLiteral("línea 3"))) << l.toStdString();
        EXPECT_EQ(databases(), QStringList()) << "a database was created at the default place";
        QFile r(hive);
        ASSERT_TRUE(r.open(QIODevice::ReadOnly));
        // The damaged file must be left byte for byte as it was, neither repaired nor replaced
        // with defaults.
        EXPECT_EQ(r.readAll(), broken);
        // Removed between passes; otherwise the second run would find the first run's message in
        // the log and stop waiting before its own error had appeared.
        QFile::remove(home.filePath(QStringLiteral("log/velmora.log")));
    }
}

TEST_F(ProgramaTest, LocalDatabaseErrorIsLoggedAndSigtermEndsTheProgram)
{
    // The folder of the database is a plain file: the engine has started when the box opens.
    QFile plain(home.filePath(QStringLiteral("no-es-carpeta")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    {
        platform::Registry reg(etc.filePath(QStringLiteral("registry.json")));
        // The stored path ends in a slash, and the program adds the database name to it. No
        // BDFilename is written, and the message expected below names TRANSPORTES.FDB.
        reg.writeString(KeyInicial + QStringLiteral("\\Ficheros"), QStringLiteral("Path"), plain.fileName() + QLatin1Char('/'));
    }
    startWaitStop(QStringLiteral("No se puede abrir la base de datos local ") + plain.fileName() + QStringLiteral("/TRANSPORTES.FDB"));
    EXPECT_EQ(databases(), QStringList());
}

// With the login dialog open over the splash (the database attached), SIGTERM ends the program.
TEST_F(ProgramaTest, SigtermWithTheLoginOpenEndsTheProgram)
{
    testsupport::TestDatabase database(testsupport::TestDatabase::Transportes);
    const db::ConnectionParams& p = database.params();
    // The test lets go of its own connection before the program attaches to the same database. The
    // parameters are still read afterwards, and the database object must live until the program
    // has ended.
    database.connection().close();
    {
        platform::Registry reg(etc.filePath(QStringLiteral("registry.json")));
        const QString ficheros = KeyInicial + QStringLiteral("\\Ficheros");
        reg.writeString(ficheros, QStringLiteral("Server"), p.server);
        // The full path is split into folder and file name: /tmp/x/a.fdb would be stored as
        // \"/tmp/x/\" and \"a.fdb\".
        reg.writeString(ficheros, QStringLiteral("Path"), QFileInfo(p.path).absolutePath() + QLatin1Char('/'));
        reg.writeString(ficheros, QStringLiteral("BDFilename"), QFileInfo(p.path).fileName());
        reg.writeString(ficheros, QStringLiteral("Username"), p.user);
        reg.writeString(ficheros, QStringLiteral("Password"), p.password);
        // With the internal security mode the program is expected to ask for a user, which is the
        // dialog this test needs to have open.
        reg.writeString(KeyInicial + QStringLiteral("\\Seguridad"), QStringLiteral("Modo"), QStringLiteral("Interno"));
    }
    startWaitStop(QStringLiteral("Se pide el usuario y la contraseña."));
    EXPECT_TRUE(log().contains(QStringLiteral("Velmora termina durante el arranque."))) << log().toStdString();
}
