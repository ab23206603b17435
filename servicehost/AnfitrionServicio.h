#pragma once
// The host of a connection service. Start: one copy per service and machine hive (a lock file
// beside the hive; a second copy refuses to start, naming the first); the settings store of
// the service is opened once (missing: a warning in the system log and the defaults; a hive
// that exists but cannot be read stops the start), the log levels, the company list, the log
// file and the interval `Frecuencia` are read, the log opened and the cycle timer started.
// Stop (SIGTERM, SIGINT or SIGHUP): web-service calls in progress end at once, the cycle in
// progress ends with the company it is at, no other starts, the store is released and
// "Servicio detenido." written. A start that fails is said on standard error and in the
// system log ("Service failed on start: ...").
//
// Command line: "-debug" as first parameter (any case) runs in the foreground with every text
// also on standard error; with no parameter the program runs as the systemd service it is
// started as; anything else is refused with the usage text.
#include <QString>
#include <chrono>
#include <functional>
#include <memory>

#include "servicehost/DialogosServicio.h"
#include "servicehost/Planificador.h"
#include "servicehost/RegistroServicio.h"
#include "servicehost/UtilConfigServicio.h"

namespace servicehost {

struct IdentidadServicio {
    QString nombre;      // name of the settings key and the system-log entries (VelmoraPtcLinkService)
    QString programa;    // program and systemd unit (velmora-ptclink)
    QString titulo;      // "Velmora Portic Service"
    QString descripcion;
    bool cicloAlArrancar = false; // the first cycle runs at start instead of one interval later
};

// The exchange cycle a service runs on the host, over every configured company.
class ICicloServicio {
public:
    virtual ~ICicloServicio() = default;
    virtual void ciclo() = 0;
};

class AnfitrionServicio {
public:
    explicit AnfitrionServicio(IdentidadServicio identidad);
    ~AnfitrionServicio();

    using CreaCiclo = std::function<std::unique_ptr<ICicloServicio>(AnfitrionServicio&)>;

    // The whole run of the program: arguments, start, wait for a stop signal, stop. Returns the
    // exit code.
    int ejecuta(int argc, char** argv, const CreaCiclo& creaCiclo);

    // Start and stop on their own (the run above, and tests). ficheroHive empty: machine hive.
    // arranca throws when the start fails; arrancaServicio says why (standard error, system
    // log, log file) and returns the exit code.
    void arranca(const CreaCiclo& creaCiclo, const QString& ficheroHive = QString());
    int arrancaServicio(const CreaCiclo& creaCiclo, const QString& ficheroHive = QString());
    void detiene();

    // The lock file that keeps a second copy of the service from running on the same hive.
    static QString ficheroBloqueo(const QString& servicio, const QString& ficheroHive);

    const IdentidadServicio& identidad() const { return identidad_; }
    RegistroServicio& registro() { return registro_; }
    TConfig& config() { return *config_; }
    const TListaConfigEmpresa& empresas() const { return empresas_; }
    // Most turns a company whose database failed is skipped (`EsperaMaximaReconexion` seconds,
    // default 300, over the interval).
    int maximoAplazados() const { return maximoAplazados_; }
    std::chrono::milliseconds intervalo() const { return intervalo_; }

    static bool esDebug(int argc, char** argv);
    static QString uso(const IdentidadServicio& identidad);

private:
    void bloquea(const QString& ficheroHive);
    void libera();
    void falloArranque(const QString& motivo);

    IdentidadServicio identidad_;
    RegistroServicio registro_;
    DialogosServicio dialogos_;
    std::unique_ptr<TConfig> config_;
    TListaConfigEmpresa empresas_;
    std::unique_ptr<ICicloServicio> ciclo_;
    Planificador planificador_;
    std::chrono::milliseconds intervalo_{0};
    int maximoAplazados_ = 0;
    bool arrancado_ = false;
    int bloqueo_ = -1;
};

} // namespace servicehost
