// The real split and merge (RealSplit.h) of the SSE and AVX builds, several bins per vector. The
// arithmetic is the generic build's, operation for operation; what a build brings is its Lanes:
//   using V                         its vector of doubles
//   loadBins(data, m, k)            bins of the front at k and their partners M - k at the back, as
//                                   two Split<V> whose lanes pair up
//   storeBins(data, m, k, front, back)   the inverse, the front stored first (where the two ends
//                                   meet at bin M/2 the back's value stands, as in the generic build)
//   forEachBins(m, twoLevel, table, f)   walks k = 1 .. M/2 a vector at a time, calling f(k, u, v)
//                                   with the table entries of those bins (for the forward direct
//                                   layout the halved entries A, B; else e^(-i theta_k) = u + iv)
//
// Each build includes this file after its own target pragma and gets its own copy (everything here
// has internal linkage).
#pragma once

#include "VectorButterflies.h"

#include <cstdint>

namespace realfft {
namespace {

// The two results of a split or a merge: bin k (front) and bin M - k (back).
template <typename V>
struct SplitBins {
    Split<V> front, back;
};

// The split of Z_k (lo) and Z_(M-k) (hi) with the direct table's entries of bin k: A = cos/2 and
// B = (1 - sin)/2, so the halving costs nothing here.
template <typename V>
inline SplitBins<V> splitBins(const Split<V>& lo, const Split<V>& hi, V a, V b)
{
    const V sum = lo.im + hi.im, diff = lo.re - hi.re;
    const V t1 = a * sum + b * diff, t2 = b * sum - a * diff;
    return {{hi.re + t1, t2 - hi.im}, {lo.re - t1, t2 - lo.im}};
}

template <typename Lanes>
void vectorSplitRealSpectrum(double* data, std::int64_t m, bool twoLevel, const double* table)
{
    using V = typename Lanes::V;
    if (!twoLevel) {
        Lanes::forEachBins(m, false, table, [data, m](std::int64_t k, V a, V b) {
            const auto [lo, hi] = Lanes::loadBins(data, m, k);
            const SplitBins<V> split = splitBins(lo, hi, a, b);
            Lanes::storeBins(data, m, k, split.front, split.back);
        });
        return;
    }
    Lanes::forEachBins(m, true, table, [data, m](std::int64_t k, V u, V v) {
        const auto [lo, hi] = Lanes::loadBins(data, m, k);
        const V a = 0.5 * lo.re, b = 0.5 * lo.im, c = 0.5 * hi.re, d = 0.5 * hi.im;
        const V t1 = u * (b + d) + v * (a - c), t2 = v * (b + d) - u * (a - c);
        Lanes::storeBins(data, m, k, {(a + c) + t1, t2 + (b - d)}, {(a + c) - t1, t2 - (b - d)});
    });
}

// The merge of bins k (lo) and M - k (hi) with the table entry u + iv = e^(-i theta_k): 2 Z_k and
// 2 Z_(M-k).
template <typename V>
inline SplitBins<V> mergeBins(const Split<V>& lo, const Split<V>& hi, V u, V v)
{
    const V a = lo.re, b = lo.im, c = hi.re, d = hi.im;
    const V r1 = v * (a - c) - u * (b + d), r2 = u * (a - c) + v * (b + d);
    return {{(a + c) + r1, r2 + (b - d)}, {(a + c) - r1, r2 - (b - d)}};
}

template <typename Lanes>
void vectorMergeRealSpectrum(const double* src, double* dst, std::int64_t m, bool twoLevel, const double* table)
{
    using V = typename Lanes::V;
    Lanes::forEachBins(m, twoLevel, table, [src, dst, m](std::int64_t k, V u, V v) {
        const auto [lo, hi] = Lanes::loadBins(src, m, k);
        const SplitBins<V> merged = mergeBins(lo, hi, u, v);
        Lanes::storeBins(dst, m, k, merged.front, merged.back);
    });
}

} // namespace
} // namespace realfft
