#pragma once
// "Enviando correo...": sends one prepared message as soon as it is shown, with the protocol
// log and a progress bar; "Aceptar" closes it. The message is set up through Correo.
#include "output/CorreoEnvio.h"

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

class TfrmCorreoEnvio : public QDialog {
    Q_OBJECT
public:
    explicit TfrmCorreoEnvio(QWidget* parent = nullptr);

    TCorreoEnvio Correo;          // setters, log and result of the send
    bool Cerrar = false;          // close by itself when the transfer ends well
    bool EnvioCorrecto() const { return Correo.EnvioCorrecto; }
    QString Error() const { return Correo.Error; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    void Enviar();

    QPlainTextEdit* registro_;
    QProgressBar* progreso_;
    QPushButton* aceptar_;
    bool enviado_ = false;
};
