#pragma once
// The e-mail destination of a printout: through one account, by SMTP with the
// sent-folder copy, or handed to the desktop's mail client.
#include "output/VelMultiprintClasses.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace mail {

class MailPasswords;

struct PrintoutMail {
    QString from;                 // empty: the account's EmailFrom
    QString name;                 // empty: the account's EmailNombre
    QString to;
    QString subject;
    QString body;                 // HTML when the account's EmailHTML is on
    QString pdfPath;              // the rendered printout; empty: none
    QStringList attachments;      // further files, full paths
    QStringList attachmentNames;  // parallel display names; empty entries keep the file's name
};

struct DispatchResult {
    bool sent = false;            // SMTP: the server took the message
    QByteArray messageId;
    QString copyWarning;          // the sent-folder copy is missing, and why
    QStringList log;              // the protocol log, without credentials
};

class MailDispatcher {
public:
    struct Options {
        const MailPasswords* passwords = nullptr;   // default: the program's secret store
        QString caFile;                             // extra trusted certificates
        int timeoutMs = 15000;
    };

    // Throws MailError with the channel's text: "Ha ocurrido un error durante
    // el envío:" (SMTP) or "Ha ocurrido un error enviando el correo
    // electrónico:" (mail client), a line break and the reason. A failure of
    // the sent-folder copy after the send is no error: see copyWarning.
    static DispatchResult send(TVelEmailSystem system, const TEmailConfig& account, const PrintoutMail& mail,
                               const Options& options);
    static DispatchResult send(TVelEmailSystem system, const TEmailConfig& account, const PrintoutMail& mail);
};

}
