#pragma once
// The security windows: administration of users, groups and memberships, and the change of the
// logged-in user's password.
#include <QDialog>
#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class TContextoSesion;
class TdmSeguridad;
class TdmSeguridadAdmin;

namespace widgets {
class GridView;
}

// "Opciones de seguridad": pages "Usuarios", "Grupos" and "Membresía". Memberships are those of
// the company the security module has loaded. Every change is committed at once.
class TfrmSeguridadOpciones : public QDialog {
    Q_OBJECT
public:
    TfrmSeguridadOpciones(TContextoSesion& sesion, TdmSeguridad& seguridad, QWidget* parent = nullptr);
    ~TfrmSeguridadOpciones() override;

    TdmSeguridadAdmin& Modulo() { return *dm_; }

    QTabWidget* paginas;
    // Users page: the list and the new user's data; the password boxes also set the focused
    // user's password.
    widgets::GridView* gridUsuarios;
    QLineEdit* usuario;
    QLineEdit* nombre;
    QLineEdit* clave;
    QLineEdit* confirmacion;
    QCheckBox* habilitado;
    QPushButton* anadirUsuario;
    QPushButton* cambiarClave;
    QPushButton* eliminarUsuario;
    // The focused user's storage quota in megabytes (0: no quota), stored by its button.
    QSpinBox* cuota;
    QPushButton* establecerCuota;
    // Groups page: groups and the focused group's permissions.
    widgets::GridView* gridGrupos;
    widgets::GridView* gridPermisos;
    QLineEdit* grupo;
    QLineEdit* descripcion;
    QPushButton* anadirGrupo;
    QPushButton* eliminarGrupo;
    QComboBox* permiso;
    QPushButton* concederPermiso;
    QPushButton* retirarPermiso;
    // Membership page.
    widgets::GridView* gridMiembros;
    QComboBox* miembroUsuario;
    QComboBox* miembroGrupo;
    QPushButton* anadirMiembro;
    QPushButton* quitarMiembro;

    static inline const QString kNoCoinciden = QStringLiteral("La nueva contraseña y su confirmación no coinciden.");

private:
    void refresca();
    void llenaCombos();
    // Runs a change, telling a failure in the user's words; the lists are re-read after it.
    bool cambia(const std::function<void()>& cambio);
    bool clavesCoinciden();
    void limpiaClaves();

    TContextoSesion& sesion_;
    TdmSeguridad& seguridad_;
    std::unique_ptr<TdmSeguridadAdmin> dm_;
};

// "Cambiar contraseña" for the logged-in user; stays open while the change is refused.
class TfrmCambiarClave : public QDialog {
    Q_OBJECT
public:
    explicit TfrmCambiarClave(TdmSeguridad& seguridad, QWidget* parent = nullptr);

    QLineEdit* actual;
    QLineEdit* nueva;
    QLineEdit* confirmacion;
    QPushButton* aceptar;
    QPushButton* cancelar;

    void accept() override;

private:
    TdmSeguridad& seguridad_;
};
