#include "GenericBuild.h"

#include "BuildEntries.h"
#include "MediumFft.h"
#include "RealSplit.h"

namespace realfft::generic {

namespace {

struct Generic {
    static const BuildTraits& traits() { return kGenericTraits; }
    static PassPlan passPlan(std::int32_t p) { return genericPassPlan(p); }
    static constexpr std::int32_t kRecordWidth = 2;
    static const RealFftKernelTable& forwardKernels() { return kForwardKernels; }
    static const RealFftKernelTable& inverseKernels() { return kInverseKernels; }
    static constexpr auto mediumForward = mediumComplexForward;
    static constexpr auto mediumInverse = mediumComplexInverse;
    static constexpr auto split = splitRealSpectrum;
    static constexpr auto merge = mergeRealSpectrum;
    static constexpr auto scale = scaleDoubles;
    static constexpr auto clearHeader = zeroBytes;
};
using Entries = BuildEntries<Generic>;

} // namespace

std::int32_t realFftGetSize(std::int32_t order, std::int32_t flag, std::int32_t hint, std::uint32_t* planBytes,
                            std::uint32_t* initBytes, std::int32_t* workBytes)
{
    return Entries::getSize(order, flag, hint, planBytes, initBytes, workBytes);
}

std::int32_t realFftInit(RealFftPlan** plan, std::int32_t order, std::int32_t flag, std::int32_t hint,
                         void* planMemory, void* initBuffer)
{
    return Entries::init(plan, order, flag, hint, planMemory, initBuffer);
}

std::int32_t realFftForward(const double* src, double* dst, const RealFftPlan* plan, void* work)
{
    return Entries::forward(src, dst, plan, work);
}

std::int32_t realFftInverse(const double* src, double* dst, const RealFftPlan* plan, void* work)
{
    return Entries::inverse(src, dst, plan, work);
}

} // namespace realfft::generic
