#include "treasury/ui/AperturaCobro.h"

namespace {
TAperturaCobro& instalada()
{
    static TAperturaCobro a;
    return a;
}
}

void InstalaAperturaCobro(TAperturaCobro apertura) { instalada() = std::move(apertura); }
const TAperturaCobro& AperturaCobro() { return instalada(); }
