/*
 * Runs a grid model and field-bound editors over one cached record set and checks what they show,
 * write and refuse. The fixture creates a table of 1000 generated vehicles and configures the
 * record set but leaves it closed, so a test can still change a label or the batch size before
 * opening it. Edits from a cell or a bound widget end in the same record set, whose validator
 * decides; a refusal comes back as a signal and leaves the old value showing. Accepted edits stay
 * pending until applyAll writes them to the table.
 */
#include <QCheckBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include "base/Currency.h"
#include "db/Query.h"
#include "db/RecordSet.h"
#include "db/ScriptRunner.h"
#include "db/Transaction.h"
#include "testsupport/TestDatabase.h"
#include "widgets/FieldBinder.h"
#include "widgets/RecordSetModel.h"

using testsupport::TestDatabase;

namespace {

class ModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // SET TERM changes the statement terminator to ^, so that the semicolons inside the block
        // do not cut it into pieces. The kilometres are the code times 100.5: code 2 holds 201 and
        // code 3 holds 301.5, the figures the display checks rely on.
        db::ScriptRunner::run(database.connection(), QStringLiteral(R"(
CREATE TABLE VEHICULOS (CODIGO INTEGER NOT NULL PRIMARY KEY, MATRICULA VARCHAR(12) NOT NULL,
  KILOMETROS NUMERIC(18,4), ACTIVO CHAR(1));
SET TERM ^ ;
EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN
  WHILE (I <= 1000) DO BEGIN
    INSERT INTO VEHICULOS VALUES (:I, 'M-' || LPAD(:I, 4, '0'), :I * 100.5, 'T');
    I = I + 1;
  END
END^
SET TERM ; ^
)"));
        records.setSelectSql(QStringLiteral("SELECT * FROM VEHICULOS ORDER BY CODIGO"));
        records.setUpdateTable(QStringLiteral("VEHICULOS"), {QStringLiteral("CODIGO")});
        records.setCachedUpdates(true);
        records.setLabel(QStringLiteral("MATRICULA"), QStringLiteral("Matrícula"));
        // A validator refuses by throwing db::Refused; its text is what the model later returns
        // from lastError, so both strings must stay the same.
        records.onValidate(QStringLiteral("MATRICULA"), [](db::RecordSet&, const QVariant& v) {
            if (v.toString().contains(QLatin1Char(' '))) throw db::Refused(QStringLiteral("La matrícula no lleva espacios."));
        });
        records.setFetchBatch(100);
    }

    // Declared before records and so destroyed after it: the connection outlives the record set
    // opened on it.
    TestDatabase database{TestDatabase::Empty};
    db::RecordSet records;
};

} // namespace

TEST_F(ModelTest, FirstScreenBeforeAllRowsAreFetched)
{
    records.open(database.connection());
    widgets::RecordSetModel model(&records);
    model.setFetchBatch(100);
    QTableView view;
    view.setModel(&model);
    view.resize(600, 400);
    view.show();
    // The view lays itself out here; without it the row count below would not reflect what a shown
    // grid asks for.
    QCoreApplication::processEvents();
    // rowCount counts the rows read so far, not those in the table: at least one batch of 100, but
    // fewer than all 1000.
    EXPECT_LT(model.rowCount(), 1000) << "only what the first screen needs is read";
    EXPECT_GE(model.rowCount(), 100);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Matrícula"));
    // Model rows start at 0, so row 1 is code 2: M-0002, with 2 * 100.5 = 201 kilometres.
    EXPECT_EQ(model.data(model.index(1, 1), Qt::DisplayRole).toString(), QStringLiteral("M-0002"));
    // As a clerk reads them: a distance without padding zeros, a 'T' / 'F' column as a check box.
    EXPECT_EQ(model.data(model.index(1, 2), Qt::DisplayRole).toString(), QStringLiteral("201"));
    EXPECT_EQ(model.data(model.index(2, 2), Qt::DisplayRole).toString(), QStringLiteral("301,5"));
    // The flag column gives no text at all; its value is found only under the check state role, or
    // the grid would draw a letter beside the box.
    EXPECT_EQ(model.data(model.index(1, 3), Qt::DisplayRole).toString(), QString());
    EXPECT_EQ(model.data(model.index(1, 3), Qt::CheckStateRole).toInt(), int(Qt::Checked));
    while (model.canFetchMore({})) model.fetchMore({});
    EXPECT_EQ(model.rowCount(), 1000);
}

TEST_F(ModelTest, EditsGoThroughTheRules)
{
    records.open(database.connection());
    widgets::RecordSetModel model(&records);
    QSignalSpy refused(&model, &widgets::RecordSetModel::editRefused);
    EXPECT_FALSE(model.setData(model.index(0, 1), QStringLiteral("M 1"), Qt::EditRole));
    EXPECT_EQ(model.lastError(), QStringLiteral("La matrícula no lleva espacios."));
    EXPECT_EQ(refused.count(), 1);
    // The refused text must not stay in the cell: the model still answers with the record's value.
    EXPECT_EQ(model.data(model.index(0, 1), Qt::DisplayRole).toString(), QStringLiteral("M-0001"));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    EXPECT_TRUE(model.setData(model.index(0, 1), QStringLiteral("M-9999"), Qt::EditRole));
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(records.pendingCount(), 1);
    db::RecordSet::applyAll(database.connection(), {&records});
    // Reads the table with a query of its own, so the value found was really written and does not
    // come from the record set's cache.
    db::Transaction t(database.connection());
    db::Query q(t, QStringLiteral("SELECT MATRICULA FROM VEHICULOS WHERE CODIGO = 1"));
    q.execute();
    q.next();
    EXPECT_EQ(q.field(0).asString(), QStringLiteral("M-9999"));
}

// A number cell is edited in the es_ES form with every decimal it holds, so that the text handed
// back unchanged is the same value; what a clerk types with a decimal comma is read, and a text
// that is no number is refused naming the column's title.
TEST_F(ModelTest, ComaInANumberCellIsReadAndItsEditTextReadsBackTheSameValue)
{
    // Set before the refusals are tested, since their message quotes this label and not the column
    // name.
    records.setLabel(QStringLiteral("KILOMETROS"), QStringLiteral("Kilómetros"));
    records.open(database.connection());
    widgets::RecordSetModel model(&records);
    const QModelIndex km = model.index(1, 2);
    // asCurrency and isNull below read the current record, so the record set has to stand on row
    // 1, the same row as the km index.
    records.moveTo(1);
    records.setValue(QStringLiteral("KILOMETROS"), QVariant::fromValue(*Currency::parse("19800.1257")));
    records.post();
    // All four decimals of NUMERIC(18,4) must be in the edit text; a rounded "19800,13" would
    // change the value when the editor hands it back untouched.
    EXPECT_EQ(model.data(km, Qt::EditRole).toString(), QStringLiteral("19800,1257"));
    EXPECT_TRUE(model.setData(km, model.data(km, Qt::EditRole), Qt::EditRole));
    EXPECT_EQ(records.asCurrency(QStringLiteral("KILOMETROS")), *Currency::parse("19800.1257"));
    // The dot groups thousands and the comma marks decimals: "1.234,5" is 1234.5, while "1.5" is
    // refused because one digit after a dot makes no group of three. The cases run in turn on the
    // same cell.
    const struct {
        const char* tecleado;
        const char* guardado;  // null: refused
    } casos[] = {{"2,5", "2.5"}, {"1.234,5", "1234.5"}, {"1234", "1234"}, {"", nullptr}, {"2,5x", nullptr}, {"1.5", nullptr}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.tecleado);
        const QString t = QString::fromLatin1(c.tecleado);
        // The empty text also has a null guardado but is no refusal: it is accepted and clears the
        // field to NULL, so it must be tested before the other branches.
        if (t.isEmpty()) {
            EXPECT_TRUE(model.setData(km, t, Qt::EditRole));
            EXPECT_TRUE(records.isNull(QStringLiteral("KILOMETROS")));
        } else if (c.guardado) {
            EXPECT_TRUE(model.setData(km, t, Qt::EditRole));
            EXPECT_EQ(records.asCurrency(QStringLiteral("KILOMETROS")), *Currency::parse(c.guardado));
        } else {
            EXPECT_FALSE(model.setData(km, t, Qt::EditRole));
            EXPECT_EQ(model.lastError(), QStringLiteral("Valor no válido para Kilómetros: ") + t);
        }
    }
}

TEST_F(ModelTest, SortingAndRowSignals)
{
    // Replaces the fixture's batch of 100 before opening; no fetchMore is called in this test, yet
    // it counts on all the rows.
    records.setFetchBatch(0);
    records.open(database.connection());
    widgets::RecordSetModel model(&records);
    // Kilometres must compare as numbers. Code 1000 has 100500 and comes first; compared as text,
    // the 99997.5 of code 995 would come before it.
    model.sort(2, Qt::DescendingOrder);
    EXPECT_EQ(model.data(model.index(0, 0), Qt::DisplayRole).toString(), QStringLiteral("1000"));
    model.sort(0, Qt::AscendingOrder);
    EXPECT_EQ(model.data(model.index(0, 0), Qt::DisplayRole).toString(), QStringLiteral("1"));
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    // Column -1 is Qt's way to ask for no sorting, which drops the order set by the calls above
    // before a row is removed.
    model.sort(-1, Qt::AscendingOrder);
    records.first();
    records.remove();
    EXPECT_EQ(model.rowCount(), 999);
}

TEST_F(ModelTest, BoundEditorsShowAndWriteThroughTheRules)
{
    records.open(database.connection());
    // Both editors are declared before the binder, so they are still alive when it is destroyed at
    // the end of the test.
    QLineEdit matricula;
    QCheckBox activo;
    widgets::FieldBinder binder(&records);
    binder.bind(&matricula, QStringLiteral("MATRICULA"));
    // The last two arguments are the stored values for checked and unchecked, so the box reads and
    // writes 'T' and 'F'.
    binder.bind(&activo, QStringLiteral("ACTIVO"), QStringLiteral("T"), QStringLiteral("F"));
    EXPECT_EQ(matricula.text(), QStringLiteral("M-0001"));
    EXPECT_TRUE(activo.isChecked());
    // Moving the record set is enough to refresh the bound editors; the binder is not called.
    records.next();
    EXPECT_EQ(matricula.text(), QStringLiteral("M-0002"));
    QSignalSpy refused(&binder, &widgets::FieldBinder::refused);
    matricula.setText(QStringLiteral("M 2"));
    // setText does not emit editingFinished, which Qt sends on Enter or on losing the focus, so
    // the test emits it to make the binder write.
    emit matricula.editingFinished();
    EXPECT_EQ(refused.count(), 1);
    EXPECT_EQ(matricula.text(), QStringLiteral("M-0002"));
    matricula.setText(QStringLiteral("V-1234"));
    emit matricula.editingFinished();
    EXPECT_EQ(records.asString("MATRICULA"), QStringLiteral("V-1234"));
    // The box needs no editingFinished: the click itself writes the unchecked value to the record.
    activo.click();
    EXPECT_EQ(records.asString("ACTIVO"), QStringLiteral("F"));
}
