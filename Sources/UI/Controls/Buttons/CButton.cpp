/*
 * A clickable control on top of CFrame. It turns mouse presses, releases, hovering, the wheel and
 * extra buttons into commands and into the states "pushed", "hover", "active" and "temp-pushed".
 * Its "active" flag follows an activity parameter both ways, and it can step through, or pop up,
 * an attached item list. init reads the attributes and binds the item list, the shared attribute
 * and the global settings. initChilds applies the starting "active" state once the states exist.
 * In picture mode it prepares and draws an aligned image-set frame instead of the frame.
 */
#include "UI/Controls/Buttons/CButton.h"

#include "Core/Rounding.h"
#include "Core/SharedAttribute.h"
#include "Core/StringArray.h"
#include "UI/Binding/DynList.h"
#include "UI/Binding/UIParam.h"
#include "UI/Binding/UIParamValues.h"
#include "UI/Binding/ValueList.h"
#include "UI/Views/ViewArea.h"
#include "UI/Views/ViewColorTable.h"
#include "UI/Views/ViewStateTable.h"
#include "UI/Windows/GlobalSettings.h"
#include "UI/Windows/UIEventParams.h"

namespace zel {

namespace {

// Returns 0 for "center", 1 for the far edge, and -1 for anything else, including an empty text.
// For example, "right" horizontally gives 1 and "left" gives -1.
std::int32_t pictureAlignment(const CString& text, const char* far)
{
    if (text == "center")
        return 0;
    return text == far ? 1 : -1;
}

} // namespace

void CButton::initClassInfo(ClassInfo& info)
{
    CFrame::initClassInfo(info);
    ZEL_ATTR_HANDLER(info, "image-set-index", CButton, attrImageSetIndex);
    ZEL_ATTR_HANDLER(info, "is-active", CButton, attrIsActive);
    ZEL_ATTR_HANDLER(info, "is-disabled", CButton, attrIsDisabled);
    ZEL_ATTR_HANDLER(info, "is-item-list-empty", CButton, attrIsItemListEmpty);
    ZEL_ATTR_HANDLER(info, "is-temp-pushed", CButton, attrIsTempPushed);
    ZEL_ATTR_HANDLER(info, "selected-item", CButton, attrSelectedItem);
    ZEL_ATTR_HANDLER(info, "title", CButton, attrTitle);
    ZEL_ATTR_HANDLER(info, "ui-style-shadow-hidden", CButton, attrUiStyleShadowHidden);
    ZEL_EVENT_HANDLER(info, "item-list-updated", CButton, onItemListUpdated);
    ZEL_EVENT_HANDLER_PARAMS(info, "popup-toggle-check-press", CButton, onPopupToggleCheckPress);
    ZEL_EVENT_HANDLER(info, "popup-toggle-check-release", CButton, onPopupToggleCheckRelease);
    ZEL_EVENT_HANDLER(info, "shared-attr-toggle", CButton, onSharedAttrToggle);
}

// --- Set-up

CError* CButton::init()
{
    if (CError* error = CFrame::init())
        return addError(error, ZEL_HERE, getFullName());
    sharedAttribute.init(this, CString(), CString(), nullptr, CString("shared-attribute"));
    // The global settings are required; the mouse wheel consults them.
    globalSettings.init(this, CString("ui.global-settings"), CString(), nullptr, CString());
    globalSettings.isRequired = true;
    activitySlot = registerUIParam(CString(".ui-param-activity"), false);

    isMouseWheelDisabled = getAttrBool("is-mouse-wheel-disabled");
    isXButtonAllowed = getAttrBool("is-x-button-allowed");
    isRightClickAllowed = getAttrBool("is-right-click-allowed");
    isPicture = getAttrBool("is-picture");
    // The alignment is read only for pictures, because only picture mode uses it.
    if (isPicture) {
        pictureAlignH = pictureAlignment(getAttrString("pic-alignment-h"), "right");
        pictureAlignV = pictureAlignment(getAttrString("pic-alignment-v"), "bottom");
    }
    isInverse = getAttrBool("is-inverse");
    isCheckbox = getAttrBool("is-checkbox");

    // The item list is bound before the flags are computed, so "is-value-undefined" and
    // "is-item-list-empty" hold from the start.
    if (CError* error = CControlArray::init(*this, itemList, CString("item-list"), CString("item-list-updated"), false))
        return addError(error, ZEL_HERE, getFullName());
    if (CError* error = updateItemListFlags())
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CButton::initChilds()
{
    if (CError* error = CFrame::initChilds())
        return addError(error, ZEL_HERE, getFullName());
    // The states exist now: an inverse button shows "active" from the start.
    if (active != isInverse) {
        if (CError* error = setState(CString("active"), true))
            return addError(error, ZEL_HERE, getFullName());
    }
    return nullptr;
}

// --- Attributes

CError* CButton::attrImageSetIndex(CAttrValue& value)
{
    // A text that is not a number gives index 0. Only a picture needs redrawing.
    imageSetIndex = value.getString().toInt(0);
    if (isPicture)
        invalidate();
    return nullptr;
}

CError* CButton::attrIsActive(CAttrValue& value)
{
    // writeParam is true here, so setting the attribute also writes the activity parameter.
    if (CError* error = setActive(value.getBool(), true))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CButton::attrIsDisabled(CAttrValue&)
{
    if (CError* error = refreshDisabled())
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

// updateDisabled reads "is-item-list-empty", so a change to it must re-evaluate the disabled
// state.
CError* CButton::attrIsItemListEmpty(CAttrValue&)
{
    if (CError* error = refreshDisabled())
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CButton::attrIsTempPushed(CAttrValue& value)
{
    const bool now = value.getBool();
    if (now == tempPushed)
        return nullptr;
    tempPushed = now;
    // The state changes only when the flag really flips, checked above.
    CError* error = now ? setState(CString("temp-pushed"), false) : unsetState(CString("temp-pushed"), false);
    return error ? addError(error, ZEL_HERE, getFullName()) : nullptr;
}

CError* CButton::attrSelectedItem(CAttrValue&)
{
    if (CError* error = updateItemListFlags())
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CButton::attrTitle(CAttrValue&)
{
    if (CError* error = updateItemListFlags())
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CButton::attrUiStyleShadowHidden(CAttrValue&)
{
    if (CError* error = updateShadowHidden(pressed))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

// --- State

CUIParam* CButton::getActivityParam()
{
    // An activity check error is shown rather than returned. The parameter is offered only while
    // the handler reports it as active.
    showErrorMessage("A button could not follow whether its parameter is in use; it keeps its look.",
                     checkUIParamActivity());
    return isUIParamActive() ? getSlotParam(activitySlot) : nullptr;
}

bool CButton::getItems(CStringArray& out)
{
    // An empty path means no list, and the result is false. Callers tell "no list" (false) apart
    // from "empty list" (true with no items).
    CDynListObject* list = itemList.getPath().isEmpty() ? nullptr : itemList.resolve();
    if (!list)
        return false;
    list->clearItemFlags(0);
    list->getItems(0, out);
    return true;
}

bool CButton::offersNothing(const CStringArray& items)
{
    // A lone "---" item counts as offering nothing.
    return items.count() == 0 || (items.count() == 1 && items[0] == "---");
}

bool CButton::hasEmptyItemList()
{
    CStringArray items;
    return getItems(items) && offersNothing(items);
}

CError* CButton::updateItemListFlags()
{
    const bool listEmpty = hasEmptyItemList();
    const CString& title = getAttrString("title");
    // A title of "---" or "?", or an empty list, marks the value as undefined.
    const bool undefined = title == "---" || title == "?" || listEmpty;
    if (CError* error = setAttrInt(CString("is-value-undefined"), undefined ? 1 : 0, true))
        return addError(error, ZEL_HERE, getFullName());
    if (CError* error = setAttrInt(CString("is-item-list-empty"), listEmpty ? 1 : 0, true))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CButton::refreshDisabled()
{
    // The handler's check ends in setDisabledState with its verdict.
    if (CError* error = checkUIParamActivity())
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CButton::setDisabledState(bool disabled)
{
    if (CError* error = updateDisabled(disabled))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CButton::updateDisabled(bool requested)
{
    // A requested or unusable button is always disabled. Otherwise, an inactive activity parameter
    // or an empty item list disables it.
    bool effective = requested || !isUsable();
    if (!effective) {
        // The activity parameter counts only while every required slot is active.
        CUIParam* param = isUIParamActive() ? getSlotParam(activitySlot) : nullptr;
        effective = (param && !param->checkActive()) || getAttrBool("is-item-list-empty");
    }
    if (CError* error = setDisabled(effective))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CButton::updateShadowHidden(bool pushed)
{
    // The shadow hides when the style asks for it, while pushed, or while an active button is not
    // a checkbox.
    const bool hidden = getAttrBool("ui-style-shadow-hidden") || pushed || (active && !isCheckbox);
    if (CError* error = setAttrInt(CString("is-shadow-hidden"), hidden ? 1 : 0, true))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CButton::setActive(bool newActive, bool writeParam)
{
    if (newActive == active)
        return nullptr;
    active = newActive;
    if (CError* error = updateShadowHidden(pressed))
        return addError(error, ZEL_HERE, getFullName());
    // writeParam is false when the parameter itself caused the change, which keeps the value from
    // being written back.
    if (writeParam) {
        if (CUIParam* param = getActivityParam()) {
            // One gesture: one undo step per switch.
            param->beginChange(false, -1, nullptr, false);
            param->setRealValue(0, -1, CUIParamValues { { active ? 1.0 : 0.0 } });
            param->endChange(false);
        }
    }
    // The "active" state shows when active differs from isInverse, so an inverse button shows it
    // while inactive.
    CError* error = active != isInverse ? setState(CString("active"), false) : unsetState(CString("active"), false);
    if (!error)
        error = broadcastEvent(CString("state-changed"), false);
    return error ? addError(error, ZEL_HERE, getFullName()) : nullptr;
}

CError* CButton::onUIParamUpdate(const CUIParamUpdateInfo& info)
{
    if (info.slotId != activitySlot || !info.param)
        return nullptr;
    // The parameter's first value is rounded to a whole number, and any nonzero result means
    // active.
    const bool now = roundToWhole(info.param->getValue(0, -1)[0]) != 0.0;
    if (now == active)
        return nullptr;
    // The parameter is the source: stored without the handler, so nothing is written back.
    if (CError* error = setAttrInt(CString("is-active"), now ? 1 : 0, false))
        return addError(error, ZEL_HERE, getFullName());
    if (CError* error = setActive(now, false))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

// --- Mouse

CError* CButton::runButtonCommand(const char* eventName, CAttrMap* params, bool& released)
{
    // The command may destroy the button, and released reports that. A destroyed button's error is
    // returned without this object's name.
    CObjectGuard alive(*this);
    CError* error = runCommand(CString(eventName), params);
    released = !alive.isAlive();
    if (error)
        return released ? error : addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CButton::showPushed(bool pushed, const char* extraStates)
{
    // For example, extraStates "hover" sets or unsets "hover pushed".
    const CString states = *extraStates ? CString(extraStates) + CString(" pushed") : CString("pushed");
    CError* error = pushed ? setState(states, false) : unsetState(states, false);
    if (!error)
        error = onPushedChanged(pushed);
    if (!error)
        error = updateShadowHidden(pushed);
    return error ? addError(error, ZEL_HERE, getFullName()) : nullptr;
}

CError* CButton::press(Button button, CAttrMap& params)
{
    // pressed is set before the command runs, so a command that clears it, such as a popup toggle,
    // cancels the pushed look.
    pressed = true;
    bool released = false;
    if (CError* error = runButtonCommand(button == Button::kLeft ? "mouse-press" : "mouse-press-r", &params, released))
        return error;
    // A command that cancelled the press keeps the button from showing it.
    if (released || !pressed)
        return nullptr;
    return showPushed(true, "");
}

CError* CButton::finishPress(const char* eventName, CAttrMap* params)
{
    pressed = false;
    bool released = false;
    if (CError* error = runButtonCommand(eventName, params, released))
        return error;
    return released ? nullptr : showPushed(false, "");
}

CError* CButton::onMousePress(CAttrMap& params) { return press(Button::kLeft, params); }

CError* CButton::onMousePressR(CAttrMap& params)
{
    return isRightClickAllowed ? press(Button::kRight, params) : nullptr;
}

CError* CButton::onMouseRelease(CAttrMap& params) { return finishPress("mouse-release", &params); }

CError* CButton::onMouseReleaseR(CAttrMap& params)
{
    return isRightClickAllowed ? finishPress("mouse-release-r", &params) : nullptr;
}

CError* CButton::onMouseCancel() { return finishPress("mouse-cancel", nullptr); }

CError* CButton::onMouseCancelR() { return isRightClickAllowed ? finishPress("mouse-cancel-r", nullptr) : nullptr; }

CError* CButton::onMouseEnterTop()
{
    // A disabled button neither shows hover nor runs the enter and exit commands.
    if (isDisabledInTree())
        return nullptr;
    // Entering while pressed shows pushed again together with hover.
    CError* error = pressed ? showPushed(true, "hover") : setState(CString("hover"), false);
    if (error)
        return addError(error, ZEL_HERE, getFullName());
    bool released = false;
    return runButtonCommand("mouse-enter", nullptr, released);
}

CError* CButton::onMouseExitTop()
{
    if (isDisabledInTree())
        return nullptr;
    CError* error = pressed ? showPushed(false, "hover") : unsetState(CString("hover"), false);
    if (error)
        return addError(error, ZEL_HERE, getFullName());
    bool released = false;
    return runButtonCommand("mouse-exit", nullptr, released);
}

bool CButton::isMouseWheelIgnored()
{
    if (isMouseWheelDisabled)
        return true;
    const CGlobalSettings* settings = globalSettings.resolve();
    // The wheel works only when the settings resolve and allow the wheel on lists.
    return !settings || !settings->getIsMouseWheelOnLists();
}

CError* CButton::onMouseWheel(CAttrMap& params)
{
    if (isMouseWheelIgnored())
        return nullptr;
    // Turning up steps forward; an absent or unreadable delta steps back.
    CAttrMap xbutton;
    xbutton.getOrAdd("xbutton").setInt(getEventParamDouble(params, "delta") < 0.0 ? 1 : 2);
    return onMouseXbuttonRelease(xbutton);
}

CError* CButton::onMouseXbuttonRelease(CAttrMap& params)
{
    if (isMouseWheelDisabled)
        return nullptr;
    bool released = false;
    // The command runs even when extra buttons are not allowed; only the stepping needs them.
    if (CError* error = runButtonCommand("mouse-xbutton-release", &params, released))
        return error;
    if (released || !isXButtonAllowed)
        return nullptr;
    // xbutton 1 selects the next available item and 2 the previous one, both as combined changes.
    // Other values do nothing.
    switch (getEventParamInt(params, "xbutton", 0)) {
    case 1:
        return selectNextItem(1, true);
    case 2:
        return selectNextItem(-1, true);
    default:
        return nullptr;
    }
}

// --- Lists and popups

CError* CButton::onPopupToggle(CAttrMap& params)
{
    if (CError* error = CFrame::onPopupToggle(params))
        return error;
    // Once the popup is open, the button is marked active and loses its pushed look.
    if (!popupOpen)
        return nullptr;
    if (CError* error = setAttrInt(CString("is-active"), 1, true))
        return addError(error, ZEL_HERE, getFullName());
    pressed = false;
    return showPushed(false, "");
}

CError* CButton::onPopupClosed()
{
    if (CError* error = CFrame::onPopupClosed())
        return addError(error, ZEL_HERE, getFullName());
    if (CError* error = setAttrInt(CString("is-active"), 0, true))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CButton::onItemListUpdated()
{
    if (CError* error = updateItemListFlags())
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CButton::onPopupToggleCheckPress(CAttrMap& params)
{
    CStringArray items;
    // Lists of one or two items do not open a popup on press; release cycles through them instead.
    // An existing popup is not toggled again.
    if (getItems(items) && items.count() < 3)
        return nullptr;
    const CString popup = getLocalPopupPath();
    if (!popup.isEmpty() && findObjectByPath(popup))
        return nullptr;
    if (CError* error = runEvent(CString("popup-toggle"), params))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CButton::onPopupToggleCheckRelease()
{
    CStringArray items;
    // Selects the index after the current one, wrapping to 0. For example, selected 1 of 2 gives
    // 0. Nothing happens when the item there is unavailable.
    if (!getItems(items) || items.count() == 0 || items.count() > 2)
        return nullptr;
    std::int32_t next = getAttrInt("selected-item") + 1;
    if (next < 0 || next >= items.count())
        next = 0;
    if (!CValueList::isItemAvailable(items[next]))
        return nullptr;
    CAttrMap params;
    params.getOrAdd("index").setInt(next);
    if (CError* error = runEvent(CString("popup-result"), params))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CButton::selectNextItem(std::int32_t step, bool combineChanges)
{
    CStringArray items;
    if (!getItems(items))
        return nullptr;
    CDynListObject* list = itemList.resolve();
    const std::int32_t count = items.count();
    const std::int32_t start = getAttrInt("selected-item");
    std::int32_t current = start;
    bool hit = false;
    // Walks at most count misses, wrapping both ways and skipping flagged or unavailable items.
    // For example, count 4, start 3 and step 1 try 0 first, and start -1 with step 1 also tries 0.
    // Nothing is sent when no item is found or the walk returns to the start.
    for (std::int32_t remaining = count; remaining > 0 && !hit;) {
        current += step;
        if (current < 0)
            current = count - 1;
        else if (current >= count)
            current = 0;
        hit = !list->getItemFlag(0, current) && CValueList::isItemAvailable(items[current]);
        if (!hit)
            --remaining;
    }
    if (!hit || current == start)
        return nullptr;
    CAttrMap params;
    params.getOrAdd("combine-changes").setInt(combineChanges ? 1 : 0);
    params.getOrAdd("index").setInt(current);
    params.getOrAdd("text").setString(items[current]);
    if (CError* error = runEvent(CString("popup-result"), params))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CButton::onSharedAttrToggle()
{
    // Toggles the shared attribute. Any value other than "true", or none at all, becomes "true".
    CSharedAttribute* shared = sharedAttribute.getPath().isEmpty() ? nullptr : sharedAttribute.resolve();
    if (!shared)
        return nullptr;
    const CAttrValue* value = shared->getAttrs().get(shared->getAttrString("attribute"));
    const bool isTrue = value && value->getString() == "true";
    if (CError* error = shared->storeValue(CString(isTrue ? "false" : "true")))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

// --- Picture mode

CError* CButton::updateArea(const CLayoutRect& total, const CLayoutRect& clip)
{
    if (CError* error = CFrame::updateArea(total, clip))
        return addError(error, ZEL_HERE, getFullName());
    if (isPicture)
        getAlignedImageCoords(imageSetIndex, true, pictureAlignH, pictureAlignV, 0, pictureOrigin[0], pictureOrigin[1]);
    return nullptr;
}

CError* CButton::updateContentSize()
{
    if (!isPicture)
        return nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    // In picture mode the compact size is the size of the image-set frame.
    getImageSetFrameSize(imageSetIndex, true, width, height, false);
    if (CError* error = setAttrInt(CString("compact-width"), width, true))
        return addError(error, ZEL_HERE, getFullName());
    if (CError* error = setAttrInt(CString("compact-height"), height, true))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

bool CButton::prepare()
{
    // The pieces and the picture take the colours of the state shown ("Active", "Hover").
    const CViewStateTable* states = getStateTable();
    if (CViewColorTable* table = getColorTable(); table && states)
        table->selectRow(states->current.colorState);
    if (!isPicture)
        return CFrame::prepare();
    // Picture mode skips CFrame::prepare and prepares only the view and the picture.
    CView::prepare();
    prepareImageSetFrame(picture, imageSetIndex, true, false, nullptr, 1.0);
    return true;
}

void CButton::draw(CDrawContext& context)
{
    if (!isPicture) {
        CFrame::draw(context);
        return;
    }
    drawImageLayers(context, picture, pictureOrigin[0], pictureOrigin[1], 0, false, false);
}

} // namespace zel
