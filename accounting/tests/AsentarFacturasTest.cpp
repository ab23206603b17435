// Entry builders of invoices and the safe posting of the demo company's invoices into a real
// accounting database through the built libledgrid.so.
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <iostream>
#include <csignal>

#include "accounting/AsentarCobroFactura.h"
#include "accounting/AsentarConta.h"
#include "accounting/AsentarRemesas.h"
#include "accounting/AsentarFacturas.h"
#include "accounting/ContabilidadLocal.h"
#include "accounting/HechoContable.h"
#include "accounting/tests/ContaDemo.h"
#include "base/Excepciones.h"
#include "db/DatabaseBuilder.h"
#include "db/RecordSet.h"
#include "db/ScriptRunner.h"
#include "base/Reloj.h"

using contabilizacion::Error;
using contabilizacion::Eur;

namespace {

// The transport database of the child process that dies in the middle of a posting.
constexpr const char* kHijoBD = "VELMORA_PRUEBA_ASIENTO_BD";
// The transport database of a child process that runs the posting of the issued invoices.
constexpr const char* kCarreraBD = "VELMORA_PRUEBA_CARRERA_BD";
constexpr const char* kCarreraRecibidas = "VELMORA_PRUEBA_CARRERA_RECIBIDAS";

// A one-row memory record set with the given columns (all text, numbers or dates by value).
void Fila(db::RecordSet& r, const QVariantMap& valores)
{
    r.close();
    r.clearFields();
    for (auto it = valores.begin(); it != valores.end(); ++it) {
        db::FieldType tipo = db::FieldType::String;
        if (it.value().userType() == QMetaType::fromType<Currency>().id()) tipo = db::FieldType::Currency;
        else if (it.value().userType() == QMetaType::Int) tipo = db::FieldType::Integer;
        else if (it.value().userType() == QMetaType::QDate) tipo = db::FieldType::Date;
        r.addField({it.key(), tipo});
    }
    r.openEmpty();
    r.append();
    for (auto it = valores.begin(); it != valores.end(); ++it) r.setValue(it.key(), it.value());
    r.post();
}

QVariant E(const char* s) { return QVariant::fromValue(Eur(s)); }

// What the latest steps of the accounting master script add, taken away again: an
// accounting database as earlier programs made it.
void QuitaRechazoDeAsientos(db::Connection& c)
{
    for (const char* sql : {"DROP TRIGGER PARTIDAS_ASIENTODOCUMENTO", "DROP TABLE ASIENTOSDOCUMENTO",
                            "DROP EXCEPTION E_ASIENTODOCUMENTO", "DROP EXCEPTION E_ASIENTORECIBIDA", "DROP EXCEPTION E_ASIENTOCOBRO",
                            "DROP EXCEPTION E_ASIENTOPAGO", "DROP EXCEPTION E_ASIENTOMOVIMIENTO", "DROP EXCEPTION E_ASIENTOREMESA"})
        c.executeImmediate(QString::fromLatin1(sql));
}

} // namespace

TEST(AsentarFacturas, VatClassesMapToOperationTypes)
{
    struct Caso {
        const char* clase;
        const char* emitidas;
        const char* recibidas;
    };
    const Caso casos[] = {{"GEN", "GEN", "GEN"}, {"INT", "EIN", "INS"}, {"EXP", "EXP", "IMS"},
                          {"CAN", "GEN", "GEN"}, {"", "", ""},          {"XYZ", "", ""}};
    for (const Caso& c : casos) {
        EXPECT_EQ(TipoOperacionEmitidas(QLatin1String(c.clase)), QLatin1String(c.emitidas)) << c.clase;
        EXPECT_EQ(TipoOperacionRecibidas(QLatin1String(c.clase)), QLatin1String(c.recibidas)) << c.clase;
    }
}

TEST(AsentarFacturas, IssuedInvoiceFacts)
{
    db::RecordSet r;
    TAsentarFacCli b;
    b.DataSet = &r;
    b.Decimales = 2;
    QVariantMap fila{{"ANO", 2024}, {"SERIE", "A"}, {"NUMERO", 12}, {"FECHA", QDate(2024, 3, 31)},
                     {"FECHAOPERACION", QVariant()}, {"SIIEJERCICIO", 2024}, {"SIIPERIODO", "02"},
                     {"CLICODIGO", QVariant()}, {"CLICLASEIVA", "CAN"}, {"TIPOIVA1", E("21")}, {"BASE1", E("100.005")},
                     {"RE1", E("0")}, {"TIPOIVA2", QVariant()}, {"BASE2", E("50")}, {"IRPF", E("1")},
                     {"TOTALSUPLIDO", E("10.0049")}, {"VIAJES", "V1, V2"}};
    Fila(r, fila);
    auto h = b.Construye(ffOperacion);
    const TFacturaCliente& f = h->Factura;
    EXPECT_TRUE(f.ClienteCalle);
    EXPECT_EQ(f.Cliente, 0);
    EXPECT_EQ(LeeTextoRef(f.TipoOperacion), QStringLiteral("GEN"));
    EXPECT_EQ(FechaHecho(f.FechaFiscal), QDate(2024, 3, 31)) << "no operation date: the invoice date";
    EXPECT_EQ(f.BaseImp1, Eur("100.01").raw()) << "rounded to the decimals, halves away from zero";
    EXPECT_EQ(f.BaseImp2, 0) << "a bracket without rate stays empty";
    EXPECT_EQ(f.Suplidos, Eur("10.0049").raw()) << "disbursements as read";
    EXPECT_EQ(f.Retencion, Eur("1").raw());
    EXPECT_EQ(LeeTexto255(f.Referencia), QStringLiteral("V1, V2"));
    EXPECT_EQ(FechaHecho(b.Construye(ffPeriodo)->Factura.FechaFiscal), QDate(2024, 2, 1));
    EXPECT_EQ(Error([&] { b.Construye(ffRecepcion); }), QStringLiteral("Error interno: Fecha no tratable en facturas emitidas."));
    fila["CLICODIGO"] = 7;
    fila["CLICLASEIVA"] = "INT";
    Fila(r, fila);
    h = b.Construye(ffFactura);
    EXPECT_FALSE(h->Factura.ClienteCalle);
    EXPECT_EQ(h->Factura.Cliente, 7);
    EXPECT_EQ(LeeTextoRef(h->Factura.TipoOperacion), QStringLiteral("EIN"));
}

TEST(AsentarFacturas, ReceivedInvoiceFacts)
{
    db::RecordSet r, lineas, emisores;
    Fila(emisores, {{"EMPRESA", 1}, {"TIPOPROVEEDOR", "Proveedor"}, {"ACREPROVCODIGO", 17}, {"SUBCUENTA", "400000017"},
                    {"CLASEIVA", "INT"}});
    TAsentarFacAcreProv b;
    b.DataSet = &r;
    b.DataSetAcreProvTrans = &emisores;
    b.Decimales = 2;
    b.PrimeraSubcta400Prov = 4000;
    QVariantMap fila{{"EMPRESA", 1}, {"TIPOPROVEEDOR", "Proveedor"}, {"ACREPROVCODIGO", 17}, {"ANO", 2024}, {"SERIE", "R"},
                     {"NUMERO", 5}, {"FECHA", QDate(2024, 5, 10)}, {"FECHAOPERACION", QVariant()},
                     {"FECHARECEPCION", QDate(2024, 5, 20)}, {"SIIFECHAREGISTROCONTABLE", QDate(2024, 5, 15)},
                     {"TIPOIVA1", E("21")}, {"BASE1", E("10.01")}, {"IVA1", E("2.1021")}, {"RE", E("5.2")},
                     {"TIPOIVA2", E("10")}, {"BASE2", E("20")}, {"IVA2", E("2")}, {"TOTAL", E("34.11")}, {"TIPORETENCION", 2},
                     {"FACTURANUMERO", "F-9"}};
    Fila(r, fila);
    EXPECT_EQ(Error([&] { b.Construye(ffFactura, ffFactura); }), QStringLiteral("No se puede acceder al detalle de factura de acreedor."));
    b.DataSetLineas = &lineas;
    Fila(lineas, {{"EMPRESA", 1}, {"TIPOGASTO", 0}, {"IMPORTE", E("0")}, {"TIPOIVA", E("0")}, {"CUENTACONTABLE", ""}, {"SUPLIDO", 0}});

    auto h = b.Construye(ffFactura, ffOperacion);
    ASSERT_TRUE(h);
    EXPECT_FALSE(h->EsAcreedor);
    EXPECT_EQ(h->Proveedor.Proveedor, 4017) << "a supplier's code moved by the company's first 400 sub-account";
    EXPECT_EQ(LeeTexto255(h->Proveedor.ProveedorSubcuenta), QStringLiteral("400000017"));
    EXPECT_EQ(LeeTextoRef(h->Proveedor.TipoOperacion), QStringLiteral("INS"));
    EXPECT_EQ(FechaHecho(h->Proveedor.FechaFiscal), QDate(2024, 5, 15)) << "no operation date: the registration date";
    EXPECT_EQ(h->Proveedor.RecEq1, Eur("5.2").raw());
    EXPECT_EQ(h->Proveedor.RecEq2, 0) << "only the first bracket carries a surcharge";
    EXPECT_EQ(h->Proveedor.ImporteIVA1, Eur("2.1").raw());
    EXPECT_EQ(h->Proveedor.TipoRetencion, retProfesionales);
    EXPECT_EQ(FechaHecho(b.Construye(ffRecepcion, ffFactura)->Proveedor.Fecha), QDate(2024, 5, 20));

    fila["TIPOPROVEEDOR"] = "Transportista";
    Fila(r, fila);
    EXPECT_EQ(b.Construye(ffFactura, ffFactura)->Proveedor.Proveedor, 17) << "a carrier's code as it is";

    // A creditor: four lines keep four decimals, the header is rounded; its fiscal date skips
    // the registration date.
    fila["TIPOPROVEEDOR"] = "Acreedor";
    Fila(r, fila);
    lineas.close();
    lineas.openEmpty();
    const char* importes[][2] = {{"10.01", "21"}, {"20", "21"}, {"30", "21"}, {"40", "10"}};
    for (auto& l : importes) {
        lineas.append();
        lineas.setValue(QStringLiteral("EMPRESA"), 1);
        lineas.setValue(QStringLiteral("IMPORTE"), E(l[0]));
        lineas.setValue(QStringLiteral("TIPOIVA"), E(l[1]));
        lineas.setValue(QStringLiteral("CUENTACONTABLE"), QStringLiteral("629000000"));
        lineas.post();
    }
    h = b.Construye(ffFactura, ffOperacion);
    ASSERT_TRUE(h->EsAcreedor);
    EXPECT_EQ(h->CuentaLineas, 4);
    EXPECT_EQ(h->Lineas[0].ImporteIVA, Eur("2.1021").raw());
    EXPECT_EQ(LeeTextoRef(h->Lineas[3].SubcuentaGasto), QStringLiteral("629000000"));
    EXPECT_EQ(h->Acreedor.ImporteIVA1, Eur("2.1").raw());
    EXPECT_EQ(FechaHecho(h->Acreedor.FechaFiscal), QDate(2024, 5, 10)) << "a creditor's invoice takes its own date";

    // Another issuer kind posts nothing and keeps Asiento.
    fila["TIPOPROVEEDOR"] = "";
    Fila(r, fila);
    b.Asiento = 33;
    EXPECT_NO_THROW(b.Contabiliza(ffFactura, ffFactura));
    EXPECT_EQ(b.Asiento, 33);
}

TEST(AsentarFacturas, TheDemoCompanysInvoicesArePostedOnceAndBalanced)
{
    ContaDemo demo;
    TDMConta conta(demo.db.connection(), demo.ajustes);
    QStringList memo;
    auto anota = [&](const QString& m) { memo << m; };

    conta.AbreFacCli({});
    const int emitidas = conta.FacCli().rowCount();
    ASSERT_GE(emitidas, 10);
    EXPECT_EQ(conta.ContabilizaFacCli(ffFactura, anota), emitidas) << memo.join("\n").toStdString();
    conta.AbreFacRec({});
    EXPECT_EQ(conta.FacRec().rowCount(), 3);
    EXPECT_EQ(conta.ContabilizaFacRec(ffRecepcion, ffFactura, anota), 3) << memo.join("\n").toStdString();
    EXPECT_TRUE(memo.isEmpty()) << memo.join("\n").toStdString();

    EXPECT_EQ(demo.asientos(), emitidas + 3);
    EXPECT_EQ(demo.descuadrados(), 0);
    EXPECT_EQ(demo.scalar("SELECT COUNT(*) FROM FACTURAS WHERE EMPRESA = 1 AND ASIENTO IS NULL").toInt(), 0);
    EXPECT_EQ(demo.scalar("SELECT COUNT(*) FROM FACTURASAJENAS WHERE EMPRESA = 1 AND ASIENTO IS NULL").toInt(), 0);
    EXPECT_EQ(demo.scalar("SELECT COUNT(*) FROM ASIENTOSENCURSO").toInt(), 0);
    // The creditor's expense lines reach the entry with their analytic code's expense account.
    const int acreedor = demo.scalar("SELECT ASIENTO FROM FACTURASAJENAS WHERE NUMERO = 3").toInt();
    const int ano = reloj::hoy().addDays(-40).year();
    EXPECT_EQ(demo.conta.valor(QStringLiteral("SELECT SUM(IMPORTEDEBE) FROM PARTIDAS WHERE CODIGOASIENTO = %1 AND EJERCICIO = %2 "
                                              "AND SUBCUENTADEBE = '629000000'").arg(acreedor).arg(ano)).value<Currency>(),
              Eur("300"));

    // A second run finds nothing to post and posts nothing.
    conta.AbreFacCli({});
    conta.AbreFacRec({});
    EXPECT_EQ(conta.FacCli().rowCount() + conta.FacRec().rowCount(), 0);
    EXPECT_EQ(conta.ContabilizaFacCli(ffFactura, anota), 0);
    EXPECT_EQ(demo.asientos(), emitidas + 3);
}

// Run as a child process by the test below: posts one invoice and dies, killed, between the
// posting and the write-back.
TEST(AsientoHijo, MuereEntreAsientoYFactura)
{
    const QString ruta = qEnvironmentVariable(kHijoBD);
    if (ruta.isEmpty()) GTEST_SKIP() << "only run as a child of AsentarFacturas.AProcessKilledBetweenPostingAndWriteBackIsRepairedWithoutADuplicate";
    const db::ConnectionParams p = testsupport::paramsFor(ruta);
    db::Connection c;
    c.open(p);
    TLedgrid::EstableceRuta(QStringLiteral(LEDGRID_SO));
    TAsentadorFacturas::EstableceInterrupcion([] { ::raise(SIGKILL); });
    TAsentadorFacturas(c, LeeAjustesEmpresa(c, 1))
        .AsientaEmitida(qEnvironmentVariableIntValue("VELMORA_PRUEBA_ASIENTO_ANO"), QStringLiteral("T"),
                        qEnvironmentVariableIntValue("VELMORA_PRUEBA_ASIENTO_NUMERO"), ffFactura);
    ADD_FAILURE() << "the posting was not cut";
}

TEST(AsentarFacturas, AProcessKilledBetweenPostingAndWriteBackIsRepairedWithoutADuplicate)
{
    ContaDemo demo;
    const int ano = demo.scalar("SELECT FIRST 1 ANO FROM FACTURAS WHERE EMPRESA = 1 ORDER BY ANO, NUMERO").toInt();
    const int numero = demo.scalar("SELECT FIRST 1 NUMERO FROM FACTURAS WHERE EMPRESA = 1 ORDER BY ANO, NUMERO").toInt();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kHijoBD), demo.db.path());
    env.insert(QStringLiteral("VELMORA_PRUEBA_ASIENTO_ANO"), QString::number(ano));
    env.insert(QStringLiteral("VELMORA_PRUEBA_ASIENTO_NUMERO"), QString::number(numero));
    QProcess hijo;
    hijo.setProcessEnvironment(env);
    hijo.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=AsientoHijo.MuereEntreAsientoYFactura")});
    ASSERT_TRUE(hijo.waitForFinished(120000));
    ASSERT_EQ(hijo.exitStatus(), QProcess::CrashExit) << hijo.readAllStandardOutput().toStdString();

    // The entry exists, its invoice does not know it, the intent is left.
    EXPECT_EQ(demo.asientos(), 1);
    EXPECT_EQ(demo.scalar("SELECT COUNT(*) FROM FACTURAS WHERE ASIENTO IS NOT NULL").toInt(), 0);
    EXPECT_EQ(demo.scalar("SELECT COUNT(*) FROM ASIENTOSENCURSO").toInt(), 1);
    // Asked for again before the repair, the invoice is refused rather than posted twice.
    TAsentadorFacturas asentador(demo.db.connection(), demo.ajustes);
    EXPECT_EQ(Error([&] { asentador.AsientaEmitida(ano, QStringLiteral("T"), numero, ffFactura); }),
              QStringLiteral("La factura tiene un asiento en curso sin completar; no se contabiliza de nuevo."));
    EXPECT_EQ(demo.asientos(), 1);

    // The next run writes the entry's code back and posts the rest: one entry per invoice.
    TDMConta conta(demo.db.connection(), demo.ajustes);
    conta.AbreFacCli({});
    const int pendientes = conta.FacCli().rowCount();
    QStringList memo;
    conta.ContabilizaFacCli(ffFactura, [&](const QString& m) { memo << m; });
    EXPECT_TRUE(memo.isEmpty()) << memo.join("\n").toStdString();
    const int total = demo.scalar("SELECT COUNT(*) FROM FACTURAS WHERE EMPRESA = 1").toInt();
    EXPECT_EQ(demo.asientos(), total);
    EXPECT_EQ(pendientes, total) << "the cut invoice was still offered";
    EXPECT_EQ(demo.scalar("SELECT COUNT(*) FROM ASIENTOSENCURSO").toInt(), 0);
    EXPECT_EQ(demo.scalar("SELECT COUNT(DISTINCT ANO || '-' || ASIENTO) FROM FACTURAS WHERE EMPRESA = 1").toInt(), total);
    EXPECT_EQ(demo.descuadrados(), 0);
}

TEST(AsentarFacturas, AFailedWriteBackUndoesTheEntryAndTheRunGoesOn)
{
    ContaDemo demo;
    const int ano = demo.scalar("SELECT FIRST 1 ANO FROM FACTURAS WHERE EMPRESA = 1 ORDER BY ANO, NUMERO").toInt();
    const int numero = demo.scalar("SELECT FIRST 1 NUMERO FROM FACTURAS WHERE EMPRESA = 1 ORDER BY ANO, NUMERO").toInt();
    demo.db.connection().executeImmediate(QStringLiteral("CREATE EXCEPTION E_PRUEBA_ASIENTO 'Escritura rechazada'"));
    demo.db.connection().executeImmediate(QStringLiteral(
        "CREATE TRIGGER T_PRUEBA_ASIENTO FOR FACTURAS BEFORE UPDATE AS BEGIN "
        "IF (NEW.ANO = %1 AND NEW.NUMERO = %2 AND NEW.ASIENTO IS NOT NULL) THEN EXCEPTION E_PRUEBA_ASIENTO; END").arg(ano).arg(numero));
    TDMConta conta(demo.db.connection(), demo.ajustes);
    conta.AbreFacCli({});
    const int ofrecidas = conta.FacCli().rowCount();
    QStringList memo;
    EXPECT_EQ(conta.ContabilizaFacCli(ffFactura, [&](const QString& m) { memo << m; }), ofrecidas - 1);
    ASSERT_EQ(memo.size(), 1);
    EXPECT_TRUE(memo[0].startsWith(QStringLiteral("Factura T/%1:  ").arg(numero))) << memo[0].toStdString();
    EXPECT_TRUE(memo[0].contains(QStringLiteral("Escritura rechazada"))) << memo[0].toStdString();
    EXPECT_EQ(demo.asientos(), ofrecidas - 1) << "the entry of the invoice that could not keep it is undone";
    EXPECT_EQ(demo.scalar("SELECT COUNT(*) FROM ASIENTOSENCURSO").toInt(), 0);
    EXPECT_EQ(demo.scalar("SELECT COUNT(*) FROM FACTURAS WHERE EMPRESA = 1 AND ASIENTO IS NULL").toInt(), 1);
}

// Run as a child process by the test below: one posting run of every issued invoice not posted
// (or, with kCarreraRecibidas set, of every received one).
TEST(AsientoHijo, ContabilizaLasEmitidas)
{
    const QString ruta = qEnvironmentVariable(kCarreraBD);
    if (ruta.isEmpty()) GTEST_SKIP() << "only run as a child of AsentarFacturas.TwoRunsStartedTogetherPostEachInvoiceOnce";
    const db::ConnectionParams p = testsupport::paramsFor(ruta);
    db::Connection c;
    c.open(p);
    TLedgrid::EstableceRuta(QStringLiteral(LEDGRID_SO));
    TDMConta conta(c, LeeAjustesEmpresa(c, 1));
    const auto anota = [](const QString& m) { std::cout << m.toStdString() << std::endl; };
    int hechas = 0;
    if (qEnvironmentVariableIsSet(kCarreraRecibidas)) {
        conta.AbreFacRec({});
        hechas = conta.ContabilizaFacRec(ffRecepcion, ffFactura, anota);
    } else {
        conta.AbreFacCli({});
        hechas = conta.ContabilizaFacCli(ffFactura, anota);
    }
    std::cout << "contabilizadas " << hechas << std::endl;
}

// Two posting runs over the same invoices, the second started 0 to 200 ms after the first, on
// two connections of the server: whatever the overlap, each invoice ends with one entry, its
// code written back, no intent left, and each run names the invoices it could not post. The
// issued invoices, then the received ones.
TEST(AsentarFacturas, TwoRunsStartedTogetherPostEachInvoiceOnce)
{
    if (!testsupport::TestServer::current()) GTEST_SKIP() << "the two posting processes race through the private server";
    ContaDemo demo;
    const struct {
        const char* tabla;
        bool recibidas;
    } casos[] = {{"FACTURAS", false}, {"FACTURASAJENAS", true}};
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.tabla);
        const auto sql = [&](const char* texto) { return QString::fromLatin1(texto).arg(QLatin1String(caso.tabla)).toUtf8(); };
        const int total = demo.scalar(sql("SELECT COUNT(*) FROM %1 WHERE EMPRESA = 1").constData()).toInt();
        ASSERT_GE(total, caso.recibidas ? 3 : 10);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kCarreraBD), demo.db.path());
        if (caso.recibidas) env.insert(QString::fromLatin1(kCarreraRecibidas), QStringLiteral("1"));
        VeinteCarreras(
            env, QStringLiteral("AsientoHijo.ContabilizaLasEmitidas"),
            [&] {
                demo.borraAsientos();
                demo.exec(sql("UPDATE %1 SET ASIENTO = NULL WHERE EMPRESA = 1").constData());
                ASSERT_EQ(demo.conta.valor(QStringLiteral("SELECT COUNT(*) FROM ASIENTOSDOCUMENTO")).toInt(), 0);
            },
            [&](const QString& salida) {
                EXPECT_EQ(demo.asientos(), total) << salida.toStdString();
                EXPECT_EQ(demo.scalar(sql("SELECT COUNT(*) FROM %1 WHERE EMPRESA = 1 AND ASIENTO IS NULL").constData()).toInt(), 0)
                    << salida.toStdString();
                EXPECT_EQ(demo.scalar(sql("SELECT COUNT(DISTINCT ANO || '-' || ASIENTO) FROM %1 WHERE EMPRESA = 1").constData()).toInt(),
                          total);
                EXPECT_EQ(demo.scalar("SELECT COUNT(*) FROM ASIENTOSENCURSO").toInt(), 0) << salida.toStdString();
                EXPECT_EQ(demo.descuadrados(), 0);
                // What a run did not post, it names: the other user's invoice under way or posted.
                EXPECT_EQ(Contabilizadas(salida, QStringLiteral("Factura "), [](const QString& l) { return l.contains(u"Otro usuario"); }),
                          total)
                    << "each invoice is reported posted by one run";
            });
        if (HasFailure()) return;
    }
}

// The accounting database itself refuses a second entry for one invoice, whoever posts it.
TEST(AsentarFacturas, TheAccountingDatabaseRefusesASecondEntryForOneInvoice)
{
    ContaDemo demo;
    const int ano = demo.scalar("SELECT FIRST 1 ANO FROM FACTURAS WHERE EMPRESA = 1 ORDER BY ANO, NUMERO").toInt();
    const int numero = demo.scalar("SELECT FIRST 1 NUMERO FROM FACTURAS WHERE EMPRESA = 1 ORDER BY ANO, NUMERO").toInt();
    TAsentadorFacturas asentador(demo.db.connection(), demo.ajustes);
    ASSERT_GT(asentador.AsientaEmitida(ano, QStringLiteral("T"), numero, ffFactura), 0);
    ASSERT_EQ(demo.asientos(), 1);
    // The invoice forgets its entry, as if another run had not written it back yet.
    demo.exec("UPDATE FACTURAS SET ASIENTO = NULL WHERE EMPRESA = 1");
    const QString error = Error([&] { asentador.AsientaEmitida(ano, QStringLiteral("T"), numero, ffFactura); });
    EXPECT_TRUE(error.contains(QStringLiteral("La factura ya tiene un asiento en la contabilidad; no se contabiliza de nuevo.")))
        << error.toStdString();
    EXPECT_EQ(demo.asientos(), 1);
    EXPECT_EQ(demo.scalar("SELECT COUNT(*) FROM ASIENTOSENCURSO").toInt(), 0) << "a refused posting leaves no intent";
    // Once that entry is gone, the invoice posts again.
    demo.borraAsientos();
    EXPECT_GT(asentador.AsientaEmitida(ano, QStringLiteral("T"), numero, ffFactura), 0);
    EXPECT_EQ(demo.asientos(), 1);
}

// The same for received invoices: a supplier's, a carrier's and a creditor's.
TEST(AsentarFacturas, TheAccountingDatabaseRefusesASecondEntryForOneReceivedInvoice)
{
    ContaDemo demo;
    const int ano = reloj::hoy().addDays(-40).year();
    TAsentadorFacturas asentador(demo.db.connection(), demo.ajustes);
    for (const int numero : {1, 2, 3}) {
        SCOPED_TRACE(numero);
        demo.borraAsientos();
        demo.exec("UPDATE FACTURASAJENAS SET ASIENTO = NULL WHERE EMPRESA = 1");
        ASSERT_GT(asentador.AsientaRecibida(ano, QStringLiteral("R"), numero, ffRecepcion, ffFactura), 0);
        ASSERT_EQ(demo.asientos(), 1);
        // The invoice forgets its entry, as if another run had not written it back yet.
        demo.exec("UPDATE FACTURASAJENAS SET ASIENTO = NULL WHERE EMPRESA = 1");
        const QString error = Error([&] { asentador.AsientaRecibida(ano, QStringLiteral("R"), numero, ffRecepcion, ffFactura); });
        EXPECT_TRUE(error.contains(QStringLiteral("La factura recibida ya tiene un asiento en la contabilidad; no se contabiliza de nuevo.")))
            << error.toStdString();
        EXPECT_EQ(demo.asientos(), 1);
        EXPECT_EQ(demo.scalar("SELECT COUNT(*) FROM ASIENTOSENCURSO").toInt(), 0) << "a refused posting leaves no intent";
        // Once that entry is gone, the invoice posts again.
        demo.borraAsientos();
        EXPECT_GT(asentador.AsientaRecibida(ano, QStringLiteral("R"), numero, ffRecepcion, ffFactura), 0);
        EXPECT_EQ(demo.asientos(), 1);
    }
}

// The accounting database refuses a second entry for every other kind of document the program
// posts too: an issued invoice's collection, a received invoice's payment, a treasury movement
// and a remittance (each document here forgets its entry, as if another run had not written it
// back yet); once that entry is gone, the document posts again.
TEST(AsentarFacturas, TheAccountingDatabaseRefusesASecondEntryForEveryOtherKindOfDocument)
{
    ContaDemo demo;
    demo.exec("UPDATE CUENTASBANCOSEMPRESA SET SUBCUENTACONTABLE = '572000002' WHERE EMPRESA = 1 AND CODIGO = 2");
    const int ano = demo.scalar("SELECT FIRST 1 ANO FROM FACTURAS WHERE EMPRESA = 1 ORDER BY ANO DESC, NUMERO").toInt();
    const int numero = demo.scalar("SELECT FIRST 1 NUMERO FROM FACTURAS WHERE EMPRESA = 1 ORDER BY ANO DESC, NUMERO").toInt();
    const int cliente = demo.scalar("SELECT FIRST 1 CLICODIGO FROM FACTURAS WHERE EMPRESA = 1 ORDER BY ANO DESC, NUMERO").toInt();
    const QDate fecha(ano, 3, 1);
    const QDate recibida = reloj::hoy().addDays(-40);
    demo.exec("UPDATE FACTURAS SET FECHACOBRO = NULL, CUENTABANCO = NULL, ASIENTOCOBRO = NULL WHERE EMPRESA = 1");
    demo.exec("UPDATE FACTURASAJENAS SET FECHAPAGO = :F, CODIGOBANCO = 2 WHERE EMPRESA = 1", {{"F", recibida.addDays(5)}});
    // A movement that collects the invoice, and a confirmed remittance of another collection.
    demo.exec("INSERT INTO COBRO (EMPRESA, CODIGO, CONTRATIPO, CLICODIGO, MEDIOPAGO, VENCIMIENTO, IMPORTE, BANCO, CANCELADO) "
              "VALUES (1, 1, 'Cliente', :C, 1, :F, 150, 2, 0)",
              {{"C", cliente}, {"F", fecha}});
    demo.exec("INSERT INTO COBROVENCIMIENTO (EMPRESA, COBCODIGO, VTOFACTIPO, VTOFACANO, VTOFACSERIE, VTOFACNUMERO, "
              "VTOCODIGOVENCIMIENTO, IMPORTE) VALUES (1, 1, 'FAC', :A, 'T', :N, 1, 150)",
              {{"A", ano}, {"N", numero}});
    demo.exec("INSERT INTO REMESA (EMPRESA, CODIGO, ESTADO, DESTINO, FECHACARGO, TOTAL, GASTOS) VALUES (1, 1, 2, 2, :F, 120, 0)",
              {{"F", fecha}});
    demo.exec("INSERT INTO COBRO (EMPRESA, CODIGO, CONTRATIPO, CLICODIGO, MEDIOPAGO, VENCIMIENTO, IMPORTE, BANCO, REMESA, VENCIMIENTOS) "
              "VALUES (1, 10, 'Cliente', :C, 4, :F, 120, 2, 1, 'Fra. 1')",
              {{"C", cliente}, {"F", fecha}});
    TAsentadorFacturas facturas(demo.db.connection(), demo.ajustes);
    const struct {
        const char* documento;
        const char* olvida;  // the statement that takes the entry away from the document
        std::function<int()> asienta;
        const char* rechazo;
    } casos[] = {
        {"cobro", "UPDATE FACTURAS SET ASIENTOCOBRO = NULL WHERE EMPRESA = 1",
         [&] { return TAsentadorCobroFactura(demo.db.connection(), demo.ajustes).Asienta(ano, QStringLiteral("T"), numero, fecha, 2); },
         "El cobro de la factura ya tiene un asiento en la contabilidad; no se contabiliza de nuevo."},
        {"pago", "UPDATE FACTURASAJENAS SET ASIENTOPAGO = NULL, ASIENTOPAGOEJERCICIO = NULL WHERE EMPRESA = 1",
         [&] { return facturas.AsientaPagoRecibida(recibida.year(), QStringLiteral("R"), 1); },
         "El pago de la factura recibida ya tiene un asiento en la contabilidad; no se contabiliza de nuevo."},
        {"movimiento", "UPDATE COBRO SET ASIENTO = NULL, ASIENTOEJERCICIO = NULL WHERE EMPRESA = 1 AND CODIGO = 1",
         [&] { return facturas.AsientaMovimiento(1).asiento1; },
         "El movimiento de tesorería ya tiene un asiento en la contabilidad; no se contabiliza de nuevo."},
        {"remesa", "UPDATE REMESA SET ASIENTO = NULL WHERE EMPRESA = 1",
         [&] { return TAsentadorRemesas(demo.db.connection(), demo.ajustes).Asienta(1); },
         "La remesa ya tiene un asiento en la contabilidad; no se contabiliza de nuevo."},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.documento);
        demo.borraAsientos();
        demo.exec(caso.olvida);
        ASSERT_GT(caso.asienta(), 0);
        ASSERT_EQ(demo.asientos(), 1);
        demo.exec(caso.olvida);
        const QString error = Error([&] { caso.asienta(); });
        EXPECT_TRUE(error.contains(QString::fromUtf8(caso.rechazo))) << error.toStdString();
        EXPECT_EQ(demo.asientos(), 1);
        EXPECT_EQ(demo.scalar("SELECT COUNT(*) FROM ASIENTOSENCURSO").toInt(), 0) << "a refused posting leaves no intent";
        demo.borraAsientos();
        EXPECT_GT(caso.asienta(), 0);
        EXPECT_EQ(demo.asientos(), 1);
        EXPECT_EQ(demo.descuadrados(), 0);
    }
}

// An intent belongs to the connection that wrote it while that connection is attached: the
// repair of another one leaves it (the posting may be under way), and takes it once it is gone.
TEST(AsentarFacturas, TheRepairLeavesTheIntentOfAnAttachedConnection)
{
    ContaDemo demo;
    const int ano = demo.scalar("SELECT FIRST 1 ANO FROM FACTURAS WHERE EMPRESA = 1 ORDER BY ANO, NUMERO").toInt();
    const int numero = demo.scalar("SELECT FIRST 1 NUMERO FROM FACTURAS WHERE EMPRESA = 1 ORDER BY ANO, NUMERO").toInt();
    db::Connection otra;
    otra.open(demo.db.params());
    testsupport::exec(otra,
                      "INSERT INTO ASIENTOSENCURSO (EMPRESA, DOCUMENTO, ANO, SERIE, NUMERO, TIPOASIENTO, EMPRESACONTABLE, "
                      "EJERCICIO, CONEXION) VALUES (1, 'FAC', :A, 'T', :N, 'FC', 'EMP1', :A, CURRENT_CONNECTION)",
                      {{"A", ano}, {"N", numero}});
    TAsentadorFacturas asentador(demo.db.connection(), demo.ajustes);
    EXPECT_EQ(asentador.ReparaPendientes(), 0);
    EXPECT_EQ(demo.scalar("SELECT COUNT(*) FROM ASIENTOSENCURSO").toInt(), 1) << "the live posting keeps its intent";
    EXPECT_EQ(Error([&] { asentador.AsientaEmitida(ano, QStringLiteral("T"), numero, ffFactura); }),
              QStringLiteral("Otro usuario está contabilizando la factura en este momento; no se contabiliza de nuevo."));
    otra.close();
    EXPECT_NO_THROW(asentador.ReparaPendientes());
    EXPECT_EQ(demo.scalar("SELECT COUNT(*) FROM ASIENTOSENCURSO").toInt(), 0) << "left behind once its connection is gone";
    EXPECT_GT(asentador.AsientaEmitida(ano, QStringLiteral("T"), numero, ffFactura), 0);
    EXPECT_EQ(demo.asientos(), 1);
}

// An accounting database made before the refusal gets it when brought up to date: the entries it
// holds stay, and a second entry for an issued or a received invoice posted before is refused.
TEST(AsentarFacturas, AnEarlierAccountingDatabaseIsBroughtUpToDateAndRefusesASecondEntry)
{
    ContaDemo demo;
    QuitaRechazoDeAsientos(demo.conta.conexion());
    const int ano = demo.scalar("SELECT FIRST 1 ANO FROM FACTURAS WHERE EMPRESA = 1 ORDER BY ANO, NUMERO").toInt();
    const int numero = demo.scalar("SELECT FIRST 1 NUMERO FROM FACTURAS WHERE EMPRESA = 1 ORDER BY ANO, NUMERO").toInt();
    const int anoRecibida = reloj::hoy().addDays(-40).year();
    TAsentadorFacturas asentador(demo.db.connection(), demo.ajustes);
    ASSERT_GT(asentador.AsientaEmitida(ano, QStringLiteral("T"), numero, ffFactura), 0);
    ASSERT_GT(asentador.AsientaRecibida(anoRecibida, QStringLiteral("R"), 1, ffRecepcion, ffFactura), 0);
    ASSERT_EQ(demo.asientos(), 2);
    const int partidas = demo.conta.valor(QStringLiteral("SELECT COUNT(*) FROM PARTIDAS")).toInt();

    const QString script = contabilidad::ScriptMaestroContabilidad();
    EXPECT_EQ(contabilidad::ActualizaContabilidad(demo.conta.conexion(), script),
              QStringList({"125_document_entries.sql", "126_received_invoice_entries.sql", "127_treasury_entries.sql"}));
    EXPECT_EQ(contabilidad::ActualizaContabilidad(demo.conta.conexion(), script), QStringList()) << "nothing twice";
    EXPECT_EQ(demo.asientos(), 2);
    EXPECT_EQ(demo.conta.valor(QStringLiteral("SELECT COUNT(*) FROM PARTIDAS")).toInt(), partidas);

    // Both invoices forget their entries, as if another run had not written them back yet.
    demo.exec("UPDATE FACTURAS SET ASIENTO = NULL WHERE EMPRESA = 1");
    demo.exec("UPDATE FACTURASAJENAS SET ASIENTO = NULL WHERE EMPRESA = 1");
    QString error = Error([&] { asentador.AsientaEmitida(ano, QStringLiteral("T"), numero, ffFactura); });
    EXPECT_TRUE(error.contains(QStringLiteral("La factura ya tiene un asiento en la contabilidad; no se contabiliza de nuevo.")))
        << error.toStdString();
    error = Error([&] { asentador.AsientaRecibida(anoRecibida, QStringLiteral("R"), 1, ffRecepcion, ffFactura); });
    EXPECT_TRUE(error.contains(QStringLiteral("La factura recibida ya tiene un asiento en la contabilidad; no se contabiliza de nuevo.")))
        << error.toStdString();
    EXPECT_EQ(demo.asientos(), 2);
    EXPECT_EQ(demo.conta.valor(QStringLiteral("SELECT COUNT(*) FROM PARTIDAS")).toInt(), partidas);
}

// The company load brings the local accounting database up to date; one it has just made from
// the master script has every step recorded and gets none again.
TEST(AsentarFacturas, TheLocalAccountingIsBroughtUpToDateWhenTheCompanyOpens)
{
    ContaDemo demo;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString transportes = dir.filePath(QStringLiteral("TRANSPORTES.FDB"));
    db::ConnectionParams p;
    p.path = contabilidad::ContabilidadLocal(transportes).fichero;
    const QString script = contabilidad::ScriptMaestroContabilidad();
    ASSERT_TRUE(db::buildDatabase(p, [&](db::Connection& c) {
        db::ScriptRunner::runFile(c, script);
        QuitaRechazoDeAsientos(c);
    }));
    auto pasos = [&] {
        QStringList r;
        for (const QString& h : contabilidad::PreparaContabilidadLocal(demo.db.connection(), transportes, 1))
            if (h.startsWith(QStringLiteral("Actualizada"))) r << h.section(u' ', -1);
        return r;
    };
    EXPECT_EQ(pasos(), QStringList({"125_document_entries.sql", "126_received_invoice_entries.sql", "127_treasury_entries.sql"}));
    EXPECT_EQ(pasos(), QStringList()) << "nothing twice";
    db::Connection c;
    c.open(p);
    {
        db::Transaction t(c);
        db::Query q(t, QStringLiteral("SELECT COUNT(*) FROM RDB$EXCEPTIONS WHERE RDB$EXCEPTION_NAME IN "
                                      "('E_ASIENTODOCUMENTO', 'E_ASIENTORECIBIDA', 'E_ASIENTOCOBRO', 'E_ASIENTOPAGO', "
                                      "'E_ASIENTOMOVIMIENTO', 'E_ASIENTOREMESA')"));
        q.execute();
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.field(0).asInt(), 6);
        db::Query g(t, QStringLiteral("SELECT RDB$TRIGGER_SOURCE FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = 'PARTIDAS_ASIENTODOCUMENTO'"));
        g.execute();
        ASSERT_TRUE(g.next());
        for (const char* clave : {"'FP;'", "'CC;'", "'PP;'", "'TE;'", "'TE2;'", "'RE;'"})
            EXPECT_TRUE(g.field(0).asVariant().toString().contains(QString::fromLatin1(clave))) << clave;
        t.commit();
    }
    c.close();

    // A database the load makes itself is current.
    QTemporaryDir otro;
    const QString nueva = otro.filePath(QStringLiteral("TRANSPORTES.FDB"));
    const QStringList hecho = contabilidad::PreparaContabilidadLocal(demo.db.connection(), nueva, 1);
    EXPECT_TRUE(hecho.filter(QStringLiteral("Actualizada")).isEmpty()) << hecho.join(u'\n').toStdString();
    db::ConnectionParams pn;
    pn.path = contabilidad::ContabilidadLocal(nueva).fichero;
    db::Connection cn;
    cn.open(pn);
    EXPECT_EQ(contabilidad::ActualizaContabilidad(cn, script), QStringList());
    cn.close();
}
