#include "Platform/X11/X11PressWatch.h"

#include "Core/Log.h"

#include <xcb/xinput.h>

#include <cstdlib>

namespace zel {

bool CX11PressWatch::init(xcb_connection_t* conn, xcb_window_t root)
{
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(conn, &xcb_input_id);
    // Raw events of version 2.0 reach only the program that grabs the pointer while one does.
    xcb_input_xi_query_version_reply_t* version
        = extension && extension->present
        ? xcb_input_xi_query_version_reply(conn, xcb_input_xi_query_version(conn, 2, 2), nullptr)
        : nullptr;
    const bool rawEvents
        = version && (version->major_version > 2 || (version->major_version == 2 && version->minor_version >= 1));
    std::free(version);
    if (!rawEvents) {
        logProblem("X11: the display tells no clicks outside the editor (it lacks XInput 2.1); without a window "
                   "manager, an open field ends at a click in the editor, Return, Tab or Escape only.");
        return false;
    }
    struct {
        xcb_input_event_mask_t head;
        std::uint32_t bits;
    } mask { { XCB_INPUT_DEVICE_ALL_MASTER, 1 }, XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS };
    xcb_input_xi_select_events(conn, root, 1, &mask.head);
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
