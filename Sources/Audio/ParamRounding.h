#pragma once

#include <cmath>
#include <cstdint>

namespace zel {

// Rounding half away from zero, the one rounding of the parameter system: enumeration
// states, data-item ids and the digits of value texts all go through it (2.5 gives 3, -2.5
// gives -3).
inline double roundToWhole(double x) noexcept { return x < 0 ? -std::floor(0.5 - x) : std::floor(x + 0.5); }

// roundToWhole as an integer. Values beyond the int64 range saturate and NaN gives 0, so
// that no text or id is ever made from an undefined conversion.
inline std::int64_t roundToInt64(double x) noexcept
{
    const double r = roundToWhole(x);
    if (!(r == r))
        return 0;
    if (r >= 9223372036854775807.0)
        return INT64_MAX;
    if (r <= -9223372036854775808.0)
        return INT64_MIN;
    return std::int64_t(r);
}

// A data-item id held in a double slot, turned back into an id: rounded, then truncated to
// 32 bits.
inline std::int32_t itemIdOf(double slot) noexcept { return std::int32_t(std::uint32_t(std::uint64_t(roundToInt64(slot)))); }

} // namespace zel
