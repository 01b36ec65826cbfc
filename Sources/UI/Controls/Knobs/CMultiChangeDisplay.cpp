/*
 * Shows, while a knob is dragged across channel groups, the knob element's value in each active
 * group as a list of items placed over the owning control. setShown switches the frame's "show"
 * state and the controller's isMultiGroupEnabled flag together. updateItems runs only while shown
 * and with an owner resolved. It collects label and value pairs, grows or shrinks the ".items"
 * children to match, writes each item, refreshes the area and then positions the frame. The owner
 * and controller are resolved again on each call, so a target that goes away makes the calls do
 * nothing.
 */
#include "UI/Controls/Knobs/CMultiChangeDisplay.h"

#include "Core/ObjectLookup.h"
#include "UI/Binding/UIParam.h"
#include "UI/Binding/ValueList.h"
#include "UI/Controls/Knobs/CUIParamController.h"
#include "UI/Views/ViewArea.h"

#include <algorithm>

namespace zel {

void CMultiChangeDisplay::initClassInfo(ClassInfo& info)
{
    CFrame::initClassInfo(info);
    static constexpr CAttrSetter setters[] = {
        { "element", storeAttr<&CMultiChangeDisplay::element> },
        { "offset-y", storeAttr<&CMultiChangeDisplay::offsetY> },
    };
    addAttrSetters(info, setters);
}

CError* CMultiChangeDisplay::init()
{
    if (CError* error = CFrame::init())
        return addError(error, ZEL_HERE, getFullName());
    // Element index handed to the parameter's getStringData for every group.
    element = getAttrInt("element");
    isShown = false;
    offsetY = getAttrDouble("offset-y");
    // Both targets take their paths from the attributes "owner-path" and
    // "ui-param-controller-path" and are resolved only when used.
    owner.init(this, CString(), CString(), nullptr, CString("owner-path"));
    controller.init(this, CString(), CString(), nullptr, CString("ui-param-controller-path"));
    return nullptr;
}

CError* CMultiChangeDisplay::setShown(bool show)
{
    CUIParamController* target = controller.resolve();
    // Without a controller nothing changes, not even the state, and a repeated call with the
    // current value is a no-op.
    if (!target || show == isShown)
        return nullptr;
    const CString state("show");
    // If the state change fails, the controller flag and isShown keep their old values.
    if (CError* error = show ? setState(state, false) : unsetState(state, false))
        return addError(error, ZEL_HERE, getFullName());
    target->isMultiGroupEnabled = show;
    isShown = show;
    return nullptr;
}

CError* CMultiChangeDisplay::collectGroupValues(CStringArray& labels, CStringArray& values)
{
    // The arrays are emptied first, so a missing controller or parameter yields two empty lists
    // and no error.
    labels.clear();
    values.clear();
    CUIParamController* target = controller.resolve();
    CUIParam* param = target ? target->getParam() : nullptr;
    if (!param)
        return nullptr;
    CValueList* list = nullptr;
    if (CError* error = findObjectByAttr(list, CString("active-audio-groups"), true))
        return addError(error, ZEL_HERE, getFullName());
    CStringArray parts;
    for (const CString& item : list->getTitles()) {
        // Each title is read as "label;group", with the group 1-based: "A;3" adds label "A" and
        // the element's text in group index 2. A title that does not split into exactly two parts
        // is skipped.
        item.split(parts, ';', false, true);
        if (parts.count() != 2)
            continue;
        CString text;
        param->getStringData(element, text, 0, parts[1].toInt() - 1, 0);
        labels.add(parts[0]);
        values.add(text);
    }
    return nullptr;
}

CError* CMultiChangeDisplay::updateItems()
{
    // A hidden display, or one whose owner does not resolve, is left as it is.
    CView* ownerView = isShown ? owner.resolve() : nullptr;
    if (!ownerView)
        return nullptr;
    CStringArray labels;
    CStringArray values;
    if (CError* error = collectGroupValues(labels, values))
        return addError(error, ZEL_HERE, getFullName());
    const std::int32_t n = labels.count();
    CView* items = nullptr;
    if (CError* error = findObjectChecked(items, CString(".items")))
        return addError(error, ZEL_HERE, getFullName());
    // Items are created one at a time up to the group count. With 2 children and 5 groups, 3 are
    // created. With 7 children, dropSurplusItems removes indices 6 and 5.
    while (items->getChildCount() < n) {
        CView* item = nullptr;
        if (CError* error = items->createChild(item, getAttrString("multichange-item-tag"), CString("item"), true))
            return addError(error, ZEL_HERE, getFullName());
    }
    if (CError* error = dropSurplusItems(*items, n))
        return addError(error, ZEL_HERE, getFullName());
    for (std::int32_t i = 0; i < n; ++i) {
        CObject* item = items->getChild(i);
        // "value" is set only when "group-name" succeeded; the first failure ends the loop.
        CError* error = item->setAttrString(CString("group-name"), labels[i], true);
        if (!error)
            error = item->setAttrString(CString("value"), values[i], true);
        if (error)
            return addError(error, ZEL_HERE, getFullName());
    }
    if (CError* error = refreshViewArea())
        return addError(error, ZEL_HERE, getFullName());
    // Placement comes last because it reads this frame's last total width.
    return placeOverOwner(*ownerView);
}

CError* CMultiChangeDisplay::dropSurplusItems(CView& items, std::int32_t keep)
{
    // Walks down from the last child to index keep, so releasing an item never shifts an index
    // still to visit. Each item is hidden before it is released.
    for (std::int32_t i = items.getChildCount() - 1; i >= keep; --i) {
        CObject* item = items.getChild(i);
        if (CError* error = item->setAttrInt(CString("is-hidden"), 1, true))
            return error;
        item->release();
    }
    return nullptr;
}

CError* CMultiChangeDisplay::placeOverOwner(CView& ownerView)
{
    // Without a root view the frame measures the room against itself.
    const CView* windowRoot = getRootViewOfTree() ? getRootViewOfTree() : this;
    const double ownerWidth = ownerView.getLastTotal().width;
    const double ownerLeft = ownerView.getLastTotal().x;
    const double width = getLastTotal().width;
    const double room = windowRoot->getLastTotal().width;
    // Centred over the owner; never left of the window and, above all, never past its right edge.
    const double left = std::min(room - width - ownerLeft, std::max(-ownerLeft, ownerWidth / 2.0 - width / 2.0));
    area->setOuterBorderLeft(left);
    // Above the owner by the offset, but never above the window's top edge: a knob near the
    // top would otherwise show its display out of sight.
    area->setOuterBorderTop(std::max(-ownerView.getLastTotal().y, offsetY * area->getScale().totalScale));
    return nullptr;
}

} // namespace zel
