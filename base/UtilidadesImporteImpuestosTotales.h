#pragma once
// Header totals of a document from its four tax brackets: per bracket the subtotal, the
// header discount, the base, the VAT and the equivalence surcharge; then the sums, the
// withholding and the total with the disbursements (which stay outside the tax base).
// Every product is taken to four decimals (ties to even) before it is rounded with
// RedondeaImporte. Documents whose total leaves out some of these parts compose it from
// the fields.
#include <array>
#include <cstdint>

#include "base/UtilidadesImporteImpuestos.h"
#include "base/Currency.h"

struct DatosTotalesImpuestos {
    Currency Descuento;                   // header discount, percent
    Currency RE;                          // equivalence surcharge, percent
    Currency Retencion;                   // withholding, percent
    bool RetencionSobreImpuestos = false; // withholding also on VAT and surcharge
    Currency Suplidos;                    // sum of the disbursement lines
    int DecimalesTramos = 2;              // decimals of the bracket fields
    int DecimalesTotales = 2;             // decimals of the header totals
};

struct TramoTotales {
    bool Usado = false; // a free slot leaves every field of its bracket empty (null)
    int32_t TipoImpuesto = -1;
    Currency TipoIVA;
    Currency Subtotal;
    Currency DescuentoImporte;
    Currency Base;
    Currency IVA;
    Currency RE;
};

struct TotalesImpuestos {
    std::array<TramoTotales, TImporteImpuestos::kHuecos> Tramos{}; // index 0 is bracket 1
    Currency Subtotal;
    Currency DescuentoImporte;
    Currency BaseImponible;
    Currency IVATotal; // VAT of every bracket, without the surcharge
    Currency RETotal;
    Currency RetencionTotal;
    Currency TotalSuplido;
    Currency Total;

    // Sum of the VAT of the brackets of one tax type, rounded to the totals' decimals.
    Currency TotalImpuesto(int32_t tipoImpuesto, int decimales = 2) const;
};

TotalesImpuestos CalculaTotalesImpuestos(const TImporteImpuestos& impuestos, const DatosTotalesImpuestos& datos);
