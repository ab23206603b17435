// Corrective invoices and deletion over real databases: the corrective invoice is the exact
// negative of its original, the original is marked in the same transaction, and a database
// failure at any step leaves nothing written.
#include <gtest/gtest.h>

#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "core/tests/ScriptedDialogs.h"
#include "sales/DModFacturas.h"
#include "sales/FacturaRectificativa.h"
#include "testsupport/TestDatabase.h"
#include "base/Reloj.h"

using namespace sales;

namespace {

// The parse result is dereferenced without a check, so the text has to be a valid amount. Amounts
// are kept as text through the tests so that a figure such as 33.335 never passes through a
// double.
Currency dinero(const char* s) { return *Currency::parse(s); }
// Wraps the amount as a Currency inside a QVariant, the form the record sets' setValue calls below
// are given.
QVariant importe(const char* s) { return QVariant::fromValue(dinero(s)); }

// One invoice line as guarda() writes it. The two pointers that may be nullptr leave their column
// as NuevaLinea left it; the amounts go through dinero(), so they can't be null.
struct LineaPrueba {
    const char* unidades;
    const char* tipoUnidades;   // nullptr: none
    const char* precio;
    const char* descuento;
    const char* seguro;
    const char* iva;
    int tipoImpuesto;
    // In the cases below a line with this set has a tax rate of 0. It is stored as 1 or 0 in
    // SUPLIDO.
    bool suplido;
    const char* tipoAlbaran;    // nullptr: a free line
};

// An invoice's heading figures with its lines. The name goes into SCOPED_TRACE, so a failed
// comparison tells which case it came from.
struct FacturaPrueba {
    const char* nombre;
    const char* descuento;
    const char* re;
    const char* irpf;
    std::vector<LineaPrueba> lineas;
};

// Googletest builds a new fixture object for each test, so each one starts with its own
// TestDatabase and can't see the invoices of another.
class FacturasRectificativas : public ::testing::Test {
protected:
    // Stores the company and customer 7 that guarda() bills, then hands the settings to the
    // session. A test that changes `empresa` afterwards calls EstableceEmpresa again, as
    // MarcaLaOriginalYSusLineas does.
    void SetUp() override
    {
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (1, 'Principal')");
        exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NIF, RAZONSOCIAL) VALUES (1, 7, 'B46000001', 'Bobinas del Turia')");
        empresa.EmpresaCodigo = 1;
        empresa.EmpresaClientesEmpresa = 1;
        empresa.TipoIVA = Currency::fromInt(21);
        empresa.TipoImpuesto = 1;
        empresa.EmpresaDecimalesCalculos = 2;
        empresa.EmpresaViajeKGComoTN = true;
        empresa.EmpresaSerieTransporte = QStringLiteral("A");
        // Corrective invoices get a series of their own, so the queries below can tell original
        // from corrective by SERIE alone, 'A' against 'R', even when both have the same number.
        empresa.EmpresaSerieTransporteRectificativa = QStringLiteral("R");
        empresa.EmpresaSIIEmitidaTipoFacturaRectificativa = QStringLiteral("R4");
        // These settings shape the printable code: year in four digits, series, number in five,
        // joined by "/". Number 1 of series R in 2026 reads "2026/R/00001", the form
        // MarcaLaOriginalYSusLineas expects in the notice and in the notes.
        empresa.EmpresaFacCodigoDigitosEjercicio = 4;
        empresa.EmpresaFacCodigoDigitosNumero = 5;
        empresa.EmpresaFormatoFacturaPos1 = 1;
        empresa.EmpresaFormatoFacturaPos2 = 2;
        empresa.EmpresaFormatoFacturaPos3 = 3;
        empresa.EmpresaFormatoFacturaSeparador1 = QStringLiteral("/");
        empresa.EmpresaFormatoFacturaSeparador2 = QStringLiteral("/");
        sesion.EstableceEmpresa(empresa);
    }
    void exec(const char* sql) { testsupport::exec(database.connection(), QString::fromUtf8(sql)); }
    QVariant scalar(const QString& sql) { return testsupport::scalar(database.connection(), sql); }
    int entero(const QString& sql) { return scalar(sql).toInt(); }
    Currency columna(const TClaveFactura& c, const QString& campo)
    {
        const QVariant v = scalar(QStringLiteral("SELECT %1 FROM FACTURAS WHERE EMPRESA = 1 AND ANO = %2 AND SERIE = '%3' AND NUMERO = %4")
                                      .arg(campo)
                                      .arg(c.Ano)
                                      .arg(c.Serie)
                                      .arg(c.Numero));
        // NULL, or no row at all, reads as zero. That lets an unused bracket compare equal on both
        // sides (0 = 0 - 0), but a wrong key would also give zeros, which is why the caller first
        // checks that TOTAL is not zero.
        return v.isValid() && !v.isNull() ? v.value<Currency>() : Currency();
    }
    // Text of the notice now pending. Read it straight after the call under test, before a later
    // call can put another in its place.
    QString error() const { return MensajePendienteActual().texto; }

    // Stores an invoice of customer 7 in series A.
    TClaveFactura guarda(const FacturaPrueba& p, const char* observaciones = nullptr)
    {
        TDMFacturas dm(sesion);
        dm.NuevaFactura();
        db::RecordSet& f = dm.Factura();
        // The customer is set before any line is added, as a user would do when entering the
        // invoice.
        f.setValue("CLICODIGO", 7);
        f.setValue("DESCUENTO", importe(p.descuento));
        f.setValue("RE", importe(p.re));
        f.setValue("IRPF", importe(p.irpf));
        if (observaciones) f.setValue("OBSERVACIONES", QString::fromUtf8(observaciones));
        for (const LineaPrueba& l : p.lineas) {
            dm.NuevaLinea();
            db::RecordSet& r = dm.Lineas();
            // A line with a kind also names a source document, always 2026/40. No such document is
            // stored here; the tests look at what becomes of TIPOALBARAN.
            if (l.tipoAlbaran) {
                r.setValue("TIPOALBARAN", QString::fromLatin1(l.tipoAlbaran));
                r.setValue("ALBANO", 2026);
                r.setValue("ALBNUMERO", 40);
            }
            r.setValue("CONCEPTO", QStringLiteral("Porte"));
            r.setValue("TIPOIMPUESTO", l.tipoImpuesto);
            r.setValue("TIPOIVA", importe(l.iva));
            r.setValue("SUPLIDO", l.suplido ? 1 : 0);
            if (l.tipoUnidades) r.setValue("TIPOUNIDADES", QString::fromLatin1(l.tipoUnidades));
            r.setValue("UNIDADES", importe(l.unidades));
            r.setValue("PRECIO", importe(l.precio));
            r.setValue("DESCUENTO", importe(l.descuento));
            r.setValue("SEGURO", importe(l.seguro));
            // Each line is posted before the next NuevaLinea, so the values set above belong to
            // one finished row.
            r.post();
        }
        dm.Guarda();
        // The key is read from the module after Guarda and not before, since a number can still
        // change when the invoice is stored.
        return {dm.Ano, dm.Serie, dm.Numero};
    }

    // Declared before `sesion`, which is built on its connection. Members are destroyed in reverse
    // order, so the session goes before the database it uses.
    testsupport::TestDatabase database;
    TContextoSesion sesion{database.connection(), database.connection()};
    ScriptedDialogs dialogs;
    TAjustesEmpresa empresa;
};

// The cases are built once and shared. Order matters: other tests take front(), whose lines are
// one TRANSPORTE, one TRANSPORTE-EXTRA and one free line, and back() as a second, different
// invoice. Several products don't fall on whole cents, such as 2.5 × 0.07 = 0.175 or 3 × 33.335 =
// 100.005, so rounding that treated negative amounts differently would show in the totals.
const std::vector<FacturaPrueba>& casos()
{
    static const std::vector<FacturaPrueba> c{
        {"descuento general y dos tipos de IVA", "10", "0", "0",
         {{"1", nullptr, "100", "0", "0", "21", 1, false, "TRANSPORTE"},
          {"3", nullptr, "33.335", "5", "0", "10", 1, false, "TRANSPORTE-EXTRA"},
          {"2.5", nullptr, "0.07", "0", "0", "4", 1, false, nullptr}}},
        {"seguro y kilos a precio por tonelada", "0", "0", "15",
         {{"12500", "Kg", "18.37", "0", "12.35", "21", 1, false, "TRANSPORTE"},
          {"0.33333333", "U", "10.01", "2.5", "0.015", "21", 1, false, nullptr},
          {"1", "H", "45", "0", "0", "0", 1, true, nullptr}}},
        {"IGIC con recargo, retención y suplido", "3.5", "1.4", "1",
         {{"7", "LDM", "13.13", "0", "0", "7", 2, false, "ALBARAN"},
          {"1", nullptr, "200.005", "12.5", "3.33", "3", 2, false, nullptr},
          {"1", nullptr, "61.2", "0", "0", "0", 2, true, nullptr}}},
    };
    return c;
}

TEST_F(FacturasRectificativas, LaRectificativaEsElNegativoExactoDeLaOriginal)
{
    // Heading totals and bracket columns compared one by one. A case that leaves a bracket empty
    // still passes for it, because columna() reads NULL as zero on both sides.
    const QStringList totales{"SUBTOTAL",       "BASEIMPONIBLE",  "IVATOTAL",       "RETOTAL",        "IRPFTOTAL",
                              "TOTALSUPLIDO",   "TOTALSEGURO",    "TOTAL",          "TOTALIMPUESTO1", "TOTALIMPUESTO2",
                              "BASE1",          "BASE2",          "BASE3",          "IVA1",           "IVA2",
                              "IVA3",           "RE1",            "DESCUENTOIMPORTE1", "SUBTOTAL1"};
    for (const FacturaPrueba& caso : casos()) {
        SCOPED_TRACE(caso.nombre);
        const TClaveFactura original = guarda(caso);
        ASSERT_NE(original.Numero, 0);
        ASSERT_FALSE(columna(original, "TOTAL").isZero());
        // A number of 0 is how the call reports failure; the reason is then in the pending notice,
        // which the next line adds to the test's output.
        const TClaveFactura r = FacturaRectificativa(sesion, original);
        ASSERT_NE(r.Numero, 0) << error().toStdString();
        EXPECT_EQ(r.Serie, "R");
        // The comparison is exact, with no tolerance: a total of 121.37 has to come back as
        // -121.37, and a difference in the last decimal fails.
        for (const QString& t : totales)
            EXPECT_EQ(columna(r, t), Currency() - columna(original, t)) << t.toStdString();
        // The reference line and one line per original line, with the original's tax type.
        EXPECT_EQ(entero(QStringLiteral("SELECT COUNT(*) FROM FACTURASLINEAS WHERE SERIE = 'R' AND NUMERO = %1").arg(r.Numero)),
                  int(caso.lineas.size()) + 1);
        // Counts the lines whose tax type differs from the first line's. Taking the first is
        // enough because the lines of each case share one type, so the reference line is held to
        // it too.
        EXPECT_EQ(entero(QStringLiteral("SELECT COUNT(*) FROM FACTURASLINEAS L WHERE L.SERIE = 'R' AND L.NUMERO = %1 AND "
                                        "L.TIPOIMPUESTO <> %2")
                             .arg(r.Numero)
                             .arg(caso.lineas.front().tipoImpuesto)),
                  0);
        EXPECT_EQ(scalar(QStringLiteral("SELECT SIITIPOFACTURA FROM FACTURAS WHERE SERIE = 'R' AND NUMERO = %1").arg(r.Numero)).toString(),
                  "R4");
        // The corrective invoice points back to its original by number, and the tie goes the other
        // way through the notes written on the original.
        EXPECT_EQ(entero(QStringLiteral("SELECT NUMEROFACTRELACIONADA FROM FACTURAS WHERE SERIE = 'R' AND NUMERO = %1").arg(r.Numero)),
                  original.Numero);
    }
}

TEST_F(FacturasRectificativas, MarcaLaOriginalYSusLineas)
{
    // Changed after SetUp, so the session has to be given the settings again before the first
    // invoice is made.
    empresa.EmpresaFacturaRectificativaPagada = true;
    sesion.EstableceEmpresa(empresa);
    const TClaveFactura sinNotas = guarda(casos().front());
    const TClaveFactura conNotas = guarda(casos().front(), "Entregada en mano");
    const TClaveFactura r1 = FacturaRectificativa(sesion, sinNotas);
    ASSERT_NE(r1.Numero, 0);
    // Built by hand from the returned key, padded to five digits, so the test checks the company's
    // code format and not just that some code appears.
    const QString codigo = QStringLiteral("%1/R/%2").arg(r1.Ano).arg(r1.Numero, 5, 10, QLatin1Char('0'));
    EXPECT_EQ(MensajePendienteActual().texto, "Se ha generado una factura rectificativa, con código " + codigo + ".");
    const QString hoy = reloj::hoy().toString("dd/MM/yyyy");
    EXPECT_EQ(scalar(QStringLiteral("SELECT OBSERVACIONES FROM FACTURAS WHERE SERIE = 'A' AND NUMERO = %1").arg(sinNotas.Numero)).toString(),
              "Factura rectificada con la factura " + codigo + ", de fecha " + hoy + ".");
    // The second original already had notes. They have to stay, with the new sentence after them
    // on its own line, while the first original, without notes, gets the sentence with no leading
    // line break.
    const TClaveFactura r2 = FacturaRectificativa(sesion, conNotas);
    ASSERT_NE(r2.Numero, 0);
    EXPECT_TRUE(scalar(QStringLiteral("SELECT OBSERVACIONES FROM FACTURAS WHERE SERIE = 'A' AND NUMERO = %1").arg(conNotas.Numero))
                    .toString()
                    .startsWith("Entregada en mano\r\nFactura rectificada con la factura "));
    // Kinds: the original's lines corrected (a free line stays free), the copies corrective.
    const auto tipos = [&](const char* serie, int numero) {
        // Lists the kinds of an invoice's lines in ORDEN order. A missing row gives an invalid
        // variant and is skipped, while a stored NULL shows as "<nulo>", so a three-line original
        // gives three entries and its corrective invoice four.
        QStringList t;
        for (int orden = 1; orden <= 4; ++orden) {
            const QVariant v = scalar(QStringLiteral("SELECT COALESCE(TIPOALBARAN, '<nulo>') FROM FACTURASLINEAS WHERE SERIE = '%1' "
                                                     "AND NUMERO = %2 AND ORDEN = %3")
                                          .arg(QString::fromLatin1(serie))
                                          .arg(numero)
                                          .arg(orden));
            if (v.isValid()) t << v.toString();
        }
        return t.join(',');
    };
    EXPECT_EQ(tipos("A", sinNotas.Numero), "TRANSPORTE-RECTIFICADA,TRANSPORTE-EXTRA-RECTIFICADA,<nulo>");
    // The first entry is the reference line, which has no kind. The suffix is added even to an
    // empty kind, so the copy of the free line becomes "-RECTIFICATIVA" although the original line
    // stays NULL.
    EXPECT_EQ(tipos("R", r1.Numero), "<nulo>,TRANSPORTE-RECTIFICATIVA,TRANSPORTE-EXTRA-RECTIFICATIVA,-RECTIFICATIVA");
    EXPECT_TRUE(scalar(QStringLiteral("SELECT CONCEPTO FROM FACTURASLINEAS WHERE SERIE = 'R' AND NUMERO = %1 AND ORDEN = 1").arg(r1.Numero))
                    .toString()
                    .startsWith(QStringLiteral("Rectificación de la factura %1/A/").arg(sinNotas.Ano)));
    // Both collected: an uncollected original is corrected by a collected invoice.
    for (const TClaveFactura& c : {sinNotas, r1})
        EXPECT_EQ(scalar(QStringLiteral("SELECT PAGADO FROM FACTURAS WHERE SERIE = '%1' AND NUMERO = %2").arg(c.Serie).arg(c.Numero)).toString(),
                  "T");
}

TEST_F(FacturasRectificativas, UnErrorDeLaBaseDeDatosNoDejaNadaEscrito)
{
    const TClaveFactura original = guarda(casos().front());
    // Row counts taken once the original is stored; each forced failure has to bring the tables
    // back to these figures.
    const int facturas = entero("SELECT COUNT(*) FROM FACTURAS");
    const int lineas = entero("SELECT COUNT(*) FROM FACTURASLINEAS");
    exec("CREATE EXCEPTION E_PRUEBA_RECTIFICATIVA 'Fallo forzado'");
    // Each trigger fails one step of the work: marking the original's lines, or inserting the
    // copies. The LIKE condition keeps other statements on the table working, and the two expected
    // texts tell which step was stopped.
    struct {
        const char* disparador;
        const char* mensaje;
    } fallos[] = {
        {"CREATE TRIGGER T_PRUEBA_RECTIFICATIVA FOR FACTURASLINEAS BEFORE UPDATE AS BEGIN "
         "IF (NEW.TIPOALBARAN LIKE '%-RECTIFICADA') THEN EXCEPTION E_PRUEBA_RECTIFICATIVA; END",
         "Ha ocurrido un error modificando la factura original:\r\n"},
        {"CREATE TRIGGER T_PRUEBA_RECTIFICATIVA FOR FACTURASLINEAS BEFORE INSERT AS BEGIN "
         "IF (NEW.TIPOALBARAN LIKE '%-RECTIFICATIVA') THEN EXCEPTION E_PRUEBA_RECTIFICATIVA; END",
         "Ha ocurrido un error creando la factura rectificativa:\r\n"},
    };
    for (const auto& f : fallos) {
        SCOPED_TRACE(f.disparador);
        exec(f.disparador);
        const TClaveFactura r = FacturaRectificativa(sesion, original);
        EXPECT_EQ(r.Numero, 0);
        EXPECT_TRUE(error().startsWith(QString::fromUtf8(f.mensaje))) << error().toStdString();
        EXPECT_TRUE(error().contains("Fallo forzado")) << error().toStdString();
        EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURAS"), facturas);
        EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURASLINEAS"), lineas);
        // The pattern matches both "-RECTIFICADA" and "-RECTIFICATIVA", so neither a marked
        // original line nor a stray copy can remain. The next check needs no WHERE because a
        // single invoice is stored at this point.
        EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURASLINEAS WHERE TIPOALBARAN LIKE '%RECTIFICA%'"), 0);
        EXPECT_TRUE(scalar("SELECT OBSERVACIONES FROM FACTURAS").isNull());
        // Both triggers have the same name, so this one has to go before the next round creates
        // its own. The checks above are EXPECT and not ASSERT, so a failed one still reaches this
        // line.
        exec("DROP TRIGGER T_PRUEBA_RECTIFICATIVA");
    }
    // Without the fault it goes through.
    EXPECT_NE(FacturaRectificativa(sesion, original).Numero, 0);
}

TEST_F(FacturasRectificativas, EliminaLaFacturaOLaDejaEntera)
{
    // First invoice of a new database, so it takes number 1, the number the update of ASIENTO
    // below relies on.
    const TClaveFactura a = guarda(casos().front());
    const TClaveFactura b = guarda(casos().back());
    // Adds up an invoice's rows in the three tables: heading, lines and due items. The number
    // alone identifies it because both invoices are in series A of the same year.
    const auto cuenta = [&](const TClaveFactura& c) {
        return entero(QStringLiteral("SELECT COUNT(*) FROM FACTURAS WHERE NUMERO = %1").arg(c.Numero))
            + entero(QStringLiteral("SELECT COUNT(*) FROM FACTURASLINEAS WHERE NUMERO = %1").arg(c.Numero))
            + entero(QStringLiteral("SELECT COUNT(*) FROM FACVENCIMIENTO WHERE FACNUMERO = %1").arg(c.Numero));
    };
    const int filasB = cuenta(b);
    // Without a due item the delete trigger below would never fire, and the failure case would
    // prove nothing.
    ASSERT_GT(entero(QStringLiteral("SELECT COUNT(*) FROM FACVENCIMIENTO WHERE FACNUMERO = %1").arg(b.Numero)), 0);
    // Posted: refused with the reason.
    exec("UPDATE FACTURAS SET ASIENTO = 12 WHERE NUMERO = 1");
    EXPECT_FALSE(EliminarFactura(sesion, a));
    EXPECT_EQ(error(), "La factura no puede ser eliminada porque tiene asientos enlazados.");
    // One heading, three lines and one due item: the refused deletion removed none of the five
    // rows.
    EXPECT_EQ(cuenta(a), 1 + 3 + 1);
    // A database failure while the due items go: nothing deleted.
    exec("CREATE EXCEPTION E_PRUEBA_BORRADO 'Borrado impedido'");
    // The trigger stops the deletion part way. The count has to equal filasB afterwards, which
    // also shows that whatever was deleted before the failure came back.
    exec("CREATE TRIGGER T_PRUEBA_BORRADO FOR FACVENCIMIENTO BEFORE DELETE AS BEGIN EXCEPTION E_PRUEBA_BORRADO; END");
    EXPECT_FALSE(EliminarFactura(sesion, b));
    EXPECT_TRUE(error().startsWith("Ha ocurrido un error eliminando la factura: \r\n")) << error().toStdString();
    EXPECT_EQ(cuenta(b), filasB);
    exec("DROP TRIGGER T_PRUEBA_BORRADO");
    EXPECT_TRUE(EliminarFactura(sesion, b));
    EXPECT_EQ(cuenta(b), 0);
    // Deleting the second invoice leaves the first one's five rows alone.
    EXPECT_EQ(cuenta(a), 1 + 3 + 1);
}

} // namespace
