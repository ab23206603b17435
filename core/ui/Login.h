#pragma once
// The login dialog of the built-in user security.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class TdmSeguridad;

class TfrmLogin : public QDialog {
    Q_OBJECT
public:
    explicit TfrmLogin(TdmSeguridad& seguridad, QWidget* parent = nullptr);

    QLineEdit* edtUsuario;
    QLineEdit* edtClave;
    // Shown when the user has no password yet: the one chosen and its confirmation.
    QLabel* lblPrimeraClave;
    QLineEdit* edtNueva;
    QLineEdit* edtConfirmacion;
    QPushButton* btnAceptar;
    QPushButton* btnCancelar;

private:
    void Aceptar();
    void PidePrimeraClave(bool pide);
    QWidget* primeraClave_;
    TdmSeguridad& seguridad_;
};

// Shows the dialog over `padre` (a widget, or nothing); true when a login was accepted.
bool MuestraLogin(TdmSeguridad& seguridad, QObject* padre);
