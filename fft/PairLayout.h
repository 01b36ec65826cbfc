// Points in pair-split layout on 16-byte vectors of SSE2: two adjacent points 2q, 2q + 1 stored as
// re, re, im, im, so that one vector holds the real or the imaginary parts of both. The generic,
// SSSE3 and SSE4.1 builds compute their medium, block and large-order transforms in it.
//
// Each build includes this file (after its own target pragma, if any) and gets its own copy: all
// of it has internal linkage. Include the standard headers first.
#pragma once

#include "VectorButterflies.h"

#include <cstdint>
#include <emmintrin.h>

namespace realfft {
namespace {

struct PairLayout {
    using V = Double2;
    using Points = Split<Double2>;
    static constexpr int kWidth = 2;                     // points per group
    static constexpr std::uintptr_t kAlignment = 16;     // of the aligned accesses

    static V loadVector(const double* p) { return _mm_load_pd(p); }

    // One group at its place in a split array: aligned, or at any 8-byte address.
    static Points load(const double* p) { return {_mm_load_pd(p), _mm_load_pd(p + 2)}; }
    static void store(double* p, const Points& v)
    {
        _mm_store_pd(p, v.re);
        _mm_store_pd(p + 2, v.im);
    }
    static Points loadUnaligned(const double* p) { return {_mm_loadu_pd(p), _mm_loadu_pd(p + 2)}; }
    static void storeUnaligned(double* p, const Points& v)
    {
        _mm_storeu_pd(p, v.re);
        _mm_storeu_pd(p + 2, v.im);
    }

    // Two interleaved points (re, im, re, im) as a group, and back.
    static Points loadInterleaved(const double* p)
    {
        const __m128d first = _mm_loadu_pd(p), second = _mm_loadu_pd(p + 2);
        return {_mm_unpacklo_pd(first, second), _mm_unpackhi_pd(first, second)};
    }
    static void storeInterleaved(double* p, const Points& v)
    {
        _mm_storeu_pd(p, _mm_unpacklo_pd(v.re, v.im));
        _mm_storeu_pd(p + 2, _mm_unpackhi_pd(v.re, v.im));
    }

    // Lane l takes the interleaved point at p + l stride (in doubles).
    static Points gatherPoints(const double* p, std::int64_t stride)
    {
        const __m128d lane0 = _mm_loadu_pd(p), lane1 = _mm_loadu_pd(p + stride);
        return {_mm_unpacklo_pd(lane0, lane1), _mm_unpackhi_pd(lane0, lane1)};
    }

    // Lane l of y[0], y[1] as the aligned group at base + l stride: a transposition.
    static void storeLanes(double* base, std::int64_t stride, const Points* y)
    {
        store(base, {_mm_unpacklo_pd(y[0].re, y[1].re), _mm_unpacklo_pd(y[0].im, y[1].im)});
        store(base + stride, {_mm_unpackhi_pd(y[0].re, y[1].re), _mm_unpackhi_pd(y[0].im, y[1].im)});
    }
};

} // namespace
} // namespace realfft
