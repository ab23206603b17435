// Invoices posted into a real accounting database and read back line by line.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <thread>

#include "ledgrid/AsientosFacturas.h"
#include "ledgrid/tests/Contabilizacion.h"

using namespace contabilizacion;

namespace {

// Only the pointer is reinterpreted and no text is copied, so the characters must outlive every
// record that refers to them. String literals do; text built at run time has to be kept alive by
// the test.
VelTextoRef Ref(const char16_t* s) { return reinterpret_cast<VelTextoRef>(s); }

// The base customer invoice that tests alter one or two fields at a time: 100 at 21%, which posts
// as 121.00 to the customer, 100.00 to sales and 21.00 to VAT. Series, year and number form its
// key, so two invoices posted in one environment need different numbers.
TFacturaCliente Factura()
{
    TFacturaCliente f;
    InicializaHecho(f, hcFacturaCliente);
    EscribeTexto255(f.Serie, QStringLiteral("A"));
    f.Ano = 2024;
    f.Numero = 15;
    f.Fecha = Dia(2024, 3, 1);
    f.Cliente = 1;
    f.BaseImp1 = Raw("100");
    f.IVA1 = Raw("21");
    EscribeTexto255(f.Referencia, QStringLiteral("REF-9"));
    return f;
}

// Unlike the customer invoice, this one also states its own VAT amounts and totals, and the
// posting compares them with the lines. A test that changes a base therefore has to change
// ImporteIVA1, TotalImporteIVA and Total with it, or the entry is saved as unfinished.
TFacturaProveedor Recibida()
{
    TFacturaProveedor f;
    InicializaHecho(f, hcFacturaProveedor);
    EscribeTexto255(f.Serie, QStringLiteral("P"));
    f.Ano = 2024;
    f.Numero = 7;
    f.Fecha = Dia(2024, 4, 2);
    f.Proveedor = 1;
    EscribeTexto255(f.NumFacProv, QStringLiteral("F-2024/0077"));
    EscribeTexto255(f.SubcuentaGasto, QStringLiteral("600000000"));
    f.BaseImp1 = Raw("100");
    f.IVA1 = Raw("21");
    f.ImporteIVA1 = Raw("21");
    f.TotalBaseImponible = Raw("100");
    f.TotalImporteIVA = Raw("21");
    f.Total = Raw("121");
    return f;
}

// Only the header of a creditor invoice. The expense and VAT lines come from the detail records
// passed beside it, whose sums are expected to match the totals stated here: 100 + 21 = 121.
TFacturaAcreedor Gasto()
{
    TFacturaAcreedor f;
    InicializaHecho(f, hcFacturaAcreedor);
    EscribeTexto255(f.Serie, QStringLiteral("G"));
    f.Ano = 2024;
    f.Numero = 3;
    f.Fecha = Dia(2024, 5, 6);
    f.Acreedor = 1;
    EscribeTexto255(f.NumFacAcre, QStringLiteral("ALQ-05"));
    f.BaseImp1 = Raw("100");
    f.IVA1 = Raw("21");
    f.ImporteIVA1 = Raw("21");
    f.TotalBaseImponible = Raw("100");
    f.TotalImporteIVA = Raw("21");
    f.Total = Raw("121");
    return f;
}

// Builds one expense line of a creditor invoice. The record keeps a reference to the sub-account
// text, not a copy, so the caller's string must live until the posting is over.
TDetalleFacturaAcreedor Detalle(const char* base, const char* iva, const char* importeIVA, const char16_t* subcuenta,
                                int32_t nivel1 = 0)
{
    TDetalleFacturaAcreedor d{};
    d.BaseImp = Raw(base);
    d.IVA = Raw(iva);
    d.ImporteIVA = Raw(importeIVA);
    d.SubcuentaGasto = Ref(subcuenta);
    d.AnalNivel1 = nivel1;
    return d;
}

// One row of the customer invoice table. The loop applies prepara to a fresh base invoice, posts
// it and compares every line of the entry, in order, with lineas.
struct Caso {
    const char* nombre;
    std::function<void(TFacturaCliente&)> prepara;
    std::vector<Linea> lineas;
    // Expected value of PORACABAR, the mark of an entry saved unfinished; most rows balance and
    // leave it false.
    bool porAcabar = false;
    // Optional change to the database, made before the posting, for rows that depend on the
    // configuration rather than on the invoice.
    std::function<void(EntornoContable&)> entorno = nullptr;
};

} // namespace

TEST(FacturasContables, CustomerInvoiceLinesByCase)
{
    // The rows show how sub-accounts follow from the rates: 21% posts to 477000021, 10% to
    // 477000010 and a 5.2% surcharge to 477500052. A bracket with a rate but no base adds no line,
    // while disbursements bring a 0.00 VAT line on 477900000 with them.
    const std::vector<Caso> casos = {
        {"one bracket", [](TFacturaCliente&) {},
         {{"D", "430000001", "121.00"}, {"H", "700000000", "100.00"}, {"H", "477000021", "21.00"}}},
        {"surcharge and withholding",
         [](TFacturaCliente& f) {
             // Surcharge adds to what the customer owes and withholding takes from it: 100 + 21 +
             // 5.20 - 15 = 111.20. The 15.00 withheld becomes a debit of its own, so both sides
             // add up to 126.20.
             f.RecEq1 = Raw("5.2");
             f.Retencion = Raw("15");
             f.TipoRetencion = retProfesionales;
         },
         {{"D", "430000001", "111.20"}, {"D", "473000001", "15.00"}, {"H", "700000000", "100.00"},
          {"H", "477000021", "21.00"}, {"H", "477500052", "5.20"}}},
        {"empty second bracket with a rate", [](TFacturaCliente& f) { f.IVA2 = Raw("10"); },
         {{"D", "430000001", "121.00"}, {"H", "700000000", "100.00"}, {"H", "477000021", "21.00"}}},
        {"two brackets",
         [](TFacturaCliente& f) {
             // Each bracket posts its own sales and VAT pair, and the two sales lines are not
             // merged although they share 700000000. The customer owes 100 + 21 + 50 + 5 = 176.
             f.BaseImp2 = Raw("50");
             f.IVA2 = Raw("10");
         },
         {{"D", "430000001", "176.00"}, {"H", "700000000", "100.00"}, {"H", "477000021", "21.00"},
          {"H", "700000000", "50.00"}, {"H", "477000010", "5.00"}}},
        {"disbursements", [](TFacturaCliente& f) { f.Suplidos = Raw("30"); },
         {{"D", "430000001", "151.00"}, {"H", "700000000", "100.00"}, {"H", "477000021", "21.00"},
          {"H", "554000001", "30.00"}, {"H", "477900000", "0.00"}}},
        {"export looks for other-VAT sub-accounts",
         [](TFacturaCliente& f) {
             // With a rate of 0 and this operation type the VAT line is still written, for 0.00,
             // but on 477900000 instead of a sub-account named after a rate.
             f.IVA1 = 0;
             f.TipoOperacion = Ref(u"EXP");
         },
         {{"D", "430000001", "100.00"}, {"H", "700000000", "100.00"}, {"H", "477900000", "0.00"}}},
        {"cash customer", [](TFacturaCliente& f) { f.ClienteCalle = 1; f.Cliente = 0; },
         {{"D", "430999999", "121.00"}, {"H", "700000000", "100.00"}, {"H", "477000021", "21.00"}}},
        {"sales sub-account given", [](TFacturaCliente& f) { f.SubcuentaVentas = Ref(u"705000000"); },
         {{"D", "430000001", "121.00"}, {"H", "705000000", "100.00"}, {"H", "477000021", "21.00"}}},
        {"sales sub-account typed short", [](TFacturaCliente& f) { f.SubcuentaVentas = Ref(u"705,"); },
         {{"D", "430000001", "121.00"}, {"H", "705000000", "100.00"}, {"H", "477000021", "21.00"}}},
        // Whole-number rounding of the taxes and the total, the sales keep their cents: the
        // entry no longer balances and is saved unfinished.
        {"no decimals", [](TFacturaCliente& f) { f.BaseImp1 = Raw("100.50"); },
         {{"D", "430000001", "122.00"}, {"H", "700000000", "100.50"}, {"H", "477000021", "21.00"}}, true,
         [](EntornoContable& e) { e.ejecuta(QStringLiteral("UPDATE CONFIGURACION SET DECIMALES = 0")); }},
        // The exact total is rounded once: 100.125 + 21.02625 = 121.15125 -> 121.15.
        {"total rounded once", [](TFacturaCliente& f) { f.BaseImp1 = Raw("100.125"); },
         {{"D", "430000001", "121.15"}, {"H", "700000000", "100.13"}, {"H", "477000021", "21.03"}}, true},
    };
    // Every row gets a new environment, so no row sees entries or sub-accounts left by another,
    // and the expected code is the same each time.
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        EntornoContable e;
        Plan(e);
        // Has to run after Plan and before the posting, so that FacturaCliente already finds the
        // changed configuration.
        if (c.entorno) c.entorno(e);
        TFacturaCliente f = Factura();
        c.prepara(f);
        // The 0 asks for a new entry. Passing the code of an existing entry there rewrites that
        // entry instead.
        const int codigo = FacturaCliente(QStringLiteral("EMP1"), 2024, 0, f);
        // Code and entry number are separate: the first entry posted in a fresh environment has
        // code 2 but NUMERO 1.
        EXPECT_EQ(codigo, 2);
        EXPECT_EQ(Lineas(e, codigo), c.lineas);
        // An entry whose sides differ is saved and marked, not refused. Without decimals, 100.50 +
        // 21.105 = 121.605 rounds to 122 against 100.50 + 21.00 = 121.50. In the last row 121.15
        // stands against 100.13 + 21.03 = 121.16.
        EXPECT_EQ(Cabecera(e, "PORACABAR", codigo).toInt(), c.porAcabar ? 1 : 0);
    }
}

TEST(FacturasContables, CustomerInvoiceHeaderTextsAndKeys)
{
    EntornoContable e;
    Plan(e);
    TFacturaCliente f = Factura();
    // The surcharge is there to produce a fourth line, whose text is checked at the end of the
    // test.
    f.RecEq1 = Raw("5.2");
    f.FechaFiscal = Dia(2024, 3, 5);
    f.RectificaEjercicio = 2023;
    f.RectificaPeriodo = Ref(u"12");
    const int codigo = FacturaCliente(QStringLiteral("EMP1"), 2024, 0, f);
    // The posting writes the customer's name back into the caller's record, which is why f is
    // passed as a modifiable object.
    EXPECT_EQ(LeeTexto255(f.ClienteNombre), QStringLiteral("Cliente Uno"));
    EXPECT_EQ(Cabecera(e, "DESCRIPCION", codigo).toString(),
              QStringLiteral("Factura A/15 de fecha 01/03/2024 del cliente Cliente Uno"));
    EXPECT_EQ(Cabecera(e, "FECHA", codigo).toDate(), QDate(2024, 3, 1));
    EXPECT_EQ(Cabecera(e, "FECHAFISCAL", codigo).toDate(), QDate(2024, 3, 5));
    EXPECT_EQ(Cabecera(e, "INCLUIR347", codigo).toInt(), 1);
    EXPECT_EQ(Cabecera(e, "RECTIFICAEJERCICIO", codigo).toInt(), 2023);
    EXPECT_EQ(Cabecera(e, "RECTIFICAPERIODO", codigo).toString(), QStringLiteral("12"));
    for (const Partida& p : Partidas(e, codigo)) {
        // The key that ties a line to its document: kind, series, year and number joined by
        // semicolons. Every line carries it, not just the first.
        EXPECT_EQ(p.procedeDe, QStringLiteral("FC;A;2024;15"));
        EXPECT_EQ(p.documento, QStringLiteral("A/15"));
        EXPECT_EQ(p.referencia, QStringLiteral("REF-9"));
    }
    const std::vector<Partida> p = Partidas(e, codigo);
    // Stops the test here if a line is missing, since the checks below index up to p[3].
    ASSERT_EQ(p.size(), 4u);
    // The rate inside the text is written with a decimal comma and without trailing zeros: 5.2
    // becomes 5,2%.
    EXPECT_EQ(p[3].concepto, QStringLiteral("Recargo Equivalencia (Recargo equivalencia repercutido 5,2%)"));
    EXPECT_EQ(p[0].concepto, QStringLiteral("Cliente Uno"));
}

TEST(FacturasContables, CashCustomerNameAndDescription)
{
    EntornoContable e;
    Plan(e);
    TFacturaCliente f = Factura();
    // Cliente is still 1 from the base invoice, so this also shows that the walk-in mark wins over
    // the customer number: the name becomes Contado, not Cliente Uno.
    f.ClienteCalle = 1;
    const int codigo = FacturaCliente(QStringLiteral("EMP1"), 2024, 0, f);
    EXPECT_EQ(LeeTexto255(f.ClienteNombre), QStringLiteral("Contado"));
    EXPECT_TRUE(Cabecera(e, "DESCRIPCION", codigo).toString().endsWith(QStringLiteral("del cliente Contado")));
}

// The series names an account: every walk-in invoice goes to one sub-account of it, made by
// the first posting and found again by the next ones.
TEST(FacturasContables, WalkInInvoicesOfASeriesShareOneSalesSubAccount)
{
    EntornoContable e;
    Plan(e);
    // Here the series names a three-digit account, not a full nine-digit sub-account, so the
    // posting has to find or make a sub-account under 705.
    e.ejecuta(QStringLiteral("INSERT INTO CONFIGSERIESVENTAS (CODEMPRESA, SERIE, SUBCUENTA) VALUES ('EMP1', 'W', '705')"));
    // A near match that must not be taken: it lies under 705 and its description starts with the
    // same words, but goes on with a customer's number. Reusing it would leave the count of
    // sub-accounts unchanged below.
    e.subcuenta("705000123", "Prestaciones de servicios 430000123");
    // Counted after the near match is inserted, so that the only growth measured is what the
    // postings create.
    const int antes = Cuenta(e, "SUBCUENTAS");
    // A set keeps one copy of each code, so a size of 1 after three invoices means that all of
    // them used the same sub-account.
    std::set<std::string> ventas;
    for (int numero = 1; numero <= 3; ++numero) {
        TFacturaCliente f = Factura();
        EscribeTexto255(f.Serie, QStringLiteral("W"));
        // The number is part of the document's key and the ledger takes one entry per invoice, so
        // each round needs its own.
        f.Numero = numero;
        f.ClienteCalle = 1;
        f.Cliente = 0;
        const int codigo = FacturaCliente(QStringLiteral("EMP1"), 2024, 0, f);
        const std::vector<Linea> l = Lineas(e, codigo);
        ASSERT_EQ(l.size(), 3u);
        EXPECT_EQ(l[0].subcuenta, "430999999");
        ventas.insert(l[1].subcuenta);
    }
    ASSERT_EQ(ventas.size(), 1u);
    // Exactly one more over three postings: the first invoice made the sub-account and the other
    // two found it.
    EXPECT_EQ(Cuenta(e, "SUBCUENTAS"), antes + 1);
    const QString codigo = QString::fromStdString(*ventas.begin());
    EXPECT_TRUE(codigo.startsWith(QLatin1String("705")));
    EXPECT_EQ(e.valor(QStringLiteral("SELECT DESCRIPCION FROM SUBCUENTAS WHERE CODIGO = '%1'").arg(codigo)).toString(),
              QStringLiteral("Prestaciones de servicios"));
}

// The customer line stays on the debit side and the VAT on the credit side, both negative, while
// sales and disbursements change sides and turn positive. Debits are -151 + 100 + 30 = -21 and
// credits are -21, so the entry balances. The key is that of an ordinary customer invoice.
TEST(FacturasContables, CreditNoteBalancesWithNegativeAmounts)
{
    EntornoContable e;
    Plan(e);
    TFacturaCliente f = Factura();
    f.BaseImp1 = Raw("-100");
    f.Suplidos = Raw("-30");
    const int codigo = AbonoCliente(QStringLiteral("EMP1"), 2024, f);
    EXPECT_EQ(Lineas(e, codigo), (std::vector<Linea>{{"D", "430000001", "-151.00"}, {"D", "700000000", "100.00"},
                                                     {"D", "554000001", "30.00"}, {"H", "477000021", "-21.00"}}));
    EXPECT_EQ(Cabecera(e, "PORACABAR", codigo).toInt(), 0);
    EXPECT_TRUE(Cabecera(e, "DESCRIPCION", codigo).toString().startsWith(QStringLiteral("Fact. abono A/15 de fecha")));
    EXPECT_EQ(Partidas(e, codigo)[0].procedeDe, QStringLiteral("FC;A;2024;15"));
}

TEST(FacturasContables, RewritingAnEntryKeepsCodeAndNumber)
{
    EntornoContable e;
    Plan(e);
    TFacturaCliente f = Factura();
    const int primero = FacturaCliente(QStringLiteral("EMP1"), 2024, 0, f);
    // A second entry is posted before the rewrite, so the first is no longer the latest. A rewrite
    // that took the next free code or number, or that touched lines of another entry, would show
    // up.
    TFacturaCliente otra = Factura();
    otra.Numero = 16;
    const int segundo = FacturaCliente(QStringLiteral("EMP1"), 2024, 0, otra);
    ASSERT_EQ(segundo, primero + 1);
    // Read before the rewrite. Lines with higher codes afterwards prove that the old ones were
    // replaced by new records and not updated in place.
    const int maxLinea = e.valor(QStringLiteral("SELECT MAX(CODIGO) FROM PARTIDAS WHERE CODIGOASIENTO = %1").arg(primero)).toInt();

    f.BaseImp1 = Raw("200");
    // Called with the code of the first entry and the same invoice key, so the posting returns
    // that code and the ledger still holds two entries.
    EXPECT_EQ(FacturaCliente(QStringLiteral("EMP1"), 2024, primero, f), primero);
    EXPECT_EQ(Cabecera(e, "NUMERO", primero).toInt(), 1);
    EXPECT_EQ(Lineas(e, primero), (std::vector<Linea>{{"D", "430000001", "242.00"}, {"H", "700000000", "200.00"},
                                                      {"H", "477000021", "42.00"}}));
    for (const Partida& p : Partidas(e, primero)) EXPECT_GT(p.codigo, maxLinea);
    EXPECT_EQ(Cuenta(e, "ASIENTOS"), 2);
    EXPECT_EQ(Lineas(e, segundo).size(), 3u);
}

TEST(FacturasContables, AnUnknownEntryToRewriteWritesNothing)
{
    EntornoContable e;
    Plan(e);
    // Opens a second year for the same company, so that code 7 exists in the ledger but not in the
    // year being posted to.
    e.ejecuta(QStringLiteral("INSERT INTO EJERCICIOS (CODEMPRESA, EJERCICIO, CERRADO, NIVELDESGLOSE) VALUES ('EMP1', 2023, 0, 9)"));
    e.ejecuta(QStringLiteral("INSERT INTO ASIENTOS (CODEMPRESA, EJERCICIO, CODIGO, NUMERO, FECHA) VALUES ('EMP1', 2023, 7, 1, '2023-06-01')"));
    const int codigo = 7;
    TFacturaCliente f = Factura();
    // The code exists in another year only.
    EXPECT_EQ(Error([&] { FacturaCliente(QStringLiteral("EMP1"), 2024, codigo, f); }),
              QStringLiteral("No se ha encontrado el código de asiento a utilizar, %1.").arg(codigo));
    // The one entry counted is the row inserted above; the refused posting has added none.
    EXPECT_EQ(Cuenta(e, "ASIENTOS"), 1);
}

TEST(FacturasContables, FailuresBeforeAndDuringTheSaveLeaveNothing)
{
    EntornoContable e;
    Plan(e);
    // A missing key list stops the posting before anything is written.
    e.enlace(QStringLiteral("[Config]\nEnlace=0\n"));
    TFacturaCliente f = Factura();
    const QString clave = Error([&] { FacturaCliente(QStringLiteral("EMP1"), 2024, 0, f); });
    EXPECT_TRUE(clave.startsWith(QStringLiteral("No se encuentra el valor para Clave en la sección SQLModificaAsiento FC de ")))
        << clave.toStdString();
    EXPECT_EQ(Cuenta(e, "ASIENTOS"), 0);

    // The database refuses the third line inside the transaction: header and lines roll back.
    EnlacePlan(e);
    // The link file is complete again by now, so the next posting gets past the key list and fails
    // inside the database instead. The same f can be posted because the first attempt stored
    // nothing under its key.
    e.ejecuta(QStringLiteral("CREATE EXCEPTION E_PRUEBA 'linea rechazada'"));
    e.ejecuta(QStringLiteral("CREATE TRIGGER PARTIDAS_PRUEBA FOR PARTIDAS ACTIVE BEFORE INSERT AS BEGIN "
                             "IF (NEW.SUBCUENTAHABER = '477000021') THEN EXCEPTION E_PRUEBA; END"));
    const QString guardado = Error([&] { FacturaCliente(QStringLiteral("EMP1"), 2024, 0, f); });
    // Only the start is compared, because the text after the line break comes from the database.
    EXPECT_TRUE(guardado.startsWith(QStringLiteral("Ha habido un problema guardando el asiento:\r\n"))) << guardado.toStdString();
    EXPECT_EQ(Cuenta(e, "ASIENTOS"), 0);
    EXPECT_EQ(Cuenta(e, "PARTIDAS"), 0);
}

// These rows cover the buying side, where expense and input VAT are debits and the supplier is the
// credit. They also show which amounts are checked against the header that the supplier stated.
TEST(FacturasContables, SupplierInvoiceLinesByCase)
{
    struct CasoP {
        const char* nombre;
        std::function<void(TFacturaProveedor&)> prepara;
        std::vector<Linea> lineas;
        bool porAcabar;
    };
    const std::vector<CasoP> casos = {
        {"one bracket", [](TFacturaProveedor&) {},
         {{"D", "600000000", "100.00"}, {"D", "472000021", "21.00"}, {"H", "400000001", "121.00"}}, false},
        {"stated VAT differs", [](TFacturaProveedor& f) { f.TotalImporteIVA = Raw("21.01"); },
         {{"D", "600000000", "100.00"}, {"D", "472000021", "21.00"}, {"H", "400000001", "121.00"}}, true},
        {"reverse charge",
         [](TFacturaProveedor& f) {
             // The supplier charges no VAT, so the stated total is just the base. The posting
             // still works out 21.00 and writes it twice, as a debit on 472000021 and a credit on
             // 477000021, which cancel out and leave the 100.00 owed.
             f.InversionSujetoPasivo = 1;
             f.Total = Raw("100");
             f.TotalImporteIVA = 0;
         },
         {{"D", "600000000", "100.00"}, {"D", "472000021", "21.00"}, {"H", "477000021", "21.00"}, {"H", "400000001", "100.00"}},
         false},
        {"withholding computed from the bases",
         [](TFacturaProveedor& f) {
             // The invoice gives only the withholding rate, so the amount is worked out from the
             // base: 15% of 200 = 30.00, posted as a credit. The supplier is owed 200 + 42 - 30 =
             // 212.
             f.BaseImp1 = Raw("200");
             f.ImporteIVA1 = Raw("42");
             f.TotalImporteIVA = Raw("42");
             f.Retencion = Raw("15");
             f.TipoRetencion = retProfesionales;
             f.Total = Raw("212");
         },
         {{"D", "600000000", "200.00"}, {"D", "472000021", "42.00"}, {"H", "473000001", "30.00"}, {"H", "400000001", "212.00"}},
         false},
        {"only the second bracket, discount not posted",
         [](TFacturaProveedor& f) {
             // The empty first bracket adds no lines and posting goes on with the second.
             // DescuentoPP is set but yields no line, and the supplier is credited with the full
             // 50 + 5 = 55.
             f.BaseImp1 = 0;
             f.ImporteIVA1 = 0;
             f.BaseImp2 = Raw("50");
             f.IVA2 = Raw("10");
             f.ImporteIVA2 = Raw("5");
             f.TotalImporteIVA = Raw("5");
             f.DescuentoPP = Raw("1");
             f.Total = Raw("55");
         },
         {{"D", "600000000", "50.00"}, {"D", "472000010", "5.00"}, {"H", "400000001", "55.00"}}, false},
        {"surcharge and disbursements",
         [](TFacturaProveedor& f) {
             // TotalImporteIVA stays at 21 because the 5.20 surcharge is not counted in it. The
             // disbursement goes to the expense sub-account with a 0.00 VAT line, giving 100 + 21
             // + 5.20 + 10 = 136.20.
             f.RecEq1 = Raw("5.2");
             f.Suplidos = Raw("10");
             f.Total = Raw("136.20");
         },
         {{"D", "600000000", "100.00"}, {"D", "472000021", "21.00"}, {"D", "472500052", "5.20"}, {"D", "600000000", "10.00"},
          {"D", "472900000", "0.00"}, {"H", "400000001", "136.20"}},
         false},
        {"purchase sub-account of the series", [](TFacturaProveedor& f) { EscribeTexto255(f.SubcuentaGasto, QString()); },
         {{"D", "600000000", "100.00"}, {"D", "472000021", "21.00"}, {"H", "400000001", "121.00"}}, false},
        {"supplier sub-account given", [](TFacturaProveedor& f) { EscribeTexto255(f.ProveedorSubcuenta, QStringLiteral("400000002")); },
         {{"D", "600000000", "100.00"}, {"D", "472000021", "21.00"}, {"H", "400000002", "121.00"}}, false},
    };
    for (const CasoP& c : casos) {
        SCOPED_TRACE(c.nombre);
        EntornoContable e;
        Plan(e);
        TFacturaProveedor f = Recibida();
        c.prepara(f);
        const int codigo = FacturaProveedor(QStringLiteral("EMP1"), 2024, 0, f);
        EXPECT_EQ(Lineas(e, codigo), c.lineas);
        // Balanced sides are not enough for a finished entry. When the stated VAT is 21.01 and the
        // line posts 21.00, both sides still add up to 121.00, yet the entry is marked.
        EXPECT_EQ(Cabecera(e, "PORACABAR", codigo).toInt(), c.porAcabar ? 1 : 0);
    }
}

TEST(FacturasContables, SupplierInvoiceTypesNamesAndDocuments)
{
    EntornoContable e;
    Plan(e);
    TFacturaProveedor f = Recibida();
    f.InversionSujetoPasivo = 1;
    // A type given on the invoice goes to both VAT lines of the reverse charge and takes the place
    // of the default ISP, which the second half of the test checks.
    f.TipoOperacion = Ref(u"INS");
    f.Total = Raw("100");
    const int codigo = FacturaProveedor(QStringLiteral("EMP1"), 2024, 0, f);
    const std::vector<Partida> p = Partidas(e, codigo);
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(p[1].tipoOperacion, QStringLiteral("INS"));
    EXPECT_EQ(p[2].tipoOperacion, QStringLiteral("INS"));
    EXPECT_EQ(p[0].documento, QStringLiteral("F-2024/0077"));
    // A supplier key holds kind, series and number but no year, unlike the customer key, while the
    // document text is the supplier's own invoice number.
    EXPECT_EQ(p[0].procedeDe, QStringLiteral("FP;P;7"));
    EXPECT_EQ(LeeTexto255(f.ProveedorNombre), QStringLiteral("Proveedor Uno"));
    EXPECT_EQ(Cabecera(e, "DESCRIPCION", codigo).toString(),
              QStringLiteral("Factura F-2024/0077 de fecha 02/04/2024 del proveedor Proveedor Uno"));

    // A reverse-charge invoice without a type of its own is posted as ISP. It is the same
    // invoice again, and the ledger takes one entry per invoice: the first entry goes first.
    e.ejecuta(QStringLiteral("DELETE FROM PARTIDAANALITICA WHERE CODIGOASIENTO = %1").arg(codigo));
    // Children go before the header they refer to: analytic rows, then lines, then the entry.
    e.ejecuta(QStringLiteral("DELETE FROM PARTIDAS WHERE CODIGOASIENTO = %1").arg(codigo));
    e.ejecuta(QStringLiteral("DELETE FROM ASIENTOS WHERE CODIGO = %1").arg(codigo));
    TFacturaProveedor g = Recibida();
    g.InversionSujetoPasivo = 1;
    g.Total = Raw("100");
    const std::vector<Partida> q = Partidas(e, FacturaProveedor(QStringLiteral("EMP1"), 2024, 0, g));
    EXPECT_EQ(q[1].tipoOperacion, QStringLiteral("ISP"));
    EXPECT_EQ(q[2].tipoOperacion, QStringLiteral("ISP"));
}

TEST(FacturasContables, SupplierDiscountAndAnalyticRows)
{
    EntornoContable e;
    Plan(e);
    TFacturaProveedor f = Recibida();
    // The base is already net of the discount of 2, so the expense is posted gross as 98 + 2 =
    // 100.00 and the discount is credited apart. VAT is taken on the net base, 21% of 98 = 20.58,
    // and both sides come to 120.58.
    f.BaseImp1 = Raw("98");
    f.ImporteIVA1 = Raw("20.58");
    f.TotalImporteIVA = Raw("20.58");
    f.DescuentoPP = Raw("2");
    f.Total = Raw("118.58");
    f.AnalNivel1 = 5;
    const int codigo = FacturaProveedor(QStringLiteral("EMP1"), 2024, 0, f);
    // The discount goes to the supplier's number moved under the configured account 606.
    EXPECT_EQ(Lineas(e, codigo), (std::vector<Linea>{{"D", "600000000", "100.00"}, {"D", "472000021", "20.58"},
                                                     {"H", "606000001", "2.00"}, {"H", "400000001", "118.58"}}));
    EXPECT_EQ(e.valor(QStringLiteral("SELECT DESCRIPCION FROM SUBCUENTAS WHERE CODIGO = '606000001'")).toString(),
              QStringLiteral("Proveedor Uno"));
    // The analytic rows do not repeat the 100.00 of the expense line: one holds the net base of
    // 98.00 and one the discount of 2.00, both under code 5. Sorting by amount makes the joined
    // text predictable.
    EXPECT_EQ(e.valor(QStringLiteral("SELECT LIST(NIVEL1 || ':' || IMPORTE, ' ') FROM (SELECT NIVEL1, IMPORTE FROM "
                                     "PARTIDAANALITICA WHERE CODIGOASIENTO = %1 ORDER BY IMPORTE)").arg(codigo)).toString(),
              QStringLiteral("5:2.00 5:98.00"));
}

TEST(FacturasContables, ExpenseAccountNamesTheSuppliersSubAccount)
{
    EntornoContable e;
    Plan(e);
    TFacturaProveedor f = Recibida();
    // A bare account is completed with the supplier's own number, so 600 becomes 600000001. This
    // differs from the short form with a comma in the customer cases, where 705, is filled with
    // zeros to 705000000.
    EscribeTexto255(f.SubcuentaGasto, QStringLiteral("600"));
    const int codigo = FacturaProveedor(QStringLiteral("EMP1"), 2024, 0, f);
    EXPECT_EQ(Lineas(e, codigo)[0], (Linea{"D", "600000001", "100.00"}));
    EXPECT_EQ(e.valor(QStringLiteral("SELECT COUNT(*) FROM SUBCUENTAS WHERE CODIGO = '600000001'")).toInt(), 1);
}

TEST(FacturasContables, CreditorInvoiceLinesByCase)
{
    struct CasoA {
        const char* nombre;
        std::function<void(TFacturaAcreedor&)> prepara;
        std::vector<TDetalleFacturaAcreedor> detalles;
        std::vector<Linea> lineas;
        bool porAcabar;
    };
    // Details are merged only when they agree, as 60 + 40 = 100.00 and 12.60 + 8.40 = 21.00 do
    // here; a different analytic code keeps them apart. An invoice without details still posts the
    // creditor's line and is left unfinished.
    const std::vector<CasoA> casos = {
        {"same expense merged", [](TFacturaAcreedor&) {},
         {Detalle("60", "21", "12.60", u"629000000"), Detalle("40", "21", "8.40", u"629000000")},
         {{"D", "629000000", "100.00"}, {"D", "472000021", "21.00"}, {"H", "410000001", "121.00"}}, false},
        {"different analytic codes stay apart", [](TFacturaAcreedor&) {},
         {Detalle("60", "21", "12.60", u"629000000", 1), Detalle("40", "21", "8.40", u"629000000", 2)},
         {{"D", "629000000", "60.00"}, {"D", "472000021", "12.60"}, {"D", "629000000", "40.00"}, {"D", "472000021", "8.40"},
          {"H", "410000001", "121.00"}},
         false},
        {"header base difference on the first line", [](TFacturaAcreedor& f) {
             // The details add up to 100.00, so the missing cent goes to the first expense line,
             // 60.00 to 60.01. Debits become 121.01 against 121.00, and the entry is marked
             // unfinished.
             f.TotalBaseImponible = Raw("100.01");
         },
         {Detalle("60", "21", "12.60", u"629000000"), Detalle("40", "21", "8.40", u"621000000")},
         {{"D", "629000000", "60.01"}, {"D", "472000021", "12.60"}, {"D", "621000000", "40.00"}, {"D", "472000021", "8.40"},
          {"H", "410000001", "121.00"}},
         true},
        {"cent differences taken from the bracket", [](TFacturaAcreedor&) {},
         {Detalle("99.995", "21", "20.995", u"629000000")},
         {{"D", "629000000", "100.00"}, {"D", "472000021", "21.00"}, {"H", "410000001", "121.00"}}, false},
        {"no details", [](TFacturaAcreedor&) {}, {}, {{"H", "410000001", "121.00"}}, true},
        {"disbursement with a rate of the header",
         [](TFacturaAcreedor& f) {
             // IVA2 is left at 0, which gives the header the 0% bracket that the disbursement
             // looks for. The disbursement is not merged with the other 629000000 line and brings
             // its own 0.00 VAT line: 121 + 30 = 151.
             f.BaseImp2 = Raw("30");
             f.Total = Raw("151");
         },
         {Detalle("100", "21", "21", u"629000000"),
          [] { TDetalleFacturaAcreedor d = Detalle("30", "0", "0", u"629000000"); d.Suplidos = 1; return d; }()},
         {{"D", "629000000", "100.00"}, {"D", "472000021", "21.00"}, {"D", "629000000", "30.00"}, {"D", "472900000", "0.00"},
          {"H", "410000001", "151.00"}},
         false},
    };
    for (const CasoA& c : casos) {
        SCOPED_TRACE(c.nombre);
        EntornoContable e;
        Plan(e);
        TFacturaAcreedor f = Gasto();
        c.prepara(f);
        // The details travel as a pointer and a count, so the case without details passes a count
        // of 0.
        const int codigo = FacturaAcreedor(QStringLiteral("EMP1"), 2024, 0, f, c.detalles.data(),
                                           static_cast<int>(c.detalles.size()));
        EXPECT_EQ(Lineas(e, codigo), c.lineas);
        EXPECT_EQ(Cabecera(e, "PORACABAR", codigo).toInt(), c.porAcabar ? 1 : 0);
    }
}

TEST(FacturasContables, CreditorInvoiceNameDescriptionAndAnalytics)
{
    EntornoContable e;
    Plan(e);
    TFacturaAcreedor f = Gasto();
    const std::vector<TDetalleFacturaAcreedor> d = {Detalle("100", "21", "21", u"629000000", 7)};
    const int codigo = FacturaAcreedor(QStringLiteral("EMP1"), 2024, 0, f, d.data(), 1);
    EXPECT_EQ(LeeTexto255(f.AcreedorNombre), QStringLiteral("Acreedor Uno"));
    EXPECT_EQ(Cabecera(e, "DESCRIPCION", codigo).toString(), QStringLiteral("Factura ALQ-05 de fecha 06/05/2024 del acreedor Acreedor Uno"));
    // Creditor invoices have the shortest key, just kind and number: series G and the year do not
    // appear in it.
    EXPECT_EQ(Partidas(e, codigo)[0].procedeDe, QStringLiteral("FA;3"));
    EXPECT_EQ(e.valor(QStringLiteral("SELECT NIVEL1 || ':' || IMPORTE FROM PARTIDAANALITICA WHERE CODIGOASIENTO = %1").arg(codigo))
                  .toString(),
              QStringLiteral("7:100.00"));
}

TEST(FacturasContables, CreditorInvoiceRefusals)
{
    EntornoContable e;
    Plan(e);
    TFacturaAcreedor f = Gasto();
    // Every bracket has a rate, none of them 0.
    f.IVA2 = Raw("10");
    // With all four rates filled no bracket is left at 0%, so the disbursement below finds no
    // match, unlike the accepted one in the creditor table.
    f.IVA3 = Raw("4");
    f.IVA4 = Raw("5");
    struct CasoR {
        std::vector<TDetalleFacturaAcreedor> detalles;
        QString mensaje;
    };
    std::vector<TDetalleFacturaAcreedor> muchos;
    // Owns the text that the records in muchos point to, so it has to live as long as they are
    // used.
    std::vector<std::u16string> codigos;
    // One detail above the limit of 1000, each with its own sub-account from 629000000 to
    // 629001000, so merging equal expenses could not bring the number down.
    for (int i = 0; i < 1001; ++i) codigos.push_back(QStringLiteral("62900%1").arg(i, 4, 10, QLatin1Char('0')).toStdU16String());
    // A separate loop on purpose: pointers are taken once codigos has stopped growing, because
    // adding to a vector can move its strings and leave earlier c_str() pointers dangling.
    for (const std::u16string& c : codigos) muchos.push_back(Detalle("1", "21", "0.21", c.c_str()));
    const std::vector<CasoR> casos = {
        {{[] { TDetalleFacturaAcreedor d = Detalle("30", "0", "0", u"629000000"); d.Suplidos = 1; return d; }()},
         QStringLiteral("No se ha encontrado el IVA 0% del detalle en la cabecera.")},
        {{Detalle("100", "10.5", "10.5", u"629000000")}, QStringLiteral("No se ha encontrado el IVA 10,5% del detalle en la cabecera.")},
        {{Detalle("100", "21", "21", u"")}, QStringLiteral("No se puede contabilizar la factura por no tener cuenta de gasto.")},
        {muchos, QStringLiteral("Hay demasiados detalles en la factura. El maximo es 1000.")},
    };
    for (const CasoR& c : casos) {
        SCOPED_TRACE(c.mensaje.toStdString());
        EXPECT_EQ(Error([&] { FacturaAcreedor(QStringLiteral("EMP1"), 2024, 0, f, c.detalles.data(), static_cast<int>(c.detalles.size())); }),
                  c.mensaje);
    }
    // Checked once after all the refusals, so it covers every one of them: none left an entry
    // behind.
    EXPECT_EQ(Cuenta(e, "ASIENTOS"), 0);
}

TEST(FacturasContables, TwoThreadsPostingAtOnceGetDistinctEntries)
{
    EntornoContable e;
    Plan(e);
    // One slot for each thread. A thread writes only to its own, so no lock is needed.
    std::vector<QString> errores(2);
    auto publica = [&](int hilo) {
        for (int i = 0; i < 4; ++i) {
            TFacturaCliente f = Factura();
            // Gives 0 to 3 in one thread and 100 to 103 in the other, so the invoices never share
            // a key and only the assignment of codes and numbers is contested.
            f.Numero = hilo * 100 + i;
            // The failure has to be turned into text inside the thread, since an exception that
            // leaves a thread function ends the whole program. An empty text means the posting
            // succeeded.
            const QString m = Error([&] { FacturaCliente(QStringLiteral("EMP1"), 2024, 0, f); });
            if (!m.isEmpty()) errores[size_t(hilo)] = m;
        }
    };
    std::thread a(publica, 0), b(publica, 1);
    // Both threads must have finished before errores and the tables are read.
    a.join();
    b.join();
    EXPECT_EQ(errores, (std::vector<QString>{QString(), QString()}));
    EXPECT_EQ(Cuenta(e, "ASIENTOS"), 8);
    // Two postings that read the same last number would leave eight entries but fewer distinct
    // numbers, which the plain count above would not reveal.
    EXPECT_EQ(e.valor(QStringLiteral("SELECT COUNT(DISTINCT NUMERO) FROM ASIENTOS")).toInt(), 8);
    // Eight entries of three lines each, so no posting lost lines or wrote them twice.
    EXPECT_EQ(Cuenta(e, "PARTIDAS"), 24);
}
