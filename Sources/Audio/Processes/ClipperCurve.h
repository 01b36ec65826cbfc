#pragma once

#include <cmath>
#include <cstdint>

namespace zel {

// The clipping curve of the clipper, applied to the 128x-oversampled signal.
//
// Hardness h runs from 0 (a smooth saturation x·P(|x|)/Q(|x|) that tends to about ±1.0022) to
// 1 (a hard clip at ±1); in between the two are blended with weight h² on the hard clip. From
// h = 0.998 on (and for a NaN h) the hard clip is used alone, which skips the division. With
// residue on the curve returns what it takes away: curve(x) - x.
namespace clipcurve {

inline constexpr double kHardThreshold = 0.998;

// The rational soft curve: P over Q, both in a = |x| and x².
inline constexpr double kPax2 = 0.8785524976458703;
inline constexpr double kPx2 = 0.9403501925936697;
inline constexpr double kPa = 2.423509618411691;
inline constexpr double kP0 = 2.395631787739572;
inline constexpr double kQa = 0.8766349762624457;
inline constexpr double kQx2 = 2.3636579090766805;
inline constexpr double kQ0 = 2.397102514234356;

// x limited to [-1, 1]; NaN gives -1.
inline double clampUnit(double x) noexcept { return x > 1.0 ? 1.0 : (x >= -1.0 ? x : -1.0); }

inline bool isHard(double hardness) noexcept { return !(hardness < kHardThreshold); }

inline double hard(double x, bool residue) noexcept
{
    const double c = clampUnit(x);
    return residue ? c - x : c;
}

// s = h², g = 1 - h².
inline double soft(double x, double s, double g, bool residue) noexcept
{
    const double a = std::fabs(x);
    const double x2 = x * x;
    const double p = (kPax2 * a + kPx2) * x2 + (kPa * a + kP0);
    const double q = std::fabs(x * kQa * a + x) * (x2 + kQx2) + kQ0;
    const double shaped = x * g * p / q;
    return (residue ? shaped - x : shaped) + clampUnit(x) * s;
}

} // namespace clipcurve

// One sample through the curve.
double clipSample(double x, double hardness, bool residue) noexcept;

// The curve over count samples in place; nothing for count < 1.
void clipBlock(double* samples, std::int32_t count, double hardness, bool residue) noexcept;

} // namespace zel
