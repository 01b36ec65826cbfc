/*
 * Applies the clipping curve to a block in place, choosing once per call the loop built for the
 * instruction set the dispatcher reports; each wrapper carries the target attribute its build
 * needs and calls the matching kernel's shapeAll, which picks one of four loops from the hard and
 * residue flags.
 */
#include "Audio/Processes/ClipperCurve.h"

#include "Audio/Processes/SimdDispatch.h"
#include "Audio/Processes/SimdDouble.h"

#include <cstring>

namespace zel {

namespace {

#define ZEL_SIMD_KERNELS "Audio/Processes/ClipperCurveKernel.h"
#include "Audio/Processes/SimdBuilds.h"

void applyDefault(double* samples, std::int32_t count, CClipShape curve) { separate::shapeAll(samples, count, curve); }

[[gnu::target("avx")]] void applyAvx(double* samples, std::int32_t count, CClipShape curve)
{
    separate::shapeAll(samples, count, curve);
}

[[gnu::target("avx2,fma")]] void applyFma(double* samples, std::int32_t count, CClipShape curve)
{
    fused::shapeAll(samples, count, curve);
}

[[gnu::target(ZEL_SIMD_WIDE_ISA)]] void applyWide(double* samples, std::int32_t count, CClipShape curve)
{
    wide::shapeAll(samples, count, curve);
}

} // namespace

// Goes through clipBlock with a count of 1, so the sample takes the kernel's tail path: it is
// copied into a zeroed vector, shaped, and copied back.
double clipSample(double x, double hardness, bool residue) noexcept
{
    clipBlock(&x, 1, hardness, residue);
    return x;
}

void clipBlock(double* samples, std::int32_t count, double hardness, bool residue) noexcept
{
    // For example, hardness 0.5 gives s = 0.25 on the hard clip and g = 0.75 on the soft curve.
    const CClipShape curve = CClipShape::of(hardness, residue);
    // The mode and the switch are fixed for the block; the compiler makes a loop for each.
    switch (simd::activeBuild()) {
    case simd::Build::Generic: applyDefault(samples, count, curve); break;
    case simd::Build::Avx: applyAvx(samples, count, curve); break;
    case simd::Build::Avx2: applyFma(samples, count, curve); break;
    case simd::Build::Avx512: applyWide(samples, count, curve); break;
    }
}

} // namespace zel
