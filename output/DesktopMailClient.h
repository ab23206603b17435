#pragma once
// Hands a message to the desktop's mail client (xdg-email), which shows it to
// the user to edit and send. Stands in for Outlook automation and MAPI.
#include <QString>
#include <QStringList>

namespace mail {

struct DesktopMail {
    QString to;            // address lists as typed
    QString cc;
    QString bcc;
    QString subject;
    QString body;          // plain text, or HTML when `html`
    bool html = false;
    QStringList attachments;        // full paths; missing files are skipped
    QStringList attachmentNames;    // parallel display names; empty entries keep the file's name
};

class DesktopMailClient {
public:
    // The arguments given to xdg-email. Each attachment is copied under its
    // display name into a folder of its own inside `stagingDir`.
    static QStringList arguments(const DesktopMail& mail, const QString& stagingDir);

    // Starts xdg-email without a shell. Throws MailError when it cannot be
    // started or reports a failure; a client that stays open is left running.
    static void open(const DesktopMail& mail);

    // Name of the program looked up in PATH.
    static QString programName() { return QStringLiteral("xdg-email"); }
};

}
