// What the transport and accounting databases keep by themselves: movement and remittance
// totals, settled due items, invoice status edits, pending logistics, counterparty views,
// company catalogues, the audit log, and the accounting keys.
#include <QDir>
#include <QFile>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

#include "db/Connection.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/ScriptRunner.h"
#include "db/Transaction.h"
#include "testsupport/TestDatabase.h"

using testsupport::TestDatabase;

namespace {

// Runs one statement inside the caller's transaction and leaves commit or rollback to the test.
// The text is sent as written, so callers quote their own string values. A refused statement
// surfaces as db::Error, which the tests about refusals catch; elsewhere it ends the test.
void exec(db::Transaction& t, const QString& sql)
{
    db::Query q(t, sql);
    q.execute();
    // Without the fetch, a SELECT of RDB$SET_CONTEXT would set nothing and the audit tests would
    // run with their flags off.
    if (q.isSelect())
        q.next(); // context functions run when the row is fetched
}

// First column of the first row, as text ("" for NULL or no row).
QString value(db::Transaction& t, const QString& sql)
{
    // The result is compared as text, so expectations must carry the column's decimals: "0.00" for
    // an amount, "10.0000" for a logistics quantity.
    db::Query q(t, sql);
    q.execute();
    // Joining columns with || yields NULL as soon as one of them is NULL, so a joined query
    // answers "" when a single part is unset. An expected "" therefore does not tell NULL, empty
    // text and no row apart.
    return q.next() ? q.field(0).asString() : QString();
}

// GoogleTest builds a new fixture object for each test, so each one has its own database object
// and transaction. Most checks read the test's own uncommitted writes through the same `t`; a
// commit appears where another connection must see the rows or where a rule works at commit.
class TransportRules : public ::testing::Test {
protected:
    TestDatabase database{TestDatabase::Transportes};
    // Declared after `database` because its initializer needs the connection; members are
    // destroyed in reverse order, so the transaction also ends before the database object goes.
    db::Transaction t{database.connection()};
};

// Two issued due dates of invoice 2024/A/15 and one received due date of 2024/R/3.
void invoices(db::Transaction& t)
{
    // The sent and service dates are read back later from the movement that settles this invoice,
    // so they differ from each other and from the due dates.
    exec(t, "INSERT INTO FACTURAS (EMPRESA, ANO, SERIE, NUMERO, TOTAL, FECHAENVIO, FECHASERVICIO) "
            "VALUES (1, 2024, 'A', 15, 100, '2024-03-01', '2024-02-20')");
    // The due dates add up to their invoice: 60 + 40 = 100 here, 30 + 20 = 50 for the received
    // one.
    exec(t, "INSERT INTO FACVENCIMIENTO (EMPRESA, FACANO, FACSERIE, FACNUMERO, CODIGOVENCIMIENTO, IMPORTE, VTOTEORICO) "
            "VALUES (1, 2024, 'A', 15, 1, 60, '2024-04-01')");
    exec(t, "INSERT INTO FACVENCIMIENTO (EMPRESA, FACANO, FACSERIE, FACNUMERO, CODIGOVENCIMIENTO, IMPORTE, VTOTEORICO) "
            "VALUES (1, 2024, 'A', 15, 2, 40, '2024-05-01')");
    // A received invoice has two numbers: its own key 2024/R/3 and the issuer's 'F-778'. The tests
    // tell by the text which of them a kept column uses.
    exec(t, "INSERT INTO FACTURASAJENAS (EMPRESA, ANO, SERIE, NUMERO, FACTURANUMERO, TOTAL, FECHARECEPCION) "
            "VALUES (1, 2024, 'R', 3, 'F-778', 50, '2024-03-05')");
    exec(t, "INSERT INTO FACRECVENCIMIENTO (EMPRESA, FACRECANO, FACRECSERIE, FACRECNUMERO, CODIGOVENCIMIENTO, IMPORTE, VTOTEORICO) "
            "VALUES (1, 2024, 'R', 3, 1, 30, '2024-06-01')");
    exec(t, "INSERT INTO FACRECVENCIMIENTO (EMPRESA, FACRECANO, FACRECSERIE, FACRECNUMERO, CODIGOVENCIMIENTO, IMPORTE, VTOTEORICO) "
            "VALUES (1, 2024, 'R', 3, 2, 20, '2024-07-01')");
}

// `amount` and `remittance` are pasted unquoted as SQL: "-30.50" becomes a numeric literal and the
// default "NULL" a real NULL, meaning a movement outside any remittance.
void movement(db::Transaction& t, int code, const char* amount, const char* remittance = "NULL")
{
    exec(t, QStringLiteral("INSERT INTO COBRO (EMPRESA, CODIGO, IMPORTE, REMESA) VALUES (1, %1, %2, %3)")
                .arg(code).arg(amount).arg(remittance));
}

// Links a movement to one due date. The INSERT names no columns, so it depends on the column order
// of COBROVENCIMIENTO: company, movement, invoice kind, year, series, number, due date, amount.
// Company 1 and year 2024 are fixed. `kind` is "FAC" for issued and "REC" for received invoices.
void dueItem(db::Transaction& t, int movementCode, const char* kind, const char* serie, int numero, int vto, const char* amount)
{
    exec(t, QStringLiteral("INSERT INTO COBROVENCIMIENTO VALUES (1, %1, '%2', 2024, '%3', %4, %5, %6)")
                .arg(movementCode).arg(kind).arg(serie).arg(numero).arg(vto).arg(amount));
}

// Takes the total through insert, amount change, move to another remittance, delete and direct
// write, since each of these reaches the sum by a different statement.
TEST_F(TransportRules, RemittanceTotalFollowsItsMovements)
{
    exec(t, "INSERT INTO REMESA (EMPRESA, CODIGO) VALUES (1, 1)");
    exec(t, "INSERT INTO REMESA (EMPRESA, CODIGO) VALUES (1, 2)");
    const QString total1 = "SELECT TOTAL FROM REMESA WHERE EMPRESA = 1 AND CODIGO = 1";
    const QString total2 = "SELECT TOTAL FROM REMESA WHERE EMPRESA = 1 AND CODIGO = 2";
    // A remittance without movements totals zero, not NULL; NULL would read as "".
    EXPECT_EQ(value(t, total1), "0.00");

    movement(t, 10, "100", "1");
    movement(t, 11, "-30.50", "1");
    // 100 - 30.50 = 69.50: negative movements are subtracted, not left out.
    EXPECT_EQ(value(t, total1), "69.50");

    exec(t, "UPDATE COBRO SET IMPORTE = -40 WHERE CODIGO = 11");
    EXPECT_EQ(value(t, total1), "60.00");

    // A move must recompute both sides: remittance 1 loses the 100 and keeps -40, remittance 2
    // gains 100. Recomputing only the new remittance would leave 60.00 on the old one.
    exec(t, "UPDATE COBRO SET REMESA = 2 WHERE CODIGO = 10");
    EXPECT_EQ(value(t, total1), "-40.00");
    EXPECT_EQ(value(t, total2), "100.00");

    exec(t, "DELETE FROM COBRO WHERE CODIGO = 11");
    // The last movement has gone, and the sum over no rows must still come out as zero.
    EXPECT_EQ(value(t, total1), "0.00");

    exec(t, "UPDATE REMESA SET TOTAL = 999 WHERE CODIGO = 2");
    EXPECT_EQ(value(t, total2), "100.00") << "a written total is replaced by the movements' sum";
}

// Checks the columns a movement keeps about the due dates it settles: assigned amount, their list,
// the counterparty's list, service date, latest sending date and latest due date.
TEST_F(TransportRules, MovementKnowsWhatItSettles)
{
    invoices(t);
    movement(t, 10, "100");
    dueItem(t, 10, "FAC", "A", 15, 1, "60");
    dueItem(t, 10, "FAC", "A", 15, 2, "40");
    movement(t, 11, "-50");
    // Payments are negative on both levels: the movement of -50 is settled by items of -30 and
    // -20.
    dueItem(t, 11, "REC", "R", 3, 1, "-30");
    dueItem(t, 11, "REC", "R", 3, 2, "-20");

    db::Query q(t, "SELECT IMPORTEASIGNADO, VENCIMIENTOS, VENCIMIENTOSCONTRAPARTE, FECHASERVICIO, MAXENVIOFACTURA, "
                   "MAXVTOTEORICO FROM COBRO WHERE EMPRESA = 1 AND CODIGO = :C");
    // One prepared query serves both movements; it is closed after each read, before the next
    // execute and before the updates further down.
    q.bind("C", 10).execute();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.field(0).asString(), "100.00");
    // Due date 1 is written as the bare invoice, 2024/A/15, and due date 2 carries its number as a
    // suffix, 2024/A/15-2.
    EXPECT_EQ(q.field(1).asString(), "2024/A/15, 2024/A/15-2");
    EXPECT_EQ(q.field(2).asString(), "2024/A/15, 2024/A/15-2");
    EXPECT_EQ(q.field(3).asDate(), QDate(2024, 2, 20));
    EXPECT_EQ(q.field(4).asDate(), QDate(2024, 3, 1));
    // The later of 2024-04-01 and 2024-05-01.
    EXPECT_EQ(q.field(5).asDate(), QDate(2024, 5, 1));
    q.close();

    q.bind("C", 11).execute();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.field(0).asString(), "-50.00");
    EXPECT_EQ(q.field(1).asString(), "2024/R/3, 2024/R/3-2");
    EXPECT_EQ(q.field(2).asString(), "F-778") << "the issuer's number once for both due dates";
    EXPECT_EQ(q.field(4).asDate(), QDate(2024, 3, 5)) << "reception date of a received invoice";
    q.close();

    // A later due date on the invoice moves the movement's latest due date.
    exec(t, "UPDATE FACVENCIMIENTO SET VTOTEORICO = '2024-09-30' WHERE CODIGOVENCIMIENTO = 2");
    // Only the invoice's due date was written, neither the movement nor its items, so the change
    // must travel from FACVENCIMIENTO to each movement that settles it.
    EXPECT_EQ(value(t, "SELECT MAXVTOTEORICO FROM COBRO WHERE CODIGO = 10"), "2024-09-30");

    // What a program writes into the kept columns is replaced.
    exec(t, "UPDATE COBRO SET VENCIMIENTOS = 'x', IMPORTEASIGNADO = 0 WHERE CODIGO = 10");
    EXPECT_EQ(value(t, "SELECT IMPORTEASIGNADO || '|' || VENCIMIENTOS FROM COBRO WHERE CODIGO = 10"),
              "100.00|2024/A/15, 2024/A/15-2");

    // Removing a due item lowers the assigned amount.
    exec(t, "DELETE FROM COBROVENCIMIENTO WHERE COBCODIGO = 10 AND VTOCODIGOVENCIMIENTO = 1");
    // 100 - 60 = 40: only the item on due date 2 is left, and the list shrinks with it.
    EXPECT_EQ(value(t, "SELECT IMPORTEASIGNADO FROM COBRO WHERE CODIGO = 10"), "40.00");
    EXPECT_EQ(value(t, "SELECT VENCIMIENTOS FROM COBRO WHERE CODIGO = 10"), "2024/A/15-2");
}

// The opposite direction of the previous test: each due date keeps the codes of the movements with
// an item on it.
TEST_F(TransportRules, DueDatesListTheMovementsThatPayThem)
{
    invoices(t);
    movement(t, 10, "60");
    dueItem(t, 10, "FAC", "A", 15, 1, "60");
    movement(t, 12, "10");
    // The items now add up to 70 on a due date of 60; the list is about which movements point
    // here, not about amounts.
    dueItem(t, 12, "FAC", "A", 15, 1, "10");
    EXPECT_EQ(value(t, "SELECT COBROS FROM FACVENCIMIENTO WHERE CODIGOVENCIMIENTO = 1"), "10, 12");
    // A due date without items stays empty although its sibling on the same invoice is paid.
    EXPECT_EQ(value(t, "SELECT COBROS FROM FACVENCIMIENTO WHERE CODIGOVENCIMIENTO = 2"), "");

    // Deleting a movement deletes its due items.
    exec(t, "DELETE FROM COBRO WHERE CODIGO = 12");
    EXPECT_EQ(value(t, "SELECT COUNT(*) FROM COBROVENCIMIENTO WHERE COBCODIGO = 12"), "0");
    // Movement 10 remains, so the cascade has to refresh the list as a direct delete of the item
    // would.
    EXPECT_EQ(value(t, "SELECT COBROS FROM FACVENCIMIENTO WHERE CODIGOVENCIMIENTO = 1"), "10");
}

// Calls the procedure behind the status list three times and checks which fields it stores for
// issued invoices and which for received ones.
TEST_F(TransportRules, StatusListStoresItsEdits)
{
    invoices(t);
    // Must be longer than the 2048 characters the list hands back; a shorter text would not show
    // whether the tail survives.
    const QString longText = QString(3000, QLatin1Char('x'));
    {
        db::Query q(t, "UPDATE FACTURAS SET OBSERVACIONES = :O");
        // No WHERE is needed: invoices() creates a single issued invoice.
        q.bind("O", longText).execute();
    }
    // The list hands back the first 2048 characters unchanged: the whole text stays.
    db::Query p(t, "EXECUTE PROCEDURE UPDATEESTADOFACT (:E, :T, :A, :S, :N, :V, :FV, :P, :FC, :O, :B)");
    // T chooses the kind, 1 for issued and 2 for received; A, S, N and V name the invoice and the
    // due date. FV is its new due date, P the paid mark, FC the payment date, O the remarks and B
    // the bank.
    p.bind("E", 1).bind("T", 1).bind("A", 2024).bind("S", "A").bind("N", 15).bind("V", 2)
        .bind("FV", QDate(2024, 8, 1)).bind("P", "T").bind("FC", QDateTime(QDate(2024, 8, 2), QTime(0, 0)))
        .bind("O", longText.left(2048)).bind("B", 3);
    p.execute();
    // Storing the parameter as it came would have cut the text to 2048.
    EXPECT_EQ(value(t, "SELECT CHAR_LENGTH(OBSERVACIONES) FROM FACTURAS"), "3000");
    // The payment date is bound as a date with time, hence the cast before comparing it as text.
    EXPECT_EQ(value(t, "SELECT PAGADO || '|' || CAST(FECHACOBRO AS DATE) || '|' || CUENTABANCO FROM FACTURAS"),
              "T|2024-08-02|3");
    EXPECT_EQ(value(t, "SELECT VTOTEORICO || '|' || BANCO FROM FACVENCIMIENTO WHERE CODIGOVENCIMIENTO = 2"), "2024-08-01|3");
    // The sibling due date keeps its date: the edit applies to due date V only.
    EXPECT_EQ(value(t, "SELECT VTOTEORICO FROM FACVENCIMIENTO WHERE CODIGOVENCIMIENTO = 1"), "2024-04-01");
    EXPECT_EQ(value(t, "SELECT FECHAVENCIMIENTO FROM FACTURAS"), "") << "several due dates: the header keeps its own";

    // A new text replaces it; a blank one clears it. Received invoices store the payment date.
    p.bind("O", "Llamar antes de cobrar").execute();
    // The new text differs from the first 2048 characters of the stored one, so it counts as an
    // edit and replaces all 3000.
    EXPECT_EQ(value(t, "SELECT OBSERVACIONES FROM FACTURAS"), "Llamar antes de cobrar");
    // Only the changed parameters are bound again; company, year, both dates and bank keep the
    // values of the first call, which the expectations below rely on.
    p.bind("T", 2).bind("S", "R").bind("N", 3).bind("V", 1).bind("O", "   ").bind("P", "F").execute();
    EXPECT_EQ(value(t, "SELECT PAGADO || '|' || CODIGOBANCO FROM FACTURASAJENAS"), "F|3");
    EXPECT_EQ(value(t, "SELECT OBSERVACIONES FROM FACTURASAJENAS"), "");
    // VTOREAL takes the payment date FC and VTOTEORICO the due date FV. The date is stored even
    // though P is 'F' in this call.
    EXPECT_EQ(value(t, "SELECT VTOREAL || '|' || VTOTEORICO FROM FACRECVENCIMIENTO WHERE CODIGOVENCIMIENTO = 1"),
              "2024-08-02|2024-08-01");
}

// The cheque's text must follow an invoice linked on insert, one linked by a later update, an
// unlinked one and a deleted one.
TEST_F(TransportRules, ChequeListsTheInvoicesItPays)
{
    exec(t, "INSERT INTO CHEQUES (EMPRESA, ANO, CODIGO) VALUES (1, 2024, 1)");
    exec(t, "INSERT INTO FACTURASAJENAS (EMPRESA, ANO, SERIE, NUMERO, FACTURANUMERO, CHEQUEANO, CHEQUECODIGO) "
            "VALUES (1, 2024, 'R', 1, 'F-1', '2024', 1)");
    exec(t, "INSERT INTO FACTURASAJENAS (EMPRESA, ANO, SERIE, NUMERO) VALUES (1, 2024, 'R', 2)");
    exec(t, "UPDATE FACTURASAJENAS SET CHEQUEANO = '2024', CHEQUECODIGO = 1 WHERE NUMERO = 2");
    // An invoice is named by its issuer's number when it has one (F-1), otherwise by its own key
    // (2024/R/2).
    EXPECT_EQ(value(t, "SELECT FACTURASAJENAS FROM CHEQUES"), "F-1, 2024/R/2");
    exec(t, "UPDATE FACTURASAJENAS SET CHEQUEANO = NULL, CHEQUECODIGO = NULL WHERE NUMERO = 1");
    EXPECT_EQ(value(t, "SELECT FACTURASAJENAS FROM CHEQUES"), "2024/R/2");
    exec(t, "DELETE FROM FACTURASAJENAS WHERE NUMERO = 2");
    EXPECT_EQ(value(t, "SELECT FACTURASAJENAS FROM CHEQUES"), "");
}

// An invoice line names its source document by kind, year, series and number, and the database
// writes the invoice's key back on that document. The steps go through taking, keeping, releasing
// and renumbering, each starting from the state the one before left.
TEST_F(TransportRules, InvoiceLinesStampTheirSourceDocuments)
{
    exec(t, "INSERT INTO ALBARANES (EMPRESA, ANO, SERIE, NUMERO) VALUES (1, 2024, 'AL', 7)");
    exec(t, "INSERT INTO REPARACIONES (EMPRESA, ANO, CODIGO) VALUES (1, 2024, 15)");
    exec(t, "INSERT INTO TRANSITARIO (EMPRESA, ANO, CODIGO) VALUES (1, '2024', 3)");
    exec(t, "INSERT INTO DUAS (EMPRESA, ANO, CODIGO) VALUES (1, '2024', 9)");
    // Links declaration 9 to forwarding file 3. No invoice line names the declaration, so this
    // link is its only way to a stamp.
    exec(t, "INSERT INTO TRANSITARIODUAS VALUES (1, '2024', 9, '2024', 3)");
    // Placeholders: %1 invoice number, %2 line, %3 kind, %4 series, %5 document number. The series
    // goes in unquoted, so callers pass "'AL'" with its quotes, or NULL for kinds without a
    // series.
    const QString line = "INSERT INTO FACTURASLINEAS (EMPRESA, ANO, SERIE, NUMERO, CODIGOLINEA, TIPOALBARAN, ALBANO, ALBSERIE, ALBNUMERO, PRECIO) "
                         "VALUES (1, 2024, 'T', %1, %2, '%3', 2024, %4, %5, 10)";
    exec(t, line.arg(1).arg(1).arg("ALBARAN").arg("'AL'").arg(7));
    // A second line on the same note, so that one can be deleted later while the other still holds
    // the stamp.
    exec(t, line.arg(1).arg(2).arg("ALBARAN").arg("'AL'").arg(7));
    exec(t, line.arg(1).arg(3).arg("REPARACION").arg("NULL").arg(15));
    exec(t, line.arg(1).arg(4).arg("TRANSITARIO").arg("NULL").arg(3));
    const QString albaran = "SELECT FACTURAANO || '/' || FACTURASERIE || '/' || FACTURANUMERO FROM ALBARANES";
    EXPECT_EQ(value(t, albaran), "2024/T/1");
    EXPECT_EQ(value(t, "SELECT FACTURAANO || '/' || FACTURASERIE || '/' || FACTURANUMERO FROM REPARACIONES"), "2024/T/1");
    EXPECT_EQ(value(t, "SELECT FACTURANUMERO FROM TRANSITARIO"), "1");
    EXPECT_EQ(value(t, "SELECT FACTURANUMERO FROM DUAS"), "1") << "declarations of the forwarding file";

    // A second invoice naming the same note does not take it over.
    exec(t, line.arg(2).arg(1).arg("ALBARAN").arg("'AL'").arg(7));
    EXPECT_EQ(value(t, albaran), "2024/T/1");

    // Editing a line keeps the stamp; one of two lines gone keeps it; correcting or deleting frees.
    exec(t, "UPDATE FACTURASLINEAS SET PRECIO = 11 WHERE NUMERO = 1 AND CODIGOLINEA = 1");
    exec(t, "DELETE FROM FACTURASLINEAS WHERE NUMERO = 1 AND CODIGOLINEA = 2");
    EXPECT_EQ(value(t, albaran), "2024/T/1");
    // The suffix changes the kind on the three remaining lines of invoice 1, so they no longer
    // count as references to the note, the repair and the forwarding file.
    exec(t, "UPDATE FACTURASLINEAS SET TIPOALBARAN = TIPOALBARAN || '-RECTIFICADA' WHERE NUMERO = 1");
    // Released means empty: the note does not pass by itself to invoice 2, whose line still names
    // it.
    EXPECT_EQ(value(t, albaran), "");
    EXPECT_EQ(value(t, "SELECT FACTURANUMERO FROM REPARACIONES"), "");
    EXPECT_EQ(value(t, "SELECT FACTURANUMERO FROM DUAS"), "");

    // Renumbering moves the lines and with them the stamp.
    exec(t, "UPDATE FACTURASLINEAS SET NUMERO = 5 WHERE NUMERO = 2");
    // The note was free, so the update of invoice 2's line takes it, already under the new number
    // 5.
    EXPECT_EQ(value(t, albaran), "2024/T/5");
    exec(t, "DELETE FROM FACTURASLINEAS WHERE NUMERO = 5");
    EXPECT_EQ(value(t, albaran), "");
}

// The same stamping for received invoices, where ALBTIPO tells the document: 4 is a goods-in note,
// found by year, series and number, and 5 a refuelling, found by its code alone.
TEST_F(TransportRules, ReceivedInvoiceLinesStampGoodsNotesAndRefuellings)
{
    exec(t, "INSERT INTO ALBENTRADA (EMPRESA, ANO, SERIE, NUMERO) VALUES (1, 2024, 'E', 4)");
    exec(t, "INSERT INTO REPOSTAJE (EMPRESA, CODIGO, FECHAREPOSTAJE) VALUES (1, 30, '2024-05-01 08:00')");
    exec(t, "INSERT INTO FACTURASAJENASLINEAS (EMPRESA, ANO, SERIE, NUMERO, CODIGOLINEA, ALBTIPO, ALBANO, ALBSERIE, ALBNUMERO) "
            "VALUES (1, 2024, 'R', 8, 1, 4, 2024, 'E', 4)");
    exec(t, "INSERT INTO FACTURASAJENASLINEAS (EMPRESA, ANO, SERIE, NUMERO, CODIGOLINEA, ALBTIPO, ALBNUMERO) "
            "VALUES (1, 2024, 'R', 8, 2, 5, 30)");
    EXPECT_EQ(value(t, "SELECT FACRECANO || '/' || FACRECSERIE || '/' || FACRECNUMERO FROM ALBENTRADA"), "2024/R/8");
    EXPECT_EQ(value(t, "SELECT FACRECANO || '/' || FACRECNUMERO FROM REPOSTAJE"), "2024/8");
    exec(t, "DELETE FROM FACTURASAJENASLINEAS");
    EXPECT_EQ(value(t, "SELECT FACRECNUMERO FROM ALBENTRADA"), "");
    EXPECT_EQ(value(t, "SELECT FACRECNUMERO FROM REPOSTAJE"), "");
}

// A trip's save writes the trip's row, then its lines; an invoice of the trip saved meanwhile
// must take the trip's row first as well: had it stamped a line before waiting for the row, the
// save would wait for that line and the two clerks for each other (a deadlock the server breaks
// only after its time-out).
TEST_F(TransportRules, AnInvoiceOfATripBeingSavedWaitsForTheTripNotTheOtherWayRound)
{
    exec(t, "INSERT INTO VIAJES (EMPRESA, ANO, CODIGO) VALUES (1, 2024, 57)");
    exec(t, "INSERT INTO VIAJESLINEAS (EMPRESA, ANO, CODVIAJE, NUMEROLINEA) VALUES (1, 2024, 57, 1)");
    exec(t, "INSERT INTO FACTURAS (EMPRESA, ANO, SERIE, NUMERO) VALUES (1, 2024, 'T', 1)");
    // The second connection sees only committed rows, so trip and invoice must be committed before
    // the two transactions start.
    t.commit();

    db::Transaction guardado(database.connection(), db::TransactionOptions{db::Isolation::ReadCommitted, false, false});
    // Left uncommitted on purpose: the updated trip row stays locked until `guardado` ends.
    exec(guardado, "UPDATE VIAJES SET ORDERCLIENTE = 'PED-1' WHERE EMPRESA = 1 AND ANO = 2024 AND CODIGO = 57");

    // The invoice's line, from another connection, waits for the trip's save.
    std::atomic<bool> terminada{false};
    // Written by the thread and read here only after join(), so it needs no lock; `terminada` is
    // polled while the thread runs and is therefore atomic.
    QString errorFactura;
    std::thread factura([&] {
        try {
            // The thread opens a connection of its own, so the invoice and the trip's save meet
            // only inside the database, as two clerks would.
            db::Connection c;
            c.open(database.params());
            db::Transaction f(c, db::TransactionOptions{db::Isolation::ReadCommitted, false, true, 30});
            exec(f, "INSERT INTO FACTURASLINEAS (EMPRESA, ANO, SERIE, NUMERO, CODIGOLINEA, TIPOALBARAN, ALBANO, ALBNUMERO, "
                    "ALBNUMEROLINEA) VALUES (1, 2024, 'T', 1, 1, 'TRANSPORTE', 2024, 57, 1)");
            f.commit();
        } catch (const db::Error& e) {
            // An exception leaving a thread's function terminates the whole program, so a refusal
            // is kept as text and shown with the final check.
            errorFactura = e.message();
        }
        // Set after the try block, so it means "no longer waiting", whether the invoice was stored
        // or refused.
        terminada = true;
    });
    // Gives the thread up to 20 x 50 ms = 1 second to finish wrongly; it stops early if it does.
    for (int i = 0; i < 20 && !terminada; ++i) QThread::msleep(50);
    // An EXPECT rather than an ASSERT: returning from the test here would destroy a thread not yet
    // joined, which ends the program.
    EXPECT_FALSE(terminada) << "the invoice waits for the trip being saved";

    // The save goes on to the trip's line without waiting: the invoice holds none of them.
    bool lineaGuardada = false;
    try {
        exec(guardado, "UPDATE VIAJESLINEAS SET OBSERVACIONES = 'Revisada' WHERE EMPRESA = 1 AND ANO = 2024 AND CODVIAJE = 57");
        guardado.commit();
        lineaGuardada = true;
    } catch (const db::Error& e) {
        ADD_FAILURE() << "the trip's save was held by the invoice: " << e.message().toStdString();
        // Ends the transaction on failure as well, so the trip's row is released and the thread
        // can finish; otherwise join() would wait on a lock held by this very function.
        guardado.rollback();
    }
    // Comes after the save has committed or rolled back, because until then the invoice may still
    // be waiting for it.
    factura.join();
    EXPECT_TRUE(lineaGuardada);
    // The invoice then either stamps the line or is refused as changed by another user; never a
    // line stamped without its invoice or the other way round.
    db::Transaction l(database.connection());
    // Read in a transaction begun after both others ended, so it sees the final state; an
    // unstamped line reads 0.
    const QString stamp = value(l, "SELECT COALESCE(FACTURANUMERO, 0) FROM VIAJESLINEAS WHERE EMPRESA = 1 AND CODVIAJE = 57");
    const QString lines = value(l, "SELECT COUNT(*) FROM FACTURASLINEAS");
    // Both outcomes are accepted as long as they agree: one invoice line goes with stamp 1, no
    // invoice line with stamp 0.
    EXPECT_EQ(stamp, lines == "1" ? "1" : "0") << errorFactura.toStdString();
    EXPECT_EQ(value(l, "SELECT OBSERVACIONES FROM VIAJESLINEAS WHERE EMPRESA = 1 AND CODVIAJE = 57"), "Revisada");
}

// Follows one trip with two lines, and a groupage, through issued and received invoices. Stamps on
// the trip lines are written at once; the summary on the invoice header is rebuilt at commit or by
// a write of the header.
TEST_F(TransportRules, InvoicesStampTripsAndKeepTheirSummary)
{
    exec(t, "INSERT INTO SEGURIDADUSERS (USERID, LOGINNAME, FULLNAME) VALUES (5, 'ana', 'Ana Pérez')");
    exec(t, "INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, ORDERCLIENTE, VEHICULOMATRICULA, REMOLQUEMATRICULA, USUARIO) "
            "VALUES (1, 2024, 57, 'PED-1', '1234ABC', 'R-9', 5)");
    exec(t, "INSERT INTO VIAJESLINEAS (EMPRESA, ANO, CODVIAJE, NUMEROLINEA) VALUES (1, 2024, 57, 1)");
    exec(t, "INSERT INTO VIAJESLINEAS (EMPRESA, ANO, CODVIAJE, NUMEROLINEA) VALUES (1, 2024, 57, 2)");
    exec(t, "INSERT INTO GRUPAJES (EMPRESA, ANO, CODIGO, REFERENCIA) VALUES (1, 2024, 3, 'GR-3')");
    exec(t, "INSERT INTO FACTURAS (EMPRESA, ANO, SERIE, NUMERO) VALUES (1, 2024, 'T', 1)");
    exec(t, "INSERT INTO FACTURASLINEAS (EMPRESA, ANO, SERIE, NUMERO, CODIGOLINEA, TIPOALBARAN, ALBANO, ALBNUMERO, ALBNUMEROLINEA) "
            "VALUES (1, 2024, 'T', 1, 1, 'TRANSPORTE', 2024, 57, 2)");
    // Prints each trip line as number:issued invoice:received invoice. COALESCE puts '-' for an
    // unset number, since a NULL would blank the whole entry, and the ordered subquery fixes the
    // order of the list.
    const QString stamps = "SELECT LIST(NUMEROLINEA || ':' || COALESCE(FACTURANUMERO, '-') || ':' || COALESCE(FACRECNUMERO, '-'), ' ') "
                           "FROM (SELECT * FROM VIAJESLINEAS ORDER BY NUMEROLINEA)";
    EXPECT_EQ(value(t, stamps), "1:-:- 2:1:-") << "only the named trip line";
    EXPECT_EQ(value(t, "SELECT VIAJES FROM FACTURAS"), "") << "the summary follows at commit";
    // Work goes on in the same `t` afterwards: the commit only ends this step and lets the summary
    // be built.
    t.commit();
    // Trip codes are padded to five digits, 57 to 00057. The main user is kept as the id 5, the
    // list of users as the full name.
    EXPECT_EQ(value(t, "SELECT VIAJES || '|' || VIAJESREFERENCIAS || '|' || VEHICULOSVIAJES || '|' || REMOLQUES || '|' "
                       "|| USUARIOPPALVIAJES || '|' || USUARIOSVIAJES FROM FACTURAS"),
              "2024/00057|PED-1|1234ABC|R-9|5|Ana Pérez");

    // A header write recomputes at once, as the invoice save does after writing its lines.
    exec(t, "INSERT INTO FACTURASLINEAS (EMPRESA, ANO, SERIE, NUMERO, CODIGOLINEA, TIPOALBARAN, ALBANO, ALBNUMERO) "
            "VALUES (1, 2024, 'T', 1, 2, 'TRANSPORTE-GASTO', 2024, 57)");
    exec(t, "UPDATE FACTURAS SET TOTAL = 10");
    // Two invoice lines now point to the trip, and it is listed once.
    EXPECT_EQ(value(t, "SELECT VIAJES FROM FACTURAS"), "2024/00057");

    // Incidents of an invoiced trip show on the invoice.
    const QString incidents = "SELECT VIAJESINCIDENCIAS || '/' || VIAJESINCIDENCIASPDTES FROM FACTURAS";
    // An invoice without incidents shows zero counts, not NULL, which would empty the joined text.
    EXPECT_EQ(value(t, incidents), "0/0");
    exec(t, "INSERT INTO VIAJESINCIDENCIAS (EMPRESA, VIAJEANO, VIAJECODIGO, NUMEROLINEA, RESUELTA) VALUES (1, 2024, 57, 1, 0)");
    // Read as total/pending. The insert touches neither the invoice nor its lines and there is no
    // commit, so the count comes straight from the incident row; resolving it lowers only the
    // second figure.
    EXPECT_EQ(value(t, incidents), "1/1");
    exec(t, "UPDATE VIAJESINCIDENCIAS SET RESUELTA = 1");
    EXPECT_EQ(value(t, incidents), "1/0");

    // The carrier's invoice for the whole trip and a groupage.
    exec(t, "INSERT INTO FACTURASAJENAS (EMPRESA, ANO, SERIE, NUMERO) VALUES (1, 2024, 'R', 4)");
    // ALBTIPO 1 is a trip and, with no line number given, stands for all its lines; ALBTIPO 2 is a
    // groupage.
    exec(t, "INSERT INTO FACTURASAJENASLINEAS (EMPRESA, ANO, SERIE, NUMERO, CODIGOLINEA, ALBTIPO, ALBANO, ALBNUMERO) "
            "VALUES (1, 2024, 'R', 4, 1, 1, 2024, 57)");
    exec(t, "INSERT INTO FACTURASAJENASLINEAS (EMPRESA, ANO, SERIE, NUMERO, CODIGOLINEA, ALBTIPO, ALBANO, ALBNUMERO) "
            "VALUES (1, 2024, 'R', 4, 2, 2, 2024, 3)");
    t.commit();
    EXPECT_EQ(value(t, stamps), "1:-:4 2:1:4");
    EXPECT_EQ(value(t, "SELECT FACRECIBIDAANO || '/' || FACRECIBIDASERIE || '/' || FACRECIBIDANUMERO FROM GRUPAJES"), "2024/R/4");
    // Groupages are marked with "G " so that their codes are not taken for trips; the references
    // follow in the same order.
    EXPECT_EQ(value(t, "SELECT VIAJES || '|' || VIAJESREFERENCIAS FROM FACTURASAJENAS"), "2024/00057, G 2024/00003|PED-1, GR-3");

    // Deleting the invoices frees everything.
    exec(t, "DELETE FROM FACTURASLINEAS");
    exec(t, "DELETE FROM FACTURASAJENASLINEAS");
    // The lines were deleted without touching the headers, so the summaries are cleared only by
    // this commit.
    t.commit();
    EXPECT_EQ(value(t, stamps), "1:-:- 2:-:-");
    EXPECT_EQ(value(t, "SELECT FACRECIBIDANUMERO FROM GRUPAJES"), "");
    EXPECT_EQ(value(t, "SELECT VIAJES FROM FACTURAS"), "");
}

// The pending quantity of an entry line is its quantity less the exits that name it, matched by
// company as well as code.
TEST_F(TransportRules, GoodsInLinesKnowWhatIsStillInStock)
{
    exec(t, "INSERT INTO LOGISTICAALBENTRADALINEAS (EMPRESA, CODIGO, CANTIDAD, IMPORTE) VALUES (1, 1, 10, 5)");
    // Same line code 1 in another company: a sum that matched only by code would also lower this
    // one.
    exec(t, "INSERT INTO LOGISTICAALBENTRADALINEAS (EMPRESA, CODIGO, CANTIDAD, IMPORTE) VALUES (2, 1, 4, 5)");
    const QString pending = "SELECT CANTIDADPENDIENTESALIDA FROM LOGISTICAALBENTRADALINEAS WHERE EMPRESA = %1 AND CODIGO = 1";
    EXPECT_EQ(value(t, pending.arg(1)), "10.0000");
    exec(t, "INSERT INTO LOGISTICAALBSALIDALINEAS (EMPRESA, CODIGO, CODIGOLINEAENTRADA, CANTIDAD) VALUES (1, NULL, 1, 3)");
    exec(t, "INSERT INTO LOGISTICAALBSALIDALINEAS (EMPRESA, CODIGO, CODIGOLINEAENTRADA, CANTIDAD) VALUES (1, NULL, 1, 7)");
    // 10 - 3 - 7 = 0, shown with four decimals.
    EXPECT_EQ(value(t, pending.arg(1)), "0.0000");
    EXPECT_EQ(value(t, pending.arg(2)), "4.0000") << "another company's exits do not count";
    // With the line's decimals.
    exec(t, "INSERT INTO LOGISTICAALBENTRADALINEAS (EMPRESA, CODIGO, CANTIDAD, IMPORTE) VALUES (3, 1, 2.5, 5)");
    EXPECT_EQ(value(t, pending.arg(3)), "2.5000");
    exec(t, "INSERT INTO LOGISTICAALBSALIDALINEAS (EMPRESA, CODIGO, CODIGOLINEAENTRADA, CANTIDAD) VALUES (3, NULL, 1, 2.1)");
    // 2.5 - 2.1 = 0.4; a sum kept in whole units would lose it.
    EXPECT_EQ(value(t, pending.arg(3)), "0.4000");
}

// A file stays listed until it has left the store, its entry and exit are invoiced and no storage
// day remains. Each case but the last lacks one or more of these.
TEST_F(TransportRules, LogisticsStillToInvoice)
{
    struct Case {
        const char* name;
        const char* salida;    // exit date or NULL
        int dias;              // storage days already invoiced
        bool entrada, exitLine;
        bool listed;
    };
    // The goods come in on 2024-01-01, so leaving on 2024-01-11 makes 10 storage days: 10 invoiced
    // leave nothing, 4 leave 6 to invoice. With no exit date the stay is still open, whatever has
    // been invoiced.
    const Case cases[] = {
        {"nothing invoiced", "NULL", 0, false, false, true},
        {"still in store", "NULL", 5, true, false, true},
        {"gone out, exit not invoiced", "'2024-01-11'", 10, true, false, true},
        {"gone out, storage days left", "'2024-01-11'", 4, true, true, true},
        {"fully invoiced", "'2024-01-11'", 10, true, true, false},
    };
    int code = 0;
    for (const Case& c : cases) {
        ++code;
        // The exit date is pasted as it stands, so the table above holds either NULL or a date
        // with its SQL quotes.
        exec(t, QStringLiteral("INSERT INTO LOGISTICA (EMPRESA, ANO, CODIGO, FECHAENTRADA, FECHASALIDA, DIASFACTURADOS) "
                               "VALUES (1, 2024, %1, '2024-01-01', %2, %3)").arg(code).arg(c.salida).arg(c.dias));
        int line = 0;
        for (const char* kind : {"LOGISTICAENTRADA", "LOGISTICASALIDA"}) {
            // The counter goes up on each pass, even a skipped one, so 1 means entry and 2 exit in
            // both halves of the condition. An exit line keeps number 2 when there is no entry
            // line.
            if ((++line == 1 && !c.entrada) || (line == 2 && !c.exitLine))
                continue;
            // The case's number serves as both invoice number and file code (%1 twice), so the
            // cases share one database without meeting.
            exec(t, QStringLiteral("INSERT INTO FACTURASLINEAS (EMPRESA, ANO, SERIE, NUMERO, CODIGOLINEA, TIPOALBARAN, "
                                   "ALBANO, ALBNUMERO) VALUES (1, 2024, 'L', %1, %2, '%3', 2024, %1)").arg(code).arg(line).arg(kind));
        }
        EXPECT_EQ(value(t, QStringLiteral("SELECT COUNT(*) FROM LOGISTICASINFACTURAR WHERE EMPRESA = 1 AND CODIGO = %1").arg(code)),
                  c.listed ? "1" : "0") << c.name;
    }
}

// One row of each kind, with tax numbers rising in insertion order so that sorting by them gives a
// fixed list. Suppliers and creditors share the table PROVEEDORES; ESACREEDOR decides which name
// the views give them.
TEST_F(TransportRules, CounterpartiesOfEveryKind)
{
    exec(t, "INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE, NIF) VALUES (1, 1, 'Frutas Huerta', 'B46000001')");
    exec(t, "INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE, NIF) VALUES (1, 1, 'Transportes Ruiz', 'B46000002')");
    exec(t, "INSERT INTO PROVEEDORES (EMPRESA, CODIGO, NOMBRE, NIF, ESACREEDOR) VALUES (1, 1, 'Recambios Sur', 'B46000003', 0)");
    exec(t, "INSERT INTO PROVEEDORES (EMPRESA, CODIGO, NOMBRE, NIF, ESACREEDOR) VALUES (1, 2, 'Gestoría Puerto', 'B46000004', 1)");
    exec(t, "INSERT INTO PROVEEDORESBANCOS (EMPRESA, PROVEEDOR, CODIGO, ENTIDAD, IBAN) VALUES (1, 2, 1, 'Caja Rural', 'ES7600000000000000000001')");
    exec(t, "INSERT INTO PROVEEDORESBANCOS (EMPRESA, PROVEEDOR, CODIGO, ENTIDAD, IBAN) VALUES (1, 2, 2, 'Banco Norte', 'ES7600000000000000000002')");
    exec(t, "UPDATE PROVEEDORES SET BANCOPREFERIDO = 2 WHERE CODIGO = 2");
    exec(t, "INSERT INTO PROVEEDORESCONTACTOS (EMPRESA, PROVEEDOR, CODIGO, TRATAMIENTO, NOMBRE, APELLIDO1) VALUES (1, 2, 1, 'Sra.', 'Marta', 'Vidal')");

    EXPECT_EQ(value(t, "SELECT LIST(TIPO || ':' || NOMBRE, ',') FROM (SELECT TIPO, NOMBRE FROM CLIACREPROVTRANS ORDER BY NIF)"),
              "Cliente:Frutas Huerta,Transportista:Transportes Ruiz,Proveedor:Recambios Sur,Acreedor:Gestoría Puerto");
    EXPECT_EQ(value(t, "SELECT LIST(TIPOPROVEEDOR, ',') FROM (SELECT TIPOPROVEEDOR FROM ACREPROVTRANS ORDER BY NIFCIF)"),
              "Transportista,Proveedor,Acreedor") << "customers issue no received invoices";
    // PRINCIPAL marks the bank whose code is in BANCOPREFERIDO: 2, so Banco Norte and not the
    // first one entered.
    EXPECT_EQ(value(t, "SELECT NOMBRE FROM CAPTBANCO WHERE TIPO = 'Acreedor' AND CAPTCODIGO = 2 AND PRINCIPAL = 1"), "Banco Norte");
    // Form of address, name and surname are joined by single blanks; the second surname is not
    // given and leaves no blank behind.
    EXPECT_EQ(value(t, "SELECT NOMBRECOMPLETO FROM CAPTCONTACTO WHERE TIPO = 'Acreedor' AND CAPTCODIGO = 2"), "Sra. Marta Vidal");
}

// An invoice blocks the delete of its subscription, while service lines alone do not and are
// removed with it.
TEST_F(TransportRules, SubscriptionWithInvoicesCannotBeDeleted)
{
    exec(t, "INSERT INTO SUSCRIPCION (EMPRESA, ID, DESCRIPCION) VALUES (1, NULL, 'Alquiler de tráiler')");
    exec(t, "INSERT INTO SUSCRIPCION (EMPRESA, ID, DESCRIPCION) VALUES (1, NULL, 'Almacenaje')");
    // The ids are given by the database because NULL was inserted; with these two rows, the lowest
    // belongs to the first insert and the highest to the second.
    const QString first = value(t, "SELECT MIN(ID) FROM SUSCRIPCION");
    const QString second = value(t, "SELECT MAX(ID) FROM SUSCRIPCION");
    exec(t, QStringLiteral("INSERT INTO SUSCRIPCIONLINEA (EMPRESA, SUSCRIPCION, ID) VALUES (1, %1, NULL)").arg(second));
    exec(t, QStringLiteral("INSERT INTO FACTURAS (EMPRESA, ANO, SERIE, NUMERO, SUSCRIPCION) VALUES (1, 2024, 'S', 1, %1)").arg(first));
    try {
        exec(t, QStringLiteral("DELETE FROM SUSCRIPCION WHERE ID = %1").arg(first));
        ADD_FAILURE() << "a subscription with invoices was deleted";
    } catch (const db::Error& e) {
        EXPECT_TRUE(e.isForeignKey());
        // Checking the constraint's name makes sure that the invoice is what blocks the delete,
        // and not some other reference.
        EXPECT_TRUE(e.message().contains(QStringLiteral("FK_FACTURAS_SUSCRIPCION"))) << e.what();
    }
    // The refused statement undid only itself: the same transaction goes on with the second
    // subscription.
    exec(t, QStringLiteral("DELETE FROM SUSCRIPCION WHERE ID = %1").arg(second));
    EXPECT_EQ(value(t, "SELECT COUNT(*) FROM SUSCRIPCIONLINEA"), "0") << "its service lines go with it";
}

TEST_F(TransportRules, NewCompanyGetsItsCatalogues)
{
    exec(t, "INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (77, 'Transportes Demo')");
    // Asks only that each catalogue has rows for company 77, so entries can be added without
    // changing the test.
    for (const char* table : {"PERIODICIDAD", "TIPOSERVICIO", "REPARACIONTIPO", "TIPOCOMBUSTIBLE"})
        EXPECT_NE(value(t, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE EMPRESA = 77").arg(table)), "0") << table;
    // "Trimestral" stands for a period of 3 months.
    EXPECT_EQ(value(t, "SELECT MESES FROM PERIODICIDAD WHERE EMPRESA = 77 AND DESCRIPCION = 'Trimestral'"), "3");
    EXPECT_EQ(value(t, "SELECT NOMBRE FROM MEDIOPAGO WHERE CODIGO = 3"), "Pagaré");
}

// The audit log's own database beside `database`, created with the administrator's script.
db::ConnectionParams creaBaseDeLog(TestDatabase& database)
{
    // The file lies in the test database's own directory, so each test has its own log. The
    // returned parameters are used both to open it and to give its path to the triggers.
    db::ConnectionParams logParams;
    logParams.path = database.dir() + QStringLiteral("/LOG.FDB");
    db::Connection::createDatabase(logParams);
    db::Connection logDb;
    logDb.open(logParams);
    // SET TERM makes ^ the end of a statement while the triggers are created, since their bodies
    // contain semicolons. Ids come from generators in order of insertion, which the tests use to
    // sort the operations.
    db::ScriptRunner::run(logDb, QStringLiteral(R"(
CREATE EXCEPTION LOG_EXCEPT 'Error guardando en el registro.';
CREATE GENERATOR GEN_LOG_DATA_ID;
CREATE TABLE LOG_DATA (ID BIGINT NOT NULL PRIMARY KEY, IDLOGOPER BIGINT NOT NULL, COLUMN_NAME VARCHAR(31),
  OLD_VALUE VARCHAR(2046), NEW_VALUE VARCHAR(2046), OLD_BLOB BLOB SUB_TYPE 0 SEGMENT SIZE 80,
  NEW_BLOB BLOB SUB_TYPE 0 SEGMENT SIZE 80);
CREATE GENERATOR GEN_LOG_OPERATIONS_ID;
CREATE TABLE LOG_OPERATIONS (IDLOGOPER BIGINT NOT NULL PRIMARY KEY, TABLE_NAME VARCHAR(31) NOT NULL,
  OPERATION CHAR(1) NOT NULL, USER_ID INTEGER, SYSTIME TIMESTAMP DEFAULT CURRENT_TIMESTAMP(0), TRANSACTIONID INTEGER,
  CLIENT_ADDRESS VARCHAR(255), NETWORK_PROTOCOL VARCHAR(255), TR_ISOLATION VARCHAR(255),
  PK1 VARCHAR(50), PK2 VARCHAR(50), PK3 VARCHAR(50), PK4 VARCHAR(50), PK5 VARCHAR(50));
SET TERM ^ ;
CREATE TRIGGER LOG_OPERATIONS_BI FOR LOG_OPERATIONS BEFORE INSERT AS
BEGIN IF (NEW.IDLOGOPER IS NULL) THEN NEW.IDLOGOPER = GEN_ID(GEN_LOG_OPERATIONS_ID, 1); END^
CREATE TRIGGER LOG_DATA_BI FOR LOG_DATA BEFORE INSERT AS
BEGIN IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(GEN_LOG_DATA_ID, 1); END^
SET TERM ; ^
)"));
    // The setup connection ends here; the tests open their own one, after their changes are
    // committed, to read the log.
    logDb.close();
    return logParams;
}

// The audit log goes to a database of its own, created with the administrator's script.
TEST(AuditLog, RecordsCommittedChangesOfActivatedTables)
{
    TestDatabase database(TestDatabase::Transportes);
    const db::ConnectionParams logParams = creaBaseDeLog(database);
    db::Connection logDb;

    db::Transaction t(database.connection());
    // LOGTABLAS decides per table: FACTURAS is recorded, COBRO is present but switched off.
    exec(t, "INSERT INTO LOGTABLAS (CODIGO, TABLA, ACTIVADA) VALUES (1, 'FACTURAS', 1)");
    exec(t, "INSERT INTO LOGTABLAS (CODIGO, TABLA, ACTIVADA) VALUES (2, 'COBRO', 0)");
    {
        // USER_SESSION variables belong to the connection and outlive commits, so this is done
        // once. They give the path of the log database and the user's id, 5, which comes back as
        // USER_ID.
        db::Query q(t, "SELECT RDB$SET_CONTEXT('USER_SESSION', 'LOGBD', :B), RDB$SET_CONTEXT('USER_SESSION', 'LOGMODE', '2'), "
                       "RDB$SET_CONTEXT('USER_SESSION', 'NOMBREUSUARIO', '5') FROM RDB$DATABASE");
        q.bind("B", logParams.path).execute();
        q.next();
    }
    exec(t, "INSERT INTO FACTURAS (EMPRESA, ANO, SERIE, NUMERO, TOTAL) VALUES (1, 2024, 'A', 1, 10)");
    exec(t, "UPDATE FACTURAS SET TOTAL = 11");  // first write of a save: not recorded
    // USER_TRANSACTION variables end with their transaction, so this flag holds until the next
    // commit and has to be set again in each save that needs it.
    exec(t, "SELECT RDB$SET_CONTEXT('USER_TRANSACTION', 'AppLogTriggerEnabled', '1') FROM RDB$DATABASE");
    exec(t, "UPDATE FACTURAS SET TOTAL = 12");  // the header after its lines: recorded
    exec(t, "INSERT INTO COBRO (EMPRESA, CODIGO, IMPORTE) VALUES (1, 1, 5)");  // table not activated
    t.commit();
    exec(t, "INSERT INTO FACTURAS (EMPRESA, ANO, SERIE, NUMERO, TOTAL) VALUES (1, 2024, 'A', 2, 10)");
    // A rolled-back insert must leave no trace in the log, although the log is another database.
    t.rollback();
    // Silences the trigger for this transaction only, so the delete goes through unrecorded.
    exec(t, "SELECT RDB$SET_CONTEXT('USER_TRANSACTION', 'NoTriggerLog2', '1') FROM RDB$DATABASE");
    exec(t, "DELETE FROM FACTURAS WHERE NUMERO = 1");
    t.commit();

    logDb.open(logParams);
    db::Transaction lt(logDb);
    // Two operations remain, the insert and the update to 12. The update to 11, the collection,
    // the rolled-back insert and the silenced delete are all missing. The keys show company, year,
    // series and number.
    EXPECT_EQ(value(lt, "SELECT LIST(TABLE_NAME || ':' || OPERATION || ':' || USER_ID || ':' || PK1 || '/' || PK2 || '/' || PK3 || '/' || PK4, ',') "
                        "FROM (SELECT * FROM LOG_OPERATIONS ORDER BY IDLOGOPER)"),
              "FACTURAS:I:5:1/2024/A/1,FACTURAS:U:5:1/2024/A/1");
    // Operation 2 is the update; its old value is 11, not 10, because the unrecorded update had
    // already changed the row.
    EXPECT_EQ(value(lt, "SELECT OLD_VALUE || '>' || NEW_VALUE FROM LOG_DATA WHERE IDLOGOPER = 2 AND COLUMN_NAME = 'TOTAL'"),
              "11.0000>12.0000");
}

// The collected amount the database keeps on an invoice is no change of the invoice: a
// collection saved, even while the invoice save's flag is on, records no invoice update.
TEST(AuditLog, ACollectionRecordsNoUpdateOfItsInvoice)
{
    TestDatabase database(TestDatabase::Transportes);
    const db::ConnectionParams logParams = creaBaseDeLog(database);
    db::Transaction t(database.connection());
    exec(t, "INSERT INTO LOGTABLAS (CODIGO, TABLA, ACTIVADA) VALUES (1, 'FACTURAS', 1)");
    {
        db::Query q(t, "SELECT RDB$SET_CONTEXT('USER_SESSION', 'LOGBD', :B), RDB$SET_CONTEXT('USER_SESSION', 'LOGMODE', '2'), "
                       "RDB$SET_CONTEXT('USER_SESSION', 'NOMBREUSUARIO', '5') FROM RDB$DATABASE");
        q.bind("B", logParams.path).execute();
        q.next();
    }
    exec(t, "INSERT INTO FACTURAS (EMPRESA, ANO, SERIE, NUMERO, TOTAL) VALUES (1, 2024, 'A', 1, 10)");
    // With the flag off, an invoice update would go unrecorded anyway and the test would prove
    // nothing.
    exec(t, "SELECT RDB$SET_CONTEXT('USER_TRANSACTION', 'AppLogTriggerEnabled', '1') FROM RDB$DATABASE");
    exec(t, "INSERT INTO COBRO (EMPRESA, CODIGO, IMPORTE, CANCELADO) VALUES (1, 1, 4, 0)");
    exec(t, "INSERT INTO COBROVENCIMIENTO (EMPRESA, COBCODIGO, VTOFACTIPO, VTOFACANO, VTOFACSERIE, VTOFACNUMERO, "
            "VTOCODIGOVENCIMIENTO, IMPORTE) VALUES (1, 1, 'FAC', 2024, 'A', 1, 1, 4)");
    exec(t, "UPDATE COBRO SET CANCELADO = 1 WHERE CODIGO = 1");
    t.commit();
    db::Transaction r(database.connection());
    EXPECT_EQ(value(r, "SELECT IMPORTECOBRADO FROM FACTURAS"), "") << "the amount followed the collection";
    EXPECT_EQ(value(r, "SELECT COUNT(*) FROM COBROVENCIMIENTO"), "1");
    r.commit();

    db::Connection logDb;
    logDb.open(logParams);
    db::Transaction lt(logDb);
    // COBRO and COBROVENCIMIENTO are not activated, so a second entry could come only from an
    // update of the invoice itself.
    EXPECT_EQ(value(lt, "SELECT LIST(TABLE_NAME || ':' || OPERATION, ',') FROM (SELECT * FROM LOG_OPERATIONS ORDER BY IDLOGOPER)"),
              "FACTURAS:I");
    EXPECT_EQ(value(lt, "SELECT COUNT(*) FROM LOG_DATA WHERE COLUMN_NAME = 'IMPORTECOBRADO'"), "0");
}

// Logging is secondary to the work: when the log cannot be reached, the user's change must still
// be stored. Any error thrown by the insert or the commit fails the test.
TEST(AuditLog, MissingLogDatabaseDoesNotStopTheChange)
{
    TestDatabase database(TestDatabase::Transportes);
    db::Transaction t(database.connection());
    exec(t, "INSERT INTO LOGTABLAS (CODIGO, TABLA, ACTIVADA) VALUES (1, 'FACTURAS', 1)");
    {
        db::Query q(t, "SELECT RDB$SET_CONTEXT('USER_SESSION', 'LOGBD', :B), RDB$SET_CONTEXT('USER_SESSION', 'LOGMODE', '1') "
                       "FROM RDB$DATABASE");
        // The directory is not created, so the log database cannot be opened there.
        q.bind("B", database.dir() + QStringLiteral("/no-existe/LOG.FDB")).execute();
        q.next();
    }
    exec(t, "INSERT INTO FACTURAS (EMPRESA, ANO, SERIE, NUMERO) VALUES (1, 2024, 'A', 1)");
    t.commit();
    EXPECT_EQ(value(t, "SELECT COUNT(*) FROM FACTURAS"), "1");
}

// The counterpart of TransportRules for the accounting database; here too `database` must come
// before `t`.
class LedgerRules : public ::testing::Test {
protected:
    TestDatabase database{TestDatabase::Contabilidad};
    db::Transaction t{database.connection()};
};

TEST_F(LedgerRules, EveryListedTableExists)
{
    QFile list(QStringLiteral(VELMORA_SOURCE_DIR "/schema/tests/tables-contabilidad.txt"));
    // Stops the test at once: without the list there is nothing to compare.
    ASSERT_TRUE(list.open(QIODevice::ReadOnly | QIODevice::Text));
    int checked = 0;
    for (const QByteArray& raw : list.readAll().split('\n')) {
        // Trimming also drops a carriage return, and the upper case matches how the server stores
        // names created without quotes.
        const QString name = QString::fromUtf8(raw).trimmed().toUpper();
        // Blank lines are skipped, including the empty piece after a final line break.
        if (name.isEmpty())
            continue;
        ++checked;
        db::Query q(t, "SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = :N");
        q.bind("N", name).execute();
        EXPECT_TRUE(q.next()) << "missing table " << name.toStdString();
    }
    // Keeps an empty list from passing as success.
    EXPECT_GT(checked, 0);
}

// Within a company and year both the entry's code and its number are unique; another year may use
// the same ones again, as the 2025 row does.
TEST_F(LedgerRules, EntryNumbersAndCodesAreUniquePerYear)
{
    exec(t, "INSERT INTO ASIENTOS (CODEMPRESA, EJERCICIO, CODIGO, NUMERO) VALUES ('DEMO', 2024, 2, 1)");
    exec(t, "INSERT INTO ASIENTOS (CODEMPRESA, EJERCICIO, CODIGO, NUMERO) VALUES ('DEMO', 2025, 2, 1)");
    // Each statement repeats one value only: the first has a new code 3 with number 1, the second
    // a new number 2 with code 2. So each must be refused by its own rule.
    for (const char* sql : {"INSERT INTO ASIENTOS (CODEMPRESA, EJERCICIO, CODIGO, NUMERO) VALUES ('DEMO', 2024, 3, 1)",
                            "INSERT INTO ASIENTOS (CODEMPRESA, EJERCICIO, CODIGO, NUMERO) VALUES ('DEMO', 2024, 2, 2)"}) {
        try {
            exec(t, sql);
            ADD_FAILURE() << "accepted: " << sql;
        } catch (const db::Error& e) {
            EXPECT_TRUE(e.isUniqueViolation()) << e.what();
        }
    }
}

// The first year of a company gets the standard chart; a later one copies the previous year's,
// including accounts added by hand.
TEST_F(LedgerRules, NewYearGetsAChartOfAccounts)
{
    exec(t, "INSERT INTO EMPRESAS (CODEMPRESA, NOMBRE) VALUES ('DEMO', 'Demo')");
    exec(t, "INSERT INTO EJERCICIOS (CODEMPRESA, EJERCICIO, NIVELDESGLOSE) VALUES ('DEMO', 2024, 9)");
    EXPECT_EQ(value(t, "SELECT NOMBRE FROM CUENTAS WHERE CODEMPRESA = 'DEMO' AND EJERCICIO = 2024 "
                       "AND GRUPO = '4' AND SUBGRUPO = '3' AND CODIGO = '0'"), "Clientes");
    // Account 439 added by hand is the proof of the copy: its name 'Propia' in 2025 can come only
    // from the 2024 chart.
    exec(t, "INSERT INTO CUENTAS (CODEMPRESA, EJERCICIO, GRUPO, SUBGRUPO, CODIGO, NOMBRE) VALUES ('DEMO', 2024, '4', '3', '9', 'Propia')");
    exec(t, "INSERT INTO EJERCICIOS (CODEMPRESA, EJERCICIO, NIVELDESGLOSE) VALUES ('DEMO', 2025, 9)");
    EXPECT_EQ(value(t, "SELECT NOMBRE FROM CUENTAS WHERE CODEMPRESA = 'DEMO' AND EJERCICIO = 2025 AND GRUPO = '4' "
                       "AND SUBGRUPO = '3' AND CODIGO = '9'"), "Propia") << "a new year continues the previous one";
    // Six codes are asked for, so a lower count means that an operation type is missing.
    EXPECT_EQ(value(t, "SELECT COUNT(*) FROM TIPOOPERACION WHERE CODIGO IN ('GEN', 'EIN', 'EXP', 'INS', 'IMS', 'ISP')"), "6");
}

} // namespace
