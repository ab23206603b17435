#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

namespace mail {

// Turns the conversation with a mail server into log lines ("SMTP: ..." or
// "IMAP: ..."). Client commands are logged only when they are on a list of
// harmless verbs, so log-in commands, SASL exchanges and passwords never
// reach the log; server challenges during log-in are dropped as well.
class ProtocolLog {
public:
    enum class Protocol { Smtp, Imap };
    using Sink = std::function<void(const QString&)>;

    ProtocolLog(Protocol protocol, Sink sink);

    // A status line of our own ("Conectando con ...").
    void status(const QString& text);
    // Raw protocol traffic as seen by the transfer library.
    void serverLines(const QByteArray& chunk);
    void clientLines(const QByteArray& chunk);

    // Never written, even inside an allowed line.
    void addSecret(const QString& secret);

    // The last line the server sent, and the last refusal (SMTP 4xx/5xx,
    // IMAP NO/BAD), for error messages.
    QString lastServerLine() const { return lastServerLine_; }
    QString lastRefusal() const { return lastRefusal_; }

private:
    void emitLine(const QString& text);
    bool clientLineAllowed(const QByteArray& line) const;

    Protocol protocol_;
    Sink sink_;
    QString prefix_;
    QStringList secrets_;
    QString lastServerLine_;
    QString lastRefusal_;
};

}
