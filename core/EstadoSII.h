#pragma once
// The names of an invoice's SII registration state (SIIESTADOREGISTRO) as the lists show them.
#include <QStringList>

// Index = the stored state: 0 registered, 1 accepted with errors, 2 refused.
inline QStringList TextosEstadoSII()
{
    return {QStringLiteral("Correcto"), QStringLiteral("Aceptado con errores"), QStringLiteral("Incorrecto")};
}
