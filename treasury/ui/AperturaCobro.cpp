/*
 * Keeps one shared set of movement-window openers.
 */
#include "treasury/ui/AperturaCobro.h"
#include "core/Enganches.h"

namespace {
TAperturaCobro& instalada()
{
    static TAperturaCobro a;
    return a;
}
}

void InstalaAperturaCobro(TAperturaCobro apertura)
{
    // Checked before the move, which can leave the members of `apertura` empty.
    enganches::Marca(QStringLiteral("InstalaAperturaCobro"), bool(apertura.nuevo) && bool(apertura.modificar));
    instalada() = std::move(apertura);
}
const TAperturaCobro& AperturaCobro() { return instalada(); }
