/*
 * Checks how notices and questions reach the user: which wait for the event loop, which open at
 * once, and with what icon, buttons and beep. A deferred notice is held as pending text until
 * events are processed, when an installed FiltroMensajesDiferidos lets it reach ScriptedDialogs,
 * which records the box and supplies its answer. Tests of deferred notices therefore raise them
 * first, pump the loop, and only then read the record. The fixture keeps the filter on qApp, while
 * the MensajesSinVentana tests start without one.
 */
#include <QCoreApplication>
#include <gtest/gtest.h>

#include "base/Excepciones.h"
#include "core/Mensajes.h"
#include "core/tests/ScriptedDialogs.h"

namespace {

// The application loop with the main window's hook installed.
class MensajesTest : public ::testing::Test {
protected:
    void SetUp() override { qApp->installEventFilter(&filtro); }
    void TearDown() override
    {
        // Pumped while the filter and the dialogs still exist, so a notice left pending by one
        // test is not carried into the next.
        QCoreApplication::processEvents();
        qApp->removeEventFilter(&filtro);
    }
    void loop() { QCoreApplication::processEvents(); }

    FiltroMensajesDiferidos filtro;
    // Installs itself as the dialogs in its constructor and uninstalls in its destructor, so each
    // test starts with an empty record and empty answer queues.
    ScriptedDialogs dialogs;
};

} // namespace

TEST_F(MensajesTest, DeferredNoticeShowsAfterTheHandlerReturns)
{
    MensajeAviso(QStringLiteral("Falta el cliente"));
    EXPECT_TRUE(dialogs.shown.isEmpty()) << "the caller must run on before the box";
    loop();
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("Falta el cliente"));
    EXPECT_EQ(dialogs.shown[0].icon(), mbIconWarning);
    EXPECT_EQ(dialogs.shown[0].buttons(), mbOK);
}

TEST_F(MensajesTest, LastDeferredNoticeWinsAndShowsOnce)
{
    MensajeError(QStringLiteral("primero"));
    MensajeError(QStringLiteral("segundo"));
    loop();
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("segundo")});
    EXPECT_EQ(dialogs.beeps, 1);
}

TEST_F(MensajesTest, QuestionAfterDeferredNoticeHidesTheNotice)
{
    MensajeInformacion(QStringLiteral("aviso diferido"));
    // The question needs its answer now, so it opens without the loop; with no answer queued, the
    // default first button replies, which counts as yes.
    EXPECT_TRUE(MensajePregunta(QStringLiteral("¿Continuar?")));
    loop();
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("¿Continuar?")});
}

TEST_F(MensajesTest, IconAndButtonsArgumentsAsPassed)
{
    // icon 0, buttons 16: at once, error icon, no beep.
    EXPECT_EQ(MuestraMensajeDiferido(QStringLiteral("a"), 0, 16), idOK);
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].icon(), mbIconError);
    EXPECT_EQ(dialogs.beeps, 0);
    // icon 16, buttons 0: deferred, with the beep.
    EXPECT_EQ(MuestraMensajeDiferido(QStringLiteral("b"), 16, 0), 0);
    EXPECT_EQ(dialogs.shown.size(), 1);
    loop();
    ASSERT_EQ(dialogs.shown.size(), 2);
    EXPECT_EQ(dialogs.beeps, 1);
}

TEST_F(MensajesTest, DefaultButtonOfQuestions)
{
    EXPECT_FALSE(MensajePregunta(QStringLiteral("¿Borrar?"), 2)) << "Enter answers No";
    EXPECT_EQ(dialogs.shown.last().defaultButton(), 2);
    EXPECT_TRUE(MensajePregunta(QStringLiteral("¿Seguir?")));
    // A queued answer takes precedence over the default button, which would otherwise reply as
    // Enter does.
    dialogs.answer(idCancel);
    EXPECT_FALSE(MensajeConfirmacion(QStringLiteral("¿Aceptar?")));
    EXPECT_EQ(dialogs.shown.last().buttons(), mbOKCancel);
    dialogs.answer(idRetry);
    EXPECT_TRUE(MensajeReintentar(QStringLiteral("¿Reintentar?"), 3));
    EXPECT_EQ(dialogs.shown.last().defaultButton(), 3);
}

TEST_F(MensajesTest, ImmediateNoticesShowAtOnce)
{
    MensajeError(QStringLiteral("ya"), true);
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].icon(), mbIconError);
    loop();
    EXPECT_EQ(dialogs.shown.size(), 1) << "an immediate box is not repeated by the loop";
}

TEST_F(MensajesTest, LanzaAviso)
{
    try {
        LanzaAviso(QStringLiteral("No hay datos"), true);
    } catch (const EVelmora& e) {
        EXPECT_EQ(e.message(), QStringLiteral("No hay datos"));
    }
    EXPECT_TRUE(dialogs.shown.isEmpty());
    EXPECT_THROW(LanzaAviso(QStringLiteral("Silencio"), false, true), EAbort);
    // The text is recorded without pumping the loop: the box opened before EAbort was thrown.
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("Silencio")});
}

TEST_F(MensajesTest, MensajeConCasilla)
{
    EXPECT_FALSE(MensajeConCasilla(1, QString(), QStringLiteral("detalle")));
    ASSERT_EQ(dialogs.checkBoxes.size(), 1);
    EXPECT_EQ(dialogs.checkBoxes[0].text.trimmed(), QStringLiteral("Aviso:"));
    // Short texts are padded to 100 characters: "Aviso:" has 6, so 94 are blanks. The
    // 150-character text below keeps its length.
    EXPECT_EQ(dialogs.checkBoxes[0].text.size(), 100);
    dialogs.checkNext(true);
    EXPECT_TRUE(MensajeConCasilla(2, QString(150, QLatin1Char('x')), QString(), QStringLiteral("Autorizar")));
    EXPECT_EQ(dialogs.checkBoxes[1].text.size(), 150);
}

TEST(MensajesSinVentana, DeferredNoticeWithoutMainWindowIsNeverShown)
{
    ScriptedDialogs dialogs;
    MensajeAviso(QStringLiteral("nadie lo verá"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialogs.shown.isEmpty());
    EXPECT_EQ(MensajePendienteActual().texto, QStringLiteral("nadie lo verá"));
}

TEST(MensajesSinVentana, LaterNoticesStillReachTheMainWindow)
{
    ScriptedDialogs dialogs;
    MensajeAviso(QStringLiteral("antes de la ventana"));
    QCoreApplication::processEvents();
    // The first notice's events were already processed with no filter to show it. That must not
    // block later notices, and its old text must not appear beside the new one.
    FiltroMensajesDiferidos filtro;
    qApp->installEventFilter(&filtro);
    MensajeAviso(QStringLiteral("con la ventana"));
    QCoreApplication::processEvents();
    qApp->removeEventFilter(&filtro);
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("con la ventana")});
}

// A notice raised in an owner's scope is the owner's: shown from its box, gone with it; outside
// the scope notices go to the application's box as before.
TEST_F(MensajesTest, ANoticeGoesWithItsOwner)
{
    // On the heap, so that it can be destroyed between raising the notice and running the loop.
    auto* dueno = new QObject;
    {
        const TAmbitoMensajes ambito(dueno);
        MensajeAviso(QStringLiteral("del dueño"));
        EXPECT_EQ(MensajePendienteActual().texto, QStringLiteral("del dueño"));
    }
    delete dueno;
    loop();
    EXPECT_TRUE(dialogs.shown.isEmpty()) << "the owner took its notice";

    QObject otro;
    {
        const TAmbitoMensajes ambito(&otro);
        MensajeAviso(QStringLiteral("uno"));
        {
            // A null owner diverts notices to the application's box until this inner scope ends;
            // then otro is current again, so "dos" replaces "uno" but keeps its earlier turn.
            const TAmbitoMensajes dentro(nullptr);
            MensajeAviso(QStringLiteral("de la aplicación"));
        }
        MensajeAviso(QStringLiteral("dos"));
    }
    loop();
    EXPECT_EQ(dialogs.texts(), (QStringList{QStringLiteral("dos"), QStringLiteral("de la aplicación")}))
        << "each box shows its own last notice, in the order they were raised first";
}
