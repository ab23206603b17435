#pragma once
// Real mail servers for the tests, started on 127.0.0.1 by the test itself:
// an SMTP sink (Python aiosmtpd, or a raw script for broken servers) and
// dovecot for IMAP, each with its own files in a temporary folder.
#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include <ostream>

// Readable QString values in test failures.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace mailtest {

// A private CA and a server certificate for 127.0.0.1, made once per run with openssl.
struct TestCertificates {
    QString caFile, certFile, keyFile;
    QString error;   // set when openssl failed
    static const TestCertificates& get();
};

// A free TCP port on 127.0.0.1 (nothing listens on it when this returns).
int freePort();

struct ReceivedMail {
    QByteArray bytes;
    QJsonObject envelope;   // mail_from, rcpt_tos, tls, authenticated
};

class SmtpSink {
public:
    enum class Mode { Normal, DropInData, Silent };
    struct Options {
        Mode mode = Mode::Normal;
        bool startTls = false;
        bool implicitTls = false;
        QString auth;   // "user:password" required to send
    };

    ~SmtpSink();
    // Empty when the sink runs, else why it could not start. A missing Python
    // or aiosmtpd is reported through `missing`.
    QString start(const Options& options, bool* missing = nullptr);
    int port() const { return port_; }
    QList<ReceivedMail> received() const;

private:
    QTemporaryDir dir_;
    QProcess process_;
    int port_ = 0;
};

class ImapServer {
public:
    struct Options {
        QStringList folders = {QStringLiteral("Enviados")};
        bool implicitTls = false;
    };

    ~ImapServer();
    QString start(const Options& options, bool* missing = nullptr);
    int port() const { return port_; }
    static QString user() { return QStringLiteral("velmora"); }
    static QString password() { return QStringLiteral("Cl4ve-de-prueba"); }

    // Read back through IMAP with libcurl directly.
    int messageCount(const QString& folder) const;
    QByteArray fetch(const QString& folder, int uid) const;
    QString flags(const QString& folder, int uid) const;

private:
    QByteArray imap(const QByteArray& path, const QByteArray& custom) const;

    QTemporaryDir dir_;
    QProcess process_;
    int port_ = 0;
};

// The value of a header of an encoded message (first occurrence), unfolded.
QByteArray headerValue(const QByteArray& message, const QByteArray& name);

}
