#pragma once

#include <cstdint>
#include <string>

namespace zel {

// A point in one of the native coordinate spaces (see CPlatform for which is which).
struct CPlatformPoint {
    double x = 0.0;
    double y = 0.0;
};

// What lies around a rectangle on each side, in points.
struct CPlatformEdges {
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;

    bool operator==(const CPlatformEdges&) const = default;
};

// A rectangle of the native coordinate spaces: origin and size, y growing upwards except in
// the global pointer space.
struct CPlatformRect {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;

    bool isEmpty() const noexcept { return width <= 0.0 || height <= 0.0; }
    // Left and bottom edges inside, right and top edges outside.
    bool contains(CPlatformPoint p) const noexcept
    {
        return p.x >= x && p.y >= y && p.x < x + width && p.y < y + height;
    }
    bool operator==(const CPlatformRect&) const = default;
};

// The smallest rectangle that holds both; an empty one adds nothing.
CPlatformRect unionRect(const CPlatformRect& a, const CPlatformRect& b) noexcept;
// The common part; empty (zero size) when they do not meet.
CPlatformRect intersectRect(const CPlatformRect& a, const CPlatformRect& b) noexcept;

// Modifier bits of native events (modifierFlags).
inline constexpr std::uint32_t kModifierShift = 1u << 17;
inline constexpr std::uint32_t kModifierControl = 1u << 18;
inline constexpr std::uint32_t kModifierOption = 1u << 19;
inline constexpr std::uint32_t kModifierCommand = 1u << 20;

// Modifier bits of the polled key state (CPlatform::currentKeyModifiers).
inline constexpr std::uint32_t kKeyStateCommand = 1u << 8;
inline constexpr std::uint32_t kKeyStateShift = 1u << 9;
inline constexpr std::uint32_t kKeyStateOption = 1u << 11;
inline constexpr std::uint32_t kKeyStateControl = 1u << 12;

// The polled key state bits of the given modifier flags.
constexpr std::uint32_t keyStateOfModifiers(std::uint32_t flags) noexcept
{
    return (flags & kModifierCommand ? kKeyStateCommand : 0u) | (flags & kModifierShift ? kKeyStateShift : 0u)
        | (flags & kModifierOption ? kKeyStateOption : 0u) | (flags & kModifierControl ? kKeyStateControl : 0u);
}

// Bits of the held mouse buttons (CPlatform::pressedMouseButtons).
inline constexpr std::uint32_t kButtonLeftHeld = 1u << 0;
inline constexpr std::uint32_t kButtonRightHeld = 1u << 1;

// Native button numbers of mouse events.
inline constexpr int kButtonNumberLeft = 0;
inline constexpr int kButtonNumberRight = 1;
inline constexpr int kButtonNumberMiddle = 2;

// Native virtual key codes of the keys that have no character of their own; every back end
// reports its keys in this numbering.
enum : std::uint16_t {
    kVirtualKeyA = 0x00,
    kVirtualKeyReturn = 0x24,
    kVirtualKeyTab = 0x30,
    kVirtualKeyDelete = 0x33, // backspace
    kVirtualKeyEscape = 0x35,
    kVirtualKeyKeypadEnter = 0x4C,
    kVirtualKeyHome = 0x73,
    kVirtualKeyPageUp = 0x74,
    kVirtualKeyForwardDelete = 0x75,
    kVirtualKeyEnd = 0x77,
    kVirtualKeyPageDown = 0x79,
    kVirtualKeyLeft = 0x7B,
    kVirtualKeyRight = 0x7C,
    kVirtualKeyDown = 0x7D,
    kVirtualKeyUp = 0x7E,
    kVirtualKeyUnknown = 0xFFFF, // a key no code above names
};

// One native input event as a view receives it.
struct CPlatformEvent {
    std::int32_t clickCount = 0;     // presses and releases: 1 for a single click, 2 for a double...
    std::uint32_t modifierFlags = 0; // kModifier* bits held when the event happened
    std::int32_t buttonNumber = 0;   // mouse buttons: kButtonNumber*, or 3, 4, ...
    double deltaX = 0.0;             // wheel
    double deltaY = 0.0;             // wheel; positive scrolls up
    std::uint16_t keyCode = 0;       // keys: kVirtualKey*
    std::u16string characters;       // keys: the typed text in UTF-16
};

// Drag operations of file drops.
inline constexpr std::uint32_t kDragOperationNone = 0;
inline constexpr std::uint32_t kDragOperationCopy = 1;

// Options of a tracking area.
inline constexpr std::uint32_t kTrackingMouseEnteredAndExited = 0x01;
inline constexpr std::uint32_t kTrackingMouseMoved = 0x02;
inline constexpr std::uint32_t kTrackingActiveInActiveApp = 0x40;

// Window style bits and levels.
inline constexpr std::uint32_t kWindowStyleBorderless = 0;
inline constexpr std::uint32_t kWindowStyleTitled = 1;
inline constexpr std::uint32_t kWindowStyleClosable = 2;
inline constexpr std::uint32_t kWindowStyleMiniaturizable = 4;
inline constexpr std::int32_t kWindowLevelNormal = 0;
inline constexpr std::int32_t kWindowLevelFloating = 3;
inline constexpr std::int32_t kWindowLevelModalPanel = 8;
inline constexpr std::int32_t kWindowLevelPopUpMenu = 101;

} // namespace zel
