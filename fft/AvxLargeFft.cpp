// The AVX build's large-order transform: quad-split layout, block transforms of 2^14 to 2^17 points
// whose first passes run over 1024-point chunks, 32 x 32 blocks for the bit reversal.
#include "LargeFft.h"

#include "AvxBuild.h"
#include "FftMemory.h"
#include "PlanSizes.h"
#include "PlanTables.h"

#include <algorithm>
#include <cstdint>
#include <immintrin.h>

#pragma GCC target("avx")

#include "QuadLayout.h"
#include "LargeTransform.h"

namespace realfft::avx {

namespace {

struct AvxLarge {
    using Layout = QuadLayout;
    static const BuildTraits& traits() { return kAvxTraits; }
    static PassPlan passPlan(std::int32_t p) { return avxPassPlan(p); }
    static constexpr std::int64_t kChunkPoints = 1024;  // 16 KiB
    static constexpr std::int32_t kLastPermutingCopy = 0;
    static constexpr std::int32_t kLastBlockedCopy = 22;
    static constexpr std::int64_t kCopyChunkBytes = 134217728;
    static constexpr auto scale = avx::scaleDoubles;
    static constexpr auto copy = avx::copyBytes;
};

} // namespace

void largeComplexForward(const RealFftPlan& plan, const double* src, double* dst, std::int32_t m, double* work)
{
    largeComplex<AvxLarge, Dir::Forward>(plan, src, dst, m, work);
}

void largeComplexInverse(const RealFftPlan& plan, const double* src, double* dst, std::int32_t m, double* work)
{
    largeComplex<AvxLarge, Dir::Inverse>(plan, src, dst, m, work);
}

} // namespace realfft::avx
