/*
 * Keeps a window tree's pointer, button and modifier state current, either by polling the system
 * or from the parameters of an event. The drag reference moves with the position, except when the
 * system is polled without asking for it.
 */
#include "UI/Windows/HIDState.h"

#include "Core/AttrValue.h"
#include "Platform/Platform.h"
#include "UI/Windows/UIEventParams.h"

namespace zel {

void CHIDState::updateFromSystem(bool readPosition, bool setReference)
{
    const CPlatform& platform = CPlatform::get();
    if (readPosition) {
        const CPlatformPoint location = platform.mouseLocation();
        x = location.x;
        y = location.y;
    }
    const std::uint32_t keys = platform.currentKeyModifiers();
    // Option counts as alt and Command as ctrl.
    isAlt = (keys & kKeyStateOption) ? 1 : 0;
    isCtrl = (keys & kKeyStateCommand) ? 1 : 0;
    isShift = (keys & kKeyStateShift) ? 1 : 0;
    const std::uint32_t buttons = platform.pressedMouseButtons();
    // Only the left and right buttons are read; any other button leaves no trace.
    isButtonL = (buttons & kButtonLeftHeld) ? 1 : 0;
    isButtonR = (buttons & kButtonRightHeld) ? 1 : 0;
    if (readPosition && setReference) {
        referenceX = x;
        referenceY = y;
    }
}

void CHIDState::updateFromParams(const CAttrMap& params, bool positionOnly)
{
    x = getEventParamDouble(params, "x");
    y = getEventParamDouble(params, "y");
    if (!positionOnly) {
        isButtonL = getEventParamBool(params, "is-button-l") ? 1 : 0;
        isButtonR = getEventParamBool(params, "is-button-r") ? 1 : 0;
        updateModifiers(params);
    }
    // The reference follows the position even for a position-only update.
    referenceX = x;
    referenceY = y;
}

void CHIDState::updateModifiers(const CAttrMap& params)
{
    isAlt = getEventParamBool(params, "is-alt") ? 1 : 0;
    isCtrl = getEventParamBool(params, "is-ctrl") ? 1 : 0;
    isShift = getEventParamBool(params, "is-shift") ? 1 : 0;
}

} // namespace zel
