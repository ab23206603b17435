/*
 * Gathers the bases of a document into a fixed set of slots, one per pair of tax type and rate.
 * AcumulaImpuesto asks IndiceImpuesto for the slot, then writes the pair and adds the amount;
 * slots fill from 1 upwards, so the first free one ends the search.
 */
#include "base/UtilidadesImporteImpuestos.h"

#include <stdexcept>

#include "base/Excepciones.h"

TImporteImpuesto& TImporteImpuestos::operator[](int n)
{
    if (n < 1 || n > kHuecos) throw std::out_of_range("Tramo de impuestos fuera de rango.");
    return huecos_[n - 1];
}

const TImporteImpuesto& TImporteImpuestos::operator[](int n) const
{
    if (n < 1 || n > kHuecos) throw std::out_of_range("Tramo de impuestos fuera de rango.");
    return huecos_[n - 1];
}

void InicializaImpuestos(TImporteImpuestos& impuestos)
{
    for (int n = 1; n <= TImporteImpuestos::kHuecos; ++n) impuestos[n] = TImporteImpuesto{};
}

int IndiceImpuesto(const TImporteImpuestos& impuestos, int32_t tipoImpuesto, Currency tipoIVA)
{
    for (int n = 1; n <= TImporteImpuestos::kHuecos; ++n) {
        const TImporteImpuesto& h = impuestos[n];
        // Filled slots come before free ones, so reaching a free slot means the pair is new. It
        // stays free until the caller writes a rate into it.
        if (h.libre()) return n;
        if (h.TipoIVA == tipoIVA && h.TipoImpuesto == tipoImpuesto) return n;
    }
    throw EVelmora(QStringLiteral("Demasiados tipos de impuesto en un mismo documento."));
}

int AcumulaImpuesto(TImporteImpuestos& impuestos, int32_t tipoImpuesto, Currency tipoIVA, Currency importe)
{
    // -1 marks a free slot: a line with that rate would leave its slot looking free and
    // its amount would end up in the next pair's bracket.
    if (tipoIVA == Currency::fromInt(-1))
        throw EVelmora(QStringLiteral("El tipo de IVA -1 no es válido en una línea."));
    const int n = IndiceImpuesto(impuestos, tipoImpuesto, tipoIVA);
    TImporteImpuesto& h = impuestos[n];
    h.TipoImpuesto = tipoImpuesto;
    h.TipoIVA = tipoIVA;
    h.Base += importe;
    return n;
}

bool ExisteTipoImpuesto(const TImporteImpuestos& impuestos, int32_t tipoImpuesto)
{
    for (int n = 1; n <= TImporteImpuestos::kHuecos; ++n) {
        const TImporteImpuesto& h = impuestos[n];
        // The free test keeps a type left in an unused slot from counting as found.
        if (!h.libre() && h.TipoImpuesto == tipoImpuesto) return true;
    }
    return false;
}
