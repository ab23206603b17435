/*
 * Splits the database path into folder and file name; the added slash matters because
 * CadenaConexion inserts no separator.
 */
#include "core/tests/ConfiguracionPrueba.h"

#include <QFileInfo>

TConfiguracionBD ConfiguracionPrueba(const db::ConnectionParams& p)
{
    TConfiguracionBD c;
    c.Server = p.server;
    c.Username = p.user;
    c.Path = QFileInfo(p.path).absolutePath() + QLatin1Char('/');
    c.BDFilename = QFileInfo(p.path).fileName();
    c.EstablecePassword(p.password);
    return c;
}
