// The windows of warehouses, families, articles and refuelling: creating, editing and deleting
// through them, the special-price dialog, the refuelling window's amounts and station panel,
// the menu's openers, and the article list of the demo company.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/IDialogs.h"
#include "core/Mensajes.h"
#include "core/tests/ScriptedDialogs.h"
#include "logistics/ui/VentanasArticulos.h"
#include "logistics/ui/VentanasRepostajes.h"
#include "testsupport/TestDatabase.h"
#include "testsupport/DemoEmpresa.h"
#include "tools/DemoGenerator.h"
#include "widgets/GridView.h"
#include "widgets/Permission.h"
#include "widgets/VelEditComboButton.h"
#include "widgets/WindowRegistry.h"

using namespace logistics;

namespace {

// Reads an amount with a decimal point, such as "12.5", unlike the windows, which take "12,5". The
// result of parse is dereferenced unchecked, so pass only well-formed literals.
Currency C(const char* s) { return *Currency::parse(s); }

// Runs `accion` on the next modal dialog of type T once it is shown.
template <class T, class F>
void alAbrir(F accion)
{
    // The zero timer fires once an event loop runs, and here that is the loop of the modal dialog
    // itself. So alAbrir has to be called before the click that opens the dialog, since that click
    // does not return until the dialog closes. The action is copied into the timer, but whatever
    // it captures by reference must still be alive then.
    QTimer::singleShot(0, [accion] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<T*>(w); d && d->isVisible()) {
                // Usually closes the dialog, so the search stops right after it. The action runs
                // once, on the first visible window of type T.
                accion(d);
                return;
            }
    });
}

class VentanasArticulos : public ::testing::Test {
protected:
    // Gives company 1 a tax rate of 21, which the refuelling test sees as its default, and the
    // three customer groups that the special prices are tied to. The company row comes before
    // LeeAjustesEmpresa, which reads it.
    void SetUp() override
    {
        exec(QStringLiteral("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL, TIPOIVA, TRANSPORTISTAPROPIO, DECIMALESCALCULOS, DECIMALESMOSTRAR, "
                            "TIPOIMPUESTOPORDEFECTO) VALUES (1, 'Principal', 21, 5, 2, 2, 1)"));
        exec(QStringLiteral("INSERT INTO CLIENTESGRUPOS (EMPRESA, CODIGO, NOMBRE) VALUES (1, 1, 'Mayoristas')"));
        exec(QStringLiteral("INSERT INTO CLIENTESGRUPOS (EMPRESA, CODIGO, NOMBRE) VALUES (1, 2, 'Agencias')"));
        exec(QStringLiteral("INSERT INTO CLIENTESGRUPOS (EMPRESA, CODIGO, NOMBRE) VALUES (1, 3, 'Puerto')"));
        sesion.EstableceEmpresa(LeeAjustesEmpresa(database.connection(), 1));
        widgets::setPermissionSession(&sesion);
    }
    // Deletes the windows a test left open, popups and child windows aside, while the session and
    // the database still exist. The queued deletions are run by hand because no event loop is
    // running here.
    void TearDown() override
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!w->parentWidget() && w->windowType() != Qt::Popup) w->deleteLater();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        widgets::setPermissionSession(nullptr);
    }
    void exec(const QString& sql) { testsupport::exec(database.connection(), sql); }
    QVariant valor(const QString& sql) { return testsupport::scalar(database.connection(), sql); }
    // Reads a single number, so it also serves for a flag column and not only for COUNT(*).
    int cuenta(const QString& sql) { return valor(sql).toInt(); }

    // Declared first so that it is destroyed last, after the session that uses its connections.
    testsupport::TestDatabase database;
    TContextoSesion sesion{database.connection(), database.connection()};
    ScriptedDialogs dialogs;
};

} // namespace

TEST_F(VentanasArticulos, AlmacenNuevoBuscadoYBorrado)
{
    TfrmAlmacenesPrincipal* lista = AbreAlmacenes(sesion);
    ASSERT_TRUE(lista);
    EXPECT_EQ(lista->windowTitle(), QStringLiteral("Almacenes"));
    EXPECT_EQ(lista->nuevo->text(), QStringLiteral("&Nueva"));
    lista->nuevo->trigger();
    // The edit window is not returned by the action, so it is looked up in the registry by name.
    // The cast gives null both when nothing is open and when the window is of another type, and
    // the assert covers both.
    auto* w = qobject_cast<TfrmAlmacen*>(widgets::openWindow(QStringLiteral("frmAlmacen")));
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Almacén"));
    // The table is empty, so the first code proposed is 1.
    EXPECT_EQ(w->codigo->text(), QStringLiteral("1"));
    w->nombre->setText(QStringLiteral("Nave Sagunto"));
    w->aceptar->click();
    // Closing only queues the window's deletion. Running it now takes the window out of the way
    // before the registry is asked for the same name again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(valor(QStringLiteral("SELECT NOMBRE FROM ALMACENES WHERE EMPRESA = 1 AND CODIGO = 1")).toString(), QStringLiteral("Nave Sagunto"));
    EXPECT_EQ(lista->currentKey().value(QStringLiteral("CODIGO")).toInt(), 1);
    const int columna = lista->grid()->columnOf(QStringLiteral("LOCALIDAD"));
    EXPECT_EQ(lista->model()->headerData(columna, Qt::Horizontal).toString(), QStringLiteral("Población"));
    EXPECT_TRUE(lista->grid()->isColumnHidden(lista->grid()->columnOf(QStringLiteral("PAIS"))));

    // The search's pick is focused; with the company's setting its window opens.
    exec(QStringLiteral("INSERT INTO ALMACENES (EMPRESA, CODIGO, NOMBRE) VALUES (1, 2, 'Nave Puerto')"));
    // Warehouse 2 was inserted by SQL behind the list's back, so focusing it requires the list to
    // read its rows again. With the setting unchanged no edit window may open.
    lista->TrasBusqueda(2);
    EXPECT_EQ(lista->currentKey().value(QStringLiteral("CODIGO")).toInt(), 2);
    EXPECT_FALSE(widgets::openWindow(QStringLiteral("frmAlmacen")));
    // The list is already open, so the changed setting has to reach it through the session for the
    // next search to act on it.
    TAjustesEmpresa ajustes = sesion.Empresa();
    ajustes.EmpresaACCIONDESPUESBUSQUEDA = 1;
    sesion.ActualizaEmpresa(ajustes);
    lista->TrasBusqueda(1);
    auto* abierta = qobject_cast<TfrmAlmacen*>(widgets::openWindow(QStringLiteral("frmAlmacen")));
    ASSERT_TRUE(abierta);
    EXPECT_EQ(abierta->nombre->text(), QStringLiteral("Nave Sagunto"));
    abierta->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Warehouse 2 is focused and the action is run twice: No leaves both rows, Yes leaves one.
    // Each answer is queued before the trigger that will ask for it.
    ASSERT_TRUE(lista->focusKey({{QStringLiteral("CODIGO"), 2}}));
    dialogs.answer(idNo);
    lista->eliminar->trigger();
    EXPECT_EQ(cuenta(QStringLiteral("SELECT COUNT(*) FROM ALMACENES")), 2);
    dialogs.answer(idYes);
    lista->eliminar->trigger();
    EXPECT_EQ(cuenta(QStringLiteral("SELECT COUNT(*) FROM ALMACENES")), 1);
    EXPECT_TRUE(dialogs.texts().contains(QStringLiteral("¿Esta seguro de querer borrar este almacen?")));
    lista->close();
}

TEST_F(VentanasArticulos, AlmacenRenumeradoQuedaAbiertoMostrandoElGuardado)
{
    TfrmAlmacenesPrincipal* lista = AbreAlmacenes(sesion);
    ASSERT_TRUE(lista);
    lista->nuevo->trigger();
    auto* w = qobject_cast<TfrmAlmacen*>(widgets::openWindow(QStringLiteral("frmAlmacen")));
    ASSERT_TRUE(w);
    // The code is proposed when the window opens, while the table is still empty; nothing is
    // written until aceptar.
    EXPECT_EQ(w->codigo->text(), QStringLiteral("1"));
    // Another user takes the code meanwhile.
    exec(QStringLiteral("INSERT INTO ALMACENES (EMPRESA, CODIGO, NOMBRE) VALUES (1, 1, 'De otro usuario')"));
    w->nombre->setText(QStringLiteral("Nave Sagunto"));
    w->aceptar->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Saved under the next code without a word; the window stays, showing what was saved.
    EXPECT_TRUE(dialogs.shown.isEmpty());
    // Code 1 now belongs to the other user's row, so the save moves on to 2.
    EXPECT_EQ(valor(QStringLiteral("SELECT NOMBRE FROM ALMACENES WHERE EMPRESA = 1 AND CODIGO = 2")).toString(), QStringLiteral("Nave Sagunto"));
    // Pending deletions have just been run, so finding the same pointer in the registry proves the
    // window was kept and not replaced by a new one.
    ASSERT_EQ(widgets::openWindow(QStringLiteral("frmAlmacen")), w);
    EXPECT_EQ(w->codigo->text(), QStringLiteral("2"));
    EXPECT_EQ(w->nombre->text(), QStringLiteral("Nave Sagunto"));
    // What is on screen matches what was stored, so the window must not count as changed after
    // being renumbered.
    EXPECT_FALSE(w->isModified());
    EXPECT_EQ(lista->currentKey().value(QStringLiteral("CODIGO")).toInt(), 2);

    // A further change is saved over the same warehouse, and then the window closes.
    w->nombre->setText(QStringLiteral("Nave Sagunto Norte"));
    // The window now edits warehouse 2. The total must stay at two rows: the other user's and this
    // one, with no third insert.
    w->aceptar->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(widgets::openWindow(QStringLiteral("frmAlmacen")));
    EXPECT_EQ(cuenta(QStringLiteral("SELECT COUNT(*) FROM ALMACENES")), 2);
    EXPECT_EQ(valor(QStringLiteral("SELECT NOMBRE FROM ALMACENES WHERE EMPRESA = 1 AND CODIGO = 2")).toString(),
              QStringLiteral("Nave Sagunto Norte"));
    // shown gathers the dialogs of the whole test, so this covers both saves.
    EXPECT_TRUE(dialogs.shown.isEmpty());
    lista->close();
}

TEST_F(VentanasArticulos, FamiliaQueNoSePuedeBorrarLoDiceConElMotivo)
{
    exec(QStringLiteral("INSERT INTO FAMILIAS (EMPRESA, CODIGO, NOMBRE) VALUES (1, 1, 'Aceites')"));
    // The trigger names this exception, so the exception is created first. From then on the
    // database refuses to delete any family.
    exec(QStringLiteral("CREATE EXCEPTION E_FAMILIA_PRUEBA 'Familia protegida'"));
    exec(QStringLiteral("CREATE TRIGGER FAMILIAS_PRUEBA_BD FOR FAMILIAS BEFORE DELETE AS BEGIN EXCEPTION E_FAMILIA_PRUEBA; END"));
    TFrmFamiliasPrincipal* lista = AbreFamilias(sesion);
    ASSERT_TRUE(lista);
    ASSERT_TRUE(lista->focusKey({{QStringLiteral("CODIGO"), 1}}));
    dialogs.answer(idYes);
    lista->eliminar->trigger();
    // The question and then the error. The count is asserted first because both entries are read
    // by index below.
    ASSERT_EQ(dialogs.shown.size(), 2);
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("¿Está seguro de que desea eliminar la familia seleccionada?"));
    EXPECT_TRUE(dialogs.shown[1].text.startsWith(QStringLiteral("Ha ocurrido un error eliminando la familia:\r\n"))) << dialogs.shown[1].text.toStdString();
    EXPECT_TRUE(dialogs.shown[1].text.contains(QStringLiteral("Familia protegida"))) << dialogs.shown[1].text.toStdString();
    // After the refusal the family must still be in the table and in the grid as well.
    EXPECT_EQ(cuenta(QStringLiteral("SELECT COUNT(*) FROM FAMILIAS")), 1);
    EXPECT_EQ(lista->model()->rowCount(), 1);
    lista->close();
}

TEST_F(VentanasArticulos, FamiliaConsultadaSinCambiosYBorradaEnfocandoLaAnterior)
{
    exec(QStringLiteral("INSERT INTO FAMILIAS (EMPRESA, CODIGO, NOMBRE) VALUES (1, 1, 'Aceites')"));
    exec(QStringLiteral("INSERT INTO FAMILIAS (EMPRESA, CODIGO, NOMBRE) VALUES (1, 2, 'Filtros')"));
    TFrmFamiliasPrincipal* lista = AbreFamilias(sesion);
    ASSERT_TRUE(lista);
    lista->nuevo->trigger();
    auto* w = qobject_cast<TFrmFamilia*>(widgets::openWindow(QStringLiteral("frmFamilia")));
    ASSERT_TRUE(w);
    // Families 1 and 2 exist, so the next code is 3.
    EXPECT_EQ(w->codigo->text(), QStringLiteral("3"));
    w->nombre->setText(QStringLiteral("Neumáticos"));
    w->observaciones->setPlainText(QStringLiteral("Recauchutados incluidos"));
    w->aceptar->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(valor(QStringLiteral("SELECT OBSERVACIONES FROM FAMILIAS WHERE CODIGO = 3")).toString(), QStringLiteral("Recauchutados incluidos"));
    EXPECT_EQ(lista->currentKey().value(QStringLiteral("CODIGO")).toInt(), 3);

    // A double click shows it read-only with one button that only closes.
    const QModelIndex fila = lista->model()->index(lista->grid()->currentIndex().row(), 0);
    // The signal is emitted directly, so no mouse position is needed. The row is the current one,
    // family 3, which the save left focused.
    emit lista->grid()->doubleClicked(fila);
    auto* c = qobject_cast<TFrmFamilia*>(widgets::openWindow(QStringLiteral("frmFamilia")));
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->nombre->isReadOnly());
    // isHidden tells whether the button itself was hidden, whatever the state of its window,
    // whereas isVisible would also be false for a window not shown.
    EXPECT_TRUE(c->cancelar->isHidden());
    c->aceptar->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(widgets::openWindow(QStringLiteral("frmFamilia")));

    // The last family by name ("Neumáticos") deleted: the previous one is focused.
    ASSERT_TRUE(lista->focusKey({{QStringLiteral("CODIGO"), 3}}));
    // By name the order is Aceites, Filtros, Neumáticos. With the last one gone there is no next
    // row, so the focus goes to Filtros, code 2.
    dialogs.answer(idYes);
    lista->eliminar->trigger();
    EXPECT_EQ(cuenta(QStringLiteral("SELECT COUNT(*) FROM FAMILIAS")), 2);
    EXPECT_EQ(lista->currentKey().value(QStringLiteral("CODIGO")).toInt(), 2);
    lista->close();
}

TEST_F(VentanasArticulos, ArticuloConPrecioEspecialPorElDialogoYBorradoConDosPreguntas)
{
    // This price has no article yet. The first article created gets code 1 and so finds it already
    // there.
    exec(QStringLiteral("INSERT INTO ARTICULOSPRECIOSGRUPOCLIENTE (EMPRESA, ARTICULOCODIGO, CLIENTEGRUPOCODIGO, PRECIO) VALUES (1, 1, 1, 9)"));
    TFrmArticulosPrincipal* lista = AbreArticulos(sesion);
    ASSERT_TRUE(lista);
    lista->nuevo->trigger();
    TFrmArticulo* w = lista->Ventana();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->referencia->text(), QStringLiteral("1"));
    // Chooses how nuevoPrecio works: "Ventana" asks in a modal dialog, while "Rejilla", used
    // further down, edits a row in the grid.
    w->ModoLineas = QStringLiteral("Ventana");
    // Group 1 has a price of article 1 left in the database: shown, and not offered again.
    int ofrecidos = -1;
    // Must be set up before the click on nuevoPrecio, which blocks until the dialog closes.
    // Capturing ofrecidos by reference works because the click ends within this test's scope.
    alAbrir<TfrmArticuloPrecio>([&ofrecidos](TfrmArticuloPrecio* d) {
        ofrecidos = d->grupo->count();
        d->grupo->setCurrentIndex(d->grupo->findText(QStringLiteral("Agencias")));
        d->precio->setText(QStringLiteral("12,5"));
        d->aceptar->click();
    });
    w->nuevoPrecio->click();
    // Three groups less the one already priced leaves Agencias and Puerto. A dialog that never
    // appeared would leave the initial -1.
    EXPECT_EQ(ofrecidos, 2);
    EXPECT_EQ(w->precios->model()->rowCount(), 2);
    // Takes the first line edit found in the window as the description, so it depends on the order
    // of the children. The query on DESCRIPCION after saving confirms it was the right one.
    auto* descripcion = w->findChildren<QLineEdit*>().first();
    descripcion->setText(QStringLiteral("Filtro de gasoil"));
    w->aceptar->click();
    EXPECT_EQ(valor(QStringLiteral("SELECT DESCRIPCION FROM ARTICULOS WHERE EMPRESA = 1 AND CODIGO = 1")).toString(), QStringLiteral("Filtro de gasoil"));
    // "12,5" was typed with a comma and is stored as 12.5. The price only reaches the database
    // with the window's aceptar, as the cancelled edit below shows.
    EXPECT_EQ(valor(QStringLiteral("SELECT PRECIO FROM ARTICULOSPRECIOSGRUPOCLIENTE WHERE CLIENTEGRUPOCODIGO = 2")).value<Currency>(), C("12.5"));
    EXPECT_EQ(lista->currentKey().value(QStringLiteral("CODIGO")).toInt(), 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // A price added and the window cancelled leaves nothing in the database.
    lista->modificar->trigger();
    w = lista->Ventana();
    ASSERT_TRUE(w);
    // From here the same button adds a row in the grid, and the window's aceptar stays disabled
    // until that row is accepted with aceptarPrecio.
    w->ModoLineas = QStringLiteral("Rejilla");
    w->nuevoPrecio->click();
    EXPECT_FALSE(w->aceptar->isEnabled());
    // A group that already has a price is refused, and the grid stays in editing.
    w->DMArticulo().Precios().setValue(QStringLiteral("CLIENTEGRUPOCODIGO"), 1);
    // Group 1 holds the price left over from the start, so the row is a duplicate and must stay
    // open for correction.
    w->aceptarPrecio->click();
    EXPECT_EQ(dialogs.texts().last(), QStringLiteral("Ya existe un precio especial del artículo para ese grupo."));
    EXPECT_FALSE(w->aceptar->isEnabled());
    // Group 3 is the only one still free: 1 was there already and 2 came from the dialog.
    w->DMArticulo().Precios().setValue(QStringLiteral("CLIENTEGRUPOCODIGO"), 3);
    // The price typed in the grid in the display form.
    const QModelIndex celda = w->precios->model()->index(w->precios->shownRowOf(w->DMArticulo().Precios().currentRow()), w->precios->columnOf(QStringLiteral("PRECIO")));
    // The cell's delegate is called by hand with a plain line edit, which checks how typed text
    // becomes a price without opening a real editor in the grid.
    QAbstractItemDelegate* delegado = w->precios->itemDelegateForIndex(celda);
    ASSERT_TRUE(delegado);
    QLineEdit editor;
    editor.setText(QStringLiteral("1.234,5"));
    delegado->setModelData(&editor, w->precios->model(), celda);
    // In "1.234,5" the dot groups thousands and the comma marks decimals, so the value is 1234.5.
    // The grid then shows it with two decimals and no grouping, as "1234,50".
    EXPECT_EQ(w->DMArticulo().Precios().asCurrency(QStringLiteral("PRECIO")), C("1234.5"));
    EXPECT_EQ(w->precios->model()->data(celda).toString(), QStringLiteral("1234,50"));
    w->aceptarPrecio->click();
    EXPECT_TRUE(w->aceptar->isEnabled());
    // Groups 1 and 2 from the database and the new row for group 3.
    EXPECT_EQ(w->precios->model()->rowCount(), 3);
    // Only the group's code was set, so the name has to be filled in from it.
    EXPECT_EQ(w->DMArticulo().Precios().asString(QStringLiteral("NOMBREGRUPO")), QStringLiteral("Puerto"));
    // Leaving with a price not saved asks; No stays.
    dialogs.answer(idNo);
    // The price accepted in the grid is still unsaved, so cancelling asks first. After No the
    // window must remain, and the same button is used again with Yes.
    w->cancelar->click();
    EXPECT_EQ(dialogs.texts().last(), QStringLiteral("¿Desea salir sin guardar los cambios?"));
    EXPECT_TRUE(lista->Ventana());
    dialogs.answer(idYes);
    w->cancelar->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(lista->Ventana());
    // Groups 1 and 2 only; the price of group 3 was never written.
    EXPECT_EQ(cuenta(QStringLiteral("SELECT COUNT(*) FROM ARTICULOSPRECIOSGRUPOCLIENTE WHERE ARTICULOCODIGO = 1")), 2);

    // Held by another user: told, and no window opens.
    {
        // A second data module holds article 1 and plays the other user. The braces end its life
        // before the deletions below, which need the article free.
        TDMArticulo otro(database.connection(), 1);
        ASSERT_TRUE(otro.ModificarArticulo(1));
        ASSERT_TRUE(lista->focusKey({{QStringLiteral("CODIGO"), 1}}));
        lista->modificar->trigger();
        // The message is kept pending and not shown by the action, so without this call
        // texts().last() would still be an earlier one.
        MuestraMensajePendiente();
        EXPECT_EQ(dialogs.texts().last(), QStringLiteral("El artículo está siendo editado por otro usuario."));
        EXPECT_FALSE(lista->Ventana());
    }

    // In use by a goods-received line: refused after the first question.
    exec(QStringLiteral("INSERT INTO ALBENTRADALINEAS (EMPRESA, ALBANO, ALBSERIE, ALBNUMERO, CODIGOLINEA, ARTCODIGO) VALUES (1, 2024, 'A', 1, 1, 1)"));
    ASSERT_TRUE(lista->focusKey({{QStringLiteral("CODIGO"), 1}}));
    // A single answer is queued, because the refusal comes before a second question could be
    // asked.
    dialogs.answer(idYes);
    lista->eliminar->trigger();
    MuestraMensajePendiente();
    EXPECT_EQ(dialogs.texts().last(), QStringLiteral("No se puede eliminar este artículo porque está relacionado con algún albarán o reparación."));
    EXPECT_EQ(cuenta(QStringLiteral("SELECT COUNT(*) FROM ARTICULOS")), 1);

    // Free again: two questions, the article and its prices gone, no article window left.
    exec(QStringLiteral("DELETE FROM ALBENTRADALINEAS"));
    // shown keeps growing through the test, so the two questions are counted from here. Both
    // answers are queued before the trigger that uses them up.
    const int antes = int(dialogs.shown.size());
    dialogs.answer(idYes);
    dialogs.answer(idYes);
    lista->eliminar->trigger();
    EXPECT_EQ(dialogs.shown.size() - antes, 2);
    EXPECT_EQ(cuenta(QStringLiteral("SELECT COUNT(*) FROM ARTICULOS")), 0);
    // No price may outlive its article, not even the one that was there before the article was
    // created.
    EXPECT_EQ(cuenta(QStringLiteral("SELECT COUNT(*) FROM ARTICULOSPRECIOSGRUPOCLIENTE")), 0);
    EXPECT_FALSE(widgets::openWindow(QStringLiteral("frmArticulo")));
    EXPECT_EQ(lista->model()->rowCount(), 0);
    lista->close();
}

TEST_F(VentanasArticulos, RepostajeConTotalIvaIncluidoYSurtidorPropio)
{
    TfrmRepostajesPrincipal* lista = AbreRepostajes(sesion);
    ASSERT_TRUE(lista);
    EXPECT_EQ(lista->windowTitle(), QStringLiteral("Repostajes"));
    ASSERT_EQ(lista->anos->count(), 1);
    EXPECT_EQ(lista->anos->currentText(), QStringLiteral("Todos"));

    lista->nuevo->trigger();
    auto* w = qobject_cast<TfrmRepostaje*>(widgets::openWindow(QStringLiteral("frmRepostaje")));
    ASSERT_TRUE(w);
    // The checks on isVisible below only make sense once the window is shown, since a child of a
    // hidden window is never visible.
    w->show();
    EXPECT_TRUE(w->panelGasolinera->isVisible());
    // Comes from the company's TIPOIVA, set to 21 in SetUp.
    EXPECT_EQ(w->tipoIva->text(), QStringLiteral("21,00"));
    w->litros->setText(QStringLiteral("40"));
    // setText does not emit editingFinished, so the signal is sent by hand to have the amounts
    // worked out. Litres and price give 40 x 1.25 = 50.00, tax at 21% is 10.50 and the total
    // 60.50.
    emit w->litros->editingFinished();
    w->precio->setText(QStringLiteral("1,25"));
    emit w->precio->editingFinished();
    EXPECT_EQ(w->base->text(), QStringLiteral("50,00"));
    EXPECT_EQ(w->impuestos->text(), QStringLiteral("10,50"));
    EXPECT_EQ(w->total->text(), QStringLiteral("60,50"));

    // A total with tax gives the price.
    QTest::mouseDClick(w->total, Qt::LeftButton);
    // The double click on the total brings up the box where a total with tax is typed.
    ASSERT_TRUE(w->totalIvaIncluido->isVisible());
    // Text that is not a number must leave the box open, so it can be corrected.
    w->totalIvaIncluido->setText(QStringLiteral("no es un número"));
    w->AplicaTotalIvaIncluido();
    EXPECT_TRUE(w->totalIvaIncluido->isVisible());
    // Worked backwards: 121 / 1.21 = 100 of base, and 100 / 40 litres = 2.5 per litre, shown with
    // four decimals. A valid amount also closes the box.
    w->totalIvaIncluido->setText(QStringLiteral("121"));
    w->AplicaTotalIvaIncluido();
    EXPECT_FALSE(w->totalIvaIncluido->isVisible());
    EXPECT_EQ(w->precio->text(), QStringLiteral("2,5000"));
    EXPECT_EQ(w->total->text(), QStringLiteral("121,00"));

    // Takes the first check box found in the window. The SURTIDORPROPIO column read after saving
    // confirms which one it was.
    auto* propio = w->findChild<QCheckBox*>();
    ASSERT_TRUE(propio);
    // click() acts as a user would and emits clicked as well as toggled, so the station panel is
    // hidden whichever signal the window listens to.
    propio->click();
    EXPECT_FALSE(w->panelGasolinera->isVisible());
    w->aceptar->click();
    EXPECT_EQ(valor(QStringLiteral("SELECT TOTAL FROM REPOSTAJE WHERE EMPRESA = 1 AND CODIGO = 1")).value<Currency>(), C("121"));
    EXPECT_EQ(cuenta(QStringLiteral("SELECT SURTIDORPROPIO FROM REPOSTAJE WHERE CODIGO = 1")), 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(lista->model()->rowCount(), 1);

    dialogs.answer(idYes);
    lista->eliminar->trigger();
    EXPECT_EQ(cuenta(QStringLiteral("SELECT COUNT(*) FROM REPOSTAJE")), 0);
    lista->close();
}

TEST_F(VentanasArticulos, ElMenuAbreLasListas)
{
    InstalaVentanasArticulos();
    // The names are lookup keys and are written just as they are registered, the capital F of the
    // last one included. On failure the loop prints the name that has no opener.
    for (const char* nombre : {"frmFamiliasPrincipal", "frmArticulosPrincipal", "frmAlmacenesPrincipal", "FrmRepostajesPrincipal"})
        EXPECT_TRUE(static_cast<bool>(widgets::opener(QString::fromLatin1(nombre)))) << nombre;
}

TEST_F(VentanasArticulos, ListaDeArticulosDeLaEmpresaDemo)
{
    // Removes what SetUp inserted, so the demo data can bring its own company 1 and customer
    // groups without clashing.
    for (const char* tabla : {"CLIENTESGRUPOS", "EMPRESAS"}) exec(QStringLiteral("DELETE FROM ") + QString::fromLatin1(tabla));
    testsupport::llenaDemo(database.connection());
    // The company row has been replaced, so the session must read the settings again or it would
    // keep those of the deleted one.
    sesion.EstableceEmpresa(LeeAjustesEmpresa(database.connection(), 1));
    // The listing shows this test's articles and families in place of the demo's.
    for (const char* tabla : {"ALBENTRADALINEAS", "ALBENTRADA", "REPARACIONESLINEAS", "ARTICULOS", "FAMILIAS"})
        exec(QStringLiteral("DELETE FROM %1 WHERE EMPRESA = 1").arg(QLatin1String(tabla)));
    exec(QStringLiteral("INSERT INTO FAMILIAS (EMPRESA, CODIGO, NOMBRE) VALUES (1, 1, 'Filtros')"));
    exec(QStringLiteral("INSERT INTO FAMILIAS (EMPRESA, CODIGO, NOMBRE) VALUES (1, 2, 'Lubricantes')"));
    exec(QStringLiteral("INSERT INTO FAMILIAS (EMPRESA, CODIGO, NOMBRE) VALUES (1, 3, 'Neumáticos')"));
    // Takes a supplier that the demo data really has, so the articles do not depend on a fixed
    // code.
    const int proveedor = valor(QStringLiteral("SELECT MIN(CODIGO) FROM PROVEEDORES WHERE EMPRESA = 1")).toInt();
    // The stock is kept as text and goes into the SQL just as written.
    const struct {
        const char *referencia, *descripcion;
        int familia;
        const char* stock;
    } articulos[] = {{"FA-220", "Filtro de aceite MAN TGX", 1, "14"},
                     {"FG-118", "Filtro de gasoil Volvo FH", 1, "9"},
                     {"AC-15W40", "Aceite motor 15W40 (bidón 20 l)", 2, "32"},
                     {"AD-BLUE", "AdBlue (bidón 10 l)", 2, "120"},
                     {"NE-315", "Neumático 315/80 R22.5 tracción", 3, "8"},
                     {"NE-385", "Neumático 385/65 R22.5 remolque", 3, "12"}};
    // Raised before use in the loop, so the articles get codes 1 to 6 in the order of the table.
    int codigo = 0;
    for (const auto& a : articulos)
        exec(QStringLiteral("INSERT INTO ARTICULOS (EMPRESA, CODIGO, REFERENCIA, DESCRIPCION, FAMILIA, PROVCODIGO, STOCK) "
                            "VALUES (1, %1, '%2', '%3', %4, %5, %6)")
                 .arg(++codigo)
                 .arg(QString::fromUtf8(a.referencia), QString::fromUtf8(a.descripcion))
                 .arg(a.familia)
                 .arg(proveedor)
                 .arg(QString::fromLatin1(a.stock)));
    TFrmArticulosPrincipal* w = AbreArticulos(sesion);
    ASSERT_TRUE(w);
    w->resize(1000, 360);
    w->show();
    // The picture is taken from the window on screen, so it has to be exposed first; the short
    // wait further down lets pending repaints finish.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    // Puts the columns back to their defaults, so that the visibility checks and the picture do
    // not depend on a layout saved earlier.
    w->grid()->restoreDefaultLayout();
    w->grid()->resizeColumnsToContents();
    QTest::qWait(200);
    ASSERT_EQ(w->model()->rowCount(), 6);
    EXPECT_FALSE(w->grid()->isColumnHidden(w->grid()->columnOf(QStringLiteral("NOMBREFAMILIA"))));
    EXPECT_TRUE(w->grid()->isColumnHidden(w->grid()->columnOf(QStringLiteral("BARCODE"))));
    const QImage shot = w->grab().toImage();
    // Only whether the variable is set matters, not its value. When set, the picture in the source
    // tree is overwritten; otherwise it goes to the temporary folder and the repository is
    // untouched.
    const QString out = qEnvironmentVariableIsSet("VELMORA_UPDATE_SCREENSHOTS")
                            ? QStringLiteral(VELMORA_SOURCE_DIR "/docs/screenshots/lista-articulos.png")
                            : QDir::temp().filePath(QStringLiteral("lista-articulos.png"));
    // QImage::save does not create missing folders, so the path is made first.
    QDir().mkpath(QFileInfo(out).absolutePath());
    EXPECT_TRUE(shot.save(out));
    w->close();
}
