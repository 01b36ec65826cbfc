// The AVX build (dispatch slot 4).
#include "AvxBuild.h"

// Before the target pragma: the entries and everything else shared with other builds stay baseline
// x86-64.
#include "BuildEntries.h"
#include "LargeFft.h"

#include <cstdint>
#include <immintrin.h>

#pragma GCC target("avx")

namespace realfft::avx {

std::int32_t scaleDoubles(double* data, std::int32_t count, double factor)
{
    if (!data)
        return kFftNullPointer;
    if (count < 1)
        return kFftCountTooSmall;
    if (factor == 1.0)
        return kFftOk;
    if (factor == 0.0)
        return avx::zeroDoubles(data, count);
    // From 16 elements on an 8-byte boundary: one by one up to the 32-byte boundary, then 16 per
    // step, then the rest. Arrays off the element boundary go one by one.
    std::int32_t i = 0;
    const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(data);
    const std::int32_t lead = std::int32_t((-address & 31) / 8);
    if ((address & 7) == 0 && count >= lead + 16) {
        for (; i < lead; ++i)
            data[i] *= factor;
        const __m256d f = _mm256_set1_pd(factor);
        for (; i + 16 <= count; i += 16) {
            _mm256_store_pd(data + i, _mm256_load_pd(data + i) * f);
            _mm256_store_pd(data + i + 4, _mm256_load_pd(data + i + 4) * f);
            _mm256_store_pd(data + i + 8, _mm256_load_pd(data + i + 8) * f);
            _mm256_store_pd(data + i + 12, _mm256_load_pd(data + i + 12) * f);
        }
    }
    for (; i < count; ++i)
        multiplyElement(data + i, factor);
    return kFftOk;
}

namespace {

struct Avx {
    static const BuildTraits& traits() { return kAvxTraits; }
    static PassPlan passPlan(std::int32_t p) { return avxPassPlan(p); }
    static constexpr std::int32_t kRecordWidth = 4;
    static const RealFftKernelTable& forwardKernels() { return kForwardKernels; }
    static const RealFftKernelTable& inverseKernels() { return kInverseKernels; }
    static constexpr auto mediumForward = mediumComplexForward;
    static constexpr auto mediumInverse = mediumComplexInverse;
    static constexpr auto mediumRealForward = avx::mediumRealForward;
    static constexpr auto mediumRealInverse = avx::mediumRealInverse;
    static constexpr auto largeForward = largeComplexForward;
    static constexpr auto largeInverse = largeComplexInverse;
    static constexpr auto split = splitRealSpectrum;
    static constexpr auto merge = mergeRealSpectrum;
    static constexpr auto scale = avx::scaleDoubles;
    static constexpr auto clearHeader = avx::zeroBytes;
};

} // namespace

const BuildOperations kOperations = BuildEntries<Avx>::kOperations;

} // namespace realfft::avx
