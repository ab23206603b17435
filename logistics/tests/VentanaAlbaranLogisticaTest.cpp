// Note windows of logistics: a goods-in note with its lines created through the window, a
// goods-out note taking from it through the pending-packages picker, grid editing, over-taking
// refused with nothing written, creation at once and the picture of the window.
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QToolButton>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/tests/ScriptedDialogs.h"
#include "logistics/ui/BusquedaAlmacenes.h"
#include "logistics/ui/VentanaAlbaranLogistica.h"
#include "logistics/ui/VentanasAlbaranes.h"
#include "output/ReportOutput.h"
#include "output/UtilidadesInformes.h"
#include "output/ui/FrameDocumentos.h"
#include "testsupport/TestDatabase.h"
#include "testsupport/DemoEmpresa.h"
#include "tools/DemoGenerator.h"
#include "widgets/Permission.h"
#include "widgets/WindowRegistry.h"
#include "base/Reloj.h"

using namespace logistics;

namespace {

// Answers the choice of a print model without a dialog. The test sets codigo beforehand and reads
// tipos afterwards to see which report types the caller offered.
class SelectorFijo : public ISelectorInformes {
public:
    bool Lanza(db::Connection&, int, const QList<int>& t, Eleccion& e) override
    {
        // Kept before the answer is decided, so a test can check the types asked for even when the
        // choice is turned down.
        tipos = t;
        e.CodigoModelo = codigo;
        // A negative code counts as "nothing chosen": the initial -1 returns false, while 2
        // returns true with CodigoModelo set to 2.
        return codigo >= 0;
    }
    int codigo = -1;
    QList<int> tipos;
};

// Report output that keeps the text of each previewed document as one string, so a test compares
// what was printed without any viewer or printer.
class Vista : public IReportOutput {
public:
    void Preview(const report::ReportDocument& d, TVelMultiprint&) override
    {
        // Items are joined in page and drawing order with a blank after each, then simplified()
        // trims the ends and collapses runs of white space. A template text that evaluates to "M2
        // 1" is stored as exactly "M2 1".
        QString texto;
        for (const report::Page& p : d.pages)
            for (const report::DrawItem& it : p.items) texto += it.text + QLatin1Char(' ');
        documentos << texto.simplified();
    }
    // Direct printing leaves no trace here, so documentos holds previews alone.
    void PrintDocument(const report::ReportDocument&, int, const QString&) override {}
    QStringList documentos;
};

// One line as the user would type it: numbers are text with a decimal comma ("2,5"), and modo is
// matched against the data of the combo's items, not the label shown.
struct LineaTecleada {
    const char* ref;
    const char* cantidad;
    const char* importe;
    const char* peso;
    const char* modo;
};

// Fixture with company 1, customers 7 and 8 and a session on the test database. The windows are
// driven through their own widgets and methods, and the results are then read back with plain SQL.
class VentanaAlbaran : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The company row has to exist before carga(), which reads the settings of company 1 from
        // the database.
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (1, 'Principal')");
        exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE) VALUES (1, 7, 'Bobinas del Turia')");
        exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE) VALUES (1, 8, 'Otro cliente')");
        carga();
        // The permission session is a global pointer to a member of this fixture, so TearDown has
        // to clear it before the member is destroyed.
        widgets::setPermissionSession(&sesion);
    }
    void TearDown() override
    {
        // Windows on the stack of a test are already gone here; what remains are those made with
        // new. Only widgets without a parent are deleted, as children go with their parent.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!w->parentWidget() && w->windowType() != Qt::Popup) w->deleteLater();
        // deleteLater() only posts an event and no event loop runs here, so the deletions are
        // carried out by hand while the session and the database still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        widgets::setPermissionSession(nullptr);
    }
    // Builds the company settings again and hands them to the session. A test that updates
    // EMPRESAS has to call it again before opening a window; with a root folder it also redirects
    // the document paths.
    void carga(const QString& raizDocumentos = {})
    {
        TAjustesEmpresa a = LeeAjustesEmpresa(database.connection(), 1);
        if (!raizDocumentos.isEmpty()) {
            // Assigning through the base class reference replaces only the document paths and
            // leaves the other settings read from the database as they are.
            static_cast<TRutasDocumentos&>(a) = TRutasDocumentos::DesdeRaiz(raizDocumentos, 1);
            a.Crea();
        }
        // The series are set in memory, not in the database, so each reload has to set them again:
        // "E" numbers the goods-in notes and "S" the goods-out ones.
        a.EmpresaLogisticaAlbaranEntradaSerie = QStringLiteral("E");
        a.EmpresaLogisticaAlbaranSalidaSerie = QStringLiteral("S");
        sesion.EstableceEmpresa(a);
    }
    void exec(const QString& sql) { testsupport::exec(database.connection(), sql); }
    void exec(const char* sql) { exec(QString::fromUtf8(sql)); }
    QVariant valor(const QString& sql) { return testsupport::scalar(database.connection(), sql); }
    // Amounts are checked by scaling them to whole cents in the SQL, so 20,00 is read as 2000 and
    // compared as an integer.
    int entero(const char* sql) { return valor(QString::fromUtf8(sql)).toInt(); }
    Currency cantidad(const char* sql) { return valor(QString::fromUtf8(sql)).value<Currency>(); }

    // Types the lines into the line dialog, one per "&Nueva".
    void tecleaLineas(TfrmLogisticaAlbaran& w, const QList<LineaTecleada>& lineas)
    {
        // Counts the dialogs handled across calls of the lambda: the first NuevaLinea() gets
        // lineas[0], the second lineas[1].
        int i = 0;
        w.muestraModal = [&](QDialog& d) {
            // Casting to a reference throws std::bad_cast if the window shows some other dialog,
            // so a wrong dialog cannot be filled in silently.
            auto& l = dynamic_cast<TfrmLogisticaAlbaranLinea&>(d);
            const LineaTecleada& t = lineas[i++];
            l.refCliente->setText(QString::fromUtf8(t.ref));
            l.descripcion->setPlainText(QStringLiteral("Bobina ") + QString::fromUtf8(t.ref));
            l.cantidad->setText(QString::fromUtf8(t.cantidad));
            l.importe->setText(QString::fromUtf8(t.importe));
            l.peso->setText(QString::fromUtf8(t.peso));
            // findData() gives -1 for an unknown mode, which would leave the combo with nothing
            // selected.
            l.modo->setCurrentIndex(l.modo->findData(QString::fromUtf8(t.modo)));
            l.accept();
            // The dialog's own result is returned instead of a plain true, so a line that accept()
            // did not take is reported to the window as not accepted.
            return l.result() == QDialog::Accepted;
        };
        // Each call shows one dialog through muestraModal, which the lambda above answers. The
        // window must not be in "Rejilla" mode, where lines are added in the grid.
        for (int n = 0; n < lineas.size(); ++n) w.NuevaLinea();
    }

    // Types a cell of the lines grid as the user would in grid editing.
    static void tecleaCelda(TfrmLogisticaAlbaran& w, int fila, int columna, const QString& texto)
    {
        // The text goes in through the model, with no cell editor opened. It must be taken as
        // typed: even "abc" as a quantity passes here and is only refused later by
        // AceptarRejilla().
        ASSERT_TRUE(w.lineas->model()->setData(w.lineas->model()->index(fila, columna), texto)) << texto.toStdString();
    }

    // A goods-in note of customer 7 with two lines (3 and 5 units) saved through the window.
    void entradaConDosLineas()
    {
        // The window lives only inside this helper, so later windows start from the stored note
        // alone: series E, code 1, the current year, with 3 + 5 = 8 units pending.
        TfrmLogisticaAlbaran w(TipoAlbaran::Entrada, sesion);
        ASSERT_TRUE(w.Nuevo());
        w.cliente->setValue(7);
        tecleaLineas(w, {{"R1", "3", "2,5", "1200", "cantidad"}, {"R2", "5", "0", "800", "kg"}});
        ASSERT_TRUE(w.Aceptar());
    }

    // Declared first because the session is built on its connection. Members are destroyed in
    // reverse order, so the database outlives the session.
    testsupport::TestDatabase database;
    TContextoSesion sesion{database.connection(), database.connection()};
    // Takes the place of the message boxes. A reply has to be given with answer() before the
    // action that asks, and the texts shown can be read afterwards.
    ScriptedDialogs dialogs;
};

TEST_F(VentanaAlbaran, NoteDeletedByAnotherUserIsNotOpened)
{
    TfrmLogisticaAlbaran w(TipoAlbaran::Entrada, sesion);
    // No note is stored in this test, so the key is not found; Modifica() has to tell the user and
    // return false.
    EXPECT_FALSE(w.Modifica(2026, QStringLiteral("E"), 99));
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("El albarán ya no existe: otro usuario lo ha eliminado.")});
}

TEST_F(VentanaAlbaran, GoodsInNoteWithTwoLinesCreatedThroughTheWindow)
{
    TfrmLogisticaAlbaran w(TipoAlbaran::Entrada, sesion);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Logistica albarán entrada"));
    ASSERT_TRUE(w.Nuevo());
    EXPECT_EQ(w.claveSerie->text(), QStringLiteral("E"));
    EXPECT_EQ(w.claveCodigo->value(), 1) << "the first note of the series and year";
    // Setting the code is enough: the window looks up the customer and shows the name, with no
    // further step by the test.
    w.cliente->setValue(7);
    EXPECT_EQ(w.nombreCliente->currentText(), QStringLiteral("Bobinas del Turia"));
    w.precio->setText(QStringLiteral("10"));
    w.precioTipo->setCurrentIndex(w.precioTipo->findData(QStringLiteral("tonelada")));
    // The note's price runs over the sum of the line weights as typed, not multiplied by the
    // units: 1200 + 800 = 2000 kg, that is 2 tonnes at 10, so 20,00.
    tecleaLineas(w, {{"R1", "3", "2,5", "1200", "cantidad"}, {"R2", "5", "0,05", "800", "kg"}});
    ASSERT_EQ(w.lineas->shownRowCount(), 2);
    EXPECT_EQ(w.total->text(), QStringLiteral("20,00")) << "10 per tonne over 2000 kg";
    EXPECT_EQ(entero("SELECT COUNT(*) FROM LOGISTICAALBENTRADA"), 0) << "nothing is written before Aceptar";

    int ano = 0, codigo = 0;
    QString serie;
    // The callback hands over the key the note was finally saved with. The first argument is
    // ignored here; year, series and code are kept for the checks below.
    w.OnAceptado = [&](int, int a, const QString& s, int c) { ano = a, serie = s, codigo = c; };
    ASSERT_TRUE(w.Aceptar());
    EXPECT_EQ(ano, reloj::hoy().year());
    EXPECT_EQ(serie, QStringLiteral("E"));
    EXPECT_EQ(codigo, 1);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM LOGISTICAALBENTRADA WHERE CLIENTECODIGO = 7 AND SERIE = 'E' AND CODIGO = 1"), 1);
    EXPECT_EQ(entero("SELECT CAST(PRECIOTOTAL * 100 AS INTEGER) FROM LOGISTICAALBENTRADA"), 2000);
    // Mode "cantidad" multiplies the amount by the units: 3 x 2,5 = 7,50, read as 750 cents.
    EXPECT_EQ(entero("SELECT CAST(TOTAL * 100 AS INTEGER) FROM LOGISTICAALBENTRADALINEAS WHERE REFCLIENTE = 'R1'"), 750);
    // Mode "kg" multiplies the amount by the weight and leaves the 5 units out: 800 x 0,05 =
    // 40,00, read as 4000 cents. The line totals are separate from the note's 20,00.
    EXPECT_EQ(entero("SELECT CAST(TOTAL * 100 AS INTEGER) FROM LOGISTICAALBENTRADALINEAS WHERE REFCLIENTE = 'R2'"), 4000);
    // Nothing has left yet, so all that came in is pending: 3 + 5 = 8.
    EXPECT_EQ(cantidad("SELECT SUM(CANTIDADPENDIENTESALIDA) FROM LOGISTICAALBENTRADALINEAS"), Currency::fromInt(8));
}

TEST_F(VentanaAlbaran, CancellingANewNoteWithLinesWritesNothing)
{
    // Made with new because WA_DeleteOnClose makes the window delete itself once a close goes
    // through, which must not happen to an object on the stack.
    auto* w = new TfrmLogisticaAlbaran(TipoAlbaran::Entrada, sesion);
    w->setAttribute(Qt::WA_DeleteOnClose);
    ASSERT_TRUE(w->Nuevo());
    w->cliente->setValue(7);
    tecleaLineas(*w, {{"R1", "3", "1", "10", "cantidad"}});
    dialogs.answer(7);   // "No": stays open
    EXPECT_FALSE(w->close());
    EXPECT_EQ(dialogs.shown.last().text, QStringLiteral("¿Desea salir sin guardar los cambios?"));
    // This reply confirms leaving without saving, so the second close() goes through.
    dialogs.answer(6);
    EXPECT_TRUE(w->close());
    EXPECT_EQ(entero("SELECT COUNT(*) FROM LOGISTICAALBENTRADA"), 0);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM LOGISTICAALBENTRADALINEAS"), 0);
}

TEST_F(VentanaAlbaran, GoodsOutNoteTakesFromTheGoodsInNoteThroughThePicker)
{
    entradaConDosLineas();
    // Customer 8 gets stock of its own, written straight to the tables, so that the picker has
    // something it must leave out for customer 7.
    exec("INSERT INTO LOGISTICAALBENTRADA (EMPRESA, ANO, SERIE, CODIGO, FECHA, CLIENTECODIGO) VALUES (1, 2020, 'E', 1, '2020-01-01', 8)");
    exec("INSERT INTO LOGISTICAALBENTRADALINEAS (EMPRESA, CODIGO, ORDEN, ANOENTRADA, SERIEENTRADA, CODIGOENTRADA, CANTIDAD, IMPORTE) "
         "VALUES (1, 900, 1, 2020, 'E', 1, 4, 0)");

    TfrmLogisticaAlbaran w(TipoAlbaran::Salida, sesion);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Logistica albarán salida"));
    ASSERT_TRUE(w.Nuevo());
    EXPECT_EQ(w.claveSerie->text(), QStringLiteral("S"));
    bool abierto = false;
    // The assignment is also the return value: any dialog asked for sets abierto and counts as
    // accepted. The flag must stay false while the note has no customer.
    w.muestraModal = [&](QDialog&) { return abierto = true; };
    w.NuevaLinea();
    EXPECT_FALSE(abierto) << "no picker without a customer";
    EXPECT_EQ(dialogs.shown.last().text, QStringLiteral("Debe seleccionar un cliente antes de añadir bultos."));

    w.cliente->setValue(7);
    int listadas = 0;
    // Here NuevaLinea() opens the picker and not the line dialog: on a goods-out note, lines are
    // taken from stock that came in earlier.
    w.muestraModal = [&](QDialog& d) {
        auto& picker = dynamic_cast<TfrmLogisticaAlbaranSalidaBultosPendientes&>(d);
        EXPECT_EQ(picker.windowTitle(), QStringLiteral("Entradas en stock"));
        listadas = picker.rejilla->shownRowCount();
        EXPECT_FALSE(picker.anadir->isEnabled()) << "nothing selected yet";
        picker.SeleccionaTodos();
        EXPECT_TRUE(picker.anadir->isEnabled());
        // Adding also closes the picker as accepted, which is what the returned result checks.
        picker.Anadir();
        return picker.result() == QDialog::Accepted;
    };
    w.NuevaLinea();
    EXPECT_EQ(listadas, 2) << "only customer 7's lines in stock";
    ASSERT_EQ(w.lineas->shownRowCount(), 2);
    // Looks at the note held in the window's module. Nothing has been saved at this point, so the
    // quantities checked below come from the picker alone.
    const auto& lineas = w.Modulo().Albaran().Lineas;
    EXPECT_EQ(lineas[0].Cantidad, Currency::fromInt(3)) << "the whole pending quantity";
    EXPECT_EQ(lineas[1].Cantidad, Currency::fromInt(5));
    EXPECT_EQ(lineas[0].RefCliente, QStringLiteral("R1"));

    // The first line takes only 2 of its 3 units (line dialog).
    w.lineas->selectRow(0);
    // Editing a goods-out line uses the same line dialog as goods-in, but with the description
    // locked; the quantity can still be lowered.
    w.muestraModal = [&](QDialog& d) {
        auto& l = dynamic_cast<TfrmLogisticaAlbaranLinea&>(d);
        EXPECT_EQ(l.windowTitle(), QStringLiteral("Albarán salida bulto"));
        EXPECT_TRUE(l.descripcion->isReadOnly());
        l.cantidad->setText(QStringLiteral("2"));
        l.accept();
        return true;
    };
    w.EditarLinea();
    ASSERT_TRUE(w.Aceptar());
    EXPECT_EQ(entero("SELECT COUNT(*) FROM LOGISTICAALBSALIDALINEAS"), 2);
    // Saving lowers what is pending on the goods-in line by the quantity taken: 3 - 2 = 1 here,
    // and 5 - 5 = 0 for the other line.
    EXPECT_EQ(cantidad("SELECT CANTIDADPENDIENTESALIDA FROM LOGISTICAALBENTRADALINEAS WHERE REFCLIENTE = 'R1'"), Currency::fromInt(1));
    EXPECT_EQ(cantidad("SELECT CANTIDADPENDIENTESALIDA FROM LOGISTICAALBENTRADALINEAS WHERE REFCLIENTE = 'R2'"), Currency::fromInt(0));
}

TEST_F(VentanaAlbaran, TheLineDialogsWarehouseSearchPutsThePickedCodeInTheBox)
{
    // The two warehouses of company 1 share the province but differ in town, postcode and name.
    // The third one belongs to company 2 and must not turn up in any search.
    exec("INSERT INTO ALMACENES (EMPRESA, CODIGO, NOMBRE, DIRECCION, LOCALIDAD, PROVINCIA, CODPOSTAL) "
         "VALUES (1, 3, 'Nave Puerto', 'Muelle Sur 4', 'Valencia', 'Valencia', '46024')");
    exec("INSERT INTO ALMACENES (EMPRESA, CODIGO, NOMBRE, DIRECCION, LOCALIDAD, PROVINCIA, CODPOSTAL) "
         "VALUES (1, 12, 'Silo 100%', 'Camino Real', 'Sagunto', 'Valencia', '46500')");
    exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (2, 'Otra')");
    exec("INSERT INTO ALMACENES (EMPRESA, CODIGO, NOMBRE, LOCALIDAD) VALUES (2, 5, 'Nave de otra empresa', 'Valencia')");

    TDMLogisticaAlbaranes dm(TipoAlbaran::Entrada, database.connection(), sesion.Empresa());
    // The search is bound to company 1. Warehouse 5 is also in Valencia, yet searching by that
    // town may give only 3.
    TfrmAlmacenBusquedas b(database.connection(), 1);
    EXPECT_EQ(b.windowTitle(), QStringLiteral("Busquedas Almacen"));
    EXPECT_EQ(b.buscarPor->currentText(), QStringLiteral("Codigo"));
    // One search and the codes it must list, in order; an empty list means no rows. Texts match a
    // fragment anywhere in the field ("Real" finds "Camino Real", "460" finds 46024 but not
    // 46500), and quotes or SQL in the text are plain characters to look for.
    struct Caso {
        const char* criterio;
        const char* texto;
        QList<int> codigos;
    } casos[] = {
        {"Codigo", "12", {12}},
        {"Codigo", "5", {}},                 // another company's
        {"Codigo", "doce", {}},
        {"Nombre", "Nave", {3}},
        {"Nombre", "100%", {12}},
        {"Nombre", "' OR 1=1 --", {}},
        {"Direccion", "Real", {12}},
        {"CP", "460", {3}},
        {"Poblacion", "Valencia", {3}},
        {"Provincia", "Valencia", {3, 12}},
    };
    for (const Caso& c : casos) {
        // Worked out before the combo is touched. Choosing the criterion already shown is no
        // change, so the emptied text is only expected when the criterion really differs.
        const bool otro = b.buscarPor->currentText() != QString::fromUtf8(c.criterio);
        b.buscarPor->setCurrentText(QString::fromUtf8(c.criterio));
        if (otro) EXPECT_TRUE(b.busqueda->text().isEmpty()) << "a new criterion empties the text";
        b.busqueda->setText(QString::fromUtf8(c.texto));
        b.buscar->click();
        QList<int> codigos;
        // Codes are collected in the order the grid shows them, so the comparison checks the order
        // too: 3 before 12 for the province.
        for (int f = 0; f < b.grid->shownRowCount(); ++f) codigos << b.grid->cellValue(f, QStringLiteral("CODIGO")).toInt();
        EXPECT_EQ(codigos, c.codigos) << c.criterio << " " << c.texto;
    }
    // The heading is taken from the result's field definition, looked up by column name so that it
    // does not depend on the column's position.
    EXPECT_EQ(b.Resultados().fieldDef(b.grid->columnOf(QStringLiteral("CODPOSTAL"))).label, QStringLiteral("C.P."));

    // From the line dialog: a warehouse picked goes into the box; closing without one keeps it.
    TfrmLogisticaAlbaranLinea linea(dm);
    linea.Nueva();
    ASSERT_TRUE(linea.almacenBuscar);
    // Plays the user inside the search window. Sagunto matches only warehouse 12, so row 0 is that
    // one, and choosing it also closes the search as accepted.
    linea.muestraBusqueda = [](QDialog& d) {
        auto& busca = dynamic_cast<TfrmAlmacenBusquedas&>(d);
        busca.buscarPor->setCurrentText(QStringLiteral("Poblacion"));
        busca.busqueda->setText(QStringLiteral("Sagunto"));
        busca.Buscar();
        busca.Elige(0);
        return busca.result() == QDialog::Accepted;
    };
    linea.almacenBuscar->click();
    EXPECT_EQ(linea.almacen->value(), 12);
    // Closing without a choice must leave the box alone, so it still holds the 12 from the search
    // before.
    linea.muestraBusqueda = [](QDialog& d) { d.reject(); return false; };
    linea.almacenBuscar->click();
    EXPECT_EQ(linea.almacen->value(), 12);
}

TEST_F(VentanaAlbaran, ThePickersFilterListsByCustomerAndEntryDate)
{
    // Customer 7 today (2 lines); customer 8 on 2020-01-01 and 2020-03-01 (one line each).
    entradaConDosLineas();
    exec("INSERT INTO LOGISTICAALBENTRADA (EMPRESA, ANO, SERIE, CODIGO, FECHA, CLIENTECODIGO) VALUES (1, 2020, 'E', 1, '2020-01-01', 8)");
    exec("INSERT INTO LOGISTICAALBENTRADA (EMPRESA, ANO, SERIE, CODIGO, FECHA, CLIENTECODIGO) VALUES (1, 2020, 'E', 2, '2020-03-01', 8)");
    exec("INSERT INTO LOGISTICAALBENTRADALINEAS (EMPRESA, CODIGO, ORDEN, ANOENTRADA, SERIEENTRADA, CODIGOENTRADA, CANTIDAD, IMPORTE, REFCLIENTE) "
         "VALUES (1, 900, 1, 2020, 'E', 1, 4, 0, 'ENERO')");
    exec("INSERT INTO LOGISTICAALBENTRADALINEAS (EMPRESA, CODIGO, ORDEN, ANOENTRADA, SERIEENTRADA, CODIGOENTRADA, CANTIDAD, IMPORTE, REFCLIENTE) "
         "VALUES (1, 901, 1, 2020, 'E', 2, 2, 0, 'MARZO')");
    // The picker works on a goods-out module and reads the stock through it; no note needs to be
    // started just to list and filter.
    TDMLogisticaAlbaranes dm(TipoAlbaran::Salida, database.connection(), sesion.Empresa());
    TfrmLogisticaAlbaranSalidaBultosPendientes picker(dm);
    EXPECT_EQ(picker.findChild<QGroupBox*>(QStringLiteral("gbFiltrado"))->title(), QStringLiteral("Filtrado Entradas"));
    // Opens the filter on one customer, as the note window does with its own, and leaves the dates
    // unrestricted.
    picker.IniciaFiltro(8);
    EXPECT_EQ(picker.filtroCliente->value(), 8);
    EXPECT_FALSE(picker.filtroFechas->isChecked()) << "every date at first";

    // One filter setting and the line references it must list, in order. Customer 0 means no
    // restriction by customer, and both end dates count: 2020-01-01 to 2020-01-01 still finds the
    // line of that day.
    struct Caso {
        int cliente;
        bool fechas;
        QDate desde, hasta;
        QStringList refs;
    } casos[] = {
        {8, false, {}, {}, {QStringLiteral("ENERO"), QStringLiteral("MARZO")}},
        {8, true, QDate(2020, 2, 1), QDate(2020, 12, 31), {QStringLiteral("MARZO")}},
        {8, true, QDate(2020, 1, 1), QDate(2020, 1, 1), {QStringLiteral("ENERO")}},
        {8, true, QDate(2020, 3, 2), QDate(2020, 1, 1), {}},   // the end before the start becomes the start
        {7, false, {}, {}, {QStringLiteral("R1"), QStringLiteral("R2")}},
        {0, true, QDate(2020, 1, 1), QDate(2020, 12, 31), {QStringLiteral("ENERO"), QStringLiteral("MARZO")}},
    };
    for (const Caso& c : casos) {
        picker.filtroCliente->setValue(c.cliente);
        picker.filtroFechas->setChecked(c.fechas);
        // The dates are only set when the date filter is on; the cases without it carry null
        // dates.
        if (c.fechas) {
            // Start first, then end. With 2020-03-02 and 2020-01-01 the end is moved up to
            // 2020-03-02, so the line of 2020-03-01 falls outside and the list is empty.
            picker.filtroDesde->setDate(c.desde);
            picker.filtroHasta->setDate(c.hasta);
        }
        picker.consultar->click();
        QStringList refs;
        for (const TLineaEnStock& l : picker.Lineas()) refs << l.RefCliente;
        EXPECT_EQ(refs, c.refs) << c.cliente << " " << c.desde.toString().toStdString();
        EXPECT_EQ(picker.rejilla->shownRowCount(), c.refs.size());
        // Checks the correction on the widget itself, so the user sees the range that was really
        // used.
        if (c.fechas && c.hasta < c.desde) EXPECT_EQ(picker.filtroHasta->date(), c.desde);
    }
    // Every column of the line, the pending quantity as "Stock".
    const int stock = picker.rejilla->columnOf(QStringLiteral("CANTIDADPENDIENTESALIDA"));
    EXPECT_EQ(picker.rejilla->model()->headerData(stock, Qt::Horizontal).toString(), QStringLiteral("Stock"));
    // Still the result of the last case. The inserted line gave no pending quantity, only CANTIDAD
    // 4, and the whole 4 must show as stock.
    EXPECT_EQ(picker.rejilla->cellValue(0, QStringLiteral("CANTIDADPENDIENTESALIDA")).value<Currency>(), Currency::fromInt(4));
    EXPECT_EQ(picker.rejilla->cellValue(1, QStringLiteral("CODIGOENTRADA")).toInt(), 2);
    EXPECT_EQ(picker.rejilla->cellValue(1, QStringLiteral("CLIENTECODIGO")).toInt(), 8);
}

TEST_F(VentanaAlbaran, ThePickersLayoutIsKeptPerUser)
{
    // A layout is stored under a user, so the test needs internal security and a user number; the
    // row checked below has to carry that number.
    sesion.ModoSeguridad = TModoSeguridad::msInterno;
    sesion.Usuario = 4;
    entradaConDosLineas();
    TDMLogisticaAlbaranes dm(TipoAlbaran::Salida, database.connection(), sesion.Empresa());
    // A note has to be started in the module because Anadir(), at the end of the test, puts the
    // chosen line into it.
    dm.Nuevo(reloj::hoy());
    {
        TfrmLogisticaAlbaranSalidaBultosPendientes picker(dm);
        picker.IniciaFiltro(7);
        ASSERT_EQ(picker.rejilla->shownRowCount(), 2);
        picker.rejilla->setColumnHidden(picker.rejilla->columnOf(QStringLiteral("DESCRIPCION")), true);
        // Leaving through this button stores the layout. The block then destroys the picker, so
        // the second one can only know the hidden column from the database.
        picker.terminar->click();
    }
    // The layout is kept under the user and a name made of form and grid, so each grid has its own
    // row.
    EXPECT_EQ(entero("SELECT COUNT(*) FROM USUARIOGRIDCONFIG WHERE USERID = 4 AND "
                     "GRID = 'frmLogisticaAlbaranSalidaBultosPendientes.cxGrid'"), 1);
    TfrmLogisticaAlbaranSalidaBultosPendientes picker(dm);
    picker.IniciaFiltro(7);
    EXPECT_TRUE(picker.rejilla->isColumnHidden(picker.rejilla->columnOf(QStringLiteral("DESCRIPCION"))));
    // Goes back to the built-in layout, so the column hidden by the user must show again without a
    // new picker.
    picker.rejilla->restoreDefaultLayout();
    EXPECT_FALSE(picker.rejilla->isColumnHidden(picker.rejilla->columnOf(QStringLiteral("DESCRIPCION"))));
    // Adding goes by the line picked, wherever the user sorted it.
    picker.rejilla->sortByColumn(picker.rejilla->columnOf(QStringLiteral("REFCLIENTE")), Qt::DescendingOrder);
    ASSERT_EQ(picker.rejilla->cellValue(0, QStringLiteral("REFCLIENTE")).toString(), QStringLiteral("R2"));
    // Row 0 as shown is R2, though R1 comes first in the unsorted list. Adding has to translate
    // the shown row to its line, or it would take the 3 units of R1 and not the 5 of R2.
    picker.rejilla->selectRow(0);
    picker.Anadir();
    ASSERT_EQ(dm.Albaran().Lineas.size(), 1);
    EXPECT_EQ(dm.Albaran().Lineas[0].RefCliente, QStringLiteral("R2"));
    EXPECT_EQ(dm.Albaran().Lineas[0].Cantidad, Currency::fromInt(5));
}

TEST_F(VentanaAlbaran, ClosingWhileEditingInTheGridAsksAndDropsTheRows)
{
    auto* w = new TfrmLogisticaAlbaran(TipoAlbaran::Entrada, sesion);
    w->setAttribute(Qt::WA_DeleteOnClose);
    ASSERT_TRUE(w->Nuevo());
    // In this mode NuevaLinea() adds an editable row to the grid and shows no dialog, so
    // muestraModal is not needed.
    w->ModoLineas = QStringLiteral("Rejilla");
    w->NuevaLinea();
    ASSERT_TRUE(w->EditandoEnRejilla());
    tecleaCelda(*w, 0, 1, QStringLiteral("4"));
    dialogs.answer(7);   // "No": stays open, still editing
    EXPECT_FALSE(w->close());
    EXPECT_EQ(dialogs.shown.last().text, QStringLiteral("¿Desea salir sin guardar los cambios?"));
    // Refusing to leave must not end the editing either: the row stays open with the 4 typed, not
    // yet accepted by the grid.
    EXPECT_TRUE(w->EditandoEnRejilla());
    EXPECT_EQ(w->lineas->model()->index(0, 1).data().toString(), QStringLiteral("4"));
    dialogs.answer(6);
    // Leaving drops the row being edited together with the note, so neither table may have a row.
    EXPECT_TRUE(w->close());
    EXPECT_EQ(entero("SELECT COUNT(*) FROM LOGISTICAALBENTRADA"), 0);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM LOGISTICAALBENTRADALINEAS"), 0);
}

TEST_F(VentanaAlbaran, TakingMoreThanPendingInTheGridIsRefusedWithNothingSaved)
{
    entradaConDosLineas();
    TfrmLogisticaAlbaran w(TipoAlbaran::Salida, sesion);
    ASSERT_TRUE(w.Nuevo());
    w.cliente->setValue(7);
    // Takes only the first line in stock, R1, with its 3 pending units.
    w.muestraModal = [&](QDialog& d) {
        auto& picker = dynamic_cast<TfrmLogisticaAlbaranSalidaBultosPendientes&>(d);
        picker.rejilla->selectRow(0);
        picker.Anadir();
        return true;
    };
    w.NuevaLinea();
    ASSERT_EQ(w.lineas->shownRowCount(), 1);

    // Grid editing: the note's buttons are off until the grid's "&Aceptar".
    w.ModoLineas = QStringLiteral("Rejilla");
    w.lineas->selectRow(0);
    w.EditarLinea();
    ASSERT_TRUE(w.EditandoEnRejilla());
    EXPECT_FALSE(w.aceptar->isEnabled());
    // Visibility is asked relative to the window, because the window itself is never shown and
    // isVisible() would be false for each button.
    EXPECT_FALSE(w.nueva->isVisibleTo(&w));
    EXPECT_TRUE(w.lineaAceptar->isVisibleTo(&w));
    tecleaCelda(w, 0, 1, QStringLiteral("abc"));
    EXPECT_FALSE(w.AceptarRejilla()) << "a quantity that is no number keeps the grid as typed";
    EXPECT_TRUE(w.EditandoEnRejilla());
    // The grid only checks that a quantity is a number. 9 is more than the 3 pending, yet it is
    // accepted here; the stock is checked when the note is saved.
    tecleaCelda(w, 0, 1, QStringLiteral("9"));
    ASSERT_TRUE(w.AceptarRejilla());
    EXPECT_FALSE(w.EditandoEnRejilla());
    EXPECT_EQ(w.Modulo().Albaran().Lineas[0].Cantidad, Currency::fromInt(9));

    // The refusal must leave no part behind: no note, no lines, and the 8 units still pending. The
    // window keeps the note, so it can be corrected below.
    EXPECT_FALSE(w.Aceptar());
    ASSERT_FALSE(dialogs.shown.isEmpty());
    EXPECT_TRUE(dialogs.shown.last().text.contains(QStringLiteral("supera lo pendiente de salir"))) << dialogs.shown.last().text.toStdString();
    EXPECT_EQ(entero("SELECT COUNT(*) FROM LOGISTICAALBSALIDA"), 0);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM LOGISTICAALBSALIDALINEAS"), 0);
    EXPECT_EQ(cantidad("SELECT SUM(CANTIDADPENDIENTESALIDA) FROM LOGISTICAALBENTRADALINEAS"), Currency::fromInt(8));

    // Back within the stock, the same window saves.
    w.EditarLinea();
    tecleaCelda(w, 0, 1, QStringLiteral("3"));
    ASSERT_TRUE(w.AceptarRejilla());
    ASSERT_TRUE(w.Aceptar());
    // 8 units came in and 3 went out, so 5 are left.
    EXPECT_EQ(cantidad("SELECT SUM(CANTIDADPENDIENTESALIDA) FROM LOGISTICAALBENTRADALINEAS"), Currency::fromInt(5));
}

TEST_F(VentanaAlbaran, GridEditingAddsAndCancels)
{
    TfrmLogisticaAlbaran w(TipoAlbaran::Entrada, sesion);
    ASSERT_TRUE(w.Nuevo());
    w.ModoLineas = QStringLiteral("Rejilla");
    w.NuevaLinea();
    ASSERT_EQ(w.lineas->shownRowCount(), 1);
    // Cancelling takes away the row that NuevaLinea() had added, so the next NuevaLinea() starts
    // again at row 0.
    w.CancelarRejilla();
    EXPECT_EQ(w.lineas->shownRowCount(), 0) << "cancelled rows go";
    w.NuevaLinea();
    // In the default layout columns 1, 2 and 3 are quantity, amount and mode, and 4 is the total
    // worked out from them: 4 x 1,5 = 6,00.
    tecleaCelda(w, 0, 1, QStringLiteral("4"));
    tecleaCelda(w, 0, 2, QStringLiteral("1,5"));
    tecleaCelda(w, 0, 3, QStringLiteral("cantidad"));
    ASSERT_TRUE(w.AceptarRejilla());
    EXPECT_EQ(w.lineas->model()->index(0, 4).data().toString(), QStringLiteral("6,00"));
    w.cliente->setValue(7);
    ASSERT_TRUE(w.Aceptar());
    EXPECT_EQ(entero("SELECT CAST(TOTAL * 100 AS INTEGER) FROM LOGISTICAALBENTRADALINEAS"), 600);
}

TEST_F(VentanaAlbaran, TheLinesGridKeepsTheUsersLayoutAndEditsTheLinePickedWhateverTheOrder)
{
    sesion.ModoSeguridad = TModoSeguridad::msInterno;
    sesion.Usuario = 4;
    entradaConDosLineas();
    {
        // Not set to delete itself on close, so the test deletes it. Closing stores the layout,
        // and deleting it makes the next window read it from the database.
        auto* w = new TfrmLogisticaAlbaran(TipoAlbaran::Entrada, sesion);
        ASSERT_TRUE(w->Modifica(reloj::hoy().year(), QStringLiteral("E"), 1));
        w->lineas->setColumnHidden(w->lineas->columnOf(QStringLiteral("FORMATO")), true);
        // Only the layout was changed, not the note, so closing goes through.
        EXPECT_TRUE(w->close());
        delete w;
    }
    // The stored name tells the goods-in window and its lines grid apart from other grids of the
    // same user.
    EXPECT_EQ(entero("SELECT COUNT(*) FROM USUARIOGRIDCONFIG WHERE USERID = 4 AND GRID = 'frmLogisticaAlbaranEntrada.cxGridLineas'"), 1);
    TfrmLogisticaAlbaran w(TipoAlbaran::Entrada, sesion);
    ASSERT_TRUE(w.Modifica(reloj::hoy().year(), QStringLiteral("E"), 1));
    EXPECT_TRUE(w.lineas->isColumnHidden(w.lineas->columnOf(QStringLiteral("FORMATO"))));
    w.lineas->restoreDefaultLayout();
    EXPECT_FALSE(w.lineas->isColumnHidden(w.lineas->columnOf(QStringLiteral("FORMATO"))));
    // INDICE is hidden by default, so going back to the default layout shows FORMATO but must not
    // bring this column out.
    EXPECT_TRUE(w.lineas->isColumnHidden(w.lineas->columnOf(QStringLiteral("INDICE"))));

    // Sorted by reference descending, the first row shown is R2: editing and deleting act on it.
    w.lineas->sortByColumn(w.lineas->columnOf(QStringLiteral("REFCLIENTE")), Qt::DescendingOrder);
    ASSERT_EQ(w.lineas->cellValue(0, QStringLiteral("REFCLIENTE")).toString(), QStringLiteral("R2"));
    w.lineas->selectRow(0);
    // The reference found in the dialog shows which line was opened: R2, the first row as shown,
    // and not R1, the first line of the note.
    w.muestraModal = [&](QDialog& d) {
        auto& l = dynamic_cast<TfrmLogisticaAlbaranLinea&>(d);
        EXPECT_EQ(l.refCliente->text(), QStringLiteral("R2"));
        l.refCliente->setText(QStringLiteral("R2b"));
        l.accept();
        return true;
    };
    w.EditarLinea();
    // Sorting only changes what is shown. The note keeps its lines in their own order, so the
    // edited one is still at index 1.
    EXPECT_EQ(w.Modulo().Albaran().Lineas[1].RefCliente, QStringLiteral("R2b"));
    EXPECT_EQ(w.Modulo().Albaran().Lineas[0].RefCliente, QStringLiteral("R1"));
    w.ModoLineas = QStringLiteral("Rejilla");
    w.lineas->sortByColumn(w.lineas->columnOf(QStringLiteral("REFCLIENTE")), Qt::DescendingOrder);
    w.lineas->selectRow(0);
    w.EditarLinea();
    ASSERT_TRUE(w.EditandoEnRejilla());
    // The column is looked up by name, so the cell is right whatever the layout; row 0 is again a
    // row as shown, not an index into the note's lines.
    tecleaCelda(w, 0, w.lineas->columnOf(QStringLiteral("CANTIDAD")), QStringLiteral("4"));
    ASSERT_TRUE(w.AceptarRejilla());
    EXPECT_EQ(w.Modulo().Albaran().Lineas[1].Cantidad, Currency::fromInt(4));
    EXPECT_EQ(w.Modulo().Albaran().Lineas[0].Cantidad, Currency::fromInt(3));
}

TEST_F(VentanaAlbaran, ANoteAnotherUserDeletedIsToldAndTheWindowCloses)
{
    entradaConDosLineas();
    auto* w = new TfrmLogisticaAlbaran(TipoAlbaran::Entrada, sesion);
    // Becomes null by itself when the window is destroyed, which is how the test learns that the
    // window has gone without touching a dead object.
    QPointer<TfrmLogisticaAlbaran> vigila(w);
    w->setAttribute(Qt::WA_DeleteOnClose);
    ASSERT_TRUE(w->Modifica(reloj::hoy().year(), QStringLiteral("E"), 1));
    exec("DELETE FROM LOGISTICAALBENTRADALINEAS");
    exec("DELETE FROM LOGISTICAALBENTRADA");
    // A real change gives Aceptar() something to save, and only then is the missing note noticed.
    w->observaciones->setPlainText(QStringLiteral("cambio"));
    EXPECT_FALSE(w->Aceptar());
    EXPECT_EQ(dialogs.shown.last().text,
              QStringLiteral("Los cambios introducidos han sido descartados debido a que otro usuario ha modificado el albarán."));
    // Closing with WA_DeleteOnClose only posts the deletion; without this step the window would
    // still exist at the check below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(vigila.isNull());
    EXPECT_EQ(entero("SELECT COUNT(*) FROM LOGISTICAALBENTRADALINEAS"), 0) << "no line written back";
}

TEST_F(VentanaAlbaran, CreatingAtOnceTakesTheNumberAtOnce)
{
    // The setting is read along with the company settings, so the row is updated first, then
    // carga() passes it to the session, and only then is the window made.
    exec("UPDATE EMPRESAS SET ACCIONCREARREGISTRO = 1 WHERE CODIGO = 1");
    carga();
    TfrmLogisticaAlbaran w(TipoAlbaran::Entrada, sesion);
    ASSERT_TRUE(w.Nuevo());
    EXPECT_EQ(entero("SELECT COUNT(*) FROM LOGISTICAALBENTRADA WHERE CODIGO = 1"), 1) << "stored before any entry";
    // The first note is already stored with code 1, so a second window open at the same time must
    // be given 2.
    TfrmLogisticaAlbaran otra(TipoAlbaran::Entrada, sesion);
    ASSERT_TRUE(otra.Nuevo());
    EXPECT_EQ(otra.claveCodigo->value(), 2);
    w.cliente->setValue(7);
    // Accepting updates the row stored at the start and does not insert another: code 1 now
    // carries customer 7.
    ASSERT_TRUE(w.Aceptar());
    EXPECT_EQ(entero("SELECT CLIENTECODIGO FROM LOGISTICAALBENTRADA WHERE CODIGO = 1"), 7) << "the stored note is updated";
}

TEST_F(VentanaAlbaran, ChangingTheSeriesOfANoteWithLinesMovesItAtOnce)
{
    entradaConDosLineas();
    // Code 1 of series B is already taken in the current year, so the moved note has to become 2.
    exec("INSERT INTO LOGISTICAALBENTRADA (EMPRESA, ANO, SERIE, CODIGO, FECHA) VALUES (1, EXTRACT(YEAR FROM CURRENT_DATE), 'B', 1, CURRENT_DATE)");
    TfrmLogisticaAlbaran w(TipoAlbaran::Entrada, sesion);
    const int ano = reloj::hoy().year();
    ASSERT_TRUE(w.Modifica(ano, QStringLiteral("E"), 1));
    w.MuestraClave();
    // Code 0 asks for the next free one in the series. The move is written at once, with no
    // Aceptar(), and takes the lines along.
    w.CambiaClave(QStringLiteral("B"), 0);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM LOGISTICAALBENTRADA WHERE SERIE = 'B' AND CODIGO = 2"), 1) << "the next free code of series B";
    EXPECT_EQ(entero("SELECT COUNT(*) FROM LOGISTICAALBENTRADALINEAS WHERE SERIEENTRADA = 'B' AND CODIGOENTRADA = 2"), 2);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM LOGISTICAALBENTRADA WHERE SERIE = 'E'"), 0);
    // The documents panel must point to the new key too; otherwise documents added after the move
    // would be attached to a note that no longer exists.
    EXPECT_EQ(w.Documentos()->OrigenID3, QStringLiteral("B"));
    EXPECT_EQ(w.Documentos()->OrigenID4, QStringLiteral("2"));

    // A code already used is refused and the note keeps its key.
    TfrmLogisticaAlbaran v(TipoAlbaran::Entrada, sesion);
    ASSERT_TRUE(v.Modifica(ano, QStringLiteral("B"), 2));
    // B/1 belongs to the note inserted above, so the change fails: the window goes back to 2, and
    // series B still has its two notes.
    v.CambiaClave(QStringLiteral("B"), 1);
    EXPECT_TRUE(dialogs.shown.last().text.startsWith(QStringLiteral("Ha ocurrido un error cambiando el número de albarán de entrada.")));
    EXPECT_EQ(v.claveCodigo->value(), 2);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM LOGISTICAALBENTRADA WHERE SERIE = 'B'"), 2);
}

TEST_F(VentanaAlbaran, DocumentsFollowTheNoteOnlyWhenItIsSaved)
{
    QTemporaryDir raiz, ficheros;
    // Points the document folders at a temporary directory, which is removed with everything in it
    // at the end of the test.
    carga(raiz.path());
    // Writes the small file again on each call and gives its path; the file is closed as the
    // lambda returns, before the window loads it.
    const auto fichero = [&] {
        const QString ruta = ficheros.filePath(QStringLiteral("cmr.pdf"));
        QFile f(ruta);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("%PDF cmr");
        return ruta;
    };
    const auto documentos = [&] { return entero("SELECT COUNT(*) FROM DOCUMENTOS"); };

    auto* cerrada = new TfrmLogisticaAlbaran(TipoAlbaran::Entrada, sesion);
    cerrada->setAttribute(Qt::WA_DeleteOnClose);
    ASSERT_TRUE(cerrada->Nuevo());
    // The document waits in the window's panel, as the note has no row yet to hang it on.
    cerrada->Documentos()->CargarDesdeDisco({fichero()});
    ASSERT_EQ(cerrada->Documentos()->Documentos().size(), 1);
    EXPECT_TRUE(cerrada->close());
    EXPECT_EQ(documentos(), 0) << "a note not saved keeps no documents";

    TfrmLogisticaAlbaran w(TipoAlbaran::Entrada, sesion);
    ASSERT_TRUE(w.Nuevo());
    ASSERT_EQ(w.claveCodigo->value(), 1);
    w.Documentos()->CargarDesdeDisco({fichero()});
    EXPECT_EQ(documentos(), 0) << "nothing written before the note";
    // Another user takes number 1 meanwhile: the note is saved as 2 and its document follows.
    exec("INSERT INTO LOGISTICAALBENTRADA (EMPRESA, ANO, SERIE, CODIGO, FECHA) VALUES (1, EXTRACT(YEAR FROM CURRENT_DATE), 'E', 1, CURRENT_DATE)");
    // The window still shows code 1, but that number has just been taken, so saving must move on
    // to 2.
    w.cliente->setValue(7);
    tecleaLineas(w, {{"R1", "1", "1", "1", "cantidad"}});
    ASSERT_TRUE(w.Aceptar());
    EXPECT_EQ(entero("SELECT COUNT(*) FROM LOGISTICAALBENTRADA WHERE CODIGO = 2 AND CLIENTECODIGO = 7"), 1);
    EXPECT_EQ(documentos(), 1);
    // Joins the origin columns into one text to compare the whole key at once: table, company,
    // year, series and code. The last part must be the final 2, not the 1 shown when the document
    // was added.
    EXPECT_EQ(valor(QStringLiteral("SELECT ORIGENTABLA || '|' || ORIGENID1 || '|' || ORIGENID2 || '|' || ORIGENID3 || '|' || ORIGENID4 FROM DOCUMENTOS")).toString(),
              QStringLiteral("logisticaalbentrada|1|%1|E|2").arg(reloj::hoy().year()));
}

TEST_F(VentanaAlbaran, TheListOpensTheNoteWindowsAndRefreshesAfterASave)
{
    TfrmLogisticaAlbaranesPrincipal lista(TipoAlbaran::Entrada, sesion);
    EXPECT_TRUE(lista.nuevo->isVisible());
    EXPECT_TRUE(lista.modificar->isVisible());
    // With the date filter off, the list's row count does not depend on the note's date.
    lista.filtrarFecha->setChecked(false);
    lista.nuevo->trigger();
    // The list does not hand out the window it opens, so the test finds it in the registry by
    // name.
    auto* w = qobject_cast<TfrmLogisticaAlbaran*>(widgets::openWindow(NombreVentanaAlbaran(TipoAlbaran::Entrada)));
    ASSERT_TRUE(w) << "\"Nuevo\" opens the note window";
    EXPECT_FALSE(lista.close()) << "the list stays while its note window is open";
    // The second trigger must lead to the window already open, so the registry still gives the
    // same pointer.
    lista.nuevo->trigger();
    EXPECT_EQ(widgets::openWindow(NombreVentanaAlbaran(TipoAlbaran::Entrada)), w) << "one note window at once";
    w->cliente->setValue(7);
    tecleaLineas(*w, {{"R1", "1", "1", "1", "cantidad"}});
    ASSERT_TRUE(w->Aceptar());
    // The note window is deleted through a posted event. After this the registry must have
    // forgotten it, as the last check asks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(lista.model()->rowCount(), 1) << "the list shows the saved note";
    EXPECT_FALSE(widgets::openWindow(NombreVentanaAlbaran(TipoAlbaran::Entrada)));
}

TEST_F(VentanaAlbaran, EnterInTheListOpensTheGoodsInNoteOnly)
{
    entradaConDosLineas();
    // Written by SQL so that each of the two lists has exactly one row to press Enter on.
    exec("INSERT INTO LOGISTICAALBSALIDA (EMPRESA, ANO, SERIE, CODIGO, FECHA, CLIENTECODIGO) VALUES (1, 2024, 'S', 1, '2024-05-02', 7)");
    for (TipoAlbaran tipo : {TipoAlbaran::Entrada, TipoAlbaran::Salida}) {
        TfrmLogisticaAlbaranesPrincipal lista(tipo, sesion);
        lista.filtrarFecha->setChecked(false);
        lista.RefrescarRejilla();
        ASSERT_EQ(lista.model()->rowCount(), 1);
        lista.grid()->selectRow(0);
        QTest::keyClick(lista.grid(), Qt::Key_Return);
        auto* w = widgets::openWindow(NombreVentanaAlbaran(tipo));
        // One check for both kinds: a window must be open for goods-in and none for goods-out.
        EXPECT_EQ(w != nullptr, tipo == TipoAlbaran::Entrada);
        if (w) {
            // Closed and really deleted before the list goes out of scope and the next kind is
            // tried, since a list does not close while its note window is open.
            w->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
}

TEST_F(VentanaAlbaran, OtherFormatsAndTheListingPrintWithTheChosenModel)
{
    entradaConDosLineas();
    QTemporaryDir carpeta;
    // Writes a small report template to disk and registers it as a model of the given type. Its
    // text starts with "M" and the code, so the printed text shows which model was used.
    const auto modelo = [&](int codigo, int tipo, const QString& banda) {
        const QString ruta = carpeta.filePath(QStringLiteral("m%1.vlr").arg(codigo));
        QFile f(ruta);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("<report><dataset name=\"frxdbLogisiticaAlbEntrada\"/><dataset name=\"frxdbLogisiticaAlbEntradaLineas\"/>"
                               "<band type=\"masterData\" name=\"Nota\" dataset=\"frxdbLogisiticaAlbEntrada\" height=\"5\">"
                               "<text x=\"0\" y=\"0\" w=\"100\" h=\"5\">M%1 %2</text></band></report>").arg(codigo).arg(banda).toUtf8());
        // Closed by hand so that the contents are on disk before the model is registered.
        f.close();
        // PORDEFECTO is 0, so no model is the default and one only prints when it is chosen.
        exec(QStringLiteral("INSERT INTO INFORMESIMPRESION (EMPRESA, CODIGO, NOMBRE, RUTA, TIPO, COPIAS, PORDEFECTO, DESACTIVADO) "
                            "VALUES (1, %1, 'Modelo %1', '%2', %3, 1, 0, 0)").arg(codigo).arg(ruta).arg(tipo));
    };
    // Type 49 is asked for when printing a note in another format, and type 50 is offered for the
    // listing; each gets one model, so the two cannot be mixed up.
    modelo(2, 49, QStringLiteral("[frxdbLogisiticaAlbEntrada.CODIGO]"));
    modelo(3, 50, QStringLiteral("[frxdbLogisiticaAlbEntrada.NOMCLIENTE]"));
    SelectorFijo selector;
    Vista vista;
    // Both are global pointers to objects on this test's stack, so they are set back to null at
    // the end, before those objects are destroyed.
    InstalaSelectorInformes(&selector);
    InstalaReportOutput(&vista);

    TfrmLogisticaAlbaranesPrincipal lista(TipoAlbaran::Entrada, sesion);
    ASSERT_EQ(lista.model()->rowCount(), 1);
    lista.ImprimirOtrosFormatos();
    EXPECT_TRUE(vista.documentos.isEmpty()) << "no model chosen, nothing printed";
    EXPECT_EQ(selector.tipos, QList<int>{49});
    selector.codigo = 2;
    lista.ImprimirOtrosFormatos();
    // "M2" is the chosen model and "1" the code of the note in the list.
    EXPECT_EQ(vista.documentos, QStringList{QStringLiteral("M2 1")}) << "no default format, yet the chosen one prints";

    TfrmLogisticaAlbaranOpcionesListados listado(TipoAlbaran::Entrada, sesion);
    EXPECT_EQ(listado.windowTitle(), QStringLiteral("Listados logística albarán entrada"));
    EXPECT_EQ(listado.desde->date(), reloj::hoy().addDays(-30));
    // The only model of type 50 is offered in the combo without any step by the test, so
    // Imprimir() can run at once.
    EXPECT_EQ(listado.tipoInforme->currentText(), QStringLiteral("Modelo 3"));
    EXPECT_TRUE(listado.Imprimir());
    // value(1) is the second preview, after the one above; it gives an empty string if there is
    // none, so a missing listing fails the check without a crash.
    EXPECT_EQ(vista.documentos.value(1), QStringLiteral("M3 Bobinas del Turia"));
    listado.cliente->setValue(8);
    EXPECT_FALSE(listado.Imprimir()) << "nothing of that customer";
    EXPECT_EQ(dialogs.shown.last().text, QStringLiteral("No hay albaranes que listar con ese filtro."));

    // From here on no output or selector of this test may be reached, as both objects end with the
    // function.
    InstalaReportOutput(nullptr);
    InstalaSelectorInformes(nullptr);
}

TEST_F(VentanaAlbaran, TheGoodsInNoteWindowOnTheDemoCompany)
{
    // Company 1 is about to be filled by the demo data, so the fixture's own customers and company
    // are removed first.
    exec("DELETE FROM CLIENTES");
    exec("DELETE FROM EMPRESAS");
    testsupport::llenaDemo(database.connection());
    // The company row has been replaced, so the settings read in SetUp no longer belong to it.
    carga();
    // The lowest code is looked up, so the test does not depend on how the demo data numbers its
    // customers.
    const int cliente = entero("SELECT MIN(CODIGO) FROM CLIENTES WHERE EMPRESA = 1");
    auto* w = new TfrmLogisticaAlbaran(TipoAlbaran::Entrada, sesion);
    w->setAttribute(Qt::WA_DeleteOnClose);
    ASSERT_TRUE(w->Nuevo());
    w->cliente->setValue(cliente);
    w->precio->setText(QStringLiteral("12"));
    w->precioTipo->setCurrentIndex(w->precioTipo->findData(QStringLiteral("tonelada")));
    // By the weight rule the note is 6250 + 3100 + 480 = 9830 kg, or 9,83 tonnes at 12: 117,96.
    // The lines are 12,80, 62,00 and 13,20.
    tecleaLineas(*w, {{"BOB-2231", "4", "3,20", "6250", "cantidad"}, {"BOB-2232", "2", "0,02", "3100", "kg"},
                      {"PAL-118", "12", "1,10", "480", "cantidad"}});
    w->observaciones->setPlainText(QStringLiteral("Entrada por muelle 3. Bobinas con protección de plástico."));
    w->resize(1100, 560);
    w->show();
    // Waits until the window is really on screen, so that the picture is taken of a laid-out
    // window.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    w->lineas->resizeColumnsToContents();
    // Lets the event loop run briefly so the new column widths are painted before the grab.
    QTest::qWait(100);
    const QImage shot = w->grab().toImage();
    // The picture in the source tree is only replaced when this variable is set; a normal run
    // writes to the temporary folder and leaves the sources untouched.
    const QString out = qEnvironmentVariableIsSet("VELMORA_UPDATE_SCREENSHOTS")
                            ? QStringLiteral(VELMORA_SOURCE_DIR "/docs/screenshots/albaran-entrada-logistica.png")
                            : QDir::temp().filePath(QStringLiteral("albaran-entrada-logistica.png"));
    // Saving an image does not create missing folders, so the path is made first.
    QDir().mkpath(QFileInfo(out).absolutePath());
    EXPECT_TRUE(shot.save(out));
    // Saved last, since accepting a note ends its window and there would be nothing left to
    // picture.
    ASSERT_TRUE(w->Aceptar());
}

} // namespace
