#pragma once

#include "Core/CheckedObject.h"

#include <cstdint>

namespace zel {

class CAttrMap;

// The mouse, button and modifier state of a window tree and its cursor hiding.
struct CHIDState {
    std::int32_t cursorHideCount = 0;
    std::uint8_t isAlt = 0;
    std::uint8_t isCtrl = 0; // the command key
    std::uint8_t cursorHidden = 0;
    std::uint8_t isButtonL = 0;
    std::uint8_t isButtonR = 0;
    std::uint8_t isShift = 0;
    double x = 0.0; // global points, top-left of the main screen
    double y = 0.0;
    // Where drags measure their movement from.
    double referenceX = 0.0;
    double referenceY = 0.0;

    // Modifiers and buttons as the system has them now, with `readPosition` the pointer too;
    // with both flags the reference follows the position.
    void updateFromSystem(bool readPosition, bool setReference);
    // "x", "y" and, unless `positionOnly`, the button flags and modifiers of a mouse event;
    // the reference follows the position.
    void updateFromParams(const CAttrMap& params, bool positionOnly);
    // "is-alt", "is-ctrl" and "is-shift" of an event.
    void updateModifiers(const CAttrMap& params);
};

// Told by the window when the program has moved the cursor itself, so that the jump is
// not taken for a movement of the mouse.
class CHIDInfoUpdateHandler : public CCheckedObject {
public:
    virtual void handleHIDInfoUpdate() = 0;
};

} // namespace zel
