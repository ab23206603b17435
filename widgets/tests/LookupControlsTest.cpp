/*
 * Tests how the code and name lookup control and the image combo keep in step with the fields they
 * are bound to, using simulated keys, clicks and focus changes. A typed code shows its name in the
 * list at once but reaches the field later, when the control is left or updateLookups is called,
 * while the image combo writes at each change. A validator may refuse the value, and then the
 * binder emits refused and the control shows the field again. The fixture opens the record sets,
 * binds both controls and waits for an active window, which the focus changes depend on.
 */
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "db/Query.h"
#include "db/RecordSet.h"
#include "db/ScriptRunner.h"
#include "db/Transaction.h"
#include "testsupport/TestDatabase.h"
#include "widgets/DBComboBoxEx.h"
#include "widgets/FieldBinder.h"
#include "widgets/LookupBinding.h"
#include "widgets/VelEditComboButton.h"

// GoogleTest finds PrintTo by argument-dependent lookup, so it must sit in the namespace of
// QString. These macros open that namespace when Qt is built inside one and expand to nothing
// otherwise.
QT_BEGIN_NAMESPACE
// Readable failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

using testsupport::TestDatabase;
using widgets::TDBComboBoxEx;
using widgets::TVelEditComboButton;

namespace {

// The three vehicles cover the starting points the tests need: carrier 4 with a null level,
// carrier 40 with level 1, and no carrier or country with level 2. Vehicles are read by CODIGO, so
// rows 0, 1 and 2 are vehicles 1, 2 and 3.
const QString kSchema = QStringLiteral(R"(
CREATE TABLE TRANSPORTISTAS (CODIGO INTEGER NOT NULL PRIMARY KEY, NOMBRE VARCHAR(60));
CREATE TABLE PAISES (CODIGO VARCHAR(3) NOT NULL PRIMARY KEY, NOMBRE VARCHAR(40));
CREATE TABLE VEHICULOS (CODIGO INTEGER NOT NULL PRIMARY KEY, MATRICULA VARCHAR(12),
  CODTRANSPORTISTA INTEGER, PAIS VARCHAR(3), AVISONIVEL INTEGER);
INSERT INTO TRANSPORTISTAS VALUES (4, 'Cuatro Caminos SL');
INSERT INTO TRANSPORTISTAS VALUES (13, 'Trece Rutas SA');
INSERT INTO TRANSPORTISTAS VALUES (17, 'Transportes Diecisiete');
INSERT INTO TRANSPORTISTAS VALUES (40, 'Cuarenta Cargas');
INSERT INTO PAISES VALUES ('ES', 'España');
INSERT INTO PAISES VALUES ('FR', 'Francia');
INSERT INTO PAISES VALUES ('PT', 'Portugal');
INSERT INTO VEHICULOS VALUES (1, '1234-BCD', 4, 'ES', NULL);
INSERT INTO VEHICULOS VALUES (2, '5678-FGH', 40, 'PT', 1);
INSERT INTO VEHICULOS VALUES (3, '9012-JKL', NULL, NULL, 2);
)");

// An edit window in miniature: the lookup control, the image combo and another editor to move
// the focus to.
class LookupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db::ScriptRunner::run(database.connection(), kSchema);
        vehiculos.setSelectSql(QStringLiteral("SELECT * FROM VEHICULOS ORDER BY CODIGO"));
        vehiculos.setUpdateTable(QStringLiteral("VEHICULOS"), {QStringLiteral("CODIGO")});
        // With cached updates a post stays in the record set, and the table changes when applyAll
        // is called, as the image combo test does before reading the table back.
        vehiculos.setCachedUpdates(true);
        vehiculos.setLabel(QStringLiteral("CODTRANSPORTISTA"), QStringLiteral("Transportista"));
        // Carrier 13 exists in the list but is refused by this rule, so a test can tell a code
        // that is known and forbidden from one that is unknown. The text thrown here is what the
        // binder's refused signal carries.
        vehiculos.onValidate(QStringLiteral("CODTRANSPORTISTA"), [](db::RecordSet&, const QVariant& v) {
            if (v.toLongLong() == 13) throw db::Refused(QStringLiteral("El transportista 13 está de baja."));
        });
        // The rule looks at another field of the same row: level 2 is refused when the plate
        // starts with 1. Of the three vehicles that holds for 1234-BCD alone, so row 0 refuses a
        // level that row 1 accepts.
        vehiculos.onValidate(QStringLiteral("AVISONIVEL"), [](db::RecordSet& r, const QVariant& v) {
            if (v.toInt() == 2 && r.value(QStringLiteral("MATRICULA")).toString().startsWith(QLatin1Char('1')))
                throw db::Refused(QStringLiteral("Este vehículo no admite avisos de error."));
        });
        transportistas.setSelectSql(QStringLiteral("SELECT CODIGO, NOMBRE FROM TRANSPORTISTAS ORDER BY NOMBRE"));
        // Four carriers read two at a time leave Transportes Diecisiete and Trece Rutas SA outside
        // the first batch, so finding codes 17 and 13 needs rows that are not read at first.
        transportistas.setFetchBatch(2);
        paises.setSelectSql(QStringLiteral("SELECT CODIGO, NOMBRE FROM PAISES ORDER BY NOMBRE"));
        vehiculos.open(database.connection());
        transportistas.open(database.connection());
        paises.open(database.connection());

        auto* layout = new QVBoxLayout(&window);
        lookup = new TVelEditComboButton(&window);
        lookup->SetLookup(&transportistas, QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"));
        lookup->SetWidthEdit(45);
        aviso = new TDBComboBoxEx(&window);
        aviso->CargaNivelesAviso();
        other = new QLineEdit(&window);
        layout->addWidget(lookup);
        layout->addWidget(aviso);
        layout->addWidget(other);
        // The record sets are already open at this point, so the controls show the first vehicle's
        // values as soon as they are bound.
        widgets::bindLookup(binder, &vehiculos, lookup, QStringLiteral("CODTRANSPORTISTA"));
        widgets::bindImageCombo(binder, &vehiculos, aviso, QStringLiteral("AVISONIVEL"));
        window.show();
        window.activateWindow();
        // Leaving a control is what writes its code, and focus events need an active window. A
        // failed assertion in SetUp also keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // Types into the code box as the user does and leaves the control.
    void typeCode(TVelEditComboButton* c, const QString& text)
    {
        // Selecting everything first makes the typed text replace the old code. An empty text
        // would send no keys at all, so Delete clears the selection instead. The focus stays in
        // the box, which lets a test look at the control before calling leave.
        c->Edit()->setFocus();
        c->Edit()->selectAll();
        if (text.isEmpty())
            QTest::keyClick(c->Edit(), Qt::Key_Delete);
        else
            QTest::keyClicks(c->Edit(), text);
    }
    // The target is a plain line edit with no field bound to it, so the move has no effect of its
    // own on the record.
    void leave() { other->setFocus(); }

    // Members are destroyed in reverse order: the window goes first with the controls it owns as
    // their Qt parent, then the binder, then the record sets and last the database they read from.
    TestDatabase database{TestDatabase::Empty};
    db::RecordSet vehiculos;
    db::RecordSet transportistas;
    db::RecordSet paises;
    widgets::FieldBinder binder{&vehiculos};
    QWidget window;
    TVelEditComboButton* lookup = nullptr;
    TDBComboBoxEx* aviso = nullptr;
    QLineEdit* other = nullptr;
};

} // namespace

TEST_F(LookupTest, ATypedCodeShowsItsNameAtOnceAndIsStoredOnLeaving)
{
    // An invalid QVariant in stored stands for a field that must be null after leaving.
    struct Case {
        const char* typed;
        const char* shownName;  // in the list as soon as the text changes
        QVariant stored;        // in the field after leaving
    };
    const Case cases[] = {
        {"17", "Transportes Diecisiete", 17},
        {"017", "Transportes Diecisiete", 17},  // the same carrier by value
        {"40", "Cuarenta Cargas", 40},          // beyond the first batch read
        {"99", "", 99},                          // no carrier has it: accepted, no name
        {"", "", QVariant()},                    // emptied: the field is cleared
    };
    QSignalSpy refused(&binder, &widgets::FieldBinder::refused);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Each case starts on the first vehicle, whose carrier is 4, and the cancel at the end of
        // the loop brings that 4 back for the next one.
        vehiculos.first();
        vehiculos.edit();
        typeCode(lookup, QString::fromUtf8(c.typed));
        EXPECT_EQ(lookup->Text(), QString::fromUtf8(c.shownName));
        EXPECT_EQ(lookup->Combo()->currentText(), QString::fromUtf8(c.shownName));
        // With 017 typed, the list already shows Transportes Diecisiete while the field still
        // holds 4. It becomes 17 after leave, because an integer code is compared and stored as a
        // number.
        EXPECT_EQ(vehiculos.value(QStringLiteral("CODTRANSPORTISTA")), QVariant(4)) << "nothing is written before leaving";
        leave();
        if (c.stored.isValid())
            EXPECT_EQ(vehiculos.asInt(QStringLiteral("CODTRANSPORTISTA")), c.stored.toLongLong());
        else
            EXPECT_TRUE(vehiculos.isNull(QStringLiteral("CODTRANSPORTISTA")));
        EXPECT_EQ(lookup->Text(), QString::fromUtf8(c.shownName));
        vehiculos.cancel();
    }
    EXPECT_EQ(refused.count(), 0) << "an unknown code is no error";
}

TEST_F(LookupTest, ATextCodeIsMatchedAsText)
{
    auto* pais = new TVelEditComboButton(&window);
    window.layout()->addWidget(pais);
    pais->SetLookup(&paises, QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"));
    widgets::bindLookup(binder, &vehiculos, pais, QStringLiteral("PAIS"));
    // No edit has begun yet: binding alone fills both boxes from the current row.
    EXPECT_EQ(pais->Value(), QStringLiteral("ES"));
    EXPECT_EQ(pais->Text(), QStringLiteral("España"));
    vehiculos.edit();
    typeCode(pais, QStringLiteral("FR"));
    EXPECT_EQ(pais->Text(), QStringLiteral("Francia"));
    // Typing again in the same box does not count as leaving it, so FR is never written and the
    // field still holds ES below.
    typeCode(pais, QStringLiteral("fr"));
    EXPECT_EQ(pais->Text(), QString()) << "text codes are compared as they are";
    EXPECT_EQ(vehiculos.value(QStringLiteral("PAIS")).toString(), QStringLiteral("ES"));
    // This writes the pending code without a focus change. The unknown fr is stored as typed,
    // because a code missing from the list is accepted.
    widgets::updateLookups(&window);  // posting from a toolbar: the focus stays in the box
    EXPECT_EQ(vehiculos.value(QStringLiteral("PAIS")).toString(), QStringLiteral("fr"));
}

TEST_F(LookupTest, ACodeTheFieldCannotHoldIsDroppedSilentlyAndSelected)
{
    auto* pais = new TVelEditComboButton(&window);
    window.layout()->addWidget(pais);
    pais->SetLookup(&paises, QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"));
    widgets::bindLookup(binder, &vehiculos, pais, QStringLiteral("PAIS"));
    // back is the field's original value as text. After a rejected entry it must be in the field,
    // in the code box and selected there, ready to be typed over.
    struct Case {
        TVelEditComboButton* control;
        const char* field;
        const char* typed;
        const char* back;
    };
    const Case cases[] = {
        {lookup, "CODTRANSPORTISTA", "ABC", "4"},  // letters in an integer code
        {lookup, "CODTRANSPORTISTA", "1x7", "4"},
        {pais, "PAIS", "ESPA", "ES"},              // longer than the column
    };
    // These values fail because the column's type or length cannot take them, not because a
    // validator throws, so the signal must stay silent. ESPA has four characters and PAIS holds
    // three.
    QSignalSpy refused(&binder, &widgets::FieldBinder::refused);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        vehiculos.first();
        vehiculos.edit();
        typeCode(c.control, QString::fromUtf8(c.typed));
        leave();
        EXPECT_EQ(vehiculos.value(QString::fromUtf8(c.field)).toString(), QString::fromUtf8(c.back));
        EXPECT_EQ(c.control->Value(), QString::fromUtf8(c.back));
        EXPECT_EQ(c.control->Edit()->selectedText(), QString::fromUtf8(c.back));
        EXPECT_FALSE(c.control->Text().isEmpty()) << "the list shows the field's record again";
        vehiculos.cancel();
    }
    EXPECT_EQ(refused.count(), 0) << "no message for a value the field cannot hold";
}

TEST_F(LookupTest, ARuleRefusingTheCodeKeepsTheFieldAndPassesItsMessageOn)
{
    QSignalSpy refused(&binder, &widgets::FieldBinder::refused);
    vehiculos.edit();
    typeCode(lookup, QStringLiteral("13"));
    // The name appears while typing because the list does hold carrier 13. The rule is asked when
    // leave tries to write the field, and both boxes then go back to 4.
    EXPECT_EQ(lookup->Text(), QStringLiteral("Trece Rutas SA"));
    leave();
    EXPECT_EQ(vehiculos.asInt(QStringLiteral("CODTRANSPORTISTA")), 4);
    EXPECT_EQ(lookup->Value(), QStringLiteral("4"));
    EXPECT_EQ(lookup->Text(), QStringLiteral("Cuatro Caminos SL"));
    ASSERT_EQ(refused.count(), 1);
    EXPECT_EQ(refused.at(0).at(0).toString(), QStringLiteral("El transportista 13 está de baja."));
}

TEST_F(LookupTest, IncrementalSearchFindsNamesByAnyPartAndPickingFillsTheCode)
{
    lookup->SetIncrementalSearch(true);
    QComboBox* combo = lookup->Combo();
    QAbstractItemView* popup = combo->completer()->popup();
    // downs counts the presses of Down in the popup. The first press highlights the first match,
    // so 1 reaches Cuarenta Cargas (40) and 2 reaches Cuatro Caminos SL (4).
    struct Case {
        Qt::Key confirm;
        int downs;
        const char* code;
    };
    // Return takes the row and stays; Tab takes it and moves on, which writes the field.
    const Case cases[] = {{Qt::Key_Return, 1, "40"}, {Qt::Key_Tab, 2, "4"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.confirm);
        vehiculos.moveTo(1);
        vehiculos.edit();
        combo->setFocus();
        combo->lineEdit()->selectAll();
        QTest::keyClicks(combo, QStringLiteral("cA"));
        ASSERT_TRUE(popup->isVisible());
        QStringList shown;
        // The names are read from the completer's own column of the popup's model, so the list
        // compared is what the search left, in the order shown.
        for (int i = 0; i < popup->model()->rowCount(); ++i)
            shown << popup->model()->index(i, combo->completer()->completionColumn()).data().toString();
        // Anywhere in the name, without regard to case, over every row (not just the first batch).
        EXPECT_EQ(shown.join(QLatin1Char('|')), QStringLiteral("Cuarenta Cargas|Cuatro Caminos SL"));
        for (int i = 0; i < c.downs; ++i) QTest::keyClick(popup, Qt::Key_Down);
        QTest::keyClick(popup, c.confirm);
        EXPECT_FALSE(popup->isVisible());
        EXPECT_EQ(lookup->Value(), QString::fromUtf8(c.code));
        // After Tab the focus has already gone and the field is written. After Return the focus is
        // still in the combo, so the test has to leave by itself before checking the field.
        if (c.confirm == Qt::Key_Tab)
            EXPECT_FALSE(combo->hasFocus());
        else
            leave();
        EXPECT_EQ(vehiculos.asInt(QStringLiteral("CODTRANSPORTISTA")), QString::fromUtf8(c.code).toLongLong());
        // The post keeps the picked carrier in the row, so the second case starts from 40 and ends
        // with 4, which the abandoned search below expects to find.
        vehiculos.post();
    }

    // Text typed to search and then abandoned gives way to the code's name.
    vehiculos.edit();
    combo->setFocus();
    combo->lineEdit()->selectAll();
    QTest::keyClicks(combo, QStringLiteral("trece"));
    // An open popup takes the first Escape for itself, so a second one goes to the combo, which
    // then drops the typed text and shows the name for code 4 again.
    if (popup->isVisible()) QTest::keyClick(popup, Qt::Key_Escape);
    QTest::keyClick(combo, Qt::Key_Escape);
    EXPECT_EQ(combo->currentText(), QStringLiteral("Cuatro Caminos SL"));
    EXPECT_EQ(lookup->Value(), QStringLiteral("4"));
}

TEST_F(LookupTest, ListKeysPickBackspaceEmptiesAndEscapeRestoresFromTheCode)
{
    vehiculos.edit();
    QComboBox* combo = lookup->Combo();
    combo->setFocus();
    // The list is ordered by name: Cuarenta, Cuatro, Transportes Diecisiete, Trece.
    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_EQ(lookup->Text(), QStringLiteral("Transportes Diecisiete"));
    EXPECT_EQ(lookup->Value(), QStringLiteral("17")) << "a pick fills the code box";
    // A code changed behind the list's back: Escape takes the list back to the code.
    {
        // With the edit's signals blocked the list does not hear of the new code and keeps showing
        // carrier 17. Otherwise it would follow at once and Escape would have nothing to restore.
        const QSignalBlocker block(lookup->Edit());
        lookup->Edit()->setText(QStringLiteral("4"));
    }
    QTest::keyClick(combo, Qt::Key_Escape);
    EXPECT_EQ(lookup->Text(), QStringLiteral("Cuatro Caminos SL"));
    // Tabbing out of the open list takes the highlighted row.
    combo->showPopup();
    ASSERT_TRUE(combo->view()->isVisible());
    // This highlights row 0, Cuarenta Cargas, without picking it, so the 40 found below can only
    // come from the Tab.
    combo->view()->setCurrentIndex(combo->model()->index(0, combo->modelColumn()));
    QTest::keyClick(combo->view(), Qt::Key_Tab);
    EXPECT_FALSE(combo->view()->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), aviso) << "focus moves on once";
    EXPECT_EQ(lookup->Value(), QStringLiteral("40"));
    EXPECT_EQ(vehiculos.asInt(QStringLiteral("CODTRANSPORTISTA")), 40) << "and leaving wrote it";
    combo->setFocus();
    // Backspace clears the whole choice, not one letter of the name: the code box becomes empty,
    // no row is current, and leaving stores null.
    QTest::keyClick(combo, Qt::Key_Backspace);
    EXPECT_EQ(lookup->Value(), QString());
    EXPECT_EQ(combo->currentIndex(), -1);
    leave();
    EXPECT_TRUE(vehiculos.isNull(QStringLiteral("CODTRANSPORTISTA")));
}

TEST_F(LookupTest, TheControlFollowsTheCurrentRowAndTheListData)
{
    struct Case {
        int row;
        const char* code;
        const char* name;
        int nivel;
    };
    // Row 2 has no carrier, so both boxes must lose what row 1 left in them. Row 0 comes last
    // because the steps after the loop expect carrier 4, and its level of -1 stands for null.
    const Case cases[] = {{1, "40", "Cuarenta Cargas", 1}, {2, "", "", 2}, {0, "4", "Cuatro Caminos SL", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        vehiculos.moveTo(c.row);
        EXPECT_EQ(lookup->Value(), QString::fromUtf8(c.code));
        EXPECT_EQ(lookup->Text(), QString::fromUtf8(c.name));
        EXPECT_EQ(aviso->currentIndex(), c.nivel);
    }
    // A value set in code (a search window's answer) reaches both boxes.
    vehiculos.setValue(QStringLiteral("CODTRANSPORTISTA"), 17);
    EXPECT_EQ(lookup->Value(), QStringLiteral("17"));
    EXPECT_EQ(lookup->Text(), QStringLiteral("Transportes Diecisiete"));
    vehiculos.cancel();
    EXPECT_EQ(lookup->Value(), QStringLiteral("4"));

    // A carrier created elsewhere: once the list is read again its name shows.
    vehiculos.setValue(QStringLiteral("CODTRANSPORTISTA"), 55);
    EXPECT_EQ(lookup->Text(), QString());
    {
        // The insert goes through its own transaction and is committed before the refresh, so that
        // the list's next read can find carrier 55.
        db::Transaction t(database.connection());
        db::Query(t, QStringLiteral("INSERT INTO TRANSPORTISTAS VALUES (55, 'Nuevo Transporte')")).execute();
        t.commit();
    }
    transportistas.refresh();
    // By name the new carrier comes third, after Cuarenta and Cuatro, so it lies outside the first
    // batch of two. Its name must show even before the event loop has read the remaining rows.
    EXPECT_EQ(lookup->Text(), QStringLiteral("Nuevo Transporte"));
    QCoreApplication::processEvents();  // rows beyond the first batch are read after the refresh
    EXPECT_EQ(lookup->Combo()->currentText(), QStringLiteral("Nuevo Transporte"));
    // The four carriers of the schema and the new one, with no row doubled by the refresh.
    EXPECT_EQ(lookup->Combo()->count(), 5);
}

TEST_F(LookupTest, OutsideEditingTheBoxesAreReadOnlyAndTheButtonDisabled)
{
    QSignalSpy clicks(lookup, &TVelEditComboButton::ButtonClick);
    EXPECT_TRUE(lookup->Edit()->isReadOnly());
    EXPECT_FALSE(lookup->Boton()->isEnabled());
    // Outside editing neither the typed code nor the Down key may change the control, and leaving
    // it must not put the record set into edit state.
    typeCode(lookup, QStringLiteral("17"));
    QTest::keyClick(lookup->Combo(), Qt::Key_Down);
    leave();
    EXPECT_EQ(lookup->Value(), QStringLiteral("4"));
    EXPECT_EQ(vehiculos.state(), db::RecordSet::State::Browse);

    vehiculos.edit();
    EXPECT_FALSE(lookup->Edit()->isReadOnly());
    EXPECT_TRUE(lookup->Boton()->isEnabled());
    QTest::mouseClick(lookup->Boton(), Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 1);
    // The button depends on two conditions, the record being edited and the control being enabled.
    // Enabling the control again brings the button back because the edit is still open.
    lookup->setEnabled(false);
    EXPECT_FALSE(lookup->Boton()->isEnabled());
    lookup->setEnabled(true);
    EXPECT_TRUE(lookup->Boton()->isEnabled());
}

TEST_F(LookupTest, SizeIsAtLeast65By21AndThePartsShareTheWidth)
{
    TVelEditComboButton c;
    EXPECT_EQ(c.size(), QSize(273, 21));
    // The width of 40 is raised to the minimum of 65, while the height of 30 is brought down to
    // 21.
    c.resize(40, 30);
    EXPECT_EQ(c.size(), QSize(65, 21));
    c.resize(300, 21);
    c.SetWidthEdit(45);
    c.SetWidthButton(30);
    // The code box and the button keep their set widths and the list takes the rest: 300 - 45 - 30
    // = 225, starting at x 45, with the button at 45 + 225 = 270.
    EXPECT_EQ(c.Edit()->geometry(), QRect(0, 0, 45, 21));
    EXPECT_EQ(c.Combo()->geometry(), QRect(45, 0, 225, 21));
    EXPECT_EQ(c.Boton()->geometry(), QRect(270, 0, 30, 21));
}

TEST_F(LookupTest, ImageComboShowsTheStoredLevelAndStoresThePick)
{
    // An item's position is the level it stores, 0 to 2, so index and field value are compared
    // directly in the checks below.
    ASSERT_EQ(aviso->count(), 3);
    EXPECT_EQ(aviso->itemText(0), QStringLiteral("Información"));
    EXPECT_EQ(aviso->itemText(2), QStringLiteral("Error"));
    EXPECT_FALSE(aviso->itemIcon(2).isNull());
    EXPECT_EQ(aviso->currentIndex(), -1) << "a null level shows no item";
    EXPECT_FALSE(aviso->isEnabled()) << "not editing";

    vehiculos.moveTo(2);
    vehiculos.edit();
    EXPECT_TRUE(aviso->isEnabled());
    aviso->setFocus();
    // Vehicle 3 starts at level 2, so one step up gives 1. The field is checked with the focus
    // still in the combo, unlike the lookup, which waits until it is left.
    QTest::keyClick(aviso, Qt::Key_Up);  // Advertencia (1)
    EXPECT_EQ(vehiculos.asInt(QStringLiteral("AVISONIVEL")), 1) << "written at each change";
    vehiculos.post();
    vehiculos.moveTo(1);
    vehiculos.edit();
    // Having no current item is written as null, not as -1 or 0. This row held level 1 before.
    aviso->setCurrentIndex(-1);
    EXPECT_TRUE(vehiculos.isNull(QStringLiteral("AVISONIVEL")));
    aviso->setFocus();
    // Level 2 is accepted here because this vehicle's plate starts with 5.
    QTest::keyClicks(aviso, QStringLiteral("E"));  // "Error" by its initial
    EXPECT_EQ(aviso->currentText(), QStringLiteral("Error"));
    EXPECT_EQ(vehiculos.asInt(QStringLiteral("AVISONIVEL")), 2);
    vehiculos.post();
    // Both posts are still cached at this point. Applying them first and reading with a separate
    // query checks the table itself, not the record set's copy.
    db::RecordSet::applyAll(database.connection(), {&vehiculos});
    db::Transaction t(database.connection());
    db::Query q(t, QStringLiteral("SELECT CODIGO, AVISONIVEL FROM VEHICULOS ORDER BY CODIGO"));
    q.execute();
    QList<QVariant> stored;
    while (q.next()) stored << q[QStringLiteral("AVISONIVEL")].asVariant();
    // In order of CODIGO: vehicle 1 was never edited and stays null, vehicle 2 went from 1 to null
    // to 2, and vehicle 3 from 2 to 1.
    ASSERT_EQ(stored.size(), 3);
    EXPECT_TRUE(stored[0].isNull());
    EXPECT_EQ(stored[1].toInt(), 2);
    EXPECT_EQ(stored[2].toInt(), 1);
}

TEST_F(LookupTest, ImageComboRefusedPickShowsTheFieldAgain)
{
    QSignalSpy refused(&binder, &widgets::FieldBinder::refused);
    vehiculos.moveTo(0);
    vehiculos.edit();
    // The plate on row 0 starts with 1, so the rule refuses level 2. The field stays null and the
    // combo goes back to no item, and that return must not raise a second refusal.
    aviso->setCurrentIndex(2);
    EXPECT_TRUE(vehiculos.isNull(QStringLiteral("AVISONIVEL")));
    EXPECT_EQ(aviso->currentIndex(), -1);
    ASSERT_EQ(refused.count(), 1);
    EXPECT_EQ(refused.at(0).at(0).toString(), QStringLiteral("Este vehículo no admite avisos de error."));
    // The refusal leaves the edit open, and level 0 passes the same rule.
    aviso->setCurrentIndex(0);
    EXPECT_EQ(vehiculos.asInt(QStringLiteral("AVISONIVEL")), 0);
}
