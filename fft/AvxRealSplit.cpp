// The AVX build's real split and merge: the generic computation (RealSplit.h) four bins per vector,
// with unaligned loads and stores throughout.
#include "AvxBuild.h"

#include "FftMemory.h"
#include "PlanSizes.h"

#include <bit>
#include <cstdint>
#include <immintrin.h>

#pragma GCC target("avx")

#include "QuadLayout.h"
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

// The direct table's entries A_k and B_k of one bin k >= 1.
struct DirectEntry {
    double a, b;
};
inline DirectEntry directEntry(const double* table, std::int64_t k)
{
    const std::int64_t at = 4 * ((k - 1) >> 1) + ((k - 1) & 1);
    return {table[at], table[at + 2]};
}

// The table entries of bins 4q .. 4q + 3 (q >= 1, direct layout, see directEntry) in the lane order
// (4q, 4q + 2, 4q + 1, 4q + 3).
QuadLanes::Entries loadEntriesFrom4q(const double* table, std::int64_t q)
{
    const double* t = table + 8 * q;
    return {_mm256_shuffle_pd(_mm256_loadu_pd(t - 3), _mm256_loadu_pd(t + 1), 0b1100),
            _mm256_shuffle_pd(_mm256_loadu_pd(t - 1), _mm256_loadu_pd(t + 3), 0b1100)};
}

// The back lanes (M - 4q, M - 4q - 2, M - 4q - 1, M - 4q - 3) as lanes (4Q, 4Q + 2, 4Q + 1, 4Q + 3) of
// quad Q = M/4 - q (lane 0) and of the quad before it (lanes 1 to 3, which the next step completes).
inline Quad backToQuadOrder(const Quad& back)
{
    return {_mm256_permute_pd(back.re, 0b0110), _mm256_permute_pd(back.im, 0b0110)};
}

inline Quad withLane0(const Quad& quad, double re, double im)
{
    return {_mm256_blend_pd(quad.re, _mm256_set1_pd(re), 1), _mm256_blend_pd(quad.im, _mm256_set1_pd(im), 1)};
}

// The table entries of bins 4q .. 4q + 3 (q >= 1, direct layout) in natural lane order: A_4q+1, A_4q+2
// and B_4q+1, B_4q+2 lie side by side, the outer lanes are blended in from loads around them.
QuadLanes::Entries loadEntriesInOrder(const double* table, std::int64_t q)
{
    const double* t = table + 8 * q;
    const __m256d from3 = _mm256_loadu_pd(t - 3), from1 = _mm256_loadu_pd(t - 1);
    const __m256d to4 = _mm256_loadu_pd(t + 1), to6 = _mm256_loadu_pd(t + 3);
    return {_mm256_blend_pd(_mm256_blend_pd(from1, from3, 0b0001), to4, 0b1000),
            _mm256_blend_pd(_mm256_blend_pd(to4, from1, 0b0001), to6, 0b1000)};
}

// Bins M - 4q .. M - 4q - 3 in this lane order, from lane 0 of quad M/4 - q (after) and lanes 3, 2, 1 of
// quad M/4 - q - 1 (before).
inline __m256d reversedAcross(__m256d before, __m256d after)
{
    const __m256d v = _mm256_blend_pd(before, after, 0b0001);
    return _mm256_blend_pd(v, swapHalves(v), 0b1010);
}

// Four interleaved points at p from the lanes (M - 4q, M - 4q - 1, M - 4q - 2, M - 4q - 3), p being point
// M - 4q - 3; with `lastPoint`, the point of lane 0 is left out.
inline void storeReversed(double* p, const Quad& v, bool lastPoint = true)
{
    // The low halves go to their places by 16-byte stores, without a shuffle.
    const __m256d even = _mm256_unpacklo_pd(v.re, v.im), odd = _mm256_unpackhi_pd(v.re, v.im);
    _mm256_storeu_pd(p, _mm256_permute2f128_pd(odd, even, 0x31));
    _mm_storeu_pd(p + 4, _mm256_castpd256_pd128(odd));
    if (lastPoint)
        _mm_storeu_pd(p + 6, _mm256_castpd256_pd128(even));
}

} // namespace

void splitQuadsToRealSpectrum(const double* quads, double* dst, std::int32_t halfLength, const double* table)
{
    const std::int64_t m = halfLength;
    // Step 0: bin 0 gives X_0 and X_(N/2); the back has no bin M (its lane repeats bin M - 4 and is
    // not stored).
    Quad front = QuadLayout::loadUnaligned(quads);
    Quad before = QuadLayout::loadUnaligned(quads + 2 * (m - 4));
    const double re0 = quads[0], im0 = quads[4];
    const DirectEntry e1 = directEntry(table, 1), e2 = directEntry(table, 2), e3 = directEntry(table, 3);
    const __m256d a = _mm256_setr_pd(0.0, e1.a, e2.a, e3.a), b = _mm256_setr_pd(0.0, e1.b, e2.b, e3.b);
    SplitBins<Double4> split =
        splitBins<Double4>(front, {reversedAcross(before.re, before.re), reversedAcross(before.im, before.im)}, a, b);
    split.front = withLane0(split.front, re0 + im0, re0 - im0);
    // When quads is dst, each step overwrites part of the quad that the next one reads first: that
    // quad is carried over in registers.
    Quad after = before;
    QuadLayout::storeInterleaved(dst, split.front);
    storeReversed(dst + 2 * (m - 3), split.back, false);

#pragma GCC unroll 2
    for (std::int64_t q = 1; q < m / 8; ++q) {
        front = QuadLayout::loadUnaligned(quads + 8 * q);
        before = QuadLayout::loadUnaligned(quads + 2 * (m - 4 * q - 4));
        const QuadLanes::Entries e = loadEntriesInOrder(table, q);
        split = splitBins<Double4>(front, {reversedAcross(before.re, after.re), reversedAcross(before.im, after.im)},
                                   e.a, e.b);
        QuadLayout::storeInterleaved(dst + 8 * q, split.front);
        storeReversed(dst + 2 * (m - 4 * q - 3), split.back);
        after = before;
    }

    // Bin M/2 is its own partner, in lane 0 of the quad carried over.
    const DirectEntry middle = directEntry(table, m / 2);
    const Split<double> value = {_mm256_cvtsd_f64(after.re), _mm256_cvtsd_f64(after.im)};
    const SplitBins<double> self = splitBins<double>(value, value, middle.a, middle.b);
    dst[m] = self.back.re;
    dst[m + 1] = self.back.im;
}

void mergeRealSpectrumToUnpackedQuads(const double* src, double* quads, std::int32_t halfLength, const double* table)
{
    const std::int64_t m = halfLength;
    const double x0 = src[0], xHalf = src[1];
    // Step 0: bin 0 is X_0 and X_(N/2), and the back has no bin M: its lane holds a copy of bin M - 1
    // and its result is dropped.
    const __m256d lastPoints = _mm256_loadu_pd(src + 2 * (m - 2));
    const __m256d b0 = _mm256_loadu_pd(src + 2 * (m - 3)), b1 = _mm256_permute2f128_pd(lastPoints, lastPoints, 0x11);
    const __m256d f0 = _mm256_loadu_pd(src), f1 = _mm256_loadu_pd(src + 4);
    const Quad front = {_mm256_unpacklo_pd(f0, f1), _mm256_unpackhi_pd(f0, f1)};
    const Quad back = {swapHalves(_mm256_unpacklo_pd(b1, b0)), swapHalves(_mm256_unpackhi_pd(b1, b0))};
    const DirectEntry e1 = directEntry(table, 1), e2 = directEntry(table, 2), e3 = directEntry(table, 3);
    const __m256d a = _mm256_setr_pd(0.0, e2.a, e1.a, e3.a), b = _mm256_setr_pd(0.0, e2.b, e1.b, e3.b);
    SplitBins<Double4> merged = mergeBins<Double4>(front, back, a, b);
    QuadLayout::storeUnaligned(quads, withLane0(merged.front, x0 + xHalf, x0 - xHalf));
    Quad pending = backToQuadOrder(merged.back);

#pragma GCC unroll 2
    for (std::int64_t q = 1; q < m / 8; ++q) {
        const QuadLanes::Bins bins = QuadLanes::loadBins(src, m, 4 * q);
        const QuadLanes::Entries e = loadEntriesFrom4q(table, q);
        merged = mergeBins<Double4>(bins.front, bins.back, e.a, e.b);
        QuadLayout::storeUnaligned(quads + 8 * q, merged.front);
        const Quad next = backToQuadOrder(merged.back);
        // Lane 0 goes in by a scalar store over the pending quad: stores, not blends, which would
        // take the vector pipes the arithmetic needs.
        double* quad = quads + 2 * (m - 4 * q);
        QuadLayout::storeUnaligned(quad, pending);
        _mm_store_sd(quad, _mm256_castpd256_pd128(next.re));
        _mm_store_sd(quad + 4, _mm256_castpd256_pd128(next.im));
        pending = next;
    }

    // Bin M/2 is its own partner; its quad's other lanes are pending.
    const DirectEntry middle = directEntry(table, m / 2);
    const Split<double> value = {src[m], src[m + 1]};
    const SplitBins<double> self = mergeBins<double>(value, value, middle.a, middle.b);
    QuadLayout::storeUnaligned(quads + m, withLane0(pending, self.back.re, self.back.im));
}

void splitRealSpectrum(double* data, std::int32_t halfLength, const double* table)
{
    vectorSplitRealSpectrum<QuadLanes>(data, halfLength, twoLevelSplit(halfLength), table);
}

void mergeRealSpectrum(const double* src, double* dst, std::int32_t halfLength, const double* table)
{
    vectorMergeRealSpectrum<QuadLanes>(src, dst, halfLength, twoLevelSplit(halfLength), table);
}

} // namespace realfft::avx
