#pragma once

#include "Audio/AudioParamData.h"
#include "Audio/AudioParamStorage.h"
#include "Audio/CountedArray.h"
#include "Core/Array.h"
#include "Core/CheckedObject.h"
#include "Core/String.h"
#include "Core/TreeMap.h"

#include <cstdint>

namespace zel {

class CAudioParam;
class CAudioParamCollector;

// The state of one group of one parameter before and after a user action. Ids of string and
// raw values name items of the entry's own store.
struct CAudioParamUndoValue {
    CAudioParamUndoValue() noexcept = default;
    CAudioParamUndoValue(const CAudioParamUndoValue&) = delete;
    CAudioParamUndoValue& operator=(const CAudioParamUndoValue&) = delete;

    std::uint32_t group = 0;
    CAudioParamLayout layout;
    std::int32_t beforeCount = 0;
    std::int32_t afterCount = 0;
    CCountedArray<double> before;
    CCountedArray<double> after;
    CAudioParamData items;
};

// One record of the undo history: a label, the merge rule and, per parameter full name, the
// changed groups' snapshots and a cell map (an integer-keyed map the editor link keeps
// beside them).
class CAudioParamUndoRecord final : public CCheckedObject {
public:
    // The merge id of records that never merge (registries, the wrapper).
    static constexpr std::uint32_t kNoMergeId = 0xFFFFFFFFu;

    using CCellMap = CTreeMap<std::int32_t, CAudioParam*>;
    struct CParamEntry {
        CParamEntry() noexcept = default;
        CParamEntry(const CParamEntry&) = delete;
        CParamEntry& operator=(const CParamEntry&) = delete;

        CPtrArray<CAudioParamUndoValue> values; // one per changed group, in order of first change
        CCellMap cells;
    };

    CAudioParamUndoRecord() noexcept = default;
    CAudioParamUndoRecord(const CString& name, bool mergeable, std::uint32_t mergeId)
        : name(name), mergeable(mergeable), mergeId(mergeId)
    {}

    // A deep copy (snapshots with their items, cell maps); null when memory is exhausted.
    CAudioParamUndoRecord* clone() const;
    // The number of snapshots over all parameters.
    std::int32_t countValues() const noexcept;

    CString name;
    bool mergeable = false;
    std::uint32_t mergeId = kNoMergeId;
    CTreeMap<CString, CParamEntry> params;
};

// --- Filling and applying records. A snapshot that does not fit (an after snapshot without
// its before entry, another layout) is not taken; nothing here reports an error.

// Adds the before snapshot of the group unless the record has one for (name, group): the
// first snapshot of a gesture stays. With `empty` the group counts as having no elements.
void recordUndoBefore(CAudioParamUndoRecord& record, const CString& fullName, std::int32_t group,
                      const CAudioParamStorage& values, bool empty);
// Refreshes the after snapshot of the entry for (name, group).
void recordUndoAfter(CAudioParamUndoRecord& record, const CString& fullName, std::int32_t group,
                     const CAudioParamStorage& values, bool empty);
// An undo step: every before snapshot, parameter by parameter in name order, with the record
// as the source and no undo record; the audio-side copies go to the collector in one list.
void applyUndoBefore(CAudioParamUndoRecord& record, CAudioParamCollector& collector);
// A redo step: the same with the after snapshots.
void applyUndoAfter(CAudioParamUndoRecord& record, CAudioParamCollector& collector);
// When both records hold the same parameters with the same groups, after counts and layouts,
// previous takes submitted's after values (its before values stay) and the result is true.
bool mergeUndoRecord(CAudioParamUndoRecord& previous, const CAudioParamUndoRecord& submitted);
// One slot per parameter of the record, in name order: its cell map.
void collectUndoCellMaps(CAudioParamUndoRecord& record, CCountedArray<CAudioParamUndoRecord::CCellMap*>& out);

} // namespace zel
