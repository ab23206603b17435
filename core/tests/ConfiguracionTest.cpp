/*
 * Checks how start-up settings are found, opened and read. The fixture gives each test fresh
 * temporary folders, announced through environment variables; a test fills an ini file or the
 * machine hive, calls InicializaConfiguracion with the program folder and reads the values back.
 * The open store is shared by the process, so a test that replaces an open one calls
 * CierraConfiguracion first. Connection strings and security modes are checked without opening a
 * store.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/Configuracion.h"
#include "base/Excepciones.h"
#include "platform/Registry.h"
#include "platform/SecretStore.h"

namespace {

// Replaces the whole file, and the QFile destructor flushes it before the caller goes on. A failed
// ASSERT_TRUE leaves only this helper, not the calling test.
void writeFile(const QString& path, const QByteArray& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// A machine hive in a temporary folder (VELMORA_ETC) and an empty program folder.
class ConfiguracionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("VELMORA_ETC", etc.path().toLocal8Bit());
        qputenv("VELMORA_HOME", home.path().toLocal8Bit());
        qunsetenv("VELMORA_KEY_FILE");
    }
    void TearDown() override
    {
        // Without this, the store opened by one test would still be open in the next, after its
        // folders are deleted.
        CierraConfiguracion();
        qunsetenv("VELMORA_ETC");
        qunsetenv("VELMORA_HOME");
    }
    // The path is worked out at each call, so call this only after SetUp has set VELMORA_ETC.
    platform::Registry machine() { return platform::Registry(platform::Registry::hiveFile(platform::Registry::Root::LocalMachine)); }

    QTemporaryDir etc, home, programDir;
};

} // namespace

TEST_F(ConfiguracionTest, IniBesideTheProgramWinsEvenForMissingKeys)
{
    machine().writeString(KeyInicial + QStringLiteral("\\Ficheros"), QStringLiteral("Server"), QStringLiteral("servidor-registro"));
    machine().writeString(KeyInicial + QStringLiteral("\\Ficheros"), QStringLiteral("Username"), QStringLiteral("REGISTRO"));
    // Username is left out on purpose: REGISTRO would show a fallback to the hive, SYSDBA shows
    // the built-in default.
    writeFile(programDir.filePath(QStringLiteral("Velmora.ini")), "[Ficheros]\nServer=servidor-ini\n");
    InicializaConfiguracion(programDir.path());
    const TConfiguracionBD c = LeeConfiguracionBD();
    EXPECT_EQ(c.Server, QStringLiteral("servidor-ini"));
    EXPECT_EQ(c.Username, QStringLiteral("SYSDBA")) << "the registry must not be consulted";
    EXPECT_EQ(c.BDFilename, QStringLiteral("TRANSPORTES.FDB"));
}

TEST_F(ConfiguracionTest, RegistryWhenThereIsNoIniAndDefaultsWhenKeyMissing)
{
    InicializaConfiguracion(programDir.path());
    EXPECT_EQ(LeeConfiguracion(QStringLiteral("Opciones"), QStringLiteral("MultiplesInstancias"), QStringLiteral("0")), QStringLiteral("0"));
    // Must come before the first write through machine(), which creates the hive.
    EXPECT_FALSE(QFile::exists(platform::Registry::hiveFile(platform::Registry::Root::LocalMachine))) << "opened without creation";
    CierraConfiguracion();
    machine().writeString(KeyInicial + QStringLiteral("\\Opciones"), QStringLiteral("MultiplesInstancias"), QStringLiteral("1"));
    InicializaConfiguracion(programDir.path());
    // The default passed is still 0, so a result of 1 can only come from the hive.
    EXPECT_EQ(LeeConfiguracion(QStringLiteral("Opciones"), QStringLiteral("MultiplesInstancias"), QStringLiteral("0")), QStringLiteral("1"));
}

TEST_F(ConfiguracionTest, ReadingWithoutStoreGivesTheExactText)
{
    try {
        // No default is passed, so there is nothing to fall back on and the call must throw.
        LeeConfiguracion(QStringLiteral("Ficheros"), QStringLiteral("Server"));
        FAIL();
    } catch (const EVelmora& e) {
        EXPECT_EQ(e.message(), QStringLiteral("No se puede recuperar el dato de configuración Ficheros.Server"));
    }
    try {
        LeeConfiguracionBD();
        FAIL();
    } catch (const EVelmora& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Ha ocurrido un error recuperando la configuración de acceso a la BD: \r\n")));
    }
}

TEST_F(ConfiguracionTest, ConnectionString)
{
    TConfiguracionBD c;
    c.Path = QStringLiteral("/datos/");
    c.BDFilename = QStringLiteral("TRANSPORTES.FDB");
    EXPECT_EQ(c.CadenaConexion(), QStringLiteral("/datos/TRANSPORTES.FDB"));
    EXPECT_EQ(c.Parametros().connectionString(), QStringLiteral("/datos/TRANSPORTES.FDB"));
    // An empty Server gives the bare path; srv puts "srv:" in front. Both ways of building the
    // string must agree.
    c.Server = QStringLiteral("srv");
    EXPECT_EQ(c.CadenaConexion(), QStringLiteral("srv:/datos/TRANSPORTES.FDB"));
    EXPECT_EQ(c.Parametros().connectionString(), QStringLiteral("srv:/datos/TRANSPORTES.FDB"));
}

TEST_F(ConfiguracionTest, SecurityModesAreCaseSensitive)
{
    struct Case { const char* text; TModoSeguridad modo; };
    // Text that differs only in case is not recognised and falls back to the open mode: "interno"
    // gives msAbierto, not msInterno.
    const Case cases[] = {{"Interno", TModoSeguridad::msInterno}, {"interno", TModoSeguridad::msAbierto},
                          {"Windows", TModoSeguridad::msWindows}, {"", TModoSeguridad::msAbierto}};
    for (const auto& c : cases)
        EXPECT_EQ(ModoSeguridadDesdeTexto(QString::fromUtf8(c.text)), c.modo) << c.text;
    EXPECT_EQ(ModoSeguridadViajesDesdeTexto(QStringLiteral("Delegacion")), TModoSeguridadViajes::mvDelegacion);
    EXPECT_EQ(ModoSeguridadViajesDesdeTexto(QStringLiteral("usuario")), TModoSeguridadViajes::mvAbierto);
}

TEST_F(ConfiguracionTest, EncipheredAndClearPasswordsBothRead)
{
    const QString stored = platform::SecretStore::forMachine().protect(QStringLiteral("s3creta"), QStringLiteral("Ficheros\\Password"));
    writeFile(programDir.filePath(QStringLiteral("Velmora.ini")),
              QStringLiteral("[Ficheros]\nPassword=%1\n").arg(stored).toUtf8());
    InicializaConfiguracion(programDir.path());
    EXPECT_EQ(LeeConfiguracionBD().Password(), QStringLiteral("s3creta"));
    CierraConfiguracion();
    // The same key now holds plain text, which must come back unchanged.
    writeFile(programDir.filePath(QStringLiteral("Velmora.ini")), "[Ficheros]\nPassword=antigua\n");
    InicializaConfiguracion(programDir.path());
    EXPECT_EQ(LeeConfiguracionBD().Password(), QStringLiteral("antigua"));
}

TEST_F(ConfiguracionTest, UnreadableStoreStopsWithFileAndLine)
{
    const QString ini = programDir.filePath(QStringLiteral("Velmora.ini"));
    const QString hive = platform::Registry::hiveFile(platform::Registry::Root::LocalMachine);
    struct Case { QString file; QByteArray bytes; const char* line; };
    const Case cases[] = {
        {ini, "", "línea 1"},
        {ini, QByteArray("\x89PNG\r\n\x1a\n\x00\x00", 10), "línea 2"},
        {ini, "Ficheros\nPath=/datos/\n", "línea 1"},
        {hive, "{\"Software\": {},}", "línea 1"},
        {hive, "\n\n", "línea 1"},
    };
    for (const Case& c : cases) {
        // An ini file takes precedence, so one left behind would hide the hive cases.
        QFile::remove(ini);
        writeFile(c.file, c.bytes);
        try {
            InicializaConfiguracion(programDir.path());
            // Records the failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << "read as defaults: " << c.bytes.toHex().toStdString();
        } catch (const EVelmora& e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("Ha ocurrido un error incializando la configuración:\r\n")));
            EXPECT_TRUE(e.message().contains(c.file)) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.line))) << e.message().toStdString();
        }
        // A failed start must leave nothing open; the next case initialises again without calling
        // CierraConfiguracion.
        EXPECT_FALSE(ConfiguracionAbierta());
        QFile::remove(c.file);
    }
}
