#pragma once

#include "X11EventThread.h"

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zel::test {

// A window manager that lists _NET_REQUEST_FRAME_EXTENTS among what it supports but answers a
// request for a window's frame only when told, as a slow, busy or not quite compliant one does:
// it takes the screen, maps the windows that ask to be mapped and moves them as they ask, without
// a frame of its own, on a connection and a thread of its own. It clocks how long a window that
// asked for its frame took to ask to be mapped: a window that waits for the answer loses its
// time there.
class CSilentWindowManager {
public:
    // Takes the screen on the display; check started() (why() says what went wrong).
    explicit CSilentWindowManager(const char* display);
    ~CSilentWindowManager();
    CSilentWindowManager(const CSilentWindowManager&) = delete;
    CSilentWindowManager& operator=(const CSilentWindowManager&) = delete;

    bool started() const noexcept { return failure.empty(); }
    const std::string& why() const noexcept { return failure; }

    // The windows whose frame was asked for and not told yet, once every event the server sent
    // before the call has been handled.
    std::vector<xcb_window_t> unansweredRequests();
    // How long after asking for its frame the window asked to be mapped, once every event the
    // server sent before the call has been handled; none until it has asked for both.
    std::optional<std::chrono::steady_clock::duration> mappedAfterFrameRequest(xcb_window_t window);
    // Tells each of them the frame (_NET_FRAME_EXTENTS) it puts around them: left, right, top,
    // bottom.
    void answerRequests(std::uint32_t left, std::uint32_t right, std::uint32_t top, std::uint32_t bottom);

private:
    void handle(const xcb_generic_event_t& event);

    xcb_connection_t* conn = nullptr;
    xcb_atom_t requestExtents = 0;
    xcb_atom_t frameExtents = 0;
    std::string failure;
    std::mutex mutex; // guards what follows, shared with the thread
    std::vector<xcb_window_t> unanswered;
    std::map<xcb_window_t, std::chrono::steady_clock::time_point> frameRequested; // the first request of each
    std::map<xcb_window_t, std::chrono::steady_clock::duration> mappedAfter;
    std::unique_ptr<CX11EventThread> events; // once it has taken the screen
};

} // namespace zel::test
