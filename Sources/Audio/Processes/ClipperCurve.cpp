#include "Audio/Processes/ClipperCurve.h"

#include "Audio/Processes/ClipperCurveShape.h"

namespace zel {

namespace {

// Four samples per step; the last few go through a vector of their own.
[[gnu::always_inline]] inline void apply(double* samples, std::int32_t count, CClipShape curve)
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

void applyDefault(double* samples, std::int32_t count, CClipShape curve) { apply(samples, count, curve); }

__attribute__((target("avx"))) void applyAvx(double* samples, std::int32_t count, CClipShape curve)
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
    const CClipShape curve = CClipShape::of(hardness, residue);
    // The mode and the switch are fixed for the block; the compiler makes a loop for each.
    if (simd::hasAvx())
        applyAvx(samples, count, curve);
    else
        applyDefault(samples, count, curve);
}

} // namespace zel
