// Issued-invoice listings (rows, order, brackets, quarter totals, the printed PDF read back) and
// invoice copies over a real database.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "base/Excepciones.h"
#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/tests/ScriptedDialogs.h"
#include "db/RecordSet.h"
#include "output/VelMultiprint.h"
#include "output/tests/ReportTestData.h"
#include "sales/CopiaFactura.h"
#include "sales/FacturaTotales.h"
#include "sales/ListadosFacturas.h"
#include "testsupport/TestDatabase.h"
#include "base/Reloj.h"

using namespace sales;

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }
// The parsed value is dereferenced unchecked, so pass just well-formed literals with a decimal
// point.
Currency dinero(const char* s) { return *Currency::parse(s); }
// A null that still carries its type, so that an empty date is bound as a date and not as an
// untyped value.
QVariant nulo(QMetaType::Type t) { return QVariant(QMetaType(t)); }

// Common ground for the listing and copy tests: two companies that share customer code 7 and
// payment term 3 with different contents. A lookup that forgot the company would therefore find a
// row, but show the wrong name or the wrong number of days.
class Facturas : public ::testing::Test {
protected:
    void SetUp() override
    {
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (1, 'Principal')");
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (2, 'Segunda')");
        // The settings are read from the row just inserted and then completed in memory; the
        // overrides are not written back to the table. They give codes such as "A-2024/00010":
        // series, hyphen, four-digit year, slash, five-digit number.
        empresa = LeeAjustesEmpresa(database.connection(), 1);
        empresa.EmpresaClientesEmpresa = 1;
        empresa.EmpresaFacCodigoDigitosEjercicio = 4;
        empresa.EmpresaFacCodigoDigitosNumero = 5;
        empresa.EmpresaFormatoFacturaPos1 = 2;
        empresa.EmpresaFormatoFacturaPos2 = 1;
        empresa.EmpresaFormatoFacturaPos3 = 3;
        empresa.EmpresaFormatoFacturaSeparador1 = QStringLiteral("-");
        empresa.EmpresaFormatoFacturaSeparador2 = QStringLiteral("/");
        sesion.EstableceEmpresa(empresa);
        // The country may already be there in a fresh database; matching on the code updates it
        // then, where a plain insert could fail on the duplicate.
        exec("UPDATE OR INSERT INTO PAISES (CODIGO, NOMBRE) VALUES ('ES', 'España') MATCHING (CODIGO)");
        exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE, RAZONSOCIAL, NIF, PAISCODIGO, FACTURACIONASEGURABLE, DIRECCION, "
             "CODPOSTAL, LOCALIDAD, PROVINCIA) VALUES (1, 7, 'TX', 'Transportes X', 'B11111111', 'ES', 1, 'C/ Mayor, 5', '46001', "
             "'Valencia', 'Valencia')");
        // Customer 8 is the counterpart of 7: not insurable, from another country, and with an
        // apostrophe in the name. The apostrophe shows up any place where a name is pasted into
        // SQL or a report expression without care.
        exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE, RAZONSOCIAL, NIF, PAISCODIGO, FACTURACIONASEGURABLE, DIRECCION, "
             "CODPOSTAL, LOCALIDAD, PROVINCIA) VALUES (1, 8, 'AO', 'Alfa O''Brien', 'A22222222', 'PT', 0, 'Rua Nova, 1', '1000', "
             "'Lisboa', 'Lisboa')");
        exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE, RAZONSOCIAL, NIF) VALUES (2, 7, 'OTRA', 'Otra Siete, S.A.', 'B77777777')");
        // Term 3 is 30 days here and 60 in company 2. The copy tests read the due date, the
        // instrument and the notice flag of the due item from these columns.
        exec("INSERT INTO FORMAPAGO (EMPRESA, CODIGO, NOMBRE, DIASVENCIMIENTO, MEDIOPAGO, INFORMECLIENTE) "
             "VALUES (1, 3, 'Transferencia 30', 30, 2, 1)");
        exec("INSERT INTO FORMAPAGO (EMPRESA, CODIGO, NOMBRE, DIASVENCIMIENTO, MEDIOPAGO) VALUES (2, 3, 'Giro 60', 60, 1)");
        // Branch 4 exists in company 1 and not in company 2, which the tests of copies into
        // another company rely on.
        exec("INSERT INTO DELEGACIONES (EMPRESA, CODIGO, DELEGACIONESNOMBRE) VALUES (1, 4, 'Sagunto')");
    }
    void exec(const QString& sql, const QVariantMap& p = {}) { testsupport::exec(database.connection(), sql, p); }
    void exec(const char* sql) { exec(u(sql)); }
    QVariant scalar(const QString& sql, const QVariantMap& p = {}) { return testsupport::scalar(database.connection(), sql, p); }
    QVariant scalar(const char* sql, const QVariantMap& p = {}) { return scalar(u(sql), p); }

    // An invoice of 21 % on its base (one bracket); `pagado` with the collection date.
    void factura(const char* serie, int numero, const QDateTime& fecha, int cliente, const char* base, const QDate& vence,
                 const QDate& cobro = {}, int ano = 2024)
    {
        // The tax is 21 % of the base, so a base of 200 gives 42 and a total of 242. The expected
        // sums in the tests follow from this.
        const Currency b = dinero(base), iva = Currency::mulDiv(b, dinero("21"), dinero("100"));
        // Name and tax number come from the customer's row in company 1. Being an INSERT from a
        // SELECT, it stores nothing and raises no error when the customer code does not exist. The
        // year is a separate argument and is not taken from the date: an invoice outside 2024 must
        // pass both.
        exec(u("INSERT INTO FACTURAS (EMPRESA, ANO, SERIE, NUMERO, FECHA, CLICODIGO, CLIRAZONSOCIAL, CLINIFCIF, FORMAPAGO, "
               "BASE1, TIPOIVA1, IVA1, BASEIMPONIBLE, IVATOTAL, TOTAL, FECHAVENCIMIENTO, PAGADO, FECHACOBRO) "
               "SELECT 1, :A, :S, :N, :F, C.CODIGO, C.RAZONSOCIAL, C.NIF, 3, :B, 21, :I, :B, :I, :T, :V, :P, :C "
               "FROM CLIENTES C WHERE C.EMPRESA = 1 AND C.CODIGO = :CLI"),
             {{"A", ano}, {"S", u(serie)}, {"N", numero}, {"F", fecha}, {"CLI", cliente}, {"B", QVariant::fromValue(b)},
              {"I", QVariant::fromValue(iva)}, {"T", QVariant::fromValue(b + iva)}, {"V", vence.isValid() ? QVariant(vence) : nulo(QMetaType::QDate)},
              {"P", cobro.isValid() ? u("T") : u("F")},
              {"C", cobro.isValid() ? QVariant(QDateTime(cobro, QTime(9, 0))) : nulo(QMetaType::QDateTime)}});
    }
    static QDateTime dia(int y, int m, int d, int h = 0) { return QDateTime(QDate(y, m, d), QTime(h, 0)); }

    testsupport::TestDatabase database;
    // Built from the database's connection, so it has to stay declared after the database: members
    // are initialised in declaration order and destroyed in reverse. Both of the session's
    // connections are the same one here.
    TContextoSesion sesion{database.connection(), database.connection()};
    ScriptedDialogs dialogs;
    TAjustesEmpresa empresa;
    QTemporaryDir carpeta;
};

// ---------------------------------------------------------------- listings

class Listados : public Facturas {
protected:
    void SetUp() override
    {
        // The base set-up goes first, because each invoice below copies its customer's data from
        // rows created there.
        Facturas::SetUp();
        // The six invoices surround March 2024. A/9 and A/21 fall just outside the month, and A/20
        // is from 15:00 on its last day. A/10, A/20 and B/12 are collected on 20 March, 15 April
        // and 30 March; the rest are unpaid. Changing a date here moves rows in several expected
        // lists.
        factura("A", 9, dia(2024, 2, 28), 7, "50", QDate(2024, 3, 28));
        factura("A", 10, dia(2024, 3, 5), 7, "100", QDate(2024, 4, 5), QDate(2024, 3, 20));
        factura("A", 15, dia(2024, 3, 10), 8, "200", QDate(2024, 5, 10));
        factura("A", 20, dia(2024, 3, 31, 15), 7, "300", QDate(2024, 4, 30), QDate(2024, 4, 15));
        factura("A", 21, dia(2024, 4, 2), 8, "400", QDate(2024, 6, 1));
        factura("B", 12, dia(2024, 3, 15), 8, "500", QDate(2024, 3, 30), QDate(2024, 3, 30));
    }
    // Reads the calculated code row by row in the order of the result, so one comparison covers
    // both which invoices appear and how they are sorted. It leaves the record set on its last
    // row.
    QStringList codigos(db::RecordSet& r)
    {
        QStringList l;
        for (int i = 0; i < r.rowCount(); ++i) {
            r.moveTo(i);
            l << r.value(u("CodFacturaCompleto")).toString();
        }
        return l;
    }
    // Starts from all of March 2024 sorted by year, series and number; a case then changes just
    // what it is about.
    static TFiltroListadoFacturas filtro(const char* tipo, const QDate& desde = QDate(2024, 3, 1), const QDate& hasta = QDate(2024, 3, 31))
    {
        TFiltroListadoFacturas f;
        f.filtrado = u(tipo);
        f.desde = desde;
        f.hasta = hasta;
        f.orden1 = u("Año/Serie/Número");
        return f;
    }
};

TEST_F(Listados, FilasSegunTipoEstadoYOrden)
{
    // A case adjusts a fresh filter and names the codes expected, in order. The name is printed on
    // failure, which is how to tell the cases apart in this loop.
    struct Caso {
        const char* nombre;
        std::function<void(TFiltroListadoFacturas&)> ajusta;
        QStringList esperado;
    };
    const QList<Caso> casos{
        {"fechas, el último día entero", [](TFiltroListadoFacturas&) {}, {"A-2024/00010", "A-2024/00015", "A-2024/00020", "B-2024/00012"}},
        {"pendientes hoy: por la marca de cobro", [](TFiltroListadoFacturas& f) { f.estadoCobro = u("Pendientes"); }, {"A-2024/00015"}},
        {"pendientes a un día pasado: sin cobro o cobradas después",
         [](TFiltroListadoFacturas& f) {
             // On 25 March A/15 is unpaid, and A/20 and B/12 have yet to be collected, on 15 April
             // and 30 March. A/10 was collected on the 20th and drops out. Today's flag alone
             // would leave just A/15.
             f.estadoCobro = u("Pendientes");
             f.fechaEstadoCobro = QDate(2024, 3, 25);
         },
         {"A-2024/00015", "A-2024/00020", "B-2024/00012"}},
        {"cobradas a un día pasado",
         [](TFiltroListadoFacturas& f) {
             // The opposite of the previous case on the same day: the two lists together make up
             // the four invoices of March.
             f.estadoCobro = u("Cobradas");
             f.fechaEstadoCobro = QDate(2024, 3, 25);
         },
         {"A-2024/00010"}},
        {"número 10 a 20 de la serie A",
         [](TFiltroListadoFacturas& f) {
             f.filtrado = u("Número");
             f.serie = u("A");
             f.numeroDesde = 10;
             f.numeroHasta = 20;
         },
         {"A-2024/00010", "A-2024/00015", "A-2024/00020"}},
        {"número con la primera cota 0",
         [](TFiltroListadoFacturas& f) {
             // The lower bound stays at 0 and the upper one is 10. A/9 appears although it dates
             // from February, so the dates left in the filter do not limit a search by number.
             f.filtrado = u("Número");
             f.serie = u("A");
             f.numeroHasta = 10;
         },
         {"A-2024/00009", "A-2024/00010"}},
        {"cliente y vencimiento sin cliente",
         [](TFiltroListadoFacturas& f) {
             // The range applies to the due date here: A/10 is due on 5 April and A/20 on the
             // 30th, the last day included. With the customer left at 0 there is no restriction by
             // customer.
             f.filtrado = u("Cliente y vencimiento");
             f.desde = QDate(2024, 4, 1);
             f.hasta = QDate(2024, 4, 30);
         },
         {"A-2024/00010", "A-2024/00020"}},
        {"cliente y fecha de un cliente",
         [](TFiltroListadoFacturas& f) {
             f.filtrado = u("Cliente y fecha");
             f.cliente = 8;
         },
         {"A-2024/00015", "B-2024/00012"}},
        {"cliente y después fecha",
         [](TFiltroListadoFacturas& f) {
             // Customers sort by name and not by code: Alfa O'Brien (8) comes before Transportes X
             // (7). Within a customer the date decides.
             f.orden1 = u("Cliente");
             f.orden2 = u("Fecha");
         },
         {"A-2024/00015", "B-2024/00012", "A-2024/00010", "A-2024/00020"}},
        {"por vencimiento, ordenadas por vencimiento",
         [](TFiltroListadoFacturas& f) {
             // A/9 was issued in February but is due on 28 March, so it enters. A/21 is due on 1
             // June, one day after the range, and does not.
             f.filtrado = u("Vencimiento");
             f.desde = QDate(2024, 3, 1);
             f.hasta = QDate(2024, 5, 31);
             f.orden1 = u("Vencimiento");
         },
         {"A-2024/00009", "B-2024/00012", "A-2024/00010", "A-2024/00020", "A-2024/00015"}},
        {"sólo aseguradas", [](TFiltroListadoFacturas& f) { f.soloAseguradas = true; }, {"A-2024/00010", "A-2024/00020"}},
        {"una serie con comilla no encuentra nada", [](TFiltroListadoFacturas& f) { f.serie = u("'"); }, {}},
    };
    // One data module serves all the cases, so opening a listing has to replace the rows and
    // parameters of the one before.
    TDMFacturasListados dm(sesion);
    for (const Caso& caso : casos) {
        TFiltroListadoFacturas f = filtro("Fecha");
        caso.ajusta(f);
        dm.ComponConsultaListadoFactura(f);
        EXPECT_EQ(codigos(dm.ListadosFacturas()), caso.esperado) << caso.nombre;
    }
}

TEST_F(Listados, ColumnasCalculadasPorTramo)
{
    // A/10 gets three brackets at 21, 10 and 0 %, plus a related invoice. The listing spreads them
    // over fixed columns by rate: the general rate goes to Base16 despite the column's name, the
    // 10 % to Base10 and the exempt part to Base0.
    exec("UPDATE FACTURAS SET BASE1 = 100, TIPOIVA1 = 21, IVA1 = 21, BASE2 = 50, TIPOIVA2 = 10, IVA2 = 5, BASE3 = 7, TIPOIVA3 = 0, "
         "IVA3 = 0, ANOFACTRELACIONADA = 2023, SERIEFACTRELACIONADA = 'R', NUMEROFACTRELACIONADA = 4 WHERE SERIE = 'A' AND NUMERO = 10");
    exec("UPDATE FACTURAS SET BASE1 = 80, TIPOIVA1 = 18, IVA1 = 14.4, BASE2 = 60, TIPOIVA2 = 21, IVA2 = 12.6 "
         "WHERE SERIE = 'A' AND NUMERO = 15");
    TDMFacturasListados dm(sesion);
    TFiltroListadoFacturas f = filtro("Número");
    f.serie = u("A");
    f.numeroDesde = 10;
    f.numeroHasta = 15;
    dm.ComponConsultaListadoFactura(f);
    db::RecordSet& r = dm.ListadosFacturas();
    ASSERT_EQ(r.rowCount(), 2);
    r.moveTo(0);
    EXPECT_EQ(ImporteDe(r.value(u("Base16"))), dinero("100"));
    EXPECT_EQ(ImporteDe(r.value(u("Iva16"))), dinero("21"));
    EXPECT_EQ(ImporteDe(r.value(u("Base10"))), dinero("50"));
    EXPECT_EQ(ImporteDe(r.value(u("Iva10"))), dinero("5"));
    EXPECT_EQ(ImporteDe(r.value(u("Base0"))), dinero("7"));
    // The exempt bracket has a stored tax of 0, but its tax column is expected null and not zero.
    EXPECT_TRUE(r.isNull(u("Iva0")));
    EXPECT_EQ(r.value(u("CodFacturaRelacionadaCompleto")).toString(), u("R-2023/00004"));
    EXPECT_EQ(r.value(u("CLIPAISNOMBRE")).toString(), u("España"));
    EXPECT_EQ(r.value(u("FORMAPAGOTEXTO")).toString(), u("Transferencia 30"));
    // The pending amount does not follow the collected flag: the fixture marks A/10 as collected,
    // yet there is no collection row against it, so the whole total is still pending.
    EXPECT_EQ(ImporteDe(r.value(u("TotalPendiente"))), ImporteDe(r.value(u("TOTAL"))));
    r.moveTo(1);
    EXPECT_EQ(ImporteDe(r.value(u("Base16"))), dinero("60"));   // 21 % in bracket 2 wins over 18 % in bracket 1
    EXPECT_TRUE(r.isNull(u("Base10")));
    EXPECT_TRUE(r.isNull(u("Base0")));
    EXPECT_TRUE(r.value(u("CodFacturaRelacionadaCompleto")).toString().isEmpty());

    // The payment state as of a day: collected later reads as pending then.
    f.fechaEstadoCobro = QDate(2024, 3, 10);
    // Leaves A/10 as the single row, so the values can be read without moving the cursor. It was
    // collected on 20 March; seen from 10 March it must read as uncollected and without a
    // collection date.
    f.numeroHasta = 10;
    dm.ComponConsultaListadoFactura(f);
    EXPECT_EQ(dm.ListadosFacturas().value(u("COBROSEGUNFECHAESTADO")).toString(), u("F"));
    EXPECT_TRUE(dm.ListadosFacturas().isNull(u("FECHACOBROSEGUNFECHAESTADO")));
}

// The listing names the instruments and promissory notes of the invoice's collections, as the list
// does, rather than their largest code.
TEST_F(Listados, MediosYPagaresDeLosCobrosPorSuNombre)
{
    // Three collections against A/10: one with a promissory note, one without, and a cancelled one
    // with another note. The cancelled one has the largest instrument code and note number, so
    // taking a maximum or ignoring the cancellation would show here.
    const struct {
        int codigo, medio;
        const char* pagare;
        int cancelado;
    } cobros[] = {{1, 3, "101", 0}, {2, 1, "NULL", 0}, {3, 4, "103", 1}};
    for (const auto& c : cobros) {
        // The note number is text because it is pasted into the SQL as it stands, which lets NULL
        // through unquoted.
        exec(u("INSERT INTO COBRO (EMPRESA, CODIGO, IMPORTE, CANCELADO, MEDIOPAGO, PAGARENUMERO) VALUES (1, %1, 10, %2, %3, %4)")
                 .arg(c.codigo).arg(c.cancelado).arg(c.medio).arg(u(c.pagare)));
        exec(u("INSERT INTO COBROVENCIMIENTO (EMPRESA, COBCODIGO, VTOFACTIPO, VTOFACANO, VTOFACSERIE, VTOFACNUMERO, "
               "VTOCODIGOVENCIMIENTO, IMPORTE) VALUES (1, %1, 'FAC', 2024, 'A', 10, 1, 10)").arg(c.codigo));
    }
    TDMFacturasListados dm(sesion);
    TFiltroListadoFacturas f = filtro("Número");
    f.serie = u("A");
    f.numeroDesde = 10;
    f.numeroHasta = 10;
    dm.ComponConsultaListadoFactura(f);
    db::RecordSet& r = dm.ListadosFacturas();
    ASSERT_EQ(r.rowCount(), 1);
    // The order of the names within the list is not part of what is checked, so they are split and
    // sorted before comparing.
    QStringList medios = r.value(u("MEDIOPAGO")).toString().split(u(", "));
    medios.sort();
    EXPECT_EQ(medios, (QStringList{u("Pagaré"), u("Transferencia")})) << "the cancelled collection's instrument is left out";
    EXPECT_EQ(r.value(u("PAGARENUMERO")).toString(), u("101"));
}

TEST_F(Listados, ResumenPorTrimestres)
{
    // These invoices are from 2023, a year the fixture does not use, so the totals depend on
    // nothing else. With tax they are 1210 in the second quarter and 12.10 in the fourth for
    // customer 7, and 1.21 for customer 8.
    factura("C", 1, dia(2023, 5, 10), 7, "1000", {}, {}, 2023);
    factura("C", 2, dia(2023, 11, 20), 7, "10", {}, {}, 2023);
    factura("C", 3, dia(2023, 12, 31, 18), 8, "1", {}, {}, 2023);
    TDMFacturasListados dm(sesion);
    dm.AbreTotalesFacturas(QDate(2023, 1, 1), QDate(2023, 12, 31));
    db::RecordSet& r = dm.TotalesFacturas();
    // One row per customer, sorted by name. The invoice of 31 December at 18:00 must be in it, or
    // customer 8 would have no row at all.
    ASSERT_EQ(r.rowCount(), 2);
    r.moveTo(0);
    EXPECT_EQ(r.value(u("RAZONSOCIAL")).toString(), u("Alfa O'Brien"));
    EXPECT_EQ(ImporteDe(r.value(u("TOTALT4"))), dinero("1.21"));
    r.moveTo(1);
    EXPECT_EQ(r.value(u("NIF")).toString(), u("B11111111"));
    // A quarter without invoices counts as zero. The year is the sum of the four: 1210 + 12.10 =
    // 1222.10.
    EXPECT_EQ(ImporteDe(r.value(u("TOTALT1"))), Currency());
    EXPECT_EQ(ImporteDe(r.value(u("TOTALT2"))), dinero("1210"));
    EXPECT_EQ(ImporteDe(r.value(u("TOTALT3"))), Currency());
    EXPECT_EQ(ImporteDe(r.value(u("TOTALT4"))), dinero("12.1"));
    EXPECT_EQ(ImporteDe(r.value(u("TOTALANO"))), dinero("1222.1"));
}

TEST(DescripcionListado, SegunElTipo)
{
    // The double blank after "Emitidas" is expected: it is the place of the word "aseguradas",
    // which stays empty when the listing is not limited to them. "Todas" adds no text about the
    // collection state, and the summary has no description.
    const struct {
        const char *tipo, *estado;
        bool aseguradas;
        int cliente;
        const char* esperado;
    } casos[] = {
        {"Fecha", "Todas", false, 0, "Facturas Emitidas  entre 01/03/2024 y 31/03/2024"},
        {"Cliente y fecha", "Pendientes", false, 8,
         "Facturas Emitidas  entre 01/03/2024 y 31/03/2024 del cliente Alfa O'Brien con estado de cobro Pendientes"},
        {"Cliente y vencimiento", "Todas", true, 0, "Facturas Emitidas aseguradas con vencimiento entre 01/03/2024 y 31/03/2024"},
        {"Vencimiento", "Cobradas", false, 0, "Facturas Emitidas  con vencimiento entre 01/03/2024 y 31/03/2024 con estado de cobro Cobradas"},
        {"Número", "Todas", false, 0, "Facturas Emitidas  con número entre 10 y x"},
        {"Resumen Facturas", "Pendientes", false, 0, ""},
    };
    for (const auto& c : casos) {
        TFiltroListadoFacturas f;
        f.filtrado = u(c.tipo);
        f.estadoCobro = u(c.estado);
        f.soloAseguradas = c.aseguradas;
        f.cliente = c.cliente;
        // The name is set in all the cases, including those with customer 0, where it must not
        // appear in the text.
        f.nombreCliente = u("Alfa O'Brien");
        f.desde = QDate(2024, 3, 1);
        f.hasta = QDate(2024, 3, 31);
        // The number bounds are described with the text given here and not with the numeric
        // fields, which is why a bound that is no number, "x", comes out unchanged.
        f.textoNumeroDesde = u("10");
        f.textoNumeroHasta = u("x");
        EXPECT_EQ(DescripcionListadoFacturas(f), u(c.esperado)) << c.tipo;
    }
    EXPECT_EQ(ColumnasOrdenListadoFacturas(u("País")), u("CLIPAISCODIGO"));
    // Sort names are looked up in a fixed set. An unknown one gives an empty text, so the caller's
    // words never become part of an ORDER BY.
    EXPECT_TRUE(ColumnasOrdenListadoFacturas(u("F.FECHA; DROP TABLE FACTURAS")).isEmpty());
}

TEST_F(Listados, ElPdfLlevaLasFilasElTituloConComillaYLosTotales)
{
    if (!reporttest::popplerAvailable()) GTEST_SKIP() << "pdftotext no está instalado";
    // Both templates of the source tree are registered as defaults, under codes 1 and 2. Their
    // types differ, 5 for the listing and 46 for the summary, and the type decides which report
    // may use them.
    const QString modelo = u("INSERT INTO INFORMESIMPRESION (EMPRESA, CODIGO, NOMBRE, RUTA, TIPO, COPIAS, DESACTIVADO, PORDEFECTO) "
                             "VALUES (1, :C, :N, :R, :T, 1, 0, 1)");
    exec(modelo, {{"C", 1}, {"N", u("Listado")}, {"R", u(VELMORA_SOURCE_DIR "/templates/listado-facturas.vlr")}, {"T", 5}});
    exec(modelo, {{"C", 2}, {"N", u("Resumen")}, {"R", u(VELMORA_SOURCE_DIR "/templates/resumen-facturas.vlr")}, {"T", 46}});
    TDMFacturasListados dm(sesion);
    TVelMultiprint impresora;
    impresora.OutputPrinter = outPDF;
    // The folder is passed with its final slash. The file names read back below are fixed by the
    // kind of report and are not the names registered with the templates.
    impresora.ExportFilepath = carpeta.path() + u'/';
    TFiltroListadoFacturas f = filtro("Cliente y fecha");
    f.cliente = 8;
    f.nombreCliente = u("Alfa O'Brien");
    dm.Imprime(impresora, 1, f);
    const QString texto = reporttest::pdfText(carpeta.filePath(u("Listado Facturas.pdf")));
    EXPECT_TRUE(texto.contains(u("del cliente Alfa O'Brien"))) << texto.toStdString();
    EXPECT_TRUE(texto.contains(u("A-2024/00015")));
    EXPECT_TRUE(texto.contains(u("B-2024/00012")));
    // A/10 falls within the dates but belongs to customer 7, so it proves that the filter reached
    // the printed rows.
    EXPECT_FALSE(texto.contains(u("A-2024/00010")));
    EXPECT_TRUE(texto.contains(u("Total listado (2 facturas)")));
    EXPECT_TRUE(texto.contains(u("847,00")));   // 242 + 605

    // The summary's template and data; a template of the other kind is not taken.
    TFiltroListadoFacturas r = filtro("Resumen Facturas", QDate(2024, 1, 1), QDate(2024, 12, 31));
    // Code 1 exists but is a listing template, so asking for the summary with it must throw
    // instead of printing with the wrong layout. The right code then works with the same module
    // and printer.
    EXPECT_THROW(dm.Imprime(impresora, 1, r), EVelmora);
    dm.Imprime(impresora, 2, r);
    const QString resumen = reporttest::pdfText(carpeta.filePath(u("Resumen Facturas.pdf")));
    EXPECT_TRUE(resumen.contains(u("Transportes X"))) << resumen.toStdString();
    EXPECT_TRUE(resumen.contains(u("544,50")));   // Transportes X in the first quarter: 60,50 + 121 + 363
}

// ---------------------------------------------------------------- copies

class Copias : public Facturas {
protected:
    void SetUp() override
    {
        Facturas::SetUp();
        // A paid, posted, reported invoice of two lines, one from a delivery note; its stored
        // totals are stale (the lines add up to 150 at 21 %).
        exec("INSERT INTO FACTURAS (EMPRESA, ANO, SERIE, NUMERO, FECHA, CLICODIGO, CLIRAZONSOCIAL, CLINIFCIF, CLIDIRECCION, FORMAPAGO, "
             "CUENTABANCO, BANCOCLIENTE, CODIGOSEGUNCLIENTE, ENVIODIRECCION, ENVIOLOCALIDAD, DELEGACION, DELEGACIONPROPIA, BASE1, TIPOIVA1, "
             "IVA1, TIPOIMPUESTO1, BASEIMPONIBLE, IVATOTAL, TOTAL, PAGADO, FECHACOBRO, ASIENTO, ASIENTOCOBRO, FECHAENVIO, SIIESTADOREGISTRO, "
             "SIICSV, SIITIPOFACTURA, SIIINFORMAR, SIIEJERCICIO, SIIPERIODO, FECHAVENCIMIENTO, OBSERVACIONES) VALUES (1, 2023, 'B', 7, "
             "'2023-06-15 00:00:00', 7, 'Transportes X (antiguo)', 'B11111111', 'C/ Vieja, 1', 3, 2, 5, 'PED-9', 'Muelle 3', 'Sagunto', 2, "
             "4, 999, 21, 1, 1, 999, 1, 1000, 'T', '2023-07-01 00:00:00', 55, 56, '2023-06-16', 1, 'CSV123', 'F1', 0, 2023, '06', "
             "'2023-07-15', 'Texto libre')");
        // Code and order run in opposite directions in the two lines: code 5 is second and code 9
        // first. A copy that renumbered the lines or mixed up both columns would be noticed.
        exec("INSERT INTO FACTURASLINEAS (EMPRESA, ANO, SERIE, NUMERO, CODIGOLINEA, ORDEN, TIPOALBARAN, ALBANO, ALBSERIE, ALBNUMERO, "
             "ALBNUMEROLINEA, CONCEPTO, UNIDADES, PRECIO, SUBTOTAL, IMPORTE, TIPOIVA, TIPOIMPUESTO, IMPRIMIBLE) VALUES "
             "(1, 2023, 'B', 7, 5, 2, 'ALBARAN', 2023, 'A', 31, 1, 'Porte albarán', 1, 100, 100, 100, 21, 1, 1)");
        exec("INSERT INTO FACTURASLINEAS (EMPRESA, ANO, SERIE, NUMERO, CODIGOLINEA, ORDEN, CONCEPTO, UNIDADES, PRECIO, SUBTOTAL, "
             "IMPORTE, TIPOIVA, TIPOIMPUESTO, IMPRIMIBLE) VALUES (1, 2023, 'B', 7, 9, 1, 'Manipulación', 2, 25, 50, 50, 21, 1, 0)");
        // Numbers already used in the current year's series B.
        exec(u("INSERT INTO FACTURAS (EMPRESA, ANO, SERIE, NUMERO, FECHA, CLICODIGO) VALUES (1, :A, 'B', 40, :F, 7)"),
             {{"A", reloj::hoy().year()}, {"F", QDateTime(reloj::hoy(), QTime(0, 0))}});
    }
    // The column goes into the SQL as text, so an expression such as a CAST works too. The key
    // values are bound.
    QVariant campo(const char* columna, int empresa, int ano, const char* serie, int numero)
    {
        return scalar(u("SELECT %1 FROM FACTURAS WHERE EMPRESA = :E AND ANO = :A AND SERIE = :S AND NUMERO = :N").arg(u(columna)),
                      {{"E", empresa}, {"A", ano}, {"S", u(serie)}, {"N", numero}});
    }
    int cuenta(const char* tabla) { return scalar(u("SELECT COUNT(*) FROM %1").arg(u(tabla))).toInt(); }
    const TIdFactura origen{2023, u("B"), 7};
};

TEST_F(Copias, TresCopiasDeUnaFacturaConVencimientoYTotalesRecalculados)
{
    TOpcionesCopiaFactura o;
    o.copias = 3;
    o.empresa = 1;
    o.fecha = reloj::hoy();
    const int ano = o.fecha.year();
    const QList<TFacturaCopiada> hechas = CopiaFacturas(sesion, {origen}, o);
    // Numbers continue after the highest one of the destination's year and series: 40 is taken, so
    // three copies get 41 to 43. The source's own number, 7 of 2023, plays no part.
    ASSERT_EQ(hechas, (QList<TFacturaCopiada>{{1, ano, u("B"), 41}, {1, ano, u("B"), 42}, {1, ano, u("B"), 43}}));
    for (const TFacturaCopiada& h : hechas) {
        const auto v = [&](const char* col) { return campo(col, 1, ano, "B", h.Numero); };
        EXPECT_EQ(v("CAST(FECHA AS DATE)").toDate(), reloj::hoy());
        EXPECT_EQ(v("PAGADO").toString(), u("F"));
        EXPECT_EQ(v("CLICODIGO").toInt(), 7);
        // The customer does not change, so the copy keeps the name written on the invoice and not
        // the one now in the customer table.
        EXPECT_EQ(v("CLIRAZONSOCIAL").toString(), u("Transportes X (antiguo)"));
        EXPECT_EQ(v("ENVIODIRECCION").toString(), u("Muelle 3"));
        EXPECT_EQ(v("BANCOCLIENTE").toInt(), 5);
        EXPECT_EQ(v("CODIGOSEGUNCLIENTE").toString(), u("PED-9"));
        EXPECT_EQ(v("DELEGACION").toInt(), 2);
        EXPECT_EQ(v("DELEGACIONPROPIA").toInt(), 4);
        // Year and period of the report follow the copy's date, not the source's June 2023. The
        // period has two digits, so February is "02".
        EXPECT_EQ(v("SIIEJERCICIO").toInt(), ano);
        EXPECT_EQ(v("SIIPERIODO").toString(), QString::asprintf("%.2d", reloj::hoy().month()));
        // Worked out again from the copy's date and the 30 days of term 3; the source's due date
        // of 15 July 2023 is not carried over.
        EXPECT_EQ(v("FECHAVENCIMIENTO").toDate(), reloj::hoy().addDays(30));
        EXPECT_EQ(v("VTOSEGUNFACTURA").toDate(), reloj::hoy().addDays(30));
        EXPECT_EQ(v("OBSERVACIONES").toString(), u("Texto libre"));
        // Worked out again from the lines.
        EXPECT_EQ(ImporteDe(v("BASEIMPONIBLE")), dinero("150"));
        EXPECT_EQ(ImporteDe(v("IVA1")), dinero("31.5"));
        EXPECT_EQ(ImporteDe(v("TOTAL")), dinero("181.5"));
        // Its due item: the whole total, due on the header's date, by the term's instrument.
        const QVariantMap k{{"A", ano}, {"N", h.Numero}};
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM FACVENCIMIENTO WHERE EMPRESA = 1 AND FACANO = :A AND FACSERIE = 'B' AND FACNUMERO = :N", k).toInt(), 1);
        EXPECT_EQ(ImporteDe(scalar("SELECT IMPORTE FROM FACVENCIMIENTO WHERE EMPRESA = 1 AND FACANO = :A AND FACSERIE = 'B' AND FACNUMERO = :N", k)),
                  dinero("181.5"));
        EXPECT_EQ(scalar("SELECT VTOTEORICO FROM FACVENCIMIENTO WHERE EMPRESA = 1 AND FACANO = :A AND FACSERIE = 'B' AND FACNUMERO = :N", k).toDate(),
                  reloj::hoy().addDays(30));
        // Four values in one text: instrument 2, 30 days and the notice flag 1 come from payment
        // term 3, and bank account 2 from the invoice. In SQL a null in a concatenation makes the
        // whole result null, so a missing value also fails here.
        EXPECT_EQ(scalar("SELECT FORMAPAGO || '/' || PLAZOPAGO || '/' || BANCO || '/' || INFORMARVENCIMIENTOCLIENTE FROM FACVENCIMIENTO "
                         "WHERE EMPRESA = 1 AND FACANO = :A AND FACSERIE = 'B' AND FACNUMERO = :N", k).toString(),
                  u("2/30/2/1"));
    }

    // The first copy collected through its due item: the movement reads the due date, and the
    // listing shows it collected in full.
    exec("INSERT INTO COBRO (EMPRESA, CODIGO, IMPORTE) VALUES (1, 1, 181.5)");
    exec(u("INSERT INTO COBROVENCIMIENTO (EMPRESA, COBCODIGO, VTOFACTIPO, VTOFACANO, VTOFACSERIE, VTOFACNUMERO, VTOCODIGOVENCIMIENTO, "
           "IMPORTE) VALUES (1, 1, 'FAC', :A, 'B', 41, 1, 181.5)"),
         {{"A", ano}});
    // The test writes neither this due date nor the collection count below; both must follow from
    // inserting the link between collection and due item.
    EXPECT_EQ(scalar("SELECT MAXVTOTEORICO FROM COBRO WHERE EMPRESA = 1 AND CODIGO = 1").toDate(), reloj::hoy().addDays(30));
    EXPECT_EQ(scalar("SELECT COBROS FROM FACVENCIMIENTO WHERE EMPRESA = 1 AND FACANO = :A AND FACNUMERO = 41", {{"A", ano}}).toString(), u("1"));
    TDMFacturasListados dm(sesion);
    TFiltroListadoFacturas f;
    f.filtrado = u("Número");
    f.serie = u("B");
    f.numeroDesde = 41;
    f.numeroHasta = 42;
    f.orden1 = u("Año/Serie/Número");
    dm.ComponConsultaListadoFactura(f);
    db::RecordSet& r = dm.ListadosFacturas();
    ASSERT_EQ(r.rowCount(), 2);
    r.moveTo(0);
    EXPECT_EQ(ImporteDe(r.value(u("TOTALPAGADO"))), dinero("181.5"));
    EXPECT_EQ(ImporteDe(r.value(u("TotalPendiente"))), Currency());
    r.moveTo(1);
    // Copy 42 has no collection and still owes everything, so the collection of 41 is not spread
    // over its neighbours.
    EXPECT_EQ(ImporteDe(r.value(u("TotalPendiente"))), dinero("181.5"));
}

TEST_F(Copias, NuncaTomaCobroAsientosEstadoSIINiEnvio)
{
    TOpcionesCopiaFactura o;
    o.empresa = 1;
    // With the original date the copy stays in 2023, where the source has the highest number, 7,
    // and so it becomes number 8. No other date has to be given.
    o.copiarFechaOriginal = true;
    const QList<TFacturaCopiada> hechas = CopiaFacturas(sesion, {origen}, o);
    ASSERT_EQ(hechas, (QList<TFacturaCopiada>{{1, 2023, u("B"), 8}}));
    const auto v = [&](const char* col) { return campo(col, 1, 2023, "B", 8); };
    EXPECT_EQ(v("PAGADO").toString(), u("F"));
    // The source has values in the collection, posting, sending and registration columns, so a
    // null proves they were left behind. The invoice type and the reporting flag, checked next, do
    // carry over.
    for (const char* col : {"FECHACOBRO", "ASIENTO", "ASIENTOCOBRO", "FECHAENVIO", "SIIESTADOREGISTRO", "SIICSV", "SIIMENSAJE", "SIIENVIO",
                            "RECIBOCODIGO", "PEDIDOCLIENTE", "NUMEROFACTRELACIONADA"})
        EXPECT_TRUE(v(col).isNull()) << col;
    EXPECT_EQ(v("SIITIPOFACTURA").toString(), u("F1"));
    EXPECT_EQ(v("SIIINFORMAR").toInt(), 0);
    EXPECT_EQ(v("CAST(FECHA AS DATE)").toDate(), QDate(2023, 6, 15));
    EXPECT_EQ(v("SIIPERIODO").toString(), u("06"));
    // Lines: codes, order, texts and amounts, without the delivery note.
    EXPECT_EQ(scalar("SELECT LIST(CODIGOLINEA || ':' || ORDEN || ':' || CONCEPTO || ':' || CAST(IMPORTE AS NUMERIC(18,2)) || ':' || "
                     "IMPRIMIBLE || ':' || COALESCE(TIPOALBARAN, '-') || COALESCE(ALBNUMERO, '-'), '|') FROM "
                     "(SELECT * FROM FACTURASLINEAS WHERE EMPRESA = 1 AND ANO = 2023 AND SERIE = 'B' AND NUMERO = 8 ORDER BY CODIGOLINEA)")
                  .toString(),
              u("5:2:Porte albarán:100.00:1:--|9:1:Manipulación:50.00:0:--"));
}

TEST_F(Copias, OtroClienteOtraSerieYOtraEmpresa)
{
    // Another customer of the same company: its holder data, no shipping address, bank or code.
    TOpcionesCopiaFactura o;
    o.empresa = 1;
    o.cliente = 8;
    o.serie = u("Z");
    o.fecha = QDate(2024, 2, 10);
    // Series Z has no invoices in 2024, so numbering starts at 1.
    ASSERT_EQ(CopiaFacturas(sesion, {origen}, o), (QList<TFacturaCopiada>{{1, 2024, u("Z"), 1}}));
    auto v = [&](const char* col) { return campo(col, 1, 2024, "Z", 1); };
    EXPECT_EQ(v("CLICODIGO").toInt(), 8);
    EXPECT_EQ(v("CLIRAZONSOCIAL").toString(), u("Alfa O'Brien"));
    EXPECT_EQ(v("CLIDIRECCION").toString(), u("Rua Nova, 1"));
    EXPECT_EQ(v("CLINIFCIF").toString(), u("A22222222"));
    // These belong to the former customer, so they must not follow the invoice to another one. The
    // payment term, the company's bank account and its own branch do stay, as the next checks
    // show.
    for (const char* col : {"ENVIODIRECCION", "ENVIOLOCALIDAD", "BANCOCLIENTE", "CODIGOSEGUNCLIENTE", "DELEGACION"})
        EXPECT_TRUE(v(col).isNull()) << col;
    EXPECT_EQ(v("FORMAPAGO").toInt(), 3);
    EXPECT_EQ(v("CUENTABANCO").toInt(), 2);
    EXPECT_EQ(v("DELEGACIONPROPIA").toInt(), 4);
    EXPECT_EQ(v("SIIEJERCICIO").toInt(), 2024);
    EXPECT_EQ(v("SIIPERIODO").toString(), u("02"));

    // Into company 2: its numbering, its payment term's days, no branch it does not have.
    o = {};
    o.empresa = 2;
    o.fecha = QDate(2025, 1, 20);
    o.copias = 2;
    // The numbers 7 and 40 in company 1 do not count here: numbering is kept per company, and
    // company 2 starts at 1.
    ASSERT_EQ(CopiaFacturas(sesion, {origen}, o), (QList<TFacturaCopiada>{{2, 2025, u("B"), 1}, {2, 2025, u("B"), 2}}));
    auto w = [&](const char* col) { return campo(col, 2, 2025, "B", 2); };
    // Sixty days of company 2's term from 20 January: 11 to the end of January, 28 in February and
    // 21 in March. The 30 days of company 1 would give 19 February.
    EXPECT_EQ(w("FECHAVENCIMIENTO").toDate(), QDate(2025, 3, 21));
    EXPECT_TRUE(w("DELEGACIONPROPIA").isNull());
    EXPECT_TRUE(w("ENVIODIRECCION").isNull());
    EXPECT_EQ(ImporteDe(w("TOTAL")), dinero("181.5"));
    // Two copies of two lines make four, and their due items add up to 2 x 181.50 = 363.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM FACTURASLINEAS WHERE EMPRESA = 2 AND ANO = 2025").toInt(), 4);
    EXPECT_EQ(ImporteDe(scalar("SELECT SUM(IMPORTE) FROM FACVENCIMIENTO WHERE EMPRESA = 2 AND FACANO = 2025")), dinero("363"));
}

TEST_F(Copias, VariasFacturasConSuFechaSeNumeranPorAnoYSerie)
{
    // A second source in another year and without lines, so its copies total zero.
    exec("INSERT INTO FACTURAS (EMPRESA, ANO, SERIE, NUMERO, FECHA, CLICODIGO, FORMAPAGO) VALUES (1, 2022, 'B', 3, '2022-12-30 00:00:00', 8, 3)");
    TOpcionesCopiaFactura o;
    o.empresa = 1;
    o.copiarFechaOriginal = true;
    o.copias = 2;
    const QList<TFacturaCopiada> hechas = CopiaFacturas(sesion, {origen, TIdFactura{2022, u("B"), 3}}, o);
    // The result follows the order of the sources, with the copies of each one together. Each year
    // and series has its own sequence: 8 and 9 after 7 in 2023, 4 and 5 after 3 in 2022.
    EXPECT_EQ(hechas, (QList<TFacturaCopiada>{{1, 2023, u("B"), 8}, {1, 2023, u("B"), 9}, {1, 2022, u("B"), 4}, {1, 2022, u("B"), 5}}));
    EXPECT_EQ(campo("CAST(FECHA AS DATE)", 1, 2022, "B", 5).toDate(), QDate(2022, 12, 30));
    EXPECT_EQ(ImporteDe(campo("TOTAL", 1, 2022, "B", 5)), Currency());
}

TEST_F(Copias, UnFalloNoDejaNadaEscrito)
{
    // Makes the branch compulsory in company 2, which lacks the source's branch 4. The preceding
    // tests copy into that company without this setting and get a null branch.
    exec("UPDATE EMPRESAS SET FACTURADELEGACIONOBLIGATORIA = 1 WHERE CODIGO = 2");
    // Counted before any attempt, since the fixture already holds invoices and lines. After each
    // failure the three tables must be back at these figures.
    const int facturas = cuenta("FACTURAS"), lineas = cuenta("FACTURASLINEAS"), vtos = cuenta("FACVENCIMIENTO");
    struct Caso {
        const char* nombre;
        QList<TIdFactura> facturas;
        std::function<void(TOpcionesCopiaFactura&)> ajusta;
        const char* mensaje;
    };
    // In the first case a valid invoice comes before the missing one, so the failure arrives with
    // work already under way, and the whole batch has to be undone. The messages write the invoice
    // as series/year/number with five digits, independent of the company's code format.
    const QList<Caso> casos{
        {"una factura que no existe tras otra que sí",
         {TIdFactura{2023, u("B"), 7}, TIdFactura{2023, u("B"), 99}}, [](TOpcionesCopiaFactura&) {}, "No existe la factura B/2023/00099."},
        {"un cliente que no existe", {TIdFactura{2023, u("B"), 7}}, [](TOpcionesCopiaFactura& o) { o.cliente = 123; },
         "El cliente 123 no existe en la empresa de destino."},
        {"una empresa que no existe", {TIdFactura{2023, u("B"), 7}}, [](TOpcionesCopiaFactura& o) { o.empresa = 0; },
         "La empresa de destino no existe."},
        {"sin delegación válida donde es obligatoria", {TIdFactura{2023, u("B"), 7}}, [](TOpcionesCopiaFactura& o) { o.empresa = 2; },
         "La copia de la factura B/2023/00007 no tiene una delegación válida en la empresa de destino."},
        {"cien copias", {TIdFactura{2023, u("B"), 7}}, [](TOpcionesCopiaFactura& o) { o.copias = 100; },
         "El número de copias debe estar entre 1 y 99."},
        {"sin fecha", {TIdFactura{2023, u("B"), 7}}, [](TOpcionesCopiaFactura& o) { o.fecha = QDate(); }, "Debe indicar la fecha de las facturas."},
    };
    for (const Caso& caso : casos) {
        TOpcionesCopiaFactura o;
        o.empresa = 1;
        o.copias = 3;
        // The options are valid until the case changes them, so one single cause leads to each
        // message.
        o.fecha = QDate(2024, 5, 5);
        caso.ajusta(o);
        try {
            CopiaFacturas(sesion, caso.facturas, o);
            // Reached when nothing was thrown. It records the failure without leaving the loop, so
            // the remaining cases still run.
            ADD_FAILURE() << caso.nombre;
        } catch (const EVelmora& e) {
            EXPECT_EQ(e.message(), u(caso.mensaje)) << caso.nombre;
        }
        EXPECT_EQ(cuenta("FACTURAS"), facturas) << caso.nombre;
        EXPECT_EQ(cuenta("FACTURASLINEAS"), lineas) << caso.nombre;
        EXPECT_EQ(cuenta("FACVENCIMIENTO"), vtos) << caso.nombre;
    }
}

TEST(TextoCopia, UnaOVariasFacturas)
{
    // One invoice is named by its code; from two on the text becomes general. No session is
    // needed, and the number is padded to five digits without any company settings.
    EXPECT_EQ(TextoCopiaFacturas({TIdFactura{2023, u("B"), 7}}), u("copia(s) de la factura B/2023/00007"));
    EXPECT_EQ(TextoCopiaFacturas({TIdFactura{2023, u("B"), 7}, TIdFactura{2023, u("B"), 8}}), u("copia(s) de las facturas seleccionadas"));
}

} // namespace
