/*
 * Tests a catalogue list window's grid against a test database: its column layout must survive
 * closing and reopening, and export and print must follow what the grid shows. The fixture creates
 * the table, points the user's configuration folder at a temporary one and hands its session to
 * the widgets, so a test can change user and security mode before opening a window. Scripted
 * dialogs supply file names and record what was shown, and a report output of the test's own keeps
 * the previewed document.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QFileInfo>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QTest>

#include "core/ContextoSesion.h"
#include "core/DModCatalogo.h"
#include "core/Mensajes.h"
#include "core/tests/ScriptedDialogs.h"
#include "db/Query.h"
#include "db/ScriptRunner.h"
#include "db/Transaction.h"
#include "output/ReportOutput.h"
#include "output/VelMultiprint.h"
#include "platform/Registry.h"
#include "testsupport/TestDatabase.h"
#include "widgets/EditWindow.h"
#include "widgets/ListWindow.h"
#include "widgets/Permission.h"
#include "testsupport/XlsxSheet.h"

using testsupport::TestDatabase;

namespace {

DescripcionCatalogo tiposBulto()
{
    DescripcionCatalogo d;
    d.tabla = QStringLiteral("TIPOSBULTOPRUEBA");
    d.campos = {QStringLiteral("EMPRESA"), QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"), QStringLiteral("PESO")};
    d.ordenLista = QStringLiteral("CODIGO");
    // PESO gets no label on purpose of the export test below, where its heading is the bare field
    // name.
    d.etiquetas = {{QStringLiteral("NOMBRE"), QStringLiteral("Nombre")}};
    return d;
}

class TipoBulto : public widgets::EditWindow {
public:
    explicit TipoBulto(TDModCatalogo& m)
    {
        setModule(&m);
        addText(QStringLiteral("Nombre:"), QStringLiteral("NOMBRE"), 40);
    }
};

// A catalogue list window as the program opens one: named, in the window session.
class ListGrid : public ::testing::Test {
protected:
    void SetUp() override
    {
        db::ScriptRunner::run(database.connection(), QStringLiteral(R"(
CREATE TABLE TIPOSBULTOPRUEBA (EMPRESA INTEGER NOT NULL, CODIGO INTEGER NOT NULL, NOMBRE VARCHAR(40) NOT NULL,
  PESO NUMERIC(12,2), CONSTRAINT PK_TIPOSBULTOPRUEBA PRIMARY KEY (EMPRESA, CODIGO));
INSERT INTO TIPOSBULTOPRUEBA VALUES (1, 1, 'Palé', 25.5);
INSERT INTO TIPOSBULTOPRUEBA VALUES (1, 2, 'Caja', 1.25);
INSERT INTO TIPOSBULTOPRUEBA VALUES (1, 3, 'Bidón', NULL);
INSERT INTO TIPOSBULTOPRUEBA VALUES (2, 1, 'De otra empresa', 9);
INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (1, 'Uno');
)"));
        // The user hive lives in a folder of the test's own.
        oldConfig = qgetenv("XDG_CONFIG_HOME");
        // The old value has to be read before this line replaces it, because the variable belongs
        // to the whole process and TearDown puts it back.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        TAjustesEmpresa empresa;
        empresa.EmpresaCodigo = 1;
        session.EstableceEmpresa(empresa);
        // The widgets get a pointer to the fixture's own session, so TearDown must withdraw it
        // before the session is destroyed.
        widgets::setPermissionSession(&session);
    }
    void TearDown() override
    {
        widgets::setPermissionSession(nullptr);
        // A null array means the variable was not set at all, which differs from set but empty, so
        // it is removed and not restored as an empty string.
        if (oldConfig.isNull()) qunsetenv("XDG_CONFIG_HOME");
        else qputenv("XDG_CONFIG_HOME", oldConfig);
    }

    // The caller owns the window, which is built on a pointer to m, so m has to be declared first
    // and outlive it.
    std::unique_ptr<widgets::CatalogueListWindow> open(TDModCatalogo& m)
    {
        auto w = std::make_unique<widgets::CatalogueListWindow>(&m, QStringLiteral("frmTipoBultoPrueba"),
                                                                [](TDModCatalogo& mod) { return new TipoBulto(mod); });
        // The object name is the first half of the key the layout is stored under,
        // frmTiposBulto.cxGrid, so it is set before the window is shown.
        w->setObjectName(QStringLiteral("frmTiposBulto"));
        w->setWindowTitle(QStringLiteral("Tipos de bulto"));
        w->resize(700, 400);
        w->show();
        return w;
    }

    int storedLayouts(int usuario)
    {
        db::Transaction t(database.connection());
        db::Query q(t, QStringLiteral("SELECT COUNT(*) FROM USUARIOGRIDCONFIG WHERE EMPRESA = 1 AND USERID = :U"));
        q.bind(QStringLiteral("U"), usuario);
        q.execute();
        // COUNT gives a row even when nothing matches, so 0 means no stored layout and -1 that no
        // row could be read.
        return q.next() ? q.field(0).asInt() : -1;
    }

    // The session is built from the database's connection, so the database is declared before it
    // and destroyed after it.
    TestDatabase database;
    QTemporaryDir config;
    QByteArray oldConfig;
    TContextoSesion session{database.connection(), database.connection()};
    ScriptedDialogs dialogs;
};

// The preview as the windows library would show it, keeping what it was given.
class KeptPreview : public IReportOutput {
public:
    void Preview(const report::ReportDocument& d, TVelMultiprint&) override { shown = d; }
    void PrintDocument(const report::ReportDocument&, int, const QString&) override {}
    report::ReportDocument shown;
};

} // namespace

// The user moves and widens a column and closes the window; opening it again shows it so, for
// that user and company when users are managed, from the user hive when they are not.
TEST_F(ListGrid, LayoutIsSavedOnCloseAndRestoredOnOpen)
{
    // enBase tells where the layout must land: true for a row in USUARIOGRIDCONFIG, false for the
    // hive file. A managed mode alone is not enough, as the third case has one but no user (-1).
    struct Caso {
        const char* nombre;
        int usuario;
        TModoSeguridad modo;
        bool enBase;
    };
    const Caso casos[] = {{"usuarios gestionados", 7, TModoSeguridad::msInterno, true},
                          {"seguridad abierta", 7, TModoSeguridad::msAbierto, false},
                          {"nadie conectado", -1, TModoSeguridad::msInterno, false}};
    const QString hive = platform::Registry::hiveFile(platform::Registry::Root::CurrentUser);
    // The loop deletes the hive file, so the test stops here unless that path lies inside the
    // temporary folder.
    ASSERT_TRUE(hive.startsWith(config.path()));
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // Both stores are emptied for each case, or a layout left by the previous one would pass
        // for the designed one.
        QFile::remove(hive);
        database.connection().executeImmediate(QStringLiteral("DELETE FROM USUARIOGRIDCONFIG"));
        session.Usuario = c.usuario;
        session.ModoSeguridad = c.modo;
        TDModCatalogo m(database.connection(), 1, tiposBulto());
        const int nombre = m.Lista().fieldIndex(QStringLiteral("NOMBRE"));
        int designedWidth = 0;
        {
            auto w = open(m);
            widgets::GridView* g = w->grid();
            EXPECT_EQ(g->storageName(), QStringLiteral("frmTiposBulto.cxGrid"));
            designedWidth = g->columnWidth(nombre);
            // moveSection takes visual positions, while nombre is a logical index that stays the
            // same wherever the column goes.
            g->horizontalHeader()->moveSection(g->horizontalHeader()->visualIndex(nombre), 0);
            g->setColumnWidth(nombre, designedWidth + 61);
            EXPECT_TRUE(w->close());
        }
        // Exactly one store may hold the layout: a row and no hive file in the first case, a hive
        // file and no row in the other two.
        EXPECT_EQ(storedLayouts(c.usuario), c.enBase ? 1 : 0);
        EXPECT_EQ(QFileInfo::exists(hive), !c.enBase);

        auto again = open(m);
        EXPECT_EQ(again->grid()->horizontalHeader()->logicalIndex(0), nombre);
        EXPECT_EQ(again->grid()->columnWidth(nombre), designedWidth + 61);
        // Closing saves the layout, so this is done before the session's user changes to 8.
        again->close();

        if (c.enBase) {
            // Another user of the company keeps the layout as designed.
            session.Usuario = 8;
            auto other = open(m);
            EXPECT_NE(other->grid()->horizontalHeader()->logicalIndex(0), nombre);
            EXPECT_EQ(other->grid()->columnWidth(nombre), designedWidth);
        }
    }
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

// Export writes the rows and columns the grid shows to the chosen .xlsx; Print previews them.
TEST_F(ListGrid, ExportAndPrintGoThroughTheGrid)
{
    TDModCatalogo m(database.connection(), 1, tiposBulto());
    auto w = open(m);
    ASSERT_TRUE(w->exportar->isVisible());
    ASSERT_TRUE(w->imprimir->isVisible());
    widgets::GridView* g = w->grid();
    const int empresa = m.Lista().fieldIndex(QStringLiteral("EMPRESA"));
    g->setColumnHidden(empresa, true);
    // By name the rows run Bidón, Caja, Palé, which are codes 3, 2, 1, so the sheet shows whether
    // the grid's order is used or the catalogue's order by CODIGO.
    g->sortByColumn(m.Lista().fieldIndex(QStringLiteral("NOMBRE")), Qt::AscendingOrder);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bultos"));
    dialogs.files.push_back(path);
    w->exportar->trigger();
    EXPECT_EQ(dialogs.asked.value(0), QStringLiteral("Exportar a Excel"));
    // The outcome is told as a deferred notice.
    EXPECT_EQ(MensajePendienteActual().texto, QStringLiteral("La rejilla ha sido guardada en formato Excel."));
    using Cell = QPair<QString, QString>;
    const auto sheet = testsupport::readSheet(path + QStringLiteral(".xlsx")).cells;
    // One heading row and the three records of company 1. Stopping on any other size protects the
    // indexing below.
    ASSERT_EQ(sheet.size(), 4);
    EXPECT_EQ(sheet[0], (QList<Cell>{{"s", "Código"}, {"s", "Nombre"}, {"s", "PESO"}}));
    // Bidón has a null PESO, so its row ends after two cells, with no zero or empty text in the
    // third.
    EXPECT_EQ(sheet[1], (QList<Cell>{{"n", "3"}, {"s", "Bidón"}}));
    EXPECT_EQ(sheet[2], (QList<Cell>{{"n", "2"}, {"s", "Caja"}, {"n", "1.25"}}));
    EXPECT_EQ(sheet[3], (QList<Cell>{{"n", "1"}, {"s", "Palé"}, {"n", "25.5"}}));

    // Cancelling the file writes nothing and shows nothing.
    dialogs.shown.clear();
    // The single queued path was used by the first export, so the file dialog has no answer this
    // time.
    w->exportar->trigger();
    EXPECT_TRUE(dialogs.shown.isEmpty());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("bultos.xlsx")});

    KeptPreview preview;
    // preview is a local object, so it is installed just around the trigger and withdrawn before
    // it goes out of scope.
    InstalaReportOutput(&preview);
    w->imprimir->trigger();
    InstalaReportOutput(nullptr);
    QString text;
    // A newline after each item keeps neighbouring texts from running together into a phrase that
    // no item holds.
    for (const report::Page& p : preview.shown.pages)
        for (const report::DrawItem& it : p.items) text += it.text + u'\n';
    EXPECT_TRUE(text.contains(QStringLiteral("Tipos de bulto")));
    EXPECT_TRUE(text.contains(QStringLiteral("Bidón")));
    EXPECT_FALSE(text.contains(QStringLiteral("De otra empresa")));
    EXPECT_FALSE(text.contains(QStringLiteral("EMPRESA")));
    EXPECT_TRUE(text.contains(QStringLiteral("3 registros")));
    EXPECT_TRUE(dialogs.shown.isEmpty());
}
