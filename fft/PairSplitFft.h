// The medium transform and the lanes of the real split and merge of the SSSE3 and SSE4.1 builds,
// on 16-byte vectors of two doubles (SSE2 instructions only). Both builds run this code; each
// compiles its own copy, for its own instruction set, by including this file after its target
// pragma (everything here has internal linkage). Include the standard headers and <emmintrin.h>
// first.
//
// The medium transform is the generic build's algorithm (MediumFft.h) with the SSE pass plan:
// radix-8 and radix-4 decimation in time, the bit reversal folded into the first pass, points in
// pair-split layout between passes (points 2q, 2q + 1 as re, re, im, im), twiddles read from the
// plan's stream in the order they are stored.
#pragma once

#include "PairLayout.h"
#include "PlanTables.h"
#include "SplitPasses.h"
#include "VectorButterflies.h"
#include "VectorRealSplit.h"

#include <cstdint>
#include <emmintrin.h>

namespace realfft {
namespace {

using Pair = PairLayout::Points;

// First pass, no twiddles. Step k of radix R gathers the R points base(k) + residue(b) n/R, with
// base(k) = rev(k) from the index table, and writes its outputs to W points R k .. R k + R - 1. The
// steps k and k + n/(2R) have adjacent bases, so one iteration does both, one per vector lane.
template <int R, Dir D>
void pairFirstPass(const double* src, double* w, std::int64_t n, const std::int32_t* index)
{
    const std::int64_t stride = n / R;
    for (std::int64_t k = 0; k < n / (2 * R); ++k) {
        const double* base = src + index[R == 4 ? k : 2 * k];
        Pair u[R], y[R];
        for (int b = 0; b < R; ++b)
            u[b] = PairLayout::loadInterleaved(base + 2 * residue<R>(b) * stride);
        butterfly<R, D>(u, y);
        // Lane 1 holds step k + n/(2R), whose outputs start n/2 points on.
        for (int q = 0; q < R; q += 2)
            PairLayout::storeLanes(w + 2 * (R * k + q), n, y + q);
    }
}

template <Dir D>
void pairSplitMedium(const double* src, double* dst, std::int64_t n, const double* twiddles,
                     const std::int32_t* index, double* work)
{
    const bool dstIsWorkspace = src != dst && (reinterpret_cast<std::uintptr_t>(dst) & 15) == 0;
    double* w = dstIsWorkspace ? dst : work;
    const PassPlan plan = ssePassPlan(__builtin_ctzll(std::uint64_t(n)));

    if (plan.radix[0] == 8)
        pairFirstPass<8, D>(src, w, n, index);
    else
        pairFirstPass<4, D>(src, w, n, index);
    runPasses<PairLayout, D>(plan, 1, plan.count, PassOutput::Interleaved, w, dst, n, {twiddles, plan.radix[0]});
}

// The lanes of the real split and merge (VectorRealSplit.h): bins k, k + 1 and their partners
// M - k, M - k - 1.
struct PairLanes {
    using V = Double2;
    struct Bins {
        Pair front, back;
    };

    static Bins loadBins(const double* data, std::int64_t m, std::int64_t k)
    {
        const double* back = data + 2 * (m - k);
        const __m128d partner = _mm_loadu_pd(back), next = _mm_loadu_pd(back - 2);
        return {PairLayout::loadInterleaved(data + 2 * k),
                {_mm_unpacklo_pd(partner, next), _mm_unpackhi_pd(partner, next)}};
    }

    static void storeBins(double* data, std::int64_t m, std::int64_t k, const Pair& front, const Pair& back)
    {
        PairLayout::storeInterleaved(data + 2 * k, front);
        double* partner = data + 2 * (m - k);
        _mm_storeu_pd(partner, _mm_unpacklo_pd(back.re, back.im));
        _mm_storeu_pd(partner - 2, _mm_unpackhi_pd(back.re, back.im));
    }

    // Direct layout: bins k, k + 1 (k odd) share a group A_k, A_k+1, B_k, B_k+1. Two-level layout:
    // coarse entry k / 512 times fine entry k mod 512, for the bins of each block of 512.
    template <typename PerBins>
    static void forEachBins(std::int64_t m, bool twoLevel, const double* table, PerBins perBins)
    {
        if (!twoLevel) {
            for (std::int64_t k = 1; k <= m / 2; k += 2) {
                const double* group = table + 2 * (k - 1);
                perBins(k, _mm_loadu_pd(group), _mm_loadu_pd(group + 2));
            }
            return;
        }
        const double* coarse = table + 1024;
        for (std::int64_t block = 0; block < m / 1024; ++block) {
            const __m128d c = _mm_set1_pd(coarse[2 * block]), s = _mm_set1_pd(coarse[2 * block + 1]);
            for (std::int64_t j = 1; j <= 512; j += 2) {
                const double* group = table + 2 * (j - 1);
                const __m128d a = _mm_loadu_pd(group), b = _mm_loadu_pd(group + 2);
                perBins(512 * block + j, c * a - s * b, c * b + s * a);
            }
        }
    }
};

} // namespace
} // namespace realfft
