/*
 * Opens one shared database connection for whichever company has the turn and spaces out retries
 * for those that fail. ConectaBD returns at once when the connection is already open, so
 * DesconectaBD must run between companies or the next one would work on the previous one's
 * database. Failures and turns to skip are kept per indice in estados_, and TurnosAplazados
 * derives the second from the first.
 */
#include "servicehost/ConexionEmpresa.h"

#include <algorithm>

#include "db/Error.h"

namespace servicehost {

int TurnosAplazados(int fallos, int maximo)
{
    if (fallos <= 1 || maximo <= 0)
        return 0;
    // The cap of 20 keeps the shift inside an int. With 4 failures n is 3 and 7 turns are skipped,
    // or 5 if maximo is 5.
    const int n = std::min(fallos - 1, 20);
    return std::min((1 << n) - 1, maximo);
}

ConexionEmpresa::ConexionEmpresa(RegistroServicio& registro, int maximoAplazados) : registro_(registro), maximo_(maximoAplazados) {}

ConexionEmpresa::Resultado ConexionEmpresa::ConectaBD(int indice, const TConfigEmpresa& empresa)
{
    if (conexion_.isOpen())
        return Resultado::Conectada;
    const QString prefijo = QStringLiteral("Empresa ") + empresa.WSOrganizationCode + QStringLiteral(": ");
    Estado& e = estados_[indice];
    if (e.aplazados > 0) {
        --e.aplazados;
        registro_.LogTraza(prefijo + QStringLiteral("Conexión a la base de datos aplazada tras %1 intentos fallidos.").arg(e.fallos));
        return Resultado::Aplazada;
    }
    try {
        conexion_.open(empresa.parametrosBD());
    } catch (const std::exception& ex) {
        const auto* error = dynamic_cast<const db::Error*>(&ex);
        QString motivo = error ? error->message() : QString::fromUtf8(ex.what());
        if (error && !error->detail().isEmpty() && !motivo.contains(error->detail()))
            motivo += QStringLiteral(" (") + error->detail() + QLatin1Char(')');
        registro_.LogError(prefijo + QStringLiteral("Ha ocurrido un error conectando con la base de datos: \r\n") + motivo);
        ++e.fallos;
        e.aplazados = TurnosAplazados(e.fallos, maximo_);
        return Resultado::Fallo;
    }
    registro_.LogTraza(prefijo + QStringLiteral("Conectado a la base de datos."));
    if (e.fallos > 0)
        registro_.LogInformacion(prefijo + QStringLiteral("Conexión con la base de datos recuperada tras %1 intentos fallidos.").arg(e.fallos));
    // Success clears the count, so the next failure is again retried without skipping a turn.
    e = Estado();
    return Resultado::Conectada;
}

void ConexionEmpresa::DesconectaBD()
{
    try {
        conexion_.close();
    } catch (...) {
    }
}

} // namespace servicehost
