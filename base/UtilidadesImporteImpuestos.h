#pragma once
// The four tax brackets of a document: one slot per distinct (tax type, rate) pair, taken
// in order of first appearance. A plain value owned by the totals routine that fills it.
#include <array>
#include <cstdint>

#include "base/Currency.h"

struct TImporteImpuesto {
    int32_t TipoImpuesto = -1;
    Currency TipoIVA = Currency::fromInt(-1); // percent (21 for 21 %); -1 marks a free slot
    Currency Base;

    bool libre() const { return TipoIVA == Currency::fromInt(-1); }
};

class TImporteImpuestos {
public:
    static constexpr int kHuecos = 4;

    // Slots are numbered 1 to 4; any other number throws std::out_of_range.
    TImporteImpuesto& operator[](int n);
    const TImporteImpuesto& operator[](int n) const;

private:
    std::array<TImporteImpuesto, kHuecos> huecos_{};
};

// Every slot back to tax type -1, rate -1, base 0.
void InicializaImpuestos(TImporteImpuestos& impuestos);

// The slot (1..4) holding that pair, or the first free one. A fifth distinct pair throws
// EVelmora("Demasiados tipos de impuesto en un mismo documento.").
int IndiceImpuesto(const TImporteImpuestos& impuestos, int32_t tipoImpuesto, Currency tipoIVA);

// Adds `importe` to the base of the pair's slot (taking a free slot for a new pair) and
// returns the slot number. Note the order: tax type, rate, amount. A rate of -1 (the
// free-slot mark) throws EVelmora.
int AcumulaImpuesto(TImporteImpuestos& impuestos, int32_t tipoImpuesto, Currency tipoIVA, Currency importe);

// True when a used slot holds that tax type, whatever its rate.
bool ExisteTipoImpuesto(const TImporteImpuestos& impuestos, int32_t tipoImpuesto);
