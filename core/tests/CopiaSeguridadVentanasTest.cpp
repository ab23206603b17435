// The backup dialog, its progress window and the restore warning, on the offscreen platform.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "testsupport/TestDatabase.h"
#include "widgets/WindowRegistry.h"

#include "core/tests/ScriptedDialogs.h"
#include "core/ui/CopiaSeguridadVentanas.h"
#include "platform/Registry.h"
#include "testsupport/TestDatabase.h"
#include "base/Reloj.h"

using namespace Qt::StringLiterals;
using testsupport::TestDatabase;

// Sixteen blinks of half a second make the eight seconds, so the test drives the count itself and
// looks at the button on both sides of the sixteenth.
TEST(CopiaSeguridadVentanas, ElAvisoSoloDejaSobreescribirTrasOchoSegundos)
{
    TFrmBakAvisoRestaurar w(QDate(2024, 3, 15));
    // The blinks are counted here by hand: the window's own half-second timer would add
    // its ticks on a loaded machine (the next test watches that timer).
    ASSERT_NE(w.findChild<QTimer*>(), nullptr);
    w.findChild<QTimer*>()->stop();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(w.windowTitle(), u"Confirmación de restauración"_s);
    EXPECT_FALSE(w.BotonSi()->isEnabled());
    EXPECT_TRUE(w.BotonNo()->isDefault());
    // Fifteen blinks stand for 7.5 seconds, the last moment at which "Sí" must still refuse a
    // click; the single call further down makes 16 x 0.5 = 8 seconds.
    for (int i = 0; i < 15; ++i) w.Parpadea();
    EXPECT_FALSE(w.BotonSi()->isEnabled());
    w.Parpadea();
    EXPECT_TRUE(w.BotonSi()->isEnabled());
    // From then on the warning stays in sight.
    EXPECT_TRUE(w.Precaucion()->isVisible());
    // An odd number matters here: if the label still toggled, three more blinks would leave it
    // hidden, while two or four would bring it back and prove nothing.
    for (int i = 0; i < 3; ++i) w.Parpadea();
    EXPECT_TRUE(w.Precaucion()->isVisible());
    // Escape answers "No".
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_EQ(w.result(), QDialog::Rejected);
}

// Leaves the window's own timer running, which the test above stops, and proves that it really
// drives the blinking.
TEST(CopiaSeguridadVentanas, ElAvisoParpadeaCadaMedioSegundo)
{
    TFrmBakAvisoRestaurar w(QDate(2024, 3, 15));
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // The state is read, not assumed, because a tick may already have come while the window was
    // being exposed.
    const bool antes = w.Precaucion()->isVisible();
    // The macro keeps the event loop turning while it waits, so the timer can fire; 1500 ms leaves
    // room for about three ticks of half a second.
    QTRY_VERIFY_WITH_TIMEOUT(w.Precaucion()->isVisible() != antes, 1500);
    EXPECT_FALSE(w.BotonSi()->isEnabled());
}

// Gives each test its own database, work folders and settings store, so a date or folder
// remembered by one test can't reach another.
class CopiaSeguridadDialogo : public ::testing::Test {
protected:
    // The dialog is given a function that calls this, not a ready set of parameters, so a test can
    // alter the values or throw in their place. Both company routes point at the same work folder.
    TParametrosCopia Parametros()
    {
        TParametrosCopia p;
        p.BD = d.params();
        p.RutaLocal = trabajo.path();
        p.RutaUNC = trabajo.path();
        p.Clave = u"secreta"_s;
        p.CarpetaTemporal = temporal.path();
        return p;
    }

    TestDatabase d;
    // These folders must stay declared above the settings store: members are built in order of
    // declaration, and the store's initialiser asks hive for its path.
    QTemporaryDir trabajo, temporal, destino, hive;
    platform::Registry usuario{hive.filePath(u"registry.json"_s)};
};

TEST_F(CopiaSeguridadDialogo, CreaLaCopiaEnUnaCarpetaPorCopiaYRecuerdaLaElegida)
{
    ScriptedDialogs dialogos;
    // The false selects the ordinary mode with a folder chosen by the user; the cloud test passes
    // true.
    TFrmBakMain w([this] { return Parametros(); }, false, &usuario);
    w.show();
    EXPECT_EQ(w.UltimaCopia()->text(), u"Nunca se ha hecho copia de seguridad"_s);
    w.SeleccionaCarpeta(destino.path());
    EXPECT_EQ(w.CarpetaSeleccionada(), QDir::cleanPath(destino.path()));
    w.CarpetaPorCopia()->setChecked(true);
    QString final, titulo;
    // CrearCopia hands its progress window to this hook, which has to show it, wait for the end
    // and close it. The captured locals are filled while CrearCopia is still running.
    w.MuestraProgreso = [&](TFrmBakBackup& p) {
        p.show();
        // Waiting here also processes the events the run needs. On a timeout the macro leaves the
        // lambda, final stays empty and the comparison after CrearCopia fails.
        QTRY_VERIFY_WITH_TIMEOUT(p.Terminado(), 120000);
        final = p.TextoPaso()->text();
        titulo = p.windowTitle();
        EXPECT_EQ(p.Boton()->text(), u"Aceptar"_s);
        EXPECT_EQ(p.Barra()->value(), p.Barra()->maximum());
        // The same button that cancels a running copy closes the window once the run is over,
        // hence the check of its caption before the click.
        QTest::mouseClick(p.Boton(), Qt::LeftButton);
        EXPECT_FALSE(p.isVisible());
    };
    w.CrearCopia();
    EXPECT_EQ(final, u"Copia de seguridad generada correctamente"_s);
    EXPECT_EQ(titulo, u"Creando copia de seguridad"_s);
    // With one folder per copy ticked, the files go into a subfolder named after the day, such as
    // "Copia Velmora 2024-03-15" for 15 March 2024.
    const QDir copia(QDir(destino.path()).filePath(u"Copia Velmora "_s + reloj::hoy().toString(u"yyyy-MM-dd"_s)));
    EXPECT_TRUE(copia.exists(u"cabeza.vMb"_s));
    EXPECT_TRUE(copia.exists(u"vMbackup.001"_s));
    // What is remembered is the folder the user chose, not the dated subfolder; otherwise the next
    // copy would be nested inside this one.
    EXPECT_EQ(LeeUltimaCarpeta(usuario), QDir::cleanPath(destino.path()));
    EXPECT_TRUE(w.UltimaCopia()->text().startsWith(u"Última copia de seguridad: "_s));
}

// A cancelled run must leave no volume in the destination, no file in the temporary folder and no
// date of a last copy.
TEST_F(CopiaSeguridadDialogo, CancelarDetieneLaCopia)
{
    ScriptedDialogs dialogos;
    TFrmBakMain w([this] { return Parametros(); }, false, &usuario);
    w.SeleccionaCarpeta(destino.path());
    QString final;
    w.MuestraProgreso = [&](TFrmBakBackup& p) {
        // The user presses "Cancelar" as soon as the run shows its first step.
        QObject::connect(&p.Copia(), &TCopiaSeguridad::Paso, &p, [&p] {
            // Paso can arrive again after the click, when the button may no longer read
            // "Cancelar"; without this test a later step would press whatever the button has
            // become.
            if (p.Boton()->text() == u"Cancelar"_s) QTest::mouseClick(p.Boton(), Qt::LeftButton);
        });
        p.show();
        QTRY_VERIFY_WITH_TIMEOUT(p.Terminado(), 120000);
        final = p.TextoPaso()->text();
        EXPECT_TRUE(p.Cancelado());
        p.accept();
    };
    w.CrearCopia();
    EXPECT_EQ(final, u"Generación de copia de seguridad cancelada"_s);
    EXPECT_TRUE(QDir(destino.path()).entryList(QDir::Files).filter(u"vMbackup"_s).isEmpty());
    EXPECT_TRUE(QDir(temporal.path()).entryList(QDir::Files).isEmpty());
    // The stored date is what the dialog reports as the last copy, so a cancelled run must not set
    // it.
    EXPECT_FALSE(LeeUltimaCopia(usuario));
}

TEST_F(CopiaSeguridadDialogo, EnModoNubeSoloSeCreaLaCopiaEnLaRutaDeLaEmpresa)
{
    ScriptedDialogs dialogos;
    QTemporaryDir nube;
    // The lambda holds nube by reference, so the folder is declared before the window and outlives
    // it.
    TFrmBakMain w(
        [&] {
            TParametrosCopia p = Parametros();
            p.RutaUNC = nube.path();
            p.RutaLocal = nube.path();
            return p;
        },
        true, &usuario);
    w.show();
    // isVisible is false for every child of a window not yet shown, so these checks mean something
    // only after show(); the visible "Crear" button confirms it.
    EXPECT_FALSE(w.Dispositivo()->isVisible());
    EXPECT_FALSE(w.BotonRestaurar()->isVisible());
    EXPECT_TRUE(w.BotonCrear()->isVisible());
    w.MuestraProgreso = [](TFrmBakBackup& p) {
        p.show();
        QTRY_VERIFY_WITH_TIMEOUT(p.Terminado(), 120000);
        p.accept();
    };
    w.CrearCopia();
    EXPECT_TRUE(QDir(nube.path()).exists(u"cabeza.vMb"_s));
    // No folder was chosen in this mode, so none is recorded as the last one.
    EXPECT_TRUE(LeeUltimaCarpeta(usuario).isEmpty());
}

TEST_F(CopiaSeguridadDialogo, NuevaCarpetaCreaSoloDentroDeLaSeleccionada)
{
    ScriptedDialogs dialogos;
    TFrmBakMain w([this] { return Parametros(); }, false, &usuario);
    w.SeleccionaCarpeta(destino.path());
    // The answer to the name prompt is queued before the call, because NuevaCarpeta asks for it
    // while it runs.
    dialogos.textInputs.push_back(u"../fuera"_s);
    w.NuevaCarpeta();
    // value(0) gives an empty string when no message was shown, so a missing message fails the
    // comparison instead of reading past the list.
    EXPECT_EQ(dialogos.texts().value(0), u"El nombre de la carpeta no es válido."_s);
    EXPECT_FALSE(QDir(destino.path() + u"/../fuera"_s).exists());
    dialogos.textInputs.push_back(u"Copia Velmora"_s);
    w.NuevaCarpeta();
    // A valid name does two things: the folder is created on disk and becomes the selected one.
    EXPECT_EQ(w.CarpetaSeleccionada(), QDir::cleanPath(destino.path() + u"/Copia Velmora"_s));
    EXPECT_TRUE(QDir(destino.path()).exists(u"Copia Velmora"_s));
}

TEST_F(CopiaSeguridadDialogo, UnosAjustesIlegiblesSeDicenSinEmpezarLaCopia)
{
    ScriptedDialogs dialogos;
    // The return type is spelled out because a lambda that only throws would be deduced as
    // returning void.
    TFrmBakMain w([]() -> TParametrosCopia { throw std::runtime_error("No se puede recuperar el dato de configuración Ficheros.Password"); },
                  false, &usuario);
    w.SeleccionaCarpeta(destino.path());
    bool mostrada = false;
    w.MuestraProgreso = [&](TFrmBakBackup&) { mostrada = true; };
    w.CrearCopia();
    w.RestaurarCopia();
    EXPECT_FALSE(mostrada);
    // One message for CrearCopia and one for RestaurarCopia: each asks for the settings, reports
    // the failure and stops before any progress window.
    EXPECT_EQ(dialogos.texts().size(), 2);
    EXPECT_TRUE(dialogos.texts().value(0).contains(u"Ficheros.Password"_s));
}

TEST_F(CopiaSeguridadDialogo, RestauraTrasConfirmarEnLaVentanaRoja)
{
    ScriptedDialogs dialogos;
    // The row is saved in the copy and then deleted from the live table, so the count of 1 at the
    // end can come only from the restore.
    testsupport::exec(d.connection(), u"CREATE TABLE PRUEBA (ID INTEGER)"_s);
    testsupport::exec(d.connection(), u"INSERT INTO PRUEBA VALUES (1)"_s);
    {
        TCopiaSeguridad copia(Parametros());
        copia.EjecutaBackup(destino.path());
        ASSERT_FALSE(copia.Error());
    }
    testsupport::exec(d.connection(), u"DELETE FROM PRUEBA"_s);

    TFrmBakMain w([this] { return Parametros(); }, false, &usuario);
    w.SeleccionaCarpeta(destino.path());
    // The restore replaces the database this connection is using, so the test lends its connection
    // to be closed and opened again; the last query needs it open.
    w.CierraConexiones = [this] { d.connection().close(); };
    w.ReabreConexiones = [this] { d.connection().open(d.params()); };
    // The warning is answered once its button wakes: sixteen blinks, then "Sí".
    int avisos = 0;
    // The warning is up while RestaurarCopia is still running, so it has to be answered from a
    // timer that fires inside that call.
    QTimer vigia;
    QObject::connect(&vigia, &QTimer::timeout, [&] {
        // The cast gives null when no modal window is up or when it is a different one, and that
        // tick then does nothing.
        if (auto* aviso = qobject_cast<TFrmBakAvisoRestaurar*>(QApplication::activeModalWidget())) {
            ++avisos;
            EXPECT_FALSE(aviso->BotonSi()->isEnabled());
            for (int i = 0; i < 16; ++i) aviso->Parpadea();
            QTest::mouseClick(aviso->BotonSi(), Qt::LeftButton);
        }
    });
    vigia.start(20);
    QString final, titulo;
    w.MuestraProgreso = [&](TFrmBakBackup& p) {
        p.show();
        QTRY_VERIFY_WITH_TIMEOUT(p.Terminado(), 120000);
        final = p.TextoPaso()->text();
        titulo = p.windowTitle();
        p.accept();
    };
    w.RestaurarCopia();
    // Exactly one: a warning shown twice, or left open after "Sí", would be counted again by a
    // later tick.
    EXPECT_EQ(avisos, 1);
    EXPECT_EQ(titulo, u"Restaurando copia de seguridad"_s);
    EXPECT_EQ(final, u"Copia de seguridad restaurada correctamente"_s) << dialogos.texts().join(u" | "_s).toStdString();
    EXPECT_EQ(testsupport::scalar(d.connection(), u"SELECT COUNT(*) FROM PRUEBA"_s).toInt(), 1);
}

TEST_F(CopiaSeguridadDialogo, RestaurarDeUnaCarpetaSinCopiaTerminaConUnErrorClaro)
{
    // Every question answered with its default button, "Aceptar" to each medium prompt.
    ScriptedDialogs dialogos;
    TFrmBakMain w([this] { return Parametros(); }, false, &usuario);
    w.SeleccionaCarpeta(destino.path());
    // Counts the requests to close the database, which must stay at zero when there is no copy to
    // restore.
    int cierres = 0;
    w.CierraConexiones = [&] { ++cierres; };
    QString final;
    bool terminada = false;
    w.MuestraProgreso = [&](TFrmBakBackup& p) {
        p.show();
        QTRY_VERIFY_WITH_TIMEOUT(p.Terminado(), 60000);
        terminada = true;
        final = p.TextoPaso()->text();
        p.accept();
    };
    w.RestaurarCopia();
    ASSERT_TRUE(terminada);
    EXPECT_EQ(final, u"Error restaurando copia de seguridad"_s);
    const QStringList textos = dialogos.texts();
    // The prompt for the first disk comes twice before the restore gives up; the failure message
    // prints the whole dialogue.
    EXPECT_EQ(textos.count(u"Inserte el disco Copia de seguridad nº 1"_s), 2) << textos.join(u" | "_s).toStdString();
    ASSERT_FALSE(textos.isEmpty());
    EXPECT_EQ(textos.last(), u"No se ha encontrado ninguna copia de seguridad en la carpeta "_s
                                 + QDir::toNativeSeparators(QDir::cleanPath(destino.path())) + u".\r\nElija la carpeta o el disco que contiene la copia."_s);
    EXPECT_EQ(cierres, 0);
    // RDB$DATABASE is Firebird's own one-row table, so a count of 1 shows that the connection
    // still works.
    EXPECT_EQ(testsupport::scalar(d.connection(), u"SELECT COUNT(*) FROM RDB$DATABASE"_s).toInt(), 1);
}

TEST(CopiaSeguridadMenu, ElMenuPrincipalTieneAbridor)
{
    // The name can be looked up only after this call has registered it.
    InstalaVentanaCopiaSeguridad();
    EXPECT_TRUE(static_cast<bool>(widgets::opener(u"FrmBakMain"_s)));
}

// What a restore says about the ledger: nothing when it came back or there is none; the office's
// own (not in the copies) named; ours, left out of a copy made without it, named too.
TEST(CopiaSeguridadContabilidad, ElAvisoDiceQueLibroNoHaVueltoConLaCopia)
{
    // The first field is the file name looked for among the restored ones, the second the words
    // that open the notice. With "Contabilidad.fbk" restored the notice is empty; with
    // "Backup.fbk" alone it appears.
    const QList<TBaseCopia> propia{TBaseCopia{u"Contabilidad.fbk"_s, u"La contabilidad CONTABILIDAD.FDB"_s, {}}};
    const QDate fecha(2026, 6, 30);
    // The date is formatted through the default locale, so the expected text follows the machine
    // the test runs on.
    const QString desde = u"los asientos hechos desde el "_s + QLocale().toString(fecha, QLocale::ShortFormat)
        + u", día de la copia, siguen en ella y no se corresponden con los documentos restaurados, que vuelven a estar sin asiento."_s;
    const struct {
        QString ajena;
        QList<TBaseCopia> propias;
        QStringList restauradas;
        QString aviso;
    } casos[] = {
        {QString(), {}, {u"Backup.fbk"_s}, QString()},
        {QString(), propia, {u"Backup.fbk"_s, u"Contabilidad.fbk"_s}, QString()},
        {QString(), propia, {u"Backup.fbk"_s}, u"La contabilidad CONTABILIDAD.FDB no está en esta copia, hecha sin ella: "_s + desde},
        {u"servidor:/datos/OFICINA.FDB"_s, {}, {u"Backup.fbk"_s},
         u"La contabilidad servidor:/datos/OFICINA.FDB no se guarda en las copias de la empresa (es de otro programa, o está en otro "
         u"servidor): "_s + desde},
    };
    for (const auto& c : casos)
        EXPECT_EQ(AvisoContabilidadRestaurada(c.ajena, c.propias, c.restauradas, fecha), c.aviso) << c.restauradas.join(u',').toStdString();
}
