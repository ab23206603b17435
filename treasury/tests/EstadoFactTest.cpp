// The invoice status list over the demo company: signs of received invoices, what has been
// settled, the filters, and edits written back through UPDATEESTADOFACT.
#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QTest>

#include "base/Currency.h"
#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/tests/ScriptedDialogs.h"
#include "testsupport/TestDatabase.h"
#include "testsupport/DemoEmpresa.h"
#include "tools/DemoGenerator.h"
#include "treasury/EstadoFact.h"
#include "treasury/ui/EstadoFact.h"
#include "widgets/DateBox.h"
#include "widgets/RecordSetModel.h"
#include "widgets/WindowRegistry.h"
#include "widgets/Permission.h"
#include "base/Reloj.h"

using namespace treasury;

namespace {

// Runs the invoice status list over a filled demo company plus one received invoice, ZZ/1, whose
// single due date of 100.00 has 40.00 paid. The tests apply a filter, through RefrescaGrid or the
// window's own controls, and read the resulting rows from the data module's record set. The
// helpers write straight to the tables by SQL, so a test has to refresh the list after such a
// write before it looks at it. Edits go the other way: set on the record set or the grid, then
// checked by querying the tables.
class EstadoFactDemo : public ::testing::Test {
protected:
    // The order matters: the session takes its settings from the filled database, and ano and
    // proveedor must be known before the inserts and before pago(), which reads both.
    void SetUp() override
    {
        testsupport::llenaDemo(database.connection());
        testsupport::vaciaTesoreriaDemo(database.connection());
        sesion.EstableceEmpresa(LeeAjustesEmpresa(database.connection(), 1));
        widgets::setPermissionSession(&sesion);
        // The current year is used because the window opens with a date range starting on 1
        // January of it, and the invoice has to fall inside that range.
        ano = reloj::hoy().year();
        proveedor = valor("SELECT MIN(CODIGO) FROM CLIACREPROVTRANS WHERE EMPRESA = 1 AND TIPO = 'Acreedor'").toInt();
        // A received invoice of 100.00 with one due date, 40.00 of it paid.
        exec(QStringLiteral("INSERT INTO FACTURASAJENAS (EMPRESA, ANO, SERIE, NUMERO, TIPOPROVEEDOR, ACREPROVCODIGO, "
                            "FACTURANUMERO, FECHA, TOTAL, BASEIMPONIBLE, IVATOTAL, PAGADO, OBSERVACIONES, FECHAVENCIMIENTO) "
                            "VALUES (1, %1, 'ZZ', 1, 'Acreedor', %2, 'P-77', '%1-01-10', 100, 82.64, 17.36, 'F', 'vieja', '%1-02-10')")
                 .arg(ano)
                 .arg(proveedor));
        // The due date is a month after the invoice date of 10 January, so it does not count as a
        // cash sale. Its code 1 is the one that pago() and recibida() refer to.
        exec(QStringLiteral("INSERT INTO FACRECVENCIMIENTO (EMPRESA, FACRECANO, FACRECSERIE, FACRECNUMERO, CODIGOVENCIMIENTO, "
                            "VTOTEORICO, IMPORTE) VALUES (1, %1, 'ZZ', 1, 1, '%1-02-10', 100)")
                 .arg(ano));
        // Payments carry a negative amount, like the received invoice in the list: -100 less -40
        // leaves -60 pending.
        pago(-40);
    }
    void TearDown() override
    {
        // Pop-ups belong to their controls, which delete them.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!w->parent() && w->windowType() != Qt::Popup) w->deleteLater();
        // Processing events does not by itself guarantee delivery of the deletions requested
        // above, so the next call sends them explicitly. The windows are then gone before the
        // session and database they work on are destroyed.
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The session is a member of the fixture, so the global pointer to it must not outlive the
        // test.
        widgets::setPermissionSession(nullptr);
    }
    void exec(const QString& sql) { testsupport::exec(database.connection(), sql); }
    QVariant valor(const QString& sql) { return testsupport::scalar(database.connection(), sql); }
    QVariant valor(const char* sql) { return valor(QString::fromUtf8(sql)); }
    // Records a movement as two rows with the same amount: the COBRO itself and the
    // COBROVENCIMIENTO that assigns it to due date 1 of ZZ/1. The cancelled mark is on the first
    // only, so a cancelled movement still has its assignment row.
    void pago(int importe, int cancelado = 0)
    {
        // Takes the code after the highest one, or 1 when there is none, so that repeated calls
        // within a test do not collide.
        const int codigo = valor("SELECT COALESCE(MAX(CODIGO), 0) + 1 FROM COBRO WHERE EMPRESA = 1").toInt();
        exec(QStringLiteral("INSERT INTO COBRO (EMPRESA, CODIGO, CONTRATIPO, CLICODIGO, IMPORTE, VENCIMIENTO, CANCELADO) "
                            "VALUES (1, %1, 'Acreedor', %2, %3, '%4-02-10', %5)")
                 .arg(codigo).arg(proveedor).arg(importe).arg(ano).arg(cancelado));
        exec(QStringLiteral("INSERT INTO COBROVENCIMIENTO (EMPRESA, COBCODIGO, VTOFACTIPO, VTOFACANO, VTOFACSERIE, VTOFACNUMERO, "
                            "VTOCODIGOVENCIMIENTO, IMPORTE) VALUES (1, %1, 'REC', %2, 'ZZ', 1, 1, %3)")
                 .arg(codigo).arg(ano).arg(importe));
    }
    // The widest starting point: no limit by year or counterparty, and settled due dates included.
    // Fields not set here keep the defaults of TFiltroEstadoFact, and each test then changes just
    // what it studies.
    TFiltroEstadoFact todo() const
    {
        TFiltroEstadoFact f;
        f.ano = QStringLiteral("Todos");
        f.contraTipo = QStringLiteral("Todos");
        f.soloPendientes = false; // the demo's issued invoices are all paid
        return f;
    }
    // Moves to the received invoice's row; false when the list does not have it.
    bool recibida(db::RecordSet& r)
    {
        // The type is part of the key because issued (1) and received (2) invoices share the list.
        // Later reads and edits through the record set apply to the row found here, so callers
        // check the result first.
        return r.locate({{"TIPOFACTURA", 2}, {"ANO", ano}, {"SERIE", "ZZ"}, {"NUMERO", 1}, {"CODIGOVENCIMIENTO", 1}});
    }
    int filasDeTipo(db::RecordSet& r, int tipo)
    {
        int n = 0;
        // The comparison is evaluated before the addition, so each row adds 1 or 0. Rows are read
        // by index, with no locate.
        for (int i = 0; i < r.rowCount(); ++i) n += r.valueAt(i, r.fieldIndex("TIPOFACTURA")).toInt() == tipo;
        return n;
    }

    // Declared before the session because the session's initializer takes its connection; members
    // are destroyed in reverse order, so the session goes first.
    testsupport::TestDatabase database;
    TContextoSesion sesion{database.connection(), database.connection()};
    ScriptedDialogs dialogs;
    int ano = 0;
    int proveedor = 0;
};

TEST_F(EstadoFactDemo, ReceivedInvoiceShowsNegativeAmountAndPendingNetOfWhatWasPaid)
{
    TDMEstadoFact dm(sesion);
    dm.RefrescaGrid(todo());
    // The reference is taken once and stays in use after the second refresh, which reloads this
    // same record set.
    db::RecordSet& r = dm.EstadoFact();
    ASSERT_TRUE(recibida(r));
    // The tables hold 100 and 17.36 as positive figures; the list turns the sign of received
    // invoices.
    EXPECT_EQ(r.asCurrency("TOTALIMPORTE"), Currency::fromInt(-100));
    EXPECT_EQ(r.asCurrency("IMPORTEPENDIENTE"), Currency::fromInt(-60));
    // Raw units are ten-thousandths: 17.36 x 10000 = 173600, with the sign turned.
    EXPECT_EQ(r.asCurrency("TOTALIVA"), Currency::fromRaw(-173600));
    EXPECT_EQ(r.value("TIPOFACTURASTRING").toString(), "Recibida");
    EXPECT_EQ(r.value("FACTURANUMERO").toString(), "P-77");

    // An issued due date with 40.00 collected: shown as is, pending net of it.
    ASSERT_GT(filasDeTipo(r, 1), 0);
    ASSERT_TRUE(r.locate({{"TIPOFACTURA", 1}}));
    // The demo decides this amount, so it is kept to compare against instead of a fixed figure.
    const Currency importe = r.asCurrency("IMPORTE");
    // The full key is copied before refreshing, as the type alone would not be sure to lead back
    // to the same due date among the issued ones.
    const QVariantMap clave{{"TIPOFACTURA", 1}, {"ANO", r.value("ANO")}, {"SERIE", r.value("SERIE")},
                            {"NUMERO", r.value("NUMERO")}, {"CODIGOVENCIMIENTO", r.value("CODIGOVENCIMIENTO")}};
    exec(QStringLiteral("INSERT INTO COBRO (EMPRESA, CODIGO, CONTRATIPO, CLICODIGO, IMPORTE) VALUES (1, 9001, 'Cliente', %1, 40)")
             .arg(r.value("CONTRACODIGO").toInt()));
    // Issued invoices are referred to as 'FAC' where received ones use 'REC', and the collection
    // is positive. A due date of 250.00, for instance, would keep its 250.00 and show 210.00
    // pending.
    exec(QStringLiteral("INSERT INTO COBROVENCIMIENTO (EMPRESA, COBCODIGO, VTOFACTIPO, VTOFACANO, VTOFACSERIE, VTOFACNUMERO, "
                        "VTOCODIGOVENCIMIENTO, IMPORTE) VALUES (1, 9001, 'FAC', %1, '%2', %3, %4, 40)")
             .arg(clave["ANO"].toInt()).arg(clave["SERIE"].toString()).arg(clave["NUMERO"].toInt())
             .arg(clave["CODIGOVENCIMIENTO"].toInt()));
    dm.RefrescaGrid(todo());
    ASSERT_TRUE(r.locate(clave));
    EXPECT_EQ(r.asCurrency("TOTALIMPORTE"), importe);
    EXPECT_EQ(r.asCurrency("IMPORTEPENDIENTE"), importe - Currency::fromInt(40));
}

TEST_F(EstadoFactDemo, FiltersDecideWhichDueDatesAreListed)
{
    TDMEstadoFact dm(sesion);
    db::RecordSet& r = dm.EstadoFact();
    // One filter change with its expected outcome: whether some issued row is listed, and whether
    // ZZ/1 is. The name is printed when a check fails.
    struct Caso {
        const char* nombre;
        std::function<void(TFiltroEstadoFact&)> ajusta;
        bool emitidas, recibidaListada;
    };
    // A counterparty type without a code filters nothing, so "Cliente" alone still lists the
    // supplier's invoice. With a code, only that counterparty remains, which also drops the issued
    // invoices. A start date of 1 March leaves out the due date of 10 February but not all the
    // issued ones.
    const QList<Caso> casos{
        {"todo", [](TFiltroEstadoFact&) {}, true, true},
        {"solo emitidas", [](TFiltroEstadoFact& f) { f.recibidas = false; }, true, false},
        {"ninguna", [](TFiltroEstadoFact& f) { f.recibidas = false; f.emitidas = false; }, false, false},
        {"tipo sin codigo", [](TFiltroEstadoFact& f) { f.contraTipo = "Cliente"; }, true, true},
        {"otro proveedor", [this](TFiltroEstadoFact& f) { f.contraTipo = "Acreedor"; f.contraCodigo = QString::number(proveedor + 999); }, false, false},
        {"su proveedor", [this](TFiltroEstadoFact& f) { f.contraTipo = "Acreedor"; f.contraCodigo = QString::number(proveedor); }, false, true},
        {"vencimiento fuera", [this](TFiltroEstadoFact& f) { f.vencimientoDesde = QDate(ano, 3, 1); }, true, false},
        {"ano posterior", [this](TFiltroEstadoFact& f) { f.ano = QString::number(ano + 1); }, false, false},
    };
    for (const Caso& c : casos) {
        // Each case starts from a new filter, so the change made by one does not reach the next.
        TFiltroEstadoFact f = todo();
        c.ajusta(f);
        dm.RefrescaGrid(f);
        // Only the presence of issued rows is checked, since how many there are depends on the
        // demo data.
        EXPECT_EQ(filasDeTipo(r, 1) > 0, c.emitidas) << c.nombre;
        EXPECT_EQ(recibida(r), c.recibidaListada) << c.nombre;
    }
}

TEST_F(EstadoFactDemo, CashSalesPendingOnlyAndPaidInvoices)
{
    TDMEstadoFact dm(sesion);
    db::RecordSet& r = dm.EstadoFact();
    // A due date on the invoice date is a cash sale: listed only with "Contados".
    exec(QStringLiteral("UPDATE FACRECVENCIMIENTO SET VTOTEORICO = '%1-01-10' WHERE EMPRESA = 1 AND FACRECSERIE = 'ZZ'").arg(ano));
    TFiltroEstadoFact f = todo();
    f.contados = false;
    dm.RefrescaGrid(f);
    EXPECT_FALSE(recibida(r));
    f.contados = true;
    dm.RefrescaGrid(f);
    EXPECT_TRUE(recibida(r));

    // A cancelled movement settles nothing; the rest settled hides it among the pending ones.
    f.soloPendientes = true;
    // If this cancelled payment counted, -100 + 40 + 60 would give 0 and the row would leave the
    // pending list. It stays, with -60 still to pay.
    pago(-60, 1);
    dm.RefrescaGrid(f);
    ASSERT_TRUE(recibida(r));
    EXPECT_EQ(r.asCurrency("IMPORTEPENDIENTE"), Currency::fromInt(-60));
    // The same amount, not cancelled, does settle the rest. The row disappears while only pending
    // ones are asked for and comes back with 0 once that filter is off.
    pago(-60);
    dm.RefrescaGrid(f);
    EXPECT_FALSE(recibida(r));
    f.soloPendientes = false;
    dm.RefrescaGrid(f);
    ASSERT_TRUE(recibida(r));
    EXPECT_EQ(r.asCurrency("IMPORTEPENDIENTE"), Currency::fromInt(0));

    // An invoice marked paid leaves the pending list whatever its due dates say.
    exec(QStringLiteral("DELETE FROM COBROVENCIMIENTO WHERE EMPRESA = 1 AND VTOFACTIPO = 'REC' AND VTOFACSERIE = 'ZZ'"));
    exec(QStringLiteral("UPDATE FACTURASAJENAS SET PAGADO = 'T' WHERE EMPRESA = 1 AND SERIE = 'ZZ'"));
    f.soloPendientes = true;
    dm.RefrescaGrid(f);
    EXPECT_FALSE(recibida(r));
}

TEST_F(EstadoFactDemo, SameTaxNumberGroupsCounterpartiesOfEveryKind)
{
    // A customer sharing the supplier's tax number: choosing the customer with "Agrupar NIF"
    // lists the supplier's invoice too.
    const QString nif = QStringLiteral("B99887766");
    exec(QStringLiteral("UPDATE PROVEEDORES SET NIF = '%1' WHERE EMPRESA = 1 AND CODIGO = %2").arg(nif).arg(proveedor));
    // The list's counterparties are checked to show the new number before going on; otherwise the
    // last expectation could fail for a reason unrelated to the filter.
    ASSERT_EQ(valor(QStringLiteral("SELECT NIF FROM CLIACREPROVTRANS WHERE EMPRESA = 1 AND TIPO = 'Acreedor' AND CODIGO = %1")
                        .arg(proveedor)).toString(), nif);
    const int cliente = valor("SELECT MIN(CODIGO) FROM CLIENTES WHERE EMPRESA = 1").toInt();
    exec(QStringLiteral("UPDATE CLIENTES SET NIF = '%1' WHERE EMPRESA = 1 AND CODIGO = %2").arg(nif).arg(cliente));
    TDMEstadoFact dm(sesion);
    db::RecordSet& r = dm.EstadoFact();
    TFiltroEstadoFact f = todo();
    f.contraTipo = QStringLiteral("Cliente");
    f.contraCodigo = QString::number(cliente);
    dm.RefrescaGrid(f);
    // First without grouping, to show that the customer's code alone does not bring the supplier's
    // invoice. The only change before the second refresh is agrupaNIF.
    EXPECT_FALSE(recibida(r));
    f.agrupaNIF = true;
    dm.RefrescaGrid(f);
    EXPECT_TRUE(recibida(r));
}

TEST_F(EstadoFactDemo, EditsAreStoredThroughTheProcedureAndOtherColumnsRefused)
{
    TDMEstadoFact dm(sesion);
    db::RecordSet& r = dm.EstadoFact();
    dm.RefrescaGrid(todo());
    ASSERT_TRUE(recibida(r));
    // These columns are refused one by one as soon as a value is set, without waiting for post().
    // Amounts, calculated columns and the supplier's invoice number are among them.
    for (const char* campo : {"IMPORTE", "FACTURANUMERO", "PAGADO", "FECHACOBRO", "CONTRANOMBRE", "TOTALIMPORTE"})
        EXPECT_THROW(r.setValue(QString::fromLatin1(campo), QVariant(QStringLiteral("1"))), db::Refused) << campo;
    // The two edits of this row end up in different tables: the observations in the invoice, the
    // date in VTOTEORICO of its due date. Both are checked after confirming.
    r.setText("OBSERVACIONES", QStringLiteral("nueva nota"));
    r.setValue("FECHAVENCIMIENTO", QDate(ano, 4, 15));
    r.post();
    EXPECT_EQ(valor("SELECT COUNT(*) FROM FACTURASAJENAS WHERE SERIE = 'ZZ' AND CAST(OBSERVACIONES AS VARCHAR(100)) = 'nueva nota'").toInt(), 0)
        << "nothing is committed before the editing ends";
    // post() alone leaves the change pending; Confirma() is what makes it permanent.
    dm.Confirma();
    EXPECT_EQ(valor("SELECT CAST(OBSERVACIONES AS VARCHAR(100)) FROM FACTURASAJENAS WHERE EMPRESA = 1 AND SERIE = 'ZZ'").toString(),
              "nueva nota");
    EXPECT_EQ(valor("SELECT VTOTEORICO FROM FACRECVENCIMIENTO WHERE EMPRESA = 1 AND FACRECSERIE = 'ZZ'").toDate(), QDate(ano, 4, 15));

    // Blank observations are stored empty.
    ASSERT_TRUE(recibida(r));
    r.setText("OBSERVACIONES", QStringLiteral("   "));
    r.post();
    dm.Confirma();
    // Three spaces become NULL, not an empty or blank text.
    EXPECT_TRUE(valor("SELECT OBSERVACIONES FROM FACTURASAJENAS WHERE EMPRESA = 1 AND SERIE = 'ZZ'").isNull());
}

TEST_F(EstadoFactDemo, WindowShowsSignedAmountsSumsTheSelectionAndStoresEdits)
{
    TFrmEstadoFact* w = AbreEstadoFact(sesion);
    ASSERT_TRUE(w);
    EXPECT_EQ(AbreEstadoFact(sesion), w) << "one window at a time";
    w->resize(1300, 460);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    EXPECT_EQ(w->windowTitle(), "Estado de facturación");
    EXPECT_TRUE(w->soloPendientes->isChecked());
    EXPECT_TRUE(w->contados->isChecked());
    // The initial range covers two whole years, this one and the next, so due dates falling after
    // the year end are included.
    EXPECT_EQ(w->desde->value(), QDate(ano, 1, 1));
    EXPECT_EQ(w->hasta->value(), QDate(ano + 1, 12, 31));
    // Changing the box is enough to reload the list; no refresh is called here.
    w->soloPendientes->setChecked(false); // the demo's issued invoices are paid
    widgets::GridView* g = w->grid();
    db::RecordSet& r = w->DM().EstadoFact();
    ASSERT_TRUE(recibida(r));
    // The grid has its own row order, so the record set's position has to be translated before
    // cells are read or edited.
    const int fila = g->shownRowOf(r.currentRow());
    ASSERT_GE(fila, 0);
    EXPECT_EQ(g->cellValue(fila, "TOTALIMPORTE").value<Currency>(), Currency::fromInt(-100));
    EXPECT_EQ(g->cellValue(fila, "IMPORTEPENDIENTE").value<Currency>(), Currency::fromInt(-60));

    // Three rows selected: the footer sums those only.
    ASSERT_GE(g->shownRowCount(), 4);
    g->clearSelection();
    Currency suma;
    // Takes rows 0, 1 and 2, or 0, 1 and 3 when the received invoice is on row 2.
    for (int f : {0, 1, fila == 2 ? 3 : 2}) {
        // Select without clearing adds each row to the ones already chosen, and Rows extends it
        // from column 0 to the whole row.
        g->selectionModel()->select(g->model()->index(f, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        suma += g->cellValue(f, "TOTALIMPORTE").value<Currency>();
    }
    EXPECT_EQ(g->columnSum("TOTALIMPORTE"), suma);
    EXPECT_EQ(w->Seleccionados().size(), 3);

    // Editing: observations changed in the grid, another row, "Edición" off.
    w->edicion->setChecked(true);
    const QModelIndex celda = g->model()->index(fila, g->columnOf("OBSERVACIONES"));
    ASSERT_TRUE(g->model()->setData(celda, QStringLiteral("revisar con el acreedor"), Qt::EditRole))
        << w->grid()->recordModel()->lastError().toStdString();
    // Leaves the edited row for another one: row 1 if the invoice is on row 0, otherwise row 0.
    // After that, switching the editing off must have the text stored.
    g->setCurrentIndex(g->model()->index(fila == 0 ? 1 : 0, 0));
    w->edicion->setChecked(false);
    EXPECT_EQ(valor("SELECT CAST(OBSERVACIONES AS VARCHAR(100)) FROM FACTURASAJENAS WHERE EMPRESA = 1 AND SERIE = 'ZZ'").toString(),
              "revisar con el acreedor");
    // An amount is not for editing.
    w->edicion->setChecked(true);
    // The record set throws when a column is refused; through the grid's model the same refusal
    // comes back as false.
    EXPECT_FALSE(g->model()->setData(g->model()->index(fila, g->columnOf("FACTURANUMERO")), QStringLiteral("X"), Qt::EditRole));
    w->edicion->setChecked(false);
    EXPECT_EQ(valor("SELECT FACTURANUMERO FROM FACTURASAJENAS WHERE EMPRESA = 1 AND SERIE = 'ZZ'").toString(), "P-77");

    // Only received invoices.
    w->emitidas->trigger();
    for (int f = 0; f < g->shownRowCount(); ++f) EXPECT_EQ(g->cellValue(f, "TIPOFACTURA").toInt(), 2);
    w->emitidas->trigger();

    g->clearSelection();
    g->restoreDefaultLayout();  // the picture shows the columns as designed
    QTest::qWait(100);
    // The picture in the documentation is overwritten only when the environment variable is set;
    // an ordinary run writes to the temporary folder.
    const QString out = qEnvironmentVariableIsSet("VELMORA_UPDATE_SCREENSHOTS")
                            ? QStringLiteral(VELMORA_SOURCE_DIR "/docs/screenshots/estado-facturacion.png")
                            : QDir::temp().filePath(QStringLiteral("estado-facturacion.png"));
    // Saving an image does not create missing folders.
    QDir().mkpath(QFileInfo(out).absolutePath());
    EXPECT_TRUE(w->grab().toImage().save(out));
    w->close();
}

} // namespace
