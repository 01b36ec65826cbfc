// The SSSE3 build (dispatch slot 2).
#include "SseBuilds.h"

// Before the target pragma: the entries and everything else shared with other builds stay baseline
// x86-64.
#include "BuildEntries.h"
#include "CpuDispatch.h"
#include "LargeFft.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>
#include <tmmintrin.h>

#pragma GCC target("ssse3")

#include "PairSplitFft.h"
#include "StreamingMemory.h"
#include "Ssse3Copy.h"
#include "SmallKernelNetworks.h"

namespace realfft::ssse3 {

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
    return halfLength >= (std::int32_t(1) << (kSsse3Traits.twoLevelSplitOrder - 1));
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

void fillZero(void* data, std::int32_t count, const CpuInfoSource& cpu) { fillZeroSse(data, count, cpu); }

void copyBytesBody(const void* src, void* dst, std::int32_t count, const CpuInfoSource& cpu)
{
    copyBytesSsse3(src, dst, count, cpu);
}

std::int32_t zeroBytes(void* data, std::int32_t count)
{
    return guardedFill(data, count, [](void* p, std::int32_t bytes) { ssse3::fillZero(p, bytes, hostCpu()); });
}

std::int32_t copyBytes(const void* src, void* dst, std::int32_t count)
{
    return guardedCopy(src, dst, count, [](const void* from, void* to, std::int32_t bytes) {
        ssse3::copyBytesBody(from, to, bytes, hostCpu());
    });
}

namespace {

struct Ssse3 {
    static const BuildTraits& traits() { return kSsse3Traits; }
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
    static constexpr auto clearHeader = ssse3::zeroBytes;
};

} // namespace

const BuildOperations kOperations = BuildEntries<Ssse3>::kOperations;

} // namespace realfft::ssse3
