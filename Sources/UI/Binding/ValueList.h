#pragma once

#include "Core/Object.h"
#include "Core/StringArray.h"

#include <cstdint>

namespace zel {

// An ordered list of items for selectors, popup lists, labels and meters (class tag
// "ui:value-list-manual"). An item's value is its whole text; its title, the text shown, is
// the part before the last occurrence of "separator-char" (the whole text without one). The
// list fills itself from its paragraph children (with "is-add-manual-items" in front of the
// filled items, after the "---" of "add-empty-value"), limited to "max-capacity" filled
// items, or is filled from outside with setValues. Raises "values-changed" whenever its
// items change and "value-list-ready" once set up. Main thread only.
class CValueList : public CObject {
public:
    static CObject* create() { return new CValueList(); }
    static void initClassInfo(ClassInfo& info);

    // An item drawn as a separator line, and the prefix of items shown as not available.
    static constexpr const char* kSeparatorItem = "[IMG=is.button#HR:Action]";
    static constexpr const char* kUnavailablePrefix = "[N/A]";

    [[nodiscard]] CError* init() override;
    // Builds the items, then raises "value-list-ready".
    [[nodiscard]] CError* initChilds() override;

    [[nodiscard]] virtual CError* attrMaxCapacity(CAttrValue& value);
    // Event "update-values".
    [[nodiscard]] virtual CError* onUpdateValues();
    // Appends the list's own items; derived lists compute theirs here.
    [[nodiscard]] virtual CError* fillValues(CStringArray& out);

    [[nodiscard]] CError* rebuildValues();
    // The items become the given texts, as they are; always raises "values-changed".
    [[nodiscard]] CError* setValues(const CStringArray& items);

    std::int32_t getCount() const noexcept { return titles.count(); }
    const CStringArray& getTitles() const noexcept { return titles; }
    const CStringArray& getValues() const noexcept { return values; }
    const CString& getSeparator() const noexcept { return separator; }
    std::int32_t getFixedCount() const noexcept { return fixedCount; }

    // False for the separator item and for items marked not available.
    static bool isItemAvailable(const CString& item);
    // The item with the not-available mark removed or added; unchanged when it already is
    // as asked (a separator stays a separator).
    static CString setItemAvailable(const CString& item, bool available);

private:
    // The items become the given ones, and the listeners hear of it.
    [[nodiscard]] CError* replaceItems(const CStringArray& newTitles, const CStringArray& newValues);
    [[nodiscard]] CError* outOfMemory();

    std::int32_t fixedCount = 0;
    bool addEmptyValue = false;
    bool addManualItems = false;
    std::int32_t maxCapacity = 0;
    CString separator;
    CStringArray titles;
    CStringArray values;
};

// Appends the paragraph texts among the object's children: "content" children add their
// "value" and "ui:textview-br" children a line break to the text that the next
// "ui:textview-p" (with its own "content" and its own children) ends; trailing text forms
// one last item.
void collectParagraphChildren(const CObject& object, CStringArray& out);

} // namespace zel
