#pragma once

#include <cstdint>

namespace zel {

// The clipping curve of the clipper, applied to the 128x-oversampled signal.
//
// Hardness h runs from 0 (a smooth saturation x·P(|x|)/Q(|x|) that tends to about ±1.0022) to
// 1 (a hard clip at ±1); in between the two are blended with weight h² on the hard clip. From
// h = 0.998 on (and for a NaN h) the hard clip is used alone, which also skips the division.
// With residue on the curve gives what it takes away: curve(x) - x. The hard clip takes a NaN
// sample to -1.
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

inline bool isHard(double hardness) noexcept { return !(hardness < kHardThreshold); }

} // namespace clipcurve

// The curve's controls as its loops take them.
struct CClipShape {
    bool hard;
    bool residue;
    double s, g;  // h², 1 - h²

    static CClipShape of(double hardness, bool residue) noexcept
    {
        const double s = hardness * hardness;
        return { clipcurve::isHard(hardness), residue, s, 1.0 - s };
    }
};

// One sample through the curve; the same arithmetic as clipBlock.
double clipSample(double x, double hardness, bool residue) noexcept;

// The curve over count samples in place; nothing for count < 1.
void clipBlock(double* samples, std::int32_t count, double hardness, bool residue) noexcept;

} // namespace zel
