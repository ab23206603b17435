/*
 * Reads the system's clock and, while activo is set, adds the shared offset desfase to it. fija
 * works out that offset; Fijo saves both values before calling fija and puts them back at its end,
 * so nested objects unwind to the outer setting.
 */
#include "base/Reloj.h"

#include <atomic>

namespace reloj {

namespace {
std::atomic<qint64> desfase{0}; // ms added to the system's clock
std::atomic<bool> activo{false};

qint64 sistemaMs() { return QDateTime::currentMSecsSinceEpoch(); }
} // namespace

qint64 ahoraMs() { return sistemaMs() + (activo.load() ? desfase.load() : 0); }
QDateTime ahora() { return QDateTime::fromMSecsSinceEpoch(ahoraMs()); }
QDateTime ahoraUtc() { return QDateTime::fromMSecsSinceEpoch(ahoraMs(), Qt::UTC); }
QDate hoy() { return ahora().date(); }

void fija(const QDateTime& momento)
{
    // Keeping a difference instead of the moment itself lets the set clock advance.
    desfase = momento.toMSecsSinceEpoch() - sistemaMs();
    activo = true;
}

void suelta()
{
    activo = false;
    desfase = 0;
}

bool fijado() { return activo.load(); }

Fijo::Fijo(const QDateTime& momento) : anterior_(desfase.load()), estaba_(activo.load()) { fija(momento); }
Fijo::Fijo(QDate dia, QTime hora) : Fijo(QDateTime(dia, hora)) {}
Fijo::~Fijo()
{
    desfase = anterior_;
    activo = estaba_;
}

} // namespace reloj
