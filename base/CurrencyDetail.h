#pragma once
// The one 128-bit step of Currency products and quotients: a × b / d rounded once. It runs on
// the compiler's 128-bit integer where there is one and on UInt128 otherwise; both paths are
// declared here so tests can hold them against each other.
#include <cstdint>
#include <optional>

#include "base/Currency.h"

namespace currency_detail {

// a × b / d rounded with the mode; nullopt when the result does not fit 64 bits. d is not 0.
std::optional<int64_t> mulDivPortable(int64_t a, int64_t b, int64_t d, Currency::Rounding mode);
#ifdef __SIZEOF_INT128__
std::optional<int64_t> mulDivInt128(int64_t a, int64_t b, int64_t d, Currency::Rounding mode);
#endif
// The path Currency uses on this compiler.
std::optional<int64_t> mulDiv(int64_t a, int64_t b, int64_t d, Currency::Rounding mode);

} // namespace currency_detail
