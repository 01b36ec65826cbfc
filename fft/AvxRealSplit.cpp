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

inline __m256d swapHalves(__m256d v) { return _mm256_permute2f128_pd(v, v, 0x01); }

// Bins k .. k + 3 at the front and their partners M - k .. M - k - 3 at the back, in the lanes
// (k, k + 2, k + 1, k + 3) and (M - k, M - k - 2, M - k - 1, M - k - 3): the order in which one
// unpacking of two 32-byte loads leaves them.
struct QuadLanes {
    using V = Double4;
    struct Bins {
        Quad front, back;
    };

    static Bins loadBins(const double* data, std::int64_t m, std::int64_t k)
    {
        const __m256d f0 = _mm256_loadu_pd(data + 2 * k), f1 = _mm256_loadu_pd(data + 2 * k + 4);
        const double* back = data + 2 * (m - k - 3);
        const __m256d b0 = _mm256_loadu_pd(back), b1 = _mm256_loadu_pd(back + 4);
        return {{_mm256_unpacklo_pd(f0, f1), _mm256_unpackhi_pd(f0, f1)},
                {swapHalves(_mm256_unpacklo_pd(b1, b0)), swapHalves(_mm256_unpackhi_pd(b1, b0))}};
    }

    static void storeBins(double* data, std::int64_t m, std::int64_t k, const Quad& front, const Quad& back)
    {
        _mm256_storeu_pd(data + 2 * k, _mm256_unpacklo_pd(front.re, front.im));
        _mm256_storeu_pd(data + 2 * k + 4, _mm256_unpackhi_pd(front.re, front.im));
        const __m256d re = swapHalves(back.re), im = swapHalves(back.im);
        double* partner = data + 2 * (m - k - 3);
        _mm256_storeu_pd(partner + 4, _mm256_unpacklo_pd(re, im));
        _mm256_storeu_pd(partner, _mm256_unpackhi_pd(re, im));
    }

    // The table entries of bins j .. j + 3 (j = 1 mod 4), from the groups (A_j, A_j+1, B_j, B_j+1)
    // and (A_j+2, A_j+3, B_j+2, B_j+3), in the lane order above.
    struct Entries {
        __m256d a, b;
    };
    static Entries loadEntries(const double* table, std::int64_t j)
    {
        const double* group = table + 2 * (j - 1);
        const __m256d g0 = _mm256_loadu_pd(group), g1 = _mm256_loadu_pd(group + 4);
        const __m256d lo = _mm256_unpacklo_pd(g0, g1), hi = _mm256_unpackhi_pd(g0, g1);
        return {_mm256_permute2f128_pd(lo, hi, 0x20), _mm256_permute2f128_pd(lo, hi, 0x31)};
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
