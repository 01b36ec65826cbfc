// CRootContext: the event hub. Lock order: the hub mutex is taken only briefly (find a
// record, count a use, erase it) and never while a record's mutex is being waited for;
// records' mutexes are taken after it has been released. No hub lock is held while a
// handler runs, so handlers order their own locks freely.

#include "Core/EventHub.h"

#include "Core/EventBridge.h"
#include "Core/Object.h"

#include <utility>

namespace zel {

namespace {

std::uint64_t identity(const CObject* object) noexcept { return reinterpret_cast<std::uintptr_t>(object); }

bool isRunningOnOtherThread(const CEventSenderRecord& record, const CObject* listener, pthread_t self) noexcept
{
    for (const CRunningEventCall* call = record.running; call; call = call->next) {
        if (call->listener == listener && !pthread_equal(call->thread, self))
            return true;
    }
    return false;
}

void unlinkRunningCall(CEventSenderRecord& record, const CRunningEventCall& done) noexcept
{
    for (CRunningEventCall** link = &record.running; *link; link = &(*link)->next) {
        if (*link == &done) {
            *link = done.next;
            return;
        }
    }
}

// A call marked running for as long as its handler runs, however the handler leaves. A mark
// left in the list after its frame is gone would be found again by the next call placed at
// the same stack address, which would then be linked to itself, and a removal walking the
// list would never end.
class CRunningCallMark {
public:
    CRunningCallMark(CEventSenderRecord& record, std::unique_lock<std::mutex>& hold, CObject* listener,
                     pthread_t thread) noexcept
        : record(record), hold(hold), call { listener, thread, record.running }
    {
        record.running = &call;
    }
    ~CRunningCallMark()
    {
        if (!hold.owns_lock())
            hold.lock();
        unlinkRunningCall(record, call);
        record.callEnded.notify_all();
    }
    CRunningCallMark(const CRunningCallMark&) = delete;
    CRunningCallMark& operator=(const CRunningCallMark&) = delete;

private:
    CEventSenderRecord& record;
    std::unique_lock<std::mutex>& hold;
    CRunningEventCall call;
};

} // namespace

// One use of a sender's record by an operation, given back however the operation leaves.
class CRootContext::CSenderUse {
public:
    CSenderUse(CRootContext& hub, const CString& senderPath, bool create)
        : hub(hub), record(hub.useSender(senderPath, create))
    {
    }
    ~CSenderUse()
    {
        if (record)
            hub.unuseSender(record);
    }
    CSenderUse(const CSenderUse&) = delete;
    CSenderUse& operator=(const CSenderUse&) = delete;

    CEventSenderRecord* get() const noexcept { return record; }

private:
    CRootContext& hub;
    CEventSenderRecord* record;
};

CEventSenderRecord* CRootContext::useSender(const CString& senderPath, bool create)
{
    std::lock_guard hold(hubMutex);
    CEventSenderRecord* record = nullptr;
    if (auto* node = senders.find(senderPath)) {
        record = node->value;
    } else if (create) {
        record = new CEventSenderRecord(senderPath);
        // A path that could not be copied would erase another entry when the record goes.
        if (record && record->path != senderPath) {
            delete record;
            record = nullptr;
        }
        if (!record || !senders.set(senderPath, record)) {
            delete record;
            return nullptr;
        }
    } else {
        return nullptr;
    }
    record->useCount.fetch_add(1, std::memory_order_relaxed);
    return record;
}

void CRootContext::unuseSender(CEventSenderRecord* record)
{
    std::lock_guard hold(hubMutex);
    if (record->useCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    senders.erase(record->path);
    delete record;
}

void CRootContext::destroySenders() noexcept
{
    for (const auto& node : senders)
        delete node.value;
    senders.clear();
}

void CRootContext::addListener(CObject* listener, const CString& proc, const CString& senderPath,
                               const CString& eventName, CEventHandlerEntry entry)
{
    // Copied first, so that without memory nothing is entered rather than a nameless proc.
    CString procCopy(proc);
    if (procCopy.length() != proc.length())
        return;
    const CSenderUse use(*this, senderPath, true);
    CEventSenderRecord* record = use.get();
    if (!record)
        return;
    std::lock_guard hold(record->mutex);
    // Without memory the listener is not entered; the allocator counts the failure.
    auto* event = record->events.findOrInsert(eventName);
    if (!event)
        return;
    auto* node = event->value.find(identity(listener));
    if (!node) {
        node = event->value.findOrInsert(identity(listener));
        if (!node) {
            if (event->value.isEmpty())
                record->events.erase(event);
            return;
        }
        record->useCount.fetch_add(1, std::memory_order_relaxed);
    }
    node->value.entry = entry;
    node->value.proc = std::move(procCopy);
}

void CRootContext::removeListener(CObject* listener, const CString& senderPath, const CString& eventName)
{
    const CSenderUse use(*this, senderPath, false);
    CEventSenderRecord* record = use.get();
    if (!record)
        return;
    {
        std::unique_lock hold(record->mutex);
        auto* event = record->events.find(eventName);
        auto* node = event ? event->value.find(identity(listener)) : nullptr;
        if (node) {
            // Whatever event they were queued for, calls to this listener must not run any
            // more: it may be about to be destroyed.
            std::int32_t pending = 0;
            for (std::int32_t i = record->readIndex; i < record->count; ++i) {
                CQueuedEventCall& call = record->queue[i];
                if (call.listener == listener)
                    call.done = true;
                if (!call.done)
                    ++pending;
            }
            if (pending == 0)
                record->count = record->readIndex = 0;

            event->value.erase(node);
            if (event->value.isEmpty())
                record->events.erase(event);
            // The registration's use; the use of this operation keeps the record alive.
            record->useCount.fetch_sub(1, std::memory_order_relaxed);

            // For the same reason a call already under way on another thread has to end first.
            // One under way on this thread is further up this very stack and cannot be waited for.
            const pthread_t self = pthread_self();
            record->callEnded.wait(hold, [&] { return !isRunningOnOtherThread(*record, listener, self); });
        }
    }
}

CError* CRootContext::broadcastEvent(const CString& senderPath, const CString& eventName, CAttrMap& params,
                                     bool bridged)
{
    const CSenderUse use(*this, senderPath, false);
    CEventSenderRecord* record = use.get();
    if (!record)
        return nullptr;
    params.getOrAdd("sender").setFromText(senderPath);
    params.getOrAdd("event-name").setFromText(eventName);

    const pthread_t self = pthread_self();
    CError* error = nullptr;
    {
        std::lock_guard hold(record->mutex);
        if (auto* event = record->events.find(eventName)) {
            for (const auto& node : event->value) {
                CObject* listener = reinterpret_cast<CObject*>(std::uintptr_t(node.key));
                pthread_t thread {};
                CObjectEventBridge* bridge = nullptr;
                if (!listener->getThreadContext(thread, bridge))
                    continue;
                if (!bridged && pthread_equal(thread, self)) {
                    const CEventHandlerEntry& entry = node.value.entry;
                    // Without memory for the queue the call is lost, never written past it.
                    record->queue.append(record->count, CQueuedEventCall {
                        listener, entry.handler, entry.handlerWithParams, entry.takesParams, self, false,
                    });
                    continue;
                }
                if (!bridge)
                    continue;
                // The listener's fixed name, not its attribute map, which its own thread may
                // be changing right now.
                params.getOrAdd("listener").setFromText(listener->getFixedFullName());
                params.getOrAdd("listener-id").setInt(std::int32_t(listener->getId()));
                params.getOrAdd("listener-proc").setFromText(node.value.proc);
                if ((error = bridge->postEvent(params)) != nullptr)
                    break;
            }
        }
    }
    if (!error)
        error = deliverQueued(*record, params, self);
    return error;
}

bool CRootContext::hasRunningCall(const CString& senderPath)
{
    const CSenderUse use(*this, senderPath, false);
    CEventSenderRecord* record = use.get();
    if (!record)
        return false;
    std::lock_guard hold(record->mutex);
    return record->running != nullptr;
}

CError* CRootContext::deliverQueued(CEventSenderRecord& record, CAttrMap& params, pthread_t thread)
{
    std::unique_lock hold(record.mutex);
    for (;;) {
        std::int32_t i = record.readIndex;
        while (i < record.count && (record.queue[i].done || !pthread_equal(record.queue[i].thread, thread)))
            ++i;
        if (i >= record.count)
            return nullptr;

        record.queue[i].done = true;
        // A copy: the handler may queue more calls and so move the array.
        const CQueuedEventCall call = record.queue[i];
        while (record.readIndex < record.count && record.queue[record.readIndex].done)
            ++record.readIndex;

        // Taken from the queue and marked running in one step under the lock, so a removal
        // either cancels the call or waits for it to return.
        CError* error = nullptr;
        {
            const CRunningCallMark running(record, hold, call.listener, thread);
            hold.unlock();
            if (call.takesParams)
                error = call.handlerWithParams ? call.handlerWithParams(*call.listener, params) : nullptr;
            else
                error = call.handler ? call.handler(*call.listener) : nullptr;
        }

        if (record.readIndex >= record.count) {
            record.count = record.readIndex = 0;
            return error;
        }
        // Calls left pending wait for this thread's next delivery loop on this sender.
        if (error)
            return error;
    }
}

} // namespace zel
