// The text view's focus, keys and mouse: hover and choice of list items, popup results,
// sub-list popups, paragraph removal, tab groups and the life of an edit box.

#include "UI/Text/CTextView.h"

#include "Core/Log.h"
#include "Core/Rounding.h"
#include "UI/Binding/DynList.h"
#include "UI/Binding/ValueList.h"
#include "UI/Text/TabGroup.h"
#include "UI/Views/ViewArea.h"
#include "UI/Views/WindowRenderer.h"
#include "UI/Windows/GlobalSettings.h"
#include "UI/Windows/WindowSharedData.h"

#include <algorithm>
#include <cmath>

namespace zel {

namespace {

const CString kEditTimerName("editbox-timer");

double param(CAttrMap& params, const char* name)
{
    CAttrValue* value = params.get(name);
    return value ? value->getDouble() : 0.0;
}

bool flag(CAttrMap& params, const char* name)
{
    CAttrValue* value = params.get(name);
    return value && value->getBool();
}

} // namespace

CError* CTextView::onFocus(CAttrMap& params)
{
    focused = true;
    savedTitle = wrapper->getParagraph(0).displayText;
    if (CView* rootView = getRootViewOfTree()) {
        const CString timer = CString::concat(rootView->getFullName(), ".window-renderer.cursor-timer");
        listenObject(timer, CString("tick"), CString("cursor-timer"));
    }
    if (CError* error = updateViewArea())
        return addError(error, ZEL_HERE, getFullName());
    wrapper->beginEditing(selectAllOnFocus || flag(params, "is-tab"), selectAllOnFocus);
    CGlobalSettings* settings = globalSettings.resolve();
    if (virtualKeyboardAllowed && settings && settings->getShowVirtualKeyboard()) {
        keyboardPending = true;
        if (CWindowRenderer* window = getWindow())
            window->focusGraceTime = frameTime() + 0.2;
        if (area)
            area->requestGeometryDelivery();
    }
    if (CError* error = runCommand(CString("focus"), nullptr))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CTextView::onBlur()
{
    CGlobalSettings* settings = globalSettings.resolve();
    if (virtualKeyboardAllowed && settings && settings->getShowVirtualKeyboard()) {
        if (CError* error = runEvent(CString("popup-toggle")))
            return addError(error, ZEL_HERE, getFullName());
    }
    focused = false;
    wrapper->endEditing();
    if (CView* rootView = getRootViewOfTree())
        unlistenObject(CString::concat(rootView->getFullName(), ".window-renderer.cursor-timer"), CString("tick"));
    const bool cancelled = wrapper->isCancelled();
    if (CError* error = runCommand(CString("blur"), nullptr))
        return addError(error, ZEL_HERE, getFullName());
    // The text as it was, braces and all: it is the view's own text, never a reference.
    CError* error = cancelled ? setAttrStringVerbatim(CString("title"), savedTitle, true) : onTextChanged();
    if (error)
        return addError(error, ZEL_HERE, getFullName());
    CAttrMap result;
    result.getOrAdd("text").setString(wrapper->getParagraph(0).displayText);
    result.getOrAdd("paragraph-index").setInt(getAttrInt("paragraph-index"));
    result.getOrAdd("is-cancelled").setInt(cancelled ? 1 : 0);
    if (CError* failure = broadcastEvent(CString("editbox-text-changed"), result, false))
        return addError(failure, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CTextView::onCursorTimer()
{
    wrapper->blinkCaret();
    return nullptr;
}

CError* CTextView::onCopy()
{
    wrapper->selectAll(false);
    wrapper->copySelection();
    wrapper->collapseSelection(true);
    return nullptr;
}

CError* CTextView::onKeyPress(CAttrMap& params)
{
    const std::int32_t code = params.get("keycode") ? params.get("keycode")->getInt() : 0;
    const bool control = flag(params, "is-ctrl");
    const bool shift = flag(params, "is-shift");
    if (wrapper->isReadOnly() && getAttrBool("is-paragraph-selectable")) {
        bool handled = false;
        if (CError* error = walkList(code, handled))
            return addError(error, ZEL_HERE, getFullName());
        if (handled)
            return nullptr;
    }
    if (acceptEnter && code == 0xE006) {
        if (CError* error = changeKeyFocus(CString(), false))
            return addError(error, ZEL_HERE, getFullName());
        return nullptr;
    }
    if (code == 0xE005 && !control) {
        if (CError* error = tabToNextView(shift))
            return addError(error, ZEL_HERE, getFullName());
        return nullptr;
    }
    bool finished = false;
    wrapper->handleKey(code, control, shift, finished);
    if (CError* error = updateTextMetrics())
        return addError(error, ZEL_HERE, getFullName());
    if (finished) {
        if (CWindowRenderer* window = getWindow())
            window->focusGraceTime = 0.0;
        if (CError* error = focusLost())
            return addError(error, ZEL_HERE, getFullName());
    }
    return nullptr;
}

CError* CTextView::tabToNextView(bool backwards)
{
    auto* owner = dynamic_cast<CTextView*>(findObjectByPath(getAttrString("temp-editbox-owner")));
    if (!owner)
        owner = this;
    CView* candidate = tabGroup::next(*owner, owner->tabGroupPath, backwards, this, false);
    if (!candidate)
        return nullptr;
    auto* field = dynamic_cast<CTextView*>(candidate);
    CError* error = field && field->inEditMode() ? field->checkCanRename(0, true)
                                                 : changeKeyFocus(candidate->getFullName(), true);
    if (error)
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CTextView::changeKeyFocus(const CString& viewName, bool isTab)
{
    CObject* window = findWindowObject();
    if (!window)
        return nullptr;
    CAttrMap params;
    params.getOrAdd("key-focus-view").setString(viewName);
    params.getOrAdd("is-tab").setInt(isTab ? 1 : 0);
    if (CError* error = window->runEvent(CString("change-key-focus"), params))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

// --- Hover

CError* CTextView::onMouseEnter()
{
    if (CError* error = setState(CString("hover"), true))
        return addError(error, ZEL_HERE, getFullName());
    if (CError* error = runCommand(CString("mouse-enter"), nullptr))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CTextView::onMouseExit()
{
    if (CError* error = unsetState(CString("hover"), true))
        return addError(error, ZEL_HERE, getFullName());
    if (CError* error = runCommand(CString("mouse-exit"), nullptr))
        return addError(error, ZEL_HERE, getFullName());
    wrapper->onPointerMove(false, -1.0, -1.0);
    return nullptr;
}

CError* CTextView::onMouseTopExit()
{
    wrapper->onPointerMove(false, -1.0, -1.0);
    return nullptr;
}

CError* CTextView::onMouseMove(CAttrMap& params)
{
    deferredHoverX = 0.0;
    deferredHoverY = 0.0;
    const double x = param(params, "x");
    const double y = param(params, "y") - textTop();
    const std::int32_t before = wrapper->getHoveredParagraph();
    wrapper->onPointerMove(mousePressed && flag(params, "is-button-l"), x, y);
    if (wrapper->getHoveredParagraph() != before) {
        if (CObject* window = findWindowObject()) {
            if (CError* error = window->runEvent(CString("reset-auto-click")))
                return addError(error, ZEL_HERE, getFullName());
        }
    }
    updateRemoveGlyphHover(x, y);
    if (CError* error = runCommand(CString("mouse-move"), &params))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

void CTextView::updateRemoveGlyphHover(double x, double y)
{
    if (!removeGlyph || !area) {
        removeGlyphHovered = false;
        removeGlyphPressed = false;
        return;
    }
    prepareRemoveGlyph(roundToWhole(getLastTotal().y + textTop()));
    const CLayoutRect& total = getLastTotal();
    const double px = roundToWhole(total.x + x);
    const double py = roundToWhole(total.y + textTop() + y);
    const double m = roundToWhole(windowScale() * 4.0);
    const CGlyphBox& box = removeGlyphBox;
    const bool hovered = box.width > 0 && box.x - m <= px && px < box.x + box.width + m && box.y - m <= py
                         && py < box.y + box.height + m;
    if (hovered != removeGlyphHovered) {
        removeGlyphHovered = hovered;
        wrapper->invalidateParagraph(wrapper->getHoveredParagraph());
    }
}

// --- Press and release

bool CTextView::takesPresses() const
{
    return !wrapper->isReadOnly() || !getAttrString("text-source").isEmpty() || inEditMode() || editOnClick
        || sendSameResult || CView::takesPresses();
}

CError* CTextView::onMousePress(CAttrMap& params)
{
    bool doubleClick = flag(params, "is-double-click");
    const double x = param(params, "x");
    const double y = param(params, "y") - textTop();
    // A press hovers the item it lands on, whether the pointer moved there or not: an edit box
    // that closed under a resting pointer took the hover away.
    wrapper->onPointerMove(false, x, y);
    updateRemoveGlyphHover(x, y);
    if (doubleClick && (removeGlyphHovered || wrapper->isDisabledAt(y))) {
        doubleClick = false;
        params.getOrAdd("is-double-click").setInt(0);
    }
    mousePressed = true;
    if (removeGlyphHovered) {
        removeGlyphPressed = true;
        wrapper->invalidateParagraph(wrapper->getHoveredParagraph());
        return nullptr;
    }
    if (wrapper->isReadOnly()) {
        if (editOnSingleClick && !doubleClick) {
            if (CError* error = checkCanRename(0, true))
                return addError(error, ZEL_HERE, getFullName());
        } else if (doubleClick && !wrapper->isDisabledAt(y)) {
            if (editOnDoubleClick) {
                if (CError* error = checkCanRename(0, true))
                    return addError(error, ZEL_HERE, getFullName());
            } else {
                skipNextRelease = true;
                if (wrapper->getSelectedParagraph() >= 0) {
                    if (CError* error = broadcastEvent(CString("paragraph-dbl-clicked"), false))
                        return addError(error, ZEL_HERE, getFullName());
                }
            }
        }
    }
    wrapper->onPointerPress(doubleClick, x, y);
    if (CError* error = runCommand(CString("mouse-press"), &params))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CTextView::onMouseRelease(CAttrMap& params)
{
    mousePressed = false;
    const double x = param(params, "x");
    const double y = param(params, "y") - textTop();
    if (wrapper->isDisabledAt(y)) {
        removeGlyphPressed = false;
        return nullptr;
    }
    if (removeGlyphPressed) {
        if (CError* error = removeHoveredParagraph(x, y))
            return addError(error, ZEL_HERE, getFullName());
        return nullptr;
    }
    const std::int32_t before = wrapper->getSelectedParagraph();
    wrapper->onPointerRelease(y);
    bool onSelected = false;
    if (CError* error = finishPick(before, onSelected))
        return addError(error, ZEL_HERE, getFullName());
    stopEditTimer();
    if (skipNextRelease) {
        skipNextRelease = false;
    } else if (onSelected && editOnClick) {
        CAttrMap timerAttrs;
        timerAttrs.getOrAdd("interval").setDouble(getAttrDouble("paragraph-click-edit-delay"));
        if (CError* error = createChild(editTimer, getAttrString("interval-timer-tag"), kEditTimerName, false, &timerAttrs))
            return addError(error, ZEL_HERE, getFullName());
        listenObject(editTimer->getFullName(), CString("tick"), CString("editbox-timer"));
    }
    if (CError* error = runCommand(CString("mouse-release"), &params))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CTextView::finishPick(std::int32_t before, bool& onSelected)
{
    const std::int32_t selected = wrapper->getSelectedParagraph();
    const std::int32_t hovered = wrapper->getHoveredParagraph();
    onSelected = selected == before && selected >= 0 && hovered >= 0 && hovered < wrapper->getParagraphCount()
                 && !wrapper->getParagraph(hovered).disabled;
    if (selected != before || sendSameResult) {
        if (CError* error = sendResult(selected))
            return addError(error, ZEL_HERE, getFullName());
    }
    if (onSelected && getAttrBool("is-selected-paragraph-click-cancels")) {
        CDynList* list = dynamicSource();
        if (!list || list->getSubListId(listId, selected) == -1) {
            if (CError* error = runEvent(CString("close-window")))
                return addError(error, ZEL_HERE, getFullName());
        }
    }
    return nullptr;
}

// --- Keys of a list

CError* CTextView::walkList(std::int32_t code, bool& handled)
{
    handled = false;
    const std::int32_t count = wrapper->getParagraphCount();
    if (count == 0)
        return nullptr;
    const std::int32_t current = wrapper->getHoveredParagraph() >= 0 ? wrapper->getHoveredParagraph()
                                                                      : wrapper->getSelectedParagraph();
    const double row = wrapper->getParagraph(0).height;
    const std::int32_t page = row > 0.0 ? std::max(1, std::int32_t(getLastClip().height / row + 1e-6)) : 1;
    std::int32_t target = 0;
    std::int32_t direction = 1;
    switch (code) {
    case 0xE00D: // Up
        target = current < 0 ? count - 1 : current - 1;
        direction = -1;
        break;
    case 0xE00E: // Down
        target = current + 1;
        break;
    case 0xE009: // Page Up
        target = std::max(0, current - page);
        direction = -1;
        break;
    case 0xE00A: // Page Down
        target = std::min(count - 1, current < 0 ? page - 1 : current + page);
        break;
    case 0xE007: // Home
        target = 0;
        break;
    case 0xE008: // End
        target = count - 1;
        direction = -1;
        break;
    case 0xE006: { // Return
        handled = true;
        const std::int32_t hovered = wrapper->getHoveredParagraph();
        if (hovered < 0)
            return nullptr;
        const std::int32_t before = wrapper->getSelectedParagraph();
        wrapper->setSelectedParagraph(hovered);
        bool onSelected = false;
        return finishPick(before, onSelected);
    }
    default:
        return nullptr;
    }
    handled = true;
    while (target >= 0 && target < count && wrapper->getParagraph(target).disabled)
        target += direction;
    if (target < 0 || target >= count)
        return nullptr;
    wrapper->setHoveredParagraph(target);
    return scrollIntoView(target);
}

CError* CTextView::scrollIntoView(std::int32_t paragraph)
{
    const CLayoutRect& visible = getLastClip();
    double width = 0.0;
    double height = 0.0;
    wrapper->getTextSize(width, height);
    if (!scrollable || !area || visible.height < 1.0 || height <= visible.height)
        return nullptr;
    const CTextParagraph& row = wrapper->getParagraph(paragraph);
    const double shown = area->value(CViewArea::ScrollOffsetY) * height;
    double top = shown;
    if (row.y < shown)
        top = row.y;
    else if (row.y + row.height > shown + visible.height)
        top = row.y + row.height - visible.height;
    else
        return nullptr;
    double offset = wholeLines ? lineStartOffset(top / height) : top / height;
    offset = std::clamp(offset, 0.0, 1.0 - area->value(CViewArea::ScrollRatioY));
    if (CError* error = setAttrDouble(CString("offset-y"), offset, true))
        return addError(error, ZEL_HERE, getFullName());
    if (CError* error = requestUpdateScroller())
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CTextView::sendResult(std::int32_t selected)
{
    if (CError* error = broadcastEvent(CString("selected-paragraph-changed"), false))
        return addError(error, ZEL_HERE, getFullName());
    if (CError* error = closeEditBox())
        return addError(error, ZEL_HERE, getFullName());
    CObject* target = findObjectByPath(getAttrString("result-target"));
    bool opened = false;
    if (CError* error = openSubListPopup(selected, opened))
        return addError(error, ZEL_HERE, getFullName());
    if (opened || !target)
        return nullptr;
    const CString& indexAttr = getAttrString("result-target-index-attr");
    if (!indexAttr.isEmpty()) {
        if (CError* error = target->setAttrInt(indexAttr, selected, true))
            return addError(error, ZEL_HERE, getFullName());
    }
    const CString& redirect = getAttrString("result-target-redirect-attr");
    if (redirect.isEmpty())
        return nullptr;
    CObject* receiver = findObjectByPath(target->getAttrString(redirect));
    if (!receiver)
        return nullptr;
    CAttrMap result;
    CDynList* list = dynamicSource();
    if (list) {
        CAttrMap own;
        if (CError* error = list->getItemParams(listId, selected, own))
            return addError(error, ZEL_HERE, getFullName());
        for (const auto& entry : own)
            result.getOrAdd(entry.key).setString(entry.value.getString());
    }
    result.getOrAdd("list-id").setInt(list ? listId : -1);
    result.getOrAdd("index").setInt(selected);
    const bool fromSource = selected >= 0 && selected < sourceItems.count();
    result.getOrAdd("text").setString(fromSource ? sourceItems[selected] : wrapper->getParagraph(selected).displayText);
    CView* rootView = getRootViewOfTree() ? getRootViewOfTree() : this;
    result.getOrAdd("source-popup").setString(rootView->getFullName());
    if (CError* error = receiver->runEvent(CString("popup-result"), result))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

void CTextView::stopEditTimer()
{
    if (!editTimer)
        return;
    unlistenObject(editTimer->getFullName(), CString("tick"));
    // The timer may be inside its own "tick": it goes once that has returned.
    editTimer->releaseBridged();
    editTimer = nullptr;
}

CError* CTextView::removeHoveredParagraph(double x, double y)
{
    removeGlyphPressed = false;
    const std::int32_t hovered = wrapper->getHoveredParagraph() < wrapper->getParagraphCount()
                                     ? wrapper->getHoveredParagraph()
                                     : -1;
    CValueList* list = valueSource();
    if (!list || hovered < 0)
        return nullptr;
    const bool hasScroller = scrollable && area;
    double width = 0.0;
    double heightBefore = 0.0;
    wrapper->getTextSize(width, heightBefore);
    const double scrolled = hasScroller ? heightBefore * area->value(CViewArea::ScrollOffsetY) : 0.0;
    CStringArray values = list->getValues();
    if (hovered < values.count()) {
        values.removeAt(hovered);
        const std::int32_t selected = wrapper->getSelectedParagraph();
        wrapper->setSelectedParagraph(selected == hovered ? -1 : selected > hovered ? selected - 1 : selected);
    }
    wrapper->removeParagraph(hovered);
    wrapper->onPointerMove(false, -1.0, -1.0);
    if (CError* error = list->setValues(values))
        return addError(error, ZEL_HERE, getFullName());
    double heightAfter = 0.0;
    wrapper->getTextSize(width, heightAfter);
    const double offset = heightAfter > 0.0 ? scrolled / heightAfter : 0.0;
    const double visible = hasScroller ? area->value(CViewArea::ScrollRatioY) : 1.0;
    if (CError* error = setAttrDouble(CString("offset-y"), offset < 0.0 ? 0.0 : std::min(offset, 1.0 - visible), true))
        return addError(error, ZEL_HERE, getFullName());
    if (CError* error = requestUpdateScroller())
        return addError(error, ZEL_HERE, getFullName());
    const CLayoutRect& total = getLastTotal();
    deferredHoverX = total.x + x;
    deferredHoverY = total.y + textTop() + y;
    return nullptr;
}

CError* CTextView::onAutoClick(CAttrMap& params)
{
    const std::int32_t before = wrapper->getSelectedParagraph();
    wrapper->onPointerRelease(param(params, "y") - textTop());
    if (wrapper->getSelectedParagraph() != before) {
        bool opened = false;
        if (CError* error = openSubListPopup(wrapper->getSelectedParagraph(), opened))
            return addError(error, ZEL_HERE, getFullName());
    }
    return nullptr;
}

CError* CTextView::openSubListPopup(std::int32_t paragraph, bool& opened)
{
    opened = false;
    CDynList* list = dynamicSource();
    if (!list)
        return nullptr;
    if (CError* error = runEvent(CString("popup-toggle")))
        return addError(error, ZEL_HERE, getFullName());
    if (list->getSubListId(listId, paragraph) == -1)
        return nullptr;
    opened = true;
    CAttrMap params;
    params.getOrAdd("popup-tag").setString(CString("ui:window-app-popup-list"));
    params.getOrAdd("is-local-popup").setInt(1);
    params.getOrAdd("is-popup-window").setInt(0);
    params.getOrAdd("is-same-width").setInt(0);
    // A reference that the popup resolves against its own attributes.
    params.getOrAdd("original-opener").setString(CString("{original-opener}"));
    params.getOrAdd("popup-dynamic-list-parent-id").setInt(listId);
    params.getOrAdd("popup-dynamic-list-parent-item").setInt(paragraph);
    params.getOrAdd("popup-inner-border").setString(CString("LR6"));
    params.getOrAdd("popup-result-target-redirect-attr").setString(CString("original-opener"));
    params.getOrAdd("popup-text-alignment").setString(CString("left"));
    params.getOrAdd("shift-x").setInt(-5);
    params.getOrAdd("shift-y").setDouble(wrapper->getParagraph(paragraph).y / windowScale());
    params.getOrAdd("window-alignment").setString(CString("right"));
    if (CError* error = runEvent(CString("popup-toggle"), params))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

// --- Edit requests and results

CError* CTextView::checkCanRename(std::int32_t paragraph, bool check)
{
    const CString& event = getAttrString("editbox-can-rename-event");
    if (check && !event.isEmpty()) {
        if (CObject* target = findObjectByPath(getAttrString("editbox-can-rename-target"))) {
            if (CError* error = target->runEvent(event))
                return addError(error, ZEL_HERE, getFullName());
        }
        return nullptr;
    }
    pendingEditParagraph = paragraph;
    editBoxPending = true;
    if (area)
        area->requestGeometryDelivery();
    return nullptr;
}

CError* CTextView::onEditboxTimer()
{
    stopEditTimer();
    if (CError* error = checkCanRename(-1, true))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CTextView::onEditboxTextChanged(CAttrMap& params)
{
    // A press on this list that ended the edit starts no new one at its release; an edit ended
    // by the keys, or by a press elsewhere, leaves the next click on the list its own.
    const CWindowSharedData* shared = getSharedData();
    skipNextRelease = shared && shared->lastPressedView == getFullName();
    if (CError* error = closeEditBox())
        return addError(error, ZEL_HERE, getFullName());
    if (flag(params, "is-cancelled"))
        return nullptr;
    CString text = params.get("text") ? params.get("text")->getString() : CString();
    if (text.isEmpty())
        text = getAttrString("editbox-empty-value");
    const std::int32_t index = inEditMode() ? 0 : (params.get("paragraph-index") ? params.get("paragraph-index")->getInt() : 0);
    if (wrapper->getParagraph(index).displayText == text)
        return nullptr;
    wrapper->setParagraphText(index, text);
    if (CError* error = updateTextMetrics())
        return addError(error, ZEL_HERE, getFullName());
    if (CError* error = onTextChanged())
        return addError(error, ZEL_HERE, getFullName());
    invalidate();
    if (CError* error = requestUpdateScroller())
        return addError(error, ZEL_HERE, getFullName());
    CAttrMap changed;
    changed.getOrAdd("paragraph-index").setInt(index);
    if (CError* error = broadcastEvent(CString("paragraph-text-changed"), changed, false))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CTextView::closeEditBox()
{
    if (CObject* box = editBoxName.isEmpty() ? nullptr : findObjectByPath(editBoxName)) {
        unlistenObject(CString::concat(editBoxName, ".readout"), CString("editbox-text-changed"));
        // The readout is still inside its own "blur": the box goes once that has returned.
        box->releaseBridged();
    }
    editBoxName = CString();
    editParagraph = -1;
    invalidate();
    showErrorMessage("The close of a text field did not reach every part of the editor; some may act as if it were "
                     "still open.",
                     broadcastEvent(CString("editbox-hidden"), false));
    return nullptr;
}

} // namespace zel
