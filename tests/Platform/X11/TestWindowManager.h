#pragma once

#include <gtest/gtest.h>
#include <xcb/xcb.h>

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

    // A round trip through the window manager: it has handled every event the server made
    // before the call (the user's input, once the user's connection is synced, and the
    // requests of a client whose connection is), and the server has done what it asked then.
    [[nodiscard]] ::testing::AssertionResult roundTrip();

private:
    pid_t child = -1;
    // Our own connection and unmapped window, whose frame extents the manager is asked for:
    // it answers in the order of its events.
    xcb_connection_t* conn = nullptr;
    xcb_window_t asker = 0;
    xcb_atom_t requestExtents = 0;
    xcb_atom_t frameExtents = 0;
    std::filesystem::path home;
    std::string failure;
};

} // namespace zel::test
