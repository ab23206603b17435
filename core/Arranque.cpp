/*
 * Decides whether the program may go on starting: a single running copy, a reachable and complete
 * database and no update to apply. The checks of TArranque return false when the start must stop,
 * after showing the failure through ErrorArranque where there is one to show. After an update
 * CompruebaActualizacion takes another path: it upgrades the schema through
 * CompruebaBDActualizada, which leaves in detenidos_ the connection services it stopped, and then
 * starts those again. The free functions explain a failed connection and build the default local
 * database on a first run.
 */
#include "core/Arranque.h"

#include "core/CopiaSeguridad.h"
#include "core/CatalogoPermisos.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/Configuracion.h"
#include "base/Excepciones.h"
#include "core/Mensajes.h"
#include "core/Registro.h"
#include "db/Connection.h"
#include "db/DatabaseBuilder.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/ScriptRunner.h"
#include "db/Transaction.h"
#include "platform/Recursos.h"
#include "platform/ServiceControl.h"
#include "platform/SingleInstance.h"
#include "platform/SystemError.h"

namespace {
// Where the programs find the master script of the transport database (platform/Recursos.h).
const QString kScriptTransportes = QStringLiteral("share/velmora/schema/TRANSPORTES.FDB.SQL");
} // namespace

TParametrosArranque TParametrosArranque::Lee(const QStringList& argumentos)
{
    TParametrosArranque p;
    // first() needs a list that is not empty, so isEmpty is tested ahead of it; a start without
    // arguments leaves both flags false.
    p.Actualizado = !argumentos.isEmpty() && argumentos.first().compare(QLatin1String("-actualizado"), Qt::CaseInsensitive) == 0;
    for (const QString& a : argumentos)
        if (a.compare(QLatin1String("-ignorabdunicocliente"), Qt::CaseInsensitive) == 0)
            p.IgnoraBDUnicoCliente = true;
    return p;
}

// The updater is kept by reference and must outlive this object. The default factory makes a real
// ServiceControl for the host it is given; EstableceFabricaServicios has to replace it before the
// checks run to have any effect on them.
TArranque::TArranque(QString nombreFichero, TParametrosArranque parametros, IActualizador& actualizador, MuestraTarea muestraTarea)
    : nombre_(std::move(nombreFichero)), parametros_(parametros), actualizador_(actualizador), tarea_(std::move(muestraTarea)),
      servicios_([](const QString& host) { return std::make_unique<platform::ServiceControl>(host); })
{
}

const QStringList& TArranque::ServiciosConexion()
{
    // Built on the first call and shared from then on. The services are stopped in this order too,
    // not only restarted.
    static const QStringList s{QStringLiteral("VelmoraVlcLinkService"), QStringLiteral("VelmoraPtcLinkService")};
    return s;
}

bool TArranque::CompruebaArrancaUno()
{
    Tarea(QStringLiteral("Comprobando duplicados de la aplicación"));
    // The destructor blanks the task text on each way out of the method, exceptions included, so
    // no return below has to do it.
    struct Limpia { TArranque* a; ~Limpia() { a->Tarea(QString()); } } limpia{this};
    // Any value but "0" allows several copies, and then the instance lock is not even requested.
    // LeeConfiguracion throws when the configuration is not open, so InicializaConfiguracion must
    // have run before this check.
    if (LeeConfiguracion(QStringLiteral("Opciones"), QStringLiteral("MultiplesInstancias"), QStringLiteral("0")) != QLatin1String("0"))
        return true;
    if (!platform::SingleInstance::acquire(nombre_)) {
        ErrorArranque(QStringLiteral("La aplicación ya está ejecutándose."));
        return false;
    }
    return true;
}

namespace {

constexpr int kIoError = 335544344, kBadDbFormat = 335544323, kDbCorrupt = 335544335, kWrongOds = 335544379,
              kLockDirAccess = 335544992;

// Why an embedded database file could not be opened, told from the file system.
QString CausaFicheroLocal(const QString& fichero, const db::Error& e)
{
    const QFileInfo fi(fichero);
    const QString carpeta = fi.absolutePath();
    struct stat st = {};
    // The tests go from the outside in: folder, file, opening it and last the engine's codes. In
    // another order a missing folder would be reported as a missing file.
    if (::stat(QFile::encodeName(carpeta).constData(), &st) != 0)
        return QStringLiteral("No se puede acceder a la carpeta %1: %2.").arg(carpeta, platform::systemErrorText(errno));
    // stat succeeded, so errno holds nothing useful here; ENOTDIR is passed by hand to get the
    // system's wording, as EISDIR is further down.
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("%1 no es una carpeta: %2.").arg(carpeta, platform::systemErrorText(ENOTDIR));
    if (::stat(QFile::encodeName(fichero).constData(), &st) != 0)
        return QStringLiteral("No se puede acceder al fichero: %1.").arg(platform::systemErrorText(errno));
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("El nombre es una carpeta, no un fichero: %1.").arg(platform::systemErrorText(EISDIR));
    // Actually opening the file also catches what its permission bits do not show, such as a file
    // system mounted read-only. The descriptor is closed at once, as only the outcome matters.
    const int fd = ::open(QFile::encodeName(fichero).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return QStringLiteral("No se puede abrir el fichero para lectura y escritura: %1.").arg(platform::systemErrorText(errno));
    ::close(fd);
    // The file system raised no objection, so the engine's codes decide. A plain kIoError matches
    // neither test and ends in the empty text, which makes TextoErrorConexion leave the cause out.
    if (e.hasCode(kBadDbFormat) || e.hasCode(kWrongOds) || e.hasCode(kDbCorrupt))
        return QStringLiteral("El fichero no es una base de datos válida para esta versión del motor.");
    if (e.hasCode(kLockDirAccess))
        return QStringLiteral("El motor de base de datos no puede usar su carpeta de bloqueos.");
    return QString();
}

bool EsErrorFichero(const db::Error& e)
{
    // One matching code anywhere in the list is enough. The range includes both ends: 335544739
    // matches and 335544740 does not.
    for (int c : e.codes())
        if (c == kIoError || c == kBadDbFormat || c == kDbCorrupt || c == kWrongOds || c == kLockDirAccess
            || (c >= 335544733 && c <= 335544739)) // the I/O operation that failed (create, open, read, access...)
            return true;
    return false;
}

} // namespace

void ErrorArranque(const QString& texto)
{
    // Logged before it is shown, so the text is on record even if the program ends while the
    // message is up.
    RegistraMensaje(NivelRegistro::Error, texto);
    MensajeError(texto, true);
}

QString TextoErrorConexion(const TConfiguracionBD& cfg, const std::exception& e)
{
    // Null when the exception does not come from the database layer; the tests below check for
    // that before asking for codes.
    const auto* fb = dynamic_cast<const db::Error*>(&e);
    // In maintenance: a restore may be under way (on the server, it goes on without its program).
    if (fb && fb->hasCode(db::codes::kShutdown) && !fb->hasCode(db::codes::kAttShutdown))
        return QStringLiteral("La base de datos %1 está en mantenimiento: puede que se esté restaurando una copia de seguridad. "
                              "Espere a que termine y vuelva a iniciar Velmora.\r\n\r\n")
                   .arg(cfg.Parametros().path)
            + TextoExcepcion(e);
    // An empty Server means a local file, the one case where looking at the path on this machine
    // makes sense. With a server the path belongs to the other host.
    if (cfg.Server.isEmpty()) {
        const QString fichero = cfg.Parametros().path;
        QString causa;
        if (fb && EsErrorFichero(*fb))
            causa = CausaFicheroLocal(fichero, *fb);
        QString texto = QStringLiteral("No se puede abrir la base de datos local %1.\r\n").arg(fichero);
        if (!causa.isEmpty())
            texto += causa + QStringLiteral("\r\n");
        return texto + QStringLiteral("\r\n") + TextoExcepcion(e);
    }
    return QStringLiteral("Ha habido un problema accediendo al servidor.\r\nCompruebe las conexión a la red y reintente.\r\n\r\n")
        + TextoExcepcion(e);
}

void CompruebaBDCompleta(db::Connection& c, const QString& ruta)
{
    // Asked first because an unfinished build may already hold EMPRESAS, and the query below would
    // then accept it.
    if (db::isUnfinishedBuild(c))
        throw EVelmora(QStringLiteral("La base de datos %1 no se terminó de crear y no se puede usar.").arg(ruta));
    db::Transaction t(c, db::Isolation::ReadCommitted);
    // One table stands for the whole schema. RDB$RELATION_NAME is padded with blanks, which the
    // SQL comparison ignores.
    db::Query q(t, QStringLiteral("SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'EMPRESAS'"));
    q.execute();
    if (!q.next())
        throw EVelmora(QStringLiteral("La base de datos %1 no tiene las tablas de Velmora.").arg(ruta));
}

bool TArranque::CompruebaDatos()
{
    Tarea(QStringLiteral("Comprobando conexión al servidor"));
    struct Limpia { TArranque* a; ~Limpia() { a->Tarea(QString()); } } limpia{this};
    TConfiguracionBD leida;
    if (!configuracion_) {
        try {
            leida = LeeConfiguracionBD();
        } catch (const std::exception& e) {
            ErrorArranque(TextoExcepcion(e));
            return false;
        }
    }
    // Both operands are lvalues, so cfg refers to one of the two objects and copies neither.
    const TConfiguracionBD& cfg = configuracion_ ? *configuracion_ : leida;
    // A restore cut short may have left the database in maintenance, or half regenerated: it
    // comes back online here, and a half-made restore is run again.
    QString incompleta;
    if (!RecuperaRestauracionAlArrancar(cfg.Parametros(), incompleta)) MensajeAviso(incompleta, true);
    db::Connection c;
    try {
        c.open(cfg.Parametros());
    } catch (const std::exception& e) {
        ErrorArranque(TextoErrorConexion(cfg, e));
        return false;
    }
    // A separate try, because the connection is already open here: the error is shown as it
    // stands, without the file or network explanation of TextoErrorConexion.
    try {
        CompruebaBDCompleta(c, cfg.Parametros().path);
    } catch (const std::exception& e) {
        ErrorArranque(TextoExcepcion(e));
        return false;
    }
    return true;
}

bool TArranque::CompruebaBDActualizada()
{
    Tarea(QStringLiteral("Comprobando base de datos"));
    struct Limpia { TArranque* a; ~Limpia() { a->Tarea(QString()); } } limpia{this};
    QString error;
    bool ok = false;
    detenidos_.clear();
    // The connection services hold the database open: those running are stopped before the first
    // change and started again after a successful upgrade.
    const auto paraServicios = [this] {
        // Runs only when the updater calls it, so an upgrade with nothing to change stops no
        // service and leaves detenidos_ empty.
        const auto sc = servicios_(ServidorServicios());
        for (const QString& s : ServiciosConexion()) {
            if (!sc->isActive(s)) continue;
            const QString err = sc->stop(s);
            // A service that would not stop is logged and kept out of the list, so
            // CompruebaActualizacion does not try to start it; the upgrade goes on.
            if (err.isEmpty()) detenidos_ << s;
            else RegistraMensaje(NivelRegistro::Error, QStringLiteral("Deteniendo el servicio %1: %2").arg(s, err));
        }
    };
    try {
        ok = actualizador_.ActualizaBD(parametros_.IgnoraBDUnicoCliente, &error, paraServicios);
    } catch (const EAbort&) {
        return false;
    } catch (const std::exception& e) {
        // The exception prevented the assignment, so ok is still false and the error is shown
        // below like one returned by the updater.
        error = TextoExcepcion(e);
    }
    if (!ok && !error.isEmpty())
        ErrorArranque(QStringLiteral("Ha ocurrido un error actualizando la base de datos:\r\n") + error);
    return ok;
}

QString TArranque::ServidorServicios() const
{
    if (configuracion_) return configuracion_->Server;
    // Unreadable settings give an empty name instead of an exception, which inside paraServicios
    // would cut into the upgrade.
    try { return LeeConfiguracionBD().Server; } catch (const std::exception&) { return QString(); }
}

bool TArranque::CompruebaActualizacion()
{
    // This run serves only to finish the update, so it returns false whether the upgrade succeeds
    // or not, and the user starts the program again.
    if (parametros_.Actualizado) {
        if (CompruebaBDActualizada()) {
            Tarea(QStringLiteral("Reiniciando servicios de conexión a Portic y Valenciaport"));
            const auto sc = servicios_(ServidorServicios());
            for (const QString& s : ServiciosConexion()) {
                if (!detenidos_.contains(s)) continue; // a service that was not running stays stopped
                const QString err = sc->start(s);
                if (!err.isEmpty())
                    RegistraMensaje(NivelRegistro::Error, QStringLiteral("Reiniciando el servicio %1: %2").arg(s, err));
            }
            // Cleared by hand, since the guard that does it is declared further down, on the other
            // path.
            Tarea(QString());
            MensajeInformacion(QStringLiteral("Proceso de actualización terminado.\r\nPuede volver a iniciar la aplicación."), true);
        }
        return false;
    }
    Tarea(QStringLiteral("Comprobando actualizaciones disponibles"));
    struct Limpia { TArranque* a; ~Limpia() { a->Tarea(QString()); } } limpia{this};
    QString error;
    bool reinicia = false;
    try {
        reinicia = actualizador_.CompruebaYAplica(&error);
    } catch (const std::exception& e) {
        error = TextoExcepcion(e);
    }
    if (!error.isEmpty()) {
        ErrorArranque(QStringLiteral("Ha ocurrido un error aplicando la actualización:\r\n") + error);
        return false;
    }
    // A pending restart means this process must end, hence the inversion: reinicia true gives
    // false.
    return !reinicia;
}

QString ScriptMaestroTransportes()
{
    // The variable wins without a check that its file exists; PreparaBDLocal makes that check and
    // names the path in its error.
    const QString env = qEnvironmentVariable("VELMORA_SCHEMA");
    if (!env.isEmpty()) return env;
    const QString instalado = platform::RutaRecurso(kScriptTransportes);
    return instalado.isEmpty() ? platform::CandidatosRecurso(kScriptTransportes).value(0) : instalado;
}

bool PreparaBDLocal(const TConfiguracionBD& cfg, const QString& scriptMaestro)
{
    // A false result is not a failure: there is a server, the file exists, the folder is not the
    // default one or another start built it. Failures are thrown.
    if (!cfg.Server.isEmpty())
        return false;
    const db::ConnectionParams p = cfg.Parametros();
    // An existing file is left alone even if its build was never finished; CompruebaBDCompleta is
    // what refuses that one.
    if (QFileInfo::exists(p.path))
        return false;
    // Only the default location is created on its own; any other path is the user's to provide.
    if (QDir::cleanPath(QFileInfo(p.path).absolutePath()) != QDir::cleanPath(RutaBDPorDefecto()))
        return false;
    const QString script = scriptMaestro.isEmpty() ? ScriptMaestroTransportes() : scriptMaestro;
    // Never hidden: without the script the database cannot be made, and the program says why.
    if (!QFileInfo::exists(script)) {
        if (scriptMaestro.isEmpty() && qEnvironmentVariableIsEmpty("VELMORA_SCHEMA"))
            throw EVelmora(platform::TextoRecursoAusente(QStringLiteral("el script maestro de la base de datos"), kScriptTransportes));
        throw EVelmora(QStringLiteral("No se encuentra el script maestro de la base de datos %1.").arg(script));
    }
    // Another start on this machine may be building it at the same moment: the builder waits
    // for it and then finds the database made.
    if (!db::buildDatabase(p, [&](db::Connection& c) {
            // The script goes first because PreparaSeguridadBD writes to tables that must exist by
            // then.
            db::ScriptRunner::runFile(c, script);
            PreparaSeguridadBD(c);
        }))
        return false;
    RegistraMensaje(NivelRegistro::Info, QStringLiteral("Creada la base de datos %1").arg(p.path));
    return true;
}
