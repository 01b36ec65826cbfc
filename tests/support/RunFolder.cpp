// Exit handlers cannot remove a run's folder however the program ends (and would run before the
// library's own, which still store settings), so a process of the program's own removes it: it
// waits for the end of a pipe that only the program and the children it forks hold open. A
// forked child thus never takes its parent's folder.
#include "support/RunFolder.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

namespace zel::test {
namespace {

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

} // namespace

std::string makeRunFolder(const char* prefix, const char* base)
{
    std::string folder = std::string(base) + prefix + "-XXXXXX";
    int ends[2];
    if (!mkdtemp(folder.data()) || pipe2(ends, O_CLOEXEC) != 0)
        std::abort();
    // Forked twice, so that the remover is nobody's child in this program.
    const pid_t middle = fork();
    if (middle < 0)
        std::abort();
    if (middle == 0) {
        if (fork() == 0) {
            close(ends[1]);
            removeOnceTheProgramHasEnded(ends[0], folder.c_str());
        }
        _exit(0);
    }
    while (waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
    }
    // The writing end stays open for the program's life; programs it runs do not get it.
    close(ends[0]);
    return folder;
}

} // namespace zel::test
