#pragma once

#include <cstddef>
#include <cstdint>

namespace zel {

// The settings of the session's settings manager that the back end uses; -1 where the
// manager gives none.
struct CX11Settings {
    std::int32_t doubleClickTimeMs = -1;   // "Net/DoubleClickTime"
    std::int32_t doubleClickDistance = -1; // "Net/DoubleClickDistance", pixels
};

// Reads the wire form of the settings (the _XSETTINGS_SETTINGS property). False when the
// data is malformed: out is then left as it was.
[[nodiscard]] bool parseXSettings(const std::uint8_t* data, std::size_t size, CX11Settings& out) noexcept;

} // namespace zel
