/*
 * Answers dialog calls without a user by writing their text through registro_ and returning a
 * reply that is constant or follows from the style alone. The log level comes from the icon bits
 * or from kind.
 */
#include "servicehost/DialogosServicio.h"

namespace servicehost {

int DialogosServicio::messageBox(const QString& text, quint16 style)
{
    // The style packs several choices: bits 4 to 7 hold the icon, the low four bits the buttons,
    // and mbDefButton2 picks the second button.
    const quint16 icono = style & 0xF0;
    const bool segundo = (style & mbDefButton2) != 0;
    int respuesta = idOK;
    QString nombre;
    switch (style & 0x0F) {
    case mbOKCancel: respuesta = segundo ? idCancel : idOK; nombre = segundo ? QStringLiteral("Cancelar") : QStringLiteral("Aceptar"); break;
    case mbYesNo: respuesta = segundo ? idNo : idYes; nombre = segundo ? QStringLiteral("No") : QStringLiteral("Sí"); break;
    case mbRetryCancel: respuesta = idCancel; nombre = QStringLiteral("Cancelar"); break;
    default: break;
    }
    // nombre stays empty for a style with no case above, so such a box is logged as plain text and
    // answered idOK.
    const QString linea = nombre.isEmpty() ? text : text + QStringLiteral(" [respuesta: ") + nombre + QLatin1Char(']');
    registro_.escribe(icono == mbIconError ? Nivel::Error : icono == mbIconWarning ? Nivel::Advertencia : Nivel::Informacion, linea);
    return respuesta;
}

bool DialogosServicio::messageWithCheckBox(int kind, const QString& text, const QString& details, const QString&)
{
    registro_.escribe(kind == 2 ? Nivel::Error : kind == 1 ? Nivel::Advertencia : Nivel::Informacion,
                      details.isEmpty() ? text : text + QLatin1Char('\n') + details);
    return false;
}

void DialogosServicio::progressBegin(const QString& text, int)
{
    if (!text.isEmpty())
        registro_.LogTraza(text);
}

} // namespace servicehost
