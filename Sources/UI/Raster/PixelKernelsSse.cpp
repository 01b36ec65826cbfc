// The raster's loops with SSSE3 (the rounding multiply-high) and SSE4.1 (byte-to-word
// widening): two or four pixels per step in 16-bit lanes, byte for byte the scalar formulas.
// Tails shorter than a step use the scalar formula itself.
#include "UI/Raster/PixelBlend.h"
#include "UI/Raster/PixelKernels.h"

#include "Core/TargetRegion.h"

#include <atomic>
#include <immintrin.h>

// Everything up to the region's end uses SSSE3 and SSE4.1 instructions and must run only where
// simdPixelKernels reports both.
ZEL_TARGET_REGION_BEGIN("ssse3,sse4.1")

namespace zel {

namespace {

using pixel::load;

// Reads 8 bytes, two pixels, and zero-extends each byte to a 16-bit lane: lanes 0-3 hold pixel 0
// and lanes 4-7 hold pixel 1, which leaves room for signed differences.
__m128i widenPair(const std::uint8_t* p) { return _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))); }

void storePair(std::uint8_t* p, __m128i v)
{
    // The unsigned saturating pack back to bytes is the formulas' 0..255 clamp; only the low 8
    // bytes, the two pixels, are written.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(v, v));
}

__m128i colourPair(std::uint32_t c0, std::uint32_t c1)
{
    // c0 lands in the low 32 bits, so after widening it fills lanes 0-3, the same lanes as pixel 0
    // of widenPair.
    return _mm_cvtepu8_epi16(_mm_set_epi32(0, 0, std::int32_t(c1), std::int32_t(c0)));
}

// One weight per pixel of a pair: for all four bytes, or for bytes 0-2 (byte 3 kept).
__m128i weightPair(std::int32_t w0, std::int32_t w1)
{
    // _mm_set_epi16 lists lanes from the highest down, so w0 ends up in lanes 0-3 for pixel 0;
    // weights must be below 32768 to stay positive as short.
    return _mm_set_epi16(short(w1), short(w1), short(w1), short(w1), short(w0), short(w0), short(w0), short(w0));
}

__m128i weightPair3(std::int32_t w0, std::int32_t w1)
{
    // Lanes 3 and 7 get weight 0, so each formula adds 0 there and byte 3 keeps its value, as
    // blendFloored does.
    return _mm_set_epi16(0, short(w1), short(w1), short(w1), 0, short(w0), short(w0), short(w0));
}

// d + floor(((c - d) × w + 16384) / 32768): exactly the rounding multiply-high.
__m128i rounded(__m128i d, __m128i c, __m128i w) { return _mm_add_epi16(d, _mm_mulhrs_epi16(_mm_sub_epi16(c, d), w)); }

// d + floor((c - d) × w / 32768) as the high half of (2 (c - d)) × w.
__m128i floor15(__m128i d, __m128i c, __m128i w)
{
    // c - d lies in -255..255, so doubling it fits 16 bits; the multiply-high gives (2 (c - d) w)
    // >> 16, which is (c - d) w / 32768 floored, the same as the scalar shift.
    return _mm_add_epi16(d, _mm_mulhi_epi16(_mm_slli_epi16(_mm_sub_epi16(c, d), 1), w));
}

// d + floor((c - d) × a / 256) as the high half of (128 (c - d)) × (2 a); w holds 2 a.
__m128i floor8(__m128i d, __m128i c, __m128i w)
{
    // 128 (c - d) reaches at most ±32640 and 2 a at most 510, so both fit 16 bits, and (128 (c -
    // d) × 2 a) >> 16 equals ((c - d) a) >> 8.
    return _mm_add_epi16(d, _mm_mulhi_epi16(_mm_slli_epi16(_mm_sub_epi16(c, d), 7), w));
}

// Four pixels at a time toward one colour with one weight vector; Blend is one of the above.
template <__m128i (*Blend)(__m128i, __m128i, __m128i)>
std::int32_t blendColourQuads(std::uint8_t* dst, std::int32_t count, __m128i c, __m128i w)
{
    const __m128i zero = _mm_setzero_si128();
    std::int32_t i = 0;
    // The unpacks split the 16 bytes into pixels 0-1 and 2-3; c and w are built per pair and serve
    // both halves, since every pixel blends toward the same colour.
    for (; i + 4 <= count; i += 4) {
        __m128i* p = reinterpret_cast<__m128i*>(dst + 4 * i);
        const __m128i d = _mm_loadu_si128(p);
        const __m128i lo = Blend(_mm_unpacklo_epi8(d, zero), c, w);
        const __m128i hi = Blend(_mm_unpackhi_epi8(d, zero), c, w);
        _mm_storeu_si128(p, _mm_packus_epi16(lo, hi));
    }
    // Returns how many pixels were done, a multiple of 4, and the caller finishes the tail with
    // the scalar formula: a count of 10 returns 8.
    return i;
}

void fill(std::uint8_t* dst, std::uint32_t value, std::int32_t count)
{
    const __m128i v = _mm_set1_epi32(std::int32_t(value));
    std::int32_t i = 0;
    // Eight 16-byte stores cover 32 pixels per step, then single quads, then single pixels: a
    // count of 37 takes 32, then 4, then 1.
    for (; i + 32 <= count; i += 32) {
        __m128i* p = reinterpret_cast<__m128i*>(dst + 4 * i);
        for (int k = 0; k < 8; ++k)
            _mm_storeu_si128(p + k, v);
    }
    for (; i + 4 <= count; i += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i), v);
    for (; i < count; ++i)
        pixel::store(dst + 4 * i, value);
}

void blendColour(std::uint8_t* dst, std::uint32_t value, std::int32_t count, std::int32_t weight)
{
    const __m128i c = colourPair(value, value);
    // weight is below 32768, so it fits the signed lanes of the rounding multiply-high unchanged.
    std::int32_t i = blendColourQuads<rounded>(dst, count, c, _mm_set1_epi16(short(weight)));
    std::uint8_t bytes[4];
    // Tail pixels use the same bytes, in memory order, as the vector colour.
    pixel::store(bytes, value);
    for (; i < count; ++i)
        pixel::blendRounded(dst + 4 * i, bytes, weight);
}

// Four pixels toward four source pixels.
void blendQuad(std::uint8_t* dst, const std::uint8_t* src, __m128i w)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i* p = reinterpret_cast<__m128i*>(dst);
    // Unaligned loads and stores, so dst and src need no 16-byte alignment.
    const __m128i d = _mm_loadu_si128(p);
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    const __m128i lo = rounded(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi8(s, zero), w);
    const __m128i hi = rounded(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi8(s, zero), w);
    _mm_storeu_si128(p, _mm_packus_epi16(lo, hi));
}

void blend(std::uint8_t* dst, const std::uint8_t* src, std::int32_t count, std::int32_t weight)
{
    const __m128i w = _mm_set1_epi16(short(weight));
    std::int32_t i = 0;
    // Two quads per step, then one quad, then single pixels through the scalar formula.
    for (; i + 8 <= count; i += 8) {
        blendQuad(dst + 4 * i, src + 4 * i, w);
        blendQuad(dst + 4 * i + 16, src + 4 * i + 16, w);
    }
    for (; i + 4 <= count; i += 4)
        blendQuad(dst + 4 * i, src + 4 * i, w);
    for (; i < count; ++i)
        pixel::blendRounded(dst + 4 * i, src + 4 * i, weight);
}

void xorPixels(std::uint8_t* dst, std::uint32_t value, std::int32_t count)
{
    const __m128i v = _mm_set1_epi32(std::int32_t(value));
    std::int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        __m128i* p = reinterpret_cast<__m128i*>(dst + 4 * i);
        _mm_storeu_si128(p, _mm_xor_si128(_mm_loadu_si128(p), v));
    }
    for (; i < count; ++i)
        pixel::store(dst + 4 * i, load(dst + 4 * i) ^ value);
}

void brighten(std::uint8_t* bytes, std::size_t count)
{
    // min(v, 239) equals v exactly when v < 240, which gives an all-ones mask there; the mask
    // selects 16 for those bytes and 0 elsewhere, matching the scalar test.
    const __m128i limit = _mm_set1_epi8(char(239));
    const __m128i step = _mm_set1_epi8(16);
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        __m128i* p = reinterpret_cast<__m128i*>(bytes + i);
        const __m128i v = _mm_loadu_si128(p);
        const __m128i below = _mm_cmpeq_epi8(_mm_min_epu8(v, limit), v);
        _mm_storeu_si128(p, _mm_add_epi8(v, _mm_and_si128(below, step)));
    }
    for (; i < count; ++i)
        if (bytes[i] < 240)
            bytes[i] = std::uint8_t(bytes[i] + 16);
}

// --- Layer runs

// floor 15 toward one colour: one-channel solid runs and two-channel repeat runs.
void floorColour(std::uint8_t* dst, const std::uint8_t* colour, std::int32_t count, std::int32_t weight)
{
    const std::uint32_t value = load(colour);
    // weightPair3 zeroes lanes 3 and 7, so byte 3 is kept as in the scalar floored blend; weight
    // must be below 32768 to fit the signed lanes.
    std::int32_t i = blendColourQuads<floor15>(dst, count, colourPair(value, value), weightPair3(weight, weight));
    for (; i < count; ++i)
        pixel::blendFloored(dst + 4 * i, colour, weight, 15);
}

void mask1Translucent(std::uint8_t* dst, const std::uint8_t* src, std::int32_t count, const std::uint8_t* ramp,
                      std::int32_t weight)
{
    // (c - d) × a × o needs 32 bits: one pixel per step.
    const __m128i c = _mm_cvtepu8_epi32(_mm_cvtsi32_si128(std::int32_t(load(ramp + 4 * 255))));
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t w = src[i] * weight;
        // Each destination pixel is widened to four 32-bit lanes, and the weight of 0 in lane 3
        // keeps byte 3.
        const __m128i d = _mm_cvtepu8_epi32(_mm_cvtsi32_si128(std::int32_t(load(dst + 4 * i))));
        // The arithmetic shift floors negative products, so the result equals the scalar >> 23.
        const __m128i t = _mm_srai_epi32(_mm_mullo_epi32(_mm_sub_epi32(c, d), _mm_set_epi32(0, w, w, w)), 23);
        const __m128i r = _mm_add_epi32(d, t);
        // r is already within 0..255; the two saturating packs narrow it from 32 to 16 to 8 bits,
        // and the low 32 bits hold the pixel's four bytes.
        pixel::store(dst + 4 * i, std::uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packus_epi32(r, r), r))));
    }
}

void mask1Opaque(std::uint8_t* dst, const std::uint8_t* src, std::int32_t count, const std::uint8_t* ramp, std::int32_t)
{
    const std::uint32_t value = load(ramp + 4 * 255);
    const __m128i c = colourPair(value, value);
    std::int32_t i = 0;
    // Two pixels per step, with the mask bytes doubled because floor8 expects 2 a; an odd count
    // leaves one pixel for the scalar formula.
    for (; i + 2 <= count; i += 2)
        storePair(dst + 4 * i, floor8(widenPair(dst + 4 * i), c, weightPair3(2 * src[i], 2 * src[i + 1])));
    if (i < count)
        pixel::blendFloored(dst + 4 * i, ramp + 4 * 255, src[i], 8);
}

void solid1Translucent(std::uint8_t* dst, const std::uint8_t*, std::int32_t count, const std::uint8_t* ramp,
                       std::int32_t weight)
{
    floorColour(dst, ramp + 4 * 255, count, weight);
}

void solid1Opaque(std::uint8_t* dst, const std::uint8_t*, std::int32_t count, const std::uint8_t* ramp, std::int32_t)
{
    fill(dst, load(ramp + 4 * 255), count);
}

void levelAlpha2Translucent(std::uint8_t* dst, const std::uint8_t* src, std::int32_t count, const std::uint8_t* ramp,
                            std::int32_t weight)
{
    const std::int32_t o = weight >> 8;
    std::int32_t i = 0;
    // Each step reads four source bytes, the level and alpha of two pixels, and gathers two ramp
    // entries; the weights alpha × o are at most 32385.
    for (; i + 2 <= count; i += 2) {
        const std::uint8_t* s = src + 2 * i;
        const __m128i c = colourPair(load(ramp + 4 * s[0]), load(ramp + 4 * s[2]));
        storePair(dst + 4 * i, rounded(widenPair(dst + 4 * i), c, weightPair(s[1] * o, s[3] * o)));
    }
    if (i < count)
        pixel::blendRounded(dst + 4 * i, ramp + 4 * src[2 * i], src[2 * i + 1] * o);
}

void levelAlpha2Opaque(std::uint8_t* dst, const std::uint8_t* src, std::int32_t count, const std::uint8_t* ramp,
                       std::int32_t)
{
    std::int32_t i = 0;
    for (; i + 2 <= count; i += 2) {
        const std::uint8_t* s = src + 2 * i;
        const __m128i c = colourPair(load(ramp + 4 * s[0]), load(ramp + 4 * s[2]));
        // floor8 takes twice the alpha, and lanes 3 and 7 keep byte 3.
        storePair(dst + 4 * i, floor8(widenPair(dst + 4 * i), c, weightPair3(2 * s[1], 2 * s[3])));
    }
    if (i < count)
        pixel::blendFloored(dst + 4 * i, ramp + 4 * src[2 * i], src[2 * i + 1], 8);
}

void levels2Translucent(std::uint8_t* dst, const std::uint8_t* src, std::int32_t count, const std::uint8_t* ramp,
                        std::int32_t weight)
{
    const __m128i w = _mm_set1_epi16(short(weight));
    std::int32_t i = 0;
    for (; i + 2 <= count; i += 2) {
        // Each pixel's level indexes its own ramp entry; the entries are fetched one at a time and
        // then blended as a pair.
        const __m128i c = colourPair(load(ramp + 4 * src[i]), load(ramp + 4 * src[i + 1]));
        storePair(dst + 4 * i, rounded(widenPair(dst + 4 * i), c, w));
    }
    if (i < count)
        pixel::blendRounded(dst + 4 * i, ramp + 4 * src[i], weight);
}

void levels2Opaque(std::uint8_t* dst, const std::uint8_t* src, std::int32_t count, const std::uint8_t* ramp, std::int32_t)
{
    // Each pixel is only a table lookup and a copy, so this stays a scalar loop.
    for (std::int32_t i = 0; i < count; ++i)
        pixel::store(dst + 4 * i, load(ramp + 4 * src[i]));
}

void level2RepeatTranslucent(std::uint8_t* dst, const std::uint8_t* src, std::int32_t count, const std::uint8_t* ramp,
                             std::int32_t weight)
{
    // The run's one level picks a single colour for all count pixels.
    floorColour(dst, ramp + 4 * src[0], count, weight);
}

void level2RepeatOpaque(std::uint8_t* dst, const std::uint8_t* src, std::int32_t count, const std::uint8_t* ramp,
                        std::int32_t)
{
    fill(dst, load(ramp + 4 * src[0]), count);
}

// Four channels with per-pixel alpha; the weight of a pixel is its alpha times `scale`.
void colourAlpha4(std::uint8_t* dst, const std::uint8_t* src, std::int32_t count, std::int32_t scale)
{
    std::int32_t i = 0;
    for (; i + 2 <= count; i += 2) {
        const std::uint8_t* s = src + 4 * i;
        // The alphas sit at s[3] and s[7]; the source pair, widened, is the target colour, and all
        // four bytes blend.
        storePair(dst + 4 * i, rounded(widenPair(dst + 4 * i), widenPair(s), weightPair(s[3] * scale, s[7] * scale)));
    }
    if (i < count)
        pixel::blendRounded(dst + 4 * i, src + 4 * i, src[4 * i + 3] * scale);
}

void colourAlpha4Translucent(std::uint8_t* dst, const std::uint8_t* src, std::int32_t count, const std::uint8_t*,
                             std::int32_t weight)
{
    // weight >> 8 is at most 127 below the opaque threshold, which keeps alpha × scale under
    // 32768.
    colourAlpha4(dst, src, count, weight >> 8);
}

void colourAlpha4Opaque(std::uint8_t* dst, const std::uint8_t* src, std::int32_t count, const std::uint8_t*, std::int32_t)
{
    // A scale of 128 gives a weight of 32640 at alpha 255, which fits the signed 16-bit lanes.
    colourAlpha4(dst, src, count, 128);
}

void colours4Translucent(std::uint8_t* dst, const std::uint8_t* src, std::int32_t count, const std::uint8_t*,
                         std::int32_t weight)
{
    blend(dst, src, count, weight);
}

void colours4Opaque(std::uint8_t* dst, const std::uint8_t* src, std::int32_t count, const std::uint8_t*, std::int32_t)
{
    std::memcpy(dst, src, std::size_t(count) * 4);
}

void colour4RepeatTranslucent(std::uint8_t* dst, const std::uint8_t* src, std::int32_t count, const std::uint8_t*,
                              std::int32_t weight)
{
    blendColour(dst, load(src), count, weight);
}

void colour4RepeatOpaque(std::uint8_t* dst, const std::uint8_t* src, std::int32_t count, const std::uint8_t*,
                         std::int32_t)
{
    // x86 stores the u32 little-endian, so its top byte is byte 3 in memory; this forces alpha to
    // 255, as the scalar path does.
    fill(dst, load(src) | 0xFF000000u, count);
}

// Built at namespace scope inside the region; its address leaves this file only through
// simdPixelKernels, when the processor has both extensions.
const CPixelKernels sseKernels = ZEL_PIXEL_KERNEL_TABLE("ssse3+sse4.1");

} // namespace

} // namespace zel

ZEL_TARGET_REGION_END

namespace zel {

namespace {

// Null until the first pixelKernels call picks a table or usePixelKernels sets one.
std::atomic<const CPixelKernels*> activeKernels { nullptr };

} // namespace

const CPixelKernels* simdPixelKernels() noexcept
{
    // The processor test runs once, on the first call; __builtin_cpu_init sets up the builtins'
    // processor data before the two queries.
    static const bool supported = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("sse4.1");
    }();
    return supported ? &sseKernels : nullptr;
}

const CPixelKernels& pixelKernels() noexcept
{
    // The acquire load pairs with the release stores here and in usePixelKernels, so a table set
    // on another thread is seen complete.
    const CPixelKernels* kernels = activeKernels.load(std::memory_order_acquire);
    if (!kernels) {
        const CPixelKernels* simd = simdPixelKernels();
        // The SIMD table is preferred, and without SSSE3 and SSE4.1 the scalar reference is used;
        // concurrent first calls compute the same choice.
        kernels = simd ? simd : &scalarPixelKernels();
        activeKernels.store(kernels, std::memory_order_release);
    }
    return *kernels;
}

// Only the address is kept, so kernels must stay alive while it is in use; the next pixelKernels
// call on any thread returns it.
void usePixelKernels(const CPixelKernels& kernels) noexcept { activeKernels.store(&kernels, std::memory_order_release); }

} // namespace zel
