#pragma once
// "Opciones del programa": the backup password and the update server of this installation's
// configuration store. The password is never shown: the window only tells whether one is set,
// and a new one (typed twice) replaces it.
#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TfrmOpcionesPrograma : public QDialog {
    Q_OBJECT
public:
    explicit TfrmOpcionesPrograma(QWidget* parent = nullptr);

    QLabel* estadoClave;
    QLineEdit* claveCopias;
    QLineEdit* confirmacionClave;
    QLineEdit* servidor;
    QCheckBox* canalBeta;
    QPushButton* aceptar;
    QPushButton* cancelar;

    // Stores what the window holds; on failure tells why and stays open.
    void accept() override;

    static inline const QString kClaveConfigurada = QStringLiteral("La contraseña de las copias está configurada.");
    static inline const QString kSinClave = QStringLiteral("No se ha configurado la contraseña de las copias de seguridad.");

private:
    void muestraEstado(bool configurada);
};
