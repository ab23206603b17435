/*
 * Asks for a user name and password in a modal dialog and lets TdmSeguridad decide the outcome. An
 * accepted login closes the dialog, a refused one shows a warning and leaves it open, and a user
 * who still has no password gets a second panel to choose one. Whether that panel is visible is
 * the only record of which step the dialog is in: PidePrimeraClave switches it and Aceptar reads
 * it.
 */
#include "core/ui/Login.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/Excepciones.h"
#include "core/Mensajes.h"
#include "core/Registro.h"
#include "core/Seguridad.h"

TfrmLogin::TfrmLogin(TdmSeguridad& seguridad, QWidget* parent) : QDialog(parent), seguridad_(seguridad)
{
    setObjectName(QStringLiteral("TfrmLogin"));
    setWindowTitle(QStringLiteral("Acceso"));
    edtUsuario = new QLineEdit(this);
    edtUsuario->setObjectName(QStringLiteral("edtUsuario"));
    edtUsuario->setMaxLength(50);
    edtClave = new QLineEdit(this);
    edtClave->setObjectName(QStringLiteral("edtClave"));
    edtClave->setEchoMode(QLineEdit::Password);
    btnAceptar = new QPushButton(QStringLiteral("Aceptar"), this);
    btnAceptar->setObjectName(QStringLiteral("btnAceptar"));
    btnAceptar->setDefault(true);
    btnCancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    btnCancelar->setObjectName(QStringLiteral("btnCancelar"));

    auto* formulario = new QFormLayout;
    formulario->addRow(QStringLiteral("Usuario:"), edtUsuario);
    formulario->addRow(QStringLiteral("Contraseña:"), edtClave);

    primeraClave_ = new QWidget(this);
    primeraClave_->setObjectName(QStringLiteral("pnlPrimeraClave"));
    lblPrimeraClave = new QLabel(TdmSeguridad::kPrimeraClave, primeraClave_);
    lblPrimeraClave->setWordWrap(true);
    edtNueva = new QLineEdit(primeraClave_);
    edtNueva->setObjectName(QStringLiteral("edtNueva"));
    edtNueva->setEchoMode(QLineEdit::Password);
    edtConfirmacion = new QLineEdit(primeraClave_);
    edtConfirmacion->setObjectName(QStringLiteral("edtConfirmacion"));
    edtConfirmacion->setEchoMode(QLineEdit::Password);
    auto* nueva = new QFormLayout(primeraClave_);
    nueva->setContentsMargins(0, 0, 0, 0);
    nueva->addRow(lblPrimeraClave);
    nueva->addRow(QStringLiteral("Nueva contraseña:"), edtNueva);
    nueva->addRow(QStringLiteral("Confirmar contraseña:"), edtConfirmacion);
    // Stays hidden until Entra answers ClaveNueva, so the dialog starts with the ordinary login.
    primeraClave_->hide();
    auto* botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(btnAceptar);
    botones->addWidget(btnCancelar);
    auto* principal = new QVBoxLayout(this);
    principal->addLayout(formulario);
    principal->addWidget(primeraClave_);
    principal->addLayout(botones);

    connect(btnAceptar, &QPushButton::clicked, this, &TfrmLogin::Aceptar);
    connect(btnCancelar, &QPushButton::clicked, this, &QDialog::reject);
    // The passwords never outlive the dialog's answer.
    for (QLineEdit* e : {edtClave, edtNueva, edtConfirmacion}) connect(this, &QDialog::finished, e, &QLineEdit::clear);
    // Another name is another user: the first-password boxes are for the one that asked.
    connect(edtUsuario, &QLineEdit::textEdited, this, [this] { PidePrimeraClave(false); });
}

// Switches between the ordinary login and the choice of a first password. Leaving the choice
// empties both boxes, and the ordinary password box is disabled meanwhile because Aceptar does not
// read it then.
void TfrmLogin::PidePrimeraClave(bool pide)
{
    if (!pide) {
        edtNueva->clear();
        edtConfirmacion->clear();
    }
    primeraClave_->setVisible(pide);
    edtClave->setEnabled(!pide);
    adjustSize();
}

void TfrmLogin::Aceptar()
{
    TResultadoLogin r = TResultadoLogin::Incorrecto;
    try {
        // isVisible is true only while the dialog itself is on screen too, so this branch needs a
        // dialog that is being shown.
        if (primeraClave_->isVisible()) {
            // Kept in a local because the box is emptied before Entra needs the text.
            const QString nueva = edtNueva->text();
            const QString motivo = seguridad_.EstableceClaveInicial(edtUsuario->text(), nueva, edtConfirmacion->text());
            // Emptied whatever the answer, so a rejected choice has to be typed again in both
            // boxes.
            edtNueva->clear();
            edtConfirmacion->clear();
            if (!motivo.isEmpty()) {
                MensajeAviso(motivo, true);
                edtNueva->setFocus();
                return;
            }
            // Goes before Entra: it enables edtClave again, which must be enabled to take the
            // focus at the end if this login is refused.
            PidePrimeraClave(false);
            r = seguridad_.Entra(edtUsuario->text(), nueva);
        } else {
            r = seguridad_.Entra(edtUsuario->text(), edtClave->text());
        }
    } catch (const std::exception& e) {
        edtClave->clear();
        MensajeError(TextoExcepcion(e), true);
        return;
    }
    // The typed password is dropped before the result is looked at, so each retry starts with an
    // empty box.
    edtClave->clear();
    switch (r) {
    case TResultadoLogin::Aceptado:
        accept();
        return;
    case TResultadoLogin::Incorrecto:
        MensajeAviso(TdmSeguridad::kLoginIncorrecto, true);
        break;
    case TResultadoLogin::Deshabilitado:
        MensajeAviso(TdmSeguridad::kUsuarioDeshabilitado, true);
        break;
    case TResultadoLogin::ClaveNueva:
        PidePrimeraClave(true);
        edtNueva->setFocus();
        return;
    }
    // Reached only after the Incorrecto and Deshabilitado warnings; the other results return
    // above.
    edtClave->setFocus();
}

bool MuestraLogin(TdmSeguridad& seguridad, QObject* padre)
{
    // The cast gives null when padre is null or not a widget, and the dialog then opens without a
    // parent.
    TfrmLogin dialogo(seguridad, qobject_cast<QWidget*>(padre));
    RegistraMensaje(NivelRegistro::Info, QStringLiteral("Se pide el usuario y la contraseña."));
    return dialogo.exec() == QDialog::Accepted;
}
