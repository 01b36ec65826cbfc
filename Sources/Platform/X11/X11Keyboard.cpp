#include "Platform/X11/X11Keyboard.h"

#include "Core/Log.h"
#include "Platform/PlatformTypes.h"

#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdlib>

namespace zel {

std::uint32_t modifierFlagsOfState(std::uint16_t state) noexcept
{
    std::uint32_t flags = 0;
    if (state & XCB_MOD_MASK_SHIFT)
        flags |= kModifierShift;
    if (state & XCB_MOD_MASK_CONTROL)
        flags |= kModifierCommand;
    if (state & XCB_MOD_MASK_1)
        flags |= kModifierOption;
    if (state & XCB_MOD_MASK_4)
        flags |= kModifierControl;
    return flags;
}

std::uint32_t keyStateOfState(std::uint16_t state) noexcept { return keyStateOfModifiers(modifierFlagsOfState(state)); }

std::uint32_t heldButtonsOfState(std::uint16_t state) noexcept
{
    std::uint32_t held = 0;
    if (state & XCB_BUTTON_MASK_1)
        held |= kButtonLeftHeld;
    if (state & XCB_BUTTON_MASK_3)
        held |= kButtonRightHeld;
    if (state & XCB_BUTTON_MASK_2)
        held |= 1u << kButtonNumberMiddle;
    return held;
}

std::uint16_t virtualKeyOfKeysym(std::uint32_t keysym) noexcept
{
    switch (keysym) {
    case XKB_KEY_BackSpace: return kVirtualKeyDelete;
    case XKB_KEY_Tab:
    case XKB_KEY_ISO_Left_Tab: return kVirtualKeyTab;
    case XKB_KEY_Return: return kVirtualKeyReturn;
    case XKB_KEY_KP_Enter: return kVirtualKeyKeypadEnter;
    case XKB_KEY_Escape: return kVirtualKeyEscape;
    case XKB_KEY_Delete:
    case XKB_KEY_KP_Delete: return kVirtualKeyForwardDelete;
    case XKB_KEY_Home:
    case XKB_KEY_KP_Home: return kVirtualKeyHome;
    case XKB_KEY_End:
    case XKB_KEY_KP_End: return kVirtualKeyEnd;
    case XKB_KEY_Prior:
    case XKB_KEY_KP_Prior: return kVirtualKeyPageUp;
    case XKB_KEY_Next:
    case XKB_KEY_KP_Next: return kVirtualKeyPageDown;
    case XKB_KEY_Left:
    case XKB_KEY_KP_Left: return kVirtualKeyLeft;
    case XKB_KEY_Right:
    case XKB_KEY_KP_Right: return kVirtualKeyRight;
    case XKB_KEY_Up:
    case XKB_KEY_KP_Up: return kVirtualKeyUp;
    case XKB_KEY_Down:
    case XKB_KEY_KP_Down: return kVirtualKeyDown;
    default: return kVirtualKeyUnknown;
    }
}

std::u16string charactersOfKeysym(std::uint32_t keysym)
{
    const std::uint32_t c = xkb_keysym_to_utf32(keysym);
    if (c == 0 || (c >= 0xD800 && c < 0xE000) || c > 0x10FFFF)
        return {};
    if (c < 0x10000)
        return std::u16string(1, char16_t(c));
    const std::uint32_t v = c - 0x10000;
    return { char16_t(0xD800 + (v >> 10)), char16_t(0xDC00 + (v & 0x3FF)) };
}

bool isModifierKeysym(std::uint32_t keysym) noexcept
{
    return (keysym >= XKB_KEY_Shift_L && keysym <= XKB_KEY_Hyper_R)
        || (keysym >= XKB_KEY_ISO_Lock && keysym <= XKB_KEY_ISO_Level5_Lock) || keysym == XKB_KEY_Mode_switch
        || keysym == XKB_KEY_Num_Lock;
}

CX11Keyboard::~CX11Keyboard()
{
    release();
    if (context)
        xkb_context_unref(context);
}

void CX11Keyboard::release() noexcept
{
    if (state)
        xkb_state_unref(state);
    if (keymap)
        xkb_keymap_unref(keymap);
    state = nullptr;
    keymap = nullptr;
}

bool CX11Keyboard::init(xcb_connection_t* conn)
{
    connection = conn;
    std::uint8_t eventCode = 0;
    if (!xkb_x11_setup_xkb_extension(conn, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &eventCode, nullptr)) {
        logProblem("The editor's fields take no typed text: the display has no usable keyboard extension.");
        return false;
    }
    deviceId = xkb_x11_get_core_keyboard_device_id(conn);
    context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (deviceId < 0 || !context || !loadKeymap()) {
        logProblem("The editor's fields take no typed text: the keyboard's layout could not be read.");
        return false;
    }
    firstEvent = eventCode;
    // New keyboards and keymaps are announced; held keys repeat without releases between.
    const std::uint16_t events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
    xcb_xkb_select_events(conn, xcb_xkb_device_spec_t(deviceId), events, 0, events, 0xFF, 0xFF, nullptr);
    const std::uint32_t repeat = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
    std::free(xcb_xkb_per_client_flags_reply(
        conn, xcb_xkb_per_client_flags(conn, xcb_xkb_device_spec_t(deviceId), repeat, repeat, 0, 0, 0), nullptr));
    return true;
}

bool CX11Keyboard::loadKeymap()
{
    xkb_keymap* newKeymap = xkb_x11_keymap_new_from_device(context, connection, deviceId, XKB_KEYMAP_COMPILE_NO_FLAGS);
    xkb_state* newState = newKeymap ? xkb_state_new(newKeymap) : nullptr;
    if (!newState) {
        if (newKeymap)
            xkb_keymap_unref(newKeymap);
        return false;
    }
    release();
    keymap = newKeymap;
    state = newState;
    return true;
}

void CX11Keyboard::handleEvent(const xcb_generic_event_t& event)
{
    const std::uint8_t type = event.pad0; // the XKB event kind
    if (!keymap || (type != XCB_XKB_NEW_KEYBOARD_NOTIFY && type != XCB_XKB_MAP_NOTIFY))
        return;
    if (!loadKeymap())
        logProblem("The keyboard's new layout could not be read; the editor's fields go on typing by the previous "
                   "one.");
}

CX11Key CX11Keyboard::translate(xcb_keycode_t keycode, std::uint16_t modifiers) const
{
    CX11Key key;
    key.virtualKey = kVirtualKeyUnknown;
    if (!state)
        return key;
    // The event's own state decides the level, whatever the keyboard does meanwhile.
    const std::uint32_t group = (modifiers >> 13) & 3u;
    xkb_state_update_mask(state, modifiers & 0xFFu, 0, 0, 0, 0, group);
    const xkb_keysym_t keysym = xkb_state_key_get_one_sym(state, keycode);
    key.virtualKey = virtualKeyOfKeysym(keysym);
    key.characters = charactersOfKeysym(keysym);
    key.modifierOnly = isModifierKeysym(keysym);
    return key;
}

} // namespace zel
