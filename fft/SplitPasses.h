// The passes that the medium and block transforms of the vector builds share. Points live in split
// layout (PairLayout.h or QuadLayout.h); a pass of radix R combines R sub-transforms of span points
// in each group of R span points, reading its twiddles from the plan's stream in the order they are
// stored: one record per group of positions, restarting for every group of points.
//
// Each build includes this file after its own target pragma and gets its own copy (everything here
// has internal linkage). Include the standard headers and the build's layout first.
#pragma once

#include "PlanTables.h"
#include "VectorButterflies.h"

#include <cstdint>

namespace realfft {
namespace {

// Where a pass writes its outputs.
enum class PassOutput {
    InPlace,      // back into the working buffer, split
    Interleaved,  // to dst as interleaved points: the last pass of a medium transform
    Split,        // to dst, split, at any 8-byte alignment: the last pass of a block run in the work buffer
};

// One pass of radix R over the n points of w; returns the twiddle stream after its segment. The
// outputs of a group position replace exactly the inputs it read, so a last pass may write the
// very blocks it reads when dst is w.
template <typename Layout, int R, Dir D, PassOutput Out, ConstantBits C = kHalfSqrt2Bits>
const double* splitPass(double* w, double* dst, std::int64_t n, std::int64_t span, const double* twiddles)
{
    using Points = typename Layout::Points;
    constexpr int kWidth = Layout::kWidth;
    constexpr int kRecord = 2 * kWidth * (R - 1);
    for (std::int64_t group = 0; group < n; group += R * span) {
        const double* record = twiddles;
        for (std::int64_t j = group; j < group + span; j += kWidth, record += kRecord) {
            const double* at = w + 2 * j;
            Points u[R];
            u[0] = Layout::load(at);
            for (int b = 1; b < R; ++b) {
                const double* tw = record + 2 * kWidth * (residue<R>(b) - 1);
                u[b] = twiddled<D>(Layout::load(at + 2 * b * span), Layout::loadVector(tw),
                                   Layout::loadVector(tw + kWidth));
            }
            double* out = (Out == PassOutput::InPlace ? w : dst) + 2 * j;
            butterfly<R, D, C>(u, [=](int k, const Points& y) {
                double* p = out + 2 * k * span;
                if constexpr (Out == PassOutput::InPlace)
                    Layout::store(p, y);
                else if constexpr (Out == PassOutput::Interleaved)
                    Layout::storeInterleaved(p, y);
                else
                    Layout::storeUnaligned(p, y);
            });
        }
    }
    return twiddles + kRecord * (span / kWidth);
}

template <typename Layout, int R, Dir D>
const double* splitPass(PassOutput out, double* w, double* dst, std::int64_t n, std::int64_t span,
                        const double* twiddles)
{
    switch (out) {
    case PassOutput::InPlace: return splitPass<Layout, R, D, PassOutput::InPlace>(w, dst, n, span, twiddles);
    case PassOutput::Interleaved: return splitPass<Layout, R, D, PassOutput::Interleaved>(w, dst, n, span, twiddles);
    default: return splitPass<Layout, R, D, PassOutput::Split>(w, dst, n, span, twiddles);
    }
}

// Where a transform stands between passes: the next twiddle record and the span built so far.
struct PassCursor {
    const double* twiddles;
    std::int64_t span;
};

// Passes first .. end - 1 of a plan over the n points of w; the plan's last pass writes as `last`
// says, the others in place.
template <typename Layout, Dir D>
PassCursor runPasses(const PassPlan& plan, std::int32_t first, std::int32_t end, PassOutput last, double* w,
                     double* dst, std::int64_t n, PassCursor at)
{
    for (std::int32_t pass = first; pass < end; ++pass) {
        const PassOutput out = pass == plan.count - 1 ? last : PassOutput::InPlace;
        at.twiddles = plan.radix[pass] == 8 ? splitPass<Layout, 8, D>(out, w, dst, n, at.span, at.twiddles)
                                            : splitPass<Layout, 4, D>(out, w, dst, n, at.span, at.twiddles);
        at.span *= plan.radix[pass];
    }
    return at;
}

// How many of a plan's passes, the first included, build spans of at most `points`: the passes a
// transform can run block by block over blocks of that many points.
inline std::int32_t passesWithin(const PassPlan& plan, std::int64_t points)
{
    std::int32_t count = 0;
    for (std::int64_t span = 1; count < plan.count && span * plan.radix[count] <= points;)
        span *= plan.radix[count++];
    return count;
}

} // namespace
} // namespace realfft
