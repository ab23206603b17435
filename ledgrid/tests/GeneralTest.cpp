/*
 * Checks money rounding, the older cipher for stored settings, the reading of the database access
 * settings, and what the user is told when connecting fails. The settings tests redirect the
 * configuration folder to a temporary directory and write either Abacor.ini or registry.json
 * there. LeeConfiguracionAcceso is then called afresh for each check, and it may rewrite what it
 * read: passwords found in clear or under the older cipher are stored again enciphered. Tests that
 * install a message callback remove it before their list of messages goes away.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "base/Excepciones.h"
#include "ledgrid/DModGeneral.h"
#include "ledgrid/General.h"
#include "ledgrid/GeneralConexion.h"
#include "ledgrid/MensajesLedgrid.h"
#include "ledgrid/VelCriptografia.h"
#include "platform/Registry.h"
#include "platform/SecretStore.h"

namespace {

class Carpeta {
public:
    Carpeta() { EstableceCarpetaConfiguracion(dir_.path()); }
    // The body of a destructor runs before the members are destroyed, so the folder setting is
    // changed while the directory still exists.
    ~Carpeta() { EstableceCarpetaConfiguracion(QString()); }
    QString ruta(const char* nombre) const { return QDir(dir_.path()).filePath(QString::fromLatin1(nombre)); }
    // Writes the bytes as given and replaces the whole file, which lets a test choose broken
    // content as well as the encoding.
    void escribe(const char* nombre, const QByteArray& texto) const
    {
        QFile f(ruta(nombre));
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(texto);
    }

private:
    QTemporaryDir dir_;
};

const QByteArray kFrase = "[Nombre]1+[Apellido]2 de prueba larga!";

} // namespace

TEST(General, RedondeaDecimales)
{
    struct Case { int d; const char* valor; const char* esperado; };
    // Halves go away from zero on both sides: 2.5 gives 3 and -2.5 gives -3. A negative number of
    // decimals acts like 0, so 2.4 with -1 gives 2. The values are text because the double nearest
    // to 1.005 lies just below it and would round down.
    const Case cases[] = {{2, "1.005", "1.01"}, {2, "-1.005", "-1.01"}, {0, "2.5", "3"}, {0, "-2.5", "-3"},
                          {-1, "2.4", "2"}, {2, "1.0049", "1"}, {3, "-0.0005", "-0.001"}, {4, "1.2345", "1.2345"}};
    for (const Case& c : cases)
        EXPECT_EQ(RedondeaDecimales(c.d, *Currency::parse(c.valor)), *Currency::parse(c.esperado)) << c.d << " " << c.valor;
}

TEST(General, LegacyCipherRoundTripAndLengths)
{
    // The lengths lie around the 16-byte cipher block: empty, shorter, exact, one over, and two
    // blocks plus a rest of 8.
    for (int n : {0, 5, 15, 16, 17, 40}) {
        const QByteArray texto(n, 'k');
        const QByteArray datos = TVelCriptografia::CifraDatos(texto, kFrase);
        // 8 bytes of salt and 16 of initial vector come before the text, which is not padded: 17
        // characters give 41 bytes.
        EXPECT_EQ(datos.size(), 24 + n);
        EXPECT_EQ(TVelCriptografia::DescifraDatos(datos, kFrase), texto) << n;
    }
    // A deciphered zero byte ends the text early.
    const QByteArray conCero = TVelCriptografia::CifraDatos(QByteArray("abc\0def", 7), kFrase);
    EXPECT_EQ(TVelCriptografia::DescifraDatos(conCero, kFrase), QByteArray("abc"));
    // One byte short of the 24 that salt and initial vector take.
    EXPECT_THROW(TVelCriptografia::DescifraDatos(QByteArray(23, 'x'), kFrase), std::exception);
}

TEST(General, LegacyCipherKnownVector)
{
    // Computed apart with the openssl tool: key = MD5(salt + "clave"), the first block in
    // AES-128-CBC, the two trailing bytes XORed with the encryption of that cipher block.
    const QByteArray salt = QByteArray::fromHex("0001020304050607");
    const QByteArray iv = QByteArray::fromHex("101112131415161718191a1b1c1d1e1f");
    // 18 bytes, split at the block boundary: the first 16 hold CONTABILIDAD.FDB and the last two
    // hold /x.
    const QByteArray cifrado = QByteArray::fromHex("e1cb56c6a7f73b50f886952c33f68e14" "17ad");
    EXPECT_EQ(TVelCriptografia::DescifraDatos(salt + iv + cifrado, "clave"), QByteArray("CONTABILIDAD.FDB/x"));
}

TEST(General, SettingsFromAbacorIniWithDefaults)
{
    Carpeta c;
    // A file that lacks the section is still accepted, and each value checked here takes its
    // default.
    c.escribe("Abacor.ini", "[Otra]\nX=1\n");
    const ConfiguracionAcceso a = LeeConfiguracionAcceso();
    EXPECT_EQ(a.servidor, QStringLiteral("localhost"));
    EXPECT_EQ(a.fichero, QStringLiteral("CONTABILIDAD.FDB"));
    EXPECT_EQ(a.usuario, QStringLiteral("SYSDBA"));
    // Section and key names are matched without regard to case, and the first of two equal keys
    // wins: db1, not no.
    c.escribe("Abacor.ini", "[FICHEROS]\nservidor=db1\nFichero=/srv/c.fdb\nServidor=no\n");
    EXPECT_EQ(LeeConfiguracionAcceso().servidor, QStringLiteral("db1"));
    EXPECT_EQ(LeeConfiguracionAcceso().parametros().connectionString(), QStringLiteral("db1:/srv/c.fdb"));
}

TEST(General, RegistrySettingsMissingValueIsAnError)
{
    Carpeta c;
    try {
        LeeConfiguracionAcceso();
        ADD_FAILURE();
    } catch (const EVelmora& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Ha ocurrido un error recuperando la configuración de acceso a la BD: \r\n"
                                              "Problema durante el descifrado: No se puede acceder a HKLM\\SOFTWARE\\Quenvar\\Contabilidad\\BD"));
    }
    // Creates the key without values, so the error moves on from the key that cannot be opened to
    // the first value that is not there.
    platform::Registry reg(c.ruta("registry.json"));
    reg.createKey(ClaveRegistroContabilidad());
    try {
        LeeConfiguracionAcceso();
        ADD_FAILURE();
    } catch (const EVelmora& e) {
        EXPECT_TRUE(e.message().endsWith(QStringLiteral("Valor Servidor no encontrado en SOFTWARE\\Quenvar\\Contabilidad\\BD")))
            << e.message().toStdString();
    }
}

TEST(General, LegacyRegistryValuesAreReadAndMigrated)
{
    Carpeta c;
    // The line break at the end of the file must not become part of the phrase, as the values
    // below are enciphered without it.
    c.escribe("ledgrid-registro.clave", kFrase + "\n");
    {
        // The inner block ends both objects before the settings are read from the same hive file.
        platform::Registry reg(c.ruta("registry.json"));
        TVelCriptografia cripto(reg, kFrase, ClaveRegistroContabilidad());
        cripto.Cifra(QStringLiteral("Servidor"), QStringLiteral("contab"));
        cripto.Cifra(QStringLiteral("Fichero"), QStringLiteral("/datos/CONTABILIDAD.FDB"));
        cripto.Cifra(QStringLiteral("Usuario"), QStringLiteral("SYSDBA"));
        cripto.Cifra(QStringLiteral("Contraseña"), QStringLiteral("señal"));
    }
    // This read also migrates: it deciphers with the old phrase and stores the password again,
    // which the checks on the hive below rely on.
    const ConfiguracionAcceso a = LeeConfiguracionAcceso();
    EXPECT_EQ(a.servidor, QStringLiteral("contab"));
    EXPECT_EQ(a.contrasena, QStringLiteral("señal"));
    // Stored again under the current cipher: the clear text is nowhere in the hive.
    platform::Registry reg(c.ruta("registry.json"));
    const QString guardado = reg.readString(ClaveRegistroContabilidad(), QStringLiteral("Contraseña"));
    EXPECT_TRUE(platform::SecretStore::isProtected(guardado));
    QFile hive(c.ruta("registry.json"));
    hive.open(QIODevice::ReadOnly);
    // The literal is split because a following "a" would be read as one more digit of the hex
    // escape.
    EXPECT_FALSE(hive.readAll().contains("se\xc3\xb1" "al"));
    QFile::remove(c.ruta("ledgrid-registro.clave"));
    EXPECT_EQ(LeeConfiguracionAcceso().contrasena, QStringLiteral("señal")); // no longer needs the old phrase
    GuardaDatoConfiguracionRegistro(QStringLiteral("Servidor"), QStringLiteral("otro"));
    EXPECT_EQ(LeeConfiguracionAcceso().servidor, QStringLiteral("otro"));
}

TEST(General, ConnectionFailureIsReportedAtOnceWithItsReason)
{
    Carpeta c;
    c.escribe("Abacor.ini", "[Ficheros]\nServidor=\nFichero=/no/existe/CONTABILIDAD.FDB\n");
    QStringList vistos;
    InstalaCallbackMensajes(
        [](void* ctx, int, const char* texto, int) {
            static_cast<QStringList*>(ctx)->append(QString::fromUtf8(texto));
            return 0;
        },
        &vistos);
    {
        // A failed connection does not throw from the constructor. With true it shows one box, and
        // the reason stays in errorConexion() for exigeConexion() to throw later.
        TDMGeneral g(true);
        EXPECT_FALSE(g.conectada());
        EXPECT_FALSE(g.errorConexion().isEmpty());
        ASSERT_EQ(vistos.size(), 1);
        EXPECT_TRUE(vistos.front().contains(g.errorConexion()));
        try {
            g.exigeConexion();
            ADD_FAILURE();
        } catch (const EVelmora& e) {
            EXPECT_TRUE(e.message().contains(g.errorConexion()));
        }
    }
    // With false the failure shows no box, so the count stays at 1.
    TDMGeneral silencioso(false);
    EXPECT_EQ(vistos.size(), 1);
    InstalaCallbackMensajes(nullptr, nullptr);
}

TEST(General, QuestionsWithoutCallbackTakeTheDefaultButton)
{
    InstalaCallbackMensajes(nullptr, nullptr);
    // The second argument is the default button counted from 1: 2 answers no, 1 answers yes. The
    // three-button form returns its own number, 2 for the third button.
    EXPECT_FALSE(MsgSiNo(QStringLiteral("¿Seguro?"), 2));
    EXPECT_TRUE(MsgSiNo(QStringLiteral("¿Seguro?"), 1));
    EXPECT_EQ(MsgSiNoCancelar(QStringLiteral("¿Seguro?"), 3), 2);
}

TEST(General, UnreadableSettingsAreAnErrorNamingTheFile)
{
    struct Case { const char* nombre; QByteArray texto; const char* linea; };
    // An empty Abacor.ini is an error, unlike one that only lacks the section. In the last case
    // the comma leaves the JSON broken at the brace on its second line.
    const Case cases[] = {
        {"Abacor.ini", "", "línea 1"},
        {"Abacor.ini", "[Ficheros]\nServidor=db1\nbasura\n", "línea 3"},
        {"registry.json", "{\"SOFTWARE\": {},\n}", "línea 2"},
    };
    for (const Case& c : cases) {
        // A new folder for each case, so the Abacor.ini of an earlier case cannot be read in place
        // of registry.json.
        Carpeta carpeta;
        carpeta.escribe(c.nombre, c.texto);
        try {
            LeeConfiguracionAcceso();
            ADD_FAILURE() << c.nombre << " read as defaults";
        } catch (const EVelmora& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("Ha ocurrido un error incializando la configuración:\r\n")))
                << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(carpeta.ruta(c.nombre))) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.linea))) << e.message().toStdString();
        }
    }
}

TEST(General, ClearPasswordInAbacorIniIsStoredEncipheredOthersStayClear)
{
    Carpeta c;
    c.escribe("Abacor.ini", "[Ficheros]\nServidor=db1\nContraseña=clara\n");
    // The first read returns the clear password and rewrites the file; the section, the server
    // line and their order must survive that.
    EXPECT_EQ(LeeConfiguracionAcceso().contrasena, QStringLiteral("clara"));
    QFile f(c.ruta("Abacor.ini"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray texto = f.readAll();
    EXPECT_TRUE(texto.startsWith("[Ficheros]\nServidor=db1\nContraseña=enc:v2:")) << texto.toStdString();
    // A second read has to decipher the stored form back to the same password.
    const ConfiguracionAcceso a = LeeConfiguracionAcceso();
    EXPECT_EQ(a.servidor, QStringLiteral("db1"));
    EXPECT_EQ(a.contrasena, QStringLiteral("clara"));
}
