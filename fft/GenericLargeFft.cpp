// The generic build's large-order transform: pair-split layout on SSE2, block transforms of 2^11 to
// 2^14 points, 64 x 64 blocks for the bit reversal from 2^19 points.
#include "LargeFft.h"

#include "FftMemory.h"
#include "PlanSizes.h"
#include "PlanTables.h"

#include <algorithm>
#include <cstdint>
#include <emmintrin.h>

#include "PairLayout.h"
#include "LargeTransform.h"

namespace realfft::generic {

namespace {

struct GenericLarge {
    using Layout = PairLayout;
    static const BuildTraits& traits() { return kGenericTraits; }
    static PassPlan passPlan(std::int32_t p) { return genericPassPlan(p); }
    static constexpr std::int64_t kChunkPoints = 0;
    static constexpr std::int32_t kLastPermutingCopy = 16;
    static constexpr std::int32_t kLastBlockedCopy = 0;
    static constexpr std::int64_t kCopyChunkBytes = 8388608;
    static constexpr auto scale = scaleDoubles;
    static constexpr auto copy = copyBytes;
};

} // namespace

void largeComplexForward(const RealFftPlan& plan, const double* src, double* dst, std::int32_t m, double* work)
{
    largeComplex<GenericLarge, Dir::Forward>(plan, src, dst, m, work);
}

void largeComplexInverse(const RealFftPlan& plan, const double* src, double* dst, std::int32_t m, double* work)
{
    largeComplex<GenericLarge, Dir::Inverse>(plan, src, dst, m, work);
}

} // namespace realfft::generic
