/*
 * Starts throwaway mail servers as child processes on the loopback address and reads back what
 * reached them, so tests can use real SMTP and IMAP traffic. Each server object keeps its files in
 * its own temporary folder. Its start() finds the program, prepares the files and options,
 * launches it and polls until it is ready, returning an empty string on success or a reason in
 * Spanish. start() has to succeed before port() or the IMAP readers are used. One set of openssl
 * certificates is made on first need and shared by both servers, and the destructors stop the
 * children.
 */
#include "output/tests/MailTestServers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QThread>
#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <grp.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace mailtest {

namespace {

// Runs a program to its end inside dir. The error text joins the command line and whatever the
// program wrote on stderr; it is written only on failure, and error must not be null.
bool run(const QString& program, const QStringList& args, const QString& dir, QString* error)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(program, args);
    // waitForFinished() also returns false when the program could not be started, so a missing
    // program, a run over 60 seconds, a crash and a non-zero exit code all end here.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = program + QLatin1Char(' ') + args.join(QLatin1Char(' ')) + QStringLiteral(": ")
            + QString::fromLocal8Bit(p.readAllStandardError());
        return false;
    }
    return true;
}

// Tells whether something accepts TCP connections on the loopback port; the connection is closed
// at once without sending a byte.
bool canConnect(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(quint16(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

// PATH comes first, then the system administration folders, which an ordinary user's PATH often
// leaves out although daemons are commonly installed there. The result is empty when neither has
// the program.
QString findProgram(const QString& name)
{
    QString p = QStandardPaths::findExecutable(name);
    if (p.isEmpty())
        p = QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin"),
                                                  QStringLiteral("/sbin")});
    return p;
}

// Debian's python3-aiosmtpd belongs to the system Python, which another
// python3 earlier in PATH may not see.
QString pythonWithAiosmtpd()
{
    QStringList candidates{QStringLiteral("/usr/bin/python3")};
    const QString inPath = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (!inPath.isEmpty())
        candidates.append(inPath);
    for (const QString& c : candidates) {
        if (!QFile::exists(c))
            continue;
        // Importing the module is the test: exit code 0 means this interpreter can run the sink.
        // One that needs more than 20 seconds is passed over.
        QProcess p;
        p.start(c, {QStringLiteral("-c"), QStringLiteral("import aiosmtpd")});
        if (p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
            return c;
    }
    return {};
}

// libcurl write callback; out is the QByteArray given as CURLOPT_WRITEDATA. One reply may arrive
// in several calls, so the data is appended. Returning any other number than the bytes received
// would make libcurl abort the transfer.
size_t collect(char* data, size_t size, size_t count, void* out)
{
    static_cast<QByteArray*>(out)->append(data, qsizetype(size * count));
    return size * count;
}

void stop(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    // The polite signal comes first so that a server with helper processes, such as dovecot, can
    // end them itself. Only after 5 seconds is it killed, and the second wait collects the dead
    // child before its QProcess is destroyed.
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(2000);
    }
}

}

// The static local is filled by the lambda on the first call, and the language guarantees this
// happens once even with several threads. Later calls return the same paths, or the same error,
// without trying again.
const TestCertificates& TestCertificates::get()
{
    static TestCertificates certs = [] {
        TestCertificates c;
        // Static so that the folder outlives the lambda: an automatic QTemporaryDir would delete
        // the certificates on return while the paths in c still named them.
        static QTemporaryDir dir;
        const QString d = dir.path();
        const QString openssl = findProgram(QStringLiteral("openssl"));
        if (openssl.isEmpty()) {
            c.error = QStringLiteral("openssl no está instalado");
            return c;
        }
        QFile ext(d + QStringLiteral("/ext.cnf"));
        ext.open(QIODevice::WriteOnly);
        // Clients compare the address they connect to with the subjectAltName, so it lists both
        // the loopback address and localhost. The file has to be closed, and so flushed, before
        // the third openssl command reads it.
        ext.write("basicConstraints=CA:FALSE\nsubjectAltName=IP:127.0.0.1,DNS:localhost\n");
        ext.close();
        QString err;
        // Three steps, each needing the files of the one before: a self-signed CA, a server key
        // with its request, and the request signed by that CA. The chain stops at the first
        // failure, so err holds that command's message. The bare file names work because run()
        // starts openssl inside the folder.
        if (!run(openssl, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem",
                           "-days", "2", "-subj", "/CN=Velmora Test CA"}, d, &err)
            || !run(openssl, {"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out", "server.csr",
                              "-subj", "/CN=127.0.0.1"}, d, &err)
            || !run(openssl, {"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                              "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "ext.cnf"}, d, &err)) {
            c.error = err;
            return c;
        }
        QFile::setPermissions(d + QStringLiteral("/server.key"), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                              | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        // QTemporaryDir creates its folder for the owner alone; a server process under another
        // account needs these rights to reach the files inside.
        QFile::setPermissions(d, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                              | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                              | QFileDevice::ExeOther);
        c.caFile = d + QStringLiteral("/ca.pem");
        c.certFile = d + QStringLiteral("/server.pem");
        c.keyFile = d + QStringLiteral("/server.key");
        return c;
    }();
    return certs;
}

// Binding to port 0 makes the kernel choose an unused port, which getsockname() reads back in
// network byte order. Closing the socket frees the port for the server about to bind it, and from
// then on nothing reserves it.
int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = 0;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// The body runs before the members are destroyed, so the sink has ended by the time its temporary
// folder is deleted.
SmtpSink::~SmtpSink()
{
    stop(process_);
}

// Builds the script's command line from the options. missing may be null; it becomes true only
// when no suitable Python is found, so that a test can tell software that is not installed from a
// server that failed.
QString SmtpSink::start(const Options& options, bool* missing)
{
    if (missing)
        *missing = false;
    const QString python = pythonWithAiosmtpd();
    if (python.isEmpty()) {
        if (missing)
            *missing = true;
        return QStringLiteral("python3 con aiosmtpd no está instalado (paquete python3-aiosmtpd)");
    }
    // No port is passed to the script; the one it listens on is read from this file in the loop
    // below.
    const QString portFile = dir_.filePath(QStringLiteral("port"));
    QDir().mkpath(dir_.filePath(QStringLiteral("store")));
    QStringList args{QStringLiteral(VELMORA_SOURCE_DIR "/output/tests/smtp_sink.py"),
                     QStringLiteral("--store"), dir_.filePath(QStringLiteral("store")),
                     QStringLiteral("--port-file"), portFile};
    args << QStringLiteral("--mode")
         << (options.mode == Mode::Normal ? QStringLiteral("normal")
             : options.mode == Mode::DropInData ? QStringLiteral("drop-data") : QStringLiteral("silent"));
    // Both kinds of TLS need the certificate, but only implicitTls adds the extra switch. If both
    // options are set, the switch is passed.
    if (options.startTls || options.implicitTls) {
        const TestCertificates& certs = TestCertificates::get();
        if (!certs.error.isEmpty())
            return certs.error;
        args << QStringLiteral("--cert") << certs.certFile << QStringLiteral("--key") << certs.keyFile;
        if (options.implicitTls)
            args << QStringLiteral("--implicit-tls");
    }
    if (!options.auth.isEmpty())
        args << QStringLiteral("--auth") << options.auth;
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(python, args);
    if (!process_.waitForStarted(10000))
        return QStringLiteral("no arranca el servidor SMTP de prueba: ") + process_.errorString();
    QElapsedTimer t;
    t.start();
    // A file that is absent or still empty leaves port_ at 0, as toInt() of an empty text gives 0,
    // and the loop goes on for up to 20 seconds.
    while (t.elapsed() < 20000) {
        QFile f(portFile);
        if (f.open(QIODevice::ReadOnly)) {
            port_ = f.readAll().trimmed().toInt();
            if (port_ > 0)
                return {};
        }
        // Also lets QProcess notice that the server ended.
        if (process_.waitForFinished(50) || process_.state() == QProcess::NotRunning)
            return QStringLiteral("el servidor SMTP de prueba ha terminado al arrancar");
    }
    return QStringLiteral("el servidor SMTP de prueba no escucha");
}

// Reads the pairs 1.eml and 1.json, 2.eml and 2.json and so on, stopping at the first number where
// either file cannot be opened. Messages thus come in number order, and an empty store gives an
// empty list. Each call reads the folder afresh.
QList<ReceivedMail> SmtpSink::received() const
{
    QList<ReceivedMail> out;
    for (int n = 1;; ++n) {
        QFile eml(dir_.filePath(QStringLiteral("store/%1.eml").arg(n)));
        QFile env(dir_.filePath(QStringLiteral("store/%1.json").arg(n)));
        if (!eml.open(QIODevice::ReadOnly) || !env.open(QIODevice::ReadOnly))
            break;
        out.append({eml.readAll(), QJsonDocument::fromJson(env.readAll()).object()});
    }
    return out;
}

ImapServer::~ImapServer()
{
    stop(process_);
}

// Writes a complete private setup, with mail folders, password file and configuration, before
// launching dovecot on it. missing works as in SmtpSink::start().
QString ImapServer::start(const Options& options, bool* missing)
{
    if (missing)
        *missing = false;
    const QString dovecot = findProgram(QStringLiteral("dovecot"));
    if (dovecot.isEmpty()) {
        if (missing)
            *missing = true;
        return QStringLiteral("dovecot no está instalado (paquete dovecot-imapd)");
    }
    const QString d = dir_.path();
    QFile::setPermissions(d, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                          | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                          | QFileDevice::ExeOther);
    const QString home = d + QStringLiteral("/home");
    QDir().mkpath(home + QStringLiteral("/Maildir/cur"));
    QDir().mkpath(home + QStringLiteral("/Maildir/new"));
    QDir().mkpath(home + QStringLiteral("/Maildir/tmp"));
    // In the Maildir layout a mail folder is a directory whose name begins with a dot, with its
    // own cur, new and tmp: Enviados becomes Maildir/.Enviados/cur and its two siblings.
    for (const QString& f : options.folders)
        for (const char* sub : {"cur", "new", "tmp"})
            QDir().mkpath(home + QStringLiteral("/Maildir/.") + f + QLatin1Char('/') + QLatin1String(sub));

    // As root the mail files belong to an unprivileged user; otherwise to us.
    QByteArray internalUser, loginUser, internalGroup;
    uid_t mailUid = ::getuid();
    gid_t mailGid = ::getgid();
    // Started as root, dovecot moves its internal and login processes to separate accounts. An
    // ordinary user cannot switch accounts, so in the other branch both names, and the group, must
    // be the user's own.
    if (::getuid() == 0) {
        internalUser = "dovecot";
        loginUser = "dovenull";
        if (passwd* pw = ::getpwnam("nobody")) {
            mailUid = pw->pw_uid;
            mailGid = pw->pw_gid;
        }
        // Comes after the folders are created, so that -R reaches them all and mail processes
        // running with this uid can write there.
        QProcess chown;
        chown.start(QStringLiteral("chown"), {QStringLiteral("-R"),
                                              QStringLiteral("%1:%2").arg(mailUid).arg(mailGid), home});
        chown.waitForFinished();
    } else {
        passwd* pw = ::getpwuid(::getuid());
        internalUser = loginUser = pw ? QByteArray(pw->pw_name) : QByteArray();
        group* gr = ::getgrgid(::getgid());
        internalGroup = gr ? QByteArray(gr->gr_name) : QByteArray();
    }

    QFile passwdFile(d + QStringLiteral("/passwd"));
    passwdFile.open(QIODevice::WriteOnly);
    // The fields are user, password, uid, gid, an empty comment field and home. The same file
    // later serves as passdb, which checks the login, and userdb, which supplies uid, gid and
    // home.
    passwdFile.write(QStringLiteral("%1:{PLAIN}%2:%3:%4::%5\n")
                         .arg(user(), password()).arg(mailUid).arg(mailGid).arg(home).toUtf8());
    passwdFile.close();

    port_ = freePort();
    QByteArray ssl = "ssl = no\n";
    // Port 0 turns a dovecot listener off, so just one of imap and imaps listens on port_: the
    // plain one here, the TLS one when implicitTls replaces this text.
    QByteArray listeners = "  inet_listener imap {\n    port = " + QByteArray::number(port_)
        + "\n  }\n  inet_listener imaps {\n    port = 0\n  }\n";
    if (options.implicitTls) {
        const TestCertificates& certs = TestCertificates::get();
        if (!certs.error.isEmpty())
            return certs.error;
        // The less-than sign makes dovecot read the value from the named file.
        ssl = "ssl = yes\nssl_cert = <" + certs.certFile.toUtf8() + "\nssl_key = <" + certs.keyFile.toUtf8() + "\n";
        listeners = "  inet_listener imap {\n    port = 0\n  }\n  inet_listener imaps {\n    port = "
            + QByteArray::number(port_) + "\n    ssl = yes\n  }\n";
    }
    const QByteArray base = d.toUtf8();
    QByteArray conf;
    // Own folders, log and instance name keep this server apart from a dovecot already running on
    // the machine.
    conf += "base_dir = " + base + "/run\n";
    conf += "state_dir = " + base + "/state\n";
    conf += "log_path = " + base + "/dovecot.log\n";
    conf += "instance_name = velmora-test-" + QByteArray::number(port_) + "\n";
    conf += "protocols = imap\nlisten = 127.0.0.1\n" + ssl;
    // Without implicitTls there is no encryption, so plain-text logins have to be allowed. The
    // zero delay removes the pause dovecot otherwise makes before answering a failed login.
    conf += "disable_plaintext_auth = no\nauth_mechanisms = plain login\nauth_failure_delay = 0\n";
    conf += "default_internal_user = " + internalUser + "\ndefault_login_user = " + loginUser + "\n";
    if (!internalGroup.isEmpty())
        conf += "default_internal_group = " + internalGroup + "\n";
    // The tilde stands for the home from the password file, which is where the Maildir was
    // created.
    conf += "first_valid_uid = 1\nmail_location = maildir:~/Maildir\n";
    conf += "passdb {\n  driver = passwd-file\n  args = " + base + "/passwd\n}\n";
    conf += "userdb {\n  driver = passwd-file\n  args = " + base + "/passwd\n}\n";
    conf += "namespace inbox {\n  inbox = yes\n  separator = /\n}\n";
    // An empty chroot setting switches chroot off, which an ordinary user's dovecot needs because
    // only root may change root.
    conf += "service imap-login {\n  chroot =\n" + listeners + "}\n";
    conf += "service anvil {\n  chroot =\n}\n";
    conf += "service stats {\n  inet_listener http {\n    port = 0\n  }\n}\n";
    QFile confFile(d + QStringLiteral("/dovecot.conf"));
    confFile.open(QIODevice::WriteOnly);
    confFile.write(conf);
    confFile.close();
    QDir().mkpath(d + QStringLiteral("/run"));
    QDir().mkpath(d + QStringLiteral("/state"));

    process_.setProcessChannelMode(QProcess::ForwardedChannels);
    // -F keeps dovecot in the foreground. Otherwise it would detach, process_ would see its child
    // end, and stop() would have nothing to stop.
    process_.start(dovecot, {QStringLiteral("-F"), QStringLiteral("-c"), d + QStringLiteral("/dovecot.conf")});
    if (!process_.waitForStarted(10000))
        return QStringLiteral("no arranca dovecot: ") + process_.errorString();
    QElapsedTimer t;
    t.start();
    // waitForStarted() only tells that the program was launched; an accepted connection shows that
    // it listens.
    while (t.elapsed() < 20000) {
        if (canConnect(port_))
            return {};
        if (process_.waitForFinished(50) || process_.state() == QProcess::NotRunning) {
            // log_path sends dovecot's messages to this file, so the reason for an early end is
            // found here.
            QFile log(d + QStringLiteral("/dovecot.log"));
            log.open(QIODevice::ReadOnly);
            return QStringLiteral("dovecot ha terminado al arrancar: ") + QString::fromUtf8(log.readAll());
        }
    }
    return QStringLiteral("dovecot no escucha en el puerto %1").arg(port_);
}

// Makes one request on a new connection. An empty custom leaves the command to libcurl, which
// derives it from the URL; otherwise custom is sent instead, inside the folder named by path, if
// any. A failure comes back as text beginning with ERROR. The scheme is plain imap, so this suits
// a server started without implicitTls.
QByteArray ImapServer::imap(const QByteArray& path, const QByteArray& custom) const
{
    CURL* c = curl_easy_init();
    QByteArray out;
    const QByteArray url = "imap://127.0.0.1:" + QByteArray::number(port_) + "/" + path;
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    // libcurl copies string options, so these temporaries may die at the end of the statement.
    curl_easy_setopt(c, CURLOPT_USERNAME, user().toUtf8().constData());
    curl_easy_setopt(c, CURLOPT_PASSWORD, password().toUtf8().constData());
    if (!custom.isEmpty())
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, custom.constData());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &out);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 20L);
    const CURLcode code = curl_easy_perform(c);
    curl_easy_cleanup(c);
    if (code != CURLE_OK)
        return QByteArray("ERROR ") + curl_easy_strerror(code);
    return out;
}

// STATUS needs no selected folder, hence the empty path. From a reply ending in (MESSAGES 3) it
// skips the 9 characters of the word and its space, cuts at the parenthesis and returns 3. A reply
// without the word, such as an ERROR text, gives -1.
int ImapServer::messageCount(const QString& folder) const
{
    const QByteArray r = imap({}, "STATUS \"" + folder.toUtf8() + "\" (MESSAGES)");
    const qsizetype at = r.indexOf("MESSAGES ");
    if (at < 0)
        return -1;
    return r.mid(at + 9).split(')').first().trimmed().toInt();
}

// A URL with a UID makes libcurl select the folder and fetch that message. On failure the ERROR
// text of imap() is returned in its place.
QByteArray ImapServer::fetch(const QString& folder, int uid) const
{
    return imap(folder.toUtf8() + ";UID=" + QByteArray::number(uid), {});
}

QString ImapServer::flags(const QString& folder, int uid) const
{
    // UID FETCH works only in a selected folder, so the path names it. A reply holding FLAGS
    // (\Seen) gives \Seen, and a message without flags an empty string. A reply without a flag
    // list is returned whole, so a failing comparison shows it.
    const QByteArray r = imap(folder.toUtf8(), "UID FETCH " + QByteArray::number(uid) + " (FLAGS)");
    const qsizetype at = r.indexOf("FLAGS (");
    if (at < 0)
        return QString::fromUtf8(r);
    return QString::fromUtf8(r.mid(at + 7).split(')').first());
}

QByteArray headerValue(const QByteArray& message, const QByteArray& name)
{
    // Only the part above the first blank line is searched, so body text that looks like a header
    // is ignored. Without a blank line the whole input counts as headers.
    const qsizetype end = message.indexOf("\r\n\r\n");
    const QByteArray head = message.left(end < 0 ? message.size() : end);
    QByteArray value;
    bool inside = false;
    for (const QByteArray& line : head.split('\n')) {
        const QByteArray l = line.endsWith('\r') ? line.chopped(1) : line;
        if (inside) {
            // A line beginning with a space or tab continues the header and is joined with one
            // space: "Subject: uno" followed by " dos" gives "uno dos". The first line that does
            // not continue it ends the search.
            if (l.startsWith(' ') || l.startsWith('\t')) {
                value += ' ' + l.trimmed();
                continue;
            }
            break;
        }
        // Names are compared without regard to case. The colon is part of the comparison, so a
        // longer name with the same beginning does not match.
        if (l.toLower().startsWith(name.toLower() + ':')) {
            value = l.mid(name.size() + 1).trimmed();
            inside = true;
        }
    }
    return value;
}

}
