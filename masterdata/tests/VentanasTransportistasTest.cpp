// The carrier windows on the offscreen platform.
#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "core/tests/ScriptedDialogs.h"
#include "masterdata/ui/VentanasClientes.h"
#include "masterdata/ui/VentanasTarifas.h"
#include "masterdata/ui/VentanasTransportistas.h"
#include "testsupport/TestDatabase.h"
#include "tools/DemoGenerator.h"
#include "widgets/GridView.h"
#include "widgets/Permission.h"
#include "widgets/WindowRegistry.h"

using namespace masterdata;

namespace {

class VentanasTransportistas : public ::testing::Test {
protected:
    void SetUp() override { widgets::setPermissionSession(&sesion); }
    void TearDown() override
    {
        for (QWidget* w : QApplication::topLevelWidgets()) w->deleteLater();
        QApplication::processEvents();
        widgets::setPermissionSession(nullptr);
    }
    void empresas()
    {
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (1, 'Principal')");
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (2, 'Segunda')");
        ajustes = LeeAjustesEmpresa(database.connection(), 1);
        ajustes.TipoIVA = Currency::fromDouble(21);
        sesion.EstableceEmpresa(ajustes);
    }
    void exec(const char* sql) { testsupport::exec(database.connection(), QString::fromUtf8(sql)); }
    QVariant valor(const char* sql) { return testsupport::scalar(database.connection(), QString::fromUtf8(sql)); }
    template <class T, class F>
    void enElModal(F paso)
    {
        QTimer::singleShot(0, [paso] {
            auto* d = qobject_cast<T*>(QApplication::activeModalWidget());
            ASSERT_TRUE(d);
            paso(d);
        });
    }

    testsupport::TestDatabase database;
    TContextoSesion sesion{database.connection(), database.connection()};
    TAjustesEmpresa ajustes;
    ScriptedDialogs dialogs;
};

} // namespace

TEST_F(VentanasTransportistas, ACarrierWithABankAccountIsCreatedThroughTheWindow)
{
    empresas();
    TDMTransportistas dm(sesion);
    QPointer<TfrmTransportista> w = new TfrmTransportista(sesion, dm);
    ASSERT_TRUE(w->Nuevo());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    EXPECT_EQ(w->windowTitle(), "Transportista");
    QTest::keyClicks(w->nombre, "Autos Turia");
    QTest::keyClicks(w->nif, "b-46.000001");
    EXPECT_EQ(w->nif->text(), "B46000001");
    // The preferred bank through its "+" button, typing the domestic code.
    enElModal<TfrmClienteBancos>([](TfrmClienteBancos* d) {
        const QStringList partes = {"2100", "0418", "45", "200051332"};
        for (int i = 0; i < 4; ++i) {
            QTest::keyClicks(d->ccc[i], partes[i]);
            emit d->ccc[i]->editingFinished();
        }
        EXPECT_EQ(d->grupos[0]->text(), "ES91");
        d->aceptar->click();
    });
    w->nuevoBanco->click();
    QStringList paginas;
    for (int i = 0; i < w->Paginas()->count(); ++i) paginas << w->Paginas()->tabText(i);
    EXPECT_EQ(paginas, (QStringList{"Transportista", "Datos ampliados", "Avisos", "Tarifas"}));
    w->aceptar->click();
    QApplication::processEvents();
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.texts().join(" | ").toStdString();
    EXPECT_EQ(valor("SELECT NOMBRE || '|' || RAZONSOCIAL || '|' || NIF FROM TRANSPORTISTAS WHERE EMPRESA = 1 AND CODIGO = 1").toString(),
              "Autos Turia|Autos Turia|B46000001");
    EXPECT_EQ(valor("SELECT IBAN FROM TRANSPORTISTASBANCOS WHERE EMPRESA = 1 AND TRANSPORTISTA = 1").toString(), "ES9121000418450200051332");
    EXPECT_EQ(valor("SELECT B.CODNUMCUENTA FROM TRANSPORTISTAS T JOIN TRANSPORTISTASBANCOS B ON B.EMPRESA = T.EMPRESA "
                    "AND B.TRANSPORTISTA = T.CODIGO AND B.CODIGO = T.BANCOPREFERIDO").toString(),
              "0200051332")
        << "the new bank is the preferred one";
}

TEST_F(VentanasTransportistas, ABlockFlagLocksItsWarnFlag)
{
    empresas();
    TDMTransportistas dm(sesion);
    auto* w = new TfrmTransportista(sesion, dm);
    ASSERT_TRUE(w->Nuevo());
    for (int i = 0; i < w->avisos.size(); ++i) {
        w->avisos[i]->setChecked(false);
        w->bloqueos[i]->setChecked(true);
        EXPECT_TRUE(w->avisos[i]->isChecked()) << i;
        EXPECT_FALSE(w->avisos[i]->isEnabled()) << i;
        w->bloqueos[i]->setChecked(false);
        EXPECT_TRUE(w->avisos[i]->isEnabled()) << i;
    }
    w->close();
}

TEST_F(VentanasTransportistas, TheTariffPageOpensOnTheCompanysMethod)
{
    empresas();
    exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE) VALUES (1, 4, 'Con tarifas')");
    exec("INSERT INTO TARIFASTRANSPORTISTA (EMPRESA, IDTARIFA, TRANSPORTISTA, DESCRIPCION) VALUES (1, 1, 4, 'General')");
    exec("INSERT INTO TARIFASTRANSPORTISTA (EMPRESA, IDTARIFA, TRANSPORTISTA, DESCRIPCION) VALUES (1, 2, 5, 'Ajena')");
    TDMTransportistas dm(sesion);
    auto* w = new TfrmTransportista(sesion, dm);
    ASSERT_TRUE(w->Modifica(4));
    ASSERT_TRUE(w->Tarifas());
    EXPECT_EQ(w->Tarifas()->Modulo().Cabeceras().rowCount(), 1) << "only this carrier's tariffs";
    w->close();
}

TEST_F(VentanasTransportistas, DeletingACarrierOnATripIsRefused)
{
    empresas();
    exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE) VALUES (1, 1, 'En viaje')");
    exec("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, CODTRANSPORTISTA) VALUES (1, 2026, 1, 1)");
    TfrmTransportistasPrincipal* w = AbreTransportistas(sesion);
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->focusKey({{"CODIGO", 1}}));
    dialogs.answer(6);
    w->eliminar->trigger();
    EXPECT_EQ(dialogs.texts().last(), "No se puede eliminar porque este transportista esta asignado a algun viaje");
    EXPECT_EQ(valor("SELECT COUNT(*) FROM TRANSPORTISTAS").toInt(), 1);
    w->close();
}

TEST_F(VentanasTransportistas, TheMenuOpensTheList)
{
    InstalaVentanasTransportistas();
    EXPECT_TRUE(static_cast<bool>(widgets::opener("frmTransportistasPrincipal")));
}

TEST_F(VentanasTransportistas, TheCarrierListOfTheDemoCompany)
{
    tools::DemoGenerator(1).fill(database.connection());
    sesion.EstableceEmpresa(LeeAjustesEmpresa(database.connection(), 1));
    TfrmTransportistasPrincipal* w = AbreTransportistas(sesion);
    ASSERT_TRUE(w);
    w->resize(1200, 520);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    w->grid()->restoreDefaultLayout();
    QTest::qWait(200);
    ASSERT_GT(w->grid()->shownRowCount(), 0) << "the demo company has carriers";
    const QImage shot = w->grab().toImage();
    const QString out = qEnvironmentVariableIsSet("VELMORA_UPDATE_SCREENSHOTS")
                            ? QStringLiteral(VELMORA_SOURCE_DIR "/docs/screenshots/lista-transportistas.png")
                            : QDir::temp().filePath(QStringLiteral("lista-transportistas.png"));
    QDir().mkpath(QFileInfo(out).absolutePath());
    EXPECT_TRUE(shot.save(out));
    w->close();
}
