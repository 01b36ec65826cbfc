/*
 * Builds undo records from parameter storage and plays them back. recordUndoBefore and
 * recordUndoAfter take per-group snapshots keyed by parameter full name. The apply functions turn
 * each snapshot into a parameter change, and mergeUndoRecord folds a newer record's after state
 * into an earlier one. A group's before entry must exist before its after snapshot can be taken.
 * String and raw values are copied into each snapshot entry's own item store, and an after
 * snapshot's items are removed whenever it is replaced.
 */
#include "Audio/AudioParamUndoRecord.h"

#include "Audio/AudioParam.h"
#include "Audio/AudioParamCollector.h"
#include "Audio/ParamRounding.h"

namespace zel {

namespace {

CAudioParamUndoValue* findValue(CAudioParamUndoRecord::CParamEntry& entry, std::uint32_t group)
{
    for (CAudioParamUndoValue& value : entry.values) {
        if (value.group == group)
            return &value;
    }
    return nullptr;
}

// Sets the snapshot from group g of the storage (no elements when empty or missing); string
// and raw values are copied into the entry's own store.
void takeSnapshot(CAudioParamUndoValue& entry, std::int32_t& count, CCountedArray<double>& values, std::int32_t g,
                  const CAudioParamStorage& storage, bool empty)
{
    // The snapshot is empty with empty set, with an uninitialised storage, or with a group outside
    // 0 to the group count minus one.
    const bool has = !empty && storage.isInitialised() && g >= 0 && g < storage.getGroupCount();
    count = has ? storage.getElementCount(g) : 0;
    // Values are flat, elements times values per element: 3 elements of 2 values fill 6 doubles.
    const std::int32_t stride = std::int32_t(entry.layout.valuesPerElement());
    // Without memory the snapshot is left empty.
    if (!values.setCount(count * stride)) {
        count = 0;
        values.clear();
        return;
    }
    const double* source = has ? storage.getValues(g) : nullptr;
    for (std::int32_t i = 0; i < count * stride; ++i) {
        // For item layouts the stored double is the id copyItem returns in the entry's own store,
        // not the storage's id.
        values[i] = entry.layout.holdsItems() ? entry.items.copyItem(itemIdOf(source[i]), storage.getItems())
                                              : source[i];
    }
}

void removeItems(CAudioParamUndoValue& entry, const CCountedArray<double>& values)
{
    if (!entry.layout.holdsItems())
        return;
    // Frees the items named by the given values, ahead of those values being replaced.
    for (std::int32_t i = 0; i < values.count(); ++i)
        entry.items.removeItem(itemIdOf(values[i]));
}

void applySnapshots(CAudioParamUndoRecord& record, CAudioParamCollector& collector, bool before)
{
    // Every change goes into one local queue, which reaches the collector in one call after all
    // parameters are applied.
    CAudioParamChangeQueue changes;
    CAudioParamChangeContext context;
    context.changes = &changes;
    for (auto& node : record.params) {
        CAudioParam& param = collector.getParam(node.key);
        for (const CAudioParamUndoValue& value : node.value.values) {
            CAudioParamChange change;
            change.group = std::int32_t(value.group);
            change.first = 0;
            change.count = before ? value.beforeCount : value.afterCount;
            change.truncate = true;
            change.source = &record;
            change.layout = value.layout;
            // A snapshot with no elements passes null values instead of a buffer pointer.
            change.values = change.count > 0 ? (before ? value.before.data() : value.after.data()) : nullptr;
            change.items = &value.items;
            // The null second argument means applying an undo or redo records no new undo record.
            param.applyChange(change, nullptr, &context);
        }
    }
    collector.requeueChanges(changes);
}

} // namespace

CAudioParamUndoRecord* CAudioParamUndoRecord::clone() const
{
    auto* copy = new CAudioParamUndoRecord(name, mergeable, mergeId);
    if (!copy)
        return nullptr;
    for (const auto& node : params) {
        CParamEntry& entry = copy->params[node.key];
        for (const CAudioParamUndoValue& value : node.value.values) {
            CAudioParamUndoValue* v = entry.values.add();
            // Any failed add or assign discards the whole copy, so a clone is either complete or
            // null.
            if (!v || !v->before.assign(value.before.data(), value.before.count())
                || !v->after.assign(value.after.data(), value.after.count())) {
                delete copy;
                return nullptr;
            }
            v->group = value.group;
            v->layout = value.layout;
            v->beforeCount = value.beforeCount;
            v->afterCount = value.afterCount;
            v->items.assign(value.items);
        }
        for (const auto& cell : node.value.cells)
            entry.cells[cell.key] = cell.value;
    }
    return copy;
}

std::int32_t CAudioParamUndoRecord::countValues() const noexcept
{
    std::int32_t n = 0;
    for (const auto& node : params)
        n += node.value.values.count();
    return n;
}

void recordUndoBefore(CAudioParamUndoRecord& record, const CString& fullName, std::int32_t group,
                      const CAudioParamStorage& values, bool empty)
{
    CAudioParamUndoRecord::CParamEntry& entry = record.params[fullName];
    // A later before call for the same name and group is ignored: for a drag of many steps, the
    // snapshot from its first step is kept.
    if (findValue(entry, std::uint32_t(group)))
        return;
    CAudioParamUndoValue* value = entry.values.add();
    if (!value)
        return; // without memory the step does not cover this parameter
    value->group = std::uint32_t(group);
    value->layout = values.getLayout();
    takeSnapshot(*value, value->beforeCount, value->before, group, values, empty);
}

void recordUndoAfter(CAudioParamUndoRecord& record, const CString& fullName, std::int32_t group,
                     const CAudioParamStorage& values, bool empty)
{
    auto* node = record.params.find(fullName);
    CAudioParamUndoValue* value = node ? findValue(node->value, std::uint32_t(group)) : nullptr;
    // No after snapshot is taken without a matching before entry or after the layout changed, so
    // before and after share one layout.
    if (!value || !(value->layout == values.getLayout()))
        return;
    // The old after snapshot's items are freed before the new ones are copied in, so repeated
    // updates during a gesture do not grow the store.
    removeItems(*value, value->after);
    takeSnapshot(*value, value->afterCount, value->after, group, values, empty);
}

void applyUndoBefore(CAudioParamUndoRecord& record, CAudioParamCollector& collector)
{
    applySnapshots(record, collector, true);
}

void applyUndoAfter(CAudioParamUndoRecord& record, CAudioParamCollector& collector)
{
    applySnapshots(record, collector, false);
}

bool mergeUndoRecord(CAudioParamUndoRecord& previous, const CAudioParamUndoRecord& submitted)
{
    // The first pass only checks and reserves, so a false result leaves previous unchanged apart
    // from reserved room, and the second pass cannot fail halfway.
    if (previous.params.count() != submitted.params.count())
        return false;
    for (auto& node : previous.params) {
        const auto* other = submitted.params.find(node.key);
        if (!other || other->value.values.count() != node.value.values.count())
            return false;
        for (std::int32_t i = 0; i < node.value.values.count(); ++i) {
            CAudioParamUndoValue& a = node.value.values[i];
            const CAudioParamUndoValue& b = other->value.values[i];
            // Groups are matched by index, so the same groups first changed in a different order
            // do not merge.
            if (a.group != b.group || a.afterCount != b.afterCount || !(a.layout == b.layout))
                return false;
            // Without memory for the merged values the submitted step is kept on its own.
            if (!a.after.reserve(b.after.count()))
                return false;
        }
    }
    for (auto& node : previous.params) {
        const auto* other = submitted.params.find(node.key);
        for (std::int32_t i = 0; i < node.value.values.count(); ++i) {
            CAudioParamUndoValue& a = node.value.values[i];
            const CAudioParamUndoValue& b = other->value.values[i];
            // Frees previous's old after items, then copies submitted's after values, turning item
            // ids from submitted's store into ids in previous's. For two drags with one merge id,
            // previous keeps the first drag's before state and ends with the second's after state.
            removeItems(a, a.after);
            (void)a.after.setCount(b.after.count()); // room reserved above
            for (std::int32_t k = 0; k < b.after.count(); ++k)
                a.after[k] = a.layout.holdsItems() ? a.items.copyItem(itemIdOf(b.after[k]), b.items) : b.after[k];
        }
    }
    return true;
}

void collectUndoCellMaps(CAudioParamUndoRecord& record, CCountedArray<CAudioParamUndoRecord::CCellMap*>& out)
{
    // out receives pointers into the record's own entries, one per parameter in name order.
    out.clear();
    for (auto& node : record.params)
        if (!out.add(&node.value.cells))
            return; // without memory the later cells are not gathered
}

} // namespace zel
