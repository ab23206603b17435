// The movement and portfolio lists on the offscreen platform: year and direction filters, the
// years offered, the portfolio date, row colours, deleting one or several movements (through
// the movement window's hook, or the list's own fallback), and the demo company's list.
#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "core/ModulosDatos.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "core/tests/ScriptedDialogs.h"
#include "output/ReportOutput.h"
#include "db/ScriptRunner.h"
#include "testsupport/MismaLectura.h"
#include "testsupport/TestDatabase.h"
#include "testsupport/DemoEmpresa.h"
#include "tools/DemoGenerator.h"
#include "treasury/DModCobro.h"
#include "treasury/ui/AperturaCobro.h"
#include "treasury/ui/CobPrincipal.h"
#include "widgets/GridView.h"
#include "widgets/Permission.h"
#include "base/Reloj.h"

using namespace treasury;

namespace {

// The tests run in a fixed order: empresa() fills the session, movimiento() adds rows, and only
// then is a window opened. A window reads the table when it opens, so rows added later by SQL need
// a refresh to be seen.
class VentanasCobros : public ::testing::Test {
protected:
    // Only a pointer is handed over, so the company that empresa() sets later on the same object
    // is seen without installing the session again.
    void SetUp() override { widgets::setPermissionSession(&sesion); }
    void TearDown() override
    {
        // The hook goes first: the one a test installs captures that test's locals by reference,
        // and they are already gone when TearDown runs.
        InstalaAperturaCobro({});
        // Windows with a parent are left out because the parent deletes them.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!w->parent()) w->deleteLater();
        QApplication::processEvents();
        // processEvents does not run deferred deletions, so they are sent explicitly. Without this
        // the windows and their modules would still exist at the checks below and outlive the
        // session and database they use.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // sesion is a member of the fixture and dies after TearDown, so the global pointer must
        // not keep its address.
        widgets::setPermissionSession(nullptr);
        EXPECT_EQ(BuscaDM("DMCobPrincipal"), nullptr) << "the list module goes with its last window";
        EXPECT_EQ(BuscaDM("DMCarteraPrincipal"), nullptr);
    }
    // The company row must exist before its settings are read. The multiple deletion option is
    // changed only in the copy in memory, not in the database, so reading the settings again would
    // lose it.
    void empresa(bool eliminarMultiple = false)
    {
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (1, 'Principal')");
        ajustes = LeeAjustesEmpresa(database.connection(), 1);
        ajustes.EmpresaViajesPermitirEliminarMultiple = eliminarMultiple;
        sesion.EstableceEmpresa(ajustes);
        // Customer 10 is the one movimiento() puts in each row; the lists take the name they show
        // from here.
        exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE, NIF) VALUES (1, 10, 'Cliente Uno', 'B11111111')");
    }
    // A movement straight into the table.
    void movimiento(int codigo, const char* importe, const QString& vencimiento, int medio = 1, const char* negociacion = nullptr,
                    int cancelado = 0, const char* asiento = "NULL")
    {
        // The amount and `asiento` are pasted as bare SQL, so "77" becomes a number and "NULL" a
        // null. The due date and `negociacion` get quotes here, and an empty date or a null
        // pointer is written as NULL.
        exec(QStringLiteral("INSERT INTO COBRO (EMPRESA, CODIGO, CONTRATIPO, CLICODIGO, MEDIOPAGO, VENCIMIENTO, IMPORTE, BANCO, "
                            "NEGOCIACION, CANCELADO, ASIENTO) VALUES (1, %1, 'Cliente', 10, %2, %3, %4, 1, %5, %6, %7)")
                 .arg(codigo)
                 .arg(medio)
                 .arg(vencimiento.isEmpty() ? QStringLiteral("NULL") : QLatin1Char('\'') + vencimiento + QLatin1Char('\''))
                 .arg(QString::fromLatin1(importe))
                 .arg(negociacion ? QStringLiteral("'%1'").arg(QString::fromLatin1(negociacion)) : QStringLiteral("NULL"))
                 .arg(cancelado)
                 .arg(QString::fromLatin1(asiento)));
    }
    void exec(const QString& sql) { testsupport::exec(database.connection(), sql); }
    void exec(const char* sql) { exec(QString::fromUtf8(sql)); }
    // A NULL result comes back as 0, as with MIN over an empty table.
    int entero(const QString& sql) { return testsupport::scalar(database.connection(), sql).toInt(); }
    // The codes the grid shows, ascending.
    static QList<int> codigos(TFrmCobPrincipal* w)
    {
        QList<int> r;
        for (int i = 0; i < w->grid()->shownRowCount(); ++i) r << w->grid()->cellValue(i, "CODIGO").toInt();
        // Sorted so that the expected lists do not depend on the order of the grid.
        std::sort(r.begin(), r.end());
        return r;
    }
    // Selects whole rows by movement code. focusKey moves the current row, so the indexes are
    // gathered first and the selection is built afterwards from empty. A failed ASSERT leaves only
    // this function: the test itself goes on.
    static void selecciona(TFrmCobPrincipal* w, const QList<int>& codigosFilas)
    {
        QList<QModelIndex> filas;
        for (int c : codigosFilas) {
            ASSERT_TRUE(w->focusKey({{"CODIGO", c}}));
            filas << w->grid()->currentIndex();
        }
        w->grid()->clearSelection();
        for (const QModelIndex& i : filas)
            w->grid()->selectionModel()->select(i, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    static int ano() { return reloj::hoy().year(); }
    // ISO text such as 2026-05-01, which the database accepts as a date literal.
    static QString fecha(int a, int m, int d) { return QDate(a, m, d).toString(Qt::ISODate); }

    // Members are built in this order and destroyed in reverse: the session takes its connections
    // from the database, so the database must come first.
    testsupport::TestDatabase database;
    TContextoSesion sesion{database.connection(), database.connection()};
    TAjustesEmpresa ajustes;
    ScriptedDialogs dialogs;
};

} // namespace

TEST_F(VentanasCobros, FiltrosDeAnoYDireccion)
{
    empresa();
    {
        // Without dated movements the years list holds only "Todos", selected.
        QPointer<TFrmCobPrincipal> w = AbreMovimientosTesoreria(sesion);
        // This opening must come before the movements are inserted, as it checks the list with an
        // empty table.
        EXPECT_EQ(w->anos->count(), 1);
        EXPECT_EQ(w->anos->currentText(), "Todos");
        w->close();
        QApplication::processEvents();
        // Runs the deletions that closing may have queued, so the second opening does not meet a
        // window whose years were read from the empty table.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    movimiento(1, "100", fecha(ano(), 3, 1));
    movimiento(2, "-50", fecha(ano() - 1, 12, 1));
    movimiento(3, "0", QString());   // no due date: every year
    movimiento(4, "-20", fecha(ano(), 6, 1));
    QPointer<TFrmCobPrincipal> w = AbreMovimientosTesoreria(sesion);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    EXPECT_EQ(w->windowTitle(), "Movimientos de tesorería");
    EXPECT_EQ(w->objectName(), "FrmCobPrincipal");
    QStringList anos;
    for (int i = 0; i < w->anos->count(); ++i) anos << w->anos->itemText(i);
    EXPECT_EQ(anos, (QStringList{QString::number(ano() - 1), QString::number(ano()), "Todos"}));
    EXPECT_EQ(w->anos->currentText(), QString::number(ano()));
    struct Caso {
        QString ano;
        bool cobros, pagos;
        QList<int> esperados;
    };
    // Movements 1 and 3 are collections, 2 and 4 payments. The current year gives 1, 3 and 4: 2 is
    // dated last December, while 3 has no date and passes any year.
    const Caso casos[] = {{QString::number(ano()), true, true, {1, 3, 4}},
                          {QString::number(ano() - 1), true, true, {2, 3}},
                          {"Todos", true, true, {1, 2, 3, 4}},
                          {"Todos", true, false, {1, 3}},   // an amount of 0 counts as a collection
                          {"Todos", false, true, {2, 4}},
                          {"Todos", false, false, {}}};
    for (const Caso& c : casos) {
        // Nothing refreshes the list between these changes and the reading of the codes, so the
        // three controls must apply the filter themselves, at once.
        w->anos->setCurrentText(c.ano);
        w->cobros->setChecked(c.cobros);
        w->pagos->setChecked(c.pagos);
        EXPECT_EQ(codigos(w), c.esperados) << c.ano.toStdString() << c.cobros << c.pagos;
    }
    w->close();
}

// Every movement read in pieces side by side is what the same list reads on through its cursor,
// codes given by the generator and past it (an import) alike.
TEST_F(VentanasCobros, LaListaEnteraLeidaPorPartesIgualQueSeguida)
{
    empresa();
    // Of 3000 turns, the 333 multiples of 9 are skipped, which leaves gaps in N. Up to 2500 the
    // code is NULL for the generator to fill; above that it is 7000 + N. One row in five of the
    // sequence has no due date and odd N are payments. SET TERM keeps the semicolons inside the
    // block from ending the statement.
    db::ScriptRunner::run(database.connection(), QStringLiteral("SET TERM ^ ;\n" "EXECUTE BLOCK AS DECLARE N INTEGER = 1; BEGIN WHILE (N <= 3000) DO BEGIN "
                        "IF (MOD(N, 9) <> 0) THEN INSERT INTO COBRO (EMPRESA, CODIGO, CONTRATIPO, CLICODIGO, MEDIOPAGO, VENCIMIENTO, "
                        "IMPORTE, BANCO, CANCELADO) VALUES (1, IIF(:N > 2500, 7000 + :N, NULL), 'Cliente', 10, 1, "
                        "IIF(MOD(:N, 5) = 0, NULL, DATEADD(MOD(:N, 700) DAY TO DATE '%1-01-01')), IIF(MOD(:N, 2) = 0, :N, -:N), 1, 0); "
                        "N = N + 1; END END" "^\nSET TERM ; ^\n").arg(ano() - 1));
    QPointer<TFrmCobPrincipal> w = AbreMovimientosTesoreria(sesion);
    // The dates spread over 700 days from January of last year, so a single year would hide part
    // of the rows.
    w->anos->setCurrentText(QStringLiteral("Todos"));
    db::RecordSet& r = *w->grid()->records();
    // Proves that part of the list is still unread; otherwise fetchAll would have nothing to do
    // and the comparison would show nothing.
    ASSERT_TRUE(r.canFetchMore());
    r.fetchAll();
    ASSERT_EQ(r.rowCount(), 3000 - 333);
    // Copied out before the same record set is read again for the comparison.
    const std::vector<QVariantList> porPartes = testsupport::filasDe(r);
    // The same list read on through its cursor.
    testsupport::esperaIgualLeidaSeguida(porPartes, r, 200);
    // N = 3000 is not a multiple of 9, so it is stored, with code 7000 + 3000 = 10000.
    EXPECT_EQ(porPartes.back()[r.fieldIndex("CODIGO")].toInt(), 10000);
    EXPECT_EQ(porPartes.front()[r.fieldIndex("CONTRANOMBRE")].toString(), QStringLiteral("Cliente Uno"));
    w->close();
}

TEST_F(VentanasCobros, CarteraEnUnaFechaYColores)
{
    empresa();
    movimiento(1, "100", fecha(2026, 5, 1), 3, "2026-05-10");   // promissory note negotiated on 10 May
    movimiento(2, "200", fecha(2026, 5, 1), 3);                 // never negotiated
    movimiento(3, "300", fecha(2026, 5, 1), 1);                 // transfer: not a portfolio instrument
    movimiento(4, "400", fecha(2026, 5, 1), 6, nullptr, 1);     // bill of exchange, cancelled
    QPointer<TFrmCobPrincipal> w = AbreCartera(sesion);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    EXPECT_EQ(w->windowTitle(), "Cartera");
    EXPECT_EQ(w->fechaCartera->date(), reloj::hoy());
    struct Caso {
        QDate dia;
        QList<int> esperados;
    };
    // Movement 1, negotiated on the 10th, is still in the portfolio that day and leaves it on the
    // 11th. Cancelled movement 4 stays, and movement 3 never enters. The due date of 1 May,
    // earlier than the three days, removes nothing.
    for (const Caso& c : {Caso{QDate(2026, 5, 9), {1, 2, 4}}, Caso{QDate(2026, 5, 10), {1, 2, 4}}, Caso{QDate(2026, 5, 11), {2, 4}}}) {
        w->fechaCartera->setDate(c.dia);
        EXPECT_EQ(codigos(w), c.esperados) << c.dia.toString().toStdString();
    }
    // The listing's rows are the grid's, in its order (by due date), with the listing's fields.
    exec("UPDATE COBRO SET VENCIMIENTO = '2026-04-01', PAGARENUMERO = 5, PAGARENUMERODC = 4 WHERE CODIGO = 4");
    // The update went straight to the table, so the list must be read again. The date is still 11
    // May from the loop, which leaves movements 4 and 2; 4 now comes first because it is due in
    // April.
    w->AplicaFiltros();
    std::unique_ptr<db::RecordSet> datos = w->DatosCartera();
    ASSERT_EQ(datos->rowCount(), 2);
    datos->first();
    EXPECT_EQ(datos->asInt("CODIGO"), 4);
    EXPECT_EQ(datos->asString("PAGARENUMEROSTRING"), "5-4");
    // Nothing is assigned to it, so the whole amount is pending even though it is cancelled.
    EXPECT_EQ(datos->asCurrency("IMPORTEPENDIENTE"), Currency::fromInt(400));
    datos->next();
    EXPECT_EQ(datos->asInt("CODIGO"), 2);
    EXPECT_EQ(datos->asString("CONTRANOMBRE"), "Cliente Uno");
    EXPECT_FALSE(w->ImprimeCartera());   // no portfolio listing model in this company
    EXPECT_EQ(dialogs.shown.last().text, "No hay ningún modelo de listado de cartera para esta empresa.");
    {
        // With a model: the title goes to the report as printed text, without quotes around it.
        QTemporaryDir carpeta;
        const QString plantilla = carpeta.filePath(QStringLiteral("cartera.vlr"));
        QFile f(plantilla);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The title is the only text in this model, so whatever is drawn comes from the parameter.
        f.write("<report><parameter name=\"FiltroTexto\" default=\"\"/><band type=\"title\" height=\"5\">"
                "<text x=\"0\" y=\"0\" w=\"100\" h=\"5\">[FiltroTexto]</text></band></report>");
        // Closed before printing so that the whole model is on disk when the report reads it.
        f.close();
        exec(QStringLiteral("INSERT INTO INFORMESIMPRESION (EMPRESA, CODIGO, NOMBRE, RUTA, TIPO, COPIAS, DESACTIVADO, PORDEFECTO) "
                            "VALUES (1, 900, 'Cartera', '%1', 48, 1, 0, 1)").arg(plantilla));
        // Collects the text drawn on the pages in place of showing it. PrintDocument does nothing,
        // so a listing sent there and not to the preview would leave `texto` empty and fail the
        // check.
        struct Vista : IReportOutput {
            QString texto;
            void Preview(const report::ReportDocument& d, TVelMultiprint&) override
            {
                for (const report::Page& p : d.pages)
                    for (const report::DrawItem& it : p.items) texto += it.text;
            }
            void PrintDocument(const report::ReportDocument&, int, const QString&) override {}
        } vista;
        IReportOutput* anterior = ReportOutput();
        InstalaReportOutput(&vista);
        w->fechaCartera->setDate(QDate(2026, 5, 10));
        const bool impreso = w->ImprimeCartera();
        // Restored before the checks: `vista` is local to this block and the global pointer must
        // not outlive it.
        InstalaReportOutput(anterior);
        EXPECT_TRUE(impreso);
        EXPECT_EQ(vista.texto, QStringLiteral("Cartera en fecha 10/05/2026"));
        exec("DELETE FROM INFORMESIMPRESION WHERE CODIGO = 900");
    }
    // Nothing assigned: pending amounts in light red; the cancelled one grey.
    ASSERT_TRUE(w->focusKey({{"CODIGO", 2}}));
    EXPECT_EQ(w->grid()->rowStyle(w->grid()->currentIndex().row()).background, QColor(255, 153, 153));
    ASSERT_TRUE(w->focusKey({{"CODIGO", 4}}));
    // This movement also has its 400 pending, so grey for cancelled wins over red for pending.
    EXPECT_EQ(w->grid()->rowStyle(w->grid()->currentIndex().row()).background, QColor(170, 170, 170));
    w->close();
}

TEST_F(VentanasCobros, EliminarVariosSoloConLaOpcionDeLaEmpresa)
{
    empresa(false);
    for (int c : {1, 2, 3}) movimiento(c, "10", fecha(ano(), 1, c));
    QPointer<TFrmCobPrincipal> w = AbreMovimientosTesoreria(sesion);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    selecciona(w, {3, 1, 2});
    w->eliminar->trigger();
    // An ASSERT because the next line takes the last box, which must exist.
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown.last().text, "No es posible eliminar múltiples movimientos de tesorería.");
    EXPECT_EQ(entero("SELECT COUNT(*) FROM COBRO"), 3);
    w->close();
}

TEST_F(VentanasCobros, EliminarVariosPorLaVentanaDelMovimiento)
{
    empresa(true);
    for (int c : {1, 2, 3}) movimiento(c, "10", fecha(ano(), 1, c));
    QList<int> recibidos;
    bool confirmar = true;
    int refrescos = 0;
    TAperturaCobro apertura;
    // Stands in for the movement window: it notes what the list passes, deletes the rows itself
    // and calls the list back. Without the call to `refrescar` the grid would go on showing the
    // deleted movements.
    apertura.eliminar = [&](QWidget*, const QList<int>& codigos, bool c, TAperturaCobro::Refrescar refrescar) {
        recibidos = codigos;
        confirmar = c;
        for (int codigo : codigos) testsupport::exec(database.connection(), QStringLiteral("DELETE FROM COBRO WHERE CODIGO = %1").arg(codigo));
        ++refrescos;
        refrescar(QVariant());
    };
    InstalaAperturaCobro(apertura);
    QPointer<TFrmCobPrincipal> w = AbreMovimientosTesoreria(sesion);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    selecciona(w, {3, 1});
    // Answers are queued before the action because the question is asked and answered inside
    // trigger().
    dialogs.answer(7);   // No
    w->eliminar->trigger();
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown.last().text, "¿Seguro que desea eliminar los 2 movimientos de tesorería seleccionados?");
    EXPECT_EQ(dialogs.shown.last().defaultButton(), 2);
    EXPECT_TRUE(recibidos.isEmpty());
    selecciona(w, {3, 1});
    dialogs.answer(6);   // Yes
    w->eliminar->trigger();
    // The rows were selected as 3, 1, so this order can only come from the list.
    EXPECT_EQ(recibidos, (QList<int>{1, 3}));   // in the grid's order
    // It started as true, so the false comes from the call: the list has already asked and the
    // hook need not ask again.
    EXPECT_FALSE(confirmar);
    EXPECT_EQ(refrescos, 1);
    EXPECT_EQ(codigos(w), QList<int>{2});
    w->close();
}

TEST_F(VentanasCobros, SinVentanaDelMovimientoSeEliminaPorElModuloYSeRechazaElContabilizado)
{
    empresa(true);
    movimiento(1, "10", fecha(ano(), 1, 1));
    movimiento(2, "10", fecha(ano(), 1, 2), 1, nullptr, 0, "77");   // posted
    // Gives movement 1 an assignment line, to see that deleting the movement takes its lines
    // along.
    exec("INSERT INTO COBROVENCIMIENTO (EMPRESA, COBCODIGO, VTOFACTIPO, VTOFACANO, VTOFACSERIE, VTOFACNUMERO, VTOCODIGOVENCIMIENTO, IMPORTE) "
         "VALUES (1, 1, 'COB', 0, '', 2, 0, 0)");
    QPointer<TFrmCobPrincipal> w = AbreMovimientosTesoreria(sesion);
    // One movement that can be deleted and one that cannot: the refusal of 2 must not undo the
    // deletion of 1.
    selecciona(w, {1, 2});
    dialogs.answer(6);
    w->eliminar->trigger();
    EXPECT_EQ(entero("SELECT COUNT(*) FROM COBRO WHERE CODIGO = 1"), 0);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM COBROVENCIMIENTO"), 0);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM COBRO WHERE CODIGO = 2"), 1);
    // The texts are searched together because the confirmation question is among them and the
    // place of the notice is not fixed.
    EXPECT_TRUE(dialogs.texts().join("|").contains("ya ha sido contabilizado")) << dialogs.texts().join("|").toStdString();
    EXPECT_EQ(codigos(w), QList<int>{2});
    w->close();
}

TEST_F(VentanasCobros, ListaDeLaEmpresaDeDemostracion)
{
    testsupport::llenaDemo(database.connection());
    // The demo's own treasury is emptied so that the list holds just the movements made below,
    // which the row count relies on.
    testsupport::vaciaTesoreriaDemo(database.connection());
    sesion.EstableceEmpresa(LeeAjustesEmpresa(database.connection(), 1));
    // Movements built through the data module on the demo company's open due dates.
    const QList<QVariantMap> vtos = [&] {
        QList<QVariantMap> r;
        db::Transaction t(database.connection(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
        db::Query q(t, QStringLiteral("SELECT FIRST 12 V.FACANO, V.FACSERIE, V.FACNUMERO, V.CODIGOVENCIMIENTO, F.CLICODIGO, V.IMPORTE "
                                      "FROM FACVENCIMIENTO V JOIN FACTURAS F ON F.EMPRESA = V.EMPRESA AND F.ANO = V.FACANO "
                                      "AND F.SERIE = V.FACSERIE AND F.NUMERO = V.FACNUMERO WHERE V.EMPRESA = 1 AND V.IMPORTE > 0 "
                                      "ORDER BY V.VTOTEORICO DESC"));
        q.execute();
        while (q.next()) {
            QVariantMap m;
            for (int i = 0; i < q.fieldCount(); ++i) m.insert(q.field(i).name(), q.field(i).asVariant());
            r << m;
        }
        return r;
    }();
    ASSERT_FALSE(vtos.isEmpty()) << "the demo company has issued invoices";
    const int banco = entero("SELECT MIN(CODIGO) FROM CUENTASBANCOSEMPRESA WHERE EMPRESA = 1");
    int n = 0;
    for (const QVariantMap& v : vtos) {
        TDMCobCobro dm(sesion);
        dm.NuevoCobro();
        dm.Cobro().setValue("CLICODIGO", v.value("CLICODIGO"));
        dm.Cobro().setValue("MEDIOPAGO", (n % 3 == 0) ? 3 : 1);
        // Without bank accounts MIN gives NULL, read as 0, and bank 1 is used.
        dm.Cobro().setValue("BANCO", banco > 0 ? banco : 1);
        const Currency total = v.value("IMPORTE").value<Currency>();
        // Movements 1, 5 and 9, counting from 0, are assigned only half their amount; number 5 is
        // also cancelled below.
        const Currency pagado = (n % 4 == 1) ? Currency::fromRaw(total.raw() / 2) : total;   // some partly assigned
        dm.Cobro().setValue("IMPORTE", QVariant::fromValue(total));
        dm.Cobro().setValue("VENCIMIENTO", reloj::hoy().addDays(n * 3 - 10));
        dm.NuevoVencimiento("FAC", v.value("FACANO").toInt(), v.value("FACSERIE").toString(), v.value("FACNUMERO").toInt(),
                            v.value("CODIGOVENCIMIENTO").toInt(), pagado, QString(), QDate());
        if (n == 5) dm.Cobro().setValue("CANCELADO", 1);
        dialogs.answer(6);
        ASSERT_TRUE(dm.GuardarCobro(QString(), false)) << MensajePendienteActual().texto.toStdString();
        ++n;
    }
    TFrmCobPrincipal* w = AbreMovimientosTesoreria(sesion);
    w->resize(1250, 420);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    // Keeps the picture independent of any saved column layout.
    w->grid()->restoreDefaultLayout();
    w->anos->setCurrentText("Todos");
    // Lets pending events and painting finish before the window is captured.
    QTest::qWait(100);
    ASSERT_EQ(w->grid()->shownRowCount(), vtos.size());
    // The picture in the source tree is replaced only when the variable is set, whatever its
    // value; an ordinary run writes to the temporary folder.
    const QString out = qEnvironmentVariableIsSet("VELMORA_UPDATE_SCREENSHOTS")
                            ? QStringLiteral(VELMORA_SOURCE_DIR "/docs/screenshots/movimientos-tesoreria.png")
                            : QDir::temp().filePath(QStringLiteral("movimientos-tesoreria.png"));
    // Saving an image does not create missing folders.
    QDir().mkpath(QFileInfo(out).absolutePath());
    EXPECT_TRUE(w->grab().toImage().save(out));
    w->close();
}
