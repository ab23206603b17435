// Plain-value pieces of the trip rules: order fields and display texts, container numbers,
// exchange rates, the date window, price columns of a load type and the chargeable weight.
#include <gtest/gtest.h>

#include <QLocale>

#include "core/Empresa.h"
#include "base/UtilidadesFormato.h"
#include "trips/CamposImpresion.h"
#include "trips/ReglasCabecera.h"
#include "trips/ReglasLineas.h"
#include "trips/ValoracionTarifa.h"

namespace {

// Unwraps the parse result without checking it, so the literal passed in has to be a valid amount.
Currency dinero(const char* s) { return *Currency::parse(s); }

TEST(CamposImpresion, DireccionDelTransportistaYCargador)
{
    // The street kind and the number drop out when empty, and "Nº" goes with the number. Whatever
    // is written keeps its trailing space, while three empty parts give an empty text.
    EXPECT_EQ(TransDireccionCompleta("C/", "Mayor", ""), QStringLiteral("C/ Mayor "));
    EXPECT_EQ(TransDireccionCompleta("", "Mayor", "5"), QStringLiteral("Mayor Nº 5 "));
    EXPECT_EQ(TransDireccionCompleta("", "", ""), QString());

    TAjustesEmpresa e;
    e.EmpresaTransportistaPropietario = 9;
    e.EmpresaNombre = QStringLiteral("Transportes Velmora");
    e.EmpresaCIF = QStringLiteral("B12345678");
    const Cargador cliente{QStringLiteral("Naranjas SA"), {}, {}, {}, {}, {}, QStringLiteral("A0000000")};
    // Carrier 9 is the one set as the company's own, so the customer stands as shipper; with
    // carrier 8 the company takes that place, name and NIF included.
    EXPECT_EQ(CargadorOrden(e, 9, cliente).nombre, QStringLiteral("Naranjas SA"));
    EXPECT_EQ(CargadorOrden(e, 8, cliente).nombre, QStringLiteral("Transportes Velmora"));
    EXPECT_EQ(CargadorOrden(e, 8, cliente).nif, QStringLiteral("B12345678"));
    e.EmpresaTransportistaPropietario = 0;
    // Zero equals zero here, yet the company is still the shipper: an owner left at 0 means none
    // is set and must not count as a match.
    EXPECT_EQ(CargadorOrden(e, 0, cliente).nombre, QStringLiteral("Transportes Velmora"));
}

TEST(CamposImpresion, PrecintoYHorario)
{
    for (const char* m : {"Export", "EXPIVA"}) EXPECT_EQ(PrecintoCliente(m, "P1", "A1"), QStringLiteral("A1")) << m;
    for (const char* m : {"Import", ""}) EXPECT_EQ(PrecintoCliente(m, "P1", "A1"), QStringLiteral("P1")) << m;
    EXPECT_EQ(DireccionConHorario("Muelle 3", QStringLiteral("8-14")), QStringLiteral("Muelle 3\rHorario: 8-14"));
    EXPECT_EQ(DireccionConHorario("Muelle 3", QVariant()), QStringLiteral("Muelle 3"));
}

TEST(CamposImpresion, ImportesYCantidades)
{
    // The default locale belongs to the whole process, so it is put back to C at the end of the
    // test; the later tests would otherwise format with Spanish separators.
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
    const QVariant importe = QVariant::fromValue(dinero("1234.5678"));
    EXPECT_EQ(TextoImporte(importe, 2, false), FormateaImporte(dinero("1234.57"), FormatoFlotante::Numero, 2));
    // The last argument decides what a null amount becomes: blank text when true, a formatted zero
    // when false.
    EXPECT_EQ(TextoImporte(QVariant(), 2, true), QString());
    EXPECT_EQ(TextoImporte(QVariant(), 2, false), FormateaImporte(Currency(), FormatoFlotante::Numero, 2));
    EXPECT_EQ(TextoCantidadMostrar(QVariant::fromValue(dinero("12.5"))), QStringLiteral("12,5"));
    EXPECT_EQ(TextoCantidadMostrar(QVariant::fromValue(dinero("12500"))), QStringLiteral("12.500"));
    EXPECT_EQ(TextoCantidadMostrar(QVariant()), QString());
    QLocale::setDefault(QLocale::c());
}

TEST(Contenedor, MatriculasYSusAvisos)
{
    const QString una = QStringLiteral("La matrícula del contenedor no es válida.");
    struct Caso {
        const char* valor;
        QStringList avisos;
    };
    // The check digit comes from a weighted sum modulo 11. CSQU305438 sums to 6185, which leaves
    // 3, so a final 4 fails. MSKU000008 sums to 4520, which leaves 10 and is written as 0. With
    // several numbers in the field, the message names the one that fails.
    for (const Caso& c : {Caso{"CSQU3054383", {}}, Caso{"CSQU3054384", {una}},
                          Caso{"CSQU3054383/CSQU3054384", {QStringLiteral("La matrícula del contenedor CSQU3054384 no es válida.")}},
                          Caso{"ABC-CSQU3054384", {QStringLiteral("La matrícula del contenedor ABC no es válida."),
                                                   QStringLiteral("La matrícula del contenedor CSQU3054384 no es válida.")}},
                          Caso{"MSKU0000080 CSQU3054383", {}}})
        EXPECT_EQ(AvisosMatriculaContenedor(QString::fromLatin1(c.valor)), c.avisos) << c.valor;
}

TEST(Divisas, CambioMitadAParYTotalDeDosDecimales)
{
    EXPECT_EQ(CambioDivisa(dinero("1"), dinero("32")), dinero("0.0312"));     // 0.03125
    EXPECT_EQ(CambioDivisa(dinero("3"), dinero("32")), dinero("0.0938"));     // 0.09375
    EXPECT_EQ(CambioDivisa(dinero("100"), dinero("3")), dinero("33.3333"));
    // The total is the amount divided by the rate: 100 / 0.3 = 333.333, cut to two decimals.
    EXPECT_EQ(TotalDivisa(dinero("100"), dinero("0.3")), dinero("333.33"));
    EXPECT_EQ(TotalDivisa(dinero("0.05"), dinero("2")), dinero("0.03"));      // 0.025 away from zero
    EXPECT_EQ(TotalDivisa(dinero("-0.05"), dinero("2")), dinero("-0.03"));
    // One rounding: 1.004999 would give 1.01 if rounded twice.
    EXPECT_EQ(TotalDivisa(dinero("1.0049"), dinero("1")), dinero("1"));
}

TEST(Fechas, VentanaDeDias)
{
    TAjustesEmpresa e;
    const QDate hoy(2026, 3, 10);
    EXPECT_TRUE(FechaFueraDeLimite(e, QDateTime(QDate(2030, 1, 1), QTime()), hoy).isEmpty());
    e.EmpresaViajeFechaCDMaxDias = 3;
    const QString texto = QStringLiteral("La fecha indicada excede los 3 días establecidos como límite.");
    // The upper edge is the midnight that opens the third day, so 10:00 on that same day is
    // already outside. The lower edge is the midnight of 7 March, and one minute before it is
    // refused.
    EXPECT_TRUE(FechaFueraDeLimite(e, QDateTime(QDate(2026, 3, 13), QTime(0, 0)), hoy).isEmpty());
    EXPECT_EQ(FechaFueraDeLimite(e, QDateTime(QDate(2026, 3, 13), QTime(10, 0)), hoy), texto);
    EXPECT_EQ(FechaFueraDeLimite(e, QDateTime(QDate(2026, 3, 14), QTime(0, 0)), hoy), texto);
    EXPECT_TRUE(FechaFueraDeLimite(e, QDateTime(QDate(2026, 3, 7), QTime(0, 0)), hoy).isEmpty());
    EXPECT_EQ(FechaFueraDeLimite(e, QDateTime(QDate(2026, 3, 6), QTime(23, 59)), hoy), texto);
}

TEST(Valoracion, ColumnaDelTipoDeCargaYPesoFacturable)
{
    TAjustesEmpresa e;
    e.EmpresaColumnasTarifas = 3;
    e.TituloTarifa[1] = QStringLiteral("General");
    e.TituloTarifa[2] = QStringLiteral("Frigo");
    e.TituloTarifa[3] = QStringLiteral("Urgente");
    e.TituloTarifa[4] = QStringLiteral("Fuera de uso");
    EXPECT_EQ(TValoracionTarifa::TipoCargaCampoTarifa(e, "Urgente"), QStringLiteral("IMPORTE3"));
    EXPECT_EQ(TValoracionTarifa::TipoCargaCampoTarifa(e, "General"), QStringLiteral("IMPORTE"));
    // Only the first three columns are in use, so the title in position 4 is ignored and the price
    // falls back to the first column, as it does for an unknown or empty title.
    EXPECT_EQ(TValoracionTarifa::TipoCargaCampoTarifa(e, "Fuera de uso"), QStringLiteral("IMPORTE"));
    EXPECT_EQ(TValoracionTarifa::TipoCargaCampoTarifa(e, "Otra"), QStringLiteral("IMPORTE"));
    EXPECT_EQ(TValoracionTarifa::TipoCargaCampoTarifa(e, ""), QStringLiteral("IMPORTE"));

    EXPECT_EQ(TValoracionTarifa::PesoFacturable(dinero("1000"), dinero("5"), std::nullopt, 0), dinero("1000"));
    // The larger of the real weight and the converted one wins: 5 × 333.333 = 1666.665, rounded to
    // 1666.67, beats 1000. In the next case 5 × 333 = 1665 stays below 2000.
    EXPECT_EQ(TValoracionTarifa::PesoFacturable(dinero("1000"), dinero("5"), dinero("333.333"), 2), dinero("1666.67"));
    EXPECT_EQ(TValoracionTarifa::PesoFacturable(dinero("2000"), dinero("5"), dinero("333"), 2), dinero("2000"));
    EXPECT_EQ(TextoCantidad(dinero("120")), QStringLiteral("120"));
    EXPECT_EQ(TextoCantidad(dinero("12.50")), QStringLiteral("12.5"));
}

} // namespace
