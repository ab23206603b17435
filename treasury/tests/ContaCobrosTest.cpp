// Posting of treasury movements of the demo company into a real accounting database: the batch
// run and its window, the repair of a posting whose write-back was lost, and the posting
// installed in the movement window's module.
#include <gtest/gtest.h>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTest>
#include <iostream>
#include <stdexcept>

#include "accounting/AsentarConta.h"
#include "accounting/tests/ContaDemo.h"
#include "base/Excepciones.h"
#include "core/ContextoSesion.h"
#include "core/Mensajes.h"
#include "treasury/DModCobro.h"
#include "treasury/ui/ContaCobros.h"
#include "widgets/WindowRegistry.h"
#include "base/Reloj.h"

namespace {

const QString kTipoDesconocido = QStringLiteral("Tipo desconocido en uno de los vencimientos del movimiento de tesorería.");
// The transport database of a child process that runs one posting run of the movements.
constexpr const char* kCarreraBD = "VELMORA_PRUEBA_CARRERA_MOVIMIENTOS_BD";

class ContaCobros : public ::testing::Test {
protected:
    void SetUp() override
    {
        sesion.EstableceEmpresa(demo.ajustes);
        // The bank's sub-account at the chart's nine digits.
        demo.exec("UPDATE CUENTASBANCOSEMPRESA SET SUBCUENTACONTABLE = '572000002' WHERE EMPRESA = 1 AND CODIGO = 2");
        ano = demo.scalar("SELECT FIRST 1 ANO FROM FACTURAS WHERE EMPRESA = 1 ORDER BY ANO DESC, NUMERO").toInt();
        numero = demo.scalar("SELECT FIRST 1 NUMERO FROM FACTURAS WHERE EMPRESA = 1 ORDER BY ANO DESC, NUMERO").toInt();
        cliente = demo.scalar("SELECT FIRST 1 CLICODIGO FROM FACTURAS WHERE EMPRESA = 1 ORDER BY ANO DESC, NUMERO").toInt();
        // Early in the year of the invoices, so that every date of the movements has its fiscal year.
        fecha = QDate(demo.scalar("SELECT FIRST 1 CAST(FECHA AS DATE) FROM FACTURAS WHERE EMPRESA = 1 ORDER BY ANO DESC, NUMERO")
                          .toDate().year(), 3, 1);
        const int anoRec = demo.scalar("SELECT ANO FROM FACTURASAJENAS WHERE NUMERO = 1").toInt();
        // code, counterparty kind, instrument, due, reception, negotiation, amount, cancelled,
        // remittance, due-item kind
        struct Mov {
            int codigo;
            const char* tipo;
            int medio, vto, recepcion, negociacion;
            const char* importe;
            int cancelado, remesa;
            const char* vtoTipo;
        };
        const Mov movs[] = {
            {1, "Cliente", 1, 0, -1, -1, "150", 0, 0, "FAC"},   // a transfer collected
            {2, "Proveedor", 1, 2, -1, -1, "-50", 0, 0, "REC"}, // a supplier paid
            {3, "Cliente", 3, 30, 1, 5, "100", 0, 0, "FAC"},    // a promissory note in portfolio, paid in
            {4, "Cliente", 1, 3, -1, -1, "80", 1, 0, "FAC"},    // cancelled
            {5, "Cliente", 1, 4, -1, -1, "70", 0, 1, "FAC"},    // in a remittance
            {6, "Cliente", 1, 6, -1, -1, "20", 0, 0, "COB"},    // a kind the builder refuses
        };
        const auto dia = [&](int d) { return d < 0 ? QVariant() : QVariant(fecha.addDays(d)); };
        for (const Mov& m : movs) {
            demo.exec("INSERT INTO COBRO (EMPRESA, CODIGO, CONTRATIPO, CLICODIGO, MEDIOPAGO, VENCIMIENTO, RECEPCION, NEGOCIACION, "
                      "IMPORTE, BANCO, CANCELADO, REMESA) VALUES (1, :C, :T, :CLI, :M, :V, :R, :N, :I, 2, :X, :RE)",
                      {{"C", m.codigo}, {"T", QString::fromLatin1(m.tipo)}, {"CLI", QString::fromLatin1(m.tipo) == u"Cliente" ? cliente : 3},
                       {"M", m.medio}, {"V", dia(m.vto)}, {"R", dia(m.recepcion)}, {"N", dia(m.negociacion)},
                       {"I", QString::fromLatin1(m.importe)}, {"X", m.cancelado}, {"RE", m.remesa ? QVariant(m.remesa) : QVariant()}});
            const bool rec = QByteArray(m.vtoTipo) == "REC";
            demo.exec("INSERT INTO COBROVENCIMIENTO (EMPRESA, COBCODIGO, VTOFACTIPO, VTOFACANO, VTOFACSERIE, VTOFACNUMERO, "
                      "VTOCODIGOVENCIMIENTO, IMPORTE) VALUES (1, :C, :T, :A, :S, :N, 1, :I)",
                      {{"C", m.codigo}, {"T", QString::fromLatin1(m.vtoTipo)}, {"A", rec ? anoRec : ano},
                       {"S", rec ? QStringLiteral("R") : QByteArray(m.vtoTipo) == "COB" ? QString() : QStringLiteral("T")},
                       {"N", rec ? 1 : QByteArray(m.vtoTipo) == "COB" ? 1 : numero}, {"I", QString::fromLatin1(m.importe)}});
        }
    }
    QVariant asientoDe(int codigo, const char* campo = "ASIENTO")
    {
        return testsupport::scalar(demo.db.connection(),
                                   QStringLiteral("SELECT %1 FROM COBRO WHERE EMPRESA = 1 AND CODIGO = :C").arg(QLatin1String(campo)),
                                   {{"C", codigo}});
    }
    int intentos() { return demo.scalar("SELECT COUNT(*) FROM ASIENTOSENCURSO").toInt(); }
    // The movement and its due items as the movement window hands them over.
    std::pair<QVariantMap, QList<QVariantMap>> comoVentana(int codigo)
    {
        auto filas = [&](const QString& sql) {
            db::RecordSet r;
            r.setSelectSql(sql);
            r.setParam(QStringLiteral("EMPRESA"), 1);
            r.setParam(QStringLiteral("CODIGO"), codigo);
            r.open(demo.db.connection());
            QList<QVariantMap> l;
            for (r.first(); !r.eof(); r.next()) {
                QVariantMap m;
                for (const QString& f : r.fieldNames()) m.insert(f.toUpper(), r.value(f));
                l << m;
            }
            return l;
        };
        return {filas(TAsentadorFacturas::SqlMovimiento()).value(0), filas(TAsentadorFacturas::SqlMovimientoVencimientos())};
    }
    QString error(const std::function<void()>& f)
    {
        try {
            f();
        } catch (const EVelmora& e) {
            return e.message();
        }
        return {};
    }

    ContaDemo demo;
    TContextoSesion sesion{demo.db.connection(), demo.db.connection()};
    int ano = 0, numero = 0, cliente = 0;
    QDate fecha;
};

} // namespace

TEST_F(ContaCobros, TheDemoMovementsArePostedBalancedOnceAndTheFailingOneIsListed)
{
    TDMConta conta(demo.db.connection(), demo.ajustes);
    // A promissory note (rule 2) is chosen by its reception date, not by its due date.
    conta.AbreCobros(fecha.addDays(1), fecha.addDays(1));
    ASSERT_EQ(conta.Cobros().rowCount(), 1);
    EXPECT_EQ(conta.Cobros().asInt(QStringLiteral("CODIGO")), 3);

    conta.AbreCobros(fecha.addDays(-10), fecha.addDays(60));
    EXPECT_EQ(conta.Cobros().rowCount(), 4) << "neither the cancelled movement nor the one in a remittance";
    QStringList errores;
    EXPECT_EQ(conta.ContabilizaCobros([&](const QString& e) { errores << e; }), 3);
    EXPECT_EQ(errores, QStringList{QStringLiteral("Cobro 6:  ") + kTipoDesconocido});
    EXPECT_EQ(demo.asientos(), 4) << "the portfolio movement has its paying-in entry";
    EXPECT_EQ(demo.descuadrados(), 0);
    for (int c : {1, 2, 3}) {
        EXPECT_GT(asientoDe(c).toInt(), 0) << c;
        EXPECT_EQ(asientoDe(c, "ASIENTOEJERCICIO").toInt(), fecha.year()) << c;
    }
    EXPECT_GT(asientoDe(3, "ASIENTO2CODIGO").toInt(), 0);
    EXPECT_EQ(asientoDe(3, "ASIENTO2EJERCICIO").toInt(), fecha.addDays(5).year());
    EXPECT_TRUE(asientoDe(1, "ASIENTO2CODIGO").isNull());
    for (int c : {4, 5, 6}) EXPECT_TRUE(asientoDe(c).isNull()) << c;
    EXPECT_EQ(intentos(), 0);

    // A second run finds only the failing movement and posts nothing.
    conta.AbreCobros(fecha.addDays(-10), fecha.addDays(60));
    ASSERT_EQ(conta.Cobros().rowCount(), 1);
    errores.clear();
    EXPECT_EQ(conta.ContabilizaCobros([&](const QString& e) { errores << e; }), 0);
    EXPECT_EQ(errores.size(), 1);
    EXPECT_EQ(demo.asientos(), 4);
}

// A posting whose write-back never happened (the program died in between) is finished by the
// repair with the entry already made; a write-back the database refuses undoes its entry.
TEST_F(ContaCobros, ALostWriteBackIsRepairedWithoutADuplicateAndARefusedOneIsUndone)
{
    TAsentadorFacturas asentador(demo.db.connection(), demo.ajustes);
    TAsentadorFacturas::EstableceInterrupcion([] { throw std::runtime_error("muere"); });
    EXPECT_THROW(asentador.AsientaMovimiento(1), std::runtime_error);
    TAsentadorFacturas::EstableceInterrupcion({});
    EXPECT_EQ(demo.asientos(), 1);
    EXPECT_TRUE(asientoDe(1).isNull());
    EXPECT_EQ(intentos(), 1);
    EXPECT_EQ(error([&] { asentador.AsientaMovimiento(1); }),
              QStringLiteral("El movimiento de tesorería tiene un asiento en curso sin completar; no se contabiliza de nuevo."));
    EXPECT_EQ(demo.asientos(), 1);

    EXPECT_EQ(asentador.ReparaPendientes(), 1);
    EXPECT_GT(asientoDe(1).toInt(), 0);
    EXPECT_EQ(asientoDe(1, "ASIENTOEJERCICIO").toInt(), fecha.year());
    EXPECT_EQ(intentos(), 0);
    EXPECT_EQ(demo.asientos(), 1) << "found, not posted again";

    demo.db.connection().executeImmediate(QStringLiteral("CREATE EXCEPTION E_PRUEBA_COBRO 'Escritura rechazada'"));
    demo.db.connection().executeImmediate(QStringLiteral(
        "CREATE TRIGGER T_PRUEBA_COBRO FOR COBRO BEFORE UPDATE AS BEGIN "
        "IF (NEW.CODIGO = 2 AND NEW.ASIENTO IS NOT NULL) THEN EXCEPTION E_PRUEBA_COBRO; END"));
    const QString e = error([&] { asentador.AsientaMovimiento(2); });
    EXPECT_TRUE(e.startsWith(QStringLiteral("No se ha podido guardar el asiento en el movimiento de tesorería: "))) << e.toStdString();
    EXPECT_TRUE(e.contains(QStringLiteral("Escritura rechazada"))) << e.toStdString();
    EXPECT_EQ(demo.asientos(), 1) << "the new entry is undone";
    EXPECT_TRUE(asientoDe(2).isNull());
    EXPECT_EQ(intentos(), 0);
}

// The movement window's posting leaves the write-back to the window's save: an intent whose
// entry the save wrote is dropped, one whose save never came gets its entry written back.
TEST_F(ContaCobros, TheWindowPostingIsClosedByTheRepairWhetherTheSaveWroteTheEntryOrNot)
{
    struct Caso {
        int codigo;
        bool guarda; // the window saved the entry
    };
    for (const Caso& c : {Caso{1, true}, Caso{2, false}}) {
        const int antes = demo.asientos();
        const auto [cobro, vtos] = comoVentana(c.codigo);
        const TAsientosDocumento a = AsentarMovimientoTesoreria(demo.db.connection(), demo.ajustes, cobro, vtos, {});
        ASSERT_GT(a.asiento1, 0) << c.codigo;
        EXPECT_EQ(a.ejercicio1, fecha.year());
        EXPECT_EQ(demo.asientos(), antes + 1);
        EXPECT_TRUE(asientoDe(c.codigo).isNull()) << "the window writes it";
        if (c.guarda)
            demo.exec("UPDATE COBRO SET ASIENTOEJERCICIO = :E, ASIENTO = :A WHERE EMPRESA = 1 AND CODIGO = :C",
                      {{"E", a.ejercicio1}, {"A", a.asiento1}, {"C", c.codigo}});
        TAsentadorFacturas asentador(demo.db.connection(), demo.ajustes);
        EXPECT_EQ(asentador.ReparaPendientes(), c.guarda ? 0 : 1) << c.codigo;
        EXPECT_EQ(asientoDe(c.codigo).toInt(), a.asiento1) << c.codigo;
        EXPECT_EQ(intentos(), 0) << c.codigo;
        EXPECT_EQ(demo.asientos(), antes + 1) << c.codigo;
    }
    // Posted again with its entry, the movement rewrites that entry.
    const auto [cobro, vtos] = comoVentana(1);
    const int primero = asientoDe(1).toInt();
    const TAsientosDocumento b = AsentarMovimientoTesoreria(demo.db.connection(), demo.ajustes, cobro, vtos, {fecha.year(), primero, 0, 0});
    EXPECT_EQ(b.asiento1, primero);
    EXPECT_EQ(demo.asientos(), 2);
    EXPECT_EQ(demo.descuadrados(), 0);
}

TEST_F(ContaCobros, TheWindowPostsTheRangeAndListsTheFailingMovement)
{
    InstalaVentanaContaCobros();
    struct Desinstala {
        ~Desinstala() { TDMCobCobro::InstalaAsientoTesoreria({}); }
    } desinstala;
    EXPECT_TRUE(widgets::opener(QStringLiteral("FrmContaCobros")));
    EXPECT_TRUE(TDMCobCobro::AsientoTesoreriaInstalado());

    TFrmContaCobros w(sesion);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Enlace contable de movimientos de tesorería"));
    EXPECT_EQ(w.desde->date(), fecha);
    EXPECT_EQ(w.hasta->date(), fecha.addDays(30));

    demo.dialogs.answer(idNo);
    QTest::mouseClick(w.aceptar, Qt::LeftButton);
    ASSERT_FALSE(demo.dialogs.shown.isEmpty());
    EXPECT_EQ(demo.dialogs.shown.last().text, QStringLiteral("¿Está seguro de que desea contabilizar 4 movimientos de tesorería?"));
    EXPECT_EQ(demo.asientos(), 0);

    demo.dialogs.answer(idYes);
    QTest::mouseClick(w.aceptar, Qt::LeftButton);
    EXPECT_EQ(w.memo->toPlainText(), QStringLiteral("Cobro 6:  ") + kTipoDesconocido);
    EXPECT_EQ(w.progreso->value(), 4);
    EXPECT_EQ(demo.asientos(), 4);
    EXPECT_EQ(MensajePendienteActual().texto, QStringLiteral("El proceso de enlace contable ha finalizado."));

    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const QString out = qEnvironmentVariableIsSet("VELMORA_UPDATE_SCREENSHOTS")
                            ? QStringLiteral(VELMORA_SOURCE_DIR "/docs/screenshots/enlace-contable-movimientos.png")
                            : QDir::temp().filePath(QStringLiteral("enlace-contable-movimientos.png"));
    QDir().mkpath(QFileInfo(out).absolutePath());
    EXPECT_TRUE(w.grab().toImage().save(out));
}

TEST_F(ContaCobros, WithNothingToPostTheWindowOpensOnToday)
{
    demo.exec("UPDATE COBRO SET ASIENTO = 1");
    TFrmContaCobros w(sesion);
    EXPECT_EQ(w.desde->date(), reloj::hoy());
    EXPECT_EQ(w.hasta->date(), reloj::hoy());
    EXPECT_EQ(MensajePendienteActual().texto, QStringLiteral("No hay cobros pendientes de contabilizar."));
}

// Saved with posting from the movement window's module: the entry is stored with the movement;
// when the database refuses to store it, the warning names the entry and the next repair
// writes it back without posting again.
TEST_F(ContaCobros, TheMovementWindowStoresItsEntryOrReportsTheEntryItCouldNotStore)
{
    InstalaVentanaContaCobros();
    struct Desinstala {
        ~Desinstala() { TDMCobCobro::InstalaAsientoTesoreria({}); }
    } desinstala;
    {
        TDMCobCobro dm(sesion);
        ASSERT_TRUE(dm.AbreCobro(2));
        ASSERT_TRUE(dm.GuardarCobro(QString(), true)) << demo.dialogs.texts().join(" | ").toStdString();
    }
    EXPECT_EQ(demo.asientos(), 1);
    EXPECT_GT(asientoDe(2).toInt(), 0);
    TAsentadorFacturas(demo.db.connection(), demo.ajustes).ReparaPendientes();
    EXPECT_EQ(intentos(), 0) << "the saved entry closes the intent";

    demo.db.connection().executeImmediate(QStringLiteral("CREATE EXCEPTION E_PRUEBA_COBRO 'Escritura rechazada'"));
    demo.db.connection().executeImmediate(QStringLiteral(
        "CREATE TRIGGER T_PRUEBA_COBRO FOR COBRO BEFORE UPDATE AS BEGIN "
        "IF (NEW.CODIGO = 1 AND NEW.ASIENTO IS NOT NULL) THEN EXCEPTION E_PRUEBA_COBRO; END"));
    {
        TDMCobCobro dm(sesion);
        ASSERT_TRUE(dm.AbreCobro(1));
        EXPECT_TRUE(dm.GuardarCobro(QString(), true)) << "the movement is saved all the same";
    }
    const QString visto = demo.dialogs.texts().join(QStringLiteral(" | ")) + QStringLiteral(" | ") + MensajePendienteActual().texto;
    EXPECT_TRUE(visto.contains(QStringLiteral("Ha ocurrido un error enlazando el movimiento de tesorería con su asiento, generado con código ")))
        << visto.toStdString();
    EXPECT_EQ(demo.asientos(), 2);
    EXPECT_TRUE(asientoDe(1).isNull());
    EXPECT_EQ(intentos(), 1);

    demo.db.connection().executeImmediate(QStringLiteral("DROP TRIGGER T_PRUEBA_COBRO"));
    EXPECT_EQ(TAsentadorFacturas(demo.db.connection(), demo.ajustes).ReparaPendientes(), 1);
    EXPECT_GT(asientoDe(1).toInt(), 0);
    EXPECT_EQ(demo.asientos(), 2) << "written back, not posted again";
    EXPECT_EQ(intentos(), 0);
}

// Run as a child process by the test below: one posting run of every movement without entry, as
// the posting window runs it; each line it reports, then how many it posted.
TEST(ContaCobrosHijo, ContabilizaLosMovimientos)
{
    const QString ruta = qEnvironmentVariable(kCarreraBD);
    if (ruta.isEmpty()) GTEST_SKIP() << "only run as a child of ContaCobros.TwoRunsStartedTogetherPostEachMovementOnce";
    db::Connection c;
    c.open(testsupport::paramsFor(ruta));
    TLedgrid::EstableceRuta(QStringLiteral(LEDGRID_SO));
    TDMConta conta(c, LeeAjustesEmpresa(c, 1));
    conta.AbreCobros(QDate(), QDate());
    const int hechas = conta.ContabilizaCobros([](const QString& m) { std::cout << m.toStdString() << std::endl; });
    std::cout << "contabilizadas " << hechas << std::endl;
}

// Two posting runs over the same movements, the second started 0 to 200 ms after the first, on
// two connections of the server: whatever the overlap, each movement ends with its entries (the
// portfolio one with its paying-in entry), written back, no intent left, every movement
// reported posted by one run only, and what a run did not post it names: the other user's, or
// the one the builder refuses.
TEST_F(ContaCobros, TwoRunsStartedTogetherPostEachMovementOnce)
{
    if (!testsupport::TestServer::current()) GTEST_SKIP() << "the two posting processes race through the private server";
    // Eight more collections of the invoice besides the fixture's movements.
    for (int c = 11; c <= 18; ++c) {
        demo.exec("INSERT INTO COBRO (EMPRESA, CODIGO, CONTRATIPO, CLICODIGO, MEDIOPAGO, VENCIMIENTO, IMPORTE, BANCO, CANCELADO) "
                  "VALUES (1, :C, 'Cliente', :CLI, 1, :V, 10, 2, 0)",
                  {{"C", c}, {"CLI", cliente}, {"V", fecha.addDays(c)}});
        demo.exec("INSERT INTO COBROVENCIMIENTO (EMPRESA, COBCODIGO, VTOFACTIPO, VTOFACANO, VTOFACSERIE, VTOFACNUMERO, "
                  "VTOCODIGOVENCIMIENTO, IMPORTE) VALUES (1, :C, 'FAC', :A, 'T', :N, 1, 10)",
                  {{"C", c}, {"A", ano}, {"N", numero}});
    }
    const int movimientos = 3 + 8, entradas = movimientos + 1;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kCarreraBD), demo.db.path());
    VeinteCarreras(
        env, QStringLiteral("ContaCobrosHijo.ContabilizaLosMovimientos"),
        [&] {
            demo.borraAsientos();
            demo.exec("UPDATE COBRO SET ASIENTO = NULL, ASIENTOEJERCICIO = NULL, ASIENTO2CODIGO = NULL, ASIENTO2EJERCICIO = NULL "
                      "WHERE EMPRESA = 1");
        },
        [&](const QString& salida) {
            EXPECT_EQ(demo.asientos(), entradas) << salida.toStdString();
            EXPECT_EQ(demo.scalar("SELECT COUNT(*) FROM COBRO WHERE EMPRESA = 1 AND ASIENTO IS NOT NULL").toInt(), movimientos)
                << salida.toStdString();
            EXPECT_EQ(demo.scalar("SELECT COUNT(DISTINCT ASIENTO) FROM COBRO WHERE EMPRESA = 1").toInt(), movimientos);
            EXPECT_GT(asientoDe(3, "ASIENTO2CODIGO").toInt(), 0);
            EXPECT_EQ(intentos(), 0) << salida.toStdString();
            EXPECT_EQ(demo.descuadrados(), 0);
            // The one the builder refuses may also be seen while the other run holds it.
            EXPECT_EQ(Contabilizadas(salida, QStringLiteral("Cobro "),
                                     [](const QString& l) {
                                         return l.contains(u"Otro usuario") || l == QStringLiteral("Cobro 6:  ") + kTipoDesconocido;
                                     }),
                      movimientos);
        });
}
