// Invoicing of vehicle repairs over real databases: the lines of the repairs, the summary lines,
// the stamps written with the invoice, repairs already invoiced (also by another user meanwhile)
// and a number taken by another user.
#include <gtest/gtest.h>

#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "core/tests/ScriptedDialogs.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "sales/DModFacturas.h"
#include "testsupport/TestDatabase.h"
#include "base/Reloj.h"

namespace {

// Amounts are written as text and parsed to Currency, so comparisons stay exact and free of binary
// rounding. The parse result is dereferenced unchecked, so pass only well-formed literals such as
// "1.5".
Currency dinero(const char* s) { return *Currency::parse(s); }

class FacturasReparacion : public ::testing::Test {
protected:
    // The settings in memory and the rows inserted here must agree: company 1, customer 4 and
    // payment method 3 are the keys the tests later expect on the invoice. The fixture is rebuilt
    // for each test, so numbering starts from an empty FACTURAS table.
    void SetUp() override
    {
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (1, 'Principal')");
        empresa.EmpresaCodigo = 1;
        empresa.EmpresaClientesEmpresa = 1;
        // The company rate equals the rate of most repair lines, but "Mano de obra" carries 10.
        // That line shows whether the invoice keeps the rate of the repair line or falls back to
        // this one.
        empresa.TipoIVA = Currency::fromInt(21);
        empresa.TipoImpuesto = 1;
        empresa.EmpresaDecimalesCalculos = 2;
        // The two series differ on purpose: the helpers read only series A, so an invoice created
        // under T would be missed and the tests would fail.
        empresa.EmpresaSerieTransporte = QStringLiteral("A");
        empresa.EmpresaSerieTransitario = QStringLiteral("T");
        sesion.EstableceEmpresa(empresa);
        exec("INSERT INTO FORMAPAGO (EMPRESA, CODIGO, NOMBRE, DIASVENCIMIENTO) VALUES (1, 3, 'Transferencia', 30)");
        exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, RAZONSOCIAL, CODFORMAPAGO) VALUES (1, 4, 'Transportes Ribera', 3)");
        // Repair 15: two lines at 21 % and one at 10 %; repair 16: one line at 21 %.
        reparacion(15, QDate(ano(), 2, 3), {{"Cambio de aceite", "2", "60", "21"}, {"Filtro", "1", "30", "21"},
                                            {"Mano de obra", "1.5", "20", "10"}});
        reparacion(16, QDate(ano(), 2, 9), {{"Neumático", "1", "150", "21"}});
    }
    // Quantity, price and rate are text because they are spliced unquoted into the SQL, so they
    // need a decimal point, not a comma. The concept is bound as a parameter instead, since it can
    // hold accented letters.
    struct Linea { const char *concepto, *cantidad, *precio, *iva; };
    // Inserts the header first and then its lines, numbered from 1 in list order. The owner is
    // fixed to customer 4, so repairs created here can share one invoice.
    void reparacion(int codigo, const QDate& entrada, const QList<Linea>& lineas)
    {
        exec(QStringLiteral("INSERT INTO REPARACIONES (EMPRESA, ANO, CODIGO, PROPIETARIO, FECHAENTRADA) VALUES (1, %1, %2, 4, :F)")
                 .arg(ano()).arg(codigo),
             {{"F", entrada}});
        int n = 0;
        for (const Linea& l : lineas)
            exec(QStringLiteral("INSERT INTO REPARACIONESLINEAS (EMPRESA, ANO, CODIGO, LINEA, CONCEPTO, CANTIDAD, PRECIO, TIPOIVA) "
                                "VALUES (1, %1, %2, %3, :C, %4, %5, %6)")
                     .arg(ano()).arg(codigo).arg(++n).arg(QString::fromLatin1(l.cantidad), QString::fromLatin1(l.precio),
                                                         QString::fromLatin1(l.iva)),
                 {{"C", QString::fromUtf8(l.concepto)}});
    }
    void exec(const QString& sql, const QVariantMap& p = {}) { testsupport::exec(database.connection(), sql, p); }
    void exec(const char* sql) { exec(QString::fromUtf8(sql)); }
    QVariant scalar(const QString& sql) { return testsupport::scalar(database.connection(), sql); }
    int entero(const QString& sql) { return scalar(sql).toInt(); }
    Currency suma(const QString& sql) { return scalar(sql).value<Currency>(); }
    static int ano() { return reloj::hoy().year(); }
    // The key pairs the year as text with the code as a number. The order given here is the order
    // in which the tests expect lines and notices.
    static QList<TIdReparacion> ids(std::initializer_list<int> codigos)
    {
        QList<TIdReparacion> r;
        for (int c : codigos) r << TIdReparacion{QString::number(ano()), c};
        return r;
    }
    // Runs the operation under test with fixed dates and leaves only the repairs, the level of
    // detail and the single concept open. The 15 March date is the one checked later in FECHA.
    bool factura(TDMFacturas& dm, const QList<TIdReparacion>& r, const QString& detalle = QStringLiteral("detallado"), bool unico = false)
    {
        return dm.FacturaMultiplesReparacionesMismaFactura(r, detalle, unico, QDate(ano(), 3, 15), 0, 0, QDate(ano(), 4, 30));
    }
    // The pending message is a separate channel from the dialogs: the tests expect the final
    // outcome here and the notices about individual repairs in mostrados().
    QString pendiente() const { return MensajePendienteActual().texto; }
    QStringList mostrados() const
    {
        QStringList t;
        for (const auto& s : dialogs.shown) t << s.text;
        return t;
    }
    // Reads the lines of one series A invoice in a transaction of its own, started on each call
    // after the save has ended. Sorting by ORDEN and then CODIGOLINEA gives a stable order, which
    // the tests need because they compare by index.
    QList<QVariantMap> lineas(int numero)
    {
        db::Transaction t(database.connection());
        t.start();
        db::Query q(t, QStringLiteral("SELECT CONCEPTO, UNIDADES, PRECIO, TIPOIVA, DESCUENTO, IMPRIMIBLE, TIPOALBARAN, ALBANO, "
                                      "ALBSERIE, ALBNUMERO, ALBFECHA FROM FACTURASLINEAS WHERE EMPRESA = 1 AND SERIE = 'A' "
                                      "AND NUMERO = :N ORDER BY ORDEN, CODIGOLINEA"));
        q.bind(QStringLiteral("N"), numero);
        q.execute();
        QList<QVariantMap> r;
        while (q.next()) {
            QVariantMap fila;
            // Upper-case keys make lookups independent of the case in which the driver reports
            // column names. A mistyped key gives an invalid QVariant rather than an error.
            for (int i = 0; i < q.fieldCount(); ++i) fila.insert(q.fieldName(i).toUpper(), q.field(i).asVariant());
            r << fila;
        }
        q.close();
        t.commit();
        return r;
    }
    // In SQL, joining text with a null gives null, so a repair missing any of the three stamp
    // fields yields an empty string. Filtering by code alone is enough because the fixture creates
    // each code once.
    QString sello(int codigo)
    {
        return scalar(QStringLiteral("SELECT FACTURASERIE || '/' || FACTURAANO || '/' || FACTURANUMERO FROM REPARACIONES "
                                     "WHERE CODIGO = %1").arg(codigo)).toString();
    }
    QString selloEsperado(int numero) const { return QStringLiteral("A/%1/%2").arg(ano()).arg(numero); }
    // Counts cannot be negative, so a sum of zero proves that both tables are empty.
    int facturasYLineas() { return entero("SELECT COUNT(*) FROM FACTURAS") + entero("SELECT COUNT(*) FROM FACTURASLINEAS"); }

    // Must stay declared before the session: members are built in declaration order and the
    // session takes its connection from here. Destruction runs in reverse, so the connection
    // outlives the session.
    testsupport::TestDatabase database;
    TContextoSesion sesion{database.connection(), database.connection()};
    ScriptedDialogs dialogs;
    TAjustesEmpresa empresa;
};

TEST_F(FacturasReparacion, DetalladaConSusLineasYSellos)
{
    TDMFacturas dm(sesion);
    ASSERT_TRUE(factura(dm, ids({15, 16}))) << mostrados().join("|").toStdString() << "#" << pendiente().toStdString();
    EXPECT_TRUE(mostrados().isEmpty());
    ASSERT_EQ(entero("SELECT COUNT(*) FROM FACTURAS"), 1);
    EXPECT_EQ(scalar("SELECT SERIE || '/' || NUMERO || '/' || CLICODIGO || '/' || FORMAPAGO FROM FACTURAS").toString(), "A/1/4/3");
    EXPECT_EQ(scalar("SELECT FECHA FROM FACTURAS").toDateTime().date(), QDate(ano(), 3, 15));
    // 21 %: 120 + 30 + 150 = 300 (VAT 63); 10 %: 30 (VAT 3).
    EXPECT_EQ(suma("SELECT BASEIMPONIBLE FROM FACTURAS"), dinero("330"));
    EXPECT_EQ(suma("SELECT TOTAL FROM FACTURAS"), dinero("396"));
    // The due amounts are summed, so the check holds for any number of instalments as long as
    // together they equal the invoice total.
    EXPECT_EQ(suma("SELECT SUM(IMPORTE) FROM FACVENCIMIENTO WHERE FACSERIE = 'A' AND FACNUMERO = 1"), dinero("396"));

    // Lines follow the order of the requested repairs and, within each one, their own line order.
    // Code and entry date repeat because every invoice line points back to its repair.
    const struct { const char *concepto, *unidades, *precio, *iva; int codigo; QDate entrada; } esperadas[] = {
        {"Cambio de aceite", "2", "60", "21", 15, QDate(ano(), 2, 3)},
        {"Filtro", "1", "30", "21", 15, QDate(ano(), 2, 3)},
        {"Mano de obra", "1.5", "20", "10", 15, QDate(ano(), 2, 3)},
        {"Neumático", "1", "150", "21", 16, QDate(ano(), 2, 9)},
    };
    const QList<QVariantMap> l = lineas(1);
    ASSERT_EQ(l.size(), int(std::size(esperadas)));
    for (int i = 0; i < l.size(); ++i) {
        SCOPED_TRACE(esperadas[i].concepto);
        EXPECT_EQ(l[i]["CONCEPTO"].toString(), QString::fromUtf8(esperadas[i].concepto));
        EXPECT_EQ(ImporteDe(l[i]["UNIDADES"]), dinero(esperadas[i].unidades));
        EXPECT_EQ(ImporteDe(l[i]["PRECIO"]), dinero(esperadas[i].precio));
        EXPECT_EQ(ImporteDe(l[i]["TIPOIVA"]), dinero(esperadas[i].iva));
        EXPECT_EQ(ImporteDe(l[i]["DESCUENTO"]), Currency());
        EXPECT_EQ(l[i]["TIPOALBARAN"].toString(), "REPARACION");
        EXPECT_EQ(l[i]["ALBANO"].toInt(), ano());
        EXPECT_EQ(l[i]["ALBNUMERO"].toInt(), esperadas[i].codigo);
        // A repair has no series of its own, so both null and an empty text are accepted.
        EXPECT_TRUE(l[i]["ALBSERIE"].isNull() || l[i]["ALBSERIE"].toString().isEmpty());
        EXPECT_EQ(l[i]["ALBFECHA"].toDateTime().date(), esperadas[i].entrada);
    }
    EXPECT_EQ(sello(15), selloEsperado(1));
    EXPECT_EQ(sello(16), selloEsperado(1));

    // A second run finds nothing left to invoice.
    EXPECT_FALSE(factura(dm, ids({15, 16})));
    // One notice per repair, in the order requested, with the code padded to five digits: 15
    // becomes 00015.
    EXPECT_EQ(mostrados(), (QStringList{QStringLiteral("La Reparacion %1/00015 ya está completamente facturada").arg(ano()),
                                        QStringLiteral("La Reparacion %1/00016 ya está completamente facturada").arg(ano())}));
    EXPECT_EQ(pendiente(), "No se ha creado factura porque no hay líneas facturables.");
    EXPECT_EQ(facturasYLineas(), 1 + 4);
    EXPECT_EQ(sello(15), selloEsperado(1));
}

TEST_F(FacturasReparacion, UnaYaFacturadaSeDejaFuera)
{
    // All three stamp fields are filled, otherwise sello() would return an empty text. No invoice
    // row is added, and the stamp uses series B, so number 1 of series A is still free.
    exec(QStringLiteral("UPDATE REPARACIONES SET FACTURASERIE = 'B', FACTURAANO = '%1', FACTURANUMERO = 40 WHERE CODIGO = 15").arg(ano()));
    TDMFacturas dm(sesion);
    // A repair already stamped when it is read is skipped with a notice and the rest is still
    // invoiced, unlike one stamped during the run, which makes the whole call fail.
    ASSERT_TRUE(factura(dm, ids({15, 16})));
    EXPECT_EQ(mostrados(), QStringList{QStringLiteral("La Reparacion %1/00015 ya está completamente facturada").arg(ano())});
    ASSERT_EQ(lineas(1).size(), 1);
    EXPECT_EQ(lineas(1).front()["CONCEPTO"].toString(), QStringLiteral("Neumático"));
    EXPECT_EQ(sello(15), QStringLiteral("B/%1/40").arg(ano()));
    EXPECT_EQ(sello(16), selloEsperado(1));
}

// The single concept keeps the lines at zero units, not printed, and appends four summary
// lines, one per bracket slot.
TEST_F(FacturasReparacion, ConceptoUnicoCuatroTramos)
{
    TDMFacturas dm(sesion);
    ASSERT_TRUE(factura(dm, ids({15, 16}), QStringLiteral("detallado"), true));
    const QList<QVariantMap> l = lineas(1);
    ASSERT_EQ(l.size(), 4 + 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(ImporteDe(l[i]["UNIDADES"]), Currency());
        EXPECT_EQ(l[i]["IMPRIMIBLE"].toInt(), 0);
    }
    // Prices are the net bases per rate: 120 + 30 + 150 = 300 at 21 % and 1.5 x 20 = 30 at 10 %.
    // Unused slots still produce a line, with price and rate zero.
    const struct { const char *precio, *iva; } resumen[] = {{"300", "21"}, {"30", "10"}, {"0", "0"}, {"0", "0"}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(l[4 + i]["CONCEPTO"].toString(), "Servicios ofrecidos");
        EXPECT_EQ(ImporteDe(l[4 + i]["UNIDADES"]), dinero("1"));
        EXPECT_EQ(ImporteDe(l[4 + i]["PRECIO"]), dinero(resumen[i].precio));
        EXPECT_EQ(ImporteDe(l[4 + i]["TIPOIVA"]), dinero(resumen[i].iva));
    }
    // Same total as the detailed invoice: 300 + 63 + 30 + 3 = 396. The original lines have zero
    // units, so they add nothing and the amounts are not counted twice.
    EXPECT_EQ(suma("SELECT TOTAL FROM FACTURAS"), dinero("396"));
    EXPECT_EQ(sello(15), selloEsperado(1));
    EXPECT_EQ(sello(16), selloEsperado(1));
}

// Without detailed lines there is nothing to invoice: no invoice, no stamp.
TEST_F(FacturasReparacion, SinLineasNoHayFactura)
{
    // Both modes are tried because the single concept must not add its summary lines when there
    // are no repair lines to summarise.
    for (bool unico : {false, true}) {
        SCOPED_TRACE(unico);
        TDMFacturas dm(sesion);
        EXPECT_FALSE(factura(dm, ids({15}), QString(), unico));
        EXPECT_EQ(pendiente(), "No se ha creado factura porque no hay líneas facturables.");
        EXPECT_EQ(facturasYLineas(), 0);
        EXPECT_TRUE(scalar("SELECT FACTURANUMERO FROM REPARACIONES WHERE CODIGO = 15").isNull());
    }
}

TEST_F(FacturasReparacion, OtroUsuarioTomoElNumero)
{
    db::Connection otra;
    otra.open(database.params());
    TDMFacturas dm(sesion);
    // The signal is emitted while the invoice is being built, which lets the test act as another
    // user at that moment through a second connection. The lambda holds that connection by
    // reference, so it is declared before the module and outlives it.
    QObject::connect(&dm, &TDMFacturas::CambiaCliente, [&] {
        testsupport::exec(otra, QStringLiteral("INSERT INTO FACTURAS (EMPRESA, ANO, SERIE, NUMERO, FECHA) VALUES (1, %1, 'A', 1, :F)")
                                    .arg(ano()),
                          {{"F", QDateTime(QDate(ano(), 3, 1), QTime(0, 0))}});
    });
    ASSERT_TRUE(factura(dm, ids({15, 16})));
    EXPECT_EQ(pendiente(), "El número de factura ha sido modificado porque otro usuario lo ha utilizado.");
    EXPECT_EQ(lineas(2).size(), 4);
    // The filter is needed because the table now also holds the other user's invoice, number 1.
    // The stamps must carry the final number 2, not the one first proposed.
    EXPECT_EQ(suma("SELECT TOTAL FROM FACTURAS WHERE NUMERO = 2"), dinero("396"));
    EXPECT_EQ(sello(15), selloEsperado(2));
    EXPECT_EQ(sello(16), selloEsperado(2));
    // The stamps of a later plain save of another invoice are not taken along.
    EXPECT_FALSE(dm.AntesDeConfirmar);
}

// A repair another user invoiced while this invoice was being built (after it was read)
// refuses the whole save.
TEST_F(FacturasReparacion, FacturadaMientrasTantoNoSeFacturaDosVeces)
{
    for (bool unico : {false, true}) {
        SCOPED_TRACE(unico);
        dialogs.shown.clear();
        // The previous pass leaves repair 15 stamped B/5. Without this reset the second pass would
        // find it invoiced on reading, skip it and invoice repair 16 alone, which is a different
        // case.
        exec("UPDATE REPARACIONES SET FACTURASERIE = NULL, FACTURAANO = NULL, FACTURANUMERO = NULL");
        db::Connection otra;
        otra.open(database.params());
        TDMFacturas dm(sesion);
        QObject::connect(&dm, &TDMFacturas::CambiaCliente, [&] {
            testsupport::exec(otra, QStringLiteral("UPDATE REPARACIONES SET FACTURASERIE = 'B', FACTURAANO = '%1', FACTURANUMERO = 5 "
                                                   "WHERE CODIGO = 15").arg(ano()));
        });
        EXPECT_FALSE(factura(dm, ids({15, 16}), QStringLiteral("detallado"), unico));
        EXPECT_EQ(mostrados(), QStringList{QStringLiteral("La Reparacion %1/00015 ya está completamente facturada").arg(ano())});
        EXPECT_EQ(facturasYLineas(), 0);
        // Repair 16 was free, yet it must stay unstamped: the stamps and the invoice are saved
        // together or not at all.
        EXPECT_TRUE(scalar("SELECT FACTURANUMERO FROM REPARACIONES WHERE CODIGO = 16").isNull());
        EXPECT_EQ(sello(15), QStringLiteral("B/%1/5").arg(ano()));
    }
}

// A database error while saving is told and leaves nothing written: no invoice, no stamp.
TEST_F(FacturasReparacion, UnErrorDeLaBaseDeDatosNoDejaNada)
{
    exec("CREATE EXCEPTION E_TALLER_CERRADO 'Taller cerrado'");
    // Any update of a repair now fails, so the save breaks when it writes the stamps. The
    // exception has to exist before the trigger that names it.
    exec("CREATE TRIGGER REPARACIONES_CERRADO FOR REPARACIONES BEFORE UPDATE AS BEGIN EXCEPTION E_TALLER_CERRADO; END");
    TDMFacturas dm(sesion);
    EXPECT_FALSE(factura(dm, ids({15, 16})));
    ASSERT_EQ(mostrados().size(), 1);
    // Only the start and the inner text are compared, because the database may add details of its
    // own around the message.
    EXPECT_TRUE(mostrados().front().startsWith(QStringLiteral("Ha ocurrido un error:\r\n"))) << mostrados().front().toStdString();
    EXPECT_TRUE(mostrados().front().contains(QStringLiteral("Taller cerrado")));
    EXPECT_EQ(facturasYLineas(), 0);
    // Due dates are checked separately because facturasYLineas() does not count them.
    EXPECT_EQ(entero("SELECT COUNT(*) FROM FACVENCIMIENTO"), 0);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM REPARACIONES WHERE FACTURANUMERO IS NOT NULL"), 0);
}

} // namespace
