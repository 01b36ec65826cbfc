#pragma once

#include "Core/LittleEndian.h"

#include <zlib.h>

namespace zel {

// The check value of a compressed block's header: zlib's Adler-32 over the header fields
// after the tag (the zlib block's raw size, or the Quelz block's two sizes), nothing else.
inline std::uint32_t blockHeaderCheck(const std::uint8_t* fields, unsigned count) noexcept
{
    return std::uint32_t(adler32(adler32(0, nullptr, 0), fields, count));
}

} // namespace zel
