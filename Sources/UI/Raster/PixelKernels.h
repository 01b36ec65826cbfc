#pragma once

#include <cstddef>
#include <cstdint>

namespace zel {

// A layer row blender: draws `count` pixels of one run into dst. src points at the run's
// data (for a repeat run: its one pixel); ramp is a colour's 256 entries of 4 bytes; weight
// is the draw's opacity in 1/32768.
using CRowBlender = void (*)(std::uint8_t* dst, const std::uint8_t* src, std::int32_t count,
                             const std::uint8_t* ramp, std::int32_t weight);

// The pixel loops of the raster. Pixels are 4 bytes (red, green, blue, X); a pixel value
// passed as u32 holds those bytes in memory order. Every path gives exactly the bytes of the
// scalar formulas:
//   rounded: d' = clamp(d + floor(((c - d) × w + 16384) / 32768), 0, 255) on all four bytes
//   floor k: d' = d + floor((c - d) × w / 2^k) on bytes 0-2, byte 3 kept.
struct CPixelKernels {
    const char* name;
    void (*fill)(std::uint8_t* dst, std::uint32_t pixel, std::int32_t count);
    // Rounded blend toward one colour (w < 32768).
    void (*blendColour)(std::uint8_t* dst, std::uint32_t pixel, std::int32_t count, std::int32_t weight);
    // Rounded blend toward the source pixels (w < 32768).
    void (*blend)(std::uint8_t* dst, const std::uint8_t* src, std::int32_t count, std::int32_t weight);
    void (*xorPixels)(std::uint8_t* dst, std::uint32_t value, std::int32_t count);
    // Every byte below 240 gains 16.
    void (*brighten)(std::uint8_t* bytes, std::size_t count);
    // By channel count (1, 2, 4 as 0, 1, 2), run type (1, 2, 3 as 0, 1, 2) and whether the
    // draw is opaque (weight >= 32640).
    CRowBlender layer[3][3][2];
};

// Every path defines its loops under the same names; this builds its table from them.
#define ZEL_PIXEL_KERNEL_TABLE(label)                                                                            \
    CPixelKernels                                                                                                \
    {                                                                                                            \
        label, fill, blendColour, blend, xorPixels, brighten,                                                    \
        { { { mask1Translucent, mask1Opaque }, { solid1Translucent, solid1Opaque },                              \
            { solid1Translucent, solid1Opaque } },                                                               \
          { { levelAlpha2Translucent, levelAlpha2Opaque }, { levels2Translucent, levels2Opaque },                \
            { level2RepeatTranslucent, level2RepeatOpaque } },                                                   \
          { { colourAlpha4Translucent, colourAlpha4Opaque }, { colours4Translucent, colours4Opaque },            \
            { colour4RepeatTranslucent, colour4RepeatOpaque } } }                                                \
    }

// The plain C++ loops, on any processor.
const CPixelKernels& scalarPixelKernels() noexcept;
// The SSSE3/SSE4.1 loops, or null when the processor lacks either.
const CPixelKernels* simdPixelKernels() noexcept;
// The loops in use: the SIMD ones where the processor has them, chosen at start-up.
const CPixelKernels& pixelKernels() noexcept;
// Switches the loops in use (tests and benchmarks compare the paths); not while drawing.
void usePixelKernels(const CPixelKernels& kernels) noexcept;

} // namespace zel
