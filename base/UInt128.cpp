#include "base/UInt128.h"

UInt128 UInt128::product(uint64_t a, uint64_t b)
{
    // Schoolbook on 32-bit halves; no partial sum can overflow 64 bits.
    const uint64_t aLo = a & 0xffffffffu, aHi = a >> 32;
    const uint64_t bLo = b & 0xffffffffu, bHi = b >> 32;
    const uint64_t ll = aLo * bLo, lh = aLo * bHi, hl = aHi * bLo, hh = aHi * bHi;
    const uint64_t mid = (ll >> 32) + (lh & 0xffffffffu) + (hl & 0xffffffffu);
    UInt128 r;
    r.lo = (ll & 0xffffffffu) | (mid << 32);
    r.hi = hh + (lh >> 32) + (hl >> 32) + (mid >> 32);
    return r;
}

uint64_t UInt128::divideBy(uint64_t d)
{
    const uint64_t qHi = hi / d;
    uint64_t rem = hi % d;
    // (rem:lo) / d with rem < d: the quotient fits 64 bits; shift and subtract bit by bit.
    uint64_t qLo = 0;
    uint64_t rest = lo;
    for (int i = 0; i < 64; ++i) {
        const bool carry = (rem >> 63) != 0; // the running remainder briefly needs 65 bits
        rem = (rem << 1) | (rest >> 63);
        rest <<= 1;
        qLo <<= 1;
        if (carry || rem >= d) {
            rem -= d;
            qLo |= 1;
        }
    }
    hi = qHi;
    lo = qLo;
    return rem;
}

void UInt128::increment()
{
    if (++lo == 0) ++hi;
}
