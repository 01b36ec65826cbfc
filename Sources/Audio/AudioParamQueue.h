#pragma once

#include "Audio/AudioParamStorage.h"
#include "Audio/CountedArray.h"
#include "Core/CheckedObject.h"

#include <cstdint>

namespace zel {

class CAudioParam;

// A self-contained copy of one change on its way to the audio thread: the values live in the
// node, so the writer's buffers may go away at once. Up to 8 values are kept inline.
//
// String and raw payloads do not travel: a node of such a parameter carries the element
// ids without their items, so the audio values keep the layout and the element counts
// (what listeners and group masks follow) while the texts and bytes, which can exceed what
// the small-object allocator serves, never have to be copied or freed on the audio thread.
// No processing module reads them.
class CAudioParamQueuedChange final : public CCheckedObject {
public:
    // A copy of the change for the parameter; null when memory is exhausted.
    static CAudioParamQueuedChange* create(CAudioParam& param, const CAudioParamChange& change);

    // Folds `later`, applied after this node, into it so that the node describes the same
    // final group contents. False (nothing changed) when the layouts differ or the two
    // ranges leave a gap.
    bool merge(const CAudioParamChange& later);

    CAudioParam* param = nullptr;
    CAudioParamChange change; // values point into this node
    CAudioParamQueuedChange* next = nullptr;

private:
    CAudioParamQueuedChange() noexcept = default;
    // Makes room for n values, keeping those held; false when memory is exhausted.
    bool reserve(std::int32_t n);
    // `count` elements of `from` (zeros when null) at element `at`.
    void writeElements(std::int32_t at, const double* from, std::int32_t count);

    CCountedArray<double> values;
};

// An owning list of queued changes, oldest first. No lock: the owner serialises use.
class CAudioParamChangeQueue {
public:
    CAudioParamChangeQueue() noexcept = default;
    ~CAudioParamChangeQueue() { clear(); }
    CAudioParamChangeQueue(const CAudioParamChangeQueue&) = delete;
    CAudioParamChangeQueue& operator=(const CAudioParamChangeQueue&) = delete;

    // Takes the node (made with new) at the end.
    void append(CAudioParamQueuedChange* node) noexcept;
    // Frees every node.
    void clear() noexcept;
    // Takes over other's nodes, which must be empty here; other is left empty.
    void takeFrom(CAudioParamChangeQueue& other) noexcept;
    // Moves l's nodes to the end, unchanged.
    void appendFrom(CAudioParamChangeQueue& l) noexcept;
    // Moves l's nodes to the end, folding each into the last node of its parameter and group
    // where that node can take it; folded nodes are freed.
    void mergeFrom(CAudioParamChangeQueue& l);
    // Folds the change into the last node of its parameter and group, unless a change of the
    // whole storage of that parameter follows that node. A whole-storage change never folds.
    bool tryMerge(CAudioParam* param, const CAudioParamChange& change);

    bool isEmpty() const noexcept { return first == nullptr; }
    // Walks the list: for tests and logs.
    std::int32_t count() const noexcept;
    CAudioParamQueuedChange* getFirst() const noexcept { return first; }

private:
    CAudioParamQueuedChange* first = nullptr;
    CAudioParamQueuedChange* last = nullptr;
};

} // namespace zel
