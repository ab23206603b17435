// The remittance window on the demo company: a remittance built from selected due dates, the
// picker, accepting and cancelling, and the SEPA files of both kinds validated against the
// official schemas.
#include <gtest/gtest.h>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "core/Registro.h"
#include "base/Excepciones.h"
#include "core/tests/ScriptedDialogs.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "testsupport/TestDatabase.h"
#include "testsupport/DemoEmpresa.h"
#include "tools/DemoGenerator.h"
#include "treasury/Remesa.h"
#include "treasury/RemesaFichero.h"
#include "treasury/sepa/SEPACommon.h"
#include "treasury/tests/SepaSchemaValidator.h"
#include "treasury/ui/AperturaRemesa.h"
#include "treasury/ui/RemRemesa.h"
#include "widgets/DateBox.h"
#include "widgets/Permission.h"
#include "widgets/WindowRegistry.h"
#include "base/Reloj.h"

using namespace treasury;

namespace {

// Starts a week from today and moves a weekend on to Monday, since Qt numbers Saturday 6 and
// Sunday 7. Run on a Saturday, today plus 7 is again a Saturday, so the result is nine days away.
QDate cargoValido()
{
    QDate d = reloj::hoy().addDays(7);
    while (d.dayOfWeek() > 5) d = d.addDays(1);
    return d;
}

// Gives each test its own database, session, scripted dialogs and temporary folder. The windows
// reach the session through a hook that captures this fixture, so windows and hook must both be
// gone before its members are destroyed.
class RemesaDemo : public ::testing::Test {
protected:
    // The order matters: the demo data goes in first, its treasury part is emptied next, and the
    // company settings are read from the filled database before the session gets them.
    void SetUp() override
    {
        testsupport::llenaDemo(database.connection());
        testsupport::vaciaTesoreriaDemo(database.connection());
        sesion.EstableceEmpresa(LeeAjustesEmpresa(database.connection(), 1));
        widgets::setPermissionSession(&sesion);
        // The demo's first bank account gets the company's creditor identifier.
        exec("UPDATE CUENTASBANCOSEMPRESA SET REFERENCIAPRESENTADOR = 'ES97000B12345678' WHERE EMPRESA = 1 AND CODIGO = 1");
        // The lambda hands out the address of the fixture's session, valid as long as the fixture
        // lives. TearDown replaces the installed openings with an empty set.
        InstalaVentanasRemesa([this] { return &sesion; });
    }
    void TearDown() override
    {
        // deleteLater only posts an event, and processEvents called outside an event loop does not
        // deliver it, so the deferred deletions are sent explicitly. The permission session is
        // cleared after that, so windows being destroyed still find it.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!w->parent()) w->deleteLater();
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        widgets::setPermissionSession(nullptr);
        InstalaAperturaRemesa({});
    }
    void exec(const char* sql) { testsupport::exec(database.connection(), QString::fromUtf8(sql)); }
    QVariant valor(const QString& sql) { return testsupport::scalar(database.connection(), sql); }
    // Open due dates of `n` demo customers that have a bank account, two at most per customer.
    QList<TVencimientoCobro> vencimientos(int n)
    {
        QList<TVencimientoCobro> l;
        db::Transaction t(database.connection());
        // The NOT EXISTS part compares the invoice key without the due date number, so one charge
        // against any due date of an invoice leaves out the whole invoice. The ordering by
        // customer keeps each customer's rows together, which the loop below relies on.
        db::Query q(t, QStringLiteral(
                           "SELECT V.FACANO, V.FACSERIE, V.FACNUMERO, V.CODIGOVENCIMIENTO, F.CLICODIGO FROM FACVENCIMIENTO V "
                           "JOIN FACTURAS F ON F.EMPRESA = V.EMPRESA AND F.ANO = V.FACANO AND F.SERIE = V.FACSERIE AND F.NUMERO = V.FACNUMERO "
                           "WHERE V.EMPRESA = 1 AND V.IMPORTE > 0 AND EXISTS (SELECT 1 FROM BANCOS B WHERE B.EMPRESA = 1 "
                           "AND B.CODCLIENTE = F.CLICODIGO AND B.IBAN IS NOT NULL) "
                           "AND NOT EXISTS (SELECT 1 FROM COBROVENCIMIENTO CV WHERE CV.EMPRESA = 1 AND CV.VTOFACTIPO = 'FAC' "
                           "AND CV.VTOFACANO = V.FACANO AND CV.VTOFACSERIE = V.FACSERIE AND CV.VTOFACNUMERO = V.FACNUMERO) "
                           "ORDER BY F.CLICODIGO, V.FACANO, V.FACNUMERO, V.CODIGOVENCIMIENTO"));
        q.execute();
        // Counts the due dates taken per customer; its size is the number of customers so far.
        QHash<int, int> porCliente;
        while (q.next() && porCliente.size() <= n) {
            const int cliente = q["CLICODIGO"].asInt();
            // A third due date of the same customer is skipped, not counted, and the scan goes on
            // to the next customer.
            if (porCliente.value(cliente) == 2) continue;
            // A new customer when n are already present ends the scan. With n = 2 and rows A, A,
            // A, B, C, the list gets A, A, B and the loop stops at C.
            if (!porCliente.contains(cliente) && porCliente.size() == n) break;
            ++porCliente[cliente];
            l << TVencimientoCobro{false, q["FACANO"].asInt(), q["FACSERIE"].asString(), q["FACNUMERO"].asInt(),
                                   q["CODIGOVENCIMIENTO"].asInt()};
        }
        return l;
    }

    // The session is built from this database's connection, so the database must stay declared
    // before it: members are constructed in this order and destroyed in reverse.
    testsupport::TestDatabase database;
    TContextoSesion sesion{database.connection(), database.connection()};
    ScriptedDialogs dialogs;
    QTemporaryDir dir;
};

TEST_F(RemesaDemo, DueDatesBecomeARemittanceWhoseFilesOfBothKindsValidate)
{
    const QList<TVencimientoCobro> vtos = vencimientos(3);
    // Three customers give between three and six due dates, so fewer than three means the demo
    // data has too few customers that qualify.
    ASSERT_GE(vtos.size(), 3);
    QWidget lista;
    TFrmRemRemesa* w = RemesaVencimientos(sesion, vtos, &lista);
    ASSERT_TRUE(w) << dialogs.texts().join(" | ").toStdString();
    EXPECT_EQ(widgets::openWindow(NombreVentanaRemesa()), w);
    EXPECT_TRUE(lista.isEnabled()) << "the progress window let the caller go";
    EXPECT_EQ(dialogs.progressTexts, QStringList{"Creando remesa"});
    // Progress runs per due date, while the movements checked below are grouped per customer, so
    // the two numbers may differ.
    EXPECT_EQ(dialogs.progressMaximum, int(vtos.size()));
    EXPECT_EQ(dialogs.progressStepTexts.value(0),
              QStringLiteral("Factura %1-%2-%3").arg(vtos[0].ano).arg(vtos[0].serie).arg(vtos[0].numero));
    EXPECT_EQ(dialogs.progressStepTexts.last(), "Completando remesa...");
    // The code is copied now because the window is gone after it is accepted, and the later
    // queries need only this number.
    const int codigo = w->DMRemRemesa().Remesa().Codigo;
    const int nMovimientos = w->movimientos->rowCount();
    EXPECT_EQ(nMovimientos, 3) << "one movement per customer";
    EXPECT_EQ(valor(QStringLiteral("SELECT COUNT(*) FROM REMESA WHERE EMPRESA = 1 AND CODIGO = %1").arg(codigo)).toInt(), 0)
        << "nothing is committed before the user accepts";

    // The user picks direct debit, the bank with the creditor id and a charge date, and accepts.
    w->medioPago->setCurrentIndex(w->medioPago->findData(4));
    // Bank 1 is the one that SetUp gave a creditor identifier, which the direct-debit file needs.
    w->banco->setCurrentIndex(w->banco->findData(1));
    w->cargo->setValue(cargoValido());
    int refrescos = 0;
    w->OnRefrescar = [&](const QVariant&) { ++refrescos; };
    EXPECT_TRUE(w->Aceptar()) << MensajePendienteActual().texto.toStdString();
    // Delivers the window's deferred deletion, after which it is no longer registered as open.
    // From here on w must not be used.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(refrescos, 1);
    EXPECT_EQ(widgets::openWindow(NombreVentanaRemesa()), nullptr);
    EXPECT_EQ(valor(QStringLiteral("SELECT COUNT(*) FROM COBRO WHERE EMPRESA = 1 AND REMESA = %1 AND CREADOREMESA = 1").arg(codigo)).toInt(), 3);
    // Packs four checks into one string: payment means 4 and bank 1 as picked above, state 0
    // because no file has been generated yet, and T when the stored total equals the sum of the
    // remittance's charges.
    EXPECT_EQ(valor(QStringLiteral("SELECT MEDIOPAGO || '|' || DESTINO || '|' || ESTADO || '|' || IIF(TOTAL = (SELECT SUM(IMPORTE) FROM COBRO "
                                   "WHERE EMPRESA = 1 AND REMESA = %1), 'T', 'F') FROM REMESA WHERE EMPRESA = 1 AND CODIGO = %1")
                        .arg(codigo))
                  .toString(),
              "4|1|0|T");

    // Its direct-debit file, through the list's hook.
    const QString adeudos = dir.filePath(QStringLiteral("adeudos.xml"));
    // The file name must be queued before generating, because the scripted dialog hands it over
    // when the code asks where to save.
    dialogs.files.push_back(adeudos);
    ASSERT_TRUE(AperturaRemesa().generar);
    AperturaRemesa().generar(nullptr, codigo, {});
    EXPECT_EQ(MensajePendienteActual().texto, "La remesa ha sido generada.") << MensajePendienteActual().texto.toStdString();
    // Generating the file moves the remittance from state 0 to state 1.
    EXPECT_EQ(valor(QStringLiteral("SELECT ESTADO FROM REMESA WHERE EMPRESA = 1 AND CODIGO = %1").arg(codigo)).toInt(), 1);
    QFile f(adeudos);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray pain008 = f.readAll();
    // The end-to-end identifier is the remittance code, a hyphen and the charge code; the lowest
    // charge is enough to check the pattern.
    const QString primero = valor(QStringLiteral("SELECT MIN(CODIGO) FROM COBRO WHERE EMPRESA = 1 AND REMESA = %1").arg(codigo)).toString();
    EXPECT_TRUE(pain008.contains(QStringLiteral("<EndToEndId>%1-%2</EndToEndId>").arg(codigo).arg(primero).toUtf8()));

    // A remittance of payments: refunds to the same customers, picked in a new remittance.
    exec("INSERT INTO COBRO (EMPRESA, CODIGO, CONTRATIPO, CLICODIGO, MEDIOPAGO, VENCIMIENTO, IMPORTE, BANCOCLIENTE) "
         "SELECT FIRST 2 EMPRESA, 900000 + CODIGO, CONTRATIPO, CLICODIGO, 1, VENCIMIENTO, -IMPORTE / 4, BANCOCLIENTE FROM COBRO "
         "WHERE EMPRESA = 1 AND CREADOREMESA = 1 ORDER BY CODIGO");
    // Copies the due date links of the refunded charges. The refund of charge 12 has code 900012,
    // so the IN condition keeps just the rows whose refund was inserted above. The amounts are a
    // negative quarter: 100 becomes -25, which turns a charge into a payment.
    exec("INSERT INTO COBROVENCIMIENTO (EMPRESA, COBCODIGO, VTOFACTIPO, VTOFACANO, VTOFACSERIE, VTOFACNUMERO, VTOCODIGOVENCIMIENTO, "
         "IMPORTE) SELECT EMPRESA, 900000 + COBCODIGO, VTOFACTIPO, VTOFACANO, VTOFACSERIE, VTOFACNUMERO, VTOCODIGOVENCIMIENTO, -IMPORTE / 4 "
         "FROM COBROVENCIMIENTO WHERE EMPRESA = 1 AND 900000 + COBCODIGO IN (SELECT CODIGO FROM COBRO WHERE EMPRESA = 1)");
    TFrmRemRemesa* nueva = AbreNuevaRemesa(sesion);
    ASSERT_TRUE(nueva);
    nueva->medioPago->setCurrentIndex(nueva->medioPago->findData(1));
    nueva->banco->setCurrentIndex(nueva->banco->findData(2));
    nueva->cargo->setValue(reloj::hoy());
    // Replaces showing the picker with a function that acts as the user. It must be set before
    // NuevoMovimiento, which opens the picker.
    nueva->muestraPicker = [](TFrmRemCobro& p) {
        // The three original charges already belong to the first remittance, so the two refunds
        // are the candidates. A failed ASSERT here leaves only the lambda; the row count after
        // NuevoMovimiento then fails too.
        ASSERT_EQ(p.candidatos->rowCount(), 2);
        p.candidatos->selectAll();
        p.Aceptar();
    };
    nueva->NuevoMovimiento();
    EXPECT_EQ(nueva->movimientos->rowCount(), 2);
    const int pagos = nueva->DMRemRemesa().Remesa().Codigo;
    EXPECT_TRUE(nueva->Aceptar()) << MensajePendienteActual().texto.toStdString();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QString transferencias = dir.filePath(QStringLiteral("transferencias.xml"));
    dialogs.files.push_back(transferencias);
    EXPECT_TRUE(GeneraRemesa(sesion, pagos)) << MensajePendienteActual().texto.toStdString();
    QFile g(transferencias);
    ASSERT_TRUE(g.open(QIODevice::ReadOnly));
    const QByteArray pain001 = g.readAll();
    // Looks for a minus sign right after a tag that ends in an attribute, as in Ccy="EUR">-25.00.
    // The charges are stored negative, so the sign has to be dropped when writing.
    EXPECT_FALSE(pain001.contains("\">-")) << "amounts written positive";

    // The skip comes last, so without the schemas the checks above have still run and only the
    // validation is left out.
    if (sepatest::schemaDir().isEmpty()) GTEST_SKIP() << "shared SEPA schemas not found (../shared/schemas/sepa)";
    EXPECT_EQ(sepatest::validateAgainstSchema(pain008, sepa::kPain008_001_02), QStringList{});
    EXPECT_EQ(sepatest::validateAgainstSchema(pain001, sepa::kPain001_001_03), QStringList{});
}

TEST_F(RemesaDemo, CancellingABatchBuiltRemittanceLeavesNothingBehind)
{
    const QList<TVencimientoCobro> vtos = vencimientos(2);
    ASSERT_GE(vtos.size(), 2);
    // Totals before the window is opened; cancelling must bring both tables back to these numbers,
    // whatever the demo data contains.
    const int remesas = valor("SELECT COUNT(*) FROM REMESA").toInt();
    const int cobros = valor("SELECT COUNT(*) FROM COBRO").toInt();
    TFrmRemRemesa* w = RemesaVencimientos(sesion, vtos);
    ASSERT_TRUE(w) << dialogs.texts().join(" | ").toStdString();
    // While the first window is open a second request returns null and must leave the first one in
    // place, as the next checks on w show.
    EXPECT_EQ(RemesaVencimientos(sesion, vtos), nullptr) << "one remittance window at a time";
    // Answering No keeps the window; Yes drops everything.
    dialogs.answer(idNo);
    w->cancelar->click();
    EXPECT_EQ(widgets::openWindow(NombreVentanaRemesa()), w);
    EXPECT_TRUE(dialogs.texts().last().startsWith("Si cancela perderá los cambios"));
    dialogs.answer(idYes);
    w->cancelar->click();
    // Closing deletes the window later, so the event is delivered here before asking whether it is
    // still registered.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(widgets::openWindow(NombreVentanaRemesa()), nullptr);
    EXPECT_EQ(valor("SELECT COUNT(*) FROM REMESA").toInt(), remesas);
    EXPECT_EQ(valor("SELECT COUNT(*) FROM COBRO").toInt(), cobros);
}

TEST_F(RemesaDemo, AnAccountingErrorWhilePostingIsShownAndTheWindowStaysWithItsMovements)
{
    const QList<TVencimientoCobro> vtos = vencimientos(2);
    ASSERT_GE(vtos.size(), 2);
    const QString error = QStringLiteral("La cuenta 4300000099 no existe en la contabilidad.");
    // Stands in for the accounting entry and always throws. The hook is static and so shared
    // between tests; the error text is captured by value, so the function does not depend on this
    // test's locals.
    TDMRemRemesa::InstalaAsientoRemesa([error](TContextoSesion&, const TRemesaCabecera&, const QList<TMovimientoRemesa>&, int) -> int {
        throw EVelmora(error);
    });
    TFrmRemRemesa* w = RemesaVencimientos(sesion, vtos);
    ASSERT_TRUE(w) << dialogs.texts().join(" | ").toStdString();
    // The window is shown because the click below is a real mouse event and the test later checks
    // that it is still visible.
    w->show();
    w->estado->setCurrentIndex(w->estado->findData(2));
    // Confirms that choosing the state in the combo reached the remittance itself before posting
    // is tried.
    ASSERT_EQ(w->DMRemRemesa().Remesa().Estado, 2);
    const int movimientos = w->movimientos->rowCount();
    QTest::mouseClick(w->asentar, Qt::LeftButton);
    QApplication::processEvents();
    // Takes the throwing hook out as soon as the click has been handled, before the results are
    // checked.
    TDMRemRemesa::InstalaAsientoRemesa({});
    EXPECT_TRUE(dialogs.texts().contains(error)) << dialogs.texts().join(" | ").toStdString();
    // The same message must reach both the user's dialog and the log.
    EXPECT_TRUE(UltimasLineasRegistro().join(u'\n').contains(error));
    EXPECT_EQ(widgets::openWindow(NombreVentanaRemesa()), w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->movimientos->rowCount(), movimientos);
    EXPECT_TRUE(w->DMRemRemesa().Abierta()) << "the remittance in the window is kept";
}

} // namespace
