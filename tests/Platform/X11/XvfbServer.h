#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

namespace zel::test {

// Whether the program can be found on PATH.
bool isOnPath(const char* program);

// Starts a program found on PATH that ends with the test process, however that ends, with
// its output and errors discarded; `environment` replaces the test's when not empty, and
// `inheritedFd` (if not -1) stays open in it. The child's pid, or -1.
pid_t startTiedProgram(std::vector<std::string> args, std::vector<std::string> environment = {},
                       int inheritedFd = -1);

// A private X server for one test: Xvfb on a display number it picks itself, stopped with
// the object (and with the test process, should that die first).
class CXvfbServer {
public:
    // Starts Xvfb with one screen of the given size and depth and any further arguments;
    // check started() (why() says what went wrong).
    explicit CXvfbServer(const char* screen = "1024x768x24", std::vector<std::string> extra = {});
    ~CXvfbServer();
    CXvfbServer(const CXvfbServer&) = delete;
    CXvfbServer& operator=(const CXvfbServer&) = delete;

    bool started() const noexcept { return !display.empty(); }
    const std::string& why() const noexcept { return failure; }
    // ":N"
    const char* name() const noexcept { return display.c_str(); }
    // The CPU seconds the server's process has taken so far (user and system), 0 when it
    // has not started: benchmarks count the server's share of the editor's work.
    double cpuSeconds() const;

    // Whether the Xvfb program can be found on PATH.
    static bool available();

private:
    pid_t child = -1;
    std::string display;
    std::string failure;
};

} // namespace zel::test
