// Figures of the dashboard and of the per-user and per-branch analytics on the demo company,
// each checked against a direct SQL sum.
#include <gtest/gtest.h>

#include "output/DModAnalUsuario.h"
#include "testsupport/TestDatabase.h"
#include "testsupport/DemoEmpresa.h"
#include "tools/DemoGenerator.h"
#include "base/Reloj.h"

using namespace analitica;
using testsupport::exec;
using testsupport::scalar;

namespace {

// SUM over no rows is null in SQL; it becomes zero here so that it can be compared with the
// module's amounts.
Currency Dinero(const QVariant& v)
{
    return v.isValid() && !v.isNull() ? v.value<Currency>() : Currency();
}

// Leaves out trips whose state is marked as cancelled. NOT EXISTS keeps a trip with a null state,
// which a plain join to the states would lose. It is appended to a WHERE clause and needs VIAJES
// under the alias V.
const QString kCuenta = QStringLiteral(
    " AND NOT EXISTS (SELECT 1 FROM TRANSPESTADO E WHERE E.CODIGO = V.ESTADO AND E.CANCELADO <> 0)");

// Fills the demo company before each test and sets two adjoining periods that share no day: p1 is
// the 91 days ending today, p2 the 110 days before them. Expected values come from SQL written
// here, so they do not depend on the queries under test.
class Analitica : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::llenaDemo(db.connection());
        hoy = reloj::hoy();
        p1 = {hoy.addDays(-90), hoy};
        p2 = {hoy.addDays(-200), hoy.addDays(-91)};
    }

    // Direct sum over the counting trips of a period.
    QVariant SumaViajes(const QString& expr, const Periodo& p, const QString& extra = {})
    {
        // The upper limit is the day after the period's end, exclusive, so trips at any hour of
        // the last day count. The expression and the extra condition are pasted into the statement
        // as SQL text; only the dates are bound.
        return scalar(db.connection(),
                      QStringLiteral("SELECT %1 FROM VIAJES V WHERE V.EMPRESA = 1 AND V.FECHAESTIMADACARGA >= :D "
                                     "AND V.FECHAESTIMADACARGA < :H")
                              .arg(expr) + kCuenta + extra,
                      {{QStringLiteral("D"), p.desde}, {QStringLiteral("H"), p.hasta.addDays(1)}});
    }

    // A trip of the period, as (year, code).
    std::pair<int, int> ViajeDe(const Periodo& p, int n = 0)
    {
        // The order by year and code makes the same n give the same trip as long as load dates do
        // not change, and different n give different trips. The trip's state is not looked at.
        const QString sql = QStringLiteral("SELECT FIRST 1 SKIP %1 ANO * 100000 + CODIGO FROM VIAJES WHERE EMPRESA = 1 "
                                           "AND FECHAESTIMADACARGA >= :D AND FECHAESTIMADACARGA < :H ORDER BY ANO, CODIGO")
                                .arg(n);
        const int k = scalar(db.connection(), sql, {{QStringLiteral("D"), p.desde}, {QStringLiteral("H"), p.hasta.addDays(1)}}).toInt();
        // Undoes the packing of the query: 202400037 gives year 2024 and code 37. This holds for
        // codes below 100000. When the period has too few trips the result is (0, 0).
        return {k / 100000, k % 100000};
    }

    // Changes one trip, found by year and code together. The assignment is SQL text, so one call
    // can set several columns.
    void Actualiza(std::pair<int, int> v, const QString& asignacion)
    {
        exec(db.connection(), QStringLiteral("UPDATE VIAJES SET %1 WHERE EMPRESA = 1 AND ANO = :A AND CODIGO = :C").arg(asignacion),
             {{QStringLiteral("A"), v.first}, {QStringLiteral("C"), v.second}});
    }

    testsupport::TestDatabase db{testsupport::TestDatabase::Transportes};
    QDate hoy;
    Periodo p1, p2;
};

// Compares each total with its direct sum for both periods, then checks that the grouped and
// listed rows add up to the same totals, so that grouping neither loses nor repeats an invoice.
TEST_F(Analitica, HeadlineFiguresMatchDirectSums)
{
    TDMAnalCuadro dm(db.connection(), 1, 1);
    for (const Periodo& p : {p1, p2}) {
        const auto facturas = dm.SumaFacturas(p);
        // The same half-open range as SumaViajes: from the first day up to, but not including, the
        // day after the last.
        const QVariantMap rango{{QStringLiteral("D"), p.desde}, {QStringLiteral("H"), p.hasta.addDays(1)}};
        EXPECT_EQ(facturas.first, Dinero(scalar(db.connection(), QStringLiteral(
            "SELECT SUM(BASEIMPONIBLE) FROM FACTURAS WHERE EMPRESA = 1 AND FECHA >= :D AND FECHA < :H"), rango)));
        EXPECT_EQ(facturas.second, Dinero(scalar(db.connection(), QStringLiteral(
            "SELECT SUM(TOTAL) FROM FACTURAS WHERE EMPRESA = 1 AND FECHA >= :D AND FECHA < :H"), rango)));
        EXPECT_EQ(dm.SumaViajes(p), SumaViajes(QStringLiteral("COUNT(*)"), p).toLongLong());
        // Without trips in the period the equalities around it would hold as 0 = 0 and prove
        // nothing.
        EXPECT_GT(dm.SumaViajes(p), 0);
        EXPECT_EQ(dm.SumaPeso(p), Dinero(SumaViajes(QStringLiteral("SUM(MERCANCIAPESO)"), p)));

        Currency base, total;
        const TablaAnal paises = dm.GroupFacturas(p);
        for (int i = 0; i < paises.filasCount(); ++i) {
            base = base + paises.importe(i, QStringLiteral("BASEIMPONIBLE"));
            total = total + paises.importe(i, QStringLiteral("TOTAL"));
        }
        EXPECT_EQ(base, facturas.first);
        EXPECT_EQ(total, facturas.second);
        const TablaAnal lista = dm.Facturas(p);
        Currency base2;
        for (int i = 0; i < lista.filasCount(); ++i) base2 = base2 + lista.importe(i, QStringLiteral("BASEIMPONIBLE"));
        EXPECT_EQ(base2, facturas.first);
    }
    EXPECT_GT(dm.SumaFacturas(p2).first, Currency()) << "the demo company has invoices in the comparison";
}

// Cancels one trip and removes the state of another, then expects only the first to disappear from
// the count and the margin.
TEST_F(Analitica, CancelledTripCountsNowhereAndTripWithoutStateCounts)
{
    TDMAnalCuadro dm(db.connection(), 1, 1);
    const qint64 antes = dm.SumaViajes(p1);
    // The first of the pair belongs to the first period passed, the second to the comparison.
    const auto margen = dm.MargenTotal(p1, p2).first;
    const auto anulado = ViajeDe(p1, 0);
    // Margin is the taxable base less the carrier's commission. It is read before the change, to
    // be subtracted from the old total below.
    const Currency margenAnulado = Dinero(scalar(db.connection(), QStringLiteral(
        "SELECT BASEIMPONIBLE - COMISIONTRANSPORTISTA FROM VIAJES WHERE EMPRESA = 1 AND ANO = :A AND CODIGO = :C"),
        {{QStringLiteral("A"), anulado.first}, {QStringLiteral("C"), anulado.second}}));
    Actualiza(anulado, QStringLiteral("ESTADO = 5"));
    Actualiza(ViajeDe(p1, 1), QStringLiteral("ESTADO = NULL"));
    // Exactly one less: had the trip without state been dropped too, the count would be antes - 2.
    EXPECT_EQ(dm.SumaViajes(p1), antes - 1);
    EXPECT_EQ(dm.MargenTotal(p1, p2).first, margen - margenAnulado);
}

// A trip shared by two users gives half of its margin to each, so the users' rows still add up to
// the company's total.
TEST_F(Analitica, MarginPerUserHalvesSharedTripsAndSharesAddUp)
{
    TDMAnalCuadro dm(db.connection(), 1, 1);
    const auto v = ViajeDe(p1, 2);
    // The margin is 1000 - 600 = 400, so users 1 and 2 should get 200 each from this trip.
    Actualiza(v, QStringLiteral("USUARIO = 1, USUARIOCOMPARTIDO = 2, BASEIMPONIBLE = 1000, COMISIONTRANSPORTISTA = 600, ESTADO = 4"));
    const auto total = dm.MargenTotal(p1, p2);
    EXPECT_EQ(total.first, Dinero(SumaViajes(QStringLiteral("SUM(BASEIMPONIBLE - COMISIONTRANSPORTISTA)"), p1)));
    EXPECT_EQ(total.second, Dinero(SumaViajes(QStringLiteral("SUM(BASEIMPONIBLE - COMISIONTRANSPORTISTA)"), p2)));

    const TablaAnal t = dm.MargenUsuario(p1, p2);
    Currency suma;
    double porcentajes = 0;
    for (int i = 0; i < t.filasCount(); ++i) {
        suma = suma + t.importe(i, QStringLiteral("MARGEN1"));
        porcentajes += t.numero(i, QStringLiteral("PORCENTMARGEN1"));
        const int u = t.valor(i, QStringLiteral("USUARIO")).toInt();
        // Each user: owned trips not shared, plus half of the shared ones on either side.
        const Currency propio = Dinero(SumaViajes(QStringLiteral("SUM(BASEIMPONIBLE - COMISIONTRANSPORTISTA)"), p1,
                                                  QStringLiteral(" AND USUARIO = %1 AND USUARIOCOMPARTIDO IS NULL").arg(u)));
        // The OR finds the trip for its owner and for the user it is shared with, and each takes
        // half. Together with the unshared trips above, no trip is taken twice for one user.
        const Currency compartido = Dinero(SumaViajes(QStringLiteral("SUM((BASEIMPONIBLE - COMISIONTRANSPORTISTA) / 2)"), p1,
                                                      QStringLiteral(" AND (USUARIO = %1 OR USUARIOCOMPARTIDO = %1) "
                                                                     "AND USUARIOCOMPARTIDO IS NOT NULL").arg(u)));
        EXPECT_EQ(t.importe(i, QStringLiteral("MARGEN1")), propio + compartido) << "user " << u;
        EXPECT_FALSE(t.valor(i, QStringLiteral("USUNOMBRE")).toString().isEmpty());
    }
    // Holds only if the two halves of each shared trip both reach a row.
    EXPECT_EQ(suma, total.first);
    // The shares are floating-point numbers, so their sum is allowed to miss 100 slightly.
    EXPECT_NEAR(porcentajes, 100.0, 0.01);

    // The shared trip alone: 200 for each of its users.
    exec(db.connection(), QStringLiteral("UPDATE VIAJES SET ESTADO = 5 WHERE EMPRESA = 1 AND NOT (ANO = :A AND CODIGO = :C)"),
         {{QStringLiteral("A"), v.first}, {QStringLiteral("C"), v.second}});
    // All the other trips have just been given state 5, those of the comparison included. This
    // leaves one trip with two users in p1, each with 200 of 400, that is 50 %, and nothing in p2.
    const TablaAnal solo = dm.MargenUsuario(p1, p2);
    ASSERT_EQ(solo.filasCount(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(solo.importe(i, QStringLiteral("MARGEN1")), Currency::fromDouble(200));
        EXPECT_DOUBLE_EQ(solo.numero(i, QStringLiteral("PORCENTMARGEN1")), 50.0);
        // The missing amount stays null while its percentage is 0, so a caller must be ready for
        // both forms.
        EXPECT_FALSE(solo.valor(i, QStringLiteral("MARGEN2")).isValid()) << "no trips in the comparison: null";
        EXPECT_DOUBLE_EQ(solo.numero(i, QStringLiteral("PORCENTMARGEN2")), 0.0) << "a share of a zero total is 0";
    }
}

// Country rows must add up to the total margin in both periods, and monthly rows to the direct
// sums of base and carrier cost.
TEST_F(Analitica, MarginPerCountryAndMonthlyMarginAddUp)
{
    TDMAnalCuadro dm(db.connection(), 1, 1);
    const auto total = dm.MargenTotal(p1, p2);
    const TablaAnal paises = dm.MargenPais(p1, p2);
    Currency m1, m2;
    for (int i = 0; i < paises.filasCount(); ++i) {
        m1 = m1 + paises.importe(i, QStringLiteral("MARGEN1"));
        m2 = m2 + paises.importe(i, QStringLiteral("MARGEN2"));
    }
    EXPECT_EQ(m1, total.first);
    EXPECT_EQ(m2, total.second);

    // Monthly rows: the comparison is longer (110 days), so its months outnumber the period's.
    const TablaAnal mensual = dm.MargenMensual(p1, p2);
    // MesesEntre counts steps between months, so one is added to get the months touched: from 15
    // April to 1 June there are 2 steps and 3 rows. The longer period decides the number of rows.
    EXPECT_EQ(mensual.filasCount(), std::max(MesesEntre(p1), MesesEntre(p2)) + 1);
    Currency b1, b2, c2;
    for (int i = 0; i < mensual.filasCount(); ++i) {
        b1 = b1 + mensual.importe(i, QStringLiteral("BASEIMPONIBLE1"));
        b2 = b2 + mensual.importe(i, QStringLiteral("BASEIMPONIBLE2"));
        c2 = c2 + mensual.importe(i, QStringLiteral("SUMATRANSPORTISTA2"));
        // Rows pair the periods by position, first month with first month, and not by calendar
        // month. Past the last month of p1 its label is null.
        if (i > MesesEntre(p1)) {
            EXPECT_FALSE(mensual.valor(i, QStringLiteral("MES1")).isValid()) << "month only in the longer period";
            EXPECT_TRUE(mensual.valor(i, QStringLiteral("MES2")).isValid());
        }
    }
    EXPECT_EQ(b1, Dinero(SumaViajes(QStringLiteral("SUM(BASEIMPONIBLE)"), p1)));
    EXPECT_EQ(b2, Dinero(SumaViajes(QStringLiteral("SUM(BASEIMPONIBLE)"), p2)));
    EXPECT_EQ(c2, Dinero(SumaViajes(QStringLiteral("SUM(COMISIONTRANSPORTISTA)"), p2)));
    // The first row is the month in which the period starts, even when it starts midway through
    // it.
    EXPECT_EQ(mensual.valor(0, QStringLiteral("MES1")).toString(), MesCorto(p1.desde));
}

// Two trips rated 4 and 5 for one carrier must average 4.5, and the carrier appears although it
// has no rated trips in the comparison.
TEST_F(Analitica, CarrierQualityAveragesRatedTrips)
{
    const auto a = ViajeDe(p1, 0), b = ViajeDe(p1, 1);
    exec(db.connection(), QStringLiteral("UPDATE TRANSPORTISTAS SET NOMBRE = :N WHERE EMPRESA = 1 AND CODIGO = 1"),
         {{QStringLiteral("N"), QStringLiteral("Transportes y Logística del Mediterráneo")}});
    // State 4 keeps the trip among the counting ones whatever state the demo data gave it.
    Actualiza(a, QStringLiteral("CODTRANSPORTISTA = 1, CALIDADTRANSPORTISTA = 4, ESTADO = 4"));
    Actualiza(b, QStringLiteral("CODTRANSPORTISTA = 1, CALIDADTRANSPORTISTA = 5, ESTADO = 4"));
    TDMAnalCuadro dm(db.connection(), 1, 1);
    const TablaAnal t = dm.CalidadTrans(p1, p2);
    // A single row means that no other carrier has rated trips in either period, so the ratings
    // set above are the only ones.
    ASSERT_EQ(t.filasCount(), 1);
    EXPECT_EQ(t.valor(0, QStringLiteral("VIAJES1")).toLongLong(), 2);
    EXPECT_DOUBLE_EQ(t.numero(0, QStringLiteral("CALIDAD1")), 4.5);
    EXPECT_EQ(t.valor(0, QStringLiteral("VIAJES2")).toLongLong(), 0);
    // The name is cut after 25 characters, here right after the "d" of "del", and three dots are
    // added.
    EXPECT_EQ(t.valor(0, QStringLiteral("TRANSNOMBREELIPSIS")).toString(), QStringLiteral("Transportes y Logística d..."));
}

// Checks one shared trip from both sides, its owner (4) and its partner (5), through the monthly,
// customer and carrier groupings.
TEST_F(Analitica, UserFiguresHalveSharedTrips)
{
    const auto v = ViajeDe(p1, 3);
    // Half of this trip is 500 of base, 300 of carrier cost and 200 of margin for each user.
    Actualiza(v, QStringLiteral("USUARIO = 4, USUARIOCOMPARTIDO = 5, BASEIMPONIBLE = 1000, COMISIONTRANSPORTISTA = 600, ESTADO = 4"));
    for (int u : {4, 5}) {
        TDMAnalUsuario dm(db.connection(), 1, u, hoy);
        // This filter and the next exclude each other by the null check, so no trip enters both
        // sums of esperado.
        const QString propios = QStringLiteral(" AND USUARIO = %1 AND USUARIOCOMPARTIDO IS NULL").arg(u);
        const QString compartidos = QStringLiteral(" AND (USUARIO = %1 OR USUARIOCOMPARTIDO = %1) AND USUARIOCOMPARTIDO IS NOT NULL").arg(u);
        // Expected figure of a user: the whole of the unshared trips plus half of the shared ones,
        // whether as owner or partner.
        auto esperado = [&](const QString& expr, const Periodo& p) {
            return Dinero(SumaViajes(QStringLiteral("SUM(%1)").arg(expr), p, propios)) +
                   Dinero(SumaViajes(QStringLiteral("SUM((%1) / 2)").arg(expr), p, compartidos));
        };
        const TablaAnal mensual = dm.ViajesMensual(p1, p2);
        Currency base1;
        qint64 viajes1 = 0;
        for (int i = 0; i < mensual.filasCount(); ++i) {
            base1 = base1 + mensual.importe(i, QStringLiteral("BASEIMPONIBLE1"));
            viajes1 += mensual.valor(i, QStringLiteral("VIAJES1")).toLongLong();
        }
        EXPECT_EQ(base1, esperado(QStringLiteral("BASEIMPONIBLE"), p1));
        // Only amounts are halved. A shared trip counts as one whole trip for each user, so the
        // users' counts can add up to more than the company's trips.
        EXPECT_EQ(viajes1, SumaViajes(QStringLiteral("COUNT(*)"), p1,
                                      QStringLiteral(" AND (USUARIO = %1 OR USUARIOCOMPARTIDO = %1)").arg(u)).toLongLong());

        const TablaAnal clientes = dm.ViajesCliente(p1, p2);
        Currency margen1;
        for (int i = 0; i < clientes.filasCount(); ++i) margen1 = margen1 + clientes.importe(i, QStringLiteral("MARGEN1"));
        EXPECT_EQ(margen1, esperado(QStringLiteral("BASEIMPONIBLE - COMISIONTRANSPORTISTA"), p1));

        const TablaAnal trans = dm.ViajesTrans(p1, p2);
        Currency coste2;
        for (int i = 0; i < trans.filasCount(); ++i) coste2 = coste2 + trans.importe(i, QStringLiteral("COMISIONTRANSPORTISTA2"));
        // The carrier table is checked on the comparison period, the customer table on the main
        // one.
        EXPECT_EQ(coste2, esperado(QStringLiteral("COMISIONTRANSPORTISTA"), p2));
    }
}

// Puts one invoice on each side of the sixty-day limit and moves the rest out of the period, then
// reads the sums by user and by branch.
TEST_F(Analitica, OverdueInvoicesAfterSixtyDays)
{
    // Only the two invoices marked below fall due within the period.
    exec(db.connection(), QStringLiteral("UPDATE FACTURAS SET USUARIOPPALVIAJES = NULL, FECHAVENCIMIENTO = :V WHERE EMPRESA = 1"),
         {{QStringLiteral("V"), hoy.addDays(-400)}});
    // The first and the last invoice, keyed by year and number.
    const QVariant numero = scalar(db.connection(), QStringLiteral("SELECT MIN(ANO * 1000000 + NUMERO) FROM FACTURAS WHERE EMPRESA = 1"));
    const QVariant otro = scalar(db.connection(), QStringLiteral("SELECT MAX(ANO * 1000000 + NUMERO) FROM FACTURAS WHERE EMPRESA = 1"));
    // With a single invoice, the second call to marca would overwrite the first and the sums would
    // mean nothing.
    ASSERT_NE(numero, otro);
    // The main trip user of an invoice comes from its trips (the database keeps it).
    auto marca = [&](const QVariant& n, int dias, const QString& total) {
        exec(db.connection(), QStringLiteral("UPDATE VIAJES V SET USUARIO = 3 WHERE V.EMPRESA = 1 AND EXISTS (SELECT 1 FROM VIAJESLINEAS L "
                                             "WHERE L.EMPRESA = 1 AND L.ANO = V.ANO AND L.CODVIAJE = V.CODIGO "
                                             "AND L.FACTURAANO * 1000000 + L.FACTURANUMERO = :N)"),
             {{QStringLiteral("N"), n}});
        // Sets the due date the given number of days back and leaves the invoice unpaid. The key
        // joins year and number, as in the queries that picked the two invoices.
        exec(db.connection(), QStringLiteral("UPDATE FACTURAS SET USUARIOPPALVIAJES = 3, PAGADO = 'F', TOTAL = %1, "
                                             "FECHAVENCIMIENTO = :V WHERE EMPRESA = 1 AND ANO * 1000000 + NUMERO = :N").arg(total),
             {{QStringLiteral("V"), hoy.addDays(-dias)}, {QStringLiteral("N"), n}});
    };
    // The amounts differ so that the result tells which invoices were counted: 100, 300, or 400
    // for both.
    marca(numero, 61, QStringLiteral("100"));
    marca(otro, 59, QStringLiteral("300"));
    TDMAnalUsuario dm(db.connection(), 1, 3, hoy);
    const Periodo p{hoy.addDays(-90), hoy};
    // The period is matched against the due date, as both invoices fall due in the last 90 days.
    // Without the overdue flag both count.
    EXPECT_EQ(dm.SumaFacturas(p, false), Currency::fromDouble(400));
    EXPECT_EQ(dm.SumaFacturas(p, true), Currency::fromDouble(100)) << "due 61 days ago is overdue, 59 is not";
    // 100 of 400 is 25 %. The comparison is 0 of 0, shown as 0 %, and growth from zero has no
    // finite rate, so the infinity sign is shown.
    const auto textos = MuestraPorcentajes(100, 400, 0, 0);
    EXPECT_EQ(textos.periodo, QStringLiteral("25,00 %"));
    EXPECT_EQ(textos.comparado, QStringLiteral("0,00 %"));
    EXPECT_EQ(textos.tasa, QStringLiteral("+∞ %"));

    // The branch of the main trip user: user 3 belongs to branch 3 % 3 + 1 = 1.
    const int delegacion = scalar(db.connection(), QStringLiteral(
        "SELECT DELEGACION FROM SEGURIDADUSERCONFIG WHERE USERID = 3 AND EMPRESA = 1")).toInt();
    EXPECT_EQ(TDMAnalDelegacion(db.connection(), 1, delegacion, hoy).SumaFacturas(p, true), Currency::fromDouble(100));
    // delegacion % 3 + 1 gives another branch from 1 to 3 (1 gives 2). No invoice due in the
    // period belongs to it, so its sum is zero.
    EXPECT_EQ(TDMAnalDelegacion(db.connection(), 1, delegacion % 3 + 1, hoy).SumaFacturas(p, false), Currency());
}

// Compares the overdue part of the invoiced lines with a direct sum by line, where lines of shared
// trips count half.
TEST_F(Analitica, OverdueLinesPerMonthMatchTheInvoices)
{
    // Half of the company's invoices unpaid and long overdue; user 2 owns every trip, one shared.
    exec(db.connection(), QStringLiteral("UPDATE FACTURAS SET PAGADO = 'F', FECHAVENCIMIENTO = :V WHERE EMPRESA = 1 "
                                         "AND MOD(NUMERO, 2) = 0"), {{QStringLiteral("V"), hoy.addDays(-100)}});
    // The paid invoices make the overdue amount differ from the total, so a query that ignored
    // PAGADO would fail.
    exec(db.connection(), QStringLiteral("UPDATE FACTURAS SET PAGADO = 'T' WHERE EMPRESA = 1 AND MOD(NUMERO, 2) = 1"));
    exec(db.connection(), QStringLiteral("UPDATE VIAJES SET USUARIO = 2, USUARIOCOMPARTIDO = NULL WHERE EMPRESA = 1"));
    const int invoicedTrip = scalar(db.connection(), QStringLiteral(
        "SELECT FIRST 1 CODVIAJE FROM VIAJESLINEAS WHERE EMPRESA = 1 AND FACTURANUMERO IS NOT NULL ORDER BY ANO, CODVIAJE")).toInt();
    exec(db.connection(), QStringLiteral("UPDATE VIAJES SET USUARIOCOMPARTIDO = 3 WHERE EMPRESA = 1 AND CODIGO = :C"),
         {{QStringLiteral("C"), invoicedTrip}});
    TDMAnalUsuario dm(db.connection(), 1, 2, hoy);
    // The periods go in the reverse of the other tests, the older one first, so the columns ending
    // in 1 belong to p2. The loop below picks its period accordingly.
    const TablaAnal t = dm.MoraMensual(p2, p1);
    // The left join keeps lines without an invoice in the total. Filled with the overdue
    // condition, %1 drops them, since their PAGADO is null. Unlike SumaViajes, no state filter is
    // applied.
    const QString lineas = QStringLiteral(
        "SELECT SUM(L.IMPORTE / CASE WHEN V.USUARIOCOMPARTIDO IS NULL THEN 1 ELSE 2 END) FROM VIAJES V "
        "JOIN VIAJESLINEAS L ON L.EMPRESA = V.EMPRESA AND L.ANO = V.ANO AND L.CODVIAJE = V.CODIGO "
        "LEFT JOIN FACTURAS F ON F.EMPRESA = L.EMPRESA AND F.ANO = L.FACTURAANO AND F.SERIE = L.FACTURASERIE "
        "AND F.NUMERO = L.FACTURANUMERO WHERE V.EMPRESA = 1 AND V.FECHAESTIMADACARGA >= :D AND V.FECHAESTIMADACARGA < :H %1");
    for (int n = 1; n <= 2; ++n) {
        const Periodo& p = n == 1 ? p2 : p1;
        const QVariantMap rango{{QStringLiteral("D"), p.desde}, {QStringLiteral("H"), p.hasta.addDays(1)}};
        Currency total, mora, rectificado, margen;
        for (int i = 0; i < t.filasCount(); ++i) {
            total = total + t.importe(i, QStringLiteral("LINEAS%1").arg(n));
            mora = mora + t.importe(i, QStringLiteral("MORA%1").arg(n));
            margen = margen + t.importe(i, QStringLiteral("MARGEN%1").arg(n));
            rectificado = rectificado + t.importe(i, QStringLiteral("MARGENRECTIFICADO%1").arg(n));
        }
        EXPECT_EQ(total, Dinero(scalar(db.connection(), lineas.arg(QString()), rango))) << n;
        // Overdue means unpaid and due more than 60 days ago. The even-numbered invoices were set
        // to 100 days, so they pass the limit.
        EXPECT_EQ(mora, Dinero(scalar(db.connection(), lineas.arg(QStringLiteral("AND F.PAGADO = 'F' AND F.FECHAVENCIMIENTO < :L")),
                                      {{QStringLiteral("D"), p.desde}, {QStringLiteral("H"), p.hasta.addDays(1)},
                                       {QStringLiteral("L"), hoy.addDays(-60)}}))) << n;
        // The corrected margin is the margin less the overdue lines of the same period.
        EXPECT_EQ(rectificado, margen - mora) << n;
    }
    Currency moraComparada;
    for (int i = 0; i < t.filasCount(); ++i) moraComparada = moraComparada + t.importe(i, QStringLiteral("MORA1"));
    // Without this, the overdue sums could agree as zero with zero.
    EXPECT_GT(moraComparada, Currency()) << "the older months hold overdue invoiced lines";
}

// Gives user 1 exactly three trips and known incidences, then counts trips under each filter and
// incidences by type.
TEST_F(Analitica, TripCountsByIncidenceAndAdministrativeErrors)
{
    const auto a = ViajeDe(p1, 0), b = ViajeDe(p1, 1), c = ViajeDe(p1, 2);
    // Hands every trip to user 2 and clears the marks, so that the three trips changed below are
    // the only ones of user 1.
    exec(db.connection(), QStringLiteral("UPDATE VIAJES SET USUARIO = 2, USUARIOCOMPARTIDO = NULL, ESTADO = 4, "
                                         "INFORMARCAMBIOSCLIENTE = NULL WHERE EMPRESA = 1"));
    Actualiza(a, QStringLiteral("USUARIO = 1, INFORMARCAMBIOSCLIENTE = 1"));
    Actualiza(b, QStringLiteral("USUARIO = 1"));
    Actualiza(c, QStringLiteral("USUARIO = 1"));
    // The line number tells apart several incidences of the same trip, as with the two of b.
    auto incidencia = [&](std::pair<int, int> v, int linea, int tipo) {
        exec(db.connection(), QStringLiteral("INSERT INTO VIAJESINCIDENCIAS (EMPRESA, VIAJEANO, VIAJECODIGO, NUMEROLINEA, TIPO) "
                                             "VALUES (1, :A, :C, :L, :T)"),
             {{QStringLiteral("A"), v.first}, {QStringLiteral("C"), v.second}, {QStringLiteral("L"), linea}, {QStringLiteral("T"), tipo}});
    };
    // The demo's own incidences are removed first, so only the three inserted below can be
    // counted.
    exec(db.connection(), QStringLiteral("DELETE FROM VIAJESINCIDENCIAS WHERE EMPRESA = 1"));
    incidencia(a, 1, 1);   // traffic
    incidencia(b, 1, 4);   // administrative
    incidencia(b, 2, 5);   // administrative
    TDMAnalUsuario dm(db.connection(), 1, 1, hoy);
    EXPECT_EQ(dm.CuentaViajes(p1, {}), 3);
    // Each filter alone gives one trip. Trips are counted and not incidences, so b counts once
    // although it has two administrative ones.
    EXPECT_EQ(dm.CuentaViajes(p1, {true, false, false}), 1);
    EXPECT_EQ(dm.CuentaViajes(p1, {false, true, false}), 1);
    EXPECT_EQ(dm.CuentaViajes(p1, {false, false, true}), 1);
    // The trips of the comparison all went to user 2.
    EXPECT_EQ(dm.CuentaViajes(p2, {}), 0);
    const TablaAnal errores = dm.Errores(p1, p2);
    ASSERT_EQ(errores.filasCount(), 2) << "the company's administrative incidence types";
    // Here the incidences themselves are counted, so the two of b give 2. The rows are added
    // together because the test does not depend on their order.
    EXPECT_EQ(errores.valor(0, QStringLiteral("ERRORES1")).toLongLong() + errores.valor(1, QStringLiteral("ERRORES1")).toLongLong(), 2);
    EXPECT_EQ(errores.valor(0, QStringLiteral("ERRORES2")).toLongLong(), 0);
}

// Checks that a branch takes its trips from the DELEGACION column of the trip itself, whereas the
// invoice figures go by the branch of the main trip user.
TEST_F(Analitica, BranchCountsTripsByTheTripsBranch)
{
    for (int d : {1, 2, 3}) {
        TDMAnalDelegacion dm(db.connection(), 1, d, hoy);
        const QString extra = QStringLiteral(" AND DELEGACION = %1").arg(d);
        const TablaAnal mensual = dm.ViajesMensual(p1, p2);
        Currency base1, margen2;
        for (int i = 0; i < mensual.filasCount(); ++i) {
            base1 = base1 + mensual.importe(i, QStringLiteral("BASEIMPONIBLE1"));
            margen2 = margen2 + mensual.importe(i, QStringLiteral("MARGEN2"));
        }
        // Amounts are whole here: sharing a trip between users does not halve it for the branch.
        EXPECT_EQ(base1, Dinero(SumaViajes(QStringLiteral("SUM(BASEIMPONIBLE)"), p1, extra)));
        EXPECT_EQ(margen2, Dinero(SumaViajes(QStringLiteral("SUM(BASEIMPONIBLE - COMISIONTRANSPORTISTA)"), p2, extra)));
        const TablaAnal ventas = dm.VentasUsuario(p1, p2);
        Currency porUsuario;
        for (int i = 0; i < ventas.filasCount(); ++i) porUsuario = porUsuario + ventas.importe(i, QStringLiteral("BASEIMPONIBLE1"));
        // Splitting the branch's sales by user must give back the same base, so a shared trip is
        // neither lost nor taken twice.
        EXPECT_EQ(porUsuario, base1);
    }
}

// The years come in ascending order, with the current one last.
TEST_F(Analitica, YearsOfTheCompanysTrips)
{
    TDMAnalCuadro dm(db.connection(), 1, 1);
    const QList<int> anos = dm.Anos();
    ASSERT_FALSE(anos.isEmpty());
    EXPECT_EQ(anos.last(), hoy.year());
    EXPECT_TRUE(std::is_sorted(anos.begin(), anos.end()));
}

} // namespace

TEST(AnaliticaRutinas, Percentages)
{
    // Expected results for each pair. The first is x as a percentage of y, the second the change
    // from x to y relative to x, and the third the change from y to x relative to y. For 50 and
    // 200 these are 25, 150 / 50 = 300 % and -150 / 200 = -75 %.
    struct Caso { double x, y, sobre, variacion, tope; };
    const Caso casos[] = {
        {50, 200, 25, 300, -75},
        {1, 3, 33.3333, 200, -66.6667},
        {0, 10, 0, 0, -100},
        {10, 0, 0, -100, kVariacionInfinita},
    };
    // The pairs with a zero fix the divisions by zero: the first two functions give 0, the third
    // gives kVariacionInfinita. The 1 and 3 pair fixes the rounding to four decimals, since the
    // comparison allows almost no difference.
    for (const Caso& c : casos) {
        EXPECT_DOUBLE_EQ(PorcentajeSobre(c.x, c.y), c.sobre) << c.x << "/" << c.y;
        EXPECT_DOUBLE_EQ(PorcentajeVariacion(c.x, c.y), c.variacion) << c.x << "/" << c.y;
        EXPECT_DOUBLE_EQ(PorcentajeVariacionTope(c.x, c.y), c.tope) << c.x << "/" << c.y;
    }
    EXPECT_EQ(TextoVariacion(PorcentajeVariacionTope(5, 0)), QStringLiteral("+∞ %"));
    // A rise carries a plus sign and zero carries none.
    EXPECT_EQ(TextoVariacion(12.5), QStringLiteral("+12,50 %"));
    EXPECT_EQ(TextoVariacion(-3), QStringLiteral("-3,00 %"));
    EXPECT_EQ(TextoVariacion(0), QStringLiteral("0,00 %"));
    const auto t = MuestraPorcentajes(1500, 2000, 1, 2);
    EXPECT_EQ(t.periodo, QStringLiteral("75,00 %"));
    EXPECT_EQ(t.comparado, QStringLiteral("50,00 %"));
    // The rate is the relative change between the two percentages, (75 - 50) / 50 = 50 %, and not
    // their difference of 25 points.
    EXPECT_EQ(t.tasa, QStringLiteral("+50,00 %"));
}

// The limit is 25 characters. The dots come on top of them, so a text of 26 comes back with 28.
TEST(AnaliticaRutinas, ShortenedTexts)
{
    EXPECT_EQ(AbreviaTexto(QString(25, u'a')), QString(25, u'a'));
    EXPECT_EQ(AbreviaTexto(QString(26, u'b')), QString(25, u'b') + QStringLiteral("..."));
    EXPECT_EQ(AbreviaTexto(QStringLiteral("Transportes Martínez Ribera")), QStringLiteral("Transportes Martínez Ribe..."));
}

// Covers the period codes and the date and number formats. A digit with T is a quarter, 0A the
// whole year and two digits a month.
TEST(AnaliticaRutinas, Periods)
{
    EXPECT_EQ(PeriodoDeItem(2024, QStringLiteral("2T")), (Periodo{QDate(2024, 4, 1), QDate(2024, 6, 30)}));
    EXPECT_EQ(Retrasa(PeriodoDeItem(2024, QStringLiteral("2T")), 12), (Periodo{QDate(2023, 4, 1), QDate(2023, 6, 30)}));
    EXPECT_EQ(PeriodoDeItem(2024, QStringLiteral("0A")), (Periodo{QDate(2024, 1, 1), QDate(2024, 12, 31)}));
    // 2024 is a leap year, so the end of the month must come from the calendar.
    EXPECT_EQ(PeriodoDeItem(2024, QStringLiteral("02")), (Periodo{QDate(2024, 2, 1), QDate(2024, 2, 29)}));
    EXPECT_EQ(PeriodoDeItem(2024, QStringLiteral("4T")), (Periodo{QDate(2024, 10, 1), QDate(2024, 12, 31)}));
    // Going back from 31 March must land on the last day of February, and from a quarter's end on
    // the last day of the earlier quarter, also across the year as in the next check.
    EXPECT_EQ(Retrasa(PeriodoDeItem(2024, QStringLiteral("03")), 1), (Periodo{QDate(2024, 2, 1), QDate(2024, 2, 29)}));
    EXPECT_EQ(Retrasa(PeriodoDeItem(2024, QStringLiteral("1T")), 3), (Periodo{QDate(2023, 10, 1), QDate(2023, 12, 31)}));
    // An unknown quarter gives invalid dates and no exception, so callers have to test them.
    EXPECT_FALSE(PeriodoDeItem(2024, QStringLiteral("5T")).desde.isValid());
    // An end before the start is raised to the start, which leaves a period of one day.
    EXPECT_EQ(CorrigeFin({QDate(2024, 5, 10), QDate(2024, 5, 1)}), (Periodo{QDate(2024, 5, 10), QDate(2024, 5, 10)}));
    // Only months count, not days: April to June is 2 although less than two full months pass.
    EXPECT_EQ(MesesEntre({QDate(2024, 4, 15), QDate(2024, 6, 1)}), 2);
    // Twelve months, four quarters and the whole year make 17.
    EXPECT_EQ(ItemsPeriodo().size(), 17);
    EXPECT_EQ(MesCorto(QDate(2024, 4, 3)), QStringLiteral("abr 24"));
    EXPECT_EQ(FormatoImporte(1234.5), QStringLiteral("1.234,50"));
    // The second argument is the number of decimals; it is two when left out, as in the line
    // above.
    EXPECT_EQ(FormatoImporte(-1686899, 0), QStringLiteral("-1.686.899"));
    // Unlike amounts, percentages show no trailing zeros.
    EXPECT_EQ(FormatoPorcentaje(12.5), QStringLiteral("12,5"));
    EXPECT_EQ(FormatoPorcentaje(2000), QStringLiteral("2.000"));
    // Ratings are rounded to one decimal, so 4.26 becomes 4,3.
    EXPECT_EQ(FormatoValoracion(4.26), QStringLiteral("4,3"));
}
