#pragma once
// The start-up checks run under the splash window: single instance, database reachability and
// the automatic update (or, after an update, the schema upgrade and the service restarts).
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace db { class Connection; }

namespace platform { class ServiceControl; }
struct TConfiguracionBD;

struct TParametrosArranque {
    bool Actualizado = false;          // "-actualizado" as the first parameter, any case
    bool IgnoraBDUnicoCliente = false; // "-ignorabdunicocliente" anywhere
    static TParametrosArranque Lee(const QStringList& argumentos); // without the program name
};

// The automatic update and the schema upgrade; the default offers no update.
class IActualizador {
public:
    virtual ~IActualizador() = default;
    // Looks for a newer version and applies it. Returns true when the program must end so the
    // updater can restart it; error set when the update failed.
    virtual bool CompruebaYAplica(QString* error) = 0;
    // Schema upgrade after an update. false on failure; an empty error is a silent abort.
    // antesDeCambios runs just before the first change to the database.
    virtual bool ActualizaBD(bool ignoraUnicoCliente, QString* error, const std::function<void()>& antesDeCambios) = 0;
};

class SinActualizaciones : public IActualizador {
public:
    bool CompruebaYAplica(QString*) override { return false; }
    bool ActualizaBD(bool, QString*, const std::function<void()>&) override { return true; }
};

class TArranque {
public:
    using MuestraTarea = std::function<void(const QString&)>;
    using FabricaServicios = std::function<std::unique_ptr<platform::ServiceControl>(const QString& host)>;

    TArranque(QString nombreFichero, TParametrosArranque parametros, IActualizador& actualizador,
              MuestraTarea muestraTarea = {});
    void EstableceFabricaServicios(FabricaServicios f) { servicios_ = std::move(f); }
    // The database settings read once at start-up; without them each check reads its own.
    void EstableceConfiguracionBD(const TConfiguracionBD* c) { configuracion_ = c; }

    bool CompruebaArrancaUno();
    bool CompruebaDatos();
    bool CompruebaActualizacion();
    bool CompruebaBDActualizada();

    // The services restarted after an update, in this order.
    static const QStringList& ServiciosConexion();

private:
    void Tarea(const QString& t) { if (tarea_) tarea_(t); }
    QString nombre_;
    TParametrosArranque parametros_;
    IActualizador& actualizador_;
    MuestraTarea tarea_;
    FabricaServicios servicios_;
    const TConfiguracionBD* configuracion_ = nullptr;
    QString ServidorServicios() const;
    QStringList detenidos_; // connection services stopped for the schema upgrade
};

// A start-up failure: written to the log and shown at once.
void ErrorArranque(const QString& texto);
// The error shown when the database cannot be opened: a local file names the file and, from the
// file system, the cause; a server keeps the network wording.
QString TextoErrorConexion(const TConfiguracionBD& cfg, const std::exception& e);

// Creates the embedded database from the master script when the settings read at start-up (cfg)
// point at the default local file and it does not exist yet (first run on a new machine).
// Returns true when created. A master script that cannot be found is an error (EVelmora) naming
// every place it was looked for.
bool PreparaBDLocal(const TConfiguracionBD& cfg, const QString& scriptMaestro = QString());
// $VELMORA_SCHEMA, else share/velmora/schema/TRANSPORTES.FDB.SQL found relative to the program
// (the installed layout, or the build tree laid out the same way); when none exists, the first
// place looked in.
QString ScriptMaestroTransportes();

// Refuses (EVelmora) a database that was never finished or does not hold the program's tables.
void CompruebaBDCompleta(db::Connection& c, const QString& ruta);
