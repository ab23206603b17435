// The carriers listing module on a real database.
#include <gtest/gtest.h>

#include "core/ContextoSesion.h"
#include "core/tests/ScriptedDialogs.h"
#include "db/RecordSet.h"
#include "masterdata/TransportistasListados.h"
#include "testsupport/TestDatabase.h"

using namespace masterdata;

namespace {

// Each test gets a new fixture object, so rows it adds or changes stay in its own database object.
// SetUp puts thirteen carriers in company 1 and two in company 2, so a missing company condition
// shows up as extra rows.
class TransportistasListados : public ::testing::Test {
protected:
    void SetUp() override
    {
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (1, 'Principal')");
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (2, 'Segunda')");
        // Company 1's row goes in before its settings are read over the same connection. It is
        // then the current company for every listing module built on this session.
        sesion.EstableceEmpresa(LeeAjustesEmpresa(database.connection(), 1));
        // Codes 9..21 of company 1, legal names running against the codes, NIFs in yet another order.
        for (int codigo = 9; codigo <= 21; ++codigo)
            testsupport::exec(database.connection(),
                              "INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE, RAZONSOCIAL, NIF) VALUES (1, :C, :N, :R, :NIF)",
                              {{"C", codigo},
                               {"N", QString("T%1").arg(codigo)},
                               {"R", QString("Razon %1").arg(QChar('Z' - (codigo - 9)))},
                               {"NIF", QString("B%1").arg((codigo * 7) % 13, 2, 10, QChar('0'))}});
        // Another company's carriers share the codes.
        exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE, RAZONSOCIAL, NIF) VALUES (2, 10, 'Ajeno', 'AAA Ajeno', 'A00')");
        // Code 30 exists only in company 2: a range up to 40, or a request for carrier 30, would
        // return it if the company were not checked.
        exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE, RAZONSOCIAL, NIF) VALUES (2, 30, 'Ajeno 2', 'AAA Ajeno 2', 'A01')");
    }
    void exec(const char* sql) { testsupport::exec(database.connection(), QString::fromUtf8(sql)); }
    // Keeps the rows in listing order, so comparing the result checks the sorting as well as the
    // selection. An empty listing gives an empty list.
    QList<int> codigos(TDMTransportistasListados& l)
    {
        QList<int> r;
        for (int f = 0; f < l.Listado().rowCount(); ++f) r << l.Listado().valueAt(f, l.Listado().fieldIndex("CODIGO")).toInt();
        return r;
    }
    // Both ends are included: rango(10, 12, true) gives 12, 11, 10. When de is above a the list is
    // empty.
    QList<int> rango(int de, int a, bool descendente = false)
    {
        QList<int> r;
        for (int c = de; c <= a; ++c) descendente ? r.prepend(c) : r.append(c);
        return r;
    }

    testsupport::TestDatabase database;
    // Must stay declared after database: members are built in declaration order, and this
    // initialiser already uses the connection.
    TContextoSesion sesion{database.connection(), database.connection()};
    ScriptedDialogs dialogs;
};

} // namespace

TEST_F(TransportistasListados, FiltersAndOrdersGivenAsTextsListOnlyTheCurrentCompanysCarriers)
{
    TDMTransportistasListados l(sesion);
    struct Caso {
        const char* filtro;
        int de, transportista, a;
        const char* orden1;
        const char* orden2;
        QList<int> esperado;
    };
    // Code c has NIF 7c mod 13: thirteen codes in a row give thirteen different NIFs.
    QList<int> porNif = rango(9, 21);
    // Comparing the remainders as numbers matches the text order of the NIFs because they are
    // padded to two digits: B05 (code 10) comes before B11 (code 9). The expected list starts 13,
    // 15, 17.
    std::sort(porNif.begin(), porNif.end(), [](int x, int y) { return (x * 7) % 13 < (y * 7) % 13; });
    const QList<Caso> casos = {
        {"Codigo", 10, 0, 20, "NOMBRE", "", rango(10, 20, true)},          // the legal names run against the codes
        {"codigo", 10, 0, 20, "CODIGO", "", rango(10, 20)},                 // the kind ignoring case
        {"CODIGO", 21, 0, 40, "codigo", "", {21}},                          // both bounds inclusive, company 2's 30 left out
        {"Codigo", 20, 0, 10, "CODIGO", "", {}},                            // a range upside down lists nothing
        {"Nombre", 0, 10, 0, "CODIGO", "", {10}},                           // one carrier, not company 2's 10
        {"Nombre", 0, 30, 0, "", "", {}},                                   // another company's code is not ours
        {"", 0, 0, 0, "cif/nif", "CODIGO", porNif},                         // no filter: every carrier of the company
        {"Otro", 0, 0, 0, "", "NOMBRE", rango(9, 21)},                      // a second order alone orders nothing (read order)
        {"Codigo", 9, 0, 21, "FECHABAJA; DELETE FROM TRANSPORTISTAS", "", rango(9, 21)}, // a text naming no column orders nothing
    };
    // One module serves all the cases, so each call has to replace the previous case's listing.
    for (const Caso& c : casos) {
        // The second order is passed before the first, and the upper bound goes last, unlike the
        // field order of Caso. Swapping the two texts would still compile.
        l.ComponConsultaListadoTransportistas(c.filtro, c.de, c.transportista, c.orden2, c.orden1, c.a);
        QList<int> obtenido = codigos(l);
        // Without a usable first order the rows may come in any sequence, so only the set of codes
        // is compared.
        if (QString(c.orden1).trimmed().isEmpty() || QString(c.orden1).contains(';')) std::sort(obtenido.begin(), obtenido.end());
        EXPECT_EQ(obtenido, c.esperado) << c.filtro << " " << c.de << ".." << c.a << " / " << c.transportista << " by " << c.orden1;
    }
    // Thirteen carriers of company 1 plus two of company 2: the DELETE inside the order text was
    // never run.
    EXPECT_EQ(testsupport::scalar(database.connection(), "SELECT COUNT(*) FROM TRANSPORTISTAS").toInt(), 15);
}

TEST_F(TransportistasListados, TheListingCarriesEveryColumnOfTheCarrier)
{
    exec("UPDATE TRANSPORTISTAS SET EMAIL = 'diez@t.es', LOCALIDAD = 'Sagunto' WHERE EMPRESA = 1 AND CODIGO = 10");
    TDMTransportistasListados l(sesion);
    // The single carrier's code is the fourth argument here, but the third in
    // ComponConsultaListadoTransportistas.
    l.Abre(FiltroListado::Nombre, 0, 0, 10, OrdenListado::Ninguno, OrdenListado::Ninguno);
    ASSERT_EQ(l.Listado().rowCount(), 1);
    // asString takes only a field name, so the listing is placed on its row first.
    l.Listado().first();
    EXPECT_EQ(l.Listado().asString("EMAIL"), "diez@t.es");
    EXPECT_EQ(l.Listado().asString("LOCALIDAD"), "Sagunto");
    EXPECT_EQ(l.Listado().asString("RAZONSOCIAL"), "Razon Y");
}

TEST_F(TransportistasListados, OnlyTheCompanysActiveModelsOfTheCarriersListingKind)
{
    exec("INSERT INTO INFORMESIMPRESION (EMPRESA, CODIGO, NOMBRE, RUTA, TIPO, DESACTIVADO) VALUES (1, 1, 'Listado', 'a.vlr', 19, 0)");
    exec("INSERT INTO INFORMESIMPRESION (EMPRESA, CODIGO, NOMBRE, RUTA, TIPO, DESACTIVADO) VALUES (1, 2, 'Viejo', 'b.vlr', 19, 1)");
    // DESACTIVADO is left out of this insert, and the model is still expected among the active
    // ones.
    exec("INSERT INTO INFORMESIMPRESION (EMPRESA, CODIGO, NOMBRE, RUTA, TIPO) VALUES (1, 3, 'Sin marca', 'c.vlr', 19)");
    exec("INSERT INTO INFORMESIMPRESION (EMPRESA, CODIGO, NOMBRE, RUTA, TIPO, DESACTIVADO) VALUES (1, 4, 'Clientes', 'd.vlr', 6, 0)");
    exec("INSERT INTO INFORMESIMPRESION (EMPRESA, CODIGO, NOMBRE, RUTA, TIPO, DESACTIVADO) VALUES (2, 5, 'Otra', 'e.vlr', 19, 0)");
    // Built after the inserts, since nothing below asks it to load the models again.
    TDMTransportistasListados l(sesion);
    QStringList nombres;
    for (int f = 0; f < l.Modelos().rowCount(); ++f) nombres << l.Modelos().valueAt(f, l.Modelos().fieldIndex("NOMBRE")).toString();
    EXPECT_EQ(nombres, (QStringList{"Listado", "Sin marca"}));
}

TEST_F(TransportistasListados, TheDescriptionNamesTheRangeOrTheCarrier)
{
    // The description needs no session or listing. Each filter uses only its own arguments: the
    // name "x" is ignored for a range, and the bounds are ignored for a single carrier.
    EXPECT_EQ(TDMTransportistasListados::TextoDescripcion(FiltroListado::Codigo, 10, 20, "x"), "Transportistas con codigo entre 10 y 20");
    EXPECT_EQ(TDMTransportistasListados::TextoDescripcion(FiltroListado::Nombre, 0, 0, "Autos Turia"), "Transportista Autos Turia");
    EXPECT_EQ(TDMTransportistasListados::TextoDescripcion(FiltroListado::Todos, 1, 2, "x"), "");
}
