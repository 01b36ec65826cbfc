// CObject: subscriptions, broadcasts, thread contexts and bridged calls.

#include "Core/Object.h"

#include "Core/Application.h"
#include "Core/EventBridge.h"
#include "Core/Globals.h"
#include "Core/Log.h"

#include <cstdio>

namespace zel {

namespace {

// Formats the warning for a proc the class lacks and hands it to the object log; snprintf cuts off
// a proc name too long for the 1024-byte line.
void logMissingProc(const CString& proc, const CString& fullName)
{
    char line[1024];
    std::snprintf(line, sizeof line, "A part of the plug-in does not follow another: it has no action '%s' for it.",
                  proc.toNarrow().text());
    logObjectProblem(line, fullName);
}

} // namespace

void CObject::listenObject(const CString& senderPath, const CString& eventName, const CString& proc)
{
    // The handler is looked up before anything is stored, so an unknown proc leaves the
    // subscription table untouched.
    const auto* handler = classEventHandlers ? classEventHandlers->find(proc) : nullptr;
    if (!handler) {
        logMissingProc(proc, getFullName());
        return;
    }
    CEventHandlerMap& events = subscriptions[senderPath];
    // The first subscription of a sender and event wins: a later call with another proc changes
    // neither this table nor the root context.
    if (events.find(eventName))
        return;
    events[eventName] = handler->value;
    // Without a root context the subscription is only recorded here and nothing will deliver the
    // event.
    if (rootContext)
        rootContext->addListener(this, proc, senderPath, eventName, handler->value);
}

void CObject::unlistenObject(const CString& senderPath, const CString& eventName)
{
    auto* sender = subscriptions.find(senderPath);
    auto* event = sender ? sender->value.find(eventName) : nullptr;
    if (!event)
        return;
    sender->value.erase(event);
    // Unlike detachListeners, a sender whose last event goes is erased.
    if (sender->value.isEmpty())
        subscriptions.erase(sender);
    if (rootContext)
        rootContext->removeListener(this, senderPath, eventName);
}

void CObject::detachListeners()
{
    for (auto& sender : subscriptions) {
        if (rootContext) {
            for (const auto& event : sender.value)
                rootContext->removeListener(this, sender.key, event.key);
        }
        // The sender entries are emptied but kept, as the header promises.
        sender.value.clear();
    }
    detachAttrLinks();
}

CError* CObject::broadcastEvent(const CString& name, CAttrMap& params, bool bridged)
{
    if (!rootContext)
        return nullptr;
    // Sends fixedFullName rather than the "full-name" attribute, since listeners on other threads
    // name the sender by it and data may overwrite the attribute.
    if (CError* error = rootContext->broadcastEvent(fixedFullName, name, params, bridged))
        return addError(error, ZEL_HERE, fixedFullName);
    return nullptr;
}

CError* CObject::broadcastEvent(const CString& name, bool bridged)
{
    CAttrMap params;
    return broadcastEvent(name, params, bridged);
}

CObject* CObject::getThreadContext(pthread_t& thread, CObjectEventBridge*& bridge) const
{
    // Walks up from this object to the first owner. For example, if A owns a context and its child
    // B and grandchild C do not, C gets A with A's thread and bridge.
    for (const CObject* object = this; object; object = object->parent) {
        if (!object->inheritsThreadContext) {
            thread = object->threadId;
            bridge = object->eventBridge;
            return const_cast<CObject*>(object);
        }
    }
    return nullptr;
}

void CObject::becomeThreadContextOwner(CObjectEventBridge* bridge) noexcept
{
    inheritsThreadContext = false;
    // Records the calling thread, so this must run on the thread the bridge serves.
    threadId = pthread_self();
    eventBridge = bridge;
}

void CObject::postBridgedEvent(const CString& senderPath, const CString& proc, CAttrMap& params)
{
    pthread_t thread {};
    CObjectEventBridge* bridge = nullptr;
    if (!getThreadContext(thread, bridge) || !bridge)
        return;
    // getOrAdd overwrites any caller entries of these four names.
    params.getOrAdd("sender").setFromText(senderPath);
    params.getOrAdd("listener").setFromText(fixedFullName);
    params.getOrAdd("listener-id").setInt(std::int32_t(id));
    params.getOrAdd("listener-proc").setFromText(proc);
    showErrorMessage("A change could not be passed on to the thread that shows it; it is left out.",
                     bridge->postEvent(params));
}

void CObject::releaseBridged()
{
    // A root has no parent whose context could release it, so nothing is posted.
    if (!parent)
        return;
    CAttrMap params;
    // The id lets onReleaseChildBridged skip the release if another object has taken this path in
    // the meantime.
    params.getOrAdd("sender-id").setInt(std::int32_t(id));
    parent->postBridgedEvent(fixedFullName, "release-child-bridged", params);
}

} // namespace zel
