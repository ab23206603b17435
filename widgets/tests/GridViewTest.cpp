#include "widgets/FieldBinder.h"
#include <QComboBox>
#include <gtest/gtest.h>

#include <QApplication>
#include <QBrush>
#include <QFont>
#include <tuple>
#include <QContextMenuEvent>
#include <QFile>
#include <QMdiArea>
#include <QMenu>
#include <QFileInfo>
#include <QHeaderView>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "base/Excepciones.h"
#include "core/ContextoSesion.h"
#include "core/Mensajes.h"
#include "core/Seguridad.h"
#include "core/tests/ScriptedDialogs.h"
#include "db/Query.h"
#include "db/RecordSet.h"
#include "db/ScriptRunner.h"
#include "db/Transaction.h"
#include "output/ReportExpression.h"
#include "output/ReportOutput.h"
#include "output/VelMultiprint.h"
#include "platform/Registry.h"
#include "testsupport/TestDatabase.h"
#include "widgets/GridView.h"
#include "testsupport/XlsxSheet.h"

using testsupport::TestDatabase;
using namespace widgets;

namespace {

// Lines of two trips: ORDEN takes fractions, amounts exact to the cent.
class GridTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db::ScriptRunner::run(database.connection(), QStringLiteral(R"(
CREATE TABLE LINEASPRUEBA (CODIGO INTEGER NOT NULL PRIMARY KEY, VIAJE INTEGER, ORDEN NUMERIC(12,2),
  DESCRIPCION VARCHAR(40), IMPORTE NUMERIC(18,2), FECHA DATE);
SET TERM ^ ;
EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN
  WHILE (I <= 40) DO BEGIN
    INSERT INTO LINEASPRUEBA VALUES (:I, IIF(:I <= 10, 1, 2), IIF(:I <= 10, :I, :I - 10),
      TRIM(IIF(MOD(:I, 3) = 0, 'Carga', IIF(MOD(:I, 3) = 1, 'Descarga', 'Espera'))), :I * 100.10 + 0.01,
      DATEADD(:I DAY TO DATE '2024-01-31'));
    I = I + 1;
  END
END^
SET TERM ; ^
INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL, GRIDSUMASELECCION, GRIDFILTROSELECCIONADOS) VALUES (1, 'Uno', 1, 1);
INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (2, 'Dos');
INSERT INTO SEGURIDADUSERCONFIG (USERID, EMPRESA, GRIDFILTROSELECCIONADOS, CHECKBOXMULTISELECT) VALUES (7, 1, 0, 1);
)"));
        window.setObjectName(QStringLiteral("frmLineasPrincipal"));
        window.resize(800, 500);
    }

    std::unique_ptr<db::RecordSet> lines(const QString& where = {})
    {
        auto rs = std::make_unique<db::RecordSet>();
        rs->setSelectSql(QStringLiteral("SELECT CODIGO, VIAJE, ORDEN, DESCRIPCION, IMPORTE, FECHA FROM LINEASPRUEBA %1 ORDER BY VIAJE, ORDEN").arg(where));
        rs->setUpdateTable(QStringLiteral("LINEASPRUEBA"), {QStringLiteral("CODIGO")});
        rs->setLabel(QStringLiteral("DESCRIPCION"), QStringLiteral("Descripción"));
        rs->setFetchBatch(8);
        rs->open(database.connection());
        return rs;
    }

    GridView* grid(db::RecordSet* rs)
    {
        auto* g = new GridView(&window);
        g->setObjectName(QStringLiteral("cxvwLineas"));
        g->setRecords(rs);
        g->resize(780, 480);
        return g;
    }

    QVariantList column(const QString& sql)
    {
        db::Transaction t(database.connection());
        db::Query q(t, sql);
        q.execute();
        QVariantList out;
        while (q.next()) out << q.field(0).asVariant();
        return out;
    }

    TestDatabase database{TestDatabase::Transportes};
    QWidget window;
};

int gridRows(TestDatabase& database, const QString& table, int empresa)
{
    db::Transaction t(database.connection());
    db::Query q(t, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE EMPRESA = :E").arg(table));
    q.bind(QStringLiteral("E"), empresa).execute();
    q.next();
    return q.field(0).asInt();
}

} // namespace

// Without a stored layout, columns the window gave no width fit their rows; one it sized keeps it.
TEST_F(GridTest, ColumnsWithoutAWidthFitTheirRows)
{
    db::ScriptRunner::run(database.connection(),
                          QStringLiteral("UPDATE LINEASPRUEBA SET DESCRIPCION = 'Una descripción bastante más larga' WHERE CODIGO = 1;\nCOMMIT;\n"));
    auto rs = lines();
    GridView* g = grid(rs.get());
    const int defaultWidth = g->horizontalHeader()->defaultSectionSize();
    g->setColumnWidth(4, 140);
    g->loadLayout();
    EXPECT_GT(g->columnWidth(3), defaultWidth) << "the long description is shown whole";
    EXPECT_LE(g->columnWidth(3), 400);
    EXPECT_EQ(g->columnWidth(4), 140) << "a width the window chose is kept";

    EXPECT_TRUE(g->showsDefaultLayout()) << "nothing stored";
    g->setColumnWidth(2, 33);
    EXPECT_FALSE(g->showsDefaultLayout());
    g->restoreDefaultLayout();
    EXPECT_TRUE(g->showsDefaultLayout());
}

TEST_F(GridTest, AWindowInTheWorkAreaStoresItsGridsUnderItsOwnName)
{
    auto rs = lines();
    QWidget principal;
    principal.setObjectName(QStringLiteral("frmPrincipal"));
    auto* area = new QMdiArea(&principal);
    auto* hija = new QWidget;
    hija->setObjectName(QStringLiteral("frmLineasHija"));
    auto* panel = new QWidget(hija);
    auto* g = new GridView(panel);
    g->setObjectName(QStringLiteral("cxGrid"));
    g->setRecords(rs.get());
    EXPECT_EQ(g->storageName(), QStringLiteral("frmLineasHija.cxGrid")) << "on its own";
    area->addSubWindow(hija);
    EXPECT_EQ(g->storageName(), QStringLiteral("frmLineasHija.cxGrid")) << "in the work area";
}

TEST_F(GridTest, FooterAveragesLeaveOutEmptyCellsAndFollowTheShownRows)
{
    testsupport::exec(database.connection(), QStringLiteral("UPDATE LINEASPRUEBA SET IMPORTE = NULL WHERE CODIGO = 3"));
    testsupport::exec(database.connection(), QStringLiteral("UPDATE LINEASPRUEBA SET FECHA = NULL WHERE CODIGO = 4"));
    auto rs = lines(QStringLiteral("WHERE CODIGO <= 4"));
    GridView* g = grid(rs.get());
    window.show();
    g->setFooter({{QStringLiteral("IMPORTE"), FooterSummary::Kind::Average, QStringLiteral("Med Importe: "), 2},
                  {QStringLiteral("ORDEN"), FooterSummary::Kind::Average, QStringLiteral("Med Orden: "), 0},
                  {QStringLiteral("VIAJE"), FooterSummary::Kind::Sum, {}, 0},
                  {QStringLiteral("FECHA"), FooterSummary::Kind::Count, {}, 0}});
    // 100.11, 200.21 and 400.41 (the empty one is not counted): 700.73 / 3.
    struct Case {
        QString filter;
        QString importe, orden, viaje;
    } cases[] = {
        {{}, QStringLiteral("Med Importe: 233,58"), QStringLiteral("Med Orden: 3"), QStringLiteral("4")},
        {QStringLiteral("2"), QStringLiteral("Med Importe: 200,21"), QStringLiteral("Med Orden: 2"), QStringLiteral("1")},
        {QStringLiteral("3"), QString(), QStringLiteral("Med Orden: 3"), QStringLiteral("1")},
    };
    for (const Case& c : cases) {
        g->clearFilter();
        if (!c.filter.isEmpty()) g->filterColumnValue(QStringLiteral("CODIGO"), c.filter.toInt(), true);
        EXPECT_EQ(g->footerText(QStringLiteral("IMPORTE")), c.importe) << c.filter.toStdString();
        EXPECT_EQ(g->footerText(QStringLiteral("ORDEN")), c.orden) << c.filter.toStdString();
        EXPECT_EQ(g->footerText(QStringLiteral("VIAJE")), c.viaje) << c.filter.toStdString();
        EXPECT_EQ(g->footerText(QStringLiteral("FECHA")), c.filter.isEmpty() ? QStringLiteral("3") : QStringLiteral("1"));
    }
    g->clearFilter();
    EXPECT_EQ(g->columnAverage(QStringLiteral("IMPORTE")), *Currency::parse("233.5767"));
    EXPECT_FALSE(g->columnAverage(QStringLiteral("NOEXISTE")));
    // With the company's option, several selected rows are the ones averaged.
    OpcionesRejilla o;
    o.GridSumaSeleccion = true;
    g->setOptions(o);
    g->selectionModel()->select(g->model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    g->selectionModel()->select(g->model()->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(g->footerText(QStringLiteral("IMPORTE")), QStringLiteral("Med Importe: 150,16"));
    EXPECT_EQ(g->footerText(QStringLiteral("ORDEN")), QStringLiteral("Med Orden: 2"));
}

// Conditions the statement takes are bound into it, so the set is still read a batch at a
// time; the grid filters by the others, and its filter still holds every condition.
TEST_F(GridTest, FilterConditionsTheStatementTakesKeepTheSetReadOnDemand)
{
    db::RecordSet rs;
    rs.setSelectSql(QStringLiteral("SELECT CODIGO, VIAJE, DESCRIPCION FROM LINEASPRUEBA "
                                   "WHERE (CAST(:OCULTA AS VARCHAR(40)) IS NULL OR DESCRIPCION <> :OCULTA) ORDER BY CODIGO"));
    rs.setFetchBatch(8);
    rs.setParam(QStringLiteral("OCULTA"), QVariant());
    rs.open(database.connection());
    GridView* g = grid(&rs);
    QList<QList<GridCondition>> recibidas;
    g->setStatementFilter(
        [](const GridCondition& c) { return c.field == QLatin1String("DESCRIPCION") && !c.include && c.values.size() == 1; },
        [&](const QList<GridCondition>& condiciones) {
            recibidas << condiciones;
            rs.setParam(QStringLiteral("OCULTA"), condiciones.isEmpty() ? QVariant() : condiciones.first().values.first());
            rs.refresh();
        });
    g->filterColumn(QStringLiteral("DESCRIPCION"), {QStringLiteral("Carga")}, false);
    EXPECT_TRUE(rs.canFetchMore());
    ASSERT_EQ(g->filter().conditions.size(), 1);
    rs.fetchAll();
    EXPECT_EQ(rs.rowCount(), 27);  // 40 lines, 13 of them "Carga"
    EXPECT_EQ(g->shownRowCount(), 27);
    // The grid's own condition reads every row and filters them.
    g->filterColumn(QStringLiteral("VIAJE"), {1}, true);
    EXPECT_EQ(g->shownRowCount(), 7);
    ASSERT_FALSE(recibidas.isEmpty());
    EXPECT_EQ(recibidas.last().size(), 1);
    // Switched off: the statement takes none, the grid shows every row; the conditions stay.
    GridFilter apagado = g->filter();
    apagado.active = false;
    g->setFilter(apagado);
    EXPECT_TRUE(recibidas.last().isEmpty());
    rs.fetchAll();
    EXPECT_EQ(g->shownRowCount(), 40);
    EXPECT_EQ(g->filter().conditions.size(), 2);
}

TEST_F(GridTest, LayoutIsSavedChangedAndRestoredPerUserAndCompany)
{
    TDmUsuarioConfiguracion user(database.connection(), 1, 7);
    auto rs = lines();
    GridView* g = grid(rs.get());
    EXPECT_EQ(g->storageName(), QStringLiteral("frmLineasPrincipal.cxvwLineas"));
    g->setStorage(&user, nullptr);
    // Nothing stored yet: the layout as designed, columns without a width fitted to their rows.
    g->loadLayout();
    const GridLayout designed = g->layout();

    // The user moves IMPORTE first, widens it, hides FECHA, sorts by it descending and clicks
    // DESCRIPCION for incremental search.
    QHeaderView* h = g->horizontalHeader();
    h->moveSection(h->visualIndex(4), 0);
    g->setColumnWidth(4, 155);
    g->setColumnHidden(5, true);
    g->sortByColumn(4, Qt::DescendingOrder);
    h->sectionClicked(3);
    h->setSortIndicator(4, Qt::DescendingOrder);
    const GridLayout saved = g->layout();
    g->saveLayout();
    EXPECT_EQ(gridRows(database, QStringLiteral("USUARIOGRIDCONFIG"), 1), 1);

    auto reopen = [&](TDmUsuarioConfiguracion& store) {
        auto* again = grid(rs.get());
        again->setStorage(&store, nullptr);
        again->loadLayout();
        return again;
    };
    GridView* restored = reopen(user);
    EXPECT_EQ(restored->layout(), saved);
    EXPECT_EQ(restored->horizontalHeader()->logicalIndex(0), 4);
    EXPECT_EQ(restored->columnWidth(4), 155);
    EXPECT_TRUE(restored->isColumnHidden(5));
    EXPECT_EQ(restored->incrementalSearchColumn(), 3);
    // Sorted by amount, descending: the biggest first.
    EXPECT_EQ(rs->valueAt(restored->recordRowAt(0), 0).toInt(), 40);

    // Changed and saved again: still one row, the new layout.
    restored->setColumnHidden(5, false);
    restored->setColumnWidth(3, 90);
    const GridLayout changed = restored->layout();
    restored->saveLayout();
    EXPECT_EQ(gridRows(database, QStringLiteral("USUARIOGRIDCONFIG"), 1), 1);
    EXPECT_EQ(reopen(user)->layout(), changed);

    // Typing searches the clicked column.
    restored->setFocus();
    restored->setCurrentIndex(restored->model()->index(0, 0));
    restored->horizontalHeader()->sectionClicked(3);
    restored->keyboardSearch(QStringLiteral("Esp"));
    EXPECT_EQ(restored->currentIndex().column(), 3);
    EXPECT_EQ(rs->valueAt(restored->recordRowAt(restored->currentIndex().row()), 3).toString(), QStringLiteral("Espera"));

    // Another company keeps its own: nothing stored there, the designed layout.
    TDmUsuarioConfiguracion other(database.connection(), 2, 7);
    EXPECT_EQ(reopen(other)->layout().columns, designed.columns);

    // A column withheld by permissions stays hidden though the layout shows it.
    auto* withheld = grid(rs.get());
    withheld->setStorage(&user, nullptr);
    withheld->withholdColumn(QStringLiteral("IMPORTE"));
    withheld->loadLayout();
    EXPECT_TRUE(withheld->isColumnHidden(4));
    EXPECT_FALSE(withheld->isColumnHidden(5));
    // And back to the layout as designed, from the grid's context menu.
    restored->show();
    QStringList ofrecidas;
    QTimer::singleShot(0, [&ofrecidas] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        for (QAction* a : menu->actions()) {
            ofrecidas << a->text();
            if (a->text() == QStringLiteral("Volver a configuración por defecto")) a->trigger();
        }
        menu->close();
    });
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(5, 5), restored->viewport()->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(restored->viewport(), &menu);
    EXPECT_TRUE(ofrecidas.contains(QStringLiteral("Volver a configuración por defecto"))) << ofrecidas.join(u'|').toStdString();
    EXPECT_EQ(restored->layout().columns, designed.columns);
}

TEST_F(GridTest, WithoutManagedUsersTheLayoutGoesToTheUserHive)
{
    QTemporaryDir dir;
    platform::Registry hive(dir.filePath(QStringLiteral("registry.json")));
    auto rs = lines();
    GridView* g = grid(rs.get());
    g->setStorage(nullptr, &hive);
    g->setColumnWidth(2, 77);
    g->horizontalHeader()->moveSection(3, 0);
    g->saveLayout();
    EXPECT_EQ(gridRows(database, QStringLiteral("USUARIOGRIDCONFIG"), 1), 0);
    const QString key = KeyInicial + QStringLiteral("\\cxGrid\\");
    EXPECT_TRUE(hive.valueExists(key, QStringLiteral("frmLineasPrincipal.cxvwLineas")));

    // A new user without a stored layout sees the layout of this computer's hive.
    TDmUsuarioConfiguracion nobodyYet(database.connection(), 1, 9);
    platform::Registry reread(dir.filePath(QStringLiteral("registry.json")));
    GridView* again = grid(rs.get());
    again->setStorage(&nobodyYet, &reread);
    again->loadLayout();
    EXPECT_EQ(again->columnWidth(2), 77);
    EXPECT_EQ(again->horizontalHeader()->logicalIndex(0), 3);

    // Who stores where.
    TContextoSesion session(database.connection(), database.connection());
    struct Case {
        int usuario;
        TModoSeguridad modo;
        bool perUser;
    } cases[] = {{-1, TModoSeguridad::msInterno, false}, {5, TModoSeguridad::msAbierto, false},
                 {5, TModoSeguridad::msInterno, true}, {5, TModoSeguridad::msWindows, true}, {0, TModoSeguridad::msWindows, false}};
    for (const Case& c : cases) {
        session.Usuario = c.usuario;
        session.ModoSeguridad = c.modo;
        EXPECT_EQ(GridView::storesPerUser(session), c.perUser) << c.usuario;
    }
}

TEST_F(GridTest, NamedViewsKeepTheirFilterAndRefuseShortNames)
{
    TDmUsuarioConfiguracion user(database.connection(), 1, 7);
    auto rs = lines();
    GridView* g = grid(rs.get());
    g->setStorage(&user, nullptr);

    // Names of four characters or fewer, and a cancelled box, create nothing.
    const std::optional<QString> refused[] = {std::nullopt, QString(), QStringLiteral("Ruta"), QStringLiteral("  ")};
    for (const auto& name : refused) {
        user.PideNombreVista = [&] { return name; };
        MensajeError(QString()); // clears the slot
        EXPECT_EQ(g->saveView(0), 0);
        EXPECT_EQ(MensajePendienteActual().texto,
                  QStringLiteral("Ha ocurrido un error:\r\nLa vista debe tener un nombre de más de 4 carateres."));
    }
    EXPECT_EQ(gridRows(database, QStringLiteral("USUARIOGRIDVIEW"), 1), 0);

    // Five characters are enough. The view keeps a filter on two columns.
    user.PideNombreVista = [] { return QStringLiteral("Carga"); };
    g->filterColumn(QStringLiteral("DESCRIPCION"), {QStringLiteral("Carga"), QStringLiteral("Espera")}, true, {});
    g->filterColumnValue(QStringLiteral("VIAJE"), 2, false);
    EXPECT_EQ(g->shownRowCount(), 6); // lines 2, 3, 5, 6, 8 and 9 of trip 1
    g->setColumnHidden(1, true);
    const GridFilter filter = g->filter();
    const GridLayout layout = g->layout();
    EXPECT_EQ(g->saveView(0), 1);
    EXPECT_EQ(column(QStringLiteral("SELECT VISTA FROM USUARIOGRIDVIEW WHERE EMPRESA = 1 AND CODIGO = 1")), QVariantList{QStringLiteral("Carga")});

    // Another grid state; choosing the view brings back its layout and filter.
    g->clearFilter();
    g->setColumnHidden(1, false);
    EXPECT_EQ(g->shownRowCount(), 40);
    g->loadView(1);
    EXPECT_EQ(g->filter(), filter);
    EXPECT_EQ(g->layout(), layout);
    EXPECT_EQ(g->shownRowCount(), 6);
    for (int i = 0; i < g->shownRowCount(); ++i) {
        EXPECT_EQ(rs->valueAt(g->recordRowAt(i), 1).toInt(), 1);
        EXPECT_NE(rs->valueAt(g->recordRowAt(i), 3).toString(), QStringLiteral("Descarga"));
    }

    // Modified: the same number, the new filter.
    g->clearFilter();
    g->filterColumnValue(QStringLiteral("DESCRIPCION"), QStringLiteral("Descarga"), true);
    EXPECT_EQ(g->saveView(1), 1);
    g->clearFilter();
    g->loadView(1);
    EXPECT_EQ(g->shownRowCount(), 14);

    // Each company numbers its views from 1.
    TDmUsuarioConfiguracion second(database.connection(), 2, 7);
    second.PideNombreVista = [] { return QStringLiteral("Otra vista"); };
    g->setStorage(&second, nullptr);
    EXPECT_EQ(g->saveView(0), 1);
    user.PideNombreVista = [] { return QStringLiteral("Segunda"); };
    g->setStorage(&user, nullptr);
    EXPECT_EQ(g->saveView(0), 2);

    // Deleting: the user's own view only.
    user.EliminaGridView(2);
    EXPECT_EQ(gridRows(database, QStringLiteral("USUARIOGRIDVIEW"), 1), 1);
    EXPECT_THROW(user.EliminaGridView(2), EVelmora);
    TDmUsuarioConfiguracion stranger(database.connection(), 1, 8);
    EXPECT_THROW(stranger.EliminaGridView(1), EVelmora);
    EXPECT_TRUE(stranger.EstadoView(g->storageName(), 1).isEmpty());

    // A field without a column cannot be filtered.
    try {
        g->filterColumnValue(QStringLiteral("NOEXISTE"), 1, true);
        FAIL();
    } catch (const EVelmora& e) {
        EXPECT_EQ(e.message(), QStringLiteral("No se ha encontrado columna para filtrar el campo NOEXISTE."));
    }
}

// Choosing no view: the hive's layout of the grid, else the layout as designed; the filter stays.
TEST_F(GridTest, NoViewChosenBringsTheHiveLayoutElseTheDesignedOne)
{
    QTemporaryDir dir;
    platform::Registry hive(dir.filePath(QStringLiteral("registry.json")));
    TDmUsuarioConfiguracion user(database.connection(), 1, 7);
    auto rs = lines();
    GridView* g = grid(rs.get());
    g->setStorage(&user, &hive);
    g->loadLayout();
    const GridLayout designed = g->layout();
    g->setColumnHidden(1, true);
    g->filterColumnValue(QStringLiteral("VIAJE"), 2, true);
    g->loadView(0);
    EXPECT_EQ(g->layout(), designed);
    EXPECT_EQ(g->shownRowCount(), 30);

    g->horizontalHeader()->moveSection(3, 0);
    const GridLayout stored = g->layout();
    GuardaRejillaRegistro(hive, KeyInicial, g->storageName(), g->layoutBytes());
    g->restoreDefaultLayout();
    g->loadView(0);
    EXPECT_EQ(g->layout(), stored);

    // Views not kept per user: nothing changes.
    g->setStorage(nullptr, &hive);
    g->setColumnHidden(2, true);
    const GridLayout now = g->layout();
    g->loadView(0);
    EXPECT_EQ(g->layout(), now);
}

// Without a prompt of the window's own, a new view's name is asked through the program's dialogs.
TEST_F(GridTest, NewViewNameAskedThroughTheDialogs)
{
    ScriptedDialogs dialogs;
    TDmUsuarioConfiguracion user(database.connection(), 1, 7);
    auto rs = lines();
    GridView* g = grid(rs.get());
    g->setStorage(&user, nullptr);
    EXPECT_EQ(g->saveView(0), 0); // cancelled
    dialogs.textInputs.push_back(QStringLiteral("Por viaje"));
    EXPECT_EQ(g->saveView(0), 1);
    EXPECT_EQ(dialogs.asked, (QStringList{QStringLiteral("Nombre de la vista"), QStringLiteral("Nombre de la vista")}));
    EXPECT_EQ(user.VistasUsuario(g->storageName()), (QList<QPair<int, QString>>{{1, QStringLiteral("Por viaje")}}));
    EXPECT_TRUE(user.VistasUsuario(QStringLiteral("frmOtra.cxGrid")).isEmpty());
    EXPECT_FALSE(user.PideNombreVista);
}

TEST_F(GridTest, CompanyOptionsDecideFilterValuesSelectionAndSums)
{
    // Company 1: sums of the selection, filter lists of the filtered rows; user 7 overrides the
    // filter lists (off) and adds check boxes.
    struct Case {
        int empresa, usuario;
        OpcionesRejilla expected;
    } cases[] = {{1, 3, {false, false, true, true}}, {1, 7, {true, false, true, false}}, {2, 7, {false, false, false, false}}};
    for (const Case& c : cases) {
        const OpcionesRejilla o = LeeOpcionesRejilla(database.connection(), c.empresa, c.usuario);
        EXPECT_EQ(o.CheckboxMultiselect, c.expected.CheckboxMultiselect) << c.empresa << "/" << c.usuario;
        EXPECT_EQ(o.GridSeleccionPermanente, c.expected.GridSeleccionPermanente);
        EXPECT_EQ(o.GridSumaSeleccion, c.expected.GridSumaSeleccion);
        EXPECT_EQ(o.GridFiltroSeleccionados, c.expected.GridFiltroSeleccionados);
    }

    auto rs = lines();
    GridView* g = grid(rs.get());
    window.show();
    g->setOptions(LeeOpcionesRejilla(database.connection(), 1, 3));
    g->applyOptions();
    g->filterColumnValue(QStringLiteral("VIAJE"), 1, true);
    // Lines 1..10 of 100.11, 200.21, ... exactly.
    EXPECT_EQ(g->columnSum(QStringLiteral("IMPORTE")), *Currency::parse("5505.60"));
    QList<QString> texts;
    for (const auto& v : g->filterValues(QStringLiteral("VIAJE"))) texts << v.second;
    EXPECT_EQ(texts, QList<QString>{QStringLiteral("1")});

    // Several rows selected: the sum of those only; one row selected: every shown row.
    g->selectionModel()->select(g->model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(g->columnSum(QStringLiteral("IMPORTE")), *Currency::parse("5505.60"));
    g->selectionModel()->select(g->model()->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(g->columnSum(QStringLiteral("IMPORTE")), *Currency::parse("400.42"));
    const QMap<QString, Currency> groups = g->groupSums(QStringLiteral("DESCRIPCION"), QStringLiteral("IMPORTE"));
    EXPECT_EQ(groups.value(QStringLiteral("Descarga")), *Currency::parse("100.11"));
    EXPECT_EQ(groups.value(QStringLiteral("Carga")), *Currency::parse("300.31"));
    // The footer shows the same sums under their columns.
    g->setFooterSums({QStringLiteral("IMPORTE"), QStringLiteral("ORDEN")});
    EXPECT_EQ(g->footerText(QStringLiteral("IMPORTE")), QStringLiteral("400,42"));
    EXPECT_EQ(g->footerText(QStringLiteral("ORDEN")), QStringLiteral("4,00"));
    EXPECT_EQ(g->footerText(QStringLiteral("DESCRIPCION")), QString());
    g->selectionModel()->clearSelection();
    EXPECT_EQ(g->footerText(QStringLiteral("IMPORTE")), QStringLiteral("5.505,60"));
    EXPECT_EQ(g->footerText(QStringLiteral("ORDEN")), QStringLiteral("55,00"));
    const QWidget* footer = g->findChild<QWidget*>(QStringLiteral("pieRejilla"));
    ASSERT_TRUE(footer);
    EXPECT_TRUE(footer->isVisible());
    EXPECT_EQ(footer->geometry().top(), g->viewport()->geometry().bottom() + 1);
    EXPECT_LE(footer->geometry().bottom(), g->height());

    g->setOptions(LeeOpcionesRejilla(database.connection(), 1, 7));
    g->applyOptions();
    EXPECT_EQ(g->selectionMode(), QAbstractItemView::MultiSelection);
    texts.clear();
    for (const auto& v : g->filterValues(QStringLiteral("VIAJE"))) texts << v.second;
    EXPECT_EQ(texts, (QList<QString>{QStringLiteral("1"), QStringLiteral("2")}));
}

TEST_F(GridTest, FocusIsKeptByKeyWhenAnotherUserDeletesTheRow)
{
    auto rs = lines();
    GridView* g = grid(rs.get());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(g->focusKey(25)); // beyond the first fetched rows
    EXPECT_EQ(g->focusedKey().toInt(), 25);
    EXPECT_FALSE(g->focusKey(99));

    auto removeElsewhere = [&](const QString& where) {
        db::Connection other;
        other.open(database.params());
        db::Transaction t(other);
        db::Query(t, QStringLiteral("DELETE FROM LINEASPRUEBA WHERE ") + where).execute();
        t.commit();
    };
    struct Case {
        int focus;
        QString deleted;
        int expected;
    } cases[] = {
        {25, QStringLiteral("CODIGO = 25"), 26},                      // the one after it
        {40, QStringLiteral("CODIGO = 40"), 39},                      // the one before it
        {39, QStringLiteral("CODIGO >= 38"), 37},                     // neither: the last row
        {10, QStringLiteral("CODIGO = 99"), 10},                      // still there
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(g->focusKey(c.focus));
        removeElsewhere(c.deleted);
        g->refreshKeepingPlace();
        EXPECT_EQ(g->focusedKey().toInt(), c.expected) << c.deleted.toStdString();
        EXPECT_EQ(g->selectedRecordRows().size(), 1);
    }

    // Keys of several fields come as a list; a key field the set lacks, or a field the grid
    // lacks, is named in the error.
    EXPECT_EQ(g->cellValue(0, QStringLiteral("descripcion")).toString(), QStringLiteral("Descarga"));
    EXPECT_FALSE(g->cellValue(500, QStringLiteral("DESCRIPCION")).isValid());
    struct Failure {
        std::function<void()> call;
        QString message;
    } failures[] = {
        {[&] { g->cellValue(0, QStringLiteral("PESO")); }, QStringLiteral("Campo PESO no encontrado en la rejilla.")},
        {[&] {
             rs->setUpdateTable(QStringLiteral("LINEASPRUEBA"), {QStringLiteral("CODIGO"), QStringLiteral("LINEA")});
             g->focusedKey();
         },
         QStringLiteral("No se ha encontrado el campo LINEA en frmLineasPrincipal.cxvwLineas.")},
    };
    for (const Failure& f : failures) {
        try {
            f.call();
            ADD_FAILURE() << f.message.toStdString();
        } catch (const EVelmora& e) {
            EXPECT_EQ(e.message(), f.message);
        }
    }
    rs->setUpdateTable(QStringLiteral("LINEASPRUEBA"), {QStringLiteral("CODIGO"), QStringLiteral("VIAJE")});
    ASSERT_TRUE(g->focusKey(QVariantList{7, 1}));
    EXPECT_EQ(g->focusedKey(), (QVariantList{7, 1}));
    rs->setUpdateTable(QStringLiteral("LINEASPRUEBA"), {QStringLiteral("CODIGO")});

    // A persistent selection keeps its rows that are still there.
    OpcionesRejilla persistent;
    persistent.GridSeleccionPermanente = true;
    g->setOptions(persistent);
    g->applyOptions();
    ASSERT_TRUE(g->focusKey(7));
    for (int key : {3, 5}) // record rows 2 and 4
        g->selectionModel()->select(g->model()->index(g->shownRowOf(key - 1), 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ASSERT_EQ(g->selectedRecordRows().size(), 3);
    removeElsewhere(QStringLiteral("CODIGO = 5"));
    g->refreshKeepingPlace();
    EXPECT_EQ(g->focusedKey().toInt(), 7);
    QList<int> keys;
    for (int row : g->selectedRecordRows()) keys << rs->valueAt(row, 0).toInt();
    EXPECT_EQ(keys, (QList<int>{3, 7}));
}

// A refresh of a set read on demand seeks the focused row only among the rows read before it:
// a row another user deleted leaves the rest of the set unread.
TEST_F(GridTest, RefreshSeeksTheFocusedRowOnlyAmongTheRowsRead)
{
    db::ScriptRunner::run(database.connection(), QStringLiteral(R"(
CREATE TABLE FILASMIL (CODIGO INTEGER NOT NULL PRIMARY KEY, NOMBRE VARCHAR(20));
SET TERM ^ ;
EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN
  WHILE (I <= 3000) DO BEGIN INSERT INTO FILASMIL VALUES (:I, 'Fila ' || :I); I = I + 1; END
END^
SET TERM ; ^
)"));
    const auto removeElsewhere = [&](const QString& where) {
        db::Connection other;
        other.open(database.params());
        db::Transaction t(other);
        db::Query(t, QStringLiteral("DELETE FROM FILASMIL WHERE ") + where).execute();
        t.commit();
    };
    db::RecordSet rs;
    rs.setSelectSql(QStringLiteral("SELECT CODIGO, NOMBRE FROM FILASMIL ORDER BY CODIGO"));
    rs.setUpdateTable(QStringLiteral("FILASMIL"), {QStringLiteral("CODIGO")});
    rs.setFetchBatch(100);
    rs.open(database.connection());
    GridView* g = grid(&rs);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    struct Case {
        int focus;
        QString deleted;
        int expected;  // the focused key afterwards
    } cases[] = {
        {150, QStringLiteral("CODIGO = 150"), 151},                   // the one after it, among the rows read
        {160, QStringLiteral("CODIGO BETWEEN 159 AND 161"), 1},       // neither neighbour: the first row
        {2000, QStringLiteral("CODIGO BETWEEN 1999 AND 2001"), 1},    // far down, read on demand to it
        {40, QStringLiteral("CODIGO = 1"), 40},                       // still there
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(g->focusKey(c.focus));
        const int read = rs.rowCount();
        removeElsewhere(c.deleted);
        g->refreshKeepingPlace();
        EXPECT_EQ(g->focusedKey().toInt(), c.expected) << c.deleted.toStdString();
        EXPECT_EQ(rs.value(QStringLiteral("CODIGO")).toInt(), c.expected) << c.deleted.toStdString();
        EXPECT_TRUE(rs.canFetchMore()) << c.deleted.toStdString();
        EXPECT_LE(rs.rowCount(), std::max(read, 100)) << c.deleted.toStdString();
        EXPECT_EQ(g->selectedRecordRows().size(), 1);
    }

    // The set's own refresh: the row gone, the first row is current and the rest stays unread.
    ASSERT_TRUE(rs.moveTo(250));
    const int key = rs.value(QStringLiteral("CODIGO")).toInt();
    const int read = rs.rowCount();
    removeElsewhere(QStringLiteral("CODIGO = %1").arg(key));
    rs.refresh();
    EXPECT_EQ(rs.currentRow(), 0);
    EXPECT_TRUE(rs.canFetchMore());
    EXPECT_LE(rs.rowCount(), read);
    // A row still there is found again at its place.
    ASSERT_TRUE(rs.moveTo(180));
    const int kept = rs.value(QStringLiteral("CODIGO")).toInt();
    rs.refresh();
    EXPECT_EQ(rs.value(QStringLiteral("CODIGO")).toInt(), kept);
    EXPECT_TRUE(rs.canFetchMore());
}

// A set read on demand may read a screen's worth at open and refresh, then its usual batches.
TEST_F(GridTest, AFirstScreenIsReadBeforeTheUsualBatches)
{
    db::ScriptRunner::run(database.connection(), QStringLiteral(R"(
CREATE TABLE FILASPANTALLA (CODIGO INTEGER NOT NULL PRIMARY KEY);
SET TERM ^ ;
EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 1000) DO BEGIN INSERT INTO FILASPANTALLA VALUES (:I); I = I + 1; END END^
SET TERM ; ^
)"));
    db::RecordSet rs;
    rs.setSelectSql(QStringLiteral("SELECT CODIGO FROM FILASPANTALLA ORDER BY CODIGO"));
    rs.setUpdateTable(QStringLiteral("FILASPANTALLA"), {QStringLiteral("CODIGO")});
    rs.setFetchBatch(100);
    rs.setFirstFetch(40);
    rs.open(database.connection());
    EXPECT_EQ(rs.rowCount(), 40);
    ASSERT_TRUE(rs.moveTo(39));
    rs.next();
    EXPECT_EQ(rs.rowCount(), 140) << "the usual batch follows";
    GridView* g = grid(&rs);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(g->focusKey(20));
    g->refreshKeepingPlace();
    EXPECT_EQ(g->focusedKey().toInt(), 20);
    EXPECT_LE(rs.rowCount(), 140);
    EXPECT_TRUE(rs.canFetchMore());
    // Read to the end, every row is there once.
    rs.fetchAll();
    EXPECT_EQ(rs.rowCount(), 1000);
    EXPECT_EQ(rs.valueAt(999, 0).toInt(), 1000);
}

TEST_F(GridTest, DraggingRenumbersInOneTransaction)
{
    auto rs = lines(QStringLiteral("WHERE VIAJE = 1"));
    GridView* g = grid(rs.get());
    g->setOrderField(QStringLiteral("ORDEN"), &database.connection());
    // The fifth row of ten onto the second.
    g->moveRow(1, 4);
    EXPECT_EQ(column(QStringLiteral("SELECT CODIGO FROM LINEASPRUEBA WHERE VIAJE = 1 ORDER BY ORDEN")),
              (QVariantList{1, 5, 2, 3, 4, 6, 7, 8, 9, 10}));
    EXPECT_EQ(column(QStringLiteral("SELECT ORDEN FROM LINEASPRUEBA WHERE VIAJE = 1 AND CODIGO IN (1, 2, 3, 4, 5, 6, 10) ORDER BY CODIGO")),
              (QVariantList{QVariant::fromValue(Currency::fromInt(1)), QVariant::fromValue(Currency::fromInt(3)),
                            QVariant::fromValue(Currency::fromInt(4)), QVariant::fromValue(Currency::fromInt(5)),
                            QVariant::fromValue(Currency::fromInt(2)), QVariant::fromValue(Currency::fromInt(6)),
                            QVariant::fromValue(Currency::fromInt(10))}));
    // The grid shows the new order, the dragged row focused.
    EXPECT_EQ(rs->valueAt(g->recordRowAt(1), 0).toInt(), 5);
    EXPECT_EQ(g->focusedKey().toInt(), 5);
    EXPECT_FALSE(rs->hasPendingChanges());

    // A failed write leaves the database and the rows as they were.
    db::ScriptRunner::run(database.connection(), QStringLiteral(
        "CREATE EXCEPTION E_ORDEN 'orden bloqueado';\n"
        "SET TERM ^ ;\nCREATE TRIGGER LINEASPRUEBA_BU FOR LINEASPRUEBA BEFORE UPDATE AS BEGIN "
        "IF (NEW.CODIGO = 7) THEN EXCEPTION E_ORDEN; END^\nSET TERM ; ^\n"));
    EXPECT_ANY_THROW(g->moveRow(7, 2)); // row 2 onto row 8 walks over line 7
    EXPECT_EQ(column(QStringLiteral("SELECT CODIGO FROM LINEASPRUEBA WHERE VIAJE = 1 ORDER BY ORDEN")),
              (QVariantList{1, 5, 2, 3, 4, 6, 7, 8, 9, 10}));
    EXPECT_FALSE(rs->hasPendingChanges());
    EXPECT_EQ(rs->valueAt(g->recordRowAt(2), 2).value<Currency>(), Currency::fromInt(3));

    // Cached sets keep the change for their own apply.
    auto cached = lines(QStringLiteral("WHERE VIAJE = 2"));
    cached->setCachedUpdates(true);
    GridView* c = grid(cached.get());
    c->setOrderField(QStringLiteral("ORDEN"), &database.connection());
    c->moveRow(29, 0); // first of thirty onto the last
    EXPECT_TRUE(cached->hasPendingChanges());
    EXPECT_EQ(column(QStringLiteral("SELECT CODIGO FROM LINEASPRUEBA WHERE VIAJE = 2 ORDER BY ORDEN")).first().toInt(), 11);
    db::RecordSet::applyAll(database.connection(), {cached.get()});
    const QVariantList order = column(QStringLiteral("SELECT CODIGO FROM LINEASPRUEBA WHERE VIAJE = 2 ORDER BY ORDEN"));
    EXPECT_EQ(order.first().toInt(), 12);
    EXPECT_EQ(order.last().toInt(), 11);
    EXPECT_EQ(column(QStringLiteral("SELECT COUNT(DISTINCT ORDEN) FROM LINEASPRUEBA WHERE VIAJE = 2")).first().toInt(), 30);
}


TEST_F(GridTest, ExportWritesTheShownColumnsInLayoutOrderWithTypedValues)
{
    auto rs = lines();
    GridView* g = grid(rs.get());
    QHeaderView* h = g->horizontalHeader();
    h->moveSection(h->visualIndex(5), 0); // FECHA first
    g->setColumnHidden(1, true);          // no VIAJE
    g->setColumnHidden(2, true);          // no ORDEN
    g->filterColumnValue(QStringLiteral("DESCRIPCION"), QStringLiteral("Carga"), true);
    g->sortByColumn(4, Qt::DescendingOrder);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Rejilla.xlsx"));
    g->exportXlsx(path);
    const auto sheet = testsupport::readSheet(path).cells;
    ASSERT_EQ(sheet.size(), 1 + 13);
    using Cell = QPair<QString, QString>;
    EXPECT_EQ(sheet[0], (QList<Cell>{{"s", "Fecha"}, {"s", "Código"}, {"s", "Descripción"}, {"s", "Importe"}}));
    for (int i = 1; i < sheet.size(); ++i) {
        const int codigo = 39 - 3 * (i - 1); // 39, 36, ... 3 by amount descending
        const QDate fecha = QDate(2024, 1, 31).addDays(codigo);
        const double serial = QDate(1899, 12, 30).daysTo(fecha);
        ASSERT_EQ(sheet[i].size(), 4);
        EXPECT_EQ(sheet[i][0], Cell("n", QString::number(serial)));
        EXPECT_EQ(sheet[i][1], Cell("n", QString::number(codigo)));
        EXPECT_EQ(sheet[i][2], Cell("s", "Carga"));
        EXPECT_EQ(sheet[i][3].first, "n");
        EXPECT_EQ(*Currency::parse(sheet[i][3].second.toStdString()), Currency::fromRaw(int64_t(codigo) * 1001000 + 100));
    }

    // A folder that cannot be written to: an error, nothing left behind.
    EXPECT_THROW(g->exportXlsx(dir.filePath(QStringLiteral("no/existe/Rejilla.xlsx"))), report::ReportError);
}

namespace {

// The preview as the windows library would show it, saving what it shows as a PDF.
class PdfPreview : public IReportOutput {
public:
    explicit PdfPreview(QString path) : path_(std::move(path)) {}
    void Preview(const report::ReportDocument& d, TVelMultiprint& p) override
    {
        shown = d;
        p.FormPreviewExportPDF(path_);
    }
    void PrintDocument(const report::ReportDocument&, int, const QString&) override {}
    report::ReportDocument shown;

private:
    QString path_;
};

} // namespace

TEST_F(GridTest, PrintPreviewListsTheShownRowsAndColumns)
{
    auto rs = lines();
    GridView* g = grid(rs.get());
    g->setColumnHidden(1, true);
    g->filterColumnValue(QStringLiteral("VIAJE"), 1, true);
    QTemporaryDir dir;
    PdfPreview preview(dir.filePath(QStringLiteral("rejilla.pdf")));
    InstalaReportOutput(&preview);
    TVelMultiprint printer;
    printer.OutputPrinter = outPrinterPreview;
    g->print(printer, QStringLiteral("Líneas del viaje <1> & más"));
    InstalaReportOutput(nullptr);

    QString text;
    for (const report::Page& p : preview.shown.pages)
        for (const report::DrawItem& it : p.items) text += it.text + u'\n';
    EXPECT_TRUE(text.contains(QStringLiteral("Líneas del viaje <1> & más")));
    EXPECT_TRUE(text.contains(QStringLiteral("Descripción")));
    EXPECT_FALSE(text.contains(QStringLiteral("VIAJE")));
    EXPECT_TRUE(text.contains(QStringLiteral("1.001,01")));  // line 10
    EXPECT_FALSE(text.contains(QStringLiteral("1.101,11"))); // line 11 is filtered out
    EXPECT_TRUE(text.contains(QStringLiteral("5.505,60")));  // total of the ten lines
    EXPECT_TRUE(text.contains(QStringLiteral("10 registros")));
    QFile pdf(dir.filePath(QStringLiteral("rejilla.pdf")));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.read(5).startsWith("%PDF"));

    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty()) return;
    QProcess p;
    p.start(pdftotext, {QStringLiteral("-layout"), pdf.fileName(), QStringLiteral("-")});
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString pdfText = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(pdfText.contains(QStringLiteral("5.505,60")));
    EXPECT_TRUE(pdfText.contains(QStringLiteral("Descripción")));
}

// A column the user's permissions hide is withheld: no layout shows it and the header's column
// list leaves it out; with the permission granted again it comes back.
TEST_F(GridTest, PermissionPolicyWithholdsANamedColumn)
{
    auto rs = lines();
    GridView* g = grid(rs.get());
    g->columnComponent(QStringLiteral("IMPORTE"), QStringLiteral("cxvwLineasIMPORTE"));
    const QList<TReglaPermiso> reglas = {{QStringLiteral("VER_IMPORTES"), QStringLiteral("frmLineasPrincipal"),
                                          {QStringLiteral("cxvwLineasIMPORTE")}, TAccionPermiso::Ocultar}};
    bool concedido = false;
    const auto tiene = [&concedido](const QString&) { return concedido; };
    AplicaPoliticaFormulario(&window, reglas, tiene);
    const int importe = g->columnOf(QStringLiteral("IMPORTE"));
    EXPECT_TRUE(g->isWithheld(QStringLiteral("IMPORTE")));
    EXPECT_TRUE(g->isColumnHidden(importe));

    GridLayout todo = g->layout();
    for (GridColumnState& c : todo.columns) c.visible = true;
    g->applyLayout(todo);
    EXPECT_TRUE(g->isColumnHidden(importe)) << "a layout showing it";

    window.show();
    g->show();
    QStringList ofrecidas;
    QTimer::singleShot(0, [&ofrecidas] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        for (QAction* a : menu->actions()) ofrecidas << a->text();
        menu->close();
    });
    emit g->horizontalHeader()->customContextMenuRequested(QPoint(5, 5));
    EXPECT_TRUE(ofrecidas.contains(QStringLiteral("Descripción")));
    EXPECT_FALSE(ofrecidas.contains(QStringLiteral("IMPORTE")));

    concedido = true;
    AplicaPoliticaFormulario(&window, reglas, tiene);
    EXPECT_FALSE(g->isWithheld(QStringLiteral("IMPORTE")));
    EXPECT_FALSE(g->isColumnHidden(importe));
}

// Row styles follow the record behind each shown row through filtering and sorting, and a
// changed value restyles its row.
TEST_F(GridTest, RowStylesFollowTheirRecordsThroughSortAndFilter)
{
    auto rs = lines(QStringLiteral("WHERE CODIGO <= 6"));
    rs->setCachedUpdates(true);
    GridView* g = grid(rs.get());
    const QColor facturado(QStringLiteral("#c0ffc0"));
    g->setRowStyle([&](const db::RecordSet& r, int row) {
        RowStyle s;
        if (r.valueAt(row, r.fieldIndex(QStringLiteral("DESCRIPCION"))).toString() == QLatin1String("Carga")) {
            s.background = facturado;
            s.bold = true;
        }
        if (r.valueAt(row, r.fieldIndex(QStringLiteral("IMPORTE"))).isNull()) s.foreground = Qt::red;
        return s;
    });
    const auto estiloDe = [&](int codigo) {
        for (int i = 0; i < g->shownRowCount(); ++i)
            if (g->cellValue(i, QStringLiteral("CODIGO")).toInt() == codigo) {
                const QModelIndex idx = g->model()->index(i, g->columnOf(QStringLiteral("DESCRIPCION")));
                return std::tuple(g->model()->data(idx, Qt::BackgroundRole).value<QBrush>().color(),
                                  g->model()->data(idx, Qt::FontRole).value<QFont>().bold(), g->rowStyle(i).foreground);
            }
        ADD_FAILURE() << "row " << codigo << " not shown";
        return std::tuple(QColor(), false, QColor());
    };
    g->sortByColumn(g->columnOf(QStringLiteral("IMPORTE")), Qt::DescendingOrder);
    for (int codigo = 1; codigo <= 6; ++codigo) {
        const auto [fondo, negrita, letra] = estiloDe(codigo);
        EXPECT_EQ(fondo == facturado, codigo % 3 == 0) << codigo;
        EXPECT_EQ(negrita, codigo % 3 == 0) << codigo;
        EXPECT_FALSE(letra.isValid()) << codigo;
    }
    g->filterColumnValue(QStringLiteral("DESCRIPCION"), QStringLiteral("Carga"), true);
    ASSERT_EQ(g->shownRowCount(), 2);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(g->rowStyle(i).background, facturado);
    g->clearFilter();

    rs->locate({{QStringLiteral("CODIGO"), 2}});
    rs->edit();
    rs->setValue(QStringLiteral("IMPORTE"), QVariant());
    rs->post();
    EXPECT_EQ(std::get<2>(estiloDe(2)), QColor(Qt::red)) << "the changed row is restyled";
    g->setRowStyle({});
    EXPECT_FALSE(g->model()->data(g->model()->index(0, 0), Qt::BackgroundRole).isValid()) << "no function, no colours";
}

// A grid given its own mover leaves the order field to it and nothing reaches the table.
TEST_F(GridTest, AnOwnMoverTakesTheDragAndTheGridShowsTheResultingOrder)
{
    auto rs = lines(QStringLiteral("WHERE VIAJE = 1 AND CODIGO <= 4"));
    rs->setCachedUpdates(true);
    GridView* g = grid(rs.get());
    g->setOrderField(QStringLiteral("ORDEN"), nullptr);
    QList<std::pair<int, int>> llamadas;
    g->setRowMover([&](int destino, int arrastrada) {
        llamadas.append({rs->valueAt(destino, 0).toInt(), rs->valueAt(arrastrada, 0).toInt()});
        // Swap the two rows' places in memory only.
        const int c = rs->fieldIndex(QStringLiteral("ORDEN"));
        const QVariant a = rs->valueAt(destino, c), b = rs->valueAt(arrastrada, c);
        rs->moveTo(destino);
        rs->edit();
        rs->setValue(c, b);
        rs->post();
        rs->moveTo(arrastrada);
        rs->edit();
        rs->setValue(c, a);
        rs->post();
    });
    g->moveRow(0, 3);
    EXPECT_EQ(llamadas, (QList<std::pair<int, int>>{{1, 4}}));
    QVariantList shown;
    for (int i = 0; i < g->shownRowCount(); ++i) shown << g->cellValue(i, QStringLiteral("CODIGO"));
    EXPECT_EQ(shown, (QVariantList{4, 2, 3, 1}));
    EXPECT_EQ(g->focusedKey().toInt(), 4) << "the dragged row keeps the focus";
    EXPECT_EQ(column(QStringLiteral("SELECT CODIGO FROM LINEASPRUEBA WHERE VIAJE = 1 AND CODIGO <= 4 ORDER BY ORDEN")),
              (QVariantList{1, 2, 3, 4}));
}

// A title the window sets on a column wins over the field's label: in the header, the column
// menu and the export; the stored layout still restores, and the other columns keep their label.
TEST_F(GridTest, AColumnTitleSetByTheWindowWinsOverTheFieldLabel)
{
    TDmUsuarioConfiguracion user(database.connection(), 1, 7);
    auto rs = lines();
    GridView* g = grid(rs.get());
    g->setStorage(&user, nullptr);
    EXPECT_TRUE(g->model()->setHeaderData(4, Qt::Horizontal, QStringLiteral("Precio"), Qt::DisplayRole));
    EXPECT_EQ(g->model()->headerData(4, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Precio"));
    EXPECT_EQ(g->model()->headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Descripción"));
    EXPECT_FALSE(g->model()->setHeaderData(99, Qt::Horizontal, QStringLiteral("Nada"), Qt::DisplayRole));
    g->loadLayout();
    g->horizontalHeader()->moveSection(g->horizontalHeader()->visualIndex(4), 0);
    g->setColumnWidth(4, 123);
    g->saveLayout();

    // Another grid over the same set: the user's layout comes back and the window's title with it.
    GridView* again = grid(rs.get());
    again->setStorage(&user, nullptr);
    again->model()->setHeaderData(again->columnOf(QStringLiteral("IMPORTE")), Qt::Horizontal, QStringLiteral("Precio"), Qt::DisplayRole);
    again->loadLayout();
    EXPECT_EQ(again->horizontalHeader()->logicalIndex(0), 4);
    EXPECT_EQ(again->columnWidth(4), 123);
    EXPECT_EQ(again->model()->headerData(4, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Precio"));
    // Sorting keeps the title.
    again->sortByColumn(4, Qt::DescendingOrder);
    EXPECT_EQ(again->model()->headerData(4, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Precio"));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Rejilla.xlsx"));
    again->exportXlsx(path);
    const auto sheet = testsupport::readSheet(path).cells;
    ASSERT_FALSE(sheet.isEmpty());
    EXPECT_EQ(sheet[0].first(), (QPair<QString, QString>{"s", "Precio"}));
    EXPECT_TRUE(again->listingTemplate(QStringLiteral("Líneas")).contains("Precio"));
}

// Columns a window declares before the set opens are the ones shown, in that order, with their
// captions, also after a re-read; the rest of the names many tables share take the kit's caption.
TEST_F(GridTest, DeclaredColumnsAreShownInOrderWithTheirCaptionsBeforeAndAfterAReRead)
{
    auto rs = std::make_unique<db::RecordSet>();
    rs->setSelectSql(QStringLiteral("SELECT CODIGO, VIAJE, ORDEN, DESCRIPCION, IMPORTE, FECHA FROM LINEASPRUEBA ORDER BY CODIGO"));
    auto* g = new GridView(&window);
    g->setRecords(rs.get());
    g->showColumns({{QStringLiteral("IMPORTE"), QStringLiteral("Precio")}, {QStringLiteral("viaje"), QStringLiteral("Viaje")},
                    {QStringLiteral("FECHA"), QStringLiteral("Día")}});
    window.show();
    for (int lectura = 0; lectura < 2; ++lectura) {
        SCOPED_TRACE(lectura);
        if (lectura == 0) rs->open(database.connection());
        else { rs->close(); rs->open(database.connection()); }
        QStringList vistas;
        for (int v = 0; v < g->model()->columnCount(); ++v) {
            const int c = g->horizontalHeader()->logicalIndex(v);
            if (!g->isColumnHidden(c)) vistas << g->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        }
        EXPECT_EQ(vistas, (QStringList{QStringLiteral("Precio"), QStringLiteral("Viaje"), QStringLiteral("Día")}));
        EXPECT_TRUE(g->uncaptionedColumns().isEmpty());
    }
    // Shown again, a hidden column has the shared caption of its name, and ORDEN (no such caption) its name.
    g->setColumnHidden(g->columnOf(QStringLiteral("CODIGO")), false);
    g->setColumnHidden(g->columnOf(QStringLiteral("ORDEN")), false);
    EXPECT_EQ(g->model()->headerData(g->columnOf(QStringLiteral("CODIGO")), Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Código"));
    EXPECT_EQ(g->uncaptionedColumns(), QStringList{QStringLiteral("ORDEN")});
}

// A lookup column shows the name of its code, the code when the lookup lacks it, and the new
// names once the lookup is read again; the value itself is untouched.
TEST_F(GridTest, ALookupColumnShowsTheNameOfItsCode)
{
    auto rs = lines(QStringLiteral("WHERE CODIGO IN (1, 11)"));
    db::RecordSet viajes;
    viajes.setSelectSql(QStringLiteral("SELECT 1 AS CODIGO, 'Valencia - Madrid' AS NOMBRE FROM RDB$DATABASE"));
    viajes.open(database.connection());
    GridView* g = grid(rs.get());
    g->setLookupColumn(QStringLiteral("VIAJE"), &viajes, QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"));
    ASSERT_EQ(g->shownRowCount(), 2);
    EXPECT_EQ(g->shownText(0, QStringLiteral("VIAJE")), QStringLiteral("Valencia - Madrid"));
    EXPECT_EQ(g->shownText(1, QStringLiteral("VIAJE")), QStringLiteral("2"));
    EXPECT_EQ(g->cellValue(0, QStringLiteral("VIAJE")).toInt(), 1);
    viajes.close();
    viajes.setSelectSql(QStringLiteral("SELECT 1 AS CODIGO, 'Valencia' AS NOMBRE FROM RDB$DATABASE UNION ALL "
                                       "SELECT 2, 'Sagunto' FROM RDB$DATABASE"));
    viajes.open(database.connection());
    EXPECT_EQ(g->shownText(0, QStringLiteral("VIAJE")), QStringLiteral("Valencia"));
    EXPECT_EQ(g->shownText(1, QStringLiteral("VIAJE")), QStringLiteral("Sagunto"));
}

// A stored text outside a fixed combo's items is shown as an item of its own, so that a window
// writing the combo's text back keeps it; a text among the items selects that item.
TEST(ComboText, AStoredValueOutsideTheItemsIsShownAndKept)
{
    QComboBox c;
    c.addItems({QStringLiteral("EN MANO"), QStringLiteral("ORIGINAL"), QString()});
    showComboText(&c, QStringLiteral("ORIGINAL"));
    EXPECT_EQ(c.currentIndex(), 1);
    EXPECT_EQ(c.count(), 3);
    showComboText(&c, QStringLiteral("CMAVLC123"));
    EXPECT_EQ(c.currentText(), QStringLiteral("CMAVLC123"));
    EXPECT_EQ(c.count(), 4);
    showComboText(&c, QString());
    EXPECT_EQ(c.currentIndex(), 2);
}

namespace {

// The spans the view holds down a column, as "first row:rows" for each merged cell.
QStringList spansOf(const GridView& g, const QString& field)
{
    QStringList out;
    const int c = g.columnOf(field);
    for (int r = 0; r < g.shownRowCount();) {
        const int n = std::max(1, g.rowSpan(r, c));
        if (n > 1) out << QStringLiteral("%1:%2").arg(r).arg(n);
        r += n;
    }
    return out;
}

} // namespace

// Cells of a group's columns merge over its consecutive rows while the value holds, never across
// two groups, and follow the rows read later, sorting and filtering.
TEST_F(GridTest, MergedCellsSpanTheRowsOfTheirGroupAndFollowTheShownRows)
{
    db::RecordSet rs;
    rs.setSelectSql(QStringLiteral("SELECT CODIGO, VIAJE, IIF(CODIGO <= 5, 'A', 'B') AS TRAMO, 'X' AS FIJO, DESCRIPCION "
                                   "FROM LINEASPRUEBA ORDER BY VIAJE, ORDEN"));
    rs.setFetchBatch(8);
    rs.open(database.connection());
    GridView* g = grid(&rs);
    g->setMergedCells({QStringLiteral("VIAJE"), QStringLiteral("TRAMO"), QStringLiteral("FIJO")}, {QStringLiteral("VIAJE")});
    ASSERT_LT(g->shownRowCount(), 40) << "rows are read a batch at a time";
    ASSERT_GT(g->shownRowCount(), 1);
    EXPECT_EQ(spansOf(*g, QStringLiteral("VIAJE")), QStringList{QStringLiteral("0:%1").arg(std::min(10, g->shownRowCount()))});
    while (g->model()->canFetchMore({})) g->model()->fetchMore({});
    ASSERT_EQ(g->shownRowCount(), 40);
    EXPECT_EQ(spansOf(*g, QStringLiteral("VIAJE")), (QStringList{"0:10", "10:30"}));
    EXPECT_EQ(spansOf(*g, QStringLiteral("TRAMO")), (QStringList{"0:5", "5:5", "10:30"})) << "the same value in two groups stays apart";
    EXPECT_EQ(spansOf(*g, QStringLiteral("FIJO")), (QStringList{"0:10", "10:30"}));
    EXPECT_TRUE(spansOf(*g, QStringLiteral("CODIGO")).isEmpty());
    EXPECT_EQ(g->mergedRowSpan(0, QStringLiteral("VIAJE")), 10);
    EXPECT_EQ(g->mergedRowSpan(3, QStringLiteral("VIAJE")), 0);
    EXPECT_EQ(g->mergedRowSpan(5, QStringLiteral("TRAMO")), 5);
    EXPECT_EQ(g->mergedRowSpan(3, QStringLiteral("CODIGO")), 1);

    g->sortByColumn(g->columnOf(QStringLiteral("CODIGO")), Qt::DescendingOrder);
    EXPECT_EQ(spansOf(*g, QStringLiteral("VIAJE")), (QStringList{"0:30", "30:10"}));
    EXPECT_EQ(spansOf(*g, QStringLiteral("TRAMO")), (QStringList{"0:30", "30:5", "35:5"}));

    // Codes 39, 36 .. 12 of the second trip, then 9, 6 and 3 of the first.
    g->filterColumnValue(QStringLiteral("DESCRIPCION"), QStringLiteral("Carga"), true);
    ASSERT_EQ(g->shownRowCount(), 13);
    EXPECT_EQ(spansOf(*g, QStringLiteral("VIAJE")), (QStringList{"0:10", "10:3"}));
    EXPECT_EQ(spansOf(*g, QStringLiteral("TRAMO")), (QStringList{"0:10", "10:2"}));

    g->setMergedCells({}, {});
    EXPECT_TRUE(spansOf(*g, QStringLiteral("VIAJE")).isEmpty());
}

// Band captions stand in a row of their own between the column titles and the top of the grid.
TEST_F(GridTest, BandsStandAboveTheColumnTitles)
{
    auto rs = lines();
    GridView* g = grid(rs.get());
    g->setBands({{QStringLiteral("Viaje"), {QStringLiteral("VIAJE"), QStringLiteral("FECHA")}},
                 {QStringLiteral("Líneas"), {QStringLiteral("ORDEN"), QStringLiteral("DESCRIPCION"), QStringLiteral("IMPORTE")}}});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(g->bandOf(QStringLiteral("fecha")), QStringLiteral("Viaje"));
    EXPECT_EQ(g->bandOf(QStringLiteral("IMPORTE")), QStringLiteral("Líneas"));
    EXPECT_TRUE(g->bandOf(QStringLiteral("CODIGO")).isEmpty());
    // A band's columns side by side, in band order; a column moved into another band goes back.
    const auto orden = [&] {
        QStringList o;
        for (int v = 0; v < g->horizontalHeader()->count(); ++v) o << rs->fieldDef(g->horizontalHeader()->logicalIndex(v)).name;
        return o;
    };
    EXPECT_EQ(orden(), (QStringList{"VIAJE", "FECHA", "ORDEN", "DESCRIPCION", "IMPORTE", "CODIGO"}));
    g->horizontalHeader()->moveSection(g->horizontalHeader()->visualIndex(g->columnOf(QStringLiteral("IMPORTE"))), 0);
    EXPECT_EQ(orden(), (QStringList{"VIAJE", "FECHA", "IMPORTE", "ORDEN", "DESCRIPCION", "CODIGO"}));
    GridLayout l = g->layout();
    for (GridColumnState& c : l.columns) c.position = c.field == QLatin1String("CODIGO") ? 0 : c.position + 1;
    g->applyLayout(l);
    EXPECT_EQ(orden(), (QStringList{"VIAJE", "FECHA", "IMPORTE", "ORDEN", "DESCRIPCION", "CODIGO"}));
    auto* bandas = g->findChild<QWidget*>(QStringLiteral("bandasRejilla"));
    ASSERT_NE(bandas, nullptr);
    EXPECT_TRUE(bandas->isVisible());
    const QRect titulos = g->horizontalHeader()->geometry();
    EXPECT_GT(bandas->height(), 0);
    EXPECT_LE(bandas->geometry().bottom(), titulos.top());
    EXPECT_LE(titulos.bottom(), g->viewport()->geometry().top());
    EXPECT_EQ(bandas->geometry().left(), titulos.left());
    EXPECT_EQ(bandas->width(), titulos.width());
    g->setBands({});
    EXPECT_EQ(g->findChild<QWidget*>(QStringLiteral("bandasRejilla")), nullptr);
    window.hide();
}
