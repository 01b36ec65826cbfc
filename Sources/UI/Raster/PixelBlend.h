#pragma once

// The per-byte formulas of the raster, shared by the scalar loops and the tails of the SIMD
// loops, so that both paths are one formula.

#include <cstdint>
#include <cstring>

namespace zel::pixel {

inline std::uint32_t load(const std::uint8_t* p) noexcept
{
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline void store(std::uint8_t* p, std::uint32_t v) noexcept { std::memcpy(p, &v, 4); }

// The rounding multiply-high blend of one byte (w < 32768); it never leaves 0..255.
inline std::uint8_t rounded(std::int32_t d, std::int32_t c, std::int32_t w) noexcept
{
    return std::uint8_t(d + (((c - d) * w + 16384) >> 15));
}

// d + floor((c - d) × w / 2^shift) (the shift is arithmetic, so it floors).
inline std::uint8_t floored(std::int32_t d, std::int32_t c, std::int32_t w, int shift) noexcept
{
    return std::uint8_t(d + (((c - d) * w) >> shift));
}

inline void blendRounded(std::uint8_t* d, const std::uint8_t* c, std::int32_t w) noexcept
{
    for (int i = 0; i < 4; ++i)
        d[i] = rounded(d[i], c[i], w);
}

// Bytes 0-2 only; byte 3 keeps its value.
inline void blendFloored(std::uint8_t* d, const std::uint8_t* c, std::int32_t w, int shift) noexcept
{
    for (int i = 0; i < 3; ++i)
        d[i] = floored(d[i], c[i], w, shift);
}

} // namespace zel::pixel
