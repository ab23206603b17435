// The received-invoice list and search over a real database: years and kinds, search criteria,
// repositioning on a found invoice, deleting several, row looks and the picture of the list.
#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <tuple>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStyledItemDelegate>
#include <QTemporaryDir>
#include <QTest>

#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "core/tests/ScriptedDialogs.h"
#include "core/ui/PreferenciasUsuario.h"
#include "db/RecordSet.h"
#include "db/ScriptRunner.h"
#include "testsupport/MismaLectura.h"
#include "testsupport/TestDatabase.h"
#include "sales/ListaFacturas.h"
#include "treasury/DModCobro.h"
#include "treasury/ui/BusquedaFacturasAjenas.h"
#include "treasury/ui/CobCobro.h"
#include "treasury/ui/FacturasAjenasPrincipal.h"
#include "widgets/GridView.h"
#include "widgets/Permission.h"
#include "widgets/VelEditComboButton.h"

using namespace treasury;

namespace {

// Each test gets its own database, session and config folder. The windows under test read through
// the session, which shares the fixture's connection, so a row written with exec() is what a
// window built afterwards finds. Windows are driven through their widgets and actions, and results
// are checked in the grid, in the pending notice, in the scripted dialogs or by reading the table
// again.
class FacturasAjenasPrincipal : public ::testing::Test {
protected:
    // The order counts: the config folder is redirected and the permission session set before a
    // test builds its first window, and company 1 is inserted before its settings are read and
    // handed to the session.
    void SetUp() override
    {
        // Grid layouts the windows store go to a hive of this test only.
        configAnterior = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        // A pointer to a fixture member goes into state that outlives the test, so TearDown has to
        // reset it to null.
        widgets::setPermissionSession(&sesion);
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (1, 'Principal')");
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (2, 'Otra')");
        // The fixture keeps its own copy of the settings. A test that needs others changes this
        // copy, passes it to EstableceEmpresa again and only then builds its window.
        ajustes = LeeAjustesEmpresa(database.connection(), 1);
        sesion.EstableceEmpresa(ajustes);
        // Supplier 1 and carrier 5 are the issuers that the invoices below refer to by kind and
        // code. Their names are what the issuer checks expect, so renaming them here breaks those
        // checks.
        exec("INSERT INTO PROVEEDORES (EMPRESA, CODIGO, NOMBRE, NIF, ESACREEDOR) VALUES (1, 1, 'Recambios Turia', 'B46000001', 0)");
        exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE) VALUES (1, 5, 'Transportes Albufera')");
    }
    // Undoes the global state in an order that lets the remaining windows die while the session
    // and the database connection still exist, as both are members destroyed only after this
    // method.
    void TearDown() override
    {
        // The installed actions may hold lambdas that capture locals of the finished test by
        // reference, as the deletion test does with its list of keys, so they are replaced by
        // empty ones.
        InstalaAccionesFacturasAjenas({});
        // Windows on a test's stack are already gone here. This catches those left on the heap,
        // such as the payment window or one whose test stopped at a failed ASSERT.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!w->parent()) w->deleteLater();
        QApplication::processEvents();
        // processEvents() does not deliver deferred deletions when called outside a running event
        // loop, so they are sent explicitly. Without this the windows would outlive the connection
        // they read from.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Reset only after the windows are destroyed, so that none of them runs its closing code
        // without a permission session.
        widgets::setPermissionSession(nullptr);
        qputenv("XDG_CONFIG_HOME", configAnterior);
    }
    // 2024: 1 supplier with two lines, 2 carrier (effect entry 77), 4 (entry 99);
    // 2023: 3 expense without lines (payment entry 88); another company's invoice.
    void facturas()
    {
        factura(1, 2024, "'Proveedor', 1, 'F-100', '2024-03-10', 100, 121, NULL, NULL, NULL, 0, 'F'");
        factura(2, 2024, "'Transportista', 5, 'T-7', '2024-04-02', 400, 500, NULL, 77, NULL, 0, 'T'");
        factura(4, 2024, "'Proveedor', 1, 'F-400', '2024-05-20', 50, 60.5, 99, NULL, NULL, 0, 'F'");
        factura(3, 2023, "'Proveedor', 1, 'F-300', '2023-12-01', 20, 24.2, NULL, NULL, 88, 1, 'T'");
        // Same year, series, number and supplier number as invoice 1 of company 1. A list or
        // search that forgot to filter by company would show it as an extra row, for example for
        // the text "f-1".
        exec("INSERT INTO FACTURASAJENAS (EMPRESA, ANO, SERIE, NUMERO, FACTURANUMERO, TOTAL) VALUES (2, 2024, 'R', 1, 'F-100', 121)");
        // Both lines of invoice 1 contain "aceite", which lets the search by concept prove that an
        // invoice is listed once however many lines match. Invoice 3 is left without lines to
        // prove that a missing line does not hide an invoice.
        for (const char* l : {"(1, 2024, 'R', 1, 1, 'Filtros de aceite')", "(1, 2024, 'R', 1, 2, 'Aceite de motor')",
                              "(1, 2024, 'R', 2, 1, 'Transporte 2024/7')", "(1, 2024, 'R', 4, 1, 'Neumáticos')"})
            exec(QStringLiteral("INSERT INTO FACTURASAJENASLINEAS (EMPRESA, ANO, SERIE, NUMERO, CODIGOLINEA, CONCEPTO) VALUES %1")
                     .arg(QString::fromUtf8(l)));
    }
    // `valores` is a raw SQL fragment with the eleven values from TIPOPROVEEDOR to PAGADO, in the
    // order of the column list and with its own quotes. It is put in by the last arg(), so a
    // percent sign inside it is not taken for a placeholder.
    void factura(int numero, int ano, const char* valores)
    {
        exec(QStringLiteral("INSERT INTO FACTURASAJENAS (EMPRESA, ANO, SERIE, NUMERO, TIPOPROVEEDOR, ACREPROVCODIGO, FACTURANUMERO, "
                            "FECHA, BASEIMPONIBLE, TOTAL, ASIENTO, ASIENTOEFECTO, ASIENTOPAGO, GASTOSINFACTURA, PAGADO) "
                            "VALUES (1, %1, 'R', %2, %3)").arg(ano).arg(numero).arg(QString::fromUtf8(valores)));
    }
    // Drops the pending notice and the boxes seen.
    void limpia()
    {
        // The notice goes first and the list is cleared after it, so that a box raised by showing
        // the notice is dropped too.
        MuestraMensajePendiente();
        dialogs.shown.clear();
    }
    void exec(const QString& sql) { testsupport::exec(database.connection(), sql); }
    // Literals are read as UTF-8, which keeps accented values such as 'Neumáticos' intact on their
    // way to the database.
    void exec(const char* sql) { exec(QString::fromUtf8(sql)); }
    // Takes the rows the grid shows, after its filters, and sorts them, so callers compare which
    // invoices are listed and not their order.
    static QList<int> numeros(const widgets::GridView* g)
    {
        QList<int> r;
        for (int i = 0; i < g->shownRowCount(); ++i) r << g->cellValue(i, "NUMERO").toInt();
        std::sort(r.begin(), r.end());
        return r;
    }
    static QStringList textos(const QComboBox* c)
    {
        QStringList r;
        for (int i = 0; i < c->count(); ++i) r << c->itemText(i);
        return r;
    }
    // `filas` holds invoice numbers of 2024, not row positions. Each one is focused to learn its
    // index, and the selection is built only once all are known, because focusing a row moves the
    // current one and can change what is selected.
    static void selecciona(TfrmFacturasAjenasPrincipal* w, const QList<int>& filas)
    {
        QList<QModelIndex> indices;
        for (int n : filas) {
            // This ASSERT leaves only the helper: the calling test carries on with whatever was
            // selected before.
            ASSERT_TRUE(w->focusKey({{"EMPRESA", 1}, {"ANO", 2024}, {"SERIE", "R"}, {"NUMERO", n}}));
            indices << w->grid()->currentIndex();
        }
        // Removes what the focusing left selected. The loop below then adds whole rows without
        // replacing the earlier ones, so {4, 1, 2} ends as three selected rows.
        w->grid()->clearSelection();
        for (const QModelIndex& i : indices) w->grid()->selectionModel()->select(i, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    // Types a value into a cell of that invoice of 2024, as the grid's editor hands it over.
    static bool edita(TfrmFacturasAjenasPrincipal& w, int numero, const char* campo, const QVariant& valor)
    {
        EXPECT_TRUE(w.focusKey({{"EMPRESA", 1}, {"ANO", 2024}, {"SERIE", "R"}, {"NUMERO", numero}}));
        // The row is the one just focused and the column is looked up by field name, so the helper
        // does not depend on the sort order or on the column layout.
        const QModelIndex i = w.grid()->model()->index(w.grid()->currentIndex().row(), w.grid()->columnOf(QString::fromLatin1(campo)));
        // The result is the model's own answer: false means that the list refused the value, which
        // tests use to check cells that cannot be edited.
        return w.grid()->model()->setData(i, valor, Qt::EditRole);
    }
    // Asks the grid's delegate directly for an editor, without opening one on screen; a null
    // editor means the column is read-only at that moment. It looks at row 0, so the list must
    // have at least one row.
    static bool tieneEditor(TfrmFacturasAjenasPrincipal& w, const char* campo)
    {
        const QModelIndex i = w.grid()->model()->index(0, w.grid()->columnOf(QString::fromLatin1(campo)));
        QWidget* editor = w.grid()->itemDelegate()->createEditor(w.grid()->viewport(), QStyleOptionViewItem(), i);
        delete editor;
        return editor != nullptr;
    }
    // Reads the stored value from the table, not from the grid, so it shows what was really
    // written. `campo` is pasted into the SELECT, so an expression such as
    // CHAR_LENGTH(OBSERVACIONES) works as well as a column name.
    QVariant valor(const char* campo, int numero)
    {
        return testsupport::scalar(database.connection(), QStringLiteral("SELECT %1 FROM FACTURASAJENAS WHERE EMPRESA = 1 AND ANO = 2024 "
                                                                         "AND SERIE = 'R' AND NUMERO = %2").arg(QString::fromLatin1(campo)).arg(numero));
    }

    QTemporaryDir config;
    QByteArray configAnterior;
    testsupport::TestDatabase database;
    // Built from the connection of `database`, so it must stay declared after it: members are
    // constructed in this order and destroyed in the reverse one.
    TContextoSesion sesion{database.connection(), database.connection()};
    TAjustesEmpresa ajustes;
    ScriptedDialogs dialogs;
};

// Covers the year selector with and without invoices, the texts of coded columns and the two kind
// filters, which act on the list as soon as they are toggled.
TEST_F(FacturasAjenasPrincipal, YearsAndKinds)
{
    {
        TfrmFacturasAjenasPrincipal vacia(sesion);
        EXPECT_EQ(textos(vacia.anos), QStringList{"Todos"});
        EXPECT_EQ(vacia.anos->currentText(), QStringLiteral("Todos"));
    }
    facturas();
    // The years are those present when the window is built, so a second window is needed to see
    // 2023 and 2024.
    TfrmFacturasAjenasPrincipal w(sesion);
    EXPECT_EQ(textos(w.anos), (QStringList{"2023", "2024", "Todos"}));
    EXPECT_EQ(w.anos->currentText(), QStringLiteral("2024")) << "the current year has none: the last one";
    EXPECT_EQ(numeros(w.grid()), (QList<int>{1, 2, 4}));
    // Coded columns show their texts.
    const QLocale es(QLocale::Spanish, QLocale::Spain);
    // Formats a value through the delegate of its column, exactly as the grid paints it, without
    // needing an invoice that holds that code. The cast relies on the column having a delegate of
    // its own, so use it only for coded columns.
    auto texto = [&](const char* campo, const QVariant& v) {
        return static_cast<QStyledItemDelegate*>(w.grid()->itemDelegateForColumn(w.grid()->columnOf(QString::fromLatin1(campo))))->displayText(v, es);
    };
    EXPECT_EQ(texto("SIIESTADOREGISTRO", 1), QStringLiteral("Aceptado con errores"));
    // A missing code has to give an empty cell and not the text of some default state.
    EXPECT_EQ(texto("SIIESTADOREGISTRO", QVariant()), QString());
    EXPECT_EQ(texto("INCIDENCIAS", 2), QStringLiteral("Incidencias pendientes"));
    w.anos->setCurrentText(QStringLiteral("Todos"));
    // Changing a combo box from code does not emit activated(), which Qt sends only for a choice
    // of the user, so the test emits it to make the list read the new year.
    emit w.anos->activated(w.anos->currentIndex());
    // Invoice 3 is the only one with GASTOSINFACTURA = 1. Both boxes off must list the same four
    // invoices as both on: no kind chosen means no filter, not an empty list.
    const struct {
        bool facturas, gastos;
        QList<int> numeros;
    } casos[] = {{true, true, {1, 2, 3, 4}}, {true, false, {1, 2, 4}}, {false, true, {3}}, {false, false, {1, 2, 3, 4}}};
    for (const auto& c : casos) {
        SCOPED_TRACE(testing::Message() << c.facturas << c.gastos);
        // The boxes change one after the other, so going from the second case to the third passes
        // through both off. Only the state after the second change is checked.
        w.facturas->setChecked(c.facturas);
        w.gastos->setChecked(c.gastos);
        EXPECT_EQ(numeros(w.grid()), c.numeros);
    }
}

// Runs the search form without its window being shown: each case fills the fields, searches and
// compares the invoice numbers in the order the query returns them.
TEST_F(FacturasAjenasPrincipal, SearchCriteria)
{
    facturas();
    TfrmFacturaAjenaBusqueda d(sesion);
    EXPECT_EQ(d.buscaPor->currentText(), QStringLiteral("Número de factura"));
    // The year is widened once for all the cases; otherwise invoice 3, of 2023, could not appear
    // in the results.
    d.anos->setCurrentText(QStringLiteral("Todos"));
    // `criterio` is the position in the buscaPor combo, so reordering its entries changes what
    // these cases test. The expected numbers are in result order: 3 comes first because it belongs
    // to 2023, followed by 1, 2 and 4 of 2024. Both amount limits are inclusive: from 60,50 to 121
    // finds the totals 60.5 (invoice 4) and 121 (invoice 1), while 24.2 and 500 stay out.
    const struct {
        int criterio;
        const char *texto, *desde, *hasta, *tipo, *emisor;
        bool ok;
        QList<int> numeros;
    } casos[] = {
        {4, "", "", "", "", "", true, {3, 1, 2, 4}},           // empty number: every invoice, with or without lines
        {4, "f-1", "", "", "", "", true, {1}},
        {8, "ACEITE", "", "", "", "", true, {1}},               // two lines match, listed once
        {7, "77", "", "", "", "", true, {2}},                   // effect entry
        {7, "88", "", "", "", "", true, {3}},                   // payment entry
        {7, "99", "", "", "", "", true, {4}},                   // invoice entry
        {0, "", "100", "", "", "", true, {1}},                  // the first amount alone: that exact amount
        {5, "", "60,50", "500", "", "", true, {1, 2, 4}},
        {5, "", "60,50", "121", "", "", true, {1, 4}},
        {5, "", "abc", "", "", "", false, {}},
        {1, "", "", "", "Proveedor", "", false, {}},            // no issuer: the warning
        {1, "", "", "", "Transportista", "5", true, {2}},
        {1, "", "", "", "Proveedor", "1", true, {3, 1, 4}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(testing::Message() << c.criterio << " " << c.texto << c.desde << c.emisor);
        // Without this, the notice of an earlier rejected case could satisfy the check of a later
        // one.
        limpia();
        d.buscaPor->setCurrentIndex(c.criterio);
        d.busqueda->setText(QString::fromUtf8(c.texto));
        d.importeDesde->setText(QString::fromUtf8(c.desde));
        d.importeHasta->setText(QString::fromUtf8(c.hasta));
        // An empty kind leaves the combo as the previous case set it, whereas the issuer code is
        // overwritten in each case, with an empty text if need be.
        if (*c.tipo) d.tipoEmisor->setCurrentText(QString::fromLatin1(c.tipo));
        d.emisor->SetValue(QString::fromLatin1(c.emisor));
        EXPECT_EQ(d.Buscar(), c.ok);
        if (!c.ok) {
            EXPECT_EQ(MensajePendienteActual().texto, QStringLiteral("Debe introducir valores adecuados para realizar la búsqueda."));
            // A rejected search must also close the results of the search before it: the case with
            // "abc" follows one that found two invoices, and those must not remain on offer.
            EXPECT_FALSE(d.Resultados().isOpen());
            continue;
        }
        QList<int> n;
        for (int i = 0; i < d.Resultados().rowCount(); ++i) n << d.Resultados().valueAt(i, d.Resultados().fieldIndex("NUMERO")).toInt();
        // Compared unsorted, unlike the grid checks, so this also fixes the order by year and
        // number.
        EXPECT_EQ(n, c.numeros);
    }
    // Picking a row gives its key, issuer and amounts.
    d.buscaPor->setCurrentIndex(4);
    // The issuer fields still hold supplier 1 from the last case, yet T-7 of carrier 5 must be
    // found: the search by invoice number takes no notice of them.
    d.busqueda->setText(QStringLiteral("T-7"));
    ASSERT_TRUE(d.Buscar());
    d.Elige(0);
    // The key carries year, series and number but no company, the same form the list uses for its
    // selected invoices.
    EXPECT_EQ(d.FacturaSeleccionada, (QVariantMap{{"ANO", 2024}, {"SERIE", "R"}, {"NUMERO", 2}}));
    EXPECT_EQ(d.EmisorTipo, QStringLiteral("Transportista"));
    EXPECT_EQ(d.EmisorCodigo, 5);
    EXPECT_EQ(d.EmisorRazonSocial, QStringLiteral("Transportes Albufera"));
    EXPECT_EQ(d.Total, Currency::fromInt(500));
    EXPECT_EQ(d.BaseImponible, Currency::fromInt(400));
}

// The list starts on 2024 and the search picks an invoice of 2023. The list has to switch to a
// year setting that contains the hit before it can place itself on the row.
TEST_F(FacturasAjenasPrincipal, AHitOutsideTheYearShownListsAllYears)
{
    facturas();
    TfrmFacturasAjenasPrincipal w(sesion);
    ASSERT_EQ(w.anos->currentText(), QStringLiteral("2024"));
    QString tipoBuscado;
    // Takes the place of showing the search form. It works the form as a user would and returns
    // true only if a row was picked; false stands for a cancelled search.
    w.muestraBusqueda = [&](TfrmFacturaAjenaBusqueda& d) {
        // Takes the place of the issuer search: it notes the kind it was asked for and answers
        // with code 1, which the form then uses as the issuer.
        d.buscaEmisor = [&](const QString& tipo) {
            tipoBuscado = tipo;
            return 1;
        };
        d.buscaPor->setCurrentIndex(1);
        // The kind has to be chosen before the button is pressed, since it is what the issuer
        // search receives.
        d.tipoEmisor->setCurrentText(QStringLiteral("Proveedor"));
        emit d.emisor->ButtonClick();   // the search of the issuer's own kind
        d.anos->setCurrentText(QStringLiteral("2023"));
        // Supplier 1 has invoices 1, 3 and 4, but only 3 belongs to 2023. One row therefore proves
        // that the issuer and the year are applied together.
        if (!d.Buscar() || d.Resultados().rowCount() != 1) return false;
        d.Elige(0);
        return true;
    };
    w.Buscar();
    EXPECT_EQ(tipoBuscado, QStringLiteral("Proveedor"));
    EXPECT_EQ(w.anos->currentText(), QStringLiteral("Todos"));
    EXPECT_EQ(w.currentKey().value("NUMERO").toInt(), 3);
    EXPECT_EQ(w.FacturasSeleccionadas(), (QList<QVariantMap>{{{"ANO", 2023}, {"SERIE", "R"}, {"NUMERO", 3}}}));
}

// Runs the same deletion twice, first with the company setting off and then with it on. The
// installed action only notes the keys it gets, so the invoices stay in the database for the
// second round.
TEST_F(FacturasAjenasPrincipal, DeletingSeveralOnlyWithTheCompanySetting)
{
    facturas();
    QList<QVariantMap> eliminadas;
    TAccionesFacturasAjenas a;
    a.eliminar = [&](const QList<QVariantMap>& claves) { eliminadas = claves; };
    InstalaAccionesFacturasAjenas(a);
    for (bool permitir : {false, true}) {
        SCOPED_TRACE(permitir);
        ajustes.EmpresaViajesPermitirEliminarMultiple = permitir;
        // The session gets the changed settings before the window is built in this same round.
        sesion.EstableceEmpresa(ajustes);
        limpia();
        TfrmFacturasAjenasPrincipal w(sesion);
        // Selected in the order 4, 1, 2 on purpose: the keys handed over below must come as 1, 2,
        // 4.
        selecciona(&w, {4, 1, 2});
        // The answer is set before the action is triggered because the question is asked and
        // answered inside trigger().
        dialogs.answer(6);
        w.eliminar->trigger();
        // With the setting off the attempt ends in a notice: no question is asked and the delete
        // action is not called.
        if (!permitir) {
            EXPECT_EQ(MensajePendienteActual().texto, QStringLiteral("No es posible eliminar múltiples facturas recibidas."));
            EXPECT_TRUE(eliminadas.isEmpty());
            EXPECT_TRUE(dialogs.shown.isEmpty());
            continue;
        }
        // One question covers the three invoices. The ASSERT also protects the access to the first
        // box below.
        ASSERT_EQ(dialogs.shown.size(), 1);
        EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("¿Seguro que desea eliminar las 3 facturas recibidas seleccionadas?"));
        EXPECT_EQ(dialogs.shown[0].defaultButton(), 2);
        // In the grid's order.
        EXPECT_EQ(eliminadas, (QList<QVariantMap>{{{"ANO", 2024}, {"SERIE", "R"}, {"NUMERO", 1}},
                                                  {{"ANO", 2024}, {"SERIE", "R"}, {"NUMERO", 2}},
                                                  {{"ANO", 2024}, {"SERIE", "R"}, {"NUMERO", 4}}}));
    }
}

// Paying a selection gathers the due dates of its unpaid invoices into one payment window, and
// pressing again must not gather them twice.
TEST_F(FacturasAjenasPrincipal, OnePaymentForThePendingDueDatesOfTheSelection)
{
    facturas();
    // Invoice 1 in two due dates, 4 in one; invoice 2 (another issuer) is paid already.
    for (const char* v : {"(1, 2024, 'R', 1, 1, 60.5)", "(1, 2024, 'R', 1, 2, 60.5)", "(1, 2024, 'R', 4, 1, 60.5)",
                          "(1, 2024, 'R', 2, 1, 500)"})
        exec(QStringLiteral("INSERT INTO FACRECVENCIMIENTO (EMPRESA, FACRECANO, FACRECSERIE, FACRECNUMERO, CODIGOVENCIMIENTO, "
                            "IMPORTE) VALUES %1").arg(QString::fromLatin1(v)));
    TfrmFacturasAjenasPrincipal w(sesion);
    // Invoices 1 and 4 are unpaid and share supplier 1. Invoice 2 is marked as paid and belongs to
    // carrier 5, and has to be left out without stopping the payment of the others.
    selecciona(&w, {1, 4, 2});
    w.pago->trigger();
    TFrmCobCobro* cobro = VentanaCobroAbierta();
    // The pointer is used right after, so the test stops here if no window opened, and shows the
    // pending notice, which may tell the reason.
    ASSERT_NE(cobro, nullptr) << MensajePendienteActual().texto.toStdString();
    // Three due dates of 60.5 make 181.5, held as 1815000 because raw() counts ten-thousandths.
    // With the 500 of invoice 2 it would be 6815000. The absolute value is taken, so the sign of
    // the movement is not tested here.
    EXPECT_EQ(std::llabs(cobro->DMCobCobro().SumaVencimientos().raw()), 1815000);
    // A second press brings the open movement to the front and adds nothing.
    w.pago->trigger();
    EXPECT_EQ(VentanaCobroAbierta(), cobro);
    EXPECT_EQ(std::llabs(cobro->DMCobCobro().SumaVencimientos().raw()), 1815000);
}

// "Edición": only the editable columns take an editor, and only in that mode; leaving it writes
// just the cells the user changed, so another user's change to other columns and a memo longer
// than the list shows stay whole; the long memo cannot be edited in the list.
TEST_F(FacturasAjenasPrincipal, EditionWritesOnlyTheChangedCells)
{
    facturas();
    // Gives invoice 1 a memo of 3000 characters, longer than the list holds, before the window
    // reads it.
    exec("UPDATE FACTURASAJENAS SET OBSERVACIONES = RPAD('a', 3000, 'x') WHERE EMPRESA = 1 AND NUMERO = 1");
    TfrmFacturasAjenasPrincipal w(sesion);
    ASSERT_NE(w.edicion, nullptr);
    EXPECT_FALSE(tieneEditor(w, "CONCEPTOGENERAL"));
    // The same action switches the mode on and, when triggered again, writes the changes and
    // leaves it.
    w.edicion->trigger();
    ASSERT_TRUE(w.Editando());
    const struct {
        const char* campo;
        bool editable;
    } columnas[] = {{"CONCEPTOGENERAL", true}, {"FECHAPAGO", true}, {"FECHAOPERACION", true}, {"SIIPERIODO", true},
                    {"NOMBREPROVEEDOR", false}, {"TOTAL", false}, {"ASIENTO", false}, {"TOTALPENDIENTE", false}};
    for (const auto& c : columnas) EXPECT_EQ(tieneEditor(w, c.campo), c.editable) << c.campo;

    EXPECT_TRUE(edita(w, 1, "CONCEPTOGENERAL", QStringLiteral("Aceite y filtros")));
    EXPECT_TRUE(edita(w, 4, "FECHAPAGO", QDate(2024, 6, 1)));
    EXPECT_TRUE(edita(w, 4, "OBSERVACIONES", QStringLiteral("Pagar con la siguiente remesa")));
    // Refused although the new text is short: what counts is that the list holds only part of the
    // stored memo. Invoice 4 has no memo, so the same column accepts a value there.
    EXPECT_FALSE(edita(w, 1, "OBSERVACIONES", QStringLiteral("corto")));
    EXPECT_TRUE(dialogs.texts().join('|').contains(QStringLiteral("demasiado largas para modificarlas en la lista")))
        << dialogs.texts().join('|').toStdString();
    // Meanwhile another user changes other columns of both invoices.
    exec("UPDATE FACTURASAJENAS SET FACTURANUMERO = 'F-100B' WHERE EMPRESA = 1 AND NUMERO = 1");
    // The user has edited other cells of invoice 4 but not this one, so the value written here
    // must survive the user's own write.
    exec("UPDATE FACTURASAJENAS SET CONCEPTOGENERAL = 'Neumáticos traseros' WHERE EMPRESA = 1 AND NUMERO = 4");

    w.edicion->trigger();
    EXPECT_FALSE(w.Editando());
    EXPECT_FALSE(w.edicion->isChecked());
    EXPECT_EQ(valor("CONCEPTOGENERAL", 1).toString(), QStringLiteral("Aceite y filtros"));
    // Writing the whole row would put back 'F-100', the value the list read at the start.
    EXPECT_EQ(valor("FACTURANUMERO", 1).toString(), QStringLiteral("F-100B"));
    // A smaller length would mean that the shortened text of the list had replaced the full memo.
    EXPECT_EQ(valor("CHAR_LENGTH(OBSERVACIONES)", 1).toInt(), 3000);
    EXPECT_EQ(valor("FECHAPAGO", 4).toDate(), QDate(2024, 6, 1));
    EXPECT_EQ(valor("OBSERVACIONES", 4).toString(), QStringLiteral("Pagar con la siguiente remesa"));
    EXPECT_EQ(valor("CONCEPTOGENERAL", 4).toString(), QStringLiteral("Neumáticos traseros"));
    EXPECT_FALSE(tieneEditor(w, "CONCEPTOGENERAL"));
}

// A write that fails says why and keeps the mode and the user's values.
TEST_F(FacturasAjenasPrincipal, AFailedEditionWriteSaysWhyAndKeepsTheValues)
{
    facturas();
    TfrmFacturasAjenasPrincipal w(sesion);
    w.edicion->trigger();
    // The change stays in the list until the mode is left, so the invoice can be deleted from the
    // table beneath it in the meantime.
    EXPECT_TRUE(edita(w, 2, "CONCEPTOGENERAL", QStringLiteral("Portes de abril")));
    // The invoice's line is deleted before the invoice itself, so that no line is left pointing to
    // a missing invoice.
    exec("DELETE FROM FACTURASAJENASLINEAS WHERE EMPRESA = 1 AND ANO = 2024 AND NUMERO = 2");
    exec("DELETE FROM FACTURASAJENAS WHERE EMPRESA = 1 AND ANO = 2024 AND NUMERO = 2");
    // Clears earlier boxes, so that the last one below can only come from the failed write.
    limpia();
    w.edicion->trigger();
    EXPECT_TRUE(w.Editando());
    EXPECT_TRUE(w.edicion->isChecked());
    // Stops the test if no box appeared, since last() on an empty list is not allowed.
    ASSERT_FALSE(dialogs.shown.isEmpty());
    EXPECT_TRUE(dialogs.shown.last().text.startsWith(QStringLiteral("Ha ocurrido un error guardando los cambios:")))
        << dialogs.shown.last().text.toStdString();
    EXPECT_TRUE(dialogs.shown.last().text.contains(QStringLiteral("Otro usuario ha modificado o eliminado el registro")))
        << dialogs.shown.last().text.toStdString();
    // The invoice no longer exists in the table. Finding its row still in the list proves that the
    // failure did not make the list read again and lose the user's text.
    ASSERT_TRUE(w.focusKey({{"EMPRESA", 1}, {"ANO", 2024}, {"SERIE", "R"}, {"NUMERO", 2}}));
    EXPECT_EQ(w.records()->asString(QStringLiteral("CONCEPTOGENERAL")), QStringLiteral("Portes de abril"));
    // A refresh is refused while the changes cannot be written: the edit is not read over.
    limpia();
    // A refresh has to write the pending changes first. As that fails again, the window must stay
    // in the mode, say so and keep its rows.
    w.refrescar->trigger();
    EXPECT_TRUE(w.Editando());
    EXPECT_FALSE(dialogs.shown.isEmpty());
    ASSERT_TRUE(w.focusKey({{"EMPRESA", 1}, {"ANO", 2024}, {"SERIE", "R"}, {"NUMERO", 2}}));
    EXPECT_EQ(w.records()->asString(QStringLiteral("CONCEPTOGENERAL")), QStringLiteral("Portes de abril"));
}

// The operation date edited in the list keeps within the company's limits, told with a warning.
TEST_F(FacturasAjenasPrincipal, TheOperationDateEditedInTheListKeepsWithinTheLimits)
{
    facturas();
    ajustes.EmpresaFacturaFechaOperacionMin = QDate(2024, 1, 1);
    ajustes.EmpresaFacturaFechaOperacionMax = QDate(2024, 6, 30);
    // The limits have to be in the session before the window is built and the dates are typed.
    sesion.EstableceEmpresa(ajustes);
    TfrmFacturasAjenasPrincipal w(sesion);
    w.edicion->trigger();
    // One date above the upper limit, one below the lower and one inside. The first two move to
    // the nearest limit, so 15 August becomes 30 June 2024 and 1 May 2023 becomes 1 January 2024;
    // the third is kept as typed.
    const struct {
        int numero;
        QDate escrita, guardada;
        const char* aviso;
    } casos[] = {
        {1, QDate(2024, 8, 15), QDate(2024, 6, 30), "La fecha de operación ha sido cambiada a 30/06/2024 ya que no estaba entre los límites permitidos."},
        {2, QDate(2023, 5, 1), QDate(2024, 1, 1), "La fecha de operación ha sido cambiada a 01/01/2024 ya que no estaba entre los límites permitidos."},
        {4, QDate(2024, 3, 3), QDate(2024, 3, 3), "sin aviso"},
    };
    for (const auto& c : casos) {
        // Puts a known text in the pending notice before each edit. A warning replaces it; in the
        // third case it must still be there, which proves that no warning was given. It also keeps
        // the warning of one case from passing for that of the next.
        MensajeInformacion(QStringLiteral("sin aviso"));
        // A corrected date still counts as accepted: the edit returns true and the cell takes the
        // limit.
        EXPECT_TRUE(edita(w, c.numero, "FECHAOPERACION", c.escrita));
        EXPECT_EQ(MensajePendienteActual().texto, QString::fromUtf8(c.aviso)) << c.numero;
    }
    w.edicion->trigger();
    // Still being in the mode would mean that the write failed, and the stored dates below would
    // say nothing.
    ASSERT_FALSE(w.Editando());
    for (const auto& c : casos) EXPECT_EQ(valor("FECHAOPERACION", c.numero).toDate(), c.guardada) << c.numero;
}

// Checks the choice of row style as a plain function of the record and a given day, with no window
// and no invoices.
TEST_F(FacturasAjenasPrincipal, RowLooks)
{
    // Three different backgrounds, so that the colour alone tells which style was chosen.
    TEstilosPrincipal e;
    e.cxstyleFacRecPendiente = {QColor(Qt::red), QColor(Qt::black)};
    e.cxstyleFacRecPagada = {QColor(Qt::green), QColor(Qt::black)};
    e.cxstyleFacRecCartera = {QColor(Qt::yellow), QColor(Qt::black)};
    db::RecordSet r;
    // Each SELECT on RDB$DATABASE, Firebird's one-row table, makes one row with just the columns
    // the style depends on: paid or not, payment by MEDIOPAGOCARTERA, and latest negotiation date.
    r.setSelectSql(QStringLiteral(
        "SELECT CAST('F' AS CHAR(1)) AS PAGADO, CAST(NULL AS INTEGER) AS MEDIOPAGOCARTERA, CAST(NULL AS DATE) AS MAXNEGOCIACION FROM RDB$DATABASE "
        "UNION ALL SELECT 'T', 0, NULL FROM RDB$DATABASE UNION ALL SELECT 'T', 1, NULL FROM RDB$DATABASE "
        "UNION ALL SELECT 'T', 1, DATE '2024-06-30' FROM RDB$DATABASE UNION ALL SELECT 'T', 1, DATE '2024-06-01' FROM RDB$DATABASE"));
    r.open(database.connection());
    r.fetchAll();
    // Seen on 15 June 2024: unpaid is red; paid with 0 in MEDIOPAGOCARTERA is green; paid with 1
    // is yellow while the date is missing or still ahead (30 June), and green once it has passed
    // (1 June).
    const QColor esperado[] = {Qt::red, Qt::green, Qt::yellow, Qt::yellow, Qt::green};
    ASSERT_EQ(r.rowCount(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(TfrmFacturasAjenasPrincipal::EstiloFila(e, r, i, QDate(2024, 6, 15)).background, esperado[i]) << i;
}

// The default column widths fit the rows of the first screen (the first 50 of the batch read): a
// long text further down leaves its column as the first rows need it; one among the first rows
// widens it.
TEST_F(FacturasAjenasPrincipal, DefaultWidthsFitTheFirstScreensRows)
{
    // Ninety invoices with the same short concept, so that the only long text is the one each case
    // writes. SET TERM changes the terminator because the block itself contains semicolons.
    db::ScriptRunner::run(database.connection(), QStringLiteral("SET TERM ^ ;\nEXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 90) DO BEGIN "
         "INSERT INTO FACTURASAJENAS (EMPRESA, ANO, SERIE, NUMERO, TIPOPROVEEDOR, ACREPROVCODIGO, FACTURANUMERO, FECHA, "
         "CONCEPTOGENERAL, TOTAL, PAGADO) VALUES (1, 2024, 'R', :I, 'Proveedor', 1, 'F-' || :I, '2024-03-10', 'Aceite', 10, 'F'); "
         "I = I + 1; END END^\nSET TERM ; ^\n"));
    const QString largo = QStringLiteral("Revisión de frenos y neumáticos");
    struct Caso {
        int numero;      // the invoice (its row is numero - 1) holding the long concept
        bool ensancha;   // whether the column takes its width
    };
    // Row 80 lies beyond the first 50 and must not count for the width; row 20 lies among them and
    // must.
    for (const Caso& caso : {Caso{80, false}, Caso{20, true}}) {
        SCOPED_TRACE(caso.numero);
        // Clears the long text of the previous case; otherwise invoice 80 would still hold it in
        // the second round.
        exec("UPDATE FACTURASAJENAS SET CONCEPTOGENERAL = 'Aceite' WHERE EMPRESA = 1");
        exec(QStringLiteral("UPDATE FACTURASAJENAS SET CONCEPTOGENERAL = '%1' WHERE EMPRESA = 1 AND NUMERO = %2").arg(largo).arg(caso.numero));
        // A new window for each case, because the default widths come from the rows it reads when
        // it opens.
        auto* w = new TfrmFacturasAjenasPrincipal(sesion);
        w->resize(1250, 420);
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        widgets::GridView* g = w->grid();
        // Without this check, a narrow column for invoice 80 could simply mean that its row had
        // not been read yet.
        ASSERT_GT(g->records()->rowCount(), caso.numero) << "the long row is among the rows read";
        ASSERT_TRUE(w->focusKey({{"EMPRESA", 1}, {"ANO", 2024}, {"SERIE", "R"}, {"NUMERO", caso.numero}}));
        // Confirms that the row position follows the invoice number, on which the choice of 80 and
        // 20 against the limit of 50 rests.
        EXPECT_EQ(g->currentIndex().row(), caso.numero - 1);
        const int ancho = g->horizontalHeader()->sectionSize(g->columnOf(QStringLiteral("CONCEPTOGENERAL")));
        // Measured with the grid's own font, so the comparison holds whatever font the machine
        // uses.
        const int texto = g->fontMetrics().horizontalAdvance(largo);
        if (caso.ensancha) EXPECT_GE(ancho, texto);
        else EXPECT_LT(ancho, texto);
        delete w;
    }
}

// Saves a picture of the list in edition mode. The checks cover the number of rows and that the
// image could be written, not what it looks like.
TEST_F(FacturasAjenasPrincipal, Picture)
{
    facturas();
    // Adds eight invoices, with multiples of three going to the carrier and odd numbers marked as
    // paid. Number 5 becomes FR-15 of 15 June, with base 550 and total 665.50. The day is the
    // number plus 10, so up to 12 it stays within June.
    for (int n = 5; n <= 12; ++n)
        factura(n, 2024, QStringLiteral("'%1', %2, 'FR-%3', '2024-06-%3', %4, %5, NULL, NULL, NULL, 0, '%6'")
                             .arg(n % 3 ? QStringLiteral("Proveedor") : QStringLiteral("Transportista"))
                             .arg(n % 3 ? 1 : 5).arg(n + 10).arg(n * 110).arg(n * 133.1, 0, 'f', 2)
                             .arg(n % 2 ? QStringLiteral("T") : QStringLiteral("F")).toUtf8().constData());
    TfrmFacturasAjenasPrincipal* w = AbreFacturasAjenasPrincipal(sesion);
    w->resize(1250, 420);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    // Invoices 1, 2 and 4 plus the eight new ones; number 3 is of 2023 and the list opens on 2024.
    EXPECT_EQ(w->grid()->shownRowCount(), 11);
    // In "Edición", with a cell being edited.
    w->edicion->trigger();
    ASSERT_TRUE(w->focusKey({{"EMPRESA", 1}, {"ANO", 2024}, {"SERIE", "R"}, {"NUMERO", 4}}));
    // The index is taken after focusing the invoice, so that the editor opens on its row whatever
    // the sort order.
    const QModelIndex celda = w->grid()->model()->index(w->grid()->currentIndex().row(), w->grid()->columnOf(QStringLiteral("CONCEPTOGENERAL")));
    w->grid()->setCurrentIndex(celda);
    w->grid()->edit(celda);
    // Gives the event loop time to show and paint the cell editor before the picture is taken.
    QTest::qWait(50);
    // The picture in the source tree is replaced only when the variable is set; an ordinary run
    // writes to the temporary folder.
    const QString out = qEnvironmentVariableIsSet("VELMORA_UPDATE_SCREENSHOTS")
                            ? QStringLiteral(VELMORA_SOURCE_DIR "/docs/screenshots/facturas-recibidas.png")
                            : QDir::temp().filePath(QStringLiteral("facturas-recibidas.png"));
    QDir().mkpath(QFileInfo(out).absolutePath());
    EXPECT_TRUE(w->grab().toImage().save(out));
    w->close();
}


// The list as it was read before the payments and their entries came a round of rows at once.
QString listaConSubconsultas(QString sql)
{
    // Builds one subquery per value over the payments of the invoice in the current row F.
    // Cancelled payments are left out and the link is limited to received invoices ('REC'), so
    // these conditions define what the faster reading must reproduce.
    const auto pagos = [](const QString& valor) {
        return QStringLiteral("(SELECT %1 FROM COBROVENCIMIENTO CV JOIN COBRO C ON C.EMPRESA = CV.EMPRESA AND C.CODIGO = CV.COBCODIGO "
                              "LEFT JOIN MEDIOPAGO M ON M.CODIGO = C.MEDIOPAGO "
                              "WHERE CV.EMPRESA = F.EMPRESA AND CV.VTOFACTIPO = 'REC' AND CV.VTOFACANO = F.ANO AND CV.VTOFACSERIE = F.SERIE "
                              "AND CV.VTOFACNUMERO = F.NUMERO AND COALESCE(C.CANCELADO, 0) = 0)")
            .arg(valor);
    };
    // Cuts the joined list to 250 characters, the size of the column it replaces, so that both
    // readings give the same text and type.
    const auto corta = [](const char* e) {
        return QStringLiteral("CAST(SUBSTRING(LIST(DISTINCT %1, ', ') FROM 1 FOR 250) AS VARCHAR(250))").arg(QLatin1String(e));
    };
    // Finds the run of empty columns that the list's query reserves for the values filled in
    // later. Their names, types and order must match the query letter for letter, apart from the
    // scale of TOTALPAGADO; a change there has to be repeated here.
    const QRegularExpression nulos(QStringLiteral(
        "CAST\\(NULL AS NUMERIC\\(18,\\d\\)\\) AS TOTALPAGADO, CAST\\(NULL AS DATE\\) AS MAXVENCIMIENTO, CAST\\(NULL AS DATE\\) AS "
        "MAXNEGOCIACION, CAST\\(NULL AS VARCHAR\\(250\\)\\) AS PAGARENUMERO, CAST\\(NULL AS VARCHAR\\(250\\)\\) AS MEDIOPAGO, "
        "CAST\\(NULL AS BLOB SUB_TYPE TEXT\\) AS ASIENTOSPAGO, "));
    const QRegularExpressionMatch m = nulos.match(sql);
    EXPECT_TRUE(m.hasMatch());
    // The failed expectation above already marks the test. Returning the query untouched avoids
    // cutting it at a position that does not exist.
    if (!m.hasMatch()) return sql;
    // The subqueries take the place of the empty columns in the same order and under the same
    // names, so the two results can be compared column by column. Payment amounts are stored as
    // negatives, hence the changed sign: -40 and -30 give 70 paid.
    return sql.replace(m.capturedStart(), m.capturedLength(),
                       pagos(QStringLiteral("COALESCE(SUM(-CV.IMPORTE), 0)")) + QStringLiteral(" AS TOTALPAGADO, ")
                           + pagos(QStringLiteral("MAX(C.VENCIMIENTO)")) + QStringLiteral(" AS MAXVENCIMIENTO, ")
                           + pagos(QStringLiteral("MAX(C.NEGOCIACION)")) + QStringLiteral(" AS MAXNEGOCIACION, ")
                           + pagos(corta("C.PAGARENUMERO")) + QStringLiteral(" AS PAGARENUMERO, ")
                           + pagos(corta("M.NOMBRE")) + QStringLiteral(" AS MEDIOPAGO, ")
                           + QStringLiteral("(SELECT LIST(DISTINCT V.ASIENTO, ', ') FROM FACRECVENCIMIENTO V WHERE V.EMPRESA = F.EMPRESA "
                                            "AND V.FACRECANO = F.ANO AND V.FACRECSERIE = F.SERIE AND V.FACRECNUMERO = F.NUMERO "
                                            "AND V.ASIENTO IS NOT NULL) AS ASIENTOSPAGO, "));
}

// The whole list read in pieces side by side holds what the same list read on through its cursor
// holds, value by value, over two years and series with gaps, payments and entries.
TEST_F(FacturasAjenasPrincipal, LaListaEnteraLeidaPorPartesIgualQueSeguida)
{
    facturas();
    exec("INSERT INTO MEDIOPAGO (CODIGO, NOMBRE) VALUES (901, 'Pagaré')");
    // Leaving out the multiples of four gives 1125 invoices for 2030, with gaps in their numbers;
    // 2031 gets 1100 in series S. Even numbers of 2030 belong to supplier 1 and odd ones to
    // carrier 5. Numbers one above a multiple of 19 get a payment of 2 and an entry equal to the
    // number.
    db::ScriptRunner::run(database.connection(), QStringLiteral("SET TERM ^ ;\n" "EXECUTE BLOCK AS DECLARE N INTEGER = 1; BEGIN "
         "WHILE (N <= 1500) DO BEGIN "
         "IF (MOD(N, 4) <> 0) THEN INSERT INTO FACTURASAJENAS (EMPRESA, ANO, SERIE, NUMERO, TIPOPROVEEDOR, ACREPROVCODIGO, TOTAL) "
         "VALUES (1, 2030, 'R', :N, IIF(MOD(:N, 2) = 0, 'Proveedor', 'Transportista'), IIF(MOD(:N, 2) = 0, 1, 5), :N); "
         "IF (N <= 1100) THEN INSERT INTO FACTURASAJENAS (EMPRESA, ANO, SERIE, NUMERO, TIPOPROVEEDOR, ACREPROVCODIGO, TOTAL) "
         "VALUES (1, 2031, 'S', :N, 'Proveedor', 1, 5); "
         "IF (MOD(N, 19) = 1) THEN BEGIN "
         "INSERT INTO COBRO (EMPRESA, CODIGO, CONTRATIPO, IMPORTE, MEDIOPAGO, PAGARENUMERO, CANCELADO) VALUES (1, 5000 + :N, 'Proveedor', 0, 901, :N, 0); "
         "INSERT INTO COBROVENCIMIENTO (EMPRESA, COBCODIGO, VTOFACTIPO, VTOFACANO, VTOFACSERIE, VTOFACNUMERO, VTOCODIGOVENCIMIENTO, IMPORTE) "
         "VALUES (1, 5000 + :N, 'REC', 2030, 'R', :N, 1, -2); "
         "INSERT INTO FACRECVENCIMIENTO (EMPRESA, FACRECANO, FACRECSERIE, FACRECNUMERO, CODIGOVENCIMIENTO, ASIENTO) VALUES (1, 2030, 'R', :N, 1, :N); "
         "END N = N + 1; END END" "^\nSET TERM ; ^\n"));
    TfrmFacturasAjenasPrincipal w(sesion);
    w.anos->setCurrentIndex(w.anos->findText(QStringLiteral("Todos")));
    emit w.anos->activated(w.anos->currentIndex());
    db::RecordSet& r = *w.records();
    // Rows must remain to be read; if the first batch had brought them all, fetchAll() would have
    // nothing left to split.
    ASSERT_TRUE(r.canFetchMore());
    // Makes sure the list is big enough to be divided, as a single piece would not test the
    // reading side by side.
    ASSERT_GE(sales::PiezasPorFacturas(r, QStringLiteral("FACTURASAJENAS"), 4).pieces.size(), 2);
    r.fetchAll();
    // Copied now because the same record set is read again below, this time through its cursor.
    const std::vector<QVariantList> porPartes = testsupport::filasDe(r);
    // The sum is 2225 and the four invoices of facturas() come on top, so a lost piece would show
    // here.
    ASSERT_GT(r.rowCount(), 1125 + 1100);
    // The same list read on through its cursor.
    testsupport::esperaIgualLeidaSeguida(porPartes, r, 100);
    // Finds a value by year and number in the copied rows, and gives an empty value if the invoice
    // is not there.
    const auto de = [&](int ano, int numero, const char* campo) {
        for (const QVariantList& fila : porPartes)
            if (fila[r.fieldIndex("ANO")].toInt() == ano && fila[r.fieldIndex("NUMERO")].toInt() == numero)
                return fila[r.fieldIndex(QString::fromLatin1(campo))];
        return QVariant();
    };
    // Fixed values are checked as well, because two readings with the same mistake would agree.
    // 1141 is 19 × 60 + 1, so it has a payment and an entry; 1142 is even, so its issuer is the
    // supplier.
    EXPECT_EQ(de(2030, 1141, "TOTALPAGADO").value<Currency>(), Currency::fromInt(2));
    EXPECT_EQ(de(2030, 1141, "ASIENTOSPAGO").toString(), QStringLiteral("1141"));
    EXPECT_EQ(de(2030, 1142, "NOMBREPROVEEDOR").toString(), QStringLiteral("Recambios Turia"));
}

// Every row and column of the received-invoice list, in order, equals what the per-row
// subqueries read: payments (one cancelled, promissory notes, two instruments), an invoice without
// any (paid nothing), entries of due items (one repeated), numbers far apart and another series;
// read in rounds of a few rows.
TEST_F(FacturasAjenasPrincipal, LecturaPorRondasIgualQueSubconsultasPorFila)
{
    facturas();
    // Number 300 is far from 4, so the invoices of a round do not form a run of consecutive
    // numbers.
    factura(300, 2024, "'Proveedor', 1, 'F-9', '2024-06-01', 10, 12.1, NULL, NULL, NULL, 0, 'F'");
    // Number 1 again but in series S: a match that ignored the series would mix its payments with
    // those of invoice 1 of series R.
    exec("INSERT INTO FACTURASAJENAS (EMPRESA, ANO, SERIE, NUMERO, TIPOPROVEEDOR, ACREPROVCODIGO, TOTAL) "
         "VALUES (1, 2024, 'S', 1, 'Proveedor', 1, 50)");
    exec("INSERT INTO MEDIOPAGO (CODIGO, NOMBRE) VALUES (901, 'Pagaré')");
    exec("INSERT INTO MEDIOPAGO (CODIGO, NOMBRE) VALUES (902, 'Transferencia')");
    int cobro = 0;
    // Series, number, amount, instrument, promissory note and cancelled mark. Invoice R/1 has two
    // valid payments and a cancelled one, and S/1 only a cancelled one, so S/1 must come out as
    // paid nothing.
    for (const auto& [serie, numero, importe, medio, pagare, cancelado] :
         std::initializer_list<std::tuple<const char*, int, int, int, QVariant, int>>{
             {"R", 1, -40, 901, 1234, 0}, {"R", 1, -30, 902, QVariant(), 0}, {"R", 1, -30, 901, 99, 1}, {"R", 300, -12, 901, 77, 0},
             {"S", 1, -10, 902, QVariant(), 1}}) {
        ++cobro;
        // The due date rises with the code and the negotiation date falls. For R/1 the latest due
        // date is 3 July, from payment 2, and the latest negotiation 31 July, from payment 1, so
        // each maximum must be found separately. The cancelled payment 3 would give 4 July if it
        // were counted.
        testsupport::exec(database.connection(),
                          "INSERT INTO COBRO (EMPRESA, CODIGO, CONTRATIPO, IMPORTE, VENCIMIENTO, NEGOCIACION, MEDIOPAGO, PAGARENUMERO, CANCELADO) "
                          "VALUES (1, :C, 'Proveedor', 0, DATEADD(DAY, CAST(:C AS INTEGER), DATE '2024-07-01'), "
                          "DATEADD(DAY, 0 - CAST(:C AS INTEGER), DATE '2024-08-01'), :M, :P, :X)",
                          {{"C", cobro}, {"M", medio}, {"P", pagare}, {"X", cancelado}});
        testsupport::exec(database.connection(),
                          "INSERT INTO COBROVENCIMIENTO (EMPRESA, COBCODIGO, VTOFACTIPO, VTOFACANO, VTOFACSERIE, VTOFACNUMERO, "
                          "VTOCODIGOVENCIMIENTO, IMPORTE) VALUES (1, :C, 'REC', 2024, :S, :N, 1, :I)",
                          {{"C", cobro}, {"S", QString::fromLatin1(serie)}, {"N", numero}, {"I", importe}});
    }
    int vencimiento = 0;
    // Entry 12 appears twice for invoice 1 and must be listed once. Invoice 2 has a due date
    // without an entry, which must add nothing to its list.
    for (const auto& [numero, asiento] : std::initializer_list<std::pair<int, QVariant>>{{1, 12}, {1, 12}, {1, 5}, {2, QVariant()}, {300, 8}})
        testsupport::exec(database.connection(),
                          "INSERT INTO FACRECVENCIMIENTO (EMPRESA, FACRECANO, FACRECSERIE, FACRECNUMERO, CODIGOVENCIMIENTO, ASIENTO) "
                          "VALUES (1, 2024, 'R', :N, :V, :A)",
                          {{"N", numero}, {"V", ++vencimiento}, {"A", asiento}});

    TfrmFacturasAjenasPrincipal w(sesion);
    w.anos->setCurrentIndex(w.anos->findText(QStringLiteral("Todos")));
    emit w.anos->activated(w.anos->currentIndex());
    db::RecordSet& r = *w.records();
    while (r.canFetchMore()) r.fetchMore(2);
    // Four invoices from facturas(), number 300 and the one of series S. Company 2's invoice must
    // not be among them.
    ASSERT_EQ(r.rowCount(), 6);
    db::RecordSet antes;
    // Reads the same list again from the rewritten query, where the database works out the
    // payments and entries row by row.
    testsupport::leeComo(antes, listaConSubconsultas(r.selectSql()), r, database.connection());
    // The loop below pairs rows by position, which makes sense only if both readings have the same
    // number of them.
    ASSERT_EQ(antes.rowCount(), r.rowCount());
    for (int f = 0; f < r.rowCount(); ++f)
        testsupport::esperaMismaFila(antes, f, r, f,
                                     r.valueAt(f, r.fieldIndex("SERIE")).toString() + QLatin1Char('/')
                                         + r.valueAt(f, r.fieldIndex("NUMERO")).toString());
    // Here the series is part of the search, since number 1 exists in both R and S.
    const auto de = [&r](const char* serie, int numero, const char* campo) {
        for (int f = 0; f < r.rowCount(); ++f)
            if (r.valueAt(f, r.fieldIndex("SERIE")).toString() == QLatin1String(serie) && r.valueAt(f, r.fieldIndex("NUMERO")).toInt() == numero)
                return r.valueAt(f, r.fieldIndex(QString::fromLatin1(campo)));
        return QVariant();
    };
    EXPECT_EQ(de("R", 1, "MEDIOPAGO").toString(), QStringLiteral("Pagaré, Transferencia"));
    // 40 + 30 from the two valid payments; with the cancelled one it would be 100.
    EXPECT_EQ(de("R", 1, "TOTALPAGADO").value<Currency>(), Currency::fromInt(70));
    EXPECT_EQ(de("R", 4, "TOTALPAGADO").value<Currency>(), Currency());
    // Sorted as numbers and without the repeated 12; sorted as text, 12 would come before 5.
    EXPECT_EQ(de("R", 1, "ASIENTOSPAGO").toString(), QStringLiteral("5, 12"));
}

} // namespace
