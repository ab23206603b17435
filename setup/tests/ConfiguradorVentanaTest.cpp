// "Configurador Velmora" on the demo database: the company list, the folder buttons and
// "Configurar".
#include "setup/ui/ConfiguradorPrincipal.h"

#include "core/Configuracion.h"
#include "core/tests/ScriptedDialogs.h"
#include "core/ui/OpcionesPrograma.h"
#include "db/Connection.h"
#include "testsupport/TestDatabase.h"
#include "testsupport/DemoEmpresa.h"
#include "tools/DemoGenerator.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using testsupport::scalar;

// Drives the window as a user would, from the folder buttons to "Configurar", and then reads the
// tables to see that only the chosen company changed. The last part repeats the save with a path
// that can't be stored.
TEST(ConfiguradorVentana, ConfiguresTheChosenCompanyFromTheWindow)
{
    testsupport::TestDatabase db(testsupport::TestDatabase::Transportes);
    testsupport::llenaDemo(db.connection());
    // The second company has no folders, so any value found there later would come from the
    // window.
    testsupport::exec(db.connection(), QStringLiteral("INSERT INTO EMPRESAS (CODIGO, ABREVIATURA) VALUES (2, 'Almacenes')"));
    ScriptedDialogs dialogs;

    setup::TfrmConfiguradorPrincipal w(db.connection());
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Configurador Velmora"));
    // "Todas" plus the two companies. They are sorted by abbreviation, so Almacenes (code 2) comes
    // before Velmora Demo (code 1) and a list position is not a company code.
    ASSERT_EQ(w.Empresa()->count(), 3);
    EXPECT_EQ(w.Empresa()->itemText(0), QStringLiteral("Todas"));
    EXPECT_EQ(w.Empresa()->itemText(1), QStringLiteral("Almacenes"));
    EXPECT_EQ(w.Empresa()->itemText(2), QStringLiteral("Velmora Demo"));
    EXPECT_TRUE(w.Sustituir()->isChecked());
    EXPECT_TRUE(w.DocRuta()->text().isEmpty());

    // The folder button of an edit writes the chosen folder into it; a cancelled choice leaves it.
    dialogs.files.push_back(QStringLiteral("/srv/velmora/documentos"));
    w.findChild<QToolButton*>(QStringLiteral("btnDocRuta"))->click();
    EXPECT_EQ(w.DocRuta()->text(), QStringLiteral("/srv/velmora/documentos"));
    // An empty string in the script stands for a cancelled folder choice.
    dialogs.files.push_back(QString());
    w.findChild<QToolButton*>(QStringLiteral("btnDocRuta"))->click();
    EXPECT_EQ(w.DocRuta()->text(), QStringLiteral("/srv/velmora/documentos"));
    w.BakRutaLocal()->setText(QStringLiteral("/srv/copias"));
    w.BakRutaUNC()->setText(QStringLiteral("//servidor/copias"));
    w.InfRuta()->setText(QStringLiteral("/srv/velmora/informes"));
    // Position 2 is Velmora Demo, whose code is 1; the queries below look for CODIGO = 1.
    w.Empresa()->setCurrentIndex(2);

    // Taken once the boxes are filled, so the picture shows the window in use.
    const QImage shot = w.grab().toImage();
    // A normal run saves to the temporary folder; the picture in the source tree is replaced only
    // when the variable is set, whatever its value.
    const QString out = qEnvironmentVariableIsSet("VELMORA_UPDATE_SCREENSHOTS")
                            ? QStringLiteral(VELMORA_SOURCE_DIR "/docs/screenshots/velmora-setup.png")
                            : QDir::temp().filePath(QStringLiteral("velmora-setup.png"));
    // QImage::save does not create missing folders.
    QDir().mkpath(QFileInfo(out).absolutePath());
    EXPECT_TRUE(shot.save(out));

    // "Configurar" has no object name, so it is found by its label. Clicking it also tests the
    // connection to the slot, which a direct call to Configurar() would skip.
    for (QPushButton* b : w.findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Configurar"))
            b->click();
    EXPECT_TRUE(dialogs.texts().contains(QStringLiteral("Velmora ha sido configurado."))) << dialogs.texts().join('|').toStdString();
    EXPECT_TRUE(w.isVisible()) << "the window stays open";
    // Typed without a final separator and stored with one.
    EXPECT_EQ(scalar(db.connection(), QStringLiteral("SELECT RUTAIMAGENES FROM EMPRESAS WHERE CODIGO = 1")).toString(),
              QStringLiteral("/srv/velmora/documentos/"));
    EXPECT_EQ(scalar(db.connection(), QStringLiteral("SELECT BAKRUTAUNC FROM EMPRESAS WHERE CODIGO = 1")).toString(),
              QStringLiteral("//servidor/copias/"));
    // The file name stays and only its folder changes, because "Sustituir rutas existentes" is
    // still ticked.
    EXPECT_EQ(scalar(db.connection(), QStringLiteral("SELECT RUTA FROM INFORMESIMPRESION WHERE EMPRESA = 1 AND CODIGO = 1")).toString(),
              QStringLiteral("/srv/velmora/informes/factura.fr3"));
    // Still empty: the update was limited to the chosen company.
    EXPECT_TRUE(scalar(db.connection(), QStringLiteral("SELECT RUTAIMAGENES FROM EMPRESAS WHERE CODIGO = 2")).toString().isEmpty());

    // A failure is reported in its box and the window stays open.
    w.InfRuta()->setText(QStringLiteral("/") + QString(300, QLatin1Char('x')));
    // The new path has 1 + 300 characters, a separator and "factura.fr3", 313 in all, too long for
    // the RUTA column. The box of the earlier success is also in the list, hence last() below.
    EXPECT_FALSE(w.Configurar());
    EXPECT_TRUE(dialogs.texts().last().startsWith(QStringLiteral("Ha ocurrido un error configurando Velmora:\r\n")))
        << dialogs.texts().last().toStdString();
}

// Without a database (the connection failed) the list holds only "Todas" and "Configurar" reports
// the database's error in its box.
TEST(ConfiguradorVentana, WithoutADatabaseConfiguringReportsTheError)
{
    ScriptedDialogs dialogs;
    // Never opened, so the constructor skips reading the companies.
    db::Connection cerrada;
    setup::TfrmConfiguradorPrincipal w(cerrada);
    ASSERT_EQ(w.Empresa()->count(), 1);
    // 0 is the code Configura takes as every company.
    EXPECT_EQ(w.Empresa()->currentData().toInt(), 0);
    w.DocRuta()->setText(QStringLiteral("/srv/docs"));
    EXPECT_FALSE(w.Configurar());
    // Stops the test here if no box was shown, since last() needs a list that isn't empty.
    ASSERT_FALSE(dialogs.texts().isEmpty());
    EXPECT_TRUE(dialogs.texts().last().startsWith(QStringLiteral("Ha ocurrido un error configurando Velmora:\r\n")));
}

// "Opciones del programa..." opens the program settings window over the configurator.
TEST(ConfiguradorVentana, TheProgramSettingsOpenFromTheirButton)
{
    QTemporaryDir etc, programa;
    // Set before InicializaConfiguracion and removed at the end, so that other tests in the same
    // process don't see this temporary folder.
    qputenv("VELMORA_ETC", etc.path().toLocal8Bit());
    {
        // The block closes the file, and so flushes it to disk, before the configuration is read.
        QFile ini(QDir(programa.path()).filePath(QStringLiteral("Velmora.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Actualizacion]\r\nServidor=https://velmora.ejemplo.es/\r\n");
    }
    InicializaConfiguracion(programa.path());
    ScriptedDialogs dialogs;
    // The settings window is opened with a closed connection here, and the check at the end
    // expects no message box from it.
    db::Connection cerrada;
    setup::TfrmConfiguradorPrincipal w(cerrada);
    w.show();
    ASSERT_NE(w.OpcionesPrograma(), nullptr);
    EXPECT_EQ(w.OpcionesPrograma()->text(), QStringLiteral("Opciones del programa..."));
    QString servidor;
    // The click below blocks inside the dialog's exec(), so the closing code is queued first: the
    // timer fires in the dialog's own event loop, copies the server and rejects it. Without it the
    // test would wait for ever.
    QTimer::singleShot(0, [&] {
        auto* o = qobject_cast<TfrmOpcionesPrograma*>(QApplication::activeModalWidget());
        ASSERT_NE(o, nullptr);
        servidor = o->servidor->text();
        o->reject();
    });
    // Returns only when the dialog has closed, by which time `servidor` is filled in.
    w.OpcionesPrograma()->click();
    EXPECT_EQ(servidor, QStringLiteral("https://velmora.ejemplo.es/"));
    EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('|').toStdString();
    // The configuration is shared by the whole process, so it is closed before the temporary
    // folders go away with the end of the test.
    CierraConfiguracion();
    qunsetenv("VELMORA_ETC");
}
