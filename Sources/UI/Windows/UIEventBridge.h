#pragma once

#include "Core/EventBridge.h"

#include <cstdint>

namespace zel {

class CRunLoop;

// The bridge of a user-interface thread: a posted parameter set is copied into the
// process-wide registry under a new post id and delivered by the run loop of the thread that
// built the bridge, one call per posted event, in posting order. Until the bridge is
// unregistered (dropPendingEvents, or its destruction) nothing posted to it is lost; after
// that, posts are dropped silently.
class CUIEventBridge final : public CObjectEventBridge {
public:
    // On the thread that is to receive the calls; registers the bridge when that thread has a
    // run loop.
    explicit CUIEventBridge(CObjectEventBridgeHandler* owner);
    // Drops what is pending, then ends the idle worker threads of the process.
    ~CUIEventBridge() override;

    // Any thread; always null.
    [[nodiscard]] CError* postEvent(const CAttrMap& params) override;
    // Forgets every pending event and unregisters the bridge; later posts are dropped.
    void dropPendingEvents();

    // Whether the constructing thread had a run loop to deliver on.
    bool hasRunLoop() const noexcept { return loop != nullptr; }

private:
    // The run loop's call: delivers the event of that post id, when the bridge registered
    // under `key` still holds it.
    static void deliver(void* key, std::uint64_t postId);

    CObjectEventBridgeHandler* owner;
    CRunLoop* loop;
};

// The object of tag "ui:ui-event-bridge": the owner of the thread context of the user
// interface. It and every object below it belong to the thread that built it, and what other
// threads (or bridged broadcasts) send them arrives through its CUIEventBridge.
class CStdEventBridge final : public CObjectEventBridgeHandler {
public:
    CStdEventBridge();
    ~CStdEventBridge() override;

    static CObject* create();

    // Fails when the thread that built the object has no run loop: nothing could be delivered.
    [[nodiscard]] CError* init() override;
    // Drops the pending events of its bridge first.
    void detachListeners() override;

private:
    CUIEventBridge* bridge;
};

} // namespace zel
