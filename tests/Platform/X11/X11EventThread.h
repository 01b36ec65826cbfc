#pragma once

#include <xcb/xcb.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace zel::test {

// A test client's connection read on a thread of its own, as a host or a window manager reads
// its own: each event goes to the handler, on that thread, until the object goes.
class CX11EventThread {
public:
    using CHandler = std::function<void(const xcb_generic_event_t&)>;

    // Starts reading the connection (one on the screen of `root`), which the caller keeps.
    CX11EventThread(xcb_connection_t* connection, xcb_window_t root, CHandler handler);
    ~CX11EventThread();
    CX11EventThread(const CX11EventThread&) = delete;
    CX11EventThread& operator=(const CX11EventThread&) = delete;

    // Returns once every event the server sent before the call has been handled, or at once when
    // the server is gone; a test failure naming `who` when the thread does not get there.
    void catchUp(const char* who);

private:
    void run();

    xcb_connection_t* conn;
    xcb_window_t markerWindow; // its own, which the markers of catchUp() are sent to
    CHandler handler;
    int stopFd;
    std::mutex mutex; // guards what follows, shared with the thread
    std::condition_variable markerSeen;
    std::uint32_t markersSent = 0;
    std::uint32_t markersHandled = 0;
    bool serverLost = false; // the thread has seen the connection break
    std::thread thread;
};

} // namespace zel::test
