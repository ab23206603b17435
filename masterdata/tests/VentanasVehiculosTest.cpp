// The vehicle, driver and agenda windows on the offscreen platform.
#include <gtest/gtest.h>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/IDialogs.h"
#include "core/Mensajes.h"
#include "core/tests/ScriptedDialogs.h"
#include "masterdata/ui/VentanasAgenda.h"
#include "masterdata/ui/VentanasConductores.h"
#include "masterdata/ui/VentanasTarifas.h"
#include "masterdata/ui/VentanasVehiculos.h"
#include "testsupport/TestDatabase.h"
#include "tools/DemoGenerator.h"
#include "widgets/GridView.h"
#include "widgets/Permission.h"
#include "widgets/WindowRegistry.h"

using namespace masterdata;

namespace {

class VentanasVehiculos : public ::testing::Test {
protected:
    void SetUp() override { widgets::setPermissionSession(&sesion); }
    void TearDown() override
    {
        for (QWidget* w : QApplication::topLevelWidgets()) w->deleteLater();
        QApplication::processEvents();
        widgets::setPermissionSession(nullptr);
    }
    void empresa()
    {
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (1, 'Principal')");
        exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE, RAZONSOCIAL) VALUES (1, 1, 'Propios', 'Propios')");
        ajustes = LeeAjustesEmpresa(database.connection(), 1);
        static_cast<TRutasDocumentos&>(ajustes) = TRutasDocumentos::DesdeRaiz(database.dir() + QStringLiteral("/documentos/"), 1);
        ASSERT_TRUE(ajustes.Crea());
        sesion.EstableceEmpresa(ajustes);
    }
    void exec(const char* sql) { testsupport::exec(database.connection(), QString::fromUtf8(sql)); }
    QVariant valor(const char* sql) { return testsupport::scalar(database.connection(), QString::fromUtf8(sql)); }

    testsupport::TestDatabase database;
    TContextoSesion sesion{database.connection(), database.connection()};
    TAjustesEmpresa ajustes;
    ScriptedDialogs dialogs;
};

} // namespace

TEST_F(VentanasVehiculos, TheMenuOpensTheLists)
{
    InstalaVentanasVehiculos();
    InstalaVentanasConductores();
    InstalaVentanasAgenda();
    for (const char* nombre : {"frmVehiculosPrincipal", "frmConductoresPrincipal", "frmAgendaPrincipal"})
        EXPECT_TRUE(static_cast<bool>(widgets::opener(QString::fromLatin1(nombre)))) << nombre;
}

TEST_F(VentanasVehiculos, AVehicleIsSavedThroughItsWindowAndACancelledOneLeavesNoTask)
{
    empresa();
    TDMVehiculos dm(sesion);
    QPointer<TfrmVehiculo> w = new TfrmVehiculo(sesion, dm);
    ASSERT_TRUE(w->Nuevo(1));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    EXPECT_EQ(w->windowTitle(), "Vehiculos");
    EXPECT_FALSE(w->transportista->isEnabled()) << "the carrier was given";
    QStringList paginas;
    for (int i = 0; i < w->Paginas()->count(); ++i) paginas << w->Paginas()->tabText(i);
    EXPECT_EQ(paginas, (QStringList{"Vehiculo", "Reparaciones", "Ingresos", "Gastos", "Repostajes", "Documentos"}));
    EXPECT_TRUE(w->Consumo()->text().contains("0,0000 l/100 Km.")) << w->Consumo()->text().toStdString();
    QTest::keyClicks(w->matricula, "7777XYZ");
    w->aceptar->click();
    QApplication::processEvents();
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.texts().join(" | ").toStdString();
    EXPECT_EQ(valor("SELECT MATRICULA FROM VEHICULOS WHERE EMPRESA = 1 AND CODIGO = 1").toString(), "7777XYZ");

    auto* v = new TfrmVehiculo(sesion, dm);
    ASSERT_TRUE(v->Modifica(1, true));
    dm.Vehiculo().setValue("FECHAITV", QDate(2030, 1, 1)); // the question is answered Yes
    EXPECT_EQ(dm.Tareas().rowCount(), 1);
    dialogs.answer(idYes); // "¿Desea salir sin guardar los cambios?"
    v->reject();
    QApplication::processEvents();
    EXPECT_EQ(valor("SELECT COUNT(*) FROM TAREAS").toInt(), 0) << "the task went with the cancelled edit";
}

TEST_F(VentanasVehiculos, TheDriversTariffPageFollowsTheCompanysMethodAndThePhotoIsSavedWithHim)
{
    empresa();
    QTemporaryDir carpeta;
    struct Caso {
        const char* metodo;
        const char* pagina;
    };
    for (const Caso& k : {Caso{"Concepto", "Concepto"}, Caso{"Peso", "Kilometraje"}, Caso{"", "Kilometraje"}}) {
        ajustes.EmpresaTipoTarifa = QString::fromLatin1(k.metodo);
        sesion.EstableceEmpresa(ajustes);
        TDMConductores dm(sesion);
        auto* w = new TfrmConductor(sesion, dm);
        ASSERT_TRUE(w->Nuevo());
        ASSERT_TRUE(w->Tarifas());
        EXPECT_EQ(w->Tarifas()->Paginas()->tabText(w->Tarifas()->Paginas()->currentIndex()), QString::fromLatin1(k.pagina)) << k.metodo;
        EXPECT_EQ(w->Tarifas()->Modulo().Tipo(), TipoTitular::Conductor);
        QStringList paginas;
        for (int i = 0; i < w->Paginas()->count(); ++i) paginas << w->Paginas()->tabText(i);
        EXPECT_EQ(paginas, (QStringList{"Datos generales", "Documentos", "Tarifas"}));
        dialogs.answer(idYes);
        w->reject();
        QApplication::processEvents();
    }
    TDMConductores dm(sesion);
    QPointer<TfrmConductor> w = new TfrmConductor(sesion, dm);
    ASSERT_TRUE(w->Nuevo());
    QImage imagen(60, 80, QImage::Format_RGB32);
    imagen.fill(Qt::darkBlue);
    const QString png = carpeta.path() + "/foto.png";
    ASSERT_TRUE(w->FicheroImagen().startsWith(ajustes.RutaDocumentosConductores));
    ASSERT_TRUE(imagen.save(png));
    ASSERT_TRUE(w->CargaFoto(png));
    const QString fichero = w->FicheroImagen();
    EXPECT_TRUE(fichero.endsWith("/0010001.jpg")) << fichero.toStdString();
    EXPECT_FALSE(QFile::exists(fichero));
    QTest::keyClicks(w->nif, "x-12.345");
    EXPECT_EQ(w->nif->text(), "x12345") << "only letters and digits";
    w->aceptar->click();
    QApplication::processEvents();
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.texts().join(" | ").toStdString();
    EXPECT_TRUE(QFile::exists(fichero));
    EXPECT_EQ(valor("SELECT NIF FROM CONDUCTORES WHERE EMPRESA = 1 AND CODIGO = 1").toString(), "X12345");
}

TEST_F(VentanasVehiculos, TheAgendaListShowsTheChosenFilter)
{
    empresa();
    const QDate hoy = QDate::currentDate();
    testsupport::exec(database.connection(),
                      QStringLiteral("INSERT INTO TAREAS (EMPRESA, CODIGO, TIPO, FECHA, HORA, ASUNTO, TERMINADO) VALUES (1, 1, 4, '%1', '08:00', 'Hoy', 0)")
                          .arg(hoy.toString(Qt::ISODate)));
    testsupport::exec(database.connection(),
                      QStringLiteral("INSERT INTO TAREAS (EMPRESA, CODIGO, TIPO, FECHA, HORA, ASUNTO, TERMINADO) VALUES (1, 2, 4, '%1', '08:00', 'Hecha', 1)")
                          .arg(hoy.toString(Qt::ISODate)));
    TfrmAgendaPrincipal* w = AbreAgenda(sesion);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->mostrar->currentText(), "Pendientes");
    EXPECT_EQ(w->grid()->shownRowCount(), 1);
    w->mostrar->setCurrentIndex(4);
    EXPECT_EQ(w->grid()->shownRowCount(), 2);
    w->close();
}

TEST_F(VentanasVehiculos, TheVehicleListOfTheDemoCompany)
{
    tools::DemoGenerator(1).fill(database.connection());
    sesion.EstableceEmpresa(LeeAjustesEmpresa(database.connection(), 1));
    TfrmVehiculosPrincipal* w = AbreVehiculos(sesion);
    ASSERT_TRUE(w);
    w->resize(1000, 480);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    w->grid()->restoreDefaultLayout();
    QTest::qWait(200);
    ASSERT_GT(w->grid()->shownRowCount(), 0) << "the demo company has vehicles";
    const QImage shot = w->grab().toImage();
    const QString out = qEnvironmentVariableIsSet("VELMORA_UPDATE_SCREENSHOTS")
                            ? QStringLiteral(VELMORA_SOURCE_DIR "/docs/screenshots/lista-vehiculos.png")
                            : QDir::temp().filePath(QStringLiteral("lista-vehiculos.png"));
    QDir().mkpath(QFileInfo(out).absolutePath());
    EXPECT_TRUE(shot.save(out));
    w->close();
}
