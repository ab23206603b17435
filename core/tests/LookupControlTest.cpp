/*
 * Checks that a lookup control keeps showing the right name for a customer's payment term while
 * the shared lookup behind it changes. A record set supplies the code, a binder joins it to the
 * control, and the control finds the name in the query owned by TDMPrincipal. The test changes one
 * side at a time, the code or the lookup's contents, and expects the text to follow without
 * binding again.
 */
#include <QFileInfo>
#include <gtest/gtest.h>

#include "core/Configuracion.h"
#include "core/DModPrincipal.h"
#include "core/tests/ConfiguracionPrueba.h"
#include "core/tests/ScriptedDialogs.h"
#include "db/Query.h"
#include "db/RecordSet.h"
#include "db/Transaction.h"
#include "testsupport/TestDatabase.h"
#include "widgets/FieldBinder.h"
#include "widgets/LookupBinding.h"
#include "widgets/VelEditComboButton.h"

#include <QComboBox>

// Declared in QString's own namespace because GoogleTest finds PrintTo by argument-dependent
// lookup. Failed comparisons then show the text in quotes.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

using testsupport::TestDatabase;

namespace {


} // namespace

// A customer's payment term picked from the shared payment-terms lookup: the name follows the
// lookup when it is reopened after a change of its table and when the company changes.
TEST(LookupControlOverSharedLookups, NameFollowsTheLookupAcrossRefreshesAndCompanies)
{
    TestDatabase database{TestDatabase::Transportes};
    db::Connection& c = database.connection();
    testsupport::exec(c, QStringLiteral("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (1, 'Transportes Uno')"));
    testsupport::exec(c, QStringLiteral("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (2, 'Filial')"));
    testsupport::exec(c, QStringLiteral("INSERT INTO FORMAPAGO (EMPRESA, CODIGO, NOMBRE) VALUES (1, 30, '30 días')"));
    testsupport::exec(c, QStringLiteral("INSERT INTO FORMAPAGO (EMPRESA, CODIGO, NOMBRE) VALUES (1, 1, 'Contado')"));
    testsupport::exec(c, QStringLiteral("INSERT INTO FORMAPAGO (EMPRESA, CODIGO, NOMBRE) VALUES (2, 60, '60 días')"));
    testsupport::exec(c, QStringLiteral("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE, CODFORMAPAGO) VALUES (1, 7, 'Cliente 7', 30)"));

    // Created before the connection is tried, so any message Conecta raises is captured and can be
    // shown with the failure.
    ScriptedDialogs dialogs;
    TDMPrincipal dm;
    TConfiguracionBD cfg = ConfiguracionPrueba(database.params());
    ASSERT_TRUE(dm.Conecta(cfg)) << dialogs.texts().join('|').toStdString();
    dm.AbreEmpresa(1);

    db::RecordSet clientes;
    clientes.setSelectSql(QStringLiteral("SELECT EMPRESA, CODIGO, NOMBRE, CODFORMAPAGO FROM CLIENTES ORDER BY CODIGO"));
    clientes.setUpdateTable(QStringLiteral("CLIENTES"), {QStringLiteral("EMPRESA"), QStringLiteral("CODIGO")});
    clientes.setCachedUpdates(true);
    clientes.open(c);
    widgets::FieldBinder binder(&clientes);
    widgets::TVelEditComboButton formaPago;
    // The first name is the column matched against the code, the second the one shown: 30 is found
    // as CODIGO and displayed as "30 días".
    formaPago.SetLookup(&dm.Consulta(TConsulta::FormasDePago), QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"));
    widgets::bindLookup(binder, &clientes, &formaPago, QStringLiteral("CODFORMAPAGO"));
    EXPECT_EQ(formaPago.Value(), QStringLiteral("30"));
    EXPECT_EQ(formaPago.Text(), QStringLiteral("30 días"));

    // A term created after the lookup was read: no name until the lookup is read again.
    clientes.setValue(QStringLiteral("CODFORMAPAGO"), 45);
    // No row of the lookup has code 45, so the text is empty instead of keeping the previous name.
    EXPECT_EQ(formaPago.Text(), QString());
    testsupport::exec(c, QStringLiteral("INSERT INTO FORMAPAGO (EMPRESA, CODIGO, NOMBRE) VALUES (1, 45, '45 días')"));
    // Rereads the lookups by table name. The customer's code is not set again, so the new name can
    // only come from the refresh reaching the control.
    dm.RefrescaTabla(QStringLiteral("FORMAPAGO"));
    EXPECT_EQ(formaPago.Text(), QStringLiteral("45 días"));
    EXPECT_EQ(formaPago.Combo()->currentText(), QStringLiteral("45 días"));

    // Another company's lookup holds other terms.
    dm.AbreEmpresa(2);
    // The code is still 45, but company 2 only has term 60, so the name disappears until a code of
    // that company is set.
    EXPECT_EQ(formaPago.Text(), QString());
    clientes.setValue(QStringLiteral("CODFORMAPAGO"), 60);
    EXPECT_EQ(formaPago.Text(), QStringLiteral("60 días"));
    EXPECT_EQ(formaPago.Value(), QStringLiteral("60"));
}
