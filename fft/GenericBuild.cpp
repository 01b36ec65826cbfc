/*
 * Gives BuildEntries the generic build through the static members of Generic: its tables, pass
 * plan, medium and large complex transforms, spectrum split and merge, and FftMemory scaling and
 * zero fill. kOperations holds the resulting operations.
 */
#include "BuildEntries.h"
#include "LargeFft.h"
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
    static constexpr auto largeForward = largeComplexForward;
    static constexpr auto largeInverse = largeComplexInverse;
    static constexpr auto split = splitRealSpectrum;
    static constexpr auto merge = mergeRealSpectrum;
    static constexpr auto scale = scaleDoubles;
    // Header clearing uses the guarded byte fill, so it returns zeroBytes' statuses.
    static constexpr auto clearHeader = zeroBytes;
};

} // namespace

const BuildOperations kOperations = BuildEntries<Generic>::kOperations;

} // namespace realfft::generic
