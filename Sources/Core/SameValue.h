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

// Whether a value a host sends is the value in force, both on the host's scale. Hosts keep
// automation in single precision and send the value in force back rounded to it: a value
// that rounds to the same float is the same, one a float step away is a change.
inline bool isSameHostValue(double sent, double inForce) noexcept
{
    return static_cast<float>(sent) == static_cast<float>(inForce) || isSameValue(sent, inForce);
}

} // namespace zel
