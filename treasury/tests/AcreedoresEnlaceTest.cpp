// Debit sub-accounts of creditors checked against the year's sub-accounts of the linked
// accounting company, through the built libledgrid.so and a real accounting database.
#include <gtest/gtest.h>
#include <QDate>
#include <QLocale>

#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/tests/ScriptedDialogs.h"
#include "db/Query.h"
#include "db/RecordSet.h"
#include "db/Transaction.h"
#include "ledgrid/tests/EntornoContable.h"
#include "masterdata/EnlaceContable.h"
#include "testsupport/TestDatabase.h"
#include "treasury/Acreedores.h"
#include "base/Reloj.h"

using namespace treasury;
using masterdata::TLedgrid;

namespace {

class AcreedoresEnlace : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The environment variable, the library path and the default locale belong to the whole
        // process, so TearDown restores them; otherwise later tests would run against this
        // fixture's accounting folder.
        qputenv("VELMORA_ETC", contabilidad.carpeta().toLocal8Bit());
        TLedgrid::EstableceRuta(QStringLiteral(LEDGRID_SO));
        testsupport::exec(database.connection(), QStringLiteral("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (1, 'Principal')"));
        ajustes = LeeAjustesEmpresa(database.connection(), 1);
        ajustes.EmpresaAbreviatura = QStringLiteral("EMP1");
        sesion.EstableceEmpresa(ajustes);
        // The default locale is saved before it is changed. The tests type shortcuts such as
        // "621.1", which need the dot as separator whatever the machine's own locale is.
        anterior_ = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); // "." as separator
    }
    void TearDown() override
    {
        QLocale::setDefault(anterior_);
        TLedgrid::EstableceRuta(QString());
        qunsetenv("VELMORA_ETC");
    }
    // Adds a year to the accounting company EMP1. nivel is the number of digits of its
    // sub-accounts, so the codes passed must have that length.
    void ejercicio(int ano, int nivel, const QStringList& subcuentas)
    {
        contabilidad.ejecuta(QStringLiteral("INSERT INTO EJERCICIOS (CODEMPRESA, EJERCICIO, CERRADO, NIVELDESGLOSE) VALUES ('EMP1', %1, 0, %2)")
                                 .arg(ano)
                                 .arg(nivel));
        // The sub-accounts share one transaction and must be committed before the link reads them,
        // as another connection would not see uncommitted rows.
        db::Transaction t(contabilidad.conexion());
        db::Query q(t, QStringLiteral("INSERT INTO SUBCUENTAS (CODEMPRESA, EJERCICIO, CODIGO, DESCRIPCION) VALUES ('EMP1', :A, :C, :D)"));
        for (const QString& c : subcuentas)
            q.bind(QStringLiteral("A"), ano).bind(QStringLiteral("C"), c).bind(QStringLiteral("D"), QStringLiteral("Gastos ñ ") + c).execute();
        t.commit();
    }
    // Types a debit sub-account on a new creditor and posts it; true when it was accepted.
    bool anota(TDMAcreedores& dm, const QString& tecleado)
    {
        // A refused row is cancelled so that it cannot block the next attempt or be saved with the
        // creditor. An accepted row stays current, which lets the caller read the code it was
        // expanded to.
        dm.Cuentas().append();
        dm.Cuentas().setText(QStringLiteral("CUENTA"), tecleado);
        const bool ok = dm.GuardarCuentaContable();
        if (!ok) dm.Cuentas().cancel();
        return ok;
    }

    EntornoContable contabilidad;
    testsupport::TestDatabase database;
    TContextoSesion sesion{database.connection(), database.connection()};
    TAjustesEmpresa ajustes;
    ScriptedDialogs dialogs;
    QLocale anterior_;
};

const QString kNoExiste = QStringLiteral("La subcuenta deudora indicada no existe en el ejercicio actual.");

} // namespace

TEST_F(AcreedoresEnlace, DebitSubaccountsMustExistInTheCurrentYear)
{
    // The two years have different levels and no code in common, so each check below shows which
    // year was used.
    const int ano = reloj::hoy().year();
    ejercicio(ano - 1, 8, {QStringLiteral("62900001")});
    ejercicio(ano, 9, {QStringLiteral("621000001"), QStringLiteral("628000003")});
    TDMAcreedores dm(sesion);
    dm.RefrescaDatosContables();
    ASSERT_TRUE(dialogs.shown.isEmpty()) << dialogs.texts().join(" | ").toStdString();
    EXPECT_EQ(dm.ContaNivelDesglose, 9);
    ASSERT_TRUE(dm.SubcuentasCargadas);
    dm.Nuevo();
    dm.Acreedor().setValue(QStringLiteral("NOMBRE"), QStringLiteral("Gestoría"));
    // The dot is filled with zeros up to the level: 621 and 1 at nine digits need five zeros,
    // giving 621000001.
    EXPECT_TRUE(anota(dm, QStringLiteral("621.1")));
    EXPECT_EQ(dm.Cuentas().asString(QStringLiteral("CUENTA")), QStringLiteral("621000001"));
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.texts().join(" | ").toStdString();
    struct Caso {
        const char* tecleado;
        const char* porque;
    };
    // At nine digits 62.9 becomes 620000009 and 629.1 becomes 629000001; neither is in the list.
    // Last year's 62900001 has eight digits and does not help. 4300000001 has ten digits and no
    // dot to expand.
    for (const Caso& c : {Caso{"62.9", "not in the year"}, Caso{"629.1", "only in the previous year"},
                          Caso{"4300000001", "longer than the level"}}) {
        dialogs.shown.clear();
        EXPECT_FALSE(anota(dm, QString::fromLatin1(c.tecleado))) << c.porque;
        ASSERT_FALSE(dialogs.shown.isEmpty()) << c.porque;
        EXPECT_EQ(dialogs.shown.last().text, kNoExiste) << c.porque;
    }
    // A valid code after three refusals. The saved list must hold just the two accepted codes,
    // which also proves that the refused rows were dropped.
    EXPECT_TRUE(anota(dm, QStringLiteral("628.3")));
    ASSERT_TRUE(dm.GuardarAcreedor()) << dialogs.texts().join(" | ").toStdString();
    EXPECT_EQ(testsupport::scalar(database.connection(),
                                  QStringLiteral("SELECT LIST(CUENTA, ',') FROM (SELECT CUENTA FROM PROVEEDORESCUENTASCONTABLES "
                                                 "WHERE EMPRESA = 1 ORDER BY CODIGO)"))
                  .toString(),
              QStringLiteral("621000001,628000003"));
}

TEST_F(AcreedoresEnlace, WithoutTheCurrentYearThePreviousYearsSubaccountsCount)
{
    // Without the current year both the list and the level come from the previous one: 629.1 fills
    // to eight digits as 62900001, which exists, while 621.1 becomes 62100001, which does not.
    ejercicio(reloj::hoy().year() - 1, 8, {QStringLiteral("62900001")});
    TDMAcreedores dm(sesion);
    dm.RefrescaDatosContables();
    EXPECT_EQ(dm.ContaNivelDesglose, 8);
    EXPECT_EQ(dm.Subcuentas, QSet<QString>{QStringLiteral("62900001")});
    dm.Nuevo();
    EXPECT_TRUE(anota(dm, QStringLiteral("629.1")));
    EXPECT_FALSE(anota(dm, QStringLiteral("621.1")));
}

TEST_F(AcreedoresEnlace, AYearWithManySubaccountsLoadsWhole)
{
    // Far more than the first buffer the link offers the library.
    QStringList muchas;
    // The counter is padded to seven digits after "62", giving 620000001 to 620003000. The codes
    // have nine digits and ascend, so the last one generated is also the highest.
    for (int i = 1; i <= 3000; ++i) muchas << QStringLiteral("62%1").arg(i, 7, 10, QLatin1Char('0'));
    ejercicio(reloj::hoy().year(), 9, muchas);
    TLedgrid enlace;
    enlace.Empresa = QStringLiteral("EMP1");
    enlace.Ejercicio = reloj::hoy().year();
    const auto subcuentas = enlace.DataSetSubcuentas();
    ASSERT_EQ(subcuentas.size(), muchas.size());
    // Checking the last entry as well as the count shows that the end of the list arrived intact,
    // including the non-ASCII letter in its description.
    EXPECT_EQ(subcuentas.last().first, muchas.last());
    EXPECT_EQ(subcuentas.last().second, QStringLiteral("Gastos ñ ") + muchas.last());
    TDMAcreedores dm(sesion);
    dm.RefrescaDatosContables();
    EXPECT_EQ(dm.Subcuentas.size(), muchas.size());
}

TEST_F(AcreedoresEnlace, NothingKnownThereKeepsTheCheckOff)
{
    // EMP1 only has 2024 there; another abbreviation is not there at all.
    for (const char* abreviatura : {"EMP1", "OTRA"}) {
        ajustes.EmpresaAbreviatura = QString::fromLatin1(abreviatura);
        sesion.EstableceEmpresa(ajustes);
        TDMAcreedores dm(sesion);
        dm.RefrescaDatosContables();
        EXPECT_FALSE(dm.SubcuentasCargadas) << abreviatura;
        EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.texts().join(" | ").toStdString();
        // The refresh above stays silent; the notice that the check was impossible comes when an
        // account is posted.
        dm.Nuevo();
        EXPECT_TRUE(anota(dm, QStringLiteral("621.1"))) << "posted unchecked after the notice";
        EXPECT_TRUE(dialogs.texts().join("|").contains(QStringLiteral("no se ha podido comprobar"))) << abreviatura;
        dialogs.shown.clear();
    }
    // A list already loaded stays when a later refresh finds nothing.
    ajustes.EmpresaAbreviatura = QStringLiteral("EMP1");
    sesion.EstableceEmpresa(ajustes);
    // The list is loaded first under an abbreviation that has the year, and the session then
    // switches to one that is unknown there.
    ejercicio(reloj::hoy().year(), 9, {QStringLiteral("621000001")});
    TDMAcreedores dm(sesion);
    dm.RefrescaDatosContables();
    ASSERT_TRUE(dm.SubcuentasCargadas);
    ajustes.EmpresaAbreviatura = QStringLiteral("OTRA");
    sesion.EstableceEmpresa(ajustes);
    dm.RefrescaDatosContables();
    // The failed refresh must keep the list and its level together: codes of nine digits would no
    // longer match if the level alone were reset.
    EXPECT_TRUE(dm.SubcuentasCargadas);
    EXPECT_EQ(dm.ContaNivelDesglose, 9);
}
