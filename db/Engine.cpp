#include "db/Engine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace db {

namespace {
const char* const kSystemRoots[] = {
    "/usr/lib/x86_64-linux-gnu/firebird/3.0",
    "/usr/lib/aarch64-linux-gnu/firebird/3.0",
    "/usr/lib/firebird/3.0",
    "/opt/firebird",
};
}

QString engineRoot()
{
    return qEnvironmentVariable("FIREBIRD");
}

void prepareEmbeddedEngine()
{
    if (!qEnvironmentVariableIsEmpty("FIREBIRD"))
        return;
    QString system;
    for (const char* r : kSystemRoots) {
        if (QFileInfo::exists(QString::fromLatin1(r) + "/plugins/libEngine12.so")) {
            system = QString::fromLatin1(r);
            break;
        }
    }
    if (system.isEmpty())
        return; // the client library then uses its own defaults
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (base.isEmpty() || !QFileInfo(base).isWritable())
        base = QDir::tempPath();
    const QString root = base + QStringLiteral("/velmora-firebird-%1").arg(QString::number(getuid()));
    QDir().mkpath(root);
    for (const char* entry : {"plugins", "intl", "firebird.msg", "plugins.conf", "UDF", "lib"}) {
        const QString target = system + "/" + entry;
        const QString link = root + "/" + entry;
        if (QFileInfo::exists(target) && !QFileInfo(link).isSymLink())
            QFile::link(target, link);
    }
    const QString conf = root + "/firebird.conf";
    const QByteArray wanted = "# Written by Velmora: embedded engine shared by several processes.\n"
                              "ServerMode = Classic\n"
                              "Providers = Remote, Engine12, Loopback\n";
    QFile f(conf);
    bool same = false;
    if (f.open(QIODevice::ReadOnly)) { same = f.readAll() == wanted; f.close(); }
    if (!same) {
        // Several processes may start at once: each writes a whole file under its own
        // temporary name and renames it over the old one, so readers never see it half-written.
        QSaveFile t(conf);
        if (t.open(QIODevice::WriteOnly)) {
            t.write(wanted);
            t.commit();
        }
    }
    qputenv("FIREBIRD", root.toLocal8Bit());
}

} // namespace db
