// The SII client without a database: value texts, registers validated against the official
// schema, certificate choice and the exchange with a local HTTPS server.
#include <gtest/gtest.h>
#include <QTemporaryDir>
#include <QMap>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include "accounting/sii/AEATSIIEmitidas.h"
#include "accounting/sii/AEATSIIRecibidas.h"
#include "accounting/tests/SiiPruebas.h"
#include "base/Excepciones.h"

using namespace sii;
using siitest::Consulta;

namespace {

// Amounts are written as text so that cases such as 1.005 are exact; the literal must be one that
// Currency can parse.
Currency c(const char* s) { return *Currency::parse(s); }

// A macro and not a function, because GTEST_SKIP returns from where it stands and must leave the
// test itself.
#define REQUIERE_ESQUEMAS()                                                                      \
    if (siitest::carpetaEsquemas().isEmpty())                                                    \
        GTEST_SKIP() << "../shared/schemas/sii is absent: the requests cannot be validated";

// A complete issued invoice except for its VAT brackets, which each test adds with AddIVA(base,
// rate, quota, surcharge rate, surcharge quota).
TSIIFacturaEmitida emitida(const QString& pais, const QString& tipo = QStringLiteral("F1"))
{
    TSIIFacturaEmitida f;
    f.Ejercicio = 2024;
    f.Periodo = QStringLiteral("03");
    f.TitularNombreRazon = QStringLiteral("Transportes Velmora SL");
    f.TitularNIF = QStringLiteral("B12345678");
    f.Identificacion = QStringLiteral("2024/A/00007");
    f.FechaExpedicion = QDate(2024, 3, 15);
    f.ClaveTipoFactura = tipo;
    f.ClaveRegimenEspecial = QStringLiteral("01");
    f.Descripcion = QStringLiteral("Transporte de contenedores");
    // The ampersand makes every request depend on correct XML escaping.
    f.ContraparteNombreRazon = QStringLiteral("Cliente & Hijos");
    // Any country other than ES gets this French-looking number, so tests for US or DO expect it
    // as well.
    f.ContraparteNIF = pais == QLatin1String("ES") ? QStringLiteral("A87654321") : QStringLiteral("FR12345678901");
    f.ContrapartePais = pais;
    f.Total = c("1210");
    return f;
}

// The received counterpart of emitida(), likewise without brackets. A foreign issuer is identified
// by "X-99" whatever its country.
TSIIFacturaRecibida recibida(const QString& pais)
{
    TSIIFacturaRecibida f;
    f.Ejercicio = 2024;
    f.Periodo = QStringLiteral("2T");
    f.TitularNombreRazon = QStringLiteral("Transportes Velmora SL");
    f.TitularNIF = QStringLiteral("B12345678");
    f.NumSerieFactura = QStringLiteral("FV-889");
    f.FechaExpedicion = QDate(2024, 4, 2);
    f.FechaRegistroContable = QDate(2024, 4, 5);
    f.ClaveTipoFactura = QStringLiteral("F1");
    f.ClaveRegimenEspecial = QStringLiteral("01");
    f.Descripcion = QStringLiteral("Gasóleo");
    f.EmisorNombreRazon = QStringLiteral("Proveedor SA");
    f.EmisorNIF = pais == QLatin1String("ES") ? QStringLiteral("B11111111") : QStringLiteral("X-99");
    f.EmisorPais = pais;
    f.Total = c("121");
    f.CuotaDeducible = c("21");
    return f;
}

// Builds the request body without an envelope, reports schema errors through EXPECT and returns
// the body anyway. `modificacion` chooses A1 over A0.
QByteArray valida(const TSIIInforme& f, bool modificacion = false)
{
    const QByteArray p = f.Peticion(modificacion);
    const QStringList errores = siitest::ValidaSuministro(p);
    EXPECT_TRUE(errores.isEmpty()) << errores.join('\n').toStdString() << "\n" << p.toStdString();
    return p;
}

const QString kFE = QStringLiteral("/siiLR:SuministroLRFacturasEmitidas/siiLR:RegistroLRFacturasEmitidas/siiLR:FacturaExpedida");
const QString kFR = QStringLiteral("/siiLR:SuministroLRFacturasRecibidas/siiLR:RegistroLRFacturasRecibidas/siiLR:FacturaRecibida");

}

TEST(SiiValores, ImporteFechaYPaises)
{
    // Two decimals, a point and no thousands separator. Halves round away from zero, so 1.005
    // gives 1.01 and -1.005 gives -1.01, while 1234567.894 rounds down to .89.
    struct { const char* v; const char* t; } importes[] = {
        {"0", "0.00"}, {"-1234.5", "-1234.50"}, {"1.005", "1.01"}, {"-1.005", "-1.01"}, {"1234567.894", "1234567.89"}, {"21", "21.00"}, {"5.2", "5.20"}};
    for (const auto& i : importes)
        EXPECT_EQ(ImporteSII(c(i.v)), QString::fromLatin1(i.t)) << i.v;
    // The date text must keep its day-month-year order under a US default locale, where 5 January
    // could otherwise come out as 01-05.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(FechaSII(QDate(2024, 1, 5)), QStringLiteral("05-01-2024"));
    EXPECT_EQ(FechaSII(QDate(2023, 12, 31)), QStringLiteral("31-12-2023"));
    // Stays the default locale for whatever runs later in the same process.
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
    for (const char* p : {"SK", "ES", "GR", "AT", "HR"})
        EXPECT_TRUE(EsPaisUE(QString::fromLatin1(p))) << p;
    // The check is exact: Greece counts as GR but not as EL, and lower case "es" is not
    // recognised.
    for (const char* p : {"GB", "EL", "es", "", "US", "CH"})
        EXPECT_FALSE(EsPaisUE(QString::fromLatin1(p))) << p;
}

TEST(SiiValores, ClavesSinDistinguirMayusculas)
{
    // The lookups return the code in its official spelling, or no value when it is unknown.
    EXPECT_EQ(ClaveTipoFactura("f1"), QStringLiteral("F1"));
    EXPECT_EQ(ClaveTipoFactura("lc"), QStringLiteral("LC"));
    EXPECT_FALSE(ClaveTipoFactura("F7"));
    EXPECT_EQ(ClavePeriodo("0a"), QStringLiteral("0A"));
    EXPECT_EQ(ClavePeriodo("4t"), QStringLiteral("4T"));
    EXPECT_FALSE(ClavePeriodo(""));
    // 13 lies past the twelve months and is no quarter or year code either.
    EXPECT_FALSE(ClavePeriodo("13"));
    EXPECT_EQ(ClaveRegimenEspecial("16"), QStringLiteral("16"));
    EXPECT_FALSE(ClaveRegimenEspecial("17"));
    for (const char* p : {"DO", "IN", "IS", "AS", "TO", "QU", "XN"})
        EXPECT_EQ(ClavePais(QString::fromLatin1(p).toLower()), QString::fromLatin1(p));
    EXPECT_FALSE(ClavePais("ZZ"));
}

TEST(SiiEmitidas, ContraparteYTipoRectificativa)
{
    REQUIERE_ESQUEMAS();
    // `idType` is null where the party is identified by a plain NIF, and `contraparte` is false
    // for the types that are reported without a customer.
    struct Caso { const char* tipo; const char* pais; bool contraparte; bool rectificativa; const char* idType; };
    // F2 and R5 carry no counterparty, while R1 and R5 need TipoRectificativa. Abroad, FR as a
    // member state gives type 02; US, IN and DO give 04.
    const Caso casos[] = {
        {"F1", "ES", true, false, nullptr}, {"F2", "ES", false, false, nullptr}, {"R5", "ES", false, true, nullptr},
        {"R1", "ES", true, true, nullptr},  {"LC", "ES", true, false, nullptr},  {"F1", "FR", true, false, "02"},
        {"F1", "US", true, false, "04"},    {"F1", "IN", true, false, "04"},     {"F1", "DO", true, false, "04"}};
    for (const Caso& k : casos) {
        SCOPED_TRACE(std::string(k.tipo) + " " + k.pais);
        TSIIFacturaEmitida f = emitida(QString::fromLatin1(k.pais), QString::fromLatin1(k.tipo));
        f.AddIVA(c("1000"), c("21"), c("210"), {}, {});
        const Consulta x(valida(f));
        EXPECT_EQ(x.cuenta(kFE + "/sii:Contraparte"), k.contraparte ? 1 : 0);
        // texto() is empty for a missing element, so comparing with an empty string checks that
        // TipoRectificativa was left out.
        EXPECT_EQ(x.texto(kFE + "/sii:TipoRectificativa"), k.rectificativa ? QStringLiteral("I") : QString());
        if (k.contraparte && k.idType) {
            EXPECT_EQ(x.texto(kFE + "/sii:Contraparte/sii:IDOtro/sii:CodigoPais"), QString::fromLatin1(k.pais));
            EXPECT_EQ(x.texto(kFE + "/sii:Contraparte/sii:IDOtro/sii:IDType"), QString::fromLatin1(k.idType));
            EXPECT_EQ(x.texto(kFE + "/sii:Contraparte/sii:IDOtro/sii:ID"), QStringLiteral("FR12345678901"));
            // NIF and IDOtro exclude each other: a foreign party must not carry both.
            EXPECT_EQ(x.cuenta(kFE + "/sii:Contraparte/sii:NIF"), 0);
        } else if (k.contraparte) {
            EXPECT_EQ(x.texto(kFE + "/sii:Contraparte/sii:NIF"), QStringLiteral("A87654321"));
            EXPECT_EQ(x.cuenta(kFE + "/sii:Contraparte/sii:IDOtro"), 0);
        }
    }
}

TEST(SiiEmitidas, CabeceraFechasEImportes)
{
    REQUIERE_ESQUEMAS();
    TSIIFacturaEmitida f = emitida("ES");
    f.AddIVA(c("1000"), c("21"), c("210"), {}, {});
    // The first request is written and parsed before the object changes below, so the two can be
    // compared.
    Consulta sin(valida(f));
    EXPECT_EQ(sin.texto("//sii:TipoComunicacion"), QStringLiteral("A0"));
    // A date that was not set is left out, not written empty.
    EXPECT_EQ(sin.cuenta(kFE + "/sii:FechaOperacion"), 0);
    f.FechaOperacion = QDate(2024, 3, 1);
    // The second argument asks for a modification, which turns A0 into A1; the rest of the
    // register is built the same way.
    Consulta con(valida(f, true));
    EXPECT_EQ(con.texto("//sii:TipoComunicacion"), QStringLiteral("A1"));
    EXPECT_EQ(con.texto("//sii:IDVersionSii"), QStringLiteral("1.1"));
    EXPECT_EQ(con.texto(kFE + "/sii:FechaOperacion"), QStringLiteral("01-03-2024"));
    EXPECT_EQ(con.texto("//siiLR:IDFactura/sii:FechaExpedicionFacturaEmisor"), QStringLiteral("15-03-2024"));
    EXPECT_EQ(con.texto("//siiLR:IDFactura/sii:IDEmisorFactura/sii:NIF"), QStringLiteral("B12345678"));
    EXPECT_EQ(con.texto("//siiLR:IDFactura/sii:NumSerieFacturaEmisor"), QStringLiteral("2024/A/00007"));
    EXPECT_EQ(con.texto("//sii:PeriodoLiquidacion/sii:Ejercicio"), QStringLiteral("2024"));
    EXPECT_EQ(con.texto(kFE + "/sii:ImporteTotal"), QStringLiteral("1210.00"));
    EXPECT_EQ(con.texto(kFE + "/sii:ClaveRegimenEspecialOTrascendencia"), QStringLiteral("01"));
}

TEST(SiiEmitidas, DesgloseClienteEspanol)
{
    REQUIERE_ESQUEMAS();
    const QString suj = kFE + "/sii:TipoDesglose/sii:DesgloseFactura/sii:Sujeta";
    {
        TSIIFacturaEmitida f = emitida("ES");
        // Two rated brackets become two detail entries in the order they were added, under S1 as
        // subject and not exempt. With nothing at 0 %, the exempt part is left out altogether.
        f.AddIVA(c("1000"), c("21"), c("210"), {}, {});
        f.AddIVA(c("100"), c("10"), c("10"), {}, {});
        Consulta x(valida(f));
        EXPECT_EQ(x.texto(suj + "/sii:NoExenta/sii:TipoNoExenta"), QStringLiteral("S1"));
        EXPECT_EQ(x.cuenta(suj + "/sii:NoExenta/sii:DesgloseIVA/sii:DetalleIVA"), 2);
        EXPECT_EQ(x.texto(suj + "/sii:NoExenta/sii:DesgloseIVA/sii:DetalleIVA[1]/sii:TipoImpositivo"), QStringLiteral("21.00"));
        EXPECT_EQ(x.texto(suj + "/sii:NoExenta/sii:DesgloseIVA/sii:DetalleIVA[2]/sii:CuotaRepercutida"), QStringLiteral("10.00"));
        EXPECT_EQ(x.cuenta(suj + "/sii:Exenta"), 0);
        EXPECT_EQ(x.cuenta("//sii:TipoRecargoEquivalencia"), 0);
    }
    {
        TSIIFacturaEmitida f = emitida("ES");
        // The last two arguments are the equivalence surcharge: 5.2 % of 1000 is 52. The case
        // above passes them empty and expects no surcharge elements.
        f.AddIVA(c("1000"), c("21"), c("210"), c("5.2"), c("52"));
        Consulta x(valida(f));
        EXPECT_EQ(x.texto("//sii:DetalleIVA/sii:TipoRecargoEquivalencia"), QStringLiteral("5.20"));
        EXPECT_EQ(x.texto("//sii:DetalleIVA/sii:CuotaRecargoEquivalencia"), QStringLiteral("52.00"));
    }
    {
        TSIIFacturaEmitida f = emitida("ES");
        // Given in lower case; the request must carry the official "E5".
        f.CausaExencion = QStringLiteral("e5");
        // For a Spanish customer a base at 0 % is reported as exempt. As it is the sole bracket,
        // there is no NoExenta part.
        f.AddIVA(c("500"), c("0"), c("0"), {}, {});
        Consulta x(valida(f));
        EXPECT_EQ(x.texto(suj + "/sii:Exenta/sii:DetalleExenta/sii:CausaExencion"), QStringLiteral("E5"));
        EXPECT_EQ(x.texto(suj + "/sii:Exenta/sii:DetalleExenta/sii:BaseImponible"), QStringLiteral("500.00"));
        EXPECT_EQ(x.cuenta(suj + "/sii:NoExenta"), 0);
    }
    {
        // Two brackets at 0 % beside a rated one: both exempt bases are reported, added up.
        TSIIFacturaEmitida f = emitida("ES");
        f.AddIVA(c("300"), c("0"), c("0"), {}, {});
        f.AddIVA(c("1000"), c("21"), c("210"), {}, {});
        f.AddIVA(c("200"), c("0"), c("0"), {}, {});
        Consulta x(valida(f));
        // 300 + 200 = 500, although the rated bracket was added between them.
        EXPECT_EQ(x.texto(suj + "/sii:Exenta/sii:DetalleExenta/sii:BaseImponible"), QStringLiteral("500.00"));
        // No cause was set on the invoice, and the element is optional: it is omitted instead of
        // being sent empty.
        EXPECT_EQ(x.cuenta(suj + "/sii:Exenta/sii:DetalleExenta/sii:CausaExencion"), 0);
        EXPECT_EQ(x.cuenta(suj + "/sii:NoExenta/sii:DesgloseIVA/sii:DetalleIVA"), 1);
    }
}

TEST(SiiEmitidas, DesglosePorTipoDeOperacion)
{
    REQUIERE_ESQUEMAS();
    const QString op = kFE + "/sii:TipoDesglose/sii:DesgloseTipoOperacion";
    // `nodo` is the path below DesgloseTipoOperacion where the whole untaxed base must appear.
    struct Caso { const char* pais; int desglose; int motivo; const char* causa; const char* nodo; };
    // The table shows how a base at 0 % is placed for a foreign customer. Type 2 leads to
    // PrestacionServicios and type 1 to Entrega; reason 2 or 1 picks the not-subject element. A
    // customer outside the EU (US), or a stated exemption cause, turns the base into an exempt one
    // whatever the reason says.
    const Caso casos[] = {
        {"DE", 2, 2, "", "/sii:PrestacionServicios/sii:NoSujeta/sii:ImporteTAIReglasLocalizacion"},
        {"DE", 2, 1, "", "/sii:PrestacionServicios/sii:NoSujeta/sii:ImportePorArticulos7_14_Otros"},
        {"DE", 1, 2, "", "/sii:Entrega/sii:NoSujeta/sii:ImporteTAIReglasLocalizacion"},
        {"US", 2, 2, "", "/sii:PrestacionServicios/sii:Sujeta/sii:Exenta/sii:DetalleExenta/sii:BaseImponible"},
        {"DE", 1, 2, "E5", "/sii:Entrega/sii:Sujeta/sii:Exenta/sii:DetalleExenta/sii:BaseImponible"}};
    for (const Caso& k : casos) {
        SCOPED_TRACE(std::string(k.pais) + " " + k.nodo);
        TSIIFacturaEmitida f = emitida(QString::fromLatin1(k.pais));
        f.TipoDesglose = k.desglose;
        f.MotivoNoSujeta = k.motivo;
        f.CausaExencion = QString::fromLatin1(k.causa);
        f.AddIVA(c("800"), c("0"), c("0"), {}, {});
        Consulta x(valida(f));
        EXPECT_EQ(x.texto(op + k.nodo), QStringLiteral("800.00"));
        // `*k.causa` is zero for an empty text, so the element is expected just in the E5 case;
        // the US case is exempt without a cause.
        EXPECT_EQ(x.cuenta("//sii:CausaExencion"), *k.causa ? 1 : 0);
        // The breakdown by type of operation replaces the one by invoice; a register carries one
        // or the other.
        EXPECT_EQ(x.cuenta(kFE + "/sii:TipoDesglose/sii:DesgloseFactura"), 0);
    }
    {
        TSIIFacturaEmitida f = emitida("DE");
        // With a rated bracket first, the later one at 0 % joins the same list as a second entry
        // with zero rate and quota. The order of the calls therefore affects the result, as the
        // next case shows.
        f.AddIVA(c("1000"), c("21"), c("210"), c("5.2"), c("52"));
        f.AddIVA(c("50"), c("0"), c("0"), {}, {});
        Consulta x(valida(f));
        const QString d = op + "/sii:PrestacionServicios/sii:Sujeta/sii:NoExenta/sii:DesgloseIVA/sii:DetalleIVA";
        EXPECT_EQ(x.cuenta(d), 2);
        EXPECT_EQ(x.texto(d + "[2]/sii:TipoImpositivo"), QStringLiteral("0.00"));
        EXPECT_EQ(x.texto(d + "[2]/sii:CuotaRepercutida"), QStringLiteral("0.00"));
        // The surcharge given above, 5.2 % and 52, is not written in this breakdown.
        EXPECT_EQ(x.cuenta("//sii:TipoRecargoEquivalencia"), 0);
    }
    {
        // First bracket at 0 % and a rated one after it: neither is dropped.
        TSIIFacturaEmitida f = emitida("DE");
        // In this order the 0 % base of 50 goes to the not-subject part and the rated 1000 to
        // DesgloseIVA.
        f.AddIVA(c("50"), c("0"), c("0"), {}, {});
        f.AddIVA(c("1000"), c("21"), c("210"), {}, {});
        Consulta x(valida(f));
        EXPECT_EQ(x.texto(op + "/sii:PrestacionServicios/sii:NoSujeta/sii:ImporteTAIReglasLocalizacion"), QStringLiteral("50.00"));
        EXPECT_EQ(x.texto(op + "/sii:PrestacionServicios/sii:Sujeta/sii:NoExenta/sii:DesgloseIVA/sii:DetalleIVA/sii:BaseImponible"),
                  QStringLiteral("1000.00"));
    }
}

TEST(SiiRecibidas, EmisorDesgloseYFechas)
{
    REQUIERE_ESQUEMAS();
    // As with the issued invoices, a null `idType` means an issuer identified by its NIF.
    struct Caso { const char* pais; const char* idType; };
    for (const Caso& k : {Caso{"ES", nullptr}, Caso{"PT", "02"}, Caso{"CH", "04"}}) {
        SCOPED_TRACE(k.pais);
        TSIIFacturaRecibida f = recibida(QString::fromLatin1(k.pais));
        // A simplified invoice keeps its counterparty when received, unlike an issued F2, so the
        // checks below hold for it too.
        f.ClaveTipoFactura = QStringLiteral("F2");
        f.AddIVA(c("100"), c("21"), c("21"), {}, {});
        Consulta x(valida(f));
        // The issuer is written twice, in the invoice's identification and as the counterparty,
        // and the two must agree.
        for (const QString& donde : {QStringLiteral("//siiLR:IDFactura/sii:IDEmisorFactura"), kFR + "/sii:Contraparte"}) {
            if (k.idType) {
                EXPECT_EQ(x.texto(donde + "/sii:IDOtro/sii:CodigoPais"), QString::fromLatin1(k.pais));
                EXPECT_EQ(x.texto(donde + "/sii:IDOtro/sii:IDType"), QString::fromLatin1(k.idType));
                EXPECT_EQ(x.texto(donde + "/sii:IDOtro/sii:ID"), QStringLiteral("X-99"));
            } else {
                EXPECT_EQ(x.texto(donde + "/sii:NIF"), QStringLiteral("B11111111"));
            }
        }
        EXPECT_EQ(x.texto(kFR + "/sii:Contraparte/sii:NombreRazon"), QStringLiteral("Proveedor SA"));
        EXPECT_EQ(x.texto(kFR + "/sii:FechaRegContable"), QStringLiteral("05-04-2024"));
        EXPECT_EQ(x.texto(kFR + "/sii:CuotaDeducible"), QStringLiteral("21.00"));
        EXPECT_EQ(x.cuenta(kFR + "/sii:FechaOperacion"), 0);
    }
    {
        struct Isp { bool isp; const char* regimen; const char* lista; };
        // The reverse charge list is used when ISP is set, except under regime 09, where the
        // brackets stay in DesgloseIVA.
        for (const Isp& k : {Isp{true, "01", "InversionSujetoPasivo"}, Isp{true, "09", "DesgloseIVA"}, Isp{false, "01", "DesgloseIVA"}}) {
            SCOPED_TRACE(k.lista);
            TSIIFacturaRecibida f = recibida("ES");
            f.ISP = k.isp;
            f.ClaveRegimenEspecial = QString::fromLatin1(k.regimen);
            // A zero deductible amount must still be written, as 0.00.
            f.CuotaDeducible = Currency();
            f.FechaOperacion = QDate(2024, 3, 30);
            f.AddIVA(c("100"), c("21"), c("21"), c("5.2"), c("5.2"));
            f.AddIVA(c("40"), c("0"), c("0"), {}, {});
            Consulta x(valida(f));
            const QString l = kFR + "/sii:DesgloseFactura/sii:" + k.lista + "/sii:DetalleIVA";
            EXPECT_EQ(x.cuenta(l), 2);
            // Counts every child of the breakdown, which proves that the other list is not there
            // as well.
            EXPECT_EQ(x.cuenta(kFR + "/sii:DesgloseFactura/*"), 1);
            EXPECT_EQ(x.texto(l + "[1]/sii:TipoRecargoEquivalencia"), QStringLiteral("5.20"));
            EXPECT_EQ(x.texto(l + "[2]/sii:TipoImpositivo"), QStringLiteral("0.00"));
            EXPECT_EQ(x.texto(l + "[2]/sii:CuotaSoportada"), QStringLiteral("0.00"));
            // An empty surcharge on the second bracket leaves its elements out, although the first
            // bracket has them.
            EXPECT_EQ(x.cuenta(l + "[2]/sii:TipoRecargoEquivalencia"), 0);
            EXPECT_EQ(x.texto(kFR + "/sii:CuotaDeducible"), QStringLiteral("0.00"));
            EXPECT_EQ(x.texto(kFR + "/sii:FechaOperacion"), QStringLiteral("30-03-2024"));
        }
    }
}

TEST(SiiRecibidas, RegistroQueNoSePuedeEscribirNoSeEnvia)
{
    siitest::Certificados certs;
    ASSERT_TRUE(certs.ok()) << certs.error().toStdString();
    ASSERT_TRUE(certs.cliente("empresa.p12", "Empresa Pruebas"));
    siitest::ServidorSII servidor(certs.servidorCert(), certs.servidorClave(), certs.ca());
    // `cambia` spoils one field of a register that is otherwise complete, and `texto` is a part of
    // the message that must name it.
    struct Caso { std::function<void(TSIIFacturaRecibida&)> cambia; const char* texto; };
    const Caso casos[] = {
        {[](TSIIFacturaRecibida& f) { f.FechaRegistroContable = QDate(); }, "fecha de registro contable"},
        {[](TSIIFacturaRecibida& f) { f.Periodo.clear(); }, "el periodo"},
        {[](TSIIFacturaRecibida& f) { f.EmisorPais = QStringLiteral("ZZ"); }, "el país"},
        {[](TSIIFacturaRecibida& f) { f.IVAs.clear(); }, "tramo de IVA"}};
    for (const Caso& k : casos) {
        TSIIFacturaRecibida f = recibida("FR");
        // Certificate, store and server are all usable, so a spoiled register that slipped through
        // would show up in the server's counter.
        f.Certificado = QStringLiteral("Empresa Pruebas");
        f.EntornoPruebas = true;
        f.Almacen = {certs.almacen(), {}};
        f.Servidores.pruebas = servidor.url();
        f.Servidores.caFichero = certs.ca();
        f.AddIVA(c("100"), c("21"), c("21"), {}, {});
        // Applied after the bracket is added, since one of the cases empties the list of brackets.
        k.cambia(f);
        f.Informar(false);
        // A register that cannot be written ends as state 2 with a message; Informar() does not
        // throw for it.
        EXPECT_EQ(f.ResultadoEstado(), 2);
        EXPECT_TRUE(f.ResultadoMensaje().contains(QString::fromUtf8(k.texto))) << f.ResultadoMensaje().toStdString();
    }
    EXPECT_EQ(servidor.peticiones(), 0);
}

// ---- certificates and exchange

class SiiIntercambio : public ::testing::Test {
protected:
    // Prepares a store with one password-protected certificate and a server that demands a client
    // certificate from the same CA.
    void SetUp() override
    {
        ASSERT_TRUE(certs.ok()) << certs.error().toStdString();
        ASSERT_TRUE(certs.cliente("empresa.p12", "Empresa Pruebas SII", "s3creto"));
        servidor = std::make_unique<siitest::ServidorSII>(certs.servidorCert(), certs.servidorClave(), certs.ca());
        almacen.carpeta = certs.almacen();
        // The client asks by bare file name, not by path. An empty answer stands for no known
        // password.
        almacen.clave = [](const QString& fichero) {
            return fichero == QLatin1String("empresa.p12") ? QStringLiteral("s3creto") : QString();
        };
    }
    // A valid test-environment report ready to send; tests change single fields before calling
    // Informar(). It reads the server's address, so it needs SetUp() to have run.
    TSIIFacturaEmitida informe()
    {
        TSIIFacturaEmitida f = emitida("ES");
        f.AddIVA(c("1000"), c("21"), c("210"), {}, {});
        // Lower case on purpose of the lookup: the certificate's CN is "Empresa Pruebas SII" and
        // must still be found.
        f.Certificado = QStringLiteral("empresa pruebas sii");
        f.EntornoPruebas = true;
        f.Almacen = almacen;
        f.Servidores.pruebas = servidor->url();
        f.Servidores.caFichero = certs.ca();
        f.Servidores.esperaMs = 10000;
        return f;
    }
    siitest::Certificados certs;
    std::unique_ptr<siitest::ServidorSII> servidor;
    TAlmacenCertificados almacen;
};

TEST_F(SiiIntercambio, EleccionDelCertificado)
{
    ASSERT_TRUE(certs.cliente("otro.pfx", "Otra Empresa"));
    ASSERT_TRUE(certs.cliente("repetido1.p12", "Repetida SL"));
    // Differs from the previous holder in case alone, which makes the two indistinguishable to a
    // search that ignores case.
    ASSERT_TRUE(certs.cliente("repetido2.p12", "REPETIDA sl"));
    QStringList nombres;
    // The protected file from SetUp plus the three new ones. Both .p12 and .pfx files are picked
    // up, and the names come in file-name order.
    EXPECT_EQ(ListaCertificados(nombres, almacen), 4);
    EXPECT_EQ(nombres, QStringList({"Empresa Pruebas SII", "Otra Empresa", "Repetida SL", "REPETIDA sl"}));

    EXPECT_EQ(QFileInfo(EligeCertificado("EMPRESA PRUEBAS SII", almacen).fichero).fileName(), QStringLiteral("empresa.p12"));
    EXPECT_EQ(EligeCertificado("Otra Empresa", almacen).nombre, QStringLiteral("Otra Empresa"));
    struct Caso { const char* nombre; const char* texto; };
    // "Empresa Pruebas" is just the beginning of an existing name, so a partial match must not be
    // enough. "Repetida SL" matches one name exactly, yet the other spelling still makes the
    // choice ambiguous.
    for (const Caso& k : {Caso{"Empresa Pruebas", "No se encuentra el certificado de cliente"},
                          Caso{"Repetida SL", "Hay varios certificados de cliente"},
                          Caso{"", "Es necesario especificar un certificado de cliente."}}) {
        try {
            EligeCertificado(QString::fromLatin1(k.nombre), almacen);
            ADD_FAILURE() << k.nombre;
        } catch (const EVelmora& e) {
            EXPECT_TRUE(e.message().startsWith(QString::fromUtf8(k.texto))) << e.message().toStdString();
        }
    }
    // Without its password the protected file is not listed.
    TAlmacenCertificados sinClave{certs.almacen(), {}};
    // 4 - 1 = 3: a file that cannot be opened is passed over and the rest are still listed.
    EXPECT_EQ(ListaCertificados(nombres, sinClave), 3);
}

// A company's certificate imported into a store: checked with its password, copied for its owner
// only, its password kept; a renewal (same holder) replaces the earlier one, another holder's file
// of the same name is kept beside it; what cannot be opened is refused naming the file.
TEST_F(SiiIntercambio, ImportarUnCertificadoAlAlmacen)
{
    // Same holder as empresa.p12 with another file name and password, which is what makes it a
    // renewal; the next one belongs to a different holder.
    ASSERT_TRUE(certs.cliente("renovado.p12", "Empresa Pruebas SII", "n3uvo"));
    ASSERT_TRUE(certs.cliente("ajeno.p12", "Otra Empresa", "otra"));
    QTemporaryDir destino;
    QMap<QString, QString> claves;
    TAlmacenCertificados nuevo;
    // This folder does not exist yet, so the import has to create it.
    nuevo.carpeta = destino.filePath(QStringLiteral("Certificados"));
    nuevo.clave = [&claves](const QString& f) { return claves.value(f); };
    // An empty password means the entry is to be removed. The map is keyed by the file's name
    // inside the store.
    nuevo.guardaClave = [&claves](const QString& f, const QString& c) {
        if (c.isEmpty()) claves.remove(f);
        else claves[f] = c;
    };
    const QString origen = certs.almacen() + QStringLiteral("/empresa.p12");
    QFile basura(destino.filePath(QStringLiteral("basura.p12")));
    ASSERT_TRUE(basura.open(QIODevice::WriteOnly));
    basura.write("no es un certificado");
    basura.close();
    // One case for each way to fail: wrong password, a file that is not PKCS#12, and a file that
    // does not exist. `texto` is how the message must begin.
    const struct {
        QString fichero, clave, texto;
    } rechazos[] = {
        {origen, QStringLiteral("mala"), QStringLiteral("No se puede abrir el certificado %1: la contraseña no es correcta").arg(origen)},
        {basura.fileName(), QString(), QStringLiteral("El fichero %1 no es un certificado PKCS#12").arg(basura.fileName())},
        {destino.filePath(QStringLiteral("no.p12")), QString(), QStringLiteral("No se encuentra el fichero del certificado")},
    };
    for (const auto& r : rechazos) {
        try {
            ImportaCertificado(r.fichero, r.clave, nuevo);
            ADD_FAILURE() << r.fichero.toStdString();
        } catch (const EVelmora& e) {
            EXPECT_TRUE(e.message().startsWith(r.texto)) << e.message().toStdString();
        }
    }
    // A refused import must not leave a password behind.
    EXPECT_TRUE(claves.isEmpty());

    // The return value is the holder's name as written in the certificate, the same name that
    // EligeCertificado() looks for.
    EXPECT_EQ(ImportaCertificado(origen, QStringLiteral("s3creto"), nuevo), QStringLiteral("Empresa Pruebas SII"));
    const QString copia = nuevo.carpeta + QStringLiteral("/empresa.p12");
    ASSERT_TRUE(QFileInfo::exists(copia));
    // Qt reports the rights of the owner and of the current user in separate bits. The user bits
    // are masked out, leaving exactly read and write for the owner.
    EXPECT_EQ(QFileInfo(copia).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(QFileInfo(nuevo.carpeta).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup | QFileDevice::ExeOther),
              QFileDevice::Permissions());
    EXPECT_EQ(claves.value(QStringLiteral("empresa.p12")), QStringLiteral("s3creto"));
    EXPECT_EQ(EligeCertificado(QStringLiteral("Empresa Pruebas SII"), nuevo).fichero, copia);

    // Another holder's file of the same name goes beside it; a renewal takes the earlier one's place.
    const QString otraCarpeta = destino.filePath(QStringLiteral("otra"));
    ASSERT_TRUE(QDir().mkpath(otraCarpeta));
    // Copied under the name already taken in the store, to force the clash between two holders.
    ASSERT_TRUE(QFile::copy(certs.almacen() + QStringLiteral("/ajeno.p12"), otraCarpeta + QStringLiteral("/empresa.p12")));
    EXPECT_EQ(ImportaCertificado(otraCarpeta + QStringLiteral("/empresa.p12"), QStringLiteral("otra"), nuevo), QStringLiteral("Otra Empresa"));
    EXPECT_TRUE(QFileInfo::exists(nuevo.carpeta + QStringLiteral("/empresa (2).p12")));
    // The renewal keeps its own file name, and the holder's earlier empresa.p12 disappears from
    // the store.
    EXPECT_EQ(ImportaCertificado(certs.almacen() + QStringLiteral("/renovado.p12"), QStringLiteral("n3uvo"), nuevo),
              QStringLiteral("Empresa Pruebas SII"));
    EXPECT_EQ(QDir(nuevo.carpeta).entryList(QDir::Files, QDir::Name), (QStringList{"empresa (2).p12", "renovado.p12"}));
    // The passwords have to follow the files: the replaced one is dropped, and the clashing file
    // is registered under its new name "empresa (2).p12".
    EXPECT_EQ(claves.keys(), (QStringList{"empresa (2).p12", "renovado.p12"}));
    QStringList nombres;
    EXPECT_EQ(ListaCertificados(nombres, nuevo), 2);

    // The imported certificate is the one presented to the service.
    servidor->responde(200, "text/xml; charset=utf-8", siitest::RespuestaSII(true, "Correcto", {}, {}, "CSV-IMPORTADO"));
    TSIIFacturaEmitida f = informe();
    // informe() sets the fixture's store; replacing it makes the renewed certificate, opened with
    // its kept password, the one candidate for this holder.
    f.Almacen = nuevo;
    f.Informar(false);
    EXPECT_EQ(f.ResultadoEstado(), 0) << f.ResultadoMensaje().toStdString();
    EXPECT_EQ(servidor->ultimoCliente(), QStringLiteral("Empresa Pruebas SII"));
}

TEST_F(SiiIntercambio, RespuestasDelServicio)
{
    // `estado`, `mensaje` and `csv` are what the report must hold after the answer: 0 accepted, 1
    // accepted with errors, 2 refused or failed.
    struct Caso { int http; QByteArray tipo; QByteArray cuerpo; int estado; QString mensaje; QString csv; };
    const QString html = kTextoHTML;
    // An answer without any record leaves the state at -1 and gives no message. HTML yields the
    // same fixed text with status 403 and 200, and a SOAP fault sent with status 500 is read for
    // its faultstring.
    const Caso casos[] = {
        {200, "text/xml; charset=utf-8", siitest::RespuestaSII(true, "Correcto", {}, {}, "ABCDEF0123456789"), 0, {}, "ABCDEF0123456789"},
        {200, "text/xml; charset=utf-8", siitest::RespuestaSII(true, "AceptadoConErrores", "2011", "El NIF no está identificado", "CSV1"), 1,
         "#2011: El NIF no está identificado", "CSV1"},
        {200, "text/xml", siitest::RespuestaSII(true, "Incorrecto", "3000", "Factura ya existe en el sistema"), 2,
         "#3000: Factura ya existe en el sistema", {}},
        {200, "text/xml", siitest::RespuestaSII(true, "Correcto", {}, {}, {}, 0), -1, {}, {}},
        // An element where the state's text goes: an answer that cannot be read, said so.
        {200, "text/xml", siitest::RespuestaSII(true, "<siiR:Otro>Correcto</siiR:Otro>", {}, {}, "CSV1"), 2,
         "La respuesta del servicio SII no se puede leer: El elemento siiR:EstadoRegistro contiene otros elementos y no puede leerse como texto.", {}},
        {403, "text/html", "<html><body>Forbidden</body></html>", 2, html, {}},
        {200, "text/html", "<html><body>Mantenimiento</body></html>", 2, html, {}},
        {500, "text/xml", "<env:Envelope xmlns:env=\"http://schemas.xmlsoap.org/soap/envelope/\"><env:Body><env:Fault>"
                          "<faultcode>env:Client</faultcode><faultstring>Codigo[4102].El XML no cumple el esquema</faultstring>"
                          "</env:Fault></env:Body></env:Envelope>", 2,
         "El servicio SII ha devuelto un error: Codigo[4102].El XML no cumple el esquema", {}}};
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.cuerpo.left(120).toStdString());
        servidor->responde(k.http, k.tipo, k.cuerpo);
        // A fresh report for each case, so no result is carried over from the one before.
        TSIIFacturaEmitida f = informe();
        f.Informar(false);
        EXPECT_EQ(f.ResultadoEstado(), k.estado);
        EXPECT_EQ(f.ResultadoMensaje(), k.mensaje);
        // The unreadable answer does contain CSV1, yet none is kept: a failed reading must not
        // leave half a result.
        EXPECT_EQ(f.ResultadoCSV(), k.csv);
        EXPECT_EQ(servidor->ultimaRuta(), QStringLiteral("/wlpl/SSII-FACT/ws/fe/SiiFactFEV1SOAP"));
        // Shows that the protected certificate was opened with the password from the callback and
        // presented in the handshake.
        EXPECT_EQ(servidor->ultimoCliente(), QStringLiteral("Empresa Pruebas SII"));
    }
    if (!siitest::carpetaEsquemas().isEmpty()) {
        const QStringList errores = siitest::ValidaSuministro(siitest::CuerpoSOAP(servidor->ultimaPeticion()));
        EXPECT_TRUE(errores.isEmpty()) << errores.join('\n').toStdString();
    }
    // An HTML answer whose type carries parameters ends with the transport's own text.
    servidor->responde(200, "text/html; charset=utf-8", "<html><body>x</body></html>");
    TSIIFacturaEmitida f = informe();
    f.Informar(false);
    EXPECT_EQ(f.ResultadoEstado(), 2);
    // The exact text belongs to the transport, so the test asks for some message other than the
    // fixed HTML one.
    EXPECT_NE(f.ResultadoMensaje(), html);
    EXPECT_FALSE(f.ResultadoMensaje().isEmpty());
}

TEST_F(SiiIntercambio, SinCertificadoNadaSeEnvia)
{
    servidor->responde(200, "text/xml", siitest::RespuestaSII(true, "Correcto"));
    TSIIFacturaEmitida f = informe();
    // A missing name and an unknown name are treated differently: the first throws and leaves the
    // report untouched at -1, the second is recorded in the report as state 2.
    f.Certificado.clear();
    try {
        f.Informar(false);
        ADD_FAILURE() << "no error";
    } catch (const EVelmora& e) {
        EXPECT_EQ(e.message(), kFaltaCertificado);
    }
    EXPECT_EQ(f.ResultadoEstado(), -1);
    f.Certificado = QStringLiteral("Nadie");
    f.Informar(false);
    EXPECT_EQ(f.ResultadoEstado(), 2);
    EXPECT_TRUE(f.ResultadoMensaje().startsWith(QStringLiteral("No se encuentra el certificado de cliente \"Nadie\"")));
    EXPECT_EQ(servidor->peticiones(), 0);

    // A certificate the server does not trust: the handshake fails, nothing is accepted.
    ASSERT_TRUE(certs.cliente("ajeno.p12", "Ajena", {}, true));
    f.Certificado = QStringLiteral("Ajena");
    f.Informar(false);
    EXPECT_EQ(f.ResultadoEstado(), 2);
    EXPECT_TRUE(f.ResultadoMensaje().startsWith(QStringLiteral("Error de comunicación con el servicio SII")))
        << f.ResultadoMensaje().toStdString();
    // Still zero, because the server counts a request after a completed handshake.
    EXPECT_EQ(servidor->peticiones(), 0);
}

TEST_F(SiiIntercambio, FicherosDeDepuracion)
{
    QTemporaryDir dir;
    // None of these nested folders exist, so the whole path has to be created.
    const QString ruta = dir.path() + QStringLiteral("/a/b/SII/");
    servidor->responde(200, "text/xml", siitest::RespuestaSII(true, "Correcto", {}, {}, "CSV1"));
    TSIIFacturaEmitida f = informe();
    f.DebugRuta = ruta;
    f.Informar(false);
    // A path without the Debug flag must write nothing.
    EXPECT_FALSE(QDir(ruta).exists());
    f.Debug = true;
    f.Informar(false);
    EXPECT_EQ(f.ResultadoEstado(), 0);
    QFile peticion(ruta + QStringLiteral("SIIPeticion.xml"));
    QFile respuesta(ruta + QStringLiteral("SIIRespuesta.xml"));
    ASSERT_TRUE(peticion.open(QIODevice::ReadOnly));
    ASSERT_TRUE(respuesta.open(QIODevice::ReadOnly));
    // The file holds the exact bytes the server received, envelope included.
    EXPECT_EQ(peticion.readAll(), servidor->ultimaPeticion());
    EXPECT_EQ(respuesta.readAll(), siitest::RespuestaSII(true, "Correcto", {}, {}, "CSV1"));
    // 0x0077 covers Qt's group and others bits, so the folder must be closed to both.
    EXPECT_EQ(QFileInfo(ruta).permissions() & 0x0077, QFileDevice::Permissions());
    EXPECT_EQ(peticion.permissions(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
    peticion.close();
    respuesta.close();
    // A second report replaces both files.
    servidor->responde(200, "text/xml", siitest::RespuestaSII(true, "Incorrecto", "1100", "Valor erróneo"));
    // Sent as a modification with Debug still on, to the same path as before.
    f.Informar(true);
    QFile segunda(ruta + QStringLiteral("SIIRespuesta.xml"));
    ASSERT_TRUE(segunda.open(QIODevice::ReadOnly));
    EXPECT_TRUE(segunda.readAll().contains("1100"));
    EXPECT_EQ(f.ResultadoMensaje(), QStringLiteral("#1100: Valor erróneo"));
    // A folder that cannot be made ends the exchange with its text.
    QFile bloqueo(dir.path() + QStringLiteral("/fichero"));
    // Creates an ordinary file where the next path needs a folder, so creating that folder must
    // fail.
    ASSERT_TRUE(bloqueo.open(QIODevice::WriteOnly));
    bloqueo.close();
    f.DebugRuta = dir.path() + QStringLiteral("/fichero/SII/");
    f.Informar(false);
    // The failure to write the trace is reported like any other failed exchange, as state 2 and
    // not as an exception.
    EXPECT_EQ(f.ResultadoEstado(), 2);
    EXPECT_TRUE(f.ResultadoMensaje().startsWith(QStringLiteral("No se puede crear la carpeta"))) << f.ResultadoMensaje().toStdString();
}

TEST_F(SiiIntercambio, ProduccionLeeElPuertoDelWSDL)
{
    if (siitest::carpetaEsquemas().isEmpty())
        GTEST_SKIP() << "../shared/schemas/sii is absent: no published WSDL to serve";
    QFile wsdl(siitest::carpetaEsquemas() + QStringLiteral("/SuministroFactRecibidas.wsdl"));
    ASSERT_TRUE(wsdl.open(QIODevice::ReadOnly));
    QByteArray texto = wsdl.readAll();
    // Points the published endpoint at the local server, so the address the client takes from the
    // WSDL leads here.
    texto.replace("https://www1.agenciatributaria.gob.es", servidor->url().toUtf8());
    // The published WSDL comes from a host that asks for no certificate.
    siitest::ServidorSII web(certs.servidorCert(), certs.servidorClave(), QString());
    web.respondeGet(texto);
    servidor->responde(200, "text/xml", siitest::RespuestaSII(false, "Correcto", {}, {}, "CSVR"));
    // EntornoPruebas is not set on this report, which sends it the production way: fetch the WSDL
    // first, then post to the endpoint it names.
    TSIIFacturaRecibida f = recibida("ES");
    f.AddIVA(c("100"), c("21"), c("21"), {}, {});
    f.Certificado = QStringLiteral("Empresa Pruebas SII");
    f.Almacen = almacen;
    // The WSDL host is the one address supplied; the posting address must come from the document
    // itself.
    f.Servidores.wsdl = web.url();
    f.Servidores.caFichero = certs.ca();
    f.Informar(false);
    EXPECT_EQ(f.ResultadoEstado(), 0) << f.ResultadoMensaje().toStdString();
    EXPECT_EQ(f.ResultadoCSV(), QStringLiteral("CSVR"));
    EXPECT_EQ(servidor->ultimaRuta(), QStringLiteral("/wlpl/SSII-FACT/ws/fr/SiiFactFRV1SOAP"));
    // One post to the service and one GET to the WSDL host: the two servers show that each step
    // went to the right place.
    EXPECT_EQ(servidor->peticiones(), 1);
    EXPECT_EQ(web.peticiones(), 1);
    EXPECT_EQ(web.ultimaRuta(), RutaWSDL(TLibroSII::Recibidas));
    const QStringList errores = siitest::ValidaSuministro(siitest::CuerpoSOAP(servidor->ultimaPeticion()));
    EXPECT_TRUE(errores.isEmpty()) << errores.join('\n').toStdString();

    // A WSDL that names a plain-HTTP endpoint is refused.
    texto.replace(servidor->url().toUtf8(), "http://127.0.0.1:1");
    web.respondeGet(texto);
    // The same report picks up the changed document, so the WSDL is read again on each call and
    // not remembered from the first.
    f.Informar(false);
    EXPECT_EQ(f.ResultadoEstado(), 2);
    EXPECT_TRUE(f.ResultadoMensaje().contains(QStringLiteral("no es una dirección HTTPS"))) << f.ResultadoMensaje().toStdString();
}
