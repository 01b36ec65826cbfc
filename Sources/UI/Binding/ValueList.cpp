/*
 * Builds a list's items from three sources in order: an optional "---", the paragraph children
 * when manual items are on, and whatever fillValues adds, which derived lists override.
 * rebuildValues caps the filled part at "max-capacity", cuts each text at the separator into a
 * title while keeping the whole text as the value, and replaces the stored items only when
 * something differs, which raises "values-changed". The attribute handler, the "update-values"
 * event and initChilds all lead to rebuildValues.
 */
#include "UI/Binding/ValueList.h"

#include "Core/ClassInfo.h"

namespace zel {

void CValueList::initClassInfo(ClassInfo& info)
{
    CObject::initClassInfo(info);
    ZEL_ATTR_HANDLER(info, "max-capacity", CValueList, attrMaxCapacity);
    ZEL_EVENT_HANDLER(info, "update-values", CValueList, onUpdateValues);
}

CError* CValueList::init()
{
    if (CError* error = CObject::init())
        return addError(error, ZEL_HERE, getFullName());
    // These flags are read here, before initChilds, whose first build depends on them.
    addEmptyValue = getAttrBool("add-empty-value");
    addManualItems = getAttrBool("is-add-manual-items");
    separator = getAttrString("separator-char");
    return nullptr;
}

CError* CValueList::initChilds()
{
    if (CError* error = CObject::initChilds())
        return addError(error, ZEL_HERE, getFullName());
    // The first build runs only once the children exist, because manual items are read from them.
    if (CError* error = rebuildValues())
        return addError(error, ZEL_HERE, getFullName());
    if (CError* error = broadcastEvent("value-list-ready", false))
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CValueList::attrMaxCapacity(CAttrValue& value)
{
    // The list rebuilds only when the capacity really changes; zero or less means no cap.
    const std::int32_t capacity = value.getInt();
    if (capacity == maxCapacity)
        return nullptr;
    maxCapacity = capacity;
    if (CError* error = rebuildValues())
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CValueList::onUpdateValues()
{
    if (CError* error = rebuildValues())
        return addError(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CValueList::fillValues(CStringArray& out)
{
    // With manual items in front, rebuildValues has placed them already.
    if (!addManualItems)
        collectParagraphChildren(*this, out);
    return nullptr;
}

CError* CValueList::rebuildValues()
{
    CStringArray newTitles;
    if (addEmptyValue)
        newTitles.append("---");
    if (addManualItems)
        collectParagraphChildren(*this, newTitles);
    // The fixed count covers "---" and the manual items. With maxCapacity 3, one fixed item and
    // six filled ones, four items remain.
    const std::int32_t fixed = newTitles.count();
    if (CError* error = fillValues(newTitles))
        return addError(error, ZEL_HERE, getFullName());
    fixedCount = fixed;
    if (maxCapacity > 0 && newTitles.count() > maxCapacity + fixed)
        newTitles.setCount(maxCapacity + fixed);

    CStringArray newValues;
    if (!newValues.assign(newTitles))
        return outOfMemory();
    // Each title is cut at the last separator. With separator "|", the text "Left|L" gives the
    // title "Left", and its value stays "Left|L".
    if (!separator.isEmpty()) {
        for (std::int32_t i = 0; i < newTitles.count(); ++i) {
            const std::int32_t at = newTitles[i].findLast(separator);
            if (at >= 0)
                newTitles[i] = newTitles[i].mid(0, at);
        }
    }

    // Old and new items are compared by both title and value; an unchanged list raises no
    // "values-changed".
    bool same = newTitles.count() == titles.count();
    for (std::int32_t i = 0; same && i < titles.count(); ++i)
        same = titles[i] == newTitles[i] && values[i] == newValues[i];
    if (same)
        return nullptr;
    return replaceItems(newTitles, newValues);
}

// setValues skips the separator split, the capacity cap and the comparison.
CError* CValueList::setValues(const CStringArray& items) { return replaceItems(items, items); }

CError* CValueList::replaceItems(const CStringArray& newTitles, const CStringArray& newValues)
{
    // Titles and values are read by the same index: a copy cut short empties both, and
    // the listeners still hear of the change.
    CError* refusal = nullptr;
    if (!titles.assign(newTitles) || !values.assign(newValues)) {
        titles.clear();
        values.clear();
        refusal = outOfMemory();
    }
    // When both the copy and the broadcast fail, the broadcast's error is returned in place of the
    // refusal.
    if (CError* error = broadcastEvent("values-changed", false))
        return addError(error, ZEL_HERE, getFullName());
    return refusal;
}

CError* CValueList::outOfMemory()
{
    return addError(nullptr, ZEL_HERE, getFullName(), "@zelstr_CValueList_OutOfMemory No memory for the list's items.");
}

bool CValueList::isItemAvailable(const CString& item)
{
    // Returns false for the exact separator item text and for any text that starts with "[N/A]".
    return item != "[IMG=is.button#HR:Action]" && item.find(CString("[N/A]")) != 0;
}

CString CValueList::setItemAvailable(const CString& item, bool available)
{
    // "[N/A]Left" made available becomes "Left", since mid(5) drops the five characters of the
    // prefix. "Left" made unavailable becomes "[N/A]Left".
    const bool marked = item.find(kUnavailablePrefix) == 0;
    if (available && marked)
        return item.mid(5);
    if (!available && isItemAvailable(item))
        return CString::concat(kUnavailablePrefix, item);
    return item;
}

void collectParagraphChildren(const CObject& object, CStringArray& out)
{
    CString buffer;
    // Children with tags other than the three below are ignored. For children "content" A, a line
    // break and a paragraph with content "B", one item "A[BR]B" results, and the paragraph's own
    // children can then add items after it.
    for (std::int32_t i = 0; i < object.getChildCount(); ++i) {
        const CObject& child = *object.getChild(i);
        const CString& tag = child.getTag();
        if (tag == "content") {
            buffer.append(child.getAttrString("value"));
        } else if (tag == "ui:textview-br") {
            buffer.append("[BR]");
        } else if (tag == "ui:textview-p") {
            buffer.append(child.getAttrString("content"));
            // A paragraph with empty text and nothing gathered before it adds no item, but its
            // children are still read.
            if (!buffer.isEmpty()) {
                out.add(buffer);
                buffer = emptyString;
            }
            collectParagraphChildren(child, out);
        }
    }
    if (!buffer.isEmpty())
        out.add(buffer);
}

} // namespace zel
