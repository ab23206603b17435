// The issued-invoices data module over real databases: numbering per company, year and series,
// saving with lines and due items in one transaction, two connections saving at once, totals,
// VAT rates, the header's date, SII and branch rules, due items, gaps, line order and the receipt.
#include <gtest/gtest.h>

#include <atomic>
#include <poll.h>
#include <pty.h>
#include <thread>
#include <unistd.h>

#include "base/Excepciones.h"
#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "core/tests/ScriptedDialogs.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/RenumberingInsert.h"
#include "db/Transaction.h"
#include "sales/DModFacturas.h"
#include "testsupport/TestDatabase.h"
#include "base/Reloj.h"

namespace {

// The parse result is dereferenced without a check, so pass well-formed amounts with a dot for
// decimals, such as "12.1".
Currency dinero(const char* s) { return *Currency::parse(s); }
// Wraps the amount in a QVariant so that it can go into RecordSet::setValue or be bound as a query
// parameter.
QVariant importe(const char* s) { return QVariant::fromValue(dinero(s)); }

// One test expects this text as the pending message and another expects it to be absent from the
// dialogs, so both share one constant. It is compared whole: a changed accent or full stop breaks
// the match.
const QString kOtroUsuario = QStringLiteral("El número de factura ha sido modificado porque otro usuario lo ha utilizado.");

// Gives each test its own database, a session for company 1 and scripted answers to dialogs. Tests
// build one or more TDMFacturas on the session, drive it as a user would, and then check three
// places: the record sets in memory, the stored rows through SQL, and the messages.
class Facturas : public ::testing::Test {
protected:
    void SetUp() override
    {
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (1, 'Principal')");
        empresa.EmpresaCodigo = 1;
        empresa.EmpresaClientesEmpresa = 1;
        empresa.TipoIVA = Currency::fromInt(21);
        empresa.TipoImpuesto = 1;
        empresa.EmpresaDecimalesCalculos = 2;
        empresa.EmpresaSerieTransporte = QStringLiteral("A");
        // These digit counts, the three positions and the two separators together give invoice
        // codes their form: year in four digits, series, number padded to five. SaltosDeNumeracion
        // relies on it when it expects "2024/A/00003".
        empresa.EmpresaFacCodigoDigitosEjercicio = 4;
        empresa.EmpresaFacCodigoDigitosNumero = 5;
        empresa.EmpresaFormatoFacturaPos1 = 1;
        empresa.EmpresaFormatoFacturaPos2 = 2;
        empresa.EmpresaFormatoFacturaPos3 = 3;
        empresa.EmpresaFormatoFacturaSeparador1 = QStringLiteral("/");
        empresa.EmpresaFormatoFacturaSeparador2 = QStringLiteral("/");
        sesion.EstableceEmpresa(empresa);
    }
    // Applies a change to the fixture's settings and hands them to the session again. Changing
    // empresa alone is not enough. It may be called while a module is open: PeriodoSIIEntreLimites
    // removes its limits halfway and the same module follows them.
    void ajusta(const std::function<void(TAjustesEmpresa&)>& f)
    {
        f(empresa);
        sesion.EstableceEmpresa(empresa);
    }
    // Runs on the same connection that the session holds, outside the module's own save. Tests use
    // it to prepare rows, or to change stored data behind an open module.
    void exec(const QString& sql, const QVariantMap& p = {}) { testsupport::exec(database.connection(), sql, p); }
    void exec(const char* sql) { exec(QString::fromUtf8(sql)); }
    QVariant scalar(const QString& sql) { return testsupport::scalar(database.connection(), sql); }
    // A null or non-numeric value reads as 0 here. Where a test must tell null from 0 it calls
    // isNull on scalar instead, as AlbaranesSellados does.
    int entero(const QString& sql) { return scalar(sql).toInt(); }
    // QVariant::value gives a default Currency if the column's value cannot be converted, so a
    // query on the wrong column shows up as a zero amount and not as an error.
    Currency suma(const QString& sql) { return scalar(sql).value<Currency>(); }
    // Read once: a test that runs across the night of 31 December keeps to one year.
    int ano() const { return ano_; }
    const int ano_ = reloj::hoy().year();
    // A stored invoice of the current company.
    void factura(int a, const char* serie, int numero, const QDate& fecha)
    {
        // Writes the bare header past the module: no lines, no due items, and totals left unset.
        // That is enough for the numbering and date rules, which look at company, year, series,
        // number and date.
        exec(QStringLiteral("INSERT INTO FACTURAS (EMPRESA, ANO, SERIE, NUMERO, FECHA) VALUES (1, :A, :S, :N, :F)"),
             {{"A", a}, {"S", QString::fromLatin1(serie)}, {"N", numero}, {"F", QDateTime(fecha, QTime(0, 0))}});
    }
    // Enters one line the way a form does: start it, fill it, post it. By default it is one unit
    // at 21 % of tax type 1 and not a disbursement. The posted line stays current, so a test can
    // call Lineas().edit() straight afterwards to change it. A line that the module refuses throws
    // out of this helper.
    void linea(TDMFacturas& dm, const char* precio, const char* iva = "21", int tipoImpuesto = 1, bool suplido = false,
               const char* unidades = "1")
    {
        dm.NuevaLinea();
        db::RecordSet& l = dm.Lineas();
        l.setValue("TIPOIMPUESTO", tipoImpuesto);
        l.setValue("TIPOIVA", importe(iva));
        l.setValue("SUPLIDO", suplido ? 1 : 0);
        l.setValue("UNIDADES", importe(unidades));
        l.setValue("PRECIO", importe(precio));
        // The tests read header totals and the due item right after this post with no further
        // call, so the recalculation has to be complete when it returns.
        l.post();
    }
    Currency campo(TDMFacturas& dm, const char* c) { return dm.Factura().asCurrency(QString::fromLatin1(c)); }
    // Messages reach the user by two routes, and a test must look at the right one: the deferred
    // message read here, or the dialogs listed by mostrados(). The deferred one stays until it is
    // replaced or cleared, so an old text can still be here.
    QString pendiente() const { return MensajePendienteActual().texto; }
    QStringList mostrados() const
    {
        QStringList t;
        for (const auto& s : dialogs.shown) t << s.text;
        return t;
    }

    // Declaration order matters: the session is built from this database's connection, so the
    // database must come first. Members are destroyed in reverse order, which also ends the
    // session before its connection.
    testsupport::TestDatabase database;
    TContextoSesion sesion{database.connection(), database.connection()};
    // Answers are queued with answer() before the call that will ask, because the question comes
    // up inside that call. What was asked is kept in shown.
    ScriptedDialogs dialogs;
    TAjustesEmpresa empresa;
};

TEST_F(Facturas, NumeraPorEmpresaAnoYSerie)
{
    factura(ano(), "A", 4, QDate(ano(), 1, 2));
    factura(ano(), "B", 9, QDate(ano(), 1, 2));
    factura(ano() - 1, "A", 30, QDate(ano() - 1, 5, 5));
    // Written by hand because factura() fixes the company at 1. Its number 70 must not influence
    // company 1.
    exec(QStringLiteral("INSERT INTO FACTURAS (EMPRESA, ANO, SERIE, NUMERO) VALUES (2, %1, 'A', 70)").arg(ano()));
    TDMFacturas dm(sesion);
    dm.NuevaFactura();
    EXPECT_EQ(dm.Factura().asInt("ANO"), ano());
    EXPECT_EQ(dm.Factura().asString("SERIE"), "A");
    // The highest number of company 1, this year, series A is 4, so the next is 5. Series B's 9,
    // last year's 30 and the other company's 70 would each give a different result if one part of
    // the key were ignored.
    EXPECT_EQ(dm.Factura().asInt("NUMERO"), 5);
    EXPECT_EQ(dm.Factura().asString("PAGADO"), "F");
    EXPECT_EQ(dm.Factura().asInt("SIIINFORMAR"), 1);
    // Another series, another year: their own next numbers.
    dm.Factura().setValue("SERIE", QStringLiteral("B"));
    EXPECT_EQ(dm.Factura().asInt("NUMERO"), 10);
    dm.Factura().setValue("SERIE", QStringLiteral("C"));
    EXPECT_EQ(dm.Factura().asInt("NUMERO"), 1);
    dm.Factura().setValue("SERIE", QStringLiteral("A"));
    // The series is put back to A first, so the change of year lands on last year's series A,
    // where 30 is the highest and 31 comes next.
    dm.Factura().setValue("ANO", ano() - 1);
    EXPECT_EQ(dm.Factura().asInt("NUMERO"), 31);
    dm.CancelaFactura();
    // Passing a series replaces the company's default one, and the number comes from that series
    // at once: 9 + 1 = 10.
    dm.NuevaFactura(QStringLiteral("B"));
    EXPECT_EQ(dm.Factura().asInt("NUMERO"), 10);
}

TEST_F(Facturas, FechaSegunElNumero)
{
    const int a = ano() - 1;   // a year that has ended
    factura(a, "A", 2, QDate(a, 3, 1));
    factura(a, "A", 5, QDate(a, 4, 1));
    // Series B's number 7 is there to be ignored. If it were counted, A's number 6 would lie
    // between 5 and 7 and take 1 April instead of 31 December.
    factura(a, "B", 7, QDate(a, 6, 1));
    TDMFacturas dm(sesion);
    const QDate hoy = reloj::hoy();
    EXPECT_EQ(dm.FechaParaNumero(1, a, "A", 3), QDate(a, 3, 1));    // between two: the previous one's
    EXPECT_EQ(dm.FechaParaNumero(1, a, "A", 1), QDate(a, 3, 1));    // below all: the next one's
    EXPECT_EQ(dm.FechaParaNumero(1, a, "A", 6), QDate(a, 12, 31));  // above all, in a year that ended
    EXPECT_EQ(dm.FechaParaNumero(1, a, "C", 1), QDate(a, 12, 31));  // first of a series
    EXPECT_EQ(dm.FechaParaNumero(1, ano(), "A", 1), hoy);
    // With company 0 the answer is today, although the same year, series and number give 1 March
    // for company 1.
    EXPECT_EQ(dm.FechaParaNumero(0, a, "A", 3), hoy);
    factura(ano(), "A", 1, hoy.addDays(-hoy.dayOfYear() + 1).addDays(hoy.dayOfYear() > 1 ? 0 : 0));
    exec(QStringLiteral("UPDATE FACTURAS SET FECHA = :F WHERE ANO = %1").arg(ano()), {{"F", QDateTime(hoy, QTime(0, 0))}});
    EXPECT_EQ(dm.FechaParaNumero(1, ano(), "A", 2), hoy);   // the previous date when not before today's
}

TEST_F(Facturas, GuardaCabeceraLineasYVencimientoEnUnaTransaccion)
{
    TDMFacturas dm(sesion);
    dm.NuevaFactura();
    linea(dm, "100");
    linea(dm, "50", "10");
    // Nobody added this due item: posting lines keeps one for the whole total.
    ASSERT_EQ(dm.Vencimientos().rowCount(), 1);
    dm.Guarda();
    EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURAS"), 1);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURASLINEAS WHERE NUMERO = 1 AND SERIE = 'A'"), 2);
    // 100 + 21 % is 121 and 50 + 10 % is 55, together 176. The single due item carries the same
    // amount.
    EXPECT_EQ(suma("SELECT TOTAL FROM FACTURAS"), dinero("176"));
    EXPECT_EQ(suma("SELECT IMPORTE FROM FACVENCIMIENTO WHERE FACNUMERO = 1 AND CODIGOVENCIMIENTO = 1"), dinero("176"));
    EXPECT_EQ(entero("SELECT MAX(CODIGOLINEA) FROM FACTURASLINEAS"), 2);

    // Editing again continues the line codes; a line that fails to save leaves nothing behind.
    ASSERT_TRUE(dm.AbreFactura(ano(), "A", 1));
    dm.EditaFactura();
    // Both counters hold the next code to give out. Two lines and one due item are stored, so they
    // stand at 3 and 2; starting again at 1 would clash with the stored rows.
    EXPECT_EQ(dm.CodigoLinea, 3);
    EXPECT_EQ(dm.CodigoVencimiento, 2);
    linea(dm, "10");
    exec("ALTER TABLE FACTURASLINEAS ADD CONSTRAINT CK_PRUEBA CHECK (PRECIO < 50 OR CODIGOLINEA < 3)");
    dm.Lineas().locate({{"CODIGOLINEA", 3}});
    dm.Lineas().edit();
    dm.Lineas().setValue("PRECIO", importe("60"));
    dm.Lineas().post();
    EXPECT_THROW(dm.Guarda(), db::Error);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURASLINEAS"), 2);
    EXPECT_EQ(suma("SELECT TOTAL FROM FACTURAS"), dinero("176"));
    EXPECT_EQ(dm.Lineas().rowCount(), 3);   // the entry is kept
}

TEST_F(Facturas, OtraConexionTomoElNumero)
{
    // A second connection and a second session stand for another user. The new session needs the
    // company settings too, since they belong to the session and not to the database.
    db::Connection otra;
    otra.open(database.params());
    TContextoSesion sesion2{otra, otra};
    sesion2.EstableceEmpresa(empresa);
    TDMFacturas a(sesion), b(sesion2);
    a.NuevaFactura();
    b.NuevaFactura();
    linea(a, "10");
    linea(b, "20");
    // Both get number 1 because a number is proposed when the invoice starts and is not reserved
    // until it is stored.
    ASSERT_EQ(a.Factura().asInt("NUMERO"), 1);
    ASSERT_EQ(b.Factura().asInt("NUMERO"), 1);
    a.Guarda();
    int cambiado = 0;
    // Connected before b saves, because the signal with the new number is sent during that save.
    QObject::connect(&b, &TDMFacturas::CambiaClave, [&](int n) { cambiado = n; });
    b.Guarda();
    EXPECT_EQ(cambiado, 2);
    EXPECT_EQ(pendiente(), kOtroUsuario);
    EXPECT_EQ(b.Factura().asInt("NUMERO"), 2);
    // The two totals tell the invoices apart: 10 + 21 % is 12.1 from the first and 20 + 21 % is
    // 24.2 from the second, so neither has overwritten the other.
    EXPECT_EQ(suma("SELECT TOTAL FROM FACTURAS WHERE NUMERO = 1"), dinero("12.1"));
    EXPECT_EQ(suma("SELECT TOTAL FROM FACTURAS WHERE NUMERO = 2"), dinero("24.2"));
    // The lines and the due item were entered under number 1. They have to move to 2 with the
    // header, or they would hang from the other user's invoice.
    EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURASLINEAS WHERE NUMERO = 2"), 1);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM FACVENCIMIENTO WHERE FACNUMERO = 2"), 1);
}

TEST_F(Facturas, DosConexionesGuardandoALaVezNuncaCompartenNumero)
{
    TDMFacturas dm(sesion);
    dm.NuevaFactura();
    linea(dm, "10");
    // The number must be proposed before the thread starts. Otherwise the module might see the
    // other row and there would be no clash to test.
    ASSERT_EQ(dm.Factura().asInt("NUMERO"), 1);
    // Another connection stores number 1 and commits while this save waits on it.
    std::atomic<bool> insertado{false};
    std::thread otro([&] {
        db::Connection otra;
        otra.open(database.params());
        db::Transaction t(otra, db::Isolation::ReadCommitted);
        db::Query(t, QStringLiteral("INSERT INTO FACTURAS (EMPRESA, ANO, SERIE, NUMERO, TOTAL) VALUES (1, %1, 'A', 1, 5)").arg(ano()))
            .execute();
        // Raised after the insert and before the commit. The main thread waits for it, so its own
        // insert of number 1 finds the key held by an open transaction. Saving earlier could let
        // this invoice take number 1 and make the thread's insert fail instead.
        insertado = true;
        // Holds the transaction open long enough for the save to reach the clash before the
        // commit. The save can learn the outcome only when this commit comes.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        t.commit();
    });
    while (!insertado) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    dm.Guarda();
    // Join before checking, so that the other connection has finished and closed, and the thread
    // no longer uses insertado from this stack frame.
    otro.join();
    EXPECT_EQ(dm.Factura().asInt("NUMERO"), 2);
    EXPECT_EQ(entero("SELECT COUNT(DISTINCT NUMERO) FROM FACTURAS"), 2);
    // 5 is the amount the other connection wrote, so it marks which invoice kept number 1.
    EXPECT_EQ(suma("SELECT TOTAL FROM FACTURAS WHERE NUMERO = 1"), dinero("5"));
    EXPECT_EQ(suma("SELECT TOTAL FROM FACTURAS WHERE NUMERO = 2"), dinero("12.1"));
}

TEST_F(Facturas, OtroErrorNoRenumeraYSeDevuelve)
{
    TDMFacturas dm(sesion);
    dm.NuevaFactura();
    linea(dm, "10");
    // The total will be 12.1, which breaks the check. This is a database error but not a duplicate
    // key, so trying another number could not help: the number stays at 1, the error reaches the
    // caller and the transaction is closed.
    exec("ALTER TABLE FACTURAS ADD CONSTRAINT CK_PRUEBA CHECK (TOTAL < 5)");
    EXPECT_THROW(dm.Guarda(), db::Error);
    EXPECT_EQ(dm.Factura().asInt("NUMERO"), 1);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURAS"), 0);
    EXPECT_FALSE(dm.TransacFactura().isActive());
}

TEST_F(Facturas, ComprobacionDelNumero)
{
    factura(ano(), "A", 1, reloj::hoy());
    factura(ano(), "A", 2, reloj::hoy());
    factura(ano(), "B", 2, reloj::hoy());
    TDMFacturas dm(sesion);
    ASSERT_TRUE(dm.AbreFactura(ano(), "A", 2));
    dm.EditaFactura();
    db::RecordSet& f = dm.Factura();
    EXPECT_THROW(f.setValue("NUMERO", QVariant()), db::Refused);
    EXPECT_EQ(pendiente(), "El número de factura no debe estar en blanco.");
    // A/1 is stored already. The refusal is thrown by setValue itself, before the value is taken,
    // which is why the number still reads 2 below.
    EXPECT_THROW(f.setValue("NUMERO", 1), db::Refused);
    EXPECT_EQ(pendiente(), "El número de factura indicado ya está siendo utilizado.");
    EXPECT_EQ(f.asInt("NUMERO"), 2);
    // Moves away to a free number and back. The stored A/2 is this same invoice, so the check for
    // numbers in use must not count it against itself.
    f.setValue("NUMERO", 7);
    f.setValue("NUMERO", 2);   // its own number again
    EXPECT_EQ(f.asInt("NUMERO"), 2);
    f.setValue("SERIE", QStringLiteral("B"));   // takes the next of B
    EXPECT_EQ(f.asInt("NUMERO"), 3);
    // The number 2 this invoice was opened with belonged to series A. Now that the series is B the
    // exemption no longer holds, because the key is the whole of year, series and number.
    EXPECT_THROW(f.setValue("NUMERO", 2), db::Refused);   // B's 2 is another invoice
}

TEST_F(Facturas, CambioDeSerieMueveLineasYVencimientos)
{
    TDMFacturas dm(sesion);
    dm.NuevaFactura();
    linea(dm, "100");
    dm.Guarda();
    ASSERT_TRUE(dm.AbreFactura(ano(), "A", 1));
    dm.EditaFactura();
    dm.Factura().setValue("SERIE", QStringLiteral("B"));
    // Series B is empty, so the number is again 1. The key changes through the series alone, and
    // the lines in memory take it before the save.
    EXPECT_EQ(dm.Factura().asInt("NUMERO"), 1);
    EXPECT_EQ(dm.Lineas().asString("SERIE"), "B");
    dm.Guarda();
    EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURAS WHERE SERIE = 'B'"), 1);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURAS WHERE SERIE = 'A'"), 0);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURASLINEAS WHERE SERIE = 'B'"), 1);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM FACVENCIMIENTO WHERE FACSERIE = 'B'"), 1);
    // Together with the count for series B this shows that the due item was moved. A copy under
    // the new key would leave two.
    EXPECT_EQ(entero("SELECT COUNT(*) FROM FACVENCIMIENTO"), 1);
}

TEST_F(Facturas, TotalesEnCuatroTramos)
{
    TDMFacturas dm(sesion);
    dm.NuevaFactura();
    // Withholding is fixed at 0 so that the first set of totals depends on the discount and VAT
    // alone.
    dm.Factura().setValue("IRPF", importe("0"));
    dm.Factura().setValue("DESCUENTO", importe("10"));
    linea(dm, "100", "21");
    linea(dm, "50", "10");
    // Each rate has its own bracket, and the discount is taken off before VAT. Bracket 1: 100 - 10
    // = 90, VAT 18.9. Bracket 2: 50 - 5 = 45, VAT 4.5. The base is 135, the VAT 23.4 and the total
    // 158.4.
    EXPECT_EQ(campo(dm, "SUBTOTAL1"), dinero("100"));
    EXPECT_EQ(campo(dm, "DESCUENTOIMPORTE1"), dinero("10"));
    EXPECT_EQ(campo(dm, "BASE1"), dinero("90"));
    EXPECT_EQ(campo(dm, "IVA1"), dinero("18.9"));
    EXPECT_EQ(campo(dm, "BASE2"), dinero("45"));
    EXPECT_EQ(campo(dm, "IVA2"), dinero("4.5"));
    EXPECT_EQ(campo(dm, "BASEIMPONIBLE"), dinero("135"));
    EXPECT_EQ(campo(dm, "IVATOTAL"), dinero("23.4"));
    EXPECT_EQ(campo(dm, "TOTALIMPUESTO1"), dinero("23.4"));
    EXPECT_EQ(campo(dm, "TOTAL"), dinero("158.4"));
    // A disbursement stays outside the base and the withholding.
    dm.Factura().setValue("IRPF", importe("10"));
    linea(dm, "30", "0", 1, true);
    EXPECT_EQ(campo(dm, "TOTALSUPLIDO"), dinero("30"));
    // 10 % of the base of 135 is 13.5, with the 30 of the disbursement left out. The total is
    // 158.4 + 30 - 13.5 = 174.9.
    EXPECT_EQ(campo(dm, "IRPFTOTAL"), dinero("13.5"));
    EXPECT_EQ(campo(dm, "TOTAL"), dinero("174.9"));
    // The disbursement has a 0 % rate but opens no bracket, so bracket 3 stays null.
    EXPECT_TRUE(dm.Factura().isNull("BASE3"));
    // Deleting the 10 % line empties bracket 2.
    dm.Lineas().locate({{"CODIGOLINEA", 2}});
    dm.EliminaLinea();
    // An emptied bracket goes back to null in its amounts, its rate and its tax type, not to zero.
    // A rate left behind would look like a bracket in use.
    for (const char* c : {"SUBTOTAL2", "DESCUENTOIMPORTE2", "BASE2", "TIPOIVA2", "TIPOIMPUESTO2", "IVA2", "RE2"})
        EXPECT_TRUE(dm.Factura().isNull(c)) << c;
    // Deleting a line has to carry through to the due item as well. What is left is 90 + 18.9 - 9
    // + 30 = 129.9.
    EXPECT_EQ(dm.Vencimientos().asCurrency("IMPORTE"), campo(dm, "TOTAL"));
}

TEST_F(Facturas, RecargoYCadaTipoDeImpuestoEntranEnElTotal)
{
    TDMFacturas dm(sesion);
    dm.NuevaFactura();
    dm.Factura().setValue("IRPF", importe("0"));
    dm.Factura().setValue("RE", importe("5.2"));
    linea(dm, "100", "21");
    linea(dm, "10", "0");
    // The surcharge of 5.2 % applies to the bracket taxed at 21 % and not to the one at 0 %, which
    // would otherwise add 0.52. The total is 100 + 21 + 5.2 + 10 = 136.2.
    EXPECT_EQ(campo(dm, "RE1"), dinero("5.2"));
    EXPECT_EQ(campo(dm, "RE2"), dinero("0"));
    EXPECT_EQ(campo(dm, "RETOTAL"), dinero("5.2"));
    EXPECT_EQ(campo(dm, "TOTAL"), dinero("136.2"));
    // One line per invoice may change its tax type; with two the other type is refused.
    dm.Lineas().edit();
    dm.Lineas().setValue("TIPOIMPUESTO", 2);
    // The tax type is checked when the line is posted, not when the field is set. After the
    // refusal the line is still being edited, so it is cancelled below.
    EXPECT_THROW(dm.Lineas().post(), db::Refused);
    EXPECT_EQ(pendiente(), "No se permite más de un tipo de impuesto por factura.");
    dm.Lineas().cancel();
}

TEST_F(Facturas, DosTiposDeImpuestoAlMismoTipoOcupanDosTramos)
{
    TDMFacturas dm(sesion);
    dm.NuevaFactura();
    dm.Factura().setValue("IRPF", importe("0"));
    linea(dm, "100", "7", 2);   // the first line sets the invoice's type
    // Tax of type 2 is summed in its own total: 7 % of 100 goes to TOTALIMPUESTO2 and IVATOTAL
    // stays at 0. The invoice total still includes it, 107.
    EXPECT_EQ(campo(dm, "TOTALIMPUESTO2"), dinero("7"));
    EXPECT_EQ(campo(dm, "IVATOTAL"), dinero("0"));
    EXPECT_EQ(campo(dm, "TOTAL"), dinero("107"));
}

TEST_F(Facturas, UnQuintoTipoSeRechazaYLosTotalesQuedan)
{
    TDMFacturas dm(sesion);
    dm.NuevaFactura();
    // Four different rates fill the four brackets, so the next new rate has nowhere to go.
    for (const char* iva : {"21", "10", "4", "0"}) linea(dm, "10", iva);
    const Currency total = campo(dm, "TOTAL");
    // Written as try and catch because the text is checked on the exception itself. FAIL covers
    // the case where nothing is thrown.
    try {
        linea(dm, "10", "5");
        FAIL() << "fifth rate accepted";
    } catch (const EVelmora& e) {
        EXPECT_EQ(e.message(), "Demasiados tipos de impuesto en un mismo documento.");
    }
    // The totals must be those of the four accepted lines. A calculation that wrote its results
    // before finding the fifth rate would leave them half changed.
    EXPECT_EQ(campo(dm, "TOTAL"), total);
}

TEST_F(Facturas, ConversionDeTiposDeIVA)
{
    TDMFacturas dm(sesion);
    dm.NuevaFactura();
    dm.Factura().setValue("FECHA", QDateTime(QDate(ano(), 3, 1), QTime(0, 0)));
    linea(dm, "100", "18");
    linea(dm, "100", "8");
    linea(dm, "100", "4");
    // Moving the date to another year makes the module ask whether the invoice should change year.
    // Answering No keeps ANO and its number, while the date that governs the VAT rates becomes one
    // of 2013.
    dialogs.answer(idNo);   // keep the year of the invoice
    dm.Factura().setValue("FECHA", QDateTime(QDate(2013, 3, 1), QTime(0, 0)));
    EXPECT_EQ(dm.Factura().asInt("ANO"), ano());
    // Drops the question about the year, so that the last dialog checked below can only come from
    // ComprobarIVAs.
    dialogs.shown.clear();
    dialogs.answer(idYes);  // convert
    dm.ComprobarIVAs();
    ASSERT_GE(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown.last().text, "La factura tiene porcentajes de IVA no actualizados.\r\n¿Desea convertirlos automáticamente?");
    // Lines at 18 and 8 become 21 and 10. The 4 % line has no conversion, so it is left as it was
    // and named in a message for the user to look at.
    EXPECT_EQ(pendiente(), "Algunas líneas no se han convertido porque no se reconoce el tipo impositivo 4%.\r"
                           "Revise la factura y corríjalas manualmente.");
    QList<Currency> tipos;
    for (int i = 0; i < dm.Lineas().rowCount(); ++i) {
        dm.Lineas().moveTo(i);
        tipos << dm.Lineas().asCurrency("TIPOIVA");
    }
    EXPECT_EQ(tipos, (QList<Currency>{dinero("21"), dinero("10"), dinero("4")}));
    // Brackets of 21 and 4 are in force in 2013: no question.
    dialogs.shown.clear();
    dm.ComprobarIVAs();
    EXPECT_TRUE(dialogs.shown.isEmpty());
    // No date, no question.
    dm.Factura().setValue("FECHA", QVariant());
    dm.Lineas().first();
    dm.Lineas().edit();
    // 16 is put in so that there is a rate other than the 21, 10 and 4 just accepted. With no
    // invoice date there is nothing to judge it against, and the user is not asked.
    dm.Lineas().setValue("TIPOIVA", importe("16"));
    dm.Lineas().post();
    dialogs.shown.clear();
    dm.ComprobarIVAs();
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST_F(Facturas, DivisaYCambio)
{
    TDMFacturas dm(sesion);
    dm.NuevaFactura();
    dm.Factura().setValue("IRPF", importe("0"));
    linea(dm, "1000", "0");
    ASSERT_EQ(campo(dm, "TOTAL"), dinero("1000"));
    dm.Factura().setValue("TOTALDIVISA", importe("800"));
    // Amount and exchange rate are derived from one another, and the one typed last wins: 1000 /
    // 800 = 1.25 here, and 1000 / 1.3 = 769.23 below after rounding to two decimals. The invoice
    // total stays the fixed side.
    EXPECT_EQ(campo(dm, "CAMBIODIVISA"), dinero("1.25"));
    dm.Factura().setValue("CAMBIODIVISA", importe("1.3"));
    EXPECT_EQ(campo(dm, "TOTALDIVISA"), dinero("769.23"));
    dm.Guarda();
    EXPECT_EQ(suma("SELECT TOTALDIVISA FROM FACTURAS"), dinero("769.23"));
}

TEST_F(Facturas, SaltosDeNumeracion)
{
    // Series A lacks 3 to 4 and 6 to 8. Series B begins at 2, and 2023 has a gap of its own at 2.
    for (int n : {1, 2, 5, 9}) factura(2024, "A", n, QDate(2024, 1, n));
    for (int n : {2, 3}) factura(2024, "B", n, QDate(2024, 1, n));
    factura(2023, "A", 1, QDate(2023, 1, 1));
    factura(2023, "A", 3, QDate(2023, 1, 3));
    TDMFacturas dm(sesion);
    // One entry per gap, giving its first missing number: 3 and 6, not 4, 7 or 8. A series that
    // starts above 1 is not a gap, and other years are not reported.
    EXPECT_EQ(dm.InformaSaltosNumeracion(2024), (QStringList{"2024/A/00003", "2024/A/00006"}));
    EXPECT_EQ(pendiente(), "Se han detectado saltos en la numeración de las facturas:\r\n\r\n2024/A/00003\r\n2024/A/00006");
}

// The bulk recalculations of a year, on stored invoices whose header no longer matches: the
// totals follow the lines again, the customer's data the customer; other years stay as they are.
TEST_F(Facturas, RecalcularTodasLasFacturasDelAno)
{
    exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE, RAZONSOCIAL, NIF, DIRECCION, CODPOSTAL, LOCALIDAD, TIPOIVA, TIPOIMPUESTO) "
         "VALUES (1, 7, 'Levante', 'Naviera Levante SL', 'B46000001', 'C/ Puerto, 3', '46024', 'Valencia', 21, 1)");
    // Stores an invoice whose header disagrees with its lines and with customer 7: total 999
    // against lines of 100 and 250.50, and an old name and tax number. Going past the module is
    // what makes this possible, since the module would keep them in step.
    const auto facturaMal = [this](int a, int numero) {
        exec(QStringLiteral("INSERT INTO FACTURAS (EMPRESA, ANO, SERIE, NUMERO, FECHA, CLICODIGO, CLIRAZONSOCIAL, CLINIFCIF, "
                            "BASE1, TIPOIVA1, IVA1, BASEIMPONIBLE, IVATOTAL, TOTAL, SUBTOTAL, DESCUENTO, RE, IRPF) "
                            "VALUES (1, :A, 'A', :N, :F, 7, 'Nombre antiguo', 'X0000000', 1, 21, 1, 1, 1, 999, 1, 0, 0, 0)"),
             {{"A", a}, {"N", numero}, {"F", QDateTime(QDate(a, 3, numero), QTime(0, 0))}});
        int codigo = 1;
        for (const char* valor : {"100", "250.50"})
            exec(QStringLiteral("INSERT INTO FACTURASLINEAS (EMPRESA, ANO, SERIE, NUMERO, CODIGOLINEA, ORDEN, CONCEPTO, UNIDADES, "
                                "PRECIO, SUBTOTAL, DESCUENTO, DESCUENTOIMPORTE, SEGURO, IMPORTE, TIPOIVA, TIPOIMPUESTO, SUPLIDO, IMPRIMIBLE) "
                                "VALUES (1, :A, 'A', :N, :C, :C, 'Porte', 1, :I, :I, 0, 0, 0, :I, 21, 1, 0, 1)"),
                 {{"A", a}, {"N", numero}, {"C", codigo++}, {"I", importe(valor)}});
    };
    // Last year is the one recalculated. The year before holds one invoice with the same wrong
    // data, as a control that must not change.
    const int ejercicio = ano() - 1;
    facturaMal(ejercicio, 1);
    facturaMal(ejercicio, 2);
    facturaMal(ejercicio - 1, 1);
    // LIST joins the invoices of a year into one string, so a single comparison covers them all.
    // The inner ORDER BY puts them in number order. Amounts appear with four decimals, the scale
    // of the stored columns.
    const QString totales = QStringLiteral("SELECT LIST(BASEIMPONIBLE || ':' || IVATOTAL || ':' || TOTAL, '|') FROM "
                                           "(SELECT * FROM FACTURAS WHERE EMPRESA = 1 AND ANO = %1 ORDER BY NUMERO)");
    const QString titular = QStringLiteral("SELECT LIST(CLIRAZONSOCIAL || ':' || CLINIFCIF, '|') FROM "
                                           "(SELECT * FROM FACTURAS WHERE EMPRESA = 1 AND ANO = %1 ORDER BY NUMERO)");
    TDMFacturas dm(sesion);

    // Not a year: told, and nothing changes.
    dm.RecalcularTotalTodasFacturas(QStringLiteral("20"));
    EXPECT_EQ(pendiente(), QStringLiteral("Introduzca un año"));
    EXPECT_EQ(scalar(totales.arg(ejercicio)).toString(), "1.0000:1.0000:999.0000|1.0000:1.0000:999.0000");

    dm.RecalcularTotalTodasFacturas(QString::number(ejercicio));
    // The lines add up to 350.50. 21 % of that is 73.605, which rounds up to 73.61 at the
    // company's two decimals, and the total is 424.11.
    EXPECT_EQ(scalar(totales.arg(ejercicio)).toString(), "350.5000:73.6100:424.1100|350.5000:73.6100:424.1100");
    EXPECT_EQ(scalar(totales.arg(ejercicio - 1)).toString(), "1.0000:1.0000:999.0000");
    EXPECT_EQ(scalar(titular.arg(ejercicio)).toString(), "Nombre antiguo:X0000000|Nombre antiguo:X0000000")
        << "the totals run leaves the customer's data alone";

    dm.RecalcularDatosTitularFacturas(QString::number(ejercicio));
    EXPECT_EQ(scalar(titular.arg(ejercicio)).toString(), "Naviera Levante SL:B46000001|Naviera Levante SL:B46000001");
    EXPECT_EQ(scalar(titular.arg(ejercicio - 1)).toString(), "Nombre antiguo:X0000000");
}

// The customer's VAT class is part of the entry: an invoice whose customer's class changed is
// re-posted when it is saved again, even though its customer code stays.
TEST_F(Facturas, LaClaseDeIvaDelClienteCambiadaVuelveAContabilizar)
{
    exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE, RAZONSOCIAL, NIF, CLASEIVA, TIPOIVA, TIPOIMPUESTO) "
         "VALUES (1, 7, 'Levante', 'Naviera Levante SL', 'B46000001', 'GEN', 21, 1)");
    exec(QStringLiteral("INSERT INTO FACTURAS (EMPRESA, ANO, SERIE, NUMERO, FECHA, CLICODIGO, CLIRAZONSOCIAL, CLINIFCIF) "
                        "VALUES (1, %1, 'A', 1, '%1-03-01', 7, 'Naviera Levante SL', 'B46000001')").arg(ano()));
    TDMFacturas dm(sesion);
    ASSERT_TRUE(dm.AbreFactura(ano(), QStringLiteral("A"), 1));
    EXPECT_EQ(dm.Factura().asString("CLICLASEIVA"), "GEN");
    // Changed after the invoice was opened, so the module still holds GEN and has something to
    // compare with the new class.
    exec("UPDATE CLIENTES SET CLASEIVA = 'INT' WHERE EMPRESA = 1 AND CODIGO = 7");
    dm.EditaFactura();
    // Runs the rules of the customer field without changing its value. Nothing else in the invoice
    // is touched, so the new class is the one reason for posting again.
    dm.Factura().applyRules("CLICODIGO");   // the customer taken again, as the bulk recalculation does
    dm.GuardarFactura();
    EXPECT_EQ(dm.Factura().asString("CLICLASEIVA"), "INT");
    EXPECT_TRUE(dm.RepostarContabilidad);
    // Saved again unchanged: nothing to post.
    dm.EditaFactura();
    dm.GuardarFactura();
    // The flag describes the latest save and must be worked out afresh each time. If it kept its
    // earlier value, unchanged invoices would go on being posted.
    EXPECT_FALSE(dm.RepostarContabilidad);
}

TEST_F(Facturas, ReordenaLineas)
{
    TDMFacturas dm(sesion);
    dm.NuevaFactura();
    for (const char* p : {"1", "2", "3", "4", "5"}) linea(dm, p);
    dm.ReordenaLineas(4, 2);
    // Looks lines up by code, which does not change when they move, and returns their position. It
    // also moves the current line.
    auto ordenDe = [&](int codigo) {
        dm.Lineas().locate({{"CODIGOLINEA", codigo}});
        return int(dm.Lineas().asInt("ORDEN"));
    };
    EXPECT_EQ((QList<int>{ordenDe(1), ordenDe(2), ordenDe(3), ordenDe(4), ordenDe(5)}), (QList<int>{1, 3, 4, 2, 5}));
    dm.ReordenaLineas(2, 4);
    EXPECT_EQ((QList<int>{ordenDe(1), ordenDe(2), ordenDe(3), ordenDe(4), ordenDe(5)}), (QList<int>{1, 2, 3, 4, 5}));
    dm.Guarda();
    EXPECT_EQ(entero("SELECT CODIGOLINEA FROM FACTURASLINEAS WHERE ORDEN = 4"), 4);
}

TEST_F(Facturas, CorrelacionDeFechas)
{
    factura(2024, "A", 1, QDate(2024, 3, 10));
    factura(2024, "A", 3, QDate(2024, 3, 20));
    TDMFacturas dm(sesion);
    dm.CreaModificaFactura(2024, "A", 2);
    // Number 2 falls between two stored invoices, so it starts with the date of the one before it,
    // 10 March, which is also the lowest date it may have.
    EXPECT_EQ(dm.Factura().asDate("FECHA"), QDate(2024, 3, 10));
    // One day before the allowed range. The rule warns and does not refuse, so the date stays as
    // typed.
    dm.Factura().setValue("FECHA", QDateTime(QDate(2024, 3, 9), QTime(0, 0)));
    EXPECT_EQ(pendiente(), "La fecha de factura introducida no guarda la correlación con las anteriores.\r\n"
                           "La fecha debe estar comprendida entre 10/03/2024 y 20/03/2024.");
    EXPECT_EQ(dm.Factura().asDate("FECHA"), QDate(2024, 3, 9));   // kept
    dm.Factura().setValue("FECHA", QDateTime(QDate(2024, 3, 21), QTime(0, 0)));
    EXPECT_TRUE(pendiente().startsWith("La fecha de factura introducida no guarda la correlación con las siguientes.\r\n"));
    // Clears the pending message. Without this the warning from 21 March would still be there and
    // the check for an empty text below could not pass.
    MuestraMensajeDiferido(QString(), 0, 0);
    dm.Importando = true;
    // 1 March is outside the range too, so the silence comes from Importando and not from a valid
    // date.
    dm.Factura().setValue("FECHA", QDateTime(QDate(2024, 3, 1), QTime(0, 0)));
    EXPECT_EQ(pendiente(), "");
}

TEST_F(Facturas, CambioDeAnoPorLaFecha)
{
    factura(2023, "A", 4, QDate(2023, 12, 1));
    TDMFacturas dm(sesion);
    dm.CreaModificaFactura(2024, "A", 1);
    dialogs.answer(idNo);
    dm.Factura().setValue("FECHA", QDateTime(QDate(2023, 12, 20), QTime(0, 0)));
    EXPECT_EQ(dm.Factura().asInt("ANO"), 2024);
    EXPECT_EQ(dm.Factura().asInt("NUMERO"), 1);
    // The SII year and period follow the invoice date even when the user keeps the invoice in
    // 2024.
    EXPECT_EQ(dm.Factura().asInt("SIIEJERCICIO"), 2023);
    EXPECT_EQ(dm.Factura().asString("SIIPERIODO"), "12");
    dialogs.answer(idYes);
    dm.Factura().setValue("FECHA", QDateTime(QDate(2023, 12, 21), QTime(0, 0)));
    // With Yes the invoice moves to 2023 and takes that year's next number, 5 after the stored 4.
    // The date proposed for a new number must not replace the one that led to the change.
    EXPECT_EQ(dm.Factura().asInt("ANO"), 2023);
    EXPECT_EQ(dm.Factura().asInt("NUMERO"), 5);
    EXPECT_EQ(dm.Factura().asDate("FECHA"), QDate(2023, 12, 21));   // the date typed stays
}

TEST_F(Facturas, PeriodoSIIEntreLimites)
{
    ajusta([](TAjustesEmpresa& e) {
        e.EmpresaSIIEjercicioMin = 2022;
        e.EmpresaSIIPeriodoMin = QStringLiteral("07");
        e.EmpresaSIIEjercicioMax = 2030;
        e.EmpresaSIIPeriodoMax = QStringLiteral("06");
    });
    TDMFacturas dm(sesion);
    dm.CreaModificaFactura(2021, "A", 1);
    int avisado = 0;
    QObject::connect(&dm, &TDMFacturas::PeriodoSIIAjustado, [&](int e, const QString&) { avisado = e; });
    dialogs.answer(idNo);
    dm.Factura().setValue("FECHA", QDateTime(QDate(2021, 3, 15), QTime(0, 0)));
    // March 2021 lies before the lower limit, July 2022, so year and period move together to that
    // limit. The signal carries the new year so that a form can tell the user.
    EXPECT_EQ(dm.Factura().asInt("SIIEJERCICIO"), 2022);
    EXPECT_EQ(dm.Factura().asString("SIIPERIODO"), "07");
    EXPECT_EQ(avisado, 2022);
    EXPECT_EQ(pendiente(), "El periodo SII ha sido ajustado para estar entre los límites, 2022-07 y 2030-06.");
    dm.Factura().setValue("SIIPERIODO", QStringLiteral("3T"));
    EXPECT_EQ(dm.Factura().asString("SIIPERIODO"), "07");
    // The period is still 07, so this would be July 2031, past the upper limit of June 2030. Both
    // fields change although one was typed: 2030-07 would also be too late.
    dm.Factura().setValue("SIIEJERCICIO", 2031);
    EXPECT_EQ(dm.Factura().asInt("SIIEJERCICIO"), 2030);
    EXPECT_EQ(dm.Factura().asString("SIIPERIODO"), "06");
    // Without limits nothing moves.
    ajusta([](TAjustesEmpresa& e) { e.EmpresaSIIEjercicioMin = e.EmpresaSIIEjercicioMax = 0; });
    dm.Factura().setValue("SIIEJERCICIO", 2040);
    EXPECT_EQ(dm.Factura().asInt("SIIEJERCICIO"), 2040);
}

TEST_F(Facturas, FechaDeOperacionEntreLimites)
{
    ajusta([](TAjustesEmpresa& e) {
        e.EmpresaFacturaFechaOperacion = 1;
        e.EmpresaFacturaFechaOperacionMin = QDate(2024, 1, 1);
        e.EmpresaFacturaFechaOperacionMax = QDate(2024, 6, 30);
    });
    TDMFacturas dm(sesion);
    dm.CreaModificaFactura(2024, "A", 1);
    dm.Factura().setValue("FECHA", QDateTime(QDate(2024, 8, 1), QTime(0, 0)));
    // The operation date is filled from the invoice date, 1 August, and then brought back to the
    // upper limit. A date typed by hand goes through the same limits: May 2023 rises to 1 January
    // 2024.
    EXPECT_EQ(dm.Factura().asDate("FECHAOPERACION"), QDate(2024, 6, 30));
    EXPECT_EQ(pendiente(), "La fecha de operación ha sido cambiada a 30/06/2024 ya que no estaba entre los límites permitidos.");
    dm.Factura().setValue("FECHAOPERACION", QDate(2023, 5, 1));
    EXPECT_EQ(dm.Factura().asDate("FECHAOPERACION"), QDate(2024, 1, 1));
}

TEST_F(Facturas, DelegacionObligatoria)
{
    ajusta([](TAjustesEmpresa& e) { e.EmpresaFacturaDelegacionObligatoria = true; });
    TDMFacturas dm(sesion);
    dm.NuevaFactura();
    linea(dm, "10");
    // Refused before anything is written, with the reason in a dialog and not in the deferred
    // message. The entry stays open, so setting the branch is enough to save it below.
    EXPECT_THROW(dm.Guarda(), db::Refused);
    EXPECT_TRUE(mostrados().contains("No se puede aceptar una factura sin delegación especificada."));
    EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURAS"), 0);
    dm.Factura().setValue("DELEGACIONPROPIA", 3);
    dm.Guarda();
    EXPECT_EQ(entero("SELECT DELEGACIONPROPIA FROM FACTURAS"), 3);
}

TEST_F(Facturas, VencimientosSiguenALaCabecera)
{
    // The codes differ on purpose (5 for the record, 2 for its means of payment, 7 for its bank,
    // 30 days), so a value copied from the wrong column is noticed.
    exec("INSERT INTO FORMAPAGO (EMPRESA, CODIGO, NOMBRE, DIASVENCIMIENTO, MEDIOPAGO, BANCO, INFORMECLIENTE) "
         "VALUES (1, 5, 'Recibo 30', 30, 2, 7, 1)");
    TDMFacturas dm(sesion);
    dm.CreaModificaFactura(2024, "A", 1);
    dm.Factura().setValue("FECHA", QDateTime(QDate(2024, 5, 2), QTime(0, 0)));
    dm.Factura().setValue("FORMAPAGO", 5);
    EXPECT_EQ(dm.Factura().asInt("CUENTABANCO"), 7);
    linea(dm, "100");
    // A reference to the module's own record set, which follows its current row. After
    // NuevoVencimiento it stands on the second item.
    db::RecordSet& v = dm.Vencimientos();
    ASSERT_EQ(v.rowCount(), 1);
    EXPECT_EQ(v.asInt("CODIGOVENCIMIENTO"), 1);
    // 2 May plus 30 days is 1 June.
    EXPECT_EQ(v.asDate("VTOTEORICO"), QDate(2024, 6, 1));
    EXPECT_EQ(v.asCurrency("IMPORTE"), campo(dm, "TOTAL"));
    // The item takes the means of payment, 2, and not the code 5 that the header holds.
    EXPECT_EQ(v.asInt("FORMAPAGO"), 2);
    EXPECT_EQ(v.asInt("PLAZOPAGO"), 30);
    EXPECT_EQ(v.asInt("BANCO"), 7);
    EXPECT_EQ(v.asInt("INFORMARVENCIMIENTOCLIENTE"), 1);
    // While this is 0 the item belongs to the module, which keeps its amount equal to the total:
    // 121 after one line and 242 after two. An edit by the user sets it to 1.
    EXPECT_EQ(v.asInt("MODIFICADO"), 0);
    linea(dm, "100");
    EXPECT_EQ(v.asCurrency("IMPORTE"), dinero("242"));
    // Once the user edits it the header follows the item, and a total it does not reach is refused.
    v.edit();
    v.setValue("IMPORTE", importe("100"));
    v.setValue("VTOTEORICO", QDate(2024, 7, 1));
    v.post();
    EXPECT_EQ(v.asInt("MODIFICADO"), 1);
    EXPECT_EQ(dm.Factura().asDate("FECHAVENCIMIENTO"), QDate(2024, 7, 1));
    // The one item says 100 and the total is 242. An item the user has edited is not corrected to
    // fit, so the save is refused until the amounts agree; the second item of 142 closes the
    // difference.
    EXPECT_THROW(dm.Guarda(), db::Refused);
    EXPECT_EQ(pendiente(), "La suma de los vencimientos no coincide con el total.\r\nRevise los importes de los vencimientos.");
    dm.NuevoVencimiento();
    v.setValue("IMPORTE", importe("142"));
    v.post();
    EXPECT_EQ(v.asInt("CODIGOVENCIMIENTO"), 2);
    dm.Guarda();
    EXPECT_EQ(entero("SELECT COUNT(*) FROM FACVENCIMIENTO"), 2);
    EXPECT_EQ(suma("SELECT SUM(IMPORTE) FROM FACVENCIMIENTO"), dinero("242"));
}

TEST_F(Facturas, EliminarVencimientos)
{
    TDMFacturas dm(sesion);
    dm.NuevaFactura();
    linea(dm, "100");
    db::RecordSet& v = dm.Vencimientos();
    v.edit();
    // A due item linked to an accounting entry cannot be deleted at all. The method answers false
    // and leaves a message instead of throwing.
    v.setValue("ASIENTO", 12);
    v.post();
    EXPECT_FALSE(dm.EliminaVencimiento());
    EXPECT_EQ(pendiente(), "El vencimiento que desea eliminar está asignado a un cobro contabilizado.");
    v.edit();
    v.setValue("ASIENTO", QVariant());
    // With the entry link removed, an actual due date calls for a question but does not forbid the
    // deletion.
    v.setValue("VTOREAL", QDate(2024, 1, 1));
    v.post();
    EXPECT_FALSE(dm.EliminaVencimiento());   // the default answer is No
    EXPECT_EQ(dialogs.shown.last().text, "El vencimiento que desea eliminar tiene fecha real asignada.\r\n¿Está seguro de que desea eliminarlo?");
    dialogs.answer(idYes);
    EXPECT_TRUE(dm.EliminaVencimiento());
    EXPECT_EQ(v.rowCount(), 0);
}

TEST_F(Facturas, EliminarLineasDelMismoDocumento)
{
    TDMFacturas dm(sesion);
    dm.NuevaFactura();
    for (int i = 0; i < 3; ++i) {
        linea(dm, "10");
        dm.Lineas().edit();
        // The first two lines and the third have different note types but the same year and
        // number, 2024/15. The fourth line, added after the loop, refers to no transport.
        dm.Lineas().setValue("TIPOALBARAN", i == 2 ? QStringLiteral("TRANSPORTE-EXTRA") : QStringLiteral("TRANSPORTE"));
        dm.Lineas().setValue("ALBANO", 2024);
        dm.Lineas().setValue("ALBNUMERO", 15);
        dm.Lineas().post();
    }
    linea(dm, "10");
    dm.Lineas().locate({{"CODIGOLINEA", 1}});
    dialogs.answer(idNo);
    dm.EliminaLinea();
    EXPECT_EQ(dialogs.shown.last().text, "Existen más líneas que hacen referencia al transporte 2024/15. ¿Desea eliminarlas también?");
    EXPECT_EQ(pendiente(), "Al no borrar todas las referencias a transporte 2024/15 debe comprobar las líneas manualmente para evitar inconsistencias.");
    // Answering No deletes the chosen line alone, leaving 3 of 4. The transport is still recorded
    // as removed in ViajesEliminados.
    EXPECT_EQ(dm.Lineas().rowCount(), 3);
    EXPECT_EQ(dm.ViajesEliminados, (QList<TIdDocumento>{{2024, 15}}));
    dm.Lineas().locate({{"CODIGOLINEA", 2}});
    dialogs.answer(idYes);
    dm.EliminaLinea();
    EXPECT_EQ(dm.Lineas().rowCount(), 1);
    EXPECT_EQ(campo(dm, "BASEIMPONIBLE"), dinero("10"));
}

TEST_F(Facturas, EliminarFactura)
{
    TDMFacturas dm(sesion);
    dm.NuevaFactura();
    linea(dm, "10");
    dm.Guarda();
    // Set directly in the table after the save, so the invoice has to be opened again for the
    // module to see it.
    exec("UPDATE FACTURAS SET ASIENTO = 4");
    ASSERT_TRUE(dm.AbreFactura(ano(), "A", 1));
    try {
        dm.EliminaFactura();
        FAIL();
    } catch (const db::Refused& e) {
        EXPECT_EQ(e.message(), "La factura no puede ser eliminada porque tiene asientos enlazados.");
    }
    exec("UPDATE FACTURAS SET ASIENTO = NULL, SIIESTADOREGISTRO = 1");
    ASSERT_TRUE(dm.AbreFactura(ano(), "A", 1));
    // With the entry link gone, the SII registration state is the remaining obstacle. The company
    // setting changed below lifts it.
    EXPECT_THROW(dm.EliminaFactura(), db::Refused);
    ajusta([](TAjustesEmpresa& e) { e.EmpresaSIIEliminarFacturas = true; });
    ASSERT_TRUE(dm.AbreFactura(ano(), "A", 1));
    dm.EliminaFactura();
    // Counts cannot be negative, so a sum of 0 means that header, lines and due items are all
    // gone.
    EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURAS") + entero("SELECT COUNT(*) FROM FACTURASLINEAS")
                  + entero("SELECT COUNT(*) FROM FACVENCIMIENTO"), 0);
}

TEST_F(Facturas, TicketDeUnaFacturaGuardada)
{
    ajusta([](TAjustesEmpresa& e) {
        e.EmpresaNombre = QStringLiteral("Transportes del Puerto");
        e.EmpresaCIF = QStringLiteral("B00000000");
    });
    TDMFacturas dm(sesion);
    dm.NuevaFactura();
    dm.Factura().setValue("IRPF", importe("0"));
    dm.Factura().setValue("FECHA", QDateTime(QDate(ano(), 2, 3), QTime(0, 0)));
    linea(dm, "12.5", "10");
    dm.NuevaLinea();
    dm.Lineas().setValue("CONCEPTO", QStringLiteral("No se imprime"));
    dm.Lineas().setValue("IMPRIMIBLE", 0);
    // Same rate as the first line, so the receipt has a single VAT row. This line has no price and
    // must not be printed.
    dm.Lineas().setValue("TIPOIVA", importe("10"));
    dm.Lineas().post();
    dm.Lineas().first();
    dm.Lineas().edit();
    dm.Lineas().setValue("CONCEPTO", QStringLiteral("Portes"));
    dm.Lineas().post();
    dm.Guarda();
    int maestro = -1, esclavo = -1;
    char nombre[256] = {};
    // A pseudo-terminal takes the place of the receipt printer: the module opens the slave end by
    // name and the test reads what it wrote from the master. The test keeps its own slave
    // descriptor open, so the terminal is not hung up when the module closes its end.
    ASSERT_EQ(openpty(&maestro, &esclavo, nombre, nullptr, nullptr), 0);
    dm.DispositivoTicket = QString::fromLocal8Bit(nombre);
    // Series comes before year here, the other way round from AbreFactura.
    dm.ImprimeTicket("A", ano(), 1);
    QByteArray leido;
    for (;;) {
        pollfd p{maestro, POLLIN, 0};
        // The device sends no end mark, so half a second without data is taken as the end of the
        // receipt.
        if (poll(&p, 1, 500) <= 0) break;
        char buf[512];
        const ssize_t n = read(maestro, buf, sizeof buf);
        if (n <= 0) break;
        leido.append(buf, n);
    }
    close(esclavo);
    close(maestro);
    EXPECT_TRUE(leido.contains(QByteArray("Factura Simplificada:") + QByteArray::number(ano()) + "0001\r\n"));
    EXPECT_TRUE(leido.contains(QByteArray("   1 Portes") + QByteArray(22, ' ') + " " + "  13,00\x80\r\n"));
    EXPECT_FALSE(leido.contains("No se imprime"));
    // 10 % of 12.5 is 1.25, and the total is 13.75. The receipt writes amounts with a decimal
    // comma.
    EXPECT_TRUE(leido.contains(QByteArray(25, ' ') + "IVA 10%:    1,25\x80\r\n"));
    EXPECT_TRUE(leido.contains(QByteArray(27, ' ') + "TOTAL:   13,75\x80\r\n"));
    // A port that is not there reaches the caller.
    dm.DispositivoTicket = QStringLiteral("/nonexistent/ttyS3");
    EXPECT_THROW(dm.ImprimeTicket("A", ano(), 1), EVelmora);
}

TEST_F(Facturas, ElClienteElegido)
{
    exec("INSERT INTO FORMAPAGO (EMPRESA, CODIGO, NOMBRE, DIASVENCIMIENTO) VALUES (1, 3, 'Transferencia', 15)");
    exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NIF, RAZONSOCIAL, TIPOVIA, DIRECCION, NUMERO, LOCALIDAD, PAISCODIGO, "
         "TIPORE, CODFORMAPAGO, TIPOIVA, CLASEIVA, SERIEFACTURA, DIRECCIONENVIOFACTURA) "
         "VALUES (1, 8, 'PT500', 'Cliente Lisboa', 'Rua', 'Augusta', 10, 'Lisboa', 'PT', 0, 3, 0, 'EXP', 'X', 2)");
    exec("INSERT INTO CLIENTESDIRECCIONES (EMPRESA, CLIENTE, CODIGO, DIRECCION, LOCALIDAD) VALUES (1, 8, 2, 'Almacén', 'Sintra')");
    // Gives the customer's series X a last number of 3, so that taking the series can be told from
    // starting it at 1.
    factura(ano(), "X", 3, reloj::hoy());
    TDMFacturas dm(sesion);
    int avisos = 0;
    QObject::connect(&dm, &TDMFacturas::CambiaCliente, [&] { ++avisos; });
    dm.NuevaFactura();
    dm.Factura().setValue("CLICODIGO", 8);
    db::RecordSet& f = dm.Factura();
    // Choosing a customer fills many header fields but must notify once.
    EXPECT_EQ(avisos, 1);
    EXPECT_EQ(f.asString("CLIRAZONSOCIAL"), "Cliente Lisboa");
    // Compared with the country table and not with a fixed name. The next check is needed because
    // two empty texts would also be equal.
    EXPECT_EQ(f.asString("CLIPAIS"), scalar("SELECT NOMBRE FROM PAISES WHERE CODIGO = 'PT'").toString());
    EXPECT_FALSE(f.asString("CLIPAIS").isEmpty());
    EXPECT_EQ(f.asInt("FORMAPAGO"), 3);
    EXPECT_EQ(f.asString("SIICLAVEREGIMENESPECIAL"), "02");
    EXPECT_EQ(f.asString("SIICAUSAEXENCION"), "E2");
    // A new invoice takes the customer's series and its next number.
    EXPECT_EQ(f.asString("SERIE"), "X");
    EXPECT_EQ(f.asInt("NUMERO"), 4);
    // The customer's DIRECCIONENVIOFACTURA is 2, which picks the address with that code, in
    // Sintra, over the main one in Lisboa.
    EXPECT_EQ(f.asString("ENVIOLOCALIDAD"), "Sintra");
    // New lines take the customer's rate.
    dm.NuevaLinea();
    // Zero is the customer's own rate. The company's 21 would appear here if a rate of 0 were
    // taken as not set.
    EXPECT_EQ(dm.Lineas().asCurrency("TIPOIVA"), Currency());
    dm.Lineas().cancel();
    // A code that matches no customer is cleared; an empty one clears the customer's data.
    f.setValue("CLICODIGO", 99);
    EXPECT_TRUE(f.isNull("CLICODIGO"));
    // Fills the customer's data again, so that clearing the code on the next line has something to
    // clear.
    f.setValue("CLICODIGO", 8);
    f.setValue("CLICODIGO", QVariant());
    EXPECT_TRUE(f.isNull("CLIRAZONSOCIAL"));
    EXPECT_EQ(f.asString("ENVIOLOCALIDAD"), "Sintra");   // the shipping address stays
}

TEST_F(Facturas, ClienteConOtraSerieEnUnaFacturaGuardada)
{
    exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, RAZONSOCIAL, SERIEFACTURA) VALUES (1, 8, 'Con serie', 'X')");
    TDMFacturas dm(sesion);
    dm.NuevaFactura();
    linea(dm, "10");
    dm.Guarda();
    ASSERT_TRUE(dm.AbreFactura(ano(), "A", 1));
    dm.EditaFactura();
    dm.Factura().setValue("CLICODIGO", 8);
    // A stored invoice already has its number, so the customer's series is not applied as it is on
    // a new one. The user is told and decides.
    EXPECT_EQ(dm.Factura().asString("SERIE"), "A");
    EXPECT_EQ(pendiente(), "El cliente tiene como serie por defecto la X.\r\nRevise si debe realizar el cambio manualmente.");
}

TEST_F(Facturas, LaCabeceraSeReescribeTrasSusLineasParaElRegistro)
{
    exec("CREATE TABLE PRUEBA_CONTEXTO (NUMERO INTEGER, APPLOG VARCHAR(10), NOLOG VARCHAR(10))");
    // Notes, for each update of a header, two context variables as the trigger sees them. They
    // live in the USER_TRANSACTION namespace, so they show what was set in the very transaction
    // that saves.
    exec("CREATE TRIGGER PRUEBA_CONTEXTO_AU FOR FACTURAS AFTER UPDATE AS BEGIN "
         "INSERT INTO PRUEBA_CONTEXTO VALUES (NEW.NUMERO, RDB$GET_CONTEXT('USER_TRANSACTION', 'AppLogTriggerEnabled'), "
         "RDB$GET_CONTEXT('USER_TRANSACTION', 'NoTriggerLog2')); END");
    TDMFacturas dm(sesion);
    dm.NuevaFactura();
    linea(dm, "10");
    dm.Guarda();
    // The insert does not fire this trigger. The one row comes from the header being written again
    // after its lines, with the log switched on.
    EXPECT_EQ(entero("SELECT COUNT(*) FROM PRUEBA_CONTEXTO WHERE NUMERO = 1 AND APPLOG = '1'"), 1);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM PRUEBA_CONTEXTO WHERE APPLOG IS NULL"), 0);
    // Without lines the header is not written again.
    dm.NuevaFactura();
    dm.SetContextNoTriggerLog(true);
    dm.Guarda();
    EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURAS"), 2);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM PRUEBA_CONTEXTO WHERE NUMERO = 2"), 0);
    ASSERT_TRUE(dm.AbreFactura(ano(), "A", 2));
    dm.EditaFactura();
    // Set again before this save, since the setting made for the previous one belonged to that
    // transaction.
    dm.SetContextNoTriggerLog(true);
    dm.Factura().setValue("TITULO", QStringLiteral("Con título"));
    dm.Guarda();
    // Editing the header of an invoice without lines gives a single update: the caller's context
    // value is there and the one for the rewrite is not.
    EXPECT_EQ(entero("SELECT COUNT(*) FROM PRUEBA_CONTEXTO WHERE NUMERO = 2 AND NOLOG = '1' AND APPLOG IS NULL"), 1);
}

TEST_F(Facturas, AlbaranesSellados)
{
    for (int n : {3, 4, 5})
        exec(QStringLiteral("INSERT INTO ALBARANES (EMPRESA, ANO, SERIE, NUMERO) VALUES (1, 2024, 'L', %1)").arg(n));
    // Note 5 already belongs to another invoice, 2023/Z/9. It must keep that link whatever is
    // saved here.
    exec("UPDATE ALBARANES SET FACTURAANO = 2023, FACTURASERIE = 'Z', FACTURANUMERO = 9 WHERE NUMERO = 5");
    TDMFacturas dm(sesion);
    dm.NuevaFactura();
    linea(dm, "10");
    // A key is series, year and number run together: L20243 is series L, year 2024, note 3. The
    // third text does not have that form and must match nothing; note 4 staying unstamped shows
    // it.
    dm.AlbaranesFacturadosAhora = QStringList{"L20243", "L20245", "L2024' OR 1=1 --"};
    dm.Guarda(true);   // a corrective invoice stamps nothing
    // The one note counted is 5, which was linked beforehand.
    EXPECT_EQ(entero("SELECT COUNT(*) FROM ALBARANES WHERE FACTURANUMERO IS NOT NULL"), 1);
    dm.NuevaFactura();
    linea(dm, "10");
    // A note that another invoice holds refuses the whole save.
    dm.AlbaranesFacturadosAhora = QStringList{"L20243", "L20245", "L2024' OR 1=1 --"};
    EXPECT_THROW(dm.Guarda(), db::Refused);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM ALBARANES WHERE FACTURANUMERO IS NOT NULL"), 1);
    // The invoice counted is the corrective one. The refusal undid the new header and also note 3,
    // which could have been stamped on its own.
    EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURAS"), 1);
    dm.CancelaFactura();
    dm.NuevaFactura();
    linea(dm, "10");
    dm.AlbaranesFacturadosAhora = QStringList{"L20243", "L2024' OR 1=1 --"};
    dm.Guarda();
    // The number is 2 because the corrective invoice took 1 and the refused save used up none.
    EXPECT_EQ(entero("SELECT FACTURANUMERO FROM ALBARANES WHERE NUMERO = 3"), 2);
    EXPECT_EQ(scalar("SELECT FACTURASERIE FROM ALBARANES WHERE NUMERO = 3").toString(), "A");
    EXPECT_TRUE(scalar("SELECT FACTURANUMERO FROM ALBARANES WHERE NUMERO = 4").isNull());
    EXPECT_EQ(entero("SELECT FACTURANUMERO FROM ALBARANES WHERE NUMERO = 5"), 9);   // already invoiced
    // Emptied after a successful save, so that the next invoice does not stamp the same notes.
    EXPECT_TRUE(dm.AlbaranesFacturadosAhora.isEmpty());
}

TEST_F(Facturas, CuandoLosDosReintentosChocanNoSeGuardaNada)
{
    // Every insert of this invoice meets a duplicate key, whatever its number.
    exec("CREATE TABLE PRUEBA_UNICA (ID INTEGER NOT NULL PRIMARY KEY)");
    exec("INSERT INTO PRUEBA_UNICA VALUES (1)");
    // The row with 1 exists already, so the trigger's own insert breaks the primary key. To the
    // module this looks like a number in use, but no new number can cure it. The title limits the
    // effect to this invoice and lets the test end it later.
    exec("CREATE TRIGGER PRUEBA_UNICA_BI FOR FACTURAS BEFORE INSERT AS BEGIN "
         "IF (NEW.TITULO = 'choca') THEN INSERT INTO PRUEBA_UNICA VALUES (1); END");
    TDMFacturas dm(sesion);
    dm.NuevaFactura();
    dm.Factura().setValue("TITULO", QStringLiteral("choca"));
    linea(dm, "10");
    QList<int> numeros;
    QObject::connect(&dm, &TDMFacturas::CambiaClave, [&](int n) { numeros << n; });
    try {
        dm.Guarda();
        FAIL() << "saved";
    } catch (const db::Error& e) {
        EXPECT_TRUE(db::isDuplicateKey(e));
    }
    // No invoice is stored, so the next number is worked out as 1 both times. The signal is sent
    // for each attempt even if the number is the same.
    EXPECT_EQ(numeros, (QList<int>{1, 1}));   // a fresh number for each of the two attempts
    EXPECT_EQ(pendiente(), "En estos momentos existe algún proceso o problema que impide guardar facturas.");
    EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURAS") + entero("SELECT COUNT(*) FROM FACTURASLINEAS"), 0);
    EXPECT_EQ(dm.Lineas().rowCount(), 1);
    // The entry is kept: without the clash it saves.
    dm.Factura().setValue("TITULO", QStringLiteral("bien"));
    dm.Guarda();
    EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURASLINEAS"), 1);
}

TEST_F(Facturas, OtroErrorAlReintentarSeDiceYNoSeDaPorGuardada)
{
    exec("CREATE TABLE PRUEBA_UNICA (ID INTEGER NOT NULL PRIMARY KEY)");
    exec("INSERT INTO PRUEBA_UNICA VALUES (1)");
    exec("CREATE EXCEPTION E_PRUEBA 'Rechazada por la prueba'");
    // The first insert meets a duplicate key, the second one another refusal.
    exec("CREATE TRIGGER PRUEBA_BI FOR FACTURAS BEFORE INSERT AS BEGIN "
         "IF (RDB$GET_CONTEXT('USER_SESSION', 'INTENTO') IS NULL) THEN BEGIN "
         "RDB$SET_CONTEXT('USER_SESSION', 'INTENTO', '1'); INSERT INTO PRUEBA_UNICA VALUES (1); END "
         "ELSE EXCEPTION E_PRUEBA; END");
    TDMFacturas dm(sesion);
    dm.NuevaFactura();
    linea(dm, "10");
    EXPECT_THROW(dm.Guarda(), db::Error);
    EXPECT_TRUE(pendiente().startsWith("Ha ocurrido un error:\r\n")) << pendiente().toStdString();
    EXPECT_TRUE(pendiente().contains("Rechazada por la prueba"));
    // The invoice was not stored under another number, so the user must not be told that its
    // number was changed.
    EXPECT_FALSE(mostrados().contains(kOtroUsuario));
    EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURAS"), 0);
    EXPECT_FALSE(dm.TransacFactura().isActive());
    EXPECT_EQ(dm.Lineas().rowCount(), 1);
}

} // namespace

// A save that changes what the accounting entry carries posts the invoice again and stores the
// entry under the audit context; a text-only change or a company that does not synchronise
// accounting leaves the entry alone.
TEST_F(Facturas, SeRepostaCuandoCambiaLoQueLlevaElAsiento)
{
    struct Llamada { int empresa, ano; QString serie; int numero; };
    QList<Llamada> llamadas;
    int devuelve = 77;
    // Replaces the accounting routine with one that records its arguments and returns the entry
    // number in devuelve. It captures by reference, so changing devuelve later changes the answer.
    TDMFacturas::InstalaAsientoFactura([&](TContextoSesion&, int e, int a, const QString& s, int n) {
        llamadas.append({e, a, s, n});
        return devuelve;
    });
    // The routine is installed on the class and outlives this test. The guard removes it even when
    // an ASSERT returns early, and being declared after llamadas and devuelve it runs before they
    // are destroyed. Otherwise later saves could call a lambda that refers to dead variables.
    struct Desinstala { ~Desinstala() { TDMFacturas::InstalaAsientoFactura({}); } } desinstala;
    ajusta([](TAjustesEmpresa& e) { e.EmpresaContaSincronizar = true; });

    TDMFacturas dm(sesion);
    dm.NuevaFactura();
    linea(dm, "100");
    dm.Guarda();
    ASSERT_EQ(llamadas.size(), 1);
    EXPECT_EQ(llamadas[0].empresa, 1);
    EXPECT_EQ(llamadas[0].ano, ano());
    EXPECT_EQ(llamadas[0].serie, "A");
    EXPECT_EQ(llamadas[0].numero, 1);
    EXPECT_EQ(entero("SELECT ASIENTO FROM FACTURAS"), 77);
    // The entry number is stored in the table and also put in the open record, so a later save
    // from memory does not write back the old value.
    EXPECT_EQ(dm.Factura().asInt("ASIENTO"), 77);

    // Only a line's text: no posting.
    ASSERT_TRUE(dm.AbreFactura(ano(), "A", 1));
    dm.EditaFactura();
    dm.Lineas().first();
    dm.Lineas().edit();
    dm.Lineas().setValue("CONCEPTO", QStringLiteral("Otro texto"));
    dm.Lineas().post();
    dm.Guarda();
    EXPECT_EQ(llamadas.size(), 1);

    // A new price changes the base: posted again; a routine that posts nothing keeps the entry.
    devuelve = 0;
    // No AbreFactura is needed here: after a save the module remains on the same invoice.
    dm.EditaFactura();
    dm.Lineas().first();
    dm.Lineas().edit();
    dm.Lineas().setValue("PRECIO", importe("200"));
    dm.Lineas().post();
    dm.Guarda();
    EXPECT_EQ(llamadas.size(), 2);
    EXPECT_EQ(entero("SELECT ASIENTO FROM FACTURAS"), 77);
    EXPECT_EQ(suma("SELECT BASE1 FROM FACTURAS"), dinero("200"));

    // A company that does not synchronise accounting: never posted.
    ajusta([](TAjustesEmpresa& e) { e.EmpresaContaSincronizar = false; });
    TDMFacturas otro(sesion);
    otro.NuevaFactura();
    linea(otro, "10");
    otro.Guarda();
    EXPECT_EQ(llamadas.size(), 2);
}
