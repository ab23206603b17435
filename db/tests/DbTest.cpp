/*
 * Exercises the database layer against real Firebird databases, apart from two tests that only
 * check text handling: the rewriting of named parameters and the splitting of scripts. The fixture
 * creates a small schema through ScriptRunner, and the tests then work through Transaction and
 * Query, opening a second Connection where locks or events need another party. Several
 * expectations rest on the trigger of that schema, which trims names and refuses low balances.
 * Objects are declared so that a connection outlives the transactions on it, and inner blocks are
 * used to end a transaction at a chosen point.
 */
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <gtest/gtest.h>

#include "db/Connection.h"
#include "db/Error.h"
#include "db/Events.h"
#include "db/Query.h"
#include "db/ScriptRunner.h"
#include "db/Transaction.h"
#include "testsupport/TestDatabase.h"

using testsupport::TestDatabase;

namespace {

// GoogleTest builds a new fixture object for each test, so each one gets its own database and can
// reuse code 1 without clashing with another test.
class DbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The schema goes through ScriptRunner because the trigger body holds semicolons and needs
        // SET TERM. The trigger matters to the tests: a SALDO under -1000 raises E_NEGATIVO, while
        // a NULL one passes because the comparison is then unknown, and NOMBRE is stored trimmed.
        db::ScriptRunner::run(database.connection(), QStringLiteral(R"(
CREATE TABLE CLIENTES (
  EMPRESA INTEGER NOT NULL,
  CODIGO INTEGER NOT NULL,
  NOMBRE VARCHAR(100) NOT NULL,
  SALDO NUMERIC(18,4),
  PRECIO NUMERIC(18,8),
  ALTA DATE,
  MODIFICADO TIMESTAMP,
  NOTAS BLOB SUB_TYPE TEXT,
  FOTO BLOB SUB_TYPE BINARY,
  ACTIVO CHAR(1) DEFAULT 'T',
  CONSTRAINT PK_CLIENTES PRIMARY KEY (EMPRESA, CODIGO));
CREATE TABLE CONTACTOS (
  EMPRESA INTEGER NOT NULL, CLIENTE INTEGER NOT NULL, LINEA INTEGER NOT NULL,
  CONSTRAINT PK_CONTACTOS PRIMARY KEY (EMPRESA, CLIENTE, LINEA),
  CONSTRAINT FK_CONTACTOS FOREIGN KEY (EMPRESA, CLIENTE) REFERENCES CLIENTES (EMPRESA, CODIGO));
CREATE GENERATOR GEN_CLIENTES;
CREATE EXCEPTION E_NEGATIVO 'Saldo negativo no permitido';
SET TERM ^ ;
CREATE TRIGGER CLIENTES_BI FOR CLIENTES BEFORE INSERT AS
BEGIN
  /* a ';' inside a PSQL body must not end the statement */
  IF (NEW.SALDO < -1000) THEN EXCEPTION E_NEGATIVO;
  NEW.NOMBRE = TRIM(NEW.NOMBRE);
END^
SET TERM ; ^
)"));
    }

    // Leaves the commit to the caller, so a test can decide how the row ends. SALDO stays NULL and
    // ACTIVO takes its default.
    void insertCliente(db::Transaction& t, int codigo, const QString& nombre)
    {
        db::Query q(t, QStringLiteral("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE) VALUES (:EMPRESA, :CODIGO, :NOMBRE)"));
        q.bind("EMPRESA", 1).bind("CODIGO", codigo).bind("NOMBRE", nombre);
        q.execute();
    }

    // Customer 1, committed.
    void insertClienteUno()
    {
        // The commit ends the transaction, so other connections see the row and find no lock on
        // it.
        db::Transaction t(database.connection());
        insertCliente(t, 1, QStringLiteral("Uno"));
        t.commit();
    }
    TestDatabase database{TestDatabase::Empty};
};

} // namespace

// Needs no database: the rewriting works on the text alone.
TEST(NamedParameters, RewrittenOutsideLiteralsAndComments)
{
    // The names are listed once per placeholder, in order and in upper case, so the position in
    // the list matches the position of the question mark. With ":A ... :A" the result is two marks
    // and the names A, A; ":b" is listed as B.
    struct Case { const char* sql; const char* out; QStringList names; };
    const Case cases[] = {
        {"SELECT * FROM T WHERE A = :A AND B = :b", "SELECT * FROM T WHERE A = ? AND B = ?", {"A", "B"}},
        {"SELECT ':X' FROM T WHERE A = :A", "SELECT ':X' FROM T WHERE A = ?", {"A"}},
        {"SELECT 1 -- :X\nFROM T /* :Y */ WHERE A=:A_1", "SELECT 1 -- :X\nFROM T /* :Y */ WHERE A=?", {"A_1"}},
        {"UPDATE T SET A = :A WHERE A = :A", "UPDATE T SET A = ? WHERE A = ?", {"A", "A"}},
        {"SELECT \"X:Y\" FROM T", "SELECT \"X:Y\" FROM T", {}},
        {"SELECT 'it''s :no' FROM T", "SELECT 'it''s :no' FROM T", {}},
    };
    for (const auto& c : cases) {
        QStringList names;
        EXPECT_EQ(db::rewriteNamedParameters(QString::fromUtf8(c.sql), &names), QString::fromUtf8(c.out)) << c.sql;
        EXPECT_EQ(names, c.names) << c.sql;
    }
}

TEST_F(DbTest, BindsAndReadsEveryType)
{
    db::Transaction t(database.connection());
    db::Query ins(t, QStringLiteral(
        "INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE, SALDO, PRECIO, ALTA, MODIFICADO, NOTAS, FOTO) "
        "VALUES (:E, :C, :N, :S, :P, :A, :M, :NOTAS, :FOTO)"));
    // The length is given because the first byte is zero, and a plain C string would end there.
    const QByteArray photo("\x00\x01\xff\xfe", 4);
    // The text is longer than 65535 bytes, the most one blob segment holds, so it cannot travel in
    // a single piece. The two last characters take several bytes in UTF-8 and show whether the end
    // arrives whole.
    const QString notes = QString(70000, QLatin1Char('x')) + QStringLiteral("ñ€");
    // 922337203685477.5807 is the largest signed 64-bit integer, 9223372036854775807, at scale 4.
    // A detour through double would lose its last digits.
    ins.bind("E", 1).bind("C", 1).bind("N", QStringLiteral("  Transportes Añón, S.L. "))
        .bind("S", *Currency::parse("922337203685477.5807")).bind("P", 1.23456789)
        .bind("A", QDate(2024, 2, 29)).bind("M", QDateTime(QDate(2024, 5, 10), QTime(8, 30, 15, 123)))
        .bind("NOTAS", notes).bind("FOTO", db::Value(db::Blob{photo}));
    ins.execute();
    EXPECT_EQ(ins.rowsAffected(), 1);
    // The same prepared query runs again with only some parameters bound anew; E, P and M keep
    // their earlier values, which is why the second row also belongs to EMPRESA 1.
    ins.bind("C", 2).bind("S", *Currency::parse("-0.0001")).bind("N", QStringLiteral("Otro"))
        .bind("A", db::null).bind("NOTAS", db::null).bind("FOTO", db::null);
    ins.execute();

    db::Query q(t, QStringLiteral("SELECT * FROM CLIENTES WHERE EMPRESA = :E ORDER BY CODIGO"));
    // Parameter names match in any case here, as field names do in the read of "nombre" below.
    q.bind("e", 1).execute();
    ASSERT_TRUE(q.next());
    // The spaces around the bound name are gone because the trigger trimmed it before the insert.
    EXPECT_EQ(q["nombre"].asString(), QStringLiteral("Transportes Añón, S.L."));
    EXPECT_EQ(q["SALDO"].asCurrency().toString(), "922337203685477.5807");
    EXPECT_EQ(q["SALDO"].asString(), QStringLiteral("922337203685477.5807"));
    EXPECT_EQ(q["PRECIO"].asString(), QStringLiteral("1.23456789"));
    EXPECT_EQ(q["ALTA"].asDate(), QDate(2024, 2, 29));
    EXPECT_EQ(q["MODIFICADO"].asDateTime(), QDateTime(QDate(2024, 5, 10), QTime(8, 30, 15, 123)));
    EXPECT_EQ(q["NOTAS"].asString(), notes);
    EXPECT_EQ(q["FOTO"].asBytes(), photo);
    // The insert does not mention ACTIVO, so this is the column default.
    EXPECT_EQ(q["ACTIVO"].asString(), QStringLiteral("T"));
    EXPECT_EQ(q["SALDO"].type(), db::FieldType::Currency);
    ASSERT_TRUE(q.next());
    // Stored as the integer -1 at scale 4. The whole part is zero, so the sign has to be written
    // separately from it.
    EXPECT_EQ(q["SALDO"].asCurrency().toString(), "-0.0001");
    EXPECT_TRUE(q["ALTA"].isNull());
    // A NULL column becomes an invalid QVariant, not a valid one with an empty date.
    EXPECT_FALSE(q["ALTA"].asVariant().isValid());
    EXPECT_FALSE(q.next());
    EXPECT_THROW(q.field("NOEXISTE"), db::Error);
}

TEST_F(DbTest, ReportsFirebirdCodes)
{
    // This transaction stays open through the whole test. Firebird undoes just the statement that
    // failed, so the later blocks can go on using it after each error.
    db::Transaction t(database.connection());
    insertCliente(t, 1, QStringLiteral("Uno"));
    try {
        insertCliente(t, 1, QStringLiteral("Repetido"));
        FAIL() << "duplicate key accepted";
    } catch (const db::Error& e) {
        EXPECT_EQ(e.code(), db::codes::kUniqueKey);
        EXPECT_TRUE(e.isUniqueViolation());
    }
    db::ScriptRunner::run(database.connection(), QStringLiteral("CREATE UNIQUE INDEX UX_NOTAS ON CONTACTOS (LINEA);"));
    try {
        db::Transaction u(database.connection());
        // Code 5 avoids row 1, which the outer transaction has inserted but not committed; a clash
        // with it would make this insert wait.
        db::Query q(u, QStringLiteral("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE) VALUES (1, 5, 'x')"));
        q.execute();
        db::Query c(u, QStringLiteral("INSERT INTO CONTACTOS VALUES (1, 5, :L)"));
        c.bind("L", 1).execute();
        // Repeats the row (1, 5, 1), which breaks the primary key as well as the new index. The
        // check below therefore asks for the kind of error and not for one code.
        c.execute();
        FAIL() << "duplicate in a unique index accepted";
    } catch (const db::Error& e) {
        EXPECT_TRUE(e.isUniqueViolation()) << e.code();
    }
    try {
        db::Query q(t, QStringLiteral("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE) VALUES (1, 2, :N)"));
        // Binding null counts as giving the parameter a value, so the refusal comes from the NOT
        // NULL rule of the column.
        q.bind("N", db::null).execute();
        FAIL() << "NULL accepted";
    } catch (const db::Error& e) {
        EXPECT_EQ(e.code(), db::codes::kValidation);
    }
    try {
        // No customer 99 exists, so the foreign key has nothing to refer to.
        db::Query q(t, QStringLiteral("INSERT INTO CONTACTOS VALUES (1, 99, 1)"));
        q.execute();
        FAIL() << "orphan accepted";
    } catch (const db::Error& e) {
        EXPECT_EQ(e.code(), db::codes::kForeignKey);
    }
    try {
        // -5000 is below the trigger's limit of -1000.
        db::Query q(t, QStringLiteral("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE, SALDO) VALUES (1, 3, 'X', -5000)"));
        q.execute();
        FAIL() << "trigger exception not raised";
    } catch (const db::Error& e) {
        EXPECT_TRUE(e.isPsqlException());
        // The text is the one declared with E_NEGATIVO, so a message raised in the database
        // reaches the caller.
        EXPECT_TRUE(e.message().contains(QStringLiteral("Saldo negativo")));
    }
}

TEST_F(DbTest, LockConflictBetweenTwoConnections)
{
    // Committed first, so that both connections can see the row they are about to fight over.
    insertClienteUno();
    db::Connection other;
    other.open(database.params());
    db::Transaction t1(database.connection());
    // The last false turns waiting off. Both updates run on this one thread, so with the default
    // endless wait the second would block forever on a lock that only this thread can release.
    db::Transaction t2(other, db::TransactionOptions{db::Isolation::ReadCommitted, false, false});
    db::Query u1(t1, QStringLiteral("UPDATE CLIENTES SET NOMBRE = 'A' WHERE CODIGO = 1"));
    u1.execute();
    db::Query u2(t2, QStringLiteral("UPDATE CLIENTES SET NOMBRE = 'B' WHERE CODIGO = 1"));
    try {
        u2.execute();
        FAIL() << "concurrent update accepted";
    } catch (const db::Error& e) {
        // Firebird may report an update conflict under either code, and isLockConflict() has to
        // cover both.
        EXPECT_TRUE(e.code() == db::codes::kLockConflict || e.code() == db::codes::kDeadlock) << e.code();
        EXPECT_TRUE(e.isLockConflict());
    }
}

// The highest code as read committed skips a row another connection is inserting; read as the
// latest version, the read waits for that insert to be committed and counts it, and a wait that
// runs out is told as a lock conflict.
TEST_F(DbTest, TheLatestVersionReadWaitsForARowBeingInserted)
{
    insertClienteUno();
    db::Connection other;
    other.open(database.params());
    // Each call reads in a transaction of its own, so no earlier snapshot or lock affects the
    // result. MAX gives one row even for an empty table, so -1 would mean that no row came back at
    // all.
    const auto maximo = [&](db::TransactionOptions o) {
        db::Transaction t(database.connection(), o);
        db::Query q(t, QStringLiteral("SELECT MAX(CODIGO) FROM CLIENTES WHERE EMPRESA = 1"));
        q.execute();
        return q.next() ? int(q.field(0).asInt()) : -1;
    };
    // The engine checks a lock's time-out about once a second: a wait of 1 s may end at once, so
    // the read that must outlast the writer waits longer.
    const db::TransactionOptions breve{db::Isolation::ReadCommittedLatest, true, true, 1};
    // Twenty seconds leaves ample room beyond the 300 ms after which the writer commits.
    const db::TransactionOptions ultima{db::Isolation::ReadCommittedLatest, true, true, 20};

    // Created after the other connection, so it is destroyed before it. The insert of code 2 stays
    // uncommitted until the thread below ends it.
    auto enCurso = std::make_unique<db::Transaction>(other);
    insertCliente(*enCurso, 2, QStringLiteral("Dos"));
    // Plain read committed takes the last committed version of each row, so it returns 1 at once
    // although waiting is on.
    EXPECT_EQ(maximo({db::Isolation::ReadCommitted, true}), 1);
    try {
        maximo(breve);
        FAIL() << "a row being inserted was read past";
    } catch (const db::Error& e) {
        EXPECT_TRUE(e.isLockConflict()) << e.code() << " " << e.message().toStdString();
    }

    // Committed while the read waits: the read counts it.
    QThread* confirma = QThread::create([&] {
        // Gives the main thread time to enter its read and block. Were the commit to come first,
        // the result would still be 2, but the wait would not be exercised.
        QThread::msleep(300);
        enCurso->commit();
    });
    confirma->start();
    EXPECT_EQ(maximo(ultima), 2);
    // Destroying a QThread that is still running aborts the program, so it must finish before the
    // delete.
    confirma->wait();
    delete confirma;
}

TEST_F(DbTest, RollbackLeavesNothingAndDestructorRollsBack)
{
    {
        db::Transaction t(database.connection());
        insertCliente(t, 1, QStringLiteral("Uno"));
        t.rollback();
    }
    {
        // Nothing ends this transaction explicitly; leaving the block runs the destructor, which
        // has to undo the insert.
        db::Transaction t(database.connection());
        insertCliente(t, 2, QStringLiteral("Dos"));
    } // not committed
    db::Transaction t(database.connection());
    db::Query q(t, QStringLiteral("SELECT COUNT(*) FROM CLIENTES"));
    q.execute();
    ASSERT_TRUE(q.next());
    // Counted in a new transaction, so a row left by either block would show up here.
    EXPECT_EQ(q.field(0).asInt(), 0);
}

TEST_F(DbTest, EndHooksTellHowTheWorkEnded)
{
    QList<int> seen;   // 1 committed, 0 rolled back
    // Captures the list by reference, so the list must outlive the transaction: the last hook runs
    // from its destructor.
    auto hook = [&seen](bool committed) { seen.append(committed ? 1 : 0); };
    {
        db::Transaction t(database.connection());
        insertCliente(t, 1, QStringLiteral("Uno"));
        t.onEnd(hook);
        // Placed between two recording hooks, so the second 1 in the list shows that the exception
        // did not stop the loop.
        t.onEnd([](bool) { throw std::runtime_error("a failing hook does not stop the others"); });
        t.onEnd(hook);
        t.commit();
        EXPECT_EQ(seen, (QList<int>{1, 1}));
        // The commit cleared the handle, so this insert starts a new transaction on the same
        // object.
        insertCliente(t, 2, QStringLiteral("Dos"));
        t.onEnd(hook);
        t.rollback();
        EXPECT_EQ(seen, (QList<int>{1, 1, 0})) << "hooks run once";
        insertCliente(t, 3, QStringLiteral("Tres"));
        t.onEnd(hook);
        // A retaining commit also ends the work done so far, so it adds a 1 and empties the hook
        // list. The hook registered after it belongs to the next stretch of work.
        t.commitRetaining();
        insertCliente(t, 4, QStringLiteral("Cuatro"));
        t.onEnd(hook);
    } // destroyed while active: rolled back
    // In order: two hooks at the commit (1, 1), one at the rollback (0), one at the retaining
    // commit (1) and one at destruction (0).
    EXPECT_EQ(seen, (QList<int>{1, 1, 0, 1, 0}));
}

TEST_F(DbTest, CommitRetainingKeepsTheTransaction)
{
    db::Transaction t(database.connection());
    insertCliente(t, 1, QStringLiteral("Uno"));
    // Makes row 1 permanent but keeps the handle, so the next insert goes on in the same
    // transaction.
    t.commitRetaining();
    EXPECT_TRUE(t.isActive());
    insertCliente(t, 2, QStringLiteral("Dos"));
    // Undoes only what came after the retaining commit, which is row 2; the count below is
    // therefore 1.
    t.rollback();
    db::Transaction r(database.connection());
    db::Query q(r, QStringLiteral("SELECT COUNT(*) FROM CLIENTES"));
    q.execute();
    q.next();
    EXPECT_EQ(q.field(0).asInt(), 1);
}

TEST_F(DbTest, GeneratorsAndReturning)
{
    db::Transaction t(database.connection());
    // A new generator stands at 0 and is raised before it is returned, so the first value is 1.
    EXPECT_EQ(db::nextGeneratorValue(t, QStringLiteral("GEN_CLIENTES")), 1);
    EXPECT_EQ(db::nextGeneratorValue(t, QStringLiteral("GEN_CLIENTES")), 2);
    // A generator name cannot be bound as a parameter and has to be part of the statement text, so
    // a name carrying more SQL must end in an Error.
    EXPECT_THROW(db::nextGeneratorValue(t, QStringLiteral("GEN_CLIENTES FROM RDB$DATABASE; --")), db::Error);
    // The returned values are read like a result set of one row: the first next() succeeds and the
    // second does not. NOMBRE comes back trimmed because the trigger runs before the insert.
    db::Query q(t, QStringLiteral("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE) VALUES (1, 7, :N) RETURNING CODIGO, NOMBRE"));
    q.bind("N", QStringLiteral("  Siete  ")).execute();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q["CODIGO"].asInt(), 7);
    EXPECT_EQ(q["NOMBRE"].asString(), QStringLiteral("Siete"));
    EXPECT_FALSE(q.next());
}

TEST_F(DbTest, BoundTextNeverBecomesSql)
{
    db::Transaction t(database.connection());
    // The quote would close a literal if this text were pasted into the statement. As a bound
    // value it is stored and compared whole, so the search finds the row with its text unchanged.
    const QString hostile = QStringLiteral("x'); DELETE FROM CLIENTES; --");
    insertCliente(t, 1, hostile);
    db::Query q(t, QStringLiteral("SELECT NOMBRE FROM CLIENTES WHERE NOMBRE = :N"));
    q.bind("N", hostile).execute();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.field(0).asString(), hostile);
}

TEST_F(DbTest, MissingParameterIsAnError)
{
    db::Transaction t(database.connection());
    db::Query q(t, QStringLiteral("SELECT * FROM CLIENTES WHERE CODIGO = :C"));
    // A parameter that was never bound must be reported; running the query with NULL in its place
    // would just find no rows and hide the mistake.
    EXPECT_THROW(q.execute(), db::Error);
    // A name that the statement does not contain is refused at bind() already.
    EXPECT_THROW(q.bind("OTRO", 1), db::Error);
}

// A query may outlive its transaction (declared before it): it must not run on it or touch it.
TEST_F(DbTest, AQueryOutlivingItsTransactionIsSafe)
{
    // Declared outside the block, so that the transaction is destroyed first, while the query
    // still has a result open.
    std::unique_ptr<db::Query> q;
    {
        db::Transaction t(database.connection());
        q = std::make_unique<db::Query>(t, QStringLiteral("SELECT COUNT(*) FROM CLIENTES"));
        q->execute();
        ASSERT_TRUE(q->next());
    }
    // The destructor of the transaction told the query that it is gone, so running it must throw
    // and not follow a dangling pointer.
    EXPECT_THROW(q->execute(), db::Error);
    // Destroying the query now must not try to detach it from the transaction that no longer
    // exists. The insert and commit that follow show that the connection is still usable.
    q.reset();
    db::Transaction t(database.connection());
    insertCliente(t, 3, QStringLiteral("Tres"));
    t.commit();
}

// A statement that cannot be prepared (bad SQL, closed connection) leaves nothing behind in
// its transaction, whose end must not reach the failed query.
TEST_F(DbTest, AFailedPreparationLeavesTheTransactionClean)
{
    {
        db::Transaction t(database.connection());
        // When a constructor throws, the destructor of that object does not run. A query that had
        // already registered itself must therefore be taken out again on this path, or the commit
        // below would call into a dead object.
        EXPECT_THROW(db::Query(t, QStringLiteral("SELECT NADA FROM NINGUNA")), db::Error);
        insertCliente(t, 4, QStringLiteral("Cuatro"));
        t.commit();
    }
    // A separate database, because closing the fixture's connection would spoil the final count.
    TestDatabase otra(TestDatabase::Empty);
    {
        db::Transaction t(otra.connection());
        // Started explicitly, since a transaction is otherwise opened on first use and the
        // connection would close with nothing active.
        t.start();
        otra.connection().close();
        EXPECT_ANY_THROW(db::Query(t, QStringLiteral("SELECT 1 FROM RDB$DATABASE")));
    }
    // Only code 4 was committed, and the failed query before it did not prevent that.
    EXPECT_EQ(testsupport::scalar(database.connection(), QStringLiteral("SELECT COUNT(*) FROM CLIENTES")).toInt(), 1);
}

// Splitting needs no database. SET SQL DIALECT, CREATE DATABASE and the two SET TERM lines yield
// no statement of their own, which leaves four parts.
TEST(ScriptRunner, SplitsLikeIsql)
{
    const auto parts = db::ScriptRunner::split(QStringLiteral(
        "SET SQL DIALECT 3;\n"
        "CREATE DATABASE 'x.fdb';\n"
        "/* comment; with semicolon */\n"
        "CREATE TABLE A (X VARCHAR(10) DEFAULT ';');\n"
        "-- line comment;\n"
        "SET TERM ^ ;\n"
        "CREATE PROCEDURE P AS BEGIN EXIT; END^\n"
        "SET TERM ; ^\n"
        "INSERT INTO A VALUES ('a;b');\n"
        "COMMIT WORK;\n"));
    ASSERT_EQ(parts.size(), 4);
    EXPECT_EQ(parts[0].text, QStringLiteral("CREATE TABLE A (X VARCHAR(10) DEFAULT ';')"));
    EXPECT_EQ(parts[0].line, 4);
    // The semicolons inside the body stay, because the terminator is ^ at that point.
    EXPECT_EQ(parts[1].text, QStringLiteral("CREATE PROCEDURE P AS BEGIN EXIT; END"));
    EXPECT_EQ(parts[2].text, QStringLiteral("INSERT INTO A VALUES ('a;b')"));
    // COMMIT WORK is reduced to the plain form.
    EXPECT_EQ(parts[3].text, QStringLiteral("COMMIT"));
}

TEST(ScriptRunner, FailureNamesTheLineAndRollsBackPendingData)
{
    TestDatabase database(TestDatabase::Empty);
    // A run of its own, so the table survives when the next script fails and can be counted
    // afterwards.
    db::ScriptRunner::run(database.connection(), QStringLiteral("CREATE TABLE A (X INTEGER NOT NULL PRIMARY KEY);"));
    try {
        db::ScriptRunner::run(database.connection(), QStringLiteral("INSERT INTO A VALUES (1);\nINSERT INTO A VALUES (1);\n"));
        FAIL();
    } catch (const db::Error& e) {
        EXPECT_TRUE(e.isUniqueViolation());
        EXPECT_TRUE(e.message().contains(QStringLiteral("línea 2"))) << e.message().toStdString();
    }
    db::Transaction t(database.connection());
    db::Query q(t, QStringLiteral("SELECT COUNT(*) FROM A"));
    q.execute();
    q.next();
    EXPECT_EQ(q.field(0).asInt(), 0);
}

TEST_F(DbTest, EventsArriveOnTheMainThread)
{
    // The trigger body contains a semicolon, hence the change of terminator around it.
    db::ScriptRunner::run(database.connection(), QStringLiteral(
        "SET TERM ^ ;\nCREATE TRIGGER CLIENTES_AI FOR CLIENTES AFTER INSERT AS BEGIN POST_EVENT 'CambioCliente'; END^\nSET TERM ; ^\n"));
    db::Connection listener;
    listener.open(database.params());
    // Listens for two names although only the first is posted, so the comparison at the end also
    // shows that the other one did not fire.
    db::Events events(listener, {QStringLiteral("CambioCliente"), QStringLiteral("CambioTransportista")});
    QStringList fired;
    // Connected without a receiver object, the lambda runs on whichever thread emits the signal,
    // so the check inside it really tests where the event is emitted.
    QObject::connect(&events, &db::Events::eventFired, [&](const QString& name, int) {
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        fired.append(name);
    });
    // Let the first (counter-filling) delivery pass.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    {
        db::Transaction t(database.connection());
        insertCliente(t, 1, QStringLiteral("Uno"));
        // Firebird delivers posted events only when the posting transaction commits.
        t.commit();
    }
    // Ends as soon as a name arrives; the 5 seconds only limit a failing run.
    timer.restart();
    while (fired.isEmpty() && timer.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(fired, QStringList{QStringLiteral("CambioCliente")});
}

// A stored time in the hour the clocks skip (Europe/Madrid, last Sunday of March) is read as a
// valid date-time with that wall clock, and written back as it was, never as NULL.
TEST_F(DbTest, WallClockInTheSkippedHourSurvivesAReadAndAWrite)
{
    // A null array means that the variable was not set, which is different from set but empty and
    // decides how it is put back at the end.
    const QByteArray tz = qgetenv("TZ");
    qputenv("TZ", "Europe/Madrid");
    // Makes the C library read the changed TZ; setting the variable alone may not take effect.
    tzset();
    {
        db::Transaction t(database.connection());
        // The time is written as an SQL literal, so no client-side conversion can alter it before
        // it is stored.
        db::Query(t, QStringLiteral("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE, MODIFICADO) VALUES (1, 1, 'A', '2027-03-28 02:30:00')"))
            .execute();
        // The opposite case: on this date the clocks go back, and 02:30 happens twice.
        db::Query(t, QStringLiteral("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE, MODIFICADO) VALUES (1, 2, 'B', '2027-10-31 02:30:00')"))
            .execute();
        db::Query q(t, QStringLiteral("SELECT CODIGO, MODIFICADO FROM CLIENTES ORDER BY CODIGO"));
        q.execute();
        QList<QDateTime> leidas;
        while (q.next()) leidas << q.field(1).asDateTime();
        ASSERT_EQ(leidas.size(), 2);
        for (const QDateTime& d : leidas) {
            EXPECT_TRUE(d.isValid());
            EXPECT_EQ(d.time(), QTime(2, 30));
        }
        // Checked apart from the time, since a shift out of the skipped hour could alter either.
        EXPECT_EQ(leidas[0].date(), QDate(2027, 3, 28));
        db::Query u(t, QStringLiteral("UPDATE CLIENTES SET MODIFICADO = :M WHERE CODIGO = :C"));
        // Writes back the very values that were read, which makes this a full round trip.
        u.bind("M", leidas[0]).bind("C", 1).execute();
        u.bind("M", leidas[1]).bind("C", 2).execute();
        // The engine compares the stored values with the literals. A time moved to 03:30 or
        // written as NULL would match neither, and the count would fall below 2.
        db::Query v(t, QStringLiteral("SELECT COUNT(*) FROM CLIENTES WHERE MODIFICADO IN ('2027-03-28 02:30:00', '2027-10-31 02:30:00')"));
        v.execute();
        ASSERT_TRUE(v.next());
        EXPECT_EQ(v.field(0).asInt(), 2);
    }
    // The zone belongs to the whole process, so later tests would otherwise run in Madrid time.
    if (tz.isNull()) qunsetenv("TZ");
    else qputenv("TZ", tz);
    tzset();
}
