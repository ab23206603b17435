#pragma once
// Plays the user of a print preview who presses its e-mail button, accepts the e-mail window as
// it opens and then closes the preview; tells what the e-mail window held.
#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "output/ui/CorreoElectronico.h"
#include "output/ui/VelRavePreview.h"

namespace mailtest {

struct CorreoDeVista {
    bool cerrada = false;   // the preview was closed after the e-mail window was accepted
    QString para, asunto;
    QStringList anexos;
};

// Runs `imprime`, which shows the preview, with that user at work.
inline CorreoDeVista EnviaVistaComoUsuario(const std::function<void()>& imprime)
{
    CorreoDeVista r;
    bool pulsado = false, enviado = false;
    QTimer usuario;
    QObject::connect(&usuario, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (!top->isVisible()) continue;
            if (auto* vista = qobject_cast<TFormVelRavePreview*>(top)) {
                if (!pulsado) {
                    pulsado = true;
                    QTimer::singleShot(0, vista->actionEmail, &QAction::trigger);
                } else if (enviado && !r.cerrada) {
                    r.cerrada = true;
                    vista->close();
                }
            } else if (auto* correo = qobject_cast<TfrmCorreoElectronico*>(top); correo && !enviado) {
                enviado = true;
                r.para = correo->cbPara()->currentText();
                r.asunto = correo->edtAsunto()->text();
                r.anexos = correo->lstAnexos();
                QTimer::singleShot(0, correo->findChild<QPushButton*>(QStringLiteral("btnAceptar")), &QPushButton::click);
            }
        }
    });
    usuario.start(50);
    imprime();
    usuario.stop();
    return r;
}

} // namespace mailtest
