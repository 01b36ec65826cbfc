#pragma once

#include <cstdint>

namespace zel {

// Every integer the system stores or exchanges is little-endian, whatever the processor.

inline void storeU32LE(std::uint8_t* out, std::uint32_t value) noexcept
{
    out[0] = std::uint8_t(value);
    out[1] = std::uint8_t(value >> 8);
    out[2] = std::uint8_t(value >> 16);
    out[3] = std::uint8_t(value >> 24);
}

// An unsigned integer of 1 to 4 bytes.
inline std::uint32_t loadLE(const std::uint8_t* in, int bytes) noexcept
{
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = value << 8 | in[i];
    return value;
}

inline std::uint32_t loadU32LE(const std::uint8_t* in) noexcept { return loadLE(in, 4); }

} // namespace zel
