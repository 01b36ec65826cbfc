#include "GenericBuild.h"

#include "FftMemory.h"
#include "MediumFft.h"
#include "PlanSizes.h"
#include "PlanTables.h"
#include "RealSplit.h"
#include "SmallKernels.h"

#include <cmath>

namespace realfft::generic {

namespace {

const BuildTraits& kBuild = kGenericTraits;

bool isValidFlag(std::int32_t flag)
{
    return flag == kFftNoScaling || flag == kFftScaleBoth || flag == kFftScaleForward || flag == kFftScaleInverse;
}

template <typename T>
T* roundUpTo64(void* memory)
{
    const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(memory);
    return reinterpret_cast<T*>((address + 63) & ~std::uintptr_t(63));
}

// The work buffer of one transform: the caller's, rounded up to 64, or one allocated for the call.
class WorkBuffer {
public:
    WorkBuffer(const RealFftPlan& plan, void* callerWork)
    {
        if (plan.workBytes <= 0)
            return;
        if (callerWork) {
            data_ = roundUpTo64<double>(callerWork);
        } else {
            data_ = static_cast<double*>(alignedAlloc(plan.workBytes));
            owned_ = true;
            failed_ = data_ == nullptr;
        }
    }
    ~WorkBuffer()
    {
        if (owned_)
            alignedFree(data_);
    }
    WorkBuffer(const WorkBuffer&) = delete;
    WorkBuffer& operator=(const WorkBuffer&) = delete;

    bool failed() const { return failed_; }
    double* data() const { return data_; }

private:
    double* data_ = nullptr;
    bool owned_ = false;
    bool failed_ = false;
};

std::int32_t checkTransformArguments(const double* src, const double* dst, const RealFftPlan* plan)
{
    if (!plan)
        return kFftNullPointer;
    if (plan->tag != kFftPlanTag)
        return kFftNotAPlan;
    if (!src || !dst)
        return kFftNullPointer;
    return kFftOk;
}

} // namespace

std::int32_t realFftGetSize(std::int32_t order, std::int32_t flag, std::int32_t /*hint*/, std::uint32_t* planBytes,
                            std::uint32_t* initBytes, std::int32_t* workBytes)
{
    if (std::uint32_t(order) > 30)
        return kFftBadOrder;
    if (!planBytes || !initBytes || !workBytes)
        return kFftNullPointer;
    if (!isValidFlag(flag))
        return kFftBadFlag;
    if (order > kFftMaxOrder)
        return kFftBadOrder;
    const PlanSizes sizes = planSizesFor(kBuild, order);
    *planBytes = sizes.planBytes;
    *initBytes = sizes.initBytes;
    *workBytes = sizes.workBytes;
    return kFftOk;
}

std::int32_t realFftInit(RealFftPlan** plan, std::int32_t order, std::int32_t flag, std::int32_t hint,
                         void* planMemory, void* initBuffer)
{
    if (!plan)
        return kFftNullPointer;
    if (order < 0 || order > kFftMaxOrder)
        return kFftBadOrder;
    if (!planMemory)
        return kFftNullPointer;

    RealFftPlan* p = roundUpTo64<RealFftPlan>(planMemory);
    zeroBytes(p, sizeof(RealFftPlan));
    p->hint = std::uint32_t(hint);
    p->order = order;
    const double n = std::ldexp(1.0, order);
    switch (flag) {
    case kFftScaleForward: p->scaleForward = 1; p->scaleFactor = 1.0 / n; break;
    case kFftScaleInverse: p->scaleInverse = 1; p->scaleFactor = 1.0 / n; break;
    case kFftScaleBoth:
        p->scaleForward = p->scaleInverse = 1;
        p->scaleFactor = 1.0 / std::sqrt(n);
        break;
    case kFftNoScaling: break;
    default: return kFftBadFlag;
    }
    // The tag is written last, once the plan is complete: a plan memory left behind by a failed
    // call never passes for a plan.
    if (order > kBuild.lastDirectOrder) {
        if (order >= 11 && !initBuffer)
            return kFftNullPointer;
        if (order > kBuild.lastMediumOrder)
            return kFftBadOrder;  // the large-order path is not part of this build yet

        const SineTable sine = order <= 10 ? constantSineTable() : buildSineTable(order, roundUpTo64<double>(initBuffer));
        const std::int32_t m = order - 1;
        unsigned char* next = reinterpret_cast<unsigned char*>(p) + sizeof(RealFftPlan);
        if (order <= kBuild.lastComplexKernelOrder) {
            next = roundUpTo64<unsigned char>(next);
        } else {
            p->indexTable = reinterpret_cast<std::int32_t*>(next);
            next = buildIndexTable(m, reinterpret_cast<std::int32_t*>(next));
            p->twiddleTable = reinterpret_cast<double*>(next);
            next = buildTwiddleStream(m, sine, reinterpret_cast<double*>(next));
            p->workBytes = std::int32_t(roundUp64(16 * (std::int64_t(1) << m)));
        }
        p->forwardSplitTable = reinterpret_cast<double*>(next);
        next = buildForwardSplitTable(kBuild, order, sine, reinterpret_cast<double*>(next));
        p->inverseSplitTable = reinterpret_cast<double*>(next);
        buildInverseSplitTable(kBuild, order, sine, reinterpret_cast<double*>(next));
    }
    p->tag = kFftPlanTag;
    *plan = p;
    return kFftOk;
}

std::int32_t realFftForward(const double* src, double* dst, const RealFftPlan* plan, void* work)
{
    if (const std::int32_t status = checkTransformArguments(src, dst, plan))
        return status;
    const std::int32_t order = plan->order;
    const bool scaled = plan->scaleForward != 0;
    if (order <= kBuild.lastDirectOrder) {
        if (scaled)
            kForwardKernels.directScaled[order](src, dst, plan->scaleFactor);
        else
            kForwardKernels.direct[order](src, dst);
        return kFftOk;
    }
    const WorkBuffer buffer(*plan, work);
    if (buffer.failed())
        return kFftNoMemory;

    const std::int32_t halfLength = std::int32_t(1) << (order - 1);
    if (order <= kBuild.lastComplexKernelOrder) {
        if (scaled)
            kForwardKernels.complexScaled[order - 1](src, dst, plan->scaleFactor);
        else
            kForwardKernels.complex[order - 1](src, dst);
    } else {
        mediumComplexForward(src, dst, halfLength, plan->twiddleTable, plan->indexTable, buffer.data());
        if (scaled)
            scaleDoubles(dst, 2 * halfLength, plan->scaleFactor);
    }
    const double a = dst[0], b = dst[1];
    dst[0] = a + b;
    dst[1] = a - b;
    splitRealSpectrum(dst, halfLength, plan->forwardSplitTable);
    return kFftOk;
}

std::int32_t realFftInverse(const double* src, double* dst, const RealFftPlan* plan, void* work)
{
    if (const std::int32_t status = checkTransformArguments(src, dst, plan))
        return status;
    const std::int32_t order = plan->order;
    const bool scaled = plan->scaleInverse != 0;
    if (order <= kBuild.lastDirectOrder) {
        if (scaled)
            kInverseKernels.directScaled[order](src, dst, plan->scaleFactor);
        else
            kInverseKernels.direct[order](src, dst);
        return kFftOk;
    }
    const WorkBuffer buffer(*plan, work);
    if (buffer.failed())
        return kFftNoMemory;

    // Both values are read before either is written: src may be dst.
    const double x0 = src[0], xHalf = src[1];
    dst[0] = x0 + xHalf;
    dst[1] = x0 - xHalf;
    const std::int32_t halfLength = std::int32_t(1) << (order - 1);
    mergeRealSpectrum(src, dst, halfLength, plan->inverseSplitTable);
    if (order <= kBuild.lastComplexKernelOrder) {
        if (scaled)
            kInverseKernels.complexScaled[order - 1](dst, dst, plan->scaleFactor);
        else
            kInverseKernels.complex[order - 1](dst, dst);
    } else {
        mediumComplexInverse(dst, dst, halfLength, plan->twiddleTable, plan->indexTable, buffer.data());
        if (scaled)
            scaleDoubles(dst, 2 * halfLength, plan->scaleFactor);
    }
    return kFftOk;
}

} // namespace realfft::generic
