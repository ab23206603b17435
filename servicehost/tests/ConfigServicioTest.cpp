/*
 * Checks stored service settings from the writing side through to the file on disk. Each test
 * works in a temporary directory of its own, puts values there through TConfig, through
 * platform::Registry or as raw text, and reads them back through a TConfig. General values sit
 * directly under the service's key and each company in a numbered subkey; LeeConfigEmpresa gathers
 * the subkeys into a list, while problema() and avisos() carry what went wrong. Encipherment and
 * the refusal to overwrite are checked on the bytes of the file. A store that was open while
 * others wrote must call Recarga() before it lists companies again.
 */
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/Registry.h"
#include "servicehost/UtilConfigServicio.h"

using namespace servicehost;

namespace {

const QString kServicio = QStringLiteral("VelmoraPtcLinkService");

// QTemporaryDir deletes its folder when destroyed, so declare an Almacen before the stores it
// opens: locals are destroyed in reverse order and the files then outlast their users.
struct Almacen {
    QTemporaryDir dir;
    QString hive() const { return dir.filePath(QStringLiteral("registry.json")); }
    QString llave() const { return dir.filePath(QStringLiteral("secret.key")); }
    // Each call builds a separate store with its own SecretStore over the same two files, so what
    // one store enciphers another must decipher from the key file. An empty subclave addresses the
    // service's own key, "1" the first company.
    std::unique_ptr<TConfig> abre(const QString& subclave = QString()) const
    {
        return std::make_unique<TConfig>(kServicio, subclave, hive(), std::make_unique<platform::SecretStore>(llave()));
    }
    // An empty array stands for an unopenable file as well as an empty one, so a check that some
    // text is absent only means something once the file is known to exist.
    QByteArray bytes() const
    {
        QFile f(hive());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

// What a settings editor does on saving: general values, then the companies rewritten.
void guardaComoEditor(const Almacen& a, const std::vector<TConfigEmpresa>& empresas)
{
    auto general = a.abre();
    general->EscribeConfigInteger(QStringLiteral("Frecuencia"), 60);
    general->EscribeConfigInteger(QStringLiteral("Caducidad"), 7);
    general->EscribeConfigInteger(QStringLiteral("Eliminacion"), 30);
    general->EscribeConfigInteger(QStringLiteral("NivelRegistro"), 2);
    general->EscribeConfigInteger(QStringLiteral("NivelEventos"), 3);
    general->EscribeConfigString(QStringLiteral("LogFichero"), QStringLiteral("/var/log/velmora/ptclink.log"));
    // Without this step, saving fewer companies than before would leave the higher-numbered
    // subkeys behind. The general values written just above survive it, as the reads of Frecuencia
    // and LogFichero show.
    general->EliminaSubclaves();
    int n = 0;
    for (const TConfigEmpresa& e : empresas) {
        // The counter is raised before use, so companies are stored from subkey "1" and not "0".
        auto c = a.abre(QString::number(++n));
        c->EscribeConfigString(QStringLiteral("WSOrganizationCode"), e.WSOrganizationCode);
        c->EscribeConfigString(QStringLiteral("WSUserLogin"), e.WSUserLogin);
        // The secret has to be written through the store opened on the company's own subkey,
        // because an enciphered value is only readable in the subkey it was written for.
        c->EscribeConfigSecreto(QStringLiteral("WSPassword"), e.WSPassword);
        c->EscribeConfigBoolean(QStringLiteral("WSTest"), e.WSTest);
        // The stored names differ from the field names from here on: BDServidor is kept as
        // BDServer, BDRuta as BDPath, BDFichero as BDFilename. They must match what
        // LeeConfigEmpresa looks up.
        c->EscribeConfigString(QStringLiteral("BDServer"), e.BDServidor);
        c->EscribeConfigString(QStringLiteral("BDPath"), e.BDRuta);
        c->EscribeConfigString(QStringLiteral("BDFilename"), e.BDFichero);
        c->EscribeConfigString(QStringLiteral("BDUsername"), e.BDUsuario);
        c->EscribeConfigSecreto(QStringLiteral("BDPassword"), e.BDContrasena);
        c->EscribeConfigInteger(QStringLiteral("BDCodigoEmpresa"), e.BDCodigoEmpresa);
    }
}

} // namespace

TEST(ConfigServicio, SettingsWrittenByAnEditorReadBackWithPasswordsEnciphered)
{
    Almacen a;
    TConfigEmpresa e1;
    e1.WSOrganizationCode = QStringLiteral("ESB12345678");
    e1.WSUserLogin = QStringLiteral("usuario1");
    // The non-ASCII letter makes the round trip cover text encoding too. The search of the raw
    // file further down uses only the ASCII part before it, which has the same bytes in any likely
    // encoding.
    e1.WSPassword = QStringLiteral("clave-ws-ñ-1");
    e1.WSTest = true;
    e1.BDServidor = QStringLiteral("servidor");
    e1.BDRuta = QStringLiteral("/datos/velmora");
    e1.BDFichero = QStringLiteral("TRANSPORTES.FDB");
    e1.BDUsuario = QStringLiteral("SYSDBA");
    e1.BDContrasena = QStringLiteral("clave-bd-secreta");
    e1.BDCodigoEmpresa = 3;
    TConfigEmpresa e2;
    e2.WSOrganizationCode = QStringLiteral("ESA87654321");
    e2.WSPassword = QStringLiteral("otra-clave-ws");
    guardaComoEditor(a, {e1, e2});

    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(a.hive()).constData(), &st), 0);
    // st_mode also holds the file type, so the mask keeps just the permission bits: 0100600 & 0777
    // gives 0600, read and write for the owner and nothing for anyone else.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const QByteArray fichero = a.bytes();
    for (const char* claro : {"clave-ws-", "clave-bd-secreta", "otra-clave-ws"})
        EXPECT_FALSE(fichero.contains(claro)) << claro;

    // A new store is opened so that the values come from the file and not from the memory of the
    // stores that wrote them.
    auto c = a.abre();
    EXPECT_TRUE(c->problema().isEmpty());
    EXPECT_EQ(c->LeeConfigInteger(QStringLiteral("Frecuencia")), 60);
    // The default passed, 4, differs from the stored 3, so a read that fell back to its default
    // would fail here.
    EXPECT_EQ(c->LeeConfigInteger(QStringLiteral("NivelEventos"), 4), 3);
    EXPECT_EQ(c->LeeConfigString(QStringLiteral("LogFichero")), QStringLiteral("/var/log/velmora/ptclink.log"));
    TListaConfigEmpresa lista;
    c->LeeConfigEmpresa(lista);
    ASSERT_EQ(lista.size(), 2u);
    const TConfigEmpresa& r = *lista[0];
    EXPECT_EQ(r.WSOrganizationCode, e1.WSOrganizationCode);
    EXPECT_EQ(r.WSUserLogin, e1.WSUserLogin);
    EXPECT_EQ(r.WSPassword, e1.WSPassword);
    EXPECT_TRUE(r.WSTest);
    EXPECT_EQ(r.BDServidor, e1.BDServidor);
    EXPECT_EQ(r.BDContrasena, e1.BDContrasena);
    EXPECT_EQ(r.BDCodigoEmpresa, 3);
    // guardaComoEditor does not write WSInvertirAE, so this is the default of a missing flag.
    EXPECT_FALSE(r.WSInvertirAE);
    // Server, colon, folder, slash and file name are joined: "servidor" + ":" + "/datos/velmora" +
    // "/" + "TRANSPORTES.FDB".
    EXPECT_EQ(r.parametrosBD().connectionString(), QStringLiteral("servidor:/datos/velmora/TRANSPORTES.FDB"));
    EXPECT_EQ(lista[1]->WSPassword, e2.WSPassword);
    EXPECT_EQ(lista[1]->BDContrasena, QString());
    // The second company's database password was saved empty; that must read as empty without
    // raising a notice.
    EXPECT_TRUE(c->avisos().isEmpty()) << c->avisos().join(QLatin1Char('\n')).toStdString();

    // Saving two companies over three drops the third, with its values.
    guardaComoEditor(a, {e2});
    // This store was opened before the second save, so it has to reload. The list still holds two
    // entries from the first read, and the size of 1 below shows that LeeConfigEmpresa replaces
    // its contents instead of appending.
    c->Recarga();
    c->LeeConfigEmpresa(lista);
    ASSERT_EQ(lista.size(), 1u);
    EXPECT_EQ(lista[0]->WSOrganizationCode, e2.WSOrganizationCode);
    // Subkey 1 held code 3 for e1; reading 0 shows that e2's own value took its place.
    EXPECT_EQ(lista[0]->BDCodigoEmpresa, 0);
}

TEST(ConfigServicio, MissingValuesGiveTheirDefaultsAndTheKeyIsCreated)
{
    Almacen a;
    auto c = a.abre();
    EXPECT_TRUE(c->problema().isEmpty());
    // A separate Registry looks at the file, which proves that opening the store was enough to
    // save the key.
    EXPECT_TRUE(platform::Registry(a.hive()).keyExists(TConfig::claveServicio(kServicio)));
    EXPECT_EQ(c->LeeConfigInteger(QStringLiteral("NivelEventos"), 4), 4);
    EXPECT_EQ(c->LeeConfigInteger(QStringLiteral("Frecuencia")), 0);
    EXPECT_EQ(c->LeeConfigString(QStringLiteral("LogFichero")), QString());
    c->EscribeConfigInteger(QStringLiteral("NivelEventos"), 0);
    // A stored 0 counts as a value: the default 4 is for a missing entry, not for a zero one.
    EXPECT_EQ(c->LeeConfigInteger(QStringLiteral("NivelEventos"), 4), 0);

    // An empty subkey is a company with every default; WSTest stored as 2 reads true.
    a.abre(QStringLiteral("1"));
    a.abre(QStringLiteral("2"))->EscribeConfigInteger(QStringLiteral("WSTest"), 2);
    c->Recarga();
    TListaConfigEmpresa lista;
    c->LeeConfigEmpresa(lista);
    // Merely opening a store on "1" made that subkey, although no value was written to it.
    ASSERT_EQ(lista.size(), 2u);
    EXPECT_EQ(lista[0]->WSOrganizationCode, QString());
    EXPECT_FALSE(lista[0]->WSTest);
    EXPECT_TRUE(lista[1]->WSTest);
}

TEST(ConfigServicio, SubkeysAreReadInTextOrder)
{
    Almacen a;
    // Twelve companies are needed because text order and number order agree up to 9 and part from
    // 10 on.
    for (int i = 1; i <= 12; ++i)
        a.abre(QString::number(i))->EscribeConfigString(QStringLiteral("WSOrganizationCode"), QStringLiteral("E%1").arg(i));
    auto c = a.abre();
    QStringList nombres;
    c->ListaSubclaves(nombres);
    EXPECT_EQ(nombres.join(QLatin1Char(',')), QStringLiteral("1,10,11,12,2,3,4,5,6,7,8,9"));
    TListaConfigEmpresa lista;
    c->LeeConfigEmpresa(lista);
    ASSERT_EQ(lista.size(), 12u);
    // Position 1 holds subkey "10", since "10" sorts before "2". A position in the list therefore
    // says nothing about the subkey's number.
    EXPECT_EQ(lista[1]->WSOrganizationCode, QStringLiteral("E10"));
}

TEST(ConfigServicio, ClearPasswordReadsAndIsStoredAgainEnciphered)
{
    Almacen a;
    // Set by hand in clear, and a hand-set swap flag.
    {
        platform::Registry r(a.hive());
        const QString clave = TConfig::claveServicio(kServicio) + QStringLiteral("\\1");
        r.writeString(clave, QStringLiteral("BDPassword"), QStringLiteral("masterkey-a-mano"));
        r.writeBool(clave, QStringLiteral("WSInvertirAE"), true);
    }
    // Fixes the starting point: without it, the later check that the clear text is gone could pass
    // on a file that never had it.
    ASSERT_TRUE(a.bytes().contains("masterkey-a-mano"));
    auto c = a.abre();
    TListaConfigEmpresa lista;
    c->LeeConfigEmpresa(lista);
    ASSERT_EQ(lista.size(), 1u);
    EXPECT_EQ(lista[0]->BDContrasena, QStringLiteral("masterkey-a-mano"));
    EXPECT_TRUE(lista[0]->WSInvertirAE);
    // Only opening and listing happened in between, so reading the companies can itself write to
    // the hive.
    EXPECT_FALSE(a.bytes().contains("masterkey-a-mano"));
    c->Recarga();
    c->LeeConfigEmpresa(lista);
    EXPECT_EQ(lista[0]->BDContrasena, QStringLiteral("masterkey-a-mano"));
}

TEST(ConfigServicio, EncipheredValueCopiedToAnotherCompanyDoesNotDecipher)
{
    Almacen a;
    a.abre(QStringLiteral("1"))->EscribeConfigSecreto(QStringLiteral("BDPassword"), QStringLiteral("de-la-uno"));
    {
        platform::Registry r(a.hive());
        const QString base = TConfig::claveServicio(kServicio);
        // The stored text is copied as it is, without deciphering, from company 1 to company 2.
        r.writeString(base + QStringLiteral("\\2"), QStringLiteral("BDPassword"), r.readString(base + QStringLiteral("\\1"), QStringLiteral("BDPassword")));
    }
    auto c = a.abre();
    TListaConfigEmpresa lista;
    c->LeeConfigEmpresa(lista);
    ASSERT_EQ(lista.size(), 2u);
    EXPECT_EQ(lista[0]->BDContrasena, QStringLiteral("de-la-uno"));
    // The misplaced value reads as empty while its company stays in the list, and the single
    // notice names the value that failed.
    EXPECT_EQ(lista[1]->BDContrasena, QString());
    ASSERT_EQ(c->avisos().size(), 1);
    EXPECT_TRUE(c->avisos().front().contains(QStringLiteral("BDPassword"))) << c->avisos().front().toStdString();
}

TEST(ConfigServicio, StoresOpenAtOnceNeverWriteBackStaleCopies)
{
    Almacen a;
    auto primero = a.abre();
    // Both stores are open before either writes. If the second saved the whole copy it loaded
    // here, the Caducidad written by the first would be lost.
    auto segundo = a.abre();
    primero->EscribeConfigInteger(QStringLiteral("Caducidad"), 5);
    segundo->EscribeConfigInteger(QStringLiteral("Eliminacion"), 9);
    auto c = a.abre();
    EXPECT_EQ(c->LeeConfigInteger(QStringLiteral("Caducidad")), 5);
    EXPECT_EQ(c->LeeConfigInteger(QStringLiteral("Eliminacion")), 9);
}

TEST(ConfigServicio, UnreadableHiveIsReportedReadsDefaultsAndIsNeverWrittenOver)
{
    Almacen a;
    {
        QFile f(a.hive());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{ esto no es json");
    }
    auto c = a.abre();
    EXPECT_TRUE(c->problema().contains(a.hive())) << c->problema().toStdString();
    EXPECT_EQ(c->LeeConfigInteger(QStringLiteral("NivelEventos"), 4), 4);
    // Reads fall back to defaults on a broken hive, but a write must throw: saving would replace
    // the user's text with a nearly empty hive.
    EXPECT_THROW(c->EscribeConfigInteger(QStringLiteral("Frecuencia"), 1), std::runtime_error);
    EXPECT_EQ(a.bytes(), QByteArray("{ esto no es json"));
}

// A hive written by hand as the README writes its keys ("\SYSTEM\...", with a leading
// separator): its companies are listed.
TEST(ConfigServicio, KeysWrittenWithALeadingSeparatorListTheirCompanies)
{
    Almacen a;
    QFile f(a.hive());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // In a raw string the backslashes reach the file unchanged, so each pair is JSON's escape for
    // one separator. The last key also has a doubled separator, a trailing one and no "name", and
    // must still be listed as company 2.
    f.write(R"({
  "\\SYSTEM\\CurrentControlSet\\Services\\VelmoraPtcLinkService\\Parameters": {
    "name": "\\SYSTEM\\CurrentControlSet\\Services\\VelmoraPtcLinkService\\Parameters",
    "values": {"Frecuencia": {"type": "int", "data": 60}}
  },
  "\\SYSTEM\\CurrentControlSet\\Services\\VelmoraPtcLinkService\\Parameters\\1": {
    "name": "\\SYSTEM\\CurrentControlSet\\Services\\VelmoraPtcLinkService\\Parameters\\1",
    "values": {"WSOrganizationCode": {"type": "string", "data": "ESB46123456"}}
  },
  "\\SYSTEM\\\\CurrentControlSet\\Services\\VelmoraPtcLinkService\\Parameters\\2\\": {
    "values": {"WSOrganizationCode": {"type": "string", "data": "ESA28000000"}}
  }
})");
    // QFile buffers its writes; closing puts the text on disk before the store reads it.
    f.close();
    ::chmod(QFile::encodeName(a.hive()).constData(), 0600);
    auto c = a.abre();
    EXPECT_TRUE(c->problema().isEmpty()) << c->problema().toStdString();
    EXPECT_EQ(c->LeeConfigInteger(QStringLiteral("Frecuencia")), 60);
    TListaConfigEmpresa lista;
    c->LeeConfigEmpresa(lista);
    ASSERT_EQ(lista.size(), 2u);
    EXPECT_EQ(lista[0]->WSOrganizationCode, QStringLiteral("ESB46123456"));
    EXPECT_EQ(lista[1]->WSOrganizationCode, QStringLiteral("ESA28000000"));
}

// A password written in clear is stored again enciphered, and neither the hive nor the
// backup of the hive it replaced keeps it in clear.
TEST(ConfigServicio, NoCopyOfAClearPasswordStaysInTheBackup)
{
    Almacen a;
    {
        auto c = a.abre(QStringLiteral("1"));
        c->EscribeConfigString(QStringLiteral("WSOrganizationCode"), QStringLiteral("ESB1"));
        // Using the plain string call for a password leaves it in clear, which sets up the case
        // under test.
        c->EscribeConfigString(QStringLiteral("WSPassword"), QStringLiteral("clave-en-claro"));
        c->EscribeConfigString(QStringLiteral("BDPassword"), QStringLiteral("otra-en-claro"));
        c->EscribeConfigString(QStringLiteral("BDFilename"), QStringLiteral("A.FDB"));
    }
    TListaConfigEmpresa lista;
    // This listing is what enciphers both passwords again; the store is temporary and gone at the
    // end of the statement.
    a.abre()->LeeConfigEmpresa(lista);
    ASSERT_EQ(lista.size(), 1u);
    EXPECT_EQ(lista[0]->WSPassword, QStringLiteral("clave-en-claro"));
    EXPECT_EQ(lista[0]->BDContrasena, QStringLiteral("otra-en-claro"));
    for (const QString& fichero : {a.hive(), a.hive() + QStringLiteral(".bak")}) {
        QFile f(fichero);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << fichero.toStdString();
        const QByteArray datos = f.readAll();
        EXPECT_FALSE(datos.contains("en-claro")) << fichero.toStdString();
        // Guards against an empty or outdated backup: it must hold the latest file name while
        // lacking the clear text.
        EXPECT_TRUE(datos.contains("A.FDB")) << fichero.toStdString();
    }
    // The backup is still the previous hive: a later change leaves the one before it there.
    a.abre(QStringLiteral("1"))->EscribeConfigString(QStringLiteral("BDFilename"), QStringLiteral("B.FDB"));
    EXPECT_EQ(platform::Registry(a.hive() + QStringLiteral(".bak")).readString(TConfig::claveServicio(kServicio) + QStringLiteral("\\1"),
                                                                                QStringLiteral("BDFilename")),
              QStringLiteral("A.FDB"));
}

// The folder of the machine settings does not exist yet: writing makes it.
TEST(ConfigServicio, AMissingSettingsFolderIsMadeOnTheFirstWrite)
{
    QTemporaryDir dir;
    const QString carpeta = dir.filePath(QStringLiteral("etc/velmora"));
    TConfig c(kServicio, QString(), carpeta + QStringLiteral("/registry.json"),
              std::make_unique<platform::SecretStore>(carpeta + QStringLiteral("/secret.key")));
    // A missing folder is not a problem in itself; it counts as empty settings until something is
    // written.
    EXPECT_TRUE(c.problema().isEmpty()) << c.problema().toStdString();
    c.EscribeConfigInteger(QStringLiteral("Frecuencia"), 30);
    // The secret needs the key file too, which lives in the same new folder.
    c.EscribeConfigSecreto(QStringLiteral("WSPassword"), QStringLiteral("x"));
    EXPECT_EQ(platform::Registry(carpeta + QStringLiteral("/registry.json")).readInteger(TConfig::claveServicio(kServicio),
                                                                                         QStringLiteral("Frecuencia")),
              30);
}
