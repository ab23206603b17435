#pragma once
// An unsigned 128-bit integer for compilers without one: the full product of two 64-bit values
// and division by a 64-bit value, the two steps money products and quotients need.
#include <cstdint>

struct UInt128 {
    uint64_t hi = 0;
    uint64_t lo = 0;

    static UInt128 product(uint64_t a, uint64_t b);
    // Divides in place by d (not 0) and returns the remainder.
    uint64_t divideBy(uint64_t d);
    void increment();
    bool operator==(const UInt128&) const = default;
};
