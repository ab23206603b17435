#pragma once
// "Enviar EDI": a status message of the trips module's current trip to its EDI customer.
#include <QDialog>
#include <memory>

#include "trips/ViajesEDIEnvios.h"

class QComboBox;
class QDateTimeEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;
class TDMViajes;

namespace trips {

class TfrmViajesEDIEnvios : public QDialog {
    Q_OBJECT
public:
    TfrmViajesEDIEnvios(TDMViajes& dm, QWidget* parent = nullptr);
    ~TfrmViajesEDIEnvios() override;

    // Selects the status of that code (321, 6, 7, 21, 253) and sends; any other code does nothing.
    void EnviarMensaje(int codigo);
    // "Enviar": true when the status file was written and recorded (the window then closes).
    bool Enviar();
    void Avanzadas();

    QLineEdit* EdtOrigen;
    QLineEdit* EdtDestino;
    QLineEdit* EdtICR;
    QLineEdit* EdtIDMensaje;
    QLineEdit* EdtCodigoEnviador;
    QLineEdit* EdtCodigoReceptor;
    QLineEdit* EdtSIDOriginal;
    QLineEdit* edtIDControl;
    QDateTimeEdit* fechaDocumento;
    QComboBox* JvCBEstadoEnvio;
    QPushButton* btnEnviar;
    QPushButton* btnAvanzadas;
    QPlainTextEdit* MemoMensaje;
    QWidget* panelAvanzadas;

    const TEnvioEDI& Envio() const { return envio_; }

private:
    TDMViajes* dm_;
    TEnviosEDIViaje envios_;
    TEnvioEDI envio_;
};

} // namespace trips
