#include "core/ui/OpcionesPrograma.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/Excepciones.h"
#include "core/Mensajes.h"
#include "core/OpcionesPrograma.h"

using namespace Qt::StringLiterals;

TfrmOpcionesPrograma::TfrmOpcionesPrograma(QWidget* parent) : QDialog(parent)
{
    setObjectName(u"frmOpcionesPrograma"_s);
    setWindowTitle(u"Opciones del programa"_s);

    auto* copias = new QGroupBox(u"Copias de seguridad"_s, this);
    estadoClave = new QLabel(copias);
    estadoClave->setObjectName(u"lblEstadoClave"_s);
    claveCopias = new QLineEdit(copias);
    claveCopias->setObjectName(u"edtClaveCopias"_s);
    claveCopias->setEchoMode(QLineEdit::Password);
    confirmacionClave = new QLineEdit(copias);
    confirmacionClave->setObjectName(u"edtConfirmacionClave"_s);
    confirmacionClave->setEchoMode(QLineEdit::Password);
    auto* fc = new QFormLayout(copias);
    fc->addRow(estadoClave);
    fc->addRow(u"Nueva contraseña:"_s, claveCopias);
    fc->addRow(u"Confirmar contraseña:"_s, confirmacionClave);

    auto* actualizacion = new QGroupBox(u"Actualizaciones"_s, this);
    servidor = new QLineEdit(actualizacion);
    servidor->setObjectName(u"edtServidor"_s);
    servidor->setPlaceholderText(u"https://"_s);
    canalBeta = new QCheckBox(u"Recibir las versiones beta"_s, actualizacion);
    canalBeta->setObjectName(u"chkCanalBeta"_s);
    auto* fa = new QFormLayout(actualizacion);
    fa->addRow(u"Servidor de actualizaciones:"_s, servidor);
    fa->addRow(canalBeta);

    aceptar = new QPushButton(u"&Aceptar"_s, this);
    aceptar->setObjectName(u"btnAceptar"_s);
    aceptar->setDefault(true);
    cancelar = new QPushButton(u"&Cancelar"_s, this);
    cancelar->setObjectName(u"btnCancelar"_s);
    auto* botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(aceptar);
    botones->addWidget(cancelar);
    auto* principal = new QVBoxLayout(this);
    principal->addWidget(copias);
    principal->addWidget(actualizacion);
    principal->addLayout(botones);
    connect(aceptar, &QPushButton::clicked, this, &TfrmOpcionesPrograma::accept);
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
    // The typed passwords do not outlive the window's answer.
    for (QLineEdit* e : {claveCopias, confirmacionClave}) connect(this, &QDialog::finished, e, &QLineEdit::clear);

    try {
        const TOpcionesPrograma o = LeeOpcionesPrograma();
        servidor->setText(o.ServidorActualizacion);
        canalBeta->setChecked(o.CanalBeta);
        muestraEstado(o.ClaveCopiasConfigurada);
    } catch (const std::exception& e) {
        muestraEstado(false);
        aceptar->setEnabled(false);
        MensajeError(TextoExcepcion(e));
    }
}

void TfrmOpcionesPrograma::muestraEstado(bool configurada)
{
    estadoClave->setText(configurada ? kClaveConfigurada : kSinClave);
}

void TfrmOpcionesPrograma::accept()
{
    TOpcionesPrograma o;
    o.ServidorActualizacion = servidor->text();
    o.CanalBeta = canalBeta->isChecked();
    try {
        GuardaOpcionesPrograma(o, claveCopias->text(), confirmacionClave->text());
    } catch (const std::exception& e) {
        claveCopias->clear();
        confirmacionClave->clear();
        MensajeAviso(TextoExcepcion(e), true);
        claveCopias->setFocus();
        return;
    }
    QDialog::accept();
}
