#pragma once

#include "Core/Array.h"
#include "Core/CheckedObject.h"
#include "Core/String.h"
#include "Core/TreeMap.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace zel {

class CAudioVizData;
class CError;
class COutputStream;

// The process-wide table of 48 export slots through which one plug-in instance shows the
// visualisation sources of another. A group of an instance exports to a slot it owns; its
// sources then post shared packets into the slot's queues, and any instance's editor reads
// them. Instances are known by the ids the table hands out (from 1, never reused).
//
// Locks: the table mutex guards names, the change counter and the instance counter; each
// slot has a record mutex (owner, queues, counts of queued packets) and a listener mutex
// (pending listener changes). An operation holds one of them at a time. The operations the
// owner's audio thread runs (post, purge, taking listener changes, dropping a queue) only
// try their lock and skip the work when it is busy, so that thread never waits for an
// editor; what they skip is done at the next block or expires with the queue's age limit.
//
// Slot indices are 0..47; out-of-range indices are refused (nothing happens).
class CAudioVizSlotManager : public CCheckedObject {
public:
    static constexpr std::int32_t kSlotCount = 48;
    static constexpr std::uint32_t kNoOwner = 0xFFFFFFFFu;
    // Queue entries older than this many seconds are purged.
    static constexpr double kMaxEntryAge = 0.75;

    using CListenerCounts = CTreeMap<CString, std::int32_t>;

    // One queued packet with the instances that have read it.
    struct CQueueEntry {
        double time = 0.0;             // the owner's environment time at posting
        CAudioVizData* packet = nullptr; // one reference
        CArray<std::uint32_t> readers;
        std::int32_t readerCount = 0;
        std::int32_t target = 0;       // listeners of the source in this slot at posting
        CQueueEntry* next = nullptr;
        CQueueEntry* prev = nullptr;

        bool hasReader(std::uint32_t id) const noexcept;
    };

    // Entries of one source, oldest at the head.
    struct CEntryQueue {
        CQueueEntry* head = nullptr;
        CQueueEntry* tail = nullptr;
    };
    using CQueueMap = CTreeMap<CString, CEntryQueue>;

    class CSlotRecord {
    public:
        CSlotRecord() = default;
        ~CSlotRecord();
        CSlotRecord(const CSlotRecord&) = delete;
        CSlotRecord& operator=(const CSlotRecord&) = delete;

        // Listener counts by source name, kept by the owner's collector on its audio thread.
        CListenerCounts& activeListeners() noexcept { return active; }
        std::int32_t getIndex() const noexcept { return index; }

    private:
        friend class CAudioVizSlotManager;

        struct CName {
            std::uint32_t instance;
            CString text;
        };

        std::int32_t index = 0;
        std::recursive_mutex mutex;         // owner, queues, reference counts of queued packets
        std::recursive_mutex listenerMutex; // pending
        CListenerCounts pending;            // listener deltas by source, from any instance
        CListenerCounts active;
        std::uint32_t owner = kNoOwner;
        CPtrArray<CName> names;             // in order of registration; the first is shown
        CQueueMap queues;
    };

    // What readVizData collected: packets with one reference each, and their records.
    class CReadList {
    public:
        CReadList() noexcept = default;
        ~CReadList();
        CReadList(const CReadList&) = delete;
        CReadList& operator=(const CReadList&) = delete;

        std::int32_t count() const noexcept { return n; }
        CAudioVizData& packet(std::int32_t i) const noexcept { return *items[i].packet; }

    private:
        friend class CAudioVizSlotManager;
        struct CItem {
            CSlotRecord* record;
            CAudioVizData* packet;
        };
        void add(CSlotRecord* record, CAudioVizData* packet);

        CArray<CItem> items;
        std::int32_t n = 0;
    };

    CAudioVizSlotManager();
    ~CAudioVizSlotManager() override;
    CAudioVizSlotManager(const CAudioVizSlotManager&) = delete;
    CAudioVizSlotManager& operator=(const CAudioVizSlotManager&) = delete;

    static constexpr bool isValidSlot(std::int32_t slot) noexcept { return slot >= 0 && slot < kSlotCount; }

    // A new instance id.
    std::uint32_t joinInstance();

    // Makes the instance the slot's owner and returns the record, or null when another
    // instance owns it.
    CSlotRecord* acquireSlot(std::int32_t slot, std::uint32_t instance);
    // The owner gives the slot up: its queues are emptied and its names entry removed.
    void releaseSlot(std::int32_t slot, std::uint32_t instance);

    // One more or one less listener of a source in a slot; the owner applies these.
    void addListener(std::int32_t slot, const CString& name);
    void removeListener(std::int32_t slot, const CString& name);
    // Owner's audio thread: moves the pending listener deltas into `out` (left empty when
    // the lock is busy: they are taken at the next block).
    void takeListenerChanges(CSlotRecord& record, CListenerCounts& out);

    // Owner's audio thread: queues the packet (its reference passes to the queue). False,
    // with the packet left to the caller, when the record is busy.
    bool postVizData(CSlotRecord& record, const CString& name, CAudioVizData* packet, std::int32_t target,
                     double time);
    // Owner's audio thread: drops entries posted before now - kMaxEntryAge.
    void purgeVizData(CSlotRecord& record, double now);
    // Owner's audio thread: drops the source's queue with its entries (the purge catches up
    // if the record is busy).
    void dropQueue(CSlotRecord& record, const CString& name);
    // Empties every queue of the record.
    void clearVizData(CSlotRecord& record);

    // The packets of the source that the instance has not read yet, newest first, each with
    // a reference for the caller; releaseVizData gives them back.
    void readVizData(std::int32_t slot, const CString& name, std::uint32_t instance, CReadList& out);
    void releaseVizData(CReadList& list);

    // Makes the instance's entries in the names lists match the map of slot -> shown text.
    void updateSlotNames(const CTreeMap<std::int32_t, CString>& names, std::uint32_t instance);
    // u32 count, then per named slot in index order: u32 index, string of its first name.
    [[nodiscard]] CError* writeSlotNames(COutputStream& out);
    // Moves whenever a shown name may have changed; any thread, no lock.
    std::uint32_t getChangeCounter() const noexcept { return changeCounter.load(std::memory_order_acquire); }

private:
    // Unlinks every entry of the queues and returns them as one list (through `next`).
    static CQueueEntry* unlinkAll(CQueueMap& queues) noexcept;
    // Drops each entry's packet reference under the record mutex, then frees the entries.
    static void releaseEntries(CSlotRecord& record, CQueueEntry* list);
    static void addListenerDelta(CSlotRecord& record, const CString& name, std::int32_t delta);
    void bumpChangeCounter() noexcept { changeCounter.fetch_add(1, std::memory_order_acq_rel); }

    std::recursive_mutex tableMutex;
    std::atomic<std::uint32_t> changeCounter { 0 };
    std::uint32_t instanceCounter = 0;
    CSlotRecord records[kSlotCount];
};

// --- The process-wide table

// The table, made on first use; null only when memory is exhausted.
CAudioVizSlotManager* acquireVizSlotTable();

} // namespace zel
