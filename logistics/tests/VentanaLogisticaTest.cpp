// The logistics file window, its package dialog, the search, the listing and the daily-summary
// tab of the logistics window, on a real database.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include "base/Excepciones.h"
#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/IDialogs.h"
#include "core/tests/ScriptedDialogs.h"
#include "logistics/ListadosLogistica.h"
#include "logistics/ui/BusquedaLogistica.h"
#include "logistics/ui/VentanasAlbaranes.h"
#include "logistics/ui/VentanaLogistica.h"
#include "logistics/ui/VentanasStock.h"
#include "output/ReportOutput.h"
#include "output/ui/FrameDocumentos.h"
#include "testsupport/TestDatabase.h"
#include "testsupport/DemoEmpresa.h"
#include "tools/DemoGenerator.h"
#include "widgets/GridView.h"
#include "widgets/Permission.h"
#include "widgets/VelEditComboButton.h"
#include "widgets/WindowRegistry.h"
#include "base/Reloj.h"

using namespace logistics;

namespace {

// Drives the windows through their own widgets and methods and then reads the tables with SQL, so
// the screen and the stored rows are both checked. The fixture seeds one company and customer 7,
// and installs the report output and the permission session, which TearDown takes out again.
// Package dialogs are answered by the function that bultos puts in the window, message boxes by
// dialogs, whose answers are queued before the action that asks. The tests seed files and packages
// with fichero and bulto, bypassing the windows. The last test stands outside the fixture, on the
// demo company.
class Impresora : public IReportOutput {
public:
    // Flattens the report to one string: the text of each item of each page, joined by spaces and
    // with runs of white space collapsed. Tests can then compare a whole document without
    // depending on positions or page breaks.
    void Preview(const report::ReportDocument& d, TVelMultiprint&) override
    {
        QString texto;
        for (const report::Page& p : d.pages)
            for (const report::DrawItem& it : p.items) texto += it.text + QLatin1Char(' ');
        documentos << texto.simplified();
    }
    // Printing records nothing, so an entry in documentos proves that the document went to the
    // preview.
    void PrintDocument(const report::ReportDocument&, int, const QString&) override {}
    QStringList documentos;
};

// Fills the package dialog and accepts it.
struct DatosBulto {
    QString ref, peso, importe, cantidad;
    // An entry that stops at cantidad, such as {"R-1", "1000", "1", "1"}, is priced per tonne and
    // goes to store 3.
    int modo = mpTonelada;
    QString almacen = QStringLiteral("3");
};

class VentanaLogisticaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        exec(QStringLiteral("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (1, 'Principal')"));
        exec(QStringLiteral("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE, RAZONSOCIAL) VALUES (1, 7, 'Bobinas Norte', 'Bobinas Norte S.L.')"));
        // The settings are read after the company row exists, adjusted on the copy, and only then
        // handed to the session.
        TAjustesEmpresa a = LeeAjustesEmpresa(database.connection(), 1);
        a.DecCalculosIntermedios = 2;
        // Assigning through a reference to the base class replaces just the document paths and
        // leaves the other settings as read. The paths point into the temporary folder, which is
        // removed together with the fixture.
        static_cast<TRutasDocumentos&>(a) = TRutasDocumentos::DesdeRaiz(carpeta.path(), 1);
        sesion.EstableceEmpresa(a);
        widgets::setPermissionSession(&sesion);
        InstalaReportOutput(&salida);
    }
    void TearDown() override
    {
        // salida is a member of the fixture and dies after TearDown, so the installed pointer is
        // withdrawn while the object still exists.
        InstalaReportOutput(nullptr);
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!w->parentWidget()) {
                // With delete-on-close turned off, deleteLater is the one route by which these
                // windows are destroyed.
                w->setAttribute(Qt::WA_DeleteOnClose, false);
                w->deleteLater();
            }
        // No event loop is running here, so the deferred deletions are forced. The windows must go
        // now, while the session and the database they work on are still alive; the members are
        // destroyed only after TearDown.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        widgets::setPermissionSession(nullptr);
    }
    void exec(const QString& sql) { testsupport::exec(database.connection(), sql); }
    QVariant valor(const QString& sql) { return testsupport::scalar(database.connection(), sql); }
    int entero(const QString& sql) { return valor(sql).toInt(); }

    // Package dialogs answered in order.
    void bultos(TfrmLogistica& w, QList<DatosBulto> datos)
    {
        // The lambda owns its copy of the list and takes one entry per dialog, which is why it is
        // mutable. Calling bultos again replaces the function along with any answers left over.
        w.ejecutaBulto = [datos](TfrmLogisticaBultos& d) mutable {
            // An exhausted list answers as a cancelled dialog, so passing an empty list is the way
            // to simulate a cancel.
            if (datos.isEmpty()) return int(QDialog::Rejected);
            const DatosBulto b = datos.takeFirst();
            d.refCliente->setText(b.ref);
            d.peso->setText(b.peso);
            d.importe->setText(b.importe);
            d.cantidad->setText(b.cantidad);
            d.almacen->setText(b.almacen);
            d.modoCalculo->setCurrentIndex(b.modo);
            // Accepting through the button runs the dialog's own handling, and result() reports
            // what came of it instead of assuming that it was accepted.
            d.aceptar->click();
            return d.result();
        };
    }
    // Inserts the header straight into the table, without the window. An invalid salida becomes an
    // unquoted NULL, meaning that the file has not left; the quotes are added only around a real
    // date.
    void fichero(int ano, int codigo, const QDate& entrada, const QDate& salida = {}, int cliente = 7)
    {
        exec(QStringLiteral("INSERT INTO LOGISTICA (EMPRESA, ANO, CODIGO, FECHAENTRADA, FECHASALIDA, CLIENTE, DIASFACTURADOS) "
                            "VALUES (1, %1, %2, '%3', %4, %5, 0)")
                 .arg(ano).arg(codigo).arg(entrada.toString(Qt::ISODate))
                 .arg(salida.isValid() ? QStringLiteral("'%1'").arg(salida.toString(Qt::ISODate)) : QStringLiteral("NULL"))
                 .arg(cliente));
    }
    // A null ref is stored as NULL while an empty one would be stored as an empty string; albaran
    // becomes NULL in both cases. The values are put in by successive arg calls, so a text holding
    // a percent sign followed by a digit would be taken for a placeholder by the next call. 'Z%'
    // works because a quote follows the sign.
    void bulto(int ano, int codigo, int linea, const QString& ref, int peso, const QString& almacen = QStringLiteral("1"),
               const QString& sector = QStringLiteral("A"), const QString& albaran = QString())
    {
        exec(QStringLiteral("INSERT INTO LOGISTICABULTOS (EMPRESA, ANO, CODIGO, LINEA, REFCLIENTE, PESO, ALMACEN, SECTOR, ALBARAN, CANTIDAD, IMPORTE) "
                            "VALUES (1, %1, %2, %3, %4, %5, %6, '%7', %8, 1, 1)")
                 .arg(ano).arg(codigo).arg(linea)
                 .arg(ref.isNull() ? QStringLiteral("NULL") : QStringLiteral("'%1'").arg(ref))
                 .arg(peso).arg(almacen).arg(sector)
                 .arg(albaran.isEmpty() ? QStringLiteral("NULL") : QStringLiteral("'%1'").arg(albaran)));
    }

    testsupport::TestDatabase database;
    TContextoSesion sesion{database.connection(), database.connection()};
    ScriptedDialogs dialogs;
    QTemporaryDir carpeta;
    Impresora salida;
};

TEST_F(VentanaLogisticaTest, UnFicheroConDosBultosSeGuardaEntero)
{
    // The highest code of the year is 4, so the new file is offered as 5 and its box reads
    // year/00005.
    exec(QStringLiteral("INSERT INTO LOGISTICA (EMPRESA, ANO, CODIGO, FECHAENTRADA) VALUES (1, %1, 4, CURRENT_DATE)").arg(reloj::hoy().year()));
    TfrmLogistica w(sesion);
    w.Nuevo();
    const int ano = reloj::hoy().year();
    EXPECT_EQ(w.codigo->text(), QStringLiteral("%1/00005").arg(ano));
    w.cliente->SetValue(QStringLiteral("7"));
    // The comma is the decimal separator and the point groups thousands: "1,9" is 1.9, and the
    // weight "1.000" below is one thousand kilos.
    w.precioEntrada->setText(QStringLiteral("1,9"));
    w.precioEntradaTipo->setCurrentIndex(mpTonelada);
    w.precioSalida->setText(QStringLiteral("3"));
    w.precioSalidaTipo->setCurrentIndex(mpImporte);
    w.observaciones->setPlainText(QStringLiteral("Muelle 2"));
    // The first package is priced per tonne and the second by plain amount, with the same price
    // and quantity, so that both ways of calculating are stored in one save.
    bultos(w, {{QStringLiteral("R-1"), QStringLiteral("1.000"), QStringLiteral("3"), QStringLiteral("2"), mpTonelada},
               {QStringLiteral("R-2"), QStringLiteral("1500"), QStringLiteral("3"), QStringLiteral("2"), mpImporte}});
    w.AnadirBulto();
    w.AnadirBulto();
    ASSERT_EQ(w.bultos->shownRowCount(), 2);
    EXPECT_EQ(w.totalEntrada->text(), QStringLiteral("4,75"));   // 2.5 t x 1.9
    // With mpImporte the price is the total itself, whatever the file weighs.
    EXPECT_EQ(w.totalSalida->text(), QStringLiteral("3,00"));
    EXPECT_EQ(entero(QStringLiteral("SELECT COUNT(*) FROM LOGISTICABULTOS")), 0) << "nothing written before Aceptar";

    w.aceptar->click();
    EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join(QStringLiteral(" | ")).toStdString();
    const QString clave = QStringLiteral(" WHERE EMPRESA = 1 AND ANO = %1 AND CODIGO = 5").arg(ano);
    EXPECT_EQ(entero(QStringLiteral("SELECT CLIENTE FROM LOGISTICA") + clave), 7);
    EXPECT_EQ(valor(QStringLiteral("SELECT OBSERVACIONES FROM LOGISTICA") + clave).toString(), QStringLiteral("Muelle 2"));
    // The cast shows the value at the column's scale, four decimals, where the window shows two.
    EXPECT_EQ(valor(QStringLiteral("SELECT CAST(PRECIOENTRADATOTAL AS VARCHAR(20)) FROM LOGISTICA") + clave).toString(), QStringLiteral("4.7500"));
    EXPECT_EQ(valor(QStringLiteral("SELECT CAST(PRECIOSALIDATOTAL AS VARCHAR(20)) FROM LOGISTICA") + clave).toString(), QStringLiteral("3.0000"));
    // R-1 is 1 t x 3 x 2 = 6. R-2 is 3 x 2 = 6 with its 1500 kg left out; per tonne it would give
    // 9. The last figure is the stored way of calculating, 1 per tonne and 0 by amount. The inner
    // SELECT orders the lines so that LIST joins them in a known order.
    EXPECT_EQ(valor(QStringLiteral("SELECT LIST(LINEA || ':' || REFCLIENTE || ':' || TOTAL || ':' || PRECIOTIPO, ' ') FROM "
                                   "(SELECT * FROM LOGISTICABULTOS") + clave + QStringLiteral(" ORDER BY LINEA)")).toString(),
              QStringLiteral("1:R-1:6.0000:1 2:R-2:6.0000:0"));
}

TEST_F(VentanaLogisticaTest, CancelarNoDejaNada)
{
    const int ano = reloj::hoy().year();
    {
        // A new file with a package, closed without saving.
        auto* w = new TfrmLogistica(sesion);
        w->Nuevo();
        bultos(*w, {{QStringLiteral("R-1"), QStringLiteral("1000"), QStringLiteral("1"), QStringLiteral("1")}});
        w->AnadirBulto();
        // Answering no keeps the window open with its changes, so the close() further down asks
        // the same question again and this time gets a yes.
        dialogs.answer(idNo);
        w->cancelar->click();
        EXPECT_EQ(dialogs.shown.last().text, QStringLiteral("¿Desea salir sin guardar los cambios?"));
        dialogs.answer(idYes);
        w->close();
        delete w;
    }
    EXPECT_EQ(entero(QStringLiteral("SELECT COUNT(*) FROM LOGISTICA")), 0);
    EXPECT_EQ(entero(QStringLiteral("SELECT COUNT(*) FROM LOGISTICABULTOS")), 0);

    // An existing file: a package removed, one changed, the observation typed; then cancelled.
    fichero(ano, 1, reloj::hoy());
    bulto(ano, 1, 1, QStringLiteral("A"), 100);
    bulto(ano, 1, 2, QStringLiteral("B"), 200);
    {
        TfrmLogistica w(sesion);
        ASSERT_TRUE(w.Modificar(ano, 1));
        w.observaciones->setPlainText(QStringLiteral("cambiada"));
        w.bultos->selectRow(0);
        // This yes confirms the removal of package A. B then moves up to row 0, which is the row
        // selected for the change below.
        dialogs.answer(idYes);
        w.EliminarBulto();
        bultos(w, {{QStringLiteral("B2"), QStringLiteral("900"), QStringLiteral("1"), QStringLiteral("1")}});
        w.bultos->selectRow(0);
        w.ModificarBulto();
        // The grid already shows the edited package although the table still holds B; the queries
        // after the block prove it.
        EXPECT_EQ(w.bultos->cellValue(0, QStringLiteral("REFCLIENTE")).toString(), QStringLiteral("B2"));
        dialogs.answer(idYes);
        w.close();
    }
    // fichero leaves the observation unset, so NULL means that the typed text never reached the
    // table.
    EXPECT_TRUE(valor(QStringLiteral("SELECT OBSERVACIONES FROM LOGISTICA")).isNull());
    EXPECT_EQ(valor(QStringLiteral("SELECT LIST(REFCLIENTE || PESO, ' ') FROM (SELECT * FROM LOGISTICABULTOS ORDER BY LINEA)")).toString(),
              QStringLiteral("A100.0000 B200.0000"));
}

TEST_F(VentanaLogisticaTest, LaRejillaDeBultosGuardaSuDisenoPorUsuario)
{
    // The layout is kept per user, so the session needs a security mode with users and a user
    // number; the row is looked up below with USERID = 4.
    sesion.ModoSeguridad = TModoSeguridad::msInterno;
    sesion.Usuario = 4;
    const int ano = reloj::hoy().year();
    fichero(ano, 1, reloj::hoy());
    bulto(ano, 1, 1, QStringLiteral("A"), 100);
    bulto(ano, 1, 2, QStringLiteral("B"), 200);
    {
        auto* w = new TfrmLogistica(sesion);
        ASSERT_TRUE(w->Modificar(ano, 1));
        ASSERT_EQ(w->bultos->shownRowCount(), 2);
        EXPECT_EQ(w->bultos->cellValue(1, QStringLiteral("REFCLIENTE")).toString(), QStringLiteral("B"));
        EXPECT_EQ(w->bultos->model()->index(1, w->bultos->columnOf(QStringLiteral("PESO"))).data().toString(), QStringLiteral("200,00"));
        // LINEA is hidden by default. It is checked before touching anything, to tell the default
        // layout apart from the user's changes.
        EXPECT_TRUE(w->bultos->isColumnHidden(w->bultos->columnOf(QStringLiteral("LINEA"))));
        w->bultos->setColumnHidden(w->bultos->columnOf(QStringLiteral("PESO")), true);
        w->bultos->setColumnWidth(w->bultos->columnOf(QStringLiteral("REFCLIENTE")), 211);
        // Closing is what stores the layout. No answer is queued, since moving columns about does
        // not count as a change to the file.
        EXPECT_TRUE(w->close());
        delete w;
    }
    // The layout is filed under the window's name and the grid's name, so renaming either would
    // lose the layouts already stored.
    EXPECT_EQ(entero(QStringLiteral("SELECT COUNT(*) FROM USUARIOGRIDCONFIG WHERE USERID = 4 AND GRID = 'frmLogistica.cxGridBultos'")), 1);

    TfrmLogistica w(sesion);
    ASSERT_TRUE(w.Modificar(ano, 1));
    EXPECT_TRUE(w.bultos->isColumnHidden(w.bultos->columnOf(QStringLiteral("PESO")))) << "the user's layout comes back";
    EXPECT_EQ(w.bultos->columnWidth(w.bultos->columnOf(QStringLiteral("REFCLIENTE"))), 211);
    // Going back to the defaults is not the same as showing every column: PESO reappears but LINEA
    // stays hidden.
    w.bultos->restoreDefaultLayout();   // "Volver a configuración por defecto"
    EXPECT_FALSE(w.bultos->isColumnHidden(w.bultos->columnOf(QStringLiteral("PESO"))));
    EXPECT_TRUE(w.bultos->isColumnHidden(w.bultos->columnOf(QStringLiteral("LINEA"))));
    // Double-click on a package still opens it in the package dialog.
    int abiertos = 0;
    // The dialog is counted and rejected, so the package stays as it was and the window closes
    // without questions.
    w.ejecutaBulto = [&](TfrmLogisticaBultos&) { ++abiertos; return int(QDialog::Rejected); };
    w.bultos->doubleClicked(w.bultos->model()->index(0, 1));
    EXPECT_EQ(abiertos, 1);
}

TEST_F(VentanaLogisticaTest, SinBultosNoSeAceptaYUnBultoCanceladoNoCuenta)
{
    TfrmLogistica w(sesion);
    w.Nuevo();
    // The window has to be shown, or the later check that it is still visible after a refused
    // accept would mean nothing.
    w.show();
    bultos(w, {});   // the package dialog cancelled
    w.AnadirBulto();
    EXPECT_EQ(w.bultos->shownRowCount(), 0);
    w.aceptar->click();
    ASSERT_FALSE(dialogs.shown.isEmpty());
    EXPECT_EQ(dialogs.shown.last().text,
              QStringLiteral("No se pueden aceptar entradas sin como minimo un bulto.\rCree un bulto o bien salga cancelando."));
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(entero(QStringLiteral("SELECT COUNT(*) FROM LOGISTICA")), 0);
}

TEST_F(VentanaLogisticaTest, OtrasOperacionesNoGuardanElFicheroAMedias)
{
    const int ano = reloj::hoy().year();
    fichero(ano, 1, reloj::hoy());
    bulto(ano, 1, 1, QStringLiteral("A"), 100);
    TfrmLogisticaPrincipal lista(sesion);
    lista.nuevo->trigger();
    // The list window keeps hold of the file window it opened; the pointer is compared further
    // down to prove that no second one is created.
    TfrmLogistica* w = lista.VentanaFichero();
    ASSERT_TRUE(w);
    bultos(*w, {{QStringLiteral("N-1"), QStringLiteral("500"), QStringLiteral("1"), QStringLiteral("1")}});
    // From here on the window holds a package that exists only in memory. The operations that
    // follow write to the database through the same session and must not carry it along.
    w->AnadirBulto();

    // The summaries recalculated and a file deleted from the list meanwhile.
    lista.clienteResumen->SetValue(QStringLiteral("7"));
    lista.resumenDesde->setDate(reloj::hoy());
    lista.resumenHasta->setDate(reloj::hoy());
    lista.RecalcularResumenes();
    // The row is found by its whole key, year, code and line, because a file has one row per
    // package in this list.
    lista.focusKey({{QStringLiteral("ANO"), ano}, {QStringLiteral("CODIGO"), 1}, {QStringLiteral("LINEA"), 1}});
    // Confirms the deletion that follows.
    dialogs.answer(idYes);
    lista.eliminar->trigger();
    // Zero proves two things: the stored file was deleted, and the one still being typed was not
    // written with it.
    EXPECT_EQ(entero(QStringLiteral("SELECT COUNT(*) FROM LOGISTICA")), 0);
    EXPECT_EQ(entero(QStringLiteral("SELECT COUNT(*) FROM LOGISTICABULTOS")), 0);

    InstalaVentanasLogistica();
    EXPECT_TRUE(bool(widgets::opener(QStringLiteral("frmLogistica"))));
    // A second "Nuevo" brings the same window to the front.
    lista.nuevo->trigger();
    EXPECT_EQ(lista.VentanaFichero(), w);
    w->aceptar->click();
    // The unsaved file survived the other operations and is written only now, by its own accept
    // button.
    EXPECT_EQ(entero(QStringLiteral("SELECT COUNT(*) FROM LOGISTICABULTOS WHERE REFCLIENTE = 'N-1'")), 1);
    // The list shows and focuses the file just saved.
    EXPECT_EQ(lista.records()->value(QStringLiteral("REFCLIENTE")).toString(), QStringLiteral("N-1"));
}

TEST_F(VentanaLogisticaTest, ModificarAbreElFicheroDelBulto)
{
    const int ano = reloj::hoy().year();
    // Entered today so that the list, which opens filtered by date, shows it and has a row to
    // modify.
    fichero(ano, 3, reloj::hoy());
    bulto(ano, 3, 5, QStringLiteral("X"), 2500);
    TfrmLogisticaPrincipal lista(sesion);
    lista.modificar->trigger();
    TfrmLogistica* w = lista.VentanaFichero();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->codigo->text(), QStringLiteral("%1/00003").arg(ano));
    EXPECT_EQ(w->Modulo().UltimoBulto(), 5);
    bultos(*w, {{QStringLiteral("Y"), QStringLiteral("2500"), QStringLiteral("3"), QStringLiteral("2")}});
    w->AnadirBulto();
    w->diasFacturados->setValue(4);
    w->aceptar->click();
    // The package left untouched keeps what it held (no total), the new one has its own.
    EXPECT_EQ(valor(QStringLiteral("SELECT LIST(LINEA || REFCLIENTE || ':' || COALESCE(CAST(TOTAL AS VARCHAR(20)), '-'), ' ') FROM "
                                   "(SELECT * FROM LOGISTICABULTOS ORDER BY LINEA)")).toString(),
              QStringLiteral("5X:- 6Y:15.0000"));
    EXPECT_EQ(entero(QStringLiteral("SELECT DIASFACTURADOS FROM LOGISTICA")), 4);
}

TEST_F(VentanaLogisticaTest, LosDocumentosSiguenAlFicheroGuardado)
{
    const int ano = reloj::hoy().year();
    QFile f(carpeta.filePath(QStringLiteral("albaran.txt")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("albaran");
    // Closed before loading, so that the text is on disk when the window reads the file.
    f.close();
    {
        // A new file that another user's file of the same code makes renumber.
        TfrmLogistica w(sesion);
        // The table is empty, so the window proposes code 1, the one that is taken from it a few
        // lines below.
        w.Nuevo();
        w.documentos->CargarDesdeDisco({f.fileName()});
        EXPECT_EQ(entero(QStringLiteral("SELECT COUNT(*) FROM DOCUMENTOS")), 0) << "held until the file is saved";
        // Stands for another user saving first: code 1 is now in use, and accepting has to move
        // this file to 2.
        fichero(ano, 1, reloj::hoy());
        bultos(w, {{QStringLiteral("R"), QStringLiteral("10"), QStringLiteral("1"), QStringLiteral("1")}});
        w.AnadirBulto();
        w.aceptar->click();
        EXPECT_EQ(w.codigo->text(), QStringLiteral("%1/00002").arg(ano));
    }
    // The document is filed under year and code 2, the final number and not the one proposed when
    // it was loaded. That is why documents can only be written after the file has its code.
    EXPECT_EQ(valor(QStringLiteral("SELECT ORIGENTABLA || ':' || ORIGENID2 || ':' || ORIGENID3 FROM DOCUMENTOS")).toString(),
              QStringLiteral("logistica:%1:2").arg(ano));
    {
        // Documents of a file closed without saving are dropped with it.
        TfrmLogistica w(sesion);
        ASSERT_TRUE(w.Modificar(ano, 2));
        w.documentos->CargarDesdeDisco({f.fileName()});
        // Agrees to leave without saving; the document loaded a moment ago is the only change.
        dialogs.answer(idYes);
        w.close();
    }
    // Still the one from the first block.
    EXPECT_EQ(entero(QStringLiteral("SELECT COUNT(*) FROM DOCUMENTOS")), 1);
}

TEST_F(VentanaLogisticaTest, BuscarPorCadaCriterio)
{
    // Two years share code 12, so a search by code has to tell them apart by the year box.
    fichero(2023, 12, QDate(2023, 3, 1), QDate(2023, 3, 9));
    fichero(2024, 12, QDate(2024, 5, 2));
    fichero(2024, 13, QDate(2024, 5, 20));
    bulto(2023, 12, 1, QStringLiteral("ABC-77"), 2500, QStringLiteral("1"), QStringLiteral("A"), QStringLiteral("ALB9"));
    bulto(2024, 12, 1, QStringLiteral("77X"), 1250);
    bulto(2024, 13, 1, QString(), 300);
    bulto(2024, 13, 2, QStringLiteral("Z%"), 400);
    TfrmLogisticaBuscar b(sesion);
    EXPECT_EQ(b.windowTitle(), QStringLiteral("Buscar Gestion Logistica"));
    EXPECT_EQ(b.buscarPor->currentText(), QStringLiteral("Ref. Cliente"));
    EXPECT_EQ(b.anos->itemText(b.anos->count() - 1), QStringLiteral("Todos"));
    // One row per search, all run on the same window. Blank fields are values the criterion does
    // not use. An empty reference finds the packages that have one, so 2024/13/1, whose reference
    // is NULL, is missing. "%" finds only 'Z%', being taken literally. Weight matches as text: 250
    // is inside both 2500 and 1250. Date ranges include both ends, as 2 and 20 May show.
    const struct {
        int criterio;
        QString texto, ano;
        QDate desde, hasta;
        QString esperado;   // year/code/line of the rows found
    } casos[] = {
        {TfrmLogisticaBuscar::Codigo, QStringLiteral("12"), QStringLiteral("Todos"), {}, {}, QStringLiteral("2023/12/1 2024/12/1")},
        {TfrmLogisticaBuscar::Codigo, QStringLiteral("12"), QStringLiteral("2023"), {}, {}, QStringLiteral("2023/12/1")},
        {TfrmLogisticaBuscar::RefCliente, QStringLiteral("77"), {}, {}, {}, QStringLiteral("2023/12/1 2024/12/1")},
        {TfrmLogisticaBuscar::RefCliente, QString(), {}, {}, {}, QStringLiteral("2023/12/1 2024/12/1 2024/13/2")},
        {TfrmLogisticaBuscar::RefCliente, QStringLiteral("%"), {}, {}, {}, QStringLiteral("2024/13/2")},
        {TfrmLogisticaBuscar::AlbCliente, QStringLiteral("LB"), {}, {}, {}, QStringLiteral("2023/12/1")},
        {TfrmLogisticaBuscar::Peso, QStringLiteral("250"), {}, {}, {}, QStringLiteral("2023/12/1 2024/12/1")},
        {TfrmLogisticaBuscar::FechaEntrada, {}, {}, QDate(2024, 5, 2), QDate(2024, 5, 20), QStringLiteral("2024/12/1 2024/13/1 2024/13/2")},
        {TfrmLogisticaBuscar::FechaSalida, {}, {}, QDate(2023, 3, 9), QDate(2023, 3, 9), QStringLiteral("2023/12/1")},
    };
    for (const auto& c : casos) {
        b.buscarPor->setCurrentIndex(c.criterio);
        // The code has a text box of its own together with the year list; the other criteria share
        // busqueda.
        if (c.criterio == TfrmLogisticaBuscar::Codigo) {
            b.codigo->setText(c.texto);
            b.anos->setCurrentText(c.ano);
        } else {
            b.busqueda->setText(c.texto);
        }
        if (c.desde.isValid()) {
            b.desde->setDate(c.desde);
            b.hasta->setDate(c.hasta);
        }
        b.Buscar();
        QStringList hallados;
        for (int f = 0; f < b.grid->shownRowCount(); ++f)
            hallados << QStringLiteral("%1/%2/%3").arg(b.grid->cellValue(f, QStringLiteral("ANO")).toInt())
                            .arg(b.grid->cellValue(f, QStringLiteral("CODIGO")).toInt())
                            .arg(b.grid->cellValue(f, QStringLiteral("LINEA")).toInt());
        // The order of the grid is not under test, so both sides are compared in text order.
        hallados.sort();
        EXPECT_EQ(hallados.join(u' '), c.esperado) << b.buscarPor->currentText().toStdString() << " " << c.texto.toStdString();
    }
    // Picking a row hands it back.
    b.Elige(0);
    // The last search, by departure date, left a single row, so row 0 is 2023/12/1. The year comes
    // back as text, the code and line as numbers.
    EXPECT_EQ(b.LogisticaSeleccionada.Ano, QStringLiteral("2023"));
    EXPECT_EQ(b.LogisticaSeleccionada.Codigo, 12);
    EXPECT_EQ(b.LogisticaSeleccionada.Linea, 1);
}

TEST_F(VentanaLogisticaTest, UnBultoFueraDelFiltroSeMuestraSoloHastaRefrescar)
{
    const QDate hoy = reloj::hoy();
    fichero(hoy.year(), 1, hoy);
    // Ten days old, so it falls outside the filter by today's date with which the list opens.
    fichero(hoy.year(), 2, hoy.addDays(-10));
    bulto(hoy.year(), 1, 1, QStringLiteral("HOY"), 10);
    bulto(hoy.year(), 2, 1, QStringLiteral("ANTIGUO"), 10);
    TfrmLogisticaPrincipal lista(sesion);
    EXPECT_EQ(lista.model()->rowCount(), 1);
    // Footer: how many packages and their weight, whole numbers.
    lista.filtrarFecha->setChecked(false);
    lista.RefrescarRejilla();
    // The footer under CODIGO counts rows; adding up codes 1 and 2 would give 3.
    EXPECT_EQ(lista.grid()->footerText(QStringLiteral("CODIGO")), QStringLiteral("2"));
    EXPECT_EQ(lista.grid()->footerText(QStringLiteral("PESO")), QStringLiteral("20"));
    lista.filtrarFecha->setChecked(true);
    lista.RefrescarRejilla();
    EXPECT_EQ(lista.grid()->footerText(QStringLiteral("CODIGO")), QStringLiteral("1"));
    // Takes the place of running the search dialog: it searches, picks the first row and returns
    // the dialog's result, as a user's pick would.
    lista.ejecutaBusqueda = [](TfrmLogisticaBuscar& b) {
        b.busqueda->setText(QStringLiteral("ANTIGUO"));
        b.Buscar();
        b.Elige(0);
        return b.result();
    };
    lista.Buscar();
    // Still one row, but a different one: the package found is shown in place of today's, although
    // the date filter would leave it out.
    ASSERT_EQ(lista.model()->rowCount(), 1);
    EXPECT_EQ(lista.records()->value(QStringLiteral("REFCLIENTE")).toString(), QStringLiteral("ANTIGUO"));
    EXPECT_EQ(lista.currentKey().value(QStringLiteral("CODIGO")).toInt(), 2);
    // Refreshing applies the date filter again, so the package found disappears and today's comes
    // back.
    lista.RefrescarRejilla();
    EXPECT_EQ(lista.model()->rowCount(), 1);
    EXPECT_EQ(lista.records()->value(QStringLiteral("REFCLIENTE")).toString(), QStringLiteral("HOY"));
}

TEST_F(VentanaLogisticaTest, RecalcularResumenesDelMes)
{
    const QDate hoy = reloj::hoy();
    const QDate primero(hoy.year(), hoy.month(), 1);
    // In on the 1st and out on the 3rd. The two packages, 1500 kg in all, are therefore in stock
    // on two days, the 1st and the 2nd.
    fichero(hoy.year(), 1, primero, primero.addDays(2));
    bulto(hoy.year(), 1, 1, QStringLiteral("A"), 1000);
    bulto(hoy.year(), 1, 2, QStringLiteral("B"), 500);
    TfrmLogisticaPrincipal lista(sesion);
    EXPECT_EQ(lista.resumenDesde->date(), primero);
    EXPECT_EQ(lista.resumenHasta->date(), primero.addMonths(1).addDays(-1));

    // A code that is not a number is refused before anything is calculated, so the summary table
    // stays empty.
    lista.clienteResumen->SetValue(QStringLiteral("siete"));
    lista.RecalcularResumenes();
    EXPECT_EQ(dialogs.shown.last().text, QStringLiteral("El cliente no es un código válido."));
    EXPECT_EQ(entero(QStringLiteral("SELECT COUNT(*) FROM LOGISTICARESUMENDIARIO")), 0);

    lista.clienteResumen->SetValue(QStringLiteral("7"));
    lista.recalcular->click();
    // Each day of the month gets a row, including the days without packages; the averages below
    // depend on it.
    EXPECT_EQ(entero(QStringLiteral("SELECT COUNT(*) FROM LOGISTICARESUMENDIARIO WHERE CLIENTE = 7")), primero.daysInMonth());
    ASSERT_EQ(lista.resumenes->shownRowCount(), primero.daysInMonth());
    // Rows go by day, row 0 being the 1st. Row 2 is the day of departure: it counts two packages
    // out and none in stock.
    EXPECT_EQ(lista.resumenes->cellValue(0, QStringLiteral("BOBINASENTRADA")).value<Currency>(), Currency::fromInt(2));
    EXPECT_EQ(lista.resumenes->cellValue(1, QStringLiteral("BOBINASSTOCK")).value<Currency>(), Currency::fromInt(2));
    EXPECT_EQ(lista.resumenes->cellValue(2, QStringLiteral("BOBINASSALIDA")).value<Currency>(), Currency::fromInt(2));
    EXPECT_EQ(lista.resumenes->cellValue(2, QStringLiteral("BOBINASSTOCK")).value<Currency>(), Currency::fromInt(0));
    // Footer: averages of what was in stock over the days shown, sums of what came and went.
    const int dias = primero.daysInMonth();
    // 1500 kg on each of two days make 3000, divided by all the days shown and not just those with
    // stock. In a month of 30 days that is 100 kg, and for the packages 4 / 30 = 0.13.
    EXPECT_EQ(lista.resumenes->footerText(QStringLiteral("PESOSTOCK")),
              QStringLiteral("Med Peso: ") + QLocale().toString(3000.0 / dias, 'f', 2));
    EXPECT_EQ(lista.resumenes->footerText(QStringLiteral("BOBINASSTOCK")),
              QStringLiteral("Med Bobinas: ") + QLocale().toString(4.0 / dias, 'f', 2));
    EXPECT_EQ(lista.resumenes->footerText(QStringLiteral("PESOENTRADA")), QStringLiteral("1.500"));
    EXPECT_EQ(lista.resumenes->footerText(QStringLiteral("PESOSALIDA")), QStringLiteral("1.500"));
    EXPECT_EQ(lista.resumenes->footerText(QStringLiteral("BOBINASENTRADA")), QStringLiteral("2"));
    EXPECT_EQ(lista.resumenes->footerText(QStringLiteral("FECHA")), QString());
}

TEST_F(VentanaLogisticaTest, ListadoStockDiaYOrdenPorUbicacion)
{
    fichero(2024, 1, QDate(2024, 5, 1), QDate(2024, 5, 10));   // in stock on the 5th
    fichero(2024, 2, QDate(2024, 5, 3), QDate(2024, 5, 5));    // left on the 5th
    fichero(2024, 3, QDate(2024, 5, 4));                       // still in stock
    fichero(2024, 4, QDate(2024, 5, 6));                       // entered after
    fichero(2024, 5, QDate(2024, 5, 2), {}, 8);                // another customer
    bulto(2024, 1, 1, QStringLiteral("a"), 1, QStringLiteral("2"), QStringLiteral("B"));
    bulto(2024, 1, 2, QStringLiteral("b"), 1, QStringLiteral("1"), QStringLiteral("Z"));
    bulto(2024, 2, 1, QStringLiteral("c"), 1);
    bulto(2024, 3, 1, QStringLiteral("d"), 1, QStringLiteral("1"), QStringLiteral("C"));
    bulto(2024, 4, 1, QStringLiteral("e"), 1);
    bulto(2024, 5, 1, QStringLiteral("f"), 1);
    TDMLogisticaListados dm(database.connection(), sesion.Empresa());
    // A file is in stock on a day when it entered on or before it and has not left by then. For
    // the 5th that gives files 1 and 3: file 2 leaves that same day, file 4 enters on the 6th, and
    // file 5 belongs to customer 8.
    dm.ComponConsultaListadoLogistica(kListadoCliente, kFiltroStockDia, QStringLiteral("Ubicacion"), QStringLiteral("Codigo"),
                                      QStringLiteral("7"), {}, {}, QDate(2024, 5, 5));
    QStringList ficheros, bultosListados;
    db::RecordSet& f = dm.Ficheros();
    for (int i = 0; i < f.rowCount(); ++i) ficheros << f.valueAt(i, f.fieldIndex(QStringLiteral("CODIGO"))).toString();
    // Sorted here because with this choice of order the query on files does not fix one.
    ficheros.sort();
    EXPECT_EQ(ficheros, QStringList({QStringLiteral("1"), QStringLiteral("3")}));
    EXPECT_FALSE(f.selectSql().contains(QStringLiteral("ORDER BY"))) << "files unordered when sort 1 is on the packages";
    db::RecordSet& b = dm.Bultos();
    for (int i = 0; i < b.rowCount(); ++i) bultosListados << b.valueAt(i, b.fieldIndex(QStringLiteral("REFCLIENTE"))).toString();
    // Location means store first and then sector: d is 1-C, b is 1-Z and a is 2-B.
    EXPECT_EQ(bultosListados, QStringList({QStringLiteral("d"), QStringLiteral("b"), QStringLiteral("a")}));

    EXPECT_EQ(TituloListadoLogistica(kListadoTodos, kFiltroStockDia, {}, {}, QDate(2024, 5, 5), QString()),
              QStringLiteral("Bultos EN STOCK el dia") + QLocale().toString(QDate(2024, 5, 5), QLocale::ShortFormat));
    EXPECT_EQ(TituloListadoLogistica(kListadoCliente, kFiltroFechaEntrada, QDate(2024, 1, 1), QDate(2024, 1, 31), {}, QStringLiteral("Bobinas Norte")),
              QStringLiteral("Bultos con fecha entrada entre %1 y %2 del CLIENTE Bobinas Norte")
                  .arg(QLocale().toString(QDate(2024, 1, 1), QLocale::ShortFormat), QLocale().toString(QDate(2024, 1, 31), QLocale::ShortFormat)));
    // A customer listing without a customer, and a sort the dialog does not offer, are refused.
    EXPECT_THROW(dm.ComponConsultaListadoLogistica(kListadoCliente, kFiltroStockResumen, QString(), QString(), QString(), {}, {}, {}), EVelmora);
    // The sort name ends up as part of the query, so a text outside the known names must raise an
    // exception and never reach the SQL.
    EXPECT_THROW(dm.ComponConsultaListadoLogistica(kListadoTodos, kFiltroStockResumen, QStringLiteral("1; DROP TABLE LOGISTICA"),
                                                   QString(), QString(), {}, {}, {}), EVelmora);
}

TEST_F(VentanaLogisticaTest, ElDialogoDeListadoImprimeEnLaVistaPrevia)
{
    // No departure date is given, so the file is still in stock, which is what the filter chosen
    // further down asks for.
    fichero(2024, 1, QDate(2024, 2, 1));
    bulto(2024, 1, 1, QStringLiteral("REF-1"), 100);
    const QString ruta = carpeta.filePath(QStringLiteral("listado.vlr"));
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A minimal report: the title band prints the description parameter, and the data band prints
    // one line per package with its reference and customer.
    f.write("<report><parameter name=\"PTextoDescripcionListado\"/><dataset name=\"ListadoLogistica\"/>"
            "<dataset name=\"ListadoLogisticaBultos\"/>"
            "<band type=\"title\" height=\"5\"><text x=\"0\" y=\"0\" w=\"190\" h=\"5\">[PTextoDescripcionListado]</text></band>"
            "<band type=\"masterData\" dataset=\"ListadoLogisticaBultos\" height=\"5\"><text x=\"0\" y=\"0\" w=\"100\" h=\"5\">"
            "[ListadoLogisticaBultos.REFCLIENTE] [ListadoLogisticaBultos.NOMCLIENTE]</text></band></report>");
    f.close();
    exec(QStringLiteral("INSERT INTO INFORMESIMPRESION (EMPRESA, CODIGO, NOMBRE, RUTA, TIPO, COPIAS, PORDEFECTO, DESACTIVADO) "
                        "VALUES (1, 3, 'Listado', '%1', 15, 1, 0, 0)").arg(ruta));
    // Identical to the first report except that it is disabled, so the dialog must offer one
    // report and not two.
    exec(QStringLiteral("INSERT INTO INFORMESIMPRESION (EMPRESA, CODIGO, NOMBRE, RUTA, TIPO, COPIAS, PORDEFECTO, DESACTIVADO) "
                        "VALUES (1, 4, 'Apagado', '%1', 15, 1, 0, 1)").arg(ruta));
    TfrmLogisticaOpcionesListado d(sesion);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Opciones Listado Logistica"));
    EXPECT_EQ(d.informe->count(), 1);
    EXPECT_EQ(d.fechaDesde->date(), QDate(reloj::hoy().year(), 1, 1));
    // isVisible() is false for any widget whose window is hidden, so the dialog is shown before
    // checking that the customer box comes and goes with the kind of listing.
    d.show();
    EXPECT_TRUE(d.cliente->isVisible());
    d.tipoListado->setCurrentText(kListadoTodos);
    EXPECT_FALSE(d.cliente->isVisible());
    d.filtro->setCurrentText(kFiltroStockResumen);
    ASSERT_TRUE(d.Aceptar()) << dialogs.texts().join(QStringLiteral(" | ")).toStdString();
    ASSERT_EQ(salida.documentos.size(), 1);
    // The title band followed by the one package line, as Impresora joins them.
    EXPECT_EQ(salida.documentos[0], QStringLiteral("%1 REF-1 Bobinas Norte").arg(d.Titulo()));
}

TEST(VentanaLogisticaDemo, LaVentanaDeUnFicheroDeLaEmpresaDeDemostracion)
{
    testsupport::TestDatabase database;
    ScriptedDialogs dialogs;
    testsupport::llenaDemo(database.connection());
    TContextoSesion sesion{database.connection(), database.connection()};
    sesion.EstableceEmpresa(LeeAjustesEmpresa(database.connection(), 1));
    TfrmLogistica* w = AbreFicheroLogistica(sesion);
    ASSERT_TRUE(w);
    // The demo data decides which customers exist, so the lowest code is looked up instead of
    // being written here.
    const int cliente = testsupport::scalar(database.connection(), QStringLiteral("SELECT MIN(CODIGO) FROM CLIENTES WHERE EMPRESA = 1")).toInt();
    w->cliente->SetValue(QString::number(cliente));
    w->observaciones->setPlainText(QStringLiteral("Bobinas de acero, muelle 3"));
    QList<QStringList> datos = {{QStringLiteral("BN-2231"), QStringLiteral("2.480")}, {QStringLiteral("BN-2232"), QStringLiteral("2.515")}};
    // The list is captured by reference and has one entry for each of the two calls below. A third
    // package would take from an empty list, as there is no cancelled answer here like the one in
    // bultos.
    w->ejecutaBulto = [&datos](TfrmLogisticaBultos& d) {
        const QStringList b = datos.takeFirst();
        d.refCliente->setText(b[0]);
        d.peso->setText(b[1]);
        d.almacen->setText(QStringLiteral("1"));
        d.sector->setText(QStringLiteral("B"));
        d.aceptar->click();
        return d.result();
    };
    w->AnadirBulto();
    w->AnadirBulto();
    w->resize(980, 640);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    // Leaves time for the window to finish painting before it is grabbed.
    QTest::qWait(100);
    const QImage shot = w->grab().toImage();
    const QString out = qEnvironmentVariableIsSet("VELMORA_UPDATE_SCREENSHOTS")
                            ? QStringLiteral(VELMORA_SOURCE_DIR "/docs/screenshots/fichero-logistica.png")
                            : QDir::temp().filePath(QStringLiteral("fichero-logistica.png"));
    QDir().mkpath(QFileInfo(out).absolutePath());
    EXPECT_TRUE(shot.save(out));
    // The file was never accepted, so closing asks whether to leave without saving.
    dialogs.answer(idYes);
    w->close();
    // Runs any deletion of the window left pending by the close while the session and the
    // database, both local to this test, still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
