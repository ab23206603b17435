// The trip list window, its filters and views, in-grid edits, deletes and marks; the trip search
// on its criteria; the options window over the user hive. On the demo company.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <tuple>

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include "core/ContextoSesion.h"
#include "db/KeyLookup.h"
#include "db/RecordSet.h"
#include "db/QueryPlan.h"
#include "db/Transaction.h"
#include <QRegularExpression>
#include "core/Seguridad.h"
#include "core/Empresa.h"
#include "core/tests/ScriptedDialogs.h"
#include "core/ui/PreferenciasUsuario.h"
#include "base/Excepciones.h"
#include "platform/Registry.h"
#include "testsupport/TestDatabase.h"
#include "testsupport/DemoEmpresa.h"
#include "testsupport/MismaLectura.h"
#include "tools/DemoGenerator.h"
#include "trips/DModViajes.h"
#include "trips/OpcionesListaViajes.h"
#include "trips/ui/ViajesBusqueda.h"
#include "trips/ui/ViajesConfiguracion.h"
#include "trips/ui/ViajesPrincipal.h"
#include "masterdata/ui/VentanasClientes.h"
#include "masterdata/ui/VentanasTransportistas.h"
#include "widgets/FilterPanels.h"
#include "widgets/GridView.h"
#include "widgets/GridViewsBand.h"
#include "widgets/VelEditComboButton.h"
#include <QHeaderView>
#include <QSplitter>
#include <QToolButton>
#include "base/Reloj.h"
#include "db/ScriptRunner.h"
#include "db/Transaction.h"
#include "masterdata/TranspEstados.h"
#include "output/Documentos.h"

using namespace trips;

namespace {

// Picks an entry of a look-up's drop-down by its name, as a clerk does; false when it is not listed.
bool eligePorNombre(widgets::TVelEditComboButton* b, const QString& nombre)
{
    // The match is by the whole text. When the name is missing the function returns before it has
    // touched the selection.
    const int i = b->Combo()->findText(nombre);
    if (i < 0) return false;
    b->Combo()->setCurrentIndex(i);
    // Qt emits `activated` for a user's choice and not for `setCurrentIndex`, so it is sent by
    // hand for the slots that react to a clerk's pick.
    emit b->Combo()->activated(i);
    return true;
}

// Every permission but the named ones.
class SinPermisos : public TSeguridadSesion {
public:
    explicit SinPermisos(QStringList negados) : negados_(std::move(negados)) {}
    // The answer depends on the permission's name alone, so it is the same whoever is logged in.
    bool Puede(const TContextoSesion&, const QString& permiso) const override { return !negados_.contains(permiso); }
private:
    QStringList negados_;
};

// Logs in the given user; only `autorizado` holds the delete permission.
class SeguridadAutoriza : public TSeguridadSesion {
public:
    // `entra` is the user that a log-in will bring in and `autorizado` the one who may delete.
    // Keeping them apart lets a test log in someone without the right.
    SeguridadAutoriza(int entra, int autorizado) : entra_(entra), autorizado_(autorizado) {}
    bool Puede(const TContextoSesion& s, const QString& permiso) const override
    {
        // The session's current user is looked at on each call, so the answer changes as soon as
        // Autentica puts another user in the session.
        return permiso != QStringLiteral("BorrarViajes") || s.Usuario == autorizado_;
    }
    bool Autentica(TContextoSesion& s) override
    {
        // Stands for a log-in dialog that succeeded: it changes the session's user and asks
        // nothing. Putting the earlier user back is left to the code that asked for the
        // authorization.
        s.Usuario = entra_;
        return true;
    }
    // Counts how often the session's user was put back, so that a test can check it happened once
    // per authorization.
    void UsuarioRestablecido(TContextoSesion&) override { ++restablecidos; }
    int restablecidos = 0;
private:
    int entra_, autorizado_;
};

// The transport states read as a company load reads them, emptied again after the test.
struct EstadosDeLaEmpresa {
    explicit EstadosDeLaEmpresa(db::Connection& conexion) { masterdata::EstilosTransporte().Refresca(conexion); }
    // As a destructor it also runs when an ASSERT leaves the test early, so the states of one test
    // do not reach the next.
    ~EstadosDeLaEmpresa() { masterdata::EstilosTransporte().Vacia(); }
};

// Each test gets its own database filled with the demo company, a session over it, and scripted
// dialogs that answer questions and keep the texts shown. `ajustes` is the working copy of the
// company's settings, which `ajusta` changes and hands to the session again.
class ListaViajes : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(hogar.isValid());
        // Settings stored under the user's configuration folder go to a temporary one, so tests
        // neither read nor change those of the person running them. It has to be set before a
        // window or registry object is created.
        qputenv("XDG_CONFIG_HOME", hogar.path().toUtf8());
        // The demo data goes in before the settings are read, because they are read from company
        // 1's stored data.
        testsupport::llenaDemo(database.connection());
        ajustes = LeeAjustesEmpresa(database.connection(), 1);
        // With date filter type 2 the list window starts on "Carga", so the window tests filter by
        // load date unless they change it.
        ajustes.EmpresaViajeFiltroFecha = 2;
        sesion.EstableceEmpresa(ajustes);
    }
    void TearDown() override { qunsetenv("XDG_CONFIG_HOME"); }
    void ajusta(const std::function<void(TAjustesEmpresa&)>& f)
    {
        // Changes add up within a test, since each call edits the same copy. Windows that take
        // settings when they are built need this call before their construction.
        f(ajustes);
        sesion.EstableceEmpresa(ajustes);
    }
    void exec(const QString& sql, const QVariantMap& p = {}) { testsupport::exec(database.connection(), sql, p); }
    QVariant scalar(const QString& sql, const QVariantMap& p = {}) { return testsupport::scalar(database.connection(), sql, p); }
    // Keys "year/number" of a set, in its order.
    static QStringList claves(db::RecordSet& r)
    {
        // Reads the set to its end, so `canFetchMore` has to be checked before this is called.
        // Repeated keys are kept, which is how the lines view shows "2031/1" twice for a trip with
        // two lines.
        r.fetchAll();
        QStringList k;
        for (int i = 0; i < r.rowCount(); ++i)
            k << QStringLiteral("%1/%2").arg(r.valueAt(i, r.fieldIndex("ANO")).toInt()).arg(r.valueAt(i, r.fieldIndex("CODIGO")).toInt());
        return k;
    }
    // Trips of a year of their own, so the demo's do not mix in.
    void viajesDePrueba()
    {
        // Trip 1 has a load date and a delivery date, trip 2 a load date only, and trip 3 neither,
        // which separates the date filters from their options for missing dates. The quote in
        // "O'Brien 7", the "%" in "BK%9" and the "_" in "REF_3" are there to show that such
        // characters are searched as plain text.
        exec("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, FECHA, FECHAESTIMADACARGA, FECHAESTIMADAENTREGA, POBCARGA, POBDESCARGA, "
             "CONTENEDOR, ORDERCLIENTE, PRECINTO, ORIGENCODIGOPOSTAL, TOTAL) VALUES "
             "(1, 2031, 1, '2031-03-01', '2031-03-02 10:00', '2031-03-05', 'Valencia', 'Madrid', 'MSKU1', 'O''Brien 7', 'P-1', '46001', 100)");
        exec("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, FECHA, FECHAESTIMADACARGA, POBCARGA, POBDESCARGA, CONTENEDOR, BOOKING, TOTAL) VALUES "
             "(1, 2031, 2, '2031-03-01', '2031-03-10 08:00', 'Sagunto', 'Valencia', 'TGHU2', 'BK%9', 0)");
        exec("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, FECHA, POBCARGA, ORDERCLIENTE) VALUES (1, 2031, 3, '2031-04-01', 'Xàtiva', 'REF_3')");
        // Only trip 1 has lines. The lines view therefore gives two rows for it and none for trips
        // 2 and 3.
        exec("INSERT INTO VIAJESLINEAS (EMPRESA, ANO, CODVIAJE, NUMEROLINEA, ORDENDELCLIENTE) VALUES (1, 2031, 1, 1, 'CARGA-A')");
        exec("INSERT INTO VIAJESLINEAS (EMPRESA, ANO, CODVIAJE, NUMEROLINEA, ORDENDELCLIENTE) VALUES (1, 2031, 1, 2, 'CARGA-B')");
        // Another company's trip with the same texts.
        exec("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, FECHA, POBCARGA, CONTENEDOR, ORDERCLIENTE, BOOKING) VALUES "
             "(2, 2031, 1, '2031-03-01', 'Valencia', 'MSKU1', 'O''Brien 7', 'BK%9')");
        exec("INSERT INTO VIAJESLINEAS (EMPRESA, ANO, CODVIAJE, NUMEROLINEA, ORDENDELCLIENTE) VALUES (2, 2031, 1, 1, 'CARGA-A')");
    }

    // The column `c` of the trip `codigo` in a list read.
    static QVariant columnaDe(db::RecordSet& g, int codigo, const char* c)
    {
        // A missing column is reported as a failure and then gives an invalid value, as does a
        // trip that is not among the rows read so far. Call it on a set that has been read to its
        // end.
        const int i = g.fieldIndex(QString::fromLatin1(c));
        EXPECT_GE(i, 0) << c;
        for (int fila = 0; fila < g.rowCount(); ++fila)
            if (i >= 0 && g.valueAt(fila, g.fieldIndex("CODIGO")).toInt() == codigo) return g.valueAt(fila, i);
        return QVariant();
    }

    // The list of one year opened and read to its end.
    static db::RecordSet& leeAno(TDMViajes& dm, int ano)
    {
        // The set returned belongs to `dm`, so it must not outlive it, and a later AbreLista on
        // the same module changes what it holds.
        TFiltroViajes f;
        f.ano = ano;
        dm.AbreLista(f);
        db::RecordSet& g = dm.ViajesGrid();
        g.fetchAll();
        return g;
    }

    QTemporaryDir hogar;
    // Declared before `sesion`, which takes its connection when it is built. Members are built in
    // this order and destroyed in reverse.
    testsupport::TestDatabase database;
    TContextoSesion sesion{database.connection(), database.connection()};
    TAjustesEmpresa ajustes;
    ScriptedDialogs dialogs;
};

// Picks the record of that code in a customer or carrier search window, as a double click.
int eligeCliente(masterdata::TfrmClienteBusqueda& b, int codigo)
{
    b.buscarPor->setCurrentIndex(0);
    b.busqueda->setText(QString::number(codigo));
    b.Buscar();
    // A search for a number may list other codes too, so the row is chosen by its exact code. When
    // none matches, nothing is chosen and the dialog's result stays as it was.
    for (int i = 0; i < b.grid->shownRowCount(); ++i)
        if (b.grid->cellValue(i, QStringLiteral("CODIGO")).toInt() == codigo) b.Elige(i);
    return b.result();
}

int eligeTransportista(masterdata::TfrmTransportistasBusqueda& b, int codigo)
{
    b.buscarPor->setCurrentIndex(0);
    b.texto->setText(QString::number(codigo));
    b.Buscar();
    // There may be no model, or a model without rows. Either gives an invalid index and the search
    // ends as rejected, as if the window had been closed. Otherwise the first row found is taken.
    const QModelIndex primera = b.rejilla->model() ? b.rejilla->model()->index(0, 0) : QModelIndex();
    if (!primera.isValid()) return int(QDialog::Rejected);
    b.rejilla->setCurrentIndex(primera);
    // The signal is sent directly, so the window need not be on screen to receive a real mouse
    // event.
    emit b.rejilla->doubleClicked(primera);
    return b.result();
}

TEST_F(ListaViajes, FiltrosDeFechasYLugares)
{
    viajesDePrueba();
    TDMViajes dm(sesion);
    TFiltroViajes f;
    f.ano = 2031;
    dm.AbreLista(f);
    // The list goes from the highest trip number to the lowest. Other checks of the list rely on
    // this order when they address a trip by its row.
    EXPECT_EQ(claves(dm.ViajesGrid()), (QStringList{"2031/3", "2031/2", "2031/1"}));
    // A delivery window: trips without a delivery date only with the null flag.
    f.fechaEntregaDesde = QDate(2031, 3, 1);
    // Trip 1 is delivered on 5 March, inside the window. Trips 2 and 3 have no delivery date and
    // come back only once `fechaEntregaNula` is set.
    f.fechaEntregaHasta = QDate(2031, 3, 31);
    dm.AbreLista(f);
    EXPECT_EQ(claves(dm.ViajesGrid()), QStringList{"2031/1"});
    f.fechaEntregaNula = true;
    dm.AbreLista(f);
    EXPECT_EQ(claves(dm.ViajesGrid()), (QStringList{"2031/3", "2031/2", "2031/1"}));
    // The load date compares calendar days, whatever the time.
    TFiltroViajes c;
    c.ano = 2031;
    // Both bounds are 10 March and trip 2 loads that day at 08:00. Compared as a time, an upper
    // bound of midnight would leave it out.
    c.fechaCargaDesde = c.fechaCargaHasta = QDate(2031, 3, 10);
    dm.AbreLista(c);
    EXPECT_EQ(claves(dm.ViajesGrid()), QStringList{"2031/2"});
    // Places: containment ignoring case, the postcode too.
    TFiltroViajes l;
    l.ano = 2031;
    // Trip 2 unloads in Valencia. Trip 1 only loads there, so finding it would mean that the wrong
    // place was searched.
    l.poblacionDescarga = QStringLiteral("valen");
    dm.AbreLista(l);
    EXPECT_EQ(claves(dm.ViajesGrid()), QStringList{"2031/2"});
    // Filters combine, so the place is cleared before the postcode is tried on its own. "460" is
    // contained in trip 1's postcode 46001.
    l.poblacionDescarga.clear();
    l.origenCodigoPostal = QStringLiteral("460");
    dm.AbreLista(l);
    EXPECT_EQ(claves(dm.ViajesGrid()), QStringList{"2031/1"});
    // The lines view: one row per line.
    TFiltroViajes todas;
    todas.ano = 2031;
    dm.AbreListaLineas(todas);
    EXPECT_EQ(claves(dm.ViajesGridLineas()), (QStringList{"2031/1", "2031/1"}));
}

TEST_F(ListaViajes, BusquedaPorCadaCriterio)
{
    viajesDePrueba();
    TDMViajes dm(sesion);
    using C = TCriterioBusquedaViaje;
    struct Caso {
        C criterio;
        QString texto;
        QStringList esperado;
    };
    // Results come in ascending order, unlike the list's. An empty text finds the year's trips,
    // and a load reference gives a trip once per matching line. The last case checks that a quote
    // and SQL words in the text are matched as text and find nothing.
    const QList<Caso> casos = {
        {C::Codigo, QStringLiteral("2"), {"2031/2"}},
        {C::Codigo, QString(), {"2031/1", "2031/2", "2031/3"}},
        {C::Contenedor, QStringLiteral("msku"), {"2031/1"}},
        {C::RefClienteFacturacion, QStringLiteral("o'brien"), {"2031/1"}},          // a quote, as typed
        {C::RefClienteFacturacion, QStringLiteral("REF_"), {"2031/3"}},             // "_" is no wildcard
        {C::RefClienteFacturacion, QStringLiteral("R_F"), {}},
        {C::Booking, QStringLiteral("%9"), {"2031/2"}},                             // nor is "%"
        {C::Booking, QStringLiteral("B%"), {}},
        {C::Precintos, QStringLiteral("p-1"), {"2031/1"}},
        {C::PoblacionCarga, QStringLiteral("VALEN"), {"2031/1"}},
        {C::PoblacionDescarga, QStringLiteral("madrid"), {"2031/1"}},
        {C::RefCarga, QStringLiteral("CARGA"), {"2031/1", "2031/1"}},               // once per matching line
        {C::RefCarga, QString(), {"2031/1", "2031/1", "2031/2", "2031/3"}},         // every line, trips without once
        {C::Contenedor, QStringLiteral("x') OR 1=1 --"), {}},
    };
    for (const Caso& c : casos) {
        TBusquedaViaje b;
        b.criterio = c.criterio;
        b.texto = c.texto;
        // The year keeps the demo company's trips out of the results, so the expected keys can be
        // written in full.
        b.ano = 2031;
        dm.Busca(b);
        EXPECT_EQ(claves(dm.Busqueda()), c.esperado) << int(c.criterio) << " " << c.texto.toStdString();
    }
    TBusquedaViaje fechas;
    fechas.criterio = C::FechaCarga;
    fechas.desde = QDate(2031, 3, 2);
    fechas.hasta = QDate(2031, 3, 9);
    // Year 0 sets no limit, so the load dates alone choose. From 2 to 9 March takes trip 1, loaded
    // on the 2nd, and leaves out trip 2, loaded on the 10th.
    fechas.ano = 0;
    dm.Busca(fechas);
    EXPECT_EQ(claves(dm.Busqueda()), QStringList{"2031/1"});
    TBusquedaViaje letras;
    // The criterion stays at its default, under which a text with a letter in it is refused with
    // an exception.
    letras.texto = QStringLiteral("12a");
    EXPECT_THROW(dm.Busca(letras), EVelmora);
}

TEST_F(ListaViajes, BusquedaRespetaLaVisibilidadDelUsuario)
{
    viajesDePrueba();
    // User 7 owns trip 1, shares trip 2 with its owner 8, and has no part in trip 3. Own and
    // shared trips must be found, and the third left out.
    exec("UPDATE VIAJES SET USUARIO = 7 WHERE EMPRESA = 1 AND ANO = 2031 AND CODIGO = 1");
    exec("UPDATE VIAJES SET USUARIOCOMPARTIDO = 7, USUARIO = 8 WHERE EMPRESA = 1 AND ANO = 2031 AND CODIGO = 2");
    exec("UPDATE VIAJES SET USUARIO = 8 WHERE EMPRESA = 1 AND ANO = 2031 AND CODIGO = 3");
    sesion.ModoViajes = TModoSeguridadViajes::mvUsuario;
    sesion.Usuario = 7;
    // With a permission named here, a holder could see the trips of other users. Clearing it
    // leaves only the rule by user.
    ajusta([](TAjustesEmpresa& e) { e.EmpresaViajePermisoVerTodos.clear(); });
    TDMViajes dm(sesion);
    TBusquedaViaje b;
    b.ano = 2031;
    dm.Busca(b);
    EXPECT_EQ(claves(dm.Busqueda()), (QStringList{"2031/1", "2031/2"}));
}

TEST_F(ListaViajes, VentanaBusquedaEligeConDobleClic)
{
    viajesDePrueba();
    TDMViajes dm(sesion);
    TfrmViajesBusqueda w(dm);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Búsqueda de transportes"));
    EXPECT_EQ(w.buscarPor->count(), 15);
    EXPECT_EQ(w.buscarPor->currentText(), QStringLiteral("Código"));
    // The year is chosen by its text, as its position in the box depends on the years the data
    // holds.
    w.ano->setCurrentIndex(w.ano->findText(QStringLiteral("2031")));
    w.texto->setText(QStringLiteral("x1"));
    EXPECT_FALSE(w.Buscar());
    EXPECT_EQ(dialogs.texts().last(), QStringLiteral("El código de transporte debe contener únicamente números."));
    w.buscarPor->setCurrentIndex(int(TCriterioBusquedaViaje::FechaCarga));
    // The window is never shown, so `isVisible` would be false for each widget. `isVisibleTo`
    // tells whether the widget would appear along with its window.
    EXPECT_TRUE(w.desde->isVisibleTo(&w));
    EXPECT_FALSE(w.texto->isVisibleTo(&w));
    w.buscarPor->setCurrentIndex(int(TCriterioBusquedaViaje::Contenedor));
    w.texto->setText(QStringLiteral("TGHU"));
    ASSERT_TRUE(w.Buscar());
    ASSERT_EQ(w.rejilla->shownRowCount(), 1);
    // Number 0 means that nothing has been chosen. The search alone must not fill it in; Elige
    // does, and it also accepts the dialog.
    EXPECT_EQ(w.ViajeSeleccionado.Numero, 0);
    w.Elige(0);
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_EQ(w.ViajeSeleccionado.Ano, 2031);
    EXPECT_EQ(w.ViajeSeleccionado.Numero, 2);
}

TEST_F(ListaViajes, OpcionesSeGuardanYSeLeen)
{
    {
        // The block ends the registry object's life before the dialog reads. The stored text "Fin
        // Mes" must be shown as the entry "Final de mes", and that is also what gets written on
        // saving.
        platform::Registry r(platform::Registry::Root::CurrentUser);
        r.writeString(ClaveOpcionesViajes(), QStringLiteral("TipoDiasHasta"), QStringLiteral("Fin Mes"));
    }
    TfrmViajesConfiguracion d(&sesion);
    EXPECT_EQ(d.coloresEstado->currentText(), QStringLiteral("Facturación + estado"));
    EXPECT_EQ(d.tipoDiasHasta->currentText(), QStringLiteral("Final de mes"));
    // The number of days is offered only where the kind of date needs one: the end of the month
    // needs none, while the from-date still counts days.
    EXPECT_FALSE(d.diasHasta->isVisibleTo(&d));
    EXPECT_TRUE(d.diasDesde->isVisibleTo(&d));
    EXPECT_TRUE(d.colorFacturado->isVisibleTo(&d));
    // The second colour mode does without the invoicing colours, so both their colour box and
    // their check box disappear.
    d.coloresEstado->setCurrentIndex(1);
    EXPECT_FALSE(d.colorFacturado->isVisibleTo(&d));
    EXPECT_FALSE(d.muestraFacturado->isVisibleTo(&d));
    d.diasDesde->setText(QStringLiteral("7"));
    d.mostrarAgenda->setChecked(true);
    // A days value that is not a number writes nothing.
    d.diasDesde->setText(QStringLiteral("siete"));
    // The days are checked before anything is written. If they were not, a refused save could
    // leave some of the options changed and the others as they were.
    EXPECT_FALSE(d.Guarda());
    EXPECT_TRUE(platform::Registry(platform::Registry::Root::CurrentUser)
                    .readString(ClaveOpcionesViajes(), QStringLiteral("ColoresEstado")).isEmpty());
    d.diasDesde->setText(QStringLiteral("7"));
    ASSERT_TRUE(d.Guarda());
    EXPECT_EQ(dialogs.texts().last(), QStringLiteral("Debe reiniciar la aplicación para que lo cambios surtan efecto."));
    // A registry object opened after saving shows what was really stored and not what the dialog
    // holds.
    const platform::Registry r(platform::Registry::Root::CurrentUser);
    EXPECT_EQ(r.readString(ClaveOpcionesViajes(), QStringLiteral("TipoDiasHasta")), QStringLiteral("Final de mes"));
    EXPECT_EQ(r.readString(ClaveOpcionesViajes(), QStringLiteral("ColoresEstado")), QStringLiteral("1"));
    EXPECT_EQ(r.readString(ClaveOpcionesViajes(), QStringLiteral("ColorFacturado")), QStringLiteral("8454016"));
    const TOpcionesListaViajes o = TOpcionesListaViajes::Lee(r);
    EXPECT_EQ(o.DiasDesde, 7);
    EXPECT_TRUE(o.MostrarAgenda);
    // The list takes its default window from them.
    TfrmViajesPrincipal lista(sesion);
    // Seven days were saved for the from-date, so the window starts a week before today and ends
    // on the last day of the current month.
    EXPECT_EQ(lista.FechaDesdePorDefecto(), reloj::hoy().addDays(-7));
    const QDate hoy = reloj::hoy();
    EXPECT_EQ(lista.FechaHastaPorDefecto(), QDate(hoy.year(), hoy.month(), hoy.daysInMonth()));
}

TEST_F(ListaViajes, RecalcularPreguntaYAvisa)
{
    viajesDePrueba();
    TfrmViajesConfiguracion d(&sesion);
    // In these scripted dialogs 7 is the answer "No" and 6 is "Yes". After a "No" no progress text
    // may have appeared, which shows that the recalculation never started.
    dialogs.answer(7);
    d.Recalcula();
    EXPECT_EQ(dialogs.texts().last(), QStringLiteral("¿Está seguro de querer recalcular los importes de los transportes?"));
    EXPECT_TRUE(dialogs.progressTexts.isEmpty());
    // Empty dates leave the range open.
    dialogs.answer(6);
    d.Recalcula();
    EXPECT_EQ(dialogs.texts().last(), QStringLiteral("El proceso de recalculo de transportes ha terminado."));
    EXPECT_FALSE(dialogs.progressTexts.isEmpty());
}

TEST_F(ListaViajes, VentanaFiltraYCambiaDeVista)
{
    viajesDePrueba();
    TfrmViajesPrincipal w(sesion);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Viajes"));
    EXPECT_EQ(w.tipoFecha->currentText(), QStringLiteral("Carga"));
    // With the year chosen and the date filter off, the list holds just the three test trips, in
    // descending order.
    w.anos->setCurrentIndex(w.anos->findText(QStringLiteral("2031")));
    w.filtrarFecha->setChecked(false);
    ASSERT_TRUE(w.RefrescarRejilla());
    EXPECT_EQ(claves(*w.records()), (QStringList{"2031/3", "2031/2", "2031/1"}));
    // The to-date before the from-date moves up to it.
    w.filtrarFecha->setChecked(true);
    w.desde->setDate(QDate(2031, 3, 2));
    // The to-date is before the from-date. The refresh moves it to 2 March, so the window becomes
    // that one day and trip 1, loaded on it, remains.
    w.hasta->setDate(QDate(2031, 1, 1));
    ASSERT_TRUE(w.RefrescarRejilla());
    EXPECT_EQ(w.hasta->date(), QDate(2031, 3, 2));
    EXPECT_EQ(claves(*w.records()), QStringList{"2031/1"});
    // The check box reads the list again by itself, with no call to RefrescarRejilla. Trip 3 has
    // no load date and joins trip 1. Trip 2 loads on 10 March and stays out.
    w.incluirSinFecha->setChecked(true);
    EXPECT_EQ(claves(*w.records()), (QStringList{"2031/3", "2031/1"}));
    // A trip out of the window is found by widening only the trip-date bounds: the load-date
    // window still hides trip 2.
    EXPECT_FALSE(w.LocalizaViaje(2031, 2));
    // A trip the trip window saved is listed and focused.
    exec("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, FECHAESTIMADACARGA) VALUES (1, 2031, 4, '2031-03-02')");
    // The trip was inserted behind the window's back, so it can appear only if this call reads the
    // list again. The focus must then be on the new trip and not on the row that was current
    // before.
    w.ViajeAceptado(1, 2031, 4);
    EXPECT_EQ(claves(*w.records()), (QStringList{"2031/4", "2031/3", "2031/1"}));
    EXPECT_EQ(w.currentKey().value("CODIGO").toInt(), 4);
    w.EstableceDetalle(true);
    // The lines view has a record set of its own, and editing in the grid is not offered there.
    // `records()` follows the view, so a reference taken before the switch would still point to
    // the trips.
    EXPECT_TRUE(w.EnDetalle());
    EXPECT_FALSE(w.edicion->isEnabled());
    EXPECT_EQ(w.records(), &w.Modulo().ViajesGridLineas());
    // One row per line: trip 1 appears twice, while trips 3 and 4 are gone because they have no
    // lines.
    EXPECT_EQ(claves(*w.records()), (QStringList{"2031/1", "2031/1"}));
    w.EstableceDetalle(false);
    EXPECT_EQ(w.records(), &w.Modulo().ViajesGrid());
    // A company that asks for narrower queries.
    ajusta([](TAjustesEmpresa& e) { e.EmpresaGridSimpleEmpresasCD = true; });
    // With the setting on, a query over all years without dates is refused: RefrescarRejilla
    // returns false and the user is told to narrow it.
    w.anos->setCurrentIndex(w.anos->findText(QStringLiteral("Todos")));
    w.filtrarFecha->setChecked(false);
    EXPECT_FALSE(w.RefrescarRejilla());
    EXPECT_EQ(dialogs.texts().last(), QStringLiteral("Debe utilizar una consulta de transportes más concreta."));
}

TEST_F(ListaViajes, SinTipoDeFechaNoSeFiltraPorFechas)
{
    viajesDePrueba();
    // Set before the window is built, because its date type box starts from this setting. With 0
    // no type is selected.
    ajusta([](TAjustesEmpresa& e) { e.EmpresaViajeFiltroFecha = 0; });
    TfrmViajesPrincipal w(sesion);
    EXPECT_EQ(w.tipoFecha->currentIndex(), -1);
    w.anos->setCurrentIndex(w.anos->findText(QStringLiteral("2031")));
    // A range that holds none of the test trips, with the date filter still checked. All three are
    // listed, so without a date type the bounds are not applied.
    w.desde->setDate(QDate(2000, 1, 1));
    w.hasta->setDate(QDate(2000, 1, 1));
    ASSERT_TRUE(w.filtrarFecha->isChecked());
    ASSERT_TRUE(w.RefrescarRejilla());
    EXPECT_EQ(claves(*w.records()), (QStringList{"2031/3", "2031/2", "2031/1"}));
}

TEST_F(ListaViajes, EstadosAnuladosOcultosLeyendoBajoDemanda)
{
    // 450 trips of a year of their own: every third cancelled, every seventh other one without a state.
    exec("INSERT INTO TRANSPESTADO (CODIGO, NOMBRE, CANCELADO) VALUES (91, 'Anulado de prueba', 1)");
    exec("INSERT INTO TRANSPESTADO (CODIGO, NOMBRE, CANCELADO) VALUES (92, 'En curso de prueba', 0)");
    // The block contains semicolons, so the terminator is changed to "^" around it. Of 450 trips,
    // 150 are multiples of 3 and cancelled. Of the other 300, 43 are multiples of 7 and have no
    // state (64 multiples of 7 less 21 of 21), which leaves 257 in state 92.
    db::ScriptRunner::run(database.connection(), QStringLiteral(
        "SET TERM ^ ;\nEXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 450) DO BEGIN "
        "INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, FECHA, ESTADO) VALUES (1, 2032, :I, '2032-01-01', "
        "CASE WHEN MOD(:I, 3) = 0 THEN 91 WHEN MOD(:I, 7) = 0 THEN NULL ELSE 92 END); I = I + 1; END END^\nSET TERM ; ^\n"));
    // Read before the window is built, since the window needs the catalogue to know that state 91
    // counts as cancelled and has to be hidden.
    const EstadosDeLaEmpresa estilos(database.connection());
    QStringList visibles, todos;
    for (int i = 450; i >= 1; --i) {
        todos << QStringLiteral("2032/%1").arg(i);
        if (i % 3 != 0) visibles << QStringLiteral("2032/%1").arg(i);
    }
    TfrmViajesPrincipal w(sesion);
    w.anos->setCurrentIndex(w.anos->findText(QStringLiteral("2032")));
    w.filtrarFecha->setChecked(false);
    ASSERT_TRUE(w.RefrescarRejilla());
    // The user's filter as before, but the list is still read a page at a time.
    const widgets::GridFilter f = w.grid()->filter();
    // The hiding appears as a normal filter condition on the column, which the user can see and
    // clear. It excludes the cancelled codes and does not include the others, so trips without a
    // state stay.
    ASSERT_TRUE(f.active);
    ASSERT_EQ(f.conditions.size(), 1);
    EXPECT_EQ(f.conditions[0].field, QStringLiteral("ESTADO"));
    EXPECT_FALSE(f.conditions[0].include);
    EXPECT_TRUE(f.conditions[0].values.contains(QVariant(91)));
    // Rows still waiting to be read show that the condition is applied by the statement. A filter
    // worked out in the grid would have had to read the list to its end.
    EXPECT_TRUE(w.records()->canFetchMore());
    // The footer's count from the database: the year's trips but the cancelled ones.
    w.PonPie();
    EXPECT_EQ(w.grid()->footerText(QStringLiteral("CODIGO")), QString::fromUtf8("Órdenes: 300"));
    // Filling the footer must not read the rest of the list. This has to be checked before
    // `claves`, which reads it all.
    EXPECT_TRUE(w.records()->canFetchMore());
    EXPECT_EQ(claves(*w.records()), visibles) << "cancelled trips left out, trips without a state kept";
    EXPECT_EQ(w.grid()->footerText(QStringLiteral("CODIGO")), QString::fromUtf8("Órdenes: 300"));
    EXPECT_EQ(w.grid()->shownRowCount(), visibles.size());
    // Clearing the filter shows them; the same filter again hides them.
    w.grid()->clearFilter();
    // Clearing the filter brings back the 450 rows, so the statement's condition goes away along
    // with the grid's.
    EXPECT_EQ(claves(*w.records()), todos);
    EXPECT_EQ(w.grid()->shownRowCount(), todos.size());
    // The same exclusion set by hand is again passed to the statement: the records, and not just
    // the rows shown, lack the cancelled trips.
    w.grid()->filterColumn(QStringLiteral("ESTADO"), {91}, false);
    EXPECT_EQ(claves(*w.records()), visibles);
    EXPECT_EQ(w.grid()->shownRowCount(), visibles.size());
    // A state picked in the column's filter is the grid's own.
    w.grid()->clearFilter();
    w.grid()->filterColumnValue(QStringLiteral("ESTADO"), 91, true);
    // A third of 450. Here only the rows shown are counted, because this kind of filter works on
    // the grid over the records.
    EXPECT_EQ(w.grid()->shownRowCount(), 150);
}

// The state column shows the state's name, as the catalogue names it now; a code no state has
// shows as it is, and a trip without state shows nothing.
TEST_F(ListaViajes, ElEstadoSeMuestraPorSuNombre)
{
    viajesDePrueba();
    exec("UPDATE OR INSERT INTO TRANSPESTADO (CODIGO, NOMBRE) VALUES (941, 'Entregado de prueba') MATCHING (CODIGO)");
    exec("UPDATE VIAJES SET ESTADO = 941 WHERE EMPRESA = 1 AND ANO = 2031 AND CODIGO = 1");
    // No state has code 949, so its cell must fall back to the code itself.
    exec("UPDATE VIAJES SET ESTADO = 949 WHERE EMPRESA = 1 AND ANO = 2031 AND CODIGO = 2");
    exec("UPDATE VIAJES SET ESTADO = NULL WHERE EMPRESA = 1 AND ANO = 2031 AND CODIGO = 3");
    const EstadosDeLaEmpresa estilos(database.connection());
    TfrmViajesPrincipal w(sesion);
    w.anos->setCurrentIndex(w.anos->findText(QStringLiteral("2031")));
    w.filtrarFecha->setChecked(false);
    ASSERT_TRUE(w.RefrescarRejilla());
    w.records()->fetchAll();
    // Finds the trip by its code among the rows shown and returns the text of its state cell. The
    // marker for a missing row keeps that case apart from the empty text of a trip without a
    // state.
    auto estadoDe = [&](int codigo) {
        for (int i = 0; i < w.grid()->shownRowCount(); ++i)
            if (w.grid()->cellValue(i, QStringLiteral("CODIGO")).toInt() == codigo) return w.grid()->shownText(i, QStringLiteral("ESTADO"));
        return QStringLiteral("<sin fila>");
    };
    EXPECT_EQ(estadoDe(1), QStringLiteral("Entregado de prueba"));
    EXPECT_EQ(estadoDe(2), QStringLiteral("949"));
    EXPECT_EQ(estadoDe(3), QString());
    // The value stays the code: the filter and the edit mode work on it.
    EXPECT_EQ(columnaDe(*w.records(), 1, "ESTADO").toInt(), 941);
    // Only the catalogue is read again after the name changes, not the list. The new name must
    // appear all the same, because the cell looks it up when it is shown.
    exec("UPDATE TRANSPESTADO SET NOMBRE = 'Entregado al cliente' WHERE CODIGO = 941");
    masterdata::EstilosTransporte().Refresca(database.connection());
    EXPECT_EQ(estadoDe(1), QStringLiteral("Entregado al cliente"));
}

// Over every year the footer's figures come from year ranges read side by side: the same
// figures, to the cent, as the rows summed once all are read.
TEST_F(ListaViajes, PieDeTodosLosAnosPorPartesExacto)
{
    // 480 trips over the eight years from 2033 to 2040, 60 in each. The amounts have cents and
    // each fifth commission is null, so a rounding slip or a mishandled null in one of the parts
    // would change a sum.
    db::ScriptRunner::run(database.connection(), QStringLiteral(
        "SET TERM ^ ;\nEXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 480) DO BEGIN "
        "INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, FECHA, TOTAL, BASEIMPONIBLE, COMISIONTRANSPORTISTA, KMVACIO) VALUES "
        "(1, 2033 + MOD(:I, 8), :I, '2033-01-01', :I * 1.37 + 0.01, :I * 1.13, IIF(MOD(:I, 5) = 0, NULL, :I * 0.07), MOD(:I, 11)); "
        "I = I + 1; END END^\nSET TERM ; ^\n"));
    TfrmViajesPrincipal w(sesion);
    w.anos->setCurrentIndex(w.anos->findText(QStringLiteral("Todos")));
    w.filtrarFecha->setChecked(false);
    ASSERT_TRUE(w.RefrescarRejilla());
    // There must be rows left to read. Otherwise the footer could be summed from the rows and the
    // comparison below would prove nothing.
    ASSERT_TRUE(w.records()->canFetchMore());
    QList<int> anos;
    for (int i = 0; i < w.anos->count(); ++i)
        if (bool ok = false; w.anos->itemText(i).toInt(&ok), ok) anos << w.anos->itemText(i).toInt();
    // The parts are cut from consecutive years, so these go in ascending order.
    std::sort(anos.begin(), anos.end());
    const QList<QVariantMap> partes = TDMViajes::PartesPieLista(w.records()->readParameters(), anos, 4);
    ASSERT_EQ(partes.size(), 4);
    // The first part has no lower bound and the last no upper one, so a trip with a year missing
    // from the box still falls into a part.
    EXPECT_TRUE(partes.first().value(QStringLiteral("PARTEANODESDE")).isNull());
    EXPECT_TRUE(partes.last().value(QStringLiteral("PARTEANOHASTA")).isNull());
    // Each part begins the year after the one before it ends. A gap would lose trips and an
    // overlap would count them twice.
    for (int i = 1; i < partes.size(); ++i)
        EXPECT_EQ(partes[i].value(QStringLiteral("PARTEANODESDE")).toInt(), partes[i - 1].value(QStringLiteral("PARTEANOHASTA")).toInt() + 1);
    // A year chosen is one read, not parts.
    QVariantMap conAno = w.records()->readParameters();
    conAno.insert(QStringLiteral("ANO"), 2034);
    EXPECT_TRUE(TDMViajes::PartesPieLista(conAno, anos, 4).isEmpty());

    w.PonPie();
    const QStringList campos = {QStringLiteral("CODIGO"), QStringLiteral("TOTAL"), QStringLiteral("BASEIMPONIBLE"),
                                QStringLiteral("COMISIONTRANSPORTISTA"), QStringLiteral("KMVACIO")};
    QStringList deLaBase;
    // These texts are taken while the list is only partly read. The same columns are taken again
    // after `fetchAll`, when the rows themselves can be summed, and the two lists must be equal.
    for (const QString& c : campos) deLaBase << w.grid()->footerText(c);
    EXPECT_TRUE(w.records()->canFetchMore()) << "figures from the database";
    // Cancelled trips are hidden and so not counted. The test for null is needed because NOT IN
    // gives no true result for a null state, and trips without a state are listed.
    EXPECT_EQ(deLaBase.first(),
              QString::fromUtf8("Órdenes: ") + QString::number(scalar("SELECT COUNT(*) FROM VIAJES WHERE EMPRESA = 1 AND (ESTADO IS NULL OR ESTADO NOT IN "
                                                                 "(SELECT CODIGO FROM TRANSPESTADO WHERE CANCELADO = 1))").toInt()));
    w.records()->fetchAll();
    QStringList deLasFilas;
    for (const QString& c : campos) deLasFilas << w.grid()->footerText(c);
    EXPECT_EQ(deLaBase, deLasFilas);
}

TEST_F(ListaViajes, ImportesDeOtrosUsuariosEnBlanco)
{
    viajesDePrueba();
    exec("UPDATE VIAJES SET USUARIO = 7 WHERE EMPRESA = 1 AND ANO = 2031 AND CODIGO = 1");
    exec("UPDATE VIAJES SET USUARIO = 8, USUARIOCOMPARTIDO = 7 WHERE EMPRESA = 1 AND ANO = 2031 AND CODIGO = 2");
    exec("UPDATE VIAJES SET USUARIO = 8 WHERE EMPRESA = 1 AND ANO = 2031 AND CODIGO = 3");
    // The commissions become 10, 20 and 40. User 7 may see trips 1 and 2, which add up to 30, and
    // the three together make 70, so the footer shows at once whether trip 3 was counted.
    exec("UPDATE VIAJES SET COMISIONTRANSPORTISTA = CODIGO * 10 + CASE WHEN CODIGO = 3 THEN 10 ELSE 0 END "
         "WHERE EMPRESA = 1 AND ANO = 2031");
    sesion.Usuario = 7;
    // In this mode the three trips are listed for user 7. The test is about blank amounts, not
    // missing rows.
    sesion.ModoViajes = TModoSeguridadViajes::mvDelegacion;
    // The permission that would show other users' margins is denied, so the company setting
    // changed in the loop decides alone.
    sesion.EstableceSeguridad(std::make_unique<SinPermisos>(QStringList{"VerMargenDeTodos"}));
    ajusta([](TAjustesEmpresa& e) {
        e.EmpresaViajeMostrarMargenOtros = false;
        e.EmpresaViajePermisoMargen = QStringLiteral("VerMargenDeTodos");
        e.EmpresaViajePermisoVerTodos = QStringLiteral("VerTodos");
    });
    for (const bool otros : {false, true}) {
        // Changed before the window of this round is built, so that each window starts with its
        // own setting.
        ajusta([otros](TAjustesEmpresa& e) { e.EmpresaViajeMostrarMargenOtros = otros; });
        TfrmViajesPrincipal w(sesion);
        w.anos->setCurrentIndex(w.anos->findText(QStringLiteral("2031")));
        w.filtrarFecha->setChecked(false);
        ASSERT_TRUE(w.RefrescarRejilla());
        ASSERT_EQ(claves(*w.records()), (QStringList{"2031/3", "2031/2", "2031/1"}));
        EXPECT_EQ(w.MargenVisible(), otros);
        // OcultaEconomicos takes a row of the record set. Row 0 is trip 3, because the list is in
        // descending order, and the ASSERT on the keys above makes sure of it.
        EXPECT_EQ(w.OcultaEconomicos(0), !otros) << otros;   // another user's
        EXPECT_FALSE(w.OcultaEconomicos(1));                   // shared with the user
        EXPECT_FALSE(w.OcultaEconomicos(2));                   // the user's own
        // The footer's economic sums leave out the rows shown blank; the others count them all.
        w.PonPie();
        EXPECT_EQ(w.grid()->footerText(QStringLiteral("COMISIONTRANSPORTISTA")), otros ? QStringLiteral("70,00") : QStringLiteral("30,00"));
        // The total is not among the columns left blank, so it is 100,00 in both rounds.
        EXPECT_EQ(w.grid()->footerText(QStringLiteral("TOTAL")), QStringLiteral("100,00"));
    }
}

// Each economic-information policy withholds its columns in its own view only, and a policy
// granted again gives them back.
TEST_F(ListaViajes, PoliticasDeInformacionEconomica)
{
    viajesDePrueba();
    TfrmViajesPrincipal w(sesion);
    w.anos->setCurrentIndex(w.anos->findText(QStringLiteral("2031")));
    w.filtrarFecha->setChecked(false);
    ASSERT_TRUE(w.RefrescarRejilla());
    widgets::GridView* g = w.grid();
    // Builds a rule that hides one named component when the permission "VerImportes" is missing.
    // `niega` and `concede` then answer for the permission, without any user or stored policy.
    const auto regla = [](const char* componente) {
        return TReglaPermiso{QStringLiteral("VerImportes"), QString(), {QString::fromLatin1(componente)}, TAccionPermiso::Ocultar};
    };
    const QList<TReglaPermiso> viaje = {regla("TransportesInfoEconomicaRejilla")};
    const QList<TReglaPermiso> lineas = {regla("TransportesInfoEconomicaRejillaLineas")};
    const auto niega = [](const QString&) { return false; };
    const auto concede = [](const QString&) { return true; };

    AplicaPoliticaFormulario(&w, viaje, niega);
    for (const char* c : {"BASEIMPONIBLE", "TOTAL", "MARGEN", "COMISIONTRANSPORTISTA", "TOTALTRANSPORTISTADIVISA"})
        EXPECT_TRUE(g->isWithheld(QString::fromLatin1(c))) << c;
    // The policy withholds the economic columns and no others: the trip's number has to stay.
    EXPECT_FALSE(g->isWithheld(QStringLiteral("CODIGO")));
    // Applying the same rules with the permission granted lifts what the earlier call withheld, so
    // a window need not be built again when rights change.
    AplicaPoliticaFormulario(&w, viaje, concede);
    EXPECT_FALSE(g->isWithheld(QStringLiteral("BASEIMPONIBLE")));
    AplicaPoliticaFormulario(&w, lineas, niega);
    EXPECT_FALSE(g->isWithheld(QStringLiteral("TOTALTRANSPORTISTADIVISA"))) << "the lines policy in the trip view";

    // The same window and grid now show the lines. The policy is applied again after the switch,
    // as its columns are looked up in the view being shown.
    w.EstableceDetalle(true);
    AplicaPoliticaFormulario(&w, lineas, niega);
    EXPECT_TRUE(g->isWithheld(QStringLiteral("IMPORTE")));
    EXPECT_TRUE(g->isWithheld(QStringLiteral("TOTALTRANSPORTISTA")));
    // Replaces the lines policy applied just before. Its rule is no longer in the list and the
    // trip's rule does not act in this view, so the line amounts are available again.
    AplicaPoliticaFormulario(&w, viaje, niega);
    EXPECT_FALSE(g->isWithheld(QStringLiteral("IMPORTE"))) << "the trip policy in the lines view";
    w.EstableceDetalle(false);
    EXPECT_FALSE(g->isWithheld(QStringLiteral("BASEIMPONIBLE")));
}

// Filtering the user's name also takes the trips the user shares; a view without both name
// columns refuses the filter.
TEST_F(ListaViajes, FiltroPorNombreDeUsuarioIncluyeCompartidos)
{
    viajesDePrueba();
    exec("INSERT INTO SEGURIDADUSERS (USERID, LOGINNAME, FULLNAME) VALUES (7, 'ana', 'Ana Ruiz')");
    exec("INSERT INTO SEGURIDADUSERS (USERID, LOGINNAME, FULLNAME) VALUES (8, 'luis', 'Luis Gil')");
    // Ana owns trip 1 and shares trip 2, which belongs to Luis along with trip 3. Trip 2 should
    // therefore turn up under either name.
    exec("UPDATE VIAJES SET USUARIO = 7 WHERE EMPRESA = 1 AND ANO = 2031 AND CODIGO = 1");
    exec("UPDATE VIAJES SET USUARIO = 8, USUARIOCOMPARTIDO = 7 WHERE EMPRESA = 1 AND ANO = 2031 AND CODIGO = 2");
    exec("UPDATE VIAJES SET USUARIO = 8 WHERE EMPRESA = 1 AND ANO = 2031 AND CODIGO = 3");
    TfrmViajesPrincipal w(sesion);
    w.anos->setCurrentIndex(w.anos->findText(QStringLiteral("2031")));
    w.filtrarFecha->setChecked(false);
    ASSERT_TRUE(w.RefrescarRejilla());
    widgets::GridView* g = w.grid();
    const auto mostradas = [g] {
        QStringList out;
        for (int i = 0; i < g->shownRowCount(); ++i) {
            // With a filter on, the row on screen and the row in the record set differ, so the
            // position is translated before the value is read. The result is sorted, which makes
            // the checks independent of the list's order.
            const int f = g->recordRowAt(i);
            out << g->records()->valueAt(f, g->columnOf(QStringLiteral("CODIGO"))).toString();
        }
        out.sort();
        return out;
    };
    g->filterColumnValue(QStringLiteral("USUARIONOMBRE"), QStringLiteral("Ana Ruiz"), true);
    EXPECT_EQ(mostradas(), (QStringList{"1", "2"}));
    g->clearFilter();
    // Luis owns trips 2 and 3, so both appear. That trip 2 is shared with Ana does not take it
    // away from him.
    g->filterColumnValue(QStringLiteral("USUARIONOMBRE"), QStringLiteral("Luis Gil"), true);
    EXPECT_EQ(mostradas(), (QStringList{"2", "3"}));
    // Excluding a name keeps its plain meaning.
    g->clearFilter();
    g->filterColumnValue(QStringLiteral("USUARIONOMBRE"), QStringLiteral("Luis Gil"), false);
    EXPECT_EQ(mostradas(), QStringList{"1"});

    // Built by hand because FiltroUsuario takes the filter directly. It has the single condition
    // that the column's own menu would create.
    widgets::GridFilter f;
    f.active = true;
    f.conditions << widgets::GridCondition{QStringLiteral("USUARIONOMBRE"), {QStringLiteral("Ana Ruiz")}, true, {}, {}};
    w.EstableceDetalle(true);
    // The refusal can be tested only if the lines view really lacks the shared user's column. With
    // the column present this part does nothing.
    if (g->columnOf(QStringLiteral("USUARIOCOMPARTIDONOMBRE")) < 0) {
        try {
            (void)w.FiltroUsuario(f);
            ADD_FAILURE() << "no error without the shared user's column";
        } catch (const EVelmora& e) {
            EXPECT_EQ(e.message(), QStringLiteral("No se han encontrado las columnas para filtrar el campo usuario."));
        }
    }
}

TEST_F(ListaViajes, ColoresDeFila)
{
    viajesDePrueba();
    // Only the first of trip 1's two lines is invoiced, which makes the trip half invoiced. The
    // later UPDATE covers both lines and moves it to fully invoiced.
    exec("UPDATE VIAJESLINEAS SET FACTURAANO = 2031, FACTURASERIE = 'A', FACTURANUMERO = 1 WHERE EMPRESA = 1 AND ANO = 2031 AND CODVIAJE = 1 AND NUMEROLINEA = 1");
    TfrmViajesPrincipal w(sesion);
    w.anos->setCurrentIndex(w.anos->findText(QStringLiteral("2031")));
    w.filtrarFecha->setChecked(false);
    ASSERT_TRUE(w.RefrescarRejilla());
    ASSERT_EQ(claves(*w.records()), (QStringList{"2031/3", "2031/2", "2031/1"}));
    // Default options, to compare with the colours of a window for which this test has stored
    // none.
    const TOpcionesListaViajes o;
    // Trip 1: one of two lines invoiced; trips 2 and 3: nothing valued.
    EXPECT_EQ(w.EstiloFila(2).background, ColorDeEntero(o.ColorSemiFacturado));
    EXPECT_EQ(w.EstiloFila(1).background, ColorDeEntero(o.ColorSinValorar));
    EXPECT_EQ(w.EstiloFila(0).background, ColorDeEntero(o.ColorSinValorar));
    exec("UPDATE VIAJESLINEAS SET FACTURAANO = 2031, FACTURASERIE = 'A', FACTURANUMERO = 1 WHERE EMPRESA = 1 AND ANO = 2031 AND CODVIAJE = 1");
    // The style is worked out from what the list has read about the lines, so the newly invoiced
    // line shows only after a refresh.
    w.RefrescarRejilla();
    EXPECT_EQ(w.EstiloFila(2).background, ColorDeEntero(o.ColorFacturado));
    // EstiloFila takes a record's row and the grid's `rowStyle` a row on screen, so the position
    // is converted. Both must give the same colour.
    EXPECT_EQ(w.grid()->rowStyle(w.grid()->shownRowOf(2)).background, ColorDeEntero(o.ColorFacturado));
}

TEST_F(ListaViajes, EdicionEnRejillaSeGuarda)
{
    viajesDePrueba();
    TfrmViajesPrincipal w(sesion);
    w.anos->setCurrentIndex(w.anos->findText(QStringLiteral("2031")));
    w.filtrarFecha->setChecked(false);
    ASSERT_TRUE(w.RefrescarRejilla());
    // Values can be changed in the grid only between this call and the one with `false`, which
    // writes them.
    ASSERT_TRUE(w.EstableceEdicion(true));
    db::RecordSet& g = *w.records();
    // Makes trip 2 the current record, which is the one that `setValue` changes.
    ASSERT_TRUE(g.locate({{"ANO", 2031}, {"CODIGO", 2}}));
    g.setValue("CONTENEDOR", QStringLiteral("NUEVO123"));
    // Marking the paperwork as returned also has to stamp today's date in
    // FECHADEVOLUCIONDOCUMENTACION, which the test checks without ever setting it.
    g.setValue("DOCUMENTACIONDEVUELTA", 1);
    // Not written until the mode is released.
    EXPECT_EQ(scalar("SELECT CONTENEDOR FROM VIAJES WHERE EMPRESA = 1 AND ANO = 2031 AND CODIGO = 2").toString(), QStringLiteral("TGHU2"));
    // Releasing the mode writes the changes. The return value is asserted, so a refused save stops
    // the test here and not at the comparisons below.
    ASSERT_TRUE(w.EstableceEdicion(false));
    EXPECT_EQ(scalar("SELECT CONTENEDOR FROM VIAJES WHERE EMPRESA = 1 AND ANO = 2031 AND CODIGO = 2").toString(), QStringLiteral("NUEVO123"));
    EXPECT_EQ(scalar("SELECT CAST(FECHADEVOLUCIONDOCUMENTACION AS DATE) FROM VIAJES WHERE EMPRESA = 1 AND ANO = 2031 AND CODIGO = 2").toDate(),
              reloj::hoy());
    // The other company's trip is untouched.
    EXPECT_EQ(scalar("SELECT CONTENEDOR FROM VIAJES WHERE EMPRESA = 2 AND ANO = 2031 AND CODIGO = 1").toString(), QStringLiteral("MSKU1"));
}

TEST_F(ListaViajes, EstadoConValoracionDelTransportista)
{
    viajesDePrueba();
    const int transportista = scalar("SELECT MIN(CODIGO) FROM TRANSPORTISTAS WHERE EMPRESA = 1").toInt();
    // The rating is about a carrier, so the trip needs one. Trip 2 of the fixture has none of its
    // own.
    exec("UPDATE VIAJES SET CODTRANSPORTISTA = :T WHERE EMPRESA = 1 AND ANO = 2031 AND CODIGO = 2", {{"T", transportista}});
    exec("INSERT INTO TRANSPESTADO (CODIGO, NOMBRE, CALIDADTRANSPORTISTA) VALUES (901, 'Entregado', 1)");
    // State 901 asks for a rating of the carrier and 902 does not. That flag is what separates the
    // two changes tried below.
    exec("INSERT INTO TRANSPESTADO (CODIGO, NOMBRE, CALIDADTRANSPORTISTA) VALUES (902, 'En ruta', 0)");
    // "CalidadAdmin" is withheld, so the user is held to the rule that the rating must be given.
    sesion.EstableceSeguridad(std::make_unique<SinPermisos>(QStringList{"CalidadAdmin"}));
    TfrmViajesPrincipal w(sesion);
    w.anos->setCurrentIndex(w.anos->findText(QStringLiteral("2031")));
    w.filtrarFecha->setChecked(false);
    ASSERT_TRUE(w.RefrescarRejilla());
    ASSERT_TRUE(w.EstableceEdicion(true));
    db::RecordSet& g = *w.records();
    ASSERT_TRUE(g.locate({{"ANO", 2031}, {"CODIGO", 2}}));
    int valoraciones = 0;
    // Takes the place of running the dialog modally, which would block the test. It counts the
    // calls and closes the window without a rating.
    w.ejecuta = [&](QDialog& d) {
        ++valoraciones;
        d.reject();  // left unrated
        return int(QDialog::Rejected);
    };
    EXPECT_THROW(g.setValue("ESTADO", 901), db::Refused);
    // The dialog was offered once and left unanswered, and the change of state was refused with an
    // exception. The edit mode stays on, so another state can still be chosen.
    EXPECT_EQ(valoraciones, 1);
    g.setValue("ESTADO", 902);   // a state without rating
    ASSERT_TRUE(w.EstableceEdicion(false));
    EXPECT_EQ(scalar("SELECT ESTADO FROM VIAJES WHERE EMPRESA = 1 AND ANO = 2031 AND CODIGO = 2").toInt(), 902);
    // State 902 was stored without the dialog having opened again.
    EXPECT_EQ(valoraciones, 1);
}

TEST_F(ListaViajes, EliminarRespetaFacturasYSeleccionMultiple)
{
    viajesDePrueba();
    // The invoice reference is what should protect trip 1. Trip 3 has none and can be deleted.
    exec("UPDATE VIAJES SET FACTURAS = '2031/A/1' WHERE EMPRESA = 1 AND ANO = 2031 AND CODIGO = 1");
    // Deleting is allowed in general but not several at a time, so the first attempt fails because
    // of the selection and not for lack of permission.
    ajusta([](TAjustesEmpresa& e) {
        e.EmpresaViajeEliminar = true;
        e.EmpresaViajesPermitirEliminarMultiple = false;
    });
    TfrmViajesPrincipal w(sesion);
    w.anos->setCurrentIndex(w.anos->findText(QStringLiteral("2031")));
    w.filtrarFecha->setChecked(false);
    ASSERT_TRUE(w.RefrescarRejilla());
    // Counts in the database and not in the grid, so a row that merely disappeared from view would
    // not pass for a deleted one.
    const auto cuenta = [&] { return scalar("SELECT COUNT(*) FROM VIAJES WHERE EMPRESA = 1 AND ANO = 2031").toInt(); };
    // Several selected without the company's leave.
    w.grid()->selectAll();
    w.Elimina();
    EXPECT_EQ(dialogs.texts().last(), QStringLiteral("No se pueden eliminar múltiples transportes."));
    EXPECT_EQ(cuenta(), 3);
    // An invoiced trip stays, with its lines.
    ASSERT_TRUE(w.focusKey({{"EMPRESA", 1}, {"ANO", 2031}, {"CODIGO", 1}}));
    dialogs.answer(6);
    // The question would be answered with "Yes", and still neither the trip nor its two lines may
    // go.
    w.Elimina();
    EXPECT_EQ(cuenta(), 3);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM VIAJESLINEAS WHERE EMPRESA = 1 AND ANO = 2031 AND CODVIAJE = 1").toInt(), 2);
    // "No" keeps it; "Yes" deletes it.
    ASSERT_TRUE(w.focusKey({{"EMPRESA", 1}, {"ANO", 2031}, {"CODIGO", 3}}));
    dialogs.answer(7);
    w.Elimina();
    EXPECT_EQ(cuenta(), 3);
    EXPECT_TRUE(dialogs.texts().contains(QStringLiteral("¿Seguro que desea eliminar el transporte seleccionado?")));
    // The trip is focused again before the second attempt, so that the delete acts on trip 3
    // wherever the refused one left the focus.
    ASSERT_TRUE(w.focusKey({{"EMPRESA", 1}, {"ANO", 2031}, {"CODIGO", 3}}));
    dialogs.answer(6);
    w.Elimina();
    EXPECT_EQ(cuenta(), 2);
    // The list was read again after the delete, so it agrees with the database without a call to
    // RefrescarRejilla.
    EXPECT_EQ(claves(*w.records()), (QStringList{"2031/2", "2031/1"}));
}

TEST_F(ListaViajes, EliminarConAutorizacionDeOtroUsuario)
{
    viajesDePrueba();
    // Permissions are checked against the session's user only in a session that has one, so
    // internal security and user 7 are set up first.
    sesion.ModoSeguridad = TModoSeguridad::msInterno;
    sesion.Usuario = 7;
    ajusta([](TAjustesEmpresa& e) {
        e.EmpresaViajeEliminar = true;
        e.EmpresaViajePermisoEliminar = QStringLiteral("BorrarViajes");
    });
    const auto cuenta = [&] { return scalar("SELECT COUNT(*) FROM VIAJES WHERE EMPRESA = 1 AND ANO = 2031").toInt(); };
    // User 8 may not delete and user 9 may. 8 goes first because both rounds focus trip 3, which
    // the second one deletes.
    for (const int entra : {8, 9}) {
        auto seguridad = std::make_unique<SeguridadAutoriza>(entra, 9);
        // Ownership passes to the session on the next line, so the counter is read through this
        // pointer. It stays valid until the session is given another security object in the
        // following round.
        SeguridadAutoriza* s = seguridad.get();
        sesion.EstableceSeguridad(std::move(seguridad));
        TfrmViajesPrincipal w(sesion);
        w.anos->setCurrentIndex(w.anos->findText(QStringLiteral("2031")));
        w.filtrarFecha->setChecked(false);
        ASSERT_TRUE(w.RefrescarRejilla());
        ASSERT_TRUE(w.focusKey({{"EMPRESA", 1}, {"ANO", 2031}, {"CODIGO", 3}}));
        // Ticks the box "Autorizar eliminación", which leads to the log-in of another user.
        dialogs.checkNext(true);
        w.Elimina();
        EXPECT_EQ(dialogs.checkBoxes.last().caption, QStringLiteral("Autorizar eliminación"));
        // Whoever was logged in to authorize, the session must be back with user 7 afterwards, and
        // put back exactly once. Otherwise the rest of the work would run under the wrong user.
        EXPECT_EQ(sesion.Usuario, 7);
        EXPECT_EQ(s->restablecidos, 1);
        // With user 9 one of the three trips is gone. With user 8 the authorization fails and the
        // three remain.
        EXPECT_EQ(cuenta(), entra == 9 ? 2 : 3) << entra;
    }
}

TEST_F(ListaViajes, VistasDelUsuario)
{
    {
        // Views belong to a user, so in a session without one the panel has nothing to offer and
        // is hidden. The block destroys this window before a user is set.
        TfrmViajesPrincipal w(sesion);   // nobody logged in
        EXPECT_TRUE(w.panelVistas->isHidden());
    }
    sesion.Usuario = 7;
    // Of the four rows, only 1 and 4 belong to user 7 and to this window's grid. Row 2 is another
    // user's and row 3 is for the customers' grid.
    const char* alta = "INSERT INTO USUARIOGRIDVIEW (EMPRESA, CODIGO, USERID, GRID, VISTA) VALUES (:E, :C, :U, :G, :V)";
    exec(alta, {{"E", 1}, {"C", 1}, {"U", 7}, {"G", "frmViajesPrincipal.cxGrid"}, {"V", "Pendientes"}});
    exec(alta, {{"E", 1}, {"C", 2}, {"U", 8}, {"G", "frmViajesPrincipal.cxGrid"}, {"V", "De otro"}});
    exec(alta, {{"E", 1}, {"C", 3}, {"U", 7}, {"G", "frmClientesPrincipal.cxGrid"}, {"V", "Otra rejilla"}});
    exec(alta, {{"E", 1}, {"C", 4}, {"U", 7}, {"G", "frmViajesPrincipal.cxGrid"}, {"V", "Contenedores"}});
    TfrmViajesPrincipal w(sesion);
    EXPECT_FALSE(w.panelVistas->isHidden());
    QStringList nombres;
    for (int i = 0; i < w.vistas->count(); ++i) nombres << w.vistas->itemText(i);
    // Sorted by name after an empty entry that means no view, and not in the order of their codes.
    EXPECT_EQ(nombres, (QStringList{"", "Contenedores", "Pendientes"}));
    w.vistas->setCurrentIndex(1);
    // Position 1 is "Contenedores", stored under code 4. The button removes it from the table and
    // from the box, which keeps the empty entry and "Pendientes".
    w.panelVistas->eliminar->click();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM USUARIOGRIDVIEW WHERE CODIGO = 4").toInt(), 0);
    EXPECT_EQ(w.vistas->count(), 2);
    // Nothing chosen: nothing deleted.
    w.vistas->setCurrentIndex(0);
    w.panelVistas->eliminar->click();
    // Four rows were inserted and one deleted. The click on the empty entry took none, and the
    // rows of other users and grids are still there.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM USUARIOGRIDVIEW").toInt(), 3);
}

TEST_F(ListaViajes, MarcarComoFacturado)
{
    viajesDePrueba();
    TfrmViajesPrincipal w(sesion);
    w.anos->setCurrentIndex(w.anos->findText(QStringLiteral("2031")));
    w.filtrarFecha->setChecked(false);
    ASSERT_TRUE(w.RefrescarRejilla());
    ASSERT_TRUE(w.focusKey({{"EMPRESA", 1}, {"ANO", 2031}, {"CODIGO", 1}}));
    // Answers "Yes" to the question, whose text names the number of trips selected.
    dialogs.answer(6);
    w.MarcarComoFacturado();
    EXPECT_EQ(dialogs.texts().last(), QStringLiteral("¿Está seguro de que desea marcar 1 viaje(s) como facturado(s)?"));
    // Marking writes invoice number 0 into the lines of the trip, both of them here. The other
    // company has a line under the same year and trip number, and it must stay unmarked.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM VIAJESLINEAS WHERE EMPRESA = 1 AND ANO = 2031 AND CODVIAJE = 1 AND FACTURANUMERO = 0").toInt(), 2);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM VIAJESLINEAS WHERE EMPRESA = 2 AND FACTURANUMERO = 0").toInt(), 0);
    // "Enviar información" of the focused row.
    const QString texto = w.TextoInformacion();
    // Fields are given as "name: value", each closed by a carriage return, and the text ends with
    // four of them. The check is on characters because the text is passed on as it is.
    EXPECT_TRUE(texto.startsWith(QStringLiteral("Año: 2031\rCódigo: 1\r"))) << texto.toStdString();
    EXPECT_TRUE(texto.contains(QStringLiteral("Contenedor: MSKU1\r"))) << texto.toStdString();
    EXPECT_TRUE(texto.endsWith(QStringLiteral("\r\r\r\r")));
    // The hooks left unset keep their actions disabled.
    EXPECT_FALSE(w.copiar->isEnabled());
    EXPECT_FALSE(w.facturar->isEnabled());
}

TEST_F(ListaViajes, CapturaDeLaLista)
{
    // The states as the company load reads them: the list names them.
    const EstadosDeLaEmpresa estilos(database.connection());
    TfrmViajesPrincipal w(sesion);
    w.anos->setCurrentIndex(w.anos->findText(QStringLiteral("Todos")));
    w.filtrarFecha->setChecked(false);
    ASSERT_TRUE(w.RefrescarRejilla());
    EXPECT_GT(w.records()->rowCount(), 0);
    w.resize(1280, 640);
    w.show();
    // A window that is not yet on screen could be captured unpainted, so the test waits for it,
    // and then a little longer for the painting to settle.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QTest::qWait(100);
    const QImage foto = w.grab().toImage();
    // The pictures in the documentation are replaced only when the environment variable is set. A
    // normal run writes to the temporary folder and leaves the source tree unchanged.
    const QString salida = qEnvironmentVariableIsSet("VELMORA_UPDATE_SCREENSHOTS")
                               ? QStringLiteral(VELMORA_SOURCE_DIR "/docs/screenshots/viajes-lista.png")
                               : QDir::temp().filePath(QStringLiteral("viajes-lista.png"));
    QDir().mkpath(QFileInfo(salida).absolutePath());
    EXPECT_TRUE(foto.save(salida));
    // The state column by name, brought into view.
    const int estado = w.grid()->columnOf(QStringLiteral("ESTADO"));
    // The column index is used below to scroll, so a missing column has to stop the test here.
    ASSERT_GE(estado, 0);
    EXPECT_EQ(w.grid()->shownText(0, QStringLiteral("ESTADO")),
              masterdata::EstilosTransporte().NombreEstado(w.grid()->cellValue(0, QStringLiteral("ESTADO"))));
    // A state without a name would be shown as its number, so a digit at the front means that the
    // names were not found.
    EXPECT_FALSE(w.grid()->shownText(0, QStringLiteral("ESTADO")).front().isDigit()) << "the state shows its name";
    // The column may lie beyond the right edge, and `grab` captures only what is visible.
    w.grid()->scrollTo(w.grid()->model()->index(0, estado), QAbstractItemView::PositionAtCenter);
    QTest::qWait(100);
    const QString estados = qEnvironmentVariableIsSet("VELMORA_UPDATE_SCREENSHOTS")
                                ? QStringLiteral(VELMORA_SOURCE_DIR "/docs/screenshots/viajes-lista-estados.png")
                                : QDir::temp().filePath(QStringLiteral("viajes-lista-estados.png"));
    EXPECT_TRUE(w.grab().toImage().save(estados));
}

// The filter panels as each user left them: the second row's handle moved, the window closed
// and opened again; two users of one company keep theirs apart.
TEST_F(ListaViajes, PanelesDeFiltroPorUsuario)
{
    // Both search panels are switched on, which gives the second row two panels and a handle
    // between them to move.
    ajusta([](TAjustesEmpresa& e) {
        e.EmpresaViajeBuscadorCargaDescarga = true;
        e.EmpresaViajeBuscadorCliente = true;
    });
    sesion.ModoSeguridad = TModoSeguridad::msInterno;
    // The placements each user left, kept for comparison with what the reopened windows show.
    QMap<int, QMap<QString, widgets::FilterPanels::Placement>> guardado;
    for (const int usuario : {7, 8}) {
        sesion.Usuario = usuario;
        TfrmViajesPrincipal w(sesion);
        w.resize(1600, 640);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        ASSERT_TRUE(w.paneles->restored());
        // Taken before the handle is moved. Without it, a move that had no effect would still seem
        // to be restored correctly later.
        const auto antes = w.paneles->placements();
        for (const char* nombre : {"pnlAnos", "pnlFechas", "pnlVistas", "pnlLugares", "pnlTerceros"})
            EXPECT_TRUE(antes.contains(QString::fromLatin1(nombre))) << nombre;
        QSplitter* fila = w.paneles->row(1);
        const QList<int> tamanos = fila->sizes();
        const int total = tamanos[0] + tamanos[1];
        // The two users choose different shares: of 1200 pixels, user 7 gives the places 600 and
        // user 8 gives them 800. Equal shares could not show whose layout was read back.
        const int lugares = usuario == 7 ? total / 2 : total * 2 / 3;
        fila->setSizes({lugares, total - lugares});
        guardado[usuario] = w.paneles->placements();
        EXPECT_NE(guardado[usuario], antes);
        // The layout is stored when the window closes, so the close has to succeed before the
        // table is checked.
        EXPECT_TRUE(w.close());
    }
    EXPECT_NE(guardado[7], guardado[8]);
    // One row per user. A single row would mean that the second user had overwritten the first.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM USUARIOGRIDCONFIG WHERE GRID = 'frmViajesPrincipal.Paneles'").toInt(), 2);
    for (const int usuario : {8, 7}) {
        sesion.Usuario = usuario;
        TfrmViajesPrincipal w(sesion);
        // The same size as in the first round, as the panels' widths depend on the width of the
        // window.
        w.resize(1600, 640);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        EXPECT_EQ(w.paneles->placements(), guardado[usuario]) << usuario;
        // The second panel begins where the first one ends plus the width of the handle, which
        // checks the real geometry and not just that two stored values agree.
        EXPECT_EQ(w.paneles->placements().value(QStringLiteral("pnlTerceros")).left,
                  guardado[usuario].value(QStringLiteral("pnlLugares")).width + w.paneles->row(1)->handleWidth());
        EXPECT_TRUE(w.close());
    }
}

// The customer and carrier come from their search windows, the country from the countries'
// list; each choice reads the list again.
TEST_F(ListaViajes, BuscadoresDeClienteTransportistaYPais)
{
    viajesDePrueba();
    // The lowest customer code and the highest carrier code of the demo company. They are set on
    // different trips, so each search narrows the list to a different one.
    const int clienteViaje = scalar("SELECT MIN(CODIGO) FROM CLIENTES WHERE EMPRESA = 1").toInt();
    const int transportistaViaje = scalar("SELECT MAX(CODIGO) FROM TRANSPORTISTAS WHERE EMPRESA = 1").toInt();
    ASSERT_GT(clienteViaje, 0);
    ASSERT_GT(transportistaViaje, 0);
    exec("UPDATE VIAJES SET CODCLIENTE = :C, ORIGENPAISCODIGO = 'ES' WHERE EMPRESA = 1 AND ANO = 2031 AND CODIGO = 1", {{"C", clienteViaje}});
    exec("UPDATE VIAJES SET CODTRANSPORTISTA = :T, ORIGENPAISCODIGO = 'FR' WHERE EMPRESA = 1 AND ANO = 2031 AND CODIGO = 2",
         {{"T", transportistaViaje}});
    // The look-ups for parties and countries are in these two panels, which the settings show or
    // hide when the window is built.
    ajusta([](TAjustesEmpresa& e) {
        e.EmpresaViajeBuscadorCargaDescarga = true;
        e.EmpresaViajeBuscadorCliente = true;
    });
    TfrmViajesPrincipal w(sesion);
    w.anos->setCurrentIndex(w.anos->findText(QStringLiteral("2031")));
    w.filtrarFecha->setChecked(false);
    ASSERT_TRUE(w.RefrescarRejilla());
    ASSERT_EQ(claves(*w.records()), (QStringList{"2031/3", "2031/2", "2031/1"}));
    EXPECT_FALSE(w.cliente->Boton()->isHidden());
    EXPECT_FALSE(w.transportista->Boton()->isHidden());

    QStringList buscados;
    // Receives the search windows in place of a modal run and tells them apart by their class. The
    // titles are noted to check that each button opened its own window, once.
    w.ejecuta = [&](QDialog& d) {
        buscados << d.windowTitle();
        if (auto* c = qobject_cast<masterdata::TfrmClienteBusqueda*>(&d)) return eligeCliente(*c, clienteViaje);
        if (auto* t = qobject_cast<masterdata::TfrmTransportistasBusqueda*>(&d)) return eligeTransportista(*t, transportistaViaje);
        return int(QDialog::Rejected);
    };
    emit w.cliente->Boton()->clicked();
    // The look-up's value is the code as text, and the name is kept beside it. The list is already
    // filtered here, so the choice itself caused the reading.
    EXPECT_EQ(w.cliente->Value(), QString::number(clienteViaje));
    EXPECT_FALSE(w.cliente->Text().isEmpty()) << "the lookup shows the customer's name";
    EXPECT_EQ(claves(*w.records()), QStringList{"2031/1"});
    w.cliente->SetValue(QString());
    // Setting the value from code is followed by the signal that leaving the field would send, and
    // the list is then read without this filter. If the customer stayed, the carrier's search
    // would combine with it and find nothing.
    emit w.cliente->Edit()->editingFinished();
    emit w.transportista->Boton()->clicked();
    EXPECT_EQ(w.transportista->Value(), QString::number(transportistaViaje));
    EXPECT_EQ(claves(*w.records()), QStringList{"2031/2"});
    EXPECT_EQ(buscados, (QStringList{"Buscar cliente", "Buscar transportista"}));
    // A search closed without a choice keeps the lookup and the list.
    w.ejecuta = [](QDialog&) { return int(QDialog::Rejected); };
    // A rejected search returns false and changes nothing, so the carrier chosen before still
    // filters the list.
    EXPECT_FALSE(w.BuscaCliente());
    EXPECT_FALSE(w.BuscaTransportista());
    EXPECT_EQ(w.transportista->Value(), QString::number(transportistaViaje));
    EXPECT_EQ(claves(*w.records()), QStringList{"2031/2"});
    w.transportista->SetValue(QString());
    emit w.transportista->Edit()->editingFinished();

    // The country picked from the list by its name.
    ASSERT_TRUE(eligePorNombre(w.origenPais, QStringLiteral("Francia")));
    // Picking the entry by its name must leave the country's code as the value, because the trips
    // store "FR" and not "Francia".
    EXPECT_EQ(w.origenPais->Value(), QStringLiteral("FR"));
    EXPECT_EQ(claves(*w.records()), QStringList{"2031/2"});
    // Or typed as its code, the name shown beside it.
    w.origenPais->SetValue(QStringLiteral("ES"));
    emit w.origenPais->Edit()->editingFinished();
    EXPECT_EQ(w.origenPais->Text(), QStringLiteral("España"));
    EXPECT_EQ(claves(*w.records()), QStringList{"2031/1"});
    w.destinoPais->SetValue(QStringLiteral("PT"));
    emit w.destinoPais->Edit()->editingFinished();
    // The two countries combine: trip 1 leaves from "ES" but has no destination country, so
    // nothing is left.
    EXPECT_TRUE(claves(*w.records()).isEmpty());
}

// The list's per-trip reads need no sort a row: the first line's price is read by the procedure
// that reads the lines for the list (LINEASVIAJELISTA), along the lines' index in their order;
// the statement still reads the trips along their key.
TEST_F(ListaViajes, PrecioDePrimeraLineaSinOrdenarPorViaje)
{
    // The price is the first line's by order, then number; lines without an order come first.
    viajesDePrueba();
    exec("INSERT INTO VIAJESLINEAS (EMPRESA, ANO, CODVIAJE, NUMEROLINEA, ORDEN, IMPORTE) VALUES (1, 2031, 2, 1, 3, 11)");
    exec("INSERT INTO VIAJESLINEAS (EMPRESA, ANO, CODVIAJE, NUMEROLINEA, ORDEN, IMPORTE) VALUES (1, 2031, 2, 2, 1.5, 22)");
    exec("INSERT INTO VIAJESLINEAS (EMPRESA, ANO, CODVIAJE, NUMEROLINEA, ORDEN, IMPORTE) VALUES (1, 2031, 2, 3, 1.5, 33)");
    exec("INSERT INTO VIAJESLINEAS (EMPRESA, ANO, CODVIAJE, NUMEROLINEA, ORDEN, IMPORTE) VALUES (1, 2031, 3, 4, 2, 44)");
    exec("INSERT INTO VIAJESLINEAS (EMPRESA, ANO, CODVIAJE, NUMEROLINEA, ORDEN, IMPORTE) VALUES (1, 2031, 3, 5, NULL, 55)");
    exec("UPDATE VIAJESLINEAS SET ORDEN = 7, IMPORTE = 66 WHERE EMPRESA = 1 AND ANO = 2031 AND CODVIAJE = 1 AND NUMEROLINEA = 1");
    exec("UPDATE VIAJESLINEAS SET ORDEN = 7, IMPORTE = 77 WHERE EMPRESA = 1 AND ANO = 2031 AND CODVIAJE = 1 AND NUMEROLINEA = 2");
    // The order is set to null again after the insert, so that this line has none whatever the
    // insert stored.
    exec("UPDATE VIAJESLINEAS SET ORDEN = NULL WHERE EMPRESA = 1 AND ANO = 2031 AND CODVIAJE = 3 AND NUMEROLINEA = 5");
    TfrmViajesPrincipal w(sesion);
    // The statement is taken from the window itself, so the plan examined is that of the query
    // users run and not of a copy kept in the test.
    const QString sql = w.records()->selectSql();
    ASSERT_TRUE(sql.contains(QLatin1String("PRECIOPRIMERALINEA")));
    db::Transaction t(database.connection(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
    const QString plan = db::statementPlan(t, sql);
    EXPECT_TRUE(sql.contains(QLatin1String("LINEASVIAJELISTA(")));
    // The trips, alias V, must be read through an index. A plan that scanned the whole table would
    // name V with neither ORDER nor INDEX.
    EXPECT_TRUE(plan.contains(QRegularExpression(QStringLiteral("\\(V (ORDER|INDEX)\\b")))) << plan.toStdString();
    // The procedure's read of the lines, as the database holds it, planned on its own.
    const QString fuente = scalar("SELECT RDB$PROCEDURE_SOURCE FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = 'LINEASVIAJELISTA'").toString();
    // Cuts the SELECT that reads the lines out of the procedure's source, from its FOR to the INTO
    // after its ORDER BY. The dot also matches line breaks because the text spans several lines. A
    // statement's plan does not show what happens inside a procedure, so this part is planned
    // apart.
    const QRegularExpressionMatch lectura =
        QRegularExpression(QStringLiteral("FOR (SELECT .*?ORDER BY [^\\n]*?)\\s+INTO"), QRegularExpression::DotMatchesEverythingOption)
            .match(fuente);
    ASSERT_TRUE(lectura.hasMatch()) << fuente.toStdString();
    const QString planLineas = db::statementPlan(t, lectura.captured(1));
    // ORDER in the plan means that the rows already come out of the index in sequence. A SORT over
    // the lines would mean sorting once per trip in the list.
    EXPECT_TRUE(planLineas.contains(QLatin1String("L ORDER IDX_VIAJESLINEAS_ORDEN"))) << planLineas.toStdString();
    EXPECT_FALSE(planLineas.contains(QRegularExpression(QStringLiteral("SORT \\(L\\b")))) << planLineas.toStdString();

    w.anos->setCurrentIndex(w.anos->findText(QStringLiteral("2031")));
    w.filtrarFecha->setChecked(false);
    ASSERT_TRUE(w.RefrescarRejilla());
    db::RecordSet& r = *w.records();
    ASSERT_EQ(claves(r), (QStringList{"2031/3", "2031/2", "2031/1"}));
    const int precio = r.fieldIndex("PRECIOPRIMERALINEA");
    QStringList precios;
    for (int f = 0; f < r.rowCount(); ++f) precios << QString::number(r.valueAt(f, precio).value<Currency>().toDouble());
    // In the order of the list, trips 3, 2 and 1.
    EXPECT_EQ(precios, (QStringList{"55", "22", "66"}));
    // The same as the lines sorted by the engine itself.
    QStringList ordenados;
    // Adding 0 to the sort columns keeps the engine from using the index, so it has to sort the
    // lines itself. This gives an independent result to compare the prices with.
    for (int codigo : {3, 2, 1})
        ordenados << QString::number(scalar("SELECT FIRST 1 IMPORTE FROM VIAJESLINEAS WHERE EMPRESA = 1 AND ANO = 2031 AND CODVIAJE = :C "
                                            "ORDER BY ORDEN + 0, NUMEROLINEA + 0", {{"C", codigo}}).value<Currency>().toDouble());
    EXPECT_EQ(ordenados, precios);
}

// The places' and parties' panels hidden by the company's settings read their look-ups only when
// shown; then their lists are those of a window built with the panels on, and a country typed
// filters the list as there.
TEST_F(ListaViajes, LookupsDeLosPanelesOcultosAlMostrarse)
{
    viajesDePrueba();
    exec("UPDATE VIAJES SET ORIGENPAISCODIGO = 'ES' WHERE EMPRESA = 1 AND ANO = 2031 AND CODIGO = 1");
    exec("UPDATE VIAJES SET ORIGENPAISCODIGO = 'FR' WHERE EMPRESA = 1 AND ANO = 2031 AND CODIGO = 2");
    // The entries of a look-up as the user sees them, in order, so that two windows can be
    // compared entry by entry.
    const auto textos = [](widgets::TVelEditComboButton* b) {
        QStringList t;
        for (int i = 0; i < b->Combo()->count(); ++i) t << b->Combo()->itemText(i);
        return t;
    };
    QList<QStringList> esperadas;
    {
        // A window built with the panels on gives the expected lists. The settings are switched
        // off again before the windows under test are built.
        ajusta([](TAjustesEmpresa& e) {
            e.EmpresaViajeBuscadorCargaDescarga = true;
            e.EmpresaViajeBuscadorCliente = true;
        });
        TfrmViajesPrincipal conPaneles(sesion);
        for (widgets::TVelEditComboButton* b : {conPaneles.origenPais, conPaneles.destinoPais, conPaneles.cliente, conPaneles.transportista})
            esperadas << textos(b);
        ajusta([](TAjustesEmpresa& e) {
            e.EmpresaViajeBuscadorCargaDescarga = false;
            e.EmpresaViajeBuscadorCliente = false;
        });
    }
    // The lists are in the order origin country, destination country, customer, carrier. They must
    // have entries, or two empty look-ups would count as equal.
    ASSERT_GT(esperadas[0].size(), 10);
    ASSERT_GT(esperadas[2].size(), 0);
    ASSERT_GT(esperadas[3].size(), 0);
    // A panel can be shown before its window is visible or after. The events it receives differ,
    // and the look-ups have to be filled either way.
    for (const bool ventanaVisible : {false, true}) {
        SCOPED_TRACE(ventanaVisible ? "panels shown in a shown window" : "panels shown before the window");
        TfrmViajesPrincipal w(sesion);
        // Checked first, because the empty look-ups below mean something only while the panels are
        // hidden.
        ASSERT_TRUE(w.panelLugares->isHidden());
        ASSERT_TRUE(w.panelTerceros->isHidden());
        EXPECT_EQ(w.origenPais->Combo()->count(), 0) << "no look-up read for a hidden panel";
        EXPECT_EQ(w.cliente->Combo()->count(), 0) << "no look-up read for a hidden panel";
        if (ventanaVisible) {
            w.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        }
        w.panelLugares->show();
        w.panelTerceros->show();
        QList<QStringList> vistas;
        for (widgets::TVelEditComboButton* b : {w.origenPais, w.destinoPais, w.cliente, w.transportista}) vistas << textos(b);
        // Filling later must give the same entries in the same order as filling when the window is
        // built.
        EXPECT_EQ(vistas, esperadas);
        w.anos->setCurrentIndex(w.anos->findText(QStringLiteral("2031")));
        w.filtrarFecha->setChecked(false);
        ASSERT_TRUE(w.RefrescarRejilla());
        // A look-up filled late must also work as a filter, both with a typed code and with an
        // entry picked from the list.
        w.origenPais->SetValue(QStringLiteral("ES"));
        emit w.origenPais->Edit()->editingFinished();
        EXPECT_EQ(w.origenPais->Text(), QStringLiteral("España"));
        EXPECT_EQ(claves(*w.records()), QStringList{"2031/1"});
        ASSERT_TRUE(eligePorNombre(w.origenPais, QStringLiteral("Francia")));
        EXPECT_EQ(w.origenPais->Value(), QStringLiteral("FR"));
        EXPECT_EQ(claves(*w.records()), QStringList{"2031/2"});
    }
}

// In the lines view a trip is shown once per line under the band "Viaje", its cells merged over
// those lines; the line's own columns stand apart under "Líneas".
TEST_F(ListaViajes, LineasConBandasYCeldasCombinadas)
{
    viajesDePrueba();
    // Gives trip 2 a line of its own, so that the lines view has a second trip right after trip 1
    // with the same date.
    exec("INSERT INTO VIAJESLINEAS (EMPRESA, ANO, CODVIAJE, NUMEROLINEA, ORDENDELCLIENTE) VALUES (1, 2031, 2, 1, 'CARGA-C')");
    TfrmViajesPrincipal w(sesion);
    w.anos->setCurrentIndex(w.anos->findText(QStringLiteral("2031")));
    w.filtrarFecha->setChecked(false);
    ASSERT_TRUE(w.RefrescarRejilla());
    widgets::GridView* g = w.grid();
    EXPECT_TRUE(g->bands().isEmpty()) << "the trip view has no bands";
    // Each view keeps its own layout: the container hidden in the trip view stays shown in the
    // lines view, and hidden again back in the trip view.
    g->setColumnHidden(g->columnOf(QStringLiteral("CONTENEDOR")), true);
    w.EstableceDetalle(true);
    // Taken again after the switch, so the checks do not depend on the two views sharing one grid
    // object.
    g = w.grid();
    // The storage name changes with the view, which keeps the layouts of trips and lines apart
    // when they are saved.
    EXPECT_EQ(g->storageName(), QStringLiteral("frmViajesPrincipal.cxGridLineas"));
    EXPECT_FALSE(g->isColumnHidden(g->columnOf(QStringLiteral("CONTENEDOR"))));
    ASSERT_EQ(claves(*w.records()), (QStringList{"2031/1", "2031/1", "2031/2"}));
    // The trip's shown columns first, the line's after them.
    QStringList bandas;
    for (int v = 0; v < g->horizontalHeader()->count(); ++v) {
        // Goes through the columns as they appear on screen and not as the statement lists them,
        // because a user can move them. A band is noted only when it changes, so a line column
        // among the trip's would give "Viaje", "Líneas", "Viaje" and fail.
        const int c = g->horizontalHeader()->logicalIndex(v);
        if (g->isColumnHidden(c)) continue;
        const QString b = g->bandOf(w.records()->fieldDef(c).name);
        if (bandas.isEmpty() || bandas.last() != b) bandas << b;
    }
    EXPECT_EQ(bandas, (QStringList{"Viaje", "Líneas"}));
    EXPECT_EQ(g->bandOf(QStringLiteral("CONTENEDOR")), QStringLiteral("Viaje"));
    EXPECT_EQ(g->bandOf(QStringLiteral("CODIGO")), QStringLiteral("Viaje"));
    EXPECT_EQ(g->bandOf(QStringLiteral("ORDENDELCLIENTE")), QStringLiteral("Líneas"));
    EXPECT_EQ(g->bandOf(QStringLiteral("NUMEROLINEA")), QStringLiteral("Líneas"));
    const auto columna = [&](const char* campo) { return g->columnOf(QString::fromLatin1(campo)); };
    // Trip 1's cells span its two lines; trip 2's one line stands alone though its date is the same.
    for (const char* campo : {"CODIGO", "CONTENEDOR", "FECHA"}) {
        // A span of 2 on the first row covers the row below, which then reports 0, and 1 means a
        // cell by itself. Row 2 must not join although its date is the same: cells are merged
        // within a trip and not merely where values match.
        EXPECT_EQ(g->rowSpan(0, columna(campo)), 2) << campo;
        EXPECT_EQ(g->mergedRowSpan(0, QString::fromLatin1(campo)), 2) << campo;
        EXPECT_EQ(g->mergedRowSpan(1, QString::fromLatin1(campo)), 0) << campo;
        EXPECT_EQ(g->mergedRowSpan(2, QString::fromLatin1(campo)), 1) << campo;
        EXPECT_EQ(g->rowSpan(2, columna(campo)), 1) << campo;
    }
    // Columns of the line are never merged here, as each row is a different line.
    EXPECT_EQ(g->rowSpan(0, columna("ORDENDELCLIENTE")), 1);
    EXPECT_EQ(g->rowSpan(0, columna("NUMEROLINEA")), 1);
    w.EstableceDetalle(false);
    EXPECT_EQ(w.grid()->storageName(), QStringLiteral("frmViajesPrincipal.cxGrid"));
    // The column hidden before the switch is still hidden, and no bands or merged cells are left
    // over from the lines view.
    EXPECT_TRUE(w.grid()->isColumnHidden(w.grid()->columnOf(QStringLiteral("CONTENEDOR"))));
    EXPECT_TRUE(w.grid()->bands().isEmpty());
    EXPECT_EQ(w.grid()->rowSpan(0, w.grid()->columnOf(QStringLiteral("CONTENEDOR"))), 1);
}

TEST_F(ListaViajes, CapturaDeLasLineas)
{
    // The search panels are switched on so that the picture shows them above the lines.
    ajusta([](TAjustesEmpresa& e) {
        e.EmpresaViajeBuscadorCargaDescarga = true;
        e.EmpresaViajeBuscadorCliente = true;
    });
    TfrmViajesPrincipal w(sesion);
    w.anos->setCurrentIndex(w.anos->findText(QStringLiteral("Todos")));
    w.filtrarFecha->setChecked(false);
    ASSERT_TRUE(w.RefrescarRejilla());
    w.EstableceDetalle(true);
    EXPECT_GT(w.records()->rowCount(), 0);
    w.resize(1600, 700);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QTest::qWait(100);
    const QImage foto = w.grab().toImage();
    // As with the other captures, the source tree is written to only on request.
    const QString salida = qEnvironmentVariableIsSet("VELMORA_UPDATE_SCREENSHOTS")
                               ? QStringLiteral(VELMORA_SOURCE_DIR "/docs/screenshots/viajes-lista-lineas.png")
                               : QDir::temp().filePath(QStringLiteral("viajes-lista-lineas.png"));
    QDir().mkpath(QFileInfo(salida).absolutePath());
    EXPECT_TRUE(foto.save(salida));
}

} // namespace

namespace {

// The trip view holds the columns a user may add: states and routes by name, the first line's
// price, the groupages, the carrier's and driver's phone and tax id.
TEST_F(ListaViajes, LaVistaDeViajesTraeLasColumnasQueSePuedenAnadir)
{
    viajesDePrueba();
    // UPDATE OR INSERT with MATCHING works whether or not the demo data already uses the code.
    exec("UPDATE OR INSERT INTO TRANSPESTADO (CODIGO, NOMBRE) VALUES (931, 'En ruta') MATCHING (CODIGO)");
    exec("UPDATE OR INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE, NIF, TELEFONO) VALUES (1, 931, 'Trans Prueba', 'B12345678', '961000000') "
         "MATCHING (EMPRESA, CODIGO)");
    exec("UPDATE VIAJES SET ESTADO = 931, CODTRANSPORTISTA = 931, CLOSINGTIME = '2031-03-02 18:00', DIETASTIPO = 'Nacional', KILOMETROS = 355 "
         "WHERE EMPRESA = 1 AND ANO = 2031 AND CODIGO = 1");
    // The lines get the amounts 101 and 102 in the order of their numbers, so the first line's
    // price is 101. Both are in groupage 4 of the trip's own year.
    exec("UPDATE VIAJESLINEAS SET ORDEN = NUMEROLINEA, IMPORTE = 100 + NUMEROLINEA, GRUPAJEANO = 2031, GRUPAJECODIGO = 4 "
         "WHERE EMPRESA = 1 AND ANO = 2031 AND CODVIAJE = 1");
    TDMViajes dm(sesion);
    db::RecordSet& g = leeAno(dm, 2031);
    int fila = -1;
    for (int i = 0; i < g.rowCount(); ++i)
        if (g.valueAt(i, g.fieldIndex("CODIGO")).toInt() == 1) fila = i;
    ASSERT_GE(fila, 0);
    // A column missing from the list is reported by its name and read as an invalid value, so the
    // checks that follow can still run.
    auto valor = [&](const char* c) {
        const int i = g.fieldIndex(QString::fromLatin1(c));
        EXPECT_GE(i, 0) << c;
        return i < 0 ? QVariant() : g.valueAt(fila, i);
    };
    EXPECT_EQ(valor("ESTADONOMBRE").toString(), QStringLiteral("En ruta"));
    EXPECT_EQ(valor("TRANSPORTISTANIF").toString(), QStringLiteral("B12345678"));
    EXPECT_EQ(valor("TRANSPORTISTATELEFONO").toString(), QStringLiteral("961000000"));
    EXPECT_EQ(valor("PRECIOPRIMERALINEA").value<Currency>(), Currency::fromInt(101));
    // Two lines of the same groupage give its number once, without the year, because it is the
    // trip's own.
    EXPECT_EQ(valor("GRUPAJES").toString(), QStringLiteral("4"));
    EXPECT_EQ(valor("DIETASTIPO").toString(), QStringLiteral("Nacional"));
    EXPECT_EQ(valor("KILOMETROS").toInt(), 355);
    EXPECT_TRUE(valor("CLOSINGTIME").toDateTime().isValid());
    // For these columns only their presence is checked, as the fixture gives them no particular
    // values.
    for (const char* c : {"ALBARANIMPRIMIDO", "EDIDOCUMENTNUMBER", "OELOCATORCODE", "OALOCATORCODE", "CONTENEDORTIPO", "PROCEDENCIA",
                          "INTERMEDIARIO", "RUTANOMBRE", "CONDUCTORTELEFONO", "CONDUCTORNIF"})
        EXPECT_GE(g.fieldIndex(QString::fromLatin1(c)), 0) << c;
    EXPECT_EQ(g.fieldDef(g.fieldIndex("ESTADONOMBRE")).displayLabel(), QStringLiteral("Nombre estado"));
}

// The groupage column names every groupage of a trip, through its lines, stops and pickup: the
// bare number within the trip's year, else year-number; a trip in none shows nothing.
TEST_F(ListaViajes, LaColumnaDeGrupajesNombraCadaGrupajeDelViaje)
{
    viajesDePrueba();
    exec("UPDATE VIAJESLINEAS SET GRUPAJEANO = 2031, GRUPAJECODIGO = 4 WHERE EMPRESA = 1 AND ANO = 2031 AND CODVIAJE = 1");
    // The stop's groupage belongs to 2030 and the trip to 2031, so it has to be named with its
    // year. Trip 2 is linked through its pickup alone.
    exec("INSERT INTO VIAJESPARADAS (EMPRESA, VIAJEANO, VIAJECODIGO, NUMEROLINEA, GRUPAJEANO, GRUPAJECODIGO) VALUES (1, 2031, 1, 1, 2030, 12)");
    exec("UPDATE VIAJES SET RECOGIDAGRUPAJEANO = 2031, RECOGIDAGRUPAJECODIGO = 7 WHERE EMPRESA = 1 AND ANO = 2031 AND CODIGO = 2");
    TDMViajes dm(sesion);
    db::RecordSet& g = leeAno(dm, 2031);
    QStringList grupajes;
    for (int i = 0; i < g.rowCount(); ++i)
        grupajes << g.valueAt(i, g.fieldIndex("CODIGO")).toString() + QLatin1Char(':') + g.valueAt(i, g.fieldIndex("GRUPAJES")).toString();
    // The groupages of trip 1 come ordered by year, so "2030-12" goes before "4". Trip 2 has the
    // bare 7, and trip 3 shows nothing after the colon.
    EXPECT_EQ(grupajes, (QStringList{"3:", "2:7", "1:2030-12, 4"}));
}

// The trip view counts the documents attached to each trip (only its own, as the trip window
// keys them) and names its shipping line, branch, origin customer, intermediary, container type
// and countries.
TEST_F(ListaViajes, LaVistaDeViajesCuentaDocumentosYNombraNavieraYDemas)
{
    viajesDePrueba();
    exec("UPDATE OR INSERT INTO NAVIERAS (EMPRESA, CODIGO, NOMBRE) VALUES (1, 941, 'Naviera del Turia') MATCHING (EMPRESA, CODIGO)");
    // Company 2 has the same code under another name. Reading the name without the company could
    // bring this one into the list.
    exec("UPDATE OR INSERT INTO NAVIERAS (EMPRESA, CODIGO, NOMBRE) VALUES (2, 941, 'Otra empresa') MATCHING (EMPRESA, CODIGO)");
    exec("UPDATE OR INSERT INTO DELEGACIONES (EMPRESA, CODIGO, DELEGACIONESNOMBRE) VALUES (1, 941, 'Delegación Norte') MATCHING (EMPRESA, CODIGO)");
    exec("UPDATE OR INSERT INTO INTERMEDIARIOS (EMPRESA, CODIGO, NOMBRE) VALUES (1, 941, 'Agente Sur') MATCHING (EMPRESA, CODIGO)");
    exec("UPDATE OR INSERT INTO TIPOCONTENEDORES (EMPRESA, CODIGO, NOMBRE) VALUES (1, 941, '40 HC') MATCHING (EMPRESA, CODIGO)");
    exec("UPDATE OR INSERT INTO PAISES (CODIGO, NOMBRE) VALUES ('ES', 'España') MATCHING (CODIGO)");
    exec("UPDATE OR INSERT INTO PAISES (CODIGO, NOMBRE) VALUES ('FR', 'Francia') MATCHING (CODIGO)");
    const int procedencia = scalar("SELECT MIN(CODIGO) FROM CLIENTES WHERE EMPRESA = 1").toInt();
    // The demo customer's name is read here because the test did not choose it.
    const QString procedenciaNombre = scalar("SELECT NOMBRE FROM CLIENTES WHERE EMPRESA = 1 AND CODIGO = :C", {{"C", procedencia}}).toString();
    exec("UPDATE VIAJES SET NAVIERA = 941, DELEGACION = 941, INTERMEDIARIO = 941, CONTENEDORTIPO = 941, PROCEDENCIA = :P, "
         "ORIGENPAISCODIGO = 'ES', DESTINOPAISCODIGO = 'FR', CONTAINERPROVIDERREFERENCE = 'PRV-7' "
         "WHERE EMPRESA = 1 AND ANO = 2031 AND CODIGO = 1", {{"P", procedencia}});
    // Two documents on trip 1, one on trip 2 and one on an incident of trip 1.
    QTemporaryDir carpeta;
    {
        // The list reads in a transaction of its own, so the documents must be committed before it
        // is opened.
        db::Transaction t(database.connection());
        t.start();
        TAlmacenDocumentos almacen(t, carpeta.path());
        // A document is tied to its owner by the table's name and up to four key parts kept as
        // text: company, year, number and line. The line stays empty for the trip itself.
        auto clave = [](const QString& tabla, int codigo, const QString& linea) {
            TClaveDocumentos c;
            c.Empresa = 1;
            c.OrigenTabla = tabla;
            c.OrigenID[0] = QStringLiteral("1");
            c.OrigenID[1] = QStringLiteral("2031");
            c.OrigenID[2] = QString::number(codigo);
            c.OrigenID[3] = linea;
            return c;
        };
        almacen.AnadeContenido(clave(QStringLiteral("viajes"), 1, QString()), "uno", QStringLiteral("CMR"), QStringLiteral(".txt"));
        almacen.AnadeContenido(clave(QStringLiteral("viajes"), 1, QString()), "dos", QStringLiteral("Albarán"), QStringLiteral(".txt"));
        almacen.AnadeContenido(clave(QStringLiteral("viajes"), 2, QString()), "tres", QStringLiteral("CMR"), QStringLiteral(".txt"));
        // This one hangs from an incident of trip 1. It has the same company, year and number but
        // another table name, so the trip's count has to stay at 2.
        almacen.AnadeContenido(clave(QStringLiteral("viajesincidencias"), 1, QStringLiteral("1")), "cuatro", QStringLiteral("Foto"),
                               QStringLiteral(".txt"));
        t.commit();
    }
    TDMViajes dm(sesion);
    db::RecordSet& g = leeAno(dm, 2031);
    auto valor = [&](int codigo, const char* c) { return columnaDe(g, codigo, c); };
    struct Caso {
        int codigo;
        const char* campo;
        QVariant esperado;
    };
    for (const Caso& c : {Caso{1, "NUMDOCUMENTOS", 2}, Caso{2, "NUMDOCUMENTOS", 1}, Caso{3, "NUMDOCUMENTOS", 0},
                          Caso{1, "NAVIERANOMBRE", QStringLiteral("Naviera del Turia")}, Caso{2, "NAVIERANOMBRE", QVariant()},
                          Caso{1, "DELEGACIONNOMBRE", QStringLiteral("Delegación Norte")},
                          Caso{1, "INTERMEDIARIONOMBRE", QStringLiteral("Agente Sur")},
                          Caso{1, "CONTENEDORTIPONOMBRE", QStringLiteral("40 HC")}, Caso{1, "PROCEDENCIANOMBRE", procedenciaNombre},
                          Caso{1, "ORIGENPAISNOMBRE", QStringLiteral("España")}, Caso{1, "DESTINOPAISNOMBRE", QStringLiteral("Francia")},
                          Caso{1, "CONTAINERPROVIDERREFERENCE", QStringLiteral("PRV-7")}}) {
        // The column and trip are added to any failure, which would otherwise show only two values
        // from inside the loop.
        SCOPED_TRACE(std::string(c.campo) + " " + std::to_string(c.codigo));
        const QVariant v = valor(c.codigo, c.campo);
        // A code that is absent may give a null or an empty text, and both count as no name.
        // Numbers are compared as numbers and the rest as text.
        if (c.esperado.isNull()) EXPECT_TRUE(v.isNull() || v.toString().isEmpty()) << v.toString().toStdString();
        else if (c.esperado.typeId() == QMetaType::Int) EXPECT_EQ(v.toInt(), c.esperado.toInt());
        else EXPECT_EQ(v.toString(), c.esperado.toString());
    }
    EXPECT_EQ(g.fieldDef(g.fieldIndex("NUMDOCUMENTOS")).displayLabel(), QStringLiteral("Documentos"));
    EXPECT_EQ(g.fieldDef(g.fieldIndex("NAVIERANOMBRE")).displayLabel(), QStringLiteral("Naviera"));
}

// What the list reads of the customer, the carrier and the lines: the customer's risk, its
// transport warning and remarks (first 2048 characters), country, main contact and users; the
// carrier's contact and e-mail (the trip's, else its main contact's) and remarks; the special
// increments' names; the first line's unit kind and the loading and unloading companies of the
// lines (250 characters); and for a trip with several carriers the distinct carriers, drivers,
// plates (a plate typed on the line before its vehicle's, empty ones left out) and vehicle types
// of its lines.
TEST_F(ListaViajes, LaListaTraeLoDelClienteDelTransportistaYDeLasLineas)
{
    viajesDePrueba();
    exec("INSERT INTO SEGURIDADUSERS (USERID, LOGINNAME, FULLNAME) VALUES (9301, 'comercial9301', 'Rosa Comercial')");
    exec("INSERT INTO SEGURIDADUSERS (USERID, LOGINNAME, FULLNAME) VALUES (9302, 'apoyo9302', 'Juan Apoyo')");
    exec("UPDATE OR INSERT INTO PAISES (CODIGO, NOMBRE) VALUES ('PT', 'Portugal') MATCHING (CODIGO)");
    // Longer than the 2048 characters the list reads of it, so the cut can be seen.
    const QString aviso = QString(3000, u'a');
    exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE, VIGILARRIESGO, RIESGOCONCEDIDO, RIESGOASEGURADO, AVISOTRANSTEXTO, OBSERVACIONES, "
         "OBSERVACIONESADMIN, PAISCODIGO, CONTACTOPRINCIPAL, USUARIO, USUARIOCOMPARTIDO) VALUES (1, 9301, 'Cliente riesgo', 1, 5000, 3000, "
         ":AVISO, 'Llamar antes', 'Paga a 60 días', 'PT', 2, 9301, 9302)", {{"AVISO", aviso}});
    // A contact that is not the main one. The customer's row names contact 2, so neither the
    // telephone "1" nor this address may appear in the list.
    exec("INSERT INTO CONTACTOS (EMPRESA, CODIGO, NUMCONTACTO, TRATAMIENTO, NOMBRE, APELLIDO1, APELLIDO2, TELEFONO, EMAIL) VALUES "
         "(1, 9301, 1, NULL, 'Otro', NULL, NULL, '1', 'otro@cliente.es')");
    // The blanks around the first surname must disappear, giving "Sra. Marta Ruiz Gil" with single
    // spaces.
    exec("INSERT INTO CONTACTOS (EMPRESA, CODIGO, NUMCONTACTO, TRATAMIENTO, NOMBRE, APELLIDO1, APELLIDO2, TELEFONO, EMAIL) VALUES "
         "(1, 9301, 2, 'Sra.', 'Marta', ' Ruiz ', 'Gil', '963000111', 'marta@cliente.es')");
    // The main contact is number 77. Trip 1 names no contact of its own, so it should be shown
    // that contact's name and address.
    exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE, NIF, TELEFONO, OBSERVACIONES, CONTACTOPRINCIPAL) VALUES "
         "(1, 9301, 'Trans A', 'A111', '961111111', 'Solo mañanas', 77)");
    exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE, NIF, TELEFONO) VALUES (1, 9302, 'Trans B', 'B222', '962222222')");
    exec("INSERT INTO TRANSPORTISTASCONTACTOS (EMPRESA, TRANSPORTISTA, CODIGO, TRATAMIENTO, NOMBRE, APELLIDO1, EMAIL) VALUES "
         "(1, 9301, 77, 'D.', 'Pedro', 'López', 'pedro@transa.es')");
    exec("INSERT INTO TIPOINCREMENTODESCUENTO (EMPRESA, CODIGO, NOMBRE) VALUES (1, 9301, 'Festivo')");
    exec("INSERT INTO TIPOINCREMENTODESCUENTO (EMPRESA, CODIGO, NOMBRE) VALUES (1, 9302, 'Nocturno')");
    exec("INSERT INTO CONDUCTORES (EMPRESA, CODIGO, NOMBRE, APELLIDO1, TELEFONO, NIF) VALUES (1, 9301, 'Luis', 'Mora', '600000001', '111A')");
    exec("INSERT INTO CONDUCTORES (EMPRESA, CODIGO, NOMBRE, APELLIDO1, TELEFONO, NIF) VALUES (1, 9302, 'Eva', 'Sanz', '600000002', '222B')");
    exec("INSERT INTO VEHICULOS (EMPRESA, CODIGO, MATRICULA) VALUES (1, 9301, '1111AAA')");
    exec("INSERT INTO VEHICULOS (EMPRESA, CODIGO, MATRICULA) VALUES (1, 9302, '2222BBB')");
    exec("INSERT INTO VEHICULOS (EMPRESA, CODIGO, MATRICULA) VALUES (1, 9303, 'R-1')");
    // Trip 1: the customer, the carrier without a contact of its own, both increments; lines of
    // each kind, in their order.
    exec("UPDATE VIAJES SET CODCLIENTE = 9301, CODTRANSPORTISTA = 9301, INCREMENTOESPECIAL1TIPO = 9301, INCREMENTOESPECIAL2TIPO = 9302, "
         "TRANSCONTACTO = NULL, TRANSCONTACTOEMAIL = NULL WHERE EMPRESA = 1 AND ANO = 2031 AND CODIGO = 1");
    // The fixture's own lines are removed, so that counts and names depend only on the lines added
    // here.
    exec("DELETE FROM VIAJESLINEAS WHERE EMPRESA = 1 AND ANO = 2031");
    exec("INSERT INTO VIAJESLINEAS (EMPRESA, ANO, CODVIAJE, NUMEROLINEA, ORDEN, TIPOCARGA, NOMBREEMPCARGADESCARGA, NOMBREEMPDESCARGA, TIPOUNIDADES) "
         "VALUES (1, 2031, 1, 1, 3, NULL, 'Cítricos', 'Mercabarna', 'Palés')");
    // Order 1 makes this the first line although its number is 2. "Kg" is therefore the unit
    // shown, and "Naranjas SA" goes before "Cítricos", which has order 3.
    exec("INSERT INTO VIAJESLINEAS (EMPRESA, ANO, CODVIAJE, NUMEROLINEA, ORDEN, TIPOCARGA, NOMBREEMPCARGADESCARGA, TIPOUNIDADES) "
         "VALUES (1, 2031, 1, 2, 1, 'CARGA', 'Naranjas SA', 'Kg')");
    exec("INSERT INTO VIAJESLINEAS (EMPRESA, ANO, CODVIAJE, NUMEROLINEA, ORDEN, TIPOCARGA, NOMBREEMPCARGADESCARGA) "
         "VALUES (1, 2031, 1, 3, 2, 'DESCARGA', 'Mercamadrid')");
    // Trip 2: a contact of its own, and more loading companies than 250 characters hold.
    exec("UPDATE VIAJES SET CODTRANSPORTISTA = 9301, TRANSCONTACTO = 'Juan Ortiz', TRANSCONTACTOEMAIL = NULL "
         "WHERE EMPRESA = 1 AND ANO = 2031 AND CODIGO = 2");
    // Each name has 31 characters, so twelve with their separators make 394 and the column has to
    // be cut at 250.
    for (int n = 1; n <= 12; ++n)
        exec("INSERT INTO VIAJESLINEAS (EMPRESA, ANO, CODVIAJE, NUMEROLINEA, ORDEN, TIPOCARGA, NOMBREEMPCARGADESCARGA) "
             "VALUES (1, 2031, 2, :N, :N, 'CARGA', :E)", {{"N", n}, {"E", QStringLiteral("Almacenes de la costa número %1").arg(n, 2, 10, QChar(u'0'))}});
    // Trip 3: several carriers, each line with its own.
    exec("UPDATE VIAJES SET TRANSPORTISTASVARIOS = 1, CODTRANSPORTISTA = NULL, VEHICULOTIPO = 'Furgoneta' "
         "WHERE EMPRESA = 1 AND ANO = 2031 AND CODIGO = 3");
    exec("INSERT INTO VIAJESLINEAS (EMPRESA, ANO, CODVIAJE, NUMEROLINEA, ORDEN, TRANSPORTISTA, CONDUCTOR, VEHICULO, REMOLQUE, VEHICULOTIPO) "
         "VALUES (1, 2031, 3, 1, 1, 9301, 9301, 9301, 9303, 'Tráiler')");
    exec("INSERT INTO VIAJESLINEAS (EMPRESA, ANO, CODVIAJE, NUMEROLINEA, ORDEN, TRANSPORTISTA, CONDUCTOR, VEHICULO, VEHICULOMATRICULA, "
         "VEHICULOTIPO) VALUES (1, 2031, 3, 2, 2, 9302, 9302, 9302, '9999ZZZ', 'Rígido')");
    exec("INSERT INTO VIAJESLINEAS (EMPRESA, ANO, CODVIAJE, NUMEROLINEA, ORDEN, TRANSPORTISTA, CONDUCTOR, VEHICULO, REMOLQUEMATRICULA, "
         "VEHICULOTIPO) VALUES (1, 2031, 3, 3, 3, 9301, 9301, 9301, ' ', 'Tráiler')");

    TDMViajes dm(sesion);
    db::RecordSet& g = leeAno(dm, 2031);
    auto valor = [&](int codigo, const char* c) { return columnaDe(g, codigo, c); };
    // The expected text is put together by the database in the lines' order and cut here to the
    // same length.
    const QString cargas = scalar("SELECT LIST(NOMBREEMPCARGADESCARGA, ', ') FROM (SELECT NOMBREEMPCARGADESCARGA FROM VIAJESLINEAS "
                                  "WHERE EMPRESA = 1 AND ANO = 2031 AND CODVIAJE = 2 ORDER BY ORDEN)").toString().left(250);
    struct Caso {
        int codigo;
        const char* campo;
        QVariant esperado;
    };
    // For trip 3 the values come from its lines, so the trip's own type "Furgoneta" does not
    // appear. Trip 1 has one line without a kind, whose two companies count as loading and
    // unloading.
    for (const Caso& c : {
             Caso{1, "CLIENTEVIGILARRIESGO", 1}, Caso{1, "CLIENTERIESGOCONCEDIDO", QVariant::fromValue(Currency::fromInt(5000))},
             Caso{1, "CLIENTERIESGOASEGURADO", QVariant::fromValue(Currency::fromInt(3000))}, Caso{1, "CLIENTEAVISOTRANSPORTE", aviso.left(2048)},
             Caso{1, "CLIENTEOBSERVACIONES", QStringLiteral("Llamar antes")},
             Caso{1, "CLIENTEOBSERVACIONESADMIN", QStringLiteral("Paga a 60 días")},
             Caso{1, "CLIENTEPAISNOMBRE", QStringLiteral("Portugal")}, Caso{1, "CLIENTECONTACTO", QStringLiteral("Sra. Marta Ruiz Gil")},
             Caso{1, "CLIENTECONTACTOTELEFONO", QStringLiteral("963000111")},
             Caso{1, "CLIENTECONTACTOEMAIL", QStringLiteral("marta@cliente.es")},
             Caso{1, "CLIENTEUSUARIONOMBRE", QStringLiteral("Rosa Comercial")},
             Caso{1, "CLIENTEUSUARIOCOMPARTIDONOMBRE", QStringLiteral("Juan Apoyo")},
             Caso{1, "TRANSCONTACTO", QStringLiteral("D. Pedro López")}, Caso{1, "TRANSCONTACTOEMAIL", QStringLiteral("pedro@transa.es")},
             Caso{1, "TRANSPORTISTAOBSERVACIONES", QStringLiteral("Solo mañanas")},
             Caso{1, "INCREMENTOESPECIAL1TIPONOMBRE", QStringLiteral("Festivo")},
             Caso{1, "INCREMENTOESPECIAL2TIPONOMBRE", QStringLiteral("Nocturno")},
             Caso{1, "UNIDADESPRIMERALINEA", QStringLiteral("Kg")}, Caso{1, "NUMLINEAS", 3},
             Caso{1, "EMPRESASCARGA", QStringLiteral("Naranjas SA, Cítricos")},
             Caso{1, "EMPRESASDESCARGA", QStringLiteral("Mercamadrid, Mercabarna")},
             Caso{1, "TRANSPORTISTANOMBRE", QStringLiteral("Trans A")}, Caso{1, "TRANSPORTISTANIF", QStringLiteral("A111")},
             // A contact of the trip's own is kept, without another contact's e-mail.
             Caso{2, "TRANSCONTACTO", QStringLiteral("Juan Ortiz")}, Caso{2, "TRANSCONTACTOEMAIL", QVariant()},
             Caso{2, "EMPRESASCARGA", cargas}, Caso{2, "EMPRESASDESCARGA", QVariant()}, Caso{2, "CLIENTECONTACTO", QVariant()},
             Caso{2, "INCREMENTOESPECIAL1TIPONOMBRE", QVariant()},
             Caso{3, "TRANSPORTISTANOMBRE", QStringLiteral("Trans A, Trans B")},
             Caso{3, "TRANSPORTISTATELEFONO", QStringLiteral("961111111, 962222222")},
             Caso{3, "TRANSPORTISTANIF", QStringLiteral("A111, B222")}, Caso{3, "CONDUCTORNOMBRE", QStringLiteral("Eva Sanz, Luis Mora")},
             Caso{3, "CONDUCTORTELEFONO", QStringLiteral("600000001, 600000002")},
             Caso{3, "CONDUCTORNIF", QStringLiteral("111A, 222B")}, Caso{3, "CAMION", QStringLiteral("1111AAA, 9999ZZZ")},
             Caso{3, "REMOLQUEPLACA", QStringLiteral("R-1")}, Caso{3, "VEHICULOTIPO", QStringLiteral("Rígido, Tráiler")},
             Caso{3, "TRANSCONTACTO", QVariant()}, Caso{3, "NUMLINEAS", 3}}) {
        SCOPED_TRACE(std::string(c.campo) + " " + std::to_string(c.codigo));
        const QVariant v = valor(c.codigo, c.campo);
        if (c.esperado.isNull()) EXPECT_TRUE(v.isNull() || v.toString().isEmpty()) << v.toString().toStdString();
        else if (c.esperado.typeId() == QMetaType::Int) EXPECT_EQ(v.toInt(), c.esperado.toInt());
        else if (c.esperado.userType() == qMetaTypeId<Currency>()) EXPECT_EQ(v.value<Currency>(), c.esperado.value<Currency>());
        else EXPECT_EQ(v.toString(), c.esperado.toString());
    }
    // Exactly the limit, which shows that the text was cut and not left out.
    EXPECT_EQ(valor(2, "EMPRESASCARGA").toString().size(), 250);
    EXPECT_EQ(g.fieldDef(g.fieldIndex("CLIENTEAVISOTRANSPORTE")).displayLabel(), QStringLiteral("Aviso de transporte del cliente"));
}

// Each name of a code is read once per distinct code while the list is read, not once a row;
// a name changed meanwhile shows at the next refresh.
TEST_F(ListaViajes, LosNombresDeLosCodigosSeLeenUnaVezPorCodigo)
{
    exec("UPDATE OR INSERT INTO DELEGACIONES (EMPRESA, CODIGO, DELEGACIONESNOMBRE) VALUES (1, 951, 'Delegación Este') MATCHING (EMPRESA, CODIGO)");
    exec("UPDATE OR INSERT INTO DELEGACIONES (EMPRESA, CODIGO, DELEGACIONESNOMBRE) VALUES (1, 952, 'Delegación Oeste') MATCHING (EMPRESA, CODIGO)");
    // Two branches over the whole company, chosen by whether the trip's number is even, so the
    // right name of each row can be worked out from its number.
    exec("UPDATE VIAJES SET DELEGACION = IIF(MOD(CODIGO, 2) = 0, 951, 952) WHERE EMPRESA = 1");
    TDMViajes dm(sesion);
    TFiltroViajes f;
    dm.AbreLista(f);
    db::RecordSet& g = dm.ViajesGrid();
    g.fetchAll();
    // With few rows, one read per row and one per code could hardly be told apart.
    ASSERT_GT(g.rowCount(), 20);
    QSet<int> clientes, usuarios;
    for (int i = 0; i < g.rowCount(); ++i) {
        // The customer and the origin customer are names from the same table, so their codes go
        // into one set. A code that appears in both columns must be read once. Nulls are left out,
        // as they need no read.
        if (!g.valueAt(i, g.fieldIndex("CODCLIENTE")).isNull()) clientes << g.valueAt(i, g.fieldIndex("CODCLIENTE")).toInt();
        if (!g.valueAt(i, g.fieldIndex("PROCEDENCIA")).isNull()) clientes << g.valueAt(i, g.fieldIndex("PROCEDENCIA")).toInt();
        // The owner and the user sharing the trip also draw on one table and count together.
        for (const char* u : {"USUARIO", "USUARIOCOMPARTIDO"})
            if (!g.valueAt(i, g.fieldIndex(u)).isNull()) usuarios << g.valueAt(i, g.fieldIndex(u)).toInt();
        EXPECT_EQ(g.valueAt(i, g.fieldIndex("DELEGACIONNOMBRE")).toString(),
                  g.valueAt(i, g.fieldIndex("CODIGO")).toInt() % 2 == 0 ? QStringLiteral("Delegación Este") : QStringLiteral("Delegación Oeste"));
    }
    // The number of reads must equal the number of distinct codes, here the two branches. More
    // would mean that rows had read a name again.
    EXPECT_EQ(dm.NombresLista(QStringLiteral("DELEGACIONES"))->readCount(), 2);
    EXPECT_EQ(dm.NombresLista(QStringLiteral("CLIENTES"))->readCount(), clientes.size());
    EXPECT_EQ(dm.NombresLista(QStringLiteral("USUARIOS"))->readCount(), usuarios.size());

    exec("UPDATE DELEGACIONES SET DELEGACIONESNOMBRE = 'Levante' WHERE EMPRESA = 1 AND CODIGO = 951");
    // A refresh has to drop the names it knows as well as read the rows. Otherwise the old name of
    // branch 951 would stay.
    g.refresh();
    // Looks for an even trip, the ones given branch 951, whose name has just changed.
    int fila = 0;
    while (fila < g.rowCount() && g.valueAt(fila, g.fieldIndex("CODIGO")).toInt() % 2 != 0) ++fila;
    ASSERT_LT(fila, g.rowCount());
    EXPECT_EQ(g.valueAt(fila, g.fieldIndex("DELEGACIONNOMBRE")).toString(), QStringLiteral("Levante"));
}

} // namespace

// The list as it was read before its lines, incidents, documents and groupages came a round of
// rows at once: the same statement with those columns as subqueries a row and the lines'
// procedure joined on every trip.
QString sentenciaConSubconsultas(QString sql)
{
    // A replacement that finds nothing would leave the null column in place and weaken the
    // comparison, so a missing text fails the test. It has to be kept in step with the list's
    // statement.
    const auto cambia = [&sql](const QString& de, const QString& a) {
        EXPECT_TRUE(sql.contains(de)) << de.toStdString();
        sql.replace(de, a);
    };
    cambia(QStringLiteral("CAST(NULL AS BIGINT) AS NUMDOCUMENTOS"),
           QStringLiteral("(SELECT COUNT(*) FROM DOCUMENTOS DO WHERE DO.EMPRESA = V.EMPRESA AND DO.ORIGENTABLA = 'viajes' "
                          "AND DO.ORIGENID1 = CAST(V.EMPRESA AS VARCHAR(31)) AND DO.ORIGENID2 = CAST(V.ANO AS VARCHAR(31)) "
                          "AND DO.ORIGENID3 = CAST(V.CODIGO AS VARCHAR(31))) AS NUMDOCUMENTOS"));
    // These columns are placeholders in the list's statement and come from the lines' procedure
    // here. The expression accepts any type name with an optional length and scale, so a change of
    // width does not break the replacement.
    for (const char* c : {"PRECIOPRIMERALINEA", "UNIDADESPRIMERALINEA", "NUMLINEAS", "LINEASFACTURADAS", "LINEASNOFACTURADAS",
                          "EMPRESASCARGA", "EMPRESASDESCARGA"}) {
        const QRegularExpression nulo(QStringLiteral("CAST\\(NULL AS [A-Z]+(\\(\\d+(,\\d+)?\\))?\\) AS %1\\b").arg(QLatin1String(c)));
        EXPECT_TRUE(sql.contains(nulo)) << c;
        sql.replace(nulo, QStringLiteral("LV.%1").arg(QLatin1String(c)));
    }
    cambia(QStringLiteral("CAST(NULL AS VARCHAR(1000)) AS GRUPAJES"),
           QStringLiteral("(SELECT CAST(LIST(IIF(GV.GRUPAJEANO = V.ANO, CAST(GV.GRUPAJECODIGO AS VARCHAR(11)), "
                          "COALESCE(GV.GRUPAJEANO, 0) || '-' || GV.GRUPAJECODIGO), ', ') AS VARCHAR(1000)) "
                          "FROM GRUPAJESVIAJE(V.EMPRESA, V.ANO, V.CODIGO) GV) AS GRUPAJES"));
    cambia(QStringLiteral("CAST(NULL AS BIGINT) AS INCIDENCIASCUENTA"),
           QStringLiteral("(SELECT COUNT(*) FROM VIAJESINCIDENCIAS I1 WHERE I1.EMPRESA = V.EMPRESA AND I1.VIAJEANO = V.ANO "
                          "AND I1.VIAJECODIGO = V.CODIGO) AS INCIDENCIASCUENTA"));
    // An incident counts as pending while its mark is null or 0, hence the COALESCE.
    cambia(QStringLiteral("CAST(NULL AS BIGINT) AS INCIDENCIASPDTES"),
           QStringLiteral("(SELECT COUNT(*) FROM VIAJESINCIDENCIAS I2 WHERE I2.EMPRESA = V.EMPRESA AND I2.VIAJEANO = V.ANO "
                          "AND I2.VIAJECODIGO = V.CODIGO AND COALESCE(I2.RESUELTA, 0) = 0) AS INCIDENCIASPDTES"));
    // Only pending incidents whose type is of class 2 count here. The join leaves out incidents
    // without a type.
    cambia(QStringLiteral("CAST(NULL AS BIGINT) AS INCIDENCIASADMINPDTES"),
           QStringLiteral("(SELECT COUNT(*) FROM VIAJESINCIDENCIAS I3 JOIN TIPOINCIDENCIA TI ON TI.EMPRESA = I3.EMPRESA "
                          "AND TI.CODIGO = I3.TIPO WHERE I3.EMPRESA = V.EMPRESA AND I3.VIAJEANO = V.ANO AND I3.VIAJECODIGO = V.CODIGO "
                          "AND COALESCE(I3.RESUELTA, 0) = 0 AND TI.CLASE = 2) AS INCIDENCIASADMINPDTES"));
    // Single columns that the statement reads through a call of the procedure per trip are taken
    // from the joined row instead.
    sql.replace(QRegularExpression(QStringLiteral("\\(SELECT LV\\.([A-Z]+) FROM LINEASVIAJELISTA\\(V\\.EMPRESA, V\\.ANO, V\\.CODIGO, 1\\) LV\\)")),
                QStringLiteral("LV.\\1"));
    // Joined last, once the columns refer to LV. The outer join keeps a trip for which the
    // procedure returns no row, and passing TRANSPORTISTASVARIOS gives trips with several carriers
    // the values of their lines.
    cambia(QStringLiteral("WHERE V.EMPRESA = :EMPRESA "),
           QStringLiteral("LEFT JOIN LINEASVIAJELISTA(V.EMPRESA, V.ANO, V.CODIGO, V.TRANSPORTISTASVARIOS) LV ON 1 = 1 "
                          "WHERE V.EMPRESA = :EMPRESA "));
    return sql;
}

// Every row and column the statement reads, in order, equals what the per-row subqueries read:
// lines in their order with loading and unloading companies, invoiced lines, several carriers,
// incidents of each kind, documents (a key with trailing blanks, another company's, another
// table's), groupages of lines, stops, pickup and delivery in the trip's year, another year and
// none; read in rounds of a few rows, whole, and one row again.
TEST_F(ListaViajes, LaListaEnteraLeidaPorPartesIgualQueSeguida)
{
    viajesDePrueba();
    // Two more years of trips, numbers with gaps, some with lines, incidents and documents.
    db::ScriptRunner::run(database.connection(), QStringLiteral("SET TERM ^ ;\n" "EXECUTE BLOCK AS DECLARE A INTEGER = 2029; DECLARE N INTEGER; DECLARE C INTEGER; BEGIN "
         "SELECT MIN(CODIGO) FROM CLIENTES WHERE EMPRESA = 1 INTO :C; "
         "WHILE (A <= 2030) DO BEGIN N = 1; "
         "WHILE (N <= 2300) DO BEGIN "
         "IF (MOD(N, 5) <> 0) THEN BEGIN "
         "INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, FECHA, CODCLIENTE, BASEIMPONIBLE, TOTAL, POBCARGA) "
         "VALUES (1, :A, :N, DATEADD(MOD(:N, 200) DAY TO DATE '2029-01-01'), IIF(MOD(:N, 3) = 0, NULL, :C), :N, :N * 1.21, 'Valencia'); "
         "IF (MOD(N, 11) = 0) THEN INSERT INTO VIAJESLINEAS (EMPRESA, ANO, CODVIAJE, NUMEROLINEA, IMPORTE, NOMBREEMPCARGADESCARGA) "
         "VALUES (1, :A, :N, 1, :N, 'Terminal ' || :N); "
         "IF (MOD(N, 13) = 0) THEN INSERT INTO VIAJESINCIDENCIAS (EMPRESA, VIAJEANO, VIAJECODIGO, NUMEROLINEA, RESUELTA) "
         "VALUES (1, :A, :N, 1, 0); "
         "END N = N + 1; END A = A + 1; END END" "^\nSET TERM ; ^\n"));
    TfrmViajesPrincipal w(sesion);
    w.anos->setCurrentIndex(w.anos->findText(QStringLiteral("Todos")));
    w.filtrarFecha->setChecked(false);
    ASSERT_TRUE(w.RefrescarRejilla());
    db::RecordSet& r = *w.records();
    // The list must be longer than its first page, as the test is about reading the remainder in
    // pieces.
    ASSERT_TRUE(r.canFetchMore());
    r.fetchAll();
    // Of the numbers 1 to 2300 one in five is left out, which gives 1840 trips for each of the two
    // years. The demo's and the fixture's trips come on top.
    ASSERT_GT(r.rowCount(), 2 * 1840);
    // A copy of the rows, taken before the same set is read again through its cursor.
    const std::vector<QVariantList> porPartes = testsupport::filasDe(r);

    // The same list read on through its cursor.
    testsupport::esperaIgualLeidaSeguida(porPartes, r, 200);
    // What the fill reads is there in the pieces' rows too.
    const auto de = [&](int ano, int codigo, const char* campo) {
        // Looks the trip up by year and number in the copied rows. The field positions still come
        // from `r`, whose columns are the same.
        for (const QVariantList& fila : porPartes)
            if (fila[r.fieldIndex("ANO")].toInt() == ano && fila[r.fieldIndex("CODIGO")].toInt() == codigo)
                return fila[r.fieldIndex(QString::fromLatin1(campo))];
        return QVariant();
    };
    // Trips whose number is a multiple of 11 and not of 5 have a line. 11 and 2299 lie near the
    // two ends of a year, so the line data is checked in different parts of the list.
    EXPECT_EQ(de(2030, 11, "EMPRESASCARGA").toString(), QStringLiteral("Terminal 11"));
    EXPECT_EQ(de(2029, 2299, "NUMLINEAS").toInt(), 1);
    EXPECT_EQ(de(2029, 13, "INCIDENCIASPDTES").toInt(), 1);
    EXPECT_FALSE(de(2030, 1, "CLIENTENOMBRE").toString().isEmpty());
}

TEST_F(ListaViajes, LecturaPorRondasIgualQueSubconsultasPorFila)
{
    viajesDePrueba();
    // Trip 4 has several carriers, a pickup in groupage 2031/9 and a delivery in groupage 4
    // without a year, which is written "0-4".
    exec("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, FECHA, TRANSPORTISTASVARIOS, RECOGIDAGRUPAJEANO, RECOGIDAGRUPAJECODIGO, "
         "ENTREGAGRUPAJEANO, ENTREGAGRUPAJECODIGO) VALUES (1, 2031, 4, '2031-05-01', 1, 2031, 9, NULL, 4)");
    exec("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, FECHA) VALUES (1, 2031, 200, '2031-06-01')");
    // The kind is in lower case with a blank behind it and the name has a blank in front. It still
    // has to count as loading and show as "Terminal Norte".
    exec("UPDATE VIAJESLINEAS SET ORDEN = 2, IMPORTE = 10, TIPOUNIDADES = 'Viaje', TIPOCARGA = 'carga ', "
         "NOMBREEMPCARGADESCARGA = ' Terminal Norte', FACTURANUMERO = 5, GRUPAJEANO = 2031, GRUPAJECODIGO = 3 "
         "WHERE EMPRESA = 1 AND ANO = 2031 AND CODVIAJE = 1 AND NUMEROLINEA = 1");
    // This line comes first by its order and belongs to a groupage of another year with the same
    // number 3, so the two must be told apart as "2030-3" and "3".
    exec("UPDATE VIAJESLINEAS SET ORDEN = 1, IMPORTE = 20, TIPOUNIDADES = 'Horas', TIPOCARGA = 'Descarga', "
         "NOMBREEMPCARGADESCARGA = 'Almacén Sur', GRUPAJEANO = 2030, GRUPAJECODIGO = 3 "
         "WHERE EMPRESA = 1 AND ANO = 2031 AND CODVIAJE = 1 AND NUMEROLINEA = 2");
    // A loading line that also names an unloading company, "Cliente final", which has to appear
    // among the unloading ones. Its groupage has no year and gives "0-8".
    exec("INSERT INTO VIAJESLINEAS (EMPRESA, ANO, CODVIAJE, NUMEROLINEA, IMPORTE, TIPOCARGA, NOMBREEMPCARGADESCARGA, "
         "NOMBREEMPDESCARGA, GRUPAJECODIGO) VALUES (1, 2031, 1, 3, 30, 'CARGA', 'Puerto', 'Cliente final', 8)");
    // Four names of 121 characters are well beyond the 250 that the column holds, so the cut is
    // compared too.
    const QString largo = QString(120, u'x');
    for (int n = 1; n <= 4; ++n)
        exec("INSERT INTO VIAJESLINEAS (EMPRESA, ANO, CODVIAJE, NUMEROLINEA, ORDEN, IMPORTE, NOMBREEMPCARGADESCARGA, TRANSPORTISTA) "
             "VALUES (1, 2031, 4, :N, :N, :N, :NOMBRE, (SELECT MIN(CODIGO) FROM TRANSPORTISTAS WHERE EMPRESA = 1))",
             {{"N", n}, {"NOMBRE", largo + QString::number(n)}});
    exec("INSERT INTO VIAJESPARADAS (EMPRESA, VIAJEANO, VIAJECODIGO, NUMEROLINEA, GRUPAJEANO, GRUPAJECODIGO) VALUES (1, 2031, 4, 1, 2031, 3)");
    // Groupage 9 is already the trip's pickup, so it must be named only once.
    exec("INSERT INTO VIAJESPARADAS (EMPRESA, VIAJEANO, VIAJECODIGO, NUMEROLINEA, GRUPAJEANO, GRUPAJECODIGO) VALUES (1, 2031, 4, 2, 2031, 9)");
    exec("INSERT INTO TIPOINCIDENCIA (EMPRESA, CODIGO, CLASE, NOMBRE) VALUES (1, 901, 2, 'Administrativa')");
    exec("INSERT INTO TIPOINCIDENCIA (EMPRESA, CODIGO, CLASE, NOMBRE) VALUES (1, 902, 1, 'Otra')");
    int linea = 0;
    // On trip 1 the first incident has no mark and is pending, the second is resolved, and the
    // third is of another class, so one administrative incident is pending. Trip 2's incident has
    // no type, and trip 200's is administrative and pending.
    for (const auto& [viaje, tipo, resuelta] : std::initializer_list<std::tuple<int, QVariant, QVariant>>{
             {1, 901, QVariant()}, {1, 901, 1}, {1, 902, 0}, {2, QVariant(), QVariant()}, {200, 901, 0}})
        exec("INSERT INTO VIAJESINCIDENCIAS (EMPRESA, VIAJEANO, VIAJECODIGO, NUMEROLINEA, TIPO, RESUELTA) VALUES (1, 2031, :V, :L, :T, :R)",
             {{"V", viaje}, {"L", ++linea}, {"T", tipo}, {"R", resuelta}});
    int documento = 900000;
    // Trip 1 has two documents. The key "2 " with a trailing blank counts for trip 2, but "02" is
    // a different text and does not. The last three would fit trip 3 except for their table,
    // company or year.
    for (const auto& [empresa, tabla, ano, codigo] : std::initializer_list<std::tuple<int, const char*, const char*, const char*>>{
             {1, "viajes", "2031", "1"}, {1, "viajes", "2031", "1"}, {1, "viajes", "2031", "2 "}, {1, "viajes", "2031", "02"},
             {1, "facturas", "2031", "3"}, {2, "viajes", "2031", "3"}, {1, "viajes", "2030", "3"}})
        exec("INSERT INTO DOCUMENTOS (EMPRESA, CODIGO, ORIGENTABLA, ORIGENID1, ORIGENID2, ORIGENID3) VALUES (:E, :C, :T, :E1, :A, :V)",
             {{"E", empresa}, {"C", ++documento}, {"T", QString::fromLatin1(tabla)}, {"E1", QString::number(empresa)},
              {"A", QString::fromLatin1(ano)}, {"V", QString::fromLatin1(codigo)}});

    TfrmViajesPrincipal w(sesion);
    w.anos->setCurrentIndex(w.anos->findText(QStringLiteral("Todos")));
    w.filtrarFecha->setChecked(false);
    ASSERT_TRUE(w.RefrescarRejilla());
    // The rest is read seven rows at a time, so the trips with lines, incidents and documents are
    // spread over many small rounds, and a value put on the wrong row would show.
    db::RecordSet& r = *w.records();
    while (r.canFetchMore()) r.fetchMore(7);
    ASSERT_GT(r.rowCount(), 100);

    db::RecordSet antes;
    // The reference is the rewritten statement, read with the same parameters as the list, so both
    // sides choose the same trips.
    testsupport::leeComo(antes, sentenciaConSubconsultas(r.selectSql()), r, database.connection());
    // Rows are compared by position, which makes sense only when both sets have the same number of
    // them.
    ASSERT_EQ(antes.rowCount(), r.rowCount());
    const auto compara = [&](int fila, int filaAntes) {
        // The trip's key goes with each comparison, so that a difference names the trip it was
        // found in.
        testsupport::esperaMismaFila(antes, filaAntes, r, fila,
                                     QStringLiteral("%1/%2").arg(r.valueAt(fila, r.fieldIndex("ANO")).toInt())
                                         .arg(r.valueAt(fila, r.fieldIndex("CODIGO")).toInt()));
    };
    for (int f = 0; f < r.rowCount(); ++f) compara(f, f);
    // What the fixture holds is in the list as it should be.
    EXPECT_EQ(columnaDe(r, 1, "EMPRESASCARGA").toString(), QStringLiteral("Terminal Norte, Puerto"));
    EXPECT_EQ(columnaDe(r, 1, "EMPRESASDESCARGA").toString(), QStringLiteral("Almacén Sur, Cliente final"));
    EXPECT_EQ(columnaDe(r, 1, "GRUPAJES").toString(), QStringLiteral("0-8, 2030-3, 3"));
    EXPECT_EQ(columnaDe(r, 4, "GRUPAJES").toString(), QStringLiteral("0-4, 3, 9"));
    EXPECT_EQ(columnaDe(r, 4, "EMPRESASCARGA").toString().size(), 250);
    // These fixed values guard against an error shared by both readings, which the comparison of
    // one with the other could not show.
    EXPECT_EQ(columnaDe(r, 1, "NUMDOCUMENTOS").toInt(), 2);
    EXPECT_EQ(columnaDe(r, 2, "NUMDOCUMENTOS").toInt(), 1);
    EXPECT_EQ(columnaDe(r, 1, "INCIDENCIASADMINPDTES").toInt(), 1);
    EXPECT_EQ(columnaDe(r, 200, "INCIDENCIASADMINPDTES").toInt(), 1);

    // One row read again keeps them.
    ASSERT_TRUE(r.locate({{QStringLiteral("ANO"), 2031}, {QStringLiteral("CODIGO"), 1}}));
    // The position is noted before the row is read again, so the comparison stays on the row that
    // was located.
    const int fila = r.currentRow();
    r.refreshRow();
    // The matching row of the reference is looked up by its key. After the refresh, the row must
    // still have the values filled in by rounds and not the nulls of the bare statement.
    int filaAntes = -1;
    for (int f = 0; f < antes.rowCount() && filaAntes < 0; ++f)
        if (antes.valueAt(f, antes.fieldIndex("ANO")).toInt() == 2031 && antes.valueAt(f, antes.fieldIndex("CODIGO")).toInt() == 1)
            filaAntes = f;
    ASSERT_GE(filaAntes, 0);
    compara(fila, filaAntes);
}
