// The bodies of the four public operations, written once for every build. A build describes itself
// by a type whose static members give:
//   traits()                         the sizes and thresholds of PlanSizes.h
//   passPlan(p), kRecordWidth        the medium transform's passes and twiddle record width
//   forwardKernels(), inverseKernels()   its RealFftKernelTable pair
//   mediumForward/mediumInverse      its medium complex transform (arguments as in MediumFft.h)
//   largeForward/largeInverse        its large-order complex transform (LargeFft.h)
//   split(data, halfLength, table), merge(src, dst, halfLength, table)   its real split and merge
//   mediumRealForward/mediumRealInverse(src, dst, halfLength, plan, work)   optional: the medium
//                                    transform with its scaling and real split or merge in one, for
//                                    the medium orders below the two-level split order
//   scale(data, count, factor)       scaleDoubles with its own multiplying loop
//   clearHeader(header, bytes)       its zeroBytes
// The bodies follow the contracts stated in RealFft.h. The build's members are reached through
// calls, never inlined here: this file is compiled for baseline x86-64 in every build.
#pragma once

#include "Builds.h"
#include "FftMemory.h"
#include "LargePlanTables.h"
#include "PlanSizes.h"
#include "PlanTables.h"
#include "RealFft.h"
#include "SmallKernels.h"

#include <cmath>
#include <cstdint>

namespace realfft {

namespace detail {

inline bool isValidFlag(std::int32_t flag)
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

inline std::int32_t checkTransformArguments(const double* src, const double* dst, const RealFftPlan* plan)
{
    if (!plan)
        return kFftNullPointer;
    if (plan->tag != kFftPlanTag)
        return kFftNotAPlan;
    if (!src || !dst)
        return kFftNullPointer;
    return kFftOk;
}

// The medium orders whose split tables have the direct layout: where a build's mediumRealForward
// and mediumRealInverse serve.
inline bool takesMediumRealPath(const BuildTraits& build, std::int32_t order)
{
    return order > build.lastComplexKernelOrder && order <= build.lastMediumOrder && order < build.twoLevelSplitOrder;
}

} // namespace detail

template <typename Build>
struct BuildEntries {
    static std::int32_t getSize(std::int32_t order, std::int32_t flag, std::int32_t /*hint*/,
                                std::uint32_t* planBytes, std::uint32_t* initBytes, std::int32_t* workBytes)
    {
        if (std::uint32_t(order) > 30)
            return kFftBadOrder;
        if (!planBytes || !initBytes || !workBytes)
            return kFftNullPointer;
        if (!detail::isValidFlag(flag))
            return kFftBadFlag;
        if (order > kFftMaxOrder)
            return kFftBadOrder;
        const PlanSizes sizes = planSizesFor(Build::traits(), order);
        *planBytes = sizes.planBytes;
        *initBytes = sizes.initBytes;
        *workBytes = sizes.workBytes;
        return kFftOk;
    }

    static std::int32_t init(RealFftPlan** plan, std::int32_t order, std::int32_t flag, std::int32_t hint,
                             void* planMemory, void* initBuffer)
    {
        const BuildTraits& build = Build::traits();
        if (!plan)
            return kFftNullPointer;
        if (order < 0 || order > kFftMaxOrder)
            return kFftBadOrder;
        if (!planMemory)
            return kFftNullPointer;

        RealFftPlan* p = detail::roundUpTo64<RealFftPlan>(planMemory);
        Build::clearHeader(p, sizeof(RealFftPlan));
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
        if (order > build.lastDirectOrder) {
            if (order >= 11 && !initBuffer)
                return kFftNullPointer;

            const SineTable sine =
                order <= 10 ? constantSineTable() : buildSineTable(order, detail::roundUpTo64<double>(initBuffer));
            const std::int32_t m = order - 1;
            unsigned char* next = reinterpret_cast<unsigned char*>(p) + sizeof(RealFftPlan);
            if (order <= build.lastComplexKernelOrder) {
                next = detail::roundUpTo64<unsigned char>(next);
            } else if (order > build.lastMediumOrder) {
                next = buildLargePlan(p, {&build, Build::passPlan, Build::kRecordWidth}, m, sine, next);
            } else {
                p->indexTable = reinterpret_cast<std::int32_t*>(next);
                next = buildIndexTable(m, reinterpret_cast<std::int32_t*>(next));
                p->twiddleTable = reinterpret_cast<double*>(next);
                next = buildTwiddleStream(m, Build::passPlan(m), Build::kRecordWidth, sine,
                                          reinterpret_cast<double*>(next));
                p->workBytes = std::int32_t(roundUp64(16 * (std::int64_t(1) << m)));
            }
            p->forwardSplitTable = reinterpret_cast<double*>(next);
            next = buildForwardSplitTable(build, order, sine, reinterpret_cast<double*>(next));
            p->inverseSplitTable = reinterpret_cast<double*>(next);
            buildInverseSplitTable(build, order, sine, reinterpret_cast<double*>(next));
        }
        p->tag = kFftPlanTag;
        *plan = p;
        return kFftOk;
    }

    static std::int32_t forward(const double* src, double* dst, const RealFftPlan* plan, void* work)
    {
        if (const std::int32_t status = detail::checkTransformArguments(src, dst, plan))
            return status;
        const BuildTraits& build = Build::traits();
        const RealFftKernelTable& kernels = Build::forwardKernels();
        const std::int32_t order = plan->order;
        const bool scaled = plan->scaleForward != 0;
        if (order <= build.lastDirectOrder) {
            if (scaled)
                kernels.directScaled[order](src, dst, plan->scaleFactor);
            else
                kernels.direct[order](src, dst);
            return kFftOk;
        }
        const detail::WorkBuffer buffer(*plan, work);
        if (buffer.failed())
            return kFftNoMemory;

        const std::int32_t halfLength = std::int32_t(1) << (order - 1);
        if constexpr (requires { Build::mediumRealForward; }) {
            if (detail::takesMediumRealPath(build, order)) {
                Build::mediumRealForward(src, dst, halfLength, *plan, buffer.data());
                return kFftOk;
            }
        }
        if (order <= build.lastComplexKernelOrder) {
            if (scaled)
                kernels.complexScaled[order - 1](src, dst, plan->scaleFactor);
            else
                kernels.complex[order - 1](src, dst);
        } else if (order <= build.lastMediumOrder) {
            Build::mediumForward(src, dst, halfLength, plan->twiddleTable, plan->indexTable, buffer.data());
            if (scaled)
                Build::scale(dst, 2 * halfLength, plan->scaleFactor);
        } else {
            Build::largeForward(*plan, src, dst, order - 1, buffer.data());  // scales as it goes
        }
        const double a = dst[0], b = dst[1];
        dst[0] = a + b;
        dst[1] = a - b;
        Build::split(dst, halfLength, plan->forwardSplitTable);
        return kFftOk;
    }

    static std::int32_t inverse(const double* src, double* dst, const RealFftPlan* plan, void* work)
    {
        if (const std::int32_t status = detail::checkTransformArguments(src, dst, plan))
            return status;
        const BuildTraits& build = Build::traits();
        const RealFftKernelTable& kernels = Build::inverseKernels();
        const std::int32_t order = plan->order;
        const bool scaled = plan->scaleInverse != 0;
        if (order <= build.lastDirectOrder) {
            if (scaled)
                kernels.directScaled[order](src, dst, plan->scaleFactor);
            else
                kernels.direct[order](src, dst);
            return kFftOk;
        }
        const detail::WorkBuffer buffer(*plan, work);
        if (buffer.failed())
            return kFftNoMemory;

        const std::int32_t halfLength = std::int32_t(1) << (order - 1);
        if constexpr (requires { Build::mediumRealInverse; }) {
            if (detail::takesMediumRealPath(build, order)) {
                Build::mediumRealInverse(src, dst, halfLength, *plan, buffer.data());
                if (scaled)
                    Build::scale(dst, 2 * halfLength, plan->scaleFactor);
                return kFftOk;
            }
        }
        // Both values are read before either is written: src may be dst.
        const double x0 = src[0], xHalf = src[1];
        dst[0] = x0 + xHalf;
        dst[1] = x0 - xHalf;
        Build::merge(src, dst, halfLength, plan->inverseSplitTable);
        if (order <= build.lastComplexKernelOrder) {
            if (scaled)
                kernels.complexScaled[order - 1](dst, dst, plan->scaleFactor);
            else
                kernels.complex[order - 1](dst, dst);
        } else if (order <= build.lastMediumOrder) {
            Build::mediumInverse(dst, dst, halfLength, plan->twiddleTable, plan->indexTable, buffer.data());
            if (scaled)
                Build::scale(dst, 2 * halfLength, plan->scaleFactor);
        } else {
            Build::largeInverse(*plan, dst, dst, order - 1, buffer.data());
        }
        return kFftOk;
    }

    static constexpr BuildOperations kOperations = {getSize, init, forward, inverse};
};

} // namespace realfft
