// Posting of confirmed remittances of the demo company into a real accounting database through
// the built libledgrid.so: the run, its memo lines, a second run and an interrupted write-back.
#include <gtest/gtest.h>
#include <QProcessEnvironment>
#include <iostream>

#include "accounting/tests/ContaDemo.h"
#include "base/Excepciones.h"
#include "accounting/AsentarConta.h"
#include "treasury/ContaRemesas.h"

namespace {

// The transport database of a child process that runs one posting run of the remittances.
constexpr const char* kCarreraBD = "VELMORA_PRUEBA_CARRERA_REMESAS_BD";

class ContaRemesas : public ::testing::Test {
protected:
    void SetUp() override
    {
        demo.exec("UPDATE CUENTASBANCOSEMPRESA SET SUBCUENTACONTABLE = '572000002' WHERE EMPRESA = 1 AND CODIGO = 2");
        cliente = demo.scalar("SELECT FIRST 1 CLICODIGO FROM FACTURAS WHERE EMPRESA = 1 ORDER BY ANO DESC, NUMERO").toInt();
        fecha = demo.scalar("SELECT FIRST 1 CAST(FECHA AS DATE) FROM FACTURAS WHERE EMPRESA = 1 ORDER BY ANO DESC, NUMERO").toDate();
    }
    // A remittance charged `dias` after the base date, with two customers' movements; `tipo`
    // is the kind of the second movement's counterparty.
    void remesa(int codigo, int estado, int dias, const char* tipo = "Cliente")
    {
        demo.exec("INSERT INTO REMESA (EMPRESA, CODIGO, ESTADO, DESTINO, FECHACARGO, TOTAL, GASTOS) VALUES (1, :R, :E, 2, :F, 200, 3)",
                  {{"R", codigo}, {"E", estado}, {"F", fecha.addDays(dias)}});
        demo.exec("INSERT INTO COBRO (EMPRESA, CODIGO, CONTRATIPO, CLICODIGO, MEDIOPAGO, VENCIMIENTO, IMPORTE, BANCO, REMESA) "
                  "VALUES (1, :M, 'Cliente', :C, 4, :F, 120, 2, :R)",
                  {{"M", codigo * 10}, {"C", cliente}, {"F", fecha}, {"R", codigo}});
        demo.exec("INSERT INTO COBRO (EMPRESA, CODIGO, CONTRATIPO, CLICODIGO, MEDIOPAGO, VENCIMIENTO, IMPORTE, BANCO, REMESA) "
                  "VALUES (1, :M, :T, 1, 4, :F, 80, 2, :R)",
                  {{"M", codigo * 10 + 1}, {"T", QString::fromLatin1(tipo)}, {"F", fecha}, {"R", codigo}});
    }
    QVariant asiento(int codigo) { return testsupport::scalar(demo.db.connection(), QStringLiteral("SELECT ASIENTO FROM REMESA WHERE EMPRESA = 1 AND CODIGO = %1").arg(codigo)); }
    int intentos() { return demo.scalar("SELECT COUNT(*) FROM ASIENTOSENCURSO WHERE DOCUMENTO = 'REM'").toInt(); }

    ContaDemo demo;
    int cliente = 0;
    QDate fecha;
};

TEST_F(ContaRemesas, ConfirmedRemittancesInTheRangeArePostedOnceEachAndAFailureIsListed)
{
    remesa(1, 2, 0);
    remesa(2, 2, 1, "Desconocido"); // refused by the builder
    remesa(3, 2, 2);
    remesa(4, 0, -5);               // pending: widens the range, never posted
    remesa(5, 2, 30);               // confirmed but outside the range
    TDMContaRemesas dm(demo.db.connection(), demo.ajustes);
    const TDMContaRemesas::Rango r = dm.RangoPendientes();
    EXPECT_EQ(r.MinFecha, fecha.addDays(-5));
    EXPECT_EQ(r.MaxFecha, fecha.addDays(30));

    dm.AbreRemesas(fecha.addDays(-5), fecha.addDays(2));
    EXPECT_EQ(dm.Remesas().rowCount(), 3);
    QStringList memo;
    const int antes = demo.asientos();
    EXPECT_EQ(dm.Contabiliza([&](const QString& l) { memo << l; }), 2);
    EXPECT_EQ(memo, QStringList{QStringLiteral("Remesa 2:  Tipo desconocido de contraparte en uno de los movimiento de tesorería "
                                               "incluidos en la remesa.")});
    EXPECT_EQ(demo.asientos(), antes + 2);
    EXPECT_EQ(demo.descuadrados(), 0);
    EXPECT_GT(asiento(1).toInt(), 0);
    EXPECT_GT(asiento(3).toInt(), 0);
    EXPECT_NE(asiento(1), asiento(3));
    for (int c : {2, 4, 5}) EXPECT_TRUE(asiento(c).isNull()) << c;
    EXPECT_EQ(intentos(), 0);

    // A second run over the same range finds only the failing one and posts nothing twice.
    dm.AbreRemesas(fecha.addDays(-5), fecha.addDays(2));
    ASSERT_EQ(dm.Remesas().rowCount(), 1);
    memo.clear();
    EXPECT_EQ(dm.Contabiliza([&](const QString& l) { memo << l; }), 0);
    EXPECT_EQ(memo.size(), 1);
    EXPECT_EQ(demo.asientos(), antes + 2);
    // Already posted: refused rather than posted again.
    EXPECT_THROW(TAsentadorRemesas(demo.db.connection(), demo.ajustes).Asienta(1, true), EVelmora);
    EXPECT_EQ(demo.asientos(), antes + 2);
    // Without a lower date every confirmed unposted one is taken.
    dm.AbreRemesas(QDate(), QDate());
    EXPECT_EQ(dm.Remesas().rowCount(), 2);
}

TEST_F(ContaRemesas, AnInterruptedWriteBackIsRepairedWithoutPostingAgain)
{
    remesa(7, 2, 0);
    const int antes = demo.asientos();
    TAsentadorRemesas::EstableceInterrupcion([] { throw std::runtime_error("caída"); });
    TAsentadorRemesas asentador(demo.db.connection(), demo.ajustes);
    EXPECT_THROW(asentador.Asienta(7), std::runtime_error);
    TAsentadorRemesas::EstableceInterrupcion({});
    EXPECT_EQ(demo.asientos(), antes + 1) << "the entry was written";
    EXPECT_TRUE(asiento(7).isNull()) << "but not its code";
    EXPECT_EQ(intentos(), 1);

    // While the intent stays the remittance is not posted again.
    EXPECT_THROW(asentador.Asienta(7), EVelmora);
    EXPECT_EQ(demo.asientos(), antes + 1);

    // The batch run repairs first: the code is written back and nothing is posted twice.
    TDMContaRemesas dm(demo.db.connection(), demo.ajustes);
    dm.AbreRemesas(fecha, fecha);
    QStringList memo;
    dm.Contabiliza([&](const QString& l) { memo << l; });
    EXPECT_EQ(demo.asientos(), antes + 1);
    EXPECT_GT(asiento(7).toInt(), 0);
    EXPECT_EQ(intentos(), 0);
    EXPECT_EQ(demo.descuadrados(), 0);
    // The row read before the repair is left alone, with nothing to report.
    EXPECT_TRUE(memo.isEmpty()) << memo.join('|').toStdString();
}

TEST_F(ContaRemesas, ARemittanceNotStoredKeepsItsIntentOnlyWhileItsEntryExists)
{
    remesa(8, 2, 0);
    TAsentadorRemesas::EstableceInterrupcion([] { throw std::runtime_error("caída"); });
    EXPECT_THROW(TAsentadorRemesas(demo.db.connection(), demo.ajustes).Asienta(8), std::runtime_error);
    TAsentadorRemesas::EstableceInterrupcion({});
    const int antes = demo.asientos();
    // The remittance is not there (as one a window still holds uncommitted): its entry stays named by the intent.
    demo.exec("DELETE FROM COBRO WHERE REMESA = 8");
    demo.exec("DELETE FROM REMESA WHERE CODIGO = 8");
    // An intent whose remittance and entry are both missing is dropped.
    demo.exec("INSERT INTO ASIENTOSENCURSO (EMPRESA, DOCUMENTO, ANO, SERIE, NUMERO, TIPOASIENTO, EMPRESACONTABLE, EJERCICIO) "
              "VALUES (1, 'REM', 0, '', 99, 'RE', 'EMP1', :EJ)",
              {{"EJ", fecha.year()}});
    EXPECT_EQ(intentos(), 2);
    EXPECT_EQ(TAsentadorFacturas(demo.db.connection(), demo.ajustes).ReparaPendientes(), 0);
    EXPECT_EQ(demo.scalar("SELECT LIST(NUMERO) FROM ASIENTOSENCURSO WHERE DOCUMENTO = 'REM'").toString(), "8");
    EXPECT_EQ(demo.asientos(), antes);
}

// Run as a child process by the test below: one posting run of every confirmed remittance
// without entry, as the posting window runs it; each line it reports, then how many it posted.
TEST(ContaRemesasHijo, ContabilizaLasRemesas)
{
    const QString ruta = qEnvironmentVariable(kCarreraBD);
    if (ruta.isEmpty()) GTEST_SKIP() << "only run as a child of ContaRemesas.TwoRunsStartedTogetherPostEachRemittanceOnce";
    db::Connection c;
    c.open(testsupport::paramsFor(ruta));
    TLedgrid::EstableceRuta(QStringLiteral(LEDGRID_SO));
    TDMContaRemesas dm(c, LeeAjustesEmpresa(c, 1));
    dm.AbreRemesas(QDate(), QDate());
    const int hechas = dm.Contabiliza([](const QString& m) { std::cout << m.toStdString() << std::endl; });
    std::cout << "contabilizadas " << hechas << std::endl;
}

// Two posting runs over the same remittances, the second started 0 to 200 ms after the first, on
// two connections of the server: whatever the overlap, each remittance ends with one entry, its
// code written back, no intent left, every remittance reported posted by one run only, and what
// a run did not post it names as the other user's.
TEST_F(ContaRemesas, TwoRunsStartedTogetherPostEachRemittanceOnce)
{
    if (!testsupport::TestServer::current()) GTEST_SKIP() << "the two posting processes race through the private server";
    constexpr int kRemesas = 8;
    for (int r = 1; r <= kRemesas; ++r) remesa(r, 2, 0);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kCarreraBD), demo.db.path());
    VeinteCarreras(
        env, QStringLiteral("ContaRemesasHijo.ContabilizaLasRemesas"),
        [&] {
            demo.borraAsientos();
            demo.exec("UPDATE REMESA SET ASIENTO = NULL WHERE EMPRESA = 1");
        },
        [&](const QString& salida) {
            EXPECT_EQ(demo.asientos(), kRemesas) << salida.toStdString();
            EXPECT_EQ(demo.scalar("SELECT COUNT(*) FROM REMESA WHERE EMPRESA = 1 AND ASIENTO IS NULL").toInt(), 0) << salida.toStdString();
            EXPECT_EQ(demo.scalar("SELECT COUNT(DISTINCT ASIENTO) FROM REMESA WHERE EMPRESA = 1").toInt(), kRemesas);
            EXPECT_EQ(intentos(), 0) << salida.toStdString();
            EXPECT_EQ(demo.descuadrados(), 0);
            EXPECT_EQ(Contabilizadas(salida, QStringLiteral("Remesa "), [](const QString& l) { return l.contains(u"Otro usuario"); }),
                      kRemesas);
        });
}

} // namespace
