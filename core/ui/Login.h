#pragma once
// The login dialog of the built-in user security.
#include <QDialog>

class QLineEdit;
class QPushButton;
class TdmSeguridad;

class TfrmLogin : public QDialog {
    Q_OBJECT
public:
    explicit TfrmLogin(TdmSeguridad& seguridad, QWidget* parent = nullptr);

    QLineEdit* edtUsuario;
    QLineEdit* edtClave;
    QPushButton* btnAceptar;
    QPushButton* btnCancelar;

private:
    void Aceptar();
    TdmSeguridad& seguridad_;
};

// Shows the dialog over `padre` (a widget, or nothing); true when a login was accepted.
bool MuestraLogin(TdmSeguridad& seguridad, QObject* padre);
