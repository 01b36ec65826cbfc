/*
 * Supplies items to list controls. CDynList keeps item flags per list id and gives default
 * answers, and CDynListObject drops those flags and broadcasts "dynamic-list-updated". Two sources
 * fill the items, one from a value list and one from the release notes. CControlArray::init binds
 * an owner to a source, wrapping a value list in a created child so that either kind reaches the
 * owner as a CDynListObject whose update event the owner then follows.
 */
#include "UI/Binding/DynList.h"

#include "Core/Application.h"
#include "Core/ClassInfo.h"
#include "Core/System.h"
#include "UI/Binding/ValueList.h"

namespace zel {

// --- CDynList

std::int32_t CDynList::getSelectedItem(std::int32_t) { return -1; }

CError* CDynList::getItemParams(std::int32_t, std::int32_t, CAttrMap& out)
{
    out.clear();
    return nullptr;
}

// Only the top list exists by default: -1 gives list 0, and no item opens a sub-list.
std::int32_t CDynList::getSubListId(std::int32_t listId, std::int32_t) { return listId == -1 ? 0 : -1; }

void CDynList::updateItemFlags(std::int32_t listId)
{
    // getItems is called only for the flags it may set; its texts are thrown away.
    CStringArray scratch;
    getItems(listId, scratch);
}

std::uint8_t CDynList::getItemFlag(std::int32_t listId, std::int32_t item)
{
    // Only a list with no entry in the map is refreshed; an item without a flag reads as 0.
    if (!itemFlags.find(listId))
        updateItemFlags(listId);
    const auto* list = itemFlags.find(listId);
    const auto* flag = list ? list->value.find(item) : nullptr;
    return flag ? flag->value : 0;
}

CError* CDynListObject::notifyListUpdated()
{
    // Flags go before the broadcast, so handlers that read items again get fresh flags.
    clearAllItemFlags();
    if (CError* error = broadcastEvent("dynamic-list-updated", false))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

// --- CDynListValueList

void CDynListValueList::initClassInfo(ClassInfo& info)
{
    CObject::initClassInfo(info);
    ZEL_EVENT_HANDLER(info, "values-changed", CDynListValueList, onValuesChanged);
}

CError* CDynListValueList::init()
{
    if (CError* error = CObject::init())
        return addError(error, ZEL_HERE, getFullName());
    valueList.init(this, emptyString, "values-changed", nullptr, "value-list");
    valueList.isRequired = true;
    // Routes the value list's "values-changed" to this object's handler of the same name.
    valueList.listen("values-changed", "values-changed");
    return nullptr;
}

CError* CDynListValueList::onValuesChanged()
{
    if (CError* error = notifyListUpdated())
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

void CDynListValueList::getItems(std::int32_t, CStringArray& out)
{
    CValueList* list = valueList.resolve();
    if (!list)
        return;
    const CString& separator = list->getSeparator();
    for (const CString& value : list->getValues()) {
        // With separator "|", "Red|1" gives "Red" and "a|b|c" gives "a|b"; with no separator in
        // the value, or an empty separator, the whole value is kept.
        const std::int32_t at = separator.isEmpty() ? -1 : value.findLast(separator);
        out.add(at >= 0 ? value.mid(0, at) : value);
    }
}

// --- CDynListWhatsNew

void CDynListWhatsNew::getItems(std::int32_t, CStringArray& out)
{
    // Unlike the value list's getItems, this one empties out first.
    out.clear();
    const CObject* root = getSharedRoot();
    if (!root)
        return;
    for (std::int32_t i = 0; i < root->getChildCount(); ++i) {
        const CObject& release = *root->getChild(i);
        if (!CSystem::matchFileMask(release.getShortName(), "whatsnew*"))
            continue;
        // Tested on the child's index, so every release heading gets a separator before it except
        // the one of the root's first child.
        if (i != 0)
            out.append(CValueList::kSeparatorItem);
        CString heading("[B]Version ");
        heading.append(release.getAttrString("version"));
        heading.append(", ");
        heading.append(release.getAttrString("date"));
        heading.append("[/B]");
        out.add(heading);
        // Paragraphs add no text of their own; each of their children becomes one bulleted line.
        for (std::int32_t p = 0; p < release.getChildCount(); ++p) {
            const CObject& paragraph = *release.getChild(p);
            for (std::int32_t n = 0; n < paragraph.getChildCount(); ++n)
                out.add(CString::concat("[IMG=is.button#DynListCircle:ListItemMarker] ",
                                        paragraph.getChild(n)->getAttrString("value")));
        }
    }
}

// --- CControlArray

CError* CControlArray::init(CObject& owner, CTarget<CDynListObject*>& list, const CString& attrName,
                            const CString& eventName, bool required)
{
    const CString path = owner.getAttrString(attrName);
    // An empty attribute looks nothing up, so the else branch binds through the attribute.
    CObject* source = path.isEmpty() ? nullptr : owner.findObjectByPath(path);
    if (auto* values = dynamic_cast<CValueList*>(source)) {
        CAttrMap initial;
        initial.getOrAdd("value-list").setString(values->getFullName());
        CDynListObject* wrapper = nullptr;
        if (CError* error = owner.createChild(wrapper, owner.getAttrString("dynlist-value-list-tag"),
                                              "dynlist-value-list", false, &initial))
            return addError(error, ZEL_HERE, owner.getFullName());
        // The target then resolves through the wrapper's full name rather than through the owner's
        // attribute.
        list.init(&owner, wrapper->getFullName(), eventName, nullptr, emptyString);
    } else {
        list.init(&owner, emptyString, eventName, nullptr, attrName);
    }
    list.isRequired = required;

    // A list that is not required succeeds even when unresolved, and still listens for updates.
    if (list.resolve() || !required) {
        if (!eventName.isEmpty())
            list.listen("dynamic-list-updated", eventName);
        return nullptr;
    }
    return addError(nullptr, ZEL_HERE, owner.getFullName(),
                    "@zelstr_CControlArray_init_NoTag Name attribute '%1' refers to invalid dynamic/value list '%2' (in '%3').",
                    attrName, path, owner.getFullName());
}

} // namespace zel
