#pragma once

#include <xcb/xcb.h>

#include <cstdint>

namespace zel {

// The user's button presses anywhere on the screen, as the XInput extension's raw events tell
// them to every program that asks. Without a window manager a click in another window moves
// no keyboard focus, and hosts need not tell the editor of a click on their own controls: these
// events are then the only sign of it.
class CX11PressWatch {
public:
    // Asks for the presses of every pointer on the root window. False, with a log line, when
    // the system lacks XInput's client library or the server offers no raw events (XInput 2.1).
    bool init(xcb_connection_t* conn, xcb_window_t root);
    // The button of a raw press, or 0 when the event is none.
    std::uint32_t pressedButton(const xcb_generic_event_t& event) const noexcept;

private:
    std::uint8_t opcode = 0; // the extension's major opcode; 0 without it
};

} // namespace zel
