// The received invoice window and its line dialog over real databases: an invoice for a carrier
// typed in, saved and opened again; the locks of a posted invoice; expenses without invoice;
// the close question and the record stored at once; the pickers' checks; deletion; the amount
// including tax of the line dialog; the picture on the demo company.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "core/tests/ScriptedDialogs.h"
#include "masterdata/ui/VentanasTransportistas.h"
#include "testsupport/TestDatabase.h"
#include "testsupport/DemoEmpresa.h"
#include "tools/DemoGenerator.h"
#include "treasury/DModFacturasAjenas.h"
#include "treasury/ui/FacturaAjena.h"
#include "treasury/ui/FacturaAjenaLinea.h"
#include "widgets/GridView.h"
#include "widgets/Permission.h"
#include "widgets/VelEditComboButton.h"

using namespace treasury;

namespace {

// The scripted answers are dialog result codes with the Win32 values of IDYES and IDNO. A test
// queues one before the step that will ask.
constexpr int idYes = 6;
constexpr int idNo = 7;

// The parse result is dereferenced without a check, so the literal has to be a valid amount
// written with a decimal point, as "90.9091". The labels of the window show the same amounts with
// a decimal comma, so they are compared as text and don't pass through here.
Currency dinero(const char* s) { return *Currency::parse(s); }
// Wraps the amount as a Currency inside the variant, so the record set is handed a number of that
// type and not a text.
QVariant importe(const char* s) { return QVariant::fromValue(dinero(s)); }

// Fixture with company 1, two suppliers and one carrier. The windows under test are created on the
// heap by the Abre... functions and go away through deferred deletion, so a test that expects a
// window to be gone has to deliver those events itself. While one window is open the openers hand
// back that same one, which makes the flush part of the set-up of the next step.
class FacturaAjena : public ::testing::Test {
protected:
    // The company row goes in first because carga, called at the end, asks for the settings of
    // company 1. The permission session is set last, once the session holds those settings.
    void SetUp() override
    {
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (1, 'Principal')");
        exec("INSERT INTO PROVEEDORES (EMPRESA, CODIGO, NOMBRE, NIF, ESACREEDOR, CLASEIVA, TIPOIVA, TIPOIMPUESTO, ESGASOLINERA) "
             "VALUES (1, 1, 'Suministros Turia', 'B46000001', 0, 'GEN', 21, 1, 0)");
        // Supplier 2 is a creditor and a fuel supplier, supplier 1 is neither. The pickers' test
        // needs both: 1 is refused for refuellings and 2 is accepted.
        exec("INSERT INTO PROVEEDORES (EMPRESA, CODIGO, NOMBRE, NIF, ESACREEDOR, CLASEIVA, TIPOIVA, TIPOIMPUESTO, ESGASOLINERA) "
             "VALUES (1, 2, 'Gasóleos del Puerto', 'B46000002', 1, 'GEN', 21, 1, 1)");
        // Code 5 exists among the carriers and not among the suppliers, so an issuer looked up in
        // the wrong table would not give the tax number ending in 5 that the first test expects.
        exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE, NIF, CLASEIVA, TIPOIVA, TIPOIMPUESTO) "
             "VALUES (1, 5, 'Transportes Albufera', 'B46000005', 'GEN', 21, 1)");
        carga();
        widgets::setPermissionSession(&sesion);
    }
    // Windows go first, while the session they were built on is still set; after that the global
    // pointer and the hooks are cleared, because they refer to this fixture and to locals of the
    // test body.
    void TearDown() override
    {
        // Windows with a parent are left to that parent, and popups to the widget that owns them.
        // Deleting them here as well would interfere with their owner's own clean-up.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!w->parentWidget() && w->windowType() != Qt::Popup) w->deleteLater();
        // deleteLater just posts an event and no event loop is running here; processEvents would
        // not deliver a DeferredDelete either, so it is sent explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The session is a member and dies with the fixture; a pointer left behind would dangle in
        // the next test.
        widgets::setPermissionSession(nullptr);
        // The hooks are static and outlive the test, while the lambdas installed by a test capture
        // its local counters by reference.
        TfrmFacturaAjena::InstalaAnadirRepostajes({});
        TfrmFacturaAjena::InstalaAnadirAlbaranes({});
    }
    // Builds the settings again from the database, puts the fixed test values over them and runs
    // cambia last, so a test's own change wins. Nothing is written back: a value set through
    // cambia in one call is gone in the next. Tests call it before opening a window, so that the
    // window starts with the new settings.
    void carga(const std::function<void(TAjustesEmpresa&)>& cambia = {})
    {
        TAjustesEmpresa a = LeeAjustesEmpresa(database.connection(), 1);
        a.EmpresaClientesEmpresa = 1;
        a.TipoIVA = Currency::fromInt(21);
        a.TipoImpuesto = 1;
        a.EmpresaDecimalesCalculos = 2;
        a.DecMostrar = 2;
        a.DecCalculosIntermedios = 2;
        // Invoices and expenses get different series, so the stored key tells which of the two was
        // created: "A" for the former, "G" for the latter.
        a.EmpresaSerieFacturaAjena = QStringLiteral("A");
        a.EmpresaSerieGastoSinFactura = QStringLiteral("G");
        // New invoices therefore start as a carrier's. The tests that enter an issuer code without
        // first choosing a kind, guardada among them, depend on it.
        a.EmpresaFacRecTipoEmisor = QStringLiteral("Transportista");
        a.EmpresaSIIRecibidaClaveRegimenEspecial = QStringLiteral("01");
        a.EmpresaSIIRecibidaTipoFactura = QStringLiteral("F1");
        // The settings derive from TRutasDocumentos; the cast assigns that base part alone and
        // leaves the other settings as they are. It points the document folders into the temporary
        // directory, which is removed with the fixture.
        static_cast<TRutasDocumentos&>(a) = TRutasDocumentos::DesdeRaiz(carpeta.path(), 1);
        if (cambia) cambia(a);
        sesion.EstableceEmpresa(a);
    }
    // The literals hold accented text such as 'Gasóleos', so they are read as UTF-8 before going
    // to the overload's counterpart below.
    void exec(const char* sql) { testsupport::exec(database.connection(), QString::fromUtf8(sql)); }
    void exec(const QString& sql) { testsupport::exec(database.connection(), sql); }
    QVariant valor(const QString& sql) { return testsupport::scalar(database.connection(), sql); }
    int entero(const QString& sql) { return valor(sql).toInt(); }
    // Lets the posted events run. Tests call it between writing a field of the record and reading
    // the controls or totals that follow from it.
    static void pasa() { QCoreApplication::processEvents(); }
    // The notice waiting to be shown (deferred), and the last box shown at once.
    static QString pendiente() { return MensajePendienteActual().texto; }
    // Empty when no box has been shown, so a comparison fails with a readable message instead of
    // reading past an empty list.
    QString mostrado() const { return dialogs.shown.isEmpty() ? QString() : dialogs.shown.last().text; }
    // Adds a line the way the window does in grid mode: NuevaLinea opens it, the values go
    // straight into the record set and AceptaLinea stores it. The callers set ModoLineas to
    // "Rejilla" beforehand. A failed ASSERT leaves this helper but not the test that called it.
    static void linea(TfrmFacturaAjena* w, const char* concepto, const char* unidades, const char* precio)
    {
        w->NuevaLinea();
        db::RecordSet& l = w->Modulo().Lineas();
        l.setValue("CONCEPTO", QString::fromUtf8(concepto));
        l.setValue("UNIDADES", importe(unidades));
        l.setValue("PRECIO", importe(precio));
        ASSERT_TRUE(w->AceptaLinea());
    }
    // A stored invoice of carrier 5 with lines of 100 and 0, through the window.
    TClaveFacturaAjena guardada()
    {
        // The function returns a value, so ASSERT, which returns nothing, can't be used. The check
        // is an EXPECT followed by a return of an empty key.
        TfrmFacturaAjena* w = AbreNuevaFacturaAjena(sesion);
        EXPECT_TRUE(w);
        if (!w) return {};
        w->ModoLineas = QStringLiteral("Rejilla");
        w->Modulo().FacRec().setValue("ACREPROVCODIGO", 5);
        w->Modulo().FacRec().setValue("FACTURANUMERO", QStringLiteral("T-881"));
        pasa();
        linea(w, "Porte Valencia - Zaragoza", "1", "100");
        // A line without amount, needed by the test of the posted invoice: it may be deleted while
        // the posting is locked, the line of 100 may not.
        linea(w, "Sin cargo", "1", "0");
        TClaveFacturaAjena clave;
        // The key is taken from the signal because the window is gone once the invoice is
        // accepted. If nothing is stored, the signal does not come and the key returned is the
        // default one.
        QObject::connect(w, &TfrmFacturaAjena::Aceptado, [&](int, int a, const QString& s, int n) { clave = {a, s, n}; });
        QTest::mouseClick(w->aceptar, Qt::LeftButton);
        // Removes the accepted window now. Otherwise a second call, as in the deletion test, or
        // the opener that follows would get this window back instead of a new one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return clave;
    }

    // Declaration order matters: the session is built from the database's connection, so the
    // database comes first and is destroyed after it. The same connection is passed for both of
    // the session's parameters.
    testsupport::TestDatabase database;
    TContextoSesion sesion{database.connection(), database.connection()};
    ScriptedDialogs dialogs;
    QTemporaryDir carpeta;
};

// Follows one invoice through its whole life: opened, issuer searched, lines typed, saved, checked
// in the tables and read back into a second window.
TEST_F(FacturaAjena, FacturaDeTransportistaGuardadaYReabierta)
{
    TfrmFacturaAjena* w = AbreNuevaFacturaAjena(sesion);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Factura recibida"));
    EXPECT_EQ(w->paginas->currentIndex(), 0);
    // A carrier: the trips picker is offered, the expense sub-account is not.
    EXPECT_TRUE(w->btnTransportes->isEnabled());
    // isHidden tells whether the control itself was hidden. isVisible would also depend on its tab
    // page and its window being on screen, and would give false for controls that are merely on
    // another page.
    EXPECT_TRUE(w->etiquetaCuentaGasto->isHidden());
    EXPECT_TRUE(w->cuentaGasto->isHidden());
    // One payment per invoice: the single-payment panel and the payment entry.
    EXPECT_FALSE(w->panelPagoUnico->isHidden());
    EXPECT_TRUE(w->panelVencimientos->isHidden());
    EXPECT_FALSE(w->btnAtoPago->isHidden());
    w->ModoLineas = QStringLiteral("Rejilla");
    // The issuer comes from the search of the issuer's kind.
    QString buscado;
    // Takes the place of showing the search dialog. The test receives the dialog already built,
    // sets the choice a user would make and returns true as if it had been accepted.
    w->muestraBusquedaEmisor = [&](QDialog& d) {
        buscado = d.windowTitle();
        // Were the dialog of another kind of issuer opened, the cast would give null, no code
        // would be set and the check for 5 below would fail.
        if (auto* b = dynamic_cast<masterdata::TfrmTransportistasBusqueda*>(&d)) b->Codigo = 5;
        return true;
    };
    w->BuscaEmisor();
    EXPECT_EQ(buscado, QStringLiteral("Buscar transportista"));
    EXPECT_EQ(w->Modulo().FacRec().asInt("ACREPROVCODIGO"), 5);
    pasa();
    EXPECT_EQ(w->nif->text(), QStringLiteral("B46000005"));
    linea(w, "Porte Valencia - Zaragoza", "2", "150");
    linea(w, "Paletización", "1", "50");
    pasa();
    // 2 x 150 + 1 x 50 = 350; 21 % tax adds 73.50, which gives 423.50.
    EXPECT_EQ(w->total->text(), QStringLiteral("423,50"));
    TClaveFacturaAjena clave;
    QObject::connect(w, &TfrmFacturaAjena::Aceptado, [&](int empresa, int a, const QString& s, int n) {
        EXPECT_EQ(empresa, 1);
        clave = {a, s, n};
    });
    // Becomes null when the window is destroyed; w itself would go on holding the old address.
    QPointer<TfrmFacturaAjena> ventana(w);
    QTest::mouseClick(w->aceptar, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(ventana.isNull());
    ASSERT_EQ(clave.Serie, QStringLiteral("A"));
    // One condition for both tables: the invoice and its lines share the company, year, series and
    // number columns.
    const QString donde = QStringLiteral(" WHERE EMPRESA = 1 AND ANO = %1 AND SERIE = 'A' AND NUMERO = %2").arg(clave.Ano).arg(clave.Numero);
    EXPECT_EQ(valor("SELECT TOTAL FROM FACTURASAJENAS" + donde).value<Currency>(), dinero("423.5"));
    EXPECT_EQ(valor("SELECT TIPOPROVEEDOR FROM FACTURASAJENAS" + donde).toString(), QStringLiteral("Transportista"));
    EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURASAJENASLINEAS" + donde), 2);

    // Opened again by key, so the rows and the total come from what was stored and not from the
    // first window's memory.
    w = AbreFacturaAjena(sesion, clave);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->Modulo().Lineas().rowCount(), 2);
    EXPECT_EQ(w->total->text(), QStringLiteral("423,50"));
    EXPECT_EQ(w->codigo->text(), QStringLiteral("%1/A/%2").arg(clave.Ano).arg(clave.Numero));
    // A second opener brings the open window to the front.
    EXPECT_EQ(AbreNuevaFacturaAjena(sesion), w);
    // This key lies 50 numbers past the stored invoice and does not exist, but a window still has
    // to come back. The check goes no further than the result not being null.
    EXPECT_FALSE(AbreFacturaAjena(sesion, {clave.Ano, clave.Serie, clave.Numero + 50}) == nullptr);
}

// Runs the same stored invoice twice, with accounting synchronisation off and on. Off, the entry
// locks the header fields, the posting button and the lines with an amount; on, these stay open.
// Each pass drops its changes, so both start from the same two lines.
TEST_F(FacturaAjena, FacturaContabilizadaBloqueaSegunSincronizacion)
{
    const TClaveFacturaAjena clave = guardada();
    ASSERT_GT(clave.Numero, 0);
    // The entry is written straight into the table, so no accounting is needed to have a posted
    // invoice. It is done before the window opens, which reads it on loading.
    exec(QStringLiteral("UPDATE FACTURASAJENAS SET ASIENTO = 77 WHERE NUMERO = %1").arg(clave.Numero));
    for (const bool sincroniza : {false, true}) {
        SCOPED_TRACE(sincroniza);
        // The settings change before the window of this pass is created.
        carga([&](TAjustesEmpresa& a) { a.EmpresaContaSincronizar = sincroniza; });
        TfrmFacturaAjena* w = AbreFacturaAjena(sesion, clave);
        ASSERT_TRUE(w);
        for (QWidget* c : std::initializer_list<QWidget*>{w->tipoProveedor, w->emisor, w->fecha, w->descuento, w->recargo, w->retencion,
                                                          w->inversionSujetoPasivo, w->fechaOperacion, w->siiRegistro, w->siiEjercicio,
                                                          w->siiPeriodo, w->btnContabilizar})
            EXPECT_EQ(c->isEnabled(), sincroniza) << c->objectName().toStdString();
        // Only a payment entry locks the payment controls.
        EXPECT_TRUE(w->pagado->isEnabled());
        if (!sincroniza) {
            // The entry typed away in its box frees "Contabilizar"; put back, it locks it again.
            QTest::mouseDClick(w->asiento, Qt::LeftButton);
            ASSERT_FALSE(w->editAsiento->isHidden());
            w->editAsiento->clear();
            // A double click on the label opens the edit box, and a double click on the box closes
            // it and takes its text over.
            QTest::mouseDClick(w->editAsiento, Qt::LeftButton);
            EXPECT_TRUE(w->editAsiento->isHidden());
            EXPECT_TRUE(w->btnContabilizar->isEnabled());
            QTest::mouseDClick(w->asiento, Qt::LeftButton);
            w->editAsiento->setText(QStringLiteral("77"));
            QTest::mouseDClick(w->editAsiento, Qt::LeftButton);
            EXPECT_FALSE(w->btnContabilizar->isEnabled());
        }
        w->ModoLineas = QStringLiteral("Rejilla");
        // The line with an amount cannot go while the posting is locked; the one without can.
        db::RecordSet& l = w->Modulo().Lineas();
        // Moves to the first line that has an amount, or to the first that has none. With
        // conImporte true the loop stops at the first IMPORTE that is not zero: the line of 100.
        // If none matched, the record would stay on the last row.
        const auto aLaLinea = [&](bool conImporte) {
            for (int r = 0; r < l.rowCount(); ++r) {
                l.moveTo(r);
                if (l.asCurrency("IMPORTE").isZero() != conImporte) break;
            }
        };
        aLaLinea(true);
        // The grid's current cell is moved along with the record. shownRowOf turns the row of the
        // record set into the row shown, so the two need not have the same order.
        w->lineas->setCurrentIndex(w->lineas->model()->index(w->lineas->shownRowOf(l.currentRow()), 1));
        dialogs.answer(idYes);
        w->EliminarLinea();
        // With synchronisation the line of 100 goes and one remains. Without it both stay, and the
        // refusal arrives as a deferred notice.
        EXPECT_EQ(l.rowCount(), sincroniza ? 1 : 2);
        if (!sincroniza) {
            EXPECT_EQ(pendiente(), QStringLiteral("No se permite eliminar líneas de facturas ya contabilizadas si afectan al importe."));
            // The refusal came without a question, so the Yes queued for it may still be there;
            // dropped, it can't answer a later box by mistake.
            dialogs.answers.clear();
            aLaLinea(false);
            w->lineas->setCurrentIndex(w->lineas->model()->index(w->lineas->shownRowOf(l.currentRow()), 1));
            dialogs.answer(idYes);
            w->EliminarLinea();
            EXPECT_EQ(l.rowCount(), 1);
        }
        // Nothing saved: the window closes without keeping the deletions.
        dialogs.answer(idYes);
        w->reject();
        dialogs.answers.clear();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Both lines are still in the table, which is also what the second pass of the loop needs
        // to begin with.
        EXPECT_EQ(entero(QStringLiteral("SELECT COUNT(*) FROM FACTURASAJENASLINEAS WHERE NUMERO = %1").arg(clave.Numero)), 2);
    }
}

// An expense starts from another opener but uses the same window, so the test checks what differs:
// kind, series, captions, the two issuer kinds left and the controls taken away.
TEST_F(FacturaAjena, GastoSinFacturaEmpiezaComoAcreedorSinSII)
{
    TfrmFacturaAjena* w = AbreNuevoGastoSinFactura(sesion);
    ASSERT_TRUE(w);
    const db::RecordSet& f = w->Modulo().FacRec();
    EXPECT_EQ(f.asString("TIPOPROVEEDOR"), QStringLiteral("Acreedor"));
    EXPECT_EQ(f.asInt("SIIINFORMAR"), 0);
    EXPECT_EQ(f.asInt("GASTOSINFACTURA"), 1);
    EXPECT_EQ(f.asString("SERIE"), QStringLiteral("G"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Gasto sin factura"));
    EXPECT_EQ(w->paginas->tabText(0), QStringLiteral("Gasto sin factura"));
    EXPECT_EQ(w->etiquetaFactura->text(), QStringLiteral("Documento:"));
    ASSERT_EQ(w->tipoProveedor->count(), 2);
    EXPECT_EQ(w->tipoProveedor->itemText(0), QStringLiteral("Acreedor"));
    EXPECT_EQ(w->tipoProveedor->itemText(1), QStringLiteral("Proveedor"));
    for (QWidget* c : std::initializer_list<QWidget*>{w->btnTransportes, w->btnRepostajes, w->btnAlbaranes, w->panelTotales, w->grupoSii,
                                                      w->tipoRetencion})
        EXPECT_TRUE(c->isHidden()) << c->objectName().toStdString();
    EXPECT_FALSE(w->panelTotalesGasto->isHidden());
    // An expense line has no tax controls.
    TfrmFacturaAjenaLinea d(sesion, w->Modulo(), w);
    d.Nueva();
    for (QWidget* c : std::initializer_list<QWidget*>{d.tipoImpuesto, d.tipoIva, d.suplido, d.importeIvaIncluido})
        EXPECT_TRUE(c->isHidden()) << c->objectName().toStdString();
    // A creditor's line shows the expense sub-account.
    EXPECT_FALSE(d.cuentaGasto->isHidden());
}

// Covers both ways of creating a record: by default nothing is stored until it is accepted, and
// with EmpresaAccionCrearRegistro set the row is there from the moment the window opens.
TEST_F(FacturaAjena, PreguntaAlCerrarYRegistroCreadoAlAbrir)
{
    // Header changed: the question; No keeps the window, Yes drops everything.
    TfrmFacturaAjena* w = AbreNuevaFacturaAjena(sesion);
    ASSERT_TRUE(w);
    QPointer<TfrmFacturaAjena> ventana(w);
    // Typed into the control and not written to the record, since it is the user's own typing that
    // has to bring up the question.
    w->facturaNumero->setText(QStringLiteral("X-1"));
    dialogs.answer(idNo);
    w->reject();
    // The deferred deletions are delivered even though the window should survive. Without this a
    // window wrongly scheduled for deletion would still look alive in the next check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(ventana.isNull());
    EXPECT_TRUE(mostrado().startsWith(QStringLiteral("Si cancela perderá los cambios que hayan sido realizados en esta factura.")));
    dialogs.answer(idYes);
    w->reject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(ventana.isNull());
    EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURASAJENAS"), 0);

    // Stored at once: the invoice is there while the window is open and stays after a cancel.
    carga([](TAjustesEmpresa& a) { a.EmpresaAccionCrearRegistro = 1; });
    w = AbreNuevaFacturaAjena(sesion);
    ASSERT_TRUE(w);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURASAJENAS"), 1);
    ventana = w;
    dialogs.answer(idYes);
    w->reject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(ventana.isNull());
    // The cancel drops what was typed, but the row created on opening remains: one invoice, as
    // before the cancel.
    EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURASAJENAS"), 1);
}

// The pickers themselves are replaced by counters, so the test sees whether the checks let a
// picker open without opening one.
TEST_F(FacturaAjena, SelectoresCompruebanElEmisor)
{
    int repostajes = 0, albaranes = 0;
    TfrmFacturaAjena::InstalaAnadirRepostajes([&](TDMFacturasAjenas&, QWidget*) { ++repostajes; });
    TfrmFacturaAjena::InstalaAnadirAlbaranes([&](TDMFacturasAjenas&, QWidget*) { ++albaranes; });
    TfrmFacturaAjena* w = AbreNuevaFacturaAjena(sesion);
    ASSERT_TRUE(w);
    db::RecordSet& f = w->Modulo().FacRec();
    f.setValue("TIPOPROVEEDOR", QStringLiteral("Proveedor"));
    pasa();
    EXPECT_FALSE(w->btnTransportes->isEnabled() && !w->cuentaGasto->isHidden());
    const struct {
        int emisor;
        void (TfrmFacturaAjena::*accion)();
        const char* aviso;   // empty: the picker opens
    } casos[] = {
        {0, &TfrmFacturaAjena::Albaranes, "Debe seleccionar el emisor de la factura antes de añadir albaranes."},
        {0, &TfrmFacturaAjena::Repostajes, "Debe seleccionar el emisor de la factura antes de añadir repostajes."},
        {1, &TfrmFacturaAjena::Repostajes, "El emisor de la factura debe estar marcado en su ficha como proveedor/acreedor de combustible."},
        {1, &TfrmFacturaAjena::Albaranes, ""},
    };
    for (const auto& c : casos) {
        // Issuer 0 in the table means that no issuer has been chosen, and the field is set to null
        // instead of to zero.
        if (c.emisor) f.setValue("ACREPROVCODIGO", c.emisor);
        else f.clear("ACREPROVCODIGO");
        // The issuer was written straight into the record, so the form's fields are loaded from it
        // again before the action runs.
        w->fields().load();
        (w->*c.accion)();
        // The last case expects no notice. Its proof is the counter after the loop, which must
        // have gone up exactly once.
        if (*c.aviso) EXPECT_EQ(pendiente(), QString::fromUtf8(c.aviso));
    }
    EXPECT_EQ(albaranes, 1);
    // Supplier 1 is not marked as fuel supplier and the other refuelling case has no issuer, so
    // neither reached the picker.
    EXPECT_EQ(repostajes, 0);
    // A creditor marked as fuel supplier opens the refuellings picker.
    f.setValue("TIPOPROVEEDOR", QStringLiteral("Acreedor"));
    f.setValue("ACREPROVCODIGO", 2);
    w->fields().load();
    w->Repostajes();
    EXPECT_EQ(repostajes, 1);
}

// Two invoices are stored and one of them is given an entry. The one with the entry has to stay,
// the other has to go together with its lines.
TEST_F(FacturaAjena, EliminarFacturaRechazaLaContabilizada)
{
    const TClaveFacturaAjena clave = guardada();
    const TClaveFacturaAjena otra = guardada();
    ASSERT_GT(otra.Numero, clave.Numero);
    exec(QStringLiteral("UPDATE FACTURASAJENAS SET ASIENTO = 9 WHERE NUMERO = %1").arg(clave.Numero));
    {
        // A window built directly and not shown, used just for its deletion method. It ends with
        // this block, before the tables are counted.
        TfrmFacturaAjena oculta(sesion);
        EXPECT_FALSE(oculta.EliminarFactura(clave.Ano, clave.Serie, clave.Numero));
        EXPECT_EQ(pendiente(), QStringLiteral("La factura no puede ser eliminada porque tiene asientos enlazados."));
        EXPECT_TRUE(oculta.EliminarFactura(otra.Ano, otra.Serie, otra.Numero));
    }
    EXPECT_EQ(entero(QStringLiteral("SELECT COUNT(*) FROM FACTURASAJENAS WHERE NUMERO = %1").arg(clave.Numero)), 1);
    EXPECT_EQ(entero(QStringLiteral("SELECT COUNT(*) FROM FACTURASAJENAS WHERE NUMERO = %1").arg(otra.Numero)), 0);
    // The lines are counted apart from the header, since a deletion that forgot them would leave
    // orphan rows behind.
    EXPECT_EQ(entero(QStringLiteral("SELECT COUNT(*) FROM FACTURASAJENASLINEAS WHERE NUMERO = %1").arg(otra.Numero)), 0);
}

// The rule is a static function over a record set, so it is tried without an invoice or a window.
// Firebird's one-row table RDB$DATABASE supplies two rows: the first with movements listed in
// COBROS, the second with null.
TEST_F(FacturaAjena, VencimientoConMovimientosNoCambiaImportes)
{
    db::RecordSet v;
    v.setSelectSql(QStringLiteral("SELECT CAST('12,14' AS VARCHAR(20)) AS COBROS FROM RDB$DATABASE UNION ALL "
                                  "SELECT CAST(NULL AS VARCHAR(20)) FROM RDB$DATABASE"));
    v.open(database.connection());
    const struct {
        int fila;
        const char* campo;
        bool bloqueada;
    } casos[] = {{0, "IMPORTE", true}, {0, "VTOREAL", true}, {0, "BANCO", true}, {0, "MedioPagoNombre", true},
                 {0, "OBSERVACIONES", false}, {0, "VTOTEORICO", false}, {1, "IMPORTE", false}, {1, "BANCO", false}};
    // Row 0 has movements: amount, real due date, bank and means of payment are locked, notes and
    // theoretical date are not. Row 1 has none, so the same amount and bank stay open.
    for (const auto& c : casos)
        EXPECT_EQ(TfrmFacturaAjena::CeldaVencimientoBloqueada(v, c.fila, QString::fromLatin1(c.campo)), c.bloqueada)
            << c.fila << " " << c.campo;
}

// ---------------------------------------------------------------- line dialog

TEST_F(FacturaAjena, ImporteIvaIncluidoDaElPrecio)
{
    TfrmFacturaAjena* w = AbreNuevaFacturaAjena(sesion);
    ASSERT_TRUE(w);
    const struct {
        const char* unidades;
        const char* texto;
        const char* precio, *neto, *unidadesDespues;
        // False marks the text that is not an amount: the call has to refuse it and leave units
        // and price as they were, 2 and 7.
        bool aplica;
    } casos[] = {{"0", "121", "100", "100", "1", true},
                 {"4", "121", "25", "100", "4", true},
                 {"3", "110", "30.303", "90.9091", "3", true},
                 {"2", "no es un importe", "7", "14", "2", false}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.texto);
        TfrmFacturaAjenaLinea d(sesion, w->Modulo(), w);
        d.Nueva();
        db::RecordSet& l = w->Modulo().Lineas();
        // No issuer is chosen in this test, so the rate is written into the line itself; the
        // expected prices all rest on 21 %.
        l.setValue("TIPOIVA", importe("21"));
        l.setValue("UNIDADES", importe(c.unidades));
        l.setValue("PRECIO", importe("7"));
        l.setValue("DESCUENTO", importe("10"));
        // The discount of 10 shows that an accepted amount sets it to zero. A refused text changes
        // nothing, so here it is zero from the start and the check below serves both outcomes.
        if (!c.aplica) l.setValue("DESCUENTO", importe("0"));
        // Revealed by a double click on the amount.
        EXPECT_TRUE(d.importeIvaIncluido->isHidden());
        QTest::mouseDClick(d.importe, Qt::LeftButton);
        EXPECT_FALSE(d.importeIvaIncluido->isHidden());
        EXPECT_EQ(d.AplicaImporteIvaIncluido(QString::fromUtf8(c.texto)), c.aplica);
        EXPECT_EQ(l.asCurrency("UNIDADES"), dinero(c.unidadesDespues));
        EXPECT_EQ(l.asCurrency("DESCUENTO"), Currency());
        // Compared at three decimals because the price need not be exact: 110 / 1.21 = 90.9091,
        // and divided by 3 units it is 30.30303...
        EXPECT_EQ(l.asCurrency("PRECIO").rounded(3), dinero(c.precio).rounded(3));
        if (c.aplica) {
            EXPECT_EQ(l.asCurrency("SUBTOTAL"), dinero(c.neto));
            EXPECT_EQ(l.asCurrency("IMPORTE"), dinero(c.neto));
        }
        // Accepting closes the line, so the next case can begin with Nueva on the same module.
        ASSERT_TRUE(d.Acepta());
    }
}

// Here the invoice has a payment entry and no invoice entry, and that too locks the amounts of a
// line when synchronisation is off. The concept and the kind of tax stay open in both passes.
TEST_F(FacturaAjena, LineaDeFacturaContabilizadaBloqueaImportes)
{
    const TClaveFacturaAjena clave = guardada();
    exec(QStringLiteral("UPDATE FACTURASAJENAS SET ASIENTOPAGO = 31 WHERE NUMERO = %1").arg(clave.Numero));
    for (const bool sincroniza : {false, true}) {
        SCOPED_TRACE(sincroniza);
        carga([&](TAjustesEmpresa& a) { a.EmpresaContaSincronizar = sincroniza; });
        TfrmFacturaAjena* w = AbreFacturaAjena(sesion, clave);
        ASSERT_TRUE(w);
        {
            // The dialog lives in its own block, so it is gone before the window whose module it
            // edits is closed.
            TfrmFacturaAjenaLinea d(sesion, w->Modulo(), w);
            d.Modificar();
            for (QWidget* c : std::initializer_list<QWidget*>{d.codigoBarras, d.referencia, d.unidades, d.precio, d.descuento, d.tipoIva,
                                                              d.suplido})
                EXPECT_EQ(c->isEnabled(), sincroniza) << c->objectName().toStdString();
            EXPECT_TRUE(d.concepto->isEnabled());
            EXPECT_TRUE(d.tipoImpuesto->isEnabled());
            QTest::mouseDClick(d.importe, Qt::LeftButton);
            // On a locked line the double click must not reveal the box, as the amount typed there
            // would rewrite price and units.
            EXPECT_EQ(d.importeIvaIncluido->isHidden(), !sincroniza);
            // A carrier's invoice never shows the expense sub-account.
            EXPECT_TRUE(d.cuentaGasto->isHidden());
            // Changed and cancelled: the question, and the line is left as it was.
            d.concepto->setPlainText(QStringLiteral("Cambiado"));
            dialogs.answer(idYes);
            d.reject();
            EXPECT_TRUE(mostrado().startsWith(QStringLiteral("Si cancela perderá los cambios que hayan sido realizados en esta linea.")));
            EXPECT_NE(w->Modulo().Lineas().asString("CONCEPTO"), QStringLiteral("Cambiado"));
        }
        // The answer is there in case the window asks on closing; if it doesn't, the clear below
        // drops it before the next pass.
        dialogs.answer(idYes);
        w->reject();
        dialogs.answers.clear();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The single-payment panel shows the payment limit of the service date and the cheque that paid
// the invoice, read only.
TEST_F(FacturaAjena, PagoUnicoMuestraLimiteYCheque)
{
    const TClaveFacturaAjena clave = guardada();
    ASSERT_GT(clave.Numero, 0);
    exec(QStringLiteral("UPDATE FACTURASAJENAS SET FECHASERVICIO = '2026-03-10', CHEQUEANO = '2026', CHEQUECODIGO = 17 "
                        "WHERE NUMERO = %1").arg(clave.Numero));
    TfrmFacturaAjena* w = AbreFacturaAjena(sesion, clave);
    ASSERT_TRUE(w);
    // The limit is 60 days after the service date: from 10 March, 21 days to the end of the month,
    // 30 in April and 9 in May.
    EXPECT_EQ(w->limitePago->date(), QDate(2026, 5, 9));
    EXPECT_TRUE(w->limitePago->isReadOnly());
    EXPECT_EQ(w->cheque->text(), "2026/17");
    EXPECT_TRUE(w->cheque->isReadOnly());
    // indexOf looks for the page itself, and the panel sits two levels below it, hence the two
    // steps up.
    w->paginas->setCurrentIndex(w->paginas->indexOf(w->panelPagoUnico->parentWidget()->parentWidget()));
    w->resize(1280, 820);
    w->show();
    // The window has to be on screen before it is grabbed; the short wait after it gives layout
    // and painting time to finish.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    QTest::qWait(100);
    const QImage shot = w->grab().toImage();
    // A normal run writes the picture to the temporary folder. The documentation's own picture is
    // replaced only when the variable is set.
    const QString out = qEnvironmentVariableIsSet("VELMORA_UPDATE_SCREENSHOTS")
                            ? QStringLiteral(VELMORA_SOURCE_DIR "/docs/screenshots/factura-recibida-pago.png")
                            : QDir::temp().filePath(QStringLiteral("factura-recibida-pago.png"));
    // Saving an image does not create missing folders, so the target folder is made first.
    QDir().mkpath(QFileInfo(out).absolutePath());
    EXPECT_TRUE(shot.save(out));
}

// Swaps the fixture's rows for the demo company and makes an invoice that looks real enough for
// the documentation's picture.
TEST_F(FacturaAjena, FacturaRecibidaDeLaEmpresaDeDemostracion)
{
    // The demo data brings its own company 1, so the fixture's rows have to go first: the issuers,
    // then the company they belong to.
    exec("DELETE FROM TRANSPORTISTAS");
    exec("DELETE FROM PROVEEDORES");
    exec("DELETE FROM EMPRESAS");
    testsupport::llenaDemo(database.connection());
    // The company row has been replaced, so the session's settings are read again and the test
    // values put over them.
    carga();
    // Any carrier will do, so the lowest code is taken. With an empty table MIN gives null, which
    // reads as 0 and stops the test at the next check.
    const int transportista = valor("SELECT MIN(CODIGO) FROM TRANSPORTISTAS WHERE EMPRESA = 1").toInt();
    ASSERT_GT(transportista, 0);
    TfrmFacturaAjena* w = AbreNuevaFacturaAjena(sesion);
    ASSERT_TRUE(w);
    w->Modulo().FacRec().setValue("ACREPROVCODIGO", transportista);
    w->Modulo().FacRec().setValue("FACTURANUMERO", QStringLiteral("FT-2026/0412"));
    w->Modulo().FacRec().setValue("CONCEPTOGENERAL", QStringLiteral("Portes de contenedores, quincena 1"));
    pasa();
    const struct {
        const char* concepto;
        const char* unidades;
        const char* precio;
    } lineas[] = {{"Porte contenedor 40' Valencia - Zaragoza", "1", "540"},
                  {"Porte contenedor 20' Valencia - Teruel", "2", "310"},
                  {"Espera en terminal (horas)", "3", "35"}};
    for (const auto& l : lineas) {
        // The lines go in through the module and not through the window, so the grid mode need not
        // be set; post takes the place of AceptaLinea.
        w->Modulo().NuevaLinea();
        w->Modulo().Lineas().setValue("CONCEPTO", QString::fromUtf8(l.concepto));
        w->Modulo().Lineas().setValue("UNIDADES", importe(l.unidades));
        w->Modulo().Lineas().setValue("PRECIO", importe(l.precio));
        w->Modulo().Lineas().post();
    }
    pasa();
    w->resize(1280, 820);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    // Done after the lines are in and the window is shown, so the columns are measured with the
    // text they will show.
    w->lineas->resizeColumnsToContents();
    QTest::qWait(100);
    EXPECT_FALSE(w->total->text().isEmpty());
    const QImage shot = w->grab().toImage();
    const QString out = qEnvironmentVariableIsSet("VELMORA_UPDATE_SCREENSHOTS")
                            ? QStringLiteral(VELMORA_SOURCE_DIR "/docs/screenshots/factura-recibida.png")
                            : QDir::temp().filePath(QStringLiteral("factura-recibida.png"));
    QDir().mkpath(QFileInfo(out).absolutePath());
    EXPECT_TRUE(shot.save(out));
}

} // namespace
