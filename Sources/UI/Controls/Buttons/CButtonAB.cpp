/*
 * Drives the A/B button. init registers the A/B parameter slot and finds the plug-in control and
 * the copy button, waiting for the copy button's "view-ready" when it is not made yet; initChilds
 * finds the labels and draws the first state. Every change goes through setABState. A click calls
 * it with send true, which writes the parameter and runs "on-ab". A parameter update or the copy
 * button's readiness calls it with send false, which only redraws "b-state" and the label colours.
 * onPushedChanged moves the labels with the pushed look.
 */
#include "UI/Controls/Buttons/CButtonAB.h"

#include "Core/ObjectLookup.h"
#include "Core/Rounding.h"
#include "UI/Binding/UIParam.h"
#include "UI/Presets/CPluginControl.h"

namespace zel {

void CButtonAB::initClassInfo(ClassInfo& info)
{
    CButton::initClassInfo(info);
    ZEL_EVENT_HANDLER(info, "copy-button-ready", CButtonAB, onCopyButtonReady);
}

CError* CButtonAB::init()
{
    if (CError* error = CButton::init())
        return addError(error, ZEL_HERE, getFullName());
    absentAllowed = true;
    // abSlot is the slot id that onUIParamUpdate matches against and that setABState writes
    // through.
    abSlot = registerUIParam(CString(".ui-param-ab-state"), true);

    copyButton.init(this, CString(), CString(), nullptr, CString("copy-button-path"));
    const CString& copyPath = copyButton.getPath();
    // An empty path means there is no copy button; a path that does not resolve yet is waited for.
    if (!copyPath.isEmpty() && !copyButton.resolve()) {
        // The copy button comes later in the description: it says when it is there.
        listenObject(getAbsolutePath(copyPath), CString("view-ready"), CString("copy-button-ready"));
    }
    if (CError* error = findObjectChecked(pluginControl, CString("ui.plugin-control")))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CButtonAB::initChilds()
{
    if (CError* error = CButton::initChilds())
        return addError(error, ZEL_HERE, getFullName());
    if (CError* error = findObjectChecked(labels, CString(".labels")))
        return addError(error, ZEL_HERE, getFullName());
    if (CError* error = findObjectChecked(labelA, CString(".labels.a")))
        return addError(error, ZEL_HERE, getFullName());
    if (CError* error = findObjectChecked(labelB, CString(".labels.b")))
        return addError(error, ZEL_HERE, getFullName());
    // isUsable needs the plug-in control that init found, so the disabled state can be worked out
    // at this point.
    if (CError* error = refreshDisabled())
        return addError(error, ZEL_HERE, getFullName());
    // Because a equals stateA here, only the display steps run: nothing is written and "on-ab"
    // does not run.
    if (CError* error = setABState(stateA, false))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

bool CButtonAB::isUsable() { return pluginControl && pluginControl->isListening(); }

CError* CButtonAB::setABState(bool a, bool send)
{
    // Only a real change writes or sends anything; the display below is refreshed on every call.
    if (a != stateA) {
        stateA = a;
        if (send) {
            if (CUIParam* param = getSlotParam(abSlot); param && isUIParamActive()) {
                // Not an edit of the user's: no gesture, no undo step.
                param->setRealValue(0, -1, CUIParamValues { { a ? 0.0 : 1.0 } });
            }
            if (CError* error = pluginControl->runEvent(CString("on-ab")))
                return addError(error, ZEL_HERE, getFullName());
        }
    }
    // An unresolved copy button gives null, and the loop skips null entries.
    CButton* copy = copyButton.getPath().isEmpty() ? nullptr : copyButton.resolve();
    for (CButton* button : { static_cast<CButton*>(this), copy }) {
        if (!button)
            continue;
        // State A clears "b-state" and state B sets it, on this button and on the copy.
        CError* error = a ? button->unsetState(CString("b-state"), false) : button->setState(CString("b-state"), false);
        if (error)
            return addError(error, ZEL_HERE, getFullName());
    }
    // The label of the current state gets the colour "Selection" and the other label gets
    // "ButtonAB".
    if (labelA && labelB) {
        const CString selected("Selection");
        const CString other("ButtonAB");
        if (CError* error = labelA->setAttrString(CString("color"), a ? selected : other, true))
            return addError(error, ZEL_HERE, getFullName());
        if (CError* error = labelB->setAttrString(CString("color"), a ? other : selected, true))
            return addError(error, ZEL_HERE, getFullName());
    }
    return nullptr;
}

CError* CButtonAB::onMouseRelease(CAttrMap& params)
{
    // The swap happens before the base release runs the commands bound to "mouse-release".
    if (CError* error = setABState(!stateA, true))
        return addError(error, ZEL_HERE, getFullName());
    return CButton::onMouseRelease(params);
}

CError* CButtonAB::onUIParamUpdate(const CUIParamUpdateInfo& info)
{
    if (CError* error = CButton::onUIParamUpdate(info))
        return addError(error, ZEL_HERE, getFullName());
    if (info.slotId != abSlot || !info.param)
        return nullptr;
    // A value that rounds to 0 means A and any other value means B. For example, 0.3 gives A and
    // 0.8 gives B.
    const bool a = roundToWhole(info.param->getValue(0, -1)[0]) == 0.0;
    // send is false, so an outside change is never written back and never runs "on-ab".
    return setABState(a, false);
}

// Redraws the current state now that the copy button resolves.
CError* CButtonAB::onCopyButtonReady() { return setABState(stateA, false); }

CError* CButtonAB::onPushedChanged(bool pushed)
{
    if (!labels || !labelA || !labelB)
        return nullptr;
    // The labels move with the pushed picture.
    const CString border(pushed ? "LT1 BR-1" : "");
    // An empty border, used when the button is not pushed, undoes the shift.
    for (CView* label : { labelA, labelB }) {
        if (CError* error = label->setAttrString(CString("outer-border"), border, true))
            return addError(error, ZEL_HERE, getFullName());
    }
    return nullptr;
}

} // namespace zel
