// The issued-invoice window and its line dialog over real databases: an invoice typed in,
// saved, opened again and changed; the locks of a posted invoice; the save's database errors
// (nothing written, the entry kept); a number taken meanwhile; closing with changes; the credit
// note; the picture on the demo company.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "core/tests/ScriptedDialogs.h"
#include "logistics/ui/ArticulosBuscar.h"
#include "masterdata/ui/VentanasClientes.h"
#include "sales/DModFacturas.h"
#include "sales/FacturaRectificativa.h"
#include "sales/ui/FacturasPrincipal.h"
#include "sales/ui/LineaFactura.h"
#include "sales/ui/VentanaFactura.h"
#include "testsupport/TestDatabase.h"
#include "testsupport/DemoEmpresa.h"
#include "tools/DemoGenerator.h"
#include "widgets/GridView.h"
#include "widgets/VelEditComboButton.h"
#include "widgets/Permission.h"
#include "widgets/WindowRegistry.h"
#include "base/Reloj.h"

using namespace sales;

namespace {

// The same values as the Windows IDYES and IDNO codes, used to script the answers to questions.
constexpr int idYes = 6;
constexpr int idNo = 7;

// Drives the real invoice window without a user. Dialog answers are queued in `dialogs`, and the
// windows that would wait for input are replaced through callbacks such as `muestraLinea`. Most
// checks compare the window's record or labels with what ends up in the tables.
class VentanaFactura : public ::testing::Test {
protected:
    void SetUp() override
    {
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (1, 'Principal')");
        exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NIF, RAZONSOCIAL, LOCALIDAD) VALUES (1, 7, 'B46000001', 'Bobinas del Turia', 'Paterna')");
        carga();
        // The permission checks of the widgets use a global session pointer. TearDown clears it,
        // since this session dies with the fixture.
        widgets::setPermissionSession(&sesion);
    }
    void TearDown() override
    {
        // Popups (a completer's list) belong to their owners.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!w->parentWidget() && w->windowType() != Qt::Popup) w->deleteLater();
        // Runs the posted deletions now, while the session and the database are still there for
        // the windows to use as they close.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        widgets::setPermissionSession(nullptr);
    }
    // Reads the stored settings, fixes those the tests depend on and gives them to the session.
    // `cambia` runs last, so a test's own values win over the defaults set here, and each call
    // starts again from the stored ones.
    void carga(const std::function<void(TAjustesEmpresa&)>& cambia = {})
    {
        TAjustesEmpresa a = LeeAjustesEmpresa(database.connection(), 1);
        a.EmpresaClientesEmpresa = 1;
        a.TipoIVA = Currency::fromInt(21);
        a.TipoImpuesto = 1;
        a.EmpresaDecimalesCalculos = 2;
        a.EmpresaSerieTransporte = QStringLiteral("A");
        a.EmpresaSerieTransporteRectificativa = QStringLiteral("R");
        a.EmpresaSIIEmitidaTipoFacturaRectificativa = QStringLiteral("R1");
        // These widths, positions and separators make the code year/series/number with a
        // five-digit number, so invoice 1 of series A in 2025 reads 2025/A/00001.
        a.EmpresaFacCodigoDigitosEjercicio = 4;
        a.EmpresaFacCodigoDigitosNumero = 5;
        a.EmpresaFormatoFacturaPos1 = 1;
        a.EmpresaFormatoFacturaPos2 = 2;
        a.EmpresaFormatoFacturaPos3 = 3;
        a.EmpresaFormatoFacturaSeparador1 = QStringLiteral("/");
        a.EmpresaFormatoFacturaSeparador2 = QStringLiteral("/");
        a.EmpresaIRPF = Currency();
        // The cast assigns just the document folders, which are a base of the settings, and leaves
        // the other fields alone. They point into the temporary folder, so documents do not end up
        // in a real one.
        static_cast<TRutasDocumentos&>(a) = TRutasDocumentos::DesdeRaiz(carpeta.path(), 1);
        if (cambia) cambia(a);
        sesion.EstableceEmpresa(a);
    }
    void exec(const char* sql) { testsupport::exec(database.connection(), QString::fromUtf8(sql)); }
    QVariant valor(const QString& sql) { return testsupport::scalar(database.connection(), sql); }
    int entero(const QString& sql) { return valor(sql).toInt(); }
    Currency importe(const QString& sql) { return valor(sql).value<Currency>(); }
    // Looks at series A alone, so a corrective invoice with the same number does not interfere.
    Currency total(int numero) { return importe(QStringLiteral("SELECT TOTAL FROM FACTURAS WHERE SERIE = 'A' AND NUMERO = %1").arg(numero)); }
    // Values put straight into the record reach the window's editors.
    static void pasa() { QCoreApplication::processEvents(); }
    QString ultimoMensaje() const { return dialogs.shown.isEmpty() ? QString() : dialogs.shown.last().text; }

    // A line typed into the line dialog and accepted.
    static void lineaEnDialogo(TfrmFactura* w, const QString& concepto, const QString& unidades, const QString& precio)
    {
        // Installs what will happen when the line dialog is due to appear; nothing is typed until
        // NuevaLinea() or EditarLinea() is called. The texts are captured by value because this
        // function has returned by then. The callback stays in place until another replaces it.
        w->muestraLinea = [=](TfrmFacturaLinea& d) {
            d.concepto->setPlainText(concepto);
            d.unidades->setText(unidades);
            d.precio->setText(precio);
            QTest::mouseClick(d.aceptar, Qt::LeftButton);
            // The callback stands in for showing the dialog, so it has to report whether the line
            // was accepted.
            return d.result() == QDialog::Accepted;
        };
    }
    // A stored invoice of customer 7 with one line, through the window.
    TClaveFactura guardada(const QString& precio = QStringLiteral("100"))
    {
        TfrmFactura* w = AbreNuevaFactura(sesion);
        // In this mode a new line goes through the dialog, where the callback fills it in; in the
        // "Rejilla" mode it would be edited in the grid.
        w->ModoLineas = QStringLiteral("Ventana");
        w->Modulo().Factura().setValue("CLICODIGO", 7);
        pasa();
        lineaEnDialogo(w, QStringLiteral("Porte"), QStringLiteral("1"), precio);
        w->NuevaLinea();
        // The key is copied before accepting, because the window and its record are deleted once
        // the invoice is saved.
        const TClaveFactura c{int(w->Modulo().Factura().asInt("ANO")), w->Modulo().Factura().asString("SERIE"),
                              int(w->Modulo().Factura().asInt("NUMERO"))};
        QTest::mouseClick(w->aceptar, Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return c;
    }

    // Declared first because the settings hold paths inside it; it is removed last, after the
    // session and the database are gone.
    QTemporaryDir carpeta;
    testsupport::TestDatabase database;
    TContextoSesion sesion{database.connection(), database.connection()};
    ScriptedDialogs dialogs;
};

// Follows one invoice through its life: typed with one line from the dialog and one from the grid,
// saved, then opened again, changed and saved once more. The total on screen is compared with the
// stored one each time.
TEST_F(VentanaFactura, CreaYModificaUnaFactura)
{
    TfrmFactura* w = AbreNuevaFactura(sesion);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->objectName(), "frmFactura");
    EXPECT_EQ(widgets::openWindow("frmFactura"), w);
    EXPECT_EQ(AbreNuevaFactura(sesion), w);   // one invoice window at a time
    // Without a customer the holder data are typed; the customer chosen fills them read-only.
    EXPECT_FALSE(w->razonSocial->isReadOnly());
    // Replaces the customer search window: it sets the code as if the user had picked customer 7
    // and returns true for a choice made.
    w->muestraBusquedaCliente = [](masterdata::TfrmClienteBusqueda& b) {
        b.Codigo = 7;
        return true;
    };
    w->BuscaCliente();
    QCoreApplication::processEvents();
    EXPECT_TRUE(w->razonSocial->isReadOnly());
    EXPECT_EQ(w->razonSocial->text(), "Bobinas del Turia");

    // One line in the dialog, one in the grid.
    w->ModoLineas = QStringLiteral("Ventana");
    lineaEnDialogo(w, QStringLiteral("Porte Valencia - Madrid"), QStringLiteral("2"), QStringLiteral("150"));
    w->NuevaLinea();
    EXPECT_EQ(w->Modulo().Lineas().rowCount(), 1);
    EXPECT_EQ(w->ModoActual(), TfrmFactura::Modo::Navegando);
    w->ModoLineas = QStringLiteral("Rejilla");
    // From here the dialog must not open, so the callback left by the earlier line is replaced by
    // one that fails the test.
    w->muestraLinea = [](TfrmFacturaLinea&) -> bool {
        ADD_FAILURE() << "the grid mode never opens the line dialog";
        return false;
    };
    w->NuevaLinea();
    // While a line is edited in the grid, the invoice cannot be accepted and the customer cannot
    // be changed, and the button for a new line gives way to the one that accepts the line.
    EXPECT_EQ(w->ModoActual(), TfrmFactura::Modo::EditandoLineas);
    EXPECT_FALSE(w->aceptar->isEnabled());
    EXPECT_FALSE(w->grupoCliente->isEnabled());
    EXPECT_TRUE(w->aceptarLinea->isVisibleTo(w));
    EXPECT_FALSE(w->nuevaLinea->isVisibleTo(w));
    w->Modulo().Lineas().setValue("CONCEPTO", QStringLiteral("Carga y descarga"));
    w->Modulo().Lineas().setValue("PRECIO", QVariant::fromValue(Currency::fromInt(100)));
    EXPECT_TRUE(w->AceptaLinea());
    EXPECT_EQ(w->ModoActual(), TfrmFactura::Modo::Navegando);
    EXPECT_TRUE(w->aceptar->isEnabled());
    // 2 × 150 from the dialog plus 100 from the grid make 400, and 21 % VAT brings it to 484. The
    // grid line was given no units, so it counts as one.
    EXPECT_EQ(w->total->text(), "484,00");
    w->observaciones->setPlainText(QStringLiteral("Entrega en muelle 3"));

    QList<QVariantList> aceptados;
    // Collects copies of the signal's values, since the window that sends them is gone when they
    // are checked.
    QObject::connect(w, &TfrmFactura::Aceptado, [&](int e, int a, const QString& s, int n) { aceptados << QVariantList{e, a, s, n}; });
    // QPointer turns null when the window is deleted, which is how the test knows that the save
    // went through and closed it.
    QPointer<TfrmFactura> guardando(w);
    QTest::mouseClick(w->aceptar, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guardando.isNull());
    ASSERT_EQ(aceptados.size(), 1);
    EXPECT_EQ(aceptados[0], (QVariantList{1, reloj::hoy().year(), QStringLiteral("A"), 1}));
    EXPECT_EQ(total(1), Currency::fromInt(484));
    EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURASLINEAS WHERE NUMERO = 1"), 2);
    EXPECT_EQ(valor("SELECT OBSERVACIONES FROM FACTURAS WHERE NUMERO = 1").toString(), "Entrega en muelle 3");

    // Opened again: the first line's price changed in the dialog, the second deleted.
    w = AbreFactura(sesion, {reloj::hoy().year(), QStringLiteral("A"), 1});
    ASSERT_TRUE(w);
    EXPECT_EQ(w->codigo->text(), QStringLiteral("%1/A/00001").arg(reloj::hoy().year()));
    EXPECT_EQ(w->total->text(), "484,00");
    w->ModoLineas = QStringLiteral("Ventana");
    w->Modulo().Lineas().moveTo(0);
    // With no current cell in the grid, the line to edit is the one the record stands on, the
    // first. The text expected in the callback confirms it.
    w->lineas->setCurrentIndex(QModelIndex());
    w->muestraLinea = [](TfrmFacturaLinea& d) {
        EXPECT_EQ(d.concepto->toPlainText(), "Porte Valencia - Madrid");
        d.precio->setText(QStringLiteral("200"));
        QTest::mouseClick(d.aceptar, Qt::LeftButton);
        return true;
    };
    w->EditarLinea();
    w->Modulo().Lineas().moveTo(1);
    dialogs.answer(idYes);
    w->EliminarLinea();
    EXPECT_EQ(w->total->text(), "484,00");   // 2 × 200 + 21 %
    QTest::mouseClick(w->aceptar, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The total is 484 again by coincidence of the amounts, before and after the change. The line
    // count and the price checked next are what prove that the second save was written.
    EXPECT_EQ(total(1), Currency::fromInt(484));
    EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURASLINEAS WHERE NUMERO = 1"), 1);
    EXPECT_EQ(importe("SELECT CAST(PRECIO AS NUMERIC(18, 4)) FROM FACTURASLINEAS WHERE NUMERO = 1"), Currency::fromInt(200));
}

// Checks that the grid's current row and the record's current line stay together while a line is
// being edited, whatever the keyboard or mouse tries, and where the focus ends after accepting or
// cancelling.
TEST_F(VentanaFactura, EdicionEnRejillaMantieneElFocoEnSuLinea)
{
    TfrmFactura* w = AbreNuevaFactura(sesion);
    ASSERT_TRUE(w);
    w->Modulo().Factura().setValue("CLICODIGO", 7);
    pasa();
    w->ModoLineas = QStringLiteral("Ventana");
    for (const char* concepto : {"Uno", "Dos", "Tres"}) {
        lineaEnDialogo(w, QString::fromLatin1(concepto), QStringLiteral("1"), QStringLiteral("10"));
        w->NuevaLinea();
    }
    ASSERT_EQ(w->Modulo().Lineas().rowCount(), 3);
    w->ModoLineas = QStringLiteral("Rejilla");
    // QApplication::focusWidget() is null unless a window of the application is active, so the
    // focus checks need this wait.
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w->window()));
    widgets::GridView* g = w->lineas;
    const int cConcepto = g->columnOf(QStringLiteral("CONCEPTO"));
    ASSERT_GE(cConcepto, 0);
    // The index is built on each use, because indexes kept from before may no longer be valid once
    // lines are added or removed.
    auto celda = [&](int fila) { return g->model()->index(fila, cConcepto); };
    auto filaActual = [&] { return g->currentIndex().row(); };
    auto concepto = [&](int fila) { return g->cellValue(fila, QStringLiteral("CONCEPTO")).toString(); };
    // The focus counts as being in the grid when it is on the grid itself or on a widget inside
    // it, such as a cell's editor.
    auto enfocada = [&] { return QApplication::focusWidget() == g || g->isAncestorOf(QApplication::focusWidget()); };

    // The second line edited: nothing moves the focus to another row meanwhile.
    g->setCurrentIndex(celda(1));
    QTest::mouseClick(w->editarLinea, Qt::LeftButton);
    ASSERT_EQ(w->ModoActual(), TfrmFactura::Modo::EditandoLineas);
    EXPECT_EQ(filaActual(), 1);
    // Keys that would normally move the current cell of an item view. During the edit the row must
    // stay at 1.
    QTest::keyClick(g, Qt::Key_Down);
    QTest::keyClick(g, Qt::Key_Up);
    QTest::keyClick(g, Qt::Key_PageDown);
    QTest::keyClick(g, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(filaActual(), 1);
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(celda(2)).center());
    QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(celda(0)).center());
    EXPECT_EQ(filaActual(), 1);
    // Set from code, this bypasses the key and mouse handling, so it tests the last barrier: the
    // grid goes back to the row being edited.
    g->setCurrentIndex(celda(0));   // a change that gets through is undone
    EXPECT_EQ(filaActual(), 1);
    // In the cell's editor Esc, up and down do nothing; the text typed stays in the editor.
    g->setCurrentIndex(celda(1));
    g->edit(celda(1));
    // Opening the editor gives it the focus, so it can be picked up here. The next line makes sure
    // it is a widget inside the grid and not the grid itself.
    QWidget* editor = QApplication::focusWidget();
    ASSERT_TRUE(editor && editor != g && g->isAncestorOf(editor));
    // Moves the cursor to the end and drops any selection, so that the typed text is added after
    // "Dos" and does not replace it.
    QTest::keyClick(editor, Qt::Key_End);
    QTest::keyClicks(editor, QStringLiteral(" bis"));
    // Escape would normally close an item view's editor and discard its text, and the arrows could
    // leave the cell.
    for (Qt::Key k : {Qt::Key_Escape, Qt::Key_Down, Qt::Key_Up}) QTest::keyClick(editor, k);
    EXPECT_EQ(QApplication::focusWidget(), editor);
    EXPECT_EQ(filaActual(), 1);
    // The editor is still open at this point, so accepting the line also has to take over its
    // text: "Dos bis" is expected below.
    QTest::mouseClick(w->aceptarLinea, Qt::LeftButton);
    ASSERT_EQ(w->ModoActual(), TfrmFactura::Modo::Navegando);
    EXPECT_EQ(filaActual(), 1);
    EXPECT_TRUE(enfocada());
    // The record's row is obtained from the grid's through recordRowAt(), as the two numberings
    // need not be the same.
    EXPECT_EQ(w->Modulo().Lineas().currentRow(), g->recordRowAt(1));
    EXPECT_EQ((QStringList{concepto(0), concepto(1), concepto(2)}), (QStringList{"Uno", "Dos bis", "Tres"}));

    // Cancelled: the focus stays on the line, unchanged.
    g->setCurrentIndex(celda(2));
    w->EditarLinea();
    // Written to the record and not typed, so cancelling has to restore the record's value and the
    // grid has to show it.
    w->Modulo().Lineas().setValue("CONCEPTO", QStringLiteral("Tres cambiado"));
    QTest::mouseClick(w->cancelarLinea, Qt::LeftButton);
    EXPECT_EQ(filaActual(), 2);
    EXPECT_TRUE(enfocada());
    EXPECT_EQ(concepto(2), "Tres");

    // A new line: cancelled, the focus is back on the line it left; posted, on the new line.
    g->setCurrentIndex(celda(0));
    // Starts from row 0 so that the two outcomes differ: cancelling returns to row 0, while
    // accepting stays on the new line at row 3.
    QTest::mouseClick(w->nuevaLinea, Qt::LeftButton);
    ASSERT_EQ(w->Modulo().Lineas().rowCount(), 4);
    EXPECT_EQ(filaActual(), 3);
    QTest::mouseClick(w->cancelarLinea, Qt::LeftButton);
    EXPECT_EQ(w->Modulo().Lineas().rowCount(), 3);
    EXPECT_EQ(filaActual(), 0);
    EXPECT_TRUE(enfocada());
    QTest::mouseClick(w->nuevaLinea, Qt::LeftButton);
    w->Modulo().Lineas().setValue("CONCEPTO", QStringLiteral("Cuatro"));
    w->Modulo().Lineas().setValue("PRECIO", QVariant::fromValue(Currency::fromInt(5)));
    // A click on another row during the insertion must neither move the new line's edit nor alter
    // the first line.
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(celda(0)).center());
    QTest::mouseClick(w->aceptarLinea, Qt::LeftButton);
    ASSERT_EQ(w->Modulo().Lineas().rowCount(), 4);
    EXPECT_EQ(filaActual(), 3);
    EXPECT_EQ(concepto(3), "Cuatro");
    EXPECT_EQ(concepto(0), "Uno");
    EXPECT_TRUE(enfocada());
}

// Uses the line dialog directly, without the window's callback. Each dialog lives in its own
// block, so it is destroyed before the next one starts a line on the same records.
TEST_F(VentanaFactura, DialogoDeLinea)
{
    // Without bar codes their field is hidden, and the focus is expected to start in the
    // reference.
    carga([](TAjustesEmpresa& a) { a.EmpresaUsarCodigoBarras = false; });
    TfrmFactura* w = AbreNuevaFactura(sesion);
    ASSERT_TRUE(w);
    TDMFacturas& dm = w->Modulo();
    {
        // Opened and cancelled without typing: no question, no line.
        TfrmFacturaLinea d(dm, w);
        // Starts the new line without showing the dialog, so reject() and Acepta() can be called
        // straight from the test.
        d.Nueva();
        EXPECT_TRUE(d.codigoBarras->isHidden());
        EXPECT_EQ(d.focusWidget(), d.referencia);
        d.reject();
        EXPECT_TRUE(dialogs.shown.isEmpty());
    }
    EXPECT_EQ(dm.Lineas().rowCount(), 0);
    {
        // Typed into: the question, and No keeps the dialog.
        TfrmFacturaLinea d(dm, w);
        d.Nueva();
        d.concepto->setPlainText(QStringLiteral("Paletizado"));
        dialogs.answer(idNo);
        d.reject();
        EXPECT_EQ(ultimoMensaje(), "Si cancela perderá los cambios que hayan sido realizados en esta línea.\r\n"
                                   "¿Está seguro de que desea cancelar?");
        EXPECT_EQ(d.result(), 0);
        // The record still being in insertion is the telling check: result() is 0 both while a
        // dialog has no result yet and after it is rejected.
        EXPECT_EQ(dm.Lineas().state(), db::RecordSet::State::Insert);
        // The source document: the kind list in place of the origin; Delete empties it.
        d.MuestraEditsAlbaran(true);
        EXPECT_FALSE(d.tipoAlbaran->isHidden());
        EXPECT_TRUE(d.origen->isHidden());
        d.tipoAlbaran->setCurrentIndex(d.tipoAlbaran->findData(QStringLiteral("TRANSPORTE")));
        // Qt sends activated() when the user chooses an item, not when the index is set from code,
        // so the test sends it itself to make the dialog store the kind.
        emit d.tipoAlbaran->activated(d.tipoAlbaran->currentIndex());
        EXPECT_EQ(dm.Lineas().asString("TIPOALBARAN"), "TRANSPORTE");
        QTest::keyClick(d.tipoAlbaran, Qt::Key_Delete);
        EXPECT_TRUE(dm.Lineas().isNull("TIPOALBARAN"));
        d.unidades->setText(QStringLiteral("3"));
        d.precio->setText(QStringLiteral("12,5"));
        d.seguro->setText(QStringLiteral("1,25"));
        EXPECT_TRUE(d.Acepta());
    }
    EXPECT_EQ(dm.Lineas().rowCount(), 1);
    // 3 × 12.5 = 37.5, plus 1.25 of insurance, makes 38.75. The amounts are typed with a decimal
    // comma, while parse() here takes a point.
    EXPECT_EQ(dm.Lineas().asCurrency("IMPORTE"), *Currency::parse("38.75"));
}

// An invoice with an entry keeps its amounts locked unless the ledger is kept in step, in which
// case they can still be changed. Both settings are tried on the same stored invoice, and each
// pass must leave it as it was.
TEST_F(VentanaFactura, FacturaContabilizadaBloqueaImportes)
{
    const TClaveFactura c = guardada();
    // Writing any entry number is enough for the window to treat the invoice as posted; no ledger
    // is needed here.
    exec("UPDATE FACTURAS SET ASIENTO = 55");
    for (bool sincroniza : {false, true}) {
        SCOPED_TRACE(sincroniza);
        carga([&](TAjustesEmpresa& a) { a.EmpresaContaSincronizar = sincroniza; });
        TfrmFactura* w = AbreFactura(sesion, c);
        ASSERT_TRUE(w);
        EXPECT_EQ(w->fecha->isEnabled(), sincroniza);
        EXPECT_EQ(w->cliente->isEnabled(), sincroniza);
        EXPECT_EQ(w->descuento->isEnabled(), sincroniza);
        EXPECT_EQ(w->fechaOperacion->isEnabled(), sincroniza);
        EXPECT_TRUE(w->cobrado->isEnabled());   // no collection entry
        {
            // The line dialog changes the line the record stands on, so the record is placed
            // first.
            w->Modulo().Lineas().moveTo(0);
            TfrmFacturaLinea d(w->Modulo(), w);
            d.Modificar();
            // The fields that affect the amount follow the setting, while the concept and the
            // print mark can be edited in both cases.
            EXPECT_EQ(d.precio->isEnabled(), sincroniza);
            EXPECT_EQ(d.unidades->isEnabled(), sincroniza);
            EXPECT_TRUE(d.concepto->isEnabled());
            EXPECT_TRUE(d.imprimir->isEnabled());
            // The cast gives both branches of the conditional one pointer type. With the amounts
            // locked, the focus goes to the concept.
            EXPECT_EQ(d.focusWidget(), sincroniza ? static_cast<QWidget*>(d.referencia) : d.concepto);
        }
        dialogs.shown.clear();
        dialogs.answer(idNo);
        w->EliminarLinea();
        EXPECT_EQ(ultimoMensaje(), sincroniza ? "¿Está seguro de que desea eliminar la línea seleccionada?"
                                              : "No se permite eliminar líneas de facturas ya contabilizadas si afectan al importe.");
        // The line survives in both passes for different reasons: one refuses the deletion
        // outright, the other asks and is answered No.
        EXPECT_EQ(w->Modulo().Lineas().rowCount(), 1);
        w->reject();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A collection saved by another clerk while the invoice is open changes the collected amount the
// database keeps on it: the clerk's save is no conflict and does not write that amount back.
TEST_F(VentanaFactura, UnCobroGuardadoMientrasSeEditaNoEsUnConflicto)
{
    const TClaveFactura c = guardada();
    TfrmFactura* w = AbreFactura(sesion, c);
    ASSERT_TRUE(w);
    // An edit of the user's own, so that there is something to save when the collection has
    // already changed the row.
    w->observaciones->setPlainText(QStringLiteral("Cliente avisado"));
    {
        // A separate connection to the same database acts as the other clerk. It is closed at the
        // end of the block, before the window is saved.
        db::Connection otra;
        otra.open(database.params());
        testsupport::exec(otra, QStringLiteral("INSERT INTO COBRO (EMPRESA, CODIGO, IMPORTE, CANCELADO) VALUES (1, 1, 50, 0)"));
        // Assigns 50 to due item 1 of the open invoice, whose total is 121, so the invoice becomes
        // partly collected while the window still holds the earlier amount.
        testsupport::exec(otra, QStringLiteral("INSERT INTO COBROVENCIMIENTO (EMPRESA, COBCODIGO, VTOFACTIPO, VTOFACANO, VTOFACSERIE, "
                                               "VTOFACNUMERO, VTOCODIGOVENCIMIENTO, IMPORTE) VALUES (1, 1, 'FAC', %1, '%2', %3, 1, 50)")
                                    .arg(c.Ano)
                                    .arg(c.Serie)
                                    .arg(c.Numero));
    }
    QPointer<TfrmFactura> ventana(w);
    QTest::mouseClick(w->aceptar, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(ventana.isNull()) << ultimoMensaje().toStdString();
    EXPECT_EQ(valor("SELECT OBSERVACIONES FROM FACTURAS WHERE NUMERO = 1").toString(), "Cliente avisado");
    // Had the save written back the amount read on opening, the 50 of the other clerk would be
    // lost.
    EXPECT_EQ(importe("SELECT IMPORTECOBRADO FROM FACTURAS WHERE NUMERO = 1"), Currency::fromInt(50));
}

TEST_F(VentanaFactura, UnErrorAlGuardarNoEscribeNadaYConservaLaFactura)
{
    exec("CREATE EXCEPTION E_PRUEBA_FACTURA 'Cliente bloqueado por administración'");
    // Makes the first line insert fail inside the save. The empty tables checked below, header and
    // due items included, show that the save is undone as a whole.
    exec("CREATE TRIGGER T_PRUEBA_FACTURA FOR FACTURASLINEAS BEFORE INSERT AS BEGIN EXCEPTION E_PRUEBA_FACTURA; END");
    TfrmFactura* w = AbreNuevaFactura(sesion);
    ASSERT_TRUE(w);
    w->ModoLineas = QStringLiteral("Ventana");
    w->Modulo().Factura().setValue("CLICODIGO", 7);
    pasa();
    lineaEnDialogo(w, QStringLiteral("Porte"), QStringLiteral("1"), QStringLiteral("100"));
    w->NuevaLinea();
    QPointer<TfrmFactura> ventana(w);
    QTest::mouseClick(w->aceptar, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // An assertion, because the test goes on using the window, which must still be open after the
    // failed save.
    ASSERT_FALSE(ventana.isNull());
    EXPECT_TRUE(ultimoMensaje().contains("Cliente bloqueado por administración")) << ultimoMensaje().toStdString();
    EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURAS"), 0);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURASLINEAS"), 0);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM FACVENCIMIENTO"), 0);
    // The record is still being edited, so the entry is intact and can be sent again.
    EXPECT_NE(w->Modulo().Factura().state(), db::RecordSet::State::Browse);
    // The fault gone, the same entry is saved.
    exec("DROP TRIGGER T_PRUEBA_FACTURA");
    // The same window is accepted a second time without typing anything: 100 plus 21 % gives the
    // 121 expected below.
    QTest::mouseClick(w->aceptar, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(ventana.isNull());
    EXPECT_EQ(total(1), Currency::fromInt(121));
    EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURASLINEAS"), 1);
}

TEST_F(VentanaFactura, NumeroOcupadoMientrasTantoRenumeraYCierra)
{
    TfrmFactura* w = AbreNuevaFactura(sesion);
    ASSERT_TRUE(w);
    w->Modulo().Factura().setValue("CLICODIGO", 7);
    pasa();
    // The window proposes number 1 when it opens. The insert that follows takes that number before
    // the save, so the invoice has to move on to 2.
    EXPECT_EQ(w->Modulo().Factura().asInt("NUMERO"), 1);
    testsupport::exec(database.connection(), QStringLiteral("INSERT INTO FACTURAS (EMPRESA, ANO, SERIE, NUMERO) VALUES (1, %1, 'A', 1)")
                                                 .arg(reloj::hoy().year()));
    QPointer<TfrmFactura> ventana(w);
    QTest::mouseClick(w->aceptar, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(ventana.isNull());
    // The notice may have been shown as a dialog or left as the pending message, so both places
    // are searched.
    EXPECT_TRUE(dialogs.texts().contains("El número de factura ha sido modificado porque otro usuario lo ha utilizado.")
                || MensajePendienteActual().texto == "El número de factura ha sido modificado porque otro usuario lo ha utilizado.")
        << dialogs.texts().join(QStringLiteral(" | ")).toStdString() << " / " << MensajePendienteActual().texto.toStdString();
    // Customer 7 on number 2 shows that the typed invoice took the new number; the row inserted by
    // hand has no customer.
    EXPECT_EQ(valor("SELECT CLICODIGO FROM FACTURAS WHERE NUMERO = 2").toInt(), 7);
}

TEST_F(VentanaFactura, SinClienteTransportesYAlbaranesSoloAvisan)
{
    QStringList llamados;
    // These handlers belong to the class and not to one window, so they stay installed after the
    // test unless they are removed.
    TfrmFactura::InstalaAnadirViajes([&](TDMFacturas&, QWidget*) { llamados << "viajes"; });
    TfrmFactura::InstalaAnadirAlbaranes([&](TDMFacturas&, QWidget*) { llamados << "albaranes"; });
    // Removes the handlers from its destructor, which also runs when an assertion leaves the test
    // early. It is declared after `llamados`, so the list the handlers refer to is still alive
    // when they go.
    struct Desinstala {
        ~Desinstala()
        {
            TfrmFactura::InstalaAnadirViajes({});
            TfrmFactura::InstalaAnadirAlbaranes({});
        }
    } desinstala;
    TfrmFactura* w = AbreNuevaFactura(sesion);
    ASSERT_TRUE(w);
    w->AnadeTransportes();
    EXPECT_EQ(ultimoMensaje(), "Debe seleccionar un clientes antes de añadir transportes.");
    w->AnadeAlbaranes();
    EXPECT_EQ(ultimoMensaje(), "Debe seleccionar un cliente antes de añadir albaranes.");
    EXPECT_TRUE(llamados.isEmpty());
    w->Modulo().Factura().setValue("CLICODIGO", 7);
    pasa();
    w->AnadeTransportes();
    w->AnadeAlbaranes();
    // Each handler ran once and in this order, so the calls made without a customer stopped at the
    // notice.
    EXPECT_EQ(llamados, (QStringList{"viajes", "albaranes"}));
}

TEST_F(VentanaFactura, CerrarConCambiosPregunta)
{
    TfrmFactura* w = AbreNuevaFactura(sesion);
    ASSERT_TRUE(w);
    QPointer<TfrmFactura> ventana(w);
    w->Modulo().Factura().setValue("CLICODIGO", 7);
    pasa();
    // No keeps the window open with its data. The same call answered Yes then closes it and leaves
    // the table empty.
    dialogs.answer(idNo);
    w->reject();
    EXPECT_EQ(ultimoMensaje(), "Si cancela perderá los cambios que hayan sido realizados en esta factura.\r\n"
                               "¿Esta seguro de que desea cancelar?");
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->Modulo().Factura().asInt("CLICODIGO"), 7);
    dialogs.answer(idYes);
    w->reject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(ventana.isNull());
    EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURAS"), 0);
}

TEST_F(VentanaFactura, AbonoRectificativaYBorradoDeUnaFactura)
{
    const TClaveFactura c = guardada(QStringLiteral("250"));
    // A credit note: corrective series, SII type, related invoice and customer; no lines.
    TfrmFactura* w = AbreFacturaAbono(sesion, c);
    ASSERT_TRUE(w);
    db::RecordSet& f = w->Modulo().Factura();
    // The settings given in carga() provide series R and type R1; the related invoice's key and
    // the customer come from the original.
    EXPECT_EQ(f.asString("SERIE"), "R");
    EXPECT_EQ(f.asString("SIITIPOFACTURA"), "R1");
    EXPECT_EQ(f.asInt("NUMEROFACTRELACIONADA"), c.Numero);
    EXPECT_EQ(f.asString("SERIEFACTRELACIONADA"), "A");
    EXPECT_EQ(f.asInt("CLICODIGO"), 7);
    EXPECT_EQ(w->Modulo().Lineas().rowCount(), 0);
    dialogs.answer(idYes);
    w->reject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The credit note was cancelled, so the original is still the only invoice.
    EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURAS"), 1);

    // Corrected, then the corrective invoice deleted.
    const TClaveFactura r = FacturaRectificativa(sesion, c);
    ASSERT_NE(r.Numero, 0);
    // The original is 250 plus 52.5 of VAT, 302.5 in total, and the corrective invoice carries the
    // same amount with the sign reversed.
    EXPECT_EQ(importe(QStringLiteral("SELECT TOTAL FROM FACTURAS WHERE SERIE = 'R'")), *Currency::parse("-302.5"));
    EXPECT_TRUE(EliminarFactura(sesion, r));
    EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURAS WHERE SERIE = 'R'"), 0);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURASLINEAS WHERE SERIE = 'R'"), 0);
}

// The modal window of type T open now (the dialog's own loop runs the call).
template <class T>
void enModal(const std::function<void(T&)>& haz)
{
    // Must be called before the action that opens the window, since that action blocks until the
    // window closes. `haz` is copied into the timer because enModal() returns before it fires.
    QTimer::singleShot(0, [haz] {
        T* d = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!d) {
            ADD_FAILURE() << "no modal window";
            // Another dialog than the one expected is closed, so that the blocked call returns and
            // the test fails instead of hanging.
            if (auto* otra = qobject_cast<QDialog*>(QApplication::activeModalWidget())) otra->reject();
            return;
        }
        haz(*d);
        // Closes a window that `haz` left open, for example when an assertion inside it returned
        // early or when it does nothing on purpose.
        if (d->isVisible()) d->reject();
    });
}

TEST_F(VentanaFactura, BusquedasDeArticuloYDeFacturaRelacionada)
{
    exec("INSERT INTO ARTICULOS (EMPRESA, CODIGO, REFERENCIA, DESCRIPCION, PRECIOACTUAL) VALUES (1, 4, 'F-100', 'Filtro de aceite', 12.5)");
    exec("INSERT INTO ARTICULOS (EMPRESA, CODIGO, REFERENCIA, DESCRIPCION, PRECIOACTUAL) VALUES (1, 5, 'G-200', 'Junta', 3)");
    // Two invoices are stored so that the search has to tell them apart. The second is the one
    // picked.
    const TClaveFactura primera = guardada();
    const TClaveFactura segunda = guardada();
    InstalaBusquedasFactura([this] { return &sesion; });
    // Removes the session provider when the test ends, however it ends, because the lambda points
    // to this fixture.
    struct Quita {
        ~Quita() { InstalaBusquedasFactura({}); }
    } quita;

    TfrmFactura* w = AbreNuevaFactura(sesion);
    ASSERT_TRUE(w);
    w->ModoLineas = QStringLiteral("Ventana");
    w->Modulo().Factura().setValue("CLICODIGO", 7);
    pasa();
    w->muestraLinea = [&](TfrmFacturaLinea& d) {
        EXPECT_FALSE(d.buscarReferencia->isHidden());
        d.referencia->setText(QStringLiteral("G-200"));
        // The article search opens on the reference typed; the article picked goes on the line.
        enModal<logistics::TFrmArticulosBuscar>([](logistics::TFrmArticulosBuscar& b) {
            EXPECT_EQ(b.referencia->text(), "G-200");
            ASSERT_EQ(b.Articulos().rowCount(), 1);
            b.Elige(0);
        });
        // The click opens the article search and returns when it closes, so the typing below
        // happens with the article already on the line.
        QTest::mouseClick(d.buscarReferencia, Qt::LeftButton);
        d.concepto->setPlainText(QStringLiteral("Junta"));
        d.unidades->setText(QStringLiteral("2"));
        d.precio->setText(QStringLiteral("3"));
        QTest::mouseClick(d.aceptar, Qt::LeftButton);
        return d.result() == QDialog::Accepted;
    };
    w->NuevaLinea();
    // Code 5 is the article whose reference is G-200, so the choice made in the search did reach
    // the line.
    EXPECT_EQ(w->Modulo().Lineas().asInt("ARTCODIGO"), 5);

    // The related invoice picked in the invoice search.
    enModal<TfrmFacturasBusqueda>([&](TfrmFacturasBusqueda& b) {
        // The year filter is opened to all years, and the entries are found by their text so that
        // their position in the lists does not matter.
        b.anos->setCurrentIndex(b.anos->findText("Todos"));
        b.buscaPor->setCurrentIndex(b.buscaPor->findText(QString::fromUtf8("Número")));
        b.serie->setText(segunda.Serie);
        b.numero->setText(QString::number(segunda.Numero));
        ASSERT_TRUE(b.Buscar());
        ASSERT_EQ(b.Resultados().rowCount(), 1);
        b.Elige(0);
    });
    w->BuscaFacturaRelacionada();
    const db::RecordSet& f = w->Modulo().Factura();
    EXPECT_EQ((TClaveFactura{int(f.asInt("ANOFACTRELACIONADA")), f.asString("SERIEFACTRELACIONADA"), int(f.asInt("NUMEROFACTRELACIONADA"))}),
              segunda);
    EXPECT_EQ(w->relNumero->text(), QString::number(segunda.Numero));
    // Closing the search without picking leaves the related invoice alone.
    enModal<TfrmFacturasBusqueda>([](TfrmFacturasBusqueda&) {});
    w->BuscaFacturaRelacionada();
    EXPECT_EQ(f.asInt("NUMEROFACTRELACIONADA"), segunda.Numero);
    EXPECT_NE(primera, segunda);
}

// The totals panel of an invoice with every part of a total: two VAT brackets with a discount,
// surcharge, withholding and a disbursement. What it shows adds up to the Total it shows.
TEST_F(VentanaFactura, PanelDeTotalesSumaSuTotalConRecargo)
{
    TfrmFactura* w = AbreNuevaFactura(sesion);
    ASSERT_TRUE(w);
    db::RecordSet& f = w->Modulo().Factura();
    f.setValue("CLICODIGO", 7);
    // A discount of 10 %, a surcharge of 5.2 % and a withholding of 1 %, set on the invoice and
    // applied over its lines.
    f.setValue("DESCUENTO", QVariant::fromValue(*Currency::parse("10")));
    f.setValue("RE", QVariant::fromValue(*Currency::parse("5.2")));
    f.setValue("IRPF", QVariant::fromValue(*Currency::parse("1")));
    pasa();
    const struct {
        const char* precio;
        const char* iva;
        int suplido;
    } lineas[] = {{"1000", "21", 0}, {"200", "10", 0}, {"55", "0", 1}};
    for (const auto& l : lineas) {
        // Adds the lines through the module, without dialog or grid edit; each one is posted
        // before the next is started.
        w->Modulo().NuevaLinea();
        db::RecordSet& r = w->Modulo().Lineas();
        r.setValue("CONCEPTO", QStringLiteral("Concepto"));
        r.setValue("PRECIO", QVariant::fromValue(*Currency::parse(l.precio)));
        r.setValue("TIPOIVA", QVariant::fromValue(*Currency::parse(l.iva)));
        r.setValue("SUPLIDO", l.suplido);
        r.post();
    }
    pasa();
    const auto cifra = [](const QLabel* l) {
        EXPECT_FALSE(l->text().isEmpty()) << l->objectName().toStdString();
        // Turns a label such as "1.387,36" into 1387.36. The thousands points are removed before
        // the comma becomes a point; the other way round, the decimal point would be lost too.
        return *Currency::parse(QString(l->text()).remove(u'.').replace(u',', u'.').toStdString());
    };
    // 1080 base; 189 + 18 VAT; 56,16 surcharge; 10,80 withheld; 55 disbursed.
    EXPECT_EQ(cifra(w->baseImponible), *Currency::parse("1080"));
    // The discount leaves 900 and 180, so VAT is 21 % of 900, 189, plus 10 % of 180, 18. The
    // surcharge is 5.2 % of 1080, and the disbursement of 55 takes neither discount nor VAT.
    EXPECT_EQ(cifra(w->totalImpuesto), *Currency::parse("207"));
    EXPECT_EQ(w->totalRecargo->objectName(), "dbtxtRETOTAL");
    EXPECT_EQ(cifra(w->totalRecargo), *Currency::parse("56.16"));
    EXPECT_EQ(cifra(w->totalSuplidos), *Currency::parse("55"));
    EXPECT_EQ(cifra(w->totalIrpf), *Currency::parse("10.80"));
    EXPECT_EQ(cifra(w->total), *Currency::parse("1387.36"));
    // Adds the figures as shown, after rounding: 1080 + 207 + 56.16 + 55 - 10.80 = 1387.36. A part
    // rounded differently from the total would show up here.
    EXPECT_EQ(cifra(w->baseImponible) + cifra(w->totalImpuesto) + cifra(w->totalRecargo) + cifra(w->totalSuplidos)
                  - cifra(w->totalIrpf),
              cifra(w->total));
    EXPECT_EQ(f.asCurrency("TOTAL"), cifra(w->total));
    // The amounts are checked in every run, but this picture is taken only when the screenshots
    // are being renewed.
    if (qEnvironmentVariableIsSet("VELMORA_UPDATE_SCREENSHOTS")) {
        w->resize(1280, 800);
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        QTest::qWait(100);
        EXPECT_TRUE(w->grab().toImage().save(QStringLiteral(VELMORA_SOURCE_DIR "/docs/screenshots/factura-totales-recargo.png")));
    }
}

TEST_F(VentanaFactura, FacturaDeLaEmpresaDeDemostracion)
{
    exec("DELETE FROM CLIENTES");
    exec("DELETE FROM EMPRESAS");
    testsupport::llenaDemo(database.connection());
    // The fixture's company has been replaced by the demo one, so the session needs its settings
    // read again.
    carga();
    const int cliente = valor("SELECT MIN(CODIGO) FROM CLIENTES WHERE EMPRESA = 1").toInt();
    TfrmFactura* w = AbreNuevaFactura(sesion);
    ASSERT_TRUE(w);
    w->Modulo().Factura().setValue("CLICODIGO", cliente);
    pasa();
    const struct {
        const char* concepto;
        const char* unidades;
        const char* precio;
    } lineas[] = {{"Transporte contenedor 40' Valencia - Zaragoza", "1", "640"},
                  {"Palés europeos", "12", "8.50"},
                  {"Carga y descarga", "2", "45"},
                  {"Almacenaje (días)", "5", "18"}};
    for (const auto& l : lineas) {
        w->Modulo().NuevaLinea();
        w->Modulo().Lineas().setValue("CONCEPTO", QString::fromUtf8(l.concepto));
        w->Modulo().Lineas().setValue("UNIDADES", QVariant::fromValue(*Currency::parse(l.unidades)));
        // parse() takes a decimal point, as in "8.50". The four lines amount to 640 + 102 + 90 +
        // 90 = 922 before tax.
        w->Modulo().Lineas().setValue("PRECIO", QVariant::fromValue(*Currency::parse(l.precio)));
        w->Modulo().Lineas().post();
    }
    pasa();
    QPointer<TfrmFactura> ventana(w);
    TClaveFactura clave;
    // The signal gives company, year, series and number. The key is taken from it because the
    // window is deleted on accepting and the number is settled by the save.
    QObject::connect(w, &TfrmFactura::Aceptado, [&](int, int a, const QString& s, int n) { clave = {a, s, n}; });
    QTest::mouseClick(w->aceptar, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(ventana.isNull());
    // Opened again from the database, so the picture shows what was stored and not what was left
    // in the first window.
    w = AbreFactura(sesion, clave);
    ASSERT_TRUE(w);
    w->resize(1280, 800);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    w->lineas->resizeColumnsToContents();
    // Gives the window a moment to repaint with the new column widths before it is captured.
    QTest::qWait(100);
    EXPECT_FALSE(w->total->text().isEmpty());
    const QImage shot = w->grab().toImage();
    const QString out = qEnvironmentVariableIsSet("VELMORA_UPDATE_SCREENSHOTS")
                            ? QStringLiteral(VELMORA_SOURCE_DIR "/docs/screenshots/factura.png")
                            : QDir::temp().filePath(QStringLiteral("factura.png"));
    QDir().mkpath(QFileInfo(out).absolutePath());
    EXPECT_TRUE(shot.save(out));
}

} // namespace
