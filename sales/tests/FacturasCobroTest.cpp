// The invoice list's "Cobro" over the demo company (one movement over the open due items of the
// selected invoices, in selection order; different counterparties refused) and its "Nuevo"
// menu's invoicing runs.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include "accounting/tests/ContaDemo.h"
#include "base/Reloj.h"
#include "core/ContextoSesion.h"
#include "sales/ui/FacturacionViajes.h"
#include "sales/ui/FacturasPrincipal.h"
#include "treasury/DModCobro.h"
#include "treasury/ui/CobCobro.h"
#include "widgets/GridView.h"
#include "widgets/Permission.h"

using namespace sales;

namespace {

// Lays a small, fully known set of invoices, due items and movements over the demo company. SetUp
// first creates the invoices, then wipes the demo's collections and due items, and then adds its
// own, so the tests can state exact results. The identifiers kept in mismas and ajena are how
// tests refer to those invoices. The session borrows the demo's connections, which is why demo is
// declared before it.
class CobroLista : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Invoices A (two) and B of one customer, C of another, made here after the demo's.
        const int cliente = 1;
        // Each call reads the highest number after the previous insert, so the three get
        // consecutive numbers in series T and the other customer's invoice follows them.
        for (int i = 0; i < 3; ++i) mismas << factura(cliente);
        ajena = factura(2);
        ASSERT_EQ(mismas.size(), 3);
        // Gives customer 1 one tax number and all other customers another, so the two groups
        // differ as counterparties. Both updates also reset PAGADO, so they must run before the
        // second invoice is marked paid.
        demo.exec("UPDATE FACTURAS SET CLINIFCIF = 'B11111111', PAGADO = 'F' WHERE EMPRESA = 1 AND CLICODIGO = :C", {{"C", cliente}});
        demo.exec("UPDATE FACTURAS SET CLINIFCIF = 'B22222222', PAGADO = 'F' WHERE EMPRESA = 1 AND CLICODIGO <> :C", {{"C", cliente}});
        // The links go first, then the movements and due items they refer to. With the demo's
        // movements gone, the three added below are the only ones of this company.
        demo.exec("DELETE FROM COBROVENCIMIENTO WHERE EMPRESA = 1");
        demo.exec("DELETE FROM COBRO WHERE EMPRESA = 1");
        demo.exec("DELETE FROM FACVENCIMIENTO WHERE EMPRESA = 1");
        // First invoice: 1 open, 2 collected by a movement, 3 collected only by a cancelled one,
        // 4 half collected. Second: marked paid. Third: one open due item.
        vto(mismas[0], 1, "100");
        vto(mismas[0], 2, "50");
        vto(mismas[0], 3, "30");
        vto(mismas[0], 4, "80");
        vto(mismas[1], 1, "70");
        vto(mismas[2], 1, "40");
        vto(ajena, 1, "20");
        // Its due item of 70 has no movement at all, so only this mark can keep it out of the
        // pending ones.
        demo.exec("UPDATE FACTURAS SET PAGADO = 'T' WHERE EMPRESA = 1 AND ANO = :A AND NUMERO = :N", {{"A", mismas[1].Ano}, {"N", mismas[1].Numero}});
        // Item 2 is covered in full, 50 of 50. The movement on item 3 is cancelled and does not
        // count. Item 4 has 40 of 80 collected and stays open. With the untouched item 1, the
        // pending ones are 1, 3 and 4.
        movimiento(1, 0, 2, "50");
        movimiento(2, 1, 3, "30");
        movimiento(3, 0, 4, "40");
        TAjustesEmpresa a = demo.ajustes;
        sesion.EstableceEmpresa(a);
        // A global pointer to a member of this fixture; TearDown must reset it before the session
        // is destroyed.
        widgets::setPermissionSession(&sesion);
    }
    // Windows are destroyed first, while the session and the permission pointer they may use are
    // still valid. The flush is needed because deleteLater only posts an event.
    void TearDown() override
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!w->parentWidget() && w->windowType() != Qt::Popup) w->deleteLater();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        widgets::setPermissionSession(nullptr);
    }
    // An invoice of the customer dated today, numbered after the others of its year.
    TIdFactura factura(int cliente)
    {
        const int ano = reloj::hoy().year();
        // COALESCE makes the first invoice of the series number 1 when the year has none yet.
        const int numero = demo.scalar(QStringLiteral("SELECT COALESCE(MAX(NUMERO), 0) + 1 FROM FACTURAS WHERE EMPRESA = 1 "
                                                      "AND ANO = %1 AND SERIE = 'T'").arg(ano).toUtf8().constData()).toInt();
        // The customer's code and name come from CLIENTES, so the customer must exist: with no
        // match the SELECT yields no row and nothing is inserted.
        demo.exec("INSERT INTO FACTURAS (EMPRESA, ANO, SERIE, NUMERO, FECHA, FORMAPAGO, CLICODIGO, CLIRAZONSOCIAL, BASE1, TIPOIVA1, "
                  "IVA1, BASEIMPONIBLE, IVATOTAL, TOTAL, PAGADO) SELECT 1, :A, 'T', :N, :F, 1, CODIGO, RAZONSOCIAL, 100, 21, 21, "
                  "100, 21, 121, 'F' FROM CLIENTES WHERE EMPRESA = 1 AND CODIGO = :C",
                  {{"A", ano}, {"N", numero}, {"F", reloj::ahora()}, {"C", cliente}});
        return {ano, QStringLiteral("T"), numero};
    }
    void vto(const TIdFactura& f, int codigo, const char* importe)
    {
        demo.exec("INSERT INTO FACVENCIMIENTO (EMPRESA, FACANO, FACSERIE, FACNUMERO, CODIGOVENCIMIENTO, VTOTEORICO, IMPORTE) "
                  "VALUES (1, :A, 'T', :N, :C, CURRENT_DATE, :I)",
                  {{"A", f.Ano}, {"N", f.Numero}, {"C", codigo}, {"I", QByteArray(importe).toDouble()}});
    }
    // Writes a movement and its single link to a due item, both for the same amount. The link
    // points to the first invoice of mismas, so that list must be filled and the due item created
    // beforehand.
    void movimiento(int codigo, int cancelado, int vencimiento, const char* importe)
    {
        demo.exec("INSERT INTO COBRO (EMPRESA, CODIGO, CONTRATIPO, MEDIOPAGO, VENCIMIENTO, IMPORTE, BANCO, CANCELADO) "
                  "VALUES (1, :C, 'Cliente', 1, CURRENT_DATE, :I, 1, :X)",
                  {{"C", codigo}, {"I", QByteArray(importe).toDouble()}, {"X", cancelado}});
        demo.exec("INSERT INTO COBROVENCIMIENTO (EMPRESA, COBCODIGO, VTOFACTIPO, VTOFACANO, VTOFACSERIE, VTOFACNUMERO, "
                  "VTOCODIGOVENCIMIENTO, IMPORTE) VALUES (1, :C, 'FAC', :A, 'T', :N, :V, :I)",
                  {{"C", codigo}, {"A", mismas[0].Ano}, {"N", mismas[0].Numero}, {"V", vencimiento}, {"I", QByteArray(importe).toDouble()}});
    }
    // The list of all years with those invoices selected in that order.
    void selecciona(TfrmFacturasPrincipal& w, const QList<TIdFactura>& ids)
    {
        w.anos->setCurrentIndex(w.anos->findText(QStringLiteral("Todos")));
        // Setting the index from code does not emit activated, which Qt reserves for the user's
        // choice, so it is emitted by hand to make the list reload.
        emit w.anos->activated(w.anos->currentIndex());
        db::RecordSet& r = *w.records();
        // Loads every row first; otherwise an invoice further down could be missed by the search,
        // which only goes as far as rowCount.
        r.fetchAll();
        w.grid()->clearSelection();
        for (const TIdFactura& id : ids) {
            int fila = -1;
            // Year, series and number must all match, as numbers repeat between years and series.
            // The search stops at the first hit, and -1 means the invoice is not listed.
            for (int i = 0; i < r.rowCount() && fila < 0; ++i)
                if (r.valueAt(i, r.fieldIndex("ANO")).toInt() == id.Ano && r.valueAt(i, r.fieldIndex("NUMERO")).toInt() == id.Numero
                    && r.valueAt(i, r.fieldIndex("SERIE")).toString() == id.Serie)
                    fila = i;
            ASSERT_GE(fila, 0);
            // Adds the row to the selection instead of replacing it, so the invoices chosen
            // earlier stay selected. The row found in the record set is used directly as the
            // grid's row.
            w.grid()->selectionModel()->select(w.grid()->model()->index(fila, 0),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        ASSERT_EQ(w.FacturasSeleccionadas().size(), ids.size());
    }
    // The movement's due items as "number/due item".
    static QStringList vencimientos(treasury::TFrmCobCobro& c)
    {
        QStringList r;
        db::RecordSet& v = c.DMCobCobro().CobVtos();
        for (int i = 0; i < v.rowCount(); ++i)
            r << QStringLiteral("%1/%2").arg(v.valueAt(i, v.fieldIndex("VTOFACNUMERO")).toInt())
                     .arg(v.valueAt(i, v.fieldIndex("VTOCODIGOVENCIMIENTO")).toInt());
        return r;
    }

    ContaDemo demo;
    TContextoSesion sesion{demo.db.connection(), demo.db.connection()};
    QList<TIdFactura> mismas;
    TIdFactura ajena;
};

} // namespace

TEST_F(CobroLista, PendingDueItemsOfTheSelectionInOrder)
{
    EXPECT_EQ(TfrmFacturasPrincipal::VencimientosPendientes(sesion, mismas[0]), (QList<int>{1, 3, 4}));
    EXPECT_TRUE(TfrmFacturasPrincipal::VencimientosPendientes(sesion, mismas[1]).isEmpty()) << "a paid invoice";
    // An invoice that does not exist gives an empty list, not an error.
    EXPECT_TRUE(TfrmFacturasPrincipal::VencimientosPendientes(sesion, {2000, QStringLiteral("T"), 1}).isEmpty());

    TfrmFacturasPrincipal w(sesion);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    selecciona(w, {mismas[2], mismas[1], mismas[0]});
    treasury::TFrmCobCobro* c = w.Cobro();
    ASSERT_TRUE(c) << demo.dialogs.texts().join("\n").toStdString();
    // The invoices in the list's order, each with its open due items.
    QStringList esperados;
    // Follows the order the list itself reports, not the order of the clicks. The first invoice
    // contributes items 1, 3 and 4, the third only item 1 and the paid one nothing, four in total.
    for (const TIdFactura& id : w.FacturasSeleccionadas())
        for (const char* v : {"1", "3", "4"})
            if (id == mismas[0] || (id == mismas[2] && v[0] == '1')) esperados << QStringLiteral("%1/%2").arg(id.Numero).arg(QLatin1String(v));
    EXPECT_EQ(vencimientos(*c), esperados);
    EXPECT_EQ(esperados.size(), 4);
    EXPECT_EQ(treasury::VentanaCobroAbierta(), c);
    EXPECT_EQ(demo.scalar("SELECT COUNT(*) FROM COBRO").toInt(), 3) << "nothing is written before the user accepts";
    // A second "Cobro" brings the open movement to the front.
    EXPECT_EQ(w.Cobro(), nullptr);
    // The test disposes of the window itself. Left open, it would make the next Cobro return null
    // for that reason alone, and the check on counterparties would prove nothing.
    delete c;
    ASSERT_EQ(treasury::VentanaCobroAbierta(), nullptr);

    // Invoices of two counterparties: the movement window's warning and no window.
    demo.dialogs.shown.clear();
    selecciona(w, {mismas[0], ajena});
    EXPECT_EQ(w.Cobro(), nullptr);
    EXPECT_EQ(treasury::VentanaCobroAbierta(), nullptr);
    EXPECT_TRUE(demo.dialogs.texts().contains(
        QStringLiteral("No se pueden hacer movimientos de tesorería conjuntos de distintas contrapartes.")))
        << demo.dialogs.texts().join("\n").toStdString();
}

TEST_F(CobroLista, ToolbarAndNewMenuOpenTheInvoicingRuns)
{
    TfrmFacturasPrincipal w(sesion);
    QStringList barra;
    // Separators and actions without text are skipped, and the ampersand that marks the shortcut
    // letter is removed, so plain names can be compared.
    for (QAction* a : w.toolBar()->actions())
        if (!a->isSeparator() && !a->text().isEmpty()) barra << a->text().remove('&');
    for (const char* c : {"Nuevo", "Modificar", "Eliminar", "Copiar", "Refrescar", "Buscar", "Imprimir", "Ticket", "Listados", "Rejilla",
                          "Exportar", "Email", "PDF", "Cobro", "Remesa", "Guardar", "SII AEAT", "Contasol"})
        EXPECT_TRUE(barra.contains(QString::fromUtf8(c))) << c;
    // Only these relative positions and the last place are fixed; other buttons may be added
    // between them without breaking the test.
    EXPECT_LT(barra.indexOf("Copiar"), barra.indexOf("Buscar"));
    EXPECT_LT(barra.indexOf("Listados"), barra.indexOf("Email"));
    EXPECT_LT(barra.indexOf("Cobro"), barra.indexOf("Remesa"));
    EXPECT_LT(barra.indexOf("Remesa"), barra.indexOf("Guardar"));
    EXPECT_EQ(barra.last(), QStringLiteral("Contasol"));
    QStringList menu;
    for (QAction* a : w.nuevo->menu()->actions()) menu << a->text();
    EXPECT_EQ(menu, (QStringList{"Transportes", "Abono", "Rectificativa", "Logística", "Albaranes"}));

    // The trip run is modal over the list without blocking it.
    w.transportes->trigger();
    auto* viajes = w.findChild<TfrmFacturarViajes*>();
    ASSERT_TRUE(viajes);
    EXPECT_TRUE(viajes->isModal());
    viajes->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    const struct {
        QAction* accion;
        const char* clase;
    } casos[] = {{w.logistica, "sales::TfrmFacturarLogistica"}, {w.albaranes, "sales::TfrmFacturarAlbaranes"}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.clase);
        QString abierta;
        // These runs hold trigger until their window closes, so the timer is armed beforehand and
        // fires inside the window's own event loop. It notes the class and closes the window,
        // which lets trigger return. If no modal window is up, the name stays empty and the
        // comparison fails.
        QTimer::singleShot(0, [&] {
            if (QWidget* m = QApplication::activeModalWidget()) {
                abierta = QString::fromLatin1(m->metaObject()->className());
                m->close();
            }
        });
        c.accion->trigger();
        EXPECT_EQ(abierta, QString::fromLatin1(c.clase));
    }
}

TEST_F(CobroLista, CopyListingsAndExportOpenTheirDialogs)
{
    TfrmFacturasPrincipal w(sesion);
    w.show();
    // One invoice is selected before any of the three actions is triggered, so each dialog opens
    // over a selection that is not empty.
    selecciona(w, {mismas[0]});
    const struct {
        QAction* accion;
        const char* titulo;
    } modales[] = {{w.copiar, "Copia de facturas"}, {w.listados, "Listados de facturas"}, {w.contasol, "Exportación a Contasol"}};
    for (const auto& c : modales) {
        SCOPED_TRACE(c.titulo);
        QString abierta;
        // Same technique as for the invoicing runs, but here the dialog is recognised by its
        // title. The variable is declared inside the loop, so a title from one round cannot
        // satisfy the next.
        QTimer::singleShot(0, [&] {
            if (QWidget* m = QApplication::activeModalWidget()) {
                abierta = m->windowTitle();
                m->close();
            }
        });
        c.accion->trigger();
        EXPECT_EQ(abierta, QString::fromUtf8(c.titulo));
    }
}
