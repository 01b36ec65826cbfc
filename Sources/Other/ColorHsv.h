#pragma once

#include <array>

namespace zel {

// Red, green and blue (0 to 1) to hue, saturation and value (0 to 1); a grey has hue and
// saturation 0.
std::array<double, 3> rgbToHsv(double r, double g, double b);
// Back by the six sectors of the hue (sector = floor(hue x 6) mod 6); not clamped.
std::array<double, 3> hsvToRgb(double h, double s, double v);

} // namespace zel
