#include "db/Engine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "db/Error.h"
#include "platform/SystemError.h"

namespace db {

namespace {

const char* const kSystemRoots[] = {
    "/usr/lib/x86_64-linux-gnu/firebird/3.0",
    "/usr/lib/aarch64-linux-gnu/firebird/3.0",
    "/usr/lib/firebird/3.0",
    "/opt/firebird",
};

const QByteArray kConf = "# Written by Velmora: embedded engine shared by several processes.\n"
                         "ServerMode = Classic\n"
                         "Providers = Remote, Engine12, Loopback\n";

QString native(const QString& path) { return QDir::toNativeSeparators(path); }

// Why `path` (which must exist) is not a private folder of this user; empty when it is.
QString notPrivate(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return platform::systemErrorText(errno);
    if (S_ISLNK(st.st_mode)) return QStringLiteral("es un enlace");
    if (!S_ISDIR(st.st_mode)) return QStringLiteral("no es una carpeta");
    if (st.st_uid != ::geteuid()) return QStringLiteral("pertenece a otro usuario");
    if (st.st_mode & (S_IWGRP | S_IWOTH)) return QStringLiteral("la pueden modificar otros usuarios");
    return {};
}

// Creates `path` with mode 0700 when missing, then insists that it is private.
void ensurePrivateFolder(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
        throw Error(QStringLiteral("No se puede crear la carpeta del motor de base de datos %1: %2.")
                        .arg(native(path), platform::systemErrorText(errno)));
    const QString why = notPrivate(path);
    if (!why.isEmpty())
        throw Error(QStringLiteral("La carpeta del motor de base de datos %1 no es privada (%2); "
                                   "bórrela o corrija su propietario y permisos.")
                        .arg(native(path), why));
}

// Points `link` at `target`, replacing whatever link is there in one step.
void replaceLink(const QString& target, const QString& link)
{
    const QString tmp = link + QStringLiteral(".%1.tmp").arg(::getpid());
    const QByteArray tmpName = QFile::encodeName(tmp);
    ::unlink(tmpName.constData());
    if (::symlink(QFile::encodeName(target).constData(), tmpName.constData()) != 0
        || ::rename(tmpName.constData(), QFile::encodeName(link).constData()) != 0) {
        const int err = errno;
        ::unlink(tmpName.constData());
        throw Error(QStringLiteral("No se puede preparar el motor de base de datos en %1: %2.")
                        .arg(native(link), platform::systemErrorText(err)));
    }
}

QString systemEngineRoot()
{
    for (const char* r : kSystemRoots)
        if (QFileInfo::exists(QString::fromLatin1(r) + QStringLiteral("/plugins/libEngine12.so")))
            return QString::fromLatin1(r);
    return {};
}

// The runtime folder when it is private, else the user's cache folder.
QString privateBase()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && notPrivate(runtime).isEmpty())
        return runtime + QStringLiteral("/velmora");
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (cache.isEmpty()) cache = QDir::homePath() + QStringLiteral("/.cache");
    if (!QDir().mkpath(cache))
        throw Error(QStringLiteral("No se puede crear la carpeta %1.").arg(native(cache)));
    return cache + QStringLiteral("/velmora");
}

} // namespace

QString engineRoot()
{
    return qEnvironmentVariable("FIREBIRD");
}

EngineFolders makeEngineFolders(const QString& base, const QString& systemRoot)
{
    ensurePrivateFolder(base);
    EngineFolders f{base + QStringLiteral("/firebird"), base + QStringLiteral("/firebird-lock")};
    ensurePrivateFolder(f.root);
    ensurePrivateFolder(f.lock);
    for (const char* entry : {"plugins", "intl", "firebird.msg", "plugins.conf", "UDF", "lib"}) {
        const QString target = systemRoot + u'/' + QLatin1String(entry);
        if (QFileInfo::exists(target)) replaceLink(target, f.root + u'/' + QLatin1String(entry));
    }
    // Several processes may start at once: each writes a whole file under its own temporary
    // name and renames it over the old one, so readers never see it half-written.
    QSaveFile conf(f.root + QStringLiteral("/firebird.conf"));
    if (!conf.open(QIODevice::WriteOnly) || conf.write(kConf) != kConf.size() || !conf.commit())
        throw Error(QStringLiteral("No se puede escribir %1: %2.").arg(native(conf.fileName()), conf.errorString()));
    return f;
}

void prepareEmbeddedEngine()
{
    if (!qEnvironmentVariableIsEmpty("FIREBIRD"))
        return;
    const QString system = systemEngineRoot();
    if (system.isEmpty())
        return; // the client library then uses its own defaults
    const EngineFolders f = makeEngineFolders(privateBase(), system);
    qputenv("FIREBIRD_LOCK", QFile::encodeName(f.lock));
    qputenv("FIREBIRD", QFile::encodeName(f.root));
}

} // namespace db
