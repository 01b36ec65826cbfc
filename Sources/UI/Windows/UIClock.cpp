/*
 * Frame and timer times come from the monotonic clock, unless a test clock is installed; its
 * seconds are then turned into nanoseconds after processStartTime.
 */
#include "UI/Windows/UIClock.h"

#include "Core/Globals.h"
#include "Core/RunLoop.h"

#include <atomic>

namespace zel {

namespace {

std::atomic<const CRunLoopClock*> testClock { nullptr };

} // namespace

std::uint64_t uiClockNanos() noexcept
{
    if (const CRunLoopClock* clock = testClock.load(std::memory_order_acquire))
        return processStartTime + std::uint64_t(clock->now() * 1e9 + 0.5);
    return monotonicNanos();
}

void overrideUIClock(const CRunLoopClock* clock) noexcept { testClock.store(clock, std::memory_order_release); }

} // namespace zel
