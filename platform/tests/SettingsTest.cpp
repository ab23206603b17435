/*
 * Tests settings on disk in the hard cases: malformed INI files and hives, backups, key file
 * permissions, file ownership, and secrets rewritten from an older form. Two race tests start this
 * same executable again with a gtest filter; the children wait for a go file, then encipher or
 * save at once, while the parent checks exit codes and the files left behind. Parent and children
 * communicate through environment variables and files in the parent's temporary folder, and the
 * child tests skip themselves in an ordinary run.
 */
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/CarpetaMaquina.h"
#include "platform/IniFile.h"
#include "platform/Registry.h"
#include "platform/SecretStore.h"
#include "platform/Settings.h"

using namespace platform;

namespace {

// A failing ASSERT returns from this helper only, so the calling test is marked as failed but
// carries on. The file is flushed and closed when f goes out of scope, before the caller reads it
// back.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A file that cannot be opened reads as empty, so a comparison with expected bytes fails and does
// not crash.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Section and key joined by a backslash: the name to which an enciphered value is bound.
const QString kPassword = QStringLiteral("Ficheros\\Password");

} // namespace

TEST(IniFile, FilesThatAreNotSettingsNameTheFileAndTheLine)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Velmora.ini"));
    struct Case { QByteArray bytes; int line; };
    const Case bad[] = {
        {"", 1},
        {"\n  \n\n", 4},
        {"; solo un comentario\n", 2},
        {QByteArray("PK\x03\x04\x00\x00\x08\x00", 8), 1},
        {"[Ficheros]\nServer=srv\nesto no es una clave\n", 3},
        {"Server=srv\n[Ficheros]\n", 1},
        {"[Ficheros]\nPath=/datos/\n\x01\x02\x03\n", 3},
    };
    for (const Case& c : bad) {
        writeFile(path, c.bytes);
        const IniFile ini(path);
        EXPECT_TRUE(ini.problem().contains(path)) << ini.problem().toStdString();
        EXPECT_TRUE(ini.problem().contains(QStringLiteral("línea %1").arg(c.line))) << c.bytes.toHex().toStdString() << " "
                                                                                     << ini.problem().toStdString();
    }
    // One heading without keys is enough to be valid. CRLF endings, both comment signs and spaces
    // around the equals sign are accepted too.
    for (const QByteArray good : {QByteArray("[Ficheros]\n"), QByteArray("; c\r\n[A]\r\nB = 1\r\n# d\r\n[C]\r\n")}) {
        writeFile(path, good);
        EXPECT_TRUE(IniFile(path).problem().isEmpty()) << IniFile(path).problem().toStdString();
    }
    EXPECT_TRUE(IniFile(dir.filePath(QStringLiteral("falta.ini"))).problem().isEmpty()) << "a missing file is fine";
}

TEST(Registry, UnreadableHiveIsNamedAndNeverWrittenOver)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("registry.json"));
    struct Case { QByteArray bytes; const char* where; };
    const Case bad[] = {
        {"{\n  \"Software\": {\"name\": \"Software\", \"values\": {}},\n}\n", "línea 3"},
        {"", "línea 1"},
        {"[1, 2]", "línea 1"},
    };
    for (const Case& c : bad) {
        writeFile(file, c.bytes);
        // Cleared in each round so that the check for a missing backup speaks of this case alone.
        QFile::remove(file + QStringLiteral(".bak"));
        Registry reg(file);
        EXPECT_TRUE(reg.error().contains(file)) << reg.error().toStdString();
        EXPECT_TRUE(reg.error().contains(QString::fromUtf8(c.where))) << reg.error().toStdString();
        // The load error does not throw by itself; it is kept in error() and stops the write,
        // which would otherwise replace the damaged file with a nearly empty hive.
        EXPECT_THROW(reg.writeString(QStringLiteral("\\Software\\Quenvar"), QStringLiteral("X"), QStringLiteral("1")),
                     std::runtime_error);
        EXPECT_EQ(readFile(file), c.bytes) << "the broken file is left as it was";
        EXPECT_FALSE(QFile::exists(file + QStringLiteral(".bak")));
    }
}

TEST(Registry, EachSaveKeepsThePreviousFileAsBackup)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("hive/registry.json"));
    Registry reg(file);
    reg.writeString(QStringLiteral("\\A"), QStringLiteral("V"), QStringLiteral("uno"));
    EXPECT_FALSE(QFile::exists(file + QStringLiteral(".bak"))) << "nothing to keep on the first save";
    const QByteArray first = readFile(file);
    reg.writeString(QStringLiteral("\\A"), QStringLiteral("V"), QStringLiteral("dos"));
    // The backup is the earlier file byte for byte, not a fresh serialisation of the same values.
    EXPECT_EQ(readFile(file + QStringLiteral(".bak")), first);
    EXPECT_EQ(QFile::permissions(file + QStringLiteral(".bak")) & (QFile::ReadGroup | QFile::ReadOther), 0);
    EXPECT_EQ(Registry(file).readString(QStringLiteral("\\A"), QStringLiteral("V")), QStringLiteral("dos"));
    // The backup can be opened as a hive itself, so it still shows uno while the hive shows dos.
    EXPECT_EQ(Registry(file + QStringLiteral(".bak")).readString(QStringLiteral("\\A"), QStringLiteral("V")), QStringLiteral("uno"));
    // Only the hive and its backup remain: the temporary file was renamed into place.
    EXPECT_EQ(QDir(QFileInfo(file).absolutePath()).entryList(QDir::Files).size(), 2);
}

TEST(SecretStore, ValueMovedToAnotherSettingDoesNotDecipher)
{
    QTemporaryDir dir;
    SecretStore store(dir.filePath(QStringLiteral("secret.key")));
    const QString stored = store.protect(QStringLiteral("s3creta"), kPassword);
    EXPECT_EQ(store.reveal(stored, kPassword), QStringLiteral("s3creta"));
    // The empty name is tried as well: leaving out the name must not get round the binding.
    for (const QString& other : {QStringLiteral("Ficheros\\Username"), QStringLiteral("Correo\\Clave"), QString()})
        EXPECT_THROW(store.reveal(stored, other), std::runtime_error) << other.toStdString();
}

TEST(SecretStore, EarlierUnboundValuesStillRead)
{
    // Enciphered apart (AES-256-GCM, no associated data) under the key bytes 0..31.
    QTemporaryDir dir;
    const QString keyFile = dir.filePath(QStringLiteral("secret.key"));
    // Thirty-two bytes make the 256-bit key that the fixed value below was enciphered with.
    QByteArray key;
    for (int i = 0; i < 32; ++i) key.append(char(i));
    writeFile(keyFile, key);
    // Needed before the store opens the file, because a key file that others can read is refused.
    QFile::setPermissions(keyFile, QFile::ReadOwner | QFile::WriteOwner);
    const QString v1 = QStringLiteral("enc:v1:ZGVmZ2hpamtsbW5vK3e/EBzEIK8eoe4vykE0e0niDTUG6sEwn9ky");
    SecretStore store(keyFile);
    EXPECT_TRUE(SecretStore::isProtected(v1));
    EXPECT_TRUE(SecretStore::isOutdated(v1));
    // The older form carries no setting name, so it deciphers under this name and under an
    // unrelated one alike.
    EXPECT_EQ(store.reveal(v1, kPassword), QStringLiteral("clave-v1 ñ"));
    EXPECT_EQ(store.reveal(v1, QStringLiteral("Otra\\Cosa")), QStringLiteral("clave-v1 ñ"));
}

TEST(SecretStore, KeyFileOthersCanReadIsRefused)
{
    QTemporaryDir dir;
    const QString keyFile = dir.filePath(QStringLiteral("secret.key"));
    SecretStore store(keyFile);
    const QString stored = store.protect(QStringLiteral("x"), kPassword);
    // The two modes are 0644 and 0620: reading by others and writing by the group are each enough
    // for a refusal.
    for (const auto perms : {QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther,
                             QFile::ReadOwner | QFile::WriteOwner | QFile::WriteGroup}) {
        ASSERT_TRUE(QFile::setPermissions(keyFile, perms));
        // Caught by hand and not with EXPECT_THROW, because the message must name the file and the
        // chmod command that cures it.
        try {
            store.reveal(stored, kPassword);
            ADD_FAILURE() << "a shared key file was used";
        } catch (const std::runtime_error& e) {
            const QString m = QString::fromUtf8(e.what());
            EXPECT_TRUE(m.contains(keyFile) && m.contains(QStringLiteral("chmod 600"))) << e.what();
        }
        EXPECT_THROW(store.protect(QStringLiteral("y"), kPassword), std::runtime_error);
        // Qt also reports the current user's own access in the User bits, which were never set
        // here, so they are masked out before comparing.
        const auto userBits = QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;
        EXPECT_EQ(QFile::permissions(keyFile) & ~userBits, perms) << "refused, not changed";
    }
}

// Runs in the children started by SixteenFirstEncipheringsAtOnce.
TEST(SecretStoreChild, EnciphersOnGo)
{
    const QString keyFile = qEnvironmentVariable("VELMORA_TEST_KEY");
    // In an ordinary run of the whole suite the variable is not set and the test ends here.
    if (keyFile.isEmpty())
        GTEST_SKIP() << "only as a child of SixteenFirstEncipheringsAtOnce";
    const QString go = qEnvironmentVariable("VELMORA_TEST_GO");
    QElapsedTimer t;
    t.start();
    // Polling every 200 microseconds makes the children start nearly together. After 20 seconds
    // the child goes on without the file, so it cannot hang for ever.
    while (!QFile::exists(go) && t.elapsed() < 20000)
        QThread::usleep(200);
    const QString n = qEnvironmentVariable("VELMORA_TEST_N");
    // The store is built only after the wait, so the children meet at the moment when no key file
    // exists yet.
    const QString stored = SecretStore(keyFile).protect(QStringLiteral("secreto-") + n, kPassword);
    writeFile(qEnvironmentVariable("VELMORA_TEST_OUT"), stored.toUtf8());
}

TEST(SecretStore, SixteenFirstEncipheringsAtOnce)
{
    QTemporaryDir dir;
    // The etc folder does not exist either, so the children also race to create it.
    const QString keyFile = dir.filePath(QStringLiteral("etc/secret.key"));
    const QString go = dir.filePath(QStringLiteral("go"));
    std::vector<std::unique_ptr<QProcess>> children;
    for (int i = 0; i < 16; ++i) {
        auto p = std::make_unique<QProcess>();
        // Starts from the parent's environment, so the child keeps what it needs to run, and adds
        // the variables that tell it its part.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VELMORA_TEST_KEY"), keyFile);
        env.insert(QStringLiteral("VELMORA_TEST_GO"), go);
        env.insert(QStringLiteral("VELMORA_TEST_N"), QString::number(i));
        env.insert(QStringLiteral("VELMORA_TEST_OUT"), dir.filePath(QStringLiteral("out%1").arg(i)));
        p->setProcessEnvironment(env);
        // The filter limits the child to its own test; without it each child would run the whole
        // suite.
        p->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=SecretStoreChild.*")});
        ASSERT_TRUE(p->waitForStarted());
        children.push_back(std::move(p));
    }
    QThread::msleep(300); // let every child reach its wait
    writeFile(go, "1");
    for (auto& p : children) {
        ASSERT_TRUE(p->waitForFinished(60000));
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardOutput().toStdString();
    }
    // One reader with one key must decipher all sixteen values. Had two children each kept a key
    // of their own, the values of one of them would fail here.
    const SecretStore reader(keyFile);
    for (int i = 0; i < 16; ++i) {
        const QString stored = QString::fromUtf8(readFile(dir.filePath(QStringLiteral("out%1").arg(i))));
        ASSERT_TRUE(SecretStore::isProtected(stored)) << i;
        EXPECT_EQ(reader.reveal(stored, kPassword), QStringLiteral("secreto-%1").arg(i));
    }
    EXPECT_EQ(QFile::permissions(keyFile) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther), 0);
    // Only the key and its lock file may remain, so a temporary file left by a child that lost the
    // race fails the comparison.
    const QStringList left = QDir(dir.filePath(QStringLiteral("etc"))).entryList(QDir::Files);
    EXPECT_EQ(left, (QStringList{QStringLiteral("secret.key"), QStringLiteral("secret.key.lock")}));
}

// Runs in the children started by SeveralProcessesSaveOneHiveAtOnce.
TEST(RegistryChild, SavesOnGo)
{
    const QString hive = qEnvironmentVariable("VELMORA_TEST_HIVE");
    if (hive.isEmpty())
        GTEST_SKIP() << "only as a child of SeveralProcessesSaveOneHiveAtOnce";
    const QString go = qEnvironmentVariable("VELMORA_TEST_GO");
    QElapsedTimer t;
    t.start();
    while (!QFile::exists(go) && t.elapsed() < 20000)
        QThread::usleep(200);
    // A new Registry in each round loads the hive again before saving it, so the 40 rounds keep
    // meeting the other processes' saves. Each child writes under its own number.
    for (int i = 0; i < 40; ++i)
        EXPECT_NO_THROW(Registry(hive).writeInteger(QStringLiteral("\\Prueba"), qEnvironmentVariable("VELMORA_TEST_N"), i));
}

// The program and the services of one user share the user hive: saving it at the same moment
// must not fail over the backup copy.
TEST(Registry, SeveralProcessesSaveOneHiveAtOnce)
{
    QTemporaryDir dir;
    const QString hive = dir.filePath(QStringLiteral("registry.json"));
    // The hive exists before the children start, so even their first saves have a previous file to
    // keep as backup.
    Registry(hive).writeInteger(QStringLiteral("\\Prueba"), QStringLiteral("inicio"), 1);
    const QString go = dir.filePath(QStringLiteral("go"));
    std::vector<std::unique_ptr<QProcess>> children;
    for (int i = 0; i < 8; ++i) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VELMORA_TEST_HIVE"), hive);
        env.insert(QStringLiteral("VELMORA_TEST_GO"), go);
        env.insert(QStringLiteral("VELMORA_TEST_N"), QString::number(i));
        p->setProcessEnvironment(env);
        // Error output is merged into standard output so that readAll shows both when a child
        // fails.
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=RegistryChild.*")});
        ASSERT_TRUE(p->waitForStarted());
        children.push_back(std::move(p));
    }
    QThread::msleep(300);
    writeFile(go, "1");
    // A save that throws in a child fails its EXPECT_NO_THROW, which makes gtest end that process
    // with a nonzero exit code.
    for (auto& p : children) {
        ASSERT_TRUE(p->waitForFinished(60000));
        EXPECT_EQ(p->exitCode(), 0) << p->readAll().toStdString();
    }
    // The go file is the test's own; besides it only the hive and one backup may remain, with no
    // temporary files from the eight children.
    const QStringList left = QDir(dir.path()).entryList(QDir::Files);
    EXPECT_EQ(left, (QStringList{QStringLiteral("go"), QStringLiteral("registry.json"), QStringLiteral("registry.json.bak")}));
}

TEST(SettingsStore, BrokenStoreIsAnErrorMissingOneGivesDefaults)
{
    QTemporaryDir dir;
    SettingsStore::Layout l;
    l.iniFile = dir.filePath(QStringLiteral("Velmora.ini"));
    l.hiveFile = dir.filePath(QStringLiteral("etc/registry.json"));
    l.registryKey = QStringLiteral("\\Software\\Quenvar\\Transportes\\2.0");
    const SecretStore secrets(dir.filePath(QStringLiteral("etc/secret.key")));
    {
        // With neither an INI file nor a hive, the store opens without an error and read returns
        // the caller's default.
        const SettingsStore none(l, secrets);
        EXPECT_FALSE(none.usesIni());
        EXPECT_EQ(none.read(QStringLiteral("Ficheros"), QStringLiteral("Path"), QStringLiteral("def")), QStringLiteral("def"));
    }
    EXPECT_FALSE(QFile::exists(l.hiveFile)) << "opening creates nothing";
    // The folder is made by hand because writeFile creates none and opening the store did not
    // either.
    QDir().mkpath(dir.filePath(QStringLiteral("etc")));
    writeFile(l.hiveFile, "{\"a\": 1,}");
    // The constructor itself must throw: a store that opened anyway would return defaults and hide
    // the damage.
    try {
        SettingsStore broken(l, secrets);
        ADD_FAILURE() << "a broken hive read as defaults";
    } catch (const std::runtime_error& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(l.hiveFile)) << e.what();
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("línea 1"))) << e.what();
    }
    // The literal is split after \x7f because the E that follows is a hexadecimal digit and would
    // be taken into the escape. The length keeps the final zero byte.
    writeFile(l.iniFile, QByteArray("\x7f" "ELF\x02\x01\x01\x00", 8));
    EXPECT_THROW(SettingsStore(l, secrets), std::runtime_error) << "the INI file is tried first";
}

TEST(SettingsStore, OutdatedSecretsAreStoredAgainBoundToTheirName)
{
    QTemporaryDir dir;
    SettingsStore::Layout l;
    l.iniFile = dir.filePath(QStringLiteral("Velmora.ini"));
    l.hiveFile = dir.filePath(QStringLiteral("registry.json"));
    l.registryKey = QStringLiteral("\\Software\\Quenvar\\Transportes\\2.0");
    const SecretStore secrets(dir.filePath(QStringLiteral("secret.key")));

    // INI: the clear value's line is replaced, every other byte kept.
    writeFile(l.iniFile, "; configuración\r\n[Ficheros]\r\nServer=\r\npassword=clara\r\nPassword=segunda\r\n[Otra]\r\nPassword=x\r\n");
    {
        const SettingsStore s(l, secrets);
        QString warning;
        // Reading is what triggers the rewrite: secret returns the clear text and stores the
        // enciphered form in the same call, even on a const store.
        EXPECT_EQ(s.secret(QStringLiteral("Ficheros"), QStringLiteral("Password"), QString(), &warning), QStringLiteral("clara"));
        EXPECT_TRUE(warning.isEmpty()) << warning.toStdString();
    }
    const QByteArray ini = readFile(l.iniFile);
    EXPECT_FALSE(ini.contains("clara"));
    // The accented comment, the CRLF endings and the key's own spelling in lower case come through
    // unchanged; only the text after the equals sign differs.
    EXPECT_TRUE(ini.startsWith("; configuración\r\n[Ficheros]\r\nServer=\r\npassword=enc:v2:")) << ini.toStdString();
    EXPECT_TRUE(ini.endsWith("\r\nPassword=segunda\r\n[Otra]\r\nPassword=x\r\n")) << ini.toStdString();
    // A new store reads the rewritten line, which proves that the enciphered form deciphers to the
    // same text.
    EXPECT_EQ(SettingsStore(l, secrets).secret(QStringLiteral("Ficheros"), QStringLiteral("Password")), QStringLiteral("clara"));

    // Registry: an unbound value is stored again in the current form; moved, it no longer reads.
    QFile::remove(l.iniFile);
    // With the INI file gone the store uses the hive, where a section is a subkey of the registry
    // key.
    const QString key = l.registryKey + QStringLiteral("\\Ficheros");
    {
        Registry reg(l.hiveFile);
        reg.writeString(key, QStringLiteral("Password"), QStringLiteral("clara-registro"));
    }
    EXPECT_EQ(SettingsStore(l, secrets).secret(QStringLiteral("Ficheros"), QStringLiteral("Password")), QStringLiteral("clara-registro"));
    Registry reg(l.hiveFile);
    // Read through Registry and not through the store, to see the raw text as it was saved.
    const QString stored = reg.readString(key, QStringLiteral("Password"));
    EXPECT_TRUE(stored.startsWith(QStringLiteral("enc:v2:"))) << stored.toStdString();
    // The hive it replaced, kept as the backup, holds the new form too: no file keeps the clear one.
    EXPECT_FALSE(readFile(l.hiveFile + QStringLiteral(".bak")).contains("clara-registro"));
    EXPECT_EQ(Registry(l.hiveFile + QStringLiteral(".bak")).readString(key, QStringLiteral("Password")), stored);
    // Copies the password's enciphered text under another name in the same section; its binding to
    // Ficheros\Password makes it unreadable there.
    reg.writeString(key, QStringLiteral("Username"), stored);
    EXPECT_THROW(SettingsStore(l, secrets).secret(QStringLiteral("Ficheros"), QStringLiteral("Username")), std::runtime_error);
}

// Written by root (a settings editor run with sudo), a hive keeps its owner, or takes its
// folder's when it is new, so the service that owns it can still read it.
TEST(Registry, RootKeepsTheOwnerOfTheHive)
{
    // Giving a file to another user with chown needs root, so for other users there is nothing to
    // test.
    if (::geteuid() != 0) GTEST_SKIP() << "only root can hand files to another user";
    QTemporaryDir dir;
    const QString carpeta = dir.filePath(QStringLiteral("velmora"));
    ASSERT_TRUE(QDir().mkpath(carpeta));
    const uid_t nadie = 65534;
    ASSERT_EQ(::chown(QFile::encodeName(carpeta).constData(), nadie, nadie), 0);
    const QString file = carpeta + QStringLiteral("/registry.json");
    // Asks the file system at each call, since a save may put a new file in place of the old one.
    const auto dueno = [&] {
        struct stat st {};
        ::stat(QFile::encodeName(file).constData(), &st);
        return st.st_uid;
    };
    Registry(file).writeString(QStringLiteral("\\A"), QStringLiteral("V"), QStringLiteral("uno"));
    // The hive is new, so it takes the owner of its folder, 65534, and not root.
    EXPECT_EQ(dueno(), nadie);
    // Now the file's owner, 65535, differs from the folder's, so the next save shows that an
    // existing hive keeps its own owner and does not take the folder's again.
    ASSERT_EQ(::chown(QFile::encodeName(file).constData(), nadie + 1, nadie + 1), 0);
    Registry(file).writeString(QStringLiteral("\\A"), QStringLiteral("V"), QStringLiteral("dos"));
    EXPECT_EQ(dueno(), nadie + 1);
    EXPECT_EQ(Registry(file).readString(QStringLiteral("\\A"), QStringLiteral("V")), QStringLiteral("dos"));
}

// Each kind of program finds its machine settings in its own folder unless VELMORA_ETC names one.
TEST(CarpetaMaquina, EachKindOfProgramHasItsOwnFolder)
{
    const QByteArray antes = qgetenv("VELMORA_ETC");
    qunsetenv("VELMORA_ETC");
    const struct {
        TipoPrograma tipo;
        QString carpeta;
    } casos[] = {{TipoPrograma::Principal, QStringLiteral("/etc/velmora")}, {TipoPrograma::Servicio, QStringLiteral("/etc/velmora/servicios")}};
    for (const auto& k : casos) {
        // The kind of program is kept for the whole process, and the folder, hive and key paths
        // below all follow from it.
        EstableceTipoPrograma(k.tipo);
        EXPECT_EQ(CarpetaMaquina(), k.carpeta);
        EXPECT_EQ(Registry::hiveFile(Registry::Root::LocalMachine), k.carpeta + QStringLiteral("/registry.json"));
        EXPECT_EQ(SecretStore::forMachine().keyFile(), k.carpeta + QStringLiteral("/secret.key"));
        // The variable takes effect at the next call, with no new setup, and wins over the folder
        // of either kind.
        qputenv("VELMORA_ETC", "/srv/ajustes");
        EXPECT_EQ(Registry::hiveFile(Registry::Root::LocalMachine), QStringLiteral("/srv/ajustes/registry.json"));
        qunsetenv("VELMORA_ETC");
    }
    // Later tests in this process would otherwise see the service's folder, the last kind set by
    // the loop.
    EstableceTipoPrograma(TipoPrograma::Principal);
    if (!antes.isNull()) qputenv("VELMORA_ETC", antes);
}

// In a folder shared with its group (set-group-ID bit, as the package's /etc/velmora) a new hive
// is readable by everyone and changeable by the group, a new key file readable by the group only;
// elsewhere both stay their owner's. A hive written again keeps the mode it has.
TEST(Registry, AFolderSharedWithItsGroupSharesItsNewHiveAndKey)
{
    // Gives the nine permission bits without the set-group-ID bit. A file that cannot be examined
    // gives 0777, which matches none of the modes expected below.
    const auto modo = [](const QString& f) {
        struct stat st = {};
        return ::stat(QFile::encodeName(f).constData(), &st) == 0 ? (st.st_mode & 0777) : 0777u;
    };
    for (const bool compartida : {false, true}) {
        SCOPED_TRACE(compartida ? "compartida" : "propia");
        QTemporaryDir dir;
        // Set with chmod so that the umask plays no part: 02775 is group-writable with the
        // set-group-ID bit, 0700 is the owner's alone.
        ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), compartida ? 02775 : 0700), 0);
        const QString hive = dir.filePath(QStringLiteral("registry.json"));
        Registry(hive).writeString(QStringLiteral("\\Software\\Velmora"), QStringLiteral("A"), QStringLiteral("1"));
        EXPECT_EQ(modo(hive), compartida ? 0664u : 0600u);
        // 0640 is neither of the modes given to a new hive, 0664 or 0600, so the next check passes
        // only if the save keeps the existing mode.
        ASSERT_EQ(::chmod(QFile::encodeName(hive).constData(), 0640), 0);
        Registry(hive).writeString(QStringLiteral("\\Software\\Velmora"), QStringLiteral("B"), QStringLiteral("2"));
        EXPECT_EQ(modo(hive), 0640u) << "rewritten with another mode";
        SecretStore store(dir.filePath(QStringLiteral("secret.key")));
        const QString cifrado = store.protect(QStringLiteral("clave"), kPassword);
        // The key gets a narrower mode than the hive: even in a shared folder the group may read
        // it but not write it, and others get nothing.
        EXPECT_EQ(modo(store.keyFile()), compartida ? 0640u : 0600u);
        // Read by the group is refused outside a shared folder.
        ASSERT_EQ(::chmod(QFile::encodeName(store.keyFile()).constData(), 0640), 0);
        if (compartida)
            EXPECT_EQ(store.reveal(cifrado, kPassword), QStringLiteral("clave"));
        else
            EXPECT_THROW(store.reveal(cifrado, kPassword), std::runtime_error);
        // Read access for others is refused in both kinds of folder; sharing with the group does
        // not extend to them.
        ASSERT_EQ(::chmod(QFile::encodeName(store.keyFile()).constData(), 0644), 0);
        EXPECT_THROW(store.reveal(cifrado, kPassword), std::runtime_error) << "others may read it";
    }
}
