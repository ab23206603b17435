// Reporting stored invoices to a local HTTPS service: the register built from the invoice and
// the state written back.
#include <gtest/gtest.h>

#include "accounting/sii/InformeSII.h"
#include "base/UtilidadesDigitosControl.h"
#include "accounting/tests/SiiPruebas.h"
#include "base/Excepciones.h"
#include "core/ContextoSesion.h"
#include "testsupport/TestDatabase.h"
#include "base/Reloj.h"

using siitest::Consulta;

namespace {

// Each test gets its own database, certificates and HTTPS server, plus issued invoice 2024/A/7 and
// received invoice 2024/R/3. A test sets the server's answer, reports an invoice, then checks both
// sides: the columns written back and the XML that reached the server.
class InformeSII : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The certificates were made in the constructor of `certs`, which can only leave an error
        // behind. A fatal assertion here also keeps the test body from running, so no test goes on
        // without a server.
        ASSERT_TRUE(certs.ok()) << certs.error().toStdString();
        ASSERT_TRUE(certs.cliente("empresa.p12", "Transportes Velmora"));
        servidor = std::make_unique<siitest::ServidorSII>(certs.servidorCert(), certs.servidorClave(), certs.ca());
        opciones.almacen = sii::TAlmacenCertificados{certs.almacen(), {}};
        sii::TSIIServidores s;
        s.pruebas = servidor->url();
        s.caFichero = certs.ca();
        s.esperaMs = 10000;
        opciones.servidores = s;
        // The debug folder lies inside the temporary certificate folder and is removed with it.
        opciones.debugRuta = certs.carpeta() + QStringLiteral("/SII/");

        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (1, 'Principal')");
        empresa.EmpresaCodigo = 1;
        empresa.EmpresaClientesEmpresa = 1;
        empresa.EmpresaNombre = QStringLiteral("Transportes Velmora SL");
        empresa.EmpresaCIF = QStringLiteral("B12345678");
        // Differs from the certificate's subject name in case only, so a request that gets sent
        // also shows that the certificate lookup ignores case.
        empresa.EmpresaSIICertificadoNombre = QStringLiteral("TRANSPORTES VELMORA");
        empresa.EmpresaSIIEntornoPruebas = true;
        empresa.EmpresaSIIEmitidaTipoDesglose = 2;
        empresa.EmpresaSIIEmitidaMotivoNoSujeta = 2;
        // These settings shape the invoice number expected below: a 4-digit year, "/", the series,
        // "-", and the number padded to 5 digits, so year 2024, series A, number 7 becomes
        // 2024/A-00007.
        empresa.EmpresaFacCodigoDigitosEjercicio = 4;
        empresa.EmpresaFacCodigoDigitosNumero = 5;
        empresa.EmpresaFormatoFacturaPos1 = 1;
        empresa.EmpresaFormatoFacturaPos2 = 2;
        empresa.EmpresaFormatoFacturaPos3 = 3;
        empresa.EmpresaFormatoFacturaSeparador1 = QStringLiteral("/");
        empresa.EmpresaFormatoFacturaSeparador2 = QStringLiteral("-");
        // Must come after the fields are filled in. A test that changes `empresa` later calls this
        // again, as SinInformarOSinCertificado does.
        sesion.EstableceEmpresa(empresa);

        // Customer 1 has no country and is treated as Spanish; customer 2 is French. The invoice's
        // CLICODIGO thus picks the identification and breakdown that are expected.
        exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE) VALUES (1, 1, 'Cliente Español')");
        exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE, PAISCODIGO) VALUES (1, 2, 'Client Français', 'FR')");
        // The total holds bases, VAT and disbursement: 1000 + 210 + 50 + 30 = 1290. Bracket 2 has
        // a rate but no base, and bracket 3 a base at rate 0, so one row covers a taxed, an empty
        // and an exempt bracket.
        exec("INSERT INTO FACTURAS (EMPRESA, ANO, SERIE, NUMERO, FECHA, CLICODIGO, CLIRAZONSOCIAL, CLINIFCIF, "
             "BASE1, TIPOIVA1, IVA1, BASE2, TIPOIVA2, IVA2, BASE3, TIPOIVA3, IVA3, RE, RE1, TOTAL, TOTALSUPLIDO, "
             "SIITIPOFACTURA, SIICLAVEREGIMENESPECIAL, SIIDESCRIPCIONOPERACION, SIIEJERCICIO, SIIPERIODO, SIIINFORMAR) "
             "VALUES (1, 2024, 'A', 7, '2024-03-15', 1, 'Cliente Español SA', 'A87654321', "
             "1000, 21, 210, 0, 10, 0, 50, 0, 0, 0, 0, 1290, 30, 'F1', '01', 'Transporte', 2024, '03', 1)");
        exec("INSERT INTO PROVEEDORES (EMPRESA, CODIGO, NOMBRE, NIF, PAISCODIGO, ESACREEDOR) "
             "VALUES (1, 5, 'Fornecedor Lda', 'PT501234567', 'PT', 0)");
        // Base and VAT carry more than two decimals on purpose, to exercise the rounding of the
        // amounts sent. The total is already net of the withholding of 15.
        exec("INSERT INTO FACTURASAJENAS (EMPRESA, ANO, SERIE, NUMERO, TIPOPROVEEDOR, ACREPROVCODIGO, FACTURANUMERO, "
             "CONCEPTOGENERAL, FECHA, FECHARECEPCION, BASE1, TIPOIVA1, IVA1, BASE2, TIPOIVA2, IVA2, RE, RE1, IVATOTAL, "
             "TOTAL, RETENCIONTOTAL, TOTALSUPLIDO, INVERSIONSUJETOPASIVO, SIITIPOFACTURA, SIICLAVEREGIMENESPECIAL, "
             "SIIEJERCICIO, SIIPERIODO, SIIINFORMAR) "
             "VALUES (1, 2024, 'R', 3, 'Proveedor', 5, 'FT 2024/889', 'Recambios', '2024-04-02', '2024-04-06', "
             "100.005, 21, 21.0012, 40, 0, 0, 0, 0, 21.0012, 140.01, 15, 0, 1, 'F1', '01', 2024, '2T', 1)");
    }

    void exec(const QString& sql) { testsupport::exec(database.connection(), sql, {}); }
    void exec(const char* sql) { exec(QString::fromUtf8(sql)); }
    QVariant scalar(const QString& sql) { return testsupport::scalar(database.connection(), sql); }
    // The name is pasted into the SQL text, so it has to be a plain column name. A column that
    // holds NULL comes back as a null QVariant, which the tests use to tell "not written" from 0.
    QVariant emitida(const char* columna)
    {
        return scalar(QStringLiteral("SELECT %1 FROM FACTURAS WHERE EMPRESA = 1 AND ANO = 2024 AND SERIE = 'A' AND NUMERO = 7")
                          .arg(QString::fromLatin1(columna)));
    }
    QVariant recibida(const char* columna)
    {
        return scalar(QStringLiteral("SELECT %1 FROM FACTURASAJENAS WHERE EMPRESA = 1 AND ANO = 2024 AND SERIE = 'R' AND NUMERO = 3")
                          .arg(QString::fromLatin1(columna)));
    }
    // Every request read through here is also checked against the schema when the schema folder is
    // there; without the folder that check is skipped without a failure. EXPECT rather than
    // ASSERT, because this function returns a value.
    QByteArray peticion()
    {
        const QByteArray p = siitest::CuerpoSOAP(servidor->ultimaPeticion());
        if (!siitest::carpetaEsquemas().isEmpty()) {
            const QStringList errores = siitest::ValidaSuministro(p);
            EXPECT_TRUE(errores.isEmpty()) << errores.join('\n').toStdString() << "\n" << p.toStdString();
        }
        return p;
    }

    // Must stay before `sesion`, whose initializer uses its connection: members are built in order
    // of declaration.
    testsupport::TestDatabase database;
    TContextoSesion sesion{database.connection(), database.connection()};
    TAjustesEmpresa empresa;
    siitest::Certificados certs;
    // A pointer because the server needs the certificate paths, which are checked first in SetUp.
    // Declared after `certs`, it is destroyed before the folder holding those files.
    std::unique_ptr<siitest::ServidorSII> servidor;
    accounting::TOpcionesSII opciones;
};

const QString kFE = QStringLiteral("/siiLR:SuministroLRFacturasEmitidas/siiLR:RegistroLRFacturasEmitidas/siiLR:FacturaExpedida");
const QString kFR = QStringLiteral("/siiLR:SuministroLRFacturasRecibidas/siiLR:RegistroLRFacturasRecibidas/siiLR:FacturaRecibida");

}

TEST_F(InformeSII, FacturaEmitidaAceptada)
{
    servidor->responde(200, "text/xml; charset=utf-8", siitest::RespuestaSII(true, "Correcto", {}, {}, "A1B2C3D4E5F6G7H8"));
    // The second of slack keeps the comparison true even if the stored time has lost its fractions
    // of a second.
    const QDateTime antes = reloj::ahora().addSecs(-1);
    const auto r = accounting::InformaSIIFactura(sesion, 1, "A", 2024, 7, opciones);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->estado, 0) << r->mensaje.toStdString();
    EXPECT_EQ(emitida("SIIESTADOREGISTRO").toInt(), 0);
    EXPECT_TRUE(emitida("SIIMENSAJE").isNull());
    EXPECT_EQ(emitida("SIICSV").toString(), QStringLiteral("A1B2C3D4E5F6G7H8"));
    EXPECT_GE(emitida("SIIENVIO").toDateTime(), antes);

    Consulta x(peticion());
    // A0 registers a new invoice, A1 modifies one already registered. This invoice has no stored
    // state yet, hence A0.
    EXPECT_EQ(x.texto("//sii:TipoComunicacion"), QStringLiteral("A0"));
    EXPECT_EQ(x.texto("//sii:Titular/sii:NIF"), QStringLiteral("B12345678"));
    EXPECT_EQ(x.texto("//siiLR:IDFactura/sii:NumSerieFacturaEmisor"), QStringLiteral("2024/A-00007"));
    EXPECT_EQ(x.texto("//siiLR:IDFactura/sii:FechaExpedicionFacturaEmisor"), QStringLiteral("15-03-2024"));
    // The stored total less its disbursement: 1290 - 30 = 1260.
    EXPECT_EQ(x.texto(kFE + "/sii:ImporteTotal"), QStringLiteral("1260.00"));
    EXPECT_EQ(x.texto(kFE + "/sii:Contraparte/sii:NIF"), QStringLiteral("A87654321"));
    // Bracket 2 has no base; bracket 3 at 0 % is reported as the exempt part.
    const QString suj = kFE + "/sii:TipoDesglose/sii:DesgloseFactura/sii:Sujeta";
    EXPECT_EQ(x.cuenta(suj + "/sii:NoExenta/sii:DesgloseIVA/sii:DetalleIVA"), 1);
    EXPECT_EQ(x.texto(suj + "/sii:Exenta/sii:DetalleExenta/sii:BaseImponible"), QStringLiteral("50.00"));
}

// ImporteTotal is the invoice's total before its withholding and without its disbursements:
// base 450,50 + VAT 94,61 with a withholding of 4,51 (the customer pays 540,60) is 545,11, with
// or without a disbursement of 30; the request is one the schema takes.
TEST_F(InformeSII, ElImporteTotalNoRestaLaRetencionNiSumaLosSuplidos)
{
    // Both totals lead back to the same figure: 540.60 + 4.51 = 545.11, and 570.60 + 4.51 - 30 =
    // 545.11. The numbers 8 and 9 keep the rows apart from invoice 7.
    for (const auto& [numero, suplido, total] : {std::tuple{8, "0", "540.60"}, std::tuple{9, "30", "570.60"}}) {
        SCOPED_TRACE(numero);
        exec(QStringLiteral("INSERT INTO FACTURAS (EMPRESA, ANO, SERIE, NUMERO, FECHA, CLICODIGO, CLIRAZONSOCIAL, CLINIFCIF, "
                            "BASE1, TIPOIVA1, IVA1, BASEIMPONIBLE, IVATOTAL, RE, RE1, IRPF, IRPFTOTAL, TOTALSUPLIDO, TOTAL, "
                            "SIITIPOFACTURA, SIICLAVEREGIMENESPECIAL, SIIDESCRIPCIONOPERACION, SIIEJERCICIO, SIIPERIODO, SIIINFORMAR) "
                            "VALUES (1, 2024, 'A', %1, '2024-03-20', 1, 'Cliente Español SA', 'A87654321', "
                            "450.50, 21, 94.61, 450.50, 94.61, 0, 0, 1, 4.51, %2, %3, 'F1', '01', 'Transporte', 2024, '03', 1)")
                 .arg(numero).arg(QString::fromLatin1(suplido), QString::fromLatin1(total)));
        servidor->responde(200, "text/xml; charset=utf-8", siitest::RespuestaSII(true, "Correcto", {}, {}, "A1B2C3D4E5F6G7H8"));
        const auto r = accounting::InformaSIIFactura(sesion, 1, "A", 2024, numero, opciones);
        ASSERT_TRUE(r);
        Consulta x(peticion());
        EXPECT_EQ(x.texto(kFE + "/sii:ImporteTotal"), QStringLiteral("545.11"));
    }
}

// An invoice whose Spanish customer's tax number fails its check character is asked about right
// before it is sent: "No" keeps it back, nothing sent nor written; "Sí" sends it. A right number,
// or a foreign customer's, is not asked about.
TEST_F(InformeSII, UnNifIncorrectoSePreguntaAntesDeEnviar)
{
    // Guards the test's own data. For A8765432 the check digit is 3: the second, fourth and sixth
    // digits give 7+5+3 = 15, the others doubled with their digits added give 7+3+8+4 = 22, and 37
    // needs 3 to reach the next ten.
    ASSERT_FALSE(ValidaNifEspanol(QStringLiteral("A87654321")));
    ASSERT_TRUE(ValidaNifEspanol(QStringLiteral("A87654323")));
    QStringList preguntas;
    bool respuesta = false;
    // Captures by reference, so changing `respuesta` further down changes the answer without
    // installing another callback.
    opciones.confirmaNifIncorrecto = [&](const QString& p) {
        preguntas << p;
        return respuesta;
    };
    servidor->responde(200, "text/xml; charset=utf-8", siitest::RespuestaSII(true, "Correcto", {}, {}, "A1B2C3D4E5F6G7H8"));
    EXPECT_FALSE(accounting::InformaSIIFactura(sesion, 1, "A", 2024, 7, opciones));
    ASSERT_EQ(preguntas.size(), 1);
    EXPECT_EQ(preguntas[0], QStringLiteral("El NIF/CIF A87654321 del cliente de la factura 2024/A-00007 no es correcto: su carácter de "
                                           "control no corresponde.\r\n¿Desea enviarla igualmente al SII?"));
    EXPECT_TRUE(servidor->ultimaPeticion().isEmpty());
    EXPECT_TRUE(emitida("SIIESTADOREGISTRO").isNull());
    EXPECT_TRUE(emitida("SIIENVIO").isNull());
    respuesta = true;
    ASSERT_TRUE(accounting::InformaSIIFactura(sesion, 1, "A", 2024, 7, opciones));
    // The refusal was not remembered: the second attempt asked again, which makes two questions in
    // all.
    EXPECT_EQ(preguntas.size(), 2);
    EXPECT_EQ(emitida("SIIESTADOREGISTRO").toInt(), 0);
    // Right number; a French customer's number is not checked against the Spanish rules.
    for (const auto& [cliente, nif] : {std::pair{1, "A87654323"}, std::pair{2, "FR12345678901"}}) {
        // Clearing the state undoes what the earlier sending left there, so each number is tried
        // on an invoice without a stored result.
        exec(QStringLiteral("UPDATE FACTURAS SET CLICODIGO = %1, CLINIFCIF = '%2', SIIESTADOREGISTRO = NULL WHERE NUMERO = 7")
                 .arg(cliente).arg(QString::fromLatin1(nif)));
        EXPECT_TRUE(accounting::InformaSIIFactura(sesion, 1, "A", 2024, 7, opciones)) << nif;
    }
    // Still the two questions from before the loop; neither of these sendings added one.
    EXPECT_EQ(preguntas.size(), 2);
}

TEST_F(InformeSII, RespuestasGuardadasEnLaFactura)
{
    struct Caso { int http; QByteArray tipo; QByteArray cuerpo; int estado; QString mensaje; QString csv; const char* comunicacion; };
    // The cases run in order on one invoice, and the state each leaves decides the next request,
    // so they can't be reordered. Rejection 3000 says the invoice already exists, so the next
    // request is an A1. Accepted with errors also leads to A1. After the HTML page the invoice
    // counts as rejected, and the last case starts again with A0.
    const Caso casos[] = {
        {200, "text/xml", siitest::RespuestaSII(true, "Incorrecto", "3000", "Factura ya existe en el sistema"), 2,
         "#3000: Factura ya existe en el sistema", {}, "A0"},
        {200, "text/xml", siitest::RespuestaSII(true, "AceptadoConErrores", "2011", "NIF no identificado", "CSVACEPTADA"), 1,
         "#2011: NIF no identificado", "CSVACEPTADA", "A1"},
        {200, "text/html", "<html>Error</html>", 2, sii::kTextoHTML, "CSVACEPTADA", "A1"},
        {200, "text/xml", siitest::RespuestaSII(true, "Incorrecto", "1104", "Valor del campo erróneo"), 2,
         "#1104: Valor del campo erróneo", "CSVACEPTADA", "A0"}};
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.mensaje.toStdString());
        servidor->responde(k.http, k.tipo, k.cuerpo);
        accounting::InformaSIIFactura(sesion, 1, "A", 2024, 7, opciones);
        EXPECT_EQ(Consulta(peticion()).texto("//sii:TipoComunicacion"), QString::fromLatin1(k.comunicacion));
        EXPECT_EQ(emitida("SIIESTADOREGISTRO").toInt(), k.estado);
        EXPECT_EQ(emitida("SIIMENSAJE").toString(), k.mensaje);
        // An answer without a CSV keeps the stored one: CSVACEPTADA, from the second case,
        // survives the two failures after it.
        EXPECT_EQ(emitida("SIICSV").toString(), k.csv);
    }
}

TEST_F(InformeSII, ClienteExtranjeroYMensajeLargo)
{
    // Leaves a single base of 1000 at rate 0 for the French customer. No WHERE is needed, as the
    // table holds just invoice 7 here.
    exec("UPDATE FACTURAS SET CLICODIGO = 2, CLINIFCIF = 'FR40123456789', TIPOIVA1 = 0, IVA1 = 0, BASE3 = 0");
    servidor->responde(200, "text/xml", siitest::RespuestaSII(true, "Incorrecto", "1117", QString(400, QLatin1Char('x'))));
    const auto r = accounting::InformaSIIFactura(sesion, 1, "A", 2024, 7, opciones);
    ASSERT_TRUE(r);
    // The prefix "#1117: " takes 7 characters, and 7 + 400 = 407. The result keeps the whole text,
    // while the column gets its first 255 characters: the prefix and 248 of the x's.
    EXPECT_EQ(r->mensaje.size(), 407);
    EXPECT_EQ(emitida("SIIMENSAJE").toString(), r->mensaje.left(255));
    Consulta x(peticion());
    // Type 02 is an EU VAT number; a Spanish customer is identified by a plain NIF element
    // instead.
    EXPECT_EQ(x.texto(kFE + "/sii:Contraparte/sii:IDOtro/sii:IDType"), QStringLiteral("02"));
    EXPECT_EQ(x.texto(kFE + "/sii:TipoDesglose/sii:DesgloseTipoOperacion/sii:PrestacionServicios/sii:NoSujeta/sii:ImporteTAIReglasLocalizacion"),
              QStringLiteral("1000.00"));
}

TEST_F(InformeSII, SinInformarOSinCertificado)
{
    servidor->responde(200, "text/xml", siitest::RespuestaSII(true, "Correcto"));
    // An invoice not marked for reporting gives an empty result and no error, unlike the missing
    // certificate below, which throws.
    exec("UPDATE FACTURAS SET SIIINFORMAR = 0");
    EXPECT_FALSE(accounting::InformaSIIFactura(sesion, 1, "A", 2024, 7, opciones));
    exec("UPDATE FACTURAS SET SIIINFORMAR = 1");
    empresa.EmpresaSIICertificadoNombre.clear();
    sesion.EstableceEmpresa(empresa);
    try {
        accounting::InformaSIIFactura(sesion, 1, "A", 2024, 7, opciones);
        // Reached only if the call returned normally; without it a missing exception would let the
        // test pass.
        ADD_FAILURE() << "no error";
    } catch (const EVelmora& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Ha ocurrido un error informando la factura: \r\nEs necesario especificar un certificado de cliente."));
    }
    // Covers both attempts above: neither the unmarked invoice nor the missing certificate got as
    // far as a request.
    EXPECT_EQ(servidor->peticiones(), 0);
    EXPECT_TRUE(emitida("SIIESTADOREGISTRO").isNull());
    EXPECT_TRUE(emitida("SIIENVIO").isNull());
}

TEST_F(InformeSII, FacturaRecibida)
{
    servidor->responde(200, "text/xml", siitest::RespuestaSII(false, "Correcto", {}, {}, "CSVRECIBIDA"));
    const auto r = accounting::InformaSIIFacturaRecibida(sesion, 1, 2024, "R", 3, opciones);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->estado, 0) << r->mensaje.toStdString();
    EXPECT_EQ(recibida("SIIESTADOREGISTRO").toInt(), 0);
    EXPECT_EQ(recibida("SIICSV").toString(), QStringLiteral("CSVRECIBIDA"));
    EXPECT_FALSE(recibida("SIIENVIO").isNull());
    // The server's URL has no path, so the client adds the one for received invoices itself.
    EXPECT_EQ(servidor->ultimaRuta(), QStringLiteral("/wlpl/SSII-FACT/ws/fr/SiiFactFRV1SOAP"));

    Consulta x(peticion());
    EXPECT_EQ(x.texto("//siiLR:IDFactura/sii:IDEmisorFactura/sii:IDOtro/sii:CodigoPais"), QStringLiteral("PT"));
    EXPECT_EQ(x.texto("//siiLR:IDFactura/sii:IDEmisorFactura/sii:IDOtro/sii:ID"), QStringLiteral("PT501234567"));
    // The supplier's own number from FACTURANUMERO, not the internal 2024/R/3.
    EXPECT_EQ(x.texto("//siiLR:IDFactura/sii:NumSerieFacturaEmisor"), QStringLiteral("FT 2024/889"));
    EXPECT_EQ(x.texto(kFR + "/sii:Contraparte/sii:NombreRazon"), QStringLiteral("Fornecedor Lda"));
    // Booked on its reception when no date of entry is stored.
    EXPECT_EQ(x.texto(kFR + "/sii:FechaRegContable"), QStringLiteral("06-04-2024"));
    // With no deductible amount stored, the VAT total is used: 21.0012 rounds to 21.00.
    EXPECT_EQ(x.texto(kFR + "/sii:CuotaDeducible"), QStringLiteral("21.00"));
    // The withholding is added back to the stored total: 140.01 + 15 = 155.01.
    EXPECT_EQ(x.texto(kFR + "/sii:ImporteTotal"), QStringLiteral("155.01"));
    EXPECT_EQ(x.texto(kFR + "/sii:DescripcionOperacion"), QStringLiteral("Recambios"));
    const QString l = kFR + "/sii:DesgloseFactura/sii:InversionSujetoPasivo/sii:DetalleIVA";
    // The bracket at rate 0 with base 40 stays a detail line of its own here, whereas an issued
    // invoice reports such a base as exempt.
    EXPECT_EQ(x.cuenta(l), 2);
    // Halves round up: 100.005 becomes 100.01.
    EXPECT_EQ(x.texto(l + "[1]/sii:BaseImponible"), QStringLiteral("100.01"));
    EXPECT_EQ(x.texto(l + "[2]/sii:TipoImpositivo"), QStringLiteral("0.00"));

    // The stored values now replace the derived ones: the entry date wins over the reception date,
    // and 10.555 is sent as 10.56 instead of the VAT total. The first sending was accepted, so
    // this one goes out as a modification.
    exec("UPDATE FACTURASAJENAS SET SIIFECHAREGISTROCONTABLE = '2024-04-10', SIICUOTADEDUCIBLE = 10.555, "
         "INVERSIONSUJETOPASIVO = 0");
    accounting::InformaSIIFacturaRecibida(sesion, 1, 2024, "R", 3, opciones);
    Consulta y(peticion());
    EXPECT_EQ(y.texto("//sii:TipoComunicacion"), QStringLiteral("A1"));
    EXPECT_EQ(y.texto(kFR + "/sii:FechaRegContable"), QStringLiteral("10-04-2024"));
    EXPECT_EQ(y.texto(kFR + "/sii:CuotaDeducible"), QStringLiteral("10.56"));
    EXPECT_EQ(y.cuenta(kFR + "/sii:DesgloseFactura/sii:DesgloseIVA/sii:DetalleIVA"), 2);
}
