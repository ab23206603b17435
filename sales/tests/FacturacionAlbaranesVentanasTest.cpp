// The delivery-note and logistics invoicing windows on the offscreen platform over real
// databases: the run in both modes, the next invoice code, the payment term the query sets,
// adding notes to an invoice being edited, the logistics period run and the picture of the
// delivery-note run on the demo company.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/tests/ScriptedDialogs.h"
#include "db/Query.h"
#include "sales/DModDocumentoVenta.h"
#include "sales/DModFacturas.h"
#include "sales/ui/FacturacionAlbaranes.h"
#include "sales/ui/VentanaFactura.h"
#include "testsupport/TestDatabase.h"
#include "testsupport/DemoEmpresa.h"
#include "tools/DemoGenerator.h"
#include "widgets/DateBox.h"
#include "widgets/GridView.h"
#include "widgets/VelEditComboButton.h"
#include "base/Reloj.h"

using namespace sales;

namespace {

// Drives the invoicing windows as a user would, by filter, selection and button, then checks what
// reached the database. The fixture stores company 1, two payment terms and customers 7 and 8, and
// loads the settings into one session shared by windows and data modules. Pending work comes from
// nota() or from inserted logistics entries. Rows can be selected only once the grid is filled, by
// btnFiltrarClick() or, for an invoice being edited, by the call that ties the window to it.
// TearDown deletes leftover windows while session and database still exist.
class FacturacionVentanas : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Customer 7 has payment term 3 of its own and customer 8 has none, while the company's is
        // 4; the query test relies on that difference.
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL, FORMAPAGO) VALUES (1, 'Principal', 4)");
        exec("INSERT INTO FORMAPAGO (EMPRESA, CODIGO, NOMBRE) VALUES (1, 3, 'Transferencia')");
        exec("INSERT INTO FORMAPAGO (EMPRESA, CODIGO, NOMBRE) VALUES (1, 4, 'Contado')");
        exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, RAZONSOCIAL, NOMBRE, CODFORMAPAGO) VALUES (1, 7, 'Bobinas del Turia', 'Turia', 3)");
        exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, RAZONSOCIAL, NOMBRE) VALUES (1, 8, 'Aceros Ocho', 'Ocho')");
        carga();
    }
    void TearDown() override
    {
        // Popups (a completer's list) belong to their owners.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!w->parentWidget() && w->windowType() != Qt::Popup) w->deleteLater();
        // deleteLater() only posts an event and no event loop runs here, so the deletions are
        // delivered by hand. Otherwise the windows could outlive the session and database they
        // use.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void carga()
    {
        // Reads company 1 from the database, so both callers store its row first, then sets the
        // values the expectations depend on.
        TAjustesEmpresa a = LeeAjustesEmpresa(database.connection(), 1);
        a.EmpresaSerieAlbaran = QStringLiteral("A");
        a.EmpresaSerieTransporte = QStringLiteral("F");
        a.DecCalculosIntermedios = 2;
        a.EmpresaDecimalesCalculos = 2;
        a.TipoIVA = Currency::fromInt(21);
        a.TipoImpuesto = 1;
        a.EmpresaTipoFactura = 1;
        a.EmpresaFacturaDetalleLineas = 2;
        a.EmpresaFacturaDetalleImpresio = 1;
        // The cast picks out the document-path base of the settings, so the assignment replaces
        // the paths alone and keeps the values set above.
        static_cast<TRutasDocumentos&>(a) = TRutasDocumentos::DesdeRaiz(carpeta.path(), 1);
        sesion.EstableceEmpresa(a);
    }
    void exec(const QString& sql, const QVariantMap& p = {}) { testsupport::exec(database.connection(), sql, p); }
    void exec(const char* sql) { exec(QString::fromUtf8(sql)); }
    int entero(const QString& sql) { return testsupport::scalar(database.connection(), sql).toInt(); }
    static int ano() { return reloj::hoy().year(); }
    int nota(int cliente, const char* precio = "100")
    {
        // Makes the note through its data module, with one line of one unit. The line is posted
        // before Guarda() stores the note. The price must be text that Currency::parse() accepts,
        // because its result is dereferenced at once.
        TDMAlbaranes dm(sesion);
        dm.Nuevo();
        dm.Documento().setValue("CLICODIGO", cliente);
        dm.NuevaLinea();
        dm.Lineas().setValue("CONCEPTO", QStringLiteral("Transporte"));
        dm.Lineas().setValue("TIPOIVA", QVariant::fromValue(Currency::fromInt(21)));
        dm.Lineas().setValue("UNIDADES", QVariant::fromValue(Currency::fromInt(1)));
        dm.Lineas().setValue("PRECIO", QVariant::fromValue(*Currency::parse(precio)));
        dm.Lineas().post();
        dm.Guarda();
        return int(dm.Documento().asInt("NUMERO"));
    }

    QTemporaryDir carpeta;
    testsupport::TestDatabase database;
    // Built from the database's connection, so database has to be declared above it; destruction
    // in reverse order then ends the session first.
    TContextoSesion sesion{database.connection(), database.connection()};
    ScriptedDialogs dialogs;
};

TEST_F(FacturacionVentanas, FacturarSeleccionadosEnAmbosModos)
{
    // Index 0 makes one invoice per customer, two here; index 1 makes one per note, three.
    const struct {
        int tipo, facturas;
    } casos[] = {{0, 2}, {1, 3}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.tipo);
        // Clears what the previous mode left, detail rows before their headers, so that numbering
        // starts again at 0001.
        exec("DELETE FROM FACTURASLINEAS");
        exec("DELETE FROM FACVENCIMIENTO");
        exec("DELETE FROM FACTURAS");
        exec("DELETE FROM ALBARANESLINEAS");
        exec("DELETE FROM ALBARANES");
        const int b1 = nota(8), a = nota(7), b2 = nota(8);
        TfrmFacturarAlbaranes w(sesion);
        EXPECT_FALSE(w.facturar->isEnabled());
        EXPECT_EQ(w.tipoFactura->currentIndex(), 0);
        EXPECT_EQ(w.detalleLineas->currentText(), "Detallada");
        EXPECT_EQ(w.detalleImpresion->currentText(), QString::fromUtf8("Crear un concepto por albarán"));
        w.show();
        w.btnFiltrarClick();
        ASSERT_EQ(w.Seleccion().rowCount(), 3);
        EXPECT_EQ(w.siguienteFactura->text(), QStringLiteral("F/%1/0001").arg(ano()));
        w.tipoFactura->setCurrentIndex(c.tipo);
        // Customer 8's notes were made on either side of customer 7's, and the grid is now sorted
        // downwards. Neither creation order nor screen order matches the order of invoicing
        // checked below, so the run has to sort for itself.
        w.rejilla->sortByColumn(w.rejilla->columnOf("NUMERO"), Qt::DescendingOrder);
        w.rejilla->selectAll();
        EXPECT_TRUE(w.facturar->isEnabled());
        QTest::mouseClick(w.facturar, Qt::LeftButton);
        EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURAS"), c.facturas);
        EXPECT_EQ(w.Seleccion().rowCount(), 0);
        EXPECT_TRUE(w.rejilla->isVisible());
        EXPECT_FALSE(w.progreso->isVisible());
        // Customer 7 first, then 8's notes in ascending number.
        EXPECT_EQ(entero(QStringLiteral("SELECT FACTURANUMERO FROM ALBARANES WHERE NUMERO = %1").arg(a)), 1);
        EXPECT_EQ(entero(QStringLiteral("SELECT FACTURANUMERO FROM ALBARANES WHERE NUMERO = %1").arg(b1)), 2);
        // With one invoice per customer, the second note of customer 8 joins the first on number
        // 2; with one per note it gets number 3.
        EXPECT_EQ(entero(QStringLiteral("SELECT FACTURANUMERO FROM ALBARANES WHERE NUMERO = %1").arg(b2)), c.tipo == 0 ? 2 : 3);
        // The label moves on with the run, padded to four digits: 0003 after two invoices, 0004
        // after three.
        EXPECT_EQ(w.siguienteFactura->text(), QStringLiteral("F/%1/%2").arg(ano()).arg(c.facturas + 1, 4, 10, QLatin1Char('0')));
    }
}

TEST_F(FacturacionVentanas, ConsultarPoneLaFormaDePagoYElSiguienteNumero)
{
    nota(7);
    // Numbering goes by year: 41 in the current year makes 0042 next, and the higher 12345 of the
    // year before must not count.
    exec(QStringLiteral("INSERT INTO FACTURAS (EMPRESA, ANO, SERIE, NUMERO) VALUES (1, %1, 'F', 41)").arg(ano()));
    exec(QStringLiteral("INSERT INTO FACTURAS (EMPRESA, ANO, SERIE, NUMERO) VALUES (1, %1, 'F', 12345)").arg(ano() - 1));
    TfrmFacturarAlbaranes w(sesion);
    // No customer gives the company's term 4 and lists the one note; customer 7 gives its own term
    // 3; customer 8 falls back to 4 and has no notes.
    const struct {
        const char* cliente;
        const char* forma;
        int filas;
    } casos[] = {{"", "4", 1}, {"7", "3", 1}, {"8", "4", 0}};
    for (const auto& c : casos) {
        // 99 is never expected, so a query that left the field alone would fail.
        w.formaPago->SetValue("99");
        w.cliente->SetValue(QString::fromLatin1(c.cliente));
        w.btnFiltrarClick();
        EXPECT_EQ(w.formaPago->Value(), c.forma) << c.cliente;
        EXPECT_EQ(w.Seleccion().rowCount(), c.filas) << c.cliente;
        EXPECT_EQ(w.siguienteFactura->text(), QStringLiteral("F/%1/0042").arg(ano()));
    }
    // An empty key lists every key; a key filters; a key that is not a number stops the query.
    exec("UPDATE ALBARANES SET CLAVE = '2'");
    w.cliente->SetValue(QString());
    w.claveFiltro->setText("3");
    w.btnFiltrarClick();
    EXPECT_EQ(w.Seleccion().rowCount(), 0);
    w.claveFiltro->setText("2");
    w.btnFiltrarClick();
    EXPECT_EQ(w.Seleccion().rowCount(), 1);
    w.claveFiltro->setText("x");
    // Called directly, so the exception reaches the test instead of crossing Qt's event dispatch.
    EXPECT_ANY_THROW(w.btnFiltrarClick());
}

TEST_F(FacturacionVentanas, AnadirEnFacturaEnEdicion)
{
    const int n1 = nota(7, "100"), n2 = nota(7, "50");
    nota(8);
    TDMFacturas factura(sesion);
    factura.ComprobarAvisoCliente = factura.ComprobarRiesgoCliente = false;
    factura.NuevaFactura();
    factura.Factura().setValue("CLICODIGO", 7);
    // Taken after the customer is set, so whatever that choice fills in counts as the starting
    // state, and later differences come from adding the notes.
    const QVariantMap antes = factura.Factura().snapshot();
    TfrmFacturarAlbaranes w(sesion);
    w.AnadirAlbaranFactura(factura, 7);
    w.show();
    EXPECT_FALSE(w.facturar->isVisible());
    EXPECT_FALSE(w.opciones->isVisible());
    EXPECT_FALSE(w.datosFactura->isVisible());
    EXPECT_TRUE(w.anadir->isVisible());
    EXPECT_FALSE(w.cliente->isEnabled());
    EXPECT_EQ(w.Seleccion().rowCount(), 2);
    EXPECT_EQ(w.siguienteFactura->text(),
              QStringLiteral("F/%1/%2").arg(ano()).arg(factura.Factura().asInt("NUMERO"), 4, 10, QLatin1Char('0')));
    w.rejilla->selectAll();
    EXPECT_FALSE(w.anadir->isEnabled());   // no detail chosen yet
    w.detalleLineasAnadir->setCurrentIndex(0);
    EXPECT_TRUE(w.anadir->isEnabled());
    QTest::mouseClick(w.anadir, Qt::LeftButton);
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_EQ(factura.Lineas().rowCount(), 2);
    for (const char* c : {"CLICODIGO", "FECHA", "FORMAPAGO", "CUENTABANCO", "FECHAVENCIMIENTO", "SERIE", "NUMERO", "DELEGACION"})
        EXPECT_FALSE(factura.Factura().changedFields(antes).contains(QString::fromLatin1(c))) << c;
    EXPECT_EQ(factura.AlbaranesFacturadosAhora.size(), 2);
    // Until Guarda() the added notes are held in the data module alone; saving writes the invoice
    // and marks both notes with it.
    EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURAS"), 0);
    factura.Guarda();
    EXPECT_EQ(entero(QStringLiteral("SELECT COUNT(*) FROM ALBARANES WHERE FACTURANUMERO IS NOT NULL AND NUMERO IN (%1, %2)").arg(n1).arg(n2)), 2);
}

TEST_F(FacturacionVentanas, ElBotonAlbaranesDeLaFacturaLosAnadeUnaVez)
{
    const int n1 = nota(7, "100"), n2 = nota(7, "50");
    InstalaVentanasFacturacionAlbaranes();
    // The hook is set through a static method and would stay installed for later tests. The
    // destructor removes it even when an ASSERT returns early.
    struct Desinstala {
        ~Desinstala() { TfrmFactura::InstalaAnadirAlbaranes({}); }
    } desinstala;
    TfrmFactura* factura = AbreNuevaFactura(sesion);
    ASSERT_TRUE(factura);
    factura->Modulo().ComprobarAvisoCliente = factura->Modulo().ComprobarRiesgoCliente = false;
    factura->Modulo().Factura().setValue("CLICODIGO", 7);
    QCoreApplication::processEvents();
    // Twice: the notes already on the invoice are not added again.
    for (int vez = 0; vez < 2; ++vez) {
        bool visto = false;
        // AnadeAlbaranes() blocks in the dialog's modal loop, so the clicks are queued beforehand
        // and run inside it. A failed ASSERT here leaves just the lambda, which is why visto is
        // checked afterwards.
        QTimer::singleShot(0, [&] {
            auto* w = qobject_cast<TfrmFacturarAlbaranes*>(QApplication::activeModalWidget());
            ASSERT_TRUE(w);
            visto = true;
            EXPECT_TRUE(w->DesdeFactura);
            EXPECT_EQ(w->cliente->Value(), "7");
            w->rejilla->selectAll();
            w->detalleLineasAnadir->setCurrentIndex(1);
            QTest::mouseClick(w->anadir, Qt::LeftButton);
        });
        factura->AnadeAlbaranes();
        EXPECT_TRUE(visto);
        EXPECT_EQ(factura->Modulo().Lineas().rowCount(), 2);
    }
    factura->Modulo().Guarda();
    EXPECT_EQ(entero(QStringLiteral("SELECT COUNT(*) FROM ALBARANES WHERE FACTURANUMERO IS NOT NULL AND NUMERO IN (%1, %2)").arg(n1).arg(n2)), 2);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURASLINEAS WHERE TIPOALBARAN = 'ALBARAN'"), 2);
}

TEST_F(FacturacionVentanas, LogisticaPorPeriodo)
{
    for (int codigo : {1, 2}) {
        // Both entries arrive on 1 January and leave on the 11th and 12th, inside the period
        // invoiced below.
        exec(QStringLiteral("INSERT INTO LOGISTICA (EMPRESA, ANO, CODIGO, CLIENTE, FECHAENTRADA, FECHASALIDA, PRECIOENTRADATOTAL, "
                            "PRECIOSALIDATOTAL) VALUES (1, %1, %2, 7, :E, :S, 10, 5)").arg(ano()).arg(codigo),
             {{"E", QDate(ano(), 1, 1)}, {"S", QDate(ano(), 1, 10 + codigo)}});
        exec(QStringLiteral("INSERT INTO LOGISTICABULTOS (EMPRESA, ANO, CODIGO, LINEA, REFCLIENTE, TOTAL, PESO) "
                            "VALUES (1, %1, %2, 1, 'R%2', 1, 1000)").arg(ano()).arg(codigo));
    }
    TfrmFacturarLogistica w(sesion);
    EXPECT_EQ(w.desde->value().day(), 1);
    EXPECT_EQ(w.modoEstancia->currentIndex(), 1);
    EXPECT_FALSE(w.modoEstancia->isEnabled());
    // Enabled with no row selected, unlike the delivery-note window, whose button starts disabled.
    EXPECT_TRUE(w.facturar->isEnabled());
    w.desde->setValue(QDate(ano(), 1, 1));
    w.hasta->setValue(QDate(ano(), 1, 31));
    w.show();
    w.btnFiltrarClick();
    ASSERT_EQ(w.Seleccion().rowCount(), 2);
    EXPECT_EQ(w.rejilla->model()->headerData(w.rejilla->columnOf("NOMBRE"), Qt::Horizontal).toString(), "Nombre");
    w.rejilla->selectAll();
    QTest::mouseClick(w.facturar, Qt::LeftButton);
    // Both entries of the customer: one invoice of the period, with its two summary lines.
    EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURAS WHERE SERIE = 'L' AND CLICODIGO = 7"), 1);
    // An entry line and an exit line for each of the two entries, kept as unprinted detail. The
    // printed exit summary carries their prices: 2 x (10 + 5) = 30.
    EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURASLINEAS WHERE IMPRIMIBLE = 0"), 4);
    EXPECT_EQ(entero("SELECT CAST(PRECIO AS INTEGER) FROM FACTURASLINEAS WHERE CONCEPTO STARTING WITH 'Salida bultos'"), 30);
}

TEST_F(FacturacionVentanas, FacturarAlbaranesEnLaEmpresaDeDemostracion)
{
    // The fixture's rows make way for the demo company. carga() must then run again, because the
    // session still holds the settings read before.
    exec("DELETE FROM CLIENTES");
    exec("DELETE FROM FORMAPAGO");
    exec("DELETE FROM EMPRESAS");
    testsupport::llenaDemo(database.connection());
    carga();
    const int primero = entero("SELECT MIN(CODIGO) FROM CLIENTES WHERE EMPRESA = 1");
    // Three consecutive customer codes get two notes each, one at 1180 and one at 245.80: the
    // first customer takes i = 0 and i = 3.
    for (int i = 0; i < 6; ++i) nota(primero + i % 3, i % 2 ? "245.80" : "1180");
    TfrmFacturarAlbaranes w(sesion);
    w.resize(1100, 520);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.btnFiltrarClick();
    EXPECT_GE(w.Seleccion().rowCount(), 6);
    w.rejilla->selectRow(0);
    w.rejilla->selectRow(1);
    w.rejilla->resizeColumnsToContents();
    // Lets pending layout and paint events run before the window is grabbed.
    QTest::qWait(100);
    const QImage shot = w.grab().toImage();
    // The picture in the source tree is replaced only when the variable is set; an ordinary run
    // writes to the temporary folder.
    const QString out = qEnvironmentVariableIsSet("VELMORA_UPDATE_SCREENSHOTS")
                            ? QStringLiteral(VELMORA_SOURCE_DIR "/docs/screenshots/facturacion-albaranes.png")
                            : QDir::temp().filePath(QStringLiteral("facturacion-albaranes.png"));
    QDir().mkpath(QFileInfo(out).absolutePath());
    EXPECT_TRUE(shot.save(out));
}

} // namespace
