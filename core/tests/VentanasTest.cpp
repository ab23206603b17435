#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include "core/Mensajes.h"
#include "core/tests/ScriptedDialogs.h"
#include "core/ui/Principal.h"
#include "core/ui/Splash.h"
#include "core/ui/UtilidadesVentanas.h"
#include "platform/Version.h"

namespace {
class Lista : public QWidget {
    Q_OBJECT
public:
    Lista() { ++creadas; }
    static inline int creadas = 0;
};
}

TEST(Splash, VersionTaskAndTimer)
{
    TFrmSplash splash;
    splash.show();
    EXPECT_EQ(splash.size(), QSize(530, 335));
    EXPECT_EQ(splash.LblVersion->text(), QStringLiteral("Versión ") + platform::programVersion());
    splash.MuestraTarea(QStringLiteral("Comprobando conexión al servidor"));
    EXPECT_EQ(splash.LblTarea->text(), QStringLiteral("Comprobando conexión al servidor"));
    splash.MuestraTarea(QString());
    EXPECT_TRUE(splash.LblTarea->text().isEmpty());
    // After the forms are created the splash waits for one tick and closes on it.
    splash.Timer.setInterval(50);
    splash.CreandoForms();
    splash.FinCreandoForms();
    QTest::qWait(100);
    EXPECT_FALSE(splash.isVisible());
}

TEST(Principal, OneChildOfAKindAndDeferredNotices)
{
    qputenv("XDG_CONFIG_HOME", QDir::tempPath().toLocal8Bit() + "/velmora-test-cfg");
    ScriptedDialogs dialogs;
    TfrmPrincipal principal;
    principal.show();
    Lista::creadas = 0;
    Lista* a = nullptr;
    Lista* b = nullptr;
    MuestraFormularioMDI(QStringLiteral("frmVehiculosPrincipal"), a);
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
    EXPECT_TRUE(principal.AreaTrabajo->subWindowList().isEmpty());
}

#include "VentanasTest.moc"
