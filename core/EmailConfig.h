#pragma once
// One e-mail account of the company or the user, as the company load fills it and the printer,
// the e-mail window and the mail senders use it.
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

    bool operator==(const TEmailConfig&) const = default;
};

// The address an account sends from when the settings give none of its own: its SMTP login
// when that is an address, else the mailbox of whoever holds the account (the company's or the
// user's e-mail). A relay without login still has a sender.
inline QString RemitenteCuenta(const QString& usuarioSmtp, const QString& buzon)
{
    const QString u = usuarioSmtp.trimmed();
    return u.contains(QLatin1Char('@')) ? u : buzon.trimmed();
}

// The sender address of an account: its own, else its SMTP login.
inline QString RemitenteDe(const TEmailConfig& c)
{
    return c.EmailFrom.trimmed().isEmpty() ? c.EmailSMTPUsuario.trimmed() : c.EmailFrom.trimmed();
}
