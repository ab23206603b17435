// "Facturar viajes" over real databases: the list of trips with lines to invoice and its
// filters, the buttons' rule, a run that invoices the selection and empties the list, the mode
// that adds trips to the invoice being edited, the hooks it installs, and the picture on the
// demo company.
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
#include <QTest>
#include <QTimer>
#include <QAbstractButton>
#include <algorithm>

#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/tests/ScriptedDialogs.h"
#include "core/ui/QtDialogs.h"
#include "db/RecordSet.h"
#include "sales/DModFacturas.h"
#include "sales/FacturaTotales.h"
#include "sales/FacturacionViajes.h"
#include "sales/ui/FacturacionViajes.h"
#include "sales/ui/FacturasPrincipal.h"
#include "sales/ui/VentanaFactura.h"
#include "testsupport/TestDatabase.h"
#include "testsupport/DemoEmpresa.h"
#include "tools/DemoGenerator.h"
#include "trips/ui/AccionesListaViajes.h"
#include "widgets/DateBox.h"
#include "widgets/GridView.h"
#include "widgets/WindowRegistry.h"
#include "base/Reloj.h"

using namespace sales;

namespace {

// The answer codes that the scripted dialogs hand back and that the real message box returns; the
// tests compare against these values.
constexpr int idYes = 6;
constexpr int idNo = 7;

// Each test gets its own instance, so it starts from a new database member, session and dialog
// script, and what one test invoices is not seen by the next.
class FacturarViajesVentana : public ::testing::Test {
protected:
    void SetUp() override
    {
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (1, 'Principal')");
        // No change is asked for, so the session holds the base settings; a test that needs others
        // calls carga again before it builds the window.
        carga([](TAjustesEmpresa&) {});
        for (int c : {10, 20})
            exec(QStringLiteral("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE, RAZONSOCIAL) VALUES (1, %1, 'Cliente %1', 'Cliente %1 SL')").arg(c));
        // Trips 1 and 2 of customer 10, 3 of customer 20; trip 2 has one line invoiced already.
        const struct { int numero, cliente, lineas; } viajes[] = {{1, 10, 1}, {2, 10, 2}, {3, 20, 1}};
        // Every header says 121 in total whatever its lines add up to: trips 1 and 3 have one line
        // of 100, trip 2 has lines of 100 and 40. Expected sums of TOTAL therefore come from the
        // headers and pending amounts from the lines.
        for (const auto& v : viajes) {
            // The load date is as many days before today as the trip's number, at 09:00: trip 1
            // yesterday, trip 2 two days ago, trip 3 three days ago. The date filter test relies
            // on this spacing.
            exec(QStringLiteral("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, CODCLIENTE, BASE1, SUBTOTAL1, TIPOIVA1, TIPOIMPUESTO1, "
                                "BASEIMPONIBLE, IVATOTAL, TOTAL, FECHAESTIMADACARGA) VALUES (1, %1, %2, %3, 100, 100, 21, 1, 100, 21, 121, :F)")
                     .arg(ano()).arg(v.numero).arg(v.cliente),
                 {{"F", QDateTime(reloj::hoy().addDays(-v.numero), QTime(9, 0))}});
            for (int l = 1; l <= v.lineas; ++l)
                exec(QStringLiteral("INSERT INTO VIAJESLINEAS (EMPRESA, ANO, CODVIAJE, NUMEROLINEA, IMPORTE, PRECIOUNITARIO, DESCUENTO, "
                                    "TIPOIVA, TIPOIMPUESTO, TOTALIMPORTE) VALUES (1, %1, %2, %3, %4, 0, 0, 21, 1, %4)")
                         .arg(ano()).arg(v.numero).arg(l).arg(l == 1 ? 100 : 40));
        }
        exec(QStringLiteral("UPDATE VIAJESLINEAS SET FACTURASERIE = 'Z', FACTURAANO = %1, FACTURANUMERO = 9 WHERE CODVIAJE = 2 "
                            "AND NUMEROLINEA = 1").arg(ano()));
        // Trip 2 has two carriers, one per line; its lines name their loading companies.
        exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE) VALUES (1, 5, 'Rápidos')");
        exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE) VALUES (1, 7, 'Lentos')");
        // The header still names carrier 5 while the several-carriers flag is set, so a list that
        // read only the header would show 5 for trip 2 and fail the test.
        exec("UPDATE VIAJES SET TRANSPORTISTASVARIOS = 1, CODTRANSPORTISTA = 5 WHERE CODIGO = 2");
        exec("UPDATE VIAJES SET CODTRANSPORTISTA = 5 WHERE CODIGO = 1");
        exec("UPDATE VIAJESLINEAS SET TRANSPORTISTA = 4 + 2 * NUMEROLINEA - 1, NOMBREEMPCARGADESCARGA = 'Empresa ' || NUMEROLINEA "
             "WHERE CODVIAJE = 2");
    }
    // Runs before the fixture's members are destroyed, so windows left open by a test go away
    // while the session and database they use still exist.
    void TearDown() override
    {
        // Only parentless windows are marked, since children die with their parent; popups are
        // left alone.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!w->parentWidget() && w->windowType() != Qt::Popup) w->deleteLater();
        // deleteLater only posts an event, and no event loop is running here to deliver it, so the
        // deletions are forced now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Loads the settings of company 1, sets the base values and lets the caller's function run
    // last, so whatever it sets wins. The session sees the result only through EstableceEmpresa at
    // the end.
    void carga(const std::function<void(TAjustesEmpresa&)>& cambia)
    {
        TAjustesEmpresa a = LeeAjustesEmpresa(database.connection(), 1);
        a.EmpresaClientesEmpresa = 1;
        a.TipoIVA = Currency::fromInt(21);
        a.TipoImpuesto = 1;
        a.EmpresaDecimalesCalculos = 2;
        a.EmpresaSerieTransporte = QStringLiteral("A");
        // With the positions and separators below, an invoice code is a four-digit year, the
        // series and a five-digit number joined by slashes: the first one of series A ends in
        // /A/00001.
        a.EmpresaFacCodigoDigitosEjercicio = 4;
        a.EmpresaFacCodigoDigitosNumero = 5;
        a.EmpresaFormatoFacturaPos1 = 1;
        a.EmpresaFormatoFacturaPos2 = 2;
        a.EmpresaFormatoFacturaPos3 = 3;
        a.EmpresaFormatoFacturaSeparador1 = QStringLiteral("/");
        a.EmpresaFormatoFacturaSeparador2 = QStringLiteral("/");
        // These two give the window a mode and a detail already chosen; with 0 in both, the two
        // combos start with nothing selected.
        a.EmpresaTipoFactura = 1;
        a.EmpresaFacturaDetalleLineas = 2;
        cambia(a);
        sesion.EstableceEmpresa(a);
    }
    void exec(const QString& sql, const QVariantMap& p = {}) { testsupport::exec(database.connection(), sql, p); }
    // Literals are read as UTF-8, which keeps accented names such as 'Rápidos' intact.
    void exec(const char* sql) { exec(QString::fromUtf8(sql)); }
    // A null result converts to 0.
    int entero(const QString& sql) { return testsupport::scalar(database.connection(), sql).toInt(); }
    static int ano() { return reloj::hoy().year(); }
    // Trip numbers in the order of the rows, so comparisons with it check the order of the list as
    // well as its content.
    static QList<int> numeros(TfrmFacturarViajes& w)
    {
        QList<int> r;
        db::RecordSet& v = w.Viajes();
        for (int i = 0; i < v.rowCount(); ++i) r << v.valueAt(i, v.fieldIndex(QStringLiteral("CODVIAJE"))).toInt();
        return r;
    }

    // Must stay declared before the session, which takes its connection while being constructed
    // and must be destroyed first.
    testsupport::TestDatabase database;
    TContextoSesion sesion{database.connection(), database.connection()};
    ScriptedDialogs dialogs;
};

// One window goes through the whole cycle, so the steps depend on each other: each filter is
// undone before the next, and the last query brings back the three trips that are then selected
// and invoiced.
TEST_F(FacturarViajesVentana, ListaFiltraYFactura)
{
    TfrmFacturarViajes w(sesion);
    EXPECT_EQ(w.objectName(), "frmFacturarViajes");
    EXPECT_EQ(w.windowTitle(), "Facturar viajes");
    EXPECT_TRUE(numeros(w).isEmpty());   // nothing is read before "Consultar"
    w.Consultar();
    EXPECT_EQ(numeros(w), (QList<int>{1, 2, 3}));
    // A trip partly invoiced is listed once, pending the lines still to invoice.
    db::RecordSet& v = w.Viajes();
    // Of trip 2's lines of 100 and 40 the first is already invoiced, so 40 is pending and not 140.
    EXPECT_EQ(ImporteDe(v.valueAt(1, v.fieldIndex("PENDIENTE"))), Currency::fromInt(40));
    // Carriers of the header, or of the lines still to invoice; loading companies of all lines.
    EXPECT_EQ(v.valueAt(0, v.fieldIndex("TRANSNOMBRE")).toString(), QStringLiteral("Rápidos"));
    EXPECT_EQ(v.valueAt(1, v.fieldIndex("TRANSCODIGO")).toString(), "7");
    EXPECT_EQ(v.valueAt(1, v.fieldIndex("TRANSNOMBRE")).toString(), "Lentos");
    EXPECT_EQ(v.valueAt(1, v.fieldIndex("EMPRESASCARGADESCARGA")).toString(), "Empresa 1, Empresa 2");
    // The invoice in series Z does not count here: the next number of series A is still 1.
    EXPECT_EQ(w.proximaFactura->text(), QStringLiteral("%1/A/00001").arg(ano()));

    // Filters: the customer, the load dates (trips 1 and 2 within the last two days).
    w.cliente->setText("20");
    // Changing a filter does not refresh the list by itself in this test; each change is followed
    // by a new query.
    w.Consultar();
    EXPECT_EQ(numeros(w), (QList<int>{3}));
    w.cliente->clear();
    w.porFecha->setChecked(true);
    // From two days ago onwards: trip 3, loaded three days ago, drops out.
    w.desde->setDate(reloj::hoy().addDays(-2));
    w.Consultar();
    EXPECT_EQ(numeros(w), (QList<int>{1, 2}));
    w.porFecha->setChecked(false);
    w.clave->setText("x1");
    // Text that is not a valid key is refused with an exception; the field is cleared and the
    // query repeated so the full list is back for the next steps.
    EXPECT_THROW(w.Consultar(), db::Refused);
    w.clave->clear();
    w.Consultar();

    // The buttons: a detail, a mode and a selection.
    EXPECT_FALSE(w.facturar->isEnabled());
    w.SeleccionarTodo();
    EXPECT_TRUE(w.facturar->isEnabled());
    // With rows selected and a detail chosen, taking away the mode alone is enough to disable the
    // button.
    w.modo->setCurrentIndex(-1);
    EXPECT_FALSE(w.facturar->isEnabled());
    w.modo->setCurrentIndex(0);
    // Three headers of 121 make 363. Trip 2 counts with its full total although only 40 of it is
    // pending.
    EXPECT_EQ(w.rejilla->footerText("TOTAL"), "363,00");

    // Three trips give two invoices, which fits one for customer 10 with trips 1 and 2 and one for
    // customer 20 with trip 3.
    w.Facturar();
    EXPECT_EQ(w.Facturadas().size(), 2);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURAS"), 2);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM VIAJESLINEAS WHERE FACTURASERIE = 'A'"), 3);
    EXPECT_TRUE(numeros(w).isEmpty());
    EXPECT_TRUE(w.rejilla->isVisible() || !w.isVisible());
    EXPECT_FALSE(w.progreso->isVisible());
}

// Sums wider than their columns are shown whole: the column widens to its footer figure, never
// losing the figure's first digits.
TEST_F(FacturarViajesVentana, LosPiesDeSumasGrandesSeVenEnteros)
{
    // The same amounts go on all three trips, so the sums are 3 x 8791.23 = 26373.69 and 3 x
    // 50654.23 = 151962.69.
    exec("UPDATE VIAJES SET IVATOTAL = 8791.23, TOTAL = 50654.23");
    TfrmFacturarViajes w(sesion);
    w.resize(900, 500);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // Both columns are squeezed before the query, so any width found later comes from loading and
    // selecting.
    for (const char* campo : {"IVATOTAL", "TOTAL"}) w.rejilla->setColumnWidth(w.rejilla->columnOf(campo), 40);
    w.Consultar();
    w.SeleccionarTodo();
    // Lets the event loop run, so that layout work posted by the grid is done before widths are
    // measured.
    QTest::qWait(50);
    // The footer is found by its object name because its own font is the one the figures must be
    // measured with.
    QWidget* pie = w.rejilla->findChild<QWidget*>(QStringLiteral("pieRejilla"));
    ASSERT_NE(pie, nullptr);
    for (const auto& [campo, texto] : {std::pair{"IVATOTAL", "26.373,69"}, std::pair{"TOTAL", "151.962,69"}}) {
        SCOPED_TRACE(campo);
        EXPECT_EQ(w.rejilla->footerText(campo), QString::fromLatin1(texto));
        // The 6 pixels are room beside the text, so a column exactly as wide as the figure does
        // not pass.
        EXPECT_GE(w.rejilla->columnWidth(w.rejilla->columnOf(campo)), pie->fontMetrics().horizontalAdvance(QString::fromLatin1(texto)) + 6)
            << "the column is narrower than its footer figure";
    }
}

// Settings of 0 must not turn into a default choice: the clerk has to pick both combos, and the
// detail alone does not enable the button.
TEST_F(FacturarViajesVentana, SinModoNiDetalleDeLaEmpresaNoFactura)
{
    carga([](TAjustesEmpresa& a) {
        a.EmpresaTipoFactura = 0;
        a.EmpresaFacturaDetalleLineas = 0;
    });
    TfrmFacturarViajes w(sesion);
    w.Consultar();
    w.SeleccionarTodo();
    EXPECT_EQ(w.modo->currentIndex(), -1);
    EXPECT_EQ(w.detalle->currentIndex(), -1);
    EXPECT_FALSE(w.facturar->isEnabled());
    w.detalle->setCurrentIndex(1);
    EXPECT_FALSE(w.facturar->isEnabled());
    w.modo->setCurrentIndex(1);
    EXPECT_TRUE(w.facturar->isEnabled());
}

// Simple detail with a concept type asks first: "No" leaves everything as it was, "Yes" invoices
// the matching lines in detail.
TEST_F(FacturarViajesVentana, SimpleConTipoDeConceptoPreguntaAntes)
{
    exec("INSERT INTO TIPOCONCEPTO (CODIGO, CONCEPTO) VALUES ('ZZZ', 'Pruebas')");
    exec("UPDATE VIAJESLINEAS SET TIPOCONCEPTO = 'ZZZ' WHERE NUMEROLINEA = 2");
    carga([](TAjustesEmpresa& a) {
        a.EmpresaViajeTipoConcepto = true;
        a.EmpresaFacturaDetalleLineas = 1;
    });
    TfrmFacturarViajes w(sesion);
    // isVisibleTo asks whether the control would show if the window did, which works here without
    // showing the window.
    ASSERT_TRUE(w.tipoConcepto->isVisibleTo(&w));
    w.tipoConcepto->setCurrentIndex(w.tipoConcepto->findData("ZZZ"));
    w.Consultar();
    EXPECT_EQ(numeros(w), (QList<int>{2}));
    w.SeleccionarTodo();
    // The answer has to be queued before Facturar, because the question is asked inside that call.
    dialogs.answer(idNo);
    w.Facturar();
    EXPECT_EQ(dialogs.shown.last().text,
              QStringLiteral("No se puede facturar de forma parcial en modo simple. ¿Desea continuar facturando de forma detallada?"));
    EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURAS"), 0);
    dialogs.answer(idYes);
    w.Facturar();
    EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURASLINEAS WHERE TIPOALBARAN = 'TRANSPORTE' AND ALBNUMERO = 2 AND ALBNUMEROLINEA = 2"), 1);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURASLINEAS"), 1);
    EXPECT_TRUE(numeros(w).isEmpty());
}

// Opened from the invoice being edited: its customer only, without the trips already on it,
// its own code shown; the chosen trips become its lines and nothing is written.
TEST_F(FacturarViajesVentana, AnadeALaFacturaQueSeEdita)
{
    TDMFacturas dm(sesion);
    dm.NuevaFactura(QString(), false);
    dm.Factura().setValue("CLICODIGO", 10);
    // Marks trip 1 as already on the invoice. Customer 10 has trips 1 and 2, so only trip 2 can be
    // offered; trip 3 belongs to customer 20.
    dm.ViajesInsertados.append({ano(), 1});
    TfrmFacturarViajes w(sesion);
    w.AnadirViajeFactura(dm, 10, dm.ViajesInsertados);
    EXPECT_TRUE(w.anadir->isVisibleTo(&w));
    EXPECT_FALSE(w.facturar->isVisibleTo(&w));
    EXPECT_FALSE(w.nuevasFacturas->isVisibleTo(&w));
    EXPECT_FALSE(w.cliente->isEnabled());
    EXPECT_EQ(numeros(w), (QList<int>{2}));
    EXPECT_EQ(w.proximaFactura->text(), QStringLiteral("%1/A/00001").arg(ano()));
    w.SeleccionarTodo();
    ASSERT_TRUE(w.anadir->isEnabled());
    w.Anadir();
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_EQ(dm.Lineas().rowCount(), 1);
    EXPECT_EQ(dm.Lineas().asInt("ALBNUMEROLINEA"), 2);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURAS"), 0);
    // Only saving the invoice writes to the database, and it also stamps the invoice's series on
    // the trip line, which takes that line out of later lists.
    dm.Guarda();
    EXPECT_EQ(entero("SELECT COUNT(*) FROM VIAJESLINEAS WHERE FACTURASERIE = 'A' AND CODVIAJE = 2"), 1);
}

// The hooks outlive the fixture, so they are emptied again here; otherwise later tests in the same
// process would run with them installed.
TEST_F(FacturarViajesVentana, InstalaLosAccesos)
{
    InstalaVentanasFacturacionViajes();
    ASSERT_TRUE(bool(trips::AccionesListaViajes().Facturar));
    trips::AccionesListaViajes().Facturar = {};
    TfrmFactura::InstalaAnadirViajes({});
}

// After the trip list's "Facturar" the clerk reads which invoices were made, each with its total,
// and "Sí" opens them: several in the invoice list with them selected, one in its window. The
// box as the program shows it is the screenshot.
TEST_F(FacturarViajesVentana, LasFacturasCreadasSeNombranYSeAbren)
{
    TViajesId ids;
    // Trips of different customers, each of 121, so two invoices numbered 1 and 2 are expected
    // with the same total.
    for (const auto& [numero, cliente] : {std::pair{1, 10}, std::pair{3, 20}}) {
        TIdViaje id;
        id.Ano = ano();
        id.Numero = numero;
        id.Cliente = cliente;
        ids << id;
    }
    const QList<TFacturaViajes> hechas = FacturaViajesDeLista(sesion, ids);
    ASSERT_EQ(hechas.size(), 2);
    const QString texto = TextoFacturasCreadas(sesion, hechas);
    EXPECT_EQ(texto, QStringLiteral("Se han creado 2 facturas:\r\n%1/A/00001 por 121,00 €\r\n%1/A/00002 por 121,00 €\r\n\r\n"
                                    "¿Desea abrirlas?").arg(ano()));
    EXPECT_EQ(TextoFacturasCreadas(sesion, {hechas.front()}),
              QStringLiteral("Se ha creado la factura %1/A/00001 por 121,00 €.\r\n\r\n¿Desea abrirla?").arg(ano()));
    // With no invoices there is no text, so there is nothing to ask.
    EXPECT_TRUE(TextoFacturasCreadas(sesion, {}).isEmpty());

    AbreFacturasCreadas(sesion, hechas);
    auto* lista = qobject_cast<TfrmFacturasPrincipal*>(widgets::openWindow(QStringLiteral("frmFacturasPrincipal")));
    ASSERT_TRUE(lista);
    QList<int> numeros;
    for (const TIdFactura& f : lista->FacturasSeleccionadas()) numeros << f.Numero;
    // The order in which the list returns its selection does not matter here, only which invoices
    // are in it.
    std::sort(numeros.begin(), numeros.end());
    EXPECT_EQ(numeros, (QList<int>{1, 2}));
    lista->close();
    // Delivers any deletion that closing the window has posted, so the list is gone before the
    // single invoice is opened.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The last invoice made is number 2, which tells the window of the right invoice apart from
    // one that simply opens the first.
    AbreFacturasCreadas(sesion, {hechas.back()});
    auto* ventana = qobject_cast<TfrmFactura*>(widgets::openWindow(QStringLiteral("frmFactura")));
    ASSERT_TRUE(ventana);
    EXPECT_EQ(ventana->Modulo().Factura().asInt(QStringLiteral("NUMERO")), 2);
    ventana->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // The question box of the program, grabbed while it waits and answered "No".
    QtDialogs reales;
    QImage foto;
    // messageBox blocks until it is answered, so the timer is set beforehand and fires inside the
    // box's own event loop. The picture is taken before the click, because the click closes the
    // box.
    QTimer::singleShot(300, [&] {
        if (QWidget* caja = QApplication::activeModalWidget()) {
            foto = caja->grab().toImage();
            for (QAbstractButton* b : caja->findChildren<QAbstractButton*>())
                if (b->text().contains(QStringLiteral("No"))) b->click();
        }
    });
    EXPECT_EQ(reales.messageBox(texto, static_cast<quint16>(mbYesNo | mbIconQuestion)), idNo);
    ASSERT_FALSE(foto.isNull());
    // The picture in the source tree is replaced only when the variable is set; ordinary runs
    // write to the temporary folder.
    const QString out = qEnvironmentVariableIsSet("VELMORA_UPDATE_SCREENSHOTS")
                            ? QStringLiteral(VELMORA_SOURCE_DIR "/docs/screenshots/facturar-viajes-aviso.png")
                            : QDir::temp().filePath(QStringLiteral("facturar-viajes-aviso.png"));
    // Saving an image does not create missing folders.
    QDir().mkpath(QFileInfo(out).absolutePath());
    EXPECT_TRUE(foto.save(out));
}

TEST_F(FacturarViajesVentana, VentanaEnLaEmpresaDeDemostracion)
{
    // The fixture's rows are removed before the demo data goes in, with trip lines before trips
    // and the company last, so that no row outlives the one it refers to.
    exec("DELETE FROM VIAJESLINEAS");
    exec("DELETE FROM VIAJES");
    exec("DELETE FROM TRANSPORTISTAS");
    exec("DELETE FROM CLIENTES");
    exec("DELETE FROM EMPRESAS");
    testsupport::llenaDemo(database.connection());
    // Reads the settings again, now from the demo company's data, and puts the base values on top
    // as before.
    carga([](TAjustesEmpresa&) {});
    TfrmFacturarViajes w(sesion);
    w.resize(1280, 760);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.Consultar();
    EXPECT_GT(w.Viajes().rowCount(), 0);
    w.rejilla->selectRow(0);
    w.rejilla->resizeColumnsToContents();
    // Time for the grid to repaint with the selected row and the new column widths before the
    // picture is taken.
    QTest::qWait(100);
    const QImage shot = w.grab().toImage();
    const QString out = qEnvironmentVariableIsSet("VELMORA_UPDATE_SCREENSHOTS")
                            ? QStringLiteral(VELMORA_SOURCE_DIR "/docs/screenshots/facturacion-viajes.png")
                            : QDir::temp().filePath(QStringLiteral("facturacion-viajes.png"));
    QDir().mkpath(QFileInfo(out).absolutePath());
    EXPECT_TRUE(shot.save(out));
}

} // namespace
