#pragma once

// The event hub of a root context: per sender path, who listens to which event, and the
// calls queued for delivery on the broadcasting thread. Senders and listeners know each
// other only by path; the hub holds listener pointers only while they are registered, and
// every object unregisters (CObject::detachListeners) before it is destroyed.

#include "Core/Application.h"
#include "Core/Array.h"
#include "Core/AttrValue.h"
#include "Core/CheckedObject.h"
#include "Core/ClassInfo.h"
#include "Core/String.h"
#include "Core/TreeMap.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <pthread.h>

namespace zel {

class CObject;

// One listener of one event: the handler of its proc and the proc's name.
struct CEventListenerRecord {
    CEventHandlerEntry entry;
    CString proc;
};

// A call waiting for the delivery loop of the thread that queued it.
struct CQueuedEventCall {
    CObject* listener;
    EventHandler handler;
    EventHandlerWithParams handlerWithParams;
    bool takesParams;
    pthread_t thread;
    bool done; // delivered or cancelled
};

// A call that a delivery loop has taken from the queue and is running without the record's
// lock. It lives on the delivering thread's stack for the length of the call.
struct CRunningEventCall {
    CObject* listener;
    pthread_t thread;
    CRunningEventCall* next;
};

// Everything the hub keeps for one sender path. It exists while it has listeners or an
// operation is using it.
class CEventSenderRecord : public CCheckedObject {
public:
    explicit CEventSenderRecord(const CString& path) : path(path) {}

    // Guards the event map, the queue and the running calls. It is never held while a
    // handler runs, so a handler may take any lock of its own, listen, unlisten and
    // broadcast again without ordering its locks after this one.
    std::mutex mutex;
    // Signalled whenever a running call returns; a removal waits on it.
    std::condition_variable callEnded;
    // One per registration plus one per operation under way. Raised and lowered under the
    // hub mutex by operations, under `mutex` by registrations.
    std::atomic<std::uint32_t> useCount { 0 };
    // Event name -> listener identity -> record; an event exists only while it has listeners.
    CTreeMap<CString, CTreeMap<std::uint64_t, CEventListenerRecord>> events;
    CArray<CQueuedEventCall> queue;
    std::int32_t count = 0;     // queue elements in use
    std::int32_t readIndex = 0; // the first element not yet done
    CRunningEventCall* running = nullptr;
    CString path;
};

// Broadcasts the event, bridged, into the hub of the root context with that instance id;
// null when there is no such context. The registry of contexts stays locked meanwhile.
[[nodiscard]] CError* broadcastToRootContext(std::int32_t contextId, const CString& senderPath,
                                             const CString& eventName, CAttrMap& params);

} // namespace zel
