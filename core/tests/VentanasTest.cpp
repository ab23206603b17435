/*
 * Tests the splash screen and the main window. The splash takes its time from a function passed
 * in, so the tests set the elapsed time by hand, although its Timer still runs in real time. The
 * main window tests cover reuse of child windows, notices held back until events are processed, an
 * unreadable settings file, and the database shown in the bottom band. They point XDG_CONFIG_HOME
 * to a temporary place before creating the window.
 */
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "core/Configuracion.h"
#include "core/DModPrincipal.h"
#include "core/Mensajes.h"
#include "core/Registro.h"
#include "core/tests/ScriptedDialogs.h"
#include "core/ui/Principal.h"
#include "core/ui/Splash.h"
#include "core/ui/UtilidadesVentanas.h"
#include "platform/Version.h"
#include "testsupport/TestDatabase.h"

namespace {
// Counts its constructions, so a test can tell a reused child window from a second one. Its
// Q_OBJECT, being in a source file, is why the .moc file is included at the end.
class Lista : public QWidget {
    Q_OBJECT
public:
    Lista() { ++creadas; }
    static inline int creadas = 0;
};
}

TEST(Splash, VersionTaskAndTimer)
{
    qint64 ahora = 1000;
    TFrmSplash splash(nullptr, [&] { return ahora; });
    splash.show();
    EXPECT_EQ(splash.size(), QSize(530, 335));
    EXPECT_EQ(splash.LblVersion->text(), QStringLiteral("Versión ") + platform::programVersion());
    splash.MuestraTarea(QStringLiteral("Comprobando conexión al servidor"));
    EXPECT_EQ(splash.LblTarea->text(), QStringLiteral("Comprobando conexión al servidor"));
    splash.MuestraTarea(QString());
    EXPECT_TRUE(splash.LblTarea->text().isEmpty());
    // After the forms are created the splash waits for one tick and closes on it.
    ahora += 2990;
    // 2990 of the 3000 ms have passed on the test's clock, so the splash has about 10 ms left and
    // FinCreandoForms returns with it already closed.
    splash.CreandoForms();
    splash.FinCreandoForms();
    EXPECT_FALSE(splash.isVisible());
}

TEST(Splash, CreatingTheFormsDoesNotPutTheTickOff)
{
    struct Case { qint64 transcurrido; int maximo; };
    // The splash time counts from its creation: what is left of the first 3000 ms, none when
    // the tick is overdue (ticks are only served while messages are processed).
    const Case cases[] = {{0, 3000}, {1200, 1800}, {2500, 500}, {4000, 0}};
    for (const Case& c : cases) {
        qint64 ahora = 50000;
        TFrmSplash splash(nullptr, [&] { return ahora; });
        // With 1200 ms gone, 3000 - 1200 leaves 1800; with 4000 gone the remainder is 0, not
        // negative.
        ahora += c.transcurrido;
        splash.CreandoForms();
        // A stopped timer reports -1 as its remaining time, which would pass both bounds of the
        // overdue case, so being active is checked separately.
        EXPECT_TRUE(splash.Timer.isActive());
        EXPECT_LE(splash.Timer.remainingTime(), c.maximo) << c.transcurrido;
        // The timer is already running, so up to 200 ms may be lost between starting it and
        // reading it.
        EXPECT_GE(splash.Timer.remainingTime(), c.maximo - 200) << c.transcurrido;
    }
}

TEST(Principal, UnreadableUserHiveIsLeftAsItWas)
{
    QTemporaryDir cfg;
    const QByteArray old = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", cfg.path().toLocal8Bit());
    const QString hive = cfg.filePath(QStringLiteral("velmora/registry.json"));
    QDir().mkpath(cfg.filePath(QStringLiteral("velmora")));
    // The comma after the last member makes this invalid JSON.
    const QByteArray broken = "{\n  \"Software\": {\"name\": \"Software\", \"values\": {}},\n}\n";
    {
        // The inner scope closes the file, so its contents are on disk before the main window
        // starts.
        QFile f(hive);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(broken);
    }
    ScriptedDialogs dialogs;
    {
        // The window is closed and destroyed before the file is read back, so anything saved on
        // the way out would show. Switching the toolbar on gives the session a setting of its own.
        TfrmPrincipal principal;
        principal.show();
        principal.actBarraHerramientas->setChecked(true);
        principal.close();
    }
    QFile f(hive);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), broken) << "the session's values were written over the user's file";
    EXPECT_FALSE(QFile::exists(hive + QStringLiteral(".bak")));
    EXPECT_TRUE(dialogs.shown.isEmpty());
    EXPECT_TRUE(UltimasLineasRegistro().join('\n').contains(hive)) << "the reason is logged";
    qputenv("XDG_CONFIG_HOME", old);
}

TEST(Principal, OneChildOfAKindAndDeferredNotices)
{
    qputenv("XDG_CONFIG_HOME", QDir::tempPath().toLocal8Bit() + "/velmora-test-cfg");
    ScriptedDialogs dialogs;
    TfrmPrincipal principal;
    principal.show();
    // The counter is shared by the whole process, so it is reset to count just this test's
    // widgets.
    Lista::creadas = 0;
    Lista* a = nullptr;
    Lista* b = nullptr;
    MuestraFormularioMDI(QStringLiteral("frmVehiculosPrincipal"), a);
    // The second request uses the same name with another pointer: it must set b to the existing
    // widget without constructing one.
    MuestraFormularioMDI(QStringLiteral("frmVehiculosPrincipal"), b);
    EXPECT_EQ(a, b);
    EXPECT_EQ(Lista::creadas, 1);
    EXPECT_EQ(principal.DevuelveChild(QStringLiteral("frmVehiculosPrincipal")), a);
    EXPECT_EQ(principal.DevuelveChild(QStringLiteral("frmOtra")), nullptr);
    // The main window's hook shows deferred notices once the handler returns.
    MensajeAviso(QStringLiteral("Aviso tras el manejador"));
    EXPECT_TRUE(dialogs.shown.isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("Aviso tras el manejador")});
    principal.close();
    // Closing the main window must also close its child windows.
    EXPECT_TRUE(principal.AreaTrabajo->subWindowList().isEmpty());
}

TEST(Principal, BottomBandShowsTheAttachedDatabaseAndNoPasswordIsKept)
{
    QTemporaryDir cfg;
    const QByteArray old = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", cfg.path().toLocal8Bit());
    testsupport::TestDatabase database(testsupport::TestDatabase::Empty);
    ScriptedDialogs dialogs;
    TConfiguracionBD c;
    const db::ConnectionParams& p = database.params(); // the run's login when through a server
    c.Server = p.server;
    c.Username = p.user;
    c.Path = database.dir() + QLatin1Char('/');
    c.BDFilename = QFileInfo(database.path()).fileName();
    // A login without a password gets a placeholder, so the check that Conecta leaves the password
    // empty never starts from an empty one.
    c.EstablecePassword(p.password.isEmpty() ? QStringLiteral("clave-de-sesion") : p.password);
    TDMPrincipal dm;
    ASSERT_TRUE(dm.Conecta(c)) << dialogs.texts().join('|').toStdString();
    EXPECT_TRUE(dm.Configuracion.Password().isEmpty()) << "the password outlived the attach";
    {
        // The window is created after connecting, because its label shows the attached database.
        // The scope destroys it before the environment variable is restored.
        TfrmPrincipal principal;
        QStringList textos;
        // There is no status bar: the band of the task bar shows it.
        EXPECT_EQ(principal.findChild<QStatusBar*>(), nullptr);
        for (const QLabel* l : principal.findChildren<QLabel*>())
            textos.append(l->text());
        EXPECT_TRUE(textos.contains(QStringLiteral("Base de datos: ") + p.connectionString())) << textos.join('|').toStdString();
    }
    qputenv("XDG_CONFIG_HOME", old);
}

#include "VentanasTest.moc"
