#pragma once
// The test message of an e-mail account ("Probar" of the company settings and of the user's
// profile): addressed to the account's own sender address, shown in the program's e-mail window
// (where the recipient can be changed) once the program installs it, sent straight otherwise;
// the outcome is told either way.
#include <QStringList>
#include <functional>
#include <optional>

#include "core/EmailConfig.h"

class QWidget;

struct TCorreoPrueba {
    TEmailConfig cuenta;  // passwords as stored (enciphered)
    QString asunto;
    QStringList cuerpo;
};

// The program's e-mail window: true when the user sent the message, false when not, nothing when
// it cannot be shown (no session).
using TVentanaCorreoPrueba = std::function<std::optional<bool>(const TCorreoPrueba& prueba, const QString& para, QWidget* padre)>;
void InstalaVentanaCorreoPrueba(TVentanaCorreoPrueba ventana);

// Sends it; true when the message left.
bool EnviaCorreoPrueba(const TCorreoPrueba& prueba, QWidget* padre);

inline const QString kCorreoPruebaEnviado =
    QStringLiteral("Se ha enviado el correo de prueba. Compruebe que ha llegado al buzón del destinatario.");
