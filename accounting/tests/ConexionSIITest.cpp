// "Conexión con el SII": the test server and the trusted roots written to the program's settings
// only when they are sound, and a company's certificate imported into the store with its password.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "accounting/tests/SiiPruebas.h"
#include "accounting/ui/ConexionSII.h"
#include "core/Configuracion.h"
#include "core/tests/ScriptedDialogs.h"

using namespace sii;

namespace {

// The certificate store works against a temporary folder and a map of passwords, and the settings
// against a temporary ini file, so each test begins with no certificate imported and no server
// configured.
class ConexionSII : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(certs.ok()) << certs.error().toStdString();
        // The file name and the subject name are different on purpose: the window lists
        // certificates by subject, while passwords are kept by file name.
        ASSERT_TRUE(certs.cliente("empresa.p12", "Transportes Velmora", "clave-p12"));
        qputenv("VELMORA_ETC", etc.path().toLocal8Bit());
        QFile ini(programa.filePath(QStringLiteral("Velmora.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // The section has no keys, so the first window has to show the defaults.
        ini.write("[SII]\r\n");
        ini.close();
        InicializaConfiguracion(programa.path());
        // Only the path is set; the folder is not created here.
        almacen.carpeta = destino.filePath(QStringLiteral("Certificados"));
        // A file without a stored password gives an empty string, not an error.
        almacen.clave = [this](const QString& f) { return claves.value(f); };
        almacen.guardaClave = [this](const QString& f, const QString& c) { claves[f] = c; };
    }
    void TearDown() override
    {
        // Settings are closed while their folder still exists; the temporary folders go later,
        // with the fixture's members.
        CierraConfiguracion();
        qunsetenv("VELMORA_ETC");
    }
    // Types key by key, as a user would, so the box also sends its editing signals. It is emptied
    // first because typing adds to what is there; an empty text just leaves it empty.
    static void escribe(QLineEdit* e, const QString& t)
    {
        e->clear();
        QTest::keyClicks(e, t);
    }

    siitest::Certificados certs;
    QTemporaryDir etc, programa, destino;
    QMap<QString, QString> claves;
    TAlmacenCertificados almacen;
    ScriptedDialogs dialogos;
};

} // namespace

// One window goes through a failed import, a good one, three refusals and an accepted save. Its
// state carries over from step to step, so the recorded dialogs are cleared before each one.
TEST_F(ConexionSII, TheCertificateIsImportedAndTheServerAndRootsStoredWhenSound)
{
    TfrmConexionSII w(almacen);
    w.show();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Conexión con el SII"));
    EXPECT_TRUE(w.servidorPruebas->text().isEmpty());
    EXPECT_EQ(w.servidorPruebas->placeholderText(), TSIIServidores().pruebas);
    EXPECT_EQ(w.clave->echoMode(), QLineEdit::Password);
    EXPECT_EQ(w.certificados->count(), 0);

    // The file picker fills the box; a wrong password is refused and nothing is copied.
    dialogos.files.push_back(certs.almacen() + QStringLiteral("/empresa.p12"));
    QTest::mouseClick(w.elegirFichero, Qt::LeftButton);
    EXPECT_EQ(w.fichero->text(), certs.almacen() + QStringLiteral("/empresa.p12"));
    escribe(w.clave, QStringLiteral("otra"));
    // Called directly to see the result it returns; the good import below goes through the button.
    EXPECT_FALSE(w.Importa());
    ASSERT_EQ(dialogos.texts().size(), 1);
    EXPECT_TRUE(dialogos.texts().first().contains(QStringLiteral("la contraseña no es correcta"))) << dialogos.texts().first().toStdString();
    EXPECT_TRUE(w.clave->text().isEmpty());
    EXPECT_FALSE(QDir(almacen.carpeta).exists(QStringLiteral("empresa.p12")));

    dialogos.shown.clear();
    // Only the password is typed again: the refusal emptied that box but kept the chosen file.
    escribe(w.clave, QStringLiteral("clave-p12"));
    QTest::mouseClick(w.importar, Qt::LeftButton);
    EXPECT_EQ(dialogos.texts(), QStringList{QStringLiteral("Importado el certificado «Transportes Velmora». Queda elegido como certificado de la empresa.")});
    EXPECT_EQ(w.CertificadoImportado, QStringLiteral("Transportes Velmora"));
    ASSERT_EQ(w.certificados->count(), 1);
    EXPECT_EQ(w.certificados->item(0)->text(), QStringLiteral("Transportes Velmora"));
    // The password is stored only now, under the file's name.
    EXPECT_EQ(claves.value(QStringLiteral("empresa.p12")), QStringLiteral("clave-p12"));
    EXPECT_TRUE(w.fichero->text().isEmpty() && w.clave->text().isEmpty());

    // A server that is not https, or roots that are not there: told, nothing written.
    const struct {
        QString servidor, ca, aviso;
    } rechazos[] = {
        {QStringLiteral("http://127.0.0.1:8443"), QString(),
         QStringLiteral("La dirección «http://127.0.0.1:8443» del servidor de pruebas no es válida: debe empezar por https:// seguido del servidor.")},
        {QStringLiteral("https://127.0.0.1:8443/wlpl"), QString(),
         QStringLiteral("La dirección «https://127.0.0.1:8443/wlpl» del servidor de pruebas no es válida: debe empezar por https:// seguido del servidor.")},
        {QStringLiteral("https://127.0.0.1:8443"), destino.filePath(QStringLiteral("no.pem")),
         QStringLiteral("El fichero «%1» de «Certificados CA» no existe.").arg(destino.filePath(QStringLiteral("no.pem")))},
    };
    // In the third row the server is sound and only the roots file is missing, so the check on the
    // stored server shows that one bad value keeps both from being written.
    for (const auto& r : rechazos) {
        SCOPED_TRACE(r.servidor.toStdString());
        dialogos.shown.clear();
        escribe(w.servidorPruebas, r.servidor);
        escribe(w.certificadosCA, r.ca);
        QTest::mouseClick(w.aceptar, Qt::LeftButton);
        EXPECT_EQ(dialogos.texts(), QStringList{r.aviso});
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(TSIIServidores::DeConfiguracion().pruebas, TSIIServidores().pruebas);
    }
    dialogos.shown.clear();
    escribe(w.servidorPruebas, QStringLiteral("https://127.0.0.1:8443"));
    dialogos.files.push_back(certs.ca());
    QTest::mouseClick(w.elegirCA, Qt::LeftButton);
    EXPECT_EQ(w.certificadosCA->text(), certs.ca());
    // The picture is taken only on request, since it writes into the source tree.
    if (qEnvironmentVariableIsSet("VELMORA_UPDATE_SCREENSHOTS")) {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        EXPECT_TRUE(w.grab().toImage().save(QStringLiteral(VELMORA_SOURCE_DIR "/docs/screenshots/conexion-sii.png")));
    }
    QTest::mouseClick(w.aceptar, Qt::LeftButton);
    EXPECT_TRUE(dialogos.texts().isEmpty()) << dialogos.texts().join('|').toStdString();
    EXPECT_FALSE(w.isVisible());
    // Read back from the settings, not from the window, so it proves that accepting wrote them.
    const TSIIServidores s = TSIIServidores::DeConfiguracion();
    EXPECT_EQ(s.pruebas, QStringLiteral("https://127.0.0.1:8443"));
    EXPECT_EQ(s.caFichero, certs.ca());

    // Emptied again: the defaults.
    TfrmConexionSII otra(almacen);
    // A second window starts from the stored values and lists the certificate found in the store.
    EXPECT_EQ(otra.servidorPruebas->text(), QStringLiteral("https://127.0.0.1:8443"));
    EXPECT_EQ(otra.certificados->count(), 1);
    otra.servidorPruebas->clear();
    otra.certificadosCA->clear();
    // Empty boxes are accepted without a complaint, and the settings then give the default server
    // and no roots file.
    otra.accept();
    EXPECT_EQ(TSIIServidores::DeConfiguracion().pruebas, TSIIServidores().pruebas);
    EXPECT_TRUE(TSIIServidores::DeConfiguracion().caFichero.isEmpty());
}
