// The demo company as an office works it: the program as shipped on a fresh home, its machine
// settings asking for the program's logins, and the billing clerk of the Valencia Puerto branch
// at work with her own permissions: the menus her job needs, the invoices of her branch, a
// quotation and a delivery note with the company's series, the delivery note of a shop customer
// in equivalence surcharge invoiced and posted balanced, an invoice of the demo reported to the
// SII with a request its schema takes, and a company created in its settings window that loads
// without a warning and makes its backup. Steps run in order in one process, as in the clerk's
// day of AceptacionTest.cpp; screenshots go to $VELMORA_ACEPTACION_FOTOS.
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QTableWidget>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

#include "accounting/sii/AEATSII.h"
#include "accounting/tests/SiiPruebas.h"
#include "accounting/ui/ContaFacturas.h"
#include "apps/velmora/tests/PasosAceptacion.h"
#include "core/ui/ConfiguracionEmpresa.h"
#include "core/ui/CopiaSeguridadVentanas.h"
#include "core/ui/Login.h"
#include "core/ui/SeleccionEmpresa.h"
#include "sales/ui/FacturasPrincipal.h"
#include "sales/ui/VentanasPresupuestos.h"
#include "widgets/GridView.h"
#include "widgets/VelEditComboButton.h"
#include "tools/DemoGenerator.h"

namespace {

// Helpers and carried-over values for the steps below, which share one database and one main
// window. Paso01 logs in and opens that window; the later steps work in the session it leaves.
// Paso04 makes the invoice that Paso05 posts, so the order of the tests matters.
class AceptacionOficina : public PasosAceptacion {
protected:
    // The document the delivery-note steps hand on.
    static inline int clienteRecargo = 0;
    // Static because googletest builds a new fixture object for each test: an ordinary member set
    // in Paso04 would be empty again in Paso05.
    static inline QString facturaRecargo;   // "SERIE|ANO|NUMERO"

    // A new document of the list's kind for a customer with one line typed in its line window;
    // its key once saved ("SERIE|ANO|NUMERO"), empty when it was not.
    QString documentoNuevo(TTipoDocumentoVenta tipo, const char* accion, const char* ventana, int cliente,
                           const QString& concepto, const QString& unidades, const QString& precio)
    {
        // The cast yields null when no window opened or it is of another class; the empty key
        // returned then makes the caller's check fail.
        auto* lista = qobject_cast<sales::TfrmDocumentosVentaPrincipal*>(abre(accion, ventana));
        if (!lista) return {};
        lista->nuevo->trigger();
        asienta();
        // A guarded pointer, since accepting the document may delete its window; the check after
        // the save reads it again and accepts either a deleted or a hidden window.
        QPointer<sales::TfrmDocumentoVenta> w = lista->VentanaDocumento();
        if (!w) return {};
        teclea(w->cliente->Edit(), QString::number(cliente));
        w->lineas->setFocus();   // leaving the customer, as the clerk does
        asienta();
        // Set before nuevaLinea is clicked, so that the line is typed in TfrmDocumentoVentaLinea,
        // the window the handler below waits for.
        w->ModoLineas = QStringLiteral("Ventana");
        bool escrita = false;
        // Registered before the click that opens the line window, because this handler is what
        // fills it in and accepts it. It writes to the local escrita by reference, so it has to
        // run before this method returns.
        alAparecer<sales::TfrmDocumentoVentaLinea>([&](sales::TfrmDocumentoVentaLinea* d) {
            d->concepto->setFocus();
            QTest::keyClicks(d->concepto, concepto);
            teclea(d->unidades, unidades);
            teclea(d->precio, precio);
            QTest::mouseClick(d->aceptar, Qt::LeftButton);
            escrita = true;
        });
        QTest::mouseClick(w->nuevaLinea, Qt::LeftButton);
        asienta();
        // Still false when the line window never appeared, which tells that failure apart from a
        // document that would not save.
        EXPECT_TRUE(escrita) << en() << "no se abre la ventana de la línea" << mensajes();
        foto();
        QTest::mouseClick(w->aceptar, Qt::LeftButton);
        asienta();
        EXPECT_TRUE(w.isNull() || !w->isVisible()) << en() << "el documento sigue abierto" << mensajes();
        // Only delivery notes and quotations are told apart here: a kind other than Albaran is
        // looked up in PRESUPUESTOS.
        const QString tabla = tipo == TTipoDocumentoVenta::Albaran ? QStringLiteral("ALBARANES") : QStringLiteral("PRESUPUESTOS");
        // Takes the customer's highest year and, within it, the highest number: 2026/3 comes
        // before 2025/90. The series is trimmed so that the parts split out of the key can go
        // straight into later queries and comparisons.
        return valor(QStringLiteral("SELECT FIRST 1 TRIM(SERIE) || '|' || ANO || '|' || NUMERO FROM %1 WHERE EMPRESA = 1 AND CLICODIGO = %2 "
                                    "ORDER BY ANO DESC, NUMERO DESC").arg(tabla).arg(cliente)).toString();
    }
};

} // namespace

// Logs in through the real login window and builds the main window that the later steps use, then
// compares the menus with what a billing clerk may do. The steps that need her session name this
// one by its title in their PASO line.
TEST_F(AceptacionOficina, Paso01_EntraLaFacturacionDeSuDelegacion)
{
    PASO(QStringLiteral("Entra la facturación de su delegación"));
    ASSERT_EQ(seguridad->ModoSeguridad(), TModoSeguridad::msInterno) << en();
    TfrmLogin d(*seguridad);
    d.show();
    teclea(d.edtUsuario, QStringLiteral("facturacion"));
    // The password comes from the demo tools and not from a literal, so the test follows whatever
    // they give for this login.
    teclea(d.edtClave, tools::demoPassword(QStringLiteral("facturacion")));
    QTest::mouseClick(d.btnAceptar, Qt::LeftButton);
    // The dialog is shown and not executed, so its result can be read right after the click. It
    // starts as Rejected, hence a refused login fails here.
    ASSERT_EQ(d.result(), QDialog::Accepted) << en() << mensajes();
    // Her company loaded as the start-up loads it (her profile gives her branch), then the window.
    empresa->EmpresaCodigo = 1;
    ASSERT_TRUE(empresa->CargarUsuarioEmpresa({})) << en() << empresa->UltimoError().toStdString();
    principal = new TfrmPrincipal(seguridad, perfil);
    principal->resize(1280, 900);
    principal->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(principal)) << en();
    // Branch 1 is the value the queries of Paso02 and Paso06 filter on in DELEGACIONPROPIA; with
    // another branch in the session their expected rows would be wrong.
    EXPECT_EQ(sesion().Delegacion, 1) << en() << "la facturación es de Valencia Puerto";
    // What her job needs is at hand; the administration is not hers.
    for (const char* accion : {"MnuClientes", "MnuViajes", "MnuPresupuestos", "MnuAlbaranes", "MnuFacturas", "MnuContaFacCli",
                               "MnuFacturasAjenas", "MnuCobros", "MnuRemesas"}) {
        QAction* a = principal->Accion(QString::fromLatin1(accion));
        // A missing action stops the test before the pointer is used; one that is hidden or
        // disabled is only noted, so a single run names every item out of her reach.
        ASSERT_TRUE(a) << en() << accion;
        EXPECT_TRUE(a->isVisible() && a->isEnabled()) << en() << accion << " no está a su alcance";
    }
    for (const char* menu : {"MnuMantenimientos", "MnuTransportes", "MnuVentas", "MnuCompras", "MnuTesoreria"}) {
        auto* m = principal->menuBar()->findChild<QMenu*>(QString::fromLatin1(menu));
        ASSERT_TRUE(m) << en() << menu;
        // The menu's own action is checked too: an item can be enabled while the menu that holds
        // it is hidden from the bar.
        EXPECT_TRUE(m->menuAction()->isVisible()) << en() << "el menú " << menu << " no está a su alcance";
    }
    EXPECT_FALSE(principal->Accion(QStringLiteral("MnuUsuarios"))->isVisible()) << en();
}

// Compares the invoice list with counts taken straight from the database, first by number of rows
// and then row by row.
TEST_F(AceptacionOficina, Paso02_LaListaDeFacturasMuestraLasDeSuDelegacion)
{
    PASO(QStringLiteral("La lista de facturas muestra las de su delegación"), {"Entra la facturación de su delegación"});
    auto* lista = qobject_cast<sales::TfrmFacturasPrincipal*>(abre("MnuFacturas", "frmFacturasPrincipal"));
    ASSERT_NE(lista, nullptr) << en() << "no se abre la lista de facturas";
    // The counts below span all years, so the list must not be limited to one.
    lista->anos->setCurrentIndex(lista->anos->findText(QStringLiteral("Todos")));
    lista->RefrescaGrid();
    asienta();
    db::RecordSet* r = lista->records();
    ASSERT_TRUE(r) << en();
    // Fetches the remaining rows before counting; otherwise rowCount could cover just those read
    // so far.
    r->fetchAll();
    const int suyas = valor(QStringLiteral("SELECT COUNT(*) FROM FACTURAS WHERE EMPRESA = 1 AND DELEGACIONPROPIA = 1")).toInt();
    const int todas = valor(QStringLiteral("SELECT COUNT(*) FROM FACTURAS WHERE EMPRESA = 1")).toInt();
    ASSERT_GT(suyas, 0) << en() << "la demostración no tiene facturas de Valencia Puerto";
    // Gives the next comparison its meaning. With 40 invoices of 100 in her branch, an unfiltered
    // list shows 100 and fails; if all 100 were hers, it would pass without any filter.
    EXPECT_LT(suyas, todas) << en() << "la demostración no reparte sus facturas entre las delegaciones";
    EXPECT_EQ(r->rowCount(), suyas) << en();
    // Equal totals could still hide a wrong row standing in for a right one, so the branch of each
    // row is checked as well.
    for (int i = 0; i < r->rowCount(); ++i)
        EXPECT_EQ(r->valueAt(i, r->fieldIndex(QStringLiteral("DELEGACIONPROPIA"))).toInt(), 1) << en() << "fila " << i;
    foto();
    cierraHijos();
}

// Creates a quotation through the windows and checks the number it was given and its total with
// tax.
TEST_F(AceptacionOficina, Paso03_UnPresupuestoConLaSerieDeLaEmpresa)
{
    PASO(QStringLiteral("Un presupuesto con la serie de la empresa"), {"Entra la facturación de su delegación"});
    const int cliente = valor(QStringLiteral("SELECT MIN(CODIGO) FROM CLIENTES WHERE EMPRESA = 1")).toInt();
    // Read before the document exists. COALESCE turns an empty series into 0, so the first
    // quotation of the year is expected to be number 1.
    const int antes = valor(QStringLiteral("SELECT COALESCE(MAX(NUMERO), 0) FROM PRESUPUESTOS WHERE EMPRESA = 1 AND SERIE = 'P' "
                                           "AND ANO = 2026")).toInt();
    const QString clave = documentoNuevo(TTipoDocumentoVenta::Presupuesto, "MnuPresupuestos", "frmPresupuestosPrincipal", cliente,
                                         QStringLiteral("Transporte contenedor 40' Valencia - Madrid"), QStringLiteral("2"),
                                         QStringLiteral("725,50"));
    ASSERT_FALSE(clave.isEmpty()) << en() << "el presupuesto no se guarda" << mensajes();
    // If the highest number was 12, the key must be P|2026|13: the company's series, with no gap
    // and no number used twice.
    EXPECT_EQ(clave, QStringLiteral("P|2026|%1").arg(antes + 1)) << en();
    // Two units at 725,50 make 1451.00, and with 21% tax 1755.71. The cast gives a floating-point
    // value to compare, and the tolerance is half a cent.
    EXPECT_NEAR(valor(QStringLiteral("SELECT CAST(TOTAL AS DOUBLE PRECISION) FROM PRESUPUESTOS WHERE EMPRESA = 1 AND SERIE = 'P' AND ANO = 2026 "
                                     "AND NUMERO = %1").arg(antes + 1)).toDouble(),
                1451 * 1.21, 0.005) << en();
    cierraHijos();
}

// Follows one sale from delivery note to invoice for a customer with equivalence surcharge, and
// leaves the invoice's key in facturaRecargo for Paso05.
TEST_F(AceptacionOficina, Paso04_UnAlbaranDelClienteEnRecargoDeEquivalencia)
{
    PASO(QStringLiteral("Un albarán del cliente en recargo de equivalencia"), {"Entra la facturación de su delegación"});
    // MIN over no rows is NULL, which reads as 0, so the check below also catches a demo without
    // such a customer.
    clienteRecargo = valor(QStringLiteral("SELECT MIN(CODIGO) FROM CLIENTES WHERE EMPRESA = 1 AND TIPORE > 0")).toInt();
    ASSERT_GT(clienteRecargo, 0) << en() << "la demostración no tiene clientes en recargo de equivalencia";
    const QString clave = documentoNuevo(TTipoDocumentoVenta::Albaran, "MnuAlbaranes", "frmAlbaranesPrincipal", clienteRecargo,
                                         QStringLiteral("Reparto en tienda de Valencia"), QStringLiteral("1"), QStringLiteral("380"));
    ASSERT_TRUE(clave.startsWith(QStringLiteral("A|2026|"))) << en() << clave.toStdString() << mensajes();
    const QString donde = QStringLiteral(" FROM ALBARANES WHERE EMPRESA = 1 AND SERIE = 'A' AND ANO = 2026 AND NUMERO = %1").arg(clave.section(u'|', 2));
    // 380.00 plus 21% tax (79.80) plus 5.2% surcharge (19.76) is 479.56. Without the surcharge it
    // would be 459.80, far outside the tolerance.
    EXPECT_NEAR(valor(QStringLiteral("SELECT CAST(TOTAL AS DOUBLE PRECISION)") + donde).toDouble(), 380 * (1.21 + 0.052), 0.005)
        << en() << "el albarán no lleva el recargo de su cliente";

    // Invoiced from its list.
    auto* lista = qobject_cast<sales::TfrmDocumentosVentaPrincipal*>(abre("MnuAlbaranes", "frmAlbaranesPrincipal"));
    ASSERT_NE(lista, nullptr) << en();
    lista->RefrescaGrid();
    asienta();
    // Puts the list on the new delivery note, since the invoicing action that follows is given no
    // key of its own.
    ASSERT_TRUE(lista->Reposiciona({QStringLiteral("A"), 2026, clave.section(u'|', 2).toInt()})) << en();
    lista->facturar->trigger();
    asienta();
    // In SQL, joining text with NULL gives NULL, so the key stays empty unless series, year and
    // number have all been written to the delivery note.
    facturaRecargo = valor(QStringLiteral("SELECT TRIM(FACTURASERIE) || '|' || FACTURAANO || '|' || FACTURANUMERO") + donde).toString();
    ASSERT_FALSE(facturaRecargo.isEmpty()) << en() << "el albarán no se factura" << mensajes();
    foto();
    cierraHijos();
}

// Posts the pending invoices from the accounting window, then looks at both sides: the invoice
// must carry its entry number and the ledger must hold the surcharge line.
TEST_F(AceptacionOficina, Paso05_LasFacturasConRecargoSeAsientanCuadradas)
{
    PASO(QStringLiteral("Las facturas con recargo se asientan cuadradas"), {"Un albarán del cliente en recargo de equivalencia"});
    // Splits the key into its parts: "F|2026|15" becomes SERIE = 'F' AND ANO = 2026 AND NUMERO =
    // 15.
    const QString clave = QStringLiteral("EMPRESA = 1 AND SERIE = '%1' AND ANO = %2 AND NUMERO = %3")
                              .arg(facturaRecargo.section(u'|', 0, 0), facturaRecargo.section(u'|', 1, 1), facturaRecargo.section(u'|', 2, 2));
    // The surcharge alone, 380 x 0.052 = 19.76, must have passed from the delivery note to the
    // invoice.
    EXPECT_NEAR(valor(QStringLiteral("SELECT CAST(RETOTAL AS DOUBLE PRECISION) FROM FACTURAS WHERE ") + clave).toDouble(), 380 * 0.052, 0.005)
        << en() << "la factura no lleva el recargo de su cliente";
    {
        TFrmContaFacturas w(sesion(), false);
        w.show();
        // The answer is prepared before the click, because the confirmation is asked while the
        // click is being handled.
        dialogs->answer(idYes);
        QTest::mouseClick(w.aceptar, Qt::LeftButton);
        asienta();
        foto();
        // An invoice not yet posted has NULL in ASIENTO, which reads as 0 and fails here; the
        // window's own log goes into the message.
        EXPECT_GT(valor(QStringLiteral("SELECT ASIENTO FROM FACTURAS WHERE ") + clave).toInt(), 0)
            << en() << "la factura no tiene asiento: " << w.memo->toPlainText().toStdString() << mensajes();
    }
    // Reaches beyond the invoice of Paso04: no surcharge invoice of company 1, the demo's own
    // included, may be left without an entry.
    EXPECT_EQ(valor(QStringLiteral("SELECT COUNT(*) FROM FACTURAS WHERE EMPRESA = 1 AND RETOTAL > 0 AND ASIENTO IS NULL")).toInt(), 0)
        << en() << "quedan facturas con recargo sin asentar";
    // The text by which the ledger lines name the invoice they come from, for example
    // FC;F;2026;15.
    const QString origen = QStringLiteral("FC;%1;%2;%3").arg(facturaRecargo.section(u'|', 0, 0), facturaRecargo.section(u'|', 1, 1),
                                                         facturaRecargo.section(u'|', 2, 2));
    // Isql gives back text, hence the comparison with "1". Exactly one credit line is expected: 0
    // means the surcharge went elsewhere, 2 that it was posted twice.
    EXPECT_EQ(Isql(contabilidad(), QStringLiteral("SELECT COUNT(*) FROM PARTIDAS WHERE PROCEDEDE = '%1' AND SUBCUENTAHABER = '477500052'").arg(origen)),
              QStringLiteral("1")) << en() << "el recargo no va a su subcuenta";
    EXPECT_EQ(Isql(contabilidad(), QString::fromLatin1(kDescuadrados)), QStringLiteral("0")) << en() << "asientos descuadrados";
}

// Sends one unreported invoice from the list to a local test server and compares the request
// received with the database, then the reply stored on the invoice.
TEST_F(AceptacionOficina, Paso06_UnaFacturaDeLaDemostracionSeInformaAlSii)
{
    PASO(QStringLiteral("Una factura de la demostración se informa al SII"), {"Entra la facturación de su delegación"});
    // A demo invoice of her branch, as the demo holds it.
    const QString factura = valor(QStringLiteral("SELECT FIRST 1 TRIM(SERIE) || '|' || ANO || '|' || NUMERO FROM FACTURAS WHERE EMPRESA = 1 "
                                                 "AND DELEGACIONPROPIA = 1 AND SIIESTADOREGISTRO IS NULL ORDER BY ANO DESC, NUMERO DESC")).toString();
    ASSERT_FALSE(factura.isEmpty()) << en();
    const QString clave = QStringLiteral("EMPRESA = 1 AND SERIE = '%1' AND ANO = %2 AND NUMERO = %3")
                              .arg(factura.section(u'|', 0, 0), factura.section(u'|', 1, 1), factura.section(u'|', 2, 2));
    // Declared before the server so that it is destroyed after it, as locals go in reverse order.
    siitest::Certificados certs;
    std::unique_ptr<siitest::ServidorSII> servidor;
    // A fatal check inside a called function leaves just that function; this wrapper stops the
    // test as well, before the server is used half prepared.
    ASSERT_NO_FATAL_FAILURE(preparaServicioSii(certs, servidor, QStringLiteral("CSV-DEMO")));
    auto* lista = qobject_cast<sales::TfrmFacturasPrincipal*>(abre("MnuFacturas", "frmFacturasPrincipal"));
    ASSERT_NE(lista, nullptr) << en();
    // Shows the invoice's own year, so that the row can be found by number in the next selection.
    lista->anos->setCurrentIndex(lista->anos->findText(factura.section(u'|', 1, 1)));
    lista->RefrescaGrid();
    asienta();
    QList<int> filas = seleccionaFilas(lista->grid(), QStringLiteral("NUMERO"), {factura.section(u'|', 2, 2).toInt()});
    // The selection goes by number alone. Exactly one row proves that no other series in the list
    // shares it, so one invoice is sent and not two.
    ASSERT_EQ(filas.size(), 1) << en() << "la factura no está en la lista";
    lista->sii->trigger();
    asienta();
    // On failure the message adds the text stored in SIIMENSAJE, which helps to tell an invoice
    // refused earlier from a request that never left.
    ASSERT_EQ(servidor->peticiones(), 1) << en() << "no llega ninguna petición al servicio SII" << mensajes() << " "
                                        << valor(QStringLiteral("SELECT COALESCE(SIIMENSAJE, '') FROM FACTURAS WHERE ") + clave).toString().toStdString();
    const QByteArray peticion = servidor->ultimaPeticion();
    const siitest::Consulta c(siitest::CuerpoSOAP(peticion));
    // Its tax period and the description of the operation, as the demo holds them.
    EXPECT_EQ(c.texto(QStringLiteral("//sii:PeriodoLiquidacion/sii:Ejercicio")), factura.section(u'|', 1, 1)) << en();
    // The period is the month in two digits: an invoice of March must be sent as "03", not "3".
    EXPECT_EQ(c.texto(QStringLiteral("//sii:PeriodoLiquidacion/sii:Periodo")),
              valor(QStringLiteral("SELECT LPAD(EXTRACT(MONTH FROM FECHA), 2, '0') FROM FACTURAS WHERE ") + clave).toString()) << en();
    EXPECT_EQ(c.texto(QStringLiteral("//sii:DescripcionOperacion")),
              valor(QStringLiteral("SELECT SIIEMITIDADESCRIPCIONOPERACION FROM EMPRESAS WHERE CODIGO = 1")).toString()) << en();
    // The server was prepared with this code, so finding it on the invoice shows that the reply
    // was read and saved, not merely that a request went out.
    EXPECT_EQ(valor(QStringLiteral("SELECT SIICSV FROM FACTURAS WHERE ") + clave).toString(), QStringLiteral("CSV-DEMO")) << en() << mensajes();
    foto();
    cierraHijos();
    // Left to the end because skipping leaves the test at once: the checks above have run and the
    // windows are closed even where the schemas are not installed.
    if (siitest::carpetaEsquemas().isEmpty()) GTEST_SKIP() << en() << "no están los esquemas SII (../shared/schemas/sii)";
    // The validator's messages are joined and compared with an empty text, so a failure prints
    // them in full together with the request.
    EXPECT_EQ(siitest::ValidaSuministro(siitest::CuerpoSOAP(peticion)).join(u'\n').toStdString(), "") << en() << peticion.toStdString();
}

// Creates a company from the chooser, loads it, and then makes its backup as administrator. Both
// parts run through handlers registered before the action that opens their window.
TEST_F(AceptacionOficina, Paso07_UnaEmpresaCreadaEnSuConfiguracionArrancaSinAvisosYHaceSuCopia)
{
    PASO(QStringLiteral("Una empresa creada en su configuración arranca sin avisos y hace su copia"),
         {"Entra la facturación de su delegación"});
    cierraHijos();
    // Forgets the messages of earlier steps, so that the check after the load sees those of this
    // company alone.
    dialogs->shown.clear();
    // The code the new company is expected to get, read before it is created; the chooser's row
    // and the session are compared with it.
    const int codigo = valor(QStringLiteral("SELECT MAX(CODIGO) FROM EMPRESAS")).toInt() + 1;
    // The company chooser of the "Empresa" menu: "Nueva" opens the settings window, the new
    // company is saved with what the clerk types, and then chosen.
    bool creada = false, elegida = false;
    // Two handlers, one inside the other: the outer runs when the chooser appears, and it
    // registers the inner one before "Nueva" opens the settings window.
    alAparecer<TfrmSeleccionEmpresa>([&](TfrmSeleccionEmpresa* s) {
        alAparecer<TfrmEmpresa>([&](TfrmEmpresa* w) {
            teclea(qobject_cast<QLineEdit*>(w->Editor(QStringLiteral("ABREVIATURA"))), QStringLiteral("Portes Sagunto"));
            teclea(qobject_cast<QLineEdit*>(w->Editor(QStringLiteral("RAZONSOCIAL"))), QStringLiteral("Portes Sagunto, S.L."));
            teclea(qobject_cast<QLineEdit*>(w->Editor(QStringLiteral("CIF"))), QStringLiteral("B12345674"));
            QTest::mouseClick(w->aceptar, Qt::LeftButton);
            // The settings window hides once it accepts the data; still visible, it means the save
            // was refused.
            creada = !w->isVisible();
        });
        s->actNueva->trigger();
        // Looks the row up by its code and not by position, since the place of the new company
        // depends on how the chooser sorts. Cells without an item are passed over.
        for (int f = 0; f < s->Rejilla->rowCount(); ++f)
            if (s->Rejilla->item(f, 0) && s->Rejilla->item(f, 0)->text().toInt() == codigo) s->Rejilla->setCurrentCell(f, 1);
        // Noted before the button is clicked, while the chooser still holds its selection.
        elegida = s->CodigoSeleccionado() == codigo;
        QTest::mouseClick(s->btnSeleccionar, Qt::LeftButton);
    });
    QAction* elegir = principal->Accion(QStringLiteral("MnuSeleccionarEmpresa"));
    ASSERT_TRUE(elegir) << en();
    elegir->trigger();
    asienta();
    ASSERT_TRUE(creada) << en() << "la ventana de la empresa no guarda" << mensajes();
    ASSERT_TRUE(elegida) << en() << "la empresa nueva no está en el selector";
    // Being chosen is not enough: the session itself must have changed to the new company, as the
    // queries and the backup below depend on it.
    ASSERT_EQ(sesion().EmpresaCodigo(), codigo) << en() << mensajes();
    // Its first load shows nothing: its folders are there.
    EXPECT_TRUE(dialogs->shown.isEmpty()) << en() << mensajes();
    const QString documentos = valor(QStringLiteral("SELECT RUTAIMAGENES FROM EMPRESAS WHERE CODIGO = %1").arg(codigo)).toString();
    EXPECT_EQ(documentos, platform::SpecialFolders::dataHome() + QStringLiteral("/Documentos")) << en();
    EXPECT_TRUE(QFileInfo(sesion().Empresa().RutaDocumentosFacturas).isDir()) << en();

    // Its backup, with the password typed in the backup window and the folders it was given.
    const QString copias = valor(QStringLiteral("SELECT BAKRUTALOCAL FROM EMPRESAS WHERE CODIGO = %1").arg(codigo)).toString();
    EXPECT_EQ(copias, platform::SpecialFolders::dataHome() + QStringLiteral("/Copias")) << en();
    ASSERT_TRUE(QFileInfo(copias).isDir()) << en() << copias.toStdString();
    // Filled from inside the backup window's callbacks and read after it closes; they stay empty
    // if the copy never starts.
    QString fin, carpeta;
    bool abierta = false;
    // Registered here but not run until the menu action further down opens the window, after the
    // administrator has logged in.
    alAparecer<TFrmBakMain>([&](TFrmBakMain* w) {
        abierta = true;
        teclea(w->ClaveNueva(), QStringLiteral("Copias-Velmora-2026"));
        teclea(w->ClaveConfirmacion(), QStringLiteral("Copias-Velmora-2026"));
        // The company's own backup folder, the one its settings were given.
        w->SeleccionaCarpeta(copias);
        carpeta = w->CarpetaSeleccionada();
        // Without a folder per copy the files go straight into the selected one, which is where
        // cabeza.vMb is looked for at the end.
        w->CarpetaPorCopia()->setChecked(false);
        // Takes over the showing of the progress window: waits up to 180000 ms (three minutes) for
        // the copy to finish and keeps the last step's text before closing. After a timeout that
        // text is not the success message, so the check below fails.
        w->MuestraProgreso = [&](TFrmBakBackup& p) {
            p.show();
            (void)QTest::qWaitFor([&p] { return p.Terminado(); }, 180000);
            fin = p.TextoPaso()->text();
            p.accept();
        };
        QTest::mouseClick(w->BotonCrear(), Qt::LeftButton);
        w->accept();
    });
    // The copy is the administrator's (the billing clerk's menu has no such item): she logs in.
    QAction* copia = principal->Accion(QStringLiteral("MnuCopiaSeguridad"));
    ASSERT_TRUE(copia) << en();
    // The same action is checked before and after the change of user, which shows that its
    // visibility follows the permissions of whoever is logged in.
    EXPECT_FALSE(copia->isVisible()) << en() << "la facturación ve «Copia de seguridad»";
    ASSERT_TRUE(entra(QStringLiteral("admin"))) << en() << "no entra el administrador" << mensajes();
    // The new login must keep the company just created; otherwise the backup would be made of
    // another one.
    ASSERT_EQ(sesion().EmpresaCodigo(), codigo) << en();
    ASSERT_TRUE(copia->isVisible()) << en() << "el administrador no ve «Copia de seguridad»";
    copia->trigger();
    asienta();
    ASSERT_TRUE(abierta) << en() << "no se abre la ventana de copia de seguridad" << mensajes();
    EXPECT_EQ(fin, QStringLiteral("Copia de seguridad generada correctamente")) << en() << mensajes();
    // The success text alone could be shown with nothing written, so a file of the copy is looked
    // for on disk too.
    EXPECT_TRUE(QDir(carpeta).exists(QStringLiteral("cabeza.vMb"))) << en() << carpeta.toStdString();
    foto();
}
