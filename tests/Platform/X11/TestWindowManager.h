#pragma once

#include <filesystem>
#include <string>

#include <sys/types.h>

namespace zel::test {

// A window manager on a private X server: openbox, with a configuration and a home of its
// own, stopped with the object (and with the test process, should that die first).
class CTestWindowManager {
public:
    // Starts it on the display and waits until it manages the screen; check started()
    // (why() says what went wrong).
    explicit CTestWindowManager(const char* display);
    ~CTestWindowManager();
    CTestWindowManager(const CTestWindowManager&) = delete;
    CTestWindowManager& operator=(const CTestWindowManager&) = delete;

    bool started() const noexcept { return failure.empty(); }
    const std::string& why() const noexcept { return failure; }

private:
    pid_t child = -1;
    std::filesystem::path home;
    std::string failure;
};

} // namespace zel::test
