/*
 * Uses the QString message of EVelmora or db::Error when present, otherwise what() as UTF-8.
 */
#include "core/Excepciones.h"

#include "db/Error.h"

QString TextoExcepcion(const std::exception& e)
{
    if (const auto* v = dynamic_cast<const EVelmora*>(&e)) return v->message();
    if (const auto* d = dynamic_cast<const db::Error*>(&e)) return d->message();
    return QString::fromUtf8(e.what());
}
