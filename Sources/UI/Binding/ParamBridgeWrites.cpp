// The writes of the parameter bridge and the undo records of its gestures.

#include "Audio/AudioParamInfo.h"
#include "Core/ByteBuffer.h"
#include "Other/AudioInterfaceClient.h"
#include "UI/Binding/ParamBridge.h"

#include <utility>

namespace zel {

namespace {

// A value limited to [lo, hi]; NaN takes the lower bound, so nothing unordered reaches the
// processor.
double clampValue(double value, double lo, double hi) noexcept
{
    // NaN fails the first comparison and becomes lo; e.g. clampValue(1.5, 0, 1) gives 1,
    // clampValue(NaN, 0, 1) gives 0.
    return !(value >= lo) ? lo : (value > hi ? hi : value);
}

} // namespace

// --- Writes

void CParamBridge::setNormValues(std::int32_t group, std::int32_t element, const CUIParamValues& row)
{
    setNormValuesMulti(group, element, 1, &row, false);
}

void CParamBridge::setNormValuesMulti(std::int32_t group, std::int32_t first, std::int32_t count,
                                      const CUIParamValues* rows, bool isReplacing)
{
    // Negative counts, or rows missing while a count is given, write nothing.
    if (!info || count < 0 || (count > 0 && !rows))
        return;
    CCountedArray<CUIParamValues> converted;
    // Without memory a write is dropped, here and below; the allocator counts the failure.
    if (!converted.setCount(count))
        return;
    for (std::int32_t e = 0; e < count; ++e) {
        // All kMaxValues slots are converted, each clamped to 0..1 first; e.g. a normalised 1.2 is
        // written as normToReal(i, 1.0).
        for (std::int32_t i = 0; i < CUIParamValues::kMaxValues; ++i)
            converted[e][i] = normToReal(i, clampValue(rows[e][i], 0.0, 1.0));
    }
    setRealValuesMulti(group, first, count, converted.data(), isReplacing);
}

void CParamBridge::setRealValues(std::int32_t group, std::int32_t element, const CUIParamValues& row)
{
    setRealValuesMulti(group, element, 1, &row, false);
}

void CParamBridge::setRealValuesMulti(std::int32_t group, std::int32_t first, std::int32_t count,
                                      const CUIParamValues* rows, bool isReplacing)
{
    // A single-group parameter writes group 0; a negative group after that writes nothing.
    const std::int32_t g = forceGroup(group);
    if (!info || g < 0 || first < 0 || count < 0)
        return;
    // Values beyond a row's four keep what the element holds.
    const std::int32_t perElement = stride();
    CCountedArray<double> packed;
    if (!packed.setCount(count * perElement))
        return;
    // Each row fills one element's stride of values in the packed buffer.
    for (std::int32_t e = 0; e < count; ++e)
        fillElement(&packed[e * perElement], g, first + e, rows[e]);
    // A null item store keeps the items the local copy already holds.
    setValues(g, first, count, packed.data(), isReplacing, nullptr);
}

void CParamBridge::setStringData(std::int32_t group, std::int32_t element, std::int32_t valueIndex,
                                 const CString& text)
{
    const std::int32_t g = forceGroup(group);
    if (!info || g < 0 || valueIndex < 0 || valueIndex >= getElementSize())
        return;
    if (info->dataType == kParamString) {
        // The new item travels in a copy of the items, so the local store gains only what
        // the applied change keeps.
        CAudioParamData items;
        items.assign(values.getItems());
        // A zero id writes nothing.
        if (const std::uint32_t id = items.addString(text))
            writeElementValue(g, element, valueIndex, double(id), &items);
    } else if (info->dataType == kParamDouble) {
        bool ok = false;
        // Text that the converter cannot parse leaves the value unchanged; other data types ignore
        // text.
        const double value = textToReal(text, valueIndex, &ok);
        if (ok)
            writeElementValue(g, element, valueIndex, value, nullptr);
    }
}

void CParamBridge::setRawData(std::int32_t group, std::int32_t element, std::int32_t valueIndex, CByteBuffer&& block)
{
    const std::int32_t g = forceGroup(group);
    // Raw blocks are accepted only by raw parameters and only for value indices within the
    // element.
    if (!info || g < 0 || info->dataType != kParamRaw || valueIndex < 0 || valueIndex >= getElementSize())
        return;
    CAudioParamData items;
    items.assign(values.getItems());
    if (const std::uint32_t id = items.addRaw(std::move(block)))
        writeElementValue(g, element, valueIndex, double(id), &items);
}

void CParamBridge::copyGroupValues(std::int32_t sourceGroup, std::int32_t targetGroup, std::int32_t undoRecordId)
{
    CAudioInterfaceClient* link = getClient();
    // Only multi-group parameters that are bound and listening can copy; the local copy follows
    // only when the processor answers.
    if (!info || isSingleGroup() || !link || listenId < 0 || targetGroup < 0)
        return;
    CAudioParamChange change;
    change.group = targetGroup;
    // The count comes from the source group, and truncate cuts the target to exactly that many
    // elements.
    change.count = getElementCount(sourceGroup);
    change.truncate = true;
    change.source = this;
    change.layout = info->getLayout();
    // An empty source sends no value pointer; the values and items point into the local store for
    // the duration of the call.
    change.values = change.count > 0 ? values.getValues(sourceGroup) : nullptr;
    change.items = &values.getItems();
    link->changeParam(std::uint32_t(listenId), change, std::uint32_t(undoRecordId));
}

void CParamBridge::fillElement(double* out, std::int32_t group, std::int32_t element, const CUIParamValues& row) const
{
    const std::int32_t perElement = stride();
    const double* current = lookup(group, element);
    for (std::int32_t i = 0; i < perElement; ++i)
        out[i] = i < CUIParamValues::kMaxValues ? row[i] : (current ? current[i] : 0.0);
}

void CParamBridge::writeElementValue(std::int32_t group, std::int32_t element, std::int32_t valueIndex, double value,
                                     const CAudioParamData* items)
{
    // A negative element is ignored; the callers have already checked the value index against the
    // element size.
    if (element < 0)
        return;
    const std::int32_t perElement = stride();
    CCountedArray<double> row;
    if (!row.setCount(perElement))
        return;
    // The element starts from its current values, or from zeros when there is no live element or
    // default.
    if (const double* current = lookup(group, element)) {
        for (std::int32_t i = 0; i < perElement; ++i)
            row[i] = current[i];
    }
    row[valueIndex] = value;
    setValues(group, element, 1, row.data(), false, items);
}

void CParamBridge::setValues(std::int32_t group, std::int32_t start, std::int32_t count, const double* given,
                             bool isReplacing, const CAudioParamData* items)
{
    if (!info)
        return;
    // An element far beyond any group would make the gap before it allocate without bound.
    if (std::int64_t(start) + count > CAudioParamLayout::kMaxElementCount)
        return;
    // Set before any allocation, so a dropped write still counts as a change for the undo record.
    changed = true;

    // Elements between the group's end and the first written one come into being with their
    // defaults, in the same record.
    const std::int32_t perElement = stride();
    const std::int32_t existing = getElementCount(group);
    const std::int32_t first = existing < start ? existing : start;
    // Example: 3 existing elements, start 5, count 2 give first 3 and total 4; elements 3 and 4
    // take their defaults. When start lies inside the group, first equals start and total equals
    // count.
    const std::int32_t total = count + (start - first);
    CCountedArray<double> record;
    if (!record.setCount(total * perElement))
        return;
    for (std::int32_t e = first; e < start; ++e) {
        const double* defaults = lookupDefault(e);
        for (std::int32_t i = 0; i < perElement; ++i)
            record[(e - first) * perElement + i] = defaults ? defaults[i] : 0.0;
    }
    for (std::int32_t i = 0; i < count * perElement; ++i)
        record[(start - first) * perElement + i] = given[i];
    // The gap's defaults are clamped along with the given values.
    clampToRange(record.data(), record.count());

    CAudioParamChange change;
    change.group = group;
    change.first = first;
    change.count = total;
    change.truncate = isReplacing;
    change.source = this;
    change.layout = info->getLayout();
    change.values = record.data();
    change.items = items ? items : &values.getItems();
    CAudioInterfaceClient* link = getClient();
    // The change is sent only while listening, under the current undo record (-1 when none is
    // open).
    if (link && listenId >= 0)
        link->changeParam(std::uint32_t(listenId), change, std::uint32_t(undoId));
    // The change is applied here at once through the same path as the processor's updates, which
    // also broadcasts "param-change".
    onParamUpdate(change);
    if (link)
        pollLink(*link);
}

void CParamBridge::clampToRange(double* list, std::int32_t count) const
{
    // Values that are item ids are left unclamped.
    if (info->getLayout().holdsItems())
        return; // item ids, not values
    const std::int32_t perElement = stride();
    for (std::int32_t i = 0; i < count; ++i) {
        // k is the value index within the element; each index has its own bounds.
        const std::int32_t k = i % perElement;
        double lo = info->getMin(k), hi = info->getMax(k);
        // Reversed bounds are swapped, so the clamp always has lo <= hi.
        if (lo > hi)
            std::swap(lo, hi);
        list[i] = clampValue(list[i], lo, hi);
    }
}

void CParamBridge::pollLink(CAudioInterfaceClient& link)
{
    // Poll failures are shown, since this path returns no error.
    if (CParamInterfaceClientConnector* connector = link.getConnector())
        showErrorMessage("The editor could not take in what the plug-in sent it; it may show some values out of date.",
                         connector->poll());
}

// --- Undo records

CString CParamBridge::groupName(std::int32_t group)
{
    CAudioInterfaceClient* link = client.resolve();
    // Without a client the group is shown as a 1-based number, e.g. group 0 becomes "1".
    return link ? link->getParamElementText(group) : CString::fromInt(std::int64_t(group) + 1);
}

void CParamBridge::createChangeUndo(std::int32_t group, bool mergeWithPrevious, std::int32_t mergeKey,
                                    const CCountedArray<std::int32_t>* groups, bool suppressUndo)
{
    if (!info)
        return;
    // With suppressed undo, the current record id stays and only the change flag is cleared.
    if (suppressUndo) {
        changed = false;
        return;
    }
    // An open record of this bridge is removed before a new one opens.
    removeOwnRecord();
    CString name = info->visualName;
    if (isSingleGroup()) {
        name.append(" change");
    } else {
        name.append(" change (");
        if (groups && groups->count() > 0) {
            for (std::int32_t i = 0; i < groups->count(); ++i) {
                if (i > 0)
                    name.append(", ");
                // Example: the name "Gain" with groups {0, 2} and no client gives "Gain change (1,
                // 3)".
                name.append(groupName((*groups)[i]));
            }
        } else {
            name.append(groupName(group));
        }
        name.append(")");
    }
    if (CAudioInterfaceClient* link = getClient())
        undoId = std::int32_t(link->createUndoData(name, mergeWithPrevious, std::uint32_t(mergeKey)));
    changed = false;
}

void CParamBridge::submitUndo()
{
    if (undoId == -1)
        return;
    if (CAudioInterfaceClient* link = getClient())
        link->submitUndoData(std::uint32_t(undoId), emptyString);
    undoId = -1;
}

void CParamBridge::setUndoId(std::int32_t id)
{
    if (id == undoId)
        return;
    if (id == -1) {
        // Forgetting a record does not remove it.
        undoId = -1; // the record's owner submits or removes it
        return;
    }
    if (!info)
        return;
    // Adopting a record removes this bridge's open one first.
    removeOwnRecord();
    undoId = id;
    changed = false;
}

void CParamBridge::removeOwnRecord()
{
    if (undoId == -1)
        return;
    if (CAudioInterfaceClient* link = client.resolve())
        link->removeUndoData(std::uint32_t(undoId));
    undoId = -1;
}

void CParamBridge::resetToDefault(std::int32_t group, std::int32_t element, std::int32_t undoRecordId,
                                  bool doCreateUndo, bool useFirstElement)
{
    CAudioInterfaceClient* link = getClient();
    if (!link || listenId < 0)
        return;
    const std::uint32_t listen = std::uint32_t(listenId);
    const std::int32_t g = group == -1 ? -1 : forceGroup(group);
    // A record given by the caller receives the reset, and nothing is created or submitted here.
    if (undoRecordId != -1) {
        link->resetParam(listen, g, element, std::uint32_t(undoRecordId), useFirstElement);
        return;
    }
    if (!doCreateUndo) {
        // Without undo, the reset goes out with id -1.
        link->resetParam(listen, g, element, std::uint32_t(-1), useFirstElement);
        return;
    }

    std::int32_t id = undoId;
    // Outside a gesture, a record named for the reset is created, e.g. "Gain reset (2)" for group
    // 1.
    if (id == -1) {
        CString name = info ? info->visualName : CString();
        if (g != -1 && !isSingleGroup()) {
            name.append(" reset (");
            name.append(groupName(g));
            name.append(")");
        } else {
            name.append(" reset");
        }
        id = std::int32_t(link->createUndoData(name, false, std::uint32_t(-1)));
    } else {
        // Inside a gesture, the reset joins the open record and counts as a change.
        changed = true;
    }
    link->resetParam(listen, g, element, std::uint32_t(id), useFirstElement);
    // A reset outside a gesture is one complete history entry.
    if (id != undoId)
        link->submitUndoData(std::uint32_t(id), emptyString);
}

} // namespace zel
