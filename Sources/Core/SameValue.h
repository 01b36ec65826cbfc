#pragma once

#include <cmath>

namespace zel {

// Whether two settings are the same: they differ by no more than the rounding of a double
// explains (one unit of relative precision of their magnitudes). The framework's test for a
// value that changed.
inline bool isSameValue(double a, double b) noexcept
{
    return std::fabs(a - b) <= (std::fabs(a) + std::fabs(b)) * 2.2204461e-16;
}

} // namespace zel
