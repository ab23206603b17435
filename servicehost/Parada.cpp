/*
 * Holds two process-wide signals in atomics, so that threads can share them: a stop flag, and the
 * deadline of the turn in progress. A PlazoTurno object sets the deadline and its destructor
 * clears it.
 */
#include "servicehost/Parada.h"

#include <atomic>

namespace servicehost {

namespace {
std::atomic<bool> parada{false};
// The turn's end on the steady clock (nanoseconds since its epoch) and its length; 0: none.
std::atomic<qint64> fin{0};
std::atomic<qint64> longitudMs{0};

qint64 ahora()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
} // namespace

void SolicitaParada() { parada.store(true); }
bool ParadaSolicitada() { return parada.load(); }
void AnulaParada() { parada.store(false); }

PlazoTurno::PlazoTurno(std::chrono::milliseconds plazo)
{
    if (plazo.count() <= 0) return;
    longitudMs.store(plazo.count());
    fin.store(ahora() + std::chrono::duration_cast<std::chrono::nanoseconds>(plazo).count());
}

PlazoTurno::~PlazoTurno()
{
    // The deadline is shared and not stacked, so a PlazoTurno created inside another would clear
    // the outer one's limit when it ends.
    fin.store(0);
    longitudMs.store(0);
}

qint64 RestantePlazoMs()
{
    const qint64 f = fin.load();
    if (f == 0) return -1;
    // Rounded down to whole milliseconds: 2.5 ms left gives 2, and 0.9 ms gives 0, which
    // PlazoAgotado counts as run out.
    const qint64 resto = (f - ahora()) / 1000000;
    return resto > 0 ? resto : 0;
}

bool PlazoAgotado()
{
    return RestantePlazoMs() == 0;
}

QString TextoPlazoAgotado()
{
    return QStringLiteral("se ha agotado el plazo de %1 s de la revisión de la empresa").arg(longitudMs.load() / 1000.0, 0, 'g', 4);
}

} // namespace servicehost
