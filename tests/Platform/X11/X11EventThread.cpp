#include "X11EventThread.h"

#include <gtest/gtest.h>

#include <sys/eventfd.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <utility>

namespace zel::test {
namespace {

// A window no one sees, which only messages reach.
xcb_window_t unmappedWindow(xcb_connection_t* conn, xcb_window_t root)
{
    const xcb_window_t window = xcb_generate_id(conn);
    xcb_create_window(conn, 0, window, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0,
                      nullptr);
    return window;
}

bool isMarker(const xcb_generic_event_t& event, xcb_window_t markerWindow)
{
    return (event.response_type & 0x7F) == XCB_CLIENT_MESSAGE
        && reinterpret_cast<const xcb_client_message_event_t&>(event).window == markerWindow;
}

} // namespace

CX11EventThread::CX11EventThread(xcb_connection_t* connection, xcb_window_t root, CHandler handler_)
    : conn(connection), markerWindow(unmappedWindow(connection, root)), handler(std::move(handler_)),
      stopFd(::eventfd(0, EFD_CLOEXEC)), thread([this] { run(); })
{
}

CX11EventThread::~CX11EventThread()
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(stopFd, &one, sizeof one);
    thread.join();
    ::close(stopFd);
}

void CX11EventThread::catchUp(const char* who)
{
    std::unique_lock hold(mutex);
    // Without its server nothing more comes.
    if (serverLost)
        return;
    const std::uint32_t marker = ++markersSent;
    hold.unlock();
    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = markerWindow;
    message.type = XCB_ATOM_STRING;
    message.data.data32[0] = marker;
    xcb_send_event(conn, 0, markerWindow, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    xcb_flush(conn);
    hold.lock();
    // A server lost before the marker reached it never sends it back: the thread, which reads
    // the connection, says so once it has seen the loss.
    EXPECT_TRUE(markerSeen.wait_for(hold, std::chrono::seconds(30),
                                    [&] { return markersHandled >= marker || serverLost; }))
        << who << " does not answer";
}

void CX11EventThread::run()
{
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(conn)) {
            if (isMarker(*event, markerWindow)) {
                std::lock_guard hold(mutex);
                markersHandled = reinterpret_cast<const xcb_client_message_event_t*>(event)->data.data32[0];
                markerSeen.notify_all();
            } else {
                handler(*event);
            }
            std::free(event);
        }
        // Events read by the test's own round trips on this connection wake nothing: a short
        // wait looks at them again.
        pollfd fds[] = { { xcb_get_file_descriptor(conn), POLLIN, 0 }, { stopFd, POLLIN, 0 } };
        ::poll(fds, 2, 20);
        if (fds[1].revents)
            return;
        if (xcb_connection_has_error(conn)) {
            std::lock_guard hold(mutex);
            serverLost = true;
            markerSeen.notify_all();
            return;
        }
    }
}

} // namespace zel::test
