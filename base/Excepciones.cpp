#include "base/Excepciones.h"

QString TextoExcepcion(const std::exception& e)
{
    if (const auto* v = dynamic_cast<const EVelmora*>(&e)) return v->message();
    // Every other error of the program (database, XML, reports) gives its Spanish text as UTF-8.
    return QString::fromUtf8(e.what());
}
