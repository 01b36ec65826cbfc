#pragma once

#include "Audio/LinkMessages.h"

#include <cstdint>

namespace zel {

namespace linkmsg {

// The answer to "request-preset" or "request-bank" when the registry could not write what
// was asked for: listen id, request tag, and whether a preset (true) or a bank was asked
// for. It replaces "registry-data", so that a reader never meets a record cut short.
inline constexpr CLinkMessage<u32, u32, bool> kRegistryDataFailed { "registry-data-failed" };

} // namespace linkmsg

// The kinds of list in "update-registry".
inline constexpr std::uint32_t kRegistryListPrograms = 0; // "Session Bank": the host's programs
inline constexpr std::uint32_t kRegistryListFactory = 1;  // "Factory ROM"

} // namespace zel
