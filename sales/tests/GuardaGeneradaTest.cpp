// The save of a generated invoice and how its failures are undone and told to the user.
#include <gtest/gtest.h>

#include <functional>

#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "core/tests/ScriptedDialogs.h"
#include "db/Error.h"
#include "db/RecordSet.h"
#include "sales/DModFacturas.h"
#include "testsupport/TestDatabase.h"

namespace {

// Tests compare this text and the next whole, so a change of wording in the program has to be made
// here too.
const QString kDescartados =
    QStringLiteral("Los cambios introducidos han sido descartados debido a que otro usuario ha modificado la factura.");
const QString kBloqueada = QStringLiteral("La modificación de esta factura está bloqueada por otro usuario.");

// Each test gets a fresh database holding company 1 and a session on it. The save itself is a
// lambda, so the tests choose how it ends without having to provoke a real conflict.
class GuardaGenerada : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::exec(database.connection(), QStringLiteral("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (1, 'Principal')"));
        TAjustesEmpresa empresa;
        empresa.EmpresaCodigo = 1;
        empresa.EmpresaClientesEmpresa = 1;
        sesion.EstableceEmpresa(empresa);
    }

    testsupport::TestDatabase database;
    TContextoSesion sesion{database.connection(), database.connection()};
    ScriptedDialogs dialogs;
};

TEST_F(GuardaGenerada, SortsEachOutcome)
{
    // Carries both codes at once, so the flags alone decide its reading: with ConflictoComoCambio
    // it is told as a change by another user, without it as a lock.
    const db::Error lockConUpdate(QStringLiteral("lock"), {db::codes::kLockConflict, db::codes::kUpdateConflict});
    // One row per way a save can end: the save to run, the flags, then the expected return value,
    // number of undo calls and texts shown.
    struct Caso {
        const char* nombre;
        std::function<bool()> guarda;
        TAvisosGuardado avisos;
        bool resultado;
        int deshechos;
        QStringList mostrados;
    } casos[] = {
        {"saved", [] { return true; }, {}, true, 0, {}},
        {"not saved, nothing thrown", [] { return false; }, {}, false, 0, {}},
        // A rule that refuses without text has told the user already: no empty box after it.
        {"silent refusal", []() -> bool { throw db::Refused(); }, {}, false, 1, {}},
        {"refusal", []() -> bool { throw db::Refused(QStringLiteral("Falta el cliente.")); }, {}, false, 1,
         {QStringLiteral("Falta el cliente.")}},
        {"deadlock", []() -> bool { throw db::Error(QStringLiteral("dl"), {db::codes::kDeadlock, db::codes::kUpdateConflict}); },
         {}, false, 1, {kDescartados}},
        {"lock conflict read as a change",
         [lockConUpdate]() -> bool { throw lockConUpdate; }, {.ConflictoComoCambio = true, .BloqueoInmediato = true}, false, 1,
         {kDescartados}},
        {"lock conflict", [lockConUpdate]() -> bool { throw lockConUpdate; }, {.BloqueoInmediato = true}, false, 1, {kBloqueada}},
        {"other error", []() -> bool { throw db::Error(QStringLiteral("disco lleno"), {335544344}); }, {}, false, 1,
         {QStringLiteral("Ha ocurrido un error:\r\ndisco lleno")}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        TDMFacturas dm(sesion);
        dialogs.shown.clear();
        int deshechos = 0;
        // The undo is expected once for each save that throws and not at all for one that merely
        // returns false.
        EXPECT_EQ(dm.GuardaGenerada(c.guarda, [&deshechos] { ++deshechos; }, c.avisos), c.resultado);
        EXPECT_EQ(deshechos, c.deshechos);
        EXPECT_EQ(dialogs.texts(), c.mostrados);
    }
}

TEST_F(GuardaGenerada, LockWarningWaitsForTheLoopUnlessAskedAtOnce)
{
    TDMFacturas dm(sesion);
    dialogs.shown.clear();
    // No flags are passed here, unlike the "lock conflict" row above with BloqueoInmediato. The
    // same text must then be left as the pending message, with no dialog opened.
    EXPECT_FALSE(dm.GuardaGenerada([]() -> bool { throw db::Error(QStringLiteral("lock"), {db::codes::kLockConflict}); }, [] {}));
    EXPECT_TRUE(dialogs.texts().isEmpty());
    EXPECT_EQ(MensajePendienteActual().texto, kBloqueada);
}

} // namespace
