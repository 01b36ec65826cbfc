/*
 * Runs a fixed table of slot records through which display packets pass from producing instances
 * to reading instances. Each record has an owner instance, a name-keyed map of doubly linked entry
 * queues guarded by its mutex, and pending listener counts under a separate listenerMutex.
 * Per-instance slot names are guarded by tableMutex. Readers gather packet references into a
 * CReadList that must later go to releaseVizData. Packet reference counts change only under the
 * record mutex; packets reaching their last reference are destroyed, and entries freed, after the
 * lock is let go. Posting, purging, dropping and taking listener changes use try-locks and give up
 * instead of waiting.
 */
#include "Audio/AudioVizSlotManager.h"

#include "Audio/AudioVizData.h"
#include "Audio/LinkMessages.h"
#include "Core/Error.h"
#include "Core/Globals.h"
#include "Core/ModuleInit.h"
#include "Core/Stream.h"

#include <cstdlib>
#include <new>
#include <utility>

namespace zel {

namespace {

using CLock = std::unique_lock<std::recursive_mutex>;

// Packets whose last reference went under a lock, destroyed once it is released.
class CDoomedPackets {
public:
    // Declared before the lock guard in each scope, so that its destructor runs after the lock has
    // been released.
    CDoomedPackets() noexcept = default;
    ~CDoomedPackets()
    {
        while (CAudioVizData* packet = head) {
            head = packet->next;
            delete packet;
        }
    }
    CDoomedPackets(const CDoomedPackets&) = delete;
    CDoomedPackets& operator=(const CDoomedPackets&) = delete;

    // Drops one reference; the caller holds the lock that guards the count.
    void release(CAudioVizData* packet) noexcept
    {
        // A count below 2 means this was the last reference; the packet's `next` field is reused
        // to chain it here.
        if (packet->refCount < 2) {
            packet->next = head;
            head = packet;
        } else {
            --packet->refCount;
        }
    }

private:
    CAudioVizData* head = nullptr;
};

// Repairs the neighbours, or the queue's head and tail, then clears the entry's own links so that
// it can be chained elsewhere.
void unlink(CAudioVizSlotManager::CEntryQueue& queue, CAudioVizSlotManager::CQueueEntry* entry) noexcept
{
    (entry->prev ? entry->prev->next : queue.head) = entry->next;
    (entry->next ? entry->next->prev : queue.tail) = entry->prev;
    entry->next = entry->prev = nullptr;
}

// Moves every entry of a queue onto the front of a list linked through `next`.
CAudioVizSlotManager::CQueueEntry* prependAll(CAudioVizSlotManager::CEntryQueue& queue,
                                              CAudioVizSlotManager::CQueueEntry* list) noexcept
{
    // Queue A↔B with list C becomes A→B→C; an empty queue leaves the list unchanged. Only `next`
    // is walked afterwards.
    if (queue.tail) {
        queue.tail->next = list;
        list = queue.head;
    }
    queue.head = queue.tail = nullptr;
    return list;
}

// Frees entries linked through `next` whose packet references are already dropped.
void freeEntries(CAudioVizSlotManager::CQueueEntry* list) noexcept
{
    while (list) {
        CAudioVizSlotManager::CQueueEntry* next = list->next;
        // The entry is destroyed by hand and its memory returned with memFree, matching the
        // placement new in postVizData.
        list->~CQueueEntry();
        memFree(list);
        list = next;
    }
}

// Drops the references of a list of entries; the caller holds the record mutex.
void releasePackets(CAudioVizSlotManager::CQueueEntry* list, CDoomedPackets& doomed) noexcept
{
    for (; list; list = list->next)
        doomed.release(list->packet);
}

} // namespace

bool CAudioVizSlotManager::CQueueEntry::hasReader(std::uint32_t id) const noexcept
{
    for (std::int32_t i = 0; i < readerCount; ++i) {
        if (readers[i] == id)
            return true;
    }
    return false;
}

// --- CSlotRecord

CAudioVizSlotManager::CSlotRecord::~CSlotRecord()
{
    // With no lock taken, references are dropped and the doomed packets destroyed in the inner
    // scope, before the entries are freed.
    CQueueEntry* list = unlinkAll(queues);
    {
        CDoomedPackets doomed;
        releasePackets(list, doomed);
    }
    freeEntries(list);
}

// --- CReadList

CAudioVizSlotManager::CReadList::~CReadList() = default;

void CAudioVizSlotManager::CReadList::add(CSlotRecord* record, CAudioVizData* packet)
{
    items.growToHold(n);
    items[n++] = { record, packet };
}

// --- CAudioVizSlotManager

CAudioVizSlotManager::CAudioVizSlotManager()
{
    // Each record keeps its own slot index, which updateSlotNames uses to look it up in the name
    // map.
    for (std::int32_t i = 0; i < kSlotCount; ++i)
        records[i].index = i;
}

CAudioVizSlotManager::~CAudioVizSlotManager() = default;

std::uint32_t CAudioVizSlotManager::joinInstance()
{
    CLock hold(tableMutex);
    // Each call returns a new instance id, counted under tableMutex.
    return ++instanceCounter;
}

CAudioVizSlotManager::CQueueEntry* CAudioVizSlotManager::unlinkAll(CQueueMap& queues) noexcept
{
    CQueueEntry* list = nullptr;
    for (auto& node : queues)
        list = prependAll(node.value, list);
    return list;
}

void CAudioVizSlotManager::releaseEntries(CSlotRecord& record, CQueueEntry* list)
{
    {
        CDoomedPackets doomed;
        {
            CLock hold(record.mutex);
            releasePackets(list, doomed);
        }
    }
    freeEntries(list);
}

// Returns null for an invalid slot or one that already has an owner; a slot has at most one owner
// at a time.
CAudioVizSlotManager::CSlotRecord* CAudioVizSlotManager::acquireSlot(std::int32_t slot, std::uint32_t instance)
{
    if (!isValidSlot(slot))
        return nullptr;
    CSlotRecord& record = records[slot];
    CLock hold(record.mutex);
    if (record.owner != kNoOwner)
        return nullptr;
    record.owner = instance;
    return &record;
}

void CAudioVizSlotManager::releaseSlot(std::int32_t slot, std::uint32_t instance)
{
    if (!isValidSlot(slot))
        return;
    CSlotRecord& record = records[slot];
    CQueueMap taken;
    {
        CLock hold(record.mutex);
        if (record.owner != instance)
            return;
        record.owner = kNoOwner;
        // The queues are moved out under the lock and their packets released after it, so the
        // release does not run inside this lock scope.
        taken = std::move(record.queues);
    }
    releaseEntries(record, unlinkAll(taken));

    CLock hold(tableMutex);
    for (std::int32_t i = 0; i < record.names.count(); ++i) {
        if (record.names[i].instance != instance)
            continue;
        record.names.removeAt(i);
        // Only the first name is published by writeSlotNames, so the change counter moves only
        // when that name changes or the slot loses its last name.
        if (i == 0 || record.names.isEmpty())
            bumpChangeCounter();
        break;
    }
}

// pending holds the net count per name and erases names that reach zero, so an add followed by a
// remove leaves nothing.
void CAudioVizSlotManager::addListenerDelta(CSlotRecord& record, const CString& name, std::int32_t delta)
{
    CLock hold(record.listenerMutex);
    auto* node = record.pending.findOrInsert(name);
    node->value += delta;
    if (node->value == 0)
        record.pending.erase(node);
}

void CAudioVizSlotManager::addListener(std::int32_t slot, const CString& name)
{
    if (isValidSlot(slot))
        addListenerDelta(records[slot], name, +1);
}

void CAudioVizSlotManager::removeListener(std::int32_t slot, const CString& name)
{
    if (isValidSlot(slot))
        addListenerDelta(records[slot], name, -1);
}

void CAudioVizSlotManager::takeListenerChanges(CSlotRecord& record, CListenerCounts& out)
{
    out.clear();
    // If the lock is busy, `out` stays empty and the changes wait for a later call.
    CLock hold(record.listenerMutex, std::try_to_lock);
    if (hold.owns_lock())
        out = std::move(record.pending);
}

bool CAudioVizSlotManager::postVizData(CSlotRecord& record, const CString& name, CAudioVizData* packet,
                                       std::int32_t target, double time)
{
    // The entry is allocated before locking; target is the number of reads after which the entry
    // leaves its queue.
    auto* entry = new (memAlloc(sizeof(CQueueEntry))) CQueueEntry();
    entry->time = time;
    entry->packet = packet;
    entry->target = target;

    CLock hold(record.mutex, std::try_to_lock);
    if (!hold.owns_lock()) {
        // A busy record refuses the post; freeEntries frees only the entry and does not drop the
        // packet's reference.
        freeEntries(entry);
        return false;
    }
    // The queue takes over the reference passed in; entries are added at the tail, so each queue
    // runs from the oldest at the head to the newest at the tail.
    CEntryQueue& queue = record.queues.findOrInsert(name)->value;
    entry->prev = queue.tail;
    (queue.tail ? queue.tail->next : queue.head) = entry;
    queue.tail = entry;
    return true;
}

void CAudioVizSlotManager::purgeVizData(CSlotRecord& record, double now)
{
    const double cutOff = now - kMaxEntryAge;
    CQueueEntry* purged = nullptr;
    CDoomedPackets doomed;
    {
        CLock hold(record.mutex, std::try_to_lock);
        if (!hold.owns_lock())
            return;
        for (auto& node : record.queues) {
            CEntryQueue& queue = node.value;
            // Only the oldest entries at the head are checked, and purging stops at the first one
            // not older than the cut-off.
            while (queue.head && queue.head->time < cutOff) {
                CQueueEntry* entry = queue.head;
                unlink(queue, entry);
                doomed.release(entry->packet);
                entry->next = purged;
                purged = entry;
            }
        }
    }
    freeEntries(purged);
}

void CAudioVizSlotManager::dropQueue(CSlotRecord& record, const CString& name)
{
    CQueueEntry* dropped = nullptr;
    CDoomedPackets doomed;
    {
        CLock hold(record.mutex, std::try_to_lock);
        if (!hold.owns_lock())
            return;
        auto* node = record.queues.find(name);
        if (!node)
            return;
        // The queue's entries are taken as one list and its node erased; the packet references are
        // dropped while the lock is still held.
        dropped = prependAll(node->value, nullptr);
        record.queues.erase(node);
        releasePackets(dropped, doomed);
    }
    freeEntries(dropped);
}

void CAudioVizSlotManager::clearVizData(CSlotRecord& record)
{
    CQueueMap taken;
    {
        // This lock is blocking, unlike the try-locks used for posting and purging.
        CLock hold(record.mutex);
        taken = std::move(record.queues);
    }
    releaseEntries(record, unlinkAll(taken));
}

void CAudioVizSlotManager::readVizData(std::int32_t slot, const CString& name, std::uint32_t instance, CReadList& out)
{
    if (!isValidSlot(slot))
        return;
    CSlotRecord& record = records[slot];
    CQueueEntry* finished = nullptr;
    {
        CLock hold(record.mutex);
        auto* node = record.queues.find(name);
        if (!node)
            return;
        CEntryQueue& queue = node->value;
        // Walks from the newest entry back and stops at the first one this instance has already
        // read; each visited entry gives the reader one reference.
        for (CQueueEntry* entry = queue.tail; entry && !entry->hasReader(instance);) {
            CQueueEntry* older = entry->prev;
            ++entry->packet->refCount;
            out.add(&record, entry->packet);
            // With target 2, the first reader is recorded (0 + 1 < 2) and the second removes the
            // entry; a target of 1 or less removes it on the first read.
            if (entry->readerCount + 1 < entry->target) {
                entry->readers.growToHold(entry->readerCount);
                entry->readers[entry->readerCount++] = instance;
            } else {
                // This reader was the last one expected.
                unlink(queue, entry);
                --entry->packet->refCount; // the reader's reference keeps it alive
                entry->next = finished;
                finished = entry;
            }
            entry = older;
        }
    }
    freeEntries(finished);
}

void CAudioVizSlotManager::releaseVizData(CReadList& list)
{
    CDoomedPackets doomed;
    for (std::int32_t i = 0; i < list.n; ++i) {
        // Counts are guarded by each packet's record mutex, so every drop takes that lock; the
        // doomed packets are destroyed after all these locks are released.
        CLock hold(list.items[i].record->mutex);
        doomed.release(list.items[i].packet);
    }
    // Resetting the count lets the same list be filled again.
    list.n = 0;
}

void CAudioVizSlotManager::updateSlotNames(const CTreeMap<std::int32_t, CString>& names, std::uint32_t instance)
{
    CLock hold(tableMutex);
    bool changed = false;
    for (CSlotRecord& record : records) {
        // Slots named in the map are updated in the second pass, not removed here.
        if (names.find(record.index))
            continue; // kept for the second pass
        for (std::int32_t i = 0; i < record.names.count(); ++i) {
            if (record.names[i].instance != instance)
                continue;
            record.names.removeAt(i);
            changed = changed || i == 0 || record.names.isEmpty();
            break;
        }
    }
    for (const auto& entry : names) {
        // Keys that are not valid slots are ignored.
        if (!isValidSlot(entry.key))
            continue;
        CSlotRecord& record = records[entry.key];
        std::int32_t found = -1;
        for (std::int32_t i = 0; i < record.names.count() && found < 0; ++i) {
            if (record.names[i].instance == instance)
                found = i;
        }
        if (found < 0) {
            // A name becomes the published one only when it is added to an empty list.
            changed = changed || record.names.isEmpty();
            record.names.add(CSlotRecord::CName { instance, entry.value });
        } else if (record.names[found].text != entry.value) {
            record.names[found].text = entry.value;
            // Renaming counts as a change only when it is the first, published name.
            changed = changed || found == 0;
        }
    }
    if (changed)
        bumpChangeCounter();
}

CError* CAudioVizSlotManager::writeSlotNames(COutputStream& out)
{
    CLock hold(tableMutex);
    // The count and the pairs after it are computed under the same lock, so the count matches the
    // number of slot index and first-name pairs written.
    std::uint32_t count = 0;
    for (const CSlotRecord& record : records)
        count += record.names.isEmpty() ? 0 : 1;
    CError* error = writeLinkField(out, count);
    for (std::int32_t i = 0; i < kSlotCount && !error; ++i) {
        if (records[i].names.isEmpty())
            continue;
        error = writeLinkField(out, std::uint32_t(i));
        if (!error)
            error = writeLinkField(out, records[i].names[0].text);
    }
    return error ? addError(error, ZEL_HERE) : nullptr;
}

// --- The process-wide table

namespace {

// The table is made on first use; this mutex keeps concurrent first callers from each making one.
CProcessGlobal<std::recursive_mutex> tableCreationMutex;
CAudioVizSlotManager* vizSlotTable = nullptr;

// Start-up: the creation mutex, no table yet. Exit: the table, if one was made (its records
// from the last to the first), then the mutex.
void createVizSlotTable()
{
    tableCreationMutex.create();
    vizSlotTable = nullptr;
}

void destroyVizSlotTable() noexcept
{
    // The table, if one was made, is destroyed before the mutex that guarded its creation.
    delete vizSlotTable;
    vizSlotTable = nullptr;
    tableCreationMutex.destroy();
}

} // namespace

ZEL_MODULE_GLOBAL(vizSlotTableGlobal, 22, createVizSlotTable, destroyVizSlotTable);

// Every caller gets the same table, which lives until destroyVizSlotTable runs at exit.
CAudioVizSlotManager* acquireVizSlotTable()
{
    std::lock_guard<std::recursive_mutex> hold(tableCreationMutex.get());
    if (!vizSlotTable)
        vizSlotTable = new CAudioVizSlotManager();
    return vizSlotTable;
}

} // namespace zel
