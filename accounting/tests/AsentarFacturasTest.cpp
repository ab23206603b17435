// Entry builders of invoices and the safe posting of the demo company's invoices into a real
// accounting database through the built libledgrid.so.
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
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
#include "db/Connection.h"
#include "db/DatabaseBuilder.h"
#include "db/Query.h"
#include "db/RecordSet.h"
#include "db/ScriptRunner.h"
#include "db/Transaction.h"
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
    // In equivalence surcharge the invoice keeps the rate in RE and each bracket's amount in REn:
    // the fact takes the rate on the brackets that bear it.
    fila["RE"] = E("5.2");
    fila["RE1"] = E("5.20");
    fila["TIPOIVA2"] = E("0");
    fila["RE2"] = E("0");
    Fila(r, fila);
    h = b.Construye(ffFactura);
    EXPECT_EQ(h->Factura.RecEq1, Eur("5.2").raw());
    EXPECT_EQ(h->Factura.RecEq2, 0) << "a 0 % bracket bears no surcharge";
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

// Another clerk writes the first invoice (a collection changing its collected amount) while a
// run posts it; committed while the run waits to write the entry back, the run writes it all the
// same instead of undoing it.
TEST(AsentarFacturas, TheWriteBackOfAnInvoiceAnotherClerkIsWritingWaitsForIt)
{
    ContaDemo demo;
    const int ano = demo.scalar("SELECT FIRST 1 ANO FROM FACTURAS WHERE EMPRESA = 1 ORDER BY ANO, NUMERO").toInt();
    const int numero = demo.scalar("SELECT FIRST 1 NUMERO FROM FACTURAS WHERE EMPRESA = 1 ORDER BY ANO, NUMERO").toInt();
    db::Connection otro;
    otro.open(demo.db.params());
    db::Transaction escribe(otro);
    TDMConta conta(demo.db.connection(), demo.ajustes);
    conta.AbreFacCli({});
    const int ofrecidas = conta.FacCli().rowCount();
    db::Query(escribe, QStringLiteral("UPDATE FACTURAS SET OBSERVACIONES = 'Cobrada en parte' WHERE EMPRESA = 1 AND ANO = :A "
                                      "AND NUMERO = :N"))
        .bind(QStringLiteral("A"), ano)
        .bind(QStringLiteral("N"), numero)
        .execute();
    QThread* confirma = QThread::create([&] {
        QThread::msleep(300);
        escribe.commit();
    });
    confirma->start();
    QStringList memo;
    const int hechas = conta.ContabilizaFacCli(ffFactura, [&](const QString& m) { memo << m; });
    confirma->wait();
    delete confirma;
    EXPECT_EQ(hechas, ofrecidas);
    EXPECT_TRUE(memo.isEmpty()) << memo.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(demo.asientos(), ofrecidas);
    EXPECT_EQ(demo.scalar("SELECT COUNT(*) FROM FACTURAS WHERE EMPRESA = 1 AND ASIENTO IS NULL").toInt(), 0);
    EXPECT_EQ(demo.scalar("SELECT COUNT(*) FROM ASIENTOSENCURSO").toInt(), 0);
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

// The accounting database refuses a second entry for every other kind of document the program
// posts too: an issued invoice's collection, a received invoice's payment, a treasury movement
// and a remittance (each document here forgets its entry, as if another run had not written it
// back yet): the posting takes the entry the ledger holds; once that entry is gone, the document
// posts again.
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
    } casos[] = {
        {"cobro", "UPDATE FACTURAS SET ASIENTOCOBRO = NULL WHERE EMPRESA = 1",
         [&] { return TAsentadorCobroFactura(demo.db.connection(), demo.ajustes).Asienta(ano, QStringLiteral("T"), numero, fecha, 2); }},
        {"pago", "UPDATE FACTURASAJENAS SET ASIENTOPAGO = NULL, ASIENTOPAGOEJERCICIO = NULL WHERE EMPRESA = 1",
         [&] { return facturas.AsientaPagoRecibida(recibida.year(), QStringLiteral("R"), 1); }},
        {"movimiento", "UPDATE COBRO SET ASIENTO = NULL, ASIENTOEJERCICIO = NULL WHERE EMPRESA = 1 AND CODIGO = 1",
         [&] { return facturas.AsientaMovimiento(1).asiento1; }},
        {"remesa", "UPDATE REMESA SET ASIENTO = NULL WHERE EMPRESA = 1",
         [&] { return TAsentadorRemesas(demo.db.connection(), demo.ajustes).Asienta(1); }},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.documento);
        demo.borraAsientos();
        demo.exec(caso.olvida);
        const int primero = caso.asienta();
        ASSERT_GT(primero, 0);
        ASSERT_EQ(demo.asientos(), 1);
        demo.exec(caso.olvida);
        // Refused by the accounting database, the posting takes the entry it holds as the document's.
        int segundo = 0;
        const QString error = Error([&] { segundo = caso.asienta(); });
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        EXPECT_EQ(segundo, primero) << "linked to the entry the ledger holds";
        EXPECT_EQ(demo.asientos(), 1);
        EXPECT_EQ(demo.scalar("SELECT COUNT(*) FROM ASIENTOSENCURSO").toInt(), 0) << "a refused posting leaves no intent";
        demo.borraAsientos();
        demo.exec(caso.olvida);
        EXPECT_GT(caso.asienta(), 0);
        EXPECT_EQ(demo.asientos(), 1);
        EXPECT_EQ(demo.descuadrados(), 0);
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

namespace {

// The local accounting of the demo company beside its embedded database, posted through the
// built library as the program posts.
class ContabilidadLocalDemo : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (testsupport::TestServer::current()) GTEST_SKIP() << "the local accounting links back to an embedded transport database";
        testsupport::llenaDemo(db.connection());
        TLedgrid::EstableceRuta(QStringLiteral(LEDGRID_SO));
        ruta = db.connection().params().path;
        prepara();
        TLedgrid::EstableceCarpetaConfiguracion(local().carpeta);
    }
    void TearDown() override
    {
        TLedgrid::EstableceCarpetaConfiguracion(QString());
        TLedgrid::EstableceRuta(QString());
    }
    contabilidad::TContabilidadLocal local() const { return contabilidad::ContabilidadLocal(ruta); }
    QStringList prepara() { return contabilidad::PreparaContabilidadLocal(db.connection(), ruta, 1); }
    void exec(const QString& sql) { testsupport::exec(db.connection(), sql); }
    QVariant valor(const QString& sql) { return testsupport::scalar(db.connection(), sql); }
    QVariant conta(const QString& sql) { return testsupport::scalar(local().fichero, sql); }
    // The lines of a document's entry (its origin key) as "D|H sub-account amount", sorted.
    QString lineas(const QString& origen)
    {
        return conta(QStringLiteral("SELECT LIST(L, ' / ') FROM (SELECT IIF(SUBCUENTADEBE IS NOT NULL, 'D ' || SUBCUENTADEBE || ' ' || "
                                    "IMPORTEDEBE, 'H ' || SUBCUENTAHABER || ' ' || IMPORTEHABER) AS L FROM PARTIDAS WHERE PROCEDEDE = '%1' "
                                    "ORDER BY 1)").arg(origen)).toString();
    }
    QVariantList fila(const QString& sql)
    {
        db::Transaction t(db.connection(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
        db::Query q(t, sql);
        q.execute();
        QVariantList r;
        if (q.next())
            for (int i = 0; i < q.fieldCount(); ++i) r << q.field(i).asVariant();
        return r;
    }
    QString nombre(const QString& subcuenta)
    {
        return conta(QStringLiteral("SELECT FIRST 1 DESCRIPCION FROM SUBCUENTAS WHERE CODIGO = '%1' ORDER BY EJERCICIO DESC").arg(subcuenta)).toString();
    }
    QString enlace() const
    {
        QFile f(QDir(local().carpeta).filePath(QStringLiteral("Velmora Demo.ini")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    testsupport::TestDatabase db{testsupport::TestDatabase::Transportes};
    ScriptedDialogs dialogs;
    QString ruta;
};

} // namespace

// Each sub-account the local accounting's configuration names, as the Spanish chart of accounts
// names it, in every fiscal year; an earlier program's wrong defaults are mended, a value the
// office chose is kept.
TEST_F(ContabilidadLocalDemo, TheConfigurationNamesTheChartsSubAccounts)
{
    const struct {
        const char* columna;
        const char* subcuenta;
        const char* nombre;
    } esperadas[] = {
        {"SUBCTAVENTASGEN", "705000000", "Prestaciones de servicios"},
        {"SUBCTAVENTASINT", "705000001", "Prestaciones de servicios intracomunitarias"},
        {"SUBCTAVENTASEXP", "705000002", "Prestaciones de servicios exportación"},
        {"SUBCTAVENTASCAN", "705000003", "Prestaciones de servicios Canarias, Ceuta y Melilla"},
        {"SUBCTACOMPRASGEN", "602000000", "Compras de otros aprovisionamientos"},
        {"SUBCTACOMPRASINT", "602000001", "Compras intracomunitarias de otros aprovisionamientos"},
        {"SUBCTACOMPRASEXP", "602000002", "Importaciones de otros aprovisionamientos"},
        {"SUBCTACOMPRASCAN", "602000003", "Compras de otros aprovisionamientos Canarias, Ceuta y Melilla"},
        {"SUBCTACOMPRASDTOPP", "606000000", "Descuentos sobre compras por pronto pago"},
        {"SUBCTACLIENTECONTADO", "430999999", "Clientes de contado"},
        {"SUBCTAGASTOSFINANCIEROS", "626000000", "Servicios bancarios y similares"},
        {"SUBCTASUPLIDOS", "440000001", "Deudores por suplidos"},
        {"SUBCTAPYG", "129000000", "Resultado del ejercicio"},
        {"SUBCTAIRPFTRABAJADORES", "473000000", "Hacienda Pública, retenciones y pagos a cuenta"},
        {"SUBCTAIRPFALQUILERES", "475100001", "H.P. acreedora por retenciones practicadas (alquileres)"},
        {"SUBCTAIRPFPROFESIONALES", "475100003", "H.P. acreedora por retenciones practicadas (profesionales)"},
        {"SUBCTAIRPFMODULOS", "475100002", "H.P. acreedora por retenciones practicadas (módulos)"},
    };
    const int ejercicios = conta(QStringLiteral("SELECT COUNT(*) FROM EJERCICIOS")).toInt();
    ASSERT_GT(ejercicios, 0);
    for (const auto& e : esperadas) {
        SCOPED_TRACE(e.columna);
        EXPECT_EQ(conta(QStringLiteral("SELECT %1 FROM CONFIGURACION").arg(QLatin1String(e.columna))).toString(), QLatin1String(e.subcuenta));
        EXPECT_EQ(conta(QStringLiteral("SELECT COUNT(*) FROM SUBCUENTAS WHERE CODIGO = '%1' AND DESCRIPCION = '%2'")
                            .arg(QLatin1String(e.subcuenta), QString::fromUtf8(e.nombre)))
                      .toInt(),
                  ejercicios);
    }
    // A configuration an earlier program left: its wrong defaults and missing sub-accounts mended,
    // the office's own choice kept.
    {
        db::ConnectionParams p;
        p.path = local().fichero;
        db::Connection c;
        c.open(p);
        c.executeImmediate(QStringLiteral("UPDATE CONFIGURACION SET SUBCTAIRPFTRABAJADORES = '475100000', SUBCTAIRPFPROFESIONALES = '473000001', "
                                          "SUBCTASUPLIDOS = '554000001', SUBCTAGASTOSFINANCIEROS = '669000000', SUBCTAPYG = NULL, "
                                          "SUBCTACOMPRASGEN = '600000009'"));
        c.executeImmediate(QStringLiteral("DELETE FROM SUBCUENTAS WHERE CODIGO IN ('473000000', '129000000')"));
        c.close();
    }
    prepara();
    for (const auto& [columna, valor] : {std::pair{"SUBCTAIRPFTRABAJADORES", "473000000"}, {"SUBCTAIRPFPROFESIONALES", "475100003"},
                                         {"SUBCTASUPLIDOS", "440000001"}, {"SUBCTAGASTOSFINANCIEROS", "626000000"},
                                         {"SUBCTAPYG", "129000000"}, {"SUBCTACOMPRASGEN", "600000009"}})
        EXPECT_EQ(conta(QStringLiteral("SELECT %1 FROM CONFIGURACION").arg(QLatin1String(columna))).toString(), QLatin1String(valor)) << columna;
    EXPECT_EQ(conta(QStringLiteral("SELECT COUNT(*) FROM SUBCUENTAS WHERE CODIGO IN ('473000000', '129000000')")).toInt(), 2 * ejercicios);
}

// What the customer withholds on an issued invoice is a withholding suffered (473); an issued
// invoice with equivalence surcharge posts it; a carrier taxed by modules and a supplier are
// credited to sub-accounts of their own, named after them.
TEST_F(ContabilidadLocalDemo, WithholdingsSurchargesAndThirdPartiesGoToTheirSubAccounts)
{
    TAsentadorFacturas asentador(db.connection(), LeeAjustesEmpresa(db.connection(), 1));
    // An open invoice of the demo, now with 1 % withheld by its customer and 5.2 % of surcharge.
    const QVariantList f = fila(QStringLiteral("SELECT FIRST 1 ANO, NUMERO FROM FACTURAS WHERE EMPRESA = 1 AND ASIENTO IS NULL "
                                               "ORDER BY ANO DESC, NUMERO DESC"));
    ASSERT_EQ(f.size(), 2);
    const int ano = f[0].toInt(), numero = f[1].toInt();
    exec(QStringLiteral("UPDATE FACTURAS SET IRPF = 1, IRPFTOTAL = ROUND(BASE1 / 100, 2), RE = 5.2, RE1 = ROUND(BASE1 * 0.052, 2), RETOTAL = ROUND(BASE1 * 0.052, 2), "
                        "TOTAL = BASE1 + IVA1 - ROUND(BASE1 / 100, 2) + ROUND(BASE1 * 0.052, 2) WHERE EMPRESA = 1 AND ANO = %1 AND SERIE = 'T' "
                        "AND NUMERO = %2").arg(ano).arg(numero));
    ASSERT_GT(asentador.AsientaEmitida(ano, QStringLiteral("T"), numero, ffFactura), 0) << dialogs.texts().join(u'|').toStdString();
    const QString l = lineas(QStringLiteral("FC;T;%1;%2").arg(ano).arg(numero));
    const QString retencion = valor(QStringLiteral("SELECT CAST(IRPFTOTAL AS NUMERIC(18,2)) FROM FACTURAS WHERE EMPRESA = 1 AND ANO = %1 AND NUMERO = %2")
                                        .arg(ano).arg(numero)).toString();
    EXPECT_TRUE(l.contains(QStringLiteral("D 473000000 ") + retencion)) << l.toStdString();
    EXPECT_TRUE(l.contains(QStringLiteral("H 477500052 "))) << l.toStdString();
    EXPECT_EQ(conta(QStringLiteral("SELECT SUM(COALESCE(IMPORTEDEBE, 0)) - SUM(COALESCE(IMPORTEHABER, 0)) FROM PARTIDAS WHERE PROCEDEDE = "
                                   "'FC;T;%1;%2'").arg(ano).arg(numero)).toDouble(), 0.0) << l.toStdString();

    // A carrier's invoice with its 1 % withheld (modules) and a supplier's.
    // (The entry codes the generator gives the demo's posted ones are not entries of this accounting.)
    exec(QStringLiteral("UPDATE FACTURASAJENAS SET ASIENTO = NULL WHERE EMPRESA = 1"));
    const auto recibida = [&](const QString& donde) {
        return fila(QStringLiteral("SELECT FIRST 1 ANO, SERIE, NUMERO, ACREPROVCODIGO, CUENTACONTABLE FROM FACTURASAJENAS "
                                   "WHERE EMPRESA = 1 AND %1 ORDER BY ANO, NUMERO").arg(donde));
    };
    const QVariantList t = recibida(QStringLiteral("TIPOPROVEEDOR = 'Transportista' AND RETENCIONTOTAL > 0"));
    ASSERT_EQ(t.size(), 5) << "the demo has an invoice of a carrier that is withheld";
    EXPECT_EQ(valor(QStringLiteral("SELECT TIPORETENCION FROM FACTURASAJENAS WHERE EMPRESA = 1 AND ANO = %1 AND NUMERO = %2")
                        .arg(t[0].toInt()).arg(t[2].toInt())).toInt(), 4);
    ASSERT_GT(asentador.AsientaRecibida(t[0].toInt(), t[1].toString(), t[2].toInt(), ffRecepcion, ffFactura), 0)
        << dialogs.texts().join(u'|').toStdString();
    const QString lt = lineas(QStringLiteral("FP;%1;%2;%3").arg(t[1].toString()).arg(t[0].toInt()).arg(t[2].toInt()));
    const QString subTransportista = QStringLiteral("400%1").arg(t[3].toInt(), 6, 10, QLatin1Char('0'));
    EXPECT_TRUE(lt.contains(QStringLiteral("H 475100002 "))) << lt.toStdString();
    EXPECT_TRUE(lt.contains(QStringLiteral("H ") + subTransportista)) << lt.toStdString();
    EXPECT_TRUE(lt.contains(QStringLiteral("D 624000000 "))) << lt.toStdString();
    EXPECT_EQ(nombre(subTransportista),
              valor(QStringLiteral("SELECT COALESCE(RAZONSOCIAL, NOMBRE) FROM TRANSPORTISTAS WHERE EMPRESA = 1 AND CODIGO = %1").arg(t[3].toInt())).toString());
    const QVariantList p = recibida(QStringLiteral("TIPOPROVEEDOR = 'Proveedor'"));
    ASSERT_EQ(p.size(), 5);
    ASSERT_GT(asentador.AsientaRecibida(p[0].toInt(), p[1].toString(), p[2].toInt(), ffRecepcion, ffFactura), 0)
        << dialogs.texts().join(u'|').toStdString();
    const QString lp = lineas(QStringLiteral("FP;%1;%2;%3").arg(p[1].toString()).arg(p[0].toInt()).arg(p[2].toInt()));
    const QString subProveedor = QStringLiteral("400%1").arg(100000 + p[3].toInt(), 6, 10, QLatin1Char('0'));
    EXPECT_TRUE(lp.contains(QStringLiteral("H ") + subProveedor)) << lp.toStdString();
    EXPECT_FALSE(p[4].toString().isEmpty()) << "the supplier's invoice names its expense account";
    EXPECT_TRUE(lp.contains(QStringLiteral("D ") + p[4].toString())) << "the supplier's own expense account: " << lp.toStdString();
    EXPECT_EQ(nombre(subProveedor),
              valor(QStringLiteral("SELECT COALESCE(RAZONSOCIAL, NOMBRE) FROM PROVEEDORES WHERE EMPRESA = 1 AND CODIGO = %1").arg(p[3].toInt())).toString());
}

// The link file follows the supplier prefix while it is this program's own; one the office
// edited by hand is left as it is.
TEST_F(ContabilidadLocalDemo, TheLinkFileFollowsTheSupplierPrefixUnlessEditedByHand)
{
    EXPECT_TRUE(enlace().contains(QStringLiteral("CODIGO + 100000 AS ENLACE"))) << enlace().toStdString();
    exec(QStringLiteral("UPDATE EMPRESAS SET CONTAPRIMERASUBCTA400PROV = '200000' WHERE CODIGO = 1"));
    EXPECT_EQ(prepara().filter(QStringLiteral("Actualizado el fichero de enlace")).size(), 1);
    EXPECT_TRUE(enlace().contains(QStringLiteral("CODIGO + 200000 AS ENLACE"))) << enlace().toStdString();
    EXPECT_TRUE(prepara().filter(QStringLiteral("fichero de enlace")).isEmpty()) << "nothing when nothing changed";
    // As an earlier program wrote it (no first line, another prefix): it follows the setting too.
    const QString propio = enlace();
    const auto escribe = [&](const QString& texto) {
        QFile f(QDir(local().carpeta).filePath(QStringLiteral("Velmora Demo.ini")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(texto.toUtf8());
    };
    escribe(propio.section(u'\n', 1).replace(QStringLiteral("CODIGO + 200000"), QStringLiteral("CODIGO + 0")));
    EXPECT_EQ(prepara().filter(QStringLiteral("Actualizado el fichero de enlace")).size(), 1);
    EXPECT_EQ(enlace(), propio);
    // Edited by hand (the office's own descriptions, its first line gone): left as it is.
    escribe(propio.section(u'\n', 1) + QStringLiteral("[DescripcionAsiento]\nFC=Factura <%NUMERO%>\n"));
    exec(QStringLiteral("UPDATE EMPRESAS SET CONTAPRIMERASUBCTA400PROV = '300000' WHERE CODIGO = 1"));
    prepara();
    EXPECT_TRUE(enlace().contains(QStringLiteral("CODIGO + 200000 AS ENLACE")));
    EXPECT_FALSE(enlace().contains(QStringLiteral("300000")));
}
