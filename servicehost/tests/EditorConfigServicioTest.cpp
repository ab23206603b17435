// The settings editor of the connection services on a private hive and key file: values it does
// not show are kept, passwords stay enciphered for the subkey they land in, numbers are checked.
#include "servicehost/EditorConfigServicio.h"
#include "servicehost/ui/ConfigServicio.h"

#include "base/Excepciones.h"
#include "core/tests/ScriptedDialogs.h"
#include "platform/Registry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace servicehost;

namespace {

const QString kServicio = QStringLiteral("VelmoraPtcLinkService");

// Owns the temporary folder that holds hive and key file. Declare it first in a test, so that the
// folder is deleted after the stores and windows that use it.
struct Almacen {
    QTemporaryDir dir;
    QString hive() const { return dir.filePath(QStringLiteral("registry.json")); }
    QString llave() const { return dir.filePath(QStringLiteral("secret.key")); }
    // The second argument opens another service's key in the same hive, as the Valencia test
    // needs; the key file stays the same.
    std::unique_ptr<TConfig> abre(const QString& subclave = QString(), const QString& servicio = kServicio) const
    {
        return std::make_unique<TConfig>(servicio, subclave, hive(), std::make_unique<platform::SecretStore>(llave()));
    }
    // Gives the full key for direct Registry access, for example the service key followed by "\1"
    // for the first company. It is tied to kServicio, so a test on another service has to build
    // its key itself.
    QString clave(const QString& sub = QString()) const
    {
        return TConfig::claveServicio(kServicio) + (sub.isEmpty() ? QString() : QStringLiteral("\\") + sub);
    }
    // A file that cannot be opened gives an empty array, the same as an empty file.
    QByteArray bytes() const
    {
        QFile f(hive());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

// Two companies as the service and older editors left them: values this editor does not show,
// one password enciphered and one in clear.
void llena(const Almacen& a)
{
    auto g = a.abre();
    g->EscribeConfigInteger(QStringLiteral("Frecuencia"), 60);
    g->EscribeConfigInteger(QStringLiteral("Caducidad"), 7);
    g->EscribeConfigInteger(QStringLiteral("Eliminacion"), 30);
    g->EscribeConfigInteger(QStringLiteral("NivelRegistro"), 2);
    g->EscribeConfigInteger(QStringLiteral("NivelEventos"), 3);
    g->EscribeConfigString(QStringLiteral("LogFichero"), QStringLiteral("/var/log/velmora/ptclink.log"));
    // Later tests look for this 120 after saves that did not touch it, to show that the general
    // values survive.
    g->EscribeConfigInteger(QStringLiteral("EsperaMaximaReconexion"), 120);
    auto c1 = a.abre(QStringLiteral("1"));
    c1->EscribeConfigString(QStringLiteral("WSOrganizationCode"), QStringLiteral("ESB46123456"));
    c1->EscribeConfigString(QStringLiteral("WSUserLogin"), QStringLiteral("velmora"));
    c1->EscribeConfigSecreto(QStringLiteral("WSPassword"), QStringLiteral("clave-ws-1"));
    c1->EscribeConfigBoolean(QStringLiteral("WSTest"), true);
    c1->EscribeConfigString(QStringLiteral("BDPath"), QStringLiteral("/srv/datos"));
    c1->EscribeConfigString(QStringLiteral("BDFilename"), QStringLiteral("TRANSPORTES.FDB"));
    c1->EscribeConfigString(QStringLiteral("BDUsername"), QStringLiteral("SYSDBA"));
    c1->EscribeConfigSecreto(QStringLiteral("BDPassword"), QStringLiteral("bd-1"));
    c1->EscribeConfigInteger(QStringLiteral("BDCodigoEmpresa"), 1);
    c1->EscribeConfigBoolean(QStringLiteral("WSInvertirAE"), true);
    // Only company 1 has this value, so its presence or absence in subkey 1 tells whose data ended
    // up there after companies move.
    c1->EscribeConfigString(QStringLiteral("Observaciones"), QStringLiteral("puesto en marcha en 2019"));
    auto c2 = a.abre(QStringLiteral("2"));
    c2->EscribeConfigString(QStringLiteral("WSOrganizationCode"), QStringLiteral("ESA28000000"));
    c2->EscribeConfigString(QStringLiteral("WSPassword"), QStringLiteral("en-claro"));   // set by hand
    c2->EscribeConfigInteger(QStringLiteral("BDCodigoEmpresa"), 2);
    c2->EscribeConfigBoolean(QStringLiteral("WSInvertirAE"), true);
}

} // namespace

TEST(EditorConfigServicio, RoundTripKeepsWhatTheEditorDoesNotShow)
{
    Almacen a;
    llena(a);
    auto config = a.abre();
    // The result is a separate copy to edit: changes to d reach the hive only through
    // GuardaConfigEditor.
    TConfigEditor d = LeeConfigEditor(*config);
    ASSERT_EQ(d.Empresas.size(), 2u);
    // The clear password of company 2 is accepted as it stands and raises no notice.
    EXPECT_TRUE(d.Avisos.isEmpty()) << d.Avisos.join('\n').toStdString();
    EXPECT_EQ(d.Frecuencia, 60);
    EXPECT_EQ(d.NivelEventos, 3);
    EXPECT_EQ(d.Empresas[0].Datos.WSPassword, QStringLiteral("clave-ws-1"));
    EXPECT_EQ(d.Empresas[1].Datos.WSPassword, QStringLiteral("en-claro"));
    // One single change, to a value company 1 did not have, so everything else checked below must
    // have come through the save untouched.
    d.Empresas[0].Datos.BDServidor = QStringLiteral("servidor");
    GuardaConfigEditor(*config, d);

    // Opened after the save, and without TConfig, so that stored text is seen as it is, before any
    // deciphering.
    platform::Registry reg(a.hive());
    EXPECT_EQ(reg.readInteger(a.clave(), QStringLiteral("EsperaMaximaReconexion")), 120);
    EXPECT_TRUE(reg.readBool(a.clave(QStringLiteral("1")), QStringLiteral("WSInvertirAE")));
    EXPECT_TRUE(reg.readBool(a.clave(QStringLiteral("2")), QStringLiteral("WSInvertirAE")));
    EXPECT_EQ(reg.readString(a.clave(QStringLiteral("1")), QStringLiteral("Observaciones")), QStringLiteral("puesto en marcha en 2019"));
    // Company 2 had no BDPassword at all and its WSPassword was in clear. After a save both must
    // carry the "enc:" prefix, so an empty password is stored enciphered as well.
    for (const QString& sub : {QStringLiteral("1"), QStringLiteral("2")})
        for (const QString& v : {QStringLiteral("WSPassword"), QStringLiteral("BDPassword")}) {
            const QString guardado = reg.readString(a.clave(sub), v);
            EXPECT_TRUE(guardado.startsWith(QStringLiteral("enc:"))) << sub.toStdString() << " " << v.toStdString();
            EXPECT_FALSE(guardado.contains(QStringLiteral("clave"))) << guardado.toStdString();
        }

    // What the service reads back.
    TListaConfigEmpresa lista;
    // A new store stands in for the service: it has nothing but the two files to decipher the
    // passwords with.
    a.abre()->LeeConfigEmpresa(lista);
    ASSERT_EQ(lista.size(), 2u);
    EXPECT_EQ(lista[0]->BDServidor, QStringLiteral("servidor"));
    EXPECT_EQ(lista[0]->WSPassword, QStringLiteral("clave-ws-1"));
    EXPECT_EQ(lista[0]->BDContrasena, QStringLiteral("bd-1"));
    EXPECT_TRUE(lista[0]->WSTest);
    EXPECT_EQ(lista[0]->BDCodigoEmpresa, 1);
    EXPECT_EQ(lista[1]->WSPassword, QStringLiteral("en-claro"));
    EXPECT_EQ(a.abre()->LeeConfigInteger(QStringLiteral("NivelRegistro")), 2);
    EXPECT_EQ(a.abre()->LeeConfigString(QStringLiteral("LogFichero")), QStringLiteral("/var/log/velmora/ptclink.log"));
}

// A company removed before it: the second becomes subkey 1 with its own values, its password
// enciphered again for its new place.
TEST(EditorConfigServicio, CompaniesMovedToAnotherSubkeyKeepTheirValuesAndPasswords)
{
    Almacen a;
    llena(a);
    auto config = a.abre();
    TConfigEditor d = LeeConfigEditor(*config);
    // Company 2 becomes the first entry and will be saved in subkey 1. Its enciphered text cannot
    // just be moved along, since a password deciphers only in the subkey it was written for.
    d.Empresas.erase(d.Empresas.begin());
    GuardaConfigEditor(*config, d);
    TListaConfigEmpresa lista;
    a.abre()->LeeConfigEmpresa(lista);
    ASSERT_EQ(lista.size(), 1u);
    EXPECT_EQ(lista[0]->WSOrganizationCode, QStringLiteral("ESA28000000"));
    EXPECT_EQ(lista[0]->WSPassword, QStringLiteral("en-claro"));
    EXPECT_TRUE(lista[0]->WSInvertirAE);
    // Observaciones belonged to the removed company. Finding it here would mean that the old
    // subkey 1 was written over without being emptied first, mixing two companies.
    EXPECT_FALSE(platform::Registry(a.hive()).valueExists(a.clave(QStringLiteral("1")), QStringLiteral("Observaciones")));

    // Twelve companies are written as subkeys 1 to 12 and read back in the hive's order.
    d.Empresas.clear();
    for (int i = 1; i <= 12; ++i) {
        // An entry made from scratch has no earlier subkey to bring values from; only the code is
        // filled in.
        TEmpresaEditor e;
        e.Datos.WSOrganizationCode = QStringLiteral("ORG%1").arg(i);
        d.Empresas.push_back(e);
    }
    GuardaConfigEditor(*config, d);
    const TConfigEditor leido = LeeConfigEditor(*a.abre());
    QStringList orden;
    for (const TEmpresaEditor& e : leido.Empresas)
        orden.append(e.Datos.WSOrganizationCode);
    // The hive lists subkeys as text, so "10", "11" and "12" come between "1" and "2" although
    // they were written last.
    EXPECT_EQ(orden.join(','), QStringLiteral("ORG1,ORG10,ORG11,ORG12,ORG2,ORG3,ORG4,ORG5,ORG6,ORG7,ORG8,ORG9"));

    // An empty list is a valid save: it removes every company subkey and leaves the general
    // values, as Frecuencia shows.
    d.Empresas.clear();
    GuardaConfigEditor(*config, d);
    platform::Registry reg(a.hive());
    EXPECT_TRUE(reg.subKeys(a.clave()).isEmpty());
    EXPECT_EQ(reg.readInteger(a.clave(), QStringLiteral("Frecuencia")), 60);
}

// A password that cannot be deciphered is named, and kept as stored unless a new one is typed.
TEST(EditorConfigServicio, AnUnreadablePasswordIsKeptAsStored)
{
    Almacen a;
    llena(a);
    // The "enc:" prefix marks the text as enciphered, so the reader must report it as unreadable
    // and not take it for a password in clear.
    platform::Registry(a.hive()).writeString(a.clave(QStringLiteral("1")), QStringLiteral("BDPassword"), QStringLiteral("enc:v2:roto"));
    auto config = a.abre();
    TConfigEditor d = LeeConfigEditor(*config);
    ASSERT_EQ(d.Avisos.size(), 1);
    EXPECT_TRUE(d.Avisos[0].contains(QStringLiteral("BDPassword")));
    // The field is left empty, which on its own cannot be told from a password that was never set;
    // the notice above is what tells the user.
    EXPECT_TRUE(d.Empresas[0].Datos.BDContrasena.isEmpty());
    // Saved with the field still empty. Here that means "not typed again", so the stored text has
    // to go back unchanged and not be replaced by an enciphered empty password.
    GuardaConfigEditor(*config, d);
    EXPECT_EQ(platform::Registry(a.hive()).readString(a.clave(QStringLiteral("1")), QStringLiteral("BDPassword")),
              QStringLiteral("enc:v2:roto"));
    // Read again from the same store, so the second half starts from what the first save left.
    d = LeeConfigEditor(*config);
    d.Empresas[0].Datos.BDContrasena = QStringLiteral("nueva");
    GuardaConfigEditor(*config, d);
    TListaConfigEmpresa lista;
    a.abre()->LeeConfigEmpresa(lista);
    EXPECT_EQ(lista[0]->BDContrasena, QStringLiteral("nueva"));
}

TEST(EditorConfigServicio, NumbersAreCheckedWithTheirFieldNamed)
{
    EXPECT_EQ(NumeroCampo(QStringLiteral("60"), QStringLiteral("Frecuencia")), 60);
    // Spaces around the number are dropped before it is checked, and zero is accepted.
    EXPECT_EQ(NumeroCampo(QStringLiteral(" 0 "), QStringLiteral("Frecuencia")), 0);
    // In order: nothing typed, not a number, a sign, a decimal point, and a value too large, as
    // 99999999999 is beyond even an unsigned 32-bit integer (4294967295).
    for (const QString& mal : {QStringLiteral(""), QStringLiteral("abc"), QStringLiteral("-5"), QStringLiteral("1.5"),
                               QStringLiteral("99999999999")}) {
        try {
            NumeroCampo(mal, QStringLiteral("Caducidad"));
            // Reached only if the call did not throw, so a wrongly accepted value fails the test
            // by name.
            ADD_FAILURE() << mal.toStdString();
        } catch (const std::exception& e) {
            EXPECT_TRUE(TextoExcepcion(e).contains(QStringLiteral("de \"Caducidad\" no es válido"))) << TextoExcepcion(e).toStdString();
        }
    }
}

TEST(ServicioConfigVentana, EditsCompaniesChecksNumbersAndWritesOnAccept)
{
    Almacen a;
    llena(a);
    // Collects the messages that Aceptar shows, which the test reads back through texts(). It is
    // declared before the window so that it outlives it.
    ScriptedDialogs dialogs;
    auto config = a.abre();
    TfrmServicioConfig w(*config, ParametrosEditorPortic());
    w.show();
    // Lets the event loop run until the window is on screen, before it is photographed and typed
    // into.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Configurar Velmora Portic"));
    ASSERT_EQ(w.Empresas()->count(), 2);
    EXPECT_EQ(w.Empresas()->tabText(0), QStringLiteral("ESB46123456"));
    EXPECT_EQ(w.Edit(QStringLiteral("edtFrecuencia"))->text(), QStringLiteral("60"));
    // The stored level is the number 2; the window shows it by its caption.
    EXPECT_EQ(w.NivelRegistro()->currentText(), QStringLiteral("Información"));
    // The echo mode hides the password on screen only; text() still returns what was typed or
    // loaded, as the next check relies on.
    EXPECT_EQ(w.Edit(QStringLiteral("edtWSPassword"))->echoMode(), QLineEdit::Password);
    EXPECT_EQ(w.Edit(QStringLiteral("edtWSPassword"))->text(), QStringLiteral("clave-ws-1"));
    EXPECT_TRUE(w.WSTest()->isChecked());

    // The picture goes to the documentation folder only when VELMORA_UPDATE_SCREENSHOTS is set,
    // even to an empty value. An ordinary run writes it to the temporary folder and leaves the
    // source tree alone.
    const QImage shot = w.grab().toImage();
    const QString out = qEnvironmentVariableIsSet("VELMORA_UPDATE_SCREENSHOTS")
                            ? QStringLiteral(VELMORA_SOURCE_DIR "/docs/screenshots/servicio-setup.png")
                            : QDir::temp().filePath(QStringLiteral("servicio-setup.png"));
    // QImage::save does not create folders, so the path has to exist first.
    QDir().mkpath(QFileInfo(out).absolutePath());
    EXPECT_TRUE(shot.save(out));

    // The second tab, typed into; the organization code renames its tab.
    w.Empresas()->setCurrentIndex(1);
    EXPECT_EQ(w.Edit(QStringLiteral("edtWSOrganizationCode"))->text(), QStringLiteral("ESA28000000"));
    QLineEdit* org = w.Edit(QStringLiteral("edtWSOrganizationCode"));
    // Selecting the old code makes the typed one replace it instead of being added to it.
    org->selectAll();
    // Real key events are sent, so the tab's caption has to follow the typing itself.
    QTest::keyClicks(org, QStringLiteral("ESA28999999"));
    EXPECT_EQ(w.Empresas()->tabText(1), QStringLiteral("ESA28999999"));
    w.Edit(QStringLiteral("edtBDFichero"))->setText(QStringLiteral("SEGUNDA.FDB"));
    w.Empresas()->setCurrentIndex(0);
    // Back on the first tab its own file name shows, not the one just entered for the second. That
    // entry is not lost: it is checked in the saved list at the end.
    EXPECT_EQ(w.Edit(QStringLiteral("edtBDFichero"))->text(), QStringLiteral("TRANSPORTES.FDB"));

    // A new company, then wrong numbers: each refused with its field named, nothing written.
    w.EmpresaNueva();
    ASSERT_EQ(w.Empresas()->count(), 3);
    EXPECT_TRUE(w.Empresas()->tabText(2).isEmpty());
    // The new company has become the current one, so the fields are those of the third tab.
    EXPECT_TRUE(w.Edit(QStringLiteral("edtWSUserLogin"))->text().isEmpty());
    // The code starts at "0" because an empty number would be refused on accepting.
    EXPECT_EQ(w.Edit(QStringLiteral("edtBDCodigoEmpresa"))->text(), QStringLiteral("0"));
    w.Edit(QStringLiteral("edtWSOrganizationCode"))->setText(QStringLiteral("ESB12345678"));
    // Two wrong numbers are left at once to fix the order of the checks: the general Frecuencia is
    // reported first, and the company's code only once that is right.
    w.Edit(QStringLiteral("edtBDCodigoEmpresa"))->setText(QStringLiteral("tres"));
    w.Edit(QStringLiteral("edtFrecuencia"))->setText(QStringLiteral("1 minuto"));
    // Taken after all the typing and before the first attempt, so it also serves to show that
    // editing alone writes nothing.
    const QByteArray antes = a.bytes();
    EXPECT_FALSE(w.Aceptar());
    EXPECT_EQ(dialogs.texts().last(),
              QStringLiteral("El valor \"1 minuto\" de \"Frecuencia\" no es válido: debe ser un número entero sin signo."));
    w.Edit(QStringLiteral("edtFrecuencia"))->setText(QStringLiteral("90"));
    EXPECT_FALSE(w.Aceptar());
    // An error in a company's field starts with that company's code, since the same field exists
    // on every tab.
    EXPECT_TRUE(dialogs.texts().last().startsWith(QStringLiteral("Empresa ESB12345678: El valor \"tres\" de \"Cód. empresa\"")))
        << dialogs.texts().last().toStdString();
    // Every check has to come before the first write; otherwise a refusal halfway would leave the
    // hive partly saved.
    EXPECT_EQ(a.bytes(), antes);
    EXPECT_TRUE(w.isVisible());
    w.Edit(QStringLiteral("edtBDCodigoEmpresa"))->setText(QStringLiteral("3"));
    // Success is the only case here in which Aceptar closes the window; after both refusals it
    // stayed open with the entries in place.
    EXPECT_TRUE(w.Aceptar());
    EXPECT_FALSE(w.isVisible());

    TListaConfigEmpresa lista;
    a.abre()->LeeConfigEmpresa(lista);
    ASSERT_EQ(lista.size(), 3u);
    EXPECT_EQ(lista[1]->WSOrganizationCode, QStringLiteral("ESA28999999"));
    EXPECT_EQ(lista[1]->BDFichero, QStringLiteral("SEGUNDA.FDB"));
    EXPECT_TRUE(lista[1]->WSInvertirAE) << "kept through the window";
    EXPECT_EQ(lista[2]->WSOrganizationCode, QStringLiteral("ESB12345678"));
    EXPECT_EQ(lista[2]->BDCodigoEmpresa, 3);
    EXPECT_EQ(a.abre()->LeeConfigInteger(QStringLiteral("Frecuencia")), 90);
    // The general value this test never edited is still there after a save made through the
    // window.
    EXPECT_EQ(a.abre()->LeeConfigInteger(QStringLiteral("EsperaMaximaReconexion")), 120);
}

// The Valencia build: its own key, caption and labels; an empty key opens with one empty company,
// and removing every company saves none.
TEST(ServicioConfigVentana, ValenciaBuildOnAnEmptyKey)
{
    Almacen a;
    ScriptedDialogs dialogs;
    const TParametrosEditorServicio p = ParametrosEditorValencia();
    // The store must be opened on the service named in the parameters; with the default it would
    // use the other service's key.
    auto config = a.abre(QString(), p.Servicio);
    TfrmServicioConfig w(*config, p);
    w.show();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Configurar Velmora Valenciaport"));
    // The flags gather over all the widgets found, so the captions may sit anywhere in the window.
    bool grupo = false, etiqueta = false;
    for (QGroupBox* g : w.findChildren<QGroupBox*>())
        grupo = grupo || g->title() == QStringLiteral("Valenciaport Webservice");
    for (QLabel* l : w.findChildren<QLabel*>())
        etiqueta = etiqueta || l->text() == QStringLiteral("Código PCS:");
    EXPECT_TRUE(grupo);
    EXPECT_TRUE(etiqueta);
    // The key has no companies, yet the window offers a blank one to type into.
    ASSERT_EQ(w.Empresas()->count(), 1);
    EXPECT_TRUE(w.Empresas()->tabText(0).isEmpty());
    EXPECT_EQ(w.NivelEventos()->currentText(), QStringLiteral("Error"));
    w.EmpresaEliminar();
    EXPECT_EQ(w.Empresas()->count(), 0);
    // With no tab left there is no current company, so accepting must work without reading the
    // company fields.
    EXPECT_EQ(w.Empresas()->currentIndex(), -1);
    EXPECT_TRUE(w.Aceptar());
    platform::Registry reg(a.hive());
    // Almacen::clave() would give the Portic service's key, so the key is built from the Valencia
    // service name.
    const QString clave = TConfig::claveServicio(QStringLiteral("VelmoraVlcLinkService"));
    EXPECT_TRUE(reg.keyExists(clave));
    EXPECT_TRUE(reg.subKeys(clave).isEmpty());
    // The fallback of -1 can be told from the expected 4, which proves that the level shown by
    // default as "Error" was really written.
    EXPECT_EQ(reg.readInteger(clave, QStringLiteral("NivelEventos"), -1), 4);
}

// The web service's addresses, the trusted certificates and the longest reconnection wait are
// edited with the rest; addresses and the certificate file are checked before anything is
// written.
TEST(EditorConfigServicio, AddressesCertificatesAndReconnectionWaitAreEdited)
{
    Almacen a;
    llena(a);
    const QString ca = a.dir.filePath(QStringLiteral("ca.pem"));
    QFile f(ca);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A lone header line will do: what this test turns on is whether the file exists, not what it
    // contains.
    f.write("-----BEGIN CERTIFICATE-----\n");
    f.close();
    auto config = a.abre();
    TConfigEditor d = LeeConfigEditor(*config);
    EXPECT_EQ(d.EsperaMaximaReconexion, 120);
    EXPECT_TRUE(d.WSURLProduccion.isEmpty());
    d.WSURLProduccion = QStringLiteral("https://portic.example.net/soap/servlet/rpcrouter");
    // Plain http is accepted as well as https.
    d.WSURLPruebas = QStringLiteral("http://127.0.0.1:8080/soap/servlet/rpcrouter");
    d.WSFicheroCA = ca;
    d.EsperaMaximaReconexion = 600;
    GuardaConfigEditor(*config, d);
    platform::Registry reg(a.hive());
    EXPECT_EQ(reg.readString(a.clave(), QStringLiteral("WSURLProduccion")), d.WSURLProduccion);
    EXPECT_EQ(reg.readString(a.clave(), QStringLiteral("WSURLPruebas")), d.WSURLPruebas);
    EXPECT_EQ(reg.readString(a.clave(), QStringLiteral("WSFicheroCA")), ca);
    EXPECT_EQ(reg.readInteger(a.clave(), QStringLiteral("EsperaMaximaReconexion")), 600);
    const TConfigEditor leido = LeeConfigEditor(*a.abre());
    EXPECT_EQ(leido.WSURLPruebas, d.WSURLPruebas);
    EXPECT_EQ(leido.WSFicheroCA, ca);

    // Spaces around an address are removed, so the value returned, and not the text typed, is the
    // one to store.
    EXPECT_EQ(DireccionCampo(QStringLiteral(" https://a.b/c "), QStringLiteral("URL producción")), QStringLiteral("https://a.b/c"));
    // An empty address is allowed and stays empty.
    EXPECT_EQ(DireccionCampo(QString(), QStringLiteral("URL producción")), QString());
    // One case for each rule: another scheme, no scheme at all, and a scheme with no server after
    // it.
    for (const QString& mala : {QStringLiteral("ftp://a.b/"), QStringLiteral("portic.net"), QStringLiteral("https://")}) {
        try {
            DireccionCampo(mala, QStringLiteral("URL pruebas"));
            ADD_FAILURE() << mala.toStdString();
        } catch (const std::exception& e) {
            // The message quotes the address as it was given, so the whole text can be compared
            // for each case.
            EXPECT_EQ(TextoExcepcion(e), QStringLiteral("La dirección \"%1\" de \"URL pruebas\" no es válida: debe empezar por "
                                                        "https:// (o http://) seguido del servidor.").arg(mala));
        }
    }
    EXPECT_EQ(FicheroCampo(ca, QStringLiteral("Certificados CA")), ca);
    try {
        FicheroCampo(a.dir.filePath(QStringLiteral("no-esta.pem")), QStringLiteral("Certificados CA"));
        ADD_FAILURE();
    } catch (const std::exception& e) {
        // Only the end is compared, because the start of the path is a temporary folder that
        // changes from run to run.
        EXPECT_TRUE(TextoExcepcion(e).endsWith(QStringLiteral("no-esta.pem\" de \"Certificados CA\" no existe.")));
    }
}

TEST(ServicioConfigVentana, ConnectionFieldsAreShownCheckedAndWritten)
{
    Almacen a;
    llena(a);
    ScriptedDialogs dialogs;
    auto config = a.abre();
    // The captions are Valencia's but the store is on the Portic key: the store alone decides
    // where values are read and written, as the final reads through a.abre() confirm.
    TfrmServicioConfig w(*config, ParametrosEditorValencia());
    w.show();
    EXPECT_EQ(w.Edit(QStringLiteral("edtEsperaMaximaReconexion"))->text(), QStringLiteral("120"));
    // llena stores no PlazoRevision, so 300 is the default for a missing value.
    EXPECT_EQ(w.Edit(QStringLiteral("edtPlazoRevision"))->text(), QStringLiteral("300")) << "the turn's deadline by default";
    EXPECT_TRUE(w.Edit(QStringLiteral("edtWSURLProduccion"))->text().isEmpty());
    // The address lacks its scheme, which is the one thing the corrected text below adds.
    w.Edit(QStringLiteral("edtWSURLPruebas"))->setText(QStringLiteral("test.valenciaportpcs.net/services/"));
    const QByteArray antes = a.bytes();
    EXPECT_FALSE(w.Aceptar());
    EXPECT_TRUE(dialogs.texts().last().contains(QStringLiteral("de \"URL pruebas\" no es válida"))) << dialogs.texts().last().toStdString();
    EXPECT_EQ(a.bytes(), antes);
    w.Edit(QStringLiteral("edtWSURLPruebas"))->setText(QStringLiteral("https://test.valenciaportpcs.net/services/"));
    // With the address now right, the missing certificate file is the next thing to be refused.
    w.Edit(QStringLiteral("edtWSFicheroCA"))->setText(a.dir.filePath(QStringLiteral("falta.pem")));
    EXPECT_FALSE(w.Aceptar());
    EXPECT_TRUE(dialogs.texts().last().contains(QStringLiteral("de \"Certificados CA\" no existe."))) << dialogs.texts().last().toStdString();
    // Clearing the field takes the file out of the checks, since no certificate file has to be
    // given.
    w.Edit(QStringLiteral("edtWSFicheroCA"))->clear();
    w.Edit(QStringLiteral("edtEsperaMaximaReconexion"))->setText(QStringLiteral("900"));
    w.Edit(QStringLiteral("edtPlazoRevision"))->setText(QStringLiteral("-5"));
    EXPECT_FALSE(w.Aceptar());
    // The message names the field by its caption in the window, "Plazo por empresa", while the
    // value is stored as PlazoRevision.
    EXPECT_TRUE(dialogs.texts().last().contains(QStringLiteral("Plazo por empresa"))) << dialogs.texts().last().toStdString();
    w.Edit(QStringLiteral("edtPlazoRevision"))->setText(QStringLiteral("120"));
    EXPECT_TRUE(w.Aceptar());
    auto g = a.abre();
    EXPECT_EQ(g->LeeConfigString(QStringLiteral("WSURLPruebas")), QStringLiteral("https://test.valenciaportpcs.net/services/"));
    EXPECT_EQ(g->LeeConfigInteger(QStringLiteral("EsperaMaximaReconexion")), 900);
    EXPECT_EQ(g->LeeConfigInteger(QStringLiteral("PlazoRevision")), 120);
}

// The settings folder ($VELMORA_ETC) does not exist yet: the editor opens on empty settings and
// its first save makes the folder.
TEST(ServicioConfigVentana, WorksWhereTheSettingsFolderDoesNotExistYet)
{
    QTemporaryDir dir;
    // Three levels are missing, so the first save has to make the whole path and not just the last
    // folder.
    const QString etc = dir.filePath(QStringLiteral("no/existe/velmora"));
    ScriptedDialogs dialogs;
    TConfig config(kServicio, QString(), etc + QStringLiteral("/registry.json"),
                   std::make_unique<platform::SecretStore>(etc + QStringLiteral("/secret.key")));
    EXPECT_TRUE(config.problema().isEmpty()) << config.problema().toStdString();
    TfrmServicioConfig w(config, ParametrosEditorPortic());
    w.show();
    // Typed straight into the blank company that the window opens with; no new one has to be
    // added.
    w.Edit(QStringLiteral("edtWSOrganizationCode"))->setText(QStringLiteral("ESB1"));
    w.Edit(QStringLiteral("edtWSPassword"))->setText(QStringLiteral("secreta"));
    EXPECT_TRUE(w.Aceptar()) << dialogs.texts().join('\n').toStdString();
    TListaConfigEmpresa lista;
    // A second SecretStore reads the key from the file, so this also proves that the key made on
    // the first save was kept there and not just in memory.
    TConfig(kServicio, QString(), etc + QStringLiteral("/registry.json"), std::make_unique<platform::SecretStore>(etc + QStringLiteral("/secret.key")))
        .LeeConfigEmpresa(lista);
    ASSERT_EQ(lista.size(), 1u);
    EXPECT_EQ(lista[0]->WSPassword, QStringLiteral("secreta"));
}
