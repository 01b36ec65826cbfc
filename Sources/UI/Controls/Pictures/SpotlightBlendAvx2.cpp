// The spotlight's loop with AVX2: eight pixels a step, their weights in doubles (the table read
// by gathers), the channels in 16-bit lanes while the step's weights fit 16 bits, in 32-bit
// lanes otherwise; the scalar formula's bytes exactly.
#include "UI/Controls/Pictures/SpotlightBlend.h"

#include "Core/TargetRegion.h"
#include "UI/Raster/LinearBitmap.h"

#include <immintrin.h>

#include <algorithm>

ZEL_TARGET_REGION_BEGIN("avx2")

namespace zel {

namespace {

// The table, its tail, and their slopes.
struct alignas(32) CSpotlightSlopeTable {
    double start[CSpotlightBase::kTableSize + 1];
    double slope[CSpotlightBase::kTableSize + 1];
};

// The weights of four pixels at squared distances times k of q, as 32-bit integers held to the
// weight limit.
__m128i weightsOfFour(__m256d q, const CSpotlightSlopeTable& table)
{
    q = _mm256_min_pd(q, _mm256_set1_pd(double(CSpotlightBase::kTableSize)));
    const __m128i index = _mm256_cvttpd_epi32(q);
    const __m256d fraction = _mm256_sub_pd(q, _mm256_cvtepi32_pd(index));
    const __m256d none = _mm256_setzero_pd();
    const __m256d everyLane = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
    const __m256d start = _mm256_mask_i32gather_pd(none, table.start, index, everyLane, 8);
    const __m256d slope = _mm256_mask_i32gather_pd(none, table.slope, index, everyLane, 8);
    const __m256d weight = _mm256_add_pd(start, _mm256_mul_pd(slope, fraction));
    return _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_max_pd(weight, _mm256_set1_pd(-kSpotlightWeightLimit)),
                                             _mm256_set1_pd(kSpotlightWeightLimit)));
}

// Eight pixels (32 bytes) moved towards the light: old + ((light - old) * weight >> 15), kept
// inside 0..255; the fourth byte of each pixel has weight 0 and stays. This for weights that fit
// 16 bits, where the shifted product is the high half of 2 (light - old) * weight.
__m256i moveEightIn16Bits(__m256i pixels, __m256i weights, __m256i light16)
{
    // Unpacking takes two pixels of each 128-bit lane (0, 1, 4, 5, then 2, 3, 6, 7), whose
    // weights lie in the same lane: each pixel's words take the low half of its weight.
    auto move = [&](__m256i old, __m256i spread) {
        const __m256i towards = _mm256_slli_epi16(_mm256_sub_epi16(light16, old), 1);
        return _mm256_add_epi16(old, _mm256_mulhi_epi16(towards, _mm256_shuffle_epi8(weights, spread)));
    };
    const __m256i zero = _mm256_setzero_si256();
    const __m256i earlier = _mm256_setr_epi8(0, 1, 0, 1, 0, 1, -1, -1, 4, 5, 4, 5, 4, 5, -1, -1, 0, 1, 0, 1, 0, 1, -1,
                                             -1, 4, 5, 4, 5, 4, 5, -1, -1);
    const __m256i later = _mm256_setr_epi8(8, 9, 8, 9, 8, 9, -1, -1, 12, 13, 12, 13, 12, 13, -1, -1, 8, 9, 8, 9, 8, 9,
                                           -1, -1, 12, 13, 12, 13, 12, 13, -1, -1);
    // Saturation to 0..255; the pack puts each lane's pixels back in their order.
    return _mm256_packus_epi16(move(_mm256_unpacklo_epi8(pixels, zero), earlier),
                               move(_mm256_unpackhi_epi8(pixels, zero), later));
}

// The same for any weight within the limit, in 32-bit lanes, four pixels at a time.
__m128i moveFourIn32Bits(__m128i pixels, __m128i weights, __m128i light32)
{
    auto channel = [&](__m128i old, __m128i weightOfPixel) {
        return _mm_add_epi32(old, _mm_srai_epi32(_mm_mullo_epi32(_mm_sub_epi32(light32, old), weightOfPixel), 15));
    };
    const __m128i r0 = channel(_mm_cvtepu8_epi32(pixels), _mm_shuffle_epi32(weights, 0x00));
    const __m128i r1 = channel(_mm_cvtepu8_epi32(_mm_srli_si128(pixels, 4)), _mm_shuffle_epi32(weights, 0x55));
    const __m128i r2 = channel(_mm_cvtepu8_epi32(_mm_srli_si128(pixels, 8)), _mm_shuffle_epi32(weights, 0xAA));
    const __m128i r3 = channel(_mm_cvtepu8_epi32(_mm_srli_si128(pixels, 12)), _mm_shuffle_epi32(weights, 0xFF));
    // Signed saturation to 16 bits, then to 0..255: the clamp of each channel.
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(r0, r1), _mm_packs_epi32(r2, r3));
    return _mm_blendv_epi8(bytes, pixels, _mm_set1_epi32(std::int32_t(0xFF000000u)));
}

void blendAvx2(CLinearBitmap& target, const CPixelRect& clip, const CSpotlightKernel& kernel)
{
    CSpotlightSlopeTable table;
    fillSpotlightSegments(table.start, table.slope, CSpotlightBase::kTableSize + 1, kernel);
    alignas(32) double dx2[kSpotlightBandWidth];
    const __m256d k = _mm256_set1_pd(kernel.k);
    const __m128i light32 = _mm_setr_epi32(kernel.light[0], kernel.light[1], kernel.light[2], 0);
    const __m256i light16 = _mm256_set1_epi64x(spotlightLightWords(kernel));
    const std::int32_t wideEnd = clip.x + (clip.width & ~7);
    for (std::int32_t left = clip.x; left < wideEnd; left += kSpotlightBandWidth) {
        const std::int32_t width = std::min(kSpotlightBandWidth, wideEnd - left);
        for (std::int32_t j = 0; j < width; j += 4) {
            const __m256d dx = _mm256_add_pd(_mm256_set_pd(left + j + 3, left + j + 2, left + j + 1, left + j),
                                             _mm256_set1_pd(kernel.originX));
            _mm256_store_pd(dx2 + j, _mm256_mul_pd(dx, dx));
        }
        for (std::int32_t y = clip.y; y < clip.y + clip.height; ++y) {
            const double dy = y + kernel.originY;
            const __m256d dy2 = _mm256_set1_pd(dy * dy);
            std::uint8_t* p = target.pixelAt(left, y);
            for (std::int32_t j = 0; j < width; j += 8, p += 32) {
                const __m128i weights[2] = {
                    weightsOfFour(_mm256_mul_pd(_mm256_add_pd(_mm256_load_pd(dx2 + j), dy2), k), table),
                    weightsOfFour(_mm256_mul_pd(_mm256_add_pd(_mm256_load_pd(dx2 + j + 4), dy2), k), table)
                };
                const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
                const __m256i both = _mm256_set_m128i(weights[1], weights[0]);
                __m256i moved;
                if (_mm256_testz_si256(_mm256_add_epi32(both, _mm256_set1_epi32(32768)),
                                       _mm256_set1_epi32(std::int32_t(0xFFFF0000u)))) {
                    moved = moveEightIn16Bits(pixels, both, light16);
                } else {
                    moved = _mm256_set_m128i(moveFourIn32Bits(_mm256_extracti128_si256(pixels, 1), weights[1], light32),
                                             moveFourIn32Bits(_mm256_castsi256_si128(pixels), weights[0], light32));
                }
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), moved);
            }
        }
    }
    if (wideEnd < clip.x + clip.width)
        blendSpotlightScalar(target, clip, kernel, wideEnd);
}

} // namespace

} // namespace zel

ZEL_TARGET_REGION_END

namespace zel {

CSpotlightBlend spotlightBlendAvx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? &blendAvx2 : nullptr;
}

} // namespace zel
