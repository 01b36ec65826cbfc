// The spotlight's loop with AVX-512: sixteen pixels a step, the scalar formula's bytes exactly.
// The weights are worked out in doubles with the scalar loop's operations. Neighbouring pixels
// read neighbouring table entries, so a step takes its entries from a window of 16 by permutes,
// and gathers them only where they spread wider (a small light). The channels move in 16-bit
// lanes while every weight of the step fits 16 bits, in 32-bit lanes otherwise.
#if defined(__GNUC__) && !defined(__clang__)
// GCC 12's AVX-512 intrinsics start their results from a register left undefined on purpose,
// which its own uninitialised-use warning reports.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

#include "UI/Controls/Pictures/SpotlightBlend.h"

#include "Core/TargetRegion.h"
#include "UI/Raster/LinearBitmap.h"

#include <immintrin.h>

#include <algorithm>

ZEL_TARGET_REGION_BEGIN("avx512f,avx512bw,avx512dq,avx512vl")

namespace zel {

namespace {

// The table and its slopes, padded so that a window of 16 entries may start at any index a
// pixel reads.
constexpr std::int32_t kWindow = 16;
constexpr std::int32_t kPaddedSize = 128;
static_assert(kPaddedSize >= CSpotlightBase::kTableSize + kWindow);

struct alignas(64) CSpotlightWindowTable {
    double start[kPaddedSize];
    double slope[kPaddedSize];
};

struct CSpotlightEntries {
    __m512d start[2];
    __m512d slope[2];
};

// The table entries and slopes of sixteen pixels (two halves of eight) at table indices
// `index`, read from one window of the table where they lie close together.
CSpotlightEntries entriesAt(const __m512i (&index)[2], const CSpotlightWindowTable& table)
{
    CSpotlightEntries entries;
    const std::int64_t first = _mm_cvtsi128_si64(_mm512_castsi512_si128(index[0]));
    const auto base = std::clamp<std::int64_t>(first - kWindow / 2 + 1, 0, kPaddedSize - kWindow);
    const __m512i offset[2] = { _mm512_sub_epi64(index[0], _mm512_set1_epi64(base)),
                                _mm512_sub_epi64(index[1], _mm512_set1_epi64(base)) };
    const __m512i last = _mm512_set1_epi64(kWindow - 1);
    if ((_mm512_cmpgt_epu64_mask(offset[0], last) | _mm512_cmpgt_epu64_mask(offset[1], last)) == 0) {
        const __m512d start[2] = { _mm512_loadu_pd(table.start + base), _mm512_loadu_pd(table.start + base + 8) };
        const __m512d slope[2] = { _mm512_loadu_pd(table.slope + base), _mm512_loadu_pd(table.slope + base + 8) };
        for (int h = 0; h < 2; ++h) {
            entries.start[h] = _mm512_permutex2var_pd(start[0], offset[h], start[1]);
            entries.slope[h] = _mm512_permutex2var_pd(slope[0], offset[h], slope[1]);
        }
        return entries;
    }
    for (int h = 0; h < 2; ++h) {
        entries.start[h] = _mm512_i64gather_pd(index[h], table.start, 8);
        entries.slope[h] = _mm512_i64gather_pd(index[h], table.slope, 8);
    }
    return entries;
}

// The weights of sixteen pixels at squared distances times k of q. Beyond the table (and not a
// number) q becomes the table's end, whose entry is the tail with slope 0.
void weightsAt(__m512d (&q)[2], const CSpotlightWindowTable& table, __m512d (&weight)[2])
{
    __m512i index[2];
    for (int h = 0; h < 2; ++h) {
        q[h] = _mm512_min_pd(q[h], _mm512_set1_pd(double(CSpotlightBase::kTableSize)));
        index[h] = _mm512_cvttpd_epi64(q[h]);
    }
    const CSpotlightEntries entries = entriesAt(index, table);
    for (int h = 0; h < 2; ++h) {
        const __m512d fraction = _mm512_sub_pd(q[h], _mm512_cvtepi64_pd(index[h]));
        weight[h] = _mm512_add_pd(entries.start[h], _mm512_mul_pd(entries.slope[h], fraction));
    }
}

// The weights as sixteen 32-bit integers (those beyond 32 bits become INT32_MIN).
__m512i integerWeights(const __m512d (&weight)[2])
{
    const __m256i low = _mm512_cvttpd_epi32(weight[0]);
    return _mm512_inserti64x4(_mm512_castsi256_si512(low), _mm512_cvttpd_epi32(weight[1]), 1);
}

__m512i clampedIntegerWeights(const __m512d (&weight)[2])
{
    const __m512d low = _mm512_set1_pd(-kSpotlightWeightLimit);
    const __m512d high = _mm512_set1_pd(kSpotlightWeightLimit);
    const __m512d clamped[2] = { _mm512_min_pd(_mm512_max_pd(weight[0], low), high),
                                 _mm512_min_pd(_mm512_max_pd(weight[1], low), high) };
    return integerWeights(clamped);
}

// Three of every four 16-bit (and 32-bit) lanes: the colour channels, not the fourth byte.
constexpr __mmask32 kColourWords = 0x77777777u;
constexpr __mmask16 kColourDwords = 0x7777u;

// Sixteen pixels (64 bytes) moved towards the light: old + ((light - old) * weight >> 15), kept
// inside 0..255; the fourth byte of each pixel has weight 0 and stays. This for weights that
// fit 16 bits, where the shifted product is the high half of 2 (light - old) * weight.
__m512i moveSixteenIn16Bits(__m512i pixels, __m512i weights, __m512i light16)
{
    // Unpacking takes two pixels of each 128-bit lane: 0, 1, 4, 5, 8, 9, 12, 13 (then 2, 3, 6,
    // 7, ...); each pixel's words take the low half of its weight, word 2 n of the weights.
    auto sameWords = [](std::int64_t word) { return word * 0x0001000100010001ll; };
    const __m512i spread = _mm512_set_epi64(sameWords(26), sameWords(24), sameWords(18), sameWords(16), sameWords(10),
                                            sameWords(8), sameWords(2), sameWords(0));
    auto move = [&](__m512i old, std::int16_t laterPixels) {
        const __m512i towards = _mm512_slli_epi16(_mm512_sub_epi16(light16, old), 1);
        const __m512i weight = _mm512_maskz_permutexvar_epi16(
            kColourWords, _mm512_add_epi16(spread, _mm512_set1_epi16(laterPixels)), weights);
        return _mm512_add_epi16(old, _mm512_mulhi_epi16(towards, weight));
    };
    const __m512i zero = _mm512_setzero_si512();
    // Saturation to 0..255; the pack puts each lane's pixels back in their order.
    return _mm512_packus_epi16(move(_mm512_unpacklo_epi8(pixels, zero), 0),
                               move(_mm512_unpackhi_epi8(pixels, zero), 4));
}

// The same for any weight within the limit, in 32-bit lanes.
__m512i moveSixteenIn32Bits(__m512i pixels, __m512i weights, __m512i light16)
{
    const __m512i light32 = _mm512_cvtepi16_epi32(_mm512_castsi512_si256(light16));
    const __m512i spread = _mm512_set_epi32(3, 3, 3, 3, 2, 2, 2, 2, 1, 1, 1, 1, 0, 0, 0, 0);
    auto move = [&](__m128i fourPixels, std::int32_t firstWeight) {
        const __m512i old = _mm512_cvtepu8_epi32(fourPixels);
        const __m512i weight = _mm512_maskz_permutexvar_epi32(
            kColourDwords, _mm512_add_epi32(spread, _mm512_set1_epi32(firstWeight)), weights);
        const __m512i moved =
            _mm512_add_epi32(old, _mm512_srai_epi32(_mm512_mullo_epi32(_mm512_sub_epi32(light32, old), weight), 15));
        return _mm512_cvtusepi32_epi8(_mm512_max_epi32(moved, _mm512_setzero_si512()));
    };
    const __m256i low = _mm256_inserti128_si256(_mm256_castsi128_si256(move(_mm512_castsi512_si128(pixels), 0)),
                                                move(_mm512_extracti32x4_epi32(pixels, 1), 4), 1);
    const __m256i high = _mm256_inserti128_si256(_mm256_castsi128_si256(move(_mm512_extracti32x4_epi32(pixels, 2), 8)),
                                                 move(_mm512_extracti32x4_epi32(pixels, 3), 12), 1);
    return _mm512_inserti64x4(_mm512_castsi256_si512(low), high, 1);
}

__m512i movePixels(__m512i pixels, const __m512d (&weight)[2], __m512i light16)
{
    const __m512i weights = integerWeights(weight);
    const __m512i above16 = _mm512_add_epi32(weights, _mm512_set1_epi32(32768));
    if (_mm512_cmpgt_epu32_mask(above16, _mm512_set1_epi32(65535)) == 0)
        return moveSixteenIn16Bits(pixels, weights, light16);
    return moveSixteenIn32Bits(pixels, clampedIntegerWeights(weight), light16);
}

void blendAvx512(CLinearBitmap& target, const CPixelRect& clip, const CSpotlightKernel& kernel)
{
    CSpotlightWindowTable table;
    fillSpotlightSegments(table.start, table.slope, kPaddedSize, kernel);
    alignas(64) double dx2[kSpotlightBandWidth];
    const __m512d k = _mm512_set1_pd(kernel.k);
    const __m512d originX = _mm512_set1_pd(kernel.originX);
    const __m512d steps = _mm512_set_pd(7, 6, 5, 4, 3, 2, 1, 0);
    const __m512i light16 = _mm512_set1_epi64(spotlightLightWords(kernel));
    const std::int32_t end = clip.x + clip.width;
    for (std::int32_t left = clip.x; left < end; left += kSpotlightBandWidth) {
        const std::int32_t width = std::min(kSpotlightBandWidth, end - left);
        // Whole steps of 16, so that the lanes past the clip read real distances too.
        for (std::int32_t j = 0; j < ((width + 15) & ~15); j += 8) {
            const __m512d dx = _mm512_add_pd(_mm512_add_pd(_mm512_set1_pd(double(left + j)), steps), originX);
            _mm512_store_pd(dx2 + j, _mm512_mul_pd(dx, dx));
        }
        for (std::int32_t y = clip.y; y < clip.y + clip.height; ++y) {
            const double dy = y + kernel.originY;
            const __m512d dy2 = _mm512_set1_pd(dy * dy);
            std::uint8_t* p = target.pixelAt(left, y);
            for (std::int32_t j = 0; j < width; j += 16, p += 64) {
                __m512d q[2] = { _mm512_mul_pd(_mm512_add_pd(_mm512_load_pd(dx2 + j), dy2), k),
                                 _mm512_mul_pd(_mm512_add_pd(_mm512_load_pd(dx2 + j + 8), dy2), k) };
                __m512d weight[2];
                weightsAt(q, table, weight);
                const std::int32_t count = width - j;
                if (count >= 16) {
                    _mm512_storeu_si512(p, movePixels(_mm512_loadu_si512(p), weight, light16));
                } else {
                    const auto bytes = __mmask64((1ull << 4 * count) - 1);
                    const __m512i pixels = _mm512_maskz_loadu_epi8(bytes, p);
                    _mm512_mask_storeu_epi8(p, bytes, movePixels(pixels, weight, light16));
                }
            }
        }
    }
}

} // namespace

} // namespace zel

ZEL_TARGET_REGION_END

namespace zel {

CSpotlightBlend spotlightBlendAvx512()
{
    __builtin_cpu_init();
    const bool supported = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl");
    return supported ? &blendAvx512 : nullptr;
}

} // namespace zel

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
