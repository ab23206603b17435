// The groupage data module: numbering, legs, saving, the hand-down of the carrier data to the
// trips and its taking back on delete.
#include <QDate>

#include "db/Error.h"
#include "trips/DModGrupajes.h"
#include "trips/tests/PruebaViajes.h"

namespace {

// Drives the groupage module against trips written directly with SQL and reads the outcome back
// from the tables. A leg is named by year, trip and line number; the setting
// EmpresaViajeLineaCargaDescarga decides whether legs are the trip's lines or its header pickup (0
// or -1) and stops. Nuevo assigns a number, AddTrayecto joins legs in calling order, and
// GuardarGrupaje stores the groupage and hands its carrier data to the trips, which Elimina takes
// back. Leg changes stay in the module's transaction until saved, while the SQL helpers read
// outside it. The remaining tests cover the list, the search for free legs, the edited record and
// the printout.
class GrupajesTest : public PruebaViajes {
protected:
    // A trip of company 1 with its own carrier 9 and the given line numbers.
    void viaje(int codigo, std::initializer_list<int> lineas, const char* base = "0")
    {
        // Every trip weighs 10.5 with 2 packages, so totals can be worked out from the number of
        // legs. The lines below are inserted without a carrier; one found on them later was put
        // there by the module.
        exec(QStringLiteral("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, CODTRANSPORTISTA, CODCONDUCTOR, BULTOSNUM, MERCANCIAPESO,"
                            " MERCANCIAMETROS, BASEIMPONIBLE) VALUES (1, 2026, %1, 9, 90, 2, 10.5, 1.25, %2)")
                 .arg(codigo).arg(QString::fromLatin1(base)));
        for (int l : lineas)
            exec(QStringLiteral("INSERT INTO VIAJESLINEAS (EMPRESA, ANO, CODVIAJE, NUMEROLINEA) VALUES (1, 2026, %1, %2)")
                     .arg(codigo).arg(l));
    }
    // A null comes back as an empty string. Tests that must tell null apart use COALESCE or look
    // at the QVariant.
    QString s(const QString& sql) { return scalar(sql).toString(); }
    QString s(const char* sql) { return s(QString::fromUtf8(sql)); }
};

// A number is the highest of its company and year plus one: the 7 gives 8, while the 50 of company
// 2 and the 90 of 2025 don't count.
TEST_F(GrupajesTest, NumbersWithinCompanyAndYear)
{
    exec("INSERT INTO GRUPAJES (EMPRESA, ANO, CODIGO) VALUES (1, 2026, 7)");
    exec("INSERT INTO GRUPAJES (EMPRESA, ANO, CODIGO) VALUES (2, 2026, 50)");
    exec("INSERT INTO GRUPAJES (EMPRESA, ANO, CODIGO) VALUES (1, 2025, 90)");
    TDMGrupajes dm(sesion);
    dm.Nuevo(QDateTime(QDate(2026, 3, 4), QTime(10, 30)));
    EXPECT_EQ(dm.Grupaje.ano, 2026);
    EXPECT_EQ(dm.Grupaje.codigo, 8);
    // Only the day is kept; the 10:30 is dropped.
    EXPECT_EQ(dm.Grupaje.fecha, QDateTime(QDate(2026, 3, 4), QTime(0, 0)));
    // Changing the year of a new, unsaved groupage numbers it again: 2024 is empty and gives 1,
    // 2025 ends at 90 and gives 91.
    dm.CambiaAno(2024);
    EXPECT_EQ(dm.Grupaje.codigo, 1);   // first of its year
    dm.CambiaAno(2025);
    EXPECT_EQ(dm.Grupaje.codigo, 91);
    dm.GuardarGrupaje();
    EXPECT_EQ(s("SELECT COUNT(*) FROM GRUPAJES WHERE EMPRESA = 1 AND ANO = 2025 AND CODIGO = 91"), "1");
    // An opened groupage keeps its number when its year is set.
    ASSERT_TRUE(dm.Modifica(2025, 91));
    // Numbering again here would give 92, since 91 is now stored.
    dm.CambiaAno(2025);
    EXPECT_EQ(dm.Grupaje.codigo, 91);
}

TEST_F(GrupajesTest, DuplicateNumberRenumbersAndMovesTheLegs)
{
    ajusta([](TAjustesEmpresa& e) { e.EmpresaViajeLineaCargaDescarga = true; });
    viaje(1, {1});
    TDMGrupajes dm(sesion);
    dm.Nuevo(QDateTime(QDate(2026, 1, 2), QTime()));
    ASSERT_EQ(dm.Grupaje.codigo, 1);
    // The leg is joined under the provisional number 1, so a later change of number has to reach
    // the leg as well.
    dm.AddTrayecto({2026, 1, 1});
    // Another user saves number 1 meanwhile.
    exec("INSERT INTO GRUPAJES (EMPRESA, ANO, CODIGO) VALUES (1, 2026, 1)");
    // Saving finds number 1 taken and moves on to 2 instead of failing. Without moving the leg
    // too, it would end up in the other user's groupage.
    dm.GuardarGrupaje();
    EXPECT_EQ(dm.Grupaje.codigo, 2);
    EXPECT_EQ(s("SELECT COUNT(*) FROM GRUPAJES WHERE EMPRESA = 1 AND ANO = 2026"), "2");
    EXPECT_EQ(s("SELECT GRUPAJECODIGO FROM VIAJESLINEAS WHERE CODVIAJE = 1 AND NUMEROLINEA = 1"), "2");
}

TEST_F(GrupajesTest, CarrierAmountsSplitOverLinesWithoutLosingTheRemainder)
{
    ajusta([](TAjustesEmpresa& e) { e.EmpresaViajeLineaCargaDescarga = true; });
    viaje(1, {1, 2, 3});
    viaje(2, {1});
    TDMGrupajes dm(sesion);
    dm.Nuevo(QDateTime(QDate(2026, 5, 1), QTime()));
    dm.AddTrayecto({2026, 1, 1});
    dm.AddTrayecto({2026, 2, 1});
    dm.AddTrayecto({2026, 1, 2});
    dm.Grupaje.transportista = 5;
    dm.Grupaje.conductor = 50;
    dm.Grupaje.vehiculoMatricula = QStringLiteral("1234ABC");
    // A third of 100 is 33.3333 at four decimals. Three of those make 99.9999, and the missing
    // 0.0001 goes to the last leg.
    dm.Grupaje.comisionTransportista = dinero("100");
    // Shares are cut off, not rounded: a third of 0.0002 is 0.000067, which becomes 0, and the
    // last leg gets the whole 0.0002. Rounding would have given 0.0001 to each of the first two.
    dm.Grupaje.comisionConductor = dinero("0.0002");
    dm.GuardarGrupaje();

    // An empty expected amount means the column must be null, which is different from a share of
    // 0.
    struct Caso { int viaje, linea; const char* transportista; const char* total; const char* conductor; };
    const Caso casos[] = {
        {1, 1, "5", "33.3333", "0"},
        {2, 1, "5", "33.3333", "0"},
        {1, 2, "5", "33.3334", "0.0002"},   // the last in order takes the remainder
        {1, 3, "9", "", ""},                // the trip's own carrier, kept on its other line
    };
    for (const Caso& c : casos) {
        const QString donde = QStringLiteral(" FROM VIAJESLINEAS WHERE EMPRESA = 1 AND ANO = 2026 AND CODVIAJE = %1 AND NUMEROLINEA = %2")
                                  .arg(c.viaje).arg(c.linea);
        SCOPED_TRACE(donde.toStdString());
        EXPECT_EQ(s(QStringLiteral("SELECT TRANSPORTISTA") + donde), QString::fromLatin1(c.transportista));
        for (const auto& [columna, esperado] : {std::pair{"TOTALTRANSPORTISTA", c.total}, std::pair{"TOTALCONDUCTOR", c.conductor}}) {
            const QVariant v = scalar(QStringLiteral("SELECT ") + QString::fromLatin1(columna) + donde);
            if (*esperado) EXPECT_EQ(v.value<Currency>(), dinero(esperado)) << columna;
            else EXPECT_TRUE(v.isNull()) << columna;
        }
    }
    // Nothing lost: the lines add up to the groupage's amount, and each trip's header to its lines.
    EXPECT_EQ(scalar("SELECT SUM(TOTALTRANSPORTISTA) FROM VIAJESLINEAS WHERE GRUPAJECODIGO = 1").value<Currency>(), dinero("100"));
    // Trip 1 has two of the three legs: 33.3333 + 33.3334 = 66.6667.
    EXPECT_EQ(scalar("SELECT COMISIONTRANSPORTISTA FROM VIAJES WHERE CODIGO = 1").value<Currency>(), dinero("66.6667"));
    // Its lines now have carriers 5 and 9, so the header is marked as having several and its own
    // carrier becomes null, shown here as -1.
    EXPECT_EQ(s("SELECT TRANSPORTISTASVARIOS FROM VIAJES WHERE CODIGO = 1"), "1");
    EXPECT_EQ(s("SELECT COALESCE(CODTRANSPORTISTA, -1) FROM VIAJES WHERE CODIGO = 1"), "-1");
    // Totals: three legs, trip 1 counted once per leg.
    EXPECT_EQ(dm.Grupaje.totalBultos, 6);
    // Three legs at 10.5 each make 31.5; trip 1 is added twice.
    EXPECT_EQ(dm.Grupaje.totalPeso, dinero("31.5"));
}

TEST_F(GrupajesTest, DeleteTakesBackWhatItHandedDown)
{
    ajusta([](TAjustesEmpresa& e) { e.EmpresaViajeLineaCargaDescarga = true; });
    viaje(1, {1, 2});
    TDMGrupajes dm(sesion);
    dm.Nuevo(QDateTime(QDate(2026, 5, 1), QTime()));
    dm.AddTrayecto({2026, 1, 1});
    dm.Grupaje.transportista = 5;
    dm.Grupaje.comisionTransportista = dinero("80");
    dm.GuardarGrupaje();
    // Makes sure there is something to take back: the only leg received the whole 80.
    ASSERT_EQ(scalar("SELECT COMISIONTRANSPORTISTA FROM VIAJES WHERE CODIGO = 1").value<Currency>(), dinero("80"));

    dm.Elimina(2026, 1);
    EXPECT_EQ(s("SELECT COUNT(*) FROM GRUPAJES"), "0");
    // Both the link to the groupage and the carrier are null again, not merely changed.
    EXPECT_EQ(s("SELECT COALESCE(GRUPAJECODIGO, -1) || '/' || COALESCE(TRANSPORTISTA, -1) FROM VIAJESLINEAS WHERE NUMEROLINEA = 1"),
              "-1/-1");
    // A null also converts to an empty Currency, so this holds for a cleared amount as well as for
    // a zero.
    EXPECT_EQ(scalar("SELECT TOTALTRANSPORTISTA FROM VIAJESLINEAS WHERE NUMEROLINEA = 1").value<Currency>(), Currency());
    EXPECT_EQ(scalar("SELECT COMISIONTRANSPORTISTA FROM VIAJES WHERE CODIGO = 1").value<Currency>(), Currency());
    // The line that was never in the groupage keeps the trip's carrier.
    EXPECT_EQ(s("SELECT TRANSPORTISTA FROM VIAJESLINEAS WHERE NUMEROLINEA = 2"), "9");
}

// The line setting is not switched on here, so the legs are the pickup and stops of the trip
// header.
TEST_F(GrupajesTest, HeaderLegsHandDownOncePerTripAndDeleteTakesItBack)
{
    viaje(1, {1});
    viaje(2, {});
    exec("INSERT INTO VIAJESPARADAS (EMPRESA, VIAJEANO, VIAJECODIGO, NUMEROLINEA) VALUES (1, 2026, 1, 1)");
    // Gives the line a carrier of its own so that its clearing can be seen below.
    exec("UPDATE VIAJESLINEAS SET TRANSPORTISTA = 9");
    TDMGrupajes dm(sesion);
    dm.Nuevo(QDateTime(QDate(2026, 5, 1), QTime()));
    dm.AddTrayecto({2026, 1, -1});   // pickup
    dm.AddTrayecto({2026, 1, 1});    // stop of the same trip
    dm.AddTrayecto({2026, 2, 0});
    dm.Grupaje.transportista = 5;
    dm.GuardarGrupaje();
    // Each trip gets carrier 5 in its header and isn't marked as having several. LIST promises no
    // order, but both entries are equal.
    EXPECT_EQ(s("SELECT LIST(CODTRANSPORTISTA || ':' || TRANSPORTISTASVARIOS) FROM VIAJES"), "5:0,5:0");
    // With the carrier held in the header, the carriers on the trips' lines are cleared.
    EXPECT_EQ(s("SELECT COUNT(*) FROM VIAJESLINEAS WHERE TRANSPORTISTA IS NOT NULL"), "0");
    // Totals go by leg even when the hand-down goes by trip: trip 1 joins twice, so 3 x 2 = 6.
    EXPECT_EQ(dm.Grupaje.totalBultos, 6);
    ASSERT_EQ(dm.Trayectos().size(), 3u);
    EXPECT_EQ(dm.Trayectos().back().orden, 3);

    dm.Elimina(2026, 1);
    // Carrier and pickup link are cleared in the header; the stops have a link of their own,
    // checked next.
    EXPECT_EQ(s("SELECT COUNT(*) FROM VIAJES WHERE CODTRANSPORTISTA IS NOT NULL OR RECOGIDAGRUPAJECODIGO IS NOT NULL"), "0");
    EXPECT_EQ(s("SELECT COUNT(*) FROM VIAJESPARADAS WHERE GRUPAJECODIGO IS NOT NULL"), "0");
}

TEST_F(GrupajesTest, LegOrderFollowsAndCancelUndoesLegChanges)
{
    ajusta([](TAjustesEmpresa& e) { e.EmpresaViajeLineaCargaDescarga = true; });
    viaje(1, {1, 2, 3});
    TDMGrupajes dm(sesion);
    dm.Nuevo(QDateTime(QDate(2026, 5, 1), QTime()));
    dm.AddTrayecto({2026, 1, 1});
    dm.AddTrayecto({2026, 1, 2});
    dm.GuardarGrupaje();

    ASSERT_TRUE(dm.Modifica(2026, 1));
    dm.AddTrayecto({2026, 1, 3});   // follows the saved legs
    // The query runs outside the module's transaction, so the order still reads as null, which s
    // turns into an empty string.
    EXPECT_EQ(s("SELECT GRUPAJEORDEN FROM VIAJESLINEAS WHERE NUMEROLINEA = 3"), "");  // not yet visible to others
    auto legs = dm.Trayectos();
    ASSERT_EQ(legs.size(), 3u);
    EXPECT_EQ(legs[2].id.numeroLinea, 3);
    EXPECT_EQ(legs[2].orden, 3);
    // Takes the complete list of legs in the wanted order, here bringing the newly joined one to
    // the front.
    dm.OrdenaTrayectos({{2026, 1, 3}, {2026, 1, 1}, {2026, 1, 2}});
    EXPECT_EQ(dm.Trayectos().front().id.numeroLinea, 3);
    // Drops the new leg and the reordering together; what was saved before Modifica remains.
    dm.Cancelar();
    // The order column is not an integer, so the cast keeps decimals out of the text. The inner
    // query sorts by line number to give LIST its input in a fixed order.
    EXPECT_EQ(s("SELECT LIST(NUMEROLINEA || ':' || CAST(GRUPAJEORDEN AS INTEGER)) FROM (SELECT NUMEROLINEA, GRUPAJEORDEN FROM VIAJESLINEAS"
                " WHERE GRUPAJECODIGO = 1 ORDER BY NUMEROLINEA)"), "1:1,2:2");
}

// From 100, setting 1 takes off both commissions (60), settings 2, 4 and 5 only the carrier's 30
// (70), and 3 only the driver's 10 (90). Settings 0 and 6 give no margin at all, which is
// different from a margin of zero.
TEST_F(GrupajesTest, MarginBySetting)
{
    TDMGrupajes dm(sesion);
    dm.Grupaje.totalClientes = dinero("100");
    dm.Grupaje.comisionConductor = dinero("10");
    dm.Grupaje.comisionTransportista = dinero("30");
    const std::pair<int, const char*> casos[] = {{1, "60"}, {2, "70"}, {4, "70"}, {5, "70"}, {3, "90"}, {0, nullptr}, {6, nullptr}};
    for (const auto& [ajuste, margen] : casos) {
        // The binding is copied into a new name because C++17 doesn't let a lambda capture a
        // structured binding. The setting changes after dm was built, so Margen has to read it at
        // each call.
        ajusta([a = ajuste](TAjustesEmpresa& e) { e.EmpresaCalculoMargen = a; });
        SCOPED_TRACE(ajuste);
        if (margen) EXPECT_EQ(dm.Margen(), dinero(margen));
        else EXPECT_FALSE(dm.Margen().has_value());
    }
}

TEST_F(GrupajesTest, ListFiltersByYearAndDate)
{
    ajusta([](TAjustesEmpresa& e) { e.EmpresaCalculoMargen = 1; });
    exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE) VALUES (1, 5, 'Transportes Sur')");
    exec("INSERT INTO VEHICULOS (EMPRESA, CODIGO, MATRICULA) VALUES (1, 7, '7777GGG')");
    // The time 17:30 matters: a to-date compared as midnight would lose this row on its own day.
    exec("INSERT INTO GRUPAJES (EMPRESA, ANO, CODIGO, FECHA, CODTRANSPORTISTA, VEHICULOCODIGO, TOTALCLIENTES, COMISIONTRANSPORTISTA,"
         " FACRECIBIDAANO, FACRECIBIDANUMERO) VALUES (1, 2026, 1, '2026-03-10 17:30:00', 5, 7, 100, 30, 2026, 44)");
    exec("INSERT INTO GRUPAJES (EMPRESA, ANO, CODIGO, FECHA, VEHICULOCODIGO, VEHICULOMATRICULA) VALUES (1, 2026, 2, '2026-04-01', 7, '1111TTT')");
    // Has no date, so it shows up when no date filter applies or when sinFecha asks for undated
    // rows.
    exec("INSERT INTO GRUPAJES (EMPRESA, ANO, CODIGO) VALUES (1, 2026, 3)");
    // Numbered in 2025 but dated in 2026, which keeps the filter by year apart from the filter by
    // date.
    exec("INSERT INTO GRUPAJES (EMPRESA, ANO, CODIGO, FECHA) VALUES (1, 2025, 9, '2026-03-10')");
    exec("INSERT INTO GRUPAJES (EMPRESA, ANO, CODIGO, FECHA) VALUES (2, 2026, 1, '2026-03-10')");
    TDMGrupajes dm(sesion);
    EXPECT_EQ(dm.AnosGrupajes(), (QList<int>{2025, 2026}));
    // Gives the filtered rows as year/number in the list's own order, so each case checks the
    // sorting too.
    const auto claves = [&dm](const TFiltroGrupajes& f) {
        dm.FiltraLista(f);
        QStringList v;
        db::RecordSet& r = dm.Lista();
        for (int i = 0; i < r.rowCount(); ++i)
            v << QStringLiteral("%1/%2").arg(r.valueAt(i, r.fieldIndex(QStringLiteral("ANO"))).toInt())
                     .arg(r.valueAt(i, r.fieldIndex(QStringLiteral("CODIGO"))).toInt());
        return v.join(QLatin1Char(' '));
    };
    struct Caso { std::optional<int> ano; QDate desde, hasta; bool sinFecha; const char* esperado; };
    // Year 0 means any year, just like an absent one. With the to-date of 1 March before the
    // from-date of 1 April, the range shrinks to 1 April alone and finds 2026/2. A from-date of 1
    // January of year 1 counts as no date at all, so even the undated row 3 is listed with
    // sinFecha off.
    const Caso casos[] = {
        {std::nullopt, {}, {}, true, "2025/9 2026/1 2026/2 2026/3"},
        {2026, {}, {}, false, "2026/1 2026/2 2026/3"},   // no dates: no date filter
        {0, QDate(2026, 3, 10), QDate(2026, 3, 10), false, "2025/9 2026/1"},   // the whole last day counts
        {2026, QDate(2026, 3, 10), QDate(2026, 3, 31), true, "2026/1 2026/3"},
        {2026, QDate(2026, 4, 1), QDate(2026, 3, 1), false, "2026/2"},   // a to-date before the from-date takes it
        {2026, QDate(1, 1, 1), QDate(2026, 3, 1), false, "2026/1 2026/2 2026/3"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.esperado);
        EXPECT_EQ(claves({c.ano, c.desde, c.hasta, c.sinFecha}), QString::fromLatin1(c.esperado));
    }
    dm.FiltraLista({2026, {}, {}, true});
    db::RecordSet& r = dm.Lista();
    ASSERT_TRUE(r.locate({{QStringLiteral("ANO"), 2026}, {QStringLiteral("CODIGO"), 1}}));
    EXPECT_EQ(r.asString(QStringLiteral("TRANSPORTISTANOMBRE")), QStringLiteral("Transportes Sur"));
    // This row has no typed plate, so the one of vehicle 7 is shown.
    EXPECT_EQ(r.asString(QStringLiteral("VEHICULO")), QStringLiteral("7777GGG"));
    // Under setting 1: 100 less the carrier's 30, with no driver commission.
    EXPECT_EQ(r.asCurrency(QStringLiteral("MARGEN")), dinero("70"));
    EXPECT_EQ(r.asString(QStringLiteral("FACTURARECIBIDA")), QStringLiteral("2026/44"));
    ASSERT_TRUE(r.locate({{QStringLiteral("ANO"), 2026}, {QStringLiteral("CODIGO"), 2}}));
    EXPECT_EQ(r.asString(QStringLiteral("VEHICULO")), QStringLiteral("1111TTT"));   // the typed plate first
    // Without an invoice the column is null, not a lone slash.
    EXPECT_TRUE(r.isNull(QStringLiteral("FACTURARECIBIDA")));
}

TEST_F(GrupajesTest, FreeLegSearchLeavesOutLegsOfAnyGroupage)
{
    ajusta([](TAjustesEmpresa& e) { e.EmpresaViajeLineaCargaDescarga = true; });
    exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE) VALUES (1, 3, 'Cliente tres')");
    viaje(1, {1, 2});
    viaje(2, {1});
    viaje(3, {1});
    exec("UPDATE VIAJES SET CODCLIENTE = 3 WHERE CODIGO = 2");
    exec("UPDATE VIAJESLINEAS SET ORDENDELCLIENTE = 'PED-77', FECHAESTIMADA = '2026-06-02 10:00:00' WHERE CODVIAJE = 3");
    exec("INSERT INTO GRUPAJES (EMPRESA, ANO, CODIGO) VALUES (1, 2026, 5)");
    exec("UPDATE VIAJESLINEAS SET GRUPAJEANO = 2026, GRUPAJECODIGO = 5, GRUPAJEORDEN = 1 WHERE CODVIAJE = 1 AND NUMEROLINEA = 2");
    TDMGrupajes dm(sesion);
    dm.Nuevo(QDateTime(QDate(2026, 6, 1), QTime()));
    dm.AddTrayecto({2026, 2, 1});   // joined and not yet saved: not free for this groupage either
    // Writes each found leg as trip.line, in the order of the result.
    const auto busca = [&dm](const TFiltroTrayectos& f) {
        db::RecordSet& r = dm.BuscaTrayectos(f);
        QStringList v;
        for (int i = 0; i < r.rowCount(); ++i)
            v << QStringLiteral("%1.%2").arg(r.valueAt(i, r.fieldIndex(QStringLiteral("VIAJECODIGO"))).toInt())
                     .arg(r.valueAt(i, r.fieldIndex(QStringLiteral("NUMEROLINEA"))).toInt());
        return v.join(QLatin1Char(' '));
    };
    // An empty filter restricts nothing: 1.2 is in groupage 5 and 2.1 has just joined, which
    // leaves 1.1 and 3.1.
    TFiltroTrayectos todos;
    EXPECT_EQ(busca(todos), QStringLiteral("1.1 3.1"));
    TFiltroTrayectos porCodigo;
    porCodigo.viajeAno = 2026;
    porCodigo.viajeCodigo = 1;
    EXPECT_EQ(busca(porCodigo), QStringLiteral("1.1"));
    TFiltroTrayectos porReferencia;
    // Matches any part of the reference: D-7 is inside PED-77.
    porReferencia.referencia = QStringLiteral("D-7");
    EXPECT_EQ(busca(porReferencia), QStringLiteral("3.1"));
    porReferencia.referencia = QStringLiteral("ped");   // case-sensitive
    EXPECT_EQ(busca(porReferencia), QString());
    TFiltroTrayectos porFecha;
    // The same day at both ends covers that whole day; the leg is planned for 10:00.
    porFecha.desde = porFecha.hasta = QDate(2026, 6, 2);
    EXPECT_EQ(busca(porFecha), QStringLiteral("3.1"));
    // Without a year the trip is looked for by number alone. Of its two lines only the free one
    // comes back.
    EXPECT_EQ(dm.TrayectosLibres(std::nullopt, 1), (std::vector<TIdTrayecto>{{2026, 1, 1}}));
    // The groupage's own legs, read through its transaction, with the trip's customer.
    db::RecordSet& c = dm.Cargas();
    // Called after the last leg has joined and before the rows are read; the reference taken above
    // stays valid through it.
    dm.FinTrayectos();
    ASSERT_EQ(c.rowCount(), 1);
    EXPECT_EQ(c.asString(QStringLiteral("CLIENTENOMBRE")), QStringLiteral("Cliente tres"));
    EXPECT_EQ(c.asString(QStringLiteral("STRACCIONTRANSPORTE")), QStringLiteral("Transporte"));
    EXPECT_EQ(c.asString(QStringLiteral("VIAJECODIGOCOMPLETO")), QStringLiteral("2026/2"));
}

// The trips have no lines at all, so what is offered comes from the header: number 0 for the
// pickup and one leg for each stop.
TEST_F(GrupajesTest, HeaderLegsFromTheTripsProcedure)
{
    viaje(1, {});
    viaje(2, {});
    exec("INSERT INTO VIAJESPARADAS (EMPRESA, VIAJEANO, VIAJECODIGO, NUMEROLINEA, NOTA) VALUES (1, 2026, 1, 1, 'Almacén norte')");
    TDMGrupajes dm(sesion);
    dm.Nuevo(QDateTime(QDate(2026, 6, 1), QTime()));
    EXPECT_EQ(dm.TrayectosLibres(2026, 1), (std::vector<TIdTrayecto>{{2026, 1, 0}, {2026, 1, 1}}));
    dm.AddTrayecto({2026, 1, 1});
    dm.AddTrayecto({2026, 2, 0});
    // Joining the stop takes only that leg away; the pickup of the same trip remains free.
    EXPECT_EQ(dm.TrayectosLibres(2026, 1), (std::vector<TIdTrayecto>{{2026, 1, 0}}));
    dm.FinTrayectos();
    db::RecordSet& c = dm.Cargas();
    ASSERT_EQ(c.rowCount(), 2);
    // In the order they joined: the stop, then trip 2's pickup.
    EXPECT_EQ(c.valueAt(0, c.fieldIndex(QStringLiteral("DESTINOEMPRESANOMBRE"))).toString(), QStringLiteral("Almacén norte"));
    EXPECT_EQ(c.valueAt(0, c.fieldIndex(QStringLiteral("STRACCIONTRANSPORTE"))).toString(), QStringLiteral("Entre almacenes"));
    EXPECT_EQ(c.valueAt(1, c.fieldIndex(QStringLiteral("VIAJECODIGO"))).toInt(), 2);
    // Moving a row renumbers the orders; dropping one on itself changes nothing.
    dm.MueveCarga(0, 1);
    EXPECT_EQ(c.valueAt(0, c.fieldIndex(QStringLiteral("VIAJECODIGO"))).toInt(), 2);
    dm.MueveCarga(1, 1);
    EXPECT_EQ(c.valueAt(1, c.fieldIndex(QStringLiteral("NUMEROLINEA"))).toInt(), 1);
    EXPECT_EQ(c.valueAt(1, c.fieldIndex(QStringLiteral("GRUPAJEORDEN"))).toDouble(), 2);
}

TEST_F(GrupajesTest, RecordRulesOfTheEditedGroupage)
{
    exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE) VALUES (1, 5, 'Uno')");
    exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE) VALUES (1, 6, 'Dos')");
    // The driver and both vehicles belong to carrier 6, so they can be listed only once that
    // carrier is chosen.
    exec("INSERT INTO CONDUCTORES (EMPRESA, CODIGO, NOMBRE, APELLIDO1, CODTRANSPORTISTA) VALUES (1, 50, 'Ana', 'Gil', 6)");
    exec("INSERT INTO VEHICULOS (EMPRESA, CODIGO, MATRICULA, CODTRANSPORTISTA) VALUES (1, 60, '6060AAA', 6)");
    exec("INSERT INTO VEHICULOS (EMPRESA, CODIGO, MATRICULA, CODTRANSPORTISTA, FECHAVENTA) VALUES (1, 61, '6161AAA', 6, '2001-01-01')");
    // Number 4 in 2025 makes 5 the next one there, which tells a new numbering apart from simply
    // keeping number 1.
    exec("INSERT INTO GRUPAJES (EMPRESA, ANO, CODIGO) VALUES (1, 2025, 4)");
    TDMGrupajes dm(sesion);
    QList<int> claves;
    QStringList observaciones;
    dm.OnCambiaClave = [&claves](int c) { claves << c; };
    dm.OnCambiaObservaciones = [&observaciones](const QString& c) { observaciones << c; };
    int preguntas = 0;
    // Answers yes to the first question and no to the second, and counts how often it was asked.
    dm.PreguntaCambioAno = [&preguntas] { return ++preguntas == 1; };
    dm.Nuevo(QDateTime(QDate(2026, 2, 1), QTime()));
    db::RecordSet& f = dm.Ficha();
    EXPECT_EQ(f.asInt(QStringLiteral("CODIGO")), 1);
    // A date in another year: yes renumbers in that year, no keeps the year.
    f.setValue(QStringLiteral("FECHA"), QDateTime(QDate(2025, 12, 30), QTime(8, 0)));
    EXPECT_EQ(f.asInt(QStringLiteral("ANO")), 2025);
    EXPECT_EQ(f.asInt(QStringLiteral("CODIGO")), 5);
    // The date goes back to 2026 but the answer is no, so year 2025 and number 5 stay while the
    // date differs from them.
    f.setValue(QStringLiteral("FECHA"), QDateTime(QDate(2026, 1, 2), QTime()));
    EXPECT_EQ(f.asInt(QStringLiteral("ANO")), 2025);
    EXPECT_EQ(preguntas, 2);
    // The callbacks were set before Nuevo, yet only the 5 is reported: the first number isn't
    // announced, nor is the refused change.
    EXPECT_EQ(claves, QList<int>{5});
    // The carrier clears driver, vehicle and trailer and gives its own lists.
    f.setValue(QStringLiteral("CODTRANSPORTISTA"), 5);
    // Driver 99 and vehicle 98 don't exist in the tables; they only need to be filled in so that
    // the change of carrier can clear them.
    f.setValue(QStringLiteral("CODCONDUCTOR"), 99);
    f.setValue(QStringLiteral("VEHICULOCODIGO"), 98);
    f.setValue(QStringLiteral("CODTRANSPORTISTA"), 6);
    EXPECT_TRUE(f.isNull(QStringLiteral("CODCONDUCTOR")));
    EXPECT_TRUE(f.isNull(QStringLiteral("VEHICULOCODIGO")));
    ASSERT_EQ(dm.Conductores().rowCount(), 1);
    EXPECT_EQ(dm.Conductores().asString(QStringLiteral("NOMCOMPLETO")), QStringLiteral("Ana Gil"));
    EXPECT_EQ(dm.Vehiculos().rowCount(), 1);   // not the sold one
    f.setValue(QStringLiteral("OBSERVACIONESTRANSPORTISTA"), QStringLiteral("Llamar antes"));
    // The callback receives the name of the column, not its text.
    EXPECT_EQ(observaciones, QStringList{QStringLiteral("OBSERVACIONESTRANSPORTISTA")});
    f.setValue(QStringLiteral("COMISIONTRANSPORTISTA"), importe("12.5"));
    // The edits above were made on the record set, not on Grupaje, so the record is read after the
    // last of them and before saving.
    dm.LeeFicha();
    dm.GuardarGrupaje();
    EXPECT_EQ(s("SELECT CODTRANSPORTISTA || '/' || COMISIONTRANSPORTISTA || '/' || OBSERVACIONESTRANSPORTISTA FROM GRUPAJES"
                " WHERE ANO = 2025 AND CODIGO = 5"), QStringLiteral("6/12.5000/Llamar antes"));
}

TEST_F(GrupajesTest, PrintedGroupageWithItsTripsDates)
{
    ajusta([](TAjustesEmpresa& e) { e.EmpresaViajeLineaCargaDescarga = true; });
    viaje(1, {1});
    viaje(2, {1});
    exec("INSERT INTO GRUPAJES (EMPRESA, ANO, CODIGO) VALUES (1, 2026, 1)");
    // The trip number completes the date text: trip 1 loads on 1 January and delivers on 1
    // February, trip 2 one day later in each case.
    exec("UPDATE VIAJES SET RECOGIDAGRUPAJEANO = 2026, RECOGIDAGRUPAJECODIGO = 1, ENTREGAGRUPAJEANO = 2026, ENTREGAGRUPAJECODIGO = 1,"
         " FECHAESTIMADACARGA = '2026-01-0' || CODIGO, FECHAESTIMADAENTREGA = '2026-02-0' || CODIGO");
    // Turns the leg order round against the trip numbers: trip 1 gets 2 and trip 2 gets 1.
    exec("UPDATE VIAJESLINEAS SET GRUPAJEANO = 2026, GRUPAJECODIGO = 1, GRUPAJEORDEN = 3 - CODVIAJE");
    TDMGrupajes dm(sesion);
    db::RecordSet& g = dm.GrupajeImprimir(2026, 1);
    ASSERT_EQ(g.rowCount(), 1);
    // Loading is the earliest date of the trips and delivery the latest, so the two come from
    // different trips.
    EXPECT_EQ(g.value(QStringLiteral("FECHACARGA")).toDate(), QDate(2026, 1, 1));
    EXPECT_EQ(g.value(QStringLiteral("FECHAENTREGA")).toDate(), QDate(2026, 2, 2));
    db::RecordSet& t = dm.GrupajeTrayectosImprimir();
    EXPECT_EQ(columna(t, "VIAJECODIGO"), (QStringList{QStringLiteral("2"), QStringLiteral("1")}));   // by leg order
}

// A groupage saved through the module names no delivery groupage on its trips: the printout takes
// the dates from the trips whose legs it carries, by either leg setting.
TEST_F(GrupajesTest, PrintedDatesOfAGroupageSavedWithItsLegs)
{
    for (bool porLinea : {true, false}) {
        SCOPED_TRACE(porLinea ? "legs per line" : "legs in the header");
        // Both settings run in one test, so each turn empties the tables first, those that refer
        // to trips before the trips themselves.
        exec("DELETE FROM VIAJESPARADAS");
        exec("DELETE FROM VIAJESLINEAS");
        exec("DELETE FROM VIAJES");
        exec("DELETE FROM GRUPAJES");
        ajusta([porLinea](TAjustesEmpresa& e) { e.EmpresaViajeLineaCargaDescarga = porLinea; });
        viaje(1, {1});
        viaje(2, {1});
        viaje(3, {1});   // outside the groupage: its dates count for nothing
        // Loading falls on 3, 2 and 1 March for trips 1, 2 and 3, delivery on 2, 4 and 6 April.
        // Trip 3 has both the earliest and the latest date, so counting it by mistake would change
        // both results.
        exec("UPDATE VIAJES SET FECHAESTIMADACARGA = '2026-03-0' || (4 - CODIGO), FECHAESTIMADAENTREGA = '2026-04-0' || (2 * CODIGO)");
        exec("INSERT INTO VIAJESPARADAS (EMPRESA, VIAJEANO, VIAJECODIGO, NUMEROLINEA) VALUES (1, 2026, 2, 1)");
        TDMGrupajes dm(sesion);
        dm.Nuevo(QDateTime(QDate(2026, 3, 1), QTime()));
        if (porLinea) {
            for (const TIdTrayecto& t : {TIdTrayecto{2026, 1, 1}, {2026, 2, 1}}) dm.AddTrayecto(t);
        } else {
            dm.AddTrayecto({2026, 1, 0});   // pickup of trip 1
            dm.AddTrayecto({2026, 2, 1});   // only a stop of trip 2: delivered, not picked up
        }
        dm.GuardarGrupaje();
        db::RecordSet& g = dm.GrupajeImprimir(dm.Grupaje.ano, dm.Grupaje.codigo);
        ASSERT_EQ(g.rowCount(), 1);
        // By lines both trips are loaded, and the earlier date is trip 2's, 2 March. By header
        // legs only trip 1 is picked up, which gives 3 March. The delivery is trip 2's 4 April
        // either way.
        EXPECT_EQ(g.value(QStringLiteral("FECHACARGA")).toDate(), porLinea ? QDate(2026, 3, 2) : QDate(2026, 3, 3));
        EXPECT_EQ(g.value(QStringLiteral("FECHAENTREGA")).toDate(), QDate(2026, 4, 4));
    }
}

// Header legs printed with the hours and tax codes of their places (the pickup's from the trip's
// origin and destination, the first stop starting at the trip's destination) and the sender and
// consignee of the trip's first line naming one, else of the trip itself.
TEST_F(GrupajesTest, PrintedHeaderLegsCarryHoursTaxCodesSenderAndConsignee)
{
    // The country is the number less 30, so customers 31 to 33 get F1 to F3 and can be told apart
    // in that column too.
    for (int c : {31, 32, 33})
        exec(QStringLiteral("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE, DIRECCION, PAISCODIGO) VALUES (1, %1, 'Cliente %1', 'Calle %1', 'F%2')")
                 .arg(c).arg(c - 30));
    viaje(1, {1, 2});
    viaje(2, {});
    exec("UPDATE VIAJES SET ORIGENHORARIO = '8-14', ORIGENEMPRESANIF = 'B111', DESTINOHORARIO = '15-18', DESTINOEMPRESANIF = 'B222',"
         " REMITENTE = 31, CONSIGNATARIO = 32 WHERE CODIGO = 1");
    exec("UPDATE VIAJESLINEAS SET ORDEN = 3 - NUMEROLINEA, REMITENTE = IIF(NUMEROLINEA = 2, 33, NULL)");
    exec("INSERT INTO VIAJESPARADAS (EMPRESA, VIAJEANO, VIAJECODIGO, NUMEROLINEA, ORDEN, NOTA) VALUES (1, 2026, 1, 1, 1, 'Parada uno')");
    exec("INSERT INTO VIAJESPARADAS (EMPRESA, VIAJEANO, VIAJECODIGO, NUMEROLINEA, ORDEN, NOTA) VALUES (1, 2026, 1, 2, 2, 'Parada dos')");
    TDMGrupajes dm(sesion);
    dm.Nuevo(QDateTime(QDate(2026, 6, 1), QTime()));
    for (const TIdTrayecto& t : {TIdTrayecto{2026, 1, 0}, {2026, 1, 1}, {2026, 1, 2}, {2026, 2, 0}}) dm.AddTrayecto(t);
    dm.GuardarGrupaje();
    dm.GrupajeImprimir(dm.Grupaje.ano, dm.Grupaje.codigo);
    db::RecordSet& t = dm.GrupajeTrayectosImprimir();
    // One value for each leg in joining order: pickup, first stop and second stop of trip 1, then
    // the pickup of trip 2. The first stop starts with the 15-18 and B222 of the trip's
    // destination; the second stop and trip 2 have nothing to show.
    const struct {
        const char* campo;
        QStringList valores;
    } casos[] = {
        {"NUMEROLINEA", {"0", "1", "2", "0"}},
        {"ORIGENHORARIO", {"8-14", "15-18", "", ""}},
        {"ORIGENNIF", {"B111", "B222", "", ""}},
        {"DESTINOHORARIO", {"15-18", "", "", ""}},
        {"DESTINONIF", {"B222", "", "", ""}},
        {"REMITENTENOMBRE", {"Cliente 33", "Cliente 33", "Cliente 33", ""}},
        {"REMITENTEDIRECCION", {"Calle 33", "Calle 33", "Calle 33", ""}},
        {"REMITENTEPAIS", {"F3", "F3", "F3", ""}},
        {"CONSIGNATARIONOMBRE", {"Cliente 32", "Cliente 32", "Cliente 32", ""}},
        {"CONSIGNATARIODIRECCION", {"Calle 32", "Calle 32", "Calle 32", ""}},
        {"CONSIGNATARIOPAIS", {"F2", "F2", "F2", ""}},
    };
    for (const auto& c : casos) EXPECT_EQ(columna(t, c.campo), c.valores) << c.campo;
    // The legs grid itself stays without the printout's columns.
    EXPECT_LT(dm.Cargas().fieldIndex(QStringLiteral("REMITENTENOMBRE")), 0);
}

} // namespace
