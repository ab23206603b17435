// The issued-invoice list window over a real database: years and paging, the search dialog and
// the jump to its invoice, the invoice window opened through its opener with a structured key,
// the files of the selection, the row colours; the invoice options saved and read back; the
// list on the demo company.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QPushButton>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include "core/ContextoSesion.h"
#include "core/Configuracion.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "core/tests/ScriptedDialogs.h"
#include "core/ui/PreferenciasUsuario.h"
#include "db/RecordSet.h"
#include "db/ScriptRunner.h"
#include "platform/Registry.h"
#include "sales/ListaFacturas.h"
#include "sales/ui/FacturasConfiguracion.h"
#include "sales/ui/FacturasPrincipal.h"
#include "testsupport/TestDatabase.h"
#include "tools/DemoGenerator.h"
#include "widgets/GridView.h"
#include "widgets/Permission.h"
#include "widgets/WindowRegistry.h"

using namespace sales;

// Stands in for the invoice window: records what the list asked it to open.
class VentanaFacturaPrueba : public QWidget {
    Q_OBJECT
public:
    QStringList pedidos;
public slots:
    void NuevaFactura() { pedidos << QStringLiteral("nueva"); }
    void ModificarFactura(int ano, const QString& serie, int numero)
    {
        pedidos << QStringLiteral("%1/%2/%3").arg(ano).arg(serie).arg(numero);
    }
};

namespace {

class FacturasLista : public ::testing::Test {
protected:
    void SetUp() override
    {
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (1, 'Principal')");
        exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE, RAZONSOCIAL) VALUES (1, 7, 'TX', 'Transportes X')");
        carga();
        widgets::setPermissionSession(&sesion);
        // The user's options in a hive of this test only.
        configAnterior = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", carpeta.filePath(QStringLiteral("config")).toUtf8());
    }
    void TearDown() override
    {
        widgets::registerOpener(QStringLiteral("frmFactura"), {});
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!w->parentWidget()) w->deleteLater();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        widgets::setPermissionSession(nullptr);
        qputenv("XDG_CONFIG_HOME", configAnterior);
    }
    void carga()
    {
        TAjustesEmpresa a = LeeAjustesEmpresa(database.connection(), 1);
        a.EmpresaFacCodigoDigitosEjercicio = 4;
        a.EmpresaFacCodigoDigitosNumero = 5;
        a.EmpresaFormatoFacturaPos1 = 2;
        a.EmpresaFormatoFacturaPos2 = 1;
        a.EmpresaFormatoFacturaPos3 = 3;
        a.EmpresaFormatoFacturaSeparador1 = QStringLiteral("-");
        a.EmpresaFormatoFacturaSeparador2 = QStringLiteral("/");
        a.EmpresaEDIFACTFacturaEmisor = QStringLiteral("EMISOR");
        a.EmpresaEDIFACTFacturaReceptor = QStringLiteral("RECEPTOR");
        sesion.EstableceEmpresa(a);
    }
    void exec(const QString& sql, const QVariantMap& p = {}) { testsupport::exec(database.connection(), sql, p); }
    void exec(const char* sql) { exec(QString::fromUtf8(sql)); }
    // `n` invoices of a year and series, each with one line; totals 100, 110, 120 ...
    void facturas(int ano, const char* serie, int n, const char* pagado = "F")
    {
        // Values of the test only, written into the block.
        db::ScriptRunner::run(database.connection(), QStringLiteral(
                 "SET TERM ^ ;\nEXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN "
                 "WHILE (I <= %3) DO BEGIN "
                 "INSERT INTO FACTURAS (EMPRESA, ANO, SERIE, NUMERO, FECHA, CLICODIGO, CLIRAZONSOCIAL, BASEIMPONIBLE, IVATOTAL, TOTAL, PAGADO) "
                 "VALUES (1, %1, '%2', :I, DATEADD(:I DAY TO DATE '%1-01-01'), 7, 'Transportes X', 90 + :I * 10, 10, "
                 "100 + (:I - 1) * 10, '%4'); "
                 "INSERT INTO FACTURASLINEAS (EMPRESA, ANO, SERIE, NUMERO, CODIGOLINEA, ORDEN, CONCEPTO, UNIDADES, PRECIO, IMPORTE, TIPOIVA) "
                 "VALUES (1, %1, '%2', :I, 1, 1, 'Porte ' || :I, 1, 100, 100, 21); "
                 "I = I + 1; END END^\nSET TERM ; ^\n")
                 .arg(ano).arg(QString::fromLatin1(serie)).arg(n).arg(QString::fromLatin1(pagado)));
    }
    QString pendiente() const { return MensajePendienteActual().texto; }

    testsupport::TestDatabase database;
    TContextoSesion sesion{database.connection(), database.connection()};
    ScriptedDialogs dialogs;
    QTemporaryDir carpeta;
    QByteArray configAnterior;
};

TEST_F(FacturasLista, AnosYLecturaPorPaginas)
{
    const int ano = QDate::currentDate().year();
    facturas(ano - 1, "A", 3);
    facturas(ano, "A", 450);
    facturas(ano, "B", 2);
    TfrmFacturasPrincipal w(sesion);
    // The first page only; the rest when the grid asks for it (the footer's figures read it later).
    EXPECT_LT(w.records()->rowCount(), 452);
    EXPECT_GE(w.records()->rowCount(), 1);
    w.resize(1000, 500);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(w.windowTitle(), "Facturas");
    QStringList anos;
    for (int i = 0; i < w.anos->count(); ++i) anos << w.anos->itemText(i);
    EXPECT_EQ(anos, (QStringList{QString::number(ano - 1), QString::number(ano), "Todos"}));
    EXPECT_EQ(w.anos->currentText(), QString::number(ano));
    w.records()->fetchAll();
    EXPECT_EQ(w.records()->rowCount(), 452);
    // Default columns in order, with their titles.
    const auto titulo = [&](int visual) {
        const int logico = w.grid()->horizontalHeader()->logicalIndex(visual);
        return w.grid()->model()->headerData(logico, Qt::Horizontal).toString();
    };
    EXPECT_EQ(titulo(0), QString::fromUtf8("Año"));
    EXPECT_EQ(titulo(2), QString::fromUtf8("Número"));
    EXPECT_EQ(titulo(8), QStringLiteral("Cobrado"));
    EXPECT_TRUE(w.grid()->isColumnHidden(w.grid()->columnOf("EMPRESA")));
    // Another year, then all of them.
    w.anos->setCurrentIndex(0);
    emit w.anos->activated(0);
    w.records()->fetchAll();
    EXPECT_EQ(w.records()->rowCount(), 3);
    w.anos->setCurrentIndex(w.anos->findText("Todos"));
    emit w.anos->activated(w.anos->currentIndex());
    w.records()->fetchAll();
    EXPECT_EQ(w.records()->rowCount(), 455);
    EXPECT_EQ(titulo(0), QString::fromUtf8("Año")) << "titles stay when the list is read again";
}

TEST_F(FacturasLista, SinFacturasSoloTodos)
{
    TfrmFacturasPrincipal w(sesion);
    EXPECT_EQ(w.anos->count(), 1);
    EXPECT_EQ(w.anos->currentText(), "Todos");
    EXPECT_EQ(w.records()->rowCount(), 0);
}

TEST_F(FacturasLista, BusquedaYSaltoAOtroAno)
{
    const int ano = QDate::currentDate().year();
    facturas(ano - 2, "A", 3);
    facturas(ano, "A", 2);
    TfrmFacturasPrincipal w(sesion);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.muestraBusqueda = [&](TfrmFacturasBusqueda& d) {
        EXPECT_EQ(d.windowTitle(), QString::fromUtf8("Búsqueda de facturas"));
        EXPECT_EQ(d.buscaPor->currentIndex(), -1);
        d.anos->setCurrentIndex(d.anos->findText("Todos"));
        d.buscaPor->setCurrentIndex(d.buscaPor->findText("Total"));
        EXPECT_FALSE(d.importeDesde->isHidden());
        EXPECT_TRUE(d.serie->isHidden());
        d.importeDesde->setText("110");
        emit d.importeDesde->editingFinished();   // "Hasta:" takes it
        EXPECT_EQ(d.importeHasta->text(), "110");
        EXPECT_TRUE(d.Buscar());
        EXPECT_EQ(d.Resultados().rowCount(), 2);
        // A value that is not an amount: the warning, nothing listed.
        d.importeHasta->setText("mucho");
        EXPECT_FALSE(d.Buscar());
        EXPECT_EQ(pendiente(), QString::fromUtf8("Debe introducir valores adecuados para realizar la búsqueda."));
        EXPECT_FALSE(d.Resultados().isOpen());
        d.buscaPor->setCurrentIndex(d.buscaPor->findText(QString::fromUtf8("Número")));
        d.serie->setText("A");
        d.numero->setText("2");
        d.anos->setCurrentIndex(d.anos->findText(QString::number(ano - 2)));
        EXPECT_TRUE(d.Buscar());
        EXPECT_EQ(d.Resultados().rowCount(), 1);
        d.Elige(0);
        return true;
    };
    w.buscar->trigger();
    EXPECT_EQ(w.anos->currentText(), "Todos");
    const QVariantMap k = w.currentKey();
    EXPECT_EQ(k.value("ANO").toInt(), ano - 2);
    EXPECT_EQ(k.value("NUMERO").toInt(), 2);
    EXPECT_EQ(w.FacturasSeleccionadas(), (QList<TIdFactura>{{ano - 2, "A", 2}}));
}

TEST_F(FacturasLista, AbreLaVentanaDeFacturaConSuClave)
{
    facturas(2024, "A", 3);
    VentanaFacturaPrueba* ventana = nullptr;
    widgets::registerOpener(QStringLiteral("frmFactura"), [&]() -> QWidget* {
        ventana = new VentanaFacturaPrueba;
        return ventana;
    });
    TfrmFacturasPrincipal w(sesion);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ASSERT_TRUE(w.focusKey({{"SERIE", "A"}, {"ANO", 2024}, {"NUMERO", 2}}));
    w.modificar->trigger();
    ASSERT_TRUE(ventana);
    EXPECT_EQ(ventana->pedidos, QStringList{"2024/A/2"});
    delete ventana;
    ventana = nullptr;
    w.nuevo->trigger();
    ASSERT_TRUE(ventana);
    EXPECT_EQ(ventana->pedidos, QStringList{"nueva"});
    delete ventana;
}

TEST_F(FacturasLista, GuardaLosFicherosDeLaSeleccion)
{
    facturas(2024, "A", 3);
    TfrmFacturasPrincipal w(sesion);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.grid()->selectAll();
    ASSERT_EQ(w.FacturasSeleccionadas().size(), 3);
    EXPECT_EQ(w.GuardarFicheros(carpeta.filePath("Factura.xlsx")), 3);
    EXPECT_EQ(pendiente(), "Las facturas han sido guardadas en formato Excel correctamente.");
    w.grid()->selectAll();   // the list was refreshed
    EXPECT_EQ(w.GuardarFicheros(carpeta.filePath("Factura.edi")), 3);
    EXPECT_EQ(pendiente(), "Las facturas han sido guardadas en formato EDIFACT correctamente.");
    QStringList ficheros = QDir(carpeta.path()).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(ficheros, (QStringList{"Factura 2024A1.edi", "Factura 2024A1.xlsx", "Factura 2024A2.edi", "Factura 2024A2.xlsx",
                                     "Factura 2024A3.edi", "Factura 2024A3.xlsx"}));
}

TEST_F(FacturasLista, SiiSoloLasFacturasAInformar)
{
    facturas(2024, "A", 2);
    exec("UPDATE FACTURAS SET SIIINFORMAR = 0");
    TfrmFacturasPrincipal w(sesion);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.grid()->selectAll();
    w.sii->trigger();
    // Invoices not to be reported: nothing sent, nothing stored, no message.
    EXPECT_TRUE(testsupport::scalar(database.connection(), "SELECT MAX(SIIENVIO) FROM FACTURAS").isNull());
    EXPECT_EQ(pendiente(), QString());
}

TEST_F(FacturasLista, ColoresPorEstadoDeCobro)
{
    TEstilosPrincipal e;
    e.cxstyleFacPendiente = {QColor(1, 1, 1), QColor(2, 2, 2)};
    e.cxstyleFacPagada = {QColor(3, 3, 3), QColor(4, 4, 4)};
    e.cxstyleFacCartera = {QColor(5, 5, 5), QColor(6, 6, 6)};
    facturas(2024, "A", 1, "F");
    facturas(2024, "B", 1, "T");
    facturas(2024, "C", 1, "T");
    exec("INSERT INTO MEDIOPAGO (CODIGO, NOMBRE, CARTERA) VALUES (9, 'Pagaré', 1)");
    exec("INSERT INTO FORMAPAGO (EMPRESA, CODIGO, NOMBRE, MEDIOPAGO) VALUES (1, 4, 'Pagaré 60', 9)");
    exec("UPDATE FACTURAS SET FORMAPAGO = 4 WHERE SERIE = 'C'");
    db::RecordSet l;
    AbreListaFacturas(sesion, l, "2024", 0);
    l.fetchAll();
    ASSERT_EQ(l.rowCount(), 3);
    const QDate hoy = QDate::currentDate();
    EXPECT_EQ(TfrmFacturasPrincipal::EstiloFila(e, l, 0, hoy).background, QColor(1, 1, 1));
    EXPECT_EQ(TfrmFacturasPrincipal::EstiloFila(e, l, 1, hoy).foreground, QColor(4, 4, 4));
    EXPECT_EQ(TfrmFacturasPrincipal::EstiloFila(e, l, 2, hoy).background, QColor(5, 5, 5)) << "portfolio without negotiation date";
}

// ---------------------------------------------------------------- options

TEST_F(FacturasLista, OpcionesGuardadasYLeidas)
{
    const QString facturacion = KeyInicial + QStringLiteral("\\Facturacion");
    const QString ajenas = KeyInicial + QStringLiteral("\\Facturas ajenas");
    {
        TfrmFacturasConfiguracion d(TTipoConfiguracionFacturas::Emitidas);
        EXPECT_EQ(d.windowTitle(), QString::fromUtf8("Configuración de facturas"));
        EXPECT_EQ(d.modoLineas->currentText(), "Ventana");
        EXPECT_EQ(d.fondoPendiente->color(), QColor(255, 153, 153));
        d.modoLineas->setCurrentText("Rejilla");
        // A custom colour through "Personalizar...".
        d.fondoPagada->eligeColor = [](const QColor&) { return QColor(0x12, 0x34, 0x56); };
        const int personalizar = d.fondoPagada->findText("Personalizar...");
        d.fondoPagada->setCurrentIndex(personalizar);
        emit d.fondoPagada->activated(personalizar);
        EXPECT_EQ(d.fondoPagada->color(), QColor(0x12, 0x34, 0x56));
        d.Acepta();
        EXPECT_EQ(d.result(), QDialog::Accepted);
    }
    {
        const platform::Registry r(platform::Registry::Root::CurrentUser);
        EXPECT_EQ(r.readString(facturacion, "ModoLineas"), "Rejilla");
        EXPECT_EQ(r.readString(facturacion, "ColorFondoPagada"), QString::number(0x563412));
        EXPECT_EQ(r.readString(facturacion, "ColorFondoPendiente"), QString::number(0x9999FF));
        EXPECT_FALSE(r.valueExists(ajenas, "ModoLineas")) << "only the issued invoices' section";
        const TPreferenciasUsuario p = TPreferenciasUsuario::Lee(r);
        EXPECT_EQ(p.ModoLineas, "Rejilla");
        EXPECT_EQ(p.FacFondoPagada, QColor(0x12, 0x34, 0x56));
        EXPECT_EQ(p.FacRecModoLineas, "Ventana");
    }
    {
        // Read back when opened again; cancelling writes nothing.
        TfrmFacturasConfiguracion d(TTipoConfiguracionFacturas::Emitidas);
        EXPECT_EQ(d.modoLineas->currentText(), "Rejilla");
        EXPECT_EQ(d.fondoPagada->color(), QColor(0x12, 0x34, 0x56));
        d.fondoPagada->setColor(Qt::red);
        d.modoLineas->setCurrentText("Ventana");
        d.cancelar->click();
        const platform::Registry r(platform::Registry::Root::CurrentUser);
        EXPECT_EQ(r.readString(facturacion, "ModoLineas"), "Rejilla");
        EXPECT_EQ(r.readString(facturacion, "ColorFondoPagada"), QString::number(0x563412));
    }
    {
        TfrmFacturasConfiguracion d(TTipoConfiguracionFacturas::Recibidas);
        EXPECT_EQ(d.windowTitle(), QString::fromUtf8("Configuración de facturas recibidas"));
        d.modoLineas->setCurrentText("Rejilla");
        d.Acepta();
        const platform::Registry r(platform::Registry::Root::CurrentUser);
        EXPECT_EQ(r.readString(ajenas, "ModoLineas"), "Rejilla");
        EXPECT_EQ(TPreferenciasUsuario::Lee(r).FacRecModoLineas, "Rejilla");
    }
}

// ---------------------------------------------------------------- demo company

TEST_F(FacturasLista, ListaDeFacturasDeLaEmpresaDeDemostracion)
{
    exec("DELETE FROM CLIENTES");
    exec("DELETE FROM EMPRESAS");
    tools::DemoGenerator(1).fill(database.connection());
    carga();
    TfrmFacturasPrincipal* lista = AbreFacturasPrincipal(sesion);
    ASSERT_TRUE(lista);
    lista->anos->setCurrentIndex(lista->anos->findText("Todos"));
    emit lista->anos->activated(lista->anos->currentIndex());
    EXPECT_GT(lista->records()->rowCount(), 0);
    lista->resize(1200, 460);
    lista->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(lista));
    lista->grid()->resizeColumnsToContents();
    QTest::qWait(100);
    const QImage shot = lista->grab().toImage();
    const QString out = qEnvironmentVariableIsSet("VELMORA_UPDATE_SCREENSHOTS")
                            ? QStringLiteral(VELMORA_SOURCE_DIR "/docs/screenshots/facturas-lista.png")
                            : QDir::temp().filePath(QStringLiteral("facturas-lista.png"));
    QDir().mkpath(QFileInfo(out).absolutePath());
    EXPECT_TRUE(shot.save(out));
}

} // namespace

#include "FacturasListaTest.moc"
