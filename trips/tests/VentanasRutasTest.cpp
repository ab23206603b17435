// The route windows over real databases: a route created in its window with weekdays and a
// template, its expenses tab, the generation dialog with its progress panel, the shared routes
// lookup after a save, and the list on the demo company.
#include "trips/tests/PruebaViajes.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QTemporaryDir>
#include <QToolButton>

#include "core/DModPrincipal.h"
#include "core/Mensajes.h"
#include "core/tests/ConfiguracionPrueba.h"
#include "testsupport/DemoEmpresa.h"
#include "tools/DemoGenerator.h"
#include "trips/ui/Rutas.h"
#include "trips/ui/VentanaViaje.h"
#include "widgets/GridView.h"
#include "base/Reloj.h"

using namespace trips;

namespace {

// Answers for dialogs.answer(). They are queued before the click or trigger that asks, because the
// question is raised and answered inside that call.
constexpr int kSi = 6, kNo = 7;
// The generation's closing notice. Tests that expect it call MuestraMensajePendiente() after the
// dialog has ended and only then look at the recorded texts.
const QString kTerminado = QStringLiteral("Proceso de generación de transportes terminado.");

// Fixture for the route windows. It adds a private configuration directory and the trip 2026/3
// that serves as template. Tests work through the real actions and buttons, and replace the trip
// chooser and the modal generation dialog with the EligeViaje and AntesDeGenerar callbacks.
class VentanasRutas : public PruebaViajes {
protected:
    // The configuration variable is set before the base SetUp(), so that whatever the base creates
    // already sees the temporary directory and not the user's own.
    void SetUp() override
    {
        // A fatal failure here makes the test framework skip the test body, so no test runs
        // against the real configuration directory.
        ASSERT_TRUE(hogar.isValid());
        qputenv("XDG_CONFIG_HOME", hogar.path().toUtf8());
        PruebaViajes::SetUp();
        // This trip has no RUTA, so it never counts as a generated one: the queries on RUTA below
        // see only trips linked to a route.
        exec("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, CODCLIENTE, FECHAESTIMADACARGA, FECHAESTIMADAENTREGA) "
             "VALUES (1, 2026, 3, 7, '2026-01-05 08:00:00', '2026-01-06 18:00:00')");
    }
    // Without this, later tests in the same process would point at a directory that hogar deletes
    // when the fixture is destroyed.
    void TearDown() override { qunsetenv("XDG_CONFIG_HOME"); }

    // A route typed into a new edit window of the list and accepted; its code.
    int creaRuta(TfrmRutaPrincipal& w, const QString& nombre, const std::array<bool, 7>& dias)
    {
        // The action opens the edit window and returns, and Ficha() then gives access to it.
        // Callers must have set w.EligeViaje to return 2026/3, since the template search below
        // depends on it.
        w.nuevo->trigger();
        TfrmRuta* f = w.Ficha();
        EXPECT_NE(f, nullptr);
        // ASSERT_NE cannot be used in a function that returns a value, so the null case leaves by
        // hand. Callers take 0 as "not created" and check for a code above 0.
        if (!f) return 0;
        f->nombre->setText(nombre);
        // Box 0 belongs to DIA1 and box 6 to DIA7, with Monday first.
        for (int d = 0; d < 7; ++d) f->dias[d]->setChecked(dias[d]);
        f->buscarPlantilla->click();
        EXPECT_EQ(f->plantilla->text(), QStringLiteral("2026/3"));
        f->aceptar->click();
        // Lets pending events run, deferred deletions among them, so that the accepted window is
        // gone before the caller goes on.
        QTest::qWait(0);
        // The code comes from the list's current row, so this also relies on the list moving to
        // the route just saved. A missing key gives 0.
        return w.currentKey().value(QStringLiteral("CODIGO")).toInt();
    }
    // Counts the trips linked to the route. The template is not among them, as it carries no
    // route.
    int viajesDeRuta(int ruta) { return scalar(QStringLiteral("SELECT COUNT(*) FROM VIAJES WHERE RUTA = %1").arg(ruta)).toInt(); }

    // Lives as long as the fixture. The directory is removed after TearDown() has unset the
    // variable that names it.
    QTemporaryDir hogar;
    // Monday to Friday on, Saturday and Sunday off: a full week of seven days must give five
    // trips.
    static constexpr std::array<bool, 7> kLaborables{true, true, true, true, true, false, false};
};

// Follows one route through its whole life in the windows: created, stored, shown in the list and
// in the shared lookup, then reopened to check how its expenses are shared out, filtered and added
// up.
TEST_F(VentanasRutas, RutaNuevaConDiasPlantillaYGastosRefrescaLaListaYLaConsultaCompartida)
{
    // Holds the shared lookups and connects on its own to the same test database. It has to be
    // open before the route is saved for the refresh to be observable.
    TDMPrincipal principal;
    ASSERT_TRUE(principal.Conecta(ConfiguracionPrueba(database.params()))) << dialogs.texts().join(u'|').toStdString();
    principal.AbreEmpresa(1);
    // Kept as a number, because the record set itself changes when the route is saved.
    const int antes = principal.Consulta(TConsulta::Rutas).rowCount();

    TfrmRutaPrincipal w(sesion);
    // Stands in for the trip chooser. It is set on the list, and the edit window opened from there
    // uses it too.
    w.EligeViaje = [](QWidget*) { return std::optional<std::pair<int, int>>{{2026, 3}}; };
    w.show();
    const int codigo = creaRuta(w, QStringLiteral("Valencia - Madrid"), kLaborables);
    ASSERT_GT(codigo, 0) << dialogs.texts().join(u'|').toStdString();
    // DIA1 and DIA5 are on, DIA6 and DIA7 off, which gives "1100". Then come the template 2026/3
    // and the company, 1.
    EXPECT_EQ(scalar(QStringLiteral("SELECT DIA1 || DIA5 || DIA6 || DIA7 || '-' || VIAJEANO || '/' || VIAJECODIGO || '-' || EMPRESA "
                                    "FROM RUTA WHERE CODIGO = %1").arg(codigo)).toString(),
              QStringLiteral("1100-2026/3-1"));
    // The list sits on the new route, showing its template; the shared lookup has it too.
    EXPECT_EQ(w.grid()->cellValue(w.grid()->currentIndex().row(), QStringLiteral("STRVIAJE")).toString(), QStringLiteral("2026/3"));
    // The test asks for no reload: the extra row must have arrived through the save in the window.
    db::RecordSet& rutas = principal.Consulta(TConsulta::Rutas);
    EXPECT_EQ(rutas.rowCount(), antes + 1);
    EXPECT_TRUE(rutas.locate({{QStringLiteral("NOMBRE"), QStringLiteral("Valencia - Madrid")}}));

    // Two more routes, a shared line of 90.00 and a line charged to the first route.
    exec("INSERT INTO RUTA (EMPRESA, NOMBRE) VALUES (1, 'Norte')");
    // With this one the company has three routes, the number by which the shared expense is
    // divided below.
    exec("INSERT INTO RUTA (EMPRESA, NOMBRE) VALUES (1, 'Sur')");
    // The invoice refers to this creditor by type and code. The PROVEEDOR column of the grid must
    // turn that into the name.
    exec("INSERT INTO PROVEEDORES (EMPRESA, CODIGO, NOMBRE, ESACREEDOR) VALUES (1, 5, 'Gasoil SL', 1)");
    // The date, 10 February 2026, decides whether both lines show, as the expenses tab filters by
    // the date of the invoice.
    exec("INSERT INTO FACTURASAJENAS (EMPRESA, ANO, SERIE, NUMERO, TIPOPROVEEDOR, ACREPROVCODIGO, FECHA) "
         "VALUES (1, 2026, 'A', 10, 'Acreedor', 5, '2026-02-10')");
    // A line with GASTOCOMUNRUTAS set and no RUTA belongs to all the routes. Each one bears an
    // equal part: 90 / 3 = 30.
    exec("INSERT INTO FACTURASAJENASLINEAS (EMPRESA, ANO, SERIE, NUMERO, CODIGOLINEA, CONCEPTO, SUBTOTAL, GASTOCOMUNRUTAS) "
         "VALUES (1, 2026, 'A', 10, 1, 'Autopista', 90, 1)");
    // This line names its route and is not shared, so it counts in full, 45.50, for that route
    // alone.
    exec(QStringLiteral("INSERT INTO FACTURASAJENASLINEAS (EMPRESA, ANO, SERIE, NUMERO, CODIGOLINEA, CONCEPTO, SUBTOTAL, RUTA, GASTOCOMUNRUTAS) "
                        "VALUES (1, 2026, 'A', 10, 2, 'Lavado', 45.5, %1, 0)").arg(codigo));

    ASSERT_TRUE(w.focusKey({{QStringLiteral("CODIGO"), codigo}}));
    w.modificar->trigger();
    TfrmRuta* f = w.Ficha();
    ASSERT_NE(f, nullptr);
    // Indexes 5 and 4 are Saturday and Friday, the two sides of the working week, so a shift of
    // one day when reading the boxes back would show here.
    EXPECT_FALSE(f->dias[5]->isChecked());
    EXPECT_TRUE(f->dias[4]->isChecked());
    // The whole of 2026, so that the result does not depend on the dates the window starts with.
    f->gastosDesde->setDate(QDate(2026, 1, 1));
    f->gastosHasta->setDate(QDate(2026, 12, 31));
    widgets::GridView* g = f->gastos;
    ASSERT_EQ(g->shownRowCount(), 2);
    // The shared line shows this route's third of the 90, not the amount of the invoice line.
    EXPECT_EQ(g->cellValue(0, QStringLiteral("IMPORTE")).value<Currency>(), dinero("30"));
    EXPECT_EQ(g->cellValue(0, QStringLiteral("PROVEEDOR")).toString(), QStringLiteral("Gasoil SL"));
    EXPECT_EQ(g->cellValue(1, QStringLiteral("CONCEPTO")).toString(), QStringLiteral("Lavado"));
    // 30 + 45.50 = 75.50, written with a decimal comma.
    EXPECT_EQ(g->footerText(QStringLiteral("IMPORTE")), QStringLiteral("75,50"));
    // Moving a bound past the invoice re-reads the grid.
    f->gastosDesde->setDate(QDate(2026, 3, 1));
    EXPECT_EQ(g->shownRowCount(), 0);
    // The list does not close while the route is open; closing it unchanged asks nothing.
    EXPECT_FALSE(w.close());
    // The expense dates moved above are only a filter and do not count as a change to the route,
    // so cancelling closes at once.
    f->cancelar->click();
    QTest::qWait(0);
    EXPECT_EQ(w.Ficha(), nullptr);
    // The list covers the whole test: connecting, saving, the refused close and the cancel must
    // all have passed without a message.
    EXPECT_EQ(dialogs.texts(), QStringList{});
}

// Empty date boxes impose no limit on the expenses; the group rows add up their own rows.
TEST_F(VentanasRutas, GastosConFechasVaciasYSumasPorGrupo)
{
    // The only route here, and every line below is charged to it directly, so the amounts are not
    // divided.
    exec("INSERT INTO RUTA (EMPRESA, NOMBRE) VALUES (1, 'Costa')");
    const int codigo = scalar("SELECT CODIGO FROM RUTA WHERE NOMBRE = 'Costa'").toInt();
    exec("INSERT INTO PROVEEDORES (EMPRESA, CODIGO, NOMBRE, ESACREEDOR) VALUES (1, 5, 'Gasoil SL', 1)");
    // One invoice in 2025 and one in 2026, so that the date limits and the grouping by year can
    // tell them apart.
    exec("INSERT INTO FACTURASAJENAS (EMPRESA, ANO, SERIE, NUMERO, TIPOPROVEEDOR, ACREPROVCODIGO, FECHA) "
         "VALUES (1, 2025, 'A', 11, 'Acreedor', 5, '2025-06-30')");
    exec("INSERT INTO FACTURASAJENAS (EMPRESA, ANO, SERIE, NUMERO, TIPOPROVEEDOR, ACREPROVCODIGO, FECHA) "
         "VALUES (1, 2026, 'A', 10, 'Acreedor', 5, '2026-02-10')");
    // The places are year, invoice, line, amount and route. Amounts are passed as text to keep the
    // decimal point that SQL expects.
    const QString linea = QStringLiteral("INSERT INTO FACTURASAJENASLINEAS (EMPRESA, ANO, SERIE, NUMERO, CODIGOLINEA, CONCEPTO, SUBTOTAL, "
                                         "RUTA, GASTOCOMUNRUTAS) VALUES (1, %1, 'A', %2, %3, 'Gasto', %4, %5, 0)");
    exec(linea.arg(2025).arg(11).arg(1).arg(QStringLiteral("1234.5")).arg(codigo));
    exec(linea.arg(2026).arg(10).arg(1).arg(QStringLiteral("30")).arg(codigo));
    exec(linea.arg(2026).arg(10).arg(2).arg(QStringLiteral("45.5")).arg(codigo));

    TfrmRutaPrincipal w(sesion);
    ASSERT_TRUE(w.focusKey({{QStringLiteral("CODIGO"), codigo}}));
    w.modificar->trigger();
    TfrmRuta* f = w.Ficha();
    ASSERT_NE(f, nullptr);
    widgets::GridView* g = f->gastos;
    // An invalid QDate() means an empty box. The lines are 1234.50 in June 2025 and 30 + 45.50 in
    // February 2026: with no limits the footer is 1234.50 + 75.50 = 1310.00, and with a start in
    // 2026 only 75.50 is left.
    struct Caso {
        QDate desde, hasta;
        int filas;
        const char* pie;
    } casos[] = {{QDate(2026, 1, 1), QDate(2026, 12, 31), 2, "75,50"},
                 {QDate(), QDate(2026, 12, 31), 3, "1.310,00"},
                 {QDate(2026, 1, 1), QDate(), 2, "75,50"},
                 {QDate(), QDate(2025, 12, 31), 1, "1.234,50"},
                 {QDate(), QDate(), 3, "1.310,00"}};
    for (const Caso& c : casos) {
        // Both boxes are set in each round, since they keep the dates of the previous case. The
        // grid is checked only once both are in place.
        f->gastosDesde->setValue(c.desde);
        f->gastosHasta->setValue(c.hasta);
        EXPECT_EQ(f->gastosDesde->isEmpty(), !c.desde.isValid());
        EXPECT_EQ(f->gastosHasta->isEmpty(), !c.hasta.isValid());
        EXPECT_EQ(g->shownRowCount(), c.filas) << c.desde.toString().toStdString() << "-" << c.hasta.toString().toStdString();
        EXPECT_EQ(g->footerText(QStringLiteral("IMPORTE")), QString::fromLatin1(c.pie));
    }
    // Grouped by year or by invoice: each group row has the sum of its own rows.
    EXPECT_EQ(f->SumaGrupoGastos(QStringLiteral("ANO"), 2026), QStringLiteral("75,50"));
    EXPECT_EQ(f->SumaGrupoGastos(QStringLiteral("ANO"), 2025), QStringLiteral("1.234,50"));
    EXPECT_EQ(f->SumaGrupoGastos(QStringLiteral("NUMERO"), 10), QStringLiteral("75,50"));
    // The three lines share the concept "Gasto", so this group crosses invoices and years and
    // equals the full total, 1310.00.
    EXPECT_EQ(f->SumaGrupoGastos(QStringLiteral("CONCEPTO"), QStringLiteral("Gasto")), QStringLiteral("1.310,00"));
    // A group without rows adds up to a written zero, not to an empty text.
    EXPECT_EQ(f->SumaGrupoGastos(QStringLiteral("ANO"), 2024), QStringLiteral("0,00"));
    // Only the shown rows count.
    f->gastosDesde->setValue(QDate(2026, 1, 1));
    EXPECT_EQ(f->SumaGrupoGastos(QStringLiteral("CONCEPTO"), QStringLiteral("Gasto")), QStringLiteral("75,50"));
    // The 2025 row still exists in the database but is outside the limits, so its group drops to
    // zero.
    EXPECT_EQ(f->SumaGrupoGastos(QStringLiteral("ANO"), 2025), QStringLiteral("0,00"));
    f->cancelar->click();
    QTest::qWait(0);
}

// The generation's date boxes can be left empty; without both dates nothing is generated and
// the dialog stays as it was.
TEST_F(VentanasRutas, GenerarSinFechaNoGeneraYLoDice)
{
    // The route has its template, so the refusal below can only concern the dates: a missing
    // template has a message of its own.
    exec("INSERT INTO RUTA (EMPRESA, NOMBRE, VIAJEANO, VIAJECODIGO) VALUES (1, 'Diaria', 2026, 3)");
    TfrmRutaPrincipal w(sesion);
    // Tells which of the two boxes keeps its date. The case with both filled belongs to the
    // generation test.
    struct Caso {
        bool desde, hasta;
    } casos[] = {{false, true}, {true, false}, {false, false}};
    for (const Caso& c : casos) {
        // Starts as true so that the check after the trigger also fails if the callback never
        // runs.
        bool generado = true;
        // Runs with the dialog already built, in place of a user. It calls Aceptar() directly to
        // get the result that a click would not return.
        w.AntesDeGenerar = [&](TfrmRutaGenerarViaje& d) {
            d.desde->setDate(QDate(2026, 3, 2));
            d.hasta->setDate(QDate(2026, 3, 8));
            if (!c.desde) d.desde->clear();
            if (!c.hasta) d.hasta->clear();
            EXPECT_EQ(d.desde->isEmpty(), !c.desde);
            EXPECT_EQ(d.hasta->isEmpty(), !c.hasta);
            generado = d.Aceptar();
            // Page 0 holds the date boxes and page 1 the progress. The refusal must come before
            // the change of page and before the buttons are disabled.
            EXPECT_EQ(d.paneles->currentIndex(), 0);
            EXPECT_TRUE(d.aceptar->isEnabled());
        };
        w.generar->trigger();
        EXPECT_FALSE(generado);
    }
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM VIAJES WHERE RUTA IS NOT NULL").toInt(), 0);
    // One message per case and no other, also when both dates are missing.
    EXPECT_EQ(dialogs.texts(), QStringList(3, QStringLiteral("Debe indicar las fechas desde y hasta.")));
}

// Checks the unlink button in each state: without a template, answered No and answered Yes. It
// ends by abandoning the new route, which must leave no row behind.
TEST_F(VentanasRutas, PlantillaSeDesenlazaPreguntandoSoloSiLaHay)
{
    TfrmRutaPrincipal w(sesion);
    w.nuevo->trigger();
    TfrmRuta* f = w.Ficha();
    ASSERT_NE(f, nullptr);
    // There is nothing to unlink yet, so the click must pass in silence.
    f->quitarPlantilla->click();
    EXPECT_TRUE(dialogs.texts().isEmpty());
    // An empty result is what a chooser closed without a choice returns, and the template must
    // stay as it was. The callback goes on the edit window itself, which is already open.
    f->EligeViaje = [](QWidget*) { return std::optional<std::pair<int, int>>{}; };
    f->buscarPlantilla->click();
    EXPECT_EQ(f->plantilla->text(), QString());
    f->EligeViaje = [](QWidget*) { return std::optional<std::pair<int, int>>{{2026, 3}}; };
    f->buscarPlantilla->click();
    dialogs.answer(kNo);
    f->quitarPlantilla->click();
    EXPECT_EQ(f->plantilla->text(), QStringLiteral("2026/3"));
    dialogs.answer(kSi);
    f->quitarPlantilla->click();
    EXPECT_EQ(f->plantilla->text(), QString());
    // Two questions, for the No and the Yes. The first click, without a template, added none.
    EXPECT_EQ(dialogs.texts(), QStringList(2, QStringLiteral("¿Desea desenlazar el transporte seleccionado como plantilla?")));
    // The route object has to lose the template as well as the text box, or saving would store it
    // again.
    EXPECT_TRUE(f->Ruta().StrViaje().isEmpty());
    // A name typed makes closing ask; No keeps the window.
    f->nombre->setText(QStringLiteral("Sin guardar"));
    dialogs.answer(kNo);
    f->cancelar->click();
    EXPECT_TRUE(f->isVisible() || w.Ficha() != nullptr);
    // Yes discards the typed name and closes the window, so the table is still empty at the end.
    dialogs.answer(kSi);
    f->cancelar->click();
    QTest::qWait(0);
    EXPECT_EQ(w.Ficha(), nullptr);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM RUTA").toInt(), 0);
}

// Generates the same route three times: a clean week, the same week answered with No, and a
// reversed range. The count of five trips after the first run must not move in the other two.
TEST_F(VentanasRutas, GeneraUnaSemanaMostrandoElProgresoYPreguntaSiYaHayViajes)
{
    TfrmRutaPrincipal w(sesion);
    w.EligeViaje = [](QWidget*) { return std::optional<std::pair<int, int>>{{2026, 3}}; };
    w.show();
    const int codigo = creaRuta(w, QStringLiteral("Semanal"), kLaborables);
    ASSERT_GT(codigo, 0);
    // 2 March 2026 is a Monday, so adding six days covers exactly one week, up to Sunday 8 March.
    const QDate lunes(2026, 3, 2);

    QStringList tareas;
    // These start with values that fail the checks below, so a progress bar that never moves
    // cannot pass.
    bool panelDelante = false, botonesApagados = false, etiquetasOcultas = false;
    int maximo = -1, final = -1;
    bool generado = false;
    w.AntesDeGenerar = [&](TfrmRutaGenerarViaje& d) {
        // Starts on the current month.
        const QDate hoy = reloj::hoy();
        EXPECT_EQ(d.desde->date(), QDate(hoy.year(), hoy.month(), 1));
        EXPECT_EQ(d.hasta->date(), QDate(hoy.year(), hoy.month(), hoy.daysInMonth()));
        d.desde->setDate(lunes);
        d.hasta->setDate(lunes.addDays(6));
        // The progress page exists only while Aceptar() is running, so its state is sampled from
        // inside the bar's own signal. The flags keep what the last change saw.
        QObject::connect(d.progreso, &QProgressBar::valueChanged, &d, [&] {
            // The same day may be reported more than once and the text may still be empty at the
            // start. Only distinct texts are collected, to count the days.
            if (!d.tarea->text().isEmpty() && !tareas.contains(d.tarea->text())) tareas << d.tarea->text();
            panelDelante = d.paneles->currentIndex() == 1;
            botonesApagados = !d.aceptar->isEnabled() && !d.cancelar->isEnabled();
            etiquetasOcultas = d.etiquetaDesde->isHidden() && d.etiquetaHasta->isHidden();
            maximo = d.progreso->maximum();
        });
        generado = d.Aceptar();
        // Read here because the dialog is only at hand inside the callback.
        final = d.progreso->value();
    };
    w.generar->trigger();
    EXPECT_TRUE(generado);
    EXPECT_TRUE(panelDelante);
    EXPECT_TRUE(botonesApagados);
    EXPECT_TRUE(etiquetasOcultas);
    // The bar counts the days of the range, not the trips: seven steps and seven texts, though
    // Saturday and Sunday create nothing and only five trips result.
    EXPECT_EQ(maximo, 7);
    EXPECT_EQ(final, 7);
    EXPECT_EQ(tareas.size(), 7);
    EXPECT_EQ(tareas.first(), QStringLiteral("Generando transporte del día ") + QLocale().toString(lunes, QLocale::ShortFormat));
    EXPECT_EQ(viajesDeRuta(codigo), 5);
    MuestraMensajePendiente();
    EXPECT_EQ(dialogs.texts(), QStringList{kTerminado});

    // Again over the same week: the question; No leaves the dialog as it was and creates nothing.
    bool otraVez = true;
    // Not a valid page, so the later comparison with 0 proves that the callback ran.
    int pagina = -1;
    w.AntesDeGenerar = [&](TfrmRutaGenerarViaje& d) {
        d.desde->setDate(lunes);
        d.hasta->setDate(lunes.addDays(6));
        // Queued inside the callback, just before Aceptar() finds the five existing trips and
        // asks.
        dialogs.answer(kNo);
        otraVez = d.Aceptar();
        pagina = d.paneles->currentIndex();
        EXPECT_TRUE(d.aceptar->isEnabled());
    };
    w.generar->trigger();
    EXPECT_FALSE(otraVez);
    EXPECT_EQ(pagina, 0);
    EXPECT_EQ(viajesDeRuta(codigo), 5);
    // Only the beginning is compared, as the message goes on after these words.
    EXPECT_TRUE(dialogs.texts().last().startsWith(QStringLiteral("Existen transportes asignados a la ruta")));

    // A start after the end creates nothing and still ends with the notice.
    w.AntesDeGenerar = [&](TfrmRutaGenerarViaje& d) {
        // From 22 March back to 12 March: a range with no days. It counts as a finished
        // generation, so Aceptar() returns true.
        d.desde->setDate(lunes.addDays(20));
        d.hasta->setDate(lunes.addDays(10));
        EXPECT_TRUE(d.Aceptar());
    };
    w.generar->trigger();
    MuestraMensajePendiente();
    EXPECT_EQ(viajesDeRuta(codigo), 5);
    EXPECT_EQ(dialogs.texts().last(), kTerminado);
}

// Both dates are valid here, so the only thing lacking is the template. The dialog must refuse
// while still on its first page.
TEST_F(VentanasRutas, SinPlantillaNoGeneraNada)
{
    exec("INSERT INTO RUTA (EMPRESA, NOMBRE) VALUES (1, 'Sin plantilla')");
    TfrmRutaPrincipal w(sesion);
    bool generado = true;
    w.AntesDeGenerar = [&](TfrmRutaGenerarViaje& d) {
        d.desde->setDate(QDate(2026, 3, 2));
        d.hasta->setDate(QDate(2026, 3, 8));
        generado = d.Aceptar();
        EXPECT_EQ(d.paneles->currentIndex(), 0);
    };
    w.generar->trigger();
    EXPECT_FALSE(generado);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM VIAJES WHERE RUTA IS NOT NULL").toInt(), 0);
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("La ruta no tiene transporte plantilla.")});
}

// The trip inserted below is the only difference between the two routes, so it alone decides which
// one can be deleted.
TEST_F(VentanasRutas, EliminarRehusaLaRutaUsadaYQuitaLaLibre)
{
    exec("INSERT INTO RUTA (EMPRESA, NOMBRE) VALUES (1, 'Usada')");
    exec("INSERT INTO RUTA (EMPRESA, NOMBRE) VALUES (1, 'Libre')");
    const int usada = scalar("SELECT CODIGO FROM RUTA WHERE NOMBRE = 'Usada'").toInt();
    const int libre = scalar("SELECT CODIGO FROM RUTA WHERE NOMBRE = 'Libre'").toInt();
    exec(QStringLiteral("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, RUTA) VALUES (1, 2026, 20, %1)").arg(usada));
    TfrmRutaPrincipal w(sesion);
    ASSERT_TRUE(w.focusKey({{QStringLiteral("CODIGO"), usada}}));
    dialogs.answer(kSi);
    w.eliminar->trigger();
    EXPECT_EQ(dialogs.texts().last(), QStringLiteral("La ruta no puede ser eliminada porque está siendo utilizada en transportes."));
    ASSERT_TRUE(w.focusKey({{QStringLiteral("CODIGO"), libre}}));
    dialogs.answer(kSi);
    w.eliminar->trigger();
    // Only 'Usada' is left in the table, and the list must have dropped the deleted row too
    // without being reopened.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM RUTA").toInt(), 1);
    EXPECT_EQ(w.records()->rowCount(), 1);
}

// The trip window open on the demo company offers a route saved after it was opened.
TEST(VentanasRutasDemo, ElDesplegableDeRutasDelViajeSigueLaConsultaCompartida)
{
    // This test does not use the fixture, because it needs the demo company, so it prepares the
    // configuration directory by itself.
    QTemporaryDir hogar;
    ASSERT_TRUE(hogar.isValid());
    qputenv("XDG_CONFIG_HOME", hogar.path().toUtf8());
    testsupport::TestDatabase database;
    ScriptedDialogs dialogs;
    testsupport::llenaDemo(database.connection());
    // Inserted before the company is opened, so that the shared lookup already has it when it is
    // first read.
    testsupport::exec(database.connection(), "INSERT INTO RUTA (EMPRESA, NOMBRE) VALUES (1, 'Antigua')");
    TDMPrincipal principal;
    ASSERT_TRUE(principal.Conecta(ConfiguracionPrueba(database.params()))) << dialogs.texts().join(u'|').toStdString();
    principal.AbreEmpresa(1);
    TAjustesEmpresa ajustes = LeeAjustesEmpresa(database.connection(), 1);
    // Set before the settings reach the session, as the trip window is built from them.
    ajustes.EmpresaViajeRutas = true;
    TContextoSesion sesion{database.connection(), database.connection()};
    sesion.EstableceEmpresa(ajustes);

    TfrmViajes viaje(sesion);
    ASSERT_TRUE(viaje.Nuevo(3)) << dialogs.texts().join(u'|').toStdString();
    // The box is found by its object name, which is the name of the field, RUTA.
    auto* rutas = viaje.findChild<QComboBox*>(QStringLiteral("RUTA"));
    ASSERT_NE(rutas, nullptr);
    rutas->setCurrentIndex(rutas->findText(QStringLiteral("Antigua")));
    ASSERT_GT(rutas->currentIndex(), 0);
    // Makes sure the name is absent beforehand, so that finding it later can only come from the
    // save.
    EXPECT_EQ(rutas->findText(QStringLiteral("Nueva")), -1);

    TfrmRutaPrincipal w(sesion);
    w.nuevo->trigger();
    ASSERT_NE(w.Ficha(), nullptr);
    w.Ficha()->nombre->setText(QStringLiteral("Nueva"));
    w.Ficha()->aceptar->click();
    // Checked without running the event loop: the box must be up to date as soon as the save
    // returns.
    EXPECT_GT(rutas->findText(QStringLiteral("Nueva")), 0);
    // The route chosen in the trip stays chosen.
    EXPECT_EQ(rutas->currentText(), QStringLiteral("Antigua"));
    // Lets the accepted edit window finish closing before the windows and the connection are
    // destroyed.
    QTest::qWait(0);
    qunsetenv("XDG_CONFIG_HOME");
}

// The list on the demo company, for the documentation.
TEST(VentanasRutasDemo, CapturaDeLaLista)
{
    QTemporaryDir hogar;
    ASSERT_TRUE(hogar.isValid());
    qputenv("XDG_CONFIG_HOME", hogar.path().toUtf8());
    testsupport::TestDatabase database;
    ScriptedDialogs dialogs;
    testsupport::llenaDemo(database.connection());
    TContextoSesion sesion{database.connection(), database.connection()};
    sesion.EstableceEmpresa(LeeAjustesEmpresa(database.connection(), 1));
    // Three different rows for the picture: a working week with a note, alternate days, and a
    // cancelled route that runs at weekends.
    testsupport::exec(database.connection(),
                      "INSERT INTO RUTA (EMPRESA, NOMBRE, DIA1, DIA2, DIA3, DIA4, DIA5, DIA6, DIA7, OBSERVACIONES) "
                      "VALUES (1, 'Valencia - Madrid', 1, 1, 1, 1, 1, 0, 0, 'Salida 6:00')");
    testsupport::exec(database.connection(),
                      "INSERT INTO RUTA (EMPRESA, NOMBRE, DIA1, DIA2, DIA3, DIA4, DIA5, DIA6, DIA7) VALUES (1, 'Puerto - Sagunto', 1, 0, 1, 0, 1, 0, 0)");
    testsupport::exec(database.connection(),
                      "INSERT INTO RUTA (EMPRESA, NOMBRE, CANCELADA, DIA1, DIA2, DIA3, DIA4, DIA5, DIA6, DIA7) VALUES (1, 'Castellón (invierno)', 1, 0, 0, 0, 0, 0, 1, 1)");
    // Created after the inserts, so that its first read brings the three routes.
    TfrmRutaPrincipal w(sesion);
    ASSERT_EQ(w.records()->rowCount(), 3);
    w.resize(900, 360);
    w.show();
    // The window must really be on screen before it is grabbed, and the short wait after it leaves
    // time for the painting to settle.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QTest::qWait(100);
    const QImage foto = w.grab().toImage();
    // The picture in the source tree is replaced only when the variable is set, even if it is
    // empty. A normal run writes to the temporary directory and leaves the sources alone.
    const QString salida = qEnvironmentVariableIsSet("VELMORA_UPDATE_SCREENSHOTS")
                               ? QStringLiteral(VELMORA_SOURCE_DIR "/docs/screenshots/rutas.png")
                               : QDir::temp().filePath(QStringLiteral("rutas.png"));
    // Saving an image does not create missing directories.
    QDir().mkpath(QFileInfo(salida).absolutePath());
    EXPECT_TRUE(foto.save(salida));
    w.close();
    qunsetenv("XDG_CONFIG_HOME");
}

} // namespace
