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

template <typename Lanes>
void vectorSplitRealSpectrum(double* data, std::int64_t m, bool twoLevel, const double* table)
{
    using V = typename Lanes::V;
    if (!twoLevel) {
        // The table holds A = cos/2 and B = (1 - sin)/2, so the halving costs nothing here.
        Lanes::forEachBins(m, false, table, [data, m](std::int64_t k, V a, V b) {
            const auto [lo, hi] = Lanes::loadBins(data, m, k);
            const V sum = lo.im + hi.im, diff = lo.re - hi.re;
            const V t1 = a * sum + b * diff, t2 = b * sum - a * diff;
            Lanes::storeBins(data, m, k, {hi.re + t1, t2 - hi.im}, {lo.re - t1, t2 - lo.im});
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

template <typename Lanes>
void vectorMergeRealSpectrum(const double* src, double* dst, std::int64_t m, bool twoLevel, const double* table)
{
    using V = typename Lanes::V;
    Lanes::forEachBins(m, twoLevel, table, [src, dst, m](std::int64_t k, V u, V v) {
        const auto [lo, hi] = Lanes::loadBins(src, m, k);
        const V a = lo.re, b = lo.im, c = hi.re, d = hi.im;
        const V r1 = v * (a - c) - u * (b + d), r2 = u * (a - c) + v * (b + d);
        Lanes::storeBins(dst, m, k, {(a + c) + r1, r2 + (b - d)}, {(a + c) - r1, r2 - (b - d)});
    });
}

} // namespace
} // namespace realfft
