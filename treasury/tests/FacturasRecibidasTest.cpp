// The received-invoices data module over real databases: numbering and gaps, lines and totals,
// the issuer's defaults, the SII and operation-date rules, due items, trips and refuellings put
// on an invoice and stamped with it, deletion and posting.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "base/Excepciones.h"
#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "core/tests/ScriptedDialogs.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "sales/FacturaTotales.h"
#include "testsupport/TestDatabase.h"
#include "treasury/DModFacturasAjenas.h"
#include "base/Reloj.h"

namespace {

// Drives TDMFacturasAjenas through whole invoice lives against a test database and checks both the
// open record sets and the stored rows. The fixture prepares two companies, three issuers and a
// trip; a test adjusts the company settings, opens a new invoice, chooses the issuer, adds lines
// and saves. Settings are handed to the session before the module that must obey them is created.
// Refusals arrive as db::Refused, notices as the pending message and questions through scripted
// dialogs, whose answers are given before the step that asks. Rows of company 2 reuse codes and
// numbers of company 1 to show that the company filter holds.
Currency dinero(const char* s) { return *Currency::parse(s); }
// Wraps the amount as a Currency inside the QVariant, so a field set with it receives the decimal
// value without passing through a double.
QVariant importe(const char* s) { return QVariant::fromValue(dinero(s)); }

// Google Test builds a new fixture object for each test, so the database object, session, scripted
// dialogs and settings of one test are not carried into the next. What the module keeps in static
// hooks does outlive the fixture, and the tests that install them remove them again.
class FacturasRecibidas : public ::testing::Test {
protected:
    // Runs before each test body. The settings are filled in first and then passed to the session;
    // a test that changes one of them calls EstableceEmpresa again before it creates its module.
    // The issuers differ where the rules do: supplier 1 is national at 21%, supplier 2 has class
    // INT and rate 0, and carrier 5 owns the trip.
    void SetUp() override
    {
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (1, 'Principal')");
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (2, 'Otra')");
        empresa.EmpresaCodigo = 1;
        empresa.EmpresaClientesEmpresa = 1;
        empresa.TipoIVA = Currency::fromInt(21);
        empresa.TipoImpuesto = 1;
        empresa.EmpresaDecimalesCalculos = 2;
        empresa.DecMostrar = 2;
        empresa.DecCalculosIntermedios = 2;
        // Ordinary invoices and expenses without invoice get different default series, so that the
        // two numberings can be told apart: a test that switches GASTOSINFACTURA expects to move
        // from A to G.
        empresa.EmpresaSerieFacturaAjena = QStringLiteral("A");
        empresa.EmpresaSerieGastoSinFactura = QStringLiteral("G");
        empresa.EmpresaFacRecTipoEmisor = QStringLiteral("Proveedor");
        empresa.EmpresaSIIRecibidaClaveRegimenEspecial = QStringLiteral("01");
        sesion.EstableceEmpresa(empresa);
        // A national supplier, an intra-community one and a carrier with a trip of two lines.
        exec("INSERT INTO PROVEEDORES (EMPRESA, CODIGO, NOMBRE, ESACREEDOR, CLASEIVA, TIPOIVA, TIPOIMPUESTO) "
             "VALUES (1, 1, 'Nacional', 0, 'GEN', 21, 1)");
        exec("INSERT INTO PROVEEDORES (EMPRESA, CODIGO, NOMBRE, ESACREEDOR, CLASEIVA, TIPOIVA, TIPOIMPUESTO) "
             "VALUES (1, 2, 'Europeo', 0, 'INT', 0, 1)");
        exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE, CLASEIVA, TIPOIVA, TIPOIMPUESTO) VALUES (1, 5, 'Carrier', 'GEN', 21, 1)");
        // The trip belongs to the current year and carries a base of 300 for its carrier. The
        // estimated delivery, 5 May, is what later appears as the service date of an invoice made
        // from it, not the loading date of 3 May.
        exec(QStringLiteral("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, CODTRANSPORTISTA, BASETRANSPORTISTA, POBCARGA, POBDESCARGA, "
                            "ORDERCLIENTE, FECHAESTIMADACARGA, FECHAESTIMADAENTREGA) VALUES (1, %1, 7, 5, 300, 'Valencia', 'Madrid', "
                            "'PO-1', '%1-05-03', '%1-05-05')").arg(ano()));
        // The two lines are 1 x 150 each and add up to the trip's base of 300, so the trip can be
        // invoiced as one line of 300 or as two of 150 with the same result.
        for (int l : {1, 2})
            exec(QStringLiteral("INSERT INTO VIAJESLINEAS (EMPRESA, ANO, CODVIAJE, NUMEROLINEA, TRANSPORTISTA, CANTIDADTRANSPORTISTA, "
                                "PRECIOTRANSPORTISTA, CONCEPTO) VALUES (1, %1, 7, %2, 5, 1, 150, 'Tramo %2')").arg(ano()).arg(l));
    }
    void exec(const QString& sql, const QVariantMap& p = {}) { testsupport::exec(database.connection(), sql, p); }
    void exec(const char* sql) { exec(QString::fromUtf8(sql)); }
    // Reads the database through the connection the session was built on, past the module's record
    // sets. Checks made with it therefore see what was stored, not what is still being entered.
    QVariant scalar(const QString& sql) { return testsupport::scalar(database.connection(), sql); }
    int entero(const QString& sql) { return scalar(sql).toInt(); }
    // Invoices opened without a fixed date fall in the current year, so the rows prepared for them
    // must use it too. Tests about particular dates set dm.Hoy or write literal years instead.
    static int ano() { return reloj::hoy().year(); }
    // Writes a bare header directly to the table, past the module's numbering and checks. It
    // serves to occupy a number beforehand, or to play another user who takes one while an invoice
    // is being entered. The four key values are enough, as issuer and total do not matter for
    // that.
    void guardada(int empresaCodigo, int a, const char* serie, int numero)
    {
        exec(QStringLiteral("INSERT INTO FACTURASAJENAS (EMPRESA, ANO, SERIE, NUMERO) VALUES (%1, %2, '%3', %4)")
                 .arg(empresaCodigo).arg(a).arg(QString::fromLatin1(serie)).arg(numero));
    }
    // Adds a line as the user would: NuevaLinea opens the row, the fields are set and post()
    // closes it. The rate is written explicitly after the row is opened, so the VAT of a test does
    // not depend on the issuer's own rate; this is how supplier 2, with rate 0, still yields 21 of
    // VAT on 100.
    void linea(TDMFacturasAjenas& dm, const char* precio, const char* unidades = "1", const char* iva = "21", const char* tipoUnidades = "")
    {
        dm.NuevaLinea();
        db::RecordSet& l = dm.Lineas();
        l.setValue("TIPOIVA", importe(iva));
        l.setValue("TIPOUNIDADES", QString::fromLatin1(tipoUnidades));
        l.setValue("UNIDADES", importe(unidades));
        l.setValue("PRECIO", importe(precio));
        l.post();
    }
    // The kind goes in before the code because a code alone does not name an issuer: suppliers and
    // carriers are numbered separately, and code 5 is a carrier here. With the kind already in
    // place, setting the code can look up the right table for defaults and blocks.
    void emisor(TDMFacturasAjenas& dm, const char* tipo, int codigo)
    {
        dm.FacRec().setValue("TIPOPROVEEDOR", QString::fromLatin1(tipo));
        dm.FacRec().setValue("ACREPROVCODIGO", codigo);
    }
    Currency campo(TDMFacturasAjenas& dm, const char* c) { return dm.FacRec().asCurrency(QString::fromLatin1(c)); }
    // Text of the current pending message, where the module leaves notices that do not need an
    // answer. Some refusals leave their explanation here as well, besides throwing db::Refused.
    QString pendiente() const { return MensajePendienteActual().texto; }

    // The order of these members matters: the session takes its connections from the database, so
    // the database must be declared, and thus constructed, first. Destruction runs the other way
    // and ends the session while its database still exists.
    testsupport::TestDatabase database;
    TContextoSesion sesion{database.connection(), database.connection()};
    ScriptedDialogs dialogs;
    TAjustesEmpresa empresa;
};

// Follows an invoice from numbering to storage. Company 1 already has A/4, so the next is 5, and
// company 2's 40 has no effect. Lines of 100 at 21% and 50 at 10% give 121 + 55 = 176, and the
// automatic due item must show the same figure both before saving and in its table.
TEST_F(FacturasRecibidas, NumeraPorSerieYGuardaCabeceraLineasYVencimiento)
{
    guardada(1, ano(), "A", 4);
    guardada(2, ano(), "A", 40);
    TDMFacturasAjenas dm(sesion);
    dm.NuevaFactura();
    EXPECT_EQ(dm.FacRec().asInt("NUMERO"), 5);
    EXPECT_EQ(dm.FacRec().asString("PAGADO"), "F");
    EXPECT_EQ(dm.FacRec().asString("TIPOPROVEEDOR"), "Proveedor");
    dm.FacRec().setValue("GASTOSINFACTURA", 1);   // expenses without invoice have their own series
    EXPECT_EQ(dm.FacRec().asString("SERIE"), "G");
    EXPECT_EQ(dm.FacRec().asInt("NUMERO"), 1);
    dm.FacRec().setValue("GASTOSINFACTURA", 0);
    // Going back to an ordinary invoice, the test sets the series itself. The number is worked out
    // again for the series now in the header, so it returns to 5 rather than keeping the 1
    // obtained in series G.
    dm.FacRec().setValue("SERIE", QStringLiteral("A"));
    EXPECT_EQ(dm.FacRec().asInt("NUMERO"), 5);
    emisor(dm, "Proveedor", 1);
    linea(dm, "100");
    linea(dm, "50", "1", "10");
    EXPECT_EQ(campo(dm, "TOTAL"), dinero("176"));
    ASSERT_EQ(dm.Vencimientos().rowCount(), 1);
    EXPECT_EQ(dm.Vencimientos().asCurrency("IMPORTE"), dinero("176"));   // the automatic due item follows the total
    dm.Guarda();
    EXPECT_EQ(entero(QStringLiteral("SELECT COUNT(*) FROM FACTURASAJENASLINEAS WHERE EMPRESA = 1 AND NUMERO = 5")), 2);
    EXPECT_EQ(scalar(QStringLiteral("SELECT IMPORTE FROM FACRECVENCIMIENTO WHERE EMPRESA = 1 AND FACRECNUMERO = 5")).value<Currency>(),
              dinero("176"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT TOTAL FROM FACTURASAJENAS WHERE EMPRESA = 1 AND NUMERO = 5")).value<Currency>(), dinero("176"));
    EXPECT_EQ(entero(QStringLiteral("SELECT COUNT(*) FROM FACTURASAJENAS WHERE EMPRESA = 2")), 1);   // the other company's untouched
}

// A number typed by hand and a number lost to another user are treated differently. Typing 1,
// already stored, is refused and the field keeps 2. When 2 is taken between opening and saving,
// the save goes on with 3, and the line and the due item must be stored under 3 as well or they
// would hang from the other user's invoice.
TEST_F(FacturasRecibidas, NumeroRepetidoSeRechazaYOtroUsuarioRenumera)
{
    guardada(1, ano(), "A", 1);
    TDMFacturasAjenas dm(sesion);
    dm.NuevaFactura();
    EXPECT_EQ(dm.FacRec().asInt("NUMERO"), 2);
    EXPECT_THROW(dm.FacRec().setValue("NUMERO", 1), db::Refused);
    EXPECT_EQ(dm.FacRec().asInt("NUMERO"), 2);
    emisor(dm, "Proveedor", 1);
    linea(dm, "10");
    guardada(1, ano(), "A", 2);   // another user takes the number meanwhile
    dm.Guarda();
    EXPECT_EQ(dm.FacRec().asInt("NUMERO"), 3);
    EXPECT_EQ(entero(QStringLiteral("SELECT COUNT(*) FROM FACTURASAJENASLINEAS WHERE EMPRESA = 1 AND NUMERO = 3")), 1);
    EXPECT_EQ(entero(QStringLiteral("SELECT COUNT(*) FROM FACRECVENCIMIENTO WHERE EMPRESA = 1 AND FACRECNUMERO = 3")), 1);
    // The notice of the new number may reach the user as a dialog or as the pending message; the
    // check accepts either way, as long as the text is the same.
    EXPECT_TRUE(dialogs.texts().contains("El número de factura ha sido modificado porque otro usuario lo ha utilizado.")
                || pendiente() == "El número de factura ha sido modificado porque otro usuario lo ha utilizado.");
}

TEST_F(FacturasRecibidas, SaltosDeNumeracion)
{
    for (int n : {1, 2, 5, 6, 9}) guardada(1, 2024, "A", n);
    guardada(2, 2024, "A", 20);
    TDMFacturasAjenas dm(sesion);
    EXPECT_EQ(dm.RefrescaSaltos(QStringLiteral("2024"), QVariant()), (QStringList{"2024/A/3", "2024/A/7"}));
    EXPECT_EQ(pendiente(), "Se han detectado saltos en la numeración de las facturas recibidas o gastos:\r\n\r\n2024/A/3\r\n2024/A/7");
    EXPECT_TRUE(dm.RefrescaSaltos(QStringLiteral("Todos"), QVariant()).isEmpty());
}

// Repeats the tonne rule through the module, to prove that the company setting reaches the line
// calculation: 2.5 x 100 is 250, or 0.25 when the price is per tonne. Each pass passes the
// settings to the session before creating its module and discards the unsaved invoice at the end.
TEST_F(FacturasRecibidas, KilosPorToneladaEnLaLinea)
{
    for (bool tn : {false, true}) {
        empresa.EmpresaViajeKGComoTN = tn;
        sesion.EstableceEmpresa(empresa);
        TDMFacturasAjenas dm(sesion);
        dm.NuevaFactura();
        emisor(dm, "Proveedor", 1);
        linea(dm, "100", "2.5", "21", "Kg");
        EXPECT_EQ(dm.Lineas().asCurrency("SUBTOTAL"), tn ? dinero("0.25") : dinero("250"));
        dm.CancelaFactura();
    }
}

// Supplier 2's class INT switches on the reverse charge and the special regime key 09. On a line
// of 100 the VAT of 21 is still computed but the total stays at 100. Changing to supplier 1 has to
// undo all of it: the flag returns to 0, the key to the company's "01", and the total is
// recalculated to 121 with no line touched.
TEST_F(FacturasRecibidas, EmisorIntracomunitarioInvierteElSujetoPasivo)
{
    TDMFacturasAjenas dm(sesion);
    dm.NuevaFactura();
    emisor(dm, "Proveedor", 2);
    EXPECT_EQ(dm.FacRec().asInt("INVERSIONSUJETOPASIVO"), 1);
    EXPECT_EQ(dm.FacRec().asString("SIICLAVEREGIMENESPECIAL"), "09");
    linea(dm, "100");
    EXPECT_EQ(campo(dm, "IVATOTAL"), dinero("21"));
    EXPECT_EQ(campo(dm, "TOTAL"), dinero("100"));   // the VAT stays out of TOTAL
    dm.FacRec().setValue("ACREPROVCODIGO", 1);
    EXPECT_EQ(dm.FacRec().asInt("INVERSIONSUJETOPASIVO"), 0);
    EXPECT_EQ(dm.FacRec().asString("SIICLAVEREGIMENESPECIAL"), "01");
    EXPECT_EQ(campo(dm, "TOTAL"), dinero("121"));
}

// The operation date 10 January 2024 is tried on two different days. On 20 March, past day 15, the
// earliest date that counts is 1 February, so the date is moved there. On 10 March the earliest is
// 1 January, and the date stays as typed.
TEST_F(FacturasRecibidas, FechaDeOperacionIntracomunitariaYElDiaLimite349)
{
    empresa.EmpresaFacturaFechaOperacionLimite349 = 15;
    sesion.EstableceEmpresa(empresa);
    struct Caso {
        QDate hoy, esperada;
    } casos[] = {{QDate(2024, 3, 20), QDate(2024, 2, 1)}, {QDate(2024, 3, 10), QDate(2024, 1, 10)}};
    for (const Caso& c : casos) {
        TDMFacturasAjenas dm(sesion);
        dm.Hoy = c.hoy;
        dm.NuevaFactura();
        emisor(dm, "Proveedor", 2);
        dm.FacRec().setValue("FECHAOPERACION", QDate(2024, 1, 10));
        EXPECT_EQ(dm.FacRec().value("FECHAOPERACION").toDate(), c.esperada) << c.hoy.toString().toStdString();
        dm.CancelaFactura();
    }
    // The message read here was left by the first case, the one that moved the date. The second
    // case changes nothing and leaves no notice of its own to replace it.
    EXPECT_EQ(pendiente(), "La fecha de operación ha sido cambiada a 01/02/2024 ya que el emisor es intracomunitario y el día "
                           "límite para incluir facturas en el 349 es el 15.");
}

// Limits run from 2023-07 to 2024-06 and are applied as each field changes. The year 2022 is
// raised to 2023 at once, and period 11 is then accepted because it lies after 07. Setting the
// accounting date to 3 September 2024 derives 2024-09, which is cut back to 2024-06.
TEST_F(FacturasRecibidas, PeriodoSIISegunLaFechaYLosLimites)
{
    empresa.EmpresaSIIEjercicioMin = 2023;
    empresa.EmpresaSIIPeriodoMin = QStringLiteral("07");
    empresa.EmpresaSIIEjercicioMax = 2024;
    empresa.EmpresaSIIPeriodoMax = QStringLiteral("06");
    sesion.EstableceEmpresa(empresa);
    TDMFacturasAjenas dm(sesion);
    dm.Hoy = QDate(2024, 2, 10);
    dm.NuevaFactura();
    dm.FacRec().setValue("SIIEJERCICIO", 2022);
    dm.FacRec().setValue("SIIPERIODO", QStringLiteral("11"));
    EXPECT_EQ(dm.FacRec().asInt("SIIEJERCICIO"), 2023);
    EXPECT_EQ(dm.FacRec().asString("SIIPERIODO"), "11");
    dm.FacRec().setValue("SIIFECHAREGISTROCONTABLE", QDate(2024, 9, 3));
    EXPECT_EQ(dm.FacRec().asInt("SIIEJERCICIO"), 2024);
    EXPECT_EQ(dm.FacRec().asString("SIIPERIODO"), "06");
    EXPECT_EQ(pendiente(), "El periodo SII ha sido ajustado para estar entre los límites, 2023-07 y 2024-06.");
}

TEST_F(FacturasRecibidas, VencimientoManualDebeSumarElTotal)
{
    TDMFacturasAjenas dm(sesion);
    dm.NuevaFactura();
    emisor(dm, "Proveedor", 1);
    linea(dm, "100");
    dm.Vencimientos().edit();
    dm.Vencimientos().setValue("IMPORTE", importe("60"));
    dm.Vencimientos().post();
    // Posting a due item with an amount typed by hand marks it in MODIFICADO. From then on it is
    // left out of the automatic adjustment, so the next line raises the total from 121 to 133.10
    // while the item stays at 60.
    EXPECT_EQ(dm.Vencimientos().asInt("MODIFICADO"), 1);
    linea(dm, "10");   // the manual item no longer follows the total
    EXPECT_EQ(dm.Vencimientos().asCurrency("IMPORTE"), dinero("60"));
    EXPECT_THROW(dm.GuardarFactura(), db::Refused);
    EXPECT_EQ(pendiente(), "La suma de los vencimientos no coincide con el total.\r\nRevise los importes de los vencimientos.");
    // A second item of 73.1 completes the sum, 60 + 73.1 = 133.1, which equals the total. The
    // refused save has left the entry open, so it can be corrected and saved from the same module.
    dm.NuevoVencimiento();
    dm.Vencimientos().setValue("IMPORTE", importe("73.1"));
    dm.Vencimientos().post();
    dm.Guarda();
    EXPECT_EQ(entero(QStringLiteral("SELECT COUNT(*) FROM FACRECVENCIMIENTO WHERE EMPRESA = 1")), 2);
}

// The due items as the invoice window shows them: the instrument's name and term, the delay of
// the real date, the payment limit of the service date, and the movements that cover each.
TEST_F(FacturasRecibidas, VencimientosConMedioPlazoDemoraLimiteYCobros)
{
    exec(QStringLiteral("INSERT INTO FACTURASAJENAS (EMPRESA, ANO, SERIE, NUMERO, FECHA, FECHASERVICIO, TIPOPROVEEDOR, ACREPROVCODIGO, TOTAL) "
                        "VALUES (1, %1, 'A', 3, '%1-03-01', '%1-03-10', 'Proveedor', 1, 300)").arg(ano()));
    // The two items cover opposite cases: one with a term of 30 days and a real date five days
    // after the theoretical one, the other with no term and no real date.
    const struct {
        int codigo, medio, plazo;
        const char *teorico, *real;
    } vtos[] = {{1, 1, 30, "04-01", "04-06"}, {2, 2, 0, "05-01", nullptr}};
    for (const auto& v : vtos)
        exec(QStringLiteral("INSERT INTO FACRECVENCIMIENTO (EMPRESA, FACRECANO, FACRECSERIE, FACRECNUMERO, CODIGOVENCIMIENTO, VTOTEORICO, "
                            "VTOREAL, FORMAPAGO, PLAZOPAGO, IMPORTE) VALUES (1, %1, 'A', 3, %2, '%1-%3', %4, %5, %6, 150)")
                 .arg(ano()).arg(v.codigo).arg(QString::fromLatin1(v.teorico))
                 .arg(v.real ? QStringLiteral("'%1-%2'").arg(ano()).arg(QString::fromLatin1(v.real)) : QStringLiteral("NULL"))
                 .arg(v.medio).arg(v.plazo));
    // Two movements of 75 share the first due item of 150, so its list of movements has to show
    // both codes. Amounts are negative because money paid out to an issuer is stored with that
    // sign.
    for (int cobro : {41, 42}) {
        exec(QStringLiteral("INSERT INTO COBRO (EMPRESA, CODIGO, CONTRATIPO, CLICODIGO, MEDIOPAGO, VENCIMIENTO, IMPORTE) "
                            "VALUES (1, %1, 'Proveedor', 1, 1, '%2-04-06', -75)").arg(cobro).arg(ano()));
        exec(QStringLiteral("INSERT INTO COBROVENCIMIENTO (EMPRESA, COBCODIGO, VTOFACTIPO, VTOFACANO, VTOFACSERIE, VTOFACNUMERO, "
                            "VTOCODIGOVENCIMIENTO, IMPORTE) VALUES (1, %1, 'REC', %2, 'A', 3, 1, -75)").arg(cobro).arg(ano()));
    }
    TDMFacturasAjenas dm(sesion);
    ASSERT_TRUE(dm.AbreFactura(ano(), QStringLiteral("A"), 3));
    db::RecordSet& v = dm.Vencimientos();
    ASSERT_EQ(v.rowCount(), 2);
    v.moveTo(0);
    EXPECT_EQ(v.asString("MEDIOPAGONOMBRE"), "Transferencia");
    EXPECT_EQ(v.asString("STRFORMAPAGO"), QString::fromUtf8("Transferencia a 30 días"));
    // The delay is counted in days from the theoretical date to the real one, 1 April to 6 April.
    // The payment limit comes from the service date and not from the due date: 10 March plus 60
    // days is 9 May.
    EXPECT_EQ(v.value("VTODEMORA").toInt(), 5);
    EXPECT_EQ(v.asDate("FECHALIMITEPAGO"), QDate(ano(), 5, 9));
    EXPECT_EQ(v.asString("COBROS"), "41, 42");
    v.moveTo(1);
    // With a term of 0 the text is the instrument's name alone, without a number of days. No real
    // date means an unknown delay, so the field must be null and not 0, which would read as paid
    // on time.
    EXPECT_EQ(v.asString("STRFORMAPAGO"), "Efectivo");
    EXPECT_TRUE(v.value("VTODEMORA").isNull());
    EXPECT_TRUE(v.asString("COBROS").isEmpty());
}

// The trip's source is claimed when an invoice is saved, not when its lines are added. Two
// invoices can therefore hold the same trip while they are being entered; the first to save stamps
// the trip lines with its number, and the second must be refused at its own save.
TEST_F(FacturasRecibidas, UnViajeDelTransportistaNoEntraEnDosFacturas)
{
    TDMFacturasAjenas primera(sesion);
    primera.NuevaFactura();
    emisor(primera, "Transportista", 5);
    // Here 0 in the third place takes the whole trip, and with the first flag false it becomes one
    // line of 300 with the short route text. With that flag true the trip is broken down by its
    // own lines, and a 1 or 2 in the third place picks a single one.
    primera.FacturarViajesYGrupajes({{QString::number(ano()), 7, 0, 1, {}, {}}}, false, false, QVariant());
    ASSERT_EQ(primera.Lineas().rowCount(), 1);
    EXPECT_EQ(primera.Lineas().asString("CONCEPTO"), QStringLiteral("Transporte %1/7    Valencia - Madrid ref. PO-1").arg(ano()));
    EXPECT_EQ(primera.Lineas().asCurrency("IMPORTE"), dinero("300"));
    EXPECT_EQ(primera.FacRec().value("FECHASERVICIO").toDate(), QDate(ano(), 5, 5));
    // A second invoice takes the same trip before the first is saved.
    TDMFacturasAjenas segunda(sesion);
    segunda.NuevaFactura();
    emisor(segunda, "Transportista", 5);
    segunda.FacturarViajesYGrupajes({{QString::number(ano()), 7, 1, 3, {}, {}}}, true, false, QVariant());
    ASSERT_EQ(segunda.Lineas().rowCount(), 1);
    primera.Guarda();
    const int numero = int(primera.FacRec().asInt("NUMERO"));
    // The trip was invoiced as a single line, yet both of its trip lines must carry the invoice
    // number. Otherwise the unstamped one could still be taken by another invoice.
    EXPECT_EQ(entero(QStringLiteral("SELECT COUNT(*) FROM VIAJESLINEAS WHERE EMPRESA = 1 AND CODVIAJE = 7 AND FACRECNUMERO = %1").arg(numero)), 2);
    try {
        segunda.Guarda();
        FAIL() << "the trip was saved on two invoices";
    } catch (const db::Refused& e) {
        // The message shows the trip code padded to five digits, so trip 7 reads 00007. The
        // comparison covers the beginning of the text, which leaves room for further detail after
        // it.
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("El transporte %1/00007 ya está incluido en otra factura recibida").arg(ano())))
            << e.message().toStdString();
    }
    // A refused save must leave nothing behind: the single header and the single line found here
    // belong to the first invoice. If the header were stored before the check and not rolled back,
    // these counts would be 2.
    EXPECT_EQ(entero(QStringLiteral("SELECT COUNT(*) FROM FACTURASAJENAS")), 1);
    EXPECT_EQ(entero(QStringLiteral("SELECT COUNT(*) FROM FACTURASAJENASLINEAS")), 1);
    EXPECT_EQ(segunda.Lineas().rowCount(), 1);   // the entry is kept
    // The trip is no longer offered: nothing is added to a new invoice.
    TDMFacturasAjenas tercera(sesion);
    tercera.NuevaFactura();
    emisor(tercera, "Transportista", 5);
    tercera.FacturarViajesYGrupajes({{QString::number(ano()), 7, 0, 1, {}, {}}}, false, false, QVariant());
    EXPECT_EQ(tercera.Lineas().rowCount(), 0);
}

// Company 2 holds an invoice with the same year, series and number as the one company 1 is about
// to create, with its own due item. A deletion that filtered by number but not by company would
// remove it too, so the last two counts guard that filter.
TEST_F(FacturasRecibidas, EliminarLaFacturaBorraSusVencimientosYLiberaElViaje)
{
    guardada(2, ano(), "A", 1);
    exec(QStringLiteral("INSERT INTO FACRECVENCIMIENTO (EMPRESA, FACRECANO, FACRECSERIE, FACRECNUMERO, CODIGOVENCIMIENTO, IMPORTE) "
                        "VALUES (2, %1, 'A', 1, 1, 10)").arg(ano()));
    TDMFacturasAjenas dm(sesion);
    dm.NuevaFactura();
    emisor(dm, "Transportista", 5);
    dm.FacturarViajesYGrupajes({{QString::number(ano()), 7, 0, 1, {}, {}}}, true, false, QVariant());
    EXPECT_EQ(dm.Lineas().rowCount(), 2);
    dm.Guarda();
    const int numero = int(dm.FacRec().asInt("NUMERO"));
    ASSERT_TRUE(dm.AbreFactura(ano(), QStringLiteral("A"), numero));
    dm.EliminaFactura();
    EXPECT_EQ(entero(QStringLiteral("SELECT COUNT(*) FROM FACTURASAJENAS WHERE EMPRESA = 1")), 0);
    EXPECT_EQ(entero(QStringLiteral("SELECT COUNT(*) FROM FACRECVENCIMIENTO WHERE EMPRESA = 1")), 0);
    // Deleting also clears the invoice number from the trip lines. Left in place, it would keep
    // the trip tied to an invoice that no longer exists, and it could not be invoiced again.
    EXPECT_EQ(entero(QStringLiteral("SELECT COUNT(*) FROM VIAJESLINEAS WHERE FACRECNUMERO IS NOT NULL")), 0);
    // The other company's invoice and due item stay.
    EXPECT_EQ(entero(QStringLiteral("SELECT COUNT(*) FROM FACTURASAJENAS WHERE EMPRESA = 2")), 1);
    EXPECT_EQ(entero(QStringLiteral("SELECT COUNT(*) FROM FACRECVENCIMIENTO WHERE EMPRESA = 2")), 1);
}

// A link to an accounting entry, here the payment entry in ASIENTOPAGO, blocks deletion. The
// refusal has to come before anything is removed, which is why the row is counted again
// afterwards.
TEST_F(FacturasRecibidas, UnaFacturaConAsientoNoSeElimina)
{
    guardada(1, ano(), "A", 1);
    exec(QStringLiteral("UPDATE FACTURASAJENAS SET ASIENTOPAGO = 3"));
    TDMFacturasAjenas dm(sesion);
    ASSERT_TRUE(dm.AbreFactura(ano(), QStringLiteral("A"), 1));
    try {
        dm.EliminaFactura();
        FAIL();
    } catch (const db::Refused& e) {
        EXPECT_EQ(e.message(), "La factura no puede ser eliminada porque tiene asientos enlazados.");
    }
    EXPECT_EQ(entero(QStringLiteral("SELECT COUNT(*) FROM FACTURASAJENAS")), 1);
}

// Refuellings are handled in the order given. Number 11 exists and adds a line of 40 x 1.5 = 60;
// number 99 does not and raises EVelmora. The list of inserted refuellings then holds just 11, so
// saving stamps the one that really has a line.
TEST_F(FacturasRecibidas, RepostajesSellanYUnoQueNoExisteEsUnError)
{
    exec("INSERT INTO VEHICULOS (EMPRESA, CODIGO, MATRICULA) VALUES (1, 3, '1234-BCD')");
    exec("INSERT INTO REPOSTAJE (EMPRESA, CODIGO, FECHAREPOSTAJE, VEHICULOCODIGO, LITROS, PRECIO, TIPOIMPUESTO, TIPOIVA, KILOMETROS) "
         "VALUES (1, 11, '2024-04-02 00:00:00', 3, 40, 1.5, 1, 21, 120000)");
    TDMFacturasAjenas dm(sesion);
    dm.NuevaFactura();
    emisor(dm, "Proveedor", 1);
    EXPECT_THROW(dm.FacturarRepostajes({{11}, {99}}), EVelmora);
    ASSERT_EQ(dm.Lineas().rowCount(), 1);   // the refuelling before the missing one stays
    EXPECT_EQ(dm.Lineas().asString("CONCEPTO"), QString::fromUtf8("02/04/2024 - Repostaje  vehículo 1234-BCD"));
    EXPECT_EQ(dm.Lineas().asCurrency("IMPORTE"), dinero("60"));
    EXPECT_EQ(dm.RepostajesInsertados, (TRepostajesId{{11}}));
    dm.Guarda();
    const int numero = int(dm.FacRec().asInt("NUMERO"));
    EXPECT_EQ(entero(QStringLiteral("SELECT FACRECNUMERO FROM REPOSTAJE WHERE CODIGO = 11")), numero);
}

// Simulates the worst moment for the accounting link to break: the entry is already written on the
// other side but its number does not come back. The invoice must know the number beforehand, so
// that the next save replaces entry 1 instead of adding entry 2.
TEST_F(FacturasRecibidas, UnFalloTrasContabilizarNoDejaDosAsientos)
{
    empresa.EmpresaContaSincronizar = true;
    sesion.EstableceEmpresa(empresa);
    QMap<int, QString> asientos;   // entries of the accounting side: number -> invoice
    int siguiente = 1;
    int fallos = 1;
    // Two functions are installed: the first reserves an entry number, the second posts the
    // invoice under it. The posting double records the entry before it throws, and given no number
    // it would take a new one, so a module that forgot the reserved number would show up as a
    // second element in the map.
    TDMFacturasAjenas::InstalaAsientoFacturaRecibida(
        {[&](TContextoSesion&, int, int) { return siguiente++; },
         [&](TContextoSesion&, int, int ano, const QString& serie, int numero, int asiento) {
             const int n = asiento > 0 ? asiento : siguiente++;
             asientos[n] = QStringLiteral("%1/%2/%3").arg(ano).arg(serie).arg(numero);
             if (fallos-- > 0) throw EVelmora(QStringLiteral("Se perdió la conexión con la contabilidad."));
             return n;
         }});
    // The installed functions are static and capture local variables by reference, so they must
    // not outlive this test. A destructor removes them even when a failed ASSERT returns early or
    // an exception leaves the body. It is declared after the variables it protects and is
    // therefore destroyed before them.
    struct Quita {
        ~Quita() { TDMFacturasAjenas::InstalaAsientoFacturaRecibida({}); }
    } quita;
    TDMFacturasAjenas dm(sesion);
    dm.NuevaFactura();
    emisor(dm, "Proveedor", 1);
    linea(dm, "100");
    // A posting failure does not undo the save or escape as an exception. It turns into the
    // pending message, and the reserved entry number remains stored with the invoice.
    dm.Guarda();   // posted, then the link fails before the number comes back
    EXPECT_EQ(asientos.size(), 1);
    EXPECT_EQ(pendiente(), "Ha ocurrido un error generando el apunte de la factura:\r\nSe perdió la conexión con la contabilidad.");
    EXPECT_EQ(entero(QStringLiteral("SELECT ASIENTO FROM FACTURASAJENAS")), 1);
    // The next save posts it again as the same entry.
    dm.EditaFactura();
    dm.Lineas().edit();
    dm.Lineas().setValue("PRECIO", importe("120"));
    dm.Lineas().post();
    dm.Guarda();
    EXPECT_EQ(asientos.size(), 1);
    EXPECT_EQ(entero(QStringLiteral("SELECT ASIENTO FROM FACTURASAJENAS")), 1);
    // The second save did store the change, 120 x 1.21 = 145.2, while the entry kept its number.
    EXPECT_EQ(scalar(QStringLiteral("SELECT TOTAL FROM FACTURASAJENAS")).value<Currency>(), dinero("145.2"));
}

// The repeated document is recognised by the issuer's kind and code together with the issuer's own
// number. The notice names the stored invoice by year, series and number so that the user can look
// it up, and the typed value is kept.
TEST_F(FacturasRecibidas, AvisoDeFacturaYaIntroducida)
{
    exec(QStringLiteral("INSERT INTO FACTURASAJENAS (EMPRESA, ANO, SERIE, NUMERO, TIPOPROVEEDOR, ACREPROVCODIGO, FACTURANUMERO, FECHA) "
                        "VALUES (1, %1, 'A', 1, 'Proveedor', 1, 'F-9', '%1-01-15')").arg(ano()));
    TDMFacturasAjenas dm(sesion);
    dm.NuevaFactura();
    emisor(dm, "Proveedor", 1);
    dm.FacRec().setValue("FACTURANUMERO", QStringLiteral("F-9"));
    EXPECT_EQ(pendiente(), QStringLiteral("La factura F-9 del Proveedor 1 ya ha sido introducida como %1/A/1.").arg(ano()));
    EXPECT_EQ(dm.FacRec().asString("FACTURANUMERO"), "F-9");   // told, never refused
}

// With setting 2 the surcharges become lines of their own, marked 6 in ALBTIPO, beside the trip
// lines marked 1. The surcharge amount is the 4 stored on the trip line and not 2.5% of 150, which
// would be 3.75; the percentage appears just in the text. Different VAT rates must not share a
// surcharge line.
TEST_F(FacturasRecibidas, IncrementosEnLineasPropiasPorTipoDeIva)
{
    empresa.EmpresaFacturarIncrementosEspeciales = 2;
    sesion.EstableceEmpresa(empresa);
    exec("INSERT INTO TIPOINCREMENTODESCUENTO (EMPRESA, CODIGO, TEXTOALFACTURAR, ANADIRPORCENTAJEADESCRIPCION) "
         "VALUES (1, 90, 'Recargo gasóleo', 1)");
    exec(QStringLiteral("UPDATE VIAJES SET INCREMENTOESPECIAL1TIPO = 90, INCREMENTOESPECIAL1PORCENTAJETR = 2.5 WHERE CODIGO = 7"));
    exec(QStringLiteral("UPDATE VIAJESLINEAS SET TOTALINCREMENTOCOMBUSTRANSPOR = 4 WHERE CODVIAJE = 7"));
    TDMFacturasAjenas dm(sesion);
    dm.NuevaFactura();
    emisor(dm, "Transportista", 5);
    // The second trip line is charged at another rate: the issuer's rate is changed in between.
    exec("UPDATE TRANSPORTISTAS SET TIPOIVA = 21 WHERE CODIGO = 5");
    dm.FacturarViajesYGrupajes({{QString::number(ano()), 7, 1, 3, {}, {}}}, true, false, QVariant());
    // The issuer is already chosen, so this change takes effect only if the carrier's rate is read
    // again when trips are added. The first trip line keeps 21 and the second enters at 10, each
    // followed by its surcharge at the same rate.
    exec("UPDATE TRANSPORTISTAS SET TIPOIVA = 10 WHERE CODIGO = 5");
    dm.FacturarViajesYGrupajes({{QString::number(ano()), 7, 2, 3, {}, {}}}, true, false, QVariant());
    QList<QPair<int, QString>> lineas;
    db::RecordSet& l = dm.Lineas();
    for (int i = 0; i < l.rowCount(); ++i) {
        l.moveTo(i);
        // Packs kind, rate, concept and amount into one value per line, so that a single
        // comparison checks the content and the order of the rows.
        lineas << qMakePair(int(l.asInt("ALBTIPO")), QString::fromStdString(l.asCurrency("TIPOIVA").toString(0)) + QLatin1Char(' ')
                                                         + l.asString("CONCEPTO") + QLatin1Char(' ')
                                                         + QString::fromStdString(l.asCurrency("IMPORTE").toString(2)));
    }
    const QString a = QString::number(ano());
    EXPECT_EQ(lineas, (QList<QPair<int, QString>>{{1, "21 Transporte " + a + "/7 - Tramo 1 150.00"},
                                                   {6, "21 2,5% Recargo gasóleo 4.00"},
                                                   {1, "10 Transporte " + a + "/7 - Tramo 2 150.00"},
                                                   {6, "10 2,5% Recargo gasóleo 4.00"}}));
}

// Removing one line of a trip asks about the others that refer to it. Either answer takes the trip
// off the inserted list and notes it once as removed. After yes, just the free line is left: 5 x
// 1.21 = 6.05. After no, one trip line remains beside it: 155 x 1.21 = 187.55.
TEST_F(FacturasRecibidas, EliminarUnaLineaDeUnViajeOfreceLasDemas)
{
    for (int respuesta : {1, 0}) {
        TDMFacturasAjenas dm(sesion);
        dm.NuevaFactura();
        emisor(dm, "Transportista", 5);
        dm.FacturarViajesYGrupajes({{QString::number(ano()), 7, 0, 1, {}, {}}}, true, false, QVariant());
        linea(dm, "5");
        ASSERT_EQ(dm.Lineas().rowCount(), 3);
        EXPECT_EQ(dm.ViajesInsertados.size(), 1);
        // The answer is given before EliminaLinea because the question is asked inside that call.
        dialogs.answer(respuesta == 1 ? idYes : idNo);
        dm.Lineas().moveTo(0);
        dm.EliminaLinea();
        EXPECT_TRUE(dialogs.texts().contains(QStringLiteral("Existen más líneas que hacen referencia al transporte %1//7. "
                                                            "¿Desea eliminarlas también?").arg(ano())));
        EXPECT_EQ(dm.Lineas().rowCount(), respuesta == 1 ? 1 : 2);
        EXPECT_TRUE(dm.ViajesInsertados.isEmpty());
        ASSERT_EQ(dm.ViajesEliminados.size(), 1);
        EXPECT_EQ(dm.ViajesEliminados.first().Numero, 7);
        EXPECT_EQ(campo(dm, "TOTAL"), respuesta == 1 ? dinero("6.05") : dinero("187.55"));
        dm.CancelaFactura();
        // The dialogs belong to the fixture and span both passes. Without clearing what was shown,
        // the question from the first pass would satisfy the check of the second.
        dialogs.shown.clear();
    }
}

// Under setting 2 the reception date decides the invoice year. Moving it to 28 December 2023 asks
// first, because the year is part of the number: on yes the invoice leaves 2024 and takes the next
// free number of 2023, 8 + 1 = 9. The accounting date and SII period 12 follow the same date.
TEST_F(FacturasRecibidas, ElAnoDeLaFacturaSigueALaFechaElegida)
{
    guardada(1, 2023, "A", 8);
    empresa.EmpresaFacturaFechaAsientoRecibidas = 2;   // the reception date drives the year
    sesion.EstableceEmpresa(empresa);
    TDMFacturasAjenas dm(sesion);
    dm.Hoy = QDate(2024, 1, 8);
    dm.NuevaFactura();
    EXPECT_EQ(dm.FacRec().asInt("ANO"), 2024);
    dm.FacRec().setValue("FECHA", QDateTime(QDate(2023, 12, 20), QTime(0, 0)));
    EXPECT_EQ(dm.FacRec().asInt("ANO"), 2024);   // the issue date does not ask under this setting
    dialogs.answer(idYes);
    dm.FacRec().setValue("FECHARECEPCION", QDate(2023, 12, 28));
    EXPECT_TRUE(dialogs.texts().contains(QString::fromUtf8("El año de la factura no coincide con el año de la fecha de recepción.\r\n"
                                                           "¿Desea cambiar el año de la factura y por lo tanto el número asignado?")));
    EXPECT_EQ(dm.FacRec().asInt("ANO"), 2023);
    EXPECT_EQ(dm.FacRec().asInt("NUMERO"), 9);
    EXPECT_EQ(dm.FacRec().value("SIIFECHAREGISTROCONTABLE").toDate(), QDate(2023, 12, 28));
    EXPECT_EQ(dm.FacRec().asString("SIIPERIODO"), "12");
    // The issue date was set to 20 December 2023 above, so a reception on 1 December would come
    // before the invoice was issued.
    EXPECT_THROW(dm.FacRec().setValue("FECHARECEPCION", QDate(2023, 12, 1)), db::Refused);   // before the issue date
}

// Delivery notes (kind 4) and groupages (kind 2) follow the same cycle as trips: claimed on save,
// refused to a second invoice, released on deletion. They are tested side by side because each
// kind is stamped in a differently named column and has its own refusal text.
TEST_F(FacturasRecibidas, AlbaranesDeEntradaYGrupajesEnUnaSolaFactura)
{
    exec(QStringLiteral("INSERT INTO ALBENTRADA (EMPRESA, ANO, SERIE, NUMERO, PROVCODIGO) VALUES (1, %1, 'A', 4, 1)").arg(ano()));
    exec(QStringLiteral("INSERT INTO GRUPAJES (EMPRESA, ANO, CODIGO, CODTRANSPORTISTA, COMISIONTRANSPORTISTA, REFERENCIA) "
                        "VALUES (1, %1, 8, 5, 80, 'G-8')").arg(ano()));
    struct Caso {
        int tipo;
        const char* serie;
        int numero;
        const char* sello;
        const char* rechazo;
    } casos[] = {
        {4, "A", 4, "SELECT FACRECNUMERO FROM ALBENTRADA WHERE NUMERO = 4", "El albarán de entrada %1/A/4 ya está incluido"},
        {2, "", 8, "SELECT FACRECIBIDANUMERO FROM GRUPAJES WHERE CODIGO = 8", "El grupaje %1/00008 ya está incluido"},
    };
    for (const Caso& c : casos) {
        // Links a line to its source by hand through the ALB fields. A groupage has no series, so
        // ALBSERIE is left untouched for it instead of being set to an empty text.
        auto factura = [&](TDMFacturasAjenas& dm) {
            dm.NuevaFactura();
            emisor(dm, "Proveedor", 1);
            dm.NuevaLinea();
            dm.Lineas().setValue("PRECIO", importe("80"));
            dm.Lineas().setValue("ALBTIPO", c.tipo);
            dm.Lineas().setValue("ALBANO", ano());
            if (*c.serie) dm.Lineas().setValue("ALBSERIE", QString::fromLatin1(c.serie));
            dm.Lineas().setValue("ALBNUMERO", c.numero);
            dm.Lineas().post();
        };
        // Both invoices are filled in before either one is saved, so the conflict can come to
        // light only when the second is saved.
        TDMFacturasAjenas primera(sesion), segunda(sesion);
        factura(primera);
        factura(segunda);
        primera.Guarda();
        EXPECT_EQ(entero(QString::fromLatin1(c.sello)), primera.FacRec().asInt("NUMERO"));
        try {
            segunda.Guarda();
            ADD_FAILURE() << "saved twice: " << c.tipo;
        } catch (const db::Refused& e) {
            EXPECT_TRUE(e.message().startsWith(QString::fromUtf8(c.rechazo).arg(ano()))) << e.message().toStdString();
        }
        // The stamp is read again after the refusal: the failed save must not have replaced the
        // first invoice's number with its own.
        EXPECT_EQ(entero(QString::fromLatin1(c.sello)), primera.FacRec().asInt("NUMERO"));
        // Deleting the first invoice frees the source.
        ASSERT_TRUE(primera.AbreFactura(ano(), QStringLiteral("A"), int(primera.FacRec().asInt("NUMERO"))));
        primera.EliminaFactura();
        EXPECT_TRUE(scalar(QString::fromLatin1(c.sello)).isNull());
    }
}

// A reference or a barcode leads to the article, which brings its code, description and cost price
// to the line. Article 3 also exists in company 2 with another cost, so the final reads show that
// the lookup and the cost update stay within company 1.
TEST_F(FacturasRecibidas, ArticulosDeLaLineaYSuPrecioDeCoste)
{
    exec("INSERT INTO ARTICULOS (EMPRESA, CODIGO, REFERENCIA, DESCRIPCION, BARCODE, PRECIOCOSTE) VALUES (1, 3, 'FIL-1', 'Filtro', '8400001', 12.5)");
    exec("INSERT INTO ARTICULOS (EMPRESA, CODIGO, REFERENCIA, DESCRIPCION, PRECIOCOSTE) VALUES (2, 3, 'OTRA', 'De otra empresa', 1)");
    TDMFacturasAjenas dm(sesion);
    dm.NuevaFactura();
    emisor(dm, "Proveedor", 1);
    dm.NuevaLinea();
    db::RecordSet& l = dm.Lineas();
    l.setValue("REFERENCIA", QStringLiteral("FIL-1"));
    EXPECT_EQ(l.asInt("ARTCODIGO"), 3);
    EXPECT_EQ(l.asString("CONCEPTO"), "Filtro");
    EXPECT_EQ(l.asCurrency("PRECIO"), dinero("12.5"));
    // An unknown barcode does not stop the entry, but it has to release the article found earlier.
    // Otherwise the line would show barcode 999 while still pointing to article 3.
    l.setValue("BARCODE", QStringLiteral("999"));
    EXPECT_TRUE(l.isNull("ARTCODIGO"));
    EXPECT_EQ(pendiente(), "No existe el artículo con barcode 999\r\nEl sistema le dejará continuar y no realizará ningún cambio.");
    l.setValue("BARCODE", QStringLiteral("8400001"));
    EXPECT_EQ(l.asInt("ARTCODIGO"), 3);
    // The price now differs from the article's cost of 12.5, and that difference is what makes
    // post() ask whether the cost should be updated to 13.
    l.setValue("PRECIO", importe("13"));
    dialogs.answer(idYes);
    l.post();
    EXPECT_TRUE(dialogs.texts().contains(QString::fromUtf8("El precio anterior era de 12,5 €\r\n¿Desea actualizar en precio en artículos con 13€?")));
    dm.Guarda();
    EXPECT_EQ(scalar(QStringLiteral("SELECT PRECIOCOSTE FROM ARTICULOS WHERE EMPRESA = 1 AND CODIGO = 3")).value<Currency>(), dinero("13"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT PRECIOCOSTE FROM ARTICULOS WHERE EMPRESA = 2 AND CODIGO = 3")).value<Currency>(), dinero("1"));
}

TEST_F(FacturasRecibidas, ListaConPagosYVencimientosPendientes)
{
    exec("INSERT INTO FACTURASAJENAS (EMPRESA, ANO, SERIE, NUMERO, TIPOPROVEEDOR, ACREPROVCODIGO, TOTAL, GASTOSINFACTURA) "
         "VALUES (1, 2024, 'A', 1, 'Proveedor', 1, 100, 0)");
    exec("INSERT INTO FACTURASAJENAS (EMPRESA, ANO, SERIE, NUMERO, TOTAL, GASTOSINFACTURA) VALUES (1, 2024, 'G', 1, 30, 1)");
    exec("INSERT INTO FACTURASAJENAS (EMPRESA, ANO, SERIE, NUMERO, TOTAL, GASTOSINFACTURA) VALUES (1, 2023, 'A', 5, 10, 0)");
    exec("INSERT INTO FACTURASAJENAS (EMPRESA, ANO, SERIE, NUMERO, TOTAL, GASTOSINFACTURA) VALUES (2, 2024, 'A', 1, 10, 0)");
    for (int v : {1, 2})
        exec(QStringLiteral("INSERT INTO FACRECVENCIMIENTO (EMPRESA, FACRECANO, FACRECSERIE, FACRECNUMERO, CODIGOVENCIMIENTO, IMPORTE) "
                            "VALUES (1, 2024, 'A', 1, %1, 50)").arg(v));
    // Item 1 paid by a movement; a cancelled movement over item 2 does not count.
    exec("INSERT INTO COBRO (EMPRESA, CODIGO, CANCELADO) VALUES (1, 1, 0)");
    exec("INSERT INTO COBRO (EMPRESA, CODIGO, CANCELADO) VALUES (1, 2, 1)");
    exec("INSERT INTO COBROVENCIMIENTO (EMPRESA, COBCODIGO, VTOFACTIPO, VTOFACANO, VTOFACSERIE, VTOFACNUMERO, VTOCODIGOVENCIMIENTO, IMPORTE) "
         "VALUES (1, 1, 'REC', 2024, 'A', 1, 1, -50)");
    exec("INSERT INTO COBROVENCIMIENTO (EMPRESA, COBCODIGO, VTOFACTIPO, VTOFACANO, VTOFACSERIE, VTOFACNUMERO, VTOCODIGOVENCIMIENTO, IMPORTE) "
         "VALUES (1, 2, 'REC', 2024, 'A', 1, 2, -50)");
    TDMFacturasAjenas dm(sesion);
    struct Caso {
        const char* ano;
        bool factura, gasto;
        int filas;
    } casos[] = {{"2024", true, true, 2}, {"2024", true, false, 1}, {"2024", false, true, 1}, {"Todos", true, true, 3}};
    for (const Caso& c : casos) {
        dm.RefrescaGridFacturas(QString::fromLatin1(c.ano), c.factura, c.gasto);
        EXPECT_EQ(dm.GridFacRec().rowCount(), c.filas) << c.ano << c.factura << c.gasto;
    }
    dm.RefrescaGridFacturas(QStringLiteral("2024"), true, false);
    db::RecordSet& g = dm.GridFacRec();
    EXPECT_EQ(g.asString("NOMBREPROVEEDOR"), "Nacional");
    // The movement is stored as -50, yet the paid column shows it as a positive 50. The cancelled
    // movement over item 2 is left out, so 100 - 50 = 50 is still pending.
    EXPECT_EQ(ImporteDe(g.value("TOTALPAGADO")), dinero("50"));
    EXPECT_EQ(g.asCurrency("TOTALPENDIENTE"), dinero("50"));
    EXPECT_EQ(dm.VencimientosPendientes(2024, QStringLiteral("A"), 1), (QList<int>{2}));
    // Marking the whole invoice as paid takes precedence over its items: item 2 still has no valid
    // movement, but it is no longer offered as pending.
    exec("UPDATE FACTURASAJENAS SET PAGADO = 'T' WHERE EMPRESA = 1 AND ANO = 2024 AND SERIE = 'A' AND NUMERO = 1");
    EXPECT_TRUE(dm.VencimientosPendientes(2024, QStringLiteral("A"), 1).isEmpty());
}

// The search joins headers with their lines, and invoice 3 has no lines, so it shows that such
// invoices are still found. Company 2's invoice shares the number F-100 and the word Filtros with
// company 1's, and must stay out of each result.
TEST_F(FacturasRecibidas, BusquedaPorLineasYCabecera)
{
    exec("INSERT INTO FACTURASAJENAS (EMPRESA, ANO, SERIE, NUMERO, TIPOPROVEEDOR, ACREPROVCODIGO, FACTURANUMERO, FECHA, TOTAL) "
         "VALUES (1, 2024, 'A', 1, 'Proveedor', 1, 'F-100', '2024-03-31 17:00:00', 121)");
    exec("INSERT INTO FACTURASAJENAS (EMPRESA, ANO, SERIE, NUMERO, TIPOPROVEEDOR, ACREPROVCODIGO, FACTURANUMERO, FECHA, TOTAL) "
         "VALUES (1, 2024, 'A', 2, 'Transportista', 5, 'T-7', '2024-04-02', 500)");
    exec("INSERT INTO FACTURASAJENAS (EMPRESA, ANO, SERIE, NUMERO, FACTURANUMERO, TOTAL) VALUES (1, 2024, 'A', 3, 'F-100', 5)");
    exec("INSERT INTO FACTURASAJENAS (EMPRESA, ANO, SERIE, NUMERO, FACTURANUMERO, TOTAL) VALUES (2, 2024, 'A', 1, 'F-100', 5)");
    for (const char* l : {"(1, 2024, 'A', 1, 1, 'Filtros de aceite')", "(1, 2024, 'A', 2, 1, 'Transporte 2024/7')",
                          "(2, 2024, 'A', 1, 1, 'Filtros')"})
        exec(QStringLiteral("INSERT INTO FACTURASAJENASLINEAS (EMPRESA, ANO, SERIE, NUMERO, CODIGOLINEA, CONCEPTO) VALUES %1").arg(QString::fromLatin1(l)));
    TDMFacturasAjenas dm(sesion);
    auto numeros = [&](const TFiltroFacturasRecibidas& f) {
        dm.Busca(f);
        QList<int> n;
        for (int i = 0; i < dm.Busqueda().rowCount(); ++i) {
            dm.Busqueda().moveTo(i);
            n << int(dm.Busqueda().asInt("NUMERO"));
        }
        return n;
    };
    TFiltroFacturasRecibidas f;
    EXPECT_EQ(numeros(f), (QList<int>{1, 2, 3}));   // with or without lines; never of another company
    // Concept and issuer number match any part of the text and ignore case: FILTRO finds "Filtros
    // de aceite", and f-1 finds both F-100 invoices.
    f.concepto = QStringLiteral("FILTRO");
    EXPECT_EQ(numeros(f), (QList<int>{1}));
    f = {};
    f.facturaNumero = QStringLiteral("f-1");   // an invoice without lines, by its number
    EXPECT_EQ(numeros(f), (QList<int>{1, 3}));
    f = {};
    // The user may type the % wildcard, here to ask for kinds that begin with transp.
    f.tipoProveedor = QStringLiteral("transp%");
    EXPECT_EQ(numeros(f), (QList<int>{2}));
    f = {};
    // Invoice 1 is dated 31 March at 17:00. Comparing it with midnight of the last day would lose
    // it, so the upper limit has to reach the end of that day. Invoice 3 has no date and drops out
    // once a date is asked for.
    f.fechaHasta = QDate(2024, 3, 31);   // the whole last day
    EXPECT_EQ(numeros(f), (QList<int>{1}));
    f = {};
    f.totalDesde = Currency::fromInt(200);
    // The quote and what follows are searched for as plain text. Nothing matches, and the four
    // invoices stored above are still there afterwards.
    f.facturaNumero = QStringLiteral("'; DELETE FROM FACTURASAJENAS --");
    EXPECT_TRUE(numeros(f).isEmpty());
    EXPECT_EQ(entero(QStringLiteral("SELECT COUNT(*) FROM FACTURASAJENAS")), 4);
}

// Pending means not yet stamped with an invoice, which excludes note 3, and the note of company 2
// is left out as well. Supplier 0 stands for all suppliers, and an empty date leaves that end of
// the range open. Both ends are inclusive: from 1 March still finds the note of that same day, and
// up to 1 February finds the other.
TEST_F(FacturasRecibidas, AlbaranesDeEntradaPendientes)
{
    exec("INSERT INTO ALBENTRADA (EMPRESA, ANO, SERIE, NUMERO, PROVCODIGO, FECHA) VALUES (1, 2024, 'A', 1, 1, '2024-02-01')");
    exec("INSERT INTO ALBENTRADA (EMPRESA, ANO, SERIE, NUMERO, PROVCODIGO, FECHA) VALUES (1, 2024, 'A', 2, 2, '2024-03-01')");
    exec("INSERT INTO ALBENTRADA (EMPRESA, ANO, SERIE, NUMERO, PROVCODIGO, FECHA, FACRECANO, FACRECSERIE, FACRECNUMERO) "
         "VALUES (1, 2024, 'A', 3, 1, '2024-02-01', 2024, 'A', 9)");
    exec("INSERT INTO ALBENTRADA (EMPRESA, ANO, SERIE, NUMERO, PROVCODIGO, FECHA) VALUES (2, 2024, 'A', 1, 1, '2024-02-01')");
    TDMFacturasAjenas dm(sesion);
    auto numeros = [&](int proveedor, const QDate& desde, const QDate& hasta) {
        QList<int> n;
        for (const QVariantMap& a : dm.AlbaranesEntradaPendientes(proveedor, desde, hasta)) n << a.value("NUMERO").toInt();
        return n;
    };
    EXPECT_EQ(numeros(0, {}, {}), (QList<int>{1, 2}));
    EXPECT_EQ(numeros(1, {}, {}), (QList<int>{1}));
    EXPECT_EQ(numeros(0, QDate(2024, 3, 1), {}), (QList<int>{2}));
    EXPECT_EQ(numeros(0, {}, QDate(2024, 2, 1)), (QList<int>{1}));
}

// Posts from an invoice that has not been saved by hand. By the time the posting function runs,
// the invoice row must already be stored with its reserved entry number. The second call finds
// that number and posts under 40 again rather than reserving 41, hence one entry posted twice.
TEST_F(FacturasRecibidas, ContabilizarNombraElAsientoAntesDePostar)
{
    QMap<int, int> asientos;   // entry -> times posted
    int siguiente = 40;
    TDMFacturasAjenas::InstalaAsientoFacturaRecibida(
        {[&](TContextoSesion&, int, int) { return siguiente++; },
         [&](TContextoSesion& s, int empresa, int ano, const QString& serie, int numero, int asiento) {
             // The entry posted is already stored with the invoice.
             EXPECT_EQ(testsupport::scalar(s.Conexion(), QStringLiteral("SELECT ASIENTO FROM FACTURASAJENAS WHERE EMPRESA = %1 AND ANO = %2 "
                                                                        "AND SERIE = '%3' AND NUMERO = %4").arg(empresa).arg(ano).arg(serie).arg(numero))
                           .toInt(),
                       asiento);
             ++asientos[asiento];
             return asiento;
         }});
    struct Quita {
        ~Quita() { TDMFacturasAjenas::InstalaAsientoFacturaRecibida({}); }
    } quita;
    TDMFacturasAjenas dm(sesion);
    dm.NuevaFactura();
    emisor(dm, "Proveedor", 1);
    linea(dm, "100");
    dm.AsentarFacturaRecibida();
    dm.AsentarFacturaRecibida();
    EXPECT_EQ(asientos, (QMap<int, int>{{40, 2}}));
    EXPECT_EQ(dm.FacRec().asInt("ASIENTO"), 40);
    // The save that follows must keep the entry number already assigned and not overwrite it with
    // an older or empty value.
    dm.Guarda();
    EXPECT_EQ(entero(QStringLiteral("SELECT ASIENTO FROM FACTURASAJENAS")), 40);
}

} // namespace

// A blocked carrier is refused from either side, by choosing its code or by changing the kind
// under a code already present. With no text of its own a standard message is given. A carrier
// that has a notice but no block is accepted and its text is shown. Company 2's blocked carrier 5
// must not affect ours.
TEST_F(FacturasRecibidas, TransportistaBloqueadoSeRechazaSinModuloPrincipal)
{
    // Blocked without text; one with a notice only; company 2's carrier 5 blocked, ours not.
    exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE, AVISOFACBLOQUEAR) VALUES (1, 6, 'Bloqueado', 1)");
    exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE, AVISOFACTEXTO, AVISOFACNIVEL, AVISOFACBLOQUEAR) "
         "VALUES (1, 8, 'Avisa', 'Pedir el CMR firmado', 1, 0)");
    exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE, AVISOFACBLOQUEAR) VALUES (2, 5, 'Ajeno', 1)");
    TDMFacturasAjenas dm(sesion);
    dm.NuevaFactura();
    emisor(dm, "Transportista", 5);
    EXPECT_EQ(dm.FacRec().asInt("ACREPROVCODIGO"), 5);
    EXPECT_THROW(dm.FacRec().setValue("ACREPROVCODIGO", 6), db::Refused);
    EXPECT_EQ(dm.FacRec().asInt("ACREPROVCODIGO"), 5);   // the previous issuer stays
    EXPECT_EQ(pendiente(), QString::fromUtf8("El transportista tiene la facturación bloqueada"));
    dm.FacRec().setValue("ACREPROVCODIGO", 8);
    EXPECT_EQ(dm.FacRec().asInt("ACREPROVCODIGO"), 8);
    EXPECT_EQ(pendiente(), QStringLiteral("Pedir el CMR firmado"));
    // Turning a code into a blocked carrier by its kind is refused as well.
    dm.FacRec().setValue("TIPOPROVEEDOR", QStringLiteral("Proveedor"));
    // As a supplier, code 6 is accepted although no such supplier was created, since the block
    // belongs to the carrier with that code. That leaves the kind as the last step that can reveal
    // it.
    dm.FacRec().setValue("ACREPROVCODIGO", 6);
    EXPECT_THROW(dm.FacRec().setValue("TIPOPROVEEDOR", QStringLiteral("Transportista")), db::Refused);
    EXPECT_EQ(dm.FacRec().asString("TIPOPROVEEDOR"), "Proveedor");
}

// Banks and sub-accounts are read from different tables for suppliers and carriers, while a
// creditor is stored among the suppliers. The expense sub-account is filled in when a supplier or
// creditor has exactly one; with two the choice is left open.
TEST_F(FacturasRecibidas, BancosYSubcuentasDelEmisor)
{
    exec("INSERT INTO PROVEEDORES (EMPRESA, CODIGO, NOMBRE, ESACREEDOR) VALUES (1, 3, 'Gestoria', 1)");
    exec("INSERT INTO PROVEEDORESBANCOS (EMPRESA, PROVEEDOR, CODIGO, ENTIDAD) VALUES (1, 1, 1, 'Banco A')");
    exec("INSERT INTO PROVEEDORESBANCOS (EMPRESA, PROVEEDOR, CODIGO, ENTIDAD) VALUES (1, 1, 2, 'Banco B')");
    exec("INSERT INTO PROVEEDORESBANCOS (EMPRESA, PROVEEDOR, CODIGO, ENTIDAD) VALUES (2, 1, 1, 'De otra empresa')");
    exec("INSERT INTO TRANSPORTISTASBANCOS (EMPRESA, TRANSPORTISTA, CODIGO, ENTIDAD) VALUES (1, 5, 1, 'Caja C')");
    exec("INSERT INTO PROVEEDORESCUENTASCONTABLES (EMPRESA, PROVEEDOR, CODIGO, CUENTA) VALUES (1, 1, 1, '60000001')");
    exec("INSERT INTO PROVEEDORESCUENTASCONTABLES (EMPRESA, PROVEEDOR, CODIGO, CUENTA) VALUES (1, 1, 2, '60000002')");
    exec("INSERT INTO PROVEEDORESCUENTASCONTABLES (EMPRESA, PROVEEDOR, CODIGO, CUENTA) VALUES (1, 3, 1, '62300001')");
    exec("INSERT INTO TRANSPORTISTASCUENTASCONTABLES (EMPRESA, TRANSPORTISTA, CODIGO, CUENTA) VALUES (1, 5, 1, '62400001')");
    // Reads a column by row index, so the record set's current row is not moved. A closed set
    // counts as an empty list, because an issuer without rows may leave it closed.
    auto columna = [](db::RecordSet& r, const char* campo) {
        QStringList v;
        if (!r.isOpen()) return v;
        for (int i = 0; i < r.rowCount(); ++i) v << r.valueAt(i, r.fieldIndex(QString::fromLatin1(campo))).toString();
        return v;
    };
    struct Caso {
        const char* tipo;
        int codigo;
        QStringList bancos, cuentas;
        QString cuenta;   // the invoice's expense sub-account
    } casos[] = {
        {"Proveedor", 1, {"Banco A", "Banco B"}, {"60000001", "60000002"}, {}},   // two: none chosen
        {"Acreedor", 3, {}, {"62300001"}, QStringLiteral("62300001")},
        {"Transportista", 5, {"Caja C"}, {"62400001"}, {}},                          // carriers' is not chosen
    };
    TDMFacturasAjenas dm(sesion);
    dm.NuevaFactura();
    // One invoice goes through the issuers in turn, which also proves that nothing remains from
    // the previous one: creditor 3 must lose supplier 1's banks, and carrier 5 must lose the
    // sub-account 62300001.
    for (const Caso& c : casos) {
        emisor(dm, c.tipo, c.codigo);
        EXPECT_EQ(columna(dm.BancosProveedor(), "ENTIDAD"), c.bancos) << c.tipo;
        EXPECT_EQ(columna(dm.CuentasProveedor(), "CUENTA"), c.cuentas) << c.tipo;
        EXPECT_EQ(dm.FacRec().asString("CUENTACONTABLE"), c.cuenta) << c.tipo;
    }
    // Without an issuer there is nothing to filter by, so the sub-accounts are closed instead of
    // being left on the last issuer's.
    dm.FacRec().clear("ACREPROVCODIGO");
    dm.FiltrarCuentasProveedor();
    EXPECT_FALSE(dm.CuentasProveedor().isOpen());
    // A stored invoice brings its issuer's banks when editing starts.
    emisor(dm, "Proveedor", 1);
    dm.Guarda();
    TDMFacturasAjenas otro(sesion);
    ASSERT_TRUE(otro.AbreFactura(ano(), QStringLiteral("A"), 1));
    otro.EditaFactura();
    EXPECT_EQ(columna(otro.BancosProveedor(), "ENTIDAD"), (QStringList{"Banco A", "Banco B"}));
}

// The list is opened before any invoice exists, so the rows found later prove that saving reads it
// again. One signal is expected for each of the two lines saved and one for the invoice, carrying
// its year, series and number. The total shown is 120 x 1.21 = 145.2.
TEST_F(FacturasRecibidas, LineasAvisanYLaListaSigueALosCambios)
{
    TDMFacturasAjenas dm(sesion);
    QSignalSpy lineas(&dm, &TDMFacturasAjenas::GuardaFacturaRecibidaLineas);
    QSignalSpy refresco(&dm, &TDMFacturasAjenas::RefrescoRejillaPrincipal);
    dm.RefrescaGridFacturas(QString::number(ano()), true, true);
    ASSERT_EQ(dm.GridFacRec().rowCount(), 0);
    auto nueva = [&] {
        dm.NuevaFactura();
        emisor(dm, "Proveedor", 1);
        linea(dm, "100");
        linea(dm, "20");
        dm.Guarda();
    };
    nueva();
    EXPECT_EQ(lineas.count(), 2);
    ASSERT_EQ(refresco.count(), 1);
    EXPECT_EQ(refresco.last(), (QVariantList{ano(), QStringLiteral("A"), 1}));
    ASSERT_EQ(dm.GridFacRec().rowCount(), 1);   // read again and standing on the saved invoice
    EXPECT_EQ(dm.GridFacRec().asInt("NUMERO"), 1);
    EXPECT_EQ(dm.GridFacRec().asCurrency("TOTAL"), dinero("145.2"));

    // Lowered around bulk work: neither the list nor the signal.
    dm.RefrescarRejillaPrincipal = false;
    // The second invoice is stored as usual, but with the flag lowered the list still shows one
    // row and the signal count stays at 1.
    nueva();
    EXPECT_EQ(refresco.count(), 1);
    EXPECT_EQ(dm.GridFacRec().rowCount(), 1);
    dm.RefrescarRejillaPrincipal = true;

    // Deleting with the flag raised again reads the list anew, so invoice 2, saved silently
    // before, appears at this point. The signal names the invoice that was deleted, not the one
    // now shown.
    ASSERT_TRUE(dm.AbreFactura(ano(), QStringLiteral("A"), 1));
    dm.EliminaFactura();
    ASSERT_EQ(refresco.count(), 2);
    EXPECT_EQ(refresco.last(), (QVariantList{ano(), QStringLiteral("A"), 1}));
    ASSERT_EQ(dm.GridFacRec().rowCount(), 1);   // the deleted one gone, the second now read
    EXPECT_EQ(dm.GridFacRec().asInt("NUMERO"), 2);
}

// Contacts are chosen by the issuer's kind and code together, since carrier 1 shares its code with
// supplier 1. Payment data joins the movements that cover the invoice, leaving out cancelled ones:
// the latest due date is the transfer's 15 July, not the cancelled note's 31 December, and the
// paid amount is 2 x 100 = 200 rather than 300.
TEST_F(FacturasRecibidas, ListaConContactosPagaresYMediosDePago)
{
    // The supplier's main and invoicing contacts; a carrier with the same codes must not show.
    exec("INSERT INTO PROVEEDORESCONTACTOS (EMPRESA, PROVEEDOR, CODIGO, NOMBRE, APELLIDO1, TELEFONO, MOVIL, EMAIL) "
         "VALUES (1, 1, 1, 'Ana', 'Pons', '961000001', '600000001', 'ana@nacional.es')");
    exec("INSERT INTO PROVEEDORESCONTACTOS (EMPRESA, PROVEEDOR, CODIGO, NOMBRE, EMAIL) VALUES (1, 1, 2, 'Luis', 'facturas@nacional.es')");
    exec("UPDATE PROVEEDORES SET CONTACTOPRINCIPAL = 1, CONTACTOFACTURACION = 2 WHERE EMPRESA = 1 AND CODIGO = 1");
    exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE, CONTACTOPRINCIPAL) VALUES (1, 1, 'Homonimo', 1)");
    exec("INSERT INTO TRANSPORTISTASCONTACTOS (EMPRESA, TRANSPORTISTA, CODIGO, NOMBRE) VALUES (1, 1, 1, 'Otro')");
    exec("INSERT INTO FACTURASAJENAS (EMPRESA, ANO, SERIE, NUMERO, TIPOPROVEEDOR, ACREPROVCODIGO, TOTAL, GASTOSINFACTURA) "
         "VALUES (1, 2024, 'A', 1, 'Proveedor', 1, 300, 0)");
    exec("INSERT INTO FACRECVENCIMIENTO (EMPRESA, FACRECANO, FACRECSERIE, FACRECNUMERO, CODIGOVENCIMIENTO, IMPORTE) "
         "VALUES (1, 2024, 'A', 1, 1, 300)");
    // Two movements paying it (a promissory note and a transfer) and a cancelled note.
    exec("INSERT INTO COBRO (EMPRESA, CODIGO, MEDIOPAGO, PAGARENUMERO, VENCIMIENTO, NEGOCIACION, CANCELADO) "
         "VALUES (1, 1, 3, 1234, '2024-06-30', '2024-06-01', 0)");
    exec("INSERT INTO COBRO (EMPRESA, CODIGO, MEDIOPAGO, VENCIMIENTO, CANCELADO) VALUES (1, 2, 1, '2024-07-15', 0)");
    exec("INSERT INTO COBRO (EMPRESA, CODIGO, MEDIOPAGO, PAGARENUMERO, VENCIMIENTO, NEGOCIACION, CANCELADO) "
         "VALUES (1, 3, 3, 9999, '2024-12-31', '2024-12-01', 1)");
    for (int c : {1, 2, 3})
        exec(QStringLiteral("INSERT INTO COBROVENCIMIENTO (EMPRESA, COBCODIGO, VTOFACTIPO, VTOFACANO, VTOFACSERIE, VTOFACNUMERO, "
                            "VTOCODIGOVENCIMIENTO, IMPORTE) VALUES (1, %1, 'REC', 2024, 'A', 1, 1, -100)").arg(c));
    // Tax type 1 renamed, 2 switched off: only the first relabels the list.
    exec("UPDATE TIPOIMPUESTO SET NOMBRE = 'IGIC' WHERE CODIGO = 1");
    exec("UPDATE TIPOIMPUESTO SET ACTIVADO = 0 WHERE CODIGO = 2");
    TDMFacturasAjenas dm(sesion);
    dm.RefrescaGridFacturas(QStringLiteral("2024"), true, true);
    db::RecordSet& g = dm.GridFacRec();
    ASSERT_EQ(g.rowCount(), 1);
    const QMap<QString, QVariant> esperado{
        {"CONTACTONOMBRE", "Ana Pons"},           {"CONTACTOTELEFONO", "961000001"},
        {"CONTACTOMOVIL", "600000001"},          {"CONTACTOEMAIL", "ana@nacional.es"},
        {"CTFACTURACIONNOMBRE", "Luis"},         {"CTFACTURACIONEMAIL", "facturas@nacional.es"},
        {"CTPAGOSNOMBRE", QVariant()},           {"PAGARENUMERO", "1234"},
        {"MAXVENCIMIENTO", QDate(2024, 7, 15)},  {"MAXNEGOCIACION", QDate(2024, 6, 1)},
    };
    for (auto it = esperado.begin(); it != esperado.end(); ++it) {
        // The supplier has no payments contact, so that column must be null. It is checked apart
        // because comparing it as text would not tell null from empty, and dates are compared as
        // dates to keep the text format out of the result.
        if (it.value().isNull()) EXPECT_TRUE(g.isNull(it.key())) << it.key().toStdString();
        else if (it.value().typeId() == QMetaType::QDate) EXPECT_EQ(g.asDate(it.key()), it.value().toDate()) << it.key().toStdString();
        else EXPECT_EQ(g.asString(it.key()), it.value().toString()) << it.key().toStdString();
    }
    // The names are joined in no agreed order, so they are split and sorted before the comparison.
    // The cancelled note adds no extra entry.
    QStringList medios = g.asString("MEDIOPAGO").split(QStringLiteral(", "));
    medios.sort();
    EXPECT_EQ(medios, (QStringList{QString::fromUtf8("Pagaré"), QStringLiteral("Transferencia")}));
    EXPECT_EQ(ImporteDe(g.value("TOTALPAGADO")), dinero("200"));
    // The name of tax type 1 labels both its own column and the VAT total. Type 2 is switched off,
    // so its column keeps the field name as its label.
    EXPECT_EQ(g.fieldDef("TOTALIMPUESTO1").displayLabel(), "IGIC");
    EXPECT_EQ(g.fieldDef("IVATOTAL").displayLabel(), "IGIC");
    EXPECT_EQ(g.fieldDef("TOTALIMPUESTO2").displayLabel(), "TOTALIMPUESTO2");
}
