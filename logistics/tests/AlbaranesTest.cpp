// Goods-in and goods-out notes of logistics: line and note totals, numbering per company,
// series and year, the note and its lines written together (renumbered on a clash), and the
// stock a goods-out note may take (never more than is pending, also with two users).
#include <gtest/gtest.h>

#include "base/Excepciones.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "core/tests/ScriptedDialogs.h"
#include "db/Connection.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "logistics/Albaranes.h"
#include "testsupport/TestDatabase.h"

using namespace logistics;

namespace {

// Dereferences the parse result unchecked, so it is only for literals known to be valid amounts.
Currency C(const char* s) { return *Currency::parse(s); }

// Here importe is the unit price and peso is in kilos. Total is left unset, so whatever a test
// reads there was worked out by the code under test.
TLineaAlbaranLogistica linea(const char* modo, const char* importe, const char* cantidad, const char* peso,
                             const char* m2 = "0", const char* volumen = "0")
{
    TLineaAlbaranLogistica l;
    l.PrecioTipo = QString::fromUtf8(modo);
    l.Importe = C(importe);
    l.Cantidad = C(cantidad);
    l.Peso = C(peso);
    l.M2 = C(m2);
    l.Volumen = C(volumen);
    return l;
}

// Each mode multiplies the price by a different figure of the line and ignores the others. In the
// fourth case 12 x 1500 / 1000 gives 18, and the quantity of 4 plays no part.
TEST(TotalesAlbaran, Lineas)
{
    struct Caso { TLineaAlbaranLogistica l; const char* total; };
    const Caso casos[] = {
        {linea("cantidad", "2.50", "3", "0"), "7.50"},
        {linea("kg", "0.05", "1", "1200"), "60.00"},
        {linea("tonelada", "0.05", "1", "1200"), "0.06"},     // per tonne, as the note
        {linea("tonelada", "12", "4", "1500"), "18"},
        {linea("m2", "3", "1", "0", "2.5"), "7.5"},
        {linea("m3", "4", "1", "0", "0", "1.25"), "5"},
    };
    for (const auto& c : casos) EXPECT_EQ(TotalLineaAlbaran(c.l, 8), C(c.total)) << c.l.PrecioTipo.toStdString();
    // Without a mode there is nothing to multiply by, so the total already held stays: 1, not 3 x
    // 2 = 6.
    auto sinModo = linea("", "3", "2", "0");
    sinModo.Total = C("1");
    EXPECT_EQ(TotalLineaAlbaran(sinModo, 8), C("1"));
}

// The note has its own price and mode, applied to the sum of its lines. The weights add up to 2000
// kg, so a price of 10 gives 20 per tonne and 20000 per kilo; "fijo" is the price alone, and "m3"
// gives 0 because the lines have no volume. The same note is reused, so each total must replace
// the previous one instead of adding to it.
TEST(TotalesAlbaran, Albaran)
{
    TAlbaranLogistica a;
    a.Precio = C("10");
    a.Lineas = {linea("", "0", "1", "1200"), linea("", "0", "1", "800")};
    struct Caso { const char* modo; const char* total; };
    for (const Caso& c : {Caso{"tonelada", "20.00"}, Caso{"kg", "20000.00"}, Caso{"fijo", "10.00"}, Caso{"m3", "0"}}) {
        a.PrecioTipo = QString::fromUtf8(c.modo);
        TotalAlbaran(a, 8);
        EXPECT_EQ(a.PrecioTotal, C(c.total)) << c.modo;
    }
}

// googletest builds a new fixture for each test, so each one starts with its own database object
// and settings. Code numbers such as 1 and 2 in the tests count on no notes being there
// beforehand.
class Albaranes : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The company's row goes in before its settings are read. The two series are then set only
        // in the copy in memory, with different letters so that a test can tell which one a note
        // took.
        testsupport::exec(database.connection(), QStringLiteral("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (1, 'Principal')"));
        ajustes = LeeAjustesEmpresa(database.connection(), 1);
        ajustes.EmpresaLogisticaAlbaranEntradaSerie = QStringLiteral("E");
        ajustes.EmpresaLogisticaAlbaranSalidaSerie = QStringLiteral("S");
    }
    void exec(const QString& sql) { testsupport::exec(database.connection(), sql); }
    int entero(const QString& sql) { return testsupport::scalar(database.connection(), sql).toInt(); }
    QString texto(const QString& sql) { return testsupport::scalar(database.connection(), sql).toString(); }

    // A saved goods-in note of customer 7 with lines of these quantities and weights.
    TAlbaranLogistica entrada(const QList<QPair<int, const char*>>& lineas, const QDate& fecha = QDate(2024, 3, 1))
    {
        // Goes through the real class rather than plain INSERTs, so the lines get their codes and
        // pending quantities as in use. References run REF1, REF2... within each note, and later
        // tests look for them.
        TDMLogisticaAlbaranes dm(TipoAlbaran::Entrada, database.connection(), ajustes);
        dm.Nuevo(fecha);
        dm.Albaran().Cliente = 7;
        int n = 0;
        for (const auto& [cantidad, peso] : lineas) {
            auto l = dm.NuevaLinea();
            l.Cantidad = Currency::fromInt(cantidad);
            l.Peso = C(peso);
            l.RefCliente = QStringLiteral("REF%1").arg(++n);
            l.AlbaranCliente = QStringLiteral("ALB%1").arg(n);
            l.Descripcion = QStringLiteral("Palé");
            dm.PostLinea(l);
        }
        // EXPECT and not ASSERT, because googletest's fatal checks can only be used in functions
        // that return void.
        EXPECT_TRUE(dm.Guardar());
        return dm.Albaran();
    }
    // Reads the table and not a note in memory, so it shows what has really been written. The
    // line's code alone identifies it, whatever note it is in.
    Currency pendiente(qint64 codigo)
    {
        return testsupport::scalar(database.connection(),
                                   QStringLiteral("SELECT CANTIDADPENDIENTESALIDA FROM LOGISTICAALBENTRADALINEAS WHERE CODIGO = %1").arg(codigo))
            .value<Currency>();
    }

    testsupport::TestDatabase database;
    TAjustesEmpresa ajustes;
    ScriptedDialogs dialogs;
};

// Numbers are the highest + 1 within one company, series and year, and a saved note that comes
// back to its own key recovers its number.
TEST_F(Albaranes, NumeracionPorEmpresaSerieYAno)
{
    // Each planted row differs from the notes under test in one part of the key: the series, the
    // company or the year. If that part were ignored, the first note would be 31, 41 or 51 instead
    // of 1.
    exec(QStringLiteral("INSERT INTO LOGISTICAALBENTRADA (EMPRESA, ANO, SERIE, CODIGO) VALUES (1, 2024, 'X', 30)"));
    exec(QStringLiteral("INSERT INTO LOGISTICAALBENTRADA (EMPRESA, ANO, SERIE, CODIGO) VALUES (2, 2024, 'E', 40)"));
    exec(QStringLiteral("INSERT INTO LOGISTICAALBENTRADA (EMPRESA, ANO, SERIE, CODIGO) VALUES (1, 2023, 'E', 50)"));
    EXPECT_EQ(entrada({{1, "10"}}).Codigo, 1);
    const auto segundo = entrada({{1, "10"}});
    EXPECT_EQ(segundo.Codigo, 2);
    EXPECT_EQ(segundo.Serie, QStringLiteral("E"));
    // The row planted for 2023 does count here: 50 + 1.
    EXPECT_EQ(entrada({{1, "10"}}, QDate(2023, 1, 1)).Codigo, 51);

    TDMLogisticaAlbaranes dm(TipoAlbaran::Entrada, database.connection(), ajustes);
    ASSERT_TRUE(dm.Modifica(2024, QStringLiteral("E"), 2));
    dm.EstableceAnoSerie(2024, QStringLiteral("X"));
    EXPECT_EQ(dm.Albaran().Codigo, 31);
    // Highest + 1 would give 3, as the note itself is still stored as number 2.
    dm.EstableceAnoSerie(2024, QStringLiteral("E"));
    EXPECT_EQ(dm.Albaran().Codigo, 2);   // its own key back
    // A key change moves the lines with the note.
    dm.EstableceAnoSerie(2024, QStringLiteral("X"));
    ASSERT_TRUE(dm.Guardar());
    EXPECT_EQ(entero(QStringLiteral("SELECT COUNT(*) FROM LOGISTICAALBENTRADALINEAS WHERE SERIEENTRADA = 'X' AND CODIGOENTRADA = 31")), 1);
    // Only note 1 remains, so the note was moved and not copied. The company is part of the
    // condition because company 2 also has a row in series E of 2024.
    EXPECT_EQ(entero(QStringLiteral("SELECT COUNT(*) FROM LOGISTICAALBENTRADA WHERE EMPRESA = 1 AND SERIE = 'E' AND ANO = 2024")), 1);
    // Goods-out notes are numbered apart: the goods-in notes already saved do not push the first
    // one beyond 1.
    TDMLogisticaAlbaranes salida(TipoAlbaran::Salida, database.connection(), ajustes);
    salida.Nuevo(QDate(2024, 5, 5));
    EXPECT_EQ(salida.Albaran().Serie, QStringLiteral("S"));
    EXPECT_EQ(salida.Albaran().Codigo, 1);
}

// Lines are worked on in memory and reach the tables only with the note, when it is saved, edited
// or deleted.
TEST_F(Albaranes, NotaYLineasJuntasOSinNada)
{
    TDMLogisticaAlbaranes dm(TipoAlbaran::Entrada, database.connection(), ajustes);
    dm.Nuevo(QDate(2024, 3, 1));
    dm.Albaran().PrecioTipo = QStringLiteral("tonelada");
    dm.Albaran().Precio = C("10");
    dm.PostLinea(linea("tonelada", "3", "2", "1200"));
    dm.PostLinea(linea("cantidad", "2.5", "3", "800"));
    // The note charges by its own mode: 1200 + 800 kg are 2 tonnes at 10, which is 20. The lines'
    // own totals, 3.6 and 7.5, are not added to it.
    EXPECT_EQ(dm.Albaran().PrecioTotal, C("20"));
    EXPECT_EQ(entero(QStringLiteral("SELECT COUNT(*) FROM LOGISTICAALBENTRADALINEAS")), 0);   // nothing until saved
    ASSERT_TRUE(dm.Guardar());
    // The inner query fixes the order in which LIST joins the rows. The totals are 3 x 1.2 tonnes
    // and 2.5 x 3 units, printed with the four decimals of the column.
    EXPECT_EQ(texto(QStringLiteral("SELECT LIST(ORDEN || ':' || PRECIOTIPO || ':' || CAST(TOTAL AS VARCHAR(20)), ' ') FROM "
                                   "(SELECT * FROM LOGISTICAALBENTRADALINEAS ORDER BY ORDEN)")),
              QStringLiteral("1:tonelada:3.6000 2:cantidad:7.5000"));
    EXPECT_EQ(texto(QStringLiteral("SELECT CAST(PRECIOTOTAL AS VARCHAR(20)) FROM LOGISTICAALBENTRADA")), QStringLiteral("20.0000"));

    // An edit: one line removed, one added, written together.
    dm.EliminaLinea(0);
    dm.PostLinea(linea("kg", "1", "1", "5"));
    ASSERT_TRUE(dm.Guardar());
    EXPECT_EQ(texto(QStringLiteral("SELECT LIST(ORDEN, ',') FROM (SELECT ORDEN FROM LOGISTICAALBENTRADALINEAS ORDER BY ORDEN)")),
              QStringLiteral("2,3"));
    TDMLogisticaAlbaranes otra(TipoAlbaran::Entrada, database.connection(), ajustes);
    ASSERT_TRUE(otra.Modifica(2024, QStringLiteral("E"), 1));
    EXPECT_EQ(otra.Albaran().Lineas.size(), 2);
    // The line now first is the old second one, of 3 units. Nothing has gone out, so all 3 are
    // pending.
    EXPECT_EQ(otra.Albaran().Lineas.first().CantidadPendiente, C("3"));

    otra.Eliminar(2024, QStringLiteral("E"), 1);
    EXPECT_EQ(entero(QStringLiteral("SELECT COUNT(*) FROM LOGISTICAALBENTRADALINEAS")), 0);
    EXPECT_EQ(entero(QStringLiteral("SELECT COUNT(*) FROM LOGISTICAALBENTRADA")), 0);
}

// A new note's number is only proposed, not reserved, so the clash shows up when it is saved.
TEST_F(Albaranes, OtroUsuarioTomaElNumero)
{
    TDMLogisticaAlbaranes dm(TipoAlbaran::Entrada, database.connection(), ajustes);
    dm.Nuevo(QDate(2024, 3, 1));
    dm.PostLinea(linea("cantidad", "1", "1", "1"));
    // The helper uses a second object with the same series and year, so it is also offered number
    // 1, and it saves first.
    entrada({{2, "5"}});   // another user takes number 1
    ASSERT_TRUE(dm.Guardar());
    EXPECT_EQ(dm.Albaran().Codigo, 2);
    // The line was entered while the note was number 1 and has to be written under the new number.
    EXPECT_EQ(entero(QStringLiteral("SELECT COUNT(*) FROM LOGISTICAALBENTRADALINEAS WHERE CODIGOENTRADA = 2")), 1);
    EXPECT_EQ(MensajePendienteActual().texto,
              QStringLiteral("Otro usuario ha creado un albarán de entrada con el mismo código. Su código ha sido cambiado."));
}

// A goods-out note takes its lines from the customer's pending goods-in lines, and the stock falls
// only when the note is saved.
TEST_F(Albaranes, SalidaTomaLoPendiente)
{
    const auto e = entrada({{5, "400"}, {3, "600"}});
    entrada({{9, "1"}});
    // The helper always uses customer 7, so the second note is given to customer 8 by SQL. Its
    // line of 9 must then not appear among the pending lines of customer 7.
    exec(QStringLiteral("UPDATE LOGISTICAALBENTRADA SET CLIENTECODIGO = 8 WHERE CODIGO = 2"));
    TDMLogisticaAlbaranes dm(TipoAlbaran::Salida, database.connection(), ajustes);
    dm.Nuevo(QDate(2024, 4, 1));
    dm.Albaran().Cliente = 7;
    dm.Albaran().PrecioTipo = QStringLiteral("kg");
    dm.Albaran().Precio = C("0.10");
    const auto pendientes = dm.LineasPendientes(7);
    ASSERT_EQ(pendientes.size(), 2);
    dm.AnadirBultos(pendientes);
    const auto& l = dm.Albaran().Lineas;
    ASSERT_EQ(l.size(), 2);
    EXPECT_EQ(l[0].Cantidad, C("5"));
    EXPECT_EQ(l[1].Cantidad, C("3"));
    EXPECT_EQ(l[1].RefCliente, QStringLiteral("REF2"));
    EXPECT_EQ(l[1].AlbaranCliente, QStringLiteral("ALB2"));
    // The lines come without a price of their own; the charge is the note's, 0.10 x (400 + 600) kg
    // = 100.
    EXPECT_EQ(l[0].Importe, Currency());
    EXPECT_EQ(dm.Albaran().PrecioTotal, C("100"));

    auto parcial = l[0];
    parcial.Cantidad = C("2");
    // The second argument is the position of the line to replace; without it the line would be
    // added.
    dm.PostLinea(parcial, 0);
    // Two of the five packages are taken, but the line keeps its 400 kg, so the note still weighs
    // 1000 kg.
    EXPECT_EQ(dm.Albaran().PrecioTotal, C("100"));   // whole lines, whatever is taken
    EXPECT_EQ(pendiente(e.Lineas[0].Codigo), C("5"));     // nothing out until saved
    ASSERT_TRUE(dm.Guardar());
    // 5 - 2 leaves 3 on the first line, and the second is used up. It therefore drops out of the
    // pending list, which goes from two lines to one.
    EXPECT_EQ(pendiente(e.Lineas[0].Codigo), C("3"));
    EXPECT_EQ(pendiente(e.Lineas[1].Codigo), C("0"));
    EXPECT_EQ(dm.LineasPendientes(7).size(), 1);

    // A goods-in note with lines taken out is not deleted.
    TDMLogisticaAlbaranes de(TipoAlbaran::Entrada, database.connection(), ajustes);
    EXPECT_THROW(de.Eliminar(e.Ano, e.Serie, e.Codigo), EVelmora);
    // The refusal leaves both lines in place, also the one only partly taken out.
    EXPECT_EQ(entero(QStringLiteral("SELECT COUNT(*) FROM LOGISTICAALBENTRADALINEAS WHERE CODIGOENTRADA = 1")), 2);
}

// The limit is checked against the stock at the moment of saving, since the pending quantity seen
// when the line was picked may be out of date.
TEST_F(Albaranes, NuncaMasDeLoPendienteNiConDosUsuarios)
{
    const auto e = entrada({{5, "100"}});
    TDMLogisticaAlbaranes a(TipoAlbaran::Salida, database.connection(), ajustes);
    TDMLogisticaAlbaranes b(TipoAlbaran::Salida, database.connection(), ajustes);
    a.Nuevo(QDate(2024, 4, 1));
    b.Nuevo(QDate(2024, 4, 1));
    a.AnadirBultos(a.LineasPendientes(7));
    b.AnadirBultos(b.LineasPendientes(7));   // both see 5 pending

    // More than pending in one note.
    auto demasiado = a.Albaran().Lineas[0];
    demasiado.Cantidad = C("6");
    a.PostLinea(demasiado, 0);
    EXPECT_THROW(a.Guardar(), EVelmora);
    // The whole save is undone, so no note is left behind without its lines.
    EXPECT_EQ(entero(QStringLiteral("SELECT COUNT(*) FROM LOGISTICAALBSALIDA")), 0);
    EXPECT_EQ(a.Albaran().Lineas.size(), 1);   // the entry is kept

    // The refused entry can be corrected and saved from the same object; 5 - 3 leaves 2.
    demasiado.Cantidad = C("3");
    a.PostLinea(demasiado, 0);
    ASSERT_TRUE(a.Guardar());
    auto resto = b.Albaran().Lineas[0];
    // This note picked its line when 5 were pending, so 3 would pass against that figure. It must
    // fail against the 2 that are left.
    resto.Cantidad = C("3");   // 3 + 3 > 5
    b.PostLinea(resto, 0);
    try {
        b.Guardar();
        // Reached only if saving did not throw; FAIL then ends the test.
        FAIL() << "took more than pending";
    } catch (const EVelmora& x) {
        // The message names the package by the customer's reference. Only its beginning is
        // compared, so the rest of the text may change.
        EXPECT_TRUE(x.message().startsWith(QStringLiteral("No hay suficiente stock del bulto REF1"))) << x.message().toStdString();
    }
    EXPECT_EQ(pendiente(e.Lineas[0].Codigo), C("2"));
    // Exactly what is left is accepted, which brings the stock to 0.
    resto.Cantidad = C("2");
    b.PostLinea(resto, 0);
    ASSERT_TRUE(b.Guardar());
    EXPECT_EQ(pendiente(e.Lineas[0].Codigo), C("0"));

    // Goods-in lines cut below what went out are refused too.
    TDMLogisticaAlbaranes de(TipoAlbaran::Entrada, database.connection(), ajustes);
    ASSERT_TRUE(de.Modifica(e.Ano, e.Serie, e.Codigo));
    auto menos = de.Albaran().Lineas[0];
    // All 5 have gone out by now (3 + 2), so even one less received would leave more out than in.
    menos.Cantidad = C("4");
    de.PostLinea(menos, 0);
    EXPECT_THROW(de.Guardar(), EVelmora);
}

// A goods-out that another user has not committed cannot be seen, so saving must stop at the lock
// instead of counting on stock that may be gone.
TEST_F(Albaranes, OtroUsuarioSacandoElMismoBulto)
{
    const auto e = entrada({{5, "100"}});
    TDMLogisticaAlbaranes dm(TipoAlbaran::Salida, database.connection(), ajustes);
    dm.Nuevo(QDate(2024, 4, 1));
    dm.AnadirBultos(dm.LineasPendientes(7));
    {
        // Another user's goods-out note on the same package, not yet committed.
        db::Connection otra;
        // A second connection is what makes this another user; its transaction holds its locks
        // until the commit at the end of the block.
        otra.open(database.params());
        db::Transaction t(otra, db::Isolation::ReadCommitted);
        // Changes no value, but an update locks the row until the transaction ends, and that lock
        // is what the save runs into.
        db::Query(t, QStringLiteral("UPDATE LOGISTICAALBENTRADALINEAS SET CANTIDAD = CANTIDAD WHERE CODIGO = %1").arg(e.Lineas[0].Codigo)).execute();
        // Takes 4 of the 5. Only the line is inserted, with a code that no other note in this test
        // uses.
        db::Query(t, QStringLiteral("INSERT INTO LOGISTICAALBSALIDALINEAS (EMPRESA, CODIGO, CODIGOLINEAENTRADA, CANTIDAD) "
                                            "VALUES (1, 900, %1, 4)").arg(e.Lineas[0].Codigo)).execute();
        try {
            dm.Guardar();
            FAIL() << "saved over another user's uncommitted goods-out";
        } catch (const EVelmora& x) {
            EXPECT_EQ(x.message(), QStringLiteral("La modificación de este albarán está bloqueada por otro usuario."));
        }
        // The save stopped at the lock has written nothing, so it can be tried again as it is.
        EXPECT_EQ(entero(QStringLiteral("SELECT COUNT(*) FROM LOGISTICAALBSALIDA")), 0);
        t.commit();
    }
    EXPECT_THROW(dm.Guardar(), EVelmora);   // now 1 pending, 5 asked
    // Still 5 - 4, so the second refusal took nothing either. The pending quantity follows the
    // goods-out lines stored, even one inserted directly.
    EXPECT_EQ(pendiente(e.Lineas[0].Codigo), C("1"));
}

// Quantities in stock keep the line's decimals: what is pending, what the picker proposes and
// what a goods-out may take.
TEST_F(Albaranes, CantidadesConDecimalesEnStock)
{
    TDMLogisticaAlbaranes de(TipoAlbaran::Entrada, database.connection(), ajustes);
    de.Nuevo(QDate(2024, 3, 1));
    de.Albaran().Cliente = 7;
    // 0.4 is the telling case: rounded to a whole number it would be 0, and the line would vanish
    // from the stock.
    for (const char* cantidad : {"2.5", "0.4"}) {
        auto l = de.NuevaLinea();
        l.Cantidad = C(cantidad);
        l.RefCliente = QString::fromUtf8(cantidad);
        de.PostLinea(l);
    }
    ASSERT_TRUE(de.Guardar());
    const auto e = de.Albaran();
    EXPECT_EQ(pendiente(e.Lineas[0].Codigo), C("2.5"));
    EXPECT_EQ(pendiente(e.Lineas[1].Codigo), C("0.4"));
    // Opens the note again to check that reading it keeps the decimals too, and not only the
    // column queried above.
    ASSERT_TRUE(de.Modifica(e.Ano, e.Serie, e.Codigo));
    EXPECT_EQ(de.Albaran().Lineas[0].CantidadPendiente, C("2.5"));

    TDMLogisticaAlbaranes ds(TipoAlbaran::Salida, database.connection(), ajustes);
    ds.Nuevo(QDate(2024, 4, 1));
    ds.Albaran().Cliente = 7;
    const auto enStock = ds.LineasPendientes(7);
    ASSERT_EQ(enStock.size(), 2);   // the line of 0.4 too
    EXPECT_EQ(enStock[0].CantidadPendiente, C("2.5"));
    EXPECT_EQ(enStock[1].CantidadPendiente, C("0.4"));
    // Only the first line is taken, all of it, so the line of 0.4 is the one still pending for the
    // next notes.
    ds.AnadirBultos({enStock[0]});
    EXPECT_EQ(ds.Albaran().Lineas[0].Cantidad, C("2.5"));
    ASSERT_TRUE(ds.Guardar());
    EXPECT_EQ(pendiente(e.Lineas[0].Codigo), Currency());
    ASSERT_EQ(ds.LineasPendientes(7).size(), 1);

    // Out of the 0.4, 0.25 and then 0.15: nothing left, and not a hundredth more.
    TDMLogisticaAlbaranes parte(TipoAlbaran::Salida, database.connection(), ajustes);
    parte.Nuevo(QDate(2024, 4, 2));
    parte.Albaran().Cliente = 7;
    parte.AnadirBultos(parte.LineasPendientes(7));
    // The 2.5 is used up, so the only line offered is the one of 0.4.
    auto l = parte.Albaran().Lineas[0];
    l.Cantidad = C("0.25");
    parte.PostLinea(l, 0);
    ASSERT_TRUE(parte.Guardar());
    // The subtraction must be exact: 0.4 - 0.25 is 0.15, with no remainder that would upset the
    // two checks that follow.
    EXPECT_EQ(pendiente(e.Lineas[1].Codigo), C("0.15"));
    TDMLogisticaAlbaranes resto(TipoAlbaran::Salida, database.connection(), ajustes);
    resto.Nuevo(QDate(2024, 4, 3));
    resto.Albaran().Cliente = 7;
    resto.AnadirBultos(resto.LineasPendientes(7));
    auto r = resto.Albaran().Lineas[0];
    // One hundredth over what is left is refused, while exactly 0.15 is accepted below.
    r.Cantidad = C("0.16");
    resto.PostLinea(r, 0);
    EXPECT_THROW(resto.Guardar(), EVelmora);
    r.Cantidad = C("0.15");
    resto.PostLinea(r, 0);
    ASSERT_TRUE(resto.Guardar());
    // A line with nothing left is no longer offered.
    EXPECT_TRUE(resto.LineasPendientes(7).isEmpty());
}

} // namespace
