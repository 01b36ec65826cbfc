#pragma once

#include "Core/Target.h"
#include "UI/Binding/UIParamUpdateHandler.h"
#include "UI/Controls/Pictures/CFrame.h"

#include <cstdint>

namespace zel {

class CDynListObject;
class CGlobalSettings;
class CSharedAttribute;
class CStringArray;
class CUIParam;

// "ui:button-base": the editor's button. What a button does is mostly data:
// - its mouse handlers keep the view states "pushed", "hover" and "active" and run the view
//   commands the description binds to the mouse events;
// - "is-active" makes it a toggle or an indicator; with the proxy ".ui-param-activity" it
//   switches that parameter (plain 1.0 and 0.0, one undo step per click) and follows the
//   parameter's changes without writing them back; "shared-attr-toggle" flips a setting;
// - with "item-list" it opens a popup list, cycles through lists of one or two items on
//   click and steps through the list with the extra mouse buttons and the wheel;
// - with "is-picture" it shows one image-set frame instead of the frame's pieces.
// Main thread only.
class CButton : public CFrame, public CUIParamUpdateHandler {
public:
    static CObject* create() { return new CButton(); }
    static void initClassInfo(ClassInfo& info);

    [[nodiscard]] CError* init() override;
    [[nodiscard]] CError* initChilds() override;
    [[nodiscard]] CError* updateArea(const CLayoutRect& total, const CLayoutRect& clip) override;
    bool prepare() override;
    void draw(CDrawContext& context) override;
    // A picture button's compact size is its picture's, in layout units.
    [[nodiscard]] CError* updateContentSize() override;

    [[nodiscard]] CError* attrIsDisabled(CAttrValue& value) override;
    [[nodiscard]] CError* setDisabledState(bool disabled) override;
    [[nodiscard]] virtual CError* attrImageSetIndex(CAttrValue& value);
    [[nodiscard]] virtual CError* attrIsItemListEmpty(CAttrValue& value);
    [[nodiscard]] virtual CError* attrIsActive(CAttrValue& value);
    [[nodiscard]] virtual CError* attrIsTempPushed(CAttrValue& value);
    [[nodiscard]] virtual CError* attrSelectedItem(CAttrValue& value);
    [[nodiscard]] virtual CError* attrTitle(CAttrValue& value);
    [[nodiscard]] virtual CError* attrUiStyleShadowHidden(CAttrValue& value);

    [[nodiscard]] CError* onMouseCancel() override;
    [[nodiscard]] CError* onMouseCancelR() override;
    [[nodiscard]] CError* onMouseEnterTop() override;
    [[nodiscard]] CError* onMouseExitTop() override;
    bool takesPresses() const override { return true; }
    [[nodiscard]] CError* onMousePress(CAttrMap& params) override;
    [[nodiscard]] CError* onMousePressR(CAttrMap& params) override;
    [[nodiscard]] CError* onMouseRelease(CAttrMap& params) override;
    [[nodiscard]] CError* onMouseReleaseR(CAttrMap& params) override;
    [[nodiscard]] CError* onMouseWheel(CAttrMap& params) override;
    [[nodiscard]] CError* onMouseXbuttonRelease(CAttrMap& params) override;
    [[nodiscard]] CError* onPopupClosed() override;
    [[nodiscard]] CError* onPopupToggle(CAttrMap& params) override;

    // Event "item-list-updated": the list's items changed.
    [[nodiscard]] virtual CError* onItemListUpdated();
    // Event "popup-toggle-check-press": opens the popup of a list of three or more items.
    [[nodiscard]] virtual CError* onPopupToggleCheckPress(CAttrMap& params);
    // Event "popup-toggle-check-release": a list of one or two items moves to the next one.
    [[nodiscard]] virtual CError* onPopupToggleCheckRelease();
    // Event "shared-attr-toggle": stores "true" in the shared attribute unless it holds true.
    [[nodiscard]] virtual CError* onSharedAttrToggle();

    // The activity slot's parameter changed: the button follows it, writing nothing back.
    [[nodiscard]] CError* onUIParamUpdate(const CUIParamUpdateInfo& info) override;
    // Moves the selection by `step` to the next selectable item, wrapping around, and runs
    // "popup-result" with it.
    [[nodiscard]] virtual CError* selectNextItem(std::int32_t step, bool combineChanges);
    // Called with true whenever the mouse handlers set "pushed", with false when they unset it.
    [[nodiscard]] virtual CError* onPushedChanged(bool) { return nullptr; }

    bool isActive() const noexcept { return active; }
    bool isPressed() const noexcept { return pressed; }

protected:
    // The activity proxy, when the button's required slots are all active.
    CUIParam* getActivityParam();
    // Whether the button can act at all; a derived button may say no.
    virtual bool isUsable() { return true; }

    [[nodiscard]] CError* setActive(bool newActive, bool writeParam);
    // Runs the update handler's check, which hands its verdict to setDisabledState.
    [[nodiscard]] CError* refreshDisabled();
    // Sets "is-value-undefined" and "is-item-list-empty" from the list: an empty one disables
    // the button.
    [[nodiscard]] CError* updateItemListFlags();
    [[nodiscard]] CError* updateShadowHidden(bool pushed);
    // The items of list 0 of the item list; false when the list does not resolve.
    [[nodiscard]] bool getItems(CStringArray& out);
    // Whether the button offers a list with nothing to pick in it; a button that is a list
    // itself answers for its own.
    virtual bool hasEmptyItemList();
    // No items, or "---" alone.
    static bool offersNothing(const CStringArray& items);

private:
    enum class Button { kLeft, kRight };

    // Disabled when requested (the handler's verdict: "is-disabled", or a required parameter
    // absent or inactive), when the button cannot act, when its activity parameter is
    // inactive, or when its item list is empty.
    [[nodiscard]] CError* updateDisabled(bool requested);

    [[nodiscard]] CError* press(Button button, CAttrMap& params);
    // Release and cancel: pressed cleared, the event's commands, "pushed" unset.
    [[nodiscard]] CError* finishPress(const char* eventName, CAttrMap* params);
    // "pushed" set or unset with the hook and the shadow.
    [[nodiscard]] CError* showPushed(bool pushed, const char* extraStates);
    [[nodiscard]] CError* runButtonCommand(const char* eventName, CAttrMap* params, bool& released);
    bool isMouseWheelIgnored();

    bool active = false;
    bool pressed = false;
    bool tempPushed = false;
    bool isInverse = false;
    bool isCheckbox = false;
    bool isMouseWheelDisabled = false;
    bool isPicture = false;
    bool isRightClickAllowed = false;
    bool isXButtonAllowed = false;
    std::int32_t pictureAlignH = -1;
    std::int32_t pictureAlignV = -1;
    std::int32_t imageSetIndex = 0;
    std::int32_t pictureOrigin[2] = {};
    std::int32_t activitySlot = -1;
    CImageFrameList picture;
    CTarget<CDynListObject*> itemList;
    CTarget<CSharedAttribute*> sharedAttribute;
    CTarget<CGlobalSettings*> globalSettings;
};

} // namespace zel
