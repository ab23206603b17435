#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace mail {

// A file attached to a message: its bytes as they were when it was attached.
struct MailAttachment {
    QString displayName;   // the name the recipient sees
    QByteArray data;
    QString contentType;   // empty: guessed from the display name

    // Nothing when the file does not exist; MailError when it cannot be read.
    // An empty display name means the file's own name.
    static std::optional<MailAttachment> fromFile(const QString& path, const QString& displayName = {});
};

// What a message says, before it is encoded.
struct MailContent {
    QString fromAddress;
    QString fromName;
    QString to;            // address lists as typed: separated by ";" or ","
    QString cc;
    QString bcc;           // envelope only, never in the headers
    QString subject;
    QString body;
    bool html = false;
    QList<MailAttachment> attachments;
    QDateTime date;        // invalid: now
};

// The message encoded once: the very bytes sent and filed.
struct ComposedMail {
    QByteArray bytes;                      // CRLF line ends
    QByteArray messageId;                  // without the angle brackets
    QByteArray envelopeFrom;
    QList<QByteArray> envelopeRecipients;  // To, CC and BCC, each address once
};

}
