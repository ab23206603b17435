// Two processes on one database at once: this one posts trips and invoices while a second
// one (db_peer, standing in for a port connection service) fills the port queues. Runs on the
// embedded engine and through the test server alike, so both must behave the same.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <gtest/gtest.h>

#include "db/Error.h"
#include "db/Events.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "testsupport/TestDatabase.h"

using testsupport::TestDatabase;

namespace {

// The second process, logged in with the test database's own parameters (through stdin).
class Peer {
public:
    Peer(const db::ConnectionParams& p, const QStringList& args)
    {
        proc_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        proc_.start(QStringLiteral(DB_PEER), args);
        if (!proc_.waitForStarted(10000))
            throw std::runtime_error("db_peer did not start");
        send(p.server);
        send(p.path);
        send(p.user);
        send(p.password);
    }
    ~Peer()
    {
        if (proc_.state() != QProcess::NotRunning) {
            proc_.kill();
            proc_.waitForFinished(5000);
        }
    }
    void send(const QString& s) { proc_.write((s + QLatin1Char('\n')).toUtf8()); }
    // Next output line, pumping the event loop meanwhile; empty after the time-out.
    QString read(int ms = 30000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!proc_.canReadLine() && timer.elapsed() < ms) {
            proc_.waitForReadyRead(20);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return QString::fromUtf8(proc_.readLine()).trimmed();
    }
    int finish()
    {
        proc_.closeWriteChannel();
        proc_.waitForFinished(30000);
        return proc_.exitStatus() == QProcess::NormalExit ? proc_.exitCode() : -1;
    }

private:
    QProcess proc_;
};

int count(db::Connection& c, const QString& sql)
{
    db::Transaction t(c);
    db::Query q(t, sql);
    q.execute();
    return q.next() ? q.field(0).asInt() : -1;
}

void insertTrip(db::Transaction& t, int codigo)
{
    db::Query(t, QStringLiteral("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, ORDERCLIENTE) VALUES (1, 2024, :C, :O)"))
        .bind("C", codigo).bind("O", QStringLiteral("PED-%1").arg(codigo)).execute();
    for (int linea = 1; linea <= 2; ++linea)
        db::Query(t, QStringLiteral("INSERT INTO VIAJESLINEAS (EMPRESA, ANO, CODVIAJE, NUMEROLINEA) VALUES (1, 2024, :C, :L)"))
            .bind("C", codigo).bind("L", linea).execute();
}

} // namespace

TEST(Processes, TripsAndInvoicesPostedWhileAServiceFillsThePortQueues)
{
    TestDatabase database(TestDatabase::Transportes);
    db::Connection listener;
    listener.open(database.params());
    db::Events events(listener, {QStringLiteral("MensajePuerto")});
    int posted = 0;
    QObject::connect(&events, &db::Events::eventFired, [&](const QString&, int n) { posted += n; });
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    posted = 0; // the first delivery only fills the counters

    const int messages = 60;
    const int trips = 30;
    Peer service(database.params(), {QStringLiteral("cola"), QString::number(messages)});
    for (int k = 1; k <= trips; ++k) {
        // A trip with its lines and the invoice of its second line: one transaction.
        db::Transaction t(database.connection());
        insertTrip(t, k);
        db::Query(t, QStringLiteral("INSERT INTO FACTURAS (EMPRESA, ANO, SERIE, NUMERO) VALUES (1, 2024, 'T', :N)"))
            .bind("N", k).execute();
        db::Query(t, QStringLiteral("INSERT INTO FACTURASLINEAS (EMPRESA, ANO, SERIE, NUMERO, CODIGOLINEA, TIPOALBARAN, "
                                    "ALBANO, ALBNUMERO, ALBNUMEROLINEA) VALUES (1, 2024, 'T', :N, 1, 'TRANSPORTE', 2024, :N, 2)"))
            .bind("N", k).execute();
        t.commit();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(service.read(), QStringLiteral("hecho %1").arg(messages));
    EXPECT_EQ(service.finish(), 0);

    timer.restart();
    while (posted < messages && timer.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(posted, messages) << "every event of the other process arrives, once";

    db::Connection& c = database.connection();
    EXPECT_EQ(count(c, "SELECT COUNT(*) FROM VIAJES"), trips);
    EXPECT_EQ(count(c, "SELECT COUNT(*) FROM VIAJESLINEAS"), 2 * trips);
    EXPECT_EQ(count(c, "SELECT COUNT(*) FROM VIAJESLINEAS WHERE NUMEROLINEA = 2 AND FACTURANUMERO = CODVIAJE"), trips);
    EXPECT_EQ(count(c, "SELECT COUNT(*) FROM FACTURAS WHERE VIAJES = '2024/' || LPAD(NUMERO, 5, '0')"), trips)
        << "the invoices' trip summary is written at commit";
    EXPECT_EQ(count(c, "SELECT COUNT(DISTINCT ID) FROM PORTICRECIBIDO"), messages);
    EXPECT_EQ(count(c, "SELECT COUNT(*) FROM VALENCIAPORTRECIBIDO"), messages);
}

TEST(Processes, LockAndUpdateConflictsWithAnotherProcess)
{
    TestDatabase database(TestDatabase::Transportes);
    {
        db::Transaction t(database.connection());
        insertTrip(t, 7);
        t.commit();
    }
    Peer other(database.params(), {QStringLiteral("bloquea"), QStringLiteral("1"), QStringLiteral("2024"), QStringLiteral("7")});
    ASSERT_EQ(other.read(), QStringLiteral("bloqueado 1"));

    // A no-wait write on the row the other process holds: a lock conflict.
    const QString update = QStringLiteral("UPDATE VIAJES SET ORDERCLIENTE = 'OFICINA' WHERE EMPRESA = 1 AND ANO = 2024 AND CODIGO = 7");
    try {
        db::Transaction t(database.connection(), db::TransactionOptions{db::Isolation::ReadCommitted, false, false});
        db::Query(t, update).execute();
        FAIL() << "a row locked by another process was written";
    } catch (const db::Error& e) {
        // The codes the program's "blocked by another user" messages are chosen by.
        EXPECT_EQ(e.code(), db::codes::kDeadlock) << e.what();
        EXPECT_TRUE(e.hasCode(db::codes::kUpdateConflict)) << e.what();
        EXPECT_TRUE(e.isLockConflict());
        EXPECT_FALSE(e.isConnectionLost());
    }

    // A snapshot that read the row before the other process committed its change: an update conflict.
    db::Transaction snapshot(database.connection(), db::TransactionOptions{db::Isolation::Snapshot, false, true});
    EXPECT_EQ(count(database.connection(), "SELECT COUNT(*) FROM VIAJES"), 1);
    {
        db::Query q(snapshot, QStringLiteral("SELECT ORDERCLIENTE FROM VIAJES WHERE CODIGO = 7"));
        q.execute();
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.field(0).asString(), QStringLiteral("PED-7"));
    }
    other.send(QStringLiteral("confirma"));
    EXPECT_EQ(other.read(), QStringLiteral("fin"));
    EXPECT_EQ(other.finish(), 0);
    try {
        db::Query(snapshot, update).execute();
        FAIL() << "a row changed by another process after the snapshot was written";
    } catch (const db::Error& e) {
        EXPECT_EQ(e.code(), db::codes::kDeadlock) << e.what();
        EXPECT_TRUE(e.hasCode(db::codes::kUpdateConflict)) << e.what();
        EXPECT_TRUE(e.isLockConflict());
    }
    snapshot.rollback();
    db::Transaction t(database.connection());
    db::Query q(t, QStringLiteral("SELECT ORDERCLIENTE FROM VIAJES WHERE CODIGO = 7"));
    q.execute();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.field(0).asString(), QStringLiteral("SERVICIO"));
}
