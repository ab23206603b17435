#include "core/ui/Aplicacion.h"

#include <QApplication>
#include <QFileInfo>
#include <QLocale>
#include <cstdlib>
#include <memory>

#include "core/Arranque.h"
#include "core/Configuracion.h"
#include "core/DModPrincipal.h"
#include "base/Excepciones.h"
#include "core/Mensajes.h"
#include "core/Registro.h"
#include "core/ui/Principal.h"
#include "core/ui/QtDialogs.h"
#include "core/ui/Splash.h"
#include "db/Engine.h"
#include "platform/SpecialFolders.h"
#include "platform/TerminationSignals.h"

int EjecutaVelmora(int argc, char** argv, IActualizador* actualizador)
{
    // Before the first database call; its error is shown once the message boxes exist.
    QString errorMotor;
    try {
        db::prepareEmbeddedEngine();
    } catch (const std::exception& e) {
        errorMotor = TextoExcepcion(e);
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("velmora"));
    QApplication::setApplicationDisplayName(QStringLiteral("Velmora"));
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
    QtDialogs dialogs;
    InstalaDialogos(&dialogs);
    EstableceFicheroRegistro(platform::SpecialFolders::logs() + QStringLiteral("/velmora.log"));
    if (!errorMotor.isEmpty()) {
        MensajeError(errorMotor, true);
        return 1;
    }

    try {
        InicializaConfiguracion(QApplication::applicationDirPath());
    } catch (const std::exception& e) {
        MensajeError(TextoExcepcion(e), true);
        return 1;
    }
    struct Cierra { ~Cierra() { CierraConfiguracion(); InstalaDialogos(nullptr); } } cierra;

    SinActualizaciones sinActualizaciones;
    const QStringList args = QApplication::arguments().mid(1);
    const QString nombre = QFileInfo(QApplication::applicationFilePath()).fileName();

    // The display connection can end the process through exit(): detach first, or the
    // database client's own exit handler waits forever on the open attachment.
    std::atexit([] {
        if (TDMPrincipal* dm = DMPrincipal()) {
            try { dm->IBCTransportes.close(); } catch (...) {}
        }
    });
    std::unique_ptr<TDMPrincipal> dmPrincipal;
    std::unique_ptr<TfrmPrincipal> principal;
    {
        auto splash = std::make_unique<TFrmSplash>();
        splash->show();
        splash->repaint();
        TArranque arranque(nombre, TParametrosArranque::Lee(args), actualizador ? *actualizador : sinActualizaciones,
                           [&](const QString& t) { splash->MuestraTarea(t); });
        // The database of a fresh machine is built only after the single-instance check.
        const auto preparaBD = [&] {
            try {
                splash->MuestraTarea(QStringLiteral("Creando la base de datos"));
                PreparaBDLocal();
            } catch (const std::exception& e) {
                RegistraMensaje(NivelRegistro::Error, QStringLiteral("No se pudo crear la base de datos local: ") + TextoExcepcion(e));
            }
            splash->MuestraTarea(QString());
            return true;
        };
        bool seguir = arranque.CompruebaArrancaUno() && preparaBD() && arranque.CompruebaDatos() && arranque.CompruebaActualizacion();
        if (seguir) {
            splash->CreandoForms();
            try {
                dmPrincipal = std::make_unique<TDMPrincipal>();
                if (dmPrincipal->Conecta()) {
                    principal = std::make_unique<TfrmPrincipal>();
                }
            } catch (const std::exception& e) {
                MensajeError(TextoExcepcion(e), true);
                principal.reset();
            }
            splash->FinCreandoForms();
        }
    }
    if (!principal)
        return 0;
    // A stop request (logout, systemctl, Ctrl+C) closes the windows in order, saving preferences.
    platform::TerminationSignals::install([p = principal.get()] {
        p->close();
        QApplication::quit();
    });
    principal->show();
    return app.exec();
}
