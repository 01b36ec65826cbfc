#pragma once

#include "Core/CheckedObject.h"
#include "Core/Object.h"
#include "Core/StringArray.h"
#include "Core/Target.h"
#include "Core/TreeMap.h"

#include <cstdint>

namespace zel {

class CValueList;

// A source of item texts computed on demand for list views and popup menus, in numbered
// lists: an item may open a sub-list, may be flagged unavailable (flag 1), may carry result
// parameters, and a list may name its selected item. The top list is getSubListId(-1, 0).
//
// A user fills a view with: id := getSubListId(parent list, parent item); clearItemFlags(id);
// getItems(id, items); getItemFlag per item; getSelectedItem(id).
class CDynList : public CCheckedObject {
public:
    static constexpr std::uint8_t kItemUnavailable = 1;

    virtual std::int32_t getSelectedItem(std::int32_t listId);
    [[nodiscard]] virtual CError* getItemParams(std::int32_t listId, std::int32_t item, CAttrMap& out);
    virtual std::int32_t getSubListId(std::int32_t listId, std::int32_t item);
    // Appends the list's item texts and may flag its items.
    virtual void getItems(std::int32_t listId, CStringArray& out) = 0;
    virtual void updateItemFlags(std::int32_t listId);

    // The item's flag; brings the list's flags up to date first when it has none yet.
    std::uint8_t getItemFlag(std::int32_t listId, std::int32_t item);
    // Empties the flags of one list, so that the next getItems sets them anew.
    void clearItemFlags(std::int32_t listId) { itemFlags[listId].clear(); }

protected:
    void setItemFlag(std::int32_t listId, std::int32_t item, std::uint8_t flag) { itemFlags[listId][item] = flag; }
    void clearAllItemFlags() { itemFlags.clear(); }

private:
    CTreeMap<std::int32_t, CTreeMap<std::int32_t, std::uint8_t>> itemFlags;
};

// The base of dynamic lists that are objects of the tree.
class CDynListObject : public CObject, public CDynList {
public:
    // Drops every item flag and raises "dynamic-list-updated".
    [[nodiscard]] CError* notifyListUpdated();
};

// The items of a value list ("value-list") as a dynamic list: each item's value, cut before
// the last occurrence of the list's separator (class tag "ui:dynlist-value-list"). Raises
// "dynamic-list-updated" whenever the value list changes or another one is named.
class CDynListValueList : public CDynListObject {
public:
    static CObject* create() { return new CDynListValueList(); }
    static void initClassInfo(ClassInfo& info);

    [[nodiscard]] CError* init() override;
    // Event "values-changed".
    [[nodiscard]] virtual CError* onValuesChanged();
    void getItems(std::int32_t listId, CStringArray& out) override;

private:
    CTarget<CValueList*> valueList;
};

// The release notes (class tag "ui:dynlist-whats-new"): per "whatsnew*" object of the shared
// root a heading with its "version" and "date" and one bulleted item per note (the "value"
// of each grandchild), versions parted by separator items. Every list id gives the same.
class CDynListWhatsNew : public CDynListObject {
public:
    static CObject* create() { return new CDynListWhatsNew(); }
    void getItems(std::int32_t listId, CStringArray& out) override;
};

// Binding a control's item source.
class CControlArray {
public:
    // Binds `list` to what the owner's attribute names: a dynamic list directly, a value list
    // through a new child "dynlist-value-list" made from the owner's "dynlist-value-list-tag".
    // The owner's `eventName` (when given) follows the list's "dynamic-list-updated". Fails
    // only when the source is required and not found.
    [[nodiscard]] static CError* init(CObject& owner, CTarget<CDynListObject*>& list, const CString& attrName,
                                      const CString& eventName, bool required);
};

} // namespace zel
