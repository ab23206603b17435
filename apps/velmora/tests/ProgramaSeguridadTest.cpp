// The demo company under the internal security, as an office administrator starts with it: the
// first administrator logs in, opens "Usuarios", creates a user in a group and grants and revokes
// permissions that the menus and a list window follow.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "apps/velmora/tests/ProgramaDemo.h"
#include "core/CatalogoPermisos.h"
#include "core/Configuracion.h"
#include "core/ui/Login.h"
#include "core/ui/Principal.h"
#include "core/ui/SeguridadVentanas.h"
#include "widgets/GridView.h"

namespace {

void escribe(QLineEdit* e, const QString& texto)
{
    e->clear();
    QTest::keyClicks(e, texto);
}

// The demo company with the configuration store saying "Interno".
class ProgramaSeguridad : public ProgramaDemo {
protected:
    void SetUp() override
    {
        QFile ini(programa.filePath(QStringLiteral("Velmora.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Seguridad]\r\nModo=Interno\r\n");
        ini.close();
        InicializaConfiguracion(programa.path());
        ProgramaDemo::SetUp();
    }
    void TearDown() override
    {
        CierraConfiguracion();
        ProgramaDemo::TearDown();
    }

    // Logs in through the login window; true when accepted.
    bool login(const QString& usuario, const QString& clave)
    {
        TfrmLogin d(*seguridad);
        d.show();
        escribe(d.edtUsuario, usuario);
        escribe(d.edtClave, clave);
        QTest::mouseClick(d.btnAceptar, Qt::LeftButton);
        return d.result() == QDialog::Accepted;
    }

    QTemporaryDir programa;
};

int fila(const widgets::GridView* g, const QString& campo, const QString& valor)
{
    for (int r = 0; r < g->model()->rowCount(); ++r)
        if (g->cellValue(r, campo).toString() == valor) return r;
    return -1;
}

} // namespace

TEST_F(ProgramaSeguridad, TheFirstAdministratorGrantsAndRevokesWhatAUserSees)
{
    ASSERT_EQ(seguridad->ModoSeguridad(), TModoSeguridad::msInterno);
    EXPECT_FALSE(login(QStringLiteral("admin"), QStringLiteral("mala")));
    EXPECT_EQ(dialogs.texts(), QStringList{TdmSeguridad::kLoginIncorrecto});
    dialogs.shown.clear();
    ASSERT_TRUE(login(kAdministradorInicial, tools::demoPassword(kAdministradorInicial))) << dialogs.texts().join('|').toStdString();

    TfrmPrincipal p(seguridad.get(), perfil.get());
    p.show();
    const auto visible = [&p](const char* n) { return p.Accion(QString::fromLatin1(n))->isVisible(); };
    const auto menu = [&p](const char* n) { return p.menuBar()->findChild<QMenu*>(QString::fromLatin1(n))->menuAction()->isVisible(); };
    // The administrator reaches every administration item.
    for (const char* n : {"MnuUsuarios", "MnuCopiaSeguridad", "MnuImportarXLS", "MnuClientes", "MnuViajesConfiguracion"})
        EXPECT_TRUE(visible(n)) << n;
    for (const char* n : {"MnuTransportes", "MnuVentas", "MnuCompras"}) EXPECT_TRUE(menu(n)) << n;

    p.Accion(QStringLiteral("MnuUsuarios"))->trigger();
    auto* w = p.findChild<TfrmSeguridadOpciones*>();
    ASSERT_NE(w, nullptr);
    // A user and a group without permissions, the user in the group.
    escribe(w->usuario, QStringLiteral("lucia"));
    w->nombre->setText(QStringLiteral("Lucía Martí"));
    escribe(w->clave, QStringLiteral("Lucia-2026"));
    escribe(w->confirmacion, QStringLiteral("Lucia-2026"));
    QTest::mouseClick(w->anadirUsuario, Qt::LeftButton);
    w->paginas->setCurrentIndex(1);
    escribe(w->grupo, QStringLiteral("Consulta"));
    QTest::mouseClick(w->anadirGrupo, Qt::LeftButton);
    w->paginas->setCurrentIndex(2);
    w->miembroUsuario->setCurrentText(QStringLiteral("lucia"));
    w->miembroGrupo->setCurrentText(QStringLiteral("Consulta"));
    QTest::mouseClick(w->anadirMiembro, Qt::LeftButton);
    EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('|').toStdString();

    const auto concede = [&](const char* permiso, bool si) {
        w->paginas->setCurrentIndex(1);
        const int g = fila(w->gridGrupos, QStringLiteral("GROUPNAME"), QStringLiteral("Consulta"));
        ASSERT_GE(g, 0);
        w->gridGrupos->setCurrentIndex(w->gridGrupos->model()->index(g, 0));
        if (si) {
            ASSERT_GE(w->permiso->findText(QString::fromLatin1(permiso)), 0) << "the catalogue offers " << permiso;
            w->permiso->setCurrentText(QString::fromLatin1(permiso));
            QTest::mouseClick(w->concederPermiso, Qt::LeftButton);
        } else {
            const int r = fila(w->gridPermisos, QStringLiteral("PERMISSION"), QString::fromLatin1(permiso));
            ASSERT_GE(r, 0) << permiso;
            w->gridPermisos->setCurrentIndex(w->gridPermisos->model()->index(r, 0));
            QTest::mouseClick(w->retirarPermiso, Qt::LeftButton);
        }
    };
    // What the new user sees at each login: the "Clientes" item and the carriers list's "Nuevo".
    const auto comprueba = [&](bool concedido) {
        SCOPED_TRACE(concedido);
        ASSERT_TRUE(login(QStringLiteral("lucia"), QStringLiteral("Lucia-2026")));
        EXPECT_EQ(visible("MnuClientes"), concedido);
        EXPECT_EQ(visible("TbClientes"), concedido);
        EXPECT_TRUE(visible("MnuTransportistas")) << "not under MantenimientosAdmin";
        EXPECT_FALSE(visible("MnuUsuarios"));
        p.Accion(QStringLiteral("MnuTransportistas"))->trigger();
        QWidget* lista = p.DevuelveChild(QStringLiteral("frmTransportistasPrincipal"));
        ASSERT_NE(lista, nullptr);
        for (const char* a : {"actNuevo", "actExportar", "actListado"}) {
            auto* accion = lista->findChild<QAction*>(QString::fromLatin1(a));
            ASSERT_NE(accion, nullptr) << a;
            EXPECT_EQ(accion->isEnabled(), concedido) << a;
        }
        lista->parentWidget()->close();
        QCoreApplication::processEvents();
    };

    comprueba(false);
    concede("MantenimientosAdmin", true);
    concede("TransportistasAdmin", true);
    comprueba(true);
    concede("MantenimientosAdmin", false);
    concede("TransportistasAdmin", false);
    comprueba(false);
    EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('|').toStdString();
    w->close();
    p.close();
}
