#pragma once

#include <cmath>
#include <cstdint>

namespace zel {

// Rounding half away from zero (2.5 gives 3, -2.5 gives -3), the one rounding of the
// framework: parameter states and value texts, data-item ids, and every double-to-integer
// conversion of the graphics code, always in exactly this form (not std::round's), so that
// results match to the last bit.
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

// roundToWhole as an i32. Values beyond the i32 range saturate and NaN gives 0, so damaged
// settings cannot overflow.
inline std::int32_t roundHalfAway(double x) noexcept
{
    const double r = roundToWhole(x);
    if (!(r > -2147483648.0))
        return r != r ? 0 : INT32_MIN;
    return r < 2147483647.0 ? std::int32_t(r) : INT32_MAX;
}

} // namespace zel
