/*
 * Keeps the program log: each message goes to an optional receiver, a list of recent lines in
 * memory and, when a path is set, a file. One mutex guards all of that state.
 */
#include "core/Registro.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStringList>
#include "base/Reloj.h"

namespace {
QMutex mutex;
QString logFile;
QStringList recent;
std::function<void(NivelRegistro, const QString&)> receiver;
}

void EstableceReceptorRegistro(std::function<void(NivelRegistro, const QString&)> receptor)
{
    QMutexLocker l(&mutex);
    receiver = std::move(receptor);
}

void EstableceFicheroRegistro(const QString& path)
{
    QMutexLocker l(&mutex);
    logFile = path;
    if (!path.isEmpty()) QDir().mkpath(QFileInfo(path).absolutePath());
}

QString FicheroRegistro()
{
    QMutexLocker l(&mutex);
    return logFile;
}

QStringList UltimasLineasRegistro()
{
    QMutexLocker l(&mutex);
    return recent;
}

void RegistraMensaje(NivelRegistro nivel, const QString& texto)
{
    static const char* const names[] = {"ERROR", "AVISO", "INFO", "DEPURACION"};
    // Line breaks become " | " so that one message stays one line. The names follow the order of
    // NivelRegistro, which indexes them.
    const QString line = QStringLiteral("%1 [%2] %3")
                             .arg(reloj::ahora().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")),
                                  QLatin1String(names[static_cast<int>(nivel)]), QString(texto).replace(QLatin1Char('\n'), QLatin1String(" | ")));
    QMutexLocker l(&mutex);
    // Runs with the mutex held, so a receiver must not call back into this log or it would
    // deadlock.
    if (receiver) receiver(nivel, texto);
    recent.append(line);
    // The 201st line pushes out the oldest.
    if (recent.size() > 200) recent.removeFirst();
    if (logFile.isEmpty()) return;
    QFile f(logFile);
    if (f.open(QIODevice::Append | QIODevice::Text)) {
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        f.write(line.toUtf8() + '\n');
    }
}
