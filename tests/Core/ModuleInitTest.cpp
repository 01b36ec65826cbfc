// The library's life in a host: a shared object built like the plug-in is loaded from a fake
// bundle with its settings folder beside it, while the user's folders point into a temporary
// tree, and unloaded again. The module appends its log lines to a file the test reads.

#include "support/TestFolder.h"
#include "support/Conversions.h"
#include "support/EnvironmentGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;
using Bytes = std::vector<unsigned char>;

Lines readLines(const fs::path& file)
{
    Lines lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

Bytes readBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

using zel::test::u32At;

template <typename Function>
Function* symbol(void* module, const char* name)
{
    return reinterpret_cast<Function*>(dlsym(module, name));
}

// Location entries of a logged error name a source file and a line: "Core/File.cpp( 12 )".
bool isErrorLine(const std::string& line)
{
    return line.find(".cpp( ") != std::string::npos || line.find(".h( ") != std::string::npos;
}

TEST(ModuleInit, LoadStartsTheLibraryAndUnloadFinalisesItBeforeTheTeardown)
{
    const fs::path root = zel::test::makeTestFolder("zel-module");
    const fs::path bundle = root / "plugins";
    const fs::path library = bundle / "Plinkar.vst3" / "Contents" / "x86_64-linux" / "Plinkar.so";
    const fs::path settings = bundle / "Zelmora Settings";
    const fs::path log = root / "module.log";
    fs::create_directories(library.parent_path());
    fs::create_directories(settings);
    fs::copy_file(ZEL_TEST_MODULE, library);

    zel::test::CEnvironmentGuard environment;
    environment.set("HOME", (root / "home").string());
    environment.set("XDG_CONFIG_HOME", (root / "config").string());
    environment.set("ZEL_TEST_MODULE_LOG", log.string());

    void* module = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();

    const Lines startLines = readLines(log);
    ASSERT_GE(startLines.size(), 2u);
    EXPECT_EQ(startLines.front(), "Initializing application...");
    EXPECT_EQ(startLines.back().rfind("loadXMLData \"SharedData.xml\" init time: ", 0), 0u) << startLines.back();
    for (const std::string& line : startLines)
        EXPECT_FALSE(isErrorLine(line)) << line;
    EXPECT_EQ(symbol<int()>(module, "zelModuleIsRunning")(), 1);

    char text[256];
    symbol<void(char*, int)>(module, "zelModuleBundleFolder")(text, sizeof text);
    EXPECT_EQ(std::string(text), bundle.string() + "/");

    auto readString = symbol<void(const char*, const char*, const char*, char*, int)>(module, "zelModuleReadString");
    readString("local", "uicolor-name", "none", text, sizeof text);
    EXPECT_EQ(std::string(text), "Gray") << "the embedded default";

    symbol<void(const char*, const char*, const char*)>(module, "zelModuleWriteString")("global", "greeting", "hello");
    readString("global", "greeting", "none", text, sizeof text);
    EXPECT_EQ(std::string(text), "hello");

    symbol<void()>(module, "zelModuleCountBenchCall")();
    ASSERT_EQ(dlclose(module), 0);

    // A write still on its way when the library goes is stored before it goes.
    EXPECT_FALSE(fs::exists(root / "config" / "Zelmora" / "greeting")) << "the settings folder takes the writes";
    const Bytes file = readBytes(settings / "greeting");
    ASSERT_GT(file.size(), 12u);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "dstr");
    EXPECT_EQ(u32At(file, 4), 9u);
    EXPECT_EQ(u32At(file, 8), adler32(1, file.data() + 4, 4));
    Bytes raw(9);
    uLongf rawSize = 9;
    ASSERT_EQ(uncompress(raw.data(), &rawSize, file.data() + 12, uLong(file.size() - 12)), Z_OK);
    EXPECT_EQ(raw, (Bytes { 5, 0, 0, 0, 'h', 'e', 'l', 'l', 'o' }));

    const Lines allLines = readLines(log);
    const Lines endLines(allLines.begin() + std::ptrdiff_t(startLines.size()), allLines.end());
    ASSERT_EQ(endLines.size(), 2u);
    EXPECT_EQ(endLines[0], "Finalizing application...");
    EXPECT_EQ(endLines[1].rfind("BENCH 0: ", 0), 0u) << "the timers report after the trees are gone: " << endLines[1];

    fs::remove_all(root);
}

// The first problem line of a start: what failed for the user and what the plug-in did; the
// code's messages and the locations come after it.
bool isStartProblem(const std::string& line)
{
    static const char* const kStartProblems[] = {
        "The plug-in could not load its shared data at its start",
        "The plug-in could not start; ",
        "Parts of the plug-in could not be registered at its start; ",
    };
    for (const char* start : kStartProblems)
        if (line.rfind(start, 0) == 0)
            return true;
    return false;
}

// Memory that runs out in a start, at allocations spread over it (alone, and with every later
// one, as when the heap is exhausted): the user's log says first, in the user's words, what
// failed and what the plug-in did, and with memory back the host's next request (here an
// instance's root) finds the shared data the start could not load.
TEST(ModuleInit, AStartThatRunsOutOfMemoryIsToldInTheUsersWordsAndMendedByTheNextInstance)
{
    const fs::path root = zel::test::makeTestFolder("zel-module");
    const fs::path library = root / "Plinkar.vst3" / "Contents" / "x86_64-linux" / "Plinkar.so";
    const fs::path userLog = root / "config" / "Zelmora" / "Audio Plug-Ins" / "Plinkar" / "Plinkar.log";
    fs::create_directories(library.parent_path());
    fs::copy_file(ZEL_TEST_MODULE, library);
    zel::test::CEnvironmentGuard environment;
    environment.set("HOME", (root / "home").string());
    environment.set("XDG_CONFIG_HOME", (root / "config").string());

    void* module = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    const std::uint64_t count = symbol<std::uint64_t()>(module, "zelModuleStartAllocations")();
    ASSERT_EQ(dlclose(module), 0);
    ASSERT_GT(count, 100u);
    EXPECT_FALSE(fs::exists(userLog)) << "a start with memory writes nothing";

    constexpr std::uint64_t kPoints = 24;
    for (const char* plan : { "", "+" }) {
        for (std::uint64_t k = 0; k <= kPoints; ++k) {
            const std::string failing = std::to_string(k * (count - 1) / kPoints) + plan;
            SCOPED_TRACE("allocation " + failing);
            environment.set("ZEL_TEST_FAIL_ALLOCATION", failing);
            fs::remove(userLog);
            module = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
            ASSERT_NE(module, nullptr) << dlerror();
            Lines lines = readLines(userLog);
            for (std::string& line : lines)
                line.erase(0, std::string("2026-01-01 00:00:00 ").size());
            if (!lines.empty()) {
                EXPECT_TRUE(isStartProblem(lines.front())) << lines.front();
            }
            const bool started = std::none_of(lines.begin(), lines.end(), [](const std::string& line) {
                return line.rfind("The plug-in could not start; ", 0) == 0;
            });
            EXPECT_EQ(symbol<int()>(module, "zelModuleMakeRoot")(), started ? 1 : 0);
            EXPECT_EQ(symbol<int()>(module, "zelModuleIsRunning")(), started ? 1 : 0)
                << "memory back, the instance loads the shared data";
            ASSERT_EQ(dlclose(module), 0);
        }
    }
    fs::remove_all(root);
}

// A process that ends with the library loaded stores what was written too. The process is a
// fresh copy of this program, which does the writing before any test runs.
TEST(ModuleInit, ProcessExitStoresWhatWasWritten)
{
    const fs::path root = zel::test::makeTestFolder("zel-module");
    const fs::path library = root / "Plinkar.vst3" / "Contents" / "x86_64-linux" / "Plinkar.so";
    fs::create_directories(library.parent_path());
    fs::copy_file(ZEL_TEST_MODULE, library);
    zel::test::CEnvironmentGuard environment;
    environment.set("HOME", (root / "home").string());
    environment.set("XDG_CONFIG_HOME", (root / "config").string());
    environment.set("ZEL_TEST_MODULE_LOG", (root / "module.log").string());
    environment.set("ZEL_TEST_WRITE_AND_EXIT", library.string());

    char program[] = "/proc/self/exe";
    char* const arguments[] = { program, nullptr };
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, program, nullptr, nullptr, arguments, environ), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(fs::exists(root / "config" / "Zelmora" / "Audio Plug-Ins" / "Plinkar" / "last"));
    fs::remove_all(root);
}

// The writing of ProcessExitStoresWhatWasWritten, in the process it starts: loads the module,
// writes and ends the process with the module still loaded.
[[gnu::constructor(102)]] void writeAndExitWhenAsked()
{
    const char* library = std::getenv("ZEL_TEST_WRITE_AND_EXIT");
    if (!library)
        return;
    void* module = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (!module)
        _exit(2);
    symbol<void(const char*, const char*, const char*)>(module, "zelModuleWriteString")("local", "last", "words");
    std::exit(0);
}

} // namespace
