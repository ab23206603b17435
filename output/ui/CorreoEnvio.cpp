/*
 * Runs one send in a dialog with a progress bar and a log. The caller fills Correo and Cerrar
 * before exec; the first showEvent then queues Enviar, which blocks until Correo.Enviar returns,
 * while Correo's signals update the widgets. The dialog closes itself only if the send succeeded,
 * Cerrar is set and Error is empty; otherwise Aceptar closes it.
 */
#include "output/ui/CorreoEnvio.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

TfrmCorreoEnvio::TfrmCorreoEnvio(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmCorreoEnvio"));
    setWindowTitle(QStringLiteral("Enviando correo..."));
    auto* lay = new QVBoxLayout(this);
    progreso_ = new QProgressBar(this);
    progreso_->setObjectName(QStringLiteral("pbProgreso"));
    progreso_->setValue(0);
    lay->addWidget(progreso_);
    lay->addWidget(new QLabel(QStringLiteral("Registro de operaciones:"), this));
    registro_ = new QPlainTextEdit(this);
    registro_->setObjectName(QStringLiteral("memRegistro"));
    registro_->setReadOnly(true);
    lay->addWidget(registro_, 1);
    auto* botones = new QHBoxLayout;
    botones->addStretch(1);
    aceptar_ = new QPushButton(QStringLiteral("Aceptar"), this);
    aceptar_->setObjectName(QStringLiteral("btnAceptar"));
    aceptar_->setVisible(false);
    botones->addWidget(aceptar_);
    lay->addLayout(botones);
    resize(480, 300);
    connect(aceptar_, &QPushButton::clicked, this, &QDialog::accept);
    connect(&Correo, &TCorreoEnvio::lineaRegistro, this, [this](const QString& linea) {
        registro_->appendPlainText(linea);
        // The send occupies this thread, so repaints are let through here, without clicks or keys
        // that could act in mid-send.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
    connect(&Correo, &TCorreoEnvio::progreso, this, [this](qint64 enviados, qint64 total) {
        // Kilobytes, so any message size fits the bar.
        progreso_->setMaximum(int(qMax<qint64>(1, total / 1024)));
        // With 5000 of 10240 bytes sent the bar stands at 4 of 10. The maximum is at least 1
        // because a range of 0 to 0 shows a busy indicator.
        progreso_->setValue(int(qMin(enviados, total) / 1024));
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
    connect(&Correo, &TCorreoEnvio::transferenciaTerminada, this, [this] { aceptar_->setVisible(true); });
}

void TfrmCorreoEnvio::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // The flag stops a second show from sending again.
    if (!enviado_) {
        enviado_ = true;
        QTimer::singleShot(0, this, &TfrmCorreoEnvio::Enviar);
    }
}

void TfrmCorreoEnvio::Enviar()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Correo.Cerrar = Cerrar;
    const bool ok = Correo.Enviar();
    QApplication::restoreOverrideCursor();
    aceptar_->setVisible(true);
    if (ok && Cerrar && Correo.Error.isEmpty())
        accept();
    else
        aceptar_->setFocus();
}
