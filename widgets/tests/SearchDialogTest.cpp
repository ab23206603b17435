/*
 * Tries the search dialog through a small subclass over a table of three partners. Enter, the
 * button or Buscar leads to search(), and the record set it returns fills the grid, cut down to
 * the columns of shownColumns(); a null result leaves the earlier rows alone. Elige or a double
 * click hands a shown row to picked(), which copies its values out, and the dialog closes
 * accepted.
 */
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "db/RecordSet.h"
#include "db/ScriptRunner.h"
#include "testsupport/TestDatabase.h"
#include "widgets/GridView.h"
#include "widgets/SearchDialog.h"

using testsupport::TestDatabase;

namespace {

// Two names contain "Ebro", and every name and town contains an "a", so the searches below find 2
// and 3 rows.
const char* const kEsquema = R"(
CREATE TABLE SOCIOS (CODIGO INTEGER NOT NULL PRIMARY KEY, NOMBRE VARCHAR(40), LOCALIDAD VARCHAR(40), EMAIL VARCHAR(60));
INSERT INTO SOCIOS VALUES (1, 'Transportes Ebro', 'Zaragoza', 'ebro@ejemplo.es');
INSERT INTO SOCIOS VALUES (2, 'Frío Levante', 'Valencia', 'frio@ejemplo.es');
INSERT INTO SOCIOS VALUES (3, 'Ebro Cargas', 'Tudela', 'cargas@ejemplo.es');
)";

// A search of partners by name or town; a name of "*" is refused, as a module refuses a search.
class BuscaSocios : public widgets::SearchDialog {
public:
    explicit BuscaSocios(db::Connection& c) : widgets::SearchDialog(QStringLiteral("Buscar socio"), nullptr), conexion_(c)
    {
        campo = addChoice(QStringLiteral("Buscar por:"), {QStringLiteral("Nombre"), QStringLiteral("Localidad")}, 1);
        texto = addText(QStringLiteral("Búsqueda:"));
        finish(500, 300);
    }
    QComboBox* campo;
    QLineEdit* texto;
    // Stays at -1 until a row is picked, which is how the tests see that picked() was not called.
    int Codigo = -1;
    QString Email;
    int busquedas = 0;

private:
    db::RecordSet* search() override
    {
        // Counted before the refusal, so a refused search adds one as well.
        ++busquedas;
        // Has to return before the close below: the grid still shows this record set, and closing
        // it would lose the rows found before.
        if (texto->text() == QLatin1String("*")) return nullptr;
        resultado_.close();
        const QString columna = campo->currentIndex() == 0 ? QStringLiteral("NOMBRE") : QStringLiteral("LOCALIDAD");
        // A column name cannot be a query parameter, so it is put into the text, and comes only
        // from the two constants above; what the user types goes in as :T. CONTAINING ignores case
        // in Firebird, so "ebro" finds both "Transportes Ebro" and "Ebro Cargas".
        resultado_.setSelectSql(QStringLiteral("SELECT CODIGO, NOMBRE, LOCALIDAD, EMAIL FROM SOCIOS WHERE %1 CONTAINING :T ORDER BY CODIGO")
                                    .arg(columna));
        resultado_.setParam(QStringLiteral("T"), texto->text());
        resultado_.open(conexion_);
        // Reads every row now, so that the row counts checked by the tests are complete.
        resultado_.fetchAll();
        return &resultado_;
    }
    // The second name is in lower case on purpose, to show that columns are matched whatever their
    // case.
    QStringList shownColumns() const override { return {QStringLiteral("NOMBRE"), QStringLiteral("localidad")}; }
    // CODIGO and EMAIL are hidden in the grid, yet cellValue still reads them, so a dialog can
    // return values it does not show.
    void picked(int row) override
    {
        Codigo = resultGrid()->cellValue(row, QStringLiteral("CODIGO")).toInt();
        Email = resultGrid()->cellValue(row, QStringLiteral("EMAIL")).toString();
    }

    db::Connection& conexion_;
    db::RecordSet resultado_;
};

class SearchDialogKit : public ::testing::Test {
protected:
    void SetUp() override { db::ScriptRunner::run(database.connection(), QString::fromUtf8(kEsquema)); }
    TestDatabase database{TestDatabase::Empty};
};

// Uses the model's column number as the field number, which holds only while the model keeps the
// fields in the record set's order.
QStringList visibles(const widgets::GridView* g)
{
    QStringList r;
    for (int c = 0; c < g->model()->columnCount(); ++c)
        if (!g->isColumnHidden(c)) r << g->records()->fieldDef(c).name;
    return r;
}

} // namespace

// Enter in the text searches; only the dialog's columns show (in any case); the grid is read-only.
TEST_F(SearchDialogKit, EnterSearchesAndShowsOnlyTheDialogsColumns)
{
    BuscaSocios d(database.connection());
    d.campo->setCurrentIndex(0);
    d.texto->setText(QStringLiteral("ebro"));
    QTest::keyClick(d.texto, Qt::Key_Return);
    // Exactly one: the key must not search once from the text and again through a button.
    ASSERT_EQ(d.busquedas, 1);
    ASSERT_EQ(d.resultGrid()->shownRowCount(), 2);
    EXPECT_EQ(visibles(d.resultGrid()), (QStringList{QStringLiteral("NOMBRE"), QStringLiteral("LOCALIDAD")}));
    EXPECT_EQ(d.resultGrid()->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Buscar socio"));
    EXPECT_EQ(d.searchButton()->text(), QStringLiteral("Buscar"));

    // The button searches again with the other field.
    d.campo->setCurrentIndex(1);
    d.texto->setText(QStringLiteral("Valencia"));
    d.searchButton()->click();
    ASSERT_EQ(d.resultGrid()->shownRowCount(), 1);
    EXPECT_EQ(d.resultGrid()->cellValue(0, QStringLiteral("CODIGO")).toInt(), 2);
}

// A refused search leaves the rows found before; picking a row that is not shown neither picks
// nor closes.
TEST_F(SearchDialogKit, RefusedSearchAndRowsOutOfRangeChangeNothing)
{
    BuscaSocios d(database.connection());
    d.Elige(0); // nothing searched yet
    EXPECT_EQ(d.Codigo, -1);
    // A new QDialog already has the result Rejected, so this shows only that nothing accepted it.
    EXPECT_EQ(d.result(), QDialog::Rejected);

    d.texto->setText(QStringLiteral("a"));
    d.Buscar();
    ASSERT_EQ(d.resultGrid()->shownRowCount(), 3);
    d.texto->setText(QStringLiteral("*"));
    d.Buscar();
    EXPECT_EQ(d.busquedas, 2);
    EXPECT_EQ(d.resultGrid()->shownRowCount(), 3);

    // With three rows the valid ones are 0 to 2, so -1 and 3 are the nearest values outside at
    // each end.
    for (int fila : {-1, 3, 99}) {
        d.Elige(fila);
        EXPECT_EQ(d.Codigo, -1) << fila;
        EXPECT_EQ(d.result(), QDialog::Rejected) << fila;
    }
}

// A double click picks the row clicked (not the grid's current one) and closes with OK.
TEST_F(SearchDialogKit, DoubleClickPicksTheClickedRow)
{
    BuscaSocios d(database.connection());
    d.campo->setCurrentIndex(0);
    d.texto->setText(QStringLiteral("ebro"));
    d.Buscar();
    ASSERT_EQ(d.resultGrid()->shownRowCount(), 2);
    // The grid's current row is 0, code 1, while the double click names row 1, code 3. A dialog
    // that picked the current row would return 1.
    d.resultGrid()->setCurrentIndex(d.resultGrid()->model()->index(0, 1));
    QSignalSpy aceptado(&d, &QDialog::accepted);
    emit d.resultGrid()->doubleClicked(d.resultGrid()->model()->index(1, 1));
    EXPECT_EQ(d.Codigo, 3);
    EXPECT_EQ(d.Email, QStringLiteral("cargas@ejemplo.es"));
    EXPECT_EQ(aceptado.count(), 1);
    EXPECT_EQ(d.result(), QDialog::Accepted);
}
