// The AVX build's real split and merge: the generic computation (RealSplit.h) four bins per vector,
// with unaligned loads and stores throughout.
#include "AvxBuild.h"

#include "FftMemory.h"
#include "PlanSizes.h"

#include <bit>
#include <cstdint>
#include <immintrin.h>

#pragma GCC target("avx")

#include "VectorRealSplit.h"

namespace realfft::avx {

namespace {

using Quad = Split<Double4>;

// Points a and b, each two interleaved doubles, as (a.re, a.im, b.re, b.im): two 16-byte loads
// into both halves and a blend, which leaves the shuffle unit free.
inline __m256d twoPoints(const double* a, const double* b)
{
    return _mm256_blend_pd(_mm256_broadcast_pd(reinterpret_cast<const __m128d*>(a)),
                           _mm256_broadcast_pd(reinterpret_cast<const __m128d*>(b)), 0b1100);
}

// The two halves of a vector stored apart.
inline void storeHalves(double* low, double* high, __m256d v)
{
    _mm_storeu_pd(low, _mm256_castpd256_pd128(v));
    _mm_storeu_pd(high, _mm256_extractf128_pd(v, 1));
}

// Bins k .. k + 3 at the front and their partners M - k .. M - k - 3 at the back, each in natural
// lane order: loading the points two apart into one vector leaves a single unpacking to split the
// real from the imaginary parts.
struct QuadLanes {
    using V = Double4;
    struct Bins {
        Quad front, back;
    };

    // Points p, p + step, p + 2 step, p + 3 step (step = 1 or -1), as four real and four imaginary parts.
    static Quad loadFour(const double* p, std::int64_t step)
    {
        const __m256d even = twoPoints(p, p + 4 * step), odd = twoPoints(p + 2 * step, p + 6 * step);
        return {_mm256_unpacklo_pd(even, odd), _mm256_unpackhi_pd(even, odd)};
    }
    static void storeFour(double* p, std::int64_t step, const Quad& v)
    {
        storeHalves(p, p + 4 * step, _mm256_unpacklo_pd(v.re, v.im));
        storeHalves(p + 2 * step, p + 6 * step, _mm256_unpackhi_pd(v.re, v.im));
    }

    static Bins loadBins(const double* data, std::int64_t m, std::int64_t k)
    {
        return {loadFour(data + 2 * k, 1), loadFour(data + 2 * (m - k), -1)};
    }

    static void storeBins(double* data, std::int64_t m, std::int64_t k, const Quad& front, const Quad& back)
    {
        storeFour(data + 2 * k, 1, front);
        storeFour(data + 2 * (m - k), -1, back);
    }

    // The table entries of bins j .. j + 3 (j = 1 mod 4), from the groups (A_j, A_j+1, B_j, B_j+1)
    // and (A_j+2, A_j+3, B_j+2, B_j+3).
    struct Entries {
        __m256d a, b;
    };
    static Entries loadEntries(const double* table, std::int64_t j)
    {
        const double* group = table + 2 * (j - 1);
        return {twoPoints(group, group + 4), twoPoints(group + 2, group + 6)};
    }

    template <typename PerBins>
    static void forEachBins(std::int64_t m, bool twoLevel, const double* table, PerBins perBins)
    {
        if (!twoLevel) {
            for (std::int64_t k = 1; k <= m / 2; k += 4) {
                const Entries e = loadEntries(table, k);
                perBins(k, e.a, e.b);
            }
            return;
        }
        const double* coarse = table + 1024;
        for (std::int64_t block = 0; block < m / 1024; ++block) {
            const __m256d c = _mm256_set1_pd(coarse[2 * block]), s = _mm256_set1_pd(coarse[2 * block + 1]);
            for (std::int64_t j = 1; j <= 512; j += 4) {
                const Entries fine = loadEntries(table, j);
                perBins(512 * block + j, c * fine.a - s * fine.b, c * fine.b + s * fine.a);
            }
        }
    }
};

bool twoLevelSplit(std::int32_t halfLength)
{
    return halfLength >= (std::int32_t(1) << (kAvxTraits.twoLevelSplitOrder - 1));
}

} // namespace

void splitRealSpectrum(double* data, std::int32_t halfLength, const double* table)
{
    vectorSplitRealSpectrum<QuadLanes>(data, halfLength, twoLevelSplit(halfLength), table);
}

void mergeRealSpectrum(const double* src, double* dst, std::int32_t halfLength, const double* table)
{
    vectorMergeRealSpectrum<QuadLanes>(src, dst, halfLength, twoLevelSplit(halfLength), table);
}

} // namespace realfft::avx
