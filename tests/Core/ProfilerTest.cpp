#include "support/Conversions.h"
#include "support/LogCapture.h"
#include "support/TestFolder.h"

#include "Core/Error.h"
#include "Core/Profiler.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace zel;

namespace {

TEST(BenchTimers, ReportFromLastToFirstOnlyTimersWithCalls)
{
    clearBenchTimers();
    for (int i = 0; i < 10; ++i)
        addBenchCall(3, i == 4 ? 8000000 : 3000000); // 35,000,000 ticks in all
    addBenchCall(7, 100);
    {
        CBenchScope measured(0);
    }

    test::CLogCapture log;
    reportBenchTimers();
    const std::vector<std::string> lines = log.lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].substr(0, 8), "BENCH 7:");
    EXPECT_EQ(lines[1], "BENCH 3:   10.0 msec,      10 calls, 1.00000000 ms/call, 3500000 tk/call, peak 8000000 tk");
    EXPECT_EQ(lines[2].substr(0, 8), "BENCH 0:");
    EXPECT_NE(lines[2].find(",       1 calls,"), std::string::npos);

    reportBenchTimers(); // the first report consumed them
    EXPECT_EQ(log.lines().size(), 3u);
}

class ProfilerList : public ::testing::Test {
protected:
    const zel::test::CTestFolder folder { "zel-profiler" };
    const std::string path = folder.file("ProfilerList.txt");

    void writeFile(const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    std::string readFile() const
    {
        std::ostringstream text;
        text << std::ifstream(path, std::ios::binary).rdbuf();
        return text.str();
    }
};

TEST_F(ProfilerList, MissingFileIsCreatedAndNumbersStartAtZero)
{
    CProfilerList list(path.c_str());
    ASSERT_EQ(list.open(0), nullptr);
    EXPECT_EQ(list.getLastId(), -1);
    EXPECT_EQ(list.getId("first"), 0);
    EXPECT_EQ(list.getId("second"), 1);
    EXPECT_EQ(list.getId("first"), 0);
    ASSERT_EQ(list.save(), nullptr);
    EXPECT_EQ(readFile(), "0;first\n1;second\n");
}

TEST_F(ProfilerList, ReadsLinesAndGivesNewNamesTheNextNumber)
{
    writeFile("3;alpha\r\n7;beta\n\n5;gamma;extra\n  2\n");
    CProfilerList list(path.c_str());
    ASSERT_EQ(list.open(-1), nullptr);
    EXPECT_EQ(list.getLastId(), 7);
    EXPECT_EQ(list.getId("alpha"), 3);
    EXPECT_EQ(list.getId("gamma"), 5);
    EXPECT_EQ(list.getId(""), 2); // a line of only a number names the empty name
    EXPECT_EQ(list.getId("delta"), 8);
}

TEST_F(ProfilerList, LaterNumberOfANameWinsAndBothAreSaved)
{
    writeFile("1;x\n4;x\n");
    CProfilerList list(path.c_str());
    ASSERT_EQ(list.open(0), nullptr);
    EXPECT_EQ(list.getId("x"), 4);
    ASSERT_EQ(list.save(), nullptr);
    EXPECT_EQ(readFile(), "1;x\n4;x\n");
}

TEST_F(ProfilerList, SaveRewritesInOrderAndCutsTheOldRest)
{
    writeFile("9;zeta;a long field that is dropped on saving\n2;b\xE2\x82\xAC\n");
    CProfilerList list(path.c_str());
    ASSERT_EQ(list.open(0), nullptr);
    EXPECT_EQ(list.getId("new"), 10);
    ASSERT_EQ(list.save(), nullptr);
    EXPECT_EQ(readFile(), "2;b\xE2\x82\xAC\n9;zeta\n10;new\n");

    // The held file went to the first save.
    EXPECT_EQ(test::messageOf(list.save()), "Unable to inherit file - file not open.");
}

TEST_F(ProfilerList, WithoutHoldingTheFileSaveRewritesIt)
{
    writeFile("4;old;extra text\n");
    CProfilerList list(path.c_str());
    ASSERT_EQ(list.open(-1), nullptr);
    ASSERT_EQ(list.save(), nullptr);
    EXPECT_EQ(readFile(), "4;old\n");
}

TEST_F(ProfilerList, LockHeldByAnotherProcessIsReported)
{
    CProfilerList holder(path.c_str());
    ASSERT_EQ(holder.open(0), nullptr);

    const pid_t child = fork();
    if (child == 0) {
        CProfilerList other(path.c_str());
        const bool refused = test::messageOf(other.open(0)) == "File was not locked.";
        std::_Exit(refused ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

} // namespace
