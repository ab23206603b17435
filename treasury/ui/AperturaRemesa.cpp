/*
 * Holds the single installed set in a function-local static, so it exists from its first use, with
 * empty functions until something is installed.
 */
#include "treasury/ui/AperturaRemesa.h"
#include "core/Enganches.h"

namespace {
TAperturaRemesa& instalada()
{
    static TAperturaRemesa a;
    return a;
}
}

void InstalaAperturaRemesa(TAperturaRemesa apertura)
{
    enganches::Marca(QStringLiteral("InstalaAperturaRemesa"), bool(apertura.nueva) && bool(apertura.modificar));
    instalada() = std::move(apertura);
}
const TAperturaRemesa& AperturaRemesa() { return instalada(); }
