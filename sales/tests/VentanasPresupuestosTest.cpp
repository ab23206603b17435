// The windows of quotations and delivery notes: a delivery note typed into its window, saved,
// invoiced from the list and then opened read-only; deleting it refused; the list by year.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QBrush>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "core/tests/ScriptedDialogs.h"
#include "db/Connection.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "masterdata/ui/VentanasClientes.h"
#include "output/ui/FrameDocumentos.h"
#include "widgets/VelEditComboButton.h"
#include "sales/ui/VentanasPresupuestos.h"
#include "testsupport/TestDatabase.h"
#include "testsupport/DemoEmpresa.h"
#include "tools/DemoGenerator.h"
#include "widgets/GridView.h"
#include "widgets/Permission.h"
#include "widgets/WindowRegistry.h"
#include "base/Reloj.h"

using namespace sales;

namespace {

// Each test runs on a database, a session and a folder of its own. The windows read the company
// from sesion and their questions go to dialogs, so a test sets up rows and settings first, then
// opens a list, and queues an answer before the action that asks for it.
class VentanasDocumentosVenta : public ::testing::Test {
protected:
    // The company row goes in before carga(), which reads the settings of company 1. Customer 7 is
    // the one most tests type into the window, and its RAZONSOCIAL is what the document must copy.
    void SetUp() override
    {
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL, SERIEALBARANES) VALUES (1, 'Principal', 'A')");
        exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NIF, RAZONSOCIAL) VALUES (1, 7, 'B46000001', 'Bobinas del Turia')");
        carga();
        // The widgets keep a pointer to this session, not owned by them. TearDown sets it back to
        // null before the fixture's sesion is destroyed.
        widgets::setPermissionSession(&sesion);
    }
    // Runs while sesion and database still exist, because gtest destroys the fixture's members
    // after TearDown. Windows left open by a test, also one stopped by an ASSERT, therefore go
    // before the data they use.
    void TearDown() override
    {
        // deleteLater instead of delete: destroying a window at once would also destroy its child
        // windows, and the list being walked may still hold pointers to those. Windows with a
        // parent are skipped because the parent takes them along.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!w->parentWidget() && w->windowType() != Qt::Popup) w->deleteLater();
        // No event loop runs between tests, so the deletions just queued happen here or would be
        // left for the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        widgets::setPermissionSession(nullptr);
    }
    // Reads the stored settings and overrides in memory what the expected figures depend on; the
    // EMPRESAS row is not changed. Call it again when the company's rows are replaced, since the
    // session keeps what it was given here.
    void carga()
    {
        TAjustesEmpresa a = LeeAjustesEmpresa(database.connection(), 1);
        a.EmpresaSerieAlbaran = QStringLiteral("A");
        a.EmpresaSerieTransporte = QStringLiteral("F");
        // With two decimals and 21 % VAT, 3 x 0.3333 = 0.9999 is expected as a line of 1.00 and a
        // total of 1.21, and a reel at 10 as 12.10. Changing either setting changes the totals
        // checked in several tests.
        a.DecCalculosIntermedios = 2;
        a.TipoIVA = Currency::fromInt(21);
        // The cast to a reference assigns just the base part of a, the document folders, and
        // leaves the settings set above alone. Without the & the assignment would go to a
        // temporary copy and be lost.
        static_cast<TRutasDocumentos&>(a) = TRutasDocumentos::DesdeRaiz(carpeta.path(), 1);
        sesion.EstableceEmpresa(a);
    }
    void exec(const char* sql) { testsupport::exec(database.connection(), QString::fromUtf8(sql)); }
    // First value of the query's result. The queries mostly carry no WHERE, as the tests arrange
    // for the table to hold a single row at that point.
    QVariant valor(const char* sql) { return testsupport::scalar(database.connection(), QString::fromUtf8(sql)); }

    // The lines of the open document by ORDEN: "CODIGOLINEA:ORDEN ...".
    static QString ordenLineas(TDMDocumentoVenta& dm)
    {
        db::RecordSet& l = dm.Lineas();
        // QMap iterates by ascending key, so the text comes out in ORDEN whatever the row order of
        // the record set. Two lines sharing an ORDEN would collapse into one pair, which shows up
        // as a shorter text.
        QMap<int, int> porOrden;
        for (int i = 0; i < l.rowCount(); ++i)
            porOrden[l.valueAt(i, l.fieldIndex("ORDEN")).toInt()] = l.valueAt(i, l.fieldIndex("CODIGOLINEA")).toInt();
        QStringList r;
        for (auto it = porOrden.cbegin(); it != porOrden.cend(); ++it) r << QStringLiteral("%1:%2").arg(it.value()).arg(it.key());
        return r.join(' ');
    }
    // Returns nullptr instead of asserting, because gtest's ASSERT macros work only in functions
    // returning void. Callers check the result themselves. The window comes back with customer 7
    // already taken over into the document.
    TfrmDocumentoVenta* nuevoDocumento(TfrmDocumentosVentaPrincipal* lista)
    {
        lista->nuevo->trigger();
        TfrmDocumentoVenta* w = lista->VentanaDocumento();
        if (!w) return nullptr;
        // Setting the text from code moves no focus, so the lookup would not take the value over
        // by itself; UpdateRecord does that step.
        w->cliente->Edit()->setText(QStringLiteral("7"));
        w->cliente->UpdateRecord();   // as leaving the lookup does
        return w;
    }

    // The list of the given kind on 2024 with one document of its own, that row selected;
    // nullptr when the list did not open or shows another number of rows.
    TfrmDocumentosVentaPrincipal* listaConUnDocumento(TTipoDocumentoVenta tipo, const QString& tabla)
    {
        // Inserted before the list opens, so that 2024 is among the years it offers. The number 1
        // is also what cambiaSinConfirmar looks for.
        testsupport::exec(database.connection(),
                          QStringLiteral("INSERT INTO %1 (EMPRESA, ANO, SERIE, NUMERO, CLICODIGO, TOTAL) VALUES (1, 2024, 'A', 1, 7, 0)").arg(tabla));
        TfrmDocumentosVentaPrincipal* lista = AbreDocumentosVenta(tipo, sesion);
        if (!lista) return nullptr;
        // findText gives -1 when the year is not offered, which leaves the combo without a
        // selection.
        lista->anos->setCurrentIndex(lista->anos->findText("2024"));
        lista->RefrescaGrid();
        // A second row would make the selected one uncertain, so the helper gives up unless the
        // new document is alone in its year.
        if (lista->records()->rowCount() != 1) return nullptr;
        lista->grid()->selectRow(0);
        return lista;
    }
    // Another clerk's change of that document, left uncommitted in their transaction.
    static void cambiaSinConfirmar(db::Transaction& suya, const QString& tabla)
    {
        // The uncommitted UPDATE holds the row against other writers until the caller ends the
        // transaction. It must therefore be neither committed nor rolled back here. Company and
        // number are enough to find the row, as the tables used hold one document.
        db::Query q(suya, QStringLiteral("UPDATE %1 SET CLIRAZONSOCIAL = 'Suya' WHERE EMPRESA = 1 AND NUMERO = 1").arg(tabla));
        q.execute();
    }

    // One line, a reel at 10, added through the window's line command and accepted in the grid.
    static void anadeBobina(TfrmDocumentoVenta* w, db::RecordSet& l)
    {
        // The order matters: the button appends the line and leaves it in edit, the values go
        // straight into the record set, and accepting posts it. Pass as l the lines of the
        // document shown in w. With 21 % VAT the document then totals 12.10.
        w->nuevaLinea->click();
        l.setValue("CONCEPTO", QStringLiteral("Bobina"));
        // Currency::parse takes a decimal point, unlike the window's editors, which take a comma.
        // Its result is dereferenced unchecked, so the text must be a valid amount.
        l.setValue("UNIDADES", QVariant::fromValue(*Currency::parse("1")));
        l.setValue("PRECIO", QVariant::fromValue(*Currency::parse("10")));
        w->aceptarLinea->click();
    }

    // Deleted with its contents when the fixture ends; carga() roots the document folders here, so
    // files made by a test do not outlive it.
    QTemporaryDir carpeta;
    testsupport::TestDatabase database;
    // Declared after database because it is built from its connection, and so destroyed before it.
    // Keep that order.
    TContextoSesion sesion{database.connection(), database.connection()};
    // Stands in for message boxes and file dialogs: answers queued with answer() and paths put in
    // files are used up by the code under test, and the texts displayed are collected in shown.
    ScriptedDialogs dialogs;
};

// Follows one note through its whole life, and the steps depend on each other: the row saved by
// the window is the one invoiced, and the invoice number stamped on it is what locks it for the
// last part.
TEST_F(VentanasDocumentosVenta, AlbaranCreadoEnSuVentanaFacturadoDesdeLaListaYBloqueado)
{
    TfrmDocumentosVentaPrincipal* lista = AbreDocumentosVenta(TTipoDocumentoVenta::Albaran, sesion);
    ASSERT_TRUE(lista);
    EXPECT_EQ(lista->windowTitle(), QString::fromUtf8("Albaranes"));
    lista->nuevo->trigger();
    TfrmDocumentoVenta* w = lista->VentanaDocumento();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), QString::fromUtf8("Albarán"));
    w->cliente->Edit()->setText(QStringLiteral("7"));
    w->cliente->UpdateRecord();   // as leaving the lookup does
    // Takes the editors' contents into the record, so that the customer's name can be checked
    // before anything is saved.
    ASSERT_TRUE(w->fields().store());
    EXPECT_EQ(lista->Modulo().Documento().asString("CLIRAZONSOCIAL"), "Bobinas del Turia");
    QTest::mouseClick(w->nuevaLinea, Qt::LeftButton);
    db::RecordSet& l = lista->Modulo().Lineas();
    l.setValue("CONCEPTO", QStringLiteral("Bobina de acero"));
    l.setValue("UNIDADES", QVariant::fromValue(*Currency::parse("3")));
    l.setValue("PRECIO", QVariant::fromValue(*Currency::parse("0.3333")));
    w->aceptarLinea->click();
    // 3 x 0.3333 = 0.9999, rounded to 1.00 for the line; 21 % VAT adds 0.21. The label uses the
    // decimal comma.
    EXPECT_EQ(w->total->text(), QString::fromUtf8("1,21"));
    QTest::mouseClick(w->aceptar, Qt::LeftButton);
    // Accepting closes the window, but its deletion is only queued. Processing it here lets the
    // list see the window as gone before the next step.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(valor("SELECT TOTAL FROM ALBARANES").value<Currency>(), *Currency::parse("1.21"));
    // NULL is the mark of a note not yet invoiced; the invoicing below has to fill it.
    EXPECT_TRUE(valor("SELECT FACTURANUMERO FROM ALBARANES").isNull());
    EXPECT_EQ(valor("SELECT SUBTOTAL FROM ALBARANESLINEAS").value<Currency>(), *Currency::parse("1.00"));
    // No RefrescaGrid before this: the list must have reloaded by itself when the window saved.
    // The row selection below needs the row to be there.
    ASSERT_EQ(lista->records()->rowCount(), 1);

    // Invoiced from the list: one invoice, the note stamped and shown so.
    lista->grid()->selectRow(0);
    lista->facturar->trigger();
    EXPECT_EQ(valor("SELECT COUNT(*) FROM FACTURAS").toInt(), 1);
    const int factura = valor("SELECT NUMERO FROM FACTURAS").toInt();
    EXPECT_EQ(valor("SELECT FACTURANUMERO FROM ALBARANES").toInt(), factura);
    // Again read without a refresh, so invoicing has to update the list's records as well as the
    // table.
    EXPECT_EQ(lista->records()->value("FACTURANUMERO").toInt(), factura);

    // Locked: opened read-only, not deleted.
    lista->modificar->trigger();
    // The former window has been destroyed, so w is fetched again instead of reused.
    w = lista->VentanaDocumento();
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->SoloLectura());
    EXPECT_FALSE(w->aceptar->isEnabled());
    EXPECT_FALSE(w->nuevaLinea->isEnabled());
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(lista->VentanaDocumento());
    // The answer is Yes on purpose: even a confirmed deletion must leave the invoiced note in
    // place, and the last text displayed must be the refusal.
    dialogs.answer(6);   // Yes
    lista->eliminar->trigger();
    EXPECT_EQ(valor("SELECT COUNT(*) FROM ALBARANES").toInt(), 1);
    EXPECT_TRUE(dialogs.shown.last().text.contains(QString::fromUtf8("está facturado y no puede eliminarse")));
}

// The quotation's customer comes from the customer search, its card opens from the window, and
// the payment term and own bank account chosen in their lookups are saved.
TEST_F(VentanasDocumentosVenta, PresupuestoConClienteBuscadoFormaDePagoYCuentaPropia)
{
    // In customer 9 the trade name and RAZONSOCIAL differ, which lets the checks below tell that
    // the search goes by NOMBRE while the document receives RAZONSOCIAL.
    exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NIF, NOMBRE, RAZONSOCIAL) VALUES (1, 9, 'B46000009', 'Cerámicas Sagunto', 'Cerámicas Sagunto S.A.')");
    exec("INSERT INTO FORMAPAGO (EMPRESA, CODIGO, NOMBRE) VALUES (1, 3, 'Transferencia 30 días')");
    // Belongs to company 2 and must not be accepted by the lookup of a window opened for company
    // 1.
    exec("INSERT INTO FORMAPAGO (EMPRESA, CODIGO, NOMBRE) VALUES (2, 4, 'De otra empresa')");
    exec("INSERT INTO CUENTASBANCOSEMPRESA (EMPRESA, CODIGO, ENTIDAD) VALUES (1, 2, 'Caixa Popular')");
    // The settings are changed on a copy and handed back whole. This comes before the list opens,
    // so the new quotation is numbered in series P.
    TAjustesEmpresa a = sesion.Empresa();
    a.EmpresaSeriePresupuesto = QStringLiteral("P");
    sesion.EstableceEmpresa(a);
    TfrmDocumentosVentaPrincipal* lista = AbreDocumentosVenta(TTipoDocumentoVenta::Presupuesto, sesion);
    ASSERT_TRUE(lista);
    lista->nuevo->trigger();
    TfrmDocumentoVenta* w = lista->VentanaDocumento();
    // Checked together because the code below dereferences these buttons and lookups without
    // further tests.
    ASSERT_TRUE(w && w->formaPago && w->cuentaBanco && w->buscarCliente && w->fichaCliente);
    EXPECT_EQ(w->fichaCliente->toolTip(), "Abrir ficha del cliente");
    w->fichaCliente->click();
    // Given just a name, openWindow looks for a window already open under it and yields null if
    // there is none.
    EXPECT_FALSE(widgets::openWindow(QStringLiteral("frmCliente"))) << "no customer, no card";

    int busquedas = 0;
    // Replaces showing the search dialog, which would wait for a user. Returning true means a
    // customer was picked, false that the search was cancelled. The counter proves that the button
    // really came through here.
    w->muestraBusquedaCliente = [&](masterdata::TfrmClienteBusqueda& b) {
        ++busquedas;
        b.buscarPor->setCurrentIndex(2);   // Nombre
        // Lower case and just the start of the name: the search has to ignore case and accept a
        // partial match.
        b.busqueda->setText(QString::fromUtf8("cerám"));
        b.Buscar();
        // With any other number of rows the search counts as cancelled, so the check of the
        // customer code below fails instead of a wrong row being chosen.
        if (b.grid->shownRowCount() != 1) return false;
        b.Elige(0);
        return true;
    };
    w->buscarCliente->click();
    EXPECT_EQ(busquedas, 1);
    EXPECT_EQ(w->cliente->Value(), "9");
    EXPECT_EQ(lista->Modulo().Documento().asString("CLIRAZONSOCIAL"), QString::fromUtf8("Cerámicas Sagunto S.A."));

    w->formaPago->SetValue("4");   // another company's term is not offered
    w->formaPago->SetValue("3");
    w->cuentaBanco->SetValue("2");
    EXPECT_EQ(w->formaPago->Text(), QString::fromUtf8("Transferencia 30 días"));
    EXPECT_EQ(w->cuentaBanco->Text(), "Caixa Popular");
    w->fichaCliente->click();
    // qobject_cast yields null both when no card is open and when the window under that name is of
    // another type.
    auto* ficha = qobject_cast<masterdata::TfrmCliente*>(widgets::openWindow(QStringLiteral("frmCliente")));
    ASSERT_TRUE(ficha) << "the card of the customer chosen";
    EXPECT_EQ(ficha->Modulo().Cliente().asInt("CODIGO"), 9);
    ficha->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTest::mouseClick(w->aceptar, Qt::LeftButton);
    // Gathers three columns in one comparison. COALESCE is needed because in SQL joining a NULL
    // makes the whole text NULL; an 'x' shows which of the two lookups was not saved.
    EXPECT_EQ(valor("SELECT CLICODIGO || '|' || COALESCE(FORMAPAGO, 'x') || '|' || COALESCE(CUENTABANCO, 'x') FROM PRESUPUESTOS").toString(), "9|3|2");
}

// In "Ventana" mode lines are typed in the line dialog: accepted lines are kept and valued,
// a line cancelled after a change asks first and is dropped.
TEST_F(VentanasDocumentosVenta, LineasEnSuVentana)
{
    TfrmDocumentosVentaPrincipal* lista = AbreDocumentosVenta(TTipoDocumentoVenta::Albaran, sesion);
    ASSERT_TRUE(lista);
    TfrmDocumentoVenta* w = nuevoDocumento(lista);
    ASSERT_TRUE(w);
    // Set before NuevaLinea(), which then goes through muestraLinea instead of editing in the
    // grid.
    w->ModoLineas = QStringLiteral("Ventana");
    QString titulo;
    // Fills in the dialog in place of a user and returns what accepting it gives. The title is
    // kept outside, as the dialog can be gone once NuevaLinea() returns.
    w->muestraLinea = [&](TfrmDocumentoVentaLinea& d) {
        titulo = d.windowTitle();
        EXPECT_TRUE(d.refCliente);
        // isVisibleTo asks whether the field would be seen if the dialog were shown. Plain
        // isVisible would be false for each field here, because the dialog is not on screen.
        EXPECT_FALSE(d.codigoBarras->isVisibleTo(&d)) << "the company does not use bar codes";
        d.refCliente->setText("PED-7");
        d.concepto->setPlainText(QString::fromUtf8("Bobina de acero"));
        d.unidades->setText("3");
        d.precio->setText("0,3333");
        return d.Acepta();
    };
    w->NuevaLinea();
    EXPECT_EQ(titulo, QString::fromUtf8("Línea de albarán"));
    db::RecordSet& l = lista->Modulo().Lineas();
    ASSERT_EQ(l.rowCount(), 1);
    // Browse means the line was posted; a line still being typed would leave the record set in
    // edit or insert.
    EXPECT_EQ(l.state(), db::RecordSet::State::Browse);
    EXPECT_EQ(l.asCurrency("SUBTOTAL"), *Currency::parse("1.00"));

    // Edited and cancelled with a change: asked (No keeps the dialog), then Yes drops the change.
    w->muestraLinea = [&](TfrmDocumentoVentaLinea& d) {
        EXPECT_EQ(d.concepto->toPlainText(), QString::fromUtf8("Bobina de acero"));
        d.unidades->setText("5");
        // QLineEdit sends textEdited for a user's typing but not for setText, so the signal is
        // sent by hand for the dialog to notice the change.
        emit d.unidades->textEdited("5");
        dialogs.answer(7);   // No
        d.reject();
        EXPECT_EQ(dialogs.shown.last().text,
                  QString::fromUtf8("Si cancela perderá los cambios que hayan sido realizados en esta línea.\r\n¿Está seguro de que desea cancelar?"));
        // 0 is both the initial result of a dialog and that of a rejected one, so this only shows
        // it was not accepted. The state checked next tells that the edit goes on.
        EXPECT_EQ(d.result(), 0);
        EXPECT_NE(l.state(), db::RecordSet::State::Browse) << "still editing after No";
        dialogs.answer(6);   // Yes
        d.reject();
        return false;
    };
    w->EditarLinea();
    EXPECT_EQ(l.state(), db::RecordSet::State::Browse);
    // Back to 3, not the 5 typed: cancelling must undo the values already passed to the record.
    EXPECT_EQ(l.asCurrency("UNIDADES"), *Currency::parse("3"));
    QTest::mouseClick(w->aceptar, Qt::LeftButton);
    // The amount appears as 1.0000 because the column keeps four decimals when turned into text.
    EXPECT_EQ(valor("SELECT REFCLIENTELINEA || '|' || CONCEPTO || '|' || SUBTOTAL FROM ALBARANESLINEAS").toString(),
              "PED-7|Bobina de acero|1.0000");
    EXPECT_EQ(valor("SELECT TOTAL FROM ALBARANES").value<Currency>(), *Currency::parse("1.21"));
}

// Dragging the fourth line onto the first makes it first and moves the others down; the order
// is saved; an invoiced note cannot be reordered.
TEST_F(VentanasDocumentosVenta, ArrastrarLineasLasReordena)
{
    TfrmDocumentosVentaPrincipal* lista = AbreDocumentosVenta(TTipoDocumentoVenta::Albaran, sesion);
    ASSERT_TRUE(lista);
    TfrmDocumentoVenta* w = nuevoDocumento(lista);
    ASSERT_TRUE(w);
    db::RecordSet& l = lista->Modulo().Lineas();
    // Lines are numbered as they are added, so "Uno" to "Cuatro" get CODIGOLINEA 1 to 4 and start
    // with ORDEN 1 to 4. CODIGOLINEA stays with its line afterwards; ORDEN is what moves.
    for (const char* c : {"Uno", "Dos", "Tres", "Cuatro"}) {
        w->nuevaLinea->click();
        l.setValue("CONCEPTO", QString::fromLatin1(c));
        w->aceptarLinea->click();
    }
    EXPECT_TRUE(w->lineas->dragEnabled());
    // The target row comes first and the dragged row second: row 3 goes to row 0. "Cuatro" takes
    // ORDEN 1 and the other three shift down by one, giving 4:1 1:2 2:3 3:4.
    w->lineas->moveRow(0, 3);
    EXPECT_EQ(ordenLineas(lista->Modulo()), "4:1 1:2 2:3 3:4");
    EXPECT_EQ(w->lineas->cellValue(0, "CONCEPTO").toString(), "Cuatro");
    w->lineas->moveRow(3, 1);   // "Uno" onto the last
    // "Uno" was in row 1 and goes to row 3; "Dos" and "Tres" move up to fill the gap, while
    // "Cuatro" stays first.
    EXPECT_EQ(ordenLineas(lista->Modulo()), "4:1 2:2 3:3 1:4");
    QTest::mouseClick(w->aceptar, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Checked in the database, since the earlier checks only saw the open document. The inner
    // query sorts by ORDEN before LIST joins the texts.
    EXPECT_EQ(valor("SELECT LIST(CONCEPTO, ',') FROM (SELECT CONCEPTO FROM ALBARANESLINEAS ORDER BY ORDEN)").toString(),
              "Cuatro,Dos,Tres,Uno");
    // Stamps the note directly, without making an invoice; the stamp alone is enough to lock it.
    // The refresh that follows lets the list read it before the note is opened.
    exec("UPDATE ALBARANES SET FACTURAANO = 2024, FACTURASERIE = 'F', FACTURANUMERO = 1");
    lista->RefrescaGrid();
    lista->modificar->trigger();
    w = lista->VentanaDocumento();
    ASSERT_TRUE(w && w->SoloLectura());
    EXPECT_FALSE(w->lineas->dragEnabled());
}

// Documents added to a note are kept under the key it is saved with, and dropped with a note
// that is not saved.
TEST_F(VentanasDocumentosVenta, LosDocumentosDelAlbaranSiguenASuClaveGuardada)
{
    // The same file serves both halves of the test: first for a note that is saved, then for one
    // that is abandoned.
    QFile f(carpeta.filePath(QStringLiteral("entrega.txt")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("firmado");
    f.close();
    TfrmDocumentosVentaPrincipal* lista = AbreDocumentosVenta(TTipoDocumentoVenta::Albaran, sesion);
    ASSERT_TRUE(lista);
    {
        TfrmDocumentoVenta* w = nuevoDocumento(lista);
        ASSERT_TRUE(w && w->documentos);
        w->documentos->CargarDesdeDisco({f.fileName()});
        EXPECT_EQ(valor("SELECT COUNT(*) FROM DOCUMENTOS").toInt(), 0) << "held until the note is saved";
        // Taken from the open note, so that the rival row lands in exactly the same year and
        // series whatever today's date is.
        const int ano = int(lista->Modulo().Documento().asInt("ANO"));
        // Another user takes the number meanwhile: the note is saved under the next one.
        testsupport::exec(database.connection(),
                          QStringLiteral("INSERT INTO ALBARANES (EMPRESA, ANO, SERIE, NUMERO) VALUES (1, %1, 'A', %2)")
                              .arg(ano)
                              .arg(lista->Modulo().Documento().asInt("NUMERO")));
        w->nuevaLinea->click();
        lista->Modulo().Lineas().setValue("CONCEPTO", QStringLiteral("Entrega"));
        w->aceptarLinea->click();
        QTest::mouseClick(w->aceptar, Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The table was empty, so the window offered number 1. The inserted row takes that number,
        // the note is saved as 2, and the attached file must point to company 1, the year, series
        // A and number 2.
        EXPECT_EQ(valor("SELECT ORIGENTABLA || '|' || ORIGENID1 || '|' || ORIGENID2 || '|' || ORIGENID3 || '|' || ORIGENID4 FROM DOCUMENTOS").toString(),
                  QStringLiteral("albaranes|1|%1|A|2").arg(ano));
    }
    {
        TfrmDocumentoVenta* w = nuevoDocumento(lista);
        ASSERT_TRUE(w);
        w->documentos->CargarDesdeDisco({f.fileName()});
        // Queued before close(), because the question is asked while close() is running.
        dialogs.answer(6);   // Yes, close without saving
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The one left is the document of the first note; the second note's file must not have
        // been written.
        EXPECT_EQ(valor("SELECT COUNT(*) FROM DOCUMENTOS").toInt(), 1);
    }
}

// A rule of the database refusing the note is told in its words; nothing is written and the
// same entry, still in edit, is saved once the rule lets it.
TEST_F(VentanasDocumentosVenta, UnErrorAlGuardarNoEscribeNadaYConservaElAlbaran)
{
    // The trigger refuses the lines, not the header. Finding no row in ALBARANES afterwards
    // therefore proves that header and lines are saved as one unit.
    exec("CREATE EXCEPTION E_PRUEBA_ALBARAN 'Cliente bloqueado por administración'");
    exec("CREATE TRIGGER T_PRUEBA_ALBARAN FOR ALBARANESLINEAS BEFORE INSERT AS BEGIN EXCEPTION E_PRUEBA_ALBARAN; END");
    TfrmDocumentosVentaPrincipal* lista = AbreDocumentosVenta(TTipoDocumentoVenta::Albaran, sesion);
    ASSERT_TRUE(lista);
    TfrmDocumentoVenta* w = nuevoDocumento(lista);
    ASSERT_TRUE(w);
    db::RecordSet& l = lista->Modulo().Lineas();
    anadeBobina(w, l);
    QTest::mouseClick(w->aceptar, Qt::LeftButton);
    // Makes the next check meaningful: had the window closed in spite of the error, it would be
    // destroyed by now and the list would no longer return it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(lista->VentanaDocumento(), w) << "the entry stays in its window";
    ASSERT_FALSE(dialogs.shown.isEmpty());
    EXPECT_TRUE(dialogs.shown.last().text.contains(QString::fromUtf8("Cliente bloqueado por administración")))
        << dialogs.shown.last().text.toStdString();
    EXPECT_EQ(valor("SELECT COUNT(*) FROM ALBARANES").toInt(), 0);
    EXPECT_EQ(valor("SELECT COUNT(*) FROM ALBARANESLINEAS").toInt(), 0);
    // The record must still be in edit and keep its line, as the second save below starts from
    // them with nothing typed again.
    EXPECT_NE(lista->Modulo().Documento().state(), db::RecordSet::State::Browse);
    EXPECT_EQ(l.rowCount(), 1);

    // Removes the obstacle and nothing else, so the second click shows that the failed save left
    // the entry fit to be saved.
    exec("DROP TRIGGER T_PRUEBA_ALBARAN");
    QTest::mouseClick(w->aceptar, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(lista->VentanaDocumento());
    EXPECT_EQ(valor("SELECT CONCEPTO FROM ALBARANESLINEAS").toString(), "Bobina");
    EXPECT_EQ(valor("SELECT TOTAL FROM ALBARANES").value<Currency>(), *Currency::parse("12.10"));
}

// A document another clerk holds with an uncommitted change is refused at once with the lock
// text; the entry stays in its window, nothing is written, and once the other clerk lets go the
// same save goes through. The holder lets go by itself after a while, so a save that waits
// fails the test instead of hanging it.
TEST_F(VentanasDocumentosVenta, UnDocumentoQueOtroRetieneSeRechazaEnseguida)
{
    // One kind of document to try: its header table, the table of its lines, where nothing may
    // appear after the refusal, and the exact text the clerk must read.
    struct Caso {
        TTipoDocumentoVenta tipo;
        const char* tabla;
        const char* lineas;
        const char* aviso;
    };
    const Caso casos[] = {
        {TTipoDocumentoVenta::Albaran, "ALBARANES", "ALBARANESLINEAS", "La modificación de este albarán está bloqueada por otro usuario."},
        {TTipoDocumentoVenta::Presupuesto, "PRESUPUESTOS", "PRESUPUESTOSLINEAS",
         "La modificación de este presupuesto está bloqueada por otro usuario."},
    };
    // A connection apart from the session's, so its transactions compete with the window's like
    // those of another user. It is declared outside the loop to outlive each suya.
    db::Connection otra;
    otra.open(database.params());
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.tabla);
        const QString tabla = QString::fromUtf8(caso.tabla);
        TfrmDocumentosVentaPrincipal* lista = listaConUnDocumento(caso.tipo, tabla);
        ASSERT_TRUE(lista);
        // Opened before the other clerk takes the row, so it is the save, and not the opening,
        // that meets the lock.
        lista->modificar->trigger();
        TfrmDocumentoVenta* w = lista->VentanaDocumento();
        ASSERT_TRUE(w);
        db::RecordSet& l = lista->Modulo().Lineas();
        anadeBobina(w, l);

        // The other clerk's change, not committed.
        db::Transaction suya(otra, db::TransactionOptions{db::Isolation::ReadCommitted, false});
        cambiaSinConfirmar(suya, tabla);
        // m guards respondido, shared by both threads. soltadoSolo is written by the thread and
        // read after join(), so it needs no lock.
        std::mutex m;
        std::condition_variable cv;
        bool respondido = false, soltadoSolo = false;
        // The click below blocks this thread if the save waits for the row, so the release has to
        // come from another one. wait_for returns false only if 20 seconds pass with respondido
        // still false. Because it tests the condition first, a save that ends before the thread
        // starts waiting is not missed. The test itself leaves suya alone until join().
        std::thread guardia([&] {
            std::unique_lock<std::mutex> lock(m);
            if (!cv.wait_for(lock, std::chrono::seconds(20), [&] { return respondido; })) {
                suya.rollback();
                soltadoSolo = true;
            }
        });
        // Emptied so that the last text checked can only come from this save and not from the
        // previous kind of document.
        dialogs.shown.clear();
        QTest::mouseClick(w->aceptar, Qt::LeftButton);
        {
            // Set under the mutex, so the change cannot slip in between the thread's test of the
            // condition and its going to sleep, which would lose the notification.
            std::lock_guard<std::mutex> lock(m);
            respondido = true;
        }
        cv.notify_one();
        // Joined before the first ASSERT: leaving the function with the thread still joinable
        // would end the whole program through std::terminate, and the thread uses locals by
        // reference.
        guardia.join();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Brings out a message that may still be pending, so that it is counted in dialogs.shown
        // below.
        MuestraMensajePendiente();
        EXPECT_FALSE(soltadoSolo) << "the save waited for the other clerk";
        ASSERT_EQ(lista->VentanaDocumento(), w) << "the entry stays in its window";
        ASSERT_FALSE(dialogs.shown.isEmpty());
        EXPECT_EQ(dialogs.shown.last().text, QString::fromUtf8(caso.aviso));
        EXPECT_NE(lista->Modulo().Documento().state(), db::RecordSet::State::Browse);
        EXPECT_EQ(l.rowCount(), 1);
        // After a timeout the thread has already rolled back, so the transaction is ended here
        // only if it is still open.
        if (suya.isActive()) suya.rollback();
        EXPECT_EQ(testsupport::scalar(database.connection(), QStringLiteral("SELECT COUNT(*) FROM %1").arg(QString::fromUtf8(caso.lineas))).toInt(), 0);

        // Let go: the same entry saves.
        QTest::mouseClick(w->aceptar, Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(lista->VentanaDocumento());
        EXPECT_EQ(testsupport::scalar(database.connection(), QStringLiteral("SELECT CONCEPTO FROM %1").arg(QString::fromUtf8(caso.lineas))).toString(), "Bobina");
        // The row was inserted with a total of 0, so 12.10 shows that the header was rewritten
        // along with the new line.
        EXPECT_EQ(testsupport::scalar(database.connection(), QStringLiteral("SELECT TOTAL FROM %1").arg(tabla)).value<Currency>(), *Currency::parse("12.10"));
        // The next kind opens its own list; this one is closed and destroyed first so the two do
        // not overlap.
        lista->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A document another clerk holds with an uncommitted change is not deleted from the list: the
// clerk is told it is held, at once, and it is still there once the other lets go.
TEST_F(VentanasDocumentosVenta, UnDocumentoQueOtroRetieneNoSeEliminaYSeDiceQueEstaBloqueado)
{
    struct Caso {
        TTipoDocumentoVenta tipo;
        const char* tabla;
        const char* aviso;
    };
    // The refusal uses the same texts as a blocked save, so a change in the wording has to be made
    // in both tests.
    const Caso casos[] = {
        {TTipoDocumentoVenta::Albaran, "ALBARANES", "La modificación de este albarán está bloqueada por otro usuario."},
        {TTipoDocumentoVenta::Presupuesto, "PRESUPUESTOS", "La modificación de este presupuesto está bloqueada por otro usuario."},
    };
    db::Connection otra;
    otra.open(database.params());
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.tabla);
        const QString tabla = QString::fromUtf8(caso.tabla);
        TfrmDocumentosVentaPrincipal* lista = listaConUnDocumento(caso.tipo, tabla);
        ASSERT_TRUE(lista);

        // Taken after the list has read the row, so the deletion itself is what meets the lock.
        db::Transaction suya(otra, db::TransactionOptions{db::Isolation::ReadCommitted, false});
        cambiaSinConfirmar(suya, tabla);
        dialogs.shown.clear();
        // Confirms the deletion; the lock must be found after the Yes, and its notice must be the
        // last text displayed.
        dialogs.answer(6);   // Yes, delete
        lista->eliminar->trigger();
        MuestraMensajePendiente();
        ASSERT_FALSE(dialogs.shown.isEmpty());
        EXPECT_EQ(dialogs.shown.last().text, QString::fromUtf8(caso.aviso));
        // Committed, not rolled back: reading 'Suya' then proves both that the row survived and
        // that the other clerk's change was not overwritten.
        suya.commit();
        EXPECT_EQ(testsupport::scalar(database.connection(), QStringLiteral("SELECT CLIRAZONSOCIAL FROM %1").arg(tabla)).toString(), "Suya");

        // Once let go, the same delete goes through.
        dialogs.answer(6);
        // The list is not refreshed in between: the same selected row must be deletable even
        // though another clerk has changed it since it was read.
        lista->eliminar->trigger();
        EXPECT_EQ(testsupport::scalar(database.connection(), QStringLiteral("SELECT COUNT(*) FROM %1").arg(tabla)).toInt(), 0);
        lista->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Invoiced notes are green even with a zero total, notes not yet valued grey, the rest plain;
// the footer and the group rows add up the shown notes.
TEST_F(VentanasDocumentosVenta, ColoresPieYGruposDeLaListaDeAlbaranes)
{
    // Number 1: valued at 121 and without an invoice, so it stays plain.
    exec("INSERT INTO ALBARANES (EMPRESA, ANO, SERIE, NUMERO, CLICODIGO, BASEIMPONIBLE, IVATOTAL, TOTAL, FACTURANUMERO) "
         "VALUES (1, 2024, 'A', 1, 7, 100, 21, 121, NULL)");
    // Number 2: total 0 and no invoice, the grey case.
    exec("INSERT INTO ALBARANES (EMPRESA, ANO, SERIE, NUMERO, CLICODIGO, BASEIMPONIBLE, IVATOTAL, TOTAL, FACTURANUMERO) "
         "VALUES (1, 2024, 'A', 2, 7, 0, 0, 0, NULL)");
    // Number 3: total 0 like number 2 but invoiced; green has to win over grey.
    exec("INSERT INTO ALBARANES (EMPRESA, ANO, SERIE, NUMERO, CLICODIGO, BASEIMPONIBLE, IVATOTAL, TOTAL, FACTURAANO, FACTURASERIE, FACTURANUMERO) "
         "VALUES (1, 2024, 'A', 3, 7, 0, 0, 0, 2024, 'F', 5)");
    // Number 4: an invoice number of 0 counts as not invoiced, just like NULL, so the row is
    // plain. Its customer 8 has no row in CLIENTES, and the note must be listed all the same.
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
    // Keyed by note number, so the check does not depend on how the grid sorts its rows. A default
    // QColor is invalid and stands for no background.
    const QMap<int, QColor> esperado{{1, QColor()}, {2, gris}, {3, verde}, {4, QColor()}, {5, verde}};
    for (int fila = 0; fila < 5; ++fila) {
        const int numero = g->cellValue(fila, "NUMERO").toInt();
        EXPECT_EQ(g->rowStyle(fila).background, esperado.value(numero)) << numero;
        // rowStyle gives the colour decided for the row; this asks the model for what is really
        // painted in a cell. No value at all is treated as the plain case.
        const QVariant pintado = g->model()->data(g->model()->index(fila, g->columnOf("TOTAL")), Qt::BackgroundRole);
        EXPECT_EQ(pintado.isValid() ? pintado.value<QBrush>().color() : QColor(), esperado.value(numero)) << numero;
    }
    // 100 + 0 + 0 + 1000.50 + 10 = 1110.50 over the five notes, whatever their series; the VAT and
    // total footers add up in the same way.
    EXPECT_EQ(g->footerText("BASEIMPONIBLE"), QString::fromUtf8("1.110,50"));
    EXPECT_EQ(g->footerText("IVATOTAL"), QString::fromUtf8("233,21"));
    EXPECT_EQ(g->footerText("TOTAL"), QString::fromUtf8("1.343,71"));
    // Series B holds numbers 4 and 5: 1000.50 + 10 = 1010.50 of base, 210.11 + 2.10 = 212.21 of
    // VAT and 1210.61 + 12.10 = 1222.71 in total.
    EXPECT_EQ(lista->TextoGrupo("SERIE", "B"), QString::fromUtf8("Facturas: 2  -  B.I.: 1.010,50  -  IVA: 212,21  -  Total: 1.222,71"));
    EXPECT_EQ(lista->TextoGrupo("SERIE", "A"), QString::fromUtf8("Facturas: 3  -  B.I.: 100,00  -  IVA: 21,00  -  Total: 121,00"));
}

// Two years with one quotation each, so the row count tells whether the list is showing one year
// or all of them.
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
    // The invoicing command is null in the list of quotations, so code shared by both kinds must
    // test it before use.
    EXPECT_FALSE(lista->facturar);
}

// Exports two quotations at once and checks one file for each. It needs a report template on disk,
// its row in INFORMESIMPRESION and the company setting that names that row.
TEST_F(VentanasDocumentosVenta, PdfDeLosSeleccionadosEnLaCarpetaElegida)
{
    // Hides the fixture's folder of the same name: template and PDF files go to this one, and the
    // document folders of the session stay in the other.
    QTemporaryDir carpeta;
    const QString plantilla = carpeta.filePath(QStringLiteral("p.vlr"));
    QFile f(plantilla);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The smallest template that serves: one band over the Presupuesto dataset, printing a single
    // field.
    f.write("<report><dataset name=\"Presupuesto\"/><band type=\"masterData\" name=\"C\" dataset=\"Presupuesto\" "
            "height=\"5\"><text x=\"0\" y=\"0\" w=\"100\" h=\"5\">[Presupuesto.CodCompleto]</text></band></report>");
    f.close();
    testsupport::exec(database.connection(), QStringLiteral("INSERT INTO INFORMESIMPRESION (EMPRESA, CODIGO, NOMBRE, RUTA, TIPO, "
                                                            "COPIAS, DESACTIVADO) VALUES (1, 3, 'PDF', '%1', 34, 1, 0)").arg(plantilla));
    TAjustesEmpresa a = sesion.Empresa();
    // Must equal the CODIGO of the row inserted above, as this number is how the template is
    // found.
    a.EmpresaDisenoPresupuestoPDF = 3;
    a.EmpresaSeriePresupuesto = QStringLiteral("P");
    sesion.EstableceEmpresa(a);
    {
        // The quotations are made through the data module, which numbers them 1 and 2 in series P.
        // The block ends the module before the list opens and reads them.
        TDMPresupuestos dm(sesion);
        for (int i = 0; i < 2; ++i) {
            dm.Nuevo();
            dm.NuevaLinea();
            dm.Lineas().setValue("CONCEPTO", QStringLiteral("Portes"));
            // The line is posted before Guarda() so that the document is saved with it complete.
            dm.Lineas().post();
            dm.Guarda();
        }
    }
    TfrmDocumentosVentaPrincipal* lista = AbreDocumentosVenta(TTipoDocumentoVenta::Presupuesto, sesion);
    ASSERT_TRUE(lista);
    lista->grid()->selectAll();
    // The folder the scripted dialog will hand back when the export asks where to write.
    dialogs.files.push_back(carpeta.path());
    lista->pdf->trigger();
    // Same clock as the program's, not the system date directly, since the year is part of the
    // file name. For number 1 the name ends in 0001; the literal zeros work for one-digit numbers.
    const int ano = reloj::hoy().year();
    for (int n : {1, 2})
        EXPECT_TRUE(QFile::exists(carpeta.filePath(QStringLiteral("Presupuesto P-%1-000%2.pdf").arg(ano).arg(n)))) << n;
}

// The note looked for lies in 2019 while the list opens on 2020, so the list has to widen its year
// to be able to stand on it.
TEST_F(VentanasDocumentosVenta, BuscarPorConceptoReposicionaEnTodosLosAnos)
{
    exec("INSERT INTO ALBARANES (EMPRESA, ANO, SERIE, NUMERO, FECHA) VALUES (1, 2019, 'A', 4, '2019-05-01')");
    exec("INSERT INTO ALBARANESLINEAS (EMPRESA, ANO, SERIE, NUMERO, CODIGOLINEA, CONCEPTO) VALUES (1, 2019, 'A', 4, 1, 'Grúa')");
    exec("INSERT INTO ALBARANES (EMPRESA, ANO, SERIE, NUMERO, FECHA) VALUES (1, 2020, 'A', 1, '2020-05-01')");
    exec("INSERT INTO ALBARANESLINEAS (EMPRESA, ANO, SERIE, NUMERO, CODIGOLINEA, CONCEPTO) VALUES (1, 2020, 'A', 1, 1, 'Portes')");
    TfrmDocumentosVentaPrincipal* lista = AbreDocumentosVenta(TTipoDocumentoVenta::Albaran, sesion);
    ASSERT_TRUE(lista);
    EXPECT_EQ(lista->anos->currentText(), "2020");
    // Acts in place of the user in the search dialog: first a search that must be refused, then a
    // good one whose first result is chosen. Returning true tells the list to go to it.
    lista->muestraBusqueda = [](TfrmBusquedaDocumentosVenta& d) {
        EXPECT_EQ(d.windowTitle(), QString::fromUtf8("Búsqueda de albaranes"));
        d.anos->setCurrentIndex(d.anos->findText("Todos"));
        d.criterio->setCurrentIndex(d.criterio->findText("Total"));
        // Not an amount, so the search by total must answer false instead of running with some
        // other value.
        d.importeDesde->setText(QStringLiteral("abc"));
        EXPECT_FALSE(d.EjecutaBusqueda());
        // The bad amount is left in its field; searching by concept must take no notice of it.
        d.criterio->setCurrentIndex(d.criterio->findText("Concepto"));
        // Upper case against the stored 'Grúa': the match must ignore case for the accented letter
        // too.
        d.texto->setText(QString::fromUtf8("GRÚA"));
        EXPECT_TRUE(d.EjecutaBusqueda());
        d.Elige(0);
        return true;
    };
    lista->buscar->trigger();
    EXPECT_EQ(lista->anos->currentText(), "Todos");
    // The year is checked as well as the number, because together they tell this note from others
    // in the same series.
    EXPECT_EQ(lista->currentKey().value("NUMERO").toInt(), 4);
    EXPECT_EQ(lista->currentKey().value("ANO").toInt(), 2019);
}

TEST_F(VentanasDocumentosVenta, ListaDeAlbaranesDeLaEmpresaDeDemostracion)
{
    // Clears the rows of SetUp so that the demo data, which has a company 1 of its own, starts
    // from empty tables.
    exec("DELETE FROM CLIENTES");
    exec("DELETE FROM EMPRESAS");
    testsupport::llenaDemo(database.connection());
    // The session still holds the settings of the company just deleted, so they are read again
    // from the demo's company 1.
    carga();
    // The demo's own delivery notes of the year and the four made here.
    const int delDemo = testsupport::scalar(database.connection(), QStringLiteral("SELECT COUNT(*) FROM ALBARANES WHERE EMPRESA = 1 AND ANO = %1")
                                                                       .arg(reloj::hoy().year())).toInt();
    {
        TDMAlbaranes dm(sesion);
        const struct {
            const char* concepto;
            const char* unidades;
            const char* precio;
        } lineas[] = {{"Transporte contenedor 40' Valencia - Zaragoza", "1", "640"}, {"Palés europeos", "12", "8.50"},
                      {"Carga y descarga", "2", "45"}, {"Almacenaje (días)", "5", "18"}};
        // The four notes use this code and the three that follow it, so the demo's lowest customer
        // codes have to be consecutive.
        const QVariant cliente = testsupport::scalar(database.connection(), "SELECT MIN(CODIGO) FROM CLIENTES WHERE EMPRESA = 1");
        for (int i = 0; i < 4; ++i) {
            dm.Nuevo();
            dm.Documento().setValue("CLICODIGO", cliente.toInt() + i);
            // Note i takes the first i + 1 lines, so the amounts differ in the picture: 640 for
            // the first, 640 + 12 x 8.50 = 742 for the second.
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
    // The count before was for the current year, and the list opens on that year when it has
    // documents, so exactly four more rows are expected.
    EXPECT_EQ(lista->records()->rowCount(), delDemo + 4);
    lista->resize(1200, 420);
    lista->show();
    // The window has to be on screen before it is grabbed; the short wait after resizing the
    // columns gives it time to repaint.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(lista));
    lista->grid()->resizeColumnsToContents();
    QTest::qWait(100);
    const QImage shot = lista->grab().toImage();
    // The picture in the source tree is replaced only on request through the environment variable;
    // an ordinary run writes to the temporary folder.
    const QString out = qEnvironmentVariableIsSet("VELMORA_UPDATE_SCREENSHOTS")
                            ? QStringLiteral(VELMORA_SOURCE_DIR "/docs/screenshots/albaranes-lista.png")
                            : QDir::temp().filePath(QStringLiteral("albaranes-lista.png"));
    // QImage::save does not create folders, so the path is made first.
    QDir().mkpath(QFileInfo(out).absolutePath());
    EXPECT_TRUE(shot.save(out));
}

} // namespace

// A new delivery note shows its empty dates empty (never the editor's minimum) and, once the
// customer is chosen, its header figures in the es_ES form with the customer's surcharge; typed
// with a decimal comma they are kept exactly.
TEST_F(VentanasDocumentosVenta, ComaFechasVaciasYCabeceraTrasElegirCliente)
{
    // Set before the customer is chosen, since the surcharge is copied into the header at that
    // moment.
    exec("UPDATE CLIENTES SET TIPORE = 5.2 WHERE EMPRESA = 1 AND CODIGO = 7");
    TfrmDocumentosVentaPrincipal* lista = AbreDocumentosVenta(TTipoDocumentoVenta::Albaran, sesion);
    ASSERT_TRUE(lista);
    lista->nuevo->trigger();
    TfrmDocumentoVenta* w = lista->VentanaDocumento();
    ASSERT_TRUE(w);
    for (const char* campo : {"FECHAPREVISTAENTREGA", "FECHASALIDA"}) {
        // The date editors carry the name of their field as object name. findChild gives null if
        // none matches, hence the check before the text is read.
        auto* fecha = w->findChild<QDateEdit*>(QString::fromLatin1(campo));
        ASSERT_TRUE(fecha) << campo;
        EXPECT_TRUE(fecha->text().trimmed().isEmpty()) << campo << ": " << fecha->text().toStdString();
    }
    w->cliente->Edit()->setText(QStringLiteral("7"));
    w->cliente->UpdateRecord();   // as leaving the lookup does
    ASSERT_TRUE(w->fields().store());
    // Finds the editor of a header field by its object name, "dbedt" plus the field. The three
    // used below are checked for null once, and then used freely.
    const auto editor = [&](const char* campo) { return w->findChild<QLineEdit*>(QStringLiteral("dbedt") + QString::fromLatin1(campo)); };
    ASSERT_TRUE(editor("RE") && editor("DESCUENTO") && editor("IRPF"));
    EXPECT_EQ(editor("RE")->text(), QStringLiteral("5,20"));
    for (const char* campo : {"DESCUENTO", "IRPF"})
        EXPECT_TRUE(editor(campo)->text().isEmpty() || editor(campo)->text() == QStringLiteral("0,00")) << campo << ": " << editor(campo)->text().toStdString();
    // Typed with a comma as a user would; store() turns the text into the record's value, as
    // nothing leaves the editors here.
    editor("DESCUENTO")->setText(QStringLiteral("2,5"));
    editor("IRPF")->setText(QStringLiteral("1,1234"));
    ASSERT_TRUE(w->fields().store());
    anadeBobina(w, lista->Modulo().Lineas());
    QTest::mouseClick(w->aceptar, Qt::LeftButton);
    EXPECT_EQ(valor("SELECT DESCUENTO FROM ALBARANES").value<Currency>(), *Currency::parse("2.5"));
    // All four decimals must survive although the surcharge editor above shows two: the display
    // format must not round what is kept.
    EXPECT_EQ(valor("SELECT IRPF FROM ALBARANES").value<Currency>(), *Currency::parse("1.1234"));
    EXPECT_EQ(valor("SELECT RE FROM ALBARANES").value<Currency>(), *Currency::parse("5.2"));
    // A date left empty is saved as NULL, so the editor's minimum does not reach the table either.
    EXPECT_TRUE(valor("SELECT FECHASALIDA FROM ALBARANES").isNull());
}
