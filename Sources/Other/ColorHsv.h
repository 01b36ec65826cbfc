#pragma once

#include <array>

namespace zel {

// Hue, saturation and value (0 to 1) back to red, green and blue by the six sectors of the
// hue (sector = floor(hue x 6) mod 6); not clamped. The way there is rgbToHsv (Other/Color.h).
std::array<double, 3> hsvToRgb(double h, double s, double v);

} // namespace zel
