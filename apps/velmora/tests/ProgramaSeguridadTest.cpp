// The demo company under the internal security, as an office administrator starts with it: the
// first administrator logs in, opens "Usuarios", creates a user in a group and grants and revokes
// permissions that the menus and a list window follow.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFormLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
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
#include "masterdata/ui/VentanasAgenda.h"
#include "tools/DemoGenerator.h"
#include "widgets/DateBox.h"
#include "widgets/GridView.h"
#include "widgets/WindowRegistry.h"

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

// Under security the task window shows whose task it is: the agenda's administrators choose the
// user ("Usuario:") and read who made it ("Creada por:"); every other user marks it private
// ("Tarea privada"): his own, or nobody's (everybody sees it).
TEST_F(ProgramaSeguridad, TheTaskWindowShowsItsUserToAdministratorsAndThePrivateFlagToUsers)
{
    const auto id = [this](const char* login) {
        return testsupport::scalar(database.connection(), QStringLiteral("SELECT USERID FROM SEGURIDADUSERS WHERE LOGINNAME = '%1'")
                                                              .arg(QLatin1String(login)))
            .toInt();
    };
    TfrmPrincipal p(seguridad.get(), perfil.get());
    p.show();
    // The task window of a new task, from the agenda list of the menu.
    const auto nuevaTarea = [&p]() -> masterdata::TfrmTarea* {
        p.Accion(QStringLiteral("MnuAgenda"))->trigger();
        auto* l = qobject_cast<masterdata::TfrmAgendaPrincipal*>(p.DevuelveChild(QStringLiteral("frmAgendaPrincipal")));
        if (!l) return nullptr;
        l->nuevo->trigger();
        QApplication::processEvents();
        return qobject_cast<masterdata::TfrmTarea*>(widgets::openWindow(QStringLiteral("frmTarea")));
    };
    const auto etiquetas = [](masterdata::TfrmTarea& t) {
        QStringList r;
        for (int i = 0; i < t.form()->rowCount(); ++i)
            if (QLayoutItem* it = t.form()->itemAt(i, QFormLayout::LabelRole); it && qobject_cast<QLabel*>(it->widget()))
                r << static_cast<QLabel*>(it->widget())->text();
        return r;
    };
    const auto cierraTodo = [&p] {
        for (QMdiSubWindow* w : p.AreaTrabajo->subWindowList()) w->close();
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };

    // The administrator (he holds "AgendaAdmin").
    ASSERT_TRUE(login(kAdministradorInicial, tools::demoPassword(kAdministradorInicial))) << dialogs.texts().join('|').toStdString();
    masterdata::TfrmTarea* t = nuevaTarea();
    ASSERT_TRUE(t);
    EXPECT_TRUE(etiquetas(*t).contains(QStringLiteral("Usuario:")));
    EXPECT_TRUE(etiquetas(*t).contains(QStringLiteral("Creada por:")));
    ASSERT_TRUE(t->usuario && t->creador);
    EXPECT_EQ(t->privada, nullptr);
    EXPECT_EQ(t->usuario->currentText(), QStringLiteral("Administrador")) << "a new task is its maker's";
    EXPECT_EQ(t->creador->text(), QStringLiteral("Administrador"));
    EXPECT_GE(t->usuario->findText(QStringLiteral("Vicente Blasco")), 0) << "the enabled users";
    {
        const QString out = qEnvironmentVariableIsSet("VELMORA_UPDATE_SCREENSHOTS")
                                ? QStringLiteral(VELMORA_SOURCE_DIR "/docs/screenshots/tarea-administrador.png")
                                : QDir::temp().filePath(QStringLiteral("tarea-administrador.png"));
        EXPECT_TRUE(t->grab().toImage().save(out)) << out.toStdString();
    }
    t->findChild<QDateEdit*>(QStringLiteral("FECHA"))->setDate(QDate(2026, 7, 1));
    t->tipo->setCurrentIndex(t->tipo->findText(QStringLiteral("General")));
    QTest::keyClick(t->usuario, Qt::Key_Delete);
    EXPECT_EQ(t->usuario->currentIndex(), -1) << "Delete empties the user";
    t->usuario->setCurrentIndex(t->usuario->findText(QStringLiteral("Vicente Blasco")));
    dialogs.shown.clear();
    t->aceptar->click();
    QApplication::processEvents();
    EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('|').toStdString();
    const QString ultima = QStringLiteral("SELECT FIRST 1 %1 FROM TAREAS WHERE EMPRESA = 1 ORDER BY CODIGO DESC");
    EXPECT_EQ(testsupport::scalar(database.connection(), ultima.arg(QStringLiteral("USUARIO"))).toInt(), id("trafico1"));
    EXPECT_EQ(testsupport::scalar(database.connection(), ultima.arg(QStringLiteral("USUARIOCREADOR"))).toInt(), id("admin"));
    cierraTodo();

    // A traffic clerk (without it).
    ASSERT_TRUE(login(QStringLiteral("trafico2"), tools::demoPassword(QStringLiteral("trafico2")))) << dialogs.texts().join('|').toStdString();
    for (const bool privada : {true, false}) {
        SCOPED_TRACE(privada);
        t = nuevaTarea();
        ASSERT_TRUE(t);
        EXPECT_FALSE(etiquetas(*t).contains(QStringLiteral("Usuario:")));
        EXPECT_FALSE(etiquetas(*t).contains(QStringLiteral("Creada por:")));
        EXPECT_EQ(t->usuario, nullptr);
        ASSERT_TRUE(t->privada);
        EXPECT_EQ(t->privada->text(), QStringLiteral("Tarea privada"));
        EXPECT_TRUE(t->privada->isChecked()) << "a new task is its maker's";
        t->findChild<QDateEdit*>(QStringLiteral("FECHA"))->setDate(QDate(2026, 7, 2));
        t->tipo->setCurrentIndex(t->tipo->findText(QStringLiteral("General")));
        if (!privada) t->privada->click();
        EXPECT_EQ(t->privada->isChecked(), privada);
        dialogs.shown.clear();
        t->aceptar->click();
        QApplication::processEvents();
        EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('|').toStdString();
        const QVariant usuario = testsupport::scalar(database.connection(), ultima.arg(QStringLiteral("USUARIO")));
        if (privada) EXPECT_EQ(usuario.toInt(), id("trafico2"));
        else EXPECT_TRUE(usuario.isNull()) << usuario.toString().toStdString();
        EXPECT_EQ(testsupport::scalar(database.connection(), ultima.arg(QStringLiteral("USUARIOCREADOR"))).toInt(), id("trafico2"));
        cierraTodo();
    }
    p.close();
}
