/*
 * Checks how a company and year are selected, which sub-accounts its configuration yields, the
 * messages of the editing rules, and the deletion of a company. Tests that need data build their
 * own EntornoContable. A TDMGeneral holds the connection and the context, TDMEmpresas fills that
 * context through CambiaEmpresa, and TDMConfig works on the same module, so the selection has to
 * come before the lookups. The entry style and the sales and purchases mode outlive a TDMGeneral,
 * so a test that changes them must select a company with the usual values before it ends.
 */
#include <gtest/gtest.h>

#include "base/Excepciones.h"
#include "ledgrid/DModConfig.h"
#include "ledgrid/DModEmpresas.h"
#include "ledgrid/tests/EntornoContable.h"

namespace {

// Returns the message of an EVelmora, or "sin error" when nothing is thrown, so a missing
// exception shows up as a mismatch in the comparison. Other exception types pass through and fail
// the test.
QString Error(const std::function<void()>& f)
{
    try {
        f();
    } catch (const EVelmora& e) {
        return e.message();
    }
    return QStringLiteral("sin error");
}

} // namespace

TEST(Empresas, CambiaEmpresaLoadsTheContext)
{
    EntornoContable e;
    // general() has already called CambiaEmpresa, so the context is filled. The reference taken
    // next belongs to g and is valid as long as g lives.
    auto g = e.general();
    const ContextoEmpresa& c = g->contexto();
    EXPECT_EQ(c.codEmpresa, QStringLiteral("EMP1"));
    EXPECT_EQ(c.nombreEmpresa, QStringLiteral("Transportes Ejemplo S.L."));
    // The level comes from the EJERCICIOS row, while the decimals, entry style and sub-account
    // below come from CONFIGURACION.
    EXPECT_EQ(c.nivelDesglose, 9);
    EXPECT_EQ(c.decimales, 2);
    EXPECT_FALSE(c.asientoAmericano);
    EXPECT_EQ(c.fechaAccesoContable, QDate(2023, 12, 31)); // entries from 1 January on
    EXPECT_EQ(c.subctaIRPFProfesionales, QStringLiteral("473000001"));
}

TEST(Empresas, SelectionFailures)
{
    EntornoContable e;
    // EMP2 has a row but also a TECLA, and the expected message is the same as for NADIE, which
    // has no row. It has no year either, yet the message speaks of the company.
    e.ejecuta(QStringLiteral("INSERT INTO EMPRESAS (CODEMPRESA, NOMBRE, TECLA) VALUES ('EMP2', 'Con tecla', 'B')"));
    // Built directly and not through e.general(), which would have selected EMP1 and 2024
    // beforehand.
    TDMGeneral g(e.parametros());
    TDMEmpresas emp(g);
    EXPECT_EQ(Error([&] { emp.CambiaEmpresa(QStringLiteral("EMP2"), QStringLiteral("2024")); }),
              QStringLiteral("Error cambiando empresa: Empresa EMP2 no localizada."));
    // The company is found here, so the message names the missing year instead.
    EXPECT_EQ(Error([&] { emp.CambiaEmpresa(QStringLiteral("EMP1"), QStringLiteral("2019")); }),
              QStringLiteral("Error cambiando empresa: Ejercicio 2019 de la empresa EMP1 no localizado."));
    EXPECT_EQ(Error([&] { emp.CambiaEmpresa(QStringLiteral("NADIE"), QStringLiteral("2024")); }),
              QStringLiteral("Error cambiando empresa: Empresa NADIE no localizada."));
}

TEST(Empresas, UnexpectedEntryStyleKeepsThePreviousOne)
{
    EntornoContable e;
    e.ejecuta(QStringLiteral("INSERT INTO EMPRESAS (CODEMPRESA, NOMBRE) VALUES ('EMP2', 'Americana')"));
    e.ejecuta(QStringLiteral("INSERT INTO EJERCICIOS (CODEMPRESA, EJERCICIO, NIVELDESGLOSE) VALUES ('EMP2', 2024, 10)"));
    e.ejecuta(QStringLiteral("INSERT INTO CONFIGURACION (CODEMPRESA, TIPOASIENTO, MODOENLACECOMPRASVENTAS) VALUES ('EMP2', 'Americano', 2)"));
    // Gives EMP1 a style and a mode that are not recognised, so selecting it must leave both
    // settings as the previous selection set them.
    e.ejecuta(QStringLiteral("UPDATE CONFIGURACION SET TIPOASIENTO = 'Otro', MODOENLACECOMPRASVENTAS = 7 WHERE CODEMPRESA = 'EMP1'"));
    TDMGeneral g1(e.parametros());
    // This selection sets the American style and mode 2, the values expected to survive below.
    TDMEmpresas(g1).CambiaEmpresa(QStringLiteral("EMP2"), QStringLiteral("2024"));
    EXPECT_TRUE(g1.contexto().asientoAmericano);
    // A second module that has not selected EMP2 itself. It still ends up with the American style,
    // so the previous value is kept for the process and not per module.
    TDMGeneral g2(e.parametros());
    TDMEmpresas(g2).CambiaEmpresa(QStringLiteral("EMP1"), QStringLiteral("2024"));
    EXPECT_TRUE(g2.contexto().asientoAmericano);
    EXPECT_TRUE(g2.contexto().subcuentasPorTipoOperacion);
    // The level is read for the company and year passed in, not for the selection, which is EMP1
    // at this point.
    EXPECT_EQ(TDMEmpresas(g2).GetNivelDesglose(QStringLiteral("EMP2"), QStringLiteral("2024")), 10);
    // The year is inserted without a level. The lookup must report that instead of returning 0.
    e.ejecuta(QStringLiteral("INSERT INTO EJERCICIOS (CODEMPRESA, EJERCICIO) VALUES ('EMP2', 2025)"));
    EXPECT_EQ(Error([&] { TDMEmpresas(g2).GetNivelDesglose(QStringLiteral("EMP2"), QStringLiteral("2025")); }),
              QStringLiteral("El nivel de desglose no está establecido para EMP2 2025."));
    // Put the process defaults back for the other tests.
    e.ejecuta(QStringLiteral("UPDATE CONFIGURACION SET TIPOASIENTO = 'Clásico', MODOENLACECOMPRASVENTAS = 1 WHERE CODEMPRESA = 'EMP1'"));
    // The UPDATE changes just the database. Selecting EMP1 again is what carries the usual values
    // into the process.
    TDMEmpresas(g2).CambiaEmpresa(QStringLiteral("EMP1"), QStringLiteral("2024"));
}

TEST(Empresas, SalesAndPurchaseSubAccounts)
{
    EntornoContable e;
    e.ejecuta(QStringLiteral("INSERT INTO CONFIGSERIESVENTAS (CODEMPRESA, SERIE, SUBCUENTA) VALUES ('EMP1', 'A', '705000000')"));
    // Series B gets two sub-accounts, and the lookup must report the ambiguity instead of taking
    // the first.
    e.ejecuta(QStringLiteral("INSERT INTO CONFIGSERIESVENTAS (CODEMPRESA, SERIE, SUBCUENTA) VALUES ('EMP1', 'B', '705000001')"));
    e.ejecuta(QStringLiteral("INSERT INTO CONFIGSERIESVENTAS (CODEMPRESA, SERIE, SUBCUENTA) VALUES ('EMP1', 'B', '705000002')"));
    auto g = e.general();
    TDMConfig cfg(*g);
    EXPECT_EQ(cfg.SubcuentaSerieVentas(QStringLiteral("A")), QStringLiteral("705000000"));
    EXPECT_EQ(Error([&] { cfg.SubcuentaSerieVentas(QStringLiteral("B")); }),
              QStringLiteral("Se ha encontrado más de una subcuenta asignada a la serie de ventas B"));
    // The two spaces before "compras" are part of the message, and the comparison is exact.
    EXPECT_EQ(Error([&] { cfg.SubcuentaSerieCompras(QStringLiteral("Z")); }),
              QStringLiteral("No se encuentra la subcuenta de la serie de  compras Z en la configuración"));
    // EIN leads to SUBCTAVENTASINT. The unknown type XYZ on the next line falls back to
    // SUBCTAVENTASGEN, 705000000.
    EXPECT_EQ(cfg.SubcuentaTipoOperacionVentas(QStringLiteral("EIN")), QStringLiteral("705000001"));
    EXPECT_EQ(cfg.SubcuentaTipoOperacionVentas(QStringLiteral("XYZ")), QStringLiteral("705000000"));
    // The environment configures no purchase sub-account, not even a general one, so there is
    // nothing to fall back on. The message shows the description of the type and not its code.
    EXPECT_EQ(Error([&] { cfg.SubcuentaTipoOperacionCompras(QStringLiteral("INS")); }),
              QStringLiteral("No se encuentra la subcuenta de compras para el tipo de operación "
                             "Adquisiciones intracomunitarias de bienes en la configuración."));
}

TEST(Empresas, EditingRules)
{
    // These rules are static and need no database. They return the message to show, or an empty
    // text when the value is accepted.
    EXPECT_EQ(TDMEmpresas::ValidaEmpresa(QStringLiteral("_Vacios_"), QStringLiteral("x")),
              QStringLiteral("El código de la empresa debe ser distinto a \"_Vacios_\"."));
    EXPECT_EQ(TDMEmpresas::ValidaEjercicio(QStringLiteral("2024"), 5, 0), QStringLiteral("El nivel de desglose debe estar entre 6 y 15."));
    // The second number is the new level and the third the earlier one: going from 10 to 9 is
    // refused, from 9 to 10 accepted.
    EXPECT_EQ(TDMEmpresas::ValidaEjercicio(QStringLiteral("2024"), 9, 10), QStringLiteral("El nivel de desglose no puede ser decrementado."));
    EXPECT_EQ(TDMEmpresas::ValidaEjercicio(QStringLiteral("2024"), 10, 9), QString());
}

TEST(Empresas, ConfigurationFieldRules)
{
    EntornoContable e;
    auto g = e.general();
    TDMConfig cfg(*g);
    EXPECT_EQ(cfg.ValidaSubcuentaConfiguracion(QStringLiteral("705000000")), QString());
    // A complete code has as many digits as the breakdown level, 9 here, so four digits are
    // refused before existence matters. The next check has nine digits but no such sub-account.
    EXPECT_EQ(cfg.ValidaSubcuentaConfiguracion(QStringLiteral("7050")), QStringLiteral("Debe especificar un código de subcuenta completo."));
    EXPECT_TRUE(cfg.ValidaSubcuentaConfiguracion(QStringLiteral("705000777")).startsWith(QStringLiteral("No existe ninguna subcuenta")));
    // The rule for series is wider: a three-digit account is accepted as well as a complete
    // sub-account. 999 has the right length but does not exist, and 7050 has neither of the two
    // lengths.
    EXPECT_EQ(cfg.ValidaSubcuentaSerie(QStringLiteral("705")), QString());
    EXPECT_EQ(cfg.ValidaSubcuentaSerie(QStringLiteral("999")), QStringLiteral("No existe ninguna cuenta con ese código."));
    EXPECT_EQ(cfg.ValidaSubcuentaSerie(QStringLiteral("7050")), QStringLiteral("Debe especificar un código cuenta o de subcuenta completo."));
    // The list holds the names of fields left empty. These two may be blank, whereas SubctaPYG
    // below may not.
    EXPECT_EQ(TDMConfig::ValidaCamposConfiguracion({QStringLiteral("AvisoUltimo"), QStringLiteral("SubctaIRPFModulos")}), QString());
    EXPECT_EQ(TDMConfig::ValidaCamposConfiguracion({QStringLiteral("SubctaPYG")}),
              QStringLiteral("Ningún campo de la configuración puede quedar vacío."));
}

TEST(Empresas, DeletingACompanyDeletesItsYears)
{
    EntornoContable e;
    e.ejecuta(QStringLiteral("INSERT INTO EMPRESAS (CODEMPRESA, NOMBRE) VALUES ('EMP2', 'Otra')"));
    // A second year for EMP1, so the deletion has to remove more than one row.
    e.ejecuta(QStringLiteral("INSERT INTO EJERCICIOS (CODEMPRESA, EJERCICIO, CERRADO, NIVELDESGLOSE) VALUES ('EMP1', 2023, 0, 9)"));
    // The same year number as one of EMP1, so a deletion that filtered by year and not by company
    // would be noticed.
    e.ejecuta(QStringLiteral("INSERT INTO EJERCICIOS (CODEMPRESA, EJERCICIO, CERRADO, NIVELDESGLOSE) VALUES ('EMP2', 2024, 0, 9)"));
    // EMP1 is the selected company of this module, so the test deletes the company in use.
    auto g = e.general();
    TDMEmpresas(*g).EliminaEmpresa(QStringLiteral("EMP1"));
    EXPECT_EQ(e.valor(QStringLiteral("SELECT COUNT(*) FROM EMPRESAS WHERE CODEMPRESA = 'EMP1'")).toInt(), 0);
    EXPECT_EQ(e.valor(QStringLiteral("SELECT COUNT(*) FROM EJERCICIOS WHERE CODEMPRESA = 'EMP1'")).toInt(), 0);
    // Another company keeps its own.
    EXPECT_EQ(e.valor(QStringLiteral("SELECT COUNT(*) FROM EJERCICIOS WHERE CODEMPRESA = 'EMP2'")).toInt(), 1);
}
