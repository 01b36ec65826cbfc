#include "Core/Profiler.h"

#include "Core/Log.h"

#include <cstdlib>

namespace zel {

constinit CBenchTimer benchTimers[kBenchTimerCount];

void addBenchCall(std::int32_t index, std::uint64_t ticks) noexcept
{
    CBenchTimer& timer = benchTimers[index];
    timer.calls.fetch_add(1, std::memory_order_relaxed);
    timer.totalTicks.fetch_add(ticks, std::memory_order_relaxed);
    std::uint64_t peak = timer.peakTicks.load(std::memory_order_relaxed);
    while (ticks > peak && !timer.peakTicks.compare_exchange_weak(peak, ticks, std::memory_order_relaxed)) {
    }
}

void clearBenchTimers() noexcept
{
    for (CBenchTimer& timer : benchTimers) {
        timer.calls = 0;
        timer.totalTicks = 0;
        timer.peakTicks = 0;
    }
}

void reportBenchTimers()
{
    constexpr double kTicksPerSecond = 3.5e9;
    for (std::int32_t i = kBenchTimerCount - 1; i >= 0; --i) {
        CBenchTimer& timer = benchTimers[i];
        const double calls = double(timer.calls.exchange(0));
        const double ticks = double(timer.totalTicks.exchange(0));
        const double peak = double(timer.peakTicks.exchange(0));
        if (calls == 0)
            continue;
        const double msec = ticks / kTicksPerSecond * 1000;
        logFormatted("BENCH %i: %6.1f msec, %7.0f calls, %.8f ms/call, %4.0f tk/call, peak %4.0f tk", i, msec, calls,
                     msec / calls, ticks / calls, peak);
    }
}

// Until the library has its own start-up unit, the timers are cleared and their report
// registered here.
[[gnu::constructor(104)]] static void buildBenchTimers()
{
    clearBenchTimers();
    std::atexit(reportBenchTimers);
}

} // namespace zel
