/*
 * Drives the widget kit's windows with simulated keys and clicks over a test database and checks
 * three things: what the screen shows, which dialogs came up, and what the tables hold afterwards.
 * The catalogue tests share the Kit fixture, whose second connection plays another workstation and
 * whose scripted dialogs record messages and give queued answers. They go through a module, a list
 * window and its edit window, while the binder tests work directly on a RecordSet and a write
 * transaction that the test itself commits. Answers must be queued before the click or close that
 * raises the question. The last test needs no database and checks the dialog services alone.
 */
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QTextEdit>
#include <QTimeEdit>
#include <gtest/gtest.h>
#include <memory>

#include "core/ContextoSesion.h"
#include "core/DModCatalogo.h"
#include "core/tests/ScriptedDialogs.h"
#include "db/Query.h"
#include "db/ScriptRunner.h"
#include "db/Transaction.h"
#include "testsupport/TestDatabase.h"
#include "widgets/EditWindow.h"
#include "widgets/FieldGrid.h"
#include "widgets/FieldTable.h"
#include "widgets/FieldBinder.h"
#include "widgets/ListWindow.h"
#include "widgets/Permission.h"
#include "widgets/RecordSetModel.h"
#include "widgets/WindowRegistry.h"

using testsupport::TestDatabase;

namespace {

// Company 1 has the codes 1 to 5, so the next free one is 6, and the tests count on that. The row
// of company 2 repeats code 1, so a query or list that forgot the company would show up as a wrong
// name or an extra row.
const char* const kEsquema = R"(
CREATE TABLE TIPOS (EMPRESA INTEGER NOT NULL, CODIGO INTEGER NOT NULL, NOMBRE VARCHAR(50) NOT NULL,
  CONSTRAINT PK_TIPOS PRIMARY KEY (EMPRESA, CODIGO));
CREATE TABLE GASTOS (ID INTEGER NOT NULL PRIMARY KEY, EMPRESA INTEGER NOT NULL, TIPO INTEGER);
INSERT INTO TIPOS VALUES (1, 1, 'Gasoil');
INSERT INTO TIPOS VALUES (1, 2, 'Peajes');
INSERT INTO TIPOS VALUES (1, 3, 'Dietas');
INSERT INTO TIPOS VALUES (1, 4, 'Aparcamiento');
INSERT INTO TIPOS VALUES (1, 5, 'Pesaje');
INSERT INTO TIPOS VALUES (2, 1, 'De otra empresa');
)";

// Builds the description afresh on each call, so tests can also use it to look up an expected
// text. It leaves avisoEnUso as the description type sets it; the delete test compares against
// that default.
DescripcionCatalogo tipos()
{
    DescripcionCatalogo d;
    d.tabla = QStringLiteral("TIPOS");
    d.campos = {QStringLiteral("EMPRESA"), QStringLiteral("CODIGO"), QStringLiteral("NOMBRE")};
    d.ordenLista = QStringLiteral("CODIGO");
    // A GASTOS row with the same EMPRESA and with the code in TIPO counts as a use of the type and
    // stops its deletion.
    d.usos = {{QStringLiteral("GASTOS"), QStringLiteral("TIPO"), QStringLiteral("EMPRESA"), {}}};
    d.avisoDuplicado = QStringLiteral("Ya tiene un tipo de gasto con ese código.");
    // This caption, not the column name, ends up in the message for an empty mandatory field:
    // "Falta el dato obligatorio: Nombre."
    d.etiquetas = {{QStringLiteral("NOMBRE"), QStringLiteral("Nombre")}};
    return d;
}

// A catalogue's edit window: its layout only.
class TipoGasto : public widgets::EditWindow {
public:
    explicit TipoGasto(TDModCatalogo& m)
    {
        setWindowTitle(QStringLiteral("Tipo de gasto"));
        setModule(&m);
        // The limit of 50 matches NOMBRE VARCHAR(50) in the schema; change both together.
        nombre = addText(QStringLiteral("Nombre:"), QStringLiteral("NOMBRE"), 50);
    }
    QLineEdit* nombre;
};

// Reads the name through a transaction of its own, apart from the module under test, so the result
// is what the database holds and not what a window or record set still has in memory. A row that
// is not there gives "<ninguno>", which no test stores as a name, so a deleted row can't be
// confused with an empty one.
QString nombreEnBase(db::Connection& c, int empresa, int codigo)
{
    db::Transaction t(c);
    db::Query q(t, QStringLiteral("SELECT NOMBRE FROM TIPOS WHERE EMPRESA = :E AND CODIGO = :C"));
    q.bind(QStringLiteral("E"), empresa);
    q.bind(QStringLiteral("C"), codigo);
    q.execute();
    return q.next() ? q.field(0).asString() : QStringLiteral("<ninguno>");
}

// Each test gets a new fixture and so starts from the schema's rows, whatever an earlier test
// saved or deleted. Members are destroyed in reverse order, so the database outlives the second
// connection opened on it.
class Kit : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tables are created before the second connection opens, so it finds them already in
        // place.
        db::ScriptRunner::run(database.connection(), QString::fromUtf8(kEsquema));
        otra.open(database.params());
    }
    // Types the text into the editor as the user would, leaving it with Tab.
    static void escribe(QLineEdit* e, const QString& texto)
    {
        // With everything selected, the first key replaces the old text. An empty texto sends no
        // key at all and leaves the old text in place, so a caller that wants an empty field has
        // to clear it as well.
        e->selectAll();
        QTest::keyClicks(e, texto);
    }

    TestDatabase database{TestDatabase::Empty};
    // Plays the other workstation: its inserts and deletes reach the database without the module
    // under test knowing of them.
    db::Connection otra;
    // Takes the place of real message boxes: shown collects each dialog for the test to inspect,
    // and answer queues the reply to a coming question.
    ScriptedDialogs dialogs;
};

} // namespace

// A failed save leaves the window open with what the user typed, in the user's words.
TEST_F(Kit, FailedSaveKeepsTheWindowAndTheEntry)
{
    TDModCatalogo m(database.connection(), 1, tipos());
    // One way for a save to fail. antes runs after the user has typed and before the click on
    // accept, so the conflict arises while the window is open.
    struct Caso {
        const char* nombre;
        bool nuevo;
        QString escrito;
        std::function<void()> antes; // what another workstation does meanwhile
        QString mensaje;
    };
    // The cases share one module and one database, so their order matters: the second edits code 2
    // and the third deletes it. In the first, the new record is given code 6, the one after the
    // highest, and the other connection takes 6 before the save.
    const QList<Caso> casos = {
        {"duplicado", true, QStringLiteral("Multas"), [&] { otra.executeImmediate(QStringLiteral("INSERT INTO TIPOS VALUES (1, 6, 'Otro')")); },
         QStringLiteral("Ya tiene un tipo de gasto con ese código.")},
        {"obligatorio vacío", false, QString(), [] {}, QStringLiteral("Falta el dato obligatorio: Nombre.")},
        {"borrado por otro", false, QStringLiteral("Peajes AP-7"),
         [&] { otra.executeImmediate(QStringLiteral("DELETE FROM TIPOS WHERE EMPRESA = 1 AND CODIGO = 2")); },
         QStringLiteral("Otro usuario ha modificado o eliminado el registro mientras lo editaba. Cancele y vuelva a abrirlo para ver sus datos actuales.")},
    };
    for (const Caso& c : casos) {
        // Cleared for each case so that the later count of exactly one dialog refers to this save
        // only.
        dialogs.shown.clear();
        TipoGasto w(m);
        // The record is opened after the window is built on the module and before start(), the
        // order used wherever a test makes the window itself.
        if (c.nuevo) m.Nuevo();
        else ASSERT_TRUE(m.Modificar(2));
        w.start();
        w.show();
        escribe(w.nombre, c.escrito);
        // Typing an empty text does nothing, so the mandatory field is emptied here.
        if (c.escrito.isEmpty()) w.nombre->clear();
        c.antes();
        QTest::mouseClick(w.aceptar, Qt::LeftButton);
        EXPECT_TRUE(w.isVisible()) << c.nombre;
        ASSERT_EQ(dialogs.shown.size(), 1) << c.nombre;
        // Only the beginning is compared, which leaves room for further detail after the user's
        // sentence.
        EXPECT_TRUE(dialogs.shown[0].text.startsWith(c.mensaje)) << c.nombre << ": " << dialogs.shown[0].text.toStdString();
        EXPECT_EQ(w.nombre->text(), c.escrito) << c.nombre;
        // The entry has to survive in the record as well as in the editor, because the retry below
        // saves from that same record.
        EXPECT_EQ(m.Registro().asString(QStringLiteral("NOMBRE")), c.escrito) << c.nombre;
        // The window is still open for the user to correct, but no transaction may stay open
        // behind it meanwhile.
        EXPECT_FALSE(m.EnTransaccion()) << c.nombre << ": rolled back before the message";
        if (c.nuevo) {
            // The user gives it a free code and saves the same entry.
            m.Registro().setValue(QStringLiteral("CODIGO"), 7);
            QTest::mouseClick(w.aceptar, Qt::LeftButton);
            EXPECT_FALSE(w.isVisible());
            EXPECT_EQ(nombreEnBase(database.connection(), 1, 7), c.escrito);
        }
        // Queued before reject(), because a window that still holds unsaved changes asks whether
        // to leave without saving.
        dialogs.answer(idYes);
        w.reject();
    }
}

TEST_F(Kit, ClosingWithUnsavedChangesAsks)
{
    TDModCatalogo m(database.connection(), 1, tipos());
    const QString pregunta = QStringLiteral("¿Desea salir sin guardar los cambios?");
    {
        // Nothing changed: no question.
        TipoGasto w(m);
        ASSERT_TRUE(m.Modificar(1));
        w.start();
        w.show();
        QTest::mouseClick(w.cancelar, Qt::LeftButton);
        EXPECT_FALSE(w.isVisible());
        EXPECT_TRUE(dialogs.shown.isEmpty());
    }
    // A second window on the same module. The first has gone out of scope, and its cancel must
    // have released the record for Modificar(1) to work again.
    TipoGasto w(m);
    ASSERT_TRUE(m.Modificar(1));
    w.start();
    w.show();
    // Typed but not yet left: still a change.
    w.nombre->setFocus();
    // Typed straight into the editor instead of through escribe, so the text is added to the
    // stored "Gasoil" and not put in its place.
    QTest::keyClicks(w.nombre, QStringLiteral(" B"));
    dialogs.answer(idNo);
    QTest::mouseClick(w.cancelar, Qt::LeftButton);
    EXPECT_TRUE(w.isVisible());
    // The list of texts builds up through the test: one question here, two after the close from
    // the title bar.
    ASSERT_EQ(dialogs.texts(), QStringList{pregunta});
    EXPECT_EQ(dialogs.shown[0].defaultButton(), 2);
    EXPECT_EQ(w.nombre->text(), QStringLiteral("Gasoil B"));
    // The title bar asks too; Yes drops the change.
    dialogs.answer(idYes);
    w.close();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(dialogs.texts(), (QStringList{pregunta, pregunta}));
    // Yes has to undo everything: the record goes back to browsing, the transaction ends and the
    // stored name is the old one.
    EXPECT_EQ(m.Registro().state(), db::RecordSet::State::Browse);
    EXPECT_FALSE(m.EnTransaccion());
    EXPECT_EQ(nombreEnBase(database.connection(), 1, 1), QStringLiteral("Gasoil"));
}

TEST_F(Kit, ListKeepsTheFocusedRowByKeyAcrossRefreshAndSave)
{
    TDModCatalogo m(database.connection(), 1, tipos());
    // The list calls this factory when it needs an edit window and passes its own module, so the
    // window edits the record the list has opened.
    widgets::CatalogueListWindow lista(&m, QStringLiteral("frmTipoGastoPrueba"), [](TDModCatalogo& mod) { return new TipoGasto(mod); });
    lista.show();
    const int nombre = m.Lista().fieldIndex(QStringLiteral("NOMBRE"));
    // Sorting by name makes the row number differ from the code order, so a focus kept by position
    // would land on another record.
    lista.grid()->sortByColumn(nombre, Qt::AscendingOrder);
    ASSERT_TRUE(lista.focusKey({{QStringLiteral("CODIGO"), 2}}));
    EXPECT_EQ(lista.grid()->currentIndex().row(), 3); // Aparcamiento, Dietas, Gasoil, Peajes
    // Rows added and removed elsewhere move it; the refresh follows the key and keeps the order.
    otra.executeImmediate(QStringLiteral("INSERT INTO TIPOS VALUES (1, 8, 'Aduanas')"));
    otra.executeImmediate(QStringLiteral("INSERT INTO TIPOS VALUES (1, 9, 'Báscula')"));
    otra.executeImmediate(QStringLiteral("DELETE FROM TIPOS WHERE EMPRESA = 1 AND CODIGO = 4"));
    QTest::keyClick(lista.grid(), Qt::Key_F5);
    // Peajes moves from row 3 to row 4: two names that sort before it came in and one went out (3
    // + 2 - 1). The same changes turn five rows into six, and the row of company 2 is not among
    // them.
    lista.refresh();
    EXPECT_EQ(lista.currentKey().value(QStringLiteral("CODIGO")).toInt(), 2);
    EXPECT_EQ(lista.grid()->currentIndex().row(), 4); // Aduanas, Báscula, Dietas, Gasoil, Peajes
    EXPECT_EQ(lista.model()->rowCount(), 6);
    // A save from the edit window puts the focus on the saved row.
    lista.nuevo->trigger();
    // The list hands out its window as a general type; the cast both checks that the factory's
    // window is open and gives access to its editor.
    auto* w = dynamic_cast<TipoGasto*>(lista.editWindow());
    ASSERT_TRUE(w);
    escribe(w->nombre, QStringLiteral("Carga"));
    QTest::mouseClick(w->aceptar, Qt::LeftButton);
    // The highest code is now 9, inserted by the other connection, so the new record gets 10. A
    // number worked out from the rows of the first load would have been 6.
    EXPECT_EQ(lista.currentKey().value(QStringLiteral("CODIGO")).toInt(), 10);
    EXPECT_EQ(lista.model()->data(lista.grid()->currentIndex().siblingAtColumn(nombre), Qt::DisplayRole).toString(), QStringLiteral("Carga"));
    // Pending events run before checking that the list has let go of the closed window.
    QApplication::processEvents();
    EXPECT_FALSE(lista.editWindow());
}

TEST_F(Kit, OneEditWindowPerCatalogueAndDeleteAfterTheCheck)
{
    TDModCatalogo m(database.connection(), 1, tipos());
    widgets::CatalogueListWindow lista(&m, QStringLiteral("frmTipoGastoUnico"), [](TDModCatalogo& mod) { return new TipoGasto(mod); });
    lista.show();
    ASSERT_TRUE(lista.focusKey({{QStringLiteral("CODIGO"), 3}}));
    // The double click must hit the focused row, so its position is taken from the current cell.
    // Mouse events go to the viewport because that is the widget which receives them in a Qt item
    // view.
    const QPoint celda = lista.grid()->visualRect(lista.grid()->currentIndex()).center();
    QTest::mouseClick(lista.grid()->viewport(), Qt::LeftButton, {}, celda);
    QTest::mouseDClick(lista.grid()->viewport(), Qt::LeftButton, {}, celda);
    auto* w = dynamic_cast<TipoGasto*>(lista.editWindow());
    ASSERT_TRUE(w);
    EXPECT_EQ(w->nombre->text(), QStringLiteral("Dietas"));
    // New and delete leave the open window alone.
    lista.nuevo->trigger();
    lista.eliminar->trigger();
    // The same pointer shows that no second window replaced the first. The record is checked too:
    // a new entry or a deletion started on the shared module would have changed it under the open
    // window.
    EXPECT_EQ(lista.editWindow(), w);
    EXPECT_EQ(m.Registro().asString(QStringLiteral("NOMBRE")), QStringLiteral("Dietas"));
    EXPECT_TRUE(dialogs.shown.isEmpty());
    dialogs.answer(idYes);
    w->close();
    QApplication::processEvents();
    ASSERT_FALSE(lista.editWindow());

    // An expense of company 1 with type 3, which puts Dietas in use.
    database.connection().executeImmediate(QStringLiteral("INSERT INTO GASTOS VALUES (1, 1, 3)"));
    dialogs.answer(idYes);
    lista.eliminar->trigger();
    // Even after a Yes the deletion is refused with the in-use message and the row stays. Once the
    // expense is gone, the same steps delete it.
    EXPECT_EQ(dialogs.texts().last(), tipos().avisoEnUso);
    EXPECT_EQ(nombreEnBase(database.connection(), 1, 3), QStringLiteral("Dietas"));
    database.connection().executeImmediate(QStringLiteral("DELETE FROM GASTOS"));
    dialogs.answer(idYes);
    lista.eliminar->trigger();
    EXPECT_EQ(nombreEnBase(database.connection(), 1, 3), QStringLiteral("<ninguno>"));
    // The focus goes to the row that took its place.
    EXPECT_EQ(lista.currentKey().value(QStringLiteral("CODIGO")).toInt(), 4);
}

TEST_F(Kit, TypingSearchesTheClickedColumn)
{
    TDModCatalogo m(database.connection(), 1, tipos());
    widgets::CatalogueListWindow lista(&m, QStringLiteral("frmTipoGastoBusca"), [](TDModCatalogo& mod) { return new TipoGasto(mod); });
    lista.show();
    const int nombre = m.Lista().fieldIndex(QStringLiteral("NOMBRE"));
    QTableView* g = lista.grid();
    // The click chooses the column to search. Without it the letters below might be looked up in
    // another column, such as the code.
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(lista.model()->index(0, nombre)).center());
    ASSERT_EQ(lista.searchColumn(), nombre);
    // "pe" finds Peajes, "pes" Pesaje, a letter that matches nothing stays, backspace goes back.
    QTest::keyClicks(g, QStringLiteral("pe"));
    // The list is in code order, so Peajes (2) comes before Pesaje (5) and is the first match for
    // "pe". The "s" rules Peajes out and moves to Pesaje.
    EXPECT_EQ(lista.currentKey().value(QStringLiteral("CODIGO")).toInt(), 2);
    QTest::keyClicks(g, QStringLiteral("s"));
    EXPECT_EQ(lista.currentKey().value(QStringLiteral("CODIGO")).toInt(), 5);
    QTest::keyClicks(g, QStringLiteral("z"));
    EXPECT_EQ(lista.currentKey().value(QStringLiteral("CODIGO")).toInt(), 5);
    QTest::keyClick(g, Qt::Key_Backspace);
    QTest::keyClick(g, Qt::Key_Backspace);
    // Two backspaces undo "z" and "s"; what is left fits both names again, and the earlier row
    // wins.
    EXPECT_EQ(lista.currentKey().value(QStringLiteral("CODIGO")).toInt(), 2);
    // After a pause the typing starts anew.
    QTest::qWait(1100);
    QTest::keyClicks(g, QStringLiteral("d"));
    // Had the old text been kept, "d" would have made a search that matches no name and left the
    // focus on Peajes. Reaching Dietas proves that the pause cleared it.
    EXPECT_EQ(lista.currentKey().value(QStringLiteral("CODIGO")).toInt(), 3);
}

TEST_F(Kit, ActionsFollowTheUsersPermissions)
{
    // Grants just the permissions listed in concedidos, which the test changes while the session
    // is in use.
    class Permisos : public TSeguridadSesion {
    public:
        QStringList concedidos;
        bool Puede(const TContextoSesion&, const QString& p) const override { return concedidos.contains(p); }
    };
    TContextoSesion sesion(database.connection(), database.connection());
    auto propia = std::make_unique<Permisos>();
    // The session takes ownership of the object below, so this plain pointer is kept to change the
    // permissions later. It is good for as long as sesion lives.
    Permisos* permisos = propia.get();
    sesion.EstableceSeguridad(std::move(propia));
    // The permission check uses one session shared by all windows. It points at a local variable
    // here, so it is set back to null at the end of the test, before sesion is destroyed.
    widgets::setPermissionSession(&sesion);
    TDModCatalogo m(database.connection(), 1, tipos());
    widgets::CatalogueListWindow lista(&m, QStringLiteral("frmTipoGastoPermisos"), [](TDModCatalogo& mod) { return new TipoGasto(mod); });
    lista.setPermissions({QStringLiteral("ALTA"), QStringLiteral("MODIFICA"), QStringLiteral("BORRA"), {}, {}});
    // The permissions granted, then whether new, modify and delete should be enabled with them.
    // Refresh has no permission of its own and must stay enabled in every case.
    struct Caso { QStringList concedidos; bool nuevo, modificar, eliminar; };
    for (const Caso& c : {Caso{{}, false, false, false}, Caso{{QStringLiteral("MODIFICA")}, false, true, false},
                          Caso{{QStringLiteral("ALTA"), QStringLiteral("BORRA")}, true, false, true}}) {
        permisos->concedidos = c.concedidos;
        // A change in permissions doesn't reach the buttons by itself; they are worked out again
        // here.
        lista.updateActions();
        EXPECT_EQ(lista.nuevo->isEnabled(), c.nuevo) << c.concedidos.join(',').toStdString();
        EXPECT_EQ(lista.modificar->isEnabled(), c.modificar) << c.concedidos.join(',').toStdString();
        EXPECT_EQ(lista.eliminar->isEnabled(), c.eliminar) << c.concedidos.join(',').toStdString();
        EXPECT_TRUE(lista.refrescar->isEnabled());
    }
    // Taken away after the actions were enabled: the action asks again and does nothing.
    permisos->concedidos = {QStringLiteral("ALTA")};
    lista.updateActions();
    // updateActions is deliberately not called after this, so the action stays enabled. Qt ignores
    // trigger() on a disabled action, and then the check inside the action itself would not be
    // reached.
    permisos->concedidos.clear();
    lista.nuevo->trigger();
    EXPECT_FALSE(lista.editWindow());
    widgets::setPermissionSession(nullptr);
}

// Every kind of editor shows its field and writes it back in the field's own type.
TEST_F(Kit, EditorsOfEveryKindRoundTripThroughTheDatabase)
{
    // FOTO is left out of the insert and so starts as null, which the image label must show as no
    // picture at all.
    db::ScriptRunner::run(database.connection(), QStringLiteral(R"(
CREATE TABLE FICHAS (ID INTEGER NOT NULL PRIMARY KEY, IMPORTE NUMERIC(18,4), FECHA DATE, HORA TIME, MOMENTO TIMESTAMP,
  UNIDADES INTEGER, PESO NUMERIC(18,2), CLASE INTEGER, NOTAS BLOB SUB_TYPE TEXT, FOTO BLOB SUB_TYPE BINARY);
INSERT INTO FICHAS (ID, IMPORTE, FECHA, HORA, MOMENTO, UNIDADES, PESO, CLASE, NOTAS)
  VALUES (1, 1234.5, '2026-03-01', '08:30:00', '2026-03-01 08:30:00', 3, 12.5, 2, '<p>Hola</p>');
)"));
    db::Transaction escritura(database.connection());
    db::RecordSet r;
    r.setSelectSql(QStringLiteral("SELECT * FROM FICHAS"));
    r.setUpdateTable(QStringLiteral("FICHAS"), {QStringLiteral("ID")});
    // The record set reads and writes in the same transaction, so nothing it posts is final until
    // the test commits.
    r.setWriteTransaction(&escritura);
    r.open(escritura);
    QLineEdit importe;
    QDateEdit fecha;
    QTimeEdit hora;
    QDateTimeEdit momento;
    QSpinBox unidades;
    QDoubleSpinBox peso;
    QButtonGroup clase;
    QRadioButton trafico, administracion;
    // The button ids are the values stored in CLASE, so the 2 in the row checks the second button.
    clase.addButton(&trafico, 1);
    clase.addButton(&administracion, 2);
    QTextEdit notas;
    QLabel foto;
    widgets::FieldBinder b(&r);
    b.bindMoney(&importe, QStringLiteral("IMPORTE"), 2);
    b.bind(&fecha, QStringLiteral("FECHA"));
    b.bind(&hora, QStringLiteral("HORA"));
    b.bind(&momento, QStringLiteral("MOMENTO"));
    b.bind(&unidades, QStringLiteral("UNIDADES"));
    b.bind(&peso, QStringLiteral("PESO"));
    b.bind(&clase, QStringLiteral("CLASE"));
    b.bind(&notas, QStringLiteral("NOTAS"));
    b.bindImage(&foto, QStringLiteral("FOTO"));
    // Binding an editor is enough to fill it; no separate load is called. The amount 1234.5
    // appears with the dot for thousands, the comma for decimals and the two places asked for.
    EXPECT_EQ(importe.text(), QStringLiteral("1.234,50"));
    EXPECT_EQ(fecha.date(), QDate(2026, 3, 1));
    EXPECT_EQ(hora.time(), QTime(8, 30));
    EXPECT_EQ(momento.dateTime(), QDateTime(QDate(2026, 3, 1), QTime(8, 30)));
    EXPECT_EQ(unidades.value(), 3);
    EXPECT_DOUBLE_EQ(peso.value(), 12.5);
    EXPECT_TRUE(administracion.isChecked());
    EXPECT_EQ(notas.toPlainText(), QStringLiteral("Hola"));
    EXPECT_TRUE(foto.pixmap().isNull());

    // A text that is no amount is refused, naming the field as the window shows it, and the
    // field shown again.
    r.setLabel(QStringLiteral("IMPORTE"), QStringLiteral("Importe del porte"));
    // Connected before store(), so that the signal sent during it is counted.
    QSignalSpy rechazos(&b, &widgets::FieldBinder::refused);
    // Refused because a dot separates thousands and must be followed by three digits; here only
    // two come before the comma.
    importe.setText(QStringLiteral("1.23,4"));
    EXPECT_FALSE(b.store());
    ASSERT_EQ(rechazos.count(), 1);
    EXPECT_EQ(rechazos.front().front().toString(), QStringLiteral("Valor no válido para Importe del porte: 1.23,4"));
    EXPECT_EQ(importe.text(), QStringLiteral("1.234,50"));

    // A small generated picture. Its PNG bytes are kept in png to be compared byte for byte with
    // what comes back from the database.
    QImage imagen(4, 3, QImage::Format_RGB32);
    imagen.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    imagen.save(&buffer, "PNG");
    importe.setText(QStringLiteral("-98.765,43"));
    // The editor's minimum date stands for no date: the column must come back null, not as that
    // day.
    fecha.setDate(fecha.minimumDate());
    hora.setTime(QTime(17, 5));
    momento.setDateTime(QDateTime(QDate(2026, 12, 17), QTime(22, 0)));
    unidades.setValue(40);
    peso.setValue(0.1);
    trafico.setChecked(true);
    notas.setHtml(QStringLiteral("<b>Frágil</b>"));
    widgets::FieldBinder::setImage(&foto, png);
    // store() copies the editors into the record, post() writes the record to the table, and
    // commit() makes it final. The check below reads in a new transaction, so each of the three
    // steps has to have worked.
    ASSERT_TRUE(b.store());
    r.post();
    escritura.commit();

    db::Transaction t(database.connection());
    db::Query q(t, QStringLiteral("SELECT * FROM FICHAS WHERE ID = 1"));
    q.execute();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.field(QStringLiteral("IMPORTE")).asCurrency(), Currency::parse("-98765.43").value());
    EXPECT_TRUE(q.field(QStringLiteral("FECHA")).isNull());
    EXPECT_EQ(q.field(QStringLiteral("HORA")).asTime(), QTime(17, 5));
    EXPECT_EQ(q.field(QStringLiteral("MOMENTO")).asDateTime(), QDateTime(QDate(2026, 12, 17), QTime(22, 0)));
    EXPECT_EQ(q.field(QStringLiteral("UNIDADES")).asInt(), 40);
    // Compared as exact decimals: 0.1 has no exact binary form, yet the double from the spin box
    // must arrive as exactly 0.1.
    EXPECT_EQ(q.field(QStringLiteral("PESO")).asCurrency(), Currency::parse("0.1").value());
    EXPECT_EQ(q.field(QStringLiteral("CLASE")).asInt(), 1);
    EXPECT_TRUE(q.field(QStringLiteral("NOTAS")).asString().contains(QStringLiteral("Frágil")));
    // The bold type must survive as well as the word, which shows that the note is stored as rich
    // text and not as plain text.
    EXPECT_TRUE(q.field(QStringLiteral("NOTAS")).asString().contains(QStringLiteral("font-weight")));
    EXPECT_EQ(q.field(QStringLiteral("FOTO")).asBytes(), png);
}

namespace {

// Every column of a row as stored, null told from empty.
QMap<QString, QString> fila(db::Connection& c, const QString& sql)
{
    db::Transaction t(c);
    db::Query q(t, sql);
    q.execute();
    QMap<QString, QString> r;
    if (q.next())
        for (int i = 0; i < q.fieldCount(); ++i) r[q.field(i).name()] = q.field(i).isNull() ? QStringLiteral("<null>") : q.field(i).asString();
    return r;
}

} // namespace

// Editors of every kind over values they cannot show exactly (more decimals, a time under a date,
// a choice whose items come later, nulls under a check box): accepted untouched nothing is
// written; one editor changed writes that field alone.
TEST_F(Kit, BinderWritesOnlyWhatTheUserChangedAndUntouchedEditorsNothing)
{
    db::ScriptRunner::run(database.connection(), QStringLiteral(R"(
CREATE TABLE FINOS (ID INTEGER NOT NULL PRIMARY KEY, PRECIO NUMERIC(18,8), CANTIDAD NUMERIC(18,4), IMPORTE NUMERIC(18,2),
  DIA TIMESTAMP, MOMENTO TIMESTAMP, HORA TIME, NOMBRE VARCHAR(40), NOTAS VARCHAR(200), MARCA CHAR(1), TIPO INTEGER,
  CLASE INTEGER, UNIDADES INTEGER, PESO NUMERIC(18,4), RESERVA DOUBLE PRECISION);
)"));
    // The row as the test starts each case from.
    const QString datos = QStringLiteral(
        "DELETE FROM FINOS;\n"
        "INSERT INTO FINOS VALUES (1, 3.14159265, 12.3456, 1234.5, '2026-03-01 10:17:23.5', '2026-03-01 08:30:15.25', "
        "'09:00:00.125', '  Con blancos  ', 'Primera', NULL, 2, NULL, NULL, 12.3456, 0.1);\n");
    db::ScriptRunner::run(database.connection(), datos);
    const QString select = QStringLiteral("SELECT * FROM FINOS WHERE ID = 1");
    // Read back from the table instead of written by hand, so that every comparison uses the same
    // text form as the later reading.
    const QMap<QString, QString> original = fila(database.connection(), select);

    // Made anew for each case, so no editor carries over a changed state from the case before.
    struct Editores {
        QLineEdit precio, cantidad, importe, nombre, reserva;
        QDateEdit dia;
        QDateTimeEdit momento;
        QTimeEdit hora;
        QPlainTextEdit notas;
        QCheckBox marca;
        QComboBox tipo;
        QButtonGroup clase;
        QRadioButton uno, dos;
        QSpinBox unidades;
        QDoubleSpinBox peso;
    };
    // Each expected text has the column's own scale: "7" in NUMERIC(18,2) reads back as 7.00, and
    // "1.000,5" in NUMERIC(18,4) as 1000.5000. The DIA case matters most: its editor shows only
    // the date, and the hidden time 10:17:23.5 must be kept when the day changes.
    const struct {
        const char* campo;  // the one field changed; null: none
        std::function<void(Editores&)> cambia;
        const char* guardado;
    } casos[] = {
        {nullptr, [](Editores&) {}, nullptr},
        {"PRECIO", [](Editores& e) { e.precio.setText(QStringLiteral("2,71828183")); }, "2.71828183"},
        {"CANTIDAD", [](Editores& e) { e.cantidad.setText(QStringLiteral("1.000,5")); }, "1000.5000"},
        {"IMPORTE", [](Editores& e) { e.importe.setText(QStringLiteral("7")); }, "7.00"},
        {"RESERVA", [](Editores& e) { e.reserva.setText(QStringLiteral("0,25")); }, "0.25"},
        {"DIA", [](Editores& e) { e.dia.setDate(QDate(2026, 4, 2)); }, "2026-04-02T10:17:23.500"},
        {"MOMENTO", [](Editores& e) { e.momento.setDateTime(QDateTime(QDate(2026, 5, 6), QTime(7, 8, 9))); }, "2026-05-06T07:08:09.000"},
        {"HORA", [](Editores& e) { e.hora.setTime(QTime(18, 45)); }, "18:45:00.000"},
        {"NOMBRE", [](Editores& e) { e.nombre.setText(QStringLiteral("Otro")); }, "Otro"},
        {"NOTAS", [](Editores& e) { e.notas.setPlainText(QStringLiteral("Segunda")); }, "Segunda"},
        {"MARCA", [](Editores& e) { e.marca.setChecked(true); }, "T"},
        {"TIPO", [](Editores& e) { e.tipo.setCurrentIndex(e.tipo.findData(3)); }, "3"},
        {"CLASE", [](Editores& e) { e.dos.setChecked(true); }, "2"},
        {"UNIDADES", [](Editores& e) { e.unidades.setValue(5); }, "5"},
        {"PESO", [](Editores& e) { e.peso.setValue(1.5); }, "1.5000"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.campo ? caso.campo : "untouched");
        {
            db::Transaction escritura(database.connection());
            db::RecordSet r;
            r.setSelectSql(select);
            r.setUpdateTable(QStringLiteral("FINOS"), {QStringLiteral("ID")});
            r.setWriteTransaction(&escritura);
            r.open(escritura);
            // The row is put into edit mode in the untouched case too, so that case goes through
            // the same store, post and commit as the others.
            r.edit();
            Editores e;
            e.clase.addButton(&e.uno, 1);
            e.clase.addButton(&e.dos, 2);
            // With two places the box shows 12.3456 as 12.35. Writing back what is shown would
            // lose decimals, so an untouched editor must not count as changed.
            e.peso.setDecimals(2);
            // Declared after the record set and the editors it works with, so it is destroyed
            // before them.
            widgets::FieldBinder b(&r);
            // Trimming is on while the stored name has blanks at both ends. They must remain
            // unless the user edits the name.
            b.trimText = true;
            b.bindMoney(&e.precio, QStringLiteral("PRECIO"), 2);
            b.bindMoney(&e.cantidad, QStringLiteral("CANTIDAD"));
            b.bindMoney(&e.importe, QStringLiteral("IMPORTE"), 2);
            b.bindMoney(&e.reserva, QStringLiteral("RESERVA"), 0);
            b.bind(&e.nombre, QStringLiteral("NOMBRE"));
            b.bind(&e.dia, QStringLiteral("DIA"));
            b.bind(&e.momento, QStringLiteral("MOMENTO"));
            b.bind(&e.hora, QStringLiteral("HORA"));
            b.bind(&e.notas, QStringLiteral("NOTAS"));
            // The third and fourth arguments are the values for checked and unchecked. MARCA is
            // null and shows as unchecked, and left alone it must stay null instead of turning
            // into F.
            b.bind(&e.marca, QStringLiteral("MARCA"), QStringLiteral("T"), QStringLiteral("F"));
            b.bind(&e.tipo, QStringLiteral("TIPO"));
            b.bind(&e.clase, QStringLiteral("CLASE"));
            b.bind(&e.unidades, QStringLiteral("UNIDADES"));
            b.bind(&e.peso, QStringLiteral("PESO"));
            // Written while the combo has no items yet: no null for it.
            ASSERT_TRUE(b.store());
            // Qt makes the first item added to an empty combo the current one, which would select
            // 1. The binder has to move to the stored 2 once its item arrives, as checked below.
            for (int i = 1; i <= 3; ++i) e.tipo.addItem(QStringLiteral("Tipo %1").arg(i), i);
            if (!caso.campo) {
                // Every decimal the field holds, in the es_ES form; the window's places as a minimum.
                EXPECT_EQ(e.precio.text(), QStringLiteral("3,14159265"));
                EXPECT_EQ(e.cantidad.text(), QStringLiteral("12,3456"));
                EXPECT_EQ(e.importe.text(), QStringLiteral("1.234,50"));
                EXPECT_EQ(e.reserva.text(), QStringLiteral("0,1"));
                EXPECT_EQ(e.tipo.currentData().toInt(), 2);
            }
            caso.cambia(e);
            ASSERT_TRUE(b.store());
            r.post();
            escritura.commit();
        }
        // Expects the original row with at most one column replaced, so a write to any other field
        // fails the case.
        QMap<QString, QString> esperado = original;
        if (caso.campo) esperado[QString::fromLatin1(caso.campo)] = QString::fromLatin1(caso.guardado);
        const QMap<QString, QString> ahora = fila(database.connection(), select);
        for (auto it = esperado.begin(); it != esperado.end(); ++it)
            EXPECT_EQ(ahora.value(it.key()).toStdString(), it.value().toStdString()) << it.key().toStdString();
        // Puts the starting row back for the next case, once the write transaction above has ended
        // with its block.
        db::ScriptRunner::run(database.connection(), datos);
    }
}

namespace {

// An edit window with a number field behind every way the kit binds one: a line edit bound as a
// text, an amount, an amount shown after a mask, a table row, a cell of a group box, and dates.
class FichaNumeros : public widgets::EditWindow {
public:
    explicit FichaNumeros(db::RecordSet& r)
    {
        // Set from a bare record set and not from a module, so accepting writes through the record
        // set's transaction and the commit is left to the test.
        setRecords(&r);
        tabla_ = std::make_unique<widgets::FieldTable>(fields(), &r);
        widgets::FieldTable& tabla = *tabla_;
        kilos = addText(QStringLiteral("Kilos:"), QStringLiteral("KILOS"));
        descuento = addText(QStringLiteral("% Descuento:"), QStringLiteral("DESCUENTO"));
        comision = addMoney(QStringLiteral("Comisión:"), QStringLiteral("COMISION"));
        // Created and bound by hand, without a kit helper. The caption for its error message can
        // then only come from the form row it is placed in.
        riesgo = new QLineEdit(this);
        riesgo->setObjectName(QStringLiteral("RIESGO"));
        form()->addRow(QStringLiteral("Riesgo concedido:"), riesgo);
        // The mask rounds what is shown to two decimals while the field holds four. The full value
        // appears only while the editor has the focus.
        fields().bindMasked(riesgo, QStringLiteral("RIESGO"), QStringLiteral("#,##0.00"));
        tabla.build({{QString(), QStringLiteral("Tasas"), QStringLiteral("THC:"), QStringLiteral("THC"), widgets::FieldKind::Money, 2},
                     {QString(), QStringLiteral("Tasas"), QStringLiteral("Bultos:"), QStringLiteral("BULTOS"), widgets::FieldKind::Text},
                     {QString(), QStringLiteral("Tasas"), QStringLiteral("Llegada:"), QStringLiteral("LLEGADA"), widgets::FieldKind::Date}},
                    nullptr, form());
        auto* grupo = new QGroupBox(QStringLiteral("Flete"), this);
        auto* celdas = new QGridLayout(grupo);
        flete = widgets::textEditor(fields(), grupo, "FLETE");
        // The caption is laid out in the grid cell next to the editor, and the refusal message
        // must pick it up from there.
        widgets::layFields(celdas, {{"Flete marítimo:", flete, 0, 0}});
        body()->addWidget(grupo);
        salida = addDate(QStringLiteral("Salida:"), QStringLiteral("SALIDA"));
        momento = new QDateTimeEdit(this);
        form()->addRow(QStringLiteral("Cita:"), momento);
        fields().bind(momento, QStringLiteral("CITA"));
    }
    // Belongs to the derived window, so it is destroyed before the base part of the window.
    std::unique_ptr<widgets::FieldTable> tabla_;
    widgets::FieldTable& tabla() { return *tabla_; }
    QLineEdit *kilos, *descuento, *comision, *riesgo, *flete;
    QDateEdit* salida;
    QDateTimeEdit* momento;
};

} // namespace

// A decimal comma typed into every kind of number editor of the kit is stored exactly, shown back
// in the es_ES form with every decimal it holds (or after the editor's mask), an untouched
// "Aceptar" writes nothing, a text that is no number is refused naming the caption a clerk reads,
// and an empty date shows empty.
TEST_F(Kit, ComaTypedIntoEveryNumberEditorIsStoredExactlyAndShownBack)
{
    db::ScriptRunner::run(database.connection(), QStringLiteral(R"(
CREATE TABLE DUAS (ID INTEGER NOT NULL PRIMARY KEY, KILOS NUMERIC(18,4), DESCUENTO DOUBLE PRECISION, COMISION NUMERIC(18,4),
  RIESGO NUMERIC(18,4), THC NUMERIC(18,4), BULTOS INTEGER, LLEGADA DATE, FLETE NUMERIC(18,2), SALIDA DATE, CITA TIMESTAMP);
INSERT INTO DUAS (ID) VALUES (1);
)"));
    const QString select = QStringLiteral("SELECT * FROM DUAS WHERE ID = 1");
    // One opening of the record with its own transaction. The order of the members matters: in
    // destruction the window goes first, then the record set it shows, then the transaction that
    // the record set uses.
    struct Abierta {
        db::Transaction escritura;
        db::RecordSet r;
        std::unique_ptr<FichaNumeros> w;
        explicit Abierta(db::Connection& c, const QString& sql) : escritura(c)
        {
            r.setSelectSql(sql);
            r.setUpdateTable(QStringLiteral("DUAS"), {QStringLiteral("ID")});
            r.setWriteTransaction(&escritura);
            r.open(escritura);
            // Built only after the row is open, so the editors are filled from it as they are
            // bound.
            w = std::make_unique<FichaNumeros>(r);
            w->start();
            w->show();
        }
    };
    {
        Abierta a(database.connection(), select);
        // Nothing stored: every editor empty, the dates too.
        for (QLineEdit* e : {a.w->kilos, a.w->descuento, a.w->comision, a.w->riesgo, a.w->flete}) EXPECT_TRUE(e->text().isEmpty());
        // Trimmed because a date editor may show blanks for no date; a real date would still leave
        // text.
        EXPECT_TRUE(a.w->salida->text().trimmed().isEmpty()) << a.w->salida->text().toStdString();
        EXPECT_TRUE(a.w->tabla().editorAs<QDateEdit>(QStringLiteral("LLEGADA"))->text().trimmed().isEmpty());
        EXPECT_TRUE(a.w->momento->text().trimmed().isEmpty()) << a.w->momento->text().toStdString();

        // A text that is no number names the caption beside its editor.
        const struct {
            QLineEdit* editor;
            const char* mensaje;
        } malos[] = {
            {a.w->descuento, "Valor no válido para % Descuento: 2,5x"},
            {a.w->kilos, "Valor no válido para Kilos: 1.98,1"},
            {a.w->tabla().editorAs<QLineEdit>(QStringLiteral("THC")), "Valor no válido para THC: 185.1234"},
            {a.w->tabla().editorAs<QLineEdit>(QStringLiteral("BULTOS")), "Valor no válido para Bultos: 2,5"},
            {a.w->flete, "Valor no válido para Flete marítimo: x"},
            {a.w->riesgo, "Valor no válido para Riesgo concedido: 12,3,4"},
        };
        for (const auto& m : malos) {
            dialogs.shown.clear();
            // The text to type is cut from the expected message, from the first ": " on. "Valor no
            // válido para Kilos: 1.98,1" gives "1.98,1", so the two can't drift apart.
            const QString texto = QString::fromUtf8(m.mensaje).section(QStringLiteral(": "), 1);
            m.editor->setText(texto);
            QTest::mouseClick(a.w->aceptar, Qt::LeftButton);
            EXPECT_TRUE(a.w->isVisible());
            ASSERT_EQ(dialogs.shown.size(), 1u) << m.mensaje;
            EXPECT_EQ(dialogs.shown[0].text, QString::fromUtf8(m.mensaje));
            // The column is null, so showing the field again empties the editor. This also clears
            // the way for the next case, which would otherwise meet two bad fields.
            EXPECT_TRUE(m.editor->text().isEmpty()) << "the field is shown again: " << m.mensaje;
        }

        dialogs.shown.clear();
        // Amounts are accepted both without thousands dots, as here, and with them, as in RIESGO
        // below.
        escribe(a.w->kilos, QStringLiteral("19800,1250"));
        escribe(a.w->descuento, QStringLiteral("2,5"));
        escribe(a.w->comision, QStringLiteral("45,1234"));
        escribe(a.w->riesgo, QStringLiteral("12.345,6789"));
        escribe(a.w->tabla().editorAs<QLineEdit>(QStringLiteral("THC")), QStringLiteral("185,1234"));
        escribe(a.w->tabla().editorAs<QLineEdit>(QStringLiteral("BULTOS")), QStringLiteral("12"));
        escribe(a.w->flete, QStringLiteral("1950,55"));
        QTest::mouseClick(a.w->aceptar, Qt::LeftButton);
        ASSERT_FALSE(a.w->isVisible()) << dialogs.texts().join(u'|').toStdString();
        // Accepting has only written the row within this transaction; without the commit the
        // reading below would not find the new values.
        a.escritura.commit();
    }
    const QMap<QString, QString> guardado = fila(database.connection(), select);
    // The three dates were never touched and must be stored as null, not as the minimum their
    // editors hold.
    const std::pair<const char*, const char*> esperado[] = {
        {"KILOS", "19800.1250"}, {"COMISION", "45.1234"}, {"RIESGO", "12345.6789"}, {"THC", "185.1234"},
        {"BULTOS", "12"},        {"FLETE", "1950.55"},    {"SALIDA", "<null>"},     {"LLEGADA", "<null>"},
        {"CITA", "<null>"}};
    for (const auto& [campo, valor] : esperado) EXPECT_EQ(guardado.value(QString::fromLatin1(campo)), QString::fromLatin1(valor)) << campo;
    // A double column is compared as a number because its text form isn't fixed by a scale. 2.5
    // has an exact binary form, so plain equality will do.
    EXPECT_EQ(guardado.value(QStringLiteral("DESCUENTO")).toDouble(), 2.5);

    // Reopened: every decimal the field holds; the masked amount rounded until it is edited.
    {
        Abierta a(database.connection(), select);
        // Stored as 19800.1250: the thousands dot is added and the final zero, which carries no
        // value, is dropped.
        EXPECT_EQ(a.w->kilos->text(), QStringLiteral("19.800,125"));
        EXPECT_EQ(a.w->descuento->text(), QStringLiteral("2,5"));
        EXPECT_EQ(a.w->comision->text(), QStringLiteral("45,1234"));
        EXPECT_EQ(a.w->riesgo->text(), QStringLiteral("12.345,68"));
        EXPECT_EQ(a.w->tabla().editorAs<QLineEdit>(QStringLiteral("THC"))->text(), QStringLiteral("185,1234"));
        EXPECT_EQ(a.w->flete->text(), QStringLiteral("1.950,55"));
        // Qt gives keyboard focus only inside the active window, so the window is activated before
        // setFocus, and the events are run to let the change take effect.
        QApplication::setActiveWindow(a.w.get());
        a.w->riesgo->setFocus();
        QApplication::processEvents();
        ASSERT_TRUE(a.w->riesgo->hasFocus());
        EXPECT_EQ(a.w->riesgo->text(), QStringLiteral("12.345,6789"));
        a.w->kilos->setFocus();
        QApplication::processEvents();
        // Leaving the editor brings the rounded form back. If accepting then stored the visible
        // text, the row would end up with 12345.68 and the last comparison would fail.
        EXPECT_EQ(a.w->riesgo->text(), QStringLiteral("12.345,68"));
        QTest::mouseClick(a.w->aceptar, Qt::LeftButton);
        ASSERT_FALSE(a.w->isVisible());
        a.escritura.commit();
    }
    EXPECT_EQ(fila(database.connection(), select), guardado) << "accepted untouched";
}

// Logic without a user gets nothing picked and no answer; the scripted dialogs answer from queues.
TEST(Dialogs, PickersAndQuestionsWithoutAUserAndScripted)
{
    // Called directly and without any queue: every picker and question reports no answer and
    // leaves the caller's variables as they were. Progress is the exception and returns true, so
    // long work without a user isn't cancelled.
    LogDialogs sinUsuario;
    QString texto = QStringLiteral("igual");
    double numero = 4;
    EXPECT_TRUE(sinUsuario.openFileName(QStringLiteral("Abrir"), {}, {}).isEmpty());
    EXPECT_TRUE(sinUsuario.folderName(QStringLiteral("Carpeta"), {}).isEmpty());
    EXPECT_FALSE(sinUsuario.inputText(QStringLiteral("T"), QStringLiteral("Nombre:"), texto));
    EXPECT_FALSE(sinUsuario.inputNumber(QStringLiteral("T"), QStringLiteral("Copias:"), numero, 0, 10, 0));
    EXPECT_EQ(texto, QStringLiteral("igual"));
    EXPECT_EQ(numero, 4);
    EXPECT_TRUE(sinUsuario.progressStep(5));

    // Nothing passes this object on, yet Dialogos() answers from it below, so creating it is what
    // puts it in place. The fixture's dialogs member relies on the same thing.
    ScriptedDialogs d;
    // A single file name, used up by the open dialog; the save dialog then finds the queue empty
    // and returns nothing, as if cancelled.
    d.files = {QStringLiteral("/tmp/a.vlr")};
    // 12 lies outside the range 0 to 10 asked for below, so it is used up and refused. The second
    // question takes the 3.
    d.numberInputs = {12, 3};
    d.cancelAtStep = 3;
    EXPECT_EQ(Dialogos().openFileName(QStringLiteral("Abrir"), {}, {}), QStringLiteral("/tmp/a.vlr"));
    EXPECT_TRUE(Dialogos().saveFileName(QStringLiteral("Guardar"), {}, {}).isEmpty());
    // Out of range is no answer.
    EXPECT_FALSE(Dialogos().inputNumber(QStringLiteral("T"), QStringLiteral("Copias:"), numero, 0, 10, 0));
    EXPECT_TRUE(Dialogos().inputNumber(QStringLiteral("T"), QStringLiteral("Copias:"), numero, 0, 10, 0));
    EXPECT_EQ(numero, 3);
    Dialogos().progressBegin(QStringLiteral("Copiando"), 5);
    int hechos = 0;
    // Steps 1 and 2 return true and are counted. Step 3 returns false and ends the loop before the
    // count, which leaves 2.
    for (int i = 1; i <= 5 && Dialogos().progressStep(i); ++i) ++hechos;
    Dialogos().progressEnd();
    EXPECT_EQ(hechos, 2);
    // File dialogs are recorded by their title and number questions by their label. The refused
    // number counts as asked too, which is why "Copias:" appears twice.
    EXPECT_EQ(d.asked, (QStringList{QStringLiteral("Abrir"), QStringLiteral("Guardar"), QStringLiteral("Copias:"), QStringLiteral("Copias:")}));
}
