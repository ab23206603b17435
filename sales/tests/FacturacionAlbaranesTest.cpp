// Invoicing delivery notes over real databases: the selection, one invoice per customer or per
// note, line amounts with general and line discounts, the single concept, adding notes to an
// invoice being edited, the stamps written with the invoice, and the failures that leave nothing.
#include <gtest/gtest.h>

#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "core/tests/ScriptedDialogs.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "sales/DModDocumentoVenta.h"
#include "sales/DModFacturas.h"
#include "sales/FacturaTotales.h"
#include "sales/FacturacionAlbaranes.h"
#include "testsupport/TestDatabase.h"
#include "base/Reloj.h"

namespace {

// Creates delivery notes through TDMAlbaranes, invoices them with the FacturaMultiplesAlbaranes
// functions, and checks with SQL the invoice rows and the stamp that ties a note to its invoice.
// nota returns the key those functions take, sello reads the stamp back, and mostrados gives the
// dialog texts in which a refusal is told. Header, lines and stamps have to be written in one
// transaction, so several tests break a save with a second connection or a trigger and then look
// for leftovers. The settings in empresa take part in the results and go to the session through
// SetUp or ajusta.
Currency dinero(const char* s) { return *Currency::parse(s); }
QVariant importe(const char* s) { return QVariant::fromValue(dinero(s)); }

// Amounts are text, parsed exactly by importe. suplido comes last with a default, so ordinary
// lines are written with four values.
struct LineaNota {
    const char* unidades;
    const char* precio;
    const char* descuento;
    const char* iva;
    bool suplido = false;
};

class FacturacionAlbaranes : public ::testing::Test {
protected:
    void SetUp() override
    {
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (1, 'Principal')");
        empresa.EmpresaCodigo = 1;
        empresa.EmpresaClientesEmpresa = 1;
        empresa.TipoIVA = Currency::fromInt(21);
        empresa.TipoImpuesto = 1;
        empresa.DecCalculosIntermedios = 2;
        empresa.EmpresaDecimalesCalculos = 2;
        // Notes use series A and invoices series F, so a stamp such as F2 cannot be mistaken for a
        // note's own key.
        empresa.EmpresaSerieAlbaran = QStringLiteral("A");
        empresa.EmpresaSerieTransporte = QStringLiteral("F");
        empresa.EmpresaFacCodigoDigitosEjercicio = 4;
        empresa.EmpresaFacCodigoDigitosNumero = 4;
        empresa.EmpresaFormatoFacturaPos1 = 2;
        empresa.EmpresaFormatoFacturaPos2 = 1;
        empresa.EmpresaFormatoFacturaPos3 = 3;
        empresa.EmpresaFormatoFacturaSeparador1 = QStringLiteral("-");
        empresa.EmpresaFormatoFacturaSeparador2 = QStringLiteral("-");
        sesion.EstableceEmpresa(empresa);
        // Customer 7 has this payment term and customer 8 has none, which lets a test see that the
        // term reaches the invoice.
        exec("INSERT INTO FORMAPAGO (EMPRESA, CODIGO, NOMBRE, DIASVENCIMIENTO) VALUES (1, 3, 'Transferencia', 30)");
        exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, RAZONSOCIAL, CODFORMAPAGO) VALUES (1, 7, 'Cliente Siete', 3)");
        exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, RAZONSOCIAL) VALUES (1, 8, 'Cliente Ocho')");
    }
    // Changes the settings in the middle of a test and hands them to the session again. The change
    // stays in empresa, so a loop has to set the value on each turn.
    void ajusta(const std::function<void(TAjustesEmpresa&)>& f)
    {
        f(empresa);
        sesion.EstableceEmpresa(empresa);
    }
    void exec(const QString& sql, const QVariantMap& p = {}) { testsupport::exec(database.connection(), sql, p); }
    void exec(const char* sql) { exec(QString::fromUtf8(sql)); }
    QVariant scalar(const QString& sql) { return testsupport::scalar(database.connection(), sql); }
    QVariant scalar(const char* sql) { return scalar(QString::fromUtf8(sql)); }
    int entero(const char* sql) { return scalar(sql).toInt(); }
    // Reads one amount, whether a single column or a SUM; the adding, if any, is done by the
    // query.
    Currency suma(const QString& sql) { return ImporteDe(scalar(sql)); }
    static int ano() { return reloj::hoy().year(); }
    // The texts in the order the dialogs appeared, so last() is the most recent one.
    QStringList mostrados() const
    {
        QStringList t;
        for (const auto& s : dialogs.shown) t << s.text;
        return t;
    }

    // A delivery note saved through its own module.
    TIdAlbaran nota(int cliente, const QList<LineaNota>& lineas, const char* descuentoGeneral = "0",
                    const QDate& fecha = reloj::hoy(), const char* clave = nullptr)
    {
        // Saving through the note's own module gives it the number and totals a user's note would
        // have, which the invoices are later compared with.
        TDMAlbaranes dm(sesion);
        dm.Nuevo();
        db::RecordSet& d = dm.Documento();
        d.setValue("CLICODIGO", cliente);
        // An invalid date is stored as null, which is how the selection test gets a note without a
        // date.
        d.setValue("FECHA", fecha.isValid() ? QVariant(QDateTime(fecha, QTime(0, 0))) : QVariant());
        if (clave) d.setValue("CLAVE", QString::fromLatin1(clave));
        d.setValue("DESCUENTO", importe(descuentoGeneral));
        for (const LineaNota& x : lineas) {
            dm.NuevaLinea();
            db::RecordSet& l = dm.Lineas();
            l.setValue("CONCEPTO", QStringLiteral("Servicio"));
            l.setValue("TIPOIVA", importe(x.iva));
            l.setValue("SUPLIDO", x.suplido ? 1 : 0);
            l.setValue("UNIDADES", importe(x.unidades));
            l.setValue("PRECIO", importe(x.precio));
            l.setValue("DESCUENTO", importe(x.descuento));
            l.post();
        }
        dm.Guarda();
        // The key is taken from the record after the save. The customer is added because the tests
        // check that each note lands on an invoice of its own customer.
        return {d.asString("SERIE"), int(d.asInt("ANO")), int(d.asInt("NUMERO")), cliente};
    }
    // The invoice (series, number) that stamps note `numero`, "" when none.
    QString sello(int numero)
    {
        // Searches by number alone, which is enough while the notes of a test share series and
        // year.
        const QVariant n = scalar(QStringLiteral("SELECT FACTURANUMERO FROM ALBARANES WHERE NUMERO = %1").arg(numero));
        if (n.isNull()) return {};
        // Series and number run together, F and 2 giving F2, the same form as SERIE || NUMERO in
        // the queries.
        return scalar(QStringLiteral("SELECT FACTURASERIE FROM ALBARANES WHERE NUMERO = %1").arg(numero)).toString() + n.toString();
    }
    std::unique_ptr<TDMFacturas> modulo()
    {
        auto dm = std::make_unique<TDMFacturas>(sesion);
        return dm;
    }

    testsupport::TestDatabase database;
    TContextoSesion sesion{database.connection(), database.connection()};
    ScriptedDialogs dialogs;
    TAjustesEmpresa empresa;
};

TEST_F(FacturacionAlbaranes, SeleccionPorClienteClaveYFechas)
{
    const QDate hoy = reloj::hoy();
    const TIdAlbaran a1 = nota(7, {{"1", "10", "0", "21"}}, "0", hoy, "1");
    const TIdAlbaran a2 = nota(7, {{"1", "10", "0", "21"}}, "0", QDate(), "1");           // no date: always passes
    nota(7, {{"1", "10", "0", "21"}}, "0", hoy.addDays(-40), "1");                         // out of the range
    nota(7, {{"1", "10", "0", "21"}}, "0", hoy, "2");                                      // another key
    nota(8, {{"1", "10", "0", "21"}}, "0", hoy, "1");                                      // another customer
    const TIdAlbaran a6 = nota(7, {{"1", "10", "0", "21"}}, "0", hoy, "1");
    exec(QStringLiteral("UPDATE ALBARANES SET FACTURASERIE = 'F', FACTURAANO = %1, FACTURANUMERO = 9 WHERE NUMERO = %2")
             .arg(ano()).arg(a6.Numero));                                                  // invoiced

    db::RecordSet r;
    // Six notes exist and one is invoiced. Customer 7 with key 1 and dates gives the dated and the
    // undated note, 2; any key adds the one with key 2, and dropping the dates instead adds the
    // one from 40 days ago, 3 either way. Customer 0 stands for any customer, which leaves 5.
    const struct {
        int cliente, clave;
        bool fechas;
        int cuantos;
    } casos[] = {{7, 1, true, 2}, {7, kClaveCualquiera, true, 3}, {7, 1, false, 3}, {0, kClaveCualquiera, false, 5}};
    for (const auto& c : casos) {
        AlbaranesSinFactura(r, sesion, c.cliente, hoy.addDays(-30), hoy, c.fechas, c.clave);
        EXPECT_EQ(r.rowCount(), c.cuantos) << c.cliente << " " << c.clave << " " << c.fechas;
    }
    // Run again because r still holds the rows of the last case.
    AlbaranesSinFactura(r, sesion, 7, hoy.addDays(-30), hoy, true, 1);
    ASSERT_EQ(r.rowCount(), 2);
    EXPECT_EQ(r.valueAt(0, r.fieldIndex("NUMERO")).toInt(), a1.Numero);
    EXPECT_EQ(r.valueAt(1, r.fieldIndex("NUMERO")).toInt(), a2.Numero);
    // Customers first: 7 before 8.
    AlbaranesSinFactura(r, sesion, 0, hoy, hoy, false, kClaveCualquiera);
    EXPECT_EQ(r.valueAt(r.rowCount() - 1, r.fieldIndex("CLICODIGO")).toInt(), 8);
}

TEST_F(FacturacionAlbaranes, PorClienteOPorAlbaranSellaYNoRepite)
{
    // Mode 0 makes one invoice per customer, mode 1 one per note, and mode 2 none.
    const struct {
        int modo, facturas;
    } casos[] = {{0, 2}, {1, 3}, {2, 0}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.modo);
        // The turns share one database, so it is emptied first, lines and due items before the
        // headers they belong to.
        exec("DELETE FROM FACTURASLINEAS");
        exec("DELETE FROM FACVENCIMIENTO");
        exec("DELETE FROM FACTURAS");
        exec("DELETE FROM ALBARANESLINEAS");
        exec("DELETE FROM ALBARANES");
        // With tax these come to 121, 22 and 60.50: 143 for customer 7 and 203.50 in all, however
        // the notes are grouped. A braced list is evaluated from left to right, so the notes are
        // numbered in this order.
        const QList<TIdAlbaran> ids{nota(7, {{"1", "100", "0", "21"}}), nota(7, {{"2", "10", "0", "10"}}),
                                    nota(8, {{"1", "50", "0", "21"}})};
        auto dm = modulo();
        const QList<TFacturaCreada> hechas = FacturaMultiplesAlbaranes(*dm, ids, "detallado", c.modo, false, QDate(), 0, 0, QDate(), 0, QString());
        ASSERT_EQ(hechas.size(), c.facturas);
        EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURAS"), c.facturas);
        if (c.facturas == 0) {
            // With no invoice made, the notes have to stay free for a later run.
            EXPECT_EQ(entero("SELECT COUNT(*) FROM ALBARANES WHERE FACTURANUMERO IS NOT NULL"), 0);
            continue;
        }
        // Every note stamped with the invoice of its own customer, which holds its lines.
        for (const TIdAlbaran& id : ids) {
            const QString s = sello(id.Numero);
            ASSERT_FALSE(s.isEmpty());
            // The stamp is looked up as an invoice, so this also proves that it points at one that
            // exists.
            EXPECT_EQ(scalar(QStringLiteral("SELECT CLICODIGO FROM FACTURAS WHERE SERIE || NUMERO = '%1'").arg(s)).toInt(), id.Cliente);
            EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM FACTURASLINEAS WHERE SERIE || NUMERO = '%1' AND TIPOALBARAN = 'ALBARAN' "
                                            "AND ALBNUMERO = %2 AND ALBSERIE = 'A' AND ALBANO = %3").arg(s).arg(id.Numero).arg(id.Ano)).toInt(),
                      1);
        }
        // Sharing an invoice is expected just when grouping by customer; in mode 1 the two notes
        // of customer 7 go to separate ones.
        if (c.modo == 0) {
            EXPECT_EQ(sello(ids[0].Numero), sello(ids[1].Numero));
            EXPECT_EQ(suma("SELECT TOTAL FROM FACTURAS WHERE CLICODIGO = 7"), dinero("143"));
            // The customer's payment term came with the customer.
            EXPECT_EQ(entero("SELECT FORMAPAGO FROM FACTURAS WHERE CLICODIGO = 7"), 3);
        }
        EXPECT_EQ(suma("SELECT SUM(TOTAL) FROM FACTURAS"), dinero("203.5"));
        // A second run finds nothing left.
        db::RecordSet r;
        // The dates are invalid, but the false flag turns the date filter off.
        AlbaranesSinFactura(r, sesion, 0, QDate(), QDate(), false, kClaveCualquiera);
        EXPECT_EQ(r.rowCount(), 0);
        dialogs.shown.clear();
        // The old list of keys is passed again without a new selection, so the function itself has
        // to notice that the notes are already stamped.
        EXPECT_TRUE(FacturaMultiplesAlbaranes(*dm, ids, "detallado", c.modo, false, QDate(), 0, 0, QDate(), 0, QString()).isEmpty());
        EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURAS"), c.facturas);
    }
}

TEST_F(FacturacionAlbaranes, DescuentosDeLineaYGenerales)
{
    // The price of 20 less the line's 10% is 18. If the general 5% stays on the invoice, the line
    // keeps 18 with a discount of 5; if it goes into the line, the price is 18 x 0.95 = 17.1 and
    // the discount 0, or it would be taken off twice. The simple form multiplies by the 3 units:
    // 54 and 51.3.
    const struct {
        const char* detalle;
        int enLaLinea;
        const char* precio;
        const char* descuento;
    } casos[] = {{"detallado", 0, "18", "5"}, {"detallado", 1, "17.1", "0"}, {"simple", 0, "54", "5"}, {"simple", 1, "51.3", "0"}};
    for (const auto& c : casos) {
        SCOPED_TRACE(std::string(c.detalle) + " " + std::to_string(c.enLaLinea));
        // Set before the note is created, so that the note and its invoice are worked out under
        // the same setting.
        ajusta([&](TAjustesEmpresa& e) { e.EmpresaUSARDESCUENTOGENERALENLALINEA = c.enLaLinea; });
        // Just the invoices are cleared; the notes of earlier turns stay, which is why the note's
        // total is looked up by number below.
        exec("DELETE FROM FACTURASLINEAS");
        exec("DELETE FROM FACVENCIMIENTO");
        exec("DELETE FROM FACTURAS");
        // 3 units at 20.00 with a line discount of 10 on a note with a general discount of 5, and a
        // disbursement of 30 that no discount touches.
        const TIdAlbaran id = nota(7, {{"3", "20", "10", "21"}, {"1", "30", "0", "0", true}}, "5");
        auto dm = modulo();
        ASSERT_TRUE(FacturaMultiplesAlbaranesMismaFactura(*dm, {id}, c.detalle, false, false, QDate(), 0, 0, QDate(), 0, QString(), false)
                        .creada);
        // One line passes this filter in both forms, so reading a single value is enough.
        const QString taxed = QStringLiteral("FROM FACTURASLINEAS WHERE SUPLIDO = 0");
        EXPECT_EQ(suma("SELECT PRECIO " + taxed), dinero(c.precio));
        EXPECT_EQ(suma("SELECT DESCUENTO " + taxed), dinero(c.descuento));
        EXPECT_EQ(suma("SELECT PRECIO FROM FACTURASLINEAS WHERE SUPLIDO = 1"), dinero("30"));
        // Whatever the lines, the invoice is worth what the note is.
        EXPECT_EQ(suma("SELECT TOTAL FROM FACTURAS"), suma(QStringLiteral("SELECT TOTAL FROM ALBARANES WHERE NUMERO = %1").arg(id.Numero)));
        // The detailed form keeps the note's units, while the simple one replaces its taxed lines
        // by a single line named after the note.
        if (QLatin1String(c.detalle) == "detallado")
            EXPECT_EQ(suma("SELECT UNIDADES " + taxed), dinero("3"));
        else
            EXPECT_EQ(scalar("SELECT CONCEPTO " + taxed).toString(), QStringLiteral("Albarán A/%1/%2").arg(id.Ano).arg(id.Numero));
    }
}

TEST_F(FacturacionAlbaranes, ConceptoUnicoPorTramoSinCambiarElTotal)
{
    // 121 for the first note, 22 + 6.05 for the second: 149.05.
    const QList<TIdAlbaran> ids{nota(7, {{"1", "100", "0", "21"}}), nota(7, {{"2", "10", "0", "10"}, {"1", "5", "0", "21"}})};
    auto dm = modulo();
    const TFacturaCreada f = FacturaMultiplesAlbaranesMismaFactura(*dm, ids, "detallado", true, false, QDate(), 0, 0, QDate(), 0,
                                                                   QString(), false);
    ASSERT_TRUE(f.creada);
    EXPECT_EQ(suma("SELECT TOTAL FROM FACTURAS"), dinero("149.05"));
    // The three original lines stay as the link to their notes, but with no units and not printed,
    // so they add nothing to the total.
    EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURASLINEAS WHERE IMPRIMIBLE = 0 AND UNIDADES = 0 AND TIPOALBARAN = 'ALBARAN'"), 3);
    // One line per tax rate carries the amounts: 100 + 5 at 21% and 2 x 10 at 10%. A single line
    // for both rates could not keep the tax right.
    EXPECT_EQ(suma("SELECT PRECIO FROM FACTURASLINEAS WHERE CONCEPTO = 'Servicios Ofrecidos' AND TIPOIVA = 21"), dinero("105"));
    EXPECT_EQ(suma("SELECT PRECIO FROM FACTURASLINEAS WHERE CONCEPTO = 'Servicios Ofrecidos' AND TIPOIVA = 10"), dinero("20"));
    EXPECT_EQ(sello(ids[0].Numero), QStringLiteral("F%1").arg(f.numero));
    EXPECT_EQ(sello(ids[1].Numero), QStringLiteral("F%1").arg(f.numero));
}

TEST_F(FacturacionAlbaranes, AnadirAFacturaEnEdicionSellaAlGuardar)
{
    const QList<TIdAlbaran> ids{nota(7, {{"1", "100", "0", "21"}}), nota(7, {{"1", "40", "0", "21"}})};
    TDMFacturas dm(sesion);
    dm.ComprobarAvisoCliente = dm.ComprobarRiesgoCliente = false;
    dm.NuevaFactura();
    dm.Factura().setValue("CLICODIGO", 7);
    dm.Factura().setValue("OBSERVACIONES", QStringLiteral("a mano"));
    // Taken after the manual edits, so any difference found later comes from adding the notes.
    const QVariantMap antes = dm.Factura().snapshot();
    // The dates of 2001, the nines and the series Z are unlike anything in the invoice. When
    // adding to an invoice being edited they have to be ignored, and the loop below would show any
    // that got through.
    FacturaMultiplesAlbaranesMismaFactura(dm, ids, "simple", false, true, QDate(2001, 1, 1), 9, 9, QDate(2001, 1, 1), 9, "Z", false);
    // Only the totals follow the new lines.
    for (const char* c : {"CLICODIGO", "FECHA", "FORMAPAGO", "CUENTABANCO", "FECHAVENCIMIENTO", "SERIE", "DELEGACION", "OBSERVACIONES"})
        EXPECT_FALSE(dm.Factura().changedFields(antes).contains(QString::fromLatin1(c))) << c;
    // The module remembers the added notes as series, year and number run together, in the order
    // given, so that the save can stamp them.
    EXPECT_EQ(dm.AlbaranesFacturadosAhora, (QStringList{QStringLiteral("A%1%2").arg(ids[0].Ano).arg(ids[0].Numero),
                                                        QStringLiteral("A%1%2").arg(ids[1].Ano).arg(ids[1].Numero)}));
    // The simple form adds one line per note.
    EXPECT_EQ(dm.Lineas().rowCount(), 2);
    // Nothing is stamped while the invoice is being edited, so giving up the edit would leave the
    // notes free.
    EXPECT_EQ(entero("SELECT COUNT(*) FROM ALBARANES WHERE FACTURANUMERO IS NOT NULL"), 0);
    dm.Guarda();
    EXPECT_EQ(sello(ids[0].Numero), QStringLiteral("F%1").arg(dm.Numero));
    EXPECT_EQ(sello(ids[1].Numero), QStringLiteral("F%1").arg(dm.Numero));
    // 100 + 40 at 21%: 140 x 1.21 = 169.40.
    EXPECT_EQ(suma("SELECT TOTAL FROM FACTURAS"), dinero("169.4"));
}

TEST_F(FacturacionAlbaranes, UnGuardadoRechazadoDeshaceLoEscritoEnSuTransaccion)
{
    const QList<TIdAlbaran> ids{nota(7, {{"1", "100", "0", "21"}}), nota(7, {{"1", "40", "0", "21"}})};
    TDMFacturas dm(sesion);
    dm.ComprobarAvisoCliente = dm.ComprobarRiesgoCliente = false;
    dm.NuevaFactura();
    dm.Factura().setValue("CLICODIGO", 7);
    FacturaMultiplesAlbaranesMismaFactura(dm, ids, "simple", false, true, QDate(2001, 1, 1), 9, 9, QDate(2001, 1, 1), 9, "Z", false);
    // Another user invoices the second note before the save.
    db::Connection otra;
    // A separate connection to the same database, so its changes arrive as another user's would.
    otra.open(database.params());
    testsupport::exec(otra, QStringLiteral("UPDATE ALBARANES SET FACTURASERIE = 'X', FACTURAANO = %1, FACTURANUMERO = 5 WHERE NUMERO = %2")
                                .arg(ano())
                                .arg(ids[1].Numero));
    // The second note already has a stamp when its turn comes, and the save gives up as a whole
    // instead of invoicing the first note alone.
    EXPECT_THROW(dm.Guarda(), db::Refused);
    // The refused save holds nothing: the first note and the invoice's number are free for others at once.
    db::TransactionOptions sinEspera;
    // Without waiting, a row still locked by the refused save gives an error at once instead of
    // holding up the test.
    sinEspera.wait = false;
    db::Transaction t(otra, sinEspera);
    // Assigning the column to itself changes no data but needs the row's lock, so it fails if the
    // module's transaction still holds the first note.
    EXPECT_NO_THROW({
        db::Query q(t, QStringLiteral("UPDATE ALBARANES SET FACTURASERIE = FACTURASERIE WHERE NUMERO = %1").arg(ids[0].Numero));
        q.execute();
    });
    // The update was a probe, so nothing of it is kept.
    t.rollback();
    // Counts cannot be negative, so a sum of zero means both tables are empty.
    EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURAS") + entero("SELECT COUNT(*) FROM FACTURASLINEAS"), 0);
    EXPECT_TRUE(sello(ids[0].Numero).isEmpty());
}

TEST_F(FacturacionAlbaranes, UnAlbaranFacturadoMientrasTantoRechazaLaFacturaEntera)
{
    // Two different customers on purpose: the second note changes the customer again, and that
    // signal is the hook used below.
    const QList<TIdAlbaran> ids{nota(7, {{"1", "100", "0", "21"}}), nota(8, {{"1", "40", "0", "21"}})};
    // Declared before the module whose signal uses it, so it is still alive whenever the handler
    // runs.
    db::Connection otra;
    otra.open(database.params());
    TDMFacturas dm(sesion);
    // The second note is read; as its customer is set, another user invoices it.
    int cambios = 0;
    // The handler runs inside the invoicing call. Counting the changes lets the first note through
    // and acts once, on the second.
    QObject::connect(&dm, &TDMFacturas::CambiaCliente, [&] {
        if (++cambios != 2) return;
        testsupport::exec(otra, QStringLiteral("UPDATE ALBARANES SET FACTURASERIE = 'X', FACTURAANO = %1, FACTURANUMERO = 5 "
                                               "WHERE NUMERO = %2").arg(ano()).arg(ids[1].Numero));
    });
    const TFacturaCreada f = FacturaMultiplesAlbaranesMismaFactura(dm, ids, "detallado", false, false, QDate(), 0, 0, QDate(), 0,
                                                                   QString(), false);
    EXPECT_FALSE(f.creada);
    // The expected code comes from CodigoCompleto, so the check does not depend on the format
    // chosen in the settings.
    EXPECT_TRUE(mostrados().contains(QStringLiteral("El albarán %1 ya está completamente facturado.")
                                         .arg(TDMDocumentoVenta::CodigoCompleto(empresa, ids[1].Ano, "A", ids[1].Numero))));
    EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURAS") + entero("SELECT COUNT(*) FROM FACTURASLINEAS"), 0);
    // The first note was valid, but it goes back to being free along with the rest of the invoice.
    EXPECT_TRUE(sello(ids[0].Numero).isEmpty());
    // The other user's stamp is kept, not overwritten or cleared.
    EXPECT_EQ(sello(ids[1].Numero), "X5");
}

TEST_F(FacturacionAlbaranes, NumeroTomadoPorOtroUsuarioSellaElNumeroFinal)
{
    const QList<TIdAlbaran> ids{nota(7, {{"1", "100", "0", "21"}})};
    db::Connection otra;
    otra.open(database.params());
    TDMFacturas dm(sesion);
    // While the invoice is being prepared, another user stores number 1 of series F, the one the
    // first invoice of an empty table would get.
    QObject::connect(&dm, &TDMFacturas::CambiaCliente, [&] {
        testsupport::exec(otra, QStringLiteral("INSERT INTO FACTURAS (EMPRESA, ANO, SERIE, NUMERO, FECHA) VALUES (1, %1, 'F', 1, :F)")
                                    .arg(ano()),
                          {{"F", QDateTime(reloj::hoy(), QTime(0, 0))}});
    });
    const TFacturaCreada f = FacturaMultiplesAlbaranesMismaFactura(dm, ids, "detallado", false, false, QDate(), 0, 0, QDate(), 0,
                                                                   QString(), false);
    ASSERT_TRUE(f.creada);
    // The save moves on to the next free number instead of failing, and the returned key has to
    // say so.
    EXPECT_EQ(f.numero, 2);
    // The stamp and the lines have to carry the final number: with the earlier one, the note would
    // point at the other user's invoice.
    EXPECT_EQ(sello(ids[0].Numero), "F2");
    EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURASLINEAS WHERE NUMERO = 2"), 1);
}

TEST_F(FacturacionAlbaranes, UnErrorAlGuardarNoDejaNada)
{
    const QList<TIdAlbaran> ids{nota(7, {{"1", "100", "0", "21"}}), nota(8, {{"1", "40", "0", "21"}})};
    // The trigger fails on a line priced at 40, which just the note of customer 8 has, so one
    // invoice goes through and the other breaks while its lines are being written.
    exec("CREATE EXCEPTION EX_PRUEBA 'fallo forzado'");
    exec("CREATE TRIGGER FALLA_FACTURA FOR FACTURASLINEAS ACTIVE BEFORE INSERT POSITION 0 AS "
         "BEGIN IF (NEW.PRECIO = 40) THEN EXCEPTION EX_PRUEBA; END");
    auto dm = modulo();
    // Mode 0 gives each customer an invoice of its own, and each is saved by itself: a failure in
    // one does not undo those already stored.
    const QList<TFacturaCreada> hechas = FacturaMultiplesAlbaranes(*dm, ids, "detallado", 0, false, QDate(), 0, 0, QDate(), 0, QString());
    // The first customer's invoice is saved; the second one fails whole and is told.
    ASSERT_EQ(hechas.size(), 1);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURAS"), 1);
    EXPECT_EQ(entero("SELECT COUNT(*) FROM FACTURAS WHERE CLICODIGO = 8"), 0);
    EXPECT_TRUE(sello(ids[1].Numero).isEmpty());
    EXPECT_FALSE(sello(ids[0].Numero).isEmpty());
    // Checked first because last() on an empty list is not allowed.
    ASSERT_FALSE(mostrados().isEmpty());
    EXPECT_TRUE(mostrados().last().startsWith("Ha ocurrido un error:\r\n")) << mostrados().last().toStdString();
}

TEST_F(FacturacionAlbaranes, UnaPorAlbaranSinImporteNoSeGuarda)
{
    // The first note is worth nothing and the second 0.50: small, but enough for an invoice.
    const QList<TIdAlbaran> ids{nota(7, {{"1", "0", "0", "21"}}), nota(7, {{"1", "0.5", "0", "21"}})};
    auto dm = modulo();
    const QList<TFacturaCreada> hechas = FacturaMultiplesAlbaranesDistintaFactura(*dm, ids, "simple", QDate(), 0, 0, QDate(), QString());
    ASSERT_EQ(hechas.size(), 1);
    // The note without an amount is left unstamped, since no invoice was made for it.
    EXPECT_TRUE(sello(ids[0].Numero).isEmpty());
    // With one invoice of one line in the table, the query needs no filter.
    EXPECT_EQ(suma("SELECT PRECIO FROM FACTURASLINEAS"), dinero("0.5"));
    // In this form the concept gives year and number without the series, unlike the simple form on
    // a shared invoice, which writes A/ in front.
    EXPECT_EQ(scalar("SELECT CONCEPTO FROM FACTURASLINEAS").toString(), QStringLiteral("Albarán %1/%2").arg(ids[1].Ano).arg(ids[1].Numero));
    // The skipped note is reported to the user, so a result with fewer invoices than notes does
    // not go unexplained.
    EXPECT_TRUE(mostrados().contains("No se ha creado factura porque no hay líneas facturables."));
}

} // namespace
