// The packages window of the logistics files (entry-date filter, delete) and the goods-in
// lines in stock.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>

#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/IDialogs.h"
#include "core/tests/ScriptedDialogs.h"
#include "logistics/ui/VentanasAlbaranes.h"
#include "logistics/ui/VentanasStock.h"
#include "testsupport/TestDatabase.h"
#include "widgets/Permission.h"
#include "widgets/WindowRegistry.h"
#include "base/Reloj.h"

using namespace logistics;

namespace {

// Drives two stock windows over a test database with one company, with scripted dialogs giving the
// user's answers. Each test inserts its first rows with plain SQL and only then opens the window,
// which is expected to list them at once. It then changes a filter, triggers an action or
// refreshes, and compares the model's rows and the tables with figures worked out from the
// inserted data. SetUp puts the company and the permission session in place before a window
// exists, and TearDown destroys the windows while both are still there.
class VentanasStock : public ::testing::Test {
protected:
    void SetUp() override
    {
        exec(QStringLiteral("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (1, 'Principal')"));
        sesion.EstableceEmpresa(LeeAjustesEmpresa(database.connection(), 1));
        widgets::setPermissionSession(&sesion);
    }
    void TearDown() override
    {
        // The windows were built on the session, so they have to go before the fixture's members
        // do. Popups and widgets with a parent are skipped.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!w->parentWidget() && w->windowType() != Qt::Popup) w->deleteLater();
        // No event loop runs between tests, so deleteLater alone would leave the windows pending;
        // sending the DeferredDelete events destroys them here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        widgets::setPermissionSession(nullptr);
    }
    void exec(const QString& sql) { testsupport::exec(database.connection(), sql); }
    int entero(const QString& sql) { return testsupport::scalar(database.connection(), sql).toInt(); }

    testsupport::TestDatabase database;
    // Declared after database, so it is destroyed before the connection it was given. Both
    // arguments are the same test connection.
    TContextoSesion sesion{database.connection(), database.connection()};
    ScriptedDialogs dialogs;
};

TEST_F(VentanasStock, BultosPorFechaDeEntradaYEliminar)
{
    const QDate hoy = reloj::hoy();
    const auto fichero = [&](int codigo, const QDate& entrada, int bultos) {
        exec(QStringLiteral("INSERT INTO LOGISTICA (EMPRESA, ANO, CODIGO, FECHAENTRADA) VALUES (1, 2024, %1, '%2')")
                 .arg(codigo).arg(entrada.toString(Qt::ISODate)));
        for (int l = 1; l <= bultos; ++l)
            exec(QStringLiteral("INSERT INTO LOGISTICABULTOS (EMPRESA, ANO, CODIGO, LINEA, ALMACEN, SECTOR, FILA) VALUES (1, 2024, %1, %2, 3, 'A', '7')")
                     .arg(codigo).arg(l));
    };
    fichero(1, hoy, 2);
    fichero(2, hoy.addDays(-10), 1);
    TfrmLogisticaPrincipal w(sesion);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Logistica"));
    EXPECT_EQ(w.model()->rowCount(), 2);   // entered within the last five days
    // Unchecking has to reload the list by itself: the two packages entered today plus the one of
    // ten days ago make three.
    w.filtrarFecha->setChecked(false);
    EXPECT_EQ(w.model()->rowCount(), 3);
    EXPECT_EQ(w.records()->value(QStringLiteral("UBICACION")).toString(), QStringLiteral("3-A7"));

    w.focusKey({{QStringLiteral("ANO"), 2024}, {QStringLiteral("CODIGO"), 1}, {QStringLiteral("LINEA"), 2}});
    dialogs.answer(idYes);
    w.eliminar->trigger();
    EXPECT_EQ(dialogs.shown.last().text, QStringLiteral("¿Esta seguro de querer borrar esta Gestión Logistica?"));
    EXPECT_EQ(entero(QStringLiteral("SELECT COUNT(*) FROM LOGISTICABULTOS")), 1);
    EXPECT_EQ(w.model()->rowCount(), 1);
}

TEST_F(VentanasStock, SoloLoPendiente)
{
    exec(QStringLiteral("INSERT INTO LOGISTICAALBENTRADA (EMPRESA, ANO, SERIE, CODIGO, FECHA) VALUES (1, 2024, 'E', 1, '2024-01-01')"));
    for (int c : {1, 2})
        exec(QStringLiteral("INSERT INTO LOGISTICAALBENTRADALINEAS (EMPRESA, CODIGO, ANOENTRADA, SERIEENTRADA, CODIGOENTRADA, CANTIDAD, IMPORTE) "
                            "VALUES (1, %1, 2024, 'E', 1, 4, 0)").arg(c));
    exec(QStringLiteral("INSERT INTO LOGISTICAALBSALIDALINEAS (EMPRESA, CODIGO, CODIGOLINEAENTRADA, CANTIDAD) VALUES (1, 1, 1, 4)"));
    exec(QStringLiteral("INSERT INTO LOGISTICAALBSALIDALINEAS (EMPRESA, CODIGO, CODIGOLINEAENTRADA, CANTIDAD) VALUES (1, 2, 2, 1)"));
    TfrmLogisticaBultosEnStock w(sesion);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Bultos en Stock"));
    ASSERT_EQ(w.model()->rowCount(), 1);
    EXPECT_EQ(w.records()->value(QStringLiteral("CANTIDADPENDIENTESALIDA")).value<Currency>(), Currency::fromInt(3));
    // What is left of a line taken out in part keeps its decimals, and is shown as a quantity.
    exec(QStringLiteral("INSERT INTO LOGISTICAALBENTRADALINEAS (EMPRESA, CODIGO, ANOENTRADA, SERIEENTRADA, CODIGOENTRADA, CANTIDAD, IMPORTE) "
                        "VALUES (1, 3, 2024, 'E', 1, 2.5, 0)"));
    exec(QStringLiteral("INSERT INTO LOGISTICAALBSALIDALINEAS (EMPRESA, CODIGO, CODIGOLINEAENTRADA, CANTIDAD) VALUES (1, 3, 3, 2.1)"));
    // The new line was inserted behind the window's back and needs a reload: 2.5 in less 2.1 out
    // leaves 0.4, displayed as "0,4".
    w.refresh();
    ASSERT_EQ(w.model()->rowCount(), 2);
    const int stock = w.grid()->columnOf(QStringLiteral("CANTIDADPENDIENTESALIDA"));
    const int codigo = w.grid()->columnOf(QStringLiteral("CODIGO"));
    QStringList pendientes;
    for (int r = 0; r < w.model()->rowCount(); ++r)
        pendientes << w.model()->index(r, codigo).data(Qt::EditRole).toString() + QLatin1Char(':') +
                          w.model()->index(r, stock).data(Qt::DisplayRole).toString();
    // Sorting the "code:pending" texts keeps the check independent of the order in which the
    // window lists its rows.
    pendientes.sort();
    EXPECT_EQ(pendientes, QStringList({QStringLiteral("2:3"), QStringLiteral("3:0,4")}));

    InstalaVentanasLogistica();
    for (const char* nombre : {"frmLogisticaPrincipal", "frmLogisticaBultosEnStock"})
        EXPECT_TRUE(bool(widgets::opener(QString::fromUtf8(nombre)))) << nombre;
}

} // namespace
