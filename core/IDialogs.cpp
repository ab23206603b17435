/*
 * Holds the dialog implementation in use and the unattended one, which logs each text at a level
 * taken from its icon or kind and answers at once without a user.
 */
#include "core/IDialogs.h"

#include "core/Registro.h"

namespace {
LogDialogs defaultDialogs;
IDialogs* current = &defaultDialogs;
}

IDialogs& Dialogos() { return *current; }
void InstalaDialogos(IDialogs* dialogs) { current = dialogs ? dialogs : &defaultDialogs; }

int LogDialogs::messageBox(const QString& text, quint16 style)
{
    // The icon is compared as a whole field, because mbIconWarning (48) contains the bits of both
    // mbIconError (16) and mbIconQuestion (32).
    const quint16 icon = style & 0xF0;
    RegistraMensaje(icon == mbIconError ? NivelRegistro::Error : icon == mbIconWarning ? NivelRegistro::Aviso : NivelRegistro::Info, text);
    switch (style & 0x0F) {
    case mbYesNo: return idYes;
    case mbRetryCancel: return idRetry;
    default: return idOK;
    }
}

bool LogDialogs::messageWithCheckBox(int kind, const QString& text, const QString& details, const QString&)
{
    RegistraMensaje(kind == 2 ? NivelRegistro::Error : kind == 1 ? NivelRegistro::Aviso : NivelRegistro::Info,
                    details.isEmpty() ? text : text + QLatin1Char('\n') + details);
    return false;
}

void LogDialogs::progressBegin(const QString& text, int)
{
    if (!text.isEmpty()) RegistraMensaje(NivelRegistro::Info, text);
}
