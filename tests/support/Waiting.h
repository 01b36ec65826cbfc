#pragma once

// Waiting for a condition, never for a time: what a test awaits should follow at once, and a
// deadline only says how long a loaded machine (two busy cores, a sanitizer build) may take
// before the test gives up on it. A wait that succeeds returns as soon as the condition holds,
// so the deadline costs nothing but on a failure.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string_view>
#include <thread>

namespace zel::test {

// The one deadline for what a test awaits.
inline constexpr std::chrono::milliseconds kWaitDeadline { 20'000 };

// Tries `once` (which lets the awaited thing make progress, or waits a little) until
// `condition` holds; a failure names what was awaited.
template <typename Condition, typename Once>
::testing::AssertionResult retryUntil(std::string_view awaited, Condition&& condition, Once&& once,
                                      std::chrono::milliseconds deadline = kWaitDeadline)
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        if (condition())
            return ::testing::AssertionSuccess();
        if (std::chrono::steady_clock::now() >= end)
            return ::testing::AssertionFailure()
                << "waited " << deadline.count() << " ms for: " << awaited;
        once();
    }
}

// Polls a condition that another thread or process makes true (a file written, a process
// ended) until it holds.
template <typename Condition>
::testing::AssertionResult pollUntil(std::string_view awaited, Condition&& condition,
                                     std::chrono::milliseconds deadline = kWaitDeadline)
{
    return retryUntil(awaited, condition, [] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); },
                      deadline);
}

// Waits for threads that a fault (a lock taken out of order) may leave stuck: they could not
// be joined, so the program ends, failing, instead of hanging.
template <typename Condition>
void waitOrEnd(std::string_view awaited, Condition&& condition)
{
    if (const ::testing::AssertionResult done = pollUntil(awaited, condition); !done) {
        ADD_FAILURE() << done.message();
        std::fflush(stdout);
        std::_Exit(1);
    }
}

} // namespace zel::test
