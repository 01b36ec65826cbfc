#pragma once

#include "Core/Rounding.h"

#include <cstdint>

namespace zel {

// A data-item id held in a double slot, turned back into an id: rounded, then truncated to
// 32 bits.
inline std::int32_t itemIdOf(double slot) noexcept { return std::int32_t(std::uint32_t(std::uint64_t(roundToInt64(slot)))); }

} // namespace zel
