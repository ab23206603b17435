// The received invoice window's issuer buttons (the search of each issuer kind and the issuer's
// own window), the due items' movements behind COBROS and the SII report of one invoice through
// the window, over real databases and a local SII service.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <typeindex>
#include <typeinfo>

#include "accounting/tests/SiiPruebas.h"
#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "core/tests/ScriptedDialogs.h"
#include "masterdata/Transportistas.h"
#include "masterdata/ui/VentanasTransportistas.h"
#include "testsupport/TestDatabase.h"
#include "treasury/DModCobro.h"
#include "treasury/DModFacturasAjenas.h"
#include "treasury/ui/CobCobro.h"
#include "treasury/ui/CobrosVencimiento.h"
#include "treasury/ui/FacturaAjena.h"
#include "treasury/ui/VentanasAcreedores.h"
#include "widgets/GridView.h"
#include "widgets/Permission.h"
#include "widgets/WindowRegistry.h"

using namespace treasury;

namespace {

// Drives the received invoice window over a small database holding one company and an issuer of
// each kind. SetUp stores those rows and carga() turns the company's settings into the session's;
// a test that needs other settings calls carga() again before it opens the window. The tests write
// to the record sets of the window's module, press its buttons or call its methods, and then look
// at the widgets, the windows opened, the pending notice or the tables. TearDown removes the
// windows while the session they use still exists.
class FacturaAjenaAcciones : public ::testing::Test {
protected:
    void SetUp() override
    {
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (1, 'Principal')");
        // Suppliers and creditors share this table and ESACREEDOR tells them apart: code 1 is a
        // supplier, code 2 a creditor. Carriers have a table of their own.
        exec("INSERT INTO PROVEEDORES (EMPRESA, CODIGO, NOMBRE, NIF, ESACREEDOR, CLASEIVA, TIPOIVA, TIPOIMPUESTO) "
             "VALUES (1, 1, 'Suministros Turia', 'B46000001', 0, 'GEN', 21, 1)");
        exec("INSERT INTO PROVEEDORES (EMPRESA, CODIGO, NOMBRE, NIF, ESACREEDOR, CLASEIVA, TIPOIVA, TIPOIMPUESTO) "
             "VALUES (1, 2, 'Asesoría Marina', 'B46000002', 1, 'GEN', 21, 1)");
        exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE, NIF, CLASEIVA, TIPOIVA, TIPOIMPUESTO) "
             "VALUES (1, 5, 'Transportes Albufera', 'B46000005', 'GEN', 21, 1)");
        // Comes after the inserts because it reads the settings of company 1.
        carga();
        widgets::setPermissionSession(&sesion);
    }
    void TearDown() override
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!w->parentWidget() && w->windowType() != Qt::Popup) w->deleteLater();
        // Sends the deletions just requested, so that no window is left when the session is
        // withdrawn and destroyed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        widgets::setPermissionSession(nullptr);
    }
    // Each call reads the settings from the database again, so changes made by an earlier call are
    // lost. The caller's function runs last and can override any value set here; with no function
    // the values below stand.
    void carga(const std::function<void(TAjustesEmpresa&)>& cambia = {})
    {
        TAjustesEmpresa a = LeeAjustesEmpresa(database.connection(), 1);
        a.EmpresaClientesEmpresa = 1;
        a.TipoIVA = Currency::fromInt(21);
        a.TipoImpuesto = 1;
        a.EmpresaDecimalesCalculos = 2;
        a.DecMostrar = 2;
        a.DecCalculosIntermedios = 2;
        a.EmpresaSerieFacturaAjena = QStringLiteral("A");
        // An invoice test that gives only the code 5 relies on this type, since 5 exists only
        // among the carriers.
        a.EmpresaFacRecTipoEmisor = QStringLiteral("Transportista");
        a.EmpresaSIIRecibidaClaveRegimenEspecial = QStringLiteral("01");
        a.EmpresaSIIRecibidaTipoFactura = QStringLiteral("F1");
        // Assigns just the base part of the settings, the document folders, and leaves the other
        // fields as they are. All of them hang from the temporary folder.
        static_cast<TRutasDocumentos&>(a) = TRutasDocumentos::DesdeRaiz(carpeta.path(), 1);
        if (cambia) cambia(a);
        sesion.EstableceEmpresa(a);
    }
    void exec(const char* sql) { testsupport::exec(database.connection(), QString::fromUtf8(sql)); }
    void exec(const QString& sql) { testsupport::exec(database.connection(), sql); }
    QVariant valor(const QString& sql) { return testsupport::scalar(database.connection(), sql); }
    // Lets work queued by the window take place before its results are checked. Deferred deletions
    // are sent separately by borraPendientes().
    static void pasa() { QCoreApplication::processEvents(); }
    static void borraPendientes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    // A stored invoice of 2024/A/1 from that issuer, with two due items of 60 and 40.
    void facturaGuardada(const char* tipo, int codigo)
    {
        exec(QStringLiteral("INSERT INTO FACTURASAJENAS (EMPRESA, ANO, SERIE, NUMERO, TIPOPROVEEDOR, ACREPROVCODIGO, FACTURANUMERO, FECHA, "
                            "FECHARECEPCION, TOTAL, GASTOSINFACTURA, SIIINFORMAR) VALUES (1, 2024, 'A', 1, '%1', %2, 'F-77', '2024-03-04', "
                            "'2024-03-05', 100, 0, 0)")
                 .arg(QString::fromLatin1(tipo))
                 .arg(codigo));
        // The two due items, 60 and 40, add up to the invoice's total of 100.
        exec("INSERT INTO FACRECVENCIMIENTO (EMPRESA, FACRECANO, FACRECSERIE, FACRECNUMERO, CODIGOVENCIMIENTO, VTOTEORICO, IMPORTE, "
             "MODIFICADO) VALUES (1, 2024, 'A', 1, 1, '2024-04-04', 60, 1)");
        exec("INSERT INTO FACRECVENCIMIENTO (EMPRESA, FACRECANO, FACRECSERIE, FACRECNUMERO, CODIGOVENCIMIENTO, VTOTEORICO, IMPORTE, "
             "MODIFICADO) VALUES (1, 2024, 'A', 1, 2, '2024-05-04', 40, 1)");
    }

    testsupport::TestDatabase database;
    TContextoSesion sesion{database.connection(), database.connection()};
    ScriptedDialogs dialogs;
    // Removed with its contents when the fixture is destroyed.
    QTemporaryDir carpeta;
};

TEST_F(FacturaAjenaAcciones, LaBusquedaDelEmisorEsLaDeSuTipo)
{
    // Each kind of issuer with the exact class and title its search must have, the code to choose
    // and the tax number the window should then show.
    const struct {
        const char* tipo;
        std::type_index clase;
        const char* titulo;
        int codigo;
        const char* nif;
    } casos[] = {
        {"Acreedor", typeid(TFrmAcreedoresBusqueda), "Buscar acreedor", 2, "B46000002"},
        {"Proveedor", typeid(TFrmProveedoresBusqueda), "Buscar proveedor", 1, "B46000001"},
        {"Transportista", typeid(masterdata::TfrmTransportistasBusqueda), "Buscar transportista", 5, "B46000005"},
    };
    TfrmFacturaAjena* w = AbreNuevaFacturaAjena(sesion);
    ASSERT_TRUE(w);
    db::RecordSet& f = w->Modulo().FacRec();
    for (const auto& c : casos) {
        SCOPED_TRACE(c.tipo);
        // The same window serves all the cases, so the kind is changed and the code emptied each
        // time; the check after cancelling needs an issuer that starts empty.
        f.setValue("TIPOPROVEEDOR", QString::fromLatin1(c.tipo));
        f.setValue("ACREPROVCODIGO", QVariant());
        pasa();
        // Cancelled: the issuer stays as it was.
        int vistas = 0;
        // This function stands in for showing the dialog to a user: it receives the search already
        // built, and its result says whether a row was accepted.
        w->muestraBusquedaEmisor = [&](QDialog& d) {
            ++vistas;
            // On a reference to a polymorphic object typeid gives the real class, so a search
            // derived from the expected one would not pass.
            EXPECT_EQ(std::type_index(typeid(d)), c.clase);
            EXPECT_EQ(d.windowTitle(), QString::fromUtf8(c.titulo));
            return false;
        };
        w->BuscaEmisor();
        EXPECT_EQ(vistas, 1);
        EXPECT_TRUE(f.isNull("ACREPROVCODIGO"));
        // A row chosen: its code is the issuer, shown from the list of its kind.
        w->muestraBusquedaEmisor = [&](QDialog& d) {
            // There is no branch for the supplier search: it has to be a kind of creditor search
            // for its code to be set here, or the check of the stored code would fail.
            if (auto* a = dynamic_cast<TFrmAcreedoresBusqueda*>(&d)) a->Codigo = c.codigo;
            if (auto* t = dynamic_cast<masterdata::TfrmTransportistasBusqueda*>(&d)) t->Codigo = c.codigo;
            return true;
        };
        w->BuscaEmisor();
        EXPECT_EQ(f.asInt("ACREPROVCODIGO"), c.codigo);
        // The label is read once pending events have run, as it need not change at the moment the
        // code is set.
        pasa();
        EXPECT_EQ(w->nif->text(), QString::fromLatin1(c.nif));
    }
}

TEST_F(FacturaAjenaAcciones, LaFichaDelEmisorSeAbreUnaVez)
{
    // The name under which each issuer window is registered and the notice given when it is
    // already open.
    const struct {
        const char* tipo;
        int codigo;
        const char* ventana;
        const char* aviso;
    } casos[] = {
        {"Transportista", 5, "frmTransportista", "Ya tenía abierta una ficha de transportista, que es la mostrada."},
        {"Proveedor", 1, "FrmProveedor", "Ya tenía abierta una ficha de proveedor, que es la mostrada."},
        {"Acreedor", 2, "FrmAcreedor", "Ya tenía abierta una ficha de acreedor, que es la mostrada."},
    };
    TfrmFacturaAjena* w = AbreNuevaFacturaAjena(sesion);
    ASSERT_TRUE(w);
    db::RecordSet& f = w->Modulo().FacRec();
    ASSERT_TRUE(w->fichaEmisor);
    for (const auto& c : casos) {
        SCOPED_TRACE(c.tipo);
        const QString nombre = QString::fromLatin1(c.ventana);
        f.setValue("TIPOPROVEEDOR", QString::fromLatin1(c.tipo));
        f.setValue("ACREPROVCODIGO", QVariant());
        pasa();
        // Without an issuer nothing opens.
        w->AbreFichaEmisor();
        EXPECT_EQ(widgets::openWindow(nombre), nullptr);

        f.setValue("ACREPROVCODIGO", c.codigo);
        pasa();
        // The first opening goes through the real button, which also proves that it is connected;
        // the second calls the method directly.
        QTest::mouseClick(w->fichaEmisor, Qt::LeftButton);
        // A QPointer becomes null if the window is destroyed, so the checks below never use a
        // dangling pointer.
        QPointer<QWidget> ficha = widgets::openWindow(nombre);
        ASSERT_TRUE(ficha);
        // The carrier's window is a class apart. The other two share TFrmAcreedor, so the more
        // specific TFrmProveedor must be found for the supplier and must not be for the creditor.
        if (auto* t = qobject_cast<masterdata::TfrmTransportista*>(ficha.data())) {
            EXPECT_EQ(t->Modulo().Transportista().asInt("CODIGO"), c.codigo);
        } else {
            auto* a = qobject_cast<TFrmAcreedor*>(ficha.data());
            ASSERT_TRUE(a);
            EXPECT_EQ(bool(qobject_cast<TFrmProveedor*>(a)), QByteArray(c.tipo) == "Proveedor");
            EXPECT_EQ(a->Modulo().Acreedor().asInt("CODIGO"), c.codigo);
        }
        // A second press brings that window to the front with its notice.
        w->AbreFichaEmisor();
        EXPECT_EQ(widgets::openWindow(nombre), ficha.data());
        EXPECT_EQ(MensajePendienteActual().texto, QString::fromUtf8(c.aviso));
        // The registry could return the first window while a second one was also on screen, so the
        // visible top-level windows of that name are counted too. The comparison ignores case.
        int abiertas = 0;
        for (QWidget* t : QApplication::topLevelWidgets())
            if (t->objectName().compare(nombre, Qt::CaseInsensitive) == 0 && !t->isHidden()) ++abiertas;
        EXPECT_EQ(abiertas, 1);
        // Deleted at once so that the next case starts without an issuer window open.
        delete ficha.data();
        borraPendientes();
    }
}

TEST_F(FacturaAjenaAcciones, LaLineaEditadaEnLaRejillaRetieneElFoco)
{
    TfrmFacturaAjena* w = AbreNuevaFacturaAjena(sesion);
    ASSERT_TRUE(w);
    // Lines are edited in the grid itself in this mode, where a change of row would take the user
    // off the line being edited.
    w->ModoLineas = QStringLiteral("Rejilla");
    w->Modulo().FacRec().setValue("ACREPROVCODIGO", 5);
    // Two lines are needed so that the focus has somewhere else to go. Each one is accepted before
    // the next is started.
    for (const char* concepto : {"Porte Valencia - Zaragoza", "Paletización"}) {
        w->NuevaLinea();
        db::RecordSet& l = w->Modulo().Lineas();
        l.setValue("CONCEPTO", QString::fromUtf8(concepto));
        l.setValue("UNIDADES", QVariant::fromValue(Currency::fromInt(1)));
        l.setValue("PRECIO", QVariant::fromValue(Currency::fromInt(10)));
        ASSERT_TRUE(w->AceptaLinea());
    }
    w->show();
    pasa();
    db::RecordSet& l = w->Modulo().Lineas();
    ASSERT_EQ(l.rowCount(), 2);
    l.moveTo(0);
    // The grid's current cell is set explicitly, translating record row 0 to its place on screen,
    // so that editing starts on a known line.
    w->lineas->setCurrentIndex(w->lineas->model()->index(w->lineas->shownRowOf(0), w->lineas->columnOf("CONCEPTO")));
    w->EditarLinea();
    ASSERT_EQ(w->ModoActual(), TfrmFacturaAjena::Modo::EditandoLineas);
    // While a line is being edited the button for a new one gives way to the accept button;
    // cancelling swaps them back.
    EXPECT_TRUE(w->nuevaLinea->isHidden());
    EXPECT_FALSE(w->aceptarLinea->isHidden());
    // Goes back from the row on screen to the row of the record set, so the checks hold whatever
    // order the grid shows.
    const auto filaActual = [&] { return w->lineas->recordRowAt(w->lineas->currentIndex().row()); };
    // Keys and clicks that would go to the other line are ignored; Esc does not end the editing.
    for (Qt::Key k : {Qt::Key_Down, Qt::Key_PageDown, Qt::Key_Escape}) {
        QTest::keyClick(w->lineas, k);
        EXPECT_EQ(filaActual(), 0) << k;
    }
    // visualRect gives viewport coordinates, which is why the click is sent to the viewport and
    // not to the grid.
    const QRect otra = w->lineas->visualRect(w->lineas->model()->index(w->lineas->shownRowOf(1), w->lineas->columnOf("CONCEPTO")));
    QTest::mouseClick(w->lineas->viewport(), Qt::LeftButton, {}, otra.center());
    EXPECT_EQ(filaActual(), 0);
    // Setting the current cell from code must not leave the line either. It is checked after
    // pending events have run, so a return to the line that is queued is also accepted.
    w->lineas->setCurrentIndex(w->lineas->model()->index(w->lineas->shownRowOf(1), 0));
    pasa();
    EXPECT_EQ(filaActual(), 0);
    EXPECT_EQ(w->ModoActual(), TfrmFacturaAjena::Modo::EditandoLineas);
    w->CancelaLinea();
    EXPECT_EQ(w->ModoActual(), TfrmFacturaAjena::Modo::Navegando);
    EXPECT_FALSE(w->nuevaLinea->isHidden());
    EXPECT_TRUE(w->aceptarLinea->isHidden());
    // Browsing again, the focus moves freely.
    QTest::keyClick(w->lineas, Qt::Key_Down);
    EXPECT_EQ(filaActual(), 1);
}

// The text is cut at the commas and only the first piece counts, trimmed: " 15 ,3" gives 15. That
// piece must be a number in full, so "4x" gives 0, and "abc, 4" gives 0 because the second piece
// is not tried. 0 means there is no movement to open.
TEST(CobrosVencimiento, PrimerMovimientoDelTexto)
{
    const struct {
        const char* texto;
        int codigo;
    } casos[] = {{"7, 9", 7}, {"12", 12}, {" 15 ,3", 15}, {"", 0}, {"abc", 0}, {"abc, 4", 0}, {"4x", 0}};
    for (const auto& c : casos) EXPECT_EQ(PrimerCobro(QString::fromLatin1(c.texto)), c.codigo) << c.texto;
}

TEST_F(FacturaAjenaAcciones, UnVencimientoPagadoAbreSuMovimientoQueCierraLaFacturaSiCambia)
{
    // Has to be set before the window is opened, as the session's settings are replaced here.
    carga([](TAjustesEmpresa& a) { a.EmpresaFacRecVtosMultiples = true; });
    facturaGuardada("Proveedor", 1);
    // Two payments of 30, stored as negative amounts, which together cover the first due item of
    // 60. The second item is left without movements.
    for (int codigo : {7, 9})
        exec(QStringLiteral("INSERT INTO COBRO (EMPRESA, CODIGO, CONTRATIPO, CLICODIGO, MEDIOPAGO, VENCIMIENTO, IMPORTE, BANCO) "
                            "VALUES (1, %1, 'Proveedor', 1, 1, '2024-04-04', -30, 1)")
                 .arg(codigo));
    for (int codigo : {7, 9})
        exec(QStringLiteral("INSERT INTO COBROVENCIMIENTO (EMPRESA, COBCODIGO, VTOFACTIPO, VTOFACANO, VTOFACSERIE, VTOFACNUMERO, "
                            "VTOCODIGOVENCIMIENTO, IMPORTE) VALUES (1, %1, 'REC', 2024, 'A', 1, 1, -30)")
                 .arg(codigo));

    TfrmFacturaAjena* w = AbreFacturaAjena(sesion, {2024, QStringLiteral("A"), 1});
    ASSERT_TRUE(w);
    db::RecordSet& v = w->Modulo().Vencimientos();
    ASSERT_EQ(v.rowCount(), 2);
    // A due item without movements, or a text that is no code, opens nothing.
    ASSERT_TRUE(v.locate({{"CODIGOVENCIMIENTO", 2}}));
    EXPECT_TRUE(v.asString("COBROS").isEmpty());
    w->AbreCobrosVencimiento();
    EXPECT_EQ(VentanaCobroAbierta(), nullptr);
    // The column is not open to ordinary edits, so the text is forced in. PrimerCobro turns it
    // into 0 and nothing must open.
    v.setValueIgnoringReadOnly("COBROS", QStringLiteral("abc"));
    w->AbreCobrosVencimiento();
    EXPECT_EQ(VentanaCobroAbierta(), nullptr);
    // Discards the forced text, so that it is not left as a pending change of the due item.
    v.cancel();

    // The ellipsis of the column opens the first movement listed.
    ASSERT_TRUE(v.locate({{"CODIGOVENCIMIENTO", 1}}));
    // Spaces are removed because only the codes and their order matter here.
    EXPECT_EQ(v.asString("COBROS").remove(' '), QStringLiteral("7,9"));
    const int columna = w->vencimientos->columnOf(QStringLiteral("COBROS"));
    ASSERT_GE(columna, 0);
    w->show();
    // The grid must be on the visible page to have a real layout; the click below depends on the
    // cell's rectangle.
    w->paginas->setCurrentWidget(w->paginaGestion);
    pasa();
    const QModelIndex celda = w->vencimientos->model()->index(w->vencimientos->shownRowOf(v.currentRow()), columna);
    w->vencimientos->scrollTo(celda);
    const QRect r = w->vencimientos->visualRect(celda);
    ASSERT_TRUE(r.isValid());
    // The button is drawn at the right end of the cell, so the click goes 4 pixels inside that
    // edge, halfway down.
    QTest::mouseClick(w->vencimientos->viewport(), Qt::LeftButton, {}, QPoint(r.right() - 4, r.center().y()));
    QPointer<TFrmCobCobro> cobro = VentanaCobroAbierta();
    ASSERT_TRUE(cobro);
    // Of the listed "7,9" the first one is opened.
    EXPECT_EQ(cobro->DMCobCobro().Cobro().asInt("CODIGO"), 7);
    // Pressed again: the open movement window stays the only one.
    w->AbreCobrosVencimiento();
    EXPECT_EQ(VentanaCobroAbierta(), cobro.data());

    // The movement reports a change: the notice, the invoice's changes discarded and the window closed.
    QPointer<TfrmFacturaAjena> ventana(w);
    // An unsaved edit, made so that its absence from the table at the end proves the changes were
    // discarded.
    w->Modulo().FacRec().setValue("OBSERVACIONES", QStringLiteral("sin guardar"));
    ASSERT_TRUE(cobro->OnRefrescar);
    // Calls the function the invoice window left in the movement window, as a change in the
    // movement would.
    cobro->OnRefrescar(QVariant());
    EXPECT_EQ(MensajePendienteActual().texto, QStringLiteral("Se han modificado datos desde un movimiento de tesorería asociado a "
                                                              "la factura, que será cancelada para refrescar los cambios."));
    // The invoice window does not have to close within the call, so events and deferred deletions
    // are run before looking at it.
    pasa();
    borraPendientes();
    // Both outcomes are valid: the window already deleted, or still alive but hidden.
    EXPECT_TRUE(!ventana || !ventana->isVisible());
    EXPECT_TRUE(valor("SELECT OBSERVACIONES FROM FACTURASAJENAS WHERE NUMERO = 1").isNull());
    if (cobro) cobro->close();
}

TEST_F(FacturaAjenaAcciones, InformarSIIDesdeLaVentanaGuardaLaRespuesta)
{
    siitest::Certificados certs;
    ASSERT_TRUE(certs.ok()) << certs.error().toStdString();
    ASSERT_TRUE(certs.cliente("empresa.p12", "Transportes Velmora"));
    siitest::ServidorSII servidor(certs.servidorCert(), certs.servidorClave(), certs.ca());
    // The certificate name is given in capitals although the certificate was requested in mixed
    // case, so finding it must not depend on case. With the test environment on, the address used
    // is the one put in s.pruebas below.
    carga([](TAjustesEmpresa& a) {
        a.EmpresaNombre = QStringLiteral("Transportes Velmora SL");
        a.EmpresaCIF = QStringLiteral("B12345678");
        a.EmpresaSIICertificadoNombre = QStringLiteral("TRANSPORTES VELMORA");
        a.EmpresaSIIEntornoPruebas = true;
    });
    facturaGuardada("Proveedor", 1);
    // Gives the invoice consistent amounts, 100 at 21 % = 21 and 121 in total, in place of the
    // plain total of 100 it was stored with.
    exec("UPDATE FACTURASAJENAS SET BASE1 = 100, TIPOIVA1 = 21, IVA1 = 21, IVATOTAL = 21, TOTAL = 121, SIITIPOFACTURA = 'F1', "
         "SIICLAVEREGIMENESPECIAL = '01', SIIEJERCICIO = 2024, SIIPERIODO = '03'");
    // The answer is prepared before any request is made; its CSV is the value expected in the
    // invoice afterwards.
    servidor.responde(200, "text/xml", siitest::RespuestaSII(false, "Correcto", {}, {}, "CSV-9"));

    // The hidden window the list uses for its batch.
    TfrmFacturaAjena oculta(sesion);
    // Certificates are taken from the test's own store.
    oculta.OpcionesSII.almacen = sii::TAlmacenCertificados{certs.almacen(), {}};
    sii::TSIIServidores s;
    s.pruebas = servidor.url();
    // The local service's certificate is checked against this authority, which no system store
    // would know.
    s.caFichero = certs.ca();
    s.esperaMs = 10000;
    oculta.OpcionesSII.servidores = s;
    oculta.OpcionesSII.debugRuta = certs.carpeta() + QStringLiteral("/SII/");

    // Not to be reported: nothing is sent.
    EXPECT_FALSE(oculta.InformarSII(2024, QStringLiteral("A"), 1));
    EXPECT_EQ(servidor.peticiones(), 0);
    EXPECT_TRUE(valor("SELECT SIIENVIO FROM FACTURASAJENAS WHERE NUMERO = 1").isNull());

    // The mark is the only thing changed between the two calls, so it alone decides whether the
    // invoice is sent.
    exec("UPDATE FACTURASAJENAS SET SIIINFORMAR = 1");
    EXPECT_TRUE(oculta.InformarSII(2024, QStringLiteral("A"), 1));
    EXPECT_EQ(servidor.peticiones(), 1);
    // "Correcto" in the answer is stored as state 0, next to the CSV received.
    EXPECT_EQ(valor("SELECT SIIESTADOREGISTRO FROM FACTURASAJENAS WHERE NUMERO = 1").toInt(), 0);
    EXPECT_EQ(valor("SELECT SIICSV FROM FACTURASAJENAS WHERE NUMERO = 1").toString(), QStringLiteral("CSV-9"));
    siitest::Consulta x(siitest::CuerpoSOAP(servidor.ultimaPeticion()));
    // The issuer of a received invoice is the supplier, so its tax number must appear here and not
    // the company's own B12345678.
    EXPECT_EQ(x.texto("//siiLR:IDFactura/sii:IDEmisorFactura/sii:NIF"), QStringLiteral("B46000001"));
    // A0 is the code for registering an invoice for the first time.
    EXPECT_EQ(x.texto("//sii:TipoComunicacion"), QStringLiteral("A0"));

    // A missing invoice is told (deferred) and nothing is sent.
    EXPECT_FALSE(oculta.InformarSII(2024, QStringLiteral("A"), 99));
    EXPECT_EQ(servidor.peticiones(), 1);
    EXPECT_TRUE(MensajePendienteActual().texto.startsWith(QStringLiteral("Ha ocurrido un error informando la factura: ")))
        << MensajePendienteActual().texto.toStdString();
}

} // namespace
