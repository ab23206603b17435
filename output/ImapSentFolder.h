#pragma once
#include "output/MailServer.h"
#include "output/ProtocolLog.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace mail {

// Files a sent message in an IMAP mailbox, marked as read (\Seen), after
// making sure the mailbox can be selected.
class ImapSentFolder {
public:
    enum class Result { Stored, FolderMissing };

    using Progress = std::function<void(qint64 done, qint64 total)>;

    // Throws MailError on connection, log-in or protocol failures. `progress`
    // is called often during the whole session, also while waiting.
    static Result store(const MailServer& server, const QString& folder,
                        const QByteArray& message, ProtocolLog& log, const Progress& progress = {});

    // Mailbox name in IMAP's modified UTF-7 ("Elementos enviados" stays, "Envíos" becomes "Env&AO0-os").
    static QByteArray encodeMailboxName(const QString& name);
};

}
