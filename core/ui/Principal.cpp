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
#include "core/Seguridad.h"
#include "core/DModPrincipal.h"
#include "core/EmpresaActual.h"
#include "core/Mensajes.h"
#include "core/Registro.h"
#include "core/ui/PerfilUsuario.h"
#include "core/ui/SeleccionEmpresa.h"
#include "core/ui/SeguridadVentanas.h"
#include "core/ui/UsuariosLogVentanas.h"
#include "platform/Registry.h"
#include "platform/Version.h"

namespace {
TfrmPrincipal* instance = nullptr;
}

TfrmPrincipal* FrmPrincipal() { return instance; }

TfrmPrincipal::TfrmPrincipal(QWidget* parent) : TfrmPrincipal(nullptr, nullptr, parent) {}

TfrmPrincipal::TfrmPrincipal(TdmSeguridad* seguridad, TdmSeguridadUserConfig* perfil, QWidget* parent)
    : QMainWindow(parent), filtro_(new FiltroMensajesDiferidos(this)), seguridad_(seguridad), perfil_(perfil)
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
    QMenu* empresa = menuBar()->addMenu(QStringLiteral("&Empresa"));
    actSeleccionarEmpresa = empresa->addAction(QStringLiteral("&Seleccionar"), this, &TfrmPrincipal::SeleccionarEmpresa);
    actSeleccionarEmpresa->setObjectName(QStringLiteral("MnuSeleccionarEmpresa"));
    QMenu* ver = menuBar()->addMenu(QStringLiteral("&Ver"));
    actBarraHerramientas = ver->addAction(QStringLiteral("Barra de herramientas"));
    actBarraHerramientas->setCheckable(true);
    QToolBar* barra = addToolBar(QStringLiteral("Barra de herramientas"));
    barra->setObjectName(QStringLiteral("BarraHerramientas"));
    barra->addAction(salir);
    barra->addAction(actSeleccionarEmpresa);
    connect(actBarraHerramientas, &QAction::toggled, barra, &QToolBar::setVisible);
    if (seguridad_) CreaMenuHerramientas(menuBar()->addMenu(QStringLiteral("&Herramientas")));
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

    if (TEmpresaActual* e = EmpresaActual()) {
        if (e->Sesion().EmpresaCodigo() >= 0) setWindowTitle(e->TituloVentana());
        connect(e, &TEmpresaActual::EmpresaCargada, this, [this, e] { setWindowTitle(e->TituloVentana()); });
    }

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
    if (TEmpresaActual* empresa = EmpresaActual()) empresa->GuardaUltimaEmpresa();
    e->accept();
}

void TfrmPrincipal::CreaMenuHerramientas(QMenu* herramientas)
{
    herramientas->setObjectName(QStringLiteral("MnuHerramientas"));
    actUsuarios = herramientas->addAction(QStringLiteral("Usuarios"), this, &TfrmPrincipal::Usuarios);
    actUsuarios->setObjectName(QStringLiteral("MnuUsuarios"));
    actCambiarClave = herramientas->addAction(QStringLiteral("Cambiar contraseña"), this, &TfrmPrincipal::CambiarClave);
    actCambiarClave->setObjectName(QStringLiteral("MnuCambiarClave"));
    actRegistroAccesos = herramientas->addAction(QStringLiteral("Registro de accesos"), this, &TfrmPrincipal::RegistroAccesos);
    actRegistroAccesos->setObjectName(QStringLiteral("MnuRegistroAccesos"));
    actCuotas = herramientas->addAction(QStringLiteral("Cuotas de almacenamiento"), this, &TfrmPrincipal::CuotasAlmacenamiento);
    actCuotas->setObjectName(QStringLiteral("MnuCuotas"));
    herramientas->addSeparator();
    QMenu* configuracion = herramientas->addMenu(QStringLiteral("Configuración"));
    configuracion->setObjectName(QStringLiteral("MnuConfiguracion"));
    actPerfilUsuario = configuracion->addAction(QStringLiteral("Perfil de usuario"), this, &TfrmPrincipal::PerfilUsuario);
    actPerfilUsuario->setObjectName(QStringLiteral("MnuPerfilUsuario"));
    // Set here only; company changes keep them.
    actCambiarClave->setVisible(seguridad_->ModoSeguridad() == TModoSeguridad::msInterno);
    actPerfilUsuario->setVisible(seguridad_->ModoSeguridad() != TModoSeguridad::msAbierto);
}

void TfrmPrincipal::Usuarios()
{
    TDMPrincipal* dm = DMPrincipal();
    if (!seguridad_ || !dm) return;
    auto* d = new TfrmSeguridadOpciones(dm->Contexto(), *seguridad_, this);
    d->setAttribute(Qt::WA_DeleteOnClose);
    connect(d, &QDialog::finished, this, [] {
        if (TDMPrincipal* m = DMPrincipal()) m->RefrescaUsuarios();
    });
    d->open();
}

void TfrmPrincipal::CambiarClave()
{
    if (!seguridad_) return;
    auto* d = new TfrmCambiarClave(*seguridad_, this);
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->open();
}

void TfrmPrincipal::RegistroAccesos()
{
    TDMPrincipal* dm = DMPrincipal();
    if (!dm || BuscarChildren(QStringLiteral("frmUsuariosLogPrincipal"))) return;
    auto* w = new TfrmUsuariosLogPrincipal(dm->Contexto());
    w->setObjectName(QStringLiteral("frmUsuariosLogPrincipal"));
    MuestraChild(w);
}

void TfrmPrincipal::CuotasAlmacenamiento()
{
    TDMPrincipal* dm = DMPrincipal();
    if (!dm || BuscarChildren(QStringLiteral("FrmUsuariosEspacio"))) return;
    auto* w = new TFrmUsuariosEspacio(dm->Contexto());
    w->setObjectName(QStringLiteral("FrmUsuariosEspacio"));
    MuestraChild(w);
}

void TfrmPrincipal::PerfilUsuario()
{
    if (!seguridad_ || !perfil_) return;
    if (seguridad_->Usuario() <= 0 || !perfil_->Abre()) {
        MensajeAviso(kSinUsuarioPerfil, false);
        return;
    }
    auto* d = new TfrmSeguridadUserConfig(*perfil_, this);
    d->setAttribute(Qt::WA_DeleteOnClose);
    // Closed either way: the profile is read again and its branch applies.
    connect(d, &QDialog::finished, this, [this] {
        if (!perfil_ || !seguridad_ || !perfil_->Abre()) return;
        seguridad_->EstableceUsuDelegacion(perfil_->Valor(QStringLiteral("DELEGACION")).toInt());
    });
    d->open();
}

void TfrmPrincipal::SeleccionarEmpresa()
{
    TEmpresaActual* empresa = EmpresaActual();
    if (!empresa) return;
    if (!AreaTrabajo->subWindowList().isEmpty()) {
        MensajeAviso(TEmpresaActual::kCerrarVentanas);
        return;
    }
    if (MuestraSeleccionEmpresa(*empresa, this) == TEmpresaActual::TEleccion::Error) {
        // The chosen company could not be loaded: nothing of the session can be trusted.
        close();
        QApplication::exit(1);
    }
}
