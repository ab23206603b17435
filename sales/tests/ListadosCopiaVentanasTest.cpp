// The invoice listings window and the invoice copy dialog on the offscreen platform, over a real
// database; the picture of the listings window on the demo company.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/tests/ScriptedDialogs.h"
#include "output/tests/ReportTestData.h"
#include "sales/ui/CopiaFactura.h"
#include "sales/ui/ListadosFacturas.h"
#include "testsupport/TestDatabase.h"
#include "testsupport/DemoEmpresa.h"
#include "tools/DemoGenerator.h"
#include "widgets/VelEditComboButton.h"
#include "base/Reloj.h"

using namespace sales;

namespace {

// Decodes literals as UTF-8, so accented texts such as "Número" compare equal to what the widgets
// hold.
QString u(const char* s) { return QString::fromUtf8(s); }

// Gives each test its own database, session, scripted dialogs and temporary folder, since
// GoogleTest builds a new fixture object per test. SetUp writes the rows, then carga() reads the
// company settings back and hands them to the session, and the windows under test take just that
// session. A test that replaces the rows has to call carga() again.
class Ventanas : public ::testing::Test {
protected:
    void SetUp() override
    {
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (1, 'Principal')");
        // The doubled quote is SQL's escape: the stored name is O'Brien, which the listing's title
        // later has to print unharmed.
        exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE, RAZONSOCIAL, NIF) VALUES (1, 8, 'Alfa O''Brien', 'Alfa O''Brien', 'A2')");
        exec("INSERT INTO FORMAPAGO (EMPRESA, CODIGO, NOMBRE, DIASVENCIMIENTO) VALUES (1, 3, 'Contado', 0)");
        exec("INSERT INTO FACTURAS (EMPRESA, ANO, SERIE, NUMERO, FECHA, CLICODIGO, CLIRAZONSOCIAL, FORMAPAGO, TOTAL, PAGADO) "
             "VALUES (1, 2023, 'B', 7, '2023-03-02 00:00:00', 8, 'Alfa O''Brien', 3, 0, 'F')");
        exec("INSERT INTO FACTURAS (EMPRESA, ANO, SERIE, NUMERO, FECHA, CLICODIGO, CLIRAZONSOCIAL, FORMAPAGO, TOTAL, PAGADO) "
             "VALUES (1, 2023, 'B', 8, '2023-03-05 00:00:00', 8, 'Alfa O''Brien', 3, 0, 'F')");
        const QString listado = u(VELMORA_SOURCE_DIR "/templates/listado-facturas.vlr");
        // Three models share type 5: the second is the default and the fourth is deactivated. "B
        // listado" must therefore win by its default flag, as "A listado" comes first both by code
        // and by name.
        modelo(1, "A listado", listado, 5, 0, 0);
        modelo(2, "B listado", listado, 5, 0, 1);
        modelo(3, "Resumen", u(VELMORA_SOURCE_DIR "/templates/resumen-facturas.vlr"), 46, 0, 0);
        modelo(4, "Apagado", listado, 5, 1, 0);
        carga();
    }
    // Reads company 1 from the database and then sets the number format in memory, without writing
    // it back. With series first, year in four digits and number in five, invoice 7 of series B of
    // 2023 prints as B-2023/00007.
    void carga()
    {
        TAjustesEmpresa a = LeeAjustesEmpresa(database.connection(), 1);
        a.EmpresaFacCodigoDigitosEjercicio = 4;
        a.EmpresaFacCodigoDigitosNumero = 5;
        a.EmpresaFormatoFacturaPos1 = 2;
        a.EmpresaFormatoFacturaPos2 = 1;
        a.EmpresaFormatoFacturaPos3 = 3;
        a.EmpresaFormatoFacturaSeparador1 = QStringLiteral("-");
        a.EmpresaFormatoFacturaSeparador2 = QStringLiteral("/");
        sesion.EstableceEmpresa(a);
    }
    void exec(const QString& sql, const QVariantMap& p = {}) { testsupport::exec(database.connection(), sql, p); }
    void modelo(int codigo, const char* nombre, const QString& ruta, int tipo, int desactivado, int porDefecto)
    {
        exec(u("INSERT INTO INFORMESIMPRESION (EMPRESA, CODIGO, NOMBRE, RUTA, TIPO, COPIAS, DESACTIVADO, PORDEFECTO) "
               "VALUES (1, :C, :N, :R, :T, 1, :D, :P)"),
             {{"C", codigo}, {"N", u(nombre)}, {"R", ruta}, {"T", tipo}, {"D", desactivado}, {"P", porDefecto}});
    }
    // Chosen for plain literals, as it matches them without a conversion; it decodes the text and
    // passes it to the overload above with no parameters.
    void exec(const char* sql) { exec(u(sql)); }
    // Counted before and after a copy, to show that a refusal wrote nothing.
    int facturas() { return testsupport::scalar(database.connection(), u("SELECT COUNT(*) FROM FACTURAS")).toInt(); }

    // Declared before the session, which is built from its connection: members are constructed in
    // this order and destroyed in reverse.
    testsupport::TestDatabase database;
    TContextoSesion sesion{database.connection(), database.connection()};
    ScriptedDialogs dialogs;
    QTemporaryDir carpeta;
};

TEST_F(Ventanas, ListadosMuestranLosPanelesDelTipoYSusInformes)
{
    TfrmFacturaOpcionesListado w(sesion);
    // The window has to be shown first: isVisible() is false for a child of a hidden window,
    // whatever panel the kind selects.
    w.show();
    EXPECT_EQ(w.windowTitle(), u("Listados de facturas"));
    // No kind is selected at the start; AceptarImprimeElListadoYLaVentanaSigue relies on this for
    // its first, refused attempt.
    EXPECT_EQ(w.cbbTipoListado->currentIndex(), -1);
    EXPECT_EQ(w.cbbEstadoCobro->currentText(), u("Todas"));
    EXPECT_EQ(w.cbbOrden1->currentIndex(), -1);
    EXPECT_EQ(w.dtpFechaDesde->date(), reloj::hoy().addDays(-30));
    // One row per kind with the panels it shows and the model it proposes. The last flag covers
    // both the collection state and the insured box.
    const struct {
        const char* tipo;
        bool cliente, fechas, serie, numeros, estado;
        const char* informe;
    } casos[] = {
        {"Cliente y fecha", true, true, true, false, true, "B listado"},
        {"Cliente y vencimiento", true, true, true, false, true, "B listado"},
        {"Fecha", false, true, true, false, true, "B listado"},
        {"Vencimiento", false, true, true, false, true, "B listado"},
        {"Número", false, false, true, true, true, "B listado"},
        {"Resumen Facturas", false, true, false, false, false, "Resumen"},
    };
    // The same window goes through the kinds in turn, so a panel hidden by one must come back for
    // another: the dates vanish for "Número" and return for the summary.
    for (const auto& c : casos) {
        w.cbbTipoListado->setCurrentText(u(c.tipo));
        EXPECT_EQ(w.dbedtCliente->isVisible(), c.cliente) << c.tipo;
        EXPECT_EQ(w.dtpFechaDesde->isVisible(), c.fechas) << c.tipo;
        EXPECT_EQ(w.edtSerie->isVisible(), c.serie) << c.tipo;
        EXPECT_EQ(w.edtNumeroHasta->isVisible(), c.numeros) << c.tipo;
        EXPECT_EQ(w.cbbEstadoCobro->isVisible(), c.estado) << c.tipo;
        EXPECT_EQ(w.chkAseguradas->isVisible(), c.estado) << c.tipo;
        EXPECT_TRUE(w.dtpFechaEstadoCobro->isVisible());
        EXPECT_EQ(w.dbcbTipoInforme->currentText(), u(c.informe)) << c.tipo;
    }
    // The summary runs over the current year; deactivated templates are not offered.
    EXPECT_EQ(w.dtpFechaDesde->date(), QDate(reloj::hoy().year(), 1, 1));
    EXPECT_EQ(w.dtpFechaHasta->date(), QDate(reloj::hoy().year(), 12, 31));
    w.cbbTipoListado->setCurrentText(u("Fecha"));
    EXPECT_EQ(w.dbcbTipoInforme->count(), 2);
}

TEST_F(Ventanas, AceptarImprimeElListadoYLaVentanaSigue)
{
    if (!reporttest::popplerAvailable()) GTEST_SKIP() << "pdftotext no está instalado";
    TfrmFacturaOpcionesListado w(sesion);
    w.Impresora().OutputPrinter = outPDF;
    // The path comes without a closing slash, so one is added to make it a folder prefix for the
    // file name.
    w.Impresora().ExportFilepath = carpeta.path() + u'/';
    w.Aceptar();   // no kind chosen yet
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown.last().text, u("Debe elegir un tipo de filtrado."));
    w.cbbTipoListado->setCurrentText(u("Cliente y fecha"));
    w.dbedtCliente->SetValue(u("8"));
    w.dtpFechaDesde->setDate(QDate(2023, 3, 1));
    w.dtpFechaHasta->setDate(QDate(2023, 3, 31));
    w.edtSerie->setText(u("B"));
    w.Aceptar();
    // Still one notice, the refusal from before: the second attempt raised none, and the button
    // below is enabled again for another listing.
    EXPECT_EQ(dialogs.shown.size(), 1);
    EXPECT_TRUE(w.btnAceptar->isEnabled());
    const QString texto = reporttest::pdfText(carpeta.filePath(u("Listado Facturas.pdf")));
    // simplified() turns line breaks and runs of blanks into single spaces, so the title matches
    // even if it wraps on the page.
    EXPECT_TRUE(texto.simplified().contains(u("Facturas Emitidas entre 01/03/2023 y 31/03/2023 del cliente Alfa O'Brien")))
        << texto.toStdString();
    EXPECT_TRUE(texto.contains(u("B-2023/00007")));
    EXPECT_TRUE(texto.contains(u("B-2023/00008")));
}

TEST_F(Ventanas, CopiaDeUnaYDeVariasFacturas)
{
    {
        TfrmFacturaOpcionesCopia d(sesion);
        // The list has to be filled before CopiarFactura(), which derives the label and the state
        // of the date box from it.
        d.Facturas = {TIdFactura{2023, u("B"), 7}};
        d.CopiarFactura();
        EXPECT_EQ(d.windowTitle(), u("Copia de facturas"));
        EXPECT_EQ(d.lblCopia2->text(), u("copia(s) de la factura B/2023/00007"));
        // The box and the date field exclude each other: unticked, the copies take the date in the
        // field; ticked, the field is disabled.
        EXPECT_FALSE(d.chkFecha->isChecked());
        EXPECT_TRUE(d.edtFecha->isEnabled());
        EXPECT_EQ(d.edtFecha->date(), reloj::hoy());
        EXPECT_EQ(d.dbedtEmpresa->Value(), u("1"));
        EXPECT_EQ(d.seCopias->minimum(), 1);
        EXPECT_EQ(d.seCopias->maximum(), 99);
        d.chkFecha->setChecked(true);
        EXPECT_FALSE(d.edtFecha->isEnabled());
        d.chkFecha->setChecked(false);

        // A customer that is not a number: refused, nothing written, the dialog stays.
        const int antes = facturas();
        d.dbedtCliente->SetValue(u("abc"));
        d.RealizarCopias();
        ASSERT_EQ(dialogs.shown.size(), 1);
        EXPECT_EQ(dialogs.shown.last().text, u("El cliente indicado no es válido."));
        EXPECT_EQ(facturas(), antes);
        EXPECT_NE(d.result(), QDialog::Accepted);

        // With the customer left empty the copy is accepted, unlike the "abc" just refused.
        d.dbedtCliente->SetValue(QString());
        d.seCopias->setValue(2);
        d.edtFecha->setDate(QDate(2024, 1, 9));
        d.RealizarCopias();
        EXPECT_EQ(d.result(), QDialog::Accepted);
        // The copies are numbered in the year of the chosen date. Series B has no invoice in 2024,
        // so they get 1 and 2 there, not 9 and 10.
        EXPECT_EQ(d.Copias, (QList<TFacturaCopiada>{{1, 2024, u("B"), 1}, {1, 2024, u("B"), 2}}));
        EXPECT_EQ(facturas(), antes + 2);
    }
    TfrmFacturaOpcionesCopia d(sesion);
    d.Facturas = {TIdFactura{2023, u("B"), 7}, TIdFactura{2023, u("B"), 8}};
    d.CopiarFactura();
    EXPECT_EQ(d.lblCopia2->text(), u("copia(s) de las facturas seleccionadas"));
    EXPECT_TRUE(d.chkFecha->isChecked());
    EXPECT_FALSE(d.edtFecha->isEnabled());
    d.RealizarCopias();
    // With the box ticked the copies stay in 2023, the year of their originals. The highest number
    // of B there is 8, so one copy of each gives 9 and 10; the two made above belong to 2024 and
    // don't count.
    EXPECT_EQ(d.Copias, (QList<TFacturaCopiada>{{1, 2023, u("B"), 9}, {1, 2023, u("B"), 10}}));
}

TEST_F(Ventanas, ListadosDeLaEmpresaDeDemostracion)
{
    // Removes the rows of SetUp() before the demo company is filled in, invoices first and the
    // company they refer to last.
    exec("DELETE FROM INFORMESIMPRESION");
    exec("DELETE FROM FACTURAS");
    exec("DELETE FROM CLIENTES");
    exec("DELETE FROM FORMAPAGO");
    exec("DELETE FROM EMPRESAS");
    testsupport::llenaDemo(database.connection());
    exec(u("INSERT INTO INFORMESIMPRESION (EMPRESA, CODIGO, NOMBRE, RUTA, TIPO, COPIAS, DESACTIVADO, PORDEFECTO) VALUES "
           "(1, 90, 'Listado de facturas', 'listado-facturas.vlr', 5, 1, 0, 1)"));
    // The session still holds the settings read in SetUp(), so they are read again from the demo
    // rows.
    carga();
    TfrmFacturaOpcionesListado w(sesion);
    w.cbbTipoListado->setCurrentText(u("Cliente y fecha"));
    w.cbbOrden1->setCurrentText(u("Cliente"));
    w.cbbOrden2->setCurrentText(u("Fecha"));
    w.cbbEstadoCobro->setCurrentText(u("Pendientes"));
    w.show();
    // The picture is taken once the window is on screen, and the short wait below runs the event
    // loop so that pending painting finishes.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QTest::qWait(50);
    const QImage shot = w.grab().toImage();
    const QString out = qEnvironmentVariableIsSet("VELMORA_UPDATE_SCREENSHOTS")
                            ? QStringLiteral(VELMORA_SOURCE_DIR "/docs/screenshots/listados-facturas.png")
                            : QDir::temp().filePath(QStringLiteral("listados-facturas.png"));
    // save() doesn't create folders, so the target folder is made first.
    QDir().mkpath(QFileInfo(out).absolutePath());
    EXPECT_TRUE(shot.save(out));
}

} // namespace
