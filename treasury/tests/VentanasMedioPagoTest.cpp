// The payment instrument windows on the offscreen platform: the list, the edit window with the
// entry-date rule emptied by the Delete key, renaming, a refused save that keeps the window.
#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/tests/ScriptedDialogs.h"
#include "testsupport/TestDatabase.h"
#include "testsupport/DemoEmpresa.h"
#include "tools/DemoGenerator.h"
#include "treasury/ui/MedioPago.h"
#include "widgets/GridView.h"
#include "widgets/Permission.h"
#include "widgets/WindowRegistry.h"

using namespace treasury;

namespace {

// Works the list of payment instruments and its edit window as a user would, by triggering
// actions, pressing keys and clicking, then checks the stored row and the text the list shows. The
// instruments come with the test database, so no test adds them. The edit window is reached
// through the list's Ficha() and held in a QPointer, which turns null once a successful save
// destroys the window; that is how the tests tell an accepted save from a refused one.
class VentanasMedioPago : public ::testing::Test {
protected:
    void SetUp() override
    {
        widgets::setPermissionSession(&sesion);
        testsupport::exec(database.connection(), QStringLiteral("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (1, 'Principal')"));
        // The company's settings are read from the table, so its row is inserted first.
        sesion.EstableceEmpresa(LeeAjustesEmpresa(database.connection(), 1));
    }
    void TearDown() override
    {
        // Only windows of their own: popups such as a tool bar's overflow menu go with their owner.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!w->parent()) w->deleteLater();
        QApplication::processEvents();
        // deleteLater only posts an event; sending it here destroys the windows while the
        // permission session they were opened under is still set.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        widgets::setPermissionSession(nullptr);
    }
    QVariant valor(const QString& sql) { return testsupport::scalar(database.connection(), sql); }
    // The text the list shows for a field of the instrument.
    QString celda(TFrmMedioPagoPrincipal* w, int codigo, const char* campo)
    {
        // Finding the row moves the list's current row to that instrument. The text is then read
        // from the model under the field's name, so it does not depend on the order of the
        // columns.
        EXPECT_TRUE(w->focusKey({{"CODIGO", codigo}}));
        const QModelIndex i = w->grid()->currentIndex();
        return w->model()->index(i.row(), w->grid()->columnOf(QString::fromLatin1(campo))).data().toString();
    }

    // The session below holds this connection, so the database is declared first and destroyed
    // last.
    testsupport::TestDatabase database;
    TContextoSesion sesion{database.connection(), database.connection()};
    ScriptedDialogs dialogs;
};

} // namespace

TEST_F(VentanasMedioPago, ListaYReglaDeFechaVaciadaConSuprimir)
{
    QPointer<TFrmMedioPagoPrincipal> w = AbreMediosPago(sesion);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    EXPECT_EQ(w->windowTitle(), "Instrumentos de pago");
    // Instruments can be edited but neither added nor deleted from this list.
    EXPECT_FALSE(w->nuevo->isEnabled());
    EXPECT_FALSE(w->eliminar->isEnabled());
    EXPECT_TRUE(w->modificar->isEnabled());
    QStringList titulos;
    for (int v = 0; v < w->model()->columnCount(); ++v) {
        // Goes through the columns as they stand on screen: logicalIndex turns the visible
        // position into the model's column. Hidden ones are left out, so the titles compare in the
        // order the user sees.
        const int c = w->grid()->horizontalHeader()->logicalIndex(v);
        if (!w->grid()->isColumnHidden(c)) titulos << w->model()->headerData(c, Qt::Horizontal).toString();
    }
    EXPECT_EQ(titulos, (QStringList{"Nombre", "Sistema", "Automatizar", "Fecha al asentar", "Cartera", "Subta. cartera cobro",
                                    "Subta. cartera pago", "Limitar vto. s/servicio"}));
    struct Caso {
        int codigo;
        const char* fecha;
    };
    // Three instruments with different entry-date rules, each of which the list must show as its
    // own wording.
    for (const Caso& c : {Caso{1, "Vencimiento"}, Caso{3, "Recepción ó Vencimiento"}, Caso{5, "Negociación/Ingreso ó Vencimiento"}})
        EXPECT_EQ(celda(w, c.codigo, "STRASIENTOFECHA"), QString::fromUtf8(c.fecha));

    // "Cheque": its rule emptied with Delete is stored empty and listed as the last rule.
    ASSERT_TRUE(w->focusKey({{"CODIGO", 5}}));
    w->modificar->trigger();
    QPointer<TFrmMedioPago> f = w->Ficha();
    ASSERT_TRUE(f);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f));
    EXPECT_EQ(f->windowTitle(), "Instrumento de pago");
    EXPECT_EQ(f->nombre->text(), "Cheque");
    EXPECT_TRUE(f->nombre->font().bold());
    EXPECT_EQ(f->fechaAsentar->currentText(), "Negociación/Ingreso / Vencimiento");
    f->fechaAsentar->setFocus();
    // Delete leaves the combo with nothing selected, index -1, which is not the same as choosing
    // one of its entries.
    QTest::keyClick(f->fechaAsentar, Qt::Key_Delete);
    EXPECT_EQ(f->fechaAsentar->currentIndex(), -1);
    // Renaming: a double-click on the name shows the edit box.
    EXPECT_FALSE(f->nombreEdicion->isVisibleTo(f));
    QTest::mouseDClick(f->nombre, Qt::LeftButton);
    EXPECT_TRUE(f->nombreEdicion->isVisibleTo(f));
    f->nombreEdicion->selectAll();
    QTest::keyClicks(f->nombreEdicion, "Cheque bancario");
    f->cartera->setChecked(true);
    f->subctaCobro->setText("4310001");
    // Cancelling with changes asks; No keeps the window.
    f->cancelar->click();
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown.last().text, "¿Desea salir sin guardar los cambios?");
    EXPECT_EQ(dialogs.shown.last().defaultButton(), 2);
    EXPECT_TRUE(f->isVisible());
    f->aceptar->click();
    QApplication::processEvents();
    // The pointer is null only if the window has really been destroyed, not merely hidden.
    EXPECT_FALSE(f);
    // The emptied rule is stored as NULL, not as a number standing for some entry.
    EXPECT_TRUE(valor("SELECT ASIENTOFECHA FROM MEDIOPAGO WHERE CODIGO = 5").isNull());
    // Joining with || gives NULL as soon as one part is NULL, so this single comparison proves
    // that the name, the portfolio mark and the subaccount were all stored.
    EXPECT_EQ(valor("SELECT NOMBRE || '|' || CARTERA || '|' || SUBCUENTACARTERACOBRO FROM MEDIOPAGO WHERE CODIGO = 5").toString(),
              "Cheque bancario|1|4310001");
    // A NULL rule is listed with the last wording. The list is still the window opened at the
    // start, so the save must have refreshed it.
    EXPECT_EQ(celda(w, 5, "STRASIENTOFECHA"), QString::fromUtf8("Negociación/Ingreso ó Recepción ó Vencimiento"));
    EXPECT_EQ(celda(w, 5, "NOMBRE"), "Cheque bancario");
}

TEST_F(VentanasMedioPago, ErrorDeValidacionMantieneLaVentana)
{
    // Makes the name compulsory in the table before the list is opened, so that the emptied name
    // below is refused on saving.
    testsupport::exec(database.connection(), QStringLiteral("ALTER TABLE MEDIOPAGO ALTER NOMBRE SET NOT NULL"));
    QPointer<TFrmMedioPagoPrincipal> w = AbreMediosPago(sesion);
    ASSERT_TRUE(w->focusKey({{"CODIGO", 2}}));
    w->modificar->trigger();
    QPointer<TFrmMedioPago> f = w->Ficha();
    ASSERT_TRUE(f);
    // One edit window at a time: "Modificar" again brings it to the front.
    w->modificar->trigger();
    EXPECT_EQ(w->Ficha(), f.data());
    QTest::mouseDClick(f->nombre, Qt::LeftButton);
    f->nombreEdicion->clear();
    f->aceptar->click();
    QApplication::processEvents();
    // Has to stop the test if the window is gone, since the lines below use it.
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->isVisible());
    ASSERT_FALSE(dialogs.shown.isEmpty());
    EXPECT_TRUE(dialogs.shown.last().text.startsWith("Error de validación:\r\n")) << dialogs.shown.last().text.toStdString();
    // The same window takes the correction and a second accept, which shows that the refused save
    // left it usable.
    QTest::keyClicks(f->nombreEdicion, "Metalico");
    f->aceptar->click();
    QApplication::processEvents();
    EXPECT_FALSE(f);
    EXPECT_EQ(valor("SELECT NOMBRE FROM MEDIOPAGO WHERE CODIGO = 2").toString(), "Metalico");
}

TEST_F(VentanasMedioPago, ListaDeLaEmpresaDeDemostracion)
{
    // The fixture has already inserted a company 1. It is removed before the demo data is loaded,
    // and the session is then given the demo company's settings in place of the old ones.
    testsupport::exec(database.connection(), QStringLiteral("DELETE FROM EMPRESAS"));
    testsupport::llenaDemo(database.connection());
    sesion.EstableceEmpresa(LeeAjustesEmpresa(database.connection(), 1));
    TFrmMedioPagoPrincipal* w = AbreMediosPago(sesion);
    w->resize(1290, 350);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    // Without a stored layout in play, the picture shows the default columns.
    w->grid()->restoreDefaultLayout();
    QTest::qWait(100);
    ASSERT_GT(w->grid()->shownRowCount(), 5);
    // The documentation's picture is overwritten only when the variable is set; otherwise the
    // image goes to the temporary folder.
    const QString out = qEnvironmentVariableIsSet("VELMORA_UPDATE_SCREENSHOTS")
                            ? QStringLiteral(VELMORA_SOURCE_DIR "/docs/screenshots/instrumentos-pago.png")
                            : QDir::temp().filePath(QStringLiteral("instrumentos-pago.png"));
    // The target folder may not exist yet, and saving the image would not create it.
    QDir().mkpath(QFileInfo(out).absolutePath());
    EXPECT_TRUE(w->grab().toImage().save(out));
    w->close();
}
