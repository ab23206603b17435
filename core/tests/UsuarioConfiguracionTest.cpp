/*
 * Checks that grid layouts and saved views belong to one user in one company. A single
 * TDmUsuarioConfiguracion is used throughout while the user and company of its session are
 * switched, so its calls must follow the session's current values.
 */
#include <gtest/gtest.h>

#include "core/ContextoSesion.h"
#include "core/UsuarioConfiguracion.h"
#include "core/tests/ScriptedDialogs.h"
#include "testsupport/TestDatabase.h"

using testsupport::TestDatabase;

TEST(UsuarioConfiguracion, LayoutsAndViewsArePerUserAndCompany)
{
    TestDatabase database{TestDatabase::Transportes};
    TContextoSesion s(database.connection(), database.connection());
    TAjustesEmpresa e;
    e.EmpresaCodigo = 1;
    s.EstableceEmpresa(e);
    s.Usuario = 7;
    TDmUsuarioConfiguracion dm(s);
    const QString grid = QStringLiteral("frmVehiculosPrincipal.cxvwVehiculos");
    // The length is explicit because the data contains a zero byte, where a plain literal would be
    // cut: 2 bytes, 6 letters and 1 more byte make 9.
    const QByteArray capa1("\x00\x01layout\xff", 9), capa2("otra");
    EXPECT_TRUE(dm.EstadoGrid(grid).isEmpty());
    dm.ActualizaGrid(grid, capa1);
    EXPECT_EQ(dm.EstadoGrid(grid), capa1);
    dm.ActualizaGrid(grid, capa2);
    EXPECT_EQ(dm.EstadoGrid(grid), capa2) << "the row is updated, not duplicated";

    // A view number of 0 creates a view and returns its new number; passing v1 further down
    // rewrites that view and returns v1 again.
    const int v1 = dm.UsuarioGridView(grid, capa1, QByteArray("filtro 1"), 0, QStringLiteral("Mis camiones"));
    const int v2 = dm.UsuarioGridView(grid, capa2, QByteArray("filtro 2"), 0, QStringLiteral("Remolques"));
    EXPECT_EQ(v2, v1 + 1);
    EXPECT_EQ(dm.FilterView(grid, v2), QByteArray("filtro 2"));
    EXPECT_EQ(dm.UsuarioGridView(grid, capa2, QByteArray("filtro 1b"), v1), v1);
    EXPECT_EQ(dm.EstadoView(grid, v1), capa2);
    EXPECT_EQ(dm.FilterView(grid, v1), QByteArray("filtro 1b"));

    // Another user, and the same user in another company, see nothing of it.
    struct Caso { int usuario, empresa; };
    // Each case changes one half of the key: user 8 in company 1, then user 7 in company 2.
    for (const Caso& c : {Caso{8, 1}, Caso{7, 2}}) {
        s.Usuario = c.usuario;
        e.EmpresaCodigo = c.empresa;
        s.EstableceEmpresa(e);
        EXPECT_TRUE(dm.EstadoGrid(grid).isEmpty());
        EXPECT_TRUE(dm.EstadoView(grid, v1).isEmpty());
        // Saving over another owner's view reports false. The deletion that follows must leave it
        // alone, which is checked after returning to user 7 and company 1.
        EXPECT_FALSE(dm.GuardaGridView(grid, capa1, capa1, v1));
        dm.EliminaGridView(v1);
    }
    s.Usuario = 7;
    e.EmpresaCodigo = 1;
    s.EstableceEmpresa(e);
    EXPECT_EQ(dm.EstadoView(grid, v1), capa2) << "nobody else deletes the user's view";
    dm.EliminaGridView(v1);
    EXPECT_TRUE(dm.EstadoView(grid, v1).isEmpty());
    EXPECT_EQ(dm.FilterView(grid, v2), QByteArray("filtro 2"));
}
