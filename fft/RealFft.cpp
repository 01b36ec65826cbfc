/*
 * Routes each public call to one build: the index from currentBuildSlot picks an operations table
 * in kBuilds, and every argument is passed through unchanged, so checks, statuses and results all
 * come from that build.
 */
#include "RealFft.h"

#include "Builds.h"
#include "CpuDispatch.h"

namespace realfft {

namespace {

// The build of each dispatch slot.
const BuildOperations* const kBuilds[kBuildSlotCount] = {
    &generic::kOperations, &generic::kOperations, &ssse3::kOperations, &sse41::kOperations, &avx::kOperations,
};

} // namespace

std::int32_t realFftGetSize(std::int32_t order, std::int32_t flag, std::int32_t hint, std::uint32_t* planBytes,
                            std::uint32_t* initBytes, std::int32_t* workBytes)
{
    // Slots 0 and 1 both map to the generic build, so either reports the same sizes.
    return kBuilds[currentBuildSlot()]->getSize(order, flag, hint, planBytes, initBytes, workBytes);
}

std::int32_t realFftInit(RealFftPlan** plan, std::int32_t order, std::int32_t flag, std::int32_t hint,
                         void* planMemory, void* initBuffer)
{
    return kBuilds[currentBuildSlot()]->init(plan, order, flag, hint, planMemory, initBuffer);
}

std::int32_t realFftForward(const double* src, double* dst, const RealFftPlan* plan, void* work)
{
    // Each build orders its plan's twiddle stream by its own pass plan, so the plan should come
    // from realFftInit under the same slot.
    return kBuilds[currentBuildSlot()]->forward(src, dst, plan, work);
}

std::int32_t realFftInverse(const double* src, double* dst, const RealFftPlan* plan, void* work)
{
    return kBuilds[currentBuildSlot()]->inverse(src, dst, plan, work);
}

} // namespace realfft
