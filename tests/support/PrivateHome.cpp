// Every test program runs with a home and configuration folder of its own, made before its
// first test: what the editor and the instances store (the size, the colours, window places)
// never reaches the user's folders, nor a program running beside it. The folders the tests
// make for their own files (support/TestFolder.h) lie there too.
//
// The folder goes once the program has ended, however it ends: by returning from main, by a
// crash, by a kill at a time-out or by the _exit of a death test. Exit handlers cannot promise
// that (and would run before the library's own, which still store settings), so a process of
// the program's own removes it: it waits for the end of a pipe that only the program and the
// children it forks hold open. A forked child thus never takes its parent's folder, and a
// program started anew from this one (a death test's own run) finds the folder in its
// environment and uses it instead of making one.
#include "support/TestFolder.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

namespace zel::test {
namespace {

constexpr const char* kFolderVariable = "ZEL_TEST_HOME";

// The remover: a session of its own and no descriptor but the pipe's reading end, so that
// neither the test runner (which reads the program's output to its end) nor a terminal's
// interrupt waits for it or stops it.
[[noreturn]] void removeOnceTheProgramHasEnded(int readingEnd, const char* folder)
{
    setsid();
    const int nothing = open("/dev/null", O_RDWR);
    for (int standard = 0; standard < 3; ++standard)
        dup2(nothing, standard);
    close_range(3, unsigned(readingEnd) - 1, 0);
    close_range(unsigned(readingEnd) + 1, ~0u, 0);
    char byte;
    while (read(readingEnd, &byte, 1) < 0 && errno == EINTR) {
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    _exit(0);
}

const bool privateHomeMade = [] {
    if (const char* inherited = std::getenv(kFolderVariable)) {
        std::error_code ignored;
        if (std::filesystem::is_directory(inherited, ignored))
            return true;
    }
    char pattern[] = "/tmp/zel-test-home-XXXXXX";
    int ends[2];
    if (!mkdtemp(pattern) || pipe2(ends, O_CLOEXEC) != 0)
        std::abort();
    setenv(kFolderVariable, pattern, 1);
    setenv("XDG_CONFIG_HOME", (std::string(pattern) + "/config").c_str(), 1);
    setenv("HOME", (std::string(pattern) + "/home").c_str(), 1);
    // Forked twice, so that the remover is nobody's child in this program.
    const pid_t middle = fork();
    if (middle < 0)
        std::abort();
    if (middle == 0) {
        if (fork() == 0) {
            close(ends[1]);
            removeOnceTheProgramHasEnded(ends[0], pattern);
        }
        _exit(0);
    }
    while (waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
    }
    // The writing end stays open for the program's life; programs it runs do not get it.
    close(ends[0]);
    return true;
}();

} // namespace

std::string makeTestFolder(const char* prefix)
{
    const std::string folders = std::string(std::getenv(kFolderVariable)) + "/tmp/";
    std::error_code ignored;
    std::filesystem::create_directories(folders, ignored);
    std::string pattern = folders + prefix + "-XXXXXX";
    if (!privateHomeMade || !mkdtemp(pattern.data()))
        std::abort();
    return pattern;
}

} // namespace zel::test
