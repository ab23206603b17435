// Forwarding: declaration and forwarding-file totals, the accept checks, numbering and
// renumbering, the VAT box value, a declaration moved to another year with its lines and links,
// invoiced rows kept, and the candidate trips and declarations of a file.
#include <gtest/gtest.h>

#include "base/Excepciones.h"
#include "core/Empresa.h"
#include "core/IDialogs.h"
#include "core/Mensajes.h"
#include "core/tests/ScriptedDialogs.h"
#include "db/Connection.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "logistics/Transitario.h"
#include "logistics/TransitarioListados.h"
#include "testsupport/TestDatabase.h"

using namespace logistics;

namespace {

// Sits in the unnamed namespace, so it does not collide with a helper of the same name in another
// test source linked into the same program.
Currency C(const char* s) { return *Currency::parse(s); }

// Splits a declaration into a part subject to VAT and an exempt one. Its total is the sum of both,
// with no VAT added on top.
TEST(TotalesDua, ComisionConIvaTasasYArancel)
{
    TDua d;
    d.Importe = C("100");
    d.ImporteIva = C("21");
    d.Solicito = C("50");
    d.Arancel = C("300");
    d.ImpuestoIva = C("63");
    CalculaTotalesDua(d);
    // Just the 100 of the commission carries a rate. The request fee, duty and import VAT are
    // exempt: 50 + 300 + 63 = 413.
    EXPECT_EQ(d.TotalNoExento, C("100"));
    EXPECT_EQ(d.TotalExento, C("413"));
    EXPECT_EQ(d.Total, C("513"));
    // Ticking the request fee's VAT moves it to the subject part.
    d.SolicitoIva = C("21");
    // The 50 changes sides, 100 to 150 and 413 to 363, while the total stays at 513.
    CalculaTotalesDua(d);
    EXPECT_EQ(d.TotalNoExento, C("150"));
    EXPECT_EQ(d.TotalExento, C("363"));
    // An inspection at 21 is subject, an other charge at 0 exempt; both in the total.
    d.Inspecciones = {TLineaDua{1, QStringLiteral("Rayos"), C("40"), C("21")}};
    d.Varios = {TLineaDua{1, QStringLiteral("Tasa"), C("10"), C("0")}};
    CalculaTotalesDua(d);
    // 150 + 40 = 190 are subject and 363 + 10 = 373 exempt, which makes 563. The totals are worked
    // out anew on each call, so the earlier figures do not pile up.
    EXPECT_EQ(d.TotalNoExento, C("190"));
    EXPECT_EQ(d.TotalExento, C("373"));
    EXPECT_EQ(d.Total, C("563"));
}

// The checks stop at the first one that fails, and an empty string means the declaration is
// accepted. Filling one field at a time brings out the next message, so changing the order of the
// checks breaks this test.
TEST(TotalesDua, ComprobacionesEnOrden)
{
    TDua d;
    EXPECT_EQ(CompruebaDua(d), QStringLiteral("No puede aceptar una dua sin especificar si es Import/Export"));
    d.ImportExport = QStringLiteral("X");
    // A value other than the known letters counts as not given.
    EXPECT_EQ(CompruebaDua(d), QStringLiteral("No puede aceptar una dua sin especificar si es Import/Export"));
    d.ImportExport = QStringLiteral("I");
    EXPECT_EQ(CompruebaDua(d), QStringLiteral("No puede aceptar una dua sin Cliente"));
    d.Cliente = 3;
    EXPECT_EQ(CompruebaDua(d), QStringLiteral("No puede aceptar una dua sin Exportador"));
    d.Exportador = 1;
    EXPECT_EQ(CompruebaDua(d), QString());
}

// One file is reused through the whole test, so each block clears the amount it used before the
// next one counts on a clean total.
TEST(TotalesTransitario, FleteFobYGrupos)
{
    TTransitario t;
    t.FleteEnDolares = true;
    t.Flete = C("1000");
    t.FleteCambio = C("0.925");
    CalculaTotalesTransitario(t, C("21"));
    // 1000 dollars at 0.925 make 925 euros, and the whole freight is exempt.
    EXPECT_EQ(t.FleteEnEuros, C("925"));
    EXPECT_EQ(t.Total, C("925"));
    EXPECT_EQ(t.TotalExento, C("925"));
    t.FleteEnDolares = false;
    CalculaTotalesTransitario(t, C("21"));
    // The exchange rate is still 0.925, but it is left out once the freight is in euros.
    EXPECT_EQ(t.FleteEnEuros, C("1000"));
    t.Flete = Currency();

    struct Caso { const char* tipo; bool conIva; };
    // With a company rate of 21, the rates 16, 18 and 21 put the charge in the subject part, while
    // 10 and 0 leave it exempt. The charge itself counts in full in both cases.
    for (const Caso& c : {Caso{"16", true}, Caso{"18", true}, Caso{"21", true}, Caso{"10", false}, Caso{"0", false}}) {
        t.Thc = C("100");
        t.ThcIva = C(c.tipo);
        CalculaTotalesTransitario(t, C("21"));
        EXPECT_EQ(t.NoExentoFob, c.conIva ? C("100") : Currency()) << c.tipo;
        EXPECT_EQ(t.ExentoFob, c.conIva ? Currency() : C("100")) << c.tipo;
        EXPECT_EQ(t.TotalFob, C("100"));
    }
    // The company's own rate, whatever it is, counts as with VAT.
    t.ThcIva = C("10");
    // The same rate of 10 that was exempt a moment ago becomes subject, because the company rate
    // passed in is now 10.
    CalculaTotalesTransitario(t, C("10"));
    EXPECT_EQ(t.NoExentoFob, C("100"));
    t.Thc = Currency();

    TViajeTransitario v;
    // A trip has two bases: 100 at 21 is subject, and 50 without a rate is exempt. The file adds
    // up the base of 150, not the 171 with VAT.
    v.BaseImponible = C("150");
    v.Base[0] = C("100");
    v.TipoIva[0] = C("21");
    v.Base[1] = C("50");
    v.IvaTotal = C("21");
    v.Total = C("171");
    t.Viajes = {v};
    // In this group a rate of 4 is enough to make the 30 subject, whereas the freight charges
    // above leave a rate of 10 exempt.
    t.Varios = {TVarioTransitario{C("30"), C("4")}, TVarioTransitario{C("20"), Currency()}};
    TDuaTransitario d;
    d.Total = C("513");
    d.TotalExento = C("413");
    d.TotalNoExento = C("100");
    t.Duas = {d};
    CalculaTotalesTransitario(t, C("21"));
    EXPECT_EQ(t.TotalTransporte, C("150"));
    EXPECT_EQ(t.NoExentoViajes, C("100"));
    EXPECT_EQ(t.ExentoViajes, C("50"));
    EXPECT_EQ(t.NoExentoVarios, C("30"));
    EXPECT_EQ(t.ExentoVarios, C("20"));
    EXPECT_EQ(t.TotalDuas, C("513"));
    // 150 + 50 + 513 = 713, the same as the two parts together: 230 (100 + 30 + 100) subject and
    // 483 (50 + 20 + 413) exempt.
    EXPECT_EQ(t.Total, C("150") + C("50") + C("513"));
    EXPECT_EQ(t.TotalNoExento, C("230"));
    EXPECT_EQ(t.TotalExento, C("483"));
}

// Fixture for the tests that need a database, new for each test. It has a single company, and its
// settings are used just as they are read from the row.
class Transitario : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A rate of 10 lets a test tell the company's own rate from a fixed 21.
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL, TIPOIVA) VALUES (1, 'Principal', 10)");
        ajustes = LeeAjustesEmpresa(database.connection(), 1);
    }
    void exec(const QString& sql) { testsupport::exec(database.connection(), sql); }
    QVariant valor(const QString& sql) { return testsupport::scalar(database.connection(), sql); }

    // A saved declaration of customer 7 dated `fecha`.
    int dua(const QDate& fecha, const char* total = "100")
    {
        // The customer, exporter and import/export mark are the fields CompruebaDua asks for. The
        // duty is the one amount set, so the declaration's total equals the amount passed in.
        TDMDuas dm(database.connection(), ajustes);
        dm.Nueva(fecha);
        dm.Dua().setValue("CLIENTE", 7);
        dm.Dua().setValue("EXPORTADOR", 1);
        dm.Dua().setValue("IMPORTEXPORT", "E");
        dm.Dua().setValue("ARANCEL", QVariant::fromValue(C(total)));
        // EXPECT and not ASSERT: googletest's ASSERT macros return without a value and cannot be
        // used in a function that returns an int.
        EXPECT_TRUE(dm.GuardarDua());
        // Read after the save, because saving can change the code if another row has taken it.
        return dm.Codigo();
    }

    testsupport::TestDatabase database;
    TAjustesEmpresa ajustes;
    ScriptedDialogs dialogs;
};

// A ticked box is stored as a rate and not as a yes or no: the company's 10 when ticked, zero when
// not.
TEST_F(Transitario, CasillaIvaGuardaElTipoDeLaEmpresa)
{
    EXPECT_EQ(TipoIvaCasilla(ajustes, true), C("10"));
    EXPECT_EQ(TipoIvaCasilla(ajustes, false), Currency());
}

// Follows a declaration from its first number to a move into another year. The child rows are
// edited through record sets that the module hands out.
TEST_F(Transitario, DuaNumeradaConLineasYCambioDeAno)
{
    TDMDuas dm(database.connection(), ajustes);
    dm.Nueva(QDate(2025, 3, 1));
    EXPECT_EQ(dm.Ano(), QStringLiteral("2025"));
    EXPECT_EQ(dm.Codigo(), 1);
    // The reference is kept across several new rows: NuevaInspeccion opens a row on this same
    // record set, and post or cancel closes it.
    db::RecordSet& inspecciones = dm.Inspecciones();
    dm.NuevaInspeccion();
    inspecciones.setValue("IMPORTE", QVariant::fromValue(C("40")));
    inspecciones.setValue("TIPOIVA", QVariant::fromValue(C("21")));
    // Posting the row is what carries its 40 into the declaration's total; no separate call asks
    // for it.
    inspecciones.post();
    dm.NuevaInspeccion();   // cancelled: leaves a gap
    inspecciones.cancel();
    dm.NuevaInspeccion();
    // The code is used up when the row is opened, so the cancelled row takes 2 with it and the
    // next one gets 3.
    EXPECT_EQ(inspecciones.asInt("CODIGO"), 3);
    inspecciones.cancel();
    // Just the posted inspection counts; the two cancelled rows leave no trace in the total.
    EXPECT_EQ(dm.Dua().asCurrency("TOTAL"), C("40"));
    dm.NuevoVario();
    dm.Varios().setValue("VARIOSIMPORTE", QVariant::fromValue(C("10")));
    dm.Varios().post();
    dm.Dua().setValue("CLIENTE", 7);
    dm.Dua().setValue("EXPORTADOR", 1);
    dm.Dua().setValue("IMPORTEXPORT", "I");
    ASSERT_TRUE(dm.GuardarDua());
    // The 40 of the inspection and the 10 of the other charge reach the stored row as 50.
    EXPECT_EQ(valor(QStringLiteral("SELECT TOTAL FROM DUAS WHERE EMPRESA = 1 AND ANO = '2025' AND CODIGO = 1")).value<Currency>(), C("50"));

    // A new declaration whose date goes to the previous year takes that year's next code.
    exec("INSERT INTO DUAS (EMPRESA, ANO, CODIGO) VALUES (1, '2024', 8)");
    TDMDuas otra(database.connection(), ajustes);
    otra.Nueva(QDate(2025, 3, 1));
    // Code 1 of 2025 is stored by now, so the second declaration is offered 2.
    EXPECT_EQ(otra.Codigo(), 2);
    otra.CambiaFecha(QDate(2024, 12, 30));
    EXPECT_EQ(otra.Ano(), QStringLiteral("2024"));
    // 2024 already has code 8. This declaration is not saved, so 9 stays free for the move that
    // follows.
    EXPECT_EQ(otra.Codigo(), 9);

    // A saved declaration moved to another year takes its lines and its forwarding link along,
    // in the same transaction.
    exec("INSERT INTO TRANSITARIODUAS (EMPRESA, DUAANO, DUACODIGO, TRANSITARIOANO, TRANSITARIOCODIGO) VALUES (1, '2025', 1, '2025', 4)");
    TDMDuas mueve(database.connection(), ajustes);
    ASSERT_TRUE(mueve.Modificar(QStringLiteral("2025"), 1));
    EXPECT_EQ(mueve.Inspecciones().rowCount(), 1);
    // For a declaration that is already stored, a date in another year changes its key as well.
    // Until the save this happens in memory, and the rows keep the old key.
    mueve.CambiaFecha(QDate(2024, 6, 1));
    EXPECT_EQ(mueve.Codigo(), 9);
    ASSERT_TRUE(mueve.GuardarDua());
    EXPECT_EQ(valor("SELECT COUNT(*) FROM DUAS WHERE EMPRESA = 1 AND ANO = '2025' AND CODIGO = 1").toInt(), 0);
    // The lines follow to the new year and code but keep their own line code, here 1.
    EXPECT_EQ(valor("SELECT COUNT(*) FROM INSPECCIONES WHERE DUAANO = '2024' AND DUACODIGO = 9 AND CODIGO = 1").toInt(), 1);
    EXPECT_EQ(valor("SELECT COUNT(*) FROM DUASVARIOS WHERE DUAANO = '2024' AND DUACODIGO = 9").toInt(), 1);
    EXPECT_EQ(valor("SELECT COUNT(*) FROM INSPECCIONES WHERE DUAANO = '2025'").toInt(), 0);
    // The link must follow as well, or the forwarding file would point at a declaration that no
    // longer exists under 2025/1.
    EXPECT_EQ(valor("SELECT DUACODIGO FROM TRANSITARIODUAS WHERE DUAANO = '2024'").toInt(), 9);
}

// A single clash is settled inside the save: the declaration moves from 1 to 2 and is stored by
// the same call.
TEST_F(Transitario, DuaRenumeradaSiOtroUsuarioTomaElCodigo)
{
    TDMDuas dm(database.connection(), ajustes);
    dm.Nueva(QDate(2025, 1, 2));
    exec("INSERT INTO DUAS (EMPRESA, ANO, CODIGO) VALUES (1, '2025', 1)");
    // Leaves a known message pending as a marker. If the save reported anything, this text would
    // be replaced.
    MensajeAviso(QStringLiteral("antes de guardar"));
    ASSERT_TRUE(dm.GuardarDua());
    EXPECT_EQ(dm.Codigo(), 2);
    // Saved under the next number: the user is told nothing.
    EXPECT_EQ(MensajePendienteActual().texto, QStringLiteral("antes de guardar"));
}

// The limit of the silent renumbering: when the new numbers are taken too, the save gives up and
// says so.
TEST_F(Transitario, DuaConCodigoTomadoTambienTrasRenumerarSeAvisa)
{
    // Another user takes every number this declaration is given, the renumbered ones too.
    exec("CREATE TRIGGER DUAS_OTRO_USUARIO FOR DUAS BEFORE INSERT AS BEGIN "
         "IF (NEW.DESTINATARIO = 'disputado') THEN IN AUTONOMOUS TRANSACTION DO "
         "INSERT INTO DUAS (EMPRESA, ANO, CODIGO, DESTINATARIO) VALUES (NEW.EMPRESA, NEW.ANO, NEW.CODIGO, 'ajeno'); END");
    // The trigger stores a foreign row with the same key just before the declaration's own insert.
    // Its autonomous transaction commits separately, so those rows outlive the rollback. They
    // carry another DESTINATARIO, which keeps the trigger from firing on its own inserts.
    TDMDuas dm(database.connection(), ajustes);
    dm.Nueva(QDate(2025, 1, 2));
    dm.Dua().setValue("DESTINATARIO", "disputado");
    MensajeAviso(QStringLiteral("antes de guardar"));
    EXPECT_FALSE(dm.GuardarDua());
    EXPECT_EQ(MensajePendienteActual().texto,
              QStringLiteral("En estos momentos existe algún problema que impide dar de alta Duas.\r\nVuelva a intentarlo mas tarde."));
    // The foreign rows count the attempts: the original number 1 and then two renumberings, 2 and
    // 3.
    EXPECT_EQ(valor("SELECT LIST(CODIGO, ',') FROM (SELECT CODIGO FROM DUAS WHERE DESTINATARIO = 'ajeno' ORDER BY CODIGO)").toString(),
              QStringLiteral("1,2,3"));
    EXPECT_EQ(valor("SELECT COUNT(*) FROM DUAS WHERE DESTINATARIO = 'disputado'").toInt(), 0);
    // After giving up, the module goes back to the code it had before the save, not to the last
    // one it tried.
    EXPECT_EQ(dm.Codigo(), 1);
}

// Once a row has an invoice number it can be neither deleted nor stripped of it. The rule is
// tested on declarations first and then on forwarding files.
TEST_F(Transitario, FacturadasNoSeBorranNiPierdenLaFactura)
{
    const int d = dua(QDate(2025, 2, 2));
    // The invoice is written by SQL, behind the module's back, as if billing had done it after the
    // declaration was saved.
    exec(QStringLiteral("UPDATE DUAS SET FACTURASERIE = 'T', FACTURAANO = 2025, FACTURANUMERO = 5 WHERE CODIGO = %1").arg(d));
    TDMDuas dm(database.connection(), ajustes);
    EXPECT_FALSE(dm.EliminarDua(QStringLiteral("2025"), d, false));
    EXPECT_EQ(valor("SELECT COUNT(*) FROM DUAS").toInt(), 1);
    ASSERT_TRUE(dm.Modificar(QStringLiteral("2025"), d));
    dm.Dua().clear("FACTURANUMERO");
    dm.Dua().setValue("DESTINATARIO", "Otro");
    EXPECT_THROW(dm.GuardarDua(), EVelmora);
    EXPECT_EQ(valor("SELECT FACTURANUMERO FROM DUAS").toInt(), 5);
    // The edit of the recipient went in the same save, so it must be refused together with the
    // lost invoice number.
    EXPECT_TRUE(valor("SELECT DESTINATARIO FROM DUAS").isNull());
    // Nor moved to another year: its invoice lines name it by its key.
    dm.Dua().setValue("FACTURANUMERO", 5);
    // The number was put back just before, so the refusal that follows can come only from the
    // change of year.
    dm.CambiaFecha(QDate(2024, 2, 2));
    EXPECT_THROW(dm.GuardarDua(), EVelmora);
    EXPECT_EQ(valor("SELECT ANO FROM DUAS").toString(), QStringLiteral("2025"));

    TDMTransitario tr(database.connection(), ajustes);
    tr.Nuevo(QDate(2025, 2, 2));
    ASSERT_TRUE(tr.GuardarTransitario());
    exec("UPDATE TRANSITARIO SET FACTURANUMERO = 9");
    EXPECT_FALSE(tr.Eliminar(QStringLiteral("2025"), 1, false));
    // Reads the stored file with its invoice number 9, so that clearing it afterwards is seen as a
    // loss compared with the row.
    ASSERT_TRUE(tr.Modificar(QStringLiteral("2025"), 1));
    tr.Fichero().clear("FACTURANUMERO");
    EXPECT_THROW(tr.GuardarTransitario(), EVelmora);
    EXPECT_EQ(valor("SELECT FACTURANUMERO FROM TRANSITARIO").toInt(), 9);
}

// Builds a file out of a declaration, a trip and an extra charge, saves it, reads it back and then
// takes parts out again. The candidate lists are asked at each stage, since they depend on both
// the stored links and the changes not yet saved.
TEST_F(Transitario, FicheroConDuaViajeYVariosGuardadoYReleido)
{
    const int d = dua(QDate(2025, 5, 5), "300");
    exec("INSERT INTO VEHICULOS (EMPRESA, CODIGO, MATRICULA) VALUES (1, 3, '1234ABC')");
    // The trip has a base of 150 and a total of 171, so the file's total shows which of the two it
    // adds up.
    exec("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, CODCLIENTE, FECHAESTIMADACARGA, VEHICULOADMISIONCODIGO, BASEIMPONIBLE, "
         "BASE1, TIPOIVA1, BASE2, TIPOIVA2, TOTAL) VALUES (1, 2025, 12, 7, '2025-05-06 10:00', 3, 150, 100, 21, 50, 0, 171)");

    TDMTransitario dm(database.connection(), ajustes);
    dm.Nuevo(QDate(2025, 5, 1));
    EXPECT_EQ(dm.Codigo(), 1);
    // Set before asking for candidates, because both lists offer just the rows of the file's own
    // customer.
    dm.Fichero().setValue("CLIENTE", 7);
    dm.Fichero().setValue("FLETE", QVariant::fromValue(C("1000")));
    dm.Fichero().setValue("FLETECAMBIO", QVariant::fromValue(C("0.925")));
    const auto duas = dm.DuasSinTransitario(QDate(2025, 1, 1), QDate(2025, 12, 31));
    ASSERT_EQ(duas.size(), 1);
    dm.AnadeDua(duas[0].Ano, duas[0].Codigo);
    const auto viajes = dm.ViajesSinTransitario(QDate(2025, 1, 1), QDate(2025, 12, 31));
    ASSERT_EQ(viajes.size(), 1);
    dm.AnadeViaje(viajes[0].Ano, viajes[0].Codigo);
    // The trip is shown as year and code, with the code padded to five digits: 12 becomes 00012.
    EXPECT_EQ(dm.Viajes()[0].Viaje, QStringLiteral("2025/00012"));
    EXPECT_EQ(dm.Viajes()[0].Matricula, QStringLiteral("1234ABC"));
    // Already in the file: offered no more.
    EXPECT_TRUE(dm.DuasSinTransitario(QDate(2025, 1, 1), QDate(2025, 12, 31)).isEmpty());
    EXPECT_TRUE(dm.ViajesSinTransitario(QDate(2025, 1, 1), QDate(2025, 12, 31)).isEmpty());
    db::RecordSet& v = dm.Varios();
    dm.NuevoVario();
    EXPECT_EQ(v.asInt("CODIGO"), 1);
    // A new charge starts as OTROS; the type is then changed to a truck shipment, which is the one
    // with a plate.
    EXPECT_EQ(v.asString("TIPO"), QStringLiteral("OTROS"));
    v.setValue("VARIOSIMPORTE", QVariant::fromValue(C("20")));
    v.setValue("TIPO", "ENVIO CAMION");
    v.setValue("MATRICULACAMION", "9999XYZ");
    v.post();
    dm.NuevoVario();
    EXPECT_EQ(v.asInt("CODIGO"), 2);
    v.cancel();
    // 1000 x 0.925 = 925 for the freight, 300 for the declaration, 150 for the trip without VAT
    // and 20 for the charge make 1395. The cancelled second charge is not in it.
    EXPECT_EQ(dm.Fichero().asCurrency("TOTAL"), C("925") + C("300") + C("150") + C("20"));
    ASSERT_TRUE(dm.GuardarTransitario());
    EXPECT_EQ(valor(QStringLiteral("SELECT TOTAL FROM TRANSITARIO")).value<Currency>(), C("1395"));
    // The test does not set this flag, so a new file starts with its freight in dollars. That is
    // why the exchange rate was applied above.
    EXPECT_EQ(valor("SELECT FLETEENDOLARES FROM TRANSITARIO").toString(), QStringLiteral("True"));

    // Removed and not saved: offered again, by both lists (the trip list's blanks trimmed).
    TDMTransitario otro(database.connection(), ajustes);
    ASSERT_TRUE(otro.Modificar(QStringLiteral("2025"), 1));
    EXPECT_EQ(otro.Fichero().asCurrency("TOTAL"), C("1395"));
    // Loading works with totals and child rows, and none of that may count as an edit by the user.
    EXPECT_FALSE(otro.HayCambios());
    EXPECT_EQ(otro.CodigoVarios(), 1);
    otro.QuitaViaje(2025, 12);
    otro.QuitaDua(QStringLiteral("2025"), d);
    // Each removed trip is listed as one number made of company, year and code run together: 1,
    // 2025 and 12 give 1202512. The list opens with a 0.
    EXPECT_EQ(otro.ListaIncluirViajes(), QStringLiteral("0, 1202512"));
    // The stored trip is still linked to this file, as nothing has been saved. It is offered
    // because the removed ones are let through on top of the unlinked ones.
    EXPECT_EQ(otro.ViajesSinTransitario(QDate(2025, 1, 1), QDate(2025, 12, 31)).size(), 1);
    EXPECT_EQ(otro.DuasSinTransitario(QDate(2025, 1, 1), QDate(2025, 12, 31)).size(), 1);
    // 1395 less the trip's 150 and the declaration's 300.
    EXPECT_EQ(otro.Fichero().asCurrency("TOTAL"), C("945"));
    EXPECT_TRUE(otro.HayCambios());
    otro.AnadeViaje(2025, 12);
    // Adding a trip back takes it off the removed list; left there, it would be offered while
    // already in the file.
    EXPECT_TRUE(otro.ViajesQuitados().isEmpty());
    // Out of the date range or of another customer: not offered.
    EXPECT_TRUE(otro.ViajesSinTransitario(QDate(2025, 6, 1), QDate(2025, 12, 31)).isEmpty());
    // The declaration is still removed and within the dates, so the change of customer alone is
    // what hides it.
    otro.Fichero().setValue("CLIENTE", 8);
    EXPECT_TRUE(otro.DuasSinTransitario(QDate(2025, 1, 1), QDate(2025, 12, 31)).isEmpty());
}

// A new file is renumbered when its date changes year and again when the number is taken at save
// time.
TEST_F(Transitario, NumeracionYRenumeracionDelFichero)
{
    exec("INSERT INTO TRANSITARIO (EMPRESA, ANO, CODIGO) VALUES (1, '2024', 6)");
    TDMTransitario dm(database.connection(), ajustes);
    dm.Nuevo(QDate(2025, 1, 10));
    EXPECT_EQ(dm.Codigo(), 1);
    dm.CambiaFecha(QDate(2024, 12, 31));
    EXPECT_EQ(dm.Ano(), QStringLiteral("2024"));
    // 2024 has code 6, so the unsaved file becomes 7, and that is the number the next insert takes
    // away.
    EXPECT_EQ(dm.Codigo(), 7);
    exec("INSERT INTO TRANSITARIO (EMPRESA, ANO, CODIGO) VALUES (1, '2024', 7)");
    // The clash is solved within the same call, as with declarations, but here the user is told
    // about the new number.
    ASSERT_TRUE(dm.GuardarTransitario());
    EXPECT_EQ(dm.Codigo(), 8);
    EXPECT_EQ(MensajePendienteActual().texto,
              QStringLiteral("El número de transitario ha sido modificado porque otro usuario lo ha utilizado."));
    // Editing the date of a saved file keeps its year and code.
    dm.CambiaFecha(QDate(2023, 1, 1));
    // Declarations behave differently: for them a new date does move a stored row to another year.
    EXPECT_EQ(dm.Ano(), QStringLiteral("2024"));
    EXPECT_EQ(dm.Codigo(), 8);
}

// Keys (year/code) of the rows a composed search returns.
QStringList claves(db::Connection& c, const TConsulta& consulta)
{
    // Runs the composed SQL with its parameters bound by name, so the searches are tested against
    // the real tables and not by comparing text. The keys come back in the order of the query, and
    // the expected lists rely on it.
    db::Transaction t(c, db::Isolation::ReadCommitted);
    db::Query q(t, consulta.sql);
    for (auto it = consulta.parametros.cbegin(); it != consulta.parametros.cend(); ++it) q.bindVariant(it.key(), it.value());
    q.execute();
    QStringList r;
    while (q.next()) r << q["ANO"].asString() + QLatin1Char('/') + q["CODIGO"].asString();
    t.commit();
    return r;
}

// Runs one search per criterion. An empty criterion does not filter, so the search without any
// returns both files of company 1.
TEST_F(Transitario, BusquedasPorCriterios)
{
    exec("INSERT INTO TRANSITARIO (EMPRESA, ANO, CODIGO, CLIENTE, DESTINO, FECHA) VALUES (1, '2025', 1, 7, 'Nueva York', '2025-03-01')");
    exec("INSERT INTO TRANSITARIO (EMPRESA, ANO, CODIGO, CLIENTE, DESTINO, FECHA) VALUES (1, '2025', 2, 8, 'Santos', '2025-03-02')");
    // Same customer and destination as file 1 but under company 2; if it shows up in a result, the
    // company filter is gone.
    exec("INSERT INTO TRANSITARIO (EMPRESA, ANO, CODIGO, CLIENTE, DESTINO) VALUES (2, '2025', 3, 7, 'Nueva York')");
    exec("INSERT INTO TRANSITARIOVARIOS (EMPRESA, TRANSITARIOANO, TRANSITARIOCODIGO, CODIGO, TIPO, MATRICULACAMION) "
         "VALUES (1, '2025', 2, 1, 'ENVIO CAMION', '4321-BCD')");
    struct Caso { TBusquedaTransitario b; QStringList esperado; };
    TBusquedaTransitario todo, matricula, destino, cliente, fecha, comilla;
    // The text is in the middle of 4321-BCD, so the match is on a part of the plate. The plate
    // sits on a charge line of file 2, not on the file itself.
    matricula.Matricula = QStringLiteral("21-B");
    destino.Destino = QStringLiteral("york");
    destino.Destino = QStringLiteral("York");
    cliente.Cliente = 7;
    fecha.Fecha = QDate(2025, 3, 2);
    // A quote inside a criterion has to be treated as text. As a bound value it matches no ship;
    // pasted into the SQL it would end the string and make the condition true for other rows.
    comilla.Buque = QStringLiteral("x' OR '1'='1");
    for (const Caso& c : {Caso{todo, {"2025/1", "2025/2"}}, Caso{matricula, {"2025/2"}}, Caso{destino, {"2025/1"}},
                          Caso{cliente, {"2025/1"}}, Caso{fecha, {"2025/2"}}, Caso{comilla, {}}})
        EXPECT_EQ(claves(database.connection(), ConsultaBusquedaTransitario(1, 1, c.b)), c.esperado) << c.b.Matricula.toStdString();

    exec("INSERT INTO DUAS (EMPRESA, ANO, CODIGO, CLIENTE, EXPORTADOR, DUA, CONTENEDOR) VALUES (1, '2025', 1, 7, 2, '16ES001', 'MSCU1')");
    exec("INSERT INTO DUAS (EMPRESA, ANO, CODIGO, CLIENTE, EXPORTADOR, DUA) VALUES (1, '2025', 2, 7, 3, '16ES002')");
    TBusquedaDua d;
    d.Exportador = 3;
    EXPECT_EQ(claves(database.connection(), ConsultaBusquedaDuas(1, d)), QStringList{QStringLiteral("2025/2")});
    // Starts from an empty search again. With exporter 3 still set, the container filter would
    // find nothing, as that container belongs to the other declaration.
    d = TBusquedaDua();
    d.Contenedor = QStringLiteral("MSC");
    EXPECT_EQ(claves(database.connection(), ConsultaBusquedaDuas(1, d)), QStringList{QStringLiteral("2025/1")});
}

// The listing by customer or intermediary and the truck shipments that go with it. The three files
// differ in customer, intermediary or date, so each filter leaves exactly one.
TEST_F(Transitario, ListadosPorClienteEIntermediario)
{
    exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE, RAZONSOCIAL) VALUES (1, 7, 'Safor', 'Naranjas Safor SL')");
    exec("INSERT INTO TRANSITARIO (EMPRESA, ANO, CODIGO, CLIENTE, INTERMEDIARIO, FECHA) VALUES (1, '2025', 1, 7, 4, '2025-03-01')");
    exec("INSERT INTO TRANSITARIO (EMPRESA, ANO, CODIGO, CLIENTE, INTERMEDIARIO, FECHA) VALUES (1, '2025', 2, 7, 5, '2025-09-01')");
    exec("INSERT INTO TRANSITARIO (EMPRESA, ANO, CODIGO, CLIENTE, FECHA) VALUES (1, '2025', 3, 8, '2025-03-01')");
    exec("INSERT INTO TRANSITARIOVARIOS (EMPRESA, TRANSITARIOANO, TRANSITARIOCODIGO, CODIGO, TIPO) VALUES (1, '2025', 1, 1, 'ENVIO CAMION')");
    exec("INSERT INTO TRANSITARIOVARIOS (EMPRESA, TRANSITARIOANO, TRANSITARIOCODIGO, CODIGO, TIPO) VALUES (1, '2025', 1, 2, 'OTROS')");
    exec("INSERT INTO TRANSITARIOVARIOS (EMPRESA, TRANSITARIOANO, TRANSITARIOCODIGO, CODIGO, TIPO) VALUES (1, '2025', 3, 1, 'ENVIO CAMION')");
    TDMTransitarioListados dm(database.connection(), ajustes);
    for (const char* tipo : {"Cliente", "Intermediario"}) {
        try {
            // A code of 0 means that no customer or intermediary was chosen. It is refused with an
            // exception that names the missing one in small letters.
            dm.ComponConsultaListadoTransitario(QString::fromLatin1(tipo), QDate(2025, 1, 1), QDate(2025, 12, 31), 0);
            ADD_FAILURE() << tipo;
        } catch (const EVelmora& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Debe indicar el %1.").arg(QString::fromLatin1(tipo).toLower()));
        }
    }
    // Customer 7 has two files, but the one of September is past the end of June.
    dm.ComponConsultaListadoTransitario(QStringLiteral("Cliente"), QDate(2025, 1, 1), QDate(2025, 6, 30), 7, QStringLiteral("Fecha"));
    EXPECT_EQ(dm.TransitarioListado().rowCount(), 1);
    // The listing shows the business name and not the short name Safor.
    EXPECT_EQ(dm.TransitarioListado().value(QStringLiteral("CLIENTENOMBRE")).toString(), QStringLiteral("Naranjas Safor SL"));
    // Only the truck shipments of the files listed.
    EXPECT_EQ(dm.TransitarioConVariosCamion().rowCount(), 1);
    // The same module is asked again, so both results must be replaced. File 2 has no charges,
    // which leaves the truck list empty; a 1 here would be left over from the previous listing.
    dm.ComponConsultaListadoTransitario(QStringLiteral("Intermediario"), QDate(2025, 1, 1), QDate(2025, 12, 31), 5);
    EXPECT_EQ(dm.TransitarioListado().rowCount(), 1);
    EXPECT_EQ(dm.TransitarioConVariosCamion().rowCount(), 0);
    // The dates are written without leading zeros and with a two-digit year, and the kind of
    // listing goes in small letters.
    EXPECT_EQ(TDMTransitarioListados::Descripcion(QStringLiteral("Cliente"), QDate(2025, 1, 1), QDate(2025, 6, 30), QStringLiteral("Safor")),
              QStringLiteral("Gestiones entre 1/1/25 y 30/6/25 para el cliente Safor"));
}

} // namespace
