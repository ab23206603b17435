// The customer's tariff page on the offscreen platform: lines edited in their grid and in the
// line dialogs, and a tariff of each printed kind written to a PDF file.
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QLabel>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QSpinBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <tuple>

#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/IDialogs.h"
#include "core/tests/ScriptedDialogs.h"
#include "masterdata/ClientesTarifas.h"
#include "masterdata/ui/VentanasTarifasCliente.h"
#include "testsupport/TestDatabase.h"
#include "widgets/GridView.h"
#include "widgets/Permission.h"

using namespace masterdata;

namespace {

// Returns the text of a PDF as printed by pdftotext, where the final dash sends it to standard
// output. The layout option keeps what shares a line together, so a label and its value can be
// searched for as one text. If the tool does not finish within a minute or reports an error, the
// result is empty and the caller's search fails. Callers first check that the tool is installed.
QString pdfText(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Prepares a company with three named price columns, customer 5 with tariff 1, customer 6 without
// tariffs and two towns, which are the ground for all the tests here. Windows are opened on the
// shared session and their results are read back from the tables with valor, so a test does not
// rely only on what the screen shows. Dialogs are answered by the script and recorded in
// dialogs.shown.
class TarifasCliente : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The permission session is a global pointer to a member of this fixture. TearDown resets
        // it once the windows are gone and before the member is destroyed.
        widgets::setPermissionSession(&sesion);
        // The number of columns and their titles supply the entries of the zone column list, such
        // as 1 - Normal.
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL, COLUMNASTARIFAS, TITULOTARIFA1, TITULOTARIFA2, TITULOTARIFA3) "
             "VALUES (1, 'Principal', 3, 'Normal', 'Urgente', 'Festivo')");
        exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE) VALUES (1, 5, 'Transportes Ruiz')");
        exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE) VALUES (1, 6, 'Sin Tarifas')");
        exec("INSERT INTO TARIFAS (EMPRESA, IDTARIFA, CLIENTE, DESCRIPCION, FECHAINICIO, FECHAFIN) "
             "VALUES (1, 1, 5, 'General 2027', '2027-01-01', '2027-12-31')");
        exec("INSERT INTO POBLACIONES (EMPRESA, CODIGO, POBLACION) VALUES (1, 1, 'Valencia')");
        exec("INSERT INTO POBLACIONES (EMPRESA, CODIGO, POBLACION) VALUES (1, 2, 'Sagunto')");
        // Read after the insert above, or the session would miss the column titles.
        sesion.EstableceEmpresa(LeeAjustesEmpresa(database.connection(), 1));
    }
    void TearDown() override
    {
        // Windows only: their menus go with them.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!w->parentWidget() && w->windowType() != Qt::Popup) w->deleteLater();
        // With no event loop running, processEvents leaves deferred deletions waiting; the next
        // call carries them out by name, while the database is still open.
        QApplication::processEvents();
        // Windows of this test go with its database.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        widgets::setPermissionSession(nullptr);
    }
    void exec(const char* sql) { testsupport::exec(database.connection(), QString::fromUtf8(sql)); }
    // Returns a single value straight from the database, past the windows and their record sets.
    QVariant valor(const QString& sql) { return testsupport::scalar(database.connection(), sql); }

    testsupport::TestDatabase database;
    // Built from the database's connections, so it has to be declared after it and is destroyed
    // first.
    TContextoSesion sesion{database.connection(), database.connection()};
    ScriptedDialogs dialogs;
};

// Sets a cell of the grid's row shown at `fila` as the user types it.
void escribe(widgets::GridView* g, int fila, const char* campo, const QVariant& v)
{
    // Finds the column by field name, so the tests do not depend on the order of the columns.
    const QModelIndex i = g->model()->index(fila, g->columnOf(QString::fromLatin1(campo)));
    // A cell can be edited only while its grid is in editing, so this also catches a forgotten
    // NuevaLinea or ModificaLinea. A failed assertion leaves only this helper; the test that
    // called it goes on.
    ASSERT_TRUE(i.flags() & Qt::ItemIsEditable) << campo;
    ASSERT_TRUE(g->model()->setData(i, v, Qt::EditRole)) << campo;
}

} // namespace

TEST_F(TarifasCliente, ZonesPackagesAndMetresAreEditedInTheirGridAndSaved)
{
    // The third argument picks the page to open by its caption. There is no parent, so the pointer
    // owns the window.
    std::unique_ptr<TfrmTarifas> w(CreaPaginaTarifasCliente(sesion, 5, QStringLiteral("Peso"), nullptr));
    EXPECT_EQ(w->Paginas()->tabText(w->Paginas()->currentIndex()), QStringLiteral("Peso"));
    EXPECT_EQ(w->EntradasColumnaZona(), (QStringList{"1 - Normal", "2 - Urgente", "3 - Festivo"}));
    w->show();
    // The buttons are clicked with real mouse events further down, which need the window to be on
    // the platform's screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));

    // One row per page whose lines are edited directly in the grid. The table and the field names
    // are given here so that one body can test the three kinds.
    struct Caso {
        MetodoTarifa metodo;
        const char* pagina;
        const char* tabla;
        const char* campo;   // a cell typed, then read back from the table
        QVariant valor;
        const char* otro;    // a second cell
        QVariant otroValor;
        const char* inicio;  // the band's start, when there is one
    };
    // A zone has no range and so no start field. For the other two the start is typed after the
    // end.
    const Caso casos[] = {
        {MetodoTarifa::Zona, "Zonas", "TARIFAZONA", "ZONA", QStringLiteral("46"), "COLUMNA", 2, nullptr},
        {MetodoTarifa::Bultos, "Bultos", "TARIFABULTOS", "BULTOSFINAL", 10, "IMPORTE", 12.5, "BULTOSINICIO"},
        {MetodoTarifa::Metros, "Metros", "TARIFAMETROS", "METROSFINAL", 3, "IMPORTE", 40.0, "METROSINICIO"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.pagina);
        widgets::GridView* g = w->Lineas(c.metodo);
        // The buttons are found by object name, which is a fixed prefix and the name of the page.
        auto* aceptar = w->findChild<QPushButton*>(QStringLiteral("btnAceptar") + QString::fromLatin1(c.pagina));
        auto* cancelar = w->findChild<QPushButton*>(QStringLiteral("btnCancelar") + QString::fromLatin1(c.pagina));
        ASSERT_TRUE(aceptar && cancelar);
        EXPECT_EQ(g->editTriggers(), QAbstractItemView::NoEditTriggers) << "browsing until New or Modify";

        // Starts a new row in the grid itself. The table has no lines yet, so the new one is row
        // 0.
        w->NuevaLinea(c.metodo);
        ASSERT_TRUE(w->Editando(c.metodo));
        EXPECT_NE(g->editTriggers(), QAbstractItemView::NoEditTriggers);
        escribe(g, 0, c.campo, c.valor);
        escribe(g, 0, c.otro, c.otroValor);
        if (c.inicio) escribe(g, 0, c.inicio, 1);
        // Counts the lines of this tariff only, for the check before Aceptar and for the one after
        // it.
        const QString consulta = QStringLiteral("SELECT COUNT(*) FROM %1 WHERE EMPRESA = 1 AND CODCLIENTE = 5 AND TARIFA = 1")
                                     .arg(QString::fromLatin1(c.tabla));
        EXPECT_EQ(valor(consulta).toInt(), 0) << "nothing is written before Aceptar";
        QTest::mouseClick(aceptar, Qt::LeftButton);
        EXPECT_FALSE(w->Editando(c.metodo)) << dialogs.texts().join(QStringLiteral(" | ")).toStdString();
        ASSERT_EQ(valor(consulta).toInt(), 1);
        // Built in two passes. The call with two arguments replaces %1 with the table and %3 with
        // a text that itself contains %2, which a later call fills with the field: SELECT
        // CAST(BULTOSFINAL AS INTEGER) FROM TARIFABULTOS, for example. The cast makes a stored
        // decimal read as 10, equal to the value typed. The zone is text and needs none, and a
        // cast would lose the leading zero of 08.
        const QString campo = QStringLiteral("SELECT %3 FROM %1 WHERE EMPRESA = 1 AND CODCLIENTE = 5 AND TARIFA = 1 AND CODIGO = 1")
                                  .arg(QString::fromLatin1(c.tabla), c.metodo == MetodoTarifa::Zona ? QStringLiteral("%2") : QStringLiteral("CAST(%2 AS INTEGER)"));
        EXPECT_EQ(valor(campo.arg(QString::fromLatin1(c.campo))).toString(), c.valor.toString());

        // Modify, then cancel: the table keeps what was saved; modify again and accept.
        w->ModificaLinea(c.metodo);
        ASSERT_TRUE(w->Editando(c.metodo));
        // The new value must differ from the saved one, or cancelling could not be told from
        // saving.
        escribe(g, 0, c.campo, c.metodo == MetodoTarifa::Zona ? QVariant(QStringLiteral("08")) : QVariant(99));
        QTest::mouseClick(cancelar, Qt::LeftButton);
        EXPECT_FALSE(w->Editando(c.metodo));
        // Read from the table, so it proves that nothing was written; the checks on the cell and
        // on the record state cover what the grid still holds in memory.
        EXPECT_EQ(valor(campo.arg(QString::fromLatin1(c.campo))).toString(), c.valor.toString());
        EXPECT_FALSE(g->model()->index(0, g->columnOf(QString::fromLatin1(c.campo))).data().toString().contains(
            c.metodo == MetodoTarifa::Zona ? QStringLiteral("08") : QStringLiteral("99")))
            << "the grid shows the saved value again";
        EXPECT_EQ(w->Modulo().Lineas(c.metodo).state(), db::RecordSet::State::Browse) << "the grid's row is back as it was";
        // The same change once more, this time accepted, which also shows that a cancelled edit
        // does not block the next one.
        w->ModificaLinea(c.metodo);
        escribe(g, 0, c.campo, c.metodo == MetodoTarifa::Zona ? QVariant(QStringLiteral("08")) : QVariant(99));
        QTest::mouseClick(aceptar, Qt::LeftButton);
        EXPECT_EQ(valor(campo.arg(QString::fromLatin1(c.campo))).toString(), c.metodo == MetodoTarifa::Zona ? QStringLiteral("08") : QStringLiteral("99"));
    }
    // The second cell was typed only when the line was created, so it must have survived the later
    // change to the first.
    EXPECT_EQ(valor(QStringLiteral("SELECT COLUMNA FROM TARIFAZONA WHERE EMPRESA = 1 AND CODCLIENTE = 5 AND TARIFA = 1")).toInt(), 2);
    // Multiplied by 100 and cast, 12.5 compares as the whole number 1250, with no rounding or
    // decimal places in the way.
    EXPECT_EQ(valor(QStringLiteral("SELECT CAST(IMPORTE * 100 AS INTEGER) FROM TARIFABULTOS WHERE EMPRESA = 1 AND TARIFA = 1")).toInt(), 1250);
}

TEST_F(TarifasCliente, ALineNumberTakenMeanwhileKeepsTheGridEditingAndCancelLeavesNothing)
{
    // Opens on the packages page while the zones are edited, so the edit does not depend on the
    // visible page.
    std::unique_ptr<TfrmTarifas> w(CreaPaginaTarifasCliente(sesion, 5, QStringLiteral("Bultos"), nullptr));
    widgets::GridView* g = w->Lineas(MetodoTarifa::Zona);
    w->NuevaLinea(MetodoTarifa::Zona);
    escribe(g, 0, "ZONA", QStringLiteral("46"));
    escribe(g, 0, "COLUMNA", 2);
    // Another user saves a zone with the number this one was given.
    exec("INSERT INTO TARIFAZONA (EMPRESA, CODCLIENTE, TARIFA, CODIGO, ZONA, COLUMNA) VALUES (1, 5, 1, 1, '28', 1)");
    // The new line had been given number 1, which the other row has now taken. Accepting fails
    // with a message, and the edit stays open so that the typed values are not lost.
    EXPECT_FALSE(w->AceptaEdicion(MetodoTarifa::Zona));
    EXPECT_EQ(dialogs.shown.last().text, QStringLiteral("Otro usuario ha utilizado su código. Debe escoger uno nuevo."));
    EXPECT_TRUE(w->Editando(MetodoTarifa::Zona));
    w->CancelaEdicion(MetodoTarifa::Zona);
    EXPECT_FALSE(w->Editando(MetodoTarifa::Zona));
    // Cancelling removes the unsaved row and does not read the other user's line in, so the grid
    // is empty although the table has one row.
    EXPECT_EQ(g->model()->rowCount(), 0);
    // Zone 28 is the other user's; the 46 typed here never reached the table.
    EXPECT_EQ(valor(QStringLiteral("SELECT ZONA FROM TARIFAZONA WHERE EMPRESA = 1 AND TARIFA = 1")).toString(), QStringLiteral("28"));

    // Without a tariff no line is started, in a grid or in a dialog.
    std::unique_ptr<TfrmTarifas> vacio(CreaPaginaTarifasCliente(sesion, 6, QString(), nullptr));
    // One kind that is entered in a dialog and one that is entered in the grid: both must stop at
    // the same message.
    for (MetodoTarifa m : {MetodoTarifa::Kilometraje, MetodoTarifa::Zona}) {
        dialogs.shown.clear();
        vacio->NuevaLinea(m);
        ASSERT_EQ(dialogs.shown.size(), 1);
        EXPECT_EQ(dialogs.shown.last().text, QStringLiteral("Seleccione una tarifa a la que añadir tramos."));
        EXPECT_FALSE(vacio->Editando(m));
    }
}

TEST_F(TarifasCliente, LineDialogsSaveAndARouteNeedsBothTowns)
{
    std::unique_ptr<TfrmTarifas> w(CreaPaginaTarifasCliente(sesion, 5, QStringLiteral("Trayecto"), nullptr));
    EXPECT_EQ(w->Paginas()->tabText(w->Paginas()->currentIndex()), QStringLiteral("Trayecto"));
    // Starts as true so that the check after NuevaLinea fails if the dialog was never shown, as
    // well as if the incomplete line was saved.
    bool guardadoIncompleto = true;
    // Takes the place of showing the dialog modally: it receives the window already built, acts as
    // the user and returns the dialog's result. That keeps the test from waiting for someone to
    // close it.
    w->muestraDialogo = [&](widgets::EditWindow& d) {
        auto& linea = static_cast<TfrmTarifaLinea&>(d);
        EXPECT_EQ(linea.windowTitle(), QStringLiteral("Tarifa por origen y destino"));
        linea.origen->setCurrentIndex(linea.origen->findText(QStringLiteral("Valencia")));
        // An index of -1 leaves the destination without a choice, which is what the first save has
        // to refuse.
        linea.destino->setCurrentIndex(-1);
        // Typed with a decimal comma, and in the second price, to check that it lands in IMPORTE2
        // and not in IMPORTE.
        linea.findChild<QLineEdit*>(QStringLiteral("edtPrecio2"))->setText(QStringLiteral("150,75"));
        guardadoIncompleto = d.save();
        EXPECT_EQ(dialogs.shown.last().text, QStringLiteral("Debe indicar obligatoriamente origen y destino."));
        // The same window is completed and saved again, so a refused save must leave it usable.
        linea.destino->setCurrentIndex(linea.destino->findText(QStringLiteral("Sagunto")));
        return d.save() ? int(QDialog::Accepted) : int(QDialog::Rejected);
    };
    w->NuevaLinea(MetodoTarifa::Trayecto);
    EXPECT_FALSE(guardadoIncompleto);
    // The codes of the towns are stored: Valencia is 1 and Sagunto is 2.
    EXPECT_EQ(valor(QStringLiteral("SELECT CODORIGEN || '-' || CODDESTINO FROM TARIFAORIGENDESTINO WHERE EMPRESA = 1 AND TARIFA = 1")).toString(),
              QStringLiteral("1-2"));
    EXPECT_EQ(valor(QStringLiteral("SELECT CAST(IMPORTE2 * 100 AS INTEGER) FROM TARIFAORIGENDESTINO WHERE EMPRESA = 1 AND TARIFA = 1")).toInt(), 15075);
    widgets::GridView* rutas = w->Lineas(MetodoTarifa::Trayecto);
    ASSERT_EQ(rutas->model()->rowCount(), 1);
    // The grid shows the town's name although the table keeps its code.
    EXPECT_EQ(rutas->cellValue(0, QStringLiteral("DESTINO")).toString(), QStringLiteral("Sagunto"));

    // A distance band: saved, then modified through the dialog; cancelling leaves the table as it was.
    w->muestraDialogo = [&](widgets::EditWindow& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Tarifa por kilometraje"));
        // The two boxes have no names to look for here and are taken by position: the first is the
        // start of the band and the second is its end.
        const QList<QSpinBox*> km = d.findChildren<QSpinBox*>();
        km.at(0)->setValue(0);
        km.at(1)->setValue(100);
        d.findChild<QLineEdit*>(QStringLiteral("edtPrecio1"))->setText(QStringLiteral("1,25"));
        return d.save() ? int(QDialog::Accepted) : int(QDialog::Rejected);
    };
    w->NuevaLinea(MetodoTarifa::Kilometraje);
    // The first price goes into IMPORTE, with no number in the field name; 1,25 reads back as 125.
    // The end of the band in the condition also proves that the second box was saved.
    EXPECT_EQ(valor(QStringLiteral("SELECT CAST(IMPORTE * 100 AS INTEGER) FROM TARIFAKM WHERE EMPRESA = 1 AND TARIFA = 1 AND KMFINAL = 100")).toInt(), 125)
        << dialogs.texts().join(QStringLiteral(" | ")).toStdString();
    // Changes the price and closes without saving, so the stored 1.25 has to stay.
    w->muestraDialogo = [&](widgets::EditWindow& d) {
        d.findChild<QLineEdit*>(QStringLiteral("edtPrecio1"))->setText(QStringLiteral("9"));
        return int(QDialog::Rejected);
    };
    w->ModificaLinea(MetodoTarifa::Kilometraje);
    EXPECT_EQ(valor(QStringLiteral("SELECT CAST(IMPORTE * 100 AS INTEGER) FROM TARIFAKM WHERE EMPRESA = 1 AND TARIFA = 1")).toInt(), 125);
    // The record must leave editing when the dialog is rejected, or the next line could not be
    // started cleanly.
    EXPECT_EQ(w->Modulo().Lineas(MetodoTarifa::Kilometraje).state(), db::RecordSet::State::Browse);
}

TEST_F(TarifasCliente, PrintsATariffOfEachKindToAFile)
{
    // One line per printed kind, each with a value that is easy to recognise in the PDF.
    exec("INSERT INTO TARIFAKM (EMPRESA, CODCLIENTE, TARIFA, CODIGO, KMINICIO, KMFINAL, UNITARIO, IMPORTE) VALUES (1, 5, 1, 1, 0, 250, 1, 1.2345)");
    exec("INSERT INTO TARIFAORIGENDESTINO (EMPRESA, CODCLIENTE, TARIFA, CODIGO, CODORIGEN, CODDESTINO, UNITARIO, IMPORTE) "
         "VALUES (1, 5, 1, 1, 1, 2, 0, 310)");
    exec("INSERT INTO TARIFACONCEPTO (EMPRESA, CODCLIENTE, TARIFA, CODIGO, CONCEPTO, UNITARIO, IMPORTE) VALUES (1, 5, 1, 1, 'Paletizado especial', 0, 18)");
    exec("INSERT INTO TARIFAPESO (EMPRESA, CODCLIENTE, TARIFA, CODIGO, PESOINICIO, PESOFINAL, UNITARIO, IMPORTE) VALUES (1, 5, 1, 1, 500, 1000, 0, 77)");
    // A print model: its code, the report kind it serves, its template file and whether it is
    // switched off.
    struct Modelo { int codigo, tipo; const char* plantilla; int desactivado; };
    // Models 95 and 96 are extras. The first is a second route model, so that the options window
    // has something to choose from; the second is switched off and is used at the end.
    const Modelo modelos[] = {{91, 9, "tarifa-kilometraje.vlr", 0}, {92, 10, "tarifa-trayecto.vlr", 0}, {93, 11, "tarifa-concepto.vlr", 0},
                              {94, 36, "tarifa-peso.vlr", 0}, {95, 10, "tarifa-trayecto.vlr", 0}, {96, 36, "tarifa-peso.vlr", 1}};
    for (const Modelo& m : modelos)
        testsupport::exec(database.connection(),
                          QStringLiteral("INSERT INTO INFORMESIMPRESION (EMPRESA, CODIGO, NOMBRE, RUTA, TIPO, COPIAS, DESACTIVADO) "
                                         "VALUES (1, :C, :N, :R, :T, 1, :D)"),
                          {{QStringLiteral("C"), m.codigo}, {QStringLiteral("N"), QStringLiteral("Modelo %1").arg(m.codigo)},
                           {QStringLiteral("R"), QStringLiteral(VELMORA_SOURCE_DIR "/templates/") + QString::fromLatin1(m.plantilla)},
                           {QStringLiteral("T"), m.tipo}, {QStringLiteral("D"), m.desactivado}});
    // The settings are copied, changed and set again in the session; changing the copy alone would
    // have no effect.
    TAjustesEmpresa a = sesion.Empresa();
    a.EmpresaDisenoTarifasKM = 91;
    a.EmpresaDisenoTarifasTrayecto = 92;
    a.EmpresaDisenoTarifasConcepto = 93;
    a.EmpresaDisenoTarifaPeso = 94;
    sesion.EstableceEmpresa(a);

    QTemporaryDir carpeta;
    std::unique_ptr<TfrmTarifas> w(CreaPaginaTarifasCliente(sesion, 5, QString(), nullptr));
    // Sends the output to the file named in ficheroImpresion, with no printer involved.
    w->destinoImpresion = outPDF;
    // The text is checked only where pdftotext is installed; elsewhere the test still requires
    // each file to exist.
    const bool poppler = !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty();
    struct Caso { MetodoTarifa metodo; const char* linea; };
    // Each text comes from the line of its own kind. The price must keep its four decimals, and
    // the weight of 1000 is printed with a point for thousands and a comma for decimals.
    const Caso casos[] = {{MetodoTarifa::Kilometraje, "1,2345"}, {MetodoTarifa::Trayecto, "Sagunto"},
                          {MetodoTarifa::Concepto, "Paletizado especial"}, {MetodoTarifa::Peso, "1.000,00"}};
    for (const Caso& c : casos) {
        // A file of its own for each kind, so that one left by an earlier case cannot pass for
        // this one.
        const QString fichero = carpeta.filePath(QStringLiteral("tarifa-%1.pdf").arg(int(c.metodo)));
        w->ficheroImpresion = fichero;
        EXPECT_TRUE(w->ImprimeDirecto(c.metodo)) << int(c.metodo);
        ASSERT_TRUE(QFile::exists(fichero)) << int(c.metodo);
        if (!poppler) continue;
        const QString texto = pdfText(fichero);
        EXPECT_TRUE(texto.contains(QStringLiteral("Cliente: Transportes Ruiz"))) << texto.toStdString();
        EXPECT_TRUE(texto.contains(QStringLiteral("Tarifa: General 2027"))) << texto.toStdString();
        EXPECT_TRUE(texto.contains(QString::fromUtf8(c.linea))) << texto.toStdString();
    }
    // Direct printing asks nothing and reports nothing when the design is there.
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.texts().join(QStringLiteral(" | ")).toStdString();

    // The detailed route printout offers the kind's models with the company's design chosen.
    const QString detallada = carpeta.filePath(QStringLiteral("detallada.pdf"));
    w->ficheroImpresion = detallada;
    // Stands in for the options window in the same way as muestraDialogo does for the line
    // editors.
    w->muestraOpciones = [](TfrmTarifasOpcionesImprimir& o) {
        // Of the six models only 92 and 95 are of the route kind, and the company's design, 92,
        // comes already selected. The test then picks the other one, to print with a model that is
        // not the default.
        EXPECT_EQ(o.modelo->count(), 2);
        EXPECT_EQ(o.modelo->currentData().toInt(), 92);
        o.modelo->setCurrentIndex(o.modelo->findData(95));
        o.accept();
        return o.result();
    };
    EXPECT_TRUE(w->ImpresionDetallada());
    EXPECT_TRUE(QFile::exists(detallada));

    // A design that is deactivated prints nothing and says why.
    a.EmpresaDisenoTarifaPeso = 96;
    // The window is already open, so the new setting must be read when printing and not when the
    // window is built.
    sesion.EstableceEmpresa(a);
    const QString nada = carpeta.filePath(QStringLiteral("nada.pdf"));
    w->ficheroImpresion = nada;
    EXPECT_FALSE(w->ImprimeDirecto(MetodoTarifa::Peso));
    EXPECT_EQ(dialogs.shown.last().text, QStringLiteral("No existe formato de tarifa definido en los parámetros de la empresa."));
    // The refusal comes before any output, so not even an empty file is left behind.
    EXPECT_FALSE(QFile::exists(nada));

    std::unique_ptr<TfrmTarifas> vacio(CreaPaginaTarifasCliente(sesion, 6, QString(), nullptr));
    // Customer 6 has no tariff to print. This is checked with a valid design in place, so the
    // message is about the tariff.
    EXPECT_FALSE(vacio->ImprimeDirecto(MetodoTarifa::Kilometraje));
    EXPECT_EQ(dialogs.shown.last().text, QStringLiteral("Seleccione una tarifa a imprimir."));
}

TEST_F(TarifasCliente, AHeaderOfOneBranchIsSavedWithIt)
{
    exec("INSERT INTO DELEGACIONES (EMPRESA, CODIGO, DELEGACIONESNOMBRE) VALUES (1, 3, 'Puerto de Valencia')");
    std::unique_ptr<TfrmTarifas> w(CreaPaginaTarifasCliente(sesion, 5, QString(), nullptr));
    // Puts the new header in insertion before its editor is built on the same module; the editor
    // works on that record.
    w->Modulo().NuevaTarifa();
    TfrmTarifa d(w->Modulo(), w.get());
    d.start();
    auto* delegacion = d.findChild<QComboBox*>(QStringLiteral("cbDelegacion"));
    ASSERT_TRUE(delegacion);
    // Only the branch inserted above is offered, with no empty entry, so index 0 is that branch.
    ASSERT_EQ(delegacion->count(), 1);
    delegacion->setCurrentIndex(0);
    // The description is taken as the last text box of the window, so adding another after it
    // would make this line fill the wrong one.
    d.findChildren<QLineEdit*>().last()->setText(QStringLiteral("Puerto 2027"));
    ASSERT_TRUE(d.save()) << dialogs.texts().join(QStringLiteral(" | ")).toStdString();
    // Tariff 1 exists already, so the new one is number 2; the branch is stored by its code.
    EXPECT_EQ(valor(QStringLiteral("SELECT IDDELEGACION FROM TARIFAS WHERE EMPRESA = 1 AND IDTARIFA = 2")).toInt(), 3);
    // The list of headers shows the new tariff without the window being opened again.
    EXPECT_EQ(w->Cabeceras()->model()->rowCount(), 2);
}

TEST_F(TarifasCliente, ACarrierRouteLineIsAddedThroughTheSameDialog)
{
    exec("INSERT INTO TARIFASTRANSPORTISTA (EMPRESA, IDTARIFA, TRANSPORTISTA, DESCRIPCION) VALUES (1, 1, 9, 'Portes')");
    // The window is built directly with the kind of owner and its code; the helper used elsewhere
    // is for customers only.
    TfrmTarifas w(sesion, TipoTitular::Transportista, 9);
    EXPECT_TRUE(w.findChild<QPushButton*>(QStringLiteral("btnImprimirTrayecto"))) << "carrier tariffs print too";
    w.muestraDialogo = [](widgets::EditWindow& d) {
        auto& linea = static_cast<TfrmTarifaLinea&>(d);
        // Both towns are offered, with no blank entry.
        EXPECT_EQ(linea.origen->count(), 2);
        linea.origen->setCurrentIndex(linea.origen->findText(QStringLiteral("Sagunto")));
        linea.destino->setCurrentIndex(linea.destino->findText(QStringLiteral("Valencia")));
        return d.save() ? int(QDialog::Accepted) : int(QDialog::Rejected);
    };
    w.NuevaLinea(MetodoTarifa::Trayecto);
    // The carrier's lines go to a table of their own. The route is chosen the other way round,
    // from Sagunto to Valencia, so swapped fields would show as 1-2.
    EXPECT_EQ(valor(QStringLiteral("SELECT CODORIGEN || '-' || CODDESTINO FROM TARIFAORIGENDESTINOTRANSPOR WHERE EMPRESA = 1 AND TARIFA = 1")).toString(),
              QStringLiteral("2-1"));
}

TEST_F(TarifasCliente, DeletedZonesWaitForTheCustomersSaveAndItsCancelKeepsThem)
{
    exec("INSERT INTO TARIFAZONA (EMPRESA, CODCLIENTE, TARIFA, CODIGO, ZONA, COLUMNA) VALUES (1, 5, 1, 1, '46', 1)");
    exec("INSERT INTO TARIFAKM (EMPRESA, CODCLIENTE, TARIFA, CODIGO, KMINICIO, KMFINAL, UNITARIO, IMPORTE) VALUES (1, 5, 1, 1, 0, 10, 1, 1)");
    const QString zonas = QStringLiteral("SELECT COUNT(*) FROM TARIFAZONA WHERE EMPRESA = 1 AND TARIFA = 1");
    const QString km = QStringLiteral("SELECT COUNT(*) FROM TARIFAKM WHERE EMPRESA = 1 AND TARIFA = 1");
    // Discarding goes first because it has to leave the row in place for the second pass, which
    // deletes it for good.
    for (const bool guarda : {false, true}) {
        SCOPED_TRACE(guarda);
        std::unique_ptr<TfrmTarifas> w(CreaPaginaTarifasCliente(sesion, 5, QString(), nullptr));
        // Each deletion asks for confirmation, so every pass needs its own answer.
        dialogs.answer(idYes);
        w->EliminaLinea(MetodoTarifa::Zona);
        // The row leaves the grid at once, while the table waits for one of the two calls below.
        EXPECT_EQ(w->Lineas(MetodoTarifa::Zona)->model()->rowCount(), 0);
        if (guarda) w->ConfirmaCambios();
        else w->DescartaCambios();
        // After discarding, the table still has the line and the grid shows it again; after
        // confirming, both are empty.
        EXPECT_EQ(valor(zonas).toInt(), guarda ? 0 : 1);
        EXPECT_EQ(w->Lineas(MetodoTarifa::Zona)->model()->rowCount(), guarda ? 0 : 1);
    }
    // A distance line goes at once.
    std::unique_ptr<TfrmTarifas> w(CreaPaginaTarifasCliente(sesion, 5, QString(), nullptr));
    dialogs.answer(idYes);
    w->EliminaLinea(MetodoTarifa::Kilometraje);
    // Discarding afterwards does not bring the distance line back, since its deletion was already
    // written.
    w->DescartaCambios();
    EXPECT_EQ(valor(km).toInt(), 0);
}

// Carrier and driver tariffs print to PDF with the company's design of their report kind, each
// with its description, and say why when the design is missing.
TEST_F(TarifasCliente, CarrierAndDriverTariffsPrintThroughTheirReportKinds)
{
    // The owners' names are needed here because they are printed in the descriptions. The driver's
    // is put together from the name and both surnames.
    exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE) VALUES (1, 9, 'Portes Ruiz')");
    exec("INSERT INTO CONDUCTORES (EMPRESA, CODIGO, NOMBRE, APELLIDO1, APELLIDO2) VALUES (1, 4, 'Ana', 'Gil', 'Mas')");
    exec("INSERT INTO TARIFASTRANSPORTISTA (EMPRESA, IDTARIFA, TRANSPORTISTA, DESCRIPCION) VALUES (1, 1, 9, 'Portes 2027')");
    exec("INSERT INTO TARIFAKMTRANSPORTISTA (EMPRESA, CODTRANSPORTISTA, TARIFA, CODIGO, KMINICIO, KMFINAL, UNITARIO, IMPORTE) "
         "VALUES (1, 9, 1, 1, 0, 300, 1, 0.9876)");
    exec("INSERT INTO TARIFAORIGENDESTINOTRANSPOR (EMPRESA, CODTRANSPORTISTA, TARIFA, CODIGO, CODORIGEN, CODDESTINO, UNITARIO, IMPORTE) "
         "VALUES (1, 9, 1, 1, 2, 1, 0, 250)");
    exec("INSERT INTO TARIFACONCEPTOTRANSPORTISTA (EMPRESA, CODTRANSPORTISTA, TARIFA, CODIGO, CONCEPTO, UNITARIO, IMPORTE) "
         "VALUES (1, 9, 1, 1, 'Espera en muelle', 0, 30)");
    exec("INSERT INTO TARIFATRANSPESO (EMPRESA, TRANSPORTISTA, TARIFA, CODIGO, PESOINICIO, PESOFINAL, UNITARIO, IMPORTE) "
         "VALUES (1, 9, 1, 1, 0, 2500, 1, 0.05)");
    exec("INSERT INTO TARIFASCONDUCTOR (EMPRESA, IDTARIFA, CONDUCTOR, DESCRIPCION) VALUES (1, 1, 4, 'Conductor 2027')");
    exec("INSERT INTO TARIFAKMCONDUCTOR (EMPRESA, CODCONDUCTOR, TARIFA, CODIGO, KMINICIO, KMFINAL, UNITARIO, IMPORTE) "
         "VALUES (1, 4, 1, 1, 0, 400, 1, 0.1234)");
    exec("INSERT INTO TARIFAORIGENDESTINOCONDUCTOR (EMPRESA, CODCONDUCTOR, TARIFA, CODIGO, CODORIGEN, CODDESTINO, UNITARIO, IMPORTE) "
         "VALUES (1, 4, 1, 1, 1, 2, 0, 45)");
    exec("INSERT INTO TARIFACONCEPTOCONDUCTOR (EMPRESA, CODCONDUCTOR, TARIFA, CODIGO, CONCEPTO, UNITARIO, IMPORTE) "
         "VALUES (1, 4, 1, 1, 'Dieta completa', 0, 60)");
    // Here each model's code is its report kind plus 100: 121 is for kind 21 and 137 for kind 37.
    // That makes it easy to see which design belongs to which setting.
    struct Modelo { int codigo, tipo; const char* plantilla; };
    // Carriers and drivers share the template files; the report kind is what tells their models
    // apart.
    const Modelo modelos[] = {{121, 21, "tarifa-kilometraje.vlr"}, {122, 22, "tarifa-trayecto.vlr"}, {123, 23, "tarifa-concepto.vlr"},
                              {137, 37, "tarifa-peso.vlr"},        {124, 24, "tarifa-kilometraje.vlr"}, {125, 25, "tarifa-trayecto.vlr"},
                              {126, 26, "tarifa-concepto.vlr"}};
    for (const Modelo& m : modelos)
        testsupport::exec(database.connection(),
                          QStringLiteral("INSERT INTO INFORMESIMPRESION (EMPRESA, CODIGO, NOMBRE, RUTA, TIPO, COPIAS, DESACTIVADO) "
                                         "VALUES (1, :C, :N, :R, :T, 1, 0)"),
                          {{QStringLiteral("C"), m.codigo}, {QStringLiteral("N"), QStringLiteral("Modelo %1").arg(m.codigo)},
                           {QStringLiteral("R"), QStringLiteral(VELMORA_SOURCE_DIR "/templates/") + QString::fromLatin1(m.plantilla)},
                           {QStringLiteral("T"), m.tipo}});
    TAjustesEmpresa a = sesion.Empresa();
    // Each kind of owner has its own setting for every kind of tariff. There is none here for a
    // driver's weight tariff.
    a.EmpresaDisenoTarifasKMTransportista = 121;
    a.EmpresaDisenoTarifasTrayectoTransportista = 122;
    a.EmpresaDisenoTarifasConceptoTransportista = 123;
    a.EmpresaDisenoTarifaTransPeso = 137;
    a.EmpresaDisenoTarifasKMConductor = 124;
    a.EmpresaDisenoTarifasTrayectoConductor = 125;
    a.EmpresaDisenoTarifasConceptoConductor = 126;
    sesion.EstableceEmpresa(a);

    QTemporaryDir carpeta;
    // Two windows on one session stay open together, so what one of them prints must not depend on
    // the other.
    TfrmTarifas transportista(sesion, TipoTitular::Transportista, 9);
    TfrmTarifas conductor(sesion, TipoTitular::Conductor, 4);
    for (TfrmTarifas* w : {&transportista, &conductor}) w->destinoImpresion = outPDF;
    const bool poppler = !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty();
    // The page name serves to find the print button, and the two texts are looked for in the PDF:
    // one from the heading and one from the line.
    struct Caso {
        TfrmTarifas* w;
        MetodoTarifa metodo;
        const char* pagina;
        const char* descripcion;
        const char* linea;
    };
    // The heading differs by owner: the carrier's has separate labels for its name and its tariff,
    // while the driver's is one sentence that includes the kind of tariff.
    const Caso casos[] = {
        {&transportista, MetodoTarifa::Kilometraje, "Kilometraje", "Transportista: Portes Ruiz", "0,9876"},
        {&transportista, MetodoTarifa::Trayecto, "Trayecto", "Tarifa: Portes 2027", "Sagunto"},
        {&transportista, MetodoTarifa::Concepto, "Concepto", "Transportista: Portes Ruiz", "Espera en muelle"},
        {&transportista, MetodoTarifa::Peso, "Peso", "Tarifa: Portes 2027", "2.500,00"},
        {&conductor, MetodoTarifa::Kilometraje, "Kilometraje", "Tarifas por kilometraje para el conductor Ana Gil Mas", "0,1234"},
        {&conductor, MetodoTarifa::Trayecto, "Trayecto", "Tarifas por trayecto para el conductor Ana Gil Mas", "Valencia"},
        {&conductor, MetodoTarifa::Concepto, "Concepto", "Tarifas por concepto para el conductor Ana Gil Mas", "Dieta completa"},
    };
    int n = 0;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.descripcion);
        EXPECT_TRUE(c.w->findChild<QPushButton*>(QStringLiteral("btnImprimir") + QString::fromLatin1(c.pagina)));
        // Numbered by case and not by kind, because both windows print the same kinds and would
        // otherwise write over each other's files.
        const QString fichero = carpeta.filePath(QStringLiteral("tarifa-%1.pdf").arg(++n));
        c.w->ficheroImpresion = fichero;
        EXPECT_TRUE(c.w->ImprimeDirecto(c.metodo));
        ASSERT_TRUE(QFile::exists(fichero));
        if (!poppler) continue;
        // Runs of blanks and line breaks are reduced to one blank, so a description that is spread
        // out or broken over two lines is still found.
        const QString texto = pdfText(fichero).simplified();
        EXPECT_TRUE(texto.contains(QString::fromUtf8(c.descripcion))) << texto.toStdString();
        EXPECT_TRUE(texto.contains(QString::fromUtf8(c.linea))) << texto.toStdString();
    }
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.texts().join(QStringLiteral(" | ")).toStdString();
    EXPECT_FALSE(conductor.findChild<QPushButton*>(QStringLiteral("btnImprimirPeso"))) << "drivers have no weight page";

    // Without a design of the kind nothing is printed and the owner kind's message says why.
    a.EmpresaDisenoTarifaTransPeso = 0;
    a.EmpresaDisenoTarifasConceptoConductor = 121; // a model of another kind
    sesion.EstableceEmpresa(a);
    const QString nada = carpeta.filePath(QStringLiteral("nada.pdf"));
    transportista.ficheroImpresion = nada;
    EXPECT_FALSE(transportista.ImprimeDirecto(MetodoTarifa::Peso));
    EXPECT_EQ(dialogs.shown.last().text, QStringLiteral("No existe ningun formato de tarifas definido. Configúrelo en los parámetros de empresa."));
    conductor.ficheroImpresion = nada;
    EXPECT_FALSE(conductor.ImprimeDirecto(MetodoTarifa::Concepto));
    // The driver's message has a carriage return between its sentences where the carrier's has a
    // blank, so the two texts are checked separately.
    EXPECT_EQ(dialogs.shown.last().text, QStringLiteral("No existe ningun formato de tarifas definido.\rConfigúrelo en los parámetros de empresa."));
    EXPECT_FALSE(QFile::exists(nada));
}

// The header and line editors of each owner kind: their captions, the nine prices whatever the
// columns in use, and a customer's route with a unit list per price.
TEST_F(TarifasCliente, EveryOwnersEditorsShowTheirCaptionsAndNinePrices)
{
    // Only the headers are needed, since nothing is saved. The customer's tariff is already in the
    // fixture, and all three have number 1.
    exec("INSERT INTO TARIFASTRANSPORTISTA (EMPRESA, IDTARIFA, TRANSPORTISTA, DESCRIPCION) VALUES (1, 1, 9, 'Portes')");
    exec("INSERT INTO TARIFASCONDUCTOR (EMPRESA, IDTARIFA, CONDUCTOR, DESCRIPCION) VALUES (1, 1, 4, 'Conductor')");
    struct Caso {
        TipoTitular tipo;
        int titular;
        MetodoTarifa metodo;
        const char* titulo;
        // The captions that must be present; others may appear in the window without failing the
        // test.
        QStringList etiquetas;
    };
    // Every kind that has a dialog, for each owner. Drivers have no weight case because they have
    // no such page.
    const Caso casos[] = {
        {TipoTitular::Cliente, 5, MetodoTarifa::Kilometraje, "Tarifa por kilometraje", {"Inicio:", "Final:", "€/Km"}},
        {TipoTitular::Cliente, 5, MetodoTarifa::Trayecto, "Tarifa por origen y destino", {"Origen:", "Destino:", "Precio unitario"}},
        {TipoTitular::Cliente, 5, MetodoTarifa::Concepto, "Tarifa por concepto", {"Concepto:", "Precio unitario"}},
        {TipoTitular::Cliente, 5, MetodoTarifa::Peso, "Tarifa por peso", {"Inicio:", "Final:", "€/Kg."}},
        {TipoTitular::Transportista, 9, MetodoTarifa::Kilometraje, "Tarifa transportista kilometraje", {"Inicio:", "Final:", "€/Km"}},
        {TipoTitular::Transportista, 9, MetodoTarifa::Trayecto, "Tarifa transportista por trayecto", {"Origen:", "Destino:", "Precio unitario"}},
        {TipoTitular::Transportista, 9, MetodoTarifa::Concepto, "Tarifa transportista concepto", {"Concepto:", "Precio unitario"}},
        {TipoTitular::Transportista, 9, MetodoTarifa::Peso, "Tarifa por peso", {"Inicio:", "Final:", "€/Kg."}},
        {TipoTitular::Conductor, 4, MetodoTarifa::Kilometraje, "Tarifa conductor kilometraje", {"Inicio:", "Final:", "€/Km"}},
        {TipoTitular::Conductor, 4, MetodoTarifa::Trayecto, "Tarifa conductor por trayecto", {"Origen:", "Destino:", "Precio unitario"}},
        {TipoTitular::Conductor, 4, MetodoTarifa::Concepto, "Tarifa conductor concepto", {"Concepto:", "Precio unitario"}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.titulo);
        TfrmTarifas w(sesion, c.tipo, c.titular);
        // The checks run inside the dialog's place, while the window exists; it is gone by the
        // time NuevaLinea returns.
        w.muestraDialogo = [&](widgets::EditWindow& d) {
            EXPECT_EQ(d.windowTitle(), QString::fromUtf8(c.titulo));
            // A caption can belong to a label or to a button such as a check box, so the texts of
            // both are gathered before looking.
            QStringList textos;
            for (QLabel* l : d.findChildren<QLabel*>()) textos << l->text();
            for (QAbstractButton* b : d.findChildren<QAbstractButton*>()) textos << b->text();
            for (const QString& e : c.etiquetas) EXPECT_TRUE(textos.contains(e)) << e.toStdString();
            // The company uses three columns, yet the editor must have all nine prices.
            for (int n = 1; n <= kPreciosTarifa; ++n) {
                EXPECT_TRUE(d.findChild<QLineEdit*>(QStringLiteral("edtPrecio%1").arg(n))) << n << " of nine prices";
                auto* unidad = d.findChild<QComboBox*>(QStringLiteral("cbUnidad%1").arg(n));
                // Only a customer's route has a unit for each price; in every other editor the
                // list must be absent, not just empty.
                const bool conUnidades = c.tipo == TipoTitular::Cliente && c.metodo == MetodoTarifa::Trayecto;
                EXPECT_EQ(bool(unidad), conUnidades) << n;
                if (unidad) {
                    QStringList items;
                    // Starts at 1 to skip the first entry, so the comparison covers the units that
                    // follow it.
                    for (int i = 1; i < unidad->count(); ++i) items << unidad->itemText(i);
                    EXPECT_EQ(items, (QStringList{"H", "Kg", "Km", "LDM", "U", "T"}));
                }
            }
            // Closes without saving, so each case leaves the tables as they were for the next.
            return int(QDialog::Rejected);
        };
        // A line belongs to the focused tariff; without one, NuevaLinea would stop at its message
        // and the checks above would never run.
        ASSERT_TRUE(w.Cabeceras()->focusKey(1));
        w.NuevaLinea(c.metodo);
    }
    // The header editors.
    for (const auto& [tipo, titular, titulo] : {std::tuple{TipoTitular::Cliente, 5, "Tarifa"}, std::tuple{TipoTitular::Transportista, 9, "Tarifa de transportista"},
                                                std::tuple{TipoTitular::Conductor, 4, "Tarifa de conductor"}}) {
        TfrmTarifas w(sesion, tipo, titular);
        // The header editor shows the record of the module, so a new tariff has to be started
        // first. It is never saved here.
        w.Modulo().NuevaTarifa();
        TfrmTarifa d(w.Modulo(), &w);
        EXPECT_EQ(d.windowTitle(), QString::fromUtf8(titulo));
        QStringList textos;
        for (QLabel* l : d.findChildren<QLabel*>()) textos << l->text();
        for (const char* e : {"Año:", "Descripción:", "Válida desde:", "Hasta:"}) EXPECT_TRUE(textos.contains(QString::fromUtf8(e))) << e;
        // Only a customer's tariff can be tied to a branch, so the caption must be missing for the
        // other two owners.
        EXPECT_EQ(textos.contains(QStringLiteral("Delegación:")), tipo == TipoTitular::Cliente);
    }
}
