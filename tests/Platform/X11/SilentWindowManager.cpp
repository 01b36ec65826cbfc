#include "SilentWindowManager.h"

#include "X11TestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace zel::test {

CSilentWindowManager::CSilentWindowManager(const char* display)
{
    conn = xcb_connect(display, nullptr);
    if (xcb_connection_has_error(conn)) {
        failure = "no connection to the display";
        return;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;
    requestExtents = internAtom(conn, "_NET_REQUEST_FRAME_EXTENTS");
    frameExtents = internAtom(conn, "_NET_FRAME_EXTENTS");
    // Only one client may redirect the root's children: the one window manager.
    const std::uint32_t redirect[] = { XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY };
    if (xcb_generic_error_t* refused
        = xcb_request_check(conn, xcb_change_window_attributes_checked(conn, root, XCB_CW_EVENT_MASK, redirect))) {
        std::free(refused);
        failure = "another window manager runs";
        return;
    }
    // Its selection and the check window say that it runs, and what it supports.
    const xcb_window_t own = xcb_generate_id(conn);
    xcb_create_window(conn, 0, own, root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0,
                      nullptr);
    xcb_set_selection_owner(conn, own, internAtom(conn, "WM_S0"), XCB_CURRENT_TIME);
    const xcb_atom_t check = internAtom(conn, "_NET_SUPPORTING_WM_CHECK");
    for (const xcb_window_t window : { root, own })
        xcb_change_property(conn, XCB_PROP_MODE_REPLACE, window, check, XCB_ATOM_WINDOW, 32, 1, &own);
    const xcb_atom_t supported[] = { requestExtents, frameExtents };
    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, root, internAtom(conn, "_NET_SUPPORTED"), XCB_ATOM_ATOM, 32, 2,
                        supported);
    events = std::make_unique<CX11EventThread>(conn, root, [this](const xcb_generic_event_t& event) { handle(event); });
    events->catchUp("the window manager");
}

CSilentWindowManager::~CSilentWindowManager()
{
    events.reset();
    // Its selection and its hold on the root's children go with the connection.
    xcb_disconnect(conn);
}

std::vector<xcb_window_t> CSilentWindowManager::unansweredRequests()
{
    if (events)
        events->catchUp("the window manager");
    std::lock_guard hold(mutex);
    return unanswered;
}

std::optional<std::chrono::steady_clock::duration> CSilentWindowManager::mappedAfterFrameRequest(xcb_window_t window)
{
    if (events)
        events->catchUp("the window manager");
    std::lock_guard hold(mutex);
    const auto found = mappedAfter.find(window);
    return found == mappedAfter.end() ? std::nullopt : std::optional(found->second);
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

void CSilentWindowManager::handle(const xcb_generic_event_t& event)
{
    switch (event.response_type & 0x7F) {
    case XCB_MAP_REQUEST: {
        const auto now = std::chrono::steady_clock::now();
        const xcb_window_t window = reinterpret_cast<const xcb_map_request_event_t&>(event).window;
        xcb_map_window(conn, window);
        xcb_flush(conn);
        std::lock_guard hold(mutex);
        if (const auto asked = frameRequested.find(window); asked != frameRequested.end())
            mappedAfter.try_emplace(window, now - asked->second);
        return;
    }
    case XCB_CONFIGURE_REQUEST: {
        // As asked: the values come in the order of their bits.
        const auto& request = reinterpret_cast<const xcb_configure_request_event_t&>(event);
        const std::uint32_t given[] = { std::uint32_t(request.x), std::uint32_t(request.y), request.width,
                                        request.height, request.border_width, request.sibling, request.stack_mode };
        std::uint32_t values[std::size(given)] = {};
        std::size_t count = 0;
        for (std::size_t bit = 0; bit < std::size(given); ++bit) {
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
        if (message.type != requestExtents)
            return;
        frameRequested.try_emplace(message.window, std::chrono::steady_clock::now());
        if (std::find(unanswered.begin(), unanswered.end(), message.window) == unanswered.end())
            unanswered.push_back(message.window);
        return;
    }
    default: return;
    }
}

} // namespace zel::test
