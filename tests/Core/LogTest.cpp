#include "Core/Log.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace zel;

namespace {

TEST(Log, WithoutDestinationLinesAreDropped)
{
    ASSERT_EQ(logFilePath[0], '\0');
    // Nothing is installed: the line goes nowhere and nothing breaks.
    logLine("into the void", true);
    logFormatted("%s %d", "still nowhere", 1);
    clearLog();
}

TEST(Log, ConsoleReceivesLinesWithoutBreak)
{
    test::CLogCapture log;
    logLine("first", true);
    logLine("second", false);
    logFormatted("CAudioWrapper init time: %.4f s @ %.4f s", 0.5, 1.25);
    EXPECT_EQ(log.lines(), (std::vector<std::string> { "first", "second",
                                                       "CAudioWrapper init time: 0.5000 s @ 1.2500 s" }));
    clearLog();
    EXPECT_TRUE(log.lines().empty());
}

TEST(Log, FormattedLineIsCutAt1023Characters)
{
    test::CLogCapture log;
    const std::string longText(2000, 'y');
    logFormatted("<%s>", longText.c_str());
    const std::vector<std::string> lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].size(), 1023u);
    EXPECT_EQ(lines[0].find_first_not_of('y', 1), std::string::npos);
    EXPECT_EQ(lines[0][0], '<');
}

TEST(Log, InstallingReturnsThePreviousConsole)
{
    CConsoleWindow first, second;
    CConsole* before = setLogConsole(&first);
    EXPECT_EQ(setLogConsole(&second), &first);
    logLine("to second", true);
    EXPECT_EQ(setLogConsole(before), &second);
    EXPECT_EQ(first.copyLines().count(), 0);
    EXPECT_EQ(second.copyLines().count(), 1);
}

TEST(ConsoleWindow, KeepsTheLast250Lines)
{
    CConsoleWindow console;
    for (int i = 0; i < 300; ++i)
        console.addLine(std::to_string(i).c_str());
    const CStringArray lines = console.copyLines();
    ASSERT_EQ(lines.count(), 250);
    EXPECT_STREQ(lines[0].text(), "50");
    EXPECT_STREQ(lines[249].text(), "299");
    console.clear();
    EXPECT_EQ(console.copyLines().count(), 0);
}

TEST(ConsoleWindow, SerialisesLinesFromManyThreads)
{
    test::CLogCapture log;
    constexpr int kThreads = 4, kLinesEach = 50;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kLinesEach; ++i)
                logFormatted("thread %d line %d", t, i);
        });
    for (std::thread& thread : threads)
        thread.join();
    const std::vector<std::string> lines = log.lines();
    EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()).size(), size_t(kThreads * kLinesEach));
}

} // namespace
