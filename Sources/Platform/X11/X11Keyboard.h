#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <string>

struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace zel {

// Native modifier flags (kModifier*) of an X key or button state: Ctrl plays the Command
// key, Alt (Mod1) the Option key, Super (Mod4) the Control key.
std::uint32_t modifierFlagsOfState(std::uint16_t state) noexcept;
// The same as polled key state bits (kKeyState*).
std::uint32_t keyStateOfState(std::uint16_t state) noexcept;
// Held mouse buttons (kButton*Held) of an X state.
std::uint32_t heldButtonsOfState(std::uint16_t state) noexcept;

// A key as the views receive it.
struct CX11Key {
    std::uint16_t virtualKey = 0; // kVirtualKey*, kVirtualKeyUnknown for keys without one
    std::u16string characters;
    bool modifierOnly = false;
};

// The virtual key code of a key symbol, and its text as typed (no Control transformation:
// Ctrl+A types "a", as the Command key would).
std::uint16_t virtualKeyOfKeysym(std::uint32_t keysym) noexcept;
std::u16string charactersOfKeysym(std::uint32_t keysym);
// Shift, Control, Alt, Super, the lock keys and the like: they change the modifier flags
// and are no keys of their own.
bool isModifierKeysym(std::uint32_t keysym) noexcept;

// The keyboard of the connection through the XKB extension: its keymap, kept current when
// the server announces a new one, and the translation of key events.
class CX11Keyboard {
public:
    CX11Keyboard() = default;
    ~CX11Keyboard();
    CX11Keyboard(const CX11Keyboard&) = delete;
    CX11Keyboard& operator=(const CX11Keyboard&) = delete;

    // False, with a log line, when the server has no usable XKB: keys then arrive without
    // characters or key codes.
    bool init(xcb_connection_t* conn);
    // The first event code of the extension; 0 without it.
    std::uint8_t eventBase() const noexcept { return firstEvent; }
    // An XKB event arrived: a new keymap is loaded when it announces one.
    void handleEvent(const xcb_generic_event_t& event);

    // The key of a key event's code and state (the state's modifiers and group pick the
    // level, whatever the keyboard holds now); kVirtualKeyUnknown without a keymap.
    CX11Key translate(xcb_keycode_t keycode, std::uint16_t state) const;

private:
    bool loadKeymap();
    void release() noexcept;

    xcb_connection_t* connection = nullptr;
    xkb_context* context = nullptr;
    xkb_keymap* keymap = nullptr;
    xkb_state* state = nullptr;
    std::int32_t deviceId = -1;
    std::uint8_t firstEvent = 0;
};

} // namespace zel
