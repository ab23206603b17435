/*
 * Brings a live database to the structure of a master script taken from a signed release, and
 * decides at start-up whether a newer program is offered. TActualizadorVelmora is the entry:
 * CompruebaYAplica replaces and restarts the program, while ActualizaBD changes the database; both
 * work through a TdmActualizaBD. That class builds the master in a temporary database, compares
 * the two schemas and runs the resulting script between two extra ones. Database changes wait
 * until at most one client of the program is connected, and a difference that drops tables is
 * refused. Progress and errors go to two log files in the same folder.
 */
#include "core/ActualizaBD.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QTemporaryDir>
#include <set>

#include "base/Excepciones.h"
#include "core/CatalogoPermisos.h"
#include "core/IDialogs.h"
#include "core/Mensajes.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/SchemaCompare.h"
#include "db/ScriptRunner.h"
#include "db/Transaction.h"
#include "platform/SpecialFolders.h"
#include "platform/Version.h"
#include "base/Reloj.h"

namespace {

const QString kMaster = QStringLiteral("TRANSPORTES.FDB.SQL");
const QString kPrevio = QStringLiteral("TRANSPORTES-EXTRA-PRE.SQL");
const QString kPosterior = QStringLiteral("TRANSPORTES-EXTRA-POST.SQL");
// In bytes. A master script below this size is refused before anything is compared with it.
constexpr qint64 kTamanoMinimoMaster = 70000;

// Appends one dated UTF-8 entry ending in CR LF. If the file cannot be opened the entry is lost
// without an error, so logging does not stop an update.
void Anade(const QString& fichero, const QString& texto)
{
    QFile f(fichero);
    if (f.open(QIODevice::Append))
        f.write((QLocale().toString(reloj::ahora(), QLocale::ShortFormat) + QStringLiteral(" - ") + texto
                 + QStringLiteral("\r\n")).toUtf8());
}

QString Texto(const std::exception& e)
{
    return TextoExcepcion(e);
}

} // namespace

// Tells lines that change something from the frame of a comparison script. The prefixes are
// matched exactly, with case and leading blanks: "DROP TRIGGER LOG_X" does not count as a change,
// while "ALTER TABLE X" does. A comment that starts in none of these ways counts as a change.
bool LineaSignificativa(const QString& linea)
{
    static const char* const prefijos[] = {"/* Server version:", "   SQLDialect:", "   Page size:", "SET SQL DIALECT",
                                           "CONNECT", "SET AUTODDL", "/* Drop Trigger... */", "DROP TRIGGER LOG_"};
    if (linea.isEmpty()) return false;
    for (const char* p : prefijos)
        if (linea.startsWith(QLatin1String(p))) return false;
    return true;
}

// One significant line is enough; an empty list, or one with nothing but frame lines, means there
// is nothing to update.
bool ScriptConCambios(const QStringList& lineas)
{
    for (const QString& l : lineas)
        if (LineaSignificativa(l)) return true;
    return false;
}

QString CarpetaLogActualizacion()
{
    return platform::SpecialFolders::commonDocuments() + QStringLiteral("/Quenvar/Velmora/Actualización automática/");
}

TdmActualizaBD::TdmActualizaBD(TWebUpdate& web, TConfiguracionBD configuracion, QString nombrePrograma, QStringList argumentos,
                               QString carpetaLog)
    : web_(web), cfg_(std::move(configuracion)), programa_(std::move(nombrePrograma)), argumentos_(std::move(argumentos))
{
    // The folder must exist first, since opening a log for appending creates the file but not its
    // folder.
    QDir().mkpath(carpetaLog);
    FicheroLog = QDir(carpetaLog).filePath(QStringLiteral("Log.log"));
    FicheroLogError = QDir(carpetaLog).filePath(QStringLiteral("Error.log"));
}

// Writes only once LogTodo is set, which the longer operations below do as their first step.
// EscribeError does not look at LogTodo.
void TdmActualizaBD::EscribeLog(const QString& texto) const
{
    if (LogTodo) Anade(FicheroLog, texto);
}

void TdmActualizaBD::EscribeError(const QString& texto) const
{
    Anade(FicheroLogError, texto);
}

// Reads the descriptor on first use and keeps it, so the scripts fetched by one object come from
// the same release. The first call can throw whatever LeeDescriptor throws, and a later call then
// tries again.
const TDescriptorActualizacion& TdmActualizaBD::Descriptor()
{
    if (!descriptor_) descriptor_ = web_.LeeDescriptor();
    return *descriptor_;
}

void TdmActualizaBD::DescargaFichero(const QString& nombre, const QString& fichero)
{
    // The pointer leads into the stored descriptor, which stays in place during the download.
    const TFicheroActualizacion* f = Descriptor().Script(nombre);
    if (!f) throw EVelmora(QStringLiteral("La actualización firmada no incluye %1.").arg(nombre));
    const QByteArray datos = web_.DescargaVerificado(*f);
    // QSaveFile puts the file in place only at commit, so a short write or a full disk leaves no
    // partial script under the final name.
    QSaveFile s(fichero);
    if (!s.open(QIODevice::WriteOnly) || s.write(datos) != datos.size() || !s.commit())
        throw EVelmora(QStringLiteral("No se ha podido escribir %1: %2").arg(fichero, s.errorString()));
}

// Downloads a script of the channel into the temporary folder, reads it and deletes the file.
QString TdmActualizaBD::DescargaScript(const QString& nombre, bool master)
{
    // The folder and anything left in it go away when this object is destroyed, also when an
    // exception is thrown.
    QTemporaryDir temporal(QDir::tempPath() + QStringLiteral("/velmora-actualizacion-XXXXXX"));
    if (!temporal.isValid()) throw EVelmora(QStringLiteral("No se puede crear la carpeta temporal: %1").arg(temporal.errorString()));
    const QString fichero = temporal.filePath(nombre);
    // Stays 0 for an unlisted master, which then fails the size test below with "0 bytes". An
    // unlisted extra script fails earlier, inside DescargaFichero.
    qint64 tamano = 0;
    // A master the signed release does not list counts as missing; any other failure is raised.
    if (!master || Descriptor().Script(nombre)) {
        DescargaFichero(nombre, fichero);
        tamano = QFileInfo(fichero).size();
    }
    // Only the master has a minimum size; the extra scripts may be of any length, even empty.
    if (master && tamano < kTamanoMinimoMaster)
        throw EVelmora(QStringLiteral("El tamaño del script master es demasiado pequeño: %1 bytes.").arg(tamano));
    QFile f(fichero);
    if (!f.open(QIODevice::ReadOnly)) throw EVelmora(QStringLiteral("No se puede leer %1: %2").arg(fichero, f.errorString()));
    const QString texto = QString::fromUtf8(f.readAll());
    f.close();
    QFile::remove(fichero);
    return texto;
}

// Replaces lineas with the script that leads from the live schema to the master's and returns
// whether it holds real changes. It only reads the live database, so it can be called to find out
// whether an update is needed. Failures while building the master or reading the live schema are
// written to the error log and thrown on.
bool TdmActualizaBD::CalculaScriptActualizacion(QStringList& lineas)
{
    LogTodo = true;
    EscribeLog(web_.Origen().Beta ? QStringLiteral("Iniciando descarga del script master (canal beta)...")
                                  : QStringLiteral("Iniciando descarga del script master (canal estable)..."));
    const QString master = DescargaScript(kMaster, true);

    // The master is built into a throw-away database and both schemas read from the system tables.
    db::Schema esquemaMaster;
    {
        // Declared before the connection so that it is destroyed after it: the database must be
        // closed before its folder is removed.
        QTemporaryDir temporal(QDir::tempPath() + QStringLiteral("/velmora-master-XXXXXX"));
        if (!temporal.isValid()) throw EVelmora(QStringLiteral("No se puede crear la carpeta temporal: %1").arg(temporal.errorString()));
        db::ConnectionParams p;
        p.path = temporal.filePath(QStringLiteral("MASTER.FDB"));
        try {
            db::Connection::createDatabase(p, 16384, false);
            db::Connection c;
            c.open(p);
            db::ScriptRunner::run(c, master);
            esquemaMaster = db::Schema::read(c);
            // The schema is already in memory, so the temporary database can go before the live
            // one is opened.
            c.dropDatabase();
        } catch (const std::exception& e) {
            EscribeError(QStringLiteral("Leyendo el script master: ") + Texto(e));
            throw;
        }
    }
    db::Connection c;
    db::Schema vivo;
    try {
        c.open(cfg_.Parametros());
        vivo = db::Schema::read(c);
    } catch (const std::exception& e) {
        EscribeError(Texto(e));
        throw;
    }
    // Only the Firebird 3 engine gets its own rules; every other version is compared as 2.5.
    const QString version = vivo.engineVersion.left(3);
    EscribeLog(QStringLiteral("Versión del motor: %1 (reglas de Firebird %2).")
                   .arg(vivo.engineVersion, version == QLatin1String("3.0") ? QStringLiteral("3.0") : QStringLiteral("2.5")));
    // The order of the arguments sets the direction: the master is the goal and vivo is what gets
    // changed.
    lineas = db::schemaDifference(esquemaMaster, vivo);
    EscribeLog(QStringLiteral("Script resultante:\r\n") + lineas.join(QStringLiteral("\r\n")));
    return ScriptConCambios(lineas);
}

// Returns true when fewer than two processes of this program are attached to the database. Each
// call opens a new connection and transaction, because Firebird keeps the monitoring tables fixed
// within a transaction and a retry has to see who has left.
bool TdmActualizaBD::CompruebaClientesConectados()
{
    for (const QString& a : argumentos_)
        if (a.compare(QLatin1String("-ignorabdunicocliente"), Qt::CaseInsensitive) == 0) {
            EscribeLog(QStringLiteral("Comprobación de clientes conectados ignorada por parámetro."));
            return true;
        }
    EscribeLog(QStringLiteral("Comprobando clientes conectados..."));
    // A set, because one process may hold several connections and must count once.
    std::set<QString> clientes;
    try {
        db::Connection c;
        c.open(cfg_.Parametros());
        db::Transaction t(c, db::Isolation::ReadCommitted);
        // MON$SYSTEM_FLAG = 0 leaves out the engine's own attachments.
        db::Query q(t, QStringLiteral("SELECT DISTINCT MON$REMOTE_ADDRESS AS IP, MON$REMOTE_PROCESS AS PROCESO, "
                                      "MON$REMOTE_PID AS PID, MON$REMOTE_PROTOCOL AS PROTOCOLO, MON$SERVER_PID AS LOCAL "
                                      "FROM MON$ATTACHMENTS WHERE MON$SYSTEM_FLAG = 0"));
        q.execute();
        while (q.next()) {
            const QString ip = q.field(QStringLiteral("IP")).asString().trimmed();
            QString proceso = q.field(QStringLiteral("PROCESO")).asString().trimmed();
            QString pid = q.field(QStringLiteral("PID")).asString();
            // An embedded attachment names no remote process: it is the local process that holds it.
            if (proceso.isEmpty() && q.field(QStringLiteral("PROTOCOLO")).isNull() && !q.field(QStringLiteral("LOCAL")).isNull()) {
                pid = q.field(QStringLiteral("LOCAL")).asString();
                // Finds the program through the Linux /proc link. Where that link cannot be read,
                // proceso stays empty and the row is logged but not counted.
                proceso = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
            }
            EscribeLog(QStringLiteral("Cliente: %1, PID %2, IP %3.").arg(proceso, pid, ip));
            // Processes of any system write their path with either separator.
            QString nombre = proceso;
            nombre.replace(QLatin1Char('\\'), QLatin1Char('/'));
            // Without a separator lastIndexOf gives -1 and the whole text is kept;
            // "C:/Apps/uno.exe" gives "uno.exe".
            nombre = nombre.mid(nombre.lastIndexOf(QLatin1Char('/')) + 1);
            if (!proceso.isEmpty() && nombre.toUpper() == programa_.toUpper()) {
                // The address may carry a port after a slash, which differs between connections of
                // one process. Cutting it makes "equipo/50001" and "equipo/50002" with PID 812
                // both "equipo-812", a single client.
                const int barra = ip.indexOf(QLatin1Char('/'));
                clientes.insert((barra < 0 ? ip : ip.left(barra)) + QLatin1Char('-') + pid);
            }
        }
        q.close();
        t.commit();
    } catch (const std::exception& e) {
        EscribeError(Texto(e));
        throw;
    }
    QStringList lista(clientes.begin(), clientes.end());
    EscribeLog(QStringLiteral("Lista de clientes Velmora procesada: %1").arg(lista.join(QLatin1Char(','))));
    // One is allowed, because the connection opened here can itself appear as a client of this
    // program.
    return clientes.size() < 2;
}

// Asks again after each retry until the check passes. Returns false only when the user gives up; a
// failure of the check itself is thrown.
bool TdmActualizaBD::ConfirmaUsuarioUnico()
{
    LogTodo = true;
    EscribeLog(QStringLiteral("Revisión de clientes conectados a la base de datos previa a la actualización..."));
    while (!CompruebaClientesConectados()) {
        const int r = Dialogos().messageBox(
            QStringLiteral("Existe una actualización disponible pero hay usuarios trabajando. Debe ser el único usuario para poder "
                           "comenzar la actualización.\r\n\r\nPuede cerrar Velmora en el resto de equipos y reintentar, o bien "
                           "cancelar la actualización."),
            mbRetryCancel | mbIconWarning);
        if (r != idRetry) {
            EscribeLog(QStringLiteral("Actualización cancelada por el usuario porque había varios clientes conectados."));
            return false;
        }
        EscribeLog(QStringLiteral("Se vuelve a comprobar la cantidad de clientes conectados."));
    }
    EscribeLog(QStringLiteral("Finaliza la comprobación de clientes conectados a la base de datos previa a la actualización."));
    return true;
}

void TdmActualizaBD::EjecutaScript(db::Connection& c, const QString& script)
{
    // The callback sees each statement before it runs, and returning false skips it. RECONNECT is
    // skipped, and so are drops of LOG_ triggers other than LOG_BI: "DROP TRIGGER LOG_BI" runs,
    // "DROP TRIGGER LOG_BI_X" does not.
    db::ScriptRunner::run(c, script, {}, [this](const QString& sentencia) {
        const QString mayus = sentencia.toUpper();
        if (mayus.contains(QLatin1String("RECONNECT"))
            || (mayus.contains(QLatin1String("DROP TRIGGER LOG_")) && !mayus.contains(QLatin1String("DROP TRIGGER LOG_BI;"))
                && mayus.trimmed() != QLatin1String("DROP TRIGGER LOG_BI"))) {
            EscribeLog(QStringLiteral("SQL ignorado: \r\n") + sentencia);
            return false;
        }
        EscribeLog(QStringLiteral("SQL: \r\n") + sentencia);
        return true;
    });
}

// Runs the whole database update: first comparison, wait for the other clients, extra script,
// second comparison, its result, second extra script and catalogues. Problems are thrown to the
// caller.
void TdmActualizaBD::AplicaActualizacionBD(const std::function<void()>& antesDeCambios)
{
    LogTodo = true;
    QStringList lineas;
    // Without structural changes the extra scripts are neither downloaded nor run, but the
    // catalogues are still brought up to date.
    if (!CalculaScriptActualizacion(lineas)) {
        db::Connection c;
        c.open(cfg_.Parametros());
        ActualizaCatalogo(c);
        return;
    }
    // Checked before the users are asked to leave and before any statement has run. The upper-case
    // copy makes the search independent of case.
    if (lineas.join(QLatin1Char('\n')).toUpper().contains(QLatin1String("DROP TABLE "))) {
        EscribeLog(QStringLiteral("DROP TABLE encontrado. Se cancela la ejecución del script."));
        throw EVelmora(QStringLiteral("El script resultado contiene borrados de tablas y no será aplicado."));
    }
    // Unlike ConfirmaUsuarioUnico this offers no cancel: the loop goes on until the other clients
    // close or something throws.
    while (!CompruebaClientesConectados()) {
        Dialogos().messageBox(
            QStringLiteral("Existe una actualización pendiente de terminar pero hay usuarios trabajando. Debe ser el único usuario "
                           "para poder completar la actualización.\r\n\r\nCierre la aplicación en los demás equipos para continuar."),
            mbOK | mbIconWarning);
        EscribeLog(QStringLiteral("Se vuelve a comprobar la cantidad de clientes conectados."));
    }
    // The last moment before the database changes; an exception thrown from the callback stops the
    // update with nothing modified.
    if (antesDeCambios) antesDeCambios();
    EscribeLog(QStringLiteral("Conectando con la base de datos a ser actualizada..."));
    db::Connection c;
    try {
        c.open(cfg_.Parametros());
    } catch (const std::exception& e) {
        EscribeError(Texto(e));
        throw;
    }
    EscribeLog(QStringLiteral("Iniciando descarga del script extra previo..."));
    const QString previo = DescargaScript(kPrevio, false);
    EscribeLog(QStringLiteral("Comienza la ejecución del script extra previo..."));
    EjecutaScript(c, previo);
    EscribeLog(QStringLiteral("Script extra previo ejecutado."));

    EscribeLog(QStringLiteral("Recalculamos el script de actualización después de ejecutar el previo..."));
    // The return value is not needed, since lineas is replaced in any case. Even if the first
    // extra script left no differences, the second one still has to run.
    CalculaScriptActualizacion(lineas);
    const QString resultante = lineas.join(QLatin1Char('\n'));
    // The script before may have changed what the difference holds: the guard holds for it too.
    if (resultante.toUpper().contains(QLatin1String("DROP TABLE "))) {
        EscribeLog(QStringLiteral("DROP TABLE encontrado. Se cancela la ejecución del script."));
        throw EVelmora(QStringLiteral("El script resultado contiene borrados de tablas y no será aplicado."));
    }
    EscribeLog(QStringLiteral("Comienza la ejecución del script resultante..."));
    EjecutaScript(c, resultante);

    EscribeLog(QStringLiteral("Iniciando descarga del script extra..."));
    const QString posterior = DescargaScript(kPosterior, false);
    EscribeLog(QStringLiteral("Comienza la ejecución del script extra..."));
    EjecutaScript(c, posterior);
    EscribeLog(QStringLiteral("Script extra ejecutado."));
    // Comes last so that the catalogue updates work on the new structure.
    ActualizaCatalogo(c);
}

void TdmActualizaBD::ActualizaCatalogo(db::Connection& c)
{
    // The permission names this version tests reach databases made by older ones; a database
    // without any user gets the first administrator.
    const int anadidos = ActualizaCatalogoPermisos(c);
    EscribeLog(QStringLiteral("Catálogo de permisos actualizado: %1 permisos nuevos.").arg(anadidos));
    // The report kinds this version prints reach databases made by older ones.
    if (ActualizaTiposInformes(c)) EscribeLog(QStringLiteral("Catálogo de tipos de informe actualizado."));
    if (CreaAdministradorInicial(c)) EscribeLog(QStringLiteral("Creado el administrador inicial."));
    // -1 means the procedure does not exist in this database and 0 that no invoice changed;
    // neither is logged.
    const int derivados = ActualizaDatosDerivados(c);
    if (derivados > 0) EscribeLog(QStringLiteral("Importes cobrados de las facturas actualizados: %1 facturas.").arg(derivados));
}

// Returns the number of invoices changed, or -1 when the database lacks the procedure. Looking it
// up first avoids the error that selecting from an unknown procedure would raise.
int ActualizaDatosDerivados(db::Connection& c)
{
    db::Transaction t(c, db::Isolation::ReadCommitted);
    {
        db::Query n(t, QStringLiteral("SELECT COUNT(*) FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = 'FACTURAS_ACTUALIZA_COBRADOS'"));
        n.execute();
        n.next();
        if (n.field(0).asInt() == 0) return -1;
    }
    // The procedure does its updating while it is being selected from, so the commit below is what
    // keeps the new amounts. If it returns no row, the result is 0.
    db::Query q(t, QStringLiteral("SELECT CAMBIADAS FROM FACTURAS_ACTUALIZA_COBRADOS"));
    q.execute();
    const int cambiadas = q.next() ? q.field(0).asInt() : 0;
    q.close();
    t.commit();
    return cambiadas;
}

// carpetaLog is copied into carpetaLog_ instead of moved, because the path of WUpdate.log is also
// built from the parameter.
TActualizadorVelmora::TActualizadorVelmora(TConfiguracionBD configuracion, QString carpetaPrograma, QString nombrePrograma,
                                           QStringList argumentos, TOrigenActualizacion origen, QString carpetaLog)
    : VersionActual(platform::programVersion()), cfg_(std::move(configuracion)), programa_(std::move(nombrePrograma)),
      argumentos_(std::move(argumentos)), carpetaLog_(carpetaLog),
      web_(std::move(origen), std::move(carpetaPrograma), QDir(carpetaLog).filePath(QStringLiteral("WUpdate.log")))
{
}

// Returns true only after the new program is in place and its restart has succeeded. False covers
// no newer version, a cancelled update and a failure; error is filled only for failures after the
// descriptor has been read, so a caller can tell those apart.
bool TActualizadorVelmora::CompruebaYAplica(QString* error)
{
    // Without a server or a key to check it by, no update is looked for.
    if (web_.Origen().Url.isEmpty() || web_.Origen().ClavePublica.trimmed().isEmpty())
        return false;
    TdmActualizaBD dm(web_, cfg_, programa_, argumentos_, carpetaLog_);
    TDescriptorActualizacion d;
    try {
        d = web_.LeeDescriptor();
    } catch (const std::exception& e) {
        // No reachable, signed offer is no update: the program starts as it is (an office without
        // network must still work), and the reason is kept in the log.
        dm.EscribeError(QStringLiteral("No se ha podido comprobar si hay actualizaciones: ") + TextoExcepcion(e));
        return false;
    }
    try {
        if (!VersionPosterior(d.Version, VersionActual)) return false;
        // Hands over the descriptor already read, so the scripts compared belong to the same
        // release that Aplica installs.
        dm.EstableceDescriptor(d);
        QStringList lineas;
        // The other users matter only when the database needs changes; a release of the program
        // alone skips the question. Nothing is altered in the database here.
        if (dm.CalculaScriptActualizacion(lineas) && !dm.ConfirmaUsuarioUnico())
            return false;
        if (!web_.Aplica(d)) return false;
        if (!web_.ReiniciaPrograma(programa_))
            throw EVelmora(QStringLiteral("No se ha podido reiniciar el programa actualizado."));
        return true;
    } catch (const std::exception& e) {
        if (error) *error = TextoExcepcion(e);
        return false;
    }
}

// Runs the update and turns failures into false plus a text in error, if the caller gave one. A
// database that was already up to date also returns true.
bool TActualizadorVelmora::ActualizaBD(bool ignoraUnicoCliente, QString* error, const std::function<void()>& antesDeCambios)
{
    // A copy, so that the added parameter applies to this call only and later checks still count
    // the clients.
    QStringList args = argumentos_;
    if (ignoraUnicoCliente && !args.contains(QStringLiteral("-ignorabdunicocliente"), Qt::CaseInsensitive))
        args << QStringLiteral("-ignorabdunicocliente");
    TdmActualizaBD dm(web_, cfg_, programa_, args, carpetaLog_);
    try {
        dm.AplicaActualizacionBD(antesDeCambios);
        return true;
    } catch (const EAbort&) {
        // An abort is passed on to the caller instead of being reported as a failed update. This
        // handler has to stand before the general one, which could otherwise take it.
        throw;
    } catch (const std::exception& e) {
        if (error) *error = TextoExcepcion(e);
        return false;
    }
}
