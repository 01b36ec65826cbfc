#pragma once

#include "Audio/Processes/ClipperCurve.h"
#include "Audio/Processes/SimdDouble.h"

namespace zel {

// The curve on the lanes of a vector, for the loops that apply it: clipBlock, and the last
// interpolating stage of the chain, which shapes its outputs before it stores them.
struct CClipShape {
    bool hard;
    bool residue;
    double s, g;  // s = h², g = 1 - h²

    static CClipShape of(double hardness, bool residue) noexcept
    {
        const double s = hardness * hardness;
        return { clipcurve::isHard(hardness), residue, s, 1.0 - s };
    }

    // The products are formed in the order x·g, then ·P, then /Q.
    [[gnu::always_inline]] simd::Double4 operator()(const simd::Double4& x) const
    {
        using namespace clipcurve;
        const simd::Double4 c = clampUnit(x);
        if (hard)
            return residue ? c - x : c;
        const simd::Double4 a = simd::absolute(x);
        const simd::Double4 x2 = x * x;
        const simd::Double4 p = (kPax2 * a + kPx2) * x2 + (kPa * a + kP0);
        const simd::Double4 q = simd::absolute(x * kQa * a + x) * (x2 + kQx2) + kQ0;
        const simd::Double4 shaped = x * g * p / q;
        return (residue ? shaped - x : shaped) + c * s;
    }

    // One sample, the same way.
    [[gnu::always_inline]] double operator()(double x) const { return (*this)(simd::broadcast(x))[0]; }

private:
    // x limited to [-1, 1]: the maximum, then the minimum, each keeping its second operand unless
    // the first is beyond it, so a NaN becomes -1: "x above 1 gives 1, x from -1 to 1 gives x,
    // anything else -1".
    [[gnu::always_inline]] static simd::Double4 clampUnit(const simd::Double4& x)
    {
        const simd::Double4 minusOne = simd::broadcast(-1.0), one = simd::broadcast(1.0);
        const simd::Double4 low = x > minusOne ? x : minusOne;
        return low < one ? low : one;
    }
};

} // namespace zel
