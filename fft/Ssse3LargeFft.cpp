// The SSSE3 build's large-order transform: pair-split layout, block transforms of 2^11 to 2^16 points, 32 x 32
// blocks for the bit reversal from 2^18 points.
#include "LargeFft.h"

#include "FftMemory.h"
#include "PlanSizes.h"
#include "PlanTables.h"
#include "SseBuilds.h"

#include <algorithm>
#include <cstdint>
#include <emmintrin.h>

#pragma GCC target("ssse3")

#include "PairLayout.h"
#include "LargeTransform.h"

namespace realfft::ssse3 {

namespace {

struct Ssse3Large {
    using Layout = PairLayout;
    static const BuildTraits& traits() { return kSsse3Traits; }
    static PassPlan passPlan(std::int32_t p) { return ssePassPlan(p); }
    static constexpr std::int64_t kChunkPoints = 0;
    static constexpr std::int32_t kLastPermutingCopy = 17;
    static constexpr std::int32_t kLastBlockedCopy = 21;
    static constexpr std::int64_t kCopyChunkBytes = 67108864;
    static constexpr auto scale = scaleDoubles;
    static constexpr auto copy = ssse3::copyBytes;
};

} // namespace

void largeComplexForward(const RealFftPlan& plan, const double* src, double* dst, std::int32_t m, double* work)
{
    largeComplex<Ssse3Large, Dir::Forward>(plan, src, dst, m, work);
}

void largeComplexInverse(const RealFftPlan& plan, const double* src, double* dst, std::int32_t m, double* work)
{
    largeComplex<Ssse3Large, Dir::Inverse>(plan, src, dst, m, work);
}

} // namespace realfft::ssse3
