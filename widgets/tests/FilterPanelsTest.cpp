// The filter bar's panels: places and widths kept per user and company, or in the user hive
// beside the window's placement when users are not managed.
#include <gtest/gtest.h>

#include <QLabel>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include "core/Configuracion.h"
#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/Seguridad.h"
#include "db/ScriptRunner.h"
#include "platform/Registry.h"
#include "testsupport/TestDatabase.h"
#include "widgets/FilterPanels.h"

using namespace widgets;

namespace {

// Gives each test an empty configuration folder, a database with two companies and a session
// opened on the first, so nothing stored by one test reaches another.
class FilterPanelsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        // Points the user's configuration at the temporary folder before the tests store or read
        // anything there, so the real one is left alone.
        qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
        db::ScriptRunner::run(database.connection(),
                              QStringLiteral("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (1, 'Uno');\n"
                                             "INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (2, 'Dos');\nCOMMIT;\n"));
        TAjustesEmpresa a;
        a.EmpresaCodigo = 1;
        session.EstableceEmpresa(a);
    }
    void TearDown() override { qunsetenv("XDG_CONFIG_HOME"); }

    // A window with three panels on one row and one below, shown at a fixed size.
    struct Window {
        // The object name is fixed because the tests pass it to restore and look it up in the
        // stored key; windows built one after another thus share their placements.
        QWidget w;
        FilterPanels* panels;
        explicit Window(bool hideLast = false)
        {
            w.setObjectName(QStringLiteral("frmPruebaPaneles"));
            auto* l = new QVBoxLayout(&w);
            panels = new FilterPanels(&w);
            l->addWidget(panels);
            l->addStretch(1);
            for (const char* name : {"pnlA", "pnlB", "pnlC", "pnlD"}) {
                auto* p = new QLabel(QString::fromLatin1(name));
                p->setObjectName(QString::fromLatin1(name));
                p->setMinimumWidth(30);
                if (hideLast && QLatin1String(name) == QLatin1String("pnlD")) p->hide();
                // The first three panels share row 0 and pnlD sits alone in row 1.
                panels->addPanel(QLatin1String(name) == QLatin1String("pnlD") ? 1 : 0, p, QLatin1String(name) == QLatin1String("pnlC") ? 1 : 0);
            }
            w.resize(600, 200);
            w.show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
        }
        // Panel names of the first row from left to right, as the splitter holds them now.
        QStringList order() const
        {
            QStringList o;
            for (int i = 0; i < panels->row(0)->count(); ++i) o << panels->row(0)->widget(i)->objectName();
            return o;
        }
    };

    // The session uses the database's connection, so the database must be declared before it:
    // members are destroyed in reverse order and the session goes first.
    QTemporaryDir home;
    testsupport::TestDatabase database{testsupport::TestDatabase::Transportes};
    TContextoSesion session{database.connection(), database.connection()};
};

TEST_F(FilterPanelsTest, EachUserGetsBackTheirOwnPlacesAndWidths)
{
    session.ModoSeguridad = TModoSeguridad::msInterno;
    // Two users arrange the same window differently.
    const QList<QPair<int, QList<int>>> users = {{7, {120, 200, 268}}, {8, {260, 60, 268}}};
    QMap<int, QMap<QString, FilterPanels::Placement>> saved;
    for (const auto& [user, sizes] : users) {
        session.Usuario = user;
        Window v;
        // The save below takes no arguments, so restore comes first to tell the panels which
        // session and window they belong to.
        v.panels->restore(&session, v.w.objectName());
        v.panels->row(0)->setSizes(sizes);
        // The splitter may adjust the sizes asked for to the room it has, so the later comparison
        // uses what it really shows and not the numbers given.
        saved[user] = v.panels->placements();
        // Left edges count from the start of the row and include the handles: if pnlA is 120 wide,
        // pnlB starts at 120 plus one handle.
        EXPECT_EQ(saved[user].value(QStringLiteral("pnlB")).left, saved[user].value(QStringLiteral("pnlA")).width + v.panels->row(0)->handleWidth());
        v.panels->save();
    }
    // Were the two arrangements equal, the checks below could not tell one user's places from the
    // other's.
    ASSERT_NE(saved[7], saved[8]);
    // User 7 comes round again after 8, which shows that loading one user's places leaves the
    // other's alone.
    for (const int user : {7, 8, 7}) {
        session.Usuario = user;
        Window v;
        v.panels->restore(&session, v.w.objectName());
        EXPECT_EQ(v.panels->placements(), saved[user]) << user;
    }
    // Another company of the same user starts from the designed places.
    TAjustesEmpresa otra;
    otra.EmpresaCodigo = 2;
    session.EstableceEmpresa(otra);
    session.Usuario = 7;
    Window fresh;
    // Taken before restore; with nothing stored for company 2, restore must leave the panels
    // exactly so.
    const auto designed = fresh.panels->placements();
    fresh.panels->restore(&session, fresh.w.objectName());
    EXPECT_EQ(fresh.panels->placements(), designed);
    EXPECT_NE(designed, saved[7]);
}

TEST_F(FilterPanelsTest, WithoutManagedUsersThePlacesGoBesideTheWindowPlacement)
{
    // With -1 there is no managed user to keep the places under, so they go to the user hive.
    session.Usuario = -1;
    QMap<QString, FilterPanels::Placement> saved;
    {
        Window v;
        v.panels->restore(&session, v.w.objectName());
        v.panels->row(0)->setSizes({150, 90, 348});
        saved = v.panels->placements();
        v.panels->save();
    }
    const platform::Registry hive(platform::Registry::Root::CurrentUser);
    // Each panel has its own values under the window's key, named by the panel, a dot and Width or
    // Left.
    const QString key = KeyInicial + QStringLiteral("\\frmPruebaPaneles");
    EXPECT_EQ(hive.readInteger(key, QStringLiteral("pnlA.Width")), saved.value(QStringLiteral("pnlA")).width);
    // The widths asked for were 150 and 90, so this shows that the sizes were really applied and
    // not left equal.
    EXPECT_GT(saved.value(QStringLiteral("pnlA")).width, saved.value(QStringLiteral("pnlB")).width);
    EXPECT_EQ(hive.readInteger(key, QStringLiteral("pnlB.Left")), saved.value(QStringLiteral("pnlB")).left);
    Window again;
    again.panels->restore(&session, again.w.objectName());
    EXPECT_EQ(again.panels->placements(), saved);

    // A panel hidden now keeps what was stored for it.
    {
        // Here pnlD is hidden before it joins the row, so this save has no shown width to write
        // for it.
        Window v(true);
        v.panels->restore(&session, v.w.objectName());
        v.panels->save();
    }
    const platform::Registry reread(platform::Registry::Root::CurrentUser);
    EXPECT_EQ(reread.readInteger(key, QStringLiteral("pnlD.Width")), saved.value(QStringLiteral("pnlD")).width);
}

TEST_F(FilterPanelsTest, StoredLeftEdgesOrderTheRowAndUnknownNamesAreIgnored)
{
    Window v;
    ASSERT_EQ(v.order(), (QStringList{"pnlA", "pnlB", "pnlC"}));
    const int handle = v.panels->row(0)->handleWidth();
    // Three panels have two handles between them; what is left of the row is shared by their
    // widths.
    const int total = v.panels->row(0)->width() - 2 * handle;
    // The places fill the row exactly: widths 200, 100 and the rest, each left edge being the
    // widths and handles before it. They put pnlC first, against the order in which the panels
    // were added.
    v.panels->applyPlacements({{QStringLiteral("pnlC"), {0, 200}},
                               {QStringLiteral("pnlA"), {200 + handle, 100}},
                               {QStringLiteral("pnlB"), {300 + 2 * handle, total - 300}},
                               {QStringLiteral("pnlNoExiste"), {5, 5}}});
    // The unknown panel's left edge, 5, would fall second, yet it neither takes a position nor
    // disturbs the others.
    EXPECT_EQ(v.order(), (QStringList{"pnlC", "pnlA", "pnlB"}));
    EXPECT_EQ(v.panels->placements().value(QStringLiteral("pnlC")).width, 200);
    EXPECT_EQ(v.panels->placements().value(QStringLiteral("pnlA")).left, 200 + handle);
    // Stored bytes that are not the panels' form change nothing.
    EXPECT_TRUE(FilterPanels::fromBytes("no es json").isEmpty());
    const auto places = v.panels->placements();
    // Writing the places and reading them back must lose nothing, since what is stored is all that
    // restore has to go by.
    EXPECT_EQ(FilterPanels::fromBytes(FilterPanels::toBytes(places)), places);
}

} // namespace
