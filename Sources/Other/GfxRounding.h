#pragma once

#include <cmath>
#include <cstdint>

namespace zel {

// Every double-to-integer conversion of the graphics code rounds half away from zero, in
// exactly this form (not std::round's), so that results match to the last bit. Values
// beyond the i32 range saturate and NaN gives 0, so damaged settings cannot overflow.
inline std::int32_t roundHalfAway(double x) noexcept
{
    const double r = x >= 0.0 ? std::floor(x + 0.5) : -std::floor(0.5 - x);
    if (!(r > -2147483648.0))
        return r != r ? 0 : INT32_MIN;
    return r < 2147483647.0 ? std::int32_t(r) : INT32_MAX;
}

// Snapped to 1/128 pixel first, so that values within 1/256 below a half round up, then to a
// whole pixel.
inline std::int32_t toPixel(double v) noexcept { return roundHalfAway(double(roundHalfAway(v * 128.0)) / 128.0); }

// Drawing opacity as a weight in units of 1/32768.
inline constexpr std::int32_t kWeightOne = 32768;
// Below this weight nothing is drawn.
inline constexpr std::int32_t kMinDrawWeight = 129;
// From this weight (255 × 128) on, the colour or source pixel is stored unchanged.
inline constexpr std::int32_t kOpaqueWeight = 32640;

inline std::int32_t opacityWeight(double opacity) noexcept { return roundHalfAway(opacity * kWeightOne); }

} // namespace zel
