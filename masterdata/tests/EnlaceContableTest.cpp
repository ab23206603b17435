// Sub-accounts of carriers expanded to the length of the linked accounting company, through the
// built libledgrid.so and a real accounting database.
#include <gtest/gtest.h>
#include <QDate>

#include "core/ContextoSesion.h"
#include "core/tests/ScriptedDialogs.h"
#include "db/RecordSet.h"
#include "ledgrid/tests/EntornoContable.h"
#include "masterdata/EnlaceContable.h"
#include "masterdata/Transportistas.h"
#include "testsupport/TestDatabase.h"
#include "base/Reloj.h"

using namespace masterdata;

namespace {

// Gives each test a company 1 whose accounting code is EMP1, with the library pointed at this
// fixture's own accounting folder. A test that needs a year inserts it with ejercicio before it
// builds TDMTransportistas, then reads the length found and types codes through tecleado. The
// session takes its connections from database, so database must stay declared before it.
class EnlaceContable : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The library reads its settings folder from the environment.
        qputenv("VELMORA_ETC", contabilidad.carpeta().toLocal8Bit());
        // The path belongs to the class and not to one object, so it would outlive the test;
        // TearDown clears it again.
        TLedgrid::EstableceRuta(QStringLiteral(LEDGRID_SO));
        testsupport::exec(database.connection(), QStringLiteral("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (1, 'Principal')"));
        // The row just inserted has only a code and a name, so the accounting code is put on the
        // settings afterwards. It has to equal the CODEMPRESA that ejercicio writes, or no year is
        // found.
        ajustes = LeeAjustesEmpresa(database.connection(), 1);
        ajustes.EmpresaAbreviatura = QStringLiteral("EMP1");
        sesion.EstableceEmpresa(ajustes);
    }
    void TearDown() override
    {
        TLedgrid::EstableceRuta(QString());
        qunsetenv("VELMORA_ETC");
    }
    // Adds a year to EMP1, whatever company the session has at that moment.
    void ejercicio(int ano, int nivel)
    {
        contabilidad.ejecuta(QStringLiteral("INSERT INTO EJERCICIOS (CODEMPRESA, EJERCICIO, CERRADO, NIVELDESGLOSE) VALUES ('EMP1', %1, 0, %2)")
                                 .arg(ano)
                                 .arg(nivel));
    }
    // Reads the field back after setText, so the result is the expanded code and not the text
    // passed in. The tests call Nuevo first to have a record to type into.
    QString tecleado(TDMTransportistas& dm, const QString& texto)
    {
        dm.Transportista().setText(QStringLiteral("SUBCUENTA"), texto);
        return dm.Transportista().value(QStringLiteral("SUBCUENTA")).toString();
    }

    EntornoContable contabilidad;
    testsupport::TestDatabase database;
    TContextoSesion sesion{database.connection(), database.connection()};
    TAjustesEmpresa ajustes;
    ScriptedDialogs dialogs;
};

} // namespace

TEST_F(EnlaceContable, TheCurrentYearsLengthExpandsATypedSubaccount)
{
    const int ano = reloj::hoy().year();
    // Two years with different lengths: getting 10 and not 8 shows that the current year goes
    // before the previous one.
    ejercicio(ano - 1, 8);
    ejercicio(ano, 10);
    TDMTransportistas dm(sesion);
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.texts().join(" | ").toStdString();
    EXPECT_EQ(dm.ContaNivelDesglose(), 10);
    dm.Nuevo();
    // The comma stands for the missing zeros: 40, six zeros and 12 make the ten digits.
    EXPECT_EQ(tecleado(dm, "40,12"), "4000000012");
    EXPECT_EQ(tecleado(dm, "4000000001"), "4000000001") << "already complete";
    EXPECT_EQ(tecleado(dm, ",5"), ",5") << "a leading separator is no abbreviation";
    EXPECT_TRUE(dm.Transportista().value(QStringLiteral("SUBCUENTA")).isValid());
    // Blanks alone store null, unlike the leading comma above, which stays as text.
    dm.Transportista().setText(QStringLiteral("SUBCUENTA"), QStringLiteral("   "));
    EXPECT_TRUE(dm.Transportista().isNull(QStringLiteral("SUBCUENTA")));
}

TEST_F(EnlaceContable, WithoutTheCurrentYearThePreviousOneCounts)
{
    ejercicio(reloj::hoy().year() - 1, 8);
    TDMTransportistas dm(sesion);
    EXPECT_EQ(dm.ContaNivelDesglose(), 8);
    dm.Nuevo();
    // With length 8 the comma becomes five zeros between 43 and 1.
    EXPECT_EQ(tecleado(dm, "43,1"), "43000001");
}

TEST_F(EnlaceContable, ACompanyOrYearUnknownThereLeavesTheCodeAsTyped)
{
    // EMP1 only has 2024 in the accounting database.
    {
        TDMTransportistas dm(sesion);
        EXPECT_EQ(dm.ContaNivelDesglose(), 0);
    }
    // The year added next is for EMP1, so its length of 9 must not reach a session whose company
    // is OTRA.
    ajustes.EmpresaAbreviatura = QStringLiteral("OTRA");
    sesion.EstableceEmpresa(ajustes);
    ejercicio(reloj::hoy().year(), 9);
    TDMTransportistas dm(sesion);
    EXPECT_EQ(dm.ContaNivelDesglose(), 0);
    dm.Nuevo();
    // Length 0 means there is nothing to fill up to: no zeros go in, and the comma is still
    // dropped.
    EXPECT_EQ(tecleado(dm, "43,1"), "431");
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.texts().join(" | ").toStdString();
}

TEST_F(EnlaceContable, AMissingLibraryIsNotInstalled)
{
    TLedgrid::EstableceRuta(QStringLiteral("/nonexistent/libledgrid.so"));
    TLedgrid enlace;
    EXPECT_FALSE(enlace.Instalado());
    EXPECT_EQ(NivelDesgloseEnlace(QStringLiteral("EMP1")), 0);
    // A new object is built after the path changes; the first one was built while the path led
    // nowhere.
    TLedgrid::EstableceRuta(QStringLiteral(LEDGRID_SO));
    TLedgrid cargado;
    EXPECT_TRUE(cargado.Instalado());
}
