/*
 * Builds a pixel layout from a visual's channel masks and repacks R,G,B,X bytes into it.
 * fromVisual accepts only 32-bit pixels whose three masks are each a whole, distinct byte, and
 * sets every bit no channel owns as fill. convert shifts each input byte into its field, ORs in
 * the fill and writes the word in the server's byte order, with a word-wide path for the common
 * layout on a little-endian machine.
 */
#include "Platform/X11/X11PixelFormat.h"

#include <bit>
#include <cstring>

namespace zel {

namespace {

// True only when mask is exactly one full byte at shift 0, 8, 16 or 24: 0x00FF0000 gives 16, while
// 0x00F80000 or 0x0FF00000 give false.
bool byteField(std::uint32_t mask, std::uint32_t& shift) noexcept
{
    for (std::uint32_t s = 0; s <= 24; s += 8) {
        if (mask == 0xFFu << s) {
            shift = s;
            return true;
        }
    }
    return false;
}

} // namespace

bool CX11PixelFormat::fromVisual(std::uint32_t redMask, std::uint32_t greenMask, std::uint32_t blueMask,
                                 std::uint32_t bitsPerPixel, bool msbFirst_, CX11PixelFormat& out) noexcept
{
    CX11PixelFormat format;
    if (bitsPerPixel != 32 || !byteField(redMask, format.redShift) || !byteField(greenMask, format.greenShift)
        || !byteField(blueMask, format.blueShift) || (redMask & greenMask) || (redMask & blueMask)
        || (greenMask & blueMask))
        return false;
    // The bits no channel owns are all set: masks 0xFF0000, 0xFF00 and 0xFF give a fill of
    // 0xFF000000.
    format.fill = ~(redMask | greenMask | blueMask);
    format.msbFirst = msbFirst_;
    out = format;
    return true;
}

void CX11PixelFormat::convert(const std::uint8_t* rgbx, std::uint8_t* out, std::int32_t count) const noexcept
{
    // The usual visual (x8r8g8b8, least significant byte first) is R and B swapped: whole
    // words, so that the compiler vectorises the loop.
    if (std::endian::native == std::endian::little && !msbFirst && redShift == 16 && greenShift == 8
        && blueShift == 0) {
        for (std::int32_t i = 0; i < count; ++i) {
            std::uint32_t p;
            std::memcpy(&p, rgbx + 4 * i, 4);
            // Input bytes 11 22 33 xx load as 0xxx332211; the X byte is dropped and the result is
            // 0xFF112233 with the usual fill.
            p = (p & 0xFFu) << 16 | (p & 0xFF00u) | (p >> 16 & 0xFFu) | fill;
            std::memcpy(out + 4 * i, &p, 4);
        }
        return;
    }
    for (std::int32_t i = 0; i < count; ++i, rgbx += 4, out += 4) {
        const std::uint32_t pixel =
            (std::uint32_t(rgbx[0]) << redShift) | (std::uint32_t(rgbx[1]) << greenShift)
            | (std::uint32_t(rgbx[2]) << blueShift) | fill;
        if (msbFirst) {
            out[0] = std::uint8_t(pixel >> 24);
            out[1] = std::uint8_t(pixel >> 16);
            out[2] = std::uint8_t(pixel >> 8);
            out[3] = std::uint8_t(pixel);
        } else {
            out[0] = std::uint8_t(pixel);
            out[1] = std::uint8_t(pixel >> 8);
            out[2] = std::uint8_t(pixel >> 16);
            out[3] = std::uint8_t(pixel >> 24);
        }
    }
}

} // namespace zel
