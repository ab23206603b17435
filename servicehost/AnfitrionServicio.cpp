#include "servicehost/AnfitrionServicio.h"

#include <QCoreApplication>
#include <csignal>
#include <cstdio>
#include <pthread.h>

#include "core/Registro.h"
#include "db/Engine.h"

namespace servicehost {

namespace {

// Stop signals: blocked in every thread (the database client's threads inherit the mask, so
// its own handlers never see them) and taken by the main thread with sigwait.
sigset_t senalesParada()
{
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, SIGTERM);
    sigaddset(&s, SIGINT);
    sigaddset(&s, SIGHUP);
    return s;
}

const char* nombreSenal(int s)
{
    switch (s) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    default: return "?";
    }
}

} // namespace

AnfitrionServicio::AnfitrionServicio(IdentidadServicio identidad)
    : identidad_(std::move(identidad)), registro_(identidad_.nombre), dialogos_(registro_)
{
}

AnfitrionServicio::~AnfitrionServicio()
{
    detiene();
}

bool AnfitrionServicio::esDebug(int argc, char** argv)
{
    return argc > 1 && QString::fromLocal8Bit(argv[1]).compare(QLatin1String("-debug"), Qt::CaseInsensitive) == 0;
}

QString AnfitrionServicio::uso(const IdentidadServicio& id)
{
    return QStringLiteral("%1 (%2)\n%3\n\n"
                          "Uso: %1 [-debug]\n"
                          "  -debug   se ejecuta en primer plano y escribe cada texto del registro también en la salida de errores.\n"
                          "Sin parámetros se ejecuta como servicio de systemd (systemctl start %1).\n"
                          "La configuración se lee de la clave %4 del registro de la máquina.\n")
        .arg(id.programa, id.titulo, id.descripcion, TConfig::claveServicio(id.nombre));
}

int AnfitrionServicio::ejecuta(int argc, char** argv, const CreaCiclo& creaCiclo)
{
    const sigset_t parada = senalesParada();
    pthread_sigmask(SIG_BLOCK, &parada, nullptr);

    const bool debug = esDebug(argc, argv);
    if (!debug) {
        const QString primero = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
        if (primero == QLatin1String("--help") || primero == QLatin1String("-h")) {
            std::fputs(uso(identidad_).toLocal8Bit().constData(), stdout);
            return 0;
        }
        if (argc > 1 || qEnvironmentVariableIsEmpty("INVOCATION_ID")) {
            const QString motivo = argc > 1 ? QStringLiteral("Parámetro no reconocido: %1\n\n").arg(primero)
                                            : QStringLiteral("El programa no se ha arrancado como servicio.\n\n");
            std::fputs((motivo + uso(identidad_)).toLocal8Bit().constData(), stderr);
            return 2;
        }
    }

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(identidad_.programa);
    registro_.setEcoConsola(debug);
    QString problemaMotor;
    try {
        db::prepareEmbeddedEngine();
    } catch (const std::exception& e) {
        problemaMotor = QString::fromUtf8(e.what());
    }

    try {
        arranca(creaCiclo);
    } catch (const std::exception& e) {
        const QString texto = QStringLiteral("Service failed on start: %1").arg(QString::fromUtf8(e.what()));
        registro_.evento(Nivel::Error, texto);
        registro_.LogError(texto);
        return 1;
    }
    if (!problemaMotor.isEmpty())
        registro_.LogError(QStringLiteral("No se puede preparar el motor local de la base de datos: ") + problemaMotor);

    int senal = 0;
    while (sigwait(&parada, &senal) != 0) {}
    registro_.LogTraza(QStringLiteral("Recibida la orden de parada (%1).").arg(QLatin1String(nombreSenal(senal))));
    detiene();
    return 0;
}

void AnfitrionServicio::arranca(const CreaCiclo& creaCiclo, const QString& ficheroHive)
{
    detiene();
    config_ = std::make_unique<TConfig>(identidad_.nombre, QString(), ficheroHive);
    if (!config_->problema().isEmpty()) {
        registro_.evento(Nivel::Advertencia, QStringLiteral("No se ha encontrado configuración para el servicio. Debe ejecutar la aplicación de configuración."));
        registro_.evento(Nivel::Advertencia, config_->problema());
    }
    const int nivelRegistro = config_->LeeConfigInteger(QStringLiteral("NivelRegistro"), 0);
    const int nivelEventos = config_->LeeConfigInteger(QStringLiteral("NivelEventos"), 4);
    config_->LeeConfigEmpresa(empresas_);
    // Without a log file of its own, a service run by its unit writes into the unit's log folder
    // (LogsDirectory=velmora: $LOGS_DIRECTORY, /var/log/velmora).
    QString fichero = config_->LeeConfigString(QStringLiteral("LogFichero"));
    if (fichero.isEmpty() && !qEnvironmentVariableIsEmpty("LOGS_DIRECTORY"))
        fichero = qEnvironmentVariable("LOGS_DIRECTORY").split(u':').first() + u'/' + identidad_.programa + QStringLiteral(".log");
    registro_.configura(nivelRegistro, nivelEventos, fichero);
    registro_.InicializaLog();
    registro_.LogTraza(QStringLiteral("Registro de operaciones iniciado."));
    for (const QString& aviso : config_->avisos())
        registro_.LogError(aviso);

    const int frecuencia = config_->LeeConfigInteger(QStringLiteral("Frecuencia"));
    intervalo_ = std::chrono::milliseconds(frecuencia > 0 ? qint64(frecuencia) * 1000 : 0);
    const int espera = config_->LeeConfigInteger(QStringLiteral("EsperaMaximaReconexion"), 300);
    maximoAplazados_ = frecuencia > 0 ? std::max(0, espera / frecuencia) : 0;

    InstalaDialogos(&dialogos_);
    // Texts logic writes to the program's log (deferred notices among them) reach the service's.
    EstableceReceptorRegistro([this](NivelRegistro nivel, const QString& texto) {
        registro_.escribe(nivel == NivelRegistro::Error   ? Nivel::Error
                          : nivel == NivelRegistro::Aviso ? Nivel::Advertencia
                          : nivel == NivelRegistro::Info  ? Nivel::Informacion
                                                          : Nivel::Traza,
                          texto);
    });
    ciclo_ = creaCiclo(*this);
    arrancado_ = true;
    if (intervalo_.count() > 0) {
        registro_.LogTraza(QStringLiteral("Iniciado el timer de procesado de mensajes %1 ms.").arg(intervalo_.count()));
        planificador_.inicia(intervalo_, [this] {
            try {
                ciclo_->ciclo();
            } catch (const std::exception& e) {
                registro_.LogError(QStringLiteral("Ha ocurrido un error en la revisión de mensajes: ") + QString::fromUtf8(e.what()));
            } catch (...) {
                registro_.LogError(QStringLiteral("Ha ocurrido un error desconocido en la revisión de mensajes."));
            }
        }, identidad_.cicloAlArrancar);
    } else {
        registro_.LogTraza(QStringLiteral("Timer de procesado de mensajes no iniciado por configuración."));
    }
}

void AnfitrionServicio::detiene()
{
    if (!arrancado_)
        return;
    planificador_.detiene();
    ciclo_.reset();
    config_.reset();
    empresas_.clear();
    InstalaDialogos(nullptr);
    EstableceReceptorRegistro(nullptr);
    arrancado_ = false;
    registro_.LogInformacion(QStringLiteral("Servicio detenido."));
}

} // namespace servicehost
