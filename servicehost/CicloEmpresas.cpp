/*
 * Makes one pass over the configured companies: connect, hand a TurnoEmpresa to the installed
 * work, disconnect. One ConexionEmpresa serves the companies one after another, so both a finished
 * turn and a failed one close it before the next begins. Session tickets live here between passes,
 * found by list position. An error inside a company's turn is caught there and the loop goes on,
 * while one thrown by alEmpezar(), Recarga() or alTerminar() leaves ciclo().
 */
#include "servicehost/CicloEmpresas.h"

#include "db/Error.h"

#include <algorithm>
#include "servicehost/Parada.h"

namespace servicehost {

// Makes one empty ticket per company; ciclo() indexes them by list position, so the company list
// must keep its size and order while this object lives.
CicloEmpresas::CicloEmpresas(AnfitrionServicio& anfitrion, std::unique_ptr<ICicloPortic> trabajo)
    : anfitrion_(anfitrion), trabajo_(std::move(trabajo)), conexion_(anfitrion.registro(), anfitrion.maximoAplazados()),
      tickets_(anfitrion.empresas().size())
{
}

CicloEmpresas::~CicloEmpresas()
{
    conexion_.DesconectaBD();
}

int PlazoRevision(const TConfig& config)
{
    // A negative setting counts as 0: -5 gives max(0, -5) = 0.
    return std::max(0, config.LeeConfigInteger(QStringLiteral("PlazoRevision"), kPlazoRevisionDefecto));
}

namespace {

QString mensaje(const std::exception& e)
{
    if (const auto* error = dynamic_cast<const db::Error*>(&e))
        return error->message();
    return QString::fromUtf8(e.what());
}

} // namespace

void CicloEmpresas::ciclo()
{
    RegistroServicio& log = anfitrion_.registro();
    log.LogTraza(QStringLiteral("Nueva revisión de mensajes."));
    // The destructor writes the closing line on every way out, also when an exception leaves the
    // cycle.
    struct Cierre {
        RegistroServicio& log;
        ~Cierre() { log.LogTraza(QStringLiteral("Finaliza la revisión de mensajes.")); }
    } cierre{log};
    alEmpezar();
    // Day counts and other values the editor may have changed are read afresh in each cycle.
    anfitrion_.config().Recarga();
    const auto& empresas = anfitrion_.empresas();
    for (std::size_t i = 0; i < empresas.size(); ++i) {
        if (ParadaSolicitada()) break;   // the service is stopping: no further company
        const TConfigEmpresa& empresa = *empresas[i];
        const QString prefijo = QStringLiteral("Empresa ") + empresa.WSOrganizationCode + QStringLiteral(": ");
        try {
            log.LogTraza(prefijo + QStringLiteral("Revisión de mensajes de la empresa ") + empresa.WSOrganizationCode + QLatin1Char('.'));
            const auto conectada = conexion_.ConectaBD(static_cast<int>(i), empresa);
            // Only Fallo is reported; any other result skips the company without an error line.
            // The ticket is kept in both cases.
            if (conectada != ConexionEmpresa::Resultado::Conectada) {
                if (conectada == ConexionEmpresa::Resultado::Fallo)
                    log.LogError(prefijo + QStringLiteral("Finaliza la revisión de mensaje por no poder conectar a la base de datos."));
                continue;
            }
            // The ticket goes by reference, so what the work leaves in it is there in the next
            // cycle.
            TurnoEmpresa turno{empresa, conexion_.conexion(), tickets_[i], log, anfitrion_.config()};
            {
                // The company's exchange ends by its deadline, however its peer answers.
                const PlazoTurno plazo(std::chrono::seconds(PlazoRevision(anfitrion_.config())));
                trabajo_->turno(turno);
            }
            conexion_.DesconectaBD();
        } catch (const std::exception& e) {
            log.LogAdvertencia(prefijo + QStringLiteral("Ha ocurrido un error: ") + mensaje(e));
            tickets_[i].clear();
            conexion_.DesconectaBD();
        } catch (...) {
            log.LogAdvertencia(prefijo + QStringLiteral("Ha ocurrido un error: error desconocido."));
            tickets_[i].clear();
            conexion_.DesconectaBD();
        }
    }
    alTerminar();
}

} // namespace servicehost
