#include "core/ui/Login.h"

#include <QFormLayout>
#include <QHBoxLayout>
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
    auto* botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(btnAceptar);
    botones->addWidget(btnCancelar);
    auto* principal = new QVBoxLayout(this);
    principal->addLayout(formulario);
    principal->addLayout(botones);

    connect(btnAceptar, &QPushButton::clicked, this, &TfrmLogin::Aceptar);
    connect(btnCancelar, &QPushButton::clicked, this, &QDialog::reject);
    // The password never outlives the dialog's answer.
    connect(this, &QDialog::finished, edtClave, &QLineEdit::clear);
}

void TfrmLogin::Aceptar()
{
    TResultadoLogin r = TResultadoLogin::Incorrecto;
    try {
        r = seguridad_.Entra(edtUsuario->text(), edtClave->text());
    } catch (const std::exception& e) {
        edtClave->clear();
        MensajeError(TextoExcepcion(e), true);
        return;
    }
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
    }
    edtClave->setFocus();
}

bool MuestraLogin(TdmSeguridad& seguridad, QObject* padre)
{
    TfrmLogin dialogo(seguridad, qobject_cast<QWidget*>(padre));
    RegistraMensaje(NivelRegistro::Info, QStringLiteral("Se pide el usuario y la contraseña."));
    return dialogo.exec() == QDialog::Accepted;
}
