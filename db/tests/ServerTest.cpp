// A server that goes away in the middle of a transaction: the client reports the lost
// connection in Spanish, nothing half-written stays, and it connects again once the server is
// back. The test starts (and kills) a private server of its own, not the run's shared one.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>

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
    ~OwnServer() { run(QStringLiteral("stop")); }

    bool run(const QString& command)
    {
        // This process owns the server: it stops by itself if the test dies.
        return QProcess::execute(QStringLiteral("bash"), {TestServer::script(), command, folder_,
                                                          QString::number(QCoreApplication::applicationPid())}) == 0;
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
                return; // gone (or a zombie)
            QThread::msleep(20);
        }
        FAIL() << "the killed server is still running";
    }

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

    try {
        db::Connection down;
        down.open(p);
        FAIL() << "connected to a server that is down";
    } catch (const db::Error& e) {
        EXPECT_TRUE(e.isConnectionRefused()) << e.what();
        EXPECT_FALSE(e.isConnectionLost());
        EXPECT_EQ(e.message(), kRefused);
    }

    ASSERT_TRUE(server.run(QStringLiteral("restart")));
    db::Connection again;
    again.open(p);
    EXPECT_EQ(count(again, QStringLiteral("SELECT COUNT(*) FROM DOCUMENTOS")), 1) << "no half-written document";
    EXPECT_EQ(count(again, QStringLiteral("SELECT COUNT(*) FROM DOCUMENTOSLINEAS")), 2);
    db::Transaction t2(again);
    writeDocument(t2, 2, 2);
    t2.commit();
    EXPECT_EQ(count(again, QStringLiteral("SELECT COUNT(*) FROM DOCUMENTOSLINEAS WHERE NUMERO = 2")), 2);
}
