// Invoicing trips over real databases: prices and discounts of a trip line, runs over several
// customers (one invoice each, every trip line stamped, totals of the trips), a second run that
// finds nothing, failures that leave nothing written, a number taken meanwhile, the lines added
// to the invoice being edited, brackets and insurance, and the demo company's trips.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDate>
#include <QProcess>
#include <iostream>

#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "core/tests/ScriptedDialogs.h"
#include "db/Connection.h"
#include "db/Query.h"
#include "db/RecordSet.h"
#include "db/Transaction.h"
#include "sales/DModFacturas.h"
#include "sales/FacturacionViajes.h"
#include "sales/FacturaTotales.h"
#include "testsupport/TestDatabase.h"
#include "testsupport/DemoEmpresa.h"
#include "tools/DemoGenerator.h"
#include "base/Reloj.h"

namespace {

// The text has to be a valid amount, since the parse result is used without a check.
Currency dinero(const char* s) { return *Currency::parse(s); }

// One trip line for viaje(). With `unitario` 1 the line is worth cantidad × importe; with 0
// `importe` is already the whole line and the quantity doesn't enter the sum. The line discount
// comes off afterwards in both cases.
struct LineaViaje {
    const char* importe;
    int unitario;
    const char* cantidad;
    const char* descuento;
    const char* iva;
};

// The company settings every test starts from.
void AjustesDePrueba(TAjustesEmpresa& empresa)
{
    // Shared by the fixture and by the child process of the concurrency test, so both invoice
    // under the same rules. The child has no SetUp of its own, and a setting that the runs depend
    // on belongs here.
    empresa.EmpresaCodigo = 1;
    empresa.EmpresaClientesEmpresa = 1;
    empresa.TipoIVA = Currency::fromInt(21);
    empresa.TipoImpuesto = 1;
    empresa.EmpresaDecimalesCalculos = 2;
    empresa.EmpresaSerieTransporte = QStringLiteral("A");
    // Words in brackets name a table and one of its fields: VIAJE is the trip, VIAJEDETALLE the
    // trip line. The tests compare the resulting concepts letter by letter, so a change here
    // changes their expected texts.
    empresa.EmpresaLFVDetallado = QStringLiteral("Transporte [VIAJE.ORDERCLIENTE] línea [VIAJEDETALLE.NUMEROLINEA]");
    empresa.EmpresaLFVSimple = QStringLiteral("Transporte [VIAJE.ORDERCLIENTE]");
    empresa.EmpresaFacturaImprimirLineasCero = true;
}

// The transport database and the trips (first-last) of a child process that runs one
// invoicing run, one invoice per trip.
constexpr const char* kCarreraBD = "VELMORA_PRUEBA_FACTURACION_BD";
// The value has the form "31-60"; the child splits it at the dash and takes both ends as included.
constexpr const char* kCarreraViajes = "VELMORA_PRUEBA_FACTURACION_VIAJES";

// Each test gets its own database and session. Trips are written straight into the tables by
// viaje(), invoiced through the code under test, and then checked with plain SQL, so the results
// don't depend on the module that wrote them.
class FacturacionViajes : public ::testing::Test {
protected:
    void SetUp() override
    {
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (1, 'Principal')");
        AjustesDePrueba(empresa);
        sesion.EstableceEmpresa(empresa);
        // Payment method 3 is used by the three customers below. It has to exist before the
        // invoices that work out their due items from it.
        exec("INSERT INTO FORMAPAGO (EMPRESA, CODIGO, NOMBRE, DIASVENCIMIENTO) VALUES (1, 3, 'Transferencia', 30)");
        for (int c : {10, 20, 30})
            exec(QStringLiteral("INSERT INTO CLIENTES (EMPRESA, CODIGO, RAZONSOCIAL, CODFORMAPAGO) VALUES (1, %1, 'Cliente %1', 3)").arg(c));
    }
    // Changes settings in the middle of a test and hands them to the session again, so that the
    // next run works with them.
    void aplica(const std::function<void(TAjustesEmpresa&)>& cambia)
    {
        cambia(empresa);
        sesion.EstableceEmpresa(empresa);
    }
    void exec(const QString& sql, const QVariantMap& p = {}) { testsupport::exec(database.connection(), sql, p); }
    void exec(const char* sql) { exec(QString::fromUtf8(sql)); }
    QVariant scalar(const QString& sql) { return testsupport::scalar(database.connection(), sql); }
    QVariant scalar(const char* sql) { return scalar(QString::fromUtf8(sql)); }
    int entero(const char* sql) { return scalar(sql).toInt(); }
    // The test data uses the current year, so expected texts and dates are built from this value
    // and not from a fixed year.
    static int ano() { return reloj::hoy().year(); }
    // Eight in the morning of a day in March. The callers pass 1 to 21, so the date is valid in
    // any year.
    static QDateTime dia(int d) { return QDateTime(QDate(ano(), 3, d), QTime(8, 0)); }

    // A trip with its lines; its totals are those the trip module would store (one bracket per
    // rate, no trip discount in the lines).
    void viaje(int numero, int cliente, const QList<LineaViaje>& lineas, const char* descuento = "0", const char* seguro = "0")
    {
        // A tax bracket being gathered: its rate and the sum of its lines.
        struct Tramo { Currency iva, base; };
        QList<Tramo> tramos;
        int n = 0;
        for (const LineaViaje& l : lineas) {
            ++n;
            // For example, 10 × 12.50 = 125, and a 10% line discount leaves 112.50. The
            // multiplication comes before the division by 100, so no decimals are dropped in
            // between.
            Currency total = l.unitario ? dinero(l.cantidad) * dinero(l.importe) : dinero(l.importe);
            total = Currency::mulDiv(total, Currency::fromInt(100) - dinero(l.descuento), Currency::fromInt(100));
            exec(QStringLiteral("INSERT INTO VIAJESLINEAS (EMPRESA, ANO, CODVIAJE, NUMEROLINEA, IMPORTE, PRECIOUNITARIO, KILOMETROS, "
                                "DESCUENTO, TIPOIVA, TIPOIMPUESTO, TOTALIMPORTE, FECHAESTIMADA, FECHAESTIMADADESCARGA) VALUES "
                                "(1, %1, %2, %3, %4, %5, %6, %7, %8, 1, %9, :F, :G)")
                     .arg(ano()).arg(numero).arg(n).arg(l.importe).arg(l.unitario).arg(l.cantidad).arg(l.descuento).arg(l.iva)
                     .arg(QString::fromStdString(total.toString())),
                 {{"F", dia(numero % 20 + 1)}, {"G", dia(numero % 20 + 2)}});
            bool puesto = false;
            // Looks for a bracket with the line's rate and opens a new one if there is none. The
            // brackets therefore keep the order in which the rates first appear, and that order
            // decides which one is number 1.
            for (Tramo& t : tramos)
                if (t.iva == dinero(l.iva)) {
                    t.base += total;
                    puesto = true;
                }
            if (!puesto) tramos << Tramo{dinero(l.iva), total};
        }
        // The insurance goes into the first bracket, before the trip discount is taken off, so it
        // is taxed at the first line's rate and discounted with it. It has to come after the loop,
        // when that bracket exists.
        if (!tramos.isEmpty()) tramos[0].base += dinero(seguro);
        QStringList cols{"EMPRESA", "ANO", "CODIGO", "CODCLIENTE", "DESCUENTO", "TOTALSEGURO", "ORDERCLIENTE", "FECHAESTIMADACARGA"};
        QStringList vals{"1", QString::number(ano()), QString::number(numero), QString::number(cliente), descuento, seguro,
                         QStringLiteral("'REF%1'").arg(numero), QStringLiteral(":C")};
        Currency base, iva;
        // Fills the numbered columns (SUBTOTAL1, BASE1, ...) for the brackets in use and leaves
        // the others out of the INSERT. A base of 115 at 21% without discount gives 24.15 of tax;
        // the trip's totals are the sums over the brackets.
        for (int h = 0; h < tramos.size(); ++h) {
            const Currency bh = Currency::mulDiv(tramos[h].base, Currency::fromInt(100) - dinero(descuento), Currency::fromInt(100));
            const Currency ih = Currency::mulDiv(bh, tramos[h].iva, Currency::fromInt(100));
            cols << QStringLiteral("SUBTOTAL%1").arg(h + 1) << QStringLiteral("BASE%1").arg(h + 1) << QStringLiteral("TIPOIVA%1").arg(h + 1)
                 << QStringLiteral("TIPOIMPUESTO%1").arg(h + 1);
            vals << QString::fromStdString(tramos[h].base.toString()) << QString::fromStdString(bh.toString())
                 << QString::fromStdString(tramos[h].iva.toString()) << "1";
            base += bh;
            iva += ih;
        }
        cols << "BASEIMPONIBLE" << "IVATOTAL" << "TOTAL";
        vals << QString::fromStdString(base.toString()) << QString::fromStdString(iva.toString())
             << QString::fromStdString((base + iva).toString());
        // The column and value lists were built side by side and have to stay in the same order.
        // The loading date is the one value passed as a parameter, through the ":C" placed in the
        // list.
        exec(QStringLiteral("INSERT INTO VIAJES (%1) VALUES (%2)").arg(cols.join(", "), vals.join(", ")), {{"C", dia(numero % 20 + 1)}});
    }
    // Options most tests start from. The fixed invoice date, 28 March, falls after the trips'
    // dates, the latest of which is the 21st.
    TOpcionesFacturacionViajes opciones(const char* detalle = "detallado") const
    {
        TOpcionesFacturacionViajes o;
        o.Detalle = QString::fromLatin1(detalle);
        o.FechaFactura = QDate(ano(), 3, 28);
        return o;
    }
    // Trips with at least one line not yet stamped with an invoice number, in customer, year and
    // number order. It reads in its own transaction, so it sees what is committed at the moment of
    // the call and can be used before and after a run.
    TViajesId pendientes()
    {
        TViajesId r;
        db::Transaction t(database.connection());
        t.start();
        db::Query q(t, QStringLiteral("SELECT V.ANO, V.CODIGO, V.CODCLIENTE FROM VIAJES V WHERE V.EMPRESA = 1 AND EXISTS (SELECT 1 "
                                      "FROM VIAJESLINEAS L WHERE L.EMPRESA = V.EMPRESA AND L.ANO = V.ANO AND L.CODVIAJE = V.CODIGO "
                                      "AND L.FACTURANUMERO IS NULL) ORDER BY V.CODCLIENTE, V.ANO, V.CODIGO"));
        q.execute();
        while (q.next()) {
            TIdViaje id;
            id.Ano = q.field(0).asInt();
            id.Numero = q.field(1).asInt();
            id.Cliente = q.field(2).asInt();
            r << id;
        }
        q.close();
        t.commit();
        return r;
    }
    // First line of an invoice as a map from upper-case column name to value, or an empty map if
    // the invoice has none. The query is closed before its transaction is committed.
    QVariantMap primeraLinea(int numero)
    {
        db::Transaction t(database.connection());
        t.start();
        db::Query q(t, QStringLiteral("SELECT * FROM FACTURASLINEAS WHERE EMPRESA = 1 AND NUMERO = :N ORDER BY CODIGOLINEA"));
        q.bind(QStringLiteral("N"), numero);
        q.execute();
        QVariantMap fila;
        if (q.next())
            for (int i = 0; i < q.fieldCount(); ++i) fila.insert(q.fieldName(i).toUpper(), q.field(i).asVariant());
        q.close();
        t.commit();
        return fila;
    }
    // Trip lines without the invoice their invoice lines name.
    int lineasSinSuFactura()
    {
        // Starts from the stamp on the trip line and looks for an invoice line that names the trip
        // back. An empty ALBNUMEROLINEA is accepted because in simple detail a line can stand for
        // several trip lines; when it is filled in it has to be the same line. Zero means stamps
        // and invoices agree.
        return entero("SELECT COUNT(*) FROM VIAJESLINEAS VL WHERE VL.FACTURANUMERO IS NOT NULL AND NOT EXISTS (SELECT 1 FROM FACTURASLINEAS L "
                      "WHERE L.EMPRESA = VL.EMPRESA AND L.ANO = VL.FACTURAANO AND L.SERIE = VL.FACTURASERIE "
                      "AND L.NUMERO = VL.FACTURANUMERO AND L.TIPOALBARAN = 'TRANSPORTE' AND L.ALBANO = VL.ANO "
                      "AND L.ALBNUMERO = VL.CODVIAJE AND (L.ALBNUMEROLINEA IS NULL OR L.ALBNUMEROLINEA = VL.NUMEROLINEA))");
    }

    // Declared first because the session below is built on its connection; reverse destruction
    // then ends the session before the database.
    testsupport::TestDatabase database;
    TContextoSesion sesion{database.connection(), database.connection()};
    ScriptedDialogs dialogs;
    TAjustesEmpresa empresa;
};

TEST_F(FacturacionViajes, PrecioYDescuentoDeUnaLineaDetallada)
{
    // The line is always 12.50 with a 10% discount of its own. With a trip discount of 5%, the
    // line's goes into the price (12.50 × 0.90 = 11.25) and the 5% stays as discount. With the
    // setting on, both go into the price: 11.25 × 0.95 = 10.6875 and discount 0. Without a trip
    // discount, the 10% stays as discount unless the setting moves it into the price. The last
    // case isn't priced per unit, so its quantity of 10 becomes 1.
    const struct {
        const char* descuentoViaje;
        int enLinea;
        int unitario;
        const char* unidades;
        const char* precio;
        const char* descuento;
    } casos[] = {
        {"5", 0, 1, "10", "11.25", "5"},
        {"5", 1, 1, "10", "10.6875", "0"},
        {"0", 0, 1, "10", "12.5", "10"},
        {"0", 1, 1, "10", "11.25", "0"},
        {"5", 0, 0, "1", "11.25", "5"},
    };
    int numero = 0;
    for (const auto& c : casos) {
        // The same counter is the trip's number and the one in its customer reference, so the
        // expected concept can be built from it.
        ++numero;
        SCOPED_TRACE(numero);
        // The setting has to reach the session before the trip is invoiced; each case sets its own
        // value, so none inherits the previous one's.
        aplica([&](TAjustesEmpresa& e) { e.EmpresaUSARDESCUENTOGENERALENLALINEA = c.enLinea; });
        viaje(numero, 10, {{"12.50", c.unitario, "10", "10", "21"}}, c.descuentoViaje);
        TDMFacturas dm(sesion);
        TIdViaje id;
        id.Ano = ano();
        id.Numero = numero;
        id.Cliente = 10;
        const QList<TFacturaViajes> hechas = FacturaMultiplesViajes(dm, {id}, opciones());
        ASSERT_EQ(hechas.size(), 1);
        // The invoice number comes from the run's result, as invoices of the earlier cases are
        // still in the database.
        const QVariantMap l = primeraLinea(hechas.front().Numero);
        EXPECT_EQ(ImporteDe(l.value("UNIDADES")), dinero(c.unidades));
        EXPECT_EQ(ImporteDe(l.value("PRECIO")), dinero(c.precio));
        EXPECT_EQ(ImporteDe(l.value("DESCUENTO")), dinero(c.descuento));
        EXPECT_EQ(l.value("TIPOALBARAN").toString(), "TRANSPORTE");
        EXPECT_EQ(l.value("ALBNUMEROLINEA").toInt(), 1);
        EXPECT_EQ(l.value("CONCEPTO").toString(), QStringLiteral("Transporte REF%1 línea 1").arg(numero));
    }
}

// Several customers in one run: one invoice each, every trip line stamped with it, totals those
// of the trips; a second run finds nothing to invoice. Both kinds of detail.
TEST_F(FacturacionViajes, UnaFacturaPorClienteConSusViajesSellados)
{
    for (const char* detalle : {"detallado", "simple"}) {
        SCOPED_TRACE(detalle);
        // Empties the tables for the second kind of detail, with the lines and due items going
        // before the invoices and the trip lines before the trips.
        exec("DELETE FROM FACTURASLINEAS");
        exec("DELETE FROM FACVENCIMIENTO");
        exec("DELETE FROM FACTURAS");
        exec("DELETE FROM VIAJESLINEAS");
        exec("DELETE FROM VIAJES");
        int numero = 0;
        // Trips 1 to 4 go to customer 10, 5 to 8 to 20 and 9 to 12 to 30. The second line is worth
        // 3.5 × 10 less 20%, that is 28, and alternates between 21% and 10%, so the invoices have
        // to add up trips with one bracket and trips with two.
        for (int cliente : {10, 20, 30})
            for (int k = 0; k < 4; ++k) {
                ++numero;
                viaje(numero, cliente, {{"100", 0, "1", "0", "21"}, {"3.5", 1, "10", "20", k % 2 ? "10" : "21"}});
            }
        const TViajesId ids = pendientes();
        ASSERT_EQ(ids.size(), 12);
        TDMFacturas dm(sesion);
        QStringList vistos;
        TOpcionesFacturacionViajes o = opciones(detalle);
        o.Progreso = [&](const QString& t) { vistos << t; };
        const QList<TFacturaViajes> hechas = FacturaMultiplesViajes(dm, ids, o);
        ASSERT_EQ(hechas.size(), 3);
        // Progress is reported once for each trip, not for each invoice: twelve texts against
        // three invoices.
        EXPECT_EQ(vistos.size(), 12);
        EXPECT_EQ(vistos.front(), QStringLiteral("Facturando transporte %1/1").arg(ano()));
        EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURAS"), 3);
        EXPECT_EQ(entero("SELECT COUNT(DISTINCT CLICODIGO) FROM FACTURAS"), 3);
        EXPECT_EQ(entero("SELECT COUNT(*) FROM VIAJESLINEAS WHERE FACTURANUMERO IS NULL"), 0);
        EXPECT_EQ(lineasSinSuFactura(), 0);
        // Each trip's lines carry the invoice of its own customer.
        EXPECT_EQ(entero("SELECT COUNT(*) FROM VIAJESLINEAS VL JOIN VIAJES V ON V.EMPRESA = VL.EMPRESA AND V.ANO = VL.ANO "
                         "AND V.CODIGO = VL.CODVIAJE JOIN FACTURAS F ON F.EMPRESA = VL.EMPRESA AND F.ANO = VL.FACTURAANO "
                         "AND F.SERIE = VL.FACTURASERIE AND F.NUMERO = VL.FACTURANUMERO WHERE F.CLICODIGO <> V.CODCLIENTE"),
                  0);
        // The two sums can be equal to the cent because no amount here needs rounding. For one
        // customer the 21% base is 2 × 128 + 2 × 100 = 456, with 95.76 of tax, the same as 2 ×
        // 26.88 + 2 × 21 trip by trip.
        EXPECT_EQ(scalar("SELECT SUM(TOTAL) FROM FACTURAS").value<Currency>(), scalar("SELECT SUM(TOTAL) FROM VIAJES").value<Currency>());
        EXPECT_EQ(scalar("SELECT SUM(BASEIMPONIBLE) FROM FACTURAS").value<Currency>(),
                  scalar("SELECT SUM(BASEIMPONIBLE) FROM VIAJES").value<Currency>());
        // The service date is that of the latest unloading among the customer's trips. For
        // customer 10 it is trip 4, loaded on 5 March and unloaded on the 6th.
        EXPECT_EQ(scalar("SELECT MAX(FECHASERVICIO) FROM FACTURAS WHERE CLICODIGO = 10").toDateTime().date(), QDate(ano(), 3, 6));

        EXPECT_TRUE(pendientes().isEmpty());
        TDMFacturas otro(sesion);
        // The second run is given the original list of trips, not the now empty one, so it is the
        // run itself that has to notice that their lines are already invoiced.
        EXPECT_TRUE(FacturaMultiplesViajes(otro, ids, opciones(detalle)).isEmpty());
        EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURAS"), 3);
    }
}

// A trip line another user invoiced while the run was building the invoice, and a template
// naming a field the trip lacks: nothing of the invoice is written and no line is stamped.
TEST_F(FacturacionViajes, UnFalloAMitadNoDejaNadaEscrito)
{
    for (int numero = 1; numero <= 3; ++numero) viaje(numero, 10, {{"100", 0, "1", "0", "21"}});
    const TViajesId ids = pendientes();
    {
        TDMFacturas dm(sesion);
        TOpcionesFacturacionViajes o = opciones();
        // The progress callback is used to step in at a known moment: when the third trip is
        // announced, trip 2 has already been taken into the invoice. Another connection then
        // stamps trip 2 with an invoice of its own.
        o.Progreso = [&](const QString& t) {
            if (!t.endsWith(QStringLiteral("/3"))) return;
            db::Connection otra;
            otra.open(database.params());
            testsupport::exec(otra, QStringLiteral("UPDATE VIAJESLINEAS SET FACTURASERIE = 'Z', FACTURAANO = %1, FACTURANUMERO = 77 "
                                                   "WHERE CODVIAJE = 2").arg(ano()));
        };
        // This conflict ends as a notice and an empty result, not as an exception. The notice
        // names the trip with its number in five digits.
        EXPECT_TRUE(FacturaMultiplesViajes(dm, ids, o).isEmpty());
        EXPECT_EQ(dialogs.shown.last().text, QStringLiteral("El transporte %1/00002 ya está completamente facturado.").arg(ano()));
    }
    EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURAS"), 0);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURASLINEAS"), 0);
    // Trips 1 and 3 are free again. Trip 2 isn't counted, since it keeps the stamp the other
    // connection gave it.
    EXPECT_EQ(entero("SELECT COUNT(*) FROM VIAJESLINEAS WHERE FACTURANUMERO IS NULL"), 2);

    aplica([](TAjustesEmpresa& e) { e.EmpresaLFVDetallado = QStringLiteral("[VIAJEDETALLE.NOEXISTE]"); });
    TDMFacturas dm(sesion);
    // A field the trip line doesn't have is thrown out of the run, unlike the conflict above. The
    // trips given here are 1 and 3, the ones still pending.
    EXPECT_THROW(FacturaMultiplesViajes(dm, pendientes(), opciones()), db::Refused);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURAS"), 0);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM VIAJESLINEAS WHERE FACTURANUMERO IS NULL"), 2);
    // Both switches have to read true after the exception too. The module outlives a failed run,
    // and later work on it would otherwise go on without recalculating or without the customer's
    // notice.
    EXPECT_TRUE(dm.ComprobarAvisoCliente);
    EXPECT_TRUE(dm.Recalcular);
}

// The number the invoice was to take is stored by another user meanwhile: the invoice is
// renumbered and its trip lines carry the number it was finally stored under.
TEST_F(FacturacionViajes, FacturaRenumeradaSellaSuNumeroFinal)
{
    viaje(1, 10, {{"100", 0, "1", "0", "21"}});
    viaje(2, 10, {{"50", 0, "1", "0", "21"}});
    TDMFacturas dm(sesion);
    TOpcionesFacturacionViajes o = opciones();
    // Number 1 of series A is stored by another connection when the second trip is announced, at
    // which point the invoice has been started but not stored.
    o.Progreso = [&](const QString& t) {
        if (!t.endsWith(QStringLiteral("/2"))) return;
        db::Connection otra;
        otra.open(database.params());
        testsupport::exec(otra, QStringLiteral("INSERT INTO FACTURAS (EMPRESA, ANO, SERIE, NUMERO, FECHA) VALUES (1, %1, 'A', 1, :F)").arg(ano()),
                          {{"F", dia(1)}});
    };
    const QList<TFacturaViajes> hechas = FacturaMultiplesViajes(dm, pendientes(), o);
    ASSERT_EQ(hechas.size(), 1);
    // The result has to carry the number the invoice was stored under, since callers use it to
    // find the invoice again.
    EXPECT_EQ(hechas.front().Numero, 2);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM VIAJESLINEAS WHERE FACTURASERIE = 'A' AND FACTURANUMERO = 2"), 2);
    // No line may be left under number 1: that invoice belongs to the other connection and was
    // stored without lines.
    EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURASLINEAS WHERE NUMERO = 1"), 0);
    EXPECT_EQ(lineasSinSuFactura(), 0);
}

// Added to the invoice being edited: lines appended, nothing written until the invoice is saved,
// then every trip line carries it; a trip already on it is not offered twice.
TEST_F(FacturacionViajes, AnadirALaFacturaQueSeEdita)
{
    viaje(1, 10, {{"100", 0, "1", "0", "21"}, {"20", 0, "1", "0", "21"}});
    viaje(2, 10, {{"50", 0, "1", "0", "21"}});
    TDMFacturas dm(sesion);
    dm.NuevaFactura(QString(), false);
    // The customer is set by hand, as the window would have it, before trips are added; they
    // belong to this same customer.
    dm.Factura().setValue("CLICODIGO", 10);
    TIdViaje id;
    id.Ano = ano();
    id.Numero = 1;
    // Two separate calls on one open invoice, to show that the second appends to the lines of the
    // first and does not replace them.
    FacturaMultiplesViajesMismaFactura(dm, {id}, opciones(), true);
    id.Numero = 2;
    FacturaMultiplesViajesMismaFactura(dm, {id}, opciones(), true);
    EXPECT_EQ(dm.Lineas().rowCount(), 3);
    // The module remembers the trips already added, in the order they came, by year and number.
    EXPECT_EQ(dm.ViajesInsertados, (QList<TIdDocumento>{{ano(), 1}, {ano(), 2}}));
    // The lines add up to 100 + 20 + 50 = 170, and 21% of tax makes 205.70. The totals follow the
    // added lines before anything is stored.
    EXPECT_EQ(dm.Factura().asCurrency("TOTAL"), dinero("205.7"));
    EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURAS"), 0);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM VIAJESLINEAS WHERE FACTURANUMERO IS NOT NULL"), 0);
    dm.Guarda();
    // Stamping happens in the save: the three trip lines had no number just before it and carry
    // invoice A/1 after it.
    EXPECT_EQ(entero("SELECT COUNT(*) FROM VIAJESLINEAS WHERE FACTURASERIE = 'A' AND FACTURANUMERO = 1"), 3);
}

// A trip put on the invoice being edited and invoiced elsewhere before the invoice is saved:
// the save is refused and leaves nothing written.
TEST_F(FacturacionViajes, GuardarLaFacturaEditadaConUnViajeFacturadoEnOtra)
{
    viaje(1, 10, {{"100", 0, "1", "0", "21"}});
    viaje(2, 10, {{"50", 0, "1", "0", "21"}});
    TDMFacturas dm(sesion);
    dm.NuevaFactura(QString(), false);
    dm.Factura().setValue("CLICODIGO", 10);
    FacturaMultiplesViajesMismaFactura(dm, pendientes(), opciones(), true);
    ASSERT_EQ(dm.Lineas().rowCount(), 2);
    // Runs between adding the trips and saving, and so plays the other user whose invoice Z/3 got
    // to trip 2 first.
    exec(QStringLiteral("UPDATE VIAJESLINEAS SET FACTURASERIE = 'Z', FACTURAANO = %1, FACTURANUMERO = 3 WHERE CODVIAJE = 2").arg(ano()));
    // One trip in conflict refuses the whole invoice, including trip 1, which was still free. The
    // entry stays open in the module, so it is cancelled before the tables are checked.
    EXPECT_THROW(dm.Guarda(), db::Refused);
    dm.CancelaFactura();
    EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURAS"), 0);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM VIAJESLINEAS WHERE CODVIAJE = 1 AND FACTURANUMERO IS NULL"), 1);
}

// Simple detail: one line per bracket, the insurance only in the first; detailed: the
// insurance once, and risk and fuel increments when the company invoices them.
TEST_F(FacturacionViajes, TramosSeguroEIncrementos)
{
    // The insurance of 15 joins the first bracket: bases of 115, 40 and 0.50, with tax of 24.15, 4
    // and 0.02, and a trip total of 183.67.
    viaje(1, 10, {{"100", 0, "1", "0", "21"}, {"40", 0, "1", "0", "10"}, {"0.5", 0, "1", "0", "4"}}, "0", "15");
    // The increments are written on the line after the trip was stored, so its totals don't
    // contain them. The simple runs have to ignore them, as the company doesn't invoice them yet.
    exec("UPDATE VIAJESLINEAS SET TOTALINCREMENTORIESGO = 2, TOTALINCREMENTOCOMBUSTIBLE = 3 WHERE NUMEROLINEA = 1");
    TDMFacturas dm(sesion);
    // Per customer and per trip: every bracket (the one under 1 too), the insurance once.
    for (int modo : {0, 1}) {
        SCOPED_TRACE(modo);
        TOpcionesFacturacionViajes o = opciones("simple");
        // 0 groups a customer's trips into one invoice and 1 makes one for each trip. With a
        // single trip both have to give the same lines and totals.
        o.EnLaMismaFactura = modo;
        ASSERT_EQ(FacturaMultiplesViajes(dm, pendientes(), o).size(), 1);
        EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURASLINEAS WHERE TIPOALBARAN = 'TRANSPORTE'"), 3);
        // 115 + 40 + 0.50. If the insurance were repeated in each bracket the sum would be 185.50.
        EXPECT_EQ(ImporteDe(scalar("SELECT SUM(IMPORTE) FROM FACTURASLINEAS")), dinero("155.5"));
        EXPECT_EQ(scalar("SELECT TOTAL FROM FACTURAS").value<Currency>(), scalar("SELECT TOTAL FROM VIAJES").value<Currency>());
        EXPECT_EQ(lineasSinSuFactura(), 0);
        exec("DELETE FROM FACTURASLINEAS");
        exec("DELETE FROM FACVENCIMIENTO");
        exec("DELETE FROM FACTURAS");
        // Deleting the invoices releases their trip lines, which the database does by itself here:
        // no statement above clears the stamps. The next round, and the detailed run after the
        // loop, depend on it to find the trip pending again.
        EXPECT_EQ(entero("SELECT COUNT(*) FROM VIAJESLINEAS WHERE FACTURANUMERO IS NULL"), 3);
    }
    aplica([](TAjustesEmpresa& e) {
        e.EmpresaFacturarRiesgo = 1;
        e.EmpresaFacturarCombustible = 1;
    });
    ASSERT_EQ(FacturaMultiplesViajes(dm, pendientes(), opciones()).size(), 1);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURASLINEAS WHERE CONCEPTO = 'SEGURO'"), 1);
    EXPECT_EQ(ImporteDe(scalar("SELECT PRECIO FROM FACTURASLINEAS WHERE CONCEPTO = 'Incremento por riesgo'")), dinero("2"));
    EXPECT_EQ(ImporteDe(scalar("SELECT PRECIO FROM FACTURASLINEAS WHERE CONCEPTO = 'Incremento por combustible'")), dinero("3"));
    // The two increments add 2 + 3 = 5 to the base and, at 21%, 6.05 to the total compared with
    // the trip's own.
    EXPECT_EQ(scalar("SELECT TOTAL FROM FACTURAS").value<Currency>(),
              scalar("SELECT TOTAL FROM VIAJES").value<Currency>() + dinero("6.05"));
}

// The trip list's "Facturar": one invoice per trip still with lines to invoice, in the company's
// detail; a trip whose lines are all invoiced makes none.
TEST_F(FacturacionViajes, DesdeLaListaDeViajesUnaFacturaPorViaje)
{
    for (int numero = 1; numero <= 3; ++numero) viaje(numero, 10, {{"100", 0, "1", "0", "21"}, {"20", 0, "1", "0", "21"}});
    // Trip 2 is stamped on both its lines before the run, so it is on the list but has nothing
    // left to invoice.
    exec(QStringLiteral("UPDATE VIAJESLINEAS SET FACTURASERIE = 'Z', FACTURAANO = %1, FACTURANUMERO = 5 WHERE CODVIAJE = 2").arg(ano()));
    aplica([](TAjustesEmpresa& e) { e.EmpresaFacturaDetalleLineas = 2; });
    TViajesId ids;
    for (int numero = 1; numero <= 3; ++numero) {
        TIdViaje id;
        id.Ano = ano();
        id.Numero = numero;
        id.Cliente = 10;
        ids << id;
    }
    // The trips are given by year, number and customer. This entry point takes no options and
    // works from the company's settings, which is why the detail was set there.
    const QList<TFacturaViajes> hechas = FacturaViajesDeLista(sesion, ids);
    ASSERT_EQ(hechas.size(), 2);
    // Two lines each for trips 1 and 3.
    EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURASLINEAS WHERE TIPOALBARAN = 'TRANSPORTE'"), 4);
    EXPECT_EQ(entero("SELECT COUNT(DISTINCT NUMERO) FROM FACTURASLINEAS"), 2);
    // The concept ends in "(1)", which the runs made with opciones() do not add to the same
    // template.
    EXPECT_EQ(scalar("SELECT CONCEPTO FROM FACTURASLINEAS WHERE CODIGOLINEA = 1 AND NUMERO = 1").toString(),
              QStringLiteral("Transporte REF1 línea 1 (1)"));
    // Trip 2 is the one without an invoice. Its notice is still pending at the end, although trip
    // 3 was invoiced after it.
    EXPECT_EQ(MensajePendienteActual().texto, QStringLiteral("No se ha creado factura porque no hay líneas facturables."));
    EXPECT_EQ(entero("SELECT COUNT(*) FROM VIAJESLINEAS WHERE FACTURASERIE = 'A'"), 4);
}

TEST(ConceptoLineaViaje, Plantillas)
{
    // A field that is present with a null value and a field that is absent are different things:
    // NADA gives an empty text, while FALTA, at the end of the test, is refused with an exception.
    const QVariantMap viaje{{"ORDERCLIENTE", "PO-7"}, {"KILOMETROS", 350}, {"NADA", QVariant()}};
    // A concept left as " - " by an earlier trip line counts as empty.
    const QVariantMap linea{{"TIPOCARGA", "Palés"}, {"CONCEPTO", " - "}, {"CARGA", "Valencia"}, {"DESCARGA", QString()}, {"VACIO", QVariant()}};
    // Names are found without regard to case. A name with an unknown table or without a dot
    // vanishes, and an opening bracket that is never closed is left as written. Spaces at the ends
    // are trimmed: "[OTRA.COSA] [sinpunto]fin[VIAJE.NADA]" leaves just "fin".
    const struct {
        const char* plantilla;
        const char* texto;
    } casos[] = {
        {"Viaje [VIAJE.ORDERCLIENTE] ([VIAJE.KILOMETROS] km)", "Viaje PO-7 (350 km)"},
        {"[VIAJEDETALLE.TIPOCARGA]/[viaje.ordercliente]", "Palés/PO-7"},
        {"[OTRA.COSA] [sinpunto]fin[VIAJE.NADA]", "fin"},
        {"abierto [VIAJE.ORDERCLIENTE", "abierto [VIAJE.ORDERCLIENTE"},
        // Separators stand only between two values that are there.
        {"[VIAJEDETALLE.CONCEPTO]: [VIAJEDETALLE.CARGA] - [VIAJEDETALLE.DESCARGA]", "Valencia"},
        {"[VIAJEDETALLE.VACIO]: [VIAJEDETALLE.DESCARGA] - [VIAJEDETALLE.CARGA]", "Valencia"},
        {"[VIAJEDETALLE.TIPOCARGA]: [VIAJEDETALLE.CARGA] - [VIAJEDETALLE.DESCARGA]", "Palés: Valencia"},
        {"[VIAJEDETALLE.TIPOCARGA] - [VIAJE.NADA] - [VIAJEDETALLE.CARGA]", "Palés - Valencia"},
        {"Transporte [VIAJE.NADA] - [VIAJEDETALLE.CARGA]", "Transporte Valencia"},
        {"Transporte [VIAJE.NADA] - [VIAJE.NADA]", "Transporte"},
    };
    for (const auto& c : casos) EXPECT_EQ(ConceptoLineaViaje(QString::fromUtf8(c.plantilla), viaje, linea), QString::fromUtf8(c.texto));
    EXPECT_THROW(ConceptoLineaViaje(QStringLiteral("[VIAJE.FALTA]"), viaje, linea), db::Refused);
}

// The demo company's uninvoiced trips (at least 500 of them) invoiced in one run; a second run
// finds none.
// The lines of an invoice made from a trip with its stops say what they bill with no empty
// piece of the company's text: a concept left as " - ", a stop without unloading town, a stop
// without quantity; the unloading stop without price is there for its stamp, not printed.
TEST_F(FacturacionViajes, LasLineasDeUnViajeConParadasNoLlevanPiezasVacias)
{
    // Two stops: loading with the price of 450, unloading with neither price nor quantity.
    viaje(1, 10, {{"450", 0, "1", "0", "21"}, {"0", 0, "0", "0", "21"}});
    exec("UPDATE VIAJESLINEAS SET CONCEPTO = ' - ', TIPOCARGA = 'CARGA', LOCALIDADEMPCARGADESCARGA = 'Valencia' WHERE NUMEROLINEA = 1");
    exec("UPDATE VIAJESLINEAS SET CONCEPTO = NULL, TIPOCARGA = 'DESCARGA', LOCALIDADEMPCARGADESCARGA = 'Madrid' WHERE NUMEROLINEA = 2");
    aplica([](TAjustesEmpresa& e) {
        e.EmpresaFacturaDetalleLineas = 2;
        // Uses the program's own detailed template in place of the short one from AjustesDePrueba,
        // since it is the separators of that text that could be left hanging.
        e.EmpresaLFVDetallado = QString::fromUtf8(kPlantillaLineaDetallada);
        e.EmpresaFacturaImprimirLineasCero = false;
    });
    TIdViaje id;
    id.Ano = ano();
    id.Numero = 1;
    id.Cliente = 10;
    ASSERT_EQ(FacturaViajesDeLista(sesion, {id}).size(), 1);
    // Joins concept and printable mark of each line with "#" between lines; the inner query puts
    // them in line order. The " - " concept gives way to the town, and the stop with quantity 0
    // gets no number in brackets. It is also the line without price, so its mark is 0 while zero
    // lines aren't printed.
    EXPECT_EQ(scalar("SELECT LIST(CONCEPTO || '|' || IMPRIMIBLE, '#') FROM (SELECT CONCEPTO, IMPRIMIBLE FROM FACTURASLINEAS "
                     "ORDER BY CODIGOLINEA)").toString(),
              QStringLiteral("Valencia (1)|1#Madrid|0"));
    EXPECT_EQ(entero("SELECT COUNT(*) FROM VIAJESLINEAS WHERE FACTURANUMERO IS NULL"), 0) << "every line of the trip is stamped";
}

TEST_F(FacturacionViajes, ViajesDeLaEmpresaDeDemostracion)
{
    // Clears what SetUp stored, so that company 1 and its customers come from the demo data alone.
    // The customers and payment method go before the company.
    exec("DELETE FROM CLIENTES");
    exec("DELETE FROM FORMAPAGO");
    exec("DELETE FROM EMPRESAS");
    testsupport::llenaDemo(database.connection());
    // The settings come from the demo database, with the customers' company and the invoice series
    // then fixed, so the checks below can look for series 'A'.
    TAjustesEmpresa a = LeeAjustesEmpresa(database.connection(), 1);
    a.EmpresaClientesEmpresa = 1;
    a.EmpresaSerieTransporte = QStringLiteral("A");
    sesion.EstableceEmpresa(a);
    int pendientesDemo = pendientes().size();
    // Tops the demo trips up to 500 when it has fewer. Numbers start at 30001 to stay apart from
    // the demo's, and numero % 3 spreads the trips over the lowest customer code and the two after
    // it, which have to exist.
    for (int numero = 30001; pendientesDemo < 500; ++numero, ++pendientesDemo) {
        const int cliente = scalar("SELECT MIN(CODIGO) FROM CLIENTES WHERE EMPRESA = 1").toInt() + numero % 3;
        viaje(numero, cliente, {{"100", 0, "1", "0", "21"}});
    }
    const TViajesId ids = pendientes();
    ASSERT_GE(ids.size(), 500);
    // The demo data can bring invoices and stamped trips of its own, so the checks compare with
    // the figures before the run and not with zero.
    const int antes = entero("SELECT COUNT(*) FROM FACTURAS");
    const int sinSuFactura = lineasSinSuFactura();
    TDMFacturas dm(sesion);
    const QList<TFacturaViajes> hechas = FacturaMultiplesViajes(dm, ids, opciones());
    EXPECT_FALSE(hechas.isEmpty());
    // The rows added have to match the invoices reported, so none is stored without being returned
    // or returned without being stored.
    EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURAS") - antes, hechas.size());
    EXPECT_TRUE(pendientes().isEmpty());
    EXPECT_EQ(lineasSinSuFactura(), sinSuFactura);
    // Every line made from a trip says what it bills, from the company's line templates.
    EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURASLINEAS WHERE TIPOALBARAN = 'TRANSPORTE' AND SERIE = 'A' "
                     "AND COALESCE(TRIM(CONCEPTO), '') = ''"),
              0);
    TDMFacturas otro(sesion);
    EXPECT_TRUE(FacturaMultiplesViajes(otro, ids, opciones()).isEmpty());
    // The same difference as after the first run: the second one added nothing.
    EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURAS") - antes, hechas.size());
}

} // namespace

// Run as a child process by the test below: one invoicing run, one invoice per trip, over the
// trips named.
TEST(FacturacionHijo, FacturaSusViajes)
{
    // The database path arrives through the environment. In an ordinary run of the test program
    // the variable is not set and the test skips itself.
    const QString ruta = qEnvironmentVariable(kCarreraBD);
    if (ruta.isEmpty()) GTEST_SKIP() << "only run as a child of FacturacionViajes.DosEjecucionesSobreViajesDistintosTerminanAmbas";
    const db::ConnectionParams p = testsupport::paramsFor(ruta);
    db::Connection c;
    c.open(p);
    // Collects the notices so that no window waits for a user in the child. They are printed at
    // the end, where the parent can show them if something fails.
    ScriptedDialogs dialogs;
    TContextoSesion sesion{c, c};
    TAjustesEmpresa empresa;
    AjustesDePrueba(empresa);
    sesion.EstableceEmpresa(empresa);
    // "31-60" becomes the two ends of the BETWEEN below, which includes both.
    const QStringList tramo = qEnvironmentVariable(kCarreraViajes).split('-');
    TViajesId viajes;
    {
        db::Transaction t(c);
        db::Query q(t, QStringLiteral("SELECT ANO, CODIGO, CODCLIENTE FROM VIAJES WHERE EMPRESA = 1 AND CODIGO BETWEEN :D AND :H "
                                      "ORDER BY CODCLIENTE, ANO, CODIGO"));
        q.bind(QStringLiteral("D"), tramo.value(0).toInt()).bind(QStringLiteral("H"), tramo.value(1).toInt()).execute();
        while (q.next()) {
            TIdViaje id;
            id.Ano = q.field(0).asInt();
            id.Numero = q.field(1).asInt();
            id.Cliente = q.field(2).asInt();
            viajes << id;
        }
    }
    TDMFacturas dm(sesion);
    TOpcionesFacturacionViajes o;
    o.Detalle = QStringLiteral("detallado");
    o.FechaFactura = QDate(reloj::hoy().year(), 3, 28);
    // One invoice for each trip, so each child stores thirty invoices and asks for thirty numbers
    // of the same series.
    o.EnLaMismaFactura = 1;
    const QList<TFacturaViajes> hechas = FacturaMultiplesViajes(dm, viajes, o);
    for (const QString& t : dialogs.texts()) std::cout << "aviso: " << t.toStdString() << std::endl;
    // The parent looks for this exact text, "facturas 30 de 30", to know that the child really
    // invoiced its trips: a skipped test would also exit with 0.
    std::cout << "facturas " << hechas.size() << " de " << viajes.size() << std::endl;
}

// Two runs at once over different trips of the same customers, one invoice per trip, each on its
// own connection through the server: both finish, every trip is invoiced once, and the series'
// numbers run from 1 without a gap.
TEST_F(FacturacionViajes, DosEjecucionesSobreViajesDistintosTerminanAmbas)
{
    if (!testsupport::TestServer::current()) GTEST_SKIP() << "the two invoicing processes race through the private server";
    constexpr int kViajes = 60;
    // Odd trips go to customer 10 and even ones to 20, so each half of the numbers has both
    // customers. The children share customers and series but no trip. Each trip has two lines.
    for (int n = 1; n <= kViajes; ++n)
        viaje(n, n % 2 ? 10 : 20, {{"100", 0, "1", "0", "21"}, {"25", 0, "1", "0", "21"}});
    // The children inherit the parent's environment, with the database path added here and each
    // one's range of trips added in the loop.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kCarreraBD), database.path());
    QProcess hijos[2];
    const char* tramos[] = {"1-30", "31-60"};
    for (int i = 0; i < 2; ++i) {
        QProcessEnvironment e = env;
        e.insert(QString::fromLatin1(kCarreraViajes), QString::fromLatin1(tramos[i]));
        hijos[i].setProcessEnvironment(e);
        // Error output is joined to the normal output, so a single readAll gets both.
        hijos[i].setProcessChannelMode(QProcess::MergedChannels);
        // Starts this same test program with a filter for the one test. Both children are started
        // before either is waited for, otherwise they would run one after the other and never
        // compete.
        hijos[i].start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=FacturacionHijo.FacturaSusViajes")});
    }
    QString salida;
    for (QProcess& h : hijos) {
        // Waits up to four minutes for each child, so two runs blocking each other end as a
        // failure and not as a test that never finishes.
        ASSERT_TRUE(h.waitForFinished(240000));
        const QString propia = QString::fromUtf8(h.readAll());
        salida += propia;
        EXPECT_EQ(h.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(h.exitCode(), 0) << propia.toStdString();
        EXPECT_TRUE(propia.contains("facturas 30 de 30")) << propia.toStdString();
    }
    EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURAS"), kViajes) << salida.toStdString();
    EXPECT_EQ(entero("SELECT COUNT(*) FROM VIAJESLINEAS WHERE FACTURANUMERO IS NULL"), 0);
    EXPECT_EQ(lineasSinSuFactura(), 0);
    // Each trip on one invoice, each invoice one trip.
    EXPECT_EQ(entero("SELECT COUNT(*) FROM (SELECT CODVIAJE FROM VIAJESLINEAS GROUP BY CODVIAJE "
                     "HAVING COUNT(DISTINCT FACTURANUMERO) <> 1)"), 0);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM (SELECT NUMERO FROM FACTURASLINEAS GROUP BY NUMERO HAVING COUNT(DISTINCT ALBNUMERO) <> 1)"), 0);
    // Two lines for each of the 60 trips, 120 in all: no line was lost or written twice.
    EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURASLINEAS"), 2 * kViajes);
    // Numbers 1..60 in the series, none missing.
    EXPECT_EQ(entero("SELECT MIN(NUMERO) FROM FACTURAS WHERE SERIE = 'A'"), 1);
    // Lowest 1, highest 60 and 60 different values leave no room for a gap. The three checks are
    // needed together; the highest alone would still be 60 with a number missing in the middle.
    EXPECT_EQ(entero("SELECT MAX(NUMERO) FROM FACTURAS WHERE SERIE = 'A'"), kViajes);
    EXPECT_EQ(entero("SELECT COUNT(DISTINCT NUMERO) FROM FACTURAS WHERE SERIE = 'A'"), kViajes);
}
