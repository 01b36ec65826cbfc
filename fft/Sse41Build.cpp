// The SSE4.1 build (dispatch slot 3).
#include "SseBuilds.h"

// Before the target pragma: the entries and everything else shared with other builds stay baseline
// x86-64.
#include "BuildEntries.h"
#include "LargeFft.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>

#pragma GCC target("sse4.1")

#include "PairSplitFft.h"
#include "SmallKernelNetworks.h"

namespace realfft::sse41 {

const RealFftKernelTable kForwardKernels = forwardNetworks();
const RealFftKernelTable kInverseKernels = inverseNetworks();

void mediumComplexForward(const double* src, double* dst, std::int64_t n, const double* twiddles,
                          const std::int32_t* index, double* work)
{
    pairSplitMedium<Dir::Forward>(src, dst, n, twiddles, index, work);
}

void mediumComplexInverse(const double* src, double* dst, std::int64_t n, const double* twiddles,
                          const std::int32_t* index, double* work)
{
    pairSplitMedium<Dir::Inverse>(src, dst, n, twiddles, index, work);
}

namespace {

bool twoLevelSplit(std::int32_t halfLength)
{
    return halfLength >= (std::int32_t(1) << (kSse41Traits.twoLevelSplitOrder - 1));
}

} // namespace

void splitRealSpectrum(double* data, std::int32_t halfLength, const double* table)
{
    vectorSplitRealSpectrum<PairLanes>(data, halfLength, twoLevelSplit(halfLength), table);
}

void mergeRealSpectrum(const double* src, double* dst, std::int32_t halfLength, const double* table)
{
    vectorMergeRealSpectrum<PairLanes>(src, dst, halfLength, twoLevelSplit(halfLength), table);
}

namespace {

// Fewer than 16 bytes: two stores that may overlap, or single bytes.
void clearShort(unsigned char* p, std::int32_t count)
{
    if (count >= 8) {
        std::memset(p, 0, 8);
        std::memset(p + count - 8, 0, 8);
    } else if (count >= 4) {
        std::memset(p, 0, 4);
        std::memset(p + count - 4, 0, 4);
    } else {
        for (std::int32_t i = 0; i < count; ++i)
            p[i] = 0;
    }
}

} // namespace

void* zeroFillKernel(void* data, std::int32_t count)
{
    auto* p = static_cast<unsigned char*>(data);
    if (count < 16) {
        clearShort(p, count);
        return data;
    }
    // Stores of 1, 2, 4 and 8 bytes, as the bits of the distance say, reach the 16-byte boundary.
    const std::int32_t head = std::int32_t(-reinterpret_cast<std::uintptr_t>(p) & 15);
    for (std::int32_t bytes = 1; bytes <= 8; bytes *= 2) {
        if (head & bytes) {
            std::memset(p, 0, std::size_t(bytes));
            p += bytes;
        }
    }
    count -= head;
    const __m128i zero = _mm_setzero_si128();
    for (; count >= 64; count -= 64, p += 64) {
        _mm_store_si128(reinterpret_cast<__m128i*>(p), zero);
        _mm_store_si128(reinterpret_cast<__m128i*>(p + 16), zero);
        _mm_store_si128(reinterpret_cast<__m128i*>(p + 32), zero);
        _mm_store_si128(reinterpret_cast<__m128i*>(p + 48), zero);
    }
    for (; count >= 16; count -= 16, p += 16)
        _mm_store_si128(reinterpret_cast<__m128i*>(p), zero);
    clearShort(p, count);
    return data;
}

std::int32_t zeroBytes(void* data, std::int32_t count)
{
    if (!data)
        return kFftNullPointer;
    if (count < 1)
        return kFftCountTooSmall;
    zeroFillKernel(data, count);
    return kFftOk;
}

namespace {

struct Sse41 {
    static const BuildTraits& traits() { return kSse41Traits; }
    static PassPlan passPlan(std::int32_t p) { return ssePassPlan(p); }
    static constexpr std::int32_t kRecordWidth = 2;
    static const RealFftKernelTable& forwardKernels() { return kForwardKernels; }
    static const RealFftKernelTable& inverseKernels() { return kInverseKernels; }
    static constexpr auto mediumForward = mediumComplexForward;
    static constexpr auto mediumInverse = mediumComplexInverse;
    static constexpr auto largeForward = largeComplexForward;
    static constexpr auto largeInverse = largeComplexInverse;
    static constexpr auto split = splitRealSpectrum;
    static constexpr auto merge = mergeRealSpectrum;
    static constexpr auto scale = scaleDoubles;
    static constexpr auto clearHeader = sse41::zeroBytes;
};

} // namespace

const BuildOperations kOperations = BuildEntries<Sse41>::kOperations;

} // namespace realfft::sse41
