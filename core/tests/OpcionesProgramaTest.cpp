// "Opciones del programa": the backup password set there lets "Crear copia" run; the password
// is stored enciphered, never in the clear; the update server is checked and stored.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "core/ActualizacionWeb.h"
#include "core/Configuracion.h"
#include "core/CopiaSeguridad.h"
#include "core/tests/ScriptedDialogs.h"
#include "core/ui/CopiaSeguridadVentanas.h"
#include "core/ui/OpcionesPrograma.h"
#include "platform/Registry.h"
#include "testsupport/TestDatabase.h"

using namespace Qt::StringLiterals;
using testsupport::TestDatabase;

namespace {

void escribe(QLineEdit* e, const QString& texto)
{
    e->clear();
    QTest::keyClicks(e, texto);
}

// Whether any file under the folder holds the text as it was typed.
bool EnClaro(const QString& carpeta, const QByteArray& texto)
{
    QDirIterator it(carpeta, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains(texto)) return true;
    }
    return false;
}

class OpcionesPrograma : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        qputenv("VELMORA_ETC", etc.path().toLocal8Bit());
        qputenv("VELMORA_HOME", home.path().toLocal8Bit());
        // With Velmora.ini beside the program, or the machine hive.
        if (GetParam()) {
            QFile ini(programa.filePath(u"Velmora.ini"_s));
            ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
            ini.write("[Opciones]\r\nEsNube=0\r\n");
        }
        InicializaConfiguracion(programa.path());
    }
    void TearDown() override
    {
        CierraConfiguracion();
        qunsetenv("VELMORA_ETC");
        qunsetenv("VELMORA_HOME");
    }

    QTemporaryDir etc, home, programa, trabajo, temporal, destino, hive;
    ScriptedDialogs dialogos;
};

} // namespace

TEST_P(OpcionesPrograma, CrearCopiaRunsOnceThePasswordIsSetInTheWindow)
{
    TestDatabase d;
    platform::Registry usuario{hive.filePath(u"registry.json"_s)};
    // As the program's opener gives them: the password read from the store at each copy.
    const auto parametros = [&] {
        TParametrosCopia p;
        p.BD = d.params();
        p.RutaLocal = trabajo.path();
        p.RutaUNC = trabajo.path();
        p.CarpetaTemporal = temporal.path();
        p.Clave = LeeClaveCopias();
        return p;
    };
    QString final;
    TFrmBakMain w(parametros, false, &usuario);
    w.show();
    w.SeleccionaCarpeta(destino.path());
    w.MuestraProgreso = [&](TFrmBakBackup& p) {
        p.show();
        QTRY_VERIFY_WITH_TIMEOUT(p.Terminado(), 120000);
        final = p.TextoPaso()->text();
        QTest::mouseClick(p.Boton(), Qt::LeftButton);
    };
    w.CrearCopia();
    EXPECT_EQ(final, u"Error generando copia de seguridad"_s);
    EXPECT_EQ(dialogos.texts(), QStringList{u"No se ha configurado la contraseña de las copias de seguridad."_s});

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
        for (const Caso& c : casos) {
            SCOPED_TRACE(c.clave);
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
    EXPECT_FALSE(EnClaro(programa.path(), "Copias-2027")) << "never stored in the clear";
    EXPECT_FALSE(EnClaro(etc.path(), "Copias-2027"));
    const TOrigenActualizacion origen = LeeOrigenActualizacion();
    EXPECT_EQ(origen.Url, u"https://velmora.ejemplo.es/velmora/actualizacion-beta/"_s);
    {
        // Shown again: the password is set, the server kept, and an empty password box keeps it.
        TfrmOpcionesPrograma o;
        EXPECT_EQ(o.estadoClave->text(), TfrmOpcionesPrograma::kClaveConfigurada);
        EXPECT_TRUE(o.claveCopias->text().isEmpty());
        EXPECT_EQ(o.servidor->text(), u"https://velmora.ejemplo.es/"_s);
        EXPECT_TRUE(o.canalBeta->isChecked());
        o.canalBeta->setChecked(false);
        o.accept();
        EXPECT_EQ(LeeClaveCopias(), u"Copias-2027"_s);
        EXPECT_FALSE(LeeOrigenActualizacion().Beta);
    }

    final.clear();
    w.CrearCopia();
    EXPECT_EQ(final, u"Copia de seguridad generada correctamente"_s) << dialogos.texts().join('|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Almacenes, OpcionesPrograma, ::testing::Values(true, false),
                         [](const auto& i) { return std::string(i.param ? "Ini" : "Registro"); });
