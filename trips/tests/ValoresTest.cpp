// Movement kinds and the margin and commission of a trip.
#include <gtest/gtest.h>

#include "base/Excepciones.h"
#include "trips/ViajeMovimiento.h"
#include "trips/ViajeTotales.h"

namespace {

// Dereferences the parse result directly, so every literal passed in must be a valid amount.
Currency dinero(const char* s) { return *Currency::parse(s); }

TEST(Movimientos, CodigosSeLeenSinDistinguirMayusculas)
{
    // CanExp and Cancel are two spellings of one movement, so reading a code and writing it back
    // need not return the original text.
    const struct {
        const char* codigo;
        TViajeMovimiento movimiento;
    } casos[] = {
        {"Export", TViajeMovimiento::vmExport}, {"export", TViajeMovimiento::vmExport}, {"EXPORT", TViajeMovimiento::vmExport},
        {"Import", TViajeMovimiento::vmImport}, {"Extend", TViajeMovimiento::vmExtend}, {"transb", TViajeMovimiento::vmTransb},
        {"Trasla", TViajeMovimiento::vmTrasla}, {"CanExp", TViajeMovimiento::vmCanExp}, {"Cancel", TViajeMovimiento::vmCanExp},
        {"cancel", TViajeMovimiento::vmCanExp}, {"ExpIVA", TViajeMovimiento::vmExpIVA}, {"impiva", TViajeMovimiento::vmImpIVA},
    };
    for (const auto& c : casos)
        EXPECT_EQ(TViaje::StringToViajeMovimiento(QString::fromLatin1(c.codigo)), c.movimiento) << c.codigo;
}

TEST(Movimientos, TextosDeCadaTipo)
{
    // Position is the key: entry i must be the text of the enumerator whose value is i, so
    // reordering the enum breaks this table.
    const char* textos[] = {"Export", "Import", "Extend", "Transbordo", "Traslado", "Cancelación exp.", "Export con IVA",
                            "Import sin IVA"};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(TViaje::ViajeMovimientoToString(static_cast<TViajeMovimiento>(i)), QString::fromUtf8(textos[i]));
    // The stored code and the display text coincide only for the first three.
    EXPECT_EQ(TViaje::CodigoMovimiento(TViajeMovimiento::vmTransb), QStringLiteral("Transb"));
}

TEST(Movimientos, CodigoDesconocido)
{
    // Matching is on the whole code: a display text, an empty string, a prefix and a trailing
    // space are each rejected, so input is not trimmed.
    for (const char* codigo : {"Transbordo", "", "Exp", "Export "}) {
        try {
            TViaje::StringToViajeMovimiento(QString::fromUtf8(codigo));
            // Reached only when nothing was thrown; it records the failure and lets the remaining
            // codes run.
            ADD_FAILURE() << codigo;
        } catch (const EVelmora& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Tipo de movimiento de transporte desconocido."));
        }
    }
    // Valid values run from 0 to 7, so 8 is the first one past the end.
    EXPECT_THROW(TViaje::ViajeMovimientoToString(static_cast<TViajeMovimiento>(8)), EVelmora);
}

TEST(Movimientos, TextoDeUnValorGuardado)
{
    EXPECT_EQ(TViaje::ViajeMovimientoToString(QVariant(QStringLiteral("CanExp"))).toString(), QStringLiteral("Cancelación exp."));
    // Unlike the string parser, the QVariant overload does not throw: null, empty and unknown
    // codes come back as a null variant.
    EXPECT_TRUE(TViaje::ViajeMovimientoToString(QVariant()).isNull());
    EXPECT_TRUE(TViaje::ViajeMovimientoToString(QVariant(QString())).isNull());
    EXPECT_TRUE(TViaje::ViajeMovimientoToString(QVariant(QStringLiteral("Transbordo"))).isNull());
}

TEST(Margen, ModosDeCalculo)
{
    // Distinct amounts show which terms each mode takes: mode 1 gives 1000 - 600 - 100 = 300, mode
    // 2 leaves out the driver (400), mode 3 leaves out the carrier (900), and mode 4 takes the 50
    // of expenses off mode 1 (250).
    TDatosMargen d;
    d.baseImponible = dinero("1000");
    d.comisionTransportista = dinero("600");
    d.comisionConductor = dinero("100");
    d.importeGastos = dinero("50");
    d.importeIncidencias = dinero("30");
    d.importeIncidenciasTransportista = dinero("10");
    d.descuentoRappel = dinero("2");
    const struct {
        int modo;
        const char* margen;
    } casos[] = {{1, "300"}, {2, "400"}, {3, "900"}, {4, "250"}, {5, "420"}, {6, "400"}};
    for (const auto& c : casos) {
        const TMargenViaje m = CalculaMargen(d, c.modo, 0, Currency(), nullptr);
        // Must stop the test here, because the next line dereferences the margin.
        ASSERT_TRUE(m.margen) << c.modo;
        EXPECT_EQ(*m.margen, dinero(c.margen)) << c.modo;
    }
    // An unknown mode yields an empty margin, not zero.
    EXPECT_FALSE(CalculaMargen(d, 7, 0, Currency(), nullptr).margen);
    // Profit is a percentage of the taxable base: 300 / 1000 = 30. With a zero base the result is
    // 0 instead of a division by zero.
    EXPECT_DOUBLE_EQ(CalculaMargen(d, 1, 0, Currency(), nullptr).porcentajeBeneficio, 30.0);
    d.baseImponible = Currency();
    EXPECT_DOUBLE_EQ(CalculaMargen(d, 1, 0, Currency(), nullptr).porcentajeBeneficio, 0.0);
}

TEST(Margen, UsuarioCompartidoSeQuedaLaMitad)
{
    TDatosMargen d;
    d.baseImponible = dinero("1000");
    // The odd cent forces four decimals: the margin is 299.99, 10 percent of it is 29.999, and the
    // shared halves are 149.995 and 14.9995, with no rounding.
    d.comisionTransportista = dinero("700.01");
    const TMargenViaje solo = CalculaMargen(d, 2, 1, Currency::fromInt(10), nullptr);
    EXPECT_EQ(solo.comision, dinero("29.999"));
    EXPECT_EQ(solo.margenUsuario, dinero("299.99"));
    EXPECT_EQ(solo.comisionUsuario, solo.comision);
    d.usuarioCompartido = true;
    const TMargenViaje compartido = CalculaMargen(d, 2, 1, Currency::fromInt(10), nullptr);
    EXPECT_EQ(compartido.margenUsuario, dinero("149.995"));
    EXPECT_EQ(compartido.comisionUsuario, dinero("14.9995"));
}

TEST(Margen, LineaPorModo)
{
    EXPECT_EQ(*CalculaMargenLinea(dinero("100"), dinero("60"), dinero("10"), 1), dinero("30"));
    EXPECT_EQ(*CalculaMargenLinea(dinero("100"), dinero("60"), dinero("10"), 2), dinero("40"));
    EXPECT_EQ(*CalculaMargenLinea(dinero("100"), dinero("60"), dinero("10"), 3), dinero("90"));
    // Mode 6 has a result for a whole trip but none for a single line.
    EXPECT_FALSE(CalculaMargenLinea(dinero("100"), dinero("60"), dinero("10"), 6));
}

} // namespace
