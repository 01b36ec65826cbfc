#pragma once

#include "Core/Rounding.h"

#include <cstdint>

namespace zel {

// Snapped to 1/128 pixel first, so that values within 1/256 below a half round up, then to a
// whole pixel.
inline std::int32_t toPixel(double v) noexcept { return roundHalfAway(double(roundHalfAway(v * 128.0)) / 128.0); }
// The same snap for layout positions, which stay doubles.
inline double snapToPixel(double v) noexcept { return roundToWhole(roundToWhole(v * 128.0) / 128.0); }

// Drawing opacity as a weight in units of 1/32768.
inline constexpr std::int32_t kWeightOne = 32768;
// Below this weight nothing is drawn.
inline constexpr std::int32_t kMinDrawWeight = 129;
// From this weight (255 × 128) on, the colour or source pixel is stored unchanged.
inline constexpr std::int32_t kOpaqueWeight = 32640;

inline std::int32_t opacityWeight(double opacity) noexcept { return roundHalfAway(opacity * kWeightOne); }

} // namespace zel
