// "Configurador Velmora" on the demo database: the company list, the folder buttons and
// "Configurar".
#include "setup/ui/ConfiguradorPrincipal.h"

#include "core/tests/ScriptedDialogs.h"
#include "db/Connection.h"
#include "testsupport/TestDatabase.h"
#include "testsupport/DemoEmpresa.h"
#include "tools/DemoGenerator.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using testsupport::scalar;

TEST(ConfiguradorVentana, ConfiguresTheChosenCompanyFromTheWindow)
{
    testsupport::TestDatabase db(testsupport::TestDatabase::Transportes);
    testsupport::llenaDemo(db.connection());
    testsupport::exec(db.connection(), QStringLiteral("INSERT INTO EMPRESAS (CODIGO, ABREVIATURA) VALUES (2, 'Almacenes')"));
    ScriptedDialogs dialogs;

    setup::TfrmConfiguradorPrincipal w(db.connection());
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Configurador Velmora"));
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
    dialogs.files.push_back(QString());
    w.findChild<QToolButton*>(QStringLiteral("btnDocRuta"))->click();
    EXPECT_EQ(w.DocRuta()->text(), QStringLiteral("/srv/velmora/documentos"));
    w.BakRutaLocal()->setText(QStringLiteral("/srv/copias"));
    w.BakRutaUNC()->setText(QStringLiteral("//servidor/copias"));
    w.InfRuta()->setText(QStringLiteral("/srv/velmora/informes"));
    w.Empresa()->setCurrentIndex(2);

    const QImage shot = w.grab().toImage();
    const QString out = qEnvironmentVariableIsSet("VELMORA_UPDATE_SCREENSHOTS")
                            ? QStringLiteral(VELMORA_SOURCE_DIR "/docs/screenshots/velmora-setup.png")
                            : QDir::temp().filePath(QStringLiteral("velmora-setup.png"));
    QDir().mkpath(QFileInfo(out).absolutePath());
    EXPECT_TRUE(shot.save(out));

    for (QPushButton* b : w.findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Configurar"))
            b->click();
    EXPECT_TRUE(dialogs.texts().contains(QStringLiteral("Velmora ha sido configurado."))) << dialogs.texts().join('|').toStdString();
    EXPECT_TRUE(w.isVisible()) << "the window stays open";
    EXPECT_EQ(scalar(db.connection(), QStringLiteral("SELECT RUTAIMAGENES FROM EMPRESAS WHERE CODIGO = 1")).toString(),
              QStringLiteral("/srv/velmora/documentos/"));
    EXPECT_EQ(scalar(db.connection(), QStringLiteral("SELECT BAKRUTAUNC FROM EMPRESAS WHERE CODIGO = 1")).toString(),
              QStringLiteral("//servidor/copias/"));
    EXPECT_EQ(scalar(db.connection(), QStringLiteral("SELECT RUTA FROM INFORMESIMPRESION WHERE EMPRESA = 1 AND CODIGO = 1")).toString(),
              QStringLiteral("/srv/velmora/informes/factura.fr3"));
    EXPECT_TRUE(scalar(db.connection(), QStringLiteral("SELECT RUTAIMAGENES FROM EMPRESAS WHERE CODIGO = 2")).toString().isEmpty());

    // A failure is reported in its box and the window stays open.
    w.InfRuta()->setText(QStringLiteral("/") + QString(300, QLatin1Char('x')));
    EXPECT_FALSE(w.Configurar());
    EXPECT_TRUE(dialogs.texts().last().startsWith(QStringLiteral("Ha ocurrido un error configurando Velmora:\r\n")))
        << dialogs.texts().last().toStdString();
}

// Without a database (the connection failed) the list holds only "Todas" and "Configurar" reports
// the database's error in its box.
TEST(ConfiguradorVentana, WithoutADatabaseConfiguringReportsTheError)
{
    ScriptedDialogs dialogs;
    db::Connection cerrada;
    setup::TfrmConfiguradorPrincipal w(cerrada);
    ASSERT_EQ(w.Empresa()->count(), 1);
    EXPECT_EQ(w.Empresa()->currentData().toInt(), 0);
    w.DocRuta()->setText(QStringLiteral("/srv/docs"));
    EXPECT_FALSE(w.Configurar());
    ASSERT_FALSE(dialogs.texts().isEmpty());
    EXPECT_TRUE(dialogs.texts().last().startsWith(QStringLiteral("Ha ocurrido un error configurando Velmora:\r\n")));
}
