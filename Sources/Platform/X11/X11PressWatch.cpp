#include "Platform/X11/X11PressWatch.h"

#include "Core/Log.h"

#include <xcb/xinput.h>

#include <cstdlib>
#include <dlfcn.h>

namespace zel {

namespace {

// XInput's client library, opened where the system has it: a plug-in that needed it to load
// would not load at all on a system without it, for the sake of a lesser feature. It stays
// loaded, as the connection keeps the extension's data.
struct CXInputLibrary {
    xcb_extension_t* id = nullptr;
    decltype(&xcb_input_xi_query_version) queryVersion = nullptr;
    decltype(&xcb_input_xi_query_version_reply) queryVersionReply = nullptr;
    decltype(&xcb_input_xi_select_events) selectEvents = nullptr;

    bool load() noexcept
    {
        void* library = dlopen("libxcb-xinput.so.0", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (!library)
            return false;
        id = static_cast<xcb_extension_t*>(dlsym(library, "xcb_input_id"));
        queryVersion = reinterpret_cast<decltype(queryVersion)>(dlsym(library, "xcb_input_xi_query_version"));
        queryVersionReply = reinterpret_cast<decltype(queryVersionReply)>(dlsym(library, "xcb_input_xi_query_version_reply"));
        selectEvents = reinterpret_cast<decltype(selectEvents)>(dlsym(library, "xcb_input_xi_select_events"));
        dlclose(library);
        return id && queryVersion && queryVersionReply && selectEvents;
    }
};

constexpr const char* kWithoutClicksOutside = "Without a window manager, an open field then ends only at a click in the "
                                              "editor, Return, Tab or Escape.";

} // namespace

bool CX11PressWatch::init(xcb_connection_t* conn, xcb_window_t root)
{
    CXInputLibrary xinput;
    if (!xinput.load()) {
        logProblemFormatted("Clicks outside the editor cannot be seen: the XInput library (libxcb-xinput0) is not "
                            "installed. %s",
                            kWithoutClicksOutside);
        return false;
    }
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(conn, xinput.id);
    // Raw events of version 2.0 reach only the program that grabs the pointer while one does.
    xcb_input_xi_query_version_reply_t* version
        = extension && extension->present
        ? xinput.queryVersionReply(conn, xinput.queryVersion(conn, 2, 2), nullptr)
        : nullptr;
    const bool rawEvents
        = version && (version->major_version > 2 || (version->major_version == 2 && version->minor_version >= 1));
    std::free(version);
    if (!rawEvents) {
        logProblemFormatted("Clicks outside the editor cannot be seen on this display: it lacks XInput 2.1. %s",
                            kWithoutClicksOutside);
        return false;
    }
    struct {
        xcb_input_event_mask_t head;
        std::uint32_t bits;
    } mask { { XCB_INPUT_DEVICE_ALL_MASTER, 1 }, XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS };
    xinput.selectEvents(conn, root, 1, &mask.head);
    opcode = extension->major_opcode;
    return true;
}

std::uint32_t CX11PressWatch::pressedButton(const xcb_generic_event_t& event) const noexcept
{
    const auto& generic = reinterpret_cast<const xcb_ge_generic_event_t&>(event);
    if (!opcode || (event.response_type & 0x7F) != XCB_GE_GENERIC || generic.extension != opcode
        || generic.event_type != XCB_INPUT_RAW_BUTTON_PRESS)
        return 0;
    return reinterpret_cast<const xcb_input_raw_button_press_event_t&>(event).detail;
}

} // namespace zel
