#pragma once

#include <cstdint>

namespace zel {

class CRunLoopClock;

// The clock of frame times and interval timers: nanoseconds of the raw monotonic clock.
// Tests hand it a clock of their own, read as seconds since the process start.
std::uint64_t uiClockNanos() noexcept;
// Null returns to the system clock.
void overrideUIClock(const CRunLoopClock* clock) noexcept;

} // namespace zel
