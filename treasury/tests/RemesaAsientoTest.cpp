// The remittance window posting into a real accounting database through the built libledgrid.so:
// confirming and saving posts once, "Asentar" then saving keeps one entry, a cancelled window's
// entry is written back by the repair, an interrupted posting is finished without a second entry,
// and a company keeping posted documents in step rewrites the same entry.
#include <gtest/gtest.h>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "accounting/AsentarConta.h"
#include "accounting/tests/ContaDemo.h"
#include "base/Excepciones.h"
#include "core/ContextoSesion.h"
#include "core/Mensajes.h"
#include "treasury/ContaRemesas.h"
#include "treasury/Remesa.h"
#include "treasury/ui/RemRemesa.h"
#include "widgets/Permission.h"

using namespace treasury;

namespace {

class RemesaAsiento : public ::testing::Test {
protected:
    void SetUp() override
    {
        demo.exec("UPDATE CUENTASBANCOSEMPRESA SET SUBCUENTACONTABLE = '572000002' WHERE EMPRESA = 1 AND CODIGO = 2");
        cliente = demo.scalar("SELECT FIRST 1 CLICODIGO FROM FACTURAS WHERE EMPRESA = 1 ORDER BY ANO DESC, NUMERO").toInt();
        fecha = demo.scalar("SELECT FIRST 1 CAST(FECHA AS DATE) FROM FACTURAS WHERE EMPRESA = 1 ORDER BY ANO DESC, NUMERO").toDate();
        sesion.EstableceEmpresa(demo.ajustes);
        widgets::setPermissionSession(&sesion);
        InstalaAsentarRemesa();
    }
    void TearDown() override
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!w->parent()) w->deleteLater();
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        widgets::setPermissionSession(nullptr);
        TDMRemRemesa::InstalaAsientoRemesa({});
        TDMRemRemesa::InstalaAnulaAsientoRemesa({});
        TAsentadorRemesas::EstableceInterrupcion({});
    }
    // A stored remittance in state `estado` with two customers' movements (120 and 80).
    void remesa(int codigo, int estado)
    {
        demo.exec("INSERT INTO REMESA (EMPRESA, CODIGO, MEDIOPAGO, ESTADO, DESTINO, FECHACREACION, FECHACARGO, TOTAL, GASTOS) "
                  "VALUES (1, :R, 4, :E, 2, :F, :F, 200, 3)",
                  {{"R", codigo}, {"E", estado}, {"F", fecha}});
        for (int i = 0; i < 2; ++i)
            demo.exec("INSERT INTO COBRO (EMPRESA, CODIGO, CONTRATIPO, CLICODIGO, MEDIOPAGO, VENCIMIENTO, IMPORTE, BANCO, REMESA, "
                      "VENCIMIENTOS) VALUES (1, :M, 'Cliente', :C, 4, :F, :I, 2, :R, :V)",
                      {{"M", codigo * 10 + i}, {"C", cliente}, {"F", fecha}, {"I", i == 0 ? 120 : 80}, {"R", codigo},
                       {"V", QStringLiteral("Factura %1").arg(i + 1)}});
    }
    TFrmRemRemesa* abre(int codigo)
    {
        auto* w = new TFrmRemRemesa(sesion);
        EXPECT_TRUE(w->Modificar(codigo));
        return w;
    }
    QVariant asiento(int codigo)
    {
        return testsupport::scalar(demo.db.connection(), QStringLiteral("SELECT ASIENTO FROM REMESA WHERE EMPRESA = 1 AND CODIGO = %1").arg(codigo));
    }
    int intentos() { return demo.scalar("SELECT COUNT(*) FROM ASIENTOSENCURSO WHERE DOCUMENTO = 'REM'").toInt(); }
    // The debit of an entry of the company.
    QString debe(int codigo)
    {
        return demo.conta.valor(QStringLiteral("SELECT CAST(SUM(IMPORTEDEBE) AS VARCHAR(40)) FROM PARTIDAS WHERE CODEMPRESA = 'EMP1' AND CODIGOASIENTO = %1")
                                    .arg(codigo))
            .toString();
    }
    // The notice the last actions left to show (the slot is emptied).
    QStringList avisos()
    {
        const QString t = MensajePendienteActual().texto;
        MuestraMensaje(QString(), 0, 0);
        demo.dialogs.shown.clear();
        return t.isEmpty() ? QStringList() : QStringList{t};
    }

    ContaDemo demo;
    const QStringList vacio = avisos();
    TContextoSesion sesion{demo.db.connection(), demo.db.connection()};
    int cliente = 0;
    QDate fecha;
};

TEST_F(RemesaAsiento, ConfirmingAndSavingPostsOnceAndTheRepairOnlyClosesTheIntent)
{
    remesa(11, 0);
    const int antes = demo.asientos();
    TFrmRemRemesa* w = abre(11);
    w->estado->setCurrentIndex(w->estado->findData(2));
    EXPECT_TRUE(w->Aceptar());
    EXPECT_EQ(avisos(), QStringList());
    EXPECT_EQ(demo.asientos(), antes + 1);
    EXPECT_EQ(demo.descuadrados(), 0);
    const int codigo = asiento(11).toInt();
    ASSERT_GT(codigo, 0);

    // The next repair finds the code written by the save: it drops the intent and posts nothing.
    TAsentadorFacturas(demo.db.connection(), demo.ajustes).ReparaPendientes();
    EXPECT_EQ(intentos(), 0);
    EXPECT_EQ(demo.asientos(), antes + 1);
    EXPECT_EQ(asiento(11).toInt(), codigo);

    // Saved again without a change of state: nothing is posted; posted and not kept in step, "Asentar" is off.
    w = abre(11);
    EXPECT_FALSE(w->asentar->isEnabled());
    EXPECT_EQ(w->asiento->text(), QString::number(codigo));
    EXPECT_TRUE(w->Aceptar());
    EXPECT_EQ(demo.asientos(), antes + 1);
    EXPECT_EQ(intentos(), 0);

    // A remittance saved as pending is not posted.
    remesa(12, 0);
    w = abre(12);
    w->gastos->setText(QStringLiteral("4,00"));
    EXPECT_TRUE(w->Aceptar());
    EXPECT_TRUE(asiento(12).isNull());
    EXPECT_EQ(demo.asientos(), antes + 1);
}

TEST_F(RemesaAsiento, AsentarThenSavingKeepsOneEntryAndCancellingLeavesItToTheRepair)
{
    remesa(21, 0);
    const int antes = demo.asientos();
    TFrmRemRemesa* w = abre(21);
    w->estado->setCurrentIndex(w->estado->findData(2));
    w->asentar->click();
    EXPECT_EQ(demo.asientos(), antes + 1);
    const int codigo = w->asiento->text().toInt();
    ASSERT_GT(codigo, 0);
    EXPECT_TRUE(asiento(21).isNull()) << "stored by the save";
    // The save posts the just-confirmed remittance again: the same entry is rewritten.
    EXPECT_TRUE(w->Aceptar());
    EXPECT_EQ(avisos(), QStringList());
    EXPECT_EQ(demo.asientos(), antes + 1);
    EXPECT_EQ(asiento(21).toInt(), codigo);
    EXPECT_EQ(demo.descuadrados(), 0);

    // "Asentar" on a confirmed remittance, then "Cancelar": the entry stays in the accounting
    // database and the repair writes its code back instead of posting again.
    remesa(22, 2);
    w = abre(22);
    w->asentar->click();
    const int segundo = w->asiento->text().toInt();
    ASSERT_GT(segundo, 0);
    EXPECT_NE(segundo, codigo);
    demo.dialogs.answer(idYes);
    w->cancelar->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(asiento(22).isNull());
    EXPECT_EQ(intentos(), 1);
    EXPECT_EQ(TAsentadorFacturas(demo.db.connection(), demo.ajustes).ReparaPendientes(), 1);
    EXPECT_EQ(asiento(22).toInt(), segundo);
    EXPECT_EQ(intentos(), 0);
    EXPECT_EQ(demo.asientos(), antes + 2);
    // The batch run does not post it again either.
    TDMContaRemesas dm(demo.db.connection(), demo.ajustes);
    dm.AbreRemesas(QDate(), QDate());
    EXPECT_EQ(dm.Remesas().rowCount(), 0);

    // Not confirmed: refused.
    remesa(23, 0);
    w = abre(23);
    avisos();
    w->asentar->click();
    EXPECT_EQ(avisos(), QStringList{QStringLiteral("Sólo se pueden asentar remesas confirmadas.")});
    EXPECT_EQ(demo.asientos(), antes + 2);
}

TEST_F(RemesaAsiento, AnInterruptedPostingIsFinishedWithoutASecondEntry)
{
    remesa(31, 0);
    const int antes = demo.asientos();
    TFrmRemRemesa* w = abre(31);
    w->estado->setCurrentIndex(w->estado->findData(2));
    TAsentadorRemesas::EstableceInterrupcion([] { throw EVelmora(QStringLiteral("caída")); });
    // The save goes on without the code and says why.
    EXPECT_TRUE(w->Aceptar());
    TAsentadorRemesas::EstableceInterrupcion({});
    const QStringList a = avisos();
    ASSERT_EQ(a.size(), 1) << a.join(" | ").toStdString();
    EXPECT_EQ(a[0], QStringLiteral("Ha ocurrido un error generando el asiento de la remesa:\r\ncaída"));
    EXPECT_EQ(demo.asientos(), antes + 1) << "the entry was written";
    EXPECT_TRUE(asiento(31).isNull());
    EXPECT_EQ(intentos(), 1);

    // "Asentar" again: the repair writes the entry back first and that entry is rewritten, not doubled.
    w = abre(31);
    w->asentar->click();
    const int codigo = w->asiento->text().toInt();
    EXPECT_EQ(asiento(31).toInt(), codigo);
    EXPECT_GT(codigo, 0);
    EXPECT_EQ(demo.asientos(), antes + 1);
    EXPECT_TRUE(w->Aceptar());
    EXPECT_EQ(asiento(31).toInt(), codigo);
    TAsentadorFacturas(demo.db.connection(), demo.ajustes).ReparaPendientes();
    EXPECT_EQ(intentos(), 0);
    EXPECT_EQ(demo.asientos(), antes + 1);
    EXPECT_EQ(demo.descuadrados(), 0);
}

TEST_F(RemesaAsiento, KeptInStepAChangedTotalRewritesTheSameEntry)
{
    TAjustesEmpresa a = demo.ajustes;
    a.EmpresaContaSincronizar = true;
    sesion.EstableceEmpresa(a);
    remesa(41, 0);
    const int antes = demo.asientos();
    TFrmRemRemesa* w = abre(41);
    w->estado->setCurrentIndex(w->estado->findData(2));
    EXPECT_TRUE(w->Aceptar());
    const int codigo = asiento(41).toInt();
    ASSERT_GT(codigo, 0);
    const QString debeAntes = debe(codigo);

    // One movement leaves the posted remittance: the save posts it again over its own entry.
    w = abre(41);
    EXPECT_TRUE(w->asentar->isEnabled());
    w->DMRemRemesa().QuitaMovimiento(411);
    EXPECT_TRUE(w->Aceptar());
    EXPECT_EQ(avisos(), QStringList());
    EXPECT_EQ(asiento(41).toInt(), codigo);
    EXPECT_EQ(demo.asientos(), antes + 1);
    EXPECT_EQ(demo.descuadrados(), 0);
    EXPECT_NE(debe(codigo), debeAntes) << "the entry holds the new total";
}

TEST_F(RemesaAsiento, ANewRemittancePostedAndCancelledTakesItsEntryAlong)
{
    for (int c : {51, 52})
        demo.exec("INSERT INTO COBRO (EMPRESA, CODIGO, CONTRATIPO, CLICODIGO, MEDIOPAGO, VENCIMIENTO, IMPORTE, BANCO) "
                  "VALUES (1, :M, 'Cliente', :C, 4, :F, :I, 2)",
                  {{"M", c}, {"C", cliente}, {"F", fecha}, {"I", c == 51 ? 70 : 30}});
    const int antes = demo.asientos();
    auto* w = new TFrmRemRemesa(sesion);
    w->Nueva();
    const int codigo = w->DMRemRemesa().Remesa().Codigo;
    w->DMRemRemesa().Remesa().MedioPago = 4;
    w->DMRemRemesa().Remesa().Destino = 2;
    w->DMRemRemesa().Remesa().FechaCargo = fecha;
    w->DMRemRemesa().AsignaMovimiento(51);
    w->DMRemRemesa().AsignaMovimiento(52);
    w->DMRemRemesa().Remesa().Estado = 2;
    const int asiento = w->DMRemRemesa().AsentarRemesa();
    ASSERT_GT(asiento, 0);
    EXPECT_EQ(demo.asientos(), antes + 1);
    EXPECT_EQ(demo.descuadrados(), 0);
    // Not stored yet: a repair meanwhile keeps the intent and the entry.
    TAsentadorFacturas(demo.db.connection(), demo.ajustes).ReparaPendientes();
    EXPECT_EQ(intentos(), 1);
    EXPECT_EQ(demo.asientos(), antes + 1);

    // Cancelled: the remittance never existed, and neither does its entry.
    demo.dialogs.answer(idYes);
    w->cancelar->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(testsupport::scalar(demo.db.connection(), QStringLiteral("SELECT COUNT(*) FROM REMESA WHERE CODIGO = %1").arg(codigo)).toInt(), 0);
    EXPECT_EQ(demo.asientos(), antes);
    EXPECT_EQ(intentos(), 0);
    // The last box was the question; no warning followed it.
    EXPECT_TRUE(avisos().value(0).startsWith(QStringLiteral("Si cancela perderá los cambios")));
}

} // namespace
