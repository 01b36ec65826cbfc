// The raster's loops in plain C++: the reference every other path must equal byte for byte.
#include "UI/Raster/PixelBlend.h"
#include "UI/Raster/PixelKernels.h"

namespace zel {

namespace {

using namespace pixel;

// Stores the same four bytes at each of count pixels; a count of 0 or less writes nothing, and the
// SIMD fill must leave identical memory.
void fill(std::uint8_t* dst, std::uint32_t value, std::int32_t count)
{
    for (std::int32_t i = 0; i < count; ++i)
        store(dst + 4 * i, value);
}

void blendColour(std::uint8_t* dst, std::uint32_t value, std::int32_t count, std::int32_t weight)
{
    std::uint8_t c[4];
    // The colour is laid out as bytes in memory order, so byte i of each pixel blends toward byte
    // i of value, the way the table passes pixels as u32.
    store(c, value);
    for (std::int32_t i = 0; i < count; ++i)
        blendRounded(dst + 4 * i, c, weight);
}

void blend(std::uint8_t* dst, const std::uint8_t* src, std::int32_t count, std::int32_t weight)
{
    for (std::int32_t i = 0; i < count; ++i)
        blendRounded(dst + 4 * i, src + 4 * i, weight);
}

void xorPixels(std::uint8_t* dst, std::uint32_t value, std::int32_t count)
{
    // Each byte flips where value has a 1 bit, so xoring twice with the same value restores the
    // pixel.
    for (std::int32_t i = 0; i < count; ++i)
        store(dst + 4 * i, load(dst + 4 * i) ^ value);
}

void brighten(std::uint8_t* bytes, std::size_t count)
{
    // The limit of 240 keeps the add inside a byte: 239 becomes 255, and 240 to 255 stay as they
    // are.
    for (std::size_t i = 0; i < count; ++i)
        if (bytes[i] < 240)
            bytes[i] = std::uint8_t(bytes[i] + 16);
}

// --- Layer runs. One channel: a mask tinted with the ramp's last entry.

void mask1Translucent(std::uint8_t* dst, const std::uint8_t* src, std::int32_t count, const std::uint8_t* ramp,
                      std::int32_t weight)
{
    // The weight src × weight carries 8 + 15 fraction bits, hence the shift of 23; with src 128,
    // weight 16384, d 0 and c 200 the byte becomes 200 × 2097152 >> 23 = 50. Byte 3 of dst is left
    // alone.
    for (std::int32_t i = 0; i < count; ++i)
        blendFloored(dst + 4 * i, ramp + 4 * 255, src[i] * weight, 23);
}

void mask1Opaque(std::uint8_t* dst, const std::uint8_t* src, std::int32_t count, const std::uint8_t* ramp, std::int32_t)
{
    // The mask byte alone is the weight in 1/256, and the draw's weight is ignored; mask 255 with
    // d 0 and c 255 gives 255 × 255 >> 8 = 254.
    for (std::int32_t i = 0; i < count; ++i)
        blendFloored(dst + 4 * i, ramp + 4 * 255, src[i], 8);
}

void solid1Translucent(std::uint8_t* dst, const std::uint8_t*, std::int32_t count, const std::uint8_t* ramp,
                       std::int32_t weight)
{
    // src is not read: every pixel of the run moves toward the ramp's last entry by weight /
    // 32768, floored, on bytes 0-2 only.
    for (std::int32_t i = 0; i < count; ++i)
        blendFloored(dst + 4 * i, ramp + 4 * 255, weight, 15);
}

void solid1Opaque(std::uint8_t* dst, const std::uint8_t*, std::int32_t count, const std::uint8_t* ramp, std::int32_t)
{
    // Unlike the translucent path, all four bytes are copied from the ramp entry, byte 3 included.
    fill(dst, load(ramp + 4 * 255), count);
}

// --- Two channels: levels through the ramp.

void levelAlpha2Translucent(std::uint8_t* dst, const std::uint8_t* src, std::int32_t count, const std::uint8_t* ramp,
                            std::int32_t weight)
{
    // o is the opacity in 1/128, at most 127 below the opaque threshold of 32640, so alpha × o is
    // at most 255 × 127 = 32385 and stays under the 32768 limit of the rounded blend.
    const std::int32_t o = weight >> 8;
    // src holds pairs of level then alpha: the level picks the ramp entry and the alpha scales the
    // weight.
    for (std::int32_t i = 0; i < count; ++i)
        blendRounded(dst + 4 * i, ramp + 4 * src[2 * i], src[2 * i + 1] * o);
}

void levelAlpha2Opaque(std::uint8_t* dst, const std::uint8_t* src, std::int32_t count, const std::uint8_t* ramp,
                       std::int32_t)
{
    for (std::int32_t i = 0; i < count; ++i)
        blendFloored(dst + 4 * i, ramp + 4 * src[2 * i], src[2 * i + 1], 8);
}

void levels2Translucent(std::uint8_t* dst, const std::uint8_t* src, std::int32_t count, const std::uint8_t* ramp,
                        std::int32_t weight)
{
    // This run has one byte per pixel, a level used as the ramp index, and blends with the draw's
    // weight alone.
    for (std::int32_t i = 0; i < count; ++i)
        blendRounded(dst + 4 * i, ramp + 4 * src[i], weight);
}

void levels2Opaque(std::uint8_t* dst, const std::uint8_t* src, std::int32_t count, const std::uint8_t* ramp, std::int32_t)
{
    for (std::int32_t i = 0; i < count; ++i)
        store(dst + 4 * i, load(ramp + 4 * src[i]));
}

void level2RepeatTranslucent(std::uint8_t* dst, const std::uint8_t* src, std::int32_t count, const std::uint8_t* ramp,
                             std::int32_t weight)
{
    // One level serves the whole run; unlike levels2Translucent this uses the floored formula and
    // keeps byte 3.
    for (std::int32_t i = 0; i < count; ++i)
        blendFloored(dst + 4 * i, ramp + 4 * src[0], weight, 15);
}

void level2RepeatOpaque(std::uint8_t* dst, const std::uint8_t* src, std::int32_t count, const std::uint8_t* ramp,
                        std::int32_t)
{
    fill(dst, load(ramp + 4 * src[0]), count);
}

// --- Four channels: the layer's own colours, red, green, blue, alpha.

void colourAlpha4Translucent(std::uint8_t* dst, const std::uint8_t* src, std::int32_t count, const std::uint8_t*,
                             std::int32_t weight)
{
    const std::int32_t o = weight >> 8;
    // Each pixel's byte 3 is its alpha, and all four bytes, alpha included, blend toward the
    // source.
    for (std::int32_t i = 0; i < count; ++i)
        blendRounded(dst + 4 * i, src + 4 * i, src[4 * i + 3] * o);
}

void colourAlpha4Opaque(std::uint8_t* dst, const std::uint8_t* src, std::int32_t count, const std::uint8_t*, std::int32_t)
{
    // The weight alpha × 128 tops out at 32640, so alpha 255 with d 0 and c 255 gives (255 × 32640
    // + 16384) >> 15 = 254.
    for (std::int32_t i = 0; i < count; ++i)
        blendRounded(dst + 4 * i, src + 4 * i, src[4 * i + 3] * 128);
}

void colours4Translucent(std::uint8_t* dst, const std::uint8_t* src, std::int32_t count, const std::uint8_t*,
                         std::int32_t weight)
{
    blend(dst, src, count, weight);
}

void colours4Opaque(std::uint8_t* dst, const std::uint8_t* src, std::int32_t count, const std::uint8_t*, std::int32_t)
{
    // A plain byte copy, so dst and src must not overlap.
    std::memcpy(dst, src, std::size_t(count) * 4);
}

void colour4RepeatTranslucent(std::uint8_t* dst, const std::uint8_t* src, std::int32_t count, const std::uint8_t*,
                              std::int32_t weight)
{
    // The run's one pixel, all four bytes, is the target colour.
    blendColour(dst, load(src), count, weight);
}

void colour4RepeatOpaque(std::uint8_t* dst, const std::uint8_t* src, std::int32_t count, const std::uint8_t*,
                         std::int32_t)
{
    // Byte 3 is forced to 255 while bytes 0-2 come from the run's pixel.
    const std::uint8_t pixel[4] = { src[0], src[1], src[2], 255 };
    fill(dst, load(pixel), count);
}

} // namespace

const CPixelKernels& scalarPixelKernels() noexcept
{
    // Built once on first call; the macro takes each loop by name from the unnamed namespace
    // above, so every loop must keep its name for the table to build.
    static const CPixelKernels kernels = ZEL_PIXEL_KERNEL_TABLE("scalar");
    return kernels;
}

} // namespace zel
