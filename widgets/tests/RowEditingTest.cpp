// The document windows' grid-editing pieces of the kit: the ellipsis of a cell under a sorted
// grid, the row held while it is edited, the double-click editors and the posting buttons.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "core/tests/ScriptedDialogs.h"
#include "db/RecordSet.h"
#include "db/ScriptRunner.h"
#include "testsupport/TestDatabase.h"
#include "widgets/GridView.h"
#include "widgets/RowEditing.h"

namespace {

// Only record 2 has an ASIENTO; the posting button test depends on that difference.
const char* const kEsquema = R"(
CREATE TABLE VENCIMIENTOS (CODIGO INTEGER NOT NULL PRIMARY KEY, NOTA VARCHAR(20), ASIENTO INTEGER);
INSERT INTO VENCIMIENTOS VALUES (1, 'uno', NULL);
INSERT INTO VENCIMIENTOS VALUES (2, 'dos', 40);
INSERT INTO VENCIMIENTOS VALUES (3, 'tres', NULL);
)";

// Shows the three records in a grid inside a visible window, with two plain buttons below it that
// the tests hand to the class they try. Mouse clicks need real cell positions, so SetUp shows the
// window and processes events before any test asks for a rectangle. The dialogs member keeps the
// messages shown, for the tests to read.
class RowEditing : public ::testing::Test {
protected:
    void SetUp() override
    {
        db::ScriptRunner::run(database.connection(), QString::fromUtf8(kEsquema));
        rs.setSelectSql(QStringLiteral("SELECT CODIGO, NOTA, ASIENTO FROM VENCIMIENTOS ORDER BY CODIGO"));
        rs.setUpdateTable(QStringLiteral("VENCIMIENTOS"), {QStringLiteral("CODIGO")});
        rs.setCachedUpdates(true);
        rs.open(database.connection());
        auto* l = new QVBoxLayout(&ventana);
        grid = new widgets::GridView(&ventana);
        grid->setRecords(&rs);
        l->addWidget(grid);
        // Goes through the addresses of the two members, so that the new buttons are stored in
        // nuevo and aceptar themselves and not in copies of the pointers.
        for (QPushButton** b : {&nuevo, &aceptar}) {
            *b = new QPushButton(&ventana);
            l->addWidget(*b);
        }
        ventana.resize(500, 300);
        ventana.show();
        QCoreApplication::processEvents();
    }
    // Gives a point 4 pixels in from the right edge of a cell, at half its height, where the
    // cell's button takes the click. The row is the one seen on screen, not the record's.
    QPoint boton(int filaVisible, const QString& campo)
    {
        const QRect r = grid->visualRect(grid->model()->index(filaVisible, grid->columnOf(campo)));
        return QPoint(r.right() - 4, r.center().y());
    }
    // Turns the grid's current row into a record row, so that checks do not depend on the sorting.
    int filaActual() const { return grid->recordRowAt(grid->currentIndex().row()); }

    testsupport::TestDatabase database{testsupport::TestDatabase::Empty};
    // Declared before ventana, so the window and its grid are destroyed first, while the records
    // they show still exist.
    db::RecordSet rs;
    QWidget ventana;
    widgets::GridView* grid = nullptr;
    QPushButton *nuevo = nullptr, *aceptar = nullptr;
    ScriptedDialogs dialogs;
};

} // namespace

TEST_F(RowEditing, TheCellButtonNamesTheRecordRowWhateverTheSorting)
{
    QList<int> pulsadas;
    widgets::addCellButton(grid, QStringLiteral("NOTA"), [&](int fila) { pulsadas << fila; });
    widgets::addCellButton(grid, QStringLiteral("NOTA"), [&](int fila) { pulsadas << -fila; });   // once only
    widgets::addCellButton(grid, QStringLiteral("NADA"), [&](int) { pulsadas << 99; });         // no such column
    // With codes descending, the visible rows 0, 1 and 2 hold the record rows 2, 1 and 0. Clicking
    // the first and the last must therefore report 2 and then 0.
    grid->sortByColumn(grid->columnOf(QStringLiteral("CODIGO")), Qt::DescendingOrder);
    QCoreApplication::processEvents();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, boton(0, QStringLiteral("NOTA")));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, boton(2, QStringLiteral("NOTA")));
    // A click on the text of the cell is not the button's.
    const QRect r = grid->visualRect(grid->model()->index(1, grid->columnOf(QStringLiteral("NOTA"))));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, QPoint(r.left() + 3, r.center().y()));
    EXPECT_EQ(pulsadas, (QList<int>{2, 0}));
}

TEST_F(RowEditing, TheHeldRowKeepsTheFocusUntilItIsLetGo)
{
    // The first list holds the buttons seen while no row is held, the second those seen while one
    // is. The constructor already hides the second list.
    widgets::InPlaceRowEdit fila(grid, {nuevo}, {aceptar});
    EXPECT_TRUE(aceptar->isHidden());
    rs.moveTo(1);
    // shownRowOf is the reverse of recordRowAt: it finds where record row 1 is seen. The grid
    // stands on that row before begin holds it.
    grid->setCurrentIndex(grid->model()->index(grid->shownRowOf(1), grid->columnOf(QStringLiteral("NOTA"))));
    rs.edit();
    fila.begin(1);
    EXPECT_TRUE(fila.active());
    EXPECT_TRUE(nuevo->isHidden());
    EXPECT_FALSE(aceptar->isHidden());
    for (Qt::Key k : {Qt::Key_Up, Qt::Key_Down, Qt::Key_PageUp, Qt::Key_PageDown}) {
        QTest::keyClick(grid, k);
        EXPECT_EQ(filaActual(), 1) << k;
    }
    // Ctrl+End would otherwise jump to the last cell of the grid, on row 2.
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(filaActual(), 1);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(0, 0)).center());
    EXPECT_EQ(filaActual(), 1);
    // A change made in code is undone at once.
    grid->setCurrentIndex(grid->model()->index(2, 0));
    EXPECT_EQ(filaActual(), 1);
    fila.end();
    EXPECT_FALSE(fila.active());
    EXPECT_FALSE(nuevo->isHidden());
    EXPECT_TRUE(aceptar->isHidden());
    rs.cancel();
    // The same key that was held back above now moves from row 1 to row 2, so end has removed the
    // hold and not just shown the buttons again.
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(filaActual(), 2);
}

TEST_F(RowEditing, ADoubleClickSwapsTheTextForItsEditors)
{
    auto* texto = new QLabel(QStringLiteral("40"), &ventana);
    auto* edit = new QLineEdit(&ventana);
    ventana.layout()->addWidget(texto);
    ventana.layout()->addWidget(edit);
    widgets::DoubleClickEdit d(texto, {edit}, &ventana);
    EXPECT_TRUE(edit->isHidden());
    QList<bool> despues;
    bool permitido = false;
    // Asked before each swap, with true when the editors are about to appear. While permitido is
    // false it refuses only that direction: !true || false is false, but going back to the text
    // gives !false, which is true.
    d.before = [&](bool editando) { return !editando || permitido; };
    d.after = [&](bool editando) { despues << editando; };
    QTest::mouseDClick(texto, Qt::LeftButton);
    EXPECT_FALSE(d.editing()) << "refused before the swap";
    permitido = true;
    QTest::mouseDClick(texto, Qt::LeftButton);
    EXPECT_TRUE(d.editing());
    EXPECT_TRUE(texto->isHidden());
    EXPECT_FALSE(edit->isHidden());
    // The way back starts from the editor, because the label is hidden by now and could not be
    // clicked.
    QTest::mouseDClick(edit, Qt::LeftButton);
    EXPECT_FALSE(d.editing());
    EXPECT_FALSE(texto->isHidden());
    // Only swaps that took place are reported: the refused first double click leaves no entry in
    // the list.
    EXPECT_EQ(despues, (QList<bool>{true, false}));
}

TEST_F(RowEditing, PostingButtonsFollowTheEntryAndTheCompanySetting)
{
    // A row without an entry (0 and 2) can be posted. Row 1 already has entry 40, so its button is
    // enabled only when sincroniza is true.
    const struct {
        int fila;
        bool sincroniza, activo;
    } casos[] = {{0, false, true}, {1, false, false}, {1, true, true}, {2, true, true}};
    QPushButton b;
    for (const auto& c : casos) {
        rs.moveTo(c.fila);
        widgets::enablePostingButton(&b, rs, QStringLiteral("ASIENTO"), c.sincroniza);
        EXPECT_EQ(b.isEnabled(), c.activo) << c.fila << c.sincroniza;
    }
    rs.close();
    // Passes true, the setting that enabled every row above, so the closed record set alone
    // accounts for the disabled button.
    widgets::enablePostingButton(&b, rs, QStringLiteral("ASIENTO"), true);
    EXPECT_FALSE(b.isEnabled()) << "no document";
}

TEST_F(RowEditing, PostingARowShowsItsRefusalAndKeepsTheRowInEdit)
{
    // Runs before the row is posted; throwing stops the post, and postRow turns the exception into
    // a message and a false result.
    rs.onBeforePost([](db::RecordSet& r) {
        if (r.asString(QStringLiteral("NOTA")).isEmpty()) throw db::Refused(QStringLiteral("La nota es obligatoria."));
    });
    rs.moveTo(0);
    rs.edit();
    rs.setValue(QStringLiteral("NOTA"), QString());
    EXPECT_FALSE(widgets::postRow(rs));
    EXPECT_EQ(rs.state(), db::RecordSet::State::Edit);
    // Must be an ASSERT: last() on an empty list is not allowed, so the test has to stop here if
    // nothing was shown.
    ASSERT_FALSE(dialogs.shown.isEmpty());
    EXPECT_EQ(dialogs.shown.last().text, QStringLiteral("La nota es obligatoria."));
    rs.setValue(QStringLiteral("NOTA"), QStringLiteral("ya"));
    EXPECT_TRUE(widgets::postRow(rs));
    EXPECT_EQ(rs.state(), db::RecordSet::State::Browse);
    // With the record set back in Browse there is no edit to post, and postRow counts that as
    // success, so callers need not check the state first.
    EXPECT_TRUE(widgets::postRow(rs)) << "nothing to post";
}
