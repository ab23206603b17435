/*
 * Exercises TDMAsientos against the accounting database that EntornoContable provides. The tests
 * follow the module's own order of calls: NuevoAsiento, AsignaFecha, then for each line
 * NuevaPartida, the sub-account, the amount and PostPartida, and GuardaAsiento at the end where
 * storage matters. The helpers below shorten that path. Results are checked on the module's lines
 * in memory and, after saving, with SQL on the stored rows. Settings a test changes in the
 * database are written before the TDMGeneral it uses is created.
 */
#include <gtest/gtest.h>

#include <QSet>
#include <thread>

#include "base/Excepciones.h"
#include "ledgrid/DModAsientos.h"
#include "ledgrid/DModSubcuentas.h"
#include "ledgrid/ELedgrid.h"
#include "ledgrid/tests/EntornoContable.h"

namespace {

// The parse result is dereferenced without a test, so s has to be a valid amount, written with a
// decimal point.
Currency Eur(const char* s) { return *Currency::parse(s); }

// A null importe means that no amount is assigned, which leaves it to the module to compute, as
// for VAT lines.
struct Linea { bool debe; const char* subcuenta; const char* importe; };

// Posts the lines in the given order, and that order matters: it gives the line codes 1, 2, 3...
// that the tests refer to, and a computed amount needs its base posted before it. The sub-account
// is assigned before the amount.
void Lineas(TDMAsientos& a, std::initializer_list<Linea> lineas)
{
    for (const Linea& l : lineas) {
        a.NuevaPartida();
        if (l.debe) {
            a.AsignaSubcuentaDebe(QString::fromLatin1(l.subcuenta));
            if (l.importe) a.AsignaImporteDebe(Eur(l.importe));
        } else {
            a.AsignaSubcuentaHaber(QString::fromLatin1(l.subcuenta));
            if (l.importe) a.AsignaImporteHaber(Eur(l.importe));
        }
        a.PostPartida();
    }
}

// s may be null. The module is handed the bare pointer, so callers declare their TDMSubcuentas
// before the module and it is destroyed after it.
std::unique_ptr<TDMAsientos> Modulo(TDMGeneral& g, TDMSubcuentas* s = nullptr)
{
    auto a = std::make_unique<TDMAsientos>(g);
    a->Ledgrid = true;
    a->NoMensajes = true;
    a->SetDLLDMSubcuentas(s);
    return a;
}

// Finds the first line with the sub-account on either side. It returns a reference to the module's
// own line, not a copy, and throws with the sub-account as text if there is none, which makes the
// failing lookup visible in the test output.
const PartidaAsiento& Partida(const TDMAsientos& a, const char* subcuenta)
{
    for (const PartidaAsiento& p : a.Partidas())
        if (p.subcuentaDebe == QLatin1String(subcuenta) || p.subcuentaHaber == QLatin1String(subcuenta)) return p;
    throw std::runtime_error(subcuenta);
}

// An empty result means that nothing was thrown, so comparing it with a message also fails when
// the expected refusal does not come.
template <class F> QString Error(F&& f)
{
    try {
        f();
    } catch (const std::exception& ex) {
        return TextoExcepcion(ex);
    }
    return QString();
}

} // namespace

// Codes and numbers are separate series: in an empty year the code starts at 2 and the number at
// 1, then they go on to 3 and 2.
TEST(Asientos, FirstEntryOfAnEmptyYearGetsCodeTwoAndNumberOne)
{
    EntornoContable e;
    auto g = e.general();
    auto a = Modulo(*g);
    // Asking for the next code does not reserve it: the entry saved below still gets 2.
    EXPECT_EQ(a->NuevoCodigoAsiento(), 2);
    EXPECT_EQ(a->NuevoNumeroAsiento(), 1);
    EXPECT_EQ(a->NuevoNumeroOrden(), 1);
    a->NuevoAsiento();
    a->AsignaFecha(QDate(2024, 3, 1));
    Lineas(*a, {{true, "430000001", "121"}, {false, "700000000", "121"}});
    EXPECT_EQ(a->GuardaAsiento(), 2);
    EXPECT_EQ(e.valor(QStringLiteral("SELECT NUMERO FROM ASIENTOS WHERE CODIGO = 2")).toInt(), 1);
    EXPECT_EQ(e.valor(QStringLiteral("SELECT FECHAFISCAL FROM ASIENTOS WHERE CODIGO = 2")).toDate(), QDate(2024, 3, 1));
    a->NuevoAsiento();
    EXPECT_EQ(a->Asiento().codigo, 3);
    EXPECT_EQ(a->Asiento().numero, 2);
    // Another year of the same company starts again.
    EXPECT_EQ(a->NuevoCodigoAsiento(2025), 2);
}

TEST(Asientos, DebitLinesSavedFirstWithPositionsOneToN)
{
    EntornoContable e;
    auto g = e.general();
    auto a = Modulo(*g);
    a->NuevoAsiento();
    a->AsignaFecha(QDate(2024, 5, 10));
    Lineas(*a, {{false, "700000000", "100"}, {true, "430000001", "60"}, {false, "705000000", "20"}, {true, "430000123", "60"}});
    const int codigo = a->GuardaAsiento();
    db::Transaction t(e.conexion());
    db::Query q(t, QStringLiteral("SELECT CODIGO, POSICION, SUBCUENTADEBE FROM PARTIDAS WHERE CODIGOASIENTO = :A ORDER BY POSICION"));
    q.bind(QStringLiteral("A"), codigo).execute();
    QList<int> codigos, posiciones;
    QStringList debe;
    while (q.next()) {
        codigos << q.field(0).asInt();
        posiciones << q.field(1).asInt();
        debe << q.field(2).asString();
    }
    EXPECT_EQ(posiciones, (QList<int>{1, 2, 3, 4}));
    EXPECT_EQ(codigos, (QList<int>{2, 4, 1, 3})); // line codes keep the creation order
    // The two credit lines have no debit sub-account, so they read back as empty strings.
    EXPECT_EQ(debe, (QStringList{QStringLiteral("430000001"), QStringLiteral("430000123"), QString(), QString()}));
    EXPECT_EQ(e.valor(QStringLiteral("SELECT PORACABAR FROM ASIENTOS")).toInt(), 0);
}

namespace {
// Line codes in the module's current order. A code stays with its line when it moves, so the list
// shows which line stands where.
QList<int> Codigos(const TDMAsientos& a)
{
    QList<int> r;
    for (const PartidaAsiento& p : a.Partidas()) r << p.codigo;
    return r;
}
// The companion of Codigos: after any move the positions must still run 1 to n in list order.
QList<int> Posiciones(const TDMAsientos& a)
{
    QList<int> r;
    for (const PartidaAsiento& p : a.Partidas()) r << p.posicion;
    return r;
}
} // namespace

// VaAPartida takes a line code, not a position. After the first move the order is 2, 1, 3, and
// VaAPartida(1) selects the line now in second place, so BajarOrden gives 2, 3, 1.
TEST(Asientos, MovingALineUpOrDownSwapsItWithItsNeighbour)
{
    EntornoContable e;
    auto g = e.general();
    auto a = Modulo(*g);
    a->NuevoAsiento();
    a->AsignaFecha(QDate(2024, 5, 10));
    Lineas(*a, {{true, "430000001", "60"}, {true, "430000123", "40"}, {false, "700000000", "100"}});
    a->VaAPartida(2);
    a->SubirOrden();
    EXPECT_EQ(Codigos(*a), (QList<int>{2, 1, 3}));
    EXPECT_EQ(Posiciones(*a), (QList<int>{1, 2, 3}));
    // The moved line stays current, which is why the next SubirOrden acts on it again and is
    // refused at the top.
    EXPECT_EQ(a->PartidaActual().codigo, 2);
    EXPECT_EQ(Error([&] { a->SubirOrden(); }), QStringLiteral("Ya es el primero."));
    a->VaAPartida(1);
    a->BajarOrden();
    EXPECT_EQ(Codigos(*a), (QList<int>{2, 3, 1}));
    EXPECT_EQ(Error([&] { a->BajarOrden(); }), QStringLiteral("Ya es el último."));
    a->VaAPartida(3);
    a->SubirOrden();
    EXPECT_EQ(Codigos(*a), (QList<int>{3, 2, 1}));
    EXPECT_EQ(Posiciones(*a), (QList<int>{1, 2, 3}));
    // Saved debit lines first, each side in the order the lines were moved to.
    const int codigo = a->GuardaAsiento();
    db::Transaction t(e.conexion());
    db::Query q(t, QStringLiteral("SELECT CODIGO FROM PARTIDAS WHERE CODIGOASIENTO = :A ORDER BY POSICION"));
    q.bind(QStringLiteral("A"), codigo).execute();
    QList<int> guardadas;
    while (q.next()) guardadas << q.field(0).asInt();
    EXPECT_EQ(guardadas, (QList<int>{2, 1, 3}));
}

// Moves here act on groups. A move that would part a line from the one it depends on leaves the
// order as it was and throws nothing; an exception would end the test, since these calls are not
// wrapped in Error.
TEST(Asientos, LinesMoveWithTheLinesThatBelongToThem)
{
    EntornoContable e;
    auto g = e.general();
    TDMSubcuentas s(*g);
    s.NoMensajes = true;
    auto a = Modulo(*g, &s);
    // 1 customer, 2 sales (its VAT line is 3), 3 VAT, 4 a line computed from line 3.
    auto asiento = [&] {
        // Called twice: NuevoAsiento drops the unsaved entry and the codes start at 1 again, so
        // the second half does not depend on the moves of the first.
        a->NuevoAsiento();
        a->AsignaFecha(QDate(2024, 6, 1));
        Lineas(*a, {{true, "430000001", "121"}, {false, "700000000", "100"}, {false, "477000021", nullptr},
                    {false, "705000000", "1"}});
        // The moves below rely on this link. A failed ASSERT inside a lambda leaves only the
        // lambda, so the test itself would go on.
        ASSERT_EQ(Partida(*a, "700000000").enlaceIVA, 3);
        a->VaAPartida(4);
        a->PartidaActual().enlacePorcentaje = 3;
    };
    asiento();
    // A VAT line never goes above its base.
    a->VaAPartida(3);
    a->SubirOrden();
    EXPECT_EQ(Codigos(*a), (QList<int>{1, 2, 3, 4}));
    // The base goes up with its VAT line.
    a->VaAPartida(2);
    a->SubirOrden();
    EXPECT_EQ(Codigos(*a), (QList<int>{2, 3, 1, 4}));
    EXPECT_EQ(a->PartidaActual().codigo, 2);
    // Down: the sales line passes the VAT line and the line computed from it, together.
    asiento();
    a->VaAPartida(2);
    a->BajarOrden();
    EXPECT_EQ(Codigos(*a), (QList<int>{1, 3, 4, 2}));
    EXPECT_EQ(Posiciones(*a), (QList<int>{1, 2, 3, 4}));
    // A computed line does not leave the line it comes from.
    a->VaAPartida(4);
    a->BajarOrden();
    EXPECT_EQ(Codigos(*a), (QList<int>{1, 3, 4, 2}));
}

// Debit 121 against credit 100 is no reason to refuse the entry: it is stored with PORACABAR = 1
// and its real debit total.
TEST(Asientos, UnbalancedEntryIsSavedUnfinished)
{
    EntornoContable e;
    auto g = e.general();
    auto a = Modulo(*g);
    a->NuevoAsiento();
    a->AsignaFecha(QDate(2024, 5, 10));
    Lineas(*a, {{true, "430000001", "121"}, {false, "700000000", "100"}});
    EXPECT_NO_THROW(a->GuardaAsiento());
    EXPECT_EQ(e.valor(QStringLiteral("SELECT PORACABAR FROM ASIENTOS")).toInt(), 1);
    EXPECT_EQ(e.valor(QStringLiteral("SELECT SUMADEBE FROM ASIENTOS")).value<Currency>(), Eur("121"));
}

// The VAT line comes without an amount and gets 21 from the credit base of 100, which balances the
// 121 of the customer. Posting it also links the sales line, entered earlier, to the VAT line; the
// counterpart link points at the customer line.
TEST(Asientos, SalesEntryLinksVatAndCounterpart)
{
    EntornoContable e;
    auto g = e.general();
    TDMSubcuentas s(*g);
    s.NoMensajes = true;
    auto a = Modulo(*g, &s);
    a->NuevoAsiento();
    a->AsignaFecha(QDate(2024, 6, 1));
    Lineas(*a, {{true, "430000001", "121"}, {false, "700000000", "100"}, {false, "477000021", nullptr}});
    // iva and venta refer to lines of the module, so they are only used before the next
    // NuevoAsiento.
    const PartidaAsiento& iva = Partida(*a, "477000021");
    EXPECT_EQ(iva.importeHaber, Eur("21")); // computed from the credit base
    EXPECT_EQ(iva.tipoOperacion, QStringLiteral("GEN")); // the company's default for VAT charged
    const PartidaAsiento& venta = Partida(*a, "700000000");
    EXPECT_EQ(venta.enlaceIVA, iva.codigo);
    EXPECT_EQ(venta.enlaceContrapartida, Partida(*a, "430000001").codigo);
    EXPECT_EQ(venta.concepto, QStringLiteral("Ventas"));
    a->GuardaAsiento();
    EXPECT_EQ(e.valor(QStringLiteral("SELECT PORACABAR FROM ASIENTOS")).toInt(), 0);
    EXPECT_EQ(e.valor(QStringLiteral("SELECT ENLACEIVA FROM PARTIDAS WHERE SUBCUENTAHABER = '700000000'")).toInt(), iva.codigo);

    // A second entry in the same module starts with no counterpart line.
    a->NuevoAsiento();
    a->AsignaFecha(QDate(2024, 6, 2));
    Lineas(*a, {{false, "700000000", "50"}});
    // The only line is a credit one. A link here could only have been carried over from the
    // customer line of the entry before.
    EXPECT_FALSE(Partida(*a, "700000000").enlaceContrapartida.has_value());
}

// The mirror image of the sales entry: base and VAT on the debit side, supplier on the credit
// side. The supplier is posted last, so the counterpart link has to be set on a base line that was
// posted before it.
TEST(Asientos, PurchaseEntryLinksVatAndSupplier)
{
    EntornoContable e;
    auto g = e.general();
    auto a = Modulo(*g);
    a->NuevoAsiento();
    a->AsignaFecha(QDate(2024, 6, 1));
    Lineas(*a, {{true, "600000000", "100"}, {true, "472000021", nullptr}, {false, "400000001", "121"}});
    EXPECT_EQ(Partida(*a, "472000021").importeDebe, Eur("21"));
    EXPECT_EQ(Partida(*a, "600000000").enlaceIVA, Partida(*a, "472000021").codigo);
    EXPECT_EQ(Partida(*a, "600000000").enlaceContrapartida, Partida(*a, "400000001").codigo);
    // An explicit amount replaces the computed one.
    a->EditaPartida(Partida(*a, "472000021").codigo);
    // Reposting must not compute 21 again over the amount given by hand.
    a->AsignaImporteDebe(Eur("20.99"));
    a->PostPartida();
    EXPECT_EQ(Partida(*a, "472000021").importeDebe, Eur("20.99"));
}

// The withholding amount is given, not computed; what counts is that a debit line posted after the
// sale sets enlaceRET on the credit line. The entry is unbalanced (121 against 100) and is not
// saved.
TEST(Asientos, WithholdingOnTheDebitSideLinksTheSalesLines)
{
    EntornoContable e;
    auto g = e.general();
    auto a = Modulo(*g);
    a->NuevoAsiento();
    a->AsignaFecha(QDate(2024, 6, 1));
    Lineas(*a, {{true, "430000001", "106"}, {false, "700000000", "100"}, {true, "473000001", "15"}});
    EXPECT_EQ(Partida(*a, "700000000").enlaceRET, Partida(*a, "473000001").codigo);
}

// The switch has to be set before the lines are posted. It turns off the counterpart link as well
// as the VAT link, while the totals are still kept: 100 + 21 = 121. The VAT amount is given here
// instead of being left to the module.
TEST(Asientos, WithoutPercentageLinkingNoLinkIsSet)
{
    EntornoContable e;
    auto g = e.general();
    auto a = Modulo(*g);
    a->EnlazarPorcentaje = false;
    a->NuevoAsiento();
    a->AsignaFecha(QDate(2024, 6, 1));
    Lineas(*a, {{true, "600000000", "100"}, {true, "472000021", "21"}, {false, "400000001", "121"}});
    EXPECT_FALSE(Partida(*a, "600000000").enlaceIVA.has_value());
    EXPECT_FALSE(Partida(*a, "600000000").enlaceContrapartida.has_value());
    EXPECT_EQ(a->Asiento().sumaDebe, Eur("121"));
}

// Two kinds of refusal: incomplete or two-sided lines are refused by PostPartida, whereas a bad
// sub-account code is refused at once by the assignment. No date is assigned, since none of these
// checks needs one.
TEST(Asientos, LineRefusals)
{
    EntornoContable e;
    auto g = e.general();
    auto a = Modulo(*g);
    a->NuevoAsiento();
    struct Case { const char* debe; const char* haber; const char* importeDebe; const char* importeHaber; const char* texto; };
    // A null field means the call is not made at all. That differs from "0": in the fourth case a
    // debit amount of zero counts as debit information, so the message asks for the debit side,
    // not for either side as in the last case.
    const Case cases[] = {
        {"430000001", "700000000", "1", nullptr, "No se puede introducir información en el debe y el haber de la misma partida."},
        {"430000001", nullptr, "1", "1", "No se puede introducir información en el debe y el haber de la misma partida."},
        {nullptr, "700000000", nullptr, nullptr, "Debe introducir la información haber completa."},
        {nullptr, nullptr, "0", nullptr, "Debe introducir la información debe completa."},
        {nullptr, nullptr, nullptr, nullptr, "Debe introducir la información debe o haber completa."},
    };
    for (const Case& c : cases) {
        a->NuevaPartida();
        // These assignments stand outside the try, so the test also requires that they accept the
        // contradictory data and leave the refusal to PostPartida.
        if (c.debe) a->AsignaSubcuentaDebe(QString::fromLatin1(c.debe));
        if (c.haber) a->AsignaSubcuentaHaber(QString::fromLatin1(c.haber));
        if (c.importeDebe) a->AsignaImporteDebe(Eur(c.importeDebe));
        if (c.importeHaber) a->AsignaImporteHaber(Eur(c.importeHaber));
        try {
            a->PostPartida();
            ADD_FAILURE() << c.texto;
        } catch (const EVelmora& ex) {
            EXPECT_EQ(ex.message(), QString::fromUtf8(c.texto));
        }
        // A refused line stays open; it is cancelled so that the next case starts from a new one.
        a->CancelaPartida();
    }
    a->NuevaPartida();
    try {
        // Seven digits fall short of the nine of a full code, so the length is refused before
        // existence is looked at.
        a->AsignaSubcuentaDebe(QStringLiteral("4300001"));
        ADD_FAILURE();
    } catch (const EVelmora& ex) {
        EXPECT_EQ(ex.message(), QStringLiteral("Debe especificar un código de subcuenta completo (4300001)."));
    }
    try {
        // This one has the full length but no such sub-account exists.
        a->AsignaSubcuentaDebe(QStringLiteral("430009999"));
        ADD_FAILURE();
    } catch (const EVelmora& ex) {
        EXPECT_EQ(ex.message(), QStringLiteral("No existe la subcuenta con código 430009999"));
    }
    // Typed codes are completed to the breakdown level.
    a->AsignaSubcuentaDebeTexto(QStringLiteral("43,1"));
    // Two digits before the comma, one after it and six zeros between them make nine. The line is
    // still usable after the two refused assignments.
    EXPECT_EQ(a->PartidaActual().subcuentaDebe, QStringLiteral("430000001"));
    a->AsignaImporteDebeTexto(QStringLiteral("1.234,567"));
    // In typed amounts the point groups thousands and the comma starts the decimals; the third
    // decimal is rounded, 1234.567 to 1234.57.
    EXPECT_EQ(a->PartidaActual().importeDebe, Eur("1234.57"));
}

TEST(Asientos, DateChecksAndClosedYear)
{
    EntornoContable e;
    // Has to run before e.general(), whose context is expected to carry this date as
    // fechaAccesoContable.
    e.ejecuta(QStringLiteral("UPDATE EJERCICIOS SET FECHAEDICION = '2024-03-31'"));
    auto g = e.general();
    EXPECT_EQ(g->contexto().fechaAccesoContable, QDate(2024, 3, 31));
    auto a = Modulo(*g);
    a->NuevoAsiento();
    try {
        // This date is also earlier than the access date, but the message expected is the one
        // about the year, so the year is checked first.
        a->AsignaFecha(QDate(2023, 12, 31));
        ADD_FAILURE();
    } catch (const EVelmora& ex) {
        EXPECT_EQ(ex.message(), QStringLiteral("La fecha del asiento debe pertenecer al año 2024."));
    }
    // One day before the access date, inside the right year: refused with the access exception.
    EXPECT_THROW(a->AsignaFecha(QDate(2024, 3, 30)), EAccesoContable);
    e.ejecuta(QStringLiteral("UPDATE EJERCICIOS SET CERRADO = 1"));
    // A second TDMGeneral, created after the update, sees the year as closed. The refusal then
    // comes at NuevoAsiento, before any date or line.
    auto g2 = e.general();
    auto b = Modulo(*g2);
    EXPECT_THROW(b->NuevoAsiento(), EAccesoContable);
}

// The key has 3 + 120 = 123 characters. PostPartida takes it; it is GuardaAsiento that refuses,
// and no entry header may remain in the database.
TEST(Asientos, OriginKeyTooLongForItsColumnIsRefusedNotCut)
{
    EntornoContable e;
    auto g = e.general();
    auto a = Modulo(*g);
    a->NuevoAsiento();
    a->AsignaFecha(QDate(2024, 6, 1));
    a->NuevaPartida();
    a->AsignaSubcuentaDebe(QStringLiteral("430000001"));
    a->AsignaImporteDebe(Eur("1"));
    a->PartidaActual().procedeDe = QStringLiteral("FC;") + QString(120, QLatin1Char('9'));
    a->PostPartida();
    EXPECT_THROW(a->GuardaAsiento(), EVelmora);
    EXPECT_EQ(e.valor(QStringLiteral("SELECT COUNT(*) FROM ASIENTOS")).toInt(), 0);
    // A long key that fits the widened column is kept whole.
    a->EditaPartida(1);
    a->PartidaActual().procedeDe = QStringLiteral("FC;SERIE-LARGA;2024;123456");
    a->PostPartida();
    a->GuardaAsiento();
    EXPECT_EQ(e.valor(QStringLiteral("SELECT PROCEDEDE FROM PARTIDAS")).toString(), QStringLiteral("FC;SERIE-LARGA;2024;123456"));
}

// A second module reads the entry back, so that what is checked comes from the stored rows and not
// from the memory of the module that wrote them. The credit total, 100 + 21, includes the computed
// VAT, and the VAT link survives.
TEST(Asientos, ReopenedEntryKeepsItsLines)
{
    EntornoContable e;
    auto g = e.general();
    auto a = Modulo(*g);
    a->NuevoAsiento();
    a->AsignaFecha(QDate(2024, 6, 1));
    a->AsignaDescripcion(QStringLiteral("Factura A/15"));
    Lineas(*a, {{true, "430000001", "121"}, {false, "700000000", "100"}, {false, "477000021", nullptr}});
    const int codigo = a->GuardaAsiento();
    auto b = Modulo(*g);
    b->AbreAsiento(codigo);
    ASSERT_EQ(b->Partidas().size(), 3u);
    EXPECT_EQ(b->Asiento().descripcion, QStringLiteral("Factura A/15"));
    EXPECT_EQ(b->Asiento().sumaHaber, Eur("121"));
    EXPECT_EQ(Partida(*b, "700000000").enlaceIVA, Partida(*b, "477000021").codigo);
}

// Two threads save 15 entries each at the same time. A code given out twice would leave fewer than
// 30 values in the set, and a repeated number fewer than 30 distinct ones in the table.
TEST(Asientos, TwoThreadsPostingAtOnceNeverShareANumber)
{
    EntornoContable e;
    constexpr int kPorHilo = 15;
    std::vector<int> codigos[2];
    std::string errores[2];
    auto trabaja = [&](int h) {
        // An exception that leaves a thread function ends the whole program, so it is kept as text
        // and checked after the join. Each thread writes only to its own slot h, which is why no
        // lock is needed.
        try {
            auto g = e.general(); // a connection of its own
            auto a = Modulo(*g);
            for (int i = 0; i < kPorHilo; ++i) {
                a->NuevoAsiento();
                a->AsignaFecha(QDate(2024, 7, 1));
                Lineas(*a, {{true, "430000001", "10"}, {false, "700000000", "10"}});
                codigos[h].push_back(a->GuardaAsiento());
            }
        } catch (const std::exception& ex) {
            errores[h] = TextoExcepcion(ex).toStdString();
        }
    };
    std::thread t0(trabaja, 0), t1(trabaja, 1);
    t0.join();
    t1.join();
    EXPECT_EQ(errores[0], "");
    EXPECT_EQ(errores[1], "");
    QSet<int> todos;
    for (const auto& v : codigos)
        for (int c : v) todos.insert(c);
    EXPECT_EQ(todos.size(), 2 * kPorHilo);
    EXPECT_EQ(e.valor(QStringLiteral("SELECT COUNT(DISTINCT NUMERO) FROM ASIENTOS")).toInt(), 2 * kPorHilo);
    // 30 entries of two lines each: 60 rows.
    EXPECT_EQ(e.valor(QStringLiteral("SELECT COUNT(*) FROM PARTIDAS")).toInt(), 4 * kPorHilo);
}

// Deleting an entry runs the statement the link file holds for its origin, here in a second
// database. The key "FC;A'B;2024;15" chooses the FC section and supplies the series, year and
// number for <%1%>, <%2%> and <%3%>.
TEST(Asientos, DeletingRewritesTheSourceDocumentOrFails)
{
    EntornoContable e;
    testsupport::TestDatabase facturacion(testsupport::TestDatabase::Empty);
    facturacion.connection().executeImmediate(QStringLiteral(
        "CREATE TABLE FACTURAS (SERIE VARCHAR(10), ANO INTEGER, NUMERO INTEGER, ASIENTO INTEGER)"));
    // ASIENTO is 2 because that is the code the first entry of the year gets.
    facturacion.connection().executeImmediate(QStringLiteral("INSERT INTO FACTURAS VALUES ('A''B', 2024, 15, 2)"));
    // The text is joined with + because arg() would take the %1, %2 and %3 of the statement for
    // its own place markers.
    e.enlace(QStringLiteral("[Config]\nEnlace=1\n[ConfigFIB]\nFichero=") + facturacion.params().connectionString() +
             QStringLiteral("\n[SQLModificaAsiento FC]\nClave=Serie;Ano;Numero\n"
                            "SQL=UPDATE FACTURAS SET ASIENTO = <%ASIENTO%> WHERE SERIE = '<%1%>' AND ANO = <%2%> AND NUMERO = <%3%>\n"));
    auto g = e.general();
    auto a = Modulo(*g);
    a->NuevoAsiento();
    a->AsignaFecha(QDate(2024, 6, 1));
    Lineas(*a, {{true, "430000001", "10"}, {false, "700000000", "10"}});
    for (const PartidaAsiento& p : a->Partidas()) {
        a->EditaPartida(p.codigo);
        // The apostrophe in the series must be escaped inside the quoted literal, or the UPDATE
        // could not run.
        a->PartidaActual().procedeDe = QStringLiteral("FC;A'B;2024;15");
        a->PostPartida();
    }
    const int codigo = a->GuardaAsiento();
    a->EliminaAsiento(codigo);
    EXPECT_EQ(e.valor(QStringLiteral("SELECT COUNT(*) FROM ASIENTOS")).toInt(), 0);
    {
        db::Transaction t(facturacion.connection());
        db::Query q(t, QStringLiteral("SELECT ASIENTO FROM FACTURAS"));
        q.execute();
        ASSERT_TRUE(q.next());
        // With the entry gone, <%ASIENTO%> has to be written as NULL, not as the old code.
        EXPECT_TRUE(q.field(0).isNull());
    }
    // A statement that cannot run stops the deletion.
    e.enlace(QStringLiteral("[Config]\nEnlace=1\n[ConfigFIB]\nFichero=%1\n[SQLModificaAsiento FC]\nClave=Serie;Ano;Numero\n"
                            "SQL=UPDATE NO_EXISTE SET ASIENTO = <%ASIENTO%>\n").arg(facturacion.params().connectionString()));
    auto b = Modulo(*g);
    b->NuevoAsiento();
    b->AsignaFecha(QDate(2024, 6, 1));
    Lineas(*b, {{true, "430000001", "10"}, {false, "700000000", "10"}});
    b->EditaPartida(1);
    b->PartidaActual().procedeDe = QStringLiteral("FC;A;2024;16");
    b->PostPartida();
    const int otro = b->GuardaAsiento();
    try {
        b->EliminaAsiento(otro);
        ADD_FAILURE();
    } catch (const EVelmora& ex) {
        EXPECT_EQ(ex.message(), QStringLiteral("No se ha podido modificar el hecho contable que originó el asiento."));
    }
    // The entry whose source could not be updated is still there.
    EXPECT_EQ(e.valor(QStringLiteral("SELECT COUNT(*) FROM ASIENTOS")).toInt(), 1);
}

// The sub-account carries level 3, so posting its line creates one analytic row by itself.
// Reposting with 80 must change that row, not add a second one. The entry is then saved with 80
// against 100, which is allowed for an unfinished entry.
TEST(Asientos, AmountsSplitToTheSubAccountsAnalyticLevel)
{
    EntornoContable e;
    e.ejecuta(QStringLiteral("INSERT INTO ANALITICANIVEL1 (CODEMPRESA, EJERCICIO, NIVEL1, NOMBRE) VALUES ('EMP1', 2024, 3, 'Camiones')"));
    e.ejecuta(QStringLiteral("UPDATE SUBCUENTAS SET NIVEL1 = 3 WHERE CODIGO = '600000000'"));
    auto g = e.general();
    auto a = Modulo(*g);
    a->NuevoAsiento();
    a->AsignaFecha(QDate(2024, 6, 1));
    Lineas(*a, {{true, "600000000", "100"}, {false, "400000001", "100"}});
    ASSERT_EQ(a->Analitica().size(), 1u);
    a->EditaPartida(1);
    a->AsignaImporteDebe(Eur("80"));
    a->PostPartida();
    ASSERT_EQ(a->Analitica().size(), 1u);
    EXPECT_EQ(a->Analitica().front().importe, Eur("80"));
    a->GuardaAsiento();
    EXPECT_EQ(e.valor(QStringLiteral("SELECT NIVEL1 FROM PARTIDAANALITICA WHERE CODIGOPARTIDA = 1")).toInt(), 3);
    EXPECT_EQ(e.valor(QStringLiteral("SELECT IMPORTE FROM PARTIDAANALITICA")).value<Currency>(), Eur("80"));
}

// Both VAT lines come without an amount and get 200 x 21 % = 42. The entry balances at 242: 200 +
// 42 on the debit side, 42 + 200 on the credit side.
TEST(Asientos, ReverseChargeVatOnTheDebitSideComputesTheCreditVat)
{
    EntornoContable e;
    e.ejecuta(QStringLiteral("INSERT INTO SUBCUENTAS (CODEMPRESA, EJERCICIO, CODIGO, DESCRIPCION, UTILIDAD, CALCPORCENTAJE, PORCENTAJE, TIPOOPERACION) "
                             "VALUES ('EMP1', 2024, '472000121', 'IVA soportado ISP', 'IVAS', 1, 21, 'ISP')"));
    // No TIPOOPERACION is given here, unlike the debit VAT sub-account above, so the ISP expected
    // on the credit line does not come from this row's data.
    e.ejecuta(QStringLiteral("INSERT INTO SUBCUENTAS (CODEMPRESA, EJERCICIO, CODIGO, DESCRIPCION, UTILIDAD, CALCPORCENTAJE, PORCENTAJE) "
                             "VALUES ('EMP1', 2024, '477000121', 'IVA repercutido ISP', 'IVAR', 1, 21)"));
    auto g = e.general();
    TDMSubcuentas s(*g);
    s.NoMensajes = true;
    auto a = Modulo(*g, &s);
    a->NuevoAsiento();
    a->AsignaFecha(QDate(2024, 6, 1));
    Lineas(*a, {{true, "600000000", "200"}, {true, "472000121", nullptr}, {false, "477000121", nullptr},
                {false, "400000001", "200"}});
    EXPECT_EQ(Partida(*a, "472000121").importeDebe, Eur("42"));
    EXPECT_EQ(Partida(*a, "477000121").importeHaber, Eur("42"));
    EXPECT_EQ(Partida(*a, "477000121").tipoOperacion, QStringLiteral("ISP"));
    // The base line is linked to the credit VAT line through enlaceIVAISP, a field apart from
    // enlaceIVA.
    EXPECT_EQ(Partida(*a, "600000000").enlaceIVAISP, Partida(*a, "477000121").codigo);
    EXPECT_EQ(Partida(*a, "600000000").enlaceContrapartida, Partida(*a, "400000001").codigo);
}

TEST(Asientos, SourceDocumentOfADialectOneDatabaseIsRewrittenInItsDialect)
{
    // Stored link files of dialect-1 invoicing databases quote literals with double quotes and
    // count on dates that carry a time of day.
    for (const char* dialecto : {"", "SQLDialect=1\n"}) {
        // Names the variant in any failure. The first has no SQLDialect setting in the link file,
        // the second states it, and both must give the same result. Each round builds its own
        // databases, so the entry gets code 2 again.
        SCOPED_TRACE(dialecto);
        EntornoContable e;
        QTemporaryDir dir;
        // Takes the connection settings of the test environment and changes only the file and the
        // dialect. dir is declared before the connection, so the folder is removed after the
        // connection object is gone.
        db::ConnectionParams p = e.parametros();
        p.path = QDir(dir.path()).filePath(QStringLiteral("FACTURACION.FDB"));
        p.dialect = 1;
        db::Connection::createDatabase(p, 16384, false);
        db::Connection facturacion;
        facturacion.open(p);
        facturacion.executeImmediate(QStringLiteral(
            "CREATE TABLE FACTURAS (SERIE VARCHAR(10), ANO INTEGER, NUMERO INTEGER, FECHA DATE, ASIENTO INTEGER, REVISION DATE)"));
        facturacion.executeImmediate(QStringLiteral(
            "INSERT INTO FACTURAS VALUES (\"A'B\", 2024, 15, \"15-JAN-2024\", 2, NULL)"));
        e.enlace(QStringLiteral("[Config]\nEnlace=1\n[ConfigFIB]\n") + QString::fromLatin1(dialecto) +
                 QStringLiteral("Fichero=") + p.connectionString() +
                 QStringLiteral("\n[SQLModificaAsiento FC]\nClave=Serie;Ano;Numero\n"
                                "SQL=UPDATE FACTURAS SET ASIENTO = <%ASIENTO%>, REVISION = FECHA + 0.5 "
                                "WHERE SERIE = \"<%1%>\" AND ANO = <%2%> AND NUMERO = <%3%>\n"));
        auto g = e.general();
        auto a = Modulo(*g);
        a->NuevoAsiento();
        a->AsignaFecha(QDate(2024, 6, 1));
        Lineas(*a, {{true, "430000001", "10"}, {false, "700000000", "10"}});
        for (const PartidaAsiento& l : a->Partidas()) {
            a->EditaPartida(l.codigo);
            a->PartidaActual().procedeDe = QStringLiteral("FC;A'B;2024;15");
            a->PostPartida();
        }
        // GuardaAsiento returns the code, which goes straight to EliminaAsiento.
        a->EliminaAsiento(a->GuardaAsiento());
        EXPECT_EQ(e.valor(QStringLiteral("SELECT COUNT(*) FROM ASIENTOS")).toInt(), 0);
        db::Transaction t(facturacion);
        db::Query q(t, QStringLiteral("SELECT ASIENTO, EXTRACT(HOUR FROM REVISION) FROM FACTURAS"));
        q.execute();
        ASSERT_TRUE(q.next());
        EXPECT_TRUE(q.field(0).isNull());
        // In dialect 1 a DATE holds a time. FECHA is midnight, and adding 0.5 days gives 12:00; if
        // the time part were lost the hour would not be 12.
        EXPECT_EQ(q.field(1).asInt(), 12);
    }
}

// SUBCTASUPLIDOS names the sub-account that also counts as a base. With 100 on it the VAT line
// gets 21, and the disbursement line is linked to it just as a sales line would be.
TEST(Asientos, DisbursementSubAccountIsACreditBaseForPercentageLines)
{
    EntornoContable e;
    e.subcuenta("555000001", "Suplidos facturados");
    e.ejecuta(QStringLiteral("UPDATE CONFIGURACION SET SUBCTASUPLIDOS = '555000001' WHERE CODEMPRESA = 'EMP1'"));
    auto g = e.general();
    auto a = Modulo(*g);
    a->NuevoAsiento();
    a->AsignaFecha(QDate(2024, 6, 1));
    // The disbursement line is the only credit base of the charged VAT line.
    Lineas(*a, {{true, "430000001", "121"}, {false, "555000001", "100"}, {false, "477000021", nullptr}});
    EXPECT_EQ(Partida(*a, "477000021").importeHaber, Eur("21"));
    EXPECT_EQ(Partida(*a, "555000001").enlaceIVA, Partida(*a, "477000021").codigo);
}
