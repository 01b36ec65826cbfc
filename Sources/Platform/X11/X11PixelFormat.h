#pragma once

#include <cstdint>

namespace zel {

// How a 32-bit pixel of the window's visual holds red, green and blue: each an 8-bit field
// at a byte boundary, the other bits set (opaque alpha on 32-bit visuals), the pixel's bytes
// in the server's image byte order.
struct CX11PixelFormat {
    std::uint32_t redShift = 16;
    std::uint32_t greenShift = 8;
    std::uint32_t blueShift = 0;
    std::uint32_t fill = 0xFF000000u;
    bool msbFirst = false;

    // False when the visual's pixels are not of that kind (fewer than 8 bits a channel, a
    // mask off a byte boundary, pixels other than 32 bits).
    static bool fromVisual(std::uint32_t redMask, std::uint32_t greenMask, std::uint32_t blueMask,
                           std::uint32_t bitsPerPixel, bool msbFirst, CX11PixelFormat& out) noexcept;

    // count R,G,B,X pixels into the visual's order.
    void convert(const std::uint8_t* rgbx, std::uint8_t* out, std::int32_t count) const noexcept;
};

} // namespace zel
