// The invoice window's accounting on the demo company linked to a real accounting database
// (the built libledgrid.so): "Contabilizar" and "Ato. cobro" with the posting-button rule, the
// entry-number edits, and a due item's collections opened in the treasury movement window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "accounting/tests/ContaDemo.h"
#include "core/ContextoSesion.h"
#include "core/Mensajes.h"
#include "sales/DModFacturas.h"
#include "sales/ui/VentanaFactura.h"
#include "treasury/DModCobro.h"
#include "treasury/ui/CobCobro.h"
#include "widgets/GridView.h"
#include "widgets/Permission.h"
#include "base/Reloj.h"

using namespace sales;

namespace {

// Works on one invoice of the demo company, whose key is kept in `clave`. Tests act on the window
// and then read the result back through factura() for the invoice table and entradas() for the
// ledger, so a value that changed on screen alone does not pass.
class ContaVentanaFactura : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Gives bank account 1 its ledger subaccount. The collection test picks that account as
        // the destination of the money.
        demo.exec("UPDATE CUENTASBANCOSEMPRESA SET SUBCUENTACONTABLE = '572000003' WHERE EMPRESA = 1 AND CODIGO = 1");
        // The demo's invoices start unposted and uncollected, which the tests rely on when they
        // expect enabled buttons and count entries.
        demo.exec("UPDATE FACTURAS SET ASIENTO = NULL, ASIENTOCOBRO = NULL, FECHACOBRO = NULL, CUENTABANCO = NULL WHERE EMPRESA = 1");
        // Year and number come from two queries with the same ORDER BY, so both belong to the same
        // row: the lowest number of the latest year.
        clave = {demo.scalar("SELECT FIRST 1 ANO FROM FACTURAS WHERE EMPRESA = 1 ORDER BY ANO DESC, NUMERO").toInt(), QStringLiteral("T"),
                 demo.scalar("SELECT FIRST 1 NUMERO FROM FACTURAS WHERE EMPRESA = 1 ORDER BY ANO DESC, NUMERO").toInt()};
        carga();
        widgets::setPermissionSession(&sesion);
    }
    // The windows are destroyed first, then the global pointer to the session is cleared, because
    // the session itself disappears with the fixture right after.
    void TearDown() override
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!w->parentWidget() && w->windowType() != Qt::Popup) w->deleteLater();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        widgets::setPermissionSession(nullptr);
    }
    // Each call starts from a fresh copy of the demo's settings, so a change made by one call does
    // not carry over to the next. Windows are opened after it to work under the new settings.
    void carga(const std::function<void(TAjustesEmpresa&)>& cambia = {})
    {
        TAjustesEmpresa a = demo.ajustes;
        if (cambia) cambia(a);
        sesion.EstableceEmpresa(a);
    }
    // Reads the stored value, not the window's record. The text is put into the SQL as it stands,
    // so an expression such as a CAST works as well as a column name. The temporary UTF-8 buffer
    // lives until the call ends.
    QVariant factura(const char* columna)
    {
        return demo.scalar(QStringLiteral("SELECT %1 FROM FACTURAS WHERE EMPRESA = 1 AND ANO = %2 AND SERIE = 'T' AND NUMERO = %3")
                               .arg(QString::fromLatin1(columna)).arg(clave.Ano).arg(clave.Numero).toUtf8().constData());
    }
    // Counts distinct entry codes because an entry has several rows in PARTIDAS. `tipo` is the
    // start of PROCEDEDE: FC for entries made from invoices, CC for those of collections.
    int entradas(const char* tipo)
    {
        return demo.conta.valor(QStringLiteral("SELECT COUNT(DISTINCT CODIGOASIENTO) FROM PARTIDAS WHERE PROCEDEDE STARTING WITH '%1'")
                                    .arg(QString::fromLatin1(tipo))).toInt();
    }
    QString ultimo() const { return demo.dialogs.shown.isEmpty() ? QString() : demo.dialogs.shown.last().text; }
    // Declared before the session, which is built on its connection and must be destroyed before
    // it.
    ContaDemo demo;
    TContextoSesion sesion{demo.db.connection(), demo.db.connection()};
    TClaveFactura clave;
};

} // namespace

// Runs the same posting with the setting that keeps the ledger in step off and on. Off, the button
// is disabled once the invoice has its entry; on, it stays enabled and posting again rewrites that
// entry.
TEST_F(ContaVentanaFactura, ContabilizarPostsOnceAndFollowsThePostingButtonRule)
{
    for (const bool sincroniza : {false, true}) {
        SCOPED_TRACE(sincroniza);
        // Each pass starts from an unposted invoice: no entry code, and no entry of it in the
        // ledger, which takes one entry per invoice.
        demo.exec("UPDATE FACTURAS SET ASIENTO = NULL WHERE EMPRESA = 1");
        // The rows go first and the entries second, since the next statement recognises the
        // entries to delete by their having no rows left.
        demo.conta.ejecuta(QStringLiteral("DELETE FROM PARTIDAS WHERE PROCEDEDE STARTING WITH 'FC;'"));
        demo.conta.ejecuta(QStringLiteral("DELETE FROM ASIENTOS A WHERE NOT EXISTS (SELECT 1 FROM PARTIDAS P WHERE P.CODEMPRESA = A.CODEMPRESA "
                                          "AND P.EJERCICIO = A.EJERCICIO AND P.CODIGOASIENTO = A.CODIGO)"));
        carga([&](TAjustesEmpresa& a) { a.EmpresaContaSincronizar = sincroniza; });
        TfrmFactura* w = AbreFactura(sesion, clave);
        ASSERT_TRUE(w);
        EXPECT_TRUE(w->btnContabilizar->isEnabled());
        // Taken after the clean-up, so the checks measure the difference made by this pass.
        const int antes = entradas("FC");

        // "No" posts nothing.
        demo.dialogs.answer(idNo);
        QTest::mouseClick(w->btnContabilizar, Qt::LeftButton);
        EXPECT_EQ(ultimo(), QStringLiteral("¿Está seguro de que desea contabilizar esta factura?"));
        EXPECT_TRUE(factura("ASIENTO").isNull());
        EXPECT_EQ(entradas("FC"), antes);

        demo.dialogs.answer(idYes);
        QTest::mouseClick(w->btnContabilizar, Qt::LeftButton);
        // The entry number is in the database right after posting, before the window is saved. The
        // record and the label must then show the same number.
        const int asiento = factura("ASIENTO").toInt();
        ASSERT_GT(asiento, 0);
        EXPECT_EQ(entradas("FC"), antes + 1);
        EXPECT_EQ(w->Modulo().Factura().asInt("ASIENTO"), asiento);
        EXPECT_EQ(w->asiento->text(), QString::number(asiento));
        EXPECT_EQ(w->btnContabilizar->isEnabled(), sincroniza);
        if (sincroniza) {
            // Posted again, its entry is rewritten: never a second one.
            demo.dialogs.answer(idYes);
            QTest::mouseClick(w->btnContabilizar, Qt::LeftButton);
            EXPECT_EQ(factura("ASIENTO").toInt(), asiento);
            EXPECT_EQ(entradas("FC"), antes + 1);
        }
        // Saved, the invoice keeps its entry.
        QTest::mouseClick(w->aceptar, Qt::LeftButton);
        // Accepting the window deletes it later; running that deletion now lets the next pass open
        // a new window and not find the old one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The save must not write back the empty entry number the invoice had when the window was
        // opened.
        EXPECT_EQ(factura("ASIENTO").toInt(), asiento);
    }
}

TEST_F(ContaVentanaFactura, AtoCobroNeedsBankAndDateAndKeepsItsEntryEvenWhenTheWindowIsCancelled)
{
    TfrmFactura* w = AbreFactura(sesion, clave);
    ASSERT_TRUE(w);
    ASSERT_FALSE(w->btnAsientoCobro->isHidden());
    // Refers to a record inside the window, so it is valid only until the window is deleted below.
    // The checks after that read the database.
    db::RecordSet& f = w->Modulo().Factura();
    struct Caso {
        const char* nombre;
        QVariant banco, fecha;
    };
    const QDate hoy = reloj::hoy();
    // The three incomplete combinations of bank and date. Each must give the same notice, post
    // nothing and leave the button ready for another try.
    for (const Caso& c : {Caso{"nada", QVariant(), QVariant()}, Caso{"sin fecha", 1, QVariant()}, Caso{"sin banco", QVariant(), hoy}}) {
        SCOPED_TRACE(c.nombre);
        f.setValue("CUENTABANCO", c.banco);
        f.setValue("FECHACOBRO", c.fecha);
        QTest::mouseClick(w->btnAsientoCobro, Qt::LeftButton);
        EXPECT_EQ(ultimo(), QStringLiteral("No se puede cobrar la factura sin especificar destino y fecha de cobro."));
        EXPECT_EQ(entradas("CC"), 0);
        EXPECT_TRUE(w->btnAsientoCobro->isEnabled());
    }
    f.setValue("CUENTABANCO", 1);
    f.setValue("FECHACOBRO", hoy);
    QTest::mouseClick(w->btnAsientoCobro, Qt::LeftButton);
    // Read from the table, so it proves the number was stored while the window was still open. If
    // posting failed, the last message shown explains why.
    const int asiento = factura("ASIENTOCOBRO").toInt();
    ASSERT_GT(asiento, 0) << ultimo().toStdString();
    EXPECT_EQ(entradas("CC"), 1);
    EXPECT_EQ(f.asInt("ASIENTOCOBRO"), asiento);
    EXPECT_EQ(w->asientoCobro->text(), QString::number(asiento));
    EXPECT_FALSE(w->btnAsientoCobro->isEnabled());

    // Cancelling the window loses nothing of the posting: the invoice knows its entry.
    demo.dialogs.answer(idYes);
    // The answer queued above accepts losing the window's changes. The entry number and the
    // collection date were stored by the posting itself, so they survive.
    w->reject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(factura("ASIENTOCOBRO").toInt(), asiento);
    // Cast to a date so that a time part in the column cannot spoil the comparison.
    EXPECT_EQ(factura("CAST(FECHACOBRO AS DATE)").toDate(), hoy);

    // Kept in step, the button stays enabled, but a second collection entry is refused.
    carga([](TAjustesEmpresa& a) { a.EmpresaContaSincronizar = true; });
    w = AbreFactura(sesion, clave);
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->btnAsientoCobro->isEnabled());
    QTest::mouseClick(w->btnAsientoCobro, Qt::LeftButton);
    // Only the start of the message is compared, as the rest carries the detail of the error. The
    // entry count and the stored number stay as they were.
    EXPECT_TRUE(ultimo().startsWith(QStringLiteral("Ha ocurrido un error creando el apunte de cobro:\r\n"))) << ultimo().toStdString();
    EXPECT_EQ(entradas("CC"), 1);
    EXPECT_EQ(factura("ASIENTOCOBRO").toInt(), asiento);
}

TEST_F(ContaVentanaFactura, EntryNumberEditsAndSeveralDueItems)
{
    // The numbers are written straight to the invoices without creating ledger entries: here the
    // buttons depend on whether the fields are filled.
    demo.exec("UPDATE FACTURAS SET ASIENTO = 12, ASIENTOCOBRO = 13 WHERE EMPRESA = 1");
    TfrmFactura* w = AbreFactura(sesion, clave);
    ASSERT_TRUE(w);
    w->show();
    // The entry labels are on this page, so it has to be the current one for the double-clicks to
    // act on visible controls.
    w->paginas->setCurrentWidget(w->paginaGestion);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    EXPECT_FALSE(w->btnContabilizar->isEnabled());
    EXPECT_FALSE(w->btnAsientoCobro->isEnabled());
    // A double-click on the number shows its edit; emptied there, the button is enabled again.
    QTest::mouseDClick(w->asiento, Qt::LeftButton);
    EXPECT_FALSE(w->asientoEdit->isHidden());
    EXPECT_TRUE(w->asiento->isHidden());
    EXPECT_EQ(w->asientoEdit->text(), "12");
    w->asientoEdit->clear();
    // A second double-click, now on the edit, closes it and passes its text to the record: the
    // emptied text becomes a null ASIENTO, which enables posting again. ASIENTOCOBRO still holds
    // 13, so the other button stays disabled.
    QTest::mouseDClick(w->asientoEdit, Qt::LeftButton);
    EXPECT_TRUE(w->asientoEdit->isHidden());
    EXPECT_TRUE(w->Modulo().Factura().isNull("ASIENTO"));
    EXPECT_TRUE(w->btnContabilizar->isEnabled());
    EXPECT_FALSE(w->btnAsientoCobro->isEnabled());
    QTest::mouseDClick(w->asientoCobro, Qt::LeftButton);
    EXPECT_FALSE(w->asientoCobroEdit->isHidden());
    demo.dialogs.answer(idYes);
    w->reject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Several due items: no collection button, no collection entry edit.
    carga([](TAjustesEmpresa& a) { a.EmpresaFacturaVtosMultiples = true; });
    w = AbreFactura(sesion, clave);
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->btnAsientoCobro->isHidden());
    // Asks for the edit directly, without the double-click, to show that the refusal is in the
    // method itself.
    w->MuestraEditAsientoCobro(true);
    EXPECT_TRUE(w->asientoCobroEdit->isHidden());
}

TEST_F(ContaVentanaFactura, ADueItemsCollectionsOpenTheMovementWindowWhichClosesTheInvoiceOnAChange)
{
    carga([](TAjustesEmpresa& a) { a.EmpresaFacturaVtosMultiples = true; });
    // The invoice gets two known due items in place of the demo's: number 1 for its whole total
    // and number 2 for zero. Their key is copied from the invoice row.
    demo.exec("DELETE FROM FACVENCIMIENTO WHERE EMPRESA = 1");
    demo.exec("INSERT INTO FACVENCIMIENTO (EMPRESA, FACANO, FACSERIE, FACNUMERO, CODIGOVENCIMIENTO, VTOTEORICO, IMPORTE) "
              "SELECT EMPRESA, ANO, SERIE, NUMERO, 1, CAST(FECHA AS DATE), TOTAL FROM FACTURAS WHERE EMPRESA = 1 AND ANO = :A AND NUMERO = :N",
              {{"A", clave.Ano}, {"N", clave.Numero}});
    demo.exec("INSERT INTO FACVENCIMIENTO (EMPRESA, FACANO, FACSERIE, FACNUMERO, CODIGOVENCIMIENTO, VTOTEORICO, IMPORTE) "
              "SELECT EMPRESA, ANO, SERIE, NUMERO, 2, CAST(FECHA AS DATE), 0 FROM FACTURAS WHERE EMPRESA = 1 AND ANO = :A AND NUMERO = :N",
              {{"A", clave.Ano}, {"N", clave.Numero}});
    const int cliente = factura("CLICODIGO").toInt();
    // Two movements of 10, numbered 7 and 9. The next loop assigns 5 of each to due item 1, so
    // that item lists two collections and item 2 lists none.
    for (int codigo : {7, 9})
        demo.exec("INSERT INTO COBRO (EMPRESA, CODIGO, CONTRATIPO, CLICODIGO, MEDIOPAGO, VENCIMIENTO, IMPORTE, BANCO) "
                  "VALUES (1, :C, 'Cliente', :CLI, 1, CURRENT_DATE, 10, 1)",
                  {{"C", codigo}, {"CLI", cliente}});
    for (int codigo : {7, 9})
        demo.exec("INSERT INTO COBROVENCIMIENTO (EMPRESA, COBCODIGO, VTOFACTIPO, VTOFACANO, VTOFACSERIE, VTOFACNUMERO, "
                  "VTOCODIGOVENCIMIENTO, IMPORTE) VALUES (1, :C, 'FAC', :A, 'T', :N, 1, 5)",
                  {{"C", codigo}, {"A", clave.Ano}, {"N", clave.Numero}});

    TfrmFactura* w = AbreFactura(sesion, clave);
    ASSERT_TRUE(w);
    db::RecordSet& v = w->Modulo().Vencimientos();
    ASSERT_EQ(v.rowCount(), 2);
    // A due item without collections opens nothing.
    ASSERT_TRUE(v.locate({{"CODIGOVENCIMIENTO", 2}}));
    // Works on the current due item, which is why the record is placed on it first.
    w->AbreCobrosVencimiento();
    EXPECT_EQ(treasury::VentanaCobroAbierta(), nullptr);

    ASSERT_TRUE(v.locate({{"CODIGOVENCIMIENTO", 1}}));
    // Spaces are removed so that the check depends on the numbers and their order, not on how the
    // list is spaced.
    EXPECT_EQ(v.asString("COBROS").remove(' '), QStringLiteral("7,9"));
    // The ellipsis of the column opens the first movement listed.
    const int columna = w->vencimientos->columnOf(QStringLiteral("COBROS"));
    ASSERT_GE(columna, 0);
    w->show();
    w->paginas->setCurrentWidget(w->paginaGestion);
    const QModelIndex celda = w->vencimientos->model()->index(v.currentRow(), columna);
    // The cell is brought into view before its rectangle is taken; a cell outside the viewport
    // could not be clicked.
    w->vencimientos->scrollTo(celda);
    const QRect r = w->vencimientos->visualRect(celda);
    ASSERT_TRUE(r.isValid());
    // Four pixels inside the right edge, where the ellipsis is, since a click on the middle of the
    // cell would land on the text.
    QTest::mouseClick(w->vencimientos->viewport(), Qt::LeftButton, {}, QPoint(r.right() - 4, r.center().y()));
    treasury::TFrmCobCobro* cobro = treasury::VentanaCobroAbierta();
    ASSERT_TRUE(cobro);
    EXPECT_EQ(cobro->DMCobCobro().Cobro().asInt("CODIGO"), 7);

    // The movement window reports a change: the notice, the invoice cancelled and closed.
    QPointer<TfrmFactura> ventana(w);
    // An unsaved change, left pending to prove later that the invoice was cancelled and not saved.
    v.edit();
    v.setValue("OBSERVACIONES", QStringLiteral("sin guardar"));
    ASSERT_TRUE(cobro->OnRefrescar);
    // Calls the function the movement window would call after a change, having checked that the
    // invoice window did set it.
    cobro->OnRefrescar(QVariant());
    EXPECT_EQ(MensajePendienteActual().texto, QStringLiteral("Se han modificado datos desde un movimiento de tesorería asociado a "
                                                              "la factura, que será cancelada para refrescar los cambios."));
    // The closing goes through the event loop, so pending events run first and deferred deletions
    // after them. The window may then be either deleted or just hidden, and the check accepts
    // both.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(!ventana || !ventana->isVisible());
    EXPECT_TRUE(demo.scalar("SELECT OBSERVACIONES FROM FACVENCIMIENTO WHERE EMPRESA = 1 AND CODIGOVENCIMIENTO = 1").isNull());
    // The movement window does not close with the invoice, so the test closes it.
    cobro->close();
}
