// The body shared by the two SSE builds. Each build's source sets the instruction set with
// its target pragma, defines ZEL_SSE_BUILD (its namespace) and ZEL_SSE_TRAITS, then includes
// this file, so the same code is compiled once per instruction set.
#if !defined(ZEL_SSE_BUILD) || !defined(ZEL_SSE_TRAITS)
#error "define ZEL_SSE_BUILD and ZEL_SSE_TRAITS before including SseBuildBody.h"
#endif

namespace realfft::ZEL_SSE_BUILD {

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
    return halfLength >= (std::int32_t(1) << (ZEL_SSE_TRAITS.twoLevelSplitOrder - 1));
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
    return guardedFill(data, count, [](void* p, std::int32_t bytes) { ZEL_SSE_BUILD::fillZero(p, bytes, hostCpu()); });
}

std::int32_t copyBytes(const void* src, void* dst, std::int32_t count)
{
    return guardedCopy(src, dst, count, [](const void* from, void* to, std::int32_t bytes) {
        ZEL_SSE_BUILD::copyBytesBody(from, to, bytes, hostCpu());
    });
}

namespace {

struct Build {
    static const BuildTraits& traits() { return ZEL_SSE_TRAITS; }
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
    static constexpr auto clearHeader = ZEL_SSE_BUILD::zeroBytes;
};

} // namespace

const BuildOperations kOperations = BuildEntries<Build>::kOperations;

} // namespace realfft::ZEL_SSE_BUILD
