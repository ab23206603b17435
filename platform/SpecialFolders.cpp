/*
 * Works out the program's folders from environment variables and Qt's standard paths; the
 * database, shared documents and log folders hang from dataHome(), so setting VELMORA_HOME moves
 * all three, while fromStoredPath() only swaps separators.
 */
#include "platform/SpecialFolders.h"

#include <QDir>
#include <QStandardPaths>

namespace platform {

QString SpecialFolders::dataHome()
{
    QString h = qEnvironmentVariable("VELMORA_HOME");
    if (h.isEmpty()) {
        QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
        if (xdg.isEmpty()) xdg = QDir::homePath() + QStringLiteral("/.local/share");
        h = xdg + QStringLiteral("/velmora");
    }
    // cleanPath drops a trailing slash: "/srv/v/" becomes "/srv/v", so databaseFolder() gives
    // "/srv/v/Datos/" without a double slash.
    return QDir::cleanPath(h);
}

QString SpecialFolders::databaseFolder() { return dataHome() + QStringLiteral("/Datos/"); }
QString SpecialFolders::commonDocuments() { return dataHome() + QStringLiteral("/Documentos"); }
QString SpecialFolders::logs() { return dataHome() + QStringLiteral("/log"); }

QString SpecialFolders::userDocuments()
{
    const QString d = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return d.isEmpty() ? QDir::homePath() : d;
}

QString SpecialFolders::temp() { return QDir::tempPath(); }

QString SpecialFolders::fromStoredPath(const QString& path)
{
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return p;
}

} // namespace platform
