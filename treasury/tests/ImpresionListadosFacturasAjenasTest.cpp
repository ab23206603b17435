// Received invoices printed through the shipped template into real PDF files (read back), and
// the listings: the filters of the listing query and the quarterly totals.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "base/Excepciones.h"
#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/tests/ScriptedDialogs.h"
#include "output/tests/ReportTestData.h"
#include "testsupport/TestDatabase.h"
#include "treasury/ImpresionFacturasAjenas.h"
#include "treasury/ListadosFacturasAjenas.h"
#include "base/Reloj.h"

using namespace treasury;

namespace {

// Decodes the literals as UTF-8, so accented names such as 'Asesoría' reach the SQL, the expected
// messages and the file names unchanged.
QString u(const char* s) { return QString::fromUtf8(s); }

// GoogleTest builds a new fixture for each test, so every test starts from the rows of SetUp
// alone, with its own database and output folder. A test that needs a print model must register it
// with modelo() first.
class FacturasAjenasSalidas : public ::testing::Test {
protected:
    // The five invoices are chosen so that each filter can separate them: A/15, A/18 and G/1
    // belong to supplier 1, A/16 to creditor 2 and A/17 to carrier 5. Only A/16 is paid and only
    // G/1 has the expense flag. Changing a date, a total or a flag here alters the expected lists
    // and sums of several tests.
    void SetUp() override
    {
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (1, 'Principal')");
        empresa.EmpresaCodigo = 1;
        empresa.EmpresaClientesEmpresa = 1;
        sesion.EstableceEmpresa(empresa);
        exec("INSERT INTO PROVEEDORES (EMPRESA, CODIGO, NOMBRE, NIF, ESACREEDOR) VALUES (1, 1, 'Suministros Uno', 'B111', 0)");
        // The doubled quote is the SQL escape, so the stored name is Asesoría O'Brien. That
        // apostrophe has to survive later in a file name and in the listing's title.
        exec("INSERT INTO PROVEEDORES (EMPRESA, CODIGO, NOMBRE, NIF, ESACREEDOR) VALUES (1, 2, 'Asesoría O''Brien', 'B222', 1)");
        exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE, NIF) VALUES (1, 5, 'Carrier', 'B555')");
        // year, series, number, date, due date, kind, code, supplier's number, total, paid, expense
        const char* f[][11] = {
            {"2024", "A", "15", "2024-02-10", "2024-03-10", "Proveedor", "1", "F-123", "121", "F", "0"},
            {"2024", "A", "16", "2024-05-20", "2024-06-20", "Acreedor", "2", "R/9", "242", "T", "0"},
            {"2024", "G", "1", "2024-02-11", "2024-02-11", "Proveedor", "1", "", "50", "F", "1"},
            {"2024", "A", "17", "2024-08-01", "2024-09-01", "Transportista", "5", "T-1", "363", "F", "0"},
            {"2024", "A", "18", "2024-02-12", "2024-02-12", "Proveedor", "1", "SinLineas", "10", "F", "0"},
        };
        // %9 fills both BASEIMPONIBLE and TOTAL, so the base equals the total and the tax is 0.
        // All eleven values go in through one arg() call, which replaces them in a single pass and
        // reads %10 and %11 as two-digit markers.
        for (const auto& x : f)
            exec(QStringLiteral("INSERT INTO FACTURASAJENAS (EMPRESA, ANO, SERIE, NUMERO, FECHA, FECHAVENCIMIENTO, TIPOPROVEEDOR, "
                                "ACREPROVCODIGO, FACTURANUMERO, BASEIMPONIBLE, IVATOTAL, TOTAL, PAGADO, GASTOSINFACTURA, TIPOIVA1) "
                                "VALUES (1, %1, '%2', %3, '%4', '%5', '%6', %7, '%8', %9, 0, %9, '%10', %11, 21)")
                     .arg(u(x[0]), u(x[1]), u(x[2]), u(x[3]), u(x[4]), u(x[5]), u(x[6]), u(x[7]), u(x[8]), u(x[9]), u(x[10])));
        // A/18 and G/1 get no lines. The printing test relies on that for A/18, which must be
        // reported and not printed.
        for (const char* n : {"15", "16", "17"})
            exec(QStringLiteral("INSERT INTO FACTURASAJENASLINEAS (EMPRESA, ANO, SERIE, NUMERO, CODIGOLINEA, CONCEPTO, UNIDADES, PRECIO, "
                                "IMPORTE) VALUES (1, 2024, 'A', %1, 1, 'Concepto de la %1', 1, 100, 100)").arg(u(n)));
        // 2024/A/15 paid 21 by a movement, and 100 by a cancelled one that does not count.
        exec("INSERT INTO COBRO (EMPRESA, CODIGO, CANCELADO) VALUES (1, 1, 0)");
        exec("INSERT INTO COBRO (EMPRESA, CODIGO, CANCELADO) VALUES (1, 2, 1)");
        // Payments of received invoices are stored with a negative amount: -21 here has to come
        // out as 21 paid.
        exec("INSERT INTO COBROVENCIMIENTO (EMPRESA, COBCODIGO, VTOFACTIPO, VTOFACANO, VTOFACSERIE, VTOFACNUMERO, VTOCODIGOVENCIMIENTO, "
             "IMPORTE) VALUES (1, 1, 'REC', 2024, 'A', 15, 1, -21)");
        exec("INSERT INTO COBROVENCIMIENTO (EMPRESA, COBCODIGO, VTOFACTIPO, VTOFACANO, VTOFACSERIE, VTOFACNUMERO, VTOCODIGOVENCIMIENTO, "
             "IMPORTE) VALUES (1, 2, 'REC', 2024, 'A', 15, 1, -100)");
    }
    void exec(const QString& sql) { testsupport::exec(database.connection(), sql); }
    void exec(const char* sql) { exec(u(sql)); }
    // Registers one of the shipped templates as a print model of company 1. The codigo is what a
    // caller passes to choose it, tipo has to match the kind of document being printed, and
    // porDefecto = 1 makes it the one found when no code is given.
    void modelo(int codigo, int tipo, const char* plantilla, int porDefecto)
    {
        testsupport::exec(database.connection(),
                          u("INSERT INTO INFORMESIMPRESION (EMPRESA, CODIGO, NOMBRE, RUTA, TIPO, COPIAS, DESACTIVADO, PORDEFECTO) "
                            "VALUES (1, :C, :N, :R, :T, 1, 0, :D)"),
                          {{u("C"), codigo}, {u("N"), u(plantilla)}, {u("R"), u(VELMORA_SOURCE_DIR "/templates/") + u(plantilla)},
                           {u("T"), tipo}, {u("D"), porDefecto}});
    }

    testsupport::TestDatabase database;
    // Members are initialised in the order of declaration, so the database must stay above the
    // session that takes its connection.
    TContextoSesion sesion{database.connection(), database.connection()};
    TAjustesEmpresa empresa;
    // Collects the messages and progress texts that the code under test would show, so the tests
    // can read them afterwards.
    ScriptedDialogs dialogos;
    QTemporaryDir carpeta;
};

TEST_F(FacturasAjenasSalidas, ImprimeCadaFacturaEnSuPdfYAvisaDeLaQueNoTieneLineas)
{
    // The contents are checked by extracting the text of each PDF, so without that tool the test
    // is skipped instead of failing.
    if (!reporttest::popplerAvailable()) GTEST_SKIP() << "pdftotext no está instalado";
    TFacturaAjenaOpcionesImprimir impresora(sesion);
    // The invoice without lines goes first, so the two PDF files expected further down can exist
    // only if the batch continues after it.
    const TIdFacturasRecibidas ids{{1, 2024, u("A"), 18}, {1, 2024, u("A"), 15}, {1, 2024, u("A"), 16}};
    // Without a default model every invoice fails naming it (no code yet) and nothing is written.
    EXPECT_EQ(impresora.Imprimir(ids, 0, false, outPDF, QString(), carpeta.path() + u'/'), 0);
    ASSERT_FALSE(dialogos.shown.isEmpty());
    // The last message names 16, the last invoice of the batch, which shows that the earlier
    // failures did not stop the run. The number is padded to five digits, 00016.
    EXPECT_EQ(dialogos.shown.last().text.toStdString(), u("Ha ocurrido un error imprimiendo la factura recibida 2024/A/00016.\r\n"
                                            "No existe un formato de factura recibida configurado.").toStdString());
    EXPECT_TRUE(QDir(carpeta.path()).entryList(QDir::Files).isEmpty());

    // The next call is the same as the failed one, still with model 0. Only this default model
    // makes the difference.
    modelo(1, 20, "factura-recibida.vlr", 1);
    // Without this, first() below would return a message of the previous run.
    dialogos.shown.clear();
    EXPECT_EQ(impresora.Imprimir(ids, 0, false, outPDF, QString(), carpeta.path() + u'/'), 2);
    // The one without lines is told and the next ones still print.
    ASSERT_FALSE(dialogos.shown.isEmpty());
    EXPECT_EQ(dialogos.shown.first().text, u("No existen líneas imprimibles en esta factura recibida."));
    EXPECT_EQ(dialogos.progressTexts.last(), u("Imprimiendo facturas recibidas"));
    // The file takes its name from the supplier's invoice number and the supplier's name, not from
    // the internal number 2024/A/15.
    const QString uno = carpeta.filePath(u("F-123 - Suministros Uno.pdf"));
    // The slash of R/9 would be read as a folder separator, so it becomes an underscore. The
    // accent and the apostrophe are kept.
    const QString dos = carpeta.filePath(u("R_9 - Asesoría O'Brien.pdf"));
    ASSERT_TRUE(QFileInfo::exists(uno)) << QDir(carpeta.path()).entryList().join(u' ').toStdString();
    ASSERT_TRUE(QFileInfo::exists(dos));
    const QString texto = reporttest::pdfText(uno);
    EXPECT_TRUE(texto.contains(u("Concepto de la 15"))) << texto.toStdString();
    EXPECT_TRUE(texto.contains(u("Suministros Uno")));
    EXPECT_TRUE(texto.contains(u("121,00")));
    // Each file must hold its own invoice only, with nothing left over from the others in the
    // batch.
    EXPECT_FALSE(texto.contains(u("Concepto de la 16")));

    // Combined: one document of both, under the dated name.
    EXPECT_EQ(impresora.Imprimir({{1, 2024, u("A"), 15}, {1, 2024, u("A"), 17}}, 1, true, outPDF, QString(), carpeta.path() + u'/'), 1);
    // The combined run returns 1 although it takes two invoices, because it produces one document.
    // The expected date comes from reloj::hoy(), in the form dd_MM_yyyy.
    const QString combinada = carpeta.filePath(u("FacturaRecibida_") + reloj::hoy().toString(u("dd_MM_yyyy")) + u(".pdf"));
    ASSERT_TRUE(QFileInfo::exists(combinada));
    const QString ambas = reporttest::pdfText(combinada);
    EXPECT_TRUE(ambas.contains(u("Concepto de la 15")) && ambas.contains(u("Concepto de la 17"))) << ambas.toStdString();
}

TEST_F(FacturasAjenasSalidas, LosFiltrosDelListado)
{
    TDMFacturasAjenasListado dm(sesion);
    struct Caso {
        const char* tipo;
        // 0 means no particular counterpart. The code has meaning only together with tipo, since
        // suppliers, creditors and carriers are told apart by kind.
        int contraparte;
        const char* serie;
        // 2 takes every invoice, 0 leaves out those with the expense flag and 1 keeps only those.
        // Thus G/1 is missing from the second case and is alone in the third.
        int clase;
        const char* estado;
        const char* soloDe;
        // Empty gives series and number order. With "Factura" the pending invoices come as 15, 18,
        // 17, which is their order both by date and by supplier's number (F-123, SinLineas, T-1),
        // but not by due date.
        const char* orden;
        // Both ends are included: from 10 to 11 February returns A/15 and G/1, dated on those very
        // days. For the kinds by due date the range applies to that date, so A/16, issued in May
        // and due on 20 June, falls between June and September.
        QDate desde, hasta;
        QStringList facturas;  // series/number in order
    } casos[] = {
        {"Fecha", 0, "", 2, "Todos", "Todos", "", QDate(2024, 1, 1), QDate(2024, 12, 31), {"A/15", "A/16", "A/17", "A/18", "G/1"}},
        {"Fecha", 0, "", 0, "Todos", "Todos", "", QDate(2024, 1, 1), QDate(2024, 12, 31), {"A/15", "A/16", "A/17", "A/18"}},
        {"Fecha", 0, "", 1, "Todos", "Todos", "", QDate(2024, 1, 1), QDate(2024, 12, 31), {"G/1"}},
        {"Fecha", 0, "A", 2, "Pendiente", "Todos", "Factura", QDate(2024, 1, 1), QDate(2024, 12, 31), {"A/15", "A/18", "A/17"}},
        {"Fecha", 0, "", 2, "Pagado", "Todos", "", QDate(2024, 1, 1), QDate(2024, 12, 31), {"A/16"}},
        {"Fecha", 0, "", 2, "Todos", "Transportista", "", QDate(2024, 1, 1), QDate(2024, 12, 31), {"A/17"}},
        {"Proveedor", 1, "", 2, "Todos", "Todos", "", QDate(2024, 2, 10), QDate(2024, 2, 11), {"A/15", "G/1"}},
        // The code of another kind of counterpart is not taken for a supplier's.
        {"Acreedor", 1, "", 2, "Todos", "Todos", "", QDate(2024, 1, 1), QDate(2024, 12, 31), {}},
        {"Vencimiento", 0, "", 2, "Todos", "Todos", "", QDate(2024, 6, 1), QDate(2024, 9, 1), {"A/16", "A/17"}},
        {"Transportista y vencimiento", 5, "", 2, "Todos", "Todos", "", QDate(2024, 6, 1), QDate(2024, 9, 1), {"A/17"}},
        // A series is a value, never part of the statement.
        {"Fecha", 0, "A' O", 2, "Todos", "Todos", "", QDate(2024, 1, 1), QDate(2024, 12, 31), {}},
        {"Fecha", 0, "A' OR '1'='1", 2, "Todos", "Todos", "", QDate(2024, 1, 1), QDate(2024, 12, 31), {}},
    };
    // The same data module serves all the cases, so a condition or value left over from one filter
    // would show up as a wrong list in the next.
    for (const Caso& k : casos) {
        SCOPED_TRACE(std::string(k.tipo) + " " + k.estado + " " + k.serie);
        TFiltroListadoFacturasAjenas f;
        f.tipo = u(k.tipo);
        f.contraparte = k.contraparte;
        f.serie = u(k.serie);
        f.clase = k.clase;
        f.estadoPago = u(k.estado);
        f.soloDe = u(k.soloDe);
        f.orden1 = u(k.orden);
        f.desde = k.desde;
        f.hasta = k.hasta;
        dm.ComponConsultaListadoFacturaAjena(f);
        db::RecordSet& r = dm.Listado();
        QStringList hallado;
        for (int i = 0; i < r.rowCount(); ++i)
            hallado << r.valueAt(i, r.fieldIndex("SERIE")).toString() + u'/' + r.valueAt(i, r.fieldIndex("NUMERO")).toString();
        // Comparing the lists checks the order as well as the invoices found.
        EXPECT_EQ(hallado, k.facturas);
    }
    // Paid and pending: a cancelled movement does not count.
    TFiltroListadoFacturasAjenas f;
    f.tipo = u("Proveedor");
    f.contraparte = 1;
    f.desde = QDate(2024, 2, 10);
    // A range of a single day leaves out G/1, of the same supplier but dated the day after.
    f.hasta = QDate(2024, 2, 10);
    dm.ComponConsultaListadoFacturaAjena(f);
    ASSERT_EQ(dm.Listado().rowCount(), 1);
    // 121 less the valid 21 leaves 100 pending. If the cancelled 100 counted, it would be 121 paid
    // and nothing pending.
    EXPECT_EQ(dm.Listado().asCurrency("TOTALPAGADO"), Currency::fromInt(21));
    EXPECT_EQ(dm.Listado().asCurrency("TOTALPENDIENTE"), Currency::fromInt(100));
    EXPECT_EQ(dm.Listado().asString("NOMBREPROVEEDOR"), u("Suministros Uno"));
}

TEST_F(FacturasAjenasSalidas, DescripcionesDelListado)
{
    struct Caso {
        const char* tipo;
        const char* soloDe;
        const char* estado;
        const char* esperado;
    } casos[] = {
        {"Proveedor", "Todos", "Todos", "Facturas entre 01/02/2024 y 29/02/2024 del proveedor X"},
        {"Acreedor", "Todos", "Pagado", "Facturas entre 01/02/2024 y 29/02/2024 del acreedor X con estado de pago Pagado"},
        {"Transportista", "Todos", "Todos", "Facturas entre 01/02/2024 y 29/02/2024 del transportista X"},
        {"Fecha", "Proveedor", "Pendiente", "Facturas entre 01/02/2024 y 29/02/2024 solo de Proveedor con estado de pago Pendiente"},
        {"Vencimiento", "Todos", "Todos", "Facturas con vencimiento entre 01/02/2024 y 29/02/2024"},
        {"Transportista y vencimiento", "Todos", "Todos", "Facturas con vencimiento entre 01/02/2024 y 29/02/2024 del transportista X"},
    };
    for (const Caso& k : casos) {
        TFiltroListadoFacturasAjenas f;
        f.tipo = u(k.tipo);
        f.soloDe = u(k.soloDe);
        f.estadoPago = u(k.estado);
        // The name is set in all the cases, also for "Fecha" and "Vencimiento", whose expected
        // texts show that it is left out when the kind has no counterpart.
        f.nombreContraparte = u("X");
        f.desde = QDate(2024, 2, 1);
        f.hasta = QDate(2024, 2, 29);
        EXPECT_EQ(DescripcionListadoFacturasAjenas(f), u(k.esperado)) << k.tipo;
    }
}

TEST_F(FacturasAjenasSalidas, ListadoYResumenEnPdf)
{
    if (!reporttest::popplerAvailable()) GTEST_SKIP() << "pdftotext no está instalado";
    // This model is not a default one, so the listing has to ask for it by its code, 1.
    modelo(1, 4, "listado-facturas-recibidas.vlr", 0);
    modelo(2, 47, "resumen-facturas-recibidas.vlr", 1);
    TDMFacturasAjenasListado dm(sesion);
    TVelMultiprint impresora;
    impresora.OutputPrinter = outPDF;
    impresora.ExportFilepath = carpeta.path() + u'/';
    TFiltroListadoFacturasAjenas f;
    f.tipo = u("Acreedor");
    f.contraparte = 2;
    // The title takes the name from the filter, while the rows are selected by the code, so a
    // caller has to fill in both.
    f.nombreContraparte = u("Asesoría O'Brien");
    f.desde = QDate(2024, 1, 1);
    f.hasta = QDate(2024, 12, 31);
    dm.Imprime(impresora, 1, f);
    const QString texto = reporttest::pdfText(carpeta.filePath(u("Listado Facturas Recibidas.pdf")));
    EXPECT_TRUE(texto.contains(u("del acreedor Asesoría O'Brien"))) << texto.toStdString();
    EXPECT_TRUE(texto.contains(u("R/9")));
    EXPECT_FALSE(texto.contains(u("F-123")));
    EXPECT_TRUE(texto.contains(u("Total listado (1 facturas)")));

    // The summary by quarter; a model of the other kind is refused.
    f.tipo = u("Resumen Facturas");
    // Model 1 was registered as a listing (4) and the summary needs the other kind (47), so it
    // must throw instead of printing the wrong layout.
    EXPECT_THROW(dm.Imprime(impresora, 1, f), EVelmora);
    dm.Imprime(impresora, 2, f);
    const QString resumen = reporttest::pdfText(carpeta.filePath(u("Resumen Facturas Recibidas.pdf")));
    // The filter still carries creditor 2, yet supplier 1 appears: the summary covers all the
    // counterparts within the dates.
    EXPECT_TRUE(resumen.contains(u("Suministros Uno"))) << resumen.toStdString();
    EXPECT_TRUE(resumen.contains(u("181,00")));  // first quarter: 121 + 50 + 10
    // A/17, dated 1 August, is the only invoice of the third quarter.
    EXPECT_TRUE(resumen.contains(u("363,00")));
}

} // namespace
