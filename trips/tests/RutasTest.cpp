// Routes over real databases: trips generated day by day from the template, the question over
// a range that already holds trips, the expenses shared among the company's routes, deleting.
#include "trips/tests/PruebaViajes.h"

#include "core/Mensajes.h"
#include "trips/Rutas.h"
#include "base/Reloj.h"

namespace {

// Closing notice of GeneraViajes. The tests compare it with the whole list of dialogs shown, so an
// extra or missing dialog fails them as well as a changed text.
const QString kTerminado = QStringLiteral("Proceso de generación de transportes terminado.");
const QString kExisten = QStringLiteral("Existen transportes asignados a la ruta entre las fechas indicadas.\r\n"
                                        "¿Está seguro de que desea continuar?");

// Fixture whose routes share one template, trip 2026/3 of company 1. That trip carries no RUTA, so
// it stays out of the per-route counts made by generados().
class Rutas : public PruebaViajes {
protected:
    void SetUp() override
    {
        // Overriding SetUp hides the base one, which has to be called by hand, and before the
        // insert, because exec and the session come from the base fixture.
        PruebaViajes::SetUp();
        // Template trip 2026/3 of company 1.
        exec("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, CODCLIENTE, FECHAESTIMADACARGA, FECHAESTIMADAENTREGA) "
             "VALUES (1, 2026, 3, 7, '2026-01-05 08:00:00', '2026-01-06 18:00:00')");
    }
    // Saves a route for the given weekdays and returns it with the code that GuardarRuta assigned,
    // which the tests need to insert and count trips. The check is EXPECT and not ASSERT because
    // ASSERT can't be used in a function that returns a value; on failure it prints the dialogs
    // shown.
    TRuta ruta(std::array<bool, 7> dias)
    {
        TDMRuta dm(sesion);
        TRuta r = dm.NuevaRuta();
        r.Nombre = QStringLiteral("Valencia - Madrid");
        r.Dias = dias;
        r.ViajeAno = 2026;
        r.ViajeCodigo = 3;
        r.Codigo = dm.GuardarRuta(r);
        EXPECT_GT(r.Codigo, 0) << dialogs.texts().join(u'|').toStdString();
        return r;
    }
    // Counts by route alone, without company or date, so trips that a test inserts by hand for the
    // route are included.
    int generados(const TRuta& r) { return scalar(QStringLiteral("SELECT COUNT(*) FROM VIAJES WHERE RUTA = %1").arg(r.Codigo)).toInt(); }

    // Index 0 is Monday: with these flags the week from Monday 2 March 2026 gets trips from the
    // 2nd to the 6th and none on the 7th and 8th.
    static constexpr std::array<bool, 7> kLaborables{true, true, true, true, true, false, false};
};

TEST_F(Rutas, UnaRutaNuevaEsDeLaEmpresaActualSinCancelarYTodosLosDias)
{
    TDMRuta dm(sesion);
    TRuta r = dm.NuevaRuta();
    EXPECT_EQ(r.Empresa, 1);
    EXPECT_FALSE(r.Cancelada);
    for (bool d : r.Dias) EXPECT_TRUE(d);
    EXPECT_EQ(r.StrViaje(), QString());
    r.Nombre = QStringLiteral("Norte");
    // Longer than what is kept: of these 3000 characters the list is expected to return 2048, so
    // the save has to shorten the text instead of failing.
    r.Observaciones = QString(3000, u'x');
    r.ViajeAno = 2026;
    r.ViajeCodigo = 3;
    const int codigo = dm.GuardarRuta(r);
    ASSERT_GT(codigo, 0);
    const TRuta leida = dm.Ruta(codigo);
    EXPECT_EQ(leida.Nombre, QStringLiteral("Norte"));
    EXPECT_EQ(leida.StrViaje(), QStringLiteral("2026/3"));
    EXPECT_EQ(dm.Lista().first().Observaciones.size(), 2048);
    // A route of another company is listed too.
    exec("INSERT INTO RUTA (EMPRESA, NOMBRE, DIA1) VALUES (2, 'Otra', 1)");
    EXPECT_EQ(dm.Lista().size(), 2);
}

TEST_F(Rutas, LunesAViernesSobreUnaSemanaCreaCincoViajes)
{
    const TRuta r = ruta(kLaborables);
    TDMRuta dm(sesion);
    TDMViajes viajes(sesion);
    // Collects the progress calls. The total is 7 and there are 7 calls for five trips: progress
    // counts the days of the range, both ends included, and not the trips created.
    QStringList tareas;
    const QDate lunes(2026, 3, 2);
    ASSERT_TRUE(dm.GeneraViajes(viajes, r, lunes, lunes.addDays(6),
                                [&](const QString& t, int dia, int total) { tareas << t; EXPECT_EQ(total, 7); EXPECT_LE(dia, 7); }));
    EXPECT_EQ(tareas.size(), 7);
    EXPECT_TRUE(tareas.first().startsWith(QStringLiteral("Generando transporte del día ")));
    // Has to come before the dialogs are compared, so that the closing notice is among them
    // whether GeneraViajes showed it itself or left it waiting.
    MuestraMensajePendiente();
    EXPECT_EQ(generados(r), 5);
    for (int i = 0; i < 5; ++i) {
        // The cast drops the time of day, so a trip matches by its loading day whatever hour it
        // carries. With i from 0 to 4 the days run from 2026-03-02 to 2026-03-06.
        const QString donde = QStringLiteral(" FROM VIAJES WHERE RUTA = %1 AND CAST(FECHAESTIMADACARGA AS DATE) = '%2'")
                                  .arg(r.Codigo).arg(lunes.addDays(i).toString(Qt::ISODate));
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*)") + donde).toInt(), 1) << i;
        // The delivery day is expected to be the current date given by reloj, neither the
        // template's 6 January nor a day counted from the loading date. The customer, 7, does come
        // from the template.
        EXPECT_EQ(scalar(QStringLiteral("SELECT CAST(FECHAESTIMADAENTREGA AS DATE)") + donde).toDate(), reloj::hoy());
        EXPECT_EQ(scalar(QStringLiteral("SELECT CODCLIENTE") + donde).toInt(), 7);
    }
    EXPECT_EQ(dialogs.texts(), QStringList{kTerminado});
}

TEST_F(Rutas, RangosYDias)
{
    // One range with the number of trips it should yield. An inverted range or an empty set of
    // days is no error: GeneraViajes still returns true and gives the closing notice. From 2 to 15
    // March 2026 the Sundays are the 8th and the 15th, hence 2.
    struct Caso {
        const char* nombre;
        std::array<bool, 7> dias;
        QDate desde, hasta;
        int viajes;
    } casos[] = {
        {"inicio tras el fin", kLaborables, QDate(2026, 3, 6), QDate(2026, 3, 2), 0},
        {"un solo día programado", kLaborables, QDate(2026, 3, 4), QDate(2026, 3, 4), 1},
        {"un solo día no programado", kLaborables, QDate(2026, 3, 7), QDate(2026, 3, 7), 0},
        {"ningún día", {false, false, false, false, false, false, false}, QDate(2026, 3, 2), QDate(2026, 3, 15), 0},
        {"sólo domingos en dos semanas", {false, false, false, false, false, false, true}, QDate(2026, 3, 2), QDate(2026, 3, 15), 2},
    };
    for (const Caso& c : casos) {
        // A new route per case keeps the counts apart; with a shared one, trips of an earlier case
        // could also raise the question about existing trips.
        const TRuta r = ruta(c.dias);
        TDMRuta dm(sesion);
        TDMViajes viajes(sesion);
        // Drops what earlier cases showed, since the comparison below expects the closing notice
        // and nothing else.
        dialogs.shown.clear();
        EXPECT_TRUE(dm.GeneraViajes(viajes, r, c.desde, c.hasta)) << c.nombre;
        MuestraMensajePendiente();
        EXPECT_EQ(generados(r), c.viajes) << c.nombre;
        EXPECT_EQ(dialogs.texts(), QStringList{kTerminado}) << c.nombre;
    }
}

TEST_F(Rutas, ConViajesEnElRangoPreguntaYNoDetieneSinCrearNada)
{
    const TRuta r = ruta(kLaborables);
    // A trip already on the route on Tuesday 3 March, inside the range asked for below, is what
    // triggers the question.
    exec(QStringLiteral("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, RUTA, FECHAESTIMADACARGA) VALUES (1, 2026, 9, %1, '2026-03-03 10:00:00')")
             .arg(r.Codigo));
    TDMRuta dm(sesion);
    TDMViajes viajes(sesion);
    // Answers are queued before the call that asks. With No, GeneraViajes returns false and the
    // route keeps just the trip inserted above.
    dialogs.answer(idNo);
    EXPECT_FALSE(dm.GeneraViajes(viajes, r, QDate(2026, 3, 2), QDate(2026, 3, 8)));
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].text, kExisten);
    EXPECT_EQ(dialogs.shown[0].defaultButton(), 2);
    EXPECT_EQ(generados(r), 1);
    // Yes goes on; the trip of another company on the same route does not count.
    dialogs.answer(idYes);
    EXPECT_TRUE(dm.GeneraViajes(viajes, r, QDate(2026, 3, 2), QDate(2026, 3, 8)));
    // The trip inserted by hand plus five new ones. Tuesday the 3rd gets a second trip: a day that
    // already has one is not skipped after a Yes.
    EXPECT_EQ(generados(r), 6);
    exec(QStringLiteral("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, RUTA, FECHAESTIMADACARGA) VALUES (2, 2026, 1, %1, '2026-04-01')").arg(r.Codigo));
    EXPECT_EQ(dm.ViajesGenerados(1, r.Codigo, QDate(2026, 4, 1), QDate(2026, 4, 30)), 0);
}

TEST_F(Rutas, GastoComunSeRepartePorRutasYElPropioSoloEnSuRuta)
{
    // Three routes of the same company, so a common expense of 90 is split as 90 / 3 = 30 for
    // each.
    const TRuta a = ruta(kLaborables), b = ruta(kLaborables), c = ruta(kLaborables);
    exec("INSERT INTO PROVEEDORES (EMPRESA, CODIGO, NOMBRE, ESACREEDOR) VALUES (1, 5, 'Gasoil SL', 1)");
    exec("INSERT INTO TIPOGASTO (EMPRESA, CODIGO, NOMBRE) VALUES (1, 2, 'Peajes')");
    exec("INSERT INTO FACTURASAJENAS (EMPRESA, ANO, SERIE, NUMERO, TIPOPROVEEDOR, ACREPROVCODIGO, TIPOGASTO, FECHA) "
         "VALUES (1, 2026, 'A', 10, 'Acreedor', 5, 2, '2026-02-10')");
    // Dated before the range used below, so its line must stay out until the bounds are removed.
    exec("INSERT INTO FACTURASAJENAS (EMPRESA, ANO, SERIE, NUMERO, FECHA) VALUES (1, 2025, 'A', 4, '2025-12-30')");
    // The common expense: GASTOCOMUNRUTAS is 1 and no RUTA is given. The two lines after it name
    // route b and have the flag at 0, so they are charged whole to b.
    exec("INSERT INTO FACTURASAJENASLINEAS (EMPRESA, ANO, SERIE, NUMERO, CODIGOLINEA, CONCEPTO, SUBTOTAL, GASTOCOMUNRUTAS) "
         "VALUES (1, 2026, 'A', 10, 1, 'Autopista', 90, 1)");
    exec(QStringLiteral("INSERT INTO FACTURASAJENASLINEAS (EMPRESA, ANO, SERIE, NUMERO, CODIGOLINEA, CONCEPTO, SUBTOTAL, RUTA, GASTOCOMUNRUTAS) "
                        "VALUES (1, 2026, 'A', 10, 2, 'Lavado', 45.5, %1, 0)").arg(b.Codigo));
    exec(QStringLiteral("INSERT INTO FACTURASAJENASLINEAS (EMPRESA, ANO, SERIE, NUMERO, CODIGOLINEA, CONCEPTO, SUBTOTAL, RUTA, GASTOCOMUNRUTAS) "
                        "VALUES (1, 2025, 'A', 4, 1, 'Anterior', 12, %1, 0)").arg(b.Codigo));
    TDMRuta dm(sesion);
    const QDate desde(2026, 1, 1), hasta(2026, 12, 31);
    // Routes without expenses of their own get just their share, with supplier, expense type and
    // date taken from the invoice header.
    for (const TRuta& r : {a, c}) {
        const auto g = dm.Gastos(r, desde, hasta);
        ASSERT_EQ(g.size(), 1);
        EXPECT_EQ(g[0].Importe, dinero("30"));
        EXPECT_EQ(g[0].Proveedor, QStringLiteral("Gasoil SL"));
        EXPECT_EQ(g[0].TipoGasto, QStringLiteral("Peajes"));
        EXPECT_EQ(g[0].Fecha, QDate(2026, 2, 10));
    }
    const auto g = dm.Gastos(b, desde, hasta);
    ASSERT_EQ(g.size(), 2);
    // The order matters to these checks: the shared expense comes first, then the route's own.
    // 45.5 is not divided.
    EXPECT_EQ(g[0].Importe, dinero("30"));
    EXPECT_EQ(g[1].Concepto, QStringLiteral("Lavado"));
    EXPECT_EQ(g[1].Importe, dinero("45.5"));
    // Without bounds the older invoice is listed as well.
    EXPECT_EQ(dm.Gastos(b, {}, {}).size(), 3);
}

TEST_F(Rutas, EliminarPreguntaYRehusaSiHayViajesDeSuEmpresa)
{
    const TRuta r = ruta(kLaborables);
    TDMRuta dm(sesion);
    // The confirmation comes first, and No ends the matter with the route still there, as the
    // later steps rely on it.
    dialogs.answer(idNo);
    EXPECT_FALSE(dm.EliminarRuta(r.Codigo));
    EXPECT_EQ(dialogs.shown.last().text, QStringLiteral("¿Está seguro de querer eliminar esta ruta?"));
    // From here the route is in use by a trip of its own company, so a Yes is not enough: the last
    // dialog has to be the refusal.
    exec(QStringLiteral("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, RUTA) VALUES (1, 2026, 20, %1)").arg(r.Codigo));
    dialogs.answer(idYes);
    EXPECT_FALSE(dm.EliminarRuta(r.Codigo));
    EXPECT_EQ(dialogs.shown.last().text, QStringLiteral("La ruta no puede ser eliminada porque está siendo utilizada en transportes."));
    // Once the trip is gone nothing uses the route, and the same Yes now deletes it.
    exec("DELETE FROM VIAJES WHERE CODIGO = 20");
    dialogs.answer(idYes);
    EXPECT_TRUE(dm.EliminarRuta(r.Codigo));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM RUTA WHERE CODIGO = %1").arg(r.Codigo)).toInt(), 0);
}

} // namespace
