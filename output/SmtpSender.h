#pragma once
#include "output/MailServer.h"
#include "output/ProtocolLog.h"

#include <QByteArray>
#include <QList>
#include <functional>

namespace mail {

// Hands one encoded message to an SMTP server. The envelope carries every
// recipient (blind copies included); the message bytes go out unchanged.
// `progress` is called often during the whole session, also while waiting.
class SmtpSender {
public:
    using Progress = std::function<void(qint64 done, qint64 total)>;

    static void send(const MailServer& server, const QByteArray& envelopeFrom,
                     const QList<QByteArray>& recipients, const QByteArray& message,
                     ProtocolLog& log, const Progress& progress = {});
};

}
