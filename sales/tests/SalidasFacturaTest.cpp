// The invoice search, the due-item texts and the files of one invoice over a real database: the
// workbook, the EDIFACT interchange and the PDF read back.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "base/UtilidadesTextos.h"
#include "base/Windows1252.h"
#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "core/tests/ScriptedDialogs.h"
#include "db/RecordSet.h"
#include "db/Transaction.h"
#include "output/Documentos.h"
#include "output/MensajeEml.h"
#include "output/tests/MailTestServers.h"
#include "output/tests/ReportTestData.h"
#include "sales/BusquedaFacturas.h"
#include "sales/FacturaCampos.h"
#include "sales/ListaFacturas.h"
#include "sales/SalidasFactura.h"
#include "testsupport/TestDatabase.h"
#include "testsupport/XlsxSheet.h"
#include "base/Reloj.h"

using sales::TIdFactura;

namespace {

// Keeps amounts as decimal Currency values from text to parameter, with no floating-point step.
// The parsed result is dereferenced directly, so the text must be a valid amount.
QVariant importe(const char* s) { return QVariant::fromValue(*Currency::parse(s)); }

// Holds a database with one company and one customer, and a session that carries the settings in
// `empresa`. The helpers insert invoices, lines, trips and print models; the tests then call the
// search, the list or a file generator and check the rows, the file read back, or the pending
// message after a refusal. The session gets its settings through EstableceEmpresa(), so a test
// that changes `empresa` calls it again before generating anything.
class SalidasFactura : public ::testing::Test {
protected:
    void SetUp() override
    {
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (1, 'Principal')");
        empresa.EmpresaCodigo = 1;
        empresa.EmpresaClientesEmpresa = 1;
        empresa.EmpresaNombre = QStringLiteral("Transportes Velmora");
        empresa.EmpresaCIF = QStringLiteral("B46000000");
        empresa.EmpresaDireccion = QStringLiteral("C/ Puerto, 1");
        empresa.EmpresaPoblacion = QStringLiteral("Valencia");
        empresa.EmpresaFacCodigoDigitosEjercicio = 4;
        empresa.EmpresaFacCodigoDigitosNumero = 5;
        // Series, year and number, joined by a dash and a slash: invoice 5 of series A of 2024
        // reads A-2024/00005, the text the files below are checked for.
        empresa.EmpresaFormatoFacturaPos1 = 2;
        empresa.EmpresaFormatoFacturaPos2 = 1;
        empresa.EmpresaFormatoFacturaPos3 = 3;
        empresa.EmpresaFormatoFacturaSeparador1 = QStringLiteral("-");
        empresa.EmpresaFormatoFacturaSeparador2 = QStringLiteral("/");
        // Both identifiers are needed for the interchange; EdifactSinEmisorConfiguradoNoEscribe
        // clears the second and expects a refusal.
        empresa.EmpresaEDIFACTFacturaEmisor = QStringLiteral("EMISOR1");
        empresa.EmpresaEDIFACTFacturaReceptor = QStringLiteral("RECEPTOR2");
        sesion.EstableceEmpresa(empresa);
        exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE, RAZONSOCIAL, PAISCODIGO) VALUES (1, 7, 'TX', 'Transportes X', 'ES')");
    }
    void exec(const QString& sql, const QVariantMap& p = {}) { testsupport::exec(database.connection(), sql, p); }
    void exec(const char* sql) { exec(QString::fromUtf8(sql)); }
    // Inserts an unpaid invoice for customer 7 with one tax bracket that carries the whole base.
    // The tax is the total less the base, so the figures add up by themselves: 181.5 less 150
    // leaves 31.5, which is 21 % of 150. No lines are added, and that matters to the search, which
    // skips an invoice without them.
    void factura(int ano, const char* serie, int numero, const QDate& fecha, const char* base, const char* total,
                 const QVariant& cobro = {}, const QVariant& vto = {})
    {
        // The collection and due dates are bound as typed nulls when not given, so the columns
        // stay NULL and the date criteria don't match them.
        exec(QStringLiteral("INSERT INTO FACTURAS (EMPRESA, ANO, SERIE, NUMERO, FECHA, CLICODIGO, CLIRAZONSOCIAL, CLINIFCIF, "
                            "CLIDIRECCION, CLICODIGOPOSTAL, CLILOCALIDAD, BASEIMPONIBLE, IVATOTAL, TOTAL, SUBTOTAL, SUBTOTAL1, BASE1, "
                            "TIPOIVA1, IVA1, DESCUENTO, IRPF, FECHACOBRO, FECHAVENCIMIENTO, PAGADO) VALUES (1, :A, :S, :N, :F, 7, "
                            "'Transportes X', 'B12345678', 'C/ Mayor, 5', '46001', 'Valencia', :B, :I, :T, :B, :B, :B, 21, :I, 0, 0, "
                            ":C, :V, 'F')"),
             {{"A", ano}, {"S", QString::fromLatin1(serie)}, {"N", numero}, {"F", QDateTime(fecha, QTime(0, 0))},
              {"B", importe(base)}, {"I", QVariant::fromValue(*Currency::parse(total) - *Currency::parse(base))},
              {"T", importe(total)}, {"C", cobro.isValid() ? QVariant(QDateTime(cobro.toDate(), QTime(0, 0))) : QVariant(QMetaType(QMetaType::QDateTime))},
              {"V", vto.isValid() ? vto : QVariant(QMetaType(QMetaType::QDate))}});
    }
    // Adds a line of 2 units at 50, amount 100, whatever the invoice's own totals say; the two are
    // never reconciled here. `codigo` is both the line's key and its position. A `viaje` of 0
    // means no trip, and another value refers to that number of 2024.
    void linea(int ano, const char* serie, int numero, int codigo, const char* concepto, const char* tipo = "OTROS",
               int viaje = 0, int imprimible = 1)
    {
        // Without a trip, both its year and its number are bound as NULL, so the line joins to no
        // trip and no forwarding file.
        exec(QStringLiteral("INSERT INTO FACTURASLINEAS (EMPRESA, ANO, SERIE, NUMERO, CODIGOLINEA, ORDEN, TIPOALBARAN, ALBANO, "
                            "ALBNUMERO, ALBFECHA, CONCEPTO, UNIDADES, PRECIO, IMPORTE, TIPOIVA, IMPRIMIBLE, TIPOCONCEPTO) "
                            "VALUES (1, :A, :S, :N, :C, :C, :T, :VA, :VN, '2024-03-04 10:30:00', :X, 2, 50, 100, 21, :I, 'TRA')"),
             {{"A", ano}, {"S", QString::fromLatin1(serie)}, {"N", numero}, {"C", codigo}, {"T", QString::fromLatin1(tipo)},
              {"VA", viaje ? QVariant(2024) : QVariant(QMetaType(QMetaType::Int))},
              {"VN", viaje ? QVariant(viaje) : QVariant(QMetaType(QMetaType::Int))}, {"X", QString::fromUtf8(concepto)}, {"I", imprimible}});
    }
    // The container and the bill number are the same for every trip, so two trips differ just by
    // code, vessel and port call. The year is 2024, the one linea() refers to.
    void viaje(int codigo, const char* buque, const char* escala)
    {
        exec(QStringLiteral("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, BUQUE, NUMEROESCALA, MOVIMIENTOTIPO, CONTENEDOR, BLNUMBER) "
                            "VALUES (1, 2024, :C, :B, :E, 'EXPORT', 'MSCU1234567', 'BL-77')"),
             {{"C", codigo}, {"B", QString::fromLatin1(buque)}, {"E", QString::fromLatin1(escala)}});
    }
    // The generators return false and leave their reason as the pending message; the tests read it
    // here instead of looking for a dialog.
    QString pendiente() const { return MensajePendienteActual().texto; }
    // A template over "Factura" and "Lineas" written to the folder, the company's PDF model 4.
    void modeloPdf(const QByteArray& bandas)
    {
        const QString plantilla = carpeta.filePath(QStringLiteral("modelo-pdf.vlr"));
        QFile f(plantilla);
        // A failed ASSERT leaves just this helper, not the test that called it; the failure is
        // still recorded.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<report><dataset name=\"Factura\"/><dataset name=\"Lineas\"/>" + bandas + "</report>");
        // Closing flushes the buffer, so the report engine later finds the whole template on disk.
        f.close();
        exec(QStringLiteral("INSERT INTO INFORMESIMPRESION (EMPRESA, CODIGO, NOMBRE, RUTA, TIPO, COPIAS) VALUES (1, 4, 'Factura', :R, 1, 1)"),
             {{"R", plantilla}});
        empresa.EmpresaDisenoFacturaPDF = 4;
        sesion.EstableceEmpresa(empresa);
    }

    // The session is built from this connection, so the database comes first; `empresa` is the
    // test's working set of settings, changed and then passed to the session.
    testsupport::TestDatabase database;
    TContextoSesion sesion{database.connection(), database.connection()};
    ScriptedDialogs dialogs;
    TAjustesEmpresa empresa;
    QTemporaryDir carpeta;
};

// ---------------------------------------------------------------- texts and delay

TEST(TextosVencimiento, CasosEnOrden)
{
    // The order of the checks shows in the last rows. Without a number the answer is "(ninguno)",
    // even for the unknown kind XXX; with a number, XXX gives an empty text. A collection's
    // expenses need neither series nor due item.
    const struct {
        const char *tipo, *ano, *serie, *numero, *codigo, *esperado;
    } casos[] = {
        {"FAC", "2024", "A", "15", "2", "Factura 2024/A/15, vto. 2"},
        {"REC", "2023", "B", "8", "1", "Fac. recibida 2023/B/8, vto. 1"},
        {"COB", "2024", "", "37", "", "Gastos del cobro 37"},
        {"FAC", "2024", "A", "", "2", "(ninguno)"},
        {"XXX", "2024", "A", "", "2", "(ninguno)"},
        {"XXX", "2024", "A", "5", "2", ""},
    };
    for (const auto& c : casos)
        EXPECT_EQ(TextoVencimiento(c.tipo, c.ano, c.serie, c.numero, c.codigo), QString::fromUtf8(c.esperado)) << c.tipo << c.numero;
    EXPECT_EQ(TextoFormaPago(QStringLiteral("Transferencia"), 30), QString::fromUtf8("Transferencia a 30 días"));
    // With zero days the term is left out, not printed as "a 0 días".
    EXPECT_EQ(TextoFormaPago(QStringLiteral("Transferencia"), 0), QStringLiteral("Transferencia"));
}

TEST(Demora, DiasDesdeElVencimientoTeorico)
{
    const QDate teorico(2024, 3, 10), vto(2024, 3, 20);
    // The delay runs from the theoretical date to the later of due date and reception. Received on
    // the 25th, it is 25 - 10 = 15; received on the 15th, the due date of the 20th counts and
    // gives 10. Without a theoretical or a due date there is no result, even if the reception is
    // known.
    const struct {
        QDate teorico, vencimiento, recepcion;
        std::optional<int> esperado;
    } casos[] = {
        {teorico, vto, QDate(2024, 3, 25), 15},    // received after the due date
        {teorico, vto, QDate(2024, 3, 15), 10},    // received before: the due date counts
        {teorico, vto, QDate(), 10},
        {teorico, QDate(), QDate(2024, 3, 25), std::nullopt},
        {QDate(), vto, QDate(), std::nullopt},
        {teorico, QDate(2024, 3, 1), QDate(), -9}, // settled before its theoretical date
    };
    for (const auto& c : casos) EXPECT_EQ(CalculaDemora(c.teorico, c.vencimiento, c.recepcion), c.esperado) << c.recepcion.toString().toStdString();
    // The later of the two dates counts, in whichever position it is passed: the 12th less the
    // 10th gives 2 both ways.
    EXPECT_EQ(DiasTranscurridos(teorico, QDate(2024, 3, 12), QDate(2024, 3, 11)), 2);
    EXPECT_EQ(DiasTranscurridos(teorico, QDate(2024, 3, 11), QDate(2024, 3, 12)), 2);
    // A null date is passed over and the other one counts, 13 - 10 = 3, whereas CalculaDemora()
    // gives nothing without a due date.
    EXPECT_EQ(DiasTranscurridos(teorico, QDate(), QDate(2024, 3, 13)), 3);
}

TEST(NombresFicheros, FacturaNumeradaYPdf)
{
    // Year, series and number go before the extension, after a space and without padding or
    // separators. A last argument replaces the extension and keeps the folder and the base name.
    EXPECT_EQ(sales::FicheroFacturaNumerado(QStringLiteral("/srv/EDI/Factura.xlsx"), 2024, QStringLiteral("A"), 123),
              QStringLiteral("/srv/EDI/Factura 2024A123.xlsx"));
    EXPECT_EQ(sales::FicheroFacturaNumerado(QStringLiteral("/srv/EDI/Factura.xlsx"), 2024, QStringLiteral("A"), 123, QStringLiteral(".pdf")),
              QStringLiteral("/srv/EDI/Factura 2024A123.pdf"));
    EXPECT_EQ(sales::FicheroFacturaNumerado(QStringLiteral("/srv/EDI/Factura.edi"), 2023, QStringLiteral("B"), 5),
              QStringLiteral("/srv/EDI/Factura 2023B5.edi"));
    // The slash of the invoice number would be read as a folder, so it becomes an underscore.
    EXPECT_EQ(sales::NombrePdfFactura(QStringLiteral("A-2024/00005"), QStringLiteral("Transportes X")),
              QStringLiteral("A-2024_00005 - Transportes X.pdf"));
    // A customer's name never leaves the chosen folder.
    EXPECT_EQ(sales::NombrePdfFactura(QStringLiteral("A-2024/00006"), QStringLiteral("../../etc/x")),
              QStringLiteral("A-2024_00006 - .._.._etc_x.pdf"));
}

TEST(EstadoCobro, PendientePagadaOCartera)
{
    using E = sales::EstadoCobroFactura;
    // Today is passed in, so the results don't depend on the day the test runs.
    const QDate hoy(2024, 5, 10);
    // The paid flag is looked at first: with "F" the invoice is pending, although the other two
    // values are filled in.
    EXPECT_EQ(sales::EstadoCobro("F", 1, QDate(2024, 1, 1), hoy), E::Pendiente);
    EXPECT_EQ(sales::EstadoCobro("T", QVariant(), QVariant(), hoy), E::Pagada);
    EXPECT_EQ(sales::EstadoCobro("T", 0, QVariant(), hoy), E::Pagada);
    // A paid invoice whose second value is 1 stays in the portfolio while its date is unknown or
    // still ahead. The day itself counts as arrived: with today the 10th, the 11th gives Cartera
    // and the 10th gives Pagada.
    EXPECT_EQ(sales::EstadoCobro("T", 1, QVariant(), hoy), E::Cartera);
    EXPECT_EQ(sales::EstadoCobro("T", 1, QDate(2024, 5, 11), hoy), E::Cartera);
    EXPECT_EQ(sales::EstadoCobro("T", 1, QDate(2024, 5, 10), hoy), E::Pagada);
}

// ---------------------------------------------------------------- search

TEST_F(SalidasFactura, BusquedaPorCadaCriterio)
{
    // The invoices are laid out so that the criteria separate them: this one has a collection
    // date, the next only a due date, the third a series that begins with A, and the last another
    // year.
    factura(2024, "A", 1, QDate(2024, 2, 1), "82.64", "100", QDate(2024, 3, 1), QDate(2024, 3, 2));
    linea(2024, "A", 1, 1, "Transporte de CONTENEDOR vacío");
    factura(2024, "A", 2, QDate(2024, 2, 10), "150", "181.5", QVariant(), QDate(2024, 4, 1));
    linea(2024, "A", 2, 1, "Porte");
    factura(2024, "AB", 3, QDate(2024, 3, 5), "200", "242");
    linea(2024, "AB", 3, 1, "Almacenaje");
    factura(2024, "B", 4, QDate(2024, 3, 6), "300", "363");   // no lines: never found
    factura(2023, "A", 9, QDate(2023, 6, 1), "165.29", "200");
    linea(2023, "A", 9, 1, "Porte");

    // Returns the keys found as "year/series/number" in the order of the rows, so each comparison
    // checks the sorting along with the filter.
    const auto busca = [&](const TFiltroBusquedaFacturas& f) {
        db::RecordSet r;
        BuscaFacturas(sesion, f, r);
        QStringList claves;
        for (int i = 0; i < r.rowCount(); ++i) {
            r.moveTo(i);
            claves << QStringLiteral("%1/%2/%3").arg(r.asString("ANO"), r.asString("SERIE"), r.asString("NUMERO"));
        }
        return claves.join(QLatin1Char(' '));
    };
    const QVariant y2024 = 2024;
    // Fields not named in a row keep their defaults and set no condition. Limits are inclusive:
    // from 100 to 100 finds the invoice of exactly 100, and a base from 150 takes in the one of
    // 150. The series ignores case and matches as a whole, so "a" leaves out AB, which "a%"
    // reaches. The wide range of collection dates finds the one invoice that has such a date.
    const struct {
        const char* caso;
        TFiltroBusquedaFacturas f;
        const char* esperado;
    } casos[] = {
        {"total 100..200", {.ano = y2024, .totalDesde = importe("100"), .totalHasta = importe("200")}, "2024/A/1 2024/A/2"},
        {"total exactly 100", {.ano = y2024, .totalDesde = importe("100"), .totalHasta = importe("100")}, "2024/A/1"},
        {"all years by total", {.totalDesde = importe("100"), .totalHasta = importe("200")}, "2023/A/9 2024/A/1 2024/A/2"},
        {"base", {.ano = y2024, .baseDesde = importe("150"), .baseHasta = importe("250")}, "2024/A/2 2024/AB/3"},
        {"series a", {.ano = y2024, .serie = QStringLiteral("a")}, "2024/A/1 2024/A/2"},
        {"series a%", {.ano = y2024, .serie = QStringLiteral("a%")}, "2024/A/1 2024/A/2 2024/AB/3"},
        {"number", {.ano = y2024, .serie = QStringLiteral("A"), .numero = 2}, "2024/A/2"},
        {"year only", {.ano = y2024}, "2024/A/1 2024/A/2 2024/AB/3"},
        {"concept any case", {.ano = y2024, .concepto = QStringLiteral("contenedor")}, "2024/A/1"},
        {"customer", {.cliente = 7}, "2023/A/9 2024/A/1 2024/A/2 2024/AB/3"},
        {"other customer", {.cliente = 8}, ""},
        {"date", {.fechaDesde = QDate(2024, 2, 10), .fechaHasta = QDate(2024, 3, 5)}, "2024/A/2 2024/AB/3"},
        {"collected", {.cobroDesde = QDate(2000, 1, 1), .cobroHasta = QDate(2100, 1, 1)}, "2024/A/1"},
        {"due date", {.vencimientoDesde = QDate(2024, 3, 15), .vencimientoHasta = QDate(2024, 4, 30)}, "2024/A/2"},
    };
    for (const auto& c : casos) EXPECT_EQ(busca(c.f), QString::fromLatin1(c.esperado)) << c.caso;
    // The years come as text, in ascending order and once each, although 2024 has four invoices.
    EXPECT_EQ(AnosFacturas(sesion), (QStringList{"2023", "2024"}));
}

// ---------------------------------------------------------------- list

TEST_F(SalidasFactura, ListaPorAnoConCobradoYPendiente)
{
    factura(2024, "A", 1, QDate(2024, 2, 1), "82.64", "100");
    factura(2024, "A", 2, QDate(2024, 2, 2), "82.64", "100");
    factura(2023, "A", 1, QDate(2023, 2, 2), "82.64", "100");
    // A collection counts for an invoice through its COBROVENCIMIENTO row, which names the invoice
    // and the due item; the date of negotiation comes from the collection itself.
    exec("INSERT INTO COBRO (EMPRESA, CODIGO, IMPORTE, CANCELADO, NEGOCIACION) VALUES (1, 1, 60, 0, '2024-05-01')");
    exec("INSERT INTO COBROVENCIMIENTO (EMPRESA, COBCODIGO, VTOFACTIPO, VTOFACANO, VTOFACSERIE, VTOFACNUMERO, "
         "VTOCODIGOVENCIMIENTO, IMPORTE) VALUES (1, 1, 'FAC', 2024, 'A', 1, 1, 60)");
    exec("INSERT INTO COBRO (EMPRESA, CODIGO, IMPORTE, CANCELADO) VALUES (1, 2, 40, 1)");   // cancelled: not counted
    exec("INSERT INTO COBROVENCIMIENTO (EMPRESA, COBCODIGO, VTOFACTIPO, VTOFACANO, VTOFACSERIE, VTOFACNUMERO, "
         "VTOCODIGOVENCIMIENTO, IMPORTE) VALUES (1, 2, 'FAC', 2024, 'A', 1, 1, 40)");
    db::RecordSet l;
    // The last argument is the page size. With one row per page, fetchAll() is needed before the
    // row count means the whole result.
    sales::AbreListaFacturas(sesion, l, QStringLiteral("2024"), 0, 1);
    l.fetchAll();
    ASSERT_EQ(l.rowCount(), 2);
    l.first();
    EXPECT_EQ(l.asCurrency("TOTALPAGADO"), Currency::fromInt(60));
    // 100 less the 60 collected. Had the cancelled 40 been counted, nothing would be pending.
    EXPECT_EQ(l.asCurrency("TotalPendiente"), Currency::fromInt(40));
    EXPECT_EQ(l.asDate("MAXNEGOCIACION"), QDate(2024, 5, 1));
    l.next();
    // An invoice without collections has its whole total pending: the absent sum counts as zero
    // and doesn't make the result null.
    EXPECT_EQ(l.asCurrency("TotalPendiente"), Currency::fromInt(100));
    sales::AbreListaFacturas(sesion, l, QStringLiteral("Todos"), 0, 1);
    EXPECT_LT(l.rowCount(), 3) << "rows are read a page at a time";
    l.fetchAll();
    EXPECT_EQ(l.rowCount(), 3);
}

// The list's joined columns: the customer's three contacts, notes, users and bank of the
// invoice, and the promissory notes and instruments of its collections by name.
TEST_F(SalidasFactura, ListaConContactosPagaresMediosYDatosDelCliente)
{
    // Two users, so that the customer's own user and the shared one can be told apart in the
    // result.
    exec("INSERT INTO SEGURIDADUSERS (USERID, LOGINNAME, FULLNAME) VALUES (31, 'ana', 'Ana Ruiz')");
    exec("INSERT INTO SEGURIDADUSERS (USERID, LOGINNAME, FULLNAME) VALUES (32, 'luis', 'Luis Gil')");
    exec("INSERT INTO CONTACTOS (EMPRESA, CODIGO, NUMCONTACTO, TRATAMIENTO, NOMBRE, APELLIDO1, TELEFONO, EMAIL) "
         "VALUES (1, 7, 1, 'Sr.', 'Juan', 'Pérez', '960000001', 'juan@tx.es')");
    exec("INSERT INTO CONTACTOS (EMPRESA, CODIGO, NUMCONTACTO, NOMBRE, MOVIL, EMAIL) VALUES (1, 7, 2, 'Facturación', '600000002', 'fact@tx.es')");
    exec("INSERT INTO CONTACTOS (EMPRESA, CODIGO, NUMCONTACTO, NOMBRE, EMAIL) VALUES (1, 7, 3, 'Pagos', 'pagos@tx.es')");
    // The customer points to its contacts by their number within the customer; each of the three
    // roles gets a different one, so a join on the wrong role would show another name or address.
    exec("UPDATE CLIENTES SET CONTACTOPRINCIPAL = 1, CONTACTOFACTURACION = 2, CONTACTOPAGOS = 3, USUARIO = 31, "
         "USUARIOCOMPARTIDO = 32, OBSERVACIONES = 'Cliente preferente', OBSERVACIONESADMIN = 'Paga a 60', "
         "AVISOFACTEXTO = 'Enviar copia en papel' WHERE EMPRESA = 1 AND CODIGO = 7");
    exec("INSERT INTO BANCOS (EMPRESA, CODCLIENTE, NUMBANCO, ENTIDAD, IBAN, BICSWIFT) VALUES (1, 7, 1, 'Banco A', "
         "'ES9121000418450200051332', 'CAIXESBBXXX')");
    factura(2024, "A", 1, QDate(2024, 2, 1), "82.64", "100");
    // The factura() helper sets no bank, so the invoice is linked here to bank 1 of its customer,
    // from which the list takes the IBAN and the bank's name.
    exec("UPDATE FACTURAS SET BANCOCLIENTE = 1 WHERE EMPRESA = 1 AND NUMERO = 1");
    // Two collections share an instrument and carry a note number; the third has another
    // instrument and no number.
    const struct {
        int codigo, medio;
        const char* pagare;
    } cobros[] = {{1, 3, "101"}, {2, 3, "102"}, {3, 1, nullptr}};
    for (const auto& c : cobros) {
        exec(QStringLiteral("INSERT INTO COBRO (EMPRESA, CODIGO, IMPORTE, CANCELADO, MEDIOPAGO, PAGARENUMERO) VALUES (1, %1, 30, 0, %2, %3)")
                 .arg(c.codigo).arg(c.medio).arg(c.pagare ? QStringLiteral("'%1'").arg(QString::fromLatin1(c.pagare)) : QStringLiteral("NULL")));
        exec(QStringLiteral("INSERT INTO COBROVENCIMIENTO (EMPRESA, COBCODIGO, VTOFACTIPO, VTOFACANO, VTOFACSERIE, VTOFACNUMERO, "
                            "VTOCODIGOVENCIMIENTO, IMPORTE) VALUES (1, %1, 'FAC', 2024, 'A', 1, 1, 30)").arg(c.codigo));
    }
    db::RecordSet l;
    sales::AbreListaFacturas(sesion, l, QStringLiteral("2024"), 0, 10);
    // Three collections and three contacts must not multiply the invoice: it stays one row, with
    // the collections' values gathered into one text.
    ASSERT_EQ(l.rowCount(), 1);
    const struct {
        const char *campo, *valor;
    } casos[] = {
        {"CONTACTONOMBRE", "Sr. Juan Pérez"}, {"CONTACTOTELEFONO", "960000001"}, {"CONTACTOEMAIL", "juan@tx.es"},
        {"CTFACTURACIONNOMBRE", "Facturación"}, {"CTFACTURACIONMOVIL", "600000002"}, {"CTPAGOSEMAIL", "pagos@tx.es"},
        {"CLIENTEOBSERVACIONES", "Cliente preferente"}, {"CLIENTEOBSERVACIONESADMIN", "Paga a 60"},
        {"CLIENTEAVISOFACTEXTO", "Enviar copia en papel"}, {"CLIENTEUSUARIONOMBRE", "Ana Ruiz"},
        {"CLIENTEUSUARIOCOMPARTIDONOMBRE", "Luis Gil"}, {"CLIIBAN", "ES9121000418450200051332"}, {"CLINOMBREBANCO", "Banco A"},
        {"PAGARENUMERO", "101, 102"},
    };
    // The collection without a note adds nothing to "101, 102", not even an empty item. Composed
    // names are trimmed, so blanks left by absent parts don't matter.
    for (const auto& c : casos) EXPECT_EQ(l.asString(QString::fromLatin1(c.campo)).trimmed(), QString::fromUtf8(c.valor)) << c.campo;
    // The instruments come as one text, each name once although two collections share one. They
    // are sorted before comparing, so their order in the text isn't part of what is checked.
    QStringList medios = l.asString(QStringLiteral("MEDIOPAGO")).split(QStringLiteral(", "));
    medios.sort();
    EXPECT_EQ(medios, (QStringList{QStringLiteral("Pagaré"), QStringLiteral("Transferencia")}));
}

// The forwarding files invoiced on each invoice's lines, once each, and their intermediaries.
TEST_F(SalidasFactura, ListaConLosTransitariosFacturadosYSusIntermediarios)
{
    exec("INSERT INTO INTERMEDIARIOS (EMPRESA, CODIGO, NOMBRE) VALUES (1, 1, 'Aduanas Levante')");
    exec("INSERT INTO INTERMEDIARIOS (EMPRESA, CODIGO, NOMBRE) VALUES (1, 2, 'Consignas Sur')");
    // Files 5 and 9 share an intermediary and 11 has none, which gives the cases of a repeated and
    // of an absent name. "NULL" is put into the statement as it stands, hence without quotes.
    const struct {
        int codigo;
        const char* intermediario;
    } ficheros[] = {{5, "1"}, {8, "2"}, {9, "1"}, {11, "NULL"}};
    for (const auto& f : ficheros)
        exec(QStringLiteral("INSERT INTO TRANSITARIO (EMPRESA, ANO, CODIGO, INTERMEDIARIO) VALUES (1, '2024', %1, %2)")
                 .arg(f.codigo).arg(QString::fromLatin1(f.intermediario)));
    // File 5 appears on two lines of this invoice and must be listed once.
    factura(2024, "A", 1, QDate(2024, 2, 1), "300", "363");
    linea(2024, "A", 1, 1, "Flete", "TRANSITARIO", 5);
    linea(2024, "A", 1, 2, "THC", "TRANSITARIO", 5);
    linea(2024, "A", 1, 3, "Flete", "TRANSITARIO", 8);
    linea(2024, "A", 1, 4, "Viaje 9", "TRANSPORTE", 9);  // a trip of the same number is no forwarding file
    factura(2024, "A", 2, QDate(2024, 2, 2), "100", "121");
    linea(2024, "A", 2, 1, "Flete", "TRANSITARIO", 9);
    linea(2024, "A", 2, 2, "Flete", "TRANSITARIO", 11);
    factura(2024, "A", 3, QDate(2024, 2, 3), "100", "121");
    // Trip 5 has the number of a forwarding file, yet the line's kind is transport, so this
    // invoice lists none.
    linea(2024, "A", 3, 1, "Portes", "TRANSPORTE", 5);

    db::RecordSet l;
    sales::AbreListaFacturas(sesion, l, QStringLiteral("2024"), 0, 10);
    ASSERT_EQ(l.rowCount(), 3);
    // The second invoice has two files but one name, since file 11 has no intermediary. "2024/11"
    // stands before "2024/9" because the parts are sorted as text.
    const struct {
        int numero;
        QStringList ficheros, intermediarios;
    } casos[] = {
        {1, {"2024/5", "2024/8"}, {"Aduanas Levante", "Consignas Sur"}},
        {2, {"2024/11", "2024/9"}, {"Aduanas Levante"}},
        {3, {}, {}},
    };
    // An empty text has to give an empty list: splitting it would give a list with one empty
    // string, which doesn't equal {}. Sorting makes the comparison independent of the order in the
    // column.
    auto partes = [](const QString& texto) {
        QStringList p = texto.isEmpty() ? QStringList() : texto.split(QStringLiteral(", "));
        p.sort();
        return p;
    };
    for (const auto& c : casos) {
        // Stops the test if the invoice isn't found, since the fields read below would then belong
        // to another row.
        ASSERT_TRUE(l.locate({{QStringLiteral("NUMERO"), c.numero}})) << c.numero;
        EXPECT_EQ(partes(l.asString(QStringLiteral("TRANSITARIOINTERMEDIO"))), c.ficheros) << c.numero;
        EXPECT_EQ(partes(l.asString(QStringLiteral("TRANSITARIOINTERMEDIONOMBRE"))), c.intermediarios) << c.numero;
    }
}

// ---------------------------------------------------------------- files

TEST_F(SalidasFactura, ExcelConCabeceraLineasTramosYTotales)
{
    factura(2024, "A", 123, QDate(2024, 3, 5), "1234.5", "1493.75");
    // Two lines fill rows 6 and 7 of the sheet. After them come a blank row, the headings in row
    // 9, the four subtotals in rows 10 to 13 and the totals in row 14.
    linea(2024, "A", 123, 1, "Porte Valencia");
    linea(2024, "A", 123, 2, "Seguro");
    const QString fichero = carpeta.filePath(QStringLiteral("Factura 2024A123.xlsx"));
    ASSERT_TRUE(sales::GeneraExcelFactura(sesion, {2024, "A", 123}, fichero)) << pendiente().toStdString();
    const testsupport::Sheet hoja = testsupport::readSheet(fichero);
    // Gathers the cells of all rows by their reference, so a value is looked up as "B1"; a cell
    // that isn't there gives an empty text and fails its comparison.
    QMap<QString, QString> c;
    for (const auto& fila : hoja.rows) c.insert(fila);
    EXPECT_EQ(c.value("A1"), "Factura:");
    EXPECT_EQ(c.value("B1"), "A-2024/00123");
    EXPECT_EQ(c.value("C1"), "45356");   // 05-03-2024 as a sheet date
    EXPECT_EQ(c.value("B2"), "Transportes Velmora");
    EXPECT_EQ(c.value("D2"), "C/ Puerto, 1 Valencia");
    EXPECT_EQ(c.value("D3"), "C/ Mayor, 5 46001 Valencia");
    EXPECT_EQ(c.value("E5"), QString::fromUtf8("Descripción"));
    EXPECT_EQ(c.value("E6"), "Porte Valencia");
    EXPECT_EQ(c.value("F6"), "2");
    EXPECT_EQ(c.value("I7"), "100");
    EXPECT_EQ(c.value("D9"), "Base imp.");
    EXPECT_EQ(c.value("A10"), "Subtotal 1");
    // The invoice's own base is printed, not the sum of its lines, which would be 200.
    EXPECT_EQ(c.value("D10"), "1234.5");
    EXPECT_EQ(c.value("A13"), "Subtotal 4");
    EXPECT_EQ(c.value("A14"), "Totales:");
    EXPECT_EQ(c.value("H14"), "1493.75");
    // Type "s" marks a shared string in a workbook: the invoice number is stored as text.
    EXPECT_EQ(hoja.types.value("B1"), "s");

    // No lines: twelve rows, the totals in the last.
    factura(2024, "A", 124, QDate(2024, 3, 5), "0", "0");
    const QString vacio = carpeta.filePath(QStringLiteral("vacia.xlsx"));
    ASSERT_TRUE(sales::GeneraExcelFactura(sesion, {2024, "A", 124}, vacio));
    QMap<QString, QString> v;
    for (const auto& fila : testsupport::readSheet(vacio).rows) v.insert(fila);
    // The totals move with the lines: row 12 plus one per line, so row 14 for the two above and
    // row 12 here. All four subtotals are kept, from row 8 to row 11.
    EXPECT_EQ(v.value("A12"), "Totales:");
    EXPECT_EQ(v.value("A8"), "Subtotal 1");
}

TEST_F(SalidasFactura, ExcelDeFacturaInexistenteNoDejaFichero)
{
    const QString fichero = carpeta.filePath(QStringLiteral("nada.xlsx"));
    EXPECT_FALSE(sales::GeneraExcelFactura(sesion, {2024, "Z", 1}, fichero));
    // A generic heading comes first and the reason follows on the next line; just the heading is
    // compared here.
    EXPECT_TRUE(pendiente().startsWith(QStringLiteral("Ha ocurrido un error informando la factura: \r\n")));
    // Hidden files are listed too, so a temporary file left behind by the failed export would also
    // show up.
    EXPECT_EQ(QDir(carpeta.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

TEST_F(SalidasFactura, EdifactConBuqueYEscalaDelPrimerViaje)
{
    // Trips 31 and 32 share vessel and port call while 33 has others: the first two may go
    // together in one interchange, and the third may not.
    viaje(31, "MSC ANNA", "E123");
    viaje(32, "MSC ANNA", "E123");
    viaje(33, "MAERSK", "E999");
    factura(2024, "A", 5, QDate(2024, 3, 5), "200", "242");
    // The accented letter is there for the encoding check: Windows-1252 writes it as the single
    // byte E1, whereas UTF-8 would write C3 A1.
    linea(2024, "A", 5, 1, "Contenedor 40' á Sagunto", "TRANSPORTE", 31);
    linea(2024, "A", 5, 2, "Otro", "TRANSPORTE", 32);
    const QString fichero = carpeta.filePath(QStringLiteral("Factura 2024A5.edi"));
    ASSERT_TRUE(sales::GeneraEDIFACTFactura(sesion, {2024, "A", 5}, fichero)) << pendiente().toStdString();
    QFile f(fichero);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.contains("\r\n"));
    // Two line feeds in a row would mean an empty line between segments.
    EXPECT_FALSE(bytes.contains("\n\n"));
    EXPECT_TRUE(bytes.contains("\xe1")) << "Windows-1252";
    const QStringList segmentos = windows1252::decode(bytes).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // Gives the first segment that begins with the text, or an empty string if there is none, so
    // that a segment not written fails its check and stops nothing.
    const auto segmento = [&](const QString& inicio) {
        for (const QString& s : segmentos)
            if (s.startsWith(inicio)) return s;
        return QString();
    };
    EXPECT_TRUE(segmento("UNB").contains(QStringLiteral("EMISOR1"))) << segmento("UNB").toStdString();
    EXPECT_TRUE(segmento("UNB").contains(QStringLiteral("RECEPTOR2")));
    EXPECT_TRUE(segmento("BGM").contains(QStringLiteral("A-2024/00005")));
    EXPECT_TRUE(segmento("TDT").contains(QStringLiteral("MSC ANNA")));
    EXPECT_TRUE(segmento("RFF").contains(QStringLiteral("E123")));
    EXPECT_TRUE(segmento("GIR").contains(QStringLiteral("MSCU1234567")));
    EXPECT_TRUE(segmento("FTX+ZD2").contains(QStringLiteral("E:ESVLC"))) << segmento("FTX").toStdString();
    // The whole segment is compared: the total with a point and two decimals, closed by the
    // apostrophe that ends an EDIFACT segment.
    EXPECT_EQ(segmento("MOA+77"), QStringLiteral("MOA+77:242.00'"));
    EXPECT_TRUE(segmento("NAD+ZZ2").contains(QStringLiteral("B12345678")));

    // A line of another vessel: refused, no file.
    factura(2024, "A", 6, QDate(2024, 3, 5), "200", "242");
    linea(2024, "A", 6, 1, "Uno", "TRANSPORTE", 31);
    linea(2024, "A", 6, 2, "Dos", "TRANSPORTE", 33);
    const QString mezcla = carpeta.filePath(QStringLiteral("mezcla.edi"));
    // Trips 31 and 33 name different vessels, and the message has room for one vessel and call, so
    // the invoice is refused as a whole.
    EXPECT_FALSE(sales::GeneraEDIFACTFactura(sesion, {2024, "A", 6}, mezcla));
    EXPECT_EQ(pendiente(), QString::fromUtf8("Ha ocurrido un error informando la factura: \r\nLa factura incluye viajes de distintos "
                                             "buques y escalas, por lo que no puede ser informada mediante EDIFACT."));
    EXPECT_FALSE(QFile::exists(mezcla));
    // A trip line next to an expense line (no vessel) is refused as well.
    factura(2024, "A", 7, QDate(2024, 3, 5), "200", "242");
    // The expense line has no trip and therefore an empty vessel, which differs from that of trip
    // 31: the mixture is refused like two vessels.
    linea(2024, "A", 7, 1, "Uno", "TRANSPORTE", 31);
    linea(2024, "A", 7, 2, "Gasto");
    EXPECT_FALSE(sales::GeneraEDIFACTFactura(sesion, {2024, "A", 7}, mezcla));
    // Only lines of other kinds: written with empty vessel data.
    factura(2024, "A", 8, QDate(2024, 3, 5), "200", "242");
    linea(2024, "A", 8, 1, "Gasto");
    // Lines without trips agree among themselves, all with an empty vessel, so the file is
    // written. The path is the one refused twice before, and so far nothing has been created
    // there.
    EXPECT_TRUE(sales::GeneraEDIFACTFactura(sesion, {2024, "A", 8}, mezcla));
}

TEST_F(SalidasFactura, EdifactSinEmisorConfiguradoNoEscribe)
{
    // Emptying one of the two identifiers is enough for the refusal; the sender is still set.
    empresa.EmpresaEDIFACTFacturaReceptor.clear();
    sesion.EstableceEmpresa(empresa);
    factura(2024, "A", 8, QDate(2024, 3, 5), "200", "242");
    linea(2024, "A", 8, 1, "Gasto");
    const QString fichero = carpeta.filePath(QStringLiteral("f.edi"));
    EXPECT_FALSE(sales::GeneraEDIFACTFactura(sesion, {2024, "A", 8}, fichero));
    // The message speaks of both identifiers, without telling which one is empty.
    EXPECT_TRUE(pendiente().contains(QStringLiteral("emisor y el receptor EDIFACT")));
    EXPECT_FALSE(QFile::exists(fichero));
}

TEST_F(SalidasFactura, PdfConElModeloDeLaEmpresa)
{
    // A masterData band prints once per row of its dataset: one heading from Factura, then one row
    // for each printable line from Lineas.
    modeloPdf("<band type=\"masterData\" name=\"Cab\" dataset=\"Factura\" height=\"5\">"
              "<text x=\"0\" y=\"0\" w=\"190\" h=\"5\">[Factura.CodFacturaCompleto] [Factura.CLIRAZONSOCIAL]</text></band>"
              "<band type=\"masterData\" name=\"Lin\" dataset=\"Lineas\" height=\"5\">"
              "<text x=\"0\" y=\"0\" w=\"100\" h=\"5\">[Lineas.CONCEPTO]</text></band>");
    factura(2024, "A", 5, QDate(2024, 3, 5), "200", "242");
    linea(2024, "A", 5, 1, "Porte impreso");
    // The last argument marks the line as not printable; it must stay off the page while the other
    // line still prints.
    linea(2024, "A", 5, 2, "Oculta", "OTROS", 0, 0);
    const QString fichero = carpeta.filePath(sales::NombrePdfFactura(QStringLiteral("A-2024/00005"), QStringLiteral("Transportes X")));
    ASSERT_TRUE(sales::GeneraPDFFactura(sesion, {2024, "A", 5}, fichero));
    ASSERT_TRUE(QFile::exists(carpeta.filePath(QStringLiteral("A-2024_00005 - Transportes X.pdf"))));
    // Without pdftotext just the content checks are left out; the file's creation and the refusals
    // below are still tested.
    if (reporttest::popplerAvailable()) {
        const QString texto = reporttest::pdfText(fichero);
        EXPECT_TRUE(texto.contains(QStringLiteral("A-2024/00005 Transportes X"))) << texto.toStdString();
        EXPECT_TRUE(texto.contains(QStringLiteral("Porte impreso")));
        EXPECT_FALSE(texto.contains(QStringLiteral("Oculta")));
    }

    // Every line not printable: a warning and no file.
    factura(2024, "A", 6, QDate(2024, 3, 5), "200", "242");
    linea(2024, "A", 6, 1, "Oculta", "OTROS", 0, 0);
    const QString otro = carpeta.filePath(QStringLiteral("otra.pdf"));
    EXPECT_FALSE(sales::GeneraPDFFactura(sesion, {2024, "A", 6}, otro));
    // The lines are checked before anything is written, so the reason is left pending and the
    // target path stays empty.
    EXPECT_EQ(pendiente(), QString::fromUtf8("No existen líneas imprimibles en esta factura."));
    EXPECT_FALSE(QFile::exists(otro));
    // No model of that code.
    empresa.EmpresaDisenoFacturaPDF = 99;
    sesion.EstableceEmpresa(empresa);
    // Invoice 5 printed correctly above, so the model's code is the only thing that can make it
    // fail now.
    EXPECT_FALSE(sales::GeneraPDFFactura(sesion, {2024, "A", 5}, otro));
    EXPECT_EQ(pendiente(), QString::fromUtf8("No existe ningun formato de factura definido.\rConfigúrelo en los parámetros de empresa."));
    EXPECT_FALSE(QFile::exists(otro));
}

// The printed lines carry the trip's fields a template may print: packages, origin, chargeable
// weight, the price without and the share of the increment, the loading and unloading company's
// street lines and the seals.
TEST_F(SalidasFactura, PdfLineasConLosCamposDelViaje)
{
    if (!reporttest::popplerAvailable()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    // The suffix after # sets the decimals: #n2 prints 666 as 666,00 and #n4 prints 80 as 80,0000,
    // the forms expected below.
    modeloPdf("<band type=\"masterData\" name=\"Lin\" dataset=\"Lineas\" height=\"40\">"
              "<text x=\"0\" y=\"0\" w=\"190\" h=\"5\">Bultos [Lineas.Bultos] | [Lineas.Origen] | Peso [Lineas.Peso#n2]</text>"
              "<text x=\"0\" y=\"6\" w=\"190\" h=\"5\">Sin incremento [Lineas.PrecioSinIncremento#n4] | Incremento [Lineas.PrecioIncremento#n4]</text>"
              "<text x=\"0\" y=\"12\" w=\"190\" h=\"5\">Carga [Lineas.ViajeOrigenDireccionCompleta]</text>"
              "<text x=\"0\" y=\"18\" w=\"190\" h=\"5\">Descarga [Lineas.ViajeDestinoDireccionCompleta]</text>"
              "<text x=\"0\" y=\"24\" w=\"190\" h=\"5\">Precintos [Lineas.ViajePrecintos]</text></band>");
    // Kilograms charged per cubic metre for this customer. The trip's 2 m³ give 2 × 333 = 666, and
    // the greater of this and the real 500 kg is printed as the weight.
    exec("UPDATE CLIENTES SET FACTORPESOVOLUMEN = 333 WHERE EMPRESA = 1 AND CODIGO = 7");
    exec("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, CODCLIENTE, BULTOSNUM, MERCANCIAPESO, MERCANCIAVOLUMEN, INCREMENTO, PRECINTO, "
         "PRECINTOADMISION, ORIGENEMPRESATIPOVIA, ORIGENEMPRESADIRECCION, ORIGENEMPRESANUMERO, DESTINOEMPRESATIPOVIA, "
         "DESTINOEMPRESADIRECCION, DESTINOEMPRESANUMERO, DESTINOEMPRESAPUERTA) VALUES (1, 2024, 31, 7, 12, 500, 2, 25, 'PR-118', "
         "'AD-7', 'C/', 'de la Pau', 14, 'Avda.', 'del Puerto', 301, 2)");
    factura(2024, "A", 9, QDate(2024, 3, 5), "100", "121");
    // The increment is taken out of the line's amount of 100, not of its unit price of 50: 100 /
    // 1.25 = 80 without it, and the other 20 are its share.
    linea(2024, "A", 9, 1, "Porte", "TRANSPORTE", 31);
    const QString fichero = carpeta.filePath(QStringLiteral("lineas.pdf"));
    ASSERT_TRUE(sales::GeneraPDFFactura(sesion, {2024, "A", 9}, fichero)) << pendiente().toStdString();
    // pdftotext pads columns with blanks; runs of them are reduced to one, so the expected texts
    // don't depend on the layout's spacing.
    const QString texto = reporttest::pdfText(fichero).replace(QRegularExpression(QStringLiteral("[ \\t]+")), QStringLiteral(" "));
    // The addresses are composed by the same function the application offers, so these checks
    // follow its format and verify which fields of the trip reach it.
    const QStringList esperados{
        QStringLiteral("Bultos 12 | Transporte 2024/31 | Peso 666,00"),   // 2 m³ × 333 weigh more than the 500 kg
        QStringLiteral("Sin incremento 80,0000 | Incremento 20,0000"),   // 100 with 25 % of increment
        QStringLiteral("Carga ") + ComponeDireccion(QStringLiteral("C/"), QStringLiteral("de la Pau"), QStringLiteral("14"), {}, {}),
        QStringLiteral("Descarga ") + ComponeDireccion(QStringLiteral("Avda."), QStringLiteral("del Puerto"), QStringLiteral("301"), {},
                                                        QStringLiteral("2")),
        QStringLiteral("Precintos PR-118 AD-7")};
    for (const QString& e : esperados) EXPECT_TRUE(texto.contains(e)) << e.toStdString() << "\n" << texto.toStdString();
}

// The shipped invoice model on an ordinary mixed invoice: two VAT rates with surcharge,
// withholding and a disbursement. Every bracket prints with its base, rate and tax, the
// disbursement stays apart from the taxable lines, and the figures on the page add up.
TEST_F(SalidasFactura, PdfFacturaMixtaCuadra)
{
    if (!reporttest::popplerAvailable()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    // Changes the order to year, series and number with slashes, so the number must print as
    // 2026/T/00041. The check near the end rejects the series-first form, which would show that
    // this setting was passed over.
    empresa.EmpresaFormatoFacturaPos1 = 1;
    empresa.EmpresaFormatoFacturaPos2 = 2;
    empresa.EmpresaFormatoFacturaPos3 = 3;
    empresa.EmpresaFormatoFacturaSeparador1 = QStringLiteral("/");
    empresa.EmpresaFormatoFacturaSeparador2 = QStringLiteral("/");
    empresa.EmpresaDisenoFacturaPDF = 4;
    sesion.EstableceEmpresa(empresa);
    // Registers the template from the source tree, not one written for the test, so a change to
    // that template is checked here.
    exec(QStringLiteral("INSERT INTO INFORMESIMPRESION (EMPRESA, CODIGO, NOMBRE, RUTA, TIPO, COPIAS) VALUES (1, 4, 'Factura', :R, 1, 1)"),
         {{"R", QStringLiteral(VELMORA_SOURCE_DIR "/templates/factura.vlr")}});
    exec("INSERT INTO FORMAPAGO (EMPRESA, CODIGO, NOMBRE, DIASVENCIMIENTO) VALUES (1, 3, 'Transferencia a 30 y 60 días', 30)");
    exec("INSERT INTO CUENTASBANCOSEMPRESA (EMPRESA, CODIGO, ENTIDAD, IBAN, IBAN1, IBAN2, IBAN3, IBAN4, IBAN5, IBAN6, BICSWIFT) "
         "VALUES (1, 2, 'Banco de Valencia', 'ES9121000418450200051332', 'ES91', '2100', '0418', '4502', '0005', '1332', 'CAIXESBBXXX')");
    // The stored figures agree with one another. Tax is 210 on 1000 and 20 on 200; the surcharge
    // is 5.2 % of each base, 52 + 10.4 = 62.4; the withholding is 1 % of 1200, so 12. Hence 1200 +
    // 230 + 62.4 - 12 + 150 = 1630.4. The 150 of the disbursement enters the total but no base.
    exec("INSERT INTO FACTURAS (EMPRESA, ANO, SERIE, NUMERO, FECHA, FECHAVENCIMIENTO, CLICODIGO, CLIRAZONSOCIAL, CLINIFCIF, "
         "CLIDIRECCION, CLICODIGOPOSTAL, CLILOCALIDAD, FORMAPAGO, CUENTABANCO, SUBTOTAL1, BASE1, TIPOIVA1, IVA1, TIPOIMPUESTO1, "
         "SUBTOTAL2, BASE2, TIPOIVA2, IVA2, TIPOIMPUESTO2, RE, RE1, RE2, RETOTAL, IRPF, IRPFTOTAL, DESCUENTO, SUBTOTAL, "
         "BASEIMPONIBLE, IVATOTAL, TOTALSUPLIDO, TOTAL, ANOFACTRELACIONADA, SERIEFACTRELACIONADA, NUMEROFACTRELACIONADA) "
         "VALUES (1, 2026, 'T', 41, '2026-03-05 00:00:00', '2026-04-04', 7, 'Transportes X', 'B12345678', 'C/ Mayor, 5', "
         "'46001', 'Valencia', 3, 2, 1000, 1000, 21, 210, 1, 200, 200, 10, 20, 1, 5.2, 52, 10.4, 62.4, 1, 12, 0, 1200, "
         "1200, 230, 150, 1630.4, 2026, 'T', 7)");
    // Adds a line of one unit, so its price equals its amount. `suplido` set to 1 marks a
    // disbursement, which prints under its own heading.
    const auto lineaMixta = [this](int codigo, const char* concepto, const char* valor, const char* tipo, int suplido) {
        exec(QStringLiteral("INSERT INTO FACTURASLINEAS (EMPRESA, ANO, SERIE, NUMERO, CODIGOLINEA, ORDEN, CONCEPTO, UNIDADES, "
                            "PRECIO, IMPORTE, TIPOIVA, TIPOIMPUESTO, SUPLIDO, IMPRIMIBLE) "
                            "VALUES (1, 2026, 'T', 41, :C, :C, :X, 1, :I, :I, :T, 1, :S, 1)"),
             {{"C", codigo}, {"X", QString::fromUtf8(concepto)}, {"I", importe(valor)}, {"T", importe(tipo)}, {"S", suplido}});
    };
    lineaMixta(1, "Porte Valencia - Madrid", "1000", "21", 0);
    lineaMixta(2, "Paralización", "200", "10", 0);
    // Left out of the count and sum of the taxable lines, which must print as 2 lines and
    // 1.200,00.
    lineaMixta(3, "Tasa portuaria pagada por cuenta del cliente", "150", "0", 1);
    // The two due items halve the total: 2 × 815.2 = 1630.4.
    exec("INSERT INTO FACVENCIMIENTO (EMPRESA, FACANO, FACSERIE, FACNUMERO, CODIGOVENCIMIENTO, VTOTEORICO, IMPORTE) "
         "VALUES (1, 2026, 'T', 41, 1, '2026-04-04', 815.2)");
    exec("INSERT INTO FACVENCIMIENTO (EMPRESA, FACANO, FACSERIE, FACNUMERO, CODIGOVENCIMIENTO, VTOTEORICO, IMPORTE) "
         "VALUES (1, 2026, 'T', 41, 2, '2026-05-04', 815.2)");

    const QString fichero = carpeta.filePath(QStringLiteral("mixta.pdf"));
    ASSERT_TRUE(sales::GeneraPDFFactura(sesion, {2026, "T", 41}, fichero)) << pendiente().toStdString();
    // Blanks of the layout squeezed, ligatures of the font ("ﬁ") read as their letters.
    const QString texto = reporttest::pdfText(fichero)
                              .normalized(QString::NormalizationForm_KC)
                              .replace(QRegularExpression(QStringLiteral("[ \\t]+")), QStringLiteral(" "));
    // Uses EXPECT, so a text that isn't found is reported with the whole page and the remaining
    // ones are still checked.
    const auto tiene = [&texto](const char* t) {
        EXPECT_TRUE(texto.contains(QString::fromUtf8(t))) << t << "\n" << texto.toStdString();
    };
    tiene("Número: 2026/T/00041");
    tiene("Rectifica a la factura 2026/T/00007");
    // Taxable lines, their sum and the bases; the disbursement under its own heading.
    tiene("Porte Valencia - Madrid 1,00 1.000,00 21,00 1.000,00");
    tiene("Paralización 1,00 200,00 10,00 200,00");
    tiene("Líneas: 2 Suma de conceptos 1.200,00");
    tiene("Suplidos (no forman parte de la base imponible)");
    tiene("Tasa portuaria pagada por cuenta del cliente 150,00");
    // One row per bracket: base, rate, tax, surcharge rate and surcharge.
    tiene("IVA 1.000,00 21,00 % 210,00 5,20 % 52,00");
    tiene("IVA 200,00 10,00 % 20,00 5,20 % 10,40");
    tiene("Base imponible 1.200,00");
    tiene("Total IVA 230,00");
    tiene("Recargo de equivalencia 62,40");
    // The amount is stored as a positive 12 and printed with a minus sign, since it is taken off
    // the total.
    tiene("Retención IRPF 1,00 % -12,00");
    tiene("Suplidos 150,00");
    tiene("TOTAL 1.630,40 €");
    // Payment: the term, the company's account and the due dates.
    tiene("Forma de pago: Transferencia a 30 y 60 días");
    tiene("IBAN: ES91 2100 0418 4502 0005 1332 BIC: CAIXESBBXXX Banco de Valencia");
    tiene("04/04/2026 815,20");
    tiene("04/05/2026 815,20");
    EXPECT_FALSE(texto.contains(QStringLiteral("T/2026/00041")));
    // The page as the customer receives it, for the documentation.
    if (qEnvironmentVariableIsSet("VELMORA_UPDATE_SCREENSHOTS")) {
        QProcess p;
        // With -singlefile, pdftoppm writes one page and adds the .png extension itself, so the
        // target is given without it.
        p.start(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("70"), QStringLiteral("-singlefile"),
                                             fichero, QStringLiteral(VELMORA_SOURCE_DIR "/docs/screenshots/factura-impresa")});
        // Both conditions are needed: the program has to end within a minute and report success.
        EXPECT_TRUE(p.waitForFinished(60000) && p.exitCode() == 0);
    }
}

// The invoices through the report printer: the model of the series or the default one, one file
// per invoice or all in one, and the e-mail to the customer's invoicing contact.
class ImpresionFacturas : public SalidasFactura {
protected:
    // The base SetUp() runs first, as it creates the company and the customer these rows belong
    // to. Of the three models, 4 is the default for type 41, 5 serves series B of that type, and 6
    // is the default of type 1, which the PDF tests use only when it is asked for by code.
    void SetUp() override
    {
        SalidasFactura::SetUp();
        modelo(4, "PDF general", 41, "", 1);
        modelo(5, "PDF serie B", 41, "B", 0);
        modelo(6, "Papel", 1, "", 1);
        factura(2024, "A", 5, QDate(2024, 3, 5), "200", "242");
        linea(2024, "A", 5, 1, "Porte A5");
        factura(2024, "B", 6, QDate(2024, 3, 6), "100", "121");
        linea(2024, "B", 6, 1, "Porte B6");
    }
    // Each model prints its own name before the invoice number, so the text of a PDF tells which
    // model produced it.
    void modelo(int codigo, const char* texto, int tipo, const char* serie, int porDefecto)
    {
        const QString plantilla = carpeta.filePath(QStringLiteral("modelo%1.vlr").arg(codigo));
        QFile f(plantilla);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("<report><dataset name=\"Factura\"/><dataset name=\"Lineas\"/>"
                               "<band type=\"masterData\" name=\"Cab\" dataset=\"Factura\" height=\"5\">"
                               "<text x=\"0\" y=\"0\" w=\"190\" h=\"5\">%1 [Factura.CodFacturaCompleto]</text></band>"
                               "<band type=\"masterData\" name=\"Lin\" dataset=\"Lineas\" height=\"5\">"
                               "<text x=\"0\" y=\"0\" w=\"100\" h=\"5\">[Lineas.CONCEPTO]</text></band></report>")
                    .arg(QString::fromUtf8(texto)).toUtf8());
        f.close();
        // An empty series is stored as NULL, for a model that isn't tied to one series.
        exec(QStringLiteral("INSERT INTO INFORMESIMPRESION (EMPRESA, CODIGO, NOMBRE, RUTA, TIPO, SERIE, COPIAS, PORDEFECTO) "
                            "VALUES (1, :C, :NM, :R, :T, :S, 1, :D)"),
             {{"C", codigo}, {"NM", QString::fromUtf8(texto)}, {"R", plantilla}, {"T", tipo},
              {"S", *serie ? QVariant(QString::fromLatin1(serie)) : QVariant(QMetaType(QMetaType::QString))}, {"D", porDefecto}});
    }
    // Looks the invoice up by series alone, so it is meant for tests with one invoice per series.
    QVariant fechaEnvio(const char* serie)
    {
        return testsupport::scalar(database.connection(),
                                   QStringLiteral("SELECT FECHAENVIO FROM FACTURAS WHERE SERIE = '%1'").arg(QString::fromLatin1(serie)));
    }
    const QList<TIdFactura> ambas{{2024, "A", 5}, {2024, "B", 6}};
};

TEST_F(ImpresionFacturas, UnPdfPorFacturaConElModeloDeSuSerie)
{
    // A folder of its own, apart from the templates SetUp() wrote, so the files found in it are
    // the printed ones.
    QDir destino(carpeta.filePath(QStringLiteral("pdf")));
    ASSERT_TRUE(destino.mkpath(QStringLiteral(".")));
    // Model 0 leaves the choice to the function: B has a model for its series, and A falls back to
    // the default. The result is the number of invoices printed, and with an empty file name each
    // PDF is named after invoice and customer.
    EXPECT_EQ(sales::ImprimeFacturas(sesion, ambas, 0, 0, destino.path() + u'/', QString(), outPDF, false), 2);
    const QString a = destino.filePath(QStringLiteral("A-2024_00005 - Transportes X.pdf"));
    const QString b = destino.filePath(QStringLiteral("B-2024_00006 - Transportes X.pdf"));
    ASSERT_TRUE(QFile::exists(a));
    ASSERT_TRUE(QFile::exists(b));
    if (reporttest::popplerAvailable()) {
        const QString ta = reporttest::pdfText(a), tb = reporttest::pdfText(b);
        EXPECT_TRUE(ta.contains(QStringLiteral("PDF general A-2024/00005"))) << ta.toStdString();
        EXPECT_TRUE(ta.contains(QStringLiteral("Porte A5")));
        EXPECT_FALSE(ta.contains(QStringLiteral("Porte B6")));
        EXPECT_TRUE(tb.contains(QStringLiteral("PDF serie B B-2024/00006"))) << tb.toStdString();
    }
    // A chosen model wins over the series and the default.
    EXPECT_EQ(sales::ImprimeFacturas(sesion, {{2024, "B", 6}}, 6, 0, destino.path() + u'/', QStringLiteral("elegido.pdf"), outPDF, false), 1);
    if (reporttest::popplerAvailable()) {
        EXPECT_TRUE(reporttest::pdfText(destino.filePath(QStringLiteral("elegido.pdf"))).contains(QStringLiteral("Papel B-2024/00006")));
    }
    // Writing a PDF doesn't count as sending, so the sending date stays null.
    EXPECT_TRUE(fechaEnvio("A").isNull());
}

TEST_F(ImpresionFacturas, TodasEnUnSoloDocumento)
{
    QDir destino(carpeta.filePath(QStringLiteral("uno")));
    ASSERT_TRUE(destino.mkpath(QStringLiteral(".")));
    // The last argument puts the invoices into one document; the result still counts invoices, not
    // files.
    EXPECT_EQ(sales::ImprimeFacturas(sesion, ambas, 0, 0, destino.path() + u'/', QString(), outPDF, true), 2);
    // The combined file has no single invoice to be named after, so it carries the day's date,
    // with underscores between its parts.
    const QString fichero = destino.filePath(QStringLiteral("Facturas_") + reloj::hoy().toString(QStringLiteral("dd_MM_yyyy"))
                                             + QStringLiteral(".pdf"));
    ASSERT_TRUE(QFile::exists(fichero)) << destino.entryList().join(u',').toStdString();
    EXPECT_EQ(destino.entryList(QDir::Files).size(), 1);
    if (reporttest::popplerAvailable()) {
        const QString t = reporttest::pdfText(fichero);
        // Combined, the series does not choose: the default model for both.
        EXPECT_TRUE(t.contains(QStringLiteral("PDF general A-2024/00005"))) << t.toStdString();
        EXPECT_TRUE(t.contains(QStringLiteral("PDF general B-2024/00006"))) << t.toStdString();
    }
}

TEST_F(ImpresionFacturas, CancelarAMitadDejaLasYaHechasYCallaElResto)
{
    factura(2024, "A", 7, QDate(2024, 3, 7), "300", "363");
    linea(2024, "A", 7, 1, "Porte A7");
    factura(2024, "A", 8, QDate(2024, 3, 8), "400", "484");
    linea(2024, "A", 8, 1, "Porte A8");
    const QList<TIdFactura> cuatro{{2024, "A", 5}, {2024, "B", 6}, {2024, "A", 7}, {2024, "A", 8}};
    QDir destino(carpeta.filePath(QStringLiteral("cancelado")));
    ASSERT_TRUE(destino.mkpath(QStringLiteral(".")));
    // Steps count from 0, so step 2 belongs to the third invoice. Its text has already been
    // announced when the cancellation is noticed, and that is why three step texts appear but two
    // files.
    dialogs.cancelAtStep = 2;   // asked to cancel while the third is next
    EXPECT_EQ(sales::ImprimeFacturas(sesion, cuatro, 0, 0, destino.path() + u'/', QString(), outPDF, false), 2);
    EXPECT_EQ(destino.entryList(QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("A-2024_00005 - Transportes X.pdf"), QStringLiteral("B-2024_00006 - Transportes X.pdf")}));
    EXPECT_EQ(dialogs.progressTexts, QStringList{QStringLiteral("Imprimiendo facturas")});
    EXPECT_EQ(dialogs.progressMaximum, 4);
    EXPECT_EQ(dialogs.progressStepTexts.mid(0, 3),
              (QStringList{QStringLiteral("Imprimiendo factura 1 de 4"), QStringLiteral("Imprimiendo factura 2 de 4"),
                           QStringLiteral("Imprimiendo factura 3 de 4")}));
    // The progress must be closed on cancelling too; otherwise it would stay open after the call
    // returns.
    EXPECT_EQ(dialogs.progressEnds, 1);
    // Quietly: no error, no notice.
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.texts().join(u'|').toStdString();

    // Not cancelled, the bar reaches the end.
    dialogs.cancelAtStep = -1;
    // Just the steps are cleared. The count of closed progresses goes on from 1, hence the 2 at
    // the end.
    dialogs.progressSteps.clear();
    QDir todas(carpeta.filePath(QStringLiteral("todas")));
    ASSERT_TRUE(todas.mkpath(QStringLiteral(".")));
    EXPECT_EQ(sales::ImprimeFacturas(sesion, cuatro, 0, 0, todas.path() + u'/', QString(), outPDF, false), 4);
    // Four invoices give five steps: one before each of them, from 0 to 3, and a last one that
    // fills the bar.
    EXPECT_EQ(dialogs.progressSteps, (QList<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(dialogs.progressEnds, 2);
}

TEST_F(ImpresionFacturas, SinModeloSeAvisaYSigueConLaSiguiente)
{
    // Takes away the default for type 41. Invoice A5 is left without a model, while B6 keeps the
    // one of its series. Model 6 is still a default, but of type 1, and doesn't step in.
    exec("UPDATE INFORMESIMPRESION SET PORDEFECTO = 0 WHERE CODIGO = 4");
    QDir destino(carpeta.filePath(QStringLiteral("sin")));
    ASSERT_TRUE(destino.mkpath(QStringLiteral(".")));
    // The failure of the first invoice doesn't stop the run: it isn't counted, its reason is left
    // pending, and the second one is printed.
    EXPECT_EQ(sales::ImprimeFacturas(sesion, ambas, 0, 0, destino.path() + u'/', QString(), outPDF, false), 1);
    EXPECT_TRUE(QFile::exists(destino.filePath(QStringLiteral("B-2024_00006 - Transportes X.pdf"))));
    EXPECT_EQ(destino.entryList(QDir::Files).size(), 1);
    EXPECT_EQ(pendiente(), QString::fromUtf8("Ha ocurrido un error imprimiendo la factura A-2024/00005.\r\n"
                                             "No existe un formato de factura configurado."));
}

TEST_F(ImpresionFacturas, CorreoAlContactoDeFacturacionYFechaDeEnvio)
{
    mailtest::SmtpSink sink;
    bool falta = false;
    // A sink that can't run on this machine sets `falta` and skips the test; another reason for
    // not starting is a failure.
    const QString porque = sink.start({}, &falta);
    if (falta) GTEST_SKIP() << porque.toStdString();
    ASSERT_TRUE(porque.isEmpty()) << porque.toStdString();
    exec("INSERT INTO CONTACTOS (EMPRESA, CODIGO, NUMCONTACTO, NOMBRE, EMAIL) VALUES (1, 7, 2, 'Ana', 'facturas@x.test')");
    // The customer has a general address as well, but the invoicing contact's must be the one
    // used.
    exec("UPDATE CLIENTES SET EMAIL = 'general@x.test', CONTACTOFACTURACION = 2 WHERE CODIGO = 7");
    empresa.EmailConfigFacturacionAutomatico.EmailSMTPServidor = QStringLiteral("127.0.0.1");
    // The port is the one the sink opened, so it is read after start(); the settings reach the
    // session afterwards.
    empresa.EmailConfigFacturacionAutomatico.EmailSMTPPuerto = sink.port();
    empresa.EmailConfigFacturacionAutomatico.EmailFrom = QStringLiteral("facturacion@velmora.test");
    empresa.EmailConfigFacturacionAutomatico.EmailFacturaAsunto = QStringLiteral("Su factura");
    empresa.EmailConfigFacturacionAutomatico.EmailFacturaCuerpo = QStringLiteral("Adjuntamos la factura.");
    sesion.EstableceEmpresa(empresa);
    EXPECT_EQ(sales::ImprimeFacturas(sesion, ambas, 0, 0, QString(), QString(), outEmail, false), 2);
    const QList<mailtest::ReceivedMail> correos = sink.received();
    ASSERT_EQ(correos.size(), 2);
    for (const auto& m : correos) {
        // Checks the recipient of the SMTP envelope, which decides the delivery, and not the
        // header of the message.
        EXPECT_EQ(m.envelope.value(QStringLiteral("rcpt_tos")).toVariant().toStringList(), QStringList{QStringLiteral("facturas@x.test")});
        EXPECT_EQ(QString::fromUtf8(mailtest::headerValue(m.bytes, "Subject")), QStringLiteral("Su factura"));
    }
    EXPECT_TRUE(correos[0].bytes.contains("filename=\"A-2024_00005 - Transportes X.pdf\"")) << correos[0].bytes.left(3000).toStdString();
    EXPECT_TRUE(correos[1].bytes.contains("filename=\"B-2024_00006 - Transportes X.pdf\""));
    // Both messages were accepted by the server, so each invoice now carries today as its sending
    // date.
    EXPECT_EQ(fechaEnvio("A").toDate(), reloj::hoy());
    EXPECT_EQ(fechaEnvio("B").toDate(), reloj::hoy());
}

// A PDF of `paginas` pages, each with `texto` on it.
QString pdfDe(const QString& fichero, const QString& texto, int paginas)
{
    QPdfWriter w(fichero);
    QPainter p(&w);
    for (int i = 0; i < paginas; ++i) {
        // The writer starts with one page already open; a new one is added from the second round
        // on, so `paginas` pages come out and not one more.
        if (i) w.newPage();
        p.drawText(QRect(0, 0, 4000, 400), texto);
    }
    // Ends the painting explicitly, so the PDF is finished before its path is handed back.
    p.end();
    return fichero;
}

TEST_F(ImpresionFacturas, DocumentosDeLaFacturaEnSuCorreoYElQueFaltaSeNombra)
{
    mailtest::SmtpSink sink;
    bool falta = false;
    const QString porque = sink.start({}, &falta);
    if (falta) GTEST_SKIP() << porque.toStdString();
    ASSERT_TRUE(porque.isEmpty()) << porque.toStdString();
    // No contact is set for invoicing here, so the customer's general address receives the
    // messages.
    exec("UPDATE CLIENTES SET EMAIL = 'facturas@x.test' WHERE CODIGO = 7");
    // Assigns through the base type, so just the document folders are replaced and the other
    // settings of `empresa` stay as they are.
    static_cast<TRutasDocumentos&>(empresa) = TRutasDocumentos::DesdeRaiz(carpeta.filePath(QStringLiteral("docs")), 1);
    empresa.EmailConfigFacturacionAutomatico.EmailSMTPServidor = QStringLiteral("127.0.0.1");
    empresa.EmailConfigFacturacionAutomatico.EmailSMTPPuerto = sink.port();
    empresa.EmailConfigFacturacionAutomatico.EmailFrom = QStringLiteral("facturacion@velmora.test");

    // The invoice's signed note, a document kept back, one whose file went missing, and the
    // company's certificate of two pages marked for invoices.
    QDir entrada(carpeta.filePath(QStringLiteral("entrada")));
    ASSERT_TRUE(entrada.mkpath(QStringLiteral(".")));
    {
        db::Transaction t(database.connection());
        TUtilDocumentos u(t, empresa, {});
        // Files a document under a table and a key of up to four parts; value() gives an empty
        // text for a part that isn't there. `adjuntar` decides whether the document may travel
        // with the invoice.
        auto anade = [&](const QString& fichero, const char* tabla, const QStringList& ids, bool adjuntar) {
            u.AnadirDocumentos({fichero}, 1, QString::fromLatin1(tabla), ids.value(0), ids.value(1), ids.value(2), ids.value(3),
                               adjuntar, false, false);
        };
        // The key of an invoice: company, year, series and number. The certificate below is filed
        // under the company alone.
        const QStringList factura{"1", "2024", "A", "5"};
        anade(pdfDe(entrada.filePath("albaran firmado.pdf"), "Albaran recibido por el cliente", 1), "facturas", factura, true);
        anade(pdfDe(entrada.filePath("interno.pdf"), "Nota interna", 1), "facturas", factura, false);
        anade(pdfDe(entrada.filePath("perdido.pdf"), "Perdido", 1), "facturas", factura, true);
        anade(pdfDe(entrada.filePath("certificado.pdf"), "Carta de la empresa", 2), "empresas", {"1", "", "", ""}, true);
        // Has to come before the query that follows, and before the e-mails that look for these
        // documents.
        t.commit();
    }
    const QVariant perdido = testsupport::scalar(database.connection(),
                                                 "SELECT CODIGO FROM DOCUMENTOS WHERE NOMBREORIGINAL = 'perdido.pdf'");
    // Deletes the stored copy and keeps its row, so the document is still registered for the
    // invoice but can't be read. Its name is built from the code the database assigned, within the
    // folder of the year.
    ASSERT_TRUE(QFile::remove(QDir(empresa.RutaDocumentosFacturas).filePath(
        QStringLiteral("2024/F%1.pdf").arg(perdido.toInt()))));

    const QString factura = QStringLiteral("A-2024_00005 - Transportes X.pdf");
    const QString unidos = QStringLiteral("Documentos A-2024_00005.pdf");
    // Values 2 and 3 attach the documents in this automatic run; 0 and 1 send the invoice alone.
    // With unification the documents become one PDF, otherwise they stay separate.
    const struct {
        int adjuntar;
        bool unificar;
        QStringList adjuntos;
    } casos[] = {
        {3, true, {factura, unidos}},
        {2, true, {factura, unidos}},
        {2, false, {factura, "certificado.pdf", "albaran firmado.pdf"}},   // in the order of their files
        {1, true, {factura}},   // only when e-mailed by hand
        {0, true, {factura}},
    };
    // The sink keeps the messages of earlier rounds, so the expected count grows by one each time
    // and the last message is the current one.
    int enviados = 0;
    for (const auto& c : casos) {
        SCOPED_TRACE(testing::Message() << c.adjuntar << " " << c.unificar);
        empresa.AutoAdjuntarDocsFactura = c.adjuntar;
        empresa.EmpresaDocumentosUnificarPDF = c.unificar;
        sesion.EstableceEmpresa(empresa);
        dialogs.shown.clear();
        ASSERT_EQ(sales::ImprimeFacturas(sesion, {{2024, "A", 5}}, 0, 0, QString(), QString(), outEmail, false), 1);
        const QList<mailtest::ReceivedMail> correos = sink.received();
        ASSERT_EQ(correos.size(), ++enviados);
        const QString eml = carpeta.filePath(QStringLiteral("correo%1.eml").arg(enviados));
        QFile f(eml);
        // The message is saved because the parser reads a file, not bytes in memory.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(correos.last().bytes);
        f.close();
        const TMensajeEml m = TMensajeEml::Lee(eml);
        QStringList nombres;
        for (const auto& a : m.adjuntos) nombres << a.nombre;
        EXPECT_EQ(nombres, c.adjuntos);
        // The lost file matters only where documents are attached; with 0 or 1 it is never looked
        // for, and no notice may appear.
        if (c.adjuntar >= 2) {
            // The missing one is named, and the invoice went with the others.
            ASSERT_EQ(dialogs.shown.size(), 1) << dialogs.texts().join(u'|').toStdString();
            const QString aviso = dialogs.shown.first().text;
            EXPECT_TRUE(aviso.contains(QStringLiteral("perdido.pdf")) && aviso.contains(QStringLiteral("A-2024/00005"))) << aviso.toStdString();
        } else {
            EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.texts().join(u'|').toStdString();
        }
        if (c.adjuntos.contains(unidos) && reporttest::popplerAvailable()) {
            const QString pdf = carpeta.filePath(QStringLiteral("unidos%1.pdf").arg(enviados));
            QFile u(pdf);
            ASSERT_TRUE(u.open(QIODevice::WriteOnly));
            // The invoice is the first attachment, so the joined documents are the one at index 1.
            u.write(m.adjuntos.at(1).datos);
            u.close();
            // One page of the signed note and two of the certificate. The internal note isn't
            // marked for attaching, and the lost file adds no page.
            EXPECT_EQ(reporttest::pdfPages(pdf), 3);
            const QString texto = reporttest::pdfText(pdf);
            EXPECT_TRUE(texto.contains(QStringLiteral("Albaran recibido por el cliente"))) << texto.toStdString();
            EXPECT_TRUE(texto.contains(QStringLiteral("Carta de la empresa")));
            EXPECT_FALSE(texto.contains(QStringLiteral("Nota interna")));
        }
    }
}

TEST_F(ImpresionFacturas, CorreoFallidoNoMarcaLaFactura)
{
    exec("UPDATE CLIENTES SET EMAIL = 'general@x.test' WHERE CODIGO = 7");
    empresa.EmailConfigFacturacionAutomatico.EmailSMTPServidor = QStringLiteral("127.0.0.1");
    // A free port has no server listening, so the connection is refused at once and no sink is
    // needed.
    empresa.EmailConfigFacturacionAutomatico.EmailSMTPPuerto = mailtest::freePort();
    empresa.EmailConfigFacturacionAutomatico.EmailFrom = QStringLiteral("facturacion@velmora.test");
    sesion.EstableceEmpresa(empresa);
    // Nothing is counted as sent, and the pending message names the invoice that failed.
    EXPECT_EQ(sales::ImprimeFacturas(sesion, {{2024, "A", 5}}, 0, 0, QString(), QString(), outEmail, false), 0);
    EXPECT_TRUE(pendiente().startsWith(QStringLiteral("Ha ocurrido un error imprimiendo la factura A-2024/00005.\r\n"))) << pendiente().toStdString();
    // The sending date is set only after a successful delivery, so the invoice still counts as not
    // sent.
    EXPECT_TRUE(fechaEnvio("A").isNull());
}

} // namespace
