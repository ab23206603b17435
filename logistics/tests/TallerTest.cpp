// Workshop documents: line amounts by the company's calculation decimals, VAT brackets and
// totals, article look-ups, numbering per company (and year and series), the document and its
// lines written together, the next number taken on a clash, locks told, other companies' rows
// left alone.
#include <gtest/gtest.h>

#include "base/Excepciones.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "core/tests/ScriptedDialogs.h"
#include "db/Connection.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "logistics/AlbEntrada.h"
#include "logistics/Reparaciones.h"
#include "testsupport/TestDatabase.h"

using namespace logistics;

namespace {

// Takes the amount as text, so an expected value such as 10.0001 is exact and does not pass
// through a double. The parse result is dereferenced directly, so the literal must be a
// well-formed number.
Currency C(const char* s) { return *Currency::parse(s); }

// Fixture for the tests that need a database. Googletest builds a new one per test, so numbering
// starts again each time. Company 1 is the one under test; company 2 has rows that look-ups,
// numbering and deletions must leave out. Delivery notes report through MensajePendienteActual,
// repairs through the scripted dialogs.
class Taller : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both companies go in first, because the settings of company 1 are read from the database
        // right after this loop.
        for (int e : {1, 2}) exec(QStringLiteral("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (%1, 'Empresa %1')").arg(e));
        ajustes = LeeAjustesEmpresa(database.connection(), 1);
        // From here on the settings are changed in memory only, which keeps the expected amounts
        // independent of the values in the company row.
        ajustes.EmpresaDecimalesCalculos = 2;
        ajustes.DecCalculosIntermedios = 2;
        ajustes.TipoIVA = C("21");
        ajustes.TipoImpuesto = 1;
        // The sale price 14.5 and the cost price 9.25 differ on purpose: the price that lands on a
        // line shows which column was read.
        exec(QStringLiteral("INSERT INTO ARTICULOS (EMPRESA, CODIGO, DESCRIPCION, BARCODE, PRECIOACTUAL, PRECIOCOSTE) "
                            "VALUES (1, 5, 'Filtro de aceite', '8410001', 14.5, 9.25)"));
        // This article has its own code and bar code under company 2, so a look-up for company 1
        // that finds it has lost its company filter.
        exec(QStringLiteral("INSERT INTO ARTICULOS (EMPRESA, CODIGO, DESCRIPCION, BARCODE, PRECIOACTUAL, PRECIOCOSTE) "
                            "VALUES (2, 6, 'Otra empresa', '8410002', 1, 1)"));
    }
    void exec(const QString& sql) { testsupport::exec(database.connection(), sql); }
    int entero(const QString& sql) { return testsupport::scalar(database.connection(), sql).toInt(); }
    QString texto(const QString& sql) { return testsupport::scalar(database.connection(), sql).toString(); }
    // Gives the text of the latest dialog, or an empty string when none was shown, so a missing
    // message fails as a comparison and does not read past an empty list.
    QString ultimoMensaje() const { return dialogos.shown.isEmpty() ? QString() : dialogos.shown.last().text; }

    // Declared before the other members, so it is destroyed after them.
    testsupport::TestDatabase database;
    ScriptedDialogs dialogos;
    TAjustesEmpresa ajustes;
};

// Follows one line through the calculation: 2 x 10.555 is 21.11, and less 10 % it is 18.999.
TEST_F(Taller, ImporteLineaAlbaranPorDecimalesDeCalculo)
{
    struct Caso { int decimales; const char* subtotal; const char* importe; };
    // The settings 2, 4 and 0 all expect 18.999 rounded to 19.00; just -1 leaves it as it is. The
    // subtotal is the same in the four cases because 21.11 has two decimals already.
    for (const Caso& c : {Caso{2, "21.11", "19.00"}, Caso{4, "21.11", "19.00"}, Caso{0, "21.11", "19.00"}, Caso{-1, "21.11", "18.999"}}) {
        ajustes.EmpresaDecimalesCalculos = c.decimales;
        // Built inside the loop, after the setting is changed, so the module works with the
        // decimals of the current case.
        TDMAlbEntrada dm(database.connection(), ajustes);
        TLineaAlbEntrada l;
        l.Cantidad = C("2");
        l.Precio = C("10.555");
        l.Descuento = C("10");
        dm.CalculaImporteLinea(l);
        EXPECT_EQ(l.Subtotal, C(c.subtotal)) << c.decimales;
        EXPECT_EQ(l.Importe, C(c.importe)) << c.decimales;
    }
}

// 3 x 1.235 is 3.705. With two decimals the half goes up to 3.71, where rounding to the even digit
// would give 3.70. Asking for 4 or 8 decimals leaves 3.705 untouched.
TEST(ImporteLineaReparacion, PorDecimalesDeCalculo)
{
    EXPECT_EQ(ImporteLineaReparacion(C("3"), C("1.235"), 2), C("3.71"));
    EXPECT_EQ(ImporteLineaReparacion(C("3"), C("1.235"), 4), C("3.705"));
    EXPECT_EQ(ImporteLineaReparacion(C("3"), C("1.235"), 8), C("3.705"));
}

// Fixes the order of the calculation: the discount comes off first, and the surcharge, VAT and
// withholding are all taken on the discounted base. 100 less 10 % is 90, of which 5.2 % is 4.68,
// 21 % is 18.90 and 15 % is 13.50.
TEST(TotalesReparacion, DescuentoRecargoYRetencion)
{
    TReparacion r;
    r.Descuento = C("10");
    r.RE = C("5.2");
    r.IRPF = C("15");
    TLineaReparacion l;
    l.Importe = C("100");
    l.TipoIVA = C("21");
    r.Lineas = {l};
    // The same repair is calculated twice. The second pass must start its sums from zero; if it
    // added to the earlier ones, the subtotal would come out as 200.
    for (int decimales : {2, 4}) {
        CalculaTotalesReparacion(r, decimales);
        EXPECT_EQ(r.Subtotal, C("100"));
        EXPECT_EQ(r.BaseImponible, C("90"));
        EXPECT_EQ(r.RETotal, C("4.68"));
        EXPECT_EQ(r.Tramos[0].IVA, C("18.90"));
        // The VAT total includes the surcharge: 18.90 + 4.68 = 23.58. The withholding is then
        // subtracted, so the total is 90 + 23.58 - 13.50 = 100.08.
        EXPECT_EQ(r.IVATotal, C("23.58"));
        EXPECT_EQ(r.IRPFTotal, C("13.50"));
        EXPECT_EQ(r.Total, C("100.08"));
    }
}

// Lines with the same rate share a bracket, and brackets fill in the order in which the rates
// first appear: 21 gets the first with 10 + 10 = 20, and 0 gets the second.
TEST(TotalesReparacion, TramosPorTipo)
{
    TReparacion r;
    r.RE = C("5.2");
    for (const char* tipo : {"21", "21", "0"}) {
        TLineaReparacion l;
        l.Importe = C("10");
        l.TipoIVA = C(tipo);
        r.Lineas << l;
    }
    CalculaTotalesReparacion(r, 2);
    EXPECT_EQ(r.Tramos[0].TipoIVA, C("21"));
    EXPECT_EQ(r.Tramos[0].Subtotal, C("20"));
    EXPECT_EQ(r.Tramos[0].RE, C("1.04"));
    // Usado is what tells a zero-rate bracket from an empty one, as the tax amounts are zero in
    // both.
    ASSERT_TRUE(r.Tramos[1].Usado);
    EXPECT_EQ(r.Tramos[1].IVA, Currency());
    // The surcharge of 5.2 is set for the whole repair, yet a zero-rate bracket gets none.
    EXPECT_EQ(r.Tramos[1].RE, Currency());
    EXPECT_FALSE(r.Tramos[2].Usado);
    EXPECT_FALSE(r.Tramos[3].Usado);
}

// Brackets and total of a delivery note, recalculated as lines are posted and removed. The amounts
// carry four decimals so that rounding a base too early would show.
TEST_F(Taller, TramosDelAlbaran)
{
    TDMAlbEntrada dm(database.connection(), ajustes);
    dm.Nuevo(QDate(2026, 5, 4));
    for (const char* tipo : {"21", "10", "21", "0"}) {
        // NuevaLinea hands out a line that is not yet in the note; PostLinea adds it and brings
        // the brackets up to date. The amount is set by hand here, so no quantity or price is
        // involved.
        TLineaAlbEntrada l = dm.NuevaLinea();
        l.Importe = C("10.0001");
        l.TipoIVA = C(tipo);
        dm.PostLinea(l);
    }
    const auto& t = dm.Albaran().Tramos;
    EXPECT_EQ(t[0].TipoIVA, C("21"));
    // The first and third lines share the 21 bracket: 2 x 10.0001 = 20.0002, kept unrounded. Its
    // VAT of 4.200042 is held as 4.2000.
    EXPECT_EQ(t[0].Base, C("20.0002"));
    EXPECT_EQ(t[0].IVA, C("4.2000"));
    EXPECT_EQ(t[1].TipoIVA, C("10"));
    // The line at rate 0 has to take a bracket too, or its base would be missing from the total.
    EXPECT_TRUE(t[2].Usado);
    EXPECT_EQ(t[2].IVA, Currency());
    EXPECT_FALSE(t[3].Usado);
    EXPECT_EQ(dm.Albaran().Total, C("45.20"));   // 40.0004 + 4.2000 + 1.0000, to two decimals

    // A fifth rate: the line stays, the totals do not move.
    TLineaAlbEntrada quinta = dm.NuevaLinea();
    // The fifth line brings the fourth distinct rate and so takes the last bracket. It adds 1 +
    // 0.04, which moves the total from 45.2004 to 46.2404, shown as 46.24.
    quinta.Importe = C("1");
    quinta.TipoIVA = C("4");
    TLineaAlbEntrada sexta = quinta;
    sexta.TipoIVA = C("5");
    dm.PostLinea(quinta);
    // The sixth line brings a fifth distinct rate, for which no bracket is left. The exception
    // comes with the line already in the note, so a caller that catches it finds six lines and the
    // former total.
    EXPECT_THROW(dm.PostLinea(sexta), EVelmora);
    EXPECT_EQ(dm.Albaran().Lineas.size(), 6);
    EXPECT_EQ(dm.Albaran().Total, C("46.24"));

    // After the first removal the lines left still have five rates (10, 21, 0, 4 and 5), so
    // EliminaLinea can throw again. The loop ends only because the line goes even when the call
    // throws.
    while (!dm.Albaran().Lineas.isEmpty()) {
        try {
            dm.EliminaLinea(0);
        } catch (const EVelmora&) {
        }
    }
    // Emptying the note must also free the brackets and clear the total, or amounts of deleted
    // lines would be saved with it.
    for (const auto& tramo : dm.Albaran().Tramos) EXPECT_FALSE(tramo.Usado);
    EXPECT_EQ(dm.Albaran().Total, Currency());
}

// Works back from an amount with tax included: 121 at 21 % is 121 / 1.21 = 100, which becomes the
// unit price.
TEST_F(Taller, ImporteConIVAIncluido)
{
    TDMAlbEntrada dm(database.connection(), ajustes);
    TLineaAlbEntrada l;
    l.Cantidad = Currency();
    l.Descuento = C("5");
    l.TipoIVA = C("21");
    dm.ImporteIVAIncluido(l, C("121"));
    // A quantity of zero becomes 1 and the discount of 5 is dropped. With either left as it was,
    // price and line amount could not both be 100.
    EXPECT_EQ(l.Cantidad, C("1"));
    EXPECT_EQ(l.Descuento, Currency());
    EXPECT_EQ(l.Precio, C("100"));
    EXPECT_EQ(l.Subtotal, C("100"));
    EXPECT_EQ(l.Importe, C("100"));
}

// The same article is looked up from a purchase and from a sale, which take different prices from
// it.
TEST_F(Taller, ArticuloPorCodigoYBarcode)
{
    TDMAlbEntrada albaranes(database.connection(), ajustes);
    TDmReparaciones reparaciones(database.connection(), ajustes);
    TLineaAlbEntrada compra;
    // The quantity is set before the look-up because assigning the article also works out the
    // amount: 2 x 9.25 = 18.50.
    compra.Cantidad = C("2");
    albaranes.AsignaBarcode(compra, QStringLiteral("8410001"));
    EXPECT_EQ(compra.ArtCodigo, 5);
    EXPECT_EQ(compra.Concepto, QStringLiteral("Filtro de aceite"));
    EXPECT_EQ(compra.Precio, C("9.25"));     // bought at the cost price
    EXPECT_EQ(compra.Importe, C("18.50"));
    TLineaReparacion venta;
    reparaciones.AsignaArticulo(venta, 5);
    EXPECT_EQ(venta.Precio, C("14.5"));      // charged at the sale price

    // Unknown codes and bar codes, also another company's, are cleared.
    albaranes.AsignaArticulo(compra, 6);
    // Code 6 does exist, but under company 2, so for company 1 it counts as unknown. Zero stands
    // for a line without an article.
    EXPECT_EQ(compra.ArtCodigo, 0);
    albaranes.AsignaBarcode(compra, QStringLiteral("8410002"));
    EXPECT_TRUE(compra.Barcode.isEmpty());
    // This bar code belongs to no company, unlike the one before it, and the outcome is the same:
    // the field is emptied.
    reparaciones.AsignaBarcode(venta, QStringLiteral("nada"));
    EXPECT_TRUE(venta.Barcode.isEmpty());
}

// Life of a delivery note: numbered, filled from its supplier, saved, edited and deleted, with a
// note of company 2 in the same year and series that must come through untouched.
TEST_F(Taller, AlbaranNumeradoYGuardadoConSusLineas)
{
    exec(QStringLiteral("INSERT INTO ALBENTRADA (EMPRESA, ANO, SERIE, NUMERO) VALUES (2, 2026, 'A', 40)"));
    exec(QStringLiteral("INSERT INTO ALBENTRADALINEAS (EMPRESA, ALBANO, ALBSERIE, ALBNUMERO, CODIGOLINEA, CONCEPTO) VALUES (2, 2026, 'A', 40, 1, 'Ajena')"));
    // The supplier has rate 10 and tax type 2 where the company settings have 21 and 1, so the new
    // line shows whose defaults it took.
    exec(QStringLiteral("INSERT INTO PROVEEDORES (EMPRESA, CODIGO, NOMBRE, RAZONSOCIAL, NIF, DIRECCION, NUMERO, CODPOSTAL, LOCALIDAD, "
                        "PROVINCIA, TIPOIVA, TIPOIMPUESTO) VALUES (1, 3, 'Recambios', 'Recambios Turia S.L.', 'B46000001', "
                        "'Av. del Puerto', 12, '46022', 'Valencia', 'Valencia', 10, 2)"));
    TDMAlbEntrada dm(database.connection(), ajustes);
    dm.Nuevo(QDate(2026, 5, 4));
    EXPECT_EQ(dm.Albaran().Serie, QStringLiteral("A"));
    EXPECT_EQ(dm.Albaran().Numero, 1);      // the other company's 40 does not count
    // Has to come before NuevaLinea: the supplier's tax data goes to the note, and new lines take
    // their rate and type from there.
    dm.EstableceProveedor(3);
    EXPECT_EQ(dm.Albaran().ProvDireccion, QStringLiteral("Av. del Puerto Nº: 12"));
    TLineaAlbEntrada l = dm.NuevaLinea();
    EXPECT_EQ(l.TipoIVA, C("10"));
    EXPECT_EQ(l.TipoImpuesto, 2);
    // The quantity is left as NuevaLinea gives it. One unit at 9.25 plus 10 % is 10.175, stored as
    // 10.18.
    dm.AsignaArticulo(l, 5);
    dm.PostLinea(l);
    ASSERT_TRUE(dm.Guardar());
    // Brackets not in use are stored as null, not as zero. COALESCE is needed because in SQL a
    // single null would turn the whole joined text into null.
    EXPECT_EQ(texto(QStringLiteral("SELECT PROVRAZONSOCIAL || '|' || TOTAL || '|' || TIPOIVA1 || '|' || COALESCE(BASE2, 'nulo') "
                                   "FROM ALBENTRADA WHERE EMPRESA = 1")),
              QStringLiteral("Recambios Turia S.L.|10.18|10.00|nulo"));
    EXPECT_EQ(entero(QStringLiteral("SELECT COUNT(*) FROM ALBENTRADALINEAS WHERE EMPRESA = 1 AND ALBNUMERO = 1")), 1);

    TDMAlbEntrada otro(database.connection(), ajustes);
    otro.Nuevo(QDate(2026, 6, 1));
    // The June note follows the May one with number 2: the count runs on through the year.
    EXPECT_EQ(otro.Albaran().Numero, 2);
    // A note put on a received invoice keeps that mark when edited.
    exec(QStringLiteral("UPDATE ALBENTRADA SET FACRECANO = 2026, FACRECSERIE = 'R', FACRECNUMERO = 9 WHERE EMPRESA = 1"));
    // Loading a stored note replaces the unsaved one this module was holding; the number 2 it had
    // been offered is written nowhere.
    ASSERT_TRUE(otro.Modificar(2026, QStringLiteral("A"), 1));
    EXPECT_EQ(otro.CodigoLinea(), 2);
    otro.Albaran().NumAlbProveedor = QStringLiteral("P-77");
    ASSERT_TRUE(otro.Guardar());
    EXPECT_EQ(texto(QStringLiteral("SELECT NUMALBPROVEEDOR || '|' || FACRECSERIE || FACRECNUMERO FROM ALBENTRADA WHERE EMPRESA = 1")),
              QStringLiteral("P-77|R9"));

    // Deleting takes the lines along with the note, so the rows that remain in both tables are
    // those of company 2.
    ASSERT_TRUE(otro.Eliminar(2026, QStringLiteral("A"), 1));
    EXPECT_EQ(entero(QStringLiteral("SELECT COUNT(*) FROM ALBENTRADA")), 1);
    EXPECT_EQ(entero(QStringLiteral("SELECT COUNT(*) FROM ALBENTRADALINEAS")), 1);   // only the other company's
}

// A save that fails half-way must leave nothing behind, neither the note nor the line that was
// accepted.
TEST_F(Taller, AlbaranEnUnaTransaccion)
{
    exec(QStringLiteral("CREATE EXCEPTION E_PRUEBA 'linea rechazada'"));
    // The trigger refuses just the line whose concept is FALLA. The first line is valid, so the
    // failure comes when there is already work to undo.
    exec(QStringLiteral("CREATE TRIGGER T_PRUEBA FOR ALBENTRADALINEAS BEFORE INSERT AS BEGIN "
                        "IF (NEW.CONCEPTO = 'FALLA') THEN EXCEPTION E_PRUEBA; END"));
    TDMAlbEntrada dm(database.connection(), ajustes);
    dm.Nuevo(QDate(2026, 5, 4));
    for (const char* concepto : {"Bien", "FALLA"}) {
        TLineaAlbEntrada l = dm.NuevaLinea();
        l.Concepto = QString::fromUtf8(concepto);
        dm.PostLinea(l);
    }
    EXPECT_FALSE(dm.Guardar());
    // The check stops at the fixed opening of the message, as the rest comes from the database
    // error.
    EXPECT_TRUE(MensajePendienteActual().texto.startsWith(QStringLiteral("Ha ocurrido un error:\r\n")));
    EXPECT_EQ(entero(QStringLiteral("SELECT COUNT(*) FROM ALBENTRADA")), 0);
    EXPECT_EQ(entero(QStringLiteral("SELECT COUNT(*) FROM ALBENTRADALINEAS")), 0);
    // The module must still be in insert mode. Otherwise the next attempt would try to update a
    // note that was never stored.
    EXPECT_TRUE(dm.Insertando());
}

// A number is offered by Nuevo but not reserved: both modules hold number 1 when a third party
// stores it. What happens next depends on whether the note has lines.
TEST_F(Taller, AlbaranOtroUsuarioTomaElNumero)
{
    TDMAlbEntrada sinLineas(database.connection(), ajustes);
    sinLineas.Nuevo(QDate(2026, 5, 4));
    TDMAlbEntrada conLineas(database.connection(), ajustes);
    conLineas.Nuevo(QDate(2026, 5, 4));
    conLineas.PostLinea(conLineas.NuevaLinea());
    exec(QStringLiteral("INSERT INTO ALBENTRADA (EMPRESA, ANO, SERIE, NUMERO) VALUES (1, 2026, 'A', 1)"));

    // Without lines the next number is taken and the note saved on the next "Aceptar".
    EXPECT_FALSE(sinLineas.Guardar());
    EXPECT_EQ(MensajePendienteActual().texto,
              QStringLiteral("El número de albarán para el año indicado ya existe.\r\nEl número será actualizado al último disponible."));
    // The failed save only moves the number on to 2. The note stays in insert mode and needs a
    // second Guardar to be stored.
    EXPECT_EQ(sinLineas.Albaran().Numero, 2);
    EXPECT_TRUE(sinLineas.Insertando());
    ASSERT_TRUE(sinLineas.Guardar());

    // With lines it is saved at once under the next number.
    EXPECT_FALSE(conLineas.Guardar());
    // The number is 3 because the note without lines has just taken 2. Guardar gives false here as
    // well, although the note is now stored, so a caller must look at Insertando to tell the two
    // outcomes apart.
    EXPECT_EQ(conLineas.Albaran().Numero, 3);
    EXPECT_FALSE(conLineas.Insertando());
    EXPECT_EQ(MensajePendienteActual().texto,
              QStringLiteral("Al modificar el número del albarán se han guardado el resto de cambios realizados en él."));
    EXPECT_EQ(entero(QStringLiteral("SELECT COUNT(*) FROM ALBENTRADALINEAS WHERE ALBNUMERO = 3")), 1);
}

// The key setters return an empty string when they accept the change and the text of the objection
// when they refuse it.
TEST_F(Taller, CambiosDeClaveDelAlbaran)
{
    exec(QStringLiteral("INSERT INTO ALBENTRADA (EMPRESA, ANO, SERIE, NUMERO) VALUES (1, 2026, 'B', 7)"));
    TDMAlbEntrada dm(database.connection(), ajustes);
    int avisos = 0;
    // The test asks for at least one notice and no exact count, so it does not depend on how many
    // steps of a key change report themselves.
    dm.OnCambiaClave = [&] { ++avisos; };
    dm.Nuevo(QDate(2026, 5, 4));
    // The series is put in capitals before it is used, so "b" finds the existing B/7 and the note
    // gets number 8.
    EXPECT_EQ(dm.CambiaSerie(QStringLiteral("b")), QString());
    EXPECT_EQ(dm.Albaran().Serie, QStringLiteral("B"));
    EXPECT_EQ(dm.Albaran().Numero, 8);
    EXPECT_GT(avisos, 0);
    EXPECT_EQ(entero(QStringLiteral("SELECT COUNT(*) FROM ALBENTRADA")), 1);   // no lines: nothing saved
    EXPECT_EQ(dm.CambiaNumero(7), QStringLiteral("El número de albarán indicado ya está siendo utilizado."));
    EXPECT_EQ(dm.CambiaNumero(0), QStringLiteral("El número de albarán no puede estar en blanco."));
    EXPECT_EQ(dm.CambiaSerie(QString()), QStringLiteral("La serie del albarán no puede estar en blanco."));
    EXPECT_EQ(dm.CambiaAno(0), QStringLiteral("El año del albarán no puede estar en blanco."));
    // The date is compared by calendar year with the note's 2026: the last day of 2025 is outside,
    // the first day of 2026 inside.
    EXPECT_TRUE(dm.FechaDeOtroAno(QDate(2025, 12, 31)));
    EXPECT_FALSE(dm.FechaDeOtroAno(QDate(2026, 1, 1)));

    // With lines a new series saves the note at once under its new key; its own number passes.
    dm.PostLinea(dm.NuevaLinea());
    // Stores the note as B/8, so the key changes that follow act on a saved row and not on a new
    // one.
    ASSERT_TRUE(dm.Guardar());
    // B/8 is in the table by now, but it is this very note, so the check for numbers in use must
    // leave it out.
    EXPECT_EQ(dm.CambiaNumero(8), QString());
    EXPECT_EQ(dm.CambiaSerie(QStringLiteral("C")), QString());
    EXPECT_EQ(MensajePendienteActual().texto,
              QStringLiteral("Al modificar el número del albarán se han guardado el resto de cambios realizados en él."));
    // Series C has no notes, so its numbering starts at 1. LIST joins the keys of all stored
    // lines: a plain C1 shows that the line was moved and not copied.
    EXPECT_EQ(texto(QStringLiteral("SELECT LIST(ALBSERIE || ALBNUMERO) FROM ALBENTRADALINEAS")), QStringLiteral("C1"));
    EXPECT_EQ(entero(QStringLiteral("SELECT COUNT(*) FROM ALBENTRADA WHERE SERIE = 'B' AND NUMERO = 8")), 0);
}

// A second connection plays the other user and holds the row while this one tries to save it.
TEST_F(Taller, AlbaranBloqueadoPorOtroUsuario)
{
    TDMAlbEntrada dm(database.connection(), ajustes);
    dm.Nuevo(QDate(2026, 5, 4));
    ASSERT_TRUE(dm.Guardar());
    db::Connection otra;
    otra.open(database.params());
    // The transaction stays open after its update. It is the uncommitted change that keeps the row
    // locked.
    db::Transaction t(otra, db::Isolation::ReadCommitted);
    db::Query(t, QStringLiteral("UPDATE ALBENTRADA SET NUMALBPROVEEDOR = 'X' WHERE EMPRESA = 1")).execute();
    dm.Albaran().NumAlbProveedor = QStringLiteral("Y");
    EXPECT_FALSE(dm.Guardar());
    EXPECT_EQ(MensajePendienteActual().texto, QStringLiteral("La modificación de este albarán está bloqueada por otro usuario."));
    t.rollback();
    // After the rollback the same module saves without reloading, so the refused attempt must not
    // have lost the user's edit.
    EXPECT_TRUE(dm.Guardar());
}

// Life of a repair, along the lines of the delivery note but with a key of year and code, without
// a series.
TEST_F(Taller, ReparacionNumeradaYGuardadaConSusLineas)
{
    exec(QStringLiteral("INSERT INTO REPARACIONES (EMPRESA, ANO, CODIGO) VALUES (2, 2026, 30)"));
    exec(QStringLiteral("INSERT INTO REPARACIONESLINEAS (EMPRESA, ANO, CODIGO, LINEA, CONCEPTO) VALUES (2, 2026, 30, 1, 'Ajena')"));
    TDmReparaciones dm(database.connection(), ajustes);
    dm.Nuevo(QDate(2026, 5, 4));
    // Company 2 already has repair 30 of this year; the count for company 1 still starts at 1.
    EXPECT_EQ(dm.Reparacion().Codigo, 1);
    EXPECT_EQ(dm.Reparacion().FechaEntrada, QDate(2026, 5, 4));
    TLineaReparacion l = dm.NuevaLinea();
    EXPECT_EQ(l.TipoIVA, C("21"));
    l.Concepto = QStringLiteral("Mano de obra");
    l.Precio = C("100");
    dm.CalculaImporteLinea(l);
    dm.PostLinea(l);
    // Stored after Nuevo offered code 1 and before the save, which is what makes the first Guardar
    // clash.
    exec(QStringLiteral("INSERT INTO REPARACIONES (EMPRESA, ANO, CODIGO) VALUES (1, 2026, 1)"));   // another user took 1
    EXPECT_FALSE(dm.Guardar());
    EXPECT_EQ(ultimoMensaje(),
              QStringLiteral("El número de reparación para el año indicado ya existe.\r\nEl número será actualizado al último disponible."));
    // Unlike a delivery note with lines, a repair with a line is not saved at once under the new
    // number: it moves to 2 and waits for another Guardar.
    EXPECT_EQ(dm.Reparacion().Codigo, 2);
    ASSERT_TRUE(dm.Guardar());
    // The joined text also fixes the scale of the columns: base and VAT come back with four
    // decimals, the total with two.
    EXPECT_EQ(texto(QStringLiteral("SELECT BASEIMPONIBLE || '|' || IVATOTAL || '|' || TOTAL || '|' || COALESCE(TIPOIVA2, 'nulo') "
                                   "FROM REPARACIONES WHERE EMPRESA = 1 AND CODIGO = 2")),
              QStringLiteral("100.0000|21.0000|121.00|nulo"));
    EXPECT_EQ(entero(QStringLiteral("SELECT COUNT(*) FROM REPARACIONESLINEAS WHERE EMPRESA = 1 AND CODIGO = 2")), 1);

    // Edited: the invoice stamp and the rates written by other means stay.
    exec(QStringLiteral("UPDATE REPARACIONES SET FACTURASERIE = 'R', FACTURAANO = '2026', FACTURANUMERO = 4, DESCUENTO = 10 "
                        "WHERE EMPRESA = 1 AND CODIGO = 2"));
    TDmReparaciones otro(database.connection(), ajustes);
    // Reads the row after its invoice stamp and discount were written by SQL. The save must carry
    // both along, although nothing in this test sets them through the module.
    ASSERT_TRUE(otro.Modificar(2026, 2));
    EXPECT_EQ(otro.CodigoLinea(), 2);
    TLineaReparacion aceite = otro.NuevaLinea();
    EXPECT_EQ(aceite.Linea, 2);
    aceite.Concepto = QStringLiteral("Aceite");
    aceite.Importe = C("10");
    otro.PostLinea(aceite);
    ASSERT_TRUE(otro.Guardar());
    // The lines add up to 100 + 10 = 110, and the discount of 10 % that was read from the row
    // brings the base to 99.
    EXPECT_EQ(texto(QStringLiteral("SELECT FACTURASERIE || FACTURANUMERO || '|' || DESCUENTO || '|' || BASEIMPONIBLE "
                                   "FROM REPARACIONES WHERE EMPRESA = 1 AND CODIGO = 2")),
              QStringLiteral("R4|10.0000|99.0000"));

    ASSERT_TRUE(otro.Eliminar(2026, 2));
    EXPECT_EQ(entero(QStringLiteral("SELECT COUNT(*) FROM REPARACIONESLINEAS")), 1);   // only the other company's
    EXPECT_EQ(entero(QStringLiteral("SELECT COUNT(*) FROM REPARACIONES WHERE EMPRESA = 2")), 1);
}

// Changing the year renumbers the repair within the new year. The second half holds its row locked
// from another connection.
TEST_F(Taller, ReparacionBloqueadaYCambioDeAno)
{
    exec(QStringLiteral("INSERT INTO REPARACIONES (EMPRESA, ANO, CODIGO) VALUES (1, 2024, 3)"));
    TDmReparaciones dm(database.connection(), ajustes);
    dm.Nuevo(QDate(2026, 5, 4));
    dm.CambiaAno(2024);
    // 2024 already has code 3, so the repair becomes 4.
    EXPECT_EQ(dm.Reparacion().Codigo, 4);
    ASSERT_TRUE(dm.Guardar());
    dm.CambiaAno(2026);
    EXPECT_EQ(dm.Reparacion().Codigo, 1);
    dm.CambiaAno(2024);
    // The highest code of 2024 is 4, this repair's own row. Counting on blindly would give 5, so
    // the stored key has to be recognised on the way back.
    EXPECT_EQ(dm.Reparacion().Codigo, 4);   // back to its own key
    db::Connection otra;
    otra.open(database.params());
    db::Transaction t(otra, db::Isolation::ReadCommitted);
    db::Query(t, QStringLiteral("UPDATE REPARACIONES SET TIPOTALLER = 'Externo' WHERE EMPRESA = 1 AND CODIGO = 4")).execute();
    dm.Reparacion().TipoTaller = QStringLiteral("Propio");
    EXPECT_FALSE(dm.Guardar());
    EXPECT_EQ(ultimoMensaje(), QStringLiteral("La modificación de esta reparación está bloqueada por otro usuario."));
    t.rollback();
    ASSERT_TRUE(dm.Guardar());
    // Propio shows both that the other user's Externo was undone and that the edit survived the
    // refused save.
    EXPECT_EQ(texto(QStringLiteral("SELECT TIPOTALLER FROM REPARACIONES WHERE CODIGO = 4")), QStringLiteral("Propio"));
}

// As with the delivery note, a refused line must undo the whole save, here seen on the repair
// header.
TEST_F(Taller, ReparacionEnUnaTransaccion)
{
    TDmReparaciones dm(database.connection(), ajustes);
    dm.Nuevo(QDate(2026, 5, 4));
    TLineaReparacion a = dm.NuevaLinea();
    a.Concepto = QStringLiteral("Bien");
    TLineaReparacion b = a;   // the same line number twice: the second insert is refused
    dm.PostLinea(a);
    dm.PostLinea(b);
    exec(QStringLiteral("CREATE EXCEPTION E_PRUEBA 'linea rechazada'"));
    // The trigger accepts a line while the repair has none and refuses it once one is there, so
    // the first insert passes and the second one fails.
    exec(QStringLiteral("CREATE TRIGGER T_PRUEBA FOR REPARACIONESLINEAS BEFORE INSERT AS BEGIN "
                        "IF (EXISTS (SELECT 1 FROM REPARACIONESLINEAS WHERE EMPRESA = NEW.EMPRESA AND ANO = NEW.ANO AND "
                        "CODIGO = NEW.CODIGO)) THEN EXCEPTION E_PRUEBA; END"));
    EXPECT_FALSE(dm.Guardar());
    EXPECT_TRUE(ultimoMensaje().startsWith(QStringLiteral("Ha ocurrido un error:\r\n")));
    EXPECT_EQ(entero(QStringLiteral("SELECT COUNT(*) FROM REPARACIONES")), 0);
}

// The lists of vehicles and drivers follow the owner of the repair. The four vehicles cover one
// per carrier, one without a carrier and one of company 2.
TEST_F(Taller, VehiculosYConductoresDelPropietario)
{
    for (int t : {1, 2}) exec(QStringLiteral("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE) VALUES (1, %1, 'T%1')").arg(t));
    exec(QStringLiteral("INSERT INTO VEHICULOS (EMPRESA, CODIGO, CODTRANSPORTISTA, MATRICULA) VALUES (1, 1, 1, '1111AAA')"));
    exec(QStringLiteral("INSERT INTO VEHICULOS (EMPRESA, CODIGO, CODTRANSPORTISTA, MATRICULA) VALUES (1, 2, 2, '2222BBB')"));
    exec(QStringLiteral("INSERT INTO VEHICULOS (EMPRESA, CODIGO, CODTRANSPORTISTA, MATRICULA) VALUES (1, 3, NULL, '3333CCC')"));
    exec(QStringLiteral("INSERT INTO VEHICULOS (EMPRESA, CODIGO, CODTRANSPORTISTA, MATRICULA) VALUES (2, 4, 2, '4444DDD')"));
    exec(QStringLiteral("INSERT INTO CONDUCTORES (EMPRESA, CODIGO, CODTRANSPORTISTA, NOMBRE, APELLIDO1) VALUES (1, 1, 2, 'Ana', 'Gil')"));
    TDmReparaciones dm(database.connection(), ajustes);
    dm.Nuevo(QDate(2026, 5, 4));
    EXPECT_EQ(dm.Vehiculos().size(), 2);       // every vehicle with a carrier, of this company
    dm.EstableceVehiculo(2);
    // Choosing vehicle 2 also sets its carrier as the owner, and that narrows the vehicle list
    // from two to one.
    EXPECT_EQ(dm.Reparacion().Propietario, 2);
    ASSERT_EQ(dm.Vehiculos().size(), 1);
    EXPECT_EQ(dm.Vehiculos()[0].Matricula, QStringLiteral("2222BBB"));
    ASSERT_EQ(dm.Conductores().size(), 1);
    // The trailing blank belongs to the expected text: this driver has no second surname, and the
    // separator before it stays.
    EXPECT_EQ(dm.Conductores()[0].NombreCompleto, QStringLiteral("Ana Gil "));
    dm.EstableceVerTodos(true);
    // Owner 2 is still set, but the flag lifts its filter. The vehicle without a carrier and the
    // one of company 2 stay out.
    EXPECT_EQ(dm.Vehiculos().size(), 2);
    // No vehicle: clearing the owner turns "Ver todos" off and lists every vehicle with a carrier.
    dm.EstableceVehiculo(0);
    // The owner is cleared as a separate step, after the vehicle, and this call is the one
    // expected to switch the flag off.
    dm.EstablecePropietario(0);
    EXPECT_FALSE(dm.Reparacion().VerTodos);
    EXPECT_EQ(dm.Vehiculos().size(), 2);
}

} // namespace
