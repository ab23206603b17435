#pragma once
// Types shared by the printer, the e-mail window and the mail senders.
#include <QString>

#include "core/EmailConfig.h"

// Sending channel of a printout sent by e-mail.
enum TVelEmailSystem { emsMAPI = 0, emsSMTP = 1, emsOLEOutlook = 2 };

// "OUTL" gives Outlook, "MAPI" the mail client, anything else SMTP.
inline TVelEmailSystem emailSystemFromTipoEnvio(const QString& tipoEnvio)
{
    if (tipoEnvio == QLatin1String("OUTL"))
        return emsOLEOutlook;
    if (tipoEnvio == QLatin1String("MAPI"))
        return emsMAPI;
    return emsSMTP;
}
