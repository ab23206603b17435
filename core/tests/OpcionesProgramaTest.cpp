// "Opciones del programa": the backup password set there lets "Crear copia" run; the password
// is stored enciphered, never in the clear; the update server is checked and stored.
#include <gtest/gtest.h>
#include <zip.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QApplication>

#include "core/ActualizacionWeb.h"
#include "core/Configuracion.h"
#include "core/CatalogoPermisos.h"
#include "core/CopiaSeguridad.h"
#include "core/OpcionesPrograma.h"
#include "core/Seguridad.h"
#include "core/tests/ScriptedDialogs.h"
#include "core/ui/CopiaSeguridadVentanas.h"
#include "core/ui/OpcionesPrograma.h"
#include "platform/Registry.h"
#include "platform/SecretStore.h"
#include "platform/Settings.h"
#include "testsupport/TestDatabase.h"

using namespace Qt::StringLiterals;
using testsupport::TestDatabase;

namespace {

void escribe(QLineEdit* e, const QString& texto)
{
    // keyClicks adds to what the box already holds, so it is emptied first. The text goes in as
    // key events, like a user's typing.
    e->clear();
    QTest::keyClicks(e, texto);
}

// Whether any file under the folder holds the text as it was typed.
bool EnClaro(const QString& carpeta, const QByteArray& texto)
{
    // The search is on raw bytes, so it finds the text only in the encoding it is given; the
    // passwords looked for are plain ASCII, which reads the same in Latin-1 and UTF-8. A file that
    // cannot be opened is passed over.
    QDirIterator it(carpeta, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains(texto)) return true;
    }
    return false;
}

// Whether the copy's archive (one volume) opens and reads whole with the password.
bool SeAbreCon(const QString& volumen, const char* clave)
{
    // The first entry is read to its end because opening it proves too little: zip's check at
    // opening is short, so a wrong password can pass it and show up only as an error while reading
    // or closing.
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(volumen).constData(), ZIP_RDONLY, &err);
    if (!z) return false;
    zip_file_t* f = zip_fopen_index_encrypted(z, 0, 0, clave);
    bool bien = f != nullptr;
    char buf[65536];
    while (bien) {
        // zip_fread gives the bytes read, 0 at the end and -1 on an error; both of the last two
        // leave the loop, but only the error makes the result false.
        const zip_int64_t n = zip_fread(f, buf, sizeof buf);
        if (n < 0) bien = false;
        if (n <= 0) break;
    }
    if (f && zip_fclose(f) != 0) bien = false;
    // Closes the archive without writing anything, after the entry has been closed.
    zip_discard(z);
    return bien;
}

// The parameter picks where the settings live: true for Velmora.ini beside the program, false for
// the machine hive. A fixture object is built for each test and value, so every run starts with
// empty folders and nothing configured.
class OpcionesPrograma : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        // Set before InicializaConfiguracion, so the configuration starts with the temporary
        // folders already in place.
        qputenv("VELMORA_ETC", etc.path().toLocal8Bit());
        qputenv("VELMORA_HOME", home.path().toLocal8Bit());
        // With Velmora.ini beside the program, or the machine hive.
        if (GetParam()) {
            // The file has to exist before the configuration starts, since its presence is all
            // that differs between the two runs.
            QFile ini(programa.filePath(u"Velmora.ini"_s));
            ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
            ini.write("[Opciones]\r\nEsNube=0\r\n");
        }
        InicializaConfiguracion(programa.path());
    }
    void TearDown() override
    {
        // The configuration is closed while its folders are still named in the environment; the
        // variables go afterwards.
        CierraConfiguracion();
        qunsetenv("VELMORA_ETC");
        qunsetenv("VELMORA_HOME");
    }

    // As the program's opener gives them: the password read from the store at each copy.
    TParametrosCopia ParametrosDeLaConfiguracion(TestDatabase& d) const
    {
        TParametrosCopia p;
        p.BD = d.params();
        p.RutaLocal = trabajo.path();
        p.RutaUNC = trabajo.path();
        p.CarpetaTemporal = temporal.path();
        // Read on each call, not kept: the tests hand the window a lambda that calls this method,
        // so a password stored after the window was built still reaches the next copy.
        p.Clave = LeeClaveCopias();
        return p;
    }

    // Each folder has one role, so a test can tell where something was written: the program's and
    // the machine's settings in `programa` and `etc`, the user's registry file in `hive`, the
    // finished copies in `destino`.
    QTemporaryDir etc, home, programa, trabajo, temporal, destino, hive;
    ScriptedDialogs dialogos;
};

} // namespace

TEST_P(OpcionesPrograma, CrearCopiaRunsOnceThePasswordIsSetInTheWindow)
{
    TestDatabase d;
    platform::Registry usuario{hive.filePath(u"registry.json"_s)};
    const auto parametros = [&] { return ParametrosDeLaConfiguracion(d); };
    QString final;
    // Built while no password is stored and kept to the end of the test; the last CrearCopia on
    // this same object shows that the password is not fixed at construction.
    TFrmBakMain w(parametros, false, &usuario);
    w.show();
    w.SeleccionaCarpeta(destino.path());
    // Stands in for the user at the progress window: waits up to two minutes with events running,
    // keeps the final step's text and presses the button. On a timeout the macro returns from the
    // lambda, `final` stays empty and the checks on it fail.
    w.MuestraProgreso = [&](TFrmBakBackup& p) {
        p.show();
        QTRY_VERIFY_WITH_TIMEOUT(p.Terminado(), 120000);
        final = p.TextoPaso()->text();
        QTest::mouseClick(p.Boton(), Qt::LeftButton);
    };
    // Without a password the copy does not start: the window says where to type it.
    w.CrearCopia();
    // `final` is filled only by the progress callback, so an empty text means that no run began.
    EXPECT_TRUE(final.isEmpty());
    EXPECT_EQ(dialogos.texts(), QStringList{u"No se ha configurado la contraseña de las copias de seguridad.\r\nEscríbala dos veces en "
                                            u"«Contraseña de las copias», en esta misma ventana."_s});

    {
        TfrmOpcionesPrograma o;
        o.show();
        EXPECT_EQ(o.windowTitle(), u"Opciones del programa"_s);
        EXPECT_EQ(o.estadoClave->text(), TfrmOpcionesPrograma::kSinClave);
        for (QLineEdit* e : {o.claveCopias, o.confirmacionClave}) EXPECT_EQ(e->echoMode(), QLineEdit::Password);
        // Refused: short, not confirmed, a server that is not https.
        struct Caso {
            const char* clave;
            const char* confirmacion;
            const char* servidor;
            QString aviso;
        } casos[] = {{"corta", "corta", "https://actualizaciones.quenvar.es/", u"La contraseña de las copias debe tener al menos 8 caracteres."_s},
                     {"Copias-2027", "Copias-2028", "https://actualizaciones.quenvar.es/", u"La contraseña de las copias y su confirmación no coinciden."_s},
                     {"Copias-2027", "Copias-2027", "http://actualizaciones.quenvar.es/",
                      u"La dirección del servidor de actualizaciones debe empezar por https:// y nombrar un servidor."_s}};
        // Each case breaks one rule only, so the warning can be tied to it: "corta" has 5
        // characters but is confirmed, the second is long enough but differs in its last digit,
        // the third has a good password and an http server. That last one also shows that a
        // refused server keeps the password from being stored.
        for (const Caso& c : casos) {
            SCOPED_TRACE(c.clave);
            // Cleared in each round, so the texts compared below are this case's alone.
            dialogos.shown.clear();
            escribe(o.claveCopias, QString::fromLatin1(c.clave));
            escribe(o.confirmacionClave, QString::fromLatin1(c.confirmacion));
            escribe(o.servidor, QString::fromLatin1(c.servidor));
            QTest::mouseClick(o.aceptar, Qt::LeftButton);
            EXPECT_EQ(dialogos.texts(), QStringList{c.aviso});
            EXPECT_TRUE(o.isVisible()) << "stays open";
            EXPECT_TRUE(LeeClaveCopias().isEmpty());
        }
        dialogos.shown.clear();
        escribe(o.claveCopias, u"Copias-2027"_s);
        escribe(o.confirmacionClave, u"Copias-2027"_s);
        escribe(o.servidor, u"https://velmora.ejemplo.es/"_s);
        o.canalBeta->setChecked(true);
        // The picture is taken only on request and only in the run with the ini file, so the
        // second run does not write the same file again.
        if (GetParam() && qEnvironmentVariableIsSet("VELMORA_UPDATE_SCREENSHOTS")) {
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&o));
            EXPECT_TRUE(o.grab().toImage().save(QStringLiteral(VELMORA_SOURCE_DIR "/docs/screenshots/opciones-programa.png")));
        }
        QTest::mouseClick(o.aceptar, Qt::LeftButton);
        EXPECT_TRUE(dialogos.texts().isEmpty()) << dialogos.texts().join('|').toStdString();
        EXPECT_FALSE(o.isVisible());
        EXPECT_TRUE(o.claveCopias->text().isEmpty());
    }
    EXPECT_EQ(LeeClaveCopias(), u"Copias-2027"_s);
    // Both places are searched whatever the parameter, so a password left in the store that is not
    // in use would be found too.
    EXPECT_FALSE(EnClaro(programa.path(), "Copias-2027")) << "never stored in the clear";
    EXPECT_FALSE(EnClaro(etc.path(), "Copias-2027"));
    const TOrigenActualizacion origen = LeeOrigenActualizacion();
    // The address is made from the server as typed, which already ends in a slash, and a path that
    // depends on the beta box.
    EXPECT_EQ(origen.Url, u"https://velmora.ejemplo.es/velmora/actualizacion-beta/"_s);
    {
        // Shown again: the password is set, the server kept, and an empty password box keeps it.
        TfrmOpcionesPrograma o;
        EXPECT_EQ(o.estadoClave->text(), TfrmOpcionesPrograma::kClaveConfigurada);
        EXPECT_TRUE(o.claveCopias->text().isEmpty());
        EXPECT_EQ(o.servidor->text(), u"https://velmora.ejemplo.es/"_s);
        EXPECT_TRUE(o.canalBeta->isChecked());
        // Changes one setting with the password box empty: the beta flag must be saved while the
        // stored password stays.
        o.canalBeta->setChecked(false);
        o.accept();
        EXPECT_EQ(LeeClaveCopias(), u"Copias-2027"_s);
        EXPECT_FALSE(LeeOrigenActualizacion().Beta);
    }

    // Emptied so that the text checked below can only come from this run.
    final.clear();
    w.CrearCopia();
    EXPECT_EQ(final, u"Copia de seguridad generada correctamente"_s) << dialogos.texts().join('|').toStdString();
}

// The password typed twice in the backup window itself: refused when it does not match, else
// stored (enciphered) and used by the copy at once; a restore only tries the typed one; a
// password another program stores meanwhile is read by the next run, with no restart.
TEST_P(OpcionesPrograma, TheBackupWindowTakesThePasswordAndReadsItWhenTheRunStarts)
{
    TestDatabase d;
    platform::Registry usuario{hive.filePath(u"registry.json"_s)};
    const auto parametros = [&] { return ParametrosDeLaConfiguracion(d); };
    QString final;
    int corridas = 0;
    TFrmBakMain w(parametros, false, &usuario);
    w.show();
    w.SeleccionaCarpeta(destino.path());
    w.MuestraProgreso = [&](TFrmBakBackup& p) {
        // Counts the runs that really reach the progress window, which is how the refused
        // passwords are shown to start none.
        ++corridas;
        p.show();
        QTRY_VERIFY_WITH_TIMEOUT(p.Terminado(), 120000);
        final = p.TextoPaso()->text();
        p.accept();
    };
    EXPECT_TRUE(w.EstadoClave()->text().startsWith(u"No se ha configurado la contraseña"_s));
    for (QLineEdit* e : {w.ClaveNueva(), w.ClaveConfirmacion()}) EXPECT_EQ(e->echoMode(), QLineEdit::Password);

    const struct {
        const char *clave, *confirmacion, *aviso;
    } rechazos[] = {{"Copias-1", "Copias-2", "La contraseña de las copias y su confirmación no coinciden."},
                    {"corta", "corta", "La contraseña de las copias debe tener al menos 8 caracteres."}};
    for (const auto& r : rechazos) {
        SCOPED_TRACE(r.clave);
        dialogos.shown.clear();
        escribe(w.ClaveNueva(), QString::fromLatin1(r.clave));
        escribe(w.ClaveConfirmacion(), QString::fromLatin1(r.confirmacion));
        w.CrearCopia();
        // The warnings are UTF-8 literals with accents, so they need fromUtf8; the passwords are
        // ASCII and can go through fromLatin1.
        EXPECT_EQ(dialogos.texts(), QStringList{QString::fromUtf8(r.aviso)});
        EXPECT_EQ(corridas, 0) << "no run starts";
        EXPECT_TRUE(LeeClaveCopias().isEmpty());
        // The boxes are emptied after a refusal too, so the next attempt has to type both again.
        EXPECT_TRUE(w.ClaveNueva()->text().isEmpty());
    }

    dialogos.shown.clear();
    escribe(w.ClaveNueva(), u"Copias-Junio-26"_s);
    escribe(w.ClaveConfirmacion(), u"Copias-Junio-26"_s);
    if (GetParam() && qEnvironmentVariableIsSet("VELMORA_UPDATE_SCREENSHOTS")) {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        EXPECT_TRUE(w.grab().toImage().save(QStringLiteral(VELMORA_SOURCE_DIR "/docs/screenshots/copia-seguridad.png")));
    }
    w.CrearCopia();
    EXPECT_EQ(final, u"Copia de seguridad generada correctamente"_s) << dialogos.texts().join('|').toStdString();
    // Opening the archive itself proves that the copy used the password just typed, not merely
    // that it was stored.
    EXPECT_TRUE(SeAbreCon(destino.filePath(u"vMbackup.001"_s), "Copias-Junio-26"));
    EXPECT_EQ(LeeClaveCopias(), u"Copias-Junio-26"_s);
    EXPECT_FALSE(EnClaro(programa.path(), "Copias-Junio-26")) << "never stored in the clear";
    EXPECT_FALSE(EnClaro(etc.path(), "Copias-Junio-26"));
    EXPECT_TRUE(w.ClaveNueva()->text().isEmpty() && w.ClaveConfirmacion()->text().isEmpty());
    EXPECT_TRUE(w.EstadoClave()->text().startsWith(u"La contraseña de las copias está configurada"_s));

    // The settings editor, another program, stores another password: the next run reads it.
    {
        // A second store over the same ini file, hive and key as the running configuration. With a
        // different layout the secret would land elsewhere and the window would go on reading the
        // June password.
        platform::SettingsStore::Layout l;
        l.iniFile = programa.filePath(u"Velmora.ini"_s);
        l.hiveFile = etc.filePath(u"registry.json"_s);
        l.registryKey = KeyInicial;
        platform::SettingsStore otro(l, platform::SecretStore::forMachine());
        otro.storeSecret(u"Opciones"_s, u"ClaveCopias"_s, u"Copias-Julio-26"_s);
    }
    // The questions come up inside CrearCopia, so the answers are queued before the call, in the
    // order they are asked.
    dialogos.answer(idOK);
    dialogos.answer(idYes); // the earlier copy in the folder is replaced
    w.CrearCopia();
    EXPECT_EQ(final, u"Copia de seguridad generada correctamente"_s) << dialogos.texts().join('|').toStdString();
    EXPECT_TRUE(SeAbreCon(destino.filePath(u"vMbackup.001"_s), "Copias-Julio-26"));
    // The old password must fail as well: that shows the archive was replaced and the new password
    // was read when this run started.
    EXPECT_FALSE(SeAbreCon(destino.filePath(u"vMbackup.001"_s), "Copias-Junio-26"));

    // A restore tries the typed password and keeps the stored one.
    dialogos.shown.clear();
    final.clear();
    escribe(w.ClaveNueva(), u"Otra-clave-99"_s);
    escribe(w.ClaveConfirmacion(), u"Otra-clave-99"_s);
    // RestaurarCopia blocks while its warning is open, so the answer has to come from a timer that
    // fires inside the warning's event loop. It looks every 20 ms and ignores any other modal
    // window; once the warning is there it runs Parpadea 16 times and presses yes.
    QTimer vigia;
    QObject::connect(&vigia, &QTimer::timeout, [] {
        if (auto* aviso = qobject_cast<TFrmBakAvisoRestaurar*>(QApplication::activeModalWidget())) {
            for (int i = 0; i < 16; ++i) aviso->Parpadea();
            QTest::mouseClick(aviso->BotonSi(), Qt::LeftButton);
        }
    });
    vigia.start(20);
    w.RestaurarCopia();
    vigia.stop();
    // The archive was made with the July password, so the typed one cannot open it and the run
    // ends in the error text. The stored password must be the July one afterwards, although
    // another was typed twice.
    EXPECT_EQ(final, u"Error restaurando copia de seguridad"_s) << dialogos.texts().join('|').toStdString();
    EXPECT_TRUE(dialogos.texts().join('|').contains(u"La contraseña de la copia de seguridad no es correcta."_s))
        << dialogos.texts().join('|').toStdString();
    EXPECT_EQ(LeeClaveCopias(), u"Copias-Julio-26"_s);
}

// The folder shown first: the last one chosen, else the company's "Copias" folder (made when
// missing), else the one in the data folder; never the home folder.
TEST_P(OpcionesPrograma, TheBackupWindowOpensOnTheCompanysBackupFolder)
{
    platform::Registry usuario{hive.filePath(u"registry.json"_s)};
    // Empty parameters are enough because no copy is started here; only the folder chosen on
    // construction is looked at.
    const auto parametros = [] { return TParametrosCopia(); };
    const QString empresa = trabajo.filePath(u"Empresa/Copias"_s);
    {
        // Neither "Empresa" nor "Copias" exists yet, so building the window has to create both
        // levels.
        TFrmBakMain w(parametros, false, &usuario, nullptr, empresa);
        EXPECT_EQ(w.CarpetaSeleccionada(), QDir::cleanPath(empresa));
        EXPECT_TRUE(QDir(empresa).exists());
    }
    // No folder at all and a network path both fall back to "Copias" under the data folder. They
    // come after the window on the company's folder, so they also show that merely opening there
    // does not record it as the last one chosen.
    for (const QString& sinCarpeta : {QString(), u"\\\\servidor\\Copias\\"_s}) {
        TFrmBakMain w(parametros, false, &usuario, nullptr, sinCarpeta);
        EXPECT_EQ(w.CarpetaSeleccionada(), QDir::cleanPath(home.filePath(u"Copias"_s))) << sinCarpeta.toStdString();
        EXPECT_NE(w.CarpetaSeleccionada(), QDir::cleanPath(QDir::homePath()));
    }
    // Comes last because a remembered folder wins over the others: the company's folder is passed
    // again below and must lose to this one.
    GuardaUltimaCarpeta(usuario, destino.path());
    TFrmBakMain w(parametros, false, &usuario, nullptr, empresa);
    EXPECT_EQ(w.CarpetaSeleccionada(), QDir::cleanPath(destino.path()));
}

// The security mode in the same window: internal security is switched on only once the first
// administrator's password is given (chosen twice while he has none), so somebody can always log
// in; a wrong or unconfirmed one, a cancelled question or no database leave the mode as it was.
TEST_P(OpcionesPrograma, InternalSecurityIsSwitchedOnWithTheFirstAdministratorsPassword)
{
    TestDatabase d;
    ASSERT_TRUE(CreaAdministradorInicial(d.connection()));
    const auto claveAdmin = [&] {
        // COALESCE turns a null password into an empty text, so "has none" is a single case for
        // the checks below.
        return testsupport::scalar(d.connection(), u"SELECT COALESCE(PASS, '') FROM SEGURIDADUSERS WHERE LOGINNAME = 'admin'"_s).toString();
    };
    // Answers the administrator's question when it shows; `pidio` tells whether it asked twice.
    struct Respuesta {
        QString clave, confirmacion;
        bool cancela = false;
    };
    // One entry for each question answered: true when it had a confirmation box, which is the form
    // shown while the administrator has no password.
    QList<bool> nuevas;
    // Must be called before the click that opens the question, since that click does not return
    // until the question is closed. The timer waits on the heap and finds the question from inside
    // its event loop.
    const auto responde = [&nuevas](const Respuesta& r) {
        auto* t = new QTimer;
        t->setInterval(20);
        QObject::connect(t, &QTimer::timeout, [t, r, &nuevas] {
            auto* c = qobject_cast<TfrmClaveAdministrador*>(QApplication::activeModalWidget());
            if (!c) return;
            // deleteLater and not delete, because this lambda is running from the timer's own
            // signal. The timer is stopped before the buttons are pressed, so one answer serves
            // one question.
            t->deleteLater();
            t->stop();
            nuevas << (c->confirmacion != nullptr);
            if (nuevas.size() == 1 && qEnvironmentVariableIsSet("VELMORA_UPDATE_SCREENSHOTS"))
                c->grab().toImage().save(QStringLiteral(VELMORA_SOURCE_DIR "/docs/screenshots/clave-administrador.png"));
            if (r.cancela) {
                QTest::mouseClick(c->cancelar, Qt::LeftButton);
                return;
            }
            escribe(c->clave, r.clave);
            // The box is a null pointer when the password is only asked once, and the answer's
            // second text is then not used.
            if (c->confirmacion) escribe(c->confirmacion, r.confirmacion);
            QTest::mouseClick(c->aceptar, Qt::LeftButton);
        });
        t->start();
    };
    const auto elige = [](TfrmOpcionesPrograma& o, const char* modo) {
        // The mode is found by the item's data, not by its position or visible text, so reordering
        // or rewording the list does not affect the test.
        o.modoSeguridad->setCurrentIndex(o.modoSeguridad->findData(QString::fromLatin1(modo)));
    };

    {
        // No database: the mode cannot go internal.
        TfrmOpcionesPrograma o;
        o.show();
        EXPECT_EQ(o.modoSeguridad->currentData().toString(), u"Abierto"_s);
        elige(o, "Interno");
        QTest::mouseClick(o.aceptar, Qt::LeftButton);
        // value(0) gives an empty text when no dialog was shown, so the check fails instead of
        // reading past the list.
        EXPECT_TRUE(dialogos.texts().value(0).startsWith(u"No se puede activar la seguridad interna sin conexión"_s))
            << dialogos.texts().join('|').toStdString();
        EXPECT_TRUE(o.isVisible());
        EXPECT_EQ(LeeModoSeguridad(), TModoSeguridad::msAbierto);
    }
    TfrmOpcionesPrograma o(nullptr, &d.connection());
    o.show();
    elige(o, "Interno");
    const struct {
        Respuesta r;
        QString aviso;
    } rechazos[] = {
        {{u"Admin-2026"_s, u"Admin-2027"_s}, TdmSeguridad::kClavesDistintas},
        {{u"corta"_s, u"corta"_s}, TdmSeguridad::kClaveCorta},
        {{QString(), QString(), true}, QString()},
    };
    // One window goes through all three refusals: a confirmation that differs, a password of 5
    // characters, and a cancelled question, which expects no warning at all. After each, the mode
    // and the administrator's empty password must be untouched.
    for (const auto& c : rechazos) {
        SCOPED_TRACE(c.r.clave.toStdString());
        dialogos.shown.clear();
        responde(c.r);
        QTest::mouseClick(o.aceptar, Qt::LeftButton);
        EXPECT_EQ(dialogos.texts(), c.aviso.isEmpty() ? QStringList() : QStringList{c.aviso});
        EXPECT_TRUE(o.isVisible());
        EXPECT_EQ(LeeModoSeguridad(), TModoSeguridad::msAbierto);
        EXPECT_TRUE(claveAdmin().isEmpty());
    }
    dialogos.shown.clear();
    responde({u"Admin-2026"_s, u"Admin-2026"_s});
    QTest::mouseClick(o.aceptar, Qt::LeftButton);
    EXPECT_TRUE(dialogos.texts().isEmpty()) << dialogos.texts().join('|').toStdString();
    EXPECT_FALSE(o.isVisible());
    EXPECT_EQ(LeeModoSeguridad(), TModoSeguridad::msInterno);
    // What is stored must be in enciphered form and also accept the typed password; either check
    // alone would let a useless value through.
    EXPECT_TRUE(ClaveCifrada(claveAdmin()));
    EXPECT_TRUE(ClaveCorrecta(u"Admin-2026"_s, claveAdmin()));
    // Three refusals and the accepted answer make four questions, each with its confirmation box.
    EXPECT_EQ(nuevas, (QList<bool>{true, true, true, true})) << "asked twice while he has none";

    // Back to open, and on again: now his password is asked once, and checked.
    {
        TfrmOpcionesPrograma a(nullptr, &d.connection());
        EXPECT_EQ(a.modoSeguridad->currentData().toString(), u"Interno"_s);
        elige(a, "Abierto");
        // Going back to open asks nothing: no answer is waiting here, and the mode changes at
        // once.
        a.accept();
        EXPECT_EQ(LeeModoSeguridad(), TModoSeguridad::msAbierto);
    }
    TfrmOpcionesPrograma b(nullptr, &d.connection());
    b.show();
    elige(b, "Interno");
    // Cleared so that the two questions of this window are counted on their own: the wrong
    // password, then the right one.
    nuevas.clear();
    dialogos.shown.clear();
    responde({u"Admin-2025"_s, QString()});
    QTest::mouseClick(b.aceptar, Qt::LeftButton);
    EXPECT_EQ(dialogos.texts(), QStringList{u"La contraseña del administrador «admin» no es correcta."_s});
    EXPECT_EQ(LeeModoSeguridad(), TModoSeguridad::msAbierto);
    responde({u"Admin-2026"_s, QString()});
    QTest::mouseClick(b.aceptar, Qt::LeftButton);
    EXPECT_EQ(LeeModoSeguridad(), TModoSeguridad::msInterno);
    EXPECT_EQ(nuevas, (QList<bool>{false, false}));
    EXPECT_TRUE(ClaveCorrecta(u"Admin-2026"_s, claveAdmin())) << "his password is not changed";
}

// Runs each test once per value, with names ending in /Ini and /Registro. Google Test accepts only
// letters, digits and underscores there, and the names must differ.
INSTANTIATE_TEST_SUITE_P(Almacenes, OpcionesPrograma, ::testing::Values(true, false),
                         [](const auto& i) { return std::string(i.param ? "Ini" : "Registro"); });
