#pragma once
// The work of one company's turn in the Portic service's cycle, as the host hands it over: the
// company's database is open, the company's own session ticket is held between cycles (empty:
// none), and the log writes the service's two channels. The turn authenticates when it holds no
// ticket, downloads into the receive queue and works the queue; errors it lets escape are
// logged by the host as warnings with the company prefix, the ticket is cleared and the
// connection closed. The host closes the connection after every turn.
#include <QString>

#include "db/Connection.h"
#include "servicehost/ColaMensajes.h"
#include "servicehost/RegistroServicio.h"
#include "servicehost/UtilConfigServicio.h"

namespace servicehost {

struct TurnoEmpresa {
    const TConfigEmpresa& empresa;
    db::Connection& conexion;
    QString& ticket;       // this company's Portic session ticket; cleared to authenticate again
    RegistroServicio& registro;
    TConfig& config;       // the service's settings (Caducidad, Eliminacion read on every cycle)

    // The queue steps' day counts, read again for this cycle.
    DiasCola dias() const
    {
        return {config.LeeConfigInteger(QStringLiteral("Caducidad")), config.LeeConfigInteger(QStringLiteral("Eliminacion"))};
    }

    // "Empresa " + WSOrganizationCode + ": "
    QString prefijo() const { return QStringLiteral("Empresa ") + empresa.WSOrganizationCode + QStringLiteral(": "); }
};

class ICicloPortic {
public:
    virtual ~ICicloPortic() = default;
    // Runs on the service's cycle thread; one turn at a time.
    virtual void turno(TurnoEmpresa& t) = 0;
};

// Stands in until the Portic exchange is installed: writes "sin ciclo" for each turn.
class CicloPorticVacio : public ICicloPortic {
public:
    void turno(TurnoEmpresa& t) override { t.registro.LogTraza(t.prefijo() + QStringLiteral("sin ciclo")); }
};

} // namespace servicehost
