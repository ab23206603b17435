/*
 * Checks how TDMSubcuentas finds, creates, moves and protects sub-accounts in a test accounting
 * database. EntornoContable supplies that database with its first rows, general() gives the module
 * the class works on, and e.valor reads the stored rows back. Where customers come from outside, a
 * second database plays the invoicing program and e.enlace supplies the link text that leads to
 * it. That text is set before general() and TDMSubcuentas are created. Refusals arrive as EVelmora
 * exceptions, whose exact texts are compared.
 */
#include <gtest/gtest.h>

#include "base/Excepciones.h"
#include "ledgrid/DModSubcuentas.h"
#include "ledgrid/tests/EntornoContable.h"

namespace {

// Returns the message of the EVelmora that f throws, or "sin error" when it throws none, so a
// refusal that fails to happen appears as a text difference.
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
    // The second call must find the row created above instead of adding another.
    EXPECT_EQ(s.SubcuentaEnlace(QStringLiteral("123"), QStringLiteral("705"), true), QStringLiteral("705000123"));
    // 480 has no related account in which to look for the link code, so even with creation allowed
    // the call is refused.
    EXPECT_EQ(Error([&] { s.SubcuentaEnlace(QStringLiteral("1"), QStringLiteral("480"), true); }),
              QStringLiteral("No se puede encontrar la cuenta de enlace para cuentas 480."));
    EXPECT_EQ(Error([&] { s.SubcuentaEnlace(QString(), QStringLiteral("430"), true); }),
              QStringLiteral("No se ha indicado código de enlace a buscar en subcuentas."));
    // With false nothing is created and the missing code is an error. The message gives first the
    // account searched and then, in brackets, the one asked for; the bank case below shows them
    // differ.
    EXPECT_EQ(Error([&] { s.SubcuentaEnlace(QStringLiteral("77"), QStringLiteral("430"), false); }),
              QStringLiteral("No se encuentra el código de enlace 77 en subcuentas 430 (430)"));
    // Banks are searched under "57".
    EXPECT_EQ(Error([&] { s.SubcuentaEnlace(QStringLiteral("1"), QStringLiteral("5200"), false); }),
              QStringLiteral("No se encuentra el código de enlace 1 en subcuentas 57 (5200)"));
    // With the link off a new customer cannot get its name: refused.
    EXPECT_EQ(Error([&] { s.SubcuentaEnlace(QStringLiteral("77"), QStringLiteral("430"), true); }),
              QStringLiteral("No se pueden guardar subcuentas sin descripción."));
    // Gives link code 1 to a second customer. Two matches are an error even when creation is
    // allowed, because either choice could post to the wrong customer.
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
    // Stops here if the link did not open, since every later check would fail for that one reason.
    ASSERT_TRUE(s.EnlaceAbierto());
    // Link code 55 is all digits, so it is set behind the account and padded with zeros to nine
    // digits: 430, 0000 and 55.
    EXPECT_EQ(s.SubcuentaEnlace(QStringLiteral("55"), QStringLiteral("430"), true), QStringLiteral("430000055"));
    EXPECT_EQ(e.valor(QStringLiteral("SELECT DESCRIPCION FROM SUBCUENTAS WHERE CODIGO = '430000055'")).toString(),
              QStringLiteral("Logística Norte S.A."));
    // The province arrives as a name and is stored as its code: BARCELONA becomes 8.
    EXPECT_EQ(e.valor(QStringLiteral("SELECT PROVINCIACODIGO FROM SUBCUENTAS WHERE CODIGO = '430000055'")).toInt(), 8);
    EXPECT_EQ(e.valor(QStringLiteral("SELECT INCLUIR347 FROM SUBCUENTAS WHERE CODIGO = '430000055'")).toInt(), 1);
    // A link code that is not all digits takes the next free number under the account.
    EXPECT_EQ(s.SubcuentaEnlace(QStringLiteral("A12"), QStringLiteral("430"), true), QStringLiteral("430000124"));
    // A code the invoicing database does not have is refused, so no sub-account without data is
    // created.
    EXPECT_EQ(Error([&] { s.SubcuentaEnlace(QStringLiteral("999"), QStringLiteral("430"), true); }),
              QStringLiteral("No se ha encontrado el código de enlace 999."));
}

TEST(Subcuentas, SubcuentaTrasladar)
{
    EntornoContable e;
    auto g = e.general();
    TDMSubcuentas s(*g);
    s.NoMensajes = true;
    // The target account replaces the leading digits and the rest is kept to fill nine: 4301 takes
    // the last five digits, 00123. With false the code is only worked out, as the count of 0
    // confirms.
    EXPECT_EQ(s.SubcuentaTrasladar(QStringLiteral("430000123"), QStringLiteral("4301"), false), QStringLiteral("430100123"));
    EXPECT_EQ(e.valor(QStringLiteral("SELECT COUNT(*) FROM SUBCUENTAS WHERE CODIGO = '430100123'")).toInt(), 0);
    // With the shorter 705 six digits are kept, and true stores the row. Its description is copied
    // from the source sub-account, whereas SubcuentaEnlace builds one from the account's name.
    EXPECT_EQ(s.SubcuentaTrasladar(QStringLiteral("430000123"), QStringLiteral("705"), true), QStringLiteral("705000123"));
    EXPECT_EQ(e.valor(QStringLiteral("SELECT DESCRIPCION FROM SUBCUENTAS WHERE CODIGO = '705000123'")).toString(),
              QStringLiteral("Cliente 123"));
    // Each empty argument has a message of its own.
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
    // The sub-account is found by its use, rate and operation type together, not by composing a
    // code from the rate.
    EXPECT_EQ(s.SubctaIVA(Currency::fromInt(21), TTipoIVA::tiRepercutido, QStringLiteral("GEN")), QStringLiteral("477000021"));
    // The outer line names the whole search, with the operation type, and the inner line gives the
    // reason. The rate is shown with a decimal comma, 10,5.
    EXPECT_EQ(Error([&] { s.SubctaIVA(*Currency::parse("10.5"), TTipoIVA::tiRepercutido, QStringLiteral("GEN")); }),
              QStringLiteral("Ha ocurrido un problema buscando la subcuenta con utilidad IVAR GEN 10,5\r\n"
                             "No se ha encontrado subcuenta con utilidad IVAR 10,5."));
    EXPECT_TRUE(Error([&] { s.SubctaRecEq(Currency::fromInt(21), TTipoIVA::tiOtrosSoportado, QStringLiteral("GEN")); })
                    .contains(QStringLiteral("No se ha encontrado subcuenta con utilidad")));
    QString tipo;
    // The opposite direction: from a sub-account to its operation type, returned through tipo. The
    // result is false for a sub-account that is not a VAT one, such as a customer.
    EXPECT_TRUE(s.TipoOperacionSubcuentaIVA(QStringLiteral("472000021"), tipo));
    EXPECT_EQ(tipo, QStringLiteral("GEN"));
    EXPECT_FALSE(s.TipoOperacionSubcuentaIVA(QStringLiteral("430000001"), tipo));
    EXPECT_EQ(s.DescSubcuenta(QStringLiteral("400000002")), QStringLiteral("Proveedor Dos"));
    // An unknown code gives an empty description, not an error.
    EXPECT_EQ(s.DescSubcuenta(QStringLiteral("400000099")), QString());
}

TEST(Subcuentas, SaveRules)
{
    EntornoContable e;
    auto g = e.general();
    TDMSubcuentas s(*g);
    s.NoMensajes = true;
    // The checks are met one at a time: the full length of nine digits, then an existing account
    // for the leading digits, then a code not yet in use.
    EXPECT_EQ(Error([&] { s.ValidaCodigo(QStringLiteral("4300001"), true); }),
              QStringLiteral("Debe especificar un código de subcuenta completo (4300001)."));
    EXPECT_EQ(Error([&] { s.ValidaCodigo(QStringLiteral("999000001"), true); }),
              QStringLiteral("No se ha encontrado la cuenta indicada en el código (999000001)."));
    EXPECT_EQ(Error([&] { s.ValidaCodigo(QStringLiteral("430000001"), true); }),
              QStringLiteral("El código de subcuenta indicado ya está siendo utilizado (430000001)."));
    // A valid code passes without an exception and leaves the name of its account in
    // CuentaNombre().
    s.ValidaCodigo(QStringLiteral("430000555"), true);
    EXPECT_EQ(s.CuentaNombre(), QStringLiteral("Clientes"));
    // Adds an entry and one line that debits 430000001; the line belongs to the entry through
    // CODIGOASIENTO 2. From here on that sub-account is in use.
    e.ejecuta(QStringLiteral("INSERT INTO ASIENTOS (CODEMPRESA, EJERCICIO, CODIGO, NUMERO) VALUES ('EMP1', 2024, 2, 1)"));
    e.ejecuta(QStringLiteral("INSERT INTO PARTIDAS (CODEMPRESA, EJERCICIO, CODIGOASIENTO, CODIGO, SUBCUENTADEBE, IMPORTEDEBE) "
                             "VALUES ('EMP1', 2024, 2, 1, '430000001', 5)"));
    EXPECT_EQ(Error([&] { s.Elimina(QStringLiteral("430000001")); }),
              QStringLiteral("No se puede eliminar la subcuenta porque aparece en 1 asientos."));
    // A change of code is refused for the same reason as a deletion: the entry line holds the old
    // code.
    EXPECT_EQ(Error([&] { s.CambiaCodigo(QStringLiteral("430000001"), QStringLiteral("430000002")); }),
              QStringLiteral("No se puede modificar el código de subcuenta porque aparece en 1 asientos."));
    // No entry uses this sub-account, so it can go, and its description is empty afterwards.
    s.Elimina(QStringLiteral("400000002"));
    EXPECT_EQ(s.DescSubcuenta(QStringLiteral("400000002")), QString());
}

namespace {

// An invoicing database with customers of two companies, one of them struck off, and the
// customers of an older program.
void Facturacion(testsupport::TestDatabase& f)
{
    // Each customer stands for one condition: 55 is active in EMP1, 56 is struck off, 57 belongs
    // to another company and 88 exists only in ANTIGUOS. The codes found by a query therefore tell
    // which of its conditions were kept. The statements are run one by one, in order, since the
    // tables must exist before their rows.
    for (const char* sql :
         {"CREATE TABLE CLIENTES (CODEMPRESA VARCHAR(10), CODIGO INTEGER, CODIGOTEXTO VARCHAR(10), NOMBRE VARCHAR(100), "
          "BAJA SMALLINT)",
          "CREATE TABLE FACTURAS (CLIENTE INTEGER, NUMERO INTEGER)",
          "CREATE TABLE ANTIGUOS (CODIGO VARCHAR(10), NOMBRE VARCHAR(100))",
          "INSERT INTO CLIENTES VALUES ('EMP1', 55, '55', 'Logística Norte S.A.', 0)",
          "INSERT INTO CLIENTES VALUES ('EMP1', 56, '56', 'Transportes de Baja', 1)",
          "INSERT INTO CLIENTES VALUES ('OTRA', 57, '57', 'Cliente de otra empresa', 0)",
          "INSERT INTO FACTURAS VALUES (55, 1)",
          "INSERT INTO ANTIGUOS VALUES ('88', 'Cliente Antiguo')"})
        f.connection().executeImmediate(QString::fromUtf8(sql));
}

} // namespace

TEST(Subcuentas, LinkLookUpAddsItsConditionToTheMainQueryOnly)
{
    struct Case {
        const char* select;
        const char* codigoEnlace;
        const char* encontrados; // link codes found, in "55;57" form
    };
    // Every expected list depends on where the added condition lands. In the OR case, without
    // parentheses it would bind to BAJA IS NULL alone, and active customers would match any code,
    // 999 included. In the subquery case it must go to the outer query, which has no WHERE yet.
    // For the union, CodigoEnlace names a result column, so 88 from the second half is found too.
    // In the last case the expression is null for customer 57 of OTRA, which matches nothing.
    const Case cases[] = {
        // A closing ORDER BY stays at the end.
        {"SELECT C.NOMBRE AS DESCRIPCION FROM CLIENTES C WHERE C.BAJA = 0 ORDER BY C.NOMBRE", "C.CODIGOTEXTO", "55;57"},
        // A WHERE of a subquery is not the statement's own.
        {"SELECT C.NOMBRE AS DESCRIPCION, (SELECT COUNT(*) FROM FACTURAS F WHERE F.CLIENTE = C.CODIGO) AS FACTURAS "
         "FROM CLIENTES C", "C.CODIGOTEXTO", "55;56;57"},
        // An OR keeps its precedence.
        {"SELECT NOMBRE AS DESCRIPCION FROM CLIENTES WHERE BAJA = 0 OR BAJA IS NULL", "CODIGOTEXTO", "55;57"},
        // Words inside literals are not clauses.
        {"SELECT NOMBRE AS DESCRIPCION, 'Sin WHERE' AS NOTA FROM CLIENTES", "CODIGOTEXTO", "55;56;57"},
        // A union is looked up as a whole, by its own columns.
        {"SELECT CODIGOTEXTO AS CODIGOENLACE, NOMBRE AS DESCRIPCION FROM CLIENTES WHERE BAJA = 0 "
         "UNION ALL SELECT CODIGO, NOMBRE FROM ANTIGUOS", "CODIGOENLACE", "55;57;88"},
        // The company placeholder of a column expression is filled like the statement's.
        {"SELECT NOMBRE AS DESCRIPCION FROM CLIENTES", "IIF(CODEMPRESA = '<%CODEMPRESA%>', CODIGOTEXTO, NULL)", "55;56"},
    };
    EntornoContable e;
    testsupport::TestDatabase facturacion(testsupport::TestDatabase::Empty);
    Facturacion(facturacion);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.select);
        // The three values go in with one arg() call, so a % sign inside a query or expression is
        // not taken for a marker.
        e.enlace(QStringLiteral("[Config]\nEnlace=1\n[ConfigFIB]\nSQLDialect=3\nFichero=%1\n[SQLSubcuenta 430]\nSelect=%2\n"
                                "CodigoEnlace=%3\n")
                     .arg(facturacion.params().connectionString(), QString::fromUtf8(c.select), QString::fromUtf8(c.codigoEnlace)));
        // Module and sub-accounts are made again for each case, after the new link text is in
        // place.
        auto g = e.general();
        TDMSubcuentas s(*g);
        s.NoMensajes = true;
        ASSERT_TRUE(s.EnlaceAbierto());
        QStringList encontrados;
        // 999 is in no table: finding it would mean the condition was lost or bound to the wrong
        // part.
        for (const char* codigo : {"55", "56", "57", "88", "999"}) {
            RegistroSubcuenta r;
            // The sub-account code has to be set before the look-up; its leading 430 leads to the
            // section SQLSubcuenta 430.
            r.codigo = QStringLiteral("430000100");
            try {
                if (s.DatosCodigoEnlace(QString::fromLatin1(codigo), true, r)) {
                    encontrados << QString::fromLatin1(codigo);
                    EXPECT_FALSE(r.descripcion.isEmpty()) << codigo;
                }
            } catch (const EVelmora& ex) {
                // An error goes into the list as text, so a statement the database rejects shows
                // up in the comparison and the other codes are still tried.
                encontrados << ex.message();
            }
        }
        EXPECT_EQ(encontrados.join(QLatin1Char(';')).toStdString(), c.encontrados);
    }
}

TEST(Subcuentas, LinkCodeNeedsTheSubAccountCodeFirst)
{
    EntornoContable e;
    testsupport::TestDatabase facturacion(testsupport::TestDatabase::Empty);
    Facturacion(facturacion);
    e.enlace(QStringLiteral("[Config]\nEnlace=1\n[ConfigFIB]\nFichero=%1\n[SQLSubcuenta 430]\n"
                            "Select=SELECT NOMBRE AS DESCRIPCION FROM CLIENTES\nCodigoEnlace=CODIGOTEXTO\n")
                 .arg(facturacion.path()));
    auto g = e.general();
    TDMSubcuentas s(*g);
    s.NoMensajes = true;
    // Customer 55 exists in the invoicing database, so the refusal comes from the empty codigo of
    // the record alone. It must be the same whether or not the data are to be taken over.
    for (bool cogerDatos : {false, true}) {
        RegistroSubcuenta r;
        EXPECT_EQ(Error([&] { s.DatosCodigoEnlace(QStringLiteral("55"), cogerDatos, r); }),
                  QStringLiteral("Debe indicar el código de subcuenta antes del código de enlace."))
            << cogerDatos;
    }
}
