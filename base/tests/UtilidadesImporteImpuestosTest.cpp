/*
 * Checks the small table that gathers the taxable bases of a document by tax, and the totals
 * worked out from it. InicializaImpuestos frees the slots and must come first; AcumulaImpuesto
 * then finds or takes a slot for each line and adds its base. CalculaTotalesImpuestos reads the
 * filled table together with the discount, surcharge, withholding and disbursements. Slots are
 * numbered 1 to 4, while Tramos is an array from 0, so slot 1 becomes Tramos[0].
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "base/Excepciones.h"
#include "base/UtilidadesImporteImpuestos.h"
#include "base/UtilidadesImporteImpuestosTotales.h"

namespace {
Currency C(const char* s) { return *Currency::parse(s); }
} // namespace

TEST(TImporteImpuestos, SlotsInOrderOfFirstAppearance)
{
    TImporteImpuestos imp;
    InicializaImpuestos(imp);
    EXPECT_EQ(AcumulaImpuesto(imp, 1, C("21"), C("100")), 1);
    EXPECT_EQ(AcumulaImpuesto(imp, 1, C("10"), C("50")), 2);
    // The pair is already in slot 1, so no slot is taken and the base grows to 100 + 30.5 = 130.5.
    EXPECT_EQ(AcumulaImpuesto(imp, 1, C("21"), C("30.5")), 1);
    EXPECT_EQ(AcumulaImpuesto(imp, 1, C("4"), C("8")), 3);
    EXPECT_EQ(imp[1].Base, C("130.5"));
    EXPECT_EQ(imp[2].Base, C("50"));
    EXPECT_EQ(imp[3].TipoIVA, C("4"));
    EXPECT_TRUE(imp[4].libre());
    EXPECT_EQ(imp[4].TipoImpuesto, -1);
    EXPECT_EQ(imp[4].Base, Currency());
    // Both ends are tried, because an index counted from 0 would accept 0 and one without an upper
    // bound would accept 5.
    EXPECT_THROW(imp[0], std::out_of_range);
    EXPECT_THROW(imp[5], std::out_of_range);
}

TEST(TImporteImpuestos, PairIsTaxTypeAndRate)
{
    TImporteImpuestos imp;
    InicializaImpuestos(imp);
    EXPECT_EQ(AcumulaImpuesto(imp, 1, C("21"), C("10")), 1);
    // The same rate under another tax type is a different pair and takes its own slot.
    EXPECT_EQ(AcumulaImpuesto(imp, 2, C("21"), C("10")), 2);
    // A rate of 0 is a real bracket, not a free slot.
    EXPECT_EQ(AcumulaImpuesto(imp, 1, C("0"), C("5")), 3);
    EXPECT_FALSE(imp[3].libre());
    EXPECT_EQ(AcumulaImpuesto(imp, 1, C("0"), C("5")), 3);
    EXPECT_EQ(imp[3].Base, C("10"));
    EXPECT_TRUE(ExisteTipoImpuesto(imp, 2));
    EXPECT_FALSE(ExisteTipoImpuesto(imp, 3));
    EXPECT_FALSE(ExisteTipoImpuesto(imp, -1)); // free slots hold no tax type
}

TEST(TImporteImpuestos, FifthPairRaisesAndLeavesTheSlots)
{
    TImporteImpuestos imp;
    InicializaImpuestos(imp);
    // Fills the four slots, the last with rate 0, so that the next new pair finds none free.
    for (int rate : {21, 10, 4, 0}) AcumulaImpuesto(imp, 1, Currency::fromInt(rate), C("1"));
    try {
        AcumulaImpuesto(imp, 1, C("5"), C("1"));
        FAIL() << "a fifth pair must raise";
    } catch (const EVelmora& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Demasiados tipos de impuesto en un mismo documento."));
    }
    // Looking up a pair not yet in the table needs a free slot too, so it throws like the
    // accumulation does.
    EXPECT_THROW(IndiceImpuesto(imp, 2, C("21")), EVelmora);
    // A repeat of one of the four still accumulates.
    EXPECT_EQ(AcumulaImpuesto(imp, 1, C("4"), C("2")), 3);
    // 1 from the loop plus 2 from the repeat; the refused fifth pair added nothing.
    EXPECT_EQ(imp[3].Base, C("3"));
    EXPECT_EQ(IndiceImpuesto(imp, 1, C("0")), 4);
    InicializaImpuestos(imp);
    for (int n = 1; n <= 4; ++n) EXPECT_TRUE(imp[n].libre());
    EXPECT_EQ(IndiceImpuesto(imp, 7, C("7")), 1);
}

TEST(TImporteImpuestos, FreeSlotMarkIsNotALineRate)
{
    TImporteImpuestos imp;
    InicializaImpuestos(imp);
    // A slot stored with rate -1 would look free and be taken over by the next pair, so the rate
    // is refused before the table changes.
    EXPECT_THROW(AcumulaImpuesto(imp, 1, C("-1"), C("10")), EVelmora);
    EXPECT_TRUE(imp[1].libre());
    EXPECT_EQ(imp[1].Base, Currency());
}

TEST(CalculaTotalesImpuestos, BracketsDiscountSurchargeWithholdingAndDisbursements)
{
    TImporteImpuestos imp;
    InicializaImpuestos(imp);
    AcumulaImpuesto(imp, 1, C("21"), C("100.005"));
    AcumulaImpuesto(imp, 1, C("10"), C("33.33"));
    AcumulaImpuesto(imp, 1, C("0"), C("20"));
    DatosTotalesImpuestos datos;
    // Discount, surcharge and withholding are percentages; the disbursements are an amount of
    // money.
    datos.Descuento = C("10");
    datos.RE = C("5.2");
    datos.Retencion = C("15");
    datos.Suplidos = C("12.345");
    const TotalesImpuestos t = CalculaTotalesImpuestos(imp, datos);

    const TramoTotales& a = t.Tramos[0];
    EXPECT_TRUE(a.Usado);
    // This is 100.005 rounded for display. The discount and the base below start from the
    // unrounded 100.005, not from 100.01.
    EXPECT_EQ(a.Subtotal, C("100.01"));
    EXPECT_EQ(a.DescuentoImporte, C("10"));   // 10.0005 -> 10.0005 -> 10.00
    EXPECT_EQ(a.Base, C("90"));               // 90.0045 -> 90.00
    EXPECT_EQ(a.IVA, C("18.9"));
    EXPECT_EQ(a.RE, C("4.68"));
    const TramoTotales& b = t.Tramos[1];
    EXPECT_EQ(b.Subtotal, C("33.33"));
    EXPECT_EQ(b.DescuentoImporte, C("3.33"));  // 3.333
    EXPECT_EQ(b.Base, C("30"));                // 29.997
    // 10 % of the rounded base 30; the surcharge below is 5.2 % of the same 30.
    EXPECT_EQ(b.IVA, C("3"));
    EXPECT_EQ(b.RE, C("1.56"));
    const TramoTotales& c = t.Tramos[2];
    EXPECT_EQ(c.TipoIVA, C("0"));
    EXPECT_EQ(c.Base, C("18"));
    EXPECT_EQ(c.IVA, Currency());
    EXPECT_EQ(c.RE, Currency()); // no surcharge on a 0 % bracket
    EXPECT_FALSE(t.Tramos[3].Usado);

    // The rounded figures need not subtract exactly: 153.34 - 15.33 is 138.01, while the taxable
    // base is the sum of the bracket bases, 90 + 30 + 18 = 138.
    EXPECT_EQ(t.Subtotal, C("153.34"));
    EXPECT_EQ(t.DescuentoImporte, C("15.33"));
    EXPECT_EQ(t.BaseImponible, C("138"));
    EXPECT_EQ(t.IVATotal, C("21.9"));
    EXPECT_EQ(t.RETotal, C("6.24"));
    // 15 % of the base 138 alone, without the taxes.
    EXPECT_EQ(t.RetencionTotal, C("20.7"));
    EXPECT_EQ(t.TotalSuplido, C("12.35"));
    // 138 + 21.90 + 6.24 - 20.70 + 12.345 = 157.785 -> 157.79
    EXPECT_EQ(t.Total, C("157.79"));
    EXPECT_EQ(t.TotalImpuesto(1), C("21.9"));
    // A tax type with no bracket in the document gives zero.
    EXPECT_EQ(t.TotalImpuesto(2), Currency());

    // The withholding is now taken on the base plus the taxes, so it grows and the total falls.
    datos.RetencionSobreImpuestos = true;
    const TotalesImpuestos t2 = CalculaTotalesImpuestos(imp, datos);
    // (138 + 21.90 + 6.24) × 15 % = 24.921 -> 24.92
    EXPECT_EQ(t2.RetencionTotal, C("24.92"));
    // 138 + 21.90 + 6.24 - 24.92 + 12.345 = 153.565, rounded to 153.57.
    EXPECT_EQ(t2.Total, C("153.57"));
}

TEST(CalculaTotalesImpuestos, EmptyDocumentIsDisbursementsOnly)
{
    TImporteImpuestos imp;
    InicializaImpuestos(imp);
    DatosTotalesImpuestos datos;
    datos.Suplidos = C("50");
    const TotalesImpuestos t = CalculaTotalesImpuestos(imp, datos);
    // With the slots still free no bracket is marked as used, and the total is the 50 of
    // disbursements.
    for (const TramoTotales& tr : t.Tramos) EXPECT_FALSE(tr.Usado);
    EXPECT_EQ(t.BaseImponible, Currency());
    EXPECT_EQ(t.Total, C("50"));
}

TEST(CalculaTotalesImpuestos, ProductsKeepFourDecimalsBeforeRounding)
{
    // 0.05 × 10 % = 0.005 exactly: rounded half away from zero to 0.01, not lost.
    TImporteImpuestos imp;
    InicializaImpuestos(imp);
    AcumulaImpuesto(imp, 1, C("10"), C("0.05"));
    // The empty braces give default data, with no discount, surcharge, withholding or
    // disbursements.
    const TotalesImpuestos t = CalculaTotalesImpuestos(imp, {});
    EXPECT_EQ(t.Tramos[0].IVA, C("0.01"));
    EXPECT_EQ(t.Total, C("0.06"));
}
