#pragma once

#include <xcb/xcb.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zel::test {

// A window manager that lists _NET_REQUEST_FRAME_EXTENTS among what it supports but answers a
// request for a window's frame only when told, as a slow, busy or not quite compliant one does:
// it takes the screen, maps the windows that ask to be mapped and moves them as they ask, without
// a frame of its own, on a connection and a thread of its own.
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
    // Tells each of them the frame (_NET_FRAME_EXTENTS) it puts around them: left, right, top,
    // bottom.
    void answerRequests(std::uint32_t left, std::uint32_t right, std::uint32_t top, std::uint32_t bottom);

private:
    void run();
    void handle(const xcb_generic_event_t& event);
    // Every event the server sent before the call has been handled.
    void catchUp();

    xcb_connection_t* conn = nullptr;
    xcb_window_t root = 0;
    xcb_window_t own = 0; // its window: the selection's owner and its check window
    xcb_atom_t requestExtents = 0;
    xcb_atom_t frameExtents = 0;
    xcb_atom_t marker = 0;
    int stopFd = -1;
    std::string failure;
    std::mutex mutex; // guards what follows, shared with the thread
    std::condition_variable markerSeen;
    std::uint32_t markersSent = 0;
    std::uint32_t markersHandled = 0;
    std::vector<xcb_window_t> unanswered;
    std::thread thread;
};

} // namespace zel::test
