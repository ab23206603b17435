/*
 * Stores a copy of a message in a folder of an IMAP server through libcurl. One session serves two
 * requests: a read-only look that tells a missing folder from other failures, then the upload. The
 * folder name is first turned into IMAP's own encoding, which both requests use.
 */
#include "output/ImapSentFolder.h"

#include "output/CurlSession.h"

#include <QUrl>
#include <cstring>

namespace mail {

namespace {

// Returning less than the size given would make libcurl abort the transfer.
size_t discard(char*, size_t size, size_t count, void*)
{
    return size * count;
}

QByteArray quoted(const QByteArray& atom)
{
    QByteArray q = "\"";
    for (char c : atom) {
        if (c == '"' || c == '\\')
            q += '\\';
        q += c;
    }
    return q + '"';
}

}

// Printable ASCII stays as it is, except that "&" becomes "&-". A run of other characters is
// written as UTF-16BE in base64 between "&" and "-", without padding: "Año" gives "A&APE-o".
QByteArray ImapSentFolder::encodeMailboxName(const QString& name)
{
    QByteArray out;
    QByteArray pending;   // UTF-16BE bytes waiting for the base64 run
    auto flush = [&] {
        if (pending.isEmpty())
            return;
        QByteArray b64 = pending.toBase64(QByteArray::OmitTrailingEquals);
        b64.replace('/', ',');
        out += '&' + b64 + '-';
        pending.clear();
    };
    for (QChar c : name) {
        const ushort u = c.unicode();
        if (u >= 0x20 && u <= 0x7e) {
            flush();
            out += (u == '&') ? QByteArray("&-") : QByteArray(1, char(u));
        } else {
            pending += char(u >> 8);
            pending += char(u & 0xff);
        }
    }
    // A name that ends in such a run still has bytes waiting.
    flush();
    return out;
}

ImapSentFolder::Result ImapSentFolder::store(const MailServer& server, const QString& folder,
                                             const QByteArray& message, ProtocolLog& log,
                                             const Progress& progress)
{
    if (folder.isEmpty())
        return Result::FolderMissing;
    log.status(QStringLiteral("Conectando con %1...").arg(server.endpoint()));
    CurlSession session(server, "imap", log);
    CURL* curl = session.handle();
    const QByteArray mailbox = encodeMailboxName(folder);
    if (progress)
        session.setProgress(progress, message.size());

    // Step one: can the mailbox be selected? EXAMINE leaves its state alone.
    curl_easy_setopt(curl, CURLOPT_URL, session.baseUrl().constData());
    const QByteArray examine = "EXAMINE " + quoted(mailbox);
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, examine.constData());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &discard);
    const CURLcode code = session.performCode();
    if (code == CURLE_QUOTE_ERROR)   // tagged NO or BAD
        return Result::FolderMissing;
    if (code != CURLE_OK)
        session.raise(code);

    // Step two: APPEND over the same connection; libcurl sends the \Seen flag.
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, nullptr);
    // Percent-encoding keeps a space or "/" inside the mailbox part of the URL; "&" and "," belong
    // to the encoded name and are left as they are.
    const QByteArray url = session.baseUrl() + QUrl::toPercentEncoding(QString::fromLatin1(mailbox), "&,");
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    session.setUpload(message);
    session.perform();
    log.status(QStringLiteral("Copia guardada en la carpeta %1.").arg(folder));
    return Result::Stored;
}

}
