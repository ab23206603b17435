// The article look-up of document lines over a real database: the customer group's price,
// family names, literal matching of typed wildcards and quotes, and other companies left out.
#include <gtest/gtest.h>

#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "logistics/ArticulosBuscar.h"
#include "testsupport/TestDatabase.h"

using namespace logistics;

namespace {

// The parse result is dereferenced unchecked, so the helper is meant for literals that are
// well-formed amounts.
Currency C(const char* s) { return *Currency::parse(s); }

// Declaration order matters here: sesion takes its connections from database and dm takes sesion,
// and C++ initialises members in that order. dm already exists when SetUp names the company, so
// the searches depend on it reaching the company through sesion.
class ArticulosBuscar : public ::testing::Test {
protected:
    void SetUp() override
    {
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (1, 'Principal')");
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (2, 'Otra')");
        exec("INSERT INTO CLIENTESGRUPOS (EMPRESA, CODIGO, NOMBRE) VALUES (1, 1, 'Mayoristas')");
        exec("INSERT INTO CLIENTESGRUPOS (EMPRESA, CODIGO, NOMBRE) VALUES (1, 2, 'Agencias')");
        // Customers 10, 11 and 12 cover the price cases: a group with a special price, no group at
        // all, and a group with no price for the article.
        exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE, CLIENTEGRUPO) VALUES (1, 10, 'Con grupo', 1)");
        exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE) VALUES (1, 11, 'Sin grupo')");
        exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE, CLIENTEGRUPO) VALUES (1, 12, 'Grupo sin precio', 2)");
        exec("INSERT INTO FAMILIAS (EMPRESA, CODIGO, NOMBRE) VALUES (1, 4, 'Filtros')");
        exec("INSERT INTO ARTICULOS (EMPRESA, CODIGO, REFERENCIA, DESCRIPCION, FAMILIA, BARCODE, REFCLIENTE, PRECIOACTUAL, PRECIOCOSTE, STOCK) "
             "VALUES (1, 1, 'F-100', 'Filtro de aceite 100%', 4, '8410001', 'PRV-1', 12.5, 7, 3)");
        // Article 2 has no family and carries an underscore in its reference, so it serves both
        // the empty family name and the wildcard cases.
        exec("INSERT INTO ARTICULOS (EMPRESA, CODIGO, REFERENCIA, DESCRIPCION, BARCODE, PRECIOACTUAL) "
             "VALUES (1, 2, 'F_200', 'Filtro de aire', '8410002', 20)");
        exec("INSERT INTO ARTICULOS (EMPRESA, CODIGO, REFERENCIA, DESCRIPCION, PRECIOACTUAL) VALUES (1, 3, 'O''Brien', 'Junta', 1)");
        // Same code and reference as article 1 of company 1, so a look-up that forgot the company
        // would return two rows or the price 99.
        exec("INSERT INTO ARTICULOS (EMPRESA, CODIGO, REFERENCIA, DESCRIPCION, PRECIOACTUAL) VALUES (2, 1, 'F-100', 'Otra empresa', 99)");
        exec("INSERT INTO ARTICULOSPRECIOSGRUPOCLIENTE (EMPRESA, ARTICULOCODIGO, CLIENTEGRUPOCODIGO, PRECIO) VALUES (1, 1, 1, 10.25)");
        empresa.EmpresaCodigo = 1;
        empresa.EmpresaClientesEmpresa = 1;
        sesion.EstableceEmpresa(empresa);
    }
    void exec(const char* sql) { testsupport::exec(database.connection(), QString::fromUtf8(sql)); }
    // Sorted, so the comparisons do not depend on the order in which the search returns its rows.
    QList<int> codigos() const
    {
        QList<int> c;
        for (const auto& a : dm.Articulos()) c << a.Codigo;
        std::sort(c.begin(), c.end());
        return c;
    }

    testsupport::TestDatabase database;
    TContextoSesion sesion{database.connection(), database.connection()};
    TAjustesEmpresa empresa;
    TDMArticulosBuscar dm{sesion};
};

// Customer 10 belongs to group 1 and gets 10.25. With no customer (0), an unknown one (999), no
// group (11) or a group without a price (12), Precio falls back to the article's own 12.5.
TEST_F(ArticulosBuscar, PrecioDelGrupoDelCliente)
{
    struct Caso {
        int cliente;
        const char* precio;
    } casos[] = {{0, "12.5"}, {10, "10.25"}, {11, "12.5"}, {12, "12.5"}, {999, "12.5"}};
    for (const Caso& c : casos) {
        dm.ArticuloPorCodigo(QStringLiteral("1"), c.cliente);
        ASSERT_EQ(dm.Articulos().size(), 1) << c.cliente;
        const TArticuloBuscado& a = dm.Articulos()[0];
        EXPECT_EQ(a.Precio, C(c.precio)) << c.cliente;
        // PrecioActual stays at 12.5 even when Precio holds the group's price.
        EXPECT_EQ(a.PrecioActual, C("12.5"));
        EXPECT_EQ(a.NombreFamilia, QStringLiteral("Filtros"));
        EXPECT_EQ(a.Referencia, QStringLiteral("F-100"));
    }
    dm.ArticuloPorCodBar(QStringLiteral("8410001"), 10);
    ASSERT_EQ(codigos(), QList<int>{1});
    EXPECT_EQ(dm.Articulos()[0].Precio, C("10.25"));
    // Group 1 has a price for article 1 but none for article 2, so customer 10 pays the ordinary
    // 20.
    dm.ArticuloPorReferencia(QStringLiteral("F_200"), 10);
    ASSERT_EQ(codigos(), QList<int>{2});
    EXPECT_EQ(dm.Articulos()[0].Precio, C("20"));
    EXPECT_EQ(dm.Articulos()[0].NombreFamilia, QString());
}

TEST_F(ArticulosBuscar, LosComodinesYComillasTecleadosSeBuscanLiteralmente)
{
    struct Caso {
        const char* nombre;
        TOpBusqueda op;
        QList<int> esperados;
    };
    auto ref = [](const char* t) { TOpBusqueda o; o.Referencia = QString::fromUtf8(t); return o; };
    auto desc = [](const char* t) { TOpBusqueda o; o.Descripcion = QString::fromUtf8(t); return o; };
    auto bar = [](const char* t) { TOpBusqueda o; o.BarCode = QString::fromUtf8(t); return o; };
    // Unescaped, "F_" would also match F-100 and a lone "%" would match all three articles.
    // Article 3 has no bar code, so the partial bar code finds just 1 and 2.
    const Caso casos[] = {
        {"vacío: todos los de la empresa", TOpBusqueda{}, {1, 2, 3}},
        {"subrayado literal", ref("F_"), {2}},
        {"porcentaje literal", desc("100%"), {1}},
        {"porcentaje solo", desc("%"), {1}},
        {"comilla", ref("O'B"), {3}},
        {"contiene", desc("Filtro"), {1, 2}},
        {"sin cambio de mayúsculas", desc("filtro"), {}},
        {"código de barras parcial", bar("84100"), {1, 2}},
    };
    for (const Caso& c : casos) {
        // The criteria go in first and ArticuloBuscar then runs the search with them.
        dm.PreparaSQL(c.op);
        dm.ArticuloBuscar();
        EXPECT_EQ(codigos(), c.esperados) << c.nombre;
    }
    // The typed backslash is doubled too, because it is the escape character itself; the outer
    // percent signs stay bare to give "contains".
    EXPECT_EQ(PatronContiene(QStringLiteral("a_b%c\\")), QStringLiteral("%a\\_b\\%c\\\\%"));
}

} // namespace
