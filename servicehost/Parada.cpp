#include "servicehost/Parada.h"

#include <atomic>

namespace servicehost {

namespace {
std::atomic<bool> parada{false};
}

void SolicitaParada() { parada.store(true); }
bool ParadaSolicitada() { return parada.load(); }
void AnulaParada() { parada.store(false); }

} // namespace servicehost
