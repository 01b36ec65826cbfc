#include "Core/Log.h"

#include "Core/Error.h"
#include "support/Conversions.h"
#include "support/LogCapture.h"
#include "support/TestFolder.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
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

// The user's log of a made-up product in the test's settings folder, with standard error
// caught in a file for the fixture's life.
class UserLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        openUserLog("Maker", "Group Folder", "Product");
        path = zel::test::str(userLogFilePath());
        ASSERT_NE(std::getenv("XDG_CONFIG_HOME"), nullptr);
        ASSERT_EQ(path, std::string(std::getenv("XDG_CONFIG_HOME")) + "/Maker/Group Folder/Product/Product.log");
        std::filesystem::remove_all(std::filesystem::path(path).parent_path());
        std::fflush(stderr);
        savedStandardError = dup(STDERR_FILENO);
        caught = folder.file("stderr");
        const int fd = open(caught.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, STDERR_FILENO);
        close(fd);
    }
    void TearDown() override
    {
        dup2(savedStandardError, STDERR_FILENO);
        close(savedStandardError);
        openUserLog(nullptr, nullptr, nullptr);
        std::filesystem::remove_all(std::filesystem::path(path).parent_path());
    }

    static std::vector<std::string> linesOf(const std::string& file)
    {
        std::vector<std::string> lines;
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    std::vector<std::string> standardError() const { return linesOf(caught); }

    std::string path;
    const zel::test::CTestFolder folder { "zel-stderr" };
    std::filesystem::path caught;
    int savedStandardError = -1;
};

TEST_F(UserLog, ProblemLinesAndErrorsReachTheFileAndStandardErrorOtherLinesDoNot)
{
    test::CLogCapture console;
    logLine("progress", true);
    logFormatted("init time: %d", 1);
    EXPECT_FALSE(std::filesystem::exists(path)) << "a clean run leaves no file";
    EXPECT_TRUE(standardError().empty());

    logProblemFormatted("it failed: %s", "why");
    CError* error = addError(nullptr, "File.cpp", 12, CString("ctx"), CString("@zelstr_Key The message."));
    showErrorMessage("The file could not be read; nothing changed.", error);

    const std::vector<std::string> lines = linesOf(path);
    ASSERT_EQ(lines.size(), 4u);
    const std::regex dated(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d (.*))");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(lines[0], match, dated)) << lines[0];
    EXPECT_EQ(match[1], "it failed: why");
    ASSERT_TRUE(std::regex_match(lines[1], match, dated)) << lines[1];
    EXPECT_EQ(match[1], "The file could not be read; nothing changed.");
    EXPECT_EQ(standardError(), (std::vector<std::string> { "Product: it failed: why",
                                                           "Product: The file could not be read; nothing changed.",
                                                           "Product: The message.", "Product: File.cpp( 12 ) // ctx" }));
    EXPECT_EQ(console.count("it failed: why"), 1) << "the console gets problem lines too";

    openUserLog(nullptr, nullptr, nullptr);
    EXPECT_TRUE(userLogFilePath().isEmpty());
    logProblem("closed");
    EXPECT_EQ(linesOf(path).size(), 4u);
    EXPECT_EQ(standardError().size(), 4u);
}

TEST_F(UserLog, AFullFileMovesAsideAndANewOneStarts)
{
    logProblem("first");
    std::filesystem::resize_file(path, kUserLogFileLimit);
    logProblem("second");
    logProblem("third");
    EXPECT_EQ(std::filesystem::file_size(path + ".1"), std::uintmax_t(kUserLogFileLimit));
    const std::vector<std::string> lines = linesOf(path);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].ends_with(" second"));
    EXPECT_TRUE(lines[1].ends_with(" third"));
}

// The file stays below the limit: a line that would take it there moves it aside first.
TEST_F(UserLog, ALineThatWouldReachTheLimitGoesToANewFile)
{
    const std::uintmax_t lineBytes = std::string("2024-01-01 00:00:00 line\n").size();
    const struct {
        std::uintmax_t before;
        bool movedAside;
    } cases[] = { { kUserLogFileLimit - lineBytes - 1, false }, { kUserLogFileLimit - lineBytes, true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.before << " bytes before");
        std::filesystem::remove(path + ".1");
        logProblem("first");
        std::filesystem::resize_file(path, c.before);
        logProblem("line");
        if (c.movedAside) {
            EXPECT_EQ(std::filesystem::file_size(path + ".1"), c.before);
            EXPECT_EQ(std::filesystem::file_size(path), lineBytes);
        } else {
            EXPECT_FALSE(std::filesystem::exists(path + ".1"));
            EXPECT_EQ(std::filesystem::file_size(path), std::uintmax_t(kUserLogFileLimit - 1));
        }
        std::filesystem::remove(path);
    }
}

// The file is locked while a line goes in or the file moves aside, and a line waits for the
// lock: here the test holds it, as another process of the product would (a lock of another
// opening of the file holds off this one as another process's does), and moves the full file
// aside meanwhile. The waiting line goes to the new file, not into the one moved aside.
TEST_F(UserLog, ALineWaitsWhileAnotherHolderOfTheFileMovesItAside)
{
    logProblem("first");
    const int held = open(path.c_str(), O_RDWR);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    std::atomic<bool> written { false };
    std::thread writer([&] {
        logProblem("second");
        written.store(true);
    });
    // The writer has the file open (and waits for the lock), or has written without waiting.
    const auto openings = [&] {
        int n = 0;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code error;
            n += std::filesystem::read_symlink(entry.path(), error) == path ? 1 : 0;
        }
        return n;
    };
    EXPECT_TRUE(test::pollUntil("the writer's opening of the file", [&] { return openings() > 1 || written.load(); }));
    std::filesystem::rename(path, path + ".1");
    std::ofstream(path) << "from another process\n";
    flock(held, LOCK_UN);
    close(held);
    writer.join();
    EXPECT_EQ(linesOf(path + ".1").size(), 1u) << "nothing went into the file moved aside";
    const std::vector<std::string> lines = linesOf(path);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[1].ends_with(" second"));
}

// A log the disk has no room for, as a full disk (a device that is always full) and as a
// file size limit (which binds every user): the user reads on standard error, once, that the
// log cannot be written and why, and the lines go on there; no empty or half-written log stays;
// once a line goes in again, the next failure is said again.
TEST_F(UserLog, ALogThatCannotBeWrittenIsSaidOnceAndLeavesNoFileBehind)
{
    const std::string cannot = "Product: The log file '" + path + "' cannot be written: ";
    const std::string until = ". Until it can, problems go to standard error only.";
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::filesystem::create_symlink("/dev/full", path);
    logProblem("first");
    logProblem("second");
    EXPECT_EQ(standardError(), (std::vector<std::string> { "Product: first", cannot + "the disk is full" + until,
                                                           "Product: second" }));
    EXPECT_TRUE(std::filesystem::is_symlink(path)) << "what stood in the log's place stays";
    std::filesystem::remove(path);

    // Standard error goes through a pipe meanwhile, which no file size limit binds.
    const auto underSizeLimit = [&](rlim_t bytes, const char* line) {
        int pipeEnds[2];
        EXPECT_EQ(pipe(pipeEnds), 0);
        const int caughtFile = dup(STDERR_FILENO);
        dup2(pipeEnds[1], STDERR_FILENO);
        void (*previousHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
        rlimit previous {};
        ::getrlimit(RLIMIT_FSIZE, &previous);
        rlimit limited = previous;
        limited.rlim_cur = bytes;
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
        logProblem(line);
        ::setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
        dup2(caughtFile, STDERR_FILENO);
        close(caughtFile);
        close(pipeEnds[1]);
        std::string said(4096, 0);
        const ssize_t n = read(pipeEnds[0], said.data(), said.size());
        close(pipeEnds[0]);
        said.resize(n > 0 ? std::size_t(n) : 0);
        return said;
    };
    const std::string tooLarge = cannot + "the file is larger than the system allows" + until + "\n";
    EXPECT_EQ(underSizeLimit(0, "third"), "Product: third\n") << "no line went in since it was said";
    EXPECT_FALSE(std::filesystem::exists(path)) << "a log left empty is removed";
    logProblem("fourth");
    const std::uintmax_t size = std::filesystem::file_size(path);
    EXPECT_EQ(underSizeLimit(size + 5, "fifth"), "Product: fifth\n" + tooLarge) << "said again after a line went in";
    EXPECT_EQ(std::filesystem::file_size(path), size) << "the line cut short is taken out again";
    const std::vector<std::string> logged = linesOf(path);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_TRUE(logged[0].ends_with(" fourth")) << logged[0];
    EXPECT_EQ(standardError().back(), "Product: fourth");
}

// A thread that may not touch files holds its problem lines (they reach the console at once);
// the next problem line of another thread, or writeHeldProblemLines, writes them in order.
// Lines beyond what is held are counted, and the count is written.
TEST_F(UserLog, AThreadThatMayNotTouchFilesHoldsItsLinesForAnotherToWrite)
{
    test::CLogCapture console;
    std::thread([] {
        const CNoFileLogScope audioThread;
        logProblem("from the audio thread");
        {
            const CNoFileLogScope nested;
        }
        logProblem("again");
        writeHeldProblemLines();
    }).join();
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(standardError().empty());
    EXPECT_EQ(console.count("from the audio thread"), 1);

    writeHeldProblemLines();
    EXPECT_EQ(standardError(), (std::vector<std::string> { "Product: from the audio thread", "Product: again" }));
    EXPECT_EQ(linesOf(path).size(), 2u);

    std::thread([] {
        const CNoFileLogScope audioThread;
        for (int i = 0; i < kHeldProblemLines + 2; ++i)
            logProblem(("line " + std::to_string(i)).c_str());
    }).join();
    logProblem("later");
    std::vector<std::string> expected { "Product: from the audio thread", "Product: again" };
    for (int i = 0; i < kHeldProblemLines; ++i)
        expected.push_back("Product: line " + std::to_string(i));
    expected.push_back("Product: 2 problem lines of the audio thread were left out of this log: more came at once "
                       "than it holds for that thread.");
    expected.push_back("Product: later");
    EXPECT_EQ(standardError(), expected);
    EXPECT_EQ(linesOf(path).size(), expected.size());
}

// What an operation that failed as a whole met on its way is told after what it failed at: a
// group keeps the lines back and writes its lead first; one without a lead writes the lines as
// they came. A group inside another writes into it; lines beyond the room are counted.
TEST(ProblemGroup, TheLeadGoesBeforeTheLinesMetOnTheWay)
{
    test::CLogCapture log;
    {
        CProblemGroup opening;
        logProblem("Layout engine: no memory for variables.");
        {
            CProblemGroup inner;
            logProblem("A tile went unpainted.");
            inner.lead("A part of the window was not made.");
        }
        EXPECT_TRUE(log.lines().empty()) << "kept back while the group lives";
        CError* cause = addError(nullptr, "UI/Thing.cpp", 7, emptyString, "@k Unable to allocate 64 bytes.");
        leadErrors(opening, "The window \"Settings\" does not open: memory ran out while it was made.", *cause);
        destroyError(cause);
    }
    EXPECT_EQ(log.lines(), (std::vector<std::string> {
                               "The window \"Settings\" does not open: memory ran out while it was made.",
                               "Unable to allocate 64 bytes.", "UI/Thing.cpp( 7 )",
                               "Layout engine: no memory for variables.", "A part of the window was not made.",
                               "A tile went unpainted." }));

    log.clear();
    {
        CProblemGroup opened;
        logProblem("first");
        logProblem("second");
    }
    EXPECT_EQ(log.lines(), (std::vector<std::string> { "first", "second" })) << "no lead: as they came";

    log.clear();
    {
        CProblemGroup flooded;
        for (int i = 0; i < CProblemGroup::kGroupLines + 5; ++i)
            logProblem(("met " + std::to_string(i)).c_str());
        flooded.lead("It failed.");
    }
    const std::vector<std::string> lines = log.lines();
    ASSERT_EQ(lines.size(), std::size_t(CProblemGroup::kGroupLines) + 1);
    EXPECT_EQ(lines.front(), "It failed.") << "the lead keeps its room";
    EXPECT_EQ(lines[1], "met 0");
    EXPECT_EQ(lines.back(), "6 more lines of detail of this problem were left out.");
    logProblem("after");
    EXPECT_EQ(log.lines().back(), "after") << "no group open: written at once";
}

} // namespace
