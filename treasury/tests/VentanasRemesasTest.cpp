// The remittance list and the posting window of remittances on the demo company, a real
// accounting database and the built libledgrid.so; the screenshot of both.
#include <gtest/gtest.h>
#include <QAction>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "accounting/tests/ContaDemo.h"
#include "core/ContextoSesion.h"
#include "core/Mensajes.h"
#include "output/ReportOutput.h"
#include "output/VelMultiprint.h"
#include "treasury/ui/AperturaRemesa.h"
#include "treasury/ui/ContaRemesas.h"
#include "treasury/ui/RemPrincipal.h"
#include "widgets/GridView.h"
#include "base/Reloj.h"

namespace {

// The expected counts, date ranges and state lists in the tests follow from the five remittances
// SetUp inserts around one invoice date: 1, 2 and 3 confirmed (ESTADO 2) at 0, 1 and 2 days, 4
// pending (0) five days before, 5 generated (1) three days after. Changing a row there means
// recomputing those expectations.
class VentanasRemesas : public ::testing::Test {
protected:
    void SetUp() override
    {
        sesion.EstableceEmpresa(demo.ajustes);
        // The collections inserted below use BANCO 2, so that bank gets its ledger subaccount
        // before a test posts them.
        demo.exec("UPDATE CUENTASBANCOSEMPRESA SET SUBCUENTACONTABLE = '572000002' WHERE EMPRESA = 1 AND CODIGO = 2");
        cliente = demo.scalar("SELECT FIRST 1 CLICODIGO FROM FACTURAS WHERE EMPRESA = 1 ORDER BY ANO DESC, NUMERO").toInt();
        fecha = demo.scalar("SELECT FIRST 1 CAST(FECHA AS DATE) FROM FACTURAS WHERE EMPRESA = 1 ORDER BY ANO DESC, NUMERO").toDate();
        remesa(1, 2, 0);
        // Confirmed like 1 and 3, but its second collection has a counterparty type the posting
        // rejects, which gives the run one failure between two successes.
        remesa(2, 2, 1, "Desconocido");
        remesa(3, 2, 2);
        remesa(4, 0, -5);
        remesa(5, 1, 3);
        // A notice an earlier case's window left is not this case's.
        MuestraMensajeDiferido(QString(), mbIconNone, 0);
    }
    // The openers a test installs capture its local variables by reference, so they must be
    // replaced before another test can call them.
    void TearDown() override { InstalaAperturaRemesa({}); }
    // Inserts a remittance and its two collections, 120 + 80 matching the TOTAL of 200. Collection
    // codes are derived from the remittance code (3 gives 30 and 31), so distinct codes never
    // collide. Only the second collection takes the given type.
    void remesa(int codigo, int estado, int dias, const char* tipo = "Cliente")
    {
        demo.exec("INSERT INTO REMESA (EMPRESA, CODIGO, MEDIOPAGO, ESTADO, DESTINO, FECHACREACION, FECHACARGO, TOTAL, GASTOS) "
                  "VALUES (1, :R, 4, :E, 2, :F, :F, 200, 3)",
                  {{"R", codigo}, {"E", estado}, {"F", fecha.addDays(dias)}});
        demo.exec("INSERT INTO COBRO (EMPRESA, CODIGO, CONTRATIPO, CLICODIGO, MEDIOPAGO, VENCIMIENTO, IMPORTE, BANCO, REMESA) "
                  "VALUES (1, :M, 'Cliente', :C, 4, :F, 120, 2, :R)",
                  {{"M", codigo * 10}, {"C", cliente}, {"F", fecha}, {"R", codigo}});
        demo.exec("INSERT INTO COBRO (EMPRESA, CODIGO, CONTRATIPO, CLICODIGO, MEDIOPAGO, VENCIMIENTO, IMPORTE, BANCO, REMESA) "
                  "VALUES (1, :M, :T, 1, 4, :F, 80, 2, :R)",
                  {{"M", codigo * 10 + 1}, {"T", QString::fromLatin1(tipo)}, {"F", fecha}, {"R", codigo}});
    }

    // Declared before the session, which is built from this object's connection and destroyed
    // first.
    ContaDemo demo;
    TContextoSesion sesion{demo.db.connection(), demo.db.connection()};
    int cliente = 0;
    QDate fecha;
};

TEST_F(VentanasRemesas, ThePostingRunPostsTheConfirmedOnesAndListsTheFailingOne)
{
    TFrmContaRemesas w(sesion);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Enlace contable de remesas"));
    // Every unposted remittance proposes the range, whatever its state.
    EXPECT_EQ(w.desde->date(), fecha.addDays(-5));
    EXPECT_EQ(w.hasta->date(), fecha.addDays(3));
    EXPECT_FALSE(MensajePendienteActual().texto == QStringLiteral("No hay remesas pendientes de contabilizar."));

    // Answers are queued before the click because the question is asked while the click is being
    // handled.
    demo.dialogs.answer(idNo);
    QTest::mouseClick(w.aceptar, Qt::LeftButton);
    EXPECT_EQ(demo.asientos(), 0);
    ASSERT_FALSE(demo.dialogs.shown.isEmpty());
    // Remittances 4 and 5 lie inside the proposed range too, but only the three in state 2 are
    // counted.
    EXPECT_EQ(demo.dialogs.shown.last().text, QStringLiteral("¿Está seguro de que desea contabilizar 3 remesas?"));

    demo.dialogs.answer(idYes);
    QTest::mouseClick(w.aceptar, Qt::LeftButton);
    // The failure of 2 is written to the memo and does not stop the run: 3 comes after it and is
    // still posted.
    EXPECT_EQ(w.memo->toPlainText(), QStringLiteral("Remesa 2:  Tipo desconocido de contraparte en uno de los movimiento de tesorería "
                                                    "incluidos en la remesa."));
    // Progress counts the remittances handled, including the failed one, so it reaches 3 while
    // only 2 entries exist.
    EXPECT_EQ(w.progreso->value(), 3);
    EXPECT_EQ(demo.asientos(), 2);
    EXPECT_EQ(demo.descuadrados(), 0);
    EXPECT_EQ(demo.scalar("SELECT LIST(CODIGO) FROM (SELECT CODIGO FROM REMESA WHERE ASIENTO IS NOT NULL ORDER BY CODIGO)").toString(),
              QStringLiteral("1,3"));
    EXPECT_EQ(MensajePendienteActual().texto, QStringLiteral("El proceso de enlace contable ha finalizado."));

    // A second run posts nothing more.
    demo.dialogs.answer(idYes);
    // Remittance 2 still has no ASIENTO and is still confirmed, so the run can try it again; 1 and
    // 3 must not get a second entry.
    QTest::mouseClick(w.aceptar, Qt::LeftButton);
    EXPECT_EQ(demo.asientos(), 2);

    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // Taken now so the picture shows the memo and progress of the finished run; it is joined with
    // the list's picture at the end.
    const QImage posting = w.grab().toImage();

    // The list: states, colours, and the remittance window reached through its openers.
    QList<QPair<QString, int>> llamadas;
    bool abierta = false;
    TAperturaRemesa a;
    // Reads the local flag at call time, so the test can open and close the pretended window by
    // assigning to it.
    a.alFrente = [&] { return abierta; };
    // Stands in for a window that saves: it inserts a sixth remittance and then calls the refresh
    // callback, without which the list would keep showing five rows.
    a.nueva = [&](QWidget*, TAperturaRemesa::Refrescar r) {
        llamadas << qMakePair(QStringLiteral("nueva"), 0);
        remesa(6, 0, 0);
        r(QVariant());
    };
    a.modificar = [&](QWidget*, int c, TAperturaRemesa::Refrescar) { llamadas << qMakePair(QStringLiteral("modificar"), c); };
    a.eliminar = [&](QWidget*, int c, TAperturaRemesa::Refrescar) { llamadas << qMakePair(QStringLiteral("eliminar"), c); };
    a.generar = [&](QWidget*, int c, TAperturaRemesa::Refrescar) { llamadas << qMakePair(QStringLiteral("generar"), c); };
    InstalaAperturaRemesa(a);
    treasury::TFrmRemPrincipal lista(sesion);
    EXPECT_EQ(lista.windowTitle(), QStringLiteral("Remesas"));
    db::RecordSet& r = lista.Modulo().Remesas();
    // Posted remittances stay in the list: 1 and 3 already have their entry and are still among
    // the five.
    ASSERT_EQ(r.rowCount(), 5);
    QStringList estados;
    for (r.first(); !r.eof(); r.next()) estados << r.value(QStringLiteral("STRESTADO")).toString();
    // ESTADO 2, 2, 2, 0, 1 for codes 1 to 5; posting left 1 and 3 as confirmed.
    EXPECT_EQ(estados, (QStringList{"Confirmada", "Confirmada", "Confirmada", "Pendiente", "Generada"}));
    widgets::GridView* g = lista.grid();
    EXPECT_EQ(g->rowStyle(0).background, QColor(119, 221, 119));
    EXPECT_EQ(g->rowStyle(3).background, QColor(255, 153, 153));
    // A generated remittance has no colour of its own, which shows as an invalid QColor.
    EXPECT_FALSE(g->rowStyle(4).background.isValid());

    ASSERT_TRUE(lista.focusKey({{QStringLiteral("CODIGO"), 3}}));
    lista.modificar->trigger();
    lista.eliminar->trigger();
    lista.generar->trigger();
    abierta = true; // a remittance window is open: nothing else happens
    lista.modificar->trigger();
    lista.nuevo->trigger();
    abierta = false;
    lista.nuevo->trigger();
    // The two triggers fired while the flag was set leave no entry, so four calls remain, three of
    // them carrying the focused code 3.
    EXPECT_EQ(llamadas, (QList<QPair<QString, int>>{{"modificar", 3}, {"eliminar", 3}, {"generar", 3}, {"nueva", 0}}));
    EXPECT_EQ(r.rowCount(), 6) << "refreshed after the window's save";

    lista.resize(900, 320);
    lista.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&lista));
    const QImage list = lista.grab().toImage();
    QImage img(std::max(list.width(), posting.width()), list.height() + posting.height(), QImage::Format_RGB32);
    // A new QImage has undefined pixels, and the narrower of the two pictures leaves a strip
    // uncovered.
    img.fill(Qt::white);
    {
        // The inner scope ends the painter before the image is saved.
        QPainter p(&img);
        p.drawImage(0, 0, list);
        p.drawImage(0, list.height(), posting);
    }
    // The picture in the source tree is overwritten only when the variable is set; an ordinary run
    // writes to the temporary directory.
    const QString out = qEnvironmentVariableIsSet("VELMORA_UPDATE_SCREENSHOTS")
                            ? QStringLiteral(VELMORA_SOURCE_DIR "/docs/screenshots/remesas.png")
                            : QDir::temp().filePath(QStringLiteral("remesas.png"));
    // QImage::save does not create missing directories.
    QDir().mkpath(QFileInfo(out).absolutePath());
    EXPECT_TRUE(img.save(out));
}

// Only generated (not yet confirmed) remittances in the range: the run asks about none of them
// and says why nothing is posted.
TEST_F(VentanasRemesas, WithOnlyGeneratedRemittancesTheRunSaysWhyInsteadOfAskingAboutNone)
{
    // Leaves four generated remittances and the pending one, the 5 named in the expected message.
    demo.exec("UPDATE REMESA SET ESTADO = 1 WHERE ESTADO = 2");
    TFrmContaRemesas w(sesion);
    demo.dialogs.shown.clear();
    // Queued in case a question does appear; the test clears the answers at the end because this
    // one may go unused.
    demo.dialogs.answer(idYes);
    QTest::mouseClick(w.aceptar, Qt::LeftButton);
    for (const auto& m : demo.dialogs.shown) EXPECT_FALSE(m.text.contains(QStringLiteral("contabilizar 0 remesas"))) << m.text.toStdString();
    EXPECT_EQ(MensajePendienteActual().texto,
              QStringLiteral("No hay remesas confirmadas pendientes de contabilizar entre esas fechas.\r\n"
                             "Hay 5 remesas generadas o pendientes sin confirmar: se contabilizan una vez confirmadas."));
    EXPECT_EQ(demo.asientos(), 0);
    demo.dialogs.answers.clear();
}

TEST_F(VentanasRemesas, WithNothingUnpostedTheWindowSaysSoAndOpensOnToday)
{
    // With an entry number on all five rows there are no dates to propose, so both ends of the
    // range fall back to today. The notice comes from building the window, with no click.
    demo.exec("UPDATE REMESA SET ASIENTO = 1");
    TFrmContaRemesas w(sesion);
    EXPECT_EQ(w.desde->date(), reloj::hoy());
    EXPECT_EQ(w.hasta->date(), reloj::hoy());
    EXPECT_EQ(MensajePendienteActual().texto, QStringLiteral("No hay remesas pendientes de contabilizar."));
}

} // namespace

TEST_F(VentanasRemesas, TheListPrintsItsRemittances)
{
    // Replaces the real report output and gathers the text of the previewed pages, so the test can
    // search what would be printed without a preview window.
    struct Vista : IReportOutput {
        QString texto;
        int vistas = 0;
        void Preview(const report::ReportDocument& d, TVelMultiprint&) override
        {
            ++vistas;
            for (const report::Page& p : d.pages)
                for (const report::DrawItem& it : p.items) texto += it.text + u' ';
        }
        void PrintDocument(const report::ReportDocument&, int, const QString&) override {}
    } vista;
    // The replacement lives on this test's stack, so the previous output is kept and put back
    // before the checks.
    IReportOutput* anterior = ReportOutput();
    InstalaReportOutput(&vista);
    treasury::TFrmRemPrincipal lista(sesion);
    lista.show();
    ASSERT_TRUE(lista.imprimir->isVisible());
    // Triggering a disabled QAction does nothing, so this is asserted first to keep a missing
    // preview from being misread.
    ASSERT_TRUE(lista.imprimir->isEnabled());
    lista.imprimir->trigger();
    InstalaReportOutput(anterior);
    EXPECT_EQ(vista.vistas, 1);
    EXPECT_TRUE(vista.texto.contains(QStringLiteral("Remesas"))) << vista.texto.left(400).toStdString();
    for (const char* estado : {"Confirmada", "Pendiente", "Generada"})
        EXPECT_TRUE(vista.texto.contains(QString::fromLatin1(estado))) << estado;
}
