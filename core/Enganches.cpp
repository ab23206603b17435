/*
 * Keeps one process-wide table of hook names under a mutex; estado() takes no lock itself, so its
 * callers must hold g_mutex, and an unrecorded name reads as not set.
 */
#include "core/Enganches.h"

#include <QHash>
#include <mutex>

namespace enganches {

namespace {
std::mutex g_mutex;
QHash<QString, bool>& estado()
{
    static QHash<QString, bool> e;
    return e;
}
} // namespace

void Marca(const QString& nombre, bool instalado)
{
    std::lock_guard l(g_mutex);
    estado().insert(nombre, instalado);
}

bool Instalado(const QString& nombre)
{
    std::lock_guard l(g_mutex);
    return estado().value(nombre, false);
}

QStringList Conocidos()
{
    std::lock_guard l(g_mutex);
    QStringList r = estado().keys();
    r.sort();
    return r;
}

} // namespace enganches
