// The "Vistas:" band of the trip, issued-invoice and received-invoice lists on the demo company:
// a view made from a changed layout comes back in a new window, is modified and deleted; other
// users and companies do not see it; nobody logged in hides the band; the buttons do nothing
// without a chosen view.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <functional>

#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "core/tests/ScriptedDialogs.h"
#include "sales/ui/FacturasPrincipal.h"
#include "testsupport/TestDatabase.h"
#include "testsupport/DemoEmpresa.h"
#include "tools/DemoGenerator.h"
#include "treasury/ui/FacturasAjenasPrincipal.h"
#include "trips/ui/ViajesPrincipal.h"
#include "widgets/GridView.h"
#include "widgets/GridViewsBand.h"
#include "widgets/ListWindow.h"
#include "widgets/Permission.h"

namespace {

struct Lista {
    const char* ventana;
    const char* rejilla;   // storage name of the list's grid
    std::function<widgets::ListWindow*(TContextoSesion&)> crea;
};

void PrintTo(const Lista& l, std::ostream* os) { *os << l.ventana; }

const Lista kListas[] = {
    {"frmViajesPrincipal", "frmViajesPrincipal.cxGrid", [](TContextoSesion& s) { return new trips::TfrmViajesPrincipal(s); }},
    {"frmFacturasPrincipal", "frmFacturasPrincipal.cxvwFacturas", [](TContextoSesion& s) { return new sales::TfrmFacturasPrincipal(s); }},
    {"frmFacturasAjenasPrincipal", "frmFacturasAjenasPrincipal.cxvwFacRecibidas",
     [](TContextoSesion& s) { return new treasury::TfrmFacturasAjenasPrincipal(s); }},
};

class VistasListas : public ::testing::TestWithParam<Lista> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(hogar.isValid());
        qputenv("XDG_CONFIG_HOME", hogar.path().toUtf8());
        testsupport::llenaDemo(database.connection());
        testsupport::exec(database.connection(),
                          "UPDATE OR INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (2, 'Otra') MATCHING (CODIGO)");
        empresa(1);
        sesion.Usuario = 7;
        sesion.ModoSeguridad = TModoSeguridad::msInterno;
        widgets::setPermissionSession(&sesion);
    }
    void TearDown() override
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!w->parentWidget() && w->windowType() != Qt::Popup) w->deleteLater();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        widgets::setPermissionSession(nullptr);
        qunsetenv("XDG_CONFIG_HOME");
    }
    void empresa(int codigo) { sesion.EstableceEmpresa(LeeAjustesEmpresa(database.connection(), codigo)); }
    // A new list window, shown (its stored layout restored).
    widgets::ListWindow* abre()
    {
        widgets::ListWindow* w = GetParam().crea(sesion);
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->resize(1200, 500);
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
        return w;
    }
    static widgets::GridViewsBand* banda(widgets::ListWindow* w) { return w->findChild<widgets::GridViewsBand*>("pnlVistas"); }
    static QStringList nombres(widgets::GridViewsBand* b)
    {
        QStringList r;
        for (int i = 0; i < b->combo->count(); ++i) r << b->combo->itemText(i);
        return r;
    }
    // Chooses a view as the user does (by name; "" for none).
    static void elige(widgets::GridViewsBand* b, const QString& nombre)
    {
        const int i = b->combo->findText(nombre);
        ASSERT_GE(i, 0) << nombre.toStdString();
        b->combo->setCurrentIndex(i);
        emit b->combo->activated(i);
    }
    // Fields of the shown columns in their order.
    static QStringList visibles(const widgets::GridView* g)
    {
        QStringList r;
        const QHeaderView* h = g->horizontalHeader();
        for (int v = 0; v < h->count(); ++v) {
            const int c = h->logicalIndex(v);
            if (!g->isColumnHidden(c)) r << g->records()->fieldDef(c).name;
        }
        return r;
    }
    int vistas(const QString& condicion = QStringLiteral("1 = 1"))
    {
        return testsupport::scalar(database.connection(), QStringLiteral("SELECT COUNT(*) FROM USUARIOGRIDVIEW WHERE ") + condicion).toInt();
    }

    QTemporaryDir hogar;
    testsupport::TestDatabase database;
    TContextoSesion sesion{database.connection(), database.connection()};
    ScriptedDialogs dialogs;
};

TEST_P(VistasListas, CreaCargaModificaYElimina)
{
    const QString rejilla = QString::fromLatin1(GetParam().rejilla);
    widgets::ListWindow* w = abre();
    widgets::GridViewsBand* b = banda(w);
    ASSERT_TRUE(b);
    EXPECT_EQ(w->viewsBand(), b);
    EXPECT_FALSE(b->isHidden());
    EXPECT_EQ(w->grid()->storageName(), rejilla);
    EXPECT_EQ(b->storageName(), rejilla);
    EXPECT_EQ(b->combo->objectName(), QStringLiteral("cbVistas"));
    const struct {
        QToolButton* boton;
        const char *nombre, *pista;
    } botones[] = {{b->crear, "btnCrearVista", "Crear nueva vista"},
                   {b->modificar, "btnModificarVista", "Modificar vista seleccionada"},
                   {b->eliminar, "btnEliminarVista", "Eliminar vista seleccionada"}};
    for (const auto& x : botones) {
        EXPECT_EQ(x.boton->objectName(), QString::fromLatin1(x.nombre));
        EXPECT_EQ(x.boton->toolTip(), QString::fromUtf8(x.pista));
    }
    EXPECT_EQ(nombres(b), QStringList{QString()});

    // No view chosen: modify and delete do nothing, and ask nothing.
    b->modificar->click();
    b->eliminar->click();
    EXPECT_EQ(vistas(), 0);
    EXPECT_TRUE(dialogs.asked.isEmpty());

    // A shown column hidden and another moved to the front, stored as a new view.
    widgets::GridView* g = w->grid();
    const QStringList porDefecto = visibles(g);
    ASSERT_GE(porDefecto.size(), 4);
    const QString oculta = porDefecto[1], primera = porDefecto[3];
    g->setColumnHidden(g->columnOf(oculta), true);
    g->horizontalHeader()->moveSection(g->horizontalHeader()->visualIndex(g->columnOf(primera)), 0);
    const QStringList enVista = visibles(g);
    ASSERT_EQ(enVista.first(), primera);
    ASSERT_FALSE(enVista.contains(oculta));
    dialogs.textInputs.push_back(QStringLiteral("Mi vista"));
    b->crear->click();
    EXPECT_EQ(dialogs.asked, QStringList{QStringLiteral("Nombre de la vista")});
    EXPECT_EQ(vistas(QStringLiteral("EMPRESA = 1 AND USERID = 7 AND VISTA = 'Mi vista' AND GRID = '%1'").arg(rejilla)), 1);
    EXPECT_EQ(nombres(b), (QStringList{QString(), QStringLiteral("Mi vista")}));
    EXPECT_EQ(b->combo->currentText(), QStringLiteral("Mi vista"));

    // The window closes on the designed layout; a new one shows it until the view is chosen.
    g->restoreDefaultLayout();
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    w = abre();
    b = banda(w);
    g = w->grid();
    EXPECT_EQ(visibles(g), porDefecto);
    EXPECT_EQ(nombres(b), (QStringList{QString(), QStringLiteral("Mi vista")}));
    elige(b, QStringLiteral("Mi vista"));
    EXPECT_EQ(visibles(g), enVista);
    // None chosen: the layout as designed again.
    elige(b, QString());
    EXPECT_EQ(visibles(g), porDefecto);

    // Modified: the hidden column shown again, stored over the chosen view.
    elige(b, QStringLiteral("Mi vista"));
    g->setColumnHidden(g->columnOf(oculta), false);
    const QStringList modificada = visibles(g);
    b->modificar->click();
    EXPECT_EQ(vistas(), 1);
    EXPECT_EQ(b->currentView(), 1);
    g->restoreDefaultLayout();
    elige(b, QStringLiteral("Mi vista"));
    EXPECT_EQ(visibles(g), modificada);
    EXPECT_EQ(visibles(g).first(), primera);
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Another user and another company list nothing.
    sesion.Usuario = 8;
    w = abre();
    EXPECT_EQ(nombres(banda(w)), QStringList{QString()});
    w->close();
    sesion.Usuario = 7;
    empresa(2);
    w = abre();
    EXPECT_EQ(nombres(banda(w)), QStringList{QString()});
    w->close();
    empresa(1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Deleted: the row goes and the list is read again.
    w = abre();
    b = banda(w);
    elige(b, QStringLiteral("Mi vista"));
    b->eliminar->click();
    EXPECT_EQ(vistas(), 0);
    EXPECT_EQ(nombres(b), QStringList{QString()});
    EXPECT_EQ(b->currentView(), 0);
    w->close();
}

TEST_P(VistasListas, SinUsuarioNoHayVistas)
{
    sesion.Usuario = -1;
    widgets::ListWindow* w = abre();
    ASSERT_TRUE(banda(w));
    EXPECT_TRUE(banda(w)->isHidden());
    w->close();
}

TEST_P(VistasListas, NombreCortoRechazado)
{
    widgets::ListWindow* w = abre();
    widgets::GridViewsBand* b = banda(w);
    dialogs.textInputs.push_back(QStringLiteral("Ruta"));
    b->crear->click();
    EXPECT_EQ(vistas(), 0);
    EXPECT_EQ(nombres(b), QStringList{QString()});
    EXPECT_EQ(MensajePendienteActual().texto,
              QStringLiteral("Ha ocurrido un error:\r\nLa vista debe tener un nombre de más de 4 carateres."));
    w->close();
}

INSTANTIATE_TEST_SUITE_P(Listas, VistasListas, ::testing::ValuesIn(kListas),
                         [](const ::testing::TestParamInfo<Lista>& i) { return std::string(i.param.ventana); });

} // namespace
