// Trips through the program's own assembly on the demo company: deleting a trip unlinks its
// received Portic messages, and the trip list's printing, e-mail and invoicing actions run over a
// selected trip without failing.
#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include "apps/velmora/tests/ProgramaDemo.h"
#include "output/ui/VelRavePreview.h"
#include "testsupport/TestDatabase.h"
#include "trips/DModViajes.h"
#include "trips/ui/ViajesPrincipal.h"

namespace {

class ViajesPrograma : public ProgramaDemo {
protected:
    QVariant scalar(const QString& sql, const QVariantMap& p = {}) { return testsupport::scalar(database.connection(), sql, p); }
    void exec(const QString& sql, const QVariantMap& p = {}) { testsupport::exec(database.connection(), sql, p); }
    // A trip of the demo company without invoices.
    std::pair<int, int> viajeSinFacturas()
    {
        const QString donde = QStringLiteral(
            "FROM VIAJES V WHERE V.EMPRESA = 1 AND COALESCE(V.FACTURAS, '') = '' AND COALESCE(V.FACTURASRECIBIDAS, '') = '' "
            "AND NOT EXISTS (SELECT 1 FROM VIAJESLINEAS L WHERE L.EMPRESA = V.EMPRESA AND L.ANO = V.ANO AND L.CODVIAJE = V.CODIGO "
            "AND (L.FACTURANUMERO IS NOT NULL OR L.FACRECNUMERO IS NOT NULL))");
        const int ano = scalar(QStringLiteral("SELECT MAX(V.ANO) ") + donde).toInt();
        const int codigo = scalar(QStringLiteral("SELECT MAX(V.CODIGO) ") + donde + QStringLiteral(" AND V.ANO = :A"), {{"A", ano}}).toInt();
        return {ano, codigo};
    }
};

// Closes every modal window that comes up while alive, so that an action waiting on the user
// does not hold the test.
class CierraModales {
public:
    // `lista` is the window under test, which stays.
    explicit CierraModales(QWidget* lista)
    {
        timer_.setInterval(50);
        QObject::connect(&timer_, &QTimer::timeout, [this, lista] {
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                ++cerradas;
                d->reject();
            }
            // A preview or an e-mail window waits until it is closed.
            for (QWidget* t : QApplication::topLevelWidgets())
                if (t != lista && t->isVisible() && (qobject_cast<TFormVelRavePreview*>(t) || t->inherits("QMainWindow"))) {
                    ++cerradas;
                    t->close();
                }
        });
        timer_.start();
    }
    int cerradas = 0;

private:
    QTimer timer_;
};

TEST_F(ViajesPrograma, EliminarUnViajeDevuelveSusMensajesPorticAPendientes)
{
    const auto [ano, codigo] = viajeSinFacturas();
    ASSERT_GT(codigo, 0);
    const int id = scalar(QStringLiteral("SELECT COALESCE(MAX(ID), 0) + 1 FROM PORTICRECIBIDO")).toInt();
    exec(QStringLiteral("INSERT INTO PORTICRECIBIDO (ID, ESTADO, TIPO, VIAJEEMPRESA, VIAJEANO, VIAJECODIGO) VALUES (:I, 2, 'IFTMIN', 1, :A, :C)"),
         {{"I", id}, {"A", ano}, {"C", codigo}});
    {
        TDMViajes viajes(dm.Contexto());
        ASSERT_TRUE(viajes.AbreViaje(ano, codigo));
        ASSERT_TRUE(viajes.EliminaViaje());
    }
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM VIAJES WHERE EMPRESA = 1 AND ANO = :A AND CODIGO = :C"), {{"A", ano}, {"C", codigo}}).toInt(), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT ESTADO FROM PORTICRECIBIDO WHERE ID = :I"), {{"I", id}}).toInt(), 1);
    EXPECT_TRUE(scalar(QStringLiteral("SELECT VIAJECODIGO FROM PORTICRECIBIDO WHERE ID = :I"), {{"I", id}}).isNull());
    EXPECT_TRUE(scalar(QStringLiteral("SELECT VIAJEANO FROM PORTICRECIBIDO WHERE ID = :I"), {{"I", id}}).isNull());
}

TEST_F(ViajesPrograma, LaListaImprimeEnviaYFacturaElViajeElegido)
{
    const auto [ano, codigo] = viajeSinFacturas();
    ASSERT_GT(codigo, 0);
    trips::TfrmViajesPrincipal w(dm.Contexto());
    w.show();
    ASSERT_TRUE(w.LocalizaViaje(ano, codigo));
    ASSERT_FALSE(w.ViajesSeleccionados().isEmpty());
    for (QAction* a : {w.imprimirViajes, w.email, w.facturar}) {
        SCOPED_TRACE(a->text().toStdString());
        EXPECT_TRUE(a->isEnabled()) << "installed by the program";
        CierraModales cierra(&w);
        a->trigger();
        QApplication::processEvents();
    }
    // The list is still usable afterwards.
    EXPECT_TRUE(w.LocalizaViaje(ano, codigo));
}

} // namespace
