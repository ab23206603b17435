#include "treasury/ui/AperturaRemesa.h"

namespace {
TAperturaRemesa& instalada()
{
    static TAperturaRemesa a;
    return a;
}
}

void InstalaAperturaRemesa(TAperturaRemesa apertura) { instalada() = std::move(apertura); }
const TAperturaRemesa& AperturaRemesa() { return instalada(); }
