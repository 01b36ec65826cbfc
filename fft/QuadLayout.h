// Points in quad-split layout on 32-byte vectors of AVX: four adjacent points 4q .. 4q + 3 stored as
// their four real parts, then their four imaginary parts. The AVX build computes its medium, block
// and large-order transforms in it. Include after the AVX target pragma and the standard headers;
// everything here has internal linkage.
#pragma once

#include "VectorButterflies.h"

#include <cstdint>
#include <immintrin.h>

namespace realfft {
namespace {

struct QuadLayout {
    using V = Double4;
    using Points = Split<Double4>;
    static constexpr int kWidth = 4;                     // points per group
    static constexpr std::uintptr_t kAlignment = 32;     // of the aligned accesses

    static V loadVector(const double* p) { return _mm256_load_pd(p); }

    // One group at its place in a split array: aligned, or at any 8-byte address.
    static Points load(const double* p) { return {_mm256_load_pd(p), _mm256_load_pd(p + 4)}; }
    static void store(double* p, const Points& v)
    {
        _mm256_store_pd(p, v.re);
        _mm256_store_pd(p + 4, v.im);
    }
    static Points loadUnaligned(const double* p) { return {_mm256_loadu_pd(p), _mm256_loadu_pd(p + 4)}; }
    static void storeUnaligned(double* p, const Points& v)
    {
        _mm256_storeu_pd(p, v.re);
        _mm256_storeu_pd(p + 4, v.im);
    }

    // A group as four interleaved points (re, im, ...).
    static void storeInterleaved(double* p, const Points& v)
    {
        // The low halves need no shuffle: 16-byte stores put them in place.
        const __m256d even = _mm256_unpacklo_pd(v.re, v.im), odd = _mm256_unpackhi_pd(v.re, v.im);
        _mm_storeu_pd(p, _mm256_castpd256_pd128(even));
        _mm_storeu_pd(p + 2, _mm256_castpd256_pd128(odd));
        _mm256_storeu_pd(p + 4, _mm256_permute2f128_pd(even, odd, 0x31));
    }

    // Lane l takes the interleaved point at p + l stride (in doubles).
    static Points gatherPoints(const double* p, std::int64_t stride)
    {
        const __m256d lanes02 = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(p)),
                                                     _mm_loadu_pd(p + 2 * stride), 1);
        const __m256d lanes13 = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(p + stride)),
                                                     _mm_loadu_pd(p + 3 * stride), 1);
        return {_mm256_unpacklo_pd(lanes02, lanes13), _mm256_unpackhi_pd(lanes02, lanes13)};
    }

    // Lane l of y[0] .. y[3] as the aligned group at base + l stride: a 4 x 4 transposition of the
    // real parts and one of the imaginary parts. Unpacking pairs the lanes within each half; the low
    // halves go to groups 0 and 1 by 16-byte stores, the high ones to groups 2 and 3 by a shuffle.
    static void storeLanes(double* base, std::int64_t stride, const Points* y)
    {
        const auto transpose = [stride](__m256d v0, __m256d v1, __m256d v2, __m256d v3, double* at) {
            const __m256d t0 = _mm256_unpacklo_pd(v0, v1), t1 = _mm256_unpackhi_pd(v0, v1);
            const __m256d t2 = _mm256_unpacklo_pd(v2, v3), t3 = _mm256_unpackhi_pd(v2, v3);
            _mm_store_pd(at, _mm256_castpd256_pd128(t0));
            _mm_store_pd(at + 2, _mm256_castpd256_pd128(t2));
            _mm_store_pd(at + stride, _mm256_castpd256_pd128(t1));
            _mm_store_pd(at + stride + 2, _mm256_castpd256_pd128(t3));
            _mm256_store_pd(at + 2 * stride, _mm256_permute2f128_pd(t0, t2, 0x31));
            _mm256_store_pd(at + 3 * stride, _mm256_permute2f128_pd(t1, t3, 0x31));
        };
        transpose(y[0].re, y[1].re, y[2].re, y[3].re, base);
        transpose(y[0].im, y[1].im, y[2].im, y[3].im, base + 4);
    }
};

} // namespace
} // namespace realfft
