/*
 * Checks INI parsing, the registry hive, the single-instance marker, the secret store, service
 * restarts and termination signals through their public calls. Files are made in temporary folders
 * that vanish at the end of each test. The data folder variable and the SIGTERM handler belong to
 * the whole process, so the tests that change them reset them before they end.
 */
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/IniFile.h"
#include "platform/Registry.h"
#include "platform/SecretStore.h"
#include "platform/ServiceControl.h"
#include "platform/SingleInstance.h"
#include "platform/TerminationSignals.h"
#include <QCoreApplication>
#include <csignal>

using namespace platform;

TEST(IniFile, PrivateProfileRules)
{
    const IniFile ini = IniFile::fromText(QStringLiteral(
        "; comment\n[Ficheros]\nServer=srv\nserver=second\nPath = /datos/ \n[ficheros]\nBDFilename=X.FDB\n[Opciones]\nVacio=\n"));
    EXPECT_EQ(ini.read(QStringLiteral("FICHEROS"), QStringLiteral("SERVER")), QStringLiteral("srv")); // first match wins
    EXPECT_EQ(ini.read(QStringLiteral("Ficheros"), QStringLiteral("Path")), QStringLiteral("/datos/"));
    // The key stands only under the second heading, so a repeated section is searched as well as
    // the first.
    EXPECT_EQ(ini.read(QStringLiteral("Ficheros"), QStringLiteral("BDFilename")), QStringLiteral("X.FDB"));
    // A key that is present but empty gives the empty text; the default is for a key that is
    // absent, as the next read shows.
    EXPECT_EQ(ini.read(QStringLiteral("Opciones"), QStringLiteral("Vacio"), QStringLiteral("d")), QString());
    EXPECT_EQ(ini.read(QStringLiteral("Opciones"), QStringLiteral("Falta"), QStringLiteral("d")), QStringLiteral("d"));
    const IniFile missing(QStringLiteral("/nonexistent/Velmora.ini"));
    EXPECT_FALSE(missing.exists());
    EXPECT_EQ(missing.read(QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("def")), QStringLiteral("def"));
}

TEST(Registry, TypedValuesSubkeysAndPermissions)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("hive/registry.json"));
    {
        Registry reg(file);
        EXPECT_FALSE(reg.keyExists(QStringLiteral("\\Software\\Quenvar")));
        EXPECT_EQ(reg.readString(QStringLiteral("\\Software\\Quenvar"), QStringLiteral("X"), QStringLiteral("def")), QStringLiteral("def"));
        EXPECT_FALSE(QFile::exists(file)) << "reading must not create the hive";
        const QString base = QStringLiteral("\\SYSTEM\\CurrentControlSet\\Services\\VelmoraPtcLinkService\\Parameters");
        reg.writeInteger(base, QStringLiteral("Frecuencia"), 60);
        reg.writeBool(base + QStringLiteral("\\2"), QStringLiteral("Activa"), true);
        reg.writeString(base + QStringLiteral("\\10"), QStringLiteral("Nombre"), QStringLiteral("Empresa diez"));
        reg.writeString(base + QStringLiteral("\\1"), QStringLiteral("Nombre"), QStringLiteral("Empresa uno"));
        // The length is passed because the first byte is zero and a C string would end there.
        reg.writeBinary(base, QStringLiteral("Bin"), QByteArray("\x00\x01", 2));
    }
    EXPECT_EQ(QFile::permissions(file) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther), 0);
    Registry reg(file);
    const QString base = QStringLiteral("\\system\\currentcontrolset\\services\\velmoraptclinkservice\\parameters");
    EXPECT_EQ(reg.readInteger(base, QStringLiteral("FRECUENCIA")), 60);
    EXPECT_TRUE(reg.readBool(base + QStringLiteral("/2"), QStringLiteral("Activa")));
    EXPECT_EQ(reg.readBinary(base, QStringLiteral("Bin")), QByteArray("\x00\x01", 2));
    // Subkeys come in text order, not in numeric or creation order: 2, 10 and 1 were written, and
    // 10 sorts before 2.
    EXPECT_EQ(reg.subKeys(base), (QStringList{QStringLiteral("1"), QStringLiteral("10"), QStringLiteral("2")}));
    EXPECT_TRUE(reg.deleteKey(base + QStringLiteral("\\10")));
    EXPECT_EQ(reg.subKeys(base).size(), 2);
}

// Two holders of one hive, both opened before either writes: each keeps the other's values, and
// a value the other deleted stays deleted.
TEST(Registry, TwoHoldersOfOneHiveKeepEachOthersValues)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("registry.json"));
    const QString k = QStringLiteral("\\Software\\Quenvar\\Transportes\\2.0\\frmLista");
    Registry(file).writeInteger(k, QStringLiteral("Borrar"), 1);
    Registry ventana(file);
    Registry paneles(file);
    ventana.writeInteger(k, QStringLiteral("Width"), 700);
    ventana.writeInteger(k, QStringLiteral("WindowState"), 2);
    paneles.deleteValue(k, QStringLiteral("Borrar"));
    paneles.writeInteger(k, QStringLiteral("pnlFechas.Width"), 120);
    // This holder loaded Borrar before the other one deleted it; its save here must not bring the
    // value back from its own older copy.
    ventana.createKey(k + QStringLiteral("\\Columnas"));
    const Registry leido(file);
    EXPECT_EQ(leido.readInteger(k, QStringLiteral("Width")), 700);
    EXPECT_EQ(leido.readInteger(k, QStringLiteral("WindowState")), 2);
    EXPECT_EQ(leido.readInteger(k, QStringLiteral("pnlFechas.Width")), 120);
    EXPECT_FALSE(leido.valueExists(k, QStringLiteral("Borrar")));
    EXPECT_TRUE(leido.keyExists(k + QStringLiteral("\\Columnas")));
}

TEST(SingleInstance, SecondProcessIsRefusedAndReleasedOnExit)
{
    // The marker lives in the data folder: a private one for the test.
    QTemporaryDir home;
    // A variable that was not set comes back as a null array, which the restorer tells apart from
    // one set to empty.
    const QByteArray before = qgetenv("VELMORA_HOME");
    qputenv("VELMORA_HOME", home.path().toLocal8Bit());
    // Restoring in a destructor also covers the early return of a failing ASSERT.
    struct Restore { QByteArray v; ~Restore() { v.isNull() ? qunsetenv("VELMORA_HOME") : qputenv("VELMORA_HOME", v); } } restore{before};
    EXPECT_TRUE(SingleInstance::lockPath(QStringLiteral("velmora")).startsWith(home.path()));
    const QString name = QStringLiteral("velmora-test-%1").arg(getpid());
    ASSERT_TRUE(SingleInstance::acquire(name));
    pid_t child = fork();
    // The child leaves with _exit, which runs no destructors, so it cannot delete the folder it
    // shares with the parent. Its exit code carries the answer: 1 when the lock was refused with
    // -1, otherwise 0.
    if (child == 0)
        _exit(SingleInstance::tryLockFile(SingleInstance::lockPath(name)) == -1 ? 1 : 0);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 1) << "a second process took the marker";
    // A child that holds the marker and dies releases it.
    const QString other = name + QStringLiteral("-b");
    child = fork();
    if (child == 0)
        _exit(SingleInstance::tryLockFile(SingleInstance::lockPath(other)) >= 0 ? 0 : 1);
    waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The child has ended and been waited for, so its lock is gone and the parent can take the
    // same marker.
    EXPECT_TRUE(SingleInstance::acquire(other));
}

TEST(SecretStore, RoundTripClearValuesAndTampering)
{
    QTemporaryDir dir;
    SecretStore store(dir.filePath(QStringLiteral("k/secret.key")));
    const QString name = QStringLiteral("Ficheros\\Password");
    const QString stored = store.protect(QStringLiteral("masterkey ñ"), name);
    EXPECT_TRUE(SecretStore::isProtected(stored));
    EXPECT_FALSE(SecretStore::isOutdated(stored));
    EXPECT_FALSE(stored.contains(QStringLiteral("masterkey")));
    EXPECT_EQ(store.reveal(stored, name), QStringLiteral("masterkey ñ"));
    EXPECT_EQ(store.reveal(stored, QStringLiteral("FICHEROS\\password")), QStringLiteral("masterkey ñ"))
        << "setting names are compared without regard to case";
    // Text without the protected form is handed back as it is, so a setting typed in clear still
    // works, but it counts as outdated.
    EXPECT_EQ(store.reveal(QStringLiteral("clave-antigua"), name), QStringLiteral("clave-antigua"));
    EXPECT_TRUE(SecretStore::isOutdated(QStringLiteral("clave-antigua")));
    EXPECT_EQ(QFile::permissions(store.keyFile()) & (QFile::ReadGroup | QFile::ReadOther), 0);
    QString tampered = stored;
    // Index 12 lies past the seven characters of the enc:v2: prefix, so the change hits the
    // enciphered part. Choosing between A and B guarantees a letter that differs from the old one.
    tampered[12] = tampered[12] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    EXPECT_THROW(store.reveal(tampered, name), std::runtime_error);
    SecretStore other(dir.filePath(QStringLiteral("other.key")));
    // Protecting something first gives this store a key of its own, so the failure below comes
    // from the wrong key and not from a missing one.
    other.protect(QStringLiteral("x"), name);
    EXPECT_THROW(other.reveal(stored, name), std::runtime_error);
}

TEST(ServiceControl, ChecksActiveBeforeStopAndStart)
{
    QStringList calls;
    bool active = true;
    ServiceControl sc(QStringLiteral("servidor"));
    // Replaces the real command run: it records each command line and keeps a pretend state that
    // stop clears and start sets.
    sc.setRunner([&](const QString& prog, const QStringList& args) {
        calls.append(prog + QLatin1Char(' ') + args.join(QLatin1Char(' ')));
        CommandResult r;
        r.started = true;
        if (args.contains(QStringLiteral("is-active"))) r.exitCode = active ? 0 : 3;
        else { r.exitCode = 0; active = args.contains(QStringLiteral("start")); }
        return r;
    });
    EXPECT_EQ(sc.restart(QStringLiteral("VelmoraVlcLinkService")), QString());
    // The first check answers 0, so the service is stopped; the second answers 3 for inactive, so
    // it is started. The empty text returned by restart means success.
    EXPECT_EQ(calls, (QStringList{
        QStringLiteral("systemctl -H servidor is-active --quiet VelmoraVlcLinkService.service"),
        QStringLiteral("systemctl -H servidor stop VelmoraVlcLinkService.service"),
        QStringLiteral("systemctl -H servidor is-active --quiet VelmoraVlcLinkService.service"),
        QStringLiteral("systemctl -H servidor start VelmoraVlcLinkService.service")}));
}

TEST(TerminationSignals, SignalBecomesACallOnTheMainThread)
{
    int calls = 0;
    platform::TerminationSignals::install([&] { ++calls; });
    ::raise(SIGTERM);
    // The handler's byte is noticed only while events are processed; the loop ends at the first
    // call or after 50 rounds.
    for (int i = 0; i < 50 && calls == 0; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(calls, 1) << "the process is still alive and was told once";
    // Back to the default action, or a later SIGTERM would run the handler and not end the test
    // program.
    struct sigaction sa = {};
    sa.sa_handler = SIG_DFL;
    ::sigaction(SIGTERM, &sa, nullptr);
}
