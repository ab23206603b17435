#pragma once
#include "output/MailServer.h"
#include "output/ProtocolLog.h"

#include <QByteArray>
#include <QString>

namespace mail {

// Files a sent message in an IMAP mailbox, marked as read (\Seen), after
// making sure the mailbox can be selected.
class ImapSentFolder {
public:
    enum class Result { Stored, FolderMissing };

    // Throws MailError on connection, log-in or protocol failures.
    static Result store(const MailServer& server, const QString& folder,
                        const QByteArray& message, ProtocolLog& log);

    // Mailbox name in IMAP's modified UTF-7 ("Elementos enviados" stays, "Envíos" becomes "Env&AO0-os").
    static QByteArray encodeMailboxName(const QString& name);
};

}
