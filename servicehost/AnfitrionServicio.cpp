#include "servicehost/AnfitrionServicio.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <unistd.h>

#include "core/Registro.h"
#include "db/Engine.h"
#include "platform/CarpetaMaquina.h"
#include "servicehost/Parada.h"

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

QString AnfitrionServicio::ficheroBloqueo(const QString& servicio, const QString& ficheroHive)
{
    return ficheroHive + QLatin1Char('.') + servicio + QStringLiteral(".lock");
}

void AnfitrionServicio::bloquea(const QString& ficheroHive)
{
    const QString fichero = ficheroBloqueo(identidad_.nombre, ficheroHive);
    // Without the settings' folder there is nothing configured to do twice.
    if (!QFileInfo(QFileInfo(ficheroHive).absolutePath()).isDir()) return;
    const QByteArray ruta = QFile::encodeName(fichero);
    // Readable by all (it holds a PID): a copy of another user can still take it read-only.
    int fd = ::open(ruta.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    const int errorCrear = errno;
    if (fd < 0) fd = ::open(ruta.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW); // made by another user
    if (fd < 0) {
        // A lock file that does not exist yet could not be made: the folder is what refused.
        const int error = errno == ENOENT ? errorCrear : errno;
        const QString carpeta = QFileInfo(fichero).absolutePath();
        const QString porque = error == EACCES || error == EROFS || error == EPERM
            ? QStringLiteral(" (la carpeta %1 no admite escribir al usuario con el que se ejecuta el servicio)").arg(carpeta)
            : QString();
        throw std::runtime_error(QStringLiteral("No se puede abrir el fichero de bloqueo %1: %2%3. Sin él no se puede asegurar que "
                                                "no haya otra copia del servicio en marcha.")
                                     .arg(fichero, QString::fromLocal8Bit(std::strerror(error)), porque).toStdString());
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        char pid[32] = {};
        const ssize_t n = ::pread(fd, pid, sizeof pid - 1, 0);
        ::close(fd);
        const QString quien = n > 0 ? QStringLiteral(" (proceso %1)").arg(QString::fromLatin1(pid, int(n)).trimmed()) : QString();
        throw std::runtime_error(QStringLiteral("Ya hay otra copia de %1%2 en marcha con la configuración %3; esta no arranca. "
                                                "Detenga la otra antes (systemctl stop %4).")
                                     .arg(identidad_.programa, quien, ficheroHive, identidad_.programa).toStdString());
    }
    const QByteArray propio = QByteArray::number(qint64(::getpid())) + '\n';
    // The holder is named for a second copy; a lock file opened read-only still locks.
    if (::ftruncate(fd, 0) == 0) {
        const ssize_t escritos = ::pwrite(fd, propio.constData(), size_t(propio.size()), 0);
        Q_UNUSED(escritos);
    }
    bloqueo_ = fd;
}

void AnfitrionServicio::libera()
{
    if (bloqueo_ >= 0) ::close(bloqueo_);
    bloqueo_ = -1;
}

void AnfitrionServicio::falloArranque(const QString& motivo)
{
    const QString texto = QStringLiteral("Service failed on start: %1").arg(motivo);
    // The log file when it is set; the system log in any case, once.
    registro_.LogError(texto);
    const int eventos = registro_.nivelEventos();
    if (eventos < 1 || eventos > 4) registro_.evento(Nivel::Error, texto);
    // Said on standard error too (the journal under systemd), whatever the log settings.
    if (!registro_.ecoConsola()) {
        std::fputs((texto + QLatin1Char('\n')).toLocal8Bit().constData(), stderr);
        std::fflush(stderr);
    }
}

int AnfitrionServicio::arrancaServicio(const CreaCiclo& creaCiclo, const QString& ficheroHive)
{
    try {
        arranca(creaCiclo, ficheroHive);
    } catch (const std::exception& e) {
        falloArranque(QString::fromUtf8(e.what()));
        return 1;
    }
    return 0;
}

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

    // The services keep their settings apart from the main program's, private to their user.
    platform::EstableceTipoPrograma(platform::TipoPrograma::Servicio);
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

    if (arrancaServicio(creaCiclo) != 0) return 1;
    if (!problemaMotor.isEmpty())
        registro_.LogError(QStringLiteral("No se puede preparar el motor local de la base de datos: ") + problemaMotor);

    int senal = 0;
    while (sigwait(&parada, &senal) != 0) {}
    // Web-service calls in progress end now; the cycle starts nothing more.
    SolicitaParada();
    registro_.LogTraza(QStringLiteral("Recibida la orden de parada (%1).").arg(QLatin1String(nombreSenal(senal))));
    detiene();
    return 0;
}

void AnfitrionServicio::arranca(const CreaCiclo& creaCiclo, const QString& ficheroHive)
{
    detiene();
    AnulaParada();
    const QString hive = ficheroHive.isEmpty() ? platform::Registry::hiveFile(platform::Registry::Root::LocalMachine) : ficheroHive;
    // One copy per service and hive: two would store and link every message twice.
    bloquea(hive);
    struct Libera {
        AnfitrionServicio& a;
        bool hecho = false;
        ~Libera() { if (!hecho) a.libera(); }
    } siFalla{*this};
    config_ = std::make_unique<TConfig>(identidad_.nombre, QString(), hive);
    // Settings that exist but cannot be read are not taken for missing ones: the service would
    // run with no companies and say so only in the system log.
    if (config_->hiveIlegible()) {
        const QString problema = config_->problema();
        config_.reset();
        throw std::runtime_error(QStringLiteral("No se puede leer la configuración del servicio: %1 Corríjala o recupere %2.bak "
                                                "(ejecute %3-setup como el usuario del servicio).")
                                     .arg(problema, hive, identidad_.programa).toStdString());
    }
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
    siFalla.hecho = true;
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
    if (!arrancado_) {
        libera();
        return;
    }
    SolicitaParada();
    planificador_.detiene();
    ciclo_.reset();
    config_.reset();
    empresas_.clear();
    InstalaDialogos(nullptr);
    EstableceReceptorRegistro(nullptr);
    arrancado_ = false;
    libera();
    registro_.LogInformacion(QStringLiteral("Servicio detenido."));
}

} // namespace servicehost
