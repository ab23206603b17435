// velmora-setup: the folders each company takes from the database, from a window or, with six
// parameters, unattended (no display needed; the usage text or the error on the terminal).
#include "base/Excepciones.h"
#include "core/IDialogs.h"
#include "core/Mensajes.h"
#include "core/Registro.h"
#include "core/ui/QtDialogs.h"
#include "db/Connection.h"
#include "platform/SpecialFolders.h"
#include "platform/TerminationSignals.h"
#include "setup/Configurador.h"
#include "setup/ui/ConfiguradorPrincipal.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QLocale>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

void escribe(std::FILE* f, QString texto)
{
    texto.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    std::fputs(texto.toLocal8Bit().constData(), f);
    std::fputc('\n', f);
}

// A stop request (logout, systemctl, kill) closes every open window, boxes included, and ends
// the program; nothing half-typed is written.
bool terminando = false;

void Termina()
{
    terminando = true;
    RegistraMensaje(NivelRegistro::Info, QStringLiteral("Configurador Velmora termina por una orden de terminar."));
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) d->reject();
    QCoreApplication::exit(1);
}

} // namespace

int main(int argc, char** argv)
{
    QStringList parametros;
    for (int i = 1; i < argc; ++i)
        parametros.append(QString::fromLocal8Bit(argv[i]));

    if (!parametros.isEmpty()) {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("velmora-setup"));
        std::optional<db::Connection> conexion;
        QString salida, error;
        const int codigo = setup::EjecutaParametros(
            parametros,
            [&]() -> db::Connection& {
                conexion.emplace();
                setup::ConectaBaseDatos(*conexion, QCoreApplication::applicationDirPath());
                return *conexion;
            },
            salida, error);
        if (!salida.isEmpty())
            escribe(stdout, salida);
        if (!error.isEmpty())
            escribe(stderr, error);
        return codigo;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("velmora-setup"));
    QApplication::setApplicationDisplayName(QStringLiteral("Configurador Velmora"));
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
    QtDialogs dialogs;
    InstalaDialogos(&dialogs);
    EstableceFicheroRegistro(platform::SpecialFolders::logs() + QStringLiteral("/velmora-setup.log"));
    db::Connection conexion;
    QString error;
    try {
        setup::ConectaBaseDatos(conexion, QApplication::applicationDirPath());
    } catch (const std::exception& e) {
        error = TextoExcepcion(e);
    }
    // After the database client has started: it puts handlers of its own on the stop signals.
    platform::TerminationSignals::install(Termina);
    RegistraMensaje(NivelRegistro::Info, QStringLiteral("Configurador Velmora abierto."));
    if (!error.isEmpty() && !terminando) MensajeError(error, true);
    {
        setup::TfrmConfiguradorPrincipal ventana(conexion);
        // Put back after the window's first reads: the client may set its handlers again.
        platform::TerminationSignals::install(Termina);
        if (!terminando) ventana.exec();
    }
    InstalaDialogos(nullptr);
    // Stopped: nothing is left half-written (each change is committed whole), and an orderly
    // detach from the embedded engine after the signal can spin inside it for a long time.
    if (terminando) std::_Exit(0);
    return 0;
}
