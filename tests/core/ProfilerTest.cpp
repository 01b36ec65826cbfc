/*
 * Checks the bench timers' report by capturing log lines: calls are added to timers 3 and 7, and a
 * scope measures timer 0. The report is expected to print one line per timer that has calls, from
 * the highest timer number down, and to clear the timers as it goes.
 */
#include "Core/Log.h"
#include "Core/Profiler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zel;

namespace {

// Swaps its own console in as the log target for its lifetime and puts the previous one back on
// destruction.
class LogCapture {
public:
    LogCapture() : previous(setLogConsole(&console)) {}
    ~LogCapture() { setLogConsole(previous); }

    std::vector<std::string> lines() const
    {
        std::vector<std::string> out;
        const CStringArray kept = console.copyLines();
        for (const CString& line : kept)
            out.emplace_back(line.text());
        return out;
    }

private:
    CConsoleWindow console;
    CConsole* previous;
};

TEST(BenchTimers, ReportFromLastToFirstOnlyTimersWithCalls)
{
    clearBenchTimers();
    for (int i = 0; i < 10; ++i)
        addBenchCall(3, i == 4 ? 8000000 : 3000000); // 35,000,000 ticks in all
    addBenchCall(7, 100);
    {
        // The empty scope records one call on timer 0 when it ends.
        CBenchScope measured(0);
    }

    LogCapture log;
    reportBenchTimers();
    const std::vector<std::string> lines = log.lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].substr(0, 8), "BENCH 7:");
    EXPECT_EQ(lines[1], "BENCH 3:   10.0 msec,      10 calls, 1.00000000 ms/call, 3500000 tk/call, peak 8000000 tk");
    EXPECT_EQ(lines[2].substr(0, 8), "BENCH 0:");
    EXPECT_NE(lines[2].find(",       1 calls,"), std::string::npos);

    // A second report prints nothing, so the captured lines stay at three.
    reportBenchTimers(); // the first report consumed them
    EXPECT_EQ(log.lines().size(), 3u);
}

} // namespace
