// The windows of quotations and delivery notes: a delivery note typed into its window, saved,
// invoiced from the list and then opened read-only; deleting it refused; the list by year.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QBrush>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "core/tests/ScriptedDialogs.h"
#include "sales/ui/VentanasPresupuestos.h"
#include "testsupport/TestDatabase.h"
#include "tools/DemoGenerator.h"
#include "widgets/GridView.h"
#include "widgets/Permission.h"
#include "widgets/WindowRegistry.h"

using namespace sales;

namespace {

class VentanasDocumentosVenta : public ::testing::Test {
protected:
    void SetUp() override
    {
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL, SERIEALBARANES) VALUES (1, 'Principal', 'A')");
        exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NIF, RAZONSOCIAL) VALUES (1, 7, 'B46000001', 'Bobinas del Turia')");
        carga();
        widgets::setPermissionSession(&sesion);
    }
    void TearDown() override
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!w->parentWidget()) w->deleteLater();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        widgets::setPermissionSession(nullptr);
    }
    void carga()
    {
        TAjustesEmpresa a = LeeAjustesEmpresa(database.connection(), 1);
        a.EmpresaSerieAlbaran = QStringLiteral("A");
        a.EmpresaSerieTransporte = QStringLiteral("F");
        a.DecCalculosIntermedios = 2;
        a.TipoIVA = Currency::fromInt(21);
        sesion.EstableceEmpresa(a);
    }
    void exec(const char* sql) { testsupport::exec(database.connection(), QString::fromUtf8(sql)); }
    QVariant valor(const char* sql) { return testsupport::scalar(database.connection(), QString::fromUtf8(sql)); }

    testsupport::TestDatabase database;
    TContextoSesion sesion{database.connection(), database.connection()};
    ScriptedDialogs dialogs;
};

TEST_F(VentanasDocumentosVenta, AlbaranCreadoEnSuVentanaFacturadoDesdeLaListaYBloqueado)
{
    TfrmDocumentosVentaPrincipal* lista = AbreDocumentosVenta(TTipoDocumentoVenta::Albaran, sesion);
    ASSERT_TRUE(lista);
    EXPECT_EQ(lista->windowTitle(), QString::fromUtf8("Albaranes"));
    lista->nuevo->trigger();
    TfrmDocumentoVenta* w = lista->VentanaDocumento();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), QString::fromUtf8("Albarán"));
    w->cliente->setText(QStringLiteral("7"));
    QTest::keyClick(w->cliente, Qt::Key_Tab);
    ASSERT_TRUE(w->fields().store());
    EXPECT_EQ(lista->Modulo().Documento().asString("CLIRAZONSOCIAL"), "Bobinas del Turia");
    QTest::mouseClick(w->nuevaLinea, Qt::LeftButton);
    db::RecordSet& l = lista->Modulo().Lineas();
    l.setValue("CONCEPTO", QStringLiteral("Bobina de acero"));
    l.setValue("UNIDADES", QVariant::fromValue(*Currency::parse("3")));
    l.setValue("PRECIO", QVariant::fromValue(*Currency::parse("0.3333")));
    l.post();
    EXPECT_TRUE(w->findChild<QLabel*>("lblTotales")->text().contains(QString::fromUtf8("Total: 1,21")));
    QTest::mouseClick(w->aceptar, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(valor("SELECT TOTAL FROM ALBARANES").value<Currency>(), *Currency::parse("1.21"));
    EXPECT_TRUE(valor("SELECT FACTURANUMERO FROM ALBARANES").isNull());
    EXPECT_EQ(valor("SELECT SUBTOTAL FROM ALBARANESLINEAS").value<Currency>(), *Currency::parse("1.00"));
    ASSERT_EQ(lista->records()->rowCount(), 1);

    // Invoiced from the list: one invoice, the note stamped and shown so.
    lista->grid()->selectRow(0);
    lista->facturar->trigger();
    EXPECT_EQ(valor("SELECT COUNT(*) FROM FACTURAS").toInt(), 1);
    const int factura = valor("SELECT NUMERO FROM FACTURAS").toInt();
    EXPECT_EQ(valor("SELECT FACTURANUMERO FROM ALBARANES").toInt(), factura);
    EXPECT_EQ(lista->records()->value("FACTURANUMERO").toInt(), factura);

    // Locked: opened read-only, not deleted.
    lista->modificar->trigger();
    w = lista->VentanaDocumento();
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->SoloLectura());
    EXPECT_FALSE(w->aceptar->isEnabled());
    EXPECT_FALSE(w->nuevaLinea->isEnabled());
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(lista->VentanaDocumento());
    dialogs.answer(6);   // Yes
    lista->eliminar->trigger();
    EXPECT_EQ(valor("SELECT COUNT(*) FROM ALBARANES").toInt(), 1);
    EXPECT_TRUE(dialogs.shown.last().text.contains(QString::fromUtf8("está facturado y no puede eliminarse")));
}

// Invoiced notes are green even with a zero total, notes not yet valued grey, the rest plain;
// the footer and the group rows add up the shown notes.
TEST_F(VentanasDocumentosVenta, ColoresPieYGruposDeLaListaDeAlbaranes)
{
    exec("INSERT INTO ALBARANES (EMPRESA, ANO, SERIE, NUMERO, CLICODIGO, BASEIMPONIBLE, IVATOTAL, TOTAL, FACTURANUMERO) "
         "VALUES (1, 2024, 'A', 1, 7, 100, 21, 121, NULL)");
    exec("INSERT INTO ALBARANES (EMPRESA, ANO, SERIE, NUMERO, CLICODIGO, BASEIMPONIBLE, IVATOTAL, TOTAL, FACTURANUMERO) "
         "VALUES (1, 2024, 'A', 2, 7, 0, 0, 0, NULL)");
    exec("INSERT INTO ALBARANES (EMPRESA, ANO, SERIE, NUMERO, CLICODIGO, BASEIMPONIBLE, IVATOTAL, TOTAL, FACTURAANO, FACTURASERIE, FACTURANUMERO) "
         "VALUES (1, 2024, 'A', 3, 7, 0, 0, 0, 2024, 'F', 5)");
    exec("INSERT INTO ALBARANES (EMPRESA, ANO, SERIE, NUMERO, CLICODIGO, BASEIMPONIBLE, IVATOTAL, TOTAL, FACTURANUMERO) "
         "VALUES (1, 2024, 'B', 4, 8, 1000.50, 210.11, 1210.61, 0)");
    exec("INSERT INTO ALBARANES (EMPRESA, ANO, SERIE, NUMERO, CLICODIGO, BASEIMPONIBLE, IVATOTAL, TOTAL, FACTURAANO, FACTURASERIE, FACTURANUMERO) "
         "VALUES (1, 2024, 'B', 5, 8, 10, 2.10, 12.10, 2024, 'F', 6)");
    TfrmDocumentosVentaPrincipal* lista = AbreDocumentosVenta(TTipoDocumentoVenta::Albaran, sesion);
    ASSERT_TRUE(lista);
    lista->anos->setCurrentIndex(lista->anos->findText("2024"));
    lista->RefrescaGrid();
    widgets::GridView* g = lista->grid();
    ASSERT_EQ(g->shownRowCount(), 5);
    const QColor verde(153, 255, 153), gris(187, 187, 187);
    const QMap<int, QColor> esperado{{1, QColor()}, {2, gris}, {3, verde}, {4, QColor()}, {5, verde}};
    for (int fila = 0; fila < 5; ++fila) {
        const int numero = g->cellValue(fila, "NUMERO").toInt();
        EXPECT_EQ(g->rowStyle(fila).background, esperado.value(numero)) << numero;
        const QVariant pintado = g->model()->data(g->model()->index(fila, g->columnOf("TOTAL")), Qt::BackgroundRole);
        EXPECT_EQ(pintado.isValid() ? pintado.value<QBrush>().color() : QColor(), esperado.value(numero)) << numero;
    }
    EXPECT_EQ(g->footerText("BASEIMPONIBLE"), QString::fromUtf8("1.110,50"));
    EXPECT_EQ(g->footerText("IVATOTAL"), QString::fromUtf8("233,21"));
    EXPECT_EQ(g->footerText("TOTAL"), QString::fromUtf8("1.343,71"));
    EXPECT_EQ(lista->TextoGrupo("SERIE", "B"), QString::fromUtf8("Facturas: 2  -  B.I.: 1.010,50  -  IVA: 212,21  -  Total: 1.222,71"));
    EXPECT_EQ(lista->TextoGrupo("SERIE", "A"), QString::fromUtf8("Facturas: 3  -  B.I.: 100,00  -  IVA: 21,00  -  Total: 121,00"));
}

TEST_F(VentanasDocumentosVenta, ListaDePresupuestosPorAno)
{
    exec("INSERT INTO PRESUPUESTOS (EMPRESA, ANO, SERIE, NUMERO) VALUES (1, 2019, 'P', 1)");
    exec("INSERT INTO PRESUPUESTOS (EMPRESA, ANO, SERIE, NUMERO) VALUES (1, 2020, 'P', 1)");
    TfrmDocumentosVentaPrincipal* lista = AbreDocumentosVenta(TTipoDocumentoVenta::Presupuesto, sesion);
    ASSERT_TRUE(lista);
    EXPECT_EQ(lista->anos->currentText(), "2020");   // the current year is not listed: the last one
    EXPECT_EQ(lista->records()->rowCount(), 1);
    lista->anos->setCurrentIndex(lista->anos->findText("Todos"));
    lista->RefrescaGrid();
    EXPECT_EQ(lista->records()->rowCount(), 2);
    EXPECT_FALSE(lista->facturar);
}

TEST_F(VentanasDocumentosVenta, PdfDeLosSeleccionadosEnLaCarpetaElegida)
{
    QTemporaryDir carpeta;
    const QString plantilla = carpeta.filePath(QStringLiteral("p.vlr"));
    QFile f(plantilla);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<report><dataset name=\"Presupuesto\"/><band type=\"masterData\" name=\"C\" dataset=\"Presupuesto\" "
            "height=\"5\"><text x=\"0\" y=\"0\" w=\"100\" h=\"5\">[Presupuesto.CodCompleto]</text></band></report>");
    f.close();
    testsupport::exec(database.connection(), QStringLiteral("INSERT INTO INFORMESIMPRESION (EMPRESA, CODIGO, NOMBRE, RUTA, TIPO, "
                                                            "COPIAS, DESACTIVADO) VALUES (1, 3, 'PDF', '%1', 34, 1, 0)").arg(plantilla));
    TAjustesEmpresa a = sesion.Empresa();
    a.EmpresaDisenoPresupuestoPDF = 3;
    a.EmpresaSeriePresupuesto = QStringLiteral("P");
    sesion.EstableceEmpresa(a);
    {
        TDMPresupuestos dm(sesion);
        for (int i = 0; i < 2; ++i) {
            dm.Nuevo();
            dm.NuevaLinea();
            dm.Lineas().setValue("CONCEPTO", QStringLiteral("Portes"));
            dm.Lineas().post();
            dm.Guarda();
        }
    }
    TfrmDocumentosVentaPrincipal* lista = AbreDocumentosVenta(TTipoDocumentoVenta::Presupuesto, sesion);
    ASSERT_TRUE(lista);
    lista->grid()->selectAll();
    dialogs.files.push_back(carpeta.path());
    lista->pdf->trigger();
    const int ano = QDate::currentDate().year();
    for (int n : {1, 2})
        EXPECT_TRUE(QFile::exists(carpeta.filePath(QStringLiteral("Presupuesto P-%1-000%2.pdf").arg(ano).arg(n)))) << n;
}

TEST_F(VentanasDocumentosVenta, BuscarPorConceptoReposicionaEnTodosLosAnos)
{
    exec("INSERT INTO ALBARANES (EMPRESA, ANO, SERIE, NUMERO, FECHA) VALUES (1, 2019, 'A', 4, '2019-05-01')");
    exec("INSERT INTO ALBARANESLINEAS (EMPRESA, ANO, SERIE, NUMERO, CODIGOLINEA, CONCEPTO) VALUES (1, 2019, 'A', 4, 1, 'Grúa')");
    exec("INSERT INTO ALBARANES (EMPRESA, ANO, SERIE, NUMERO, FECHA) VALUES (1, 2020, 'A', 1, '2020-05-01')");
    exec("INSERT INTO ALBARANESLINEAS (EMPRESA, ANO, SERIE, NUMERO, CODIGOLINEA, CONCEPTO) VALUES (1, 2020, 'A', 1, 1, 'Portes')");
    TfrmDocumentosVentaPrincipal* lista = AbreDocumentosVenta(TTipoDocumentoVenta::Albaran, sesion);
    ASSERT_TRUE(lista);
    EXPECT_EQ(lista->anos->currentText(), "2020");
    lista->muestraBusqueda = [](TfrmBusquedaDocumentosVenta& d) {
        EXPECT_EQ(d.windowTitle(), QString::fromUtf8("Búsqueda de albaranes"));
        d.anos->setCurrentIndex(d.anos->findText("Todos"));
        d.criterio->setCurrentIndex(d.criterio->findText("Total"));
        d.desde->setText(QStringLiteral("abc"));
        EXPECT_FALSE(d.EjecutaBusqueda());
        d.criterio->setCurrentIndex(d.criterio->findText("Concepto"));
        d.desde->setText(QString::fromUtf8("GRÚA"));
        EXPECT_TRUE(d.EjecutaBusqueda());
        d.Elige(0);
        return true;
    };
    lista->buscar->trigger();
    EXPECT_EQ(lista->anos->currentText(), "Todos");
    EXPECT_EQ(lista->currentKey().value("NUMERO").toInt(), 4);
    EXPECT_EQ(lista->currentKey().value("ANO").toInt(), 2019);
}

TEST_F(VentanasDocumentosVenta, ListaDeAlbaranesDeLaEmpresaDeDemostracion)
{
    exec("DELETE FROM CLIENTES");
    exec("DELETE FROM EMPRESAS");
    tools::DemoGenerator(1).fill(database.connection());
    carga();
    {
        TDMAlbaranes dm(sesion);
        const struct {
            const char* concepto;
            const char* unidades;
            const char* precio;
        } lineas[] = {{"Transporte contenedor 40' Valencia - Zaragoza", "1", "640"}, {"Palés europeos", "12", "8.50"},
                      {"Carga y descarga", "2", "45"}, {"Almacenaje (días)", "5", "18"}};
        const QVariant cliente = testsupport::scalar(database.connection(), "SELECT MIN(CODIGO) FROM CLIENTES WHERE EMPRESA = 1");
        for (int i = 0; i < 4; ++i) {
            dm.Nuevo();
            dm.Documento().setValue("CLICODIGO", cliente.toInt() + i);
            for (int j = 0; j <= i; ++j) {
                dm.NuevaLinea();
                dm.Lineas().setValue("CONCEPTO", QString::fromUtf8(lineas[j].concepto));
                dm.Lineas().setValue("UNIDADES", QVariant::fromValue(*Currency::parse(lineas[j].unidades)));
                dm.Lineas().setValue("PRECIO", QVariant::fromValue(*Currency::parse(lineas[j].precio)));
                dm.Lineas().post();
            }
            dm.Guarda();
        }
    }
    TfrmDocumentosVentaPrincipal* lista = AbreDocumentosVenta(TTipoDocumentoVenta::Albaran, sesion);
    ASSERT_TRUE(lista);
    EXPECT_EQ(lista->records()->rowCount(), 4);
    lista->resize(1200, 420);
    lista->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(lista));
    lista->grid()->resizeColumnsToContents();
    QTest::qWait(100);
    const QImage shot = lista->grab().toImage();
    const QString out = qEnvironmentVariableIsSet("VELMORA_UPDATE_SCREENSHOTS")
                            ? QStringLiteral(VELMORA_SOURCE_DIR "/docs/screenshots/albaranes-lista.png")
                            : QDir::temp().filePath(QStringLiteral("albaranes-lista.png"));
    QDir().mkpath(QFileInfo(out).absolutePath());
    EXPECT_TRUE(shot.save(out));
}

} // namespace
