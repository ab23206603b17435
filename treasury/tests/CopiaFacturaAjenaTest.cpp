// Copies of received invoices over a real database: numbering in the destination, what a copy
// leaves behind, the counterpart, and a failed run leaving nothing written.
#include <gtest/gtest.h>

#include "base/Excepciones.h"
#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/tests/ScriptedDialogs.h"
#include "testsupport/TestDatabase.h"
#include "treasury/CopiaFacturaAjena.h"

using namespace treasury;

namespace {

// Runs CopiaFacturasAjenas against a real database that SetUp seeds for every test with two
// companies, one full source invoice in company 1 and two bare ones in company 2. A test fills a
// TOpcionesCopiaFacturaAjena, passes source ids with it, and compares the returned ids with what
// SQL then finds in the invoice, line and due item tables. The session and the checks share one
// connection. The seeded rows of company 2, two headers without lines or due items, are the
// baseline for the later counts, so changing SetUp changes the expected numbers and totals in the
// tests.
class CopiaFacturaAjena : public ::testing::Test {
protected:
    void SetUp() override
    {
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (1, 'Principal')");
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (2, 'Destino')");
        // The session receives its settings from this struct, while the EMPRESAS rows above hold
        // only code and name. It stays on company 1 even when the copies go to company 2.
        empresa.EmpresaCodigo = 1;
        empresa.EmpresaClientesEmpresa = 1;
        empresa.TipoIVA = Currency::fromInt(21);
        empresa.TipoImpuesto = 1;
        empresa.EmpresaDecimalesCalculos = 2;
        empresa.DecMostrar = 2;
        empresa.DecCalculosIntermedios = 2;
        empresa.EmpresaSerieFacturaAjena = QStringLiteral("A");
        sesion.EstableceEmpresa(empresa);
        // Supplier 1 and carrier 5 exist under the same codes in both companies, so a counterpart
        // code taken from the source also names a row in the destination.
        for (int e : {1, 2}) {
            exec(QStringLiteral("INSERT INTO PROVEEDORES (EMPRESA, CODIGO, NOMBRE, ESACREEDOR, CLASEIVA, TIPOIVA, TIPOIMPUESTO) "
                                "VALUES (%1, 1, 'Suministros Uno', 0, 'GEN', 21, 1)").arg(e));
            exec(QStringLiteral("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE, CLASEIVA, TIPOIVA, TIPOIMPUESTO) "
                                "VALUES (%1, 5, 'Carrier', 'GEN', 21, 1)").arg(e));
        }
        // 2024/A/7: paid, posted, reported to the SII, tied to a cheque, one line from a trip.
        exec("INSERT INTO FACTURASAJENAS (EMPRESA, ANO, SERIE, NUMERO, FECHA, FECHARECEPCION, TIPOPROVEEDOR, ACREPROVCODIGO, "
             "FACTURANUMERO, BASE1, TIPOIVA1, IVA1, TIPOIMPUESTO1, BASEIMPONIBLE, IVATOTAL, TOTAL, SUBTOTAL, SUBTOTAL1, PAGADO, "
             "ASIENTO, ASIENTOPAGO, CHEQUEANO, CHEQUECODIGO, SIIMENSAJE, SIIESTADOREGISTRO, SIICSV, SIIEJERCICIO, SIIPERIODO, "
             "OBSERVACIONES, GASTOSINFACTURA) VALUES (1, 2024, 'A', 7, '2024-03-10', '2024-03-01', 'Proveedor', 1, 'F-123', "
             "300, 21, 63, 1, 300, 63, 363, 300, 300, 'T', 41, 42, '2024', 3, 'Correcto', 1, 'CSV1', 2024, '03', 'Gasoil', 0)");
        // The two lines add up to the header: 2 x 100 = 200 here and 1 x 100 = 100 below give the
        // base of 300, 21% of it is 63, and the total is 363.
        exec("INSERT INTO FACTURASAJENASLINEAS (EMPRESA, ANO, SERIE, NUMERO, CODIGOLINEA, ORDEN, CONCEPTO, UNIDADES, PRECIO, "
             "SUBTOTAL, IMPORTE, TIPOIVA, TIPOIMPUESTO, DESCUENTO, SUPLIDO) VALUES (1, 2024, 'A', 7, 1, 1, 'Gasoil', 2, 100, 200, 200, "
             "21, 1, 0, 0)");
        exec("INSERT INTO FACTURASAJENASLINEAS (EMPRESA, ANO, SERIE, NUMERO, CODIGOLINEA, ORDEN, CONCEPTO, UNIDADES, PRECIO, "
             "SUBTOTAL, IMPORTE, TIPOIVA, TIPOIMPUESTO, DESCUENTO, SUPLIDO, ALBTIPO, ALBANO, ALBNUMERO) "
             "VALUES (1, 2024, 'A', 7, 2, 2, 'Porte', 1, 100, 100, 100, 21, 1, 0, 0, 1, '2024', 9)");
        exec("INSERT INTO FACRECVENCIMIENTO (EMPRESA, FACRECANO, FACRECSERIE, FACRECNUMERO, CODIGOVENCIMIENTO, VTOTEORICO, "
             "IMPORTE, MODIFICADO) VALUES (1, 2024, 'A', 7, 1, '2024-01-01', 100, 1)");
        // With the 100 above, this 263 makes up the invoice's 363. Splitting the total in two lets
        // the tests tell a newly made single item from copied ones by the row count, since the sum
        // is the same either way.
        exec("INSERT INTO FACRECVENCIMIENTO (EMPRESA, FACRECANO, FACRECSERIE, FACRECNUMERO, CODIGOVENCIMIENTO, VTOTEORICO, "
             "IMPORTE, MODIFICADO) VALUES (1, 2024, 'A', 7, 2, '2024-01-02', 263, 1)");
        // The destination's highest 2024/A number is 12; another series does not count.
        exec("INSERT INTO FACTURASAJENAS (EMPRESA, ANO, SERIE, NUMERO) VALUES (2, 2024, 'A', 12)");
        // Numbering that ignored the series would continue from this 40 and give 41 instead of 13.
        exec("INSERT INTO FACTURASAJENAS (EMPRESA, ANO, SERIE, NUMERO) VALUES (2, 2024, 'B', 40)");
    }
    void exec(const QString& sql) { testsupport::exec(database.connection(), sql); }
    void exec(const char* sql) { exec(QString::fromUtf8(sql)); }
    QVariant scalar(const QString& sql) { return testsupport::scalar(database.connection(), sql); }
    // A null result reads as 0 here, so this suits the COUNT queries it is used for; columns where
    // null matters go through scalar and isNull.
    int entero(const QString& sql) { return scalar(sql).toInt(); }

    testsupport::TestDatabase database;
    // The initializer uses database, so database must stay declared before the session; it is then
    // also destroyed after it.
    TContextoSesion sesion{database.connection(), database.connection()};
    TAjustesEmpresa empresa;
    ScriptedDialogs dialogos;
    const TIdFacturaRecibida siete{1, 2024, QStringLiteral("A"), 7};
};

TEST_F(CopiaFacturaAjena, TresCopiasEnOtraEmpresaSiguenSuNumeracionSinEnlacesNiEstado)
{
    TOpcionesCopiaFacturaAjena o;
    o.copias = 3;
    o.empresa = 2;
    // Keeping the source date of 2024-03-10 also keeps the copies in the 2024 sequence.
    o.copiarFechaOriginal = true;
    const TIdFacturasRecibidas hechas = CopiaFacturasAjenas(sesion, {siete}, o);
    // The highest 2024/A number in company 2 is 12, so three copies take 13, 14 and 15. A fatal
    // assertion is used because the loop below reads rows by those numbers.
    ASSERT_EQ(hechas, (TIdFacturasRecibidas{{2, 2024, "A", 13}, {2, 2024, "A", 14}, {2, 2024, "A", 15}}));
    for (int n : {13, 14, 15}) {
        SCOPED_TRACE(n);
        const QString f = QStringLiteral(" FROM FACTURASAJENAS WHERE EMPRESA = 2 AND ANO = 2024 AND SERIE = 'A' AND NUMERO = %1").arg(n);
        EXPECT_EQ(scalar("SELECT CAST(FECHA AS DATE)" + f).toDate(), QDate(2024, 3, 10));
        EXPECT_EQ(scalar("SELECT PAGADO" + f).toString(), "F");
        // Joining kind and code checks both at once: a null in either makes the whole SQL
        // expression null, which would read as an empty string.
        EXPECT_EQ(scalar("SELECT TIPOPROVEEDOR || ACREPROVCODIGO" + f).toString(), "Proveedor1");
        EXPECT_EQ(scalar("SELECT CAST(TOTAL AS DOUBLE PRECISION)" + f).toDouble(), 363.0);
        EXPECT_EQ(scalar("SELECT OBSERVACIONES" + f).toString(), "Gasoil");
        // Nothing of the source's supplier number, entries, cheque or SII submission.
        for (const char* col : {"FACTURANUMERO", "ASIENTO", "ASIENTOPAGO", "CHEQUEANO", "CHEQUECODIGO", "SIIMENSAJE",
                                "SIIESTADOREGISTRO", "SIICSV"})
            EXPECT_TRUE(scalar(QStringLiteral("SELECT %1").arg(QString::fromLatin1(col)) + f).isNull()) << col;
        // The SII period and the reception date follow the copy's date.
        EXPECT_EQ(scalar("SELECT SIIEJERCICIO || '/' || SIIPERIODO" + f).toString(), "2024/03");
        // The source was received on 2024-03-01, so finding the 10th shows that its reception date
        // was not carried over.
        EXPECT_EQ(scalar("SELECT FECHARECEPCION" + f).toDate(), QDate(2024, 3, 10));
        const QString l = QStringLiteral(" FROM FACTURASAJENASLINEAS WHERE EMPRESA = 2 AND ANO = 2024 AND SERIE = 'A' AND NUMERO = %1").arg(n);
        EXPECT_EQ(entero("SELECT COUNT(*)" + l), 2);
        // The source's second line carries trip 9, so a count of 2 means that the link was dropped
        // while the line itself was kept.
        EXPECT_EQ(entero("SELECT COUNT(*)" + l + " AND ALBTIPO IS NULL AND ALBNUMERO IS NULL"), 2);
        // LIST skips nulls, so two pieces mean both lines kept a concept. Only the number of
        // pieces is compared, because LIST promises no order.
        EXPECT_EQ(scalar("SELECT LIST(CONCEPTO, '|')" + l).toString().split('|').size(), 2);
        // Due items are the copy's own (the total in one item), not the source's two.
        const QString v = QStringLiteral(" FROM FACRECVENCIMIENTO WHERE EMPRESA = 2 AND FACRECANO = 2024 AND FACRECSERIE = 'A' "
                                         "AND FACRECNUMERO = %1").arg(n);
        EXPECT_EQ(entero("SELECT COUNT(*)" + v), 1);
        EXPECT_EQ(scalar("SELECT CAST(SUM(IMPORTE) AS DOUBLE PRECISION)" + v).toDouble(), 363.0);
    }
    // Two seeded headers plus three copies.
    EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURASAJENAS WHERE EMPRESA = 2"), 5);
    // The source is untouched.
    EXPECT_EQ(scalar("SELECT PAGADO FROM FACTURASAJENAS WHERE EMPRESA = 1 AND NUMERO = 7").toString(), "T");
}

TEST_F(CopiaFacturaAjena, FechaYContraparteElegidas)
{
    // A second source with another kind of counterpart, a zero total, and no lines or due items.
    exec("INSERT INTO FACTURASAJENAS (EMPRESA, ANO, SERIE, NUMERO, FECHA, TIPOPROVEEDOR, ACREPROVCODIGO, TOTAL) "
         "VALUES (1, 2024, 'A', 8, '2024-06-01', 'Transportista', 5, 0)");
    // Sets the highest 2025/A number of company 1 to 3, so the first copy dated in 2025 gets 4.
    exec("INSERT INTO FACTURASAJENAS (EMPRESA, ANO, SERIE, NUMERO) VALUES (1, 2025, 'A', 3)");
    const TIdFacturaRecibida ocho{1, 2024, QStringLiteral("A"), 8};
    struct Caso {
        const char* nombre;
        QString tipo;
        // An empty kind with code 0 leaves each copy with the counterpart of its own source; a
        // filled pair replaces it on both copies.
        int codigo;
        QStringList emisores;  // of the copies of 7 and 8, in order
    } casos[] = {
        {"cada copia con el suyo", QString(), 0, {"Proveedor1", "Transportista5"}},
        {"todas al transportista", QStringLiteral("Transportista"), 5, {"Transportista5", "Transportista5"}},
    };
    // Both cases write to the same database, so the numbers run on: the first case takes 4 and 5,
    // the second 6 and 7.
    int siguiente = 4;
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.nombre);
        TOpcionesCopiaFacturaAjena o;
        o.empresa = 1;
        // The year of this date, not the sources' 2024, decides which sequence the copies join.
        o.fecha = QDate(2025, 2, 14);
        o.tipoProveedor = k.tipo;
        o.acreProvCodigo = k.codigo;
        const TIdFacturasRecibidas hechas = CopiaFacturasAjenas(sesion, {siete, ocho}, o);
        // The next year's sequence of the same series.
        ASSERT_EQ(hechas, (TIdFacturasRecibidas{{1, 2025, "A", siguiente}, {1, 2025, "A", siguiente + 1}}));
        for (int i = 0; i < 2; ++i) {
            const QString f = QStringLiteral(" FROM FACTURASAJENAS WHERE EMPRESA = 1 AND ANO = 2025 AND SERIE = 'A' AND NUMERO = %1")
                                  .arg(siguiente + i);
            EXPECT_EQ(scalar("SELECT TIPOPROVEEDOR || ACREPROVCODIGO" + f).toString(), k.emisores[i]);
            EXPECT_EQ(scalar("SELECT CAST(FECHA AS DATE)" + f).toDate(), QDate(2025, 2, 14));
            // The ids come back in the order of the sources, so index 0 is the copy of invoice 7
            // with its 363 and index 1 the copy of invoice 8 with 0.
            EXPECT_EQ(scalar("SELECT CAST(TOTAL AS DOUBLE PRECISION)" + f).toDouble(), i == 0 ? 363.0 : 0.0);
        }
        siguiente += 2;
    }
}

TEST_F(CopiaFacturaAjena, UnFalloNoDejaNadaEscrito)
{
    // A source that does not exist after a good one: the good one's copies are not kept.
    TOpcionesCopiaFacturaAjena o;
    // Two copies of the good source come before the missing number 99, so the failure arrives with
    // work to undo.
    o.copias = 2;
    o.empresa = 2;
    o.copiarFechaOriginal = true;
    EXPECT_THROW(CopiaFacturasAjenas(sesion, {siete, {1, 2024, QStringLiteral("A"), 99}}, o), EVelmora);
    // Only the two headers from SetUp remain.
    EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURASAJENAS WHERE EMPRESA = 2"), 2);

    // The destination needs a branch on every received invoice: its save refuses the first copy,
    // and the copies written before the save are removed with their lines.
    exec("UPDATE EMPRESAS SET FACTURADELEGACIONOBLIGATORIA = 1 WHERE CODIGO = 2");
    // A try block instead of EXPECT_THROW, because the message is checked too. FAIL ends the test
    // if no exception arrives.
    try {
        CopiaFacturasAjenas(sesion, {siete}, o);
        FAIL() << "copied";
    } catch (const EVelmora& e) {
        // The message names the number the refused copy would have had, 12 + 1 padded to five
        // digits. That it is still 13 also shows that the earlier failed run used up no number.
        EXPECT_TRUE(e.message().contains("2024/A/00013")) << e.message().toStdString();
    }
    // Header, lines and due items are counted separately, since rows left in the two child tables
    // would not show in the header count.
    EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURASAJENAS WHERE EMPRESA = 2"), 2);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURASAJENASLINEAS WHERE EMPRESA = 2"), 0);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM FACRECVENCIMIENTO WHERE EMPRESA = 2"), 0);

    // Options out of range are refused before anything is read.
    o.copias = 100;
    EXPECT_THROW(CopiaFacturasAjenas(sesion, {siete}, o), EVelmora);
}

} // namespace
