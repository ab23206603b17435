/*
 * Builds two dialogs: one edits the program's options, the other asks for an administrator's
 * password. The options window loads the stored settings while it is constructed and keeps the
 * security mode it found, so that accepting can tell whether the mode was changed. Accepting
 * validates the typed values, then stores a changed mode, asking for the administrator's password
 * on the way when internal security was chosen and a database is open, and stores the remaining
 * options last. A refusal or an exception leaves the window open.
 */
#include "core/ui/OpcionesPrograma.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <algorithm>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/Excepciones.h"
#include "core/Mensajes.h"
#include "core/OpcionesPrograma.h"
#include "db/Connection.h"

using namespace Qt::StringLiterals;

// The buttons only end the dialog; the typed texts are not compared or measured here. The caller
// reads them from the public fields after exec() and hands them on.
TfrmClaveAdministrador::TfrmClaveAdministrador(const QString& login, bool nueva, QWidget* parent) : QDialog(parent)
{
    setObjectName(u"frmClaveAdministrador"_s);
    setWindowTitle(u"Contraseña del administrador"_s);
    explicacion = new QLabel(nueva ? u"El administrador «%1» aún no tiene contraseña. Elija la que tendrá al entrar con la "
                                     u"seguridad interna y escríbala otra vez para confirmarla (al menos 6 caracteres)."_s.arg(login)
                                   : u"Para activar la seguridad interna escriba la contraseña del administrador «%1»."_s.arg(login),
                             this);
    explicacion->setWordWrap(true);
    clave = new QLineEdit(this);
    clave->setObjectName(u"edtClave"_s);
    clave->setEchoMode(QLineEdit::Password);
    auto* f = new QFormLayout;
    f->addRow(explicacion);
    f->addRow(nueva ? u"Nueva contraseña:"_s : u"Contraseña:"_s, clave);
    // The null pointer tells the caller that no confirmation was asked for, so it must be tested
    // before use when `nueva` is false.
    confirmacion = nullptr;
    if (nueva) {
        confirmacion = new QLineEdit(this);
        confirmacion->setObjectName(u"edtConfirmacion"_s);
        confirmacion->setEchoMode(QLineEdit::Password);
        f->addRow(u"Confirmar contraseña:"_s, confirmacion);
    }
    aceptar = new QPushButton(u"&Aceptar"_s, this);
    aceptar->setDefault(true);
    cancelar = new QPushButton(u"&Cancelar"_s, this);
    auto* b = new QHBoxLayout;
    b->addStretch();
    b->addWidget(aceptar);
    b->addWidget(cancelar);
    auto* l = new QVBoxLayout(this);
    l->addLayout(f);
    l->addLayout(b);
    connect(aceptar, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
    // The width is fixed first because the explanation wraps; the height comes from the layout's
    // own hint.
    resize(420, sizeHint().height());
}

TfrmOpcionesPrograma::TfrmOpcionesPrograma(QWidget* parent, db::Connection* conexion) : QDialog(parent), conexion_(conexion)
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

    auto* seguridad = new QGroupBox(u"Seguridad"_s, this);
    modoSeguridad = new QComboBox(seguridad);
    modoSeguridad->setObjectName(u"cbModoSeguridad"_s);
    // The second argument is the item's data, the text that is matched on loading and converted
    // back to a mode on accepting. Captions can be reworded freely; the data must stay equal to
    // what TextoModoSeguridad returns.
    modoSeguridad->addItem(u"Abierto: sin usuarios, todos ven todo"_s, u"Abierto"_s);
    modoSeguridad->addItem(u"Interno: usuarios y contraseñas de Velmora"_s, u"Interno"_s);
    modoSeguridad->addItem(u"Usuarios del sistema"_s, u"Windows"_s);
    auto* fs = new QFormLayout(seguridad);
    fs->addRow(u"Modo de seguridad:"_s, modoSeguridad);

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
    principal->addWidget(seguridad);
    principal->addLayout(botones);
    connect(aceptar, &QPushButton::clicked, this, &TfrmOpcionesPrograma::accept);
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
    // The typed passwords do not outlive the window's answer.
    for (QLineEdit* e : {claveCopias, confirmacionClave}) connect(this, &QDialog::finished, e, &QLineEdit::clear);

    try {
        const TOpcionesPrograma o = LeeOpcionesPrograma();
        // The text is set before the width is computed, since the minimum is measured from it: 300
        // pixels of text give 324, while 700 would give 724 and are held to 640.
        servidor->setText(o.ServidorActualizacion);
        // The whole address in sight.
        servidor->setMinimumWidth(std::min(640, servidor->fontMetrics().horizontalAdvance(servidor->text()) + 24));
        canalBeta->setChecked(o.CanalBeta);
        muestraEstado(o.ClaveCopiasConfigurada);
        // Kept as the reference for accept(), which leaves the security mode alone while the
        // selection still equals it.
        modoInicial_ = o.ModoSeguridad;
        modoSeguridad->setCurrentIndex(modoSeguridad->findData(TextoModoSeguridad(o.ModoSeguridad)));
    } catch (const std::exception& e) {
        muestraEstado(false);
        // With the settings unread the controls hold only defaults, so accepting is disabled to
        // keep those from overwriting what is stored.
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
    const TModoSeguridad modo = ModoSeguridadDesdeTexto(modoSeguridad->currentData().toString());
    // Both password boxes are emptied on any refusal, so the pair has to be typed again. The focus
    // is set once the message has been shown.
    const auto rechaza = [this](const QString& motivo, QWidget* foco) {
        claveCopias->clear();
        confirmacionClave->clear();
        MensajeAviso(motivo, true);
        foco->setFocus();
    };
    // Everything is checked before anything is stored.
    if (const QString motivo = ValidaOpcionesPrograma(o, claveCopias->text(), confirmacionClave->text()); !motivo.isEmpty()) {
        rechaza(motivo, claveCopias);
        return;
    }
    try {
        // An unchanged mode skips this block, so editing only the server or the backup password
        // never asks for the administrator.
        if (modo != modoInicial_) {
            QString clave, confirmacion;
            // For another mode, without an open connection or when no administrator is found, both
            // texts stay empty and go to GuardaModoSeguridad like that.
            if (modo == TModoSeguridad::msInterno && conexion_ && conexion_->isOpen()) {
                if (const std::optional<TPrimerAdministrador> a = PrimerAdministrador(*conexion_)) {
                    TfrmClaveAdministrador d(a->Login, !a->TieneClave, this);
                    // Cancelling returns before anything is stored and keeps the options window
                    // open with its fields as typed.
                    if (d.exec() != QDialog::Accepted) return;
                    clave = d.clave->text();
                    if (d.confirmacion) confirmacion = d.confirmacion->text();
                }
            }
            GuardaModoSeguridad(modo, conexion_, clave, confirmacion);
            // Updated as soon as the mode is stored: if saving the options below then fails, the
            // next attempt does not store the mode or ask for the password again.
            modoInicial_ = modo;
        }
        GuardaOpcionesPrograma(o, claveCopias->text(), confirmacionClave->text());
    } catch (const std::exception& e) {
        rechaza(TextoExcepcion(e), modoSeguridad);
        return;
    }
    // The base version closes the window and emits finished, which clears the password boxes.
    QDialog::accept();
}
