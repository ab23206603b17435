#include "core/ui/Principal.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QToolBar>

#include "core/Configuracion.h"
#include "core/DModPrincipal.h"
#include "core/Mensajes.h"
#include "core/Registro.h"
#include "platform/Registry.h"
#include "platform/Version.h"

namespace {
TfrmPrincipal* instance = nullptr;
}

TfrmPrincipal* FrmPrincipal() { return instance; }

TfrmPrincipal::TfrmPrincipal(QWidget* parent) : QMainWindow(parent), filtro_(new FiltroMensajesDiferidos(this))
{
    instance = this;
    setObjectName(QStringLiteral("frmPrincipal"));
    setWindowTitle(QStringLiteral("Velmora"));
    resize(1280, 800);
    AreaTrabajo = new QMdiArea(this);
    AreaTrabajo->setObjectName(QStringLiteral("AreaTrabajo"));
    AreaTrabajo->setBackground(QColor(0xe8, 0xec, 0xf1));
    setCentralWidget(AreaTrabajo);

    QMenu* archivo = menuBar()->addMenu(QStringLiteral("&Archivo"));
    QAction* salir = archivo->addAction(QStringLiteral("&Salir"));
    connect(salir, &QAction::triggered, this, &QWidget::close);
    QMenu* ver = menuBar()->addMenu(QStringLiteral("&Ver"));
    actBarraHerramientas = ver->addAction(QStringLiteral("Barra de herramientas"));
    actBarraHerramientas->setCheckable(true);
    QToolBar* barra = addToolBar(QStringLiteral("Barra de herramientas"));
    barra->setObjectName(QStringLiteral("BarraHerramientas"));
    barra->addAction(salir);
    connect(actBarraHerramientas, &QAction::toggled, barra, &QToolBar::setVisible);
    QMenu* ventanas = menuBar()->addMenu(QStringLiteral("Ve&ntanas"));
    ventanas->addAction(QStringLiteral("&Cascada"), AreaTrabajo, &QMdiArea::cascadeSubWindows);
    ventanas->addAction(QStringLiteral("&Mosaico"), AreaTrabajo, &QMdiArea::tileSubWindows);
    QMenu* ayuda = menuBar()->addMenu(QStringLiteral("A&yuda"));
    ayuda->addAction(QStringLiteral("&Acerca de Velmora"), this, [this] {
        QMessageBox::about(this, QStringLiteral("Velmora"),
                           QStringLiteral("Velmora\nVersión %1").arg(platform::programVersion()));
    });

    QString bd;
    if (TDMPrincipal* dm = DMPrincipal())
        bd = dm->IBCTransportes.isOpen() ? dm->IBCTransportes.params().connectionString() : dm->Configuracion.CadenaConexion();
    statusBar()->addPermanentWidget(new QLabel(QStringLiteral("Base de datos: ") + bd, this));

    CargaPreferencias();
    barra->setVisible(actBarraHerramientas->isChecked());
    // Deferred notices are shown from here on.
    qApp->installEventFilter(filtro_);
}

TfrmPrincipal::~TfrmPrincipal()
{
    qApp->removeEventFilter(filtro_);
    if (instance == this) instance = nullptr;
}

QWidget* TfrmPrincipal::DevuelveChild(const QString& nombre) const
{
    for (QMdiSubWindow* w : AreaTrabajo->subWindowList())
        if (w->widget() && w->widget()->objectName().compare(nombre, Qt::CaseInsensitive) == 0)
            return w->widget();
    return nullptr;
}

QWidget* TfrmPrincipal::BuscarChildren(const QString& nombre)
{
    for (QMdiSubWindow* w : AreaTrabajo->subWindowList()) {
        if (w->widget() && w->widget()->objectName().compare(nombre, Qt::CaseInsensitive) == 0) {
            if (w->isMinimized()) w->showNormal();
            AreaTrabajo->setActiveSubWindow(w);
            return w->widget();
        }
    }
    return nullptr;
}

void TfrmPrincipal::MuestraChild(QWidget* child)
{
    QMdiSubWindow* sub = AreaTrabajo->addSubWindow(child);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    child->show();
}

void TfrmPrincipal::CargaPreferencias()
{
    const platform::Registry user(platform::Registry::Root::CurrentUser);
    if (!user.error().isEmpty()) {
        // Defaults apply; the file is left as it is (and is not written at exit).
        RegistraMensaje(NivelRegistro::Aviso, QStringLiteral("No se leen las preferencias del usuario: ") + user.error());
        return;
    }
    actBarraHerramientas->setChecked(user.readBool(KeyInicial + QStringLiteral("\\Ver"), QStringLiteral("MenuBar"), false));
}

void TfrmPrincipal::GuardaPreferencias()
{
    try {
        platform::Registry user(platform::Registry::Root::CurrentUser);
        if (!user.error().isEmpty()) {
            RegistraMensaje(NivelRegistro::Aviso, QStringLiteral("No se guardan las preferencias del usuario: ") + user.error());
            return;
        }
        user.writeBool(KeyInicial + QStringLiteral("\\Ver"), QStringLiteral("MenuBar"), actBarraHerramientas->isChecked());
    } catch (const std::exception& e) {
        MensajeError(QStringLiteral("No se pudieron guardar las preferencias: ") + QString::fromUtf8(e.what()), true);
    }
}

void TfrmPrincipal::closeEvent(QCloseEvent* e)
{
    GuardaPreferencias();
    // Children close last-opened first.
    const auto subs = AreaTrabajo->subWindowList(QMdiArea::CreationOrder);
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
        if (!(*it)->close()) {
            e->ignore();
            return;
        }
    }
    e->accept();
}
