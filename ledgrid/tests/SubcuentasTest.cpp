#include <gtest/gtest.h>

#include "base/Excepciones.h"
#include "ledgrid/DModSubcuentas.h"
#include "ledgrid/tests/EntornoContable.h"

namespace {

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

TEST(Subcuentas, SubcuentaEnlaceFindsOrCreates)
{
    EntornoContable e;
    auto g = e.general();
    TDMSubcuentas s(*g);
    s.NoMensajes = true;
    // Already linked: the stored code.
    EXPECT_EQ(s.SubcuentaEnlace(QStringLiteral("123"), QStringLiteral("430"), true), QStringLiteral("430000123"));
    // A sales account takes the customer's digits and is created with the account's name.
    EXPECT_EQ(s.SubcuentaEnlace(QStringLiteral("123"), QStringLiteral("705"), true), QStringLiteral("705000123"));
    EXPECT_EQ(e.valor(QStringLiteral("SELECT DESCRIPCION FROM SUBCUENTAS WHERE CODIGO = '705000123'")).toString(),
              QStringLiteral("Prestaciones de servicios 430000123"));
    EXPECT_EQ(s.SubcuentaEnlace(QStringLiteral("123"), QStringLiteral("705"), true), QStringLiteral("705000123"));
    EXPECT_EQ(Error([&] { s.SubcuentaEnlace(QStringLiteral("1"), QStringLiteral("480"), true); }),
              QStringLiteral("No se puede encontrar la cuenta de enlace para cuentas 480."));
    EXPECT_EQ(Error([&] { s.SubcuentaEnlace(QString(), QStringLiteral("430"), true); }),
              QStringLiteral("No se ha indicado código de enlace a buscar en subcuentas."));
    EXPECT_EQ(Error([&] { s.SubcuentaEnlace(QStringLiteral("77"), QStringLiteral("430"), false); }),
              QStringLiteral("No se encuentra el código de enlace 77 en subcuentas 430 (430)"));
    // Banks are searched under "57".
    EXPECT_EQ(Error([&] { s.SubcuentaEnlace(QStringLiteral("1"), QStringLiteral("5200"), false); }),
              QStringLiteral("No se encuentra el código de enlace 1 en subcuentas 57 (5200)"));
    // With the link off a new customer cannot get its name: refused.
    EXPECT_EQ(Error([&] { s.SubcuentaEnlace(QStringLiteral("77"), QStringLiteral("430"), true); }),
              QStringLiteral("No se pueden guardar subcuentas sin descripción."));
    e.subcuenta("430000999", "Duplicado", "1");
    EXPECT_EQ(Error([&] { s.SubcuentaEnlace(QStringLiteral("1"), QStringLiteral("430"), true); }),
              QStringLiteral("Se ha encontrado más de una subcuenta 430(430) con código de enlace 1"));
}

TEST(Subcuentas, NewCustomerTakesItsDataFromTheInvoicingDatabase)
{
    EntornoContable e;
    testsupport::TestDatabase facturacion(testsupport::TestDatabase::Empty);
    facturacion.connection().executeImmediate(QStringLiteral(
        "CREATE TABLE CLIENTES (CODEMPRESA INTEGER, CODIGO INTEGER, CODIGOTEXTO VARCHAR(10), NOMBRE VARCHAR(100), "
        "NIF VARCHAR(15), PROVINCIA VARCHAR(50))"));
    facturacion.connection().executeImmediate(QStringLiteral(
        "INSERT INTO CLIENTES VALUES (1, 55, '55', 'Logística Norte S.A.', 'A12345678', 'BARCELONA')"));
    facturacion.connection().executeImmediate(QStringLiteral(
        "INSERT INTO CLIENTES VALUES (1, 0, 'A12', 'Cliente Alfa', 'B1', NULL)"));
    // The company code is bound as a value, here compared inside a literal of the statement.
    e.enlace(QStringLiteral("[Config]\nEnlace=1\n[ConfigFIB]\nFichero=%1\n"
                            "[SQLSubcuenta 430]\n"
                            "Select=SELECT CODIGOTEXTO AS CODIGOENLACE, NOMBRE AS DESCRIPCION, NIF AS NIFCIF, PROVINCIA FROM CLIENTES WHERE '<%CODEMPRESA%>' = 'EMP1'\n"
                            "CodigoEnlace=CODIGOTEXTO\n").arg(facturacion.params().connectionString()));
    auto g = e.general();
    TDMSubcuentas s(*g);
    s.NoMensajes = true;
    ASSERT_TRUE(s.EnlaceAbierto());
    EXPECT_EQ(s.SubcuentaEnlace(QStringLiteral("55"), QStringLiteral("430"), true), QStringLiteral("430000055"));
    EXPECT_EQ(e.valor(QStringLiteral("SELECT DESCRIPCION FROM SUBCUENTAS WHERE CODIGO = '430000055'")).toString(),
              QStringLiteral("Logística Norte S.A."));
    EXPECT_EQ(e.valor(QStringLiteral("SELECT PROVINCIACODIGO FROM SUBCUENTAS WHERE CODIGO = '430000055'")).toInt(), 8);
    EXPECT_EQ(e.valor(QStringLiteral("SELECT INCLUIR347 FROM SUBCUENTAS WHERE CODIGO = '430000055'")).toInt(), 1);
    // A link code that is not all digits takes the next free number under the account.
    EXPECT_EQ(s.SubcuentaEnlace(QStringLiteral("A12"), QStringLiteral("430"), true), QStringLiteral("430000124"));
    EXPECT_EQ(Error([&] { s.SubcuentaEnlace(QStringLiteral("999"), QStringLiteral("430"), true); }),
              QStringLiteral("No se ha encontrado el código de enlace 999."));
}

TEST(Subcuentas, SubcuentaTrasladar)
{
    EntornoContable e;
    auto g = e.general();
    TDMSubcuentas s(*g);
    s.NoMensajes = true;
    EXPECT_EQ(s.SubcuentaTrasladar(QStringLiteral("430000123"), QStringLiteral("4301"), false), QStringLiteral("430100123"));
    EXPECT_EQ(e.valor(QStringLiteral("SELECT COUNT(*) FROM SUBCUENTAS WHERE CODIGO = '430100123'")).toInt(), 0);
    EXPECT_EQ(s.SubcuentaTrasladar(QStringLiteral("430000123"), QStringLiteral("705"), true), QStringLiteral("705000123"));
    EXPECT_EQ(e.valor(QStringLiteral("SELECT DESCRIPCION FROM SUBCUENTAS WHERE CODIGO = '705000123'")).toString(),
              QStringLiteral("Cliente 123"));
    EXPECT_EQ(Error([&] { s.SubcuentaTrasladar(QString(), QStringLiteral("705"), true); }),
              QStringLiteral("No se ha indicado subcuenta a trasladar."));
    EXPECT_EQ(Error([&] { s.SubcuentaTrasladar(QStringLiteral("430000123"), QString(), true); }),
              QStringLiteral("No se ha indicado cuenta destino a trasladar."));
}

TEST(Subcuentas, VatSubAccountsByRate)
{
    EntornoContable e;
    auto g = e.general();
    TDMSubcuentas s(*g);
    s.NoMensajes = true;
    EXPECT_EQ(s.SubctaIVA(Currency::fromInt(21), TTipoIVA::tiRepercutido, QStringLiteral("GEN")), QStringLiteral("477000021"));
    EXPECT_EQ(Error([&] { s.SubctaIVA(*Currency::parse("10.5"), TTipoIVA::tiRepercutido, QStringLiteral("GEN")); }),
              QStringLiteral("Ha ocurrido un problema buscando la subcuenta con utilidad IVAR GEN 10,5\r\n"
                             "No se ha encontrado subcuenta con utilidad IVAR 10,5."));
    EXPECT_TRUE(Error([&] { s.SubctaRecEq(Currency::fromInt(21), TTipoIVA::tiOtrosSoportado, QStringLiteral("GEN")); })
                    .contains(QStringLiteral("No se ha encontrado subcuenta con utilidad")));
    QString tipo;
    EXPECT_TRUE(s.TipoOperacionSubcuentaIVA(QStringLiteral("472000021"), tipo));
    EXPECT_EQ(tipo, QStringLiteral("GEN"));
    EXPECT_FALSE(s.TipoOperacionSubcuentaIVA(QStringLiteral("430000001"), tipo));
    EXPECT_EQ(s.DescSubcuenta(QStringLiteral("400000002")), QStringLiteral("Proveedor Dos"));
    EXPECT_EQ(s.DescSubcuenta(QStringLiteral("400000099")), QString());
}

TEST(Subcuentas, SaveRules)
{
    EntornoContable e;
    auto g = e.general();
    TDMSubcuentas s(*g);
    s.NoMensajes = true;
    EXPECT_EQ(Error([&] { s.ValidaCodigo(QStringLiteral("4300001"), true); }),
              QStringLiteral("Debe especificar un código de subcuenta completo (4300001)."));
    EXPECT_EQ(Error([&] { s.ValidaCodigo(QStringLiteral("999000001"), true); }),
              QStringLiteral("No se ha encontrado la cuenta indicada en el código (999000001)."));
    EXPECT_EQ(Error([&] { s.ValidaCodigo(QStringLiteral("430000001"), true); }),
              QStringLiteral("El código de subcuenta indicado ya está siendo utilizado (430000001)."));
    s.ValidaCodigo(QStringLiteral("430000555"), true);
    EXPECT_EQ(s.CuentaNombre(), QStringLiteral("Clientes"));
    e.ejecuta(QStringLiteral("INSERT INTO ASIENTOS (CODEMPRESA, EJERCICIO, CODIGO, NUMERO) VALUES ('EMP1', 2024, 2, 1)"));
    e.ejecuta(QStringLiteral("INSERT INTO PARTIDAS (CODEMPRESA, EJERCICIO, CODIGOASIENTO, CODIGO, SUBCUENTADEBE, IMPORTEDEBE) "
                             "VALUES ('EMP1', 2024, 2, 1, '430000001', 5)"));
    EXPECT_EQ(Error([&] { s.Elimina(QStringLiteral("430000001")); }),
              QStringLiteral("No se puede eliminar la subcuenta porque aparece en 1 asientos."));
    EXPECT_EQ(Error([&] { s.CambiaCodigo(QStringLiteral("430000001"), QStringLiteral("430000002")); }),
              QStringLiteral("No se puede modificar el código de subcuenta porque aparece en 1 asientos."));
    s.Elimina(QStringLiteral("400000002"));
    EXPECT_EQ(s.DescSubcuenta(QStringLiteral("400000002")), QString());
}
