// The AVX build's medium transform: the generic build's algorithm (MediumFft.h) on quad-split points
// (points 4q .. 4q + 3 as four real parts, then four imaginary parts), with the AVX pass plan and
// twiddle records of four positions.
#include "AvxBuild.h"

#include "PlanTables.h"

#include <bit>
#include <cstdint>
#include <immintrin.h>

#pragma GCC target("avx")

#include "QuadLayout.h"
#include "SplitPasses.h"
#include "VectorButterflies.h"

namespace realfft::avx {

namespace {

using Quad = QuadLayout::Points;

constexpr std::int64_t kBlockPoints = 1024;  // 16 KiB of the working buffer

// Where the first pass finds its points.
enum class FirstInput {
    Interleaved,     // n interleaved complex points
    UnpackedQuads,   // quads with their lanes in the order (4q, 4q + 2, 4q + 1, 4q + 3)
};

// First pass, no twiddles. Step k of radix R gathers the R points base(k) + residue(b) n/R, with
// base(k) = rev(k) from the index table, and writes its outputs to W points R k .. R k + R - 1. The
// steps k, k + n/(4R), k + n/(2R) and k + 3n/(4R) have the bases b, b + 2, b + 1 and b + 3: one
// iteration takes the four adjacent points of each input in that lane order (which is what unpacking
// two loads of interleaved points gives), does the four steps in the vector lanes and turns their
// outputs into quads.
template <int R, Dir D, FirstInput In>
void quadFirstPass(const double* src, double* w, std::int64_t n, const std::int32_t* index)
{
    const std::int64_t stride = n / R;
    for (std::int64_t k = 0; k < n / (4 * R); ++k) {
        const double* base = src + index[R == 4 ? k : 2 * k];
        Quad u[R], y[R];
        for (int b = 0; b < R; ++b) {
            const double* p = base + 2 * residue<R>(b) * stride;
            const __m256d first = _mm256_loadu_pd(p), second = _mm256_loadu_pd(p + 4);
            if constexpr (In == FirstInput::UnpackedQuads)
                u[b] = {first, second};
            else
                u[b] = {_mm256_unpacklo_pd(first, second), _mm256_unpackhi_pd(first, second)};
        }
        butterfly<R, D>(u, y);
        // Lane l holds step k + l n/(4R), whose outputs start at W point R k + l n/4.
        for (int q = 0; q < R; q += 4)
            QuadLayout::storeLanes(w + 2 * (R * k + q), n / 2, y + q);
    }
}

// Returns the working buffer W. With Last = InPlace the result stays there as quads.
template <Dir D, FirstInput In = FirstInput::Interleaved, PassOutput Last = PassOutput::Interleaved>
double* quadSplitMedium(const double* src, double* dst, std::int64_t n, const double* twiddles,
                     const std::int32_t* index, double* work)
{
    const bool dstIsWorkspace = src != dst && (reinterpret_cast<std::uintptr_t>(dst) & 31) == 0;
    double* w = dstIsWorkspace ? dst : work;
    const PassPlan plan = avxPassPlan(__builtin_ctzll(std::uint64_t(n)));

    if (plan.radix[0] == 8)
        quadFirstPass<8, D, In>(src, w, n, index);
    else
        quadFirstPass<4, D, In>(src, w, n, index);
    PassCursor at{twiddles, plan.radix[0]};
    std::int32_t pass = 1;
    if (n > kBlockPoints) {
        // The passes that build spans of up to a block run block by block, each block reading
        // their segments of the stream from the start.
        const std::int32_t blockPasses = passesWithin(plan, kBlockPoints);
        PassCursor afterBlocks = at;
        for (std::int64_t block = 0; block < n; block += kBlockPoints)
            afterBlocks = runPasses<QuadLayout, D>(plan, 1, blockPasses, PassOutput::InPlace, w + 2 * block, dst,
                                                   kBlockPoints, at);
        at = afterBlocks;
        pass = blockPasses;
    }
    runPasses<QuadLayout, D>(plan, pass, plan.count, Last, w, dst, n, at);
    return w;
}

} // namespace

void mediumComplexForward(const double* src, double* dst, std::int64_t n, const double* twiddles,
                          const std::int32_t* index, double* work)
{
    quadSplitMedium<Dir::Forward>(src, dst, n, twiddles, index, work);
}

void mediumComplexInverse(const double* src, double* dst, std::int64_t n, const double* twiddles,
                          const std::int32_t* index, double* work)
{
    quadSplitMedium<Dir::Inverse>(src, dst, n, twiddles, index, work);
}

void mediumRealForward(const double* src, double* dst, std::int32_t halfLength, const RealFftPlan& plan,
                       double* work)
{
    double* quads = quadSplitMedium<Dir::Forward, FirstInput::Interleaved, PassOutput::InPlace>(
        src, dst, halfLength, plan.twiddleTable, plan.indexTable, work);
    if (plan.scaleForward)
        scaleDoubles(quads, 2 * halfLength, plan.scaleFactor);
    splitQuadsToRealSpectrum(quads, dst, halfLength, plan.forwardSplitTable);
}

void mediumRealInverse(const double* src, double* dst, std::int32_t halfLength, const RealFftPlan& plan,
                       double* work)
{
    mergeRealSpectrumToUnpackedQuads(src, dst, halfLength, plan.inverseSplitTable);
    quadSplitMedium<Dir::Inverse, FirstInput::UnpackedQuads>(dst, dst, halfLength, plan.twiddleTable, plan.indexTable,
                                                             work);
}

} // namespace realfft::avx
