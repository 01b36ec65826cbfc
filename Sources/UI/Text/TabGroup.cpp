/*
 * Keeps each tab group as a value list of member full names below the root view, so join, leave
 * and next share state only through that list, looked up by path on every call. join derives the
 * path from the view's "tab-group", creating the list when needed, and appends the view; leave
 * drops its entry; next walks the list from the member's entry to a view that can take focus. The
 * path that join writes is the one the other two need.
 */
#include "UI/Text/TabGroup.h"

#include "Core/Log.h"
#include "UI/Binding/ValueList.h"
#include "UI/Views/View.h"
#include "UI/Views/ViewArea.h"

namespace zel::tabGroup {

namespace {

// A view outside a tree serves as its own root.
CView& rootOf(CView& view) { return view.getRootViewOfTree() ? *view.getRootViewOfTree() : view; }

CValueList* findList(CView& view, const CString& path)
{
    // An empty path, left by a view with no "tab-group", finds nothing, so leave and next do
    // nothing.
    return path.isEmpty() ? nullptr : dynamic_cast<CValueList*>(rootOf(view).findObjectByPath(path));
}

} // namespace

CError* join(CView& view, CString& path)
{
    const CString group = view.getAttrString("tab-group");
    if (group.isEmpty())
        return nullptr;
    CString name = group;
    // "main.form#1" becomes the path ".tab-group-value-list-main--form--1".
    name.replaceAll(".", "--");
    name.replaceAll("#", "--");
    path = CString::concat(".tab-group-value-list-", name);
    CValueList* list = findList(view, path);
    if (!list) {
        CObject* created = nullptr;
        // The child is created under the path without its leading ".".
        if (CError* error = rootOf(view).createChild(created, view.getAttrString("value-list-manual-tag"), path.mid(1), false))
            return addError(error, ZEL_HERE, view.getFullName());
        list = dynamic_cast<CValueList*>(created);
        if (!list)
            return addError(nullptr, ZEL_HERE, view.getFullName(),
                            "@zelstr_CTextView_init_FailTabGroupValueList Unable to create tab group value list");
    }
    CStringArray members = list->getValues();
    // Appended at the end, so the list keeps join order.
    members.add(view.getFullName());
    return list->setValues(members);
}

void leave(CView& view, const CString& path)
{
    CValueList* list = findList(view, path);
    if (!list)
        return;
    CStringArray members = list->getValues();
    for (std::int32_t i = 0; i < members.count(); ++i) {
        if (members[i] == view.getFullName()) {
            members.removeAt(i);
            // Only the first matching entry goes.
            break;
        }
    }
    // The result of setValues is passed with this message to showErrorMessage.
    showErrorMessage("A field that went could not be taken out of the order of the Tab key; Tab skips it.",
                     list->setValues(members));
}

CView* next(CView& member, const CString& path, bool backwards, const CView* also, bool skipDisabled)
{
    CValueList* list = findList(member, path);
    if (!list || list->getValues().count() < 2)
        return nullptr;
    const CStringArray& members = list->getValues();
    const std::int32_t count = members.count();
    std::int32_t index = -1;
    // The member's first entry is where the walk starts.
    for (std::int32_t i = 0; i < count && index < 0; ++i)
        if (members[i] == member.getFullName())
            index = i;
    if (index < 0)
        return nullptr;
    const std::int32_t step = backwards ? -1 : 1;
    // 2 * count steps bound the walk, so a group with no eligible view ends with null instead of
    // looping.
    for (std::int32_t tries = 0; tries < 2 * count; ++tries) {
        // Adding count keeps the remainder non-negative backwards: index 0, step -1, count 3 gives
        // 2.
        index = (index + step + count) % count;
        auto* view = dynamic_cast<CView*>(member.findObjectByPath(members[index]));
        // An edit box's field stands in for the view that opened it, which is a member itself; a
        // closed box lingers until its release is delivered.
        if (view && view != &member && view != also && view->area && view->area->isEffectivelyVisible()
            && !(skipDisabled && view->isDisabledInTree()) && view->getAttrString("temp-editbox-owner").isEmpty())
            return view;
    }
    return nullptr;
}

} // namespace zel::tabGroup
