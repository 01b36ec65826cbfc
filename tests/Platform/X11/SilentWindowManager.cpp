#include "SilentWindowManager.h"

#include "support/Waiting.h"

#include <sys/eventfd.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace zel::test {
namespace {

xcb_atom_t internedAtom(xcb_connection_t* conn, const char* name)
{
    xcb_intern_atom_reply_t* reply
        = xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_NONE);
    std::free(reply);
    return found;
}

} // namespace

CSilentWindowManager::CSilentWindowManager(const char* display) : stopFd(::eventfd(0, EFD_CLOEXEC))
{
    conn = xcb_connect(display, nullptr);
    if (xcb_connection_has_error(conn)) {
        failure = "no connection to the display";
        return;
    }
    root = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;
    requestExtents = internedAtom(conn, "_NET_REQUEST_FRAME_EXTENTS");
    frameExtents = internedAtom(conn, "_NET_FRAME_EXTENTS");
    marker = internedAtom(conn, "ZEL_SILENT_WM_MARKER");
    // Only one client may redirect the root's children: the one window manager.
    const std::uint32_t redirect[] = { XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY };
    if (xcb_generic_error_t* refused
        = xcb_request_check(conn, xcb_change_window_attributes_checked(conn, root, XCB_CW_EVENT_MASK, redirect))) {
        std::free(refused);
        failure = "another window manager runs";
        return;
    }
    own = xcb_generate_id(conn);
    xcb_create_window(conn, 0, own, root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0,
                      nullptr);
    xcb_set_selection_owner(conn, own, internedAtom(conn, "WM_S0"), XCB_CURRENT_TIME);
    const xcb_atom_t check = internedAtom(conn, "_NET_SUPPORTING_WM_CHECK");
    for (const xcb_window_t window : { root, own })
        xcb_change_property(conn, XCB_PROP_MODE_REPLACE, window, check, XCB_ATOM_WINDOW, 32, 1, &own);
    const xcb_atom_t supported[] = { requestExtents, frameExtents };
    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, root, internedAtom(conn, "_NET_SUPPORTED"), XCB_ATOM_ATOM, 32, 2,
                        supported);
    std::free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
    thread = std::thread([this] { run(); });
}

CSilentWindowManager::~CSilentWindowManager()
{
    if (thread.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(stopFd, &one, sizeof one);
        thread.join();
    }
    ::close(stopFd);
    // Its selection and its hold on the root's children go with the connection.
    if (conn)
        xcb_disconnect(conn);
}

std::vector<xcb_window_t> CSilentWindowManager::unansweredRequests()
{
    catchUp();
    std::lock_guard hold(mutex);
    return unanswered;
}

void CSilentWindowManager::answerRequests(std::uint32_t left, std::uint32_t right, std::uint32_t top,
                                          std::uint32_t bottom)
{
    std::vector<xcb_window_t> asked;
    {
        std::lock_guard hold(mutex);
        asked.swap(unanswered);
    }
    const std::uint32_t edges[] = { left, right, top, bottom };
    for (const xcb_window_t window : asked)
        xcb_change_property(conn, XCB_PROP_MODE_REPLACE, window, frameExtents, XCB_ATOM_CARDINAL, 32, 4, edges);
    std::free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
}

void CSilentWindowManager::catchUp()
{
    std::unique_lock hold(mutex);
    const std::uint32_t sent = ++markersSent;
    hold.unlock();
    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = own;
    message.type = marker;
    message.data.data32[0] = sent;
    xcb_send_event(conn, 0, own, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    xcb_flush(conn);
    hold.lock();
    EXPECT_TRUE(markerSeen.wait_for(hold, kWaitDeadline, [&] { return markersHandled >= sent; }))
        << "the window manager does not answer";
}

void CSilentWindowManager::run()
{
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(conn)) {
            handle(*event);
            std::free(event);
        }
        // Events read by the test's own round trips on this connection wake nothing: a short
        // wait looks at them again.
        pollfd fds[] = { { xcb_get_file_descriptor(conn), POLLIN, 0 }, { stopFd, POLLIN, 0 } };
        ::poll(fds, 2, 20);
        if (fds[1].revents || xcb_connection_has_error(conn))
            return;
    }
}

void CSilentWindowManager::handle(const xcb_generic_event_t& event)
{
    switch (event.response_type & 0x7F) {
    case XCB_MAP_REQUEST:
        xcb_map_window(conn, reinterpret_cast<const xcb_map_request_event_t&>(event).window);
        xcb_flush(conn);
        return;
    case XCB_CONFIGURE_REQUEST: {
        // As asked: the values come in the order of their bits.
        const auto& request = reinterpret_cast<const xcb_configure_request_event_t&>(event);
        std::uint32_t values[7];
        int count = 0;
        const std::uint32_t given[] = { std::uint32_t(request.x), std::uint32_t(request.y),   request.width,
                                        request.height,           request.border_width,       request.sibling,
                                        request.stack_mode };
        for (int bit = 0; bit < 7; ++bit) {
            if (request.value_mask & (1u << bit))
                values[count++] = given[bit];
        }
        xcb_configure_window(conn, request.window, request.value_mask, values);
        xcb_flush(conn);
        return;
    }
    case XCB_CLIENT_MESSAGE: {
        const auto& message = reinterpret_cast<const xcb_client_message_event_t&>(event);
        std::lock_guard hold(mutex);
        if (message.type == marker) {
            markersHandled = message.data.data32[0];
            markerSeen.notify_all();
        } else if (message.type == requestExtents
                   && std::find(unanswered.begin(), unanswered.end(), message.window) == unanswered.end()) {
            unanswered.push_back(message.window);
        }
        return;
    }
    default: return;
    }
}

} // namespace zel::test
