// Tariffs, their copy and price look-up, customer groups and distances over real databases.
#include <gtest/gtest.h>

#include "base/Excepciones.h"
#include "core/ContextoSesion.h"
#include "core/Mensajes.h"
#include "core/tests/ScriptedDialogs.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "masterdata/ClientesGrupos.h"
#include "masterdata/Kilometraje.h"
#include "masterdata/TarifaCopia.h"
#include "masterdata/Tarifas.h"
#include "testsupport/TestDatabase.h"

using namespace masterdata;

namespace {

// Takes a point as the decimal mark, unlike parseDisplay, which reads "1,5". The parsed value is
// dereferenced unchecked, so a literal passed here has to be a valid amount.
Currency dinero(const char* s) { return *Currency::parse(s); }

// GoogleTest builds a new fixture object for each test, so the companies, the tariff rows and the
// recorded dialogs of one test are not seen by the next.
class Tarifas : public ::testing::Test {
protected:
    void SetUp() override
    {
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (1, 'Principal')");
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (2, 'Filial')");
        // CLIENTESEMPRESA = 1 makes a customer copy aimed at company 3 end up in company 1. The
        // test on the source owner relies on it.
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL, CLIENTESEMPRESA) VALUES (3, 'Usa los clientes de 1', 1)");
        TAjustesEmpresa empresa;
        empresa.EmpresaCodigo = 1;
        empresa.EmpresaClientesEmpresa = 1;
        // Company 1 becomes the session's current company. A copy compares its target with that
        // one to decide whether the source owner has to be asked about.
        sesion.EstableceEmpresa(empresa);
    }
    void exec(const QString& sql, const QVariantMap& p = {}) { testsupport::exec(database.connection(), sql, p); }
    void exec(const char* sql) { exec(QString::fromUtf8(sql)); }
    QVariant scalar(const QString& sql) { return testsupport::scalar(database.connection(), sql); }
    int entero(const QString& sql) { return scalar(sql).toInt(); }
    QString texto(const QString& sql) { return scalar(sql).toString(); }

    // A customer tariff of customer 5 with one line in every line table.
    void tarifaCompleta(int empresa = 1, int id = 1)
    {
        // Header and lines share this map. The branch and town inserts have no :T in their SQL, so
        // they get a map with E alone.
        const QVariantMap p{{"E", empresa}, {"T", id}};
        exec("INSERT INTO DELEGACIONES (EMPRESA, CODIGO, DELEGACIONESNOMBRE) VALUES (:E, 4, 'Norte')", {{"E", empresa}});
        exec("INSERT INTO TARIFAS (EMPRESA, IDTARIFA, ANO, FECHAINICIO, FECHAFIN, DESCRIPCION, CLIENTE, OBSERVACIONES, IDDELEGACION) "
             "VALUES (:E, :T, 2026, '2026-01-01', '2026-12-31', 'General', 5, 'Notas', 4)", p);
        // The two towns serve both routes. The accented one lets the copy tests tell real case
        // folding from plain ASCII folding.
        exec("INSERT INTO POBLACIONES (EMPRESA, CODIGO, POBLACION) VALUES (:E, 1, 'Valencia')", {{"E", empresa}});
        exec("INSERT INTO POBLACIONES (EMPRESA, CODIGO, POBLACION) VALUES (:E, 2, 'Xàtiva')", {{"E", empresa}});
        // Line codes 3 and 7 leave a gap on purpose: a new line must get 8, and a copy must keep 3
        // and 7 instead of counting 1, 2. UNITARIO 0 makes 12.50 a fixed amount, and the NULL
        // second price must stay NULL when copied.
        exec("INSERT INTO TARIFAKM (EMPRESA, CODCLIENTE, TARIFA, CODIGO, KMINICIO, KMFINAL, UNITARIO, IMPORTE, IMPORTE2) "
             "VALUES (:E, 5, :T, 3, 0, 100, 0, 12.50, NULL)", p);
        // UNITARIO 1 means the price is multiplied by the quantity. The 12.345 sits exactly on a
        // rounding half, which a copy at two decimals turns into 12.35.
        exec("INSERT INTO TARIFAKM (EMPRESA, CODCLIENTE, TARIFA, CODIGO, KMINICIO, KMFINAL, UNITARIO, IMPORTE, IMPORTE2) "
             "VALUES (:E, 5, :T, 7, 101, 500, 1, 1.35, 12.345)", p);
        // Only this route has a unit, so the copy test can show that TIPOUNIDAD1 is dropped.
        exec("INSERT INTO TARIFAORIGENDESTINO (EMPRESA, CODCLIENTE, TARIFA, CODIGO, CODORIGEN, CODDESTINO, UNITARIO, IMPORTE, TIPOUNIDAD1) "
             "VALUES (:E, 5, :T, 1, 1, 2, 0, 100, 'Km')", p);
        exec("INSERT INTO TARIFAORIGENDESTINO (EMPRESA, CODCLIENTE, TARIFA, CODIGO, CODORIGEN, CODDESTINO, UNITARIO, IMPORTE) "
             "VALUES (:E, 5, :T, 2, 2, 1, 0, 90)", p);
        // A negative price on a rounding half: without an increase it is copied as -1.01, away
        // from zero.
        exec("INSERT INTO TARIFACONCEPTO (EMPRESA, CODCLIENTE, TARIFA, CODIGO, CONCEPTO, UNITARIO, IMPORTE) "
             "VALUES (:E, 5, :T, 1, 'Espera', 1, -1.005)", p);
        // Three different prices in one band, so the amount found reveals which column the zone
        // picked.
        exec("INSERT INTO TARIFAPESO (EMPRESA, CODCLIENTE, TARIFA, CODIGO, PESOINICIO, PESOFINAL, UNITARIO, IMPORTE, IMPORTE2, IMPORTE3) "
             "VALUES (:E, 5, :T, 1, 0, 1000, 1, 0.10, 0.20, 0.30)", p);
        exec("INSERT INTO TARIFABULTOS (EMPRESA, CODCLIENTE, TARIFA, CODIGO, BULTOSINICIO, BULTOSFINAL, UNITARIO, IMPORTE) "
             "VALUES (:E, 5, :T, 1, 1, 10, 1, 3)", p);
        // Zones 46 and 460 overlap: postcode 46001 starts with both, 46980 only with the first.
        // Their COLUMNA values, 2 and 3, select IMPORTE2 and IMPORTE3 of the weight line.
        exec("INSERT INTO TARIFAZONA (EMPRESA, CODCLIENTE, TARIFA, CODIGO, ZONA, COLUMNA) VALUES (:E, 5, :T, 1, '46', 2)", p);
        exec("INSERT INTO TARIFAZONA (EMPRESA, CODCLIENTE, TARIFA, CODIGO, ZONA, COLUMNA) VALUES (:E, 5, :T, 2, '460', 3)", p);
        exec("INSERT INTO TARIFAMETROS (EMPRESA, CODCLIENTE, TARIFA, CODIGO, METROSINICIO, METROSFINAL, UNITARIO, IMPORTE) "
             "VALUES (:E, 5, :T, 1, 0, 13.6, 0, 3.14159265)", p);
        // PORCENTAJE is not a price, so a copy must carry 7.5 over without raising or rounding it.
        exec("INSERT INTO TARIFAINCREMENTO (EMPRESA, CODCLIENTE, TARIFA, CODIGO, IDTIPOINCREMENTODESCUENTO, PORCENTAJE) "
             "VALUES (:E, 5, :T, 1, 2, 7.5)", p);
    }

    std::optional<PrecioTarifa> precio(const ConsultaPrecio& c)
    {
        // Each look-up gets a transaction of its own that ends with the call, so it reads the rows
        // the test has inserted up to then.
        db::Transaction t(database.connection(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
        return BuscaPrecio(t, c);
    }

    // Must stay above sesion: members are built in declaration order and destroyed in reverse, and
    // the session is built from this database's connection.
    testsupport::TestDatabase database;
    TContextoSesion sesion{database.connection(), database.connection()};
    // Stands in for the user. Tests queue button codes with answer(), 6 for Yes and 7 for No, and
    // read the messages back from shown.
    ScriptedDialogs dialogs;
};

} // namespace

TEST(TarifasReglas, ZonesMatchPostcodesByTheirStart)
{
    struct Caso { const char* zona; const char* cp; bool dentro; };
    // Naming Caso in the first element lets the loop deduce the list's type, and the rest can then
    // be plain braces. An empty zone must match nothing although every text starts with an empty
    // one, and the blanks around " 46 " are ignored.
    for (const Caso& c : {Caso{"46", "46001", true}, {"46", "46980", true}, {"460", "46001", true}, {"460", "46980", false},
                          {"46001", "46001", true}, {"", "46001", false}, {"4", "08001", false}, {" 46 ", "46001", true}}) {
        SCOPED_TRACE(std::string(c.zona) + " / " + c.cp);
        EXPECT_EQ(ZonaContiene(QString::fromLatin1(c.zona), QString::fromLatin1(c.cp)), c.dentro);
    }
}

TEST(TarifasReglas, BandsIncludeBothBoundsAndPricesShowTwoToEightDecimals)
{
    // 100 belongs to 0-100 and 101 to 101-500, but 100.5 falls between them and gets no band, as
    // bounds are compared exactly. A missing lower bound is open, so even -3 lies below 5 and
    // matches.
    EXPECT_TRUE(BandaContiene(dinero("0"), dinero("100"), dinero("100")));
    EXPECT_TRUE(BandaContiene(dinero("101"), dinero("500"), dinero("101")));
    EXPECT_FALSE(BandaContiene(dinero("101"), dinero("500"), dinero("100.5")));
    EXPECT_TRUE(BandaContiene(std::nullopt, dinero("5"), dinero("-3")));
    // A null price gives an empty text, not "0,00", so an unset column can be told from a free
    // one. Other prices are padded to two decimals and keep up to eight.
    EXPECT_EQ(TextoPrecio(QVariant()), QString());
    EXPECT_EQ(TextoPrecio(12.5), QStringLiteral("12,50"));
    EXPECT_EQ(TextoPrecio(3.14159265), QStringLiteral("3,14159265"));
    EXPECT_EQ(TextoPrecio(1234567.1), QStringLiteral("1.234.567,10"));
    EXPECT_EQ(TextoPrecio(QVariant::fromValue(dinero("-0.5"))), QStringLiteral("-0,50"));
}

TEST(TarifasReglas, TwentySixTablesForThreeOwnerKinds)
{
    // A set counts distinct names, so a table listed twice by mistake would lower the total. Eight
    // line tables for three kinds would be 24; drivers have no increment table, which leaves 23,
    // plus three headers.
    QSet<QString> tablas;
    for (TipoTitular t : {TipoTitular::Cliente, TipoTitular::Conductor, TipoTitular::Transportista}) {
        tablas.insert(Tablas(t).cabecera.tabla);
        for (const TablaTarifa& l : Tablas(t).lineas)
            if (l.existe()) tablas.insert(l.tabla);
    }
    EXPECT_EQ(tablas.size(), 26);
    EXPECT_FALSE(Tablas(TipoTitular::Conductor).linea(MetodoTarifa::Incremento).existe());
    // The owner column's name varies even among the line tables of one owner kind. SQL has to take
    // it from the table's description and cannot derive it from the kind.
    EXPECT_EQ(Tablas(TipoTitular::Transportista).linea(MetodoTarifa::Peso).columnaTitular, QStringLiteral("TRANSPORTISTA"));
    EXPECT_EQ(Tablas(TipoTitular::Transportista).linea(MetodoTarifa::Kilometraje).columnaTitular, QStringLiteral("CODTRANSPORTISTA"));
}

// The copy's price change: percentage, amount, rounding, null.
TEST(TarifasReglas, CopiedPricesFollowTheIncreaseAndTheRounding)
{
    // The factor is 1 + percentage / 100 held in four decimals. 2.345 gives 1.02345, a half, which
    // goes to the even 1.0234; 2.355 gives 1.02355 and goes up to 1.0236.
    EXPECT_EQ(FactorPorcentaje(dinero("10")), dinero("1.1"));
    EXPECT_EQ(FactorPorcentaje(dinero("2.345")), dinero("1.0234"));   // half to even
    EXPECT_EQ(FactorPorcentaje(dinero("2.355")), dinero("1.0236"));
    EXPECT_EQ(FactorPorcentaje(dinero("-10")), dinero("0.9"));
    struct Caso { const char* precio; TipoIncremento tipo; Currency valor; int decimales; const char* esperado; };
    // Prices round halves away from zero, unlike the factor: 12.345 becomes 12.35, -1.005 becomes
    // -1.01 and 12.5 without decimals becomes 13. The second case shows that the rounded factor is
    // what counts: 100 x 1.0234 is 102.34, while an unrounded 102.345 would end as 102.35.
    const Caso casos[] = {
        {"12.50", TipoIncremento::Porcentaje, dinero("10"), 2, "13.75"},
        {"100", TipoIncremento::Porcentaje, dinero("2.345"), 2, "102.34"},
        {"10", TipoIncremento::Importe, *Currency::parseDisplay("1,5"), 2, "11.50"},
        {"12.3456", TipoIncremento::NoIncrementar, {}, 2, "12.35"},
        {"12.345", TipoIncremento::NoIncrementar, {}, 2, "12.35"},
        {"-1.005", TipoIncremento::NoIncrementar, {}, 2, "-1.01"},
        {"12.3456", TipoIncremento::NoIncrementar, {}, 4, "12.3456"},
        {"12.5", TipoIncremento::NoIncrementar, {}, 0, "13"},
        {"200", TipoIncremento::Porcentaje, dinero("-10"), 2, "180"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.precio);
        EXPECT_EQ(PrecioCopiado(dinero(c.precio), c.tipo, c.valor, c.decimales), dinero(c.esperado));
    }
    // A missing price stays missing. Treating it as zero would turn an unused column into a price
    // of 5.
    EXPECT_FALSE(PrecioCopiado(std::nullopt, TipoIncremento::Importe, dinero("5"), 2).has_value());
}

TEST_F(Tarifas, HeadersAreNumberedPerCompanyAcrossOwnersAndRenumberedWhenTaken)
{
    TDMTarifas m(database.connection(), TipoTitular::Cliente);
    m.AbreTarifas(1, 5);
    m.NuevaTarifa();
    // The number is proposed as soon as the entry starts, but nothing reserves it until the save.
    EXPECT_EQ(m.Cabecera().asInt("IDTARIFA"), 1);
    m.Cabecera().setValue("DESCRIPCION", "Primera");
    m.GuardarTarifa();
    ASSERT_EQ(m.Cabeceras().rowCount(), 1);

    // Another owner of the same company continues the numbering.
    TDMTarifas otro(database.connection(), TipoTitular::Cliente);
    otro.AbreTarifas(1, 6);
    otro.NuevaTarifa();
    // Customer 6 has no tariffs, yet gets 2: the number identifies a header within the company,
    // not within its owner.
    EXPECT_EQ(otro.Cabecera().asInt("IDTARIFA"), 2);
    // Meanwhile another user takes number 2: the save takes 3 silently.
    exec("INSERT INTO TARIFAS (EMPRESA, IDTARIFA, CLIENTE) VALUES (1, 2, 9)");
    // The insert of number 2 now hits the row of customer 9. The save takes the next free number
    // and tries again, and the user sees no dialog about it.
    otro.GuardarTarifa();
    EXPECT_EQ(otro.Cabeceras().asInt("IDTARIFA"), 3);
    EXPECT_EQ(entero("SELECT CLIENTE FROM TARIFAS WHERE EMPRESA = 1 AND IDTARIFA = 3"), 6);
    EXPECT_TRUE(dialogs.shown.isEmpty());
    // Another company starts at 1; the carrier headers have their own numbering.
    TDMTarifas filial(database.connection(), TipoTitular::Transportista);
    // Company 1 already has three customer headers, yet this one gets 1, because carrier headers
    // live in a table counted apart. The owner goes into TRANSPORTISTA here instead of CLIENTE.
    filial.AbreTarifas(1, 5);
    filial.NuevaTarifa();
    EXPECT_EQ(filial.Cabecera().asInt("IDTARIFA"), 1);
    EXPECT_EQ(filial.Cabecera().asInt("TRANSPORTISTA"), 5);
}

TEST_F(Tarifas, AHeaderRefusedAgainAfterTwoRenumberingsKeepsTheEntry)
{
    // Every insert of a header collides with a unique key.
    exec("CREATE TABLE BLOQUEO (ID INTEGER NOT NULL PRIMARY KEY)");
    // The row the trigger will try to insert again. Each header insert then fails on a primary key
    // as if its number were taken, but no new number can cure it, so the retries must come to an
    // end.
    exec("INSERT INTO BLOQUEO (ID) VALUES (1)");
    exec("CREATE TRIGGER TARIFAS_BLOQUEO FOR TARIFAS BEFORE INSERT AS BEGIN INSERT INTO BLOQUEO (ID) VALUES (1); END");
    TDMTarifas m(database.connection(), TipoTitular::Cliente);
    m.AbreTarifas(1, 5);
    m.NuevaTarifa();
    m.Cabecera().setValue("DESCRIPCION", "Pendiente");
    // The error still reaches the caller once the retries are used up, so a caller cannot take the
    // failed save for a good one.
    EXPECT_THROW(m.GuardarTarifa(), db::Error);
    ASSERT_EQ(dialogs.shown.size(), 2);
    for (const auto& s : dialogs.shown)
        EXPECT_EQ(s.text, QStringLiteral("En estos momentos existe algún problema que impide dar de alta una Tarifa.\r\n"
                                         "Vuelva a intentarlo mas tarde."));
    // The record stays in insert state with what was typed, so the user can try again later. Only
    // CancelaTarifa discards it.
    EXPECT_EQ(m.Cabecera().state(), db::RecordSet::State::Insert);
    EXPECT_EQ(m.Cabecera().asString("DESCRIPCION"), QStringLiteral("Pendiente"));
    EXPECT_EQ(entero("SELECT COUNT(*) FROM TARIFAS"), 0);
    m.CancelaTarifa();
    EXPECT_EQ(m.Cabeceras().rowCount(), 0);
}

TEST_F(Tarifas, LinesAreNumberedPerTariffAndStartUnitary)
{
    tarifaCompleta();
    TDMTarifas m(database.connection(), TipoTitular::Cliente);
    m.AbreTarifas(1, 5);
    ASSERT_EQ(m.Cabeceras().rowCount(), 1);
    // The header row stores just branch code 4; the name comes from DELEGACIONES.
    EXPECT_EQ(m.Cabeceras().asString("DELEGACIONESNOMBRE"), QStringLiteral("Norte"));
    // Opening the owner's headers also loads the lines of the current one, with no further call.
    EXPECT_EQ(m.Lineas(MetodoTarifa::Kilometraje).rowCount(), 2);
    EXPECT_EQ(m.Lineas(MetodoTarifa::Trayecto).asString("ORIGEN"), QStringLiteral("Valencia"));
    ASSERT_TRUE(m.NuevaLinea(MetodoTarifa::Kilometraje));
    db::RecordSet& km = m.Lineas(MetodoTarifa::Kilometraje);
    // One above the highest code, 7. The gap between 3 and 7 is not filled.
    EXPECT_EQ(km.asInt("CODIGO"), 8);
    EXPECT_EQ(km.asInt("UNITARIO"), 1);
    // The keys of the new line come from the current header, so the caller only fills in the band
    // and its prices.
    EXPECT_EQ(km.asInt("TARIFA"), 1);
    EXPECT_EQ(km.asInt("CODCLIENTE"), 5);
    km.setValue("KMINICIO", 501);
    km.setValue("KMFINAL", 900);
    km.setValue("IMPORTE", 3.14159265);
    m.GuardaLinea(MetodoTarifa::Kilometraje);
    // Read back as text to show that all eight decimals reached the column; a four-decimal amount
    // would have stored 3.1416.
    EXPECT_EQ(texto("SELECT IMPORTE FROM TARIFAKM WHERE CODIGO = 8"), QStringLiteral("3.14159265"));
    // The first line of an empty table is 1.
    ASSERT_TRUE(m.NuevaLinea(MetodoTarifa::Zona));
    EXPECT_EQ(m.Lineas(MetodoTarifa::Zona).asInt("CODIGO"), 3);
    // Drops the unsaved zone line, so that no insert is left pending when the test goes on.
    m.Lineas(MetodoTarifa::Zona).cancel();
    TDMTarifas vacio(database.connection(), TipoTitular::Cliente);
    vacio.AbreTarifas(1, 77);
    // Customer 77 has no header, so a line would have no tariff number to hang from. The call
    // reports that with false instead of throwing.
    EXPECT_FALSE(vacio.NuevaLinea(MetodoTarifa::Kilometraje));
    // Deleting a line asks, No by default.
    EXPECT_FALSE(m.EliminaLinea(MetodoTarifa::Kilometraje));
    EXPECT_EQ(dialogs.shown.last().text, QStringLiteral("¿Está seguro de que desea eliminar la línea?"));
    // Button 2 is the default and no answer was queued, so the line is kept.
    EXPECT_EQ(dialogs.shown.last().defaultButton(), 2);
}

TEST_F(Tarifas, DeletingAHeaderDeletesItsLinesInEveryTable)
{
    for (TipoTitular tipo : {TipoTitular::Cliente, TipoTitular::Conductor, TipoTitular::Transportista}) {
        SCOPED_TRACE(NombreTipoTitular(tipo).toStdString());
        const TablasTarifa& t = Tablas(tipo);
        // Both headers belong to the same owner, so a delete that matched by owner and not by
        // tariff number would also empty tariff 2.
        exec(QStringLiteral("INSERT INTO %1 (EMPRESA, IDTARIFA, %2) VALUES (1, 1, 5)").arg(t.cabecera.tabla, t.cabecera.columnaTitular));
        exec(QStringLiteral("INSERT INTO %1 (EMPRESA, IDTARIFA, %2) VALUES (1, 2, 5)").arg(t.cabecera.tabla, t.cabecera.columnaTitular));
        for (int i = 0; i < kMetodosTarifa; ++i) {
            const TablaTarifa& l = t.lineas[size_t(i)];
            // Drivers have no increment table, and its description carries no usable table name to
            // build SQL from.
            if (!l.existe()) continue;
            // Columns that some line tables get besides the key. Methods that fall to the default
            // are inserted with the key alone.
            QString extra, valores;
            switch (static_cast<MetodoTarifa>(i)) {
            case MetodoTarifa::Kilometraje: extra = ", KMINICIO, KMFINAL"; valores = ", 0, 1"; break;
            case MetodoTarifa::Trayecto: extra = ", CODORIGEN, CODDESTINO"; valores = ", 1, 2"; break;
            case MetodoTarifa::Concepto: extra = ", CONCEPTO"; valores = ", 'x'"; break;
            case MetodoTarifa::Bultos: extra = ", BULTOSINICIO, BULTOSFINAL"; valores = ", 1, 2"; break;
            case MetodoTarifa::Zona: extra = ", ZONA, COLUMNA"; valores = ", '46', 1"; break;
            default: break;
            }
            // The three-argument arg() fills %1 to %3 in one pass. Each later arg() replaces the
            // lowest marker left, so the tariff number must come before the extra values.
            for (int tarifa : {1, 2})
                exec(QStringLiteral("INSERT INTO %1 (EMPRESA, %2, TARIFA, CODIGO%3) VALUES (1, 5, %4, 1%5)")
                         .arg(l.tabla, l.columnaTitular, extra).arg(tarifa).arg(valores));
        }
        TDMTarifas m(database.connection(), tipo);
        m.AbreTarifas(1, 5);
        // Queues one refusal. It serves the first call only; the second finds no queued answer and
        // goes through.
        dialogs.answer(7); // No
        EXPECT_FALSE(m.EliminarTarifa(1));
        EXPECT_EQ(dialogs.shown.last().text, QStringLiteral("¿Está seguro de querer borrar esta tarifa?"));
        EXPECT_TRUE(m.EliminarTarifa(1));
        // The header list is up to date after the delete, without another AbreTarifas.
        EXPECT_EQ(m.Cabeceras().rowCount(), 1);
        for (const TablaTarifa& l : t.lineas) {
            if (!l.existe()) continue;
            EXPECT_EQ(entero(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE TARIFA = 1").arg(l.tabla)), 0) << l.tabla.toStdString();
            EXPECT_EQ(entero(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE TARIFA = 2").arg(l.tabla)), 1) << l.tabla.toStdString();
        }
    }
}

TEST_F(Tarifas, ThePriceOfATripLineComesFromTheValidHeaderBandAndZone)
{
    tarifaCompleta();
    // A later tariff of the same customer for another period.
    exec("INSERT INTO TARIFAS (EMPRESA, IDTARIFA, FECHAINICIO, FECHAFIN, CLIENTE) VALUES (1, 2, '2027-01-01', '2027-12-31', 5)");
    exec("INSERT INTO TARIFAKM (EMPRESA, CODCLIENTE, TARIFA, CODIGO, KMINICIO, KMFINAL, UNITARIO, IMPORTE) VALUES (1, 5, 2, 1, 0, 100, 0, 99)");
    // The method and the price column keep their defaults, which here mean distance and the first
    // column.
    ConsultaPrecio c;
    c.empresa = 1;
    c.titular = 5;
    c.fecha = QDate(2026, 6, 1);
    c.delegacion = 4;
    c.cantidad = dinero("100");
    auto p = precio(c);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->idTarifa, 1);
    // The result carries the line's CODIGO, not its position.
    EXPECT_EQ(p->linea, 3);
    // 100 is the upper bound of the band and still belongs to it. With UNITARIO 0 the price is not
    // multiplied by the quantity.
    EXPECT_EQ(p->importe, dinero("12.5"));          // fixed amount of the band
    c.cantidad = dinero("200");
    p = precio(c);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->importe, dinero("270"));           // 1.35 per km
    // The first day of the second tariff counts as valid. That header has no branch, and it is
    // found although the query still asks for branch 4.
    c.fecha = QDate(2027, 1, 1);
    c.cantidad = dinero("10");
    EXPECT_EQ(precio(c)->importe, dinero("99"));
    // The day before the first tariff starts, so no header is valid and the result is empty.
    c.fecha = QDate(2025, 12, 31);
    EXPECT_FALSE(precio(c));
    // The branch restriction: another branch finds nothing, no branch finds it.
    c.fecha = QDate(2026, 6, 1);
    // The header is tied to branch 4, so a query for branch 8 must not fall back on it.
    c.delegacion = 8;
    EXPECT_FALSE(precio(c));
    // Zero means the query names no branch, which lifts the restriction instead of looking for a
    // branch 0.
    c.delegacion = 0;
    EXPECT_TRUE(precio(c));
    // An empty price column finds nothing.
    c.columna = 2;
    // Quantity 10 falls in the 0-100 band, whose second price is NULL. The answer is no price, not
    // a price of zero.
    EXPECT_FALSE(precio(c));
    // Weight: the zone of the destination chooses the column; the longest zone wins.
    c.metodo = MetodoTarifa::Peso;
    // Column 1 is what the look-up falls back on when no zone matches the postcode.
    c.columna = 1;
    c.cantidad = dinero("500");
    c.codigoPostal = "46980";
    // 46980 starts with 46 but not with 460, so 0.20 x 500 gives 100.
    EXPECT_EQ(precio(c)->importe, dinero("100"));   // zone 46: column 2 (0.20)
    c.codigoPostal = "46001";
    // 46001 starts with both zones. The longer one is the more specific and wins: 0.30 x 500 is
    // 150.
    EXPECT_EQ(precio(c)->importe, dinero("150"));   // zone 460: column 3 (0.30)
    c.codigoPostal = "08001";
    // No zone starts 08001, so the query's own column applies: 0.10 x 500 is 50.
    EXPECT_EQ(precio(c)->importe, dinero("50"));
    // Routes and concepts.
    c.metodo = MetodoTarifa::Trayecto;
    // A route is found by its pair of towns. Its amount is fixed, so the quantity of 500 left over
    // from before has no effect.
    c.origen = 1;
    c.destino = 2;
    EXPECT_EQ(precio(c)->importe, dinero("100"));
    // Each town appears in some route, but no route goes from 2 to 2, and both ends have to match.
    c.origen = 2;
    c.destino = 2;
    EXPECT_FALSE(precio(c));
    c.metodo = MetodoTarifa::Concepto;
    c.concepto = "Espera";
    c.cantidad = dinero("2");
    EXPECT_EQ(precio(c)->importe, dinero("-2.0100"));  // -1.005 held with four decimals, per unit
}

TEST_F(Tarifas, ACopyRaisesRoundsAndKeepsLineNumbersForEveryRecipient)
{
    tarifaCompleta();
    // Raises the highest header number of the company to 9, so the copies must be 10 and 11 even
    // though 2 to 8 are free.
    exec("INSERT INTO TARIFAS (EMPRESA, IDTARIFA, CLIENTE) VALUES (1, 9, 1)");
    TDMTarifasCopiar copia(sesion);
    // Only chooses the source: tariff 1 of customer 5. Nothing is written until Copia runs.
    copia.CopiarTarifa(TipoTitular::Cliente, 1, 5);
    OpcionesCopiaTarifa o;
    o.empresa = 1;
    o.destinatarios = {6, 7};
    o.incremento = TipoIncremento::Porcentaje;
    o.valor = dinero("10");
    const QList<int> nuevas = copia.Copia(o);
    // Numbers are given in the order of the recipients, so customer 6 gets 10 and customer 7 gets
    // 11.
    EXPECT_EQ(nuevas, (QList<int>{10, 11}));
    // The branch is not copied, and -1 stands for its NULL. Without COALESCE the whole
    // concatenation would be NULL in SQL.
    EXPECT_EQ(texto("SELECT ANO || '|' || FECHAINICIO || '|' || FECHAFIN || '|' || DESCRIPCION || '|' || OBSERVACIONES || '|' || "
                    "COALESCE(IDDELEGACION, -1) || '|' || CLIENTE FROM TARIFAS WHERE EMPRESA = 1 AND IDTARIFA = 11"),
              QStringLiteral("2026|2026-01-01|2026-12-31|General|Notas|-1|7"));
    // 12.50 x 1.1 is 13.75; 1.35 x 1.1 is 1.485 and rounds to 1.49; 12.345 x 1.1 is 13.5795 and
    // rounds to 13.58. The NULL price stays NULL.
    EXPECT_EQ(texto("SELECT LIST(CODIGO || ':' || IMPORTE || ':' || COALESCE(IMPORTE2, 'null'), ' ') FROM "
                    "(SELECT * FROM TARIFAKM WHERE TARIFA = 10 ORDER BY CODIGO)"),
              QStringLiteral("3:13.75000000:null 7:1.49000000:13.58000000"));
    // -1.005 x 1.1 is -1.1055. Rounding the source first would give -1.01 x 1.1 = -1.111, which
    // also ends as -1.11.
    EXPECT_EQ(texto("SELECT CAST(IMPORTE AS VARCHAR(30)) FROM TARIFACONCEPTO WHERE TARIFA = 10"), QStringLiteral("-1.11000000"));
    EXPECT_EQ(texto("SELECT CAST(IMPORTE AS VARCHAR(30)) FROM TARIFAMETROS WHERE TARIFA = 10"), QStringLiteral("3.46000000"));
    // The owner column of the lines is rewritten to the recipient, not just the tariff number.
    EXPECT_EQ(entero("SELECT COUNT(*) FROM TARIFAZONA WHERE TARIFA = 11 AND CODCLIENTE = 7"), 2);
    EXPECT_EQ(texto("SELECT CAST(PORCENTAJE AS VARCHAR(30)) FROM TARIFAINCREMENTO WHERE TARIFA = 11"), QStringLiteral("7.5000"));
    // Routes keep their towns in the same company and lose their units.
    EXPECT_EQ(texto("SELECT LIST(CODORIGEN || '-' || CODDESTINO || ':' || COALESCE(TIPOUNIDAD1, 'null'), ' ') FROM "
                    "(SELECT * FROM TARIFAORIGENDESTINO WHERE TARIFA = 10 ORDER BY CODIGO)"),
              QStringLiteral("1-2:null 2-1:null"));
    // Source and target share the company, so the town codes are valid as they are and no town is
    // added.
    EXPECT_EQ(entero("SELECT COUNT(*) FROM POBLACIONES"), 2);
}

// Stored prices keep their eight decimals until the copy's one rounding.
TEST_F(Tarifas, ACopyRoundsTheStoredPriceOnceWithEveryDecimal)
{
    exec("INSERT INTO TARIFAS (EMPRESA, IDTARIFA, CLIENTE) VALUES (1, 1, 5)");
    // 2.344951 lies just under a half. Cut to four decimals first it would be 2.3450 and then
    // 2.35, while a single rounding gives 2.34.
    exec("INSERT INTO TARIFAKM (EMPRESA, CODCLIENTE, TARIFA, CODIGO, KMINICIO, KMFINAL, UNITARIO, IMPORTE, IMPORTE2, IMPORTE3) "
         "VALUES (1, 5, 1, 1, 0, 100, 0, 2.344951, -2.344951, 0.00004999)");
    struct Caso { TipoIncremento tipo; const char* valor; int decimales; const char* esperado; };
    // With 10 percent, 2.344951 becomes 2.5794461 and then 2.58. The added amount is not mirrored
    // for negative prices: it lifts -2.344951 to about -2.34, and it lifts the tiny third price
    // just over half a cent, to 0.01.
    const Caso casos[] = {
        {TipoIncremento::NoIncrementar, "0", 2, "2.34000000:-2.34000000:0E-8"},
        {TipoIncremento::NoIncrementar, "0", 4, "2.34500000:-2.34500000:0E-8"},
        {TipoIncremento::Porcentaje, "10", 2, "2.58000000:-2.58000000:0E-8"},
        {TipoIncremento::Importe, "0.005049", 2, "2.35000000:-2.34000000:0.01000000"},
    };
    // Each case copies to a customer of its own, from 10 to 13, so earlier results neither mix in
    // nor get replaced.
    int destinatario = 10;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.esperado);
        TDMTarifasCopiar copia(sesion);
        copia.CopiarTarifa(TipoTitular::Cliente, 1, 5);
        OpcionesCopiaTarifa o;
        o.empresa = 1;
        o.destinatarios = {destinatario};
        o.incremento = c.tipo;
        o.valor = dinero(c.valor);
        o.decimales = c.decimales;
        const QList<int> nueva = copia.Copia(o);
        // Stops the case before first() is called, which needs a list with at least one number.
        ASSERT_EQ(nueva.size(), 1);
        QString fila = texto(QStringLiteral("SELECT IMPORTE || ':' || IMPORTE2 || ':' || IMPORTE3 FROM TARIFAKM WHERE EMPRESA = 1 AND TARIFA = %1")
                                 .arg(nueva.first()));
        // Firebird writes a zero of eight places either way.
        fila.replace(QStringLiteral("0.00000000"), QStringLiteral("0E-8"));
        EXPECT_EQ(fila, QString::fromLatin1(c.esperado));
        ++destinatario;
    }
}

TEST_F(Tarifas, ACustomerTariffCopiedToCarriersOfAnotherCompanyMatchesOrCreatesTownsOnce)
{
    tarifaCompleta();
    // Same town as the source's "Valencia", but in capitals and under another code, so a copied
    // route has to translate 1 into 40.
    exec("INSERT INTO POBLACIONES (EMPRESA, CODIGO, POBLACION) VALUES (2, 40, 'VALENCIA')");
    exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE) VALUES (2, 30, 'Transportes Turia')");
    exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE) VALUES (2, 31, 'Rutas del Sur')");
    TDMTarifasCopiar copia(sesion);
    copia.CopiarTarifa(TipoTitular::Cliente, 1, 5);
    // Whether a method can be copied depends on the source kind and the target kind together.
    // Parcels pass between customers but not from a customer to a carrier.
    EXPECT_FALSE(copia.MetodoCopiable(MetodoTarifa::Bultos, TipoTitular::Transportista));
    // Loads the possible recipients of that kind in company 2, the two carriers inserted above.
    copia.SetDestinatario(TipoTitular::Transportista, 2);
    EXPECT_EQ(copia.Destinatarios().rowCount(), 2);
    OpcionesCopiaTarifa o;
    o.destino = TipoTitular::Transportista;
    o.empresa = 2;
    // Deliberately not in code order: carrier 31 comes first and so must receive tariff 1.
    o.destinatarios = {31, 30};
    EXPECT_EQ(copia.Copia(o), (QList<int>{1, 2}));
    EXPECT_EQ(entero("SELECT TRANSPORTISTA FROM TARIFASTRANSPORTISTA WHERE EMPRESA = 2 AND IDTARIFA = 1"), 31);
    for (const char* t : {"TARIFAKMTRANSPORTISTA", "TARIFAORIGENDESTINOTRANSPOR", "TARIFACONCEPTOTRANSPORTISTA", "TARIFATRANSPESO"})
        EXPECT_GT(entero(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE EMPRESA = 2").arg(QString::fromLatin1(t))), 0) << t;
    // Methods that cannot go to a carrier are left out without an error, although the options did
    // not switch them off.
    for (const char* t : {"TARIFATRANSBULTOS", "TARIFATRANSZONA", "TARIFATRANSMETROS", "TARIFAINCREMENTOTRANSPORTISTA"})
        EXPECT_EQ(entero(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QString::fromLatin1(t))), 0) << t;
    // "Valencia" found as "VALENCIA"; "Xàtiva" created once, with the source's spelling.
    EXPECT_EQ(texto("SELECT LIST(POBLACION, '|') FROM (SELECT POBLACION FROM POBLACIONES WHERE EMPRESA = 2 ORDER BY CODIGO)"),
              QStringLiteral("VALENCIA|Xàtiva"));
    // Routes 1-2 and 2-1 become 40-41 and 41-40 for each carrier. The second carrier reuses code
    // 41, so the town created for the first one is found again.
    EXPECT_EQ(texto("SELECT LIST(CODORIGEN || '-' || CODDESTINO, ' ') FROM (SELECT * FROM TARIFAORIGENDESTINOTRANSPOR "
                    "WHERE EMPRESA = 2 ORDER BY TARIFA, CODIGO)"),
              QStringLiteral("40-41 41-40 40-41 41-40"));
    // Rounded to two decimals without an increase.
    EXPECT_EQ(texto("SELECT CAST(IMPORTE2 AS VARCHAR(30)) FROM TARIFAKMTRANSPORTISTA WHERE EMPRESA = 2 AND TARIFA = 1 AND CODIGO = 7"), QStringLiteral("12.35000000"));
    EXPECT_EQ(texto("SELECT CAST(IMPORTE AS VARCHAR(30)) FROM TARIFACONCEPTOTRANSPORTISTA WHERE EMPRESA = 2 AND TARIFA = 1"), QStringLiteral("-1.01000000"));
}

TEST_F(Tarifas, TownsAreMatchedIgnoringCaseOfAccentedLetters)
{
    tarifaCompleta();
    // Needs À and à to be treated as the same letter; folding only A to Z would miss this row and
    // create a third town.
    exec("INSERT INTO POBLACIONES (EMPRESA, CODIGO, POBLACION) VALUES (2, 5, 'XÀTIVA')");
    exec("INSERT INTO POBLACIONES (EMPRESA, CODIGO, POBLACION) VALUES (2, 6, 'valencia')");
    TDMTarifasCopiar copia(sesion);
    copia.CopiarTarifa(TipoTitular::Cliente, 1, 5);
    OpcionesCopiaTarifa o;
    o.empresa = 2;
    o.destinatarios = {8};
    // The options start with the methods switched on, so a partial copy clears them all and then
    // sets the one it wants.
    o.metodos.fill(false);
    o.metodos[size_t(MetodoTarifa::Trayecto)] = true;
    copia.Copia(o);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM POBLACIONES WHERE EMPRESA = 2"), 2);
    // Valencia is 6 and Xàtiva is 5 in company 2, so the source's 1-2 turns into 6-5 and its way
    // back into 5-6.
    EXPECT_EQ(texto("SELECT LIST(CODORIGEN || '-' || CODDESTINO, ' ') FROM (SELECT * FROM TARIFAORIGENDESTINO WHERE EMPRESA = 2 ORDER BY CODIGO)"),
              QStringLiteral("6-5 5-6"));
    EXPECT_EQ(entero("SELECT COUNT(*) FROM TARIFAKM WHERE EMPRESA = 2"), 0);
}

TEST_F(Tarifas, AFailedCopyLeavesTheTargetUntouched)
{
    tarifaCompleta();
    // The second route names a town that no longer exists.
    exec("INSERT INTO TARIFAORIGENDESTINO (EMPRESA, CODCLIENTE, TARIFA, CODIGO, CODORIGEN, CODDESTINO, IMPORTE) VALUES (1, 5, 1, 3, 1, 99, 5)");
    exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE) VALUES (2, 8, 'Destino')");
    TDMTarifasCopiar copia(sesion);
    copia.CopiarTarifa(TipoTitular::Cliente, 1, 5);
    OpcionesCopiaTarifa o;
    o.empresa = 2;
    // Two recipients, to show that a failure leaves neither of them with a partial tariff.
    o.destinatarios = {8, 9};
    // Town 99 has no name to look for in company 2, so its route cannot be translated. The counts
    // below must be zero for towns as well: the header, the lines and any town created belong to
    // one all-or-nothing copy.
    EXPECT_THROW(copia.Copia(o), EVelmora);
    for (const QString& t : {QStringLiteral("TARIFAS"), QStringLiteral("TARIFAKM"), QStringLiteral("TARIFAORIGENDESTINO"), QStringLiteral("POBLACIONES")})
        EXPECT_EQ(entero(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE EMPRESA = 2").arg(t)), 0) << t.toStdString();
    // Refused before anything is written: no recipient, no company, a rounding money cannot hold.
    o.destinatarios.clear();
    // The same copier serves again after the failed copy, with its options changed between the
    // attempts.
    EXPECT_THROW(copia.Copia(o), EVelmora);
    o.destinatarios = {8};
    o.empresa = 42;
    EXPECT_THROW(copia.Copia(o), EVelmora);
    o.empresa = 2;
    o.decimales = 5;
    EXPECT_THROW(copia.Copia(o), EVelmora);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM TARIFAS WHERE EMPRESA = 2"), 0);
}

TEST_F(Tarifas, ACopiedTariffPricesATripLineAsItsSourcePlusTheIncrease)
{
    tarifaCompleta();
    TDMTarifasCopiar copia(sesion);
    copia.CopiarTarifa(TipoTitular::Cliente, 1, 5);
    OpcionesCopiaTarifa o;
    o.empresa = 1;
    o.destinatarios = {6};
    o.incremento = TipoIncremento::Porcentaje;
    o.valor = dinero("10");
    ASSERT_EQ(copia.Copia(o).size(), 1);
    struct Caso { MetodoTarifa metodo; const char* cantidad; const char* cp; };
    // Covers a fixed amount, a price per unit, a column picked by zone, and parcels.
    for (const Caso& caso : {Caso{MetodoTarifa::Kilometraje, "80", ""}, {MetodoTarifa::Kilometraje, "250", ""},
                             {MetodoTarifa::Peso, "500", "46001"}, {MetodoTarifa::Bultos, "4", ""}}) {
        SCOPED_TRACE(NombreMetodo(caso.metodo).toStdString() + " " + caso.cantidad);
        // No branch is set in the query. The source is tied to branch 4 and its copy to none, so
        // naming a different branch would hide only the source.
        ConsultaPrecio c;
        c.empresa = 1;
        c.fecha = QDate(2026, 3, 3);
        c.metodo = caso.metodo;
        c.cantidad = dinero(caso.cantidad);
        c.codigoPostal = QString::fromLatin1(caso.cp);
        c.titular = 5;
        const auto fuente = precio(c);
        c.titular = 6;
        const auto copiado = precio(c);
        // Both prices are needed before either is dereferenced below.
        ASSERT_TRUE(fuente && copiado);
        EXPECT_EQ(copiado->precio, PrecioCopiado(fuente->precio, TipoIncremento::Porcentaje, dinero("10"), 2));
        // The raised price is rounded first and multiplied afterwards: at 250 km, 1.35 becomes
        // 1.49 and the amount is 372.50, not 371.25. A fixed amount is compared without the
        // quantity.
        EXPECT_EQ(copiado->importe, copiado->unitario ? *PrecioCopiado(fuente->precio, TipoIncremento::Porcentaje, dinero("10"), 2) * c.cantidad
                                                      : *PrecioCopiado(fuente->precio, TipoIncremento::Porcentaje, dinero("10"), 2));
    }
}

TEST_F(Tarifas, TheSourceOwnerInTheCurrentCompanyIsAskedForWhateverTheKinds)
{
    // The source belongs to a carrier with code 7. The recipients below include a customer who has
    // the same code.
    exec("INSERT INTO TARIFASTRANSPORTISTA (EMPRESA, IDTARIFA, TRANSPORTISTA, DESCRIPCION) VALUES (1, 1, 7, 'Trans')");
    exec("INSERT INTO TARIFAKMTRANSPORTISTA (EMPRESA, CODTRANSPORTISTA, TARIFA, CODIGO, KMINICIO, KMFINAL, IMPORTE) VALUES (1, 7, 1, 4, 0, 9, 2)");
    TDMTarifasCopiar copia(sesion);
    copia.CopiarTarifa(TipoTitular::Transportista, 1, 7);
    EXPECT_FALSE(copia.MetodoCopiable(MetodoTarifa::Zona, TipoTitular::Cliente));
    OpcionesCopiaTarifa o;
    o.empresa = 3;   // uses company 1's customers
    // Company 3 resolves to company 1, the current one, so customer 7 matches the source in
    // company and code. That is enough to ask, although one is a customer and the other a carrier.
    o.destinatarios = {7, 8};
    QList<int> preguntados;
    // The callback receives the recipient's code, and false leaves that recipient out. The rest of
    // the copy goes on.
    const auto nuevas = copia.Copia(o, [&](int c) { preguntados << c; return false; });
    EXPECT_EQ(preguntados, QList<int>{7});
    // One number for two recipients: a skipped recipient uses up none, and customer 8 gets 1
    // because company 1 has no customer headers yet.
    EXPECT_EQ(nuevas, QList<int>{1});
    EXPECT_EQ(entero("SELECT CLIENTE FROM TARIFAS WHERE EMPRESA = 1 AND IDTARIFA = 1"), 8);
    EXPECT_EQ(entero("SELECT CODIGO FROM TARIFAKM WHERE EMPRESA = 1 AND TARIFA = 1"), 4);
    // The silent copy: another company, as given, no question.
    EXPECT_EQ(copia.CopiarTarifaEnSilencio(2, 7, TipoTitular::Transportista), 1);
    EXPECT_EQ(texto("SELECT CAST(IMPORTE AS VARCHAR(30)) FROM TARIFAKMTRANSPORTISTA WHERE EMPRESA = 2"), QStringLiteral("2.00000000"));
    // The silent copy wrote to company 2, so the source company still has its single carrier
    // header.
    EXPECT_EQ(entero("SELECT COUNT(*) FROM TARIFASTRANSPORTISTA WHERE EMPRESA = 1"), 1);
    // A tariff that does not exist is refused when the source is chosen, before any options come
    // into play.
    EXPECT_THROW(copia.CopiarTarifa(TipoTitular::Transportista, 5, 7), EVelmora);
}

TEST_F(Tarifas, DriverRecipientsShowTheirWholeName)
{
    // The NULL second surname must neither blank the whole name nor leave a space at its end.
    exec("INSERT INTO CONDUCTORES (EMPRESA, CODIGO, NOMBRE, APELLIDO1, APELLIDO2) VALUES (1, 1, 'Ana', 'Puig', NULL)");
    exec("INSERT INTO CONDUCTORES (EMPRESA, CODIGO, NOMBRE, APELLIDO1, APELLIDO2) VALUES (1, 2, 'Luis', 'Mas', 'Gil')");
    TDMTarifasCopiar copia(sesion);
    copia.SetDestinatario(TipoTitular::Conductor, 1);
    ASSERT_EQ(copia.Destinatarios().rowCount(), 2);
    EXPECT_EQ(copia.Destinatarios().asString("NOMBRE"), QStringLiteral("Ana Puig"));
    copia.Destinatarios().next();
    EXPECT_EQ(copia.Destinatarios().asString("NOMBRE"), QStringLiteral("Luis Mas Gil"));
}

TEST_F(Tarifas, GroupsAreNumberedFromTheHighestAndDeletedAfterAsking)
{
    TDModCatalogo m(database.connection(), 1, DescripcionClientesGrupos());
    for (const char* nombre : {"Puerto", "Industria", "Exportación"}) {
        // Each group has to be saved before the next is started, since the new code is taken from
        // the highest one stored.
        m.Nuevo();
        m.Registro().setValue("NOMBRE", QString::fromUtf8(nombre));
        m.Guardar();
    }
    EXPECT_EQ(entero("SELECT MAX(CODIGO) FROM CLIENTESGRUPOS WHERE EMPRESA = 1"), 3);
    dialogs.answer(7);
    EXPECT_FALSE(EliminaClienteGrupo(m, 3));
    EXPECT_EQ(dialogs.shown.last().text, QStringLiteral("¿Está seguro de que desea eliminar el grupo seleccionado?"));
    // The first button is the default here, unlike the question on deleting a line. The unanswered
    // call that follows therefore deletes the group.
    EXPECT_EQ(dialogs.shown.last().defaultButton(), 1);
    EXPECT_TRUE(EliminaClienteGrupo(m, 3));
    m.Nuevo();
    // With 3 gone the highest is 2, so the next code is 3 again.
    EXPECT_EQ(m.Registro().asInt("CODIGO"), 3);   // the highest is reused, lower gaps never
    m.Cancelar();
    EXPECT_FALSE(EliminaClienteGrupo(m, 0));        // an empty list still asks; nothing deleted
    EXPECT_EQ(entero("SELECT COUNT(*) FROM CLIENTESGRUPOS"), 2);
}

TEST_F(Tarifas, DistancesStartFromTheFixedOriginAndMoveWithTheirKey)
{
    struct Caso { const char* origen; const char* unlocode; };
    // The port code is filled in only for an exact spelling: "Valencia" is kept as the origin but
    // gets no code, just like an empty origin.
    for (const Caso& c : {Caso{"VALENCIA", "ESVLC"}, {"BARCELONA", "ESBCN"}, {"Valencia", ""}, {"", ""}}) {
        TdmKilometraje k(database.connection(), QString::fromUtf8(c.origen));
        k.Nuevo();
        EXPECT_EQ(k.Registro().asString("ORIGEN"), QString::fromUtf8(c.origen));
        EXPECT_EQ(k.Registro().asString("ORIGENUNLOCODE"), QString::fromUtf8(c.unlocode));
        k.Cancelar();
    }
    TdmKilometraje k(database.connection(), QStringLiteral("VALENCIA"));
    k.Nuevo();
    k.Registro().setValue("DESTINO", "Madrid");
    k.Registro().setValue("KM", QVariant::fromValue(dinero("355.5")));
    k.GuardarKilometraje();
    exec("INSERT INTO DISTANCIASPUERTOVALENCIA (ORIGEN, DESTINO, KM) VALUES ('Barcelona', 'Lleida', 160)");
    exec("INSERT INTO DISTANCIASPUERTOVALENCIA (ORIGEN, DESTINO, KM) VALUES ('valencia', 'Teruel', 146)");
    // The filter ignores case: it finds the saved VALENCIA row and the 'valencia' one, and leaves
    // out Barcelona.
    k.AbreLista("Valencia");
    EXPECT_EQ(k.Lista().rowCount(), 2);
    k.AbreLista();
    EXPECT_EQ(k.Lista().rowCount(), 3);
    // A duplicate pair is refused and the entry kept.
    k.Nuevo();
    // The origin is filled in by Nuevo, so the destination alone completes the pair VALENCIA and
    // Madrid, which is already stored.
    k.Registro().setValue("DESTINO", "Madrid");
    EXPECT_THROW(k.GuardarKilometraje(), db::Error);
    EXPECT_EQ(k.Registro().asString("DESTINO"), QStringLiteral("Madrid"));
    // Ends the refused entry before an existing row is opened for change.
    k.Cancelar();
    // Changing the destination moves the row.
    ASSERT_TRUE(k.Modificar("VALENCIA", "Madrid"));
    // Origin and destination identify the row, so the save has to find it by the old destination.
    // The list below shows Toledo alone: Madrid was replaced, not copied, and the distance was
    // kept.
    k.Registro().setValue("DESTINO", "Toledo");
    k.GuardarKilometraje();
    EXPECT_EQ(texto("SELECT LIST(DESTINO || ':' || KM, ' ') FROM DISTANCIASPUERTOVALENCIA WHERE ORIGEN = 'VALENCIA'"),
              QStringLiteral("Toledo:355.50"));
    // An explicit Yes is needed, as the second button is the default for this question.
    dialogs.answer(6);
    EXPECT_TRUE(k.Eliminar("VALENCIA", "Toledo"));
    EXPECT_EQ(dialogs.shown.last().text, QStringLiteral("¿Está seguro de que desea eliminar este kilometraje?"));
    EXPECT_EQ(dialogs.shown.last().defaultButton(), 2);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM DISTANCIASPUERTOVALENCIA"), 2);
}
