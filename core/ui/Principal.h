#pragma once
// The MDI main window.
#include <QMainWindow>
#include <QMdiArea>

class FiltroMensajesDiferidos;
class QAction;
class QMenu;
class TdmSeguridad;
class TdmSeguridadUserConfig;

class TfrmPrincipal : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmPrincipal(QWidget* parent = nullptr);
    // With the session's security and the user's profile: the security items of "Herramientas".
    TfrmPrincipal(TdmSeguridad* seguridad, TdmSeguridadUserConfig* perfil, QWidget* parent = nullptr);
    ~TfrmPrincipal() override;

    // The open MDI child with this object name, brought to the front; nullptr when none.
    QWidget* BuscarChildren(const QString& nombre);
    // The open MDI child with this object name, or nullptr.
    QWidget* DevuelveChild(const QString& nombre) const;
    // Adds a child window to the work area and shows it.
    void MuestraChild(QWidget* child);

    QMdiArea* AreaTrabajo;
    QAction* actBarraHerramientas;
    QAction* actUsuarios = nullptr;
    QAction* actCambiarClave = nullptr;
    QAction* actRegistroAccesos = nullptr;
    QAction* actCuotas = nullptr;
    QAction* actPerfilUsuario = nullptr;
    QAction* actSeleccionarEmpresa;

    static inline const QString kSinUsuarioPerfil = QStringLiteral("No hay usuario activo del que configurar el perfil.");

    // The menu actions (also used by the tests).
    void Usuarios();
    void CambiarClave();
    void RegistroAccesos();
    void CuotasAlmacenamiento();
    void PerfilUsuario();
    // "Empresa" -> "Seleccionar": the company chooser, only while no child window is open.
    void SeleccionarEmpresa();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void CargaPreferencias();
    void GuardaPreferencias();
    void CreaMenuHerramientas(QMenu* herramientas);
    FiltroMensajesDiferidos* filtro_;
    TdmSeguridad* seguridad_ = nullptr;
    TdmSeguridadUserConfig* perfil_ = nullptr;
};

TfrmPrincipal* FrmPrincipal();
