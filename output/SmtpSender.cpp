/*
 * Sends one encoded message through a libcurl SMTP session. The sender, recipients and body are
 * set on the handle first, then perform() runs the whole exchange, and its failures reach the
 * caller as exceptions.
 */
#include "output/SmtpSender.h"

#include "output/CurlSession.h"
#include "output/MailError.h"

#include <QSysInfo>
#include <cctype>
#include <cstring>

namespace mail {

namespace {

// The name given in EHLO: this machine's name when it is a plain host name.
QByteArray heloName()
{
    const QByteArray name = QSysInfo::machineHostName().toLatin1();
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.'))
            return "localhost";
    return name.isEmpty() ? QByteArray("localhost") : name;
}

}

void SmtpSender::send(const MailServer& server, const QByteArray& envelopeFrom,
                      const QList<QByteArray>& recipients, const QByteArray& message,
                      ProtocolLog& log, const Progress& progress)
{
    if (recipients.isEmpty())
        throw MailError(QStringLiteral("No se ha especificado destinatario."));

    log.status(QStringLiteral("Conectando con %1...").arg(server.endpoint()));
    CurlSession session(server, "smtp", log);
    CURL* curl = session.handle();

    // libcurl takes the path of an SMTP URL as the name to give in EHLO.
    const QByteArray url = session.baseUrl() + heloName();
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    // An empty envelopeFrom gives "<>", the null sender of SMTP.
    const QByteArray from = '<' + envelopeFrom + '>';
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.constData());
    curl_slist* rcpt = nullptr;
    for (const QByteArray& r : recipients)
        rcpt = curl_slist_append(rcpt, QByteArray('<' + r + '>').constData());
    // libcurl keeps this pointer without copying the list, so it must live until perform()
    // returns; both ways out then free it.
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);

    session.setUpload(message);
    if (progress)
        session.setProgress(progress, message.size());

    try {
        session.perform();
    } catch (...) {
        curl_slist_free_all(rcpt);
        throw;
    }
    curl_slist_free_all(rcpt);
    log.status(QStringLiteral("Mensaje enviado (%1 bytes).").arg(message.size()));
}

}
