// The SSE4.1 build's large-order transform: pair-split layout, block transforms of 2^11 to 2^16 points, 32 x 32
// blocks for the bit reversal from 2^18 points.
#include "LargeFft.h"

#include "FftMemory.h"
#include "PlanSizes.h"
#include "PlanTables.h"
#include "SseBuilds.h"

#include <algorithm>
#include <cstdint>
#include <emmintrin.h>

#pragma GCC target("sse4.1")

#include "PairLayout.h"
#include "LargeTransform.h"

namespace realfft::sse41 {

namespace {

struct Sse41Large {
    using Layout = PairLayout;
    static const BuildTraits& traits() { return kSse41Traits; }
    static PassPlan passPlan(std::int32_t p) { return ssePassPlan(p); }
    static constexpr std::int64_t kChunkPoints = 0;
    static constexpr std::int32_t kLastPermutingCopy = 17;
    static constexpr std::int32_t kLastBlockedCopy = 22;
    static constexpr std::int64_t kCopyChunkBytes = 134217728;
    static constexpr auto scale = scaleDoubles;
    static constexpr auto copy = sse41::copyBytes;
};

} // namespace

void largeComplexForward(const RealFftPlan& plan, const double* src, double* dst, std::int32_t m, double* work)
{
    largeComplex<Sse41Large, Dir::Forward>(plan, src, dst, m, work);
}

void largeComplexInverse(const RealFftPlan& plan, const double* src, double* dst, std::int32_t m, double* work)
{
    largeComplex<Sse41Large, Dir::Inverse>(plan, src, dst, m, work);
}

} // namespace realfft::sse41
