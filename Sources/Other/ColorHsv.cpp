/*
 * Converts hue, saturation and value to red, green and blue: the hue picks one of six sectors, and
 * its fraction f blends the ramps q and t between v and p.
 */
#include "Other/ColorHsv.h"

#include <cmath>
#include <cstdint>

namespace zel {

std::array<double, 3> hsvToRgb(double h, double s, double v)
{
    const double scaled = h * 6.0;
    const double sector = std::floor(scaled);
    const double f = scaled - sector;
    const double p = v * (1.0 - s);
    const double q = v * (1.0 - s * f);
    const double t = v * (1.0 - s * (1.0 - f));
    // Negative sectors wrap into 0 to 5: hue -0.1 gives scaled -0.6, sector -1, and (-1 % 6 + 6) %
    // 6 = 5, the default case.
    switch (((std::int64_t(sector) % 6) + 6) % 6) {
    case 0: return { v, t, p };
    case 1: return { q, v, p };
    case 2: return { p, v, t };
    case 3: return { p, q, v };
    case 4: return { t, p, v };
    default: return { v, p, q };
    }
}

} // namespace zel
