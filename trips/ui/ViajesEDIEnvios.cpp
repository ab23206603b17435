// The trip's EDI status sending window.
#include "trips/ui/ViajesEDIEnvios.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/Mensajes.h"
#include "trips/DModViajes.h"

namespace trips {

// The widgets are created without a parent; the layouts below hand them to this window, which then
// owns them. dm must outlive the window: dm_ keeps its address, and envios_ is built from its
// session, trips and lines.
TfrmViajesEDIEnvios::TfrmViajesEDIEnvios(TDMViajes& dm, QWidget* parent)
    : QDialog(parent), EdtOrigen(new QLineEdit), EdtDestino(new QLineEdit), EdtICR(new QLineEdit), EdtIDMensaje(new QLineEdit),
      EdtCodigoEnviador(new QLineEdit), EdtCodigoReceptor(new QLineEdit), EdtSIDOriginal(new QLineEdit),
      edtIDControl(new QLineEdit), fechaDocumento(new QDateTimeEdit), JvCBEstadoEnvio(new QComboBox),
      btnEnviar(new QPushButton(QStringLiteral("Enviar"))), btnAvanzadas(new QPushButton(QStringLiteral("Ver avanzadas"))),
      MemoMensaje(new QPlainTextEdit), panelAvanzadas(new QWidget), dm_(&dm), envios_(dm.Sesion(), dm.Viajes(), dm.Lineas())
{
    setObjectName(QStringLiteral("frmViajesEDIEnvios"));
    setWindowTitle(QStringLiteral("Enviar EDI"));
    auto* avanzadas = new QFormLayout(panelAvanzadas);
    avanzadas->addRow(QStringLiteral("Buzón Origen:"), EdtOrigen);
    avanzadas->addRow(QStringLiteral("Buzón Destino:"), EdtDestino);
    avanzadas->addRow(QStringLiteral("ICR:"), EdtICR);
    avanzadas->addRow(QStringLiteral("ID Mensaje:"), EdtIDMensaje);
    avanzadas->addRow(QStringLiteral("Cód. Enviador:"), EdtCodigoEnviador);
    avanzadas->addRow(QStringLiteral("Cód. Receptor:"), EdtCodigoReceptor);
    avanzadas->addRow(QStringLiteral("Ref. Cliente:"), EdtSIDOriginal);
    avanzadas->addRow(QStringLiteral("IDControl"), edtIDControl);
    avanzadas->addRow(QStringLiteral("Fecha:"), fechaDocumento);
    JvCBEstadoEnvio->addItems(TiposEnvioEDI());
    // No status is chosen at first. Sending without a choice hands index -1 to Envia as the type.
    JvCBEstadoEnvio->setCurrentIndex(-1);

    auto* fila = new QHBoxLayout;
    fila->addWidget(new QLabel(QStringLiteral("Tipo de envío:")));
    fila->addWidget(JvCBEstadoEnvio, 1);
    fila->addWidget(btnEnviar);
    fila->addWidget(btnAvanzadas);
    auto* v = new QVBoxLayout(this);
    v->addLayout(fila);
    v->addWidget(panelAvanzadas);
    v->addWidget(new QLabel(QStringLiteral("Mensaje:")));
    v->addWidget(MemoMensaje, 1);
    MemoMensaje->setReadOnly(true);
    panelAvanzadas->hide();
    connect(btnEnviar, &QPushButton::clicked, this, [this] { Enviar(); });
    connect(btnAvanzadas, &QPushButton::clicked, this, &TfrmViajesEDIEnvios::Avanzadas);

    // A new sending number for this window; closing without sending does not give it back.
    envio_ = envios_.Nuevo();
    // The eight text boxes start with the values proposed by Nuevo, and Enviar reads them back, so
    // whatever the user corrects here is what gets sent.
    EdtOrigen->setText(envio_.origen);
    EdtDestino->setText(envio_.destino);
    EdtCodigoEnviador->setText(envio_.codigoEnviador);
    EdtCodigoReceptor->setText(envio_.codigoReceptor);
    EdtSIDOriginal->setText(envio_.sidOriginal);
    EdtIDMensaje->setText(envio_.idMensaje);
    EdtICR->setText(envio_.icr);
    edtIDControl->setText(envio_.idControl);
    fechaDocumento->setDateTime(QDateTime(envio_.fechaEnvio, envio_.horaEnvio));
}

TfrmViajesEDIEnvios::~TfrmViajesEDIEnvios() = default;

void TfrmViajesEDIEnvios::Avanzadas()
{
    // isVisibleTo(this) ignores whether the window itself is on screen, so the toggle also works
    // before the dialog is shown, when isVisible() would be false in both states.
    const bool mostrar = !panelAvanzadas->isVisibleTo(this);
    panelAvanzadas->setVisible(mostrar);
    btnAvanzadas->setText(mostrar ? QStringLiteral("Ocultar avanzadas") : QStringLiteral("Ver avanzadas"));
}

void TfrmViajesEDIEnvios::EnviarMensaje(int codigo)
{
    // Enviar takes the type from the combo, so the index has to be set there before the call.
    const int indice = IndiceTipoEnvioEDI(codigo);
    if (indice < 0) return;
    JvCBEstadoEnvio->setCurrentIndex(indice);
    Enviar();
}

bool TfrmViajesEDIEnvios::Enviar()
{
    // Each attempt works on a copy, so a refused or failed one leaves envio_ as Nuevo gave it.
    TEnvioEDI e = envio_;
    e.origen = EdtOrigen->text();
    e.destino = EdtDestino->text();
    e.icr = EdtICR->text();
    e.idControl = edtIDControl->text();
    e.idMensaje = EdtIDMensaje->text();
    e.codigoEnviador = EdtCodigoEnviador->text();
    e.codigoReceptor = EdtCodigoReceptor->text();
    e.sidOriginal = EdtSIDOriginal->text();
    // The type travels as its position in TiposEnvioEDI(), not as the status code that
    // EnviarMensaje receives.
    e.tipo = JvCBEstadoEnvio->currentIndex();
    QString aviso, texto;
    try {
        // Refusado keeps the window open so that the data can be corrected, while RefusadoCerrar
        // also closes it as cancelled. Only Enviado reaches the lines after the try block; an
        // exception is reported and leaves the window open, as a plain refusal does.
        switch (envios_.Envia(e, aviso, texto)) {
        case TEnviosEDIViaje::Resultado::Refusado:
            MensajeError(aviso, true);
            return false;
        case TEnviosEDIViaje::Resultado::RefusadoCerrar:
            MensajeError(aviso, true);
            reject();
            return false;
        case TEnviosEDIViaje::Resultado::Enviado:
            break;
        }
    } catch (const std::exception& ex) {
        MensajeError(QStringLiteral("Ha ocurrido un error enviando el mensaje EDI:\r\n") + QString::fromUtf8(ex.what()), true);
        return false;
    }
    // The text goes into the memo before accept() closes the window, so a caller that still holds
    // the dialog can read what was sent.
    MemoMensaje->setPlainText(texto);
    accept();
    return true;
}

} // namespace trips
