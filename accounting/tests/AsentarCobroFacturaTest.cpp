// The safe posting of an issued invoice's collection on the demo company, into a real
// accounting database through the built libledgrid.so: refusals, one entry per collection,
// an interrupted posting repaired without a duplicate, a failed write-back undone.
#include <gtest/gtest.h>

#include "accounting/AsentarCobroFactura.h"
#include "accounting/AsentarConta.h"
#include "accounting/tests/ContaDemo.h"
#include "base/Excepciones.h"

using contabilizacion::Error;

namespace {

// Runs collection postings for one issued invoice and reads three places afterwards: the ledger's
// entries, the invoice's own columns and the table of posting intents. SetUp picks the invoice and
// clears its collection, asienta() posts it, and factura() and intentos() show what was left
// behind. Most tests compare all three, because a posting can succeed in one database and fail in
// the other.
class CobroFactura : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Sub-account 572000003 is set here so that the first test can recognise bank 1 in the
        // debit line of the entry.
        demo.exec("UPDATE CUENTASBANCOSEMPRESA SET SUBCUENTACONTABLE = '572000003' WHERE EMPRESA = 1 AND CODIGO = 1");
        // The three queries share one ordering, so year, number and date come from the same row:
        // the lowest number of the latest year. Changing one ordering alone would mix invoices.
        ano = demo.scalar("SELECT FIRST 1 ANO FROM FACTURAS WHERE EMPRESA = 1 ORDER BY ANO DESC, NUMERO").toInt();
        numero = demo.scalar("SELECT FIRST 1 NUMERO FROM FACTURAS WHERE EMPRESA = 1 ORDER BY ANO DESC, NUMERO").toInt();
        fecha = demo.scalar("SELECT FIRST 1 CAST(FECHA AS DATE) FROM FACTURAS WHERE EMPRESA = 1 ORDER BY ANO DESC, NUMERO").toDate();
        // Clears every invoice of the company, so a collection already present in the demo data
        // cannot cause a refusal.
        demo.exec("UPDATE FACTURAS SET FECHACOBRO = NULL, CUENTABANCO = NULL, ASIENTOCOBRO = NULL WHERE EMPRESA = 1");
    }
    // The interruption is static and outlives the fixture. Without this reset, a test that stops
    // early would leave its throwing hook to cut the postings of later tests.
    void TearDown() override { TAsentadorCobroFactura::EstableceInterrupcion({}); }
    // The text goes into the SELECT list as it stands, so an expression such as CAST(FECHACOBRO AS
    // DATE) works as well as a column name.
    QVariant factura(const char* columna)
    {
        return demo.scalar(QStringLiteral("SELECT %1 FROM FACTURAS WHERE EMPRESA = 1 AND ANO = %2 AND SERIE = 'T' AND NUMERO = %3")
                               .arg(QString::fromLatin1(columna)).arg(ano).arg(numero).toUtf8().constData());
    }
    // Counts without filtering by document or company, so 0 means that no intent of any kind
    // remains.
    int intentos() { return demo.scalar("SELECT COUNT(*) FROM ASIENTOSENCURSO").toInt(); }
    // Builds a new poster on each call, so a refusal on the second call comes from stored data and
    // not from the object's memory. Refusals reach the caller as exceptions.
    int asienta()
    {
        TAsentadorCobroFactura a(demo.db.connection(), demo.ajustes);
        return a.Asienta(ano, QStringLiteral("T"), numero, fecha.addDays(10), 1);
    }

    ContaDemo demo;
    int ano = 0, numero = 0;
    QDate fecha;
};

} // namespace

TEST_F(CobroFactura, IsPostedOnceWithItsDateAndBankStoredInTheInvoice)
{
    const int asiento = asienta();
    ASSERT_GT(asiento, 0);
    EXPECT_EQ(demo.asientos(), 1);
    EXPECT_EQ(demo.descuadrados(), 0);
    EXPECT_EQ(factura("ASIENTOCOBRO").toInt(), asiento);
    EXPECT_EQ(factura("CAST(FECHACOBRO AS DATE)").toDate(), fecha.addDays(10));
    EXPECT_EQ(factura("CUENTABANCO").toInt(), 1);
    EXPECT_EQ(demo.conta.valor(QStringLiteral("SELECT COUNT(*) FROM PARTIDAS WHERE CODIGOASIENTO = %1 AND SUBCUENTADEBE = '572000003'")
                                   .arg(asiento)).toInt(), 1);
    EXPECT_EQ(intentos(), 0);

    // Asked again it is refused, and nothing is posted.
    EXPECT_EQ(Error([&] { asienta(); }),
              QStringLiteral("El cobro de la factura ya está contabilizado en el asiento %1; no se contabiliza de nuevo.").arg(asiento));
    EXPECT_EQ(demo.asientos(), 1);
}

TEST_F(CobroFactura, RefusalsPostNothing)
{
    struct Caso {
        const char* nombre;
        int numero;
        QDate fecha;
        int banco;
        QString mensaje;
    };
    // Built inside the test because it needs the values SetUp read. The third case relies on the
    // demo having no invoice 99999.
    const Caso casos[] = {
        {"sin fecha", numero, QDate(), 1, QStringLiteral("No se puede cobrar la factura sin especificar destino y fecha de cobro.")},
        {"sin banco", numero, fecha, 0, QStringLiteral("No se puede cobrar la factura sin especificar destino y fecha de cobro.")},
        {"no guardada", 99999, fecha, 1,
         QStringLiteral("La factura T/99999 del año %1 no está guardada; guárdela antes de contabilizar su cobro.").arg(ano)},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        TAsentadorCobroFactura a(demo.db.connection(), demo.ajustes);
        EXPECT_EQ(Error([&] { a.Asienta(ano, QStringLiteral("T"), c.numero, c.fecha, c.banco); }), c.mensaje);
        EXPECT_EQ(demo.asientos(), 0);
        EXPECT_EQ(intentos(), 0);
        // Reads the fixture's invoice in each case, including the one that asks for 99999.
        EXPECT_TRUE(factura("FECHACOBRO").isNull());
    }
}

TEST_F(CobroFactura, AnInterruptedPostingIsRepairedWithoutADuplicate)
{
    // The hook throws once the entry is in the ledger but before the invoice is updated, which
    // leaves the state checked below.
    TAsentadorCobroFactura::EstableceInterrupcion([] { throw EVelmora(QStringLiteral("cortado")); });
    EXPECT_EQ(Error([&] { asienta(); }), QStringLiteral("cortado"));
    TAsentadorCobroFactura::EstableceInterrupcion({});
    // The entry exists, the invoice does not know it, the intent is left.
    EXPECT_EQ(demo.asientos(), 1);
    EXPECT_TRUE(factura("ASIENTOCOBRO").isNull());
    EXPECT_EQ(intentos(), 1);
    // Asienta does not repair: it finds the intent and refuses. The hook is already cleared, so
    // this message cannot come from a second cut.
    EXPECT_EQ(Error([&] { asienta(); }),
              QStringLiteral("El cobro de la factura tiene un asiento en curso sin completar; no se contabiliza de nuevo."));

    // The invoices' own posting run repairs the collection too (every kind of intent), finding its
    // entry by the issued invoice even with a received invoice of the same year, series and number.
    demo.exec("UPDATE FACTURASAJENAS SET ANO = :A, SERIE = 'T', NUMERO = :N WHERE EMPRESA = 1 AND SERIE = 'R' AND NUMERO = 1",
              {{"A", ano}, {"N", numero}});
    TDMConta conta(demo.db.connection(), demo.ajustes);
    conta.AbreFacCli({});
    QStringList memo;
    const int facturas = conta.ContabilizaFacCli(ffFactura, [&](const QString& m) { memo << m; });
    EXPECT_TRUE(memo.isEmpty()) << memo.join("\n").toStdString();
    EXPECT_EQ(intentos(), 0);
    const int asiento = factura("ASIENTOCOBRO").toInt();
    EXPECT_GT(asiento, 0);
    // The run's count leaves out the repaired collection: if it posts 10 invoices, the ledger must
    // hold 11 entries.
    EXPECT_EQ(demo.asientos(), 1 + facturas);

    // "Ato. cobro" again: refused, it is not posted twice.
    demo.dialogs.shown.clear();
    // This function reports failure by returning 0 and showing a dialog, where Asienta throws. The
    // date differs from the one first posted, and the collection is refused all the same.
    EXPECT_EQ(AsentarCobroFactura(demo.db.connection(), demo.ajustes, ano, QStringLiteral("T"), numero, fecha, 1), 0);
    EXPECT_EQ(intentos(), 0);
    EXPECT_EQ(factura("ASIENTOCOBRO").toInt(), asiento);
    EXPECT_EQ(demo.asientos(), 1 + facturas);
    ASSERT_FALSE(demo.dialogs.shown.isEmpty());
    EXPECT_EQ(demo.dialogs.shown.last().text,
              QStringLiteral("Ha ocurrido un error creando el apunte de cobro:\r\nEl cobro de la factura ya está contabilizado en el "
                             "asiento %1; no se contabiliza de nuevo.").arg(asiento));
}

TEST_F(CobroFactura, ItsOwnRepairWritesTheEntryBackBeforePostingAgain)
{
    TAsentadorCobroFactura::EstableceInterrupcion([] { throw EVelmora(QStringLiteral("cortado")); });
    EXPECT_EQ(Error([&] { asienta(); }), QStringLiteral("cortado"));
    TAsentadorCobroFactura::EstableceInterrupcion({});
    demo.dialogs.shown.clear();
    // Unlike Asienta, this call resolves the pending intent first. It still returns 0 as no new
    // entry is made, yet the invoice now has its code and the ledger keeps a single entry.
    EXPECT_EQ(AsentarCobroFactura(demo.db.connection(), demo.ajustes, ano, QStringLiteral("T"), numero, fecha, 1), 0);
    EXPECT_EQ(intentos(), 0);
    EXPECT_GT(factura("ASIENTOCOBRO").toInt(), 0);
    EXPECT_EQ(demo.asientos(), 1);
}

TEST_F(CobroFactura, AFailedWriteBackUndoesTheEntry)
{
    // The exception must exist before the trigger that names it. The trigger rejects only updates
    // that leave ASIENTOCOBRO filled, so the write-back is what fails.
    demo.db.connection().executeImmediate(QStringLiteral("CREATE EXCEPTION E_PRUEBA_COBRO 'Escritura rechazada'"));
    demo.db.connection().executeImmediate(QStringLiteral(
        "CREATE TRIGGER T_PRUEBA_COBRO FOR FACTURAS BEFORE UPDATE AS BEGIN "
        "IF (NEW.ASIENTOCOBRO IS NOT NULL) THEN EXCEPTION E_PRUEBA_COBRO; END"));
    const QString e = Error([&] { asienta(); });
    // The message joins the program's own prefix to the database's reason, so each part is checked
    // separately.
    EXPECT_TRUE(e.startsWith(QStringLiteral("No se ha podido guardar el asiento de cobro en la factura: "))) << e.toStdString();
    EXPECT_TRUE(e.contains(QStringLiteral("Escritura rechazada"))) << e.toStdString();
    EXPECT_EQ(demo.asientos(), 0) << "the entry the invoice could not keep is undone";
    EXPECT_EQ(intentos(), 0);
    EXPECT_TRUE(factura("ASIENTOCOBRO").isNull());
}
