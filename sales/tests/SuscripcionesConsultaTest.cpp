// The subscription and service windows shown read only, and the search buttons of their
// customer, periodicity and service type, on the offscreen platform over real databases.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/tests/ScriptedDialogs.h"
#include "masterdata/ui/VentanasClientes.h"
#include "sales/ui/Servicios.h"
#include "sales/ui/Suscripciones.h"
#include "testsupport/TestDatabase.h"
#include "widgets/GridView.h"
#include "widgets/LookupSearch.h"
#include "widgets/VelEditComboButton.h"

using namespace sales;

namespace {

// Fills a database with one subscription and one service, opens the real windows over it and
// checks both what they show and what reaches the tables. Where a window blocks, the test first
// queues an action with `alMostrar`, then makes the blocking call; the action runs inside the
// window's own event loop and must close it. Nested searches are answered by hooks that stand in
// for the user, so no click waits for input. After the window closes, SQL queries confirm what was
// or was not saved.
class SuscripcionesConsulta : public ::testing::Test {
protected:
    void SetUp() override
    {
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (1, 'Principal')");
        // Periodicities and services are emptied after the company row goes in, so ids 1 and 2 are
        // free below and the periodicity search finds exactly the 2 rows added here.
        exec("DELETE FROM PERIODICIDAD");
        exec("DELETE FROM SERVICIO");
        TAjustesEmpresa a = LeeAjustesEmpresa(database.connection(), 1);
        a.EmpresaCodigo = 1;
        a.EmpresaClientesEmpresa = 1;
        sesion.EstableceEmpresa(a);
        exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE) VALUES (1, 7, 'Siete')");
        exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE) VALUES (1, 8, 'Ocho')");
        exec("INSERT INTO PERIODICIDAD (EMPRESA, ID, DESCRIPCION, MESES) VALUES (1, 1, 'Mensual', 1)");
        exec("INSERT INTO PERIODICIDAD (EMPRESA, ID, DESCRIPCION, MESES) VALUES (1, 2, 'Trimestral', 3)");
        // This table is not emptied first, so these rows may sit beside others; the test picks a
        // type by its text and does not count rows.
        exec("INSERT INTO TIPOSERVICIO (EMPRESA, ID, DESCRIPCION) VALUES (1, 90, 'Alojamiento')");
        exec("INSERT INTO TIPOSERVICIO (EMPRESA, ID, DESCRIPCION) VALUES (1, 91, 'Soporte técnico')");
        exec("INSERT INTO SERVICIO (EMPRESA, ID, NOMBRE, DESCRIPCION, PRECIO, TIPOIVA, TIPOSERVICIO) "
             "VALUES (1, 1, 'Web', 'Alojamiento web', 10, 21, 90)");
        exec("INSERT INTO SUSCRIPCION (EMPRESA, ID, DESCRIPCION, CLIENTE, PERIODICIDAD, ALTA, RENOVACION, FACSERIE) "
             "VALUES (1, 1, 'Hosting', 7, 1, '2025-01-01', '2025-02-01', 'F')");
        exec("INSERT INTO SUSCRIPCIONLINEA (EMPRESA, SUSCRIPCION, ID, SERVICIO, CANTIDAD, DESCUENTO, DESCRIPCION) "
             "VALUES (1, 1, 1, 1, 2, 0, 'Cuota')");
    }
    void TearDown() override
    {
        // The hook is set through a free function and would outlive the test, while a hook may
        // hold references to that test's locals.
        widgets::setLookupSearchShower({});
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!w->parentWidget() && w->windowType() != Qt::Popup) w->deleteLater();
        // `deleteLater` only posts an event and no event loop is running here, so the deletions
        // are forced now, while the session and database members still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void exec(const char* sql) { testsupport::exec(database.connection(), QString::fromUtf8(sql)); }
    QVariant scalar(const char* sql) { return testsupport::scalar(database.connection(), QString::fromUtf8(sql)); }
    // Runs `accion` on the modal window once it is shown; closes it if it stayed open.
    static void alMostrar(QDialog& w, std::function<void()> accion)
    {
        // A zero timer waits for an event loop, so this call returns at once and the action runs
        // when the window's blocking call starts its loop. It must therefore come before that
        // call, and `w` must outlive it.
        QTimer::singleShot(0, [&w, accion = std::move(accion)] {
            accion();
            // A failed ASSERT inside the action leaves just the action, perhaps before its closing
            // click. Closing the window here turns that into a reported failure instead of a test
            // that hangs.
            if (w.isVisible()) {
                ADD_FAILURE() << "the window stayed open";
                w.done(QDialog::Rejected);
            }
        });
    }
    // Every editor of the window refuses input: line edits and dates read only, lookups and
    // check boxes disabled.
    static void todoSoloLectura(QDialog& w)
    {
        // Line edits inside a lookup or a combo box are skipped, since their owner controls them,
        // and so are those hidden in this window.
        for (QLineEdit* e : w.findChildren<QLineEdit*>())
            if (!qobject_cast<widgets::TVelEditComboButton*>(e->parentWidget()) && e->isVisibleTo(&w) &&
                !qobject_cast<QComboBox*>(e->parentWidget()))
                EXPECT_TRUE(e->isReadOnly()) << e->objectName().toStdString();
        for (QDateEdit* d : w.findChildren<QDateEdit*>()) EXPECT_TRUE(d->isReadOnly());
        // Disabling a lookup also disables its inner edit and button, so one check on the whole
        // control is enough.
        for (widgets::TVelEditComboButton* c : w.findChildren<widgets::TVelEditComboButton*>())
            EXPECT_FALSE(c->isEnabled()) << c->objectName().toStdString();
    }

    // Declared before the session, which takes its connection: members are built in this order and
    // destroyed in reverse.
    testsupport::TestDatabase database;
    TContextoSesion sesion{database.connection(), database.connection()};
    ScriptedDialogs dialogs;
};

TEST_F(SuscripcionesConsulta, SubscriptionShownReadOnlyRefusesEdits)
{
    TfrmSuscripcion w(sesion);
    // Proves that the action ran; without it the test would pass even if the window had not
    // opened.
    bool visto = false;
    alMostrar(w, [&] {
        visto = true;
        todoSoloLectura(w);
        EXPECT_FALSE(w.cancelar->isVisible());
        EXPECT_TRUE(w.aceptar->isVisible());
        EXPECT_TRUE(w.aceptar->isEnabled());
        for (QPushButton* b : {w.nueva, w.editar, w.eliminarLinea}) EXPECT_FALSE(b->isVisible());
        // The value is the stored code, 7, and the text is the name found for it in CLIENTES.
        EXPECT_EQ(w.cliente->Value(), "7");
        EXPECT_EQ(w.cliente->Text(), "Siete");
        EXPECT_EQ(w.periodicidad->Text(), "Mensual");
        ASSERT_EQ(w.lineas->shownRowCount(), 1);
        // Typing changes nothing; a new line is refused.
        QLineEdit* descripcion = nullptr;
        // The description editor is found by its content, so this depends on the 'Hosting' text
        // set in `SetUp`.
        for (QLineEdit* e : w.findChildren<QLineEdit*>())
            if (e->text() == QStringLiteral("Hosting")) descripcion = e;
        ASSERT_TRUE(descripcion);
        QTest::keyClicks(descripcion, "XYZ");
        EXPECT_EQ(descripcion->text(), "Hosting");
        // Asking for line editing directly, without the hidden buttons, must also be refused:
        // still 1 row, and no edit triggers on the grid.
        w.ActivaEdicionLineas(true);
        EXPECT_EQ(w.lineas->shownRowCount(), 1);
        EXPECT_FALSE(w.EditandoLineas());
        EXPECT_EQ(w.lineas->editTriggers(), QAbstractItemView::NoEditTriggers);
        w.aceptar->click();
    });
    w.Consultar(1);
    EXPECT_TRUE(visto);
    EXPECT_TRUE(dialogs.shown.isEmpty()) << "closing asks nothing";
    EXPECT_EQ(scalar("SELECT DESCRIPCION FROM SUSCRIPCION WHERE ID = 1").toString(), "Hosting");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM SUSCRIPCIONLINEA").toInt(), 1);

    // A subscription that does not exist: the window is never shown.
    TfrmSuscripcion otra(sesion);
    // A timer object is used here because it can be stopped. `Consultar(999)` should return
    // without running an event loop, so the timer cannot fire before `stop`; if a window does
    // open, it fires, reports the failure and closes it.
    QTimer guarda;
    guarda.setSingleShot(true);
    QObject::connect(&guarda, &QTimer::timeout, &otra, [&] {
        ADD_FAILURE() << "shown for a subscription that does not exist";
        otra.done(QDialog::Rejected);
    });
    guarda.start(0);
    otra.Consultar(999);
    guarda.stop();
}

TEST_F(SuscripcionesConsulta, SearchButtonsSetCustomerAndPeriodicity)
{
    TfrmSuscripcion w(sesion);
    alMostrar(w, [&] {
        // The customer search has its own hook on the window; returning true with `Codigo` at 8
        // acts as a user choosing that customer.
        w.muestraBusquedaCliente = [](masterdata::TfrmClienteBusqueda& b) {
            b.Codigo = 8;
            return true;
        };
        QTest::mouseClick(w.cliente->Boton(), Qt::LeftButton);
        EXPECT_EQ(w.Modulo().Suscripcion().value("CLIENTE").toInt(), 8);
        EXPECT_EQ(w.cliente->Text(), "Ocho");

        // Stays at -1 if the search hook does not run, so the check for 1 row fails in that case
        // too.
        int filas = -1;
        widgets::setLookupSearchShower([&](widgets::LookupSearchDialog& d) {
            EXPECT_EQ(d.rejilla->shownRowCount(), 2);
            // The filter ignores case: "TRIM" keeps 'Trimestral' and drops 'Mensual', going from 2
            // rows to 1. Row 0 is then counted in the filtered list, which gives id 2.
            d.texto->setText("TRIM");
            filas = d.rejilla->shownRowCount();
            d.Elige(0);
            return true;
        });
        QTest::mouseClick(w.periodicidad->Boton(), Qt::LeftButton);
        EXPECT_EQ(filas, 1);
        EXPECT_EQ(w.Modulo().Suscripcion().value("PERIODICIDAD").toInt(), 2);
        EXPECT_EQ(w.periodicidad->Text(), "Trimestral");

        // A search left without a choice changes nothing.
        widgets::setLookupSearchShower([](widgets::LookupSearchDialog&) { return false; });
        QTest::mouseClick(w.periodicidad->Boton(), Qt::LeftButton);
        EXPECT_EQ(w.Modulo().Suscripcion().value("PERIODICIDAD").toInt(), 2);
        w.aceptar->click();
    });
    // Returns after the queued action accepts the window; only then are customer 8 and periodicity
    // 2 looked for in the table.
    ASSERT_TRUE(w.Modificar(1));
    EXPECT_EQ(scalar("SELECT CLIENTE FROM SUSCRIPCION WHERE ID = 1").toInt(), 8);
    EXPECT_EQ(scalar("SELECT PERIODICIDAD FROM SUSCRIPCION WHERE ID = 1").toInt(), 2);
}

TEST_F(SuscripcionesConsulta, ServiceTypeSearchAndReadOnlyService)
{
    TfrmServiciosPrincipal lista(sesion);
    db::RecordSet tipos;
    tipos.setSelectSql(QStringLiteral("SELECT ID, DESCRIPCION FROM TIPOSERVICIO ORDER BY DESCRIPCION"));
    tipos.open(database.connection());
    {
        // This editing window lives in its own block, so it is destroyed before the read-only one
        // is built over the same module and the same `tipos`.
        TfrmServicio e(lista.Modulo(), tipos);
        // The record is loaded for editing before the window starts. No modal action is queued in
        // this half: the click and `save` are called straight from the test.
        ASSERT_TRUE(lista.Modulo().Modificar(QVariant(1)));
        e.start();
        EXPECT_EQ(e.tipo->Text(), "Alojamiento");
        widgets::setLookupSearchShower([](widgets::LookupSearchDialog& d) {
            d.Filtra(QString::fromUtf8("técnico"));
            d.Elige(0);
            return true;
        });
        QTest::mouseClick(e.tipo->Boton(), Qt::LeftButton);
        EXPECT_EQ(lista.Modulo().Registro().value("TIPOSERVICIO").toInt(), 91);
        ASSERT_TRUE(e.save());
    }
    EXPECT_EQ(scalar("SELECT TIPOSERVICIO FROM SERVICIO WHERE ID = 1").toInt(), 91);

    TfrmServicio e(lista.Modulo(), tipos);
    bool visto = false;
    alMostrar(e, [&] {
        visto = true;
        todoSoloLectura(e);
        EXPECT_FALSE(e.cancelar->isVisible());
        EXPECT_EQ(e.nombre->text(), "Web");
        // The type saved by the first half, 91, now shows here, so this part depends on that save.
        EXPECT_EQ(e.tipo->Text(), QString::fromUtf8("Soporte técnico"));
        QTest::keyClicks(e.nombre, "Otro");
        EXPECT_EQ(e.nombre->text(), "Web");
        // The record must still be in Browse: typing into a read-only editor has not put it into
        // an edit state.
        EXPECT_EQ(lista.Modulo().Registro().state(), db::RecordSet::State::Browse);
        e.aceptar->click();
    });
    e.Consultar(1);
    EXPECT_TRUE(visto);
    EXPECT_EQ(scalar("SELECT NOMBRE FROM SERVICIO WHERE ID = 1").toString(), "Web");
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

} // namespace
