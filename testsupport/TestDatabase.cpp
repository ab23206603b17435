/*
 * Gives a test its own database file in a temporary folder and opens a connection to it. An empty
 * database is created on the spot; the other kinds are copied from a template that is built from
 * the master script the first time a given script and engine are met, so later tests pay for a
 * file copy and not for a schema run. Connection parameters come from paramsFor, which adds
 * address and login when the run has a server. The exec and scalar helpers run one statement per
 * call, in a transaction of their own.
 */
#include "testsupport/TestDatabase.h"
#include "db/Transaction.h"
#include "db/Query.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QTextStream>
#include <stdexcept>

#include "db/ScriptRunner.h"

namespace testsupport {

namespace {

QString buildDir()
{
    // The environment variable wins over the folder compiled in, so built tests can be pointed at
    // another build folder without compiling them again.
    const QString b = qEnvironmentVariable("VELMORA_BUILD_DIR");
    return b.isEmpty() ? QStringLiteral(VELMORA_BUILD_DIR) : b;
}

// Builds (once per script content and engine) the template database and returns its path.
QString templateFor(TestDatabase::Kind kind)
{
    const QString script = TestDatabase::masterScript(kind);
    QFile f(script);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(("missing master script " + script).toStdString());
    const QByteArray text = f.readAll();
    // The first 16 hex digits of the script's SHA-1 go into the file name: an edited script gets a
    // new template, and one built from the old text is not picked up.
    const QString hash = QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha1).toHex().left(16));
    const QString dir = buildDir() + QStringLiteral("/test-templates");
    QDir().mkpath(dir);
    // Templates made through the server get a name of their own, so embedded runs and server runs
    // do not share a file.
    const QString engine = TestServer::current() ? QStringLiteral("-server") : QString();
    const QString path = dir + QStringLiteral("/%1-%2%3.fdb").arg(kind == TestDatabase::Contabilidad ? "contabilidad" : "transportes", hash, engine);
    // Test processes may arrive together. The lock is held until the return, and the file is
    // looked for after it is taken, so a process that waited finds the finished template and skips
    // the build.
    QLockFile lock(path + QStringLiteral(".lock"));
    lock.setStaleLockTime(0); // a dead builder's lock is recognised by its process id
    if (!lock.tryLock(240 * 1000))
        throw std::runtime_error(("another test has been building the template database for four minutes: " + path).toStdString());
    if (!QFile::exists(path)) {
        // The build goes to a side name and is renamed at the end, so a file under the final name
        // had its whole script run. A leftover of an interrupted build is removed first.
        const QString tmp = path + QStringLiteral(".building");
        QFile::remove(tmp);
        const db::ConnectionParams p = paramsFor(tmp);
        db::Connection::createDatabase(p, 16384, false);
        {
            // The inner block ends the connection's life before the file is renamed.
            db::Connection c;
            c.open(p);
            db::ScriptRunner::run(c, QString::fromUtf8(text));
        }
        if (!QFile::rename(tmp, path))
            throw std::runtime_error("cannot store template database");
    }
    return path;
}

} // namespace

// Connection parameters of a database file: embedded, or through the run's server.
db::ConnectionParams paramsFor(const QString& path)
{
    db::ConnectionParams p;
    p.path = path;
    if (const auto& server = TestServer::current()) {
        p.server = server->address;
        p.user = server->user;
        p.password = server->password;
    }
    return p;
}

std::optional<TestServer> TestServer::read(const QString& folder)
{
    // Expects three lines in this order: address, user, password.
    QFile f(folder + QStringLiteral("/connection"));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    QTextStream in(&f);
    TestServer s;
    s.folder = folder;
    s.address = in.readLine().trimmed();
    s.user = in.readLine().trimmed();
    s.password = in.readLine().trimmed();
    if (s.address.isEmpty() || s.user.isEmpty() || s.password.isEmpty())
        return std::nullopt;
    return s;
}

const std::optional<TestServer>& TestServer::current()
{
    // Worked out once per process. If the lambda throws, the static stays uninitialised and the
    // next call tries again.
    static const std::optional<TestServer> server = [] {
        const QString folder = qEnvironmentVariable("VELMORA_TEST_SERVER");
        if (folder.isEmpty())
            return std::optional<TestServer>();
        auto s = read(folder);
        if (!s)
            throw std::runtime_error(("the test server named by VELMORA_TEST_SERVER is not running: " + folder).toStdString());
        return s;
    }();
    return server;
}

QString TestServer::script()
{
    return QStringLiteral(VELMORA_SOURCE_DIR) + QStringLiteral("/scripts/test-firebird-server.sh");
}

QString TestDatabase::masterScript(Kind kind)
{
    // Any kind but Contabilidad gets the transport script; the constructor does not ask for one
    // when the kind is Empty.
    return buildDir() + (kind == Contabilidad ? QStringLiteral("/schema/CONTABILIDAD.FDB.SQL")
                                              : QStringLiteral("/schema/TRANSPORTES.FDB.SQL"));
}

TestDatabase::TestDatabase(Kind kind)
{
    params_ = paramsFor(dir_.path() + (kind == Contabilidad ? QStringLiteral("/CONTABILIDAD.FDB") : QStringLiteral("/TRANSPORTES.FDB")));
    if (kind == Empty) {
        db::Connection::createDatabase(params_, 16384, false);
    } else {
        const QString tpl = templateFor(kind);
        if (!QFile::copy(tpl, params_.path))
            throw std::runtime_error("cannot copy template database");
        // QFile::copy carries the template's permissions over, so the owner's read and write are
        // set explicitly before the database is opened.
        QFile::setPermissions(params_.path, QFile::ReadOwner | QFile::WriteOwner);
    }
    connection_.open(params_);
}

TestDatabase::~TestDatabase()
{
    // An exception leaving a destructor would end the test program, so a failed close is dropped.
    try { connection_.close(); } catch (...) {}
}

void exec(db::Connection& c, const QString& sql, const QVariantMap& params)
{
    db::Transaction t(c);
    db::Query q(t, sql);
    for (auto it = params.begin(); it != params.end(); ++it) q.bindVariant(it.key(), it.value());
    q.execute();
    t.commit();
}

QVariant scalar(db::Connection& c, const QString& sql, const QVariantMap& params)
{
    db::Transaction t(c, db::TransactionOptions{db::Isolation::ReadCommitted, true});
    db::Query q(t, sql);
    for (auto it = params.begin(); it != params.end(); ++it) q.bindVariant(it.key(), it.value());
    q.execute();
    return q.next() ? q.field(0).asVariant() : QVariant();
}

QVariant scalar(const QString& fichero, const QString& sql)
{
    db::ConnectionParams p;
    p.path = fichero;
    db::Connection c;
    c.open(p);
    const QVariant v = scalar(c, sql);
    c.close();
    return v;
}

} // namespace testsupport
