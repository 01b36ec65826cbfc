#include "Audio/Processes/ClipperCurve.h"

#include "Audio/Processes/SimdDouble.h"

namespace zel {

namespace {

using namespace clipcurve;
using simd::Double4;
using simd::broadcast;

// x limited to [-1, 1]: the maximum, then the minimum, each keeping its second operand unless the
// first is beyond it, so a NaN becomes -1: "x above 1 gives 1, x from -1 to 1 gives x, anything
// else -1".
[[gnu::always_inline]] inline Double4 clampUnit(const Double4& x)
{
    const Double4 minusOne = broadcast(-1.0), one = broadcast(1.0);
    const Double4 low = x > minusOne ? x : minusOne;
    return low < one ? low : one;
}

// The curve on the lanes of a Double4. s = h², g = 1 - h²; the products are formed in the
// order x·g, then ·P, then /Q.
struct Curve {
    bool hard;
    bool residue;
    double s, g;

    [[gnu::always_inline]] Double4 operator()(const Double4& x) const
    {
        const Double4 c = clampUnit(x);
        if (hard)
            return residue ? c - x : c;
        const Double4 a = simd::absolute(x);
        const Double4 x2 = x * x;
        const Double4 p = (kPax2 * a + kPx2) * x2 + (kPa * a + kP0);
        const Double4 q = simd::absolute(x * kQa * a + x) * (x2 + kQx2) + kQ0;
        const Double4 shaped = x * g * p / q;
        return (residue ? shaped - x : shaped) + c * s;
    }
};

// Four samples per step; the last few go through a vector of their own.
[[gnu::always_inline]] inline void apply(double* samples, std::int32_t count, Curve curve)
{
    std::int32_t i = 0;
    for (; i + 4 <= count; i += 4)
        simd::store(samples + i, curve(simd::load(samples + i)));
    if (i < count) {
        double rest[4] = {};
        std::memcpy(rest, samples + i, std::size_t(count - i) * sizeof(double));
        simd::store(rest, curve(simd::load(rest)));
        std::memcpy(samples + i, rest, std::size_t(count - i) * sizeof(double));
    }
}

void applyDefault(double* samples, std::int32_t count, Curve curve) { apply(samples, count, curve); }

__attribute__((target("avx"))) void applyAvx(double* samples, std::int32_t count, Curve curve)
{
    apply(samples, count, curve);
}

} // namespace

double clipSample(double x, double hardness, bool residue) noexcept
{
    clipBlock(&x, 1, hardness, residue);
    return x;
}

void clipBlock(double* samples, std::int32_t count, double hardness, bool residue) noexcept
{
    const double s = hardness * hardness;
    const Curve curve { isHard(hardness), residue, s, 1.0 - s };
    // The mode and the switch are fixed for the block; the compiler makes a loop for each.
    if (simd::hasAvx())
        applyAvx(samples, count, curve);
    else
        applyDefault(samples, count, curve);
}

} // namespace zel
