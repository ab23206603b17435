// Entry builders of invoices and the safe posting of the demo company's invoices into a real
// accounting database through the built libledgrid.so.
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <iostream>
#include <csignal>

#include "accounting/AsentarConta.h"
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

// What the two latest steps of the accounting master script add, taken away again: an
// accounting database as earlier programs made it.
void QuitaRechazoDeAsientos(db::Connection& c)
{
    for (const char* sql : {"DROP TRIGGER PARTIDAS_ASIENTODOCUMENTO", "DROP TABLE ASIENTOSDOCUMENTO",
                            "DROP EXCEPTION E_ASIENTODOCUMENTO", "DROP EXCEPTION E_ASIENTORECIBIDA"})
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
        for (int vuelta = 0; vuelta < 20; ++vuelta) {
            const int retraso = (vuelta * 47) % 201; // ms between the two starts, spread over 0..200
            SCOPED_TRACE("run " + std::to_string(vuelta) + ", second started " + std::to_string(retraso) + " ms later");
            demo.borraAsientos();
            demo.exec(sql("UPDATE %1 SET ASIENTO = NULL WHERE EMPRESA = 1").constData());
            ASSERT_EQ(demo.conta.valor(QStringLiteral("SELECT COUNT(*) FROM ASIENTOSDOCUMENTO")).toInt(), 0);
            QProcess hijos[2];
            for (int i = 0; i < 2; ++i) {
                if (i == 1 && retraso > 0) QThread::msleep(retraso);
                hijos[i].setProcessEnvironment(env);
                hijos[i].setProcessChannelMode(QProcess::MergedChannels);
                hijos[i].start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=AsientoHijo.ContabilizaLasEmitidas")});
            }
            QString salida;
            for (QProcess& h : hijos) {
                ASSERT_TRUE(h.waitForFinished(240000));
                salida += QString::fromUtf8(h.readAll());
                EXPECT_EQ(h.exitStatus(), QProcess::NormalExit);
                EXPECT_EQ(h.exitCode(), 0) << salida.toStdString();
            }
            EXPECT_EQ(demo.asientos(), total) << salida.toStdString();
            EXPECT_EQ(demo.scalar(sql("SELECT COUNT(*) FROM %1 WHERE EMPRESA = 1 AND ASIENTO IS NULL").constData()).toInt(), 0)
                << salida.toStdString();
            EXPECT_EQ(demo.scalar(sql("SELECT COUNT(DISTINCT ANO || '-' || ASIENTO) FROM %1 WHERE EMPRESA = 1").constData()).toInt(), total);
            EXPECT_EQ(demo.scalar("SELECT COUNT(*) FROM ASIENTOSENCURSO").toInt(), 0) << salida.toStdString();
            EXPECT_EQ(demo.descuadrados(), 0);
            // What a run did not post, it names (the other run's invoice under way).
            for (const QString& l : salida.split('\n', Qt::SkipEmptyParts)) {
                if (!l.startsWith("contabilizadas") && l.startsWith("Factura ")) {
                    EXPECT_TRUE(l.contains("en curso")) << salida.toStdString();
                }
            }
            if (HasFailure()) return;
        }
    }
}

// The accounting database itself refuses a second entry for one invoice, whoever posts it.
// The accounting database refuses a second entry for one invoice; the posting then finds the
// entry it holds and links the invoice to it.
TEST(AsentarFacturas, TheAccountingDatabaseRefusesASecondEntryForOneInvoice)
{
    ContaDemo demo;
    const int ano = demo.scalar("SELECT FIRST 1 ANO FROM FACTURAS WHERE EMPRESA = 1 ORDER BY ANO, NUMERO").toInt();
    const int numero = demo.scalar("SELECT FIRST 1 NUMERO FROM FACTURAS WHERE EMPRESA = 1 ORDER BY ANO, NUMERO").toInt();
    TAsentadorFacturas asentador(demo.db.connection(), demo.ajustes);
    const int primero = asentador.AsientaEmitida(ano, QStringLiteral("T"), numero, ffFactura);
    ASSERT_GT(primero, 0);
    ASSERT_EQ(demo.asientos(), 1);
    // The invoice forgets its entry, as after a restore of the transport database alone.
    demo.exec("UPDATE FACTURAS SET ASIENTO = NULL WHERE EMPRESA = 1");
    EXPECT_EQ(asentador.AsientaEmitida(ano, QStringLiteral("T"), numero, ffFactura), primero);
    EXPECT_EQ(demo.scalar("SELECT ASIENTO FROM FACTURAS WHERE EMPRESA = 1 AND ASIENTO IS NOT NULL").toInt(), primero);
    EXPECT_EQ(demo.asientos(), 1);
    EXPECT_EQ(demo.scalar("SELECT COUNT(*) FROM ASIENTOSENCURSO").toInt(), 0) << "a refused posting leaves no intent";
    // Once that entry is gone (and the invoice forgets it), the invoice posts again.
    demo.borraAsientos();
    demo.exec("UPDATE FACTURAS SET ASIENTO = NULL WHERE EMPRESA = 1");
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
        const int primero = asentador.AsientaRecibida(ano, QStringLiteral("R"), numero, ffRecepcion, ffFactura);
        ASSERT_GT(primero, 0);
        ASSERT_EQ(demo.asientos(), 1);
        // The invoice forgets its entry, as after a restore of the transport database alone.
        demo.exec("UPDATE FACTURASAJENAS SET ASIENTO = NULL WHERE EMPRESA = 1");
        EXPECT_EQ(asentador.AsientaRecibida(ano, QStringLiteral("R"), numero, ffRecepcion, ffFactura), primero);
        EXPECT_EQ(demo.asientos(), 1);
        EXPECT_EQ(demo.scalar("SELECT COUNT(*) FROM ASIENTOSENCURSO").toInt(), 0) << "a refused posting leaves no intent";
        // Once that entry is gone (and the invoice forgets it), the invoice posts again.
        demo.borraAsientos();
        demo.exec("UPDATE FACTURASAJENAS SET ASIENTO = NULL WHERE EMPRESA = 1");
        EXPECT_GT(asentador.AsientaRecibida(ano, QStringLiteral("R"), numero, ffRecepcion, ffFactura), 0);
        EXPECT_EQ(demo.asientos(), 1);
    }
}

// The transport database put back from a copy older than the ledger: every document the
// ledger holds an entry of is linked to it again, none is posted, and one without an entry
// stays without.
TEST(AsentarFacturas, DocumentsWithoutEntryAreLinkedToTheEntryTheLedgerHolds)
{
    ContaDemo demo;
    TDMConta conta(demo.db.connection(), demo.ajustes);
    QStringList memo;
    conta.AbreFacCli({});
    conta.ContabilizaFacCli(ffFactura, [&](const QString& m) { memo << m; });
    conta.AbreFacRec({});
    conta.ContabilizaFacRec(ffFactura, ffFactura, [&](const QString& m) { memo << m; });
    ASSERT_TRUE(memo.isEmpty()) << memo.join('\n').toStdString();
    const int entradas = demo.asientos();
    const QString codigos = QStringLiteral("SELECT LIST(ASIENTO, ',') FROM (SELECT ASIENTO FROM FACTURAS WHERE EMPRESA = 1 "
                                           "UNION ALL SELECT ASIENTO FROM FACTURASAJENAS WHERE EMPRESA = 1 ORDER BY 1)");
    const QString antes = testsupport::scalar(demo.db.connection(), codigos).toString();
    const int conAsiento = demo.scalar("SELECT COUNT(*) FROM FACTURAS WHERE EMPRESA = 1 AND ASIENTO IS NOT NULL").toInt()
        + demo.scalar("SELECT COUNT(*) FROM FACTURASAJENAS WHERE EMPRESA = 1 AND ASIENTO IS NOT NULL").toInt();
    ASSERT_GT(conAsiento, 3);
    // One invoice whose entry the ledger lost; then every invoice forgets its entry.
    const QString sinAsiento = demo.scalar("SELECT FIRST 1 ANO || '|' || NUMERO || '|' || ASIENTO || '|' || EXTRACT(YEAR FROM FECHA) "
                                           "FROM FACTURAS WHERE EMPRESA = 1 ORDER BY ANO, NUMERO").toString();
    const QStringList f = sinAsiento.split(u'|');
    ASSERT_EQ(f.size(), 4);
    for (const char* tabla : {"PARTIDAANALITICA", "PARTIDAS"})
        demo.conta.ejecuta(QStringLiteral("DELETE FROM %1 WHERE CODIGOASIENTO = %2 AND EJERCICIO = %3").arg(QString::fromLatin1(tabla), f[2], f[3]));
    demo.conta.ejecuta(QStringLiteral("DELETE FROM ASIENTOS WHERE CODIGO = %1 AND EJERCICIO = %2").arg(f[2], f[3]));
    demo.exec("UPDATE FACTURAS SET ASIENTO = NULL WHERE EMPRESA = 1");
    demo.exec("UPDATE FACTURASAJENAS SET ASIENTO = NULL WHERE EMPRESA = 1");

    TAsentadorFacturas asentador(demo.db.connection(), demo.ajustes);
    QStringList fallos;
    int pasos = 0;
    EXPECT_EQ(asentador.Reenlaza(fallos, [&](int, int) { ++pasos; }), conAsiento - 1) << fallos.join('\n').toStdString();
    EXPECT_TRUE(fallos.isEmpty()) << fallos.join('\n').toStdString();
    EXPECT_GT(pasos, conAsiento - 1);
    EXPECT_EQ(demo.asientos(), entradas - 1) << "nothing is posted";
    EXPECT_TRUE(demo.scalar(QStringLiteral("SELECT ASIENTO FROM FACTURAS WHERE EMPRESA = 1 AND ANO = %1 AND NUMERO = %2")
                                .arg(f[0], f[1]).toUtf8().constData()).isNull());
    demo.exec(QStringLiteral("UPDATE FACTURAS SET ASIENTO = %1 WHERE EMPRESA = 1 AND ANO = %2 AND NUMERO = %3")
                  .arg(f[2], f[0], f[1]).toUtf8().constData());
    EXPECT_EQ(testsupport::scalar(demo.db.connection(), codigos).toString(), antes) << "each linked to its own entry";
    // A second run finds nothing more.
    EXPECT_EQ(asentador.Reenlaza(fallos), 0);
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
              QStringLiteral("La factura tiene un asiento en curso sin completar; no se contabiliza de nuevo."));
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
              QStringList({"125_document_entries.sql", "126_received_invoice_entries.sql"}));
    EXPECT_EQ(contabilidad::ActualizaContabilidad(demo.conta.conexion(), script), QStringList()) << "nothing twice";
    EXPECT_EQ(demo.asientos(), 2);
    EXPECT_EQ(demo.conta.valor(QStringLiteral("SELECT COUNT(*) FROM PARTIDAS")).toInt(), partidas);

    // Both invoices forget their entries, as after a restore of the transport database alone:
    // posted again, the upgraded database refuses a second entry and each is linked to its own.
    demo.exec("UPDATE FACTURAS SET ASIENTO = NULL WHERE EMPRESA = 1");
    demo.exec("UPDATE FACTURASAJENAS SET ASIENTO = NULL WHERE EMPRESA = 1");
    EXPECT_GT(asentador.AsientaEmitida(ano, QStringLiteral("T"), numero, ffFactura), 0);
    EXPECT_GT(asentador.AsientaRecibida(anoRecibida, QStringLiteral("R"), 1, ffRecepcion, ffFactura), 0);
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
    EXPECT_EQ(pasos(), QStringList({"125_document_entries.sql", "126_received_invoice_entries.sql"}));
    EXPECT_EQ(pasos(), QStringList()) << "nothing twice";
    db::Connection c;
    c.open(p);
    {
        db::Transaction t(c);
        db::Query q(t, QStringLiteral("SELECT COUNT(*) FROM RDB$EXCEPTIONS WHERE RDB$EXCEPTION_NAME IN "
                                      "('E_ASIENTODOCUMENTO', 'E_ASIENTORECIBIDA')"));
        q.execute();
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.field(0).asInt(), 2);
        db::Query g(t, QStringLiteral("SELECT RDB$TRIGGER_SOURCE FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = 'PARTIDAS_ASIENTODOCUMENTO'"));
        g.execute();
        ASSERT_TRUE(g.next());
        EXPECT_TRUE(g.field(0).asVariant().toString().contains(QStringLiteral("'FP;'")));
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
