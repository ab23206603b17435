// A server that goes away in the middle of a transaction: the client reports the lost
// connection in Spanish, nothing half-written stays, and it connects again once the server is
// back. The test starts (and kills) a private server of its own, not the run's shared one.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include <iostream>

#include "db/Connection.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/ScriptRunner.h"
#include "db/Transaction.h"
#include "testsupport/TestDatabase.h"

using testsupport::TestServer;

namespace {

class OwnServer {
public:
    OwnServer()
    {
        folder_ = dir_.path() + QStringLiteral("/server");
        if (!run(QStringLiteral("start")))
            throw std::runtime_error("the private server did not start");
        server_ = *TestServer::read(folder_);
    }
    ~OwnServer()
    {
        release();
        run(QStringLiteral("stop"));
    }

    bool run(const QString& command)
    {
        release();
        // This process owns the server: it stops by itself if the test dies.
        const bool ok = QProcess::execute(QStringLiteral("bash"), {TestServer::script(), command, folder_,
                                                                   QString::number(QCoreApplication::applicationPid())}) == 0;
        // A restart may have moved the server to another port.
        if (ok && command != QLatin1String("stop"))
            server_ = *TestServer::read(folder_);
        return ok;
    }

    // Kills the server process outright, as a crash or a power cut would.
    void kill()
    {
        QFile f(folder_ + QStringLiteral("/firebird.pid"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const pid_t pid = f.readAll().trimmed().toInt();
        ASSERT_GT(pid, 1);
        ASSERT_EQ(::kill(pid, SIGKILL), 0);
        QElapsedTimer timer;
        timer.start();
        const QString cmdline = QStringLiteral("/proc/%1/cmdline").arg(pid);
        while (timer.elapsed() < 10000) {
            QFile c(cmdline);
            if (!c.open(QIODevice::ReadOnly) || c.readAll().isEmpty())
                break; // gone (or a zombie)
            QThread::msleep(5);
        }
        ASSERT_LT(timer.elapsed(), 10000) << "the killed server is still running";
        hold();
    }

    // Whether the dead server's port is held by the test, so that a connection to it is refused
    // and not answered by another program's server that took the free port.
    bool holdsPort() const { return held_ >= 0; }

    db::ConnectionParams params(const QString& file) const
    {
        db::ConnectionParams p;
        p.server = server_.address;
        p.path = dir_.path() + QLatin1Char('/') + file;
        p.user = server_.user;
        p.password = server_.password;
        return p;
    }

private:
    // Binds the dead server's port without listening on it: connections to it are refused.
    void hold()
    {
        const int port = server_.address.section(QLatin1Char('/'), 1).toInt();
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 5000) {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            const int on = 1;
            ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on); // past the dead server's TIME_WAIT
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(static_cast<uint16_t>(port));
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
                held_ = fd;
                return;
            }
            ::close(fd);
            QThread::msleep(2);
        }
    }
    void release()
    {
        if (held_ >= 0)
            ::close(held_);
        held_ = -1;
    }

    int held_ = -1;
    QTemporaryDir dir_;
    QString folder_;
    TestServer server_;
};

const QString kLost = QStringLiteral("Se ha perdido la conexión con el servidor de la base de datos. "
                                     "Los cambios que no se habían guardado se han descartado; "
                                     "compruebe la conexión a la red y vuelva a intentarlo.");
const QString kRefused = QStringLiteral("No se puede conectar con el servidor de la base de datos. "
                                        "Compruebe que el servidor está en marcha y la conexión a la red.");

void writeDocument(db::Transaction& t, int numero, int lineas)
{
    db::Query(t, QStringLiteral("INSERT INTO DOCUMENTOS (NUMERO, CLIENTE) VALUES (:N, 'Cliente')")).bind("N", numero).execute();
    for (int l = 1; l <= lineas; ++l)
        db::Query(t, QStringLiteral("INSERT INTO DOCUMENTOSLINEAS (NUMERO, LINEA, IMPORTE) VALUES (:N, :L, 10)"))
            .bind("N", numero).bind("L", l).execute();
}

int count(db::Connection& c, const QString& sql)
{
    db::Transaction t(c);
    db::Query q(t, sql);
    q.execute();
    return q.next() ? q.field(0).asInt() : -1;
}

} // namespace

TEST(Server, KilledMidTransactionReportsTheLostConnectionAndReconnects)
{
    OwnServer server;
    const db::ConnectionParams p = server.params(QStringLiteral("DOCUMENTOS.FDB"));
    db::Connection::createDatabase(p);
    db::Connection c;
    c.open(p);
    db::ScriptRunner::run(c, QStringLiteral(
        "CREATE TABLE DOCUMENTOS (NUMERO INTEGER NOT NULL PRIMARY KEY, CLIENTE VARCHAR(40));\n"
        "CREATE TABLE DOCUMENTOSLINEAS (NUMERO INTEGER NOT NULL REFERENCES DOCUMENTOS, LINEA INTEGER NOT NULL,\n"
        "  IMPORTE NUMERIC(18,4), PRIMARY KEY (NUMERO, LINEA));\n"));
    {
        db::Transaction t(c);
        writeDocument(t, 1, 2);
        t.commit();
    }

    db::Transaction t(c);
    writeDocument(t, 2, 1);
    server.kill();
    try {
        db::Query(t, QStringLiteral("INSERT INTO DOCUMENTOSLINEAS (NUMERO, LINEA, IMPORTE) VALUES (2, 2, 10)")).execute();
        t.commit();
        FAIL() << "the write went through a dead server";
    } catch (const db::Error& e) {
        EXPECT_TRUE(e.isConnectionLost()) << e.what();
        EXPECT_FALSE(e.isLockConflict());
        EXPECT_EQ(e.message(), kLost);
        EXPECT_FALSE(e.detail().isEmpty()) << "the engine's own text is kept for the log";
        EXPECT_TRUE(e.hasCode(db::codes::kNetworkError) || e.hasCode(db::codes::kNetRead) || e.hasCode(db::codes::kNetWrite))
            << e.what();
    }
    // Ending the dead transaction and connection neither hangs nor crashes.
    try { t.rollback(); } catch (const db::Error& e) { EXPECT_TRUE(e.isConnectionLost()) << e.what(); }
    c.close();

    if (server.holdsPort()) {
        try {
            db::Connection down;
            down.open(p);
            FAIL() << "connected to a server that is down";
        } catch (const db::Error& e) {
            EXPECT_TRUE(e.isConnectionRefused()) << e.what();
            EXPECT_FALSE(e.isConnectionLost());
            EXPECT_EQ(e.message(), kRefused);
        }
    } else {
        // Not the client's fault; the rest of the test still runs.
        std::cerr << "another program took the dead server's port: the refused connection is not checked\n";
    }

    ASSERT_TRUE(server.run(QStringLiteral("restart")));
    db::Connection again;
    again.open(server.params(QStringLiteral("DOCUMENTOS.FDB")));
    EXPECT_EQ(count(again, QStringLiteral("SELECT COUNT(*) FROM DOCUMENTOS")), 1) << "no half-written document";
    EXPECT_EQ(count(again, QStringLiteral("SELECT COUNT(*) FROM DOCUMENTOSLINEAS")), 2);
    db::Transaction t2(again);
    writeDocument(t2, 2, 2);
    t2.commit();
    EXPECT_EQ(count(again, QStringLiteral("SELECT COUNT(*) FROM DOCUMENTOSLINEAS WHERE NUMERO = 2")), 2);
}
