/*
 * Launches the Python service with its configured answers and builds its loopback address from
 * puerto_.
 */
#include "vlclink/ciclo/tests/ServidorValencia.h"

QString ServidorValencia::arranca(const QJsonObject& config)
{
    return lanza(QStringLiteral("vlclink/ciclo/tests/servidor_valencia.py"), config);
}

QString ServidorValencia::base() const
{
    return QStringLiteral("http://127.0.0.1:%1/services/").arg(puerto_);
}
