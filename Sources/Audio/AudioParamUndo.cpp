/*
 * Keeps the undo history under a recursive mutex. submitUndoData cuts the redo tail and then
 * merges or appends a record. setHistoryPos moves the position by applying before or after
 * snapshots through the parameter collector. The swap, clear and copy calls move whole histories
 * in and out. The list is created with the first kept record; a null history reads as empty.
 */
#include "Audio/AudioParamUndo.h"

#include "Audio/AudioParamCollector.h"
#include "Core/Error.h"

namespace zel {

CAudioParamUndo::CUndoRecordList* CAudioParamUndo::CUndoRecordList::clone() const
{
    // When a record clone fails, deleting copy runs its destructor, which frees the records
    // already cloned.
    auto* copy = new CUndoRecordList();
    if (!copy)
        return nullptr;
    for (std::int32_t i = 0; i < entries.count(); ++i) {
        CUndoRecord* record = entries[i]->clone();
        if (!record || !copy->entries.add(record)) {
            delete record;
            delete copy;
            return nullptr;
        }
    }
    copy->position = position;
    return copy;
}

void CAudioParamUndo::CUndoRecordList::truncate(std::int32_t n) noexcept
{
    // Deleting from the end down to n frees exactly the records being dropped; an n at or above
    // the count deletes nothing.
    for (std::int32_t i = entries.count() - 1; i >= n; --i)
        delete entries[i];
    entries.truncate(n);
}

CAudioParamUndo::~CAudioParamUndo() { delete history; }

CError* CAudioParamUndo::init()
{
    if (CError* error = CObject::init())
        return addError(error, ZEL_HERE, getFullName());
    const std::int32_t count = getAttrInt("undo-count-max");
    // Values up to 4 give 4, so an attribute of 2 yields 4 and one of 5 yields 5.
    undoCountMax = count < kMinUndoCount + 1 ? kMinUndoCount : count;
    return nullptr;
}

void CAudioParamUndo::submitUndoData(CUndoRecord* record)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    if (record->countValues() == 0) {
        delete record;
        return;
    }
    if (!history && !(history = new CUndoRecordList())) {
        delete record;
        return;
    }

    CCountedArray<CUndoRecord*>& entries = history->entries;
    const std::int32_t position = history->position;
    // Only the last applied record, the one just before the position, is a merge candidate.
    if (position >= 1 && record->mergeable) {
        CUndoRecord& previous = *entries[position - 1];
        if (previous.mergeable && previous.mergeId == record->mergeId && mergeUndoRecord(previous, *record)) {
            delete record;
            return;
        }
    }

    // Appending after an undo discards the undone records.
    history->truncate(position);
    // At the limit the oldest record is shifted out and the position stays put: with a limit of 4
    // and position 4, the new record lands at index 3 and the position remains 4.
    if (entries.count() > 0 && entries.count() >= undoCountMax) {
        delete entries[0];
        for (std::int32_t i = 1; i < entries.count(); ++i)
            entries[i - 1] = entries[i];
        entries.truncate(entries.count() - 1);
    } else {
        history->position = position + 1;
    }
    // Without memory the step is not recorded; the history stays consistent.
    if (!entries.add(record)) {
        delete record;
        // Keeps the position within the records actually held.
        history->position = entries.count();
    }
    onUndoHistoryChanged();
}

void CAudioParamUndo::getHistory(CStringArray& names, std::uint32_t& position)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    names.clear();
    // With the start entry at index 0, the position indexes names directly: 0 selects the start,
    // and p selects record p-1, the last applied.
    names.append(kHistoryStart);
    position = 0;
    if (!history)
        return;
    for (std::int32_t i = 0; i < history->count(); ++i)
        names.add(history->entries[i]->name);
    position = std::uint32_t(history->position);
}

void CAudioParamUndo::setHistoryPos(std::int32_t target, bool notify)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    if (target < 0 || !history || target > history->count() || target == history->position)
        return;
    // Undo steps back first and applies the record now at the position; redo applies it and then
    // steps. Going from 3 to 1 applies the before snapshots of entries 2 and then 1.
    while (history->position > target) {
        --history->position;
        applyUndoBefore(*history->entries[history->position], *paramCollector);
    }
    while (history->position < target) {
        applyUndoAfter(*history->entries[history->position], *paramCollector);
        ++history->position;
    }
    if (notify)
        onUndoHistoryChanged();
}

void CAudioParamUndo::swapHistory(CUndoRecordList*& saveSlot, CUndoRecordList*& loadSlot)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    // saveSlot's old history is destroyed and loadSlot's ownership moves in; a null loadSlot
    // leaves the history empty.
    delete saveSlot;
    saveSlot = history;
    history = loadSlot;
    loadSlot = nullptr;
    onUndoHistoryChanged();
}

void CAudioParamUndo::clearHistory()
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    delete history;
    history = nullptr;
    onUndoHistoryChanged();
}

void CAudioParamUndo::copyHistory(CUndoRecordList*& slot)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    delete slot;
    slot = history ? history->clone() : nullptr;
}

} // namespace zel
