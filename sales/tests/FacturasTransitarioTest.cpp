// Invoicing of forwarding files over real databases: the lines of a file and its declarations,
// the folded kinds, the stamps written with the invoice, files already invoiced and a number
// taken by another user meanwhile.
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

// The text must be a valid amount, because the parse result is dereferenced without looking at
// whether it holds a value.
Currency dinero(const char* s) { return *Currency::parse(s); }

// One expected invoice line. The amounts stay as text until dinero() turns them into Currency, so
// "90" and "90.0000" compare equal. A suplido of 1 marks a disbursement, and tipo also tells the
// checks whether the line's source is file 7 or declaration 3.
struct LineaEsperada {
    QString concepto;
    const char* precio;
    const char* iva;
    int suplido;
    QString tipo;
};

// GoogleTest builds a new fixture for each test, so the database and session members start afresh
// and SetUp seeds the same file 7 each time. The tests then invoice through factura() and read the
// result back with SQL rather than from the module.
class FacturasTransitario : public ::testing::Test {
protected:
    void SetUp() override
    {
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (1, 'Principal')");
        // The settings are filled in before the session receives them. A test that changes one
        // later hands them over again with EstableceEmpresa.
        empresa.EmpresaCodigo = 1;
        empresa.EmpresaClientesEmpresa = 1;
        empresa.TipoIVA = Currency::fromInt(21);
        empresa.TipoImpuesto = 1;
        empresa.EmpresaDecimalesCalculos = 2;
        // The two series differ on purpose: invoices of files must come out in T, even when they
        // also carry transport trips.
        empresa.EmpresaSerieTransporte = QStringLiteral("A");
        empresa.EmpresaSerieTransitario = QStringLiteral("T");
        sesion.EstableceEmpresa(empresa);
        exec("INSERT INTO FORMAPAGO (EMPRESA, CODIGO, NOMBRE, DIASVENCIMIENTO) VALUES (1, 3, 'Transferencia', 30)");
        // Payment form 3 on the customer is where the 3 in the expected header "T/1/8/3" comes
        // from.
        exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, RAZONSOCIAL, CODFORMAPAGO) VALUES (1, 8, 'Navieras del Sur', 3)");
        // File 7: freight 100 dollars at 0.9, FOB charges (docs 0: no line), two other concepts.
        exec(QStringLiteral("INSERT INTO TRANSITARIO (EMPRESA, ANO, CODIGO, CLIENTE, FECHA, FLETE, FLETEENDOLARES, FLETECAMBIO, "
                            "THC, THCIVA, DOCS, DOCSIVA, LIMPIEZA, LIMPIEZAIVA, CONTROLPRECINTO, CONTROLPRECINTOIVA) "
                            "VALUES (1, '%1', 7, 8, :F, 100, 'True', 0.9, 50, 21, 0, 21, 30, 0, 20, 21)").arg(ano()),
             {{"F", fechaFichero()}});
        exec(QStringLiteral("INSERT INTO TRANSITARIOVARIOS (EMPRESA, TRANSITARIOANO, TRANSITARIOCODIGO, CODIGO, VARIOSTEXTO, "
                            "VARIOSIMPORTE, TIPOIVA) VALUES (1, '%1', 7, 1, 'Camion', 200, 21)").arg(ano()));
        // A concept with amount 0 still gets its own invoice line, unlike the fixed DOCS charge at
        // 0, which gets none.
        exec(QStringLiteral("INSERT INTO TRANSITARIOVARIOS (EMPRESA, TRANSITARIOANO, TRANSITARIOCODIGO, CODIGO, VARIOSTEXTO, "
                            "VARIOSIMPORTE, TIPOIVA) VALUES (1, '%1', 7, 2, 'Extra', 0, 21)").arg(ano()));
        // Declaration 3 linked to it (duty 50 and customs VAT 21 paid for the customer); 4 is not.
        for (int dua : {3, 4})
            exec(QStringLiteral("INSERT INTO DUAS (EMPRESA, ANO, CODIGO, CLIENTE, FECHA, ARANCEL, SOLICITO, SOLICITOIVA, "
                                "IMPORTE, IMPORTEIVA, IMPUESTOIVA) VALUES (1, '%1', %2, 8, :F, 50, 0, 21, 100, 21, 21)")
                     .arg(ano()).arg(dua),
                 {{"F", QDateTime(QDate(ano(), 3, 1), QTime(0, 0))}});
        // This link is the only thing that sets declaration 3 apart from 4, so it decides which of
        // the two is billed and stamped.
        exec(QStringLiteral("INSERT INTO TRANSITARIODUAS (EMPRESA, DUAANO, DUACODIGO, TRANSITARIOANO, TRANSITARIOCODIGO) "
                            "VALUES (1, '%1', 3, '%1', 7)").arg(ano()));
        // The inspection (40 at 21 %) and the extra charge below (10 at 0 %) hang from the
        // declaration, not from the file, so their lines carry the D prefix.
        exec(QStringLiteral("INSERT INTO INSPECCIONES (EMPRESA, DUAANO, DUACODIGO, CODIGO, INSPECCIONNOMBRE, IMPORTE, TIPOIVA) "
                            "VALUES (1, '%1', 3, 1, 'Inspeccion', 40, 21)").arg(ano()));
        exec(QStringLiteral("INSERT INTO DUASVARIOS (EMPRESA, DUAANO, DUACODIGO, CODIGO, VARIOSTEXTO, VARIOSIMPORTE, TIPOIVA) "
                            "VALUES (1, '%1', 3, 1, 'Tasa', 10, 0)").arg(ano()));
    }
    void exec(const QString& sql, const QVariantMap& p = {}) { testsupport::exec(database.connection(), sql, p); }
    void exec(const char* sql) { exec(QString::fromUtf8(sql)); }
    QVariant scalar(const QString& sql) { return testsupport::scalar(database.connection(), sql); }
    int entero(const QString& sql) { return scalar(sql).toInt(); }
    // A variant that cannot be converted to Currency yields a default Currency, so a missing row
    // or a NULL would read as zero here.
    Currency suma(const QString& sql) { return scalar(sql).value<Currency>(); }
    // Seeded dates, document years and expected texts are all built from the current year, so they
    // agree with one another whenever the tests run.
    static int ano() { return reloj::hoy().year(); }
    // The file (10 March), the declaration (1 March) and the invoice (15 March) have different
    // dates, so a line that took the wrong one is noticed.
    static QDateTime fechaFichero() { return QDateTime(QDate(ano(), 3, 10), QTime(0, 0)); }
    QList<TTransitario> fichero(int codigo) const { return {TTransitario{QString::number(ano()), codigo}}; }
    // Returns what the module returns: true when an invoice was created. By default it asks for a
    // detailed invoice without the single concept, and the same 15 March is passed for both date
    // arguments.
    bool factura(TDMFacturas& dm, const QList<TTransitario>& t, int tipo = TDMFacturas::FacturacionDetallada, bool unico = false)
    {
        const QDate fecha(ano(), 3, 15);
        return dm.FacturaMultiplesTransitatiosMismaFactura(t, tipo, unico, fecha, 0, 0, fecha);
    }
    // The pending message is separate from the dialogs listed by mostrados(); a refused file
    // leaves one text in each.
    QString pendiente() const { return MensajePendienteActual().texto; }
    QStringList mostrados() const
    {
        QStringList t;
        for (const auto& s : dialogs.shown) t << s.text;
        return t;
    }
    // The stored lines of invoice T/numero in order.
    QList<QVariantMap> lineas(int numero)
    {
        db::Transaction t(database.connection());
        t.start();
        // CODIGOLINEA settles ties in ORDEN, so comparisons by position are stable. The year is
        // not filtered, which is enough while a test keeps its T invoices within one year.
        db::Query q(t, QStringLiteral("SELECT CONCEPTO, UNIDADES, PRECIO, TIPOIVA, SUPLIDO, IMPRIMIBLE, TIPOALBARAN, ALBANO, "
                                      "ALBSERIE, ALBNUMERO, ALBFECHA FROM FACTURASLINEAS WHERE EMPRESA = 1 AND SERIE = 'T' "
                                      "AND NUMERO = :N ORDER BY ORDEN, CODIGOLINEA"));
        q.bind(QStringLiteral("N"), numero);
        q.execute();
        QList<QVariantMap> r;
        while (q.next()) {
            QVariantMap fila;
            // Keys are put in upper case so that lookups such as "CONCEPTO" do not depend on how
            // the driver reports names. Values are copied into the map before the query closes, so
            // the rows outlive the transaction.
            for (int i = 0; i < q.fieldCount(); ++i) fila.insert(q.fieldName(i).toUpper(), q.field(i).asVariant());
            r << fila;
        }
        q.close();
        t.commit();
        return r;
    }
    // The code goes unpadded in line concepts ("T<year>/7"), whereas the messages shown to the
    // user pad it to five digits ("00007").
    QString prefijoT() const { return QStringLiteral("T%1/7").arg(ano()); }
    QString prefijoD() const { return QStringLiteral("D%1/3").arg(ano()); }
    // The eleven lines that file 7 gives when detailed, in stored order: its fixed charges, its
    // other concepts, then declaration 3. Freight is 100 × 0.9 = 90. Fixed charges end in a space
    // and the texts read from rows do not; the comparison is exact, so those spaces matter.
    QList<LineaEsperada> detalladas() const
    {
        return {
            {prefijoT() + " Flete ", "90", "0", 0, "TRANSITARIO"},
            {prefijoT() + " THC ", "50", "21", 0, "TRANSITARIO"},
            {prefijoT() + " Limpieza ", "30", "0", 0, "TRANSITARIO"},
            {prefijoT() + " Control Precinto ", "20", "21", 0, "TRANSITARIO"},
            {prefijoT() + " Camion", "200", "21", 0, "TRANSITARIO"},
            {prefijoT() + " Extra", "0", "21", 0, "TRANSITARIO"},
            {prefijoD() + " Arancel DUA ", "50", "0", 1, "DUAS"},
            {prefijoD() + " Comisión DUA ", "100", "21", 0, "DUAS"},
            {prefijoD() + " IVA DUA ", "21", "0", 1, "DUAS"},
            {prefijoD() + " Inspeccion", "40", "21", 0, "DUAS"},
            {prefijoD() + " Tasa", "10", "0", 0, "DUAS"},
        };
    }
    // Checks that file 7 and its declaration carry the invoice in full. In SQL, joining with a
    // NULL gives NULL, so a stamp lacking its series, year or number fails as well. Rows are found
    // by code alone, so a test must not add another file 7 or declaration 3 or 4.
    void compruebaSellos(int numero)
    {
        const QString a = QString::number(ano());
        EXPECT_EQ(scalar("SELECT FACTURASERIE || '/' || FACTURAANO || '/' || FACTURANUMERO FROM TRANSITARIO WHERE CODIGO = 7").toString(),
                  QStringLiteral("T/%1/%2").arg(a).arg(numero));
        EXPECT_EQ(scalar("SELECT FACTURASERIE || '/' || FACTURAANO || '/' || FACTURANUMERO FROM DUAS WHERE CODIGO = 3").toString(),
                  QStringLiteral("T/%1/%2").arg(a).arg(numero));
        // Declaration 4 belongs to the same customer but has no link to the file, so it must stay
        // free to be invoiced.
        EXPECT_TRUE(scalar("SELECT FACTURANUMERO FROM DUAS WHERE CODIGO = 4").isNull());
    }

    // Must stay declared before sesion: members are built in declaration order and the session
    // takes its connections from here. Destruction runs the other way, so the session goes first.
    testsupport::TestDatabase database;
    TContextoSesion sesion{database.connection(), database.connection()};
    ScriptedDialogs dialogs;
    TAjustesEmpresa empresa;
};

TEST_F(FacturasTransitario, DetalladaConSusDeclaracionesYSellos)
{
    TDMFacturas dm(sesion);
    // On failure the output shows the dialogs, then "#", then the pending message, which tells why
    // the module refused.
    ASSERT_TRUE(factura(dm, fichero(7))) << mostrados().join("|").toStdString() << "#" << pendiente().toStdString();
    EXPECT_TRUE(mostrados().isEmpty());
    ASSERT_EQ(entero("SELECT COUNT(*) FROM FACTURAS"), 1);
    EXPECT_EQ(scalar("SELECT SERIE || '/' || NUMERO || '/' || CLICODIGO || '/' || FORMAPAGO FROM FACTURAS").toString(), "T/1/8/3");
    EXPECT_EQ(scalar("SELECT FECHA FROM FACTURAS").toDateTime().date(), QDate(ano(), 3, 15));
    // 21 %: 50 + 20 + 200 + 0 + 100 + 40 = 410 (VAT 86.10); exempt 90 + 30 + 10; disbursements 50 + 21.
    EXPECT_EQ(suma("SELECT BASEIMPONIBLE FROM FACTURAS"), dinero("540"));
    EXPECT_EQ(suma("SELECT IVATOTAL FROM FACTURAS"), dinero("86.1"));
    EXPECT_EQ(suma("SELECT TOTALSUPLIDO FROM FACTURAS"), dinero("71"));
    // 540 + 86.10 + 71 = 697.10: disbursements are added to the total but stay out of both the
    // taxable base and the VAT.
    EXPECT_EQ(suma("SELECT TOTAL FROM FACTURAS"), dinero("697.1"));
    // Whatever the number of instalments, together they must add up to the invoice total.
    EXPECT_EQ(suma("SELECT SUM(IMPORTE) FROM FACVENCIMIENTO WHERE FACSERIE = 'T' AND FACNUMERO = 1"), dinero("697.1"));

    const QList<QVariantMap> l = lineas(1);
    const QList<LineaEsperada> esperadas = detalladas();
    // Stops the test if the counts differ, since the loop below uses the same index on both lists.
    ASSERT_EQ(l.size(), esperadas.size());
    for (int i = 0; i < l.size(); ++i) {
        SCOPED_TRACE(esperadas[i].concepto.toStdString());
        EXPECT_EQ(l[i]["CONCEPTO"].toString(), esperadas[i].concepto);
        EXPECT_EQ(ImporteDe(l[i]["PRECIO"]), dinero(esperadas[i].precio));
        EXPECT_EQ(ImporteDe(l[i]["TIPOIVA"]), dinero(esperadas[i].iva));
        EXPECT_EQ(l[i]["SUPLIDO"].toInt(), esperadas[i].suplido);
        EXPECT_EQ(ImporteDe(l[i]["UNIDADES"]), dinero("1"));
        EXPECT_EQ(l[i]["TIPOALBARAN"].toString(), esperadas[i].tipo);
        EXPECT_EQ(l[i]["ALBANO"].toInt(), ano());
        // Each line points back to the document it came from, so declaration lines carry 3 and not
        // the number of the file they were billed through.
        EXPECT_EQ(l[i]["ALBNUMERO"].toInt(), esperadas[i].tipo == "DUAS" ? 3 : 7);
        // Files and declarations have no series, and both NULL and an empty text are accepted for
        // it.
        EXPECT_TRUE(l[i]["ALBSERIE"].isNull() || l[i]["ALBSERIE"].toString().isEmpty());
        EXPECT_EQ(l[i]["ALBFECHA"].toDateTime().date(), esperadas[i].tipo == "DUAS" ? QDate(ano(), 3, 1) : QDate(ano(), 3, 10));
    }
    compruebaSellos(1);
}

// The freight line in euros: dollars at the file's rate, to four places; euros as they are.
TEST_F(FacturasTransitario, FleteEnEuros)
{
    // The second case has a rate as well, which must be ignored because the amount is already in
    // euros. The last one shows that the flag is also recognised in lower case: 250 × 1.1 = 275.
    const struct { const char *dolares, *flete, *cambio, *precio; } casos[] = {
        {"True", "100", "0.9", "90.0000"},
        {"False", "100", "0.9", "100"},
        {"True", "100.0001", "0.9999", "99.9901"},   // 99.99009999
        {"true", "250", "1.1", "275"},
    };
    // Invoices are not deleted between cases, so each one takes the next number and the counter
    // follows it.
    int numero = 0;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.precio);
        // Without clearing the stamps, the second case would be refused as already invoiced. No
        // WHERE is needed because file 7 is the only one in this test.
        exec(QStringLiteral("UPDATE TRANSITARIO SET FACTURASERIE = NULL, FACTURAANO = NULL, FACTURANUMERO = NULL, "
                            "FLETEENDOLARES = '%1', FLETE = %2, FLETECAMBIO = %3")
                 .arg(QString::fromLatin1(c.dolares), QString::fromLatin1(c.flete), QString::fromLatin1(c.cambio)));
        exec("UPDATE DUAS SET FACTURASERIE = NULL, FACTURAANO = NULL, FACTURANUMERO = NULL");
        TDMFacturas dm(sesion);
        ASSERT_TRUE(factura(dm, fichero(7)));
        // Freight is the first line of the invoice, so front() is enough to find it.
        const QVariantMap flete = lineas(++numero).front();
        EXPECT_EQ(flete["CONCEPTO"].toString(), prefijoT() + " Flete ");
        EXPECT_EQ(ImporteDe(flete["PRECIO"]), dinero(c.precio));
        EXPECT_EQ(ImporteDe(flete["TIPOIVA"]), Currency());
    }
}

// The file's trips follow its own lines on the same invoice, detailed, in trip order, and their
// lines carry the invoice; a trip already invoiced elsewhere adds nothing and keeps its invoice.
TEST_F(FacturasTransitario, ViajesDelFicheroEnLaMismaFactura)
{
    // The bracketed field is replaced by each trip's customer order, so trip 1 reads "Transporte
    // REF1". The session needs the settings again after this change.
    empresa.EmpresaLFVDetallado = QStringLiteral("Transporte [VIAJE.ORDERCLIENTE]");
    sesion.EstableceEmpresa(empresa);
    // Trip 2 is inserted before trip 1, so the expected order can only come from the trip code and
    // not from insertion.
    const struct { int codigo; const char* importe; bool facturado; } viajes[] = {{2, "60", false}, {1, "100", false}, {3, "75", true}};
    for (const auto& v : viajes) {
        // The trip itself is stored with VAT 0. The 21 % on the invoice therefore has to come from
        // the rate of the billed line.
        exec(QStringLiteral("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, CODCLIENTE, ORDERCLIENTE, FECHAESTIMADACARGA, SUBTOTAL1, BASE1, "
                            "TIPOIVA1, TIPOIMPUESTO1, BASEIMPONIBLE, IVATOTAL, TOTAL) VALUES (1, %1, %2, 8, 'REF%2', :F, %3, %3, 21, 1, "
                            "%3, 0, %3)").arg(ano()).arg(v.codigo).arg(QString::fromLatin1(v.importe)),
             {{"F", fechaFichero()}});
        exec(QStringLiteral("INSERT INTO VIAJESLINEAS (EMPRESA, ANO, CODVIAJE, NUMEROLINEA, IMPORTE, PRECIOUNITARIO, KILOMETROS, "
                            "DESCUENTO, TIPOIVA, TIPOIMPUESTO, TOTALIMPORTE, FECHAESTIMADA) VALUES (1, %1, %2, 1, %3, 0, 1, 0, 21, 1, %3, :F)")
                 .arg(ano()).arg(v.codigo).arg(QString::fromLatin1(v.importe)),
             {{"F", fechaFichero()}});
        // The invoice is stamped on the trip's lines, not on its header, and A/9 differs from T/1
        // so that overwriting it would show.
        if (v.facturado)
            exec(QStringLiteral("UPDATE VIAJESLINEAS SET FACTURASERIE = 'A', FACTURAANO = %1, FACTURANUMERO = 9 WHERE CODVIAJE = %2")
                     .arg(ano()).arg(v.codigo));
        // Trip 3 is linked like the others, so it can be left out only because of its stamp.
        exec(QStringLiteral("INSERT INTO TRANSITARIOVIAJES (EMPRESA, VIAJEANO, VIAJECODIGO, TRANSITARIOANO, TRANSITARIOCODIGO) "
                            "VALUES (1, %1, %2, '%1', 7)").arg(ano()).arg(v.codigo));
    }
    TDMFacturas dm(sesion);
    ASSERT_TRUE(factura(dm, fichero(7))) << mostrados().join("|").toStdString() << "#" << pendiente().toStdString();
    const QList<QVariantMap> l = lineas(1);
    const int propias = detalladas().size();
    // Eleven lines of the file plus trips 1 and 2; a thirteenth-plus-one line would mean that trip
    // 3 had been billed again.
    ASSERT_EQ(l.size(), propias + 2);
    EXPECT_EQ(l[propias - 1]["CONCEPTO"].toString(), detalladas().last().concepto);
    const struct { int codigo; const char* precio; } esperadas[] = {{1, "100"}, {2, "60"}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const QVariantMap& v = l[propias + i];
        EXPECT_EQ(v["TIPOALBARAN"].toString(), "TRANSPORTE");
        EXPECT_EQ(v["ALBANO"].toInt(), ano());
        EXPECT_EQ(v["ALBNUMERO"].toInt(), esperadas[i].codigo);
        EXPECT_EQ(v["CONCEPTO"].toString(), QStringLiteral("Transporte REF%1").arg(esperadas[i].codigo));
        // The product is compared, so the test does not depend on how the amount is divided
        // between price and units.
        EXPECT_EQ(ImporteDe(v["PRECIO"]) * ImporteDe(v["UNIDADES"]), dinero(esperadas[i].precio));
        EXPECT_EQ(ImporteDe(v["TIPOIVA"]), dinero("21"));
    }
    EXPECT_EQ(suma("SELECT TOTAL FROM FACTURAS"), dinero("890.7"));   // 697.10 + 160 × 1.21
    // The inner query sorts by trip before LIST joins the rows, giving one text that shows the new
    // stamps on 1 and 2 and the old one on 3.
    EXPECT_EQ(scalar(QStringLiteral("SELECT LIST(CODVIAJE || ':' || FACTURASERIE || '/' || FACTURANUMERO, ' ') FROM "
                                    "(SELECT CODVIAJE, FACTURASERIE, FACTURANUMERO FROM VIAJESLINEAS ORDER BY CODVIAJE)")).toString(),
              "1:T/1 2:T/1 3:A/9");
    compruebaSellos(1);
}

// Invoices the same file twice with the same module object: the second attempt must return false
// and leave the first invoice, its lines and its stamps untouched.
TEST_F(FacturasTransitario, UnFicheroYaFacturadoNoCreaFactura)
{
    TDMFacturas dm(sesion);
    ASSERT_TRUE(factura(dm, fichero(7)));
    EXPECT_FALSE(factura(dm, fichero(7)));
    // Having exactly one message also proves that the first, successful call showed none.
    EXPECT_EQ(mostrados(), QStringList{QStringLiteral("El Transitario %1/00007 ya está completamente facturado").arg(ano())});
    EXPECT_EQ(pendiente(), "No se ha creado factura porque no hay líneas facturables.");
    EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURAS"), 1);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURASLINEAS"), detalladas().size());
    compruebaSellos(1);
}

TEST_F(FacturasTransitario, VariosFicherosUnoYaFacturado)
{
    // File 9 starts out stamped with T/40. Its charge of 80 would change both the line count and
    // the total if it were billed.
    exec(QStringLiteral("INSERT INTO TRANSITARIO (EMPRESA, ANO, CODIGO, CLIENTE, FECHA, THC, THCIVA, FACTURASERIE, FACTURAANO, "
                        "FACTURANUMERO) VALUES (1, '%1', 9, 8, :F, 80, 21, 'T', %1, 40)").arg(ano()),
         {{"F", fechaFichero()}});
    exec(QStringLiteral("INSERT INTO TRANSITARIO (EMPRESA, ANO, CODIGO, CLIENTE, FECHA, THC, THCIVA) "
                        "VALUES (1, '%1', 12, 8, :F, 60, 21)").arg(ano()),
         {{"F", fechaFichero()}});
    TDMFacturas dm(sesion);
    // The invoiced file goes first, so skipping it must not stop the ones behind it. The remaining
    // files keep list order, which is why file 12 supplies the last line.
    QList<TTransitario> lista = fichero(9) + fichero(7) + fichero(12);
    ASSERT_TRUE(factura(dm, lista));
    EXPECT_EQ(mostrados(), QStringList{QStringLiteral("El Transitario %1/00009 ya está completamente facturado").arg(ano())});
    // Eleven lines from file 7 and a single one from file 12, whose only charge is THC.
    EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURASLINEAS"), detalladas().size() + 1);
    EXPECT_EQ(lineas(1).last()["CONCEPTO"].toString(), QStringLiteral("T%1/12 THC ").arg(ano()));
    EXPECT_EQ(suma("SELECT TOTAL FROM FACTURAS"), dinero("769.7"));   // 697.10 + 60 × 1.21
    EXPECT_EQ(entero("SELECT FACTURANUMERO FROM TRANSITARIO WHERE CODIGO = 12"), 1);
    EXPECT_EQ(entero("SELECT FACTURANUMERO FROM TRANSITARIO WHERE CODIGO = 9"), 40);   // its own invoice kept
    compruebaSellos(1);
}

// "Sencilla" and the single concept fold the taxed lines into one line per bracket; the
// disbursements stay as they are, so the total does not change.
TEST_F(FacturasTransitario, ConceptoPorTramo)
{
    // Either setting on its own must give the same folded invoice. The casts to int give both
    // pairs the same type, which the braced list needs in order to be deduced.
    for (const auto& [tipo, unico] : {std::pair{int(TDMFacturas::FacturacionSencilla), false},
                                      std::pair{int(TDMFacturas::FacturacionDetallada), true}}) {
        SCOPED_TRACE(tipo);
        // Each round must find no invoices, so that the new one is number 1 again. Due dates and
        // lines are removed before the header they belong to.
        exec("DELETE FROM FACVENCIMIENTO");
        exec("DELETE FROM FACTURASLINEAS");
        exec("DELETE FROM FACTURAS");
        exec("UPDATE TRANSITARIO SET FACTURASERIE = NULL, FACTURAANO = NULL, FACTURANUMERO = NULL");
        exec("UPDATE DUAS SET FACTURASERIE = NULL, FACTURAANO = NULL, FACTURANUMERO = NULL");
        TDMFacturas dm(sesion);
        ASSERT_TRUE(factura(dm, fichero(7), tipo, unico));
        const QList<QVariantMap> l = lineas(1);
        const QList<LineaEsperada> detalle = detalladas();
        // Folding does not remove the detail: the eleven lines stay and one more is added for each
        // of the two brackets.
        ASSERT_EQ(l.size(), detalle.size() + 2);
        for (int i = 0; i < detalle.size(); ++i) {
            const bool suplido = detalle[i].suplido == 1;
            EXPECT_EQ(l[i]["CONCEPTO"].toString(), detalle[i].concepto);
            // Folded lines keep their concept but drop to 0 units and are not printed, so their
            // amounts are not counted twice beside the bracket lines.
            EXPECT_EQ(ImporteDe(l[i]["UNIDADES"]), suplido ? dinero("1") : Currency());
            EXPECT_EQ(l[i]["IMPRIMIBLE"].toInt(), suplido ? 1 : 0);
        }
        // Brackets in the order the lines opened them: exempt first (the freight), then 21 %.
        EXPECT_EQ(l[detalle.size()]["CONCEPTO"].toString(), "Servicios ofrecidos");
        // Exempt bracket: 90 + 30 + 10 = 130. Disbursements also have rate 0 but are not part of
        // it.
        EXPECT_EQ(ImporteDe(l[detalle.size()]["PRECIO"]), dinero("130"));
        EXPECT_EQ(ImporteDe(l[detalle.size()]["TIPOIVA"]), Currency());
        EXPECT_EQ(l[detalle.size() + 1]["CONCEPTO"].toString(), "Servicios ofrecidos");
        // The 21 % bracket: 50 + 20 + 200 + 0 + 100 + 40 = 410.
        EXPECT_EQ(ImporteDe(l[detalle.size() + 1]["PRECIO"]), dinero("410"));
        EXPECT_EQ(ImporteDe(l[detalle.size() + 1]["TIPOIVA"]), dinero("21"));
        // 130 + 410 + 86.10 VAT + 71 disbursements = 697.10, the same as the detailed invoice.
        EXPECT_EQ(suma("SELECT TOTAL FROM FACTURAS"), dinero("697.1"));
        compruebaSellos(1);
    }
}

// A number taken during the process is not a failure: the invoice is saved under the next one, the
// user is told, and the stamps must follow the final number.
TEST_F(FacturasTransitario, OtroUsuarioTomoElNumero)
{
    // A second connection plays the other user. It is declared before dm, so it is still alive for
    // as long as the slot that uses it can be called.
    db::Connection otra;
    otra.open(database.params());
    TDMFacturas dm(sesion);
    // While the file is being put on the invoice, another user saves invoice T/1.
    QObject::connect(&dm, &TDMFacturas::CambiaCliente, [&] {
        // The slot runs inside factura(), at the moment the module emits CambiaCliente, so the
        // clash happens midway without any threads.
        testsupport::exec(otra, QStringLiteral("INSERT INTO FACTURAS (EMPRESA, ANO, SERIE, NUMERO, FECHA) VALUES (1, %1, 'T', 1, :F)")
                                    .arg(ano()),
                          {{"F", fechaFichero()}});
    });
    ASSERT_TRUE(factura(dm, fichero(7)));
    EXPECT_EQ(pendiente(), "El número de factura ha sido modificado porque otro usuario lo ha utilizado.");
    EXPECT_EQ(lineas(2).size(), detalladas().size());
    // Filtered by number because the other user's T/1 is in the table too.
    EXPECT_EQ(suma("SELECT TOTAL FROM FACTURAS WHERE NUMERO = 2"), dinero("697.1"));
    compruebaSellos(2);
}

// The file is free when the call starts and gets stamped by another connection during it, so a
// check made only at the start would bill it twice.
TEST_F(FacturasTransitario, UnFicheroFacturadoMientrasTantoNoSeFacturaDosVeces)
{
    db::Connection otra;
    otra.open(database.params());
    TDMFacturas dm(sesion);
    QObject::connect(&dm, &TDMFacturas::CambiaCliente, [&] {
        // No WHERE is needed, as file 7 is the only file here. A/5 is an invoice this module would
        // not produce in this test.
        testsupport::exec(otra, QStringLiteral("UPDATE TRANSITARIO SET FACTURASERIE = 'A', FACTURAANO = %1, FACTURANUMERO = 5").arg(ano()));
    });
    EXPECT_FALSE(factura(dm, fichero(7)));
    EXPECT_EQ(mostrados(), QStringList{QStringLiteral("El Transitario %1/00007 ya está completamente facturado").arg(ano())});
    // Neither a header nor loose lines may remain, so both counts are added and compared with
    // zero.
    EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURAS") + entero("SELECT COUNT(*) FROM FACTURASLINEAS"), 0);
    // The declaration must stay unstamped as well; otherwise it would point to an invoice that was
    // never saved.
    EXPECT_TRUE(scalar("SELECT FACTURANUMERO FROM DUAS WHERE CODIGO = 3").isNull());
}

} // namespace
