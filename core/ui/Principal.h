#pragma once
// The MDI main window: menus and tool bar that open every window, one child per component
// name, the task bar, the user's preferences and the display styles lent to other windows.
#include <QHash>
#include <QMainWindow>
#include <QMap>
#include <QMdiArea>
#include <QStringList>
#include <functional>

#include "core/ui/PreferenciasUsuario.h"

class FiltroMensajesDiferidos;
class QAction;
class QLabel;
class QMenu;
class QToolBar;
class TdmSeguridad;
class TdmSeguridadUserConfig;
namespace widgets { class TdsTaskBar; }

class TfrmPrincipal : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmPrincipal(QWidget* parent = nullptr);
    // With the session's security and the user's profile: the security items of "Herramientas".
    TfrmPrincipal(TdmSeguridad* seguridad, TdmSeguridadUserConfig* perfil, QWidget* parent = nullptr);
    ~TfrmPrincipal() override;

    static inline const QString kSinUsuarioPerfil = QStringLiteral("No hay usuario activo del que configurar el perfil.");

    // The open MDI child with this object name (any letter case), brought to the front; nullptr when none.
    QWidget* BuscarChildren(const QString& nombre);
    // Whether such a child is open; brought to the front when alFrente.
    bool BuscarChildren(const QString& nombre, bool alFrente);
    // The same, always to the front, with the deferred warning that the open one is shown.
    bool BuscarChildren(const QString& nombre, const QString& sustantivo);
    bool BuscarChildren(const QString& nombre, const char* sustantivo) { return BuscarChildren(nombre, QString::fromUtf8(sustantivo)); }
    // The open MDI child with this object name, or nullptr.
    QWidget* DevuelveChild(const QString& nombre) const;
    // Adds a child window to the work area and shows it (at its remembered place).
    void MuestraChild(QWidget* child);

    // How the window of a component name is built; without one a menu item opens a placeholder.
    using TFabricaVentana = std::function<QWidget*()>;
    void RegistraVentana(const QString& componente, TFabricaVentana fabrica);
    // The child of that component name: the open one brought to the front, else a new one.
    QWidget* AbreVentana(const QString& componente, const QString& funcion);

    // The index of the first entry equal to texto ignoring case, or -1.
    static int StringToCase(const QString& texto, const QStringList& lista);

    // A menu or tool-bar action by object name.
    QAction* Accion(const QString& nombre) const;

    QMdiArea* AreaTrabajo;
    widgets::TdsTaskBar* BarraTareas;
    QToolBar* BarraHerramientas;
    QAction* actBarraHerramientas = nullptr;
    QAction* actUsuarios = nullptr;
    QAction* actCambiarClave = nullptr;
    QAction* actRegistroAccesos = nullptr;
    QAction* actCuotas = nullptr;
    QAction* actPerfilUsuario = nullptr;
    QAction* actSalir = nullptr;
    QAction* actSeleccionarEmpresa = nullptr;

    // Preferences and what other windows read of the frame.
    TPreferenciasUsuario Preferencias;
    QString ModoLineas = QStringLiteral("Ventana");
    QString FacRecModoLineas = QStringLiteral("Ventana");
    const QStringList TipoImagenes{QStringLiteral(".jpg"), QStringLiteral(".gif"), QStringLiteral(".png"), QStringLiteral(".bmp")};
    TEstilosPrincipal Estilos;

    // The menu actions (also used by the tests).
    // "Empresa" -> "Seleccionar": the company chooser, only while no child window is open.
    void SeleccionarEmpresa();
    void Usuarios();
    void CambiarClave();
    void RegistroAccesos();
    void CuotasAlmacenamiento();
    void PerfilUsuario();
    void AcercaDe();
    // Opens the agenda when the user's profile asks for it and the window is visible.
    void MostrarAgenda();

    // Hides the items the user may not use, then fits the tool bar to the menus. Run at creation
    // and after each login of a company change.
    void AplicaPermisosMenu();

    void LeePreferenciasUsuario();
    void GuardaPreferenciasUsuario();
    // The loaded company kept for the next start (the current-company module's, when there is one).
    void GuardaUltimaEmpresa();

    // The bars are fixed: no menu to hide them other than "Barra de herramientas".
    QMenu* createPopupMenu() override { return nullptr; }

protected:
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void CreaMenus();
    void CreaBarraHerramientas();
    void AjustaBarraHerramientas();
    void EstableceVisibilidadFija(QAction* a, bool visible);
    int CodigoEmpresaCargada() const;

    FiltroMensajesDiferidos* filtro_;
    TdmSeguridad* seguridad_ = nullptr;
    TdmSeguridadUserConfig* perfil_ = nullptr;
    QHash<QString, TFabricaVentana> fabricas_;
    QHash<QString, QAction*> acciones_;  // by lower-case object name
    QHash<QAction*, bool> visibilidadFija_;
    QList<QAction*> separadoresBarra_;
    QLabel* lblBaseDatos_ = nullptr;
    bool mostrada_ = false;
    bool preferenciasLeidas_ = false;
};

TfrmPrincipal* FrmPrincipal();
// The Spanish texts of Qt's own dialogs and menus (once per process).
void ActivaTextosEspanol();
