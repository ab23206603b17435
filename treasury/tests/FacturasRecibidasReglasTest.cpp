// Plain rules of received invoices: concept templates, brackets and totals, the operation date
// of intra-community issuers and the SII period limits.
#include <gtest/gtest.h>

#include "base/Excepciones.h"
#include "sales/FacturaTotales.h"
#include "sales/PeriodoSII.h"
#include "treasury/FacturasRecibidasReglas.h"

namespace {

// Checks the calculation rules of received invoices on values built in place, with no database or
// session. A concept template takes its data from named table rows; invoice lines plus a header
// become brackets, VAT, withholding and a total; dates and SII periods are moved inside their
// limits. The functions under test share no state here, so the tests can run in any order. Amounts
// are written as text and parsed by d(), which dereferences the result at once and therefore needs
// a valid number.
Currency d(const char* s) { return *Currency::parse(s); }

// Stands for one trip with one line: each entry pairs a table name with its column values, and a
// placeholder such as [TRANSPORTE.CODIGO] picks 1532 from it. PESO is held as a Currency, which is
// why it comes out as "2,5" with a decimal comma, while the year and code come out as plain
// integers.
const TFilasPlantilla kViaje{
    {QStringLiteral("TRANSPORTE"),
     {{"ANO", 2024}, {"CODIGO", 1532}, {"POBCARGA", QStringLiteral("Valencia")}, {"POBDESCARGA", QStringLiteral("Madrid")},
      {"ORDERCLIENTE", QStringLiteral("PO-77")}, {"PESO", QVariant::fromValue(d("2.5"))}}},
    {QStringLiteral("TRANSPORTELINEA"), {{"CONCEPTO", QStringLiteral("Contenedor 40'")}}}};

TEST(PlantillasConcepto, ExpandeLasPlantillasPorDefecto)
{
    EXPECT_EQ(ExpandeConcepto(kPlantillaViajeSimple, kViaje).texto, "Transporte 2024/1532    Valencia - Madrid ref. PO-77");
    EXPECT_EQ(ExpandeConcepto(kPlantillaViajeDetallada, kViaje).texto, "Transporte 2024/1532 - Contenedor 40'");
    const TFilasPlantilla grupaje{{QStringLiteral("GRUPAJE"), {{"ANO", 2024}, {"CODIGO", 8}, {"REFERENCIA", QStringLiteral("G-8")}}}};
    EXPECT_EQ(ExpandeConcepto(kPlantillaGrupaje, grupaje).texto, "Grupaje 2024/8 ref. G-8");
}

TEST(PlantillasConcepto, CasosDeLaExpansion)
{
    struct Caso {
        const char* plantilla;
        const char* texto;
        bool error;
    } casos[] = {
        {"Viaje [TRANSPORTE.CODIGO] [CLIENTE.NOMBRE]", "Viaje 1532 ", false},   // another table adds nothing
        {"Viaje [transporte.codigo]", "Viaje ", false},                         // the table name is exact
        {"Viaje [TRANSPORTE.codigo]", "Viaje 1532", false},                     // the column is not
        {"[CODIGO] sin tabla", " sin tabla", false},
        {"Peso [TRANSPORTE.PESO] t", "Peso 2,5 t", false},
        {"Antes [TRANSPORTE.NOEXISTE] después", "Antes ", true},                  // stops at the unknown column
        {"Abierto [TRANSPORTE.CODIGO", "Abierto ", false},                      // an unclosed "[" ends the text
        {"", "", false},
    };
    for (const Caso& c : casos) {
        const TConceptoExpandido r = ExpandeConcepto(QString::fromUtf8(c.plantilla), kViaje);
        EXPECT_EQ(r.texto, QString::fromUtf8(c.texto)) << c.plantilla;
        // An expansion that fails returns both the error and the text built before it, so the two
        // are compared separately: the unknown column leaves "Antes " and drops the word after the
        // placeholder.
        EXPECT_EQ(!r.error.isEmpty(), c.error) << c.plantilla;
    }
}

// Brackets are filled by the first appearance of a rate: 21 takes the first and 10 the second, and
// the later 21 line joins the first. There 100 + 30 = 130, less 10% is 117, and 21% of that is
// 24.57. The disbursement of 12 takes no bracket and no discount, so the total is 162 + 29.07 + 12
// = 203.07. The deductible SII quota stays unset because no line is marked as not deductible.
TEST(TotalesRecibidas, TramosPorOrdenDeAparicionConDescuento)
{
    TCabeceraRecibida c;
    c.descuento = d("10");
    const TTotalesRecibida t = CalculaTotalesRecibida(
        {{d("100"), 1, d("21"), false, true}, {d("50"), 1, d("10"), false, true}, {d("30"), 1, d("21"), false, true},
         {d("12"), 1, d("0"), true, true}},
        c, {1, 2, 3});
    ASSERT_TRUE(t.tramos[0] && t.tramos[1]);
    EXPECT_FALSE(t.tramos[2]);
    EXPECT_EQ(t.tramos[0]->tipoIva, d("21"));
    EXPECT_EQ(t.tramos[0]->subtotal, d("130"));
    EXPECT_EQ(t.tramos[0]->base, d("117"));
    EXPECT_EQ(t.tramos[0]->iva, d("24.57"));
    EXPECT_EQ(t.tramos[1]->base, d("45"));
    EXPECT_EQ(t.tramos[1]->iva, d("4.5"));
    EXPECT_EQ(t.subtotal, d("180"));
    EXPECT_EQ(t.baseImponible, d("162"));
    EXPECT_EQ(t.totalSuplido, d("12"));
    EXPECT_EQ(t.ivaTotal, d("29.07"));
    EXPECT_EQ(t.total, d("203.07"));   // base + VAT + disbursement
    EXPECT_EQ(t.totalImpuesto.value(2), Currency());
    EXPECT_FALSE(t.siiCuotaDeducible);
}

// Two lines of 100 at 21% give a base of 200 and VAT of 42. A 15% withholding on the base is 30,
// so 242 - 30 = 212; on base plus VAT it is 15% of 242 = 36.3, leaving 205.7. The second line is
// not deductible, which is what makes the SII quota present.
TEST(TotalesRecibidas, InversionRetencionYNoDeducible)
{
    const QList<TLineaRecibida> lineas{{d("100"), 1, d("21"), false, true}, {d("100"), 1, d("21"), false, false}};
    struct Caso {
        bool inversion, retencionConImpuestos;
        const char* retencion;
        const char* total;
        const char* retencionTotal;
    } casos[] = {
        {false, false, "0", "242", "0"},
        {true, false, "0", "200", "0"},        // reverse charge: VAT computed, left out of TOTAL
        {false, false, "15", "212", "30"},
        {false, true, "15", "205.7", "36.3"},  // withholding on base plus VAT
    };
    for (const Caso& k : casos) {
        TCabeceraRecibida c;
        c.inversionSujetoPasivo = k.inversion;
        c.retencionImpuestosIncluidos = k.retencionConImpuestos;
        c.retencion = d(k.retencion);
        const TTotalesRecibida t = CalculaTotalesRecibida(lineas, c, {1});
        EXPECT_EQ(t.ivaTotal, d("42")) << k.total;
        EXPECT_EQ(t.total, d(k.total));
        EXPECT_EQ(t.retencionTotal, d(k.retencionTotal));
        ASSERT_TRUE(t.siiCuotaDeducible);
        EXPECT_EQ(*t.siiCuotaDeducible, d("21"));   // the deductible line's VAT only
        EXPECT_EQ(t.totalDeducible, d("100"));
    }
}

// Five lines with five different rates, the zero rate among them, raise EVelmora instead of
// dropping a rate or merging it into another bracket.
TEST(TotalesRecibidas, UnQuintoTipoSeRechaza)
{
    QList<TLineaRecibida> lineas;
    for (const char* iva : {"21", "10", "4", "0", "5"}) lineas << TLineaRecibida{d("10"), 1, d(iva), false, true};
    EXPECT_THROW(CalculaTotalesRecibida(lineas, {}, {1}), EVelmora);
}

// With the setting on, the price is per tonne: 2.5 / 1000 x 100 = 0.25 instead of 250. The unit is
// compared exactly, so "kg" in lower case is still charged per unit.
TEST(LineasRecibidas, KilosPorToneladaSegunLaEmpresa)
{
    TAjustesFactura a;
    a.decimalesLinea = 2;
    EXPECT_EQ(CalculaImportesLinea(d("2.5").toDouble(), QStringLiteral("Kg"), 100, {}, {}, a).subtotal, d("250"));
    a.kgComoTn = true;
    EXPECT_EQ(CalculaImportesLinea(d("2.5").toDouble(), QStringLiteral("Kg"), 100, {}, {}, a).subtotal, d("0.25"));
    EXPECT_EQ(CalculaImportesLinea(d("2.5").toDouble(), QStringLiteral("kg"), 100, {}, {}, a).subtotal, d("250"));
}

// Once the limit day has passed, the count starts on the first of the previous month; up to and
// including that day, a month earlier. With day 15, 20 March gives 1 February and 10 March gives 1
// January.
TEST(Operacion349, PrimerDiaQueAunCuenta)
{
    EXPECT_EQ(InicioPeriodo349(QDate(2024, 3, 20), 15), QDate(2024, 2, 1));
    EXPECT_EQ(InicioPeriodo349(QDate(2024, 3, 10), 15), QDate(2024, 1, 1));
    EXPECT_EQ(InicioPeriodo349(QDate(2024, 3, 15), 15), QDate(2024, 1, 1));   // the limit day itself still counts
    EXPECT_EQ(InicioPeriodo349(QDate(2024, 1, 10), 15), QDate(2023, 11, 1));  // across the year
    EXPECT_EQ(InicioPeriodo349(QDate(2024, 1, 20), 15), QDate(2023, 12, 1));
}

// The year is brought inside its limits first and the period is then compared with the bound of
// the resulting year: 2022-03 becomes 2023 and, as 03 is below 07, ends as 2023-07. Year and
// period are changed in place, and the return value tells whether either one moved.
TEST(PeriodoSII, LimitesDeLaEmpresa)
{
    const TLimitesSII l{2023, 2024, QStringLiteral("07"), QStringLiteral("06")};
    struct Caso {
        int ejercicio;
        const char* periodo;
        int ejercicioFinal;
        const char* periodoFinal;
        bool cambia;
    } casos[] = {
        {2022, "11", 2023, "11", true},   // the year is raised; November lies within 2023's limits
        {2022, "03", 2023, "07", true},
        {2024, "09", 2024, "06", true},
        {2025, "01", 2024, "01", true},
        {2023, "08", 2023, "08", false},
        {2023, "3T", 2023, "07", true},   // not a number: below any minimum
    };
    for (const Caso& c : casos) {
        int e = c.ejercicio;
        QString p = QString::fromLatin1(c.periodo);
        EXPECT_EQ(LimitaPeriodoSII(e, p, l), c.cambia) << c.ejercicio << c.periodo;
        EXPECT_EQ(e, c.ejercicioFinal);
        EXPECT_EQ(p, QString::fromLatin1(c.periodoFinal));
    }
    int e = 2010;
    QString p = QStringLiteral("01");
    EXPECT_FALSE(LimitaPeriodoSII(e, p, {}));   // no limits set
}

} // namespace
