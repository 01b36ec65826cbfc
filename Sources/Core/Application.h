#pragma once

#include "Core/CheckedObject.h"
#include "Core/ClassInfo.h"
#include "Core/ResourceTable.h"
#include "Core/SpinLock.h"
#include "Core/String.h"

#include "Core/TreeMap.h"

#include <cstdint>
#include <mutex>
#include <pthread.h>
#include <span>

namespace zel {

class CAttrMap;
class CError;
class CEventSenderRecord;
class CObject;

// One record of a creator table: a class tag, its create function and its class-info init.
// A table ends with the record whose create function is null (its tag is "").
struct CCreatorTableRecord {
    const char* tag;
    CreateFunction create;
    ClassInfoInit initClassInfo;
};

// The context of one instance tree, shared by all its objects: the instance id (unique in
// the process, counted from 1 and never reused), the counter of object ids (0 for the root)
// and the event hub, which keeps who listens to which sender of the tree. Constructing one
// enters it in the process-wide registry, destroying it removes it. It is owned by its root
// object and lives exactly as long as the root.
class CRootContext : public CCheckedObject {
public:
    CRootContext();
    ~CRootContext() override;
    CRootContext(const CRootContext&) = delete;
    CRootContext& operator=(const CRootContext&) = delete;

    std::uint32_t getId() const noexcept { return id; }
    // The id of the next object of this tree; any thread.
    std::uint32_t takeObjectId() noexcept
    {
        CSpinLockGuard hold(lock);
        return nextObjectId++;
    }

    // --- The event hub (Core/EventHub.cpp); any thread

    // Registers the listener's proc for the sender's event; a second registration of the same
    // listener and event replaces the proc.
    void addListener(CObject* listener, const CString& proc, const CString& senderPath, const CString& eventName,
                     CEventHandlerEntry entry);
    // Removes the registration and cancels every call still queued for the listener by this
    // sender. A call to the listener that another thread is running meanwhile is waited for,
    // so the listener may be destroyed once this returns; one that this thread is running
    // further up its stack (a handler removing itself, or the listener whose broadcast led
    // to it) is not. The caller must therefore not hold a lock that the listener's handler
    // takes.
    void removeListener(CObject* listener, const CString& senderPath, const CString& eventName);
    // Sets "sender" and "event-name" in params, posts the call to every listener whose thread
    // context is another thread (or all of them when bridged), queues the others and then
    // delivers what the calling thread queued for this sender, in queue order and without the
    // hub's locks held during a handler. Null and params untouched when the sender has no
    // listeners.
    [[nodiscard]] CError* broadcastEvent(const CString& senderPath, const CString& eventName, CAttrMap& params,
                                         bool bridged);
    // Whether a handler called for the sender runs now, on any thread: what a removal of its
    // listener would wait for.
    bool hasRunningCall(const CString& senderPath);

private:
    class CSenderUse;

    // The record of the path with one more use; null when absent and not to be created.
    CEventSenderRecord* useSender(const CString& senderPath, bool create);
    // Gives the use back; the last one destroys the record.
    void unuseSender(CEventSenderRecord* record);
    [[nodiscard]] CError* deliverQueued(CEventSenderRecord& record, CAttrMap& params, pthread_t thread);
    void destroySenders() noexcept;

    std::uint32_t id = 0;
    CSpinLock lock;
    std::uint32_t nextObjectId = 0;
    std::recursive_mutex hubMutex; // guards `senders` and the records' use counts
    CTreeMap<CString, CEventSenderRecord*> senders;
};

// The process-level part of the object model: fills the creator registry from creator
// tables, registers the embedded resources, loads the shared data set into the one shared
// root, and makes instance roots. One object exists while the application runs.
class CApplication : public CCheckedObject {
public:
    // Logs "Initializing application...", registers each creator table (an error is logged
    // and the next table follows) and the resource table, and loads "SharedData.xml" into
    // the shared root (an error is logged, and ensureSharedData loads it again).
    // Always returns null.
    [[nodiscard]] CError* init(std::span<const CCreatorTableRecord* const> creatorTables,
                               const CResourceRecord* resources);
    // Logs "Finalizing application..." and frees this object.
    void finalize();

    // Registers the table's records in order; the first error stops the rest of the table.
    [[nodiscard]] static CError* registerCreators(const CCreatorTableRecord* table);
    // Creates the shared root and loads the data set into it (or only runs its passes when
    // the name is empty). Once only; a data set that does not load leaves no shared root.
    [[nodiscard]] static CError* initSharedObject(const CString& name);
    // A new instance root with its own root context, with the data set loaded (or only its
    // passes run when the name is empty). The caller owns it and releases it.
    [[nodiscard]] static CError* initRootObject(CObject*& root, const CString& name);
};

// The shared root: null until CApplication::initSharedObject creates it. Its objects are
// reached from every tree by "shared::" paths.
CObject* getSharedRoot() noexcept;
// Loads the shared data that the start could not load, memory being back by now; null once
// it is there, or when the start did not try. Any thread: the first caller loads it.
[[nodiscard]] CError* ensureSharedData();
// Releases the shared tree (at exit); getSharedRoot is null again afterwards.
void releaseSharedObject() noexcept;

// The process-wide registry of root contexts by instance id, built empty at start-up.
void createRootContextRegistry();
void releaseRootContextRegistry() noexcept;

} // namespace zel
