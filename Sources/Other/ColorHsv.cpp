#include "Other/ColorHsv.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace zel {

namespace {

// Equal within the relative precision of doubles.
bool sameAs(double x, double v) { return std::fabs(x - v) <= (std::fabs(x) + std::fabs(v)) * 2.2204461e-16; }

} // namespace

std::array<double, 3> rgbToHsv(double r, double g, double b)
{
    const double v = std::max({ r, g, b });
    const double d = v - std::min({ r, g, b });
    if (d == 0.0)
        return { 0.0, 0.0, v };
    const double s = d / v;
    const double dr = ((v - r) / 6.0 + d / 2.0) / d;
    const double dg = ((v - g) / 6.0 + d / 2.0) / d;
    const double db = ((v - b) / 6.0 + d / 2.0) / d;
    double h = 0.0;
    if (sameAs(r, v))
        h = db - dg;
    else if (sameAs(g, v))
        h = 1.0 / 3.0 + dr - db;
    else if (sameAs(b, v))
        h = 2.0 / 3.0 + dg - dr;
    if (h < 0.0)
        h += 1.0;
    else if (h > 1.0)
        h -= 1.0;
    return { h, s, v };
}

std::array<double, 3> hsvToRgb(double h, double s, double v)
{
    const double scaled = h * 6.0;
    const double sector = std::floor(scaled);
    const double f = scaled - sector;
    const double p = v * (1.0 - s);
    const double q = v * (1.0 - s * f);
    const double t = v * (1.0 - s * (1.0 - f));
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
