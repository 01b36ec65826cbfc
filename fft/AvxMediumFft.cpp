// The AVX build's medium transform: the generic build's algorithm (MediumFft.h) on quad-split points
// (points 4q .. 4q + 3 as four real parts, then four imaginary parts), with the AVX pass plan and
// twiddle records of four positions.
#include "AvxBuild.h"

#include "PlanTables.h"

#include <bit>
#include <cstdint>
#include <immintrin.h>

#pragma GCC target("avx")

#include "VectorButterflies.h"

namespace realfft::avx {

namespace {

using Quad = Split<Double4>;

constexpr std::int64_t kBlockPoints = 1024;  // 16 KiB of the working buffer

inline Quad loadQuad(const double* p) { return {_mm256_load_pd(p), _mm256_load_pd(p + 4)}; }
inline void storeQuad(double* p, const Quad& v)
{
    _mm256_store_pd(p, v.re);
    _mm256_store_pd(p + 4, v.im);
}

// The low and the high 16 bytes of a vector, stored apart.
inline void storeHalves(double* low, double* high, __m256d v)
{
    _mm_storeu_pd(low, _mm256_castpd256_pd128(v));
    _mm_storeu_pd(high, _mm256_extractf128_pd(v, 1));
}

// Four points of a quad written to interleaved (re, im) doubles.
inline void storeInterleaved(double* p, const Quad& v)
{
    const __m256d even = _mm256_unpacklo_pd(v.re, v.im), odd = _mm256_unpackhi_pd(v.re, v.im);
    _mm256_storeu_pd(p, _mm256_permute2f128_pd(even, odd, 0x20));
    _mm256_storeu_pd(p + 4, _mm256_permute2f128_pd(even, odd, 0x31));
}

// Lane l of the vectors y0 .. y3 as the four doubles at out[l]: a transposition by unpacking and
// 16-byte stores.
inline void storeTransposed(double* const out[4], __m256d y0, __m256d y1, __m256d y2, __m256d y3)
{
    const __m256d lo01 = _mm256_unpacklo_pd(y0, y1), hi01 = _mm256_unpackhi_pd(y0, y1);
    const __m256d lo23 = _mm256_unpacklo_pd(y2, y3), hi23 = _mm256_unpackhi_pd(y2, y3);
    storeHalves(out[0], out[2], lo01);
    storeHalves(out[0] + 2, out[2] + 2, lo23);
    storeHalves(out[1], out[3], hi01);
    storeHalves(out[1] + 2, out[3] + 2, hi23);
}

// First pass, no twiddles. Step k of radix R gathers the R points base(k) + residue(b) n/R, with
// base(k) = rev(k) from the index table, and writes its outputs to W points R k .. R k + R - 1. The
// steps k, k + n/(4R), k + n/(2R) and k + 3n/(4R) have the bases b, b + 2, b + 1 and b + 3: one
// iteration loads the four adjacent points of each input, does the four steps in the vector lanes
// and turns their outputs into quads.
template <int R, Dir D>
void quadFirstPass(const double* src, double* w, std::int64_t n, const std::int32_t* index)
{
    const std::int64_t stride = n / R;
    for (std::int64_t k = 0; k < n / (4 * R); ++k) {
        const double* base = src + index[R == 4 ? k : 2 * k];
        Quad u[R], y[R];
        for (int b = 0; b < R; ++b) {
            const double* p = base + 2 * residue<R>(b) * stride;
            const __m256d first = _mm256_loadu_pd(p), second = _mm256_loadu_pd(p + 4);
            u[b] = {_mm256_unpacklo_pd(first, second), _mm256_unpackhi_pd(first, second)};
        }
        butterfly<R, D>(u, y);
        // Lane l holds step k + l n/(4R), whose outputs start at W point R k + l n/4.
        for (int q = 0; q < R; q += 4) {
            double* re[4];
            double* im[4];
            for (int l = 0; l < 4; ++l) {
                re[l] = w + 2 * (R * k + l * (n / 4) + q);
                im[l] = re[l] + 4;
            }
            storeTransposed(re, y[q].re, y[q + 1].re, y[q + 2].re, y[q + 3].re);
            storeTransposed(im, y[q].im, y[q + 1].im, y[q + 2].im, y[q + 3].im);
        }
    }
}

// A later pass of radix R over groups of R span points, in place in W; the last one (whose single
// group is the whole array) writes dst interleaved instead. Returns the stream after its segment.
template <int R, Dir D, bool Last>
const double* quadLaterPass(double* w, double* dst, std::int64_t n, std::int64_t span, const double* twiddles)
{
    constexpr int kRecord = 8 * (R - 1);
    for (std::int64_t group = 0; group < n; group += R * span) {
        const double* record = twiddles;
        for (std::int64_t j = 0; j < span; j += 4, record += kRecord) {
            double* at = w + 2 * (group + j);
            Quad u[R];
            u[0] = loadQuad(at);
            for (int b = 1; b < R; ++b) {
                const double* tw = record + 8 * (residue<R>(b) - 1);
                u[b] = twiddled<D>(loadQuad(at + 2 * b * span), _mm256_load_pd(tw), _mm256_load_pd(tw + 4));
            }
            butterfly<R, D>(u, [=](int k, const Quad& y) {
                if constexpr (Last)
                    storeInterleaved(dst + 2 * (j + k * span), y);
                else
                    storeQuad(at + 2 * k * span, y);
            });
        }
    }
    return twiddles + kRecord * (span / 4);
}

template <Dir D>
const double* laterPass(int radix, bool last, double* w, double* dst, std::int64_t n, std::int64_t span,
                        const double* twiddles)
{
    if (last)
        return radix == 8 ? quadLaterPass<8, D, true>(w, dst, n, span, twiddles)
                          : quadLaterPass<4, D, true>(w, dst, n, span, twiddles);
    return radix == 8 ? quadLaterPass<8, D, false>(w, dst, n, span, twiddles)
                      : quadLaterPass<4, D, false>(w, dst, n, span, twiddles);
}

template <Dir D>
void quadSplitMedium(const double* src, double* dst, std::int64_t n, const double* twiddles,
                     const std::int32_t* index, double* work)
{
    const bool dstIsWorkspace = src != dst && (reinterpret_cast<std::uintptr_t>(dst) & 31) == 0;
    double* w = dstIsWorkspace ? dst : work;
    const PassPlan plan = avxPassPlan(__builtin_ctzll(std::uint64_t(n)));

    if (plan.radix[0] == 8)
        quadFirstPass<8, D>(src, w, n, index);
    else
        quadFirstPass<4, D>(src, w, n, index);
    std::int64_t span = plan.radix[0];
    std::int32_t pass = 1;
    if (n > kBlockPoints) {
        // The passes that build spans of up to a block run block by block, each block reading
        // their segments of the stream from the start.
        std::int32_t blockPasses = 1;
        std::int64_t blockSpan = span;
        while (blockSpan * plan.radix[blockPasses] <= kBlockPoints)
            blockSpan *= plan.radix[blockPasses++];
        const double* afterBlocks = twiddles;
        for (std::int64_t block = 0; block < n; block += kBlockPoints) {
            afterBlocks = twiddles;
            std::int64_t s = span;
            for (std::int32_t p = 1; p < blockPasses; ++p) {
                afterBlocks = laterPass<D>(plan.radix[p], false, w + 2 * block, dst, kBlockPoints, s, afterBlocks);
                s *= plan.radix[p];
            }
        }
        twiddles = afterBlocks;
        span = blockSpan;
        pass = blockPasses;
    }
    for (; pass < plan.count; ++pass) {
        twiddles = laterPass<D>(plan.radix[pass], pass == plan.count - 1, w, dst, n, span, twiddles);
        span *= plan.radix[pass];
    }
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

} // namespace realfft::avx
