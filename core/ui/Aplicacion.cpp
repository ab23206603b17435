#include "core/ui/Aplicacion.h"

#include <QApplication>
#include <QFileInfo>
#include <QLocale>
#include <cstdlib>
#include <memory>

#include "core/ActualizaBD.h"
#include "core/Arranque.h"
#include "core/Configuracion.h"
#include "core/DModPrincipal.h"
#include "core/EmpresaActual.h"
#include "base/Excepciones.h"
#include "core/Mensajes.h"
#include "core/Registro.h"
#include "core/Seguridad.h"
#include "core/UsuarioConfiguracion.h"
#include "core/ui/ConfiguracionEmpresa.h"
#include "core/ui/Login.h"
#include "core/ui/Principal.h"
#include "core/ui/SeleccionEmpresa.h"
#include "core/ui/QtDialogs.h"
#include "core/ui/Splash.h"
#include "db/Engine.h"
#include "platform/SpecialFolders.h"
#include "platform/TerminationSignals.h"
#include "widgets/GuardedAction.h"

namespace {

// Set by a stop request (SIGTERM, SIGINT, SIGHUP) during start-up.
bool terminar = false;

void PideTerminar()
{
    if (!terminar)
        RegistraMensaje(NivelRegistro::Info, QStringLiteral("Arranque interrumpido por una orden de terminar."));
    terminar = true;
    // Ends the box open at this moment (every running event loop), and the start-up after it.
    QCoreApplication::exit(1);
}

// The database client puts handlers of its own on the stop signals when it starts (keeping the
// process running), so ours are put back before every box of the start-up.
void InstalaTerminacionArranque()
{
    platform::TerminationSignals::install(PideTerminar);
}

// The boxes of the start-up: none is shown once a stop was asked for.
class DialogosArranque : public IDialogs {
public:
    explicit DialogosArranque(IDialogs& d) : d_(d) {}
    int messageBox(const QString& text, quint16 style) override
    {
        InstalaTerminacionArranque();
        if (terminar) return idCancel;
        return d_.messageBox(text, style);
    }
    void errorBeep() override { d_.errorBeep(); }
    bool messageWithCheckBox(int kind, const QString& text, const QString& details, const QString& checkCaption) override
    {
        InstalaTerminacionArranque();
        if (terminar) return false;
        return d_.messageWithCheckBox(kind, text, details, checkCaption);
    }

private:
    IDialogs& d_;
};

} // namespace

bool TAplicacion::notify(QObject* receptor, QEvent* evento)
{
    bool r = false;
    widgets::runGuarded(receptor, [&] { r = QApplication::notify(receptor, evento); });
    return r;
}

int EjecutaVelmora(int argc, char** argv, IActualizador* actualizador)
{
    // Before the first database call; its error is shown once the message boxes exist.
    QString errorMotor;
    try {
        db::prepareEmbeddedEngine();
    } catch (const std::exception& e) {
        errorMotor = TextoExcepcion(e);
    }
    TAplicacion app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("velmora"));
    QApplication::setApplicationDisplayName(QStringLiteral("Velmora"));
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
    // Qt's own texts (the login, the boxes of the start-up) in Spanish from the start.
    ActivaTextosEspanol();
    QtDialogs dialogs;
    DialogosArranque dialogosArranque(dialogs);
    InstalaDialogos(&dialogosArranque);
    EstableceFicheroRegistro(platform::SpecialFolders::logs() + QStringLiteral("/velmora.log"));
    if (!errorMotor.isEmpty()) {
        ErrorArranque(errorMotor);
        InstalaDialogos(nullptr);
        return 1;
    }
    terminar = false;
    InstalaTerminacionArranque();

    try {
        InicializaConfiguracion(QApplication::applicationDirPath());
    } catch (const std::exception& e) {
        ErrorArranque(TextoExcepcion(e));
        InstalaDialogos(nullptr);
        return 1;
    }
    struct Cierra { ~Cierra() { CierraConfiguracion(); InstalaDialogos(nullptr); } } cierra;

    // The database settings are read, and the password deciphered, once for the whole start-up.
    TConfiguracionBD configuracion;
    try {
        configuracion = LeeConfiguracionBD();
    } catch (const std::exception& e) {
        ErrorArranque(TextoExcepcion(e));
        return 1;
    }

    const QStringList args = QApplication::arguments().mid(1);
    const QString nombre = QFileInfo(QApplication::applicationFilePath()).fileName();
    TActualizadorVelmora actualizadorVelmora(configuracion, QApplication::applicationDirPath(), nombre, args);

    // The display connection can end the process through exit(): detach both connections first, or the
    // database client's own exit handler waits forever on the open attachment.
    std::atexit([] {
        if (TDMPrincipal* dm = DMPrincipal()) {
            try { dm->Desconecta(); } catch (...) {}
        }
    });
    std::unique_ptr<TDMPrincipal> dmPrincipal;
    std::unique_ptr<TdmSeguridad> dmSeguridad;
    std::unique_ptr<TdmSeguridadUserConfig> dmPerfil;
    std::unique_ptr<TDmUsuarioConfiguracion> dmUsuarioConfiguracion;
    std::unique_ptr<TEmpresaActual> empresaActual;
    std::unique_ptr<TfrmPrincipal> principal;
    {
        auto splash = std::make_unique<TFrmSplash>();
        splash->show();
        splash->repaint();
        TArranque arranque(nombre, TParametrosArranque::Lee(args), actualizador ? *actualizador : actualizadorVelmora,
                           [&](const QString& t) { splash->MuestraTarea(t); });
        // The database of a fresh machine is built only after the single-instance check.
        const auto preparaBD = [&] {
            bool hecho = true;
            try {
                splash->MuestraTarea(QStringLiteral("Creando la base de datos"));
                PreparaBDLocal(configuracion);
            } catch (const std::exception& e) {
                // Shown, not only logged: what follows would only say the file is missing.
                ErrorArranque(QStringLiteral("No se pudo crear la base de datos local:\r\n") + TextoExcepcion(e));
                hecho = false;
            }
            splash->MuestraTarea(QString());
            return hecho;
        };
        arranque.EstableceConfiguracionBD(&configuracion);
        actualizadorVelmora.Web().EstableceProgreso([&](const QString& fichero, qint64 hecho, qint64) {
            splash->MuestraTarea(QStringLiteral("Descargando %1 (%2 KB)").arg(fichero).arg(hecho / 1024));
        });
        bool seguir = !terminar && arranque.CompruebaArrancaUno() && preparaBD() && !terminar
            && arranque.CompruebaDatos()
            && !terminar && arranque.CompruebaActualizacion() && !terminar;
        InstalaTerminacionArranque();
        actualizadorVelmora.OlvidaPassword();
        if (seguir) {
            splash->CreandoForms();
            try {
                dmPrincipal = std::make_unique<TDMPrincipal>();
                if (dmPrincipal->Conecta(std::move(configuracion)) && !terminar) {
                    // Security and the user's profile; the user logs in over the splash.
                    TContextoSesion& sesion = dmPrincipal->Contexto();
                    dmSeguridad = std::make_unique<TdmSeguridad>(sesion);
                    dmPerfil = std::make_unique<TdmSeguridadUserConfig>(sesion);
                    dmUsuarioConfiguracion = std::make_unique<TDmUsuarioConfiguracion>(sesion);
                    if (dmSeguridad->Abre()) {
                        dmSeguridad->EstableceDialogoLogin(&MuestraLogin);
                        dmSeguridad->Instala();
                        InstalaTerminacionArranque();
                        if (!terminar && AutenticaArranque(*dmSeguridad, splash.get()) && !terminar) {
                            // The user's last company, or the one chosen; none loaded ends the program.
                            empresaActual = std::make_unique<TEmpresaActual>(sesion);
                            empresaActual->EstableceModulos(dmPrincipal.get(), dmSeguridad.get(), dmPerfil.get());
                            empresaActual->EstableceModelosDefecto(ModelosDefectoInformes());
                            empresaActual->LeeUltimaEmpresa();
                            EnlazaConfiguracionEmpresa(empresaActual.get());
                            const bool cargada = empresaActual->CargarUsuarioEmpresa(
                                [](TEmpresaActual& e) { return MuestraSeleccionEmpresa(e, nullptr); });
                            if (cargada && !terminar)
                                principal = std::make_unique<TfrmPrincipal>(dmSeguridad.get(), dmPerfil.get());
                        }
                    }
                }
            } catch (const std::exception& e) {
                ErrorArranque(TextoExcepcion(e));
                principal.reset();
            }
            splash->FinCreandoForms();
        }
        configuracion.OlvidaPassword();
    }
    if (terminar) {
        // Nothing of the user's is open yet: end as the default action of the signal would. An
        // orderly detach after the signal can spin inside the embedded engine for a long time.
        RegistraMensaje(NivelRegistro::Info, QStringLiteral("Velmora termina durante el arranque."));
        std::_Exit(1);
    }
    if (!principal)
        return 0;
    InstalaDialogos(&dialogs);
    RegistraMensaje(NivelRegistro::Info, QStringLiteral("Velmora iniciado en la empresa %1.").arg(empresaActual->EmpresaCodigo));
    // A stop request (logout, systemctl, Ctrl+C) closes the windows in order, saving preferences.
    platform::TerminationSignals::install([p = principal.get()] {
        p->close();
        QApplication::quit();
    });
    principal->show();
    return app.exec();
}

void EnlazaConfiguracionEmpresa(TEmpresaActual* empresa)
{
    TfrmEmpresa::EnlazaEmpresaActual(empresa);
    TfrmSeleccionEmpresa::InstalaEditorEmpresa([](int codigo, QWidget* padre) { AbreConfiguracionEmpresa(padre, codigo); });
}
