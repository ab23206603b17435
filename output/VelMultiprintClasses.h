#pragma once
// Types shared by the printer, the e-mail window and the mail senders.
#include <QString>

// One e-mail account with its sending channel. Copied by value.
// The two passwords hold the value as stored in the settings (enciphered, or
// clear text written by older versions); the mail layer reveals them only to log in.
struct TEmailConfig {
    QString EmailIMAPServidor;          // empty: no sent-folder copy
    int EmailIMAPPuerto = 0;            // 0: no sent-folder copy
    int EmailIMAPSeguridad = 0;         // 0 none, 1 implicit TLS, 2 explicit TLS
    QString EmailIMAPUsuario;
    QString EmailIMAPClave;
    QString EmailIMAPCarpetaEnviados;
    QString EmailSMTPServidor;
    int EmailSMTPPuerto = 0;
    int EmailSMTPSeguridad = 0;         // 0 none, 1 implicit TLS, 2 explicit TLS
    QString EmailSMTPUsuario;
    QString EmailSMTPClave;
    QString EmailNombre;
    QString EmailFrom;
    QString EmailFacturaAsunto;
    QString EmailFacturaCuerpo;
    QString EmailTipoEnvio;             // "IMAP", "MAPI" or "OUTL"
    QString EmailFirma;
    bool EmailHTML = false;
};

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
