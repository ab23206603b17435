/*
 * Runs the start-up checks of TArranque against real settings files, processes and databases. A
 * typical test writes Velmora.ini into a temporary program folder, loads it with
 * InicializaConfiguracion, builds a TArranque and calls one check, then judges the returned bool
 * together with the dialogs that ScriptedDialogs recorded. The order matters: the ini must be
 * written before the settings are loaded, and they are closed with CierraConfiguracion before
 * another ini is tried. The single-copy test starts this same executable again as a child process,
 * steered by environment variables, and reads its answer from standard output. Some tests are
 * skipped depending on whether a Firebird test server is in use.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <QSet>

#include "core/Arranque.h"
#include "core/Configuracion.h"
#include "core/Registro.h"
#include "core/tests/ScriptedDialogs.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "platform/SecretStore.h"
#include "platform/Settings.h"
#include "platform/ServiceControl.h"
#include "db/ScriptRunner.h"
#include "testsupport/TestDatabase.h"

namespace {

// Replaces the whole ini, since WriteOnly truncates: settings of an earlier call in the same test
// do not linger. The file is closed when f goes out of scope, so its text is on disk before the
// caller loads it. A failed ASSERT leaves this function but not the calling test, which goes on
// with its failure recorded.
void writeIni(const QString& dir, const QString& text)
{
    QFile f(QDir(dir).filePath(QStringLiteral("Velmora.ini")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
}

// Points the program's settings and home folders at temporary ones for the length of a test, so
// that what the tests write stays out of the user's own folders. The members are rebuilt for each
// test, so no dialog or file passes from one to the next.
class ArranqueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("VELMORA_ETC", etc.path().toLocal8Bit());
        qputenv("VELMORA_HOME", home.path().toLocal8Bit());
    }
    void TearDown() override
    {
        // Also reached when an ASSERT ended the test early with its settings still loaded. Tests
        // that close the settings themselves come through here a second time. It runs before the
        // temporary folders are destroyed with the fixture.
        CierraConfiguracion();
        qunsetenv("VELMORA_ETC");
        qunsetenv("VELMORA_HOME");
    }
    QTemporaryDir etc, home, programDir;
    ScriptedDialogs dialogs;
    SinActualizaciones sinActualizaciones;
};

// An updater whose answers are set beforehand through its fields and whose calls are read back
// afterwards. TArranque works on this very object, so a test may change the fields between two
// checks of the same TArranque.
class FakeActualizador : public IActualizador {
public:
    bool reinicia = false;
    // Empty by default, which stands for no error. They are handed over independently of reinicia
    // and bdOk, so a test sets the text and the flag that belong together.
    QString errorUpdate, errorBD;
    bool bdOk = true;
    int bdCalls = 0;
    bool ignoraUnico = false;
    // Writes the error on each call, even an empty one, so a text from an earlier call is cleared.
    // The pointer must not be null.
    bool CompruebaYAplica(QString* error) override { *error = errorUpdate; return reinicia; }
    bool ActualizaBD(bool ignora, QString* error, const std::function<void()>& antesDeCambios) override
    {
        ++bdCalls;
        ignoraUnico = ignora;
        // Run before the result is given, so an upgrade that then fails has already been through
        // this step. The test guards against an empty function, which would throw
        // std::bad_function_call when called.
        if (antesDeCambios) antesDeCambios();
        *error = errorBD;
        return bdOk;
    }
};

} // namespace

// The two switches follow different rules: one counts by its position, the other wherever it
// stands. Both ignore case.
TEST(ParametrosArranque, ActualizadoOnlyAsFirstParameterAnyCase)
{
    struct Case { QStringList args; bool actualizado; bool ignora; };
    // The third and fourth rows hold the difference: after "x" the -actualizado switch is at index
    // 1 and gives false, while -ignorabdunicocliente is accepted at index 0 there and at index 1
    // in the second row.
    const Case cases[] = {
        {{QStringLiteral("-actualizado")}, true, false},
        {{QStringLiteral("-ACTUALIZADO"), QStringLiteral("-IgnoraBDUnicoCliente")}, true, true},
        {{QStringLiteral("x"), QStringLiteral("-actualizado")}, false, false},
        {{QStringLiteral("-ignorabdunicocliente"), QStringLiteral("-actualizado")}, false, true},
        {{}, false, false},
    };
    for (const auto& c : cases) {
        const auto p = TParametrosArranque::Lee(c.args);
        // The arguments are joined into the failure message because the loop would otherwise not
        // tell which row failed.
        EXPECT_EQ(p.Actualizado, c.actualizado) << c.args.join(' ').toStdString();
        EXPECT_EQ(p.IgnoraBDUnicoCliente, c.ignora) << c.args.join(' ').toStdString();
    }
}

// Runs in a child process started by SecondCopyStops: a fresh program start.
TEST(ArranqueHijo, CompruebaArrancaUno)
{
    // In an ordinary run of the whole suite the variable is absent and the test does nothing. When
    // present, its value is also the program folder whose ini the child loads.
    if (qEnvironmentVariableIsEmpty("VELMORA_TEST_HIJO"))
        GTEST_SKIP() << "only as the child of SecondCopyStops";
    ScriptedDialogs dialogs;
    InicializaConfiguracion(qEnvironmentVariable("VELMORA_TEST_HIJO"));
    SinActualizaciones s;
    TArranque a(qEnvironmentVariable("VELMORA_TEST_PROGRAMA"), {}, s);
    const bool ok = a.CompruebaArrancaUno();
    // The line the parent looks for: the result as 1 or 0, a colon, then the dialog texts joined
    // with '|'. A start that is allowed without a message prints "RESULT:1:".
    printf("RESULT:%d:%s\n", ok ? 1 : 0, dialogs.texts().join('|').toUtf8().constData());
    CierraConfiguracion();
}

// This process plays the first copy and a child process the second, because the check has to work
// between processes, not just between two objects.
TEST_F(ArranqueTest, SecondCopyStopsUnlessSeveralAllowed)
{
    // The process id makes the name unique to this run, so a test run going on at the same time,
    // or an installed program, cannot be taken for the first copy.
    const QString programa = QStringLiteral("velmora-prueba-%1").arg(QCoreApplication::applicationPid());
    // runtime: the second copy's runtime folder ("-" none, empty: the same as this one's).
    auto runChild = [&](const QString& runtime = QString()) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // An empty argument touches nothing, so the child inherits this process's runtime folder.
        if (runtime == QLatin1String("-")) env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        else if (!runtime.isEmpty()) env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("VELMORA_TEST_HIJO"), programDir.path());
        env.insert(QStringLiteral("VELMORA_TEST_PROGRAMA"), programa);
        p.setProcessEnvironment(env);
        // The same executable with a filter that leaves just the child test, so the child does not
        // start further children.
        p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=ArranqueHijo.*")});
        // Waits up to 30 seconds. A child that ends without printing its line makes the function
        // return an empty string, which equals none of the expected texts and so fails the
        // comparison.
        p.waitForFinished(30000);
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        const int i = out.indexOf(QStringLiteral("RESULT:"));
        // Skips the 7 characters of "RESULT:" and keeps the rest of that line: from "RESULT:1:"
        // followed by a newline it returns "1:". Output of the test framework before and after is
        // dropped.
        return i < 0 ? QString() : out.mid(i + 7).section(QLatin1Char('\n'), 0, 0);
    };
    // A missing key and an explicit 0 must behave alike: one copy at a time.
    for (const char* ini : {"[Opciones]\n", "[Opciones]\nMultiplesInstancias=0\n"}) {
        writeIni(programDir.path(), QString::fromUtf8(ini));
        InicializaConfiguracion(programDir.path());
        TArranque a(programa, {}, sinActualizaciones);
        // The second pass asks for the same program name and must be let in again, so whatever
        // marks the first copy has to be released by the end of the first pass. The object stays
        // alive while the children run.
        ASSERT_TRUE(a.CompruebaArrancaUno());
        EXPECT_EQ(runChild(), QStringLiteral("0:La aplicación ya está ejecutándose.")) << ini;
        // Started outside the run script: another runtime folder, or none at all.
        QTemporaryDir otraSesion;
        // The first copy has to be found even when the two processes do not share XDG_RUNTIME_DIR,
        // so the mark cannot depend on that folder alone.
        for (const QString& runtime : {otraSesion.path(), QStringLiteral("-")})
            EXPECT_EQ(runChild(runtime), QStringLiteral("0:La aplicación ya está ejecutándose.")) << ini << " " << runtime.toStdString();
        CierraConfiguracion();
    }
    writeIni(programDir.path(), QStringLiteral("[Opciones]\nMultiplesInstancias=1\n"));
    // The child loads the ini itself, so it need not be loaded here. "1:" means allowed, with
    // nothing shown.
    EXPECT_EQ(runChild(), QStringLiteral("1:"));
}

TEST_F(ArranqueTest, UnreachableServerKeepsTheNetworkWording)
{
    // Nothing listens on port 1 of this machine.
    writeIni(programDir.path(), QStringLiteral("[Ficheros]\nServer=127.0.0.1/1\nPath=/datos/\n"));
    InicializaConfiguracion(programDir.path());
    QStringList tareas;
    // The callback collects the task captions in order, as a splash window would receive them.
    TArranque a(QStringLiteral("velmora"), {}, sinActualizaciones, [&](const QString& t) { tareas.append(t); });
    EXPECT_FALSE(a.CompruebaDatos());
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_TRUE(dialogs.shown[0].text.startsWith(
        QStringLiteral("Ha habido un problema accediendo al servidor.\r\nCompruebe las conexión a la red y reintente.\r\n\r\n")));
    // The fixed wording is 95 characters long: 45 and a line break of 2, then 44 and two line
    // breaks of 4. Anything above 95 is therefore text added after it.
    EXPECT_GT(dialogs.shown[0].text.size(), 95) << "the reason follows";
    EXPECT_EQ(dialogs.shown[0].icon(), mbIconError);
    // The closing empty string clears the caption, and it must come on failure too.
    EXPECT_EQ(tareas, (QStringList{QStringLiteral("Comprobando conexión al servidor"), QString()}));
    EXPECT_TRUE(UltimasLineasRegistro().join('\n').contains(QStringLiteral("Ha habido un problema accediendo al servidor")))
        << "shown start-up errors are logged";
}

// With an empty Server the database is a local file, so a failure must name that file and its
// cause instead of sending the user to look at the network.
TEST_F(ArranqueTest, LocalFileFailuresNameTheFileAndTheCause)
{
    const QString d = home.path();
    QDir().mkpath(d + QStringLiteral("/datos"));
    QFile f(d + QStringLiteral("/datos/BASURA.FDB"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file exists and can be read, so the failure can come from its contents alone.
    f.write(QByteArray(32768, 'x'));
    f.close();
    // An ordinary file that a case below uses as if it were a folder, which makes the system
    // answer ENOTDIR.
    QFile g(d + QStringLiteral("/fichero"));
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    g.close();
    struct Case { QString path; QString file; QString cause; };
    // The system's causes are taken from strerror at run time rather than written out, because
    // their wording depends on the language of the machine.
    const Case cases[] = {
        {d + QStringLiteral("/datos/"), QStringLiteral("NOEXISTE.FDB"), QString::fromLocal8Bit(std::strerror(ENOENT))},
        {d + QStringLiteral("/nohay/"), QStringLiteral("T.FDB"), QStringLiteral("No se puede acceder a la carpeta ") + d + QStringLiteral("/nohay")},
        {d + QStringLiteral("/fichero/"), QStringLiteral("T.FDB"), QString::fromLocal8Bit(std::strerror(ENOTDIR))},
        {d + QStringLiteral("/datos/"), QStringLiteral("BASURA.FDB"), QStringLiteral("no es una base de datos válida")},
    };
    for (const Case& c : cases) {
        writeIni(programDir.path(), QStringLiteral("[Ficheros]\nServer=\nPath=%1\nBDFilename=%2\n").arg(c.path, c.file));
        InicializaConfiguracion(programDir.path());
        // The dialogs object is shared by the cases; without clearing it the size check below
        // would count those of earlier passes.
        dialogs.shown.clear();
        TArranque a(QStringLiteral("velmora"), {}, sinActualizaciones);
        EXPECT_FALSE(a.CompruebaDatos());
        ASSERT_EQ(dialogs.shown.size(), 1);
        const QString text = dialogs.shown[0].text;
        // Path already ends in a slash, so path and file joined give the full name, such as
        // "/datos/" and "NOEXISTE.FDB".
        EXPECT_TRUE(text.startsWith(QStringLiteral("No se puede abrir la base de datos local %1%2.\r\n").arg(c.path, c.file)))
            << text.toStdString();
        EXPECT_TRUE(text.contains(c.cause)) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("red"))) << "not worded as a network failure";
        EXPECT_TRUE(UltimasLineasRegistro().join('\n').contains(c.path + c.file));
        CierraConfiguracion();
    }
}

TEST_F(ArranqueTest, ReachableDatabase)
{
    testsupport::TestDatabase database(testsupport::TestDatabase::Transportes);
    const db::ConnectionParams& p = database.params();
    // The location is split as the program expects it: server, folder with a closing slash, and
    // bare file name. A password goes in enciphered, under a secret name made from the section and
    // key it is stored at; an empty one is left empty, not enciphered.
    writeIni(programDir.path(), QStringLiteral("[Ficheros]\nServer=%1\nPath=%2/\nBDFilename=%3\nUsername=%4\nPassword=%5\n")
                                    .arg(p.server, database.dir(), QFileInfo(database.path()).fileName(), p.user,
                                         p.password.isEmpty() ? QString() : platform::SecretStore::forMachine().protect(p.password, platform::SettingsStore::secretName(QStringLiteral("Ficheros"), QStringLiteral("Password")))));
    InicializaConfiguracion(programDir.path());
    TArranque a(QStringLiteral("velmora"), {}, sinActualizaciones);
    EXPECT_TRUE(a.CompruebaDatos());
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

// A database without the program's tables, or one whose building never finished, is never
// opened as the company database.
TEST_F(ArranqueTest, IncompleteDatabasesAreRefused)
{
    struct Case {
        testsupport::TestDatabase::Kind kind;
        // Null when the kind of database is enough to make the case.
        const char* sql;
        const char* expected;
    } cases[] = {
        {testsupport::TestDatabase::Empty, nullptr, "no tiene las tablas de Velmora"},
        {testsupport::TestDatabase::Transportes, "COMMENT ON DATABASE IS 'Velmora: base de datos en construcción';\nCOMMIT;\n",
         "no se terminó de crear"},
    };
    for (const Case& c : cases) {
        testsupport::TestDatabase database(c.kind);
        // Marks a complete database as still being built. The script commits by itself, so the
        // mark is there for the connection that TArranque opens afterwards.
        if (c.sql) db::ScriptRunner::run(database.connection(), QString::fromUtf8(c.sql));
        const db::ConnectionParams& p = database.params();
        writeIni(programDir.path(), QStringLiteral("[Ficheros]\nServer=%1\nPath=%2/\nBDFilename=%3\nUsername=%4\nPassword=%5\n")
                                        .arg(p.server, database.dir(), QFileInfo(database.path()).fileName(), p.user,
                                             p.password.isEmpty() ? QString() : platform::SecretStore::forMachine().protect(p.password, platform::SettingsStore::secretName(QStringLiteral("Ficheros"), QStringLiteral("Password")))));
        InicializaConfiguracion(programDir.path());
        dialogs.shown.clear();
        TArranque a(QStringLiteral("velmora"), {}, sinActualizaciones);
        EXPECT_FALSE(a.CompruebaDatos()) << c.expected;
        ASSERT_EQ(dialogs.shown.size(), 1);
        EXPECT_TRUE(dialogs.shown.front().text.contains(QString::fromUtf8(c.expected))) << dialogs.shown.front().text.toStdString();
        CierraConfiguracion();
    }
}

// Runs a Firebird tool with the login in its environment and the input on stdin (never on the
// command line); returns its exit code.
int runTool(const QString& tool, const QStringList& args, const QString& user, const QString& password,
            const QString& input = QString())
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Firebird's command-line tools take the login from ISC_USER and ISC_PASSWORD when none is
    // given as an argument.
    env.insert(QStringLiteral("ISC_USER"), user);
    env.insert(QStringLiteral("ISC_PASSWORD"), password);
    p.setProcessEnvironment(env);
    // The tool's own messages go straight to the test output, where they explain a non-zero code.
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(tool, args);
    // A tool that is not installed gives -1, which the callers' comparison with 0 reports as a
    // failure.
    if (!p.waitForStarted(10000)) return -1;
    p.write(input.toUtf8());
    // Ends the tool's input; a tool that reads until end of file would otherwise keep waiting.
    p.closeWriteChannel();
    p.waitForFinished(120000);
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

QString randomText(int length)
{
    // Leaves out characters that are easily confused: I, O, l, o, 0 and 1. With letters and digits
    // alone the text needs no quoting in a gsec command or an ini value.
    static const char kChars[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnpqrstuvwxyz23456789";
    QString s;
    // The array holds 56 characters and the closing zero, so sizeof gives 57 and the bound is 56:
    // indexes run from 0 to 55 and the zero is not picked.
    for (int i = 0; i < length; ++i)
        s += QLatin1Char(kChars[QRandomGenerator::system()->bounded(int(sizeof kChars) - 1)]);
    return s;
}

// The office set-up of the README's server section, step by step, on the run's test server:
// an office user made with gsec, the database restored by that user (its owner), the
// workstation settings with the password enciphered, and the program connecting with them.
TEST_F(ArranqueTest, OfficeUserOnTheServer)
{
    const auto& server = testsupport::TestServer::current();
    if (!server)
        GTEST_SKIP() << "needs the Firebird test server (the .server run)";
    testsupport::TestDatabase original(testsupport::TestDatabase::Transportes);
    // The test's own connection is closed before gbak works on the database.
    original.connection().close();
    // Random, so that adding the user does not meet one left by an earlier run. Upper case,
    // because Firebird stores unquoted user names that way and the name is compared exactly
    // further down.
    const QString user = QStringLiteral("OFICINA_") + randomText(6).toUpper();
    const QString password = randomText(20);

    // gsec through the server's service manager: the security database takes no remote attachments.
    const QStringList gsec{QStringLiteral("-database"), server->address + QStringLiteral(":security.db")};
    ASSERT_EQ(runTool(QStringLiteral("gsec"), gsec, server->user, server->password,
                      QStringLiteral("add %1 -pw %2 -admin yes\nquit\n").arg(user, password)), 0);

    QTemporaryDir data;
    const QString backup = data.filePath(QStringLiteral("transportes.fbk"));
    // Backup and restore run inside the server (its service manager): paths are the server's.
    const QString services = server->address + QStringLiteral(":service_mgr");
    ASSERT_EQ(runTool(QStringLiteral("gbak"), {QStringLiteral("-se"), services, QStringLiteral("-b"), original.path(), backup},
                      server->user, server->password), 0);
    // Restored by the office user (with the administrator role, which may create databases), who
    // then owns it; the role is taken back at once.
    ASSERT_EQ(runTool(QStringLiteral("gbak"), {QStringLiteral("-se"), services, QStringLiteral("-c"), QStringLiteral("-role"), QStringLiteral("RDB$ADMIN"),
                                               backup, data.filePath(QStringLiteral("TRANSPORTES.FDB"))},
                      user, password), 0);
    // Without this step the user would keep the right to manage users, and the CREATE USER check
    // at the end would not throw.
    ASSERT_EQ(runTool(QStringLiteral("gsec"), gsec, server->user, server->password,
                      QStringLiteral("modify %1 -admin no\nquit\n").arg(user)), 0);

    // The office writes the password in the clear; the program enciphers it on first reading.
    writeIni(programDir.path(), QStringLiteral("[Ficheros]\nServer=%1\nPath=%2/\nBDFilename=TRANSPORTES.FDB\nUsername=%3\nPassword=%4\n")
                                    .arg(server->address, data.path(), user, password));
    InicializaConfiguracion(programDir.path());
    TArranque a(QStringLiteral("velmora"), {}, sinActualizaciones);
    EXPECT_TRUE(a.CompruebaDatos());
    EXPECT_TRUE(dialogs.shown.isEmpty());
    QFile ini(QDir(programDir.path()).filePath(QStringLiteral("Velmora.ini")));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_FALSE(ini.readAll().contains(password.toUtf8())) << "the password is not left in the clear";

    // The office user owns the restored database: it writes a trip with its lines.
    db::ConnectionParams p;
    // A direct connection with the same login, apart from TArranque, to see what the office user
    // may do.
    p.server = server->address;
    p.path = data.filePath(QStringLiteral("TRANSPORTES.FDB"));
    p.user = user;
    p.password = password;
    db::Connection c;
    c.open(p);
    db::Transaction t(c);
    db::Query(t, QStringLiteral("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO) VALUES (1, 2024, 1)")).execute();
    db::Query(t, QStringLiteral("INSERT INTO VIAJESLINEAS (EMPRESA, ANO, CODVIAJE, NUMEROLINEA) VALUES (1, 2024, 1, 1)")).execute();
    // RDB$DATABASE holds exactly one row, which makes it the usual table for reading a context
    // value.
    db::Query who(t, QStringLiteral("SELECT CURRENT_USER FROM RDB$DATABASE"));
    who.execute();
    ASSERT_TRUE(who.next());
    EXPECT_EQ(who.field(0).asString(), user);
    db::Query owner(t, QStringLiteral("SELECT MON$OWNER FROM MON$DATABASE"));
    owner.execute();
    ASSERT_TRUE(owner.next());
    // Trimmed because the owner comes from a fixed-width column padded with blanks.
    EXPECT_EQ(owner.field(0).asString().trimmed(), user);
    t.commit();
    EXPECT_THROW(c.executeImmediate(QStringLiteral("CREATE USER OTRO_%1 PASSWORD 'x'").arg(randomText(6).toUpper())), db::Error)
        << "the office user manages no users";

    // The same user with one character more: shows that the earlier connections were let in by the
    // password.
    p.password = password + QStringLiteral("x");
    db::Connection wrong;
    EXPECT_THROW(wrong.open(p), db::Error);
}

TEST_F(ArranqueTest, AfterUpdateUpgradesRestartsServicesAndEnds)
{
    // The server name is used as the host of the systemctl calls; the updater is scripted, so no
    // database needs to answer there.
    writeIni(programDir.path(), QStringLiteral("[Ficheros]\nServer=servidor\n"));
    InicializaConfiguracion(programDir.path());
    FakeActualizador act;
    QStringList calls;
    // Both services run: each is stopped before the upgrade and started after it.
    QSet<QString> running{QStringLiteral("VelmoraVlcLinkService.service"), QStringLiteral("VelmoraPtcLinkService.service")};
    TArranque a(QStringLiteral("velmora"), TParametrosArranque::Lee({QStringLiteral("-actualizado"), QStringLiteral("-ignorabdunicocliente")}), act);
    // The lambdas hold calls and running by reference, so both must outlive the checks made
    // through this TArranque.
    a.EstableceFabricaServicios([&](const QString& host) {
        auto sc = std::make_unique<platform::ServiceControl>(host);
        sc->setRunner([&](const QString& prog, const QStringList& args) {
            calls.append(prog + QLatin1Char(' ') + args.join(QLatin1Char(' ')));
            platform::CommandResult r;
            r.started = true;
            r.exitCode = 0;
            // Answers as systemctl does: 0 for an active unit and 3 for an inactive one. Stop and
            // start change the set, so a later is-active sees the result of earlier commands.
            if (args.contains(QStringLiteral("is-active"))) r.exitCode = running.contains(args.last()) ? 0 : 3;
            else if (args.contains(QStringLiteral("stop"))) running.remove(args.last());
            else if (args.contains(QStringLiteral("start"))) running.insert(args.last());
            return r;
        });
        return sc;
    });
    // False although the upgrade went well: this start ends here and the user opens the program
    // again.
    EXPECT_FALSE(a.CompruebaActualizacion());
    EXPECT_TRUE(act.ignoraUnico);
    // The blanks around the word match the command alone and not part of a unit name. Comparing
    // whole lists also fixes the order and the number of calls.
    EXPECT_EQ(calls.filter(QStringLiteral(" stop ")),
              (QStringList{QStringLiteral("systemctl -H servidor stop VelmoraVlcLinkService.service"),
                           QStringLiteral("systemctl -H servidor stop VelmoraPtcLinkService.service")}));
    const QStringList starts = calls.filter(QStringLiteral(" start "));
    EXPECT_EQ(starts, (QStringList{QStringLiteral("systemctl -H servidor start VelmoraVlcLinkService.service"),
                                   QStringLiteral("systemctl -H servidor start VelmoraPtcLinkService.service")}));
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("Proceso de actualización terminado.\r\nPuede volver a iniciar la aplicación.")});

    // A failed upgrade shows its reason and restarts nothing.
    calls.clear();
    dialogs.shown.clear();
    // The same TArranque sees the change, as it uses act itself and not a copy.
    act.bdOk = false;
    act.errorBD = QStringLiteral("tabla bloqueada");
    EXPECT_FALSE(a.CompruebaActualizacion());
    EXPECT_TRUE(calls.filter(QStringLiteral(" start ")).isEmpty());
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("Ha ocurrido un error actualizando la base de datos:\r\ntabla bloqueada")});
}

// Three outcomes of an ordinary start, without the -actualizado switch: nothing to do goes on, a
// restart ends this start silently, and an error ends it with a message.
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
    // A single text after three checks: the first two showed nothing.
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("Ha ocurrido un error aplicando la actualización:\r\nsin red")});
    // The database upgrade belongs to the start after an update, so it must not have been called
    // here.
    EXPECT_EQ(act.bdCalls, 0);
}

TEST_F(ArranqueTest, LocalDatabaseCreatedOnlyAtTheDefaultPlace)
{
    if (testsupport::TestServer::current())
        GTEST_SKIP() << "the local database is an embedded file; nothing here goes through a server";
    // No ini has been written, so the database location comes from the defaults.
    InicializaConfiguracion(programDir.path());
    const QString script = testsupport::TestDatabase::masterScript(testsupport::TestDatabase::Transportes);
    ASSERT_TRUE(PreparaBDLocal(LeeConfiguracionBD(), script));
    const QString created = RutaBDPorDefecto() + QStringLiteral("TRANSPORTES.FDB");
    EXPECT_TRUE(QFile::exists(created));
    EXPECT_FALSE(PreparaBDLocal(LeeConfiguracionBD(), script)) << "an existing database is left alone";
    {
        // The block closes the connection before the settings are changed for the second half.
        // With no server set, the file is opened directly.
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
    // A path chosen in the ini counts as the user's own place: a database missing there is not
    // created, so a mistyped folder does not lead to a new empty one.
    EXPECT_FALSE(PreparaBDLocal(LeeConfiguracionBD(), script));
    EXPECT_FALSE(QFile::exists(home.path() + QStringLiteral("/otra/TRANSPORTES.FDB")));
}
