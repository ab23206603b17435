// The treasury movement data module over real databases: the checks before saving, open due
// items and the amount proposed, cancelling, the lock that keeps two users from paying one due
// date twice, a duplicate due item that leaves nothing written, posting in step with the
// company, the year guard, invoice observations; and the plain rules of promissory notes,
// amounts in words and entry dates.
#include <QThread>
#include <memory>
#include <gtest/gtest.h>

#include "base/Excepciones.h"
#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "core/tests/ScriptedDialogs.h"
#include "db/Connection.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "testsupport/TestDatabase.h"
#include "treasury/DModCobro.h"

namespace {

// The literal must be a well-formed amount, because the parse result is dereferenced unchecked.
Currency dinero(const char* s) { return *Currency::parse(s); }
// Record fields take a QVariant; wrapping the Currency itself keeps the amount exact, with no trip
// through a floating-point number.
QVariant importe(const char* s) { return QVariant::fromValue(dinero(s)); }

// Each test gets its own fixture object, so database, session, recorded dialogs and company
// settings start afresh. Invoices 7 and 8 both belong to customer 10; customer 11 has a NIF of its
// own and no invoice, which makes it the empty case of the open-items test.
class Cobros : public ::testing::Test {
protected:
    void SetUp() override
    {
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (1, 'Principal')");
        empresa.EmpresaCodigo = 1;
        empresa.EmpresaClientesEmpresa = 1;
        empresa.EmpresaAbreviatura = QStringLiteral("PRI");
        // Tests that change a setting in `empresa` call this again before using the session;
        // editing the struct alone is not relied on.
        sesion.EstableceEmpresa(empresa);
        // The subaccount comes back as BANCOSUBCUENTA in the posting test, so the two values must
        // stay equal.
        exec("INSERT INTO CUENTASBANCOSEMPRESA (EMPRESA, CODIGO, ENTIDAD, SUBCUENTACONTABLE) VALUES (1, 1, 'Banco', '572000001')");
        exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE, NIF) VALUES (1, 10, 'Cliente Uno', 'B11111111')");
        exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE, NIF) VALUES (1, 11, 'Cliente Dos', 'B22222222')");
        factura(7, 10, "B11111111", "1000");
        factura(8, 10, "B11111111", "250");
    }
    // One invoice of series A, year 2026, with a single due date, code 1, that carries the whole
    // total and falls on 1 March 2026. The delay, open-amount and due-date tests count on that
    // date and that code.
    void factura(int numero, int cliente, const char* nif, const char* importeVto)
    {
        exec(QStringLiteral("INSERT INTO FACTURAS (EMPRESA, ANO, SERIE, NUMERO, CLICODIGO, CLINIFCIF, TOTAL) "
                            "VALUES (1, 2026, 'A', %1, %2, '%3', %4)")
                 .arg(numero).arg(cliente).arg(QString::fromLatin1(nif), QString::fromLatin1(importeVto)));
        exec(QStringLiteral("INSERT INTO FACVENCIMIENTO (EMPRESA, FACANO, FACSERIE, FACNUMERO, CODIGOVENCIMIENTO, IMPORTE, VTOTEORICO) "
                            "VALUES (1, 2026, 'A', %1, 1, %2, '2026-03-01')")
                 .arg(numero).arg(QString::fromLatin1(importeVto)));
    }
    void exec(const QString& sql, const QVariantMap& p = {}) { testsupport::exec(database.connection(), sql, p); }
    void exec(const char* sql) { exec(QString::fromUtf8(sql)); }
    // Sees committed data only, even while a transaction is open on the same connection: the test
    // with a caller's transaction reads 0 rows before the commit and 1 after it.
    QVariant scalar(const QString& sql) { return testsupport::scalar(database.connection(), sql); }
    // A null converts to 0, so a result of 0 cannot tell an empty column from a stored zero.
    int entero(const QString& sql) { return scalar(sql).toInt(); }
    // The warning the data module left pending; read it right after the call under test, before
    // another call can replace it.
    QString aviso() const { return MensajePendienteActual().texto; }

    // A movement of customer 10 with the given due items (invoice number, amount).
    void movimiento(TDMCobCobro& dm, const char* total, const QList<QPair<int, const char*>>& vtos)
    {
        // VENCIMIENTO is not set here: the new movement already has one, which is why the test of
        // the checks has to clear it first. Instrument, bank and amount are the other fields a
        // save insists on.
        dm.NuevoCobro();
        dm.Cobro().setValue("CLICODIGO", 10);
        dm.Cobro().setValue("MEDIOPAGO", 1);
        dm.Cobro().setValue("BANCO", 1);
        // Keep the total equal to the sum of the due items. A difference raises the question about
        // the amounts, and its default answer refuses the save.
        dm.Cobro().setValue("IMPORTE", importe(total));
        // The due date code is fixed at 1, so naming one invoice twice yields a repeated due item,
        // which the duplicate tests use on purpose. An empty list leaves just the header.
        for (const auto& [numero, cantidad] : vtos)
            dm.NuevoVencimiento("FAC", 2026, "A", numero, 1, dinero(cantidad), QString(), QDate());
    }
    // A movement of customer 10 paying the 200 of invoice 7's second due date.
    void segundoVencimiento7(TDMCobCobro& dm)
    {
        // Needs the row for due date 2 of invoice 7, which the test itself inserts; SetUp creates
        // due date 1 only.
        dm.NuevoCobro();
        dm.Cobro().setValue("CLICODIGO", 10);
        dm.Cobro().setValue("MEDIOPAGO", 1);
        dm.Cobro().setValue("BANCO", 1);
        dm.Cobro().setValue("IMPORTE", importe("200"));
        dm.NuevoVencimiento("FAC", 2026, "A", 7, 2, dinero("200"), QString(), QDate());
    }
    // The committed open amount of invoice 7's due date.
    Currency abierto7()
    {
        // COALESCE turns "no payments" into 1000 open. Cancelled movements are left out of the
        // sum, so payments of 300 and 700 give 0, and cancelling the one of 300 gives 1000 - 700 =
        // 300. The filter looks at the invoice number alone, so the result holds only while
        // invoice 7 is paid through its first due date.
        return scalar(QStringLiteral("SELECT 1000 - COALESCE(SUM(CV.IMPORTE), 0) FROM COBROVENCIMIENTO CV JOIN COBRO C "
                                     "ON C.EMPRESA = CV.EMPRESA AND C.CODIGO = CV.COBCODIGO WHERE C.CANCELADO = 0 "
                                     "AND CV.VTOFACNUMERO = 7"))
            .value<Currency>();
    }

    // Declared before the session, which is built from its connection: members are constructed in
    // this order and destroyed in reverse, so the connection outlives the session.
    testsupport::TestDatabase database;
    TContextoSesion sesion{database.connection(), database.connection()};
    ScriptedDialogs dialogs;
    TAjustesEmpresa empresa;
};

// A second clerk of the same company on a connection of their own.
struct OtroUsuario {
    // The session member is constructed on a connection that is still closed; the body opens it
    // first and sets the company afterwards.
    OtroUsuario(const db::ConnectionParams& p, const TAjustesEmpresa& empresa)
    {
        conexion.open(p);
        sesion.EstableceEmpresa(empresa);
    }
    // Must stay above `sesion`, whose initializer refers to it.
    db::Connection conexion;
    TContextoSesion sesion{conexion, conexion};
};

// Each round of the loop expects one refusal and then fills just the field it named, so the next
// save gets as far as the next check. The order of the table is therefore the order of the checks,
// and a check that moves makes the test fail.
TEST_F(Cobros, ComprobacionesAntesDeGuardarEnSuOrden)
{
    TDMCobCobro dm(sesion);
    dm.NuevoCobro();
    const int codigo = int(dm.Cobro().asInt("CODIGO"));
    EXPECT_GT(codigo, 0);   // drawn at creation so that due items can carry it
    EXPECT_EQ(dm.Cobro().asString("CONTRATIPO"), "Cliente");
    // A new movement comes with a due date, so the first check could not fire without this.
    dm.Cobro().clear("VENCIMIENTO");
    dm.Cobro().setValue("CLICODIGO", 10);
    struct Paso {
        const char* aviso;
        const char* campo;
        QVariant valor;
    };
    // Each row holds the warning expected and the field and value that cure it. After the fourth
    // row the header is complete, with an amount of 100 and no due items.
    const Paso pasos[] = {{"Debe indicar la fecha de vencimiento del movimiento.", "VENCIMIENTO", QDate(2026, 3, 10)},
                          {"Debe indicar el instrumento de pago del movimiento.", "MEDIOPAGO", 1},
                          {"Debe indicar el importe del movimiento.", "IMPORTE", importe("100")},
                          {"Debe indicar el banco propio origen o destino del movimiento.", "BANCO", 1}};
    for (const Paso& p : pasos) {
        EXPECT_FALSE(dm.GuardarCobro(QString(), false));
        EXPECT_EQ(aviso(), QString::fromUtf8(p.aviso));
        // Staying in edit is what lets the user correct one field and save again without retyping
        // the rest.
        EXPECT_TRUE(dm.Editando());   // the row stays in edit
        dm.Cobro().setValue(QString::fromLatin1(p.campo), p.valor);
    }
    // Nobody sets this field: the module derives it from the IMPORTE of 100.
    EXPECT_EQ(dm.Cobro().asString("IMPORTELETRAS"), "CIEN");
    // No due items against an amount of 100: the question, No by default.
    EXPECT_FALSE(dm.GuardarCobro(QString(), false));
    // One dialog in all: the four refusals before it were pending warnings, not questions.
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_TRUE(dialogs.shown.last().text.startsWith("El importe de los vencimientos es distinto del total del movimiento."));
    EXPECT_EQ(dialogs.shown.last().defaultButton(), 2);
    // Answering No has to stop the save before anything reaches the table.
    EXPECT_EQ(entero(QStringLiteral("SELECT COUNT(*) FROM COBRO")), 0);
    // Due items adding up to the cent: no question.
    dm.NuevoVencimiento("FAC", 2026, "A", 7, 1, dinero("60"), QString(), QDate());
    // 60 + 40 = 100 matches the header, so the dialog count below stays at 1. Both items pay only
    // part of their due dates, which is allowed.
    dm.NuevoVencimiento("FAC", 2026, "A", 8, 1, dinero("40"), QString(), QDate());
    EXPECT_TRUE(dm.GuardarCobro(QString(), false));
    EXPECT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(entero(QStringLiteral("SELECT COUNT(*) FROM COBROVENCIMIENTO WHERE COBCODIGO = %1").arg(codigo)), 2);
    // The assigned total is stored on the movement row too, as the sum of its items.
    EXPECT_EQ(scalar(QStringLiteral("SELECT IMPORTEASIGNADO FROM COBRO WHERE CODIGO = %1").arg(codigo)).value<Currency>(), dinero("100"));
}

// Follows the 1000 of invoice 7 through two movements: 300 paid, the remaining 700 proposed and
// paid, then the first movement cancelled, which opens 300 again.
TEST_F(Cobros, PendienteProponeElRestoYCancelarReabre)
{
    TDMCobCobro primero(sesion);
    movimiento(primero, "300", {{7, "300"}});
    ASSERT_TRUE(primero.GuardarCobro(QString(), false));
    // Noted now because the movement is opened again by its code near the end.
    const int codigoPrimero = int(primero.Cobro().asInt("CODIGO"));

    TDMCobCobro dm(sesion);
    movimiento(dm, "700", {});
    // Without arguments this adds a blank item in edit. PreparaPendientes then loads the open due
    // dates into CobVtosLoc, and SeleccionaPendiente copies the row the cursor stands on into that
    // item, so `locate` has to come before it.
    dm.NuevoVencimiento();
    dm.PreparaPendientes();
    db::RecordSet& p = dm.CobVtosLoc();
    ASSERT_TRUE(p.locate({{"FACTIPO", "FAC"}, {"FACNUMERO", 7}}));
    EXPECT_EQ(p.asCurrency("IMPORTE"), dinero("1000"));
    // Counts what other saved movements have assigned to the due date; the blank item being filled
    // adds nothing.
    EXPECT_EQ(p.asCurrency("IMPORTEASIGNADO"), dinero("300"));
    EXPECT_EQ(p.asString("FACTIPOSTRING"), "Factura");
    dm.SeleccionaPendiente();
    EXPECT_EQ(dm.CobVtos().asCurrency("IMPORTE"), dinero("700"));   // 1,000.00 less 300.00 assigned
    EXPECT_EQ(dm.CobVtos().asString("STRVENCIMIENTO"), "Factura 2026/A/7, vto. 1");
    EXPECT_EQ(dm.CobVtos().asDate("VTOTEORICO"), QDate(2026, 3, 1));
    // The delay follows the movement's due date.
    dm.CobVtos().post();
    dm.Cobro().setValue("VENCIMIENTO", QDate(2026, 3, 10));
    // Days from the item's theoretical due date, 1 March, to the movement's: 10 March gives 9, and
    // 20 March gives 19 below. The item has already been posted, so the change in the header has
    // to reach stored rows as well.
    EXPECT_EQ(dm.CobVtos().value("DEMORA").toInt(), 9);
    dm.Cobro().setValue("VENCIMIENTO", QDate(2026, 3, 20));
    EXPECT_EQ(dm.CobVtos().value("DEMORA").toInt(), 19);
    ASSERT_TRUE(dm.GuardarCobro(QString(), false));
    // 1000 - 300 - 700 = 0; a default Currency is zero.
    EXPECT_EQ(abierto7(), Currency());

    // Settled: gone from the open list; modifying the item still lists it, with its own amount.
    TDMCobCobro otro(sesion);
    movimiento(otro, "0", {});
    otro.NuevoVencimiento();
    otro.PreparaPendientes();
    EXPECT_FALSE(otro.CobVtosLoc().locate({{"FACTIPO", "FAC"}, {"FACNUMERO", 7}}));
    // Drops the unsaved movement, leaving `otro` free for another NuevoCobro at the end.
    otro.CancelaCobro();
    ASSERT_TRUE(dm.AbreCobro(int(dm.Cobro().asInt("CODIGO"))));
    dm.EditaCobro();
    // Putting the item in edit first tells PreparaPendientes that an existing item is being
    // modified, so its due date is listed although nothing is open on it.
    dm.CobVtos().edit();
    dm.PreparaPendientes();
    // No `locate` here: the cursor must already stand on the due date of the item being edited.
    EXPECT_EQ(dm.CobVtosLoc().asInt("FACNUMERO"), 7);
    // 700 is this item's own amount, not the 1000 assigned in all nor the 300 of the first
    // movement.
    EXPECT_EQ(dm.CobVtosLoc().asCurrency("IMPORTEASIGNADO"), dinero("700"));
    dm.CancelaCobro();

    // Cancelling the first movement gives its 300.00 back, without deleting its due item.
    ASSERT_TRUE(primero.AbreCobro(codigoPrimero));
    primero.EditaCobro();
    // Cancelling is an ordinary edit of a flag followed by a save; the amount is freed because
    // open amounts leave cancelled movements out.
    primero.Cobro().setValue("CANCELADO", 1);
    ASSERT_TRUE(primero.GuardarCobro(QString(), false));
    EXPECT_EQ(abierto7(), dinero("300"));
    EXPECT_EQ(entero(QStringLiteral("SELECT COUNT(*) FROM COBROVENCIMIENTO WHERE COBCODIGO = %1").arg(codigoPrimero)), 1);
    otro.NuevoCobro();
    otro.Cobro().setValue("CLICODIGO", 10);
    otro.NuevoVencimiento();
    otro.PreparaPendientes();
    ASSERT_TRUE(otro.CobVtosLoc().locate({{"FACTIPO", "FAC"}, {"FACNUMERO", 7}}));
    // 1000 less the 700 of the movement still in force.
    EXPECT_EQ(otro.CobVtosLoc().asCurrency("IMPORTEPENDIENTE"), dinero("300"));
}

// Two users, two connections: while one movement holds invoice 7's due date the other is
// refused at once, and once the first is committed the second cannot pay beyond what is left.
TEST_F(Cobros, DosUsuariosNoPaganDosVecesElMismoVencimiento)
{
    // Built from the same parameters, so it reaches the same database through a second connection;
    // locks between the two are real ones.
    OtroUsuario otro(database.params(), empresa);
    TContextoSesion& sesionB = otro.sesion;

    // Declared before `a`, which keeps a pointer to it, so it is destroyed after `a`.
    db::Transaction transA(database.connection());
    TDMCobCobro a(sesion);
    // With a transaction handed in, GuardarCobro writes but leaves the commit to the caller. That
    // keeps the due date locked for as long as the test needs.
    a.FijaTransaccion(&transA);
    movimiento(a, "1000", {{7, "1000"}});
    ASSERT_TRUE(a.GuardarCobro(QString(), false));   // written, not yet committed: the due date is locked

    TDMCobCobro b(sesionB);
    // Entering the same due date is not refused; the conflict shows when saving.
    movimiento(b, "1000", {{7, "1000"}});
    const int codigoB = int(b.Cobro().asInt("CODIGO"));
    EXPECT_FALSE(b.GuardarCobro(QString(), false));
    EXPECT_TRUE(aviso().startsWith("Otro usuario está pagando en este momento el vencimiento Factura 2026/A/7, vto. 1."));
    EXPECT_TRUE(b.Editando());

    transA.commit();
    // The same entry saved again. The lock is gone, but the check now reads the committed payment:
    // 1000 - 1000 leaves 0,00. The lock and this check are both needed, since each covers a moment
    // the other cannot see.
    EXPECT_FALSE(b.GuardarCobro(QString(), false));
    EXPECT_EQ(aviso(), QString::fromUtf8("El vencimiento Factura 2026/A/7, vto. 1 ya está pagado por otro movimiento de tesorería: "
                                         "solo quedan pendientes 0,00."));
    EXPECT_EQ(entero(QStringLiteral("SELECT COUNT(*) FROM COBRO WHERE CODIGO = %1").arg(codigoB)), 0);
    EXPECT_EQ(abierto7(), Currency());

    // Invoice 8 instead: saved.
    b.CobVtos().first();
    // Removes the row the cursor stands on, hence the `first()` before it.
    b.EliminaVencimiento();
    b.NuevoVencimiento("FAC", 2026, "A", 8, 1, dinero("250"), QString(), QDate());
    // The header follows the new item, or the question about the amounts would come up.
    b.Cobro().setValue("IMPORTE", importe("250"));
    EXPECT_TRUE(b.GuardarCobro(QString(), false));
    // One row: the item removed after two refused saves left nothing behind.
    EXPECT_EQ(entero(QStringLiteral("SELECT COUNT(*) FROM COBROVENCIMIENTO WHERE COBCODIGO = %1").arg(codigoB)), 1);
}

// Two users pay two different due dates of one invoice at the same time: both movements write
// the invoice's collected amount, so while the first stays uncommitted the second is refused
// once its few seconds of tries run out, keeps its entry, and is saved once the first is
// committed; the amount then holds both.
TEST_F(Cobros, DosMovimientosDeUnaFacturaALaVezNoPierdenNinguno)
{
    // A second due date of 200 on invoice 7; SetUp's 1000 stays on the first.
    exec("INSERT INTO FACVENCIMIENTO (EMPRESA, FACANO, FACSERIE, FACNUMERO, CODIGOVENCIMIENTO, IMPORTE, VTOTEORICO) "
         "VALUES (1, 2026, 'A', 7, 2, 200, '2026-04-01')");
    OtroUsuario otro(database.params(), empresa);
    TContextoSesion& sesionB = otro.sesion;

    db::Transaction transA(database.connection());
    TDMCobCobro a(sesion);
    a.FijaTransaccion(&transA);
    movimiento(a, "1000", {{7, "1000"}});
    ASSERT_TRUE(a.GuardarCobro(QString(), false));   // written, not yet committed

    TDMCobCobro b(sesionB);
    // A different due date, so the lock per due date does not stand in the way. The clash is on
    // the invoice row, where both saves write IMPORTECOBRADO.
    segundoVencimiento7(b);
    const int codigoB = int(b.Cobro().asInt("CODIGO"));
    // This call takes a few seconds to return, since it keeps trying while transaction A holds the
    // invoice.
    EXPECT_FALSE(b.GuardarCobro(QString(), false));
    // A general warning, unlike the one naming the due date in the previous test: here the
    // conflict is found while writing, not when locking the due date.
    EXPECT_EQ(aviso(), QString::fromUtf8("Otro usuario ha modificado o está modificando este movimiento de tesorería o "
                                         "alguno de sus vencimientos. No se ha guardado nada; vuelva a intentarlo."));
    EXPECT_TRUE(b.Editando());
    EXPECT_EQ(entero(QStringLiteral("SELECT COUNT(*) FROM COBRO WHERE CODIGO = %1").arg(codigoB)), 0);

    transA.commit();
    EXPECT_EQ(scalar(QStringLiteral("SELECT IMPORTECOBRADO FROM FACTURAS WHERE NUMERO = 7")).value<Currency>(), dinero("1000"));
    // Nothing was entered again: the refused save kept both header and item in memory.
    ASSERT_TRUE(b.GuardarCobro(QString(), false));
    EXPECT_EQ(entero(QStringLiteral("SELECT COUNT(*) FROM COBROVENCIMIENTO WHERE VTOFACNUMERO = 7")), 2);
    // 1000 + 200. An amount worked out from what `b` saw before the first commit would give 200
    // and lose the other payment.
    EXPECT_EQ(scalar(QStringLiteral("SELECT IMPORTECOBRADO FROM FACTURAS WHERE NUMERO = 7")).value<Currency>(), dinero("1200"));
}

// Another user writes invoice 7 while a movement paying its second due date is saved: another
// movement of the invoice, or a posting run giving the invoice its entry. Committed while the
// save tries again, the save goes through and the collected amount holds what was paid.
TEST_F(Cobros, UnCobroEsperaALaFacturaQueOtroEstaEscribiendo)
{
    exec("INSERT INTO FACVENCIMIENTO (EMPRESA, FACANO, FACSERIE, FACNUMERO, CODIGOVENCIMIENTO, IMPORTE, VTOTEORICO) "
         "VALUES (1, 2026, 'A', 7, 2, 200, '2026-04-01')");
    struct Caso {
        const char* quien;
        bool cobro;
        const char* cobrado;
    };
    // The first case holds the invoice through a movement, the second through a plain update of
    // its entry number, so the wait cannot depend on the other writer being this module.
    for (const Caso& c : {Caso{"otro cobro", true, "1200"}, Caso{"contabilizacion", false, "200"}}) {
        SCOPED_TRACE(c.quien);
        OtroUsuario otro(database.params(), empresa);
        // Held by pointer and declared before `a`, which uses it: `a` goes first at the end of
        // each round.
        auto escribe = std::make_unique<db::Transaction>(otro.conexion);
        std::unique_ptr<TDMCobCobro> a;
        if (c.cobro) {
            a = std::make_unique<TDMCobCobro>(otro.sesion);
            a->FijaTransaccion(escribe.get());
            movimiento(*a, "1000", {{7, "1000"}});
            ASSERT_TRUE(a->GuardarCobro(QString(), false));
        } else {
            db::Query(*escribe, QStringLiteral("UPDATE FACTURAS SET ASIENTO = 77 WHERE EMPRESA = 1 AND NUMERO = 7")).execute();
        }
        TDMCobCobro b(sesion);
        segundoVencimiento7(b);
        // The save below blocks this thread, so the commit has to come from another one. 300 ms is
        // long enough for the save to run into the lock and well within the seconds it keeps
        // trying. The main thread leaves the other connection alone until `wait()` returns.
        QThread* confirma = QThread::create([&] {
            QThread::msleep(300);
            escribe->commit();
        });
        confirma->start();
        // The result is kept and checked after the thread has ended, so that the thread cannot
        // outlive the transaction it refers to by reference.
        const bool guardado = b.GuardarCobro(QString(), false);
        confirma->wait();
        // QThread::create hands the object to the caller, and a QThread must not be destroyed
        // while it is still running; `wait()` comes first for that reason.
        delete confirma;
        EXPECT_TRUE(guardado) << aviso().toStdString();
        // 1000 from the other movement plus 200 in the first case; in the second nobody else pays,
        // so 200.
        EXPECT_EQ(scalar(QStringLiteral("SELECT IMPORTECOBRADO FROM FACTURAS WHERE NUMERO = 7")).value<Currency>(), dinero(c.cobrado));
        // Leaves the invoice unpaid and without entry for the next case. Items go before the
        // movements they belong to. IMPORTECOBRADO is not reset here, yet the second case expects
        // 200, so the 1200 of the first must not carry over.
        exec("DELETE FROM COBROVENCIMIENTO");
        exec("DELETE FROM COBRO");
        exec("UPDATE FACTURAS SET ASIENTO = NULL");
    }
}

// The two items of 100 add up to the header's 200, so the question about the amounts stays out of
// the way and the repeated due date is the one reason to refuse.
TEST_F(Cobros, VencimientoRepetidoNoDejaNadaEscritoYSePuedeCorregir)
{
    TDMCobCobro dm(sesion);
    movimiento(dm, "200", {{7, "100"}, {7, "100"}});
    const int codigo = int(dm.Cobro().asInt("CODIGO"));
    EXPECT_FALSE(dm.GuardarCobro(QString(), false));
    EXPECT_EQ(aviso(), QString::fromUtf8("No puede haber dos vencimientos de la misma factura asignados. En su lugar, "
                                         "modifique el importe de alguno de ellos."));
    // The header row must be gone too, not just the items.
    EXPECT_EQ(entero(QStringLiteral("SELECT COUNT(*) FROM COBRO WHERE CODIGO = %1").arg(codigo)), 0);
    EXPECT_TRUE(dm.Editando());
    dm.CobVtos().last();
    // Takes out the second of the twins; the first is then raised from 100 to 200 to match the
    // header again.
    dm.EliminaVencimiento();
    dm.CobVtos().first();
    dm.CobVtos().edit();
    dm.CobVtos().setValue("IMPORTE", importe("200"));
    EXPECT_TRUE(dm.GuardarCobro(QString(), false));
    EXPECT_EQ(scalar(QStringLiteral("SELECT IMPORTE FROM COBROVENCIMIENTO WHERE COBCODIGO = %1").arg(codigo)).value<Currency>(),
              dinero("200"));
}

// Replaces the accounting side with a callback that counts its calls, then checks which edits lead
// to a new posting, what happens when posting fails, and the guards on a movement that already has
// an entry.
TEST_F(Cobros, ContabilizaConLaEmpresaSincronizadaSoloSiCambiaElAsiento)
{
    empresa.EmpresaContaSincronizar = true;
    sesion.EstableceEmpresa(empresa);
    int llamadas = 0;
    bool falla = false;
    // Installed on the class, not on an object, and it captures locals of this test by reference.
    // It therefore has to be removed before the test returns, which the last line does.
    TDMCobCobro::InstalaAsientoTesoreria([&](TContextoSesion&, const QVariantMap& cobro, const QList<QVariantMap>& vtos,
                                              const TDMCobCobro::TAsientos& actuales) {
        ++llamadas;
        if (falla) throw EVelmora(QStringLiteral("Sin conexión con la contabilidad."));
        EXPECT_EQ(vtos.size(), 1);
        EXPECT_EQ(cobro.value("BANCOSUBCUENTA").toString(), "572000001");
        TDMCobCobro::TAsientos a;
        a.ejercicio1 = cobro.value("VENCIMIENTO").toDate().year();
        // Keeps the number of an existing entry and hands out 41 for the first, so reposting
        // leaves the movement on 41 and later checks can expect the same number.
        a.asiento1 = actuales.asiento1 > 0 ? actuales.asiento1 : 41;
        return a;
    });
    TDMCobCobro dm(sesion);
    movimiento(dm, "250", {{8, "250"}});
    // Fixes the year of the entry at 2026, whatever the default due date is; the year guard
    // further down depends on it.
    dm.Cobro().setValue("VENCIMIENTO", QDate(2026, 4, 1));
    const int codigo = int(dm.Cobro().asInt("CODIGO"));
    ASSERT_TRUE(dm.GuardarCobro(QString(), false));   // a new movement, unposted: posted now
    EXPECT_EQ(llamadas, 1);
    EXPECT_EQ(entero(QStringLiteral("SELECT ASIENTO FROM COBRO WHERE CODIGO = %1").arg(codigo)), 41);
    EXPECT_EQ(entero(QStringLiteral("SELECT ASIENTOEJERCICIO FROM COBRO WHERE CODIGO = %1").arg(codigo)), 2026);

    struct Cambio {
        const char* campo;
        QVariant valor;
        bool reposta;
    };
    // Only the amount and the due date call for a new posting. The changes add up, since each
    // round saves and the next opens the result: CANCELADO stays at 1 from the third row on, and a
    // difference of one cent is already enough to repost.
    const Cambio cambios[] = {{"MEDIOPAGO", 2, false},
                              {"GASTOS", importe("3"), false},
                              {"CANCELADO", 1, false},
                              {"IMPORTE", importe("250.01"), true},
                              {"VENCIMIENTO", QDate(2026, 4, 2), true}};
    for (const Cambio& c : cambios) {
        // The counter runs through the whole test, so each round compares with its own starting
        // value.
        const int antes = llamadas;
        ASSERT_TRUE(dm.AbreCobro(codigo));
        dm.EditaCobro();
        dm.Cobro().setValue(QString::fromLatin1(c.campo), c.valor);
        // From the amount of 250.01 on, the header no longer matches the single item of 250, and
        // the save asks.
        dialogs.answer(6);   // the amounts question, when asked
        ASSERT_TRUE(dm.GuardarCobro(QString(), false)) << c.campo;
        EXPECT_EQ(llamadas - antes, c.reposta ? 1 : 0) << c.campo;
    }
    // The year guard: a due date in another year than the entry's is refused.
    ASSERT_TRUE(dm.AbreCobro(codigo));
    dm.EditaCobro();
    // Refused on assignment, before any save: the field keeps 2 April 2026, the value left by the
    // last round.
    EXPECT_THROW(dm.Cobro().setValue("VENCIMIENTO", QDate(2027, 1, 5)), db::Refused);
    EXPECT_EQ(dm.Cobro().asDate("VENCIMIENTO"), QDate(2026, 4, 2));
    EXPECT_TRUE(aviso().startsWith("El movimiento de tesorería tiene asiento generado en un ejercicio distinto"));
    // A failing posting warns, keeps the entries and still saves.
    falla = true;
    // Back to 250, equal to the item, so no question. As the amount changed, the callback runs,
    // and this time it throws.
    dm.Cobro().setValue("IMPORTE", importe("250"));
    ASSERT_TRUE(dm.GuardarCobro(QString(), false));
    EXPECT_EQ(aviso(), QString::fromUtf8("Ha ocurrido un error generando el apunte del movimiento de tesorería:\r\n"
                                         "Sin conexión con la contabilidad."));
    // The old entry number survives the failed posting while the new amount is stored.
    EXPECT_EQ(entero(QStringLiteral("SELECT ASIENTO FROM COBRO WHERE CODIGO = %1").arg(codigo)), 41);
    EXPECT_EQ(scalar(QStringLiteral("SELECT IMPORTE FROM COBRO WHERE CODIGO = %1").arg(codigo)).value<Currency>(), dinero("250"));
    // A posted movement cannot be deleted.
    EXPECT_THROW(dm.EliminarCobro(codigo), db::Refused);
    // An empty function takes the callback out, so that later tests do not call into locals that
    // no longer exist.
    TDMCobCobro::InstalaAsientoTesoreria({});
}

// A due item typed by hand reads its due dates from the invoice of its own series, issued or
// received alike, when another series has an invoice of the same year and number.
TEST_F(Cobros, FechasDelVencimientoDeLaSerieQueNombra)
{
    // Same year and number as the invoice of series A from SetUp, due on 7 May instead of 1 March.
    // A lookup that ignored the series could return either date.
    exec("INSERT INTO FACTURAS (EMPRESA, ANO, SERIE, NUMERO, CLICODIGO, TOTAL) VALUES (1, 2026, 'B', 7, 10, 50)");
    exec("INSERT INTO FACVENCIMIENTO (EMPRESA, FACANO, FACSERIE, FACNUMERO, CODIGOVENCIMIENTO, IMPORTE, VTOTEORICO) "
         "VALUES (1, 2026, 'B', 7, 1, 50, '2026-05-07')");
    exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE) VALUES (1, 20, 'Transportes Uno')");
    // Two received invoices with number 3, told apart by series alone: R falls due on 1 April and
    // 1 June, S on 2 April and 2 June.
    for (const char* serie : {"R", "S"}) {
        exec(QStringLiteral("INSERT INTO FACTURASAJENAS (EMPRESA, ANO, SERIE, NUMERO, TIPOPROVEEDOR, ACREPROVCODIGO, TOTAL) "
                            "VALUES (1, 2026, '%1', 3, 'Transportista', 20, 400)").arg(QString::fromLatin1(serie)));
        exec(QStringLiteral("INSERT INTO FACRECVENCIMIENTO (EMPRESA, FACRECANO, FACRECSERIE, FACRECNUMERO, CODIGOVENCIMIENTO, IMPORTE,"
                            " VTOTEORICO, VTOREAL) VALUES (1, 2026, '%1', 3, 1, 400, '2026-04-0%2', '2026-06-0%2')")
                 .arg(QString::fromLatin1(serie)).arg(serie[0] == 'R' ? 1 : 2));
    }
    const struct {
        const char* tipo;
        const char* serie;
        int numero;
        QDate teorico;
    } casos[] = {
        {"FAC", "A", 7, QDate(2026, 3, 1)},
        {"FAC", "B", 7, QDate(2026, 5, 7)},
        {"REC", "R", 3, QDate(2026, 4, 1)},
        {"REC", "S", 3, QDate(2026, 4, 2)},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(QStringLiteral("%1/%2").arg(QString::fromLatin1(c.tipo), QString::fromLatin1(c.serie)).toStdString());
        TDMCobCobro dm(sesion);
        dm.NuevoCobro();
        // The empty date leaves the module to look the dates up. The amount of 10 plays no part,
        // as the movement is cancelled without saving.
        dm.NuevoVencimiento(QString::fromLatin1(c.tipo), 2026, QString::fromLatin1(c.serie), c.numero, 1, dinero("10"), QString(), QDate());
        EXPECT_EQ(dm.CobVtos().asDate("VTOTEORICO"), c.teorico);
        // VTOREAL is checked for received invoices only; the issued due dates of this test are
        // inserted without one.
        if (QByteArray(c.tipo) == "REC")
            EXPECT_EQ(dm.CobVtos().asDate("VTOREAL"), QDate(2026, 6, c.serie[0] == 'R' ? 1 : 2));
        dm.CancelaCobro();
    }
}

// Open items of a counterparty: issued and received due dates (these negated, with the
// issuer's own number), expenses of its own movements, and with grouping by NIF the due dates of
// every counterparty sharing the NIF.
TEST_F(Cobros, VencimientosAbiertosPorContraparteYAgrupadosPorNIF)
{
    // Carrier 20 shares its NIF with customer 10, so grouping by NIF joins two counterparties of
    // different kinds.
    exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE, NIF) VALUES (1, 20, 'Transportes Uno', 'B11111111')");
    exec("INSERT INTO FACTURASAJENAS (EMPRESA, ANO, SERIE, NUMERO, TIPOPROVEEDOR, ACREPROVCODIGO, FACTURANUMERO, TOTAL) "
         "VALUES (1, 2026, 'R', 3, 'Transportista', 20, 'F-77', 400)");
    // Stored as a positive 400; the open list is expected to show it as -400, since it is money to
    // be paid.
    exec("INSERT INTO FACRECVENCIMIENTO (EMPRESA, FACRECANO, FACRECSERIE, FACRECNUMERO, CODIGOVENCIMIENTO, IMPORTE, VTOTEORICO) "
         "VALUES (1, 2026, 'R', 3, 1, 400, '2026-04-01')");
    // A movement of 0 with expenses of 12: the expenses alone make it an open item, COB/900/12.00,
    // and it has no invoice behind it.
    exec("INSERT INTO COBRO (EMPRESA, CODIGO, CONTRATIPO, CLICODIGO, MEDIOPAGO, VENCIMIENTO, IMPORTE, BANCO, GASTOS, CANCELADO) "
         "VALUES (1, 900, 'Cliente', 10, 1, '2026-02-01', 0, 1, 12, 0)");
    struct Caso {
        const char* tipo;
        int codigo;
        bool agrupaNIF;
        QStringList esperados;   // kind/number/amount/counterparty invoice
    };
    // In the third case grouping adds the invoices of customer 10 but not the expenses of movement
    // 900, which belong to customer 10's own movements. In the last, customer 11 shares its NIF
    // with nobody and the list is empty.
    const Caso casos[] = {
        {"Cliente", 10, false, {"COB/900/12.00/", "FAC/7/1000.00/", "FAC/8/250.00/"}},
        {"Transportista", 20, false, {"REC/3/-400.00/F-77"}},
        {"Transportista", 20, true, {"FAC/7/1000.00/", "FAC/8/250.00/", "REC/3/-400.00/F-77"}},
        {"Cliente", 11, true, {}},
    };
    for (const Caso& c : casos) {
        // Set before the module is created, so the whole round runs under one value of the
        // setting.
        empresa.EmpresaFacturaCalculoRiesgoNIF = c.agrupaNIF;
        sesion.EstableceEmpresa(empresa);
        TDMCobCobro dm(sesion);
        dm.NuevoCobro();
        dm.Cobro().setValue("CONTRATIPO", QString::fromLatin1(c.tipo));
        dm.Cobro().setValue("CLICODIGO", c.codigo);
        dm.NuevoVencimiento();
        dm.PreparaPendientes();
        QStringList vistos;
        db::RecordSet& p = dm.CobVtosLoc();
        for (p.first(); !p.eof(); p.next())
            vistos << p.asString("FACTIPO") + "/" + p.asString("FACNUMERO") + "/" + QString::fromStdString(p.asCurrency("IMPORTE").toString(2)) + "/"
                          + p.asString("FACTURASCONTRAPARTE");
        // Sorted because the order of the list is not what is being tested; the expected lists are
        // written in sorted order.
        vistos.sort();
        EXPECT_EQ(vistos, c.esperados) << c.tipo << c.codigo << c.agrupaNIF;
        dm.CancelaCobro();
    }
    // A received due date paid in part: the payment proposes the rest, negative.
    TDMCobCobro dm(sesion);
    dm.NuevoCobro();
    dm.Cobro().setValue("CONTRATIPO", QStringLiteral("Transportista"));
    dm.Cobro().setValue("CLICODIGO", 20);
    dm.Cobro().setValue("MEDIOPAGO", 1);
    dm.Cobro().setValue("BANCO", 1);
    // The header carries the sign of its item, so -150 against -150 raises no question.
    dm.Cobro().setValue("IMPORTE", importe("-150"));
    dm.NuevoVencimiento("REC", 2026, "R", 3, 1, dinero("-150"), QStringLiteral("F-77"), QDate());
    ASSERT_TRUE(dm.GuardarCobro(QString(), false));
    dm.NuevoCobro();
    dm.Cobro().setValue("CONTRATIPO", QStringLiteral("Transportista"));
    dm.Cobro().setValue("CLICODIGO", 20);
    dm.NuevoVencimiento();
    dm.PreparaPendientes();
    ASSERT_TRUE(dm.CobVtosLoc().locate({{"FACTIPO", "REC"}, {"FACNUMERO", 3}}));
    dm.SeleccionaPendiente();
    // -400 - (-150) = -250: the rest keeps the negative sign.
    EXPECT_EQ(dm.CobVtos().asCurrency("IMPORTE"), dinero("-250"));
    EXPECT_EQ(dm.CobVtos().asString("FACTURASCONTRAPARTE"), "F-77");
}

// A clash of the movement's own key is told as such, not as a repeated due item.
TEST_F(Cobros, UnCodigoDeMovimientoRepetidoSeDiceComoTal)
{
    TDMCobCobro dm(sesion);
    movimiento(dm, "100", {{7, "100"}});
    // The code is drawn when the movement is created but written only on saving; in between,
    // another program can store the same one.
    const int codigo = int(dm.Cobro().asInt("CODIGO"));
    // Another program stored a movement with that code meanwhile.
    exec(QStringLiteral("INSERT INTO COBRO (EMPRESA, CODIGO, CONTRATIPO, CLICODIGO, MEDIOPAGO, VENCIMIENTO, IMPORTE, BANCO) "
                        "VALUES (1, %1, 'Cliente', 11, 1, '2026-03-01', 5, 1)").arg(codigo));
    EXPECT_FALSE(dm.GuardarCobro(QString(), false));
    EXPECT_EQ(aviso(), QStringLiteral("Ya existe otro movimiento de tesorería con el código %1. No se ha guardado nada; "
                                      "cancele y cree el movimiento de nuevo.").arg(codigo));
    EXPECT_EQ(entero(QStringLiteral("SELECT COUNT(*) FROM COBROVENCIMIENTO WHERE COBCODIGO = %1").arg(codigo)), 0);
    // Customer 11 is the other program's row: the refused save must not have overwritten it with
    // customer 10.
    EXPECT_EQ(entero(QStringLiteral("SELECT CLICODIGO FROM COBRO WHERE CODIGO = %1").arg(codigo)), 11);
    EXPECT_TRUE(dm.Editando());
}

// Inside a caller's transaction a refused save undoes only its own writes.
TEST_F(Cobros, EnLaTransaccionDelLlamadorUnaNegativaSoloDeshaceLoSuyo)
{
    // Stands for a larger operation that saves movements as part of its own work and commits once
    // at the end.
    db::Transaction remesa(database.connection());
    {
        // Written before the save that will be refused. If the refusal rolled back the whole
        // transaction, this text would be missing at the end.
        db::Query q(remesa, QStringLiteral("UPDATE FACTURAS SET OBSERVACIONES = 'de la remesa' WHERE NUMERO = 8"));
        q.execute();
    }
    TDMCobCobro dm(sesion);
    dm.FijaTransaccion(&remesa);
    movimiento(dm, "200", {{7, "100"}, {7, "100"}});
    const int codigo = int(dm.Cobro().asInt("CODIGO"));
    // The caller's transaction has to remain usable after the refusal: the corrected save below
    // goes through the same one.
    EXPECT_FALSE(dm.GuardarCobro(QString(), false));
    EXPECT_TRUE(aviso().startsWith("No puede haber dos vencimientos de la misma factura asignados."));
    dm.CobVtos().last();
    dm.EliminaVencimiento();
    // One item of 100 is left, so the header comes down from 200 to match.
    dm.Cobro().setValue("IMPORTE", importe("100"));
    EXPECT_TRUE(dm.GuardarCobro(QString(), false));
    EXPECT_EQ(entero(QStringLiteral("SELECT COUNT(*) FROM COBRO WHERE CODIGO = %1").arg(codigo)), 0);   // not committed yet
    remesa.commit();
    EXPECT_EQ(entero(QStringLiteral("SELECT COUNT(*) FROM COBROVENCIMIENTO WHERE COBCODIGO = %1").arg(codigo)), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT OBSERVACIONES FROM FACTURAS WHERE NUMERO = 8")).toString(), "de la remesa");
}

// The text goes to the invoice of each due item, even one paid in part: invoice 7 receives 100 of
// its 1000 and gets it as well.
TEST_F(Cobros, ObservacionAnadidaACadaFacturaSaldada)
{
    exec("UPDATE FACTURAS SET OBSERVACIONES = 'Previa' WHERE NUMERO = 7");
    TDMCobCobro dm(sesion);
    movimiento(dm, "350", {{7, "100"}, {8, "250"}});
    // The trailing spaces are trimmed. Invoice 7 already has text, so the addition goes on a new
    // line; invoice 8 has none and starts with it directly.
    ASSERT_TRUE(dm.GuardarCobro(QStringLiteral("Pagado por transferencia  "), false));
    EXPECT_EQ(scalar(QStringLiteral("SELECT OBSERVACIONES FROM FACTURAS WHERE NUMERO = 7")).toString(),
              "Previa\r\nPagado por transferencia");
    EXPECT_EQ(scalar(QStringLiteral("SELECT OBSERVACIONES FROM FACTURAS WHERE NUMERO = 8")).toString(), "Pagado por transferencia");
    // Deleting an unposted movement takes its due items with it.
    const int codigo = int(dm.Cobro().asInt("CODIGO"));
    // Allowed because this movement has no entry; with one, the same call throws, as the posting
    // test shows.
    dm.EliminarCobro(codigo);
    EXPECT_EQ(entero(QStringLiteral("SELECT COUNT(*) FROM COBROVENCIMIENTO WHERE COBCODIGO = %1").arg(codigo)), 0);
}

// The document digit is the four-digit document code mod 7; the other is the code followed by the
// number, read as one integer, mod 7. A code that is missing or not four digits long gives no
// digits at all.
TEST(CobrosReglas, DigitosDePagare)
{
    struct Caso {
        QVariant doc, numero, dc, docDc;
    };
    // 12345 = 7 x 1763 + 4 and 1234 = 7 x 176 + 2. A missing number counts as 0: 12340 mod 7 = 6.
    // In the long case the joined value, 9999987654321, needs 64 bits; its digit is 0, which is a
    // real result and not the null of the rejected codes.
    const Caso casos[] = {{1234, 5, 4, 2},          // 12345 mod 7, 1234 mod 7
                          {123, 5, {}, {}},        // not four digits
                          {12345, 5, {}, {}},
                          {1234, {}, 6, 2},        // "12340" mod 7
                          {9999, 987654321, int((99'9998'7654'321LL) % 7), 9999 % 7},
                          {{}, 5, {}, {}}};
    for (const Caso& c : casos) {
        // Fresh nulls in each round, so a digit from the previous case cannot pass for a result of
        // this one.
        QVariant dc, docDc;
        TDMCobCobro::DigitosPagare(c.doc, c.numero, dc, docDc);
        EXPECT_EQ(dc, c.dc) << c.doc.toString().toStdString() << "/" << c.numero.toString().toStdString();
        EXPECT_EQ(docDc, c.docDc) << c.doc.toString().toStdString();
    }
    // The dash appears only with a digit to follow it, and without a number the text is empty even
    // if a digit is given.
    EXPECT_EQ(TDMCobCobro::PagareNumeroString(5, 4), "5-4");
    EXPECT_EQ(TDMCobCobro::PagareNumeroString(5, {}), "5");
    EXPECT_EQ(TDMCobCobro::PagareNumeroString({}, 4), "");
}

// Checks the padding that fills the rest of the amount line, then how a note is joined to existing
// observations and how a bank name is combined with its IBAN.
TEST(CobrosReglas, ImporteEnLetrasConBarrasYObservaciones)
{
    const QString s = TDMCobCobro::ImporteLetrasBarras(QStringLiteral("CIEN EUROS"));
    EXPECT_TRUE(s.startsWith("----- CIEN EUROS -----"));
    // The bounds fit a filler of 26 characters, a space and 25 dashes, added until the text passes
    // 599: the 22 characters of the opening plus 23 fillers make 620.
    EXPECT_GT(s.size(), 599);
    EXPECT_LE(s.size(), 599 + 26);
    EXPECT_TRUE(s.endsWith(QStringLiteral(" ") + QString(25, '-')));

    struct Caso {
        QVariant antes;
        QString texto;
        QVariant despues;
    };
    // Trailing blanks and line breaks are dropped on both sides, a blank addition starts no new
    // line, and a result with nothing in it is null, not an empty string.
    const Caso casos[] = {{{}, "Pagado", "Pagado"},
                          {"Previa", "Pagado", "Previa\r\nPagado"},
                          {"Previa\r\n", " ", "Previa"},
                          {{}, "   ", {}},
                          {"", "\r\n", {}}};
    for (const Caso& c : casos) EXPECT_EQ(TDMCobCobro::ObservacionesConTexto(c.antes, c.texto), c.despues) << c.texto.toStdString();
    // Longer text is cut at 1024 characters without an error.
    EXPECT_EQ(TDMCobCobro::ObservacionesConTexto({}, QString(1500, 'x')).toString().size(), 1024);
    EXPECT_EQ(TDMCobCobro::NombreIBAN("Banco", "ES12"), "Banco (ES12)");
    // With no bank name the IBAN stands alone, without brackets.
    EXPECT_EQ(TDMCobCobro::NombreIBAN("", "ES12"), "ES12");
}

// Each rule is a list of dates in order of preference: the first one present is used, and the due
// date comes last, so there is always a result.
TEST(CobrosReglas, FechaDelAsientoSegunLaReglaDelInstrumento)
{
    // Three different dates, so the result shows which of them was chosen.
    const QDate neg(2026, 5, 3), rec(2026, 4, 2), vto(2026, 6, 1);
    struct Caso {
        QVariant regla;
        QDate negociacion, recepcion, esperada;
        const char* texto;
    };
    // Rule 2 tries reception, rule 3 negotiation, rule 1 goes straight to the due date. 0, null
    // and an unknown code such as 9 all behave alike: negotiation, then reception, then due date.
    // With reception alone present, the null rule gives 2 April.
    const Caso casos[] = {
        {1, neg, rec, vto, "Vencimiento"},
        {2, neg, rec, rec, "Recepción ó Vencimiento"},
        {2, neg, {}, vto, "Recepción ó Vencimiento"},
        {3, neg, rec, neg, "Negociación/Ingreso ó Vencimiento"},
        {3, {}, rec, vto, "Negociación/Ingreso ó Vencimiento"},
        {0, neg, rec, neg, "Negociación/Ingreso ó Recepción ó Vencimiento"},
        {QVariant(), {}, rec, rec, "Negociación/Ingreso ó Recepción ó Vencimiento"},
        {9, {}, {}, vto, "Negociación/Ingreso ó Recepción ó Vencimiento"},
    };
    for (const Caso& c : casos) {
        EXPECT_EQ(FechaAsientoTesoreria(c.regla, c.negociacion, c.recepcion, vto), c.esperada) << c.regla.toString().toStdString();
        // The text names the dates in the order in which the rule tries them, so text and date
        // have to change together.
        EXPECT_EQ(StrAsientoFecha(c.regla), QString::fromUtf8(c.texto));
    }
    const QList<TReglaAsientoFecha> reglas = ReglasAsientoFecha();
    // An ASSERT, as the lines below index into the list.
    ASSERT_EQ(reglas.size(), 4);
    EXPECT_EQ(reglas.last().codigo, 0);
    EXPECT_EQ(reglas.at(1).texto, QString::fromUtf8("Recepción / Vencimiento"));

    EXPECT_EQ(TRemesaUtil::EstadoRemesaToString(TEstadoRemesa::erConfirmada), "Confirmada");
    EXPECT_EQ(TRemesaUtil::TipoVencimientoToString(QStringLiteral("REC")), "Fac. recibida");
    EXPECT_EQ(TRemesaUtil::TipoVencimientoToString(QStringLiteral("COB")), "Gastos de cobro");
    // Written out instead of EXPECT_THROW because the message matters too; ADD_FAILURE catches the
    // case where nothing is thrown.
    try {
        StringToTipoVencimiento(QStringLiteral("XYZ"));
        ADD_FAILURE();
    } catch (const EVelmora& e) {
        EXPECT_EQ(e.message(), "Tipo de vencimiento desconocido.");
    }
    // A state without a name throws; it does not come back as empty text.
    EXPECT_THROW(TRemesaUtil::EstadoRemesaToString(3), EVelmora);
}

} // namespace
