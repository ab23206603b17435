#include "core/Arranque.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/Configuracion.h"
#include "base/Excepciones.h"
#include "core/Mensajes.h"
#include "core/Registro.h"
#include "db/Connection.h"
#include "db/DatabaseBuilder.h"
#include "db/Query.h"
#include "db/ScriptRunner.h"
#include "db/Transaction.h"
#include "platform/ServiceControl.h"
#include "platform/SingleInstance.h"

TParametrosArranque TParametrosArranque::Lee(const QStringList& argumentos)
{
    TParametrosArranque p;
    p.Actualizado = !argumentos.isEmpty() && argumentos.first().compare(QLatin1String("-actualizado"), Qt::CaseInsensitive) == 0;
    for (const QString& a : argumentos)
        if (a.compare(QLatin1String("-ignorabdunicocliente"), Qt::CaseInsensitive) == 0)
            p.IgnoraBDUnicoCliente = true;
    return p;
}

TArranque::TArranque(QString nombreFichero, TParametrosArranque parametros, IActualizador& actualizador, MuestraTarea muestraTarea)
    : nombre_(std::move(nombreFichero)), parametros_(parametros), actualizador_(actualizador), tarea_(std::move(muestraTarea)),
      servicios_([](const QString& host) { return std::make_unique<platform::ServiceControl>(host); })
{
}

const QStringList& TArranque::ServiciosConexion()
{
    static const QStringList s{QStringLiteral("VelmoraVlcLinkService"), QStringLiteral("VelmoraPtcLinkService")};
    return s;
}

bool TArranque::CompruebaArrancaUno()
{
    Tarea(QStringLiteral("Comprobando duplicados de la aplicación"));
    struct Limpia { TArranque* a; ~Limpia() { a->Tarea(QString()); } } limpia{this};
    if (LeeConfiguracion(QStringLiteral("Opciones"), QStringLiteral("MultiplesInstancias"), QStringLiteral("0")) != QLatin1String("0"))
        return true;
    if (!platform::SingleInstance::acquire(nombre_)) {
        MensajeError(QStringLiteral("La aplicación ya está ejecutándose."), true);
        return false;
    }
    return true;
}

void CompruebaBDCompleta(db::Connection& c, const QString& ruta)
{
    if (db::isUnfinishedBuild(c))
        throw EVelmora(QStringLiteral("La base de datos %1 no se terminó de crear y no se puede usar.").arg(ruta));
    db::Transaction t(c, db::Isolation::ReadCommitted);
    db::Query q(t, QStringLiteral("SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'EMPRESAS'"));
    q.execute();
    if (!q.next())
        throw EVelmora(QStringLiteral("La base de datos %1 no tiene las tablas de Velmora.").arg(ruta));
}

bool TArranque::CompruebaDatos()
{
    Tarea(QStringLiteral("Comprobando conexión al servidor"));
    struct Limpia { TArranque* a; ~Limpia() { a->Tarea(QString()); } } limpia{this};
    try {
        const TConfiguracionBD cfg = LeeConfiguracionBD();
        db::Connection c;
        c.open(cfg.Parametros());
        CompruebaBDCompleta(c, cfg.Parametros().path);
        return true;
    } catch (const std::exception& e) {
        MensajeError(QStringLiteral("Ha habido un problema accediendo al servidor.\r\nCompruebe las conexión a la red y reintente.\r\n\r\n")
                         + TextoExcepcion(e),
                     true);
        return false;
    }
}

bool TArranque::CompruebaBDActualizada()
{
    Tarea(QStringLiteral("Comprobando base de datos"));
    struct Limpia { TArranque* a; ~Limpia() { a->Tarea(QString()); } } limpia{this};
    QString error;
    bool ok = false;
    try {
        ok = actualizador_.ActualizaBD(parametros_.IgnoraBDUnicoCliente, &error);
    } catch (const EAbort&) {
        return false;
    } catch (const std::exception& e) {
        error = TextoExcepcion(e);
    }
    if (!ok && !error.isEmpty())
        MensajeError(QStringLiteral("Ha ocurrido un error actualizando la base de datos:\r\n") + error, true);
    return ok;
}

bool TArranque::CompruebaActualizacion()
{
    if (parametros_.Actualizado) {
        if (CompruebaBDActualizada()) {
            Tarea(QStringLiteral("Reiniciando servicios de conexión a Portic y Valenciaport"));
            QString host;
            try { host = LeeConfiguracionBD().Server; } catch (const std::exception&) {}
            const auto sc = servicios_(host);
            for (const QString& s : ServiciosConexion()) {
                const QString err = sc->restart(s);
                if (!err.isEmpty())
                    RegistraMensaje(NivelRegistro::Error, QStringLiteral("Reiniciando el servicio %1: %2").arg(s, err));
            }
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
        MensajeError(QStringLiteral("Ha ocurrido un error aplicando la actualización:\r\n") + error, true);
        return false;
    }
    return !reinicia;
}

QString ScriptMaestroTransportes()
{
    const QString env = qEnvironmentVariable("VELMORA_SCHEMA");
    if (!env.isEmpty()) return env;
    return QStringLiteral(VELMORA_SCHEMA_FILE);
}

bool PreparaBDLocal(const QString& scriptMaestro)
{
    const TConfiguracionBD cfg = LeeConfiguracionBD();
    if (!cfg.Server.isEmpty())
        return false;
    const db::ConnectionParams p = cfg.Parametros();
    if (QFileInfo::exists(p.path))
        return false;
    // Only the default location is created on its own; any other path is the user's to provide.
    if (QDir::cleanPath(QFileInfo(p.path).absolutePath()) != QDir::cleanPath(RutaBDPorDefecto()))
        return false;
    const QString script = scriptMaestro.isEmpty() ? ScriptMaestroTransportes() : scriptMaestro;
    if (!QFileInfo::exists(script))
        return false;
    // Another start on this machine may be building it at the same moment: the builder waits
    // for it and then finds the database made.
    if (!db::buildDatabase(p, [&](db::Connection& c) { db::ScriptRunner::runFile(c, script); }))
        return false;
    RegistraMensaje(NivelRegistro::Info, QStringLiteral("Creada la base de datos %1").arg(p.path));
    return true;
}
