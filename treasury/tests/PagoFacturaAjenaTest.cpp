// The payment entry of received invoices, posted into a real accounting database through the
// built libledgrid.so, and the SII report of a batch of received invoices to a local service.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDate>

#include "accounting/AsentarConta.h"
#include "accounting/HechoContable.h"
#include "accounting/tests/ContaDemo.h"
#include "accounting/tests/SiiPruebas.h"
#include "core/ContextoSesion.h"
#include "core/Mensajes.h"
#include "db/Transaction.h"
#include "treasury/PagoFacturaAjena.h"

using contabilizacion::Eur;
using contabilizacion::Lineas;
using contabilizacion::Linea;

namespace {

// Builds in memory the invoice columns that the payment fact reads, with no database. Invoice and
// payment dates fall in different years, so a mix-up between them would be noticed.
QVariantMap Factura(const char* tipo, int codigo)
{
    return {{"ANO", 2024}, {"SERIE", "R"}, {"NUMERO", 12}, {"FECHA", QDate(2024, 11, 20)}, {"TOTAL", QVariant::fromValue(Eur("1210"))},
            {"FACTURANUMERO", "FP-889"}, {"TIPOPROVEEDOR", QString::fromLatin1(tipo)}, {"ACREPROVCODIGO", codigo},
            {"FECHAPAGO", QDate(2025, 1, 10)}, {"CODIGOBANCO", 7}};
}

// Checks the record handed to the accounting library field by field. The issuer's code is 15 in
// every case, so the differences come only from the kind of issuer and from the bank.
TEST(PagoFacturaAjena, TheFactOfEachIssuerKind)
{
    const struct {
        const char* tipo;
        // Decides which of two fields names the origin of the payment. When empty, the bank code 7
        // goes in Origen; when given, the sub-account goes in OrigenCuenta and Origen stays empty.
        const char* subcuentaBanco;
        bool hecho, acreedor;
        int contraparte;
        const char *origen, *origenCuenta;
    } casos[] = {
        {"Proveedor", "", true, false, 4015, "7", ""},            // supplier: code + first 400 sub-account
        {"Transportista", "", true, false, 15, "7", ""},          // carrier: its own code
        {"Acreedor", "572000003", true, true, 15, "", "572000003"},  // bank with a sub-account
        {"Cliente", "", false, false, 0, "", ""},                 // not posted
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.tipo);
        // The last argument is the base added to a supplier's code: 4000 + 15 = 4015. Carriers and
        // creditors keep the plain 15.
        auto h = ConstruyePagoRecibida(Factura(c.tipo, 15), QStringLiteral("400000015"), QString::fromLatin1(c.subcuentaBanco), 4000);
        ASSERT_EQ(bool(h), c.hecho);
        // An issuer of kind "Cliente" yields no fact, so there is nothing to read below.
        if (!h) continue;
        EXPECT_EQ(h->EsAcreedor, c.acreedor);
        // Hecho() gives the raw record, which has to be cast to its layout. Supplier and creditor
        // payments are both read through this one, and Hecho.Tipo tells which of them it is.
        const TPagoFacProv& p = *reinterpret_cast<const TPagoFacProv*>(h->Hecho());
        EXPECT_EQ(p.Hecho.Tipo, c.acreedor ? uint32_t(hcPagoFacAcre) : uint32_t(hcPagoFacProv));
        EXPECT_EQ(p.Proveedor, c.contraparte);
        EXPECT_EQ(LeeTexto255(p.Origen), QString::fromLatin1(c.origen));
        EXPECT_EQ(LeeTexto255(p.OrigenCuenta), QString::fromLatin1(c.origenCuenta));
        EXPECT_EQ(LeeTexto255(p.FacNumFacProv), QStringLiteral("FP-889"));
        EXPECT_EQ(LeeTexto255(p.ProveedorSubcuenta), QStringLiteral("400000015"));
        EXPECT_EQ(LeeTexto255(p.FacSerie), QStringLiteral("R"));
        // The invoice is settled in a single payment for the full total, so this is number 1,
        // without expenses, and Importe equals FacTotal.
        EXPECT_EQ(p.NumPago, 1);
        EXPECT_EQ(p.EsBanco, 0);
        EXPECT_EQ(p.Gastos, 0);
        // raw() compares the stored integer of the currency value, so no rounding can hide a
        // difference.
        EXPECT_EQ(p.Importe, Eur("1210").raw());
        EXPECT_EQ(p.FacTotal, Eur("1210").raw());
        EXPECT_EQ(FechaHecho(p.Fecha), QDate(2025, 1, 10));
        EXPECT_EQ(FechaHecho(p.FacFecha), QDate(2024, 11, 20));
    }
}

// Prepares the demo company so that its received invoices can be paid in the year after their
// issue. The tests then watch three places: the invoice row, the entries in the accounting
// database and the pending intents.
class PagoConta : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Taken from the demo data instead of being fixed here, so the dates and years below
        // follow it.
        ano = demo.scalar("SELECT ANO FROM FACTURASAJENAS WHERE NUMERO = 1").toInt();
        // Paid in the next year, whose books are opened for it; the company's bank 1 has its own
        // sub-account, bank 2 none (its code is the link code of its sub-account).
        pago = QDate(ano + 1, 1, 15);
        demo.conta.ejecuta(QStringLiteral("INSERT INTO EJERCICIOS (CODEMPRESA, EJERCICIO, CERRADO, NIVELDESGLOSE) VALUES ('EMP1', %1, 0, 9)")
                               .arg(ano + 1));
        // Sub-accounts belong to a year, so those of the invoice year are copied into the new one.
        // Without them a payment dated in January would have no accounts to post to.
        demo.conta.ejecuta(QStringLiteral(
            "INSERT INTO SUBCUENTAS (CODEMPRESA, EJERCICIO, CODIGO, DESCRIPCION, CODIGOENLACE, CALCPORCENTAJE, PORCENTAJE, UTILIDAD, "
            "TIPOOPERACION) SELECT CODEMPRESA, %1, CODIGO, DESCRIPCION, CODIGOENLACE, CALCPORCENTAJE, PORCENTAJE, UTILIDAD, "
            "TIPOOPERACION FROM SUBCUENTAS WHERE CODEMPRESA = 'EMP1' AND EJERCICIO = %2").arg(ano + 1).arg(ano));
        demo.exec("UPDATE CUENTASBANCOSEMPRESA SET SUBCUENTACONTABLE = '572000003' WHERE EMPRESA = 1 AND CODIGO = 1");
        demo.exec("UPDATE CUENTASBANCOSEMPRESA SET SUBCUENTACONTABLE = NULL WHERE EMPRESA = 1 AND CODIGO = 2");
        // Every invoice starts with a payment date and with bank 2, the one without a sub-account.
        // A test that wants the other bank has to change it.
        demo.exec("UPDATE FACTURASAJENAS SET FECHAPAGO = :F, CODIGOBANCO = 2 WHERE EMPRESA = 1", {{"F", pago}});
    }
    // The interruption hook is static and outlives the fixture. It is cleared here too, because a
    // test that ends early would otherwise leave it active for the following ones.
    void TearDown() override { TAsentadorFacturas::EstableceInterrupcion({}); }
    QVariant recibida(int numero, const char* columna)
    {
        return testsupport::scalar(demo.db.connection(), QStringLiteral("SELECT %1 FROM FACTURASAJENAS WHERE EMPRESA = 1 AND NUMERO = %2")
                                                             .arg(QString::fromLatin1(columna)).arg(numero));
    }
    // Counts the intents: one is on record while an entry has been started but its code is not yet
    // saved in the invoice. After a complete posting it must be 0.
    int intentos() { return demo.scalar("SELECT COUNT(*) FROM ASIENTOSENCURSO").toInt(); }

    ContaDemo demo;
    int ano = 0;
    QDate pago;
};

TEST_F(PagoConta, EachIssuerKindIsPaidOnceInTheYearOfThePayment)
{
    TAsentadorFacturas asentador(demo.db.connection(), demo.ajustes);
    // Moves only invoice 3 to the bank with its own sub-account, so its credit goes to 572000003,
    // while invoice 1, still on bank 2, goes to 572000002.
    demo.exec("UPDATE FACTURASAJENAS SET CODIGOBANCO = 1 WHERE NUMERO = 3");
    // 1 supplier 3 (link code 4003), 2 carrier 1, 3 creditor 1 paid from the bank with a sub-account.
    const struct {
        int numero;
        std::vector<Linea> lineas;
    } casos[] = {
        {1, {{"D", "400004003", "121.00"}, {"H", "572000002", "121.00"}}},
        {3, {{"D", "410000001", "363.00"}, {"H", "572000003", "363.00"}}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.numero);
        const int asiento = asentador.AsientaPagoRecibida(ano, QStringLiteral("R"), c.numero);
        ASSERT_GT(asiento, 0);
        EXPECT_EQ(recibida(c.numero, "ASIENTOPAGO").toInt(), asiento);
        // The entry number is stored together with its year, which is that of the payment (15
        // January of the next year) and not that of the invoice.
        EXPECT_EQ(recibida(c.numero, "ASIENTOPAGOEJERCICIO").toInt(), ano + 1);
        EXPECT_EQ(Lineas(demo.conta, asiento, ano + 1), c.lineas);
        // A second press is refused and posts nothing.
        const int antes = demo.asientos();
        // The refusal comes from the code already saved in the invoice. The count of entries is
        // compared as well, since an error raised after posting would give the same message.
        EXPECT_EQ(contabilizacion::Error([&] { asentador.AsientaPagoRecibida(ano, QStringLiteral("R"), c.numero); }),
                  QStringLiteral("La factura ya tiene un asiento de pago."));
        EXPECT_EQ(demo.asientos(), antes);
    }
    EXPECT_EQ(intentos(), 0);
    EXPECT_EQ(demo.descuadrados(), 0);

    // Without payment date or bank nothing is posted.
    demo.exec("UPDATE FACTURASAJENAS SET FECHAPAGO = NULL WHERE NUMERO = 2");
    // This check has to come before anything is written: the totals at the end still show the two
    // entries of the loop and no intent.
    EXPECT_EQ(contabilizacion::Error([&] { asentador.AsientaPagoRecibida(ano, QStringLiteral("R"), 2); }),
              QStringLiteral("No se puede pagar la factura sin especificar fecha de pago."));
    // The payment date is put back, so the missing bank is the only reason left for the refusal.
    demo.exec("UPDATE FACTURASAJENAS SET FECHAPAGO = :F, CODIGOBANCO = NULL WHERE NUMERO = 2", {{"F", pago}});
    EXPECT_EQ(contabilizacion::Error([&] { asentador.AsientaPagoRecibida(ano, QStringLiteral("R"), 2); }),
              QStringLiteral("No se puede pagar la factura sin especificar el origen del pago."));
    EXPECT_EQ(demo.asientos(), 2);
    EXPECT_EQ(intentos(), 0);
}

// The entry goes into the accounting database and its code into the invoice, so a failure between
// both leaves an entry that the invoice does not know of. The intent is what prevents a second
// posting until ReparaPendientes completes the invoice.
TEST_F(PagoConta, APaymentWhoseInvoiceIsNotSavedIsRepairedNeverPostedTwice)
{
    TAsentadorFacturas asentador(demo.db.connection(), demo.ajustes);
    // The window's transaction: the code goes into it and it is rolled back (the window cancelled).
    int asiento = 0;
    {
        db::Transaction ventana(demo.db.connection());
        // Given the window's transaction, the code is written inside it and shares its fate. The
        // accounting entry and the intent do not, as the checks after the rollback show.
        asiento = asentador.AsientaPagoRecibida(ano, QStringLiteral("R"), 1, {}, &ventana);
        ASSERT_GT(asiento, 0);
        ventana.rollback();
    }
    EXPECT_TRUE(recibida(1, "ASIENTOPAGO").isNull());
    EXPECT_EQ(intentos(), 1);
    // The invoice has no entry code after the rollback, so the usual check would let it through.
    // The refusal here comes from the intent alone, hence the different message.
    EXPECT_EQ(contabilizacion::Error([&] { asentador.AsientaPagoRecibida(ano, QStringLiteral("R"), 1); }),
              QStringLiteral("La factura tiene un asiento en curso sin completar; no se contabiliza de nuevo."));

    // A process cut between the library and the write-back.
    TAsentadorFacturas::EstableceInterrupcion([] { throw std::runtime_error("cortado"); });
    EXPECT_EQ(contabilizacion::Error([&] { asentador.AsientaPagoRecibida(ano, QStringLiteral("R"), 2); }), QStringLiteral("cortado"));
    // Cleared before the repair, so that the calls that follow run without the simulated cut.
    TAsentadorFacturas::EstableceInterrupcion({});
    // The cut came after the library had posted: there are already two entries, with two intents
    // waiting for their invoices.
    EXPECT_EQ(demo.asientos(), 2);
    EXPECT_EQ(intentos(), 2);

    // The repair writes both codes back and posts nothing.
    EXPECT_EQ(asentador.ReparaPendientes(), 2);
    EXPECT_EQ(demo.asientos(), 2);
    EXPECT_EQ(intentos(), 0);
    // It must be the very code returned by the call that was rolled back, which proves that the
    // existing entry was found again and not replaced.
    EXPECT_EQ(recibida(1, "ASIENTOPAGO").toInt(), asiento);
    EXPECT_GT(recibida(2, "ASIENTOPAGO").toInt(), 0);
    EXPECT_NE(recibida(2, "ASIENTOPAGO").toInt(), asiento);
    EXPECT_EQ(recibida(2, "ASIENTOPAGOEJERCICIO").toInt(), ano + 1);

    // Committed with the window, the code stays and the intent goes.
    demo.exec("UPDATE FACTURASAJENAS SET ASIENTOPAGO = NULL WHERE NUMERO = 3");
    {
        db::Transaction ventana(demo.db.connection());
        // The map holds values from the window that are not saved yet and take priority over the
        // row. The row still says bank 2, but with CODIGOBANCO 1 the credit goes to 572000003.
        asiento = asentador.AsientaPagoRecibida(ano, QStringLiteral("R"), 3, {{"CODIGOBANCO", 1}}, &ventana);
        ventana.commit();
    }
    EXPECT_EQ(recibida(3, "ASIENTOPAGO").toInt(), asiento);
    EXPECT_EQ(Lineas(demo.conta, asiento, ano + 1).back(), (Linea{"H", "572000003", "363.00"}));
    // The intent remains until the window commits. Were it removed earlier, a rollback would leave
    // the entry with no trace to repair from.
    EXPECT_EQ(intentos(), 0);
    EXPECT_EQ(demo.descuadrados(), 0);
}

// ---------------------------------------------------------------- SII

class SIIRecibidas : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so nothing is sent
        // with missing certificates.
        ASSERT_TRUE(certs.ok()) << certs.error().toStdString();
        ASSERT_TRUE(certs.cliente("empresa.p12", "Transportes Velmora"));
        servidor = std::make_unique<siitest::ServidorSII>(certs.servidorCert(), certs.servidorClave(), certs.ca());
        opciones.almacen = sii::TAlmacenCertificados{certs.almacen(), {}};
        sii::TSIIServidores s;
        // Only the address of the test environment is set, and EmpresaSIIEntornoPruebas below
        // selects that one. Both are needed for the requests to end at the local server.
        s.pruebas = servidor->url();
        s.caFichero = certs.ca();
        s.esperaMs = 10000;
        opciones.servidores = s;
        opciones.debugRuta = certs.carpeta() + QStringLiteral("/SII/");
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (1, 'Principal')");
        empresa.EmpresaCodigo = 1;
        empresa.EmpresaClientesEmpresa = 1;
        empresa.EmpresaNombre = QStringLiteral("Transportes Velmora SL");
        empresa.EmpresaCIF = QStringLiteral("B12345678");
        // The certificate was created as "Transportes Velmora" and is named here in capitals, so
        // the sends depend on a search that accepts the difference.
        empresa.EmpresaSIICertificadoNombre = QStringLiteral("TRANSPORTES VELMORA");
        empresa.EmpresaSIIEntornoPruebas = true;
        sesion.EstableceEmpresa(empresa);
        exec("INSERT INTO PROVEEDORES (EMPRESA, CODIGO, NOMBRE, NIF, ESACREEDOR) VALUES (1, 5, 'Suministros Turia', 'B46000001', 0)");
        // 1: total 1,150 after a withholding of 150 with 100 of disbursements; 2: not reported;
        // 3: bases in brackets 2 and 4 only, refused before (#3000: already registered).
        factura(1, "1000, 21, 210, 0, 0, 0, 0, 0, 0, 0, 0, 0", "1150, 150, 100", 1, "NULL, NULL");
        factura(2, "100, 21, 21, 0, 0, 0, 0, 0, 0, 0, 0, 0", "121, 0, 0", 0, "NULL, NULL");
        factura(3, "0, 21, 0, 200, 10, 20, 0, 21, 0, 50, 4, 2", "272, 0, 0", 1, "2, '#3000: Factura duplicada'");
    }
    // The texts are pieces of SQL pasted as they are: tramos holds base, rate and tax for each of
    // the four brackets, totales the total, the withholding and the disbursements, and estado the
    // previous state and message. Being raw SQL, estado can carry NULL or a quoted text. The count
    // and order of values must match the column list.
    void factura(int numero, const char* tramos, const char* totales, int informar, const char* estado)
    {
        // Each chained arg() replaces the lowest marker still present, so the calls must stay in
        // this order and the inserted pieces must not contain markers such as %1.
        exec(QStringLiteral("INSERT INTO FACTURASAJENAS (EMPRESA, ANO, SERIE, NUMERO, TIPOPROVEEDOR, ACREPROVCODIGO, FACTURANUMERO, "
                            "CONCEPTOGENERAL, FECHA, FECHARECEPCION, BASE1, TIPOIVA1, IVA1, BASE2, TIPOIVA2, IVA2, BASE3, TIPOIVA3, "
                            "IVA3, BASE4, TIPOIVA4, IVA4, TOTAL, RETENCIONTOTAL, TOTALSUPLIDO, RE, IVATOTAL, SIITIPOFACTURA, "
                            "SIICLAVEREGIMENESPECIAL, SIIEJERCICIO, SIIPERIODO, SIIINFORMAR, SIIESTADOREGISTRO, SIIMENSAJE) "
                            "VALUES (1, 2024, 'R', %1, 'Proveedor', 5, 'T-%1', 'Gasoil', '2024-04-02', '2024-04-06', %2, %3, 0, 0, "
                            "'F1', '01', 2024, '04', %4, %5)")
                 .arg(numero).arg(QString::fromLatin1(tramos), QString::fromLatin1(totales)).arg(informar)
                 .arg(QString::fromLatin1(estado)));
    }
    void exec(const QString& sql) { testsupport::exec(database.connection(), sql, {}); }
    void exec(const char* sql) { exec(QString::fromUtf8(sql)); }
    QVariant recibida(int numero, const char* columna)
    {
        return testsupport::scalar(database.connection(), QStringLiteral("SELECT %1 FROM FACTURASAJENAS WHERE NUMERO = %2")
                                                               .arg(QString::fromLatin1(columna)).arg(numero));
    }
    // Gives only the body of the latest request, so it has to be read before the next send if the
    // earlier one matters.
    QByteArray peticion() { return siitest::CuerpoSOAP(servidor->ultimaPeticion()); }

    testsupport::TestDatabase database;
    TContextoSesion sesion{database.connection(), database.connection()};
    TAjustesEmpresa empresa;
    siitest::Certificados certs;
    // A pointer, because the server can be built only once the certificates exist. Being declared
    // after certs, it is also destroyed before them.
    std::unique_ptr<siitest::ServidorSII> servidor;
    accounting::TOpcionesSII opciones;
    ScriptedDialogs dialogs;
};

const QString kFR = QStringLiteral("/siiLR:SuministroLRFacturasRecibidas/siiLR:RegistroLRFacturasRecibidas/siiLR:FacturaRecibida");

TEST_F(SIIRecibidas, TheBatchSkipsWhatIsNotReportedAndGoesOnAfterAFailure)
{
    servidor->responde(200, "text/xml", siitest::RespuestaSII(false, "Correcto", {}, {}, "CSV-1"));
    // Holds just the key of the invoice within the company, and the batch has to read the rest
    // from the database. Number 99 has no row.
    auto id = [](int numero) { return QVariantMap{{"ANO", 2024}, {"SERIE", "R"}, {"NUMERO", numero}}; };
    // The missing invoice fails and the batch goes on; the one not to report sends nothing.
    EXPECT_EQ(treasury::InformarSIIFacturasRecibidas(sesion, {id(99), id(2), id(1)}, opciones), 1);
    // Three invoices were asked for and one request went out, so neither the missing one nor the
    // one not to be reported reached the server.
    EXPECT_EQ(servidor->peticiones(), 1);
    // Only the start is compared, as the detail of the error follows it.
    EXPECT_TRUE(MensajePendienteActual().texto.startsWith(QStringLiteral("Ha ocurrido un error informando la factura: \r\n")))
        << MensajePendienteActual().texto.toStdString();
    EXPECT_TRUE(recibida(2, "SIIENVIO").isNull());
    EXPECT_EQ(recibida(1, "SIIESTADOREGISTRO").toInt(), 0);
    EXPECT_EQ(recibida(1, "SIICSV").toString(), QStringLiteral("CSV-1"));
    {
        siitest::Consulta x(peticion());
        // The amount reported is neither the stored total nor the base: 1150 + 150 of withholding
        // - 100 of disbursements = 1200.
        EXPECT_EQ(x.texto(kFR + "/sii:ImporteTotal"), QStringLiteral("1200.00"));
        // A0 is a first registration, since invoice 1 has no previous state. Invoice 3 below goes
        // as A1 because its saved message starts with #3000.
        EXPECT_EQ(x.texto("//sii:TipoComunicacion"), QStringLiteral("A0"));
        EXPECT_EQ(x.texto("//siiLR:IDFactura/sii:IDEmisorFactura/sii:NIF"), QStringLiteral("B46000001"));
    }

    // Brackets 2 and 4 only, after an answer "#3000": a modification with those two brackets.
    EXPECT_EQ(treasury::InformarSIIFacturasRecibidas(sesion, {id(3)}, opciones), 1);
    siitest::Consulta y(peticion());
    EXPECT_EQ(y.texto("//sii:TipoComunicacion"), QStringLiteral("A1"));
    const QString l = kFR + "/sii:DesgloseFactura/sii:DesgloseIVA/sii:DetalleIVA";
    // Brackets with a zero base are left out even when they carry a rate, as 1 and 3 do with 21.
    // The remaining ones close up, so [2] is the fourth bracket: 50 at 4 per cent.
    EXPECT_EQ(y.cuenta(l), 2);
    EXPECT_EQ(y.texto(l + "[1]/sii:BaseImponible"), QStringLiteral("200.00"));
    EXPECT_EQ(y.texto(l + "[2]/sii:BaseImponible"), QStringLiteral("50.00"));
    EXPECT_EQ(y.texto(l + "[2]/sii:TipoImpositivo"), QStringLiteral("4.00"));
}

} // namespace
