// Invoicing warehouse logistics over real databases: an entry invoiced at successive dates
// (entry, storage days, exit), the period invoice with its average weight at the company's rate,
// groups of customers, stamps, and entries another invoice took meanwhile.
#include <gtest/gtest.h>

#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "core/tests/ScriptedDialogs.h"
#include "db/Query.h"
#include "db/RecordSet.h"
#include "db/Transaction.h"
#include "sales/DModFacturas.h"
#include "sales/FacturaTotales.h"
#include "sales/FacturacionLogistica.h"
#include "testsupport/TestDatabase.h"
#include "base/Reloj.h"

namespace {

// Turns logistics entries into invoices through a TDMFacturas and checks the stored lines and the
// stamps that tie an entry to the invoices charging it. Entries come from entrada(); the tests
// then ask for a single invoice with FacturaMultiplesLogisticasMismaFactura() or pass a list to
// FacturaMultiplesLogisticas(), and read back with lineas() and sello(). An entry can be charged
// in parts, so its stamps and DIASFACTURADOS carry what is already charged from one invoice to the
// next. Dates are placed in the current year by dia(). The last two tests open a second connection
// to act as another user.
Currency dinero(const char* s) { return *Currency::parse(s); }

// An expected invoice line: its TIPOALBARAN, then units and price as text that dinero() must be
// able to parse.
struct Linea {
    QString tipo;
    const char* unidades;
    const char* precio;
};

class FacturacionLogistica : public ::testing::Test {
protected:
    void SetUp() override
    {
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (1, 'Principal')");
        empresa.EmpresaCodigo = 1;
        empresa.EmpresaClientesEmpresa = 1;
        empresa.TipoIVA = Currency::fromInt(21);
        empresa.TipoImpuesto = 1;
        empresa.EmpresaDecimalesCalculos = 2;
        empresa.EmpresaSerieTransporte = QStringLiteral("F");
        empresa.EmpresaFacCodigoDigitosEjercicio = 4;
        empresa.EmpresaFacCodigoDigitosNumero = 4;
        // Order 2, 1, 3 with hyphens and four digits for year and number gives codes made of the
        // series, the year and 0001, as SeleccionConSusFacturas expects.
        empresa.EmpresaFormatoFacturaPos1 = 2;
        empresa.EmpresaFormatoFacturaPos2 = 1;
        empresa.EmpresaFormatoFacturaPos3 = 3;
        empresa.EmpresaFormatoFacturaSeparador1 = QStringLiteral("-");
        empresa.EmpresaFormatoFacturaSeparador2 = QStringLiteral("-");
        sesion.EstableceEmpresa(empresa);
        exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, RAZONSOCIAL, NOMBRE) VALUES (1, 7, 'Bobinas Siete', 'Siete')");
        exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, RAZONSOCIAL, NOMBRE) VALUES (1, 8, 'Acero Ocho', 'Ocho')");
    }
    void exec(const QString& sql, const QVariantMap& p = {}) { testsupport::exec(database.connection(), sql, p); }
    void exec(const char* sql) { exec(QString::fromUtf8(sql)); }
    QVariant scalar(const QString& sql) { return testsupport::scalar(database.connection(), sql); }
    int entero(const QString& sql) { return scalar(sql).toInt(); }
    static int ano() { return reloj::hoy().year(); }
    static QDate dia(int mes, int d) { return QDate(ano(), mes, d); }
    QStringList mostrados() const
    {
        QStringList t;
        for (const auto& s : dialogs.shown) t << s.text;
        return t;
    }
    // An entry with one package (reference "R<code>", storage price per day, weight).
    void entrada(int codigo, int cliente, const QDate& entra, const QDate& sale, const char* precioEntrada, const char* precioSalida,
                 const char* precioDia = "2", const char* peso = "1000")
    {
        // An invalid exit date is stored as NULL, meaning the goods are still in the warehouse.
        // DIASFACTURADOS starts at 0, so the first invoice charges storage from the day of entry.
        exec(QStringLiteral("INSERT INTO LOGISTICA (EMPRESA, ANO, CODIGO, CLIENTE, FECHAENTRADA, FECHASALIDA, PRECIOENTRADATOTAL, "
                            "PRECIOSALIDATOTAL, DIASFACTURADOS) VALUES (1, %1, %2, %3, :E, :S, %4, %5, 0)")
                 .arg(ano()).arg(codigo).arg(cliente).arg(QString::fromLatin1(precioEntrada), QString::fromLatin1(precioSalida)),
             {{"E", entra}, {"S", sale.isValid() ? QVariant(sale) : QVariant()}});
        // TOTAL takes the storage price per day. arg() replaces both uses of %2, so entry 7 gets
        // package R7.
        exec(QStringLiteral("INSERT INTO LOGISTICABULTOS (EMPRESA, ANO, CODIGO, LINEA, REFCLIENTE, TOTAL, PESO) "
                            "VALUES (1, %1, %2, 1, 'R%2', %3, %4)")
                 .arg(ano()).arg(codigo).arg(QString::fromLatin1(precioDia), QString::fromLatin1(peso)));
    }
    // The stored lines of invoice L/numero in order.
    QList<QVariantMap> lineas(int numero)
    {
        // A transaction of its own, started now, reads what the tested code has already committed.
        db::Transaction t(database.connection());
        t.start();
        db::Query q(t, QStringLiteral("SELECT TIPOALBARAN, UNIDADES, PRECIO, IMPRIMIBLE, CONCEPTO, ALBANO, ALBNUMERO, TIPOIVA "
                                      "FROM FACTURASLINEAS WHERE SERIE = 'L' AND NUMERO = :N ORDER BY ORDEN, CODIGOLINEA"));
        q.bind(QStringLiteral("N"), numero);
        q.execute();
        QList<QVariantMap> r;
        while (q.next()) {
            QVariantMap fila;
            // Keys go in upper case because the tests look them up that way and QVariantMap tells
            // case apart.
            for (int i = 0; i < q.fieldCount(); ++i) fila.insert(q.fieldName(i).toUpper(), q.field(i).asVariant());
            r << fila;
        }
        q.close();
        t.commit();
        return r;
    }
    QString sello(const char* campo, int codigo)
    {
        // Series and number run together, as in L1. Joining NULL gives NULL in SQL, so an entry
        // without the stamp returns an empty string. The entry is found by code alone, so a test
        // must not repeat codes.
        return scalar(QStringLiteral("SELECT FACTURA%1SERIE || FACTURA%1NUMERO FROM LOGISTICA WHERE CODIGO = %2")
                          .arg(QString::fromLatin1(campo)).arg(codigo)).toString();
    }

    testsupport::TestDatabase database;
    TContextoSesion sesion{database.connection(), database.connection()};
    ScriptedDialogs dialogs;
    TAjustesEmpresa empresa;
};

Currency importeDe(const QVariant& v) { return ImporteDe(v); }

TEST_F(FacturacionLogistica, EntradaEstanciaYSalidaEnFacturasSucesivas)
{
    entrada(7, 7, dia(3, 1), QDate(), "50", "30");
    // Storage runs from entry to the invoice date or the exit, whichever comes first, less the
    // days already charged. From 1 to 31 March is 30; up to 15 April 45 - 30 = 15; up to the exit
    // on 20 April 50 - 45 = 5, although that invoice is dated the 25th. The entry price goes on
    // the first invoice and the exit price on the third.
    const struct {
        QDate factura, salida;
        QList<Linea> esperadas;
        int dias;
    } pasos[] = {
        {dia(3, 31), {}, {{"LOGISTICAENTRADA", "1", "50"}, {"LOGISTICABULTOS", "30", "2"}}, 30},
        {dia(4, 15), {}, {{"LOGISTICABULTOS", "15", "2"}}, 45},
        {dia(4, 25), dia(4, 20), {{"LOGISTICABULTOS", "5", "2"}, {"LOGISTICASALIDA", "1", "30"}}, 50},
        {dia(4, 30), dia(4, 20), {}, 50},   // everything invoiced: no invoice
    };
    int numero = 0;
    for (const auto& p : pasos) {
        SCOPED_TRACE(p.factura.toString(Qt::ISODate).toStdString());
        if (p.salida.isValid()) exec("UPDATE LOGISTICA SET FECHASALIDA = :S", {{"S", p.salida}});
        db::RecordSet pendientes;
        // The entry stays pending until its exit is charged, so it is listed for the first three
        // steps and gone in the fourth.
        LogisticaSinFactura(pendientes, sesion, 7, QDate(), QDate(), false, "Salida");
        EXPECT_EQ(pendientes.rowCount(), p.esperadas.isEmpty() ? 0 : 1);
        TDMFacturas dm(sesion);
        const TFacturaCreada f = FacturaMultiplesLogisticasMismaFactura(dm, {TIdLogistica{ano(), 7, 0, 7}}, false, p.factura, 0, 0, QDate());
        EXPECT_EQ(entero("SELECT DIASFACTURADOS FROM LOGISTICA"), p.dias);
        if (p.esperadas.isEmpty()) {
            EXPECT_FALSE(f.creada);
            // The empty run uses up no number: the count of invoices still equals the last number,
            // 3.
            EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURAS"), numero);
            EXPECT_TRUE(mostrados().contains("No se ha creado factura porque no hay líneas facturables."));
            continue;
        }
        ASSERT_TRUE(f.creada);
        numero = f.numero;
        EXPECT_EQ(f.serie, "L");
        const QList<QVariantMap> l = lineas(f.numero);
        ASSERT_EQ(l.size(), p.esperadas.size());
        for (int i = 0; i < l.size(); ++i) {
            EXPECT_EQ(l[i]["TIPOALBARAN"].toString(), p.esperadas[i].tipo);
            EXPECT_EQ(importeDe(l[i]["UNIDADES"]), dinero(p.esperadas[i].unidades));
            EXPECT_EQ(importeDe(l[i]["PRECIO"]), dinero(p.esperadas[i].precio));
            EXPECT_EQ(importeDe(l[i]["TIPOIVA"]), dinero("21"));
            EXPECT_EQ(l[i]["ALBNUMERO"].toInt(), 7);
        }
    }
    EXPECT_EQ(lineas(1)[0]["CONCEPTO"].toString(), QStringLiteral("Entrada bulto R7 con fecha 01/03/%1").arg(ano()));
    EXPECT_EQ(lineas(1)[1]["CONCEPTO"].toString(), QStringLiteral("30 estancia bulto R7 con fecha entrada01/03/%1").arg(ano()));
    EXPECT_EQ(lineas(3)[1]["CONCEPTO"].toString(), QStringLiteral("Salida bulto R7 con fecha 20/04/%1").arg(ano()));
    EXPECT_EQ(sello("ENTRADA", 7), "L1");
    EXPECT_EQ(sello("SALIDA", 7), "L3");
    // All three invoices charged storage, and this stamp names the latest, while the entry stamp
    // keeps the first.
    EXPECT_EQ(sello("BULTOS", 7), "L3");
    // Deleting the last invoice's lines frees the exit and storage stamps it holds.
    exec("DELETE FROM FACTURASLINEAS WHERE SERIE = 'L' AND NUMERO = 3");
    EXPECT_EQ(sello("SALIDA", 7), "");
    // This stamp belongs to invoice 1, whose lines are still there.
    EXPECT_EQ(sello("ENTRADA", 7), "L1");
}

TEST_F(FacturacionLogistica, PeriodoConSalidasYPesoMedioALaTarifaDeLaEmpresa)
{
    // In stock in June: 3000 kg for 10 days, 600 for 15, 900 for 9 and 100 for all 30: 1670 on average.
    entrada(1, 8, dia(5, 1), dia(6, 11), "10", "1", "2", "3000");
    entrada(2, 8, dia(6, 1), dia(6, 16), "20", "2", "2", "600");
    entrada(3, 8, dia(6, 21), dia(6, 30), "30", "3", "2", "900");
    entrada(4, 8, dia(5, 1), QDate(), "40", "4", "2", "100");
    entrada(5, 8, dia(6, 1), dia(7, 2), "50", "5", "2", "0");      // leaves after the period
    entrada(6, 7, dia(6, 1), dia(6, 2), "60", "6", "2", "5000");   // another customer
    // Weight times days gives 30000 + 9000 + 8100 + 3000 = 50100, and over the 30 days of June
    // 1670. The day of exit does not count, and entry 1 counts from 1 June rather than from its
    // arrival in May. Entry 5 weighs 0 and adds nothing.
    EXPECT_EQ(PesoMedioLogistica(sesion, 8, dia(6, 1), dia(6, 30)), dinero("1670"));
    // Storage is the average weight times the rate: 1670 x 0.5 = 835. With no rate stored the
    // result is 2338, which is 1670 x 1.4. That case must come first, because the UPDATE of the
    // other is not undone.
    const struct {
        const char* tarifa;
        const char* estancia;
    } tarifas[] = {{nullptr, "2338"}, {"0.5", "835"}};
    for (const auto& t : tarifas) {
        SCOPED_TRACE(t.tarifa ? t.tarifa : "defecto");
        // Deleting the lines also frees the stamps of the previous pass, so the same exits can be
        // charged again.
        exec("DELETE FROM FACTURASLINEAS");
        exec("DELETE FROM FACVENCIMIENTO");
        exec("DELETE FROM FACTURAS");
        if (t.tarifa) exec(QStringLiteral("UPDATE EMPRESAS SET LOGISTICAPRECIOESTANCIA = %1").arg(QString::fromLatin1(t.tarifa)));
        TDMFacturas dm(sesion);
        // Two entries of the customer chosen: the invoice is of the period, not of those entries.
        const QList<TFacturaCreada> hechas = FacturaMultiplesLogisticas(dm, {TIdLogistica{ano(), 4, 0, 8}, TIdLogistica{ano(), 5, 0, 8}}, 0,
                                                                        dia(7, 1), 0, 0, QDate(), dia(6, 1), dia(6, 30), 1);
        ASSERT_EQ(hechas.size(), 1);
        const QList<QVariantMap> l = lineas(hechas[0].numero);
        // Entries 1, 2 and 3 leave within June, the last on its closing day. Each brings an entry
        // line and an exit line, six in all, followed by two summary lines.
        ASSERT_EQ(l.size(), 8);
        // Even positions are entries, odd ones exits, and i / 2 + 1 is the code: positions 4 and 5
        // belong to entry 3. They carry zero units and price, so the amounts in the summaries are
        // not charged twice.
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(l[i]["TIPOALBARAN"].toString(), i % 2 ? "LOGISTICASALIDA" : "LOGISTICAENTRADA");
            EXPECT_EQ(l[i]["ALBNUMERO"].toInt(), i / 2 + 1);
            EXPECT_EQ(importeDe(l[i]["UNIDADES"]), Currency());
            EXPECT_EQ(importeDe(l[i]["PRECIO"]), Currency());
            EXPECT_EQ(l[i]["IMPRIMIBLE"].toInt(), 0);
        }
        const QString periodo = QStringLiteral("01/06/%1 hasta 30/06/%1").arg(ano());
        EXPECT_EQ(l[6]["CONCEPTO"].toString(), "Salida bultos entre " + periodo + ". Total salidas en el periodo 3");
        // (10 + 1) + (20 + 2) + (30 + 3) = 66.
        EXPECT_EQ(importeDe(l[6]["PRECIO"]), dinero("66"));   // entry and exit prices of the three
        EXPECT_EQ(l[7]["TIPOALBARAN"].toString(), "LOGISTICABULTOS");
        EXPECT_TRUE(l[7]["CONCEPTO"].toString().startsWith("Estancia bultos entre " + periodo + ". Peso medio en el periodo 1670"));
        EXPECT_EQ(importeDe(l[7]["PRECIO"]), dinero(t.estancia));
        EXPECT_EQ(sello("SALIDA", 2), QStringLiteral("L%1").arg(hechas[0].numero));
        // Entry 5 was among the chosen ones, but it leaves on 2 July, so its exit is still to be
        // charged.
        EXPECT_EQ(sello("SALIDA", 5), "");
    }
}

TEST_F(FacturacionLogistica, GruposPorClienteConsecutivos)
{
    entrada(1, 7, dia(3, 1), dia(3, 5), "10", "1");
    entrada(2, 8, dia(3, 1), dia(3, 5), "20", "2");
    entrada(3, 7, dia(3, 2), dia(3, 5), "30", "3");
    // Grouping joins neighbours of the same customer and does not sort: 7, 8, 7 gives three
    // invoices, two of them for customer 7.
    const QList<TIdLogistica> lista{{ano(), 1, 0, 7}, {ano(), 2, 0, 8}, {ano(), 3, 0, 7}};
    TDMFacturas dm(sesion);
    // With 1 as third argument this list yields no invoice and stores none, so the next call can
    // still charge all three entries.
    EXPECT_TRUE(FacturaMultiplesLogisticas(dm, lista, 1, dia(3, 10), 0, 0, QDate(), QDate(), QDate(), 0).isEmpty());
    EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURAS"), 0);
    EXPECT_EQ(FacturaMultiplesLogisticas(dm, lista, 0, dia(3, 10), 0, 0, QDate(), QDate(), QDate(), 0).size(), 3);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURAS WHERE CLICODIGO = 7"), 2);
    // Entry 3: entry 30, 3 days at 2, exit 3; plus 21 % VAT.
    EXPECT_EQ(scalar("SELECT TOTAL FROM FACTURAS WHERE NUMERO = 3").value<Currency>(), dinero("47.19"));
    db::RecordSet pendientes;
    // Customer 0 means no filter by customer. The three entries were charged up to their exits, so
    // nothing is pending.
    LogisticaSinFactura(pendientes, sesion, 0, QDate(), QDate(), false, "Salida");
    EXPECT_EQ(pendientes.rowCount(), 0);
}

TEST_F(FacturacionLogistica, SeleccionConSusFacturas)
{
    entrada(1, 7, dia(3, 1), QDate(), "10", "1");
    entrada(2, 7, dia(3, 1), dia(3, 20), "20", "2");
    entrada(3, 8, dia(4, 1), dia(4, 20), "30", "3");
    TDMFacturas dm(sesion);
    // Charges entry 1 its arrival and 9 days of storage. It has not left, so it remains in the
    // list, now with invoice codes.
    ASSERT_TRUE(FacturaMultiplesLogisticasMismaFactura(dm, {TIdLogistica{ano(), 1, 0, 7}}, false, dia(3, 10), 0, 0, QDate()).creada);
    db::RecordSet r;
    // The range counts only when fechas is true, and then for the date that tipo names. By exit,
    // March holds just entry 2, since 1 has not left and 3 leaves in April; by entry it holds 1
    // and 2.
    const struct {
        int cliente;
        bool fechas;
        const char* tipo;
        int cuantos;
    } casos[] = {{0, false, "Salida", 3}, {7, false, "Salida", 2}, {0, true, "Salida", 1}, {0, true, "Entrada", 2}};
    for (const auto& c : casos) {
        LogisticaSinFactura(r, sesion, c.cliente, dia(3, 1), dia(3, 31), c.fechas, c.tipo);
        EXPECT_EQ(r.rowCount(), c.cuantos) << c.cliente << c.fechas << c.tipo;
    }
    LogisticaSinFactura(r, sesion, 7, QDate(), QDate(), false, "Salida");
    ASSERT_EQ(r.rowCount(), 2);
    EXPECT_EQ(r.valueAt(0, r.fieldIndex("NOMBRE")).toString(), "Siete");
    EXPECT_EQ(r.valueAt(0, r.fieldIndex("REFCLIENTE")).toString(), "R1");
    EXPECT_EQ(r.valueAt(0, r.fieldIndex("FACTURAENTRADA")).toString(), QStringLiteral("L-%1-0001").arg(ano()));
    EXPECT_EQ(r.valueAt(0, r.fieldIndex("FACTURABULTOS")).toString(), QStringLiteral("L-%1-0001").arg(ano()));
    // The exit of entry 1 is still uncharged, and entry 2, in the next row, has been on no
    // invoice.
    EXPECT_TRUE(r.valueAt(0, r.fieldIndex("FACTURASALIDA")).isNull());
    EXPECT_TRUE(r.valueAt(1, r.fieldIndex("FACTURAENTRADA")).isNull());
}

TEST_F(FacturacionLogistica, FacturadaMientrasTantoRechazaLaFacturaEntera)
{
    entrada(1, 7, dia(3, 1), dia(3, 11), "10", "1");
    entrada(2, 7, dia(3, 1), dia(3, 11), "20", "2");
    // A second connection to the same database, so its changes are made outside the session's own
    // connection.
    db::Connection otra;
    otra.open(database.params());
    // The other user charges either ten days of storage or the exit. Each alone must be enough to
    // reject the invoice.
    const struct {
        const char* otroUsuario;
    } casos[] = {{"UPDATE LOGISTICA SET DIASFACTURADOS = 10 WHERE CODIGO = 2"},
                 {"INSERT INTO FACTURASLINEAS (EMPRESA, ANO, SERIE, NUMERO, CODIGOLINEA, TIPOALBARAN, ALBANO, ALBNUMERO) "
                  "VALUES (1, %1, 'X', 1, 1, 'LOGISTICASALIDA', %1, 2)"}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.otroUsuario);
        exec("DELETE FROM FACTURASLINEAS");
        exec("DELETE FROM FACTURAS");
        // Reset by hand, because the first case changes the days without any invoice line whose
        // deletion could undo it.
        exec("UPDATE LOGISTICA SET DIASFACTURADOS = 0");
        // The other user's line gets its invoice header beforehand; the UPDATE case needs none.
        if (QString::fromLatin1(c.otroUsuario).startsWith("INSERT"))
            exec(QStringLiteral("INSERT INTO FACTURAS (EMPRESA, ANO, SERIE, NUMERO) VALUES (1, %1, 'X', 1)").arg(ano()));
        // Without this, the message of the first case could satisfy the check of the second.
        dialogs.shown.clear();
        // A new module for each case: destroying it drops its signal connection, so one case's
        // interference does not run in the next.
        TDMFacturas dm(sesion);
        // Entry 2 is read first; as the customer is set, another user invoices part of it.
        QObject::connect(&dm, &TDMFacturas::CambiaCliente, [&] { testsupport::exec(otra, QString::fromLatin1(c.otroUsuario).arg(ano())); });
        const TFacturaCreada f = FacturaMultiplesLogisticasMismaFactura(dm, {TIdLogistica{ano(), 2, 0, 7}, TIdLogistica{ano(), 1, 0, 7}},
                                                                        false, dia(3, 20), 0, 0, QDate());
        EXPECT_FALSE(f.creada);
        EXPECT_TRUE(mostrados().contains(QStringLiteral("La entrada de logística %1/2 ha sido facturada en otra factura.").arg(ano())));
        EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURAS WHERE SERIE = 'L'"), 0);
        // Entry 1 had no conflict, yet it gets neither days nor stamp: the invoice is stored whole
        // or not at all.
        EXPECT_EQ(entero("SELECT DIASFACTURADOS FROM LOGISTICA WHERE CODIGO = 1"), 0);
        EXPECT_EQ(sello("ENTRADA", 1), "");
    }
}

TEST_F(FacturacionLogistica, NumeroTomadoPorOtroUsuarioSellaElNumeroFinal)
{
    entrada(1, 7, dia(3, 1), dia(3, 11), "10", "1");
    db::Connection otra;
    otra.open(database.params());
    TDMFacturas dm(sesion);
    // The signal comes while the invoice is being prepared and before it is stored, so number 1 of
    // series L is taken in between.
    QObject::connect(&dm, &TDMFacturas::CambiaCliente, [&] {
        testsupport::exec(otra, QStringLiteral("INSERT INTO FACTURAS (EMPRESA, ANO, SERIE, NUMERO, FECHA) VALUES (1, %1, 'L', 1, :F)").arg(ano()),
                          {{"F", QDateTime(dia(3, 1), QTime(0, 0))}});
    });
    const TFacturaCreada f = FacturaMultiplesLogisticasMismaFactura(dm, {TIdLogistica{ano(), 1, 0, 7}}, false, dia(3, 20), 0, 0, QDate());
    ASSERT_TRUE(f.creada);
    EXPECT_EQ(f.numero, 2);
    // The stamps must follow the number the invoice finally got, since L1 now belongs to the other
    // user's invoice.
    EXPECT_EQ(sello("ENTRADA", 1), "L2");
    EXPECT_EQ(sello("SALIDA", 1), "L2");
    // From 1 to 11 March is ten days: the exit ends the count before the invoice date of the 20th.
    EXPECT_EQ(entero("SELECT DIASFACTURADOS FROM LOGISTICA"), 10);
}

} // namespace
