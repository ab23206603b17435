#pragma once
// "Opciones del programa": the backup password, the update server and the security mode of this
// installation's configuration store. The password is never shown: the window only tells whether
// one is set, and a new one (typed twice) replaces it. Internal security is switched on only
// after the first administrator's password is given (or chosen, when he has none yet).
#include <QDialog>

#include "core/Configuracion.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
namespace db { class Connection; }

// The first administrator's password asked before internal security is switched on: the one he
// has, or, when he has none yet, a new one typed twice.
class TfrmClaveAdministrador : public QDialog {
    Q_OBJECT
public:
    TfrmClaveAdministrador(const QString& login, bool nueva, QWidget* parent = nullptr);

    QLabel* explicacion;
    QLineEdit* clave;
    QLineEdit* confirmacion; // only for a new password
    QPushButton* aceptar;
    QPushButton* cancelar;
};

class TfrmOpcionesPrograma : public QDialog {
    Q_OBJECT
public:
    // `conexion`: the database whose first administrator switches internal security on (may be
    // null or closed; the mode cannot then be switched to internal).
    explicit TfrmOpcionesPrograma(QWidget* parent = nullptr, db::Connection* conexion = nullptr);

    QLabel* estadoClave;
    QLineEdit* claveCopias;
    QLineEdit* confirmacionClave;
    QLineEdit* servidor;
    QCheckBox* canalBeta;
    QComboBox* modoSeguridad;
    QPushButton* aceptar;
    QPushButton* cancelar;

    // Stores what the window holds; on failure tells why and stays open.
    void accept() override;

    static inline const QString kClaveConfigurada = QStringLiteral("La contraseña de las copias está configurada.");
    static inline const QString kSinClave = QStringLiteral("No se ha configurado la contraseña de las copias de seguridad.");

private:
    void muestraEstado(bool configurada);
    db::Connection* conexion_;
    TModoSeguridad modoInicial_ = TModoSeguridad::msAbierto;
};
