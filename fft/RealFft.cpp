#include "RealFft.h"

#include "CpuDispatch.h"
#include "GenericBuild.h"

namespace realfft {

namespace {

// One table per operation, indexed by the build slot. Every slot runs the generic build until the
// builds for the vector instruction sets exist.
constexpr decltype(&generic::realFftGetSize) kGetSize[kBuildSlotCount] = {
    generic::realFftGetSize, generic::realFftGetSize, generic::realFftGetSize, generic::realFftGetSize,
    generic::realFftGetSize};
constexpr decltype(&generic::realFftInit) kInit[kBuildSlotCount] = {
    generic::realFftInit, generic::realFftInit, generic::realFftInit, generic::realFftInit, generic::realFftInit};
constexpr decltype(&generic::realFftForward) kForward[kBuildSlotCount] = {
    generic::realFftForward, generic::realFftForward, generic::realFftForward, generic::realFftForward,
    generic::realFftForward};
constexpr decltype(&generic::realFftInverse) kInverse[kBuildSlotCount] = {
    generic::realFftInverse, generic::realFftInverse, generic::realFftInverse, generic::realFftInverse,
    generic::realFftInverse};

} // namespace

std::int32_t realFftGetSize(std::int32_t order, std::int32_t flag, std::int32_t hint, std::uint32_t* planBytes,
                            std::uint32_t* initBytes, std::int32_t* workBytes)
{
    return kGetSize[currentBuildSlot()](order, flag, hint, planBytes, initBytes, workBytes);
}

std::int32_t realFftInit(RealFftPlan** plan, std::int32_t order, std::int32_t flag, std::int32_t hint,
                         void* planMemory, void* initBuffer)
{
    return kInit[currentBuildSlot()](plan, order, flag, hint, planMemory, initBuffer);
}

std::int32_t realFftForward(const double* src, double* dst, const RealFftPlan* plan, void* work)
{
    return kForward[currentBuildSlot()](src, dst, plan, work);
}

std::int32_t realFftInverse(const double* src, double* dst, const RealFftPlan* plan, void* work)
{
    return kInverse[currentBuildSlot()](src, dst, plan, work);
}

} // namespace realfft
