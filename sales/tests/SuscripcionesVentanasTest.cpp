// The service and subscription windows on the offscreen platform over real databases: the
// service's name rule, a new subscription cancelled or accepted, line totals and the list's
// base, deleting with and without invoices, the management list's colours, renewing and
// merging from it, and the picture of the management window on the demo company.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/tests/ScriptedDialogs.h"
#include "sales/Suscripciones.h"
#include "sales/ui/Servicios.h"
#include "sales/ui/Suscripciones.h"
#include "testsupport/TestDatabase.h"
#include "testsupport/DemoEmpresa.h"
#include "tools/DemoGenerator.h"
#include "widgets/GridView.h"
#include "base/Reloj.h"

using namespace sales;

namespace {

// Gives a test its own database, a session over it and a queue of scripted dialog answers. SetUp
// leaves company 1 with two customers, one monthly periodicity and one service, so the amounts
// expected below come from rows visible here.
class SuscripcionesVentanas : public ::testing::Test {
protected:
    void SetUp() override
    {
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (1, 'Principal')");
        // A new company comes with default periodicities and services: the tests use their own.
        exec("DELETE FROM PERIODICIDAD");
        exec("DELETE FROM SERVICIO");
        // Reads the settings of company 1, so it comes after the insert of that company.
        carga();
        exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE, RAZONSOCIAL) VALUES (1, 7, 'Siete', 'Cliente Siete')");
        exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE, RAZONSOCIAL) VALUES (1, 8, 'Ocho', 'Cliente Ocho')");
        exec("INSERT INTO PERIODICIDAD (EMPRESA, ID, DESCRIPCION, ANOS, MESES, DIAS, ANTELACION) VALUES (1, 1, 'Mensual', 0, 1, 0, 15)");
        // A price of 10 with 21 % VAT is what the totals below start from: 3 units less a 10 %
        // discount give 27.
        exec("INSERT INTO SERVICIO (EMPRESA, ID, NOMBRE, DESCRIPCION, PRECIO, TIPOIVA) VALUES (1, 1, 'Web', 'Alojamiento web', 10, 21)");
    }
    // deleteLater() only posts an event, and sendPostedEvents() carries it out at once. Windows
    // left open are therefore destroyed while the session and the database they use still exist,
    // because the fixture's members go after TearDown.
    void TearDown() override
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!w->parentWidget() && w->windowType() != Qt::Popup) w->deleteLater();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Takes the stored settings, overrides them in memory and hands them to the session; nothing
    // is written back here. A test that replaces the company's rows has to call it again, as the
    // demo test does.
    void carga()
    {
        TAjustesEmpresa a = LeeAjustesEmpresa(database.connection(), 1);
        a.EmpresaCodigo = 1;
        a.EmpresaClientesEmpresa = 1;
        a.EmpresaSerieTransporte = QStringLiteral("F");
        a.TipoIVA = Currency::fromInt(21);
        a.TipoImpuesto = 1;
        a.EmpresaDecimalesCalculos = 2;
        sesion.EstableceEmpresa(a);
    }
    void exec(const QString& sql, const QVariantMap& p = {}) { testsupport::exec(database.connection(), sql, p); }
    // A plain literal picks this overload and not the QString one, so the SQL is read as UTF-8.
    void exec(const char* sql) { exec(QString::fromUtf8(sql)); }
    QVariant scalar(const QString& sql) { return testsupport::scalar(database.connection(), sql); }
    QVariant scalar(const char* sql) { return scalar(QString::fromUtf8(sql)); }
    int entero(const char* sql) { return scalar(sql).toInt(); }
    // Inserts a subscription and its single line straight into the tables. :R is bound to both
    // ALTA and RENOVACION, so it starts on its own renewal date. The line takes the subscription's
    // number as its ID and holds 3 units of service 1 at 10 % discount.
    void suscripcion(int id, int cliente, const QDate& renovacion, const QVariant& baja = {})
    {
        exec(QStringLiteral("INSERT INTO SUSCRIPCION (EMPRESA, ID, DESCRIPCION, CLIENTE, PERIODICIDAD, ALTA, BAJA, RENOVACION, FACSERIE) "
                            "VALUES (1, :ID, :D, :C, 1, :R, :B, :R, 'F')"),
             {{"ID", id}, {"D", QStringLiteral("Suscripción %1").arg(id)}, {"C", cliente}, {"R", renovacion}, {"B", baja}});
        exec(QStringLiteral("INSERT INTO SUSCRIPCIONLINEA (EMPRESA, SUSCRIPCION, ID, SERVICIO, CANTIDAD, DESCUENTO, DESCRIPCION) "
                            "VALUES (1, :S, :S, 1, 3, 10, 'Cuota [mes]')"),
             {{"S", id}});
    }
    // Runs `accion` on the modal window once it is shown.
    static void alMostrar(std::function<void()> accion) { QTimer::singleShot(0, std::move(accion)); }

    // Declared before the session because the session is built from its connection. Destruction
    // runs the other way, so the connection outlives the session.
    testsupport::TestDatabase database;
    TContextoSesion sesion{database.connection(), database.connection()};
    ScriptedDialogs dialogs;
};

// Setting NOMBRE on the record is what fires the rule under test. The table goes through an empty,
// an equal and a different description, the last with both answers, and a final service is saved
// to see the result in the database.
TEST_F(SuscripcionesVentanas, NombreDelServicioPasaALaDescripcion)
{
    TfrmServiciosPrincipal w(sesion);
    TDModCatalogo& m = w.Modulo();
    struct Caso {
        const char* descripcion;
        int respuesta;   // 0: no question expected
        const char* esperada;
    } casos[] = {
        {"", 0, "Nuevo"},
        {"Nuevo", 0, "Nuevo"},
        {"Otra", 7, "Otra"},    // No keeps it
        {"Otra", 6, "Nuevo"},   // Yes replaces it
    };
    for (const Caso& c : casos) {
        // Emptied for each case, so that the count below covers this case's question alone.
        dialogs.shown.clear();
        if (c.respuesta) dialogs.answer(c.respuesta);
        m.Nuevo();
        // The description goes in before the name, since the rule compares the name being set with
        // the description already there.
        m.Registro().setValue("DESCRIPCION", QString::fromUtf8(c.descripcion));
        m.Registro().setValue("NOMBRE", QStringLiteral("Nuevo"));
        EXPECT_EQ(m.Registro().asString("DESCRIPCION"), QString::fromUtf8(c.esperada)) << c.descripcion << c.respuesta;
        EXPECT_EQ(dialogs.shown.size(), c.respuesta ? 1 : 0) << c.descripcion;
        // Drops the unsaved record, so the next case starts from a fresh one and nothing reaches
        // the table.
        m.Registro().cancel();
    }
    // The fixture inserted service 1 by hand, without the generator. Moved to 50, the generator
    // hands out numbers well clear of that row.
    exec("SET GENERATOR GEN_SERVICIO_ID TO 50");
    m.Nuevo();
    m.Registro().setValue("NOMBRE", QStringLiteral("Soporte"));
    m.Guardar();
    EXPECT_EQ(scalar("SELECT DESCRIPCION FROM SERVICIO WHERE NOMBRE = 'Soporte'").toString(), QStringLiteral("Soporte"));
}

TEST_F(SuscripcionesVentanas, NuevaCanceladaNoDejaNadaYAceptadaGuardaLineas)
{
    {
        TfrmSuscripcion w(sesion);
        dialogs.answer(6);   // yes, drop it
        // Nuevo() does not return until its window closes, so the action has to be queued before
        // the call. The zero timer then fires inside the window's own event loop.
        alMostrar([&] {
            w.cancelar->click();
            // If the click did not close the window, Nuevo() would never return and the run would
            // hang. The failure is noted and the window is closed by force.
            if (w.isVisible()) {
                ADD_FAILURE() << "the window stayed open";
                w.done(QDialog::Rejected);
            }
        });
        EXPECT_FALSE(w.Nuevo());
    }
    EXPECT_EQ(entero("SELECT COUNT(*) FROM SUSCRIPCION"), 0);

    TfrmSuscripcion w(sesion);
    QVariant id;
    alMostrar([&] {
        TdmSuscripcion& dm = w.Modulo();
        // The new record has its ID before anything is saved. It is kept outside the lambda to be
        // compared with the key the window reports once accepted.
        id = dm.Suscripcion().value("ID");
        dm.Suscripcion().setValue("DESCRIPCION", QStringLiteral("Mantenimiento"));
        dm.Suscripcion().setValue("CLIENTE", 7);
        dm.Suscripcion().setValue("PERIODICIDAD", 1);
        // Line fields are set between this call and DesactivaEdicionLineas(true), which ends the
        // line edit keeping what was entered: the line is found in the table afterwards.
        w.ActivaEdicionLineas(true);
        dm.Lineas().setValue("SERVICIO", 1);   // empty description: takes the service's
        dm.Lineas().setValue("CANTIDAD", QVariant::fromValue(Currency::fromInt(3)));
        dm.Lineas().setValue("DESCUENTO", QVariant::fromValue(Currency::fromInt(10)));
        // 3 × 10 = 30, less 10 % = 27. The record has the total as soon as the fields are set,
        // before the line is saved.
        EXPECT_EQ(dm.Lineas().asCurrency("TOTAL"), Currency::fromInt(27));
        w.DesactivaEdicionLineas(true);
        w.aceptar->click();
        if (w.isVisible()) {
            ADD_FAILURE() << "the window stayed open";
            w.done(QDialog::Rejected);
        }
    });
    ASSERT_TRUE(w.Nuevo());
    EXPECT_EQ(w.Clave.value("ID"), id);
    EXPECT_EQ(scalar(QStringLiteral("SELECT DESCRIPCION FROM SUSCRIPCION WHERE ID = %1").arg(id.toInt())).toString(),
              QStringLiteral("Mantenimiento"));
    EXPECT_EQ(scalar("SELECT DESCRIPCION FROM SUSCRIPCIONLINEA").toString(), QStringLiteral("Alojamiento web"));

    // The list's base: 3 × 10 less 10 %; a line whose service is gone adds nothing.
    exec(QStringLiteral("INSERT INTO SUSCRIPCIONLINEA (EMPRESA, SUSCRIPCION, ID, SERVICIO, CANTIDAD) VALUES (1, %1, 999, 55, 4)").arg(id.toInt()));
    TfrmSuscripcionesPrincipal lista(sesion);
    // An assertion, because the next check reads row 0 and needs it to exist.
    ASSERT_EQ(lista.grid()->shownRowCount(), 1);
    EXPECT_EQ(lista.grid()->cellValue(0, "BASEIMPONIBLE").value<Currency>(), Currency::fromInt(27));
}

TEST_F(SuscripcionesVentanas, EliminarConYSinFacturas)
{
    const QDate hoy = reloj::hoy();
    suscripcion(1, 7, hoy);
    suscripcion(2, 7, hoy);
    // The SUSCRIPCION column of this invoice points at subscription 2, which is the only
    // difference between the two subscriptions.
    exec("INSERT INTO FACTURAS (EMPRESA, ANO, SERIE, NUMERO, SUSCRIPCION) VALUES (1, 2025, 'F', 1, 2)");
    TfrmSuscripcion w(sesion);
    dialogs.answer(7);   // No: nothing happens
    EXPECT_FALSE(w.Eliminar(1));
    EXPECT_EQ(entero("SELECT COUNT(*) FROM SUSCRIPCION WHERE ID = 1"), 1);
    dialogs.answer(6);
    EXPECT_TRUE(w.Eliminar(1));
    EXPECT_EQ(entero("SELECT COUNT(*) FROM SUSCRIPCION WHERE ID = 1"), 0);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM SUSCRIPCIONLINEA WHERE SUSCRIPCION = 1"), 0);
    dialogs.shown.clear();
    dialogs.answer(6);
    // A refused deletion returns true as well, so the result means that the question was answered
    // yes, not that the row is gone. The counts below show that both the subscription and its line
    // remain.
    EXPECT_TRUE(w.Eliminar(2));
    EXPECT_EQ(entero("SELECT COUNT(*) FROM SUSCRIPCION WHERE ID = 2"), 1);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM SUSCRIPCIONLINEA WHERE SUSCRIPCION = 2"), 1);
    // The first dialog is the confirmation and the second the refusal: the invoices are reported
    // after the user has said yes.
    ASSERT_EQ(dialogs.shown.size(), 2);
    EXPECT_EQ(dialogs.shown[1].text, QStringLiteral("La suscripción tiene facturas emitidas relacionadas, por lo que no puede ser eliminada."));
}

TEST_F(SuscripcionesVentanas, GestionColoresRenovarYFusionar)
{
    const QDate hoy = reloj::hoy();
    suscripcion(1, 7, hoy.addDays(10));              // due in 10 days: uncoloured
    suscripcion(2, 7, hoy.addDays(-3));              // overdue: red
    suscripcion(3, 8, hoy.addDays(-3), hoy.addDays(20));   // overdue, ends later: grey
    TfrmSuscripcionesGestion w(sesion);
    w.show();
    ASSERT_EQ(w.grid()->shownRowCount(), 3);
    // Keyed by ID, so the check does not depend on the order in which the grid lists the rows.
    QMap<int, QColor> colores;
    for (int f = 0; f < 3; ++f) colores[w.grid()->cellValue(f, "ID").toInt()] = w.grid()->rowStyle(f).background;
    EXPECT_FALSE(colores[1].isValid());
    EXPECT_EQ(colores[2], QColor(255, 153, 153));
    EXPECT_EQ(colores[3], QColor(170, 170, 170));

    // Subscriptions of two customers merged: an error, nothing invoiced.
    w.grid()->selectAll();
    // The selection holds subscriptions 1 and 2 of customer 7 and subscription 3 of customer 8,
    // which is enough to refuse the merge.
    w.fusionar->trigger();
    EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURAS"), 0);
    EXPECT_EQ(dialogs.shown.last().text, QStringLiteral("No se pueden renovar juntas suscripciones de distintos clientes."));

    // Renewing twice: one invoice; the second run reports the failure as one.
    auto seleccionaId = [&](int id) {
        // The rows were all selected for the merge, so the selection is emptied first. The row is
        // then looked up by ID, because a refresh may have moved it.
        w.grid()->clearSelection();
        for (int f = 0; f < w.grid()->shownRowCount(); ++f)
            if (w.grid()->cellValue(f, "ID").toInt() == id) w.grid()->selectRow(f);
    };
    seleccionaId(2);
    w.renovar->trigger();
    EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURAS WHERE SUSCRIPCION = 2"), 1);
    EXPECT_EQ(dialogs.shown.last().text, QStringLiteral("Se ha generado las facturas para las suscripciones seleccionadas."));
    // No longer due on the day: a second run invoices nothing.
    TRenovacionSuscripciones r(sesion);
    // Calls the renewal class directly, without the window. The count that follows stays at one,
    // so a repeated renewal adds no second invoice.
    EXPECT_FALSE(r.Renovar(2));
    EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURAS WHERE SUSCRIPCION = 2"), 1);
}

TEST_F(SuscripcionesVentanas, GestionEnLaEmpresaDeDemostracion)
{
    // The fixture's rows make way for the demo company, the company itself last because the others
    // carry its code.
    exec("DELETE FROM SERVICIO");
    exec("DELETE FROM PERIODICIDAD");
    exec("DELETE FROM CLIENTES");
    exec("DELETE FROM EMPRESAS");
    testsupport::llenaDemo(database.connection());
    // The session still holds the settings of the company just deleted, so they are read again.
    carga();
    exec("DELETE FROM SERVICIO");
    exec("INSERT INTO SERVICIO (EMPRESA, ID, NOMBRE, DESCRIPCION, PRECIO, TIPOIVA) VALUES (1, 1, 'Seguimiento GPS', 'Seguimiento GPS de la flota [mes] [año]', 45, 21)");
    // The demo's customer codes are not assumed; the subscriptions below count up from the lowest
    // one.
    const int primero = entero("SELECT MIN(CODIGO) FROM CLIENTES WHERE EMPRESA = 1");
    const char* descripciones[] = {"Seguimiento de contenedores", "Portal de clientes", "Alertas de llegada", "Archivo de albaranes",
                                   "Informes mensuales"};
    for (int i = 0; i < 5; ++i) {
        // For i = 0 to 4 the customers are the first, second, third, first and second, the
        // periodicities alternate 1 and 2, and the renewal dates fall at -6, -2, 2, 6 and 10 days
        // from today. The fourth row alone has an end date, 40 days ahead.
        exec(QStringLiteral("INSERT INTO SUSCRIPCION (EMPRESA, ID, DESCRIPCION, CLIENTE, PERIODICIDAD, ALTA, BAJA, RENOVACION, FACSERIE) "
                            "VALUES (1, :ID, :D, :C, :P, :A, :B, :R, 'F')"),
             {{"ID", i + 1}, {"D", QString::fromUtf8(descripciones[i])}, {"C", primero + i % 3}, {"P", 1 + i % 2},
              {"A", reloj::hoy().addMonths(-14)}, {"B", i == 3 ? QVariant(reloj::hoy().addDays(40)) : QVariant()},
              {"R", reloj::hoy().addDays(i * 4 - 6)}});
    }
    TfrmSuscripcionesGestion w(sesion);
    w.resize(1000, 360);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_GE(w.grid()->shownRowCount(), 4);
    w.grid()->resizeColumnsToContents();
    QTest::qWait(100);
    const QImage shot = w.grab().toImage();
    // An ordinary run writes to the temporary folder and leaves the source tree untouched; the
    // variable has to be set to replace the documentation's picture.
    const QString out = qEnvironmentVariableIsSet("VELMORA_UPDATE_SCREENSHOTS")
                            ? QStringLiteral(VELMORA_SOURCE_DIR "/docs/screenshots/suscripciones.png")
                            : QDir::temp().filePath(QStringLiteral("suscripciones.png"));
    // QImage::save() does not create folders, so the target folder is made first.
    QDir().mkpath(QFileInfo(out).absolutePath());
    EXPECT_TRUE(shot.save(out));
}

} // namespace
