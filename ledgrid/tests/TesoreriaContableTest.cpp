// Collections, payments, bank charges, treasury movements and remittances posted into a real
// accounting database and read back line by line.
#include <gtest/gtest.h>

#include "ledgrid/AsientosTesoreria.h"
#include "ledgrid/tests/Contabilizacion.h"

using namespace contabilizacion;

namespace {

// Views a UTF-16 literal as the text reference the remittance details hold, by a cast and without
// copying. Pass string literals, which live as long as the program; a pointer into a temporary
// would dangle by the time Remesa reads it.
VelTextoRef Ref(const char16_t* s) { return reinterpret_cast<VelTextoRef>(s); }

// Baseline for the collection tests: 100 collected from customer 1, the whole of invoice A/15. A
// test changes just the fields its case is about, so the other expected texts and amounts follow
// from the values set here.
TCobroFacCli Cobro()
{
    TCobroFacCli c;
    InicializaHecho(c, hcCobroFacCli);
    EscribeTexto255(c.FacSerie, QStringLiteral("A"));
    c.FacAno = 2024;
    c.FacNumero = 15;
    c.FacFecha = Dia(2024, 3, 1);
    c.FacTotal = Raw("100");
    c.NumCobro = 1;
    c.Cliente = 1;
    // A bare bank code. With no account or sub-account given, the cases below expect 2 to post to
    // 572000002.
    EscribeTexto255(c.Destino, QStringLiteral("2"));
    c.Fecha = Dia(2024, 4, 30);
    c.Importe = Raw("100");
    return c;
}

// Baseline payment of half an invoice, 60.50 out of 121, so its description says "de parte". The
// invoice has two numbers: 7 goes into the origin mark, and the supplier's F-77 into the
// description and the document.
TPagoFacProv Pago()
{
    TPagoFacProv p;
    InicializaHecho(p, hcPagoFacProv);
    p.FacNumero = 7;
    p.FacFecha = Dia(2024, 4, 2);
    p.FacTotal = Raw("121");
    EscribeTexto255(p.FacNumFacProv, QStringLiteral("F-77"));
    p.NumPago = 2;
    p.Proveedor = 1;
    EscribeTexto255(p.Origen, QStringLiteral("2"));
    p.Fecha = Dia(2024, 5, 10);
    p.Importe = Raw("60.50");
    return p;
}

// The sign of importe chooses the direction: "300" is money coming in and "-50" money going out.
// The code is fixed at 41, so a test that posts a second, separate movement in the same database
// has to change it first.
TTesoreria Movimiento(const char* importe)
{
    TTesoreria t;
    InicializaHecho(t, hcTesoreria);
    t.Codigo = 41;
    EscribeTexto255(t.CajaBanco, QStringLiteral("2"));
    t.Fecha = Dia(2024, 6, 3);
    t.Importe = Raw(importe);
    return t;
}

// One invoice of a movement. A zero cliente or proveedor means that side is absent, and with both
// at zero Tesoreria refuses the movement. The braces zero whatever is not set here.
TDetalleTesoreria Vencimiento(int32_t cliente, int32_t proveedor, int32_t ano, const char* serie, int32_t numero,
                              const char* importe)
{
    TDetalleTesoreria d{};
    d.Cliente = cliente;
    d.Proveedor = proveedor;
    d.FacAno = ano;
    EscribeTexto255(d.FacSerie, QString::fromLatin1(serie));
    d.FacNumero = numero;
    d.Importe = Raw(importe);
    return d;
}

} // namespace

TEST(TesoreriaContable, CollectionLinesByCase)
{
    // prepara edits a fresh baseline and the rest is what must come back. Lines compare in order,
    // as side (D debit, H credit), sub-account and amount with two decimals.
    struct Caso {
        const char* nombre;
        std::function<void(TCobroFacCli&)> prepara;
        std::vector<Linea> lineas;
        QString descripcion;
    };
    // In the first case the customer is credited the full 100.00, the bank receives 100 - 2.50 =
    // 97.50 and the charges take the other 2.50, so both sides still match. The wording follows
    // from the amount against FacTotal: equal gives "del total", less gives "de parte", and a
    // total of 0 gives neither.
    const std::vector<Caso> casos = {
        {"charges", [](TCobroFacCli& c) { c.Gastos = Raw("2.50"); },
         {{"D", "572000002", "97.50"}, {"D", "669000000", "2.50"}, {"H", "430000001", "100.00"}},
         QStringLiteral("Cobro del total de la factura A/15 de fecha 01/03/2024 del cliente 1 Cliente Uno")},
        {"no charges, no invoice total", [](TCobroFacCli& c) { c.FacTotal = 0; },
         {{"D", "572000002", "100.00"}, {"H", "430000001", "100.00"}},
         QStringLiteral("Cobro de la factura A/15 de fecha 01/03/2024 del cliente 1 Cliente Uno")},
        {"part, destination sub-account typed short",
         [](TCobroFacCli& c) {
             // 40 out of 100 is enough to switch the description to "de parte".
             c.Importe = Raw("40");
             // The comma stands for the zeros needed to fill nine digits: 572, five zeros and 3
             // make 572000003. It also wins over Destino, which is still 2.
             EscribeTexto255(c.SubcuentaDestino, QStringLiteral("572,3"));
         },
         {{"D", "572000003", "40.00"}, {"H", "430000001", "40.00"}},
         QStringLiteral("Cobro de parte de la factura A/15 de fecha 01/03/2024 del cliente 1 Cliente Uno")},
        {"destination account when no sub-account", [](TCobroFacCli& c) { EscribeTexto255(c.DestinoCuenta, QStringLiteral("570000001")); },
         {{"D", "570000001", "100.00"}, {"H", "430000001", "100.00"}},
         QStringLiteral("Cobro del total de la factura A/15 de fecha 01/03/2024 del cliente 1 Cliente Uno")},
        {"cash customer",
         [](TCobroFacCli& c) {
             // With the flag set and no customer code, the entry goes to the shared sub-account
             // 430999999 and the description names neither a code nor a customer.
             c.ClienteCalle = 1;
             c.Cliente = 0;
         },
         {{"D", "572000002", "100.00"}, {"H", "430999999", "100.00"}},
         QStringLiteral("Cobro del total de la factura A/15 de fecha 01/03/2024 del cliente de contado")},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // A new database and chart of accounts for each case, so no earlier entry can influence
        // this one.
        EntornoContable e;
        Plan(e);
        TCobroFacCli h = Cobro();
        c.prepara(h);
        const int codigo = CobroFacCli(QStringLiteral("EMP1"), h);
        EXPECT_EQ(Lineas(e, codigo), c.lineas);
        EXPECT_EQ(Cabecera(e, "DESCRIPCION", codigo).toString(), c.descripcion);
        // The entry takes the day of the collection, not the invoice's 01/03/2024.
        EXPECT_EQ(Cabecera(e, "FECHA", codigo).toDate(), QDate(2024, 4, 30));
        EXPECT_EQ(Cabecera(e, "INCLUIR347", codigo).toInt(), 0);
        // The origin mark is CC followed by series, invoice number and collection number. It has
        // to be on the bank line too, not only on the customer's.
        for (const Partida& p : Partidas(e, codigo)) {
            EXPECT_EQ(p.documento, QStringLiteral("A/15"));
            EXPECT_EQ(p.procedeDe, QStringLiteral("CC;A;15;1"));
        }
    }
}

// The fiscal year comes from the date of the collection. 08/01/2024 lies before the invoice's own
// date and still posts, while 08/01/2025 fails because EMP1 has no year 2025.
TEST(TesoreriaContable, CollectionTakesTheYearOfItsDateAndTheDescriptionAsConcept)
{
    EntornoContable e;
    Plan(e);
    // With this setting at 1, each line must carry the entry's description as its concept.
    e.ejecuta(QStringLiteral("UPDATE CONFIGURACION SET CONCEPTOPARTIDADESCATO = 1"));
    TCobroFacCli h = Cobro();
    h.Fecha = Dia(2024, 1, 8);
    const int codigo = CobroFacCli(QStringLiteral("EMP1"), h);
    EXPECT_EQ(Cabecera(e, "FECHA", codigo).toDate(), QDate(2024, 1, 8));
    const QString d = Cabecera(e, "DESCRIPCION", codigo).toString();
    for (const Partida& p : Partidas(e, codigo)) EXPECT_EQ(p.concepto, d);

    // A date in a year the company does not have: nothing is written.
    h.Fecha = Dia(2025, 1, 8);
    EXPECT_EQ(Error([&] { CobroFacCli(QStringLiteral("EMP1"), h); }),
              QStringLiteral("Error cambiando empresa: Ejercicio 2025 de la empresa EMP1 no localizado."));
    EXPECT_EQ(Cuenta(e, "ASIENTOS"), 1);
}

// The refusals build on one another: each update changes the settings left by the one before, so a
// later message also shows which check comes first.
TEST(TesoreriaContable, RefusedCollectionsWriteNothing)
{
    EntornoContable e;
    Plan(e);
    TCobroFacCli h = Cobro();
    // Charges make the posting need SUBCTAGASTOSFINANCIEROS, which the updates below first empty
    // and then point at a sub-account that does not exist.
    h.Gastos = Raw("1");
    e.ejecuta(QStringLiteral("UPDATE CONFIGURACION SET SUBCTAGASTOSFINANCIEROS = NULL"));
    EXPECT_EQ(Error([&] { CobroFacCli(QStringLiteral("EMP1"), h); }), QStringLiteral("Debe introducir la información debe completa."));
    e.ejecuta(QStringLiteral("UPDATE CONFIGURACION SET SUBCTAGASTOSFINANCIEROS = '669000009'"));
    EXPECT_EQ(Error([&] { CobroFacCli(QStringLiteral("EMP1"), h); }), QStringLiteral("No existe la subcuenta con código 669000009"));
    // 669000009 is still missing here, yet the date message is expected: 30/04/2024 is earlier
    // than 31/05/2024, and that check comes before the sub-account lookup.
    e.ejecuta(QStringLiteral("UPDATE EJERCICIOS SET FECHAEDICION = '2024-05-31'"));
    EXPECT_EQ(Error([&] { CobroFacCli(QStringLiteral("EMP1"), h); }),
              QStringLiteral("La fecha del asiento debe ser igual o superior a la fecha de acceso contable, 31/05/2024."));
    // Clearing FECHAEDICION in the same update removes the date refusal, so the closed year is
    // what gets reported.
    e.ejecuta(QStringLiteral("UPDATE EJERCICIOS SET FECHAEDICION = NULL, CERRADO = 1"));
    EXPECT_EQ(Error([&] { CobroFacCli(QStringLiteral("EMP1"), h); }), QStringLiteral("El ejercicio está cerrado."));
    // Headers and lines are counted apart, so lines left behind without an entry would show as
    // well.
    EXPECT_EQ(Cuenta(e, "ASIENTOS"), 0);
    EXPECT_EQ(Cuenta(e, "PARTIDAS"), 0);
}

TEST(TesoreriaContable, SupplierAndCreditorPayments)
{
    EntornoContable e;
    Plan(e);
    TPagoFacProv p = Pago();
    const int codigo = PagoFacProv(QStringLiteral("EMP1"), p);
    EXPECT_EQ(Lineas(e, codigo), (std::vector<Linea>{{"D", "400000001", "60.50"}, {"H", "572000002", "60.50"}}));
    EXPECT_EQ(Cabecera(e, "DESCRIPCION", codigo).toString(),
              QStringLiteral("Pago de parte de la factura F-77 de fecha 02/04/2024 del proveedor 1 Proveedor Uno"));
    // Index 1 is the bank line, which has to carry the document and the origin just as the
    // supplier's line would.
    EXPECT_EQ(Partidas(e, codigo)[1].documento, QStringLiteral("F-77"));
    // PP is followed by the internal invoice number 7 and the payment number 2, not by F-77.
    EXPECT_EQ(Partidas(e, codigo)[1].procedeDe, QStringLiteral("PP;7;2"));

    TPagoFacAcre a;
    InicializaHecho(a, hcPagoFacAcre);
    a.FacNumero = 3;
    a.FacFecha = Dia(2024, 5, 6);
    a.FacTotal = Raw("121");
    EscribeTexto255(a.FacNumFacAcre, QStringLiteral("ALQ-05"));
    EscribeTexto255(a.AcreedorSubcuenta, QStringLiteral("410000001"));
    // Expanded like the collection's short sub-account: 57, six zeros and 1 give 570000001.
    EscribeTexto255(a.OrigenCuenta, QStringLiteral("57,1"));
    a.Acreedor = 1;
    a.Fecha = Dia(2024, 5, 31);
    a.Importe = Raw("121");
    // These charges do not show in the entry, unlike those of a collection: both lines stay at
    // 121.00 and no 669 line is expected.
    a.Gastos = Raw("5");
    const int codigoA = PagoFacAcre(QStringLiteral("EMP1"), a);
    EXPECT_EQ(Lineas(e, codigoA), (std::vector<Linea>{{"D", "410000001", "121.00"}, {"H", "570000001", "121.00"}}));
    EXPECT_EQ(Cabecera(e, "DESCRIPCION", codigoA).toString(),
              QStringLiteral("Pago del total de la factura ALQ-05 de fecha 06/05/2024 del acreedor 1 Acreedor Uno"));

    // A given supplier sub-account is not expanded: a short one is refused.
    EscribeTexto255(p.ProveedorSubcuenta, QStringLiteral("4000"));
    EXPECT_EQ(Error([&] { PagoFacProv(QStringLiteral("EMP1"), p); }),
              QStringLiteral("Debe especificar un código de subcuenta completo (4000)."));
    EXPECT_EQ(Cuenta(e, "ASIENTOS"), 2);
}

// The remittance code 12 supplies the description, the document and the GA origin mark. The charge
// is debited to 669000000 and the bank credited for the same 3.75.
TEST(TesoreriaContable, BankChargesOfARemittance)
{
    EntornoContable e;
    Plan(e);
    TGastoBancario g;
    InicializaHecho(g, hcGastoBancario);
    g.Codigo = 12;
    g.Fecha = Dia(2024, 7, 1);
    g.Importe = Raw("3.75");
    EscribeTexto255(g.CajaBanco, QStringLiteral("3"));
    const int codigo = GastoBancario(QStringLiteral("EMP1"), g);
    // The bank's link code is looked up under 572, not 57.
    EXPECT_EQ(Lineas(e, codigo), (std::vector<Linea>{{"D", "669000000", "3.75"}, {"H", "572000003", "3.75"}}));
    EXPECT_EQ(Cabecera(e, "DESCRIPCION", codigo).toString(), QStringLiteral("Gastos bancarios de la remesa 12"));
    EXPECT_EQ(Partidas(e, codigo)[0].documento, QStringLiteral("12"));
    EXPECT_EQ(Partidas(e, codigo)[0].procedeDe, QStringLiteral("GA;12"));
}

TEST(TesoreriaContable, CollectionOfThreeInvoicesThroughTheBank)
{
    EntornoContable e;
    Plan(e);
    TTesoreria t = Movimiento("300");
    const TDetalleTesoreria d[] = {Vencimiento(1, 0, 2024, "A", 1, "100"), Vencimiento(1, 0, 2024, "A", 2, "120"),
                                   Vencimiento(1, 0, 2023, "A", 3, "80")};
    // Each pair holds a fiscal year and an entry code. Code 0 asks for a new entry, and Tesoreria
    // puts the code it obtained back into the pair, which the reads below depend on.
    ParAsiento primero{2024, 0}, segundo{0, 0};
    Tesoreria(QStringLiteral("EMP1"), primero, segundo, t, d, 3);
    EXPECT_EQ(primero.ejercicio, 2024);
    EXPECT_EQ(segundo.codigo, 0);
    // The bank gets one line for the whole, 100 + 120 + 80 = 300, while each invoice keeps its own
    // customer line even though the customer is the same.
    EXPECT_EQ(Lineas(e, primero.codigo),
              (std::vector<Linea>{{"D", "572000002", "300.00"}, {"H", "430000001", "100.00"}, {"H", "430000001", "120.00"},
                                  {"H", "430000001", "80.00"}}));
    const std::vector<Partida> p = Partidas(e, primero.codigo);
    EXPECT_EQ(p[1].concepto, QStringLiteral("Cobro fra. A/1"));
    // The 2023 invoice shows its year because it differs from the movement's 2024; the other two
    // appear as series and number alone.
    EXPECT_EQ(p[3].concepto, QStringLiteral("Cobro fra. 2023/A/3"));
    EXPECT_EQ(p[3].documento, QStringLiteral("2023/A/3"));
    EXPECT_EQ(p[0].documento, QStringLiteral("A/1, A/2, 2023/A/3"));
    EXPECT_EQ(p[0].procedeDe, QStringLiteral("TE;41"));
    // The movement is an output too: Tesoreria fills its descriptive texts, so the caller's t
    // changes during the call.
    EXPECT_EQ(LeeTexto255(t.DetalleFacturas), QStringLiteral("A/1, A/2, 2023/A/3"));
    EXPECT_EQ(LeeTexto255(t.CobroPago), QStringLiteral("Cobro"));
    EXPECT_EQ(LeeTexto255(t.BancoNombre), QStringLiteral("Banco Dos"));
    EXPECT_EQ(LeeTexto255(t.ContraparteNombre), QStringLiteral("Cliente Uno"));
    EXPECT_EQ(Cabecera(e, "DESCRIPCION", primero.codigo).toString(), QStringLiteral("Cobro fras. Cliente Uno"));
}

TEST(TesoreriaContable, SupplierPaymentAndEmptyMovement)
{
    EntornoContable e;
    Plan(e);
    // The movement is negative but its detail is a positive 50, and the posted amounts are
    // positive. The sign moves the bank from the debit side to the credit side.
    TTesoreria t = Movimiento("-50");
    // An empty series drops the slash as well: the concept ends in 9, not in /9.
    const TDetalleTesoreria d[] = {Vencimiento(0, 2, 2024, "", 9, "50")};
    ParAsiento primero{2024, 0}, segundo{0, 0};
    Tesoreria(QStringLiteral("EMP1"), primero, segundo, t, d, 1);
    EXPECT_EQ(Lineas(e, primero.codigo), (std::vector<Linea>{{"D", "400000002", "50.00"}, {"H", "572000002", "50.00"}}));
    EXPECT_EQ(Partidas(e, primero.codigo)[0].concepto, QStringLiteral("Pago fra. 9"));
    EXPECT_EQ(LeeTexto255(t.CobroPago), QStringLiteral("Pago"));

    // No details: the bank line alone, saved unfinished.
    TTesoreria vacio = Movimiento("20");
    vacio.Codigo = 42;  // another movement: the database takes one entry per movement
    ParAsiento p1{2024, 0}, p2{0, 0};
    // A null pointer with a count of 0 is accepted. PORACABAR at 1 then marks an entry that has
    // nothing against its 20.00.
    Tesoreria(QStringLiteral("EMP1"), p1, p2, vacio, nullptr, 0);
    EXPECT_EQ(Lineas(e, p1.codigo), (std::vector<Linea>{{"D", "572000002", "20.00"}}));
    EXPECT_EQ(Cabecera(e, "PORACABAR", p1.codigo).toInt(), 1);

    // A detail without counterpart writes nothing.
    TTesoreria sin = Movimiento("20");
    sin.Codigo = 43;
    const TDetalleTesoreria nadie[] = {Vencimiento(0, 0, 2024, "A", 1, "20")};
    ParAsiento q1{2024, 0}, q2{0, 0};
    EXPECT_EQ(Error([&] { Tesoreria(QStringLiteral("EMP1"), q1, q2, sin, nadie, 1); }),
              QStringLiteral("No se puede contabilizar el movimiento de tesorería por no tener indicada la contraparte."));
    EXPECT_EQ(Cuenta(e, "ASIENTOS"), 2);
}

TEST(TesoreriaContable, PortfolioMovementPaidInGivesTwoEntries)
{
    EntornoContable e;
    Plan(e);
    TTesoreria t = Movimiento("150");
    // The first entry, dated 03/06/2024, debits the portfolio sub-account in place of the bank.
    // The second, dated at Ingreso, moves the 150.00 from there to the bank.
    t.Cartera = 1;
    // 4310 keeps its four digits and takes the last five of 430000001, which gives 431000001.
    EscribeTexto255(t.CarteraCobroCuenta, QStringLiteral("4310"));
    t.Ingreso = Dia(2024, 7, 15);
    const TDetalleTesoreria d[] = {Vencimiento(1, 0, 2024, "A", 1, "100"), Vencimiento(123, 0, 2024, "A", 2, "50")};
    ParAsiento primero{2024, 0}, segundo{0, 0};
    Tesoreria(QStringLiteral("EMP1"), primero, segundo, t, d, 2);
    // The portfolio sub-account takes the first counterpart's digits; the second reuses it.
    EXPECT_EQ(Lineas(e, primero.codigo), (std::vector<Linea>{{"D", "431000001", "150.00"}, {"H", "430000001", "100.00"},
                                                             {"H", "430000123", "50.00"}}));
    // An assertion that stops the test, since the reads below need the code of a real entry.
    ASSERT_GE(segundo.codigo, 2);
    EXPECT_EQ(segundo.ejercicio, 2024);
    EXPECT_EQ(Lineas(e, segundo.codigo), (std::vector<Linea>{{"D", "572000002", "150.00"}, {"H", "431000001", "150.00"}}));
    EXPECT_EQ(Cabecera(e, "FECHA", segundo.codigo).toDate(), QDate(2024, 7, 15));
    // TE2 in place of TE tells the second entry of movement 41 from its first.
    EXPECT_EQ(Partidas(e, segundo.codigo)[0].procedeDe, QStringLiteral("TE2;41"));

    // Without the date paid in, only the first entry.
    TTesoreria sinIngreso = Movimiento("150");
    sinIngreso.Codigo = 42;  // another movement: the database takes one entry per movement
    sinIngreso.Cartera = 1;
    EscribeTexto255(sinIngreso.CarteraCobroCuenta, QStringLiteral("4310"));
    ParAsiento a{2024, 0}, b{0, 0};
    Tesoreria(QStringLiteral("EMP1"), a, b, sinIngreso, d, 2);
    EXPECT_EQ(b.codigo, 0);
    EXPECT_EQ(Cuenta(e, "ASIENTOS"), 3);
}

// The two entries are not one unit: the first is already saved when the second is tried. primero
// must hold its code although the call ended in an error, so the caller can still tell which entry
// exists.
TEST(TesoreriaContable, SecondEntryFailureKeepsTheFirst)
{
    EntornoContable e;
    Plan(e);
    TTesoreria t = Movimiento("100");
    t.Cartera = 1;
    EscribeTexto255(t.CarteraCobroCuenta, QStringLiteral("4310"));
    t.Ingreso = Dia(2025, 1, 10); // no fiscal year 2025
    const TDetalleTesoreria d[] = {Vencimiento(1, 0, 2024, "A", 1, "100")};
    ParAsiento primero{2024, 0}, segundo{0, 0};
    EXPECT_EQ(Error([&] { Tesoreria(QStringLiteral("EMP1"), primero, segundo, t, d, 1); }),
              QStringLiteral("Error cambiando empresa: Ejercicio 2025 de la empresa EMP1 no localizado."));
    EXPECT_GE(primero.codigo, 2);
    EXPECT_EQ(Cuenta(e, "ASIENTOS"), 1);
    EXPECT_EQ(segundo.codigo, 0);
}

TEST(TesoreriaContable, RepostingKeepsCodeNumberAndOrder)
{
    EntornoContable e;
    Plan(e);
    TTesoreria t = Movimiento("100");
    const TDetalleTesoreria d[] = {Vencimiento(1, 0, 2024, "A", 1, "100")};
    ParAsiento primero{2024, 0}, segundo{0, 0};
    Tesoreria(QStringLiteral("EMP1"), primero, segundo, t, d, 1);
    const int codigo = primero.codigo;
    // Set directly in the table, so a reposting that reset or recalculated the order would be
    // noticed.
    e.ejecuta(QStringLiteral("UPDATE ASIENTOS SET ORDEN = 9 WHERE CODIGO = %1").arg(codigo));
    const int numero = Cabecera(e, "NUMERO", codigo).toInt();

    // Same code 41, so this is the same movement with another amount and a second invoice. primero
    // still holds the code from the first call, and that makes Tesoreria rewrite the entry instead
    // of adding one.
    TTesoreria otra = Movimiento("130");
    const TDetalleTesoreria d2[] = {Vencimiento(1, 0, 2024, "A", 1, "100"), Vencimiento(123, 0, 2024, "A", 4, "30")};
    Tesoreria(QStringLiteral("EMP1"), primero, segundo, otra, d2, 2);
    EXPECT_EQ(primero.codigo, codigo);
    EXPECT_EQ(Cabecera(e, "NUMERO", codigo).toInt(), numero);
    EXPECT_EQ(Cabecera(e, "ORDEN", codigo).toInt(), 9);
    const std::vector<Partida> p = Partidas(e, codigo);
    // The bank's 130 plus the customers' 100 and 30. Checked before the loop, which would pass on
    // an empty list.
    ASSERT_EQ(p.size(), 3u);
    // New line codes continue after the two the entry had; positions run from 1 again.
    for (const Partida& x : p) EXPECT_GT(x.codigo, 2);
    EXPECT_EQ(e.valor(QStringLiteral("SELECT MIN(POSICION) FROM PARTIDAS WHERE CODIGOASIENTO = %1").arg(codigo)).toInt(), 1);
    EXPECT_EQ(Cuenta(e, "ASIENTOS"), 1);
}

TEST(TesoreriaContable, RemittanceOfTwoCustomerReceipts)
{
    EntornoContable e;
    Plan(e);
    TRemesa r;
    InicializaHecho(r, hcRemesa);
    r.Codigo = 5;
    EscribeTexto255(r.CajaBanco, QStringLiteral("2"));
    r.FechaCargo = Dia(2024, 8, 1);
    r.Importe = Raw("50");
    TDetalleRemesa d[2] = {};
    d[0].Cliente = 1;
    d[0].Concepto = Ref(u"Recibo A/1");
    // Goes in parentheses after the concept. The second detail leaves it null and gets no
    // parentheses.
    d[0].ConceptoSContraparte = Ref(u"pedido 77");
    d[0].Importe = Raw("30");
    // Here the counterpart is given as a sub-account with Cliente at 0, and the name Cliente 123
    // expected below is found from it.
    d[1].SubcuentaContraparte = Ref(u"430000123");
    d[1].Concepto = Ref(u"Recibo A/2");
    d[1].Importe = Raw("20");
    // The year is an argument, and the 0 after it asks for a new entry, whose code is returned.
    const int codigo = Remesa(QStringLiteral("EMP1"), 2024, 0, r, d, 2);
    EXPECT_EQ(Lineas(e, codigo), (std::vector<Linea>{{"D", "572000002", "50.00"}, {"H", "430000001", "30.00"},
                                                     {"H", "430000123", "20.00"}}));
    const std::vector<Partida> p = Partidas(e, codigo);
    EXPECT_EQ(p[0].documento, QStringLiteral("Remesa 5"));
    EXPECT_EQ(p[1].concepto, QStringLiteral("Cobro Recibo A/1 (pedido 77)"));
    EXPECT_EQ(p[1].documento, QStringLiteral("Recibo A/1"));
    EXPECT_EQ(p[2].concepto, QStringLiteral("Cobro Recibo A/2"));
    EXPECT_EQ(LeeTexto255(r.ContrapartesNombre), QStringLiteral("Cliente Uno, Cliente 123"));
    EXPECT_EQ(LeeTexto255(r.CobroPago), QStringLiteral("Cobro"));
    EXPECT_EQ(Cabecera(e, "DESCRIPCION", codigo).toString(),
              QStringLiteral("Remesa 5 de Cobro fras. de Cliente Uno, Cliente 123"));

    // A supplier payment remittance: the bank is credited, the suppliers debited.
    TRemesa pago;
    InicializaHecho(pago, hcRemesa);
    pago.Codigo = 6;
    EscribeTexto255(pago.CajaBancoCuenta, QStringLiteral("572000003"));
    pago.FechaCargo = Dia(2024, 8, 2);
    pago.Importe = Raw("-70");
    TDetalleRemesa dp[1] = {};
    dp[0].Proveedor = 2;
    dp[0].Concepto = Ref(u"F-88");
    // The detail is negative like its total, unlike the treasury payment above with its positive
    // detail. The lines still show 70.00 without a sign.
    dp[0].Importe = Raw("-70");
    const int codigoPago = Remesa(QStringLiteral("EMP1"), 2024, 0, pago, dp, 1);
    EXPECT_EQ(Lineas(e, codigoPago), (std::vector<Linea>{{"D", "400000002", "70.00"}, {"H", "572000003", "70.00"}}));
    EXPECT_EQ(Partidas(e, codigoPago)[0].concepto, QStringLiteral("Pago F-88"));

    // Only the bank line when there are no details, saved unfinished; a detail without any
    // counterpart writes nothing (other remittances: the database takes one entry per remittance).
    pago.Codigo = 7;
    // The total is still -70, so the lone bank line falls on the credit side.
    const int soloBanco = Remesa(QStringLiteral("EMP1"), 2024, 0, pago, nullptr, 0);
    EXPECT_EQ(Lineas(e, soloBanco), (std::vector<Linea>{{"H", "572000003", "70.00"}}));
    EXPECT_EQ(Cabecera(e, "PORACABAR", soloBanco).toInt(), 1);
    TDetalleRemesa nadie[1] = {};
    nadie[0].Importe = Raw("-70");
    EXPECT_EQ(Error([&] { Remesa(QStringLiteral("EMP1"), 2024, 0, pago, nadie, 1); }),
              QStringLiteral("No se puede contabilizar la remesa por no tener indicada la contraparte alguno de los "
                             "movimientos incluidos."));
    EXPECT_EQ(Cuenta(e, "ASIENTOS"), 3);

    // A date outside the year of the argument is refused.
    pago.FechaCargo = Dia(2023, 12, 30);
    EXPECT_EQ(Error([&] { Remesa(QStringLiteral("EMP1"), 2024, 0, pago, dp, 1); }),
              QStringLiteral("La fecha del asiento debe pertenecer al año 2024."));
    EXPECT_EQ(Cuenta(e, "ASIENTOS"), 3);
}
