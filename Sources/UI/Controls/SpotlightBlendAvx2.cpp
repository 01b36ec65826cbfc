// The spotlight's loop with AVX2: four pixels a step, their weights in doubles (the table
// read by gathers), the channels in 32-bit lanes; the scalar formula's bytes exactly.
#include "UI/Controls/SpotlightBlend.h"

#include "Core/TargetRegion.h"
#include "UI/LinearBitmap.h"

#include <immintrin.h>

// The functions up to the region's end are compiled for AVX2, so they may run only where
// spotlightBlendAvx2 found it.
ZEL_TARGET_REGION_BEGIN("avx2")

namespace zel {

namespace {

void blendAvx2(CLinearBitmap& target, const CPixelRect& clip, const CSpotlightKernel& kernel)
{
    // One entry more than the table size, because each lane also reads the entry after its index
    // for interpolation.
    alignas(32) double table[CSpotlightBase::kTableSize + 1];
    fillSpotlightTable(table, kernel);
    const __m256d tail = _mm256_set1_pd(kernel.falloffTail);
    const __m256d limit = _mm256_set1_pd(double(CSpotlightBase::kTableSize));
    const __m256d k = _mm256_set1_pd(kernel.k);
    const __m256d low = _mm256_set1_pd(-kSpotlightWeightLimit);
    const __m256d high = _mm256_set1_pd(kSpotlightWeightLimit);
    const __m256d zero = _mm256_setzero_pd();
    // Every lane's mask bit is set, so each gather reads all four lanes.
    const __m256d everyLane = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
    // The light's three channels fill lanes 0 to 2; lane 3, the alpha byte, is overwritten from
    // the source pixel later.
    const __m128i light = _mm_set_epi32(0, kernel.light[2], kernel.light[1], kernel.light[0]);
    const __m128i alpha = _mm_set1_epi32(std::int32_t(0xFF000000u));
    const std::int32_t end = clip.x + clip.width;
    // Width rounded down to a multiple of four: with clip x 0 and width 10, the vector loop covers
    // 0 to 7 and the scalar blend the last two.
    const std::int32_t wideEnd = clip.x + (clip.width & ~3);
    for (std::int32_t y = clip.y; y < clip.y + clip.height; ++y) {
        const double dy = y + kernel.originY;
        const __m256d dy2 = _mm256_set1_pd(dy * dy);
        std::uint8_t* p = target.pixelAt(clip.x, y);
        for (std::int32_t x = clip.x; x < wideEnd; x += 4, p += 16) {
            const __m256d dx = _mm256_add_pd(_mm256_set_pd(x + 3, x + 2, x + 1, x), _mm256_set1_pd(kernel.originX));
            // q = (dx² + dy²) · k, the table coordinate of each of the four pixels.
            const __m256d q = _mm256_mul_pd(_mm256_add_pd(_mm256_mul_pd(dx, dx), dy2), k);
            // Lanes past the table (or not a number) read entry 0 and take the tail instead.
            const __m256d inTable = _mm256_cmp_pd(q, limit, _CMP_LT_OQ);
            const __m256d qIn = _mm256_blendv_pd(zero, q, inTable);
            // Truncation gives indices 0 to kTableSize-1 for lanes in the table, so the next entry
            // is at most kTableSize.
            const __m128i index = _mm256_cvttpd_epi32(qIn);
            const __m256d entry = _mm256_mask_i32gather_pd(zero, table, index, everyLane, 8);
            const __m256d next = _mm256_mask_i32gather_pd(zero, table + 1, index, everyLane, 8);
            const __m256d fraction = _mm256_sub_pd(qIn, _mm256_cvtepi32_pd(index));
            // Linear interpolation: entry + (next − entry) · fraction.
            __m256d weight = _mm256_add_pd(entry, _mm256_mul_pd(_mm256_sub_pd(next, entry), fraction));
            weight = _mm256_blendv_pd(tail, weight, inTable);
            weight = _mm256_min_pd(_mm256_max_pd(weight, low), high);
            // Truncated to 32-bit integers after clamping to the weight limit.
            const __m128i a = _mm256_cvttpd_epi32(weight);

            const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            auto channel = [&](__m128i old, __m128i weightOfPixel) {
                // Each channel moves toward the light by ((light − old) · weight) >> 15, using an
                // arithmetic shift so negative moves keep their sign.
                const __m128i moved = _mm_srai_epi32(_mm_mullo_epi32(_mm_sub_epi32(light, old), weightOfPixel), 15);
                return _mm_add_epi32(old, moved);
            };
            // cvtepu8 widens one pixel's four bytes; the shuffle gives each channel that pixel's
            // weight.
            const __m128i r0 = channel(_mm_cvtepu8_epi32(pixels), _mm_shuffle_epi32(a, 0x00));
            const __m128i r1 = channel(_mm_cvtepu8_epi32(_mm_srli_si128(pixels, 4)), _mm_shuffle_epi32(a, 0x55));
            const __m128i r2 = channel(_mm_cvtepu8_epi32(_mm_srli_si128(pixels, 8)), _mm_shuffle_epi32(a, 0xAA));
            const __m128i r3 = channel(_mm_cvtepu8_epi32(_mm_srli_si128(pixels, 12)), _mm_shuffle_epi32(a, 0xFF));
            // Signed saturation to 16 bits, then to 0..255: the clamp of each channel.
            const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(r0, r1), _mm_packs_epi32(r2, r3));
            // The alpha mask's set top bits pick the original byte, so alpha is kept and only the
            // colour channels change.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_blendv_epi8(bytes, pixels, alpha));
        }
    }
    if (wideEnd < end)
        blendSpotlightScalar(target, clip, kernel, wideEnd);
}

} // namespace

} // namespace zel

ZEL_TARGET_REGION_END

namespace zel {

CSpotlightBlend spotlightBlendAvx2()
{
    __builtin_cpu_init();
    // Null when the processor lacks AVX2, so blendAvx2 is never handed out where it cannot run.
    return __builtin_cpu_supports("avx2") ? &blendAvx2 : nullptr;
}

} // namespace zel
