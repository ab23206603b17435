/*
 * Cuts raw mail traffic into lines, filters them and passes the rest to the sink with the
 * protocol's prefix. Server lines also update the last line and last refusal, which are kept even
 * without a sink, while client lines pass only if their verb is listed. Secrets are masked in
 * emitLine, the one way to the sink, so they have to be added before the traffic that may contain
 * them.
 */
#include "output/ProtocolLog.h"

#include <QList>

namespace mail {

namespace {

QList<QByteArray> splitLines(const QByteArray& chunk)
{
    QList<QByteArray> lines;
    for (QByteArray line : chunk.split('\n')) {
        while (line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty())
            lines.append(line);
    }
    return lines;
}

QString printable(const QByteArray& line)
{
    QString text = QString::fromUtf8(line);
    for (QChar& c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char(' ');
    return text;
}

}

ProtocolLog::ProtocolLog(Protocol protocol, Sink sink)
    : protocol_(protocol), sink_(std::move(sink)),
      prefix_(protocol == Protocol::Smtp ? QStringLiteral("SMTP: ") : QStringLiteral("IMAP: "))
{
}

void ProtocolLog::addSecret(const QString& secret)
{
    // Very short secrets would blank out ordinary text; the verb list already keeps them out.
    if (secret.size() < 4)
        return;
    // The base64 form is masked as well, since log-in exchanges send credentials in that encoding.
    secrets_.append(secret);
    secrets_.append(QString::fromLatin1(secret.toUtf8().toBase64()));
}

void ProtocolLog::status(const QString& text)
{
    emitLine(text);
}

void ProtocolLog::serverLines(const QByteArray& chunk)
{
    for (const QByteArray& line : splitLines(chunk)) {
        // SASL challenges and continuation requests carry nothing worth keeping.
        if (protocol_ == Protocol::Smtp && line.startsWith("334"))
            continue;
        if (protocol_ == Protocol::Imap && line.startsWith('+'))
            continue;
        lastServerLine_ = printable(line);
        const QList<QByteArray> words = line.split(' ');
        // SMTP refuses with a 4xx or 5xx code. IMAP puts the verdict after the tag, as in "A002 NO
        // ...", and untagged "*" lines do not count.
        const bool refusal = protocol_ == Protocol::Smtp
            ? (line.startsWith('4') || line.startsWith('5'))
            : (words.size() > 1 && !line.startsWith('*') && (words.at(1) == "NO" || words.at(1) == "BAD"));
        if (refusal)
            lastRefusal_ = lastServerLine_;
        emitLine(QStringLiteral("< ") + lastServerLine_);
    }
}

void ProtocolLog::clientLines(const QByteArray& chunk)
{
    for (const QByteArray& line : splitLines(chunk))
        if (clientLineAllowed(line))
            emitLine(QStringLiteral("> ") + printable(line));
}

bool ProtocolLog::clientLineAllowed(const QByteArray& line) const
{
    QList<QByteArray> words = line.split(' ');
    if (protocol_ == Protocol::Imap) {
        // Tagged commands: "A001 SELECT ...".
        if (words.size() < 2)
            return false;
        // The verb is the second word here, after the tag, and case does not matter. LOGIN and
        // AUTHENTICATE are absent, so their lines are dropped.
        static const QList<QByteArray> imapVerbs = {
            "CAPABILITY", "STARTTLS", "SELECT", "EXAMINE", "APPEND", "LOGOUT", "NOOP", "LIST", "CLOSE"};
        return imapVerbs.contains(words.at(1).toUpper());
    }
    static const QList<QByteArray> smtpVerbs = {
        "EHLO", "HELO", "STARTTLS", "MAIL", "RCPT", "DATA", "QUIT", "RSET", "NOOP"};
    return smtpVerbs.contains(words.at(0).toUpper());
}

void ProtocolLog::emitLine(const QString& text)
{
    if (!sink_)
        return;
    // Masking works on a copy of the finished line, so it covers status texts as well as traffic.
    QString line = text;
    for (const QString& secret : secrets_)
        line.replace(secret, QStringLiteral("****"));
    sink_(prefix_ + line);
}

}
